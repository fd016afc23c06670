// The checks and small steps of the program's start-up, apart from the main routine so that
// each can be tried on its own.
#pragma once

#include <string>

#include "platform/win32/types.h"

// major x 10,000,000 + minor x 10,000 + the third part; the fourth part does not count.
constexpr DWORD PackClientVersion(unsigned major, unsigned minor, unsigned third) {
  return major * 10000000u + minor * 10000u + third;
}

// The program's own version, packed; false when the program file cannot be named.
bool ReadClientVersion(DWORD* version);

// Less than 50 MB free.
constexpr ULONGLONG kLowDiskSpace = 52428800;
constexpr bool IsLowDiskSpace(ULONGLONG freeBytes) { return freeBytes < kLowDiskSpace; }
// Warns (a top-most box) when the folder's drive has too little space; a failed query warns
// of nothing.
void WarnIfLowDiskSpace(const char* folder);

// Whether a login-library log of this name (any case) is over 30 days old on the day today
// (yyyymmdd); names without both markers or without a date stay.
bool IsExpiredLoginLog(const char* name, int today);
// Deletes the expired logs of the program folder.
void PurgeLoginLogs(int today);

// The crash report's folder and file name for a program path in Windows form and a local time
// stamp yyyymmddHHMMSS: "<drive><folder>dump" and "<that>\<base name>_<stamp>.dmp".
std::string CrashDumpFolder(const char* programPath, const char* folderWord);
std::string CrashDumpName(const char* programPath, const char* folderWord, const char* stamp);
// Installs the handler of the fatal signals: it writes a short text report (signal, stack)
// under the crash dump name, logs where it is and ends the process with the signal number.
// Also the handler of an exception that nothing catches: the same report (the exception's
// text, the stack where it was thrown), shown by the report viewer when it reaches terminate
// on the installing thread, then the process ends with SIGABRT's number. A signal handler
// cannot run a window, so a fatal signal leaves the report only.
void InstallCrashHandler();
// Shows a crash report's path to the user and returns when the user is done.
using CrashReportViewer = void (*)(const char* reportPath);
void SetCrashReportViewer(CrashReportViewer viewer);

// A pending update: [Update] Result = 1 in .\update\update.ini and the copier in the program
// folder.
bool UpdatePending();
// Starts the copier with "-start:<program file name>"; false when it cannot be started.
bool StartUpdateCopier(const char* programPath);

// The terminal's main routine, once the Qt application exists; always 0. The command line is
// not read here.
int WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show);
