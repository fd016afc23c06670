// The checks a stored automatic order passes before the terminal may trade it: whatever a file
// says, no order goes out for a contract the tables do not know, for a volume no one can hold, or
// at a price that is not a price of the contract. GUI thread only.
#pragma once

#include <cstdint>

#include "client/trade/trade_records.h"

// The most lots (or shares) one stored order may carry.
constexpr int64_t kMaxStoredOrderVolume = 1000000;

// Why an order of volume for the contract row may not be traded at limitPrice (null: no limit
// price, the market price); null when it may. The price must be finite, above 0, on the contract's
// tick and inside the day's limits when the market tables know them.
const char* StoredOrderFault(const CContractInfo& row, int64_t volume, const double* limitPrice);

// Whether price lies on the grid of tick (a tick of 0 or less accepts every price).
bool PriceOnTick(double price, double tick);

// The day's limit prices of an instrument from its market record; false when they are not known.
bool DayLimits(const STKPTR& stk, double* up, double* down);
