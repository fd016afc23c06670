/*
 * Calendar arithmetic and comparisons for the packed date-times and the unpacked record. The
 * guarded steps on a PackedTime unpack its fields, move the date with shared helpers that carry
 * into month and year, and pack again; the record's day steps use the same helpers in place. Month
 * lengths come from DaysInMonth and weekdays from WeekDay, whichever form the date has. The two
 * trading-time conversions build on the record's day steps and weekday.
 */
#include "client/foundation/packed_time.h"

namespace {

constexpr int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// Rounds toward minus infinity where plain division truncates: -1 / 4 gives 0, this gives -1,
// which WeekDay needs for the January of year 0.
int FloorDiv(int a, int b) {
  int q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Zeller-style congruence; a year of 0 or below (records of tick times) still gives a weekday.
int WeekDay(int year, int month, int day) {
  int m = month;
  int y = year;
  // The year is counted from March (March is 1, February 12 of the year before), so a leap day
  // falls at its end.
  if (m >= 3) {
    m -= 2;
  } else {
    m += 10;
    y -= 1;
  }
  int c = y / 100;
  int r = y % 100;
  int w = ((13 * m - 1) / 5 + day + r + FloorDiv(r, 4) + FloorDiv(c, 4) - 2 * c) % 7;
  // % keeps the sign of a negative sum: 2000-03-01 gives -32, remainder -4, and so 3, a Wednesday.
  return (w + 7) % 7;
}

// Unpacked calendar steps shared by the packed and the record forms; the caller guards.
void StepDayForward(int& year, int& month, int& day) {
  if (day < DaysInMonth(year, month)) {
    ++day;
    return;
  }
  day = 1;
  if (++month > 12) {
    month = 1;
    ++year;
  }
}

void StepDayBack(int& year, int& month, int& day) {
  if (day > 1) {
    --day;
    return;
  }
  if (month <= 1) {
    month = 12;
    --year;
  } else {
    --month;
  }
  // Read after the month and year have moved, as the length wanted is that of the month stepped
  // into.
  day = DaysInMonth(year, month);
}

bool PackedStepGuard(PackedTime t) {
  int month = PackedMonth(t);
  return month >= 1 && month <= 12 && PackedDay(t) >= 1 && PackedHour(t) <= 23 && PackedMinute(t) <= 59;
}

// The hour is left out, so trading hours 24-47 can be stepped too.
bool RecordStepGuard(const DateTimeRec& r) { return r.month >= 1 && r.month <= 12 && r.day >= 1 && r.day <= 31; }

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  if (month < 1 || month > 12) return 31;
  return month == 2 && IsLeapYear(year) ? 29 : kMonthDays[month - 1];
}

void IncPackedTimeDay(PackedTime& t) {
  if (!PackedStepGuard(t)) return;
  int year = PackedYear(t), month = PackedMonth(t), day = PackedDay(t);
  StepDayForward(year, month, day);
  t = MakePackedTime(year, month, day, PackedHour(t), PackedMinute(t));
}

void DecPackedTimeDay(PackedTime& t) {
  if (!PackedStepGuard(t)) return;
  int year = PackedYear(t), month = PackedMonth(t), day = PackedDay(t);
  StepDayBack(year, month, day);
  t = MakePackedTime(year, month, day, PackedHour(t), PackedMinute(t));
}

bool IsPackedTimeValid(const PackedTime& t) {
  int month = PackedMonth(t);
  int day = PackedDay(t);
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(PackedYear(t), month) &&
         PackedHour(t) <= 23 && PackedMinute(t) <= 59;
}

PackedTime PackedNextDay(PackedTime t) {
  int year = PackedYear(t), month = PackedMonth(t);
  // Day 31 goes to 32, which the 5-bit mask turns into 0; the test below takes that as past the
  // month's end.
  int day = (PackedDay(t) + 1) & 0x1F;
  if (day == 0 || day > DaysInMonth(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  }
  return MakePackedTime(year, month, day, PackedHour(t), PackedMinute(t));
}

int PackedDayOfWeek(const PackedTime& t) { return WeekDay(PackedYear(t), PackedMonth(t), PackedDay(t)); }

PackedTime PackedWeekEnd(PackedTime t) {
  int w = PackedDayOfWeek(t);
  // Sunday counts as 7 so that it takes no steps; a Wednesday, 3, takes four.
  if (w == 0) w = 7;
  for (int i = w; i < 7; ++i) t = PackedNextDay(t);
  return t;
}

// Comparing the closing Sundays joins weeks that span a year change; the shift drops the times
// PackedWeekEnd kept.
bool SamePackedWeek(PackedTime a, PackedTime b) {
  // Year, month and day sit in bits 11-31.
  return (PackedWeekEnd(a) >> 11) == (PackedWeekEnd(b) >> 11);
}

bool SamePackedMonth(const PackedTime& a, const PackedTime& b) { return (a >> 16) == (b >> 16); }

bool SamePackedQuarter(const PackedTime& a, const PackedTime& b) {
  return PackedYear(a) == PackedYear(b) && (PackedMonth(a) + 2) / 3 == (PackedMonth(b) + 2) / 3;
}

int ComparePackedTime(uint32_t a, uint32_t b) { return a == b ? 0 : (a < b ? -1 : 1); }

int ComparePackedDate(PackedTime a, PackedTime b) {
  constexpr uint32_t kTimeBits = 0x7FF;  // hour and minute
  // a's date is given b's time, so only the dates can make the two differ.
  return ComparePackedTime((a & ~kTimeBits) | (b & kTimeBits), b);
}

bool TickElapsed(uint32_t start, uint32_t now, uint32_t limit) { return now - start >= limit; }

// ---- CTime32

CTime32& CTime32::Pack(const SYSTEMTIME& st) {
  // The year wraps within 6 bits, so only 2000-2063 comes back as given; 1999 would read as 2063.
  value = (st.wSecond & 0x3Fu) | (st.wMinute & 0x3Fu) << 6 | (st.wHour & 0x1Fu) << 12 | (st.wDay & 0x1Fu) << 17 |
          (st.wMonth & 0x0Fu) << 22 | ((st.wYear - 2000u) & 0x3Fu) << 26;
  return *this;
}

void CTime32::SubtractMinute() {
  uint32_t minute = (value >> 6) & 0x3F;
  if (minute > 0) {
    --minute;
  } else {
    SubtractHour();
    minute = 59;
  }
  // value is read again after any borrow, so the hour and date SubtractHour wrote are kept.
  value = (value & ~(0x3Fu << 6)) | minute << 6;
}

void CTime32::SubtractHour() {
  uint32_t hour = (value >> 12) & 0x1F;
  if (hour > 0) {
    --hour;
  } else {
    SubtractDay();
    hour = 23;
  }
  value = (value & ~(0x1Fu << 12)) | hour << 12;
}

void CTime32::SubtractDay() {
  uint32_t day = (value >> 17) & 0x1F;
  uint32_t month = (value >> 22) & 0x0F;
  uint32_t year = (value >> 26) & 0x3F;
  if (day > 1) {
    --day;
  } else {
    if (month == 1) {
      month = 12;
      year = (year - 1) & 0x3F;
    } else {
      month = (month - 1) & 0x0F;
    }
    day = DaysInMonth(2000 + static_cast<int>(year), static_cast<int>(month));
  }
  value = (value & 0x1FFFFu) | (day & 0x1F) << 17 | month << 22 | year << 26;  // keeps the time
}

// ---- CTime64

CTime64::CTime64(int year, int month, int day) : CTime64(year, month, day, 0, 0, 0, 0) {}

CTime64::CTime64(int year, int month, int day, int hour, int minute, int second, int subSecond) {
  uint64_t low = (static_cast<uint32_t>(subSecond) & 0x3FFu) << 16 | (static_cast<uint32_t>(second) & 0x3Fu) << 26;
  // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
  value = uint64_t{MakePackedTime(year, month, day, hour, minute)} << 32 | low;
}

CTime64& CTime64::Pack(const SYSTEMTIME& st) {
  *this = CTime64(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, 0);
  return *this;
}

void CTime64::NextDay() {
  int year = Year(), month = Month(), day = Day();
  if (day == DaysInMonth(year, month)) {
    day = 1;
    if (++month > 12) {
      month = 1;
      ++year;
    }
  } else {
    ++day;
  }
  SetYear(year);
  SetMonth(month);
  SetDay(day);
}

// ---- DateTimeRec

void DateTimeRec::FromPacked(const PackedTime& t) {
  *this = DateTimeRec(PackedYear(t), PackedMonth(t), PackedDay(t), PackedHour(t), PackedMinute(t), 0);
}

// Year 0 passes as a leap year, so such a record steps from February 28 to 29.
void DateTimeRec::FromTickTime(const TickTime& t) {
  *this = DateTimeRec(0, TickMonth(t), TickDay(t), TickHour(t), TickMinute(t), TickSecond(t));
}

void DateTimeRec::FromYmdHms(uint32_t date, uint32_t time) {
  day = static_cast<int>(date % 100);
  month = static_cast<int>(date % 10000 / 100);
  year = static_cast<int>(date / 10000);
  second = static_cast<int>(time % 100);
  minute = static_cast<int>(time % 10000 / 100);
  hour = static_cast<int>(time / 10000);
}

PackedTime DateTimeRec::ToPacked() const { return MakePackedTime(year, month, day, hour, minute); }

TickTime DateTimeRec::ToTickTime() const { return MakeTickTime(month, day, hour, minute, second); }

// The fields are declared from second up to year, so a defaulted order would compare the second
// first.
std::strong_ordering operator<=>(const DateTimeRec& a, const DateTimeRec& b) {
  if (auto c = a.year <=> b.year; c != 0) return c;
  if (auto c = a.month <=> b.month; c != 0) return c;
  if (auto c = a.day <=> b.day; c != 0) return c;
  if (auto c = a.hour <=> b.hour; c != 0) return c;
  if (auto c = a.minute <=> b.minute; c != 0) return c;
  return a.second <=> b.second;
}

void DateTimeRec::PrevMonth() {
  if (!RecordStepGuard(*this)) return;
  if (month == 1) {
    month = 12;
    --year;
  } else {
    --month;
  }
  int length = DaysInMonth(year, month);
  if (day > length) day = length;
}

void DateTimeRec::PrevDay() {
  if (RecordStepGuard(*this)) StepDayBack(year, month, day);
}

void DateTimeRec::NextDay() {
  if (RecordStepGuard(*this)) StepDayForward(year, month, day);
}

void DateTimeRec::PrevHour() {
  if (!RecordStepGuard(*this)) return;
  if (hour > 0) {
    --hour;
  } else {
    StepDayBack(year, month, day);
    hour = 23;
  }
}

void DateTimeRec::NextTradeHour() {
  if (!RecordStepGuard(*this)) return;
  // Hour 47 is 23:00 of the next calendar day, so the hour after it is midnight, 24 of that next
  // date.
  if (hour == 47) {
    StepDayForward(year, month, day);
    hour = 24;
  } else {
    ++hour;
  }
}

void DateTimeRec::PrevMinute() {
  // Tested before PrevHour is called: that would leave a bad record alone, but the minute would
  // still be set to 59.
  if (!RecordStepGuard(*this) || hour < 0 || hour > 47) return;
  if (minute > 0) {
    --minute;
  } else {
    PrevHour();
    minute = 59;
  }
}

int DateTimeRec::DayOfWeek() const { return WeekDay(year, month, day); }

bool DateTimeRec::IsWeekend() const {
  int w = DayOfWeek();
  return w == 0 || w == 6;
}

bool DateTimeRec::IsValid() const {
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour <= 23 &&
         minute <= 59;
}

void TradeTimeToCalendar(DateTimeRec& out, const DateTimeRec& time, int fridayEx) {
  const DateTimeRec in = time;
  DateTimeRec r = in;
  if (r.hour >= 24) {
    r.NextDay();
    r.hour -= 24;
  }
  // The weekday and minute come from the untouched input, as r may already be Saturday. With
  // fridayEx 1590, Friday 26:40 is 1600, so Saturday 02:40 moves on two days to Monday.
  if (fridayEx > 0 && in.DayOfWeek() == 5 && in.hour * 60 + in.minute > fridayEx) {
    r.NextDay();
    r.NextDay();
  }
  out = r;
}

void CalendarToTradeTime(DateTimeRec& out, const DateTimeRec& time, int fridayEx, int nightSession,
                         int boundary) {
  const DateTimeRec in = time;
  DateTimeRec r = in;
  // The minute as counted on the previous date: 01:00 gives 1500, or 25:00.
  int c = in.hour * 60 + in.minute + 1440;
  if (in.hour < 24 && nightSession != 0 && c < boundary) {
    r.PrevDay();
    r.hour += 24;
  }
  // The step above may have reached Sunday, so two more reach Friday: Monday 01:00 with boundary
  // 1590 and fridayEx 1450 becomes Friday 25:00.
  if (fridayEx > 0 && in.DayOfWeek() == 1 && c > fridayEx) {
    r.PrevDay();
    r.PrevDay();
  }
  out = r;
}
