// The chart's copy of its series over agents holding fixed bars: ex-rights adjustment forward
// and backward, the time axis of the main series and its overlays, and what a failed
// allocation leaves behind.
#include "client/chart/kline_series.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/chart/kline_overlay.h"
#include "client/chart/kline_scale.h"
#include "client/formula/evaluator.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/formula/index_params.h"
#include "client/market/data_agent.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/messagebox.h"

using kwin::testing::Val;

namespace {

// One price goes into all four price fields, so one expected number serves for open, low and close
// alike. Volume and amount are non-zero, so a test can see that adjusting prices leaves them
// alone.
KLINEREC Bar(PackedTime t, int close) {
  KLINEREC b{};
  b.time = t;
  b.open = b.high = b.low = b.close = close;
  b.volume = 7;
  b.amount = 70;
  return b;
}

// Packed times of one day ascend with the clock and compare as unsigned numbers. The minute fills
// the low six bits with the hour above it, so adding a small offset to a full hour keeps the
// order, even past 59.
PackedTime Minute(int hour, int minute) { return MakePackedTime(2026, 1, 7, hour, minute); }

// Copies the raw array by its count, so whole axes compare with one expectation and a mismatch
// prints both lists.
std::vector<uint32_t> Axis(const KLineSeries& s) {
  return std::vector<uint32_t>(s.timeAxis, s.timeAxis + s.timeAxisCount);
}

// Owns the overlay list and puts back the global state that the tests change: the agents, the
// allocator hook and MaxDataRecords. A test that rebuilds the list must delete it and null the
// pointer, as Overlay appends to whatever is there.
class KLineSeriesTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT as well, so a test that stops halfway hands neither its failing
  // allocator nor its small record limit to the next one.
  void TearDown() override {
    delete overlays;
    agent_testing::ResetAgents();
    kline_testing::SetAllocator(nullptr);
    MaxDataRecords = savedMax_;
  }
  // An agent in use that holds exactly these bars.
  int Agent(const std::vector<KLINEREC>& bars) {
    CDataAgent a;
    a.seriesKind = 7;
    a.period = 1;
    a.recordSize = sizeof(KLINEREC);
    // Room for one bar more than given keeps the size above zero for an empty vector; the copy
    // below is skipped then, since data() may be null.
    a.series = HeapAllocGuarded(static_cast<int>((bars.size() + 1) * sizeof(KLINEREC)));
    if (!bars.empty()) std::memcpy(a.series, bars.data(), bars.size() * sizeof(KLINEREC));
    a.count = static_cast<int>(bars.size());
    a.windowCount = 1;
    return DataAgentArray.Add(a);
  }
  // Appends an overlay (with an indicator) or, with arbitrage, a leg entry of these bars.
  void Overlay(const std::vector<KLINEREC>& bars, bool arbitrage = false) {
    // The indicator tells the two kinds of entry apart: one without it stands for an arbitrage
    // leg, whose times stay out of the axis. Walking the address of the link makes the empty list
    // and the append at the tail the same case.
    auto* e = new COverlappedStock;
    if (!arbitrage) e->indicator = new CQxIndex;
    e->agentA = Agent(bars);
    COverlappedStock** tail = &overlays;
    while (*tail) tail = &(*tail)->next;
    *tail = e;
  }

  KLineSeries series;
  COverlappedStock* overlays = nullptr;

 private:
  // Read while the fixture is constructed, before the test body can lower the limit.
  int savedMax_ = MaxDataRecords;
};

// Forward adjustment changes the bars before an ex-rights date and leaves the newest prices as
// they are; backward changes those from the date on and leaves the oldest. Each case gets a
// series, agent and weights buffer of its own, so no adjusted copy carries over.
TEST_F(KLineSeriesTest, ExRightsAdjustsPricesForwardAndBackward) {
  const PackedTime exDate = MakePackedTime(2024, 6, 3);
  WEIGHTREC dividend{};
  dividend.date = exDate;
  // An amount per 10 shares, so 1000 moves a price by 100: forward turns 11000 into 10900 before
  // the date, backward turns 10900 into 11000 from it on.
  dividend.dividend = 1000;
  WEIGHTREC shareOffer{};
  shareOffer.date = exDate;
  shareOffer.bonus = 10000;       // 1 per 10
  shareOffer.rights = 20000;      // 2 per 10
  // Forward: ten shares at 12000 plus two bought at 5000 cost 130000, spread over 13 shares, which
  // gives 10000. Backward reverses it: 10000 x 1.3 - 0.2 x 5000 = 12000.
  shareOffer.rightsPrice = 5000;
  WEIGHTREC later{};
  later.date = MakePackedTime(2024, 9, 2);
  // Takes 200 per share, and records add up. Forward, a bar before both dates loses 100 + 200
  // (11000 to 10700) and one between them only 200; backward, the one between gains 100 and the
  // one after both gains 300.
  later.dividend = 2000;
  struct Case {
    const char* name;
    ExRightsMode mode;
    std::vector<WEIGHTREC> weights;
    std::vector<KLINEREC> bars;
    std::vector<int> closes;
  } cases[] = {
      // The bar of the ex-rights date itself: backward adjusts it, forward does not.
      {"forward dividend", ExRightsMode::kForward, {dividend},
       {Bar(MakePackedTime(2024, 6, 2), 11000), Bar(exDate, 11000), Bar(MakePackedTime(2024, 6, 4), 11000)},
       {10900, 11000, 11000}},
      {"backward dividend", ExRightsMode::kBackward, {dividend},
       {Bar(MakePackedTime(2024, 6, 2), 10900), Bar(exDate, 10900), Bar(MakePackedTime(2024, 6, 4), 10900)},
       {10900, 11000, 11000}},
      {"backward minute bar of the date", ExRightsMode::kBackward, {dividend},
       {Bar(exDate | (9 << 6) | 31, 10900)}, {11000}},
      {"forward bonus and rights", ExRightsMode::kForward, {shareOffer},
       {Bar(MakePackedTime(2024, 6, 2), 12000)}, {10000}},
      {"backward bonus and rights", ExRightsMode::kBackward, {shareOffer},
       {Bar(MakePackedTime(2024, 6, 4), 10000)}, {12000}},
      {"forward two records", ExRightsMode::kForward, {dividend, later},
       {Bar(MakePackedTime(2024, 6, 1), 11000), Bar(MakePackedTime(2024, 7, 1), 11000),
        Bar(MakePackedTime(2024, 10, 1), 11000)},
       {10700, 10800, 11000}},
      {"backward two records", ExRightsMode::kBackward, {dividend, later},
       {Bar(MakePackedTime(2024, 6, 1), 10700), Bar(MakePackedTime(2024, 7, 1), 10800),
        Bar(MakePackedTime(2024, 10, 1), 10700)},
       {10700, 10900, 11000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KLineSeries s;
    s.exRights = c.mode;
    s.mainAgent = Agent(c.bars);
    s.weights = static_cast<WEIGHTREC*>(HeapAllocGuarded(static_cast<int>(c.weights.size() * sizeof(WEIGHTREC))));
    std::memcpy(s.weights, c.weights.data(), c.weights.size() * sizeof(WEIGHTREC));
    s.weightCount = static_cast<int>(c.weights.size());
    ASSERT_TRUE(s.LoadSeries(nullptr, true, 2, nullptr));
    ASSERT_EQ(s.barCount, static_cast<int>(c.closes.size()));
    for (int i = 0; i < s.barCount; ++i) {
      EXPECT_EQ(Val(s.bars[i].close), c.closes[i]) << i;
      EXPECT_EQ(Val(s.bars[i].open), c.closes[i]) << i;
      EXPECT_EQ(Val(s.bars[i].low), c.closes[i]) << i;
      // Only prices are adjusted; the traded volume and amount stay as the agent has them.
      EXPECT_EQ(Val(s.bars[i].volume), 7) << i;
      EXPECT_EQ(Val(s.bars[i].amount), 70) << i;
    }
  }
}

// One series goes through the modes with live loads, so each result must come from the agent's
// bars. Backward applied to the forward result would give 10900 and 11000 instead of 11000 twice.
TEST_F(KLineSeriesTest, ChangingTheModeAdjustsTheAgentsBarsNotTheAdjustedOnes) {
  series.mainAgent = Agent({Bar(MakePackedTime(2024, 6, 2), 11000), Bar(MakePackedTime(2024, 6, 4), 10900)});
  series.weights = static_cast<WEIGHTREC*>(HeapAllocGuarded(sizeof(WEIGHTREC)));
  series.weights[0].date = MakePackedTime(2024, 6, 3);
  series.weights[0].dividend = 1000;
  series.weightCount = 1;
  // The dividend is worth 100 and lies between the two bars: forward lowers the first to 10900,
  // backward raises the second to 11000. The repeated backward step would show 11100 if it
  // adjusted its own result, and the last step must bring back the agent's prices.
  const struct {
    ExRightsMode mode;
    int first, second;
  } steps[] = {{ExRightsMode::kForward, 10900, 10900},
               {ExRightsMode::kBackward, 11000, 11000},
               {ExRightsMode::kBackward, 11000, 11000},
               {ExRightsMode::kNone, 11000, 10900}};
  for (const auto& step : steps) {
    series.exRights = step.mode;
    ASSERT_TRUE(series.LoadSeries(nullptr, false, 2, nullptr));
    EXPECT_EQ(Val(series.bars[0].close), step.first);
    EXPECT_EQ(Val(series.bars[1].close), step.second);
  }
}

// A time shared by several series takes one slot, and overlay times before, between and after the
// main bars are merged in order. An overlay whose own bars are unsorted or repeated gives the same
// sorted result, while a leg adds no slot: its 09:03 is missing.
TEST_F(KLineSeriesTest, TimeAxisIsTheUnionOfTheMainSeriesAndItsOverlays) {
  const std::vector<KLINEREC> main = {Bar(Minute(9, 0), 1), Bar(Minute(9, 1), 1), Bar(Minute(9, 2), 1)};
  struct Case {
    const char* name;
    std::vector<std::vector<KLINEREC>> overlays;
    bool arbitrage;
    std::vector<uint32_t> axis;
  } cases[] = {
      {"none", {}, false, {Minute(9, 0), Minute(9, 1), Minute(9, 2)}},
      {"one overlay", {{Bar(Minute(9, 1), 2), Bar(Minute(9, 3), 2)}}, false,
       {Minute(9, 0), Minute(9, 1), Minute(9, 2), Minute(9, 3)}},
      {"two overlays", {{Bar(Minute(8, 59), 2), Bar(Minute(9, 2), 2)}, {Bar(Minute(9, 5), 3)}}, false,
       {Minute(8, 59), Minute(9, 0), Minute(9, 1), Minute(9, 2), Minute(9, 5)}},
      {"out of order with repeats", {{Bar(Minute(9, 3), 2), Bar(Minute(8, 58), 2), Bar(Minute(9, 3), 2)}}, false,
       {Minute(8, 58), Minute(9, 0), Minute(9, 1), Minute(9, 2), Minute(9, 3)}},
      {"arbitrage leg", {{Bar(Minute(9, 1), 2), Bar(Minute(9, 3), 2)}}, true,
       {Minute(9, 0), Minute(9, 1), Minute(9, 2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the entries of the previous case would still add their times to this one's
    // axis.
    delete overlays;
    overlays = nullptr;
    for (const auto& o : c.overlays) Overlay(o, c.arbitrage);
    KLineSeries s;
    s.mainAgent = Agent(main);
    ASSERT_TRUE(s.LoadSeries(overlays, true, 2, nullptr));
    EXPECT_EQ(Axis(s), c.axis);
  }
}

// Checks the merge against a std::set, which sorts and drops repeats by itself. The times are
// plain ascending numbers here, as the axis needs nothing but their order.
TEST_F(KLineSeriesTest, TimeAxisOfManyOverlaysIsTheSortedUnion) {
  uint32_t seed = 12345;
  // A fixed seed and unsigned arithmetic, which wraps by definition, give the same series on each
  // run.
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  auto ascending = [&](int n) {
    std::vector<KLINEREC> bars;
    // Starts lie within 1000 to 1006 and steps within 1 to 3, so the series share many times
    // without being equal: both the merging of repeats and the adding of new slots are exercised.
    uint32_t t = 1000 + next() % 7;
    for (int i = 0; i < n; ++i, t += 1 + next() % 3) bars.push_back(Bar(t, 1));
    return bars;
  };
  const std::vector<KLINEREC> main = ascending(400);
  std::set<uint32_t> expected;
  for (const KLINEREC& b : main) expected.insert(b.time);
  for (int k = 0; k < 6; ++k) {
    std::vector<KLINEREC> o = ascending(100 + 60 * k);
    // This overlay has 280 bars, so both indices exist. The swap makes one merge meet a time
    // smaller than its predecessor while the others stay sorted.
    if (k == 3) std::swap(o[5], o[50]);  // one out of order among them
    for (const KLINEREC& b : o) expected.insert(b.time);
    Overlay(o);
  }
  series.mainAgent = Agent(main);
  ASSERT_TRUE(series.LoadSeries(overlays, true, 0, nullptr));
  EXPECT_EQ(Axis(series), std::vector<uint32_t>(expected.begin(), expected.end()));
}

// A live load copies only the bars that moved and keeps the slots of those that did not: each
// step must still leave the agent's bars and their times, whatever changed where.
TEST_F(KLineSeriesTest, LiveLoadsFollowTheAgentWhereverItsBarsChanged) {
  // The agent's buffer is filled with eight bars but its count starts at five, so a step can add a
  // bar by raising the count, with no new allocation.
  std::vector<KLINEREC> all;
  for (int i = 0; i < 8; ++i) all.push_back(Bar(Minute(9, i), 100 + i));
  series.mainAgent = Agent(all);
  CDataAgent& agent = AgentAt(series.mainAgent);
  auto* bars = static_cast<KLINEREC*>(agent.series);
  agent.count = 5;
  // The steps build on each other. After the drop, six bars run from 09:01 to 09:06; then the
  // second is moved to 10:30, out of order, and the count falls to three, leaving 09:01, 10:30 and
  // 09:03 for the steps with and without an overlay.
  const struct {
    const char* what;
    std::function<void()> change;
    bool overlay;
  } steps[] = {
      {"the newest close", [&] { bars[4].close += 3; }, false},
      {"a new bar", [&] { agent.count = 6; }, false},
      {"the oldest dropped", [&] { std::memmove(bars, bars + 1, 6 * sizeof(KLINEREC)); }, false},
      {"an older bar's time", [&] { bars[1].time = Minute(10, 30); }, false},
      {"fewer bars", [&] { agent.count = 3; }, false},
      {"with an overlay", [&] { bars[2].close += 1; }, true},
      {"without it again", [&] { bars[0].close += 1; }, false},
  };
  ASSERT_TRUE(series.LoadSeries(nullptr, true, 2, nullptr));
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    delete overlays;
    overlays = nullptr;
    if (step.overlay) Overlay({Bar(Minute(8, 0), 1)});
    ASSERT_TRUE(series.LoadSeries(overlays, false, 2, nullptr));
    ASSERT_EQ(series.barCount, agent.count);
    // Compares raw bytes, so a stale volume, amount or time is caught as well as a stale close.
    EXPECT_EQ(std::memcmp(series.bars, bars, agent.count * sizeof(KLINEREC)), 0);
    // The expected axis follows the agent's own order, even with 10:30 ahead of 09:03; the
    // overlay's 08:00 lies before all bars and so comes first.
    std::vector<uint32_t> times;
    if (step.overlay) times.push_back(Minute(8, 0));
    for (int i = 0; i < agent.count; ++i) times.push_back(bars[i].time);
    EXPECT_EQ(Axis(series), times);
  }
}

// A load after one announced change copies from where the agent says its bars changed and no
// further back, so its cost does not grow with the series; anything else compares the whole
// copy. An older bar changed without saying so shows which of the two a load did.
TEST_F(KLineSeriesTest, LiveLoadsCopyFromTheBarTheAgentSaysChanged) {
  std::vector<KLINEREC> all;
  for (int i = 0; i < 8; ++i) all.push_back(Bar(MakePackedTime(2024, 6, 3 + i), 10000 + i));
  WEIGHTREC dividend{};
  // Falls on the bar with index 3. Forward therefore adjusts bars 0 to 2 and backward bars 3 to 7,
  // so the two adjusted cases have a changed bar on either side of the date.
  dividend.date = MakePackedTime(2024, 6, 6);
  dividend.dividend = 1000;
  const struct {
    const char* what;
    ExRightsMode mode;
    int announced;  // -1: nothing announced, -2: two changes
    bool olderCopied;
  } cases[] = {
      {"from the newest", ExRightsMode::kNone, 7, false},
      {"from the start", ExRightsMode::kNone, 0, true},
      {"unannounced", ExRightsMode::kNone, -1, true},
      {"two changes", ExRightsMode::kNone, -2, true},
      {"adjusted, from the newest", ExRightsMode::kForward, 7, false},
      {"adjusted backward, from the newest", ExRightsMode::kBackward, 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KLineSeries s;
    s.exRights = c.mode;
    s.weights = static_cast<WEIGHTREC*>(HeapAllocGuarded(sizeof(WEIGHTREC)));
    *s.weights = dividend;
    s.weightCount = 1;
    s.mainAgent = Agent(all);
    // Announced before the first load, so that the marks made further down are what the second
    // load finds new.
    CDataAgent::MarkChanged(s.mainAgent, 0);
    ASSERT_TRUE(s.LoadSeries(nullptr, true, 2, nullptr));
    const std::vector<KLINEREC> first(s.bars, s.bars + s.barCount);
    auto* bars = static_cast<KLINEREC*>(AgentAt(s.mainAgent).series);
    // The silent change to an old bar is the probe: after a copy from bar 7 on it still reads
    // 10001, after a full comparison 10051 (9901 and 9951 when adjusted forward). The newest bar
    // must be current in both.
    bars[1].close += 50;
    bars[7].close += 30;
    // Both marks name bar 7, so it is their number and not their position that makes the load
    // compare everything.
    if (c.announced == -2) CDataAgent::MarkChanged(s.mainAgent, 7);
    if (c.announced != -1) CDataAgent::MarkChanged(s.mainAgent, c.announced == -2 ? 7 : c.announced);
    ASSERT_TRUE(s.LoadSeries(nullptr, false, 2, nullptr));
    // What a fresh copy of the agent's bars now gives.
    KLineSeries fresh;
    fresh.exRights = c.mode;
    fresh.weights = static_cast<WEIGHTREC*>(HeapAllocGuarded(sizeof(WEIGHTREC)));
    *fresh.weights = dividend;
    fresh.weightCount = 1;
    // Both series read the same agent; the fresh one has no earlier copy to reuse, so its bars are
    // what a complete load gives now.
    fresh.mainAgent = s.mainAgent;
    ASSERT_TRUE(fresh.LoadSeries(nullptr, true, 2, nullptr));
    ASSERT_EQ(s.barCount, 8);
    EXPECT_EQ(Val(s.bars[7].close), Val(fresh.bars[7].close));
    // Where the old bar was not copied, the expected value is the one from the first load, already
    // adjusted for the mode.
    EXPECT_EQ(Val(s.bars[1].close), Val((c.olderCopied ? fresh.bars[1] : first[1]).close));
    for (int i : {0, 2, 6}) EXPECT_EQ(Val(s.bars[i].close), Val(fresh.bars[i].close)) << i;
    EXPECT_EQ(Axis(s), Axis(fresh));
  }
}

// Three series bring six distinct times against a limit of two records, so the axis must grow
// while overlays are being merged. The size check is a lower bound: six slots of four bytes.
TEST_F(KLineSeriesTest, AxisOutgrowingItsBufferDoublesIt) {
  MaxDataRecords = 2;
  series.mainAgent = Agent({Bar(Minute(9, 0), 1), Bar(Minute(9, 2), 1)});
  Overlay({Bar(Minute(9, 1), 1), Bar(Minute(9, 3), 1), Bar(Minute(9, 4), 1)});
  Overlay({Bar(Minute(9, 5), 1)});
  ASSERT_TRUE(series.LoadSeries(overlays, true, 0, nullptr));
  EXPECT_EQ(series.timeAxisCount, 6);
  EXPECT_GE(HeapSizeGuarded(series.timeAxis), 6u * 4);
  // Views beyond the new axis are dropped, others kept.
  series.firstBar = 5;
  // The six slots end at index 5, so a first bar of 5 is the last valid one and a cursor at 6 is
  // one past it, which the load resets to -1.
  series.cursorBar = 6;
  ASSERT_TRUE(series.LoadSeries(overlays, false, 2, nullptr));
  EXPECT_EQ(series.firstBar, 5);
  EXPECT_EQ(series.cursorBar, -1);
}

// The count and the number to fail are kept outside the hook, so a test can set them before each
// load.
int allocations = 0;
int failingAllocation = 0;
// Counts from 1 and fails just the one call whose number matches; the others reach the guarded
// heap. A target of 0 fails nothing.
void* CountingAlloc(int bytes) {
  return ++allocations == failingAllocation ? nullptr : HeapAllocGuarded(bytes);
}

// Three main bars fill the limit of three, and two overlay times then force the growth, which
// makes the third allocation. Whichever one fails, the load returns false with no axis, a count of
// 0 and one message box; the bars survive unless their own allocation failed.
TEST_F(KLineSeriesTest, FailedAllocationsLeaveAnEmptyConsistentState) {
  MaxDataRecords = 3;
  const std::vector<KLINEREC> main = {Bar(Minute(9, 0), 1), Bar(Minute(9, 1), 1), Bar(Minute(9, 2), 1)};
  struct {
    const char* name;
    int failing;  // 1 bars, 2 first axis, 3 the axis's growth
    bool barsLeft;
  } cases[] = {{"bars", 1, false}, {"axis", 2, true}, {"growth", 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    delete overlays;
    overlays = nullptr;
    Overlay({Bar(Minute(9, 3), 1), Bar(Minute(9, 4), 1)});
    kwin::testing::MessageBoxRecorder boxes;
    KLineSeries s;
    s.mainAgent = Agent(main);
    s.firstBar = s.cursorBar = 1;
    // Reset after the overlay and the agent are set up, so the numbers count from the load's first
    // allocation.
    allocations = 0;
    failingAllocation = c.failing;
    kline_testing::SetAllocator(CountingAlloc);
    EXPECT_FALSE(s.LoadSeries(overlays, false, 2, nullptr));
    EXPECT_EQ(s.bars != nullptr, c.barsLeft);
    EXPECT_EQ(s.timeAxis, nullptr);
    EXPECT_EQ(s.timeAxisCount, 0);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "错误");
    EXPECT_EQ(boxes.Boxes()[0].text, "内存不足，无法显示指标。  ");
    EXPECT_EQ(boxes.Boxes()[0].type, MB_OK | MB_ICONERROR | MB_TOPMOST);
    if (!c.barsLeft) {
      EXPECT_EQ(s.firstBar, -1);
    }
    // The next load starts afresh.
    kline_testing::SetAllocator(nullptr);
    ASSERT_TRUE(s.LoadSeries(overlays, true, 2, nullptr));
    EXPECT_EQ(s.timeAxisCount, 5);
  }
}

// Even offsets in the main series and odd ones in the overlay interleave to 100 slots. Without the
// overlay each remaining time sits at half its old index, so the view must move from slot 20 to 10
// to keep showing the same time.
TEST_F(KLineSeriesTest, DroppingOverlaysKeepsTheFirstVisibleTime) {
  std::vector<KLINEREC> main;
  for (int i = 0; i < 100; i += 2) main.push_back(Bar(Minute(9, 0) + static_cast<PackedTime>(i), 1));
  std::vector<KLINEREC> odd;
  for (int i = 1; i < 100; i += 2) odd.push_back(Bar(Minute(9, 0) + static_cast<PackedTime>(i), 1));
  series.mainAgent = Agent(main);
  Overlay(odd);
  ASSERT_TRUE(series.LoadSeries(overlays, true, 0, nullptr));
  ASSERT_EQ(series.timeAxisCount, 100);
  KLineLayout layout;
  layout.property = kKLineNoValueStrip;
  layout.Layout(120, 300, false, 0);  // 20 slots at step 6
  series.firstBar = 20;               // 09:20
  RemoveOverlays(series, layout, overlays, nullptr);
  EXPECT_EQ(overlays, nullptr);
  EXPECT_EQ(series.timeAxisCount, 50);
  EXPECT_EQ(series.firstBar, 10);
  // A time among the newest slots goes back to following them.
  series.firstBar = 45;
  const uint32_t t = FirstVisibleTime(series, layout);
  RestoreFirstVisibleTime(series, layout, t);
  EXPECT_EQ(series.firstBar, -1);
}

}  // namespace

// ---- Value ranges of the panes ---------------------------------------------------------------

namespace {

// An indicator plotting the close on the price axis, calculated over bars.
std::unique_ptr<CQxIndex> Closes(const std::vector<KLINEREC>& bars) {
  auto index = std::make_unique<CQxIndex>();
  EXPECT_TRUE(index->Compile("X:C;", true));
  index->flags |= 1;
  index->AssignLineColors(3);
  static STKINFO record{};  // the indicator keeps pointing at its instrument
  // A divisor of 1 keeps the plotted values equal to the closes, so the ranges below can be read
  // straight off the bars.
  record.priceDivisor = 1;
  CalculateIndicator(index.get(), nullptr, "X", 7, 1, &record, bars.data(),
                     static_cast<uint32_t>(bars.size()), true, false);
  return index;
}

// Closes rise by one per bar, so the range is known from the arguments: Minutes(0, 10, 100) spans
// 100 to 109. The minutes must stay below 60.
std::vector<KLINEREC> Minutes(int firstMinute, int count, int firstClose) {
  std::vector<KLINEREC> bars;
  for (int i = 0; i < count; ++i) bars.push_back(Bar(Minute(9, firstMinute + i), firstClose + i));
  return bars;
}

// The tolerance absorbs rounding in the margin arithmetic.
void ExpectRange(const ValueRange& r, double minimum, double maximum) {
  EXPECT_NEAR(r.minimum, minimum, 1e-9);
  EXPECT_NEAR(r.maximum, maximum, 1e-9);
}

// Adds a layout and its margins to the series fixture. Overlays have to be appended before Load,
// which merges their times into the axis.
class KLineScaleTest : public KLineSeriesTest {
 protected:
  // 20 slots fit (step 6 in 120 pixels, less the 7 % kept free when following).
  void SetUp() override {
    layout.property = kKLineNoValueStrip;
    layout.Layout(120, 300, false, 0);
    layout.MainMargins(false, top, bottom);
  }
  // A failed ASSERT in here leaves this helper but not the test that called it.
  void Load(const std::vector<KLINEREC>& main) {
    series.mainAgent = Agent(main);
    ASSERT_TRUE(series.LoadSeries(overlays, true, 2, nullptr));
  }
  // Expected ranges go through the layout's own margin function, so these tests check which values
  // were measured and not the margin formula.
  ValueRange Margined(double minimum, double maximum) const {
    return KLineLayout::WithMargins(true, minimum, maximum, top, bottom);
  }
  KLineLayout layout;
  double top = 0, bottom = 0;
};

TEST_F(KLineScaleTest, MainRangeOverTheChartsBarsWithMargins) {
  const std::vector<KLINEREC> main = Minutes(0, 10, 100);
  Load(main);
  CQxIndex empty;
  // An empty measurement gives a small span above zero rather than a minimum equal to the maximum.
  MeasureMainRange(layout, &empty, series, overlays, false);
  ExpectRange(layout.paneRanges[0], 0, 0.0001);  // an indicator without values
  auto closes = Closes(main);
  MeasureMainRange(layout, closes.get(), series, overlays, false);
  const ValueRange expected = Margined(100, 109);
  ExpectRange(layout.paneRanges[0], expected.minimum, expected.maximum);
  ASSERT_GT(top, 0.02);  // the minimum pixel heights apply at this size
}

// The axis has twelve slots: ten shared minutes and the second overlay's two, which lie outside
// the visible ten. That overlay shows what an entry without visible values gets in each mode.
TEST_F(KLineScaleTest, OverlaysOnTheirOwnOrOnOneCommonScale) {
  const std::vector<KLINEREC> main = Minutes(0, 10, 100);
  const std::vector<KLINEREC> wide = Minutes(0, 10, 150);  // 150 .. 159, beyond the main range
  Overlay(wide);
  Overlay(Minutes(40, 2, 500));  // no bar among the visible slots
  // Overlay gave both entries an empty indicator; it is deleted here before release() passes the
  // calculated one to the entry.
  for (COverlappedStock* e = overlays; e; e = e->next) delete e->indicator;
  overlays->indicator = Closes(wide).release();
  overlays->next->indicator = Closes(Minutes(40, 2, 500)).release();
  Load(main);
  series.firstBar = 0;
  // The height stays at 300, so the margins taken in SetUp still apply.
  layout.Layout(60, 300, false, 0);  // slots 0-9 visible
  auto closes = Closes(main);

  // Relative: each overlay its own scale; the main scale stays.
  MeasureMainRange(layout, closes.get(), series, overlays, false);
  const ValueRange own = Margined(100, 109);
  ExpectRange(layout.paneRanges[0], own.minimum, own.maximum);
  const ValueRange overlayOwn = Margined(150, 159);
  ExpectRange(OverlayRange(*overlays), overlayOwn.minimum, overlayOwn.maximum);
  ExpectRange(OverlayRange(*overlays->next), 0, 0.0001);

  // Absolute: the main scale widens to the overlay's prices and every entry takes it.
  overlays->flag = overlays->next->flag = 0;
  // The main values span 100 to 109 and the first overlay's 150 to 159, which makes 100 to 159 in
  // common. The second overlay adds nothing but takes the same scale, so all curves can be
  // compared.
  MeasureMainRange(layout, closes.get(), series, overlays, false);
  const ValueRange common = Margined(100, 159);
  ExpectRange(layout.paneRanges[0], common.minimum, common.maximum);
  ExpectRange(OverlayRange(*overlays), common.minimum, common.maximum);
  ExpectRange(OverlayRange(*overlays->next), common.minimum, common.maximum);
}

// Main closes start at 100 and the leg's at 50, so the expected 50 to 59 can come only from values
// lined up with the leg's bars. The percent base is the first of those values too.
TEST_F(KLineScaleTest, ArbitrageIsMeasuredOverTheLeg) {
  const std::vector<KLINEREC> leg = Minutes(0, 10, 50);
  Overlay(leg, true);
  Load(Minutes(0, 10, 100));
  auto spread = Closes(leg);  // as the arbitrage values are computed: one per leg bar
  MeasureMainRange(layout, spread.get(), series, overlays, false);
  const ValueRange expected = Margined(50, 59);
  ExpectRange(layout.paneRanges[0], expected.minimum, expected.maximum);
  EXPECT_DOUBLE_EQ(PercentBase(layout, spread.get(), series, overlays), 50);
}

TEST_F(KLineScaleTest, SubChartsHaveNoMargins) {
  const std::vector<KLINEREC> main = Minutes(0, 10, 100);
  Load(main);
  layout.SetPaneCount(2);
  auto closes = Closes(main);
  MeasureSubRange(layout, 1, closes.get(), series, false);
  ExpectRange(layout.paneRanges[1], 100, 109);
  // Without an indicator the pane's earlier range must not remain; it falls back to the empty one.
  MeasureSubRange(layout, 1, nullptr, series, false);
  ExpectRange(layout.paneRanges[1], 0, 0.0001);
}

// Slot 0 is the overlay's 09:00, so the search goes on to the main bar of 09:01, whose open of 100
// over the divisor 10 gives 10.
TEST_F(KLineScaleTest, PercentBaseIsTheFirstVisibleBarsOpen) {
  Overlay(Minutes(0, 1, 7));  // the first slot has no main bar
  Load(Minutes(1, 10, 100));
  STKINFO record{};
  record.priceDivisor = 10;
  series.stkInfo = &record;
  series.firstBar = 0;
  EXPECT_DOUBLE_EQ(PercentBase(layout, nullptr, series, overlays), 10.0);
  // Without a bar from the first visible slot on: the range minimum.
  layout.paneRanges[0] = ValueRange{3, 4};
  series.barCount = 0;
  EXPECT_DOUBLE_EQ(PercentBase(layout, nullptr, series, overlays), 3);
}

}  // namespace
