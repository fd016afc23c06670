// A scripted loopback peer for the blocking client's tests: one connection, each scripted reply
// sent after one request frame has arrived, what the client sent recorded.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "client/net/quote_frame.h"
#include "platform/win32/winsock.h"

namespace net_testing {

using Bytes = std::string;

// The connection closes after the last reply; an empty reply sends nothing.
class ScriptServer {
 public:
  explicit ScriptServer(std::vector<Bytes> replies) : replies_(std::move(replies)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 1);
    int len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptServer() { Join(); }
  int port() const { return port_; }
  // Waits for the end of the script (or of the client's connection).
  const std::vector<Bytes>& Requests() {
    Join();
    return requests_;
  }

 private:
  bool ReceiveExactly(SOCKET s, Bytes& out, size_t n) {
    char buf[4096];
    while (n > 0) {
      int got = recv(s, buf, int(std::min(n, sizeof buf)), 0);
      if (got <= 0) return false;
      out.append(buf, got);
      n -= got;
    }
    return true;
  }
  void Run() {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(listener_, &set);
    timeval limit = {5, 0};
    SOCKET s = select(0, &set, nullptr, nullptr, &limit) == 1 ? accept(listener_, nullptr, nullptr)
                                                              : INVALID_SOCKET;
    closesocket(listener_);
    if (s == INVALID_SOCKET) return;
    const DWORD bound = 5000;  // no socket of these tests waits longer
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), 4);
    for (const Bytes& reply : replies_) {
      Bytes request;
      if (!ReceiveExactly(s, request, kFrameHeadSize)) break;
      FRAMEHEAD h;
      std::memcpy(&h, request.data(), sizeof h);
      if (!ReceiveExactly(s, request, h.length)) break;
      requests_.push_back(request);
      if (!reply.empty()) send(s, reply.data(), int(reply.size()), 0);
    }
    closesocket(s);
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<Bytes> replies_;
  SOCKET listener_;
  int port_ = 0;
  std::vector<Bytes> requests_;
  std::thread thread_;
};

}  // namespace net_testing
