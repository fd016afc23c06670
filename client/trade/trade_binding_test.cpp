/*
 * Runs LoadTraderDll against real fake libraries on disk and checks the slots, the return value
 * and the message boxes. Each case writes a seat list with Seats, which the seat manager turns
 * into library names, then loads by seat index. The program folder, the slot table, the seat list
 * and the loaded modules are process-wide, so SetUp and TearDown reset them around every case.
 */
#include "client/trade/trade_binding.h"

#include <gtest/gtest.h>

#include <string>

#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_test_support.h"
#include "client/trade/trader_seats.h"
#include "platform/win32/module.h"

namespace {

using trade_testing::TradeStateTest;

// Taken once before a case redirects the program folder, because asking later would return the
// redirected one.
std::string g_binFolder;

// The fake libraries lie in testlibs/traders of the test program's folder, with a kernel
// library; testlibs/nokernel has a trade library only. Each case starts with nothing loaded.
class TradeBindingTest : public TradeStateTest {
 protected:
  static void SetUpTestSuite() {
    TradeStateTest::SetUpTestSuite();
    g_binFolder = kwin::ProgramFolder();
  }
  void SetUp() override {
    TradeStateTest::SetUp();
    // Slots are emptied before the modules go, so none is left pointing into an unloaded library.
    g_TradeApi = TradeApiSlots();
    Unload();
    kwin::testing::SetProgramFolder(g_binFolder + "testlibs/traders/");
    TraderSeatMgr::GetInstance()->Clear();
  }
  void TearDown() override {
    g_TradeApi = TradeApiSlots();
    Unload();
    TraderSeatMgr::GetInstance()->Clear();
    TradeStateTest::TearDown();
  }
  static void Unload() {
    // FreeLibrary drops a single reference, so the loop repeats until the module is no longer
    // found. A failed call leaves the function through the assertion instead of looping forever.
    for (const char* name : {"Valkcore.dll", "FakeTrader.dll", "FakeTraderIncomplete.dll", "FakeTraderV27.dll",
                             "FakeTraderOldNames.dll", "Orvotrader.dll"})
      while (HMODULE m = GetModuleHandleA(name)) ASSERT_TRUE(FreeLibrary(m));
  }
  // Each line reads key=id,name,library,ini and must end with its own line break.
  void Seats(const std::string& lines) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/TraderSeat.ini", "[SeatList]\r\n" + lines));
    TraderSeatMgr::GetInstance()->Reload();
  }
};

TEST_F(TradeBindingTest, SeatsInKeyOrderWithFourFields) {
  // Sorted by key, "a" becomes index 0 and "z" index 1. The "m" line has three fields and is
  // dropped, so index 2 is already out of range and yields the default library, just as -1 does.
  Seats("z=s2,第二席位,FakeTrader.dll,seat2.ini\r\na=s1,第一席位,FakeTraderV27.dll,seat1.ini\r\n"
        "m=s3,三字段,FakeTrader.dll\r\n");
  TraderSeatMgr* seats = TraderSeatMgr::GetInstance();
  ASSERT_EQ(seats->GetSeatNames(), (std::vector<std::string>{"第一席位", "第二席位"}));
  EXPECT_EQ(seats->GetLibraryName(1), "FakeTrader.dll");
  EXPECT_EQ(seats->GetLibraryName(2), "Orvotrader.dll");
  EXPECT_EQ(seats->GetLibraryName(-1), "Orvotrader.dll");

  EXPECT_EQ(seats->GetSelectedSeat(), -1);
  EXPECT_EQ(seats->SaveSelectedSeat(1), 1);
  EXPECT_EQ(seats->GetSelectedSeat(), 1);
  EXPECT_EQ(seats->SaveSelectedSeat(5), 0);
  ASSERT_TRUE(tree.WriteFile("KorlanUser/TraderSeat.ini", "[User]\r\nSelectSeat=S2\r\n"));
  EXPECT_EQ(seats->GetSelectedSeat(), -1);  // letter case counts

  ASSERT_TRUE(tree.WriteFile("korlan/cfg/seat2.ini", "[Script]\r\nSimpleUI=2\r\n"));
  // Selecting a seat copies its ini file over consign.ini.
  EXPECT_EQ(seats->SelectSeat(1), 1);
  EXPECT_EQ(tree.ReadFile("korlan/cfg/consign.ini"), "[Script]\r\nSimpleUI=2\r\n");
  EXPECT_EQ(seats->SelectSeat(0), 1);  // seat1.ini is missing: consign.ini stays
  EXPECT_EQ(tree.ReadFile("korlan/cfg/consign.ini"), "[Script]\r\nSimpleUI=2\r\n");
  EXPECT_EQ(seats->SelectSeat(2), 0);
  seats->DeleteConsignFile();
  EXPECT_FALSE(tree.Exists("korlan/cfg/consign.ini"));
}

TEST_F(TradeBindingTest, SeatsNamingPathsAreRefused) {
  ASSERT_TRUE(tree.WriteFile("korlan/secret.ini", "x"));
  // Both library names carry a path, so TakeModule refuses them. The kernel library is present
  // here, hence the zeros come from the seat's name, and this kind of refusal is logged without a
  // box.
  Seats("a=s1,one,..\\FakeTrader.dll,..\\secret.ini\r\nb=s2,two,/tmp/x.dll,seat.ini\r\n");
  EXPECT_EQ(TraderSeatMgr::GetInstance()->SelectSeat(0), 1);
  EXPECT_FALSE(tree.Exists("korlan/cfg/consign.ini"));
  EXPECT_EQ(LoadTraderDll(0), 0);
  EXPECT_EQ(LoadTraderDll(1), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(IsTraderDllBound());
}

TEST_F(TradeBindingTest, BindsEveryEntryAndCallsThroughTheSlots) {
  Seats("a=s1,one,FakeTrader.dll,seat.ini\r\n");
  ASSERT_EQ(LoadTraderDll(0), 1);
  ASSERT_TRUE(IsTraderDllBound());
  EXPECT_TRUE(g_TradeApi.QuerySingleOrder && g_TradeApi.GetServerName && g_TradeApi.TradeInitialize);
  EXPECT_EQ(g_TradeApi.GetExchangeID, nullptr);  // optional, not exported
  // The fake library exports two extra functions: one sets the answers it will give, the other
  // returns the calls it received as text.
  auto script = reinterpret_cast<void (*)(const char*)>(
      GetProcAddress(GetModuleHandleA("FakeTrader.dll"), "FakeTraderScript"));
  auto calls = reinterpret_cast<const char* (*)()>(
      GetProcAddress(GetModuleHandleA("FakeTrader.dll"), "FakeTraderCalls"));
  ASSERT_TRUE(script && calls);
  script("GetInvestor:990002\nOrderInsert=7\n");
  EXPECT_EQ(GetTradeInvestorId(), "990002");
  char orderNo[32] = {}, error[256] = {};
  // The 7 comes from the script line above, and the recorded call below proves that the arguments
  // arrive in order, with the price printed to three decimals.
  EXPECT_EQ(g_TradeApi.OrderInsert("cu2602", "SHFE", 70000, 2, '0', '0', '1', '2', orderNo, error), 7);
  EXPECT_EQ(std::string(calls()), "GetInvestor|\nOrderInsert|cu2602|SHFE|70000.000|2|0|0|1|2\n");
  // A second call binds the loaded modules again.
  EXPECT_EQ(LoadTraderDll(0), 1);
}

// This library exports only the fallback names, so the slots can be filled only by the second
// lookup in Bind.
TEST_F(TradeBindingTest, OlderNamesBindTheirSlots) {
  Seats("a=s1,one,FakeTraderOldNames.dll,seat.ini\r\n");
  ASSERT_EQ(LoadTraderDll(0), 1);
  char name[32] = {};
  g_TradeApi.GetServerName(3, name, sizeof name);
  EXPECT_STREQ(name, "server3");
  EXPECT_TRUE(g_TradeApi.TradeInitialize && g_TradeApi.TradeFinalize);
}

// The first library fails on a missing entry, the second on its version, and each has its own box
// text.
TEST_F(TradeBindingTest, RefusalsClearTheSlotsWithTheirBoxes) {
  struct Case {
    const char* library;
    const char* text;
  };
  const Case cases[] = {{"FakeTraderIncomplete.dll", "交易初始化失败，请重新安装本软件。  "},
                        {"FakeTraderV27.dll", "文件 orvotrader.dll 不匹配，交易初始化失败。  "}};
  for (const Case& c : cases) {
    Seats(std::string("a=s1,one,") + c.library + ",seat.ini\r\n");
    ASSERT_EQ(LoadTraderDll(0), 0) << c.library;
    EXPECT_FALSE(IsTraderDllBound());
    EXPECT_EQ(g_TradeApi.OrderInsert, nullptr);
    EXPECT_NE(g_TradeApi.CheckUserSendHttpReq, nullptr);  // slot 1 keeps what was bound
    ASSERT_FALSE(boxes.Boxes().empty());
    EXPECT_EQ(boxes.Boxes().back().text, c.text);
    EXPECT_EQ(boxes.Boxes().back().caption, "错误");
  }
}

TEST_F(TradeBindingTest, WithoutTheKernelLibraryNothingBindsAndNothingIsShown) {
  // The kernel library is tried first, so its absence ends the load before the seat's library is
  // touched.
  kwin::testing::SetProgramFolder(g_binFolder + "testlibs/nokernel/");
  Seats("a=s1,one,FakeTrader.dll,seat.ini\r\n");
  EXPECT_EQ(LoadTraderDll(0), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(IsTraderDllBound());
}

TEST_F(TradeBindingTest, NoSeatsBindTheSystemsOwnLibrary) {
  // An empty list makes index 0 fall back to Orvotrader.dll, which is looked for beside the test
  // program and not among the fakes.
  kwin::testing::SetProgramFolder(g_binFolder);
  Seats("");
  ASSERT_EQ(LoadTraderDll(0), 1);
  char shortName[9] = {};
  EXPECT_EQ(GetTradeSystemShortName(shortName), 1);
  EXPECT_STREQ(shortName, "QENT");
}

}  // namespace
