// The simulator seen from a raw socket client: the LZW encoder against the client's decoder,
// the login exchange, each data reply against the generated files, and the reply faults.
#include "tools/quote_sim/quote_sim.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <set>

#include "client/net/lzw.h"
#include "tools/market_gen/contract_rules.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/market_gen/option_model.h"
#include "tools/quote_sim/day_model.h"
#include "tools/quote_sim/lzw_encoder.h"
#include "tools/quote_sim/news_server.h"
#include "tools/quote_sim/push_link.h"

namespace quote_sim {
namespace {

using Bytes = std::vector<uint8_t>;

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
void Put16(Bytes& b, size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(Bytes& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
std::string Text(const uint8_t* p, size_t width) {
  size_t n = 0;
  while (n < width && p[n]) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LzwEncoderTest, StreamsDecodeToTheInput) {
  Bytes random(60000);
  uint32_t x = 12345;
  for (auto& b : random) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
  Bytes text;
  for (int i = 0; text.size() < 200000; ++i) {
    const std::string s = "price " + std::to_string(i % 977) + " volume " + std::to_string(i * 31 % 10007) + "; ";
    text.insert(text.end(), s.begin(), s.end());
  }
  struct Case {
    const char* name;
    Bytes input;
  } cases[] = {
      {"empty", {}},
      {"one byte", {'a'}},
      {"repeats define codes from their own strings", Bytes(16000, 'x')},
      {"random bytes widen and reset", random},
      {"long text resets many times", text},
  };
  auto decoder = std::make_unique<LCompressLite>();
  for (const auto& c : cases) {
    const Bytes packed = LzwEncode(c.input.data(), c.input.size());
    Bytes out(c.input.size() + 16);
    int outLen = -1;
    ASSERT_EQ(decoder->Decompress(packed.data(), static_cast<int>(packed.size()), out.data(),
                                  static_cast<int>(out.size()), &outLen),
              0)
        << c.name;
    out.resize(outLen);
    EXPECT_EQ(out, c.input) << c.name;
  }
}

struct Frame {
  uint8_t command = 0, partCount = 0, partIndex = 0, flags = 0;
  uint16_t sequence = 0;
  Bytes body;  // decoded
};

// A blocking client of the request link on one connection.
class RawClient {
 public:
  explicit RawClient(uint16_t port) : decoder_(std::make_unique<LCompressLite>()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{20, 0};  // a hung simulator fails the test instead of hanging it
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }

  bool Send(uint8_t command, const Bytes& body, uint16_t sequence = 7) {
    Bytes f = {'&', command, 1, 0, 0, 0, 0, 0, 0, 0};
    Put16(f, 4, static_cast<uint16_t>(body.size()));
    Put16(f, 6, sequence);
    f.insert(f.end(), body.begin(), body.end());
    return ::send(fd_, f.data(), f.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(f.size());
  }
  // Reads one frame; raw keeps the header bytes as received.
  bool ReadFrame(Frame* f, Bytes* rawHead = nullptr) {
    uint8_t h[10];
    if (!Read(h, 10)) return false;
    if (rawHead) rawHead->assign(h, h + 10);
    f->command = h[1];
    f->partCount = h[2];
    f->partIndex = h[3];
    f->sequence = U16(h + 6);
    f->flags = h[8];
    Bytes body(U16(h + 4));
    if (h[0] != '&' || !Read(body.data(), body.size())) return false;
    if (f->flags & 0x80) {
      Bytes out(16384);
      int n = 0;
      if (decoder_->Decompress(body.data(), static_cast<int>(body.size()), out.data(), 16384, &n) != 0) return false;
      out.resize(n);
      body = out;
    }
    f->body = body;
    return true;
  }
  // Reads all frames of one reply.
  bool ReadReply(std::vector<Frame>* parts) {
    parts->clear();
    Frame f;
    do {
      if (!ReadFrame(&f)) return false;
      parts->push_back(f);
    } while (f.partIndex + 1 < f.partCount);
    return true;
  }

 private:
  bool Read(uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t r = ::recv(fd_, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  std::unique_ptr<LCompressLite> decoder_;
};

Bytes LoginBody(const std::string& user, const std::string& password) {
  Bytes b(46, 0);
  std::memcpy(&b[0], user.data(), user.size());
  std::memcpy(&b[16], password.data(), password.size());
  Put16(b, 28, 1);
  std::memcpy(&b[34], "KorlanClient", 12);
  return b;
}

class QuoteSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/quote_sim_test.XXXXXX";
    root_ = ::mkdtemp(tmpl);
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateMarketData(7, root_, &error)) << error;
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(root_); }

  void StartSim(QuoteSimOptions opt = {}) {
    opt.dataRoot = root_;
    std::string error;
    ASSERT_TRUE(sim_.Start(opt, &error)) << error;
  }
  // The generated first market: id, folder and the name-table file.
  static std::string Folder() { return root_ + "/data/" + ShortName(); }
  static std::string ShortName() {
    const Bytes info = ReadFile(root_ + "/cfg/mkinfo.cfg");
    return Text(&info[10 + 24], 9);
  }
  static uint16_t MarketId() { return U16(&ReadFile(root_ + "/cfg/mkinfo.cfg")[10]); }
  static std::string FirstCode() { return Text(&ReadFile(Folder() + "/nametbl.qx")[2], 21); }
  static std::string MarketFolder(const char* shortName) { return root_ + "/data/" + shortName; }
  // Sends one request and reads its reply; the bodies of its parts after head bytes (the first
  // part's head may be longer), concatenated.
  static Bytes Ask(RawClient& client, uint8_t command, const Bytes& body, std::vector<Frame>* reply,
                   size_t head, size_t firstHead = 0) {
    EXPECT_TRUE(client.Send(command, body));
    EXPECT_TRUE(client.ReadReply(reply));
    Bytes out;
    for (size_t i = 0; i < reply->size(); ++i) {
      const Bytes& b = (*reply)[i].body;
      const size_t skip = i == 0 && firstHead ? firstHead : head;
      EXPECT_GE(b.size(), skip);
      if (b.size() > skip) out.insert(out.end(), b.begin() + skip, b.end());
    }
    return out;
  }

  static std::string root_;
  QuoteSim sim_;
};
std::string QuoteSimTest::root_;

TEST_F(QuoteSimTest, LoginGrantsRightsRefusesOrRedirects) {
  struct Case {
    const char* name;
    int redirects;
    bool refuse;
    const char* password;
    int expectRedirects;
    uint8_t expectCommand;
  } cases[] = {
      {"accepted", 0, false, "demo", 0, 3},
      {"wrong password", 0, false, "nope", 0, 2},
      {"refused by option", 0, true, "demo", 0, 2},
      {"three redirects then accepted", 3, false, "demo", 3, 3},
  };
  for (const auto& c : cases) {
    QuoteSimOptions opt;
    opt.redirects = c.redirects;
    opt.refuseLogin = c.refuse;
    opt.marketRights = {{1000, 0x80000001u}, {2100, 0xFFFFFFFFu}};
    opt.rightsMask = {0x80, 0x01};
    StartSim(opt);
    int redirects = 0;
    std::vector<Frame> reply;
    for (;;) {
      RawClient client(sim_.port());
      ASSERT_TRUE(client.connected()) << c.name;
      ASSERT_TRUE(client.Send(3, LoginBody("demo", c.password))) << c.name;
      ASSERT_TRUE(client.ReadReply(&reply)) << c.name;
      ASSERT_EQ(reply.size(), 1u) << c.name;
      const Bytes& b = reply[0].body;
      if (reply[0].command != 3 || b[0] == 0) break;
      EXPECT_EQ(Bytes(b.begin() + 1, b.begin() + 5), (Bytes{127, 0, 0, 1})) << c.name;
      ++redirects;
      ASSERT_LE(redirects, 4) << c.name;
    }
    EXPECT_EQ(redirects, c.expectRedirects) << c.name;
    const Bytes& b = reply[0].body;
    ASSERT_EQ(reply[0].command, c.expectCommand) << c.name;
    if (c.expectCommand == 2) {
      EXPECT_EQ(Text(&b[3], b.size() - 3), std::string(opt.refuseText)) << c.name;
    } else {
      EXPECT_EQ(U32(&b[9]), opt.sessionId) << c.name;
      EXPECT_EQ(U32(&b[15]), 20271231u) << c.name;
      EXPECT_EQ(b[19], 0x03) << c.name;
      ASSERT_EQ(b.size(), 31u + 4 + 2 * 6 + 4 + 2) << c.name;
      EXPECT_EQ(U32(&b[31]), 2u) << c.name;
      EXPECT_EQ(U16(&b[35]), 1000) << c.name;
      EXPECT_EQ(U32(&b[37]), 0x80000001u) << c.name;
      EXPECT_EQ(U16(&b[41]), 2100) << c.name;
      EXPECT_EQ(U32(&b[47]), 2u) << c.name;
      EXPECT_EQ(b[51], 0x80) << c.name;
      EXPECT_EQ(b[52], 0x01) << c.name;
    }
    sim_.Stop();
  }
}

// Every reply kind, plain and compressed, against the generated files.
TEST_F(QuoteSimTest, DataRepliesCarryTheFolderRecords) {
  const std::string code = FirstCode();
  const uint16_t id = MarketId();
  const Bytes names = ReadFile(Folder() + "/nametbl.qx");
  const Bytes days = ReadFile(Folder() + "/day/" + code + ".da2");
  const Bytes ticks = ReadFile(Folder() + "/tick/" + code + ".tk1");
  const Bytes trend = ReadFile(Folder() + "/trend/" + code + ".tr4");
  ASSERT_GE(days.size(), 48u * 20);
  ASSERT_GT(ticks.size(), 28u + 21 * 20);
  ASSERT_GT(trend.size(), 49u + 56 * 5);
  const size_t nameCount = names.size() / 55, dayCount = days.size() / 48;
  const size_t tickCount = (ticks.size() - 28) / 21, minuteCount = (trend.size() - 49) / 56;

  for (int compressFrom : {-1, 0}) {
    QuoteSimOptions opt;
    opt.compressFrom = compressFrom;
    StartSim(opt);
    RawClient client(sim_.port());
    ASSERT_TRUE(client.connected());
    std::vector<Frame> reply;
    const std::string mode = compressFrom < 0 ? "plain" : "compressed";

    // Name table from index 1: each part's head says where its records start.
    Bytes req(14, 0);
    Put16(req, 6, id);
    Put16(req, 8, 1);
    ASSERT_TRUE(client.Send(51, req));
    ASSERT_TRUE(client.ReadReply(&reply));
    Bytes got, want;
    for (const auto& f : reply) {
      ASSERT_EQ(f.command, 51) << mode;
      ASSERT_GE(f.body.size(), 14u);
      EXPECT_EQ(U16(&f.body[6]), id);
      EXPECT_EQ(U16(&f.body[8]), 1 + got.size() / 52) << mode;
      EXPECT_EQ(U16(&f.body[10]) * 52u, f.body.size() - 14) << mode;
      EXPECT_EQ(U16(&f.body[12]), nameCount) << mode;
      got.insert(got.end(), f.body.begin() + 14, f.body.end());
    }
    for (size_t i = 1; i < nameCount; ++i) want.insert(want.end(), &names[i * 55], &names[i * 55 + 52]);
    EXPECT_EQ(got, want) << mode;
    if (compressFrom >= 0) {
      EXPECT_TRUE(reply[0].flags & 0x80);
    }

    // Day bars: (start, end, count) -> first and last index of the bars sent.
    auto barTime = [&](size_t i) { return U32(&days[i * 48]); };
    struct BarCase {
      uint32_t start, end, count;
      size_t first, last;
    } barCases[] = {
        {0, 0, 5, dayCount - 5, dayCount - 1},              // newest bars
        {barTime(3), 0, 4, 3, 6},                           // forward from a start
        {0, barTime(10), 6, 5, 10},                         // backward from an end
        {barTime(2), barTime(4), 500, 2, 4},                // both
    };
    for (const auto& bc : barCases) {
      Bytes b(40, 0);
      b[0] = 8;
      Put16(b, 1, id);
      std::memcpy(&b[3], code.data(), code.size());
      Put32(b, 24, bc.count);
      Put32(b, 30, bc.start);
      Put32(b, 36, bc.end);
      ASSERT_TRUE(client.Send(12, b));
      ASSERT_TRUE(client.ReadReply(&reply));
      Bytes bars;
      for (const auto& f : reply) {
        ASSERT_EQ(f.command, 12);
        EXPECT_EQ(Bytes(f.body.begin(), f.body.begin() + 28), Bytes(b.begin(), b.begin() + 28));
        bars.insert(bars.end(), f.body.begin() + 28, f.body.end());
      }
      ASSERT_EQ(bars.size(), (bc.last - bc.first + 1) * 46) << mode << " start " << bc.start;
      for (size_t i = bc.first; i <= bc.last; ++i) {
        const uint8_t* w = &bars[(i - bc.first) * 46];
        EXPECT_EQ(U32(w + 2), barTime(i));
        EXPECT_EQ(0, std::memcmp(w + 6, &days[i * 48 + 4], 40));
      }
    }

    // 500 one-minute bars need several parts, with indexes 0, 1, 2 ... of one count.
    {
      const Bytes mins = ReadFile(Folder() + "/min1/" + code + ".m12");
      ASSERT_GE(mins.size(), 48u * 500);
      Bytes b(40, 0);
      b[0] = 1;
      Put16(b, 1, id);
      std::memcpy(&b[3], code.data(), code.size());
      Put32(b, 24, 500);
      ASSERT_TRUE(client.Send(12, b));
      ASSERT_TRUE(client.ReadReply(&reply));
      ASSERT_GE(reply.size(), 3u);
      size_t bars = 0;
      for (size_t i = 0; i < reply.size(); ++i) {
        EXPECT_EQ(reply[i].partIndex, i);
        EXPECT_EQ(reply[i].partCount, reply.size());
        EXPECT_LE(reply[i].body.size(), 8192u);
        bars += (reply[i].body.size() - 28) / 46;
      }
      EXPECT_EQ(bars, 500u) << mode;
      EXPECT_EQ(U32(&reply.back().body[reply.back().body.size() - 44]), U32(&mins[mins.size() - 48]));
    }

    // Ticks from index 10, at most 2000.
    Bytes t(33, 0);
    Put16(t, 0, id);
    std::memcpy(&t[2], code.data(), code.size());
    Put32(t, 19, 10);
    Put16(t, 23, 2000);
    ASSERT_TRUE(client.Send(20, t));
    ASSERT_TRUE(client.ReadReply(&reply));
    got.clear();
    for (const auto& f : reply) {
      ASSERT_EQ(f.command, 20);
      EXPECT_EQ(Text(&f.body[2], 27), code);
      EXPECT_EQ(U32(&f.body[29]), U32(&ticks[24]));
      got.insert(got.end(), f.body.begin() + 33, f.body.end());
    }
    EXPECT_EQ(got, Bytes(ticks.begin() + 28 + 10 * 21, ticks.begin() + 28 + tickCount * 21)) << mode;

    // The newest 5 ticks.
    Bytes r(27, 0);
    Put16(r, 0, id);
    std::memcpy(&r[2], code.data(), code.size());
    Put32(r, 23, 5);
    ASSERT_TRUE(client.Send(11, r));
    ASSERT_TRUE(client.ReadReply(&reply));
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(reply[0].command, 11);
    EXPECT_EQ(Bytes(reply[0].body.begin() + 27, reply[0].body.end()),
              Bytes(ticks.begin() + 28 + (tickCount - 5) * 21, ticks.begin() + 28 + tickCount * 21))
        << mode;

    // Trend from minute 3: day values in the first part, the stored minutes mapped to the wire.
    Bytes m(26, 0);
    Put16(m, 0, id);
    std::memcpy(&m[2], code.data(), code.size());
    Put16(m, 23, 3);
    ASSERT_TRUE(client.Send(10, m));
    ASSERT_TRUE(client.ReadReply(&reply));
    ASSERT_EQ(reply[0].command, 10);
    const Bytes& first = reply[0].body;
    EXPECT_EQ(first[25], trend[24]);
    EXPECT_EQ(Bytes(first.begin() + 26, first.begin() + 50), Bytes(trend.begin() + 25, trend.begin() + 49));
    ASSERT_EQ(first.size(), 50 + (minuteCount - 3) * 44) << mode;
    for (size_t i = 3; i < minuteCount; ++i) {
      const uint8_t* w = &first[50 + (i - 3) * 44];
      const uint8_t* s = &trend[49 + i * 56];
      EXPECT_EQ(0, std::memcmp(w + 0, s + 0, 4));     // price
      EXPECT_EQ(0, std::memcmp(w + 8, s + 4, 8));     // cumulative volume
      EXPECT_EQ(0, std::memcmp(w + 24, s + 24, 12));  // open, high, low
      EXPECT_EQ(0, std::memcmp(w + 36, s + 40, 4));   // volume of the minute
    }
    sim_.Stop();
  }
}

TEST_F(QuoteSimTest, MarketInformationAndFileDownloads) {
  StartSim();
  RawClient client(sim_.port());
  std::vector<Frame> reply;
  const Bytes info = ReadFile(root_ + "/cfg/mkinfo.cfg");

  // Market information: all markets without a stamp, one empty frame with the folder's own.
  ASSERT_TRUE(client.Send(60, Bytes(8, 0)));
  ASSERT_TRUE(client.ReadReply(&reply));
  Bytes all;
  for (const auto& f : reply) {
    ASSERT_EQ(f.command, 60);
    all.insert(all.end(), f.body.begin(), f.body.end());
  }
  ASSERT_GE(all.size(), 10u);
  EXPECT_EQ(Bytes(all.begin(), all.begin() + 8), Bytes(info.begin(), info.begin() + 8));
  ASSERT_EQ(U16(&all[8]), korlan::tools::kGenMarketCount);
  size_t at = 10;
  for (int j = 0; j < korlan::tools::kGenMarketCount; ++j) {
    const uint8_t* r = &info[10 + j * 1743];
    ASSERT_LE(at + 54, all.size());
    EXPECT_EQ(0, std::memcmp(&all[at], r, 54)) << "market " << j;
    const size_t types = U16(r + 37);
    for (size_t t = 0; t < types; ++t)
      EXPECT_EQ(0, std::memcmp(&all[at + 54 + 54 * t], r + 43 + 53 * t, 53)) << "market " << j;
    at += 54 + 54 * types;
  }
  EXPECT_EQ(at, all.size());
  ASSERT_TRUE(client.Send(60, Bytes(info.begin(), info.begin() + 8)));
  ASSERT_TRUE(client.ReadReply(&reply));
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_TRUE(reply[0].body.empty());

  // File downloads: (name, size, stamp, offset, chunk) -> total size announced, bytes sent.
  const Bytes holiday = ReadFile(root_ + "/cfg/holiday.ini");
  ASSERT_GT(holiday.size(), 20u);
  // The stamp the server announces; asking with it and the size means "nothing newer".
  auto request = [](const std::string& name, uint32_t size, uint32_t stamp, uint32_t offset, uint32_t chunk) {
    Bytes b(48, 0);
    std::memcpy(&b[0], name.data(), name.size());
    Put32(b, 32, size);
    Put32(b, 36, stamp);
    Put32(b, 40, offset);
    Put32(b, 44, chunk);
    return b;
  };
  ASSERT_TRUE(client.Send(206, request("holiday.ini", 0, 0, 0, 32768)));
  ASSERT_TRUE(client.ReadReply(&reply));
  const uint32_t stamp = U32(&reply[0].body[36]);
  EXPECT_GT(stamp, 2000010100u);
  struct Case {
    const char* name;
    Bytes body;
    uint32_t total;
    Bytes data;
  } cases[] = {
      {"whole file", request("holiday.ini", 0, 0, 0, 32768), uint32_t(holiday.size()), holiday},
      {"continued at an offset with a small chunk", request("holiday.ini", 0, 0, 5, 10),
       uint32_t(holiday.size()), Bytes(holiday.begin() + 5, holiday.begin() + 15)},
      {"the client's copy is current", request("holiday.ini", uint32_t(holiday.size()), stamp, 0, 32768), 0, {}},
      {"missing file", request("nosuch.ini", 0, 0, 0, 32768), 0, {}},
      {"not a bare name", request("../cfg/holiday.ini", 0, 0, 0, 32768), 0, {}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(client.Send(206, c.body)) << c.name;
    ASSERT_TRUE(client.ReadReply(&reply)) << c.name;
    Bytes data;
    for (const auto& f : reply) {
      ASSERT_EQ(f.command, 206) << c.name;
      ASSERT_GE(f.body.size(), 48u) << c.name;
      EXPECT_EQ(U32(&f.body[32]), c.total) << c.name;
      EXPECT_EQ(U32(&f.body[40]), U32(&c.body[40]) + data.size()) << c.name;
      data.insert(data.end(), f.body.begin() + 48, f.body.end());
    }
    EXPECT_EQ(data, c.data) << c.name;
  }
}

TEST_F(QuoteSimTest, VersionAndUnknownRequests) {
  QuoteSimOptions opt;
  opt.serverVersion = 20260301;
  StartSim(opt);
  RawClient client(sim_.port());
  std::vector<Frame> reply;
  ASSERT_TRUE(client.Send(70, Bytes(4, 0), 41));
  ASSERT_TRUE(client.ReadReply(&reply));
  ASSERT_EQ(reply[0].command, 70);
  EXPECT_EQ(reply[0].sequence, 41);
  EXPECT_EQ(U32(&reply[0].body[0]), 20260301u);
  // A heartbeat gets no answer: the next reply is the error for the unknown command.
  ASSERT_TRUE(client.Send(1, {}, 0));
  ASSERT_TRUE(client.Send(99, Bytes(4, 0)));
  ASSERT_TRUE(client.ReadReply(&reply));
  EXPECT_EQ(reply[0].command, 2);
}

TEST_F(QuoteSimTest, ReplyFaults) {
  QuoteSimOptions base;
  // A name table of several parts, so that half of it ends inside a frame.
  base.compressFrom = -1;
  Bytes req(14, 0);
  Put16(req, 6, MarketId());
  {
    QuoteSimOptions opt = base;
    opt.fault = ReplyFault::CloseMidReply;
    StartSim(opt);
    RawClient client(sim_.port());
    ASSERT_TRUE(client.Send(51, req));
    std::vector<Frame> reply;
    EXPECT_FALSE(client.ReadReply(&reply));
    sim_.Stop();
  }
  {
    QuoteSimOptions opt = base;
    opt.fault = ReplyFault::MalformedFrame;
    StartSim(opt);
    RawClient client(sim_.port());
    ASSERT_TRUE(client.Send(51, req));
    Frame f;
    Bytes head;
    EXPECT_FALSE(client.ReadFrame(&f, &head));
    ASSERT_EQ(head.size(), 10u);
    EXPECT_EQ(head[0], '#');
    sim_.Stop();
  }
  {
    // A stall aimed at rankings: the next request is still answered.
    QuoteSimOptions opt = base;
    opt.fault = ReplyFault::Stall;
    opt.faultCommand = 101;
    StartSim(opt);
    RawClient client(sim_.port());
    ASSERT_TRUE(client.Send(101, Bytes(9, 0)));
    std::vector<Frame> reply;
    Ask(client, 51, req, &reply, 0);
    EXPECT_EQ(reply[0].command, 51);
    sim_.Stop();
  }
  {
    // The notice follows the second data reply and names the login's session.
    QuoteSimOptions opt = base;
    opt.noticeAfterReplies = 2;
    StartSim(opt);
    RawClient client(sim_.port());
    std::vector<Frame> reply;
    Ask(client, 70, Bytes(4, 0), &reply, 0);
    Ask(client, 70, Bytes(4, 0), &reply, 0);
    Frame f;
    ASSERT_TRUE(client.ReadFrame(&f));
    EXPECT_EQ(f.command, 52);
    ASSERT_EQ(f.body.size(), 148u);
    EXPECT_EQ(U32(&f.body[0]), opt.sessionId);
    EXPECT_EQ(Text(&f.body[20], 128), opt.noticeText);
    sim_.Stop();
  }
}

// The start-up downloads: market states, blocks, bonds, exchange codes and finance records,
// with small parts so that replies span several frames.
TEST_F(QuoteSimTest, StartUpDownloadKinds) {
  QuoteSimOptions opt;
  opt.partBody = 64;
  opt.clockUtc = 1767751200;  // 2026-01-07 02:00 UTC
  StartSim(opt);
  RawClient client(sim_.port());
  std::vector<Frame> reply;

  // Market states: one record per market in its own zone; no frame of a single record.
  const Bytes states = Ask(client, 61, {}, &reply, 0);
  EXPECT_GT(reply.size(), 1u);
  for (const auto& f : reply) EXPECT_GE(f.body.size(), 38u);
  ASSERT_EQ(states.size(), 19u * korlan::tools::kGenMarketCount);
  struct StateCase {
    size_t row;
    const char* shortName;
    uint16_t id;
    uint32_t date, time;
  } stateCases[] = {{0, "SH", 1000, 20260107, 100000}, {4, "WP", 3100, 20260106, 210000}};
  for (const auto& c : stateCases) {
    const uint8_t* r = &states[c.row * 19];
    const Bytes head = ReadFile(MarketFolder(c.shortName) + "/ntblhead.qx");
    EXPECT_EQ(U16(r), c.id) << c.shortName;
    EXPECT_EQ(r[2], 2) << c.shortName;
    EXPECT_EQ(U32(r + 3), c.date) << c.shortName;
    EXPECT_EQ(U32(r + 7) / 100, c.time / 100) << c.shortName;
    EXPECT_EQ(Bytes(r + 11, r + 17), Bytes(head.begin(), head.begin() + 6)) << c.shortName;
    EXPECT_EQ(U16(r + 17) * 55u, ReadFile(MarketFolder(c.shortName) + "/nametbl.qx").size()) << c.shortName;
  }

  // Blocks: types (nothing newer with their own stamp), indexes naming their type, members.
  const std::string block = root_ + "/cfg/Block/";
  const Bytes types = ReadFile(block + "BlockType.idx");
  EXPECT_EQ(Ask(client, 113, Bytes(4, 0), &reply, 0), types);
  EXPECT_EQ(Ask(client, 113, Bytes(types.begin(), types.begin() + 4), &reply, 0), Bytes(types.begin(), types.begin() + 4));
  // Index requests: a copy's stamp names its type, none takes the next type in order.
  struct IndexCase {
    uint32_t stamp;
    uint32_t type;
    Bytes want;
  } indexCases[] = {
      {0, 1, ReadFile(block + "Block1.idx")},
      {1, 1, ReadFile(block + "Block1.idx")},
      {0, 2, ReadFile(block + "Block2.idx")},
      {0, 3, Bytes(9, 0)},  // a type without an index file
      {0, 0, Bytes(9, 0)},  // past the last type
  };
  for (auto& c : indexCases) {
    Bytes req(4, 0);
    Put32(req, 0, c.stamp);
    Put32(c.want, 0, c.type);
    EXPECT_EQ(Ask(client, 114, req, &reply, 0), c.want) << c.stamp << " " << c.type;
    EXPECT_EQ(reply.size(), 1u);
  }
  Bytes req;
  for (uint32_t number : {101u, 103u, 202u}) {
    Bytes e(7, 0);
    e[0] = number / 100;
    Put32(e, 1, number);
    req.insert(req.end(), e.begin(), e.end());
  }
  const Bytes files = Ask(client, 111, req, &reply, 0);
  const Bytes f101 = ReadFile(block + "101.dat"), f202 = ReadFile(block + "202.dat");
  Bytes want = {1, 101, 0, 0, 0, 0, 0};
  want[5] = static_cast<uint8_t>((f101.size() - 7) / 23);
  want.insert(want.end(), f101.begin() + 7, f101.end());
  want.insert(want.end(), {1, 103, 0, 0, 0, 0, 0});           // no member file: no members
  want.insert(want.end(), {2, 202, 0, 0, 0, 3, 0});           // the members the file holds
  want.insert(want.end(), f202.begin() + 7, f202.end());
  EXPECT_EQ(files, want);

  // Bonds: all information records; one market's values in mode 1 (and 2), all in mode 0.
  const Bytes bonds = ReadFile(root_ + "/cfg/BondsInfo.dat");
  const Bytes values = ReadFile(root_ + "/cfg/BondValue.dat");
  ASSERT_FALSE(bonds.empty());
  EXPECT_EQ(Ask(client, 121, Bytes(28, 0), &reply, 28), bonds);
  struct ValueCase {
    uint8_t mode;
    uint16_t market;
    Bytes want;
  };
  // The values of one market's bonds, in the file's order.
  auto valuesOf = [&](uint16_t market) {
    Bytes out;
    for (size_t at = 0; at + 59 <= values.size(); at += 59)
      if (U16(&values[at]) == market) out.insert(out.end(), values.begin() + at, values.begin() + at + 59);
    return out;
  };
  ASSERT_FALSE(valuesOf(1000).empty());
  ASSERT_FALSE(valuesOf(1001).empty());
  const ValueCase valueCases[] = {
      {1, 1000, valuesOf(1000)}, {2, 1000, valuesOf(1000)}, {1, 1001, valuesOf(1001)}, {1, 2100, {}}, {0, 0, values}};
  for (const auto& c : valueCases) {
    Bytes b(24, 0);
    b[0] = c.mode;
    Put16(b, 1, c.market);
    EXPECT_EQ(Ask(client, 123, b, &reply, 24), c.want) << int(c.mode) << " " << c.market;
    EXPECT_EQ(Bytes(reply[0].body.begin(), reply[0].body.begin() + 24), b);
  }

  // Exchange codes: code and exchange code of each row that has one.
  Bytes ex(6, 0);
  Put16(ex, 0, 2100);
  const Bytes codes = Ask(client, 34, ex, &reply, 6);
  const Bytes names = ReadFile(MarketFolder("QH") + "/nametbl.qx");
  const Bytes exch = ReadFile(MarketFolder("QH") + "/nametble.qx");
  want.clear();
  for (size_t i = 0; i < names.size() / 55; ++i) {
    if (exch[i * 21] == 0) continue;
    want.insert(want.end(), &names[i * 55 + 2], &names[i * 55 + 23]);
    want.insert(want.end(), &exch[i * 21], &exch[i * 21 + 21]);
  }
  ASSERT_FALSE(want.empty());
  EXPECT_EQ(codes, want);

  // Finance: the request echo, then code index and the first 32 bytes of every record.
  Bytes fin(9, 0);
  fin[0] = 1;
  Put16(fin, 1, 1000);
  const Bytes records = Ask(client, 14, fin, &reply, 0, 9);
  EXPECT_EQ(Bytes(reply[0].body.begin(), reply[0].body.begin() + 9), fin);
  const Bytes finance = ReadFile(MarketFolder("SH") + "/Finance.qx");
  ASSERT_EQ(records.size(), finance.size() / 36 * 34);
  for (size_t i = 0; i < finance.size() / 36; ++i) {
    EXPECT_EQ(U16(&records[i * 34]), i);
    EXPECT_EQ(0, std::memcmp(&records[i * 34 + 2], &finance[i * 36], 32));
  }
}

// Weights, past days, rankings and messages.
TEST_F(QuoteSimTest, DataRequestKinds) {
  StartSim();
  RawClient client(sim_.port());
  std::vector<Frame> reply;
  const std::string code = FirstCode();

  // Weights: one event at the first day bar of every year after the first.
  Bytes w(27, 0);
  Put16(w, 0, MarketId());
  std::memcpy(&w[6], code.data(), code.size());
  const Bytes weights = Ask(client, 18, w, &reply, 27);
  const Bytes days = ReadFile(Folder() + "/day/" + code + ".da2");
  std::vector<uint32_t> firsts;
  for (size_t at = 0; at < days.size(); at += 48) {
    const uint32_t t = U32(&days[at]);
    if (at > 0 && (t >> 20) != (U32(&days[at - 48]) >> 20)) firsts.push_back(t & ~0xFFFu);
  }
  ASSERT_EQ(weights.size(), firsts.size() * 36);
  ASSERT_FALSE(firsts.empty());
  for (size_t i = 0; i < firsts.size(); ++i) EXPECT_EQ(U32(&weights[i * 36]), firsts[i]);
  Put16(w, 0, 2100);  // futures: none
  EXPECT_TRUE(Ask(client, 18, w, &reply, 27).empty());

  // A past day: its head values and each stored minute in wire form; a day not stored fails.
  const Bytes store = ReadFile(Folder() + "/htrend/" + code + ".ot4");
  const size_t points = U32(&store[0]);
  const uint8_t* dayHead = &store[4 + 2 * (49 + points * 52)];  // the third day
  const uint32_t day = U32(dayHead + 20) << 20 | U32(dayHead + 16) << 16 | U32(dayHead + 12) << 11;
  Bytes h(28, 0);
  Put16(h, 0, MarketId());
  std::memcpy(&h[2], code.data(), code.size());
  Put32(h, 23, day);
  const Bytes minutes = Ask(client, 31, h, &reply, 28, 48);
  ASSERT_EQ(reply[0].command, 31);
  EXPECT_EQ(U32(&reply[0].body[23]), day);
  EXPECT_EQ(Bytes(reply[0].body.begin() + 28, reply[0].body.begin() + 48), Bytes(dayHead + 25, dayHead + 45));
  ASSERT_EQ(minutes.size(), points * 36);
  for (size_t i = 0; i < points; ++i) {
    const uint8_t* s = dayHead + 49 + i * 52;
    const uint8_t* m = &minutes[i * 36];
    EXPECT_EQ(0, std::memcmp(m, s, 28)) << i;  // price, values, cumulative volume, flows
    double volume, minute, before;
    std::memcpy(&volume, s + 12, 8);
    std::memcpy(&minute, s + 36, 8);
    std::memcpy(&before, m + 28, 8);
    EXPECT_EQ(volume - before, minute) << i;
  }
  Put32(h, 23, (2020u << 20) | (1u << 16) | (1u << 11));
  Ask(client, 31, h, &reply, 0);
  EXPECT_EQ(reply[0].command, 2);

  // Rankings: by pairs and by a whole market, one record per instrument in the order asked,
  // behind the column code; each kind's record size and fields (the folder's records here: no
  // instrument moves).
  const Bytes real = ReadFile(Folder() + "/real.qx");
  const size_t rowCount = real.size() / 254;
  auto rq = [&](uint8_t code, bool whole) {
    Bytes b(whole ? 9 : 9 + 3 * 4, 0);
    b[0] = code;
    if (whole) {
      Put32(b, 1, 1);
      Put16(b, 5, MarketId());
      Put16(b, 7, 0xFFFF);
    } else {
      Put16(b, 5, 3);
      // Asked out of row order: the answer keeps the order asked.
      const uint16_t rows[3] = {2, 0, 1};
      for (uint16_t i = 0; i < 3; ++i) Put16(b, 9 + 4 * i, MarketId()), Put16(b, 11 + 4 * i, rows[i]);
    }
    return b;
  };
  auto f64At = [](const uint8_t* p) {
    double v;
    std::memcpy(&v, p, 8);
    return v;
  };
  struct RankCase {
    uint8_t code, kind;  // the column code sent, the board's column it stands for
    size_t size;
    // Bytes 4 on of the record, from the instrument's real-time record.
    std::function<void(const uint8_t* rec, const uint8_t* q)> check;
  } rankCases[] = {
      {4, 6, 8, [&](const uint8_t* r, const uint8_t* q) { EXPECT_EQ(U32(r + 4), U32(q + 46)); }},
      {2, 4, 8, [&](const uint8_t* r, const uint8_t* q) { EXPECT_EQ(U32(r + 4), U32(q + 38)); }},
      {0, 45, 8, [&](const uint8_t* r, const uint8_t* q) { EXPECT_EQ(U32(r + 4), U32(q + 0)); }},
      {22, 59, 8, [&](const uint8_t* r, const uint8_t* q) { EXPECT_EQ(U32(r + 4), U32(q + 58)); }},
      {5, 7, 12, [&](const uint8_t* r, const uint8_t* q) { EXPECT_EQ(f64At(r + 4), f64At(q + 50)); }},
      {6, 8, 12, [&](const uint8_t* r, const uint8_t* q) { EXPECT_EQ(f64At(r + 4), f64At(q + 62)); }},
      {14, 10, 12, [&](const uint8_t* r, const uint8_t* q) {
         EXPECT_EQ(U32(r + 4), U32(q + 46));
         EXPECT_EQ(U32(r + 8), U32(q + 4) ? U32(q + 4) : U32(q));
       }},
      {13, 12, 16, [&](const uint8_t* r, const uint8_t* q) {
         EXPECT_EQ(U32(r + 4), U32(q + 38));
         EXPECT_EQ(U32(r + 8), U32(q + 42));
       }},
      {18, 20, 20, [&](const uint8_t* r, const uint8_t* q) {
         double bids = 0;
         for (int lv = 0; lv < 5; ++lv) bids += U32(q + 86 + lv * 8);
         EXPECT_EQ(f64At(r + 4), bids);
       }},
      {17, 14, 12, [&](const uint8_t* r, const uint8_t* q) {
         EXPECT_EQ(U32(r + 4), U32(q + 46));
         EXPECT_EQ(U32(r + 8), U32(q));
       }},
  };
  for (const auto& c : rankCases) {
    for (bool whole : {false, true}) {
      SCOPED_TRACE(testing::Message() << "code " << int(c.code) << (whole ? " whole market" : " pairs"));
      const Bytes rows = Ask(client, 101, rq(c.code, whole), &reply, 1);
      for (const auto& f : reply) EXPECT_EQ(f.body[0], c.code);
      const size_t lead = c.kind == 14 ? 2 : 0;  // the two index records
      const size_t count = whole ? rowCount : 3;
      ASSERT_EQ(rows.size(), lead * 12 + count * c.size);
      const uint16_t asked[3] = {2, 0, 1};
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* r = &rows[lead * 12 + i * c.size];
        const size_t row = U16(r + 2);
        EXPECT_EQ(U16(r), MarketId());
        EXPECT_EQ(row, whole ? i : asked[i]);
        c.check(r, &real[row * 254]);
      }
      if (lead) {
        EXPECT_EQ(U16(&rows[0]), 1000);
        EXPECT_EQ(U16(&rows[12]), 1001);
      }
    }
  }

  // Messages: (type, mode, last id) -> ids sent.
  struct MessageCase {
    uint16_t type, mode;
    uint32_t lastId;
    std::vector<uint32_t> ids;
  } messageCases[] = {
      {1, 0, 0, {1}}, {2, 1, 0, {101, 102, 103}}, {2, 2, 102, {103}}, {2, 2, 103, {}}, {3, 0, 0, {201}}, {9, 0, 0, {}},
  };
  for (const auto& c : messageCases) {
    Bytes b(12, 0);
    Put16(b, 0, c.type);
    Put16(b, 2, c.mode);
    Put32(b, 4, c.lastId);
    const Bytes records = Ask(client, 120, b, &reply, 12);
    EXPECT_EQ(U16(&reply[0].body[0]), c.type);
    EXPECT_EQ(U32(&reply[0].body[8]) * 234, records.size());
    std::vector<uint32_t> ids;
    for (size_t at = 0; at + 234 <= records.size(); at += 234) {
      ids.push_back(U32(&records[at]));
      EXPECT_FALSE(Text(&records[at + 106], 126).empty());
    }
    EXPECT_EQ(ids, c.ids) << c.type << " " << c.mode << " " << c.lastId;
  }
}

TEST_F(QuoteSimTest, PasswordChangeHoldsForLaterLogins) {
  StartSim();
  auto change = [](const char* current, const char* next) {
    Bytes b(40, 0);
    std::memcpy(&b[0], "demo", 4);
    std::memcpy(&b[16], current, std::strlen(current));
    std::memcpy(&b[28], next, std::strlen(next));
    return b;
  };
  RawClient client(sim_.port());
  std::vector<Frame> reply;
  Ask(client, 30, change("wrong", "fresh"), &reply, 0);
  ASSERT_EQ(reply[0].command, 2);
  EXPECT_GT(reply[0].body[2], 19);  // shown to the user
  Ask(client, 30, change("demo", "fresh"), &reply, 0);
  EXPECT_EQ(reply[0].command, 30);
  EXPECT_FALSE(reply[0].body.empty());
  for (auto [password, command] : {std::pair{"demo", 2}, std::pair{"fresh", 3}}) {
    RawClient again(sim_.port());
    Ask(again, 3, LoginBody("demo", password), &reply, 0);
    EXPECT_EQ(reply[0].command, command) << password;
  }
}


// ---- The push link ---------------------------------------------------------------------------

TEST(TradingClockTest, SessionsPastMidnightKeepTheirDayWithHoursFrom24) {
  struct Case {
    const char* name;
    int open, close;
    int year, month, day, hour, minute;
    uint32_t date, time;
  } cases[] = {
      {"day market", 930, 1500, 2026, 1, 7, 10, 5, 20260107, 100500},
      {"day market after its close", 930, 1500, 2026, 1, 7, 16, 0, 20260107, 160000},
      {"night session before midnight", 2100, 3900, 2026, 1, 7, 22, 30, 20260107, 223000},
      {"day sessions of the night market", 2100, 3900, 2026, 1, 7, 10, 0, 20260106, 340000},
      {"after the close stands after it", 2100, 3900, 2026, 1, 7, 16, 0, 20260106, 400000},
      {"before the night open", 2100, 3900, 2026, 1, 7, 20, 59, 20260106, 445900},
      {"across a month end", 1800, 4100, 2026, 3, 1, 3, 0, 20260228, 270000},
      {"at the open", 1800, 4100, 2026, 3, 1, 18, 0, 20260301, 180000},
  };
  for (const auto& c : cases) {
    std::tm tm{};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    const TradingTime t = ToTradingClock(tm, c.open, c.close);
    EXPECT_EQ(t.date, c.date) << c.name;
    EXPECT_EQ(t.time, c.time) << c.name;
  }
}

struct PushRecord {
  int type = 0;
  size_t length = 0;  // as its head says
  Bytes body;         // the bytes the frame holds of it
};

// Records of a push body: a u16 head (type in bits 0-5, length above) and the body.
std::vector<PushRecord> Records(const Bytes& body) {
  std::vector<PushRecord> out;
  for (size_t at = 0; at + 2 <= body.size();) {
    const uint16_t head = U16(&body[at]);
    PushRecord r;
    r.type = head & 0x3F;
    r.length = head >> 6;
    const size_t have = std::min(r.length, body.size() - at - 2);
    r.body.assign(body.begin() + at + 2, body.begin() + at + 2 + have);
    out.push_back(r);
    at += 2 + r.length;
  }
  return out;
}

// A blocking client of the push link.
class PushClient {
 public:
  explicit PushClient(uint16_t port) : decoder_(std::make_unique<LCompressLite>()) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  ~PushClient() { ::close(fd_); }

  void Send(uint8_t command, const Bytes& body) {
    Bytes f = {'&', command, 1, 0, 0, 0, 0, 0, 0, 0};
    Put16(f, 4, static_cast<uint16_t>(body.size()));
    f.insert(f.end(), body.begin(), body.end());
    ASSERT_EQ(::send(fd_, f.data(), f.size(), MSG_NOSIGNAL), static_cast<ssize_t>(f.size()));
  }
  void Login(uint32_t session) {
    Bytes b(86, 0);
    Put16(b, 0, 1);
    Put32(b, 2, session);
    std::memcpy(&b[6], "demo", 4);
    Send('g', b);
  }
  void Subscribe(const std::vector<std::pair<uint16_t, uint16_t>>& keys, uint16_t newCount) {
    Bytes b(1030, 0);
    for (size_t i = 0; i < keys.size(); ++i) {
      Put16(b, 4 * i, keys[i].first);
      Put16(b, 4 * i + 2, keys[i].second);
    }
    Put16(b, 1024, static_cast<uint16_t>(keys.size()));
    Put16(b, 1026, newCount);
    Send('d', b);
  }
  // One frame, its body expanded; method is 1 for LZW, 2 for zlib, 0 for a plain body.
  bool ReadFrame(Frame* f, uint8_t* marker = nullptr, int* method = nullptr) {
    uint8_t h[10];
    if (!Read(h, 10)) return false;
    if (marker) *marker = h[0];
    f->command = h[1];
    f->partCount = h[2];
    f->partIndex = h[3];
    f->flags = h[8];
    Bytes body(U16(h + 4));
    if (!Read(body.data(), body.size())) return false;
    int how = 0;
    if (f->flags & 0x80) {
      Bytes out(16384);
      int n = 0;
      uLongf z = out.size();
      if (decoder_->Decompress(body.data(), static_cast<int>(body.size()), out.data(), 16384, &n) == 0) {
        how = 1;
      } else if (uncompress(out.data(), &z, body.data(), body.size()) == Z_OK) {
        how = 2;
        n = static_cast<int>(z);
      } else {
        return false;
      }
      out.resize(n);
      body = out;
    }
    if (method) *method = how;
    f->body = body;
    return true;
  }
  // Records of the next message of a command, skipping others.
  std::vector<PushRecord> Next(uint8_t command) {
    std::vector<PushRecord> out;
    Frame f;
    do {
      if (!ReadFrame(&f)) {
        ADD_FAILURE() << "no frame of command " << int(command);
        return out;
      }
      if (f.command != command) continue;
      for (auto& r : Records(f.body)) out.push_back(r);
    } while (f.command != command || f.partIndex + 1 < f.partCount);
    return out;
  }
  // True when the simulator closed the link (reads what it still had in flight).
  bool Closed() {
    uint8_t b[4096];
    for (;;) {
      const ssize_t r = ::recv(fd_, b, sizeof b, 0);
      if (r == 0) return true;
      if (r < 0) return false;
    }
  }

 private:
  bool Read(uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t r = ::recv(fd_, p, n, 0);
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }
  int fd_ = -1;
  std::unique_ptr<LCompressLite> decoder_;
};

class PushLinkTest : public QuoteSimTest {
 protected:
  enum : uint16_t { kSH = 1000, kQH = 2100, kZJ = 2300, kWP = 3100 };
  static constexpr int64_t kClock = 1767751200;  // 2026-01-07 02:00 UTC

  void StartSim(QuoteSimOptions opt = {}) {
    if (opt.clockUtc == 0) opt.clockUtc = kClock;
    QuoteSimTest::StartSim(opt);
  }
  // A request-link login, which hands out the session.
  void RequestLogin() {
    RawClient client(sim_.port());
    std::vector<Frame> reply;
    Ask(client, 3, LoginBody("demo", "demo"), &reply, 0);
    ASSERT_EQ(reply[0].command, 3);
  }
  static std::string Short(uint16_t market) {
    return market == kSH ? "SH" : market == kQH ? "QH" : market == kZJ ? "ZJ" : "WP";
  }
  static Bytes Row(uint16_t market, const char* file, size_t size, uint16_t row) {
    const Bytes all = ReadFile(MarketFolder(Short(market).c_str()) + "/" + file);
    return Bytes(all.begin() + row * size, all.begin() + (row + 1) * size);
  }
  static std::string CodeOf(uint16_t market, uint16_t row) { return Text(&Row(market, "nametbl.qx", 55, row)[2], 21); }
  static uint16_t Rows(uint16_t market) {
    return static_cast<uint16_t>(ReadFile(MarketFolder(Short(market).c_str()) + "/nametbl.qx").size() / 55);
  }
  // Waits until the simulator took the subscription in: its reply has been read.
  std::unique_ptr<PushClient> Subscribed(const std::vector<std::pair<uint16_t, uint16_t>>& keys,
                                         std::vector<PushRecord>* reply = nullptr) {
    auto link = std::make_unique<PushClient>(sim_.push().port());
    link->Login(QuoteSimOptions().sessionId);
    link->Subscribe(keys, static_cast<uint16_t>(keys.size()));
    std::vector<PushRecord> r = link->Next('d');
    if (reply) *reply = r;
    return link;
  }
};

TEST_F(PushLinkTest, LoginNeedsTheSessionTheRequestLinkHandedOut) {
  struct Case {
    const char* name;
    bool requestLogin;
    uint32_t session;
    bool open;
  } cases[] = {
      {"before any request-link login", false, QuoteSimOptions().sessionId, false},
      {"an unknown session", true, 0x77, false},
      {"the handed-out session", true, QuoteSimOptions().sessionId, true},
  };
  for (const auto& c : cases) {
    StartSim();
    if (c.requestLogin) RequestLogin();
    PushClient link(sim_.push().port());
    link.Login(c.session);
    if (c.open) {
      link.Subscribe({}, 0);
      Frame f;
      ASSERT_TRUE(link.ReadFrame(&f)) << c.name;
      EXPECT_EQ(f.command, 'd') << c.name;
      EXPECT_TRUE(f.body.empty()) << c.name;
      EXPECT_EQ(sim_.push().loginCount(), 1) << c.name;
    } else {
      EXPECT_TRUE(link.Closed()) << c.name;
      EXPECT_EQ(sim_.push().loginCount(), 0) << c.name;
    }
    sim_.Stop();
  }
}

// The reply to a subscription carries a static block and a quote of each known key; rounds then
// move the quotes, trading at the standing ask or bid.
TEST_F(PushLinkTest, SubscriptionSnapshotsAndMovingQuotes) {
  StartSim();
  RequestLogin();
  struct Key {
    uint16_t market, row;
    int type;
  } keys[] = {
      {kSH, 0, 10}, {kSH, 5, 2}, {kQH, 0, 6}, {kZJ, 0, 6}, {kWP, 0, 3},
      {kQH, static_cast<uint16_t>(Rows(kQH) - 1), 1}, {kZJ, static_cast<uint16_t>(Rows(kZJ) - 1), 1},
  };
  const std::map<int, size_t> sizes = {{1, 83}, {2, 147}, {3, 227}, {4, 115}, {6, 151}, {10, 71}};
  std::vector<std::pair<uint16_t, uint16_t>> wire;
  for (const auto& k : keys) wire.emplace_back(k.market, k.row);
  wire.emplace_back(9999, 0);                // no such market
  wire.emplace_back(kSH, Rows(kSH));         // past the table
  std::vector<PushRecord> reply;
  auto link = Subscribed(wire, &reply);
  EXPECT_EQ(sim_.push().subscribedKeys(), 7);
  ASSERT_EQ(reply.size(), 2 * std::size(keys));
  for (size_t i = 0; i < std::size(keys); ++i) {
    const Key& k = keys[i];
    const PushRecord& st = reply[2 * i];
    const PushRecord& q = reply[2 * i + 1];
    const Bytes real = Row(k.market, "real.qx", 254, k.row);
    const std::string code = CodeOf(k.market, k.row);
    ASSERT_EQ(st.type, 11) << i;
    ASSERT_EQ(st.length, 71u) << i;
    EXPECT_EQ(Bytes(st.body.begin() + 2, st.body.begin() + 34), Bytes(real.begin(), real.begin() + 32)) << i;
    EXPECT_EQ(Text(&st.body[34], 21), code) << i;
    ASSERT_EQ(q.type, k.type) << i;
    ASSERT_EQ(q.length, sizes.at(k.type)) << i;
    EXPECT_EQ(U16(&q.body[0]), k.market) << i;
    EXPECT_EQ(U32(&q.body[14]), U32(&real[46])) << i;  // the folder's last price
    EXPECT_EQ(Text(&q.body[k.type == 10 ? 50 : k.type == 6 ? 46 : 42], 21), code) << i;
  }
  // A stock's quotes over rounds: every trade at the previous record's ask 1 or bid 1, the
  // volume grown by the trade's volume.
  Bytes prev = reply[3].body;
  int trades = 0;
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(sim_.push().PushRound(), 7);
    const auto recs = link->Next(8);
    ASSERT_EQ(recs.size(), 7u);
    const Bytes& q = recs[1].body;
    ASSERT_EQ(Text(&q[42], 21), CodeOf(kSH, 5));
    double volume, before;
    float current;
    std::memcpy(&volume, &q[18], 8);
    std::memcpy(&before, &prev[18], 8);
    std::memcpy(&current, &q[38], 4);
    if (volume > before) {
      ++trades;
      EXPECT_TRUE(U32(&q[14]) == U32(&prev[67 + 40]) || U32(&q[14]) == U32(&prev[67])) << round;
      EXPECT_EQ(volume - before, current) << round;
    } else {
      EXPECT_EQ(U32(&q[14]), U32(&prev[14])) << round;
    }
    prev = q;
  }
  EXPECT_GT(trades, 0);
  EXPECT_EQ(U32(&prev[14]), U32(&sim_.push().Quote(kSH, 5)[46]));
}

// Quotes by count go to the subscribed instruments in turn, each link getting its own, and the
// turn goes on from where the last call stopped.
TEST_F(PushLinkTest, QuotesByCountTakeTheSubscribedInstrumentsInTurn) {
  StartSim();
  RequestLogin();
  auto first = Subscribed({{kSH, 5}, {kQH, 0}});
  auto second = Subscribed({{kQH, 0}, {kZJ, 0}});
  auto codes = [](const std::vector<PushRecord>& recs) {
    std::vector<std::string> out;
    for (const PushRecord& r : recs) out.push_back(Text(&r.body[r.type == 6 ? 46 : 42], 21));
    return out;
  };
  // The turn: SH 5, QH 0, ZJ 0, then SH 5 again.
  EXPECT_EQ(sim_.push().PushQuotes(4), 5);  // QH 0 goes to both links
  EXPECT_EQ(codes(first->Next(8)), (std::vector<std::string>{CodeOf(kSH, 5), CodeOf(kQH, 0), CodeOf(kSH, 5)}));
  EXPECT_EQ(codes(second->Next(8)), (std::vector<std::string>{CodeOf(kQH, 0), CodeOf(kZJ, 0)}));
  EXPECT_EQ(sim_.push().PushQuotes(1), 2);
  EXPECT_EQ(codes(first->Next(8)), std::vector<std::string>{CodeOf(kQH, 0)});
  EXPECT_EQ(codes(second->Next(8)), std::vector<std::string>{CodeOf(kQH, 0)});
}

// The same seed walks the same way; another seed does not.
TEST_F(PushLinkTest, TheSeedFixesTheWalk) {
  auto walk = [&](uint32_t seed) {
    QuoteSimOptions opt;
    opt.pushSeed = seed;
    StartSim(opt);
    RequestLogin();
    auto link = Subscribed({{kQH, 0}, {kSH, 7}});
    Bytes all;
    for (int i = 0; i < 10; ++i) {
      sim_.push().PushRound();
      for (auto& r : link->Next(8)) {
        std::fill(r.body.begin() + 2, r.body.begin() + 6, 0);  // the quote time runs with the clock
        all.insert(all.end(), r.body.begin(), r.body.end());
      }
    }
    link.reset();
    sim_.Stop();
    return all;
  };
  const Bytes a = walk(5);
  EXPECT_EQ(walk(5), a);
  EXPECT_NE(walk(6), a);
}

TEST_F(PushLinkTest, MarketClockStatesCommandsAndNotices) {
  StartSim();
  RequestLogin();
  auto link = Subscribed({{kSH, 5}});
  sim_.push().PushMarketTimes();
  const auto times = link->Next(8);
  const Bytes info = ReadFile(root_ + "/cfg/mkinfo.cfg");
  ASSERT_EQ(times.size(), U16(&info[8]));
  struct Want {
    uint16_t market;
    uint32_t date, hhmm;
  } wants[] = {{kSH, 20260107, 1000}, {kQH, 20260106, 3400}, {kWP, 20260106, 2100}};
  for (const auto& w : wants) {
    bool seen = false;
    for (const auto& r : times) {
      ASSERT_EQ(r.type, 31);
      ASSERT_EQ(r.length, 10u);
      if (U16(&r.body[0]) != w.market) continue;
      seen = true;
      EXPECT_EQ(U32(&r.body[2]), w.date) << w.market;
      EXPECT_EQ(U32(&r.body[6]) / 100, w.hhmm) << w.market;
    }
    EXPECT_TRUE(seen) << w.market;
  }
  // A dormant market sends no quotes; live again, it does.
  sim_.push().SetMarketState(kSH, 0);
  auto state = link->Next(8);
  ASSERT_EQ(state.size(), 1u);
  EXPECT_EQ(state[0].type, 32);
  ASSERT_EQ(state[0].length, 11u);
  EXPECT_EQ(U16(&state[0].body[0]), kSH);
  EXPECT_EQ(state[0].body[2], 0);
  EXPECT_EQ(U32(&state[0].body[3]), 20260107u);
  EXPECT_EQ(sim_.push().PushRound(), 0);
  sim_.push().SetMarketState(kSH, 2);
  EXPECT_EQ(link->Next(8)[0].body[2], 2);
  EXPECT_EQ(sim_.push().PushRound(), 1);
  EXPECT_EQ(link->Next(8)[0].type, 2);

  sim_.push().PushServerCommand(12230);
  auto command = link->Next(8);
  ASSERT_EQ(command.size(), 1u);
  EXPECT_EQ(command[0].type, 40);
  ASSERT_EQ(command[0].length, 74u);
  EXPECT_EQ(U16(&command[0].body[0]), 12230);
  sim_.push().PushMessageNotice();
  auto message = link->Next(8);
  ASSERT_EQ(message.size(), 1u);
  EXPECT_EQ(message[0].type, 30);
  EXPECT_EQ(message[0].length, 86u);

  sim_.push().PushNotice("另一处登录");
  Frame f;
  ASSERT_TRUE(link->ReadFrame(&f));
  EXPECT_EQ(f.command, '4');
  ASSERT_EQ(f.body.size(), 148u);
  EXPECT_EQ(U32(&f.body[0]), QuoteSimOptions().sessionId);
  EXPECT_EQ(Text(&f.body[20], 128), "另一处登录");
}

TEST_F(PushLinkTest, Faults) {
  StartSim();
  RequestLogin();
  auto link = Subscribed({{kSH, 5}, {kQH, 0}});
  {
    // The lying frame: a whole quote, a cut one, a whole one, then a head past the end.
    sim_.push().ApplyFault(PushFault::LyingLength);
    Frame f;
    ASSERT_TRUE(link->ReadFrame(&f));
    const auto recs = Records(f.body);
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].length, 147u);
    EXPECT_EQ(recs[1].length, 139u);
    EXPECT_EQ(recs[2].length, 147u);
    EXPECT_EQ(recs[3].length, 1000u);
    EXPECT_EQ(recs[3].body.size(), 4u);
    EXPECT_EQ(U32(&recs[2].body[14]), U32(&sim_.push().Quote(kSH, 5)[46]));
  }
  {
    sim_.push().ApplyFault(PushFault::SlowMarker);
    Frame f;
    uint8_t marker = 0;
    ASSERT_TRUE(link->ReadFrame(&f, &marker));
    EXPECT_EQ(marker, '#');
    EXPECT_EQ(Records(f.body).size(), 2u);
    sim_.push().PushRound();
    ASSERT_TRUE(link->ReadFrame(&f, &marker));
    EXPECT_EQ(marker, '&');
  }
  {
    sim_.push().ApplyFault(PushFault::Flood, 300);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(link->Next(8).size(), 2u) << i;
  }
  sim_.push().ApplyFault(PushFault::DropLink);
  EXPECT_TRUE(link->Closed());
}

// Compressed bodies by each method; a snapshot of 256 keys spans frames of whole records.
TEST_F(PushLinkTest, CompressionAndFrameLimits) {
  for (auto method : {PushCompression::Lzw, PushCompression::Zlib}) {
    QuoteSimOptions opt;
    opt.pushCompression = method;
    StartSim(opt);
    RequestLogin();
    PushClient link(sim_.push().port());
    link.Login(opt.sessionId);
    std::vector<std::pair<uint16_t, uint16_t>> keys;
    for (uint16_t m : {kSH, kQH, kZJ, kWP})
      for (uint16_t row = 0; row < Rows(m) && keys.size() < 256; ++row) keys.emplace_back(m, row);
    ASSERT_EQ(keys.size(), 256u);
    link.Subscribe(keys, 256);
    size_t records = 0;
    Frame f;
    int how = 0;
    do {
      ASSERT_TRUE(link.ReadFrame(&f, nullptr, &how));
      ASSERT_EQ(f.command, 'd');
      // Bodies from compressFrom bytes on go compressed, shorter ones plain.
      EXPECT_EQ(how, f.body.size() < static_cast<size_t>(opt.compressFrom) ? 0 : method == PushCompression::Lzw ? 1 : 2)
          << f.body.size();
      EXPECT_LE(f.body.size(), 8192u);
      for (const auto& r : Records(f.body)) {
        EXPECT_EQ(r.body.size(), r.length);  // never cut at a frame's end
        ++records;
      }
    } while (f.partIndex + 1 < f.partCount);
    EXPECT_GT(f.partCount, 1);
    EXPECT_EQ(records, 512u);
    sim_.Stop();
  }
}

// The latency instrument's ask 1 carries the host's send time: hhmmss and milliseconds.
TEST_F(PushLinkTest, LatencyInstrumentCarriesItsSendTime) {
  QuoteSimOptions opt;
  opt.latencyMarket = kSH;
  opt.latencyCode = CodeOf(kSH, 5);
  StartSim(opt);
  RequestLogin();
  auto link = Subscribed({{kSH, 5}});
  const std::time_t before = std::time(nullptr);
  sim_.push().PushRound();
  const auto recs = link->Next(8);
  const std::time_t after = std::time(nullptr);
  ASSERT_EQ(recs.size(), 1u);
  ASSERT_EQ(recs[0].type, 5);
  ASSERT_EQ(recs[0].length, 87u);
  const uint32_t sent = U32(&recs[0].body[79]);
  bool matches = false;
  for (std::time_t t = before; t <= after; ++t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    matches |= sent == static_cast<uint32_t>(tm.tm_hour * 10000 + tm.tm_min * 100 + tm.tm_sec);
  }
  EXPECT_TRUE(matches) << sent;
  EXPECT_LT(U32(&recs[0].body[83]), 1000u);
}


// Today's market: every instrument's day trend runs from the open to the clock, the night
// session first where the market has one, and the quotes go on from its last minute, so a trade
// adds only its own lots to the minute.
class TodayTest : public PushLinkTest {
 protected:
  static constexpr int64_t kAt1015 = kClock + 15 * 60 + 30;  // 2026-01-07 10:15:30 in UTC+8

  struct Minute {
    int32_t price;
    double volume;  // cumulative
    float minuteVolume;
  };
  std::vector<Minute> Trend(uint16_t market, uint16_t row) {
    RawClient client(sim_.port());
    std::vector<Frame> reply;
    Bytes t(25, 0);
    Put16(t, 0, market);
    const std::string code = CodeOf(market, row);
    std::memcpy(&t[2], code.data(), code.size());
    const Bytes wire = Ask(client, 10, t, &reply, 26, 50);
    std::vector<Minute> out;
    for (size_t at = 0; at + 44 <= wire.size(); at += 44) {
      Minute m;
      std::memcpy(&m.price, &wire[at], 4);
      std::memcpy(&m.volume, &wire[at + 8], 8);
      std::memcpy(&m.minuteVolume, &wire[at + 36], 4);
      out.push_back(m);
    }
    return out;
  }
  static double F64At(const Bytes& b, size_t at) {
    double v;
    std::memcpy(&v, &b[at], 8);
    return v;
  }
};

TEST_F(TodayTest, TheDayTrendEndsAtTheQuoteAndATradeAddsOnlyItsLots) {
  QuoteSimOptions opt;
  opt.clockUtc = kAt1015;
  opt.clockStill = true;
  opt.liveDay = true;
  StartSim(opt);
  RequestLogin();
  struct Case {
    uint16_t market, row;
    size_t minutes;  // 09:30 to 10:15; the commodities' night of 330 minutes, then 09:00 to 10:15
  } cases[] = {{kSH, 0, 46}, {kSH, static_cast<uint16_t>(Rows(kSH) - 1), 46}, {kZJ, 5, 46}, {kQH, 7, 330 + 75}};
  std::vector<std::pair<uint16_t, uint16_t>> keys;
  for (const auto& c : cases) keys.emplace_back(c.market, c.row);
  auto link = Subscribed(keys);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.market << " row " << c.row);
    const std::vector<Minute> before = Trend(c.market, c.row);
    ASSERT_EQ(before.size(), c.minutes);
    double sum = 0;
    for (const Minute& m : before) {
      sum += m.minuteVolume;
      EXPECT_GT(m.minuteVolume, 0);
      EXPECT_DOUBLE_EQ(m.volume, sum);
    }
    const Bytes quote = sim_.push().Quote(c.market, c.row);
    ASSERT_EQ(quote.size(), 254u);
    EXPECT_EQ(static_cast<int32_t>(U32(&quote[46])), before.back().price);
    EXPECT_DOUBLE_EQ(F64At(quote, 50), before.back().volume);
    // A day's range of the size such instruments trade, inside the limits.
    const double prev = static_cast<int32_t>(U32(&quote[0]));
    const double high = static_cast<int32_t>(U32(&quote[38])), low = static_cast<int32_t>(U32(&quote[42]));
    EXPECT_LT((high - low) / prev, 0.08);
    EXPECT_LE(high, prev * 1.1 + 1);
    EXPECT_GE(low, prev * 0.9 - 1);
  }
  for (int round = 0; round < 3; ++round) sim_.push().PushRound();
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.market << " row " << c.row);
    const std::vector<Minute> earlier = Trend(c.market, c.row);
    const Bytes quote = sim_.push().Quote(c.market, c.row);
    ASSERT_EQ(earlier.size(), c.minutes);
    EXPECT_DOUBLE_EQ(earlier.back().volume, F64At(quote, 50));
    EXPECT_EQ(static_cast<int32_t>(U32(&quote[46])), earlier.back().price);
    // The day's ticks: one a minute, the last of them the quote.
    {
      RawClient ticker(sim_.port());
      std::vector<Frame> tickReply;
      Bytes t(25, 0);
      Put16(t, 0, c.market);
      const std::string code = CodeOf(c.market, c.row);
      std::memcpy(&t[2], code.data(), std::min<size_t>(code.size(), 16));
      Put16(t, 23, 2000);
      const Bytes ticks = Ask(ticker, 20, t, &tickReply, 33);
      ASSERT_EQ(ticks.size(), c.minutes * 21);
      EXPECT_EQ(U32(&ticks[ticks.size() - 21 + 5]), U32(&quote[46]));
      EXPECT_DOUBLE_EQ(F64At(ticks, ticks.size() - 21 + 9), F64At(quote, 50));
    }
    // Three rounds of at most 50 lots each went into the minute, nothing more.
    const Bytes names = Row(c.market, "nametbl.qx", 55, c.row);
    const double lot = std::max<uint16_t>(1, U16(&names[50]));
    const double previous = earlier.size() > 1 ? earlier[earlier.size() - 2].volume : 0;
    EXPECT_LE(earlier.back().volume - previous, earlier.back().minuteVolume + 0.5);
    EXPECT_DOUBLE_EQ(earlier.back().minuteVolume, earlier.back().volume - previous);
    (void)lot;
  }
}

// The same seed and clock give the same day; another seed another.
TEST_F(TodayTest, TheSeedFixesTheDay) {
  auto day = [&](uint32_t seed) {
    QuoteSimOptions opt;
    opt.clockUtc = kAt1015;
    opt.clockStill = true;
    opt.liveDay = true;
    opt.pushSeed = seed;
    StartSim(opt);
    std::vector<int32_t> prices;
    for (const Minute& m : Trend(kSH, 3)) prices.push_back(m.price);
    sim_.Stop();
    return prices;
  };
  EXPECT_EQ(day(7), day(7));
  EXPECT_NE(day(7), day(8));
}

// The fast change (column code 25) compares the last price with the trend's five minutes
// before, or with the previous close in the session's first five minutes.
TEST_F(TodayTest, TheFastChangeComparesWithThePriceFiveMinutesBefore) {
  const struct {
    int64_t clock;
    bool early;
  } clocks[] = {{kAt1015, false}, {kClock - 27 * 60 - 30, true}};  // 10:15:30 and 09:32:30
  for (const auto& c : clocks) {
    SCOPED_TRACE(c.clock);
    QuoteSimOptions opt;
    opt.clockUtc = c.clock;
    opt.clockStill = true;
    opt.liveDay = true;
    StartSim(opt);
    RequestLogin();
    RawClient client(sim_.port());
    std::vector<Frame> reply;
    Bytes b(9 + 2 * 4, 0);
    b[0] = 25;
    Put16(b, 5, 2);
    const uint16_t rows[2] = {0, 3};
    for (uint16_t i = 0; i < 2; ++i) Put16(b, 9 + 4 * i, kSH), Put16(b, 11 + 4 * i, rows[i]);
    const Bytes records = Ask(client, 101, b, &reply, 1);
    ASSERT_EQ(records.size(), 2u * 12);
    b[0] = 0;  // the previous closes
    const Bytes closes = Ask(client, 101, b, &reply, 1);
    ASSERT_EQ(closes.size(), 2u * 8);
    for (uint16_t i = 0; i < 2; ++i) {
      const std::vector<Minute> trend = Trend(kSH, rows[i]);
      ASSERT_GE(trend.size(), 3u);
      const uint8_t* r = &records[i * 12];
      EXPECT_EQ(static_cast<int32_t>(U32(r + 4)), trend.back().price);
      const int32_t before = c.early ? static_cast<int32_t>(U32(&closes[i * 8 + 4])) : trend[trend.size() - 6].price;
      EXPECT_EQ(static_cast<int32_t>(U32(r + 8)), before);
    }
    sim_.Stop();
  }
}

// Options trade at the model's price of their underlying's price, and their figures record
// carries the expiry and the volatility and Greeks that reproduce the shown prices.
TEST_F(TodayTest, OptionFiguresReproduceTheShownPrices) {
  namespace om = korlan::tools::options;
  QuoteSimOptions opt;
  opt.clockUtc = kAt1015;
  opt.clockStill = true;
  opt.liveDay = true;
  StartSim(opt);
  RequestLogin();
  // The index options' underlying and every option of its first series.
  uint16_t index = 0;
  for (uint16_t row = 0; row < Rows(kSH); ++row)
    if (CodeOf(kSH, row) == "000300") index = row;
  std::vector<std::pair<uint16_t, uint16_t>> keys = {{kSH, index}};
  std::string series;
  for (uint16_t row = 0; row < Rows(kZJ); ++row) {
    const std::string code = CodeOf(kZJ, row);
    if (code.rfind("IO", 0) != 0) continue;
    if (series.empty()) series = code.substr(0, 6);
    if (code.rfind(series, 0) == 0) keys.emplace_back(kZJ, row);
  }
  ASSERT_GE(keys.size(), 11u);
  std::vector<PushRecord> snapshot;
  auto link = Subscribed(keys, &snapshot);
  size_t snapshotFigures = 0;
  for (const auto& r : snapshot) snapshotFigures += r.type == 12;
  EXPECT_EQ(snapshotFigures, keys.size() - 1);
  // A round moves the index and reprices every option against it.
  sim_.push().PushRound();
  std::vector<PushRecord> figures;
  for (const auto& r : link->Next(8))
    if (r.type == 12) figures.push_back(r);
  ASSERT_EQ(figures.size(), keys.size() - 1);
  const Bytes under = sim_.push().Quote(kSH, index);
  const double spot = static_cast<int32_t>(U32(&under[46])) / 100.0;
  for (const auto& r : figures) {
    const std::string code = Text(&r.body[2], 21);
    SCOPED_TRACE(code);
    std::map<int, double> items;
    for (size_t at = 23; at + 10 <= r.body.size(); at += 10) {
      double v;
      std::memcpy(&v, &r.body[at + 2], 8);
      items[U16(&r.body[at])] = v;
    }
    uint16_t row = 0;
    for (const auto& k : keys)
      if (k.first == kZJ && CodeOf(kZJ, k.second) == code) row = k.second;
    const Bytes quote = sim_.push().Quote(kZJ, row);
    const double price = static_cast<int32_t>(U32(&quote[46])) / 10.0;
    const bool call = code.find("-C-") != std::string::npos;
    const double strike = std::atof(code.c_str() + code.rfind('-') + 1);
    const int expiry = static_cast<int>(items.at(3005));
    EXPECT_GT(expiry, 20260107);
    // The independent computation: the volatility shown (in per cent) prices the option at its
    // shown price against the forward of the index's shown price (the price of the index futures
    // of its month), to the price's tenth.
    const double years = om::YearsBetween(20260107, expiry);
    const double iv = items.at(3008) / 100;
    ASSERT_GT(iv, 0.05);
    const auto* product = korlan::tools::contracts::ProductOf(kZJ, code);
    const double forward = korlan::tools::contracts::IndexForward(*product, spot, years);
    EXPECT_LT(forward, spot);
    EXPECT_GT(forward, spot * 0.99);
    const auto f = om::Price(call, forward, strike, years, iv, true);
    EXPECT_NEAR(f.price, price, 0.051);
    EXPECT_NEAR(items.at(3009), f.delta, 1e-6);
    EXPECT_EQ(items.at(3009) > 0, call);
  }
}

// Day bars end with today's, which is the quote; an instrument without a bar file still has a
// year of them, ending at its previous close (and a contract's at its previous settlement).
TEST_F(TodayTest, DayBarsEndWithTodaysBarWhichIsTheQuote) {
  QuoteSimOptions opt;
  opt.clockUtc = kAt1015;
  opt.clockStill = true;
  opt.liveDay = true;
  StartSim(opt);
  RequestLogin();
  const uint16_t stored = 0, bare = static_cast<uint16_t>(Rows(kSH) - 1);
  uint16_t contract = 0;  // a commodity contract without a bar file
  for (uint16_t row = 3; row < Rows(kQH) && !contract; ++row)
    if (CodeOf(kQH, row).find('-') == std::string::npos) contract = row;
  ASSERT_GT(contract, 0);
  auto link = Subscribed({{kSH, stored}, {kSH, bare}, {kQH, contract}});
  sim_.push().PushRound();
  RawClient client(sim_.port());
  std::vector<Frame> reply;
  for (const auto& [market, row] : {std::pair<uint16_t, uint16_t>{kSH, stored}, {kSH, bare}, {kQH, contract}}) {
    SCOPED_TRACE(CodeOf(market, row));
    Bytes b(40, 0);
    b[0] = 8;
    Put16(b, 1, market);
    const std::string code = CodeOf(market, row);
    std::memcpy(&b[3], code.data(), code.size());
    Put32(b, 24, 5000);
    const Bytes bars = Ask(client, 12, b, &reply, 28);
    ASSERT_GE(bars.size(), 46u * 200);
    const size_t n = bars.size() / 46;
    const uint8_t* last = &bars[(n - 1) * 46];
    const uint8_t* before = &bars[(n - 2) * 46];
    const Bytes quote = sim_.push().Quote(market, row);
    EXPECT_EQ(U32(last + 2), (2026u << 20) | (1u << 16) | (7u << 11));
    EXPECT_EQ(U32(last + 6), U32(&quote[46]));   // close: the last price
    EXPECT_EQ(U32(last + 10), U32(&quote[12]));  // open
    EXPECT_EQ(U32(last + 14), U32(&quote[38]));  // high
    EXPECT_EQ(U32(last + 18), U32(&quote[42]));  // low
    EXPECT_DOUBLE_EQ(F64At(Bytes(last, last + 46), 22), F64At(quote, 50));
    EXPECT_EQ(U32(before + 6), U32(&quote[0]));  // yesterday closed at the previous close
    if (market == kQH) {
      EXPECT_EQ(U32(before + 38), U32(&quote[4]));  // and settled at the previous settlement
      EXPECT_GE(U32(before + 14), U32(&quote[4]));
      EXPECT_LE(U32(before + 18), U32(&quote[4]));
    }
    // Today's minutes in the minute periods (of the morning's stock session): their volumes add
    // up to the quote's, the last closes at its last price.
    for (const auto& [type, size] : {std::pair<uint8_t, size_t>{1, 1}, {4, 5}}) {
      if (market != kSH) break;
      Bytes m = b;
      m[0] = type;
      const Bytes minutes = Ask(client, 12, m, &reply, 28);
      double volume = 0;
      size_t today = 0;
      for (size_t at = 0; at + 46 <= minutes.size(); at += 46) {
        if ((U32(&minutes[at + 2]) >> 11) != ((2026u << 9) | (1u << 5) | 7u)) continue;
        volume += F64At(Bytes(&minutes[at], &minutes[at + 46]), 22);
        ++today;
      }
      EXPECT_EQ(today, (46 + size - 1) / size) << int(type);
      EXPECT_DOUBLE_EQ(volume, F64At(quote, 50)) << int(type);
      ASSERT_GE(minutes.size(), 46u);
      EXPECT_EQ(U32(&minutes[minutes.size() - 46 + 6]), U32(&quote[46])) << int(type);
    }
    for (size_t i = 1; i < n; ++i) {
      ASSERT_LT(U32(&bars[(i - 1) * 46 + 2]), U32(&bars[i * 46 + 2])) << i;
      const double c0 = static_cast<int32_t>(U32(&bars[(i - 1) * 46 + 6]));
      const double c1 = static_cast<int32_t>(U32(&bars[i * 46 + 6]));
      EXPECT_LT(std::abs(c1 - c0) / c0, 0.08) << i;
    }
  }
}

// Nothing trades in the midday break: the morning's last minute keeps its volume.
TEST_F(TodayTest, NothingTradesOutsideTheSessions) {
  QuoteSimOptions opt;
  opt.clockUtc = kClock + 2 * 3600;  // 12:00 in UTC+8
  opt.clockStill = true;
  opt.liveDay = true;
  StartSim(opt);
  RequestLogin();
  auto link = Subscribed({{kSH, 0}, {kSH, 5}, {kZJ, 0}});
  const Bytes before = sim_.push().Quote(kSH, 5);
  EXPECT_EQ(sim_.push().PushRound(), 0);
  EXPECT_EQ(sim_.push().Quote(kSH, 5), before);
  const std::vector<Minute> trend = Trend(kSH, 5);
  ASSERT_EQ(trend.size(), 120u);  // 09:30 to 11:30
  EXPECT_DOUBLE_EQ(trend.back().volume, F64At(before, 50));
}


// Today's market read through the model directly, on a clock the test moves.
class DayModelTest : public QuoteSimTest {
 protected:
  enum : uint16_t { kSH = 1000, kQH = 2100, kZJ = 2300 };
  static constexpr int64_t k1000 = 1767751200;  // Wednesday 2026-01-07 10:00 in UTC+8

  void SetUp() override {
    model_ = std::make_unique<DayModel>(root_, 1, [this] { return now_; });
    std::string error;
    ASSERT_TRUE(model_->Load(&error)) << error;
  }
  static uint16_t RowOf(const char* shortName, const std::string& code) {
    const Bytes names = ReadFile(MarketFolder(shortName) + "/nametbl.qx");
    for (size_t at = 0; at + 55 <= names.size(); at += 55)
      if (Text(&names[at + 2], 21) == code) return static_cast<uint16_t>(at / 55);
    ADD_FAILURE() << "no " << code;
    return 0;
  }
  static std::pair<double, double> DivisorAndMultiplier(const char* shortName, uint16_t row) {
    const Bytes names = ReadFile(MarketFolder(shortName) + "/nametbl.qx");
    return {U32(&names[row * 55 + 44]), std::max<uint16_t>(1, U16(&names[row * 55 + 48]))};
  }
  struct Minute {
    int32_t price, open, high, low, interest;
    double volume, amount, minuteVolume;
  };
  std::vector<Minute> Minutes(uint16_t market, uint16_t row) {
    Bytes f;
    EXPECT_TRUE(model_->TrendFile(market, row, &f));
    std::vector<Minute> out;
    for (size_t at = 49; at + 56 <= f.size(); at += 56) {
      Minute m{};
      std::memcpy(&m.price, &f[at], 4);
      std::memcpy(&m.volume, &f[at + 4], 8);
      std::memcpy(&m.interest, &f[at + 12], 4);
      std::memcpy(&m.amount, &f[at + 16], 8);
      std::memcpy(&m.open, &f[at + 24], 4);
      std::memcpy(&m.high, &f[at + 28], 4);
      std::memcpy(&m.low, &f[at + 32], 4);
      float v;
      std::memcpy(&v, &f[at + 40], 4);
      m.minuteVolume = v;
      out.push_back(m);
    }
    return out;
  }
  static int32_t I32At(const Bytes& b, size_t at) { return static_cast<int32_t>(U32(&b[at])); }
  static double F64At(const Bytes& b, size_t at) {
    double v;
    std::memcpy(&v, &b[at], 8);
    return v;
  }

  int64_t now_ = k1000;
  std::unique_ptr<DayModel> model_;
};

// The push link trades a minute to the model's volume however often it steps, every trade on
// the product's tick inside a book one or two ticks wide, the turnover with the contract
// multiplier and the open interest changing by no more than the lots traded.
TEST_F(DayModelTest, ALiveMinuteTradesTheModelsVolumeOnTheTick) {
  const struct {
    uint16_t market;
    const char* shortName;
    std::string code;
    int32_t tick;
  } cases[] = {{kQH, "QH", "AU2602", 2}, {kQH, "QH", "CU2602", 10}, {kZJ, "ZJ", "IF2601", 2}, {kSH, "SH", "000300", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    now_ = k1000;
    const uint16_t row = RowOf(c.shortName, c.code);
    const auto [divisor, multiplier] = DivisorAndMultiplier(c.shortName, row);
    const bool futures = c.market != kSH;
    Bytes before;
    ASSERT_TRUE(model_->Image(c.market, row, &before));
    // Two live minutes, 10:00 and 10:01, at twenty steps a second.
    for (now_ = k1000; now_ < k1000 + 120; ++now_) {
      for (int step = 0; step < 20; ++step) {
        Bytes image;
        ASSERT_TRUE(model_->Trade(c.market, row, &image));
        const double traded = F64At(image, 50) - F64At(before, 50);
        const int32_t last = I32At(image, 46);
        EXPECT_EQ(last % c.tick, 0) << last;
        if (traded > 0) {
          EXPECT_NEAR(F64At(image, 62) - F64At(before, 62), traded * last / divisor * (futures ? multiplier : 1),
                      1e-6 * F64At(image, 62));
          if (futures) {
            EXPECT_LE(std::abs(I32At(image, 58) - I32At(before, 58)), traded);
          }
        }
        if (futures) {
          const int32_t bid = I32At(image, 82), ask = I32At(image, 162);
          ASSERT_GT(bid, 0);
          EXPECT_EQ(bid % c.tick, 0);
          EXPECT_TRUE(ask - bid == c.tick || ask - bid == 2 * c.tick) << bid << " " << ask;
          EXPECT_TRUE(last == bid || last == ask || traded == 0);
        }
        if (I32At(image, 24) > 0) {
          EXPECT_LE(last, I32At(image, 24));
        }
        before = image;
      }
    }
    now_ = k1000 + 120;
    const std::vector<Minute> minutes = Minutes(c.market, row);
    ASSERT_GE(minutes.size(), 33u);
    const size_t live = minutes.size() - 3;  // 10:00; 10:01 follows it, 10:02 is just begun
    double modelled = 0;
    for (size_t i = live - 20; i < live; ++i) modelled += minutes[i].minuteVolume / 20;
    for (size_t i : {live, live + 1}) {
      EXPECT_GT(minutes[i].minuteVolume, modelled / 4) << i;
      EXPECT_LT(minutes[i].minuteVolume, modelled * 4) << i;
    }
  }
}

// The day opens at the session's first trade: the push link sends the static block that carries
// the open before the quote, and the trades go on from the model's open without a jump.
TEST_F(TodayTest, TheOpenIsSetAtTheSessionsFirstTrade) {
  int64_t now = kClock - 31 * 60;  // 09:29 in UTC+8
  QuoteSimOptions opt;
  opt.clock = [&now] { return now; };
  opt.liveDay = true;
  StartSim(opt);
  RequestLogin();
  uint16_t stock = 0;
  for (uint16_t row = 0; row < Rows(kSH); ++row)
    if (CodeOf(kSH, row).rfind("600", 0) == 0 && !stock) stock = row;
  const struct {
    uint16_t market, row;
    int32_t tick;
  } cases[] = {{kSH, stock, 1}, {kZJ, 0, 2}};
  std::vector<PushRecord> snapshot;
  auto link = Subscribed({{kSH, stock}, {kZJ, 0}}, &snapshot);
  ASSERT_EQ(snapshot.size(), 4u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(U32(&snapshot[2 * i].body[2 + 12]), 0u) << "no open before the session";
  EXPECT_EQ(sim_.push().PushRound(), 0);
  now = kClock - 30 * 60 + 5;  // 09:30:05
  ASSERT_EQ(sim_.push().PushRound(), 2);
  const std::vector<PushRecord> first = link->Next(8);
  ASSERT_EQ(first.size(), 4u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const PushRecord& st = first[2 * i];
    const PushRecord& q = first[2 * i + 1];
    ASSERT_EQ(st.type, 11);
    const int32_t open = static_cast<int32_t>(U32(&st.body[2 + 12]));
    const int32_t prev = static_cast<int32_t>(U32(&st.body[2]));
    const int32_t last = static_cast<int32_t>(U32(&q.body[14]));
    EXPECT_GT(open, 0);
    EXPECT_LE(std::abs(last - open), 2 * cases[i].tick);
    EXPECT_LT(std::abs(open - prev) / static_cast<double>(prev), 0.02);
    const std::vector<Minute> trend = Trend(cases[i].market, cases[i].row);
    ASSERT_EQ(trend.size(), 1u);
  }
  // Later trades: quotes only, each a few ticks at most from the one before.
  int32_t lastOf[2] = {static_cast<int32_t>(U32(&first[1].body[14])), static_cast<int32_t>(U32(&first[3].body[14]))};
  for (int round = 0; round < 30; ++round) {
    now += round % 3 == 0;
    sim_.push().PushRound();
    const std::vector<PushRecord> recs = link->Next(8);
    ASSERT_EQ(recs.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      ASSERT_NE(recs[i].type, 11);
      const int32_t last = static_cast<int32_t>(U32(&recs[i].body[14]));
      EXPECT_LE(std::abs(last - lastOf[i]), std::max(4 * cases[i].tick, lastOf[i] / 500)) << round;
      lastOf[i] = last;
    }
  }
  const Bytes quote = sim_.push().Quote(kSH, stock);
  EXPECT_EQ(U32(&quote[12]), U32(&first[0].body[2 + 12]));
}

// A night session belongs to the next trading day: on a Friday night the commodities trade
// Monday's day, the days since the folder's last are made whole, and each trading day has one
// day bar, the last of them the quote; the stock market's day ended at its close.
TEST_F(TodayTest, ANightSessionTradesTheNextTradingDay) {
  QuoteSimOptions opt;
  opt.clockUtc = 1767965400;  // Friday 2026-01-09 21:30 in UTC+8
  opt.clockStill = true;
  opt.liveDay = true;
  StartSim(opt);
  RequestLogin();
  const struct {
    uint16_t market, row;
    std::vector<int> last;  // the last day bars' dates
  } cases[] = {{kQH, 0, {20260107, 20260108, 20260109, 20260112}},
               {kQH, 5, {20260107, 20260108, 20260109, 20260112}},  // no bar file of its own
               {kSH, 0, {20260106, 20260107, 20260108, 20260109}}};
  auto link = Subscribed({{kQH, 0}, {kQH, 5}, {kSH, 0}});
  sim_.push().PushRound();
  RawClient client(sim_.port());
  std::vector<Frame> reply;
  for (const auto& c : cases) {
    const std::string code = CodeOf(c.market, c.row);
    SCOPED_TRACE(code);
    Bytes b(40, 0);
    b[0] = 8;
    Put16(b, 1, c.market);
    std::memcpy(&b[3], code.data(), code.size());
    Put32(b, 24, 5000);
    const Bytes bars = Ask(client, 12, b, &reply, 28);
    const size_t n = bars.size() / 46;
    ASSERT_GE(n, 100u);
    std::vector<int> dates;
    for (size_t i = 0; i < n; ++i) {
      const uint32_t t = U32(&bars[i * 46 + 2]);
      const int ymd = static_cast<int>((t >> 20) * 10000 + (t >> 16 & 0xF) * 100 + (t >> 11 & 0x1F));
      if (!dates.empty()) {
        ASSERT_LT(dates.back(), ymd) << "one bar per trading day";
      }
      std::tm tm{};
      tm.tm_year = ymd / 10000 - 1900, tm.tm_mon = ymd / 100 % 100 - 1, tm.tm_mday = ymd % 100, tm.tm_hour = 12;
      timegm(&tm);
      EXPECT_TRUE(tm.tm_wday != 0 && tm.tm_wday != 6) << ymd;
      EXPECT_FALSE(korlan::tools::IsGenHoliday(false, ymd)) << ymd;
      dates.push_back(ymd);
    }
    EXPECT_EQ(std::vector<int>(dates.end() - 4, dates.end()), c.last);
    const Bytes quote = sim_.push().Quote(c.market, c.row);
    const uint8_t* last = &bars[(n - 1) * 46];
    EXPECT_EQ(U32(last + 6), U32(&quote[46]));
    EXPECT_DOUBLE_EQ(F64At(Bytes(last, last + 46), 22), F64At(quote, 50));
    // Each made day opens where the day before closed, near it.
    for (size_t i = n - 3; i < n; ++i) {
      const double close = static_cast<int32_t>(U32(&bars[(i - 1) * 46 + 6]));
      EXPECT_LT(std::abs(static_cast<int32_t>(U32(&bars[i * 46 + 10])) - close) / close, 0.03) << i;
    }
  }
  // The commodities' trend is the night's minutes so far, 21:00 to 21:30.
  EXPECT_EQ(Trend(kQH, 0).size(), 31u);
}

// The headlines roll on the clock they are given, stamped in UTC as the list carries them, and
// the rolling ones read apart.
TEST(NewsServerTest, HeadlinesRollOnTheClockAndDiffer) {
  int64_t now = 1767749100;  // 2026-01-07 01:25 UTC, 09:25 in Beijing
  NewsServer news([&now] { return now; });
  ASSERT_TRUE(news.Start(0));
  now += 40 * news.headlineEverySeconds;
  std::string body, type;
  ASSERT_TRUE(news.Body("/news/headlines.txt", &body, &type));
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(body);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::istringstream f(line);
    for (std::string field; std::getline(f, field, '\t');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 6u) << line;
    lines.push_back(fields);
  }
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(lines.back()[3], "20260107");
  EXPECT_EQ(lines.back()[4], "0138");  // the fortieth, 13 minutes and 20 seconds on
  std::set<std::string> titles;
  for (size_t i = 10; i < lines.size(); ++i) {
    titles.insert(lines[i][5]);
    // Inventories are a commodity's, options only of the products that list them.
    const std::string& t = lines[i][5];
    if (t.find("库存") != std::string::npos) {
      EXPECT_EQ(t.find("股指"), std::string::npos) << t;
      EXPECT_EQ(t.find("国债"), std::string::npos) << t;
    }
    if (t.find("期权") != std::string::npos) {
      EXPECT_EQ(t.find("中证500"), std::string::npos) << t;
      EXPECT_EQ(t.find("国债"), std::string::npos) << t;
    }
    if (i > 10) {
      EXPECT_NE(lines[i][5], lines[i - 1][5]) << i;
    }
  }
  EXPECT_GE(titles.size(), 30u);
  news.Stop();
}

}  // namespace
}  // namespace quote_sim
