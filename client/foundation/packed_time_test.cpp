/*
 * Tests the packed, 64-bit and unpacked date-times mostly through tables: each case is copied, one
 * operation is applied, and the result is compared with the wanted value. Comparisons often go
 * through the Show helpers, which spell out the fields, so a failure prints readable dates instead
 * of raw numbers. Weekdays and single-day steps are also run against the C library's calendar for
 * each day from 1900 to 2100. The tests share no state and can run in any order.
 */
#include "client/foundation/packed_time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace {

// The five fields cover all 32 bits, so two values with the same text are the same value, and
// comparing the texts loses nothing.
std::string Show(PackedTime t) {
  char buf[48];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", PackedYear(t), PackedMonth(t), PackedDay(t),
           PackedHour(t), PackedMinute(t));
  return buf;
}

// All six fields are printed as they stand, so a trading hour such as 40 stays visible.
std::string Show(const DateTimeRec& r) {
  char buf[64];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute, r.second);
  return buf;
}

std::string Show(const CTime32& t) {
  char buf[48];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(),
           t.Second());
  return buf;
}

SYSTEMTIME MakeSystemTime(int y, int mo, int d, int h, int mi, int s, int ms) {
  // Zeroing also sets the weekday, which has no parameter here; neither Pack reads it.
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(mo);
  st.wDay = static_cast<WORD>(d);
  st.wHour = static_cast<WORD>(h);
  st.wMinute = static_cast<WORD>(mi);
  st.wSecond = static_cast<WORD>(s);
  st.wMilliseconds = static_cast<WORD>(ms);
  return st;
}

TEST(PackedTimeTest, FieldLayout) {
  // minute 6 bits, hour 5, day 5, month 4, year 12, from the low bits.
  EXPECT_EQ(MakePackedTime(2024, 3, 15, 9, 30), (2024u << 20) | (3u << 16) | (15u << 11) | (9u << 6) | 30u);
  // second 6, minute 6, hour 6, day 5, month 4; the top five bits stay 0.
  EXPECT_EQ(MakeTickTime(12, 31, 47, 59, 59), (12u << 23) | (31u << 18) | (47u << 12) | (59u << 6) | 59u);
  // These are the largest values the fields hold. They fill 27 bits, giving 2^27 - 1, one below
  // the bound, so a month placed one bit higher would fail.
  EXPECT_LT(MakeTickTime(15, 31, 63, 63, 63), 1u << 27);
}

TEST(PackedTimeTest, DaySteps) {
  enum Op { kInc, kDec, kNext };
  struct Case {
    Op op;
    PackedTime in;
    PackedTime want;
  };
  // Month 13, hour 24 and minute 60 fit their 4, 5 and 6 bits, so packing keeps them and they
  // reach the guard. A guarded row expects its input back; the kNext row with hour 24 expects the
  // day to move all the same.
  const Case cases[] = {
      {kInc, MakePackedTime(2024, 2, 28), MakePackedTime(2024, 2, 29)},
      {kInc, MakePackedTime(2023, 2, 28), MakePackedTime(2023, 3, 1)},
      {kInc, MakePackedTime(2023, 12, 31, 23, 59), MakePackedTime(2024, 1, 1, 23, 59)},
      {kInc, MakePackedTime(2024, 4, 31, 8, 5), MakePackedTime(2024, 5, 1, 8, 5)},  // upper bound untested
      {kInc, MakePackedTime(2024, 0, 10), MakePackedTime(2024, 0, 10)},             // guarded: left alone
      {kInc, MakePackedTime(2024, 5, 0), MakePackedTime(2024, 5, 0)},
      {kInc, MakePackedTime(2024, 5, 10, 24, 0), MakePackedTime(2024, 5, 10, 24, 0)},
      {kInc, MakePackedTime(2024, 5, 10, 10, 60), MakePackedTime(2024, 5, 10, 10, 60)},
      {kInc, MakePackedTime(2024, 13, 10), MakePackedTime(2024, 13, 10)},
      {kDec, MakePackedTime(2024, 3, 1, 10, 15), MakePackedTime(2024, 2, 29, 10, 15)},
      {kDec, MakePackedTime(2023, 3, 1), MakePackedTime(2023, 2, 28)},
      {kDec, MakePackedTime(2024, 1, 1), MakePackedTime(2023, 12, 31)},
      {kDec, MakePackedTime(2024, 5, 1), MakePackedTime(2024, 4, 30)},
      {kDec, MakePackedTime(2024, 0, 10), MakePackedTime(2024, 0, 10)},
      {kDec, MakePackedTime(2024, 5, 0), MakePackedTime(2024, 5, 0)},
      {kDec, MakePackedTime(2024, 5, 10, 24, 0), MakePackedTime(2024, 5, 10, 24, 0)},
      {kDec, MakePackedTime(2024, 5, 10, 10, 60), MakePackedTime(2024, 5, 10, 10, 60)},
      // The unguarded step keeps any time and wraps a day past the month's end.
      {kNext, MakePackedTime(2024, 5, 10, 24, 0), MakePackedTime(2024, 5, 11, 24, 0)},
      {kNext, MakePackedTime(2024, 1, 31), MakePackedTime(2024, 2, 1)},
      {kNext, MakePackedTime(2024, 4, 31), MakePackedTime(2024, 5, 1)},
      {kNext, MakePackedTime(2023, 2, 28), MakePackedTime(2023, 3, 1)},
      {kNext, MakePackedTime(2024, 2, 28), MakePackedTime(2024, 2, 29)},
      {kNext, MakePackedTime(2024, 12, 31, 23, 59), MakePackedTime(2025, 1, 1, 23, 59)},
  };
  for (const Case& c : cases) {
    PackedTime t = c.in;
    if (c.op == kInc) IncPackedTimeDay(t);
    if (c.op == kDec) DecPackedTimeDay(t);
    if (c.op == kNext) t = PackedNextDay(t);
    EXPECT_EQ(Show(t), Show(c.want)) << "op " << c.op << " on " << Show(c.in);
  }
}

// Runs each date through both validity checks, the packed one and the record's, which must agree.
// 1900 and 2000 separate the century rule from the 400-year rule: of the two, only 2000 has a
// February 29.
TEST(PackedTimeTest, Validity) {
  struct Case {
    PackedTime t;
    bool valid;
  };
  const Case cases[] = {
      {MakePackedTime(2023, 2, 29), false}, {MakePackedTime(2000, 2, 29), true},
      {MakePackedTime(1900, 2, 29), false}, {MakePackedTime(2024, 2, 29), true},
      {MakePackedTime(2024, 4, 31), false}, {MakePackedTime(2024, 4, 30, 23, 59), true},
      {MakePackedTime(2024, 4, 30, 24, 0), false}, {MakePackedTime(2024, 4, 30, 10, 60), false},
      {MakePackedTime(2024, 13, 1), false}, {MakePackedTime(2024, 0, 1), false},
      {MakePackedTime(2024, 1, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPackedTimeValid(c.t), c.valid) << Show(c.t);
    DateTimeRec r;
    r.FromPacked(c.t);
    EXPECT_EQ(r.IsValid(), c.valid) << Show(c.t);
  }
  DateTimeRec withSecond(2024, 1, 1, 0, 0, 75);  // the second is not checked
  EXPECT_TRUE(withSecond.IsValid());
}

// Day of the week and day steps against the C library's calendar, over two centuries.
TEST(PackedTimeTest, DayOfWeekMatchesCalendar) {
  // A zeroed tm already means January 1900, as tm_year counts from 1900 and tm_mon from 0; only
  // the day needs setting, since days count from 1.
  std::tm first{};
  first.tm_mday = 1;  // 1900-01-01
  // timegm and gmtime_r work in UTC, where each day lasts 86400 seconds, so adding that never
  // skips or repeats a date. The loop has no condition of its own and ends at the break.
  for (time_t day = timegm(&first);; day += 86400) {
    std::tm tm{};
    gmtime_r(&day, &tm);
    // 2100 is still checked; it divides by 100 but not by 400, so its February has 28 days, as in
    // 1900.
    if (tm.tm_year + 1900 > 2100) break;
    int y = tm.tm_year + 1900, m = tm.tm_mon + 1, d = tm.tm_mday;
    PackedTime t = MakePackedTime(y, m, d, 12, 0);
    ASSERT_EQ(PackedDayOfWeek(t), tm.tm_wday) << Show(t);
    ASSERT_EQ(DateTimeRec(y, m, d).DayOfWeek(), tm.tm_wday) << Show(t);
    ASSERT_EQ(DateTimeRec(y, m, d).IsWeekend(), tm.tm_wday == 0 || tm.tm_wday == 6);

    time_t nextDay = day + 86400;
    std::tm next{};
    gmtime_r(&nextDay, &next);
    PackedTime stepped = t;
    IncPackedTimeDay(stepped);
    ASSERT_EQ(Show(stepped), Show(MakePackedTime(next.tm_year + 1900, next.tm_mon + 1, next.tm_mday, 12, 0)));
    // For valid dates the guarded and the unguarded step agree, and stepping back returns to the
    // start.
    ASSERT_EQ(PackedNextDay(t), stepped);
    DecPackedTimeDay(stepped);
    ASSERT_EQ(stepped, t);
  }
  // Fixed anchors that don't depend on the C library: a Monday and a Saturday.
  EXPECT_EQ(PackedDayOfWeek(MakePackedTime(2024, 1, 1)), 1);
  EXPECT_EQ(PackedDayOfWeek(MakePackedTime(2000, 1, 1)), 6);
}

TEST(PackedTimeTest, WeekMonthQuarter) {
  // January 3 is a Wednesday, four steps from Sunday January 7; the time comes along.
  EXPECT_EQ(Show(PackedWeekEnd(MakePackedTime(2024, 1, 3, 9, 30))), Show(MakePackedTime(2024, 1, 7, 9, 30)));
  EXPECT_EQ(Show(PackedWeekEnd(MakePackedTime(2024, 1, 7))), Show(MakePackedTime(2024, 1, 7)));
  EXPECT_EQ(Show(PackedWeekEnd(MakePackedTime(2024, 2, 27))), Show(MakePackedTime(2024, 3, 3)));

  struct Case {
    const char* what;
    // std::function takes all three predicates, although one has value parameters and the others
    // const references; one function pointer type would not fit both.
    std::function<bool(PackedTime, PackedTime)> test;
    PackedTime a, b;
    bool want;
  };
  // 2024-12-30 is a Monday and shares its Sunday with 2025-01-05, so a week may span two years.
  // The month and quarter rows with equal months in different years must give false, since the
  // year counts too.
  const Case cases[] = {
      {"week", SamePackedWeek, MakePackedTime(2024, 1, 1), MakePackedTime(2024, 1, 7, 23, 59), true},
      {"week", SamePackedWeek, MakePackedTime(2024, 1, 7), MakePackedTime(2024, 1, 8), false},
      {"week", SamePackedWeek, MakePackedTime(2024, 12, 30), MakePackedTime(2025, 1, 5), true},
      {"week", SamePackedWeek, MakePackedTime(2024, 1, 1), MakePackedTime(2025, 1, 1), false},
      {"month", SamePackedMonth, MakePackedTime(2024, 3, 1), MakePackedTime(2024, 3, 31, 23, 0), true},
      {"month", SamePackedMonth, MakePackedTime(2024, 3, 1), MakePackedTime(2023, 3, 1), false},
      {"quarter", SamePackedQuarter, MakePackedTime(2024, 3, 31), MakePackedTime(2024, 1, 1), true},
      {"quarter", SamePackedQuarter, MakePackedTime(2024, 3, 31), MakePackedTime(2024, 4, 1), false},
      {"quarter", SamePackedQuarter, MakePackedTime(2024, 12, 1), MakePackedTime(2024, 10, 1), true},
      {"quarter", SamePackedQuarter, MakePackedTime(2024, 1, 1), MakePackedTime(2023, 1, 1), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.test(c.a, c.b), c.want) << c.what << " " << Show(c.a) << " / " << Show(c.b);
}

TEST(PackedTimeTest, CompareAndTicks) {
  struct Case {
    PackedTime a, b;
    int time, date;
  };
  // When only the time differs, the date result is 0 whichever side is later. In the third row the
  // two are a minute apart, yet on different dates, so both results are 1.
  const Case cases[] = {
      {MakePackedTime(2024, 3, 15, 10, 0), MakePackedTime(2024, 3, 15, 9, 0), 1, 0},
      {MakePackedTime(2024, 3, 15, 9, 0), MakePackedTime(2024, 3, 15, 10, 0), -1, 0},
      {MakePackedTime(2024, 3, 16, 0, 0), MakePackedTime(2024, 3, 15, 23, 59), 1, 1},
      {MakePackedTime(2023, 12, 31, 23, 59), MakePackedTime(2024, 1, 1, 0, 0), -1, -1},
      {MakePackedTime(2048, 1, 1), MakePackedTime(2047, 12, 31), 1, 1},  // above the sign bit: unsigned
      {MakePackedTime(2024, 3, 15, 9, 0), MakePackedTime(2024, 3, 15, 9, 0), 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComparePackedTime(c.a, c.b), c.time) << Show(c.a) << " / " << Show(c.b);
    EXPECT_EQ(ComparePackedDate(c.a, c.b), c.date) << Show(c.a) << " / " << Show(c.b);
  }

  struct Tick {
    uint32_t start, now, limit;
    bool want;
  };
  // From 0xFFFFFF00 to 0x100 the counter passes zero after 256 + 256 = 512 ticks: a limit of 512
  // has elapsed, 513 has not. Reaching the limit exactly counts, and a limit of 0 has elapsed at
  // once.
  const Tick ticks[] = {
      {0xFFFFFF00u, 0x100u, 512, true}, {0xFFFFFF00u, 0x100u, 513, false}, {1000, 2000, 1000, true},
      {1000, 1999, 1000, false},        {5, 5, 0, true},
  };
  for (const Tick& t : ticks) EXPECT_EQ(TickElapsed(t.start, t.now, t.limit), t.want) << t.start << " " << t.now;
}

TEST(PackedTimeTest, CTime32) {
  // 2063 is the last year the 6-bit field can hold; the 999 milliseconds must leave no trace in
  // the value.
  CTime32 late(MakeSystemTime(2063, 12, 31, 23, 59, 58, 999));
  EXPECT_EQ(late.value, 0xFF3F7EFAu);  // second 58, minute 59, hour 23, day 31, month 12, year field 63
  EXPECT_EQ(late.Year(), 2063);
  CTime32 packed;
  EXPECT_EQ(packed.value, 0u);
  // The two inputs differ only in milliseconds, and Pack and the constructor must give the same
  // bits. Pack returns the object itself, so its value can be read in the same expression.
  EXPECT_EQ(packed.Pack(MakeSystemTime(2024, 3, 15, 9, 30, 5, 0)).value, CTime32(MakeSystemTime(2024, 3, 15, 9, 30, 5, 7)).value);

  enum Op { kMinute, kHour, kDay };
  struct Case {
    Op op;
    SYSTEMTIME in;
    SYSTEMTIME want;
  };
  // A minute taken from midnight borrows through hour, day and, on the first of a month, month and
  // perhaps year; the seconds (10, 30) must survive. Inputs and wanted values are system times,
  // packed the same way before comparing.
  const Case cases[] = {
      {kMinute, MakeSystemTime(2024, 3, 1, 0, 0, 0, 0), MakeSystemTime(2024, 2, 29, 23, 59, 0, 0)},
      {kMinute, MakeSystemTime(2023, 3, 1, 0, 0, 10, 0), MakeSystemTime(2023, 2, 28, 23, 59, 10, 0)},
      {kMinute, MakeSystemTime(2024, 1, 1, 0, 0, 30, 0), MakeSystemTime(2023, 12, 31, 23, 59, 30, 0)},
      {kMinute, MakeSystemTime(2024, 5, 10, 10, 5, 0, 0), MakeSystemTime(2024, 5, 10, 10, 4, 0, 0)},
      {kMinute, MakeSystemTime(2024, 5, 10, 10, 0, 0, 0), MakeSystemTime(2024, 5, 10, 9, 59, 0, 0)},
      {kMinute, MakeSystemTime(2000, 1, 1, 0, 0, 0, 0), MakeSystemTime(2063, 12, 31, 23, 59, 0, 0)},  // wraps
      {kHour, MakeSystemTime(2024, 5, 1, 0, 30, 15, 0), MakeSystemTime(2024, 4, 30, 23, 30, 15, 0)},
      {kDay, MakeSystemTime(2024, 5, 1, 12, 34, 56, 0), MakeSystemTime(2024, 4, 30, 12, 34, 56, 0)},
      {kDay, MakeSystemTime(2024, 5, 2, 12, 34, 56, 0), MakeSystemTime(2024, 5, 1, 12, 34, 56, 0)},
  };
  for (const Case& c : cases) {
    CTime32 t(c.in);
    if (c.op == kMinute) t.SubtractMinute();
    if (c.op == kHour) t.SubtractHour();
    if (c.op == kDay) t.SubtractDay();
    EXPECT_EQ(Show(t), Show(CTime32(c.want))) << "op " << c.op << " on " << Show(CTime32(c.in));
  }
}

TEST(PackedTimeTest, CTime64) {
  CTime64 date(2024, 3, 15);
  EXPECT_EQ(date.High(), MakePackedTime(2024, 3, 15));
  EXPECT_EQ(date.Low(), 0u);

  CTime64 full(2024, 3, 15, 9, 30, 5, 999);
  EXPECT_EQ(full.High(), MakePackedTime(2024, 3, 15, 9, 30));
  EXPECT_EQ(full.Low(), (999u << 16) | (5u << 26));  // bits 0-15 stay 0
  // Too large values lose their high bits and don't spill into the neighbour: 69 & 63 is 5, 1031 &
  // 1023 is 7.
  CTime64 masked(2024, 3, 15, 9, 30, 64 + 5, 1024 + 7);
  EXPECT_EQ(masked.Second(), 5);
  EXPECT_EQ(masked.SubSecond(), 7);

  CTime64 packed;
  packed.Pack(MakeSystemTime(2024, 3, 15, 9, 30, 5, 500));
  EXPECT_EQ(packed, CTime64(2024, 3, 15, 9, 30, 5, 0));

  CTime64 set(2024, 3, 15);
  set.SetHour(21);
  set.SetMinute(5);
  set.SetSecond(59);
  EXPECT_EQ(set, CTime64(2024, 3, 15, 21, 5, 59, 0));

  struct Step {
    CTime64 in, want;
  };
  const Step steps[] = {
      {CTime64(2024, 2, 28), CTime64(2024, 2, 29)},
      {CTime64(2024, 2, 29), CTime64(2024, 3, 1)},
      {CTime64(2023, 2, 28), CTime64(2023, 3, 1)},
      {CTime64(2024, 4, 30), CTime64(2024, 5, 1)},
      {CTime64(2024, 12, 31, 10, 11, 12, 345), CTime64(2025, 1, 1, 10, 11, 12, 345)},
  };
  for (const Step& s : steps) {
    CTime64 t = s.in;
    t.NextDay();
    // The raw 64 bits are compared, so the time, the sub-second 345 and the zero low bits are
    // covered along with the date.
    EXPECT_EQ(t.value, s.want.value) << Show(s.in.High());
  }

  // Unsigned order: high word first (also above the sign bit), then the low word.
  EXPECT_GT(CTime64(2048, 1, 1), CTime64(2047, 12, 31, 23, 59, 59, 999));
  // The high words are equal here, so the second decides; it lies above the sub-second, so 999
  // can't outweigh it.
  EXPECT_GT(CTime64(2024, 3, 15, 9, 30, 6, 0), CTime64(2024, 3, 15, 9, 30, 5, 999));
  EXPECT_LT(CTime64(2024, 3, 15, 9, 30, 5, 1), CTime64(2024, 3, 15, 9, 30, 5, 2));
  EXPECT_EQ(CTime64(), CTime64(0, 0, 0));
}

TEST(PackedTimeTest, DateTimeRecConversions) {
  DateTimeRec r;
  // The time 09:30:05 is the number 93005: a leading zero vanishes, and the hour is what remains
  // above the last four digits.
  r.FromYmdHms(20240315, 93005);
  EXPECT_EQ(Show(r), "2024-03-15 09:30:05");

  // The record still holds second 5 from the step above, so this also shows that FromPacked sets
  // it to 0.
  r.FromPacked(MakePackedTime(2024, 3, 15, 21, 7));
  EXPECT_EQ(Show(r), "2024-03-15 21:07:00");
  EXPECT_EQ(r.ToPacked(), MakePackedTime(2024, 3, 15, 21, 7));
  EXPECT_EQ(DateTimeRec(4096 + 2024, 3, 15, 32 + 9, 64 + 30, 59).ToPacked(), MakePackedTime(2024, 3, 15, 9, 30));

  // Hour 40 needs the 6 bits of a TickTime; the 5-bit hour of a PackedTime would hold it as 8.
  r.FromTickTime(MakeTickTime(3, 15, 40, 12, 34));
  EXPECT_EQ(Show(r), "0000-03-15 40:12:34");
  EXPECT_EQ(r.ToTickTime(), MakeTickTime(3, 15, 40, 12, 34));
  EXPECT_EQ(DateTimeRec(2024, 12, 31, 47, 59, 59).ToTickTime(), MakeTickTime(12, 31, 47, 59, 59));

  DateTimeRec copy;
  copy.Copy(DateTimeRec(2024, 1, 2, 3, 4, 5));
  EXPECT_EQ(Show(copy), "2024-01-02 03:04:05");
  copy.ClearTime();
  EXPECT_EQ(Show(copy), "2024-01-02 00:00:00");
  EXPECT_TRUE(copy.SameDate(DateTimeRec(2024, 1, 2, 23, 0, 0)));
  EXPECT_FALSE(copy.SameDate(DateTimeRec(2024, 2, 2)));
  copy.Clear();
  EXPECT_EQ(copy, DateTimeRec());
}

TEST(PackedTimeTest, DateTimeRecOrder) {
  // Each pair differs first in one field while the later fields point the other way.
  struct Case {
    DateTimeRec a, b;
  };
  const Case smaller[] = {
      {DateTimeRec(2023, 12, 31, 23, 59, 59), DateTimeRec(2024, 1, 1, 0, 0, 0)},
      {DateTimeRec(2024, 1, 31, 23, 59, 59), DateTimeRec(2024, 2, 1, 0, 0, 0)},
      {DateTimeRec(2024, 1, 1, 23, 59, 59), DateTimeRec(2024, 1, 2, 0, 0, 0)},
      {DateTimeRec(2024, 1, 1, 9, 59, 59), DateTimeRec(2024, 1, 1, 10, 0, 0)},
      {DateTimeRec(2024, 1, 1, 9, 0, 59), DateTimeRec(2024, 1, 1, 9, 1, 0)},
      {DateTimeRec(2024, 1, 1, 9, 0, 0), DateTimeRec(2024, 1, 1, 9, 0, 1)},
  };
  for (const Case& c : smaller) {
    // <, <=, > and >= all come from operator<=>, while == and != come from the defaulted
    // operator==, so the two must agree on each pair.
    EXPECT_TRUE(c.a < c.b && c.a <= c.b && c.b > c.a && c.b >= c.a && c.a != c.b) << Show(c.a);
    EXPECT_FALSE(c.a > c.b || c.a >= c.b || c.a == c.b) << Show(c.a);
  }
  DateTimeRec x(2024, 1, 1, 9, 0, 0);
  EXPECT_TRUE(x == DateTimeRec(2024, 1, 1, 9, 0, 0) && x <= x && x >= x);
}

TEST(PackedTimeTest, DateTimeRecSteps) {
  enum Op { kPrevMonth, kPrevDay, kNextDay, kPrevHour, kNextTradeHour, kPrevMinute };
  struct Case {
    Op op;
    DateTimeRec in, want;
  };
  // Rows whose want equals the input check the guards: month 13 or 0, day 0 or 32, and hour 48 for
  // PrevMinute. The rows at 25, 30 and 47 hours check that trading hours stay within their date
  // until 47 rolls over.
  const Case cases[] = {
      {kPrevMonth, DateTimeRec(2024, 3, 31, 8, 0, 0), DateTimeRec(2024, 2, 29, 8, 0, 0)},
      {kPrevMonth, DateTimeRec(2023, 3, 30), DateTimeRec(2023, 2, 28)},
      {kPrevMonth, DateTimeRec(2024, 1, 15), DateTimeRec(2023, 12, 15)},
      {kPrevMonth, DateTimeRec(2024, 13, 15), DateTimeRec(2024, 13, 15)},
      {kPrevDay, DateTimeRec(2024, 3, 1, 10, 0, 0), DateTimeRec(2024, 2, 29, 10, 0, 0)},
      {kPrevDay, DateTimeRec(2024, 1, 1), DateTimeRec(2023, 12, 31)},
      {kPrevDay, DateTimeRec(2024, 1, 0), DateTimeRec(2024, 1, 0)},
      {kNextDay, DateTimeRec(2024, 2, 28), DateTimeRec(2024, 2, 29)},
      {kNextDay, DateTimeRec(2023, 12, 31, 30, 0, 0), DateTimeRec(2024, 1, 1, 30, 0, 0)},
      {kNextDay, DateTimeRec(2024, 1, 32), DateTimeRec(2024, 1, 32)},
      {kPrevHour, DateTimeRec(2024, 3, 1, 0, 10, 5), DateTimeRec(2024, 2, 29, 23, 10, 5)},
      {kPrevHour, DateTimeRec(2024, 3, 1, 25, 10, 5), DateTimeRec(2024, 3, 1, 24, 10, 5)},
      {kNextTradeHour, DateTimeRec(2024, 3, 15, 23, 30, 0), DateTimeRec(2024, 3, 15, 24, 30, 0)},
      {kNextTradeHour, DateTimeRec(2024, 2, 29, 47, 15, 0), DateTimeRec(2024, 3, 1, 24, 15, 0)},
      {kNextTradeHour, DateTimeRec(2024, 3, 15, 30, 0, 0), DateTimeRec(2024, 3, 15, 31, 0, 0)},
      {kNextTradeHour, DateTimeRec(2024, 0, 15, 30, 0, 0), DateTimeRec(2024, 0, 15, 30, 0, 0)},
      {kPrevMinute, DateTimeRec(2024, 1, 1, 0, 0, 20), DateTimeRec(2023, 12, 31, 23, 59, 20)},
      {kPrevMinute, DateTimeRec(2024, 1, 1, 25, 0, 0), DateTimeRec(2024, 1, 1, 24, 59, 0)},
      {kPrevMinute, DateTimeRec(2024, 1, 1, 10, 30, 0), DateTimeRec(2024, 1, 1, 10, 29, 0)},
      {kPrevMinute, DateTimeRec(2024, 1, 1, 48, 0, 0), DateTimeRec(2024, 1, 1, 48, 0, 0)},
  };
  for (const Case& c : cases) {
    DateTimeRec r = c.in;
    switch (c.op) {
      case kPrevMonth: r.PrevMonth(); break;
      case kPrevDay: r.PrevDay(); break;
      case kNextDay: r.NextDay(); break;
      case kPrevHour: r.PrevHour(); break;
      case kNextTradeHour: r.NextTradeHour(); break;
      case kPrevMinute: r.PrevMinute(); break;
    }
    EXPECT_EQ(Show(r), Show(c.want)) << "op " << c.op << " on " << Show(c.in);
  }
  EXPECT_TRUE(DateTimeRec(2000, 1, 1).IsLeapYear());
  EXPECT_FALSE(DateTimeRec(1900, 1, 1).IsLeapYear());
  EXPECT_TRUE(DateTimeRec(2024, 1, 1).IsLeapYear());
}

TEST(PackedTimeTest, TradingAndCalendarTime) {
  // 2024-03-15 is a Friday, 2024-03-18 a Monday.
  struct Case {
    bool toCalendar;
    DateTimeRec in;
    // Both limits are minutes counted from the trading date's midnight, so 1590 is 26:30, which is
    // 02:30 the next morning. The rows to calendar time leave night and boundary unused.
    int fridayEx, night, boundary;
    DateTimeRec want;
  };
  // The Friday rows lie on either side of 1590: 25:30 is 1530 and lands on Saturday, 26:40 is 1600
  // and goes on to Monday, unless fridayEx is 0. Going back, Tuesday 01:00 counts as 1500 and
  // joins Monday's session, while 03:00 counts as 1620 and stays.
  const Case cases[] = {
      {true, DateTimeRec(2024, 3, 15, 25, 30, 0), 1590, 0, 0, DateTimeRec(2024, 3, 16, 1, 30, 0)},
      {true, DateTimeRec(2024, 3, 15, 26, 40, 0), 1590, 0, 0, DateTimeRec(2024, 3, 18, 2, 40, 0)},
      {true, DateTimeRec(2024, 3, 15, 26, 40, 0), 0, 0, 0, DateTimeRec(2024, 3, 16, 2, 40, 0)},
      {true, DateTimeRec(2024, 3, 14, 26, 40, 0), 1590, 0, 0, DateTimeRec(2024, 3, 15, 2, 40, 0)},
      {true, DateTimeRec(2024, 3, 15, 10, 0, 0), 1590, 0, 0, DateTimeRec(2024, 3, 15, 10, 0, 0)},
      {true, DateTimeRec(2024, 2, 29, 24, 0, 0), 0, 0, 0, DateTimeRec(2024, 3, 1, 0, 0, 0)},
      {false, DateTimeRec(2024, 3, 19, 1, 0, 0), 0, 1, 1590, DateTimeRec(2024, 3, 18, 25, 0, 0)},
      {false, DateTimeRec(2024, 3, 19, 3, 0, 0), 0, 1, 1590, DateTimeRec(2024, 3, 19, 3, 0, 0)},
      {false, DateTimeRec(2024, 3, 19, 1, 0, 0), 0, 0, 1590, DateTimeRec(2024, 3, 19, 1, 0, 0)},
      {false, DateTimeRec(2024, 3, 18, 1, 0, 0), 1450, 1, 1590, DateTimeRec(2024, 3, 15, 25, 0, 0)},
      {false, DateTimeRec(2024, 3, 18, 1, 0, 0), 1590, 1, 1590, DateTimeRec(2024, 3, 17, 25, 0, 0)},
      {false, DateTimeRec(2024, 3, 1, 0, 30, 0), 0, 1, 1590, DateTimeRec(2024, 2, 29, 24, 30, 0)},
  };
  for (const Case& c : cases) {
    DateTimeRec out;
    const DateTimeRec in = c.in;
    if (c.toCalendar)
      TradeTimeToCalendar(out, in, c.fridayEx);
    else
      CalendarToTradeTime(out, in, c.fridayEx, c.night, c.boundary);
    EXPECT_EQ(Show(out), Show(c.want)) << (c.toCalendar ? "to calendar " : "to trading ") << Show(c.in);
    // The result may be written over its own input.
    DateTimeRec same = c.in;
    // Input and output are one record here, so a conversion that wrote out before it had finished
    // reading time could show up.
    if (c.toCalendar)
      TradeTimeToCalendar(same, same, c.fridayEx);
    else
      CalendarToTradeTime(same, same, c.fridayEx, c.night, c.boundary);
    EXPECT_EQ(Show(same), Show(c.want)) << "in place " << Show(c.in);
  }
}

}  // namespace
