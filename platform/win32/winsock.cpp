#include "platform/win32/winsock.h"

#include <atomic>
#include <cstring>

#include "platform/win32/error.h"

namespace {
std::atomic<int> g_startCount{0};
}

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  BYTE major = LOBYTE(versionRequested);
  BYTE minor = HIBYTE(versionRequested);
  if (major == 0) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof(*data));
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
  while (count > 0 && !g_startCount.compare_exchange_weak(count, count - 1)) {
  }
  if (count <= 0) {
    SetLastError(WSANOTINITIALISED);
    return SOCKET_ERROR;
  }
  return 0;
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }
