// The push link against a scripted loopback server: login, frame assembly, the slow-network
// notice, decompression and the close paths. Frames carry restart-command records, whose
// UM_DATA_NOTIFY (2, 12230) shows that a frame reached the record walk.
#include "client/net/real_data_clnt.h"

#include <zlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/market/market_data.h"
#include "client/net/esock.h"
#include "client/net/net_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/request_queue.h"
#include "client/net/user_rights.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/profile.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "platform/win32/winsock.h"

using kwin::testing::Val;

namespace {

using Bytes = std::string;
constexpr uint32_t kSession = 4242;
// Packed as a notice's wParam carries it: 2 in the high 16 bits, 12230 in the low, 143302 in all.
constexpr WPARAM kRestartNotice = (2 << 16) | 12230;

// Copies the bytes as they lie in memory, so the field takes the host's byte order: on a
// little-endian host 12230 (0x2FC6) becomes C6 2F.
Bytes U16(uint16_t v) { return Bytes(reinterpret_cast<const char*>(&v), 2); }
Bytes U32(uint32_t v) { return Bytes(reinterpret_cast<const char*>(&v), 4); }

// Builds the 10-byte head: marker, command, part count, part index, 16-bit body length, two zero
// bytes, flags, zero. The length is passed separately from any body so that a test can announce
// one it doesn't send.
Bytes Head(uint8_t marker, uint8_t command, uint32_t length, uint8_t parts = 1,
           uint8_t index = 0, uint8_t flags = 0) {
  return Bytes{static_cast<char>(marker), static_cast<char>(command), static_cast<char>(parts),
               static_cast<char>(index)} +
         U16(static_cast<uint16_t>(length)) + U16(0) + Bytes{static_cast<char>(flags), 0};
}
Bytes Frame(const Bytes& body, uint8_t marker = '&', uint8_t command = 8, uint8_t flags = 0) {
  return Head(marker, command, static_cast<uint32_t>(body.size()), 1, 0, flags) + body;
}

// The 16-bit record head holds the type in its low 6 bits and the body length in the upper 10, so
// a type must stay below 64 and a body within 1023 bytes. Restart's 74-byte body gives 40 | 74 <<
// 6 = 4776.
Bytes Record(int type, const Bytes& body) {
  return U16(static_cast<uint16_t>(type | body.size() << 6)) + body;
}
Bytes Restart() { return Record(40, U16(12230) + Bytes(72, '\0')); }
// Records of type 7 (no handler) until the list is n bytes long.
Bytes PadTo(Bytes list, size_t n) {
  while (list.size() < n) {
    // Two bytes go to the record head, and 1023 is the most its length bits can hold. From a
    // 76-byte list to 8192 there are 8116 bytes to fill: seven records of 1025, then one with a
    // 939-byte body. The remaining gap must be at least 2 bytes, or the subtraction wraps.
    const size_t body = std::min<size_t>(n - list.size() - 2, 1023);
    list += Record(7, Bytes(body, 'x'));
  }
  return list;
}

Bytes Zlib(const Bytes& in) {
  // compress needs room for the worst case and then sets n to the size it really used; without the
  // resize below, the body would end in unused zeros.
  uLongf n = compressBound(in.size());
  Bytes out(n, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &n, reinterpret_cast<const Bytef*>(in.data()),
           in.size());
  out.resize(n);
  return out;
}
// The link's LZW form with literals only: 9-bit codes, most significant bit first, then 256.
Bytes Lzw(const Bytes& in) {
  Bytes out = "WMC15";
  uint32_t acc = 0;
  int bits = 0;
  auto put = [&](uint32_t code) {
    // Older bits fall off the top of acc without harm: at most 7 bits wait when a code is added,
    // so only the low 16 are ever read.
    acc = acc << 9 | code;
    bits += 9;
    while (bits >= 8) {
      out.push_back(static_cast<char>(acc >> (bits - 8)));
      bits -= 8;
    }
  };
  for (unsigned char c : in) put(c);
  put(256);
  // The leftover bits move to the top of a last byte filled up with zeros. A one-letter input
  // makes two codes, 18 bits: two whole bytes, then 2 bits shifted up by 6.
  if (bits > 0) out.push_back(static_cast<char>(acc << (8 - bits)));
  return out;
}

template <class F>
bool PumpUntil(net_testing::StandInMainWindow& main, F done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 30000) {  // a bound only a failing test reaches
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    main.Pump();
  }
  return done();
}

class PushLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    tree_.LayOutInstallation();
    // UserPath is a process-wide buffer; TearDown puts the saved bytes back so that other tests
    // don't see this folder.
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    // Seen from korlan/bin, two levels up is the root of the temporary tree, where the proxy test
    // writes KorlanUser/Server.ini.
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    // The remembered method outlives a client, so each test starts from 0, the state in which
    // nothing has worked yet.
    korlan::testing::SetPushDecompressionMethod(0);
    CurrentUserRights.sessionId = kSession;
    ClearRequestQueue();

    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    // The port is left at 0, so the system picks a free one. getsockname then reads it back for
    // server.ini, which must be written before a client connects.
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener_, 2), 0);
    int len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/server.ini",
                                "[Server]\r\ndsAddr=127.0.0.1\r\nPort2=" +
                                    std::to_string(ntohs(a.sin_port)) + "\r\n"));
  }
  void TearDown() override {
    // The client goes first, while the window, the sockets and Winsock that its closing uses still
    // exist.
    client_.reset();
    if (server_ != INVALID_SOCKET) closesocket(server_);
    closesocket(listener_);
    // Also covers a test that an assertion ended early, before it cleared the pointer to its own
    // local request client.
    SetNormalClnt(nullptr);
    ClearRequestQueue();
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }

  // A logged-in client and the server's end; the login frame it sent.
  template <class Client = TRealDataClnt>
  Bytes Connect() {
    client_ = std::make_unique<Client>();
    client_->SetMainWindow(main_.hwnd);
    // The login blocks this thread before accept is called. That works because the listening
    // socket's backlog completes the connection by itself. EXPECT is used since ASSERT can't leave
    // a function that returns a value.
    EXPECT_EQ(client_->ConnectAndLogin("trader0123456789"), 1) << client_->errorText;
    server_ = accept(listener_, nullptr, nullptr);
    const DWORD bound = 3000;
    // Without this bound, a frame the client fails to send would hang the test in recv; with it,
    // Receive returns short after 3 seconds.
    setsockopt(server_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), 4);
    return Receive(96);
  }
  Bytes Receive(size_t n) {
    Bytes got;
    char buffer[2048];
    // TCP may hand over a frame in pieces, so reading goes on until n bytes are there. A close, an
    // error or the time-out ends it early with what has come, which is why callers compare the
    // size.
    while (got.size() < n) {
      const int r = recv(server_, buffer, static_cast<int>(std::min(n - got.size(), sizeof buffer)), 0);
      if (r <= 0) break;
      got.append(buffer, r);
    }
    return got;
  }
  // Sends bytes and pumps until the client has read them all (or the link closed).
  void Deliver(const Bytes& bytes) {
    // Sending happens on the thread that also runs the client, before any pumping, so the bytes
    // must fit the socket buffers or the call would wait for a reader that can't run.
    ASSERT_EQ(send(server_, bytes.data(), static_cast<int>(bytes.size()), 0),
              static_cast<int>(bytes.size()));
    PumpUntil(main_, [&] {
      ULONG pending = 0;
      // The closed handle is tested first: ioctlsocket would fail on it, and the wait would last
      // its full 30 seconds.
      return client_->handle == INVALID_SOCKET ||
             (ioctlsocket(client_->handle, FIONREAD, &pending) == 0 && pending == 0);
    });
    // If the condition holds at the first test, PumpUntil makes no pass at all; this call still
    // collects what is queued for the window.
    main_.Pump();
  }
  // A running total over all that main_ has recorded, so tests with several deliveries compare
  // against sums, not against one step's count.
  int Restarts() const {
    int n = 0;
    for (WPARAM w : main_.WParams(UM_DATA_NOTIFY)) n += w == kRestartNotice;
    return n;
  }
  std::vector<WPARAM> ClosedNotices() const { return main_.WParams(UM_LINK_CLOSED); }

  kwin::testing::TempTree tree_;
  net_testing::StandInMainWindow main_;
  std::unique_ptr<TRealDataClnt> client_;
  SOCKET listener_ = INVALID_SOCKET;
  SOCKET server_ = INVALID_SOCKET;
  char savedUserPath_[sizeof UserPath];
};

TEST_F(PushLinkTest, LoginFrameCarriesSessionAndUserName) {
  const Bytes login = Connect();
  ASSERT_EQ(login.size(), 96u);
  // The 96 bytes are a 10-byte head and an 86-byte body: a 16-bit 1, the 32-bit session id, the 16
  // characters of the name from offset 16, then 64 zeros.
  EXPECT_EQ(login.substr(0, 10), Head('&', 'g', 86));
  EXPECT_EQ(login.substr(10, 6), U16(1) + U32(kSession));
  EXPECT_EQ(login.substr(16, 16), "trader0123456789");
  EXPECT_EQ(login.substr(32), Bytes(64, '\0'));
  // The blocking phase is over: no time-out may close the quiet link later.
  for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    // Starts at 1 so that a getsockopt call that fails can't pass for a time-out of zero.
    DWORD ms = 1;
    int length = sizeof ms;
    getsockopt(client_->handle, SOL_SOCKET, option, reinterpret_cast<char*>(&ms), &length);
    EXPECT_EQ(ms, 0u) << option;
  }
}

// A proxy that takes the connection and never answers ends the push login after the blocking
// time-out, with a text that names it.
TEST_F(PushLinkTest, SilentProxyEndsTheLoginAfterTheTimeOut) {
  sockaddr_in a{};
  int len = sizeof a;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string port = std::to_string(ntohs(a.sin_port));
  ASSERT_TRUE(tree_.WriteFile("KorlanUser/Server.ini",
                              "[ProxyServer]\r\nUseProxy=1\r\nAddress=127.0.0.1\r\nPort=" + port +
                                  "\r\n"));
  // The test's own listener plays the proxy: it completes the connection but is never accepted
  // from or answered. The error text counts in whole seconds, so 300 ms reads as 1. The override
  // is set back to 0 straight after the login so that later tests don't inherit it.
  korlan::testing::SetBlockingTimeoutMs(300);
  client_ = std::make_unique<TRealDataClnt>();
  EXPECT_EQ(client_->ConnectAndLogin("trader0123456789"), 0);
  korlan::testing::SetBlockingTimeoutMs(0);
  // The text says the time-out ended it: the proxy never answers anything.
  EXPECT_EQ(kwin::GbkToUtf8(client_->errorText), "服务器 127.0.0.1:" + port + " 在1秒内没有回应。");
  EXPECT_EQ(client_->handle, INVALID_SOCKET);
}

TEST_F(PushLinkTest, FramesAreAssembledHoweverTheyArrive) {
  // This frame is 86 bytes. Cut at 5 and 25, its first piece ends inside the head, and the second
  // brings the head's other 5 bytes with 15 of the body.
  const Bytes one = Frame(Restart());
  const Bytes full = Frame(PadTo(Restart(), kMaxFrameBody));
  struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    int restarts;
    // Each closing case appends a good frame to the bad head; its restart must stay uncounted,
    // which shows that nothing after the bad head is handled.
    bool closed;
    bool headAloneFirst = false;  // the first chunk is a head whose body is still to come
  } cases[] = {
      {"split in the head and in the body", {one.substr(0, 5), one.substr(5, 20), one.substr(25)}, 1, false},
      {"two frames in one receive", {one + one}, 2, false},
      {"head alone, then the body", {one.substr(0, 10), one.substr(10)}, 1, false, true},
      {"empty body, then a frame", {Frame("") + one}, 1, false},
      {"body of 8192 bytes", {full.substr(0, 4000), full.substr(4000)}, 1, false},
      {"body of 8193 bytes", {Head('&', 8, 8193) + one}, 0, true},
      {"part index equal to the part count", {Head('&', 8, 0, 2, 2) + one}, 0, true},
      {"unknown start marker", {Head('%', 8, 0) + one}, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    main_.seen.clear();
    Connect();
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      Deliver(c.chunks[i]);
      // Nothing is handled before the frame's last byte.
      if (i + 1 < c.chunks.size()) {
        EXPECT_EQ(Restarts(), 0);
      }
      if (c.headAloneFirst && i == 0) {
        // The head has already been taken out of the receive buffer, leaving it empty, and the
        // client remembers that a body is due.
        EXPECT_EQ(client_->bodyPending, 1u);
        EXPECT_EQ(client_->recvCount, 0);
      }
    }
    EXPECT_EQ(Restarts(), c.restarts);
    EXPECT_EQ(client_->handle == INVALID_SOCKET, c.closed);
    EXPECT_EQ(ClosedNotices(), c.closed ? std::vector<WPARAM>{0} : std::vector<WPARAM>{});
    if (c.closed) {
      EXPECT_EQ(main_.Of(UM_LINK_CLOSED)[0].lParam, 1);
    }
    // Connect overwrites server_ for the next case and TearDown closes just the last one, so each
    // case closes its own end.
    closesocket(server_);
    server_ = INVALID_SOCKET;
    client_.reset();
    main_.Pump();  // the destroyed client's own close notice
  }
}

// Counts the receive calls of the read events and the write events.
class CountingClient : public TRealDataClnt {
 public:
  int Receive(void* buffer, int length, int flags) override {
    ++receives;
    return TRealDataClnt::Receive(buffer, length, flags);
  }
  void OnSend(int error) override {
    ++writeEvents;
    TRealDataClnt::OnSend(error);
  }
  int receives = 0;
  int writeEvents = 0;
};

// A read event that finds less than it asked for has taken all the socket held: it makes no
// further receive and re-arms nothing (no write event follows each quote), and the link still
// reads what comes next.
TEST_F(PushLinkTest, AShortReadEndsTheReadEvent) {
  Connect<CountingClient>();
  auto& client = static_cast<CountingClient&>(*client_);
  // Zeroed after the login so that only receives caused by the deliveries count.
  client.receives = 0;
  Deliver(Frame(Restart()));
  EXPECT_EQ(Restarts(), 1);
  EXPECT_EQ(client.receives, 1);
  client.writeEvents = 0;
  for (int quote = 0; quote < 3; ++quote) Deliver(Frame(Restart()));
  Deliver(Frame(Restart()) + Frame(Restart()));
  EXPECT_EQ(Restarts(), 6);
  // One receive for the first frame, three for the single quotes and one for the two frames sent
  // together: 5 receives for 6 restarts.
  EXPECT_EQ(client.receives, 5);
  EXPECT_EQ(client.writeEvents, 0);
  EXPECT_NE(client_->handle, INVALID_SOCKET);
}

TEST_F(PushLinkTest, SlowNetworkNoticeIsAskedOnceIn45MinutesUnlessSilenced) {
  kwin::testing::TestClock clock(SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 480);  // local 2026-01-07
  auto requestClient = std::make_unique<TNormalClnt>();
  CurrentUserRights.sessionId = kSession;
  SetNormalClnt(requestClient.get());
  const char* setting = "..\\cfg\\Setting.ini";
  ASSERT_TRUE(WritePrivateProfileStringA("Parameter", "EnableWebMsg", "1", setting));
  // Counts the queued message requests of type 3, in flight or waiting. The index is a BYTE
  // compared with !=, so the walk carries on from 255 to 0. Clearing the queue makes each step see
  // its own requests only.
  auto asked = [] {
    int n = 0;
    const RequestQueue& q = GetRequestQueue();
    for (BYTE i = q.inFlight; i != q.end; ++i) {
      n += q.items[i].kind == kReqMessages && q.items[i].messageType == 3;
    }
    ClearRequestQueue();
    return n;
  };
  Connect();
  // The steps share one clock, at minutes 0, 0, 1, 46, 90 and 91, so their order matters. The
  // silenced notice at 0 starts the 45 minutes, which holds back the one at 1. The request at 46
  // starts them anew, but the notice held back at 90 doesn't, so 91 asks again.
  struct Step {
    const char* name;
    const char* networkBlocked;
    ULONGLONG advanceMs;
    uint8_t marker;
    int asked;
    int slow;
  } steps[] = {
      {"silenced for today", "20260107", 0, '#', 0, 1},
      {"the next '&' clears the flag", "20260107", 0, '&', 0, 0},
      {"silenced until yesterday: within 45 minutes of the silenced one", "20260106", 60000, '#', 0, 1},
      {"45 minutes after it", "20260106", 45 * 60000, '#', 1, 1},
      {"again within 45 minutes", "0", 44 * 60000, '#', 0, 1},
      {"45 minutes on", "0", 60000, '#', 1, 1},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(WritePrivateProfileStringA("Parameter", "Networkblocked", s.networkBlocked, setting));
    clock.Advance(s.advanceMs);
    Deliver(Frame(Restart(), s.marker));
    EXPECT_EQ(asked(), s.asked);
    EXPECT_EQ(client_->slowNetwork, s.slow);
  }
  // The '#' frames were records like any other.
  EXPECT_EQ(Restarts(), static_cast<int>(std::size(steps)));
  // requestClient is a local that dies with this body, so the push link is destroyed and the
  // global pointer cleared before that.
  client_.reset();
  SetNormalClnt(nullptr);
}

TEST_F(PushLinkTest, CompressedBodiesRememberTheMethodThatWorked) {
  const Bytes list = Restart();
  // Each step starts from the method the one before it left: 2 after zlib, 1 after LZW. The
  // failing body leaves the 2 in place and closes the link, so it has to come last.
  struct Step {
    const char* name;
    Bytes body;
    int method;
    bool closed;
  } steps[] = {
      {"zlib while nothing worked yet", Zlib(list), 2, false},
      {"zlib again", Zlib(list), 2, false},
      {"LZW after zlib", Lzw(list), 1, false},
      {"zlib after LZW", Zlib(list), 2, false},
      {"neither", "not compressed at all", 2, true},
  };
  Connect();
  int restarts = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // Flag 0x80 in the head marks the body as compressed.
    Deliver(Frame(s.body, '&', 8, 0x80));
    restarts += s.closed ? 0 : 1;
    EXPECT_EQ(Restarts(), restarts);
    EXPECT_EQ(korlan::testing::PushDecompressionMethod(), s.method);
    EXPECT_EQ(client_->handle == INVALID_SOCKET, s.closed);
  }
}

TEST_F(PushLinkTest, NoticeClosesTheLinkOnlyForThisSession) {
  Connect();
  const Bytes text = "same user elsewhere";
  // The text is padded to 128 bytes, making a full body of 148. The restart frame behind it proves
  // that the link reads on after another session's notice.
  Deliver(Frame(U32(kSession + 1) + Bytes(16, '\0') + text + Bytes(128 - text.size(), '\0'), '&', '4') +
          Frame(Restart()));
  EXPECT_EQ(Restarts(), 1);
  EXPECT_TRUE(ClosedNotices().empty());

  // This body stops right after the 19-character text with no zero, so the string comparison below
  // also checks that the client terminates its copy.
  Deliver(Frame(U32(kSession) + Bytes(16, '\0') + text, '&', '4') + Frame(Restart()));
  EXPECT_EQ(Restarts(), 1);
  // The session notice (2) must arrive before the plain close (0), and the restart frame sent with
  // it goes unhandled.
  EXPECT_EQ(ClosedNotices(), (std::vector<WPARAM>{2, 0}));
  const auto closed = main_.Of(UM_LINK_CLOSED);
  EXPECT_STREQ(reinterpret_cast<const char*>(closed[0].notice + 20), text.c_str());
  EXPECT_EQ(closed[1].lParam, 1);
}

TEST_F(PushLinkTest, SubscribeHeartbeatAndDestruction) {
  Connect();
  auto* list = new EArray<STKMS>(8);
  EXPECT_EQ(client_->Subscribe(list, 0), 0);
  // The client keeps this very pointer, not a copy, so the list must stay alive while it is
  // subscribed.
  EXPECT_EQ(client_->subscription, list);
  const Bytes frame = Receive(1040);
  ASSERT_EQ(frame.size(), 1040u);
  // An empty list still sends the full 1030-byte body, all zeros.
  EXPECT_EQ(frame.substr(0, 10), Head('&', 'd', 1030));
  EXPECT_EQ(frame.substr(10), Bytes(1030, '\0'));

  EXPECT_EQ(client_->SendHeartbeat(), 1);
  // The explicit length is needed because the literal contains zero bytes. 0x26 is '&', followed
  // by command 1, one part, index 0 and an empty body.
  EXPECT_EQ(Receive(10), Bytes("\x26\x01\x01\x00\x00\x00\x00\x00\x00\x00", 10));

  client_.reset();
  PumpUntil(main_, [&] { return !ClosedNotices().empty(); });
  EXPECT_EQ(ClosedNotices(), std::vector<WPARAM>{0});
  EXPECT_EQ(main_.Of(UM_LINK_CLOSED)[0].lParam, 1);
}

// The main form's stand-in that posts itself a message from the first quote it is handed, and
// notes how many quotes it had been handed when that message is served.
class MarkingWindow : public EWnd {
 public:
  static constexpr UINT kMark = WM_USER + 77;
  MarkingWindow() { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == UM_DATA_NOTIFY && wParam == 0x10005) {
      // The mark queues behind the work in progress. If the whole flood were handled in one event,
      // it would be served only after the last quote.
      if (quotes++ == 0) PostMessageA(hwnd, kMark, 0, 0);
      return 0;
    }
    if (msg == kMark) {
      quotesAtMark = quotes;
      return 0;
    }
    return EWnd::WindowProc(msg, wParam, lParam);
  }
  int quotes = 0;
  // Stays -1 if the mark is never served, which fails the test's check for a value above 0.
  int quotesAtMark = -1;
};

// A flood larger than one read event may take is applied whole, each instrument ending on its
// last quote, and what was posted meanwhile is served between the events.
TEST_F(PushLinkTest, AFloodIsReadInBoundedEventsAndAppliedWhole) {
  constexpr int kMarketId = 2100, kRows = 3;
  MKTINFO info{};
  info.marketId = kMarketId;
  std::strcpy(info.shortName, "FL");
  std::strcpy(info.extension, "qx");
  info.capacity = kRows;
  info.typeCount = 1;
  info.types[0].typeCode = 100;
  auto market = std::make_unique<TMarketData>(0, info);
  for (int row = 0; row < kRows; ++row) std::snprintf(market->NameTable[row].code, 21, "FL%d", row);
  market->InstrumentCount = kRows;
  // Comes after the codes are filled in, since the rows are looked up by them.
  market->IndexRows(0, kRows);
  MarketCount = 1;
  MarketTable[0] = market.get();

  // 1-level quotes (type 1, 83 bytes), a frame of 8000 bytes at most, six frames.
  auto quote = [&](int row, int32_t last) {
    // The body adds up to 83 bytes: 42 up to the code, 21 for the code and 20 for the one price
    // level. With its head a record takes 85.
    Bytes b = U16(kMarketId) + U32(93000);
    for (int32_t v : {last + 5, last - 5, last}) b += U32(static_cast<uint32_t>(v));
    const double volume = last;
    b += Bytes(reinterpret_cast<const char*>(&volume), 8) + U32(0) + Bytes(8, '\0') + Bytes(4, '\0');
    char code[21] = {};
    std::snprintf(code, sizeof code, "FL%d", row);
    b += Bytes(code, 21) + U32(0) + U32(last - 1) + U32(1) + U32(last + 1) + U32(1);
    return Record(1, b);
  };
  Bytes flood;
  int sent = 0;
  int32_t lastOf[kRows] = {};
  for (int f = 0; f < 6; ++f) {
    Bytes list;
    // 94 records of 85 bytes make 7990, so each frame is 8000 bytes with its head, and six carry
    // 564 quotes in 48000 bytes. The rows end on 1561, 1562 and 1563.
    while (list.size() + 85 <= 8000) {
      const int row = sent % kRows;
      lastOf[row] = 1000 + sent++;
      list += quote(row, lastOf[row]);
    }
    flood += Frame(list);
  }

  // With one receive per event the flood must span several events, leaving gaps in which the mark
  // can be served.
  korlan::testing::SetPushReceivesPerEvent(1);
  Connect();
  MarkingWindow window;
  client_->SetMainWindow(window.hwnd);
  Deliver(flood);
  korlan::testing::SetPushReceivesPerEvent(0);

  EXPECT_EQ(window.quotes, sent);
  for (int row = 0; row < kRows; ++row) EXPECT_EQ(Val(market->RealData[row].last), lastOf[row]) << row;
  EXPECT_GT(window.quotesAtMark, 0);
  // Equality would mean that the posted message had to wait for the whole flood.
  EXPECT_LT(window.quotesAtMark, sent);
  // The client goes before the window it notifies and the market it updates; the global table then
  // drops its raw pointer before market frees the object.
  client_.reset();
  MarketTable[0] = nullptr;
  MarketCount = 0;
}

}  // namespace
