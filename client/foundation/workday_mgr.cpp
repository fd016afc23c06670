#include "client/foundation/workday_mgr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/profile.h"
#include "platform/win32/text.h"

namespace {

CalendarMarketReader& MarketReader() {
  static CalendarMarketReader reader;
  return reader;
}

CWorkdayMgr* globalWorkdayMgr = nullptr;

// Exact key first; the profile files may spell a market in another case than the tables.
template <class Map>
const typename Map::mapped_type* FindName(const Map& map, const std::string& key) {
  auto it = map.find(key);
  if (it != map.end()) return &it->second;
  for (const auto& entry : map) {
    if (_stricmp(entry.first.c_str(), key.c_str()) == 0) return &entry.second;
  }
  return nullptr;
}

CXDayInfo ReadXDayInfo(const char* section, const char* file) {
  CXDayInfo info;
  for (int month = 1; month <= 12; ++month) {
    char key[8];
    std::snprintf(key, sizeof key, "%02d", month);
    char value[1024];
    GetPrivateProfileStringA(section, key, "", value, sizeof value, file);
    if (value[0] == '\0') continue;
    std::vector<std::string> items;
    SplitQuotedList(value, ",", items);
    for (const std::string& item : items) {
      int32_t day = static_cast<int32_t>(std::atol(item.c_str()));
      char dayKey[32];
      std::snprintf(dayKey, sizeof dayKey, "%02d%02d", month, day);
      info.days[dayKey] = day;
    }
  }
  return info;
}

void ReadXDayFile(const char* file, std::map<std::string, CXDayInfo>& table) {
  table.clear();
  if (file == nullptr) return;
  for (const std::string& section : ReadProfileSectionNames(file)) {
    table[section] = ReadXDayInfo(section.c_str(), file);
  }
}

bool RoundTheClock(const CalendarMarketValues& m) { return m.closeMinute >= 1440; }

}  // namespace

void SetCalendarMarketReader(CalendarMarketReader reader) { MarketReader() = std::move(reader); }

bool ReadCalendarMarket(uint8_t market, CalendarMarketValues& values) {
  const CalendarMarketReader& reader = MarketReader();
  return reader && reader(market, values);
}

std::vector<std::string> ReadProfileSectionNames(const char* file) {
  std::vector<char> buffer(1024);
  DWORD length;
  for (;;) {
    length = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()), file);
    if (length != buffer.size() - 2) break;
    buffer.resize(buffer.size() + 1024);
  }
  std::vector<std::string> names;
  for (DWORD i = 0; i < length && buffer[i] != '\0';) {
    names.emplace_back(&buffer[i]);
    i += static_cast<DWORD>(names.back().size()) + 1;
  }
  return names;
}

void SplitQuotedList(const char* text, const char* delimiters, std::vector<std::string>& out) {
  if (text == nullptr) return;
  if (delimiters == nullptr) delimiters = "";
  std::string item;
  char quote = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    if (quote != 0) {
      if (c == '\\' && p[1] == quote) {
        item += quote;
        ++p;
      } else if (c == quote) {
        quote = 0;
      } else {
        item += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\' && (p[1] == '\'' || p[1] == '"')) {
      item += p[1];
      ++p;
    } else if (std::strchr(delimiters, c) != nullptr) {
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  if (!item.empty()) out.push_back(item);
}

bool CXDayInfo::Contains(const DateTimeRec& date) const {
  char key[32];
  std::snprintf(key, sizeof key, "%02d%02d", date.month, date.day);
  auto it = days.find(key);
  return it != days.end() && it->second == date.day;
}

CWorkdayMgr::CWorkdayMgr() {
  if (globalWorkdayMgr == nullptr) globalWorkdayMgr = this;
}

CWorkdayMgr::~CWorkdayMgr() {
  if (globalWorkdayMgr == this) globalWorkdayMgr = nullptr;
}

CWorkdayMgr* CWorkdayMgr::Instance() { return globalWorkdayMgr; }

void CWorkdayMgr::Load(const char* holidayFile, const char* extraWorkdayFile,
                       const char* fridayExFile) {
  ReadXDayFile(holidayFile, holidays);
  ReadXDayFile(extraWorkdayFile, extraWorkdays);
  fridayEx.clear();
  if (fridayExFile == nullptr) return;
  for (const std::string& section : ReadProfileSectionNames(fridayExFile)) {
    int flag = static_cast<int>(GetPrivateProfileIntA(section.c_str(), "Flag", 0, fridayExFile));
    int value = static_cast<int>(GetPrivateProfileIntA(section.c_str(), "Value", -1, fridayExFile));
    if (flag == 0 || value < 0) continue;
    fridayEx[section] = value / 100 * 60 + value % 100 + 1440;
  }
}

bool CWorkdayMgr::IsListed(const std::map<std::string, CXDayInfo>& table,
                           const std::string& shortName, const DateTimeRec& date) const {
  char key[64];
  std::snprintf(key, sizeof key, "%s-%04d", shortName.c_str(), date.year);
  const CXDayInfo* info = FindName(table, std::string(key));
  return info != nullptr && info->Contains(date);
}

bool CWorkdayMgr::IsTradingDay(uint8_t market, const DateTimeRec& date) const {
  CalendarMarketValues m;
  if (ReadCalendarMarket(market, m)) {
    if (IsListed(holidays, m.shortName, date)) return false;
    if (IsListed(extraWorkdays, m.shortName, date)) return true;
  }
  return !date.IsWeekend();
}

bool CWorkdayMgr::OpenDayAsTradeDay(uint16_t marketId) {
  char text[256];
  GetPrivateProfileStringA("MktID", "OpenDayAsTradeDay", "", text, sizeof text,
                           "..\\cfg\\usersetting.ini");
  // Whole numbers only: a substring test would take id 20 as listed in "2000".
  for (const char* p = text; *p != '\0';) {
    if (*p < '0' || *p > '9') {
      ++p;
      continue;
    }
    // Capped above the id range, so a long number never wraps onto an id.
    uint32_t number = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      number = number * 10 + static_cast<uint32_t>(*p - '0');
      if (number > 0xFFFF) number = 0x10000;
    }
    if (number == marketId) return true;
  }
  return false;
}

DateTimeRec CWorkdayMgr::GetTradingDate(uint8_t market, const DateTimeRec& when) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return when;
  DateTimeRec result = when;
  result.ClearTime();
  if (!RoundTheClock(m)) return result;
  if (!OpenDayAsTradeDay(m.id)) result.NextDay();
  if (GetFridayEx(market) >= 0) {
    int weekday = when.DayOfWeek();
    if (weekday == 5) {
      result.NextDay();
      result.NextDay();
    } else if (weekday == 6) {
      result.NextDay();
    }
  }
  return result;
}

DateTimeRec CWorkdayMgr::GetSessionStartDate(uint8_t market, const DateTimeRec& tradingDate) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return tradingDate;
  DateTimeRec result = tradingDate;
  result.ClearTime();
  if (!RoundTheClock(m)) return result;
  if (!OpenDayAsTradeDay(m.id)) result.PrevDay();
  if (GetFridayEx(market) >= 0) {
    int weekday = tradingDate.DayOfWeek();
    if (weekday == 1) {
      result.PrevDay();
      result.PrevDay();
    } else if (weekday == 0) {
      result.PrevDay();
    }
  }
  return result;
}

int CWorkdayMgr::GetFridayEx(uint8_t market) const {
  CalendarMarketValues m;
  if (!ReadCalendarMarket(market, m)) return -1;
  const int32_t* value = FindName(fridayEx, m.shortName);
  return value != nullptr ? *value : -1;
}
