// The push records: each record of a pushed list updates one market or instrument in the market
// tables, and quote-like records end in a ring slot and a UM_DATA_NOTIFY to the main form.
// Records are decoded in place; nothing here allocates except the notice block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "client/foundation/guarded_heap.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/time_recorder.h"
#include "client/foundation/util_data.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/latency_log.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_update_ring.h"
#include "client/net/real_data_clnt.h"
#include "client/net/user_rights.h"
#include "client/market/data_center.h"
#include "client/market/options_data_center.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"

namespace {

// Body bytes each record type needs before its handler may run; a head that promises less is
// skipped unread. Types not listed have no handler and are skipped by their length.
struct RecordSize {
  int type, size;
};
constexpr RecordSize kRecordSizes[] = {
    {1, 83},    // quote, 1 level (67 + 16 per level)
    {4, 115},   // quote, 3 levels
    {2, 147},   // quote, 5 levels
    {3, 227},   // quote, 10 levels
    {5, 87},    // extended quote, 1 level (71 + 16 per level)
    {6, 151},   // extended quote, 5 levels
    {10, 71},   // index quote
    {11, 71},   // static block
    {12, 23},   // option figures: market, code, then 10-byte items
    {30, 86},   // message notice
    {31, 10},   // market time
    {32, 11},   // market state
    {40, 74},   // server command
};
// By type (0-63); 0 for a type without handler.
constexpr auto kRecordSize = [] {
  std::array<int, 64> sizes{};
  for (const RecordSize& r : kRecordSizes) sizes[r.type] = r.size;
  return sizes;
}();

constexpr int kCodeWidth = 21;
constexpr WPARAM kNotifyQuote = 0x10005;   // kind 1, sub-kind 5
constexpr WPARAM kNotifyStatic = 0x10006;  // kind 1, sub-kind 6
constexpr WPARAM kNotifyClock = 2;         // kind 0, sub-kind 2
constexpr WPARAM kNotifyState = 3;         // kind 0, sub-kind 3
constexpr int kRestartCommand = 12230;

enum : uint32_t {
  kFlagLast = 0x0001,
  kFlagCurVolume = 0x0002,
  kFlagBid1 = 0x0008,
  kFlagAsk1 = 0x0010,
  kFlagBid1Volume = 0x0020,
  kFlagAsk1Volume = 0x0040,
  kFlagVolume = 0x0080,
  kFlagTrade = 0x0100,
  kFlagBuy = 0x0200,
  kFlagSell = 0x0400,
  kFlagSettle = 0x0800,
  kFlagBids = 0x1000,
  kFlagAsks = 0x2000,
  kFlagBidVolumes = 0x4000,
  kFlagAskVolumes = 0x8000,
  kFlagOption = 0x10000,
};

template <class T>
T Get(const BYTE* p, int offset) {
  T v;
  std::memcpy(&v, p + offset, sizeof v);
  return v;
}

// Pushed floating values may be anything; out-of-range conversions must not be undefined.
int64_t ToInt64(double v) {
  if (!(v == v)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  if (v <= -9.2e18) return INT64_MIN;
  return static_cast<int64_t>(v);
}
int32_t ToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The record's code field, always terminated.
struct Code {
  explicit Code(const BYTE* field) {
    std::memcpy(text, field, kCodeWidth);
    text[kCodeWidth] = 0;
  }
  char text[kCodeWidth + 1];
};

// The code's bytes up to its terminator, zero behind it, as three words read straight from a
// 21-byte code field: equal keys are equal codes.
struct CodeKey {
  uint64_t w[3];
  explicit CodeKey(const void* field) {
    const auto* p = static_cast<const BYTE*>(field);
    std::memcpy(&w[0], p, 8);
    std::memcpy(&w[1], p + 8, 8);
    w[2] = 0;
    std::memcpy(&w[2], p + 16, kCodeWidth - 16);
    // Word by word to the first zero byte; the last word always holds one (its top bytes).
    if (const uint64_t z = Zeros(w[0])) {
      w[0] &= Below(z);
      w[1] = w[2] = 0;
    } else if (const uint64_t z1 = Zeros(w[1])) {
      w[1] &= Below(z1);
      w[2] = 0;
    } else {
      w[2] &= Below(Zeros(w[2]));
    }
  }
  // Flags the zero bytes of a word; the lowest flag is exact.
  static uint64_t Zeros(uint64_t word) {
    return (word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull;
  }
  // The bytes below the lowest flagged one; z is not 0.
  static uint64_t Below(uint64_t z) {
    const int keep = __builtin_ctzll(z) >> 3;
    return keep ? ~uint64_t{0} >> (64 - 8 * keep) : 0;
  }
  bool operator==(const CodeKey& o) const {
    return ((w[0] ^ o.w[0]) | (w[1] ^ o.w[1]) | (w[2] ^ o.w[2])) == 0;
  }
  uint64_t Hash() const {
    uint64_t h = w[0] ^ ((w[1] << 21) | (w[1] >> 43)) ^ ((w[2] << 42) | (w[2] >> 22));
    h *= 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
  }
};

// Rows found by code, one table per market index, keyed by the record's fixed-width code
// bytes: the code index would build a folded string and hash it for every record. The table
// holds the rows the index named, is emptied whenever the market's code index changes its
// stamp, and an entry only answers while its row still carries the code, so it answers what
// the index answers; anything else asks the index. It grows with the rows pushed up to twice
// the market's rows, so a push of the whole market stays in it. Push records are applied on
// one thread (the GUI thread).
class RowTable {
 public:
  STKINFO* Find(TMarketData* market, const BYTE* field) { return Find(market, field, CodeKey(field)); }
  // Hints for a record further on, while the rows of a large market lie outside the caches:
  // the slot its code hashes to, then the row that slot names, are fetched ahead. They read
  // only what the table holds now and change nothing.
  void PrefetchSlot(const TMarketData* market, uint64_t h) const {
    if (market == market_ && !slots_.empty()) __builtin_prefetch(&slots_[h & mask_]);
  }
  // Rows remembered since the table last started again: the rows being pushed.
  size_t Remembered() const { return used_; }
  int RowHint(const TMarketData* market, uint64_t h) const {
    if (market != market_ || slots_.empty()) return -1;
    const uint32_t tag = static_cast<uint32_t>(h >> 32) | 1;
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      const Slot& slot = slots_[i];
      if (slot.tag == 0) return -1;
      if (slot.tag == tag) return static_cast<int>(slot.row);
    }
  }
  // key: CodeKey(field), when the caller has it already.
  STKINFO* Find(TMarketData* market, const BYTE* field, const CodeKey& key) {
    if (key.w[0] == 0) return nullptr;  // an empty code names nothing
    const uint32_t stamp = market->CodeIndexStamp();
    if (market != market_ || stamp != stamp_) Reset(market, stamp);
    const uint64_t h = key.Hash();
    const uint32_t tag = static_cast<uint32_t>(h >> 32) | 1;  // 0 marks an empty slot
    const int indexed = market->IndexedRowCount();
    Slot* reuse = nullptr;
    size_t i = h & mask_;
    for (;; i = (i + 1) & mask_) {
      Slot& slot = slots_[i];
      if (slot.tag == 0) break;
      if (slot.tag != tag) continue;
      if (static_cast<int>(slot.row) < indexed) {
        STKINFO& s = market->NameTable[slot.row];
        // The same bytes are the same code; only a field padded otherwise needs its key made.
        if (std::memcmp(s.code, field, kCodeWidth) == 0 || CodeKey(s.code) == key) return &s;
        // A case variant of the row's code: the index names the row while it still matches.
        const Code code(field);
        if (CodeEqualsNoCase(s.code, kCodeWidth, code.text, kCodeWidth)) return &s;
      }
      reuse = &slot;  // stale, or another code of the same tag
      break;
    }
    const Code code(field);
    STKINFO* s = FindStkByCode(code.text, market);
    if (!s) return nullptr;
    const int row = static_cast<int>(s - market->NameTable);
    // Rows past the index are found by a scan that a later row can change.
    if (row >= market->IndexedRowCount()) return s;
    if (!reuse) {
      if (++used_ * 2 > slots_.size()) {
        // Twice the size up to the market's rows; beyond, case variants outnumber the rows:
        // start again rather than fill the table. What goes is found again by the index.
        Reset(market, stamp, slots_.size() < MaxSize(market) ? slots_.size() * 2 : slots_.size());
        ++used_;
        for (i = h & mask_; slots_[i].tag != 0; i = (i + 1) & mask_) {
        }
      }
      reuse = &slots_[i];
    }
    reuse->tag = tag;
    reuse->row = static_cast<uint32_t>(row);
    return s;
  }

 private:
  struct Slot {
    uint32_t tag;
    uint32_t row;
  };
  static constexpr size_t kFirstSize = 64;
  static size_t MaxSize(const TMarketData* market) {
    size_t size = kFirstSize;
    while (size < 2 * static_cast<size_t>(market->IndexedRowCount())) size *= 2;
    return size;
  }
  // Starts small: a link pushes the rows of its subscription, and a table of the rows pushed
  // stays in the nearest cache where one sized for the whole market would not.
  void Reset(TMarketData* market, uint32_t stamp, size_t size = kFirstSize) {
    market_ = market;
    stamp_ = stamp;
    used_ = 0;
    slots_.assign(size, Slot{0, 0});
    mask_ = size - 1;
  }
  const TMarketData* market_ = nullptr;
  uint32_t stamp_ = 0;
  size_t used_ = 0;
  size_t mask_ = 0;
  std::vector<Slot> slots_;
};

std::array<RowTable, kMaxMarkets>* const g_rowTables = new std::array<RowTable, kMaxMarkets>;

STKINFO* FindPushedStk(int marketIndex, const BYTE* codeField) {
  TMarketData* market = MarketTable[marketIndex];
  if (!market || !market->NameTable) return nullptr;
  return (*g_rowTables)[marketIndex].Find(market, codeField);
}
STKINFO* FindPushedStk(int marketIndex, const BYTE* codeField, const CodeKey& key) {
  TMarketData* market = MarketTable[marketIndex];
  if (!market || !market->NameTable) return nullptr;
  return (*g_rowTables)[marketIndex].Find(market, codeField, key);
}

// While the rows being pushed (with their quotes and trades) fit the nearer caches, as a
// subscription's do, the hints would cost more than they save.
constexpr int kPrefetchRows = 1024;
int g_prefetchRows = kPrefetchRows;
constexpr int kPrefetchAhead = 16;  // records looked at in one batch

void PrefetchLines(const void* p, size_t bytes) {
  const char* c = static_cast<const char*>(p);
  for (size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k, 1);
  __builtin_prefetch(c + bytes - 1, 1);
}

// Looks at the quote records of the next batch from pos and fetches ahead what applying them
// will read: first every slot, then every row those slots name. Returns where the batch ends,
// or the frame's length when no more hints are wanted.
int PrefetchQuoteRows(const BYTE* body, int pos, int length) {
  struct Ahead {
    TMarketData* market;
    RowTable* table;
    uint64_t hash;
  } ahead[kPrefetchAhead];
  int count = 0;
  for (int k = 0; k < kPrefetchAhead && length - pos >= 2; ++k) {
    const uint16_t recordHead = Get<uint16_t>(body, pos);
    const int type = recordHead & 0x3F;
    const int size = recordHead >> 6;
    const BYTE* record = body + pos + 2;
    const bool whole = size <= length - pos - 2;
    pos += 2 + size;
    if (type < 1 || type > 6 || !whole || size < kRecordSize[type]) continue;
    const int16_t id = Get<int16_t>(record, 0);
    const int index = GetMarketIndex(id);
    if (index >= MarketCount || !MarketTable[index] || MarketTable[index]->MarketId != id) continue;
    TMarketData* market = MarketTable[index];
    RowTable* table = &(*g_rowTables)[index];
    if (!market->NameTable) continue;
    // A frame carries one market as a rule: when its rows fit, the rest of the frame goes
    // without hints and without this walk.
    if (table->Remembered() <= static_cast<size_t>(g_prefetchRows)) return length;
    const CodeKey key(record + (type >= 5 ? 46 : 42));
    ahead[count] = Ahead{market, table, key.Hash()};
    ahead[count].table->PrefetchSlot(market, ahead[count].hash);
    ++count;
  }
  for (int k = 0; k < count; ++k) {
    const Ahead& a = ahead[k];
    const int row = a.table->RowHint(a.market, a.hash);
    if (row < 0 || row >= a.market->IndexedRowCount()) continue;
    PrefetchLines(&a.market->NameTable[row], sizeof(STKINFO));
    if (a.market->RealData) PrefetchLines(&a.market->RealData[row], sizeof(REALDATA));
    if (a.market->RecentTrades) PrefetchLines(&a.market->RecentTrades[row], sizeof(RECENTTRADES));
  }
  return pos;
}

// Whether either latency log could take a record of this code: most pushes name neither the
// text-log code (empty by default) nor, without the latency switch, the test code, and then
// the logs cost nothing.
bool LatencyLogMayMatch(const TRealDataClnt* client, const CodeKey& key) {
  if (client->textLogCode[0] && key == CodeKey(client->textLogCode)) return true;
  return client->testCode[0] && LatencySwitchOn() && key == CodeKey(client->testCode);
}

// Market index of a pushed id, or -1 when the tables do not hold it. The lookup's "none" (255)
// is also the index of the 256th market: the id decides.
int MarketIndexOf(const BYTE* body) {
  const int16_t id = Get<int16_t>(body, 0);
  const int index = GetMarketIndex(id);
  return index < MarketCount && MarketTable[index] && MarketTable[index]->MarketId == id ? index
                                                                                      : -1;
}

void SendUpdate(HWND window, WPARAM wParam, const QuoteUpdateSlot* slot) {
  if (window) SendMessageA(window, UM_DATA_NOTIFY, wParam, reinterpret_cast<LPARAM>(slot));
}
// Without a main window nothing is posted: a thread message would never be read.
void PostNotify(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (window) PostMessageA(window, message, wParam, lParam);
}

void PostStateChange(HWND window, int marketIndex, int newState, int oldState) {
  PostNotify(window, UM_DATA_NOTIFY, kNotifyState, marketIndex * 256 + newState + oldState * 65536);
}

// The market clock's hour, minute and second into the update time; day and month are kept.
void StampUpdateTime(REALDATA& real, const TMarketData& market) {
  const TickTime hms = MakeTickTime(0, 0, market.MarketTime.hour, market.MarketTime.minute,
                                    market.MarketTime.second);
  real.updateTime = (real.updateTime & ~TickTime{0x3FFFF}) | hms;
}

// The stored last, bid 1 and ask 1 go on top of the recent-trade lists (a zero bid or ask
// stands in as the last price).
void PushRecentTrade(RECENTTRADES& recent, const REALDATA& real) {
  const int32_t entry[3] = {real.last, real.bid[0].price ? real.bid[0].price : real.last,
                            real.ask[0].price ? real.ask[0].price : real.last};
  // Each list of five moves down by one in registers: a call to move 16 bytes costs more.
  for (int list = 0; list < 3; ++list) {
    int32_t* v = recent.values + 5 * list;
    int32_t kept[4];
    std::memcpy(kept, v, sizeof kept);
    v[0] = entry[list];
    std::memcpy(v + 1, kept, sizeof kept);
  }
}

// Direction bits of a new trade at price p against the stored ask and bid (the record's own
// when both are stored as 0).
uint32_t TradeDirection(int64_t a, int64_t b, int64_t p) {
  if (a != 0 && p >= a) return kFlagBuy;
  if ((b != 0 && b >= p) || (a == 0 && p != 0)) return kFlagSell;
  if (b == 0 && p != 0) return kFlagBuy;
  if (a != 0 && b != 0) return (a + b) / 2 < p ? kFlagBuy : kFlagSell;
  return 0;
}

// Fixed-size copies: a copy of variable length costs more than the rest of the update.
void CopyLevels(PRICEVOL* dest, const BYTE* src, int levels) {
  switch (levels) {
    case 1: std::memcpy(dest, src, 8); break;
    case 3: std::memcpy(dest, src, 24); break;
    case 5: std::memcpy(dest, src, 40); break;
    default: std::memcpy(dest, src, 80); break;
  }
}

// Per side, lane by lane (price, volume per level): bit i of differ set where lane i of the
// record differs from the stored one, bit i of stored set where the stored lane is not 0.
template <int N>
void CompareLanes(const BYTE* in, const PRICEVOL* side, uint32_t& differ, uint32_t& stored) {
  const auto* kept = reinterpret_cast<const BYTE*>(side);
  uint32_t same = 0, zero = 0;
#ifdef __SSE2__
  const __m128i none = _mm_setzero_si128();
  int lane = 0;
  for (; lane + 4 <= 2 * N; lane += 4) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 4 * lane));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + 4 * lane));
    same |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)))) << lane;
    zero |= static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, none)))) << lane;
  }
  if (lane < 2 * N) {  // the last level's two lanes, read alone: the record may end there
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 4 * lane));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kept + 4 * lane));
    same |= (static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(a, b)))) & 3) << lane;
    zero |= (static_cast<uint32_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(b, none)))) & 3) << lane;
  }
#else
  int32_t a[2 * N], b[2 * N];
  std::memcpy(a, in, sizeof a);
  std::memcpy(b, kept, sizeof b);
  for (int lane = 0; lane < 2 * N; ++lane) {
    same |= static_cast<uint32_t>(a[lane] == b[lane]) << lane;
    zero |= static_cast<uint32_t>(b[lane] == 0) << lane;
  }
#endif
  const uint32_t lanes = (1u << (2 * N)) - 1;
  differ = ~same & lanes;
  stored = ~zero & lanes;
}

// The flags of the bid and ask levels against the stored ones; without branches, so that a
// book that changes at random costs no mispredictions.
template <int N>
uint32_t BookFlags(const BYTE* bids, const BYTE* asks, const REALDATA& real) {
  uint32_t bidDiffer, bidStored, askDiffer, askStored;
  CompareLanes<N>(bids, real.bid, bidDiffer, bidStored);
  CompareLanes<N>(asks, real.ask, askDiffer, askStored);
  // Prices in the even lanes, volumes in the odd ones; level 1 is lanes 0 and 1.
  constexpr uint32_t kDeeperPrices = 0x55555554u, kDeeperVolumes = 0xAAAAAAA8u;
  uint32_t flags = 0;
  flags |= (bidDiffer & 1) * kFlagBid1;
  flags |= (askDiffer & 1) * kFlagAsk1;
  flags |= ((bidDiffer & bidStored) >> 1 & 1) * kFlagBid1Volume;
  flags |= ((askDiffer & askStored) >> 1 & 1) * kFlagAsk1Volume;
  flags |= static_cast<uint32_t>((bidDiffer & kDeeperPrices) != 0) * kFlagBids;
  flags |= static_cast<uint32_t>((askDiffer & kDeeperPrices) != 0) * kFlagAsks;
  flags |= static_cast<uint32_t>((bidDiffer & bidStored & kDeeperVolumes) != 0) * kFlagBidVolumes;
  flags |= static_cast<uint32_t>((askDiffer & askStored & kDeeperVolumes) != 0) * kFlagAskVolumes;
  return flags;
}

// Where the fields of a quote or extended quote record lie.
struct QuoteLayout {
  int levels;
  int volume;     // f64 total volume
  int curVolume;  // f32
  int code;
  int average;
  int bids;  // levels x (price, volume), then the asks
  bool extended;
};

QuoteLayout QuoteLayoutOf(int type) {
  switch (type) {
    case 1: return {1, 18, 38, 42, 63, 67, false};
    case 4: return {3, 18, 38, 42, 63, 67, false};
    case 2: return {5, 18, 38, 42, 63, 67, false};
    case 3: return {10, 18, 38, 42, 63, 67, false};
    case 5: return {1, 22, 42, 46, 67, 71, true};
    default: return {5, 22, 42, 46, 67, 71, true};  // 6
  }
}

}  // namespace

int TRealDataClnt::DispatchRecords(const BYTE* body, int length) {
  if (length < 0) length = 0;
  switch (head.command) {
    case '4': {
      if (length < 4 || Get<uint32_t>(body, 0) != CurrentUserRights.sessionId) return 0;
      BYTE* block = nullptr;
      if (MainWindow()) {
        block = static_cast<BYTE*>(HeapAllocGuarded(kPushNoticeSize));
        if (block) {
          std::memcpy(block, body, length < kPushNoticeSize ? length : kPushNoticeSize);
          block[kPushNoticeSize - 1] = 0;  // the text is shown as a C string
        }
        if (!PostMessageA(MainWindow(), UM_LINK_CLOSED, 2, reinterpret_cast<LPARAM>(block))) {
          HeapFreeGuarded(block);
        }
      }
      return -1;
    }
    case 8:
    case 'd':
      break;
    default:
      return length;
  }
  // Proof that the feed still moves; keep-alives and sends are no such proof.
  if (length >= 2) lastRecordTick = GetTickCount();
  int pos = 0;
  int prefetched = 0;  // records before this position have had their hints
  while (length - pos >= 2) {
    if (pos >= prefetched) prefetched = PrefetchQuoteRows(body, pos, length);
    const uint16_t recordHead = Get<uint16_t>(body, pos);
    const int type = recordHead & 0x3F;
    const int size = recordHead >> 6;
    const BYTE* record = body + pos + 2;
    // A record that promises more than the frame holds, or less than its type needs, is not
    // read; the walk always moves by the head's length.
    if (size <= length - pos - 2 && size >= kRecordSize[type]) {
      switch (type) {
        case 1: case 2: case 3: case 4: OnPushQuote(type, record); break;
        case 5: case 6: OnPushQuoteEx(type, record); break;
        case 10: OnPushIndex(record); break;
        case 11: OnPushStatic(record); break;
        case 12: OnPushOptionFields(record, size); break;
        case 30: OnPushMessageNotice(record); break;
        case 31: OnPushMarketTime(record); break;
        case 32: OnPushMarketState(record); break;
        case 40: OnPushServerCommand(record); break;
        default: break;
      }
    }
    pos += 2 + size;
  }
  return length;
}

// Types 1 to 6 share one path; the extended quotes add the settlement price.
static int ApplyQuote(TRealDataClnt* client, int type, const BYTE* body) {
  const QuoteLayout q = QuoteLayoutOf(type);
  TimeRecorder* recorder = TimeRecorder::Instance();
  recorder->Mark(0, 1, 0);
  const int marketIndex = MarketIndexOf(body);
  if (marketIndex < 0) return -2;
  const CodeKey key(body + q.code);
  STKINFO* stk = FindPushedStk(marketIndex, body + q.code, key);
  recorder->SetStageValue(0, stk);
  if (!stk) return -2;
  if (LatencyLogMayMatch(client, key)) LogQuoteLatency(client, type, body, stk);

  TMarketData& market = *MarketTable[marketIndex];
  const int row = static_cast<int>(stk - market.NameTable);
  REALDATA& real = market.RealData[row];
  const int32_t last = Get<int32_t>(body, 14);
  const double volume = Get<double>(body, q.volume);
  const float curVolume = Get<float>(body, q.curVolume);
  const BYTE* bids = body + q.bids;
  const BYTE* asks = bids + 8 * q.levels;
  auto bidPrice = [&](int i) { return Get<int32_t>(bids, 8 * i); };
  auto askPrice = [&](int i) { return Get<int32_t>(asks, 8 * i); };

  uint32_t flags = 0;
  if (last != real.last) flags |= kFlagLast;
  const int64_t storedCur = ToInt64(real.currentVolume);
  if (ToInt64(curVolume) != storedCur && storedCur != 0) flags |= kFlagCurVolume;
  const int64_t storedVolume = ToInt64(real.volume);
  if (ToInt64(volume) != storedVolume && storedVolume != 0) flags |= kFlagVolume;
  if (q.extended && Get<int32_t>(body, 18) != real.settle) flags |= kFlagSettle;
  if (!market.IsType10_40_120(stk->typeIndex)) {
    switch (q.levels) {
      case 1: flags |= BookFlags<1>(bids, asks, real); break;
      case 3: flags |= BookFlags<3>(bids, asks, real); break;
      case 5: flags |= BookFlags<5>(bids, asks, real); break;
      default: flags |= BookFlags<10>(bids, asks, real); break;
    }
  }
  if (volume > real.volume || ((flags & kFlagLast) && market.IsPriceTickType(stk->typeIndex))) {
    PushRecentTrade(market.RecentTrades[row], real);
    flags |= kFlagTrade;
    int64_t a = real.ask[0].price, b = real.bid[0].price;
    if (a == 0 && b == 0) {
      a = askPrice(0);
      b = bidPrice(0);
    }
    flags |= TradeDirection(a, b, last);
  }

  CopyLevels(real.bid, bids, q.levels);
  CopyLevels(real.ask, asks, q.levels);
  if (std::memcmp(&real.high, body + 6, 12) != 0 || flags) {
    AdvanceClock(market, static_cast<int>(Get<uint32_t>(body, 2)));
    StampUpdateTime(real, market);
  }
  std::memcpy(&real.high, body + 6, 12);
  if (q.extended) real.settle = Get<int32_t>(body, 18);
  // Total volume, open interest, amount and current volume lie in REALDATA's order.
  std::memcpy(&real.volume, body + q.volume, 24);
  real.averagePrice = Get<int32_t>(body, q.average);

  STKPTR p;
  p.FromRecord(stk);
  SendUpdate(client->MainWindow(), kNotifyQuote, QuoteUpdateRing::Instance().Put(p, flags));
  return kRecordSize[type];
}

int TRealDataClnt::OnPushQuote(int type, const BYTE* body) {
  if (type < 1 || type > 4) return -2;
  return ApplyQuote(this, type, body);
}

int TRealDataClnt::OnPushQuoteEx(int type, const BYTE* body) {
  if (type != 5 && type != 6) return -2;
  return ApplyQuote(this, type, body);
}

int TRealDataClnt::OnPushIndex(const BYTE* body) {
  TimeRecorder* recorder = TimeRecorder::Instance();
  recorder->Mark(0, 1, 0);
  const int marketIndex = MarketIndexOf(body);
  if (marketIndex < 0) return -2;
  STKINFO* stk = FindPushedStk(marketIndex, body + 50);
  recorder->SetStageValue(0, stk);
  if (!stk) return -2;

  TMarketData& market = *MarketTable[marketIndex];
  const int row = static_cast<int>(stk - market.NameTable);
  REALDATA& real = market.RealData[row];
  if (std::memcmp(&real.high, body + 6, 12) != 0) {
    AdvanceClock(market, static_cast<int>(Get<uint32_t>(body, 2)));
    StampUpdateTime(real, market);
  }
  const int32_t last = Get<int32_t>(body, 14);
  const double volume = Get<double>(body, 18);
  uint32_t flags = 0;
  if (last != real.last) flags |= kFlagLast;
  const int64_t storedVolume = ToInt64(real.volume);
  if (ToInt64(volume) != storedVolume && storedVolume != 0) flags |= kFlagVolume;
  if (volume > real.volume || ((flags & kFlagLast) && market.IsPriceTickType(stk->typeIndex))) {
    PushRecentTrade(market.RecentTrades[row], real);
    flags |= kFlagTrade;
  }
  double increase = volume - real.volume;
  if (increase < 0.000001 || real.volume == 0) increase = 0;
  const int64_t storedCur = ToInt64(real.currentVolume);
  if ((flags & kFlagTrade) && ToInt64(increase) != storedCur && storedCur != 0) {
    flags |= kFlagCurVolume;
  }

  std::memcpy(&real.high, body + 6, 12);
  real.volume = volume;
  if ((flags & kFlagTrade) && static_cast<float>(increase) != real.currentVolume) {
    real.currentVolume = static_cast<float>(increase);
  }
  std::memcpy(&real.amount, body + 26, 8);
  std::memcpy(real.counters, body + 40, 6);

  STKPTR p;
  p.FromRecord(stk);
  SendUpdate(MainWindow(), kNotifyQuote, QuoteUpdateRing::Instance().Put(p, flags));
  return 71;
}

int TRealDataClnt::OnPushStatic(const BYTE* body) {
  TimeRecorder* recorder = TimeRecorder::Instance();
  recorder->Mark(0, 1, 0);
  const int marketIndex = MarketIndexOf(body);
  if (marketIndex < 0) return -2;
  TMarketData* market = MarketTable[marketIndex];
  STKINFO* stk = FindPushedStk(marketIndex, body + 34);
  recorder->SetStageValue(0, stk);
  if (!stk) return -2;

  REALDATA& real = market->RealData[stk - market->NameTable];
  std::memcpy(&real.prevClose, body + 2, 32);
  if (real.prevSettle == 0) real.prevSettle = real.prevClose;
  std::memcpy(&real.averageDailyVolume, body + 55, 8);

  STKPTR p;
  p.FromRecord(stk);
  SendUpdate(MainWindow(), kNotifyStatic, QuoteUpdateRing::Instance().Put(p, kFlagSettle));
  return 71;
}

int TRealDataClnt::OnPushOptionFields(const BYTE* body, int length) {
  const int marketIndex = MarketIndexOf(body);
  if (marketIndex < 0) return -2;
  STKINFO* stk = FindPushedStk(marketIndex, body + 2);
  if (!stk) return -2;

  STKPTR p;
  p.FromRecord(stk);
  auto* options = static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
  const int items = length >= 23 ? (length - 23) / 10 : 0;
  for (int i = 0; options && i < items; ++i) {
    const BYTE* item = body + 23 + 10 * i;
    const int id = Get<uint16_t>(item, 0);
    const double value = Get<double>(item, 2);
    if (id == 6) {
      options->SetOptionsDataBytes(p, item + 2, offsetof(OptionsData, historicalVolatility), 8);
    } else if (id >= 3008 && id <= 3013) {
      const uint32_t offset = offsetof(OptionsData, impliedVolatility) + 8 * (id - 3008);
      options->SetOptionsDataBytes(p, item + 2, offset, 8);
    } else if (id == 3003) {
      const int32_t style = ToInt32(value);
      options->SetOptionsDataBytes(p, &style, offsetof(OptionsData, exerciseStyle), 4);
    } else if (id == 3005) {
      const int32_t ymd = ToInt32(value);
      options->SetExpiryDate(p, MakePackedTime(ymd / 10000, ymd % 10000 / 100, ymd % 100));
      const uint8_t received = 1;
      options->SetOptionsDataBytes(p, &received, offsetof(OptionsData, expiryReceived), 1);
    }
  }
  SendUpdate(MainWindow(), kNotifyQuote, QuoteUpdateRing::Instance().Put(p, kFlagOption));
  return length;
}

int TRealDataClnt::OnPushMessageNotice(const BYTE*) {
  if (TNormalClnt* normal = GetNormalClnt()) normal->RequestRtMessages(false);
  return 86;
}

// The server's date and time for a market: a new day makes the market live again, and a time
// other than the clock's sets the clock, the session date and SystemNow.
static void ApplyMarketTime(TRealDataClnt* client, int marketIndex, uint32_t date, uint32_t time) {
  TMarketData& market = *MarketTable[marketIndex];
  DateTimeRec t;
  t.FromYmdHms(date, time);
  if (t.day != market.MarketTime.day) {
    market.NameTableChanged = 1;
    const int old = market.MarketState;
    market.MarketState = 2;
    PostStateChange(client->MainWindow(), marketIndex, 2, old);
  }
  const DateTimeRec& now = market.MarketTime;
  if (t.day == now.day && t.hour == now.hour && t.minute == now.minute && t.second == now.second) {
    return;
  }
  SetServerTime(market, t);
  UpdateSessionDate(market);
  DateTimeRec calendar;
  TradeTimeToCalendar(calendar, t, GetFridayExValue(market));
  PackedTime utc = calendar.ToPacked();
  if (const CReferMgr* zones = CReferMgr::Instance()) {
    utc = zones->MarketToUtcTime(static_cast<uint8_t>(marketIndex), utc);
  }
  SystemNow = utc;
  PostNotify(client->MainWindow(), UM_DATA_NOTIFY, kNotifyClock,
       PackedHour(SystemNow) * 60 + PackedMinute(SystemNow));
}

int TRealDataClnt::OnPushMarketTime(const BYTE* body) {
  const int marketIndex = MarketIndexOf(body);
  if (marketIndex < 0) return -2;
  ApplyMarketTime(this, marketIndex, Get<uint32_t>(body, 2), Get<uint32_t>(body, 6));
  return 10;
}

int TRealDataClnt::OnPushMarketState(const BYTE* body) {
  const int marketIndex = MarketIndexOf(body);
  if (marketIndex < 0) return -2;
  TMarketData& market = *MarketTable[marketIndex];
  const int state = body[2];
  if (state != market.MarketState) {
    const int old = market.MarketState;
    market.MarketState = static_cast<uint8_t>(state);
    PostStateChange(MainWindow(), marketIndex, state, old);
  }
  if (state == 2) ApplyMarketTime(this, marketIndex, Get<uint32_t>(body, 3), Get<uint32_t>(body, 7));
  return 11;
}

int TRealDataClnt::OnPushServerCommand(const BYTE* body) {
  if (Get<uint16_t>(body, 0) == kRestartCommand) {
    PostNotify(MainWindow(), UM_DATA_NOTIFY, MAKEWPARAM(kRestartCommand, 2), 0);
  }
  return 74;
}

namespace korlan::testing {
void SetPushPrefetchRows(int rows) { g_prefetchRows = rows < 0 ? kPrefetchRows : rows; }
}  // namespace korlan::testing
