/*
 * Turns a copy of the day's ticks into volume bars per price and into sums by kind of trade.
 * SetTicks copies the ticks into a buffer the object owns; Build then clears the earlier results,
 * rewrites open interest in that buffer as changes, and makes one pass that feeds AddTick and the
 * trade sums. Because Build alters the buffer, a second Build without a new SetTicks would take
 * differences of differences. The bars stay sorted by falling price, which the search in AddTick
 * relies on.
 */
#include "client/chart/price_distribution.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/foundation/guarded_heap.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/view_attr.h"
#include "platform/win32/messagebox.h"

namespace {

const char kNoMemory[] = "内存不足，图形无法显示。";

// Volumes are kept whole after every addition, as the page shows them.
void Add(double& total, double v) { total = std::trunc(total + v); }

// Buy side to the first, sell side to the second, neither side half to each.
void BySide(uint8_t side, double q, double& buy, double& sell) {
  if (side == 1) {
    Add(buy, q);
  } else if (side == 2) {
    Add(sell, q);
  } else {
    // Each addition cuts the fraction: a first tick of 5 gives 2 and 2, not 2.5 and 2.5.
    Add(buy, q / 2);
    Add(sell, q / 2);
  }
}

}  // namespace

CDistributePrice::CDistributePrice() { bars.reserve(42); }

CDistributePrice::~CDistributePrice() { HeapFreeGuarded(ticks); }

bool CDistributePrice::SetTicks(const TICKREC* source, int n, const VIEW_ATTR_15& attrs,
                                HWND owner) {
  n = std::max(n, 0);
  // The buffer is kept while it is large enough, so most redraws need no allocation.
  if (!ticks || HeapSizeGuarded(ticks) < static_cast<unsigned>(n) * sizeof(TICKREC)) {
    HeapFreeGuarded(ticks);
    // A third more than needed leaves room for the day to grow: 1000 ticks get 1330 entries, 50
    // get the minimum of 120.
    const int entries = std::max(n * 133 / 100, 120);
    ticks = static_cast<TICKREC*>(HeapAllocGuarded(entries * static_cast<int>(sizeof(TICKREC))));
    // The old buffer is already freed, so ticks is null here and Build returns at once.
    if (!ticks) {
      tickCount = 0;
      MessageBoxA(owner, kNoMemory, "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
      return false;
    }
  }
  tickCount = source ? n : 0;
  if (tickCount > 0) std::memcpy(ticks, source, static_cast<size_t>(tickCount) * sizeof(TICKREC));
  if (const STKINFO* info = GetStkInfo(attrs.stk)) {
    decimals = info->reserved1;
    priceDivisor = static_cast<float>(info->priceDivisor);
  }
  return true;
}

double CDistributePrice::AddTick(const TICKREC& tick, int32_t ref) {
  // Bars descend by price: the first bar not above the tick's price is its bar or its place.
  const int32_t price = tick.price;  // packed: lower_bound takes the value by reference
  const auto at =
      std::lower_bound(bars.begin(), bars.end(), price,
                       [](const PriceBar& b, int32_t price) { return b.price > price; });
  if (at != bars.end() && at->price == tick.price) {
    BySide(tick.direction, tick.volume, at->buyVolume, at->sellVolume);
    return std::trunc(tick.volume);
  }
  // With bars at 105 and 103, a tick at 104 goes in before 103. The class against ref is fixed
  // when the bar is created.
  PriceBar bar{tick.price, 0, 0,
               tick.price > ref    ? kPriceAbove
               : tick.price == ref ? kPriceEqual
                                   : kPriceBelow};
  BySide(tick.direction, tick.volume, bar.buyVolume, bar.sellVolume);
  bars.insert(at, bar);
  return std::trunc(tick.volume);
}

int CDistributePrice::CalcMaxBar(double* out) {
  double best = 0;
  for (const PriceBar& b : bars) best = std::max(best, b.buyVolume + b.sellVolume);
  if (out) *out = best;
  return static_cast<int>(bars.size());
}

void CDistributePrice::MakeOpenInterestDeltas(const STKPTR& p) {
  if (tickCount <= 0) return;
  // Runs backwards so that the entry before is still a raw value: 100, 130, 120 after a previous
  // 90 become 10, 30, -10.
  for (int i = tickCount - 1; i >= 1; --i) {
    ticks[i].openInterest = static_cast<int32_t>(static_cast<int64_t>(ticks[i].openInterest) -
                                                 ticks[i - 1].openInterest);
  }
  const TMarketData* m = GetStkInfo(p) ? GetMarketData(p.market) : nullptr;
  // Without market data the first tick's change is its whole open interest.
  const int64_t previous = m ? m->RealData[p.code].prevOpenInterest : 0;
  ticks[0].openInterest = static_cast<int32_t>(ticks[0].openInterest - previous);
}

void CDistributePrice::Build(const VIEW_ATTR_15& attrs) {
  if (!ticks) return;
  const STKINFO* info = GetStkInfo(attrs.stk);
  if (info) {
    decimals = info->reserved1;
    priceDivisor = static_cast<float>(info->priceDivisor);
  }
  const int32_t ref = GetRefPrice(info);
  bars.clear();
  longSwitch = shortSwitch = bothOpen = bothClose = 0;
  longOpen = shortOpen = shortClose = longClose = 0;
  longOpenInner = shortOpenInner = shortCloseInner = longCloseInner = 0;
  // A volume unit of 0 counts as 1.
  const int64_t unit = info && info->volumeUnit != 0 ? info->volumeUnit : 1;
  MakeOpenInterestDeltas(attrs.stk);
  double total = 0;
  for (int i = 0; i < tickCount; ++i) {
    const TICKREC& t = ticks[i];
    total += AddTick(t, ref);
    const int64_t D = t.openInterest;
    const double q = t.volume;
    // Division cuts toward zero, so a change smaller than one unit counts as no change and lands
    // in the switch sums.
    const int64_t d = D / unit;
    const int64_t g = static_cast<int64_t>(std::trunc(q / static_cast<double>(unit)));
    const bool within = static_cast<double>(std::llabs(D)) <= q;
    if (d == 0) {
      BySide(t.direction, q, longSwitch, shortSwitch);
    } else if (d == g) {
      Add(bothOpen, q);
    } else if (d + g == 0) {
      Add(bothClose, q);
    } else if (d >= 1) {
      BySide(t.direction, q, longOpen, shortOpen);
      // The inner sums take the volume beyond the change: a buy of 10 with a change of +4 adds 10
      // to longOpen and 6 to longOpenInner. A change larger than the volume adds 0.
      BySide(t.direction, within ? q - static_cast<double>(D) : 0, longOpenInner, shortOpenInner);
    } else {
      // With falling open interest a buy closes a short position, so the buy side goes to
      // shortClose.
      BySide(t.direction, q, shortClose, longClose);
      BySide(t.direction, within ? q + static_cast<double>(D) : 0, shortCloseInner, longCloseInner);
    }
  }
  totalVolume = total;
  CalcMaxBar(&maxBarVolume);
}
