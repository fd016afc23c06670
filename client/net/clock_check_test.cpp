// The clock check: NTP time stamps, the SNTP exchange against a responder on loopback that
// answers as the case says, and the warnings that follow from the offset and the zone.
#include "client/net/clock_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "platform/win32/error.h"
#include "platform/win32/time.h"
#include "platform/win32/winsock.h"

namespace {

// Builds the reply to a 48-byte request; returns its length, or 0 to stay silent.
using ReplyMaker = std::function<int(const BYTE* request, BYTE* reply)>;

// A one-shot SNTP responder on 127.0.0.1 at a port the system chose.
class Responder {
 public:
  explicit Responder(ReplyMaker maker, DWORD waitMs = 3000) : maker_(std::move(maker)) {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int n = sizeof a;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    DWORD wait = waitMs;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Responder() {
    if (thread_.joinable()) thread_.join();
    closesocket(socket_);
  }
  int port() const { return port_; }
  // Whether a request came, once the responder has waited for it.
  bool Asked() {
    if (thread_.joinable()) thread_.join();
    return asked_;
  }

 private:
  void Serve() {
    BYTE request[128];
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int n = recvfrom(socket_, reinterpret_cast<char*>(request), sizeof request, 0,
                           reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n != 48) return;
    asked_ = true;
    BYTE reply[128] = {};
    const int length = maker_(request, reply);
    if (length > 0) {
      sendto(socket_, reinterpret_cast<const char*>(reply), length, 0,
             reinterpret_cast<const sockaddr*>(&from), fromLength);
    }
  }

  ReplyMaker maker_;
  std::atomic<bool> asked_{false};
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
};

// A server reply whose clock is offset seconds ahead of the request's stamp.
ReplyMaker ServerAhead(double offset) {
  return [offset](const BYTE* request, BYTE* reply) {
    reply[0] = 0x1C;  // version 3, server
    reply[1] = 2;
    std::memcpy(reply + 24, request + 40, 8);
    const NtpTime t = NtpTime::FromNetwork(request + 40).Plus(offset);
    t.ToNetwork(reply + 32);
    t.ToNetwork(reply + 40);
    return 48;
  };
}

// ServerAhead(600) with one change.
ReplyMaker Spoilt(const std::function<int(BYTE* reply)>& spoil) {
  return [spoil](const BYTE* request, BYTE* reply) {
    ServerAhead(600)(request, reply);
    return spoil(reply);
  };
}

SYSTEMTIME Utc(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
  SYSTEMTIME t{};
  t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi, t.wSecond = s;
  t.wMilliseconds = ms;
  return t;
}

TEST(NtpTime, StampsOfKnownDatesAndTheirWayBack) {
  EXPECT_EQ(NtpTime::FromSystemTime(Utc(1900, 1, 1, 0, 0, 0, 0)).value, 0u);
  EXPECT_EQ(NtpTime::FromSystemTime(Utc(2000, 1, 1, 0, 0, 0, 0)).value,
            static_cast<uint64_t>(36524u * 86400u) << 32);
  const NtpTime ms999 = NtpTime::FromSystemTime(Utc(2026, 12, 15, 21, 30, 5, 999));
  EXPECT_EQ(static_cast<uint32_t>(ms999.value),
            static_cast<uint32_t>(std::llround(999 * 4294967296.0 / 1000)));
  const SYSTEMTIME back = ms999.ToSystemTime();
  EXPECT_EQ(back.wYear, 2026);
  EXPECT_EQ(back.wMonth, 12);
  EXPECT_EQ(back.wDay, 15);
  EXPECT_EQ(back.wHour, 21);
  EXPECT_EQ(back.wMinute, 30);
  EXPECT_EQ(back.wSecond, 5);
  EXPECT_EQ(back.wMilliseconds, 999);
  EXPECT_EQ(back.wDayOfWeek, 2);  // a Tuesday
  EXPECT_EQ(NtpTime::FromSystemTime(Utc(2000, 1, 1, 0, 0, 0, 0)).ToSystemTime().wDayOfWeek, 6);
  // Leap days and the turn of a century survive the way there and back.
  for (SYSTEMTIME t : {Utc(2000, 2, 29, 23, 59, 59, 0), Utc(2024, 3, 1, 0, 0, 0, 500),
                       Utc(1999, 12, 31, 12, 0, 0, 1)}) {
    const SYSTEMTIME b = NtpTime::FromSystemTime(t).ToSystemTime();
    EXPECT_EQ(std::memcmp(&t.wYear, &b.wYear, 4), 0) << t.wYear;  // year and month
    EXPECT_EQ(b.wDay, t.wDay) << t.wYear;
    EXPECT_EQ(b.wMilliseconds, t.wMilliseconds) << t.wYear;
  }
}

TEST(NtpTime, DifferencesAndSumsBothWays) {
  const NtpTime a = NtpTime::FromSystemTime(Utc(2026, 1, 1, 0, 0, 0, 0));
  const NtpTime b = a.Plus(-600.25);
  EXPECT_NEAR(NtpTime::Difference(a, b), 600.25, 1e-6);
  EXPECT_NEAR(NtpTime::Difference(b, a), -600.25, 1e-6);
  EXPECT_NEAR(NtpTime::Difference(b.Plus(600.25), a), 0, 1e-6);
  BYTE wire[8];
  a.Plus(0.5).ToNetwork(wire);
  EXPECT_EQ(wire[4], 0x7F);  // the fraction follows the seconds, big-endian
  EXPECT_EQ(NtpTime::FromNetwork(wire).value, a.Plus(0.5).value);
}

// The sockets of the layer, started as the start-up starts them.
class SntpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};

struct ReplyCase {
  const char* what;
  ReplyMaker maker;
  bool ok;
  DWORD error;
};

TEST_F(SntpTest, OnlyAWholeServerAnswerToThisRequestCounts) {
  kwin::testing::TestClock clock(Utc(2026, 12, 15, 8, 0, 0, 0), 480);
  const ReplyCase cases[] = {
      {"good reply, server 600 s ahead", ServerAhead(600), true, 0},
      {"with an authenticator", Spoilt([](BYTE*) { return 68; }), true, 0},
      {"47 bytes", Spoilt([](BYTE*) { return 47; }), false, ERROR_INVALID_DATA},
      {"a 12-byte stub", Spoilt([](BYTE*) { return 12; }), false, ERROR_INVALID_DATA},
      {"client mode", Spoilt([](BYTE* r) { r[0] = 0x1B; return 48; }), false, ERROR_INVALID_DATA},
      {"broadcast mode", Spoilt([](BYTE* r) { r[0] = 0x1D; return 48; }), false, ERROR_INVALID_DATA},
      {"kiss of death", Spoilt([](BYTE* r) { r[1] = 0; return 48; }), false, ERROR_INVALID_DATA},
      {"unsynchronised", Spoilt([](BYTE* r) { r[1] = 16; return 48; }), false, ERROR_INVALID_DATA},
      {"zero receive stamp", Spoilt([](BYTE* r) { std::memset(r + 32, 0, 8); return 48; }), false,
       ERROR_INVALID_DATA},
      {"zero transmit stamp", Spoilt([](BYTE* r) { std::memset(r + 40, 0, 8); return 48; }), false,
       ERROR_INVALID_DATA},
      {"another request's originate stamp", Spoilt([](BYTE* r) { r[31] ^= 1; return 48; }), false,
       ERROR_INVALID_DATA},
      {"no answer", [](const BYTE*, BYTE*) { return 0; }, false, WSAETIMEDOUT},
  };
  for (const ReplyCase& c : cases) {
    Responder responder(c.maker);
    SntpResult r;
    SetLastError(0);
    const int timeout = 300;
    EXPECT_EQ(SntpQuery(timeout, "127.0.0.1", r, responder.port()), c.ok) << c.what;
    if (c.ok) {
      EXPECT_NEAR(r.clockOffset, 600, 1e-6) << c.what;
      EXPECT_EQ(r.stratum, 2) << c.what;
    } else {
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
  }
}

TEST_F(SntpTest, UnknownHostFails) {
  SntpResult r;
  EXPECT_FALSE(SntpQuery(300, "", r, 123));
}

struct CheckCase {
  int localOffsetMinutes;
  double serverAhead;  // NAN: no time server answers
  bool zoneWarning;
  const char* clockText;  // GBK words of the clock warning, null for none
};

TEST_F(SntpTest, WarnsOfTheZoneAndOfAnOffsetFromFiveMinutesToAnHour) {
  const CheckCase cases[] = {
      {480, 299, false, nullptr},
      {480, 300, false, "慢300秒"},
      {480, -600, false, "快600秒"},
      {480, 3599, false, "慢3599秒"},
      {480, 3600, false, nullptr},
      {480, NAN, false, nullptr},
      {540, 0.5, true, nullptr},
      {0, -900, true, nullptr},
      {540, NAN, true, nullptr},
  };
  for (const CheckCase& c : cases) {
    kwin::testing::TestClock clock(Utc(2026, 12, 15, 8, 0, 0, 0), c.localOffsetMinutes);
    const std::string at = std::to_string(c.localOffsetMinutes) + " / " + std::to_string(c.serverAhead);
    Responder responder(std::isnan(c.serverAhead) ? ReplyMaker([](const BYTE*, BYTE*) { return 0; })
                                                  : ServerAhead(c.serverAhead),
                        1000);
    const std::vector<ClockWarning> warnings =
        CheckClockAndZone("127.0.0.1", responder.port(), 300);
    // Outside UTC+8 the time server is not asked at all.
    EXPECT_EQ(responder.Asked(), !c.zoneWarning) << at;
    size_t k = 0;
    if (c.zoneWarning) {
      ASSERT_GT(warnings.size(), k) << at;
      EXPECT_NE(warnings[k].text.find("东8区"), std::string::npos) << at;
      ++k;
    }
    if (c.clockText) {
      ASSERT_GT(warnings.size(), k) << at;
      EXPECT_NE(warnings[k].text.find(c.clockText), std::string::npos) << at;
      ++k;
    }
    EXPECT_EQ(warnings.size(), k) << at;
    for (const ClockWarning& w : warnings) {
      EXPECT_EQ(w.caption, "提示");
      EXPECT_EQ(w.text.substr(w.text.size() - 2), "  ");
    }
  }
}

}  // namespace
