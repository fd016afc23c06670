// Formula evaluation: a full pass and an incremental pass (one bar appended) of each window
// function, of a chart's worth of formulas and of the classic indicators, over 15000 and
// 1,000,000 bars, with hand-written loops computing MA, HHV, EMA and SAR over the same bars as
// yardsticks.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "client/formula/indicator_def.h"
#include "tools/formula_tool/formula_tool_lib.h"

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
    {"BOLL", "MID:MA(C,20);UPPER:MID+2*STD(C,20);LOWER:MID-2*STD(C,20);"},
    {"CHART",
     "M5:MA(C,5);M10:MA(C,10);M20:MA(C,20);M60:MA(C,60);S:SUM(V,20);N:COUNT(C>O,20);"
     "HH:HHV(H,20);LL:LLV(L,20);SD:STD(C,20);X:CROSS(M5,M10);"
     "MID:MA(C,20);UPPER:MID+2*STD(C,20);LOWER:MID-2*STD(C,20);"},
};

// The classic indicators at their usual parameters; SAR and ZIG are recalculated in full
// passes only, so they have no incremental line.
struct Indicator {
  const char* name;
  const char* text;
  bool incremental;
};
const Indicator kIndicators[] = {
    {"MACD", "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2,COLORSTICK;", true},
    {"KDJ",
     "RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);D:SMA(K,3,1);"
     "J:3*K-2*D;",
     true},
    {"RSI",
     "LC:=REF(CLOSE,1);RSI1:SMA(MAX(CLOSE-LC,0),6,1)/SMA(ABS(CLOSE-LC),6,1)*100;"
     "RSI2:SMA(MAX(CLOSE-LC,0),12,1)/SMA(ABS(CLOSE-LC),12,1)*100;"
     "RSI3:SMA(MAX(CLOSE-LC,0),24,1)/SMA(ABS(CLOSE-LC),24,1)*100;",
     true},
    {"BOLL", "MID:MA(CLOSE,20);UPPER:MID+2*STDP(CLOSE,20);LOWER:MID-2*STDP(CLOSE,20);", true},
    {"SAR", "SARLINE:SAR(10,2,20),CIRCLEDOT;", false},
    {"ZIG", "Z:ZIG(3,5);", false},
};

void Compile(CQxIndex* ind, const char* text, benchmark::State& state) {
  if (!kformula_tool::CompileText(ind, text)) state.SkipWithError(ind->errorText);
}

void FullPass(benchmark::State& state, const char* text) {
  uint32_t n = static_cast<uint32_t>(state.range(0));
  CQxIndex ind;
  Compile(&ind, text, state);
  double ns = 0;
  for (auto _ : state) {
    double t0 = NowNs();
    kformula_tool::Calculate(&ind, Bars().data(), n, false);
    benchmark::ClobberMemory();
    ns += NowNs() - t0;
  }
  state.counters["ns/bar"] = ns / (static_cast<double>(n) * static_cast<double>(state.iterations()));
}

void IncrementalPass(benchmark::State& state, const char* text) {
  uint32_t n = static_cast<uint32_t>(state.range(0));
  CQxIndex ind;
  Compile(&ind, text, state);
  kformula_tool::Calculate(&ind, Bars().data(), n - 1, false);
  kformula_tool::Calculate(&ind, Bars().data(), n, true);  // value arrays now hold n bars
  for (auto _ : state) {
    // Each pass is the one that follows the arrival of bar n: the previous pass ended at n - 1.
    ind.computedCount = n - 1;
    kformula_tool::Calculate(&ind, Bars().data(), n, true);
    benchmark::ClobberMemory();
  }
}

double LoopMa(const KLINEREC* b, uint32_t n, uint32_t w, std::vector<double>& out) {
  double sum = 0;
  for (uint32_t i = 0; i < n; ++i) {
    sum += b[i].close / 1000.0;
    if (i >= w) sum -= b[i - w].close / 1000.0;
    out[i] = sum / (i + 1 < w ? i + 1 : w);
  }
  return out[n - 1];
}

double LoopHhv(const KLINEREC* b, uint32_t n, uint32_t w, std::vector<double>& out) {
  for (uint32_t i = 0; i < n; ++i) {
    int32_t m = b[i].high;
    for (uint32_t k = i + 1 > w ? i + 1 - w : 0; k < i; ++k) m = b[k].high > m ? b[k].high : m;
    out[i] = m / 1000.0;
  }
  return out[n - 1];
}

double LoopEma(const KLINEREC* b, uint32_t n, uint32_t w, std::vector<double>& out) {
  double y = b[0].close / 1000.0;
  out[0] = y;
  for (uint32_t i = 1; i < n; ++i) {
    y = (2 * (b[i].close / 1000.0) + (w - 1.0) * y) / (w + 1.0);
    out[i] = y;
  }
  return out[n - 1];
}

// SAR(w, 2, 20) by the same rules as the built-in, as one plain loop over the bars.
double LoopSar(const KLINEREC* b, uint32_t n, uint32_t w, std::vector<double>& out) {
  const double step = 0.02, limit = 0.2;
  auto hh = [&](uint32_t from, uint32_t to) {
    int32_t m = b[from].high;
    for (uint32_t i = from + 1; i <= to; ++i) m = b[i].high > m ? b[i].high : m;
    return m / 1000.0;
  };
  auto ll = [&](uint32_t from, uint32_t to) {
    int32_t m = b[from].low;
    for (uint32_t i = from + 1; i <= to; ++i) m = b[i].low < m ? b[i].low : m;
    return m / 1000.0;
  };
  int state = 0;
  double value = 0, factor = 0, extreme = 0;
  for (uint32_t t = 0; t < n; ++t) {
    const uint32_t w0 = t > w ? t - w : 0, w1 = t > 0 ? t - 1 : 0;
    const uint32_t recent = w0 + 1 < t ? w0 + 1 : t;
    const double high = b[t].high / 1000.0, low = b[t].low / 1000.0;
    if (state == 0) state = b[w1].close < b[w0].open ? -1 : 1;
    if (state == 1) {
      value = ll(w0, w1);
      if (low >= value) state = 2, factor = step, extreme = hh(recent, t);
      else state = -1;
    } else if (state == -1) {
      value = hh(w0, w1);
      if (high > value) state = 1;
      else state = -2, factor = step, extreme = ll(recent, t);
    } else if (state == 2) {
      value += (extreme - value) * factor;
      if (value <= low) {
        if (high > extreme) factor = factor + step < limit ? factor + step : limit;
        extreme = hh(recent, t);
      } else {
        state = -1;
      }
    } else {
      value += (extreme - value) * factor;
      if (high > value) {
        state = 1;
      } else {
        if (low < extreme) factor = factor + step < limit ? factor + step : limit;
        extreme = ll(recent, t);
      }
    }
    out[t] = value;
  }
  return out[n - 1];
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
    benchmark::RegisterBenchmark((std::string("Full/") + f.name).c_str(), FullPass, f.text)
        ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("Incremental/") + f.name).c_str(), IncrementalPass,
                                 f.text)
        ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
  }
  for (const Indicator& f : kIndicators) {
    benchmark::RegisterBenchmark((std::string("Full/") + f.name).c_str(), FullPass, f.text)
        ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
    if (!f.incremental) continue;
    benchmark::RegisterBenchmark((std::string("Incremental/") + f.name).c_str(), IncrementalPass,
                                 f.text)
        ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
  }
  for (const Yardstick& y : kYardsticks) {
    benchmark::RegisterBenchmark((std::string("AgainstLoop/") + y.name).c_str(), AgainstLoop, &y)
        ->Arg(15000)->Arg(1000000)->Unit(benchmark::kMicrosecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
