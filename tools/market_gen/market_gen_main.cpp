// market_gen --out DIR [--seed N] [--date YYYYMMDD]: writes a consistent local data folder
// (DIR/cfg, DIR/data) for a day.
#include <cstdio>
#include <string>

#include "tools/common/cli.h"
#include "tools/market_gen/market_gen_lib.h"

// The parser fills seed, out and date through pointers, so their starting values are the defaults
// for options left out. GenerateMarketData reports failure by returning false and putting the
// reason in error.
int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  uint32_t seed = 1;
  std::string out;
  int date = 0;
  korlan::cli::Parser parser("market_gen", "--out DIR [--seed N] [--date YYYYMMDD]",
                             "Writes a consistent local data folder (DIR/cfg, DIR/data): markets,\n"
                             "instruments, bars, ticks, trends, blocks and bonds from one seed.");
  parser.Text("out", &out, "DIR", "the data folder to write")
      .Required("out")
      .Integer("seed", &seed, 0, 4294967295LL, "N", "the random seed; one seed and day, one folder")
      .Integer("date", &date, 0, 99991231, "YYYYMMDD",
               "the day the market is made for: bars up to the trading day before it, contracts that\n"
               "trade on it; 0 the fixed day of the tests' set (2026-01-07)");
  // A value here means the run is over and is the exit code; an empty result lets the program go
  // on.
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  std::string error;
  if (!korlan::tools::GenerateMarketData(seed, out, &error, date)) {
    std::fprintf(stderr, "market_gen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
