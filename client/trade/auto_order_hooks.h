// The automatic orders' hooks: the condition orders and the order programs the main form
// reaches; filled by the program's wiring.
#pragma once

#include <functional>

struct AutoOrderHooks {
  // The condition orders cleared at close.
  std::function<void()> clearConditionOrders;
  // The order-program command with the Tag of its item; whether a trade library is bound.
  std::function<void(int tag)> orderProgramClick;
  std::function<bool()> tradeLibraryBound;
};
