/*
 * Pushes quotes through the stop engine and checks what leaves it: the calls to the trade library,
 * the trade log, the stop files, the console, the message boxes and the cells of the position
 * list. A typical test adds a position with stops, sends prices with Quote and compares Calls(),
 * which hands over the calls made since it was last asked. An expected call reads code, market,
 * price, volume, then direction, offset and hedge as one group, then the order type. Settings,
 * lists and market are shared program state, so the table-driven tests reset what they use before
 * each case.
 */
#include "client/trade/stop_monitor.h"

#include <gtest/gtest.h>

#include "client/trade/order_engine_test_support.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

using engine_testing::EngineTest;
using engine_testing::kAg;
using engine_testing::kCu;

class StopMonitorTest : public EngineTest {
 protected:
  // The baseline is the simplest trigger: a single price at the level fires, the last price is the
  // one watched, and a sent order is not watched afterwards. Tests that need a second price, the
  // bid or a watched task change the setting themselves.
  void SetUp() override {
    EngineTest::SetUp();
    GetTradingParams().StopTrigger = 1;
    GetTradingParams().StopTriggerP = 1;
    GetTradingParams().StopTriggerMethodL = 0;
    GetTradingParams().StopTriggerMethodP = 0;
    GetTradingParams().TimeOutS = 0;
  }
  // Opens at 100 and lets one entry cover the whole volume; with neither stop nor take the
  // position gets no entry. The check inside is EXPECT_TRUE because an ASSERT macro returns
  // without a value and cannot be used in a function that returns one.
  InvestorPosition_Lite* Long(int volume, double stop, double trail, double take, double base = 0) {
    InvestorPosition_Lite* p = AddPosition("cu2602", kCu, '2', volume, 0, 100);
    if (stop > 0 || take > 0) {
      EXPECT_TRUE(AddPositionStop(p, volume, stop, trail, take, base, 0));
    }
    return p;
  }
  // Null both for a position without a stop list and for one whose list is empty, so a consumed
  // entry reads the same either way.
  StopOrder* First(int position = 0) { return Position(position)->stops ? Position(position)->stops->First : nullptr; }
};

// The base moves only by whole multiples of the step, and the stop moves with it by the same
// amount. Long from base 100, stop 98, step 2: at 104.5 two whole steps fit, giving base 104 and
// stop 102; 105.9 is 1.9 above the new base and changes nothing; 106 completes the next step. The
// short rows mirror this downwards.
TEST_F(StopMonitorTest, TrailingStopsMoveInWholeSteps) {
  struct Step {
    double last, base, stop;
  };
  struct Case {
    char direction;
    double stop;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {'2', 98, {{104.5, 104, 102}, {105.9, 104, 102}, {106, 106, 104}}},
      {'3', 102, {{95.5, 96, 98}, {94.1, 96, 98}, {94, 94, 96}}},
  };
  for (const Case& c : cases) {
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    InvestorPosition_Lite* p = AddPosition("cu2602", kCu, c.direction, 1);
    ASSERT_TRUE(AddPositionStop(p, 1, c.stop, 2, 0, 100, 0));
    for (const Step& s : c.steps) {
      Quote(kCu, s.last, s.last, s.last);
      ASSERT_NE(First(), nullptr) << c.direction << " at " << s.last;
      EXPECT_DOUBLE_EQ(First()->TrailBase, s.base) << c.direction << " at " << s.last;
      EXPECT_DOUBLE_EQ(First()->StopPrice, s.stop) << c.direction << " at " << s.last;
    }
    // Every move is saved at once.
    const std::string file = tree.ReadFile(InvestorRel(std::string("stoporder/cu2602") + c.direction + "1.sto"));
    // A stop file is an 8-byte head followed by 56 bytes per entry, so this size means exactly one
    // entry. The record is copied out with memcpy because its place in the string need not be
    // aligned for it.
    ASSERT_EQ(file.size(), 8u + 56);
    StopFileRecord r;
    std::memcpy(&r, file.data() + 8, sizeof r);
    EXPECT_DOUBLE_EQ(r.StopPrice, c.steps.back().stop);
  }
  EXPECT_TRUE(Calls().empty());
}

// Two settings decide a trigger: how many successive prices must be at the level, and which price
// is watched. With two, a last price of 99.8 fires a long stop at 100 after 99.9, but not after
// 100.5 or with no earlier quote. When the bid is watched, 100.5 holds the stop back although the
// last price is below it.
TEST_F(StopMonitorTest, TriggerPricesAndTheirHistory) {
  struct Case {
    const char* name;
    int count, method;
    double previousLast;  // 0: no earlier quote
    double last, bid;
    double stop, take;
    const char* record;  // the start of the 3009 record, or "" when nothing fires
  };
  const Case cases[] = {
      {"one price", 1, 0, 0, 99.8, 99.8, 100, 0, "3009|7|自动|cu2602|2|1|0|2|100.000"},
      {"two prices", 2, 0, 99.9, 99.8, 99.8, 100, 0, "3009|7|自动|cu2602|2|1|0|2|100.000"},
      {"previous above", 2, 0, 100.5, 99.8, 99.8, 100, 0, ""},
      {"no previous", 2, 0, 0, 99.8, 99.8, 100, 0, ""},
      {"bid watched", 1, 1, 0, 99.8, 100.5, 100, 0, ""},
      {"no bid: last", 1, 1, 0, 99.8, 0, 100, 0, "3009|7|自动|cu2602|2|1|0|2|100.000"},
      {"stop wins", 1, 0, 0, 99.8, 99.8, 100, 99, "3009|7|"},
      {"take", 1, 0, 0, 110, 110, 0, 110, "3009|8|自动|cu2602|2|1|0|2|0.000|0.000|110.000"},
  };
  for (const Case& c : cases) {
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    // Building the market anew drops the quote of the case before, which would otherwise count as
    // the previous price in the rows that have none.
    BuildMarket();
    GetTradingParams().StopTrigger = c.count;
    GetTradingParams().StopTriggerMethodL = c.method;
    Long(2, c.stop, 0, c.take);
    if (c.previousLast > 0) SetQuote(kCu, c.previousLast, c.previousLast, c.previousLast);
    // The log is closed, emptied and opened again so that the lines read below belong to this case
    // alone.
    GetTradeLogBook().CloseTradeLog();
    ASSERT_TRUE(tree.WriteFile(InvestorRel("tradelog/20261215.phl"), ""));
    ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
    Quote(kCu, c.last, c.bid, c.last + 1);
    const std::vector<std::string> calls = Calls();
    const std::vector<std::string> log = LogLines();
    std::string fired;
    for (const std::string& l : log)
      if (l.rfind("3009|", 0) == 0) fired = l;
    if (c.record[0] == 0) {
      EXPECT_TRUE(calls.empty()) << c.name;
      EXPECT_EQ(fired, "") << c.name;
      continue;
    }
    // Only the start of the record is compared, so a row can pin as many fields as matter to it.
    EXPECT_EQ(fired.substr(0, std::strlen(c.record)), c.record) << c.name;
    // Without a bid the closing sell has no price: the order never goes out, the entry is armed
    // again and the user told.
    EXPECT_EQ(calls.size(), c.bid != 0 ? 1u : 0u) << c.name;
    if (c.bid != 0) {
      EXPECT_EQ(First(), nullptr) << c.name << ": a fired entry is consumed once its order is taken";
    } else {
      ASSERT_NE(First(), nullptr) << c.name;
      EXPECT_EQ(First()->FireState, kStopArmed) << c.name;
    }
    bool snapshot = false;
    for (const std::string& l : log) snapshot = snapshot || l.rfind("3003|cu2602|", 0) == 0;
    EXPECT_TRUE(snapshot) << c.name;
  }
}

// With two prices required, 99.8 comes after 100.5 and does not fire; 99.6 comes after 99.8 and
// does. The order goes out at the bid of that quote, 99.5, and the two lower quotes that follow
// add no second order because the entry is gone.
TEST_F(StopMonitorTest, AStopLossFiresOnceAndSendsItsClosingTask) {
  GetTradingParams().StopTrigger = 2;
  Long(5, 100, 0, 0);
  Quote(kCu, 100.5, 100.5, 101);
  Quote(kCu, 99.8, 99.5, 100);
  EXPECT_TRUE(Calls().empty()) << "the previous price was above the stop";
  Quote(kCu, 99.6, 99.5, 100);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|99.500|5|111|2"});
  Quote(kCu, 99, 99, 99.5);
  Quote(kCu, 98, 98, 98.5);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(First(), nullptr);
  EXPECT_TRUE(console.Has("对 cu2602(买) 执行止损（止损触发: 100.000，浮动: 0.000，方式: 0,0）。"));
}

// From base 100 the price 103 gives one step (base 102, stop 100) and 105.5 another (base 104,
// stop 102). The fall to 104 does not take the stop back. A last price equal to the stop is enough
// to fire, and the order carries the bid, 101.5.
TEST_F(StopMonitorTest, ATrailingStopFollowsThePriceAndFiresOnThePullBack) {
  Long(1, 98, 2, 0, 100);
  for (double last : {101.0, 103.0, 105.5, 104.0}) Quote(kCu, last, last, last + 0.5);
  EXPECT_TRUE(Calls().empty());
  ASSERT_NE(First(), nullptr);
  EXPECT_DOUBLE_EQ(First()->StopPrice, 102);
  Quote(kCu, 102, 101.5, 102);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|101.500|1|111|2"});
}

TEST_F(StopMonitorTest, FiredVolumeIsWhatThePositionHasFree) {
  // Two entries of 3 and 4 lots with 5 lots free: 3, then 2; both go.
  InvestorPosition_Lite* p = AddPosition("cu2602", kCu, '2', 7);
  // Of 7 lots 2 are frozen, which leaves 5 for the two entries: the first takes its 3, the second
  // wants 4 and gets the remaining 2.
  p->frozenVolume = 2;
  ASSERT_TRUE(AddPositionStop(p, 3, 100, 0, 0, 0, 0));
  ASSERT_TRUE(AddPositionStop(p, 4, 99.5, 0, 0, 0, 0));
  Quote(kCu, 99, 99, 99.5);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OrderInsert|cu2602|SHFE|99.000|3|111|2",
                                               "OrderInsert|cu2602|SHFE|99.000|2|111|2"}));
  EXPECT_EQ(First(), nullptr);
  EXPECT_TRUE(Logged("0|1|可用数量（2）小于止损数量，以可用数量下单"));

  // Nothing free on an unshared list: logged, no task, the entry goes all the same.
  p = Position(0);
  // Freezing all 7 lots leaves nothing to close, so the new entry fires without an order.
  p->frozenVolume = 7;
  ASSERT_TRUE(AddPositionStop(p, 1, 98, 0, 0, 0, 0));
  ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
  Quote(kCu, 97, 97, 97.5);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(First(), nullptr);
  const std::vector<std::string> log = LogLines();
  EXPECT_NE(std::find(log.begin(), log.end(), "0|1|可用数量为0，未能转让"), log.end());
}

// Both parts of the holding share one list, so a single entry of 5 lots has to be served by two
// positions. Today's 2 lots go first with offset 3, then the other 3 lots with offset 1; the entry
// is consumed only when both are covered.
TEST_F(StopMonitorTest, TodaysPartSendsFirstAndLeavesTheRestForTheHistoryPart) {
  InvestorPosition_Lite* history = AddPosition("cu2602", kCu, '2', 3, 1);
  AddPosition("cu2602", kCu, '2', 2, 2);
  ASSERT_TRUE(AddPositionStop(history, 5, 100, 0, 0, 0, 0));
  ASSERT_EQ(Position(1)->stops, Position(0)->stops);
  ASSERT_EQ(Position(0)->stops->RefCount, 2);
  Quote(kCu, 99.5, 99.5, 100);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OrderInsert|cu2602|SHFE|99.500|2|131|2",
                                               "OrderInsert|cu2602|SHFE|99.500|3|111|2"}));
  EXPECT_EQ(First(0), nullptr);
  EXPECT_TRUE(console.Has("对 cu2602(买,今仓) 执行止损（止损触发: 100.000，浮动: 0.000，方式: 0,0）。"));
  EXPECT_TRUE(console.Has("对 cu2602(买,昨仓) 执行止损（止损触发: 100.000，浮动: 0.000，方式: 0,0）。"));
}

// A last price of 99.5 reaches the long stop at 100 and the short take at 99.5 alike. The binding
// names the long holding, so only the short one acts, buying back at the ask of 100.
TEST_F(StopMonitorTest, AnOpenDialogPausesOnlyItsOwnHolding) {
  Long(1, 100, 0, 0);
  InvestorPosition_Lite* shortOne = AddPosition("cu2602", kCu, '3', 1);
  ASSERT_TRUE(AddPositionStop(shortOne, 1, 0, 0, 99.5, 0, 0));
  StopDialogBinding dialog{Stk(kCu), '2', '1'};
  OpenStopDialog = &dialog;
  Quote(kCu, 99.5, 99.5, 100);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|100.000|1|011|2"});
  EXPECT_NE(First(0), nullptr);
  // The binding is a local variable; the global pointer must be cleared before it goes out of
  // scope.
  OpenStopDialog = nullptr;
}

TEST_F(StopMonitorTest, OrderPricesOfFiredStops) {
  struct Case {
    int setting;
    const char* insert;
  };
  // Stop 3001.7 on a tick of 0.5; the quote 3001.0 / 3001.5.
  const Case cases[] = {{0, "OrderInsert|cu2602|SHFE|2999.000|1|111|2"},   // bid less 4 ticks
                        {1, "OrderInsert|cu2602|SHFE|3001.500|1|111|2"},   // own queue: the ask
                        {2, "OrderInsert|cu2602|SHFE|2900.000|1|111|2"},   // limit down
                        {3, "OrderInsert|cu2602|SHFE|3001.500|1|111|2"}};  // the stop on the grid
  // Four ticks of 0.5 are taken off the bid in the first row: 3001 - 2 = 2999. The last row
  // reaches 3001.5 by another way than the second: 3001.7 / 0.5 = 6003.4 is cut to 6003 ticks,
  // while the second takes the ask as it is.
  GetTradingParams().PriceOffsetSSell = 4;
  for (const Case& c : cases) {
    GetTradingParams().StopLPrice = c.setting;
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    Limits(kCu, 3100, 2900);
    Long(1, 3001.7, 0, 0);
    Quote(kCu, 3001, 3001, 3001.5);
    EXPECT_EQ(Calls(), std::vector<std::string>{c.insert}) << c.setting;
    GetOrderTaskRunner().Clear();
  }
}

TEST_F(StopMonitorTest, AQuoteWithoutALastPriceFiresNothing) {
  // The no-value marker in the last-price field is no price at all, not a price of 0.
  const struct {
    const char* name;
    char direction;
    double stop, take;
  } cases[] = {
      {"long stop-loss", '2', 100, 0},
      {"short take-profit", '3', 0, 110},
      {"trailing stop", '2', 98, 0},
  };
  for (const auto& c : cases) {
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    BuildMarket();
    InvestorPosition_Lite* p = AddPosition("cu2602", kCu, c.direction, 2, 0, 100);
    // The row with stop 98 is the trailing one and gets a step of 2; the others have none. The
    // base starts at 0 in all three, so a base still 0 afterwards shows that the marker moved
    // nothing.
    ASSERT_TRUE(AddPositionStop(p, 2, c.stop, c.direction == '2' && c.stop == 98 ? 2 : 0, c.take, 0, 0));
    SetQuote(kCu, 0, 0, 0);
    // The marker is written over the raw field and the engine called directly, because Quote takes
    // real prices. Read as a number it would lie far below both the long stops and the short take
    // and would fire them.
    MarketTable[0]->RealData[kCu].last = INT32_MIN;
    CheckStopOrders(Stk(kCu), &MarketTable[0]->RealData[kCu]);
    EXPECT_TRUE(Calls().empty()) << c.name;
    ASSERT_NE(First(), nullptr) << c.name;
    EXPECT_DOUBLE_EQ(First()->TrailBase, 0) << c.name;
  }
}

// The long stop at 100 is passed by both quotes, yet it must survive the first, sent with the
// arming flag clear, and the second, sent with the flag set but the user's rights changed. The
// pass of the condition orders is counted separately and must run once over the two quotes.
TEST_F(StopMonitorTest, NothingActsUnlessArmedAndGranted) {
  int conditionPasses = 0;
  // The hook is a plain function pointer, so its lambda cannot capture the counter and reaches it
  // through this static.
  static int* passes;
  passes = &conditionPasses;
  CheckPriceConditionOrders = [](const STKPTR&, const REALDATA*) { ++*passes; };
  Long(1, 100, 0, 0);
  autoOrdersArmed = 0;
  Quote(kCu, 99, 99, 99.5);
  CurrentUserRights.features[0] = 8;
  autoOrdersArmed = 1;
  Quote(kCu, 98, 98, 98.5);
  EXPECT_TRUE(Calls().empty());
  EXPECT_NE(First(), nullptr);
  EXPECT_EQ(conditionPasses, 1);
  CheckPriceConditionOrders = nullptr;
}

// The long position gains (103 - 100) * 2 lots * 5 = 30 against its opening price and (103 - 101)
// * 2 * 5 = 20 against its holding price; the short one gains (105 - 103) * 1 * 5 = 10. A tax rate
// of 25 divides by 1.25, giving 24, 16 and 8; a rate of 100 halves the amounts.
TEST_F(StopMonitorTest, ProfitColumnsFollowTheQuoteAndTheTaxRate) {
  InvestorPosition_Lite* p = AddPosition("cu2602", kCu, '2', 2, 0, 100);
  p->holdAvgPrice = 101;
  AddPosition("cu2602", kCu, '3', 1, 0, 105)->holdAvgPrice = 0;
  struct Case {
    const char* tax;
    const char* col6;
    const char* col7;
    const char* short6;
  };
  const Case cases[] = {{nullptr, "30", "20", "10"}, {"25", "24", "16", "8"}, {"100", "15", "10", "5"}};
  for (const Case& c : cases) {
    if (c.tax) {
      ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", std::string("[Parameter]\r\nTaxRate=") + c.tax + "\r\n"));
    }
    Quote(kCu, 103, 103, 103.5);
    EXPECT_EQ(list.Cell(0, 6), c.col6) << (c.tax ? c.tax : "none");
    EXPECT_EQ(list.Cell(0, 7), c.col7);
    EXPECT_EQ(list.Cell(1, 6), c.short6);
    EXPECT_EQ(list.Cell(1, 7), "") << "no holding price";
  }
}

TEST_F(StopMonitorTest, StopColumnsShowTheNearestStopAndTake) {
  InvestorPosition_Lite* p = AddPosition("cu2602", kCu, '2', 5);
  AddPosition("ag2606", kAg, '2', 1);
  ASSERT_TRUE(AddPositionStop(p, 2, 99.5, 0, 110, 0, 0));
  ASSERT_TRUE(AddPositionStop(p, 1, 99.5, 0, 0, 0, 1));
  ASSERT_TRUE(AddPositionStop(p, 1, 98, 0, 0, 0, 0));
  ASSERT_TRUE(AddPositionStop(Position(1), 1, 0, 0, 4100, 0, 0));
  ShowPositionStops(Position(0), true);
  ShowPositionStops(Position(1), true);
  EXPECT_EQ(list.Cell(0, 8), "99.5/3");
  EXPECT_EQ(list.Cell(0, 9), "110.0/2");
  EXPECT_EQ(list.Cell(1, 8), "");
  EXPECT_EQ(list.Cell(1, 9), "4100/1");
}

TEST_F(StopMonitorTest, AFiredStopClosesItsPositionThroughItsTaskAndFill) {
  // With a time-out set the task stays in the runner after its order is accepted, which lets the
  // test see it end with the order update, before the fill removes the position.
  GetTradingParams().TimeOutS = 5;
  Long(2, 100, 0, 0);
  Quote(kCu, 99.5, 99.5, 100);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|99.500|2|111|2"});
  EXPECT_EQ(GetOrderTaskRunner().Count(), 1);  // watched until its order trades
  OrderUpdate("100", '0', 2);
  EXPECT_TRUE(GetOrderTaskRunner().Empty());
  Fill("cu2602", '1', '1', 2, 99.5, "100");
  EXPECT_EQ(GetTradeLists().positions.GetCount(), 0);
  EXPECT_EQ(list.refills, 1);
  // The length of 8 takes in the literal's closing null byte, so the file must hold its head and
  // no entry.
  EXPECT_EQ(tree.ReadFile(InvestorRel("stoporder/cu260221.sto")), std::string("qxstop2", 8));
  Quote(kCu, 99, 99, 99.5);
  EXPECT_TRUE(Calls().empty());
}

// Zeros are cut only behind a decimal point, so 120 keeps its last digit, and the point goes too
// when no decimals remain.
TEST(PriceTexts, TrailingZerosAreCut) {
  const char* const cases[][2] = {{"1.500", "1.5"}, {"2.000", "2"}, {"-0.00", "0"}, {"120", "120"}, {"0.05", "0.05"}};
  for (const auto& c : cases) {
    char text[16];
    // The function shortens the text in place, so the literal is copied to a writable buffer
    // first.
    std::snprintf(text, sizeof text, "%s", c[0]);
    TrimPriceZeros(text);
    EXPECT_STREQ(text, c[1]) << c[0];
  }
}

}  // namespace

namespace {

using engine_testing::InsertAnswer;
using engine_testing::g_insertAnswers;

// Each answer of the trade library to a fired stop's closing order, through the real fire and
// save paths: the entry in memory and in its file, the stop column, the box, and the next quote.
TEST_F(StopMonitorTest, AFiredStopWhoseOrderFailsStaysInItsFile) {
  struct Case {
    const char* name;
    InsertAnswer answer;
    uint32_t state;       // of the entry afterwards; kStopArmed also when it is gone
    bool kept;            // the entry is still in the list and its file
    const char* column;   // the stop column afterwards
    bool box;
    bool firesAgain;      // on the next quote at the same price
  };
  const Case cases[] = {
      {"accepted", {0, "700", ""}, kStopArmed, false, "", false, false},
      {"not sent", {orvo::kOrderNotSent, "", "连接已断开"}, kStopArmed, true, "100.0/2", true, true},
      {"unknown", {orvo::kOrderStateUnknown, "", "委托状态未知"}, kStopFailedUnknown, true, "失败", true, false},
      {"refused", {7, "", "持仓不足"}, kStopFailedRefused, true, "失败", true, false},
  };
  for (const Case& c : cases) {
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    GetOrderTaskRunner().Clear();
    boxes.Clear();
    BuildMarket();
    Long(2, 100, 0, 0);
    // A price above the stop comes first, so the entry is known to rest armed before the quote
    // that fires it.
    Quote(kCu, 101, 101, 101.5);
    // The result is dropped on purpose: it empties the record, so that the count below covers only
    // the firing quote.
    Calls();
    g_insertAnswers.push_back(c.answer);
    Quote(kCu, 99.8, 99.5, 100);
    EXPECT_EQ(Calls().size(), 1u) << c.name;
    StopOrder* e = First();
    ASSERT_EQ(e != nullptr, c.kept) << c.name;
    const std::string file = tree.ReadFile(InvestorRel("stoporder/cu260221.sto"));
    // An accepted order leaves just the head of 8 bytes; in the three failing cases the 56-byte
    // entry must still be there.
    ASSERT_EQ(file.size(), 8u + (c.kept ? 56 : 0)) << c.name;
    if (c.kept) {
      StopFileRecord r;
      std::memcpy(&r, file.data() + 8, sizeof r);
      EXPECT_EQ(e->FireState, c.state) << c.name;
      EXPECT_EQ(Val(r.FireState), c.state) << c.name << ": the file says the same";
      EXPECT_EQ(Val(r.Volume), 2) << c.name;
    }
    EXPECT_EQ(list.Cell(0, 8), c.column) << c.name;
    EXPECT_EQ(boxes.Boxes().size(), c.box ? 1u : 0u) << c.name;
    // Still below the stop, so the entry's state alone decides: armed again it sends another
    // order, failed it stays still.
    Quote(kCu, 99.7, 99.5, 100);
    EXPECT_EQ(Calls().size(), c.firesAgain ? 1u : 0u) << c.name;
    // A stop that keeps failing to go out is told once.
    EXPECT_EQ(boxes.Boxes().size(), c.box ? 1u : 0u) << c.name;
  }
}

// While its order is on its way the entry is in its file as sending; a load then (the position
// list arriving) keeps it in flight, and the answer still finds it.
TEST_F(StopMonitorTest, TheSendingMarkIsOnDiskBeforeTheOrderGoesOut) {
  // Static because the replacement for OrderInsert is a plain function pointer and its lambda
  // cannot capture local variables.
  static std::string seen;
  static std::string path;
  path = tree.Path(InvestorRel("stoporder/cu260221.sto"));
  g_TradeApi.OrderInsert = [](const char* code, const char* market, double price, int32_t volume, char d, char o,
                              char h, char type, char* no, char* error) -> int32_t {
    // The file is read at the moment the order is handed to the trade library, so what is seen
    // here was written before any answer existed.
    seen.clear();
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      char buffer[256];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) seen.append(buffer, n);
      std::fclose(f);
    }
    // The reload happens before the answer returns, so the outcome must be matched to an entry
    // that has been read back from the file.
    LoadStopOrders(20261215, true);
    return engine_testing::FakeOrderInsert(code, market, price, volume, d, o, h, type, no, error);
  };
  Long(2, 100, 0, 0);
  Quote(kCu, 99.8, 99.5, 100);
  ASSERT_EQ(seen.size(), 8u + 56);
  StopFileRecord r;
  std::memcpy(&r, seen.data() + 8, sizeof r);
  // Both fields must already be in the file: the state tells a reload that the order is on its
  // way, and the id is not 0 while it is.
  EXPECT_EQ(Val(r.FireState), kStopSending);
  EXPECT_NE(Val(r.FireId), 0u);
  EXPECT_EQ(First(), nullptr) << "accepted: consumed even after the reload";
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
