/*
 * Implements the small operations shared by the calculators. Splitting and the marker test are
 * passed on to common helpers, while the price lookups read the market tables by market index and
 * code index. GetLastPriceOfRecord turns a record into an STKPTR and goes through GetLastPrice, so
 * both share its bounds checks and its fallback to the reference price.
 */
#include "client/market/calculators.h"

#include <cstring>

#include "client/foundation/string_helpers.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"

CommonCalculator::CommonCalculator() : NoValueMarker(kNoValueMarker) {}

CommonCalculator::~CommonCalculator() = default;

int32_t CommonCalculator::ValueOrZero(int32_t value) const {
  return QuoteValueOrZero(value);
}

bool CommonCalculator::Split(const char* text, const char* delimiters,
                             std::vector<std::string>& parts) const {
  return SplitAtDelimiters(text, delimiters, parts);
}

bool CommonCalculator::GetLeadingLetters(const char* text, std::string& letters) const {
  letters.clear();
  if (!text || !*text) return false;
  // Explicit ranges keep this independent of the locale: a GBK lead byte or the terminating zero
  // lies outside both and ends the run.
  for (const char* p = text; (*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z'); ++p)
    letters += *p;
  return true;
}

OptionsCalculator::~OptionsCalculator() = default;

ArbitrageCalculator::~ArbitrageCalculator() = default;

int32_t CommonCalculator::GetLastPrice(const STKPTR& p) const {
  // Markets beyond the count are absent here, not the first market as GetMarketData gives.
  if (p.market >= MarketCount) return 0;
  const TMarketData* market = GetMarketData(p.market);
  if (!market || !market->RealData || p.code >= market->Capacity) return 0;
  const int32_t last = market->RealData[p.code].last;
  return last == 0 ? GetRefPriceOfStk(p) : last;
}

int32_t CommonCalculator::GetLastPriceOfRecord(const STKINFO* record) const {
  if (!record) return 0;
  return GetLastPrice(STKPTR(record->market, 0, record->codeIndex));
}
