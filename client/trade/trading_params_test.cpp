#include "client/trade/trading_params.h"

#include <gtest/gtest.h>

#include "client/trade/trade_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/profile.h"

using kwin::testing::Val;

namespace {

using trade_testing::TradeStateTest;

// Covers the three sources of a value: the account's file, the shared file behind it, and the
// built-in default. No key is set in both files, so precedence between them is not exercised.
TEST_F(TradeStateTest, DefaultsAndTheValuesTheyFollow) {
  WriteAccountIni("[Script]\r\nPriceOffset=-3\r\nTimeOut=0\r\nStopTrigger=4\r\n");
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Consign.ini", "[Script]\r\nQuickDeal=0\r\nFloatUI=1\r\n"));
  LoadTradingParams();
  const TradingParams& p = GetTradingParams();
  EXPECT_EQ(p.PriceOffset, -3);
  EXPECT_EQ(p.PriceOffsetS, -3);  // missing: PriceOffset as read
  EXPECT_EQ(p.PriceOffsetSSell, -3);
  // A stored 0 is not a missing key: TimeOut stays 0 instead of the default 5, and TimeOutS
  // follows it.
  EXPECT_EQ(p.TimeOut, 0);
  EXPECT_EQ(p.TimeOutS, 0);
  EXPECT_EQ(p.StopTrigger, 4);
  EXPECT_FALSE(p.QuickDeal);  // the shared file's value
  EXPECT_TRUE(p.FloatUI);
  EXPECT_TRUE(p.FloatUIAutoHide);
  EXPECT_EQ(p.StopTriggerMethodP, 1);
  EXPECT_EQ(p.LayOut2, 1);
  EXPECT_EQ(p.DealSound, ".\\成交.wav");

  EXPECT_EQ(GetOrderPriceOffset(1), -3);
  EXPECT_EQ(GetOrderTimeout(0), 0);
  EXPECT_TRUE(GetReInputOrder(1, false));
  // Kind 2 returns the flag passed in, although the loaded ReInputOrder is true.
  EXPECT_FALSE(GetReInputOrder(2, false));
  EXPECT_TRUE(GetReInputOrder(2, true));
  EXPECT_FALSE(GetActionOnLimit(3));
}

// The file stays the same between the two loads; only the short-name result changes. The fixture's
// 1 is the highest result that still leaves the stored value alone.
TEST_F(TradeStateTest, AutopendingForcedBySystemsWithoutOpenTriggers) {
  WriteAccountIni("[Script]\r\nAutopending1=1\r\n");
  LoadTradingParams();
  EXPECT_EQ(GetTradingParams().Autopending1, 1);
  trade_testing::g_shortNameResult = 2;
  LoadTradingParams();
  EXPECT_EQ(GetTradingParams().Autopending1, 2);
}

TEST_F(TradeStateTest, OrderEntryModeOfTheSharedFile) {
  const struct {
    const char* file;
    int mode;
  } cases[] = {{"1", 0}, {"0", 1}, {"2", 2}, {"5", 0}, {"3", 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(WritePrivateProfileStringA("Script", "SimpleUI", c.file, "..\\cfg\\Consign.ini"));
    EXPECT_EQ(ReadOrderEntryMode(), c.mode) << c.file;
  }
  // Mode 1 must appear in the file as "0", so the raw text is read back instead of going through
  // ReadOrderEntryMode.
  WriteOrderEntryMode(1);
  char value[8] = {};
  GetPrivateProfileStringA("Script", "SimpleUI", "", value, sizeof value, "..\\cfg\\Consign.ini");
  EXPECT_STREQ(value, "0");
}

TEST_F(TradeStateTest, SavedParametersLoadAgain) {
  // Writing a profile value creates a missing file but not its folder, so the investor's folder
  // has to exist before the save.
  ASSERT_TRUE(tree.MakeFolder(InvestorRel("")));
  TradingParams& p = GetTradingParams();
  p.PriceOffset = 7;
  p.PriceOffsetS = -2;
  p.TimeOutS = 9;
  p.ExpressOrder = true;
  p.DealSound = "d:\\声音.wav";
  SaveTradingParams(2, false);
  // Resets the shared object, to which p still refers, so the values checked below can only have
  // come from the files.
  GetTradingParams() = TradingParams();
  LoadTradingParams();
  EXPECT_EQ(p.PriceOffset, 7);
  EXPECT_EQ(p.PriceOffsetS, -2);
  EXPECT_EQ(p.TimeOutS, 9);
  EXPECT_TRUE(p.ExpressOrder);
  EXPECT_EQ(p.DealSound, "d:\\声音.wav");
  // The mode took the other route, through the shared file, and is not part of the structure.
  EXPECT_EQ(ReadOrderEntryMode(), 2);
}

// The buy side has a stop-loss and keeps its trailing distance of 2; the sell side has none and
// loses its 6, while its take-profit of 4 remains.
TEST_F(TradeStateTest, PerVarietyDefaultsAndAutomaticStops) {
  WriteAccountIni(
      "[DefVol]\r\nag2606=3\r\n[AutoBuyStop]\r\nag2606=5,8,2\r\n[AutoSellStop]\r\nag2606=0,4,6\r\n");
  CContractInfo row = Row("ag2606");
  ReadVarietyDefaults(&row);
  EXPECT_EQ(Val(row.defVol), 3);
  EXPECT_EQ(Val(row.defCloseVol), 0);
  EXPECT_EQ(Val(row.autoStopLoss[0]), 5u);
  EXPECT_EQ(Val(row.autoTakeProfit[0]), 8u);
  EXPECT_EQ(Val(row.autoTrailing[0]), 2u);
  EXPECT_EQ(Val(row.autoStopLoss[1]), 0u);
  EXPECT_EQ(Val(row.autoTakeProfit[1]), 4u);
  EXPECT_EQ(Val(row.autoTrailing[1]), 0u);  // no trailing stop without a stop-loss
  // A variety with no entry in any section shows the defaults.
  CContractInfo other = Row("cu2601");
  ReadVarietyDefaults(&other);
  EXPECT_EQ(Val(other.defVol), 1);
  EXPECT_EQ(other.autoStopLoss[0] + other.autoTakeProfit[0] + other.autoTrailing[0], 0u);
}

}  // namespace
