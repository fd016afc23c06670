#include "client/net/quote_update_ring.h"

QuoteUpdateRing& QuoteUpdateRing::Instance() {
  static QuoteUpdateRing ring;
  return ring;
}

QuoteUpdateSlot* QuoteUpdateRing::Put(const STKPTR& stk, uint32_t flags) {
  QuoteUpdateSlot* slot = &slots_[next_];
  slot->stk = stk;
  slot->flags = flags;
  next_ = (next_ + 1) % kSlots;
  return slot;
}
