#include "client/board/quote_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/market/bonds.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/market/data_center.h"
#include "client/market/sb_stock_center.h"
#include "platform/win32/gdi.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

const char QuoteFieldTitles[kQuoteFieldCount][16] = {
    "序",         "名称",       "昨结",       "开盘",       "最高",       "最低",
    "最新",       "成交量",     "成交金额",   "代码",       "涨跌",       "幅度%",
    "振幅%",      "量比",       "强弱度",     "多空平衡",   "多头获利",   "多头停损",
    "空头回补",   "空头停损",   "委比",       "快速涨跌%",  "换手率%",    "市盈率",
    "现手",       "买价",       "卖价",       "结算价",     "买量",       "卖量",
    "仓差",       "时间",       "买价/卖价",  "买量/卖量",  "前成一",     "前成二",
    "前成三",     "前成四",     "前成五",     "涨停",       "跌停",       "买均",
    "卖均",       "总买",       "总卖",       "昨收",       "净资产",     "每股收益",
    "预计收益",   "净利润",     "总股本",     "流通股本",   "总资产",     "总负债",
    "流通市值",   "总市值",     "市净率",     "权重%",      "贡献度",     "持仓量",
    "盘中均价",   "昨持仓",     "利率%",      "利息",       "全价",       "±BP",
    "TF03净基差", "TF06净基差", "TF09净基差", "TF12净基差", "TF03收益%",  "TF06收益%",
    "TF09收益%",  "TF12收益%",  "内在价值",   "时间价值",   "期权到期日", "行权起始日",
    "行权终止日", "期权类型",   "行权比例",   "行权价格",   "杠杆比率",   "溢价率",
    "历史波动率", "隐含波动率", "虚实度",     "真实杠杆率", "最新含税",   "平均含税",
};

EMap<HWND, WNDPROC>* BoardSubclassMap = nullptr;
uint8_t BoardScrollHeld = 0;

namespace {

constexpr int32_t kNoValue = INT32_MIN;  // 0x80000000 in a quote field: the field has no value

int32_t V(int32_t x) { return x == kNoValue ? 0 : x; }

bool IsFuturesKind(uint8_t kind) { return kind == 1 || kind == 4 || kind == 5; }

PackedTime LocalDate() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return MakePackedTime(st.wYear, st.wMonth, st.wDay);
}

const OptionsCalculator* Options() {
  return dynamic_cast<const OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
}

// The bond terms of the row, null unless the record holds a code.
const BondInfo* BondTermsOf(TMarketData* market, int row) {
  const BondInfo* bond = GetBondInfo(market, row);
  return bond && bond->code[0] ? bond : nullptr;
}

// Shared steps of the net basis and the basis return: the net basis and the days to delivery;
// false where both give 0.
bool NetBasis(const STKINFO* bond, const REALDATA* bondReal, const BONDREC* terms, const char* code,
              int factor, double& basis, int& days) {
  if (factor == 0 || !bond || !bondReal || !terms || bond->priceDivisor == 0) return false;
  const double cf = factor * 1e-6;
  const int futuresMarket = GetMarketIndex(2300);
  const STKINFO* futures = FindStkInMarket(code, futuresMarket);
  TMarketData* market = futures ? GetMarketData(futuresMarket) : nullptr;
  if (!futures || !market || !market->RealData || futures->priceDivisor == 0) return false;
  const REALDATA& fr = market->RealData[futures->codeIndex];
  const int32_t futuresRef = GetRefPrice(futures);
  const int32_t bondRef = GetRefPrice(bond);
  if ((fr.last == 0 && futuresRef == 0) || (bondReal->last == 0 && bondRef == 0)) return false;
  const double b = V(bondReal->last != 0 ? bondReal->last : bondRef) / static_cast<double>(bond->priceDivisor);
  const double f = V(fr.last != 0 ? fr.last : futuresRef) / static_cast<double>(futures->priceDivisor);
  const STKINFOEX* ex = GetStkInfoEx(STKPTR(futures->market, 0, futures->codeIndex));
  char contract[sizeof ex->exchangeCode + 1] = {};
  if (ex) std::memcpy(contract, ex->exchangeCode, sizeof ex->exchangeCode);
  const PackedTime expiry = GetContractExpiry(2300, contract, 0);
  if (!IsPackedTimeValid(expiry)) return false;
  days = DaysBetween(LocalDate(), expiry) + 1;
  const float coupon = reinterpret_cast<const BondInfo*>(terms)->couponRate;
  basis = b - f * cf - days * coupon * 0.0027397260273972603;
  return true;
}

uint32_t FactorOf(const TMarketData& market, int row, int contract) {
  if (!market.BondValues) return 0;
  uint32_t factor = 0;
  std::memcpy(&factor, market.BondValues[row].bytes + 43 + 4 * contract, sizeof factor);
  return factor;
}

bool OptionValue(bool (OptionsCalculator::*query)(const STKPTR&, double&) const,
                 const STKPTR& stk, double* out) {
  const OptionsCalculator* calc = Options();
  return calc && (calc->*query)(stk, *out);
}

}  // namespace

bool QuoteFieldRow::Look(const STKPTR& of) {
  stk = of;
  info = GetStkInfo(stk);
  market = info ? GetMarketData(stk.market) : nullptr;
  if (!info || !market || !market->RealData) return false;
  const REALDATA& r = market->RealData[stk.code];
  real = &r;
  divisor = info->priceDivisor;
  rawRef = GetRefPrice(info);
  ref = V(rawRef);
  fin = market->Finance ? &market->Finance[stk.code] : nullptr;
  type = market->GetTypeEntry(info);
  typeCode = type ? type->typeCode : 0;
  stockIndexType = market->IsStockMarket() && market->IsType10_40_120(info->typeIndex);
  // "price" of ids 23 and 54-56, and of the bond ids 62-65.
  lastOrClose = r.last != 0 ? r.last : r.prevClose;
  lastOrRef = r.last != 0 ? r.last : rawRef;
  // The yields of ids 62 and 65 exist for a notional bond always, else with terms and a price.
  bond = BondTermsOf(market, stk.code);
  yieldBond = typeCode == 102 ? GetBondInfo(market, stk.code)
              : (bond && (r.last != 0 || rawRef != 0)) ? bond
                                                        : nullptr;
  return true;
}

bool GetQuoteFieldValue(const STKPTR& stk, int id, double* out) {
  QuoteFieldRow row;
  return out && row.Look(stk) && GetQuoteFieldValue(row, id, out);
}

bool GetQuoteFieldValue(const QuoteFieldRow& row, int id, double* out) {
  const STKPTR& stk = row.stk;
  const STKINFO* info = row.info;
  TMarketData* market = row.market;
  const REALDATA& r = *row.real;
  const double divisor = row.divisor;
  auto p = [&](int32_t x) { return V(x) / divisor; };
  const int32_t rawRef = row.rawRef;
  const int32_t ref = row.ref;
  const FINANCEREC* fin = row.fin;
  const MKTTYPE* type = row.type;
  const uint8_t typeCode = row.typeCode;
  const bool stockIndexType = row.stockIndexType;
  const int32_t lastOrClose = row.lastOrClose;
  const int32_t lastOrRef = row.lastOrRef;

  auto price = [&](int32_t raw) {
    if (raw == 0) return false;
    *out = p(raw);
    return true;
  };
  auto yieldAt = [&](const BondInfo& bond, double at) {
    return typeCode == 102 ? CalcNotionalBondYield(bond, at) : CalcBondYield(bond, at);
  };
  const BondInfo* bond = row.bond;
  const BondInfo* yieldBond = row.yieldBond;

  switch (id) {
    case 2: return price(r.prevSettle);
    case 3: return price(r.open);
    case 4: return price(r.high);
    case 5: return price(r.low);
    case 6: return price(r.last);
    case 7: *out = r.volume; return true;
    case 8: *out = r.amount; return true;
    case 10:
      if (V(r.last) == 0) return false;
      *out = (V(r.last) - ref) / divisor;
      return true;
    case 11:
      if (V(r.last) == 0) return false;
      if (ref == 0) return *out = 0.0, false;
      *out = (V(r.last) - ref) * 100.0 / ref;
      return true;
    case 12:
      if (ref == 0) return *out = 0.0, false;
      if (r.high == 0 || r.low == 0 || rawRef == 0) return false;
      *out = (V(r.high) - V(r.low)) * 100.0 / ref;
      return true;
    case 13:
      if (IsFuturesKind(market->Info.marketKind) || !type) return false;
      if (r.averageDailyVolume <= 0) return *out = 1.0, true;
      *out = r.volume * type->trendPointCount / r.averageDailyVolume / (type->trendIndex + 1);
      return true;
    case 14: {
      if (!market->IsStockMarket()) return false;
      if (ref == 0) return *out = 0.0, false;
      const REALDATA& first = market->RealData[0];
      if (r.last == 0 || r.prevClose == 0 || V(r.prevClose) == 0 || V(first.prevClose) == 0)
        return false;
      const double own = (V(r.last) - V(r.prevClose)) * 100.0 / V(r.prevClose);
      const double index = (V(first.last) - V(first.prevClose)) * 100.0 / V(first.prevClose);
      *out = own - index;
      return true;
    }
    case 20: {
      if (market->IsType10_40_120(info->typeIndex)) return false;
      double bids = 0, asks = 0;
      for (int i = 0; i < 5; ++i) {
        bids += static_cast<uint32_t>(r.bid[i].volume);
        asks += static_cast<uint32_t>(r.ask[i].volume);
      }
      if (bids + asks == 0) return false;
      *out = (bids - asks) * 100 / (bids + asks);
      return true;
    }
    case 21: *out = r.rapidChange; return true;
    case 22:
      if (!fin || fin->tradableShares == 0) return false;
      *out = r.volume / (fin->tradableShares * 100.0);
      return true;
    case 23:
      if (!fin || lastOrClose == 0 || fin->expectedEarningsPerShare <= 0) return false;
      *out = p(lastOrClose) / fin->expectedEarningsPerShare;
      return true;
    case 24: *out = r.currentVolume; return true;
    case 25: return !stockIndexType && price(r.bid[0].price);
    case 26: return !stockIndexType && price(r.ask[0].price);
    case 27: return price(r.settle);
    case 28:
      if (stockIndexType) return false;
      *out = static_cast<uint32_t>(r.bid[0].volume);
      return true;
    case 29:
      if (stockIndexType) return false;
      *out = static_cast<uint32_t>(r.ask[0].volume);
      return true;
    case 30:
      if (!IsFuturesKind(market->Info.marketKind)) return false;
      *out = static_cast<double>(int64_t{static_cast<uint32_t>(r.openInterest)} -
                                 int64_t{static_cast<uint32_t>(r.prevOpenInterest)});
      return true;
    case 31: std::memcpy(out, &r.updateTime, sizeof r.updateTime); return true;
    case 34: case 35: case 36: case 37: case 38:
      return market->RecentTrades && price(market->RecentTrades[stk.code].values[id - 34]);
    case 39: return price(r.upperLimit);
    case 40: return price(r.lowerLimit);
    case 45: return price(r.prevClose);
    case 46: return fin && (*out = fin->netAssetsPerShare, true);
    case 47: return fin && (*out = fin->earningsPerShare, true);
    case 48: return fin && (*out = fin->expectedEarningsPerShare, true);
    case 49: return fin && (*out = fin->netProfit * 10000.0, true);
    case 50: return fin && (*out = fin->totalShares * 10000.0, true);
    case 51: return fin && (*out = fin->tradableShares * 10000.0, true);
    case 52: return fin && (*out = fin->totalAssets * 10000.0, true);
    case 53: return fin && (*out = fin->totalLiabilities * 10000.0, true);
    case 54:
      if (!fin || lastOrClose == 0) return false;
      *out = p(lastOrClose) * fin->tradableShares * 10000.0;
      return true;
    case 55:
      if (!fin || lastOrClose == 0) return false;
      *out = p(lastOrClose) * fin->totalShares * 10000.0;
      return true;
    case 56:
      if (!fin || lastOrClose == 0 || fin->netAssetsPerShare <= 0) return false;
      *out = p(lastOrClose) / fin->netAssetsPerShare;
      return true;
    case 57:
      if (!fin || fin->indexWeight <= 0) return false;
      *out = fin->indexWeight * 100.0;
      return true;
    case 58: {
      if (!fin) return false;
      const auto* center = dynamic_cast<const SBStockDataCenter*>(DataCenter::GetInstance()->GetCenter(2));
      const STKINFO* index = center ? center->GetSlotStock(3) : nullptr;
      if (!index || index->priceDivisor == 0) return false;
      const int32_t indexRef = V(GetRefPrice(index));
      // A marker in the previous close would divide by zero: it counts as missing.
      if (r.last == 0 || V(r.prevClose) == 0 || fin->indexWeight == 0 || indexRef == 0) return false;
      *out = double(V(r.last) - V(r.prevClose)) / V(r.prevClose) * fin->indexWeight * indexRef /
             index->priceDivisor;
      return true;
    }
    case 59: *out = static_cast<uint32_t>(r.openInterest); return true;
    case 60: *out = p(r.averagePrice); return true;
    case 61: *out = static_cast<uint32_t>(r.prevOpenInterest); return true;
    case 62:
      if (!yieldBond) return false;
      *out = yieldAt(*yieldBond, p(lastOrRef)) * 100.0;
      return true;
    case 63: return bond && (*out = bond->accruedInterest, true);
    case 64:
      if (!bond || (r.last == 0 && rawRef == 0)) return false;
      *out = p(lastOrRef) + bond->accruedInterest;
      return true;
    case 65:
      if (!yieldBond) return false;
      *out = (yieldAt(*yieldBond, p(lastOrRef)) - yieldAt(*yieldBond, ref / divisor)) * 10000.0;
      return true;
    case 66: case 67: case 68: case 69:
    case 70: case 71: case 72: case 73: {
      if (!bond) return false;
      const int contract = id < 70 ? id - 66 : id - 70;
      const int factor = static_cast<int>(FactorOf(*market, stk.code, contract));
      const BONDREC* terms = &market->Bonds[stk.code];
      const char* code = GetFlexibilityCode(contract);
      *out = id < 70 ? CalcBondNetBasis(info, &r, terms, code, factor)
                     : CalcBondBasisReturn(info, &r, terms, code, factor);
      return *out != 0;
    }
    case 74: return OptionValue(&OptionsCalculator::GetIntrinsicValue, stk, out);
    case 75: return OptionValue(&OptionsCalculator::GetTimeValue, stk, out);
    case 81: {
      const OptionsCalculator* calc = Options();
      const int strike = calc ? calc->GetStrikePrice(stk) : 0;
      if (strike == 0) return false;
      *out = strike / divisor;
      return true;
    }
    case 82: return OptionValue(&OptionsCalculator::GetLeverage, stk, out);
    case 83: return OptionValue(&OptionsCalculator::GetPremiumRate, stk, out);
    case 84: return OptionValue(&OptionsCalculator::GetHistoricalVolatility, stk, out);
    case 85: return OptionValue(&OptionsCalculator::GetImpliedVolatility, stk, out);
    case 86: return OptionValue(&OptionsCalculator::GetDelta, stk, out);
    case 87: return OptionValue(&OptionsCalculator::GetRealLeverage, stk, out);
    default: return false;  // 0, 1, 9, 15-19, 32, 33, 41-44, 76-80, 88, 89 and unused ids
  }
}

double CalcBondNetBasis(const STKINFO* bond, const REALDATA* bondReal, const BONDREC* bondTerms,
                        const char* futuresCode, int factorMillionths) {
  double basis = 0;
  int days = 0;
  return NetBasis(bond, bondReal, bondTerms, futuresCode, factorMillionths, basis, days) ? basis : 0;
}

double CalcBondBasisReturn(const STKINFO* bond, const REALDATA* bondReal, const BONDREC* bondTerms,
                           const char* futuresCode, int factorMillionths) {
  double basis = 0;
  int days = 0;
  if (!NetBasis(bond, bondReal, bondTerms, futuresCode, factorMillionths, basis, days)) return 0;
  return (0 - basis) / days * 365;
}

QuoteFieldShow GetQuoteFieldShow(int id) {
  using S = QuoteFieldShow;
  if ((id >= 15 && id <= 19) || (id >= 41 && id <= 44)) return S::kDashes;
  if ((id >= 2 && id <= 6) || id == 10 || id == 25 || id == 26 || (id >= 34 && id <= 40) ||
      id == 45 || id == 60 || id == 88)
    return S::kPrice;
  if (id >= 65 && id <= 73) return S::kFixed3;
  switch (id) {
    case 7: case 24: case 28: case 29: case 59: case 61: return S::kVolume;
    case 8: case 30: case 49: case 50: case 51: case 52: case 53: case 54: case 55: return S::kAmount;
    case 11: case 12: case 13: case 22: case 23: case 46: case 56: case 57: case 58: case 63:
    case 64: case 82: case 83: case 84: case 85: case 86: case 87:
      return S::kFixed2;
    case 14: case 20: case 21: return S::kSigned2;
    case 27: case 89: return S::kSettle;
    case 31: return S::kTime;
    case 47: case 48: case 62: return S::kFixed4;
    case 74: case 75: case 81: return S::kPositivePrice;
    default: return S::kBoard;
  }
}

namespace {

// figure to `precision` places into out as printf's %.Nf writes it (the exact binary value
// rounded half to even), for the figures a board shows: below 2^52 and at most nine places.
// The end of the text, or null for a figure outside them.
char* FixedFigure(char* out, double figure, int precision) {
  static constexpr uint32_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000,
                                       100000000, 1000000000};
  if (precision > 9) return nullptr;
  uint64_t bits;
  std::memcpy(&bits, &figure, sizeof bits);
  const int exponent = static_cast<int>(bits >> 52 & 0x7ff);
  uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
  if (exponent == 0x7ff) return nullptr;
  int shift = 1074;  // figure = mantissa / 2^shift
  if (exponent != 0) {
    mantissa |= uint64_t{1} << 52;
    shift = 1075 - exponent;
  }
  if (shift <= 0) return nullptr;
  uint64_t n = 0;
  // mantissa * 10^precision is below 2^83, so from a shift of 84 on it rounds to nought.
  if (shift < 84 && mantissa != 0) {
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * kTens[precision];
    const unsigned __int128 whole = scaled >> shift;
    const unsigned __int128 rest = scaled - (whole << shift);
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
    if (whole >= (static_cast<unsigned __int128>(1) << 63)) return nullptr;
    n = static_cast<uint64_t>(whole);
    if (rest > half || (rest == half && (n & 1))) ++n;
  }
  char digits[24];
  char* d = digits + sizeof digits;
  int count = 0;
  do {
    *--d = static_cast<char>('0' + n % 10);
    n /= 10;
    ++count;
  } while (n != 0 || count <= precision);
  if (bits >> 63) *out++ = '-';
  const int before = count - precision;
  for (int i = 0; i < before; ++i) *out++ = *d++;
  if (precision > 0) {
    *out++ = '.';
    for (int i = 0; i < precision; ++i) *out++ = *d++;
  }
  return out;
}

}  // namespace

void FormatFigure(char* text, size_t size, const char* format, double figure) {
  // to_chars with a precision writes what printf's %.Nf writes, at a fraction of the cost.
  const char* f = format;
  const bool plus = f[0] == '%' && f[1] == '+';
  if (f[0] == '%') f += plus ? 2 : 1;
  int precision = -1;
  if (format[0] == '%' && f[0] == '.' && f[1] >= '0' && f[1] <= '9') {
    precision = f[1] - '0';
    f += 2;
    if (*f >= '0' && *f <= '9') precision = precision * 10 + (*f++ - '0');
  }
  const char* tail = f + 1;
  if (precision < 0 || precision > 17 || *f != 'f' || std::strchr(tail, '%') || size == 0) {
    std::snprintf(text, size, format, figure);
    return;
  }
  char figures[352];  // the widest double at 17 places, a sign and a plus
  char* out = figures;
  char* end = FixedFigure(figures + 1, figure, precision);
  if (!end) {
    const std::to_chars_result r =
        std::to_chars(figures + 1, figures + sizeof figures, figure, std::chars_format::fixed, precision);
    if (r.ec != std::errc()) {
      std::snprintf(text, size, format, figure);
      return;
    }
    end = r.ptr;
  }
  if (plus && figures[1] != '-') figures[0] = '+';
  else out = figures + 1;
  // As snprintf: as much as fits, always terminated.
  size_t n = 0;
  for (const char* p = out; p < end && n + 1 < size; ++p) text[n++] = *p;
  for (const char* p = tail; *p && n + 1 < size; ++p) text[n++] = *p;
  text[n] = '\0';
}

void SettleFormat(const STKPTR& stk, char* format) {
  const STKINFO* info = GetStkInfo(stk);
  const TMarketData* market = info ? GetMarketData(stk.market) : nullptr;
  int decimals = info ? info->reserved1 : 0;
  if (market) {
    const int mid = market->MarketId;
    const int32_t settle = market->RealData ? V(market->RealData[stk.code].settle) : 0;
    if ((mid == 2300 || mid == 2310 || mid == 21004) && std::strncmp(info->code, "0401", 4) == 0 &&
        settle % 100 != 0)
      decimals = 2;
  }
  if (decimals <= 9) {
    std::memcpy(format, "%.0f", 5);
    format[2] = static_cast<char>('0' + decimals);
  } else {
    std::snprintf(format, 16, "%%.%df", decimals);
  }
}

std::string FormatQuoteField(const STKPTR& stk, int id, double value) {
  const STKINFO* info = GetStkInfo(stk);
  TMarketData* market = info ? GetMarketData(stk.market) : nullptr;
  if (!info || !market) return "---";
  char text[64] = "---";
  const int decimals = info->reserved1;  // the instrument's price decimals
  const double unit = info->volumeUnit ? info->volumeUnit : 1;
  const uint8_t kind = market->Info.marketKind;
  auto volume = [&](double v) { std::snprintf(text, sizeof text, "%.0f", v / unit); };
  switch (GetQuoteFieldShow(id)) {
    case QuoteFieldShow::kBoard:
    case QuoteFieldShow::kDashes: break;
    case QuoteFieldShow::kPositivePrice:
      if (value <= 0) break;
      [[fallthrough]];
    case QuoteFieldShow::kPrice: std::snprintf(text, sizeof text, "%.*f", decimals, value); break;
    case QuoteFieldShow::kSettle: {
      char format[16];
      SettleFormat(stk, format);
      FormatFigure(text, sizeof text, format, value);
      break;
    }
    case QuoteFieldShow::kVolume: volume(value); break;
    case QuoteFieldShow::kAmount: {
      if (kind != 0 && kind != 6) {
        volume(value);
        break;
      }
      const double a = std::fabs(value);
      if (a >= 1e12) std::snprintf(text, sizeof text, "%.2f万亿", value / 1e12);
      else if (a >= 1e8) std::snprintf(text, sizeof text, "%.2f亿", value / 1e8);
      else if (a >= 10000) std::snprintf(text, sizeof text, "%.2f万", value / 10000);
      else std::snprintf(text, sizeof text, "%.2f", value);
      break;
    }
    case QuoteFieldShow::kFixed2: std::snprintf(text, sizeof text, "%.2f", value); break;
    case QuoteFieldShow::kFixed3:
      std::snprintf(text, sizeof text, value != 0 ? "%+.3f" : "%.3f", value);
      break;
    case QuoteFieldShow::kFixed4: std::snprintf(text, sizeof text, "%.4f", value); break;
    case QuoteFieldShow::kSigned2: std::snprintf(text, sizeof text, "%+.2f", value); break;
    case QuoteFieldShow::kTime: {
      TickTime t = 0;
      std::memcpy(&t, &value, sizeof t);
      if (const CReferMgr* zones = CReferMgr::Instance()) t = zones->MarketToRefClock(stk.market, t);
      std::snprintf(text, sizeof text, "%02d:%02d:%02d", TickHour(t), TickMinute(t), TickSecond(t));
      break;
    }
  }
  return text;
}

double GetQuoteFieldTaxRate(const STKPTR& stk) {
  const STKINFO* info = GetStkInfo(stk);
  if (!info) return 1;
  char key[sizeof info->code + 1] = {};
  const STKINFOEX* ex = GetStkInfoEx(stk);
  if (ex && ex->exchangeCode[0]) std::memcpy(key, ex->exchangeCode, sizeof ex->exchangeCode);
  else std::memcpy(key, info->code, sizeof info->code);
  char rate[64] = {};
  GetPrivateProfileStringA("TAXRATE", key, "1", rate, sizeof rate, "..\\cfg\\CustomColumn.ini");
  return std::atof(rate);
}

namespace {

STKPTR StepInBlock(int blockId, const STKPTR& stk, int step) {
  const BLOCKINFO* block = TBlockGroup::GetBlock(blockId);
  if (!block || !block->members || block->memberCount == 0) return stk;
  const int count = block->memberCount;
  for (int i = 0; i < count; ++i) {
    const BLOCKITEM& m = block->members[i];
    if (m.market != stk.market || m.code != stk.code) continue;
    const BLOCKITEM& to = block->members[(i + step + count) % count];
    return STKPTR(static_cast<uint8_t>(to.market), 0, to.code);
  }
  return stk;
}

}  // namespace

STKPTR NextInBlock(int blockId, const STKPTR& stk) { return StepInBlock(blockId, stk, 1); }
STKPTR PrevInBlock(int blockId, const STKPTR& stk) { return StepInBlock(blockId, stk, -1); }

COLORREF GetUpDownColor(int value, int reference) {
  const int v = V(value), r = V(reference);
  if (v == 0 || v == r) return ColorTable[19];
  return v > r ? ColorTable[20] : ColorTable[18];
}

namespace {

SIZE Extent(HDC dc, const char* text) {
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  return size;
}

int AlignedOffset(int room, int extent, int align) {
  if (align == 0) return (room - extent) / 2;
  return align == 2 ? room - extent - 3 : 3;
}

}  // namespace

const char kTwoValueSlash[] = " / ";

BOOL DrawTextInRect(HWND, HDC dc, const RECT& cell, const char* text, int hAlign, int vAlign) {
  if (!text) text = "";
  return DrawTextInRect(dc, cell, text, Extent(dc, text), hAlign, vAlign);
}

BOOL DrawTextInRect(HDC dc, const RECT& cell, const char* text, SIZE s, int hAlign, int vAlign) {
  const int W = cell.right - cell.left, H = cell.bottom - cell.top;
  if (W < s.cx + 6 || H < s.cy + 6) return TextOutA(dc, cell.left + 2, cell.top + 2, "***", 3);
  return TextOutA(dc, cell.left + AlignedOffset(W, s.cx, hAlign), cell.top + AlignedOffset(H, s.cy, vAlign),
                  text, static_cast<int>(std::strlen(text)));
}

BOOL DrawColoredTextInRect(HWND, HDC dc, const RECT& cell, COLORREF color1, COLORREF color2,
                           const char* text1, const char* text2, int hAlign, int vAlign) {
  if (!text1) text1 = "";
  if (!text2) text2 = "";
  return DrawColoredTextInRect(dc, cell, color1, color2, text1, text2, Extent(dc, text1),
                               Extent(dc, text2), Extent(dc, kTwoValueSlash), hAlign, vAlign);
}

BOOL DrawColoredTextInRect(HDC dc, const RECT& cell, COLORREF color1, COLORREF color2,
                           const char* text1, const char* text2, SIZE s1, SIZE s2, SIZE sl,
                           int hAlign, int vAlign) {
  const int w = s1.cx + sl.cx + s2.cx, h = s1.cy;
  const int W = cell.right - cell.left, H = cell.bottom - cell.top;
  if (W < w + 6 || H < h + 6) return TextOutA(dc, cell.left + 2, cell.top + 2, "***", 3);
  int x = cell.left + AlignedOffset(W, w, hAlign);
  const int y = cell.top + AlignedOffset(H, h, vAlign);
  SetTextColor(dc, color1);
  TextOutA(dc, x, y, text1, static_cast<int>(std::strlen(text1)));
  x += s1.cx;
  SetTextColor(dc, ColorTable[46]);
  TextOutA(dc, x, y, kTwoValueSlash, 3);
  x += sl.cx;
  SetTextColor(dc, color2);
  return TextOutA(dc, x, y, text2, static_cast<int>(std::strlen(text2)));
}

LRESULT CALLBACK BoardScrollBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) {
    BoardScrollHeld = 1;
  } else if (message == WM_CAPTURECHANGED && reinterpret_cast<HWND>(lParam) != hwnd) {
    BoardScrollHeld = 0;
    if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
  }
  WNDPROC replaced = nullptr;
  if (BoardSubclassMap && BoardSubclassMap->Lookup(hwnd, replaced) && replaced)
    return CallWindowProcA(replaced, hwnd, message, wParam, lParam);
  return 0;
}

void InitBoardUnit() {
  if (!BoardSubclassMap) BoardSubclassMap = new EMap<HWND, WNDPROC>(10);
}

void FinalizeBoardUnit() {
  delete BoardSubclassMap;
  BoardSubclassMap = nullptr;
}
