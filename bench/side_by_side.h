// Our drawing and Qt's timed side by side in every iteration, so both meet the same machine
// load and caches; the run reports each one's mean in microseconds and their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>

namespace bench_pair {

class SideBySide {
 public:
  template <class Ours, class Qt>
  void Time(Ours&& ours, Qt&& qt) {
    const double t0 = Now();
    ours();
    const double t1 = Now();
    qt();
    const double t2 = Now();
    oursUs_ += t1 - t0;
    qtUs_ += t2 - t1;
  }
  // `ours` names our side's counter; Qt's is "qpainter us".
  void Report(benchmark::State& state, const char* ours = "gdi us") const {
    const double n = static_cast<double>(state.iterations());
    state.counters[ours] = oursUs_ / n;
    state.counters["qpainter us"] = qtUs_ / n;
    state.counters["ratio"] = qtUs_ > 0 ? oursUs_ / qtUs_ : 0;
  }

 private:
  static double Now() {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
  }
  double oursUs_ = 0, qtUs_ = 0;
};

}  // namespace bench_pair
