#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/market/market_lookup.h"
#include "client/market/calculators.h"
#include "client/market/options_data_center.h"

namespace {

OptionsDataCenter* Center() {
  return static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
}

const OptionsData* Record(const STKPTR& option) { return Center()->GetOptionsData(option); }

}  // namespace

// ---- Record fields ---------------------------------------------------------------------------

int OptionsCalculator::GetCallPut(const STKPTR& option) const {
  const OptionsData* d = Record(option);
  return d ? d->callPut : 0;
}

int OptionsCalculator::GetStrikePrice(const STKPTR& option) const {
  const OptionsData* d = Record(option);
  return d ? d->strikePrice : 0;
}

bool OptionsCalculator::IsExpiryReceived(const STKPTR& option) const {
  const OptionsData* d = Record(option);
  return d && d->expiryReceived;
}

#define KORLAN_OPTIONS_FIELD(Getter, Type, field)                       \
  bool OptionsCalculator::Getter(const STKPTR& option, Type& out) const { \
    const OptionsData* d = Record(option);                              \
    if (!d) return false;                                               \
    out = d->field;                                                     \
    return true;                                                        \
  }
KORLAN_OPTIONS_FIELD(GetExpiryDate, PackedTime, expiryDate)
KORLAN_OPTIONS_FIELD(GetExerciseStartDate, PackedTime, exerciseStartDate)
KORLAN_OPTIONS_FIELD(GetExerciseEndDate, PackedTime, exerciseEndDate)
KORLAN_OPTIONS_FIELD(GetExerciseStyle, int, exerciseStyle)
KORLAN_OPTIONS_FIELD(GetExerciseRatio, int, exerciseRatio)
KORLAN_OPTIONS_FIELD(GetHistoricalVolatility, double, historicalVolatility)
KORLAN_OPTIONS_FIELD(GetGamma, double, gamma)
KORLAN_OPTIONS_FIELD(GetRho, double, rho)
KORLAN_OPTIONS_FIELD(GetTheta, double, theta)
KORLAN_OPTIONS_FIELD(GetVega, double, vega)
#undef KORLAN_OPTIONS_FIELD

// The feed's figures: no value until the feed wrote one.
bool OptionsCalculator::GetImpliedVolatility(const STKPTR& option, double& out) const {
  const OptionsData* d = Record(option);
  if (!d || !(d->feedReceived & kFeedImpliedVolatility)) return false;
  out = d->impliedVolatility;
  return true;
}

bool OptionsCalculator::GetDelta(const STKPTR& option, double& out) const {
  const OptionsData* d = Record(option);
  if (!d || !(d->feedReceived & kFeedDelta)) return false;
  out = d->delta;
  return true;
}

// ---- Derived values --------------------------------------------------------------------------

namespace {

// The display price of the record's instrument; 0 (no price) for a null record, a zero
// divisor or a price that is the no-value marker.
double DisplayPrice(const OptionsCalculator& calc, const STKINFO* record) {
  if (!record || record->priceDivisor == 0) return 0;
  return calc.ValueOrZero(calc.GetLastPriceOfRecord(record)) / static_cast<double>(record->priceDivisor);
}

// The strike in display units; 0 without a divisor.
double DisplayStrike(int strikePrice, const STKINFO* record) {
  if (!record || record->priceDivisor == 0) return 0;
  return strikePrice / static_cast<double>(record->priceDivisor);
}

}  // namespace

bool OptionsCalculator::GetIntrinsicDifference(const STKPTR& option, double& out) const {
  const double s = DisplayPrice(*this, GetUnderlying(option));
  if (s == 0) return false;
  const int strike = GetStrikePrice(option);
  if (strike == 0) return false;
  const STKINFO* own = GetStkInfo(option);
  if (!own || own->priceDivisor == 0) return false;
  const double k = DisplayStrike(strike, own);
  const int cp = GetCallPut(option);
  if (cp == 0) return false;
  out = cp < 0 ? s - k : k - s;
  return true;
}

bool OptionsCalculator::GetIntrinsicValue(const STKPTR& option, double& out) const {
  double d;
  if (!GetIntrinsicDifference(option, d)) return false;
  out = d < 0 ? 0 : d;
  return true;
}

bool OptionsCalculator::GetTimeValue(const STKPTR& option, double& out) const {
  double intrinsic;
  if (!GetIntrinsicValue(option, intrinsic)) return false;
  const double p = DisplayPrice(*this, GetStkInfo(option));
  if (p == 0) return false;
  const double t = p - intrinsic;
  out = t < 0 ? 0 : t;
  return true;
}

bool OptionsCalculator::GetLeverage(const STKPTR& option, double& out) const {
  const double s = DisplayPrice(*this, GetUnderlying(option));
  if (s == 0) return false;
  const OptionsData* d = Record(option);
  if (!d || d->exerciseRatio == 0) return false;
  const double p = DisplayPrice(*this, GetStkInfo(option));
  if (p == 0) return false;
  out = s / (d->exerciseRatio * p);
  return true;
}

bool OptionsCalculator::GetPremiumRate(const STKPTR& option, double& out) const {
  const double s = DisplayPrice(*this, GetUnderlying(option));
  if (s == 0) return false;
  const OptionsData* d = Record(option);
  if (!d || d->strikePrice == 0) return false;
  const STKINFO* own = GetStkInfo(option);
  if (!own || own->priceDivisor == 0) return false;
  const double k = DisplayStrike(d->strikePrice, own);
  const double r = d->exerciseRatio;
  if (r == 0) return false;
  const double p = DisplayPrice(*this, own);
  if (p == 0) return false;
  if (d->callPut < 0) {
    out = ((k + p / r) / s - 1) * 100;
  } else if (d->callPut > 0) {
    out = (1 - (k - p / r) / s) * 100;
  } else {
    return false;
  }
  return true;
}

bool OptionsCalculator::GetRealLeverage(const STKPTR& option, double& out) const {
  double leverage, delta;
  if (!GetLeverage(option, leverage) || !GetDelta(option, delta)) return false;
  out = leverage * delta;
  return true;
}

bool OptionsCalculator::GetMoneyness(const STKPTR& option, int& out) const {
  const double s = DisplayPrice(*this, GetUnderlying(option));
  if (s == 0) return false;
  const int strike = GetStrikePrice(option);
  if (strike == 0) return false;
  const STKINFO* own = GetStkInfo(option);
  if (!own || own->priceDivisor == 0) return false;
  const double k = DisplayStrike(strike, own);
  const int cp = GetCallPut(option);
  if (cp == 0) return false;
  const double d = cp < 0 ? s - k : k - s;
  out = d > 0 ? 1 : d < 0 ? -1 : 0;
  return true;
}

std::string OptionsCalculator::GetStrikeLabel(const STKPTR& option) const {
  const OptionsData* d = Record(option);
  const STKINFO* own = GetStkInfo(option);
  if (!d || !own || own->priceDivisor == 0 || d->callPut == 0) return std::string();
  const int strike = static_cast<int>(static_cast<uint32_t>(d->strikePrice) / own->priceDivisor);
  const char side = d->callPut < 0 ? 'C' : 'P';
  char label[32];
  if (d->typeCode == 112) {
    const std::string series(d->seriesCode, strnlen(d->seriesCode, sizeof d->seriesCode));
    const std::string prefix = series.size() > 2 ? series.substr(series.size() - 2) : series;
    std::snprintf(label, sizeof label, "%s%c%d", prefix.c_str(), side, strike);
  } else {
    std::snprintf(label, sizeof label, "%c%d", side, strike);
  }
  return label;
}

bool OptionsCalculator::GetSeriesExpiryDate(const std::string& productName,
                                            const std::string& seriesName, PackedTime& out) const {
  const std::vector<STKPTR> series = GetSeries(productName, seriesName);
  if (series.empty()) return false;
  for (const STKPTR& option : series) {
    if (IsExpiryReceived(option)) return GetExpiryDate(option, out);
  }
  return GetExpiryDate(series.front(), out);
}

bool OptionsCalculator::MarketHasOptions(uint16_t marketId) const {
  const TMarketData* market = FindMarketById(static_cast<int16_t>(marketId));
  if (!market) return false;
  const int types = std::min<int>(market->Info.typeCount, kMaxTypeEntries);
  for (int t = 0; t < types; ++t) {
    const uint8_t code = market->Info.types[t].typeCode;
    if (code == 110 || code == 112) return true;
  }
  return false;
}

// ---- Queries of the option data centre -------------------------------------------------------

STKINFO* OptionsCalculator::GetUnderlying(const STKPTR& option) const {
  return Center()->GetUnderlying(option);
}

std::vector<std::string> OptionsCalculator::GetOptionsOfMarket(int32_t typeCode) const {
  return Center()->GetProductsOfType(typeCode);
}

std::vector<STKPTR> OptionsCalculator::GetOptionsOfUnderlying(const STKPTR& underlying) const {
  return Center()->GetOptionsOfUnderlying(underlying);
}

std::vector<std::string> OptionsCalculator::GetUnderlyingList() const {
  return Center()->GetProductList();
}

std::vector<std::string> OptionsCalculator::GetExpiryList(const std::string& productName) const {
  return Center()->GetSeriesNames(productName);
}

std::vector<STKPTR> OptionsCalculator::GetSeries(const std::string& productName,
                                                 const std::string& seriesName) const {
  return Center()->GetSeries(productName, seriesName);
}

STKINFO* OptionsCalculator::FindOption(const std::string& productName,
                                       const std::string& seriesName) const {
  return Center()->GetSeriesUnderlying(productName, seriesName);
}

std::string OptionsCalculator::GetOptionName(const STKPTR& option) const {
  return Center()->GetSeriesKey(option);
}

bool OptionsCalculator::IsOption(const STKPTR& p) const { return Center()->IsOption(p); }

bool OptionsCalculator::IsUnderlying(const STKPTR& p) const { return Center()->IsUnderlying(p); }
