#include "client/foundation/refer_mgr.h"

#include <cstdio>
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/workday_mgr.h"
#include "platform/win32/profile.h"
#include "platform/win32/text.h"

namespace {

const char kTimeZoneFile[] = "..\\cfg\\TimeZone.ini";
const char kDaylightFile[] = "..\\cfg\\daylight.ini";
const char kExchangeTime[] = "交易所";
constexpr int kNoZone = -24;

CReferMgr* globalReferMgr = nullptr;

CReferInfo BuiltInEntry() {
  CReferInfo entry;
  entry.zone = kNoZone;
  entry.name = kExchangeTime;
  return entry;
}

CDaylightInfo ReadRule(const char* section, const char* file) {
  CDaylightInfo rule;
  rule.begin = static_cast<int32_t>(GetPrivateProfileIntA(section, "begin", 0, file));
  rule.end = static_cast<int32_t>(GetPrivateProfileIntA(section, "end", 0, file));
  rule.bias = static_cast<int32_t>(GetPrivateProfileIntA(section, "bias", 0, file));
  return rule;
}

int32_t DateNumber(int year, int month, int day) { return year * 10000 + month * 100 + day; }

PackedTime WithHour(PackedTime t, int hour) {
  return (t & ~(uint32_t{0x1F} << 6)) | (static_cast<uint32_t>(hour) & 0x1F) << 6;
}

bool PackedStepValid(PackedTime t) {
  int month = PackedMonth(t);
  return month >= 1 && month <= 12 && PackedDay(t) >= 1 && PackedHour(t) <= 23 &&
         PackedMinute(t) <= 59;
}

// The one-hour daylight shift; the date moves when the hour crosses midnight.
PackedTime DaylightStep(PackedTime t, bool add, const CDaylightInfo& rule) {
  if (!rule.AppliesTo(DateNumber(PackedYear(t), PackedMonth(t), PackedDay(t)))) return t;
  if (!PackedStepValid(t)) return t;
  int hour = PackedHour(t);
  if (add) {
    if (hour == 23) {
      IncPackedTimeDay(t);
      return WithHour(t, 0);
    }
    return WithHour(t, hour + 1);
  }
  if (hour == 0) {
    DecPackedTimeDay(t);
    return WithHour(t, 23);
  }
  return WithHour(t, hour - 1);
}

int FridayExOf(uint8_t market) {
  const CWorkdayMgr* calendar = CWorkdayMgr::Instance();
  return calendar != nullptr ? calendar->GetFridayEx(market) : -1;
}

// Calendar form: normalise the trading time, shift by the rule, then by the zones.
DateTimeRec ConvertRecord(const DateTimeRec& in, int from, int to, bool addDaylight,
                          const CDaylightInfo* rule, int fridayEx) {
  DateTimeRec r;
  TradeTimeToCalendar(r, in, fridayEx);
  if (from == kNoZone || to == kNoZone) return r;
  if (rule != nullptr && rule->AppliesTo(DateNumber(r.year, r.month, r.day))) {
    if (addDaylight) {
      r.NextTradeHour();
    } else {
      r.PrevHour();
    }
  }
  int h = to + r.hour - from;
  // Loops rather than one step, so that no zone pair can leave an hour outside 0-23.
  while (h > 23) {
    r.NextDay();
    h -= 24;
  }
  while (h < 0) {
    r.PrevDay();
    h += 24;
  }
  r.hour = h;
  return r;
}

int WrapHour(int h) {
  while (h > 23) h -= 24;
  while (h < 0) h += 24;
  return h;
}

}  // namespace

CReferMgr::CReferMgr() {
  refs.push_back(BuiltInEntry());
  if (globalReferMgr == nullptr) globalReferMgr = this;
}

CReferMgr::~CReferMgr() {
  if (globalReferMgr == this) globalReferMgr = nullptr;
}

CReferMgr* CReferMgr::Instance() { return globalReferMgr; }

void CReferMgr::Load() {
  int total = static_cast<int>(GetPrivateProfileIntA("Parameter", "TotalNum", 0, kTimeZoneFile));
  refs.clear();
  refs.push_back(BuiltInEntry());
  for (int i = 1; i <= total; ++i) {
    char section[32];
    std::snprintf(section, sizeof section, "Refer%d", i);
    char name[32];
    GetPrivateProfileStringA(section, "Name", "", name, sizeof name, kTimeZoneFile);
    if (name[0] == '\0') continue;
    CReferInfo entry;
    entry.zone = static_cast<int32_t>(GetPrivateProfileIntA(section, "TimeZone", 0, kTimeZoneFile));
    entry.name = name;
    entry.rule = ReadRule(section, kTimeZoneFile);
    refs.push_back(entry);
  }
  int selected = ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "TimeZone", 0);
  current = selected >= 0 && selected < GetCount() ? selected : 0;

  rules.clear();
  for (const std::string& section : ReadProfileSectionNames(kDaylightFile)) {
    rules[section] = ReadRule(section.c_str(), kDaylightFile);
  }
}

void CReferMgr::SetCurrent(int index) {
  current = index >= 0 && index < GetCount() ? index : 0;
  ConfigureMgr::GetInstance()->SetInt(0, "Parameter", "TimeZone", current);
}

const char* CReferMgr::GetName(int index) const {
  if (index < 0 || index >= GetCount()) index = 0;
  return refs[index].name.c_str();
}

int CReferMgr::GetMarketZoneName(uint8_t market, char* buffer, int size) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return 0;
  if (buffer == nullptr) {
    char name[256];
    GetPrivateProfileStringA(m.shortName.c_str(), "Name", kExchangeTime, name, sizeof name,
                             kTimeZoneFile);
    return name[0] != '\0' ? 1 : 0;
  }
  if (size <= 0) return 0;
  return static_cast<int>(GetPrivateProfileStringA(m.shortName.c_str(), "Name", kExchangeTime,
                                                   buffer, static_cast<DWORD>(size),
                                                   kTimeZoneFile));
}

const CDaylightInfo* CReferMgr::GetDaylightRule(uint8_t market) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return nullptr;
  auto it = rules.find(m.shortName);
  if (it != rules.end()) return &it->second;
  for (const auto& entry : rules) {
    if (_stricmp(entry.first.c_str(), m.shortName.c_str()) == 0) return &entry.second;
  }
  return nullptr;
}

PackedTime CReferMgr::ConvertZone(PackedTime in, int from, int to, bool addDaylight,
                                  const CDaylightInfo* rule) const {
  if (from == kNoZone || to == kNoZone) return in;
  PackedTime t = rule != nullptr ? DaylightStep(in, addDaylight, *rule) : in;
  int h = to + PackedHour(t) - from;
  while (h > 23) {
    IncPackedTimeDay(t);
    h -= 24;
  }
  while (h < 0) {
    DecPackedTimeDay(t);
    h += 24;
  }
  return WithHour(t, h);
}

PackedTime CReferMgr::MarketToRefTime(uint8_t market, PackedTime t) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return t;
  return ConvertZone(t, m.zone, RefZone(), false, GetDaylightRule(market));
}

PackedTime CReferMgr::MarketToUtcTime(uint8_t market, PackedTime t) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return t;
  return ConvertZone(t, m.zone, 0, false, GetDaylightRule(market));
}

PackedTime CReferMgr::UtcToMarketTime(uint8_t market, PackedTime t) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return t;
  return ConvertZone(t, 0, m.zone, true, GetDaylightRule(market));
}

PackedTime CReferMgr::UtcToRefTime(PackedTime t) const {
  return ConvertZone(t, 0, RefZone(), true, &refs[current].rule);
}

DateTimeRec CReferMgr::RefToMarketRec(uint8_t market, const DateTimeRec& t) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return t;
  return ConvertRecord(t, RefZone(), m.zone, true, GetDaylightRule(market), FridayExOf(market));
}

DateTimeRec CReferMgr::UtcToMarketRec(uint8_t market, const DateTimeRec& t) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return t;
  return ConvertRecord(t, 0, m.zone, true, GetDaylightRule(market), FridayExOf(market));
}

DateTimeRec CReferMgr::TradeTimeToRef(uint8_t market, const DateTimeRec& t) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) {
    DateTimeRec r;
    TradeTimeToCalendar(r, t, FridayExOf(0));
    return r;
  }
  return ConvertRecord(t, m.zone, RefZone(), false, GetDaylightRule(market), FridayExOf(market));
}

int CReferMgr::MarketToRefHour(uint8_t market, int hour) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return hour;
  if (m.zone == kNoZone || RefZone() == kNoZone) return hour;
  const CDaylightInfo* rule = GetDaylightRule(market);
  const DateTimeRec& d = m.tradingDate;
  if (rule != nullptr && rule->AppliesTo(DateNumber(d.year, d.month, d.day))) --hour;
  return WrapHour(RefZone() + hour - m.zone);
}

TickTime CReferMgr::MarketToRefClock(uint8_t market, TickTime t) const {
  int hour = TickHour(t);
  while (hour >= 24) hour -= 24;
  hour = MarketToRefHour(market, hour);
  return (t & ~(uint32_t{0x3F} << 12)) | (static_cast<uint32_t>(hour) & 0x3F) << 12;
}
