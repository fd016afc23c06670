// The exchanges' contract rules that the generator lists its instruments by and the quote
// simulator trades them by: each product's price tick, daily price limit, its options' tick, how
// much it moves in a day, and for index futures the index they are written on and the carry of
// their price over it. Stock-market rows move by the smallest price unit of their record.
#pragma once

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace korlan::tools::contracts {

struct Product {
  const char* letters;     // the product's code letters (compared without case)
  int marketId;            // the generated market that lists it
  double tick;             // minimum price move, in the quote's unit
  double limitPercent;     // daily limit from the previous settlement, per cent; 0 none
  double optionTick;       // of its options; 0 when none are listed
  double dailyVolatility;  // standard deviation of a day's move, a fraction of the price
  const char* index;       // index futures: the code of their index in market 1000
  double carry;            // index futures: a year's carry of the futures over the index
};

// SHFE (2100): the gold, silver, copper, aluminium, zinc, rebar, natural rubber and fuel oil
//   futures contracts: ticks 0.02 yuan/g, 1 yuan/kg, 10, 5, 5, 1, 5 and 1 yuan/t; limit ±3 % of
//   the previous settlement; gold options 0.02 yuan/g, copper options 1 yuan/t.
// DCE (2000): soybean meal and corn futures: tick 1 yuan/t, limit ±4 %; their options 0.5 yuan/t.
// CZCE (2200): white sugar and cotton futures: ticks 1 and 5 yuan/t, limit ±4 %; their options
//   0.5 and 1 yuan/t.
// CFFEX (2300): CSI 300, SSE 50, CSI 500 and CSI 1000 index futures: tick 0.2 point, limit ±10 %
//   of the previous settlement; CSI 300 and SSE 50 index options: tick 0.2 point; 5-year
//   treasury futures: tick 0.005 yuan, limit ±1.2 %.
// CME Group (3100): gold 0.1 $/oz, silver 0.005 $/oz, crude oil 0.01 $/bbl, natural gas
//   0.001 $/mmBtu, E-mini S&P 500 0.25 point; their limits move with the market (none fixed).
// The index futures trade at a discount to their index that grows with the time to expiry
// (dividends exceed the financing rate), more for the small-cap indexes.
inline constexpr Product kProducts[] = {
    {"au", 2100, 0.02, 3, 0.02, 0.011, nullptr, 0},  {"ag", 2100, 1, 3, 0, 0.017, nullptr, 0},
    {"cu", 2100, 10, 3, 1, 0.012, nullptr, 0},       {"al", 2100, 5, 3, 0, 0.010, nullptr, 0},
    {"zn", 2100, 5, 3, 0, 0.012, nullptr, 0},        {"rb", 2100, 1, 3, 0, 0.014, nullptr, 0},
    {"ru", 2100, 5, 3, 0, 0.016, nullptr, 0},        {"fu", 2100, 1, 3, 0, 0.018, nullptr, 0},
    {"sm", 2000, 1, 4, 0.5, 0.012, nullptr, 0},      {"cn", 2000, 1, 4, 0.5, 0.008, nullptr, 0},
    {"SR", 2200, 1, 4, 0.5, 0.009, nullptr, 0},      {"CF", 2200, 5, 4, 1, 0.010, nullptr, 0},
    {"IF", 2300, 0.2, 10, 0, 0.011, "000300", -0.02}, {"IH", 2300, 0.2, 10, 0, 0.010, "000016", -0.015},
    {"IC", 2300, 0.2, 10, 0, 0.014, "000905", -0.06}, {"IM", 2300, 0.2, 10, 0, 0.016, "000852", -0.08},
    {"IO", 2300, 0.2, 0, 0.2, 0.011, "000300", -0.02}, {"HO", 2300, 0.2, 0, 0.2, 0.010, "000016", -0.015},
    {"TF", 2300, 0.005, 1.2, 0, 0.0015, nullptr, 0},
    {"GC", 3100, 0.1, 0, 0, 0.010, nullptr, 0},      {"SI", 3100, 0.005, 0, 0, 0.018, nullptr, 0},
    {"CL", 3100, 0.01, 0, 0, 0.020, nullptr, 0},     {"NG", 3100, 0.001, 0, 0, 0.030, nullptr, 0},
    {"ES", 3100, 0.25, 0, 0, 0.010, nullptr, 0},
};

// The calendar months a commodity lists contracts in, a bit per month (bit 0 January); the
// others list every month. SHFE gold lists its three nearest months and then the even months
// (SHFE gold contract); natural rubber every month but February and December (SHFE rubber
// contract); DCE soybean meal January, March, May, July, August, September, November and
// December, DCE corn, CZCE white sugar and cotton the odd months (the exchanges' contracts).
struct ListedMonths {
  const char* letters;
  int marketId;
  uint16_t mask;
  int nearest;  // this many nearest months are listed whatever the mask says
};
inline constexpr uint16_t kOddMonths = 0x555, kEvenMonths = 0xAAA;
inline constexpr ListedMonths kListedMonths[] = {
    {"au", 2100, kEvenMonths, 3}, {"ru", 2100, 0x7FD, 0}, {"sm", 2000, 0xDD5, 0},
    {"cn", 2000, kOddMonths, 0},  {"SR", 2200, kOddMonths, 0}, {"CF", 2200, kOddMonths, 0},
};

// count contract months of a product from month yymm on (its first listed month is that month
// or the next the product lists).
inline std::vector<int> ProductMonths(int marketId, const char* letters, int yymm, int count) {
  uint16_t mask = 0xFFF;
  int nearest = 0;
  for (const ListedMonths& l : kListedMonths)
    if (l.marketId == marketId && std::strcmp(l.letters, letters) == 0) mask = l.mask, nearest = l.nearest;
  std::vector<int> out;
  for (int y = yymm / 100, mo = yymm % 100, i = 0; static_cast<int>(out.size()) < count; ++i) {
    if (i < nearest || (mask >> (mo - 1) & 1)) out.push_back(y * 100 + mo);
    if (++mo > 12) mo = 1, ++y;
  }
  return out;
}

// The product of a futures or option code in any of the generated forms (AU2702, au2702,
// AU2702-C-570, C2750SM2603, SR603C5400, IO2612-C-4000, TF2703); null for anything else.
inline const Product* ProductOf(int marketId, const std::string& code) {
  std::string letters;
  size_t at = 0;
  // Letter-first options: the side and the strike come first.
  if (code.size() > 2 && (code[0] == 'C' || code[0] == 'P') && std::isdigit(static_cast<unsigned char>(code[1]))) {
    at = 1;
    while (at < code.size() && std::isdigit(static_cast<unsigned char>(code[at]))) ++at;
  }
  while (at < code.size() && std::isalpha(static_cast<unsigned char>(code[at]))) letters += code[at++];
  if (letters.empty()) return nullptr;
  for (const Product& p : kProducts) {
    if (p.marketId != marketId || std::strlen(p.letters) != letters.size()) continue;
    bool same = true;
    for (size_t i = 0; i < letters.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(letters[i])) == std::tolower(static_cast<unsigned char>(p.letters[i]));
    if (same) return &p;
  }
  return nullptr;
}

// The price tick of a row in price units (its record's integers): the product's futures or
// option tick by the row's divisor, or the smallest unit for stock-market rows and rows of no
// known product.
inline int32_t TickUnits(int marketId, const std::string& code, uint32_t divisor, bool option) {
  const Product* p = ProductOf(marketId, code);
  const double tick = p ? (option ? p->optionTick : p->tick) : 0;
  if (tick <= 0) return 1;
  return static_cast<int32_t>(std::max(1.0, std::round(tick * divisor)));
}

// A price on the tick: down, up or to the nearest multiple.
inline int32_t TickFloor(int64_t price, int32_t tick) {
  return static_cast<int32_t>((price >= 0 ? price : price - tick + 1) / tick * tick);
}
inline int32_t TickCeil(int64_t price, int32_t tick) { return TickFloor(price + tick - 1, tick); }
inline int32_t TickRound(double price, int32_t tick) {
  return static_cast<int32_t>(std::llround(price / tick) * tick);
}

// Stock-market boards: the STAR Market (688) and ChiNext (300) limit a day's move to ±20 %, the
// main boards and funds to ±10 % (SSE and SZSE trading rules); indexes have no limit.
inline double StockLimitPercent(const std::string& code, bool index) {
  if (index) return 0;
  return code.rfind("688", 0) == 0 || code.rfind("300", 0) == 0 ? 20 : 10;
}

// How much a row of a stock market moves in a day, by its type code: indexes about 1 %, shares
// 2 %, funds 1.2 %, bonds 0.08 %.
inline double StockDailyVolatility(uint8_t typeCode) {
  switch (typeCode) {
    case 0: return 0.010;
    case 202: case 203: case 205: return 0.0008;
    case 3: return 0.012;
    default: return 0.020;
  }
}

// A row's day volatility: its product's, else its stock-market type's.
inline double DailyVolatility(int marketId, const std::string& code, bool stockMarket, uint8_t typeCode) {
  if (stockMarket) return StockDailyVolatility(typeCode);
  const Product* p = ProductOf(marketId, code);
  return p ? p->dailyVolatility : 0.012;
}

// Daily price limits in price units: a futures contract's from its reference (the previous
// settlement) by its percentage, inside the limit and on the tick; a stock's from the previous
// close to the price unit; an option's its underlying's limit amount (price units) either side
// of its settlement, never below one tick.
struct Limits {
  int32_t upper = 0, lower = 0;  // 0: none
};
inline Limits FuturesLimits(double reference, double percent, int32_t tick) {
  if (percent <= 0) return {};
  return {TickFloor(static_cast<int64_t>(std::floor(reference * (1 + percent / 100) + 1e-6)), tick),
          std::max(tick, TickCeil(static_cast<int64_t>(std::ceil(reference * (1 - percent / 100) - 1e-6)), tick))};
}
inline Limits StockLimits(double previous, double percent) {
  if (percent <= 0) return {};
  return {static_cast<int32_t>(std::lround(previous * (1 + percent / 100))),
          std::max<int32_t>(1, static_cast<int32_t>(std::lround(previous * (1 - percent / 100))))};
}
inline Limits OptionLimits(int32_t settlement, double underlyingLimit, int32_t tick) {
  if (underlyingLimit <= 0) return {};
  const int32_t away = TickCeil(static_cast<int64_t>(std::ceil(underlyingLimit)), tick);
  return {settlement + away, std::max(tick, settlement - away)};
}

// An index futures price (or the forward its options are priced on) years before expiry.
inline double IndexForward(const Product& p, double index, double years) {
  return index * std::exp(p.carry * years);
}

}  // namespace korlan::tools::contracts
