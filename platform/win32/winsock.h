// Windows Sockets: start-up bookkeeping and the socket type. Sockets are POSIX descriptors.
#pragma once

#include "platform/win32/types.h"

typedef int SOCKET;
#define INVALID_SOCKET (-1)
#define SOCKET_ERROR (-1)

#define WSAEFAULT 10014
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093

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
