// System time, local time, tick counts and the performance counter, with a test clock.
#pragma once

#include "platform/win32/types.h"

// The current UTC time (milliseconds and day of the week filled).
KWIN_API void GetSystemTime(LPSYSTEMTIME time);
// The current local time: UTC plus the machine's local offset at this instant (or the test
// clock's offset).
KWIN_API void GetLocalTime(LPSYSTEMTIME time);
// Milliseconds of a monotonic clock (since boot); the 32-bit form wraps after 49.7 days.
KWIN_API DWORD GetTickCount();
KWIN_API ULONGLONG GetTickCount64();
// The monotonic clock in microseconds; the frequency is always 1,000,000. Both TRUE.
KWIN_API BOOL QueryPerformanceCounter(LARGE_INTEGER* counter);
KWIN_API BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// 100-ns intervals since 1601-01-01. FALSE with ERROR_INVALID_PARAMETER for a field out of range
// (year 1601..30827, a real day of the month, hour, minute, second, milliseconds); the day of the
// week is ignored.
KWIN_API BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);
// The calendar fields and the day of the week; FALSE for values of 2^63 and above.
KWIN_API BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);

namespace kwin::testing {

// While one exists, GetSystemTime, GetLocalTime, GetTickCount(64) and the performance counter
// read this clock instead of the machine's. It stands still until the test moves it; Sleep and
// waits stay real. One at a time. The tick count starts at 10,000,000 ms.
class KWIN_API TestClock {
 public:
  TestClock(const SYSTEMTIME& utc, int localOffsetMinutes);
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  void SetUtc(const SYSTEMTIME& utc);
  void SetLocalOffset(int minutes);
  void SetTickCount(ULONGLONG milliseconds);
  // Moves the time, the tick count and the performance counter together.
  void Advance(ULONGLONG milliseconds);
  void AdvanceMicroseconds(ULONGLONG microseconds);
};

}  // namespace kwin::testing
