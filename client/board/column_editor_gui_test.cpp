/*
 * Drives the column editor through its controls and handlers and checks the working copy, the
 * shared tables and the stored name. Each test starts from a fresh installation tree and newly
 * loaded tables. The fixture then alters table 0 in memory, so the tables (0, 1, 12) and the
 * default file (0, 1, 6, 9) can be told apart. Handlers are called directly where a user would
 * click, while text set in an edit reaches its handler through OnChange.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/board/column_editor.h"
#include "client/board/quote_fields.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/pages/pane_data.h"
#include "platform/testing/temp_tree.h"

namespace {

// The tables read from a default layer whose first table has four columns, one fixed; the user
// layer holds nothing yet.
class ColumnEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini",
                               "[TableDef1]\r\nName=期货\r\nCount=4\r\nFixedCol=1\r\nId=0,1,6,9\r\n"
                               "ColWidth=8,10,8,6\r\n[TableDef8]\r\nCount=2\r\nId=6,7\r\nColWidth=8,8\r\n"));
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    // LoadColumnTables returns at once while ColumnTables is set, so tables left by an earlier
    // test have to go first.
    FreeColumnTables();
    MVCDATA_16 pane{};
    LoadColumnTables(pane);
    ASSERT_NE(ColumnTables, nullptr);
    // The user has changed table 0 since: three columns.
    ColumnTables->count[0] = 3;
    ColumnTables->ids[0][2] = 12;
    dialog = std::make_unique<TAdjTitle>(nullptr);
    dialog->Show();  // selections live in the lists' windows
    dialog->Setup(0, 0);
  }
  void TearDown() override {
    // The dialog goes first because its set still points at ColumnTables.
    dialog.reset();
    FreeColumnTables();
  }
  std::vector<int> Ids() const {
    const ColumnScheme& s = *dialog->set.current;
    return std::vector<int>(s.ids, s.ids + s.count);
  }
  std::vector<int> Widths() const {
    const ColumnScheme& s = *dialog->set.current;
    return std::vector<int>(s.widths, s.widths + s.count);
  }
  void Select(std::initializer_list<int> items) {
    for (int i = 0; i < dialog->ListBox1->Count(); ++i) dialog->ListBox1->SetSelected(i, false);
    for (int i : items) dialog->ListBox1->SetSelected(i, true);
  }

  kwin::testing::TempTree tree;
  std::unique_ptr<TAdjTitle> dialog;
};

TEST_F(ColumnEditorTest, WidthAndFixedColumnsAreHeldInTheirRanges) {
  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 12}));
  EXPECT_STREQ(dialog->XPTabControl1->Tabs()->Strings(0).c_str(), "期货");
  EXPECT_STREQ(dialog->Edit1->Text().c_str(), "8");  // the first column's width
  const struct {
    const char* typed;
    const char* shown;
  } widths[] = {{"25", "20"}, {"0", "1"}, {"ab", "9"}, {"7", "7"}}, fixed[] = {{"9", "2"}, {"x", "0"}, {"2", "2"}};
  // Edit1Change writes to the ItemIndex row, so the typed widths land in the second column.
  dialog->ListBox1->SetItemIndex(1);
  for (const auto& w : widths) {
    SCOPED_TRACE(w.typed);
    dialog->Edit1->SetText(w.typed);
    EXPECT_STREQ(dialog->Edit1->Text().c_str(), w.shown);
    EXPECT_EQ(Widths()[1], std::atoi(w.shown));
  }
  // At most 5, and below the three columns.
  for (const auto& f : fixed) {
    SCOPED_TRACE(f.typed);
    dialog->Edit2->SetText(f.typed);
    EXPECT_STREQ(dialog->Edit2->Text().c_str(), f.shown);
  }
  // Five more columns make eight, so the bound from the column count is 7 and the fixed maximum of
  // 5 decides.
  for (int i = 0; i < 5; ++i) {
    dialog->ListBox2->SetSelected(i, true);
  }
  dialog->Button3Click(nullptr);
  dialog->Edit2->SetText("9");
  EXPECT_STREQ(dialog->Edit2->Text().c_str(), "5");
}

TEST_F(ColumnEditorTest, SelectedColumnsMoveAsABlockAndComeBackAtTheEnd) {
  // Rows 1 and 2 step over row 0 together: ids 0, 1, 12 become 1, 12, 0 and widths 8, 10, 8 become
  // 10, 8, 8.
  Select({1, 2});
  dialog->Button7Click(nullptr);
  EXPECT_EQ(Ids(), (std::vector<int>{1, 12, 0}));
  EXPECT_EQ(Widths(), (std::vector<int>{10, 8, 8}));
  dialog->Button7Click(nullptr);  // already at the top
  EXPECT_EQ(Ids(), (std::vector<int>{1, 12, 0}));
  EXPECT_TRUE(dialog->ListBox1->Selected(0));
  EXPECT_TRUE(dialog->ListBox1->Selected(1));
  dialog->Button8Click(nullptr);
  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 12}));

  // Removed and added again: at the end, 8 digits wide.
  Select({1});
  dialog->Button4Click(nullptr);
  EXPECT_EQ(Ids(), (std::vector<int>{0, 12}));
  // A removed column goes to the end of available, so the last list item is the one to add again.
  ASSERT_EQ(dialog->available.back(), 1);
  const int last = dialog->ListBox2->Count() - 1;
  dialog->ListBox2->SetSelected(last, true);
  dialog->Button3Click(nullptr);
  EXPECT_EQ(Ids(), (std::vector<int>{0, 12, 1}));
  // Column 1 had width 10 before; its removal forgets that.
  EXPECT_EQ(Widths(), (std::vector<int>{8, 8, 8}));
}

TEST_F(ColumnEditorTest, RestoreThenCancelKeepsTheTablesRestoreThenOkAppliesTheDefaults) {
  dialog->XPButton5Click(nullptr);
  EXPECT_EQ(Ids(), (std::vector<int>{0, 1, 6, 9}));
  EXPECT_EQ(ColumnTables->count[0], 3);  // the copy only
  // Destroying the dialog without Button5Click stands for Cancel: Store has not run, so the three
  // columns in the tables remain.
  dialog.reset();
  EXPECT_EQ(ColumnTables->count[0], 3);
  EXPECT_EQ(ColumnTables->ids[0][2], 12);

  dialog = std::make_unique<TAdjTitle>(nullptr);
  dialog->Show();
  dialog->Setup(0, 0);
  dialog->XPButton5Click(nullptr);
  dialog->Edit4->SetText("一二三四五六七八");  // cut to 15 bytes on a whole character
  dialog->Button5Click(nullptr);
  EXPECT_EQ(ColumnTables->count[0], 4);
  EXPECT_EQ(std::vector<int32_t>(ColumnTables->ids[0], ColumnTables->ids[0] + 4), (std::vector<int32_t>{0, 1, 6, 9}));
  EXPECT_EQ(std::vector<int32_t>(ColumnTables->widths[0], ColumnTables->widths[0] + 4),
            (std::vector<int32_t>{8, 10, 8, 6}));
  EXPECT_EQ(ColumnTables->fixedCol[0], 1);
  // In GBK the eight characters take 16 bytes; a cut at 15 would split the eighth, so seven
  // remain, 14 bytes.
  EXPECT_EQ(ConfigureMgr::GetInstance()->GetString(0, "TableDef1", "Name", ""), "一二三四五六七");
}

TEST_F(ColumnEditorTest, OptionModeOffersItsOwnColumnsWithoutAName) {
  ColumnTableSet option;
  // Sets every field to -1, so the test fills in just the count, ids and fixedCol of table 0, the
  // one table mode 1 reads.
  std::memset(&option, 0xFF, sizeof option);
  option.count[0] = 2;
  option.ids[0][0] = 6;
  option.ids[0][1] = 10;
  option.fixedCol[0] = 0;
  TAdjTitle optionDialog(nullptr);
  optionDialog.Setup(0, 1, &option);
  EXPECT_FALSE(optionDialog.Edit4->Visible());
  EXPECT_EQ(optionDialog.XPTabControl1->Tabs()->Count(), 1);
  const auto& ids = optionDialog.available;
  // 13 falls between the offered ranges and 88 lies just past the last one.
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 13), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 88), 0);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 87), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 6), 0);  // chosen already
}

TEST_F(ColumnEditorTest, TheSpotTabHasTitlesOfItsOwn) {
  // Table 7 comes from [TableDef8], whose first id is 6; the same id on tab 0 keeps the shared
  // title.
  dialog->XPTabControl1->SetTabIndex(7);
  dialog->XPTabControl1Change(nullptr);
  EXPECT_STREQ(dialog->ListBox1->Items()->Strings(0).c_str(), "现价");
  EXPECT_STREQ(ColumnTitle(0, 6), QuoteFieldTitles[6]);
}

}  // namespace
