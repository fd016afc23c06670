#include "platform/win32/winsock.h"

#include <gtest/gtest.h>

#include "platform/win32/error.h"

namespace {

TEST(Winsock, StartupVersionsAndCleanupCount) {
  struct Case {
    WORD requested;
    int result;
    WORD version;
  } cases[] = {
      {MAKEWORD(2, 2), 0, MAKEWORD(2, 2)}, {MAKEWORD(1, 1), 0, MAKEWORD(1, 1)},
      {MAKEWORD(2, 0), 0, MAKEWORD(2, 0)}, {MAKEWORD(3, 0), 0, MAKEWORD(2, 2)},
      {MAKEWORD(2, 9), 0, MAKEWORD(2, 2)}, {MAKEWORD(0, 5), WSAVERNOTSUPPORTED, 0},
  };
  int started = 0;
  for (const Case& c : cases) {
    WSADATA data{};
    EXPECT_EQ(WSAStartup(c.requested, &data), c.result) << std::hex << c.requested;
    if (c.result != 0) continue;
    ++started;
    EXPECT_EQ(data.wVersion, c.version) << std::hex << c.requested;
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
  }
  EXPECT_EQ(WSAStartup(MAKEWORD(2, 2), nullptr), WSAEFAULT);
  for (int i = 0; i < started; ++i) EXPECT_EQ(WSACleanup(), 0) << i;
  EXPECT_EQ(WSACleanup(), SOCKET_ERROR) << "every start was undone";
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

}  // namespace
