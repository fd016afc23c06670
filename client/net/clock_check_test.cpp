// The clock check: NTP time stamps, the SNTP exchange against a responder on loopback that
// answers as the case says, and the questions, reports and changes that follow from the offset
// and the zone (the system's clock and zone only ever through the recorder).
#include "client/net/clock_check.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "client/foundation/util_data.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/system_clock.h"
#include "platform/win32/time.h"
#include "platform/win32/winsock.h"

namespace {

// Builds the reply to a 48-byte request; returns its length, or 0 to stay silent.
using ReplyMaker = std::function<int(const BYTE* request, BYTE* reply)>;

// An SNTP responder on 127.0.0.1 at a port the system chose. It answers every request until
// Finish, which also tells how many came.
class Responder {
 public:
  explicit Responder(ReplyMaker maker) : maker_(std::move(maker)) {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_EQ(bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    int n = sizeof a;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~Responder() { Finish(); }
  int port() const { return port_; }
  // Stops the responder with a one-byte datagram of its own and returns the requests served.
  int Finish() {
    if (thread_.joinable()) {
      SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = inet_addr("127.0.0.1");
      a.sin_port = htons(static_cast<USHORT>(port_));
      sendto(s, "x", 1, 0, reinterpret_cast<const sockaddr*>(&a), sizeof a);
      closesocket(s);
      thread_.join();
      closesocket(socket_);
    }
    return asked_;
  }

 private:
  void Serve() {
    for (;;) {
      BYTE request[128];
      sockaddr_in from{};
      int fromLength = sizeof from;
      const int n = recvfrom(socket_, reinterpret_cast<char*>(request), sizeof request, 0,
                             reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n != 48) return;
      ++asked_;
      BYTE reply[128] = {};
      const int length = maker_(request, reply);
      if (length > 0) {
        sendto(socket_, reinterpret_cast<const char*>(reply), length, 0,
               reinterpret_cast<const sockaddr*>(&from), fromLength);
      }
    }
  }

  ReplyMaker maker_;
  std::atomic<int> asked_{0};
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
  std::thread thread_;
};

// A loopback port nobody listens on: a query there is refused at once.
int ClosedPort() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int n = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  closesocket(s);
  return ntohs(a.sin_port);
}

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
    // A server that answers is waited for as long as the terminal waits; only the silent one
    // runs out a short limit.
    const int timeout = c.error == WSAETIMEDOUT ? 100 : 5000;
    EXPECT_EQ(SntpQuery(timeout, "127.0.0.1", r, responder.port()), c.ok) << c.what;
    if (c.ok) {
      EXPECT_NEAR(r.clockOffset, 600, 1e-6) << c.what;
      EXPECT_EQ(r.stratum, 2) << c.what;
    } else {
      EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
  }
}

TEST_F(SntpTest, NoHostOrAClosedPortFails) {
  SntpResult r;
  EXPECT_FALSE(SntpQuery(5000, "", r, 123));
  SetLastError(0);
  EXPECT_FALSE(SntpQuery(5000, "127.0.0.1", r, ClosedPort()));
  EXPECT_EQ(GetLastError(), DWORD(WSAECONNREFUSED));
}

constexpr double kNoServer = NAN;

struct CheckCase {
  const char* what;
  int localOffsetMinutes;
  double serverAhead;      // kNoServer: nobody answers
  int answer;              // to the question, when one is asked
  bool permitted;          // whether the system lets the change be made
  const char* question;    // words of the question asked, null for none
  const char* report;      // words of the box that follows, null for none
  int queries;             // requests the time server saw
  bool zoneSet;            // a zone change asked for
  double clockMovedBy;     // seconds the clock was asked to move; kNoServer: not asked
};

TEST_F(SntpTest, AsksToSwitchTheZoneOrToCorrectAClockFromFiveMinutesToAnHourOff) {
  const CheckCase cases[] = {
      {"in the zone, 299 s off", 480, 299, IDYES, true, nullptr, nullptr, 1, false, kNoServer},
      {"300 s slow, corrected", 480, 300, IDYES, true, "是否自动调整", "调整系统时间成功", 1, false, 300},
      {"600 s fast, declined", 480, -600, IDNO, true, "是否自动调整", nullptr, 1, false, kNoServer},
      {"3599 s slow, not allowed", 480, 3599, IDYES, false, "是否自动调整", "调整系统时间失败", 1,
       false, 3599},
      {"an hour off", 480, 3600, IDYES, true, nullptr, nullptr, 1, false, kNoServer},
      {"in the zone, no server", 480, kNoServer, IDYES, true, nullptr, nullptr, 0, false, kNoServer},
      {"UTC+9, declined", 540, 0.5, IDNO, true, "是否调整时区", nullptr, 0, false, kNoServer},
      {"UTC+9, switched, clock set at once", 540, 0.5, IDYES, true, "是否调整时区", "调整时区成功", 1,
       true, 0.5},
      {"UTC, switched, clock far off", 0, -90000, IDYES, true, "是否调整时区", "调整时区成功", 1, true,
       -90000},
      {"UTC+9, switched, no server", 540, kNoServer, IDYES, true, "是否调整时区", "调整时区成功", 0,
       true, kNoServer},
      {"UTC, not allowed", 0, 10, IDYES, false, "是否调整时区", "调整时区失败", 0, true, kNoServer},
  };
  const SYSTEMTIME now = Utc(2026, 12, 15, 8, 0, 0, 0);
  for (const CheckCase& c : cases) {
    kwin::testing::TestClock clock(now, c.localOffsetMinutes);
    kwin::testing::MessageBoxRecorder boxes;
    kwin::testing::SystemTimeRecorder system(c.permitted);
    boxes.QueueAnswer(c.answer);
    const bool silent = std::isnan(c.serverAhead);
    Responder responder(ServerAhead(silent ? 0 : c.serverAhead));
    RunClockCheck("127.0.0.1", silent ? ClosedPort() : responder.port(), 5000);
    EXPECT_EQ(responder.Finish(), c.queries) << c.what;

    const auto shown = boxes.Boxes();
    size_t k = 0;
    if (c.question) {
      ASSERT_GT(shown.size(), k) << c.what;
      EXPECT_NE(shown[k].text.find(c.question), std::string::npos) << c.what;
      EXPECT_EQ(shown[k].caption, "提示") << c.what;
      EXPECT_EQ(shown[k].type, UINT(MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST)) << c.what;
      ++k;
    }
    if (c.report) {
      ASSERT_GT(shown.size(), k) << c.what;
      EXPECT_NE(shown[k].text.find(c.report), std::string::npos) << c.what;
      const bool failed = c.permitted == false;
      EXPECT_EQ(shown[k].caption, failed ? "警告" : "提示") << c.what;
      EXPECT_EQ(shown[k].type & MB_ICONMASK, failed ? MB_ICONWARNING : MB_ICONINFORMATION) << c.what;
      ++k;
    }
    EXPECT_EQ(shown.size(), k) << c.what;
    for (const auto& b : shown) {
      EXPECT_EQ(b.text.substr(b.text.size() - 2), "  ") << c.what;
      EXPECT_TRUE(b.type & MB_TOPMOST) << c.what;
    }

    const auto changes = system.Changes();
    size_t m = 0;
    if (c.zoneSet) {
      ASSERT_GT(changes.size(), m) << c.what;
      EXPECT_TRUE(changes[m].zone) << c.what;
      EXPECT_EQ(changes[m].zoneName, "China Standard Time") << c.what;
      ++m;
    }
    if (!std::isnan(c.clockMovedBy)) {
      ASSERT_GT(changes.size(), m) << c.what;
      EXPECT_FALSE(changes[m].zone) << c.what;
      const SYSTEMTIME want = NtpTime::FromSystemTime(now).Plus(c.clockMovedBy).ToSystemTime();
      EXPECT_EQ(std::memcmp(&changes[m].utc, &want, sizeof want), 0) << c.what;
      ++m;
    }
    EXPECT_EQ(changes.size(), m) << c.what;
  }
}

TEST(ClockCheckTest, TheTimeServerIsTheSettingAloneWithAnOptionalPort) {
  struct Case {
    const char* setting;
    const char* host;
    int port;
  } const cases[] = {
      {"", "", 123},
      {"time.example", "time.example", 123},
      {"127.0.0.1:40123", "127.0.0.1", 40123},
      {"127.0.0.1:0", "", 0},
      {"127.0.0.1:x", "", 0},
      {"127.0.0.1:70000", "", 0},
  };
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  char savedUserPath[sizeof UserPath];
  std::memcpy(savedUserPath, UserPath, sizeof UserPath);
  std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  for (const Case& c : cases) {
    WritePrivateProfileStringA("Parameter", "TimeServer", c.setting, "..\\cfg\\Setting.ini");
    const TimeServerAddress a = TimeServer();
    EXPECT_EQ(a.host, c.host) << c.setting;
    EXPECT_EQ(a.port, c.port) << c.setting;
  }
  std::memcpy(UserPath, savedUserPath, sizeof UserPath);
}

}  // namespace
