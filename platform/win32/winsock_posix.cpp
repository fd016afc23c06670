#include "platform/win32/winsock_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace kwin::sockposix {

namespace {

bool Native(Option option, int* level, int* name) {
  switch (option) {
    case Option::ReuseAddr: *level = SOL_SOCKET; *name = SO_REUSEADDR; return true;
    case Option::KeepAlive: *level = SOL_SOCKET; *name = SO_KEEPALIVE; return true;
    case Option::SendBuffer: *level = SOL_SOCKET; *name = SO_SNDBUF; return true;
    case Option::ReceiveBuffer: *level = SOL_SOCKET; *name = SO_RCVBUF; return true;
    case Option::SendTimeoutMs: *level = SOL_SOCKET; *name = SO_SNDTIMEO; return true;
    case Option::ReceiveTimeoutMs: *level = SOL_SOCKET; *name = SO_RCVTIMEO; return true;
    case Option::Error: *level = SOL_SOCKET; *name = SO_ERROR; return true;
    case Option::Type: *level = SOL_SOCKET; *name = SO_TYPE; return true;
    case Option::NoDelay: *level = IPPROTO_TCP; *name = TCP_NODELAY; return true;
  }
  return false;
}

bool IsTimeout(Option option) {
  return option == Option::SendTimeoutMs || option == Option::ReceiveTimeoutMs;
}

// Reading SO_ERROR clears it, and Poll must read it to tell a failed connect: what Poll read
// is kept here until the next SO_ERROR query or the close. Likewise the time-outs as set, since
// the system rounds them to its clock tick.
std::mutex g_stateMutex;
std::map<int, int> g_pendingErrors;
std::map<std::pair<int, int>, int> g_timeouts;  // (fd, option) -> milliseconds

void Forget(int fd) {
  std::lock_guard<std::mutex> lock(g_stateMutex);
  g_pendingErrors.erase(fd);
  g_timeouts.erase({fd, static_cast<int>(Option::SendTimeoutMs)});
  g_timeouts.erase({fd, static_cast<int>(Option::ReceiveTimeoutMs)});
}

int TakeError(int fd) {
  int err = 0;
  socklen_t len = sizeof(err);
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
  std::lock_guard<std::mutex> lock(g_stateMutex);
  auto it = g_pendingErrors.find(fd);
  if (it != g_pendingErrors.end()) {
    if (err == 0) err = it->second;
    g_pendingErrors.erase(it);
  }
  return err;
}

// A datagram socket's error that Poll took (an ICMP refusal): the next receive reports it, as
// Windows does, instead of waiting for a datagram that will not come.
bool TakeDatagramError(int fd) {
  std::lock_guard<std::mutex> lock(g_stateMutex);
  auto it = g_pendingErrors.find(fd);
  if (it == g_pendingErrors.end()) return false;
  int type = 0;
  socklen_t len = sizeof(type);
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || type != SOCK_DGRAM) return false;
  errno = it->second;
  g_pendingErrors.erase(it);
  return true;
}

}  // namespace

int Socket(int family, int type, int protocol) {
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

int Close(int fd) {
  Forget(fd);
  // A close alone leaves another thread's recv, send or connect on this socket blocked; the
  // shutdown ends them first, as closesocket does on Windows. An unconnected socket refuses
  // the shutdown, which changes nothing.
  ::shutdown(fd, SHUT_RDWR);
  return ::close(fd);
}

int Connect(int fd, const void* address, int length) {
  int r;
  do {
    r = ::connect(fd, static_cast<const sockaddr*>(address), static_cast<socklen_t>(length));
  } while (r < 0 && errno == EINTR && !IsNonBlocking(fd));
  return r;
}

int Bind(int fd, const void* address, int length) {
  return ::bind(fd, static_cast<const sockaddr*>(address), static_cast<socklen_t>(length));
}

int Listen(int fd, int backlog) { return ::listen(fd, backlog); }

int Accept(int fd, void* address, int* length) {
  socklen_t len = length ? static_cast<socklen_t>(*length) : 0;
  int r;
  do {
    r = ::accept4(fd, static_cast<sockaddr*>(address), address ? &len : nullptr, SOCK_CLOEXEC);
  } while (r < 0 && errno == EINTR);
  if (r >= 0 && length && address) *length = static_cast<int>(len);
  return r;
}

int Send(int fd, const void* buffer, int length, int flags) {
  ssize_t r;
  do {
    r = ::send(fd, buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
}

int Receive(int fd, void* buffer, int length, int flags) {
  if (TakeDatagramError(fd)) return -1;
  ssize_t r;
  do {
    r = ::recv(fd, buffer, static_cast<size_t>(length), flags);
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
}

int PeerName(int fd, void* address, int* length) {
  socklen_t len = static_cast<socklen_t>(*length);
  int r = ::getpeername(fd, static_cast<sockaddr*>(address), &len);
  if (r == 0) *length = static_cast<int>(len);
  return r;
}

int SockName(int fd, void* address, int* length) {
  socklen_t len = static_cast<socklen_t>(*length);
  int r = ::getsockname(fd, static_cast<sockaddr*>(address), &len);
  if (r == 0) *length = static_cast<int>(len);
  return r;
}

int SetOption(int fd, Option option, int value) {
  int level, name;
  if (!Native(option, &level, &name)) {
    errno = ENOPROTOOPT;
    return -1;
  }
  if (IsTimeout(option)) {
    unsigned ms = static_cast<unsigned>(value);
    timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
    int r = ::setsockopt(fd, level, name, &tv, sizeof(tv));
    if (r == 0) {
      std::lock_guard<std::mutex> lock(g_stateMutex);
      g_timeouts[{fd, static_cast<int>(option)}] = value;
    }
    return r;
  }
  return ::setsockopt(fd, level, name, &value, sizeof(value));
}

int GetOption(int fd, Option option, int* value) {
  int level, name;
  if (!Native(option, &level, &name)) {
    errno = ENOPROTOOPT;
    return -1;
  }
  if (option == Option::Error) {
    *value = TakeError(fd);
    return 0;
  }
  if (IsTimeout(option)) {
    {
      std::lock_guard<std::mutex> lock(g_stateMutex);
      auto it = g_timeouts.find({fd, static_cast<int>(option)});
      if (it != g_timeouts.end()) {
        *value = it->second;
        return 0;
      }
    }
    timeval tv{};
    socklen_t len = sizeof(tv);
    int r = ::getsockopt(fd, level, name, &tv, &len);
    if (r == 0) *value = static_cast<int>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
    return r;
  }
  socklen_t len = sizeof(*value);
  return ::getsockopt(fd, level, name, value, &len);
}

int ReadableBytes(int fd, int* count) { return ::ioctl(fd, FIONREAD, count); }

int SetNonBlocking(int fd, bool on) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return -1;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, flags);
}

bool IsNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

bool IsListening(int fd) {
  int value = 0;
  socklen_t len = sizeof(value);
  return ::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &value, &len) == 0 && value != 0;
}

bool IsSocket(int fd) {
  int value = 0;
  socklen_t len = sizeof(value);
  return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &value, &len) == 0;
}

int Poll(PollItem* items, int count, int timeoutMs) {
  std::vector<pollfd> fds(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    fds[i].fd = items[i].fd;
    fds[i].events = static_cast<short>(((items[i].want & 1) ? POLLIN : 0) |
                                       ((items[i].want & 2) ? POLLOUT : 0) |
                                       ((items[i].want & 4) ? POLLPRI : 0));
    fds[i].revents = 0;
  }
  int r = ::poll(fds.data(), static_cast<nfds_t>(count), timeoutMs);
  if (r < 0) return -1;
  int ready = 0;
  for (int i = 0; i < count; ++i) {
    short ev = fds[i].revents;
    int bits = 0;
    bool failed = (ev & POLLERR) != 0;
    int err = 0;
    socklen_t len = sizeof(err);
    // A refused connect shows as POLLERR|POLLHUP|POLLOUT: Windows reports it in the except
    // set only.
    if (failed) {
      ::getsockopt(fds[i].fd, SOL_SOCKET, SO_ERROR, &err, &len);
      std::lock_guard<std::mutex> lock(g_stateMutex);
      if (err != 0) {
        g_pendingErrors[fds[i].fd] = err;
      } else {
        auto it = g_pendingErrors.find(fds[i].fd);
        if (it != g_pendingErrors.end()) err = it->second;
      }
    }
    bool connectFailed = failed && err != 0 && (items[i].want & 4);
    if ((items[i].want & 1) && (ev & (POLLIN | POLLHUP | POLLERR)) && !connectFailed) bits |= 1;
    if ((items[i].want & 2) && (ev & POLLOUT) && !failed) bits |= 2;
    if ((items[i].want & 4) && ((ev & POLLPRI) || connectFailed)) bits |= 4;
    if (ev & POLLNVAL) {
      errno = EBADF;
      return -1;
    }
    items[i].ready = bits;
    if (bits) ++ready;
  }
  return ready;
}

int Resolve(const char* name, uint32_t* addresses, int capacity, int* count,
            char* canonicalName, int nameCapacity) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* result = nullptr;
  int r = ::getaddrinfo(name, nullptr, &hints, &result);
  *count = 0;
  if (r != 0) return r;
  canonicalName[0] = 0;
  if (result && result->ai_canonname) {
    std::strncpy(canonicalName, result->ai_canonname, static_cast<size_t>(nameCapacity - 1));
    canonicalName[nameCapacity - 1] = 0;
  }
  for (addrinfo* a = result; a && *count < capacity; a = a->ai_next) {
    if (a->ai_family != AF_INET) continue;
    uint32_t address = reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr;
    bool seen = false;
    for (int i = 0; i < *count; ++i) seen = seen || addresses[i] == address;
    if (!seen) addresses[(*count)++] = address;
  }
  ::freeaddrinfo(result);
  return *count ? 0 : EAI_NONAME;
}

int HostName(char* buffer, int capacity) {
  return ::gethostname(buffer, static_cast<size_t>(capacity));
}

int ParseDotted(const char* text, uint32_t* address) {
  in_addr a{};
  if (!::inet_aton(text, &a)) return 0;
  *address = a.s_addr;
  return 1;
}

int EaiNoName() { return EAI_NONAME; }
int EaiAgain() { return EAI_AGAIN; }
int EaiFail() { return EAI_FAIL; }
int EaiNoData() {
#ifdef EAI_NODATA
  return EAI_NODATA;
#else
  return EAI_NONAME - 1000;
#endif
}

int SendTo(int fd, const void* buffer, int length, int flags, const void* address,
           int addressLength) {
  ssize_t r;
  do {
    r = ::sendto(fd, buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL,
                 static_cast<const sockaddr*>(address), static_cast<socklen_t>(addressLength));
  } while (r < 0 && errno == EINTR);
  return static_cast<int>(r);
}

int ReceiveFrom(int fd, void* buffer, int length, int flags, void* address, int* addressLength) {
  if (TakeDatagramError(fd)) return -1;
  socklen_t len = addressLength ? static_cast<socklen_t>(*addressLength) : 0;
  ssize_t r;
  do {
    r = ::recvfrom(fd, buffer, static_cast<size_t>(length), flags, static_cast<sockaddr*>(address),
                   address ? &len : nullptr);
  } while (r < 0 && errno == EINTR);
  if (r >= 0 && addressLength) *addressLength = static_cast<int>(len);
  return static_cast<int>(r);
}

}  // namespace kwin::sockposix
