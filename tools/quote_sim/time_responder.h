// The simulator's time server: SNTP (RFC 4330) over UDP on 127.0.0.1, so a run on this machine
// can check its clock without asking anyone outside it. It answers every well-formed client
// request as a primary server whose clock is the one it was given (the host's by default).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace quote_sim {

// The host's clock as an NTP time stamp: seconds since 1900 in the high word, the fraction of
// a second in the low one.
uint64_t HostNtpTime();

class TimeResponder {
 public:
  // clock: the time the answers carry, as an NTP time stamp; empty: the host's.
  explicit TimeResponder(std::function<uint64_t()> clock = {});
  ~TimeResponder();  // stops
  TimeResponder(const TimeResponder&) = delete;
  TimeResponder& operator=(const TimeResponder&) = delete;

  // Binds 127.0.0.1:port (0: a free port) and starts answering; false with a message in *error.
  bool Start(uint16_t port, std::string* error = nullptr);
  void Stop();
  uint16_t port() const { return port_; }
  // Client requests answered so far.
  int answered() const { return answered_; }

 private:
  void Serve();

  std::function<uint64_t()> clock_;
  int fd_ = -1;
  int wake_[2] = {-1, -1};  // a pipe whose write end stops the serving thread
  uint16_t port_ = 0;
  std::atomic<int> answered_{0};
  std::thread thread_;
};

}  // namespace quote_sim
