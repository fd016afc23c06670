// The position commands pressed on the real buttons while the server holds an order: a repeat
// for the same position decides nothing, another position's press and a press after the answer
// go out.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_list_view.h"
#include "client/trade/order_calls.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/list_interaction.h"
#include "client/tradepanel/order_entry_extras.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_place.h"
#include "client/tradepanel/position_commands.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messages.h"

namespace {

using tradepanel_testing::PanelTest;

// The library's order entry holds every call off the GUI thread until the test lets it answer.
struct HeldServer {
  std::mutex m;
  std::condition_variable cv;
  bool answer = false;
  std::vector<std::string> calls;  // code, side, offset and lots, as they reached the library
  std::thread::id gui = std::this_thread::get_id();
  size_t Count() {
    std::lock_guard<std::mutex> lock(m);
    return calls.size();
  }
  void Release() {
    std::lock_guard<std::mutex> lock(m);
    answer = true;
    cv.notify_all();
  }
};
HeldServer* g_held = nullptr;
int32_t HeldInsert(const char* code, const char*, double, int32_t volume, char direction, char offset, char, char,
                   char* orderNo, char*) {
  std::unique_lock<std::mutex> lock(g_held->m);
  const bool onGui = std::this_thread::get_id() == g_held->gui;
  g_held->calls.push_back((onGui ? "on the GUI thread: " : "") + std::string(code) + " " + direction + offset + " " +
                          std::to_string(volume));
  if (!onGui) g_held->cv.wait(lock, [] { return g_held->answer; });
  std::snprintf(orderNo, 13, "%zu", 7000 + g_held->calls.size());
  return 0;
}

// The lists' notice as last shown.
struct NoticeSurface : TradePanelSurface {
  std::string notice;
  void SetListNotice(const char* text, uint32_t) override { notice = text ? text : ""; }
};

class QuickActionsGuiTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBorderStyle(bsNone);
    host->SetBounds(0, 0, 1000, 420);
    for (TXPListView*& v : views) {
      v = new TXPListView(host.get());
      v->SetViewStyle(vsReport);
      v->SetParent(host.get());
    }
    views[2]->SetBounds(240, 30, 700, 130);
    views[0]->SetBounds(240, 170, 700, 110);
    views[1]->SetBounds(240, 290, 700, 110);
    SetUpTradeListColumns(views[0], views[1], views[2]);
    SetTradeListViews(views[0], views[1], views[2]);
    GetTradeListModes() = TradeListModes();
    GetContractTable().Assign({CopperRow()});
    Quote(3500, 3502, 3501);
    commands = InstallPositionCommands(host.get());
    SetTradePanelSurface(&surface);
    order_calls_testing::RunInline(false);
    g_held = &server;
    g_TradeApi.OrderInsert = HeldInsert;
    ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
    host->Show();
  }
  void TearDown() override {
    server.Release();
    ktest::PumpUntil([](void*) { return !OrderCallsPending(); }, nullptr, 5000);
    GetOrderTaskRunner().Clear();
    GetTradeLogBook().CloseTradeLog();
    g_held = nullptr;
    SetTradePanelSurface(nullptr);
    RemovePositionCommands();
    GetTradingParams().FastClosePosition = false;
    SetTradeListViews(nullptr, nullptr, nullptr);
    host.reset();
    PanelTest::TearDown();
  }
  void SelectPosition(int row) {
    views[2]->ClearSelection();
    ASSERT_LT(row, views[2]->Items()->Count());
    views[2]->Items()->Item(row)->SetSelected(true);
  }
  // The trade log's events that tell a press was dropped (the log is closed).
  int DroppedPresses() {
    GetTradeLogBook().CloseTradeLog();
    const std::string log = tree.ReadFile(InvestorRel("tradelog/20261215.phl"));
    int n = 0;
    for (size_t at = log.find(kDropped); at != std::string::npos; at = log.find(kDropped, at + 1)) ++n;
    return n;
  }
  static constexpr const char* kDropped = "前一委托尚未返回，本次未下单";
  static void Click(TXPButton* b) { ktest::Click(b->Handle(), b->Width() / 2, b->Height() / 2); }
  // Lets the window handle what is queued: a timer of its own ticks three times.
  static void LetTheWindowRun() {
    TTimer timer(nullptr);
    int ticks = 0;
    timer.SetInterval(10);
    timer.OnTimer = [&](TObject*) { ++ticks; };
    ASSERT_TRUE(ktest::PumpUntil([](void* t) { return *static_cast<int*>(t) >= 3; }, &ticks, 5000));
    timer.SetEnabled(false);
  }

  std::unique_ptr<TForm> host;
  TXPListView* views[3] = {};
  PositionCommands* commands = nullptr;
  NoticeSurface surface;
  HeldServer server;
};

// A double-click on 快捷锁仓, and the same for 快捷转让 and 快捷反手: while the first press's
// order is held, the second press for that position sends nothing and says so; a press for the
// other side's position goes out behind it; once the answer came, a press sends again.
TEST_F(QuickActionsGuiTest, ARepeatWhileThePositionsOrderIsOutSendsNothing) {
  struct Case {
    const char* name;
    TXPButton* PositionCommands::*button;
    std::vector<std::string> firstThenOther;  // the first press's orders, then the other position's
    const char* again;                         // the first order of the press after the answer
  };
  const Case cases[] = {
      {"lock", &PositionCommands::XPButton24, {"cu2602 10 3", "cu2602 00 2"}, "cu2602 10 3"},
      {"close", &PositionCommands::XPButton22, {"cu2602 11 3", "cu2602 01 2"}, "cu2602 11 3"},
      {"reverse", &PositionCommands::XPButton23, {"cu2602 11 3", "cu2602 01 2"}, "cu2602 11 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetOrderTaskRunner().Clear();
    GetTradeLists().positions.Clear();
    GetTradeLists().positions.Add(tradepanel_testing::Position('2', 0, 3));
    GetTradeLists().positions.Add(tradepanel_testing::Position('3', 0, 2));
    XPPushRadioButton1Click();
    LayOutPositionCommands();
    {
      std::lock_guard<std::mutex> lock(server.m);
      server.answer = false;
      server.calls.clear();
    }
    surface.notice.clear();
    TXPButton* button = commands->*c.button;
    ASSERT_TRUE(button->Visible());

    SelectPosition(0);
    Click(button);
    ASSERT_TRUE(ktest::PumpUntil([](void*) { return g_held->Count() == 1; }, nullptr, 5000));
    const int queued = GetOrderTaskRunner().Count();
    Click(button);  // the double-click's second press
    LetTheWindowRun();
    EXPECT_EQ(server.Count(), 1u);
    EXPECT_EQ(GetOrderTaskRunner().Count(), queued) << "no task queued for the repeat";
    EXPECT_EQ(surface.notice, kOrderCallWaitingText);
    EXPECT_TRUE(boxes.Boxes().empty());

    SelectPosition(1);
    Click(button);
    LetTheWindowRun();
    EXPECT_EQ(GetOrderTaskRunner().Count(), queued * 2) << "the other position's press is taken";

    server.Release();
    ASSERT_TRUE(ktest::PumpUntil([](void*) { return g_held->Count() >= 2 && !OrderCallsPending(); }, nullptr, 5000));
    {
      std::lock_guard<std::mutex> lock(server.m);
      EXPECT_EQ(server.calls, c.firstThenOther);
      server.calls.clear();
    }

    // The answer came: the position's next press is a decision of its own. A reverse's opening
    // still waits for its close, so the reverse is tried once its tasks are gone.
    if (c.button == &PositionCommands::XPButton23) GetOrderTaskRunner().Clear();
    SelectPosition(0);
    Click(button);
    ASSERT_TRUE(ktest::PumpUntil([](void*) { return g_held->Count() == 1 && !OrderCallsPending(); }, nullptr, 5000));
    EXPECT_EQ(server.calls.at(0), c.again);
    EXPECT_TRUE(boxes.Boxes().empty());
  }
  EXPECT_EQ(DroppedPresses(), 3) << "one dropped press logged for each command";
}

// 全部转让 confirmed again, and the position list's double-click with fast close on, while the
// first close of the position is held: neither closes it again; once answered, 全部转让 does.
TEST_F(QuickActionsGuiTest, TheOtherClosesOfAPositionWaitForItsAnswer) {
  InstallListInteraction(views[0], views[1], views[2]);
  TXPButton* closeAll = InstallCloseAllButton(host.get());
  closeAll->SetVisible(true);
  GetTradingParams().FastClosePosition = true;
  GetTradeLists().positions.Add(tradepanel_testing::Position('2', 0, 3));
  XPPushRadioButton1Click();

  boxes.QueueAnswer(IDYES);
  Click(closeAll);
  ASSERT_TRUE(ktest::PumpUntil([](void*) { return g_held->Count() == 1; }, nullptr, 5000));
  boxes.QueueAnswer(IDYES);
  Click(closeAll);
  const TRect row = views[2]->Items()->Item(0)->DisplayRect(drBounds);
  SendMessageA(views[2]->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON,
               MAKELPARAM(row.left + 10, (row.top + row.bottom) / 2));  // the code column
  LetTheWindowRun();
  EXPECT_EQ(server.Count(), 1u);
  EXPECT_EQ(GetOrderTaskRunner().Count(), 1);
  EXPECT_EQ(surface.notice, kOrderCallWaitingText);
  ASSERT_EQ(boxes.Boxes().size(), 2u) << "only the two confirmations";

  server.Release();
  ASSERT_TRUE(ktest::PumpUntil([](void*) { return !OrderCallsPending(); }, nullptr, 5000));
  boxes.QueueAnswer(IDYES);
  Click(closeAll);
  ASSERT_TRUE(ktest::PumpUntil([](void*) { return g_held->Count() == 2 && !OrderCallsPending(); }, nullptr, 5000));
  {
    std::lock_guard<std::mutex> lock(server.m);
    EXPECT_EQ(server.calls, (std::vector<std::string>{"cu2602 11 3", "cu2602 11 3"}));
  }
  EXPECT_EQ(DroppedPresses(), 2);
}

}  // namespace
