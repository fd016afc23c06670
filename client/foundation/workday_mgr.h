// The trading-day calendar: per market and year the holidays and the extra working days, per
// market the FridayEx minute of round-the-clock markets, and the trading date a date-time of a
// market belongs to. One global instance; the market-set loader reloads it with every market set.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "client/foundation/packed_time.h"

// What the calendar and the zone conversions read of one market from the market tables.
struct CalendarMarketValues {
  std::string shortName;
  int zone = -24;                // hours east of UTC, -24 none
  uint16_t id = 0;
  uint16_t closeMinute = 0;      // from the midnight before the open; 1440 or more runs past midnight
  DateTimeRec tradingDate;       // the market's current trading date (time 0)
  // Set by a caller that does not read tradingDate: the reader may leave it empty, which spares
  // it the calendar's own lookups.
  bool skipTradingDate = false;
};

// Fills values for a market index below the market count and returns true; false for an index
// out of range. The market tables install the real reader; until then every index is out of
// range.
using CalendarMarketReader = std::function<bool(uint8_t market, CalendarMarketValues& values)>;
void SetCalendarMarketReader(CalendarMarketReader reader);
bool ReadCalendarMarket(uint8_t market, CalendarMarketValues& values);

// Every section name of a profile file, in file order; the name list is read again with a larger
// buffer until it is not cut.
std::vector<std::string> ReadProfileSectionNames(const char* file);

// Splits text into its non-empty items at any character of delimiters. Single or double quotes
// open a quoted part in which delimiters are kept; the quotes themselves are dropped; a
// backslash before a quote character puts that quote into the item. out is appended to.
void SplitQuotedList(const char* text, const char* delimiters, std::vector<std::string>& out);

// The special dates of one market in one year: "%02d%02d" of month and day -> day number.
class CXDayInfo {
 public:
  virtual ~CXDayInfo() = default;
  // The date's month-and-day key is present and holds the date's day.
  bool Contains(const DateTimeRec& date) const;

  std::map<std::string, int32_t> days;
};

class CWorkdayMgr {
 public:
  // Three empty tables. The first instance alive becomes the global one (Instance).
  CWorkdayMgr();
  virtual ~CWorkdayMgr();
  CWorkdayMgr(const CWorkdayMgr&) = delete;
  CWorkdayMgr& operator=(const CWorkdayMgr&) = delete;

  // The global calendar; null before static initialisation built it (or after it was destroyed).
  static CWorkdayMgr* Instance();

  // Replaces the three tables from the holiday, extra working-day and FridayEx files; a missing
  // file gives an empty table.
  void Load(const char* holidayFile, const char* extraWorkdayFile, const char* fridayExFile);

  // Holidays win over extra working days, which win over the Monday-to-Friday rule. A market out
  // of range gets the weekday rule alone.
  bool IsTradingDay(uint8_t market, const DateTimeRec& date) const;
  // The trading date (time 0) the date-time belongs to; a round-the-clock market's evening and
  // weekend belong to the next trading date. A market out of range returns when unchanged.
  DateTimeRec GetTradingDate(uint8_t market, const DateTimeRec& when) const;
  // The inverse: the calendar date (time 0) on which the session of tradingDate begins.
  DateTimeRec GetSessionStartDate(uint8_t market, const DateTimeRec& tradingDate) const;
  // The market's FridayEx minute of the trading clock, -1 when it has none or is out of range.
  int GetFridayEx(uint8_t market) const;

  // Ids listed in ..\cfg\usersetting.ini [MktID] OpenDayAsTradeDay, whose round-the-clock
  // sessions keep their calendar date. The text is split at every non-digit and each item is
  // compared as a whole number.
  static bool OpenDayAsTradeDay(uint16_t marketId);

  // Changes whenever an answer of the calendar may change: a load of its tables, another market
  // reader, or another usersetting.ini seen. Answers worked out from the tables per market and
  // year are kept until it changes; the market values are read for every call.
  uint64_t ChangeCount() const;

  const std::map<std::string, CXDayInfo>& Holidays() const { return holidays_; }
  const std::map<std::string, CXDayInfo>& ExtraWorkdays() const { return extraWorkdays_; }
  const std::map<std::string, int32_t>& FridayExTable() const { return fridayEx_; }

  struct MarketDays;  // kept per thread

 private:
  bool IsListed(const std::map<std::string, CXDayInfo>& table, const std::string& shortName,
                const DateTimeRec& date) const;
  // The kept answers of the market, for its short name as read now.
  MarketDays& DaysOf(uint8_t market, const std::string& shortName) const;
  int FridayExOf(uint8_t market, const std::string& shortName) const;

  std::map<std::string, CXDayInfo> holidays_;       // "%s-%04d" of short name and year
  std::map<std::string, CXDayInfo> extraWorkdays_;  // same keys
  std::map<std::string, int32_t> fridayEx_;         // short name -> minute
  uint64_t loads_ = 0;
};
