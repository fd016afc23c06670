#include "client/chart/kline_overlay.h"

#include <algorithm>
#include <cstring>

#include "client/foundation/chart_utils.h"
#include "client/chart/kline_series.h"
#include "client/formula/evaluator.h"
#include "client/formula/index_params.h"
#include "client/market/data_agent.h"

// View data of an entry: minimum and maximum of its range, then the price kind.
static_assert(sizeof(COverlappedStock::viewData) >= 2 * sizeof(double) + sizeof(int32_t));

ValueRange OverlayRange(const COverlappedStock& entry) {
  ValueRange r;
  std::memcpy(&r.minimum, &entry.viewData[0], sizeof(double));
  std::memcpy(&r.maximum, &entry.viewData[2], sizeof(double));
  return r;
}

void SetOverlayRange(COverlappedStock& entry, const ValueRange& range) {
  std::memcpy(&entry.viewData[0], &range.minimum, sizeof(double));
  std::memcpy(&entry.viewData[2], &range.maximum, sizeof(double));
}

int OverlayPriceKind(const COverlappedStock& entry) { return static_cast<int>(entry.viewData[4]); }

void SetOverlayPriceKind(COverlappedStock& entry, int kind) {
  entry.viewData[4] = static_cast<uint32_t>(kind);
}

bool MakeArbitrageIndicator(CQxIndex& indicator, int mode) {
  std::memset(indicator.name, 0, sizeof indicator.name);
  std::strncpy(indicator.name, "套利分析", 15);
  indicator.flags = (indicator.flags & ~3u) | 2u | 0x08u;
  return indicator.Compile(mode == kArbitrageBoth ? "0;0;" : "0;", true);
}

namespace {

int32_t Field(const KLINEREC& bar, int priceKind) {
  switch (priceKind) {
    case kPriceOpen: return bar.open;
    case kPriceHigh: return bar.high;
    case kPriceLow: return bar.low;
    default: return bar.close;
  }
}

}  // namespace

void CalcArbitrageValues(CQxIndex* indicator, HWND window, const char* legCode, int seriesKind,
                         uint32_t period, const STKINFO* legRecord, const KLINEREC* legBars,
                         int legCount, const KLINEREC* mainBars, int mainCount,
                         const uint32_t* timeAxis, int timeAxisCount, uint32_t mainDivisor,
                         int mode, int priceKind, ArbitrageRanges* ranges) {
  if (!indicator) return;
  const int n = legBars && legCount > 0 ? legCount : 0;
  CalculateIndicator(indicator, window, legCode, seriesKind, static_cast<int>(period), legRecord,
                     legBars, static_cast<uint32_t>(n), true, false);
  if (n == 0) return;
  CQxIndexVariable* first = indicator->GetOutput(0);
  CQxIndexVariable* second = mode == kArbitrageBoth ? indicator->GetOutput(1) : nullptr;
  const double d1Divisor = mainDivisor ? mainDivisor : 1.0;
  const double d2Divisor = legRecord && legRecord->priceDivisor ? legRecord->priceDivisor : 1.0;
  ArbitrageRanges found;
  for (int i = 0; i < n; ++i) {
    double d1 = 1.0, d2 = 1.0;
    // In arbitrage the slots are the main bars' times, so a slot is a main bar.
    const int slot = FindValueIndex(timeAxis, timeAxisCount, legBars[i].time);
    if (slot >= 0 && slot < mainCount) {
      d1 = Field(mainBars[slot], priceKind) / d1Divisor;
      d2 = Field(legBars[i], priceKind) / d2Divisor;
    }
    const double spread = d1 - d2;
    const double ratio = d2 == 0 ? 0 : d1 / d2;
    if (mode == kArbitrageBoth) {
      if (first) first->SetValue(static_cast<uint32_t>(i), spread);
      if (second) second->SetValue(static_cast<uint32_t>(i), ratio);
      if (i == 0) {
        found.spread = {spread, spread};
        found.ratio = {ratio, ratio};
      }
      found.spread.minimum = std::min(found.spread.minimum, spread);
      found.spread.maximum = std::max(found.spread.maximum, spread);
      found.ratio.minimum = std::min(found.ratio.minimum, ratio);
      found.ratio.maximum = std::max(found.ratio.maximum, ratio);
    } else if (first) {
      first->SetValue(static_cast<uint32_t>(i), mode == kArbitrageSpread ? spread : ratio);
    }
  }
  if (mode != kArbitrageBoth) return;
  for (ValueRange* r : {&found.spread, &found.ratio}) {
    if (r->maximum < r->minimum + 0.0001) r->maximum = r->minimum + 0.0001;
  }
  // Both lines share the spread's scale.
  if (second) {
    const double scale = (found.spread.maximum - found.spread.minimum) /
                         (found.ratio.maximum - found.ratio.minimum);
    for (int i = 0; i < n; ++i) {
      const double r = second->GetValue(static_cast<uint32_t>(i));
      second->SetValue(static_cast<uint32_t>(i),
                       found.spread.minimum + (r - found.ratio.minimum) * scale);
    }
  }
  if (ranges) *ranges = found;
}

void CalcArbitrage(CQxIndex* indicator, HWND window, const KLineSeries& series,
                   const COverlappedStock& leg, ArbitrageRanges* ranges) {
  if (!indicator) return;
  int n = 0;
  const KLINEREC* legBars = KLineSeries::AgentBars(leg.agentA, &n);
  int kind = 0;
  uint32_t period = 0;
  CycleToAgentKind(series.cycle, series.cycleN, &kind, &period);
  CalcArbitrageValues(indicator, window, leg.code, kind, period, leg.record, legBars, n,
                      series.bars, series.barCount, series.timeAxis, series.timeAxisCount,
                      series.stkInfo ? series.stkInfo->priceDivisor : 1, leg.flag,
                      OverlayPriceKind(leg), ranges);
}

double RatioOnSpreadScale(double value, const ArbitrageRanges& r) {
  const double spread = r.spread.maximum - r.spread.minimum;
  if (spread == 0) return r.ratio.minimum;
  return r.ratio.minimum + (value - r.spread.minimum) / spread * (r.ratio.maximum - r.ratio.minimum);
}

uint32_t FirstVisibleTime(const KLineSeries& series, const KLineLayout& layout) {
  if (!series.timeAxis || series.timeAxisCount <= 0) return 0;
  const uint32_t f = layout.GetFirstVisibleBar(series.timeAxisCount, series.firstBar);
  return f < static_cast<uint32_t>(series.timeAxisCount) ? series.timeAxis[f] : 0;
}

void RestoreFirstVisibleTime(KLineSeries& series, const KLineLayout& layout, uint32_t time) {
  series.firstBar = FindValueIndex(series.timeAxis, series.timeAxisCount, time);
  if (series.firstBar != -1 &&
      static_cast<uint32_t>(series.firstBar) >= layout.GetFirstVisibleBar(series.timeAxisCount, -1)) {
    series.firstBar = -1;
  }
}

void RemoveOverlays(KLineSeries& series, const KLineLayout& layout, COverlappedStock*& list,
                    HWND window) {
  const uint32_t time = FirstVisibleTime(series, layout);
  if (list) {
    COverlappedStock::CancelRequests(list, window);
    delete list;
    list = nullptr;
  }
  series.BuildTimeAxis(nullptr, window);
  series.firstBar = series.cursorBar = -1;
  RestoreFirstVisibleTime(series, layout, time);
}
