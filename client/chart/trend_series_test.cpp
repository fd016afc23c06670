// One day of the minute-trend chart: the minute axis of two sessions, the merged axis of
// overlays across night sessions and time zones, the axis limit, the price scale's edges and
// label rule, the capacity of the scale arrays, and the lines by instrument type.
#include "client/chart/trend_series.h"

#include <gtest/gtest.h>

#include <string>

#include "client/chart/trend_test_markets.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

using namespace trend_testing;

class CountingHost : public TrendViewHost {
 public:
  void DropOverlaysAxisTooLong() override { ++drops; }
  int drops = 0;
};

class TrendDayTest : public TrendMarkets {
 protected:
  // A day of n records at 10.000 (raw 10000, round unit 10) on a 1000 x 400 frame.
  bool BuildDay(_TickData& day, int market, int n, int half = 0, IntRect frame = {0, 0, 1000, 400},
                float ratio = 0.7f) {
    const auto recs = Minutes(n, 10000);
    day.SetSeries(recs.data(), n, Attrs(market));
    day.SetFrame(frame);
    day.SetMargins(0, 0, 0, 40, 0);
    day.refPrice = 10000;
    day.topPrice = 11000;
    day.bottomPrice = 9000;
    day.maxVolume = 100;
    return day.Build(Attrs(market), ratio, half);
  }
  static std::string Time(const ChartPoint& p) {
    return std::to_string(p.hour) + ":" + (p.minute < 10 ? "0" : "") + std::to_string(p.minute);
  }
};

TEST_F(TrendDayTest, TwoSessionsGive241PointsThePointAfterTheBreakCarryingItsStart) {
  _TickData day;
  ASSERT_TRUE(BuildDay(day, kSH, 241));
  EXPECT_EQ(day.axisCount, 241);
  const struct {
    int index;
    const char* time;
  } cases[] = {{0, "9:30"},    {1, "9:31"},    {119, "11:29"}, {120, "11:30"},
               {121, "13:01"}, {239, "14:59"}, {240, "15:00"}};
  for (const auto& c : cases) EXPECT_EQ(Time(day.points[c.index]), c.time) << c.index;
  // Lines at the ends and at whole and half hours; 13:00 is not on the axis.
  std::vector<int> times;
  for (int i = 0; i < day.timeLineCount; ++i) times.push_back(Val(day.timeLines[i].time));
  EXPECT_EQ(times, (std::vector<int>{950, 1000, 1050, 1100, 1150, 1350, 1400, 1450, 1500}));
  EXPECT_STREQ(day.timeLabels[0].text, "09:30");
  EXPECT_LT(Val(day.points[119].x), Val(day.points[121].x));
}

TEST_F(TrendDayTest, OverlaysMergeAcrossNightSessionsAndTimeZones) {
  const struct {
    int main, overlay;
    const char* mainFirst;
    const char* overlayFirst;
    int nightShift;
  } cases[] = {
      {kQH, kSH, "21:00", "33:30", 0},   // day contract after the night session
      {kSH, kQH, "33:30", "21:00", -1},  // night-trading overlay on a day contract
      {kSH, kWP, "9:30", "22:30", 0},    // five hours west of UTC, thirteen behind the main zone
  };
  for (const auto& c : cases) {
    _TickData day;
    const auto recs = Minutes(5, 10000);
    day.SetOverlaySeries(0, recs.data(), 5, STKPTR(static_cast<uint8_t>(c.overlay), 0, 0));
    ASSERT_TRUE(BuildDay(day, c.main, 5)) << c.main;
    EXPECT_EQ(Time(day.points[0]), c.mainFirst) << c.main;
    EXPECT_EQ(Time(day.overlayPoints[0][0]), c.overlayFirst) << c.main;
    EXPECT_EQ(day.nightShift, c.nightShift) << c.main;
    for (int i = 1; i < day.axisCount; ++i) {
      const AxisTime &a = day.axis[i - 1], &b = day.axis[i];
      ASSERT_TRUE(a.hour < b.hour || (a.hour == b.hour && a.minute < b.minute))
          << c.main << " " << i;
    }
    EXPECT_GE(FindAxisTime(day.axis, day.axisCount, day.points[0].minute, day.points[0].hour), 0);
  }
}

TEST_F(TrendDayTest, AMergedAxisPastOneDayDropsTheOverlays) {
  CountingHost host;
  _TickData day;
  day.view = &host;
  const auto recs = Minutes(5, 10000);
  day.SetOverlaySeries(0, recs.data(), 5, STKPTR(kAllDay7, 0, 0));
  EXPECT_FALSE(BuildDay(day, kAllDay8, 5));
  EXPECT_EQ(host.drops, 1);
}

TEST_F(TrendDayTest, PriceToYAtAndBeyondTheEdges) {
  _TickData day;
  ASSERT_TRUE(BuildDay(day, kSH, 10, 2));
  ASSERT_EQ(day.priceLineCount, 5);
  const int top = day.priceLines[0].y0, bottom = day.priceLines[4].y0;
  EXPECT_FLOAT_EQ(day.priceLines[0].value, 1100);
  EXPECT_FLOAT_EQ(day.priceLines[4].value, 900);
  EXPECT_EQ(day.priceLines[2].kind, kLineReference);
  const struct {
    double value;
    int y;
  } cases[] = {{1200, top + 1},
               {1100, top + 1},
               {1000, day.priceLines[2].y0},
               {900, bottom - 2},
               {800, bottom - 2}};
  for (const auto& c : cases) EXPECT_EQ(day.PriceToY(c.value), c.y) << c.value;
  EXPECT_EQ(day.YToPrice(day.priceLines[1].y0), 1050);
  EXPECT_EQ(day.YToPrice(bottom + 5), -1);
}

TEST_F(TrendDayTest, PriceLines17PixelsApartLoseTheirLabels18KeepThem) {
  for (int gap : {17, 18}) {
    _TickData day;
    ASSERT_TRUE(BuildDay(day, kSH, 10, 1, {0, 0, 1000, 2 * gap}, 1.0f));
    ASSERT_EQ(day.priceLines[1].y0 - day.priceLines[0].y0, gap);
    EXPECT_EQ(day.priceLines[0].label, gap == 18 ? 1 : 0);
    EXPECT_EQ(day.paneSplitY, -10);
    int top, bottom;
    day.GetGridVerticalSpan(&top, &bottom);
    EXPECT_EQ(top, -1);
  }
}

TEST_F(TrendDayTest, ATallPaneStopsAtTheArraysCapacity) {
  _TickData day;
  ASSERT_TRUE(BuildDay(day, kSH, 241, 0, {0, 0, 60000, 20000}));
  EXPECT_EQ(day.priceLineCount, kMaxScaleLines);
  EXPECT_LE(day.volumeLineCount, kMaxScaleLines);
  EXPECT_LE(day.timeLabelCount, kMaxTimeLabels);
}

TEST_F(TrendDayTest, LinesByInstrumentType) {
  const int index = AddRow(kSH, "000300", 100, 2);
  const int plainIndex = AddRow(kSH, "000999", 100, 2);
  MarketTable[kSH]->Info.typeCount = 2;
  MarketTable[kSH]->Info.types[1] = MarketTable[kSH]->Info.types[0];
  MarketTable[kSH]->Info.types[1].typeCode = 10;
  MarketTable[kSH]->NameTable[index].typeIndex = 1;
  MarketTable[kSH]->NameTable[plainIndex].typeIndex = 1;
  {
    _TickData day;
    ASSERT_TRUE(BuildDay(day, kSH, 10));
    EXPECT_NE(day.avgLine, nullptr);  // a stock: the average line
  }
  for (int row : {index, plainIndex}) {
    _TickData day;
    auto recs = Minutes(3, 10000);
    recs[1].counter1 = 30;  // advancing
    recs[1].counter2 = 10;
    day.SetSeries(recs.data(), 3, Attrs(kSH, row));
    day.SetFrame({0, 0, 1000, 400});
    day.refPrice = 10000, day.topPrice = 11000, day.bottomPrice = 9000;
    ASSERT_TRUE(day.Build(Attrs(kSH, row), 0.7f, 0));
    EXPECT_EQ(day.leadBars != nullptr, row == index) << row;
    if (row == index) {
      EXPECT_LT(Val(day.leadBars[2].y), Val(day.leadBars[0].y));
    }
  }
  _TickData empty;
  ASSERT_TRUE(BuildDay(empty, kSH, 0));
  EXPECT_EQ(empty.avgLine, nullptr);
  EXPECT_GT(empty.priceLineCount, 0);
  EXPECT_GT(empty.timeLineCount, 0);
}

TEST(TrendAxisSearch, FindAndInsertPositions) {
  const AxisTime axis[] = {{30, 9}, {31, 9}, {1, 13}};
  EXPECT_EQ(FindAxisTime(axis, 3, 31, 9), 1);
  EXPECT_EQ(FindAxisTime(axis, 3, 0, 12), -1);
  EXPECT_EQ(FindAxisTime(axis, 0, 30, 9), -1);
  EXPECT_EQ(AxisTimeInsertPos(axis, 3, 0, 9), 0);
  EXPECT_EQ(AxisTimeInsertPos(axis, 3, 0, 12), 2);
  EXPECT_EQ(AxisTimeInsertPos(axis, 3, 0, 14), 3);
}

}  // namespace

// A host that answers one average rule.
class RuleHost : public TrendViewHost {
 public:
  explicit RuleHost(int rule) : rule_(rule) {}
  int AvgPriceMode(const TMarketData&) const override { return rule_; }

 private:
  int rule_;
};

// Four minutes of a contract of lot 10 (price divisor 1000): prices 9.90, 10.00, 10.20, 10.10,
// volumes 0, 10, 30, 20 a minute, amounts 0, 1000, 3000, 2040 a minute (the trades of the last
// two minutes off their closing prices). Each rule's line, worked out by hand in raw prices:
// the plain mean of the prices; the amount over the volume, times divisor over lot; the prices
// weighted by their volumes; the price itself while no volume has traded. The host's own rule
// is the market's.
TEST_F(TrendDayTest, EachAverageRuleGivesItsOwnLine) {
  MarketTable[kSH]->NameTable[0].multiplier = 10;
  const int32_t prices[] = {9900, 10000, 10200, 10100};
  const double volumes[] = {0, 10, 30, 20}, amounts[] = {0, 1000, 3000, 2040};
  std::vector<TRENDREC> recs(4);
  double volume = 0, amount = 0;
  for (int i = 0; i < 4; ++i) {
    recs[i].price = recs[i].averagePrice = prices[i];
    recs[i].volume = volume += volumes[i];
    recs[i].amount = amount += amounts[i];
  }
  const struct {
    const char* name;
    int rule;  // -1: the base host, with the market's rule 2
    double line[4];
  } cases[] = {
      {"plain mean", 0, {9900, 9950, 10033.33, 10050}},
      {"amount over volume", 1, {9900, 10000, 10000, 10066.67}},
      {"volume-weighted", 2, {9900, 10000, 10150, 10133.33}},
      {"the market's", -1, {9900, 10000, 10150, 10133.33}},
  };
  for (const auto& c : cases) {
    MarketTable[kSH]->AvgPriceMode = c.rule < 0 ? 2 : 0;
    RuleHost ruled(c.rule);
    TrendViewHost base;
    _TickData day;
    day.view = c.rule < 0 ? &base : static_cast<TrendViewHost*>(&ruled);
    ASSERT_TRUE(day.SetSeries(recs.data(), 4, Attrs(kSH)));
    day.SetFrame({0, 0, 1000, 400});
    day.refPrice = 10000, day.topPrice = 11000, day.bottomPrice = 9000;
    ASSERT_TRUE(day.Build(Attrs(kSH), 0.7f, 0)) << c.name;
    ASSERT_NE(day.avgLine, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(Val(day.avgLine[i].value), c.line[i], 0.01) << c.name << " " << i;
  }
  MarketTable[kSH]->AvgPriceMode = 0;
}
