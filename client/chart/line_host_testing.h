// The chart context of the line tests: 40 bars of a fixture pane, 8 px a bar (6 wide, 2 gap),
// prices 100 to 200 over 200 px, so bar n's centre is at x = 8n + 15 and a price p at
// y = 210 - 2 (p - 100).
#pragma once

#include <vector>

#include "client/chart/drawn_line.h"
#include "client/chart/line_factory.h"
#include "client/foundation/packed_time.h"
#include "client/market/kline_files.h"

namespace line_testing {

constexpr RECT kChart{10, 10, 330, 210};
constexpr int kBars = 40;

inline int BarX(int n) { return 8 * n + 15; }
inline int PriceY(double p) { return 210 - static_cast<int>(2 * (p - 100)); }

struct LineHost {
  std::vector<KLINEREC> bars;
  std::vector<uint32_t> times;
  CLineContext context;

  LineHost() {
    for (int i = 0; i < kBars; ++i) {
      KLINEREC b{};
      b.time = MakePackedTime(2026, 3, 2, 9 + i / 30, i % 30 * 2);  // every other minute
      b.close = 150 + (i * 7) % 11 - 5 + i / 2;
      b.open = b.close - 2;
      b.high = b.close + 5 + i % 3;
      b.low = b.close - 5 - i % 4;
      bars.push_back(b);
      times.push_back(b.time);
    }
    Fill(context);
  }
  void Fill(CLineContext& c, int visible = kBars) const {
    c.Set(0, STKPTR(), times.data(), static_cast<int>(times.size()), bars.data(),
          static_cast<int>(bars.size()), 0, visible, kChart, 100.0, 200.0, 6.0, 2.0);
  }
  // A line of the type with its context.
  TLine* Make(int type) const {
    TLine* line = CreateDrawObject(type);
    if (line) Fill(line->context);
    return line;
  }
};

}  // namespace line_testing
