#include "platform/win32/shell_execute.h"

#include <strings.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "platform/win32/error.h"
#include "platform/win32/path.h"
#include "platform/win32/shell_execute_internal.h"
#include "platform/win32/text.h"

namespace {

std::atomic<kwin::testing::ShellRecorder*> g_recorder{nullptr};

HINSTANCE Fail(DWORD error) {
  SetLastError(error);
  return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(error));
}

bool HasScheme(const char* text) {
  // "name:" with a letter first and letters, digits, '+', '-', '.' after it.
  const char* p = text;
  if (!((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z'))) return false;
  while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
         *p == '+' || *p == '-' || *p == '.')
    ++p;
  // One letter before ':' is a drive, not a scheme.
  return *p == ':' && p - text > 1;
}

// http or https, a host, no blanks or control characters.
bool IsBrowserUrl(const char* text) {
  if (!text) return false;
  size_t scheme = 0;
  if (strncasecmp(text, "http://", 7) == 0)
    scheme = 7;
  else if (strncasecmp(text, "https://", 8) == 0)
    scheme = 8;
  else
    return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p <= 0x20 || *p == 0x7F) return false;
  const char* host = text + scheme;
  // A host must follow, not a path, query, fragment or bare credentials.
  return *host && *host != '/' && *host != '?' && *host != '#' && *host != '@' && *host != ':';
}

// mailto: with an address, no blanks or control characters.
bool IsMailUrl(const char* text) {
  if (!text || strncasecmp(text, "mailto:", 7) != 0 || !text[7]) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p <= 0x20 || *p == 0x7F) return false;
  return true;
}

// The POSIX path of an existing folder named by a Windows path; "" otherwise.
std::string FolderPath(const char* text) {
  std::string posix;
  struct stat st {};
  if (HasScheme(text) || !kwin::MapPath(text, posix) || stat(posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return std::string();
  return posix;
}

bool Hand(const char* file, const std::string& utf8) {
  if (kwin::testing::ShellRecorder* recorder = g_recorder.load()) return recorder->Record(file);
  return kwin::shell::OpenUrl(utf8);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR, LPCSTR, INT) {
  if (operation && *operation && strcasecmp(operation, "open") != 0) return Fail(SE_ERR_NOASSOC);
  if (!file || !*file) return Fail(SE_ERR_FNF);
  // A folder goes to the desktop's file manager, a mail address to its mail program.
  if (const std::string folder = FolderPath(file); !folder.empty()) {
    if (!Hand(file, kwin::shell::FolderUrl(folder))) return Fail(SE_ERR_NOASSOC);
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));
  }
  if (IsMailUrl(file)) {
    std::string utf8;
    if (!kwin::GbkToUtf8Strict(file, utf8) || !kwin::shell::ParsesAsMailUrl(utf8) || !Hand(file, utf8))
      return Fail(SE_ERR_NOASSOC);
    return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));
  }
  if (!IsBrowserUrl(file)) return Fail(HasScheme(file) ? SE_ERR_NOASSOC : SE_ERR_FNF);
  std::string utf8;
  if (!kwin::GbkToUtf8Strict(file, utf8) || !kwin::shell::ParsesAsWebUrl(utf8))
    return Fail(SE_ERR_NOASSOC);
  if (!Hand(file, utf8)) return Fail(SE_ERR_NOASSOC);
  return reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(42));
}

namespace kwin::testing {

ShellRecorder::ShellRecorder() { g_recorder.store(this); }
ShellRecorder::~ShellRecorder() { g_recorder.store(nullptr); }

std::vector<std::string> ShellRecorder::Opened() const {
  std::lock_guard<std::mutex> guard(lock_);
  return opened_;
}

void ShellRecorder::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  opened_.clear();
}

void ShellRecorder::SetHandlerFails(bool fails) {
  std::lock_guard<std::mutex> guard(lock_);
  fails_ = fails;
}

bool ShellRecorder::Record(const char* url) {
  std::lock_guard<std::mutex> guard(lock_);
  if (fails_) return false;
  opened_.push_back(url);
  return true;
}

}  // namespace kwin::testing
