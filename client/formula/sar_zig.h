// Stop-and-reverse (SAR, SAR_KORLAN) and the zigzag (ZIG). Their entries are declared by
// builtin_table.h; all three read the bars directly and are recalculated in full passes only.
// SAR keeps per call site the state, the acceleration factor, the last stop and (SAR only) the
// extreme point, which is always one bar's high or low and is kept as that raw price. ZIG finds
// every turning point at its first call of a pass and answers each bar from them: a candidate
// whose chosen price is 0 makes no reversal, and K rounded outside 0 to 4 chooses the close.
#pragma once

#include <cstdint>
#include <vector>

#include "client/market/kline_files.h"

struct ZigPoint {
  int32_t bar;
  int32_t price;  // raw bar price
};

// The turning points of bars for price choice k (0 open, 1 high, 2 low, 3 close, 4 high for
// peaks and low for troughs) and reversal ratio r (N percent / 100).
std::vector<ZigPoint> ZigTurningPoints(const KLINEREC* bars, uint32_t count, int k, double r);

namespace korlan::testing {
// Records linked for SAR, SAR_KORLAN and ZIG (to see that none outlives a pass).
int SarZigStateCount();
}  // namespace korlan::testing
