// A consistent local data folder made from a seed, for tests, simulators and offline runs: the
// market configuration, every market's name table and real-time file, the calendars and the
// time-zone files, all in the layouts the terminal reads.
#pragma once

#include <cstdint>
#include <string>

namespace korlan::tools {

// Market ids of the generated set, in market-index order. The commodity market also lists
// dashed futures options (type 110) and the index futures market the index options (type 112);
// every market of an option's underlying has an option.xml.
inline constexpr int kGenShanghai = 1000;      // stock market, kind 0
inline constexpr int kGenShenzhen = 1001;      // stock market, kind 0
inline constexpr int kGenCommodity = 2100;     // commodity futures with a night session, kind 1
inline constexpr int kGenIndexFutures = 2300;  // index and treasury futures, kind 1
inline constexpr int kGenForeign = 3100;       // foreign futures in UTC-5, round the clock, kind 4
inline constexpr int kGenLetterFirst = 2000;   // grain futures with letter-first options, kind 1
inline constexpr int kGenLetterInside = 2200;  // soft futures with letter-inside options, kind 1
inline constexpr int kGenMarketCount = 7;

// True when ymd (yyyymmdd) is a weekday holiday of the generated calendar: the domestic one for
// the markets of UTC+8, the foreign one otherwise (cfg/holiday.ini lists the same days).
bool IsGenHoliday(bool foreign, int ymd);

// The last trading day of the domestic calendar before ymd.
int GenLastTradingDayBefore(int ymd);

// Writes root/cfg/... and root/data/... (root is a POSIX folder, created when missing; existing
// files of the same names are replaced). The same seed and day always give the same bytes. False
// with a message in *error when a file cannot be written.
// today (yyyymmdd; 0 the fixed day of the tests' set, 2026-01-07): the bars end on the trading
// day before it, and the contracts and options listed are those that trade on it. Only the fixed
// set has files of its current day (ticks, trend): a day of the run is the simulator's.
bool GenerateMarketData(uint32_t seed, const std::string& root, std::string* error = nullptr,
                        int today = 0);

}  // namespace korlan::tools
