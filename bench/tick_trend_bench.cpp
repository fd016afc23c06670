// The intraday view's rebuilds over a day of 100,000 ticks: the tick trend (copy, window,
// ranges, running average, points and bars) and the price-volume distribution (copy, open
// interest changes, bars by price, classification), each against a plain pass over the same
// ticks (price range, volume sum and running average) in the same run. Items are ticks.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/chart/price_distribution.h"
#include "client/chart/tick_trend.h"
#include "client/market/market_data.h"
#include "client/pages/view_attr.h"

namespace {

constexpr int kTicks = 100000;

struct BenchSet {
  BenchSet() {
    char root[] = "/tmp/korlan-tick-trend-bench-XXXXXX";
    if (!mkdtemp(root)) return;
    folder = root;
    const std::string bin = folder + "/bin";
    mkdir(bin.c_str(), 0700);
    if (chdir(bin.c_str()) != 0) return;
    MKTINFO info{};
    info.marketId = 2100;
    info.marketKind = 1;
    std::strcpy(info.shortName, "QH");
    std::memcpy(info.extension, "qx", 3);
    info.timeZone = 8;
    info.capacity = 4;
    info.typeCount = 1;
    info.openMinute = 540;
    info.closeMinute = 900;
    info.types[0].typeCode = 100;
    info.types[0].sessionCount = 2;
    info.types[0].sessionOpen[0] = 540, info.types[0].sessionClose[0] = 690;
    info.types[0].sessionOpen[1] = 810, info.types[0].sessionClose[1] = 900;
    MarketTable[0] = new TMarketData(0, info);
    MarketCount = 1;
    TMarketData& m = *MarketTable[0];
    STKINFO& s = m.NameTable[0];
    std::strcpy(s.code, "CU2601");
    s.priceDivisor = 1000;
    s.reserved1 = 2;
    s.multiplier = 5;
    s.volumeUnit = 1;
    m.InstrumentCount = 1;
    m.IndexRows(0, 1);
    m.RealData[0].prevSettle = 70000000;
    m.RealData[0].prevOpenInterest = 200000;
    attrs.Clear();
    attrs.stk = STKPTR(0, 0, 0);
    // A walk of a few ticks a step, as a busy contract trades.
    ticks.resize(kTicks);
    int32_t price = 70000000;
    int32_t interest = 200000;
    uint32_t seed = 7;
    for (int i = 0; i < kTicks; ++i) {
      seed = seed * 1103515245u + 12345u;
      price += static_cast<int32_t>((seed >> 16) % 7) * 10000 - 30000;
      interest += static_cast<int32_t>((seed >> 8) % 21) - 10;
      TICKREC& t = ticks[i];
      t = TICKREC{};
      t.direction = static_cast<uint8_t>(1 + (seed >> 4) % 3);
      t.price = price;
      t.volume = 1 + (seed >> 20) % 40;
      t.openInterest = interest;
    }
    ready = true;
  }
  ~BenchSet() {
    DestroyMarketTables();
    if (!folder.empty()) {
      const std::string command = "rm -rf '" + folder + "'";
      if (system(command.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", folder.c_str());
    }
  }
  std::string folder;
  VIEW_ATTR_15 attrs;
  std::vector<TICKREC> ticks;
  bool ready = false;
};

BenchSet* benchSet = nullptr;

BenchSet* Set(benchmark::State& state) {
  if (!benchSet) benchSet = new BenchSet;
  if (!benchSet->ready) state.SkipWithError("bench set not ready");
  return benchSet->ready ? benchSet : nullptr;
}

void BM_PlainPass(benchmark::State& state) {
  BenchSet* s = Set(state);
  if (!s) return;
  for (auto _ : state) {
    int32_t lo = s->ticks[0].price, hi = lo;
    double volume = 0, sum = 0;
    for (const TICKREC& t : s->ticks) {
      lo = std::min(lo, t.price);
      hi = std::max(hi, t.price);
      volume += t.volume;
      sum += t.price * t.volume;
    }
    benchmark::DoNotOptimize(lo);
    benchmark::DoNotOptimize(hi);
    benchmark::DoNotOptimize(sum / volume);
  }
  state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(BM_PlainPass);

// Following the newest ticks at 0.25 pixel a tick on a 1200-pixel pane (a window of 4,000).
void BM_TickTrendBuild(benchmark::State& state) {
  BenchSet* s = Set(state);
  if (!s) return;
  _Tick tick;
  tick.zoom = 0.25f;
  tick.showAvgLine = 1;
  tick.SetFrame({0, 0, 1300, 600}, 50, 50, 18, 16);
  for (auto _ : state) {
    tick.SetTicks(s->ticks.data(), kTicks, s->attrs);
    tick.Build(s->attrs);
    benchmark::DoNotOptimize(tick.pointCount);
  }
  state.counters["shown"] = tick.pointCount;
  state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(BM_TickTrendBuild);

void BM_DistributionBuild(benchmark::State& state) {
  BenchSet* s = Set(state);
  if (!s) return;
  CDistributePrice distribution;
  for (auto _ : state) {
    distribution.SetTicks(s->ticks.data(), kTicks, s->attrs);
    distribution.Build(s->attrs);
    benchmark::DoNotOptimize(distribution.totalVolume);
  }
  state.counters["bars"] = static_cast<double>(distribution.bars.size());
  state.SetItemsProcessed(state.iterations() * kTicks);
}
BENCHMARK(BM_DistributionBuild);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete benchSet;
  return 0;
}
