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

#include "tools/quote_sim/lzw_encoder.h"

namespace quote_sim {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kHeadSize = 10;
constexpr int kMaxBody = 8192;
constexpr int kMaxParts = 255;
constexpr uint8_t kMarker = '&';
constexpr uint8_t kCompressed = 0x80;

// mkinfo.cfg: stamp (8), market count (16 bits), then 1743-byte market records.
constexpr size_t kMkInfoHead = 10;
constexpr size_t kMkInfoRecord = 1743;
constexpr size_t kNameRecord = 55;   // local name-table record; the wire carries its first 52
constexpr size_t kWireName = 52;
constexpr size_t kBarRecord = 48;    // local K-line record
constexpr size_t kWireBar = 46;
constexpr size_t kTickHead = 28;
constexpr size_t kTickRecord = 21;
constexpr size_t kTrendHead = 49;
constexpr size_t kTrendRecord = 56;
constexpr size_t kWireTrend = 44;

// Request and reply commands.
enum : uint8_t {
  kCmdHeartbeat = 1,
  kCmdError = 2,
  kCmdLogin = 3,
  kCmdTrend = 10,
  kCmdRecentTicks = 11,
  kCmdBars = 12,
  kCmdTicks = 20,
  kCmdNameTable = 51,
  kCmdMarketInfo = 60,
  kCmdVersion = 70,
  kCmdFile = 206,
};

struct Market {
  uint16_t id = 0;
  std::string shortName;
  std::string ext;
};

void PutU16(Bytes& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
// A zero-terminated text of at most width bytes.
std::string GetText(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}
void PutText(Bytes& b, size_t at, const std::string& s, size_t width) {
  std::memcpy(&b[at], s.data(), std::min(s.size(), width - 1));
}

bool ReadAll(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A code names a file of its own under the market folder: no separators, no dot-dot.
bool IsBareCode(const std::string& code) {
  return !code.empty() && code.find('/') == std::string::npos &&
         code.find('\\') == std::string::npos && code.find("..") == std::string::npos;
}

bool WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) {
      if (w < 0 && errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool ReadExact(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      return false;
    }
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// One reply: the command and its parts' bodies, sent together.
struct Reply {
  uint8_t command = 0;
  std::vector<Bytes> parts;
};

Reply ErrorReply(const std::string& text) {
  Bytes b(3, 0);
  b.insert(b.end(), text.begin(), text.end());
  b.push_back(0);
  return Reply{kCmdError, {b}};
}

// Splits records into parts of at most kMaxParts bodies, each a fresh copy of head followed by
// as many records as fit; at least one part even without records.
template <typename MakeHead>
std::vector<Bytes> SplitRecords(const std::vector<Bytes>& records, size_t recordSize,
                                MakeHead makeHead) {
  std::vector<Bytes> parts;
  size_t i = 0;
  do {
    Bytes head = makeHead(parts.size(), i);
    const size_t fit = (kMaxBody - head.size()) / recordSize;
    const size_t n = std::min(fit, records.size() - i);
    head = makeHead(parts.size(), i, n);
    for (size_t k = 0; k < n; ++k) head.insert(head.end(), records[i + k].begin(), records[i + k].end());
    parts.push_back(std::move(head));
    i += n;
  } while (i < records.size() && parts.size() < kMaxParts);
  return parts;
}

}  // namespace

struct QuoteSim::Impl {
  QuoteSimOptions opt;
  std::vector<Market> markets;
  int listenFd = -1;
  uint16_t port = 0;
  std::atomic<bool> stopping{false};
  std::atomic<int> logins{0};
  std::thread acceptThread;
  std::mutex mu;
  std::vector<int> conns;
  std::vector<std::thread> threads;

  const Market* FindMarket(uint16_t id) const {
    for (const auto& m : markets)
      if (m.id == id) return &m;
    return nullptr;
  }
  std::string MarketFolder(const Market& m) const { return opt.dataRoot + "/data/" + m.shortName; }

  bool LoadMarkets(std::string* error) {
    Bytes info;
    if (!ReadAll(opt.dataRoot + "/cfg/mkinfo.cfg", info) || info.size() < kMkInfoHead) {
      if (error) *error = "no market information in " + opt.dataRoot;
      return false;
    }
    const size_t count = GetU16(&info[8]);
    for (size_t j = 0; j < count && kMkInfoHead + (j + 1) * kMkInfoRecord <= info.size(); ++j) {
      const uint8_t* r = &info[kMkInfoHead + j * kMkInfoRecord];
      markets.push_back(Market{GetU16(r), GetText(r + 24, 9), GetText(r + 1739, 4)});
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
      threads.emplace_back([this, fd] { Serve(fd); });
    }
  }

  void Serve(int fd) {
    uint8_t head[kHeadSize];
    Bytes body;
    while (ReadExact(fd, head, kHeadSize)) {
      const uint16_t length = GetU16(head + 4);
      if (head[0] != kMarker || length > kMaxBody || head[3] >= head[2]) break;
      body.resize(length);
      if (length > 0 && !ReadExact(fd, body.data(), length)) break;
      if (!Answer(fd, head[1], GetU16(head + 6), body)) break;
    }
    std::lock_guard<std::mutex> lock(mu);
    conns.erase(std::remove(conns.begin(), conns.end(), fd), conns.end());
    ::close(fd);
  }

  // Handles one request; false closes the connection.
  bool Answer(int fd, uint8_t command, uint16_t sequence, const Bytes& body) {
    if (command == kCmdHeartbeat) return true;
    if (command == kCmdLogin) return Send(fd, sequence, Login(body));
    Reply reply;
    switch (command) {
      case kCmdNameTable: reply = NameTable(body); break;
      case kCmdBars: reply = Bars(body); break;
      case kCmdTicks: reply = Ticks(body); break;
      case kCmdRecentTicks: reply = RecentTicks(body); break;
      case kCmdTrend: reply = Trend(body); break;
      case kCmdMarketInfo: reply = MarketInfo(body); break;
      case kCmdFile: reply = FilePart(body); break;
      case kCmdVersion: {
        Bytes b(4, 0);
        PutU32(b, 0, opt.serverVersion);
        reply = Reply{kCmdVersion, {b}};
        break;
      }
      default: reply = ErrorReply("不支持的请求"); break;
    }
    switch (opt.fault) {
      case ReplyFault::None: return Send(fd, sequence, reply);
      case ReplyFault::Stall: return true;
      case ReplyFault::MalformedFrame: {
        Bytes bad = Frame(reply, 0, sequence);
        bad[0] = '#';
        WriteAll(fd, bad.data(), bad.size());
        return true;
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
    if (opt.refuseLogin || GetText(&body[0], 16) != opt.user || GetText(&body[16], 12) != opt.password)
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
    return Reply{kCmdNameTable, SplitRecords(records, kWireName, makeHead)};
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
    return Reply{kCmdBars, SplitRecords(records, kWireBar, makeHead)};
  }

  // The day's ticks of an instrument: its tick file's head and 21-byte records.
  bool LoadTicks(uint16_t marketId, const std::string& code, uint32_t* dayTotal, std::vector<Bytes>* ticks) {
    const Market* m = FindMarket(marketId);
    if (!m || !IsBareCode(code)) return false;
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
    return Reply{kCmdTicks, SplitRecords(records, kTickRecord, makeHead)};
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
    return Reply{kCmdRecentTicks, SplitRecords(ticks, kTickRecord, makeHead)};
  }

  // The day's trend from the first wanted minute; the first part carries the day values.
  Reply Trend(const Bytes& body) {
    if (body.size() < 25) return ErrorReply("请求格式错误");
    const std::string code = GetText(&body[2], 21);
    const uint32_t first = GetU16(&body[23]);
    Bytes file;
    const Market* m = FindMarket(GetU16(&body[0]));
    if (m && IsBareCode(code)) ReadAll(MarketFolder(*m) + "/trend/" + code + ".tr4", file);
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
    return Reply{kCmdTrend, SplitRecords(records, kWireTrend, makeHead)};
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
    Reply reply{kCmdMarketInfo, {}};
    for (size_t at = 0; at < all.size() && reply.parts.size() < kMaxParts; at += kMaxBody)
      reply.parts.emplace_back(all.begin() + at, all.begin() + std::min(all.size(), at + kMaxBody));
    return reply;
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
    for (size_t at = offset; at < end; at += kMaxBody - 48) {
      Bytes f = echo(static_cast<uint32_t>(file.size()), static_cast<uint32_t>(at));
      f.insert(f.end(), file.begin() + at, file.begin() + std::min(end, at + kMaxBody - 48));
      reply.parts.push_back(std::move(f));
    }
    return reply;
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
  impl_->listenFd = fd;
  impl_->port = ntohs(a.sin_port);
  impl_->acceptThread = std::thread([p = impl_.get()] { p->AcceptLoop(); });
  return true;
}

void QuoteSim::Stop() {
  Impl& s = *impl_;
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

}  // namespace quote_sim
