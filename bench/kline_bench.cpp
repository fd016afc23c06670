// Bar loading: LoadKLines (newest-bars read of the stored file plus bar building) for 15000 bars
// of each chart cycle, against a plain read of the same 15000-bar file (the file the cycle loads
// from), timed in the same iterations; and the building alone from bars in memory. Items are
// source bars.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/display_prefs.h"
#include "client/foundation/file_access.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/kline_files.h"
#include "client/market/market_data.h"

namespace {

constexpr int kBars = 15000;

struct BenchSet {
  BenchSet() {
    // The files live under ..\data, so the bench runs from a scratch program folder.
    char root[] = "/tmp/korlan-kline-bench-XXXXXX";
    if (!mkdtemp(root) || chdir(root) != 0 || mkdir("bin", 0700) != 0 || chdir("bin") != 0) return;
    mkdir("../data", 0700);
    mkdir("../data/BENCH", 0700);
    MKTINFO info{};
    info.marketId = 1000;
    strcpy(info.shortName, "BENCH");
    strcpy(info.extension, "qx");
    info.capacity = 1;
    info.typeCount = 1;
    info.openMinute = 570;
    info.closeMinute = 900;
    market = new TMarketData(0, info);
    market->MaxTrendPoints = 240;
    MarketTable[0] = market;
    MarketCount = 1;
    MaxDataRecords = kBars;

    // Minute bars of a day session, 240 a day on weekdays from 2024-01-01.
    std::vector<KLINEREC> bars(kBars);
    DateTimeRec day(2024, 1, 1);
    for (int i = 0; i < kBars; ++i) {
      if (i > 0 && i % 240 == 0) {
        do day.NextDay();
        while (day.IsWeekend());
      }
      int m = 9 * 60 + 31 + i % 240;
      if (i % 240 >= 120) m += 90;
      KLINEREC& b = bars[i];
      b.time = MakePackedTime(day.year, day.month, day.day, m / 60, m % 60);
      b.open = 1000 + i % 37;
      b.close = 1000 + i % 41;
      b.high = 1100;
      b.low = 900;
      b.volume = 10;
      b.amount = 100;
    }
    // Day bars of as many weekdays, ending in 2024, for the day-based cycles.
    std::vector<KLINEREC> days(kBars);
    DateTimeRec date(1967, 6, 5);
    for (int i = 0; i < kBars; ++i) {
      KLINEREC& b = days[i];
      b = bars[i];
      b.time = MakePackedTime(date.year, date.month, date.day);
      do date.NextDay();
      while (date.IsWeekend());
    }
    const struct {
      const char* folder;
      const char* suffix;
      const std::vector<KLINEREC>& bars;
    } files[] = {{"min1", "m12", bars}, {"min5", "mi2", bars}, {"min60", "hr2", bars}, {"day", "da2", days}};
    for (auto& f : files) {
      const std::string dir = std::string("../data/BENCH/") + f.folder;
      mkdir(dir.c_str(), 0700);
      FILE* out = fopen((dir + "/C1." + f.suffix).c_str(), "wb");
      if (!out) return;
      fwrite(f.bars.data(), sizeof(KLINEREC), f.bars.size(), out);
      fclose(out);
    }
    ok = true;
  }
  TMarketData* market = nullptr;
  bool ok = false;
};

BenchSet& Set() {
  static BenchSet set;
  return set;
}

// <chrono> cannot be compiled with the GBK execution charset; the monotonic clock will do.
double NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

// The plain read of the stored file a cycle loads from.
const char* SourceFile(int cycle, int n) {
  switch (KLineSourceFile(cycle, n)) {
    case kFileDay: return "..\\data\\BENCH\\day\\C1.da2";
    case kFileMin5: return "..\\data\\BENCH\\min5\\C1.mi2";
    case kFileMin60: return "..\\data\\BENCH\\min60\\C1.hr2";
    default: return "..\\data\\BENCH\\min1\\C1.m12";
  }
}

// Each iteration reads the cycle's file plainly and then loads the cycle, timing both: the
// machine's slow and fast spells fall on both alike. The reported time is the load's;
// "read_share" is the plain read's time over the load's, the load's speed as a share of it.
void BM_LoadKLines(benchmark::State& state) {
  if (!Set().ok) {
    state.SkipWithError("no bench folder");
    return;
  }
  const int cycle = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  // One buffer of the size LoadKLines allocates, kept over the runs as an agent keeps it.
  auto* bars = static_cast<KLINEREC*>(HeapAllocGuarded(MaxDataRecords * sizeof(KLINEREC) + 768));
  const int capacity = MaxDataRecords + 16;
  std::vector<KLINEREC> plain(kBars);
  const char* file = SourceFile(cycle, n);
  int built = 0;
  double readNs = 0, loadNs = 0;
  for (auto _ : state) {
    const double t0 = NowNs();
    const int f = FileOpen(file, "rb", 0);
    benchmark::DoNotOptimize(FileRead(f, plain.data(), sizeof(KLINEREC), kBars));
    FileClose(f);
    const double t1 = NowNs();
    int count = 0, complete = 0;
    LoadKLines(&bars, capacity, 0, "C1", &count, cycle, n, 100000, 0, 0, &complete, 0);
    benchmark::DoNotOptimize(bars);
    const double t2 = NowNs();
    built = count;
    readNs += t1 - t0;
    loadNs += t2 - t1;
    state.SetIterationTime((t2 - t1) * 1e-9);
  }
  HeapFreeGuarded(bars);
  state.counters["built"] = built;
  state.counters["read_share"] = loadNs > 0 ? readNs / loadNs : 0;
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_LoadKLines)
    ->ArgNames({"cycle", "n"})
    ->Args({1, 0})->Args({2, 0})->Args({3, 7})->Args({4, 0})->Args({5, 0})->Args({6, 0})
    ->Args({7, 0})->Args({8, 0})->Args({9, 0})->Args({10, 0})->Args({11, 0})->Args({12, 5})
    ->Args({13, 0})->Args({14, 0})
    ->UseManualTime();

void BM_PlainRead(benchmark::State& state) {
  if (!Set().ok) {
    state.SkipWithError("no bench folder");
    return;
  }
  std::vector<KLINEREC> buffer(kBars);
  const char* file = state.range(0) ? "..\\data\\BENCH\\day\\C1.da2" : "..\\data\\BENCH\\min1\\C1.m12";
  for (auto _ : state) {
    const int f = FileOpen(file, "rb", 0);
    benchmark::DoNotOptimize(FileRead(f, buffer.data(), sizeof(KLINEREC), kBars));
    FileClose(f);
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_PlainRead)->ArgName("day")->Arg(0)->Arg(1);

// Building alone, from the bars of the cycle's file already in memory.
void BM_BuildCycleBars(benchmark::State& state) {
  if (!Set().ok) {
    state.SkipWithError("no bench folder");
    return;
  }
  const int cycle = static_cast<int>(state.range(0));
  const char* file = cycle >= kCycleDay && cycle <= kCycleDayN ? "..\\data\\BENCH\\day\\C1.da2"
                                                               : "..\\data\\BENCH\\min1\\C1.m12";
  std::vector<KLINEREC> src(kBars), dest(kBars);
  const int f = FileOpen(file, "rb", 0);
  FileRead(f, src.data(), sizeof(KLINEREC), kBars);
  FileClose(f);
  for (auto _ : state) {
    int count = 0, complete = 0;
    BuildCycleBars(cycle, 0, src.data(), kBars, dest.data(), kBars, &count, Set().market, &complete);
    benchmark::DoNotOptimize(dest.data());
  }
  state.SetItemsProcessed(state.iterations() * kBars);
}
BENCHMARK(BM_BuildCycleBars)->ArgName("cycle")->Arg(2)->Arg(13)->Arg(9)->Arg(10);

}  // namespace

BENCHMARK_MAIN();
