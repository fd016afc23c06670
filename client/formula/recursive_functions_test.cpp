#include "client/formula/recursive_functions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/formula/formula_test_support.h"

namespace {

using namespace formula_testing;

struct Case {
  const char* formula;
  std::vector<int> closes;
  Series expected;
};

// Values worked from the definitions; the pass with state and the fresh computation at every
// bar must both give them.
TEST(RecursiveFunctions, TableOfDefinitions) {
  const std::vector<int> c4 = {10, 20, 30, 20};
  const std::vector<int> marks = {10, 20, 5, 30, 5, 5};  // C>15 at bars 1 and 3
  std::vector<int> only10(13, 0);
  only10[10] = 20;
  const Case cases[] = {
      {"A:EMA(C,3);", c4, {10, 15, 22.5, 21.25}},
      {"A:EMA(C,0);", c4, {10, 30, 30, 10}},  // 2X - previous
      {"A:EMA(C,-2);", c4, {10, 30, 30, 10}},
      {"A:EMA(C,1);", c4, {10, 20, 30, 20}},
      {"A:EMA(C,3.9);", c4, {10, 15, 22.5, 21.25}},
      {"A:EMA(C,BARPOS);", c4, {10, 50.0 / 3, 70.0 / 3, 22}},  // N may vary
      {"A:SMA(C,3,1);", c4, {10, 40.0 / 3, 170.0 / 9, 520.0 / 27}},
      {"A:SMA(C,2.5,2);", c4, {10, 20, 30, 20}},
      {"A:SMA(C,3,4);", c4, {0, 0, 0, 0}},
      {"A:SMA(C,0,1);", c4, {0, 0, 0, 0}},
      {"A:SMA(C,3,0);", c4, {0, 0, 0, 0}},
      {"A:DMA(C,0.5);", c4, {10, 15, 22.5, 21.25}},
      {"A:DMA(C,0);", c4, {10, 10, 10, 10}},
      {"A:DMA(C,1);", c4, {10, 20, 30, 20}},
      {"A:DMA(C,1.5);", c4, {10, 10, 10, 10}},
      {"A:DMA(C,IF(BARPOS=3,0,0.5));", c4, {10, 15, 15, 17.5}},  // a bad weight freezes Y
      {"A:VALUEWHEN(C>15,C*2);", marks, {0, 40, 40, 60, 60, 60}},
      {"A:VALUEWHEN(C>99,C);", c4, {0, 0, 0, 0}},
      {"A:BARSLAST(C>15);", marks, {0, 0, 1, 0, 1, 2}},
      {"A:BARSLAST(C>99);", c4, {0, 1, 2, 3}},
      {"A:BARSLAST(C>15);", {20, 5, 5}, {0, 1, 2}},  // bar 0 is never tested
      {"A:BARSSINCE(C>15);", marks, {0, 1, 2, 3, 4, 5}},
      {"A:BARSSINCE(C>15);", {20, 5, 5}, {1, 2, 3}},
      {"A:BARSSINCE(C>99);", c4, {0, 0, 0, 0}},
      {"A:BACKSET(C>15,3);", only10, {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0}},
      {"A:BACKSET(C>15,3);", {5, 20, 5}, {1, 1, 0}},  // never below bar 0
      {"A:BACKSET(C>15,2.5);", {5, 5, 5, 20}, {0, 1, 1, 1}},  // N rounded half up
      {"A:BACKSET(C>15,2);", {5, 5, 20, 20, 5}, {0, 1, 1, 1, 0}},
      {"A:BACKSET(C>15,0);", {20, 20}, {0, 0}},
      {"A:FILTER(C>15,2);", {20, 20, 20, 20, 20, 20, 5}, {1, 0, 0, 1, 0, 0, 0}},
      {"A:FILTER(C>15,1.5);", {20, 20, 20, 20}, {1, 0, 0, 1}},
      {"A:FILTER(C>15,-1);", {20, 5, 20}, {1, 0, 1}},  // below 0 counts as 0
      {"A:FILTER(C>15,2);", {5, 20, 20, 5, 20}, {0, 1, 0, 0, 1}},
      {"A:BACKSET(C>15,2);", {20}, {1}},  // one bar: state built and freed at bar 0
      {"A:FILTER(C>15,2);", {20}, {1}},
  };
  for (const Case& c : cases) {
    const std::string what = c.formula + std::string(" over ") + std::to_string(c.closes.size());
    FormulaRun run(c.formula);
    const auto bars = MakeBars(c.closes);
    ExpectSeriesNear(c.expected, run.Full(bars), what + " (pass)");
    ExpectSeriesNear(c.expected, run.FreshEveryBar(bars), what + " (fresh)");
    EXPECT_EQ(0, korlan::testing::SeriesMarkStateCount()) << what;
  }
}

std::vector<KLINEREC> NoisyBars(int count) {
  std::vector<int> closes;
  uint32_t seed = 777;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    closes.push_back(1000 + static_cast<int>((seed >> 16) % 300));
  }
  return MakeBars(closes);
}

// The step from the previous bar's record must continue exactly what the full computation
// gives: an incremental pass after each appended bar equals a full pass, and so does a fresh
// computation at every bar; nested calls keep records of their own.
TEST(RecursiveFunctions, StepsAgreeWithFullComputation) {
  const char* formulas[] = {
      "A:EMA(C,12)-EMA(C,26);",
      "A:SMA(C,9,2)+SMA(SMA(C,5,1),3,1);",
      "A:DMA(C,0.2)+EMA(EMA(C,3),5);",
      "A:VALUEWHEN(CROSS(C,MA(C,5)),C);",
      "A:BARSLAST(C>1200)*1000+BARSSINCE(C<1010);",
  };
  const auto bars = NoisyBars(150);
  for (const char* formula : formulas) {
    FormulaRun full(formula);
    const Series expected = full.Full(bars);
    FormulaRun incremental(formula);
    ExpectSeriesNear(expected, incremental.Incremental(bars), std::string(formula) + " (incremental)");
    ExpectSeriesNear(expected, full.FreshEveryBar(bars), std::string(formula) + " (fresh)");
  }
}

// BACKSET and FILTER depend on later bars: the indicator is flagged for full recalculation and
// an incremental pass leaves its values alone.
TEST(RecursiveFunctions, WholeSeriesFunctionsAreRecalculatedInFullOnly) {
  struct FlagCase {
    const char* formula;
    bool full;
  } flagCases[] = {{"A:BACKSET(C>15,2);", true}, {"A:FILTER(C>15,1);", true}, {"A:EMA(C,2);", false}};
  for (const FlagCase& c : flagCases) {
    FormulaRun run(c.formula);
    EXPECT_EQ(c.full, (run.index().flags & kIndexFullRecalc) != 0) << c.formula;
  }
  FormulaRun run("A:BACKSET(C>15,2);");
  const Series before = run.Full(MakeBars({5, 5, 20, 5}));
  ExpectSeriesNear({0, 1, 1, 0}, before, "full");
  const auto changed = MakeBars({5, 5, 5, 5});
  CalculateIndicator(&run.index(), nullptr, "X", 7, 1, &run.info(), changed.data(), 4, false, true);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(before[i], run.index().outputs->GetValue(i)) << i;
}

}  // namespace
