#include "client/chart/kline_scale.h"

#include <algorithm>

#include "client/foundation/chart_utils.h"
#include "client/chart/kline_overlay.h"
#include "client/chart/kline_series.h"
#include "client/formula/index_params.h"

namespace {

struct Window {
  uint32_t first;
  uint32_t visible;
};

Window VisibleWindow(const KLineLayout& layout, const KLineSeries& series) {
  return {layout.GetFirstVisibleBar(series.timeAxisCount, series.firstBar),
          layout.GetVisibleBarCount(series.timeAxisCount, series.firstBar)};
}

bool Measure(CQxIndex* indicator, const RECT& pane, const Window& w, const KLineSeries& series,
             const KLINEREC* bars, int count, bool reversed, double& minimum, double& maximum) {
  minimum = maximum = 0;
  if (!indicator || !series.timeAxis || !bars || count <= 0) return false;
  return CQxIndex::GetValueRange(indicator, pane, w.first, w.visible, series.timeAxis,
                                 static_cast<uint32_t>(series.timeAxisCount), bars,
                                 static_cast<uint32_t>(count), minimum, maximum, reversed, true);
}

}  // namespace

void MeasureMainRange(KLineLayout& layout, CQxIndex* mainIndicator, const KLineSeries& series,
                      COverlappedStock* overlays, bool reversed) {
  double top = 0, bottom = 0;
  layout.MainMargins(reversed, top, bottom);
  const RECT pane = layout.DrawRect(0);
  const Window w = VisibleWindow(layout, series);
  double minimum = 0, maximum = 0;
  bool found = false;
  if (IsArbitrageList(overlays)) {
    int n = 0;
    const KLINEREC* leg = KLineSeries::AgentBars(overlays->agentA, &n);
    found = Measure(mainIndicator, pane, w, series, leg, n, reversed, minimum, maximum);
  } else {
    found = Measure(mainIndicator, pane, w, series, series.bars, series.barCount, reversed,
                    minimum, maximum);
    const bool relative = overlays && overlays->flag == 1;
    for (COverlappedStock* e = overlays; e; e = e->next) {
      int n = 0;
      const KLINEREC* bars = KLineSeries::AgentBars(e->agentA, &n);
      double lo = 0, hi = 0;
      const bool has = Measure(e->indicator, pane, w, series, bars, n, reversed, lo, hi);
      if (relative) {
        SetOverlayRange(*e, KLineLayout::WithMargins(has, lo, hi, top, bottom));
      } else if (has) {
        // One absolute scale wide enough for every instrument.
        minimum = found ? std::min(minimum, lo) : lo;
        maximum = found ? std::max(maximum, hi) : hi;
        found = true;
      }
    }
  }
  layout.paneRanges[0] = KLineLayout::WithMargins(found, minimum, maximum, top, bottom);
  if (overlays && !IsArbitrageList(overlays) && overlays->flag != 1) {
    for (COverlappedStock* e = overlays; e; e = e->next) SetOverlayRange(*e, layout.paneRanges[0]);
  }
}

void MeasureSubRange(KLineLayout& layout, int k, CQxIndex* chain, const KLineSeries& series,
                     bool reversed) {
  if (k < 1 || k >= kKLineMaxPanes) return;
  double minimum = 0, maximum = 0;
  const bool found = Measure(chain, layout.DrawRect(k), VisibleWindow(layout, series), series,
                             series.bars, series.barCount, reversed, minimum, maximum);
  layout.paneRanges[k] = found ? ValueRange{minimum, maximum} : ValueRange{0, 0.0001};
}

double PercentBase(const KLineLayout& layout, CQxIndex* mainIndicator, const KLineSeries& series,
                   const COverlappedStock* overlays) {
  const double fallback = layout.paneRanges[0].minimum;
  if (!series.timeAxis) return fallback;
  const uint32_t first = layout.GetFirstVisibleBar(series.timeAxisCount, series.firstBar);
  if (IsArbitrageList(overlays)) {
    int n = 0;
    const KLINEREC* leg = KLineSeries::AgentBars(overlays->agentA, &n);
    const CQxIndexVariable* output = mainIndicator ? mainIndicator->GetOutput(0) : nullptr;
    if (!output) return fallback;
    for (uint32_t slot = first; slot < static_cast<uint32_t>(series.timeAxisCount); ++slot) {
      const int bar = FindBarIndex(leg, n, series.timeAxis[slot]);
      if (bar >= 0 && static_cast<uint32_t>(bar) < mainIndicator->computedCount) {
        return output->GetValue(static_cast<uint32_t>(bar));
      }
    }
    return fallback;
  }
  const double divisor = series.stkInfo && series.stkInfo->priceDivisor ? series.stkInfo->priceDivisor : 1.0;
  for (uint32_t slot = first; slot < static_cast<uint32_t>(series.timeAxisCount); ++slot) {
    const int bar = FindBarIndex(series.bars, series.barCount, series.timeAxis[slot]);
    if (bar >= 0) return series.bars[bar].open / divisor;
  }
  return fallback;
}
