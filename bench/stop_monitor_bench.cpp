// The stop monitor per quote with 200 positions of 5 stops each among 2,000 contracts: a quote
// of a held instrument whose stops stay put (the pass alone, the baseline), a quote of an
// instrument nobody holds, and a quote that moves a trailing stop, with the save of its file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/foundation/util_data.h"
#include "client/market/market_data.h"
#include "client/net/user_rights.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "platform/win32/module.h"

namespace fs = std::filesystem;

namespace {

// Each benchmark puts a price into one row of a shared market table and times CheckStopOrders on
// that row. The shared engine is built once, on first use, in a temporary installation: a market,
// its contract table, the positions and then their stops, which are added through pointers to
// those positions. The benchmarks differ in the row they quote and in whether the price changes
// between calls. The engine's teardown empties the global tables again and removes the folder.
constexpr int kContracts = 2000;
constexpr int kPositions = 200;
constexpr int kStopsEach = 5;
constexpr int kTrailRow = 1000;  // the held instrument whose trailing stop moves

// Stands in the trade API's GetInvestor slot. The id it returns is also the name of the folder
// created under KorlanUser, so the two have to change together; user must have room for 16 bytes.
int32_t BenchInvestor(char*, char* user, char*) {
  std::memset(user, 0, 16);
  std::memcpy(user, "880001", 6);
  return 0;
}

struct Engine {
  Engine() {
    char pattern[] = "/tmp/korlan-bench-XXXXXX";
    if (!mkdtemp(pattern)) std::exit(1);
    root = pattern;
    fs::create_directories(root / "korlan/bin");
    fs::create_directories(root / "korlan/cfg");
    fs::create_directories(root / "korlan/data/BQH");
    fs::create_directories(root / "KorlanUser/880001/stoporder");
    kwin::testing::SetProgramFolder((root / "korlan/bin").string());
    if (chdir((root / "korlan/bin").c_str()) != 0) std::exit(1);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    g_TradeApi.GetInvestor = BenchInvestor;

    MKTINFO info{};
    info.marketId = 2100;
    info.marketKind = 1;
    std::strcpy(info.shortName, "BQH");
    info.capacity = kContracts;
    info.typeCount = 1;
    info.types[0].typeCode = 100;
    MarketTable[0] = new TMarketData(0, info);
    MarketCount = 1;
    TMarketData& m = *MarketTable[0];
    m.InstrumentCount = kContracts;
    std::vector<CContractInfo> rows;
    for (int row = 0; row < kContracts; ++row) {
      STKINFO& s = m.NameTable[row];
      std::snprintf(s.code, sizeof s.code, "c%04d", row);
      s.priceDivisor = 10;
      s.codeIndex = static_cast<uint16_t>(row);
      std::snprintf(m.ExchangeCodes[row].exchangeCode, 21, "c%04d", row);
      m.RealData[row] = REALDATA{};
      CContractInfo c{};
      std::snprintf(c.code, sizeof c.code, "c%04d", row);
      std::strcpy(c.exchange, "SHFE");
      c.priceTick = 1;
      c.volumeMultiple = 10;
      // The same row number links the name table, exchange code, quote and contract, and the
      // positions below use it too.
      c.stk = STKPTR(0, 0, static_cast<uint16_t>(row));
      rows.push_back(c);
    }
    m.IndexRows(0, kContracts);
    GetContractTable().Assign(rows);

    EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    // Sized once before the loop, so the array does not have to grow while stops are being added
    // through pointers to its elements.
    positions.SetSize(kPositions);
    for (int i = 0; i < kPositions; ++i) {
      InvestorPosition_Lite& p = positions.GetData()[i];
      p = InvestorPosition_Lite{};
      // Every tenth contract is held: rows 0, 10, up to 1990. So 990 is held, 995 falls between
      // two held rows, and kTrailRow is position 100.
      const int row = i * (kContracts / kPositions);
      std::snprintf(p.code, sizeof p.code, "c%04d", row);
      p.direction = '2';
      p.hedgeFlag = '1';
      p.volume = 50;
      p.openAvgPrice = p.holdAvgPrice = 1000;
      p.stk = STKPTR(0, 0, static_cast<uint16_t>(row));
      for (int k = 0; k < kStopsEach; ++k) {
        const bool trailing = row == kTrailRow && k == 0;
        // The levels 900 down to 896 and 1e9 upwards lie far on either side of the quoted 1000,
        // which keeps a steady quote from reaching them. Only the first stop of kTrailRow gets the
        // trailing arguments.
        AddPositionStop(&p, 10, 900 - k, trailing ? 1 : 0, 1e9 + k, trailing ? 1000 : 0, 0);
      }
    }
    CurrentUserRights.features[0] = 4;
    autoOrdersArmed = 1;
  }
  ~Engine() {
    // Stops go before the positions they were added to, and the market tables after both.
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    DestroyMarketTables();
    kwin::testing::ResetProgramFolder();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  REALDATA& Quote(int row, double last) {
    REALDATA& r = MarketTable[0]->RealData[row];
    // Prices are stored as integers times the row's divisor of 10: 1000 becomes 10000, and the ask
    // of 10010 is one price tick of 1 higher.
    r.last = static_cast<int32_t>(last * 10);
    r.bid[0].price = r.last;
    r.ask[0].price = r.last + 10;
    return r;
  }
  fs::path root;
};

Engine* engine = nullptr;
Engine& Get() {
  // Held by pointer so that main decides when it is destroyed, rather than static destruction
  // after main.
  if (!engine) engine = new Engine;
  return *engine;
}

void BM_StopMonitorPassHeld(benchmark::State& state) {
  Engine& e = Get();
  const int row = 990;
  REALDATA& quote = e.Quote(row, 1000);
  const STKPTR stk(0, 0, row);
  for (auto _ : state) benchmark::DoNotOptimize(CheckStopOrders(stk, &quote));
}
BENCHMARK(BM_StopMonitorPassHeld);

void BM_StopMonitorPassNotHeld(benchmark::State& state) {
  Engine& e = Get();
  const int row = 995;
  REALDATA& quote = e.Quote(row, 1000);
  const STKPTR stk(0, 0, row);
  for (auto _ : state) benchmark::DoNotOptimize(CheckStopOrders(stk, &quote));
}
BENCHMARK(BM_StopMonitorPassNotHeld);

void BM_StopMonitorTrailingMoveAndSave(benchmark::State& state) {
  Engine& e = Get();
  const STKPTR stk(0, 0, kTrailRow);
  double last = 1001;
  for (auto _ : state) {
    REALDATA& quote = e.Quote(kTrailRow, last);
    last += 1;  // one step up each quote: the stop moves one step and its file is saved
    benchmark::DoNotOptimize(CheckStopOrders(stk, &quote));
  }
}
BENCHMARK(BM_StopMonitorTrailingMoveAndSave);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Runs while the global tables that the destructor clears still exist. If no benchmark asked for
  // the engine, the pointer is null and delete does nothing.
  delete engine;
  benchmark::Shutdown();
  return 0;
}
