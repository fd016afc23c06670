// Modules: the executable and the libraries the system loads by name from the program folder.
#pragma once

#include <string>

#include "platform/win32/types.h"

// The address of an entry, to be cast to its real type. void(*)() rather than returning INT_PTR:
// GCC lets that one type be cast to any function type without -Wcast-function-type.
typedef void(WINAPI* FARPROC)();

// Loads "X.dll" (the ".dll" suffix matched without regard to case, and optional) as libX.so or
// X.so from the program folder only; the file name is matched exactly first, then without
// regard to ASCII case. A name with '\\' or '/' fails with ERROR_MOD_NOT_FOUND, as does a missing
// or unloadable library (the loader's reason is logged). A name already loaded (compared without
// regard to case) gives the same HMODULE and counts one more reference. Opened RTLD_NOW|RTLD_LOCAL.
KWIN_API HMODULE LoadLibraryA(LPCSTR fileName);

// The module already loaded under that name (same rules as LoadLibraryA, no reference taken);
// NULL gives the executable. NULL with ERROR_MOD_NOT_FOUND when none is loaded.
KWIN_API HMODULE GetModuleHandleA(LPCSTR moduleName);

// An exported function or object of the module itself (not of the libraries it depends on);
// NULL with ERROR_PROC_NOT_FOUND when missing or for an ordinal, ERROR_INVALID_HANDLE for a
// handle that is not a module.
KWIN_API FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// Drops one reference of LoadLibraryA; the last one unloads the library and ends the handle.
// The executable's handle is never unloaded (TRUE).
KWIN_API BOOL FreeLibrary(HMODULE module);

// The module's absolute path in Windows form (GBK, '/' turned into '\\'); NULL is the
// executable, seen in the program folder (so a test's program folder shows here too). Returns
// the length; when the buffer is too small, the path cut to size - 1 characters, size, and
// ERROR_INSUFFICIENT_BUFFER. 0 with ERROR_INVALID_HANDLE for a handle that is not a module.
KWIN_API DWORD GetModuleFileNameA(HMODULE module, LPSTR fileName, DWORD size);

namespace kwin {
// The program folder: the executable's folder (or the test's), POSIX, ending in '/'.
KWIN_API std::string ProgramFolder();
}  // namespace kwin

namespace kwin::testing {
// Makes `folder` (an absolute POSIX path; the trailing '/' is optional) the program folder.
KWIN_API void SetProgramFolder(const std::string& folder);
// Back to the executable's folder.
KWIN_API void ResetProgramFolder();
// The folder set by SetProgramFolder, "" when none is set (for saving and restoring).
KWIN_API std::string ProgramFolderOverride();
}  // namespace kwin::testing
