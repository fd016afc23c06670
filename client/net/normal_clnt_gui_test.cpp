#include "client/net/normal_clnt.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/net/esock.h"
#include "client/net/quote_frame.h"
#include "platform/win32/winsock.h"

namespace {

std::string Frame(uint8_t command, const std::string& body) {
  FRAMEHEAD h = {'&', command, 1, 0, static_cast<uint16_t>(body.size()), 0, 0, 0};
  return std::string(reinterpret_cast<const char*>(&h), sizeof h) + body;
}

template <class F>
void PumpUntil(F done) {
  QElapsedTimer t;
  t.start();
  // A bound only a failing test reaches, however busy the machine.
  while (!done() && t.elapsed() < 30000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void PumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The request client in asynchronous mode over a real loopback link: socket events reach it
// through the socket window, and the byte stream is cut into the frames the server sent,
// however the sends were split.
TEST(NormalClntAsync, FramesArriveThroughTheSocketWindow) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  CreateSockWnd();
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  int length = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &length);

  {
    TNormalClnt client;
    std::vector<std::string> bodies;
    client.SetReplyHandler([&](const BYTE* body, int n) {
      bodies.emplace_back(reinterpret_cast<const char*>(body), n);
      return 0;
    });
    ASSERT_TRUE(client.Create());
    DWORD address = 0;
    ASSERT_TRUE(client.ESock::Connect("127.0.0.1", ntohs(a.sin_port), &address));
    SOCKET server = accept(listener, nullptr, nullptr);
    ASSERT_NE(server, INVALID_SOCKET);
    ASSERT_TRUE(client.SelectAsync());

    const std::string stream = Frame(12, "first") + Frame(12, "") + Frame(10, "third body");
    // Split inside the second header and inside the third body.
    for (const std::string& part : {stream.substr(0, 19), stream.substr(19, 11), stream.substr(30)}) {
      ASSERT_EQ(send(server, part.data(), static_cast<int>(part.size()), 0),
                static_cast<int>(part.size()));
      PumpFor(50);  // let each piece arrive on its own
    }
    PumpUntil([&] { return bodies.size() >= 3; });
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "", "third body"}));

    // A frame sent by the client in asynchronous mode reaches the server whole.
    FRAMEHEAD h = {'&', 20, 1, 0, 4, 7, 0, 0};
    EXPECT_GE(client.SendFrame(h, "ping"), 0);
    std::string got;
    char buffer[64];
    while (got.size() < 14) {
      int n = recv(server, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got.append(buffer, n);
    }
    EXPECT_EQ(got.substr(10), "ping");

    // The peer's close ends the link on the GUI thread.
    closesocket(server);
    PumpUntil([&] { return client.handle == INVALID_SOCKET; });
    EXPECT_EQ(client.handle, INVALID_SOCKET);
  }
  closesocket(listener);
  korlan::testing::DestroySockWnd();
  WSACleanup();
}

}  // namespace
