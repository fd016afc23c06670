// Condition orders driven by scripted quotes, open notices and the clock, through the recording
// trade library: what fires when, the task it leaves, the history and the order file.
#include "client/trade/condition_orders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_engine_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"

using kwin::testing::Val;

namespace {

using namespace engine_testing;

// The second name is in lower case while SetUp writes "INE" into the ag contract's row, so the
// at-open test passes only when exchanges are compared without regard to case. An index other than
// 0 or 1 yields an empty name.
void FakeExchangeId(int32_t index, char* out) {
  static const char* const ids[] = {"SHFE", "ine"};
  std::strcpy(out, index >= 0 && index < 2 ? ids[index] : "");
}

// The waiting and held orders outlive a single test, so the fixture empties both before and after
// each one. Tests put orders straight into the array with Add and then drive them through a quote,
// an open notice, the one-second tick or a direct call of FireConditionOrder.
class ConditionOrdersTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Quotes given through Quote() reach the condition orders by way of this hook. SetQuote,
    // called with false as its last argument, changes the prices without running the pass.
    CheckPriceConditionOrders = ConditionOrderPricePass;
    g_TradeApi.GetExchangeID = FakeExchangeId;
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
    std::snprintf(GetContractTable()[kAg].exchange, 8, "%s", "INE");
  }
  void TearDown() override {
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
    EngineTest::TearDown();
  }

  // Gives a buy that opens one lot and fires on the first quote that meets it. All fields not set
  // here are zero: expireDate 0 keeps the order until it is deleted, stateFlags 0 leaves it
  // neither paused nor sending, and id 0 means it has no name yet.
  static ConditionOrder Order(const char* code, uint8_t kind, double triggerPrice = 0) {
    ConditionOrder o = {};
    std::snprintf(o.code, sizeof o.code, "%s", code);
    o.direction = '0';
    o.offsetFlag = '0';
    o.hedgeFlag = '1';
    o.repeatCount = 1;
    o.triggerKind = kind;
    o.orderPriceKind = 1;
    o.volume = 1;
    o.cancelAfter = -1;
    o.triggerPrice = triggerPrice;
    // Half past nine is not the hour at which the tests fire orders, so a time of firing in the
    // history can be told from this time of creation.
    o.createTime = SYSTEMTIME{2026, 12, 2, 15, 9, 30, 5, 0};
    // A code without a contract row gets a placeholder instrument instead of a null dereference,
    // which lets tests build orders for a contract such as zn2601.
    o.stk = FindContractInfo(code) ? FindContractInfo(code)->stk : STKPTR(255, 255, 0xFFFF);
    return o;
  }
  static ConditionOrder AtTime(const char* code, int h, int m, int s) {
    ConditionOrder o = Order(code, kTriggerAtTime);
    // The third member of SYSTEMTIME is the day of the week, hence the 0 before the day. The date
    // lies years before the test clock's 2026, so these orders fire only if the date is ignored.
    SYSTEMTIME t = {2020, 1, 0, 1, static_cast<WORD>(h), static_cast<WORD>(m), static_cast<WORD>(s), 0};
    // triggerTime shares its bytes with triggerPrice, so it has to be written after Order has
    // stored its price of 0 there.
    o.triggerTime = CTime32(t).value;
    return o;
  }
  // A failed ASSERT leaves only this helper; the calling test carries on.
  static void Add(const ConditionOrder& o) { ASSERT_GE(GetConditionOrders().Add(o), 0); }
  static std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    for (int i = 0; i < GetConditionOrders().GetCount(); ++i) codes.push_back(GetConditionOrders().GetData()[i].code);
    return codes;
  }
  // With an offset of zero local time equals UTC, so the time set below is also the one the
  // at-time pass compares.
  void SetLocal(int h, int m, int s, int day = 15) {
    clock->SetLocalOffset(0);
    SYSTEMTIME t = {2026, 12, 0, static_cast<WORD>(day), static_cast<WORD>(h), static_cast<WORD>(m), static_cast<WORD>(s), 0};
    clock->SetUtc(t);
  }
  // The records of a file of the investor's folder after its 6-byte magic.
  std::vector<ConditionOrder_Save_14> Records(const char* name, std::string* magic = nullptr) {
    const std::string file = tree.ReadFile(InvestorRel(name));
    if (magic) *magic = file.substr(0, 6);
    // The min keeps the unsigned subtraction from wrapping when the file is shorter than its
    // magic. A file of 262 bytes gives (262 - 6) / 128 = 2 records; the division drops an
    // incomplete record at the end.
    std::vector<ConditionOrder_Save_14> records((file.size() - std::min<size_t>(file.size(), 6)) / 128);
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!records.empty()) std::memcpy(records.data(), file.data() + 6, records.size() * 128);
    return records;
  }
  // Texts pile up until boxes.Clear(), so a test that checks several cases clears the boxes before
  // each.
  std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }
};

struct QuoteStep {
  // A bid of 0 means there is none. An order on the bid then compares the last price: 3000 against
  // a trigger of 3000 holds.
  double last, bid, ask;
};

// In the case of three in a row, 3001 and 3002 hold but 2999 breaks the run, so counting starts
// again at 3003 and the order fires on 3005, index 6. With a repeat count of six, five earlier
// prices and the current one must all be at or below 3000, which is first so at index 5. A price
// equal to the trigger holds in both directions.
TEST_F(ConditionOrdersTest, PriceConditionsFireOnTheQuoteWhereTheyHeldForTheirRepeatCount) {
  struct Case {
    const char* name;
    uint8_t kind, source, repeat;
    double trigger;
    std::vector<QuoteStep> quotes;
    int firesAt;  // index of the quote, -1 never
  } cases[] = {
      {"last at least, once", kTriggerPriceAtLeast, 0, 1, 3000, {{2990, 2990, 2991}, {3000, 2999, 3001}}, 1},
      {"three in a row: the history must hold too", kTriggerPriceAtLeast, 0, 3, 3000,
       {{2990, 2990, 2991}, {3001, 3000, 3002}, {3002, 3001, 3003}, {2999, 2998, 3000}, {3003, 3002, 3004},
        {3004, 3003, 3005}, {3005, 3004, 3006}},
       6},
      {"an empty history blocks a repeat", kTriggerPriceAtLeast, 0, 2, 3000, {{3001, 3000, 3002}}, -1},
      {"missing bid: the last price stands in", kTriggerPriceAtLeast, 1, 1, 3000, {{3000, 0, 3001}}, 0},
      {"ask at most", kTriggerPriceAtMost, 2, 1, 2995, {{2990, 2990, 2996}, {2990, 2990, 2995}}, 1},
      {"six uses all five history values", kTriggerPriceAtMost, 0, 6, 3000,
       {{3000, 2999, 3001}, {2999, 2998, 3000}, {2998, 2997, 2999}, {2997, 2996, 2998}, {2996, 2995, 2997},
        {2995, 2994, 2996}},
       5},
  };
  for (const Case& c : cases) {
    GetConditionOrders().Clear();
    GetOrderTaskRunner().Clear();
    // The recent prices of the previous case would otherwise count towards this one's repeats, and
    // the case with an empty history would not start from one.
    std::memset(&MarketTable[0]->RecentTrades[kCu], 0, sizeof(RECENTTRADES));
    std::memset(&MarketTable[0]->RealData[kCu], 0, sizeof(REALDATA));
    ConditionOrder o = Order("cu2602", c.kind, c.trigger);
    o.priceSource = c.source;
    o.repeatCount = c.repeat;
    Add(o);
    // Calls() returns the recorded library calls and forgets them. Discarding them here makes the
    // count at the end of the loop belong to this case alone.
    Calls();
    int firedAt = -1;
    // The loop stops at the first firing, which shows as the order leaving the array, so firedAt
    // is the index of the quote that caused it.
    for (size_t q = 0; q < c.quotes.size() && firedAt < 0; ++q) {
      Quote(kCu, c.quotes[q].last, c.quotes[q].bid, c.quotes[q].ask);
      if (GetConditionOrders().GetCount() == 0) firedAt = static_cast<int>(q);
    }
    EXPECT_EQ(firedAt, c.firesAt) << c.name;
    EXPECT_EQ(Calls().size(), c.firesAt < 0 ? 0u : 1u) << c.name;
  }
}

TEST_F(ConditionOrdersTest, OneQuoteFiresEveryOrderThatHoldsInArrayOrderAndLeavesOthersWaiting) {
  Add(Order("cu2602", kTriggerPriceAtLeast, 3000));
  ConditionOrder paused = Order("cu2602", kTriggerPriceAtLeast, 3000);
  paused.stateFlags = kConditionPaused;
  Add(paused);
  Add(Order("ag2606", kTriggerPriceAtLeast, 10));  // another instrument
  ConditionOrder second = Order("cu2602", kTriggerPriceAtMost, 3100);
  second.direction = '1';
  Add(second);
  Add(Order("cu2602", kTriggerPriceAtLeast, 3100));  // does not hold
  Quote(kCu, 3050, 3049.5, 3050.5);
  // With no tick offset the buy goes out at the ask, 3050.5, and the sell at the bid, 3049.5,
  // although both conditions were judged on the last price of 3050.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OrderInsert|cu2602|SHFE|3050.500|1|001|2",
                                               "OrderInsert|cu2602|SHFE|3049.500|1|101|2"}));
  ASSERT_EQ(GetConditionOrders().GetCount(), 3);
  EXPECT_EQ(GetConditionOrders().GetData()[0].stateFlags, kConditionPaused);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"cu2602", "ag2606", "cu2602"}));
  EXPECT_TRUE(console.Has("条件单: cu2602(最新价) >= 3000.0。"));
  EXPECT_TRUE(console.Has("条件单: cu2602(最新价) <= 3100.0。"));
  // The file follows, the history holds both, and each firing was logged after a snapshot.
  EXPECT_EQ(Records("DEALLIST.SET").size(), 3u);
  const std::vector<ConditionOrder_Save_14> history = Records("Dealed.dat");
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].direction, '1');
  // The record was created at 9, so an hour of 10 proves that the history replaced createTime.
  EXPECT_EQ(Val(history[0].createTime.wHour), 10) << "the time of firing";
  EXPECT_EQ(history[0].stateFlags & kConditionByHand, 0);
  const std::vector<std::string> log = LogLines();
  auto at = [&](const std::string& prefix) {
    for (size_t i = 0; i < log.size(); ++i) if (log[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  // Unlike the history record, the log line ends in the order's creation time, 9:30:05.
  const int fired = at("3010|7|自动|cu2602|0|0|1|3000.000|0|1|0|0.000|0|0|1|0|0|0.000|0.000|0.000|-1|0|0|2026|12|15|9|30|5");
  ASSERT_GE(fired, 0);
  EXPECT_LT(at("3003|cu2602|"), fired);
}

// A box shown while an order fires runs the window's loop, and with it further quotes: they
// must neither fire that order again nor make the firing remove some other order.
TEST_F(ConditionOrdersTest, QuotesArrivingWhileAFiringShowsABoxFireNothingTwice) {
  // These six bytes are the magic of DEALLIST.SET, which the trigger history does not accept as
  // its own.
  ASSERT_TRUE(tree.WriteFile(InvestorRel("Dealed.dat"), "QXDL30"));  // set aside, with a box
  Add(Order("cu2602", kTriggerPriceAtLeast, 3000));
  Add(Order("cu2602", kTriggerPriceAtLeast, 3100));  // does not hold
  std::vector<std::string> sent;
  int shown = 0;
  kwin::MessageBoxHandler previous = kwin::SetMessageBoxHandler([&](HWND, const char*, const char*, UINT) {
    // The nested quote is sent for the first box alone; without the counter a further box would
    // start another quote from inside the handler.
    if (shown++ == 0) {
      Quote(kCu, 3002, 3001, 3003);
      // Calls made while the box is up are collected here and those made afterwards are appended
      // below, so the comparison finds a second sending whichever side of the box it falls on.
      sent = Calls();
    }
    return IDOK;
  });
  Quote(kCu, 3001, 3000, 3002);
  // The handler refers to locals of this test and must be gone before they are.
  kwin::SetMessageBoxHandler(previous);
  for (const std::string& c : Calls()) sent.push_back(c);
  EXPECT_EQ(shown, 1);
  // The price is 3003, the ask of the quote that arrived during the box, not 3002 from the quote
  // that met the condition.
  EXPECT_EQ(sent, std::vector<std::string>{"OrderInsert|cu2602|SHFE|3003.000|1|001|2"});
  ASSERT_EQ(GetConditionOrders().GetCount(), 1);
  EXPECT_EQ(Val(GetConditionOrders().GetData()[0].triggerPrice), 3100);
  EXPECT_EQ(Records("DEALLIST.SET").size(), 1u);
  EXPECT_EQ(Records("Dealed.dat").size(), 1u);
}

// When DEALLIST.SET cannot be replaced after a firing the file still holds the order; a later
// load of this run (the automatic re-login, which arms at once) must not send it again, and
// must still bring back every order that did not fire.
TEST_F(ConditionOrdersTest, AnOrderFiredWhileItsFileCouldNotBeWrittenDoesNotLoadAgain) {
  Add(Order("cu2602", kTriggerPriceAtLeast, 3000));
  Add(Order("cu2602", kTriggerPriceAtLeast, 3100));
  SaveConditionOrders();
  {
    kwin::testing::FileFaults faults;
    faults.failRename = 3;  // the history and the sending mark go in; the file stays so after the send
    // The faults last until the end of this block, so the saves further down succeed again.
    kwin::testing::FileFaultScope scope(faults);
    Quote(kCu, 3001, 3000, 3002);
  }
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"写文件失败，条件单无法保存。  "});
  EXPECT_EQ(Records("DEALLIST.SET").size(), 2u);
  // The file still lists both orders, yet the one at 3000 stays out because this run has already
  // sent it. A sending record that this run did not fire is treated otherwise: it loads paused, as
  // AnOrderFoundSendingLoadsPausedAndShown checks.
  LoadConditionOrders(20261215);
  ASSERT_EQ(GetConditionOrders().GetCount(), 1);
  EXPECT_EQ(Val(GetConditionOrders().GetData()[0].triggerPrice), 3100);
  Quote(kCu, 3002, 3001, 3003);
  EXPECT_TRUE(Calls().empty());
  SaveConditionOrders();
  EXPECT_EQ(Records("DEALLIST.SET").size(), 1u);
  LoadConditionOrders(20261215);
  EXPECT_EQ(GetConditionOrders().GetCount(), 1);
}

TEST_F(ConditionOrdersTest, NothingFiresByItselfUnlessArmedAndGranted) {
  Add(Order("cu2602", kTriggerPriceAtLeast, 3000));
  Add(Order("cu2602", kTriggerAtOpen));
  Add(AtTime("cu2602", 10, 0, 0));
  // At ten o'clock the third order is due, the quote of 3001 meets the first and notice 1 names
  // the exchange of the second, so each of the three calls below has an order it could fire.
  SetLocal(10, 0, 0);
  for (int round = 0; round < 2; ++round) {
    // The first round has the right (8) but is disarmed; the second is armed but has 4, which does
    // not grant it. Either lack alone must hold back all three kinds of order.
    autoOrdersArmed = round == 0 ? 0 : 1;
    CurrentUserRights.features[0] = round == 0 ? 8 : 4;
    Quote(kCu, 3001, 3000, 3002);
    OnExchangeOpenNotice(1);
    CheckTimedConditionOrders();
  }
  EXPECT_EQ(GetConditionOrders().GetCount(), 3);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(GetOrderTaskRunner().Empty());
}

TEST_F(ConditionOrdersTest, AtOpenOrdersFireForTheirOwnExchangesNotice) {
  Add(Order("cu2602", kTriggerAtOpen));
  Add(Order("ag2606", kTriggerAtOpen));
  ConditionOrder paused = Order("ag2606", kTriggerAtOpen);
  paused.stateFlags = kConditionPaused;
  Add(paused);
  Add(Order("ag2606", kTriggerPriceAtLeast, 1));
  // Set without a price pass: the ag order with a trigger of 1 would hold at 20, and it must still
  // be waiting after the notices.
  SetQuote(kAg, 20, 19, 21, false);
  SetQuote(kCu, 3000, 2999.5, 3000.5, false);

  // The high word is 1, which FakeExchangeId names "ine". Of the three ag orders just one goes:
  // the second is paused and the third waits for a price.
  OnExchangeOpenNotice(1 | 1 << 16);  // "ine": compared without regard to case
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|ag2606|INE|21.000|1|001|2"});
  EXPECT_EQ(Codes(), (std::vector<std::string>{"cu2602", "ag2606", "ag2606"}));
  EXPECT_TRUE(console.Has("条件单: ag2606(开盘时)。"));

  OnExchangeOpenNotice(1);  // the library's own notices carry exchange index 0
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|3000.500|1|001|2"});
  EXPECT_EQ(GetConditionOrders().GetCount(), 2);
  EXPECT_TRUE(Logged("3016|1|ine"));
  EXPECT_TRUE(Logged("3016|1|SHFE"));
}

// A tick fires an order whose time lies in the minute that ends at the tick. At 09:00:30 that
// takes in 09:00:00, and at 20:59:59 the order for 21:00:00 is still ahead. At 00:00:20 the window
// does not reach back into the previous day, so 23:59:50 stays although it is just 30 seconds old,
// and fires on the next evening.
TEST_F(ConditionOrdersTest, AtTimeOrdersFireInTheMinuteUpToTheirTimeAcrossMidnightAndNight) {
  struct Case {
    const char* name;
    int h, m, s;
    std::vector<std::string> waiting;  // after the tick
  } steps[] = {
      {"a minute before the night session", 20, 59, 59, {"00:00:10", "23:59:50", "21:00:00", "09:00:00"}},
      {"the night session opens", 21, 0, 0, {"00:00:10", "23:59:50", "09:00:00"}},
      {"just after midnight: the window starts at midnight", 0, 0, 20, {"23:59:50", "09:00:00"}},
      {"the morning", 9, 0, 30, {"23:59:50"}},
      {"late at night again", 23, 59, 55, {}},
  };
  SetQuote(kCu, 3000, 2999.5, 3000.5, false);
  Add(AtTime("cu2602", 0, 0, 10));
  Add(AtTime("cu2602", 23, 59, 50));
  Add(AtTime("cu2602", 21, 0, 0));
  Add(AtTime("cu2602", 9, 0, 0));
  int day = 15;
  for (const Case& c : steps) {
    // Passing midnight moves the clock to the 16th, so the last two steps also show that an order
    // left over from one day is still good on the next.
    if (c.h == 0) ++day;
    SetLocal(c.h, c.m, c.s, day);
    CheckTimedConditionOrders();
    std::vector<std::string> waiting;
    for (int i = 0; i < GetConditionOrders().GetCount(); ++i) {
      const CTime32 t(GetConditionOrders().GetData()[i].triggerTime);
      waiting.push_back(Printf("%02d:%02d:%02d", t.Hour(), t.Minute(), t.Second()));
    }
    EXPECT_EQ(waiting, c.waiting) << c.name;
  }
  EXPECT_EQ(Calls().size(), 4u);
  EXPECT_TRUE(console.Has("条件单: cu2602(21:00:00)。"));
}

// The price column shows what each price kind makes of the same record. Kind 1 turns 2 ticks into
// 2 * 0.5 = 1.0 and keeps its time-out of 5; kind 3 also gives 1.0, and its time-out of 0 becomes
// -1, never. Kind 2 takes the limit price of 3010 and drops the time-out, as does kind 5; kinds 5
// and 6 leave the price at 0.
TEST_F(ConditionOrdersTest, TheTaskCarriesTheOrdersPriceTimeOutAndOpeningStops) {
  struct Case {
    uint8_t priceKind;
    char offset;
    int32_t cancelAfter;
    double price;  // of the task
    int32_t taskCancelAfter;
    double stopLoss;  // of the task
  } cases[] = {
      {1, '0', 5, 1.0, 5, 2900},  // two ticks of 0.5
      {3, '0', 0, 1.0, -1, 2900},
      {2, '0', 5, 3010, -1, 2900},
      {5, '1', 5, 0, -1, 0},  // a close carries no stops
      {6, '0', -1, 0, -1, 2900},
  };
  for (const Case& c : cases) {
    GetOrderTaskRunner().Clear();
    GetConditionOrders().Clear();
    ConditionOrder o = Order("cu2602", kTriggerPriceAtLeast, 3000);
    o.orderPriceKind = c.priceKind;
    o.offsetFlag = c.offset;
    o.priceTicks = 2;
    o.limitPrice = 3010;
    o.cancelAfter = c.cancelAfter;
    o.reinsertAfterCancel = 1;
    o.stopLossPrice = 2900;
    o.trailingStop = 5;
    Add(o);
    // Passing the contract row makes this an automatic firing, so the checks of a firing by hand
    // stay out of it.
    ASSERT_TRUE(FireConditionOrder(0, FindContractInfo("cu2602")));
    ASSERT_EQ(GetOrderTaskRunner().Count(), 1);
    const OrderScript& t = GetOrderTaskRunner()[0];
    SCOPED_TRACE(testing::Message() << "price kind " << int{c.priceKind});
    EXPECT_EQ(t.taskKind, 2);
    EXPECT_EQ(t.orderPriceKind, c.priceKind);
    EXPECT_DOUBLE_EQ(t.price, c.price);
    EXPECT_EQ(t.cancelAfter, c.taskCancelAfter);
    EXPECT_EQ(t.reinsertAfterCancel, 1);
    EXPECT_DOUBLE_EQ(t.stopLossPrice, c.stopLoss);
    EXPECT_EQ(t.waitForPrevious, 0);
    // The text is the same in every case: it names the record's stops even for the close, whose
    // task carries none.
    EXPECT_STREQ(t.description, "条件单: cu2602(最新价) >= 3000.0, 止损 2900.0 浮动 5.0 止盈 0.0");
  }
  EXPECT_TRUE(FireConditionOrder(7, nullptr)) << "out of range: nothing, yes";
}

// The last price is 3000. A selling order's stop has to lie above it, so 2990 is refused and 3010
// passes; for a buy the stop belongs below and the take-profit above, so a take-profit of 2995 is
// refused. A stop of 0 is not checked.
TEST_F(ConditionOrdersTest, FiringByHandChecksTheStopsOfAnOpeningAndTheContract) {
  SetQuote(kCu, 3000, 2999.5, 3000.5, false);
  struct Case {
    const char* name;
    char direction;
    double stopLoss, takeProfit;
    bool fires;
    const char* box;
  } cases[] = {
      {"sell, stop 10 below", '1', 2990, 0, false, "最新价已达到或超过止损价，请先修改止损价。  "},
      {"sell, stop 10 above", '1', 3010, 0, true, nullptr},
      {"buy, take below", '0', 0, 2995, false, "最新价已达到或超过止盈价，请先修改止盈价。  "},
      {"buy, stop below, take above", '0', 2990, 3010, true, nullptr},
  };
  for (const Case& c : cases) {
    boxes.Clear();
    GetConditionOrders().Clear();
    ConditionOrder o = Order("cu2602", kTriggerParked);
    o.direction = c.direction;
    o.stopLossPrice = c.stopLoss;
    o.takeProfitPrice = c.takeProfit;
    o.stateFlags = kConditionPaused;  // by hand even paused
    Add(o);
    EXPECT_EQ(FireConditionOrder(0, nullptr), c.fires) << c.name;
    EXPECT_EQ(GetConditionOrders().GetCount(), c.fires ? 0 : 1) << c.name;
    EXPECT_EQ(BoxTexts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{}) << c.name;
  }
  const std::vector<ConditionOrder_Save_14> history = Records("Dealed.dat");
  // Two of the four cases fired; a refusal leaves no record. In the record of a firing by hand,
  // that flag is added to the paused flag the order already had.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0].stateFlags, kConditionPaused | kConditionByHand);

  // Disarmed makes no difference by hand; without the right nothing fires.
  autoOrdersArmed = 0;
  boxes.Clear();
  GetConditionOrders().Clear();
  Add(Order("cu2602", kTriggerAtOpen));
  // Here 4 withholds the right and 8 grants it. The order stays in the array after the refusal, so
  // the second call can fire the same one.
  CurrentUserRights.features[0] = 4;
  EXPECT_FALSE(FireConditionOrder(0, nullptr));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"您没有使用条件单的权限。  "});
  CurrentUserRights.features[0] = 8;
  EXPECT_TRUE(FireConditionOrder(0, nullptr));
  EXPECT_EQ(Records("Dealed.dat").size(), 3u);

  // A contract gone from the table: the order is deleted with a message.
  boxes.Clear();
  GetConditionOrders().Clear();
  // The answer is true because the order has left the array, but this is a deletion and not a
  // firing, so the history stays at three records.
  ConditionOrder gone = Order("zn2601", kTriggerParked);
  Add(gone);
  EXPECT_TRUE(FireConditionOrder(0, nullptr));
  EXPECT_EQ(GetConditionOrders().GetCount(), 0);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"商品 zn2601 不可交易。  "});
  EXPECT_EQ(Records("Dealed.dat").size(), 3u);
  EXPECT_TRUE(Logged("0|2|商品zn2601不可交易"));
  EXPECT_TRUE(Logged("0|2|最新价已超过条件单的止损价"));
}

TEST_F(ConditionOrdersTest, LoadKeepsWhatIsValidOnTheTradingDateAndHoldsUnknownContracts) {
  auto with = [&](const char* code, int32_t expire) {
    ConditionOrder o = Order(code, kTriggerPriceAtLeast, 1);
    o.expireDate = expire;
    return o;
  };
  // Storing a ConditionOrder as ConditionOrder_Save_14 cuts off the instrument and the id, which
  // leaves exactly the 128 bytes of a file record. Loaded on 20261215, the first has expired, the
  // second is valid on its last day, the third has no end date, the fourth is held and the fifth
  // is dropped for its date although its contract is unknown too.
  const ConditionOrder_Save_14 records[] = {with("cu2602", 20261214), with("cu2602", 20261215), with("AG2606", 0),
                                            with("zn2601", 0), with("zn2601", 20261201)};
  std::string file = "QXDL30";
  for (const auto& r : records) file.append(reinterpret_cast<const char*>(&r), 128);
  ASSERT_TRUE(tree.WriteFile(InvestorRel("DEALLIST.SET"), file));
  ConditionOrder paused = with("ag2606", 0);
  paused.stateFlags = kConditionPaused;

  LoadConditionOrders(20261215);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"cu2602", "AG2606"}));
  EXPECT_EQ(Val(GetConditionOrders().GetData()[1].stk.code), kAg) << "takes the row's instrument, whatever the case";
  ASSERT_EQ(GetHeldConditionOrders().size(), 1u);
  EXPECT_TRUE(boxes.Boxes().empty());
  Add(paused);
  SaveConditionOrders();
  std::string magic;
  std::vector<ConditionOrder_Save_14> saved = Records("DEALLIST.SET", &magic);
  EXPECT_EQ(magic, "QXDL30");
  // Three orders from the array and one held record; both expired records are gone from the file.
  ASSERT_EQ(saved.size(), 4u);
  EXPECT_STREQ(saved[3].code, "zn2601") << "held records follow the array";
  EXPECT_EQ(saved[2].stateFlags, kConditionPaused);

  // Once its contract is listed, the held order is back in the array.
  std::vector<CContractInfo> rows = {GetContractTable()[0], GetContractTable()[1], Contract("zn2601", kAg, 5, 5)};
  // The cu and ag rows keep their places, so the loaded orders still match; the added zn2601 row
  // is what frees the held record.
  GetContractTable().Assign(rows);
  LoadConditionOrders(20261215);
  EXPECT_EQ(Codes(), (std::vector<std::string>{"cu2602", "AG2606", "ag2606", "zn2601"}));
  EXPECT_EQ(GetConditionOrders().GetData()[2].stateFlags, kConditionPaused);
  EXPECT_TRUE(GetHeldConditionOrders().empty());

  // Without a contract table nothing is written.
  GetContractTable().Clear();
  // With the array empty, a save that did write would change the file, so the four records left in
  // it show that none took place.
  GetConditionOrders().Clear();
  SaveConditionOrders();
  EXPECT_EQ(Records("DEALLIST.SET").size(), 4u);
}

// Fields that a kind does not use are logged as zero, whatever the record holds: the 2 ticks of
// the first order, and the source, the repeat count and the time-out of -1 of the second. The
// trigger time 14:05:09 is logged as 140509.
TEST_F(ConditionOrdersTest, TheDumpListsTheOrdersNewestFirstWithTheFieldsTheirKindsUse) {
  ConditionOrder price = Order("cu2602", kTriggerPriceAtMost, 2950.5);
  price.priceSource = 2;
  price.repeatCount = 3;
  price.orderPriceKind = 3;
  price.cancelAfter = 30;
  price.reinsertAfterCancel = 1;
  price.priceTicks = 2;  // used by kind 1 only
  price.stopLossPrice = 2900;
  price.expireDate = 20261215;
  ConditionOrder timed = AtTime("ag2606", 14, 5, 9);
  timed.orderPriceKind = 2;
  timed.limitPrice = 21;
  timed.direction = '1';
  timed.offsetFlag = '3';
  timed.volume = 4;
  timed.stateFlags = kConditionPaused;
  Add(price);
  Add(timed);
  SaveConditionOrders();
  GetConditionOrders().Clear();
  // The array is empty here, so this dump consists of the closing event alone; the second of the
  // two bare lines expected at the end comes from it.
  SaveConditionOrders();
  const std::vector<std::string> log = LogLines();
  const std::vector<std::string> expected = {
      "3007|ag2606|3|0|0|0.000|140509|2|0|21.000|1|3|4|0|1|0.000|0.000|0.000|0|0|0|2026|12|15|9|30|5|0|0|0|0|0|0|0|",
      "3007|cu2602|1|2|3|2950.500|0|3|0|0.000|0|0|1|20261215|0|2900.000|0.000|0.000|30|1|0|2026|12|15|9|30|5|0|0|0|0|0|0|0|",
      "3007|", "3007|"};
  std::vector<std::string> dumps;
  for (const std::string& l : log) if (l.rfind("3007|", 0) == 0) dumps.push_back(l);
  EXPECT_EQ(dumps, expected);
}

}  // namespace

namespace {

// The order of a firing through the real fire, send and save paths: marked as sending in
// DEALLIST.SET while it goes out, gone once taken or refused, back and paused when it never went.
TEST_F(ConditionOrdersTest, AFiredOrderIsMarkedSendingUntilItsOrderIsAnswered) {
  // A lambda stored in a plain function pointer cannot capture, so the fake OrderInsert reaches
  // the path and the flags through statics.
  static std::string path;
  static std::vector<uint8_t> flagsSeen;
  path = tree.Path(InvestorRel("DEALLIST.SET"));
  struct Case {
    const char* name;
    InsertAnswer answer;
    bool back;  // waiting again, paused
  };
  const Case cases[] = {
      {"accepted", {0, "700", ""}, false},
      {"unknown", {orvo::kOrderStateUnknown, "", "委托状态未知"}, false},
      {"refused", {9, "", "资金不足"}, false},
      {"not sent", {orvo::kOrderNotSent, "", "连接已断开"}, true},
  };
  for (const Case& c : cases) {
    GetOrderTaskRunner().Clear();
    GetConditionOrders().Clear();
    boxes.Clear();
    flagsSeen.clear();
    // Reading the file inside the library call shows what is on disk at the moment the order goes
    // out, which is what a later run would find if this one ended there.
    g_TradeApi.OrderInsert = [](const char* code, const char* market, double price, int32_t volume, char d, char o,
                                char h, char type, char* no, char* error) -> int32_t {
      const std::string file = [] {
        std::string bytes;
        if (FILE* f = std::fopen(path.c_str(), "rb")) {
          char buffer[1024];
          for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
          std::fclose(f);
        }
        return bytes;
      }();
      // Records start at 6, 134, 262 and so on, and the flags are at byte 105 of each. The bound
      // skips an incomplete last record.
      for (size_t at = 6; at + 128 <= file.size(); at += 128)
        flagsSeen.push_back(static_cast<uint8_t>(file[at + offsetof(ConditionOrder_Save_14, stateFlags)]));
      return FakeOrderInsert(code, market, price, volume, d, o, h, type, no, error);
    };
    Add(Order("cu2602", kTriggerPriceAtLeast, 3000));
    // Puts the order on disk without a mark, so the flag seen during the call must have been
    // written by the firing.
    SaveConditionOrders();
    g_insertAnswers.push_back(c.answer);
    Quote(kCu, 3001, 3000, 3002);
    EXPECT_EQ(Calls().size(), 1u) << c.name;
    EXPECT_EQ(flagsSeen, std::vector<uint8_t>{kConditionSending}) << c.name << ": on disk before it goes out";
    const std::vector<ConditionOrder_Save_14> left = Records("DEALLIST.SET");
    // An unknown state counts as gone out, like an acceptance or a refusal, so the order is not
    // offered for sending again. Only kOrderNotSent brings it back.
    ASSERT_EQ(left.size(), c.back ? 1u : 0u) << c.name;
    EXPECT_EQ(GetConditionOrders().GetCount(), c.back ? 1 : 0) << c.name;
    EXPECT_TRUE(GetSendingConditionOrders().empty()) << c.name;
    if (c.back) {
      EXPECT_EQ(left[0].stateFlags, kConditionPaused) << c.name;
      EXPECT_EQ(BoxTexts().size(), 1u) << c.name;
      Quote(kCu, 3002, 3001, 3003);
      EXPECT_TRUE(Calls().empty()) << c.name << ": paused, it waits for the user";
    }
  }
}

// A record still marked as sending was being sent when a run ended: it loads paused, the user is
// told once, and it is never sent by itself.
TEST_F(ConditionOrdersTest, AnOrderFoundSendingLoadsPausedAndShown) {
  ConditionOrder sending = Order("cu2602", kTriggerPriceAtLeast, 3000);
  sending.stateFlags = kConditionSending;
  Add(sending);
  Add(Order("cu2602", kTriggerPriceAtLeast, 3100));
  SaveConditionOrders();
  LoadConditionOrders(20261215);
  ASSERT_EQ(GetConditionOrders().GetCount(), 2);
  EXPECT_EQ(GetConditionOrders().GetData()[0].stateFlags, kConditionPaused);
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_EQ(Records("DEALLIST.SET")[0].stateFlags, kConditionPaused) << "saved so";
  // A last price of 3050 meets the first order, which is paused, and not the second, which needs
  // 3100.
  Quote(kCu, 3050, 3049, 3051);
  EXPECT_TRUE(Calls().empty());
  boxes.Clear();
  // The first load has already saved the order as paused, so the second finds no sending mark and
  // has nothing to tell.
  LoadConditionOrders(20261215);
  EXPECT_TRUE(BoxTexts().empty());
}

// Records the market tables cannot trade are set aside with the file, never fired.
TEST_F(ConditionOrdersTest, RecordsThatCannotBeTradedAreSetAside) {
  struct Case {
    const char* name;
    void (*damage)(ConditionOrder_Save_14&);
  };
  const Case cases[] = {
      {"huge volume", [](ConditionOrder_Save_14& r) { r.volume = 1526726657; }},
      {"limit off the tick", [](ConditionOrder_Save_14& r) { r.orderPriceKind = 2, r.limitPrice = 3000.3; }},
      {"limit not finite", [](ConditionOrder_Save_14& r) { r.orderPriceKind = 2, r.limitPrice = INFINITY; }},
      {"limit above the day", [](ConditionOrder_Save_14& r) { r.orderPriceKind = 2, r.limitPrice = 3500; }},
      {"trigger not a number", [](ConditionOrder_Save_14& r) { r.triggerPrice = NAN; }},
      {"stop price negative", [](ConditionOrder_Save_14& r) { r.stopLossPrice = -5; }},
      {"offset of a million ticks", [](ConditionOrder_Save_14& r) { r.priceTicks = 1000000; }},
  };
  // Sets the day's range to 2700 to 3300, so the limit of 3500 is refused for its height, while
  // 3000.3 lies inside the range and fails on the tick of 0.5.
  Limits(kCu, 3300, 2700);
  for (const Case& c : cases) {
    boxes.Clear();
    // A file set aside by the previous case would satisfy the check below without this load having
    // done anything.
    std::remove(tree.Path(InvestorRel("DEALLIST.SET.bad")).c_str());
    GetConditionOrders().Clear();
    Add(Order("cu2602", kTriggerPriceAtLeast, 3000));
    ConditionOrder bad = Order("cu2602", kTriggerPriceAtLeast, 3000);
    c.damage(bad);
    Add(bad);
    // The save writes the bad record as it stands; the checking happens in the load. The sound
    // order beside it must survive and be the one record of the new file.
    SaveConditionOrders();
    LoadConditionOrders(20261215);
    EXPECT_EQ(GetConditionOrders().GetCount(), 1) << c.name;
    EXPECT_TRUE(tree.Exists(InvestorRel("DEALLIST.SET.bad"))) << c.name;
    EXPECT_EQ(Records("DEALLIST.SET").size(), 1u) << c.name;
    EXPECT_EQ(BoxTexts().size(), 1u) << c.name;
  }
}

}  // namespace
