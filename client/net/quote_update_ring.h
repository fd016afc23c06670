// The ring of 1024 (instrument handle, change flags) slots that the push handlers fill in turn;
// the receiver of UM_DATA_NOTIFY 1/5 and 1/6 reads the slot its lParam points at. A slot is
// reused 1024 notifications later. GUI thread only.
#pragma once

#include <cstdint>

#include "client/market/market_types.h"

struct QuoteUpdateSlot {
  STKPTR stk;
  uint32_t flags;
};
static_assert(sizeof(QuoteUpdateSlot) == 8, "a ring slot is 8 bytes");

class QuoteUpdateRing {
 public:
  static constexpr int kSlots = 1024;
  // The process-wide ring.
  static QuoteUpdateRing& Instance();
  // Fills the next slot and returns it.
  QuoteUpdateSlot* Put(const STKPTR& stk, uint32_t flags);
  int NextIndex() const { return next_; }

 private:
  QuoteUpdateSlot slots_[kSlots] = {};
  int next_ = 0;
};
