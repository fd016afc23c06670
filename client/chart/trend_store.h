// The minute-trend store of one intraday view: its days oldest first and the day on screen last,
// drawn side by side in equal columns over one shared price, volume and open-interest scale. It
// lays the columns out, derives the shared scales, builds every day and moves the cross-hair
// across day boundaries; with the history recall it fills past days from the local history
// trend store (a missing day is asked of the quote server and stays pending). GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/chart/trend_series.h"

// What the recall needs of the view: today's series again, and the reading of a past day.
class TrendRecallSource {
 public:
  virtual ~TrendRecallSource() = default;
  // Hands today's series of the view's trend agent to LoadToday (and its overlays' to
  // LoadOverlay).
  virtual void ReloadToday() = 0;
  // Reads the main and overlay series of a history day whose date is set.
  virtual void LoadHistory(_TickData& day) = 0;
};

class CMultiTrend {
 public:
  CMultiTrend();
  ~CMultiTrend();
  CMultiTrend(const CMultiTrend&) = delete;
  CMultiTrend& operator=(const CMultiTrend&) = delete;

  void SetView(TrendViewHost* host);
  void LoadToday(const TRENDREC* source, int n, const VIEW_ATTR_15& attrs);
  void LoadOverlay(const TRENDREC* source, int n, const STKPTR& p, int slot);
  void ClearOverlays();
  bool AddHistoryDay(const TRENDREC* source, int n, const VIEW_ATTR_15& attrs);
  void Clear();
  void DropOldestDay();
  void KeepLastDayOnly();
  void SetFrame(const IntRect& r) { frame = r; }
  bool Layout(const VIEW_ATTR_15& attrs, int left, int right, int title, int labelWidthPx,
              int bottom);
  int32_t CalcRefPrice(const VIEW_ATTR_15& attrs);
  int32_t GetTopPrice() const { return topPrice; }
  int32_t GetBottomPrice() const { return bottomPrice; }
  IntRect GetChartRect() const;
  int YToPrice(int y) const { return days.empty() ? -1 : days.front()->YToPrice(y); }
  int YToVolume(int y) const { return days.empty() ? -1 : days.front()->YToVolume(y); }
  int GetVolumeTop() const { return days.empty() ? 0 : days.front()->paneSplitY; }
  float GetPriceRatio() const { return days.empty() ? 0.7f : days.front()->priceRatio; }
  void SetPriceRatio(float ratio) { priceRatio = ratio; }
  void SetSplitDragging(uint8_t on) { splitDragging = on; }
  bool IsSplitDragging() const { return splitDragging != 0; }

  void SetCursorX(int x);
  const ChartPoint* PointAtX(int x, bool* history) const;
  const ChartPoint* OverlayPointAtX(int x, int slot, bool* history) const;
  double AvgAtX(int x) const;
  const ChartPoint* CursorNext(int* x);
  const ChartPoint* CursorPrev(int* x);

  // The recall of "当日走势" (days 1) to "最近10日" (days 10), today being tradingToday.
  void Recall(int wanted, const DateTimeRec& tradingToday, const VIEW_ATTR_15& attrs,
              TrendRecallSource& source);
  // One picked day ("选择日期") in place of today; withOverlays gives the new day empty overlay
  // buffers for the slots of overlayStk. False when memory ran out.
  bool ShowDay(const DateTimeRec& picked, const DateTimeRec& tradingToday,
               const VIEW_ATTR_15& attrs, const STKPTR* overlays, int overlayCount,
               TrendRecallSource& source);

  int32_t titleHeight = 0, marginLeft = 0, marginRight = 0, marginBottom = 0, labelWidth = 0;
  IntRect frame;
  TrendViewHost* view = nullptr;
  int32_t cursorDay = 0, cursorPoint = 0, cursorX = 0;
  std::vector<_TickData*> days;
  std::vector<IntRect> dayRects;
  float priceRatio = 0.7f;
  uint8_t splitDragging = 0;
  int32_t bottomPrice = 0, topPrice = 0;
  double maxVolume = 0;
  uint32_t maxOpenInterest = 0, minOpenInterest = 0;
  int32_t refPrice = 0;

 private:
  _TickData* LastOrNewDay();
  void ToToday(_TickData& day, const DateTimeRec& tradingToday, TrendRecallSource& source);
  bool FindPoint(int x, int* day, int* point) const;
  void NoMemory(const char* text, const char* title) const;
};

// Price lines per half pane and their step in round units for a span from the reference to the
// bottom, with least and most lines per half pane: at most 7 lines of 1 unit for a short span,
// else the smallest divisor in least..most; half 0 (lines placed proportionally) when none.
void ChoosePriceLines(int span, int least, int most, int* half, int* step);

// The trading day on or before date whose session start is clear of the weekend break.
DateTimeRec RecallTradingDate(const STKPTR& p, const DateTimeRec& date);
// The day shown for a picked date: that trading day, or today for a later date.
DateTimeRec PickedRecallDate(const STKPTR& p, const DateTimeRec& picked,
                             const DateTimeRec& tradingToday);

// Repairs the minute records of a recalled day: empty minutes take the previous record (the
// first the day head's reference and open interest), cumulative volume and amount never fall,
// a missing average takes the previous one.
void FillRecallGaps(const STKPTR& p, TRENDREC* records, int count, const TRENDHEAD& head);

// Reads the main series (slot -1) or an overlay slot of a history day: its session's records
// from the history trend store (with a non-zero tag a missing day is requested), repaired and
// turned into per-minute volume and amount. The record count, or -1 when the read failed or
// memory ran out (after the message over owner).
int LoadHistoryDaySeries(_TickData& day, const STKPTR& p, int slot, int tag, HWND owner);
