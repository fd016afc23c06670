// Intraday files for the generated market set: the current day's ticks, recent
// ticks and minute trend, and a multi-day store of past minute trends, for the
// first instruments of each market; and a headline index. Their prices follow the
// instrument's own: the current day's start at the real-time record's open and stay
// inside its high and low, each past day runs from the open to the close of its day
// bar inside that bar's range.
#pragma once

#include <cstdint>
#include <string>

namespace korlan::tools {

// The instruments per market that get intraday files, in name-table order.
inline constexpr int kGenIntradayInstruments = 3;
// The current trading date of the set; the day files are begun at the market
// open of this date.
inline constexpr int kGenIntradayDate = 20260107;
// Ticks in each .tk1 (one every 20 seconds from the open), the last of them in
// each .nt2, and minutes in each .tr4.
inline constexpr int kGenTicks = 30;
inline constexpr int kGenRecentTicks = 10;
inline constexpr int kGenTrendMinutes = 30;
// Past trading days in each .ot4, ending the trading day before the current date
// (weekends and the calendar's holidays skipped).
inline constexpr int kGenHistTrendDays = 12;
// Headlines in data/info/news.ntl, types 1 to 4 in turn, oldest first.
inline constexpr int kGenHeadlines = 40;

// Runs after GenerateMarketData and GenerateKLines on the same root (reads its
// cfg/mkinfo.cfg, name tables, real-time files and day bars) and writes
// data/<market>/{tick,trend,htrend}/<code>.{tk1,nt2,tr4,ot4} and
// data/info/news.ntl. False with a message in *error when a file cannot be read
// or written.
// today: the current trading date of the files (yyyymmdd); dayFiles false leaves the current
// day's ticks and trend out (a simulator serving the day makes them).
bool GenerateIntraday(uint32_t seed, const std::string& root, std::string* error = nullptr,
                      int today = kGenIntradayDate, bool dayFiles = true);

}  // namespace korlan::tools
