// The data requests of the request client: each turns a wish of the market model or a view into a
// queued request after checking the user's right, the queue and what the local file already
// holds; the blocking finance and version exchanges of the login phase; and the merge of received
// bars into a bar file.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/dir_path.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/file_access.h"
#include "client/foundation/refer_mgr.h"
#include "client/market/kline_files.h"
#include "client/market/market_clock.h"
#include "client/market/market_lookup.h"
#include "client/market/tick_trend_files.h"
#include "client/net/blocking_reply.h"
#include "client/net/normal_clnt.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/module.h"
#include "platform/win32/path.h"
#include "platform/win32/process.h"
#include "platform/win32/time.h"

namespace {

constexpr int kBarSize = sizeof(KLINEREC);
// Two leading bytes, the 4-byte time and 40 bytes of values; FromServerBar takes them apart.
constexpr int kServerBarSize = 46;
// Enough bars to hold one whole trading day of minutes with room to spare.
constexpr int kLastDayWindow = 1444;
constexpr int kMinutesPerDay = 1440;
constexpr int kDayBarsCut = 5;
constexpr int kTickHeadSize = sizeof(TICKFILEHEAD);
constexpr int kTrendHeadSize = sizeof(TRENDHEAD);
constexpr uint8_t kFinanceReply = 14;
constexpr int kFinanceHeadSize = 9;
// The 2-byte row number and the 32 bytes of values behind it.
constexpr int kFinanceRecordSize = 34;
constexpr int kFinanceValuesSize = 32;
constexpr uint8_t kVersionReply = 'F';
constexpr int kVersionTextMax = 11;
constexpr int kPasswordMax = 11;
// The weekday rule alone ends any walk back within a week; this only stops a broken calendar.
constexpr int kMaxDaysBack = 366;
// The low 11 bits hold the hour and minute, the bits above them the date. Clearing them gives
// midnight of the same day, the form in which day bars are stored.
constexpr PackedTime kTimeOfDayBits = 0x7FF;

// Closes the handle on every way out of a block, exceptions included. It cannot be copied, or two
// guards would close one handle.
struct FileGuard {
  int h;
  explicit FileGuard(int handle) : h(handle) {}
  ~FileGuard() { FileClose(h); }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
};

int CompareDate(const DateTimeRec& a, const DateTimeRec& b) {
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  if (a.month != b.month) return a.month < b.month ? -1 : 1;
  if (a.day != b.day) return a.day < b.day ? -1 : 1;
  return 0;
}

bool SamePackedDate(PackedTime a, PackedTime b) { return (a >> 11) == (b >> 11); }

// ---- File times ------------------------------------------------------------------------------
// The bar files' write time is part of their meaning: the date they were last brought up to date.

bool GetWriteTime(const char* path, FILETIME& out) {
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // False covers a missing file as well as one that cannot be opened. GetKLineRange takes it as no
  // history, CutLastDay as nothing to cut.
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL got = GetFileTime(h, nullptr, nullptr, &out);
  CloseHandle(h);
  return got != FALSE;
}

bool SetWriteTime(const char* path, const FILETIME& t) {
  HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL set = SetFileTime(h, nullptr, nullptr, &t);
  CloseHandle(h);
  return set != FALSE;
}

PackedTime UtcPackedOf(const FILETIME& t) {
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&t, &st)) return 0;
  return MakePackedTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
}

FILETIME FileTimeOfUtc(PackedTime t) {
  SYSTEMTIME st = {};
  st.wYear = static_cast<WORD>(PackedYear(t));
  st.wMonth = static_cast<WORD>(PackedMonth(t));
  st.wDay = static_cast<WORD>(PackedDay(t));
  st.wHour = static_cast<WORD>(PackedHour(t));
  st.wMinute = static_cast<WORD>(PackedMinute(t));
  FILETIME f = {};
  SystemTimeToFileTime(&st, &f);
  return f;
}

// A market's calendar time on its trading clock (hours 24-47 for a session past midnight).
void ToTradingClock(const TMarketData& m, DateTimeRec& d) {
  const int night = IsRoundTheClock(m) ? 1 : 0;
  // closeMinute counts past 1440 for a session that ends after midnight. With 1590 (02:30), 01:00
  // gives 60 + 1440 = 1500 and is the morning part; 20:00 gives 1200 + 1440 = 2640 and is not.
  const int boundary = m.Info.closeMinute;
  // The Friday rule is for the Monday morning that ends a Friday session; on a Monday evening it
  // would date the new session back to the Saturday before.
  const bool morning = night && d.hour * 60 + d.minute + 1440 < boundary;
  CalendarToTradeTime(d, d, morning ? GetFridayExValue(m) : 0, night, boundary);
}

// A file write time (UTC) as the market's trading date-time.
DateTimeRec TradeTimeOf(const TMarketData& m, const FILETIME& written) {
  // From UTC to the market's zone, then to its trading clock. Without a CReferMgr the zone step is
  // left out, here and in MarketNowAsWriteTime alike, so the two still match.
  PackedTime t = UtcPackedOf(written);
  if (const CReferMgr* zones = CReferMgr::Instance()) t = zones->UtcToMarketTime(m.MarketIndex, t);
  DateTimeRec d;
  d.FromPacked(t);
  ToTradingClock(m, d);
  return d;
}

// The market's current time as a file write time.
FILETIME MarketNowAsWriteTime(const TMarketData& m) {
  // Starts from the market's clock and not the computer's, so that TradeTimeOf later reads back
  // the trading date of the update even if this computer's clock is off.
  DateTimeRec calendar;
  TradeTimeToCalendar(calendar, m.MarketTime, GetFridayExValue(m));
  PackedTime t = calendar.ToPacked();
  if (const CReferMgr* zones = CReferMgr::Instance()) t = zones->MarketToUtcTime(m.MarketIndex, t);
  return FileTimeOfUtc(t);
}

// ---- Instruments and items -------------------------------------------------------------------

// The loaded market of the index; null otherwise (GetMarketData would answer the first market).
TMarketData* LoadedMarketAt(int marketIndex) {
  return marketIndex >= 0 && marketIndex < MarketCount ? MarketTable[marketIndex] : nullptr;
}

// The market and name-table record of (market, row) when the user holds the right to its type.
bool FindGranted(int marketIndex, int codeIndex, TMarketData*& market, const STKINFO*& record) {
  // After false neither pointer may be used: market may be null and record unset. After true
  // codeIndex is a valid row, which RequestTrend relies on when it indexes RealData.
  market = LoadedMarketAt(marketIndex);
  if (!market || !market->NameTable || codeIndex < 0 || codeIndex >= market->InstrumentCount) {
    return false;
  }
  record = &market->NameTable[codeIndex];
  return HasMarketRight(marketIndex, record->typeIndex);
}

RequestItem NewItem(BYTE kind, int marketIndex, intptr_t requester) {
  RequestItem item;
  // Zero is the default the requests rely on for fields they do not set; RequestCodeTable even
  // tests valueE for it.
  std::memset(&item, 0, sizeof item);
  item.kind = kind;
  item.market = static_cast<WORD>(marketIndex);
  item.requester = requester;
  return item;
}

RequestItem NewItem(BYTE kind, int marketIndex, const STKINFO* record, intptr_t requester) {
  RequestItem item = NewItem(kind, marketIndex, requester);
  std::memcpy(item.code, record->code, strnlen(record->code, sizeof record->code));
  return item;
}

// ---- Bar files -------------------------------------------------------------------------------

int BarTypeOfCycle(int cycle, int cycleMinutes) {
  // Picks the file whose bars the cycle is built from. The minute tests run from coarse to fine,
  // because a multiple of 60 is also one of 5: 120 uses the 60-minute file, 15 the 5-minute file
  // and 7 the 1-minute file.
  const int c = cycle & 0xFF;
  if (c == kCycleMinN) {
    return cycleMinutes % 60 == 0 ? kFileMin60 : cycleMinutes % 5 == 0 ? kFileMin5 : kFileMin1;
  }
  if (c <= kCycleMin3 || c >= 128) return kFileMin1;
  if (c == kCycleMin60 || c == kCycleMin120 || c == kCycleMin240) return kFileMin60;
  if (c >= kCycleDay && c <= kCycleDayN) return kFileDay;
  return kFileMin5;
}

bool ReadBars(int h, int first, int n, KLINEREC* out) {
  if (FileSeek(h, first * kBarSize, 0) < 0) return false;
  return FileRead(h, out, kBarSize, n) == n * kBarSize;
}

// Fields a bar time must hold to be stepped; anything else is damage and stays as it is.
bool SteppableBarTime(PackedTime t) {
  return PackedMonth(t) >= 1 && PackedMonth(t) <= 12 && PackedDay(t) >= 1 && PackedHour(t) <= 23 &&
         PackedMinute(t) <= 59;
}

// The first time a new bar can have, used as the start of a request. 10:59 gives 11:00, 23:59
// gives 00:00 of the next day, and a day bar gives the next date at midnight.
PackedTime BarAfter(PackedTime t, bool dayBars) {
  if (dayBars) {
    PackedTime d = t & ~kTimeOfDayBits;
    IncPackedTimeDay(d);
    return d;
  }
  if (!SteppableBarTime(t)) return t;
  int hour = PackedHour(t), minute = PackedMinute(t) + 1;
  if (minute < 60) return MakePackedTime(PackedYear(t), PackedMonth(t), PackedDay(t), hour, minute);
  if (++hour < 24) return MakePackedTime(PackedYear(t), PackedMonth(t), PackedDay(t), hour, 0);
  PackedTime d = t & ~kTimeOfDayBits;
  IncPackedTimeDay(d);
  return d;
}

PackedTime BarBefore(PackedTime t, bool dayBars) {
  if (dayBars) {
    PackedTime d = t & ~kTimeOfDayBits;
    DecPackedTimeDay(d);
    return d;
  }
  if (!SteppableBarTime(t)) return t;
  int hour = PackedHour(t), minute = PackedMinute(t) - 1;
  if (minute >= 0) return MakePackedTime(PackedYear(t), PackedMonth(t), PackedDay(t), hour, minute);
  if (--hour >= 0) return MakePackedTime(PackedYear(t), PackedMonth(t), PackedDay(t), hour, 59);
  PackedTime d = (t & ~kTimeOfDayBits) | MakePackedTime(0, 0, 0, 23, 59);
  DecPackedTimeDay(d);
  return d;
}

// A bar file last written on an earlier trading date may end in a day that was still running
// then: that day is dropped so the request fetches it whole. The write time stays, since it says
// when the file was last brought up to date.
void CutLastDay(const TMarketData& m, const char* path, int barType) {
  FILETIME written;
  if (!GetWriteTime(path, written)) return;
  if (CompareDate(m.MarketTime, TradeTimeOf(m, written)) <= 0) return;
  {
    // The block closes the file before SetWriteTime opens it again, so that no later write can
    // move the restored time.
    FileGuard f(FileOpen(path, "r+", 0));
    if (f.h <= 0) return;
    const int count = static_cast<int>(FileGetSize(f.h) / kBarSize);
    int keep = 0;
    if (barType == kFileDay) {
      keep = count <= kDayBarsCut ? 0 : count - kDayBarsCut;
    } else if (count >= 2) {
      const int n = std::min(count, kLastDayWindow);
      std::vector<KLINEREC> bars(n);
      if (!ReadBars(f.h, count - n, n, bars.data())) return;
      const PackedTime newest = bars[n - 1].time;
      // A whole window of one date is no day of minutes: the file cannot be trusted.
      if (n > kMinutesPerDay && SamePackedDate(bars[n - 1 - kMinutesPerDay].time, newest)) {
        keep = 0;
      } else {
        // i stops at the newest bar of an earlier date, or at -1. With 5000 bars, 240 of them on
        // the last date, n is 1444, i ends at 1203 and keep is 5000 - 1444 + 1203 + 1 = 4760.
        int i = n - 1;
        while (i >= 0 && SamePackedDate(bars[i].time, newest)) --i;
        keep = count - n + i + 1;
      }
    }
    // keep is still 0 for a minute file with one bar, which is therefore emptied. With count 0 the
    // call clears a remainder shorter than one bar.
    if (keep < count || count == 0) FileTruncate(f.h, keep * kBarSize);
  }
  SetWriteTime(path, written);
}

// The day after the bar's date, on the calendar (damaged dates stay).
DateTimeRec DayAfter(PackedTime t) {
  DateTimeRec d;
  d.FromPacked(t);
  d.ClearTime();
  d.NextDay();
  return d;
}

// ---- Server bars -----------------------------------------------------------------------------

KLINEREC FromServerBar(const BYTE* r) {
  KLINEREC b;
  std::memcpy(&b.time, r + 2, sizeof b.time);
  std::memcpy(reinterpret_cast<BYTE*>(&b) + 4, r + 6, 40);
  // Set after the copy, since it is derived from two volumes that came with it.
  b.restVolume = static_cast<float>(b.volume - b.serverVolume);
  return b;
}

// The folder part of a system path ('\\' or '/', GBK trail bytes skipped); "" without one.
std::string FolderOf(const char* path) {
  // A GBK trail byte can be 0x5C, the code of the backslash, so a lead byte skips its partner. The
  // test of path[i + 1] keeps it from stepping over the terminator.
  int last = -1;
  for (int i = 0; path[i]; ++i) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (c >= 0x81 && c <= 0xFE && path[i + 1]) {
      ++i;
    } else if (c == '\\' || c == '/') {
      last = i;
    }
  }
  return last < 0 ? std::string() : std::string(path, last);
}

// The old bars of the file, at most MaxDataRecords of the newest; false when the file is there
// but cannot be read (its history must not be replaced by the new bars alone).
bool ReadOldBars(const char* path, std::vector<KLINEREC>& old) {
  old.clear();
  std::string posix;
  if (!kwin::MapPath(path, posix)) return true;
  FileGuard f(FileOpen(path, "rb", 0));
  if (f.h <= 0) return false;
  const int count = static_cast<int>(FileGetSize(f.h) / kBarSize);
  // Old history beyond the limit is let go here: with 1200 bars and MaxDataRecords 1000 reading
  // starts at bar 200, and the merge writes the file without the first 200.
  const int n = std::min(count, std::max(MaxDataRecords, 0));
  if (n == 0) return true;
  old.resize(n);
  return ReadBars(f.h, count - n, n, old.data());
}

bool WriteBars(HANDLE h, const KLINEREC* bars, size_t n) {
  if (n == 0) return true;
  const DWORD bytes = static_cast<DWORD>(n * kBarSize);
  DWORD written = 0;
  return WriteFile(h, bars, bytes, &written, nullptr) && written == bytes;
}

// Creates a scratch file beside path that nobody else can have opened; its name in *tmp.
HANDLE CreateScratchBeside(const char* path, std::string* tmp) {
  // CREATE_NEW refuses an existing name, and only that error earns another try with the next
  // number. Any other error ends the loop and stays readable through GetLastError, which
  // MergeKLineFile uses to spot a missing folder. Being beside path, the scratch file can later
  // replace it by a rename.
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, ".%d-%u.tmp", static_cast<int>(getpid()), ++counter);
    *tmp = std::string(path) + suffix;
    HANDLE h = CreateFileA(tmp->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// ---- The updater -----------------------------------------------------------------------------

// Starts the program folder's updater without waiting for it; false when it is missing or
// cannot be started.
bool StartUpdater() {
  char commandLine[] = ".\\QXUpd.exe -Silently -runbykorlan";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return true;
}

}  // namespace

// ---- Bars ------------------------------------------------------------------------------------

void TNormalClnt::RequestKLines(int marketIndex, int codeIndex, int force, int cycle,
                                int cycleMinutes, int moreHistory, intptr_t requester) {
  TMarketData* m;
  const STKINFO* record;
  if (!FindGranted(marketIndex, codeIndex, m, record)) return;
  const int barType = BarTypeOfCycle(cycle, cycleMinutes);
  RequestItem item = NewItem(kReqBars, marketIndex, record, requester);
  // Tested before the file is touched, so a repeated wish cuts nothing while an equal request is
  // still pending.
  if (IsBarRequestPending(item.code, marketIndex, barType)) return;
  std::string path;
  if (!MakeKLinePath(*m, item.code, barType, path)) return;
  // Has to come before GetKLineRange, which sets the start behind the newest bar it finds: the day
  // just cut must lie within the request.
  CutLastDay(*m, path.c_str(), barType);
  PackedTime start = 0, end = 0;
  if (!GetKLineRange(marketIndex, path.c_str(), barType, force, moreHistory, &start, &end)) return;
  item.subKind = barType;
  item.valueA = static_cast<int>(start);
  item.valueB = static_cast<intptr_t>(end);
  QueueRequest(item);
}

// True means ask the server. Both ends 0 stand for a file that is missing, empty or unreadable and
// has to be fetched whole, start alone for newer bars and end alone for older ones. False means
// there is nothing to ask.
bool TNormalClnt::GetKLineRange(int marketIndex, const char* path, int fileKind, int force,
                                int moreHistory, PackedTime* start, PackedTime* end) {
  *start = 0;
  *end = 0;
  const TMarketData* m = GetMarketData(marketIndex);
  if (!m || !path) return false;
  FILETIME written;
  if (!GetWriteTime(path, written)) return true;

  if (fileKind == kReqWeights) {
    DateTimeRec t = TradeTimeOf(*m, written);
    // Weights written before the open belong to the previous trading day. With an open at 09:15, a
    // file of Monday 08:00 counts as Friday's: it serves while SessionDate is still Friday and is
    // replaced once it is Monday.
    if (t.hour * 60 + t.minute < m->Info.openMinute) {
      const STKMS key(static_cast<uint16_t>(marketIndex), 0);
      int steps = 0;
      do {
        t.PrevDay();
      } while (!IsTradingDay(key, t) && ++steps < kMaxDaysBack);
    }
    if (CompareDate(t, m->SessionDate) == 0) return false;
    DeleteFileA(path);
    return true;
  }

  const bool dayBars = fileKind == kFileDay;
  FileGuard f(FileOpen(path, "rb", 0));
  if (f.h <= 0) return true;
  const int count = static_cast<int>(FileGetSize(f.h) / kBarSize);
  if (count == 0) return true;
  KLINEREC newest;
  if (!ReadBars(f.h, count - 1, 1, &newest)) return true;

  // The gap test leaves the running day out. With the newest bar of the 3rd, a trading date of the
  // 4th is no gap, since the day after is the 4th itself; a trading date of the 5th is one.
  if (force || (!moreHistory && CompareDate(DayAfter(newest.time), GetMarketTradingDate(*m)) < 0)) {
    // A file already brought up to date on this trading date is not asked for again, even with a
    // gap: an instrument that did not trade has no newer bars. force overrides this.
    if (!force && CompareDate(TradeTimeOf(*m, written), m->MarketTime) >= 0) return false;
    *start = BarAfter(newest.time, dayBars);
    return true;
  }
  // A full file gets no older bars, because the next merge would read back only the newest
  // MaxDataRecords of them.
  if (!moreHistory || count >= MaxDataRecords) return false;
  KLINEREC oldest;
  if (!ReadBars(f.h, 0, 1, &oldest)) return false;
  *end = BarBefore(oldest.time, dayBars);
  return true;
}

// Decodes the reply into ascending bars, joins them with the old ones and writes the result to a
// scratch file that then takes the place of path. A failed read or write returns false with the
// old file as it was.
bool MergeKLineFile(const char* path, const BYTE* records, int barType, int count,
                    int marketIndex) {
  if (!path || !*path || !records || count <= 0) return false;
  try {
    const bool dayBars = barType >= kFileDay && barType <= kCycleDayN;
    std::vector<KLINEREC> fresh;
    fresh.reserve(count);
    for (int i = 0; i < count; ++i) {
      // The length of records is not known here; it must hold count * 46 bytes.
      KLINEREC b = FromServerBar(records + static_cast<size_t>(i) * kServerBarSize);
      if (dayBars) b.time &= ~kTimeOfDayBits;
      // One such bar rejects the whole reply, including the bars decoded before it.
      if (PackedYear(b.time) == 0) {
        kwin::Log("%s: bar reply with a year 0 bar dropped", path);
        return false;
      }
      // Keeps fresh strictly ascending, as the merge needs: a repeated or earlier time is skipped
      // and the first one wins. The first bar is never skipped, so fresh is not empty below.
      if (!fresh.empty() && b.time <= fresh.back().time) continue;
      fresh.push_back(b);
    }

    std::vector<KLINEREC> old;
    if (!ReadOldBars(path, old)) {
      kwin::Log("%s: cannot be read; the bar reply is not merged", path);
      return false;
    }

    // One or two runs written as they are; only overlapping ranges need the merge pass.
    std::vector<KLINEREC> merged;
    const std::vector<KLINEREC>* first = &fresh;
    const std::vector<KLINEREC>* second = nullptr;
    if (!old.empty()) {
      if (fresh.back().time < old.front().time) {
        second = &old;
      } else if (old.back().time < fresh.front().time) {
        first = &old;
        second = &fresh;
      } else {
        merged.reserve(old.size() + fresh.size());
        size_t i = 0, j = 0;
        while (i < old.size() && j < fresh.size()) {
          if (old[i].time < fresh[j].time) {
            merged.push_back(old[i++]);
          } else {
            // At equal times the server's bar replaces the stored one: old 1, 2, 3 and new 3, 4
            // give 1, 2, new 3, 4.
            if (old[i].time == fresh[j].time) ++i;
            merged.push_back(fresh[j++]);
          }
        }
        merged.insert(merged.end(), old.begin() + i, old.end());
        merged.insert(merged.end(), fresh.begin() + j, fresh.end());
        first = &merged;
      }
    }

    std::string tmp;
    HANDLE h = CreateScratchBeside(path, &tmp);
    if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
      const std::string folder = FolderOf(path);
      if (!folder.empty() && CreateDirPath(folder.c_str())) h = CreateScratchBeside(path, &tmp);
    }
    if (h == INVALID_HANDLE_VALUE) {
      kwin::Log("%s: no scratch file for the bar merge", path);
      return false;
    }
    // Not flushed: bar files are a cache of the server's history, and a lost update is asked
    // again, while a flush on every reply would stall the GUI thread.
    const bool ok = WriteBars(h, first->data(), first->size()) &&
                    (!second || WriteBars(h, second->data(), second->size()));
    // Closed first, since the scratch file was opened without sharing and SetWriteTime opens it by
    // name.
    CloseHandle(h);
    if (ok) {
      if (const TMarketData* m = GetMarketData(marketIndex)) {
        // Stamped before the move, so the file never shows under its own name with the computer's
        // time.
        SetWriteTime(tmp.c_str(), MarketNowAsWriteTime(*m));
      }
      if (MoveFileExA(tmp.c_str(), path, MOVEFILE_REPLACE_EXISTING)) return true;
    }
    kwin::Log("%s: bar merge not written (error %u); the file is kept", path,
              static_cast<unsigned>(GetLastError()));
    DeleteFileA(tmp.c_str());
    return false;
  } catch (const std::bad_alloc&) {
    kwin::Log("%s: no memory for the bar merge", path);
    return false;
  }
}

// ---- Intraday --------------------------------------------------------------------------------

void TNormalClnt::RequestTicks(int marketIndex, int codeIndex, intptr_t requester) {
  // Asks for the ticks behind those already stored: valueA is their number, 0 when there is no
  // usable file.
  TMarketData* m;
  const STKINFO* record;
  if (!FindGranted(marketIndex, codeIndex, m, record)) return;
  RequestItem item = NewItem(kReqTicks, marketIndex, record, requester);
  std::string path;
  if (!m->MakeStkFilePath(codeIndex, "tick", ".tk1", path)) return;
  int count = 0;
  const int h = FileOpen(path.c_str(), "rb", 0);
  if (h > 0) {
    TICKFILEHEAD head;
    bool whole;
    {
      FileGuard f(h);
      const unsigned size = FileGetSize(f.h);
      // The size test guards the unsigned subtraction, which would wrap for a file shorter than
      // its head. A broken record at the end is not counted.
      count = size > static_cast<unsigned>(kTickHeadSize)
                  ? static_cast<int>((size - kTickHeadSize) / sizeof(TICKREC))
                  : 0;
      if (IsTickRequestPending(item.code, marketIndex, count)) return;
      whole = FileSeek(f.h, 0, 0) == 0 && FileRead(f.h, &head, kTickHeadSize, 1) == kTickHeadSize;
    }
    bool stale = !whole || CompareDate(head.begun, m->MarketTime) != 0;
    bool request = true;
    if (IsReady(*m)) {
      if (!stale && head.begun.hour * 60 + head.begun.minute < m->Info.openMinute) stale = true;
    } else if (!stale) {
      // While IsReady does not hold, a current file leads to a request only if it has fewer ticks
      // than its head names.
      request = count < head.totalTicks;
    }
    if (stale) {
      DeleteFileA(path.c_str());
      count = 0;
    }
    if (!request) return;
  }
  item.valueA = count;
  QueueRequest(item);
}

void TNormalClnt::RequestTrend(int marketIndex, int codeIndex, intptr_t requester) {
  TMarketData* m;
  const STKINFO* record;
  if (!FindGranted(marketIndex, codeIndex, m, record)) return;
  RequestItem item = NewItem(kReqTrend, marketIndex, record, requester);
  if (IsTrendRequestPending(item.code, marketIndex)) return;
  std::string path;
  if (!m->MakeStkFilePath(codeIndex, "trend", ".tr4", path)) return;
  int count = 0;
  const int h = FileOpen(path.c_str(), "rb", 0);
  if (h > 0) {
    bool stale;
    {
      FileGuard f(h);
      const unsigned size = FileGetSize(f.h);
      count = size > static_cast<unsigned>(kTrendHeadSize)
                  ? static_cast<int>((size - kTrendHeadSize) / sizeof(TRENDREC))
                  : 0;
      TRENDHEAD head;
      const bool whole =
          FileSeek(f.h, 0, 0) == 0 && FileRead(f.h, &head, kTrendHeadSize, 1) == kTrendHeadSize;
      stale = !whole || CompareDate(head.date, m->MarketTime) != 0 ||
              (IsReady(*m) && head.date.hour * 60 + head.date.minute < m->Info.openMinute);
      // The last stored minute is newer than a real-time record the push link has not caught up.
      TRENDREC last;
      if (!stale && count > 0 && m->RealData &&
          FileSeek(f.h, kTrendHeadSize + (count - 1) * static_cast<int>(sizeof last), 0) >= 0 &&
          FileRead(f.h, &last, sizeof last, 1) == static_cast<int>(sizeof last)) {
        // codeIndex was checked by FindGranted. The larger volume marks the later state, so price
        // and volume are taken over together.
        REALDATA& real = m->RealData[codeIndex];
        if (real.volume < last.volume) {
          real.volume = last.volume;
          real.last = last.price;
        }
      }
    }
    if (stale) {
      DeleteFileA(path.c_str());
      count = 0;
    } else if (!IsReady(*m)) {
      return;
    }
  }
  // The last stored minute is asked for again, as it may have been saved while still running: 120
  // stored minutes give 119, one or none gives 0.
  item.valueE = static_cast<WORD>(count > 0 ? count - 1 : 0);
  QueueRequest(item);
}

void TNormalClnt::RequestRecentTicks(int marketIndex, int codeIndex, int count,
                                     intptr_t requester) {
  TMarketData* m;
  const STKINFO* record;
  if (!FindGranted(marketIndex, codeIndex, m, record)) return;
  RequestItem item = NewItem(kReqRecentTicks, marketIndex, record, requester);
  // count is no part of this test: while one request waits, another with a different count is
  // dropped too.
  if (IsRecentTickRequestPending(item.code, marketIndex)) return;
  item.valueA = count;
  QueueRequest(item);
}

void TNormalClnt::RequestHistTrend(int marketIndex, int codeIndex, PackedTime date,
                                   intptr_t requester) {
  TMarketData* m;
  const STKINFO* record;
  if (!FindGranted(marketIndex, codeIndex, m, record)) return;
  RequestItem item = NewItem(kReqHistTrend, marketIndex, record, requester);
  // Only the date travels, so any time within a day asks for the same curve.
  item.valueA = static_cast<int>(date & ~kTimeOfDayBits);
  QueueRequest(item);
}

void TNormalClnt::RequestWeights(int marketIndex, int codeIndex, intptr_t requester) {
  TMarketData* m;
  const STKINFO* record;
  if (!FindGranted(marketIndex, codeIndex, m, record)) return;
  std::string path;
  if (!m->MakeStkFilePath(codeIndex, "weight", ".wgt", path)) return;
  PackedTime start, end;
  // Removes an outdated file on the way. start and end stay 0 for weights and are not passed on.
  if (!GetKLineRange(marketIndex, path.c_str(), kReqWeights, 0, 0, &start, &end)) return;
  QueueRequest(NewItem(kReqWeights, marketIndex, record, requester));
}

// ---- Rankings, messages, password, tables ----------------------------------------------------

void TNormalClnt::RequestSortData(int valueH, int column, int f, BYTE* list, intptr_t requester,
                                  int market) {
  RequestItem item = NewItem(kReqRanking, market, requester);
  item.subKind = column;
  item.valueF = static_cast<WORD>(f);
  // The pointer travels as a number, so list must stay valid for as long as the request can be
  // answered.
  item.valueB = reinterpret_cast<intptr_t>(list);
  item.valueH = valueH;
  QueueRequest(item);
}

void TNormalClnt::RequestMessage(int messageType, int secondMode) {
  if (ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "EnableWebMsg", 0) < 1) return;
  // Messages belong to no market, so the item's market field carries secondMode instead.
  RequestItem item = NewItem(kReqMessages, secondMode, 0);
  item.messageType = static_cast<short>(messageType);
  QueueRequest(item);
}

void TNormalClnt::RequestSysMessage() { RequestMessage(1, 0); }

void TNormalClnt::RequestRtMessages(bool all) { RequestMessage(2, all ? 1 : 2); }

void TNormalClnt::RequestSlowNetNotice() { RequestMessage(3, 0); }

void TNormalClnt::RequestPassword(const char* newPassword) {
  RequestItem item = NewItem(kReqPassword, 0, 0);
  // code carries the password, cut to 11 characters; null leaves it empty.
  if (newPassword) std::memcpy(item.code, newPassword, strnlen(newPassword, kPasswordMax));
  QueueRequest(item);
}

void TNormalClnt::RequestCodeTable(int marketIndex, const BYTE* resumeHead) {
  TMarketData* m = LoadedMarketAt(marketIndex);
  if (!m) return;
  RequestItem item = NewItem(kReqNameTable, marketIndex, 0);
  item.valueF = m->Capacity;
  if (resumeHead) {
    NTBLHEAD head;
    std::memcpy(&head, resumeHead, sizeof head);
    item.valueC = head.stamp1;
    item.valueD = head.stamp2;
    // Continues behind the last part received: a start of 200 with 100 entries gives 300. The
    // stamps and the total of that part go along.
    item.valueE = static_cast<WORD>(head.startIndex + head.partCount);
    item.valueG = head.totalCount;
  }
  // A download that starts again must not append to the parts of an earlier one.
  std::string partial;
  if (item.valueE == 0 && m->MakeTablePath("codetemp", partial)) DeleteFileA(partial.c_str());
  QueueRequest(item);
}

void TNormalClnt::RequestNameTableEx(int marketIndex) {
  if (!LoadedMarketAt(marketIndex)) return;
  QueueRequest(NewItem(kReqExchangeCodes, marketIndex, 0));
}

void TNormalClnt::RequestBondValues(int marketIndex) {
  if (!LoadedMarketAt(marketIndex)) return;
  if (!ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "EnableBonds", 1)) return;
  RequestItem item = NewItem(kReqBondValues, marketIndex, 0);
  item.messageType = 2;
  QueueRequest(item);
}

// ---- Blocking exchanges of the login phase ---------------------------------------------------

int TNormalClnt::DownloadFinance(int marketIndex) {
  // Goes past the queue: the request is sent at once and the reply awaited part by part. -1 means
  // the exchange failed; 0 also covers an answer that carries no finance data.
  TMarketData* m = GetMarketData(marketIndex);
  if (!m) return -1;
  RequestItem item = NewItem(kReqFinance, marketIndex, 0);
  if (SendRequest(item) < 0) return -1;
  BlockingReply reply(*this, {kFinanceReply});
  for (bool first = true;; first = false) {
    if (!reply.Next()) return -1;
    const int n = bodyLength;
    if (head.command != kFinanceReply || n < kFinanceHeadSize) {
      reply.SkipRest();
      return 0;
    }
    uint16_t marketId;
    std::memcpy(&marketId, body + 1, sizeof marketId);
    if (first && marketId != static_cast<uint16_t>(m->MarketId)) {
      if (reply.Reject("finance of another market")) {
        first = true;
        continue;
      }
      return -1;
    }
    // Only the first part has the 9-byte head. With 77 bytes it holds records at 9 and 43; a
    // remainder shorter than 34 bytes is ignored.
    for (int off = first ? kFinanceHeadSize : 0; off + kFinanceRecordSize <= n;
         off += kFinanceRecordSize) {
      uint16_t code;
      std::memcpy(&code, body + off, sizeof code);
      // Rows beyond the name table are skipped; without this test a reply could write outside
      // Finance.
      if (code < m->InstrumentCount && m->Finance) {
        std::memcpy(&m->Finance[code], body + off + 2, kFinanceValuesSize);
      }
    }
    if (reply.Complete()) return 0;
  }
}

int TNormalClnt::CheckVersion() {
  RequestItem item = NewItem(kReqVersion, 0, 0);
  if (SendRequest(item) < 0) return -1;
  BlockingReply reply(*this, {kVersionReply});
  if (!reply.Next()) return -1;
  const bool answered = head.command == kVersionReply;
  const bool whole = bodyLength >= 4;
  uint32_t server = 0;
  // Copied before SkipRest, which may reuse the reply buffer.
  if (whole) std::memcpy(&server, body, sizeof server);
  reply.SkipRest();
  // An answer with another command leaves no version to compare, so it counts as up to date and
  // not as an error.
  if (!answered) return 0;
  if (!whole) return -1;
  char text[kVersionTextMax + 1] = {};
  {
    // Without the file text stays empty and local becomes 0, so any server version above 0 starts
    // the updater.
    FileGuard f(FileOpen(".\\version.txt", "rb", 0));
    if (f.h > 0) FileRead(f.h, text, 1, kVersionTextMax);
  }
  const long long local = std::atoll(text);
  if (local >= static_cast<long long>(server)) return 0;
  // 1 when the updater was started, 2 when an update is due but the updater could not be run.
  return StartUpdater() ? 1 : 2;
}
