// Helpers of the formula tests: bar series from price lists, and one output of a compiled
// formula evaluated three ways (a full pass, a fresh pass at every bar, and an incremental pass
// after every appended bar) at price divisor 1.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "client/formula/evaluator.h"
#include "client/formula/indicator_def.h"

namespace formula_testing {

using Series = std::vector<double>;

struct BarPrices {
  std::vector<int> close, open, high, low;  // open, high, low default to the close
};

inline std::vector<KLINEREC> MakeBars(const BarPrices& p) {
  std::vector<KLINEREC> bars(p.close.size());
  for (size_t i = 0; i < bars.size(); ++i) {
    std::memset(&bars[i], 0, sizeof bars[i]);
    bars[i].time = MakePackedTime(2026, 1, 1) + static_cast<uint32_t>(i);
    bars[i].close = p.close[i];
    bars[i].open = p.open.empty() ? p.close[i] : p.open[i];
    bars[i].high = p.high.empty() ? p.close[i] : p.high[i];
    bars[i].low = p.low.empty() ? p.close[i] : p.low[i];
  }
  return bars;
}

inline std::vector<KLINEREC> MakeBars(const std::vector<int>& closes) {
  return MakeBars(BarPrices{closes, {}, {}, {}});
}

class FormulaRun {
 public:
  explicit FormulaRun(const std::string& formula) : formula_(formula) {
    info_.priceDivisor = 1;
    compiled_ = index_.Compile(formula.c_str(), true);
    EXPECT_TRUE(compiled_) << formula << ": " << index_.errorText;
  }

  // Output 0 after one full pass over bars.
  Series Full(const std::vector<KLINEREC>& bars) {
    if (!compiled_) return {};
    Calculate(bars, static_cast<uint32_t>(bars.size()), false);
    return Values(bars.size());
  }
  // Output 0's expression at each bar in a context of its own: no call site finds a record.
  Series FreshEveryBar(const std::vector<KLINEREC>& bars) {
    Series out;
    if (!compiled_) return out;
    for (uint32_t bar = 0; bar < bars.size(); ++bar) {
      CQxIndexCalcContext c;
      std::memset(&c, 0, sizeof c);
      c.bars = bars.data();
      c.barCount = static_cast<uint32_t>(bars.size());
      c.current = bar;
      c.priceDivisor = 1;
      c.instrument = &info_;
      c.indicator = &index_;
      c.serial = NextCalcSerial();
      out.push_back(EvaluateExpression(index_.outputs->expression, &c));
    }
    return out;
  }
  // A full pass over the first bar, then an incremental pass after each bar appended.
  Series Incremental(const std::vector<KLINEREC>& bars) {
    if (!compiled_) return {};
    for (uint32_t n = 1; n <= bars.size(); ++n) Calculate(bars, n, n > 1);
    return Values(bars.size());
  }

  CQxIndex& index() { return index_; }
  STKINFO& info() { return info_; }

 private:
  void Calculate(const std::vector<KLINEREC>& bars, uint32_t n, bool incremental) {
    CalculateIndicator(&index_, nullptr, "X", 7, 1, &info_, bars.data(), n, false, incremental);
  }
  Series Values(size_t n) const {
    Series out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(index_.outputs->GetValue(i));
    return out;
  }

  std::string formula_;
  CQxIndex index_;
  STKINFO info_{};
  bool compiled_ = false;
};

inline void ExpectSeriesNear(const Series& expected, const Series& actual, const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_NEAR(expected[i], actual[i], 1e-9 * std::max(1.0, std::fabs(expected[i])))
        << what << " at bar " << i;
  }
}

}  // namespace formula_testing
