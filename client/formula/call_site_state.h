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
