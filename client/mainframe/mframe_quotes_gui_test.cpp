// Pushed quotes through the real push client into the main form: the order of the stages and
// the latency recorder's file; the order entry's price rule; the clock's day turn for the
// alerts; market states; view records; the panes' broadcast; the restart demand.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/time_recorder.h"
#include "client/mainframe/mframe_live_test_support.h"
#include "client/net/quote_update_ring.h"
#include "client/pages/child_view.h"
#include "client/pages/view_attr.h"
#include "client/trade/stop_monitor.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"

namespace {

using live_testing::QuoteRecord;
using live_testing::StaticRecord;

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : "; ") + s;
  return out;
}

class NotedPane : public TMultiViewChild {
 public:
  NotedPane(TMultiViewMain* page, std::vector<std::string>* notes, std::string name, uint16_t type, bool shown)
      : TMultiViewChild(page), notes_(notes), name_(std::move(name)) {
    ViewType = type;
    Shown = shown;
  }
  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override {
    notes_->push_back(name_ + " " + std::to_string(code) + " " + std::to_string(stk.market) + "/" +
                      std::to_string(stk.code) + " " + std::to_string(param) + " " + std::to_string(extra != 0));
    return 0;
  }

 private:
  std::vector<std::string>* notes_;
  std::string name_;
};

// The stop monitor's one call out that runs on every quote of a trading market.
class NotedPositionList : public PositionListView {
 public:
  explicit NotedPositionList(std::vector<std::string>* notes) : notes_(notes) {}
  bool ShowsPositions() override {
    notes_->push_back("stops");
    return false;
  }

 private:
  std::vector<std::string>* notes_;
};

// A chart's window on an agent.
class AgentWindow : public EWnd {
 public:
  explicit AgentWindow(std::vector<std::string>* notes) : notes_(notes) { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    if (msg == UM_AGENT_DATA) notes_->push_back("agents");
    return EWnd::WindowProc(msg, w, l);
  }

 private:
  std::vector<std::string>* notes_;
};

class QuoteUpdateTest : public live_testing::LiveDataFixture {
 protected:
  void SetUp() override {
    LiveDataFixture::SetUp();
    SetPositionListView(&positionList);
    MFrameHooks& h = Hooks();
    h.orderEntryLayout = [this] { return layout; };
    h.orderEntryPriceText = [this] { return priceText.c_str(); };
    h.refreshOrderEntryPrice = [this](STKPTR s, const REALDATA* q) {
      Note("order entry " + std::to_string(s.code) + " " + std::to_string(q ? q->last : -1));
    };
    h.alertsOn = [this] { return alertsOn; };
    h.checkAlertQuote = [this](STKPTR s, const REALDATA*) { Note("alerts " + std::to_string(s.code)); };
    h.quoteStripVisible = [this] { return stripVisible; };
    h.repaintQuoteStripCell = [this](STKPTR s) { Note("strip " + std::to_string(s.code)); };
    h.updateQuoteSubscription = [this](bool only) { Note(std::string("subscribe ") + (only ? "1" : "0")); };
    h.clearAlertTriggers = [this] {
      Note("clear alerts");
      return alertEngine;
    };
    h.layoutQuoteStrip = [this](int v) { Note("layout strip " + std::to_string(v)); };
    h.toggleTrendMode = [this](TMultiViewChild* v) { Note(std::string("toggle ") + (v == page->ActivePane() ? "active" : "?")); };
  }
  void TearDown() override {
    SetPositionListView(nullptr);
    TimeRecorder::Instance()->Stop();
    LiveDataFixture::TearDown();
    if (savedLoad) TMultiViewMain::LoadPageFile = savedLoad;
  }
  void Note(std::string s) { notes.push_back(std::move(s)); }
  void AddPane(const char* name, uint16_t type, bool shown) {
    panes.push_back(std::make_unique<NotedPane>(page, &notes, name, type, shown));
  }
  void AddAgent(const STKPTR& s) {
    CDataAgent a{};
    a.instrument = s;
    a.seriesKind = 0;
    a.windowCount = 1;
    a.windows[0] = agentWindow.hwnd;
    DataAgentArray.Add(a);
  }
  // The quote update of one instrument, sent as the push client sends it.
  void SendQuote(const STKPTR& s, int sub = 5) {
    SendMessageA(form->Handle(), UM_DATA_NOTIFY, MAKEWPARAM(sub, 1),
                 reinterpret_cast<LPARAM>(QuoteUpdateRing::Instance().Put(s, 1)));
  }

  std::vector<std::string> notes;
  NotedPositionList positionList{&notes};
  AgentWindow agentWindow{&notes};
  int layout = 1;
  std::string priceText;
  bool alertsOn = true;
  bool stripVisible = true;
  bool alertEngine = true;
  bool (*savedLoad)(TMultiViewMain*) = nullptr;
};

TEST_F(QuoteUpdateTest, PushedQuotesRunEveryStageInOrderAndTheRecorderMarksEach) {
  AddPane("hidden", 0x1002, false);
  AddPane("board", 0x2001, true);
  AddPane("chart", 0x1002, true);
  form->OrderContract = Stk(1, 0);
  AddAgent(Stk(1, 0));
  AddAgent(Stk(1, 2));  // another instrument's
  TimeRecorder::Instance()->Start();

  Push(live_testing::PushFrame(QuoteRecord(2400, "m2405", 3100)));
  EXPECT_EQ(Join(notes),
            "chart 0 1/0 0 1; board 0 1/0 0 1; stops; order entry 0 3100; alerts 0; agents; strip 0");

  // The static block: every stage but the stop monitor.
  notes.clear();
  Push(live_testing::PushFrame(StaticRecord(2400, "m2405")));
  EXPECT_EQ(Join(notes), "chart 0 1/0 0 1; board 0 1/0 0 1; order entry 0 3100; alerts 0; agents; strip 0");

  TimeRecorder::Instance()->Stop();
  TimeRecorder::Instance()->SaveCsv("..\\latency");
  std::istringstream csv(tree.ReadFile("korlan/latency/Data_0.csv"));
  std::vector<std::string> items;
  for (std::string line; std::getline(csv, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Past the legend, whose lines explain the marks.
    if (line.rfind("(S)", 0) == 0 && line.find(", (0)") != std::string::npos) items.push_back(line);
  }
  // The push client's mark (0), then the form's seven, on one line per record.
  const std::regex marks(R"(\(S\)m2405, \(0\)[0-9:.]+, \(1\)\d+, \(2\)\d+, \(3\)\d+, \(4\)\d+, \(5\)\d+, \(6\)\d+, \(7\)\d+)");
  ASSERT_EQ(items.size(), 2u);
  for (const std::string& line : items) EXPECT_TRUE(std::regex_match(line, marks)) << line;
}

TEST_F(QuoteUpdateTest, AQuoteOfARowNoLongerInTheTableIsDroppedBeforeAnyStage) {
  AddPane("chart", 0x1002, true);
  form->OrderContract = Stk(1, 4);
  kwin::testing::LogCapture log;
  TimeRecorder::Instance()->Start();
  MarketTable[1]->InstrumentCount = 3;  // the rebuilt table lost its last row
  SendQuote(Stk(1, 3));
  SendQuote(Stk(7, 0));  // no such market
  TimeRecorder::Instance()->Stop();
  EXPECT_EQ(Join(notes), "");
  EXPECT_TRUE(log.Contains("quote update dropped: market 1 row 3"));
  EXPECT_TRUE(log.Contains("quote update dropped: market 7 row 0"));
  TimeRecorder::Instance()->SaveCsv("..\\latency");
  EXPECT_FALSE(tree.Exists("korlan/latency/Data_0.csv")) << "no stage was marked";
  SendQuote(Stk(1, 2));
  EXPECT_EQ(Join(notes), "chart 0 1/2 0 1; stops; alerts 2; strip 2");
  MarketTable[1]->InstrumentCount = 4;
}

TEST_F(QuoteUpdateTest, TheOrderEntryFollowsItsContractInTheLayoutsThatAskForIt) {
  struct Case {
    int layout;
    const char* price;
    STKPTR quoted;
    bool refreshed;
  };
  const Case cases[] = {
      {0, "最新价", Stk(1, 0), true},   {0, "对手价", Stk(1, 0), true},  {0, "跌停价", Stk(1, 0), true},
      {0, "涨停价", Stk(1, 0), true},   {0, "挂单价", Stk(1, 0), true},  {0, "3100", Stk(1, 0), false},
      {0, "最新价1", Stk(1, 0), false}, {0, "", Stk(1, 0), false},       {1, "3100", Stk(1, 0), true},
      {2, "", Stk(1, 0), true},         {3, "", Stk(1, 0), true},        {4, "最新价", Stk(1, 0), false},
      {1, "", Stk(1, 1), false},        {1, "", Stk(0, 0), false},  // another instrument
  };
  form->OrderContract = Stk(1, 0);
  alertsOn = false;
  stripVisible = false;
  for (const Case& c : cases) {
    notes.clear();
    layout = c.layout;
    priceText = c.price;
    SendQuote(c.quoted);
    const bool refreshed = Join(notes).find("order entry") != std::string::npos;
    EXPECT_EQ(refreshed, c.refreshed) << c.layout << " [" << c.price << "] " << int{c.quoted.market};
  }
}

TEST_F(QuoteUpdateTest, TheClockTurningTheDayClearsTheAlertsOnce) {
  struct Case {
    int from, to;
    bool engine;
    const char* expected;
  };
  const Case cases[] = {
      {959, 960, true, "clear alerts; subscribe 1"},
      {960, 961, true, ""},
      {958, 959, true, ""},
      {959, 960, false, "clear alerts"},  // no alert engine: nothing to subscribe again
      {1439, 0, true, ""},
  };
  for (const Case& c : cases) {
    SendMessageA(form->Handle(), UM_DATA_NOTIFY, 2, c.from);
    notes.clear();
    alertEngine = c.engine;
    SendMessageA(form->Handle(), UM_DATA_NOTIFY, 2, c.to);
    EXPECT_EQ(Join(notes), c.expected) << c.from << " -> " << c.to;
    EXPECT_EQ(form->MarketClock, c.to);
    EXPECT_EQ(PreviousClock, c.to);
  }
}

TEST_F(QuoteUpdateTest, ANewTradingDayResubscribesTheMarketByItsKind) {
  struct Case {
    const char* what;
    int market;
    int state;
    bool newDayFlag;
    bool pending;
    const char* calls;
  };
  const Case cases[] = {
      {"state 2, flag clear", 1, 2, false, true, ""},
      {"state 1, flag clear: nothing", 1, 1, false, false, ""},
      {"state 1, flag set", 1, 1, true, true, ""},
      {"kind 2: subscribed in full at once", 2, 2, false, false, "subscribe 0"},
      {"kind 0: left to the timer", 0, 2, false, true, ""},
  };
  for (const Case& c : cases) {
    notes.clear();
    form->MarketNewDay[c.market] = c.newDayFlag;
    form->ResubscribePending[c.market] = false;
    SendMessageA(form->Handle(), UM_DATA_NOTIFY, 3, c.market << 8 | c.state | 1 << 16);
    EXPECT_EQ(form->ResubscribePending[c.market], c.pending) << c.what;
    EXPECT_FALSE(form->MarketNewDay[c.market]) << c.what;
    EXPECT_EQ(Join(notes), c.calls) << c.what;
  }
  // A market index outside the set changes nothing.
  SendMessageA(form->Handle(), UM_DATA_NOTIFY, 3, 9 << 8 | 2);
  EXPECT_EQ(Join(notes), "");
}

TEST_F(QuoteUpdateTest, PanesNotShownYetAndEmptyPanesAreSkipped) {
  AddPane("first", 0x2001, true);
  AddPane("not shown", 0x2001, false);
  AddPane("empty", 0, true);
  AddPane("last", 0x1001, true);
  form->NotifyPanesOfUpdate(10, Stk(0, 3), 7, 0);
  EXPECT_EQ(Join(notes), "last 10 0/3 7 0; first 10 0/3 7 0");
  // The quote strip's own block: laid out and subscribed again first.
  notes.clear();
  QuoteStripBlockId = 7;
  form->NotifyPanesOfUpdate(10, Stk(0, 3), 7, 0);
  EXPECT_EQ(Join(notes), "layout strip 1; subscribe 1; last 10 0/3 7 0; first 10 0/3 7 0");
  notes.clear();
  form->NotifyPanesOfUpdate(8, Stk(0, 3), 7, 0);  // another code: the strip is left alone
  EXPECT_EQ(Join(notes), "last 8 0/3 7 0; first 8 0/3 7 0");
}

TEST_F(QuoteUpdateTest, ATrendRecordEndsInTheModeTheTickFirstItemAsks) {
  SetMainViewContainer(nullptr);
  delete page;
  savedLoad = TMultiViewMain::LoadPageFile;
  TMultiViewMain::LoadPageFile = nullptr;  // one empty active pane
  page = new TMultiViewMain(nullptr, 1, nullptr);
  page->SetBounds(0, 0, 800, 600);
  ktest::Pump(30);
  SetMainViewContainer(page);
  struct Case {
    bool tickFirst;
    uint32_t modeBits;
    const char* expected;
  };
  const Case cases[] = {
      {true, 0, "toggle active"},
      {true, kViewModeTick, ""},
      {false, kViewModeTick, "toggle active"},
      {false, 0, ""},
  };
  for (const Case& c : cases) {
    notes.clear();
    form->T1->SetChecked(c.tickFirst);
    VIEW_ATTR_15 record;
    record.viewType = kViewIntraday;
    record.modeBits = c.modeBits;
    record.stk = Stk(0, 5);
    SendMessageA(form->Handle(), UM_DATA_NOTIFY, 0, reinterpret_cast<LPARAM>(&record));
    ASSERT_NE(page->ActivePane(), nullptr);
    EXPECT_EQ(page->ActivePane()->ViewType, kViewIntraday);
    EXPECT_EQ(Join(notes), c.expected) << c.tickFirst << " " << c.modeBits;
  }
  // Another view type is shown as it is.
  notes.clear();
  VIEW_ATTR_15 board;
  board.viewType = kViewKLine;
  SendMessageA(form->Handle(), UM_DATA_NOTIFY, 0, reinterpret_cast<LPARAM>(&board));
  EXPECT_EQ(page->ActivePane()->ViewType, kViewKLine);
  EXPECT_EQ(Join(notes), "");
  SendMessageA(form->Handle(), UM_DATA_NOTIFY, 0, 0);  // no record
}

TEST_F(QuoteUpdateTest, TheServersRestartDemandClosesTheFormForARestart) {
  kwin::testing::MessageBoxRecorder boxes;
  SendMessageA(form->Handle(), UM_DATA_NOTIFY, 4, 0);  // other kinds: nothing
  SendMessageA(form->Handle(), UM_DATA_NOTIFY, MAKEWPARAM(12231, 2), 0);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_FALSE(form->RestartDemanded);
  // As the push client posts it.
  Push(live_testing::PushFrame(live_testing::Record(40, live_testing::U16(12230) + std::string(72, '\0'))));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "因系统重要数据升级，客户端必须立刻重启，点击确定完成重启。");
  EXPECT_EQ(boxes.Boxes()[0].caption, "提示");
  EXPECT_EQ(boxes.Boxes()[0].type, 0x40u);
  EXPECT_TRUE(form->RestartDemanded);
  EXPECT_TRUE(form->Closing);
  EXPECT_EQ(GetRealDataClnt(), nullptr) << "the form closed";
}

}  // namespace
