#include "tools/quote_sim/quote_sim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "tools/quote_sim/day_model.h"
#include "tools/quote_sim/lzw_encoder.h"
#include "tools/quote_sim/sim_io.h"

namespace quote_sim {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kHeadSize = 10;
constexpr int kMaxBody = 8192;
constexpr int kMaxParts = 255;
constexpr uint8_t kMarker = '&';
constexpr uint8_t kCompressed = 0x80;

constexpr size_t kWireName = 52;  // a name-table record on the wire
constexpr size_t kBarRecord = 48;    // local K-line record
constexpr size_t kWireBar = 46;
constexpr size_t kTickHead = 28;
constexpr size_t kTickRecord = 21;
constexpr size_t kTrendHead = 49;
constexpr size_t kTrendRecord = 56;
constexpr size_t kWireTrend = 44;
constexpr size_t kRealRecord = 254;
constexpr size_t kFinanceRecord = 36;
constexpr size_t kWireFinance = 34;
constexpr size_t kExCodeRecord = 21;
constexpr size_t kDayHead = 49;       // day head of .tr4 and of each .ot4 day block
constexpr size_t kHistRecord = 52;    // stored past minute
constexpr size_t kStateRecord = 19;
constexpr size_t kBondRecord = 117;
constexpr size_t kBondValueRecord = 59;
constexpr size_t kWeightRecord = 36;
constexpr size_t kMessageRecord = 234;
constexpr size_t kRankRecord = 12;
constexpr size_t kNoticeSize = 148;

// Request and reply commands.
enum : uint8_t {
  kCmdHeartbeat = 1,
  kCmdError = 2,
  kCmdLogin = 3,
  kCmdTrend = 10,
  kCmdRecentTicks = 11,
  kCmdBars = 12,
  kCmdFinance = 14,
  kCmdWeights = 18,
  kCmdTicks = 20,
  kCmdPassword = 30,
  kCmdHistTrend = 31,
  kCmdExchangeCodes = 34,
  kCmdNameTable = 51,
  kCmdNotice = 52,
  kCmdMarketInfo = 60,
  kCmdMarketStates = 61,
  kCmdVersion = 70,
  kCmdClockProbe = 122,
  kCmdRanking = 101,
  kCmdBlockFiles = 111,
  kCmdBlockTypes = 113,
  kCmdBlockIndex = 114,
  kCmdMessages = 120,
  kCmdBondInfo = 121,
  kCmdBondValues = 123,
  kCmdFile = 206,
};

struct Market {
  uint16_t id = 0;
  uint8_t kind = 0;
  int zone = 0;  // hours east of UTC; -24 none
  std::string shortName;
  std::string ext;
  int open = 0, close = 0;  // hhmm of the market's clock
};

void PutU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutText(Bytes& b, size_t at, const std::string& s, size_t width) {
  std::memcpy(&b[at], s.data(), std::min(s.size(), width - 1));
}

// A code names a file of its own under the market folder: no separators, no dot-dot.
bool IsBareCode(const std::string& code) {
  return !code.empty() && code.find('/') == std::string::npos &&
         code.find('\\') == std::string::npos && code.find("..") == std::string::npos;
}

// One reply: the command and its parts' bodies, sent together.
struct Reply {
  uint8_t command = 0;
  std::vector<Bytes> parts;
};

// Classes above 19 are shown to the user; smaller ones only end the request.
Reply ErrorReply(const std::string& text, uint8_t errorClass = 0) {
  Bytes b(3, 0);
  b[2] = errorClass;
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  return Reply{kCmdError, {b}};
}

// Splits records into at most kMaxParts bodies of about partBody bytes, each a fresh copy of
// head followed by as many records as fit (at least one); at least one part even without
// records.
template <typename MakeHead>
std::vector<Bytes> SplitRecords(const std::vector<Bytes>& records, size_t recordSize,
                                MakeHead makeHead, size_t partBody = kMaxBody) {
  std::vector<Bytes> parts;
  size_t i = 0;
  do {
    Bytes head = makeHead(parts.size(), i);
    const size_t room = partBody > head.size() ? partBody - head.size() : 0;
    const size_t fit = std::max<size_t>(1, room / recordSize);
    const size_t n = std::min(fit, records.size() - i);
    head = makeHead(parts.size(), i, n);
    for (size_t k = 0; k < n; ++k) head.insert(head.end(), records[i + k].begin(), records[i + k].end());
    parts.push_back(std::move(head));
    i += n;
  } while (i < records.size() && parts.size() < kMaxParts);
  return parts;
}

// Cuts bytes into parts of at most partBody bytes (one empty part for none).
std::vector<Bytes> SplitBytes(const Bytes& all, size_t partBody) {
  std::vector<Bytes> parts;
  for (size_t at = 0; at < all.size() && parts.size() < kMaxParts; at += partBody)
    parts.emplace_back(all.begin() + at, all.begin() + std::min(all.size(), at + partBody));
  if (parts.empty()) parts.emplace_back();
  return parts;
}

// Date parts of a PackedTime (minute 6 bits, hour 5, day 5, month 4, year 12).
struct Ymd {
  int year, month, day;
};
Ymd PackedYmd(uint32_t t) {
  return {static_cast<int>(t >> 20 & 0xFFF), static_cast<int>(t >> 16 & 0xF), static_cast<int>(t >> 11 & 0x1F)};
}

// The stored messages: type 1 the system page, type 2 real-time messages, type 3 a network
// notice. Id at 0, title at 4, page path at 106, the type at 232.
struct Message {
  uint16_t type;
  uint32_t id;
  const char* title;
  const char* page;
};
const Message kMessages[] = {
    {1, 1, "系统公告", "sysmsg/index.htm"},
    {2, 101, "开盘提示", "rtmsg/101.htm"},
    {2, 102, "交割提示", "rtmsg/102.htm"},
    {2, 103, "收盘提示", "rtmsg/103.htm"},
    {3, 201, "网络繁忙，请稍候", "notice/201.htm"},
};

// What one connection remembers between requests.
struct Connection {
  std::vector<uint8_t> blockTypes;  // type ids of the last block-type reply, in file order
  size_t nextBlockType = 0;         // the one the next index request without a stamp is for
};

}  // namespace

struct QuoteSim::Impl {
  QuoteSimOptions opt;
  std::vector<Market> markets;
  int listenFd = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> logins{0};
  std::atomic<int> accepted{0};
  mutable std::mutex receivedMu;
  std::vector<uint8_t> received;  // every request's command, for the tests
  int64_t clockBase = 0;       // clockUtc at Start ...
  int64_t clockStarted = 0;    // ... and the host's time then
  std::mutex accountMu;        // the password changes
  std::string password;
  std::thread acceptThread;
  std::mutex mu;
  std::vector<int> conns;
  std::vector<std::thread> threads;
  std::atomic<bool> sessionHandedOut{false};  // a login was accepted: the push link may use it
  std::unique_ptr<PushLink> push;

  std::shared_ptr<DayModel> day;  // today's market (liveDay)

  int64_t ClockUtc() const {
    if (opt.clock) return opt.clock();
    return opt.clockStill ? clockBase : clockBase + (static_cast<int64_t>(std::time(nullptr)) - clockStarted);
  }

  const Market* FindMarket(uint16_t id) const {
    for (const auto& m : markets)
      if (m.id == id) return &m;
    return nullptr;
  }
  std::string MarketFolder(const Market& m) const { return opt.dataRoot + "/data/" + m.shortName; }

  // The name-table row of a code; -1 when the market does not list it.
  int RowOf(const Market& m, const std::string& code) const {
    Bytes table;
    ReadAll(MarketFolder(m) + "/nametbl." + m.ext, table);
    for (size_t i = 0; (i + 1) * kNameRecord <= table.size(); ++i)
      if (GetText(&table[i * kNameRecord + 2], 21) == code) return static_cast<int>(i);
    return -1;
  }

  // The real-time image of a row as the terminal has it now: the push link's when it moves the
  // instrument, else today's market's, else the folder's record; empty when there is none.
  Bytes LiveImage(const Market& m, uint16_t row, const Bytes& folderRecords) const {
    if (push) {
      Bytes image = push->Quote(m.id, row);
      if (image.size() == kRealRecord) return image;
    }
    Bytes image;
    if (day && day->Image(m.id, row, &image)) return image;
    if ((row + 1u) * kRealRecord > folderRecords.size()) return {};
    return Bytes(folderRecords.begin() + row * kRealRecord, folderRecords.begin() + (row + 1) * kRealRecord);
  }

  bool LoadMarkets(std::string* error) {
    Bytes info;
    if (!ReadAll(opt.dataRoot + "/cfg/mkinfo.cfg", info) || info.size() < kMkInfoHead) {
      if (error) *error = "no market information in " + opt.dataRoot;
      return false;
    }
    const size_t count = GetU16(&info[8]);
    for (size_t j = 0; j < count && kMkInfoHead + (j + 1) * kMkInfoRecord <= info.size(); ++j) {
      const uint8_t* r = &info[kMkInfoHead + j * kMkInfoRecord];
      markets.push_back(Market{GetU16(r), r[2], static_cast<int16_t>(GetU16(r + 33)), GetText(r + 24, 9),
                               GetText(r + 1739, 4), GetU16(r + 39), GetU16(r + 41)});
    }
    return true;
  }

  void AcceptLoop() {
    for (;;) {
      const int fd = ::accept(listenFd, nullptr, nullptr);
      if (fd < 0) {
        if (stopping) return;
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      std::lock_guard<std::mutex> lock(mu);
      if (stopping) {
        ::close(fd);
        return;
      }
      conns.push_back(fd);
      ++accepted;
      threads.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    uint8_t head[kHeadSize];
    Bytes body;
    int replies = 0;  // data replies on this connection, for the notice
    Connection conn;
    while (ReadExact(fd, head, kHeadSize)) {
      const uint16_t length = GetU16(head + 4);
      if (head[0] != kMarker || length > kMaxBody || head[3] >= head[2]) break;
      body.resize(length);
      if (length > 0 && !ReadExact(fd, body.data(), length)) break;
      {
        std::lock_guard<std::mutex> lock(receivedMu);
        received.push_back(head[1]);
      }
      if (!Answer(fd, conn, head[1], GetU16(head + 6), body)) break;
      if (head[1] != kCmdHeartbeat && head[1] != kCmdLogin && ++replies == opt.noticeAfterReplies &&
          !Send(fd, 0, Notice()))
        break;
    }
    std::lock_guard<std::mutex> lock(mu);
    conns.erase(std::remove(conns.begin(), conns.end(), fd), conns.end());
    ::close(fd);
  }

  Reply Dispatch(Connection& conn, uint8_t command, const Bytes& body) {
    switch (command) {
      case kCmdNameTable: return NameTable(body);
      case kCmdBars: return Bars(body);
      case kCmdTicks: return Ticks(body);
      case kCmdRecentTicks: return RecentTicks(body);
      case kCmdTrend: return Trend(body);
      case kCmdHistTrend: return HistTrend(body);
      case kCmdWeights: return Weights(body);
      case kCmdFinance: return Finance(body);
      case kCmdExchangeCodes: return ExchangeCodes(body);
      case kCmdMarketInfo: return MarketInfo(body);
      case kCmdMarketStates: return MarketStates();
      case kCmdFile: return FilePart(body);
      case kCmdBlockTypes: return BlockTypes(conn, body);
      case kCmdBlockIndex: return BlockIndex(conn, body);
      case kCmdBlockFiles: return BlockFiles(body);
      case kCmdBondInfo: return BondInfo(body);
      case kCmdBondValues: return BondValues(body);
      case kCmdRanking: return Ranking(body);
      case kCmdMessages: return Messages(body);
      case kCmdPassword: return Password(body);
      case kCmdVersion: {
        Bytes b(4, 0);
        PutU32(b, 0, opt.serverVersion);
        return Reply{kCmdVersion, {b}};
      }
      case kCmdClockProbe: return Reply{kCmdClockProbe, {body}};  // the probe's own time back
      default: return ErrorReply("不支持的请求");
    }
  }

  // Handles one request; false closes the connection.
  bool Answer(int fd, Connection& conn, uint8_t command, uint16_t sequence, const Bytes& body) {
    if (command == kCmdHeartbeat) return true;
    for (int waited = 0; waited < opt.replyDelayMs && !stopping; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (stopping) return false;
    if (opt.beforeAnswer) opt.beforeAnswer();
    if (command == kCmdLogin) return Send(fd, sequence, Login(body));
    const Reply reply = Dispatch(conn, command, body);
    const ReplyFault fault = opt.faultCommand == 0 || opt.faultCommand == command ? opt.fault : ReplyFault::None;
    switch (fault) {
      case ReplyFault::None: return Send(fd, sequence, reply);
      case ReplyFault::Stall: return true;
      case ReplyFault::MalformedFrame: {
        Bytes bad = Frame(reply, 0, sequence);
        bad[0] = '#';
        WriteAll(fd, bad.data(), bad.size());
        return true;
      }
      case ReplyFault::DropPart: {
        Bytes all;
        for (size_t i = 0; i < reply.parts.size(); ++i) {
          if (i == 1) continue;
          Bytes f = Frame(reply, i, sequence);
          all.insert(all.end(), f.begin(), f.end());
        }
        return WriteAll(fd, all.data(), all.size());
      }
      case ReplyFault::CloseMidReply: {
        Bytes all;
        for (size_t i = 0; i < reply.parts.size(); ++i) {
          Bytes f = Frame(reply, i, sequence);
          all.insert(all.end(), f.begin(), f.end());
        }
        WriteAll(fd, all.data(), all.size() / 2);
        return false;
      }
    }
    return false;
  }

  // One frame of a reply, compressed when that makes a large body smaller.
  Bytes Frame(const Reply& reply, size_t part, uint16_t sequence) const {
    const Bytes& plain = reply.parts[part];
    Bytes packed;
    bool compressed = false;
    if (opt.compressFrom >= 0 && plain.size() >= static_cast<size_t>(opt.compressFrom)) {
      packed = LzwEncode(plain.data(), plain.size());
      compressed = packed.size() < plain.size();
    }
    const Bytes& b = compressed ? packed : plain;
    Bytes f(kHeadSize, 0);
    f[0] = kMarker;
    f[1] = reply.command;
    f[2] = static_cast<uint8_t>(reply.parts.size());
    f[3] = static_cast<uint8_t>(part);
    PutU16(f, 4, static_cast<uint16_t>(b.size()));
    PutU16(f, 6, sequence);
    f[8] = compressed ? kCompressed : 0;
    f.insert(f.end(), b.begin(), b.end());
    return f;
  }

  bool Send(int fd, uint16_t sequence, const Reply& reply) {
    Bytes all;
    for (size_t i = 0; i < reply.parts.size(); ++i) {
      Bytes f = Frame(reply, i, sequence);
      all.insert(all.end(), f.begin(), f.end());
    }
    return WriteAll(fd, all.data(), all.size());
  }

  Reply Login(const Bytes& body) {
    ++logins;
    if (body.size() < 28) return ErrorReply("登录请求格式错误");
    if (logins <= opt.redirects) {
      Bytes b(31, 0);
      b[0] = 1;
      b[1] = 127;  // this server again, in network byte order
      b[4] = 1;
      return Reply{kCmdLogin, {b}};
    }
    if (opt.refuseLogin || GetText(&body[0], 16) != opt.user || GetText(&body[16], 12) != Password())
      return ErrorReply(opt.refuseText);
    Bytes b(31, 0);
    PutU32(b, 5, 1);
    PutU32(b, 9, opt.sessionId);
    PutU16(b, 13, 1);
    PutU32(b, 15, opt.expiry);
    uint8_t flags = 0x01 | 0x02;
    auto section = [&b](size_t n) {
      Bytes c(4, 0);
      PutU32(c, 0, static_cast<uint32_t>(n));
      b.insert(b.end(), c.begin(), c.end());
    };
    // Without explicit rights every market of the folder is granted with all types.
    std::vector<std::pair<uint16_t, uint32_t>> rights = opt.marketRights;
    if (rights.empty())
      for (const auto& m : markets) rights.emplace_back(m.id, 0xFFFFFFFFu);
    section(rights.size());
    for (const auto& [id, mask] : rights) {
      Bytes r(6, 0);
      PutU16(r, 0, id);
      PutU32(r, 2, mask);
      b.insert(b.end(), r.begin(), r.end());
    }
    Bytes mask = opt.rightsMask.empty() ? Bytes(16, 0xFF) : opt.rightsMask;
    section(mask.size());
    b.insert(b.end(), mask.begin(), mask.end());
    if (!opt.featureBytes.empty()) {
      flags |= 0x10;
      section(opt.featureBytes.size());
      b.insert(b.end(), opt.featureBytes.begin(), opt.featureBytes.end());
    }
    b[19] = flags;
    sessionHandedOut = true;
    return Reply{kCmdLogin, {b}};
  }

  // Name table from a start index: every part carries its own head (stamps, market id, start,
  // count of the part, total).
  Reply NameTable(const Bytes& body) {
    if (body.size() < 14) return ErrorReply("请求格式错误");
    const Market* m = FindMarket(GetU16(&body[6]));
    if (!m) return ErrorReply("无此市场");
    Bytes table, head;
    ReadAll(MarketFolder(*m) + "/nametbl." + m->ext, table);
    ReadAll(MarketFolder(*m) + "/ntblhead." + m->ext, head);
    head.resize(14, 0);
    const size_t total = table.size() / kNameRecord;
    const size_t start = std::min<size_t>(GetU16(&body[8]), total);
    std::vector<Bytes> records;
    for (size_t i = start; i < total; ++i)
      records.emplace_back(table.begin() + i * kNameRecord, table.begin() + i * kNameRecord + kWireName);
    auto makeHead = [&](size_t, size_t from, size_t count = 0) {
      Bytes h(14, 0);
      std::copy(head.begin(), head.begin() + 6, h.begin());
      PutU16(h, 6, m->id);
      PutU16(h, 8, static_cast<uint16_t>(start + from));
      PutU16(h, 10, static_cast<uint16_t>(count));
      PutU16(h, 12, static_cast<uint16_t>(total));
      return h;
    };
    return Reply{kCmdNameTable, SplitRecords(records, kWireName, makeHead, PartBody())};
  }

  // Bars of one instrument: with a start, the oldest `count` from it; otherwise the newest
  // `count` up to the end (when given).
  Reply Bars(const Bytes& body) {
    if (body.size() < 40) return ErrorReply("请求格式错误");
    const uint8_t type = body[0];
    const std::string code = GetText(&body[3], 21);
    const uint32_t count = GetU32(&body[24]);
    const uint32_t start = GetU32(&body[30]);  // the minute-and-up part of each 6-byte time
    const uint32_t end = GetU32(&body[36]);
    std::vector<Bytes> records;
    const Market* m = FindMarket(GetU16(&body[1]));
    if (m && IsBareCode(code)) {
      const char* folder = type == 8 ? "day" : type == 7 ? "min60" : (type >= 1 && type <= 3) ? "min1" : "min5";
      const char* ext = type == 8 ? "da2" : type == 7 ? "hr2" : (type >= 1 && type <= 3) ? "m12" : "mi2";
      Bytes file;
      ReadAll(MarketFolder(*m) + "/" + folder + "/" + code + "." + ext, file);
      // Today's market: after the stored bars, those of the days it made since and today's, so
      // the last day bar is the quote (a year of bars before them for an instrument without a
      // bar file); the minute periods end with the made days' minutes and today's.
      const int row = day ? RowOf(*m, code) : -1;
      if (row >= 0) {
        std::vector<Bytes> bars;
        if (type != 8) {
          day->TodayMinuteBars(m->id, static_cast<uint16_t>(row), type == 7 ? 60 : (type >= 1 && type <= 3) ? 1 : 5,
                               &bars);
        } else {
          if (file.empty()) day->PastDayBars(m->id, static_cast<uint16_t>(row), 250, &bars);
          std::vector<Bytes> recent;
          day->RecentDayBars(m->id, static_cast<uint16_t>(row), &recent);
          bars.insert(bars.end(), recent.begin(), recent.end());
        }
        if (!bars.empty()) {
          const uint32_t from = GetU32(&bars.front()[0]);
          while (file.size() >= kBarRecord && GetU32(&file[file.size() - kBarRecord]) >= from)
            file.resize(file.size() - kBarRecord);
        }
        for (const Bytes& b : bars) file.insert(file.end(), b.begin(), b.end());
      }
      for (size_t at = 0; at + kBarRecord <= file.size(); at += kBarRecord) {
        const uint32_t t = GetU32(&file[at]);
        if ((start != 0 && t < start) || (end != 0 && t > end)) continue;
        Bytes r(kWireBar, 0);
        PutU32(r, 2, t);
        std::copy(file.begin() + at + 4, file.begin() + at + 44, r.begin() + 6);
        records.push_back(std::move(r));
      }
      if (records.size() > count) {
        if (start != 0)
          records.resize(count);
        else
          records.erase(records.begin(), records.end() - count);
      }
    }
    auto makeHead = [&](size_t, size_t, size_t = 0) {
      Bytes h(28, 0);
      std::copy(body.begin(), body.begin() + 28, h.begin());
      return h;
    };
    return Reply{kCmdBars, SplitRecords(records, kWireBar, makeHead, PartBody())};
  }

  // The day's ticks of an instrument: its tick file's head and 21-byte records.
  bool LoadTicks(uint16_t marketId, const std::string& code, uint32_t* dayTotal, std::vector<Bytes>* ticks) {
    const Market* m = FindMarket(marketId);
    if (!m || !IsBareCode(code)) return false;
    // Today's market: the day's ticks of every instrument.
    const int row = day ? RowOf(*m, code) : -1;
    if (row >= 0 && day->Ticks(marketId, static_cast<uint16_t>(row), ticks)) {
      *dayTotal = static_cast<uint32_t>(ticks->size());
      return true;
    }
    Bytes file;
    if (!ReadAll(MarketFolder(*m) + "/tick/" + code + ".tk1", file) || file.size() < kTickHead) return false;
    *dayTotal = GetU32(&file[24]);
    for (size_t at = kTickHead; at + kTickRecord <= file.size(); at += kTickRecord)
      ticks->emplace_back(file.begin() + at, file.begin() + at + kTickRecord);
    return true;
  }

  // Ticks from the first wanted one, at most the count the request allows.
  Reply Ticks(const Bytes& body) {
    if (body.size() < 25) return ErrorReply("请求格式错误");
    const std::string code = GetText(&body[2], 17);
    const uint32_t first = GetU32(&body[19]);
    const uint32_t most = GetU16(&body[23]);
    uint32_t total = 0;
    std::vector<Bytes> ticks;
    LoadTicks(GetU16(&body[0]), code, &total, &ticks);
    std::vector<Bytes> records;
    for (size_t i = first; i < ticks.size() && records.size() < most; ++i) records.push_back(ticks[i]);
    auto makeHead = [&](size_t, size_t, size_t = 0) {
      Bytes h(33, 0);
      PutU16(h, 0, GetU16(&body[0]));
      PutText(h, 2, code, 27);
      PutU32(h, 29, total);
      return h;
    };
    return Reply{kCmdTicks, SplitRecords(records, kTickRecord, makeHead, PartBody())};
  }

  // The newest `count` ticks of the day.
  Reply RecentTicks(const Bytes& body) {
    if (body.size() < 27) return ErrorReply("请求格式错误");
    const std::string code = GetText(&body[2], 21);
    const uint32_t count = GetU32(&body[23]);
    uint32_t total = 0;
    std::vector<Bytes> ticks;
    LoadTicks(GetU16(&body[0]), code, &total, &ticks);
    if (ticks.size() > count) ticks.erase(ticks.begin(), ticks.end() - count);
    auto makeHead = [&](size_t, size_t, size_t = 0) {
      Bytes h(27, 0);
      PutU16(h, 0, GetU16(&body[0]));
      PutText(h, 2, code, 25);
      return h;
    };
    return Reply{kCmdRecentTicks, SplitRecords(ticks, kTickRecord, makeHead, PartBody())};
  }

  // The day's trend from the first wanted minute; the first part carries the day values.
  Reply Trend(const Bytes& body) {
    if (body.size() < 25) return ErrorReply("请求格式错误");
    const std::string code = GetText(&body[2], 21);
    const uint32_t first = GetU16(&body[23]);
    Bytes file;
    const Market* m = FindMarket(GetU16(&body[0]));
    if (m && IsBareCode(code)) {
      const int row = day ? RowOf(*m, code) : -1;
      if (row < 0 || !day->TrendFile(m->id, static_cast<uint16_t>(row), &file))
        ReadAll(MarketFolder(*m) + "/trend/" + code + ".tr4", file);
    }
    if (file.size() < kTrendHead) file.assign(kTrendHead, 0);
    const uint8_t layout = file[24];
    std::vector<Bytes> records;
    for (size_t at = kTrendHead + first * kTrendRecord; at + kTrendRecord <= file.size(); at += kTrendRecord)
      records.push_back(WireTrend(&file[at], layout == 2));
    auto makeHead = [&](size_t part, size_t, size_t = 0) {
      Bytes h(part == 0 ? 50 : 26, 0);
      PutU16(h, 0, GetU16(&body[0]));
      PutText(h, 2, code, 23);
      h[25] = layout;
      if (part == 0) std::copy(file.begin() + 25, file.begin() + kTrendHead, h.begin() + 26);
      return h;
    };
    return Reply{kCmdTrend, SplitRecords(records, kWireTrend, makeHead, PartBody())};
  }

  // The market information: stamp, count, then per market its 54-byte head and its type
  // entries of 54 bytes (the stored 53 and a zero). A request carrying the folder's own stamp
  // gets one empty frame: nothing newer.
  Reply MarketInfo(const Bytes& body) {
    Bytes info;
    ReadAll(opt.dataRoot + "/cfg/mkinfo.cfg", info);
    info.resize(std::max(info.size(), kMkInfoHead), 0);
    const Bytes stamp(info.begin(), info.begin() + 8);
    if (body.size() >= 8 && Bytes(body.begin(), body.begin() + 8) == stamp && stamp != Bytes(8, 0))
      return Reply{kCmdMarketInfo, {Bytes()}};
    Bytes all(info.begin(), info.begin() + kMkInfoHead);
    PutU16(all, 8, static_cast<uint16_t>(markets.size()));
    for (size_t j = 0; j < markets.size(); ++j) {
      const uint8_t* r = &info[kMkInfoHead + j * kMkInfoRecord];
      all.insert(all.end(), r, r + 54);
      const size_t types = std::min<size_t>(GetU16(r + 37), 32);
      for (size_t t = 0; t < types; ++t) {
        all.insert(all.end(), r + 43 + 53 * t, r + 43 + 53 * (t + 1));
        all.push_back(0);
      }
    }
    return Reply{kCmdMarketInfo, SplitBytes(all, PartBody())};
  }

  // A configuration file of cfg/ from an offset, at most the request's chunk (32768 when 0 or
  // larger). Every frame starts with the 48-byte echo, its offset that of the frame's data. A
  // request with the file's own size and stamp at offset 0, or a file that does not exist, is
  // answered with total size 0: nothing newer.
  Reply FilePart(const Bytes& body) {
    if (body.size() < 48) return ErrorReply("请求格式错误");
    const std::string name = GetText(&body[0], 32);
    Bytes file;
    uint32_t stamp = 0;
    const std::string path = opt.dataRoot + "/cfg/" + name;
    const bool found = IsBareCode(name) && ReadAll(path, file);
    if (found) {
      struct stat st {};
      ::stat(path.c_str(), &st);
      const std::time_t secs = st.st_mtime;
      std::tm tm{};
      gmtime_r(&secs, &tm);
      stamp = static_cast<uint32_t>((tm.tm_year + 1900) * 1000000 + (tm.tm_mon + 1) * 10000 +
                                    tm.tm_mday * 100 + tm.tm_hour);
    }
    const uint32_t offset = GetU32(&body[40]);
    uint32_t chunk = GetU32(&body[44]);
    if (chunk == 0 || chunk > 32768) chunk = 32768;
    auto echo = [&](uint32_t total, uint32_t at) {
      Bytes h(48, 0);
      std::copy(body.begin(), body.begin() + 32, h.begin());
      PutU32(h, 32, total);
      PutU32(h, 36, stamp);
      PutU32(h, 40, at);
      PutU32(h, 44, chunk);
      return h;
    };
    const bool current = offset == 0 && GetU32(&body[32]) == file.size() && GetU32(&body[36]) == stamp;
    if (!found || current || offset >= file.size()) return Reply{kCmdFile, {echo(0, offset)}};
    Reply reply{kCmdFile, {}};
    const size_t end = std::min<size_t>(file.size(), size_t{offset} + chunk);
    const size_t step = PartBody() - 48;
    for (size_t at = offset; at < end && reply.parts.size() < kMaxParts; at += step) {
      Bytes f = echo(static_cast<uint32_t>(file.size()), static_cast<uint32_t>(at));
      f.insert(f.end(), file.begin() + at, file.begin() + std::min(end, at + step));
      reply.parts.push_back(std::move(f));
    }
    return reply;
  }

  size_t PartBody() const { return static_cast<size_t>(std::clamp(opt.partBody, 64, kMaxBody)); }
  std::string Password() {
    std::lock_guard<std::mutex> lock(accountMu);
    return password;
  }
  std::string CfgPath(const std::string& rel) const { return opt.dataRoot + "/cfg/" + rel; }

  // The market's current date and time on the simulator's clock, in its own zone.
  std::tm MarketTime(const Market& m) const {
    const int64_t utc = ClockUtc();
    const std::time_t local = static_cast<std::time_t>(utc + (m.zone == -24 ? 0 : m.zone * 3600));
    std::tm tm{};
    gmtime_r(&local, &tm);
    return tm;
  }

  // The codes of a market's name table, by row.
  std::vector<std::string> Codes(const Market& m) const {
    Bytes table;
    ReadAll(MarketFolder(m) + "/nametbl." + m.ext, table);
    std::vector<std::string> codes;
    for (size_t at = 0; at + kNameRecord <= table.size(); at += kNameRecord) codes.push_back(GetText(&table[at + 2], 21));
    return codes;
  }

  Reply Notice() const {
    Bytes b(kNoticeSize, 0);
    PutU32(b, 0, opt.noticeSession != 0 ? opt.noticeSession : opt.sessionId);
    PutText(b, 20, opt.noticeText, 128);
    return Reply{kCmdNotice, {b}};
  }

  // Market states: one 19-byte record per market of the folder, state 2 (live), the clock in the
  // market's zone, the stamps of its ntblhead file and its instrument count. No part holds a
  // single record: the client reads only frames of 20 bytes and more.
  Reply MarketStates() const {
    std::vector<Bytes> records;
    for (const Market& m : markets) {
      Bytes head;
      ReadAll(MarketFolder(m) + "/ntblhead." + m.ext, head);
      head.resize(14, 0);
      // The market's own clock, as the push link sends it: hours 24 to 47 after midnight for a
      // session that runs past it.
      const TradingTime t = ToTradingClock(MarketTime(m), m.open, m.close);
      Bytes r(kStateRecord, 0);
      PutU16(r, 0, m.id);
      r[2] = 2;
      PutU32(r, 3, t.date);
      PutU32(r, 7, t.time);
      std::copy(head.begin(), head.begin() + 6, r.begin() + 11);
      PutU16(r, 17, static_cast<uint16_t>(Codes(m).size()));
      records.push_back(std::move(r));
    }
    const size_t per = std::max<size_t>(3, PartBody() / kStateRecord);
    std::vector<size_t> sizes;
    for (size_t left = records.size(); left > 0; left -= std::min(left, per)) sizes.push_back(std::min(left, per));
    if (sizes.size() > 1 && sizes.back() == 1) --sizes[sizes.size() - 2], ++sizes.back();
    Reply reply{kCmdMarketStates, {}};
    size_t i = 0;
    for (size_t n : sizes) {
      Bytes part;
      for (size_t k = 0; k < n; ++k, ++i) part.insert(part.end(), records[i].begin(), records[i].end());
      reply.parts.push_back(std::move(part));
    }
    if (reply.parts.empty()) reply.parts.emplace_back();
    return reply;
  }

  // Exchange codes of a market: rows whose exchange code is not empty, code and exchange code.
  Reply ExchangeCodes(const Bytes& body) const {
    if (body.size() < 2) return ErrorReply("请求格式错误");
    const Market* m = FindMarket(GetU16(&body[0]));
    if (!m) return ErrorReply("无此市场");
    const std::vector<std::string> codes = Codes(*m);
    Bytes ex;
    ReadAll(MarketFolder(*m) + "/nametble." + m->ext, ex);
    std::vector<Bytes> records;
    for (size_t i = 0; i < codes.size() && (i + 1) * kExCodeRecord <= ex.size(); ++i) {
      const std::string code = GetText(&ex[i * kExCodeRecord], kExCodeRecord);
      if (code.empty()) continue;
      Bytes r(42, 0);
      PutText(r, 0, codes[i], 21);
      PutText(r, 21, code, 21);
      records.push_back(std::move(r));
    }
    auto makeHead = [&](size_t, size_t, size_t = 0) {
      Bytes h(6, 0);
      PutU16(h, 0, m->id);
      return h;
    };
    return Reply{kCmdExchangeCodes, SplitRecords(records, 42, makeHead, PartBody())};
  }

  // Finance records of a stock market: the 9-byte request echo heads the first part, then per
  // row its code index and the first 32 bytes of its Finance record.
  Reply Finance(const Bytes& body) const {
    if (body.size() < 9) return ErrorReply("请求格式错误");
    const Market* m = FindMarket(GetU16(&body[1]));
    Bytes file;
    if (m) ReadAll(MarketFolder(*m) + "/Finance." + m->ext, file);
    std::vector<Bytes> records;
    for (size_t i = 0; (i + 1) * kFinanceRecord <= file.size(); ++i) {
      Bytes r(kWireFinance, 0);
      PutU16(r, 0, static_cast<uint16_t>(i));
      std::copy(file.begin() + i * kFinanceRecord, file.begin() + i * kFinanceRecord + 32, r.begin() + 2);
      records.push_back(std::move(r));
    }
    auto makeHead = [&](size_t part, size_t, size_t = 0) {
      return part == 0 ? Bytes(body.begin(), body.begin() + 9) : Bytes();
    };
    return Reply{kCmdFinance, SplitRecords(records, kWireFinance, makeHead, PartBody())};
  }

  // Weights: the folder's weight file of the instrument when there is one; otherwise, for
  // instruments of stock markets with day bars, one event at the first day bar of every year
  // after the first, its figures made from the code and the year.
  Bytes WeightData(const Market& m, const std::string& code) const {
    Bytes file;
    if (ReadAll(MarketFolder(m) + "/weight/" + code + ".wgt", file)) {
      file.resize(file.size() / kWeightRecord * kWeightRecord);
      return file;
    }
    if (m.kind != 0) return {};
    Bytes days;
    ReadAll(MarketFolder(m) + "/day/" + code + ".da2", days);
    uint32_t seed = 0;
    for (char c : code) seed = seed * 31 + static_cast<uint8_t>(c);
    Bytes out;
    int lastYear = -1;
    for (size_t at = 0; at + kBarRecord <= days.size(); at += kBarRecord) {
      const uint32_t t = GetU32(&days[at]);
      const int year = PackedYmd(t).year;
      if (year == lastYear) continue;
      const bool first = lastYear < 0;
      lastYear = year;
      if (first) continue;
      const uint32_t k = seed + static_cast<uint32_t>(year);
      Bytes r(kWeightRecord, 0);
      PutU32(r, 0, t & ~0xFFFu);            // the date, time 00:00
      PutU32(r, 4, 10000 * (k % 4));        // bonus shares per 10
      PutU32(r, 8, k % 5 == 0 ? 15000 : 0); // rights issue per 10 ...
      PutU32(r, 12, k % 5 == 0 ? 800 : 0);  // ... at this price
      PutU32(r, 16, 100 + k % 400);         // cash dividend per 10
      PutU32(r, 20, 5000 * (k % 3));        // converted shares per 10
      PutU32(r, 24, 100000 + k % 50000);    // total shares, 10,000s
      PutU32(r, 28, 60000 + k % 30000);     // float shares, 10,000s
      out.insert(out.end(), r.begin(), r.end());
    }
    return out;
  }

  Reply Weights(const Bytes& body) const {
    if (body.size() < 27) return ErrorReply("请求格式错误");
    const std::string code = GetText(&body[6], 21);
    const Market* m = FindMarket(GetU16(&body[0]));
    std::vector<Bytes> records;
    if (m && IsBareCode(code)) {
      const Bytes data = WeightData(*m, code);
      for (size_t at = 0; at < data.size(); at += kWeightRecord) records.emplace_back(data.begin() + at, data.begin() + at + kWeightRecord);
    }
    auto makeHead = [&](size_t, size_t, size_t = 0) { return Bytes(body.begin(), body.begin() + 27); };
    return Reply{kCmdWeights, SplitRecords(records, kWeightRecord, makeHead, PartBody())};
  }

  // One past day of the instrument's multi-day trend store; a day it does not hold is an error.
  Reply HistTrend(const Bytes& body) const {
    if (body.size() < 27) return ErrorReply("请求格式错误");
    const std::string code = GetText(&body[2], 21);
    const uint32_t day = GetU32(&body[23]);
    const Ymd want = PackedYmd(day);
    const Market* m = FindMarket(GetU16(&body[0]));
    Bytes file;
    if (m && IsBareCode(code)) ReadAll(MarketFolder(*m) + "/htrend/" + code + ".ot4", file);
    const size_t points = file.size() >= 4 ? GetU32(&file[0]) : 0;
    const size_t block = kDayHead + points * kHistRecord;
    const uint8_t* found = nullptr;
    for (size_t at = 4; points > 0 && at + block <= file.size(); at += block) {
      const uint8_t* h = &file[at];
      if (static_cast<int>(GetU32(h + 20)) == want.year && static_cast<int>(GetU32(h + 16)) == want.month &&
          static_cast<int>(GetU32(h + 12)) == want.day)
        found = h;
    }
    if (!found) return ErrorReply("无此日数据");
    const bool index = found[24] == 2;
    std::vector<Bytes> records;
    for (size_t i = 0; i < points; ++i) records.push_back(WireHistTrend(found + kDayHead + i * kHistRecord, index));
    auto makeHead = [&](size_t part, size_t, size_t = 0) {
      Bytes h(part == 0 ? 48 : 28, 0);
      std::copy(body.begin(), body.begin() + 23, h.begin());
      PutU32(h, 23, day);
      h[27] = found[24];
      if (part == 0) std::copy(found + 25, found + 45, h.begin() + 28);
      return h;
    };
    return Reply{kCmdHistTrend, SplitRecords(records, index ? 28 : 36, makeHead, PartBody())};
  }

  // Block types: the folder's BlockType.idx, unless the request carries its own non-zero stamp
  // (then only the stamp: nothing newer). One frame.
  Reply BlockTypes(Connection& conn, const Bytes& body) const {
    Bytes file;
    ReadAll(CfgPath("Block/BlockType.idx"), file);
    file.resize(std::max<size_t>(4, file.size()), 0);
    const size_t types = std::min((file.size() - 4) / 37, size_t{(kMaxBody - 4) / 37});
    file.resize(4 + types * 37);
    conn.blockTypes.clear();
    conn.nextBlockType = 0;
    for (size_t i = 0; i < types; ++i) conn.blockTypes.push_back(file[4 + 37 * i]);
    const Bytes stamp(file.begin(), file.begin() + 4);
    if (body.size() >= 4 && Bytes(body.begin(), body.begin() + 4) == stamp && stamp != Bytes(4, 0))
      return Reply{kCmdBlockTypes, {stamp}};
    return Reply{kCmdBlockTypes, {file}};
  }

  // A block type's index, always whole (the client compares the blocks' own stamps); a type
  // without an index file gets an empty index. The request carries only the first 4 bytes of
  // the client's copy: every index sent holds its type id there (u32), so a copy names its
  // type; a request naming none is for the next type of the last block-type reply, as the
  // client asks for them in that order. One frame.
  Reply BlockIndex(Connection& conn, const Bytes& body) const {
    if (body.size() < 4) return ErrorReply("请求格式错误");
    const uint32_t stamp = GetU32(&body[0]);
    const auto named = std::find(conn.blockTypes.begin(), conn.blockTypes.end(), stamp);
    uint32_t type = 0;
    if (stamp != 0 && named != conn.blockTypes.end()) {
      type = stamp;
      conn.nextBlockType = static_cast<size_t>(named - conn.blockTypes.begin()) + 1;
    } else if (conn.nextBlockType < conn.blockTypes.size()) {
      type = conn.blockTypes[conn.nextBlockType++];
    }
    Bytes file;
    if (type == 0 || !ReadAll(CfgPath("Block/Block" + std::to_string(type) + ".idx"), file) || file.size() < 9)
      file.assign(9, 0);
    const size_t blocks = std::min<size_t>(GetU32(&file[5]), std::min((file.size() - 9) / 25, size_t{(kMaxBody - 9) / 25}));
    file.resize(9 + blocks * 25);
    PutU32(file, 0, type);
    PutU32(file, 5, static_cast<uint32_t>(blocks));
    return Reply{kCmdBlockIndex, {file}};
  }

  // Member files of the blocks asked for (7 bytes each: type, number, 0), back to back: a head
  // (type, number at 1, member count at 5), then the members the file holds. A block without a
  // member file has none.
  Reply BlockFiles(const Bytes& body) const {
    Bytes all;
    for (size_t at = 0; at + 7 <= body.size(); at += 7) {
      const uint32_t number = GetU32(&body[at + 1]);
      Bytes file;
      ReadAll(CfgPath("Block/" + std::to_string(number) + ".dat"), file);
      const size_t members = file.size() >= 7 ? std::min<size_t>(GetU16(&file[5]), (file.size() - 7) / 23) : 0;
      Bytes h(7, 0);
      h[0] = body[at];
      PutU32(h, 1, number);
      PutU16(h, 5, static_cast<uint16_t>(members));
      all.insert(all.end(), h.begin(), h.end());
      if (members > 0) all.insert(all.end(), file.begin() + 7, file.begin() + 7 + members * 23);
    }
    return Reply{kCmdBlockFiles, SplitBytes(all, PartBody())};
  }

  // Records of a cfg/ file of fixed-size records, each part behind the request's echo.
  Reply RecordFile(uint8_t command, const std::string& name, size_t recordSize, const Bytes& echo,
                   int marketId) const {
    Bytes file;
    ReadAll(CfgPath(name), file);
    std::vector<Bytes> records;
    for (size_t at = 0; at + recordSize <= file.size(); at += recordSize)
      if (marketId < 0 || GetU16(&file[at]) == marketId) records.emplace_back(file.begin() + at, file.begin() + at + recordSize);
    auto makeHead = [&](size_t, size_t, size_t = 0) { return echo; };
    return Reply{command, SplitRecords(records, recordSize, makeHead, PartBody())};
  }

  // Bond information: every record of BondsInfo.dat, whatever the mode.
  Reply BondInfo(const Bytes& body) const {
    Bytes echo(28, 0);
    std::copy(body.begin(), body.begin() + std::min<size_t>(28, body.size()), echo.begin());
    return RecordFile(kCmdBondInfo, "BondsInfo.dat", kBondRecord, echo, -1);
  }

  // Bond values: modes 1 and 2 the records of one market, other modes all of them.
  Reply BondValues(const Bytes& body) const {
    Bytes echo(24, 0);
    std::copy(body.begin(), body.begin() + std::min<size_t>(24, body.size()), echo.begin());
    const int market = echo[0] == 1 || echo[0] == 2 ? GetU16(&echo[1]) : -1;
    return RecordFile(kCmdBondValues, "BondValue.dat", kBondValueRecord, echo, market);
  }

  // A ranking: one record per instrument asked for, in the order asked, of the size and
  // fields the ranking kind (the column code) names, from the quotes as they stand now; a kind
  // without a layout sends the 12-byte price and reference. Every part starts with the column
  // code.
  Reply Ranking(const Bytes& body) const {
    if (body.size() < 9) return ErrorReply("请求格式错误");
    const uint8_t kind = KindOfColumnCode(body[0]);
    std::vector<std::pair<const Market*, size_t>> wanted;
    if (GetU32(&body[1]) == 0) {
      const size_t pairs = std::min<size_t>(GetU16(&body[5]), (body.size() - 9) / 4);
      for (size_t i = 0; i < pairs; ++i)
        if (const Market* m = FindMarket(GetU16(&body[9 + 4 * i]))) wanted.emplace_back(m, GetU16(&body[11 + 4 * i]));
    } else if (const Market* m = FindMarket(GetU16(&body[5]))) {
      Bytes table;
      ReadAll(MarketFolder(*m) + "/nametbl." + m->ext, table);
      const uint16_t type = GetU16(&body[7]);
      for (size_t i = 0; (i + 1) * kNameRecord <= table.size(); ++i)
        if (type == 0xFFFF || table[i * kNameRecord] == type) wanted.emplace_back(m, i);
    }
    const size_t size = RankRecordSize(kind);
    std::vector<Bytes> records;
    const Market* loaded = nullptr;
    Bytes real;
    auto image = [&](const Market& m, size_t row) {
      if (&m != loaded) {
        real.clear();
        ReadAll(MarketFolder(m) + "/real." + m.ext, real);
        loaded = &m;
      }
      return LiveImage(m, static_cast<uint16_t>(row), real);
    };
    // Relative strength begins with the two stock markets' index figures.
    if (kind == 14)
      for (uint16_t id : {uint16_t{1000}, uint16_t{1001}}) {
        Bytes r(kRankRecord, 0);
        PutU16(r, 0, id);
        if (const Market* m = FindMarket(id)) {
          const Bytes live = image(*m, 0);
          if (!live.empty()) RankFields(kind, live, r);
        }
        records.push_back(std::move(r));
      }
    for (const auto& [m, row] : wanted) {
      const Bytes live = image(*m, row);
      if (live.empty()) continue;
      Bytes r(size, 0);
      PutU16(r, 0, m->id);
      PutU16(r, 2, static_cast<uint16_t>(row));
      RankFields(kind, live, r);
      // The fast change compares with the price five minutes before.
      int32_t before = 0;
      if (kind == 21 && day && day->PriceMinutesBefore(m->id, static_cast<uint16_t>(row), 5, &before))
        PutU32(r, 8, static_cast<uint32_t>(before));
      records.push_back(std::move(r));
    }
    auto makeHead = [&](size_t, size_t, size_t = 0) { return Bytes(1, body[0]); };
    return Reply{kCmdRanking, SplitRecords(records, size, makeHead, PartBody())};
  }

  // The ranking kind (the board's column id) a column code of the request stands for; where
  // several share a code they share the layout too. 0 for a code no column sends.
  static uint8_t KindOfColumnCode(uint8_t code) {
    static const uint8_t kinds[][2] = {
        {23, 2}, {1, 3},   {2, 4},   {3, 5},   {4, 6},   {5, 7},   {6, 8},   {14, 10}, {15, 11}, {13, 12},
        {16, 13}, {17, 14}, {18, 20}, {25, 21}, {7, 24},  {8, 25},  {9, 26},  {21, 27}, {10, 28}, {11, 29},
        {26, 30}, {0, 45},  {22, 59}, {12, 60}, {24, 61}, {30, 84}, {31, 85}, {32, 86}, {37, 87}};
    for (const auto& k : kinds)
      if (k[0] == code) return k[1];
    return 0;
  }

  // The record size of a ranking kind.
  static size_t RankRecordSize(uint8_t kind) {
    switch (kind) {
      case 2: case 3: case 4: case 5: case 6: case 25: case 26: case 27: case 45: case 60:
      case 59: case 61:
        return 8;
      case 12: return 16;
      case 13: case 20: case 87: return 20;
      default: return kRankRecord;
    }
  }

  // The fields after the instrument of a ranking record, from a real-time image.
  static void RankFields(uint8_t kind, const Bytes& image, Bytes& r) {
    const uint8_t* q = image.data();
    auto i32 = [&](size_t at) { return GetU32(q + at); };
    auto f64 = [&](size_t at) {
      double v;
      std::memcpy(&v, q + at, 8);
      return v;
    };
    auto putF64 = [&](size_t at, double v) { std::memcpy(&r[at], &v, 8); };
    // The reference of a change: the previous settlement where there is one, else the close.
    const uint32_t reference = i32(4) != 0 ? i32(4) : i32(0);
    switch (kind) {
      case 2: PutU32(r, 4, i32(4)); break;
      case 3: PutU32(r, 4, i32(12)); break;
      case 4: PutU32(r, 4, i32(38)); break;
      case 5: PutU32(r, 4, i32(42)); break;
      case 6: PutU32(r, 4, i32(46)); break;
      case 25: PutU32(r, 4, i32(82)); break;
      case 26: PutU32(r, 4, i32(162)); break;
      case 27: PutU32(r, 4, i32(20) != 0 ? i32(20) : i32(46)); break;
      case 45: PutU32(r, 4, i32(0)); break;
      case 60: PutU32(r, 4, i32(242)); break;
      case 59: PutU32(r, 4, i32(58)); break;
      case 61: PutU32(r, 4, i32(8)); break;
      case 7: putF64(4, f64(50)); break;
      case 8: putF64(4, f64(62)); break;
      case 24: {
        float v;
        std::memcpy(&v, q + 70, 4);
        putF64(4, v);
        break;
      }
      case 28: putF64(4, i32(86)); break;
      case 29: putF64(4, i32(166)); break;
      case 30:
        PutU32(r, 4, i32(58));
        PutU32(r, 8, i32(8));
        break;
      case 12:
        PutU32(r, 4, i32(38));
        PutU32(r, 8, i32(42));
        PutU32(r, 12, reference);
        break;
      case 13:
        putF64(4, f64(50));
        putF64(12, f64(246));
        break;
      case 20: {
        double bids = 0, asks = 0;
        for (int lv = 0; lv < 5; ++lv) bids += i32(86 + lv * 8), asks += i32(166 + lv * 8);
        putF64(4, bids);
        putF64(12, asks);
        break;
      }
      case 14: case 21:
        // Relative strength compares with the close; the fast change too when no day model
        // knows the price five minutes before.
        PutU32(r, 4, i32(46));
        PutU32(r, 8, i32(0));
        break;
      default:
        // 10 and the others of its layout: the price and the reference price.
        PutU32(r, 4, i32(46));
        PutU32(r, 8, reference);
        break;
    }
  }

  // Messages of one type; in mode 2 only those newer than the request's last id.
  Reply Messages(const Bytes& body) const {
    if (body.size() < 8) return ErrorReply("请求格式错误");
    const uint16_t type = GetU16(&body[0]);
    const uint16_t mode = GetU16(&body[2]);
    const uint32_t lastId = GetU32(&body[4]);
    std::vector<Bytes> records;
    for (const Message& msg : kMessages) {
      if (msg.type != type || (mode == 2 && msg.id <= lastId)) continue;
      Bytes r(kMessageRecord, 0);
      PutU32(r, 0, msg.id);
      PutText(r, 4, msg.title, 102);
      PutText(r, 106, msg.page, 126);
      PutU16(r, 232, msg.type);
      records.push_back(std::move(r));
    }
    auto makeHead = [&](size_t, size_t, size_t count = 0) {
      Bytes h(12, 0);
      PutU16(h, 0, type);
      PutU32(h, 8, static_cast<uint32_t>(count));
      return h;
    };
    return Reply{kCmdMessages, SplitRecords(records, kMessageRecord, makeHead, PartBody())};
  }

  // Password change: the account's name and current password must match; the new one holds
  // for every later login. A mismatch is an error the client shows.
  Reply Password(const Bytes& body) {
    if (body.size() < 40) return ErrorReply("请求格式错误");
    std::lock_guard<std::mutex> lock(accountMu);
    if (GetText(&body[0], 16) != opt.user || GetText(&body[16], 12) != password)
      return ErrorReply("原密码错误，密码未修改。", 20);
    password = GetText(&body[28], 12);
    return Reply{kCmdPassword, {Bytes(body.begin(), body.begin() + 16)}};
  }

  // A stored past minute as the wire carries it (the client maps it back field by field; the
  // f64 at 28 is what makes the minute's volume come back).
  static Bytes WireHistTrend(const uint8_t* rec, bool indexLayout) {
    Bytes w(indexLayout ? 28 : 36, 0);
    auto copy = [&](size_t to, size_t from, size_t n) { std::memcpy(&w[to], rec + from, n); };
    copy(0, 0, 4);
    if (indexLayout) {
      copy(4, 28, 4);
      copy(8, 12, 8);
      copy(16, 20, 8);
      copy(24, 32, 4);
    } else {
      copy(4, 4, 8);
      copy(12, 12, 16);
      double volume, minute;
      std::memcpy(&volume, rec + 12, 8);
      std::memcpy(&minute, rec + 36, 8);
      const double before = volume - minute;
      std::memcpy(&w[28], &before, 8);
    }
    return w;
  }

  // A stored trend minute as the wire carries it (the client maps it back field by field).
  static Bytes WireTrend(const uint8_t* rec, bool indexLayout) {
    Bytes w(kWireTrend, 0);
    auto copy = [&](size_t to, size_t from, size_t n) { std::memcpy(&w[to], rec + from, n); };
    copy(0, 0, 4);    // price
    copy(8, 4, 8);    // cumulative volume
    copy(16, 16, 8);  // cumulative amount
    if (indexLayout) {
      copy(28, 24, 12);  // open, high, low
      copy(24, 44, 4);   // the two 16-bit values
      copy(4, 48, 4);
    } else {
      copy(4, 12, 4);    // open interest
      copy(24, 24, 12);  // open, high, low
      copy(36, 40, 4);   // volume of the minute
      copy(40, 52, 4);
    }
    return w;
  }
};

QuoteSim::QuoteSim() : impl_(std::make_unique<Impl>()) {}
QuoteSim::~QuoteSim() { Stop(); }

bool QuoteSim::Start(const QuoteSimOptions& options, std::string* error) {
  Stop();
  impl_ = std::make_unique<Impl>();
  impl_->opt = options;
  impl_->password = options.password;
  impl_->clockStarted = static_cast<int64_t>(std::time(nullptr));
  impl_->clockBase = options.clockUtc != 0 ? options.clockUtc : impl_->clockStarted;
  if (!impl_->LoadMarkets(error)) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(options.port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    if (error) *error = std::string("cannot listen: ") + std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  impl_->push = std::make_unique<PushLink>(
      options, [p = impl_.get()] { return p->ClockUtc(); },
      [p = impl_.get()](uint32_t session) { return p->sessionHandedOut && session == p->opt.sessionId; });
  if (options.liveDay) {
    impl_->day = std::make_shared<DayModel>(options.dataRoot, options.pushSeed,
                                            [p = impl_.get()] { return p->ClockUtc(); });
    if (!impl_->day->Load(error)) {
      ::close(fd);
      impl_->push.reset();
      return false;
    }
    impl_->push->UseDayModel(impl_->day);
  }
  if (!impl_->push->Start(error)) {
    ::close(fd);
    impl_->push.reset();
    return false;
  }
  impl_->listenFd = fd;
  impl_->port = ntohs(a.sin_port);
  impl_->acceptThread = std::thread([p = impl_.get()] { p->AcceptLoop(); });
  return true;
}

void QuoteSim::Stop() {
  Impl& s = *impl_;
  if (s.push) s.push->Stop();
  if (s.listenFd < 0) return;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.stopping = true;
    for (int fd : s.conns) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(s.listenFd, SHUT_RDWR);  // wakes the blocked accept
  if (s.acceptThread.joinable()) s.acceptThread.join();
  ::close(s.listenFd);
  s.listenFd = -1;
  for (auto& t : s.threads) t.join();
  s.threads.clear();
}

uint16_t QuoteSim::port() const { return impl_->port; }
int QuoteSim::loginCount() const { return impl_->logins; }
int QuoteSim::connectionCount() const { return impl_->accepted; }
std::vector<uint8_t> QuoteSim::receivedCommands() const {
  std::lock_guard<std::mutex> lock(impl_->receivedMu);
  return impl_->received;
}
PushLink& QuoteSim::push() { return *impl_->push; }
uint16_t QuoteSim::pushPort() const { return impl_->push ? impl_->push->port() : 0; }
int64_t QuoteSim::clockUtc() const { return impl_->ClockUtc(); }

}  // namespace quote_sim
