// Arbitrage values against a leg: spread, ratio and both on the spread's scale; the arbitrage
// indicator itself; what an overlay entry keeps for the chart.
#include "client/chart/kline_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/foundation/packed_time.h"
#include "client/formula/index_params.h"
#include "client/market/kline_files.h"
#include "client/market/market_types.h"

namespace {

KLINEREC Bar(int minute, int open, int high, int low, int close) {
  KLINEREC b{};
  b.time = MakePackedTime(2026, 1, 7, 9, minute);
  b.open = open;
  b.high = high;
  b.low = low;
  b.close = close;
  return b;
}

int OutputCount(const CQxIndex& index) {
  int n = 0;
  while (index.GetOutput(n)) ++n;
  return n;
}

struct ArbitrageRun {
  std::vector<double> first, second;
  ArbitrageRanges ranges;
};

// The chart's bars at divisor 100, the leg's at divisor 10.
ArbitrageRun Calculate(int mode, int priceKind, const std::vector<KLINEREC>& main,
              const std::vector<KLINEREC>& leg, uint32_t mainDivisor = 100) {
  CQxIndex index;
  EXPECT_TRUE(MakeArbitrageIndicator(index, mode));
  std::vector<uint32_t> axis;
  for (const KLINEREC& b : main) axis.push_back(b.time);
  STKINFO legRecord{};
  legRecord.priceDivisor = 10;
  ArbitrageRun run;
  CalcArbitrageValues(&index, nullptr, "LEG", 6, 1, &legRecord, leg.data(),
                      static_cast<int>(leg.size()), main.data(), static_cast<int>(main.size()),
                      axis.data(), static_cast<int>(axis.size()), mainDivisor, mode, priceKind,
                      &run.ranges);
  for (int o = 0; o < OutputCount(index); ++o) {
    for (uint32_t i = 0; i < index.computedCount; ++i) {
      (o == 0 ? run.first : run.second).push_back(index.GetOutput(o)->GetValue(i));
    }
  }
  return run;
}

TEST(KLineArbitrage, TheIndicatorHasOneOutputPerLine) {
  struct {
    int mode, outputs;
  } cases[] = {{kArbitrageRatio, 1}, {kArbitrageSpread, 1}, {kArbitrageBoth, 2}};
  for (const auto& c : cases) {
    CQxIndex index;
    index.flags = 0x1;
    ASSERT_TRUE(MakeArbitrageIndicator(index, c.mode));
    EXPECT_STREQ(index.name, "套利分析");
    EXPECT_EQ(index.flags & 3u, 2u);
    EXPECT_EQ(index.flags & 0x08u, 0x08u);
    EXPECT_EQ(OutputCount(index), c.outputs) << c.mode;
  }
}

TEST(KLineArbitrage, SpreadAndRatioOfTheChosenPrice) {
  const std::vector<KLINEREC> main = {Bar(0, 10000, 10300, 9900, 10150), Bar(1, 10000, 10000, 10000, 10150),
                                      Bar(2, 10000, 10000, 10000, 10150)};
  // The third leg bar has no main bar; the second closes at 0.
  const std::vector<KLINEREC> leg = {Bar(0, 990, 1000, 980, 1000), Bar(1, 0, 0, 0, 0), Bar(3, 5, 5, 5, 5)};
  struct {
    const char* name;
    int mode, priceKind;
    std::vector<double> values;
  } cases[] = {
      {"spread of closes", kArbitrageSpread, kPriceClose, {1.5, 101.5, 0}},
      {"ratio of closes", kArbitrageRatio, kPriceClose, {1.015, 0, 1}},
      {"spread of opens", kArbitrageSpread, kPriceOpen, {1.0, 100, 0}},
      {"spread of highs", kArbitrageSpread, kPriceHigh, {3.0, 100, 0}},
      {"spread of lows", kArbitrageSpread, kPriceLow, {1.0, 100, 0}},
      {"unknown kind is the close", kArbitrageSpread, 9, {1.5, 101.5, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ArbitrageRun run = Calculate(c.mode, c.priceKind, main, leg);
    ASSERT_EQ(run.first.size(), c.values.size());
    for (size_t i = 0; i < c.values.size(); ++i) EXPECT_NEAR(run.first[i], c.values[i], 1e-12) << i;
  }
  // An empty leg leaves the outputs empty.
  EXPECT_TRUE(Calculate(kArbitrageSpread, kPriceClose, main, {}).first.empty());
}

TEST(KLineArbitrage, BothLinesShareTheSpreadsScale) {
  // Spreads -2 .. 3 and ratios 0.98 .. 1.03.
  const std::vector<KLINEREC> main = {Bar(0, 0, 0, 0, 98), Bar(1, 0, 0, 0, 103), Bar(2, 0, 0, 0, 100)};
  const std::vector<KLINEREC> leg = {Bar(0, 0, 0, 0, 1000), Bar(1, 0, 0, 0, 1000), Bar(2, 0, 0, 0, 1000)};
  const ArbitrageRun run = Calculate(kArbitrageBoth, kPriceClose, main, leg, 1);
  ASSERT_EQ(run.first.size(), 3u);
  ASSERT_EQ(run.second.size(), 3u);
  EXPECT_NEAR(run.first[0], -2, 1e-12);
  EXPECT_NEAR(run.first[1], 3, 1e-12);
  EXPECT_NEAR(run.second[0], -2, 1e-9);  // 0.98
  EXPECT_NEAR(run.second[1], 3, 1e-9);   // 1.03
  EXPECT_NEAR(run.second[2], 0, 1e-9);   // 1.00
  EXPECT_NEAR(run.ranges.spread.minimum, -2, 1e-12);
  EXPECT_NEAR(run.ranges.ratio.maximum, 1.03, 1e-12);
  EXPECT_NEAR(RatioOnSpreadScale(run.second[1], run.ranges), 1.03, 1e-9);

  // Flat lines get a range of 0.0001.
  const ArbitrageRun flat = Calculate(kArbitrageBoth, kPriceClose, {Bar(0, 0, 0, 0, 100)}, {Bar(0, 0, 0, 0, 1000)}, 1);
  EXPECT_NEAR(flat.ranges.spread.maximum - flat.ranges.spread.minimum, 0.0001, 1e-12);
  EXPECT_NEAR(flat.second[0], 0, 1e-12);
}

TEST(KLineOverlayEntry, RangeAndPriceKindLiveInTheViewData) {
  COverlappedStock entry;
  SetOverlayRange(entry, ValueRange{-1.25, 7.5});
  SetOverlayPriceKind(entry, kPriceHigh);
  EXPECT_EQ(OverlayRange(entry).minimum, -1.25);
  EXPECT_EQ(OverlayRange(entry).maximum, 7.5);
  EXPECT_EQ(OverlayPriceKind(entry), kPriceHigh);
  EXPECT_EQ(entry.flag, 1);
  EXPECT_EQ(entry.agentA, -1);
}

}  // namespace
