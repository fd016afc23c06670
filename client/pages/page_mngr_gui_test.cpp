// The page manager driven with the mouse and keys, offscreen: naming a new page (empty and
// taken names refused), deleting (never a system page or the open one) and reordering pages.
#include "client/pages/page_mngr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/util_data.h"
#include "client/pages/page_file.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

namespace {

using kwin::testing::MessageBoxRecorder;

// A one-pane page that passes the checks of ReadListablePage, so it appears in the list under this
// name.
std::string Page(const char* name) {
  PageFileTree t;
  std::strncpy(t.name, name, sizeof t.name - 1);
  t.top = std::make_unique<PageTreeNode>();
  t.top->leaf = std::make_unique<PageLeaf>();
  return EncodePageFile(t);
}

// System page 0 "行情", user pages 1 "自选" and 2 "期货", in list order.
class PageMngrTest : public ::testing::Test {
 protected:
  // No index is written, so LoadPageIndex finds the pages by scanning the folders; that gives the
  // order the tests rely on.
  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/qxpage0.ppg", Page("行情")));
    ASSERT_TRUE(tree.WriteFile("KorlanUser/qxpage1.ppg", Page("自选")));
    ASSERT_TRUE(tree.WriteFile("KorlanUser/qxpage2.ppg", Page("期货")));
    LoadPageIndex();
    ASSERT_EQ(PageCount, 3);
  }
  // The dialog goes first, while the list and the user folder it was opened with are still in
  // place.
  void TearDown() override {
    dialog.reset();
    PageCount = 0;
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
  }
  // Without an argument the dialog stays in naming mode; otherwise managerFor is the path of the
  // open page. Show is used instead of ShowModal, which would not return until the dialog closed
  // and would leave the test no chance to click.
  TPageMngr& Open(const char* managerFor = nullptr) {
    dialog = std::make_unique<TPageMngr>(nullptr);
    if (managerFor) dialog->SetupManagerMode(managerFor);
    dialog->Show();
    ktest::Pump(20);
    return *dialog;
  }
  // The point 8, 8 lies well inside the buttons, which are 75 by 25.
  static void ClickOn(TWinControl* c) { ktest::Click(c->Handle(), 8, 8); }
  // A click on the list's row i.
  void ClickRow(int i) {
    // Aims at the middle of the row's height, so the click does not depend on the font's row
    // height.
    const TRect r = dialog->ListBox1->ItemRect(i);
    ktest::Click(dialog->ListBox1->Handle(), r.left + 5, (r.top + r.bottom) / 2);
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (int i = 0; i < PageCount; ++i) out.push_back(PageList[i].name);
    return out;
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (int i = 0; i < dialog->ListBox1->Items()->Count(); ++i)
      out.push_back(dialog->ListBox1->Items()->Strings(i).c_str());
    return out;
  }
  static std::string UserWin(int n) { return "..\\..\\KorlanUser\\qxpage" + std::to_string(n) + ".ppg"; }

  kwin::testing::TempTree tree;
  char savedUserPath_[sizeof UserPath];
  std::unique_ptr<TPageMngr> dialog;
};

TEST_F(PageMngrTest, NamingANewPageRefusesEmptyAndTakenNamesAndKeepsTheDialogOpen) {
  TPageMngr& d = Open();
  EXPECT_EQ(d.Caption(), "页面管理");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"行情", "自选", "期货"}));
  MessageBoxRecorder boxes;
  // The steps cover an empty name, a taken one and a free one. The taken name comes from a click
  // on row 1, which also checks that the click copies the name into the field.
  struct Step {
    const char* typed;  // null: a click on row 1 instead
    const char* box;    // null: accepted
  } steps[] = {
      {"", "请指定页面文件的名称。  "},
      {nullptr, "同名页面已存在，请使用其它名称。  "},
      {"新的页面", nullptr},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.typed ? s.typed : "row 1");
    boxes.Clear();
    // The dialog is not running modally, so a result from an earlier step would stay; it is
    // cleared to make sure the value checked below comes from this click.
    d.SetModalResult(mrNone);
    d.Edit1->SetText("");
    if (s.typed) {
      d.Edit1->SetFocus();
      ktest::TypeText(d.Edit1->Handle(), s.typed);
    } else {
      ClickRow(1);
      EXPECT_EQ(d.Edit1->Text(), "自选");
    }
    ClickOn(d.Button1);
    ktest::Pump(10);
    if (s.box) {
      ASSERT_EQ(boxes.Boxes().size(), 1u);
      EXPECT_EQ(boxes.Boxes()[0].text, s.box);
      EXPECT_EQ(d.ModalResult(), mrNone);
      // After a refusal the focus must be back in the name field, so the user can type again at
      // once.
      EXPECT_EQ(GetFocus(), d.Edit1->Handle());
    } else {
      EXPECT_TRUE(boxes.Boxes().empty());
      EXPECT_EQ(d.ModalResult(), mrOk);
      EXPECT_STREQ(d.Selection.name, "新的页面");
      // Naming mode hands back a name only; the path is left to the caller.
      EXPECT_STREQ(d.Selection.path, "");
    }
  }
  // The field takes ten bytes at most.
  d.Edit1->SetText("");
  // Seven characters of two bytes each make 14 bytes, of which the first five characters fit.
  ktest::TypeText(d.Edit1->Handle(), "一二三四五六七");
  EXPECT_EQ(d.Edit1->Text(), "一二三四五");
  // Accepting a name does not add a page to the list.
  EXPECT_EQ(PageCount, 3);
}

TEST_F(PageMngrTest, DeletingRefusesSystemPagesAndTheOpenPageAndAsksForTheRest) {
  // User page 1, on row 1, plays the open page.
  TPageMngr& d = Open(UserWin(1).c_str());
  EXPECT_EQ(d.Button1->Caption(), "删除");
  EXPECT_EQ(d.Button2->Caption(), "关闭");
  EXPECT_FALSE(d.Edit1->Enabled());
  MessageBoxRecorder boxes;
  // Row 2 comes twice, answered first with no and then with yes, so the same page is shown to
  // survive the first answer and to go with the second. The order matters, because the last step
  // removes the row.
  struct Step {
    int row;
    int answer;  // to the question; 0 none asked
    const char* box;
    std::vector<std::string> left;
  } steps[] = {
      {0, 0, "不允许删除系统页面。  ", {"行情", "自选", "期货"}},
      {1, 0, "您不能删除当前正在使用的页面。  ", {"行情", "自选", "期货"}},
      {2, IDNO, "确定删除页面 期货 吗？  ", {"行情", "自选", "期货"}},
      {2, IDYES, "确定删除页面 期货 吗？  ", {"行情", "自选"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.box);
    boxes.Clear();
    // Only the question needs an answer; the two refusals are plain notices.
    if (s.answer) boxes.QueueAnswer(s.answer);
    ClickRow(s.row);
    ClickOn(d.Button1);
    ktest::Pump(10);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, s.box);
    // Names reads PageList and Rows reads the list box; comparing both catches a deletion made in
    // only one of them.
    EXPECT_EQ(Names(), s.left);
    EXPECT_EQ(Rows(), s.left);
    // The delete button must never end the dialog.
    EXPECT_EQ(d.ModalResult(), mrNone);
  }
  EXPECT_TRUE(d.ListChanged);
  // The file is gone from the disk as well, while the two refused pages keep theirs.
  EXPECT_FALSE(tree.Exists("KorlanUser/qxpage2.ppg"));
  EXPECT_TRUE(tree.Exists("KorlanUser/qxpage1.ppg"));
  EXPECT_TRUE(tree.Exists("korlan/cfg/qxpage0.ppg"));
}

TEST_F(PageMngrTest, MovingPagesReordersTheListAndTheIndexFollows) {
  TPageMngr& d = Open(UserWin(1).c_str());
  // Each step starts from the order the one before it left. The first two are clicks at the ends
  // that change nothing and keep the selection. Then row 2 goes up to row 1, and row 0 goes down
  // to row 1, so the selection ends at 1 both times.
  struct Step {
    int row;
    bool up;
    std::vector<std::string> order;
    int selected;
  } steps[] = {
      {0, true, {"行情", "自选", "期货"}, 0},   // the first cannot go up
      {2, false, {"行情", "自选", "期货"}, 2},  // the last cannot go down
      {2, true, {"行情", "期货", "自选"}, 1},
      {0, false, {"期货", "行情", "自选"}, 1},
  };
  for (const Step& s : steps) {
    ClickRow(s.row);
    ClickOn(s.up ? static_cast<TWinControl*>(d.XPButton1) : d.XPButton2);
    ktest::Pump(10);
    EXPECT_EQ(Names(), s.order);
    EXPECT_EQ(Rows(), s.order);
    EXPECT_EQ(d.ListBox1->ItemIndex(), s.selected);
  }
  EXPECT_TRUE(d.ListChanged);
  // The dialog leaves the index alone, so the test saves it itself. The reload then proves that
  // the order came from the file, since a folder scan would put the system page first again.
  ASSERT_TRUE(SavePageIndex());
  LoadPageIndex();
  EXPECT_EQ(Names(), (std::vector<std::string>{"期货", "行情", "自选"}));
}

}  // namespace
