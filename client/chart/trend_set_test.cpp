// The intraday model over the generated market set and the real chart data agents: the minute
// series agrees with the market model's own minute bars, the tick trend and the distribution
// with the tick agent's ticks, and the recall finds its past days in the history trend store.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "client/chart/price_distribution.h"
#include "client/chart/tick_trend.h"
#include "client/chart/trend_store.h"
#include "client/foundation/ewnd.h"
#include "client/market/data_agent.h"
#include "client/market/market_clock.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/pages/view_attr.h"
#include "platform/testing/packed_value.h"
#include "tools/market_gen/gen_intraday.h"

using kwin::testing::Val;

namespace {

using namespace market_testing;

class TrendSetTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    // After the load: building the tables clears the day folders, as a new day does.
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateIntraday(kSeed, tree.Path("korlan"), &error)) << error;
    window.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE);
    attrs.Clear();
    attrs.stk = STKPTR(kSH, 0, 0);
    if (MarketTable[kSH]->RealData[0].last == 0) MarketTable[kSH]->RealData[0].last = 1;
  }
  void TearDown() override {
    agent_testing::ResetAgents();
    GeneratedSetTest::TearDown();
  }
  // The agent's series of the kind for the chart's instrument.
  template <class T>
  const T* Series(int kind, int* count) {
    const int agent =
        CDataAgent::Open(attrs.stk, kind, 0, reinterpret_cast<intptr_t>(window.hwnd), 0);
    EXPECT_GE(agent, 0);
    const void* records = nullptr;
    CDataAgent::GetSeries(agent, &records, count);
    return static_cast<const T*>(records);
  }
  static DateTimeRec Date(int y, int m, int d) { return DateTimeRec(y, m, d, 0, 0, 0); }

  EWnd window;
  VIEW_ATTR_15 attrs;
};

TEST_F(TrendSetTest, MinuteSeriesAgreesWithTheMarketModelsMinuteBars) {
  int n = 0;
  const TRENDREC* trend = Series<TRENDREC>(3, &n);
  ASSERT_EQ(n, korlan::tools::kGenTrendMinutes);
  CMultiTrend store;
  store.LoadToday(trend, n, attrs);
  store.SetFrame({0, 0, 1200, 500});
  ASSERT_TRUE(store.Layout(attrs, 60, 60, 18, 40, 16));
  const _TickData& day = *store.days.back();
  ASSERT_EQ(day.recordCount, n);

  std::vector<KLINEREC> bars(kAgentMinuteBars);
  const int m = TrendToMinuteBars(attrs.stk, trend, n, bars.data());
  ASSERT_GE(m, n - 1);
  // Bar k is the minute that ends at point k + 1; the first bar also holds the opening point.
  EXPECT_EQ(Val(bars[0].volume), day.points[0].volume + day.points[1].volume);
  for (int i = 1; i < n; ++i) {
    const KLINEREC& b = bars[i - 1];
    const ChartPoint& p = day.points[i];
    EXPECT_EQ(Val(p.rawPrice), Val(b.close)) << i;
    EXPECT_EQ(p.hour % 24, PackedHour(b.time)) << i;
    EXPECT_EQ(Val(p.minute), PackedMinute(b.time)) << i;
    if (i >= 2) {
      EXPECT_EQ(Val(p.volume), Val(b.volume)) << i;
    }
  }
  for (int i = 1; i < n; ++i) EXPECT_GE(Val(day.points[i].x), Val(day.points[i - 1].x));
}

TEST_F(TrendSetTest, TickTrendAndDistributionTakeTheTickAgentsTicks) {
  int n = 0;
  const TICKREC* ticks = Series<TICKREC>(1, &n);
  ASSERT_EQ(n, korlan::tools::kGenTicks);
  double total = 0;
  for (int i = 0; i < n; ++i) total += std::trunc(ticks[i].volume);

  CDistributePrice distribution;
  ASSERT_TRUE(distribution.SetTicks(ticks, n, attrs));
  distribution.Build(attrs);
  EXPECT_EQ(distribution.totalVolume, total);
  double barTotal = 0;
  for (size_t i = 0; i < distribution.bars.size(); ++i) {
    barTotal += distribution.bars[i].buyVolume + distribution.bars[i].sellVolume;
    if (i > 0) {
      EXPECT_GT(distribution.bars[i - 1].price, distribution.bars[i].price);
    }
  }
  EXPECT_NEAR(barTotal, total, n);  // halves of neither-side ticks are kept whole

  _Tick tick;
  tick.zoom = 4;
  ASSERT_TRUE(tick.SetTicks(ticks, n, attrs));
  tick.SetFrame({0, 0, 600, 400}, 50, 50, 18, 16);
  tick.Build(attrs);
  ASSERT_EQ(tick.firstTick, 0);
  ASSERT_EQ(tick.pointCount, n);
  for (int i = 0; i < n; ++i) EXPECT_EQ(Val(tick.points[i].rawPrice), Val(ticks[i].price)) << i;
}

TEST_F(TrendSetTest, RecallDatesSkipWeekendsAndHolidaysAndStopAtToday) {
  const STKPTR p = attrs.stk;
  ASSERT_FALSE(IsTradingDay(STKMS::FromStkptr(p), Date(2026, 1, 2)));
  const struct {
    DateTimeRec picked, shown;
  } cases[] = {
      {Date(2025, 12, 27), Date(2025, 12, 26)},  // Saturday: the Friday before
      {Date(2026, 1, 2), Date(2025, 12, 31)},    // a holiday after another
      {Date(2026, 2, 1), Date(2026, 1, 7)},      // a future date: today
      {Date(2026, 1, 6), Date(2026, 1, 6)},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(PickedRecallDate(p, c.picked, Date(2026, 1, 7)).SameDate(c.shown)) << c.picked.day;
  }
}

class HistorySource : public TrendRecallSource {
 public:
  explicit HistorySource(STKPTR p) : p_(p) {}
  void ReloadToday() override {}
  void LoadHistory(_TickData& day) override {
    counts.push_back(LoadHistoryDaySeries(day, p_, -1, 0, nullptr));
  }
  std::vector<int> counts;

 private:
  STKPTR p_;
};

TEST_F(TrendSetTest, ARecallOnAMondayAddsFridayAndThursdayFromTheHistoryStore) {
  int n = 0;
  const TRENDREC* trend = Series<TRENDREC>(3, &n);
  CMultiTrend store;
  store.LoadToday(trend, n, attrs);
  store.days.back()->tradeDate = Date(2026, 1, 12);
  HistorySource source(attrs.stk);
  store.Recall(3, Date(2026, 1, 12), attrs, source);
  ASSERT_EQ(store.days.size(), 3u);
  EXPECT_TRUE(store.days[1]->tradeDate.SameDate(Date(2026, 1, 9)));
  EXPECT_TRUE(store.days[0]->tradeDate.SameDate(Date(2026, 1, 8)));
  EXPECT_EQ(store.days[0]->isHistory, 1);
  // Neither day is in the store, which ends the day before the set's today: both stay pending.
  EXPECT_EQ(source.counts, (std::vector<int>{-1, -1}));
  EXPECT_EQ(store.days[0]->recordCount, -1);

  // From today (a Wednesday) the two days before are in the store, read whole.
  CMultiTrend today;
  today.LoadToday(trend, n, attrs);
  HistorySource stored(attrs.stk);
  today.Recall(3, today.days.back()->tradeDate, attrs, stored);
  const int points =
      MarketTable[kSH]->GetTypeEntry(&MarketTable[kSH]->NameTable[0])->trendPointCount + 1;
  ASSERT_EQ(stored.counts, (std::vector<int>{points, points}));
  EXPECT_TRUE(today.days[0]->tradeDate.SameDate(Date(2026, 1, 5)));
  HTRENDREC raw[1441];
  int count = 1441;
  int32_t ref = 0;
  ASSERT_TRUE(ReadHistTrend(attrs.stk, Date(2026, 1, 6), raw, &count, &ref, 0, nullptr));
  double sum = 0;
  for (int i = 0; i < today.days[1]->recordCount; ++i) sum += today.days[1]->records[i].volume;
  EXPECT_EQ(sum, Val(raw[count - 1].volume));
  EXPECT_EQ(today.days[1]->histRefPrice, ref);
  today.SetFrame({0, 0, 1500, 500});
  EXPECT_TRUE(today.Layout(attrs, 60, 60, 18, 40, 16));
}

}  // namespace
