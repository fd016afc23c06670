/*
 * Keeps the state that formula functions carry from bar to bar, in two lifetimes. SmallStateList
 * records last for one pass: a function looks its record up, takes a block with New and hands it
 * to Link if there is none, and the first lookup with another serial flushes the list.
 * CarryHistory hangs on the call's parameter and outlives the pass.
 */
#include "client/formula/call_site_state.h"

#include <new>

#include "client/formula/evaluator.h"
#include "client/foundation/buffer_pool.h"
#include "platform/win32/messagebox.h"

SmallState* SmallStateList::Find(const void* key, uint32_t serial) {
  // Testing the head alone is enough as long as Find runs before Link with the same serial,
  // because then the list never mixes serials.
  if (head_ != nullptr && head_->serial != serial) {
    while (head_ != nullptr) {
      // Read before the block goes back, since the pool may reuse it.
      SmallState* next = head_->next;
      if (release_ != nullptr) release_(head_);
      g_BufferPool48.Free(head_);
      head_ = next;
    }
  }
  SmallState* r = head_;
  while (r != nullptr && r->key != key) r = r->next;
  return r;
}

SmallState* SmallStateList::FindConsecutive(const void* key, uint32_t serial, uint32_t current) {
  SmallState* r = Find(key, serial);
  // With last at 6 only bar 7 continues the record; bar 6 again or bar 8 drops it.
  if (r == nullptr || current == r->last + 1) return r;
  Drop(r);
  return nullptr;
}

SmallState* SmallStateList::New() {
  static_assert(kSmallStateSize <= 48);
  if (g_BufferPool48.BlockSize() < kSmallStateSize) return nullptr;
  return static_cast<SmallState*>(g_BufferPool48.Alloc());
}

void SmallStateList::Free(SmallState* record) { g_BufferPool48.Free(record); }

void SmallStateList::Link(SmallState* record, const void* key, uint32_t serial, uint32_t current) {
  record->serial = serial;
  record->key = key;
  record->last = current;
  record->next = head_;
  head_ = record;
}

void SmallStateList::Drop(SmallState* record) {
  SmallState** link = &head_;
  while (*link != nullptr && *link != record) link = &(*link)->next;
  // A record that was never linked leaves the walk at null and is still released and freed below.
  if (*link != nullptr) *link = record->next;
  if (release_ != nullptr) release_(record);
  g_BufferPool48.Free(record);
}

int SmallStateList::Count() const {
  int n = 0;
  for (const SmallState* r = head_; r != nullptr; r = r->next) ++n;
  return n;
}

double ArgumentValue(CQxIndexCalcContext* context, const CQxIndexFunctionParam* argument) {
  return argument == nullptr ? 0 : EvaluateExpression(argument, context);
}

double ArgumentAt(const CQxIndexCalcContext* context, const CQxIndexFunctionParam* argument,
                  uint32_t bar) {
  if (argument == nullptr) return 0;
  CQxIndexCalcContext copy = *context;
  copy.current = bar;
  return EvaluateExpression(argument, &copy);
}

void ReportCalcMemoryFailure(const CQxIndexCalcContext* context) {
  if (context->current != 0) return;
  MessageBoxA(nullptr, "内存不足，无法计算指标。  ", "错误", MB_ICONWARNING | MB_TOPMOST);
}

void CarryHistory::Store(uint32_t bar, double value, bool carried, double input,
                         uint32_t length) {
  if (bar >= lo_ && bar < hi_) {
    // Held already (a window re-reading its bars): the same value again.
  } else if (bar == hi_ && hi_ > lo_) {
    ++hi_;
    // Holding bars 0 to 1023, storing 1024 moves lo_ to 1, and the new bar takes slot 0 from bar
    // 0.
    if (hi_ - lo_ > kBars) lo_ = hi_ - kBars;
  } else {
    // Not next to what is held: a step can only ever use the bar before, so start over.
    lo_ = bar;
    hi_ = bar + 1;
  }
  values_[bar & (kBars - 1)] = value;
  inputs_[bar & (kBars - 1)] = input;
  lengths_[bar & (kBars - 1)] = length;
  carried_[bar & (kBars - 1)] = carried;
}

CarryHistory* CarryOf(CQxIndexFunctionParam* key) {
  // A failed allocation leaves carry null, so the next call tries again.
  if (key->carry == nullptr) key->carry = new (std::nothrow) CarryHistory;
  return key->carry;
}

CQxIndexFunctionParam::~CQxIndexFunctionParam() { delete carry; }
