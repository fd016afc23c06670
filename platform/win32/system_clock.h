// Setting the machine's clock and time zone. Only a user the system lets do it may: on Linux
// the clock needs the right to set the real-time clock (CAP_SYS_TIME), the zone write access to
// /etc/localtime. Anyone else gets FALSE with ERROR_PRIVILEGE_NOT_HELD and nothing changes.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/types.h"

#ifndef ERROR_PRIVILEGE_NOT_HELD
#define ERROR_PRIVILEGE_NOT_HELD 1314
#endif

// Sets the system clock to a UTC time. FALSE with ERROR_INVALID_PARAMETER for a field out of
// range (as SystemTimeToFileTime), ERROR_PRIVILEGE_NOT_HELD when this user may not.
KWIN_API BOOL SetSystemTime(const SYSTEMTIME* utc);

namespace kwin {

// Makes the named zone (a zone key name such as "China Standard Time") the machine's. FALSE with
// ERROR_FILE_NOT_FOUND for a zone this system does not know, ERROR_PRIVILEGE_NOT_HELD when this
// user may not change it. The running process keeps the zone it started with until it restarts.
KWIN_API BOOL SetSystemTimeZone(const char* zoneName);

}  // namespace kwin

namespace kwin::testing {

// While one exists, SetSystemTime and SetSystemTimeZone check their arguments, then record the
// change and answer as set here instead of touching the machine. Permitted: TRUE; else FALSE
// with ERROR_PRIVILEGE_NOT_HELD. They nest: the previous one comes back at destruction.
class KWIN_API SystemTimeRecorder {
 public:
  struct Change {
    bool zone;            // false: the clock
    SYSTEMTIME utc;       // the clock set (zeroed for a zone)
    std::string zoneName; // the zone set (empty for the clock)
  };

  explicit SystemTimeRecorder(bool permitted = false);
  ~SystemTimeRecorder();
  SystemTimeRecorder(const SystemTimeRecorder&) = delete;
  SystemTimeRecorder& operator=(const SystemTimeRecorder&) = delete;

  void SetPermitted(bool permitted);
  // Every change asked for while this one was the innermost, permitted or not.
  std::vector<Change> Changes() const;

  // Internal: records one change and returns whether it is permitted.
  bool Record(const Change& change);

 private:
  SystemTimeRecorder* previous_;
  bool permitted_;
  std::vector<Change> changes_;
};

}  // namespace kwin::testing
