// The reply dispatcher of the request link: on the GUI thread every decoded body of the
// asynchronous link becomes, by its command, local data files, updates of the real-time records,
// ranking results for the views and messages to the main window. Multi-part replies are tied
// together only by the files (the first part starts them, later parts extend them) and by the
// request queue (the last part completes the request).
//
// Bodies come from the network: every field read is checked against the body's length first,
// and a body too short for its fixed fields is dropped with a log line.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/dir_path.h"
#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/util_data.h"
#include "client/market/bonds.h"
#include "client/market/kline_files.h"
#include "client/market/market_lookup.h"
#include "client/market/tick_trend_files.h"
#include "client/net/normal_clnt.h"
#include "client/net/ranking_receivers.h"
#include "client/net/request_queue.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/path.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

constexpr int kTickHead = sizeof(TICKFILEHEAD);
constexpr int kTickRecord = sizeof(TICKREC);
constexpr int kTrendHead = sizeof(TRENDHEAD);
constexpr int kTrendRecord = sizeof(TRENDREC);
constexpr int kWireTrendRecord = 44;
constexpr int kWireBarRecord = 46;
constexpr int kNameTableHead = sizeof(NTBLHEAD);
constexpr int kExchangeRecord = 42;
constexpr int kNoticeSize = 148;
constexpr int kMessageRecord = 234;
constexpr int kRankRecord = 12;
constexpr int kIndexLayout = 2;

const char kPasswordChanged[] = "用户密码修改成功，下次登录时请使用新密码。  ";
const char kSysMsgFile[] = ".\\SYSMSG.TMP";
const char kRtMsgFile[] = ".\\RTMSG.TMP";
const char kBondsInfoFile[] = "..\\cfg\\BondsInfo.dat";
const char kBondValueFile[] = "..\\cfg\\BondValue.dat";

template <class T>
T Get(const BYTE* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A text field of width bytes: copied up to its first zero, at most size - 1 bytes, terminated.
void CopyField(char* out, int size, const BYTE* field, int width) {
  const int n = static_cast<int>(strnlen(reinterpret_cast<const char*>(field), width));
  const int take = std::min(n, size - 1);
  std::memcpy(out, field, take);
  out[take] = 0;
}

class File {
 public:
  File(const std::string& path, const char* mode) : h_(FileOpen(path.c_str(), mode, 0)) {}
  ~File() { Close(); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  void Close() {
    if (h_ > 0) FileClose(h_);
    h_ = -1;
  }
  bool ok() const { return h_ > 0; }
  int h() const { return h_; }
  // Whether all count records of size bytes were written.
  bool Write(const void* data, int size, int count) {
    return count <= 0 || FileWrite(h_, data, size, count) == size * count;
  }

 private:
  int h_;
};

bool ReadAll(const std::string& path, std::vector<BYTE>& out) {
  out.clear();
  File f(path, "rb");
  if (!f.ok()) return false;
  out.resize(FileGetSize(f.h()));
  int got = 0;
  while (got < static_cast<int>(out.size())) {
    const int r = FileRead(f.h(), out.data() + got, 1, static_cast<int>(out.size()) - got);
    if (r <= 0) break;
    got += r;
  }
  out.resize(got);
  return true;
}

// Replaces path with the bytes through a scratch file: whether all were written. A failed or
// short write leaves the old file as it was.
bool WriteAll(const std::string& path, const void* data, int length) {
  return WriteWholeFile(path.c_str(), data, length);
}

// The weight file's write time says when it was brought up to date: the process-wide UTC time.
void StampWithSystemNow(int handle) {
  SYSTEMTIME utc = {};
  utc.wYear = static_cast<WORD>(PackedYear(SystemNow));
  utc.wMonth = static_cast<WORD>(PackedMonth(SystemNow));
  utc.wDay = static_cast<WORD>(PackedDay(SystemNow));
  utc.wHour = static_cast<WORD>(PackedHour(SystemNow));
  utc.wMinute = static_cast<WORD>(PackedMinute(SystemNow));
  FILETIME t;
  if (SystemTimeToFileTime(&utc, &t)) {
    SetFileTime(reinterpret_cast<HANDLE>(static_cast<intptr_t>(handle)), nullptr, nullptr, &t);
  }
}

// One frame being handled.
struct Reply {
  TNormalClnt& client;
  const FRAMEHEAD& head;
  const BYTE* b;
  int n;
  bool first;
  bool last;
  int progress;
};

void Post(const Reply& r, UINT message, WPARAM wParam, LPARAM lParam) {
  if (r.client.MainWindow()) PostMessageA(r.client.MainWindow(), message, wParam, lParam);
}

// Logs and drops a body too short for what its command needs.
void Dropped(const Reply& r, int needed) {
  kwin::Log("reply %d part %d: %d bytes, %d needed; dropped", r.head.command, r.head.partIndex,
            r.n, needed);
}

// The loaded market of a reply's market id; null when none.
TMarketData* LoadedMarket(int16_t marketId, int* index) {
  const int m = GetMarketIndex(marketId);
  // "None" is index 255, a real market when all 256 are loaded.
  if (m < 0 || m >= MarketCount || !MarketTable[m] || MarketTable[m]->MarketId != marketId) {
    return nullptr;
  }
  *index = m;
  return MarketTable[m];
}

// The instrument that a reply names by market id and code.
struct Target {
  TMarketData* market = nullptr;
  int marketIndex = 0;
  int row = -1;

  STKPTR Stk() const {
    return STKPTR(static_cast<uint8_t>(marketIndex), 0, static_cast<uint16_t>(row));
  }
  int Handle() const { return Stk().AsInt(); }
};

bool FindTarget(const BYTE* marketId, const BYTE* code, int codeWidth, Target& t) {
  int index = 0;
  TMarketData* m = LoadedMarket(Get<int16_t>(marketId), &index);
  if (!m) return false;
  char text[32];
  CopyField(text, sizeof text, code, codeWidth);
  const STKINFO* s = FindStkInMarket(text, index);
  if (!s) return false;
  t.market = m;
  t.marketIndex = index;
  t.row = static_cast<int>(s - m->NameTable);
  return true;
}

// The instrument's file in the market's sub-folder, the folder created. Files are named after
// the instrument's own row, never after the reply's text.
bool StkFile(const Target& t, const char* sub, const char* suffix, std::string& path) {
  std::string folder;
  if (!t.market->MakeFolderPath(sub, folder) ||
      !t.market->MakeStkFilePath(t.row, sub, suffix, path)) {
    return false;
  }
  CreateDirPath(folder.c_str());
  return true;
}

// ---- Trends ----------------------------------------------------------------------------------

void ConvertTrend(const BYTE* w, int layout, TRENDREC& out) {
  out = TRENDREC{};
  out.price = Get<int32_t>(w + 0);
  out.volume = Get<double>(w + 8);
  out.amount = Get<double>(w + 16);
  if (layout == kIndexLayout) {
    out.counter3 = Get<int32_t>(w + 4);
    out.counter1 = Get<int16_t>(w + 24);
    out.counter2 = Get<int16_t>(w + 26);
    out.open = Get<int32_t>(w + 28);
    out.high = Get<int32_t>(w + 32);
    out.low = Get<int32_t>(w + 36);
  } else {
    out.openInterest = Get<int32_t>(w + 4);
    out.open = Get<int32_t>(w + 24);
    out.high = Get<int32_t>(w + 28);
    out.low = Get<int32_t>(w + 32);
    out.serverVolume = Get<float>(w + 36);
    out.volumeDelta = static_cast<float>(out.volume - out.serverVolume);
    out.averagePrice = Get<int32_t>(w + 40);
  }
}

void OnTrend(const Reply& r) {
  const int recordsAt = r.first ? 50 : 26;
  if (r.n < recordsAt) return Dropped(r, recordsAt);
  Target t;
  if (!FindTarget(r.b, r.b + 2, 23, t)) return;
  const int layout = r.b[25];
  const int count = (r.n - recordsAt) / kWireTrendRecord;
  std::string path;
  if (StkFile(t, "trend", ".tr4", path)) {
    File f(path, "wb");
    if (f.ok()) {
      const unsigned size = FileGetSize(f.h());
      if (r.first) {
        TRENDHEAD head{};
        head.date = t.market->MarketTime;
        head.layout = static_cast<uint8_t>(layout);
        std::memcpy(reinterpret_cast<BYTE*>(&head) + 25, r.b + 26, 24);
        FileSeek(f.h(), 0, 0);
        f.Write(&head, sizeof head, 1);
      }
      if (count > 0) {
        std::vector<TRENDREC> records(count);
        for (int i = 0; i < count; ++i) {
          ConvertTrend(r.b + recordsAt + i * kWireTrendRecord, layout, records[i]);
        }
        if (!r.first) {
          FileSeek(f.h(), 0, 2);
        } else if (size >= kTrendHead + kTrendRecord) {
          // The last stored minute was still open: the reply starts with it again.
          const int whole = static_cast<int>((size - kTrendHead) / kTrendRecord);
          FileSeek(f.h(), kTrendHead + (whole - 1) * kTrendRecord, 0);
        } else {
          FileSeek(f.h(), kTrendHead, 0);
        }
        f.Write(records.data(), kTrendRecord, count);
      }
    }
  }
  if (count > 0 || r.last) Post(r, UM_MARKET_EVENT, 0xA0000 + r.progress, t.Handle());
}

// ---- Ticks -----------------------------------------------------------------------------------

// Appends tick records to a tick file, giving an empty file its head first. The ticks stored
// afterwards, or -1 when the file could not be written (it is deleted then).
int AppendTicks(const std::string& path, const TMarketData& market, const BYTE* records,
                int count, int32_t total) {
  File f(path, "wb");
  if (!f.ok()) return -1;
  bool written = true;
  if (FileGetSize(f.h()) == 0) {
    TICKFILEHEAD head{};
    head.begun = market.MarketTime;
    head.totalTicks = total;
    written = f.Write(&head, sizeof head, 1);
  }
  FileSeek(f.h(), 0, 2);
  written = written && f.Write(records, kTickRecord, count);
  if (!written) {
    f.Close();
    DeleteFileA(path.c_str());
    return -1;
  }
  const unsigned size = FileGetSize(f.h());
  return size >= kTickHead ? static_cast<int>((size - kTickHead) / kTickRecord) : 0;
}

// The real-time record catches up with a newer last tick.
void UpdateRealFromTick(const Target& t, const BYTE* tick) {
  if (!t.market->RealData) return;
  REALDATA& real = t.market->RealData[t.row];
  const TICKREC last = Get<TICKREC>(tick);
  if (!(real.volume >= last.volume)) {
    real.volume = last.volume;
    real.last = last.price;
  }
}

void OnRecentTicks(const Reply& r) {
  constexpr int kRecordsAt = 27;
  if (r.n < kRecordsAt) return Dropped(r, kRecordsAt);
  Target t;
  if (!FindTarget(r.b, r.b + 2, 25, t)) return;
  const int count = (r.n - kRecordsAt) / kTickRecord;
  std::string path;
  if (StkFile(t, "tick", ".nt2", path)) {
    if (r.first) DeleteFileA(path.c_str());
    if (count > 0) AppendTicks(path, *t.market, r.b + kRecordsAt, count, 0);
  }
  if (r.last && count > 0) UpdateRealFromTick(t, r.b + kRecordsAt + (count - 1) * kTickRecord);
  if (count > 0 || r.last) Post(r, UM_MARKET_EVENT, 0xB0000 + r.progress, t.Handle());
}

// The requester of the tick request being answered (the oldest in flight), so that the request
// for the rest of the day stays with it; 0 when that is not this instrument's tick request.
intptr_t AnsweredTickRequester(const Target& t) {
  const RequestQueue& q = GetRequestQueue();
  for (BYTE i = q.inFlight; i != q.waiting; ++i) {
    const RequestItem& item = q.items[i];
    if (item.kind == 0) continue;
    if (item.kind == kReqTicks && item.market == t.marketIndex &&
        CodeEqualsNoCase(item.code, sizeof item.code, t.market->NameTable[t.row].code,
                         sizeof t.market->NameTable[t.row].code)) {
      return item.requester;
    }
    break;
  }
  return 0;
}

void OnTicks(const Reply& r) {
  constexpr int kRecordsAt = 33;
  if (r.n < kRecordsAt) return Dropped(r, kRecordsAt);
  Target t;
  if (!FindTarget(r.b, r.b + 2, 27, t)) return;
  const int32_t total = Get<int32_t>(r.b + 29);
  const int count = (r.n - kRecordsAt) / kTickRecord;
  int stored = -1;
  std::string path;
  if (count > 0 && StkFile(t, "tick", ".tk1", path)) {
    stored = AppendTicks(path, *t.market, r.b + kRecordsAt, count, total);
  }
  int progress = r.progress;
  if (count > 0) {
    progress = total <= 0 ? 100
                          : static_cast<int>(std::min<int64_t>(
                                100, int64_t{std::max(stored, 0)} * 100 / total));
  }
  if (r.last && count > 0) {
    UpdateRealFromTick(t, r.b + kRecordsAt + (count - 1) * kTickRecord);
    // Only after a good write: a file that cannot be written would ask again for ever.
    if (stored >= 0 && stored < total) {
      r.client.RequestTicks(t.marketIndex, t.row, AnsweredTickRequester(t));
    }
  }
  if (count > 0 || r.last) Post(r, UM_MARKET_EVENT, 0x140000 + progress, t.Handle());
}

// ---- Bars and weights ------------------------------------------------------------------------

void OnBars(const Reply& r) {
  constexpr int kRecordsAt = 28;
  if (r.n < kRecordsAt) return Dropped(r, kRecordsAt);
  Target t;
  if (!FindTarget(r.b + 1, r.b + 3, 21, t)) return;
  const int barType = r.b[0];
  const uint32_t asked = Get<uint32_t>(r.b + 24);
  const int count = (r.n - kRecordsAt) / kWireBarRecord;
  int fileType = kFileMin5;
  const char* folderName = "min5";
  if (barType == 8) {
    fileType = kFileDay;
    folderName = "day";
  } else if (barType == 7) {
    fileType = kFileMin60;
    folderName = "min60";
  } else if (barType >= 1 && barType <= 3) {
    fileType = kFileMin1;
    folderName = "min1";
  }
  std::string folder, path;
  if (t.market->MakeFolderPath(folderName, folder) &&
      MakeKLinePath(*t.market, t.market->NameTable[t.row].code, fileType, path)) {
    CreateDirPath(folder.c_str());
    if (count > 0) {
      MergeKLineFile(path.c_str(), r.b + kRecordsAt, barType, count, t.marketIndex);
    }
  }
  Post(r, UM_MARKET_EVENT, 0xC0000 + r.progress * 256 + barType, t.Handle());
  if (r.last && asked == 500) Post(r, UM_MARKET_EVENT, 0xCFF00 + barType, t.Handle());
}

void OnWeights(const Reply& r) {
  constexpr int kDataAt = 27;
  if (r.n < kDataAt) return Dropped(r, kDataAt);
  Target t;
  if (!FindTarget(r.b, r.b + 6, 21, t)) return;
  std::string path;
  if (StkFile(t, "weight", ".wgt", path)) {
    File f(path, "wb");
    if (f.ok()) {
      FileSeek(f.h(), 0, 2);
      if (!f.Write(r.b + kDataAt, 1, r.n - kDataAt)) {
        f.Close();
        DeleteFileA(path.c_str());
      } else if (r.last) {
        StampWithSystemNow(f.h());
      }
    }
  }
  if (r.last) Post(r, UM_MARKET_EVENT, 0x120000, t.Handle());
}

// ---- History trend ---------------------------------------------------------------------------

void ConvertHistTrend(const BYTE* w, int layout, HTRENDREC& out) {
  out = HTRENDREC{};
  out.price = Get<int32_t>(w + 0);
  if (layout == kIndexLayout) {
    out.volume = Get<double>(w + 8);
    out.flow20 = Get<int32_t>(w + 16);
    out.flow24 = Get<int32_t>(w + 20);
    out.indexLevel = Get<int32_t>(w + 4);
    out.count1 = Get<int16_t>(w + 24);
    out.count2 = Get<int16_t>(w + 26);
  } else {
    out.level4 = Get<int32_t>(w + 4);
    out.level8 = Get<int32_t>(w + 8);
    out.volume = Get<double>(w + 12);
    out.flow20 = Get<int32_t>(w + 20);
    out.flow24 = Get<int32_t>(w + 24);
    out.flow44 = Get<double>(w + 28);
    out.minuteVolume = out.volume - out.flow44;
  }
}

void OnHistTrend(const Reply& r) {
  const int recordsAt = r.first ? 48 : 28;
  if (r.n < recordsAt) return Dropped(r, recordsAt);
  Target t;
  if (!FindTarget(r.b, r.b + 2, 21, t)) return;
  DateTimeRec date;
  date.FromPacked(Get<uint32_t>(r.b + 23));
  date.ClearTime();
  const int layout = r.b[27];
  const int wireSize = layout == kIndexLayout ? 28 : 36;
  const int volumeAt = layout == kIndexLayout ? 8 : 12;
  const int count = (r.n - recordsAt) / wireSize;
  std::string folder, path;
  const bool havePath = t.market->MakeFolderPath("htrend", folder) &&
                        MakeHistTrendDayPath(*t.market, t.row, date, path);
  if (havePath) {
    CreateDirPath(folder.c_str());
    File f(path, r.first ? "wb" : "ab");
    if (f.ok()) {
      if (r.first) {
        TRENDHEAD head{};
        head.date = date;
        head.layout = static_cast<uint8_t>(layout);
        std::memcpy(reinterpret_cast<BYTE*>(&head) + 25, r.b + 28, 20);
        FileSeek(f.h(), 0, 0);
        f.Write(&head, sizeof head, 1);
        FileTruncate(f.h(), kTrendHead);
      }
      std::vector<HTRENDREC> records(count);
      const BYTE* used = nullptr;
      for (int i = 0; i < count; ++i) {
        const BYTE* w = r.b + recordsAt + i * wireSize;
        // A minute without a price or volume repeats the one before it.
        if (used && (Get<int32_t>(w) == 0 || Get<double>(w + volumeAt) < 1)) w = used;
        ConvertHistTrend(w, layout, records[i]);
        used = w;
      }
      f.Write(records.data(), sizeof(HTRENDREC), count);
    }
  }
  if (!r.last) return;
  if (count > 0 && havePath) {
    MergeHistTrendDay(t.Stk(), date);
    DeleteFileA(path.c_str());
  }
  HistTrendEvent event{t.Handle(), date.ToPacked()};
  if (r.client.MainWindow()) {
    SendMessageA(r.client.MainWindow(), UM_MARKET_EVENT, 0x1F0000,
                 reinterpret_cast<LPARAM>(&event));
  }
}

// ---- Name tables and exchange codes ----------------------------------------------------------

// A market's tables are complete: its bond values or exchange codes follow, else it is done.
void PostTablesComplete(const Reply& r, const TMarketData& m, int index) {
  if (m.HasBondTypes() &&
      ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "EnableBonds", 1) > 0) {
    Post(r, UM_CLIENT_CALLBACK, static_cast<WPARAM>(index) * 65536 + 3, 0);
  } else if (m.ExchangeCodes) {
    Post(r, UM_CLIENT_CALLBACK, static_cast<WPARAM>(index) * 65536 + 2, 0);
  } else {
    Post(r, UM_MARKET_EVENT, 0x330000, index);
  }
}

void CutTrailingBlanks(char* field, int size) {
  field[size - 1] = 0;
  int n = static_cast<int>(strnlen(field, size));
  while (n > 0 && field[n - 1] == ' ') field[--n] = 0;
}

// The whole table has arrived in codetemp: it becomes the market's name table and nametbl.
void LoadCompletedTable(TMarketData& m, const std::string& temp) {
  File f(temp, "rb");
  if (!f.ok()) {
    kwin::Log("market %d: %s cannot be read; name table kept", m.MarketId, temp.c_str());
    return;
  }
  if (m.ExchangeCodes) std::memset(m.ExchangeCodes, 0, sizeof(STKINFOEX) * m.Capacity);
  const int count = static_cast<int>(std::min<unsigned>(FileGetSize(f.h()) / sizeof(STKINFO),
                                                        m.Capacity));
  const int got = count > 0 ? FileRead(f.h(), m.NameTable, sizeof(STKINFO), count) : 0;
  f.Close();
  const int rows = got / static_cast<int>(sizeof(STKINFO));
  m.InstrumentCount = static_cast<uint16_t>(rows);
  for (int row = 0; row < rows; ++row) {
    STKINFO& s = m.NameTable[row];
    s.market = m.MarketIndex;
    s.codeIndex = static_cast<uint16_t>(row);
    CutTrailingBlanks(s.code, sizeof s.code);
    CutTrailingBlanks(s.name, sizeof s.name);
  }
  m.IndexRows(0, rows);
  std::string table;
  if (m.MakeTablePath("nametbl", table) && CopyFileA(temp.c_str(), table.c_str(), FALSE)) {
    DeleteFileA(temp.c_str());
  }
}

void OnNameTable(const Reply& r) {
  if (r.n < kNameTableHead) return Dropped(r, kNameTableHead);
  const NTBLHEAD head = Get<NTBLHEAD>(r.b);
  int index = 0;
  TMarketData* m = LoadedMarket(head.marketId, &index);
  if (!m || !m->NameTable) return;
  const int count = head.partCount;
  const int needed = kNameTableHead + count * kServerStkInfoSize;
  if (r.n < needed) return Dropped(r, needed);
  if (head.startIndex + count > head.totalCount) {
    kwin::Log("name table of market %d: part %u+%d beyond the total %u; dropped", m->MarketId,
              head.startIndex, count, head.totalCount);
    return;
  }
  std::string folder, temp;
  const bool haveTemp = m->MakeFolderPath(nullptr, folder) && m->MakeTablePath("codetemp", temp);
  if (haveTemp && count > 0) {
    CreateDirPath(folder.c_str());
    std::vector<STKINFO> rows(count);
    for (int i = 0; i < count; ++i) {
      std::memcpy(&rows[i], r.b + kNameTableHead + i * kServerStkInfoSize, kServerStkInfoSize);
      rows[i].market = m->MarketIndex;
      rows[i].codeIndex = static_cast<uint16_t>(head.startIndex + i);
    }
    // Each part lands at its own rows, whatever the file held before.
    File f(temp, "wb");
    if (f.ok()) {
      FileSeek(f.h(), head.startIndex * static_cast<int>(sizeof(STKINFO)), 0);
      f.Write(rows.data(), sizeof(STKINFO), count);
    }
  }
  if (!r.last) return;
  if (head.startIndex + count >= head.totalCount) {
    if (haveTemp) LoadCompletedTable(*m, temp);
    PostTablesComplete(r, *m, index);
    return;
  }
  // The reply ended early: the main window asks for the rest from this head.
  BYTE* copy = static_cast<BYTE*>(HeapAllocGuarded(kNameTableHead));
  if (!copy) return;
  std::memcpy(copy, &head, kNameTableHead);
  if (!r.client.MainWindow() ||
      !PostMessageA(r.client.MainWindow(), UM_CLIENT_CALLBACK,
                    static_cast<WPARAM>(index) * 65536 + 1, reinterpret_cast<LPARAM>(copy))) {
    HeapFreeGuarded(copy);
  }
}

void OnExchangeCodes(const Reply& r) {
  constexpr int kRecordsAt = 6;
  if (r.n < kRecordsAt) return Dropped(r, kRecordsAt);
  int index = 0;
  TMarketData* m = LoadedMarket(Get<int16_t>(r.b), &index);
  if (!m) return;
  const int count = (r.n - kRecordsAt) / kExchangeRecord;
  for (int i = 0; i < count && m->ExchangeCodes; ++i) {
    const BYTE* rec = r.b + kRecordsAt + i * kExchangeRecord;
    char code[22];
    CopyField(code, sizeof code, rec, 21);
    const int row = m->FindCodeIndex(code);
    if (row < 0) continue;
    STKINFOEX& ex = m->ExchangeCodes[row];
    CopyField(ex.exchangeCode, sizeof ex.exchangeCode, rec + 21, 21);
  }
  if (!r.last) return;
  std::string path;
  if (m->ExchangeCodes && m->MakeTablePath("nametble", path)) {
    WriteAll(path, m->ExchangeCodes, sizeof(STKINFOEX) * m->InstrumentCount);
  }
  Post(r, UM_MARKET_EVENT, 0x330000, index);
}

// ---- Bonds -----------------------------------------------------------------------------------

// Merges records keyed by market id (16 bits) and code (21 bytes from byte 2) into the file: a
// stored record with the same key is overwritten, others are appended.
// The merged file replaces the old one whole, or not at all.
void MergeKeyedRecords(const char* path, const BYTE* records, int count, int size) {
  std::vector<BYTE> stored;
  ReadAll(path, stored);
  stored.resize(stored.size() / size * size);
  auto sameKey = [](const BYTE* a, const BYTE* b) {
    return std::memcmp(a, b, 2) == 0 &&
           std::strncmp(reinterpret_cast<const char*>(a) + 2,
                        reinterpret_cast<const char*>(b) + 2, 21) == 0;
  };
  for (int i = 0; i < count; ++i) {
    const BYTE* rec = records + i * size;
    bool found = false;
    for (size_t at = 0; at < stored.size(); at += size) {
      if (sameKey(stored.data() + at, rec)) {
        std::memcpy(stored.data() + at, rec, size);
        found = true;
        break;
      }
    }
    if (!found) stored.insert(stored.end(), rec, rec + size);
  }
  WriteAll(path, stored.data(), static_cast<int>(stored.size()));
}

void OnBondsInfo(const Reply& r) {
  constexpr int kRecordsAt = 28;
  if (r.n < kRecordsAt) return Dropped(r, kRecordsAt);
  const int count = (r.n - kRecordsAt) / kBondFileRecordSize;
  if (count > 0) MergeKeyedRecords(kBondsInfoFile, r.b + kRecordsAt, count, kBondFileRecordSize);
  if (r.last && count > 0) Post(r, UM_MARKET_EVENT, 0x790000, 0);
}

void OnBondValues(const Reply& r) {
  constexpr int kRecordsAt = 24;
  if (r.n < kRecordsAt) return Dropped(r, kRecordsAt);
  int index = 0;
  TMarketData* m = LoadedMarket(Get<int16_t>(r.b + 1), &index);
  if (!m) return;
  const int count = (r.n - kRecordsAt) / kBondValueRecordSize;
  if (count > 0) MergeKeyedRecords(kBondValueFile, r.b + kRecordsAt, count, kBondValueRecordSize);
  if (!r.last) return;
  if (m->Info.marketKind == 1) {
    Post(r, UM_CLIENT_CALLBACK, static_cast<WPARAM>(index) * 65536 + 2, 0);
  } else {
    Post(r, UM_MARKET_EVENT, 0x330000, index);
  }
}

// ---- Rankings --------------------------------------------------------------------------------

std::string TempFolder() {
  char buffer[MAX_PATH];
  const DWORD n = GetTempPathA(sizeof buffer, buffer);
  return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

// Two terminals of one user share the temporary folder, so the scratch file is per process.
std::string SortDataName() { return "sortdata" + std::to_string(getpid()) + ".tmp"; }

// Writes data to a new "<folder><n>.tmp", n random in 0-32767 and taken again while a file of
// that name exists; n, or -1.
int WriteRankFile(const std::string& folder, const std::vector<BYTE>& data) {
  static std::minstd_rand random(static_cast<unsigned>(time(nullptr)));
  std::uniform_int_distribution<int> number(0, 32767);
  for (int attempt = 0; attempt < 256; ++attempt) {
    const int n = number(random);
    const std::string path = folder + std::to_string(n) + ".tmp";
    HANDLE h =
        CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return -1;
    }
    DWORD written = 0;
    const BOOL ok =
        data.empty() || WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written,
                                  nullptr);
    CloseHandle(h);
    if (!ok || written != data.size()) {
      DeleteFileA(path.c_str());
      return -1;
    }
    return n;
  }
  return -1;
}

// Delivery mode 1: the records set the instruments' rapid-change values.
void ApplyRapidChange(const std::vector<BYTE>& data) {
  for (size_t at = 0; at + kRankRecord <= data.size(); at += kRankRecord) {
    const BYTE* rec = data.data() + at;
    int index = 0;
    TMarketData* m = LoadedMarket(Get<int16_t>(rec), &index);
    const uint16_t row = Get<uint16_t>(rec + 2);
    if (!m || !m->RealData || row >= m->InstrumentCount) continue;
    const int32_t p = Get<int32_t>(rec + 4);
    const int32_t q = Get<int32_t>(rec + 8);
    m->RealData[row].rapidChange =
        q == 0 ? 0.0f : static_cast<float>((static_cast<double>(p) - q) * 100.0 / q);
  }
}

void OnRanking(const Reply& r) {
  const std::string folder = TempFolder();
  if (folder.empty()) {
    kwin::Log("ranking result: no temporary folder; dropped");
    return;
  }
  const std::string scratch = folder + SortDataName();
  {
    File f(scratch, r.first ? "wb" : "ab");
    if (f.ok()) {
      if (r.first) FileTruncate(f.h(), 0);
      f.Write(r.b + 1, 1, r.n - 1);
    }
  }
  if (!r.last) return;
  intptr_t requester = 0;
  int valueH = 0;
  const int mode = FindRankingRequest(&requester, &valueH);
  std::vector<BYTE> data;
  ReadAll(scratch, data);
  DeleteFileA(scratch.c_str());
  if (mode == 1) {
    ApplyRapidChange(data);
    if (const auto& repaint = RankingReceiver().repaintColumn21) repaint(requester);
    return;
  }
  if (mode != 0 && mode != 2) return;
  const int n = WriteRankFile(folder, data);
  if (n < 0) {
    kwin::Log("ranking result: no result file could be created in %s", folder.c_str());
    return;
  }
  HWND target = nullptr;
  if (mode == 2) {
    target = reinterpret_cast<HWND>(requester);
  } else if (const auto& paneWindow = RankingReceiver().paneWindow) {
    target = paneWindow(requester);
  }
  if (target && IsWindow(target)) PostMessageA(target, UM_RANK_FILE_READY, n, valueH);
}

// ---- Messages and notices --------------------------------------------------------------------

void OnError(const Reply& r) {
  constexpr int kTextAt = 3;
  if (r.n < kTextAt) return Dropped(r, kTextAt);
  if (r.b[2] <= 19) return;
  CopyField(r.client.errorText, sizeof r.client.errorText, r.b + kTextAt, r.n - kTextAt);
  Post(r, UM_SERVER_MESSAGE, 0, 0);
}

void OnPasswordChanged(const Reply& r) {
  std::snprintf(r.client.errorText, sizeof r.client.errorText, "%s", kPasswordChanged);
  Post(r, UM_SERVER_MESSAGE, 0, 0);
}

// The id of the last message stored in RTMSG.TMP; false unless it holds whole records.
bool LastStoredMessageId(uint32_t* id) {
  File f(kRtMsgFile, "rb");
  if (!f.ok()) return false;
  const unsigned size = FileGetSize(f.h());
  if (size == 0 || size % kMessageRecord != 0) return false;
  FileSeek(f.h(), static_cast<int>(size - kMessageRecord), 0);
  return FileRead(f.h(), id, sizeof *id, 1) == sizeof *id;
}

void OnMessages(const Reply& r) {
  constexpr int kRecordsAt = 12;
  if (r.n < kRecordsAt) return Dropped(r, kRecordsAt);
  const uint16_t type = Get<uint16_t>(r.b);
  const uint32_t count = Get<uint32_t>(r.b + 8);
  if (count == 0 || uint64_t{count} * kMessageRecord != static_cast<uint64_t>(r.n - kRecordsAt)) {
    return;
  }
  const BYTE* records = r.b + kRecordsAt;
  bool written = false;
  if (type == 1) {
    written = WriteAll(kSysMsgFile, records, r.n - kRecordsAt);
  } else if (type == 2 || type == 3) {
    uint32_t skip = 0;
    uint32_t lastId = 0;
    if (LastStoredMessageId(&lastId)) {
      while (skip < count && Get<uint32_t>(records + skip * kMessageRecord) <= lastId) ++skip;
    }
    if (skip < count) {
      written = WriteAll(kRtMsgFile, records + skip * kMessageRecord,
                         static_cast<int>((count - skip) * kMessageRecord));
    }
  }
  if (r.last && written) Post(r, UM_MARKET_EVENT, 0x780000 + type, 0);
}

// A notice for this session ends it: -1 closes the link. Others are ignored.
int OnNotice(const Reply& r) {
  if (r.n < 4) {
    Dropped(r, 4);
    return 0;
  }
  if (Get<uint32_t>(r.b) != CurrentUserRights.sessionId) return 0;
  BYTE* block = static_cast<BYTE*>(HeapAllocGuarded(kNoticeSize));
  if (block) {
    std::memcpy(block, r.b, std::min(r.n, kNoticeSize));
    block[kNoticeSize - 1] = 0;
  }
  if (!r.client.MainWindow() ||
      !PostMessageA(r.client.MainWindow(), UM_LINK_CLOSED, 2, reinterpret_cast<LPARAM>(block))) {
    HeapFreeGuarded(block);
  }
  return -1;
}

}  // namespace

int TNormalClnt::HandleReply(const BYTE* bytes, int length) {
  if (replyHandler_) return replyHandler_(bytes, length);
  if (!bytes || length <= 0) return 0;
  // Handlers may queue requests and call the main window; the header stays this frame's.
  const FRAMEHEAD frame = head;
  const bool open = handle != INVALID_SOCKET;
  const Reply r{*this,
                frame,
                bytes,
                length,
                frame.partIndex == 0,
                frame.partIndex + 1 >= frame.partCount,
                (frame.partIndex + 1) * 100 / std::max<int>(frame.partCount, 1)};
  switch (frame.command) {
    case 2: OnError(r); break;
    case 10: OnTrend(r); break;
    case 11: OnRecentTicks(r); break;
    case 12: OnBars(r); break;
    case 18: OnWeights(r); break;
    case 20: OnTicks(r); break;
    case 30: OnPasswordChanged(r); break;
    case 31: OnHistTrend(r); break;
    case 34: OnExchangeCodes(r); break;
    case 51: OnNameTable(r); break;
    case 52: return OnNotice(r);
    case 101: OnRanking(r); break;
    case 120: OnMessages(r); break;
    case 121: OnBondsInfo(r); break;
    case 123: OnBondValues(r); break;
    default:
      kwin::Log("request link: reply command %d is not handled here; closing", frame.command);
      return -1;
  }
  if (r.last) OnRequestReply(frame);
  // Sending the next waiting request may have closed the link and emptied the buffers that the
  // frame layer is still cutting: it must stop here.
  if (open && handle == INVALID_SOCKET) return -1;
  return 0;
}
