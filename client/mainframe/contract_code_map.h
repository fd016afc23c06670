// A trading system's contract code to a quote instrument, for the link-port peer and the
// quote subscription.
#pragma once

#include "client/market/market_types.h"

// Tries the map-priority markets in order; a five-character code that no market knows is tried
// again with '1' after its first two characters (SR405 -> SR1405). True with out set on the
// first hit; out is left alone otherwise.
bool MapContractToInstrument(const char* code, STKPTR& out);
