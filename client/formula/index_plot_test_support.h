// Helpers of the plotting tests: an indicator compiled and calculated over generated bars, a
// colour and font scheme of known values, and the chart's time axis.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/formula/chart_base.h"
#include "client/formula/evaluator.h"
#include "client/formula/formula_test_support.h"
#include "client/formula/indicator_def.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"

namespace plot_testing {

// Every scheme colour distinct and recognisable: COLORn is RGB(n, 255 - n, 2n) except the few
// the painters' defaults rely on; FONT06 is a pinned 12-pixel face.
inline void SetTestScheme() {
  for (int i = 0; i < kColorTableSize; ++i)
    ColorTable[i] = RGB(i + 1, 255 - (i + 1), (2 * (i + 1)) & 0xFF);
  ColorTable[0] = RGB(0, 0, 0);        // COLOR01 background
  ColorTable[1] = RGB(0, 200, 0);      // COLOR02 fall
  ColorTable[2] = RGB(255, 60, 60);    // COLOR03 rise
  ColorTable[4] = RGB(80, 80, 160);    // COLOR05 profile
  ColorTable[11] = RGB(90, 0, 0);      // COLOR12 grid
  ColorTable[12] = RGB(200, 200, 200); // COLOR13 labels
  ColorTable[28] = RGB(120, 120, 0);   // COLOR29 zero and reference lines
  ColorTable[42] = RGB(255, 255, 0);   // COLOR43 price labels
  ColorTable[43] = RGB(0, 160, 255);   // COLOR44 orders
  ColorTable[44] = RGB(255, 0, 255);   // COLOR45 positions
  for (FontEntry& f : FontTable) {
    f = FontEntry{};
    std::strcpy(f.faceName, "Tahoma");
    f.height = 12;
  }
  KLineMode = 0;
  AntiAlias = 0;
}

struct Indicator {
  CQxIndex ind;
  STKINFO info{};
  std::vector<KLINEREC> bars;
  std::vector<uint32_t> times;

  Indicator(const char* formula, const formula_testing::BarPrices& prices, uint32_t flags = 0,
            uint32_t divisor = 1) {
    info.priceDivisor = divisor;
    info.reserved1 = 2;  // price decimals
    EXPECT_TRUE(ind.Compile(formula, true)) << formula << ": " << ind.errorText;
    ind.flags |= flags;
    ind.AssignLineColors(3);
    bars = formula_testing::MakeBars(prices);
    for (const KLINEREC& b : bars) times.push_back(b.time);
    Calculate();
  }
  Indicator(const char* formula, const std::vector<int>& closes, uint32_t flags = 0)
      : Indicator(formula, formula_testing::BarPrices{closes, {}, {}, {}}, flags) {}

  void Calculate() {
    CalculateIndicator(&ind, nullptr, "X", 7, 1, &info, bars.data(),
                       static_cast<uint32_t>(bars.size()), false, false);
  }
  uint32_t count() const { return static_cast<uint32_t>(times.size()); }
};

}  // namespace plot_testing
