// Formula evaluation: a full pass and an incremental pass (one bar appended) of each window
// function, of a chart's worth of formulas and of the shipped indicators (copied from the
// indicator store built from install/indicators), over 15000 and 1,000,000 bars; the default
// chart (K, MA, VOL, MACD) on a pushed quote against its full pass, and its full pass against
// the same series by hand; and plain loops computing MA, HHV, EMA and SAR over the same bars as
// yardsticks.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "client/formula/indicator_def.h"
#include "client/formula/index_store.h"
#include "tools/formula_tool/formula_tool_lib.h"
#include "tools/index_store_gen/index_source.h"

namespace {

// <chrono> cannot be compiled with the GBK execution charset; the monotonic clock will do.
double NowNs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

const std::vector<KLINEREC>& Bars() {
  static const std::vector<KLINEREC> bars = [] {
    std::vector<KLINEREC> out(1000000);
    uint32_t seed = 2024;
    int32_t close = 3500000;  // raw prices at the tool's divisor
    for (size_t i = 0; i < out.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      KLINEREC& b = out[i];
      b.time = static_cast<uint32_t>(i + 1);
      b.open = close;
      close += static_cast<int32_t>((seed >> 16) % 2001) - 1000;
      b.close = close;
      b.high = (b.open > b.close ? b.open : b.close) + static_cast<int32_t>((seed >> 4) % 500);
      b.low = (b.open < b.close ? b.open : b.close) - static_cast<int32_t>((seed >> 8) % 500);
      b.volume = 1000 + (seed >> 20) % 5000;
    }
    return out;
  }();
  return bars;
}

// The shipped indicators, read as the build reads them into the system store.
const CQxIndexManager& Store() {
  static const std::unique_ptr<CQxIndexManager> store = [] {
    auto m = std::make_unique<CQxIndexManager>();
    std::string error;
    if (!kindexgen::ReadIndicatorFolder(KORLAN_INDICATOR_DIR, m.get(), &error))
      std::fprintf(stderr, "%s\n", error.c_str());
    return m;
  }();
  return *store;
}

struct Formula {
  const char* name;
  const char* text;
};
const Formula kFormulas[] = {
    {"MA5", "A:MA(C,5);"},
    {"MA10", "A:MA(C,10);"},
    {"MA20", "A:MA(C,20);"},
    {"MA60", "A:MA(C,60);"},
    {"SUM20", "A:SUM(V,20);"},
    {"COUNT20", "A:COUNT(C>O,20);"},
    {"HHV20", "A:HHV(H,20);"},
    {"LLV20", "A:LLV(L,20);"},
    {"STD20", "A:STD(C,20);"},
    {"CROSS", "A:CROSS(MA(C,5),MA(C,10));"},
    {"CHART",
     "M5:MA(C,5);M10:MA(C,10);M20:MA(C,20);M60:MA(C,60);S:SUM(V,20);N:COUNT(C>O,20);"
     "HH:HHV(H,20);LL:LLV(L,20);SD:STD(C,20);X:CROSS(M5,M10);"
     "MID:MA(C,20);UPPER:MID+2*STD(C,20);LOWER:MID-2*STD(C,20);"},
};

void Compile(CQxIndex* ind, const char* text, benchmark::State& state) {
  if (!kformula_tool::CompileText(ind, text)) state.SkipWithError(ind->errorText);
}

// The indicator of a benchmark: a formula text, or a shipped indicator copied from the store as
// a chart copies it (compiled, at its default parameters).
struct Source {
  const char* text;
  const char* stored;
};

bool Prepare(CQxIndex* ind, const Source& source, benchmark::State& state) {
  if (source.stored == nullptr) {
    Compile(ind, source.text, state);
  } else if (!Store().CopyByName(source.stored, ind)) {
    state.SkipWithError("not in the store");
    return false;
  }
  return !state.error_occurred();
}

void FullPass(benchmark::State& state, Source source) {
  uint32_t n = static_cast<uint32_t>(state.range(0));
  CQxIndex ind;
  if (!Prepare(&ind, source, state)) return;
  double ns = 0;
  for (auto _ : state) {
    double t0 = NowNs();
    kformula_tool::Calculate(&ind, Bars().data(), n, false);
    benchmark::ClobberMemory();
    ns += NowNs() - t0;
  }
  state.counters["ns/bar"] = ns / (static_cast<double>(n) * static_cast<double>(state.iterations()));
}

void IncrementalPass(benchmark::State& state, Source source) {
  uint32_t n = static_cast<uint32_t>(state.range(0));
  CQxIndex ind;
  if (!Prepare(&ind, source, state)) return;
  kformula_tool::Calculate(&ind, Bars().data(), n - 1, false);
  kformula_tool::Calculate(&ind, Bars().data(), n, true);  // value arrays now hold n bars
  for (auto _ : state) {
    // Each pass is the one that follows the arrival of bar n: the previous pass ended at n - 1.
    ind.computedCount = n - 1;
    kformula_tool::Calculate(&ind, Bars().data(), n, true);
    benchmark::ClobberMemory();
  }
}

// The default chart on a pushed quote: the last bar's close changes and every indicator of the
// chart takes its incremental pass; the full pass of the same chart is timed in the same
// iterations as the baseline. The first incremental pass follows the full pass (which leaves
// the caches to the whole series); the next one follows it, as on a live chart.
void DefaultChartQuote(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  std::vector<KLINEREC> bars(Bars().begin(), Bars().begin() + n);
  const char* const kChart[] = {"K", "MA", "VOL", "MACD"};
  CQxIndex chart[4];
  for (int i = 0; i < 4; ++i) {
    if (!Store().CopyByName(kChart[i], &chart[i])) return state.SkipWithError(kChart[i]);
  }
  double fullNs = 0, incrementalNs = 0, nextNs = 0;
  int32_t tick = 0;
  for (auto _ : state) {
    double t0 = NowNs();
    for (CQxIndex& ind : chart) kformula_tool::Calculate(&ind, bars.data(), n, false);
    benchmark::ClobberMemory();
    double t1 = NowNs();
    bars[n - 1].close += (++tick & 1) ? 10 : -10;
    for (CQxIndex& ind : chart) kformula_tool::Calculate(&ind, bars.data(), n, true);
    benchmark::ClobberMemory();
    double t2 = NowNs();
    // The next quote: a pass that follows a pass, as quotes follow each other on a live chart.
    bars[n - 1].close += (++tick & 1) ? 10 : -10;
    for (CQxIndex& ind : chart) kformula_tool::Calculate(&ind, bars.data(), n, true);
    benchmark::ClobberMemory();
    double t3 = NowNs();
    fullNs += t1 - t0;
    incrementalNs += t2 - t1;
    nextNs += t3 - t2;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["full us"] = fullNs / iterations / 1000;
  state.counters["incremental us"] = incrementalNs / iterations / 1000;
  state.counters["next incremental us"] = nextNs / iterations / 1000;
  state.counters["full/incremental"] = incrementalNs > 0 ? fullNs / incrementalNs : 0;
}

double LoopMa(const KLINEREC* b, uint32_t n, uint32_t w, std::vector<double>& out) {
  double sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sum += b[i].close / 1000.0;
    if (i >= w) sum -= b[i - w].close / 1000.0;
    uint32_t count = i + 1 < w ? i + 1 : w;
    out[i] = sum / count;
  }
  return out[n - 1];
}

double LoopHhv(const KLINEREC* b, uint32_t n, uint32_t w, std::vector<double>& out) {
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t from = i + 1 > w ? i + 1 - w : 0;
    double highest = b[from].high / 1000.0;
    for (uint32_t k = from + 1; k <= i; ++k) {
      double high = b[k].high / 1000.0;
      if (high > highest) highest = high;
    }
    out[i] = highest;
  }
  return out[n - 1];
}

double LoopEma(const KLINEREC* b, uint32_t n, uint32_t w, std::vector<double>& out) {
  double ema = b[0].close / 1000.0;
  out[0] = ema;
  for (uint32_t i = 1; i < n; ++i) {
    ema = (2 * (b[i].close / 1000.0) + (w - 1.0) * ema) / (w + 1.0);
    out[i] = ema;
  }
  return out[n - 1];
}

// SAR(w, 2, 20): the stop follows the extreme point of the trend by an accelerating factor and
// turns when the price crosses it; a new trend starts from the extreme of the last w bars.
double LoopSar(const KLINEREC* b, uint32_t n, uint32_t w, std::vector<double>& out) {
  const double step = 0.02, limit = 0.2;
  bool rising = b[0].close >= b[0].open;
  double sar = rising ? b[0].low / 1000.0 : b[0].high / 1000.0;
  double extreme = rising ? b[0].high / 1000.0 : b[0].low / 1000.0;
  double factor = step;
  out[0] = sar;
  for (uint32_t t = 1; t < n; ++t) {
    double high = b[t].high / 1000.0, low = b[t].low / 1000.0;
    sar += (extreme - sar) * factor;
    if (rising ? low < sar : high > sar) {
      rising = !rising;
      uint32_t from = t > w ? t - w : 0;
      sar = rising ? b[from].low / 1000.0 : b[from].high / 1000.0;
      for (uint32_t k = from + 1; k < t; ++k) {
        double v = rising ? b[k].low / 1000.0 : b[k].high / 1000.0;
        if (rising ? v < sar : v > sar) sar = v;
      }
      extreme = rising ? high : low;
      factor = step;
    } else if (rising ? high > extreme : low < extreme) {
      extreme = rising ? high : low;
      factor = factor + step < limit ? factor + step : limit;
    }
    out[t] = sar;
  }
  return out[n - 1];
}

// The default chart's outputs by hand: K (the close), MA of the close over 5, 10, 20 and 60
// bars, VOL with its MA over 5 and 10, and MACD (DIF of EMA 12 and 26, DEA its EMA over 9, and
// twice their difference); eleven series.
struct ChartSeries {
  explicit ChartSeries(uint32_t n) : out(11, std::vector<double>(n)) {}
  std::vector<std::vector<double>> out;
};
double LoopDefaultChart(const KLINEREC* b, uint32_t n, ChartSeries& s) {
  auto ma = [&](auto value, uint32_t w, std::vector<double>& out) {
    double sum = 0;
    for (uint32_t i = 0; i < n; ++i) {
      sum += value(i);
      if (i >= w) sum -= value(i - w);
      out[i] = sum / (i + 1 < w ? i + 1 : w);
    }
  };
  auto close = [&](uint32_t i) { return b[i].close / 1000.0; };
  auto volume = [&](uint32_t i) { return static_cast<double>(b[i].volume); };
  for (uint32_t i = 0; i < n; ++i) s.out[0][i] = close(i);
  const uint32_t windows[] = {5, 10, 20, 60};
  for (int k = 0; k < 4; ++k) ma(close, windows[k], s.out[1 + k]);
  for (uint32_t i = 0; i < n; ++i) s.out[5][i] = volume(i);
  ma(volume, 5, s.out[6]);
  ma(volume, 10, s.out[7]);
  double fast = close(0), slow = close(0), dea = 0;
  for (uint32_t i = 0; i < n; ++i) {
    if (i > 0) {
      fast = (2 * close(i) + 11 * fast) / 13;
      slow = (2 * close(i) + 25 * slow) / 27;
    }
    const double dif = fast - slow;
    dea = i == 0 ? dif : (2 * dif + 8 * dea) / 10;
    s.out[8][i] = dif;
    s.out[9][i] = dea;
    s.out[10][i] = (dif - dea) * 2;
  }
  return s.out[10][n - 1];
}

// The full pass of the default chart (K, MA, VOL, MACD) against the same series by hand, side
// by side in each iteration, cold and warm apart. Cold is the first pass of indicators just
// copied from the store, as when a chart opens (its output columns are made in the pass),
// against the hand loop writing into series just made; warm is the pass again over the same
// indicators against the loop over its series again. The copies, and the freeing of the last
// ones, are outside the timed parts.
void DefaultChartAgainstLoop(benchmark::State& state) {
  const uint32_t n = static_cast<uint32_t>(state.range(0));
  const char* const kChart[] = {"K", "MA", "VOL", "MACD"};
  const KLINEREC* bars = Bars().data();
  double coldNs = 0, warmNs = 0, coldLoopNs = 0, warmLoopNs = 0;
  for (auto _ : state) {
    auto chart = std::make_unique<CQxIndex[]>(4);
    for (int i = 0; i < 4; ++i) {
      if (!Store().CopyByName(kChart[i], &chart[i])) return state.SkipWithError(kChart[i]);
    }
    double t0 = NowNs();
    for (int i = 0; i < 4; ++i) kformula_tool::Calculate(&chart[i], bars, n, false);
    benchmark::ClobberMemory();
    double t1 = NowNs();
    auto series = std::make_unique<ChartSeries>(n);
    double v = LoopDefaultChart(bars, n, *series);
    benchmark::DoNotOptimize(v);
    benchmark::ClobberMemory();
    double t2 = NowNs();
    for (int i = 0; i < 4; ++i) kformula_tool::Calculate(&chart[i], bars, n, false);
    benchmark::ClobberMemory();
    double t3 = NowNs();
    v = LoopDefaultChart(bars, n, *series);
    benchmark::DoNotOptimize(v);
    benchmark::ClobberMemory();
    double t4 = NowNs();
    coldNs += t1 - t0;
    coldLoopNs += t2 - t1;
    warmNs += t3 - t2;
    warmLoopNs += t4 - t3;
    state.PauseTiming();
    chart.reset();
    series.reset();
    state.ResumeTiming();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["cold us"] = coldNs / iterations / 1000;
  state.counters["cold loop us"] = coldLoopNs / iterations / 1000;
  state.counters["cold ratio"] = coldLoopNs > 0 ? coldNs / coldLoopNs : 0;
  state.counters["formula us"] = warmNs / iterations / 1000;
  state.counters["loop us"] = warmLoopNs / iterations / 1000;
  state.counters["ratio"] = warmLoopNs > 0 ? warmNs / warmLoopNs : 0;
  // The first pass against the loop's second: what the opening costs over work already laid out.
  state.counters["cold/warm loop"] = warmLoopNs > 0 ? coldNs / warmLoopNs : 0;
}

using Loop = double (*)(const KLINEREC*, uint32_t, uint32_t, std::vector<double>&);

struct Yardstick {
  const char* name;
  const char* text;
  Loop loop;
  uint32_t window;
};
const Yardstick kYardsticks[] = {
    {"MA20", "A:MA(C,20);", LoopMa, 20},
    {"HHV20", "A:HHV(H,20);", LoopHhv, 20},
    {"EMA12", "A:EMA(C,12);", LoopEma, 12},
    {"SAR", "A:SAR(10,2,20);", LoopSar, 10},
};

// The same formula through the evaluator and through a plain loop, timed side by side in each
// iteration; the counters give both per bar and the evaluator's factor.
void AgainstLoop(benchmark::State& state, const Yardstick* y) {
  uint32_t n = static_cast<uint32_t>(state.range(0));
  CQxIndex ind;
  Compile(&ind, y->text, state);
  std::vector<double> out(n);
  double formulaNs = 0, loopNs = 0;
  for (auto _ : state) {
    double t0 = NowNs();
    kformula_tool::Calculate(&ind, Bars().data(), n, false);
    benchmark::ClobberMemory();
    double t1 = NowNs();
    double v = y->loop(Bars().data(), n, y->window, out);
    benchmark::DoNotOptimize(v);
    double t2 = NowNs();
    formulaNs += t1 - t0;
    loopNs += t2 - t1;
  }
  double bars = static_cast<double>(n) * static_cast<double>(state.iterations());
  state.counters["formula ns/bar"] = formulaNs / bars;
  state.counters["loop ns/bar"] = loopNs / bars;
  state.counters["ratio"] = loopNs > 0 ? formulaNs / loopNs : 0;
}

void Register() {
  for (const Formula& f : kFormulas) {
    benchmark::RegisterBenchmark((std::string("Full/") + f.name).c_str(), FullPass,
                                 Source{f.text, nullptr})
        ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("Incremental/") + f.name).c_str(), IncrementalPass,
                                 Source{f.text, nullptr})
        ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
  }
  // Indicators flagged for full recalculation (SAR ...) have no incremental line.
  for (const CQxIndexGroup* g = Store().first; g; g = g->next) {
    for (const CQxIndex* x = g->first; x; x = x->next) {
      const std::string name = std::string("Shipped/") + x->name;
      benchmark::RegisterBenchmark(("Full/" + name).c_str(), FullPass, Source{nullptr, x->name})
          ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
      if (x->flags & kIndexFullRecalc) continue;
      benchmark::RegisterBenchmark(("Incremental/" + name).c_str(), IncrementalPass,
                                   Source{nullptr, x->name})
          ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RegisterBenchmark("DefaultChartQuote", DefaultChartQuote)
      ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
  // Several iterations at each size, so that a cold figure is more than one first pass.
  benchmark::RegisterBenchmark("DefaultChartAgainstLoop", DefaultChartAgainstLoop)
      ->Arg(15000)->MinTime(1.0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("DefaultChartAgainstLoop", DefaultChartAgainstLoop)
      ->Arg(1000000)->Iterations(5)->Unit(benchmark::kMicrosecond);
  for (const Yardstick& y : kYardsticks) {
    benchmark::RegisterBenchmark((std::string("AgainstLoop/") + y.name).c_str(), AgainstLoop, &y)
        ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The bars and the store are made before any timing.
  Bars();
  Store();
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
