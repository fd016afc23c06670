// The cost of one pushed quote on an instrument with 1, 6 and 12 bar agents open on it: the
// trend agent updates its current point and every bar agent rebuilds today's bars from it (or
// from the quote for day-based cycles). Baseline: the same quote with only the trend agent open.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/data_agent.h"
#include "client/market/market_clock.h"
#include "client/market/market_set_loader.h"
#include "platform/win32/module.h"
#include "bench/generated_set.h"

namespace {

// Cycles of the bar agents, in the order they are opened.
constexpr struct {
  int kind;
  uint32_t period;
} kBarAgents[] = {{6, 1}, {6, 5},   {6, 15},  {6, 30}, {6, 60}, {7, 1},
                  {6, 3}, {6, 120}, {6, 240}, {8, 1},  {9, 1}, {10, 1}};

struct BenchSet {
  BenchSet() {
    if (!set.LayOut("agent-bench")) return;
    io = std::make_unique<TDataIO>(nullptr);
    market = MarketTable[0];
    if (!market || !market->NameTable) return;

    // A morning's trend of 31 minutes for the first instrument, the market live at 10:00.
    const std::string code = market->NameTable[0].code;
    const std::string trendDir = set.folder + "/korlan/data/SH/trend";
    mkdir(trendDir.c_str(), 0700);
    if (FILE* f = std::fopen((trendDir + "/" + code + ".tr4").c_str(), "wb")) {
      TRENDHEAD head{};
      head.date = DateTimeRec(2026, 1, 7, 9, 30, 0);
      head.prevClose = 1000;
      std::fwrite(&head, sizeof head, 1, f);
      for (int i = 0; i <= 30; ++i) {
        TRENDREC p{};
        p.price = p.open = p.high = p.low = 1000 + i;
        p.volume = 100.0 * (i + 1);
        p.amount = p.volume * 10;
        std::fwrite(&p, sizeof p, 1, f);
      }
      std::fclose(f);
    }
    market->MarketState = 2;
    SetServerTime(*market, DateTimeRec(2026, 1, 7, 10, 0, 0));
    UpdateSessionDate(*market);
    ready = true;
  }
  ~BenchSet() {
    agent_testing::ResetAgents();
    io.reset();
    DestroyMarketTables();
    set.TearDown();
  }
  GeneratedSet set;
  std::unique_ptr<TDataIO> io;
  TMarketData* market = nullptr;
  bool ready = false;
};

BenchSet* benchSet = nullptr;
BenchSet& Set() {
  if (!benchSet) benchSet = new BenchSet;
  return *benchSet;
}

void BM_PushedQuote(benchmark::State& state) {
  BenchSet& set = Set();
  if (!set.ready) {
    state.SkipWithError("the generated market set could not be loaded");
    return;
  }
  agent_testing::ResetAgents();
  const STKPTR p(0, 0, 0);
  // One view per agent, as a chart holds it; the views' handlers do nothing.
  std::vector<std::unique_ptr<EWnd>> views;
  auto view = [&] {
    views.push_back(std::make_unique<EWnd>());
    views.back()->Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE);
    return reinterpret_cast<intptr_t>(views.back()->hwnd);
  };
  CDataAgent::Open(p, 3, 0, view(), 0);
  const int bars = static_cast<int>(state.range(0));
  for (int i = 0; i < bars; ++i) {
    CDataAgent::Open(p, kBarAgents[i].kind, kBarAgents[i].period, view(), 0);
  }

  REALDATA& q = set.market->RealData[0];
  q.volume = 3100;
  q.amount = 31000;
  int step = 0;
  for (auto _ : state) {
    ++step;
    q.last = 1030 + (step & 15);
    q.high = 1045;
    q.low = 1000;
    q.volume += 10;
    q.amount += 10 * q.last;
    q.currentVolume = 10;
    PushQuoteToAgents(p, &q, kQuoteNewTrade);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["bar_agents"] = bars;
  agent_testing::ResetAgents();
}
BENCHMARK(BM_PushedQuote)->Arg(0)->Arg(1)->Arg(6)->Arg(12);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete benchSet;
  return 0;
}
