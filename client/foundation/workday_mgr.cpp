/*
 * Decides whether a date is a trading day for a market, which trading date a moment belongs to and
 * on which date that session began. Market properties come from a reader installed with
 * SetCalendarMarketReader, while holidays, extra working days and FridayEx minutes come from
 * profile files read by Load; without them the answers fall back to plain weekday rules or the
 * given date. Lookups digest the tables into per-thread day bits, which a process-wide change
 * counter invalidates. The list of markets whose opening day is their trading date is read
 * separately from usersetting.ini and checked against the file on each use.
 */
#include "client/foundation/workday_mgr.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/text.h"

namespace {

// A function-local static is built on first use, so a reader can be installed even during another
// file's static initialisation. Until then it is empty and every market counts as unknown.
CalendarMarketReader& MarketReader() {
  static CalendarMarketReader reader;
  return reader;
}

// The first manager constructed while this is null. Later ones do not replace it, and when it is
// destroyed no other live manager takes its place.
CWorkdayMgr* globalWorkdayMgr = nullptr;

// Bumped by every change an answer may depend on; kept answers carry the value they were made at.
std::atomic<uint64_t> g_calendarChanges{1};
// Relaxed ordering is enough for a version number, but it publishes no other data: seeing a new
// count does not order the table writes around it.
void NoteCalendarChange() { g_calendarChanges.fetch_add(1, std::memory_order_relaxed); }

constexpr char kUserSettingIni[] = "..\\cfg\\usersetting.ini";

// Exact key first; the profile files may spell a market in another case than the tables.
template <class Map>
const typename Map::mapped_type* FindName(const Map& map, const std::string& key) {
  auto it = map.find(key);
  if (it != map.end()) return &it->second;
  // The scan is linear and runs on each miss of the exact key; if several names differ only in
  // case, the first in map order wins. The returned pointer is valid only while the table is
  // unchanged.
  for (const auto& entry : map) {
    if (_stricmp(entry.first.c_str(), key.c_str()) == 0) return &entry.second;
  }
  return nullptr;
}

// A section has keys 01 to 12, one per month, each listing days. The entry 05=1,2,3 becomes the
// keys 0501, 0502 and 0503 with the values 1, 2 and 3.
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
      // Text that is no number gives 0 and a key such as 0500, which matches no real date.
      int32_t day = static_cast<int32_t>(std::atol(item.c_str()));
      char dayKey[32];
      std::snprintf(dayKey, sizeof dayKey, "%02d%02d", month, day);
      info.days[dayKey] = day;
    }
  }
  return info;
}

void ReadXDayFile(const char* file, std::map<std::string, CXDayInfo>& table) {
  // Clearing comes before the null check, so a null file name empties the table instead of keeping
  // the old one.
  table.clear();
  if (file == nullptr) return;
  for (const std::string& section : ReadProfileSectionNames(file)) {
    table[section] = ReadXDayInfo(section.c_str(), file);
  }
}

// 1440 is 24 * 60, so this holds for a market that closes at midnight or later.
bool RoundTheClock(const CalendarMarketValues& m) { return m.closeMinute >= 1440; }

}  // namespace

void SetCalendarMarketReader(CalendarMarketReader reader) {
  MarketReader() = std::move(reader);
  // Another reader may describe the same market number differently, so answers kept under the old
  // one must expire.
  NoteCalendarChange();
}

bool ReadCalendarMarket(uint8_t market, CalendarMarketValues& values) {
  const CalendarMarketReader& reader = MarketReader();
  return reader && reader(market, values);
}

std::vector<std::string> ReadProfileSectionNames(const char* file) {
  std::vector<char> buffer(1024);
  DWORD length;
  for (;;) {
    length = GetPrivateProfileSectionNamesA(buffer.data(), static_cast<DWORD>(buffer.size()), file);
    // The function reports the buffer size minus 2 when the names did not fit, for example 1022
    // for 1024 bytes. The buffer then grows and the whole list is read again.
    if (length != buffer.size() - 2) break;
    buffer.resize(buffer.size() + 1024);
  }
  std::vector<std::string> names;
  // Names lie one after another, each ended by a zero, so the step is the length plus one; an
  // empty name ends the list.
  for (DWORD i = 0; i < length && buffer[i] != '\0';) {
    names.emplace_back(&buffer[i]);
    i += static_cast<DWORD>(names.back().size()) + 1;
  }
  return names;
}

// Appends to out without clearing it. Delimiters inside quotes are ordinary text, and a backslash
// before a quote makes the quote literal. With a comma as delimiter, 1,,'2,3',\'4 gives the items
// 1 then 2,3 then '4.
void SplitQuotedList(const char* text, const char* delimiters, std::vector<std::string>& out) {
  if (text == nullptr) return;
  if (delimiters == nullptr) delimiters = "";
  std::string item;
  char quote = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    if (quote != 0) {
      // Inside quotes a backslash escapes only the kind of quote that opened them; before anything
      // else it is kept as text.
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
      // Empty items are dropped, so doubled or leading delimiters add nothing, and neither does an
      // empty pair of quotes.
      if (!item.empty()) out.push_back(item);
      item.clear();
    } else {
      item += c;
    }
  }
  // The last item has no delimiter after it. An unclosed quote simply runs to the end of the text
  // and is stored here too.
  if (!item.empty()) out.push_back(item);
}

bool CXDayInfo::Contains(const DateTimeRec& date) const {
  char key[32];
  std::snprintf(key, sizeof key, "%02d%02d", date.month, date.day);
  auto it = days.find(key);
  return it != days.end() && it->second == date.day;
}

// What the tables say of one market, by its short name: its FridayEx minute and, for the years
// last asked, a bit per month and day listed as holiday or extra working day.
struct CWorkdayMgr::MarketDays {
  // Bit d of element m - 1 stands for day d of month m, so bit 0 stays unused and day 31 still
  // fits 32 bits.
  struct Year {
    int year = 0;
    bool known = false;
    uint32_t holiday[12] = {};
    uint32_t extra[12] = {};
  };
  bool known = false;
  std::string shortName;
  int fridayEx = -1;
  // Two years are kept so that lookups moving back and forth across New Year do not rebuild the
  // bits each time; nextYear is the slot to overwrite next.
  Year years[2];
  int nextYear = 0;
};

namespace {

// Per thread, so that the const lookups stay safe wherever they are made.
struct KeptDays {
  const CWorkdayMgr* owner = nullptr;
  uint64_t change = 0;
  std::array<CWorkdayMgr::MarketDays*, 256> markets{};
};

// The days of a table entry as bits: Contains(date) for month 1-12 and day 1-31 is true exactly
// when the "%02d%02d" key of the date is there and holds the day.
void ListedDays(const CXDayInfo* info, uint32_t bits[12]) {
  // The array parameter is really a pointer, so its size has to be spelled out as twelve elements.
  std::memset(bits, 0, 12 * sizeof bits[0]);
  if (!info) return;
  for (const auto& [key, day] : info->days) {
    // Day numbers out of range give odd keys: day 101 in January makes 01101, day -1 makes 01-1.
    // Neither can equal the key of a valid date, so both are skipped.
    if (key.size() != 4) continue;
    bool digits = true;
    for (const char c : key) digits = digits && c >= '0' && c <= '9';
    if (!digits) continue;
    const int m = (key[0] - '0') * 10 + (key[1] - '0'), d = (key[2] - '0') * 10 + (key[3] - '0');
    // The range test keeps the index and the shift valid. Key 1005 with value 5 sets bit 5 of
    // bits[9].
    if (m >= 1 && m <= 12 && d >= 1 && d <= 31 && day == d) bits[m - 1] |= 1u << d;
  }
}

bool ReadMarketValues(uint8_t market, CalendarMarketValues& values) {
  // Set before the reader is called, so the reader can see it; the manager's own market lookups
  // all go through this function.
  values.skipTradingDate = true;
  return ReadCalendarMarket(market, values);
}

}  // namespace

CWorkdayMgr::CWorkdayMgr() {
  if (globalWorkdayMgr == nullptr) globalWorkdayMgr = this;
  NoteCalendarChange();
}

CWorkdayMgr::~CWorkdayMgr() {
  if (globalWorkdayMgr == this) globalWorkdayMgr = nullptr;
  // A later manager may be created at the same address, and the changed count keeps it from
  // matching answers kept for this one.
  NoteCalendarChange();
}

uint64_t CWorkdayMgr::ChangeCount() const {
  return g_calendarChanges.load(std::memory_order_relaxed);
}

// The reference points into this thread's store, and a later call may clear or refill the entry,
// so it must not be held across calls or handed to another thread.
CWorkdayMgr::MarketDays& CWorkdayMgr::DaysOf(uint8_t market, const std::string& shortName) const {
  thread_local KeptDays kept;
  thread_local std::array<MarketDays, 256> store;
  const uint64_t change = ChangeCount();
  // The counter starts at 1 and the kept value at 0, so a thread's first call finds a mismatch as
  // well.
  if (kept.owner != this || kept.change != change) {
    kept.owner = this;
    kept.change = change;
    for (MarketDays& d : store) d = MarketDays();
  }
  MarketDays& d = store[market];
  // The short name is compared because the reader may give the same market number another name
  // without the counter moving.
  if (!d.known || d.shortName != shortName) {
    d = MarketDays();
    d.known = true;
    d.shortName = shortName;
    const int32_t* value = FindName(fridayEx_, shortName);
    d.fridayEx = value != nullptr ? *value : -1;
  }
  return d;
}

int CWorkdayMgr::FridayExOf(uint8_t market, const std::string& shortName) const {
  return DaysOf(market, shortName).fridayEx;
}

CWorkdayMgr* CWorkdayMgr::Instance() { return globalWorkdayMgr; }

void CWorkdayMgr::Load(const char* holidayFile, const char* extraWorkdayFile,
                       const char* fridayExFile) {
  NoteCalendarChange();
  ReadXDayFile(holidayFile, holidays_);
  ReadXDayFile(extraWorkdayFile, extraWorkdays_);
  fridayEx_.clear();
  if (fridayExFile == nullptr) return;
  for (const std::string& section : ReadProfileSectionNames(fridayExFile)) {
    int flag = static_cast<int>(GetPrivateProfileIntA(section.c_str(), "Flag", 0, fridayExFile));
    int value = static_cast<int>(GetPrivateProfileIntA(section.c_str(), "Value", -1, fridayExFile));
    // A section counts only with a non-zero Flag and a non-negative Value; a missing Value reads
    // as -1 and is skipped.
    if (flag == 0 || value < 0) continue;
    // Value is written as hours and minutes, and a day's 1440 minutes are added: 230 becomes 2 *
    // 60 + 30 + 1440 = 1590. Stored values are therefore never below 1440, which leaves -1 free to
    // mean no entry.
    fridayEx_[section] = value / 100 * 60 + value % 100 + 1440;
  }
}

bool CWorkdayMgr::IsListed(const std::map<std::string, CXDayInfo>& table,
                           const std::string& shortName, const DateTimeRec& date) const {
  char key[64];
  std::snprintf(key, sizeof key, "%s-%04d", shortName.c_str(), date.year);
  const CXDayInfo* info = FindName(table, std::string(key));
  return info != nullptr && info->Contains(date);
}

// A listed holiday wins over a listed extra working day, and both win over the weekend rule. A
// market the reader does not know gets the weekend rule alone.
bool CWorkdayMgr::IsTradingDay(uint8_t market, const DateTimeRec& date) const {
  CalendarMarketValues m;
  if (ReadMarketValues(market, m)) {
    if (date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31) {
      MarketDays& days = DaysOf(market, m.shortName);
      MarketDays::Year* y = nullptr;
      for (MarketDays::Year& kept : days.years)
        if (kept.known && kept.year == date.year) y = &kept;
      if (!y) {
        // The two slots are filled in turn, so the year loaded longer ago is replaced. A year
        // without a section yields all-zero bits and is kept as well, which saves repeating the
        // failed search.
        y = &days.years[days.nextYear];
        days.nextYear ^= 1;
        char key[64];
        std::snprintf(key, sizeof key, "%s-%04d", m.shortName.c_str(), date.year);
        ListedDays(FindName(holidays_, std::string(key)), y->holiday);
        ListedDays(FindName(extraWorkdays_, std::string(key)), y->extra);
        y->year = date.year;
        y->known = true;
      }
      const uint32_t bit = 1u << date.day;
      if (y->holiday[date.month - 1] & bit) return false;
      if (y->extra[date.month - 1] & bit) return true;
    } else {
      // Dates outside these ranges have no bit, so they are looked up in the tables directly.
      if (IsListed(holidays_, m.shortName, date)) return false;
      if (IsListed(extraWorkdays_, m.shortName, date)) return true;
    }
  }
  return !date.IsWeekend();
}

bool CWorkdayMgr::OpenDayAsTradeDay(uint16_t marketId) {
  // The text is kept with the file's identity as the profile reader's own cache keys it (path,
  // device, inode, size, change times): a file written since, by anyone, is read again.
  struct Kept {
    bool known = false;
    std::string path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{}, changed{};
    char text[256] = {};
  };
  thread_local Kept kept;
  std::string path;
  struct stat st;
  // The identity is taken before the text is read, so a write in between leaves an outdated
  // identity and the next call reads again. If the file cannot be identified, nothing is kept and
  // each call reads the setting anew.
  const bool identified = kwin::MapPath(kUserSettingIni, path) && stat(path.c_str(), &st) == 0;
  const bool same = identified && kept.known && kept.path == path && kept.device == st.st_dev &&
                    kept.inode == st.st_ino && kept.size == st.st_size &&
                    kept.modified.tv_sec == st.st_mtim.tv_sec &&
                    kept.modified.tv_nsec == st.st_mtim.tv_nsec &&
                    kept.changed.tv_sec == st.st_ctim.tv_sec &&
                    kept.changed.tv_nsec == st.st_ctim.tv_nsec;
  if (!same) {
    // A thread's first read is no change; only replacing text that was kept counts. An edit of the
    // file is thus noticed when this function next runs, not when the file is written.
    if (kept.known) NoteCalendarChange();
    kept.known = false;
    GetPrivateProfileStringA("MktID", "OpenDayAsTradeDay", "", kept.text, sizeof kept.text,
                             kUserSettingIni);
    if (identified) {
      kept.known = true;
      kept.path = path;
      kept.device = st.st_dev;
      kept.inode = st.st_ino;
      kept.size = st.st_size;
      kept.modified = st.st_mtim;
      kept.changed = st.st_ctim;
    }
  }
  const char* text = kept.text;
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
      // Without the cap 4294967316 would wrap to 20 in 32 bits. From 0x10000 the next step reaches
      // at most 655369, which fits and is capped again.
      if (number > 0xFFFF) number = 0x10000;
    }
    if (number == marketId) return true;
  }
  return false;
}

// An unknown market gets the moment back with its time; otherwise the time is cleared. For a
// round-the-clock market that has a FridayEx entry and is not listed in OpenDayAsTradeDay, Friday
// 17 May 2024 moves one day and then two, to Monday 20 May, and Saturday 18 May moves one and one
// to the same Monday.
DateTimeRec CWorkdayMgr::GetTradingDate(uint8_t market, const DateTimeRec& when) const {
  CalendarMarketValues m;
  if (!ReadMarketValues(market, m)) return when;
  DateTimeRec result = when;
  result.ClearTime();
  if (!RoundTheClock(m)) return result;
  if (!OpenDayAsTradeDay(m.id)) result.NextDay();
  if (FridayExOf(market, m.shortName) >= 0) {
    // The weekday comes from the original moment, not from result, which may already have moved on
    // by a day.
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

// Steps back the way GetTradingDate steps forward: under the same conditions Monday 20 May 2024
// goes back one day and then two, to Friday 17 May. A Sunday goes back one and one, also to
// Friday.
DateTimeRec CWorkdayMgr::GetSessionStartDate(uint8_t market, const DateTimeRec& tradingDate) const {
  CalendarMarketValues m;
  if (!ReadMarketValues(market, m)) return tradingDate;
  DateTimeRec result = tradingDate;
  result.ClearTime();
  if (!RoundTheClock(m)) return result;
  if (!OpenDayAsTradeDay(m.id)) result.PrevDay();
  if (FridayExOf(market, m.shortName) >= 0) {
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

// Returns -1 both for an unknown market and for one without a FridayEx entry, so a caller cannot
// tell the two apart.
int CWorkdayMgr::GetFridayEx(uint8_t market) const {
  CalendarMarketValues m;
  if (!ReadMarketValues(market, m)) return -1;
  return FridayExOf(market, m.shortName);
}
