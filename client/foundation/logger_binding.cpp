/*
 * Fetches the logger library's entry points by name into process-wide pointers. LoadLoggerDll
 * either binds all six or, through Unbound, sets all six to null, so a caller that got false never
 * sees a partial set.
 */
#include "client/foundation/logger_binding.h"

#include "platform/win32/module.h"

LoggerGetDllVersionFn g_LoggerGetDllVersion = nullptr;
LoggerOpenFn g_LoggerOpen = nullptr;
LoggerCloseFn g_LoggerClose = nullptr;
LoggerGetErrorMsgFn g_LoggerGetErrorMsg = nullptr;
LoggerLogFn g_LoggerLog = nullptr;
LoggerLogsFn g_LoggerLogs = nullptr;

namespace {

constexpr int kLoggerVersion = 1;

template <class Fn>
Fn Entry(HMODULE module, const char* name) {
  // Through void (*)(), the type that converts to any other function type without a warning.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A failed binding leaves no entry behind, so nothing can call into a refused library.
bool Unbound() {
  g_LoggerGetDllVersion = nullptr;
  g_LoggerOpen = nullptr;
  g_LoggerClose = nullptr;
  g_LoggerGetErrorMsg = nullptr;
  g_LoggerLog = nullptr;
  g_LoggerLogs = nullptr;
  return false;
}

}  // namespace

bool LoadLoggerDll() {
  // Looking for a loaded module first keeps repeated calls from raising the library's load count.
  HMODULE module = GetModuleHandleA("qxlogger.dll");
  if (module == nullptr) module = LoadLibraryA("qxlogger.dll");
  if (module == nullptr) return Unbound();

  g_LoggerGetDllVersion = Entry<LoggerGetDllVersionFn>(module, "GetDllVersion");
  // The version is checked before the other entries are looked up; the null test must come first
  // because the entry is called right here.
  if (g_LoggerGetDllVersion == nullptr || g_LoggerGetDllVersion() != kLoggerVersion) return Unbound();

  g_LoggerOpen = Entry<LoggerOpenFn>(module, "Open");
  g_LoggerClose = Entry<LoggerCloseFn>(module, "Close");
  g_LoggerGetErrorMsg = Entry<LoggerGetErrorMsgFn>(module, "GetErrorMsg");
  g_LoggerLog = Entry<LoggerLogFn>(module, "Log");
  g_LoggerLogs = Entry<LoggerLogsFn>(module, "Logs");
  // One missing entry refuses the whole library.
  if (!g_LoggerOpen || !g_LoggerClose || !g_LoggerGetErrorMsg || !g_LoggerLog || !g_LoggerLogs) return Unbound();
  return true;
}
