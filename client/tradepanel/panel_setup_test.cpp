// The panel set-up over trader seats and a bound fake trade library.
#include <gtest/gtest.h>

#include "client/foundation/util_data.h"
#include "client/trade/trader_seats.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/win32/module.h"

namespace {

using tradepanel_testing::PanelTest;

std::string g_binFolder;

// The fake trade libraries and a kernel library lie in testlibs/traders of the test program's
// folder; every case starts with none of them loaded.
class PanelSetupTest : public PanelTest {
 protected:
  static void SetUpTestSuite() {
    PanelTest::SetUpTestSuite();
    g_binFolder = kwin::ProgramFolder();
  }
  void SetUp() override {
    PanelTest::SetUp();
    g_TradeApi = TradeApiSlots();
    Unload();
    kwin::testing::SetProgramFolder(g_binFolder + "testlibs/traders/");
    TraderSeatMgr::GetInstance()->Clear();
    savedGrap_ = GrapPriceMode;
    GrapPriceMode = 0;
  }
  void TearDown() override {
    GrapPriceMode = savedGrap_;
    g_TradeApi = TradeApiSlots();
    Unload();
    TraderSeatMgr::GetInstance()->Clear();
    PanelTest::TearDown();
  }
  static void Unload() {
    for (const char* name : {"Valkcore.dll", "FakeTrader.dll", "FakeTraderV27.dll", "Orvotrader.dll"})
      while (HMODULE m = GetModuleHandleA(name)) ASSERT_TRUE(FreeLibrary(m));
  }
  void Seats(const std::string& lines, const std::string& selected) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/TraderSeat.ini", "[SeatList]\r\n" + lines));
    ASSERT_TRUE(tree.WriteFile("KorlanUser/TraderSeat.ini", "[User]\r\nSelectSeat=" + selected + "\r\n"));
    TraderSeatMgr::GetInstance()->Reload();
  }
  // Loads the fake library ahead of the set-up and gives it its answers.
  static void Script(const char* script) {
    HMODULE m = LoadLibraryA("FakeTrader.dll");
    ASSERT_NE(m, nullptr);
    auto run = reinterpret_cast<void (*)(const char*)>(GetProcAddress(m, "FakeTraderScript"));
    ASSERT_NE(run, nullptr);
    run(script);
  }

 private:
  int savedGrap_ = 0;
};

TEST_F(PanelSetupTest, SelectedSeatIsCopiedBoundAndRead) {
  Seats("a=s1,第一席位,FakeTrader.dll,seat1.ini\r\n", "s1");
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/seat1.ini",
                             "[UI]\r\nOffsetFlagList=开仓,平今,平仓\r\nQueryInterval=4\r\n[Script]\r\nSimpleUI=2\r\n"));
  ASSERT_TRUE(tree.WriteFile("KorlanUser/Consign.ini", "[RADIZ]\r\nserver=2\r\nAccount=8001\r\n"));
  Script("GetShortNameOfTradeSystem:RADIZ\nGetServerCount=3\nGetNameOfTradeSystem:某交易系统\n");
  GetTradePanelState().page = kPageTrading;
  GetTradePanelState().tradingLocked = true;
  UnlockPassword.Set("secret-2");

  PanelSetupResult r = RunPanelSetup();
  EXPECT_EQ(r.seatNames, (std::vector<std::string>{"第一席位"}));
  EXPECT_EQ(r.selectedSeat, 0);
  EXPECT_EQ(tree.ReadFile("korlan/cfg/consign.ini").substr(0, 4), "[UI]");
  ASSERT_TRUE(r.bound);
  EXPECT_EQ(r.serverNames, (std::vector<std::string>{"server0", "server1", "server2"}));
  EXPECT_EQ(r.settings.serverIndex, 2);
  EXPECT_EQ(r.settings.accounts, (std::vector<std::string>{"8001"}));
  EXPECT_EQ(r.systemName, "某交易系统");
  EXPECT_FALSE(r.showCfmmc);

  const TradePanelState& s = GetTradePanelState();
  EXPECT_TRUE(RadizMode);
  EXPECT_STREQ(TradeSystemShortName, "RADIZ");
  EXPECT_EQ(s.offsetEntries, (std::vector<std::string>{"开仓", "平今", "平仓"}));
  EXPECT_EQ(s.queryIntervalMs, 4000);
  EXPECT_EQ(OrderEntryMode, 2);
  EXPECT_EQ(s.page, kPageLogin);
  EXPECT_FALSE(s.tradingLocked);
  EXPECT_TRUE(UnlockPassword.Empty());
  EXPECT_EQ(s.settingsOnce, 2);
}

TEST_F(PanelSetupTest, NoSeatLeavesTheSystemFileAlone) {
  Seats("", "");
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/consign.ini", "[UI]\r\nQueryInterval=3\r\n"));
  // No seat: the default library, which this folder does not hold, so the set-up stops.
  GetTradePanelState().page = kPageTrading;
  PanelSetupResult r = RunPanelSetup();
  EXPECT_TRUE(r.seatNames.empty());
  EXPECT_FALSE(r.bound);
  EXPECT_EQ(tree.ReadFile("korlan/cfg/consign.ini"), "[UI]\r\nQueryInterval=3\r\n");
  EXPECT_EQ(GetTradePanelState().page, kPageTrading);  // the panel keeps what it had
  EXPECT_EQ(GetTradePanelState().settingsOnce, 1);
}

TEST_F(PanelSetupTest, ASeatNamedByNoEntryDeletesTheSystemFile) {
  Seats("a=s1,one,FakeTrader.dll,seat1.ini\r\n", "gone");
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/consign.ini", "[UI]\r\n"));
  PanelSetupResult r = RunPanelSetup();
  EXPECT_EQ(r.seatNames.size(), 1u);
  EXPECT_EQ(r.selectedSeat, -1);
  EXPECT_FALSE(tree.Exists("korlan/cfg/consign.ini"));
}

TEST_F(PanelSetupTest, ALibraryOfAnotherVersionStopsTheSetup) {
  Seats("a=s1,one,FakeTraderV27.dll,seat1.ini\r\n", "s1");
  GetTradePanelState().login.password.Set("kept");
  PanelSetupResult r = RunPanelSetup();
  EXPECT_FALSE(r.bound);
  EXPECT_STREQ(GetTradePanelState().login.password.c_str(), "kept");
  LoadTradePanelSettings(7);  // no such form: nothing
  EXPECT_STREQ(GetTradePanelState().login.password.c_str(), "kept");
}

}  // namespace
