// Packed date-times of the data records, the stop orders and the trade library, and the unpacked
// record the calendar arithmetic works on. Every bit layout here is a stored format (market data
// files, quote messages, state files), so the bit positions are fixed. Compiled into the terminal
// and the trade library alike: depends on nothing but the platform's SYSTEMTIME.
#pragma once

#include <compare>
#include <cstdint>

#include "platform/win32/types.h"

// PackedTime: from the low bits minute 6, hour 5, day 5, month 4, full year 12. A plain unsigned
// value (its numeric order is its chronological order, 0 means no time), so it can sit in
// records and be compared directly; the helpers below pack and unpack the fields.
typedef uint32_t PackedTime;

// TickTime: from the low bits second 6, minute 6, hour 6 (0-47; 24-47 are trading hours past
// midnight, counted on the session's date), day 5, month 4; the top 5 bits are written as 0 and
// ignored on reading. No year.
typedef uint32_t TickTime;

// Fields are masked to their widths; nothing is validated.
constexpr PackedTime MakePackedTime(int year, int month, int day, int hour = 0, int minute = 0) {
  return (static_cast<uint32_t>(minute) & 0x3F) | (static_cast<uint32_t>(hour) & 0x1F) << 6 |
         (static_cast<uint32_t>(day) & 0x1F) << 11 | (static_cast<uint32_t>(month) & 0x0F) << 16 |
         (static_cast<uint32_t>(year) & 0xFFF) << 20;
}
constexpr int PackedMinute(PackedTime t) { return t & 0x3F; }
constexpr int PackedHour(PackedTime t) { return (t >> 6) & 0x1F; }
constexpr int PackedDay(PackedTime t) { return (t >> 11) & 0x1F; }
constexpr int PackedMonth(PackedTime t) { return (t >> 16) & 0x0F; }
constexpr int PackedYear(PackedTime t) { return (t >> 20) & 0xFFF; }

constexpr TickTime MakeTickTime(int month, int day, int hour, int minute, int second) {
  return (static_cast<uint32_t>(second) & 0x3F) | (static_cast<uint32_t>(minute) & 0x3F) << 6 |
         (static_cast<uint32_t>(hour) & 0x3F) << 12 | (static_cast<uint32_t>(day) & 0x1F) << 18 |
         (static_cast<uint32_t>(month) & 0x0F) << 23;
}
constexpr int TickSecond(TickTime t) { return t & 0x3F; }
constexpr int TickMinute(TickTime t) { return (t >> 6) & 0x3F; }
constexpr int TickHour(TickTime t) { return (t >> 12) & 0x3F; }
constexpr int TickDay(TickTime t) { return (t >> 18) & 0x1F; }
constexpr int TickMonth(TickTime t) { return (t >> 23) & 0x0F; }

// Gregorian leap year.
bool IsLeapYear(int year);
// Days of a month (February by the leap rule); a month outside 1-12 counts 31 days, so a step
// on a damaged value never reads outside the table.
int DaysInMonth(int year, int month);

// One calendar day forward / back in place. Only a value with month 1-12, day at least 1, hour at
// most 23 and minute at most 59 is stepped (the day's upper bound is not tested); anything else
// is left unchanged. Hour and minute are kept.
void IncPackedTimeDay(PackedTime& t);
void DecPackedTimeDay(PackedTime& t);
// Month 1-12, day 1 to the month's length, hour at most 23, minute at most 59.
bool IsPackedTimeValid(const PackedTime& t);
// The next calendar day without any guard: the day goes up within its 5 bits and wraps into the
// next month (and year) when it passes the month's length.
PackedTime PackedNextDay(PackedTime t);
// 0 Sunday to 6 Saturday.
int PackedDayOfWeek(const PackedTime& t);
// The Sunday that ends the date's Monday-to-Sunday week (the date itself on a Sunday).
PackedTime PackedWeekEnd(PackedTime t);
bool SamePackedWeek(PackedTime a, PackedTime b);
bool SamePackedMonth(const PackedTime& a, const PackedTime& b);
// Same year and quarter, quarter = (month + 2) / 3.
bool SamePackedQuarter(const PackedTime& a, const PackedTime& b);
// Three-way unsigned compare: -1, 0, 1.
int ComparePackedTime(uint32_t a, uint32_t b);
// The same on the dates alone (hour and minute ignored).
int ComparePackedDate(PackedTime a, PackedTime b);

// Wrap-safe time-out test of millisecond tick counts: (now - start) >= limit, unsigned 32-bit.
bool TickElapsed(uint32_t start, uint32_t now, uint32_t limit);

// Local date-time of the automatic-order engine, one 32-bit value as stored: from the low bits
// second 6, minute 6, hour 5, day 5, month 4, year - 2000 6.
class CTime32 {
 public:
  CTime32() = default;
  explicit CTime32(uint32_t packed) : value(packed) {}
  // Second to year from the system-time record, each masked to its width; milliseconds and
  // weekday are dropped.
  explicit CTime32(const SYSTEMTIME& st) { Pack(st); }
  CTime32& Pack(const SYSTEMTIME& st);

  int Second() const { return value & 0x3F; }
  int Minute() const { return (value >> 6) & 0x3F; }
  int Hour() const { return (value >> 12) & 0x1F; }
  int Day() const { return (value >> 17) & 0x1F; }
  int Month() const { return (value >> 22) & 0x0F; }
  int Year() const { return 2000 + static_cast<int>((value >> 26) & 0x3F); }  // full year

  // Steps back in place, borrowing through hour, day, month and year; no validation, each field
  // wraps within its width.
  void SubtractMinute();
  void SubtractHour();
  void SubtractDay();

  uint32_t value = 0;
};
static_assert(sizeof(CTime32) == 4);

// 64-bit date-time: bits 0-15 zero, 16-25 a sub-second count, 26-31 the second, 32-63 a
// PackedTime. Values order chronologically as unsigned 64-bit numbers; 0 means no time.
class CTime64 {
 public:
  CTime64() = default;
  // That date at 00:00:00.
  CTime64(int year, int month, int day);
  // Every field as given, each masked to its width.
  CTime64(int year, int month, int day, int hour, int minute, int second, int subSecond);
  // Second to year from the record, sub-second 0 (the milliseconds are not kept).
  CTime64& Pack(const SYSTEMTIME& st);
  // One calendar day forward in place; time and sub-second are kept.
  void NextDay();

  uint32_t Low() const { return static_cast<uint32_t>(value); }
  PackedTime High() const { return static_cast<uint32_t>(value >> 32); }

  int SubSecond() const { return (Low() >> 16) & 0x3FF; }
  int Second() const { return (Low() >> 26) & 0x3F; }
  int Minute() const { return PackedMinute(High()); }
  int Hour() const { return PackedHour(High()); }
  int Day() const { return PackedDay(High()); }
  int Month() const { return PackedMonth(High()); }
  int Year() const { return PackedYear(High()); }
  void SetSubSecond(int v) { SetLowField(16, 0x3FF, v); }
  void SetSecond(int v) { SetLowField(26, 0x3F, v); }
  void SetMinute(int v) { SetHighField(0, 0x3F, v); }
  void SetHour(int v) { SetHighField(6, 0x1F, v); }
  void SetDay(int v) { SetHighField(11, 0x1F, v); }
  void SetMonth(int v) { SetHighField(16, 0x0F, v); }
  void SetYear(int v) { SetHighField(20, 0xFFF, v); }

  friend bool operator==(const CTime64&, const CTime64&) = default;
  friend auto operator<=>(const CTime64&, const CTime64&) = default;

  uint64_t value = 0;

 private:
  void SetLowField(int shift, uint32_t mask, int v) {
    value = (value & ~(uint64_t{mask} << shift)) | (uint64_t{static_cast<uint32_t>(v) & mask} << shift);
  }
  void SetHighField(int shift, uint32_t mask, int v) { SetLowField(32 + shift, mask, v); }
};
static_assert(sizeof(CTime64) == 8);

// The working form of date-times. The hour may hold 24-47 (trading-time form); the year is the
// full year, 0 in a record made from a TickTime.
struct DateTimeRec {
  DateTimeRec() = default;
  DateTimeRec(int year, int month, int day) : day(day), month(month), year(year) {}
  DateTimeRec(int year, int month, int day, int hour, int minute, int second)
      : second(second), minute(minute), hour(hour), day(day), month(month), year(year) {}

  void Clear() { *this = DateTimeRec(); }
  void Copy(const DateTimeRec& other) { *this = other; }
  // Fields of the packed value, second 0.
  void FromPacked(const PackedTime& t);
  // Second, minute, hour (0-47 kept), day, month; year 0.
  void FromTickTime(const TickTime& t);
  // date as the number yyyymmdd, time as hhmmss.
  void FromYmdHms(uint32_t date, uint32_t time);
  // Each field masked to its width; the second is dropped.
  PackedTime ToPacked() const;
  // The year is dropped, reserved bits 0.
  TickTime ToTickTime() const;

  // Equality on all six fields, order on year, month, day, hour, minute, second.
  friend bool operator==(const DateTimeRec&, const DateTimeRec&) = default;
  friend std::strong_ordering operator<=>(const DateTimeRec& a, const DateTimeRec& b);

  void ClearTime() { hour = minute = second = 0; }
  bool SameDate(const DateTimeRec& o) const { return year == o.year && month == o.month && day == o.day; }

  // The steps act only on a record with month 1-12 and day 1-31 (PrevMinute also wants an hour
  // of 0-47) and leave any other record unchanged.
  void PrevMonth();  // day clamped to the new month's length
  void PrevDay();
  void NextDay();
  void PrevHour();
  void NextTradeHour();  // 23 becomes 24 of the same date, 47 becomes 24 of the next date
  void PrevMinute();

  int DayOfWeek() const;  // 0 Sunday to 6 Saturday
  bool IsLeapYear() const { return ::IsLeapYear(year); }
  bool IsWeekend() const;
  // Month 1-12, day 1 to the month's length, hour at most 23, minute at most 59.
  bool IsValid() const;

  int second = 0;
  int minute = 0;
  int hour = 0;
  int day = 0;
  int month = 0;
  int year = 0;
};
static_assert(sizeof(DateTimeRec) == 24);

// Trading time to calendar time: hours 24-47 move to the next day, and past the market's
// FridayEx minute (fridayEx > 0) a Friday night session's morning moves on to Monday. out may be
// the same record as time.
void TradeTimeToCalendar(DateTimeRec& out, const DateTimeRec& time, int fridayEx);
// Calendar time to trading time: for a night-session market, a time before boundary (the close
// minute counted from the midnight before the open) moves back to the previous date with 24 added
// to the hour, and a Monday morning past fridayEx moves on back to Friday. out may be time.
void CalendarToTradeTime(DateTimeRec& out, const DateTimeRec& time, int fridayEx, int nightSession,
                         int boundary);
