/*
 * Answers time queries from the machine's clocks or from a test clock, and converts between
 * calendar fields and FILETIME counts. Wall time passes through Now and then ToSystemTime; tick
 * counts and the performance counter share MonotonicMicros. Both sources look at an atomic flag
 * first and, when it is set, read the one shared test state under its mutex. A TestClock must
 * therefore fill that state before raising the flag.
 */
#include "platform/win32/time.h"

#include <time.h>

#include <atomic>
#include <mutex>

#include "platform/win32/error.h"

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;  // FILETIME units
constexpr int64_t kUnixEpochSeconds = 11'644'473'600;  // 1601-01-01 to 1970-01-01

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // (153 * n + 2) / 5 is the number of days before the n-th month counted from March: 0 for March,
  // 31 for April, 61 for May.
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146097 days. For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080
  // - 719468 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out before dividing by 365. On the last day of an era, doe = 146096, the
  // sum is 146096 - 100 + 4 - 1 = 145999, giving year 399; without the last term it would be
  // 146000 and give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1 to 12, because it indexes the table; FromSystemTime checks the month before it calls
// this.
unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// FILETIME units since 1601 -> calendar fields.
void ToSystemTime(int64_t ft, SYSTEMTIME& st) {
  // ft must not be negative: division and remainder round toward zero, so a negative count would
  // give negative times of day.
  int64_t seconds = ft / kTicksPerSecond;
  int64_t days = seconds / 86400 - kUnixEpochSeconds / 86400;
  int64_t secOfDay = seconds % 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  // 1970-01-01 was a Thursday (4); days is never below the 1601 epoch here.
  st.wDayOfWeek = static_cast<WORD>(((days % 7) + 7 + 4) % 7);
  st.wHour = static_cast<WORD>(secOfDay / 3600);
  st.wMinute = static_cast<WORD>(secOfDay / 60 % 60);
  st.wSecond = static_cast<WORD>(secOfDay % 60);
  st.wMilliseconds = static_cast<WORD>(ft % kTicksPerSecond / 10'000);
}

bool FromSystemTime(const SYSTEMTIME& st, int64_t& ft) {
  // 30827 is the last year that fits whole into a signed 64-bit count. ft is left untouched when a
  // field is refused.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59 || st.wMilliseconds > 999)
    return false;
  int64_t days = DaysFromCivil(st.wYear, st.wMonth, st.wDay) + kUnixEpochSeconds / 86400;
  int64_t seconds = days * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
  ft = seconds * kTicksPerSecond + st.wMilliseconds * int64_t{10'000};
  return true;
}

struct TestClockState {
  std::mutex lock;
  int64_t utc = 0;            // FILETIME units
  int64_t offsetMinutes = 0;
  uint64_t tickMicros = 0;
};

std::atomic<bool> g_testClockOn{false};

// Allocated on first use and never deleted, so the state can still be read while static objects
// are being destroyed.
TestClockState& TheTestClock() {
  static TestClockState* state = new TestClockState;
  return *state;
}

int64_t RealUtcNow() {
  timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (ts.tv_sec + kUnixEpochSeconds) * kTicksPerSecond + ts.tv_nsec / 100;
}

// Looks the offset up for the given instant, not for today, so daylight saving time is taken as it
// applies then. Seconds beyond a whole minute are dropped.
int64_t RealOffsetMinutes(int64_t utc) {
  time_t t = static_cast<time_t>(utc / kTicksPerSecond - kUnixEpochSeconds);
  tm local;
  localtime_r(&t, &local);
  return local.tm_gmtoff / 60;
}

uint64_t RealMonotonicMicros() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1'000'000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

// The current UTC time and local offset, from the test clock when one is set.
void Now(int64_t& utc, int64_t& offsetMinutes) {
  if (g_testClockOn.load(std::memory_order_acquire)) {
    TestClockState& c = TheTestClock();
    // Time and offset are copied under one lock, so a change made by another thread cannot fall
    // between them.
    std::lock_guard<std::mutex> guard(c.lock);
    utc = c.utc;
    offsetMinutes = c.offsetMinutes;
    return;
  }
  utc = RealUtcNow();
  offsetMinutes = RealOffsetMinutes(utc);
}

uint64_t MonotonicMicros() {
  if (g_testClockOn.load(std::memory_order_acquire)) {
    TestClockState& c = TheTestClock();
    std::lock_guard<std::mutex> guard(c.lock);
    return c.tickMicros;
  }
  return RealMonotonicMicros();
}

}  // namespace

void GetSystemTime(LPSYSTEMTIME time) {
  if (!time) return;
  int64_t utc, offset;
  Now(utc, offset);
  ToSystemTime(utc, *time);
}

void GetLocalTime(LPSYSTEMTIME time) {
  if (!time) return;
  int64_t utc, offset;
  Now(utc, offset);
  ToSystemTime(utc + offset * 60 * kTicksPerSecond, *time);
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() { return MonotonicMicros() / 1000; }

BOOL QueryPerformanceCounter(LARGE_INTEGER* counter) {
  if (!counter) return FALSE;
  counter->QuadPart = static_cast<LONGLONG>(MonotonicMicros());
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  // Must match the microseconds that QueryPerformanceCounter returns, since callers divide one by
  // the other.
  frequency->QuadPart = 1'000'000;
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
  int64_t ft;
  if (!systemTime || !fileTime || !FromSystemTime(*systemTime, ft)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  fileTime->dwLowDateTime = static_cast<DWORD>(ft);
  fileTime->dwHighDateTime = static_cast<DWORD>(ft >> 32);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
  // The top bit would make the signed count below negative, which ToSystemTime cannot split.
  if (!fileTime || !systemTime || (fileTime->dwHighDateTime & 0x80000000u)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int64_t ft = (static_cast<int64_t>(fileTime->dwHighDateTime) << 32) | fileTime->dwLowDateTime;
  ToSystemTime(ft, *systemTime);
  return TRUE;
}

namespace kwin::testing {

TestClock::TestClock(const SYSTEMTIME& utc, int localOffsetMinutes) {
  TestClockState& c = TheTestClock();
  {
    std::lock_guard<std::mutex> guard(c.lock);
    c.utc = 0;
    c.offsetMinutes = localOffsetMinutes;
    c.tickMicros = 10'000'000ull * 1000;
  }
  // SetUtc takes the same non-recursive mutex, so the guard above has to be released first. The
  // flag goes up last, and its release store makes the filled state visible to readers that load
  // it with acquire.
  SetUtc(utc);
  g_testClockOn.store(true, std::memory_order_release);
}

TestClock::~TestClock() { g_testClockOn.store(false, std::memory_order_release); }

void TestClock::SetUtc(const SYSTEMTIME& utc) {
  int64_t ft = 0;
  FromSystemTime(utc, ft);  // an invalid time leaves 1601-01-01
  TestClockState& c = TheTestClock();
  std::lock_guard<std::mutex> guard(c.lock);
  c.utc = ft;
}

void TestClock::SetLocalOffset(int minutes) {
  TestClockState& c = TheTestClock();
  std::lock_guard<std::mutex> guard(c.lock);
  c.offsetMinutes = minutes;
}

void TestClock::SetTickCount(ULONGLONG milliseconds) {
  TestClockState& c = TheTestClock();
  std::lock_guard<std::mutex> guard(c.lock);
  c.tickMicros = milliseconds * 1000;
}

void TestClock::Advance(ULONGLONG milliseconds) { AdvanceMicroseconds(milliseconds * 1000); }

void TestClock::AdvanceMicroseconds(ULONGLONG microseconds) {
  TestClockState& c = TheTestClock();
  std::lock_guard<std::mutex> guard(c.lock);
  // A microsecond is ten FILETIME units: advancing by 600 ms adds 6,000,000 here and 600,000 to
  // tickMicros.
  c.utc += static_cast<int64_t>(microseconds) * 10;
  c.tickMicros += microseconds;
}

}  // namespace kwin::testing
