// The tick trend of the intraday view: the day's ticks of its contract, one tick every zoom
// pixels, with a price pane (tick prices, running average, reference line) and a volume pane
// (a bar per tick by side, the open-interest line of futures). A window of ticks follows the
// newest unless scrolled back. It holds the ticks, the window, the scales and the points; it
// paints nothing. GUI thread only.
#pragma once

#include <cstdint>

#include "client/chart/trend_series.h"

// Pixels per tick of a [Parameter] TickZoomLevel: 0.25, 0.5, then level - 1.
float TickZoomOfLevel(unsigned level);

class _Tick {
 public:
  // The zoom from the settings store (kind 5, "Parameter", "TickZoomLevel", default 5).
  _Tick();
  ~_Tick();
  _Tick(const _Tick&) = delete;
  _Tick& operator=(const _Tick&) = delete;

  bool SetTicks(const TICKREC* source, int n, const VIEW_ATTR_15& attrs, HWND owner = nullptr);
  void SetFrame(const IntRect& r, int left, int right, int title, int bottom);
  void Build(const VIEW_ATTR_15& attrs);

  int PriceToY(double v, int unit) const;
  int OpenInterestToY(double v) const;
  int YToPrice(int y, bool useCursor) const;
  int YToVolume(int y) const;
  const TICKREC* SetCursorX(int x);
  const TICKREC* CursorNext(int* x, int* y);
  const TICKREC* CursorPrev(int* x, int* y);
  double AvgAtX(int x) const;

  // The frame less the side and bottom margins, below two title rows (or one with oneTitle).
  IntRect ChartArea(bool oneTitle = false) const;
  IntRect VolumeArea() const;
  // The strip of the time labels under the volume pane.
  IntRect TimeLabelStrip() const;
  // Top and bottom of the volume pane's drawing area.
  void GridVerticalSpan(int* top, int* bottom) const;

  float zoom = 4;
  int32_t decimals = 0;
  uint32_t priceDivisor = 0;
  int32_t firstTick = -1;
  int32_t endTick = -1;
  float priceRatio = 0.7f;
  int32_t paneSplitY = -1;
  int32_t cursorTick = 0, cursorX = 0, cursorY = 0;
  int32_t panX = 0;
  uint8_t panDragging = 0;
  uint8_t splitDragging = 0;
  AnchorPos titleAnchors[3];
  IntRect priceTopLine;
  IntRect refLine;
  uint8_t followMode = 1;
  int32_t visibleCount = 0;
  int32_t marginLeft = 0, marginRight = 0, titleHeight = 0, marginBottom = 0;
  int32_t showAvgLine = 0;
  TICKREC* ticks = nullptr;
  int32_t tickCount = 0;
  ChartPoint* points = nullptr;
  ChartPoint* avgLine = nullptr;
  ChartPoint* volumeBars = nullptr;
  ChartPoint* oiLine = nullptr;
  ScaleLine priceLines[kMaxScaleLines] = {};
  int32_t priceLineCount = 0;
  ScaleLine volumeLines[kMaxScaleLines] = {};
  int32_t volumeLineCount = 0;
  int32_t axisCount = 0;
  IntRect priceRect, volumeRect, frame;
  int32_t topPrice = 0, bottomPrice = 0;
  double maxVolume = 0;
  uint32_t maxOpenInterest = 0, minOpenInterest = 0;
  int32_t pointCount = 0;

 private:
  void LayoutPanes();
  void CalcPriceRange(int unit);
  void BuildPriceChart(const VIEW_ATTR_15& attrs, int unit);
  void BuildVolumeChart(const VIEW_ATTR_15& attrs);
  bool Grow(ChartPoint** buffer);
  int X(int tick) const;
  HWND owner_ = nullptr;
  // The ticks the buffer really holds: tickCount is public and never trusted beyond it.
  int32_t heldTicks_ = 0;
  int32_t followFirst_ = -2;  // the first tick the last following build chose
  int32_t priceTitle_ = 0, volumeTitle_ = 0, volumeBottom_ = 0;
};
