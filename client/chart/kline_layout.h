// Geometry of the K-line chart: the title band, up to six panes and the time strip; the value
// strip beside each pane; bar widths by zoom level; which slots are visible and where they lie;
// the margins of the main pane's range; values and rows; the labels of the time strip. Plain
// state, no window: the view lays out through it and paints from it. GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/types.h"

constexpr int kKLineMaxPanes = 6;
constexpr int kKLineZoomLevels = 29;
constexpr int kKLineDefaultZoom = 16;
constexpr int kKLineTitleBand = 18;
constexpr int kKLineTimeStrip = 16;
constexpr int kKLinePaneTitle = 17;
constexpr int kKLinePlotGap = 3;

// View property bits that move the layout.
constexpr uint32_t kKLineSidePanelLeft = 0x04;
constexpr uint32_t kKLineNoValueStrip = 0x20;
constexpr uint32_t kKLineStripRight = 0x40;

struct BarPitch {
  double width;
  double gap;
  double Step() const { return width + gap; }
};
// Bar body and gap in pixels by zoom level 0-28.
extern const BarPitch BarPitchTable[kKLineZoomLevels];

// A stored zoom level outside the table becomes the default; a stored pane count is held to
// 1..6 (0 and below count as 1).
int ClampZoomLevel(int level);
int ClampPaneCount(int count);

// Minute periods (1, 3, any, 5, 15, 30, 60, 120, 240 minutes) against the day-based ones.
bool IsMinutePeriod(int cycle);

struct ValueRange {
  double minimum = 0;
  double maximum = 0;
};

class KLineLayout {
 public:
  KLineLayout();

  // Default shares of the count (clamped), the enlarged layout off, saved copy refreshed.
  void SetPaneCount(int count);
  // Shares saved with a page: used when the first is not 0, else the defaults; the last pane
  // always takes what the others leave.
  void SetSavedShares(int count, const float saved[5]);
  // The share a page keeps for pane i: the normal one even while a sub chart is enlarged.
  double GetPaneRatio(int i) const;
  // Shares from the pane heights, after a boundary drag or a deleted sub chart.
  void CapturePaneShares();
  // Enlarges sub chart k (1..count-1) or, when on, restores the normal shares; then lays out.
  void ToggleEnlarged(int k);

  // Lays out for the client size; false when the chart kept its size and only wants a redraw.
  bool Layout(int clientWidth, int clientHeight, bool sidePanelVisible, int sidePanelWidth);
  // Where the floating data window goes (its top-left corner).
  POINT DataWindowOrigin() const;

  // Width of the value strip (0 with the strip switched off) and its side.
  int StripWidth() const;
  bool StripOnRight() const { return (property & kKLineStripRight) != 0; }
  int PlotLeft() const;
  int PlotRight() const;
  // Plot rows of pane k (below the title line), the painter's rows (title line included) and the
  // strip column over those rows.
  RECT PlotRect(int k) const;
  RECT DrawRect(int k) const;
  RECT AxisRect(int k) const;
  int BarChartWidth() const;

  // The first visible slot: firstBar when set, else so that the newest slot sits at about 93 %.
  uint32_t GetFirstVisibleBar(int timeAxisCount, int firstBar) const;
  uint32_t GetVisibleBarCount(int timeAxisCount, int firstBar) const;
  // Centre x of slot i with first visible slot f; the slot under x (-1 past the last slot).
  int SlotCentreX(int i, uint32_t f) const;
  int SlotAtX(int x, uint32_t f, int timeAxisCount) const;

  // Top and bottom fractions of the main pane's range, from its plot height.
  void MainMargins(bool reversed, double& top, double& bottom) const;
  // A found range widened by the margins; one not found becomes 0 .. 0.0001.
  static ValueRange WithMargins(bool found, double minimum, double maximum, double top,
                                double bottom);

  // Row of a value in pane k (the keyboard cursor's rule) and the value at a row (cross-hair).
  int RowOfValue(int k, double v) const;
  double ValueAtRow(int k, int y, bool reversed) const;

  RECT chartRect{};
  RECT paneRects[kKLineMaxPanes]{};
  ValueRange paneRanges[kKLineMaxPanes];
  double paneShares[2 * kKLineMaxPanes]{};
  bool altPaneLayout = false;
  int paneCount = 1;
  int infoBoxWidth = 61;
  int zoomLevel = kKLineDefaultZoom;
  uint32_t property = 0;

 private:
  void ApplyShares();
};

// One label of the time strip.
struct TimeStripLabel {
  int left;
  int top;
  std::string text;
};

// Labels of the time strip over the visible slots: one where the day (minute periods) or the
// month (other periods) changes and there is room. toRef converts a slot's time into the
// reference zone; textWidth measures a label in the strip's font.
std::vector<TimeStripLabel> BuildTimeStripLabels(const KLineLayout& layout, const uint32_t* times,
                                                 int timeAxisCount, int firstBar, int cycle,
                                                 const std::function<uint32_t(uint32_t)>& toRef,
                                                 const std::function<int(const std::string&)>& textWidth);
// The key that changes with the label's unit: month x 100 + day, or year x 100 + month.
uint32_t TimeStripKey(uint32_t refTime, bool minutePeriod);
