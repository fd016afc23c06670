/*
 * Turns a day's minute records into the pixel positions of an intraday chart, with price lines and
 * curves above and volume bars with open interest below. The setters copy records into blocks the
 * object owns, and Build then splits the frame into panes, lays out the time axis, sets the scale
 * lines and places the points. That order matters, because every row is read off the scale lines
 * and the volume bars reuse the x of the price points. With overlays, the times of all contracts
 * are merged into one sorted axis, and a point finds its column by its time. The YTo functions go
 * back from a row to a value through the same lines.
 */
#include "client/chart/trend_series.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/foundation/guarded_heap.h"
#include "client/foundation/refer_mgr.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/view_attr.h"
#include "platform/win32/messagebox.h"

namespace {

// These go to MessageBoxA, which reads the bytes in the ANSI code page, so the encoding the
// strings are compiled in has to match it. The three texts differ only in comma and spacing.
const char kNoMemory[] = "内存不足，图形无法显示。";
const char kNoMemoryAxis[] = "内存不足，图形无法显示。  ";
const char kNoMemoryLead[] = "内存不足, 图形无法显示。";

// Makes sure a block holds at least count elements. A block that is large enough is kept with its
// old contents; a larger one replaces it without copying anything over. On failure the old block
// and the pointer stay as they were.
template <class T>
bool EnsureBlock(T** block, int count) {
  if (*block && HeapSizeGuarded(*block) >= static_cast<unsigned>(count) * sizeof(T)) return true;
  T* grown = static_cast<T*>(HeapAllocGuarded(count * static_cast<int>(sizeof(T))));
  if (!grown) return false;
  HeapFreeGuarded(*block);
  *block = grown;
  return true;
}

template <class T>
void FreeBlock(T** block) {
  HeapFreeGuarded(*block);
  *block = nullptr;
}

// Clears count elements, not bytes, and skips a null block because before the first build most of
// the blocks do not exist yet.
template <class T>
void ZeroBlock(T* block, int count) {
  if (block) std::memset(static_cast<void*>(block), 0, static_cast<size_t>(count) * sizeof(T));
}

// Orders by hour, then minute. Hours are not limited to 23: times moved to the next day run past
// 24 and still sort correctly.
int Cmp(const AxisTime& a, uint32_t minute, uint32_t hour) {
  if (a.hour != hour) return a.hour < hour ? -1 : 1;
  if (a.minute != minute) return a.minute < minute ? -1 : 1;
  return 0;
}

bool FuturesMarket(const TMarketData& m) {
  return m.Info.marketKind == 1 || m.Info.marketKind == 5;
}

// The axis times of a type's points, P + 1 of them: a point after a session break carries the
// break's start.
template <class F>
void ForEachPointTime(const TMarketData& m, int typeIndex, int points, int addMinutes, F&& f) {
  // prev holds the unadjusted minute of the previous point. If point 119 is 11:29 and point 120 is
  // 13:00, then 690 is less than 780 and point 120 is given 11:30, the start of the break.
  int prev = IndexToMinute(m, 0, typeIndex);
  for (int i = 0; i <= points; ++i) {
    int k = IndexToMinute(m, i, typeIndex);
    const int plain = k;
    // The extra entry at the end stands one minute past the last point, the closing time: after
    // 14:59 it becomes 15:00.
    if (i == points) ++k;
    const int next = prev + 1;
    const int t = (i > 0 && next < k) ? next : k;
    // The unadjusted minute is kept here, not t. Otherwise the point after 13:00 would be measured
    // from 11:30 and pulled back into the break too.
    prev = plain;
    const int minutes = t + addMinutes;
    f(i, minutes / 60, minutes % 60);
  }
}

// A price worked out in doubles, kept inside the 32-bit range (a lead-index field of a
// non-index record may hold anything).
int32_t ToPrice(double v) {
  // Written as a negated comparison so that a NaN, which fails every comparison, returns here and
  // never reaches the cast.
  if (!(v > INT32_MIN)) return INT32_MIN;
  if (!(v < INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(v);
}

}  // namespace

int TrendViewHost::AvgPriceMode(const TMarketData& market) const {
  return market.GetAvgPriceMode();
}

// The smallest displayed price step in raw price units, as a power of ten. A divisor of 1000 has 4
// digits, so with 2 decimals e is 1 and the unit is 10; a divisor of 100 with 2 decimals gives 1.
// A null record gives 0, so callers that divide by the result must clamp it first.
int GetPriceRoundUnit(const STKINFO* record) {
  if (!record) return 0;
  int digits = 0;
  for (uint32_t d = record->priceDivisor; d > 0; d /= 10) ++digits;
  const int e = digits - record->reserved1 - 1;
  int unit = 1;
  for (int i = 0; i < e; ++i) unit *= 10;
  return unit;
}

int GetPriceRoundUnit(const VIEW_ATTR_15& attrs) {
  return GetPriceRoundUnit(GetStkInfo(attrs.stk));
}

// Binary search for an exact time; the axis must be in ascending order. Returns -1 when the time
// is absent, which callers have to handle before using it as an index.
int FindAxisTime(const AxisTime* axis, int count, uint32_t minute, uint32_t hour) {
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = Cmp(axis[mid], minute, hour);
    if (c == 0) return mid;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

// Finds the first entry not earlier than the given time, or count when all are earlier. If the
// time is already on the axis this is its own position, so a single comparison there detects a
// duplicate.
int AxisTimeInsertPos(const AxisTime* axis, int count, uint32_t minute, uint32_t hour) {
  int lo = 0, hi = count;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (Cmp(axis[mid], minute, hour) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// Turns running day totals into amounts per record: volumes 5, 8, 8, 15 become 5, 3, 0, 7. A total
// that falls gives 0 instead of a negative volume. memmove allows source and destination to be the
// same block.
int CumulativeToDelta(const STKPTR&, const TRENDREC* source, int n, TRENDREC* destination) {
  if (n <= 0 || !source || !destination) return 0;
  std::memmove(destination, source, static_cast<size_t>(n) * sizeof(TRENDREC));
  // Runs from the end so that the record before is still a running total when it is subtracted.
  // The first record needs no change.
  for (int i = n - 1; i >= 1; --i) {
    const double v = destination[i].volume - destination[i - 1].volume;
    const double a = destination[i].amount - destination[i - 1].amount;
    destination[i].volume = v > 0 ? v : 0;
    destination[i].amount = a > 0 ? a : 0;
  }
  return n;
}

_TickData::_TickData() = default;

_TickData::~_TickData() {
  FreeBlock(&records);
  for (int i = 0; i < kOverlaySlots; ++i) {
    FreeBlock(&overlayRecords[i]);
    FreeBlock(&overlayPoints[i]);
  }
  FreeBlock(&axis);
  FreeBlock(&points);
  FreeBlock(&volumeBars);
  FreeBlock(&avgLine);
  FreeBlock(&leadBars);
  FreeBlock(&oiLine);
}

// Expects running totals and keeps at most kTrendRecords of them. A null source empties the series
// but leaves stk alone; 0 is returned only when the block cannot be allocated.
int _TickData::SetSeries(const TRENDREC* source, int n, const VIEW_ATTR_15& attrs) {
  if (!EnsureBlock(&records, kTrendRecords)) return 0;
  recordCount = 0;
  if (source) {
    recordCount = CumulativeToDelta(attrs.stk, source, std::min(n, kTrendRecords), records);
    stk = attrs.stk;
  }
  return 1;
}

int _TickData::SetOverlaySeries(int slot, const TRENDREC* source, int n, const STKPTR& p) {
  if (slot < 0 || slot >= kOverlaySlots) return 0;
  if (!EnsureBlock(&overlayRecords[slot], kTrendRecords)) return 0;
  overlayRecordCount[slot] = 0;
  if (source) {
    overlayRecordCount[slot] =
        CumulativeToDelta(p, source, std::min(n, kTrendRecords), overlayRecords[slot]);
    hasOverlays = 1;
    // overlayCount is the highest loaded slot plus one, not the number of overlays. Lower slots
    // may be empty, so loops over it also check the records.
    overlayCount = std::max(overlayCount, slot + 1);
    overlayStk[slot] = p;
  }
  return 1;
}

// Copies the records as they are, unlike SetSeries, so volume and amount must already be per
// record. It also empties every overlay slot.
int _TickData::SetHistorySeries(const TRENDREC* source, int n, const VIEW_ATTR_15& attrs) {
  const STKINFO* info = GetStkInfo(attrs.stk);
  const TMarketData* m = info ? GetMarketData(attrs.stk.market) : nullptr;
  if (info) {
    decimals = info->reserved1;
    priceDivisor = info->priceDivisor;
    axisCount = m->GetTypeEntry(info)->trendPointCount + 1;
  }
  stk = attrs.stk;
  if (!EnsureBlock(&records, kTrendRecords)) return 0;
  for (int i = 0; i < kOverlaySlots; ++i) {
    if (!EnsureBlock(&overlayRecords[i], kTrendRecords)) return 0;
    overlayRecordCount[i] = 0;
  }
  recordCount = 0;
  if (source && n > 0) {
    recordCount = std::min(n, kTrendRecords);
    std::memcpy(records, source, static_cast<size_t>(recordCount) * sizeof(TRENDREC));
  }
  return 1;
}

void _TickData::SetMargins(int left, int right, int title, int labelWidthPx, int bottom) {
  marginLeft = left;
  marginRight = right;
  titleHeight = title;
  labelWidth = labelWidthPx;
  marginBottom = bottom;
}

int _TickData::GetOverlayRecordCount(int slot) const {
  if (slot < 0 || slot >= overlayCount || slot >= kOverlaySlots || !overlayRecords[slot]) return 0;
  return std::max(overlayRecordCount[slot], 0);
}

// Returns false every time so that a build step can report and fail in one statement. The message
// box is modal, so the build waits here until the user closes it.
bool _TickData::FailNoMemory(const char* text) {
  MessageBoxA(view ? view->Window() : nullptr, text, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
  return false;
}

// Spreads the axis entries evenly over the pane between its margins. The 64-bit product keeps
// index * w from overflowing. With 241 entries on 241 pixels the last one computes to 241 and is
// pulled back to 240, the last pixel inside; a one-entry axis divides by 1.
int _TickData::X(int index) const {
  const int w = priceRect.right - priceRect.left - marginLeft - marginRight;
  const int span = std::max(axisCount - 1, 1);
  const int x =
      static_cast<int>(static_cast<int64_t>(index) * w / span) + marginLeft + priceRect.left;
  return std::min(x, priceRect.right - marginRight - 1);
}

// Needs the frame, margins, refPrice, topPrice, bottomPrice and the volume and open-interest
// extremes set beforehand, as it only reads them. The price pane looks up attrs.stk while the time
// lines and volume pane use stk, so both must name the same contract.
bool _TickData::Build(const VIEW_ATTR_15& attrs, float ratio, int half) {
  priceRatio = ratio;
  if (records)
    std::snprintf(dateText, sizeof dateText, "%02d/%02d", tradeDate.month, tradeDate.day);
  std::memset(priceLines, 0, sizeof priceLines);
  std::memset(volumeLines, 0, sizeof volumeLines);
  std::memset(timeLines, 0, sizeof timeLines);
  std::memset(timeLabels, 0, sizeof timeLabels);
  priceLineCount = volumeLineCount = timeLineCount = timeLabelCount = 0;
  ZeroBlock(points, kTrendPoints);
  for (ChartPoint* p : overlayPoints) ZeroBlock(p, kTrendPoints);
  ZeroBlock(volumeBars, kTrendPoints);
  ZeroBlock(avgLine, kTrendPoints);
  // One entry more than the other blocks: entry 0 is the baseline and point i is stored at i + 1.
  ZeroBlock(leadBars, kTrendPoints + 1);
  ZeroBlock(oiLine, kTrendPoints);
  for (AnchorPos& a : titleAnchors) a = AnchorPos{};

  const int th = titleHeight, mb = marginBottom;
  // The ratio divides what is left after two title rows and the bottom margin. For a frame of 500
  // with both at 20 and a ratio of 0.5, (500 - 60) * 0.5 + 40 puts the split at 260, leaving 220
  // pixels for drawing prices and 200 for volume.
  int split = static_cast<int>(
      frame.top + (frame.bottom - frame.top - 2 * th - mb) * static_cast<double>(ratio) + 2 * th);
  priceTitle_ = volumeTitle_ = th;
  volumeBottom_ = mb;
  // Above 0.9 the volume pane counts as hidden and is not rescued. Otherwise a pane squeezed down
  // to its title and margin takes room from the other, if that one can spare it. A pane that is
  // still too small gives up its title row, and the volume pane its bottom margin too, so that all
  // its height is left for drawing.
  if (ratio <= 0.9f) {
    const int priceH = split - frame.top, volumeH = frame.bottom - split;
    const bool priceSmall = priceH <= 2 * th + 1, volumeSmall = volumeH <= th + mb + 1;
    if (volumeSmall && !priceSmall) {
      if (priceH > 4 * th + 1) {
        split = frame.bottom - (2 * th + mb + 1);
      } else {
        split = frame.bottom - (th + mb + 1);
        volumeBottom_ = 0;
      }
    } else if (priceSmall && volumeH > 3 * th + mb + 1) {
      split = frame.top + 3 * th + 1;
    }
    if (split - frame.top <= 2 * th + 1) priceTitle_ = 0;
    if (frame.bottom - split <= th + mb + 1) volumeTitle_ = volumeBottom_ = 0;
  }
  priceRect = {frame.left, frame.top, frame.right, split};
  volumeRect = {frame.left, split, frame.right, frame.bottom};
  if (!BuildPriceChart(attrs, half)) return false;
  BuildVolumeChart(attrs.property);
  if (priceTitle_ == 0 && th != 0) titleAnchors[0] = titleAnchors[1] = AnchorPos{};
  if (volumeTitle_ == 0 && th != 0) titleAnchors[2] = AnchorPos{};
  return true;
}

bool _TickData::BuildOverlayAxis() {
  const STKINFO* info = GetStkInfo(stk);
  const TMarketData* m = info ? GetMarketData(stk.market) : nullptr;
  if (!m) return false;
  const MKTTYPE* type = m->GetTypeEntry(info);
  axisCount = type->trendPointCount + 1;
  // The block is reused only at exactly this capacity. One that grew for earlier overlays is
  // allocated afresh.
  if (axis && axisCapacity_ == axisCount) {
    ZeroBlock(axis, axisCapacity_);
  } else {
    FreeBlock(&axis);
    axis = static_cast<AxisTime*>(HeapAllocGuarded(axisCount * static_cast<int>(sizeof(AxisTime))));
    axisCapacity_ = axis ? axisCount : 0;
    if (!axis) {
      axisCount = 0;
      return FailNoMemory(kNoMemoryAxis);
    }
  }
  // When a round-the-clock market is shown with one that is not, the times of the latter move on
  // by 1440 minutes: 9:30 becomes 33:30 and so sorts after an evening hour such as 21:00.
  // nightShift is -1 only if it is the main contract that was moved.
  bool night = IsRoundTheClock(*m);
  nightShift = 0;
  if (!night) {
    for (int s = 0; s < overlayCount && s < kOverlaySlots; ++s) {
      const TMarketData* om =
          overlayRecordCount[s] > 0 ? GetMarketData(overlayStk[s].market) : nullptr;
      if (om && IsRoundTheClock(*om)) night = true;
    }
    if (night) nightShift = -1;
  }
  auto shiftOf = [night](const TMarketData& market) {
    return night && !IsRoundTheClock(market) ? 1440 : 0;
  };

  ForEachPointTime(*m, info->typeIndex, type->trendPointCount, shiftOf(*m),
                   [&](int i, int h, int mi) {
                     axis[i].hour = static_cast<uint32_t>(h);
                     axis[i].minute = static_cast<uint32_t>(mi);
                     // The points get their times here because their columns are later looked up
                     // by time, so the points block has to exist before the axis is built.
                     if (points && i < recordCount) {
                       points[i].hour = h;
                       points[i].minute = mi;
                     }
                   });

  for (int s = 0; s < overlayCount && s < kOverlaySlots; ++s) {
    if (overlayRecordCount[s] <= 0 || !overlayRecords[s]) continue;
    const STKINFO* oi = GetStkInfo(overlayStk[s]);
    const TMarketData* om = oi ? GetMarketData(overlayStk[s].market) : nullptr;
    if (!om) continue;
    // Brings overlay hours onto the main market's clock. An overlay in zone 8 against a main
    // market in zone 7 gives 1, so its 9:00 goes to 8:00.
    const int zone = om->Info.timeZone - m->Info.timeZone;
    const int oPoints = om->GetTypeEntry(oi)->trendPointCount;
    bool failed = false;
    ForEachPointTime(*om, oi->typeIndex, oPoints, shiftOf(*om), [&](int i, int h, int mi) {
      // The callback cannot end the loop, so after a failure the remaining calls do nothing.
      if (failed) return;
      h -= zone;
      // Stamped before the duplicate check, so that a point whose minute is already on the axis
      // still gets its time.
      if (overlayPoints[s] && i < overlayRecordCount[s]) {
        overlayPoints[s][i].hour = h;
        overlayPoints[s][i].minute = mi;
      }
      const uint32_t uh = static_cast<uint32_t>(h), um = static_cast<uint32_t>(mi);
      const int pos = AxisTimeInsertPos(axis, axisCount, um, uh);
      if (pos < axisCount && Cmp(axis[pos], um, uh) == 0) return;
      if (pos > kMaxAxisEntries || axisCount > kMaxAxisEntries) {
        failed = true;
        return;
      }
      if (axisCount == axisCapacity_) {
        auto* grown = static_cast<AxisTime*>(
            HeapAllocGuarded(axisCapacity_ * 2 * static_cast<int>(sizeof(AxisTime))));
        if (!grown) {
          failed = true;
          // The -1 tells running out of memory apart from an axis that became too long; the two
          // are handled differently after the loop.
          axisCapacity_ = -1;
          return;
        }
        std::memcpy(grown, axis, static_cast<size_t>(axisCount) * sizeof(AxisTime));
        HeapFreeGuarded(axis);
        axis = grown;
        axisCapacity_ *= 2;
      }
      // Shifts the tail up by one to keep the axis sorted. The ranges overlap, which is why this
      // is a memmove.
      std::memmove(axis + pos + 1, axis + pos,
                   static_cast<size_t>(axisCount - pos) * sizeof(AxisTime));
      axis[pos] = AxisTime{um, uh};
      ++axisCount;
    });
    if (failed && axisCapacity_ < 0) {
      axisCount = 0;
      axisCapacity_ = 0;
      FreeBlock(&axis);
      return FailNoMemory(kNoMemoryAxis);
    }
    if (failed) {
      if (view) view->DropOverlaysAxisTooLong();
      return false;
    }
  }
  return true;
}

// Without overlays record i sits at axis entry i. On a merged axis the entries of other contracts
// lie in between, so the position must be searched for and may be -1.
int _TickData::AxisIndexOf(const ChartPoint& p, int i) const {
  if (!merged_) return i;
  return FindAxisTime(axis, axisCount, static_cast<uint32_t>(p.minute),
                      static_cast<uint32_t>(p.hour));
}

// Runs in a fixed order: the points block, the axis that writes times into it, the price lines,
// and only then the points, since PriceToY reads the finished lines. Any failure ends Build with
// false.
bool _TickData::BuildPriceChart(const VIEW_ATTR_15& attrs, int half) {
  const STKINFO* info = GetStkInfo(attrs.stk);
  TMarketData* m = info ? GetMarketData(attrs.stk.market) : nullptr;
  if (!m) return false;
  decimals = info->reserved1;
  priceDivisor = info->priceDivisor;
  const int u = std::max(GetPriceRoundUnit(info), 1);
  if (!EnsureBlock(&points, kTrendPoints)) return FailNoMemory(kNoMemory);
  for (ChartPoint*& p : overlayPoints) {
    if (!EnsureBlock(&p, kTrendPoints)) return FailNoMemory(kNoMemory);
  }
  const MKTTYPE* type = m->GetTypeEntry(info);
  merged_ = hasOverlays != 0;
  if (merged_) {
    if (!BuildOverlayAxis()) return false;
  } else {
    axisCount = type->trendPointCount + 1;
    nightShift = 0;
    if (!EnsureBlock(&axis, axisCount)) return FailNoMemory(kNoMemory);
    // EnsureBlock may have kept a block larger than asked, so the capacity is read from the heap;
    // BuildOverlayAxis relies on it later.
    axisCapacity_ = static_cast<int>(HeapSizeGuarded(axis) / sizeof(AxisTime));
    ForEachPointTime(*m, info->typeIndex, type->trendPointCount, 0, [&](int i, int h, int mi) {
      axis[i] = AxisTime{static_cast<uint32_t>(mi), static_cast<uint32_t>(h)};
      if (i < recordCount) {
        points[i].hour = h;
        points[i].minute = mi;
      }
    });
  }

  const int th = priceTitle_;
  priceTopLine = {priceRect.left - 1, priceRect.top + th, priceRect.right + 1, priceRect.top + th};
  paneSplitLine = {priceRect.left - 1, priceRect.bottom, priceRect.right + 1, priceRect.bottom};
  paneSplitY = priceRatio > 0.9f ? -10 : priceRect.bottom;
  if (th > 0 || titleHeight == 0) {
    titleAnchors[0] = {frame.left + 2, frame.top + 2};
    titleAnchors[1] = {priceRect.left + marginLeft + 2, frame.top + th + 4};
  }

  // Price lines, in round units.
  const int h = priceRect.bottom - priceRect.top - 2 * th;
  // Without a requested count there is a line about every 30 pixels: a height of 220 gives 2 * 3 +
  // 1 = 7. The count stays odd, even after the cap, so that one line falls exactly on the
  // reference price.
  int n = half != 0 ? 2 * half + 1 : (h / 60 == 0 ? 3 : 2 * (h / 60) + 1);
  n = std::min(n, kMaxScaleLines);
  if (n % 2 == 0) --n;
  const int c = n / 2;
  const double ref = refPrice / u;
  for (int k = 0; k < n; ++k) {
    ScaleLine& l = priceLines[k];
    l.x0 = priceRect.left + marginLeft;
    l.x1 = priceRect.right - marginRight;
    l.y0 = l.y1 = priceRect.top + 2 * th + h * k / (n - 1);
    // Line values are in round units. With 5 lines, a reference of 1000 and a gridStep of 2 they
    // are 1004, 1002, 1000, 998, 996. Without a step, the upper half is divided evenly up to
    // topPrice and the lower half down to bottomPrice, so a pixel can be worth a different amount
    // in each half.
    double v;
    if (k == c) {
      v = refPrice / u;
      l.kind = kLineReference;
    } else if (k < c) {
      v = gridStep != 0 ? refPrice / u + gridStep * (c - k)
                        : (refPrice + static_cast<int64_t>(topPrice - refPrice) * (c - k) / c) / u;
      l.kind = kLineAbove;
    } else {
      v = gridStep != 0
              ? refPrice / u - (k - c) * gridStep
              : refPrice / u - static_cast<int64_t>(refPrice - bottomPrice) * (k - c) / c / u;
      l.kind = kLineBelow;
    }
    l.value = static_cast<float>(v);
    l.percent = ref != 0 ? static_cast<float>((v - ref) * 100 / ref) : 0.f;
    l.label = 1;
  }
  priceLineCount = n;
  if (n > 1 && priceLines[1].y0 - priceLines[0].y0 < 18) {
    for (int k = 0; k < n; ++k) priceLines[k].label = 0;
  }

  BuildTimeLines();

  // Main points.
  for (int i = 0; i < recordCount && i < kTrendPoints; ++i) {
    const TRENDREC& r = records[i];
    ChartPoint& p = points[i];
    p.y = PriceToY((u * 5 / 10 + r.price) / u);
    const int index = AxisIndexOf(p, i);
    // A time missing from the axis gives -1, which is drawn at the left edge instead of outside
    // the pane.
    p.x = X(std::max(index, 0));
    p.value = static_cast<float>(static_cast<double>(r.price) / std::max(priceDivisor, 1u));
    p.rawPrice = r.price;
    p.volume = r.volume;
    p.openInterest = static_cast<uint32_t>(r.openInterest);
    p.amount = r.amount;
  }
  // Overlay points, on the main contract's absolute scale.
  for (int s = 0; s < overlayCount && s < kOverlaySlots; ++s) {
    const STKINFO* oi = GetStkInfo(overlayStk[s]);
    if (!oi || !overlayRecords[s]) continue;
    const double od = std::max(uint32_t{oi->priceDivisor}, 1u);  // a copy: the record is packed
    for (int i = 0; i < overlayRecordCount[s] && i < kTrendPoints; ++i) {
      const TRENDREC& r = overlayRecords[s][i];
      ChartPoint& p = overlayPoints[s][i];
      // Converts the overlay price to the main contract's divisor, then rounds to its round unit.
      // A price of 2506 with divisor 100 on a main divisor of 1000 is 25060; with a unit of 10,
      // adding 5 and dividing gives 2506.
      p.y = PriceToY(std::trunc((r.price / od * priceDivisor + u * 0.5) / u));
      const int index = FindAxisTime(axis, axisCount, static_cast<uint32_t>(p.minute),
                                     static_cast<uint32_t>(p.hour));
      p.x = X(std::max(index, 0));
      p.value = static_cast<float>(r.price / od);
      p.rawPrice = static_cast<int32_t>(static_cast<int64_t>(r.price) * priceDivisor /
                                        static_cast<int64_t>(od));
      p.volume = r.volume;
      p.openInterest = static_cast<uint32_t>(r.openInterest);
      p.amount = r.amount;
    }
  }
  return BuildLines(attrs, *info, *m, u);
}

void _TickData::BuildTimeLines() {
  const STKINFO* info = GetStkInfo(stk);
  const int market = info ? stk.market : 0;
  const CReferMgr* zones = CReferMgr::Instance();
  int count = 0;
  for (int i = 0; i < axisCount && count < kMaxTimeLines; ++i) {
    const AxisTime& t = axis[i];
    const bool edge = i == 0 || i == axisCount - 1;
    const bool halfHour = t.minute == 0 || t.minute == 30;
    // Lines stand at both ends and on each half hour. On an unmerged axis entry 1 is skipped,
    // since its line would crowd the first: think of 8:59 followed by 9:00.
    if (!(edge || (halfHour && (merged_ || i != 1)))) continue;
    TimeGridLine& l = timeLines[count];
    l.x0 = l.x1 = X(i);
    // The outer edge of the day or days shown rises through the second title row: both edges for
    // dayPosition 1, the left for 2, the right for 3.
    const bool outer = (i == 0 && (dayPosition == 1 || dayPosition == 2)) ||
                       (i == axisCount - 1 && (dayPosition == 1 || dayPosition == 3));
    l.y0 = priceRect.top + (outer ? priceTitle_ : 2 * priceTitle_);
    l.y1 = priceRect.bottom;
    // Minutes are stored as hundredths of an hour, so 9:30 becomes 950.
    l.time = static_cast<int32_t>(t.hour * 100 + t.minute * 100 / 60);
    if (count < kMaxTimeLabels) {
      TimeLabel& b = timeLabels[count];
      b.x = l.x0 - labelWidth / 2;
      b.y = volumeRect.bottom - volumeBottom_ + 2;
      // Only the label text is wrapped to 0 to 23 and converted to the reference clock, so 33
      // starts from 9. The line's time keeps the axis hour.
      int hour = static_cast<int>(t.hour);
      while (hour > 23) hour -= 24;
      if (zones) hour = zones->MarketToRefHour(static_cast<uint8_t>(market), hour);
      std::snprintf(b.text, sizeof b.text, "%02d:%02d", hour % 100,
                    static_cast<int>(t.minute % 100));
      b.minute = static_cast<int32_t>(t.minute);
    }
    ++count;
  }
  timeLineCount = count;
  timeLabelCount = std::min(count, kMaxTimeLabels);
  if (count > 0) {
    --timeLines[0].x0;
    --timeLines[0].x1;
    --timeLabels[0].x;
  }
  // The smallest step that keeps every shown label clear of the previous one.
  int step = 1;
  // Each overlap raises the step and starts again. Labels 20 pixels apart with a labelWidth of 30
  // need 35, so step 1 fails and step 2 passes with 40. If no step fits, it reaches the label
  // count and only label 0 is shown.
  for (bool restart = true; restart && step < std::max(timeLabelCount, 1);) {
    restart = false;
    int last = 0;
    for (int k = step; k < timeLabelCount; k += step) {
      if (timeLabels[k].x - timeLabels[last].x < labelWidth + 5) {
        ++step;
        restart = true;
        break;
      }
      last = k;
    }
  }
  // Prefers labels with the same minute. With half-hour lines from 9:00, step 3 would show 10:30
  // next; step 4 shows 11:00.
  if (step != 1 && step < timeLabelCount && timeLabels[step].minute != timeLabels[0].minute) ++step;
  for (int k = 0; k < timeLabelCount; ++k) timeLabels[k].show = k % step == 0 ? 1 : 0;
}

bool _TickData::BuildLines(const VIEW_ATTR_15& attrs, const STKINFO& info, const TMarketData& m,
                           int u) {
  if (!EnsureBlock(&avgLine, kTrendPoints)) return FailNoMemory(kNoMemory);
  if (!EnsureBlock(&leadBars, kTrendPoints + 1)) return FailNoMemory(kNoMemoryLead);
  const int typeCode = m.GetTypeEntry(&info)->typeCode;
  const bool mainIndex = IsMainIndexCode(attrs.stk.market, info.code) != 0;
  // These types, and an empty series, have neither line. Both blocks are freed, so the pointers
  // are null, and the build still succeeds.
  if (recordCount <= 0 || typeCode == 205 || typeCode == 211 || (typeCode == 10 && !mainIndex)) {
    FreeBlock(&avgLine);
    FreeBlock(&leadBars);
    return true;
  }
  const int n = std::min<int>(recordCount, kTrendPoints);
  auto buildLeadBars = [&](const TRENDREC* src, const ChartPoint* pts, int count) {
    leadBars[0].y = PriceToY(refPrice / u);
    // One count of difference moves the bar by 1/300 of the price range. With a range of 300,
    // counters of 40 and 15 place it 25 above the reference. The counters are widened to int
    // before subtracting, so the difference can be negative.
    const double step = (topPrice - bottomPrice) / 300.0;
    for (int i = 0; i < count && i < kTrendPoints; ++i) {
      const double v = refPrice + step * (static_cast<int>(static_cast<uint16_t>(src[i].counter1)) -
                                          static_cast<int>(static_cast<uint16_t>(src[i].counter2)));
      leadBars[i + 1].value = static_cast<float>(v);
      leadBars[i + 1].y = PriceToY(v / u);
      leadBars[i + 1].x = pts[i].x;
    }
  };
  if (mainIndex) {
    // For a main index counter3 is a change against the base in ten-thousandths: 150 on a base of
    // 3000 gives 3045. A history view uses its own reference price when it has one.
    double base = m.RealData[attrs.stk.code].prevClose;
    if (isHistory && histRefPrice != 0) base = histRefPrice;
    for (int i = 0; i < n; ++i) {
      const double v = (records[i].counter3 * 0.0001 + 1) * base;
      avgLine[i].value = static_cast<float>(v);
      avgLine[i].y = PriceToY(v / u);
      avgLine[i].x = points[i].x;
    }
    buildLeadBars(records, points, n);
    return true;
  }
  const int basis = FindBasisIndexOverlay(attrs);
  if (basis >= 0)
    buildLeadBars(overlayRecords[basis], overlayPoints[basis], overlayRecordCount[basis]);
  const int rule = view ? view->AvgPriceMode(m) : m.GetAvgPriceMode();
  const double lot = info.multiplier != 0 ? info.multiplier : 1;
  const double divisor = std::max(priceDivisor, 1u);
  // Running sums, so each point averages the day up to itself. Rule 1 divides amount by volume,
  // rule 2 weights prices by volume, and otherwise it is the plain mean. Prices 100 and 110 with
  // volumes 1 and 3 give 107.5 under rule 2 and 105 as a plain mean. Until there is volume, rules
  // 1 and 2 return the record's price.
  double sumAmount = 0, sumVolume = 0, sumWeighted = 0, sumPlain = 0;
  for (int i = 0; i < n; ++i) {
    const TRENDREC& r = records[i];
    double avg;
    if (rule == 1) {
      sumAmount += r.amount;
      sumVolume += r.volume;
      avg = sumVolume > 0 ? sumAmount / sumVolume * divisor / lot : r.price;
    } else if (rule == 2) {
      sumWeighted += r.price * r.volume * lot / divisor;
      sumVolume += r.volume;
      avg = sumVolume > 0 ? sumWeighted / sumVolume * divisor / lot : r.price;
    } else {
      sumPlain += r.price * lot / divisor;
      avg = sumPlain / (i + 1) * divisor / lot;
    }
    avgLine[i].value = static_cast<float>(avg);
    avgLine[i].y = PriceToY(avg / u);
    avgLine[i].x = points[i].x;
  }
  return true;
}

// Uses the x of the price points, so it must follow BuildPriceChart. It returns nothing: when a
// block cannot be allocated the user is told, but Build still reports success.
void _TickData::BuildVolumeChart(uint32_t property) {
  volumeLineCount = 0;
  const int a = volumeRect.top;
  const int e = volumeRect.bottom - a - volumeTitle_ - volumeBottom_;
  if (e <= 0) return;
  if (volumeTitle_ > 0 || titleHeight == 0)
    titleAnchors[2] = {priceRect.left + marginLeft + 2, a + 4};
  int n = 2 * (e / 60);
  if (n == 0) n = 2;
  // n counts the gaps, and one more line closes the last of them, hence the cap one below the
  // array size.
  n = std::min(n, kMaxScaleLines - 1);
  for (int k = 0; k <= n; ++k) {
    ScaleLine& l = volumeLines[k];
    l.x0 = k == n ? priceRect.left : volumeRect.left + marginLeft;
    l.x1 = k == n ? priceRect.right : priceRect.right - marginRight;
    l.y0 = l.y1 = a + volumeTitle_ + e * k / n;
    l.percent = static_cast<float>(100 - 100 / n * k);
    l.value = static_cast<float>(maxVolume != 0 ? maxVolume - maxVolume / n * k : n - k);
    l.label = 1;
  }
  volumeLineCount = n + 1;
  if (volumeLines[1].y0 - volumeLines[0].y0 < 18) {
    for (int k = 0; k <= n; ++k) volumeLines[k].label = 0;
  }
  const STKINFO* info = GetStkInfo(stk);
  const TMarketData* m = info ? GetMarketData(stk.market) : nullptr;
  const bool withInterest = m && FuturesMarket(*m) && !m->IsType10_40_120(info->typeIndex);
  if (withInterest) {
    // Raised into the upper half unless the display setting (bit 0x2000) keeps it low.
    const int l = (property & 0x2000) ? n : n / 2;
    for (int k = 0; k <= l && k <= n; ++k) {
      volumeLines[k].openInterest = static_cast<int32_t>(
          minOpenInterest +
          static_cast<int64_t>(maxOpenInterest - minOpenInterest) * (l - k) / std::max(l, 1));
    }
  }
  if (!EnsureBlock(&volumeBars, kTrendPoints)) {
    FailNoMemory(kNoMemory);
    return;
  }
  // The tallest bar stops 2 pixels below the top line: with 200 pixels and a maximum of 396 the
  // scale is 0.5 and the bar is 198 high. Without volume, or with under 3 pixels, the bars are
  // flat.
  const double scale = (maxVolume == 0 || e < 3) ? 0 : (e - 2) / maxVolume;
  const int n1 = std::min<int>(recordCount, kTrendPoints);
  for (int i = 0; i < n1; ++i) {
    volumeBars[i].y =
        static_cast<int>(volumeRect.bottom - volumeBottom_ - records[i].volume * scale);
    volumeBars[i].x = points[i].x;
    volumeBars[i].volume = records[i].volume;
  }
  if (!withInterest) return;
  if (!EnsureBlock(&oiLine, kTrendPoints)) {
    FailNoMemory(kNoMemory);
    return;
  }
  for (int i = 0; i < n1; ++i) {
    oiLine[i].y = OpenInterestToY(static_cast<uint32_t>(records[i].openInterest));
    int x = points[i].x;
    if (x >= priceRect.right - marginRight) x = std::min(x, volumeRect.right - marginRight - 1);
    oiLine[i].x = x;
    oiLine[i].openInterest = static_cast<uint32_t>(records[i].openInterest);
  }
}

// Takes a price in round units, like the line values, and interpolates within the band between two
// lines. Between 1002 at row 100 and 1001 at row 130, 1001.5 gives row 115. Prices beyond the
// scale are held just inside its first or last line.
int _TickData::PriceToY(double v) const {
  const int n = priceLineCount;
  if (n < 2) return n == 1 ? priceLines[0].y0 : 0;
  if (v > priceLines[0].value) return priceLines[0].y0 + 1;
  for (int k = 0; k + 1 < n; ++k) {
    const double hi = priceLines[k].value, lo = priceLines[k + 1].value;
    if (lo <= v && v <= hi) {
      const int d = priceLines[k + 1].y0 - priceLines[k].y0;
      int j = hi == lo ? 0 : static_cast<int>(d * (v - lo) / (hi - lo));
      // Keeps the curve off the border lines: a point on the top line moves one pixel down, and
      // one on the bottom line two pixels up.
      if (k == 0 && j == d) --j;
      if (k == n - 2 && j == 0) j += 2;
      return priceLines[k + 1].y0 - j;
    }
  }
  return priceLines[n - 1].y0 - 2;
}

// The lines store open interest as a signed 32-bit value, so it is cast back to unsigned before
// comparing; large values would otherwise turn negative. A value that falls in no band gets the
// row of the last line.
int OpenInterestRow(const ScaleLine* lines, int n, double v) {
  if (n < 1) return 0;
  for (int k = 0; k + 1 < n; ++k) {
    const double hi = static_cast<uint32_t>(lines[k].openInterest);
    const double lo = static_cast<uint32_t>(lines[k + 1].openInterest);
    if (lo <= v && v <= hi) {
      const int d = lines[k + 1].y0 - lines[k].y0;
      int j = hi == lo ? 0 : static_cast<int>(d * (v - lo) / (hi - lo));
      if (k == 0 && j == d) --j;
      return lines[k + 1].y0 - j;
    }
  }
  return lines[n - 1].y0;
}

// The reverse of the row calculation, on line values cut to whole numbers. With 1002 at row 100
// and 998 at row 140, row 120 gives 1000. A row outside the lines gives -1.
int InterpolateLines(const ScaleLine* lines, int n, int y) {
  for (int i = 0; i + 1 < n; ++i) {
    const int y0 = lines[i].y0, y1 = lines[i + 1].y0;
    if (y0 <= y && y <= y1) {
      if (y0 == y1) return 0;
      const int64_t hi = static_cast<int64_t>(lines[i].value),
                    lo = static_cast<int64_t>(lines[i + 1].value);
      return static_cast<int>(lo + (hi - lo) * (y1 - y) / (y1 - y0));
    }
  }
  return -1;
}

int _TickData::OpenInterestToY(double v) const {
  return OpenInterestRow(volumeLines, volumeLineCount, v);
}

// The result is in round units, so it must be multiplied by the round unit to get a raw price.
int _TickData::YToPrice(int y) const { return InterpolateLines(priceLines, priceLineCount, y); }
int _TickData::YToVolume(int y) const { return InterpolateLines(volumeLines, volumeLineCount, y); }

void _TickData::GetGridVerticalSpan(int* top, int* bottom) const {
  if (priceRatio > 0.9f) {
    *top = *bottom = -1;
    return;
  }
  *top = volumeRect.top + volumeTitle_;
  *bottom = volumeRect.bottom - volumeBottom_;
}

IntRect _TickData::GetVolumeArea() const {
  IntRect r = volumeRect;
  r.bottom -= volumeBottom_;
  return r;
}

// The day's highest (sign 1) or lowest (sign -1) price, with the limits the records carry when
// ref is known, over the overlays as well (each in its own divisor).
int32_t _TickData::ExtremePrice(int32_t ref, int sign) const {
  if (recordCount <= 0 || !records) return 0;
  const auto better = [sign](double a, double b) { return sign > 0 ? std::max(a, b) : std::min(a, b); };
  double best = records[0].price;
  for (int i = 1; i < recordCount; ++i) {
    best = better(best, records[i].price);
    // The limit is a change in ten-thousandths of ref, which makes sense only with a known
    // reference price.
    if (ref != 0) best = better(best, (records[i].counter3 * 0.0001 + 1) * ref);
  }
  const double divisor = std::max(priceDivisor, 1u);
  // Overlays may have other divisors, so the comparison is made in real prices. On a main divisor
  // of 100, an overlay price of 25500 with divisor 1000 is 25.5 and comes back as 2550.
  best /= divisor;
  for (int s = 0; s < overlayCount && s < kOverlaySlots; ++s) {
    const STKINFO* oi = GetStkInfo(overlayStk[s]);
    if (!oi || !overlayRecords[s]) continue;
    for (int i = 0; i < overlayRecordCount[s]; ++i) {
      best = better(best,
                    overlayRecords[s][i].price / static_cast<double>(std::max(uint32_t{oi->priceDivisor}, 1u)));
    }
  }
  return ToPrice(best * divisor);
}

double _TickData::GetMaxVolume() const {
  double v = 0;
  // A copy of the packed field: std::max takes its arguments by reference.
  for (int i = 0; records && i < recordCount; ++i) v = std::max(v, static_cast<double>(records[i].volume));
  return v;
}

uint32_t _TickData::GetMaxOpenInterest() const {
  uint32_t v = 0;
  for (int i = 0; records && i < recordCount; ++i)
    v = std::max(v, static_cast<uint32_t>(records[i].openInterest));
  return v;
}

uint32_t _TickData::GetMinOpenInterest() const {
  if (!records || recordCount <= 0) return 0;
  uint32_t v = static_cast<uint32_t>(records[0].openInterest);
  for (int i = 1; i < recordCount; ++i)
    v = std::min(v, static_cast<uint32_t>(records[i].openInterest));
  return v;
}

// Gives a record without open interest the value of the next one. Going backwards fills whole
// runs: 0, 0, 500, 0 becomes 500, 500, 500, 0. Run it before GetMinOpenInterest, or a gap makes
// the minimum 0.
void _TickData::FillOpenInterestGaps() {
  for (int i = recordCount - 2; records && i >= 0; --i) {
    if (records[i].openInterest == 0) records[i].openInterest = records[i + 1].openInterest;
  }
}

// Finds the first overlay with code 000300 from market 1000, and only for a main contract of type
// 0 in one of two markets. BuildLines then takes the lead bars from that overlay; -1 means there
// is none.
int _TickData::FindBasisIndexOverlay(const VIEW_ATTR_15& attrs) const {
  const STKINFO* info = GetStkInfo(attrs.stk);
  const TMarketData* m = info ? GetMarketData(attrs.stk.market) : nullptr;
  if (!m || (m->MarketId != 2300 && m->MarketId != 21004) || info->typeIndex != 0) return -1;
  for (int s = 0; s < overlayCount && s < kOverlaySlots; ++s) {
    const STKINFO* oi = GetStkInfo(overlayStk[s]);
    const TMarketData* om = oi ? GetMarketData(overlayStk[s].market) : nullptr;
    if (om && om->MarketId == 1000 && std::strncmp(oi->code, "000300", sizeof oi->code) == 0)
      return s;
  }
  return -1;
}
