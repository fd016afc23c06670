/*
 * Drives the order task runner end to end: a test sets quotes and settings, starts tasks, feeds
 * back order updates and moves the clock by hand, then compares the recorded order calls and
 * console lines. Reading the calls also empties the record, so a later empty result means that
 * nothing new went out since the last read. Sends happen inside the start or the order update that
 * triggers them, so quotes, settings and queued answers must be in place first. Order numbers come
 * from a shared counter, which tests reset when their expected texts name a fixed number.
 */
#include "client/trade/order_tasks.h"

#include <gtest/gtest.h>

#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_engine_test_support.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

using engine_testing::EngineTest;
using engine_testing::g_insertAnswers;
using engine_testing::kCu;

class OrderTasksTest : public EngineTest {};

TEST_F(OrderTasksTest, PricesFromTheLiveQuote) {
  // Each row is one task priced from its own quote. The amount raises a buy at the opposite price
  // (3000.4 + 0.2 = 3000.6) and lowers a sell (3000 - 0.2 = 2999.8), but a buy at the queue price
  // goes below the bid (3000 - 0.5 = 2999.5).
  struct Case {
    const char* name;
    char direction;
    uint8_t kind;
    double price;
    double last, bid, ask;
    // With this set, a buy that finds no ask is still sent, here at 3000, instead of failing for
    // lack of a seller.
    bool actionOnLimit;
    const char* insert;  // the call, or "" when the task fails
    const char* line;    // the console line that ends the task
  };
  const Case cases[] = {
      {"opposite plus, buy", '0', kPriceOppositePlus, 0.2, 3000, 3000, 3000.4, false,
       "OrderInsert|cu2602|SHFE|3000.600|2|011|2", "下单完毕，委托号-100。"},
      {"opposite plus, sell", '1', kPriceOppositePlus, 0.2, 3000, 3000, 3000.4, false,
       "OrderInsert|cu2602|SHFE|2999.800|2|111|2", "下单完毕，委托号-100。"},
      {"offset ticks, buy", '0', kPriceOppositeOffset, 0, 3000, 3000, 3000.5, false,
       "OrderInsert|cu2602|SHFE|3001.500|2|011|2", "下单完毕，委托号-100。"},
      {"queue price, buy", '0', kPriceQueuePlus, 0.5, 3000, 3000, 3001, false,
       "OrderInsert|cu2602|SHFE|2999.500|2|011|2", "下单完毕，委托号-100。"},
      {"last price, sell", '1', kPriceLastPlus, 1, 3000.2, 3000, 3001, false,
       "OrderInsert|cu2602|SHFE|2999.200|2|111|2", "下单完毕，委托号-100。"},
      {"limit up", '0', kPriceLimitUp, 0, 3000, 3000, 3001, false,
       "OrderInsert|cu2602|SHFE|3100.000|2|011|2", "下单完毕，委托号-100。"},
      {"given price", '1', kPriceGiven, 2950, 3000, 3000, 3001, false,
       "OrderInsert|cu2602|SHFE|2950.000|2|111|2", "完成: 下单完毕，委托号-100。"},
      {"no ask", '0', kPriceOppositePlus, 0, 3000, 3000, 0, false, "", "错误: 没有卖盘，任务无法完成。"},
      {"no bid", '1', kPriceOppositeOffset, 0, 3000, 0, 3001, false, "", "错误: 没有买盘，任务无法完成。"},
      {"no last", '1', kPriceLastPlus, 0, 0, 3000, 3001, false, "", "错误: 最新价为 0，任务无法完成。"},
      {"limit-up book, buy", '0', kPriceOppositePlus, 0, 3000, 3000, 0, true,
       "OrderInsert|cu2602|SHFE|3000.000|2|011|2", "完成: 下单完毕，委托号-100。"},
  };
  for (const Case& c : cases) {
    // Counted in price steps: the offset row's ask of 3000.5 becomes 3001.5, so two steps add 1.0.
    GetTradingParams().PriceOffset = 2;
    GetTradingParams().ActionOnLimit = c.actionOnLimit;
    // The expected lines name order 100, so the counter has to restart for each row.
    engine_testing::g_nextOrderNo = 100;
    SetQuote(kCu, c.last, c.bid, c.ask);
    Limits(kCu, 3100, 2900);
    Start({Task("cu2602", c.direction, '1', 2, c.kind, c.price)});
    const std::vector<std::string> calls = Calls();
    // A row that cannot be priced must make no call at all, which the empty string stands for.
    EXPECT_EQ(calls.empty() ? "" : calls[0], c.insert) << c.name;
    EXPECT_TRUE(console.Has(c.line)) << c.name << ": " << (console.lines.empty() ? "" : console.lines.back());
    // A task whose order was accepted may still be waiting for its fill; left in place, it would
    // run on into the next row.
    GetOrderTaskRunner().Clear();
  }
}

TEST_F(OrderTasksTest, AnOrderWatchedToItsFillEndsTheTasks) {
  GetTradingParams().TimeOut = 5;
  SetQuote(kCu, 3000, 3000, 3000.5);
  Start({Task("cu2602", '1', '1', 2, kPriceOppositePlus)});
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_TRUE(console.shown);
  EXPECT_EQ(GetOrderTaskRunner().Count(), 1);
  // A queued order with nothing traded leaves the task alone; only the update reporting both lots
  // traded ends it.
  OrderUpdate("100", '3', 0);
  EXPECT_EQ(GetOrderTaskRunner().Count(), 1);
  OrderUpdate("100", '0', 2);
  EXPECT_TRUE(GetOrderTaskRunner().Empty());
  EXPECT_FALSE(console.shown);  // finished without failures: the console closes
  EXPECT_EQ(console.caption, "确认");
  EXPECT_TRUE(Logged("3015|0||0|所有任务均已结束"));
  EXPECT_TRUE(Logged("3012|0||100"));
}

TEST_F(OrderTasksTest, ATimeOutCancelsAndTheRestIsSentAgainAtTheNewPrice) {
  GetTradingParams().TimeOut = 5;
  GetTradingParams().ReInputOrder = true;
  SetQuote(kCu, 3000, 3000, 3000.5);
  Start({Task("cu2602", '0', '0', 10, kPriceOppositePlus, 0.5)});
  ASSERT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|3001.000|10|001|2"});
  OrderUpdate("100", '1', 3);
  // The time-out is 5 seconds and the limit is inclusive: nothing happens at 4999 ms, and the
  // cancel goes out at exactly 5000 ms.
  clock->Advance(4999);
  GetOrderTaskRunner().CheckOrderTaskTimeouts();
  EXPECT_TRUE(Calls().empty());
  clock->Advance(1);
  GetOrderTaskRunner().CheckOrderTaskTimeouts();
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderAction|100|自动撤单"});
  GetOrderTaskRunner().CheckOrderTaskTimeouts();  // the cancel is under way: nothing twice
  EXPECT_TRUE(Calls().empty());
  // The quote has to change before the cancel is confirmed, because that update itself prices and
  // sends the rest: 3002.5 + 0.5 = 3003, for 10 - 3 = 7 lots.
  SetQuote(kCu, 3002, 3002, 3002.5);
  OrderUpdate("100", '5', 3);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|3003.000|7|001|2"});
  EXPECT_TRUE(console.Has("委托 100 撤单成功。"));
  // The second order has its own number and traded count, so 7 lots complete the task even though
  // it began with 10.
  OrderUpdate("101", '0', 7);
  EXPECT_TRUE(GetOrderTaskRunner().Empty());
}

TEST_F(OrderTasksTest, WithoutATimeOutTheTaskEndsAtAcceptance) {
  // A time-out of 0 leaves nothing to follow for a task without a dependant, so acceptance alone
  // completes it and no fill is awaited.
  GetTradingParams().TimeOut = 0;
  SetQuote(kCu, 3000, 3000, 3000.5);
  Start({Task("cu2602", '1', '1', 1, kPriceOppositePlus)});
  EXPECT_TRUE(console.Has("完成: 下单完毕（不保证成交），委托号-100。"));
  EXPECT_TRUE(GetOrderTaskRunner().Empty());
}

TEST_F(OrderTasksTest, AReverseOpensOnlyAfterItsCloseTraded) {
  SetQuote(kCu, 3000, 3000, 3000.5);
  OrderScript open = Task("cu2602", '1', '0', 2, kPriceOppositePlus);
  open.waitForPrevious = 1;
  Start({Task("cu2602", '1', '1', 2, kPriceOppositePlus), open});
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|3000.000|2|111|2"});
  // An extra pass must not release the waiting open while the close is still unfilled.
  GetOrderTaskRunner().RunOrderTasks();
  EXPECT_TRUE(Calls().empty());
  OrderUpdate("100", '0', 2);
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|3000.000|2|101|2"});

  // A close sent at a given price (no bid, ActionOnLimit) or without a time-out is still
  // watched: the open waits for its fill.
  for (bool priced : {true, false}) {
    SCOPED_TRACE(priced ? "priced" : "no time-out");
    GetOrderTaskRunner().Clear();
    GetTradingParams().TimeOut = priced ? 5 : 0;
    GetTradingParams().ActionOnLimit = priced;
    SetQuote(kCu, 3000, priced ? 0 : 3000, 3000.5);
    // Restarting at 200 lets both rounds address their close by the same number, apart from orders
    // 100 and 101 used above.
    engine_testing::g_nextOrderNo = 200;
    Start({Task("cu2602", '1', '1', 2, kPriceOppositePlus), open});
    EXPECT_EQ(Calls().size(), 1u);
    OrderUpdate("200", '3', 0);
    // Ten seconds exceed even the 5-second setting, yet the close is neither cancelled nor is the
    // open sent ahead of its fill.
    clock->Advance(10000);
    GetOrderTaskRunner().CheckOrderTaskTimeouts();
    GetOrderTaskRunner().RunOrderTasks();
    EXPECT_TRUE(Calls().empty());
    OrderUpdate("200", '0', 2);
    EXPECT_EQ(Calls().size(), 1u);
    GetTradingParams().ActionOnLimit = false;
    SetQuote(kCu, 3000, 3000, 3000.5);
  }

  // The close fails: the open goes with it, uncounted.
  GetOrderTaskRunner().Clear();
  // A refused close takes its dependant along, but only the close counts, so the closing line
  // reports 1 failure and not 2.
  g_insertAnswers.push_back({1, "", "资金不足"});
  Start({Task("cu2602", '1', '1', 2, kPriceOppositePlus), open});
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_TRUE(GetOrderTaskRunner().Empty());
  EXPECT_TRUE(console.Has("由于前一任务未能完成，[task cu2602 10]已被撤销。"));
  EXPECT_TRUE(console.Has("所有任务均已结束，其中 1 个任务失败。"));
  EXPECT_EQ(console.caption, "确定");
}

TEST_F(OrderTasksTest, AMarketClosedRefusalOfAStopTaskBecomesAnOpenTriggerOrder) {
  SetQuote(kCu, 3000, 3000, 3000.5);
  g_insertAnswers.push_back({1, "", "不是交易时间 Server message: 21"});
  // The last argument makes this a stop monitor task. For that kind a market-closed refusal is not
  // a failure: the order is kept locally under its own number, with status 'p'.
  Start({Task("cu2602", '1', '1', 2, kPriceOppositePlus, 0, 1)});
  ASSERT_EQ(GetTradeLists().orders.GetCount(), 1);
  const CKorlanOrderField& o = GetTradeLists().orders.GetData()[0];
  EXPECT_STREQ(o.orderNo, "10000001");
  EXPECT_EQ(o.status, 'p');
  EXPECT_EQ(o.submitStatus, '0');
  EXPECT_EQ(Val(o.price), 3000);
  EXPECT_EQ(Val(o.volume), 2);
  EXPECT_TRUE(console.Has("下单出错，已添加为开盘触发单 10000001。不是交易时间 "));
  EXPECT_EQ(GetOrderTaskRunner().Failures(), 0);
  const std::string pending = tree.ReadFile(InvestorRel("Pending.dat"));
  // Six header bytes followed by exactly one order record.
  ASSERT_EQ(pending.size(), 6u + sizeof(CKorlanOrderField));
  EXPECT_EQ(pending.substr(0, 6), "QXPO03");
  // The stored counter is the next number to hand out, one past the 10000001 just used.
  EXPECT_NE(tree.ReadFile(InvestorRel("Consign.ini")).find("Pending=10000002"), std::string::npos);
  EXPECT_EQ(NextOpenTriggerOrderNo(), 10000002u);

  // The same refusal of a panel command fails it.
  g_insertAnswers.push_back({1, "", "不是交易时间"});
  Start({Task("cu2602", '1', '1', 2, kPriceOppositePlus, 0, 0)});
  EXPECT_EQ(GetTradeLists().orders.GetCount(), 1);
  EXPECT_TRUE(console.Has("错误: 任务无法完成。不是交易时间"));
}

TEST_F(OrderTasksTest, AnOrderOfUnknownStateFailsItsTaskAndDependantAndIsNeverSentAgain) {
  SetQuote(kCu, 3000, 3000, 3000.5);
  for (int32_t result : {orvo::kOrderStateUnknown, orvo::kOrderUnmatched}) {
    // The text deliberately contains the market-closed phrase: the result code must win over it,
    // since keeping the order locally could place it twice if the first one stands at the server.
    g_insertAnswers.push_back({result, "", "委托状态未知 不是交易时间"});
    OrderScript second = Task("cu2602", '1', '0', 2, kPriceOppositePlus, 0, 1);
    second.waitForPrevious = 1;
    Start({Task("cu2602", '1', '1', 2, kPriceOppositePlus, 0, 1), second});
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_TRUE(GetOrderTaskRunner().Empty());
    EXPECT_EQ(GetTradeLists().orders.GetCount(), 0) << "never an open-trigger order";
    EXPECT_TRUE(console.Has("错误: 任务无法完成。委托状态未知 不是交易时间"));
    EXPECT_TRUE(console.Has("由于前一任务未能完成，[task cu2602 10]已被撤销。"));
    clock->Advance(60000);
    GetOrderTaskRunner().CheckOrderTaskTimeouts();
    GetOrderTaskRunner().RunOrderTasks();
    EXPECT_TRUE(Calls().empty());
  }
}

TEST_F(OrderTasksTest, SystemCancelsSuspensionsAndRefusedCancelsFailTheTask) {
  GetTradingParams().TimeOut = 5;
  SetQuote(kCu, 3000, 3000, 3000.5);
  struct Case {
    char status;
    const char* line;
  };
  const Case cases[] = {{'5', "错误: 委托 100 被系统撤销，[task cu2602 11]无法完成。"},
                        {'4', "错误: 委托 100 被系统挂起，[task cu2602 11]无法完成。"}};
  for (const Case& c : cases) {
    engine_testing::g_nextOrderNo = 100;
    // Both rounds reuse number 100, so the order left by the previous round has to go first.
    GetTradeLists().orders.Clear();
    Start({Task("cu2602", '1', '1', 1, kPriceOppositePlus)});
    // The task never asked for a cancel, so status '5' counts as a cancel by the system and fails
    // it, unlike the time-out case, where the same status leads to a new send.
    OrderUpdate("100", c.status, 0);
    EXPECT_TRUE(console.Has(c.line)) << c.status;
    EXPECT_TRUE(GetOrderTaskRunner().Empty());
  }

  // A refused cancel: a filled order's refusal waits for the fill; another one fails the task.
  GetTradeLists().orders.Clear();
  engine_testing::g_nextOrderNo = 100;
  Start({Task("cu2602", '1', '1', 1, kPriceOppositePlus)});
  OrderUpdate("100", '3', 0);
  orvo::TradeApiCancelError refusal = {};
  std::snprintf(refusal.orderNo, sizeof refusal.orderNo, "%s", "100");
  std::snprintf(refusal.reason, sizeof refusal.reason, "%s", "委托已全部成交，不可撤单");
  // True only says that a task owned the order. The refusal says it has already traded in full, so
  // the task stays until the fill update arrives.
  EXPECT_TRUE(GetOrderTaskRunner().OnTaskCancelResult(&refusal));
  EXPECT_EQ(GetOrderTaskRunner().Count(), 1);
  std::snprintf(refusal.reason, sizeof refusal.reason, "%s", "撤单时间已过");
  EXPECT_TRUE(GetOrderTaskRunner().OnTaskCancelResult(&refusal));
  EXPECT_TRUE(GetOrderTaskRunner().Empty());
  EXPECT_TRUE(console.Has("错误: 撤单出错，撤单时间已过，[task cu2602 11]无法完成。"));
  std::snprintf(refusal.orderNo, sizeof refusal.orderNo, "%s", "999");
  // No task holds order 999, so the refusal is left to the caller.
  EXPECT_FALSE(GetOrderTaskRunner().OnTaskCancelResult(&refusal));
}

TEST_F(OrderTasksTest, AnOpeningOrderWithStopsIsNotedForItsFill) {
  SetQuote(kCu, 3000, 3000, 3000.5);
  OrderScript t = Task("cu2602", '0', '0', 2, kPriceOppositePlus);
  t.stopLossPrice = 2990, t.trailingStop = 2, t.takeProfitPrice = 3050;
  Start({t});
  // The prices are filed under the accepted order's number, in the order stop loss, trailing stop,
  // take profit, which differs from the field order in the task.
  EXPECT_NE(tree.ReadFile(InvestorRel("scriptorder.ini")).find("100=2990.000,2.000,3050.000"), std::string::npos);
}

}  // namespace
