#include "client/trade/stored_order_checks.h"

#include <climits>
#include <cmath>

#include "client/market/market_data.h"
#include "client/market/market_lookup.h"

bool PriceOnTick(double price, double tick) {
  if (!(tick > 0)) return true;
  const double steps = price / tick;
  return std::fabs(steps - std::nearbyint(steps)) <= 1e-6 * std::fmax(1.0, std::fabs(steps)) + 1e-7;
}

bool DayLimits(const STKPTR& stk, double* up, double* down) {
  if (stk.market >= MarketCount) return false;
  const STKINFO* info = GetStkInfo(stk);
  const TMarketData* market = GetMarketData(stk.market);
  if (!info || !market || !market->RealData || stk.code >= market->Capacity || info->priceDivisor == 0) return false;
  const REALDATA& r = market->RealData[stk.code];
  if (r.upperLimit <= 0 || r.lowerLimit <= 0 || r.upperLimit == INT32_MIN || r.lowerLimit == INT32_MIN) return false;
  *up = static_cast<double>(r.upperLimit) / info->priceDivisor;
  *down = static_cast<double>(r.lowerLimit) / info->priceDivisor;
  return *up >= *down;
}

const char* StoredOrderFault(const CContractInfo& row, int64_t volume, const double* limitPrice) {
  if (volume <= 0) return "volume not above 0";
  if (volume > kMaxStoredOrderVolume) return "volume beyond any order";
  const STKINFO* info = GetStkInfo(row.stk);
  if (!info || !info->code[0]) return "contract not in the market tables";
  if (!limitPrice) return nullptr;
  const double price = *limitPrice;
  if (!std::isfinite(price) || price <= 0) return "price not a price";
  if (!PriceOnTick(price, row.priceTick)) return "price off the tick";
  double up = 0, down = 0;
  if (DayLimits(row.stk, &up, &down) && (price > up + 1e-9 || price < down - 1e-9)) return "price outside the day's limits";
  return nullptr;
}
