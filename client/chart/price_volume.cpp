/*
 * Sums the ticks that pass a volume and a time filter into tables of volume by price, and derives
 * trade shares and average prices from the same pass. The time bounds and the tick times are both
 * brought to the market's trading form before they are compared. The clock range helpers serve the
 * settings: CheckClockRange judges the minutes as entered, and StoreClockRange turns them into the
 * minutes, possibly past 1440, that BuildPriceVolumeStats splits into hour and minute.
 */
#include "client/chart/price_volume.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// A tick time in the market's trading form, dated in the market's year.
DateTimeRec TradeTimeOf(TickTime time, int year, const PriceVolumeMarket& m) {
  DateTimeRec t;
  t.FromTickTime(time);
  t.year = year;
  CalendarToTradeTime(t, t, m.fridayEx, m.roundTheClock ? 1 : 0, m.closeMinute);
  return t;
}

void Raise(int64_t& max, int64_t v) { max = std::max(max, v); }

}  // namespace

void BuildPriceVolumeStats(const TICKREC* ticks, int count, const PriceVolumeMarket& m,
                           const PriceVolumeRange& range, PriceVolumeStats* s) {
  s->buy.clear();
  s->sell.clear();
  s->all.clear();
  if (!ticks || count <= 0) return;
  s->maxSide = s->maxAll = 0;
  DateTimeRec calendar;
  TradeTimeToCalendar(calendar, m.now, m.fridayEx);
  const int year = calendar.year;

  bool hasStart = false, hasEnd = false;
  DateTimeRec start, end;
  if (range.timeLimit == 1) {
    // The minutes count back from the last tick, not from the market's clock, and there is no
    // upper bound.
    start = TradeTimeOf(ticks[count - 1].time, year, m);
    for (int i = 0; i < range.param1; ++i) start.PrevMinute();
    hasStart = true;
  } else if (range.timeLimit == 2) {
    start = end = m.now;
    // Stored minutes may pass midnight: 1590 gives hour 26, minute 30 of the same trading day.
    start.hour = range.param1 / 60;
    start.minute = range.param1 % 60;
    end.hour = range.param2 / 60;
    end.minute = range.param2 % 60;
    hasStart = hasEnd = true;
  }
  const int64_t unit = m.volumeUnit != 0 ? m.volumeUnit : 1;
  // The limit is in lots: 5 with a unit of 100 skips ticks below 500, and 0 sets no minimum.
  const double least = static_cast<double>(unit * range.volLimit);

  double buyAmount = 0, sellAmount = 0, buyVolume = 0, sellVolume = 0;
  int64_t total = 0;
  // Slots 0 to 7 hold the natures, 8 to 11 the remainders of the four from kNatureLongOpen on.
  int64_t natures[12] = {};
  for (int i = 0; i < count; ++i) {
    const TICKREC& t = ticks[i];
    if (least > t.volume) continue;
    if (hasStart || hasEnd) {
      const DateTimeRec at = TradeTimeOf(t.time, year, m);
      if (hasStart && at < start) continue;
      if (hasEnd && at > end) continue;
    }
    const int64_t x = static_cast<int64_t>(t.volume);
    PriceLevels& side = t.direction == 1 ? s->buy : s->sell;
    const auto price = t.price;  // copied: a packed field cannot be bound by reference
    // The map creates a missing level with 0, so the first tick at a price needs no special case.
    int64_t& level = side[price];
    level = static_cast<int64_t>(static_cast<double>(level) + t.volume);
    if (t.direction == 1) {
      buyAmount += static_cast<double>(t.price) * t.volume;
      buyVolume += t.volume;
    } else {
      sellAmount += static_cast<double>(t.price) * t.volume;
      sellVolume += t.volume;
    }
    Raise(s->maxSide, level);
    int64_t& all = s->all[price];
    all = static_cast<int64_t>(static_cast<double>(all) + t.volume);
    Raise(s->maxAll, all);
    total = static_cast<int64_t>(static_cast<double>(total) + t.volume);
    if (m.marketKind != 1) continue;
    // The neighbour in the series is used even if the filters skipped it. The ticks must carry raw
    // open interest, not per-tick changes.
    const int64_t before = i > 0 ? ticks[i - 1].openInterest : m.prevOpenInterest;
    const int64_t v = static_cast<int64_t>(t.openInterest) - before;
    int nature;
    if (v == 0) nature = t.direction == 1 ? kNatureLongSwap : kNatureShortSwap;
    else if (v == x) nature = kNatureBothOpen;
    else if (v == -x) nature = kNatureBothClose;
    else if (v > 0) nature = t.direction == 1 ? kNatureLongOpen : kNatureShortOpen;
    else nature = t.direction == 1 ? kNatureShortClose : kNatureLongClose;
    natures[nature] += x;
    if (nature >= kNatureLongOpen) {
      // The volume beyond the change: 10 traded with a change of 4 or -4 leaves 6, and a change
      // larger than the volume leaves 0.
      const int64_t rest = std::llabs(x) >= std::llabs(v) ? (v > 0 ? x - v : x + v) : 0;
      natures[kNatureCount + nature - kNatureLongOpen] += rest;
    }
  }
  for (int k = 0; k < 12; ++k)
    s->shares[k] = m.marketKind == 1 && total > 0
                       ? static_cast<float>(static_cast<double>(natures[k]) / static_cast<double>(total) * 100)
                       : 0.0f;
  // A divisor of 0 is no value: no average rather than a division.
  const double divisor = m.priceDivisor;
  // Weighted by volume: 10 at 1230 and 30 at 1250 average 1245, or 12.45 with a divisor of 100.
  s->buyAvgPrice = buyVolume != 0 && divisor != 0 ? buyAmount / buyVolume / divisor : 0;
  s->sellAvgPrice = sellVolume != 0 && divisor != 0 ? sellAmount / sellVolume / divisor : 0;
  s->buyVolume = buyVolume;
  s->sellVolume = sellVolume;
}

int32_t NearestPriceLevel(const PriceLevels& levels, int32_t price) {
  int32_t best = 0;
  // A level this far away or farther is not taken, and the result is then 0 as for an empty table.
  int64_t distance = 100000000;
  for (const auto& [level, volume] : levels) {
    const int64_t d = std::llabs(static_cast<int64_t>(level) - price);
    // Ascending order: on an equal distance the lower level stays.
    if (d < distance) {
      distance = d;
      best = level;
    }
  }
  return best;
}

void StoreClockRange(int start, int end, bool roundTheClock, int openMinute, int* p1, int* p2) {
  if (roundTheClock) {
    if (start < openMinute) start += 1440;
    if (end < openMinute) end += 1440;
    // With an open at 1260, a range from 1300 to 1270 is stored as 1300 to 2710, so the end stays
    // after the start.
    if (end < start && end < 1440) end += 1440;
  }
  *p1 = start;
  *p2 = end;
}

const char* CheckClockRange(int start, int end, bool roundTheClock, int openMinute, int closeMinute) {
  if (end >= start) return "";
  if (!roundTheClock) return "起始时间应早于结束时间。  ";
  // Past midnight an end before the start is the next day's, unless the range leaves the session.
  if (start < openMinute || end > closeMinute) return "起始时间应早于结束时间。  ";
  // For example 1260 to 150 with an open at 1260 and a close at 900.
  return "";
}
