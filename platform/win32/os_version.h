// The operating-system version callers choose their looks by. The layer answers one fixed
// version, 6.1, so every control takes the same look on every machine.
#pragma once

#include "platform/win32/types.h"

#define VER_PLATFORM_WIN32_NT 2

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;  // set by the caller to sizeof(OSVERSIONINFOA)
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef LPOSVERSIONINFOA LPOSVERSIONINFO;

// Fills 6.1, build 7601, the NT platform and an empty service-pack text. FALSE with
// ERROR_INVALID_PARAMETER for a null record or one whose size field is not the record's.
KWIN_API BOOL GetVersionExA(LPOSVERSIONINFOA info);
#define GetVersionEx GetVersionExA
