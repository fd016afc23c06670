// Window functions over the last N bars (MA, SUM, COUNT, HHV, LLV, WMA, AVEDEV, DEVSQ, VAR,
// VARP, STD, STDP) and the crossing tests CROSS and LONGCROSS. The evaluator calls a built-in
// once per bar, so each call site keeps its window in a ring between the calls of one pass;
// state blocks come from the global block pools and never outlive the pass (GUI thread only).
#pragma once

#include <cstdint>

class CQxIndexFunctionParam;

// One argument of a call, readable at any bar of the pass. Reading may run nested built-ins.
struct WindowArg {
  double (*read)(const void* self, uint32_t bar);
  const void* self;
  double At(uint32_t bar) const { return read(self, bar); }
};

// Where and when a stateful built-in is called.
struct WindowCall {
  const void* key;    // the call site: address of the call's first argument
  uint32_t serial;    // the calculation pass (a new serial flushes every record of the function)
  uint32_t current;   // the bar being computed
  uint32_t barCount;  // bars of the pass; the record of a site is dropped at the last one
  // The call site's first argument while CalculateIndicator runs, else null: SUM, MA and COUNT
  // then keep their running value in its carry, so that an incremental pass continues the
  // running sum of the earlier passes (bit for bit what a full pass adds up).
  CQxIndexFunctionParam* site = nullptr;
};

enum class WindowKind : uint8_t {
  kSum, kMa, kCount, kHhv, kLlv, kWma,          // ring of up to 1024 values
  kAvedev, kDevsq, kVar, kVarp, kStd, kStdp,    // ring of up to 8192 values
};

// The function of kind over the window of X ending at call.current; n is N evaluated at the
// current bar (not >= 0 gives 0, else truncated; 0 means from bar 0). Near the start of the
// series the window holds the bars that exist.
double WindowFunction(WindowKind kind, const WindowCall& call, const WindowArg& x, double n);

// The window function of kind over bars 0 .. count - 1 at a constant n, as the calls of a pass
// from bar 0 return them, into out; x holds the argument at every bar. With a site (a
// calculation pass) its carry is left as those calls leave it. False, with nothing done, when
// n exceeds the ring of a kind that keeps a running value there: such windows go bar by bar.
bool WindowSeries(WindowKind kind, CQxIndexFunctionParam* site, const double* x, uint32_t count,
                  double n, double* out);

// Whether WindowSeries serves a window of kind over n (n >= 0).
bool WindowSeriesFits(WindowKind kind, double n);

// 1 when A > B now and the nearest earlier bar (within 511) with A != B had A < B.
double CrossFunction(const WindowCall& call, const WindowArg& a, const WindowArg& b);

// 1 when A > B now, no bar at distance 1 .. n-1 had A > B and the bar at distance n had A < B;
// n is N truncated, negative or above 511 gives 511. A = B at distance n, and n = 0, give 0.
double LongCrossFunction(const WindowCall& call, const WindowArg& a, const WindowArg& b,
                         double n);

// Ring capacities actually served with state: the nominal 1024 / 512 pairs / 8192 (less, were
// the pool blocks too small for this system's record header).
uint32_t WindowRingCapacity();
uint32_t LongWindowRingCapacity();
uint32_t CrossRingCapacity();

// The built-in entries (IndexFn_MA ...) are declared by builtin_table.h.

namespace korlan::testing {
// Records currently linked for kind (for checks that state is dropped at the last bar).
int WindowStateCount(WindowKind kind);
int CrossStateCount(bool longCross);
}  // namespace korlan::testing
