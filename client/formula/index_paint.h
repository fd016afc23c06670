// The bar geometry and data lookup shared by the indicator painters: how a chart bar and a
// value become pixels, and which series bar holds a chart bar's data.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "client/formula/chart_base.h"
#include "client/formula/indicator_def.h"
#include "client/foundation/chart_utils.h"

namespace kformula {

// Truncation toward zero that stays defined for values far outside the pane.
inline int TruncPixel(double v) {
  if (!(v == v)) return 0;
  if (v > 1e9) return 1000000000;
  if (v < -1e9) return -1000000000;
  return static_cast<int>(v);
}

struct PaneGeometry {
  RECT pane;
  uint32_t first;
  double width, gap;
  double minimum, scale;
  bool reversed;

  PaneGeometry(const RECT& p, uint32_t f, double w, double g, double mn, double mx, bool rev)
      : pane(p), first(f), width(w), gap(g), minimum(mn), reversed(rev) {
    double h = p.bottom - p.top - ChartTitleHeight;
    scale = mx > mn ? h / (mx - mn) : 0;
  }
  int PlotTop() const { return pane.top + ChartTitleHeight; }
  int Row(double v) const {
    int o = TruncPixel((v - minimum) * scale);
    return reversed ? PlotTop() + o : pane.bottom - o;
  }
  double Offset(int64_t i) const { return (width + gap) * static_cast<double>(i - first) + gap; }
  int Left(int64_t i) const { return pane.left + TruncPixel(Offset(i)); }
  int Right(int64_t i) const { return Left(i) + TruncPixel(width); }
  int Mid(int64_t i) const { return pane.left + TruncPixel(Offset(i) + 0.5 * width); }
};

inline uint32_t BarTime(const KLINEREC& bar) {
  uint32_t t;
  std::memcpy(&t, &bar, sizeof t);
  return t;
}

// The series index that holds chart bar i's data, -1 when none has that time or it lies beyond
// the computed bars. The bar is first looked for at i + *shift (slots and bars coincide without
// overlays, and an overlay's bars keep their distance from the slots along a walk), and the
// series is searched only when it is not there; a search that finds it moves the shift. Bar
// times ascend, so the bar with the slot's time is the one the search would find.
inline int DataBar(const CQxIndex* indicator, const uint32_t* times, uint32_t i,
                   const KLINEREC* series, uint32_t seriesLength, int64_t* shift = nullptr) {
  const int64_t guess = int64_t{i} + (shift ? *shift : 0);
  int j;
  if (series && guess >= 0 && guess < int64_t{seriesLength} && BarTime(series[guess]) == times[i]) {
    j = static_cast<int>(guess);
  } else {
    j = FindBarIndex(series, static_cast<int>(seriesLength), times[i]);
    if (j >= 0 && shift) *shift = int64_t{j} - i;
  }
  if (j < 0 || static_cast<uint32_t>(j) >= indicator->computedCount) return -1;
  return j;
}

// One past the last visible chart bar.
inline uint32_t VisibleEnd(uint32_t first, uint32_t visible, uint32_t timeCount) {
  uint64_t end = uint64_t{first} + visible;
  return static_cast<uint32_t>(end < timeCount ? end : timeCount);
}

// Whether the indicator has data and it reaches the visible window.
bool DataReachesWindow(const CQxIndex* indicator, uint32_t first, uint32_t visible,
                       const uint32_t* times, uint32_t timeCount, const KLINEREC* series,
                       uint32_t seriesLength);

// A main-chart overlay scaled on its own range.
inline bool IsRelativeOverlay(const CQxIndex* indicator) {
  return (indicator->flags & kIndexPlacementMask) == 1 && (indicator->flags & kIndexOwnAxis);
}

// An output whose visible values widen its axis's range (a stick's also holds 0).
inline bool WidensRange(const CQxIndexVariable* v) {
  if (!(v->flags & kVarDrawn) || v->values == nullptr || v->kind == kPlotPointFigure) return false;
  const bool stick = v->kind == kPlotColorStick || v->kind == kPlotVolStick || v->kind == kPlotStick;
  return !CQxIndexVariable::HoldsDoubles(v->kind) || stick || v->thickness != 0;
}

// A drawn output that is not coloured as the chart background.
inline bool IsPaintedOutput(const CQxIndexVariable* v) {
  return (v->flags & kVarDrawn) && v->values != nullptr && !v->HasDefaultColor();
}

inline uint32_t PriceDivisorOf(const CQxIndex* indicator) {
  uint32_t d = indicator->instrument ? indicator->instrument->priceDivisor : 1;
  return d ? d : 1;
}

inline int PriceDecimalsOf(const CQxIndex* indicator) {
  int d = indicator->instrument ? indicator->instrument->reserved1 : 2;
  return d > 10 ? 10 : d;
}

// The label font of the value axis and price labels: entry FONT06 of the font scheme.
HFONT CreateAxisFont();
// That font made once and kept while its entry stays as it was; not to be deleted by the caller.
HFONT KeptAxisFont();

// The visible extremes of a candle or bar output that a redraw of the newest columns knows (its
// change left them where they were) and the slots whose bars carry their labels: while they are
// set, Draw labels those slots, also before the slots it plots, without measuring the window
// again. At most kMaxKnownExtremes; none once cleared with a count of 0.
struct KnownExtremes {
  const CQxIndexVariable* output;
  int32_t highest, lowest;
  uint32_t highSlot, lowSlot;
};
constexpr int kMaxKnownExtremes = 8;
void SetKnownExtremes(const KnownExtremes* known, int count);

}  // namespace kformula

// FillRect and FrameRect after ordering the corners: left <= right, and a rectangle whose bottom
// lies above its top becomes bottom + 1 .. top + 1.
int FillRectNormalized(HDC dc, const RECT& rect, HBRUSH brush);
int FrameRectNormalized(HDC dc, const RECT& rect, HBRUSH brush);

namespace kformula::testing {
// Sees every value-axis label as it is drawn: its row and text.
using AxisLabelObserver = void (*)(void* context, int row, const char* text);
void SetAxisLabelObserver(AxisLabelObserver observer, void* context);
}  // namespace kformula::testing
