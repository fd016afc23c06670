// The simulator's time server against the terminal's own SNTP query.
#include "tools/quote_sim/time_responder.h"

#include <gtest/gtest.h>

#include <cstring>

#include "client/net/clock_check.h"
#include "platform/win32/time.h"
#include "platform/win32/winsock.h"

namespace {

class TimeResponderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(0x0202, &data), 0);
  }
  void TearDown() override { WSACleanup(); }
};

SYSTEMTIME Utc(WORD y, WORD mo, WORD d, WORD h, WORD mi) {
  SYSTEMTIME t{};
  t.wYear = y, t.wMonth = mo, t.wDay = d, t.wHour = h, t.wMinute = mi;
  return t;
}

TEST_F(TimeResponderTest, AnswersTheClockCheckWithItsOwnClock) {
  const SYSTEMTIME local = Utc(2026, 12, 16, 1, 0);
  kwin::testing::TestClock clock(local, 480);
  // The responder's clock runs ten minutes and a half second ahead of the terminal's.
  const uint64_t ahead = NtpTime::FromSystemTime(local).Plus(600.5).value;
  quote_sim::TimeResponder responder([ahead] { return ahead; });
  ASSERT_TRUE(responder.Start(0));
  ASSERT_NE(responder.port(), 0);
  SntpResult r;
  ASSERT_TRUE(SntpQuery(5000, "127.0.0.1", r, responder.port()));
  EXPECT_NEAR(r.clockOffset, 600.5, 1e-6);
  EXPECT_EQ(r.stratum, 1);
  EXPECT_EQ(r.leapIndicator, 0);
  EXPECT_EQ(responder.answered(), 1);
}

TEST_F(TimeResponderTest, OnlyClientRequestsAreAnswered) {
  quote_sim::TimeResponder responder;
  ASSERT_TRUE(responder.Start(0));
  SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  a.sin_port = htons(responder.port());
  ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  BYTE packet[48] = {};
  packet[0] = 0x1C;  // a server's answer
  packet[47] = 1;
  send(s, reinterpret_cast<const char*>(packet), 48, 0);
  send(s, reinterpret_cast<const char*>(packet), 20, 0);  // too short
  packet[0] = 0x23;  // version 4, client
  packet[47] = 2;
  send(s, reinterpret_cast<const char*>(packet), 48, 0);
  // The first answer that comes is the one to the client request.
  BYTE reply[68] = {};
  ASSERT_EQ(recv(s, reinterpret_cast<char*>(reply), sizeof reply, 0), 48);
  EXPECT_EQ(reply[0], 0x24);  // version 4, server
  EXPECT_EQ(reply[31], 2);    // its originate stamp is the request's transmit stamp
  EXPECT_NE(std::memcmp(reply + 40, "\0\0\0\0\0\0\0\0", 8), 0);
  EXPECT_EQ(responder.answered(), 1);
  closesocket(s);
  responder.Stop();
  EXPECT_EQ(responder.port(), 0);
}

}  // namespace
