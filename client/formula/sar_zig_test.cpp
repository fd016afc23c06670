#include "client/formula/sar_zig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/formula/formula_test_support.h"

namespace {

using namespace formula_testing;

// Up three bars, then down: close, open, high, low.
const BarPrices kTurn = {{11, 13, 14, 12, 9, 8},
                         {10, 11, 13, 14, 12, 9},
                         {12, 14, 15, 14, 13, 10},
                         {9, 10, 12, 11, 8, 7}};

struct SarCase {
  const char* formula;
  BarPrices prices;
  Series expected;
};

// Worked bar by bar from the rules (N = 2, step 10 %, limit 30 %). The stop depends on where the
// pass starts, so only passes from bar 0 are compared, twice in a row.
TEST(StopAndReverse, TableOfPassesFromBarZero) {
  const BarPrices fallingBar = {{10}, {12}, {13}, {9}};
  const SarCase cases[] = {
      // Rising from bar 0 (factor 0.1, 0.2, 0.3); the low of bar 3 breaks the stop, which then
      // starts again at the window's highest high and follows the new lows.
      {"A:SAR(2,10,30);", kTurn, {9, 9.3, 10.24, 11.668, 15, 14.3}},
      {"A:SAR(2,30,20);", kTurn, {9, 9.6, 10.48, 11.384, 15, 13.6}},  // factor starts at the limit
      // Reversals by the close; the falling stop moves toward the window's highest high.
      {"A:SAR_KORLAN(2,10,30);", kTurn, {9.3, 9.84, 11.088, 12.2616, 15, 14.8}},
      {"A:SAR(2,10,30);", fallingBar, {13}},  // bar 0 alone, closed below its open
      {"A:SAR_KORLAN(2,10,30);", fallingBar, {13}},
      {"A:SAR(0,2,20);", kTurn, {0, 0, 0, 0, 0, 0}},
      {"A:SAR(-5,2,20);", kTurn, {0, 0, 0, 0, 0, 0}},
      {"A:SAR(0.5,2,20);", kTurn, {0, 0, 0, 0, 0, 0}},
      {"A:SAR_KORLAN(0.5,2,20);", kTurn, {0, 0, 0, 0, 0, 0}},
  };
  for (const SarCase& c : cases) {
    FormulaRun run(c.formula);
    const auto bars = MakeBars(c.prices);
    ExpectSeriesNear(c.expected, run.Full(bars), c.formula);
    ExpectSeriesNear(c.expected, run.Full(bars), std::string(c.formula) + " again");
    EXPECT_EQ(0, korlan::testing::SarZigStateCount()) << c.formula;
    EXPECT_NE(0u, run.index().flags & kIndexFullRecalc) << c.formula;
  }
}

struct ZigCase {
  const char* formula;
  BarPrices prices;
  Series expected;
};

TEST(Zigzag, TableOfDefinitions) {
  // Highs and lows for the choice 4; the closes decide the direction.
  const BarPrices legs = {{100, 110, 120, 100, 95, 105}, {}, {101, 112, 125, 104, 97, 112},
                          {99, 108, 118, 98, 90, 103}};
  BarPrices extended = legs;
  extended.close[5] = 92, extended.high[5] = 93, extended.low[5] = 85;
  const std::vector<int> reversing = {100, 110, 120, 110, 100, 105, 115};
  const ZigCase cases[] = {
      // Never 5 % back: bar 0, the highest close, and the last bar below it.
      {"A:ZIG(3,5);", {{100, 102, 104, 103, 106, 105}, {}, {}, {}}, {100, 101.5, 103, 104.5, 106, 105}},
      {"A:ZIG(3,10);", {reversing, {}, {}, {}}, {100, 110, 120, 110, 100, 107.5, 115}},
      {"A:ZIG(9,10);", {reversing, {}, {}, {}}, {100, 110, 120, 110, 100, 107.5, 115}},  // above 4: close
      {"A:ZIG(-2,10);", {reversing, {}, {}, {}}, {100, 110, 120, 110, 100, 107.5, 115}},
      // Peaks at highs, troughs at lows, the last bar reversing or extending the leg.
      {"A:ZIG(3.6,10);", legs, {99, 112, 125, 107.5, 90, 112}},
      {"A:ZIG(4,10);", extended, {99, 112, 125, 125 - 40.0 / 3, 125 - 80.0 / 3, 85}},
      // Two bars: their chosen prices; the choice 4 takes the closes.
      {"A:ZIG(1,5);", {{10, 11}, {}, {12, 13}, {9, 10}}, {12, 13}},
      {"A:ZIG(4,5);", {{10, 11}, {}, {12, 13}, {9, 10}}, {10, 11}},
      {"A:ZIG(2,5);", {{10}, {}, {12}, {9}}, {9}},
      // A candidate at 0 makes no reversal: the trough at bar 1 holds until the last bar.
      {"A:ZIG(3,10);", {{5, 0, 3, 4}, {}, {}, {}}, {5, 0, 2, 4}},
  };
  for (const ZigCase& c : cases) {
    FormulaRun run(c.formula);
    const auto bars = MakeBars(c.prices);
    ExpectSeriesNear(c.expected, run.Full(bars), c.formula);
    ExpectSeriesNear(c.expected, run.FreshEveryBar(bars), std::string(c.formula) + " (fresh)");
    EXPECT_EQ(0, korlan::testing::SarZigStateCount()) << c.formula;
  }
}

// Turning points are kept as raw bar prices; the value is divided by the price divisor.
TEST(Zigzag, PointsAreRawPricesAndValuesAreDivided) {
  const auto bars = MakeBars({1000, 1100, 1200, 1000, 900});
  const std::vector<ZigPoint> points = ZigTurningPoints(bars.data(), 5, 3, 0.1);
  ASSERT_EQ(3u, points.size());
  EXPECT_EQ(2, points[1].bar);
  EXPECT_EQ(1200, points[1].price);
  EXPECT_EQ(4, points[2].bar);
  EXPECT_EQ(900, points[2].price);
  FormulaRun run("A:ZIG(3,10);");
  run.info().priceDivisor = 100;
  CalculateIndicator(&run.index(), nullptr, "X", 7, 1, &run.info(), bars.data(), 5, false, false);
  EXPECT_DOUBLE_EQ(11, run.index().outputs->GetValue(1));
}

}  // namespace
