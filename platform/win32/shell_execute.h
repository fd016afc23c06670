// Opening an address in the desktop's browser: ShellExecuteA for http and https URLs only.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/types.h"

// The error values ShellExecuteA returns (any value of 32 or less is a failure).
#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// "open" (or a null operation) of an http or https URL hands the URL, as one argument and never
// through a shell, to the desktop's URL handler (QDesktopServices) and returns a value above 32;
// so does a mailto: address (the desktop's mail program) and an existing folder (its file:
// address, the desktop's file manager). Everything else fails with a Windows error value, also
// set as the last error: programs are never started, so a program name such as "IEXPLORE.EXE"
// (whatever its parameters) or any other file is SE_ERR_FNF, an empty file too; another
// operation, another scheme (file:, javascript:...), a URL without a host or with blanks or
// control characters, or a handler that refuses it is SE_ERR_NOASSOC. Parameters, folder and
// show command are not used for a URL.
// From a thread other than the GUI thread the open is queued to the GUI thread.
KWIN_API HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR operation, LPCSTR file, LPCSTR parameters,
                                 LPCSTR directory, INT showCmd);

namespace kwin::testing {

// While it exists, the URLs ShellExecuteA would open are recorded instead of opened (the checks
// still run, so a refused address is refused as for real). Not nested.
class KWIN_API ShellRecorder {
 public:
  ShellRecorder();
  ~ShellRecorder();
  ShellRecorder(const ShellRecorder&) = delete;
  ShellRecorder& operator=(const ShellRecorder&) = delete;

  // The URLs handed over (GBK, as passed), in order.
  std::vector<std::string> Opened() const;
  void Clear();
  // The desktop handler refuses every URL from now on (SE_ERR_NOASSOC), as with no browser.
  void SetHandlerFails(bool fails);

  // Called by the layer: records the URL; false when the handler is set to fail.
  bool Record(const char* url);

 private:
  mutable std::mutex lock_;
  std::vector<std::string> opened_;
  bool fails_ = false;
};

}  // namespace kwin::testing
