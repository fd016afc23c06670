#include "client/formula/recursive_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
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

// The shipped recurrence indicators and the shapes their call sites take (nested, inside a
// window, behind a condition, with parameters that make SMA give 0 or N vary by bar).
const char* const kCarriedFormulas[] = {
    "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;",
    "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);"
    "J:3*K-2*D;",
    "LC:=REF(CLOSE,1);RSI1:SMA(MAX(CLOSE-LC,0),6,1)/SMA(ABS(CLOSE-LC),6,1)*100;",
    "T:EMA(EMA(EMA(CLOSE,5),5),5);M:MA(EMA(CLOSE,4),10);W:EMA(SMA(C,4,1),3);",
    "A:IF(C>O,SMA(C,5,2),DMA(C,0.3));B:IF(C>O,EMA(C,7),0);",
    "A:SMA(C,IF(C>O,5,0),1);B:EMA(C,BARPOS);D:DMA(C,IF(C>O,0.4,2));",
    "A:VALUEWHEN(C>O,EMA(C,3));B:BARSLAST(C>REF(C,1));S:BARSSINCE(C>H-1);",
    "M:MA(C,5);S:SUM(C/7,0);N:MA(C,0);K:COUNT(C>O,10);V:STD(C,5);W:WMA(C,6);H:HHV(C,4);",
};

// Every output of a fresh copy of formula after one full pass must equal, bit for bit, those
// of run, which has gone through incremental passes.
void ExpectSameAsFullPass(const char* formula, CQxIndex& run, const std::vector<KLINEREC>& bars,
                          const std::string& step) {
  CQxIndex fresh;
  ASSERT_TRUE(fresh.Compile(formula, true));
  STKINFO info{};
  info.priceDivisor = 1000;  // prices that are not whole numbers: sums round
  const uint32_t n = static_cast<uint32_t>(bars.size());
  CalculateIndicator(&fresh, nullptr, "X", 7, 1, &info, bars.data(), n, false, false);
  const CQxIndexVariable* a = run.outputs;
  for (const CQxIndexVariable* b = fresh.outputs; b; b = b->next, a = a->next) {
    ASSERT_NE(a, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
      const double x = a->GetValue(i), y = b->GetValue(i);
      ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0)
          << formula << " " << b->name << " bar " << i << " after " << step << ": " << x
          << " != " << y;
    }
  }
}

// Quotes change the last bar and new bars arrive: each incremental pass continues the
// recurrences and running sums from what the earlier passes left and ends where a full pass
// ends.
TEST(RecursiveFunctions, IncrementalPassesEqualFullPassesBitForBit) {
  std::mt19937 random(41);
  auto price = [&](int around) { return around + static_cast<int>(random() % 201) - 100; };
  for (const char* formula : kCarriedFormulas) {
    std::vector<KLINEREC> bars = MakeBars(std::vector<int>(40, 5000));
    for (KLINEREC& b : bars) {
      b.open = price(5000);
      b.close = price(5000);
      b.high = std::max(b.open, b.close) + 20;
      b.low = std::min(b.open, b.close) - 20;
    }
    CQxIndex run;
    ASSERT_TRUE(run.Compile(formula, true)) << formula << ": " << run.errorText;
    STKINFO info{};
    info.priceDivisor = 1000;
    CalculateIndicator(&run, nullptr, "X", 7, 1, &info, bars.data(), 40, false, false);
    for (int step = 0; step < 120; ++step) {
      const bool append = random() % 3 == 0;
      if (append) {
        KLINEREC next = bars.back();
        next.time += 1;
        next.open = next.close;
        bars.push_back(next);
      }
      KLINEREC& last = bars.back();
      last.close = price(last.close);
      last.high = std::max(last.high, last.close);
      last.low = std::min(last.low, last.close);
      const uint32_t n = static_cast<uint32_t>(bars.size());
      CalculateIndicator(&run, nullptr, "X", 7, 1, &info, bars.data(), n, false, true);
      ExpectSameAsFullPass(formula, run, bars,
                           std::to_string(step) + (append ? " (bar appended)" : " (quote)"));
      if (HasFatalFailure()) return;
    }
  }
}

// The cost the carry saves: after the first full pass, incremental passes of MACD and KDJ never
// start a recurrence again from bar 0, whereas a full pass starts each call site once.
TEST(RecursiveFunctions, IncrementalPassStartsNoRecurrenceFromBarZero) {
  for (const char* formula : {kCarriedFormulas[0], kCarriedFormulas[1]}) {
    CQxIndex run;
    ASSERT_TRUE(run.Compile(formula, true));
    STKINFO info{};
    info.priceDivisor = 1;
    std::vector<int> closes;
    for (int i = 0; i < 300; ++i) closes.push_back(100 + (i * 37) % 23);
    std::vector<KLINEREC> bars = MakeBars(closes);
    const int before = korlan::testing::RecurrenceComputationsFromBarZero();
    CalculateIndicator(&run, nullptr, "X", 7, 1, &info, bars.data(), 299, false, false);
    const int full = korlan::testing::RecurrenceComputationsFromBarZero() - before;
    EXPECT_GT(full, 0) << formula;
    for (uint32_t n : {299u, 300u, 300u}) {
      bars[n - 1].close += 3;
      const int at = korlan::testing::RecurrenceComputationsFromBarZero();
      CalculateIndicator(&run, nullptr, "X", 7, 1, &info, bars.data(), n, false, true);
      EXPECT_EQ(korlan::testing::RecurrenceComputationsFromBarZero(), at) << formula << " " << n;
    }
    // A full pass starts again from bar 0: the carry is not trusted across it.
    const int at = korlan::testing::RecurrenceComputationsFromBarZero();
    CalculateIndicator(&run, nullptr, "X", 7, 1, &info, bars.data(), 300, false, false);
    EXPECT_EQ(korlan::testing::RecurrenceComputationsFromBarZero() - at, full) << formula;
  }
}

}  // namespace
