// Run-time binding of the product's logger library "qxlogger.dll", which writes the trade log.
// The trade-log routines call the library only through the process-wide entry pointers below,
// and only after LoadLoggerDll succeeded. Used on the GUI thread.
#pragma once

#include "platform/win32/types.h"

// The library's entries; ints are signed 32-bit.
// GetDllVersion: the interface version, which must be 1.
typedef int(WINAPI* LoggerGetDllVersionFn)();
// Open: opens the log at path with mode 1; 0 with the log's handle in *handle, else an error code.
typedef int(WINAPI* LoggerOpenFn)(const char* path, int mode, int* handle);
// Close: closes a log of Open.
typedef void(WINAPI* LoggerCloseFn)(int handle);
// GetErrorMsg: the text of an error code of Open.
typedef const char*(WINAPI* LoggerGetErrorMsgFn)(int code);
// Log: one record of the event code and the text; the last two arguments are 0.
typedef int(WINAPI* LoggerLogFn)(int handle, int eventCode, const char* text, int, int);
// Logs: one record made of count texts; the last two arguments are 0.
typedef int(WINAPI* LoggerLogsFn)(int handle, int eventCode, const char** texts, int count, int, int);

// The bound entries ("GetDllVersion", "Open", "Close", "GetErrorMsg", "Log", "Logs"); all null
// until a binding succeeds, and null again after one fails.
extern LoggerGetDllVersionFn g_LoggerGetDllVersion;
extern LoggerOpenFn g_LoggerOpen;
extern LoggerCloseFn g_LoggerClose;
extern LoggerGetErrorMsgFn g_LoggerGetErrorMsg;
extern LoggerLogFn g_LoggerLog;
extern LoggerLogsFn g_LoggerLogs;

// Takes "qxlogger.dll" when it is already loaded, else loads it from the program folder, checks
// that GetDllVersion returns 1 and binds the six entries. False when the library is missing, has
// another version or lacks an entry. The library stays loaded; a later call binds it again.
bool LoadLoggerDll();
