/*
 * Finds an instrument's price history in its market's table, checking the market index and row
 * before indexing with them.
 */
#include "client/market/recent_prices.h"

#include "client/market/market_data.h"

const RecentPrices* GetRecentPrices(const STKPTR& stk) {
  if (stk.market >= MarketCount) return nullptr;
  const TMarketData* market = MarketTable[stk.market];
  if (!market || !market->RecentTrades || stk.code >= market->Capacity) return nullptr;
  return &market->RecentTrades[stk.code];
}
