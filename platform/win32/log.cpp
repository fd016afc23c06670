/*
 * Turns each call into one cleaned line and hands it to stderr, the optional log file and any live
 * captures. Formatting happens outside the lock; one mutex then covers all the outputs, so lines
 * stay whole and come in the same order everywhere. Captures register themselves for their
 * lifetime and have a mutex of their own. The lock order is log first, then capture.
 */
#include "platform/win32/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"

namespace {

// `lock` guards both `file` and `captures`. The captures are borrowed pointers, valid because each
// one removes itself in its destructor.
struct LogState {
  std::mutex lock;
  FILE* file = nullptr;
  std::vector<kwin::testing::LogCapture*> captures;
};

LogState& TheLog() {
  static LogState* state = new LogState;  // never destroyed: threads may log during exit
  return *state;
}

}  // namespace

namespace kwin {

void Log(const char* format, ...) {
  if (!format) return;
  char small[512];
  std::string text;
  va_list args;
  va_start(args, format);
  va_list again;
  // The first vsnprintf uses up `args`, so a second pass over long text needs its own copy.
  va_copy(again, args);
  int n = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    text = format;
  } else if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
  } else {
    // `n` leaves out the terminator. A length of 511 still fits the small buffer; 512 comes here,
    // formats into 513 bytes and is then cut back to 512.
    text.resize(static_cast<size_t>(n) + 1);
    vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<size_t>(n));
  }
  va_end(again);

  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Working bytewise is fine for GBK, as neither byte of a double-byte character can be a line
  // break.
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';

  SYSTEMTIME now;
  GetLocalTime(&now);
  char prefix[64];
  snprintf(prefix, sizeof prefix, "%04u-%02u-%02u %02u:%02u:%02u.%03u [%u] ", now.wYear,
           now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds,
           GetCurrentThreadId());
  std::string line = prefix + GbkToUtf8(text) + "\n";

  DWORD savedError = GetLastError();  // logging must not disturb the caller's error
  LogState& s = TheLog();
  {
    std::lock_guard<std::mutex> guard(s.lock);
    fwrite(line.data(), 1, line.size(), stderr);
    if (s.file) {
      fwrite(line.data(), 1, line.size(), s.file);
      // Flushed per line so that the lines before a crash of the process are already out of its
      // buffer.
      fflush(s.file);
    }
    for (auto* capture : s.captures) capture->Add(text);
  }
  SetLastError(savedError);
}

// The new file is opened before the old one is closed, so a failure leaves logging to the current
// file as it was.
bool SetLogFile(const char* windowsPath) {
  FILE* opened = nullptr;
  if (windowsPath && *windowsPath) {
    std::string posix;
    if (!MapPath(windowsPath, posix, true)) return false;
    opened = fopen(posix.c_str(), "ae");
    if (!opened) {
      SetLastError(ErrorFromErrno(errno));
      return false;
    }
  }
  LogState& s = TheLog();
  std::lock_guard<std::mutex> guard(s.lock);
  if (s.file) fclose(s.file);
  s.file = opened;
  return true;
}

}  // namespace kwin

namespace kwin::testing {

LogCapture::LogCapture() {
  LogState& s = TheLog();
  std::lock_guard<std::mutex> guard(s.lock);
  s.captures.push_back(this);
}

// Waits for the log's lock, so a line being delivered on another thread finishes before this
// object goes away.
LogCapture::~LogCapture() {
  LogState& s = TheLog();
  std::lock_guard<std::mutex> guard(s.lock);
  for (auto it = s.captures.begin(); it != s.captures.end(); ++it) {
    if (*it == this) {
      s.captures.erase(it);
      break;
    }
  }
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lines_;
}

bool LogCapture::Contains(const std::string& text) const {
  std::lock_guard<std::mutex> guard(lock_);
  for (const auto& line : lines_)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  lines_.clear();
}

// Runs with the log's lock held, so it must not call Log, which would lock the same non-recursive
// mutex again.
void LogCapture::Add(const std::string& line) {
  std::lock_guard<std::mutex> guard(lock_);
  lines_.push_back(line);
}

}  // namespace kwin::testing
