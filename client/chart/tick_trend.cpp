#include "client/chart/tick_trend.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/view_attr.h"
#include "platform/win32/messagebox.h"

namespace {

const char kNoMemory[] = "内存不足，图形无法显示。";

// Buffers grow by a third of the tick count at a time, never below 120 entries.
template <class T>
bool GrowFor(T** buffer, int n) {
  if (*buffer && HeapSizeGuarded(*buffer) >= static_cast<unsigned>(std::max(n, 0)) * sizeof(T))
    return true;
  HeapFreeGuarded(*buffer);
  const int entries = std::max(n * 133 / 100, 120);
  *buffer = static_cast<T*>(HeapAllocGuarded(entries * static_cast<int>(sizeof(T))));
  return *buffer != nullptr;
}

double Weight(double volume) { return volume < 0.001 ? 1 : volume; }

uint32_t Interest(const TICKREC& t) { return static_cast<uint32_t>(t.openInterest); }

}  // namespace

float TickZoomOfLevel(unsigned level) {
  if (level == 0) return 0.25f;
  if (level == 1) return 0.5f;
  return static_cast<float>(level) - 1;
}

_Tick::_Tick() {
  zoom = TickZoomOfLevel(static_cast<unsigned>(
      ConfigureMgr::GetInstance()->GetInt(ConfigFileKind(5), "Parameter", "TickZoomLevel", 5)));
}

_Tick::~_Tick() {
  HeapFreeGuarded(ticks);
  HeapFreeGuarded(points);
  HeapFreeGuarded(avgLine);
  HeapFreeGuarded(volumeBars);
  HeapFreeGuarded(oiLine);
}

bool _Tick::SetTicks(const TICKREC* source, int n, const VIEW_ATTR_15& attrs, HWND owner) {
  owner_ = owner;
  n = std::max(n, 0);
  if (!GrowFor(&ticks, n)) {
    tickCount = heldTicks_ = 0;
    MessageBoxA(owner, kNoMemory, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
    return false;
  }
  if (n > 0 && source) std::memcpy(ticks, source, static_cast<size_t>(n) * sizeof(TICKREC));
  tickCount = heldTicks_ = source ? n : 0;
  if (const STKINFO* info = GetStkInfo(attrs.stk)) {
    decimals = info->reserved1;
    priceDivisor = info->priceDivisor;
    axisCount = GetMarketData(attrs.stk.market)->GetTypeEntry(info)->trendPointCount + 1;
  }
  return true;
}

void _Tick::SetFrame(const IntRect& r, int left, int right, int title, int bottom) {
  frame = r;
  marginLeft = left;
  marginRight = right;
  titleHeight = title;
  marginBottom = bottom;
}

bool _Tick::Grow(ChartPoint** buffer) {
  if (GrowFor(buffer, tickCount)) return true;
  MessageBoxA(owner_, kNoMemory, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
  return false;
}

int _Tick::X(int tick) const {
  return static_cast<int>((tick - firstTick) * static_cast<double>(zoom)) + marginLeft +
         priceRect.left + 1;
}

void _Tick::LayoutPanes() {
  const int th = titleHeight, mb = marginBottom;
  int split = static_cast<int>(
      frame.top + (frame.bottom - frame.top - 2 * th - mb) * static_cast<double>(priceRatio) +
      2 * th);
  paneSplitY = split;
  if (priceRatio > 0.9f) {
    split = frame.bottom - mb;
    paneSplitY = -10;
  }
  priceRect = {frame.left, frame.top, frame.right, split};
  volumeRect = {frame.left, split, frame.right, frame.bottom};
  priceTitle_ = volumeTitle_ = th;
  volumeBottom_ = mb;
  titleAnchors[0] = {frame.left + 2, frame.top + 3};
  titleAnchors[1] = {priceRect.left + marginLeft + 3, priceRect.top + th + 4};
  titleAnchors[2] = {volumeRect.left + marginLeft + 3, volumeRect.top + 4};
  priceTopLine = {priceRect.left, priceRect.top + th, priceRect.right, priceRect.top + th};
}

void _Tick::Build(const VIEW_ATTR_15& attrs) {
  std::memset(priceLines, 0, sizeof priceLines);
  std::memset(volumeLines, 0, sizeof volumeLines);
  for (ChartPoint* b : {points, avgLine, volumeBars, oiLine}) {
    if (b) std::memset(static_cast<void*>(b), 0, HeapSizeGuarded(b));
  }
  topPrice = bottomPrice = 0;
  maxVolume = 0;
  maxOpenInterest = minOpenInterest = 0;
  priceLineCount = volumeLineCount = pointCount = 0;
  refLine = IntRect{};
  tickCount = ticks ? std::clamp(tickCount, 0, heldTicks_) : 0;

  LayoutPanes();
  const int width = priceRect.right - priceRect.left - marginLeft - marginRight;
  visibleCount = zoom == 0 ? 50 : static_cast<int>(width / zoom);
  const int b = static_cast<int>(visibleCount * 0.9);
  // A window placed by following keeps following; one the user scrolled to returns to following
  // once it again shows about 90 % of a window.
  if (followMode && firstTick == followFirst_) firstTick = -1;
  if (firstTick >= 0) {
    const int after = tickCount - firstTick;
    if (after >= b - 1 && after <= b + 1) firstTick = -1;
  }
  if (firstTick == -1)
    followMode = 1;
  else if (tickCount - firstTick > visibleCount)
    followMode = 0;

  const int u = std::max(GetPriceRoundUnit(attrs), 1);
  const int lowest = firstTick >= 0 ? firstTick : 0;
  for (int i = tickCount - 2; i >= lowest; --i) {
    if (ticks[i].openInterest == 0) ticks[i].openInterest = ticks[i + 1].openInterest;
  }
  CalcPriceRange(u);

  for (int i = firstTick; i < endTick; ++i) {
    const uint32_t oi = Interest(ticks[i]);
    if (i == firstTick || oi < minOpenInterest) minOpenInterest = oi;
    if (i == firstTick || oi > maxOpenInterest) maxOpenInterest = oi;
    const auto volume = ticks[i].volume;  // packed: std::max would bind a reference to it
    maxVolume = std::max(maxVolume, volume);
  }

  // Panes too small for their titles.
  const int th = titleHeight, mb = marginBottom;
  if (priceRatio <= 0.9f) {
    const int priceH = priceRect.bottom - priceRect.top,
              volumeH = volumeRect.bottom - volumeRect.top;
    const bool priceSmall = priceH <= 2 * th + 1, volumeSmall = volumeH <= th + mb + 1;
    int split = priceRect.bottom;
    if (volumeSmall && !priceSmall) {
      if (priceH > 4 * th + 1) {
        split = frame.bottom - (2 * th + mb + 1);
      } else {
        split = frame.bottom - (th + mb + 1);
        volumeBottom_ = 0;
      }
    } else if (priceSmall) {
      split = frame.top + (volumeH > 3 * th + mb + 1 ? 3 * th + 1 : 2 * th + 1);
    }
    priceRect.bottom = volumeRect.top = split;
    paneSplitY = split;
    if (split - frame.top <= 2 * th + 1) {
      priceTitle_ = 0;
      titleAnchors[0] = titleAnchors[1] = AnchorPos{};
    }
    if (frame.bottom - split <= th + mb + 1) {
      volumeTitle_ = volumeBottom_ = 0;
      titleAnchors[2] = AnchorPos{};
    }
  }
  BuildPriceChart(attrs, u);
  BuildVolumeChart(attrs);
}

void _Tick::CalcPriceRange(int u) {
  const double c = visibleCount * 0.9;
  if (firstTick < 0) {
    firstTick = std::max(0, static_cast<int>(tickCount - c));
    endTick = tickCount;
    followFirst_ = firstTick;
  } else {
    endTick = std::min(firstTick + visibleCount, tickCount);
    if (endTick - firstTick < c) firstTick = std::max(0, static_cast<int>(endTick - c));
  }
  for (int i = firstTick; i < endTick; ++i) {
    const int32_t p = ticks[i].price;
    if (i == firstTick || p < bottomPrice) bottomPrice = p;
    if (i == firstTick || p > topPrice) topPrice = p;
  }
  if (!showAvgLine) return;
  double sum = 0, weight = 0;
  for (int i = 0; i < endTick; ++i) {
    const double w = Weight(ticks[i].volume);
    sum += ticks[i].price * w;
    weight += w;
    if (i < firstTick) continue;
    const int avg = static_cast<int>(sum / weight);
    if (avg < bottomPrice) bottomPrice = avg - u;
    if (avg > topPrice) topPrice = u + avg;
  }
}

void _Tick::BuildPriceChart(const VIEW_ATTR_15& attrs, int u) {
  int64_t r = GetRefPriceOfStk(attrs.stk);
  if (r == INT32_MIN) r = 0;
  pointCount = std::max(endTick - firstTick, 0);
  const int64_t divisor = priceDivisor;
  int64_t top = topPrice, bottom = bottomPrice;
  if (top == 0 && bottom == 0) {
    top = r + 2 * divisor;
    bottom = r - 2 * divisor;
  }
  if (r < 1) {
    if (top != 0 && bottom != 0) {
      r = (top + bottom) / 2;
    } else {
      r = divisor;
      top = 2 * divisor;
      bottom = 0;
    }
  }
  const int th = priceTitle_;
  const int h = std::max(priceRect.bottom - priceRect.top - 2 * th, 0);
  int t = h / 60 == 0 ? 3 : 2 * (h / 60) + 1;

  int64_t hi = top / u, lo = bottom / u;
  if (hi == lo) {
    ++hi;
    --lo;
  }
  while (t >= 1.2 * (hi - lo) && t > 0) t = static_cast<int>(t * 0.8333333);
  if (hi - lo < t) {
    hi = hi + t - (hi - lo) / 2;
    lo = lo + (hi - lo) / 2 - t;
  }
  t = std::clamp(t, 4, 6);
  int64_t s = hi - lo;
  if (s < t && s > 3) {
    t = static_cast<int>(s);
  } else if (s < t) {
    const int64_t grow = t - s;
    hi += grow / 2;
    lo -= grow - grow / 2;
  }
  s = hi - lo;
  if (s % t < t / 2 && t > 4) t = 4;
  const int64_t rest = s % t;
  hi -= rest;
  if (hi < top / u) hi += t;
  topPrice = static_cast<int32_t>(hi * u);
  bottomPrice = static_cast<int32_t>(lo * u);

  const double ru = static_cast<double>(r / u);
  for (int k = 0; k <= t; ++k) {
    ScaleLine& l = priceLines[k];
    l.x0 = priceRect.left + marginLeft;
    l.x1 = priceRect.right - marginRight;
    l.y0 = l.y1 = priceRect.top + 2 * th + h * k / t;
    const double v =
        std::trunc((topPrice - static_cast<double>(topPrice - bottomPrice) * k / t) / u);
    l.value = static_cast<float>(v);
    l.kind = ru > v ? kLineBelow : kLineAbove;
    l.percent = r != 0 ? static_cast<float>((v - ru) * 100 * u / r) : 0.f;
    l.label = 1;
  }
  priceLineCount = t + 1;
  if (priceLines[1].y0 - priceLines[0].y0 < 18) {
    for (int k = 0; k <= t; ++k) priceLines[k].label = 0;
  }
  for (int k = 0; k + 1 < priceLineCount; ++k) {
    const double vk = priceLines[k].value, vn = priceLines[k + 1].value;
    if (vk >= ru && ru >= vn) {
      const int y = priceLines[k + 1].y0 -
                    (vk == vn ? 0
                              : static_cast<int>((priceLines[k + 1].y0 - priceLines[k].y0) *
                                                 (ru - vn) / (vk - vn)));
      refLine = {priceLines[k].x0, y, priceLines[k].x1, y};
      break;
    }
  }

  if (!Grow(&points)) return;
  for (int i = firstTick; i < endTick; ++i) {
    ChartPoint& p = points[i - firstTick];
    p.x = X(i);
    p.y = PriceToY(ticks[i].price / u, u);
    p.value = static_cast<float>(ticks[i].price / u);
    p.rawPrice = ticks[i].price;
    p.volume = ticks[i].volume;
    p.openInterest = Interest(ticks[i]);
  }
  bool anyVolume = false;
  for (int i = 0; i < tickCount && !anyVolume; ++i) anyVolume = ticks[i].volume >= 0.001;
  if (!anyVolume) {
    HeapFreeGuarded(avgLine);
    avgLine = nullptr;
    return;
  }
  if (!Grow(&avgLine)) return;
  double sum = 0, weight = 0;
  for (int i = 0; i < endTick; ++i) {
    const double w = Weight(ticks[i].volume);
    sum += ticks[i].price * w;
    weight += w;
    if (i < firstTick) continue;
    ChartPoint& a = avgLine[i - firstTick];
    a.value = static_cast<float>(sum / weight);
    a.y = PriceToY(sum / u / weight, u);
    a.x = X(i);
  }
}

void _Tick::BuildVolumeChart(const VIEW_ATTR_15& attrs) {
  volumeLineCount = 0;
  const int b = volumeRect.bottom - volumeRect.top - volumeTitle_ - volumeBottom_;
  if (b <= 0) return;
  int n = 2 * (b / 60);
  if (n == 0) n = 2;
  n = std::min(n, kMaxScaleLines - 1);
  volumeLineCount = n + 1;
  maxVolume = std::ceil(std::max(maxVolume, static_cast<double>(n)) / n) * n;
  const double step = maxVolume / n;
  const uint32_t h = static_cast<uint32_t>(std::max(n / 2, 1));
  if (maxOpenInterest - minOpenInterest < h)
    maxOpenInterest = maxOpenInterest > h ? 2 * maxOpenInterest - h + 1 : h - 1;
  if (maxOpenInterest > minOpenInterest) {
    maxOpenInterest = minOpenInterest + (maxOpenInterest - minOpenInterest + h - 1) / h * h;
  }
  const STKINFO* info = GetStkInfo(attrs.stk);
  const TMarketData* m = info ? GetMarketData(attrs.stk.market) : nullptr;
  const bool withInterest = m && (m->Info.marketKind == 1 || m->Info.marketKind == 5) &&
                            !m->IsType10_40_120(info->typeIndex);
  const int l = (attrs.property & 0x2000) ? n : n / 2;
  for (int k = 0; k <= n; ++k) {
    ScaleLine& line = volumeLines[k];
    line.x0 = k == n ? volumeRect.left : volumeRect.left + marginLeft;
    line.x1 = k == n ? volumeRect.right : volumeRect.right - marginRight;
    line.y0 = line.y1 = volumeRect.top + volumeTitle_ + b * k / n;
    line.percent = static_cast<float>(100 - (100 / n) * k);
    line.value = static_cast<float>(maxVolume - k * step);
    line.label = 1;
    if (withInterest && k <= l && l > 0) {
      line.openInterest = static_cast<int32_t>(
          minOpenInterest + static_cast<int64_t>(l - k) * (maxOpenInterest - minOpenInterest) / l);
    }
  }
  if (volumeLines[1].y0 - volumeLines[0].y0 < 18) {
    for (int k = 0; k <= n; ++k) volumeLines[k].label = 0;
  }
  if (!Grow(&volumeBars)) return;
  const double scale = (maxVolume == 0 || b < 3) ? 0 : (b - 2) / maxVolume;
  for (int i = firstTick; i < endTick; ++i) {
    ChartPoint& v = volumeBars[i - firstTick];
    v.y = static_cast<int>(volumeRect.bottom - volumeBottom_ - ticks[i].volume * scale);
    v.x = X(i);
    v.rawPrice = ticks[i].direction;
    v.volume = ticks[i].volume;
  }
  if (!withInterest || !Grow(&oiLine)) return;
  const bool flat = maxOpenInterest == minOpenInterest;
  for (int i = firstTick; i < endTick; ++i) {
    ChartPoint& o = oiLine[i - firstTick];
    o.y = flat ? volumeRect.bottom - volumeBottom_ : OpenInterestToY(Interest(ticks[i]));
    o.x = X(i);
    o.openInterest = Interest(ticks[i]);
  }
}

int _Tick::PriceToY(double v, int unit) const {
  const int n = priceLineCount;
  if (n < 2) return 0;
  const int u = std::max(unit, 1);
  for (int k = 0; k + 1 < n; ++k) {
    if (v >= topPrice / u) return priceLines[0].y0 + 1;
    if (v <= bottomPrice / u) break;
    const double hi = priceLines[k].value, lo = priceLines[k + 1].value;
    if (lo <= v && v <= hi) {
      const int d = priceLines[k + 1].y0 - priceLines[k].y0;
      int j = hi == lo ? 0 : static_cast<int>(d * (v - lo) / (hi - lo));
      if (j == 0 && k == n - 2) j = 2;
      if (j == d && k == 0) j -= 2;
      return priceLines[k + 1].y0 - j - 1;
    }
  }
  return priceLines[n - 1].y0 - 2;
}

int _Tick::OpenInterestToY(double v) const {
  return OpenInterestRow(volumeLines, volumeLineCount, v);
}

int _Tick::YToPrice(int y, bool useCursor) const {
  if (useCursor) return cursorTick >= 0 && cursorTick < tickCount ? ticks[cursorTick].price : 0;
  return InterpolateLines(priceLines, priceLineCount, y);
}

int _Tick::YToVolume(int y) const { return InterpolateLines(volumeLines, volumeLineCount, y); }

const TICKREC* _Tick::SetCursorX(int x) {
  if (!points) return nullptr;
  for (int j = 0; j < pointCount; ++j) {
    if (points[j].x == x || (points[j].x > x && (j == 0 || points[j - 1].x < x))) {
      if (j == 0 && points[0].x > x) return nullptr;
      cursorTick = firstTick + j;
      cursorX = points[j].x;
      cursorY = points[j].y;
      return &ticks[cursorTick];
    }
  }
  return nullptr;
}

const TICKREC* _Tick::CursorNext(int* x, int* y) {
  if (tickCount <= 0 || !points || pointCount <= 0) return nullptr;
  cursorTick = std::clamp(cursorTick + 1, firstTick, endTick - 1);
  cursorX = points[cursorTick - firstTick].x;
  cursorY = points[cursorTick - firstTick].y;
  if (x) *x = cursorX;
  if (y) *y = cursorY;
  return &ticks[cursorTick];
}

const TICKREC* _Tick::CursorPrev(int* x, int* y) {
  if (tickCount <= 0 || !points || pointCount <= 0) return nullptr;
  cursorTick = std::clamp(cursorTick - 1, firstTick, endTick - 1);
  cursorX = points[cursorTick - firstTick].x;
  cursorY = points[cursorTick - firstTick].y;
  if (x) *x = cursorX;
  if (y) *y = cursorY;
  return &ticks[cursorTick];
}

double _Tick::AvgAtX(int x) const {
  if (!avgLine || !points) return 0;
  for (int j = 0; j < pointCount; ++j) {
    if (points[j].x >= x) return avgLine[j].value;
  }
  return 0;
}

IntRect _Tick::ChartArea(bool oneTitle) const {
  return {frame.left + marginLeft, frame.top + (oneTitle ? 1 : 2) * titleHeight,
          frame.right - marginRight, frame.bottom - marginBottom};
}

IntRect _Tick::TimeLabelStrip() const {
  return {volumeRect.left, volumeRect.bottom - marginBottom, volumeRect.right, volumeRect.bottom};
}

void _Tick::GridVerticalSpan(int* top, int* bottom) const {
  *top = volumeRect.top + volumeTitle_;
  *bottom = volumeRect.bottom - volumeBottom_;
}

IntRect _Tick::VolumeArea() const {
  return {volumeRect.left + marginLeft, volumeRect.top, volumeRect.right - marginRight,
          volumeRect.bottom - marginBottom};
}
