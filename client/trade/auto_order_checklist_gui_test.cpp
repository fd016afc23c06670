// The post-login checklist in a real window: its rows and separators, deleting by the action
// column, the context menu and delete all, the selection reaching the active pane, and the
// confirmation that arms the automatic orders and sends the open-trigger orders.
#include <gtest/gtest.h>

#include "client/trade/auto_order_pages_test_support.h"

namespace {

using auto_order_testing::AutoOrderPagesTest;
using engine_testing::kAg;
using engine_testing::kCu;

// Drives a real checklist page on the fixture's host form and compares its rows, the stored orders
// and what the recording panel and link were asked to do. Populate stores the orders first and
// then shows and fills the page, leaving it in checklist for the test body. Values and Rows read
// the same list in two ways, by the number behind each row and by its text. The armed flag is a
// global shared with the engine, so SetUp puts it back to 0.
class ChecklistTest : public AutoOrderPagesTest {
 protected:
  void SetUp() override {
    AutoOrderPagesTest::SetUp();
    autoOrdersArmed = 0;
  }
  // An open-trigger order, a split long holding of cu with three stop entries, an ag position
  // with one, a waiting condition order and the kinds the list leaves out.
  void Populate() {
    // The order of these calls fixes the indexes that the tests expect: positions 0 and 1 are the
    // two cu parts, position 2 is ag, and the condition orders take indexes 0 to 3, with the timed
    // one last.
    AddOpenTrigger("10000001", "cu2602", 100, 2);
    InvestorPosition_Lite* today = AddPosition("cu2602", kCu, '2', 3, 2);
    AddPosition("cu2602", kCu, '2', 2, 1);
    ASSERT_TRUE(AddPositionStop(today, 1, 95, 0, 110, 0, 0));
    ASSERT_TRUE(AddPositionStop(today, 1, 94, 2, 0, 100, 0));
    ASSERT_TRUE(AddPositionStop(today, 1, 0, 0, 112, 0, 0));
    ASSERT_TRUE(AddPositionStop(AddPosition("ag2606", kAg, '3', 1), 1, 4100, 0, 0, 0, 0));
    Add(Order("cu2602", kCu, kTriggerPriceAtLeast, 3000));
    ConditionOrder paused = Order("cu2602", kCu, kTriggerPriceAtMost, 90);
    // The paused order stays stored at index 1 without getting a row, so the indexes behind the
    // rows have gaps.
    paused.stateFlags = kConditionPaused;
    Add(paused);
    Add(Order("ag2606", kAg, kTriggerParked, 0, '1', '1', 4, 3));
    ConditionOrder timed = Order("ag2606", kAg, kTriggerAtTime, 0, '1', '3', 2, 2);
    timed.triggerTime = At(14, 30, 5);
    timed.limitPrice = 4200;
    Add(timed);
    checklist = Show<TAutoOrderChecklist>();
    checklist->FillAutoOrderChecklist();
  }
  TAutoOrderChecklist* checklist = nullptr;
  // The numbers show which stored item a row stands for, which the texts cannot do when two rows
  // read alike. A separator gives 0.
  std::vector<int32_t> Values() {
    std::vector<int32_t> v;
    for (int r = 0; r < checklist->XPListView5->Items()->Count(); ++r)
      v.push_back(TAutoOrderChecklist::RowValue(checklist->XPListView5->Items()->Item(r)));
    return v;
  }
};

// Both cu positions share one stop list, yet its three entries are expected once. The condition
// orders come newest first, and the paused and the parked one have no row.
TEST_F(ChecklistTest, ShowsEachWaitingItemWithSeparatorsBetweenTheKinds) {
  Populate();
  EXPECT_EQ(Rows(checklist->XPListView5), (std::vector<std::string>{
      "开盘触发|cu2602|2|开盘后, 以价格 100.000 买订立|-",
      "||||",
      "止损止盈|cu2602|1|止损: 95.000    浮动止损: ---       止盈: 110.000   |-",
      "止损止盈|cu2602|1|止损: 94.000    浮动止损: 2.000     止盈: ---       |-",
      "止损止盈|cu2602|1|止损: ---       浮动止损: ---       止盈: 112.000   |-",
      "止损止盈|ag2606|1|止损: 4100.000  浮动止损: ---       止盈: ---       |-",
      "||||",
      "时间触发|ag2606|2|当时间到达 14:30:05 时以 4200 卖转今|-",
      "价格触发|cu2602|1|当 最新价>=3000.0 时以 对手价 买订立|-",
  }));
  // The leading digit tells the kind, followed by the index of the holding or order times 10000
  // and, for a stop, its entry. So 200000002 is the third entry of position 0, 200020000 the first
  // entry of position 2, and 300030000 the condition order at index 3.
  EXPECT_EQ(Values(), (std::vector<int32_t>{100000000, 0, 200000000, 200000001, 200000002, 200020000, 0,
                                            300030000, 300000000}));
}

TEST_F(ChecklistTest, OpenTriggerRowsAndConditionRowsStandTogetherWithoutStops) {
  AddOpenTrigger("10000001", "cu2602", 100, 2);
  ConditionOrder o = Order("cu2602", kCu, kTriggerAtOpen, 0, '0', '0', 1, 2);
  o.limitPrice = 101.5;
  Add(o);
  checklist = Show<TAutoOrderChecklist>();
  checklist->FillAutoOrderChecklist();
  EXPECT_EQ(Rows(checklist->XPListView5), (std::vector<std::string>{
      "开盘触发|cu2602|2|开盘后, 以价格 100.000 买订立|-",
      "开盘触发|cu2602|1|当开盘时以 101.5 买订立|-",
  }));
}

// Either nothing waits, or the login was an automatic one: in both cases the orders are armed and
// page 12 is set. Otherwise page 9 is set and the flag stays 0 until the user confirms.
TEST_F(ChecklistTest, NothingWaitingOrAnAutomaticReloginArmsAtOnce) {
  struct Case {
    const char* name;
    bool pausedAndParkedOnly;
    bool relogin;
    bool shown;
  } cases[] = {
      {"only paused and parked orders", true, false, false},
      {"a waiting order", false, false, true},
      {"a waiting order after the automatic re-login", false, true, false},
  };
  checklist = Show<TAutoOrderChecklist>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    autoOrdersArmed = 0;
    // The recorder and the condition orders carry over from case to case, and the page check below
    // compares the whole recorded list.
    panel.pages.clear();
    GetConditionOrders().Clear();
    ConditionOrder paused = Order("cu2602", kCu, kTriggerPriceAtLeast, 3000);
    paused.stateFlags = kConditionPaused;
    Add(paused);
    Add(Order("ag2606", kAg, kTriggerParked, 0));
    if (!c.pausedAndParkedOnly) Add(Order("cu2602", kCu, kTriggerAtOpen, 0));
    // This holds for the re-login case too: an order is waiting there, and only the relogin
    // argument makes the checklist arm without asking.
    EXPECT_EQ(HasPendingAutoOrders(), !c.pausedAndParkedOnly);
    checklist->AfterLoginQueries(c.relogin);
    EXPECT_EQ(autoOrdersArmed, c.shown ? 0 : 1);
    EXPECT_EQ(panel.pages, std::vector<int>{c.shown ? 9 : 12});
    // Three orders are stored in this case, but only the one triggered at the open gets a row.
    if (c.shown) { EXPECT_EQ(checklist->XPListView5->Items()->Count(), 1); }
  }
}

// The same quote of 3000 that meets the stored cu trigger is sent before the confirmation, to show
// that the flag holds the engine back. The button must then do the whole sequence once.
TEST_F(ChecklistTest, ConfirmArmsTheEngineAndSendsTheOpenTriggerOrders) {
  Populate();
  GetTradingParams().FloatUI = true;
  GetTradingParams().QuickDeal = true;
  checklist->AfterLoginQueries(false);
  ASSERT_EQ(autoOrdersArmed, 0);
  // Not armed: a quote through the trigger level fires nothing.
  Quote(kCu, 3000, 2999, 3001);
  EXPECT_TRUE(Calls().empty());
  Press(checklist->XPButton50);
  EXPECT_EQ(autoOrdersArmed, 1);
  // The call carries what AddOpenTrigger stored: price 100, volume 2, then direction 0, offset 0
  // and hedge 1 as 001, and price type 2. None of the condition orders goes out with it.
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|100.000|2|001|2"});
  EXPECT_FALSE(HasOpenTriggerOrders());
  // Page 9 was set when the checklist came up after login, page 12 by the confirmation.
  EXPECT_EQ(panel.pages, (std::vector<int>{9, 12}));
  EXPECT_EQ(panel.reloginCleared, 1);
  EXPECT_EQ(panel.floats, 1);
  EXPECT_EQ(panel.quickDeal, 1);
  EXPECT_TRUE(GetTradingParams().FloatUI);
  EXPECT_EQ(panel.updates, 1);
  for (const char* marker : {"3008|4|", "3009|4|", "3010|4|"}) EXPECT_EQ(CountLogged(marker), 1) << marker;
}

// Column 4 is the action column. Deleting the only item of a kind takes its separator away as
// well, while a click on a separator or in another column changes nothing.
TEST_F(ChecklistTest, AClickInTheActionColumnDeletesThatItemAndSavesItsFile) {
  struct Case {
    const char* name;
    int row;
    int column;
    std::vector<int32_t> valuesAfter;
  } cases[] = {
      {"the open-trigger order", 0, 4, {200000000, 200000001, 200000002, 200020000, 0, 300030000, 300000000}},
      {"the second stop entry of the split holding", 3, 4,
       {100000000, 0, 200000000, 200000001, 200020000, 0, 300030000, 300000000}},
      {"the newest condition order", 7, 4, {100000000, 0, 200000000, 200000001, 200000002, 200020000, 0, 300000000}},
      {"the separator", 1, 4, {100000000, 0, 200000000, 200000001, 200000002, 200020000, 0, 300030000, 300000000}},
      {"a stop row outside the action column", 3, 3,
       {100000000, 0, 200000000, 200000001, 200000002, 200020000, 0, 300030000, 300000000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from nothing. The stops are released while the positions that refer to them
    // still exist.
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    GetTradeLists().orders.Clear();
    GetConditionOrders().Clear();
    // Replacing the host also destroys the previous case's page, so checklist may not be used
    // again until Populate has set it anew.
    host = std::make_unique<TForm>(nullptr);
    host->SetBounds(0, 0, 1000, 300);
    Populate();
    ClickCell(checklist->XPListView5, c.row, c.column);
    EXPECT_EQ(Values(), c.valuesAfter);
  }
}

// Row 3 is the entry with stop 94. The entries are written as volume, stop and take-profit price,
// so 1:0/112 is one lot with no stop loss and a take-profit at 112.
TEST_F(ChecklistTest, DeletingOneStopEntryKeepsTheOthersOfItsList) {
  Populate();
  ClickCell(checklist->XPListView5, 3, 4);
  EXPECT_EQ(Entries(Position(0)->stops), "1:95/110 1:0/112");
  // The pointers are compared: both parts of the split holding must still refer to one list after
  // the delete.
  EXPECT_EQ(Position(1)->stops, Position(0)->stops);
  const std::string path = StopOrderFilePath(*Position(0));
  ASSERT_FALSE(path.empty());
  // Read back from its file, the holding has the two entries left.
  ReleaseAllStops();
  ASSERT_FALSE(LoadStopOrders(20261215, true));
  EXPECT_EQ(Entries(Position(0)->stops), "1:95/110 1:0/112");
  EXPECT_EQ(CountLogged("3009|2|登录前"), 1);
}

TEST_F(ChecklistTest, DeleteAllAlsoRemovesPausedAndParkedOrders) {
  Populate();
  Press(checklist->XPButton51);
  EXPECT_EQ(checklist->XPListView5->Items()->Count(), 0);
  EXPECT_EQ(GetConditionOrders().GetCount(), 0);
  EXPECT_FALSE(HasOpenTriggerOrders());
  EXPECT_EQ(Entries(Position(0)->stops), "");
  EXPECT_EQ(Entries(Position(2)->stops), "");
  EXPECT_FALSE(HasPendingAutoOrders());
  // Loading again shows that the file was emptied too; otherwise the deleted orders would come
  // back here.
  LoadConditionOrders(20261215);
  EXPECT_EQ(GetConditionOrders().GetCount(), 0);
  EXPECT_EQ(autoOrdersArmed, 0);
}

TEST_F(ChecklistTest, TheContextMenuOpensOnlyOverARowWithAnItem) {
  Populate();
  std::vector<std::string> shown;
  // The hook is static and this function refers to a local vector, so the fixture's TearDown has
  // to put the default back.
  TAutoOrderChecklist::ShowMenu = [&](TPopupMenu*, int, int) { shown.push_back("menu"); };
  auto rightClick = [&](int row) {
    RECT r{};
    ASSERT_TRUE(ListView_GetSubItemRect(checklist->XPListView5->Handle(), row, 1, LVIR_BOUNDS, &r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(checklist->XPListView5->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, at);
    SendMessageA(checklist->XPListView5->Handle(), WM_RBUTTONUP, 0, at);
    ktest::Pump(10);
  };
  rightClick(1);
  EXPECT_TRUE(shown.empty());
  rightClick(2);
  EXPECT_EQ(shown.size(), 1u);
  // The menu's first item deletes the selected row's item.
  checklist->MenuDelete->Click();
  // Only the entry with stop 95 is gone, so the right click on row 2 had also selected that row.
  EXPECT_EQ(Entries(Position(0)->stops), "1:94/0 1:0/112");
}

// Chart panes are told to show the instrument with its block, the board to locate it. A separator,
// pane type 0 or switched-off syncing leads to no call.
TEST_F(ChecklistTest, ASelectedRowShowsItsInstrumentInTheActivePane) {
  Populate();
  struct Case {
    int paneType;
    bool sync;
    int row;
    std::vector<std::string> calls;
  } cases[] = {
      {kPaneKLine, true, 0, {"show 0 block " + std::to_string(TBlockGroup::FindBlockOfStk(Stk(kCu)))}},
      {kPaneIntraday, true, 5, {"show 1 block " + std::to_string(TBlockGroup::FindBlockOfStk(Stk(kAg)))}},
      {kPaneBoard, true, 7, {"locate 1"}},
      {kPaneBoard, true, 1, {}},
      {0, true, 8, {}},
      {kPaneBoard, false, 8, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    link.paneType = c.paneType;
    link.calls.clear();
    GetTradingParams().SyncContract = c.sync;
    // Two cases in a row click row 8; without this the second click would not change the selection
    // and would prove nothing.
    checklist->XPListView5->ClearSelection();
    ClickCell(checklist->XPListView5, c.row, 1);
    EXPECT_EQ(link.calls, c.calls);
  }
}

// The flag starts at 1 so that the check shows the button clearing it, not merely leaving it
// alone.
TEST_F(ChecklistTest, ExitIsTheLogoutAndArmsNothing) {
  Populate();
  autoOrdersArmed = 1;  // left armed by an earlier session
  Press(checklist->XPButton52);
  EXPECT_EQ(panel.logouts, 1);
  EXPECT_EQ(autoOrdersArmed, 0);
}

}  // namespace
