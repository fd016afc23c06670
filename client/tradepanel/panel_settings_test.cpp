// The panel set-up's settings and the per-account options.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/tradepanel/trade_wording.h"
#include "client/tradepanel/tradepanel_test_support.h"

namespace {

using tradepanel_testing::PanelTest;

// Binary mode keeps the line ends as they are in the file. A file that cannot be opened gives an
// empty string.
std::string ReadFixture(const char* name) {
  std::ifstream in(std::string(KORLAN_TESTDATA_DIR) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Works on ini files written into the test's own tree. GrapPriceMode is a global that decides
// whether the offset list is read, so it is set to 0 for each test and put back afterwards.
class PanelSettingsTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    savedGrap_ = GrapPriceMode;
    GrapPriceMode = 0;
  }
  void TearDown() override {
    GrapPriceMode = savedGrap_;
    PanelTest::TearDown();
  }
  void SystemIni(const std::string& text) { ASSERT_TRUE(tree.WriteFile("korlan/cfg/Consign.ini", text)); }
  void UserIni(const std::string& text) { ASSERT_TRUE(tree.WriteFile("KorlanUser/Consign.ini", text)); }
  void UserSettingIni(const std::string& text) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", text));
  }

 private:
  int savedGrap_ = 0;
};

// Starts from a state with leftovers in it (a hedge flag, a contract row, an order and a marker),
// so the checks show that the account load replaces them and does not merely find them empty.
TEST_F(PanelSettingsTest, AccountOptionsFromASampleFile) {
  SystemIni("[UI]\r\nHideTradePanel=0\r\n[Script]\r\nFloatUIAutoHide=0\r\n");
  WriteAccountIni(ReadFixture("account_consign.ini"));
  // The open word is second on purpose of the check: the expected selection of 1 differs from a
  // plain first entry.
  GetTradePanelState().offsetEntries = {"转让", "订立"};
  GetTradePanelOptions().HedgeFlagChar = '3';
  GetContractTable().Assign({Row("cu2602")});
  GetTradeLists().orders.Add(CKorlanOrderField{});
  GetTradePanelState().markers.ordersIncomplete = 1;
  trade_testing::g_shortNameResult = 2;

  LoadAccountOptions();

  const TradePanelOptions& o = GetTradePanelOptions();
  const TradingParams& p = GetTradingParams();
  struct Case {
    const char* key;
    long long got, want;
  };
  // Every value is compared as long long, so ints, flags and the hedge character share one table,
  // and the key in the failure message tells which option is wrong. The two ratios come out at a
  // bound of their ranges: 293023 is the lowest for both and 465000 the highest for the width.
  const Case cases[] = {
      {"HideTradePanel", o.HideTradePanel, 1}, {"PPercent", o.PPercent, 293023},
      {"PPercentWidth", o.PPercentWidth, 465000}, {"OrderTag", o.OrderTag, 12},
      {"HedgeFlagChar", o.HedgeFlagChar, '1'}, {"Left", p.Left, 1}, {"LayOut1", p.LayOut1, 2},
      {"LayOut2", p.LayOut2, 0}, {"FloatUI", p.FloatUI, 1}, {"FloatUIAutoHide", p.FloatUIAutoHide, 0},
      {"QuickDeal", p.QuickDeal, 0}, {"Alpha", p.Alpha, 40}, {"ExpressOrder", p.ExpressOrder, 1},
      {"DirectCancelOrder", p.DirectCancelOrder, 0}, {"ClickOrderToClose", p.ClickOrderToClose, 0},
      {"FastClosePosition", p.FastClosePosition, 1}, {"ResetUI", p.ResetUI, 0},
      {"ResetToNow", p.ResetToNow, 1}, {"ResetToOpen", p.ResetToOpen, 0},
      {"UseLastClose", p.UseLastClose, 1}, {"StopLPrice", p.StopLPrice, 2},
      {"StopPPrice", p.StopPPrice, 3}, {"StopExpiredDefault", p.StopExpiredDefault, 0},
      {"StopTriggerMethodL", p.StopTriggerMethodL, 1}, {"StopTriggerMethodP", p.StopTriggerMethodP, 0},
      {"ReInputOrder", p.ReInputOrder, 0}, {"ReInputOrderS", p.ReInputOrderS, 0},
      {"ActionOnLimit", p.ActionOnLimit, 1}, {"ActionOnLimitS", p.ActionOnLimitS, 1},
      {"SyncContract", p.SyncContract, 0}, {"PlayDealSound", p.PlayDealSound, 1},
      {"Autopending1", p.Autopending1, 2}, {"ManualOffset", p.ManualOffset, 1},
      {"FocusInputOrder", p.FocusInputOrder, 2}, {"TimeOut", p.TimeOut, 9},
      {"TimeOutS", p.TimeOutS, 9}, {"PriceOffset", p.PriceOffset, 4},
      {"PriceOffsetS", p.PriceOffsetS, 4}, {"PriceOffsetSSell", p.PriceOffsetSSell, 6},
      {"StopTrigger", p.StopTrigger, 1}, {"StopTriggerP", p.StopTriggerP, 2},
      {"DefaultPrice", p.DefaultPrice, 1}, {"RefreshPrice", p.RefreshPrice, 1},
      {"AutoLockSystem", p.AutoLockSystem, 15}, {"AutoAdjustPrice", p.AutoAdjustPrice, 2},
      {"AutoCancleOrder", p.AutoCancleOrder, 1}, {"OrderColor", p.OrderColor, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.key;
  EXPECT_EQ(p.DealSound, ".\\sound\\fill.wav");

  // The account's state starts over: empty lists and table, the open entry selected.
  const TradePanelState& s = GetTradePanelState();
  EXPECT_EQ(s.entryCollapsed, 1);
  EXPECT_EQ(s.pPercent, 293023);
  // The account's OrderTag is taken over, as the entry is not in the quick layout.
  EXPECT_EQ(s.ordersFilter, 12);
  EXPECT_EQ(s.offsetSelection, 1);
  // Both price kinds start from the one DefaultPrice option, which is 1 in the sample.
  EXPECT_EQ(s.stdPriceKind, 1);
  EXPECT_EQ(s.kbdPriceKind, 1);
  EXPECT_EQ(s.markers.ordersIncomplete, 0);
  EXPECT_EQ(GetContractTable().GetCount(), 0);
  EXPECT_EQ(GetTradeLists().orders.GetCount(), 0);
}

// No account file is written here, so each option shows where its fallback comes from: the trade
// system's file where it has the key, otherwise the built-in default.
TEST_F(PanelSettingsTest, AccountOptionDefaults) {
  SystemIni("[UI]\r\nHideTradePanel=1\r\n[Script]\r\nFloatUI=1\r\nQuickDeal=0\r\n");
  SetOrderEntryMode(2);
  LoadAccountOptions();
  const TradePanelOptions& o = GetTradePanelOptions();
  const TradingParams& p = GetTradingParams();
  EXPECT_EQ(o.HideTradePanel, 1);  // from the trade system's file
  EXPECT_EQ(o.PPercent, 500000);
  // The default of 500000 is clamped to this ratio's upper bound.
  EXPECT_EQ(o.PPercentWidth, 465000);
  EXPECT_TRUE(p.FloatUI);
  EXPECT_TRUE(p.FloatUIAutoHide);
  EXPECT_FALSE(p.QuickDeal);
  EXPECT_EQ(p.DealSound, ".\\成交.wav");
  EXPECT_EQ(p.StopTrigger, 2);
  EXPECT_EQ(p.TimeOutS, 5);
  EXPECT_EQ(GetTradePanelState().ordersFilter, 10);  // the quick layout shows cancellable orders
  // -1 means that no offset entry matches the open word.
  EXPECT_EQ(GetTradePanelState().offsetSelection, -1);
  EXPECT_FALSE(KeyboardEntryActive);
}

// Takes values below, on and above the bounds. The two ratios share the lower bound but not the
// upper one: 600000 stays as it is for PPercent, while the width stops at 465000.
TEST_F(PanelSettingsTest, SplitRatioClamps) {
  const std::pair<int, int> ratio[] = {{100000, 293023}, {293023, 293023}, {600000, 600000},
                                       {706977, 706977}, {900000, 706977}, {-5, 293023}};
  for (const auto& [in, out] : ratio) EXPECT_EQ(ClampPPercent(in), out) << in;
  const std::pair<int, int> width[] = {{100000, 293023}, {400000, 400000}, {465000, 465000}, {900000, 465000}};
  for (const auto& [in, out] : width) EXPECT_EQ(ClampPPercentWidth(in), out) << in;
}

// Commas at either end give an empty entry. The long name has 16 bytes, of which four characters
// of two bytes fit, and the ten letters are cut to eight.
TEST_F(PanelSettingsTest, OffsetFlagListSplitting) {
  struct Case {
    const char* value;
    std::vector<std::string> entries;
  };
  const Case cases[] = {
      {"订立,转今,平昨", {"订立", "转今", "平昨"}},
      {"订立", {"订立"}},
      {"订立,", {"订立", ""}},
      {",转让", {"", "转让"}},
      {"转今优先超长名字,abcdefghij", {"转今优先", "abcdefgh"}},
      {"a转今优先", {"a转今优"}},  // a character is never split
  };
  for (const Case& c : cases) EXPECT_EQ(SplitOffsetFlagList(c.value), c.entries) << c.entries.size();
}

// Runs three set-ups in a row on the same state, so what the first one sets is still there when
// the later ones are checked. SimpleUI=0 is read as entry mode 1.
TEST_F(PanelSettingsTest, SetupReadsTheOffsetListAndModes) {
  SystemIni("[UI]\r\nOffsetFlagList=开仓,平今,平昨\r\nQueryInterval=3\r\n[Script]\r\nSimpleUI=0\r\n");
  PanelSetupSettings s = ReadPanelSetupSettings("FORLINK", 2, true);
  EXPECT_EQ(s.offsetEntries, (std::vector<std::string>{"开仓", "平今", "平昨"}));
  EXPECT_EQ(s.queryIntervalMs, 3000);
  EXPECT_EQ(s.orderEntryMode, 1);

  // The state is made to look like a locked trading session with a password in both places;
  // ApplyPanelSetup has to wipe both and return to the login page.
  GetTradePanelState().login.password.Set("secret-1");
  UnlockPassword.Set("secret-1");
  GetTradePanelState().page = kPageTrading;
  GetTradePanelState().tradingLocked = true;
  ApplyPanelSetup(s, "FORLINK");
  const TradePanelState& st = GetTradePanelState();
  EXPECT_TRUE(ForlinkMode);
  EXPECT_TRUE(HasYesterdayOffset);
  EXPECT_TRUE(KeyboardEntryActive);
  EXPECT_EQ(st.offsetEntries.size(), 3u);
  EXPECT_EQ(st.page, kPageLogin);
  EXPECT_FALSE(st.tradingLocked);
  EXPECT_EQ(st.settingsOnce, 2);
  EXPECT_TRUE(st.login.password.Empty());
  EXPECT_TRUE(UnlockPassword.Empty());
  // "订立" is not in this list itself; MapOffsetWord turns it into the list's own word for opening,
  // the first entry.
  EXPECT_EQ(FindOffsetItem(st.offsetEntries, MapOffsetWord("订立")), 0);

  // Another system later: the mode stays for the rest of the run; the default list has no
  // close-yesterday word but the flag stays too.
  SystemIni("");
  s = ReadPanelSetupSettings("QENT", 2, false);
  EXPECT_EQ(s.offsetEntries, (std::vector<std::string>{"订立", "转让"}));
  ApplyPanelSetup(s, "QENT");
  EXPECT_TRUE(ForlinkMode);
  EXPECT_FALSE(RadizMode);
  EXPECT_TRUE(HasYesterdayOffset);

  // Prices grabbed into a reset entry: the offset box is left as designed.
  GrapPriceMode = 1;
  s = ReadPanelSetupSettings("QENT", 2, false);
  EXPECT_FALSE(s.offsetListApplied);
  EXPECT_TRUE(s.offsetEntries.empty());
}

// Writes each mode and reads it back through the set-up: 0, 1 and 2 survive the trip, while 3
// comes back as 0.
TEST_F(PanelSettingsTest, SimpleUIStoredByTheLoginIsReadBackByTheSetup) {
  SystemIni("");
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}};
  for (const auto& [mode, back] : cases) {
    WriteOrderEntryMode(mode);
    EXPECT_EQ(ReadPanelSetupSettings("QENT", 1, false).orderEntryMode, back) << mode;
  }
}

TEST_F(PanelSettingsTest, LoginPageListsFromTheUserFile) {
  struct Case {
    const char* user;
    std::vector<std::string> accounts;
    int server;
  };
  // In order: an empty numbered account is skipped; a missing AccountCount falls back to Account,
  // and server 5 of 2 becomes 0; a count of 0 ignores Account; three accounts keep their order;
  // another system's section gives nothing.
  const Case cases[] = {
      {"[QENT]\r\nAccountCount=2\r\nAccount0=\r\nAccount1=8001\r\nserver=1\r\n", {"8001"}, 1},
      {"[QENT]\r\nAccount=8002\r\nserver=5\r\n", {"8002"}, 0},
      {"[QENT]\r\nAccountCount=0\r\nAccount=8002\r\n", {}, 0},
      {"[QENT]\r\nAccountCount=3\r\nAccount0=a\r\nAccount1=b\r\nAccount2=c\r\n", {"a", "b", "c"}, 0},
      {"[OTHER]\r\nAccount=9\r\n", {}, 0},
  };
  for (const Case& c : cases) {
    UserIni(c.user);
    PanelSetupSettings s = ReadPanelSetupSettings("QENT", 2, false);
    EXPECT_EQ(s.accounts, c.accounts) << c.user;
    EXPECT_EQ(s.serverIndex, c.server) << c.user;
    // No case has a SaveAccount key, so this checks its default.
    EXPECT_TRUE(s.saveAccount);
  }
}

TEST_F(PanelSettingsTest, SecurityTypeFollowsNoSK) {
  struct Case {
    const char* system;
    const char* user;
    int type;
  };
  // In order: 0 without any key; NoSK 2 makes 1 the default; NoSK 1 leaves type 0 alone, so the
  // saved 1 is dropped; without NoSK a saved 1 counts; a saved 7 is out of range and becomes 0.
  const Case cases[] = {
      {"", "", 0},
      {"[UI]\r\nNoSK=2\r\n", "", 1},
      {"[UI]\r\nNoSK=1\r\n", "[UI]\r\nSecType=1\r\n", 0},
      {"", "[UI]\r\nSecType=1\r\n", 1},
      {"", "[UI]\r\nSecType=7\r\n", 0},
  };
  for (const Case& c : cases) {
    SystemIni(c.system);
    UserIni(c.user);
    EXPECT_EQ(ReadPanelSetupSettings("QENT", 1, false).securityType, c.type) << c.system << c.user;
  }
}

TEST_F(PanelSettingsTest, UserTreeNodesQueryTabsAndBankCaption) {
  // Both lists have gaps, but they end differently: the tree nodes stop at the missing treeItem3,
  // while the query tabs pass over empty numbers up to 6 and stop at 7.
  UserSettingIni(
      "[treeView]\r\ntreeItem1=资讯:http://a\r\ntreeItem2=plain\r\ntreeItem4=skipped\r\n"
      "[chaxun]\r\nItem2=tab2\r\nItem5=tab5\r\nItem8=tab8\r\n");
  // This value goes through the ConfigureMgr store under kind 8, the one the reader asks, and not
  // through one of the ini files above.
  ConfigureMgr::GetInstance()->SetString(8, "Option", "BankSecuName", "工商银行 银期转帐");
  PanelSetupSettings s = ReadPanelSetupSettings("QENT", 1, true);
  EXPECT_EQ(s.userTreeNodes, (std::vector<std::string>{"资讯", "plain"}));
  EXPECT_EQ(s.queryTabs, (std::vector<std::string>{"tab2", "tab5"}));
  EXPECT_EQ(s.bankNodeText, "银期转帐");
  EXPECT_EQ(s.bankSecuName, "工商银行 银期转帐");

  // Item1 to Item7 empty: the list ends before Item8. Later set-ups read neither list.
  UserSettingIni("[chaxun]\r\nItem8=tab8\r\n");
  EXPECT_TRUE(ReadPanelSetupSettings("QENT", 1, true).queryTabs.empty());
  UserSettingIni("[chaxun]\r\nItem1=tab1\r\n[treeView]\r\ntreeItem1=x\r\n");
  // Both sections now have a first item, so the empty results below can only come from firstSetup
  // being false.
  s = ReadPanelSetupSettings("QENT", 1, false);
  EXPECT_TRUE(s.queryTabs.empty());
  EXPECT_TRUE(s.userTreeNodes.empty());
}

}  // namespace
