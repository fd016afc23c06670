#include "platform/win32/winsock.h"

#include <gtest/gtest.h>

#include "platform/testing/thread_state.h"
#include "platform/win32/error.h"
#include "platform/win32/sync.h"
#include "platform/win32/time.h"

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

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>
#include <cstring>
#include <string>
#include <thread>

namespace {

class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
  }
  void TearDown() override {
    for (SOCKET s : open_) closesocket(s);
    WSACleanup();
  }
  SOCKET Track(SOCKET s) {
    if (s != INVALID_SOCKET) open_.push_back(s);
    return s;
  }
  static sockaddr_in Loopback(USHORT port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    return a;
  }
  // A listening socket on a free loopback port.
  SOCKET Listener(USHORT* port) {
    SOCKET s = Track(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = Loopback(0);
    EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    EXPECT_EQ(listen(s, 8), 0);
    int length = sizeof(a);
    EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&a), &length), 0);
    *port = ntohs(a.sin_port);
    return s;
  }
  // A connected client and the server's end of it.
  void Pair(SOCKET* client, SOCKET* server) {
    USHORT port;
    SOCKET l = Listener(&port);
    *client = Track(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in a = Loopback(port);
    ASSERT_EQ(connect(*client, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    sockaddr_in peer;
    int length = sizeof(peer);
    *server = Track(accept(l, reinterpret_cast<sockaddr*>(&peer), &length));
    ASSERT_NE(*server, INVALID_SOCKET);
    EXPECT_EQ(peer.sin_addr.s_addr, inet_addr("127.0.0.1"));
  }
  std::vector<SOCKET> open_;
};

TEST(WinsockErrors, ErrnoMapsToWindowsCodes) {
  struct Case {
    int err;
    int wsa;
  } cases[] = {
      {0, 0},
      {EAGAIN, WSAEWOULDBLOCK},
      {EINPROGRESS, WSAEINPROGRESS},
      {ECONNREFUSED, WSAECONNREFUSED},
      {ECONNRESET, WSAECONNRESET},
      {EPIPE, WSAECONNRESET},
      {ETIMEDOUT, WSAETIMEDOUT},
      {EBADF, WSAENOTSOCK},
      {ENOTSOCK, WSAENOTSOCK},
      {EADDRINUSE, WSAEADDRINUSE},
      {ENOTCONN, WSAENOTCONN},
      {EHOSTUNREACH, WSAEHOSTUNREACH},
      {ENETUNREACH, WSAENETUNREACH},
      {EMFILE, WSAEMFILE},
      {ENOBUFS, WSAENOBUFS},
      {ENOPROTOOPT, WSAENOPROTOOPT},
      {EINVAL, WSAEINVAL},
      {ENOENT, WSAEINVAL},  // nothing closer
  };
  for (const Case& c : cases) EXPECT_EQ(kwin::WsaErrorFromErrno(c.err), c.wsa) << c.err;
}

TEST(WinsockErrors, CallsBeforeStartupFail) {
  EXPECT_EQ(socket(AF_INET, SOCK_STREAM, 0), INVALID_SOCKET);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
  EXPECT_EQ(gethostbyname("127.0.0.1"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(WinsockText, AddressesAndByteOrder) {
  struct Case {
    const char* text;
    ULONG hostOrder;  // INADDR_NONE for no address
  } cases[] = {
      {"127.0.0.1", 0x7f000001}, {"10.1.2.3", 0x0a010203}, {"0x7f.1", 0x7f000001},
      {"010.0.0.1", 0x08000001}, {"1.2.3", 0x01020003},    {"", INADDR_NONE},
      {"1.2.3.256", INADDR_NONE}, {"host.example", INADDR_NONE},
  };
  for (const Case& c : cases) {
    ULONG a = inet_addr(c.text);
    EXPECT_EQ(a == INADDR_NONE ? INADDR_NONE : ntohl(a), c.hostOrder) << c.text;
  }
  in_addr a;
  a.s_addr = htonl(0xC0A80A01);
  EXPECT_STREQ(inet_ntoa(a), "192.168.10.1");
  EXPECT_EQ(a.S_un.S_un_b.s_b1, 192);
  EXPECT_EQ(htons(0x1234), 0x3412);
  EXPECT_EQ(ntohl(htonl(0x01020304)), 0x01020304u);
}

TEST(WinsockSets, WindowsFormMacros) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(7, &set);
  FD_SET(3, &set);
  FD_SET(7, &set);  // no duplicate
  FD_SET(9, &set);
  EXPECT_EQ(set.fd_count, 3u);
  FD_CLR(3, &set);
  ASSERT_EQ(set.fd_count, 2u);
  EXPECT_EQ(set.fd_array[0], 7);
  EXPECT_EQ(set.fd_array[1], 9);
  EXPECT_TRUE(FD_ISSET(9, &set));
  EXPECT_FALSE(FD_ISSET(3, &set));
  for (int i = 0; i < FD_SETSIZE + 5; ++i) FD_SET(100 + i, &set);
  EXPECT_EQ(set.fd_count, static_cast<UINT>(FD_SETSIZE));
}

TEST_F(SocketTest, BlockingTransferWithTimeouts) {
  SOCKET client, server;
  Pair(&client, &server);
  DWORD ms = 150;
  ASSERT_EQ(setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms), sizeof(ms)), 0);
  DWORD back = 0;
  int length = sizeof(back);
  ASSERT_EQ(getsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&back), &length), 0);
  EXPECT_EQ(back, 150u);

  char buffer[16];
  EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), SOCKET_ERROR) << "nothing was sent";
  EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

  ASSERT_EQ(send(server, "hello", 5, 0), 5);
  ULONG readable = 0;
  fd_set rd;
  FD_ZERO(&rd);
  FD_SET(client, &rd);
  timeval tv{2, 0};
  ASSERT_EQ(select(0, &rd, nullptr, nullptr, &tv), 1);
  ASSERT_EQ(ioctlsocket(client, FIONREAD, &readable), 0);
  EXPECT_EQ(readable, 5u);
  EXPECT_EQ(recv(client, buffer, sizeof(buffer), MSG_PEEK), 5);
  EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  // Peer gone: end of stream, then sends fail with a Windows code, not a signal.
  closesocket(server);
  open_.erase(std::find(open_.begin(), open_.end(), server));
  EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), 0);
  int result = 0;
  for (int i = 0; i < 50 && result != SOCKET_ERROR; ++i) result = send(client, "x", 1, 0);
  EXPECT_EQ(result, SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

TEST_F(SocketTest, NonBlockingAndSelect) {
  SOCKET client, server;
  Pair(&client, &server);
  ULONG on = 1;
  ASSERT_EQ(ioctlsocket(client, FIONBIO, &on), 0);
  char buffer[4];
  EXPECT_EQ(recv(client, buffer, sizeof(buffer), 0), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

  fd_set rd, wr;
  FD_ZERO(&rd);
  FD_ZERO(&wr);
  FD_SET(client, &rd);
  FD_SET(client, &wr);
  timeval zero{0, 0};
  EXPECT_EQ(select(0, &rd, &wr, nullptr, &zero), 1) << "writable, not readable";
  EXPECT_EQ(rd.fd_count, 0u);
  EXPECT_TRUE(FD_ISSET(client, &wr));
  fd_set none;
  FD_ZERO(&none);
  EXPECT_EQ(select(0, &none, nullptr, nullptr, &zero), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

  // A refused non-blocking connect: WSAEWOULDBLOCK, then the except set.
  USHORT port;
  SOCKET gone = Listener(&port);
  closesocket(gone);
  open_.erase(std::find(open_.begin(), open_.end(), gone));
  SOCKET s = Track(socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
  sockaddr_in a = Loopback(port);
  int r = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  if (r == SOCKET_ERROR) {
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    fd_set ex;
    FD_ZERO(&wr);
    FD_ZERO(&ex);
    FD_SET(s, &wr);
    FD_SET(s, &ex);
    timeval tv{2, 0};
    EXPECT_EQ(select(0, nullptr, &wr, &ex, &tv), 1);
    EXPECT_TRUE(FD_ISSET(s, &ex));
    EXPECT_FALSE(FD_ISSET(s, &wr));
    int err = 0, length = sizeof(err);
    EXPECT_EQ(getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &length), 0);
    EXPECT_EQ(err, WSAECONNREFUSED);
  } else {
    ADD_FAILURE() << "a closed port accepted";
  }
}

TEST_F(SocketTest, ADatagramRefusalSeenBySelectIsTheNextReceivesError) {
  // A datagram port nobody serves once it is closed.
  SOCKET gone = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  sockaddr_in bound = Loopback(0);
  ASSERT_EQ(bind(gone, reinterpret_cast<sockaddr*>(&bound), sizeof(bound)), 0);
  int boundLength = sizeof(bound);
  ASSERT_EQ(getsockname(gone, reinterpret_cast<sockaddr*>(&bound), &boundLength), 0);
  const USHORT port = ntohs(bound.sin_port);
  closesocket(gone);
  for (bool withFrom : {false, true}) {
    SCOPED_TRACE(withFrom);
    SOCKET s = Track(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in a = Loopback(port);
    ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(send(s, "q", 1, 0), 1);
    fd_set rd;
    FD_ZERO(&rd);
    FD_SET(s, &rd);
    timeval tv{5, 0};
    ASSERT_EQ(select(0, &rd, nullptr, nullptr, &tv), 1);
    // Non-blocking, so a receive that lost the error fails the test instead of hanging it.
    ULONG on = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    char buffer[8];
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int r = withFrom ? recvfrom(s, buffer, sizeof(buffer), 0,
                                      reinterpret_cast<sockaddr*>(&from), &fromLength)
                           : recv(s, buffer, sizeof(buffer), 0);
    EXPECT_EQ(r, SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
    // Reported once: the next receive waits for data again.
    EXPECT_EQ(recv(s, buffer, sizeof(buffer), 0), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
  }
}

TEST_F(SocketTest, OptionsAndBadCalls) {
  SOCKET s = Track(socket(AF_INET, SOCK_STREAM, 0));
  struct Case {
    int level, name, value;
  } cases[] = {
      {IPPROTO_TCP, TCP_NODELAY, 1}, {SOL_SOCKET, SO_REUSEADDR, 1}, {SOL_SOCKET, SO_KEEPALIVE, 1},
      {SOL_SOCKET, SO_SNDTIMEO, 2500}, {SOL_SOCKET, SO_RCVTIMEO, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setsockopt(s, c.level, c.name, reinterpret_cast<const char*>(&c.value), 4), 0)
        << c.name;
    int v = -1, length = sizeof(v);
    EXPECT_EQ(getsockopt(s, c.level, c.name, reinterpret_cast<char*>(&v), &length), 0);
    EXPECT_EQ(v, c.value) << c.name;
  }
  char off = 0;  // one-byte booleans are taken as well
  EXPECT_EQ(setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &off, 1), 0);
  int v = -1, length = sizeof(v);
  EXPECT_EQ(getsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&v), &length), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(setsockopt(s, SOL_SOCKET, 0x7777, reinterpret_cast<char*>(&v), 4), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOPROTOOPT);
  ULONG n;
  EXPECT_EQ(ioctlsocket(s, 0x1234, &n), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
  EXPECT_EQ(closesocket(-5), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
  EXPECT_EQ(send(1, "x", 1, 0), SOCKET_ERROR) << "stdout is no socket";
  EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

TEST_F(SocketTest, ResolvesPerThread) {
  hostent* mine = gethostbyname("127.0.0.1");
  ASSERT_NE(mine, nullptr);
  ASSERT_EQ(mine->h_length, 4);
  hostent* theirs = nullptr;
  ULONG theirAddress = 0;
  std::thread worker([&] {
    theirs = gethostbyname("localhost");
    if (theirs) std::memcpy(&theirAddress, theirs->h_addr, 4);
  });
  worker.join();
  ASSERT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine) << "each thread has its own result";
  EXPECT_EQ(ntohl(theirAddress) >> 24, 127u);
  ULONG address;
  std::memcpy(&address, mine->h_addr_list[0], 4);
  EXPECT_EQ(address, inet_addr("127.0.0.1")) << "untouched by the other thread";
  EXPECT_EQ(mine->h_addr_list[1], nullptr);
  EXPECT_EQ(gethostbyname("no-such-host.invalid"), nullptr);
  EXPECT_EQ(WSAGetLastError(), WSAHOST_NOT_FOUND);
}

}  // namespace

namespace {

// closesocket on one thread ends the call another thread is blocked in, as on Windows.
TEST_F(SocketTest, CloseFromAnotherThreadEndsBlockedCalls) {
  // A call that the close does not end ends only by its own time-out, which says so.
  auto closeWhileBlocked = [](SOCKET s, auto call) {
    std::atomic<int> result{1};
    std::atomic<int> error{0};
    std::atomic<bool> returned{false};
    std::atomic<pid_t> tid{0};
    std::thread t([&] {
      tid = kwin::testing::CurrentThreadId();
      result = call();
      error = WSAGetLastError();
      returned = true;
    });
    while (tid.load() == 0) std::this_thread::yield();
    EXPECT_TRUE(kwin::testing::WaitUntilBlocked(tid, kwin::testing::kSocketWaits));
    EXPECT_FALSE(returned.load()) << "the call did not block";
    closesocket(s);
    t.join();
    EXPECT_NE(error.load(), WSAETIMEDOUT) << "the call waited out its time-out";
    return result.load();
  };

  SOCKET client, server;
  Pair(&client, &server);
  open_.erase(std::find(open_.begin(), open_.end(), client));
  DWORD limit = 30000;  // a receive the close does not end fails instead of hanging the test
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&limit), sizeof(limit));
  char byte;
  EXPECT_LE(closeWhileBlocked(client, [&] { return recv(client, &byte, 1, 0); }), 0) << "recv";

  // A listener whose accept queue is full drops further connection attempts, so the next
  // connect waits for an answer that never comes.
  SOCKET l = Track(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a = Loopback(0);
  ASSERT_EQ(bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  ASSERT_EQ(listen(l, 0), 0);
  int length = sizeof(a);
  ASSERT_EQ(getsockname(l, reinterpret_cast<sockaddr*>(&a), &length), 0);
  bool full = false;
  for (int i = 0; i < 8 && !full; ++i) {
    SOCKET filler = Track(socket(AF_INET, SOCK_STREAM, 0));
    DWORD ms = 300;
    setsockopt(filler, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&ms), sizeof(ms));
    full = connect(filler, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0;
  }
  ASSERT_TRUE(full) << "the accept queue never filled";
  SOCKET waiting = socket(AF_INET, SOCK_STREAM, 0);
  EXPECT_NE(closeWhileBlocked(waiting,
                              [&] {
                                return connect(waiting, reinterpret_cast<sockaddr*>(&a),
                                               sizeof(a));
                              }),
            0)
      << "connect";
}

}  // namespace
