/*
 * Checks the label and key rules, the grouping of contract rows, and the round trip of both user
 * lists through their files. The cases work on the shared lists and on files under a test folder,
 * and load again after saving so that what they compare came from disk. The contract setting is
 * written to its ini file before use because the code reads it afresh each time.
 */
#include "client/trade/trade_lists.h"

#include <gtest/gtest.h>

#include <cstring>

#include "client/trade/trade_test_support.h"
#include "platform/win32/profile.h"

namespace {

using trade_testing::TradeStateTest;

class TradeListsTest : public TradeStateTest {
 protected:
  void SetSelectTwice(bool on) {
    ASSERT_TRUE(WritePrivateProfileStringA("Parameter", "SelectContractTwice", on ? "1" : "0",
                                           "..\\cfg\\usersetting.ini"));
  }
};

TEST_F(TradeListsTest, VarietyKeys) {
  struct Case {
    const char* code;
    bool twice;
    const char* key;
  };
  // The option code is twelve characters long and so is left whole even with the setting on;
  // "2601" has no leading letters and gives an empty key.
  const Case cases[] = {
      {"ag2606", true, "ag"},        {"ag2606", false, "ag2606"},
      {"IF2601", true, "IF"},        {"m2605-C-3000", true, "m2605-C-3000"},  // longer than 6
      {"c2601", true, "c"},          {"2601", true, ""},
  };
  for (const Case& c : cases) {
    SetSelectTwice(c.twice);  // read at every call
    EXPECT_STREQ(GetContractVariety(Row(c.code)), c.key) << c.code << " " << c.twice;
  }
}

TEST_F(TradeListsTest, ShortLabelsAndTheirList) {
  SetSelectTwice(true);
  char label[32];
  GetContractShortName(Row("ABCDEFGHIJKLM"), label);  // 13 characters
  EXPECT_STREQ(label, "其它");
  GetContractShortName(Row("ag2606"), label);  // no instrument record: the code part alone
  EXPECT_STREQ(label, "ag");
  SetSelectTwice(false);
  GetContractShortName(Row("ag2606"), label);
  EXPECT_STREQ(label, "ag2606");

  SetSelectTwice(true);
  // Rows 0-1 share "ag", rows 2-3 are both over twelve characters and share the fallback label,
  // and row 4 stands alone, which makes three ranges.
  GetContractTable().Assign({Row("ag2606"), Row("ag2612"), Row("ABCDEFGHIJKLM"), Row("ZYXWVUTSRQPON"),
                             Row("cu2601")});
  BuildContractNameList();
  EArray<ContractNameList>& list = GetTradeLists().contractNames;
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_STREQ(list.GetData()[0].name, "ag");
  EXPECT_EQ(list.GetData()[0].first, 0);
  EXPECT_EQ(list.GetData()[0].last, 1);
  EXPECT_STREQ(list.GetData()[1].name, "其它");  // adjacent long codes share one label
  EXPECT_EQ(list.GetData()[1].first, 2);
  EXPECT_EQ(list.GetData()[1].last, 3);
  EXPECT_EQ(list.GetData()[2].first, 4);
  EXPECT_EQ(list.GetData()[2].last, 4);
}

TEST_F(TradeListsTest, ShortCodesReadUntilTheFirstGapAndSkipHalfValues) {
  // sc2 has no comma and sc3 nothing after it, so both are skipped. There is no sc5, so sc6 is
  // never reached and two entries remain.
  WriteAccountIni("[ShortCut]\r\nsc1=a1,ag2606\r\nsc2=bad\r\nsc3=c1,\r\nsc4=x,cu2601\r\nsc6=y,zn2601\r\n");
  LoadShortContractNames();
  EArray<ShortContractName>& list = GetTradeLists().shortNames;
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_STREQ(list.GetData()[0].key, "a1");
  EXPECT_STREQ(list.GetData()[0].code, "ag2606");
  EXPECT_STREQ(list.GetData()[1].key, "x");
  ASSERT_NE(FindShortContractName("A1"), nullptr);
  EXPECT_EQ(FindShortContractName("zz"), nullptr);

  RemoveShortContractName(0, 1);
  RemoveShortContractName(5, 1);  // beyond the end: nothing
  // The remaining "x", read from sc4, is written as sc1; under its old number the reload would
  // stop at once and find nothing.
  SaveShortContractNames();
  LoadShortContractNames();
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_STREQ(list.GetData()[0].key, "x");
  EXPECT_STREQ(list.GetData()[0].code, "cu2601");
  char value[64] = {};
  GetPrivateProfileStringA("ShortCut", "sc2", "", value, sizeof value,
                           ("..\\..\\KorlanUser\\" + trade_testing::g_investor + "\\Consign.ini").c_str());
  EXPECT_STREQ(value, "");  // the section was replaced whole
}

TEST_F(TradeListsTest, QuickOrderSlots) {
  // The investor's folder has to exist first, as the defaults are written into it.
  ASSERT_TRUE(tree.MakeFolder(InvestorRel("")));
  LoadOptionShortcuts();  // missing file: nine defaults, written
  EXPECT_EQ(GetTradeLists().optionShortcuts.GetCount(), 9);
  // Nine records of 8 bytes each.
  EXPECT_EQ(tree.ReadFile(InvestorRel("OptionShortcut.dat")).size(), 72u);
  LoadOptionShortcuts();  // a second login keeps each slot once
  EXPECT_EQ(GetTradeLists().optionShortcuts.GetCount(), 9);

  char key = 0;
  int value = -1;
  GetOptionShortcut(4, &key, &value);
  EXPECT_EQ(key, '2');
  EXPECT_EQ(value, 2);
  // Slot 12 is not among the defaults, so the -1 set above must be overwritten with zero.
  GetOptionShortcut(12, &key, &value);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(value, 0);

  SetOptionShortcut(5, 'Q', 3);
  // Slot 5 was changed in place and slot 12 is new, so the reload finds ten records instead of
  // nine.
  SetOptionShortcut(12, 'W', 0);  // appended
  LoadOptionShortcuts();
  EXPECT_EQ(GetTradeLists().optionShortcuts.GetCount(), 10);
  GetOptionShortcut(5, &key, &value);
  EXPECT_EQ(key, 'Q');
  EXPECT_EQ(value, 3);
  GetOptionShortcut(12, &key, nullptr);
  EXPECT_EQ(key, 'W');
}

TEST_F(TradeListsTest, AnInvestorIdThatCannotNameAFolderUsesNoFiles) {
  // As a folder name ".." would lead out of the user folder, so no path is formed: even the
  // defaults are not loaded, and saving reports 0.
  trade_testing::g_investor = "..";
  LoadOptionShortcuts();
  EXPECT_EQ(GetTradeLists().optionShortcuts.GetCount(), 0);
  EXPECT_EQ(SaveOptionShortcuts(), 0);
  EXPECT_FALSE(tree.Exists("OptionShortcut.dat"));
  EXPECT_FALSE(tree.Exists("KorlanUser/OptionShortcut.dat"));
}

}  // namespace
