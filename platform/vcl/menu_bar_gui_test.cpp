// The menu bar of a form: where its captions lie, and a click dropping the submenu and firing
// the item chosen in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menu_bar.h"
#include "platform/win32/menu.h"
#include "platform/win32/messages.h"

namespace {

// Answers the dropped menu with keys, as a user would.
class KeyedBar : public TMenuBar {
 public:
  using TMenuBar::TMenuBar;
  void WndProc(TMessage& Message) override {
    if (Message.Msg == WM_ENTERIDLE) {
      HWND popup = reinterpret_cast<HWND>(Message.LParam);
      if (keys.empty()) EndMenu();
      for (WORD vk : keys) SendMessageA(popup, WM_KEYDOWN, vk, 0);
      keys.clear();
      return;
    }
    TMenuBar::WndProc(Message);
  }
  std::vector<WORD> keys;
};

class MenuBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(0, 0, 300, 120);
    menu = new TMainMenu(form);
    file = Add(menu->Items(), "文件(&F)");
    Add(file, "打开(&O)");
    Add(file, "-");
    Add(file, "关闭(&C)");
    Add(Add(menu->Items(), "隐藏"), "x")->Parent()->SetVisible(false);
    Add(menu->Items(), "关于(&A)");
    bar = new KeyedBar(form);
    bar->SetParent(form);
    bar->SetMenu(menu);
    form->Show();
    ktest::Pump(5);
  }
  void TearDown() override { delete form; }
  TMenuItem* Add(TMenuItem* parent, const char* caption) {
    auto* item = new TMenuItem(form);
    item->SetCaption(caption);
    item->OnClick = [this, caption](TObject*) { clicked.push_back(caption); };
    parent->Add(item);
    return item;
  }

  TForm* form = nullptr;
  TMainMenu* menu = nullptr;
  TMenuItem* file = nullptr;
  KeyedBar* bar = nullptr;
  std::vector<std::string> clicked;
};

TEST_F(MenuBarTest, CaptionsOfTheVisibleItemsLieSideBySideAlongTheTop) {
  EXPECT_EQ(bar->Top(), 0);
  EXPECT_EQ(bar->Width(), form->ClientWidth());
  ASSERT_EQ(bar->BarItems().size(), 2u) << "the hidden item takes no room";
  const TRect first = bar->ItemRect(0), second = bar->ItemRect(1);
  EXPECT_GT(first.Width(), 0);
  EXPECT_EQ(second.left, first.right);
  EXPECT_EQ(bar->ItemAt(first.left + 1, 5), 0);
  EXPECT_EQ(bar->ItemAt(second.left + 1, 5), 1);
  EXPECT_EQ(bar->ItemAt(second.right + 1, 5), -1);
  EXPECT_EQ(bar->ItemRect(2), TRect(0, 0, 0, 0));
}

TEST_F(MenuBarTest, AClickDropsTheSubmenuAndFiresTheItemChosen) {
  const TRect r = bar->ItemRect(0);
  bar->keys = {VK_DOWN, VK_DOWN, VK_RETURN};  // over the separator
  ktest::Click(bar->Handle(), r.left + 3, r.top + 3);
  EXPECT_EQ(clicked, std::vector<std::string>{"关闭(&C)"});
  bar->keys = {};  // dismissed
  bar->DropDown(0);
  EXPECT_EQ(clicked.size(), 1u);
  bar->DropDown(1);  // no children: the item itself
  EXPECT_EQ(clicked.back(), "关于(&A)");
  delete menu;
  EXPECT_EQ(bar->Menu(), nullptr);
  EXPECT_TRUE(bar->BarItems().empty());
}

}  // namespace
