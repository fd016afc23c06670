#include "client/market/market_data.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/dir_path.h"
#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/file_replace.h"
#include "platform/win32/log.h"
#include "platform/win32/profile.h"

int MarketCount = 0;
TMarketData* MarketTable[kMaxMarkets] = {};
MKTINFO MarketInfoImage[kMaxMarkets] = {};
uint32_t MarketInfoStamp[2] = {0, 0};

namespace {

const char kDataRoot[] = "..\\";

int mapPriority[kMaxMarkets];
int mapPriorityCount = 0;

MarketDownloader* downloader = nullptr;

bool IsGbkLead(uint8_t c) { return c >= 0x81 && c <= 0xFE; }
bool IsGbkTrail(uint8_t c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Cuts trailing blanks of a zero-terminated field and keeps its last byte a terminator.
void CutTrailingBlanks(char* field, int size) {
  field[size - 1] = 0;
  int n = static_cast<int>(strnlen(field, size));
  while (n > 0 && field[n - 1] == ' ') field[--n] = 0;
}

}  // namespace

// ---- Market set ------------------------------------------------------------------------------

void ConvertMarketInfoMinutes(MKTINFO& info) {
  info.openMinute = HhmmToMinutes(info.openMinute);
  info.closeMinute = HhmmToMinutes(info.closeMinute);
  int types = std::min<int>(info.typeCount, kMaxTypeEntries);
  for (int t = 0; t < types; ++t) {
    MKTTYPE& type = info.types[t];
    int sessions = std::min<int>(type.sessionCount, kMaxSessions);
    for (int s = 0; s < sessions; ++s) {
      type.sessionOpen[s] = HhmmToMinutes(type.sessionOpen[s]);
      type.sessionClose[s] = HhmmToMinutes(type.sessionClose[s]);
    }
  }
}

int LoadMarketInfo(const char* path) {
  if (!path) path = "..\\cfg\\mkinfo.cfg";
  MarketCount = 0;
  memset(MarketInfoImage, 0, sizeof MarketInfoImage);
  MarketInfoStamp[0] = MarketInfoStamp[1] = 0;

  int f = FileOpen(path, "rb", 0);
  if (f <= 0) {
    kwin::Log("market configuration %s cannot be opened", path);
    return 0;
  }
  std::vector<uint8_t> bytes(kMarketInfoFileSize);
  int got = FileRead(f, bytes.data(), 1, kMarketInfoFileSize);
  FileClose(f);

  MKTINFOFILEHEAD head{};
  if (got >= static_cast<int>(sizeof head)) memcpy(&head, bytes.data(), sizeof head);
  const int count = head.marketCount;
  // A short file would otherwise yield markets made of whatever zeros or garbage follow.
  if (got < static_cast<int>(sizeof head) || count > kMaxMarkets ||
      got < static_cast<int>(sizeof head) + count * static_cast<int>(sizeof(MKTINFO))) {
    kwin::Log("market configuration %s refused: %d bytes for %d markets", path, got,
              got >= static_cast<int>(sizeof head) ? count : -1);
    return 0;
  }
  MarketInfoStamp[0] = head.stamp1;
  MarketInfoStamp[1] = head.stamp2;
  memcpy(MarketInfoImage, bytes.data() + sizeof head, sizeof(MKTINFO) * count);
  for (int i = 0; i < count; ++i) ConvertMarketInfoMinutes(MarketInfoImage[i]);
  MarketCount = count;
  return 1;
}

void DestroyMarketTables() {
  for (auto& m : MarketTable) {
    delete m;
    m = nullptr;
  }
  MarketCount = 0;
}

void ClearMapPriority() { mapPriorityCount = 0; }

int AddMapPriorityMarket(int marketIndex) {
  if (marketIndex < 0 || marketIndex >= kMaxMarkets) return -1;
  for (int i = 0; i < mapPriorityCount; ++i) {
    if (mapPriority[i] == marketIndex) return i;
  }
  if (mapPriorityCount >= kMaxMarkets) return -1;
  mapPriority[mapPriorityCount] = marketIndex;
  return mapPriorityCount++;
}

int GetMapPriorityCount() { return mapPriorityCount; }

int GetMapPriorityMarket(int position) {
  return (position >= 0 && position < mapPriorityCount) ? mapPriority[position] : 0;
}

bool IsInMapPriority(int marketIndex) {
  for (int i = 0; i < mapPriorityCount; ++i) {
    if (mapPriority[i] == marketIndex) return true;
  }
  return false;
}

void SetMarketDownloader(MarketDownloader* d) { downloader = d; }
MarketDownloader* GetMarketDownloader() { return downloader; }

// ---- Safe names and code folding -------------------------------------------------------------

bool IsSafePathComponent(const char* text, int maxLength) {
  if (!text) return false;
  const int n = static_cast<int>(strnlen(text, maxLength));
  if (n == 0 || (n == 1 && text[0] == '.')) return false;
  for (int i = 0; i < n; ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (IsGbkLead(c)) {
      if (i + 1 >= n || !IsGbkTrail(static_cast<uint8_t>(text[i + 1]))) return false;
      ++i;
      continue;
    }
    if (c < 0x20 || c == 0x7F || c >= 0x80) return false;
    if (c == '\\' || c == '/' || c == ':') return false;
    if (c == '.' && i + 1 < n && text[i + 1] == '.') return false;
  }
  return true;
}

std::string FoldCode(const char* code, int maxLength) {
  std::string out;
  if (!code) return out;
  const int n = static_cast<int>(strnlen(code, maxLength));
  out.resize(n);
  for (int i = 0; i < n; ++i) {
    if (IsGbkLead(static_cast<uint8_t>(code[i])) && i + 1 < n) {
      out[i] = code[i];
      out[i + 1] = code[i + 1];
      ++i;
    } else {
      out[i] = FoldAscii(code[i]);
    }
  }
  return out;
}

bool CodeEqualsNoCase(const char* a, int aMax, const char* b, int bMax) {
  const int na = static_cast<int>(strnlen(a, aMax));
  const int nb = static_cast<int>(strnlen(b, bMax));
  if (na != nb) return false;
  for (int i = 0; i < na; ++i) {
    if (IsGbkLead(static_cast<uint8_t>(a[i])) && i + 1 < na) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (FoldAscii(a[i]) != FoldAscii(b[i])) {
      return false;
    }
  }
  return true;
}

// ---- STKPTR ----------------------------------------------------------------------------------

uint8_t STKPTR::DeriveKind(unsigned marketIndex, unsigned codeIndex) {
  if (marketIndex >= static_cast<unsigned>(MarketCount)) return 255;
  const TMarketData* m = MarketTable[marketIndex];
  if (!m) return 255;
  if (codeIndex >= m->InstrumentCount) return 255;
  if (!m->NameTable) return static_cast<uint8_t>(m->Info.typeCount - 1);
  return m->NameTable[codeIndex].typeIndex;
}

STKPTR::STKPTR(uint8_t marketIndex, uint8_t, uint16_t codeIndex)
    : market(marketIndex), kind(DeriveKind(marketIndex, codeIndex)), code(codeIndex) {}

STKPTR::STKPTR(const STKPTR& other)
    : market(other.market), kind(DeriveKind(other.market, other.code)), code(other.code) {}

STKPTR& STKPTR::operator=(const STKPTR& other) {
  market = other.market;
  code = other.code;
  kind = DeriveKind(market, code);
  return *this;
}

void STKPTR::FromRecord(const STKINFO* record) {
  if (!record) return;
  market = record->market;
  kind = record->typeIndex;
  code = record->codeIndex;
}

STKPTR STKPTR::FromInt(int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  return STKPTR(static_cast<uint8_t>(v & 0xFF), 0, static_cast<uint16_t>(v >> 16));
}

// ---- TMarketData -----------------------------------------------------------------------------

namespace {
std::atomic<uint32_t> g_codeIndexStamps{0};

// Every pushed quote of a large market lands on a row of its own, at random: on small pages the
// address translations cost as much as the update. Only a hint, given before the rows are first
// written; where the system keeps small pages nothing changes.
void* AllocRows(size_t bytes) {
  void* rows = HeapAllocGuarded(static_cast<int>(bytes));
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  constexpr uintptr_t kPage = 4096;
  if (rows && bytes >= kLargePage) {
    const uintptr_t begin = reinterpret_cast<uintptr_t>(rows) & ~(kPage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(rows) + bytes + kPage - 1) & ~(kPage - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
  return rows;
}
}  // namespace

TMarketData::TMarketData(int marketIndex, const MKTINFO& info)
    : MarketIndex(static_cast<uint8_t>(marketIndex >= kMaxMarkets || marketIndex < 0 ? 0
                                                                                     : marketIndex)),
      MarketId(info.marketId),
      Capacity(info.capacity),
      Info(info) {
  codeIndexStamp_ = ++g_codeIndexStamps;
  fileAccess_ = IsSafePathComponent(Info.shortName, sizeof Info.shortName) &&
                (Info.extension[0] == 0 || IsSafePathComponent(Info.extension, sizeof Info.extension));
  if (!fileAccess_) {
    kwin::Log("market %d: short name or extension cannot form a path; no file access", MarketId);
  }
  if (Info.marketKind == 1) AddMapPriorityMarket(MarketIndex);

  CreateDirPath("..\\data");

  NameTable = static_cast<STKINFO*>(AllocRows(Capacity * sizeof(STKINFO)));
  if (IsInMapPriority(MarketIndex)) {
    ExchangeCodes = static_cast<STKINFOEX*>(HeapAllocGuarded(Capacity * sizeof(STKINFOEX)));
  }
  RealData = static_cast<REALDATA*>(AllocRows(Capacity * sizeof(REALDATA)));
  if (IsStockMarket()) {
    Finance = static_cast<FINANCEREC*>(HeapAllocGuarded(Capacity * sizeof(FINANCEREC)));
  }
  Bonds = static_cast<BONDREC*>(HeapAllocGuarded(Capacity * sizeof(BONDREC)));
  BondValues = static_cast<BONDVALUE*>(HeapAllocGuarded(Capacity * sizeof(BONDVALUE)));
  RecentTrades = static_cast<RECENTTRADES*>(AllocRows(Capacity * sizeof(RECENTTRADES)));
  rowFileAccess_.assign(Capacity, 0);
  if (!NameTable || !RealData || !Bonds || !RecentTrades) {
    Status = 3001;
    return;
  }

  const int types = std::min<int>(Info.typeCount, kMaxTypeEntries);
  for (int t = 0; t < types; ++t) {
    MKTTYPE& type = Info.types[t];
    int points = 0;
    const int sessions = std::min<int>(type.sessionCount, kMaxSessions);
    for (int s = 0; s < sessions; ++s) points += type.sessionClose[s] - type.sessionOpen[s];
    type.trendPointCount = static_cast<uint16_t>(points);
    const uint16_t count = type.trendPointCount;  // a copy: the entry is a packed record
    if (count > MaxTrendPoints) MaxTrendPoints = count;
  }

  char shortName[sizeof Info.shortName + 1] = {};
  memcpy(shortName, Info.shortName, sizeof Info.shortName);
  AvgPriceMode = static_cast<int32_t>(
      GetPrivateProfileIntA("AVGSET", shortName, 0, "..\\cfg\\mktcfgEx.ini"));

  // Tick files never survive a rebuild of the market tables.
  std::string tick;
  if (MakeFolderPath("tick", tick)) RemoveDirTree(tick.c_str());
}

TMarketData::~TMarketData() {
  if (Status == 0) {
    WriteRecordFile("real", RealData, sizeof(REALDATA));
    if (IsStockMarket() && Finance) WriteRecordFile("Finance", Finance, sizeof(FINANCEREC));
  }
  HeapFreeGuarded(NameTable);
  HeapFreeGuarded(ExchangeCodes);
  HeapFreeGuarded(RealData);
  HeapFreeGuarded(Finance);
  HeapFreeGuarded(Bonds);
  HeapFreeGuarded(BondValues);
  HeapFreeGuarded(RecentTrades);
}

void TMarketData::ReadNameTable() {
  if (!NameTable) return;
  std::string path;
  if (!MakeTablePath("nametbl", path)) return;
  int f = FileOpen(path.c_str(), "rb", 0);
  if (f <= 0) return;
  const unsigned records = FileGetSize(f) / sizeof(STKINFO);
  const int count = static_cast<int>(std::min<unsigned>(Capacity, records));
  int got = count > 0 ? FileRead(f, NameTable, sizeof(STKINFO), count) : 0;
  FileClose(f);
  const int whole = got / static_cast<int>(sizeof(STKINFO));
  if (whole < count) memset(NameTable + whole, 0, (count - whole) * sizeof(STKINFO));
  InstrumentCount = static_cast<uint16_t>(count);
  for (int row = 0; row < count; ++row) {
    STKINFO& s = NameTable[row];
    s.market = MarketIndex;
    s.codeIndex = static_cast<uint16_t>(row);
    CutTrailingBlanks(s.code, sizeof s.code);
    CutTrailingBlanks(s.name, sizeof s.name);
  }
  if (ExchangeCodes && MakeTablePath("nametble", path)) {
    int fx = FileOpen(path.c_str(), "rb", 0);
    if (fx > 0) {
      if (count > 0) FileRead(fx, ExchangeCodes, sizeof(STKINFOEX), count);
      FileClose(fx);
      for (int row = 0; row < count; ++row) ExchangeCodes[row].exchangeCode[20] = 0;
    }
  }
  IndexRows(0, count);
}

int TMarketData::DownloadTables() {
  MarketDownloader* d = GetMarketDownloader();
  return d && d->DownloadTables(*this) ? 1 : 0;
}

int TMarketData::LoadNameTable(int loadFlag, int downloadFlag) {
  MarketDownloader* d = GetMarketDownloader();
  if (loadFlag) {
    std::string path;
    const bool local = MakeTablePath("nametbl", path) && FileAccess(path.c_str(), 0) == 0;
    if (!d || (local && (downloadFlag == 0 || NameTableChanged == 0))) {
      ReadNameTable();
    } else if (!DownloadTables()) {
      return 0;
    }
  }
  NameTableChanged = 0;
  if (d) {
    if (ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "EnableBonds", 1) > 0 &&
        HasBondTypes()) {
      d->DownloadBondValues(*this);
    }
    return 1;
  }
  if (RealData) ReadRecordFile("real", RealData, sizeof(REALDATA));
  if (IsStockMarket() && Finance) ReadRecordFile("Finance", Finance, sizeof(FINANCEREC));
  return 1;
}

void TMarketData::ReadRecordFile(const char* stem, void* dest, int size) {
  std::string path;
  if (!MakeTablePath(stem, path)) return;
  int f = FileOpen(path.c_str(), "rb", 0);
  if (f <= 0) return;
  const unsigned bytes = FileGetSize(f);
  if (bytes % size == 0) {
    const int count = static_cast<int>(std::min<unsigned>(bytes / size, InstrumentCount));
    if (count > 0) FileRead(f, dest, size, count);
  }
  FileClose(f);
}

void TMarketData::WriteRecordFile(const char* stem, const void* src, int size) const {
  std::string path;
  if (!src || !MakeTablePath(stem, path)) return;
  const size_t bytes = InstrumentCount > 0 && size > 0 ? static_cast<size_t>(size) * InstrumentCount : 0;
  ReplaceFileContents(path, src, bytes);
}

void TMarketData::ClearDayData(int withTrend) {
  const bool keepInterest = Info.marketKind == 1 || Info.marketKind == 5;
  for (int row = 0; row < InstrumentCount && RealData; ++row) {
    const int32_t interest = RealData[row].openInterest;
    memset(&RealData[row], 0, sizeof(REALDATA));
    if (keepInterest) RealData[row].openInterest = interest;
    if (RecentTrades) memset(&RecentTrades[row], 0, sizeof(RECENTTRADES));
  }
  WriteRecordFile("real", RealData, sizeof(REALDATA));
  RemoveDayFolders(withTrend);
}

int TMarketData::RemoveDayFolders(int withTrend) {
  std::string path;
  int result = 0;
  if (MakeFolderPath("tick", path)) result = RemoveDirTree(path.c_str());
  if (withTrend && MakeFolderPath("trend", path)) result = RemoveDirTree(path.c_str());
  return result;
}

namespace {
int TypeCodeOf(const TMarketData& m, int typeIndex) {
  if (typeIndex < 0 || typeIndex >= std::min<int>(m.Info.typeCount, kMaxTypeEntries)) return -1;
  return m.Info.types[typeIndex].typeCode;
}
}  // namespace

int TMarketData::HasBondTypes() const {
  const int types = std::min<int>(Info.typeCount, kMaxTypeEntries);
  for (int t = 0; t < types; ++t) {
    const int c = Info.types[t].typeCode;
    if (c == 202 || c == 203 || c == 205 || c == 102) return 1;
  }
  return 0;
}

int TMarketData::IsBondType(int typeIndex) const {
  const int c = TypeCodeOf(*this, typeIndex);
  return c == 202 || c == 102;
}

int TMarketData::IsType10_40_120(int typeIndex) const {
  const int c = TypeCodeOf(*this, typeIndex);
  return c == 10 || c == 40 || c == 120;
}

int TMarketData::IsType211(int typeIndex) const { return TypeCodeOf(*this, typeIndex) == 211; }

int TMarketData::IsOptionType(int typeIndex) const {
  const int c = TypeCodeOf(*this, typeIndex);
  return c >= 110 && c <= 112;
}

int TMarketData::IsPriceTickType(int typeIndex) const {
  const int c = TypeCodeOf(*this, typeIndex);
  return c == 10 || c == 130 || c == 131 || c == 200 || c == 201;
}

int TMarketData::IsStockMarket() const { return MarketId == 1000 || MarketId == 1001; }

const MKTTYPE* TMarketData::GetTypeEntry(const STKINFO* record) const {
  if (!record) return nullptr;
  return &Info.types[std::min<int>(record->typeIndex, kMaxTypeEntries - 1)];
}

void TMarketData::IndexRows(int first, int count) {
  codeIndexStamp_ = ++g_codeIndexStamps;
  const int rows = std::min<int>(InstrumentCount, Capacity);
  first = std::max(first, 0);
  int end = std::min(rows, first + std::max(count, 0));
  int from = indexedRows_;
  if (first < indexedRows_ || indexedRows_ > rows) {
    // Rows already indexed were rewritten: their old codes may linger, so start again.
    end = std::min(rows, std::max(end, indexedRows_));
    codeIndex_.clear();
    from = 0;
  }
  if (end <= from) {
    indexedRows_ = std::min(indexedRows_, rows);
    if (from == 0) indexedRows_ = 0;
    return;
  }
  for (int row = from; row < end; ++row) {
    const STKINFO& s = NameTable[row];
    codeIndex_.try_emplace(FoldCode(s.code, sizeof s.code), row);
    rowFileAccess_[row] = IsSafePathComponent(s.code, sizeof s.code) ? 1 : 0;
    if (!rowFileAccess_[row]) {
      kwin::Log("market %d row %d: code cannot form a path; no file access", MarketId, row);
    }
  }
  indexedRows_ = end;
}

int TMarketData::FindCodeIndexLinear(const char* code) const {
  if (!code || !*code || !NameTable) return -1;
  for (int row = 0; row < InstrumentCount; ++row) {
    if (CodeEqualsNoCase(NameTable[row].code, sizeof NameTable[row].code, code, 64)) return row;
  }
  return -1;
}

int TMarketData::FindCodeIndex(const char* code) const {
  if (!code || !*code || !NameTable) return -1;
  const std::string key = FoldCode(code, 64);
  const int indexed = std::min<int>(indexedRows_, InstrumentCount);
  auto it = codeIndex_.find(std::string_view(key));
  if (it != codeIndex_.end() && it->second < indexed) {
    const STKINFO& s = NameTable[it->second];
    if (CodeEqualsNoCase(s.code, sizeof s.code, code, 64)) return it->second;
    return FindCodeIndexLinear(code);  // a row was rewritten without being indexed again
  }
  // Rows written after the last indexing are searched directly.
  for (int row = indexed; row < InstrumentCount; ++row) {
    if (CodeEqualsNoCase(NameTable[row].code, sizeof NameTable[row].code, code, 64)) return row;
  }
  return -1;
}

bool TMarketData::RowHasFileAccess(int row) const {
  if (row < 0 || row >= InstrumentCount || row >= static_cast<int>(rowFileAccess_.size())) {
    return false;
  }
  if (row >= indexedRows_) {
    return IsSafePathComponent(NameTable[row].code, sizeof NameTable[row].code);
  }
  return rowFileAccess_[row] != 0;
}

bool TMarketData::MakeFolderPath(const char* sub, std::string& out) const {
  out.clear();
  if (!fileAccess_) {
    kwin::Log("market %d: no file access, path refused", MarketId);
    return false;
  }
  out = kDataRoot;
  out += "data\\";
  out.append(Info.shortName, strnlen(Info.shortName, sizeof Info.shortName));
  if (sub && *sub) {
    out += '\\';
    out += sub;
  }
  return true;
}

bool TMarketData::MakeTablePath(const char* stem, std::string& out) const {
  if (!MakeFolderPath(nullptr, out)) return false;
  out += '\\';
  out += stem;
  out += '.';
  out.append(Info.extension, strnlen(Info.extension, sizeof Info.extension));
  return true;
}

bool TMarketData::MakeStkFilePath(int row, const char* sub, const char* suffix,
                                  std::string& out) const {
  if (!RowHasFileAccess(row)) {
    kwin::Log("market %d row %d: no file access, path refused", MarketId, row);
    out.clear();
    return false;
  }
  if (!MakeFolderPath(sub, out)) return false;
  out += '\\';
  out.append(NameTable[row].code, strnlen(NameTable[row].code, sizeof NameTable[row].code));
  if (suffix) out += suffix;
  return true;
}

// ---- Helpers ---------------------------------------------------------------------------------

STKPTR NextStk(const TMarketData& market, const STKPTR& p) {
  if (p.market != market.MarketIndex || market.InstrumentCount == 0) return STKPTR(p);
  const uint16_t code = p.code + 1 >= market.InstrumentCount ? 0 : p.code + 1;
  return STKPTR(p.market, 0, code);
}

STKPTR PrevStk(const TMarketData& market, const STKPTR& p) {
  if (p.market != market.MarketIndex || market.InstrumentCount == 0) return STKPTR(p);
  const uint16_t code =
      (p.code == 0 || p.code > market.InstrumentCount) ? market.InstrumentCount - 1 : p.code - 1;
  return STKPTR(p.market, 0, code);
}

void RepackTickTime(PackedTime& out, const void* record) {
  TickTime t;
  memcpy(&t, record, sizeof t);
  const int minute = (t >> 6) & 0x3F;
  int hour = (t >> 12) & 0x3F;
  const int day = (t >> 18) & 0x1F;
  const int month = (t >> 23) & 0x0F;
  if (hour > 24) hour -= 24;
  out = MakePackedTime(0, month, day, hour, minute);
}

int32_t GetRefPrice(const STKINFO* record) {
  if (!record || record->market >= MarketCount || !MarketTable[record->market]) return 0;
  const TMarketData* m = MarketTable[record->market];
  if (record->codeIndex >= m->InstrumentCount || !m->RealData) return 0;
  const REALDATA& r = m->RealData[record->codeIndex];
  const int code = m->GetTypeEntry(record)->typeCode;
  const bool futuresLike = (code >= 100 && code <= 199 && code != 130) || code == 204;
  if (futuresLike) return r.prevSettle != 0 ? r.prevSettle : r.prevClose;
  return r.prevClose != 0 ? r.prevClose : r.prevSettle;
}

int32_t GetRefPriceOfStk(const STKPTR& p) {
  if (!p.IsValid() || p.market >= MarketCount || !MarketTable[p.market]) return 0;
  const TMarketData* m = MarketTable[p.market];
  if (!m->NameTable || p.code >= m->InstrumentCount) return 0;
  return GetRefPrice(&m->NameTable[p.code]);
}

int IsMainIndexCode(int marketIndex, const char* code) {
  if (!code || marketIndex < 0 || marketIndex >= MarketCount || !MarketTable[marketIndex]) return 0;
  static const char* const kShanghai[] = {"000001", "000002", "000003", "000300"};
  static const char* const kShenzhen[] = {"399001", "399002", "399003", "399005", "399006"};
  const int id = MarketTable[marketIndex]->MarketId;
  if (id == 1000) {
    for (const char* c : kShanghai) {
      if (strcmp(c, code) == 0) return 1;
    }
  } else if (id == 1001) {
    for (const char* c : kShenzhen) {
      if (strcmp(c, code) == 0) return 1;
    }
  }
  return 0;
}

int IsSpecialTypeEntry(const TMarketData* market, int typeIndex) {
  if (!market) return 0;
  const int c = TypeCodeOf(*market, typeIndex);
  if (market->Info.marketKind == 1) return c == 100 || c == 101 || c == 102;
  if (market->Info.marketKind == 5) return c == 204;
  return 0;
}
