// Instrument lookup by code in a market of 50,000 instruments: the code index against the plain
// first-match scan of the rows, each asked for codes spread over the whole table.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/market/market_data.h"

namespace {

constexpr int kInstruments = 50000;

struct BenchMarket {
  BenchMarket() {
    // The table touches ..\data, so it runs from a scratch program folder.
    char root[] = "/tmp/korlan-bench-XXXXXX";
    if (mkdtemp(root) && chdir(root) == 0 && mkdir("bin", 0700) == 0 && chdir("bin") == 0) {
      folder = root;
    }
    MKTINFO info{};
    info.marketId = 1000;
    strcpy(info.shortName, "BENCH");
    strcpy(info.extension, "qx");
    info.capacity = kInstruments;
    info.typeCount = 1;
    market = new TMarketData(0, info);
    for (int row = 0; row < kInstruments; ++row) {
      snprintf(market->NameTable[row].code, sizeof market->NameTable[row].code, "Ab%06d", row);
    }
    market->InstrumentCount = kInstruments;
    market->IndexRows(0, kInstruments);
    for (int i = 0; i < 1024; ++i) {
      char code[16];
      snprintf(code, sizeof code, "aB%06d", (i * 7919) % kInstruments);  // other letter case
      codes.push_back(code);
    }
  }
  ~BenchMarket() {
    delete market;
    if (!folder.empty()) {
      std::string command = "rm -rf '" + folder + "'";
      if (system(command.c_str()) != 0) fprintf(stderr, "cannot remove %s\n", folder.c_str());
    }
  }
  TMarketData* market = nullptr;
  std::vector<std::string> codes;
  std::string folder;
};

// Built on first use and destroyed at the end of main, while the platform layer (which the
// table's saving goes through) still stands.
BenchMarket* benchMarket = nullptr;
BenchMarket& Market() {
  if (!benchMarket) benchMarket = new BenchMarket;
  return *benchMarket;
}

void BM_FindCodeByIndex(benchmark::State& state) {
  BenchMarket& m = Market();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.market->FindCodeIndex(m.codes[i++ & 1023].c_str()));
  }
}
BENCHMARK(BM_FindCodeByIndex);

void BM_FindCodeByLinearScan(benchmark::State& state) {
  BenchMarket& m = Market();
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.market->FindCodeIndexLinear(m.codes[i++ & 1023].c_str()));
  }
}
BENCHMARK(BM_FindCodeByLinearScan);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete benchMarket;
  return 0;
}
