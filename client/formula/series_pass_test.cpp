#include "client/formula/series_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "client/formula/evaluator.h"
#include "client/formula/formula_test_support.h"
#include "client/formula/indicator_def.h"

namespace {

using namespace formula_testing;

std::vector<KLINEREC> RandomBars(uint32_t count) {
  std::mt19937 random(count);
  std::vector<KLINEREC> bars = MakeBars(std::vector<int>(count, 5000));
  for (KLINEREC& b : bars) {
    b.open = 5000 + static_cast<int>(random() % 201) - 100;
    b.close = 5000 + static_cast<int>(random() % 201) - 100;
    b.high = std::max(b.open, b.close) + static_cast<int>(random() % 3) * 10;
    b.low = std::min(b.open, b.close) - static_cast<int>(random() % 3) * 10;
    b.volume = 1000 + random() % 5000;
  }
  return bars;
}

struct Pass {
  explicit Pass(const char* formula, bool columns) : columns(columns) {
    EXPECT_TRUE(index.Compile(formula, true)) << formula << ": " << index.errorText;
    info.priceDivisor = 1000;  // prices that are not whole numbers: sums round
  }
  // The number of outputs the pass filled column-wise.
  int Run(const std::vector<KLINEREC>& bars, bool incremental) {
    korlan::testing::SetSeriesPass(columns);
    const int before = korlan::testing::SeriesPassCount();
    CalculateIndicator(&index, nullptr, "X", 7, 1, &info, bars.data(),
                       static_cast<uint32_t>(bars.size()), false, incremental);
    korlan::testing::SetSeriesPass(true);
    return korlan::testing::SeriesPassCount() - before;
  }
  bool columns;
  CQxIndex index;
  STKINFO info{};
};

void ExpectSameBits(const CQxIndex& a, const CQxIndex& b, uint32_t n, const std::string& what) {
  const CQxIndexVariable* x = a.outputs;
  for (const CQxIndexVariable* y = b.outputs; y; y = y->next, x = x->next) {
    ASSERT_NE(x, nullptr) << what;
    for (uint32_t i = 0; i < n; ++i) {
      const double u = x->GetValue(i), v = y->GetValue(i);
      ASSERT_EQ(std::memcmp(&u, &v, sizeof u), 0)
          << what << " " << y->name << " bar " << i << ": " << u << " != " << v;
    }
  }
}

// The column-wise full pass gives every output the bits of the per-bar pass, at one bar, below
// the carry's length and beyond it, and leaves carries from which the next incremental passes
// go on exactly as from the per-bar pass. What it cannot reproduce stays per bar (served 0).
TEST(SeriesPass, FullPassEqualsThePerBarPassBitForBit) {
  struct Case {
    const char* formula;
    int served;  // outputs filled column-wise
  } cases[] = {
      {"A:MA(C,5);B:SUM(V,3)+COUNT(C>O,4);D:MA(C,0)+SUM(C,0)-COUNT(C<O,0);", 3},
      {"A:MA(C,200)+SUM(L,1024);B:MA(C,-1)+SUM(C,-2)+COUNT(C>O,-3);", 2},
      {"DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;", 3},
      {"A:SMA(C,3,1);B:SMA(C,3,4)+SMA(C,0,1)+SMA(C,3,0);D:SMA(C,2.5,2)+EMA(C,-2)+EMA(C,0);", 3},
      {"A:C/O;B:(C-O)/(H-L);D:C>O AND H>L;E:C<O OR V>3000;F:C=O;G:C<>O;I:C<=O;J:C>=H-L;", 8},
      {"A:C>O AND MA(C,5)>MA(C,10);B:MA(C,5)>MA(C,10) OR C<O;D:O/MA(C,3);", 3},
      {"A:MA(REF(C,2),3)+REF(C,0)+REF(C,5000)+REF(O,-1)+CLOSE/10;B:A*2+MA(A,3)+REF(A,1);", 2},
      {"A:MA(C,5);B:A+1;C1:B*A,COLORSTICK;V1:VOL,VOLSTICK;K:CLOSE,KSTICK;", 4},
      // Per bar only: a skipped call with state, N that varies, a window beyond the ring, a
      // call with state inside an argument, the output being filled.
      {"A:MA(H,5)/MA(L,5);B:C>O AND MA(C,5);D:C<O OR EMA(C,3);", 0},
      {"A:EMA(C,BARPOS);B:MA(C,2000);D:REF(MA(C,3),1);E:MA(EMA(C,3),2);F:SUM(C,BARPOS);", 0},
      {"A:IF(C>O,MA(C,5),0);B:CROSS(C,O);D:HHV(H,5)/LLV(L,5);E:HHV(H,1025);", 0},
      {"A:HHV(H,5);B:LLV(L,1)+HHV(C,1024)-LLV(C,0)+HHV(H,0);D:HHV(C,-1)+LLV(C,1000);", 3},
      {"A:WMA(C,6)+WMA(C,0);B:STD(C,5)+STDP(C,20)+STD(C,1);D:VAR(C,4)-VARP(C,0)+AVEDEV(C,9);"
       "E:DEVSQ(C,3)+WMA(C,2000)+STD(C,-1)+VAR(C,9000);",
       4},
  };
  // Values that are not numbers in the windows of HHV and LLV: N is C where A^26 stays finite
  // (closes below 5) and not a number where it overflows.
  std::string power = "A";
  for (int i = 1; i < 26; ++i) power += "*A";
  const std::string nan = "A:=C*143500000000;B:=" + power +
                          ";N:=B-B+C;H:HHV(N,5);L:LLV(N,4);M:HHV(N,0)+LLV(N,0);S:STD(N,3);";
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({nan.c_str(), 7});
  for (uint32_t count : {1u, 150u, 3000u}) {
    std::vector<KLINEREC> bars = RandomBars(count);
    for (const Case& c : all) {
      const std::string what = std::string(c.formula) + " over " + std::to_string(count);
      Pass perBar(c.formula, false), columns(c.formula, true);
      EXPECT_EQ(0, perBar.Run(bars, false)) << what;
      EXPECT_EQ(c.served, columns.Run(bars, false)) << what;
      ExpectSameBits(perBar.index, columns.index, count, what + " (full)");
      // A quote, then a new bar: both continue from the carries of their full pass.
      std::vector<KLINEREC> more = bars;
      for (int step = 0; step < 2; ++step) {
        if (step == 1) more.push_back(more.back());
        more.back().close += 37;
        more.back().high = std::max(more.back().high, more.back().close);
        perBar.Run(more, true);
        columns.Run(more, true);
        ExpectSameBits(perBar.index, columns.index, static_cast<uint32_t>(more.size()),
                       what + " (incremental " + std::to_string(step) + ")");
      }
      if (HasFatalFailure()) return;
    }
  }
  // The fixture above does hold values that are not numbers.
  Pass check(nan.c_str(), true);
  const std::vector<KLINEREC> bars = RandomBars(150);
  check.Run(bars, false);
  int notNumbers = 0;
  for (const CQxIndexVariable* v = check.index.outputs; v; v = v->next)
    if (std::strcmp(v->name, "H") == 0)
      for (uint32_t i = 0; i < 150; ++i) notNumbers += std::isnan(v->GetValue(i));
  EXPECT_GT(notNumbers, 0);
  EXPECT_LT(notNumbers, 150);
}

}  // namespace
