#include "client/net/esock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/testing/thread_state.h"
#include "platform/win32/sync.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <thread>
#include <vector>

namespace {

// Records the events it receives; reads on FD_READ only when told to.
class ProbeSock : public ESock {
 public:
  void OnReceive(int error) override { events.push_back("read:" + std::to_string(error)); }
  void OnSend(int error) override { events.push_back("write:" + std::to_string(error)); }
  void OnOutOfBandData(int error) override { events.push_back("oob"); }
  void OnAccept(int error) override { events.push_back("accept"); }
  void OnConnect(int error) override { events.push_back("connect:" + std::to_string(error)); }
  void OnClose(int error) override {
    events.push_back("close:" + std::to_string(error));
    Close();  // as every client does: re-enters the layer's lock
  }
  std::string Joined() const {
    std::string all;
    for (const std::string& e : events) all += (all.empty() ? "" : " ") + e;
    return all;
  }
  std::vector<std::string> events;
};

// Serves the GUI thread until done() or a bound only a failing test reaches.
template <class F>
void PumpUntil(F done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}
// Serves the GUI thread a little, for events that must not come.
void PumpSome() {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

class ESockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    CreateSockWnd();
    ASSERT_NE(korlan::testing::SockWindowHandle(), nullptr);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_EQ(listen(listener_, 16), 0);
    int length = sizeof(a);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
    port_ = ntohs(a.sin_port);
  }
  void TearDown() override {
    for (SOCKET s : served_) closesocket(s);
    closesocket(listener_);
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }
  // The server end of the next connection.
  SOCKET Serve() {
    SOCKET s = accept(listener_, nullptr, nullptr);
    if (s != INVALID_SOCKET) served_.push_back(s);
    return s;
  }
  SOCKET listener_ = INVALID_SOCKET;
  USHORT port_ = 0;
  std::vector<SOCKET> served_;
};

TEST_F(ESockTest, TableHoldsSixtyFourInOrder) {
  std::vector<std::unique_ptr<ProbeSock>> socks;
  for (int i = 0; i < kMaxSocks; ++i) {
    socks.push_back(std::make_unique<ProbeSock>());
    ASSERT_TRUE(socks.back()->Create()) << i;
  }
  ProbeSock extra;
  EXPECT_FALSE(extra.Create()) << "65th socket";
  EXPECT_EQ(extra.handle, INVALID_SOCKET);
  socks[10]->Close();
  socks[10]->Close();  // no socket: nothing
  ASSERT_EQ(korlan::testing::SockTableCount(), kMaxSocks - 1);
  for (int i = 0; i < kMaxSocks - 1; ++i) {
    EXPECT_EQ(korlan::testing::SockTableAt(i), socks[i < 10 ? i : i + 1].get()) << i;
  }
  EXPECT_TRUE(extra.Create()) << "room again";
  EXPECT_EQ(FindSockByHandle(extra.handle), &extra);
  socks.clear();  // destructors close
  extra.Close();
  EXPECT_EQ(korlan::testing::SockTableCount(), 0);
}

TEST_F(ESockTest, NoSocketWindowNoSocket) {
  korlan::testing::DestroySockWnd();
  ProbeSock s;
  EXPECT_FALSE(s.Create());
}

TEST_F(ESockTest, ReadIsReEnabledOnlyByReceive) {
  ProbeSock c;
  ASSERT_TRUE(c.Create());
  DWORD address = 0;
  ASSERT_TRUE(c.Connect("127.0.0.1", port_, &address));
  EXPECT_EQ(address, inet_addr("127.0.0.1"));
  SOCKET server = Serve();
  ASSERT_EQ(send(server, "0123456789", 10, 0), 10);  // before the arming: still reported
  ASSERT_TRUE(c.AsyncSelect(FD_READ | FD_WRITE | FD_CLOSE));
  PumpUntil([&] { return c.events.size() >= 2; });
  ASSERT_EQ(c.events.size(), 2u);
  if (c.events[0] == "read:0") std::swap(c.events[0], c.events[1]);  // either order
  EXPECT_EQ(c.Joined(), "write:0 read:0");
  PumpSome();
  EXPECT_EQ(c.events.size(), 2u) << "no second FD_READ before a recv: " << c.Joined();
  ULONG readable = 0;
  ASSERT_TRUE(c.IOCtl(FIONREAD, &readable));
  EXPECT_EQ(readable, 10u);
  fd_set set;
  FD_ZERO(&set);
  FD_SET(c.handle, &set);
  timeval now = {0, 0};
  EXPECT_EQ(select(0, &set, nullptr, nullptr, &now), 1) << "what the event announced is readable";

  char buffer[16];
  EXPECT_EQ(c.Receive(buffer, 4, 0), 4);
  PumpUntil([&] { return c.events.size() >= 3; });
  EXPECT_EQ(c.Joined(), "write:0 read:0 read:0") << "data remains";
  EXPECT_EQ(c.Receive(buffer, sizeof(buffer), 0), 6);
  PumpSome();
  EXPECT_EQ(c.events.size(), 3u) << c.Joined();

  closesocket(server);
  served_.clear();
  PumpUntil([&] { return c.events.size() >= 4; });
  EXPECT_EQ(c.Joined(), "write:0 read:0 read:0 close:0");
  EXPECT_EQ(c.handle, INVALID_SOCKET);
}

TEST_F(ESockTest, AsynchronousConnectOutcomes) {
  struct Case {
    bool open;
    const char* events;
  } cases[] = {{true, "connect:0 write:0"}, {false, "connect:10061"}};
  for (const Case& k : cases) {
    USHORT port = port_;
    if (!k.open) {  // a port nobody listens on
      SOCKET gone = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a;
      std::memset(&a, 0, sizeof(a));
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = inet_addr("127.0.0.1");
      bind(gone, reinterpret_cast<sockaddr*>(&a), sizeof(a));
      int length = sizeof(a);
      getsockname(gone, reinterpret_cast<sockaddr*>(&a), &length);
      port = ntohs(a.sin_port);
      closesocket(gone);
    }
    ProbeSock c;
    ASSERT_TRUE(c.Create());
    ASSERT_TRUE(c.AsyncSelect(FD_CONNECT | FD_READ | FD_WRITE | FD_CLOSE));
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (!c.ConnectAddr(reinterpret_cast<sockaddr*>(&a), sizeof(a))) {
      EXPECT_EQ(c.GetLastError(), WSAEWOULDBLOCK);
    }
    PumpUntil([&] { return c.events.size() >= (k.open ? 2u : 1u); });
    PumpSome();
    EXPECT_EQ(c.Joined(), k.events) << k.open;
    if (k.open) Serve();
  }
}

TEST_F(ESockTest, StaleAndEmptyEventsAreIgnored) {
  ProbeSock c;
  ASSERT_TRUE(c.Create());
  ASSERT_TRUE(c.Connect("127.0.0.1", port_));
  Serve();
  HWND window = korlan::testing::SockWindowHandle();
  SOCKET s = c.handle;
  // No readable byte and no error: no call. All-zero: no call.
  PostMessageA(window, UM_SOCK_EVENT, s, WSAMAKESELECTREPLY(FD_READ, 0));
  PostMessageA(window, UM_SOCK_EVENT, 0, 0);
  PumpSome();
  EXPECT_EQ(c.Joined(), "");
  PostMessageA(window, UM_SOCK_EVENT, s, WSAMAKESELECTREPLY(FD_WRITE, 0));
  PostMessageA(window, UM_SOCK_EVENT, s, WSAMAKESELECTREPLY(FD_CLOSE, WSAECONNRESET));
  c.Close();  // before the messages arrive
  PumpSome();
  EXPECT_EQ(c.Joined(), "");
  PostMessageA(window, UM_SOCK_EVENT, s, WSAMAKESELECTREPLY(FD_WRITE, 0));
  PumpSome();
  EXPECT_EQ(c.Joined(), "") << "closed socket";
}

// Reads as the quote clients do: on FD_READ until a short read, selecting again after a
// would-block; a buffer smaller than what the peer sends makes one event take several reads.
class ReaderSock : public ProbeSock {
 public:
  void OnReceive(int error) override {
    // What the event announces is readable.
    ULONG readable = 0;
    IOCtl(FIONREAD, &readable);
    if (error != 0 || readable == 0) {
      events.push_back("read:" + std::to_string(error) + " of " + std::to_string(readable));
    }
    char buffer[4];
    for (;;) {
      const int n = Receive(buffer, sizeof buffer, 0);
      if (n > 0) data.append(buffer, n);
      if (n == static_cast<int>(sizeof buffer)) continue;
      if (n < 0 && GetLastError() == WSAEWOULDBLOCK) AsyncSelect(FD_READ | FD_CLOSE);
      return;  // a short read took all; the end of the link comes as FD_CLOSE
    }
  }
  std::string data;
};

TEST_F(ESockTest, APeerSendingInPiecesIsReadWholeAndItsEndSeen) {
  struct Case {
    bool reset;  // the peer's descriptor closed, bytes of ours unread, no shutdown: a reset
    const char* close;
  } cases[] = {{false, "close:0"}, {true, "close:10054"}};
  for (const Case& k : cases) {
    ReaderSock c;
    ASSERT_TRUE(c.Create());
    ASSERT_TRUE(c.Connect("127.0.0.1", port_));
    SOCKET server = Serve();
    ASSERT_TRUE(c.AsyncSelect(FD_READ | FD_CLOSE));
    const std::string pieces[] = {"abc", "defghij", "k", "lmnopqrs"};
    std::string sent;
    for (const std::string& piece : pieces) {
      ASSERT_EQ(send(server, piece.data(), static_cast<int>(piece.size()), 0),
                static_cast<int>(piece.size()));
      sent += piece;
      if (&piece == &pieces[3]) break;  // the last comes right before the end
      PumpUntil([&] { return c.data.size() == sent.size(); });
      ASSERT_EQ(c.data, sent) << k.close;
    }
    if (k.reset) {
      ASSERT_EQ(c.Send("x", 1, 0), 1);
      ::close(static_cast<int>(server));
    } else {
      closesocket(server);
    }
    served_.clear();
    PumpUntil([&] { return c.handle == INVALID_SOCKET; });
    EXPECT_EQ(c.data, sent) << k.close;
    EXPECT_EQ(c.Joined(), k.close) << "nothing but the end, each read event finds its bytes";
  }
}

// Keeps the socket events it receives instead of serving them.
class EventTrap : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != UM_SOCK_EVENT) return EWnd::WindowProc(msg, wParam, lParam);
    events.push_back(wParam);
    return 0;
  }
  std::vector<WPARAM> events;
};

TEST_F(ESockTest, EventOfAClosedSocketNeverReachesTheNextOneWithItsNumber) {
  EventTrap trap;
  ASSERT_TRUE(trap.Create(0, 0, 0, 0, 0, 0, nullptr));
  SOCKET old = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a;
  std::memset(&a, 0, sizeof(a));
  a.sin_family = AF_INET;
  a.sin_port = htons(port_);
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  ASSERT_EQ(connect(old, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
  Serve();
  ASSERT_EQ(WSAAsyncSelect(old, trap.hwnd, UM_SOCK_EVENT, FD_WRITE), 0);
  PumpUntil([&] { return !trap.events.empty(); });
  ASSERT_EQ(trap.events.size(), 1u) << "the connected socket is writable";
  const WPARAM queued = trap.events[0];
  EXPECT_EQ(WSAGETSELECTSOCKET(queued), old);
  closesocket(old);

  ProbeSock next;  // the lowest free descriptor: the closed socket's number
  ASSERT_TRUE(next.Create());
  ASSERT_EQ(next.handle, old);
  ASSERT_TRUE(next.Connect("127.0.0.1", port_));
  Serve();
  PostMessageA(korlan::testing::SockWindowHandle(), UM_SOCK_EVENT, queued,
               WSAMAKESELECTREPLY(FD_WRITE, 0));
  PumpSome();
  EXPECT_EQ(next.Joined(), "") << "the old socket's event is dropped";
  ASSERT_TRUE(next.AsyncSelect(FD_WRITE));
  PumpUntil([&] { return !next.events.empty(); });
  EXPECT_EQ(next.Joined(), "write:0") << "its own selection is served";
}

TEST_F(ESockTest, CloseFromAnotherThreadEndsABlockedReceive) {
  ProbeSock c;
  ASSERT_TRUE(c.Create());
  ASSERT_TRUE(c.Connect("127.0.0.1", port_));
  Serve();  // never sends
  std::atomic<int> result{1};
  std::atomic<int> error{0};
  std::atomic<pid_t> tid{0};
  std::thread reader([&] {
    tid = kwin::testing::CurrentThreadId();
    char byte;
    result = c.Receive(&byte, 1, 0);
    error = WSAGetLastError();
  });
  while (tid.load() == 0) std::this_thread::yield();
  EXPECT_TRUE(kwin::testing::WaitUntilBlocked(tid, kwin::testing::kSocketWaits));
  c.Close();
  reader.join();
  EXPECT_LE(result.load(), 0);
  EXPECT_NE(error.load(), WSAETIMEDOUT) << "the receive waited out its time-out";
}

TEST_F(ESockTest, WorkersArmWhileGuiDrains) {
  constexpr int kWorkers = 4;
  ProbeSock socks[kWorkers];
  std::vector<SOCKET> servers;
  for (ProbeSock& s : socks) {
    ASSERT_TRUE(s.Create());
    ASSERT_TRUE(s.Connect("127.0.0.1", port_));
    SOCKET server = Serve();
    ASSERT_EQ(send(server, "abc", 3, 0), 3);
  }
  // A busy socket keeps the GUI thread draining while the workers arm theirs.
  ProbeSock busy;
  ASSERT_TRUE(busy.Create());
  ASSERT_TRUE(busy.Connect("127.0.0.1", port_));
  SOCKET busyServer = Serve();
  ASSERT_TRUE(busy.AsyncSelect(FD_READ | FD_CLOSE));
  std::atomic<int> armed{0};
  std::vector<std::thread> workers;
  for (ProbeSock& s : socks) {
    workers.emplace_back([&] {
      if (s.AsyncSelect(FD_READ | FD_CLOSE)) armed.fetch_add(1);
    });
  }
  auto received = [&] {
    for (ProbeSock& s : socks) {
      if (s.events.empty()) return false;
    }
    return true;
  };
  for (int round = 0; round < 200 && !received(); ++round) {
    send(busyServer, "z", 1, 0);
    char sink[64];
    busy.Receive(sink, sizeof(sink), 0);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  for (std::thread& w : workers) w.join();
  PumpUntil(received);
  EXPECT_EQ(armed.load(), kWorkers);
  for (ProbeSock& s : socks) EXPECT_EQ(s.Joined(), "read:0");
}

}  // namespace
