/*
 * Computes the formula functions for bond figures, yields and contract expiry. Each IndexFn_ entry
 * finds an instrument, the context's own or one named by a code argument, and SubjectOf gathers
 * its market, type and bond record for the shared helpers BondFigure, Expiry and HistoricExpiry.
 * Prices come from the context's current bar as raw integers and are scaled by the instrument's
 * divisor. Where an instrument, bar or record that is needed cannot be had, the result is 0, which
 * a formula cannot tell from a real zero.
 */
#include "client/formula/bond_functions.h"

#include <cstdio>
#include <cstring>

#include "client/formula/builtin_table.h"
#include "client/formula/call_site_state.h"
#include "client/market/bonds.h"
#include "client/market/market_lookup.h"
#include "platform/win32/time.h"

namespace {

constexpr int kBondFuturesType = 102;

// What the functions need of one instrument.
struct Subject {
  const STKINFO* info = nullptr;
  TMarketData* market = nullptr;
  const BondInfo* bond = nullptr;  // null without bond data
  int typeCode = -1;
};

// The result has either both info and market set or neither, so callers need to test only one of
// them. The market number is checked against MarketCount before it indexes the table, and typeCode
// stays -1 when there is no type entry.
Subject SubjectOf(const STKINFO* info) {
  Subject s;
  if (info == nullptr || info->market >= MarketCount || MarketTable[info->market] == nullptr) {
    return s;
  }
  s.info = info;
  s.market = MarketTable[info->market];
  if (const MKTTYPE* type = s.market->GetTypeEntry(info)) s.typeCode = type->typeCode;
  const BondInfo* bond = GetBondInfo(s.market, info->codeIndex);
  // A bond record without a code holds no data.
  if (bond != nullptr && bond->code[0] != 0) s.bond = bond;
  return s;
}

// The text of an argument that is one string token; null otherwise.
const char* TextArgument(const CQxIndexFunctionParam* p, char (&text)[9]) {
  if (p == nullptr || p->count != 1 || p->tokens == nullptr || p->tokens[0].type != kTokString) {
    return nullptr;
  }
  // Copies all eight bytes as they stand and closes the string with the ninth, so a code that
  // fills the whole field still ends.
  std::memcpy(text, p->tokens[0].text, 8);
  text[8] = 0;
  return text;
}

// The instrument a code argument names: empty text the context's, else the first market that
// holds the code.
const STKINFO* ResolveCode(const CQxIndexCalcContext* c, const CQxIndexFunctionParam* p) {
  char text[9];
  if (TextArgument(p, text) == nullptr) return nullptr;
  if (text[0] == 0) return c->instrument;
  int market = 0;
  return FindStkInfoByCode(text, market, 1);
}

const KLINEREC* CurrentBar(const CQxIndexCalcContext* c) {
  return c->bars != nullptr && c->current < c->barCount ? &c->bars[c->current] : nullptr;
}

// A raw 10250 with a divisor of 100 gives 102.5; a divisor of 0 gives 0 instead of a division by
// zero.
double Divided(const STKINFO* info, int32_t raw) {
  return info->priceDivisor == 0 ? 0 : static_cast<double>(raw) / info->priceDivisor;
}

// Yield in percent at a clean price: the notional bond for bond futures, else the bond's own.
double YieldPercent(const Subject& s, double price) {
  if (s.typeCode == kBondFuturesType) return CalcNotionalBondYield(BondInfo{}, price) * 100;
  if (s.bond != nullptr) return CalcBondYield(*s.bond, price) * 100;
  return 0;
}

// Copies the bytes because a field at an odd offset such as 31 may not be read through a typed
// pointer.
template <typename T>
T ReadAt(const void* bytes, int offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(bytes) + offset, sizeof v);
  return v;
}

double BondFigure(const CQxIndexCalcContext* c, const Subject& s, double index) {
  // The test is written as a negation so that NaN, which fails both comparisons, is turned away
  // too. Converting such a value to int would be undefined; what passes is cut towards zero, so
  // 22.9 selects figure 22.
  if (s.bond == nullptr || !(index > -2147483648.0 && index < 2147483648.0)) return 0;
  const BondInfo& b = *s.bond;
  const KLINEREC* bar = CurrentBar(c);
  const double price = bar == nullptr ? 0 : Divided(s.info, GetRefPriceFromQuote(*bar, s.info));
  const int n = static_cast<int>(index);
  switch (n) {
    case 2: return b.unused87;  // issue date
    case 3: return b.valueDate;
    case 4: return b.maturityDate;
    case 5: return b.term;
    case 6: return b.unused103;  // issue price
    case 7: return b.faceValue;
    case 8: return b.couponRate;
    case 9: return b.daysToMaturity;
    case 10: return b.interestKind;
    case 11: return b.couponsPerYear;
    case 20: return price + b.accruedInterest;
    case 21: return price;
    case 22: return YieldPercent(s, price);
    case 23:
    case 24: {
      double duration = 0, convexity = 0;
      CalcBondFigures(b, price, s.typeCode == kBondFuturesType, &duration, &convexity);
      return n == 23 ? duration : convexity;
    }
    case 25: return b.valueAtCoupon;  // the figure the market model keeps at offset 165
    default: break;
  }
  const BONDVALUE* values = s.market->BondValues;
  // The per-instrument table is indexed by codeIndex, so an index beyond the market's count has to
  // stop here.
  if (values == nullptr || s.info->codeIndex >= s.market->InstrumentCount) return 0;
  const BONDVALUE& v = values[s.info->codeIndex];
  // Three floats in a row: figures 33, 34 and 35 are read at offsets 31, 35 and 39.
  if (n >= 33 && n <= 35) return ReadAt<float>(v.bytes, 31 + (n - 33) * 4);
  // Four integers in millionths, at offsets 43, 47, 51 and 55; a stored 2500000 comes out as 2.5.
  if (n >= 40 && n <= 43) return ReadAt<int32_t>(v.bytes, 43 + (n - 40) * 4) * 0.000001;
  return 0;
}

// Packs the date into one decimal number: 15 March 2024 becomes 20240315.
double Ymd(PackedTime t) { return PackedYear(t) * 10000 + PackedMonth(t) * 100 + PackedDay(t); }

// The exchange's contract code of the instrument; null when its market keeps none.
const char* ContractCode(const Subject& s, char (&code)[22]) {
  if (s.market == nullptr || s.market->ExchangeCodes == nullptr ||
      s.info->codeIndex >= s.market->InstrumentCount) {
    return nullptr;
  }
  std::memcpy(code, s.market->ExchangeCodes[s.info->codeIndex].exchangeCode, 21);
  code[21] = 0;
  return code;
}

PackedTime LocalToday() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return MakePackedTime(st.wYear, st.wMonth, st.wDay);
}

// EXPIREDATE (days false) and DAYSTOEXPIRED (days true).
double Expiry(const CQxIndexCalcContext* c, const CQxIndexFunctionParam* f, bool days) {
  const Subject s = SubjectOf(ResolveCode(c, f));
  if (s.info == nullptr) return 0;
  // A bond answers from its own record. Bond futures are kept out even when they have one, since
  // their expiry is that of the contract.
  if (s.bond != nullptr && s.typeCode != kBondFuturesType) {
    return days ? s.bond->daysToMaturity : s.bond->maturityDate;
  }
  char code[22];
  if (ContractCode(s, code) == nullptr) return 0;
  const PackedTime last = GetContractExpiry(s.market->MarketId, code, 0);
  if (last == 0) return 0;
  if (!days) return Ymd(last);
  // On the last trading day itself the difference is 0 and the result 1.
  return DaysBetween(LocalToday(), last) + 1;  // the last trading day counts
}

// HISEXPDATE and HISEXPDAYS: the contract of the same product that the bar's date traded.
double HistoricExpiry(const CQxIndexCalcContext* c, bool days) {
  const Subject s = SubjectOf(c->instrument);
  const KLINEREC* bar = CurrentBar(c);
  char code[22];
  if (s.info == nullptr || bar == nullptr || ContractCode(s, code) == nullptr) return 0;
  const int length = static_cast<int>(std::strlen(code));
  if (length < 4) return 0;
  const char* mm = code + length - 2;
  if (mm[0] < '0' || mm[0] > '9' || mm[1] < '0' || mm[1] > '9') return 0;
  const int month = (mm[0] - '0') * 10 + (mm[1] - '0');
  int prefix = 0;
  while (prefix < length && (code[prefix] < '0' || code[prefix] > '9')) ++prefix;
  if (prefix < 1 || prefix > 2) return 0;
  int year = PackedYear(bar->time);
  if (year < 2000) return 0;
  const int barMonth = PackedMonth(bar->time);
  // In the contract month itself the day decides, using the last day of the instrument's present
  // contract: if that is the 15th, a bar of the 15th stays in its year and one of the 16th moves
  // to the next.
  if (month < barMonth ||
      (month == barMonth &&
       PackedDay(GetContractExpiry(s.market->MarketId, code, 0)) < PackedDay(bar->time))) {
    ++year;
  }
  char contract[32];
  std::snprintf(contract, sizeof contract, "%.*s%02d%02d", prefix, code, year - 2000, month);
  const PackedTime last = GetContractExpiry(s.market->MarketId, contract, 0);
  if (last == 0) return 0;
  if (!days) return Ymd(last);
  // Rebuilt from year, month and day alone, so the bar's time of day stays out of the day count.
  const PackedTime barDate =
      MakePackedTime(PackedYear(bar->time), PackedMonth(bar->time), PackedDay(bar->time));
  return DaysBetween(barDate, last) + 1;
}

}  // namespace

// Returns the raw, undivided price. Types 100 to 199 except 130, and type 204, prefer the
// settlement price and fall back on the close when it is 0; other types do the reverse.
int32_t GetRefPriceFromQuote(const KLINEREC& bar, const STKINFO* instrument) {
  const Subject s = SubjectOf(instrument);
  if (s.info == nullptr) return 0;
  const int code = s.typeCode;
  const bool futuresLike = (code >= 100 && code <= 199 && code != 130) || code == 204;
  if (futuresLike) return bar.settle != 0 ? bar.settle : bar.close;
  return bar.close != 0 ? bar.close : bar.settle;
}

// Works from the bar's close, whereas figure 22 of BONDSINFO uses the reference price. For bond
// futures the two differ when the bar has a settlement price unlike its close.
double IndexFn_BONDYIELD(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const Subject s = SubjectOf(c->instrument);
  const KLINEREC* bar = CurrentBar(c);
  if (s.info == nullptr || bar == nullptr) return 0;
  return YieldPercent(s, Divided(s.info, bar->close));
}

double IndexFn_BONDSINFO(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  const double index = ArgumentValue(c, f);
  return BondFigure(c, SubjectOf(c->instrument), index);
}

// The first argument names the instrument and the next one holds the figure number.
double IndexFn_BONDSINFO2(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  const STKINFO* info = ResolveCode(c, f);
  if (info == nullptr) return 0;
  return BondFigure(c, SubjectOf(info), ArgumentValue(c, f->next));
}

double IndexFn_EXPIREDATE(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return Expiry(c, f, false);
}

double IndexFn_DAYSTOEXPIRED(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return Expiry(c, f, true);
}

double IndexFn_HISEXPDATE(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  return HistoricExpiry(c, false);
}

double IndexFn_HISEXPDAYS(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  return HistoricExpiry(c, true);
}
