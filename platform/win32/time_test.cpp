/*
 * Checks the clock functions against a test clock and against the machine, and the FILETIME
 * conversions against known values. Expected times are built with Make, given their day of the
 * week by WithDay, and compared as strings from Text, so one comparison covers all fields and a
 * failure prints readable dates. Each TestClock lives in a scope of its own, because only one may
 * exist at a time and the machine's clock returns when it is destroyed.
 */
#include "platform/win32/time.h"

#include <gtest/gtest.h>
#include <time.h>

#include "platform/win32/error.h"

namespace {

using kwin::testing::TestClock;

SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms) {
  SYSTEMTIME t{};
  t.wYear = y;
  t.wMonth = mo;
  t.wDay = d;
  t.wHour = h;
  t.wMinute = mi;
  t.wSecond = s;
  t.wMilliseconds = ms;
  return t;
}

std::string Text(const SYSTEMTIME& t) {
  char b[64];
  snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u.%03u dow %u", t.wYear, t.wMonth, t.wDay,
           t.wHour, t.wMinute, t.wSecond, t.wMilliseconds, t.wDayOfWeek);
  return b;
}

SYSTEMTIME WithDay(SYSTEMTIME t, WORD dayOfWeek) {
  t.wDayOfWeek = dayOfWeek;
  return t;
}

TEST(TestClock, DrivesSystemAndLocalTimeTicksAndCounter) {
  // The first row traced: 23:59:59.500 on 29 February plus 600 ms is 00:00:00.100 on 1 March, a
  // Friday (5), and 480 minutes more make it 08:00 local time. In the second, the offset of -300
  // takes local time back over the new year to a Sunday (0).
  struct Case {
    const char* what;
    SYSTEMTIME utc;
    int offset;
    ULONGLONG advanceMs;
    SYSTEMTIME utcAfter, localAfter;  // with their days of the week
  } cases[] = {
      {"Beijing, across a leap day", Make(2024, 2, 29, 23, 59, 59, 500), 480, 600,
       WithDay(Make(2024, 3, 1, 0, 0, 0, 100), 5), WithDay(Make(2024, 3, 1, 8, 0, 0, 100), 5)},
      {"west of UTC, local still the day before", Make(2023, 12, 31, 23, 0, 0, 0), -300,
       3600 * 1000, WithDay(Make(2024, 1, 1, 0, 0, 0, 0), 1),
       WithDay(Make(2023, 12, 31, 19, 0, 0, 0), 0)},
      {"half-hour zone, no advance", Make(2000, 1, 1, 0, 0, 0, 0), 330, 0,
       WithDay(Make(2000, 1, 1, 0, 0, 0, 0), 6), WithDay(Make(2000, 1, 1, 5, 30, 0, 0), 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestClock clock(c.utc, c.offset);
    // Start values are read before the advance, so the checks below rest on differences and not on
    // where the clock starts.
    ULONGLONG tick0 = GetTickCount64();
    LARGE_INTEGER qpc0, qpc1, freq;
    QueryPerformanceCounter(&qpc0);
    clock.Advance(c.advanceMs);
    SYSTEMTIME utc, local;
    GetSystemTime(&utc);
    GetLocalTime(&local);
    EXPECT_EQ(Text(utc), Text(c.utcAfter));
    EXPECT_EQ(Text(local), Text(c.localAfter));
    EXPECT_EQ(GetTickCount64() - tick0, c.advanceMs);
    QueryPerformanceCounter(&qpc1);
    QueryPerformanceFrequency(&freq);
    EXPECT_EQ(freq.QuadPart, 1000000);
    EXPECT_EQ(qpc1.QuadPart - qpc0.QuadPart, static_cast<LONGLONG>(c.advanceMs) * 1000);
  }
}

TEST(TestClock, TickCountWrapsAt32BitsButNotAt64) {
  TestClock clock(Make(2024, 1, 2, 3, 4, 5, 6), 480);
  // Sixteen below the 32-bit limit: adding 0x20 gives 0x100000010, of which GetTickCount keeps the
  // low half, 0x10.
  clock.SetTickCount(0xFFFFFFF0ull);
  EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
  clock.Advance(0x20);
  EXPECT_EQ(GetTickCount(), 0x10u);
  EXPECT_EQ(GetTickCount64(), 0x100000010ull);
  clock.AdvanceMicroseconds(999);  // below a millisecond: the tick count stays
  EXPECT_EQ(GetTickCount(), 0x10u);
  // Subtraction modulo 2^32 still gives the true elapsed time across one wrap: 0x10 - 0xFFFFFFF0
  // is 0x20.
  EXPECT_EQ(static_cast<DWORD>(GetTickCount() - 0xFFFFFFF0u), 0x20u) << "unsigned elapsed";
}

TEST(TestClock, GoneAtDestructionAndSettable) {
  {
    TestClock clock(Make(1999, 5, 6, 7, 8, 9, 10), 0);
    clock.SetUtc(Make(2030, 6, 15, 12, 0, 0, 0));
    clock.SetLocalOffset(-60);
    SYSTEMTIME local;
    GetLocalTime(&local);
    EXPECT_EQ(Text(local), Text(WithDay(Make(2030, 6, 15, 11, 0, 0, 0), 6)));
  }
  SYSTEMTIME now;
  GetSystemTime(&now);
  time_t real = time(nullptr);
  tm u;
  gmtime_r(&real, &u);
  // Only the year is compared, so the moment that passes between the two clock reads matters at
  // most at a new year.
  EXPECT_EQ(now.wYear, u.tm_year + 1900) << "the machine's clock is back";
}

TEST(RealClock, LocalIsUtcPlusTheMachineOffset) {
  SYSTEMTIME utc, local;
  FILETIME fu, fl;
  time_t t = time(nullptr);
  GetSystemTime(&utc);
  GetLocalTime(&local);
  tm lt;
  localtime_r(&t, &lt);
  ASSERT_TRUE(SystemTimeToFileTime(&utc, &fu));
  ASSERT_TRUE(SystemTimeToFileTime(&local, &fl));
  // Joins the halves into a signed value, so that the difference comes out negative for a zone
  // west of UTC.
  auto value = [](const FILETIME& f) {
    return (static_cast<int64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
  };
  int64_t diffSeconds = (value(fl) - value(fu)) / 10000000;
  // The clock is read three times in a row, not at one instant, and the two seconds of tolerance
  // absorb that.
  EXPECT_NEAR(static_cast<double>(diffSeconds), static_cast<double>(lt.tm_gmtoff), 2.0);
}

TEST(FileTime, ConvertsBothWaysWithTheDayOfTheWeek) {
  // The rows cover the zero point, the Unix epoch (11,644,473,600 seconds times 10,000,000), a
  // leap day in a year divisible by 400, the day after February in 2100, which has no leap day,
  // and the last millisecond of the highest accepted year.
  struct Case {
    SYSTEMTIME st;
    WORD dayOfWeek;
    ULONGLONG value;
  } cases[] = {
      {Make(1601, 1, 1, 0, 0, 0, 0), 1, 0ull},
      {Make(1970, 1, 1, 0, 0, 0, 0), 4, 116444736000000000ull},
      {Make(2000, 2, 29, 12, 34, 56, 789), 2, 125963012967890000ull},
      {Make(2100, 3, 1, 0, 0, 0, 1), 1, 157520160000010000ull},
      {Make(30827, 12, 31, 23, 59, 59, 999), 5, 0x7FFF35F4F06C58F0ull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text(c.st));
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft));
    ULONGLONG v = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    EXPECT_EQ(v, c.value);
    SYSTEMTIME back;
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(Text(back), Text(WithDay(c.st, c.dayOfWeek)));
  }
}

TEST(FileTime, RefusesFieldsOutOfRange) {
  // Each entry has a single field or day out of range, so no other check can hide a missing one.
  // 1900 is divisible by 100 but not by 400, so it has no 29 February.
  const SYSTEMTIME bad[] = {
      Make(1600, 12, 31, 0, 0, 0, 0), Make(2024, 13, 1, 0, 0, 0, 0),
      Make(2024, 0, 1, 0, 0, 0, 0),   Make(2023, 2, 29, 0, 0, 0, 0),
      Make(2024, 2, 30, 0, 0, 0, 0),  Make(2024, 4, 31, 0, 0, 0, 0),
      Make(2024, 1, 0, 0, 0, 0, 0),   Make(2024, 1, 1, 24, 0, 0, 0),
      Make(2024, 1, 1, 0, 60, 0, 0),  Make(2024, 1, 1, 0, 0, 60, 0),
      Make(2024, 1, 1, 0, 0, 0, 1000), Make(1900, 2, 29, 0, 0, 0, 0),
  };
  for (const SYSTEMTIME& st : bad) {
    FILETIME ft;
    // Clears the error left by the previous entry, so each refusal has to set its own.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << Text(st);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // Exactly 2^63, the smallest value that is refused.
  FILETIME top{0, 0x80000000u};
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&top, &st));
}

}  // namespace
