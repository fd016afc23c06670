// A loopback peer of the relay tests: one connection, the gateway's handshake when asked for,
// one request line read and a scripted reply sent.
#pragma once

#include <cstring>
#include <string>
#include <thread>

#include "platform/win32/winsock.h"

// Runs its single exchange on its own thread, started by the constructor once the socket listens.
// The reply is sent even when the request line was cut short.
class LineServer {
 public:
  LineServer(bool gateway, std::string reply) : gateway_(gateway), reply_(std::move(reply)) {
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
  ~LineServer() {
    if (thread_.joinable()) thread_.join();
  }
  int port() const { return port_; }
  // Waits for the exchange to finish, so line_ needs no lock; the result keeps its line end.
  std::string Line() {
    if (thread_.joinable()) thread_.join();
    return line_;
  }

 private:
  void Run() {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(listener_, &set);
    // Gives up after 5 seconds without a connection, so that joining the thread cannot hang on a
    // client that stays away.
    timeval limit = {5, 0};
    SOCKET s = select(0, &set, nullptr, nullptr, &limit) == 1 ? accept(listener_, nullptr, nullptr)
                                                              : INVALID_SOCKET;
    closesocket(listener_);
    if (s == INVALID_SOCKET) return;
    const DWORD bound = 5000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), 4);
    char c;
    if (gateway_) {
      // Read byte by byte so that a request line sent right behind the blank line stays in the
      // socket for the loop below.
      std::string head;
      while (head.find("\r\n\r\n") == std::string::npos && recv(s, &c, 1, 0) == 1) head += c;
      const char grant[] = "HTTP/1.0 200 Connection established\r\n\r\n";
      // The terminating zero of the array is not part of the reply.
      send(s, grant, sizeof grant - 1, 0);
    }
    while (recv(s, &c, 1, 0) == 1) {
      line_ += c;
      if (c == '\n') break;
    }
    send(s, reply_.data(), int(reply_.size()), 0);
    closesocket(s);
  }

  bool gateway_;
  std::string reply_;
  SOCKET listener_;
  int port_ = 0;
  std::string line_;
  std::thread thread_;
};
