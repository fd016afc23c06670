// Processes: starting a program of the program folder without waiting for it.
#pragma once

#include "platform/win32/types.h"

typedef struct _STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX, dwY, dwXSize, dwYSize, dwXCountChars, dwYCountChars, dwFillAttribute, dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput, hStdOutput, hStdError;
} STARTUPINFOA, *LPSTARTUPINFOA;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION, *LPPROCESS_INFORMATION;

// Starts the program named by the first word of commandLine (or by applicationName when given)
// with the remaining words as its arguments, split by the Windows rules (blanks separate, double
// quotes group, backslashes before a quote escape it). The program is looked up by its bare name
// in the program folder only, a trailing ".exe" dropped ("QXUpd.exe" is the program folder's
// QXUpd); a name with a folder part fails with ERROR_FILE_NOT_FOUND, as does a missing or
// non-executable file. The new process inherits no descriptors and is reaped when it ends;
// the returned handles (both name the process) are closed with CloseHandle. Attributes,
// inheritance, flags, environment, folder and start-up information are ignored.
KWIN_API BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine,
                             LPSECURITY_ATTRIBUTES processAttributes,
                             LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles,
                             DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                             LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation);

namespace kwin {

// Keeps the process's memory, which holds passwords from the first login on, out of core files
// and from other processes of the user: not dumpable, and a core size limit of 0 for systems
// that dump what is not dumpable as well. Called before any secret is read; idempotent.
KWIN_API void KeepMemoryOutOfCoreDumps();

}  // namespace kwin
