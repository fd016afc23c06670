#include "tools/quote_sim/push_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "tools/market_gen/contract_rules.h"
#include "tools/quote_sim/day_model.h"
#include "tools/quote_sim/lzw_encoder.h"
#include "tools/quote_sim/quote_sim.h"
#include "tools/quote_sim/sim_io.h"

namespace quote_sim {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kHeadSize = 10;
constexpr int kMaxBody = 8192;
constexpr int kMaxParts = 255;
constexpr size_t kNoticeSize = 148;
constexpr int kMaxKeys = 256;

// Frame commands of the push link.
enum : uint8_t {
  kCmdKeepAlive = 1,
  kCmdUpdates = 8,
  kCmdNotice = '4',
  kCmdSubscribe = 'd',
  kCmdLogin = 'g',
};

// Record types and their body sizes.
enum : int {
  kRecQuote1 = 1,
  kRecQuote5 = 2,
  kRecQuote10 = 3,
  kRecQuote3 = 4,
  kRecQuoteEx1 = 5,
  kRecQuoteEx5 = 6,
  kRecIndex = 10,
  kRecStatic = 11,
  kRecOptionFigures = 12,
  kRecMessage = 30,
  kRecTime = 31,
  kRecState = 32,
  kRecCommand = 40,
};
int Levels(int type) {
  switch (type) {
    case kRecQuote5: case kRecQuoteEx5: return 5;
    case kRecQuote10: return 10;
    case kRecQuote3: return 3;
    default: return 1;
  }
}
bool IsExtended(int type) { return type == kRecQuoteEx1 || type == kRecQuoteEx5; }
size_t RecordSize(int type) {
  switch (type) {
    case kRecIndex: case kRecStatic: return 71;
    case kRecMessage: return 86;
    case kRecTime: return 10;
    case kRecState: return 11;
    case kRecCommand: return 74;
    default: return (IsExtended(type) ? 71 : 67) + 16 * static_cast<size_t>(Levels(type));
  }
}

int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(GetU32(p)); }
void PutU16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void PutU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void PutI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
double GetF64(const uint8_t* p) {
  double v;
  std::memcpy(&v, p, 8);
  return v;
}
void PutF64(uint8_t* p, double v) { std::memcpy(p, &v, 8); }
void PutF32(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

uint64_t SplitMix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

struct MarketFeed {
  uint16_t id = 0;
  uint8_t kind = 0;
  int zone = 0;  // hours east of UTC; -24 none
  int open = 0, close = 0;  // hhmm
  std::vector<uint8_t> typeCodes;  // of the type entries
  std::vector<std::string> codes;  // by name-table row
  std::vector<std::string> exchangeCodes;  // by row; empty where the market keeps none
  std::vector<uint8_t> rowTypes;   // type entry of each row
  std::vector<uint16_t> lots;      // volume unit of each row (0 read as 1)
  std::vector<uint32_t> divisors;  // price divisor of each row (0 read as 1)
  std::vector<uint16_t> multipliers;  // contract multiplier of each row (0 read as 1)
  Bytes real;                      // the folder's real-time records
  uint8_t state = 2;
};

// One instrument as the link moves it: its real-time image (the terminal's 254-byte layout).
struct Instrument {
  size_t market = 0;
  uint16_t row = 0;
  int recordType = kRecQuote1;
  bool latency = false;
  Bytes image = Bytes(kReal, 0);
  uint64_t rng = 0;
  uint32_t sent = 0;  // quotes sent, carried as the latency instrument's bid 1 volume
  uint32_t lot = 1;   // trades are whole lots of the row's volume unit
  double divisor = 1;  // the amount is in real prices
  double multiplier = 1;  // and of futures with the contract multiplier
  int32_t tick = 1;       // the product's price tick
  int32_t sentOpen = 0;   // the open of the last static block sent
};

struct Conn {
  int fd = -1;
  uint32_t session = 0;
  std::atomic<bool> loggedIn{false};
  std::atomic<bool> dead{false};
  std::vector<uint32_t> subs;  // instrument keys, under the feed lock
  std::mutex outMu;
  std::condition_variable outCv;
  std::deque<Bytes> out;
  bool closing = false;
  std::thread reader, writer;
};

uint32_t Key(size_t market, uint16_t row) { return static_cast<uint32_t>(market) << 16 | row; }

}  // namespace

TradingTime ToTradingClock(const std::tm& local, int openHhmm, int closeHhmm) {
  std::tm t = local;
  const int open = openHhmm / 100 * 60 + openHhmm % 100;
  const int close = closeHhmm / 100 * 60 + closeHhmm % 100;
  const int m = t.tm_hour * 60 + t.tm_min;
  int hour = t.tm_hour;
  if (close >= 1440 && (m < open || m >= close)) {
    const int next = m + 1440;
    if ((next >= open && next < close) || next > close) {
      hour += 24;
      t.tm_mday -= 1;
      t.tm_isdst = 0;
      const std::time_t back = timegm(&t);  // normalises the day before
      gmtime_r(&back, &t);
    }
  }
  return {static_cast<uint32_t>((t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday),
          static_cast<uint32_t>(hour * 10000 + t.tm_min * 100 + t.tm_sec)};
}

int QuoteRecordType(uint8_t marketKind, uint8_t typeCode) {
  if (typeCode >= 110 && typeCode <= 112) return kRecQuote1;
  switch (marketKind) {
    case 0: return typeCode == 0 ? kRecIndex : kRecQuote5;
    case 1: return kRecQuoteEx5;
    case 5: return kRecQuote3;
    case 4: return kRecQuote10;
    default: return kRecQuote1;
  }
}

struct PushLink::Impl {
  QuoteSimOptions opt;
  std::function<int64_t()> clockUtc;
  std::function<bool(uint32_t)> sessionKnown;
  std::shared_ptr<DayModel> day;  // today's market, when the simulator keeps one
  std::vector<MarketFeed> markets;
  int listenFd = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> logins{0};
  mutable std::mutex receivedMu;
  std::vector<uint8_t> received;  // every frame's command, for the tests
  std::thread acceptThread, tickThread;
  std::mutex tickMu;
  std::condition_variable tickCv;
  std::atomic<int> rate{0};  // quotes per second of the rate mode
  size_t quoteCursor = 0;    // the next instrument of PushQuotes, under feedMu

  mutable std::mutex connMu;  // the connection list
  std::vector<std::shared_ptr<Conn>> conns;

  mutable std::mutex feedMu;  // instruments, subscriptions, market states
  std::map<uint32_t, Instrument> instruments;

  bool Load(std::string* error) {
    Bytes info;
    if (!ReadAll(opt.dataRoot + "/cfg/mkinfo.cfg", info) || info.size() < kMkInfoHead) {
      if (error) *error = "no market information in " + opt.dataRoot;
      return false;
    }
    const size_t count = GetU16(&info[8]);
    for (size_t j = 0; j < count && kMkInfoHead + (j + 1) * kMkInfoRecord <= info.size(); ++j) {
      const uint8_t* r = &info[kMkInfoHead + j * kMkInfoRecord];
      MarketFeed m;
      m.id = GetU16(r);
      m.kind = r[2];
      m.zone = static_cast<int16_t>(GetU16(r + 33));
      m.open = GetU16(r + 39);
      m.close = GetU16(r + 41);
      const size_t types = std::min<size_t>(GetU16(r + 37), 32);
      for (size_t t = 0; t < types; ++t) m.typeCodes.push_back(r[43 + t * kMkTypeRecord]);
      const std::string folder = opt.dataRoot + "/data/" + GetText(r + 24, 9) + "/";
      const std::string ext = GetText(r + 1739, 4);
      Bytes table, exchange;
      ReadAll(folder + "nametbl." + ext, table);
      ReadAll(folder + "nametble." + ext, exchange);
      for (size_t at = 0; at + kNameRecord <= table.size(); at += kNameRecord) {
        const size_t row = at / kNameRecord;
        m.exchangeCodes.push_back((row + 1) * 21 <= exchange.size() ? GetText(&exchange[row * 21], 21) : std::string());
        m.multipliers.push_back(std::max<uint16_t>(GetU16(&table[at + 48]), 1));
        m.rowTypes.push_back(table[at]);
        m.lots.push_back(std::max<uint16_t>(GetU16(&table[at + 50]), 1));
        m.divisors.push_back(std::max<uint32_t>(GetU32(&table[at + 44]), 1));
        m.codes.push_back(GetText(&table[at + 2], 21));
      }
      ReadAll(folder + "real." + ext, m.real);
      markets.push_back(std::move(m));
    }
    return true;
  }

  int FindMarket(uint16_t id) const {
    for (size_t i = 0; i < markets.size(); ++i)
      if (markets[i].id == id) return static_cast<int>(i);
    return -1;
  }

  TradingTime MarketClock(const MarketFeed& m) const {
    const int64_t utc = clockUtc();
    const std::time_t local = static_cast<std::time_t>(utc + (m.zone == -24 ? 0 : m.zone * 3600));
    std::tm tm{};
    gmtime_r(&local, &tm);
    return ToTradingClock(tm, m.open, m.close);
  }

  // The instrument of a subscribed key, made from the folder's record on first use.
  Instrument* Subscribe(size_t market, uint16_t row) {
    const uint32_t key = Key(market, row);
    auto found = instruments.find(key);
    if (found != instruments.end()) return &found->second;
    const MarketFeed& m = markets[market];
    Instrument in;
    in.market = market;
    in.row = row;
    in.lot = m.lots[row];
    in.divisor = m.divisors[row];
    const uint8_t typeIndex = m.rowTypes[row];
    const uint8_t typeCode = typeIndex < m.typeCodes.size() ? m.typeCodes[typeIndex] : 0;
    const bool stock = m.kind == 0;
    in.multiplier = stock ? 1 : m.multipliers[row];
    const std::string& product = m.exchangeCodes[row].empty() ? m.codes[row] : m.exchangeCodes[row];
    const bool option = typeCode >= 110 && typeCode <= 112;
    in.tick = stock ? 1 : korlan::tools::contracts::TickUnits(m.id, product, m.divisors[row], option);
    in.latency = m.id == opt.latencyMarket && m.codes[row] == opt.latencyCode;
    in.recordType = in.latency ? (opt.latencyType == 1 ? kRecQuote1 : kRecQuoteEx1) : QuoteRecordType(m.kind, typeCode);
    if (day && !in.latency) {
      day->Image(m.id, row, &in.image);
    } else if ((row + 1u) * kReal <= m.real.size()) {
      std::copy_n(&m.real[row * kReal], kReal, in.image.begin());
    }
    if (GetI32(&in.image[46]) <= 0) {  // a row without a record still gets a price
      PutI32(&in.image[0], 1000);
      PutI32(&in.image[46], 1000);
    }
    in.rng = (uint64_t{opt.pushSeed} << 32) ^ (uint64_t{m.id} << 16) ^ row;
    return &instruments.emplace(key, std::move(in)).first->second;
  }

  // With today's market nothing trades outside the instrument's sessions (a break, the night).
  bool InSession(const Instrument& in) const {
    return !day || in.latency || day->Trading(markets[in.market].id, in.row);
  }

  // A step of the instrument: today's market trades it when the simulator keeps one.
  void Move(Instrument& in) {
    if (day && !in.latency) day->Trade(markets[in.market].id, in.row, &in.image);
    else Step(in);
  }

  // The records of a step: the static block first when the day's open is new (the first trade
  // of a session sets it, and quotes carry none), the quote, and an option's figures.
  Bytes StepRecords(Instrument& in) {
    Bytes rec;
    if (GetI32(&in.image[12]) != in.sentOpen) AppendRecord(rec, kRecStatic, StaticBody(in));
    AppendRecord(rec, in.recordType, QuoteBody(in));
    AppendFigures(rec, in);
    return rec;
  }

  // One step of the instrument's walk: mostly trades at the standing ask (buyer) or bid
  // (seller), which move the book a tick that way; otherwise only the book's volumes change.
  static void Step(Instrument& in) {
    uint8_t* r = in.image.data();
    const int32_t tick = in.tick;
    const uint64_t u = SplitMix(in.rng);
    const int move = static_cast<int>(u % 8);
    const int levels = in.recordType == kRecIndex ? 0 : 10;
    if (move >= 2) {
      const bool buyer = move < 5;
      int32_t price = GetI32(r + 46);
      // The price moves a tick in one step of 32, so a day moves by a few per cent: trades bounce
      // between the bid and the ask, and the book follows the price only when it moved.
      const bool moves = (u >> 40) % 32 == 0;
      if (in.recordType == kRecIndex) {
        if (moves) price += (buyer ? 1 : -1) * tick;
      } else {
        const int32_t standing = GetI32(r + (buyer ? 162 : 82));
        price = standing > 0 ? standing : price + (buyer ? tick : -tick);
      }
      price = std::max(price, tick);
      const uint32_t qty = (1 + static_cast<uint32_t>(u / 32 % 50)) * in.lot;
      PutI32(r + 46, price);
      if (GetI32(r + 38) < price) PutI32(r + 38, price);
      if (GetI32(r + 42) == 0 || GetI32(r + 42) > price) PutI32(r + 42, price);
      PutF64(r + 50, GetF64(r + 50) + qty);
      PutF64(r + 62, GetF64(r + 62) + static_cast<double>(qty) * price / in.divisor * in.multiplier);
      PutF32(r + 70, static_cast<float>(qty));
      if (GetU32(r + 58) != 0) PutU32(r + 58, GetU32(r + 58) + (u & 0x100 ? qty : 0));
      for (int lv = 0; lv < levels && moves; ++lv) {
        PutI32(r + 82 + lv * 8, std::max(1, price - (lv + 1) * tick));
        PutI32(r + 162 + lv * 8, price + (lv + 1) * tick);
      }
      PutI32(r + 242, (GetI32(r + 38) + GetI32(r + 42)) / 2);
      if (IsExtended(in.recordType)) PutI32(r + 20, GetI32(r + 242));
    }
    uint64_t v = u;
    for (int lv = 0; lv < levels; ++lv) {
      if (lv % 4 == 0) v = SplitMix(in.rng);
      PutU32(r + 86 + lv * 8, 1 + static_cast<uint32_t>(v % 900));
      PutU32(r + 166 + lv * 8, 1 + static_cast<uint32_t>(v / 1024 % 900));
      v >>= 16;
    }
  }

  static void AppendRecord(Bytes& out, int type, const Bytes& body) {
    const uint16_t head = static_cast<uint16_t>(type | (body.size() << 6));
    out.push_back(static_cast<uint8_t>(head));
    out.push_back(static_cast<uint8_t>(head >> 8));
    out.insert(out.end(), body.begin(), body.end());
  }

  // An option's figures record (type 12) after its quote, from today's market's model.
  void AppendFigures(Bytes& out, const Instrument& in) const {
    Bytes body;
    if (day && !in.latency && day->OptionFigures(markets[in.market].id, in.row, &body))
      AppendRecord(out, kRecOptionFigures, body);
  }

  // The quote record of the instrument's current image.
  Bytes QuoteBody(Instrument& in) const {
    const MarketFeed& m = markets[in.market];
    const uint8_t* r = in.image.data();
    const int type = in.recordType;
    Bytes b(RecordSize(type), 0);
    PutU16(&b[0], m.id);
    PutU32(&b[2], MarketClock(m).time);
    const std::string& code = m.codes[in.row];
    if (type == kRecIndex) {
      std::copy_n(r + 38, 12, &b[6]);   // high, low, last
      std::copy_n(r + 50, 8, &b[18]);   // volume
      std::copy_n(r + 62, 8, &b[26]);   // amount
      std::copy_n(r + 32, 6, &b[40]);   // the three counters
      std::memcpy(&b[50], code.data(), std::min<size_t>(code.size(), 20));
      return b;
    }
    const bool ex = IsExtended(type);
    const size_t codeAt = ex ? 46 : 42, levelsAt = ex ? 71 : 67;
    std::copy_n(r + 38, 12, &b[6]);
    if (ex) {
      std::copy_n(r + 20, 4, &b[18]);   // settlement
      std::copy_n(r + 50, 24, &b[22]);  // volume, open interest, amount, current volume
    } else {
      std::copy_n(r + 50, 24, &b[18]);
    }
    std::memcpy(&b[codeAt], code.data(), std::min<size_t>(code.size(), 20));
    std::copy_n(r + 242, 4, &b[codeAt + 21]);
    const size_t n = static_cast<size_t>(Levels(type));
    std::copy_n(r + 82, 8 * n, &b[levelsAt]);
    std::copy_n(r + 162, 8 * n, &b[levelsAt + 8 * n]);
    if (in.latency) {
      // The send time on the host's clock, read back by the terminal's latency log.
      timeval now{};
      gettimeofday(&now, nullptr);
      std::tm tm{};
      const std::time_t secs = now.tv_sec;
      localtime_r(&secs, &tm);
      PutU32(&b[levelsAt + 8 * n], static_cast<uint32_t>(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec));
      PutU32(&b[levelsAt + 8 * n + 4], static_cast<uint32_t>(now.tv_usec / 1000));
      PutU32(&b[levelsAt + 4], in.sent);
    }
    ++in.sent;
    return b;
  }

  Bytes StaticBody(Instrument& in) const {
    const MarketFeed& m = markets[in.market];
    in.sentOpen = GetI32(&in.image[12]);
    Bytes b(RecordSize(kRecStatic), 0);
    PutU16(&b[0], m.id);
    std::copy_n(in.image.begin(), 32, &b[2]);
    const std::string& code = m.codes[in.row];
    std::memcpy(&b[34], code.data(), std::min<size_t>(code.size(), 20));
    std::copy_n(&in.image[246], 8, &b[55]);
    return b;
  }

  Bytes TimeBody(const MarketFeed& m, int type) const {
    const TradingTime t = MarketClock(m);
    Bytes b(RecordSize(type), 0);
    PutU16(&b[0], m.id);
    size_t at = 2;
    if (type == kRecState) b[at++] = m.state;
    PutU32(&b[at], t.date);
    PutU32(&b[at + 4], t.time);
    return b;
  }

  // A frame: compressed when that is shorter, by the option's method.
  Bytes Frame(uint8_t command, const Bytes& plain, size_t parts, size_t part, uint8_t marker) const {
    Bytes packed;
    bool compressed = false;
    if (opt.pushCompression != PushCompression::None && opt.compressFrom >= 0 &&
        plain.size() >= static_cast<size_t>(opt.compressFrom)) {
      if (opt.pushCompression == PushCompression::Lzw) {
        packed = LzwEncode(plain.data(), plain.size());
      } else {
        uLongf n = compressBound(plain.size());
        packed.resize(n);
        if (compress2(packed.data(), &n, plain.data(), plain.size(), Z_DEFAULT_COMPRESSION) == Z_OK) packed.resize(n);
        else packed.clear();
      }
      compressed = !packed.empty() && packed.size() < plain.size();
    }
    const Bytes& b = compressed ? packed : plain;
    Bytes f(kHeadSize, 0);
    f[0] = marker;
    f[1] = command;
    f[2] = static_cast<uint8_t>(parts);
    f[3] = static_cast<uint8_t>(part);
    PutU16(&f[4], static_cast<uint16_t>(b.size()));
    f[8] = compressed ? 0x80 : 0;
    f.insert(f.end(), b.begin(), b.end());
    return f;
  }

  size_t BodyLimit() const { return static_cast<size_t>(std::clamp(opt.partBody, 64, kMaxBody)); }

  // Records (each with its head) packed whole into frames of one message each; a message of
  // more than 255 frames goes as several.
  Bytes Frames(uint8_t command, const std::vector<Bytes>& records, uint8_t marker = '&') const {
    std::vector<Bytes> bodies(1);
    for (const Bytes& rec : records) {
      if (!bodies.back().empty() && bodies.back().size() + rec.size() > BodyLimit()) bodies.emplace_back();
      bodies.back().insert(bodies.back().end(), rec.begin(), rec.end());
    }
    Bytes all;
    for (size_t first = 0; first < bodies.size(); first += kMaxParts) {
      const size_t parts = std::min<size_t>(kMaxParts, bodies.size() - first);
      for (size_t i = 0; i < parts; ++i) {
        const Bytes f = Frame(command, bodies[first + i], parts, i, marker);
        all.insert(all.end(), f.begin(), f.end());
      }
    }
    return all;
  }

  static void Enqueue(Conn& c, Bytes bytes) {
    std::lock_guard<std::mutex> lock(c.outMu);
    if (c.closing) return;
    c.out.push_back(std::move(bytes));
    c.outCv.notify_one();
  }

  std::vector<std::shared_ptr<Conn>> Links() const {
    std::lock_guard<std::mutex> lock(connMu);
    std::vector<std::shared_ptr<Conn>> out;
    for (const auto& c : conns)
      if (c->loggedIn && !c->dead) out.push_back(c);
    return out;
  }

  void Broadcast(const std::vector<Bytes>& records) {
    const Bytes frames = Frames(kCmdUpdates, records);
    for (const auto& c : Links()) Enqueue(*c, frames);
  }

  int Round(bool slow) {
    const auto links = Links();
    std::lock_guard<std::mutex> lock(feedMu);
    std::map<uint32_t, Bytes> records;  // each moved instrument's record, once per round
    for (const auto& c : links)
      for (uint32_t key : c->subs) {
        if (records.count(key)) continue;
        Instrument& in = instruments.at(key);
        if (markets[in.market].state != 2 || !InSession(in)) continue;
        Move(in);
        records.emplace(key, StepRecords(in));
      }
    int sent = 0;
    for (const auto& c : links) {
      std::vector<Bytes> mine;
      for (uint32_t key : c->subs) {
        auto found = records.find(key);
        if (found != records.end()) mine.push_back(found->second);
      }
      if (mine.empty() && !slow) continue;
      sent += static_cast<int>(mine.size());
      Enqueue(*c, Frames(kCmdUpdates, mine, slow ? '#' : '&'));
    }
    return sent;
  }

  int Quotes(int count) {
    const auto links = Links();
    std::lock_guard<std::mutex> lock(feedMu);
    std::vector<uint32_t> keys;  // every link's subscription, each key once, in order
    std::vector<std::set<uint32_t>> subscribed;
    std::set<uint32_t> seen;
    for (const auto& c : links) {
      subscribed.emplace_back(c->subs.begin(), c->subs.end());
      for (uint32_t key : c->subs)
        if (seen.insert(key).second) keys.push_back(key);
    }
    std::vector<std::pair<uint32_t, Bytes>> moved;
    for (int i = 0; i < count && !keys.empty(); ++i) {
      const uint32_t key = keys[quoteCursor++ % keys.size()];
      Instrument& in = instruments.at(key);
      if (markets[in.market].state != 2 || !InSession(in)) continue;
      Move(in);
      moved.emplace_back(key, StepRecords(in));
    }
    int sent = 0;
    for (size_t l = 0; l < links.size(); ++l) {
      std::vector<Bytes> mine;
      for (const auto& [key, rec] : moved)
        if (subscribed[l].count(key)) mine.push_back(rec);
      if (mine.empty()) continue;
      sent += static_cast<int>(mine.size());
      Enqueue(*links[l], Frames(kCmdUpdates, mine));
    }
    return sent;
  }

  // The reply to a subscription: the static block and a quote of every key marked new that
  // names a row of the folder; an empty body when there is none.
  void OnSubscribe(Conn& c, const Bytes& body) {
    if (body.size() < 1028) return;
    const int count = std::min<int>(GetU16(&body[1024]), kMaxKeys);
    const int fresh = std::min<int>(GetU16(&body[1026]), count);
    std::vector<Bytes> records;
    std::lock_guard<std::mutex> lock(feedMu);
    c.subs.clear();
    for (int i = 0; i < count; ++i) {
      const int market = FindMarket(GetU16(&body[4 * i]));
      const uint16_t row = GetU16(&body[4 * i + 2]);
      if (market < 0 || row >= markets[market].codes.size()) continue;
      const uint32_t key = Key(static_cast<size_t>(market), row);
      if (std::find(c.subs.begin(), c.subs.end(), key) != c.subs.end()) continue;
      Instrument* in = Subscribe(static_cast<size_t>(market), row);
      c.subs.push_back(key);
      if (i >= fresh) continue;
      Bytes rec;
      AppendRecord(rec, kRecStatic, StaticBody(*in));
      AppendRecord(rec, in->recordType, QuoteBody(*in));
      AppendFigures(rec, *in);
      records.push_back(std::move(rec));
    }
    Enqueue(c, Frames(kCmdSubscribe, records));
  }

  void Serve(const std::shared_ptr<Conn>& c) {
    if (opt.pushIdleSeconds > 0) {
      timeval tv{opt.pushIdleSeconds, 0};
      ::setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    uint8_t head[kHeadSize];
    Bytes body;
    while (ReadExact(c->fd, head, kHeadSize)) {
      const uint16_t length = GetU16(head + 4);
      if (head[0] != '&' || length > kMaxBody || head[3] >= head[2]) break;
      body.resize(length);
      if (length > 0 && !ReadExact(c->fd, body.data(), length)) break;
      {
        std::lock_guard<std::mutex> lock(receivedMu);
        received.push_back(head[1]);
      }
      if (!c->loggedIn) {
        // Only a login opens the link, and only with a session the request link handed out.
        if (head[1] != kCmdLogin || body.size() < 6 || !sessionKnown(GetU32(&body[2]))) break;
        c->session = GetU32(&body[2]);
        c->loggedIn = true;
        ++logins;
      } else if (head[1] == kCmdSubscribe) {
        OnSubscribe(*c, body);
      }
    }
    {
      std::lock_guard<std::mutex> lock(c->outMu);
      c->closing = true;
      c->outCv.notify_one();
    }
    {
      std::lock_guard<std::mutex> lock(feedMu);
      c->subs.clear();
    }
    c->writer.join();
    {
      std::lock_guard<std::mutex> lock(c->outMu);
      ::close(c->fd);
      c->fd = -1;
    }
    c->dead = true;
  }

  // Ends a connection from outside its threads; a closed one's number may name another socket.
  static void Drop(Conn& c) {
    std::lock_guard<std::mutex> lock(c.outMu);
    if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
  }

  void Write(const std::shared_ptr<Conn>& c) {
    for (;;) {
      Bytes next;
      {
        std::unique_lock<std::mutex> lock(c->outMu);
        c->outCv.wait(lock, [&] { return c->closing || !c->out.empty(); });
        if (c->closing) return;
        next = std::move(c->out.front());
        c->out.pop_front();
      }
      if (!WriteAll(c->fd, next.data(), next.size())) {
        ::shutdown(c->fd, SHUT_RDWR);  // the reader ends the connection
        return;
      }
    }
  }

  void AcceptLoop() {
    for (;;) {
      const int fd = ::accept(listenFd, nullptr, nullptr);
      if (fd < 0) {
        if (stopping) return;
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      std::lock_guard<std::mutex> lock(connMu);
      if (stopping) {
        ::close(fd);
        return;
      }
      // Connections that ended are joined here, so a long run does not gather threads.
      for (auto it = conns.begin(); it != conns.end();) {
        if ((*it)->dead) {
          (*it)->reader.join();
          it = conns.erase(it);
        } else {
          ++it;
        }
      }
      auto c = std::make_shared<Conn>();
      c->fd = fd;
      c->writer = std::thread([this, c] { Write(c); });
      c->reader = std::thread([this, c] { Serve(c); });
      conns.push_back(c);
    }
  }

  void Fault(PushFault fault, int flood) {
    switch (fault) {
      case PushFault::None: return;
      case PushFault::DropLink:
        for (const auto& c : Links()) Drop(*c);
        return;
      case PushFault::Flood:
        for (int i = 0; i < flood; ++i) Round(false);
        return;
      case PushFault::SlowMarker: Round(true); return;
      case PushFault::LyingLength: {
        const auto links = Links();
        std::lock_guard<std::mutex> lock(feedMu);
        for (const auto& c : links) {
          if (c->subs.empty()) continue;
          Instrument& in = instruments.at(c->subs.front());
          Bytes body;
          Move(in);
          AppendRecord(body, in.recordType, QuoteBody(in));
          // Shorter than its type: a reader that trusts the type runs into the next record.
          Bytes cut = QuoteBody(in);
          cut.resize(cut.size() - 8);
          AppendRecord(body, in.recordType, cut);
          Move(in);
          AppendRecord(body, in.recordType, QuoteBody(in));
          // A head that claims more than the frame holds.
          const uint16_t lie = static_cast<uint16_t>(in.recordType | (1000 << 6));
          body.push_back(static_cast<uint8_t>(lie));
          body.push_back(static_cast<uint8_t>(lie >> 8));
          body.insert(body.end(), {1, 2, 3, 4});
          Enqueue(*c, Frame(kCmdUpdates, body, 1, 0, '&'));
        }
        return;
      }
    }
  }

  // Timed rounds for the command: quotes, market times every timeEvery rounds, faults every
  // pushFaultEvery rounds.
  void Tick() {
    if (opt.pushRate > 0) return TickByRate();
    for (long n = 1;; ++n) {
      {
        std::unique_lock<std::mutex> lock(tickMu);
        if (tickCv.wait_for(lock, std::chrono::milliseconds(opt.pushIntervalMs), [this] { return stopping.load(); }))
          return;
      }
      Round(false);
      if (opt.timeEvery > 0 && n % opt.timeEvery == 0) Times();
      if (opt.pushFaultEvery > 0 && n % opt.pushFaultEvery == 0) Fault(opt.pushFault, 200);
    }
  }

  // The rate mode: every millisecond the quotes that fell due since the last; market times
  // every timeEvery milliseconds, faults every pushFaultEvery.
  void TickByRate() {
    using Clock = std::chrono::steady_clock;
    Clock::time_point since = Clock::now();
    int64_t due = 0;  // quotes due since `since` at the rate then in force
    int ratePerSecond = rate.load();
    for (long n = 1;; ++n) {
      {
        std::unique_lock<std::mutex> lock(tickMu);
        if (tickCv.wait_for(lock, std::chrono::milliseconds(1), [this] { return stopping.load(); }))
          return;
      }
      if (rate.load() != ratePerSecond) {
        ratePerSecond = rate.load();
        since = Clock::now();
        due = 0;
      }
      const int64_t us =
          std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - since).count();
      const int64_t now = us * ratePerSecond / 1000000;
      if (now > due) Quotes(static_cast<int>(now - due));
      due = now;
      if (opt.timeEvery > 0 && n % opt.timeEvery == 0) Times();
      if (opt.pushFaultEvery > 0 && n % opt.pushFaultEvery == 0) Fault(opt.pushFault, 200);
    }
  }

  void Times() {
    std::vector<Bytes> records;
    {
      std::lock_guard<std::mutex> lock(feedMu);
      for (const MarketFeed& m : markets) {
        Bytes rec;
        AppendRecord(rec, kRecTime, TimeBody(m, kRecTime));
        records.push_back(std::move(rec));
      }
    }
    Broadcast(records);
  }
};

PushLink::PushLink(const QuoteSimOptions& options, std::function<int64_t()> clockUtc,
                   std::function<bool(uint32_t)> sessionKnown)
    : impl_(std::make_unique<Impl>()) {
  impl_->opt = options;
  impl_->clockUtc = std::move(clockUtc);
  impl_->sessionKnown = std::move(sessionKnown);
}

PushLink::~PushLink() { Stop(); }

bool PushLink::Start(std::string* error) {
  Impl& s = *impl_;
  if (!s.Load(error)) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(s.opt.pushPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (error) *error = std::string("cannot listen for the push link: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  s.listenFd = fd;
  s.port = ntohs(a.sin_port);
  s.acceptThread = std::thread([p = impl_.get()] { p->AcceptLoop(); });
  s.rate = s.opt.pushRate;
  if (s.opt.pushIntervalMs > 0 || s.opt.pushRate > 0) {
    s.tickThread = std::thread([p = impl_.get()] { p->Tick(); });
  }
  return true;
}

void PushLink::Stop() {
  Impl& s = *impl_;
  if (s.listenFd < 0) return;
  {
    std::lock_guard<std::mutex> lock(s.tickMu);
    s.stopping = true;
    s.tickCv.notify_all();
  }
  if (s.tickThread.joinable()) s.tickThread.join();
  ::shutdown(s.listenFd, SHUT_RDWR);  // wakes the blocked accept
  if (s.acceptThread.joinable()) s.acceptThread.join();
  ::close(s.listenFd);
  s.listenFd = -1;
  std::vector<std::shared_ptr<Conn>> conns;
  {
    std::lock_guard<std::mutex> lock(s.connMu);
    conns.swap(s.conns);
  }
  for (const auto& c : conns) Impl::Drop(*c);
  for (const auto& c : conns) c->reader.join();
}

uint16_t PushLink::port() const { return impl_->port; }
int PushLink::loginCount() const { return impl_->logins; }
int PushLink::linkCount() const { return static_cast<int>(impl_->Links().size()); }

std::vector<uint8_t> PushLink::receivedCommands() const {
  std::lock_guard<std::mutex> lock(impl_->receivedMu);
  return impl_->received;
}

int PushLink::subscribedKeys() const {
  const auto links = impl_->Links();
  std::lock_guard<std::mutex> lock(impl_->feedMu);
  int n = 0;
  for (const auto& c : links) n += static_cast<int>(c->subs.size());
  return n;
}

int PushLink::PushRound(bool slowMarker) { return impl_->Round(slowMarker); }
int PushLink::PushQuotes(int count) { return impl_->Quotes(count); }
void PushLink::SetPushRate(int quotesPerSecond) { impl_->rate = quotesPerSecond > 0 ? quotesPerSecond : 0; }
void PushLink::PushMarketTimes() { impl_->Times(); }

void PushLink::SetMarketState(uint16_t marketId, uint8_t state) {
  Bytes rec;
  {
    std::lock_guard<std::mutex> lock(impl_->feedMu);
    const int m = impl_->FindMarket(marketId);
    if (m < 0) return;
    impl_->markets[m].state = state;
    Impl::AppendRecord(rec, kRecState, impl_->TimeBody(impl_->markets[m], kRecState));
  }
  impl_->Broadcast({rec});
}

void PushLink::PushServerCommand(uint16_t code) {
  Bytes body(RecordSize(kRecCommand), 0), rec;
  PutU16(&body[0], code);
  Impl::AppendRecord(rec, kRecCommand, body);
  impl_->Broadcast({rec});
}

void PushLink::PushMessageNotice() {
  Bytes rec;
  Impl::AppendRecord(rec, kRecMessage, Bytes(RecordSize(kRecMessage), 0));
  impl_->Broadcast({rec});
}

void PushLink::PushNotice(const std::string& text, uint32_t session) {
  for (const auto& c : impl_->Links()) {
    Bytes body(kNoticeSize, 0);
    PutU32(&body[0], session != 0 ? session : c->session);
    std::memcpy(&body[20], text.data(), std::min<size_t>(text.size(), 127));
    Impl::Enqueue(*c, impl_->Frame(kCmdNotice, body, 1, 0, '&'));
  }
}

void PushLink::UseDayModel(std::shared_ptr<DayModel> day) { impl_->day = std::move(day); }

void PushLink::ApplyFault(PushFault fault, int flood) { impl_->Fault(fault, flood); }

std::vector<uint8_t> PushLink::Quote(uint16_t marketId, uint16_t row) const {
  std::lock_guard<std::mutex> lock(impl_->feedMu);
  const int m = impl_->FindMarket(marketId);
  if (m < 0) return {};
  auto found = impl_->instruments.find(Key(static_cast<size_t>(m), row));
  return found == impl_->instruments.end() ? Bytes() : found->second.image;
}

}  // namespace quote_sim
