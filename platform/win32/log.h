// The one small log of the system: "a log line" anywhere goes through kwin::Log.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace kwin {

// printf-style; the format and the string arguments are the system's GBK text. Writes one UTF-8
// line ("YYYY-MM-DD hh:mm:ss.mmm [thread id] text", local time) to stderr and, once set, to the
// log file. A trailing newline is dropped and inner line breaks become blanks. Thread-safe.
KWIN_API void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Appends every later line to the file at this Windows path as well (created when missing);
// NULL or "" stops writing to a file. False, with the last error set, when it cannot be opened.
KWIN_API bool SetLogFile(const char* windowsPath);

}  // namespace kwin

namespace kwin::testing {

// Collects the text of every line logged while it exists (GBK as formatted, without the time and
// thread prefix); lines still go to stderr and the file. Nested captures each see every line.
class KWIN_API LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;
  // True when some line contains `text`.
  bool Contains(const std::string& text) const;
  void Clear();

  void Add(const std::string& line);  // called by the log

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

}  // namespace kwin::testing
