/*
 * Reads the per-instrument day files of ticks and trend minutes and keeps a multi-day minute
 * store. The store is a four-byte count of points per day followed by equal blocks, one per day in
 * ascending date order, each a TRENDHEAD and its minutes. Day files pass a stale check, which
 * deletes those of another day, before they are counted or read. A received day is merged by
 * rewriting the whole store, while a lookup bisects it on disk and cuts it at a block it cannot
 * read. The handle functions at the end resolve an STKPTR through MarketTable and pass requests
 * for data to one shared requester.
 */
#include "client/market/tick_trend_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/file_replace.h"
#include "client/market/market_clock.h"
#include "client/market/market_lookup.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"

namespace {

IntradayRequester defaultRequester;
// Used below without a null check, so SetIntradayRequester puts the default back when given null.
// The pointer is not owned: a replacement must outlive its use here.
IntradayRequester* requester = &defaultRequester;

constexpr int kTickHead = sizeof(TICKFILEHEAD);
constexpr int kTrendHead = sizeof(TRENDHEAD);
constexpr int kHistRec = sizeof(HTRENDREC);
// The received day is copied in pieces of this size.
constexpr int kMergeChunk = 13312;

// Closes the handle at the end of the scope.
struct FileGuard {
  int h;
  explicit FileGuard(int handle) : h(handle) {}
  ~FileGuard() { FileClose(h); }
  FileGuard(const FileGuard&) = delete;
  FileGuard& operator=(const FileGuard&) = delete;
};

// PointsPerDay and the reference price lookup index NameTable without a check of their own, so
// this test has to come before them.
bool ValidRow(const TMarketData& market, int codeIndex) {
  return codeIndex >= 0 && codeIndex < market.InstrumentCount && market.NameTable;
}

// By value: the dates often sit in packed heads, to which no reference may bind.
int CompareDate(DateTimeRec a, DateTimeRec b) {
  // Only the calendar day counts. A head stamped 09:30 equals the same day with its time cleared,
  // which is what the store searches compare against.
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  if (a.month != b.month) return a.month < b.month ? -1 : 1;
  if (a.day != b.day) return a.day < b.day ? -1 : 1;
  return 0;
}

// A head whose date is no calendar date is damage, not a day: the search could
// not order it.
bool PlausibleDate(DateTimeRec d) {
  return d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.year > 0 &&
         d.year <= 9999;
}
// The time of a day file's head as the trading clock writes it (hours past midnight up to 47).
bool PlausibleTime(DateTimeRec d) {
  return d.hour >= 0 && d.hour <= 47 && d.minute >= 0 && d.minute <= 59 && d.second >= 0 &&
         d.second <= 59;
}

// Types whose reference price in ReadHistTrendDay is the previous settlement instead of the
// previous close: 100 to 199 except 130, and 204.
bool IsFuturesLikeType(int typeCode) {
  return (typeCode >= 100 && typeCode <= 199 && typeCode != 130) || typeCode == 204;
}

// Points per day of the instrument's type entry plus one, 0 without a type
// entry.
int PointsPerDay(const TMarketData& market, int codeIndex) {
  const MKTTYPE* type = market.GetTypeEntry(&market.NameTable[codeIndex]);
  // The extra point is part of the store's layout: a type with 240 trend points has 241 records in
  // each block. Callers take 0 as "no store possible" and stop.
  return type ? type->trendPointCount + 1 : 0;
}

// Deletes the file at path when its head is not of the market's current day
// (Check*File).
int CheckStale(const TMarketData& market, const std::string& path) {
  DateTimeRec begun;
  {
    // The inner scope closes the handle before DeleteFileA runs; Windows normally refuses to
    // delete a file that is still open without delete sharing.
    FileGuard f(FileOpen(path.c_str(), "rb", 0));
    if (f.h <= 0) return 0;
    FileSeek(f.h, 0, 0);
    // A file too short to hold a date holds nothing either; the counts treat it
    // as empty.
    if (FileRead(f.h, &begun, sizeof begun, 1) != static_cast<int>(sizeof begun)) return 0;
  }
  // A head that holds no date and time is damage: the file is of no day at all.
  bool stale = !PlausibleDate(begun) || !PlausibleTime(begun) ||
               CompareDate(begun, market.MarketTime) != 0;
  // Once the market is ready, the right date is not enough: a file begun before the opening minute
  // is dropped too. With openMinute 555, a head of 9:10 gives 550 and is stale, one of 9:15 gives
  // 555 and stays.
  if (!stale && IsReady(market) && begun.hour * 60 + begun.minute < market.Info.openMinute) {
    stale = true;
  }
  if (!stale) return 0;
  DeleteFileA(path.c_str());
  return 1;
}

// Whole records after a head; a trailing part of a record is reported once per
// read.
int WholeRecords(unsigned size, int headSize, int recordSize, const std::string& path) {
  // Tested before the unsigned subtraction below, which would wrap to a huge body for a file
  // shorter than its head.
  if (size < static_cast<unsigned>(headSize)) return 0;
  const unsigned body = size - headSize;
  if (body % recordSize) {
    kwin::Log("%s: %u trailing bytes of a partial record ignored", path.c_str(), body % recordSize);
  }
  return static_cast<int>(body / recordSize);
}

int CountFile(const std::string& path, int headSize, int recordSize) {
  FileGuard f(FileOpen(path.c_str(), "rb", 0));
  if (f.h <= 0) return 0;
  return WholeRecords(FileGetSize(f.h), headSize, recordSize, path);
}

// Reads min(file records, *count) records after the head; *count becomes the
// records read. A file that is shorter than its size said keeps what was read
// whole.
int ReadFileRecords(const std::string& path, int headSize, int recordSize, void* buffer, int* count,
                    void* head) {
  // On entry *count is the room in the buffer, on return the records read. It is zeroed before the
  // file is opened, so every early return leaves 0. The result is 0 only when the file cannot be
  // opened; an empty or short file gives 1 with no records.
  const int wanted = std::max(0, *count);
  *count = 0;
  FileGuard f(FileOpen(path.c_str(), "rb", 0));
  if (f.h <= 0) return 0;
  const unsigned size = FileGetSize(f.h);
  if (size <= static_cast<unsigned>(headSize - 1)) return 1;
  FileSeek(f.h, 0, 0);
  // The head is read even when the caller does not want it, because this moves the file position
  // to the first record; the record read below does not seek.
  std::vector<uint8_t> headBytes(headSize);
  if (FileRead(f.h, headBytes.data(), headSize, 1) != headSize) return 1;
  if (head) memcpy(head, headBytes.data(), headSize);
  if (!buffer) return 1;
  const int inFile = WholeRecords(size, headSize, recordSize, path);
  const int n = std::min(inFile, wanted);
  if (n <= 0) return 1;
  // FileRead reports bytes, so the division gives whole records and leaves out one that was only
  // partly read.
  const int got = FileRead(f.h, buffer, recordSize, n);
  *count = got / recordSize;
  if (*count < n) kwin::Log("%s: %d of %d records read", path.c_str(), *count, n);
  return 1;
}

// Reads the day head of block index; false when it cannot be read whole or
// holds no date.
bool ReadBlockHead(int h, int index, int blockSize, TRENDHEAD* head) {
  // The 4 skips the points-per-day count at the start of the store: with blocks of 10000 bytes,
  // block 2 begins at 20004.
  if (FileSeek(h, 4 + index * blockSize, 0) < 0) return false;
  if (FileRead(h, head, kTrendHead, 1) != kTrendHead) return false;
  return PlausibleDate(head->date);
}

// Drops the block and every day after it: a cut at block 3 keeps blocks 0 to 2, a cut at 0 leaves
// just the count. The handle must be open for writing.
void CutAtBlock(int h, int index, int blockSize, const std::string& path) {
  kwin::Log("%s: block %d cannot be read; the store is cut there", path.c_str(), index);
  FileTruncate(h, 4 + index * blockSize);
}

// A copy: the block's head is a packed record inside a byte buffer.
DateTimeRec BlockDate(const void* first, int index, int blockSize) {
  DateTimeRec d;
  std::memcpy(&d, static_cast<const uint8_t*>(first) + static_cast<size_t>(index) * blockSize +
                      offsetof(TRENDHEAD, date),
              sizeof d);
  return d;
}

void CopyLevels(HTRENDREC& to, const HTRENDREC& from) {
  // Fields not named here, volume among them, become zero, so a filled minute carries prices but
  // no trading.
  HTRENDREC r{};
  r.price = from.price;
  r.level4 = from.level4;
  r.level8 = from.level8;
  r.indexLevel = from.indexLevel;
  r.count1 = from.count1;
  r.count2 = from.count2;
  to = r;
}

TMarketData* MarketOfHandle(const STKPTR& p) {
  if (p.market >= MarketCount) return nullptr;
  TMarketData* m = MarketTable[p.market];
  if (!m || !ValidRow(*m, p.code)) return nullptr;
  return m;
}

// Grows *buffer to hold n records of size bytes; false when memory runs out.
bool EnsureCapacity(void** buffer, int n, int size) {
  // The old contents are not kept: a buffer that is too small is freed and a new one allocated.
  // The buffer must therefore come from the guarded heap or be null, and it is null after a
  // failure.
  const unsigned need = static_cast<unsigned>(n) * size;
  if (*buffer && HeapSizeGuarded(*buffer) >= need) return true;
  HeapFreeGuarded(*buffer);
  *buffer = HeapAllocGuarded(static_cast<int>(need));
  return *buffer != nullptr;
}

}  // namespace

void SetIntradayRequester(IntradayRequester* r) { requester = r ? r : &defaultRequester; }

bool MakeHistTrendDayPath(const TMarketData& market, int codeIndex, const DateTimeRec& date,
                          std::string& out) {
  DateTimeRec day = date;
  // The time is cleared so that any moment of a day names the same file; a time left in the packed
  // value would make the merge look for another name.
  day.ClearTime();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%u.ot4", static_cast<unsigned>(day.ToPacked()));
  return market.MakeStkFilePath(codeIndex, "htrend", suffix, out);
}

// ---- Ticks and the day trend
// -----------------------------------------------------------------

namespace {

// Location and layout of one kind of day file, which lets Check, Count and Read serve all three. A
// head buffer passed to Read must hold headSize bytes.
struct DayFile {
  const char* sub;
  const char* suffix;
  int headSize;
  int recordSize;
};
constexpr DayFile kTicks{"tick", ".tk1", kTickHead, sizeof(TICKREC)};
constexpr DayFile kRecent{"tick", ".nt2", kTickHead, sizeof(TICKREC)};
constexpr DayFile kTrend{"trend", ".tr4", kTrendHead, sizeof(TRENDREC)};

int Check(TMarketData& market, int codeIndex, const DayFile& kind) {
  std::string path;
  if (!ValidRow(market, codeIndex) ||
      !market.MakeStkFilePath(codeIndex, kind.sub, kind.suffix, path)) {
    return 0;
  }
  return CheckStale(market, path);
}

int Count(TMarketData& market, int codeIndex, const DayFile& kind) {
  std::string path;
  if (!ValidRow(market, codeIndex) ||
      !market.MakeStkFilePath(codeIndex, kind.sub, kind.suffix, path)) {
    return 0;
  }
  // Runs before the count so that an earlier day's records are deleted instead of being counted as
  // today's.
  CheckStale(market, path);
  return CountFile(path, kind.headSize, kind.recordSize);
}

int Read(TMarketData& market, void* buffer, int codeIndex, int* count, void* head,
         const DayFile& kind) {
  std::string path;
  if (!count || !ValidRow(market, codeIndex) ||
      !market.MakeStkFilePath(codeIndex, kind.sub, kind.suffix, path)) {
    return 0;
  }
  CheckStale(market, path);
  return ReadFileRecords(path, kind.headSize, kind.recordSize, buffer, count, head);
}

}  // namespace

int CheckTickFile(TMarketData& market, int codeIndex) { return Check(market, codeIndex, kTicks); }
int CheckRecentTickFile(TMarketData& market, int codeIndex) {
  return Check(market, codeIndex, kRecent);
}
int CheckTrendFile(TMarketData& market, int codeIndex) { return Check(market, codeIndex, kTrend); }

int CountTicks(TMarketData& market, int codeIndex) { return Count(market, codeIndex, kTicks); }
int CountRecentTicks(TMarketData& market, int codeIndex) {
  return Count(market, codeIndex, kRecent);
}
int CountTrendRecords(TMarketData& market, int codeIndex) {
  return Count(market, codeIndex, kTrend);
}

int ReadTicks(TMarketData& market, TICKREC* buffer, int codeIndex, int* count) {
  // Read takes a null buffer as a request for the head alone and would report success, so the tick
  // readers refuse it here.
  if (!buffer) return 0;
  return Read(market, buffer, codeIndex, count, nullptr, kTicks);
}
int ReadRecentTicks(TMarketData& market, TICKREC* buffer, int codeIndex, int* count) {
  if (!buffer) return 0;
  return Read(market, buffer, codeIndex, count, nullptr, kRecent);
}
int ReadTrend(TMarketData& market, TRENDREC* buffer, int codeIndex, int* count, TRENDHEAD* head) {
  // A null buffer is allowed here and fetches only the head. Read insists on a count, so a caller
  // without one gets a local zero, which also means no records are read.
  int none = 0;
  return Read(market, buffer, codeIndex, count ? count : &none, head, kTrend);
}

// ---- The multi-day store
// ---------------------------------------------------------------------

int FindDayBlock(const void* first, int count, int blockSize, const DateTimeRec& date) {
  // Gives the first block dated on or after the date, or count when all are earlier; the blocks
  // must be in ascending order. For days 3, 5 and 9, day 5 gives 1, day 6 gives 2 and day 10 gives
  // 3. The result alone does not say that the day is present, so the caller has to compare the
  // date at that index.
  if (count <= 0 || !first) return 0;
  if (CompareDate(BlockDate(first, 0, blockSize), date) >= 0) return 0;
  if (CompareDate(BlockDate(first, count - 1, blockSize), date) < 0) return count;
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = CompareDate(BlockDate(first, mid, blockSize), date);
    if (c == 0) return mid;
    if (c > 0) {
      hi = mid - 1;
      // Looking at the neighbour ends the search as soon as the date falls between two adjacent
      // blocks. Seeking day 4 in 3, 5, 9: mid is 1 (day 5), its neighbour is day 3, so the answer
      // is 1.
      if (hi >= 0 && CompareDate(BlockDate(first, hi, blockSize), date) < 0) return mid;
    } else {
      lo = mid + 1;
      if (lo < count && CompareDate(BlockDate(first, lo, blockSize), date) >= 0) return lo;
    }
  }
  return lo;
}

void FillLeadingHistTrend(const TMarketData& market, HTRENDREC* records, int count) {
  if (!records || count <= 0) return;
  if (market.Info.marketKind != 1 && market.Info.marketKind != 5) return;
  int first = 0;
  while (first < count && !(records[first].volume > 0.00001)) ++first;
  // With no traded minute there is no level to take over, and the records stay as they are.
  if (first >= count) return;
  // Going backwards carries one value through the whole run: if minute 3 is the first with volume,
  // minutes 2, 1 and 0 all end up with its level8.
  for (int i = first - 1; i >= 0; --i) records[i].level8 = records[i + 1].level8;
}

void FillHistTrendGaps(HTRENDREC* records, int received, int n) {
  if (!records || n <= 0) return;
  // At least one record must count as received, because the loop below copies from records[i - 1].
  received = std::clamp(received, 1, n);
  for (int i = received; i < n; ++i) CopyLevels(records[i], records[i - 1]);
  int from = 1;
  // Leading minutes without a price have nothing before them, so they take the first priced
  // record; later gaps take their predecessor. Prices 0, 0, 7, 0, 8 become 7, 7, 7, 7, 8. When no
  // minute has a price, nothing more is filled.
  if (records[0].price == 0) {
    int j = 0;
    while (j < n && records[j].price == 0) ++j;
    if (j == n) return;
    for (int i = 0; i < j; ++i) CopyLevels(records[i], records[j]);
    from = j + 1;
  }
  for (int i = from; i < n; ++i) {
    if (records[i].price == 0) CopyLevels(records[i], records[i - 1]);
  }
}

int ReadHistTrendDay(TMarketData& market, int codeIndex, const DateTimeRec& date, HTRENDREC* buffer,
                     int* count, int32_t* refPrice, TRENDHEAD* head) {
  // *count is the buffer's capacity on entry and is zeroed at once, so a failed lookup reports no
  // minutes.
  const int capacity = count ? std::max(0, *count) : 0;
  if (count) *count = 0;
  std::string path;
  if (!ValidRow(market, codeIndex) || !market.MakeStkFilePath(codeIndex, "htrend", ".ot4", path)) {
    return 0;
  }
  const int n = PointsPerDay(market, codeIndex);
  if (n <= 0) return 0;
  // Opened for update although this is a read, because a damaged store is truncated through the
  // same handle.
  FileGuard f(FileOpen(path.c_str(), "r+b", 0));
  if (f.h <= 0) return 0;

  uint32_t stored = 0;
  FileSeek(f.h, 0, 0);
  // The block size follows from n. Under a different stored count every block offset would be
  // wrong, so such a store cannot be searched.
  if (FileRead(f.h, &stored, 4, 1) != 4 || stored != static_cast<uint32_t>(n)) {
    kwin::Log("%s: %u points per day where the type has %d; the store is emptied", path.c_str(),
              stored, n);
    FileTruncate(f.h, 0);
    return 0;
  }
  const int blockSize = HistTrendBlockSize(n);
  const unsigned size = FileGetSize(f.h);
  const int blocks = size > 4 ? static_cast<int>((size - 4) / blockSize) : 0;
  if (blocks <= 0) return 0;
  if ((size - 4) % blockSize) {
    kwin::Log("%s: %u trailing bytes of a partial day ignored", path.c_str(),
              (size - 4) % blockSize);
  }

  DateTimeRec d = date;
  d.ClearTime();
  TRENDHEAD h{};
  int found = -1;
  if (!ReadBlockHead(f.h, 0, blockSize, &h)) {
    CutAtBlock(f.h, 0, blockSize, path);
    return 0;
  }
  // The two end blocks settle dates outside the stored range without a search, and a date equal to
  // either end is found here.
  int c = CompareDate(h.date, d);
  if (c > 0) return 0;
  if (c == 0) found = 0;
  if (found < 0) {
    if (!ReadBlockHead(f.h, blocks - 1, blockSize, &h)) {
      CutAtBlock(f.h, blocks - 1, blockSize, path);
      return 0;
    }
    c = CompareDate(h.date, d);
    if (c < 0) return 0;
    if (c == 0) found = blocks - 1;
  }
  int lo = 0, hi = blocks - 1;
  while (found < 0 && hi >= lo) {
    const int mid = (lo + hi) / 2;
    if (!ReadBlockHead(f.h, mid, blockSize, &h)) {
      CutAtBlock(f.h, mid, blockSize, path);
      return 0;
    }
    c = CompareDate(h.date, d);
    if (c == 0) {
      found = mid;
      break;
    }
    // Moves the bound and tests the block it lands on. If that block lies on the other side of the
    // date, the day falls between two neighbours and is not stored: seeking 6 in 3, 5, 9, mid is
    // day 5 and the probe is day 9, so the result is 0 after one step.
    const int probe = c > 0 ? (hi = mid - 1) : (lo = mid + 1);
    if (probe < 0 || probe >= blocks) return 0;
    TRENDHEAD ph{};
    if (!ReadBlockHead(f.h, probe, blockSize, &ph)) {
      CutAtBlock(f.h, probe, blockSize, path);
      return 0;
    }
    const int pc = CompareDate(d, ph.date);
    if (c > 0 && pc > 0) return 0;
    if (c < 0 && pc < 0) return 0;
    if (pc == 0) {
      found = probe;
      // The reference price and the returned head are taken from h, so it must hold the head of
      // the block that was found.
      h = ph;
    }
  }
  if (found < 0) return 0;

  if (refPrice) {
    const MKTTYPE* type = market.GetTypeEntry(&market.NameTable[codeIndex]);
    *refPrice = type && IsFuturesLikeType(type->typeCode) ? h.prevSettle : h.prevClose;
  }
  if (head) *head = h;
  // Without a buffer the call acts as a query: it confirms the day and reports the points per day,
  // so a caller can size its buffer.
  if (!buffer) {
    if (count) *count = n;
    return 1;
  }
  const int take = std::min(n, capacity);
  if (take < n) {
    kwin::Log("%s: %d of %d minutes dropped: the buffer holds %d", path.c_str(), n - take, n,
              capacity);
  }
  if (take > 0) {
    // The search leaves the file position behind whichever head it read last, so the minutes need
    // their own seek past the count, the earlier blocks and this block's head.
    FileSeek(f.h, 4 + found * blockSize + kTrendHead, 0);
    if (FileRead(f.h, buffer, kHistRec, take) != take * kHistRec) {
      CutAtBlock(f.h, found, blockSize, path);
      return 0;
    }
    // Changes only the caller's buffer; the stored minutes keep their values.
    FillLeadingHistTrend(market, buffer, take);
  }
  if (count) *count = take;
  return 1;
}

int MergeHistTrendFile(TMarketData& market, int codeIndex, const DateTimeRec& date) {
  std::string dayPath, path;
  if (!ValidRow(market, codeIndex) || !MakeHistTrendDayPath(market, codeIndex, date, dayPath) ||
      !market.MakeStkFilePath(codeIndex, "htrend", ".ot4", path)) {
    return 0;
  }
  const int n = PointsPerDay(market, codeIndex);
  if (n <= 0) return 0;
  const int blockSize = HistTrendBlockSize(n);

  // The new block, built whole before the store is touched.
  std::vector<uint8_t> block(blockSize, 0);
  auto* head = reinterpret_cast<TRENDHEAD*>(block.data());
  auto* records = reinterpret_cast<HTRENDREC*>(block.data() + kTrendHead);
  int received = 0;
  {
    FileGuard rf(FileOpen(dayPath.c_str(), "rb", 0));
    if (rf.h <= 0) return 0;
    const unsigned rsize = FileGetSize(rf.h);
    if (rsize <= 100) {
      kwin::Log("%s: %u bytes, no whole minute; not merged", dayPath.c_str(), rsize);
      return 0;
    }
    FileSeek(rf.h, 0, 0);
    if (FileRead(rf.h, head, kTrendHead, 1) != kTrendHead) return 0;
    // Caps the copy at one block's minutes, so a longer received file cannot write past the block.
    const int limit = n * kHistRec;
    int got = 0;
    while (got < limit) {
      const int r =
          FileRead(rf.h, block.data() + kTrendHead + got, 1, std::min(kMergeChunk, limit - got));
      if (r <= 0) break;
      got += r;
    }
    // Rounds down, so a minute that arrived in part is not counted; FillHistTrendGaps then
    // overwrites its bytes with the last whole minute's levels.
    received = got / kHistRec;
    const unsigned body = rsize - kTrendHead;
    if (body > static_cast<unsigned>(received) * kHistRec) {
      kwin::Log("%s: %u bytes beyond %d whole minutes dropped", dayPath.c_str(),
                body - received * kHistRec, received);
    }
  }
  if (received <= 0) return 0;
  // Blocks are kept by their day; the time and the sample count have no place
  // in the store.
  DateTimeRec day = date;
  day.ClearTime();
  // The caller's date replaces the one in the received head, so the block's place in the store
  // depends on the argument alone.
  head->date = day;
  head->priceSamples = 0;
  FillHistTrendGaps(records, received, n);

  // The store is read whole, the day put in its place, and the result written beside the store
  // and renamed onto it: a failure on the way leaves the old store as it was.
  std::vector<uint8_t> all;
  uint32_t stored = 0;
  unsigned size = 0;
  {
    FileGuard f(FileOpen(path.c_str(), "rb", 0));
    if (f.h > 0) {
      size = FileGetSize(f.h);
      FileSeek(f.h, 0, 0);
      if (size >= 4 && FileRead(f.h, &stored, 4, 1) != 4) stored = 0;
      const int blocks = size > 4 ? static_cast<int>((size - 4) / blockSize) : 0;
      if (blocks > 0 && stored == static_cast<uint32_t>(n)) {
        all.resize(static_cast<size_t>(blocks) * blockSize);
        // Has to return instead of going on with an empty image, which would replace all stored
        // days with this one. The size covers whole blocks only, so a partial day at the end is
        // left out of the new store.
        if (FileRead(f.h, all.data(), 1, static_cast<int>(all.size())) !=
            static_cast<int>(all.size())) {
          kwin::Log("%s: the store cannot be read; not merged", path.c_str());
          return 0;
        }
      }
    }
  }
  const int blocks = static_cast<int>(all.size() / blockSize);
  if (blocks > 0) {
    const int p = FindDayBlock(all.data(), blocks, blockSize, day);
    // Overwriting keeps one block per day, and inserting at p keeps the ascending order both
    // searches rely on. With days 3, 5 and 9 stored, day 6 goes in at index 2, while day 5
    // replaces block 1.
    if (p < blocks && CompareDate(BlockDate(all.data(), p, blockSize), day) == 0) {
      std::memcpy(all.data() + static_cast<size_t>(p) * blockSize, block.data(), blockSize);
    } else {
      all.insert(all.begin() + static_cast<ptrdiff_t>(p) * blockSize, block.begin(), block.end());
    }
    if ((size - 4) % blockSize) {
      kwin::Log("%s: %u trailing bytes of a partial day cut", path.c_str(), (size - 4) % blockSize);
    }
  } else {
    if (size > 4) {
      kwin::Log("%s: %u points per day where the type has %d; the store starts again", path.c_str(),
                stored, n);
    }
    // Reached without a store, with one too small for a block, or with one of another
    // points-per-day count; the new store then holds this day alone.
    all = std::move(block);
  }
  const uint32_t points = static_cast<uint32_t>(n);
  // The parts only point at points and all, so both must stay alive and unchanged until the
  // replacement is done. The count comes first, as the readers expect.
  const FilePart parts[] = {{&points, 4}, {all.data(), all.size()}};
  return ReplaceFileContents(path, parts, 2) ? 1 : 0;
}

int ReadDayHead(TMarketData& market, const char* code, const DateTimeRec& date, TRENDHEAD* head) {
  if (!head || !code || !*code) return 0;
  const int row = market.FindCodeIndex(code);
  if (row < 0) return 0;
  // The market's current day is answered from the live trend file and other days from the store;
  // neither falls back on the other.
  if (date.SameDate(market.MarketTime)) {
    std::string path;
    if (!market.MakeStkFilePath(row, "trend", ".tr4", path)) return 0;
    CheckStale(market, path);
    FileGuard f(FileOpen(path.c_str(), "rb", 0));
    if (f.h <= 0 || FileGetSize(f.h) < static_cast<unsigned>(kTrendHead)) return 0;
    FileSeek(f.h, 0, 0);
    return FileRead(f.h, head, kTrendHead, 1) == kTrendHead ? 1 : 0;
  }
  // The null buffer makes this a lookup of the head only, without reading any minutes.
  return ReadHistTrendDay(market, row, date, nullptr, nullptr, nullptr, head);
}

// ---- By instrument handle
// --------------------------------------------------------------------

namespace {

// Reads *count records of the instrument's day file into the buffer (Read*
// above).
template <class Rec>
using DayReader = int (*)(TMarketData&, Rec*, int, int*, TRENDHEAD*);

// Common path of the three loaders: resolve the handle, count, size the buffer, read, then
// request. The caller keeps the guarded-heap buffer between calls and may pass it in again.
template <class Rec>
int LoadDayFile(Rec** buffer, const STKPTR& p, int* count, TRENDHEAD* head, int tag,
                int (*counter)(TMarketData&, int), DayReader<Rec> reader,
                void (*request)(const STKPTR&, int)) {
  if (!buffer || !count) return 0;
  *count = 0;
  TMarketData* m = MarketOfHandle(p);
  if (!m) return 0;
  const int n = counter(*m, p.code);
  // With no records on disk and a tag, sending the request counts as success: the result is 1,
  // *count is 0 and the buffer is untouched. Without a tag the call goes on and reads what there
  // is.
  if (n <= 0 && tag) {
    request(p, tag);
    return 1;
  }
  // EnsureCapacity may free the old buffer, so its result goes back to the caller before the
  // failure check; otherwise the caller would keep a freed pointer. Room for at least one record
  // gives the reader a non-null buffer even when n is 0.
  void* raw = *buffer;
  const bool room = EnsureCapacity(&raw, std::max(n, 1), sizeof(Rec));
  *buffer = static_cast<Rec*>(raw);
  if (!room) {
    kwin::Log("market %d row %u: no memory for %d records", m->MarketId, p.code, n);
    return 0;
  }
  *count = n;
  // Passing n as the capacity keeps the read within the buffer if the file has grown since it was
  // counted.
  const int result = reader(*m, *buffer, p.code, count, head);
  // Records found on disk do not suppress the request; a tagged call asks in either case.
  if (tag) request(p, tag);
  return result;
}

}  // namespace

int LoadTicks(TICKREC** buffer, const STKPTR& p, int* count, int tag) {
  // The lambdas must stay free of captures to convert to the plain function pointers LoadDayFile
  // takes. They read the global requester when called, so a replacement applies from the next
  // request.
  return LoadDayFile<TICKREC>(
      buffer, p, count, nullptr, tag, &CountTicks,
      [](TMarketData& m, TICKREC* b, int row, int* n, TRENDHEAD*) {
        return ReadTicks(m, b, row, n);
      },
      [](const STKPTR& s, int t) { requester->RequestTicks(s, t); });
}

int LoadRecentTicks(TICKREC** buffer, const STKPTR& p, int* count, int tag) {
  return LoadDayFile<TICKREC>(
      buffer, p, count, nullptr, tag, &CountRecentTicks,
      [](TMarketData& m, TICKREC* b, int row, int* n, TRENDHEAD*) {
        return ReadRecentTicks(m, b, row, n);
      },
      [](const STKPTR& s, int t) { requester->RequestRecentTicks(s, 50, t); });
}

int LoadTrend(TRENDREC** buffer, const STKPTR& p, int* count, TRENDHEAD* head, int tag) {
  return LoadDayFile<TRENDREC>(buffer, p, count, head, tag, &CountTrendRecords, &ReadTrend,
                               [](const STKPTR& s, int t) { requester->RequestTrend(s, t); });
}

int CountTicksOfStk(const STKPTR& p) {
  TMarketData* m = MarketOfHandle(p);
  // Counting includes the stale check, so this call can delete the instrument's tick file.
  return m ? CountTicks(*m, p.code) : 0;
}

int ReadHistTrend(const STKPTR& p, const DateTimeRec& date, HTRENDREC* buffer, int* count,
                  int32_t* refPrice, int tag, TRENDHEAD* head) {
  TMarketData* m = MarketOfHandle(p);
  if (!m) return 0;
  const int found = ReadHistTrendDay(*m, p.code, date, buffer, count, refPrice, head);
  // Unlike the day-file loaders, this asks only when the lookup failed, and it still returns 0
  // then. The time is cleared so that the request names the day alone.
  if (!found && tag) {
    DateTimeRec day = date;
    day.ClearTime();
    requester->RequestHistTrend(p, day.ToPacked(), tag);
  }
  return found;
}

int MergeHistTrendDay(const STKPTR& p, const DateTimeRec& date) {
  TMarketData* m = MarketOfHandle(p);
  return m ? MergeHistTrendFile(*m, p.code, date) : 0;
}

int ReadTrendHead(int marketIndex, const char* code, const DateTimeRec& date, TRENDHEAD* head) {
  // The index is a signed number from the caller, so both ends are checked before MarketTable is
  // read.
  if (!head || !code || !*code || marketIndex < 0 || marketIndex >= MarketCount ||
      !MarketTable[marketIndex]) {
    return 0;
  }
  return ReadDayHead(*MarketTable[marketIndex], code, date, head);
}
