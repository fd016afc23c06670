// The recent prices of an instrument: the 60-byte history the push link keeps in the market's
// table (elements 0-4 the previous last prices, 5-9 the previous best bids, 10-14 the previous
// best asks, each newest first). The push link shifts it before it applies a quote that trades,
// and the start of a trading day clears it with the day's real-time rows.
#pragma once

#include "client/market/market_types.h"

using RecentPrices = RECENTTRADES;

// The instrument's history; null for an instrument outside the loaded tables.
const RecentPrices* GetRecentPrices(const STKPTR& stk);
