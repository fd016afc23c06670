/*
 * Implements the Winsock calls on top of POSIX sockets reached through px, using the descriptor
 * number itself as the SOCKET. A socket call checks that WSAStartup has run and that the number is
 * usable, validates its arguments, makes the px call and turns a failing errno into a WSA code
 * kept as the last error. Connecting, accepting, sending and closing also notify kwin::sockasync,
 * which runs the WSAAsyncSelect watches. That watch may have read bytes ahead, so receives, select
 * and FIONREAD consult it as well as the system.
 */
#include "platform/win32/winsock.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/win32/error.h"
#include "platform/win32/winsock_async.h"
#include "platform/win32/winsock_posix.h"

namespace px = kwin::sockposix;

namespace {

// Counts WSAStartup calls not yet matched by WSACleanup, for the whole process. Started refuses
// calls while it is zero.
std::atomic<int> g_startCount{0};

// The SOCKET_ERROR result lets int-returning calls fail in one statement. Callers that return a
// SOCKET or a pointer drop it and return their own failure value. Call it last, so that nothing
// run in between replaces the stored error.
int Fail(int wsaError) {
  SetLastError(static_cast<DWORD>(wsaError));
  return SOCKET_ERROR;
}

// Reads errno, so it must directly follow the failing call. Where another call comes between, the
// callers save errno first and use Fail.
int FailErrno() { return Fail(kwin::WsaErrorFromErrno(errno)); }

// Sets the last error itself on failure, so the caller only has to return its failure value.
// Usable keeps the same contract.
bool Started() {
  if (g_startCount.load() > 0) return true;
  SetLastError(WSANOTINITIALISED);
  return false;
}

// A descriptor that is no socket fails the Windows way (WSAENOTSOCK).
bool Usable(SOCKET s) {
  if (!Started()) return false;
  if (s < 0 || !px::IsSocket(s)) {
    SetLastError(WSAENOTSOCK);
    return false;
  }
  return true;
}

// errno of a send or receive: EAGAIN on a blocking socket means its time-out ran out.
int TransferError(SOCKET s, int err) {
  if ((err == EAGAIN || err == EWOULDBLOCK) && !px::IsNonBlocking(s)) return WSAETIMEDOUT;
  return kwin::WsaErrorFromErrno(err);
}

// Leaves *option unset when it returns false, so callers must test the result before reading it.
bool OptionOf(int level, int name, px::Option* option) {
  if (level == SOL_SOCKET) {
    switch (name) {
      case SO_REUSEADDR: *option = px::Option::ReuseAddr; return true;
      case SO_KEEPALIVE: *option = px::Option::KeepAlive; return true;
      case SO_SNDBUF: *option = px::Option::SendBuffer; return true;
      case SO_RCVBUF: *option = px::Option::ReceiveBuffer; return true;
      case SO_SNDTIMEO: *option = px::Option::SendTimeoutMs; return true;
      case SO_RCVTIMEO: *option = px::Option::ReceiveTimeoutMs; return true;
      case SO_ERROR: *option = px::Option::Error; return true;
      case SO_TYPE: *option = px::Option::Type; return true;
      default: return false;
    }
  }
  if (level == IPPROTO_TCP && name == TCP_NODELAY) {
    *option = px::Option::NoDelay;
    return true;
  }
  return false;
}

// Boolean options may be passed and returned as a single byte, and setsockopt reduces their value
// to 0 or 1.
bool IsBoolean(px::Option option) {
  return option == px::Option::ReuseAddr || option == px::Option::KeepAlive ||
         option == px::Option::NoDelay;
}

// Per-thread storage of gethostbyname's result.
struct HostResult {
  static constexpr int kMaxAddresses = 35;
  hostent entry;
  char name[256];
  char* aliases[1];
  // One slot more than the addresses, for the null pointer that ends the list even when all 35 are
  // filled.
  char* addressList[kMaxAddresses + 1];
  uint32_t addresses[kMaxAddresses];
};

thread_local HostResult t_host;
// Fits the longest dotted form exactly: twelve digits, three dots and the terminator make 16.
thread_local char t_dotted[16];

}  // namespace

namespace kwin {

// Also used for the value of SO_ERROR, where 0 must stay 0 because it means no pending error. An
// errno without an entry becomes WSAEINVAL.
int WsaErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    case EWOULDBLOCK:
#endif
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEINPROGRESS;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: case EPIPE: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case ELOOP: return WSAELOOP;
    case ENAMETOOLONG: return WSAENAMETOOLONG;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

}  // namespace kwin

// Returns the error code directly instead of through the last error, and leaves the start count
// alone on failure.
int WSAStartup(WORD versionRequested, LPWSADATA data) {
  BYTE major = LOBYTE(versionRequested);
  BYTE minor = HIBYTE(versionRequested);
  if (major == 0) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof(*data));
  // The major version is in the low byte. A request for 1.1 is granted as 1.1, while 2.5 or 3.0 is
  // above the highest supported version and is answered with 2.2.
  bool above = major > 2 || (major == 2 && minor > 2);
  data->wVersion = above ? MAKEWORD(2, 2) : versionRequested;
  data->wHighVersion = MAKEWORD(2, 2);
  data->iMaxSockets = 0;  // no limit is advertised, as since version 2
  data->iMaxUdpDg = 0;
  std::strcpy(data->szDescription, "POSIX sockets");
  std::strcpy(data->szSystemStatus, "Running");
  g_startCount.fetch_add(1);
  return 0;
}

int WSACleanup() {
  int count = g_startCount.load();
  // A failed exchange reloads count, so the loop retries with the current value and stops at zero;
  // concurrent cleanups cannot push the counter negative. After a successful exchange count still
  // holds the old, positive value, so the test below is true only when there was nothing to
  // release.
  while (count > 0 && !g_startCount.compare_exchange_weak(count, count - 1)) {
  }
  if (count <= 0) {
    SetLastError(WSANOTINITIALISED);
    return SOCKET_ERROR;
  }
  return 0;
}

// Shares the thread's slot with GetLastError, so another call that sets the last error replaces a
// socket error not yet read.
int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

int __WSAFDIsSet(SOCKET s, fd_set* set) {
  for (UINT i = 0; i < set->fd_count; ++i) {
    if (set->fd_array[i] == s) return 1;
  }
  return 0;
}

SOCKET socket(int family, int type, int protocol) {
  if (!Started()) return INVALID_SOCKET;
  if (family != AF_INET) {
    Fail(WSAEAFNOSUPPORT);
    return INVALID_SOCKET;
  }
  int fd = px::Socket(family, type, protocol);
  if (fd < 0) {
    FailErrno();
    return INVALID_SOCKET;
  }
  return fd;
}

int closesocket(SOCKET s) {
  if (!Usable(s)) return SOCKET_ERROR;
  // Must come before the close: once closed, the number can be given to a new socket, which a
  // remaining watch would then be tied to.
  kwin::sockasync::Forget(s);
  // An interrupted close counts as done. Repeating it could close a descriptor that another thread
  // has just been given under the same number.
  if (px::Close(s) != 0 && errno != EINTR) return FailErrno();
  return 0;
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (!name || nameLength < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
  if (px::Connect(s, name, nameLength) == 0) {
    kwin::sockasync::AfterConnectStarted(s);
    return 0;
  }
  // Saved at once, since the mode query and the sockasync call below may change errno.
  int err = errno;
  // A connect still under way is reported as WSAEWOULDBLOCK, as Winsock callers expect, not as the
  // WSAEINPROGRESS the table would give. An interrupted connect on a non-blocking socket goes on
  // in the background and is treated alike.
  if (err == EINPROGRESS || (err == EINTR && px::IsNonBlocking(s))) {
    kwin::sockasync::AfterConnectStarted(s);
    return Fail(WSAEWOULDBLOCK);
  }
  return Fail(kwin::WsaErrorFromErrno(err));
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (!name || nameLength < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
  return px::Bind(s, name, nameLength) == 0 ? 0 : FailErrno();
}

int listen(SOCKET s, int backlog) {
  if (!Usable(s)) return SOCKET_ERROR;
  // A negative backlog is raised to 0.
  return px::Listen(s, backlog < 0 ? 0 : backlog) == 0 ? 0 : FailErrno();
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
  if (!Usable(s)) return INVALID_SOCKET;
  if (address && (!addressLength || *addressLength < static_cast<int>(sizeof(sockaddr_in)))) {
    Fail(WSAEFAULT);
    return INVALID_SOCKET;
  }
  int fd = px::Accept(s, address, address ? addressLength : nullptr);
  // AfterAccept runs after failures too and may change errno, so the value is taken first.
  int err = errno;
  kwin::sockasync::AfterAccept(s);
  if (fd < 0) {
    Fail(kwin::WsaErrorFromErrno(err));
    return INVALID_SOCKET;
  }
  return fd;
}

int send(SOCKET s, const char* buffer, int length, int flags) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (length < 0 || (!buffer && length > 0)) return Fail(WSAEFAULT);
  int r = px::Send(s, buffer, length, flags);
  if (r >= 0) return r;
  int err = TransferError(s, errno);
  // Only a non-blocking socket gets here, because TransferError has already turned a blocking
  // socket's EAGAIN into a time-out. The last error is set afterwards, so the notification cannot
  // overwrite it.
  if (err == WSAEWOULDBLOCK) kwin::sockasync::AfterSendWouldBlock(s);
  return Fail(err);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  // The receive itself tells a number that is no socket (ENOTSOCK, EBADF): a pushed quote's
  // read costs no system call beyond it.
  if (!Started()) return SOCKET_ERROR;
  if (s < 0) return Fail(WSAENOTSOCK);
  // Usable is asked only on this failing path, so that a bad socket is reported ahead of a bad
  // buffer.
  if (length < 0 || (!buffer && length > 0)) return Usable(s) ? Fail(WSAEFAULT) : SOCKET_ERROR;
  int r = 0, err = 0;
  // True means sockasync has handled the receive and filled in r and err. Otherwise the socket is
  // read directly.
  if (!kwin::sockasync::Receive(s, buffer, length, flags, &r, &err)) {
    r = px::Receive(s, buffer, length, flags);
    err = errno;
  }
  if (r < 0 && (err == ENOTSOCK || err == EBADF)) return Fail(WSAENOTSOCK);
  if (r >= 0) return r;
  return Fail(TransferError(s, err));
}

// Folds the three sets into one poll list and then rewrites each set in place with its ready
// sockets. nfds is not used. On an error return the sets are unchanged; on a time-out they end up
// empty and the result is 0.
int select(int nfds, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds,
           const timeval* timeout) {
  if (!Started()) return SOCKET_ERROR;
  fd_set* sets[3] = {readFds, writeFds, exceptFds};
  px::PollItem items[3 * FD_SETSIZE];
  int count = 0;
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    if (sets[k]->fd_count > FD_SETSIZE) return Fail(WSAEINVAL);
    for (UINT i = 0; i < sets[k]->fd_count; ++i) {
      SOCKET s = sets[k]->fd_array[i];
      if (s < 0 || !px::IsSocket(s)) return Fail(WSAENOTSOCK);
      int j = 0;
      while (j < count && items[j].fd != s) ++j;
      if (j == count) items[count++] = {s, 0, 0};
      // Set k uses bit k: 1 for read, 2 for write, 4 for except. A socket in both the read and
      // write sets gets a single item with want = 3.
      items[j].want |= 1 << k;
    }
  }
  if (count == 0) return Fail(WSAEINVAL);
  // -1 makes the poll wait without limit, for a null timeout.
  int timeoutMs = -1;
  if (timeout) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return Fail(WSAEINVAL);
    // Rounds microseconds up so that a short wait does not become a zero one: 1 µs gives 1 ms,
    // 1500 µs gives 2 ms, and 0 stays 0.
    long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    timeoutMs = ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
  }
  // Bytes read ahead by the watch make their socket readable now.
  bool held[3 * FD_SETSIZE] = {};
  for (int j = 0; j < count; ++j) {
    held[j] = (items[j].want & 1) && kwin::sockasync::HeldBytes(items[j].fd) > 0;
    // The poll still runs, without waiting, so that the other sockets' states are reported too.
    if (held[j]) timeoutMs = 0;
  }
  int r = px::Poll(items, count, timeoutMs);
  if (r < 0) return FailErrno();
  for (int j = 0; j < count; ++j) {
    if (held[j]) items[j].ready |= 1;
  }
  int total = 0;
  for (int k = 0; k < 3; ++k) {
    if (!sets[k]) continue;
    UINT kept = 0;
    for (UINT i = 0; i < sets[k]->fd_count; ++i) {
      SOCKET s = sets[k]->fd_array[i];
      for (int j = 0; j < count; ++j) {
        if (items[j].fd == s && (items[j].ready & (1 << k))) {
          // kept never exceeds i, so this compaction does not overwrite an entry still to be read.
          sets[k]->fd_array[kept++] = s;
          break;
        }
      }
    }
    sets[k]->fd_count = kept;
    // A socket ready in two sets counts twice.
    total += static_cast<int>(kept);
  }
  return total;
}

int ioctlsocket(SOCKET s, long command, ULONG* argument) {
  // A socket with a live WSAAsyncSelect is known to be one (closesocket forgets the watch): the
  // check for a socket's pending bytes on each read event makes no second system call.
  const bool selected = Started() && s >= 0 && kwin::sockasync::IsSelected(s);
  if (!selected && !Usable(s)) return SOCKET_ERROR;
  if (!argument) return Fail(WSAEFAULT);
  // Comparing only 32 bits lets a command with its top bit set match whether or not it was
  // sign-extended into long.
  switch (static_cast<uint32_t>(command)) {
    case static_cast<uint32_t>(FIONREAD): {
      // What was read ahead, the least the next recv returns.
      int count = kwin::sockasync::HeldBytes(s);
      if (count == 0 && px::ReadableBytes(s, &count) != 0) return FailErrno();
      *argument = static_cast<ULONG>(count);
      return 0;
    }
    case static_cast<uint32_t>(FIONBIO):
      // A watched socket has to stay non-blocking. WSAAsyncSelect with no events must end the
      // watch first.
      if (*argument == 0 && kwin::sockasync::IsSelected(s)) return Fail(WSAEINVAL);
      return px::SetNonBlocking(s, *argument != 0) == 0 ? 0 : FailErrno();
    default:
      return Fail(WSAEINVAL);
  }
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
  if (!Usable(s)) return SOCKET_ERROR;
  px::Option option;
  // Error and Type can only be read, so setting them is refused like an unknown option.
  if (!OptionOf(level, name, &option) || option == px::Option::Error ||
      option == px::Option::Type) {
    return Fail(WSAENOPROTOOPT);
  }
  if (!value || length < 1) return Fail(WSAEFAULT);
  int v = 0;
  // Four bytes or more are read as an int, by memcpy because value may be unaligned. A shorter
  // value is accepted only for a boolean option, from its first byte: length 1 holding 5 gives 5,
  // then 1 below.
  if (length >= static_cast<int>(sizeof(int))) {
    std::memcpy(&v, value, sizeof(int));
  } else if (IsBoolean(option)) {
    v = static_cast<unsigned char>(value[0]);
  } else {
    return Fail(WSAEFAULT);
  }
  if (IsBoolean(option)) v = v != 0;
  return px::SetOption(s, option, v) == 0 ? 0 : FailErrno();
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
  if (!Usable(s)) return SOCKET_ERROR;
  px::Option option;
  if (!OptionOf(level, name, &option)) return Fail(WSAENOPROTOOPT);
  if (!value || !length || *length < 1) return Fail(WSAEFAULT);
  int v = 0;
  if (px::GetOption(s, option, &v) != 0) return FailErrno();
  // The pending error is an errno value, while callers compare it with WSA codes: ECONNREFUSED
  // must come out as WSAECONNREFUSED.
  if (option == px::Option::Error) v = kwin::WsaErrorFromErrno(v);
  // A boolean fits a buffer shorter than an int as one byte, and *length is set to what was
  // written.
  if (IsBoolean(option) && *length < static_cast<int>(sizeof(int))) {
    value[0] = static_cast<char>(v != 0);
    *length = 1;
    return 0;
  }
  if (*length < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
  std::memcpy(value, &v, sizeof(int));
  *length = sizeof(int);
  return 0;
}

int getpeername(SOCKET s, sockaddr* name, int* nameLength) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (!name || !nameLength || *nameLength < static_cast<int>(sizeof(sockaddr_in))) {
    return Fail(WSAEFAULT);
  }
  return px::PeerName(s, name, nameLength) == 0 ? 0 : FailErrno();
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (!name || !nameLength || *nameLength < static_cast<int>(sizeof(sockaddr_in))) {
    return Fail(WSAEFAULT);
  }
  return px::SockName(s, name, nameLength) == 0 ? 0 : FailErrno();
}

ULONG inet_addr(const char* text) {
  uint32_t address = 0;
  // Null, empty and unparsable text all give INADDR_NONE. The last error is not set here, and no
  // WSAStartup is needed.
  if (!text || !*text || !px::ParseDotted(text, &address)) return INADDR_NONE;
  return address;
}

// The text lives in a per-thread buffer that the next call on the same thread overwrites, so two
// results cannot be used in one expression.
char* inet_ntoa(in_addr address) {
  const UCHAR* b = reinterpret_cast<const UCHAR*>(&address.S_un.S_addr);
  std::snprintf(t_dotted, sizeof(t_dotted), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
  return t_dotted;
}

// Swaps unconditionally, which is right for a little-endian host: port 80, 0x0050, becomes 0x5000.
// Swapping twice restores the value, so the ntoh functions reuse the hton ones.
USHORT htons(USHORT value) { return static_cast<USHORT>((value >> 8) | (value << 8)); }
USHORT ntohs(USHORT value) { return htons(value); }
ULONG htonl(ULONG value) { return __builtin_bswap32(value); }
ULONG ntohl(ULONG value) { return htonl(value); }

// The result points into this thread's t_host and stays valid until the thread's next call. The
// caller must not free it.
hostent* gethostbyname(const char* name) {
  if (!Started()) return nullptr;
  HostResult& h = t_host;
  // Declared at function level because name may point to it until the fallback copy into h.name.
  char local[256];
  if (!name) {
    if (px::HostName(local, sizeof(local)) != 0) {
      Fail(WSANO_RECOVERY);
      return nullptr;
    }
    local[sizeof(local) - 1] = 0;
    name = local;
  }
  int count = 0;
  int r = px::Resolve(name, h.addresses, HostResult::kMaxAddresses, &count, h.name,
                      sizeof(h.name));
  if (r != 0) {
    int err = WSANO_RECOVERY;
    if (r == px::EaiNoName()) err = WSAHOST_NOT_FOUND;
    else if (r == px::EaiAgain()) err = WSATRY_AGAIN;
    else if (r == px::EaiNoData()) err = WSANO_DATA;
    else if (r == px::EaiFail()) err = WSANO_RECOVERY;
    Fail(err);
    return nullptr;
  }
  // If the resolver gave no name, the one asked for is used instead.
  if (!h.name[0]) {
    std::snprintf(h.name, sizeof(h.name), "%s", name);
  }
  h.aliases[0] = nullptr;
  for (int i = 0; i < count; ++i) h.addressList[i] = reinterpret_cast<char*>(&h.addresses[i]);
  h.addressList[count] = nullptr;
  h.entry.h_name = h.name;
  h.entry.h_aliases = h.aliases;
  h.entry.h_addrtype = AF_INET;
  h.entry.h_length = 4;
  h.entry.h_addr_list = h.addressList;
  return &h.entry;
}

bool kwin::IsCurrentSocketEvent(WPARAM wParam) {
  // The upper 32 bits hold the generation: 0x0000000300000007 gives 3. Widening first keeps the
  // shift defined where WPARAM has 32 bits; the generation is then 0, which is accepted without a
  // check.
  const auto generation = static_cast<unsigned>(static_cast<uint64_t>(wParam) >> 32);
  return generation == 0 || kwin::sockasync::IsCurrent(WSAGETSELECTSOCKET(wParam), generation);
}

int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events) {
  if (!Usable(s)) return SOCKET_ERROR;
  // Selecting events forces the socket non-blocking. Passing 0 events leaves the mode as it is, so
  // the caller may then restore blocking through FIONBIO.
  if (events != 0 && px::SetNonBlocking(s, true) != 0) return FailErrno();
  int err = kwin::sockasync::Select(s, hwnd, message, events);
  // Select returns a WSA code, which is stored without translation.
  return err == 0 ? 0 : Fail(err);
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (length < 0 || (!buffer && length > 0)) return Fail(WSAEFAULT);
  int r = px::SendTo(s, buffer, length, flags, to, toLength);
  if (r >= 0) return r;
  return Fail(TransferError(s, errno));
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
  if (!Usable(s)) return SOCKET_ERROR;
  if (length < 0 || (!buffer && length > 0)) return Fail(WSAEFAULT);
  int r = 0, err = 0;
  // Bytes read ahead arrived before those still in the socket, so they must be delivered first to
  // keep the stream in order.
  if (kwin::sockasync::HeldBytes(s) > 0 &&
      kwin::sockasync::Receive(s, buffer, length, flags, &r, &err)) {
    if (r >= 0) return r;
    return Fail(TransferError(s, err));
  }
  r = px::ReceiveFrom(s, buffer, length, flags, from, fromLength);
  if (r >= 0) return r;
  return Fail(TransferError(s, errno));
}
