// The trading panel's replaced window procedures: the contract box's grey placeholder while it
// is empty, and the notice page's links opened only as web addresses.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_rich_edit.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/richedit.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/shell_execute.h"
#include "client/tradepanel/panel_procs.h"

namespace {

constexpr COLORREF kGrey = RGB(128, 128, 128);

// Each test gets a new white form, shown before the controls are made, so the grey pixels counted
// later come from what the controls draw.
class PanelProcsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(0, 0, 400, 200);
    form->SetColor(clWhite);
    form->Show();
  }
  std::unique_ptr<TForm> form;
};

TEST_F(PanelProcsTest, EmptyContractBoxShowsTheGreyPlaceholderUntilTypedInto) {
  auto* box = new TEdit(form.get());
  box->SetParent(form.get());
  box->SetBounds(10, 10, 120, 22);
  InstallContractBoxPlaceholder(box->Handle());
  // Runs the pending messages before grabbing, so that a repaint caused by the step before is in
  // the picture.
  auto grey = [&] {
    ktest::Pump(10);
    const ktest::Image img = ktest::Grab(box->Handle());
    return img.Count(3, 3, img.width - 3, img.height - 3, kGrey);  // inside the frame
  };
  EXPECT_TRUE(ShowsContractBoxPlaceholder(box->Handle()));
  EXPECT_GT(grey(), 10);
  box->SetFocus();
  EXPECT_GT(grey(), 10);  // the focus keeps it while empty
  ktest::TypeText(box->Handle(), "c");
  EXPECT_EQ(grey(), 0);
  EXPECT_FALSE(ShowsContractBoxPlaceholder(box->Handle()));
  // Removes the only character; the key-up then finds the box empty and draws the placeholder
  // again.
  ktest::PressKey(box->Handle(), VK_BACK);
  EXPECT_GT(grey(), 10);
  box->SetText("cu2602");
  EXPECT_EQ(grey(), 0);
  box->SetText("");
  EXPECT_GT(grey(), 10);
}

// A contract box that is a combo box keeps its frame and drop button under the placeholder.
TEST_F(PanelProcsTest, AComboBoxKeepsItsButtonUnderThePlaceholder) {
  auto make = [&](int top) {
    auto* box = new TXPComboBox(form.get());
    box->SetParent(form.get());
    box->SetBounds(10, top, 120, 22);
    return box;
  };
  TXPComboBox* plain = make(10);
  TXPComboBox* box = make(50);
  // The procedure goes on the handle from EditHandle, while the pictures are taken of the whole
  // box.
  InstallContractBoxPlaceholder(box->EditHandle());
  // Installing paints nothing by itself, so the box needs a repaint before the placeholder can
  // appear.
  box->Invalidate();
  ktest::Pump(10);
  const ktest::Image withText = ktest::Grab(box->Handle());
  const ktest::Image without = ktest::Grab(plain->Handle());
  ASSERT_EQ(withText.width, without.width);
  // The 22 columns at the right are left out: in a box 120 wide, columns 2 to 97 are searched for
  // grey and columns 100 to 119 are compared below.
  EXPECT_GT(withText.Count(2, 2, withText.width - 22, withText.height - 2, kGrey), 10);
  // The right part, the button, is drawn as on a box without the placeholder.
  int differing = 0;
  for (int y = 0; y < without.height; ++y)
    for (int x = without.width - 20; x < without.width; ++x) differing += withText.At(x, y) != without.At(x, y);
  EXPECT_EQ(differing, 0);
  box->SetText("cu2602");
  ktest::Pump(10);
  EXPECT_EQ(ktest::Grab(box->Handle()).Count(2, 2, withText.width - 22, withText.height - 2, kGrey), 0);
}

TEST_F(PanelProcsTest, NoticeLinksOpenOnlyWebAddressesOfUnder512Characters) {
  auto* page = new TPanel(form.get());
  page->SetParent(form.get());
  page->SetBounds(0, 0, 400, 200);
  auto* edit = new TXPRichEdit(page);
  edit->SetParent(page);
  edit->SetBounds(4, 4, 380, 150);
  // The part up to the last slash has 17 characters, and 17 + 495 = 512, the first length that is
  // refused.
  const std::string longLink = "http://127.0.0.1/" + std::string(495, 'a');  // 512 characters
  // Character positions used below: the first link is 0 to 23, the javascript text 24 to 43, and
  // the long link starts at 44.
  const std::string text = "http://127.0.0.1/notice javascript:alert(1) " + longLink;
  edit->SetText(text.c_str());
  InstallNoticeLinkProc(page, edit);
  kwin::testing::ShellRecorder shell;
  kwin::testing::MessageBoxRecorder boxes;
  // Sends the page the notification a rich edit sends its parent, so the test needs no real mouse
  // and can name a range that was not detected as a link.
  auto click = [&](LONG from, LONG to, UINT mouse = WM_LBUTTONDOWN) {
    ENLINK link{};
    link.nmhdr.hwndFrom = edit->Handle();
    link.nmhdr.code = EN_LINK;
    link.msg = mouse;
    link.chrg = {from, to};
    return SendMessageA(page->Handle(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&link));
  };
  EXPECT_EQ(click(0, 23), 1);
  // Moving over a link is answered with 0 and opens nothing, which the single recorded address
  // below confirms.
  EXPECT_EQ(click(0, 23, WM_MOUSEMOVE), 0);
  ASSERT_EQ(shell.Opened().size(), 1u);
  EXPECT_EQ(shell.Opened()[0], "http://127.0.0.1/notice");
  // Another scheme is not opened at all.
  click(24, 43);
  EXPECT_EQ(shell.Opened().size(), 1u);
  const LONG start = static_cast<LONG>(text.size() - longLink.size());
  // One character too many: OpenLink shows its message before it reads the text.
  click(start, start + 512);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  // The first box comes from the javascript click, whose opening failed, and the second from the
  // 512 characters.
  EXPECT_EQ(boxes.Boxes()[0].text, "无法启动浏览器。  ");
  EXPECT_EQ(boxes.Boxes()[1].text, "链接地址太长。  ");
  // One character less fits the buffer with its terminator, so the address arrives whole.
  click(start, start + 511);
  ASSERT_EQ(shell.Opened().size(), 2u);
  EXPECT_EQ(shell.Opened()[1], longLink.substr(0, 511));
}

}  // namespace
