// The main form's timers on the layer's settable clock, the handlers called tick by tick: the
// reconnection schedule and giving up, the connection indicator, the panes' periodic
// notifications, the re-subscription after wheel scrolling, the ticker, the trading panel's
// idle rules and the rescue of a disabled window in front.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/net/esock.h"
#include "client/net/login_threads.h"
#include "client/net/sim_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/net/server_info.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/trade/trading_params.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/menu.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"

namespace {

using kwin::testing::MessageBoxRecorder;
using kwin::testing::TempTree;
using kwin::testing::TestClock;

SYSTEMTIME Utc(int hour, int minute) {
  SYSTEMTIME t{};
  t.wYear = 2026;
  t.wMonth = 1;
  t.wDay = 7;
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  return t;
}

// A pane that notes the notifications it is sent directly.
class NotedPane : public TMultiViewChild {
 public:
  NotedPane(TMultiViewMain* page, std::vector<std::string>* notes, std::string name)
      : TMultiViewChild(page), notes_(notes), name_(std::move(name)) {}
  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override {
    notes_->push_back(name_ + " " + std::to_string(code) + "/" + std::to_string(param) + " " +
                      std::to_string(stk.market + stk.code));
    return 0;
  }

 private:
  std::vector<std::string>* notes_;
  std::string name_;
};

class MFrameTimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    tree.LayOutInstallation();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini",
                               "[Parameter]\r\nSortTime=3\r\nPageTime=2\r\nRefreshTime=4\r\n"));
    // Every reconnection attempt of these tests is refused at once on loopback.
    SERVERINFO e{};
    std::snprintf(e.address, sizeof e.address, "127.0.0.1");
    e.port = static_cast<WORD>(net_testing::FreePort());
    WriteChosenServer(e);
    Hooks() = MFrameHooks();
    clock = std::make_unique<TestClock>(Utc(2, 0), 480);
    form = new TMFrame(nullptr);
    // As the form's creation does.
    form->LoadTimerPeriods();
    form->HandleNeeded();
  }
  void TearDown() override {
    delete form;
    ReleaseQuoteClients();
    SetMainViewContainer(nullptr);
    panes.clear();
    delete page;
    Hooks() = MFrameHooks();
    clock.reset();
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }

  // One second on, then Timer1.
  void Tick() {
    clock->Advance(1000);
    form->Timer1Timer(nullptr);
  }
  // Both clients present and quiet; the push link congested or not.
  void FakeClients() {
    SetNormalClnt(new TNormalClnt);
    SetRealDataClnt(new TRealDataClnt);
  }
  void Page(std::initializer_list<std::pair<const char*, uint16_t>> specs) {
    page = new TMultiViewMain();
    SetMainViewContainer(page);
    for (auto [name, type] : specs) {
      auto pane = std::make_unique<NotedPane>(page, &notes, name);
      pane->ViewType = type;
      names[pane.get()] = name;
      panes.push_back(std::move(pane));
    }
  }
  int PostedCount(UINT message) {
    MSG msg;
    int n = 0;
    while (PeekMessageA(&msg, form->Handle(), message, message, PM_REMOVE)) ++n;
    return n;
  }

  TempTree tree;
  std::unique_ptr<TestClock> clock;
  TMFrame* form = nullptr;
  TMultiViewMain* page = nullptr;
  std::vector<std::unique_ptr<NotedPane>> panes;
  std::map<TMultiViewChild*, std::string> names;
  std::vector<std::string> notes;
};

TEST_F(MFrameTimersTest, LostLinkIsRetriedAtOnceThenEveryFifthTickTwelveTimesThenTheUserIsAsked) {
  bool connectAsked = false;
  Hooks().connectClick = [&] { connectAsked = true; };
  form->ReconnectTries = 12;
  form->MainTimerTicks = 7;  // both links lost at tick 7
  std::vector<uint32_t> attempts;
  for (int t = 8; t <= 75; ++t) {
    const int before = form->ReconnectTries;
    Tick();
    if (form->ReconnectTries != before && form->ReconnectTries >= 0) {
      attempts.push_back(form->MainTimerTicks);
      EXPECT_NE(form->ReLogin, nullptr);
      EXPECT_TRUE(form->Timer3->Enabled());
      EXPECT_EQ(form->Timer3->Interval(), 4000u);
    }
    if (t == 64) { EXPECT_EQ(form->ReconnectTries, 0); }
  }
  const std::vector<uint32_t> expected{8, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60};
  EXPECT_EQ(attempts, expected);
  EXPECT_EQ(form->ReconnectTries, -1);
  EXPECT_EQ(form->ReLogin, nullptr);
  EXPECT_FALSE(form->Timer3->Enabled());
  // Each attempt really ran and reported its failure.
  EXPECT_EQ(PostedCount(UM_LOGIN_ERROR), 12);

  // Giving up posted once; the router asks the user, and No leaves the terminal offline.
  MessageBoxRecorder boxes;
  boxes.QueueAnswer(IDNO);
  ktest::Pump(30);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "网络故障，与服务器的连接已断开。是否重新连接？  ");
  EXPECT_EQ(boxes.Boxes()[0].caption, "错误");
  EXPECT_FALSE(connectAsked);
}

TEST_F(MFrameTimersTest, WithReconnectionOffNothingIsTriedAndTheWatchdogEndsAnAttempt) {
  form->ReconnectTries = -1;
  for (int t = 0; t < 12; ++t) Tick();
  EXPECT_EQ(form->ReLogin, nullptr);
  EXPECT_EQ(PostedCount(UM_LOGIN_ERROR), 0);

  form->ReconnectTries = 12;
  Tick();
  ASSERT_NE(form->ReLogin, nullptr);
  form->Timer3Timer(nullptr);
  EXPECT_EQ(form->ReLogin, nullptr);
  EXPECT_FALSE(form->Timer3->Enabled());
  EXPECT_EQ(form->ReconnectTries, 11);
}

TEST_F(MFrameTimersTest, ConnectionIndicatorWalksTheTitleAndShowsCongestion) {
  FakeClients();
  form->TitleText = "abc";
  struct Step { bool congested; int tag; const char* hint; } steps[] = {
      {false, 1, "已联机，网络正常"}, {false, 2, "已联机，网络正常"}, {false, 3, "已联机，网络正常"},
      {false, 1, "已联机，网络正常"},  // past the last character: back to the first
      {true, -2, "已联机，行情堵塞"},  {true, -3, "已联机，行情堵塞"},  {true, -1, "已联机，行情堵塞"},
      {false, 2, "已联机，网络正常"},  {true, -3, "已联机，行情堵塞"},
  };
  for (const Step& s : steps) {
    GetRealDataClnt()->slowNetwork = s.congested;
    GetRealDataClnt()->lastActivity = GetTickCount() + 1000;
    Tick();
    EXPECT_EQ(form->Panel5->Tag, s.tag);
    EXPECT_EQ(std::string(form->Panel5->Hint().c_str()), s.hint);
  }
  // Congested from the start.
  form->Panel5->Tag = 0;
  Tick();
  EXPECT_EQ(form->Panel5->Tag, -1);
  EXPECT_EQ(form->ReLogin, nullptr);

  // A client missing: the indicator stands, the market clock follows UTC.
  delete GetRealDataClnt();
  SetRealDataClnt(nullptr);
  form->Panel5->Tag = 2;
  form->ReconnectTries = -1;
  clock->SetUtc(Utc(13, 47));
  Tick();
  EXPECT_EQ(form->Panel5->Tag, 2);
  EXPECT_EQ(form->MarketClock, 13 * 60 + 47);
}

TEST_F(MFrameTimersTest, PanesAreNotifiedOnTheirPeriodsAndChartsEveryTick) {
  std::vector<std::string> broadcast;
  Hooks().notifyPanesOfUpdate = [&](int code, STKPTR stk, int param, intptr_t extra) {
    broadcast.push_back(std::to_string(form->MainTimerTicks) + ":" + std::to_string(code) + "/" +
                        std::to_string(param) + " " + std::to_string(stk.market + stk.code) + " " +
                        std::to_string(extra));
  };
  Page({{"trend", 0x1001}, {"board", 0x2001}, {"kline", 0x1002}});
  form->ReconnectTries = -1;
  for (int t = 0; t < 5; ++t) Tick();
  // SortTime 3 and RefreshTime 4 from Setting.ini; the cycle mode is off.
  EXPECT_EQ(broadcast, (std::vector<std::string>{"3:8/1 0 0", "4:8/2 0 0"}));
  // The trend and K-line panes, last first, every tick, with the all-zero instrument.
  ASSERT_EQ(notes.size(), 10u);
  EXPECT_EQ(notes[0], "kline 8/3 0");
  EXPECT_EQ(notes[1], "trend 8/3 0");

  // The cycle mode on at tick 5: the first page turn at once, then every PageTime ticks.
  broadcast.clear();
  form->CycleQuotes = true;
  for (int t = 0; t < 4; ++t) Tick();
  EXPECT_EQ(broadcast, (std::vector<std::string>{"6:8/1 0 0", "6:8/0 0 0", "8:8/0 0 0", "8:8/2 0 0",
                                                 "9:8/1 0 0"}));
}

TEST_F(MFrameTimersTest, WheelScrollingSettlesIntoOneResubscription) {
  std::vector<std::string> seen;
  Hooks().clearWheelScroll = [&](TMultiViewChild* p) { seen.push_back("clear " + names[p]); };
  Hooks().updateQuoteSubscription = [&](bool onlyChanged) {
    seen.push_back(std::string("subscribe ") + (onlyChanged ? "1" : "0"));
  };
  Page({{"board1", 0x2001}, {"trend", 0x1001}, {"board2", 0x2001}});
  // Two notches 200 ms apart: the second restarts the wait.
  form->BoardScrollTick = GetTickCount();
  clock->Advance(200);
  form->Timer2Timer(nullptr);
  form->BoardScrollTick = GetTickCount();
  for (int ms : {30, 300, 349}) {
    clock->SetTickCount(form->BoardScrollTick + ms);
    form->Timer2Timer(nullptr);
  }
  EXPECT_TRUE(seen.empty());
  clock->Advance(1);
  form->Timer2Timer(nullptr);
  EXPECT_EQ(seen, (std::vector<std::string>{"clear board2", "clear board1", "subscribe 1"}));
  EXPECT_EQ(form->BoardScrollTick, 0u);
  form->Timer2Timer(nullptr);
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(MFrameTimersTest, TickerShowsEachItemOnceAndKeepsTheLast) {
  auto add = [&](int width, const char* text) {
    auto* node = static_cast<InfoLine*>(HeapAllocGuarded(static_cast<int>(std::strlen(text)) + 9));
    node->next = nullptr;
    node->width = width;
    std::strcpy(node->text, text);
    InfoLine** tail = &form->InfoLines;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
  };
  add(20, "first");
  add(10, "second");
  const int panel = form->Panel1->Width();
  ASSERT_GT(panel, 30);
  form->TickerOffset = 0;
  for (int i = 1; i < 20 + panel; ++i) form->Timer2Timer(nullptr);
  EXPECT_EQ(form->TickerOffset, 20 + panel - 1);
  EXPECT_STREQ(form->InfoLines->text, "first");
  form->Timer2Timer(nullptr);  // the first has passed: the next comes in near the right edge
  EXPECT_STREQ(form->InfoLines->text, "second");
  EXPECT_EQ(form->TickerOffset, panel - 30);
  while (form->TickerOffset != 0) form->Timer2Timer(nullptr);
  ASSERT_NE(form->InfoLines, nullptr);
  EXPECT_STREQ(form->InfoLines->text, "second");
  EXPECT_EQ(form->InfoLines->next, nullptr);
  form->Timer2Timer(nullptr);
  EXPECT_EQ(form->TickerOffset, 1);
}

TEST_F(MFrameTimersTest, TradingPanelIdleRules) {
  struct Case {
    const char* name;
    bool locked;
    int pageId;
    int lockMinutes, focusSeconds;  // the account's options
    DWORD idleMs;
    bool entryWaiting;
    const char* expected;
  } cases[] = {
      {"not logged in to trading", false, 11, 1, 3, 120000, true, ""},
      {"locked already", true, 12, 1, 3, 120000, true, ""},
      {"idle past the lock time", false, 12, 1, 3, 60000, true, "lock"},
      {"short of the lock time", false, 12, 2, 3, 119999, true, "click"},
      {"locking off, focus after the default 3 s", false, 14, 0, 3, 3000, true, "click"},
      {"focus too soon", false, 12, 0, 5, 4999, true, ""},
      {"entry not waiting", false, 12, 0, 3, 9000, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetTradingParams().AutoLockSystem = c.lockMinutes;
    GetTradingParams().FocusInputOrder = c.focusSeconds;
    std::string done;
    MFrameHooks& h = Hooks();
    const DWORD input = GetTickCount();  // the test clock stands still
    clock->Advance(c.idleMs - 1000);     // the tick itself is one second on
    h.tradePanelPageId = [&] { return c.pageId; };
    h.lastInputTick = [&] { return input; };
    h.lockTradePanel = [&] { done += "lock"; };
    h.keyboardEntryWaiting = [&] { return c.entryWaiting; };
    h.clickKeyboardEntry = [&] { done += "click"; };
    form->TradePanelLocked = c.locked;
    form->ReconnectTries = -1;
    Tick();
    EXPECT_EQ(done, c.expected);
  }
  form->TradePanelLocked = false;
  GetTradingParams() = TradingParams();
}

TEST_F(MFrameTimersTest, TheTickRunsTheAlertAndTradingWorkAndRescuesADisabledWindowInFront) {
  std::vector<std::string> seen;
  MFrameHooks& h = Hooks();
  h.alarmTimer = [&] { seen.push_back("alarm"); };
  h.tradeTimer = [&] { seen.push_back("trade"); };
  HWND front = nullptr;
  h.activeWindow = [&] { return front; };
  h.activateNextWindow = [&](HWND w) { seen.push_back(w == front ? "next" : "next?"); };
  form->ReconnectTries = -1;

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "#32770";
  RegisterClassA(&wc);
  wc.lpszClassName = "FrontTest";
  RegisterClassA(&wc);
  struct Case { const char* title; const char* cls; bool enabled; const char* expected; } cases[] = {
      {"属性", "#32770", false, "enabled"},
      {"属性", "FrontTest", false, "next"},
      {"提示", "#32770", false, "next"},
      {"属性", "#32770", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.title) + " " + c.cls);
    seen.clear();
    front = CreateWindowExA(0, c.cls, c.title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(front, nullptr);
    EnableWindow(front, c.enabled);
    Tick();
    std::string outcome;
    for (const std::string& s : seen)
      if (s != "alarm" && s != "trade") outcome += s;
    if (!c.enabled && IsWindowEnabled(front)) outcome += "enabled";
    EXPECT_EQ(outcome, c.expected);
    EXPECT_EQ(seen.back(), "trade");
    DestroyWindow(front);
  }
}

}  // namespace
