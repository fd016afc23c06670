#include "client/market/market_clock.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "platform/win32/time.h"

namespace {

const MKTTYPE* TypeEntry(const TMarketData& m, int typeIndex) {
  if (typeIndex < 0 || typeIndex >= std::min<int>(m.Info.typeCount, kMaxTypeEntries)) return nullptr;
  return &m.Info.types[typeIndex];
}

int SessionCount(const MKTTYPE& t) { return std::min<int>(t.sessionCount, kMaxSessions); }

int MinuteOf(const DateTimeRec& t) { return t.hour * 60 + t.minute; }

void SetMinuteOfDay(TMarketData& m) {
  m.MinuteOfDay = static_cast<uint16_t>(MinuteOf(m.MarketTime));
  UpdateTrendIndexes(m);
}

}  // namespace

int CalcTrendPointCount(const TMarketData& market, int typeIndex) {
  const MKTTYPE* t = TypeEntry(market, typeIndex);
  if (!t) return 0;
  int points = 0;
  for (int s = 0; s < SessionCount(*t); ++s) points += t->sessionClose[s] - t->sessionOpen[s];
  return points;
}

int MinuteToIndex(const TMarketData& market, int minute, int typeIndex) {
  const MKTTYPE* t = TypeEntry(market, typeIndex);
  if (!t) return 0;
  const int sessions = SessionCount(*t);
  int index = 0;
  for (int i = 0; i < sessions; ++i) {
    const int open = t->sessionOpen[i], close = t->sessionClose[i];
    if (open >= minute) break;
    if (minute < close) {
      index += minute - open;
      break;
    }
    if (i + 1 < sessions && minute < (close + t->sessionOpen[i + 1]) / 2) {
      index += close - 1 - open;
      break;
    }
    index += close - open;
  }
  const int points = CalcTrendPointCount(market, typeIndex);
  if (index >= points) index = points - 1;
  return std::max(index, 0);
}

int IndexToMinute(const TMarketData& market, int index, int typeIndex) {
  const MKTTYPE* t = TypeEntry(market, typeIndex);
  const int points = CalcTrendPointCount(market, typeIndex);
  if (!t || points <= 0) return 0;
  index = std::clamp(index, 0, points - 1);
  const int sessions = SessionCount(*t);
  for (int i = 0; i < sessions; ++i) {
    const int length = t->sessionClose[i] - t->sessionOpen[i];
    if (index < length) return t->sessionOpen[i] + index;
    index -= length;
  }
  return t->sessionClose[sessions - 1] - 1;
}

int UpdateTrendIndexes(TMarketData& market) {
  const int types = std::min<int>(market.Info.typeCount, kMaxTypeEntries);
  for (int e = 0; e < types; ++e)
    market.Info.types[e].trendIndex = static_cast<uint16_t>(MinuteToIndex(market, market.MinuteOfDay, e));
  return types;
}

bool IsRoundTheClock(const TMarketData& market) { return market.Info.closeMinute >= 1440; }

bool InOpenClose(const TMarketData& market, int minute) {
  return market.Info.openMinute <= minute && minute < market.Info.closeMinute;
}

int GetFridayExValue(const TMarketData& market) {
  const CWorkdayMgr* calendar = CWorkdayMgr::Instance();
  return calendar ? calendar->GetFridayEx(market.MarketIndex) : -1;
}

int InitClock(TMarketData& market) {
  DateTimeRec t;
  t.FromPacked(SystemNow);
  if (const CReferMgr* zones = CReferMgr::Instance()) t = zones->UtcToMarketRec(market.MarketIndex, t);
  if (IsRoundTheClock(market)) {
    const int m = MinuteOf(t), open = market.Info.openMinute, close = market.Info.closeMinute;
    const int next = m + 1440;
    // At the close minute itself the clock stands at the close of the session just ended.
    if ((m < open || m >= close) && ((next >= open && next < close) || next >= close)) {
      t.hour += 24;
      t.PrevDay();
    }
    const int f = GetFridayExValue(market);
    if (f >= 0) {
      const int dow = t.DayOfWeek();
      const int hm = MinuteOf(t);
      auto atFridayEx = [&] {
        t.hour = f / 60;
        t.minute = f % 60;
        t.second = 0;
      };
      if (dow == 0 && hm < f) {
        t.PrevDay();
        t.PrevDay();
        atFridayEx();
      } else if (dow == 6) {
        t.PrevDay();
        atFridayEx();
      } else if (dow == 5 && hm >= f) {
        atFridayEx();
      }
    }
  }
  market.MarketTime = t;
  SetMinuteOfDay(market);
  return std::min<int>(market.Info.typeCount, kMaxTypeEntries);
}

void SetServerTime(TMarketData& market, const DateTimeRec& time) {
  market.MarketTime = time;
  market.LastServerTime = time;
  market.LastServerTick = GetTickCount();
  SetMinuteOfDay(market);
}

namespace {

// The last server time moved on by the time elapsed since it was set.
DateTimeRec ElapsedClock(const TMarketData& market) {
  DateTimeRec r = market.LastServerTime;
  // The whole elapsed time is added, not only its seconds: between pushes the clock keeps
  // the right minute instead of stopping 59 seconds after the last server time.
  const uint32_t elapsed = (GetTickCount() - market.LastServerTick) / 1000;
  int64_t seconds = r.second + int64_t{elapsed};
  int64_t minutes = r.minute + seconds / 60;
  r.second = static_cast<int>(seconds % 60);
  int64_t hours = r.hour + minutes / 60;
  r.minute = static_cast<int>(minutes % 60);
  while (hours >= 48) {
    hours -= 24;
    r.NextDay();
  }
  r.hour = static_cast<int>(hours);
  return r;
}

}  // namespace

bool AdvanceClock(TMarketData& market, int hhmmss) {
  if (market.MarketState != 2) return false;
  DateTimeRec r = market.LastServerTime;
  if (hhmmss) {
    r.hour = hhmmss / 10000;
    r.minute = hhmmss % 10000 / 100;
    r.second = hhmmss % 100;
  } else {
    r = ElapsedClock(market);
  }
  if (!(r > market.MarketTime)) return false;
  market.MarketTime = r;
  SetMinuteOfDay(market);
  return true;
}

DateTimeRec GetTradingDateOf(const TMarketData& market, const DateTimeRec& time) {
  const CWorkdayMgr* calendar = CWorkdayMgr::Instance();
  if (!calendar) {
    DateTimeRec d = time;
    d.ClearTime();
    return d;
  }
  return calendar->GetTradingDate(market.MarketIndex, time);
}

DateTimeRec GetMarketTradingDate(const TMarketData& market) { return GetTradingDateOf(market, market.MarketTime); }
DateTimeRec GetSessionTradingDate(const TMarketData& market) { return GetTradingDateOf(market, market.SessionDate); }

namespace {

bool CalendarTradingDay(uint8_t marketIndex, const DateTimeRec& date) {
  const CWorkdayMgr* calendar = CWorkdayMgr::Instance();
  if (calendar) return calendar->IsTradingDay(marketIndex, date);
  const int dow = date.DayOfWeek();
  return dow != 0 && dow != 6;
}

}  // namespace

DateTimeRec ClockNow(const TMarketData& market) {
  const DateTimeRec r = ElapsedClock(market);
  return r > market.MarketTime ? r : market.MarketTime;
}

bool TypeTradesAt(const TMarketData& market, int typeIndex, const DateTimeRec& time) {
  const MKTTYPE* t = TypeEntry(market, typeIndex);
  if (!t || !CalendarTradingDay(market.MarketIndex, GetTradingDateOf(market, time))) return false;
  const int minute = MinuteOf(time);
  for (int s = 0; s < SessionCount(*t); ++s)
    if (t->sessionOpen[s] <= minute && minute < t->sessionClose[s]) return true;
  return false;
}

void UpdateSessionDate(TMarketData& market) {
  DateTimeRec d = market.MarketTime;
  d.ClearTime();
  if (market.MinuteOfDay < market.Info.openMinute) d.PrevDay();
  // A calendar that lists no trading day at all must not hang the load: a year back is enough.
  for (int step = 0; step < 366 && !CalendarTradingDay(market.MarketIndex, GetTradingDateOf(market, d)); ++step)
    d.PrevDay();
  market.SessionDate = d;
}

bool IsTradingNow(const TMarketData& market) {
  return CalendarTradingDay(market.MarketIndex, GetMarketTradingDate(market)) &&
         InOpenClose(market, market.MinuteOfDay);
}

bool IsInTypeSession(const TMarketData& market, int typeIndex) {
  const MKTTYPE* t = TypeEntry(market, typeIndex);
  if (!t) return false;
  for (int s = 0; s < SessionCount(*t); ++s)
    if (t->sessionOpen[s] <= market.MinuteOfDay && market.MinuteOfDay < t->sessionClose[s]) return true;
  return false;
}

bool IsInSession(const TMarketData& market) {
  if (!CalendarTradingDay(market.MarketIndex, GetMarketTradingDate(market))) return false;
  const int types = std::min<int>(market.Info.typeCount, kMaxTypeEntries);
  for (int e = 0; e < types; ++e)
    if (IsInTypeSession(market, e)) return true;
  return false;
}

bool IsBeforeTypeOpen(const TMarketData& market, int typeIndex) {
  const MKTTYPE* t = TypeEntry(market, typeIndex);
  return t && SessionCount(*t) > 0 && market.MinuteOfDay < t->sessionOpen[0];
}

DateTimeRec GetSessionStartDateOfKey(const STKMS& key, const DateTimeRec& date) {
  const CWorkdayMgr* calendar = CWorkdayMgr::Instance();
  if (!calendar) {
    DateTimeRec d = date;
    d.ClearTime();
    return d;
  }
  return calendar->GetSessionStartDate(static_cast<uint8_t>(key.market), date);
}

bool IsTradingDay(const STKMS& key, const DateTimeRec& date) {
  return CalendarTradingDay(static_cast<uint8_t>(key.market), date);
}

bool IsInWeekendBreak(const TMarketData& market, const DateTimeRec& time) {
  const int f = GetFridayExValue(market);
  if (!IsRoundTheClock(market) || f < 0) return false;
  const int dow = time.DayOfWeek();
  return dow == 6 || (dow == 0 && MinuteOf(time) < f);
}

void InstallMarketCalendarReader() {
  SetCalendarMarketReader([](uint8_t index, CalendarMarketValues& v) {
    if (index >= MarketCount || !MarketTable[index]) return false;
    const TMarketData& m = *MarketTable[index];
    v.shortName.assign(m.Info.shortName, strnlen(m.Info.shortName, sizeof m.Info.shortName));
    v.zone = m.Info.timeZone;
    v.id = static_cast<uint16_t>(m.MarketId);
    v.closeMinute = m.Info.closeMinute;
    // The trading date asks the calendar, which reads these values again: the inner read
    // leaves the date empty rather than recursing.
    static thread_local bool reading = false;
    if (!reading && !v.skipTradingDate) {
      reading = true;
      v.tradingDate = GetMarketTradingDate(m);
      reading = false;
    } else {
      v.tradingDate = DateTimeRec();
    }
    return true;
  });
}
