// Chart data agents over the generated market set: the first Shanghai instrument, live at
// 10:00, with the trend and bar files each test writes itself. Windows are message-only and
// record every UM_AGENT_DATA they are sent.
#include "client/market/data_agent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/display_prefs.h"
#include "client/foundation/ewnd.h"
#include "client/market/agent_requests.h"
#include "client/market/kline_files.h"
#include "client/market/main_form_flags.h"
#include "client/market/market_clock.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

using namespace market_testing;

// One delivered UM_AGENT_DATA message. The defaulted comparison lets a test compare a whole log
// with an expected vector, so order and repeats count as well as content.
struct Seen {
  HWND window;
  WPARAM code;
  LPARAM agent;
  bool operator==(const Seen&) const = default;
};

// The log belongs to the fixture and is shared by its windows, so the order of messages across
// different windows can be checked, not just what one window received.
class AgentWindow : public EWnd {
 public:
  explicit AgentWindow(std::vector<Seen>* log) : log_(log) { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != UM_AGENT_DATA) return EWnd::WindowProc(msg, wParam, lParam);
    // The entry is logged before onData runs, so messages that the handler itself sets off come
    // after the one that caused them.
    log_->push_back({hwnd, wParam, lParam});
    if (onData) onData();
    return 0;
  }
  // The subscriber value for mode 0 of Open and Release, where a window is named by its handle.
  intptr_t Id() const { return reinterpret_cast<intptr_t>(hwnd); }
  // Optional reaction to a message. It runs inside the agent's notification, so a test can open or
  // release agents at that moment.
  std::function<void()> onData;

 private:
  std::vector<Seen>* log_;
};

// The bytes of a record as they lie in memory, used to write data files. T has to be a plain
// record without pointers, since nothing is converted.
template <class T>
std::string Raw(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// A trend point whose open, high and low equal its price, so a later push shows up in Show as a
// difference between the four. The volume is the day's running total, and the amount is ten times
// it.
TRENDREC Point(int price, double volume, int openInterest = 0) {
  TRENDREC r{};
  r.price = r.open = r.high = r.low = price;
  r.volume = volume;
  r.amount = volume * 10;
  r.openInterest = openInterest;
  return r;
}

// A bar of a day in January 2026 with one price throughout and no time of day. Its amount stays
// zero.
KLINEREC DayBar(int day, int close, double volume) {
  KLINEREC b{};
  b.time = MakePackedTime(2026, 1, day);
  b.open = b.high = b.low = b.close = close;
  b.volume = volume;
  return b;
}

// "price/volume/open/high/low" of each point.
std::string Show(const TRENDREC* p, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    if (i) s += " ";
    // Volumes are cut to whole numbers, which keeps the expected strings short; the tests use
    // whole volumes here.
    s += std::to_string(p[i].price) + "/" + std::to_string(static_cast<int>(p[i].volume)) + "/" +
         std::to_string(p[i].open) + "/" + std::to_string(p[i].high) + "/" +
         std::to_string(p[i].low);
  }
  return s;
}

// One request an agent asked of the quote client.
struct Asked {
  const char* what;  // "bars", "ticks", "recent ticks", "trend"
  int market, code;
  int cycle, number;  // bars: the cycle and its count; recent ticks: the count
  intptr_t requester;
  int force = 0, moreHistory = 0;  // bars
};

// Stands in for the quote client: keeps what the agents ask, in order.
class RecordedRequests : public AgentRequests {
 public:
  void RequestKLines(int marketIndex, int codeIndex, int force, int cycle, int cycleMinutes,
                     int moreHistory, intptr_t requester) override {
    // The initialiser follows the field order of Asked, not the parameter order: force arrives
    // third but is stored after the requester, next to moreHistory.
    asked.push_back({"bars", marketIndex, codeIndex, cycle, cycleMinutes, requester, force,
                     moreHistory});
  }
  void RequestTicks(int marketIndex, int codeIndex, intptr_t requester) override {
    asked.push_back({"ticks", marketIndex, codeIndex, 0, 0, requester});
  }
  void RequestRecentTicks(int marketIndex, int codeIndex, int count,
                          intptr_t requester) override {
    asked.push_back({"recent ticks", marketIndex, codeIndex, 0, count, requester});
  }
  void RequestTrend(int marketIndex, int codeIndex, intptr_t requester) override {
    asked.push_back({"trend", marketIndex, codeIndex, 0, 0, requester});
  }
  std::vector<Asked> asked;
};

// Puts market, files, clock, quote and request client into a known state for each test. Agents,
// main form flags and hooks are global and outlive a test, so TearDown has to reset them.
class DataAgentTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    sh = MarketTable[kSH];
    code = sh->NameTable[0].code;
    stk = STKPTR(kSH, 0, 0);
    // Stored bars, ticks and trends of the generated set are removed, so an agent loads nothing
    // from these folders but what the test has written.
    for (const char* sub : {"day", "min1", "min5", "min60", "tick", "trend"}) {
      std::filesystem::remove_all(tree.Path(std::string("korlan/data/SH/") + sub));
    }
    LiveAt(10, 0);
    // The generated quote is cleared because bar agents build today's bar from it; leftover prices
    // would change the expected bars.
    quote() = REALDATA{};
    SetAgentRequests(&requests);
  }
  void TearDown() override {
    // Agents go first, while the request client and the windows still exist. The windows are
    // destroyed later as members, and by then no agent holds their handles.
    agent_testing::ResetAgents();
    MainFormT2Checked = MainFormKH1Checked = false;
    SetKLineRequestHook(nullptr);
    // The recorder is a member of the fixture, so the global pointer to it must be dropped before
    // the fixture dies.
    SetAgentRequests(nullptr);
    GeneratedSetTest::TearDown();
  }

  // Moves the market clock to a time on 7 January 2026, a Wednesday. The session date is updated
  // last, after the new server time is in place.
  void LiveAt(int hour, int minute) {
    sh->MarketState = 2;
    SetServerTime(*sh, DateTimeRec(2026, 1, 7, hour, minute, 0));
    UpdateSessionDate(*sh);
  }
  // The market's own quote row, not a copy. A test changes it and then pushes the same record, so
  // code that reads the table and code that reads the pushed quote see equal values.
  REALDATA& quote() { return sh->RealData[0]; }
  AgentWindow* NewWindow() {
    // Held by pointer, so the addresses handed out stay valid when the vector grows. A window
    // lives until the fixture ends, even after its agent is gone.
    windows.push_back(std::make_unique<AgentWindow>(&log));
    return windows.back().get();
  }
  // Writes the head and then the points back to back. A prevClose of 0 leaves the file without a
  // reference price.
  void WriteTrend(const std::vector<TRENDREC>& points, int prevClose = 1000) {
    TRENDHEAD h{};
    h.date = DateTimeRec(2026, 1, 7, 9, 30, 0);
    h.prevClose = prevClose;
    std::string bytes = Raw(h);
    for (const TRENDREC& p : points) bytes += Raw(p);
    ASSERT_TRUE(tree.WriteFile("korlan/data/SH/trend/" + code + ".tr4", bytes));
  }
  // Points 0 to 30 of the day: price 1000 + i, cumulative volume 100 (i + 1).
  void WriteMorningTrend() {
    std::vector<TRENDREC> points;
    // The last point is therefore price 1030 with a total volume of 3100, which later pushes have
    // to exceed to count as a trade.
    for (int i = 0; i <= 30; ++i) points.push_back(Point(1000 + i, 100.0 * (i + 1)));
    WriteTrend(points);
  }
  void WriteDayBars(const std::vector<KLINEREC>& bars) {
    std::string bytes;
    for (const KLINEREC& b : bars) bytes += Raw(b);
    ASSERT_TRUE(tree.WriteFile("korlan/data/SH/day/" + code + ".da2", bytes));
  }
  // What the agents asked since the last call, forgotten then.
  std::vector<Asked> TakeAsked() {
    std::vector<Asked> out;
    // The swap leaves the recorder empty, so the next call returns just what was asked in between.
    out.swap(requests.asked);
    return out;
  }
  // The cast holds for trend agents only. The pointer leads into the agent's own buffer, so the
  // tests fetch it again after a push.
  const TRENDREC* Trend(int agent, int* n) {
    const void* r = nullptr;
    CDataAgent::GetSeries(agent, &r, n);
    return static_cast<const TRENDREC*>(r);
  }
  const KLINEREC* Bars(int agent, int* n) {
    const void* r = nullptr;
    CDataAgent::GetSeries(agent, &r, n);
    return static_cast<const KLINEREC*>(r);
  }

  TMarketData* sh = nullptr;
  std::string code;
  STKPTR stk;
  RecordedRequests requests;
  std::vector<Seen> log;
  // Declared after the log, so the windows are destroyed before the log they write to.
  std::vector<std::unique_ptr<AgentWindow>> windows;
};

TEST_F(DataAgentTest, SharingAndRelease) {
  std::vector<AgentWindow*> w;
  // Windows 0 to 63 fill the first agent, 64 overflows into the second, and 65 is kept for the bar
  // agents.
  for (int i = 0; i < 66; ++i) w.push_back(NewWindow());

  // 64 windows share one agent; the 65th gets a second agent of the same series.
  const int first = CDataAgent::Open(stk, 0, 0, w[0]->Id(), 0);
  for (int i = 1; i < 64; ++i) ASSERT_EQ(CDataAgent::Open(stk, 0, 0, w[i]->Id(), 0), first);
  const int second = CDataAgent::Open(stk, 0, 0, w[64]->Id(), 0);
  EXPECT_NE(second, first);
  EXPECT_EQ(AgentAt(first).windowCount, 64u);
  EXPECT_EQ(AgentAt(second).windowCount, 1u);

  // Releasing a window of the first leaves the second alone; the freed room is taken again,
  // even by a window already subscribed (two subscriptions).
  CDataAgent::Release(first, w[3]->Id(), 0);
  CDataAgent::Release(first, w[65]->Id(), 0);  // not subscribed: no effect
  EXPECT_EQ(AgentAt(first).windowCount, 63u);
  EXPECT_EQ(AgentAt(second).windowCount, 1u);
  EXPECT_EQ(CDataAgent::Open(stk, 0, 0, w[64]->Id(), 0), first);

  // A bar agent rests on the trend agent as a dependent; a second bar agent joins it.
  const int bars5 = CDataAgent::Open(stk, 6, 5, w[65]->Id(), 0);
  // Agents are looked up by index again each time. A reference kept from before an Open could
  // dangle, since opening may move the array.
  const int trend = AgentAt(bars5).sourceAgent;
  ASSERT_GE(trend, 0);
  EXPECT_EQ(AgentAt(trend).seriesKind, 3);
  const int day = CDataAgent::Open(stk, 7, 1, w[65]->Id(), 0);
  EXPECT_EQ(AgentAt(day).sourceAgent, trend);
  EXPECT_EQ(AgentAt(trend).dependentCount, 2u);
  // The window is subscribed to the bar agents alone. The trend agent is kept alive by its two
  // dependents, so it must survive the first release below and go with the second.
  EXPECT_EQ(AgentAt(trend).windowCount, 0u);

  // Releasing the bar agents' last windows destroys them and, with its last dependent, the
  // trend agent; the array keeps its slots and the next open reuses the lowest free one.
  const int slots = DataAgentArray.GetCount();
  CDataAgent::Release(bars5, w[65]->Id(), 0);
  EXPECT_TRUE(AgentAt(trend).InUse());
  CDataAgent::Release(day, w[65]->Id(), 0);
  for (int a : {bars5, trend, day}) {
    EXPECT_FALSE(AgentAt(a).InUse()) << a;
    EXPECT_EQ(AgentAt(a).series, nullptr);
    EXPECT_EQ(AgentAt(a).sourceAgent, -1);
  }
  EXPECT_EQ(DataAgentArray.GetCount(), slots);
  // Another instrument cannot join an existing agent, so it needs a slot of its own, and three are
  // free.
  EXPECT_EQ(CDataAgent::Open(STKPTR(kSH, 0, 1), 0, 0, w[0]->Id(), 0), std::min({bars5, trend, day}));

  // A tick agent that took pushed ticks has a period above 0: an open with 0 gets another.
  const int ticks = CDataAgent::Open(stk, 1, 0, w[0]->Id(), 0);
  quote().last = 1001;
  quote().currentVolume = 5;
  // The push appends one tick, and the period counts the ticks appended since the load, so it goes
  // from 0 to 1.
  PushQuoteToAgents(stk, &quote(), kQuoteNewTrade);
  EXPECT_EQ(AgentAt(ticks).period, 1u);
  EXPECT_NE(CDataAgent::Open(stk, 1, 0, w[1]->Id(), 0), ticks);
}

TEST_F(DataAgentTest, NotificationOrderWindowsThenDependents) {
  WriteMorningTrend();
  AgentWindow* a = NewWindow();
  AgentWindow* b = NewWindow();
  AgentWindow* c = NewWindow();
  const int trend = CDataAgent::Open(stk, 3, 0, a->Id(), 0);
  ASSERT_EQ(CDataAgent::Open(stk, 3, 0, b->Id(), 0), trend);
  const int bars = CDataAgent::Open(stk, 6, 1, c->Id(), 0);
  ASSERT_EQ(AgentAt(bars).sourceAgent, trend);
  // A handler may open and release agents while it is being notified.
  b->onData = [&] {
    // A bar agent of another instrument also needs its own trend agent, so this can add two slots
    // and move the array in the middle of the notification.
    const int other = CDataAgent::Open(STKPTR(kSH, 0, 1), 6, 5, b->Id(), 0);
    CDataAgent::Release(other, b->Id(), 0);
  };

  quote().last = 1100;
  // Above the file's last total of 3100, so the push is taken as a new trade.
  quote().volume = 3500;
  PushQuoteToAgents(stk, &quote(), kQuoteNewTrade);
  // The window of the bar agent is told once, through the trend agent. The push does not notify
  // the bar agent a second time on its own.
  const std::vector<Seen> pushed = {{a->hwnd, 0, trend}, {b->hwnd, 0, trend}, {c->hwnd, 0, bars}};
  EXPECT_EQ(log, pushed);

  // Reloading a bar agent reloads its source first, which notifies the bar agent's windows too.
  log.clear();
  CDataAgent::Reload(bars);
  const std::vector<Seen> reloaded = {{a->hwnd, 100, trend}, {b->hwnd, 100, trend},
                                      {c->hwnd, 100, bars}, {c->hwnd, 100, bars}};
  EXPECT_EQ(log, reloaded);
}

// Each case loads the same three points and pushes one quote. The expected strings show that
// minute 9:31 belongs to point 2 and 9:33 to point 4, so a push at 9:33 must also fill point 3
// with the last known price and volume.
TEST_F(DataAgentTest, TrendPushesFillGapsAndAskAgain) {
  struct Case {
    const char* name;
    int hour, minute;     // market time of the push
    int marketKind;       // -1 as generated
    // With such a type a total below the last point is accepted. In its case the last point goes
    // from 300 to 150, and the point before it drops from 200 to 100, so the running totals still
    // rise.
    bool priceTick;       // the type counts price changes as trades
    int last;
    double volume;
    float tradeVolume;
    // In the futures cases the open interest moves from 0 to 30. A trade of 10 cannot explain
    // that, so trades were missed and the trend is asked for; a trade of 40 can.
    int openInterest;
    uint32_t flags;
    const char* points;
    bool asksTrend;
  } cases[] = {
      {"two minutes on: the minute between is filled", 9, 33, -1, false, 1010, 400, 100, 0,
       kQuoteNewTrade,
       "1000/100/1000/1000/1000 1001/200/1001/1001/1001 1002/300/1002/1002/1002 "
       "1002/300/1002/1002/1002 1010/400/1010/1010/1010",
       false},
      {"same minute: the last point moves", 9, 31, -1, false, 1005, 350, 50, 0, kQuoteNewTrade,
       "1000/100/1000/1000/1000 1001/200/1001/1001/1001 1005/350/1002/1005/1002", false},
      {"no new trade", 9, 33, -1, false, 1010, 400, 100, 0, 0,
       "1000/100/1000/1000/1000 1001/200/1001/1001/1001 1002/300/1002/1002/1002", false},
      {"volume below the last point", 9, 31, -1, false, 1005, 250, 50, 0, kQuoteNewTrade,
       "1000/100/1000/1000/1000 1001/200/1001/1001/1001 1002/300/1002/1002/1002", false},
      {"price tick: the previous minute falls back", 9, 31, -1, true, 1005, 150, 50, 0,
       kQuoteNewTrade,
       "1000/100/1000/1000/1000 1001/100/1001/1001/1001 1005/150/1002/1005/1002", false},
      {"futures: open interest moved beyond the trade", 9, 33, 1, false, 1010, 400, 10, 30,
       kQuoteNewTrade,
       "1000/100/1000/1000/1000 1001/200/1001/1001/1001 1002/300/1002/1002/1002 "
       "1002/300/1002/1002/1002 1010/400/1010/1010/1010",
       true},
      {"futures: the trade covers the open interest", 9, 33, 1, false, 1010, 400, 40, 30,
       kQuoteNewTrade,
       "1000/100/1000/1000/1000 1001/200/1001/1001/1001 1002/300/1002/1002/1002 "
       "1002/300/1002/1002/1002 1010/400/1010/1010/1010",
       false},
      {"outside trading hours", 16, 0, -1, false, 1010, 400, 100, 0, kQuoteNewTrade,
       "1000/100/1000/1000/1000 1001/200/1001/1001/1001 1002/300/1002/1002/1002", false},
  };
  // Kept before the loop because the cases overwrite both values. Cases that do not set them get
  // the generated ones back.
  const uint8_t kind = sh->Info.marketKind;
  const uint8_t typeCode = sh->Info.types[sh->NameTable[0].typeIndex].typeCode;
  WriteTrend({Point(1000, 100), Point(1001, 200), Point(1002, 300)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without agents, the Open below has to read the file again, so no case inherits points from
    // the one before.
    agent_testing::ResetAgents();
    TakeAsked();
    log.clear();
    sh->Info.marketKind = c.marketKind < 0 ? kind : static_cast<uint8_t>(c.marketKind);
    sh->Info.types[sh->NameTable[0].typeIndex].typeCode = c.priceTick ? 10 : typeCode;
    // The case before may have left the clock elsewhere, such as 16:00. Loading at 9:33 is late
    // enough for all three file points.
    LiveAt(9, 33);
    // The row still holds the push of the previous case, which must not flow into this load.
    quote() = REALDATA{};
    AgentWindow* w = NewWindow();
    const int trend = CDataAgent::Open(stk, 3, 0, w->Id(), 0);
    int n = 0;
    // A missing series gives -1 here, so a null buffer cannot pass with a matching count.
    ASSERT_EQ(Trend(trend, &n) ? n : -1, 3);

    LiveAt(c.hour, c.minute);
    REALDATA& q = quote();
    q.last = c.last;
    q.volume = c.volume;
    q.amount = c.volume * 10;
    q.currentVolume = c.tradeVolume;
    q.openInterest = c.openInterest;
    PushQuoteToAgents(stk, &q, c.flags);
    const TRENDREC* p = Trend(trend, &n);
    EXPECT_EQ(Show(p, n), c.points);
    // The window gets code 0 in every case, also when the push left the points as they were, as
    // outside trading hours.
    const std::vector<Seen> sent = {{w->hwnd, 0, trend}};
    EXPECT_EQ(log, sent);
    const std::vector<Asked> asked = TakeAsked();
    // The list was emptied before the agent was opened, so a count of 0 also says that opening it
    // asked for nothing.
    ASSERT_EQ(asked.size(), c.asksTrend ? 1u : 0u);
    if (c.asksTrend) {
      EXPECT_STREQ(asked[0].what, "trend");
      EXPECT_EQ(asked[0].market, kSH);
      EXPECT_EQ(asked[0].code, 0);
      // Requests carry the agent's tag, not a window handle.
      EXPECT_EQ(asked[0].requester, static_cast<intptr_t>(AgentAt(trend).requestTag));
    }
  }
  sh->Info.marketKind = kind;
  sh->Info.types[sh->NameTable[0].typeIndex].typeCode = typeCode;
}

TEST_F(DataAgentTest, TrendWithoutOpeningPriceLoadsAgainOnceTraded) {
  // Neither the head nor the quote knows a reference price when the trend is loaded.
  WriteTrend({Point(0, 0), Point(1001, 200), Point(1002, 300)}, 0);
  AgentWindow* w = NewWindow();
  const int trend = CDataAgent::Open(stk, 3, 0, w->Id(), 0);
  int n = 0;
  // With no reference price to be found, the first point stays at 0. That is the state the push
  // below has to notice.
  ASSERT_EQ(Val(Trend(trend, &n)[0].price), 0);
  LiveAt(9, 31);
  quote().prevClose = 990;
  quote().volume = 250;  // no new trade, below the last point: nothing else changes
  // The push loads the trend again, now with 990 from the quote as the first price. The load
  // replaces the whole series, so the windows get 100 instead of 0.
  PushQuoteToAgents(stk, &quote(), 0);
  const TRENDREC* p = Trend(trend, &n);
  EXPECT_EQ(Val(p[0].price), 990);
  EXPECT_EQ(TakeAsked().size(), 0u);  // loaded again without requests
  const std::vector<Seen> sent = {{w->hwnd, 100, trend}};
  EXPECT_EQ(log, sent);
}

TEST_F(DataAgentTest, TickPushesAppendTrades) {
  const uint8_t kind = sh->Info.marketKind;
  // Treated as futures, so changes of the open interest are compared with the traded volume.
  sh->Info.marketKind = 1;
  AgentWindow* w = NewWindow();
  const int ticks = CDataAgent::Open(stk, 1, 0, w->Id(), 0);
  struct Push {
    int openInterest;
    float volume;
    uint32_t flags;
    int direction;
    int storedVolume;
    bool asksTicks;
  } pushes[] = {
      {100, 5, kQuoteNewTrade | kQuoteBuyTrade, 0, 5, false},   // the first: no direction
      {130, 10, kQuoteNewTrade | kQuoteSellTrade, 2, 30, true},  // interest moved by 30
      {131, 4, kQuoteNewTrade, 3, 4, false},
      {140, 4, 0, -1, 0, false},  // not a trade: nothing appended
  };
  int expected = 0;
  for (const Push& p : pushes) {
    SCOPED_TRACE(p.openInterest);
    // Drops what the open or the previous push asked, so the count below belongs to this push.
    TakeAsked();
    quote().last = 1000 + p.openInterest;
    quote().openInterest = p.openInterest;
    quote().currentVolume = p.volume;
    PushQuoteToAgents(stk, &quote(), p.flags);
    if (p.direction >= 0) ++expected;
    int n = 0;
    const void* r = nullptr;
    CDataAgent::GetSeries(ticks, &r, &n);
    ASSERT_EQ(n, expected);
    if (p.direction >= 0) {
      const TICKREC& t = static_cast<const TICKREC*>(r)[n - 1];
      EXPECT_EQ(t.direction, p.direction);
      EXPECT_EQ(Val(t.volume), p.storedVolume);
      EXPECT_EQ(Val(t.price), 1000 + p.openInterest);
    }
    const std::vector<Asked> asked = TakeAsked();
    ASSERT_EQ(asked.size(), p.asksTicks ? 1u : 0u);
    if (p.asksTicks) {
      EXPECT_STREQ(asked[0].what, "ticks");
      EXPECT_EQ(asked[0].market, kSH);
      EXPECT_EQ(asked[0].code, 0);
      EXPECT_EQ(asked[0].requester, static_cast<intptr_t>(AgentAt(ticks).requestTag));
    }
  }
  // The first trade adds to no sums; the others by their direction.
  EXPECT_FLOAT_EQ(AgentAt(ticks).buyVolume, 2);
  EXPECT_FLOAT_EQ(AgentAt(ticks).sellVolume, 32);
  EXPECT_DOUBLE_EQ(AgentAt(ticks).volumeSum, 34);
  sh->Info.marketKind = kind;
}

TEST_F(DataAgentTest, BarsOfEveryCycleFollowPushedQuotes) {
  WriteMorningTrend();
  WriteDayBars({DayBar(5, 990, 1000), DayBar(6, 995, 1000)});
  const int unit = sh->NameTable[0].volumeUnit ? sh->NameTable[0].volumeUnit : 1;
  // The expected volumes below are in units of 100, so the test stops here if the generated
  // instrument has another unit.
  ASSERT_EQ(unit, 100);
  // The push raises the day's total from 3100 to 3600. Bars that begin after the last file point
  // get 500 / 100 = 5, while bars that cover the day so far get 3600 / 100 = 36. The week adds its
  // two file days, 2000 / 100 = 20.
  struct Case {
    int kind;
    uint32_t period;
    int count;
    PackedTime lastTime;
    // Minute bars close at the trend's last price of 1030. Day and week bars take today from the
    // quote, which is still empty, and close at 1000.
    int closeBefore;
    double volumeAfter;  // of the last bar
  } cases[] = {
      // 31 one-minute bars from 09:31; the one ending 10:01 takes the new trade of 500.
      {6, 1, 31, MakePackedTime(2026, 1, 7, 10, 1), 1030, 5},
      {6, 5, 7, MakePackedTime(2026, 1, 7, 10, 1), 1030, 5},
      {6, 15, 3, MakePackedTime(2026, 1, 7, 10, 1), 1030, 5},
      {6, 30, 2, MakePackedTime(2026, 1, 7, 10, 1), 1030, 5},
      {6, 60, 1, MakePackedTime(2026, 1, 7, 10, 1), 1030, 36},
      // Two file days and today's bar from the quote.
      {7, 1, 3, MakePackedTime(2026, 1, 7), 1000, 36},
      // The week of the file days goes on with today: file volume + today's.
      {8, 1, 1, MakePackedTime(2026, 1, 7), 1000, 20 + 36},
  };
  std::vector<int> agents;
  for (const Case& c : cases) agents.push_back(CDataAgent::Open(stk, c.kind, c.period, NewWindow()->Id(), 0));
  for (size_t i = 0; i < std::size(cases); ++i) {
    int n = 0;
    const KLINEREC* b = Bars(agents[i], &n);
    ASSERT_EQ(n, cases[i].count) << i;
    EXPECT_EQ(Val(b[n - 1].close), cases[i].closeBefore) << i;
  }

  // Each build says from which bar on it changed the series: a window that copied the bars
  // before keeps those below it.
  std::vector<std::vector<KLINEREC>> before;
  std::vector<uint64_t> stamps;
  for (const int agent : agents) {
    int n = 0;
    const KLINEREC* b = Bars(agent, &n);
    // A copy, because the push rebuilds the bars in the agent's own buffer.
    before.emplace_back(b, b + n);
    stamps.push_back(AgentAt(agent).changeStamp);
    EXPECT_NE(AgentAt(agent).changeStamp, 0u);
    // A load may have moved anything, so the first change reaches back to record 0.
    EXPECT_EQ(AgentAt(agent).changedFrom, 0);
  }
  quote().last = 1500;
  // The high is set as well, since today's bar in the day and week series comes from the quote.
  quote().high = 1500;
  quote().volume = 3600;
  quote().amount = 36000;
  quote().currentVolume = 500;
  PushQuoteToAgents(stk, &quote(), kQuoteNewTrade);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.period));
    int n = 0;
    const KLINEREC* b = Bars(agents[i], &n);
    const CDataAgent& a = AgentAt(agents[i]);
    // The stamp before the push is the prior one now, so one push makes exactly one change. A
    // second rebuild would force windows with the old stamp to copy the whole series.
    EXPECT_EQ(a.priorStamp, stamps[i]);
    EXPECT_GT(a.changeStamp, stamps[i]);
    // This has to hold before the comparison below, which reads that many bars from both the old
    // copy and the new series.
    ASSERT_LE(a.changedFrom, std::min<int>(n, static_cast<int>(before[i].size())));
    EXPECT_EQ(std::memcmp(b, before[i].data(), a.changedFrom * sizeof(KLINEREC)), 0);
    // The first file day stays; the build starts at the last one, which it may continue.
    if (c.kind == 7) {
      EXPECT_EQ(a.changedFrom, 1);
    }
    ASSERT_EQ(n, c.count);
    EXPECT_EQ(Val(b[n - 1].time), c.lastTime);
    EXPECT_EQ(Val(b[n - 1].close), 1500);
    EXPECT_EQ(Val(b[n - 1].high), 1500);
    EXPECT_DOUBLE_EQ(b[n - 1].volume, c.volumeAfter);
  }
}

// When the file already has a bar for today, it is kept and the quote is not used. The count stays
// at 2, so today is not added a second time either.
TEST_F(DataAgentTest, DayBarOfTheFileWinsOverTheQuote) {
  WriteMorningTrend();
  WriteDayBars({DayBar(6, 995, 1000), DayBar(7, 777, 1000)});
  const int day = CDataAgent::Open(stk, 7, 1, NewWindow()->Id(), 0);
  quote().last = 1500;
  quote().volume = 3600;
  PushQuoteToAgents(stk, &quote(), kQuoteNewTrade);
  int n = 0;
  const KLINEREC* b = Bars(day, &n);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(Val(b[1].time), MakePackedTime(2026, 1, 7));
  EXPECT_EQ(Val(b[1].close), 777);
}

TEST_F(DataAgentTest, HistoryRepliesRefreshTheAgentsTheyConcern) {
  struct Agent {
    const char* name;
    int kind;
    uint32_t period;
  } opened[] = {{"m1", 6, 1},  {"m3", 6, 3},   {"m5", 6, 5},   {"m15", 6, 15}, {"m60", 6, 60},
                {"m120", 6, 120}, {"day", 7, 1}, {"week", 8, 1}, {"trend", 3, 0}, {"ticks", 1, 0},
                {"recent", 2, 0}};
  // Filled in the order of the table above, because the lambda below pairs window i with name i.
  std::vector<AgentWindow*> w;
  for (const Agent& a : opened) {
    w.push_back(NewWindow());
    CDataAgent::Open(stk, a.kind, a.period, w.back()->Id(), 0);
  }
  auto notified = [&] {
    std::string s;
    for (size_t i = 0; i < w.size(); ++i) {
      for (const Seen& seen : log) {
        if (seen.window == w[i]->hwnd) {
          s += std::string(s.empty() ? "" : " ") + opened[i].name + ":" + std::to_string(seen.code);
          // The first message of a window is enough. The result follows the table, not the order
          // of delivery.
          break;
        }
      }
    }
    return s;
  };
  // A bar reply concerns the agents built from that stored bar size: 3-minute bars rest on
  // 1-minute ones, 15 on 5, 120 on 60, and weeks on days.
  struct Reply {
    int kind;
    uint32_t period;
    const char* notified;
  } replies[] = {
      {6, 1, "m1:40 m3:40"},
      {6, 5, "m5:40 m15:40"},
      {6, 60, "m60:40 m120:40"},
      {7, 1, "day:40 week:40"},
      // The trend agent passes the code on to the bar agents resting on it.
      {3, 0, "m1:40 m3:40 m5:40 m15:40 m60:40 m120:40 day:40 week:40 trend:40"},
      {1, 0, "ticks:40"},
      {2, 0, "recent:40"},
  };
  for (const Reply& r : replies) {
    log.clear();
    RefreshAgentsOfStk(stk, r.kind, r.period, 40, 0);
    EXPECT_EQ(notified(), r.notified) << r.kind << "/" << r.period;
  }

  // 255 of a bar reply: the bar agent loads again, asks for the next chunk and sends 0.
  static std::vector<KLineRequest> asked;
  asked.clear();
  SetKLineRequestHook([](const KLineRequest& request) { asked.push_back(request); });
  log.clear();
  RefreshAgentsOfStk(stk, 6, 5, 255, 0);
  EXPECT_EQ(notified(), "m5:0 m15:0");
  // One request from the 5-minute agent and one from the 15-minute agent, as both are fed by the
  // 5-minute file.
  ASSERT_EQ(asked.size(), 2u);
  for (const KLineRequest& request : asked) EXPECT_EQ(request.option, 1);
}

TEST_F(DataAgentTest, RequestMoreAsksForTheStoredBarSize) {
  // The client's bar file of the cycle (DataRequestsTest.CycleChoosesTheBarFile) gives the
  // stored bar size.
  const struct {
    int kind;
    uint32_t period;
    int cycle;  // 0: nothing asked
    int number;
  } cases[] = {
      {6, 1, kCycleMin1, 1},     {6, 3, kCycleMin1, 3},   {6, 15, kCycleMin5, 3},
      {6, 30, kCycleMin5, 6},    {6, 120, kCycleMin60, 2}, {6, 7, kCycleMin1, 7},
      {7, 1, kCycleDay, 1},      {7, 5, kCycleDay, 5},    {8, 1, kCycleWeek, 1},
      {9, 1, kCycleMonth, 1},    {10, 1, kCycleQuarter, 1}, {5, 0, 0, 0},
      {11, 0, 0, 0},
  };
  const intptr_t window = NewWindow()->Id();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.period));
    const int agent = CDataAgent::Open(stk, c.kind, c.period, window, 0);
    // Opening may ask for bars itself. Those requests are dropped so that the check sees
    // RequestMore alone.
    TakeAsked();
    CDataAgent::RequestMore(agent);
    const std::vector<Asked> asked = TakeAsked();
    ASSERT_EQ(asked.size(), c.cycle ? 1u : 0u);
    if (c.cycle) {
      EXPECT_STREQ(asked[0].what, "bars");
      EXPECT_EQ(asked[0].market, kSH);
      EXPECT_EQ(asked[0].code, 0);
      EXPECT_EQ(asked[0].cycle, c.cycle);
      EXPECT_EQ(asked[0].number, c.number);
      EXPECT_EQ(asked[0].force, 0);
      EXPECT_EQ(asked[0].moreHistory, 1);  // older bars than the series has
      EXPECT_EQ(asked[0].requester, static_cast<intptr_t>(AgentAt(agent).requestTag));
    }
    CDataAgent::Release(agent, window, 0);
  }
  // A full series asks for nothing more.
  WriteDayBars({DayBar(5, 990, 1000), DayBar(6, 995, 1000)});
  const int day = CDataAgent::Open(stk, 7, 1, window, 0);
  const int saved = MaxDataRecords;
  // The limit is lowered to the number of bars the agent has, so the series counts as full. It is
  // global and is put back before the check.
  MaxDataRecords = AgentAt(day).count;
  TakeAsked();
  CDataAgent::RequestMore(day);
  MaxDataRecords = saved;
  EXPECT_EQ(TakeAsked().size(), 0u);
}

TEST_F(DataAgentTest, MainFormFlagsLimitTheBars) {
  WriteMorningTrend();
  WriteDayBars({DayBar(5, 990, 1000), DayBar(6, 995, 1000)});
  const struct {
    bool historyOnly, halve;
    int kind, count;
  } cases[] = {
      {false, false, 7, 3}, {true, false, 7, 2}, {false, true, 7, 1},
      {false, false, 6, 31}, {true, false, 6, 0}, {false, true, 6, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.historyOnly ? " T2" : "") + (c.halve ? " KH1" : ""));
    // The flags must be set before Open, where the bars are loaded. The Release at the end
    // destroys the agent, so the next case loads again instead of joining it.
    MainFormT2Checked = c.historyOnly;
    MainFormKH1Checked = c.halve;
    const intptr_t window = NewWindow()->Id();
    const int agent = CDataAgent::Open(stk, c.kind, 1, window, 0);
    EXPECT_EQ(AgentAt(agent).count, c.count);
    CDataAgent::Release(agent, window, 0);
  }
}

// Today's minute-bar times are kept per market, type, session date and FridayEx minute, a few
// sets at a time. Asked at random while dates, sessions, FridayEx minutes and the trend's extent
// change, they must be the times worked out minute by minute.
TEST_F(DataAgentTest, KeptMinuteBarTimesFollowEveryInput) {
  // A fixed seed makes the run repeatable: a failing step number leads to the same state each
  // time.
  uint32_t seed = 11;
  // A number from 0 to n - 1, so n must not be 0; callers guard counts with max. The lowest 8 bits
  // are dropped because they repeat in short cycles in this kind of generator.
  auto rnd = [&seed](int n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  const int markets[] = {kSH, kQH, kWP};
  const std::vector<TRENDREC> points = {Point(1000, 100), Point(1001, 200), Point(1002, 300)};
  // Full size even for three points, because that is the room TrendToMinuteBars demands of its
  // caller.
  std::vector<KLINEREC> out(kAgentMinuteBars);
  const std::string fridayFile = "korlan/cfg/FridayEx.ini";
  const std::string savedFriday = tree.ReadFile(fridayFile);
  for (int step = 0; step < 300; ++step) {
    const int index = markets[rnd(3)];
    TMarketData& m = *MarketTable[index];
    MKTTYPE& type = m.Info.types[rnd(std::max<int>(m.Info.typeCount, 1))];
    switch (rnd(8)) {
      case 0:
        // Days stop at 28, so the date is valid in both January and February.
        m.SessionDate = DateTimeRec(2026, 1 + rnd(2), 1 + rnd(28));
        break;
      case 1:
        // A session moved in place: the type entry is the same object.
        if (type.sessionCount > 0) type.sessionOpen[0] = static_cast<uint16_t>(type.sessionOpen[0] + rnd(3) - 1);
        break;
      case 2:
        ASSERT_TRUE(tree.WriteFile(fridayFile, std::string("[") + m.Info.shortName +
                                                   "]\r\nFlag=1\r\nValue=" + std::to_string(100 + rnd(200)) + "\r\n"));
        // The changed file takes effect only once it is loaded again, and the load takes all three
        // calendar files together.
        CWorkdayMgr::Instance()->Load("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");
        break;
      case 3:
        m.MarketState = rnd(3) ? 2 : 0;
        type.trendIndex = static_cast<uint16_t>(rnd(std::max<int>(type.trendPointCount, 1)));
        break;
      // Half of the draws change nothing, so times kept from earlier steps are also asked for
      // again with the same inputs.
      default:
        break;
    }
    // The row may have another type than the one just changed, so kept times of untouched types
    // are checked as well.
    const int row = rnd(m.InstrumentCount);
    const int count = TrendToMinuteBars(STKPTR(index, 0, row), points.data(), static_cast<int>(points.size()), out.data());
    const int typeIndex = m.NameTable[row].typeIndex;
    const int fridayEx = GetFridayExValue(m);
    for (int k = 0; k < count; ++k) {
      const int minute = IndexToMinute(m, k, typeIndex);
      DateTimeRec t(m.SessionDate.year, m.SessionDate.month, m.SessionDate.day, minute / 60, minute % 60, 0);
      // Turns the trading date into the calendar date, which can differ for night sessions, before
      // the minute is added.
      TradeTimeToCalendar(t, t, fridayEx);
      // A bar is stamped with the end of its minute, one after its start. The carry is done by
      // hand: a start of 23:59 becomes 0:00 of the next day.
      if (++t.minute == 60) {
        t.minute = 0;
        if (++t.hour == 24) {
          t.hour = 0;
          t.NextDay();
        }
      }
      ASSERT_EQ(Val(out[k].time), t.ToPacked()) << "step " << step << " market " << index << " bar " << k;
    }
  }
  // Both the file and the loaded calendar are put back, since the calendar manager is shared with
  // other tests.
  ASSERT_TRUE(tree.WriteFile(fridayFile, savedFriday));
  CWorkdayMgr::Instance()->Load("..\\cfg\\holiday.ini", "..\\cfg\\exwkday.ini", "..\\cfg\\FridayEx.ini");
}

// The count n matters for cycles 3 and 12 alone, giving 7 minutes and 4 days here. Cycles 8 and 0
// both give single days.
TEST(AgentCycles, CycleToAgentKind) {
  const struct {
    int cycle, n, kind;
    uint32_t period;
  } cases[] = {{1, 0, 6, 1},  {2, 0, 6, 3},  {3, 7, 6, 7},  {4, 0, 6, 5},  {5, 0, 6, 15},
               {6, 0, 6, 30}, {7, 0, 6, 60}, {13, 0, 6, 120}, {14, 0, 6, 240}, {9, 0, 8, 1},
               {10, 0, 9, 1}, {11, 0, 10, 1}, {12, 4, 7, 4},  {8, 0, 7, 1},   {0, 0, 7, 1}};
  for (const auto& c : cases) {
    // No case expects these start values, so an output that was not written fails the check.
    int kind = -1;
    uint32_t period = 0;
    CycleToAgentKind(c.cycle, c.n, &kind, &period);
    EXPECT_EQ(kind, c.kind) << c.cycle;
    EXPECT_EQ(period, c.period) << c.cycle;
  }
}

}  // namespace
