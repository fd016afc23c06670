// One trading day of the minute-trend chart: the day's minute records of the chart's contract
// and of up to 7 overlaid contracts, turned for a frame into what the painter needs (price
// points, the average or lead-index line, advance-decline bars, volume bars, the open-interest
// line, price and volume scale lines, time lines and labels). It paints nothing and reads no
// files. The multi-day store owns the days and sets their shared scales. GUI thread only.
#pragma once

#include <cstdint>

#include "client/foundation/packed_time.h"
#include "client/market/market_types.h"
#include "client/market/tick_trend_files.h"
#include "platform/win32/types.h"

struct VIEW_ATTR_15;
class TMarketData;

#pragma pack(push, 1)

// A derived point; each buffer uses the slots its series needs.
struct ChartPoint {
  int32_t x;
  int32_t y;
  float value;
  int32_t hour;  // may be 24 or more
  int32_t minute;
  int32_t rawPrice;
  double volume;
  uint32_t openInterest;
  double amount;
};

// Kinds of a scale line.
enum : uint8_t { kLineAbove = 1, kLineReference = 2, kLineBelow = 3 };

struct ScaleLine {
  int32_t x0, y0, x1, y1;
  float value;
  float percent;
  int32_t openInterest;  // volume lines only
  uint8_t kind;
  uint8_t label;  // 1: draw the label
};

// The row of an open interest on volume lines carrying open-interest labels, and the value at a
// row between two lines (-1 outside them). Shared by the minute and the tick trend.
int OpenInterestRow(const ScaleLine* lines, int n, double v);
int InterpolateLines(const ScaleLine* lines, int n, int y);

struct TimeGridLine {
  int32_t x0, y0, x1, y1;
  int32_t time;  // hour x 100 + minute x 100 / 60
  uint8_t flag;
};

struct TimeLabel {
  int32_t x;
  int32_t y;
  char text[7];
  uint8_t show;
  int32_t minute;
};

// A clock time of the minute axis; hours of 24 and more belong past midnight of a session that
// began the day before.
struct AxisTime {
  uint32_t minute;
  uint32_t hour;
};

#pragma pack(pop)

struct IntRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
struct AnchorPos {
  int32_t x = -16, y = -16;
};

constexpr int kTrendRecords = 1441;
constexpr int kTrendPoints = 1450;
constexpr int kOverlaySlots = 7;
constexpr int kMaxScaleLines = 61;
constexpr int kMaxTimeLines = 97;
constexpr int kMaxTimeLabels = 50;
constexpr int kMaxAxisEntries = 1440;

// What a day and the store need of the intraday view that holds them; the view implements it.
class TrendViewHost {
 public:
  virtual ~TrendViewHost() = default;
  // Owner of the message boxes.
  virtual HWND Window() const { return nullptr; }
  // The average line's rule: 0 plain mean, 1 amount over volume, 2 volume-weighted prices;
  // here the market's own.
  virtual int AvgPriceMode(const TMarketData& market) const;
  // Removes every overlay of the view and tells the main window the axis became too long.
  virtual void DropOverlaysAxisTooLong() {}
};

// Raw-price unit of the displayed precision of the instrument: 10^(d - n - 1), d the digits of
// the price divisor, n its decimals (never below 1); 0 for an unknown instrument.
int GetPriceRoundUnit(const VIEW_ATTR_15& attrs);
int GetPriceRoundUnit(const STKINFO* record);

// Binary search by (hour, minute): the equal entry, else -1.
int FindAxisTime(const AxisTime* axis, int count, uint32_t minute, uint32_t hour);
// The equal entry, 0 before the first, count after the last, else the first later entry.
int AxisTimeInsertPos(const AxisTime* axis, int count, uint32_t minute, uint32_t hour);

// Copies n trend records turning cumulative volume and amount into per-record differences (a
// decrease gives 0); n, or 0 for n of 0 or less.
int CumulativeToDelta(const STKPTR& p, const TRENDREC* source, int n, TRENDREC* destination);

class _TickData {
 public:
  _TickData();
  ~_TickData();
  _TickData(const _TickData&) = delete;
  _TickData& operator=(const _TickData&) = delete;

  int SetSeries(const TRENDREC* source, int n, const VIEW_ATTR_15& attrs);
  int SetOverlaySeries(int slot, const TRENDREC* source, int n, const STKPTR& p);
  int SetHistorySeries(const TRENDREC* source, int n, const VIEW_ATTR_15& attrs);
  void SetMargins(int left, int right, int title, int labelWidthPx, int bottom);
  void SetFrame(const IntRect& r) { frame = r; }
  bool Build(const VIEW_ATTR_15& attrs, float ratio, int half);

  int32_t GetTopPrice(int32_t ref) const { return ExtremePrice(ref, 1); }
  int32_t GetBottomPrice(int32_t ref) const { return ExtremePrice(ref, -1); }
  int32_t ExtremePrice(int32_t ref, int sign) const;
  double GetMaxVolume() const;
  uint32_t GetMaxOpenInterest() const;
  uint32_t GetMinOpenInterest() const;
  void FillOpenInterestGaps();
  int FindBasisIndexOverlay(const VIEW_ATTR_15& attrs) const;

  int PriceToY(double v) const;
  int OpenInterestToY(double v) const;
  int YToPrice(int y) const;
  int YToVolume(int y) const;
  void GetGridVerticalSpan(int* top, int* bottom) const;
  IntRect GetVolumeArea() const;

  TRENDREC* GetRecords() { return records; }
  TRENDREC* GetOverlayRecords(int slot) {
    return slot >= 0 && slot < kOverlaySlots ? overlayRecords[slot] : nullptr;
  }
  void SetRecordCount(int n) { recordCount = n; }
  void SetOverlayRecordCount(int slot, int n) {
    if (slot >= 0 && slot < kOverlaySlots) overlayRecordCount[slot] = n;
  }
  int GetOverlayRecordCount(int slot) const;

  int32_t decimals = 0;
  uint32_t priceDivisor = 0;
  IntRect priceTopLine, paneSplitLine;
  float priceRatio = 0.7f;
  int32_t topPrice = 0, bottomPrice = 0;
  double maxVolume = 0;
  uint32_t maxOpenInterest = 0, minOpenInterest = 0;
  int32_t refPrice = 0;
  int32_t paneSplitY = 0;
  int32_t dayPosition = 1;  // 1 only day, 2 first, 4 middle, 3 last
  char dateText[10] = {};
  IntRect priceRect, volumeRect;
  uint8_t isHistory = 0;
  int32_t gridStep = 0;
  uint32_t dayMaxOpenInterest = 0, dayMinOpenInterest = 0;
  DateTimeRec tradeDate;
  uint8_t hasOverlays = 0;
  int32_t overlayCount = 0;
  int32_t histRefPrice = 0;
  STKPTR stk;
  STKPTR overlayStk[kOverlaySlots];
  TrendViewHost* view = nullptr;
  int32_t nightShift = 0;
  TRENDREC* records = nullptr;
  int32_t recordCount = 0;  // -1: a history day still requested
  TRENDREC* overlayRecords[kOverlaySlots] = {};
  int32_t overlayRecordCount[kOverlaySlots] = {};
  AxisTime* axis = nullptr;  // the day's axis times, merged over the overlays
  int32_t axisCount = 0;
  int32_t timeLabelCount = 0;
  ChartPoint* points = nullptr;
  ChartPoint* overlayPoints[kOverlaySlots] = {};
  ChartPoint* volumeBars = nullptr;
  ChartPoint* avgLine = nullptr;
  ChartPoint* leadBars = nullptr;  // slot 0: base line y; slot i + 1: record i
  ScaleLine priceLines[kMaxScaleLines] = {};
  int32_t priceLineCount = 0;
  ScaleLine volumeLines[kMaxScaleLines] = {};
  int32_t volumeLineCount = 0;
  TimeGridLine timeLines[kMaxTimeLines] = {};
  int32_t timeLineCount = 0;
  TimeLabel timeLabels[kMaxTimeLabels] = {};
  ChartPoint* oiLine = nullptr;
  int32_t marginLeft = 0, marginRight = 0, titleHeight = 0, marginBottom = 0, labelWidth = 0;
  IntRect frame;
  AnchorPos titleAnchors[3];

 private:
  bool BuildOverlayAxis();
  bool BuildPriceChart(const VIEW_ATTR_15& attrs, int half);
  void BuildVolumeChart(uint32_t property);
  void BuildTimeLines();
  bool BuildLines(const VIEW_ATTR_15& attrs, const STKINFO& info, const TMarketData& market, int u);
  bool FailNoMemory(const char* text);
  int X(int index) const;
  int AxisIndexOf(const ChartPoint& p, int i) const;
  int axisCapacity_ = 0;
  // Title heights and bottom margin of the panes in the last build (0 for a pane too small).
  int32_t priceTitle_ = 0, volumeTitle_ = 0, volumeBottom_ = 0;
  bool merged_ = false;
};
