/*
 * Holds the days of an intraday chart as owned pointers, oldest first with the live or shown day
 * last, and draws them side by side on one common scale. Layout gives the days their columns,
 * gathers their extremes, settles one price, volume and open-interest range and then builds the
 * points. The lookups by x and the cursor steps read those points, so they need a Layout after a
 * change of days or frame. Recall and ShowDay date the days and ask a TrendRecallSource for the
 * data; LoadHistoryDaySeries reads a stored day, mends its gaps and turns its running totals into
 * minute amounts.
 */
#include "client/chart/trend_store.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/foundation/guarded_heap.h"
#include "client/market/data_agent.h"
#include "client/market/kline_files.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/view_attr.h"
#include "platform/win32/messagebox.h"

namespace {

const char kNoMemoryDay[] = "内存不足，图形无法显示。";
const char kNoMemoryMore[] = "内存不足，无法显示更多数据。";
const char kNoMemoryRecall[] = "内存不足，无法显示更多历史回忆。  ";

bool HasLatestPrice(const STKPTR& p) {
  // The instrument must be found before its price is read, because p.code indexes RealData
  // directly.
  const TMarketData* m = GetStkInfo(p) ? GetMarketData(p.market) : nullptr;
  return m && m->RealData[p.code].last != 0;
}

// The session of a trading date begins at the market open of its session start date.
bool SessionStartsInWeekendBreak(const STKPTR& p, const DateTimeRec& date) {
  const TMarketData* m = GetMarketData(p.market);
  if (!m) return false;
  DateTimeRec start = GetSessionStartDateOfKey(STKMS::FromStkptr(p), date);
  // The modulo keeps the hour within 0 to 23: an openMinute of 1500 becomes 01:00.
  start.hour = static_cast<uint8_t>(m->Info.openMinute % 1440 / 60);
  start.minute = static_cast<uint8_t>(m->Info.openMinute % 60);
  return IsInWeekendBreak(*m, start);
}

bool UsableRecallDate(const STKPTR& p, const DateTimeRec& d) {
  return IsTradingDay(STKMS::FromStkptr(p), d) && !SessionStartsInWeekendBreak(p, d);
}

// Orders dates as plain numbers and ignores the time: 7 January 2026 gives 20260107.
int64_t DateKey(const DateTimeRec& d) { return d.year * 10000LL + d.month * 100 + d.day; }

}  // namespace

// Splits the distance from the reference to the bottom, in rounding units, into equal rows. A
// short span gets the capped row count at one unit each; otherwise the smallest row count that
// divides it evenly wins. With least 4 and most 6, a span of 24 gives half 4 and step 6, while 23
// has no divisor there and leaves both at 0.
void ChoosePriceLines(int span, int least, int most, int* half, int* step) {
  *half = *step = 0;
  int cap = std::min(most, 7);
  if (cap < least) cap = least;
  if (span <= cap) {
    *half = cap;
    *step = 1;
    return;
  }
  // Starting at 1 or more keeps the modulo from dividing by zero.
  for (int j = std::max(least, 1); j <= most; ++j) {
    if (span % j == 0) {
      *half = j;
      *step = span / j;
      return;
    }
  }
}

// Steps back a day at a time until the date is usable and returns a usable date unchanged:
// Saturday 27 December 2025 gives Friday the 26th.
DateTimeRec RecallTradingDate(const STKPTR& p, const DateTimeRec& date) {
  DateTimeRec d = date;
  d.ClearTime();
  // A calendar without a trading day in a year's span leaves the date as it was.
  for (int i = 0; i < 366 && !UsableRecallDate(p, d); ++i) d.PrevDay();
  return d;
}

// A pick on or after today gives today without a calendar check; an earlier one goes back to the
// nearest usable trading date.
DateTimeRec PickedRecallDate(const STKPTR& p, const DateTimeRec& picked,
                             const DateTimeRec& tradingToday) {
  DateTimeRec today = tradingToday;
  today.ClearTime();
  if (DateKey(picked) >= DateKey(today)) return today;
  const DateTimeRec d = RecallTradingDate(p, picked);
  return DateKey(d) > DateKey(today) ? today : d;
}

CMultiTrend::CMultiTrend() {
  days.reserve(16);
  dayRects.reserve(16);
}

CMultiTrend::~CMultiTrend() { Clear(); }

void CMultiTrend::NoMemory(const char* text, const char* title) const {
  MessageBoxA(view ? view->Window() : nullptr, text, title, MB_OK | MB_ICONERROR | MB_TOPMOST);
}

// The host is borrowed, not deleted here. Days made later copy the pointer when they are created,
// so both places must stay in step.
void CMultiTrend::SetView(TrendViewHost* host) {
  view = host;
  for (_TickData* d : days) d->view = host;
}

// Returns null after telling the user when memory runs out, so callers must test the result.
_TickData* CMultiTrend::LastOrNewDay() {
  if (!days.empty()) return days.back();
  auto* day = new (std::nothrow) _TickData;
  if (!day) {
    NoMemory(kNoMemoryDay, "错误");
    return nullptr;
  }
  day->view = view;
  days.push_back(day);
  return day;
}

void CMultiTrend::LoadToday(const TRENDREC* source, int n, const VIEW_ATTR_15& attrs) {
  // A recalled day must not be overwritten by the live series, so only the instrument is passed on
  // here.
  if (!days.empty() && days.back()->isHistory) {
    for (_TickData* d : days) d->stk = attrs.stk;
    return;
  }
  _TickData* day = LastOrNewDay();
  if (!day) return;
  // Without a latest price the day is kept but loaded with no records.
  day->SetSeries(source, HasLatestPrice(attrs.stk) ? n : 0, attrs);
  if (const TMarketData* m = GetMarketData(attrs.stk.market)) {
    day->tradeDate = GetTradingDateOf(*m, m->MarketTime);
  }
}

void CMultiTrend::LoadOverlay(const TRENDREC* source, int n, const STKPTR& p, int slot) {
  if (slot < 0 || slot >= kOverlaySlots) return;
  if (!days.empty() && days.back()->isHistory) {
    for (_TickData* d : days) {
      d->hasOverlays = 1;
      // The count follows the slot just loaded, so slots have to arrive in ascending order: slot 2
      // followed by slot 0 would leave a count of 1.
      d->overlayCount = slot + 1;
      d->overlayStk[slot] = p;
    }
    return;
  }
  _TickData* day = LastOrNewDay();
  if (day) day->SetOverlaySeries(slot, source, HasLatestPrice(p) ? n : 0, p);
}

void CMultiTrend::ClearOverlays() {
  for (_TickData* d : days) {
    d->hasOverlays = 0;
    d->overlayCount = 0;
    for (STKPTR& s : d->overlayStk) s = STKPTR(255, 0, 0);
    // The day's own instrument is reset along with the overlays and must be set again afterwards,
    // as LoadToday does for history days.
    d->stk = STKPTR(255, 0, 0);
  }
}

// Inserts at the front to keep the days oldest first. Recall passes a null source and no records
// to get an empty day that is filled later. On failure nothing is inserted, and the false result
// ends Recall's loop.
bool CMultiTrend::AddHistoryDay(const TRENDREC* source, int n, const VIEW_ATTR_15& attrs) {
  auto* day = new (std::nothrow) _TickData;
  if (!day || !day->SetHistorySeries(source, n, attrs)) {
    delete day;
    NoMemory(kNoMemoryMore, "提示");
    return false;
  }
  day->view = view;
  day->isHistory = 1;
  days.insert(days.begin(), day);
  return true;
}

void CMultiTrend::Clear() {
  for (_TickData* d : days) delete d;
  days.clear();
  dayRects.clear();
}

// The remaining days move down one index while dayRects keeps the former columns, so Layout must
// run before x is looked up again.
void CMultiTrend::DropOldestDay() {
  if (days.empty()) return;
  delete days.front();
  days.erase(days.begin());
}

void CMultiTrend::KeepLastDayOnly() {
  while (days.size() >= 2) DropOldestDay();
}

// Uses the margins stored by the last Layout; two title rows are taken off the top.
IntRect CMultiTrend::GetChartRect() const {
  return {frame.left + marginLeft, frame.top + 2 * titleHeight, frame.right - marginRight,
          frame.bottom - marginBottom};
}

// Works in two passes, since no day can be built until the extremes of all days are known. Returns
// false when the instrument or its market is not found, or when a day fails to build.
bool CMultiTrend::Layout(const VIEW_ATTR_15& attrs, int left, int right, int title,
                         int labelWidthPx, int bottom) {
  topPrice = bottomPrice = 0;
  maxVolume = 0;
  maxOpenInterest = minOpenInterest = 0;
  marginLeft = left;
  marginRight = right;
  titleHeight = title;
  labelWidth = labelWidthPx;
  marginBottom = bottom;
  const int n = static_cast<int>(days.size());
  // dayPosition is 1 for a lone day, 2 for the oldest, 3 for the newest and 4 for a day in
  // between.
  if (n == 1)
    days[0]->dayPosition = 1;
  else if (n > 1)
    days[0]->dayPosition = 2;
  // The width left for plotting is shared by the days, and the outer margins go to the first and
  // last columns. A frame from 0 to 1200 with margins of 60 leaves 1080, so three days get 1 to
  // 420, 421 to 780 and 781 to 1200. Multiplying before dividing keeps neighbouring columns
  // adjoining when n does not divide W.
  const int W = frame.right - frame.left - left - right;
  dayRects.clear();
  const STKINFO* info = GetStkInfo(attrs.stk);
  TMarketData* m = info ? GetMarketData(attrs.stk.market) : nullptr;
  if (!m) return false;

  for (int i = 0; i < n; ++i) {
    _TickData& d = *days[i];
    IntRect col{frame.left, frame.top, frame.right, frame.bottom};
    if (n == 1) {
      d.SetMargins(left, right, title, labelWidthPx, bottom);
      col.left = frame.left + 1;
    } else if (i == 0) {
      d.SetMargins(left, 0, title, labelWidthPx, bottom);
      col.left = frame.left + 1;
      col.right = frame.left + left + W / n;
    } else if (i == n - 1) {
      d.dayPosition = 3;
      d.SetMargins(0, right, title, labelWidthPx, bottom);
      col.left = frame.left + left + W * i / n + 1;
      col.right = frame.left + left + right + W * (i + 1) / n;
    } else {
      d.dayPosition = 4;
      d.SetMargins(0, 0, title, labelWidthPx, bottom);
      col.left = frame.left + left + W * i / n + 1;
      col.right = frame.left + left + W * (i + 1) / n;
    }
    dayRects.push_back(col);
    d.SetFrame(col);
    // Gaps are filled before the open-interest extremes are read below.
    d.FillOpenInterestGaps();
    // A history day is measured against the reference stored with it, not the live one.
    const int32_t ref = d.isHistory ? d.histRefPrice : GetRefPriceOfStk(attrs.stk);
    const int32_t lo = d.GetBottomPrice(ref), hi = d.GetTopPrice(ref);
    const double vol = d.GetMaxVolume();
    d.dayMinOpenInterest = d.GetMinOpenInterest();
    d.dayMaxOpenInterest = d.GetMaxOpenInterest();
    // Zero means no value, both in a day's result and in the running limit, so a day without
    // prices cannot pull the bottom to 0.
    if (lo != 0 && (bottomPrice == 0 || lo < bottomPrice)) bottomPrice = lo;
    if (hi != 0 && (topPrice == 0 || hi > topPrice)) topPrice = hi;
    maxVolume = std::max(maxVolume, vol);
    if (d.dayMinOpenInterest != 0 &&
        (minOpenInterest == 0 || d.dayMinOpenInterest < minOpenInterest)) {
      minOpenInterest = d.dayMinOpenInterest;
    }
    if (d.dayMaxOpenInterest != 0 && d.dayMaxOpenInterest > maxOpenInterest)
      maxOpenInterest = d.dayMaxOpenInterest;
  }

  // The day's real extremes.
  const REALDATA& q = m->RealData[attrs.stk.code];
  const bool withOverlays = n == 1 && days[0]->hasOverlays;
  // A lone history day is widened by its stored day bar. Several days, or one with overlays, are
  // widened by the live low and high when both are known.
  if (n == 1 && days[0]->isHistory) {
    KLINEREC bars[2] = {};
    const DateTimeRec start =
        GetSessionStartDateOfKey(STKMS::FromStkptr(attrs.stk), days[0]->tradeDate);
    if (ReadDayBarOfDate(attrs.stk.market, info->code, start, bars)) {
      if (bars[1].low != 0 && bars[1].low < bottomPrice) bottomPrice = bars[1].low;
      if (bars[1].high > topPrice) topPrice = bars[1].high;
    }
  } else if (n > 1 || withOverlays) {
    if (q.low != 0 && q.high != 0) {
      // Copies of the packed fields: std::min and std::max take references.
      bottomPrice = std::min(bottomPrice, static_cast<int32_t>(q.low));
      topPrice = std::max(topPrice, static_cast<int32_t>(q.high));
    }
  } else if (n == 1) {
    // A lone live day may also be narrowed: with a lowest point of 100, a quoted low of 250 is
    // above 200 and replaces it. The 64-bit factor keeps the doubling from overflowing.
    if (q.low != 0 && (q.low < bottomPrice || q.low > 2LL * bottomPrice)) bottomPrice = q.low;
    if (q.high != 0 && (q.high > topPrice || q.high < topPrice / 2)) topPrice = q.high;
  }

  // Price lines.
  const int u = std::max(GetPriceRoundUnit(info), 1);
  const int H = frame.bottom - frame.top - 2 * title - bottom;
  const int A = static_cast<int>(H * static_cast<double>(priceRatio));
  // Rows are to be about 35 to 45 pixels high in each half of the price area: a height of 400
  // gives at most 6 and at least 4.
  const int most = std::max(static_cast<int>(A * 0.5 / 35 + 0.5), 1);
  const int least = std::max(static_cast<int>(A * 0.5 / 45 + 0.5), 1);
  int step = 0, half = 0;
  if (topPrice != 0 && bottomPrice != 0) {
    // CalcRefPrice also rewrites topPrice and bottomPrice, so it has to run before they are
    // rounded.
    refPrice = CalcRefPrice(attrs);
    // The top rounds to the nearest unit and the bottom rounds down: with a unit of 10, 1235
    // becomes 1240 and 1158 becomes 1150.
    const int top2 = (u * 5 / 10 + topPrice) / u;
    const int bottom2 = bottomPrice / u;
    const int span = refPrice / u - bottom2;
    ChoosePriceLines(span, least, most, &half, &step);
    topPrice = top2 * u;
    bottomPrice = bottom2 * u;
  } else {
    // Still needed without prices, because it supplies fallback limits; half and step stay 0.
    refPrice = CalcRefPrice(attrs);
  }

  // Volume scale.
  const int V = frame.bottom - frame.top - A - bottom - 3 * title;
  // Two rows for each full 60 pixels, and never fewer than two: a height of 150 gives 4.
  int mv = 2 * (V / 60);
  if (mv == 0) mv = 2;
  const int kind = m->Info.marketKind;
  // A tiny volume is raised so that a row stands for at least one unit, or 100 for the kinds and
  // types listed.
  if (mv > maxVolume) {
    const int typeCode = m->GetTypeEntry(info)->typeCode;
    maxVolume = (kind == 0 || kind == 3 || typeCode == 10 || typeCode == 40 || typeCode == 120)
                    ? mv * 100.0
                    : mv;
  }
  // Rounding up to a multiple of the row count gives whole row values: 1001 over 4 rows becomes
  // 1004.
  maxVolume = std::ceil(maxVolume / mv) * mv;

  // Open-interest scale.
  const uint32_t h = static_cast<uint32_t>(std::max(mv / 2, 1));
  // Equal limits, including 0 and 0 when there is no open interest, would give a scale without
  // height.
  if (maxOpenInterest == minOpenInterest) maxOpenInterest += h;
  if (maxOpenInterest - minOpenInterest < h)
    maxOpenInterest = maxOpenInterest > h ? 2 * maxOpenInterest - h : h;
  if (maxOpenInterest > minOpenInterest) {
    const uint32_t range = maxOpenInterest - minOpenInterest;
    // The range is rounded up to a multiple of h: from 100 to 107 with h at 2, the top becomes
    // 108.
    maxOpenInterest = minOpenInterest + (range + h - 1) / h * h;
  }

  // The days share one scale so that their lines can be compared across columns, and it must be
  // set before Build.
  for (_TickData* d : days) {
    d->topPrice = topPrice;
    d->bottomPrice = bottomPrice;
    d->refPrice = refPrice;
    d->maxVolume = maxVolume;
    d->maxOpenInterest = maxOpenInterest;
    d->minOpenInterest = minOpenInterest;
    d->gridStep = step;
    if (!d->Build(attrs, priceRatio, half)) return false;
  }
  for (int i = 0; i < n; ++i) {
    _TickData& d = *days[i];
    for (int k = 0; k < d.timeLineCount; ++k) {
      // With several days, only the first and last time lines of a day are flagged.
      d.timeLines[k].flag = (n == 1 || k == 0 || k == d.timeLineCount - 1) ? 1 : 0;
    }
  }
  return true;
}

// Returns the reference price and moves topPrice and bottomPrice to lie evenly around it,
// stretching the nearer side: a reference of 1000 between 950 and 1080 gives 920 and 1080. The
// sums run in 64 bits so that doubling a price cannot overflow.
int32_t CMultiTrend::CalcRefPrice(const VIEW_ATTR_15& attrs) {
  const STKINFO* info = GetStkInfo(attrs.stk);
  const int64_t divisor = info ? info->priceDivisor : 0;
  int64_t top = topPrice, bottom = bottomPrice;
  int64_t r;
  // A lone history day takes its reference from that date's stored head. Failing that, it uses the
  // middle of the limits when there are no records, or else the first record's price.
  if (days.size() == 1 && days[0]->isHistory) {
    TRENDHEAD head{};
    const DateTimeRec start =
        GetSessionStartDateOfKey(STKMS::FromStkptr(attrs.stk), days[0]->tradeDate);
    if (info && ReadTrendHead(attrs.stk.market, info->code, start, &head)) {
      r = IsType100Range(info) ? head.prevSettle : head.prevClose;
    } else if (days[0]->recordCount <= 0) {
      r = (top + bottom) / 2;
    } else {
      r = days[0]->records[0].price;
    }
  } else {
    r = GetRefPrice(info);
  }
  if (r == 0 && top == 0 && bottom == 0)
    r = divisor * 100;
  else if (r == 0 || (attrs.property & 8))
    r = (top + bottom) / 2;
  const int u = info ? std::max(GetPriceRoundUnit(info), 1) : 1;
  // Rounds up from half a unit: with a unit of 10, 1236 becomes 1240. A smaller remainder stays,
  // so 1234 is kept and Layout's division by the unit drops the rest.
  if (u != 1 && r % u * 2 >= u) r = r / u * u + u;
  // A flat day gets a tenth of the reference on either side: 1000 gives 1100 and 900.
  if (top == bottom) {
    top = r + static_cast<int64_t>(r * 0.1);
    bottom = r - static_cast<int64_t>(r * 0.1);
  }
  if (r <= 0) {
    if (top != 0 && bottom != 0) {
      r = (top + bottom) / 2;
    } else {
      // With no usable price, one divisor becomes the reference, midway between 0 and two
      // divisors.
      top = 2 * divisor;
      bottom = 0;
      r = divisor;
    }
  }
  if (r == top && r == bottom) {
    top = r + static_cast<int64_t>(r * 0.1);
    bottom = r - static_cast<int64_t>(r * 0.1);
  } else if (r >= top) {
    top = 2 * r - bottom;
  } else if (r <= bottom) {
    bottom = 2 * r - top;
  } else if (top - r > r - bottom) {
    bottom = 2 * r - top;
  } else {
    top = 2 * r - bottom;
  }
  // Keeps a minimum half range of 0.01 percent: around 100000 the limits are at least 10 away.
  if (r != 0 && static_cast<double>(top - r) / r < 0.0001) {
    top = r + static_cast<int64_t>(r * 0.0001);
    bottom = r - static_cast<int64_t>(r * 0.0001);
  }
  topPrice = static_cast<int32_t>(top);
  bottomPrice = static_cast<int32_t>(bottom);
  return static_cast<int32_t>(r);
}

// Finds the column that holds x, then the point at x or the next one to its right: between points
// at 100 and 110, 104 gives the second. This relies on x not decreasing along the points. Left of
// the first point, right of the last, or in a day that is empty or pending, it returns false and
// leaves the outputs unset.
bool CMultiTrend::FindPoint(int x, int* dayIndex, int* point) const {
  for (size_t i = 0; i < dayRects.size() && i < days.size(); ++i) {
    const IntRect& c = dayRects[i];
    if (x < c.left || x > c.right) continue;
    const _TickData& d = *days[i];
    if (!d.points || d.recordCount <= 0) return false;
    const int n = std::min<int>(d.recordCount, kTrendPoints);
    // The pair loop below needs two points, so a single point has to be hit exactly.
    if (n == 1) {
      if (d.points[0].x != x) return false;
      *dayIndex = static_cast<int>(i);
      *point = 0;
      return true;
    }
    for (int j = 0; j + 1 < n; ++j) {
      if (d.points[j].x == x) {
        *dayIndex = static_cast<int>(i);
        *point = j;
        return true;
      }
      if (d.points[j].x < x && x <= d.points[j + 1].x) {
        *dayIndex = static_cast<int>(i);
        *point = j + 1;
        return true;
      }
    }
    return false;
  }
  return false;
}

void CMultiTrend::SetCursorX(int x) {
  int d, p;
  // A miss leaves the cursor where it was; a hit snaps cursorX to the point's own x.
  if (!FindPoint(x, &d, &p)) return;
  cursorDay = d;
  cursorPoint = p;
  cursorX = days[d]->points[p].x;
}

// The pointer leads into the day's own array and ends with that day. The history flag is written
// only on a hit.
const ChartPoint* CMultiTrend::PointAtX(int x, bool* history) const {
  int d, p;
  if (!FindPoint(x, &d, &p)) return nullptr;
  if (history) *history = days[d]->isHistory != 0;
  return &days[d]->points[p];
}

const ChartPoint* CMultiTrend::OverlayPointAtX(int x, int slot, bool* history) const {
  int d, p;
  if (slot < 0 || slot >= kOverlaySlots || !FindPoint(x, &d, &p)) return nullptr;
  const _TickData& day = *days[d];
  // The index comes from the main series, so an overlay with fewer records must be checked against
  // its own count.
  if (!day.overlayPoints[slot] || p >= day.GetOverlayRecordCount(slot)) return nullptr;
  if (history) *history = day.isHistory != 0;
  return &day.overlayPoints[slot][p];
}

// Returns 0 when x meets no point or the day has no average line.
double CMultiTrend::AvgAtX(int x) const {
  int d, p;
  if (!FindPoint(x, &d, &p) || !days[d]->avgLine) return 0;
  return days[d]->avgLine[p].value;
}

// Steps one point on, crossing into the next day at its first point. At the very end the cursor
// stays and the same point is returned. Without a valid cursor day the result is null, yet x still
// receives the last cursorX.
const ChartPoint* CMultiTrend::CursorNext(int* x) {
  const int n = static_cast<int>(days.size());
  if (cursorDay < 0 || cursorDay >= n || !days[cursorDay]->points) {
    if (x) *x = cursorX;
    return nullptr;
  }
  const int count = days[cursorDay]->recordCount;
  if (cursorPoint + 1 < count)
    ++cursorPoint;
  else if (cursorDay + 1 < n && days[cursorDay + 1]->points) {
    ++cursorDay;
    cursorPoint = 0;
  }
  const ChartPoint* p = &days[cursorDay]->points[std::max(cursorPoint, 0)];
  cursorX = p->x;
  if (x) *x = cursorX;
  return p;
}

const ChartPoint* CMultiTrend::CursorPrev(int* x) {
  const int n = static_cast<int>(days.size());
  if (cursorDay < 0 || cursorDay >= n || !days[cursorDay]->points) {
    if (x) *x = cursorX;
    return nullptr;
  }
  if (cursorPoint > 0) {
    --cursorPoint;
  } else if (cursorDay > 0 && days[cursorDay - 1]->points) {
    --cursorDay;
    const int count = days[cursorDay]->recordCount;
    // An empty or pending day, with a count of 0 or -1, puts the cursor on index 0 rather than a
    // negative one.
    cursorPoint = count < 2 ? 0 : count - 1;
  }
  const ChartPoint* p = &days[cursorDay]->points[std::max(cursorPoint, 0)];
  cursorX = p->x;
  if (x) *x = cursorX;
  return p;
}

void CMultiTrend::ToToday(_TickData& day, const DateTimeRec& tradingToday,
                          TrendRecallSource& source) {
  day.tradeDate = tradingToday;
  // The history mark is cleared before the reload, because LoadToday turns the live series away
  // while the last day is marked as history.
  day.isHistory = 0;
  source.ReloadToday();
}

// Brings the chart to the wanted number of days, dropping the oldest or adding earlier ones. From
// Monday 12 January 2026, three days add Friday the 9th and Thursday the 8th. An empty store is
// left alone.
void CMultiTrend::Recall(int wanted, const DateTimeRec& tradingToday, const VIEW_ATTR_15& attrs,
                         TrendRecallSource& source) {
  const int n = static_cast<int>(days.size());
  if (wanted == 1 && n == 1) {
    if (!days[0]->tradeDate.SameDate(tradingToday)) ToToday(*days[0], tradingToday, source);
    return;
  }
  if (n == 0 || n == wanted) return;
  if (wanted < n) {
    while (static_cast<int>(days.size()) > wanted) DropOldestDay();
    return;
  }
  // A lone recalled day first becomes today again, so that the added days count back from today.
  if (n == 1 && days[0]->isHistory) ToToday(*days[0], tradingToday, source);
  DateTimeRec date = days.front()->tradeDate;
  int added = 0;
  while (static_cast<int>(days.size()) < wanted && AddHistoryDay(nullptr, 0, attrs)) ++added;
  // The new days, newest to oldest, take the trading days before the former first day.
  for (int k = added - 1; k >= 0; --k) {
    _TickData& d = *days[k];
    // Stepping back before the search keeps the former first day from being repeated.
    date.PrevDay();
    date = RecallTradingDate(attrs.stk, date);
    d.tradeDate = date;
    d.isHistory = 1;
    // A count of -1 marks the day as pending until the source stores a real count.
    if (d.records) d.recordCount = -1;
    for (int s = 0; s < d.overlayCount && s < kOverlaySlots; ++s) {
      if (d.overlayRecords[s]) d.overlayRecordCount[s] = -1;
    }
    source.LoadHistory(d);
  }
}

// Shows one picked day in place of the present ones. Returns false only when a new day cannot be
// allocated; a date already shown needs no reload unless the set of days changed.
bool CMultiTrend::ShowDay(const DateTimeRec& picked, const DateTimeRec& tradingToday,
                          const VIEW_ATTR_15& attrs, const STKPTR* overlays, int overlayCount,
                          TrendRecallSource& source) {
  const DateTimeRec date = PickedRecallDate(attrs.stk, picked, tradingToday);
  bool changed = false;
  if (days.size() >= 2) {
    KeepLastDayOnly();
    changed = true;
  }
  if (days.empty()) {
    auto* day = new (std::nothrow) _TickData;
    bool ok = day && day->SetSeries(nullptr, 0, attrs);
    for (int s = 0; ok && s < overlayCount && s < kOverlaySlots; ++s) {
      ok = day->SetOverlaySeries(s, nullptr, 0, overlays[s]);
      day->overlayStk[s] = overlays[s];
      day->overlayCount = s + 1;
      day->hasOverlays = 1;
    }
    if (!ok) {
      delete day;
      NoMemory(kNoMemoryDay, "错误");
      return false;
    }
    day->view = view;
    days.push_back(day);
    changed = true;
  }
  _TickData& d = *days[0];
  if (d.tradeDate.SameDate(date) && !changed) return true;
  d.tradeDate = date;
  d.isHistory = date.SameDate(tradingToday) ? 0 : 1;
  if (d.isHistory) {
    // The old counts are emptied first, so the former day's records are not taken for the new date
    // while the load is under way.
    d.recordCount = 0;
    for (int s = 0; s < d.overlayCount && s < kOverlaySlots; ++s) d.overlayRecordCount[s] = 0;
    source.LoadHistory(d);
  } else {
    source.ReloadToday();
  }
  return true;
}

// Repairs running totals in one forward pass, where each record leans on the already repaired one
// before it, so a run of gaps takes the last known values. Volumes of 500, 0 and 700, with no
// price in the second record, become 500, 500 and 700.
void FillRecallGaps(const STKPTR& p, TRENDREC* records, int count, const TRENDHEAD& head) {
  const STKINFO* info = GetStkInfo(p);
  const TMarketData* m = info ? GetMarketData(p.market) : nullptr;
  const int typeCode = m ? m->GetTypeEntry(info)->typeCode : 0;
  const bool futuresLike = typeCode >= 100 && typeCode <= 199 && typeCode != 130;
  for (int i = 0; i < count; ++i) {
    TRENDREC& r = records[i];
    if (r.price == 0) {
      if (i > 0) {
        const TRENDREC& prev = records[i - 1];
        r.price = prev.price;
        r.volume = prev.volume;
        r.openInterest = prev.openInterest;
        r.amount = prev.amount;
        r.counter1 = prev.counter1;
        r.counter2 = prev.counter2;
        r.counter3 = prev.counter3;
        r.averagePrice = prev.averagePrice;
      } else {
        // A gap at the start has no earlier record, so it opens at the previous settlement for the
        // futures-like types when that is known, and otherwise at the previous close.
        r.price = futuresLike && head.prevSettle != 0 ? head.prevSettle : head.prevClose;
        r.volume = 0;
        r.openInterest = head.prevOpenInterest;
        r.amount = 0;
        r.counter1 = r.counter2 = 0;
        r.counter3 = 0;
        r.averagePrice = 0;
      }
    }
    const double prevVolume = i > 0 ? records[i - 1].volume : 0;
    const double prevAmount = i > 0 ? records[i - 1].amount : 0;
    if (i > 0 && r.volume < prevVolume) r.volume = prevVolume;
    // Tested on its own, because a comparison with NaN is false and would let the value through.
    if (!std::isfinite(r.amount))
      r.amount = prevAmount;
    else if (i > 0 && r.amount < prevAmount)
      r.amount = prevAmount;
    if (r.averagePrice == 0) r.averagePrice = i > 0 ? records[i - 1].averagePrice : r.price;
  }
}

// Reads a stored day into the main series when slot is negative, or into that overlay slot.
// Returns the count read, or -1 when the read or an allocation fails.
int LoadHistoryDaySeries(_TickData& day, const STKPTR& p, int slot, int tag, HWND owner) {
  auto fail = [owner] {
    MessageBoxA(owner, kNoMemoryRecall, "提示", MB_OK | MB_ICONERROR | MB_TOPMOST);
    return -1;
  };
  TRENDREC* target = slot < 0 ? day.records : day.GetOverlayRecords(slot);
  auto* hist = static_cast<HTRENDREC*>(
      HeapAllocGuarded(kTrendRecords * static_cast<int>(sizeof(HTRENDREC))));
  if (!hist) return fail();
  // The read is keyed by the session's start date, which can differ from the trading date.
  const DateTimeRec start = GetSessionStartDateOfKey(STKMS::FromStkptr(p), day.tradeDate);
  // Goes in as the buffer's capacity and comes back as the number of records read.
  int n = kTrendRecords;
  int32_t ref = 0;
  const int r = ReadHistTrend(p, start, hist, &n, &ref, tag, nullptr) ? n : -1;
  // The stored count is held to the buffer size, since the loops below index by it.
  const int count = std::clamp(r, -1, kTrendRecords);
  if (slot < 0) {
    day.recordCount = count;
    day.histRefPrice = ref;
  } else {
    day.SetOverlayRecordCount(slot, count);
  }
  if (count <= 0 || !target) {
    HeapFreeGuarded(hist);
    return r;
  }
  auto* trend =
      static_cast<TRENDREC*>(HeapAllocGuarded(kTrendRecords * static_cast<int>(sizeof(TRENDREC))));
  if (!trend) {
    HeapFreeGuarded(hist);
    return fail();
  }
  for (int i = 0; i < count; ++i) {
    const HTRENDREC& h = hist[i];
    TRENDREC& t = trend[i];
    t.price = h.price;
    t.averagePrice = h.level4;
    t.openInterest = h.level8;
    t.volume = h.volume;
    // Copies the bytes without converting them, so a non-finite amount can arrive here;
    // FillRecallGaps replaces it.
    std::memcpy(&t.amount, &h.flow20, sizeof t.amount);
    t.counter3 = h.indexLevel;
    t.counter1 = h.count1;
    t.counter2 = h.count2;
  }
  TRENDHEAD head{};
  const STKINFO* info = GetStkInfo(p);
  if (info) ReadTrendHead(p.market, info->code, start, &head);
  // Gaps must be mended while the values are still running totals: a zero left between 500 and 700
  // would otherwise upset the differences of two minutes.
  FillRecallGaps(p, trend, count, head);
  CumulativeToDelta(p, trend, count, target);
  HeapFreeGuarded(trend);
  HeapFreeGuarded(hist);
  return r;
}
