/*
 * Divides a chart area into stacked panes and converts between bars, values and pixels. Layout
 * sets chartRect, and ApplyShares turns it and paneShares into paneRects, which the plot, axis and
 * value conversions then read. Changes to pane count, saved shares or enlargement rerun
 * ApplyShares, while CapturePaneShares goes the other way, from pixels to shares. Horizontal
 * mapping depends on the zoom level's pitch and the first visible bar; vertical mapping also needs
 * paneRanges to be filled beforehand. The time strip labels are built on top of the horizontal
 * mapping.
 */
#include "client/chart/kline_layout.h"

#include <algorithm>
#include <cstdio>

#include "client/foundation/packed_time.h"
#include "client/market/kline_files.h"

// Stored as the display settings list them, not as fractions.
const BarPitch BarPitchTable[kKLineZoomLevels] = {
    {0.5, 0},         {0.533333333, 0}, {0.571428571, 0}, {0.61538461, 0},  {0.666666667, 0},
    {0.727272727, 0}, {0.8, 0},         {0.888888889, 0}, {1.0, 0},         {1.142857, 0},
    {1.333333333, 0}, {1.5, 0.1},       {1.5, 0.5},       {2.166666667, 0.5}, {2.4, 0.8},
    {3.0, 1.0},       {5.0, 1.0},       {5.5, 1.5},       {6.0, 2.0},       {7.0, 2.0},
    {9.0, 2.0},       {11.0, 2.0},      {13.0, 2.0},      {15.0, 2.0},      {17.0, 3.0},
    {19.0, 3.0},      {21.0, 3.0},      {23.0, 3.0},      {25.0, 3.0},
};

namespace {

// Default shares by pane count; the last pane takes the rest.
constexpr double kDefaultShares[kKLineMaxPanes][kKLineMaxPanes] = {
    {1.0},
    {0.7, 0.3},
    {0.6, 0.16, 0.24},
    {0.52, 0.16, 0.16, 0.16},
    {0.44, 0.14, 0.14, 0.14, 0.14},
    {0.4, 0.12, 0.12, 0.12, 0.12, 0.12},
};

int Height(const RECT& r) { return r.bottom - r.top; }

}  // namespace

// An out-of-range level falls back to the default zoom, not to the nearest end, so the result can
// always index BarPitchTable.
int ClampZoomLevel(int level) {
  return level >= 0 && level < kKLineZoomLevels ? level : kKLineDefaultZoom;
}

// Unlike the zoom level, a bad count saturates: 0 becomes 1. At least one pane must exist because
// paneCount - 1 is used as an index.
int ClampPaneCount(int count) { return std::clamp(count, 1, kKLineMaxPanes); }

// Decides the time strip's labelling: periods listed here are labelled by day, all others by
// month.
bool IsMinutePeriod(int cycle) {
  switch (cycle) {
    case kCycleMin1: case kCycleMin3: case kCycleMinN: case kCycleMin5: case kCycleMin15:
    case kCycleMin30: case kCycleMin60: case kCycleMin120: case kCycleMin240:
      return true;
    default:
      return false;
  }
}

KLineLayout::KLineLayout() { SetPaneCount(1); }

// Resets to the default split and leaves enlarged mode. With count 3 the shares are 0.6 and 0.16,
// and the last pane gets the remaining 0.24.
void KLineLayout::SetPaneCount(int count) {
  paneCount = ClampPaneCount(count);
  double rest = 1.0;
  for (int i = 0; i < kKLineMaxPanes; ++i) paneShares[i] = 0;
  for (int i = 0; i + 1 < paneCount; ++i) {
    paneShares[i] = kDefaultShares[paneCount - 1][i];
    rest -= paneShares[i];
  }
  paneShares[paneCount - 1] = rest;
  altPaneLayout = false;
  // The upper half of paneShares holds the normal split that ToggleEnlarged restores, so it must
  // follow each reset.
  for (int i = 0; i < kKLineMaxPanes; ++i) paneShares[i + kKLineMaxPanes] = paneShares[i];
  ApplyShares();
}

// SetPaneCount runs first, so a null array or a zero first share leaves the defaults in place.
// Only paneCount - 1 entries are read, and the last share is computed as the remainder.
void KLineLayout::SetSavedShares(int count, const float saved[5]) {
  SetPaneCount(count);
  if (!saved || saved[0] == 0) return;
  double rest = 1.0;
  for (int i = 0; i + 1 < paneCount; ++i) {
    paneShares[i] = saved[i];
    rest -= paneShares[i];
  }
  paneShares[paneCount - 1] = rest;
  for (int i = 0; i < kKLineMaxPanes; ++i) paneShares[i + kKLineMaxPanes] = paneShares[i];
  ApplyShares();
}

// While a pane is enlarged this reports the normal split from the upper half, not the temporary
// shares on screen. An index out of range gives 0.
double KLineLayout::GetPaneRatio(int i) const {
  if (i < 0 || i >= kKLineMaxPanes) return 0;
  return altPaneLayout ? paneShares[i + kKLineMaxPanes] : paneShares[i];
}

// Derives shares from the current pixel heights: panes of 300 and 100 rows become 0.75 and 0.25.
// Only the lower half is written; ToggleEnlarged copies it up before enlarging, so captured sizes
// return on restore.
void KLineLayout::CapturePaneShares() {
  int sum = 0;
  for (int i = 0; i < paneCount; ++i) sum += Height(paneRects[i]);
  // Without any height there is nothing to divide by, so the old shares stay.
  if (sum <= 0) return;
  for (int i = 0; i < paneCount; ++i) paneShares[i] = static_cast<double>(Height(paneRects[i])) / sum;
}

// When a pane is already enlarged, k is ignored and the normal split returns. Otherwise pane k
// takes everything below pane 0: shares 0.6, 0.16, 0.24 with k = 2 become 0.6, 0, 0.4. Pane 0
// itself cannot be enlarged.
void KLineLayout::ToggleEnlarged(int k) {
  if (altPaneLayout) {
    for (int i = 0; i < kKLineMaxPanes; ++i) paneShares[i] = paneShares[i + kKLineMaxPanes];
    altPaneLayout = false;
  } else {
    if (k < 1 || k >= paneCount) return;
    // The backup has to be taken before the next loop clears the shares.
    for (int i = 0; i < kKLineMaxPanes; ++i) paneShares[i + kKLineMaxPanes] = paneShares[i];
    for (int i = 1; i < kKLineMaxPanes; ++i) paneShares[i] = 0;
    paneShares[k] = 1.0 - paneShares[0];
    altPaneLayout = true;
  }
  ApplyShares();
}

// Returns true only when the chart's size changed and the panes were recomputed.
bool KLineLayout::Layout(int clientWidth, int clientHeight, bool sidePanelVisible,
                         int sidePanelWidth) {
  const int panel = sidePanelVisible ? sidePanelWidth : 0;
  const bool panelLeft = sidePanelVisible && (property & kKLineSidePanelLeft);
  if (clientWidth - panel == chartRect.right - chartRect.left &&
      clientHeight == chartRect.bottom - chartRect.top) {
    return false;
  }
  chartRect.left = panelLeft ? panel : 0;
  chartRect.top = 0;
  // With width 1000 and a panel of 200, a left panel gives 200 to 1000 and a right panel gives 0
  // to 800.
  chartRect.right = clientWidth + (panelLeft ? panel : 0) - panel;
  chartRect.bottom = clientHeight;
  ApplyShares();
  return true;
}

void KLineLayout::ApplyShares() {
  const int h = chartRect.bottom - chartRect.top - kKLineTitleBand - kKLineTimeStrip;
  int y = chartRect.top + kKLineTitleBand;
  // Clearing all slots leaves empty rectangles for panes beyond paneCount.
  for (int i = 0; i < kKLineMaxPanes; ++i) paneRects[i] = RECT{};
  for (int i = 0; i + 1 < paneCount; ++i) {
    const int bottom = static_cast<int>(y + h * paneShares[i]);
    paneRects[i] = RECT{chartRect.left, y, chartRect.right, bottom};
    y = bottom;
  }
  // The last pane ends exactly at the time strip, absorbing the pixels lost when the other bottoms
  // are truncated.
  paneRects[paneCount - 1] =
      RECT{chartRect.left, y, chartRect.right, chartRect.bottom - kKLineTimeStrip};
}

POINT KLineLayout::DataWindowOrigin() const {
  POINT p;
  p.x = StripOnRight() ? chartRect.right - infoBoxWidth + 1 : chartRect.left + 1;
  p.y = chartRect.top + kKLineTitleBand + kKLinePaneTitle;
  return p;
}

// A hidden strip has zero width, which lets the plot edges, bar width and axis rectangle need no
// separate case.
int KLineLayout::StripWidth() const { return (property & kKLineNoValueStrip) ? 0 : infoBoxWidth; }

int KLineLayout::PlotLeft() const { return chartRect.left + (StripOnRight() ? 0 : StripWidth()); }

int KLineLayout::PlotRight() const { return chartRect.right - (StripOnRight() ? StripWidth() : 0); }

// Excludes the pane's title rows, whereas DrawRect includes them.
RECT KLineLayout::PlotRect(int k) const {
  return RECT{PlotLeft(), paneRects[k].top + kKLinePaneTitle, PlotRight(),
              paneRects[k].bottom - kKLinePlotGap};
}

RECT KLineLayout::DrawRect(int k) const {
  return RECT{PlotLeft(), paneRects[k].top, PlotRight(), paneRects[k].bottom - kKLinePlotGap};
}

RECT KLineLayout::AxisRect(int k) const {
  const int w = StripWidth();
  const int left = StripOnRight() ? chartRect.right - w : chartRect.left;
  return RECT{left, paneRects[k].top, left + w, paneRects[k].bottom - kKLinePlotGap};
}

int KLineLayout::BarChartWidth() const { return chartRect.right - chartRect.left - StripWidth(); }

// A firstBar of -1 means follow the newest bars, using 93% of the width so space stays free on the
// right. With width 1010, a step of 6 and 1000 bars, n is 156 and the first bar is 844.
uint32_t KLineLayout::GetFirstVisibleBar(int timeAxisCount, int firstBar) const {
  if (firstBar != -1) return static_cast<uint32_t>(firstBar);
  const double step = BarPitchTable[ClampZoomLevel(zoomLevel)].Step();
  const int n = static_cast<int>(BarChartWidth() * 0.93 / step);
  return timeAxisCount > n ? static_cast<uint32_t>(timeAxisCount - n) : 0u;
}

// Limited both by what fits and by the bars left after the first, so first + count never runs past
// the data when the count is nonzero. In the example above 168 slots fit, but only 156 bars
// remain.
uint32_t KLineLayout::GetVisibleBarCount(int timeAxisCount, int firstBar) const {
  const double step = BarPitchTable[ClampZoomLevel(zoomLevel)].Step();
  const int v = std::max(0, static_cast<int>(BarChartWidth() / step));
  const int64_t first = GetFirstVisibleBar(timeAxisCount, firstBar);
  const int64_t left = std::max<int64_t>(0, timeAxisCount - first);
  return static_cast<uint32_t>(std::min<int64_t>(v, left));
}

int KLineLayout::SlotCentreX(int i, uint32_t f) const {
  const BarPitch& p = BarPitchTable[ClampZoomLevel(zoomLevel)];
  // Both indices become double before subtracting, because f is unsigned and a bar left of it
  // would otherwise wrap.
  const double offset = (static_cast<double>(i) - static_cast<double>(f)) * p.Step();
  return PlotLeft() + static_cast<int>(offset + p.gap + p.width * 0.5);
}

// An x left of the plot resolves to the first visible bar; a position past the last bar gives -1.
int KLineLayout::SlotAtX(int x, uint32_t f, int timeAxisCount) const {
  const int left = PlotLeft();
  int64_t slot = f;
  if (x >= left) {
    slot += static_cast<int64_t>((x - left) / BarPitchTable[ClampZoomLevel(zoomLevel)].Step());
  }
  return slot < timeAxisCount ? static_cast<int>(slot) : -1;
}

// Margins are fractions of the height with a pixel minimum, and the larger one changes ends when
// reversed. At h = 200, not reversed, 2% is 4 rows, so top rises to 7 / 200 = 0.035 and bottom to
// 14 / 200 = 0.07.
void KLineLayout::MainMargins(bool reversed, double& top, double& bottom) const {
  const int h = (paneRects[0].bottom - kKLinePlotGap) - paneRects[0].top;
  top = reversed ? 0.03 : 0.02;
  bottom = reversed ? 0.02 : 0.03;
  const int topMin = reversed ? 14 : 7;
  const int bottomMin = reversed ? 7 : 14;
  if (h <= 0) {
    top = bottom = 0;
    return;
  }
  if (h * top < topMin) top = static_cast<double>(topMin) / h;
  if (h * bottom < bottomMin) bottom = static_cast<double>(bottomMin) / h;
  // On a very short pane the minimums could fill it all: h = 20 gives 0.35 + 0.7. WithMargins
  // divides by 1 - top - bottom, so both are dropped.
  if (top + bottom >= 1) top = bottom = 0;
}

// Widens the range so the data covers only the part between the margins. Data from 10 to 19 with
// margins 0.04 and 0.06 gives r = 9 / 0.9 = 10 and a range of 9.4 to 19.4. With no data, a tiny
// nonzero span is returned.
ValueRange KLineLayout::WithMargins(bool found, double minimum, double maximum, double top,
                                    double bottom) {
  if (!found) return ValueRange{0, 0.0001};
  const double r = (maximum - minimum) / (1 - top - bottom);
  return ValueRange{minimum - bottom * r, maximum + top * r};
}

int KLineLayout::RowOfValue(int k, double v) const {
  const ValueRange& range = paneRanges[k];
  const int t = paneRects[k].top, b = paneRects[k].bottom;
  const double span = range.maximum - range.minimum;
  // A flat range would divide by zero, so its values sit on the plot's bottom line.
  if (span == 0) return b - kKLinePlotGap;
  return b - static_cast<int>((v - range.minimum) * ((b - t - 20) / span)) - kKLinePlotGap;
}

double KLineLayout::ValueAtRow(int k, int y, bool reversed) const {
  const ValueRange& range = paneRanges[k];
  const int t = paneRects[k].top, b = paneRects[k].bottom;
  const double rows = b - t - kKLinePaneTitle;
  if (rows == 0) return range.minimum;
  // Normally the pane's bottom edge maps to the minimum; reversed, the minimum lies just under the
  // title and values grow downwards.
  const double at = reversed ? (y - t - kKLinePaneTitle) : (b - y);
  return range.minimum + at / rows * (range.maximum - range.minimum);
}

// Bars with equal keys share a label: 5 March gives 305 for minute periods, while longer periods
// combine year and month.
uint32_t TimeStripKey(uint32_t refTime, bool minutePeriod) {
  return minutePeriod ? static_cast<uint32_t>(PackedMonth(refTime) * 100 + PackedDay(refTime))
                      : static_cast<uint32_t>(PackedYear(refTime) * 100 + PackedMonth(refTime));
}

std::vector<TimeStripLabel> BuildTimeStripLabels(const KLineLayout& layout, const uint32_t* times,
                                                 int timeAxisCount, int firstBar, int cycle,
                                                 const std::function<uint32_t(uint32_t)>& toRef,
                                                 const std::function<int(const std::string&)>& textWidth) {
  std::vector<TimeStripLabel> labels;
  if (!times || timeAxisCount <= 0) return labels;
  const bool minutes = IsMinutePeriod(cycle);
  const uint32_t first = layout.GetFirstVisibleBar(timeAxisCount, firstBar);
  const uint32_t visible = layout.GetVisibleBarCount(timeAxisCount, firstBar);
  uint32_t previousKey = 0;
  // The far-left start lets the first label pass the spacing test, and unit 0 makes it use the
  // long form.
  int lastLeft = -65535, lastWidth = 0, lastUnit = 0;
  for (uint32_t i = first + 1; i < first + visible; ++i) {
    const uint32_t t = toRef ? toRef(times[i]) : times[i];
    const uint32_t key = TimeStripKey(t, minutes);
    const bool changed = key != previousKey;
    // Updated before the skips below, so a label dropped for lack of room is not retried on a
    // later bar of the same period.
    previousKey = key;
    if (!changed) continue;
    const int centre = layout.SlotCentreX(static_cast<int>(i), first);
    // Keeps labels apart: after one at 100 that is 40 wide, the next centre must lie beyond 170.
    if (centre <= lastLeft + std::max(lastWidth + 10, 70)) continue;
    char text[16];
    const int unit = minutes ? PackedMonth(t) : PackedYear(t);
    if (minutes) {
      // The month or year is written only when it differs from the last label placed, so "0305" is
      // followed by "06".
      if (unit == lastUnit) std::snprintf(text, sizeof text, "%02u", unsigned(PackedDay(t)));
      else std::snprintf(text, sizeof text, "%02u%02u", unsigned(PackedMonth(t)), unsigned(PackedDay(t)));
    } else {
      if (unit == lastUnit) std::snprintf(text, sizeof text, "%02u", unsigned(PackedMonth(t)));
      else std::snprintf(text, sizeof text, "%u%02u", unsigned(PackedYear(t)), unsigned(PackedMonth(t)));
    }
    const int width = textWidth ? textWidth(text) : 0;
    int left = centre - width / 2;
    if (left < layout.PlotLeft() + 2) left = layout.PlotLeft() + 2;
    if (left + width >= layout.PlotRight()) continue;
    labels.push_back({left, layout.chartRect.bottom - kKLineTimeStrip + 2, text});
    // Recorded only for labels actually placed; if one starting a new month is skipped, the next
    // one still shows the month.
    lastLeft = left;
    lastWidth = width;
    lastUnit = unit;
  }
  return labels;
}
