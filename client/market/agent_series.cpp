// Filling an agent's series from the local files: the day's ticks, the recent ticks, the minute
// trend, and bars of every chart cycle extended with the current day.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/data_agent.h"
#include "client/market/main_form_flags.h"
#include "client/market/market_clock.h"
#include "client/market/market_lookup.h"
#include "client/market/calc_center.h"

namespace {

// Rebuilds an agent's series from the local files and brings it up to the present with pushed data
// and the live quote. Each loader empties the series first, resolves the instrument through
// SubjectOf, reads the file, repairs gaps and falling totals, and sets the count last, so an early
// return leaves an empty series. LoadTicks and LoadTrend also restore the sums that later pushes
// continue. BuildBars reads file bars only on a reload; otherwise it keeps them and redoes the
// current day from the trend agent's points, which TrendToMinuteBars turns into minute bars, or
// from the quote. The loaders write into the shared quote record too.
struct Subject {
  TMarketData* market = nullptr;
  STKINFO* info = nullptr;
  REALDATA* quote = nullptr;
  const MKTTYPE* type = nullptr;
  int typeIndex = 0;
};

// Fills the whole subject or nothing, so callers need to test only market.
Subject SubjectOf(const STKPTR& p) {
  Subject s;
  if (p.market >= MarketCount || !MarketTable[p.market]) return s;
  TMarketData* m = MarketTable[p.market];
  if (p.code >= m->InstrumentCount || !m->NameTable || !m->RealData) return s;
  s.market = m;
  s.info = &m->NameTable[p.code];
  s.quote = &m->RealData[p.code];
  s.type = m->GetTypeEntry(s.info);
  s.typeIndex = s.info->typeIndex;
  return s;
}

const CommonCalculator* Calculator() { return CalcCenter::GetInstance()->GetCalculator(0); }

// Without a calculator the value passes through unchanged.
int32_t Clean(const CommonCalculator* calc, int32_t v) { return calc ? calc->ValueOrZero(v) : v; }

// Markets whose open interest field of a tick holds a float.
bool IsStockLikeMarket(const TMarketData& m) {
  return m.Info.marketKind == 0 || m.Info.marketKind == 6;
}
bool DividesOpenInterest(const TMarketData& m) {
  const int k = m.Info.marketKind;
  return k == 1 || k == 4 || k == 5;
}

// Replaces a buffer smaller than bytes by a new one; false (buffer null) when that fails.
bool EnsureBuffer(void** buffer, unsigned bytes) {
  // A buffer that is large enough is reused, so it never shrinks here. A replaced one loses its
  // contents, so whatever is still needed must be copied out beforehand.
  if (*buffer && HeapSizeGuarded(*buffer) >= bytes) return true;
  if (*buffer) HeapFreeGuarded(*buffer);
  *buffer = HeapAllocGuarded(static_cast<int>(bytes));
  return *buffer != nullptr;
}

// Zero means not set on either side: it neither widens the quote nor gets replaced.
void WidenQuote(REALDATA& q, int32_t high, int32_t low) {
  if (high != 0 && q.high != 0 && q.high < high) q.high = high;
  if (low != 0 && q.low != 0 && q.low > low) q.low = low;
}

// Points that can exist now, plus one: the count a trend load keeps.
int TrendPointsNow(const Subject& s) {
  // The extra one is the point before the open. At minute index 29 this gives 31, that is points 0
  // to 30, and PushTrend writes to point 30 in the same minute.
  int points = 0;
  if (s.market->MarketState == 2) {
    points = IsBeforeTypeOpen(*s.market, s.typeIndex)
                 ? 0
                 : MinuteToIndex(*s.market, s.market->MinuteOfDay, s.typeIndex) + 1;
  } else if (s.market->MarketState == 0) {
    points = s.type->trendPointCount;
  }
  return points + 1;
}

// The setting is read with each bar load only: rebuilds driven by pushed quotes read no file.
int todayMinutesOnly = 0;

// Chart cycle and unit of a bar kind; false for the kinds without a cycle.
bool BarCycleOf(int kind, uint32_t period, int* cycle, int* n) {
  *n = 1;
  // For the named cycles n stays 1, as the cycle itself carries the length; a period of 45 minutes
  // becomes kCycleMinN with n = 45.
  switch (kind) {
    case 6:
      switch (period) {
        case 240: *cycle = kCycleMin240; break;
        case 120: *cycle = kCycleMin120; break;
        case 60: *cycle = kCycleMin60; break;
        case 30: *cycle = kCycleMin30; break;
        case 15: *cycle = kCycleMin15; break;
        case 5: *cycle = kCycleMin5; break;
        case 3: *cycle = kCycleMin3; break;
        case 1: *cycle = kCycleMin1; break;
        default:
          *cycle = kCycleMinN;
          *n = static_cast<int>(period);
      }
      return true;
    case 7:
      if (period == 1) {
        *cycle = kCycleDay;
      } else {
        *cycle = kCycleDayN;
        *n = static_cast<int>(period);
      }
      return true;
    case 8: *cycle = kCycleWeek; return true;
    case 9: *cycle = kCycleMonth; return true;
    case 10: *cycle = kCycleQuarter; return true;
    default: return false;
  }
}

// A drop of zero or less does nothing, so callers can pass the bare difference between need and
// room.
void DropOldest(KLINEREC* bars, int* t, int drop) {
  drop = std::min(drop, *t);
  if (drop <= 0) return;
  std::memmove(bars, bars + drop, static_cast<size_t>(*t - drop) * sizeof(KLINEREC));
  *t -= drop;
}

// The bar times of a type's trend minutes on the session date, as the minute bars take them;
// each from the calendar time of its minute.
void ComputeMinuteBarTimes(const TMarketData& m, int typeIndex, int fridayEx, int count,
                           PackedTime* times) {
  for (int k = 0; k < count; ++k) {
    const int minute = IndexToMinute(m, k, typeIndex);
    DateTimeRec t(m.SessionDate.year, m.SessionDate.month, m.SessionDate.day, minute / 60,
                  minute % 60, 0);
    // The calendar conversion comes before the shift to the minute's end, so a bar of 23:59 is
    // stamped 00:00 on the calendar day that follows.
    TradeTimeToCalendar(t, t, fridayEx);
    // The bar is stamped with the end of its minute.
    if (++t.minute == 60) {
      t.minute = 0;
      if (++t.hour == 24) {
        t.hour = 0;
        t.NextDay();
      }
    }
    times[k] = t.ToPacked();
  }
}

// Every pushed quote rebuilds today's bars of each bar agent from the minutes, and the times of
// those minutes change only with the date: they are kept per market, type, session date and
// FridayEx minute (and the type's sessions as they were), a few sets at a time.
class MinuteTimesCache {
 public:
  const PackedTime* Get(const TMarketData& m, int typeIndex, int count) {
    Key key;
    std::memset(&key, 0, sizeof key);
    key.market = &m;
    key.typeIndex = typeIndex;
    key.fridayEx = GetFridayExValue(m);
    key.year = m.SessionDate.year;
    key.month = m.SessionDate.month;
    key.day = m.SessionDate.day;
    // A type index out of range keeps typed at 0 and the sessions zeroed, so it cannot match the
    // key of a real type.
    if (typeIndex >= 0 && typeIndex < std::min<int>(m.Info.typeCount, kMaxTypeEntries)) {
      const MKTTYPE& t = m.Info.types[typeIndex];
      key.typed = 1;
      key.sessionCount = t.sessionCount;
      std::memcpy(key.sessionOpen, t.sessionOpen, sizeof key.sessionOpen);
      std::memcpy(key.sessionClose, t.sessionClose, sizeof key.sessionClose);
    }
    for (Entry& e : entries_) {
      // Times depend only on key and position, so a longer set also serves a shorter request: one
      // of 240 answers for 120.
      if (e.count >= count && std::memcmp(&e.key, &key, sizeof key) == 0) return e.times;
    }
    // Slots are reused in turn, so a returned array holds only until later misses come round to
    // its slot; callers copy the times at once. The count must not exceed kAgentMinuteBars.
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % kEntries;
    e.key = key;
    e.count = count;
    ComputeMinuteBarTimes(m, typeIndex, key.fridayEx, count, e.times);
    return e.times;
  }

 private:
  // Compared as bytes, so a key is zeroed whole before its members are set.
  struct Key {
    const TMarketData* market;
    int typeIndex, fridayEx, year, month, day;
    int typed;
    int sessionCount;
    uint16_t sessionOpen[kMaxSessions];
    uint16_t sessionClose[kMaxSessions];
  };
  struct Entry {
    Key key{};
    // Marks an unused slot: no real count is small enough to match it.
    int count = -1;
    PackedTime times[kAgentMinuteBars];
  };
  static constexpr int kEntries = 4;
  Entry entries_[kEntries];
  int next_ = 0;
};

const PackedTime* MinuteBarTimes(const TMarketData& m, int typeIndex, int count) {
  // The cache is never deleted, so its arrays outlive the destruction of static objects. It has no
  // lock.
  static MinuteTimesCache* const cache = new MinuteTimesCache;  // GUI thread only
  return cache->Get(m, typeIndex, count);
}

}  // namespace

int CDataAgent::LoadTicks(int index, bool withRequests) {
  CDataAgent& a = AgentAt(index);
  const bool recent = a.seriesKind == 2;
  // Ticks appended from pushes since the last load; the file may not hold them yet.
  std::vector<TICKREC> kept;
  // Copied before the buffer is resized or overwritten. With period 3 and count 50, ticks 47 to 49
  // are kept.
  if (a.series && a.period > 0 && a.count > 0) {
    const int n = std::min<int>(static_cast<int>(a.period), a.count);
    const auto* b = static_cast<const TICKREC*>(a.series);
    kept.assign(b + a.count - n, b + a.count);
  }
  a.count = 0;
  a.period = 0;
  a.buyVolume = a.sellVolume = 0;
  a.priceSum = a.volumeSum = 0;

  const Subject s = SubjectOf(a.instrument);
  const int need = recent ? kRecentTickRecords
                          : std::max(CountTicksOfStk(a.instrument) + kTickMarginRecords,
                                     kTickMinRecords);
  if (!EnsureBuffer(&a.series, static_cast<unsigned>(need) * sizeof(TICKREC))) return 0;
  if (!s.market) return 0;

  auto* b = static_cast<TICKREC*>(a.series);
  int n = 0;
  const int tag = withRequests ? static_cast<int>(a.requestTag) : 0;
  if (recent) ::LoadRecentTicks(&b, a.instrument, &n, tag);
  else ::LoadTicks(&b, a.instrument, &n, tag);
  // The file reader gets the buffer's address, so the pointer it leaves is stored before Capacity
  // is asked.
  a.series = b;
  const int capacity = a.Capacity();
  n = std::clamp(n, 0, capacity);

  TMarketData& m = *s.market;
  // A reference into the market's table: widening high and low here changes the quote that other
  // readers see.
  REALDATA& q = *s.quote;
  const CommonCalculator* calc = Calculator();
  const int fridayEx = GetFridayExValue(m);
  const bool floatInterest = IsStockLikeMarket(m);
  for (int i = 0; i < n; ++i) {
    TICKREC& r = b[i];
    DateTimeRec t;
    const TickTime time = r.time;  // packed: not to be bound by reference
    t.FromTickTime(time);
    t.year = m.MarketTime.year;
    TradeTimeToCalendar(t, t, fridayEx);
    r.time = t.ToTickTime();
    // A tick without price repeats the one before it; the first falls back to the reference price
    // and then to the divisor.
    if (r.price != 0) {
      WidenQuote(q, r.price, r.price);
    } else if (i > 0) {
      r.price = b[i - 1].price;
    } else {
      const int32_t ref = GetRefPriceOfStk(a.instrument);
      r.price = ref != 0 ? ref : static_cast<int32_t>(s.info->priceDivisor);
    }
    if (i > 0) {
      // At this stage the volumes are running totals. Keeping them from falling is what makes the
      // differences taken below meaningful.
      if (r.volume < b[i - 1].volume) r.volume = b[i - 1].volume;
      if (floatInterest) {
        float prev, cur;
        // In these markets the field holds the bits of a float, so it is copied out; comparing it
        // as an integer would not compare the values.
        std::memcpy(&prev, &b[i - 1].openInterest, 4);
        std::memcpy(&cur, &r.openInterest, 4);
        if (cur < prev) std::memcpy(&r.openInterest, &prev, 4);
      }
    }
    r.price = Clean(calc, r.price);
  }

  // Bring back the pushed ticks the file does not cover yet, as far as the quote's volume
  // still leaves room for them.
  if (q.last != 0 && !kept.empty()) {
    double cumulative = n > 0 ? b[n - 1].volume : 0;
    if (cumulative < q.volume) {
      size_t from = kept.size();
      // Walks back from the newest tick while the volume fits. With the file at 1000, the quote at
      // 1030 and kept trades of 20, 15 and 10, the last two fit (1025) and the 20 would overshoot
      // (1045), so it counts as already in the file.
      while (from > 0 && cumulative + kept[from - 1].volume <= q.volume) {
        cumulative += kept[from - 1].volume;
        --from;
      }
      for (size_t k = from; k < kept.size() && n < capacity; ++k) {
        TICKREC t = kept[k];
        // Kept ticks hold single volumes, the file's hold totals; adding the previous total makes
        // them alike, here 1015 and 1025, until the loop below turns both back.
        t.volume = (n > 0 ? b[n - 1].volume : 0) + kept[k].volume;
        b[n++] = t;
        // Restored ticks still count as pushed, so the next load can keep them again.
        ++a.period;
      }
    }
  }

  // Runs from the end so that each subtraction still sees its predecessor's total: 100, 130, 150
  // becomes 100, 30, 20. The first tick keeps its total.
  for (int i = n - 1; i >= 1; --i) {
    const double added = b[i].volume - b[i - 1].volume;
    b[i].volume = added > 0 ? added : 0.0;
  }
  if (!recent) {
    double buy = 0, sell = 0, neutral = 0;
    for (int i = n - 1; i >= 0; --i) {
      if (b[i].direction == 1) buy += b[i].volume;
      else if (b[i].direction == 2) sell += b[i].volume;
      else neutral += b[i].volume;
    }
    a.buyVolume = static_cast<float>(buy + neutral / 2);
    a.sellVolume = static_cast<float>(sell + neutral / 2);
    // The same markets are left out as in PushTick, so pushes continue the sums on equal terms.
    if (!floatInterest && q.volume > 0) {
      for (int i = 0; i < n; ++i) {
        a.priceSum += static_cast<double>(b[i].price) * b[i].volume;
        a.volumeSum += b[i].volume;
      }
    }
  }
  a.count = n;
  return 1;
}

int CDataAgent::LoadTrend(int index, bool withRequests) {
  CDataAgent& a = AgentAt(index);
  a.count = 0;
  a.buyVolume = a.sellVolume = 0;
  a.priceSum = a.volumeSum = 0;
  if (!EnsureBuffer(&a.series, kTrendBufferBytes)) return 0;
  const Subject s = SubjectOf(a.instrument);
  if (!s.market) return 0;

  auto* P = static_cast<TRENDREC*>(a.series);
  TRENDHEAD head{};
  int n = 0;
  ::LoadTrend(&P, a.instrument, &n, &head, withRequests ? static_cast<int>(a.requestTag) : 0);
  a.series = P;
  a.buyVolume = head.buyVolume;
  a.sellVolume = head.sellVolume;
  const int32_t headRef = IsType100Range(s.info) ? head.prevSettle : head.prevClose;
  // Points later than the current minute are cut off, as PushTrend refuses to write before the
  // last point and would be blocked by them.
  n = std::clamp(n, 0, std::min(TrendPointsNow(s), a.Capacity()));

  REALDATA& q = *s.quote;
  const CommonCalculator* calc = Calculator();
  bool anyPrice = false;
  for (int i = 0; i < n; ++i) {
    TRENDREC& r = P[i];
    const TRENDREC* prev = i > 0 ? &P[i - 1] : nullptr;
    WidenQuote(q, r.high, r.low);
    // Takes the first nonzero price of the trend if the quote has none, before the substitution
    // below can put a reference price there.
    if (q.last == 0) q.last = r.price;
    if (r.price != 0) anyPrice = true;
    // A lone empty point is not filled; it is discarded after the loop.
    if (r.price == 0 && n > 1) {
      if (prev) {
        r.price = prev->price;
      } else {
        r.price = headRef != 0 ? headRef : GetRefPrice(s.info);
      }
      r.volume = prev ? prev->volume : 0;
      r.amount = prev ? prev->amount : 0;
      if (prev) {
        r.openInterest = prev->openInterest;
      } else if (head.prevOpenInterest != 0) {
        r.openInterest = head.prevOpenInterest;
      } else if (q.prevOpenInterest != 0) {
        r.openInterest = q.prevOpenInterest;
      }
      // The ends keep zeros on purpose: TrendToMinuteBars reads a zero open at point 0 as no
      // opening trade, and PushTrend sets a zero open, high or low of the last point from the next
      // quote.
      const bool edge = i == 0 || i == n - 1;
      r.open = r.high = r.low = edge ? 0 : r.price;
      r.volumeDelta = r.serverVolume = 0;
      r.counter1 = prev ? prev->counter1 : 0;
      r.counter2 = prev ? prev->counter2 : 0;
      r.counter3 = prev ? prev->counter3 : 0;
      r.averagePrice = prev ? prev->averagePrice : 0;
    }
    // The last point is left out because it may still be forming.
    if (prev && i < n - 1) {
      if (r.open == 0) r.open = prev->price;
      const int32_t open = r.open, price = r.price;
      if (r.low == 0) r.low = open < price ? open : price;
      if (r.high == 0) r.high = open > price ? open : price;
    }
    if (prev && r.volume < prev->volume) r.volume = prev->volume;
    if (!std::isfinite(r.amount)) r.amount = prev ? prev->amount : 0;
    else if (prev && r.amount < prev->amount) r.amount = prev->amount;
    if (r.averagePrice == 0) r.averagePrice = prev ? prev->averagePrice : r.price;
    r.price = Clean(calc, r.price);
    r.open = Clean(calc, r.open);
    r.high = Clean(calc, r.high);
    r.low = Clean(calc, r.low);
    r.averagePrice = Clean(calc, r.averagePrice);
  }
  // A trend without any price of its own, or with just an unopened first point, counts as empty,
  // so the next accepted push starts it afresh.
  if (!anyPrice || (n == 1 && P[0].open == 0)) n = 0;

  if (n > 0) {
    const TRENDREC& last = P[n - 1];
    const double units = s.info->multiplier;
    const double divisor = s.info->priceDivisor ? s.info->priceDivisor : 1;
    // Restores the sums PushTrend continues, by turning its average formula round. In mode 2 an
    // average of 1050, volume 40, units 10 and divisor 100 give priceSum 4200, and 100 * 4200 /
    // (10 * 40) is 1050 again.
    switch (s.market->GetAvgPriceMode()) {
      case 1:
        a.priceSum = last.amount;
        a.volumeSum = last.volume;
        break;
      case 2:
        a.priceSum = last.averagePrice * last.volume * units / divisor;
        a.volumeSum = last.volume;
        // PushTrend takes the growth as quote volume less volumeSum, so the quote must not lag
        // behind the loaded trend.
        if (q.volume < last.volume) q.volume = last.volume;
        break;
      default:
        a.volumeSum = head.priceSamples;
        a.priceSum = head.priceSamples * static_cast<double>(last.averagePrice) * units / divisor;
        break;
    }
  }
  a.count = n;
  return 1;
}

// Turns points with running totals into one bar per minute with its own volume and returns the
// number of bars, 0 if there is nothing to convert. out must hold kAgentMinuteBars bars.
int TrendToMinuteBars(const STKPTR& p, const TRENDREC* P, int n, KLINEREC* out) {
  if (n < 1 || !P || !out) return 0;
  const Subject s = SubjectOf(p);
  if (!s.market) return 0;
  const TMarketData& m = *s.market;
  // While the market is ready the bars stop at its current trend index; otherwise they cover the
  // full day.
  int M = IsReady(m) ? s.type->trendIndex + 1 : s.type->trendPointCount;
  M = std::min(M, kAgentMinuteBars);
  if (M < 1) return 0;
  std::memset(out, 0, static_cast<size_t>(M) * sizeof(KLINEREC));

  auto fromPoint = [](KLINEREC& b, const TRENDREC& r) {
    b.open = r.open != 0 ? r.open : r.price;
    b.close = r.price;
    b.high = r.high != 0 ? r.high : r.price;
    b.low = r.low != 0 ? r.low : r.price;
    b.volume = r.volume;
    b.openInterest = r.openInterest;
    b.amount = static_cast<float>(r.amount);
  };
  int first = 1;   // first point of the loop
  int filled = 0;  // bars filled from points
  // An opening trade at point 0 has no minute of its own, so it is merged with point 1 into bar 0:
  // open from point 0, close and totals from point 1, and the wider range of both.
  if (P[0].open != 0) {
    KLINEREC& b = out[0];
    b.open = P[0].open;
    b.close = P[0].price;
    b.high = P[0].high;
    b.low = P[0].low;
    b.volume = P[0].volume;
    b.openInterest = P[0].openInterest;
    b.amount = static_cast<float>(P[0].amount);
    if (n > 1) {
      b.close = P[1].price;
      b.volume = P[1].volume;
      b.openInterest = P[1].openInterest;
      b.amount = static_cast<float>(P[1].amount);
      const int32_t high = P[1].high, low = P[1].low;
      if (high > b.high) b.high = high;
      if (low < b.low) b.low = low;
    }
    first = 2;
    filled = 1;
  } else if (n == 1) {
    fromPoint(out[0], P[0]);
    out[0].open = 0;
    filled = 1;
  }
  // Point i fills bar i - 1. With n = 5 and M = 6, points up to 4 fill bars up to 3, filled ends
  // at 4, and bars 4 and 5 come out flat below.
  for (int i = first; i < n && i - 1 < M; ++i) {
    fromPoint(out[i - 1], P[i]);
    filled = i;
  }
  for (int k = std::max(filled, 1); k < M; ++k) {
    const KLINEREC& prev = out[k - 1];
    KLINEREC& b = out[k];
    b.open = b.close = b.high = b.low = prev.close;
    // Totals are carried on, not zeroed, so the subtraction at the end gives these bars a volume
    // of 0.
    b.volume = prev.volume;
    b.openInterest = prev.openInterest;
    b.amount = prev.amount;
  }

  const PackedTime* times = MinuteBarTimes(m, s.typeIndex, M);
  for (int k = 0; k < M; ++k) out[k].time = times[k];
  for (int k = M - 1; k >= 1; --k) {
    out[k].volume -= out[k - 1].volume;
    out[k].amount -= out[k - 1].amount;
  }
  return M;
}

int CDataAgent::BuildBars(int index, bool reload, int olderHistory, int continuation) {
  // The windows copy the bars from the first one this build may have written: all of them on a
  // reload, a failure or when the oldest were dropped, else from the last bar it continues.
  int changedFrom = 0;
  // Holds changedFrom by reference and reports it on destruction, so the early returns also
  // report, with 0, and the normal end reports the final value.
  struct Mark {
    int index;
    const int& from;
    ~Mark() { MarkChanged(index, from); }
  } mark{index, changedFrom};
  CDataAgent& a = AgentAt(index);
  a.count = 0;
  if (!a.series) a.series = HeapAllocGuarded(MaxDataRecords * static_cast<int>(sizeof(KLINEREC)));
  if (!a.minutes) {
    a.minutes = static_cast<KLINEREC*>(
        HeapAllocGuarded(kAgentMinuteBars * static_cast<int>(sizeof(KLINEREC))));
  }
  if (!a.series || !a.minutes) {
    a.Destroy();
    return 0;
  }
  int cycle = 0;
  int n = 1;
  if (!BarCycleOf(a.seriesKind, a.period, &cycle, &n)) return 0;
  const Subject s = SubjectOf(a.instrument);
  if (!s.market) return 0;
  TMarketData& m = *s.market;
  const REALDATA& q = *s.quote;
  auto* bars = static_cast<KLINEREC*>(a.series);
  const int capacity = a.Capacity();
  // Relies on the order of the cycle constants: week, month and quarter must lie between kCycleDay
  // and kCycleDayN.
  const bool intraday = cycle < kCycleDay || cycle > kCycleDayN;
  const int unit = s.info->volumeUnit ? s.info->volumeUnit : 1;

  if (reload) {
    todayMinutesOnly = ConfigureMgr::GetInstance()->GetInt(6, "UI", "TodayMinOnly", 0);
  }
  const bool shortMinutes = cycle == kCycleMin1 || cycle == kCycleMin3 || cycle == kCycleMin5 ||
                            cycle == kCycleMin15 || cycle == kCycleMin30 ||
                            (cycle == kCycleMinN && n < 60);
  // With this setting the short cycles show the current day alone, so the file is not read and
  // nothing is carried over.
  if (shortMinutes && IsReady(m) && todayMinutesOnly != 0) {
    a.lastBarClosed = 1;
    a.fileBarCount = 0;
    a.carriedVolume = a.carriedAmount = 0;
  } else if (reload) {
    a.fileBarCount = 0;
    a.carriedVolume = a.carriedAmount = 0;
    // One byte longer than the field and zeroed, so a code that fills the field still ends with a
    // null.
    char code[sizeof s.info->code + 1] = {};
    std::memcpy(code, s.info->code, sizeof s.info->code);
    int read = 0;
    int complete = 1;
    LoadKLines(&bars, capacity, a.instrument.market, code, &read, cycle, n, MaxDataRecords,
               olderHistory, static_cast<int>(a.requestTag), &complete, continuation);
    a.lastBarClosed = complete ? 1 : 0;
    a.fileBarCount = std::clamp(read, 0, capacity);
    if (unit != 1) {
      for (int i = 0; i < a.fileBarCount; ++i) {
        bars[i].volume /= unit;
        if (DividesOpenInterest(m)) bars[i].openInterest /= unit;
      }
    }
    if (a.fileBarCount > 0) {
      // Remembers the last file bar as it was before today is added. A rebuild can then set today
      // plus carried instead of adding again: with 500 carried, quotes of 100 and then 130 give
      // 600 and 630.
      a.carriedVolume = bars[a.fileBarCount - 1].volume;
      a.carriedAmount = bars[a.fileBarCount - 1].amount;
    }
  }

  int t = a.fileBarCount;
  DateTimeRec sessionDay = GetSessionTradingDate(m);
  sessionDay.ClearTime();
  const PackedTime day = sessionDay.ToPacked();
  const void* source = nullptr;
  int sourceCount = 0;
  if (a.sourceAgent >= 0) GetSeries(a.sourceAgent, &source, &sourceCount);
  bool merge = source != nullptr && IsReady(m) && !MainFormT2Checked;
  // A file that already reaches past the session day gets nothing added.
  if (merge && t > 0) merge = !(sessionDay < BarTradeTime(m, bars[t - 1].time));

  int appended = 0;
  const int filed = t;
  if (merge && intraday) {
    // Makes room for a full day of minutes: with capacity 1000, 900 bars and 240 points, the
    // oldest 140 go. This happens before bars + t is formed, as t moves with it.
    DropOldest(bars, &t, t + s.type->trendPointCount - capacity);
    const int minuteCount =
        TrendToMinuteBars(a.instrument, static_cast<const TRENDREC*>(source), sourceCount,
                          a.minutes);
    if (minuteCount > 0) {
      BuildBarsFromMinutes(cycle, n, a.minutes, minuteCount, bars + t, capacity - t, &appended,
                           &m);
    }
  } else if (merge && q.last != 0) {
    // A copy, so the zeros replaced here do not reach the shared quote.
    REALDATA quote = q;
    if (quote.open == 0) quote.open = quote.last;
    if (quote.high == 0) quote.high = quote.last;
    if (quote.low == 0) quote.low = quote.last;
    bool continues = false;
    // A day bar is always appended; if the file already has that day, the pass below drops the new
    // one.
    if (cycle != kCycleDay && t > 0) {
      const PackedTime lastTime = bars[t - 1].time;
      switch (cycle) {
        case kCycleWeek: continues = SamePackedWeek(day, lastTime); break;
        case kCycleMonth: continues = SamePackedMonth(day, lastTime); break;
        case kCycleQuarter: continues = SamePackedQuarter(day, lastTime); break;
        default: continues = a.lastBarClosed == 0; break;
      }
    }
    if (continues) {
      KLINEREC& last = bars[t - 1];
      // The continued bar moves to the current day. Its volume is divided by unit right here,
      // because the later division covers appended bars only.
      last.time = day;
      const int32_t high = quote.high, low = quote.low;
      if (high > last.high) last.high = high;
      if (low < last.low) last.low = low;
      last.close = quote.last;
      last.volume = quote.volume / unit + a.carriedVolume;
      last.openInterest = quote.openInterest / unit;
      last.amount = static_cast<float>(quote.amount + a.carriedAmount);
    } else {
      if (t >= capacity) DropOldest(bars, &t, 1);
      KLINEREC& b = bars[t];
      b = KLINEREC{};
      b.time = day;
      b.open = quote.open;
      b.high = quote.high;
      b.low = quote.low;
      b.close = quote.last;
      b.settle = quote.averagePrice != 0 ? quote.averagePrice : quote.last;
      b.volume = quote.volume;
      b.openInterest = quote.openInterest;
      b.amount = static_cast<float>(quote.amount);
      appended = 1;
    }
  }
  if (unit != 1) {
    for (int i = t; i < t + appended; ++i) {
      bars[i].volume /= unit;
      if (DividesOpenInterest(m)) bars[i].openInterest /= unit;
    }
  }

  // One pass: normalise the times and drop every bar that is not later than the one kept
  // before it (the kept bar wins). The file bars before the last one came through the pass of
  // the build that read them; a rebuild without reload starts at the last, which it may have
  // continued.
  const CommonCalculator* calc = Calculator();
  auto normalised = [&](PackedTime time) {
    if (intraday) {
      // An hour past 23 belongs to the next day: 25:30 becomes 01:30 a day later.
      if (PackedHour(time) > 23) {
        PackedTime next = MakePackedTime(PackedYear(time), PackedMonth(time), PackedDay(time),
                                         PackedHour(time) - 24, PackedMinute(time));
        IncPackedTimeDay(next);
        return next;
      }
      return time;
    }
    return MakePackedTime(PackedYear(time), PackedMonth(time), PackedDay(time));
  };
  const int total = t + appended;
  int kept = reload ? 0 : std::max(t - 1, 0);
  int fileBars = t;
  for (int i = kept; i < total;) {
    const PackedTime time = normalised(bars[i].time);
    // Times 10, 20, 15, 20, 25 keep 10, 20 and 25: the inner loop skips the whole run that is not
    // later than the kept bar.
    if (kept > 0 && time <= bars[kept - 1].time) {
      const PackedTime keptTime = bars[kept - 1].time;
      int j = i + 1;
      while (j < total && normalised(bars[j].time) <= keptTime) ++j;
      // The dropped run reaches from the file bars into the new ones, so the last kept bar becomes
      // the base for later rebuilds and its volume and amount are carried.
      if (i < t && j > t) {
        a.lastBarClosed = 1;
        a.carriedVolume = bars[kept - 1].volume;
        a.carriedAmount = bars[kept - 1].amount;
      }
      // Only the file's share of the run is deducted: with t = 100, i = 98 and j = 101, two bars
      // go.
      if (i < t) fileBars -= std::min(j, t) - i;
      i = j;
      continue;
    }
    KLINEREC b = bars[i];
    b.time = time;
    b.open = Clean(calc, b.open);
    b.high = Clean(calc, b.high);
    b.low = Clean(calc, b.low);
    b.close = Clean(calc, b.close);
    b.settle = Clean(calc, b.settle);
    // kept never passes i, so the bars can be packed in place.
    bars[kept++] = b;
    ++i;
  }
  a.fileBarCount = fileBars;
  // Halves only the count the agent shows; the bars and fileBarCount stay whole for the next
  // rebuild.
  a.count = MainFormKH1Checked ? kept / 2 : kept;
  // If the oldest bars were dropped, the positions have shifted and changedFrom stays 0.
  if (!reload && t == filed) changedFrom = std::max(t - 1, 0);
  return 1;
}
