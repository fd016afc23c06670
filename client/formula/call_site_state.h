// Per-call-site records of the built-ins that carry a small state between the calls of one
// calculation pass: the recurrences, the stop-and-reverse functions and the whole-series marks.
// The protocol is the window functions': one list per function, every record of it flushed
// when a call brings a new serial, a record found by the address of the call's first argument.
// Records are 48-byte blocks of g_BufferPool48. GUI thread only.
#pragma once

#include <cstdint>

#include "client/formula/formula_types.h"

// Head of every record; the function's own fields follow (at most 48 bytes in all).
struct SmallState {
  uint32_t serial;
  uint32_t last;  // bar index of the last call served
  SmallState* next;
  const void* key;
};
static_assert(sizeof(SmallState) == 24);
constexpr unsigned kSmallStateSize = 48;

class SmallStateList {
 public:
  // Frees what a record owns besides its block (bit sets, point arrays); may be null.
  using Release = void (*)(SmallState* record);
  explicit constexpr SmallStateList(Release release = nullptr) : release_(release) {}

  // The record of key in the pass of serial (the list is flushed first when serial is new).
  SmallState* Find(const void* key, uint32_t serial);
  // As Find, but a record that did not serve bar current - 1 is dropped and null returned.
  SmallState* FindConsecutive(const void* key, uint32_t serial, uint32_t current);
  // A block for a new record, null when the pool is exhausted.
  static SmallState* New();
  // Gives back a block from New that was never linked.
  static void Free(SmallState* record);
  // Links a record from New for key, serving bar current.
  void Link(SmallState* record, const void* key, uint32_t serial, uint32_t current);
  // Unlinks the record when linked, releases what it owns and gives the block back.
  void Drop(SmallState* record);
  int Count() const;

 private:
  SmallState* head_ = nullptr;
  Release release_;
};

// What a recurrence's call site returned at its most recent bars (at most kBars of them, a
// contiguous run), kept with the call site from one calculation pass to the next so that an
// incremental pass continues from the last unchanged bar instead of starting again at bar 0.
// Each pass first cuts what it will recompute (CutCarries in the evaluator).
class CarryHistory {
 public:
  static constexpr uint32_t kBars = 1024;  // a power of two

  // The value returned at bar, when a step at the next bar may start from it.
  bool At(uint32_t bar, double* value) const {
    if (bar < lo_ || bar >= hi_ || !carried_[bar & (kBars - 1)]) return false;
    *value = values_[bar & (kBars - 1)];
    return true;
  }
  // Records the value returned at bar; carried false when the next bar must not step from it.
  // A window function also keeps the argument's value at bar (input) and its window length.
  void Store(uint32_t bar, double value, bool carried, double input = 0, uint32_t length = 0);
  // Bars from .. to (inclusive) are all held, each with that window length.
  bool HoldsRun(uint32_t from, uint32_t to, uint32_t length) const {
    if (from < lo_ || to >= hi_) return false;
    for (uint32_t b = from; b <= to; ++b)
      if (lengths_[b & (kBars - 1)] != length) return false;
    return true;
  }
  double Input(uint32_t bar) const { return inputs_[bar & (kBars - 1)]; }
  // Forgets bars from bar on.
  void Cut(uint32_t bar) {
    if (hi_ > bar) hi_ = bar > lo_ ? bar : lo_;
  }

 private:
  uint32_t lo_ = 0, hi_ = 0;  // bars lo_ .. hi_ - 1 are held
  double values_[kBars];
  double inputs_[kBars];
  uint32_t lengths_[kBars];
  bool carried_[kBars];
};

// The carry of the call site whose first argument is key, made on first use; null when no
// memory can be had (the callers then compute without it).
CarryHistory* CarryOf(CQxIndexFunctionParam* key);

// Shared by the families: an argument at the caller's bar or at another bar (through a copy of
// the context), and the truth of a value (not-a-number is false, as in COUNT and IF).
double ArgumentValue(CQxIndexCalcContext* context, const CQxIndexFunctionParam* argument);
double ArgumentAt(const CQxIndexCalcContext* context, const CQxIndexFunctionParam* argument,
                  uint32_t bar);
inline bool IsTrueValue(double x) { return x < 0 || x > 0; }
inline bool IsLastBarOf(const CQxIndexCalcContext* context) {
  return context->current + 1 >= context->barCount;
}
// The whole-series functions' out-of-memory report, shown once per pass (at bar 0).
void ReportCalcMemoryFailure(const CQxIndexCalcContext* context);
