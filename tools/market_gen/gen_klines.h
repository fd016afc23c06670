// Bar files for the generated market set, as a real feed would leave them: bars on the trading
// days of the generated calendar only (no weekends, no holidays), day bars from 2023 to the set's
// current date and two months of 1-, 5- and 60-minute bars, the day bars of those months made of
// their minutes. Prices walk by a day's move of the instrument's kind, on its product's tick,
// scaled so that the last bar closes at the previous close of the instrument's real-time record;
// volumes keep near the record's average day volume and futures' open interest walks with them
// to the record's previous open interest; amounts are in money (with the contract multiplier).
// Bar files exist for the first kGenKLineInstruments rows of each market: the subset the tests
// and benchmarks read (the boards' other rows have none).
#pragma once

#include <cstdint>
#include <string>

namespace korlan::tools {

// The instruments per market that get bar files, in name-table order.
inline constexpr int kGenKLineInstruments = 3;
// Last generated trading date (the set's "now" is the next morning) and the first day bar.
inline constexpr int kGenKLineLastDate = 20260106;
inline constexpr int kGenKLineFirstDate = 20230102;
// Trading days of minute bars, ending on the last date.
inline constexpr int kGenMinuteDays = 40;

// Runs after GenerateMarketData on the same root (reads its cfg/mkinfo.cfg, name tables and
// real-time files) and writes data/<market>/{day,min1,min5,min60}/<code>.{da2,m12,mi2,hr2}.
// Round-the-clock markets without a night session split (their sessions run from evening to
// evening) get day bars only.
// False with a message in *error when a file cannot be read or written.
// lastDate and firstDate (yyyymmdd): the day bars' range.
bool GenerateKLines(uint32_t seed, const std::string& root, std::string* error = nullptr,
                    int lastDate = kGenKLineLastDate, int firstDate = kGenKLineFirstDate);

}  // namespace korlan::tools
