// Windows Sockets over POSIX sockets. SOCKET is the POSIX descriptor; the structures have the
// Windows layout and names, error codes are the WSAE* values translated from errno. A file
// that includes this header must not include the POSIX socket headers (<sys/socket.h>,
// <netinet/in.h>, <arpa/inet.h>, <netdb.h>): the names are the same, the types are not.
// fd_set is the Windows form (a count and an array of sockets) with its macros; timeval is
// the C library's, whose fields are those of Windows.
#pragma once

#include <sys/select.h>
#include <sys/time.h>

#include "platform/win32/types.h"

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

// Error codes.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAELOOP 10062
#define WSAENAMETOOLONG 10063
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001
#define WSATRY_AGAIN 11002
#define WSANO_RECOVERY 11003
#define WSANO_DATA 11004

// Families, types, protocols, addresses.
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17
#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7f000001)
#define INADDR_NONE ((ULONG)0xffffffff)
#define SOMAXCONN 0x7fffffff

// Socket options (Windows values; translated to the system's).
#define SOL_SOCKET 0xffff
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

// Message flags (same values as the system's).
#define MSG_OOB 0x1
#define MSG_PEEK 0x2

// ioctlsocket commands (compared by their low 32 bits).
#define FIONREAD ((long)0x4004667F)
#define FIONBIO ((long)0x8004667Eu)

// WSAAsyncSelect events and the packing of a notification's lParam.
#define FD_READ 0x01
#define FD_WRITE 0x02
#define FD_OOB 0x04
#define FD_ACCEPT 0x08
#define FD_CONNECT 0x10
#define FD_CLOSE 0x20
#define WSAMAKESELECTREPLY(event, error) ((LPARAM)(DWORD)MAKELONG(event, error))
#define WSAGETSELECTEVENT(lParam) LOWORD(lParam)
#define WSAGETSELECTERROR(lParam) HIWORD(lParam)

struct in_addr {
  union {
    struct {
      UCHAR s_b1, s_b2, s_b3, s_b4;
    } S_un_b;
    struct {
      USHORT s_w1, s_w2;
    } S_un_w;
    ULONG S_addr;  // network byte order
  } S_un;
};
#define s_addr S_un.S_addr
typedef struct in_addr IN_ADDR;

struct sockaddr {
  USHORT sa_family;
  char sa_data[14];
};
typedef struct sockaddr SOCKADDR;

struct sockaddr_in {
  short sin_family;
  USHORT sin_port;  // network byte order
  struct in_addr sin_addr;
  char sin_zero[8];
};
typedef struct sockaddr_in SOCKADDR_IN;

struct hostent {
  char* h_name;
  char** h_aliases;
  short h_addrtype;
  short h_length;
  char** h_addr_list;  // null-terminated list of h_length-byte addresses, network order
};
#define h_addr h_addr_list[0]
typedef struct hostent HOSTENT;

// The Windows fd_set: a count and the sockets themselves, at most FD_SETSIZE (64).
#undef FD_SETSIZE
#define FD_SETSIZE 64
struct kwin_fd_set {
  UINT fd_count;
  SOCKET fd_array[FD_SETSIZE];
};
#define fd_set kwin_fd_set
// True when s is in set.
KWIN_API int __WSAFDIsSet(SOCKET s, fd_set* set);
#undef FD_ZERO
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#define FD_ZERO(set) (((fd_set*)(set))->fd_count = 0)
#define FD_ISSET(s, set) __WSAFDIsSet((SOCKET)(s), (fd_set*)(set))
// Adds s unless present or the set is full.
#define FD_SET(s, set)                                                          \
  do {                                                                          \
    fd_set* kwinSet_ = (fd_set*)(set);                                          \
    UINT kwinI_;                                                                \
    for (kwinI_ = 0; kwinI_ < kwinSet_->fd_count; ++kwinI_)                     \
      if (kwinSet_->fd_array[kwinI_] == (SOCKET)(s)) break;                     \
    if (kwinI_ == kwinSet_->fd_count && kwinSet_->fd_count < FD_SETSIZE)        \
      kwinSet_->fd_array[kwinSet_->fd_count++] = (SOCKET)(s);                   \
  } while (0)
// Removes s, keeping the order of the others.
#define FD_CLR(s, set)                                                          \
  do {                                                                          \
    fd_set* kwinSet_ = (fd_set*)(set);                                          \
    for (UINT kwinI_ = 0; kwinI_ < kwinSet_->fd_count; ++kwinI_) {              \
      if (kwinSet_->fd_array[kwinI_] == (SOCKET)(s)) {                          \
        for (; kwinI_ + 1 < kwinSet_->fd_count; ++kwinI_)                       \
          kwinSet_->fd_array[kwinI_] = kwinSet_->fd_array[kwinI_ + 1];          \
        --kwinSet_->fd_count;                                                   \
        break;                                                                  \
      }                                                                         \
    }                                                                           \
  } while (0)

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  USHORT iMaxSockets;
  USHORT iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

// Counts a start. Returns 0 and fills data (wVersion = the requested version, at most 2.2;
// wHighVersion 2.2) for requests from 1.0 up; WSAVERNOTSUPPORTED for a major version 0,
// WSAEFAULT for NULL data. Each successful start needs one WSACleanup.
KWIN_API int WSAStartup(WORD versionRequested, LPWSADATA data);
// Undoes one start: 0, or SOCKET_ERROR with WSANOTINITIALISED when none is left.
KWIN_API int WSACleanup();
// The calling thread's last socket error (the same slot as GetLastError).
KWIN_API int WSAGetLastError();
KWIN_API void WSASetLastError(int error);

// Every call below fails the Windows way (INVALID_SOCKET or SOCKET_ERROR) with the WSAE* code
// in the thread's last error; WSANOTINITIALISED while no WSAStartup is in force.

// A new socket, blocking, close-on-exec.
KWIN_API SOCKET socket(int family, int type, int protocol);
// Closes s after stopping its WSAAsyncSelect notifications. A recv, send, accept or connect
// blocked on s in another thread ends (the socket is shut down before it is closed).
KWIN_API int closesocket(SOCKET s);
// Connects; on a non-blocking socket an unfinished connect fails with WSAEWOULDBLOCK.
KWIN_API int connect(SOCKET s, const struct sockaddr* name, int nameLength);
KWIN_API int bind(SOCKET s, const struct sockaddr* name, int nameLength);
KWIN_API int listen(SOCKET s, int backlog);
// The accepted socket inherits nothing of s's asynchronous selection.
KWIN_API SOCKET accept(SOCKET s, struct sockaddr* address, int* addressLength);
// Never raises SIGPIPE. A blocking call that runs out its SO_SNDTIMEO/SO_RCVTIMEO fails with
// WSAETIMEDOUT, a non-blocking one that cannot proceed with WSAEWOULDBLOCK.
KWIN_API int send(SOCKET s, const char* buffer, int length, int flags);
KWIN_API int recv(SOCKET s, char* buffer, int length, int flags);
// Datagrams of a UDP socket, with the time-outs and errors of send and recv. recvfrom fills the
// sender's address and its length when from is given.
KWIN_API int sendto(SOCKET s, const char* buffer, int length, int flags, const struct sockaddr* to,
                    int toLength);
KWIN_API int recvfrom(SOCKET s, char* buffer, int length, int flags, struct sockaddr* from,
                      int* fromLength);
// Windows select: nfds is ignored; the sets are rewritten to the ready sockets; a failed
// connect shows in exceptFds. A null timeout waits without limit. All sets empty: WSAEINVAL.
KWIN_API int select(int nfds, fd_set* readFds, fd_set* writeFds, fd_set* exceptFds,
                    const struct timeval* timeout);
// FIONREAD (bytes readable) and FIONBIO (non-zero: non-blocking; turning it off while
// WSAAsyncSelect events are selected fails with WSAEINVAL).
KWIN_API int ioctlsocket(SOCKET s, long command, ULONG* argument);
// SOL_SOCKET: SO_REUSEADDR, SO_KEEPALIVE, SO_SNDBUF, SO_RCVBUF, SO_SNDTIMEO and SO_RCVTIMEO
// (a DWORD of milliseconds, 0 = none), SO_ERROR and SO_TYPE (get only); IPPROTO_TCP:
// TCP_NODELAY. Boolean values may be one byte or an int. Others: WSAENOPROTOOPT.
KWIN_API int setsockopt(SOCKET s, int level, int name, const char* value, int length);
KWIN_API int getsockopt(SOCKET s, int level, int name, char* value, int* length);
KWIN_API int getpeername(SOCKET s, struct sockaddr* name, int* nameLength);
KWIN_API int getsockname(SOCKET s, struct sockaddr* name, int* nameLength);

// IPv4 address of a dotted text (the a.b.c.d, a.b.c, a.b and a forms, each part decimal,
// octal or hex), network order; INADDR_NONE when it is not one.
KWIN_API ULONG inet_addr(const char* text);
// Dotted text of an address, in a per-thread buffer valid until this thread's next call.
KWIN_API char* inet_ntoa(struct in_addr address);
KWIN_API USHORT htons(USHORT value);
KWIN_API USHORT ntohs(USHORT value);
KWIN_API ULONG htonl(ULONG value);
KWIN_API ULONG ntohl(ULONG value);
// IPv4 addresses of a name (or a dotted text) through getaddrinfo. The result lives in
// per-thread storage, valid until this thread's next call, so threads resolve at once
// without disturbing each other. NULL with WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY
// or WSANO_DATA.
KWIN_API struct hostent* gethostbyname(const char* name);

// Selects events of s to be posted to hwnd as message (wParam s in its low 32 bits and the
// selection's generation above them, lParam WSAMAKESELECTREPLY(event, error)) and makes s
// non-blocking; events 0 cancels. Re-enabling
// as Windows: FD_READ again after a recv (and again while data remains), FD_ACCEPT after an
// accept, FD_WRITE once on connection and then after a send failed with WSAEWOULDBLOCK,
// FD_CONNECT and FD_CLOSE once. Readiness is level-triggered: data that arrived before the
// call is reported. Called off the GUI thread, the watch is set up by the GUI thread later;
// the call does not wait. WSAENETDOWN without a Qt application object.
KWIN_API int WSAAsyncSelect(SOCKET s, HWND hwnd, UINT message, long events);

// The socket a WSAAsyncSelect notification names (the low 32 bits of its wParam).
#define WSAGETSELECTSOCKET(wParam) ((SOCKET)(DWORD)(wParam))

namespace kwin {
// The WSAE* code closest to a POSIX errno value (WSAEINVAL when none fits).
KWIN_API int WsaErrorFromErrno(int err);
// The wParam of a notification: the socket, and above it the generation of its selection.
// A POSIX descriptor is reused as soon as it is closed, so a notification still queued for a
// closed socket would otherwise reach the next socket given the same number.
inline WPARAM MakeSocketEventParam(SOCKET s, unsigned generation) {
  static_assert(sizeof(WPARAM) == 8, "the generation travels above the socket");
  return static_cast<WPARAM>(static_cast<DWORD>(s)) | (static_cast<WPARAM>(generation) << 32);
}
// Whether a notification's socket still has the selection that posted it: false once the
// socket was closed (and its number perhaps reused) or selected anew. A wParam without a
// generation (a bare socket) counts as current.
KWIN_API bool IsCurrentSocketEvent(WPARAM wParam);
}  // namespace kwin
