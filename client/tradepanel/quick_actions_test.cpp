// Quick close, reverse and lock: the tasks each row becomes, and the orders the task runner sends
// for them.
#include "client/tradepanel/quick_actions.h"

#include <gtest/gtest.h>

#include "client/trade/order_engine_test_support.h"
#include "client/trade/trade_lists.h"
#include "platform/win32/messagebox.h"

namespace {

using namespace engine_testing;

InvestorPosition_Lite Held(char direction, uint8_t date, int volume, int frozen) {
  InvestorPosition_Lite p{};
  std::snprintf(p.code, sizeof p.code, "cu2602");
  p.direction = direction;
  p.hedgeFlag = '1';
  p.positionDate = date;
  p.volume = volume;
  p.frozenVolume = frozen;
  p.stk = STKPTR(0, 0, kCu);
  return p;
}

CKorlanOrderField Placed(char direction, char offset, char status, int traded) {
  CKorlanOrderField o{};
  std::snprintf(o.code, sizeof o.code, "cu2602");
  std::snprintf(o.orderNo, sizeof o.orderNo, "7");
  o.direction = direction;
  o.offsetFlag = offset;
  o.hedgeFlag = '1';
  o.status = status;
  o.volume = 5;
  o.volumeTraded = traded;
  return o;
}

// "direction offset volume waits" of each task, then its description.
std::string Shape(const std::vector<OrderScript>& tasks) {
  std::string s;
  for (const OrderScript& t : tasks)
    s += Printf("%s%c%c%d%s %s", s.empty() ? "" : "; ", t.direction, t.offsetFlag, t.volume,
                t.waitForPrevious ? "w" : "", t.description);
  return s;
}

TEST(QuickActionTasks, PositionsGiveTheirTasks) {
  struct Case {
    const char* name;
    InvestorPosition_Lite position;
    QuickAction action;
    const char* tasks;
  };
  const Case cases[] = {
      {"close long, 4 of 10 frozen", Held('2', 0, 10, 4), QuickAction::kClose, "116 对 cu2602(买) 快捷转让"},
      {"close today's part", Held('2', 2, 10, 4), QuickAction::kClose, "136 对 cu2602(买) 快捷转让"},
      {"close the older part", Held('3', 1, 3, 0), QuickAction::kClose, "013 对 cu2602(卖) 快捷转让"},
      {"all frozen", Held('2', 0, 10, 10), QuickAction::kClose, ""},
      {"reverse short", Held('3', 0, 5, 0), QuickAction::kReverse,
       "015 对 cu2602(卖) 快捷反手（转让）; 005w 对 cu2602(卖) 快捷反手（反向订立）"},
      {"reverse today's part, 2 frozen", Held('2', 2, 5, 2), QuickAction::kReverse,
       "133 对 cu2602(买) 快捷反手（转让）; 103w 对 cu2602(买) 快捷反手（反向订立）"},
      {"lock locks the whole volume", Held('2', 0, 8, 3), QuickAction::kLock, "108 对 cu2602(买) 快捷锁仓"},
      {"lock of an all-frozen one", Held('3', 0, 4, 4), QuickAction::kLock, "004 对 cu2602(卖) 快捷锁仓"},
      {"no direction", Held('0', 0, 4, 0), QuickAction::kLock, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Shape(PositionTasks(c.position, c.action)), c.tasks) << c.name;
}

class QuickActionsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Quote(kCu, 3000, 3000, 3000.5);
  }
  kwin::testing::MessageBoxRecorder boxes;
};

TEST_F(QuickActionsTest, FilledOpenOrdersGiveTheirTasks) {
  struct Case {
    const char* name;
    CKorlanOrderField order;
    int32_t closeToday;
    QuickAction action;
    const char* tasks;
  };
  const Case cases[] = {
      {"filled buy, close today told apart", Placed('0', '0', '0', 3), 1, QuickAction::kClose, "133 对 cu2602(买) 快捷转让"},
      {"filled buy, one close", Placed('0', '0', '0', 3), 0, QuickAction::kClose, "113 对 cu2602(买) 快捷转让"},
      {"cancelled sell with fills", Placed('1', '0', '5', 2), 0, QuickAction::kReverse,
       "012 对 cu2602(卖) 快捷反手（转让）; 002w 对 cu2602(卖) 快捷反手（反向订立）"},
      {"lock of a filled sell", Placed('1', '0', '0', 4), 1, QuickAction::kLock, "004 对 cu2602(卖) 快捷锁仓"},
      {"working", Placed('0', '0', '3', 0), 1, QuickAction::kClose, ""},
      {"partly filled, still working", Placed('0', '0', '1', 2), 1, QuickAction::kClose, ""},
      {"a close order", Placed('1', '1', '0', 3), 1, QuickAction::kClose, ""},
      {"cancelled without fills", Placed('0', '0', '5', 0), 1, QuickAction::kLock, ""},
  };
  for (const Case& c : cases) {
    g_closeToday = c.closeToday;
    EXPECT_EQ(Shape(OrderTasks(c.order, c.action)), c.tasks) << c.name;
  }
  // A code outside the contract table never closes today.
  g_closeToday = 1;
  CKorlanOrderField unknown = Placed('0', '0', '0', 3);
  std::snprintf(unknown.code, sizeof unknown.code, "zz9999");
  EXPECT_EQ(OrderTasks(unknown, QuickAction::kClose).at(0).offsetFlag, '1');
}

// The tasks go through the runner: priced from the quote and sent by it, the reverse's opening
// only after its close.
TEST_F(QuickActionsTest, TheRunnerSendsWhatTheRowsAsk) {
  GetTradeLists().positions.Add(Held('2', 0, 10, 4));
  GetTradeLists().positions.Add(Held('3', 2, 2, 0));
  PositionAction(QuickAction::kClose, {0, 1, 7}, 2);
  EXPECT_TRUE(console.shown);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OrderInsert|cu2602|SHFE|3000.000|6|111|2",
                                               "OrderInsert|cu2602|SHFE|3000.500|2|031|2"}));
  EXPECT_TRUE(boxes.Boxes().empty());

  GetOrderTaskRunner().Clear();
  GetTradeLists().positions.Clear();
  GetTradeLists().positions.Add(Held('3', 0, 5, 0));
  PositionAction(QuickAction::kReverse, {0}, 1);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"OrderInsert|cu2602|SHFE|3000.500|5|011|2"}));
  EXPECT_EQ(GetOrderTaskRunner().Count(), 2);
  EXPECT_EQ(GetOrderTaskRunner()[1].waitForPrevious, 1);
}

TEST_F(QuickActionsTest, NothingToDoTellsWhy) {
  struct Case {
    const char* name;
    QuickAction action;
    std::vector<int> rows;
    int listRows;
    const char* box;  // "" none
  };
  GetTradeLists().positions.Add(Held('2', 0, 10, 10));
  const Case cases[] = {
      {"close, none selected", QuickAction::kClose, {}, 1, "请先选中需要转让的商品。按住 Ctrl 键可进行多选。  "},
      {"reverse, none selected", QuickAction::kReverse, {}, 1, "请先选中需要反手的商品。按住 Ctrl 键可进行多选。  "},
      {"lock, none selected", QuickAction::kLock, {}, 1, "请先选中需要锁仓的商品。按住 Ctrl 键可进行多选。  "},
      {"empty list", QuickAction::kClose, {}, 0, ""},
      {"close, all frozen", QuickAction::kClose, {0}, 1, "现有的转让委托还未成交，持仓被冻结，不可转让。"},
      {"reverse, all frozen", QuickAction::kReverse, {0}, 1, "现有的转让委托还未成交，持仓被冻结，不可转让。"},
  };
  for (const Case& c : cases) {
    boxes.Clear();
    PositionAction(c.action, c.rows, c.listRows);
    const auto shown = boxes.Boxes();
    if (!*c.box) {
      EXPECT_TRUE(shown.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(shown.size(), 1u) << c.name;
    EXPECT_EQ(shown[0].text, c.box) << c.name;
    EXPECT_EQ(shown[0].caption, "提示") << c.name;
  }
  EXPECT_TRUE(Calls().empty());

  // The order list: a working order is no filled open order.
  GetTradeLists().orders.Add(Placed('0', '0', '3', 0));
  boxes.Clear();
  OrderAction(QuickAction::kClose, {0});
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "请先选中需要转让的“已成交订立委托”。按住 Ctrl 键可进行多选。  ");
  EXPECT_TRUE(Calls().empty());
}

// A press meets the tasks already in the runner: only a panel command's task for the same
// position (code, side, hedge) whose order has not come back holds it back, from either list.
TEST_F(QuickActionsTest, APressForAPositionWhoseOrdersAreOutIsDropped) {
  struct Case {
    const char* name;
    const char* code;
    char direction, hedge;
    uint8_t taskKind, sending;
    uint32_t sentTick;
    bool dropped;
  };
  const Case cases[] = {
      {"its call is out", "cu2602", '1', '1', 0, 1, 5, true},
      {"not sent yet", "cu2602", '1', '1', 0, 0, 0, true},
      {"answered, followed", "cu2602", '1', '1', 0, 0, 5, false},
      {"a stop's order is out", "cu2602", '1', '1', 1, 1, 5, false},
      {"the other side", "cu2602", '0', '1', 0, 1, 5, false},
      {"another hedge", "cu2602", '1', '3', 0, 1, 5, false},
      {"another contract", "ag2606", '1', '1', 0, 1, 5, false},
  };
  GetTradeLists().positions.Add(Held('2', 0, 8, 0));
  GetTradeLists().orders.Add(Placed('0', '0', '0', 4));
  for (const Case& c : cases) {
    for (const bool fromOrders : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fromOrders ? ", order list" : ", position list"));
      GetOrderTaskRunner().Clear();
      Calls();
      OrderScript before{};
      std::snprintf(before.code, sizeof before.code, "%s", c.code);
      before.direction = c.direction;
      before.hedgeFlag = c.hedge;
      before.offsetFlag = '1';
      before.volume = 1;
      before.taskKind = c.taskKind;
      before.sending = c.sending;
      before.sentTick = c.sentTick;
      std::snprintf(before.orderNo, sizeof before.orderNo, "%s", c.sending || !c.sentTick ? "" : "9");
      before.waitForPrevious = 1;  // never sent by the press's pass
      OrderScript first{};  // ahead of it, its call out
      std::snprintf(first.code, sizeof first.code, "ag2606");
      first.taskKind = 1, first.sending = 1, first.sentTick = 5;
      GetOrderTaskRunner().Add(first);
      GetOrderTaskRunner().Add(before);
      if (fromOrders) OrderAction(QuickAction::kLock, {0});
      else PositionAction(QuickAction::kLock, {0}, 1);
      const std::string lots = fromOrders ? "|4|101|" : "|8|101|";
      bool sent = false;
      for (const std::string& call : Calls()) sent = sent || call.find(lots) != std::string::npos;
      EXPECT_EQ(sent, !c.dropped);
      EXPECT_EQ(GetOrderTaskRunner().Count(), c.dropped ? 2 : 3);
    }
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

}  // namespace
