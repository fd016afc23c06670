// The K-line chart's load of its series: LoadSeries (the copy of the main agent's 15,000 day
// bars and the time axis over them and 0, 4 or 8 overlays of 15,000 bars each) and
// BuildTimeAxis alone, each against a plain read of the same day files timed in the same
// iterations. The overlays share most days with the main series and each adds about 300 of its
// own, as instruments of other exchanges do. Items are bars handled (main and overlays).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/chart/kline_series.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/ewnd.h"
#include "client/foundation/file_access.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/formula/index_params.h"
#include "client/market/data_agent.h"
#include "client/market/market_set_loader.h"
#include "platform/win32/module.h"
#include "bench/generated_set.h"

namespace {

constexpr int kBars = 15000;
constexpr int kMaxOverlays = 8;

// Weekday bars ending in 2025; overlay k trades every (8 + k)-th Friday on the Saturday instead.
std::vector<KLINEREC> DayBars(int overlay) {
  std::vector<KLINEREC> bars(kBars);
  DateTimeRec date(1968, 6, 3);
  int fridays = 0;
  for (int i = 0; i < kBars; ++i) {
    KLINEREC& b = bars[i];
    PackedTime t = MakePackedTime(date.year, date.month, date.day);
    if (PackedDayOfWeek(t) == 5 && overlay > 0 && fridays++ % (8 + overlay) == 0) t = PackedNextDay(t);
    b.time = t;
    b.open = 1000 + i % 37;
    b.close = 1000 + i % 41;
    b.high = 1100;
    b.low = 900;
    b.volume = 10;
    b.amount = 100;
    do date.NextDay();
    while (date.IsWeekend());
  }
  return bars;
}

struct BenchSet {
  BenchSet() {
    if (!set.LayOut("kline-series-bench")) return;
    io = std::make_unique<TDataIO>(nullptr);
    market = MarketTable[0];
    if (!market || !market->NameTable || market->InstrumentCount < 1 + kMaxOverlays) return;
    // Between two states the agents hold the files' bars alone.
    market->MarketState = 1;
    // Room for the whole files beside the trend points a bar agent keeps free.
    MaxDataRecords = kBars + market->MaxTrendPoints + 64;
    mkdir((set.folder + "/korlan/data/SH/day").c_str(), 0700);
    for (int row = 0; row <= kMaxOverlays; ++row) {
      const std::string path = set.folder + "/korlan/data/SH/day/" + market->NameTable[row].code + ".da2";
      files.push_back("..\\data\\SH\\day\\" + std::string(market->NameTable[row].code) + ".da2");
      const std::vector<KLINEREC> bars = DayBars(row);
      FILE* f = std::fopen(path.c_str(), "wb");
      if (!f) return;
      std::fwrite(bars.data(), sizeof(KLINEREC), bars.size(), f);
      std::fclose(f);
    }
    window.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE);
    ready = true;
  }
  ~BenchSet() {
    agent_testing::ResetAgents();
    io.reset();
    DestroyMarketTables();
    set.TearDown();
  }
  GeneratedSet set;
  std::vector<std::string> files;  // the main instrument's, then the overlays'
  std::unique_ptr<TDataIO> io;
  TMarketData* market = nullptr;
  EWnd window;
  bool ready = false;
};

BenchSet* benchSet = nullptr;
BenchSet& Set() {
  if (!benchSet) benchSet = new BenchSet;
  return *benchSet;
}

// <chrono> cannot be compiled with the GBK execution charset; the monotonic clock will do.
double NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// A chart of the first instrument's day bars with the next rows as overlays, loaded once.
struct Chart {
  explicit Chart(int overlayCount) {
    BenchSet& set = Set();
    COverlappedStock** tail = &overlays;
    for (int row = 1; row <= overlayCount; ++row) {
      auto* e = new COverlappedStock;
      e->indicator = new CQxIndex;
      e->instrument = STKPTR(0, 0, static_cast<uint16_t>(row));
      *tail = e;
      tail = &e->next;
    }
    series.cycle = kCycleDay;
    ok = series.OpenSeriesAgents(0, STKPTR(0, 0, 0), overlays, true, set.window.hwnd, 0) &&
         series.LoadSeries(overlays, true, 2, nullptr) && series.barCount == kBars;
    for (COverlappedStock* e = overlays; e && ok; e = e->next) {
      int n = 0;
      KLineSeries::AgentBars(e->agentA, &n);
      ok = n == kBars;
    }
  }
  ~Chart() {
    COverlappedStock::CancelRequests(overlays, Set().window.hwnd);
    delete overlays;
    series.ReleaseAgents(Set().window.hwnd);
  }
  KLineSeries series;
  COverlappedStock* overlays = nullptr;
  bool ok = false;
};

// Each iteration reads the files plainly, then runs the step, timing both; the reported time is
// the step's, "read_share" the plain read's time over the step's.
template <class Step>
void RunAgainstPlainRead(benchmark::State& state, int overlayCount, Step step) {
  if (!Set().ready) {
    state.SkipWithError("the bench market set could not be laid out");
    return;
  }
  Chart chart(overlayCount);
  if (!chart.ok) {
    state.SkipWithError("the agents do not hold 15,000 bars");
    return;
  }
  std::vector<KLINEREC> plain(kBars);
  double readNs = 0, stepNs = 0;
  for (auto _ : state) {
    const double t0 = NowNs();
    for (int f = 0; f <= overlayCount; ++f) {
      const int h = FileOpen(Set().files[f].c_str(), "rb", 0);
      benchmark::DoNotOptimize(FileRead(h, plain.data(), sizeof(KLINEREC), kBars));
      FileClose(h);
    }
    const double t1 = NowNs();
    step(chart);
    const double t2 = NowNs();
    readNs += t1 - t0;
    stepNs += t2 - t1;
    state.SetIterationTime((t2 - t1) * 1e-9);
  }
  state.counters["slots"] = chart.series.timeAxisCount;
  state.counters["read_share"] = stepNs > 0 ? readNs / stepNs : 0;
  state.SetItemsProcessed(state.iterations() * kBars * (1 + overlayCount));
}

void BM_LoadSeries(benchmark::State& state) {
  RunAgainstPlainRead(state, static_cast<int>(state.range(0)), [](Chart& chart) {
    benchmark::DoNotOptimize(chart.series.LoadSeries(chart.overlays, false, 2, nullptr));
  });
}
BENCHMARK(BM_LoadSeries)->ArgName("overlays")->Arg(0)->Arg(4)->Arg(8)->UseManualTime();

void BM_BuildTimeAxis(benchmark::State& state) {
  RunAgainstPlainRead(state, static_cast<int>(state.range(0)), [](Chart& chart) {
    benchmark::DoNotOptimize(chart.series.BuildTimeAxis(chart.overlays, nullptr));
  });
}
BENCHMARK(BM_BuildTimeAxis)->ArgName("overlays")->Arg(0)->Arg(4)->Arg(8)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete benchSet;
  return 0;
}
