// The news-type dialog: its two lists from NEWSTYPE.INI and the choice it writes.
#include "client/info/sel_news_types.h"

#include <gtest/gtest.h>

#include <string>

#include "client/info/news_types.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/profile.h"

namespace {

class SelNewsTypesTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_.LayOutInstallation(); }
  void Write(const std::string& text) { ASSERT_TRUE(tree_.WriteFile("korlan/cfg/NEWSTYPE.INI", text)); }
  static std::string Filter() {
    char value[64];
    // The default "(none)" tells a filter that was never written from one written as "0,0,0,0".
    GetPrivateProfileStringA("NEWSTYPE", "Filter", "(none)", value, sizeof value, kNewsTypeFile);
    return value;
  }
  kwin::testing::TempTree tree_;
};

TEST_F(SelNewsTypesTest, NoFileGivesTwoEmptyListsAndWritesNothing) {
  TSelNewsTypes dialog(nullptr);
  EXPECT_EQ(dialog.ListBox1->Count(), 0);
  EXPECT_EQ(dialog.ListBox2->Count(), 0);
  // Clicks on empty lists must not count as a change, or OK would create a filter below.
  dialog.ListBox1DblClick(nullptr);
  dialog.ListBox2DblClick(nullptr);
  EXPECT_FALSE(ApplyNewsTypeChoice(dialog, mrOk));
  EXPECT_EQ(Filter(), "(none)");
}

TEST_F(SelNewsTypesTest, OwnTypesComeFirstAndMovesAreWrittenOnOkOnly) {
  // Filter "1,1,0,0" chooses type 1 by bit 0 of mask 0 and type 33 by bit 0 of mask 1. Types 7 and
  // 32 are left over, with 7 first because [OEMNEWS] is read first.
  Write("[NEWSTYPE]\r\nID1=要闻\r\nID32=期货\r\nID33=股票\r\nFilter=1,1,0,0\r\n[OEMNEWS]\r\nID7=公司\r\n");
  TSelNewsTypes dialog(nullptr);
  EXPECT_EQ(dialog.ChosenTypes(), (std::vector<int>{1, 33}));
  EXPECT_EQ(dialog.AvailableTypes(), (std::vector<int>{7, 32}));
  EXPECT_EQ(dialog.ListBox2->Items()->Strings(0), AnsiString("公司"));

  // The available list's current row (the first) moves to the end of the chosen list.
  dialog.ListBox2DblClick(nullptr);
  EXPECT_EQ(dialog.ChosenTypes(), (std::vector<int>{1, 33, 7}));
  EXPECT_EQ(dialog.ListBox1->Items()->Strings(2), AnsiString("公司"));
  // A move was made, yet Cancel leaves the stored filter untouched.
  EXPECT_FALSE(ApplyNewsTypeChoice(dialog, mrCancel));
  EXPECT_EQ(Filter(), "1,1,0,0");

  // Everything moved away: "0,0,0,0"; the row above the moved one becomes current.
  dialog.ListBox1->SetItemIndex(1);
  dialog.ListBox1DblClick(nullptr);
  EXPECT_EQ(dialog.ListBox1->ItemIndex(), 0);
  while (!dialog.ChosenTypes().empty()) dialog.ListBox1DblClick(nullptr);
  EXPECT_TRUE(ApplyNewsTypeChoice(dialog, mrOk));
  EXPECT_EQ(Filter(), "0,0,0,0");
  EXPECT_TRUE(NewsTypeList.empty());
}

TEST_F(SelNewsTypesTest, AnOwnTypeCanBeChosenButHasNoRecord) {
  Write("[NEWSTYPE]\r\nID32=期货\r\nFilter=0,0,0,0\r\n[OEMNEWS]\r\nID5=公司\r\n");
  TSelNewsTypes dialog(nullptr);
  // After the first move row 0 is current again, so the second call takes the remaining type.
  dialog.ListBox2DblClick(nullptr);
  dialog.ListBox2DblClick(nullptr);
  ASSERT_TRUE(ApplyNewsTypeChoice(dialog, mrOk));
  // Types 5 and 32 are bits 4 and 31: 16 - 2147483648 = -2147483632.
  EXPECT_EQ(Filter(), "-2147483632,0,0,0");
  // Type 5 is in the filter but has no name in [NEWSTYPE], so only type 32 gets a record.
  ASSERT_EQ(NewsTypeList.size(), 1u);
  EXPECT_EQ(NewsTypeList[0].id, 32);
}

}  // namespace
