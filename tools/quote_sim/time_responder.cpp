/*
 * Answers SNTP requests on a loopback UDP socket from one background thread. Start opens the
 * socket and a wake pipe before it launches the thread, which then sleeps in poll on both. Stop
 * writes a byte to the pipe, joins the thread and only then closes the descriptors. The clock
 * callback runs on the serving thread, so whatever it reads must be usable from there.
 */
#include "tools/quote_sim/time_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace quote_sim {

namespace {

constexpr uint64_t kUnixToNtpSeconds = 2208988800ULL;  // 1900-01-01 to 1970-01-01
constexpr int kPacket = 48;

void PutStamp(uint8_t* p, uint64_t stamp) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(stamp >> (56 - 8 * i));
}

}  // namespace

uint64_t HostNtpTime() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  const uint64_t seconds = static_cast<uint64_t>(t.tv_sec) + kUnixToNtpSeconds;
  // Nanoseconds stay below 2^30, so the shift by 32 cannot overflow 64 bits; 500000000 ns gives
  // 0x80000000, half a second.
  const uint64_t fraction = (static_cast<uint64_t>(t.tv_nsec) << 32) / 1000000000ULL;
  return (seconds << 32) | fraction;
}

TimeResponder::TimeResponder(std::function<uint64_t()> clock)
    : clock_(clock ? std::move(clock) : std::function<uint64_t()>(HostNtpTime)) {}

TimeResponder::~TimeResponder() { Stop(); }

bool TimeResponder::Start(uint16_t port, std::string* error) {
  Stop();
  fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  socklen_t n = sizeof a;
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0 || ::pipe(wake_) != 0) {
    // The message is built before Stop, whose close calls may change errno.
    if (error) *error = std::string("time server: ") + std::strerror(errno);
    Stop();
    return false;
  }
  // getsockname has put the bound address into a, so for port 0 this is the number the kernel
  // picked.
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void TimeResponder::Stop() {
  // Not joinable means never started or already stopped, so Stop may be called repeatedly.
  if (thread_.joinable()) {
    const char stop = 1;
    while (::write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  for (int* fd : {&fd_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  port_ = 0;
}

void TimeResponder::Serve() {
  for (;;) {
    pollfd watch[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(watch, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // The pipe is looked at first, so a stop wins over requests still queued.
    if (watch[1].revents) return;
    uint8_t request[128];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = ::recvfrom(fd_, request, sizeof request, 0,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    const uint64_t received = clock_();
    // Only a client's request is answered (mode 3, version 1 to 4).
    const int version = got >= kPacket ? (request[0] >> 3) & 7 : 0;
    // A failed recvfrom gives -1 and is dropped here too. First byte 0x23 is version 4, mode 3,
    // and is answered with 0x24.
    if (got < kPacket || (request[0] & 7) != 3 || version < 1 || version > 4) continue;
    uint8_t reply[kPacket] = {};
    reply[0] = static_cast<uint8_t>(version << 3 | 4);  // no leap warning, server mode
    reply[1] = 1;                                       // a primary server
    reply[2] = request[2];                              // the client's poll interval
    reply[3] = static_cast<uint8_t>(-20);               // about a microsecond
    std::memcpy(reply + 12, "LOCL", 4);                 // its own clock for reference
    PutStamp(reply + 16, received);
    std::memcpy(reply + 24, request + 40, 8);           // the client's transmit stamp
    PutStamp(reply + 32, received);
    PutStamp(reply + 40, clock_());
    ++answered_;  // counted first, so a client that has its answer sees it counted
    ::sendto(fd_, reply, sizeof reply, 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
  }
}

}  // namespace quote_sim
