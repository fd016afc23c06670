// market_print DIR: checks that DIR is a data folder, loads the data folder DIR (DIR/cfg, DIR/data) with the terminal's own
// market-set loader, offline, and prints the markets, their instruments and a few lookups.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "platform/win32/path.h"
#include "platform/win32/text.h"
#include "tools/common/cli.h"

namespace {

// Converts a fixed-width GBK field. strnlen stops at the first NUL or at width, so a field filled
// to its last byte without a terminator is not read beyond its end.
std::string Text(const char* gbk, size_t width) { return kwin::GbkToUtf8(std::string(gbk, strnlen(gbk, width))); }

// Ends without a newline, so several dates can follow one another on a line; the caller ends it.
void PrintDate(const char* label, const DateTimeRec& t) {
  std::printf("%s %04d-%02d-%02d %02d:%02d:%02d", label, t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  std::vector<std::string> words;
  korlan::cli::Parser parser("market_print", "DIR",
                             "Loads the data folder DIR (DIR/cfg, DIR/data) with the terminal's own\n"
                             "market-set loader, offline, and prints the markets, their instruments\n"
                             "and a few lookups. DIR/bin is created as the loader's program folder.");
  parser.Words(&words, "DIR", 1, 1);
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  // The loader reads ..\cfg and ..\data from the program folder: DIR/bin. Nothing is created
  // before DIR is known to be a data folder.
  namespace fs = std::filesystem;
  std::error_code ec;
  // Made absolute because the program changes its current folder below. On failure absolute
  // returns an empty path, which the folder test then rejects.
  const fs::path root = fs::absolute(words[0], ec);
  if (!fs::is_directory(root, ec)) {
    std::fprintf(stderr, "market_print: %s %s\n", words[0].c_str(),
                 fs::exists(root, ec) ? "is not a folder" : "does not exist");
    return 1;
  }
  for (const char* part : {"cfg", "data"}) {
    if (!fs::is_directory(root / part, ec)) {
      std::fprintf(stderr, "market_print: %s is not a data folder: it has no %s/\n",
                   words[0].c_str(), part);
      return 1;
    }
  }
  // create_directories also returns false when the folder is already there, so only a set ec
  // counts as failure. A second run over the same DIR therefore passes.
  if (!fs::create_directories(root / "bin", ec) && ec) {
    std::fprintf(stderr, "market_print: cannot create %s: %s\n", (root / "bin").c_str(),
                 ec.message().c_str());
    return 1;
  }
  // This must come before the loader is constructed, because its relative paths resolve from the
  // current folder.
  if (!SetCurrentDirectoryA(kwin::ToWindowsPath((root / "bin").string()).c_str())) {
    std::fprintf(stderr, "market_print: cannot enter %s\n", (root / "bin").c_str());
    return 1;
  }
  // Counted from DIR/bin, the first step up is DIR and the second its parent, so this names a
  // KorlanUser folder beside DIR, not inside it.
  std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  // These two own the managers only when no instance exists yet. They are declared before io, and
  // locals are destroyed in reverse order, so the managers outlive the loader.
  std::unique_ptr<CWorkdayMgr> calendar;
  std::unique_ptr<CReferMgr> zones;
  if (!CWorkdayMgr::Instance()) calendar = std::make_unique<CWorkdayMgr>();
  if (!CReferMgr::Instance()) zones = std::make_unique<CReferMgr>();
  UpdateSystemNow();

  // The constructor does the load, and Status tells at once how it went. The market globals are
  // read only after this check.
  TDataIO io(nullptr);
  if (io.Status != 0) {
    std::fprintf(stderr, "market_print: the market set did not load (status %d)\n", io.Status);
    return 1;
  }
  std::printf("%d markets\n", MarketCount);
  for (int i = 0; i < MarketCount; ++i) {
    const TMarketData& m = *GetMarketData(i);
    std::printf("[%d] id %d kind %u %s (%s) zone %d open %u close %u%s: %u of %u instruments, %u types\n", i,
                m.MarketId, m.Info.marketKind, Text(m.Info.shortName, 9).c_str(), Text(m.Info.name, 21).c_str(),
                m.Info.timeZone, m.Info.openMinute, m.Info.closeMinute, IsRoundTheClock(m) ? " round the clock" : "",
                m.InstrumentCount, m.Capacity, m.Info.typeCount);
    for (int t = 0; t < m.Info.typeCount; ++t) {
      const MKTTYPE& ty = m.Info.types[t];
      std::printf("    type %d code %u %s: %u points, sessions", t, ty.typeCode, Text(ty.typeName, 9).c_str(),
                  ty.trendPointCount);
      // Prints at most four sessions, even if sessionCount holds a larger number.
      for (int s = 0; s < ty.sessionCount && s < 4; ++s) std::printf(" %u-%u", ty.sessionOpen[s], ty.sessionClose[s]);
      std::printf("\n");
    }
    PrintDate("    clock", m.MarketTime);
    PrintDate(", session date", m.SessionDate);
    PrintDate(", trading date", GetMarketTradingDate(m));
    std::printf("\n");
    // One row number addresses the same instrument in NameTable, RealData and, when present,
    // ExchangeCodes. Three rows at most serve as a sample.
    for (int row = 0; row < m.InstrumentCount && row < 3; ++row) {
      const STKINFO& s = m.NameTable[row];
      const REALDATA& r = m.RealData[row];
      // ExchangeCodes may be null; both trailing strings are then empty and the line ends after
      // the reference price.
      std::printf("    %-8s %s divisor %u last %d ref %d%s%s\n", Text(s.code, 21).c_str(), Text(s.name, 21).c_str(),
                  s.priceDivisor, r.last, GetRefPrice(&s), m.ExchangeCodes ? " exchange code " : "",
                  m.ExchangeCodes ? Text(m.ExchangeCodes[row].exchangeCode, 21).c_str() : "");
    }
    // An empty market is skipped, since InstrumentCount - 1 would not be a valid row.
    if (m.InstrumentCount > 0) {
      const STKINFO& last = m.NameTable[m.InstrumentCount - 1];
      // Searches for the last instrument by its own code, so the row printed below can be compared
      // with InstrumentCount - 1. The -1 values there stand for a lookup that found nothing.
      const STKINFO* found = FindStkInMarket(last.code, i);
      std::printf("    lookups: index of id %d = %d; by short name = [%d]; code %s -> row %d\n", m.MarketId,
                  GetMarketIndex(m.MarketId), FindMarketByName(m.Info.shortName) ? FindMarketByName(m.Info.shortName)->MarketIndex : -1,
                  Text(last.code, 21).c_str(), found ? found->codeIndex : -1);
    }
  }
  std::printf("code-mapping priority:");
  for (int i = 0; i < GetMapPriorityCount(); ++i) std::printf(" %d", GetMapPriorityMarket(i));
  std::printf("\n");
  return 0;
}
