// The POSIX side of Windows Sockets, in plain types so that it is kept apart from the Windows
// structures of winsock.h (whose names the system headers share). Results are the system's:
// -1 with errno set on failure. Addresses are IPv4 socket addresses of the common 16-byte
// layout.
#pragma once

#include <cstdint>

namespace kwin::sockposix {

enum class Option { ReuseAddr, KeepAlive, SendBuffer, ReceiveBuffer, SendTimeoutMs,
                    ReceiveTimeoutMs, Error, Type, NoDelay };

int Socket(int family, int type, int protocol);
// Shuts the socket down (waking calls blocked on it in other threads), then closes it.
int Close(int fd);
int Connect(int fd, const void* address, int length);
int Bind(int fd, const void* address, int length);
int Listen(int fd, int backlog);
// The new descriptor is close-on-exec and blocking.
int Accept(int fd, void* address, int* length);
int Send(int fd, const void* buffer, int length, int flags);
int Receive(int fd, void* buffer, int length, int flags);
// Datagrams; address null sends on a connected socket / takes no sender.
int SendTo(int fd, const void* buffer, int length, int flags, const void* address, int addressLength);
int ReceiveFrom(int fd, void* buffer, int length, int flags, void* address, int* addressLength);
int PeerName(int fd, void* address, int* length);
int SockName(int fd, void* address, int* length);
int SetOption(int fd, Option option, int value);
int GetOption(int fd, Option option, int* value);
int ReadableBytes(int fd, int* count);
int SetNonBlocking(int fd, bool on);
bool IsNonBlocking(int fd);
bool IsListening(int fd);
bool IsSocket(int fd);

// Readiness wait over a list: want/ready bits 1 read, 2 write, 4 except.
struct PollItem {
  int fd;
  int want;
  int ready;
};
// Number of items with a ready bit, 0 on time-out, -1 with errno. timeoutMs < 0: no limit.
int Poll(PollItem* items, int count, int timeoutMs);

// Resolves name to IPv4 addresses in network order; 0, or the getaddrinfo error (EAI_*).
int Resolve(const char* name, uint32_t* addresses, int capacity, int* count,
            char* canonicalName, int nameCapacity);
// The host name of this machine; 0 or -1.
int HostName(char* buffer, int capacity);
// inet_aton: 1 and the address (network order) when text is a dotted address.
int ParseDotted(const char* text, uint32_t* address);

// The getaddrinfo error codes the caller tells apart.
int EaiNoName();
int EaiAgain();
int EaiFail();
int EaiNoData();

}  // namespace kwin::sockposix
