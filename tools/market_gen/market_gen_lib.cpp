#include "tools/market_gen/gen_rng.h"
#include "tools/market_gen/market_gen_lib.h"

#include "tools/market_gen/contract_rules.h"
#include "tools/market_gen/gen_blocks.h"
#include "tools/market_gen/gen_bonds.h"
#include "tools/market_gen/gen_intraday.h"
#include "tools/market_gen/gen_klines.h"
#include "tools/market_gen/option_model.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

namespace korlan::tools {
namespace {

namespace rules = contracts;

class Rng : public GenRng {
 public:
  explicit Rng(uint64_t seed) : GenRng(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
};

// Little-endian fixed-width record builder.
class Record {
 public:
  explicit Record(size_t size) : bytes_(size, 0) {}
  void U8(size_t off, unsigned v) { bytes_.at(off) = static_cast<uint8_t>(v); }
  void U16(size_t off, unsigned v) { U8(off, v & 0xFF), U8(off + 1, (v >> 8) & 0xFF); }
  void U32(size_t off, uint32_t v) { U16(off, v & 0xFFFF), U16(off + 2, v >> 16); }
  void F32(size_t off, float v) { uint32_t u; std::memcpy(&u, &v, 4); U32(off, u); }
  void F64(size_t off, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    U32(off, static_cast<uint32_t>(u)), U32(off + 4, static_cast<uint32_t>(u >> 32));
  }
  // Zero-terminated text in a field of width bytes (cut to width - 1).
  void Text(size_t off, const std::string& s, size_t width) {
    for (size_t i = 0; i < s.size() && i + 1 < width; ++i) bytes_.at(off + i) = static_cast<uint8_t>(s[i]);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

constexpr size_t kMktInfoSize = 1743;
constexpr size_t kMktTypeSize = 53;
constexpr size_t kStkInfoSize = 55;
constexpr size_t kStkInfoExSize = 21;
constexpr size_t kRealDataSize = 254;
constexpr size_t kFinanceSize = 36;
constexpr size_t kMkInfoFileSize = 10 + 256 * kMktInfoSize;

struct TypeDef {
  uint8_t code;
  std::string name;
  std::vector<std::pair<int, int>> sessions;  // hhmm, past midnight as 24xx and later
};

struct InstDef {
  uint8_t type;
  std::string code;
  std::string name;
  std::string exchangeCode;  // empty when the market keeps none
  uint32_t divisor;
  uint16_t multiplier;
  uint16_t volumeUnit;
  int price;  // previous close, integer units, on the tick
  bool option = false;        // an option
  bool optionStream = false;  // drawn from the option stream, so the older rows keep their values
  bool ownStream = false;     // drawn from a stream of its own, for the same reason
  int tick = 1;            // the price tick in price units
  double limitPercent = 0;  // of the reference price; 0 no limit
  // Options: the quote code of the underlying and its market (futures of their own market, or
  // an index of the first stock market), whose limit the option's follows.
  std::string underlying = std::string();
  int underlyingMarket = 0;
  bool liquid = true;  // a book one tick wide, else two
};

struct MarketDef {
  int id;
  uint8_t kind;
  std::string name;
  std::string shortName;
  int zone;
  int capacity;
  int open, close;  // hhmm
  std::vector<TypeDef> types;
  std::vector<InstDef> insts;
  bool exchangeCodes = false;
  bool stock = false;
  std::string optionXml = std::string();  // option.xml of the market's folder, UTF-8; none when empty
};

// The tick and the limit of a futures row by its product's rules, its price put on the tick.
void ApplyFuturesRules(InstDef& in, int marketId) {
  const rules::Product* p = rules::ProductOf(marketId, in.exchangeCode.empty() ? in.code : in.exchangeCode);
  in.tick = rules::TickUnits(marketId, in.exchangeCode.empty() ? in.code : in.exchangeCode, in.divisor, in.option);
  in.limitPercent = p && !in.option ? p->limitPercent : 0;
  in.price = std::max(in.tick, rules::TickRound(in.price, in.tick));
}

const std::vector<std::string> kNamePrefixes = {
    "华夏", "中信", "国泰", "东方", "长江", "南方", "海通", "招商", "金地", "万通", "格林", "美达",
    "恒瑞", "宝华", "中兴", "紫金", "广汇", "天齐", "新和", "三一", "潍柴", "福耀", "泰格", "中联",
    "华发", "苏宁", "光明", "北方", "西部", "蓝天", "远东", "宏达", "金山", "鹏博", "浙江", "江南"};
const std::vector<std::string> kNameSuffixes = {"股份", "科技", "银行", "证券", "电子", "医药",
                                                "能源", "控股", "集团", "传媒", "汽车", "电气",
                                                "化工", "地产", "材料", "食品", "重工", "信息"};

// Distinct two-part company names.
std::vector<std::string> CompanyNames(Rng& rng, size_t count) {
  std::vector<std::string> out;
  std::set<std::string> used;
  while (out.size() < count && used.size() < kNamePrefixes.size() * kNameSuffixes.size()) {
    // The two draws in a fixed order: the operands of + may be evaluated in either.
    const int suffix = rng.Range(0, kNameSuffixes.size() - 1);
    const int prefix = rng.Range(0, kNamePrefixes.size() - 1);
    std::string n = kNamePrefixes[prefix] + kNameSuffixes[suffix];
    if (used.insert(n).second) out.push_back(n);
  }
  return out;
}

// count distinct six-digit codes from base upward, in ascending order.
std::vector<std::string> StockCodes(Rng& rng, int base, int count) {
  std::vector<std::string> out;
  int code = base;
  for (int i = 0; i < count; ++i) {
    code += rng.Range(1, 7);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%06d", code);
    out.push_back(buf);
  }
  return out;
}

void AddStocks(MarketDef& m, Rng& rng, uint8_t type, const std::vector<int>& bases, int perBase) {
  std::vector<std::string> codes;
  for (int base : bases) {
    auto part = StockCodes(rng, base, perBase);
    codes.insert(codes.end(), part.begin(), part.end());
  }
  auto names = CompanyNames(rng, codes.size());
  for (size_t i = 0; i < codes.size() && i < names.size(); ++i) {
    InstDef in{type, codes[i], names[i], "", 100, 1, 100, rng.Range(300, 9000)};
    in.limitPercent = rules::StockLimitPercent(codes[i], false);
    m.insts.push_back(in);
  }
}

// B shares of a market (quoted in US dollars to 0.001 in Shanghai, in Hong Kong dollars to 0.01
// in Shenzhen), after its other rows, from a stream of their own.
void AddBShares(MarketDef& m, Rng& rng, uint8_t type, int base, uint32_t divisor, int lo, int hi) {
  for (const std::string& code : StockCodes(rng, base, 4)) {
    InstDef in{type, code, kNamePrefixes[rng.Range(0, kNamePrefixes.size() - 1)] + "B股", "", divisor, 1, 100,
               rng.Range(lo, hi)};
    in.limitPercent = 10;
    in.ownStream = true;
    m.insts.push_back(in);
  }
}

// The stock markets' type names are the feed's: the terminal's typed board, sorted-board and
// ranking commands look up SHSE2 (A shares), SHSE3 (B shares), SHSE8 (treasury bonds) and
// SZSE2, SZSE3, SZSE10.
MarketDef Shanghai(Rng& rng, Rng& extra) {
  MarketDef m{kGenShanghai, 0, "上海证券", "SH", 8, 2000, 930, 1500, {}, {}};
  m.stock = true;
  const std::vector<std::pair<int, int>> day = {{930, 1130}, {1300, 1500}};
  m.types = {{0, "SHSE1", day}, {1, "SHSE2", day}, {202, "SHSE8", day}, {2, "SHSE3", day}};
  const struct { const char* code; const char* name; int lo, hi; } indexes[] = {
      {"000001", "上证指数", 320000, 390000}, {"000002", "A股指数", 330000, 410000},
      {"000003", "B股指数", 25000, 33000},    {"000016", "上证50", 260000, 300000},
      {"000300", "沪深300", 370000, 460000}};
  for (const auto& ix : indexes) m.insts.push_back({0, ix.code, ix.name, "", 100, 1, 100, rng.Range(ix.lo, ix.hi)});
  int n = rng.Range(30, 60);
  AddStocks(m, rng, 1, {600000, 601000, 603000, 688000}, n);
  for (int i = 0; i < 6; ++i) {
    char code[16], name[24];
    std::snprintf(code, sizeof code, "0196%02d", 10 + i * 3);
    std::snprintf(name, sizeof name, "2%d国债%02d", 3 + i / 3, 1 + i * 2);
    InstDef in{2, code, name, "", 1000, 1, 10, rng.Range(99000, 103000)};
    in.limitPercent = 10;
    m.insts.push_back(in);
  }
  // The indexes of the CSI 500 and CSI 1000 futures, after the older rows.
  for (const auto& ix : {std::pair<const char*, const char*>{"000905", "中证500"}, {"000852", "中证1000"}}) {
    InstDef in{0, ix.first, ix.second, "", 100, 1, 100,
               std::string(ix.first) == "000905" ? extra.Range(560000, 640000) : extra.Range(610000, 700000)};
    in.ownStream = true;
    m.insts.push_back(in);
  }
  AddBShares(m, extra, 3, 900900, 1000, 300, 1500);
  return m;
}

MarketDef Shenzhen(Rng& rng, Rng& extra) {
  MarketDef m{kGenShenzhen, 0, "深圳证券", "SZ", 8, 2000, 930, 1500, {}, {}};
  m.stock = true;
  const std::vector<std::pair<int, int>> day = {{930, 1130}, {1300, 1500}};
  m.types = {{0, "SZSE1", day}, {1, "SZSE2", day}, {3, "SZSE4", day}, {2, "SZSE3", day}, {202, "SZSE10", day}};
  const char* indexes[][2] = {{"399001", "深证成指"}, {"399005", "中小100"}, {"399006", "创业板指"}};
  for (auto& ix : indexes) m.insts.push_back({0, ix[0], ix[1], "", 100, 1, 100, rng.Range(180000, 1200000)});
  int n = rng.Range(30, 60);
  AddStocks(m, rng, 1, {0, 2000, 300000}, n);
  for (int i = 0; i < 4; ++i) {
    char code[16], name[24];
    std::snprintf(code, sizeof code, "1599%02d", 10 + i * 5);
    const char* kinds[] = {"创业板ETF", "深100ETF", "中小ETF", "红利ETF"};
    std::snprintf(name, sizeof name, "%s", kinds[i]);
    InstDef in{2, code, name, "", 1000, 1, 100, rng.Range(800, 4000)};
    in.limitPercent = 10;
    m.insts.push_back(in);
  }
  AddBShares(m, extra, 3, 200010, 100, 200, 1500);
  for (int i = 0; i < 3; ++i) {
    char code[16], name[24];
    std::snprintf(code, sizeof code, "1019%02d", 11 + i * 4);
    std::snprintf(name, sizeof name, "24国债%02d", 2 + i * 3);
    InstDef in{4, code, name, "", 1000, 1, 10, extra.Range(99000, 103000)};
    in.limitPercent = 10;
    in.ownStream = true;
    m.insts.push_back(in);
  }
  return m;
}

// The set's day as the contracts see it: its yymm, whether the month's index contracts
// (expiring on its third Friday) still trade on it, and whether its treasury futures (a quarter
// month's, expiring on its second Friday) do.
struct SetMonth {
  int yymm;
  bool nearStillTrades;
  int lastDay;  // the trading day the folder's closes are of (yyyymmdd)
  bool quarterStillTrades = false;
};

// The last four digits of a contract code: its yymm.
int MonthOfCode(const std::string& code) {
  const size_t digits = code.find_last_not_of("0123456789");
  const std::string tail = code.substr(digits == std::string::npos ? 0 : digits + 1);
  return tail.size() >= 4 ? std::atoi(tail.substr(tail.size() - 4).c_str()) : 0;
}

// The model's premium, in price units of divisor on the tick (one tick at least), at the
// folder's closes: Black on the underlying futures price or forward.
int ModelPremium(bool call, double forward, int strike, int yymm, bool indexOption, const SetMonth& at,
                 uint32_t divisor, int tick) {
  const double years = options::YearsBetween(at.lastDay, options::ExpiryOf(yymm, indexOption));
  const auto f = options::Price(call, forward, strike, years, options::SmileVolatility(forward, strike), true);
  return std::max(tick, rules::TickRound(f.price * divisor, tick));
}

int AddMonths(int yymm, int n) {
  const int months = yymm / 100 * 12 + yymm % 100 - 1 + n;
  return months / 12 * 100 + months % 12 + 1;
}

// count consecutive contract months from month first of the set's year on (1 is its month).
std::vector<int> ContractMonths(const SetMonth& at, int first, int count) {
  std::vector<int> out;
  int y = at.yymm / 100, mo = at.yymm % 100 + first - 1;
  while (mo > 12) mo -= 12, ++y;
  for (int i = 0; i < count; ++i) {
    out.push_back(y * 100 + mo);
    if (++mo > 12) mo = 1, ++y;
  }
  return out;
}

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// A night session from 21:00 and the day sessions 09:00-10:15, 10:30-11:30 and 13:30-15:00 on the
// trading clock (the day ones as hours 33-39).
std::vector<std::pair<int, int>> NightAndDay(int nightClose) {
  return {{2100, nightClose}, {3300, 3415}, {3430, 3530}, {3730, 3900}};
}

MarketDef Commodity(Rng& rng, const SetMonth& at) {
  // SHFE trading hours: gold and silver at night until 02:30, base metals until 01:00, rebar,
  // rubber and fuel oil until 23:00.
  MarketDef m{kGenCommodity, 1, "商品期货", "QH", 8, 500, 2100, 3900, {}, {}};
  m.exchangeCodes = true;
  m.types = {{100, "贵金属", NightAndDay(2630)}, {100, "有色", NightAndDay(2500)}, {100, "黑色", NightAndDay(2300)}};
  struct Product { const char* code; const char* name; uint8_t type; uint32_t div; uint16_t mult; int lo, hi; };
  const Product products[] = {{"au", "沪金", 0, 100, 1000, 55000, 62000}, {"ag", "沪银", 0, 1, 15, 7000, 8200},
                              {"cu", "沪铜", 1, 1, 5, 76000, 82000},      {"al", "沪铝", 1, 1, 5, 19000, 21000},
                              {"zn", "沪锌", 1, 1, 5, 23000, 25000},      {"rb", "螺纹钢", 2, 1, 10, 3100, 3600},
                              {"ru", "橡胶", 2, 1, 10, 14000, 17000},     {"fu", "燃油", 2, 1, 10, 2800, 3300}};
  for (const auto& p : products) {
    int price = rng.Range(p.lo, p.hi);
    const std::vector<int> months = rules::ProductMonths(m.id, p.code, ContractMonths(at, 2, 1)[0], rng.Range(4, 6));
    for (size_t k = 0; k < months.size(); ++k) {
      const int ym = months[k];
      std::string exch = std::string(p.code) + std::to_string(ym);
      InstDef in{p.type, Upper(exch), std::string(p.name) + std::to_string(ym), exch, p.div, p.mult, 1,
                 price + rng.Range(-price / 50, price / 50)};
      in.liquid = k < 3;
      ApplyFuturesRules(in, m.id);
      m.insts.push_back(in);
    }
  }
  return m;
}

// The index contracts that trade on the set's day, as CFFEX lists them: the current month (the
// next once this month's expired on its third Friday), the next month and the two quarter months
// after them.
std::vector<int> IndexMonths(const SetMonth& at) {
  const int near = at.nearStillTrades ? at.yymm : AddMonths(at.yymm, 1);
  std::vector<int> out = {near, AddMonths(near, 1)};
  for (int ym = AddMonths(near, 2); out.size() < 4; ym = AddMonths(ym, 1))
    if (ym % 100 % 3 == 0) out.push_back(ym);
  return out;
}

// The index options' months as CFFEX lists them: the current month, the next two and the three
// quarter months after them.
std::vector<int> IndexOptionMonths(const SetMonth& at) {
  const int near = at.nearStillTrades ? at.yymm : AddMonths(at.yymm, 1);
  std::vector<int> out = {near, AddMonths(near, 1), AddMonths(near, 2)};
  for (int ym = AddMonths(near, 3); out.size() < 6; ym = AddMonths(ym, 1))
    if (ym % 100 % 3 == 0) out.push_back(ym);
  return out;
}

// An index's close in index points, by its code, from the first stock market.
double IndexClose(const MarketDef& stocks, const std::string& code) {
  for (const auto& in : stocks.insts)
    if (in.code == code) return static_cast<double>(in.price) / in.divisor;
  return 0;
}

// The forward of an index product's month at the folder's closes.
double IndexForwardAt(const rules::Product& p, double index, int yymm, const SetMonth& at) {
  return rules::IndexForward(p, index, options::YearsBetween(at.lastDay, options::ExpiryOf(yymm, true)));
}

MarketDef IndexFutures(Rng& rng, const SetMonth& at, const MarketDef& stocks) {
  // CFFEX trading hours: index futures 09:30-11:30 and 13:00-15:00, treasury futures to 15:15.
  MarketDef m{kGenIndexFutures, 1, "股指期货", "ZJ", 8, 300, 930, 1515, {}, {}};
  m.exchangeCodes = true;
  m.types = {{100, "股指", {{930, 1130}, {1300, 1500}}}};
  struct Product { const char* code; const char* name; int lo, hi; uint16_t mult; };
  const Product products[] = {{"IF", "沪深300股指", 36000, 40000, 300}, {"IH", "上证50股指", 25000, 28000, 300},
                              {"IC", "中证500股指", 55000, 60000, 200}, {"IM", "中证1000股指", 60000, 65000, 200}};
  for (const auto& p : products) {
    rng.Range(p.lo, p.hi);  // still drawn, so the later rows keep their values
    const rules::Product& rule = *rules::ProductOf(m.id, p.code);
    const double index = IndexClose(stocks, rule.index);
    const std::vector<int> months = IndexMonths(at);
    for (size_t k = 0; k < months.size(); ++k) {
      const int ym = months[k];
      std::string code = std::string(p.code) + std::to_string(ym);
      // At the forward of its index, a tick or two either way.
      const int noise = rng.Range(-200, 200) / 100;
      InstDef in{0, code, std::string(p.name) + std::to_string(ym), code, 10, p.mult, 1,
                 static_cast<int>(std::lround(IndexForwardAt(rule, index, ym, at) * 10)) + noise * 2};
      in.liquid = k < 2;
      ApplyFuturesRules(in, m.id);
      m.insts.push_back(in);
    }
  }
  return m;
}

MarketDef Foreign(Rng& rng, const SetMonth& at) {
  // One session of 23 hours, 18:00 to 17:00 of the next day (hour 41 on the trading clock).
  MarketDef m{kGenForeign, 4, "外盘期货", "WP", -5, 200, 1800, 4100, {}, {}};
  m.types = {{100, "外盘", {{1800, 4100}}}};
  struct Product { const char* code; const char* name; uint32_t div; uint16_t mult; int lo, hi; };
  const Product products[] = {{"GC", "美黄金", 10, 100, 26000, 28000}, {"SI", "美白银", 1000, 5000, 29000, 33000},
                              {"CL", "美原油", 100, 1000, 6800, 7600},  {"NG", "天然气", 1000, 10000, 2500, 3500},
                              {"ES", "标普500", 100, 50, 590000, 610000}};
  for (const auto& p : products) {
    int price = rng.Range(p.lo, p.hi);
    const std::vector<int> months = ContractMonths(at, 2, 3);
    for (size_t k = 0; k < months.size(); ++k) {
      std::string code = std::string(p.code) + std::to_string(months[k]);
      InstDef in{0, code, std::string(p.name) + std::to_string(months[k]), "", p.div, p.mult, 1,
                 price + rng.Range(-price / 100, price / 100)};
      in.liquid = k < 2;
      ApplyFuturesRules(in, m.id);
      m.insts.push_back(in);
    }
  }
  return m;
}


// ---- Options ---------------------------------------------------------------------------------
// Each futures form lives in the market id its grammar names: letter-first options in 2000,
// dashed in 2100, letter-inside in 2200; index options (type 112) sit with the index futures
// and are written on the indexes 000300 and 000016 of market 1000.

// Strikes around price (display units) in steps, count on each side.
std::vector<int> Strikes(double price, int step, int count) {
  std::vector<int> out;
  const int at = static_cast<int>(price) / step * step;
  for (int i = -count; i <= count; ++i) out.push_back(at + i * step);
  return out;
}

// Calls and puts of every strike on every listed month of the products' futures (SHFE, DCE and
// CZCE list an option series on each month of the underlying futures), in the code form of the
// market, priced on each month's futures.
struct OptionProduct {
  const char* letters;  // the underlying futures' product letters
  int step;             // strike step in display units
};
void AddFuturesOptions(MarketDef& m, Rng& rng, uint8_t type, const std::vector<OptionProduct>& products,
                       std::string (*code)(const std::string& exch, char side, int strike), const SetMonth& at,
                       uint32_t divisor) {
  const std::vector<InstDef> futures = m.insts;
  for (const OptionProduct& product : products) {
    for (const InstDef& under : futures) {
      const rules::Product* p = rules::ProductOf(m.id, under.exchangeCode);
      if (under.option || !p || std::strcmp(p->letters, product.letters) != 0) continue;
      const double price = static_cast<double>(under.price) / under.divisor;
      const int tick = rules::TickUnits(m.id, under.exchangeCode, divisor, true);
      for (int strike : Strikes(price, product.step, 2)) {
        for (char side : {'C', 'P'}) {
          rng.Range(1, 30);  // still drawn, so the later rows keep their values
          const int premium = ModelPremium(side == 'C', price, strike, MonthOfCode(under.exchangeCode), false, at,
                                           divisor, tick);
          const std::string exch = code(under.exchangeCode, side, strike);
          const std::string name = under.name + (side == 'C' ? "购" : "沽") + std::to_string(strike);
          InstDef in{type, Upper(exch), name, exch, divisor, under.multiplier, 1, premium, true, true};
          in.tick = tick;
          in.underlying = under.code;
          in.underlyingMarket = m.id;
          in.liquid = std::abs(strike - price) <= product.step;
          m.insts.push_back(in);
        }
      }
    }
  }
}

std::string DashedCode(const std::string& exch, char side, int strike) {
  return exch + "-" + side + "-" + std::to_string(strike);
}
std::string LetterFirstCode(const std::string& exch, char side, int strike) {
  return std::string(1, side) + std::to_string(strike) + exch;
}
// The underlying's year digit is dropped, as this exchange writes its contracts (SR2603: SR603).
std::string LetterInsideCode(const std::string& exch, char side, int strike) {
  const size_t digit = exch.find_first_of("0123456789");
  return exch.substr(0, digit) + exch.substr(digit + 1) + side + std::to_string(strike);
}

// Domestic futures of one market: products x months, exchange codes as the exchange writes
// them (lower case unless upper is set).
struct FuturesProduct {
  const char* code;
  const char* name;
  uint32_t div;
  uint16_t mult;
  int lo, hi;
};
void AddFutures(MarketDef& m, Rng& rng, const SetMonth& at, const std::vector<FuturesProduct>& products,
                bool upper) {
  for (const auto& p : products) {
    const int price = rng.Range(p.lo, p.hi);
    const std::vector<int> months = rules::ProductMonths(m.id, p.code, ContractMonths(at, 3, 1)[0], 3);
    for (size_t k = 0; k < months.size(); ++k) {
      const std::string exch = std::string(p.code) + std::to_string(months[k]);
      InstDef in{0, Upper(exch), std::string(p.name) + std::to_string(months[k]), upper ? Upper(exch) : exch,
                 p.div, p.mult, 1, price + rng.Range(-price / 50, price / 50)};
      in.optionStream = true;
      in.liquid = k < 2;
      ApplyFuturesRules(in, m.id);
      m.insts.push_back(in);
    }
  }
}

// DCE and CZCE trade soybean meal, corn, white sugar and cotton (and their options) at night,
// 21:00-23:00, besides the day sessions.
MarketDef LetterFirstFutures(Rng& rng, const SetMonth& at) {
  MarketDef m{kGenLetterFirst, 1, "谷物期货", "DQ", 8, 200, 2100, 3900, {}, {}};
  m.exchangeCodes = true;
  m.types = {{100, "农产品", NightAndDay(2300)}, {110, "期权", NightAndDay(2300)}};
  AddFutures(m, rng, at, {{"sm", "豆粕", 1, 10, 2700, 3100}, {"cn", "玉米", 1, 10, 2200, 2500}}, false);
  AddFuturesOptions(m, rng, 1, {{"sm", 50}, {"cn", 20}}, LetterFirstCode, at, 10);
  m.optionXml = std::string(reinterpret_cast<const char*>(u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                                          "<Root>\r\n  <Class Market=\"谷物期货\" DateTime=\"2026-01-09 15:00:00\"/>\r\n"
                                                          "  <List>\r\n"
                                                          "    <Item Code=\"sm2603\" T3003=\"1\" T3006=\"10\" T3007=\"豆粕\"/>\r\n"
                                                          "    <Item Code=\"cn2603\" T3003=\"1\" T3006=\"10\"/>\r\n"
                                                          "  </List>\r\n</Root>\r\n"));
  return m;
}

MarketDef LetterInsideFutures(Rng& rng, const SetMonth& at) {
  MarketDef m{kGenLetterInside, 1, "软商品期货", "ZS", 8, 200, 2100, 3900, {}, {}};
  m.exchangeCodes = true;
  m.types = {{100, "软商品", NightAndDay(2300)}, {110, "期权", NightAndDay(2300)}};
  AddFutures(m, rng, at, {{"SR", "白糖", 1, 10, 5400, 6000}, {"CF", "棉花", 1, 5, 14000, 15500}}, true);
  AddFuturesOptions(m, rng, 1, {{"SR", 100}, {"CF", 200}}, LetterInsideCode, at, 10);
  // No item for the cotton contracts: their options fall back to American style and ratio 1.
  m.optionXml = std::string(reinterpret_cast<const char*>(u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                                          "<Root>\r\n  <Class Market=\"软商品期货\" DateTime=\"2026-01-09 15:00:00\"/>\r\n"
                                                          "  <List>\r\n"
                                                          "    <Item Code=\"SR2603\" T3003=\"0\" T3006=\"10\"/>\r\n"
                                                          "  </List>\r\n</Root>\r\n"));
  return m;
}

// Dashed options on the commodity market's gold and copper contracts: gold options quote to
// 0.02 yuan/g (four decimals' divisor 100), copper options to 1 yuan/t.
void AddCommodityOptions(MarketDef& m, Rng& rng, const SetMonth& at) {
  // Each option trades the hours of its underlying: gold's night to 02:30, copper's to 01:00.
  m.types.push_back({110, "期权", m.types[0].sessions});
  m.types.push_back({110, "有色期权", m.types[1].sessions});
  const auto first = [&m](const char* prefix) {
    for (size_t i = 0; i < m.insts.size(); ++i)
      if (m.insts[i].exchangeCode.rfind(prefix, 0) == 0) return i;
    return size_t{0};
  };
  AddFuturesOptions(m, rng, 3, {{"au", 10}}, DashedCode, at, 100);
  AddFuturesOptions(m, rng, 4, {{"cu", 1000}}, DashedCode, at, 10);
  const std::string au = m.insts[first("au")].exchangeCode, cu = m.insts[first("cu")].exchangeCode;
  // gold European with no ratio given (1), copper Bermudan with ratio 5
  m.optionXml = std::string(reinterpret_cast<const char*>(u8"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                                          "<Root>\r\n  <Class Market=\"商品期货\" DateTime=\"2026-01-09 15:00:00\"/>\r\n"
                                                          "  <List>\r\n")) +
                "    <Item Code=\"" + au + "\" T3003=\"0\" T3006=\"\"/>\r\n" +
                "    <Item Code=\"" + cu + "\" T3003=\"2\" T3006=\"5\"/>\r\n" + "  </List>\r\n</Root>\r\n";
}

// Index options on 000300 (IO) and 000016 (HO) of the months CFFEX lists, exchange codes as the
// quote codes, priced on their month's forward, so that a series' synthetic futures is the
// index futures of its month. Strikes 50 points apart in the first three months and 100 in the
// quarter months (CFFEX's intervals for an index between 2,500 and 5,000 points).
void AddIndexOptions(MarketDef& m, Rng& rng, const MarketDef& indexMarket, const SetMonth& at) {
  m.types.push_back({112, "股指期权", m.types[0].sessions});
  const uint8_t type = static_cast<uint8_t>(m.types.size() - 1);
  struct Product { const char* letters; const char* index; const char* name; };
  for (const Product& p : {Product{"IO", "000300", "沪深300"}, Product{"HO", "000016", "上证50"}}) {
    const rules::Product& rule = *rules::ProductOf(m.id, p.letters);
    const double index = IndexClose(indexMarket, p.index);
    const std::vector<int> months = IndexOptionMonths(at);
    for (size_t k = 0; k < months.size(); ++k) {
      const int ym = months[k];
      const double forward = IndexForwardAt(rule, index, ym, at);
      const int step = k < 3 ? 50 : 100;
      for (int strike : Strikes(forward, step, 2)) {
        for (char side : {'C', 'P'}) {
          const std::string code = std::string(p.letters) + std::to_string(ym) + "-" + side + "-" + std::to_string(strike);
          const std::string name = std::string(p.name) + (side == 'C' ? "购" : "沽") + std::to_string(strike);
          rng.Range(1, 50);  // still drawn, so the later rows keep their values
          InstDef in{type, code, name, code, 10, 100, 1, ModelPremium(side == 'C', forward, strike, ym, true, at, 10, 2),
                     true, true};
          in.tick = 2;
          in.underlying = p.index;
          in.underlyingMarket = kGenShanghai;
          in.liquid = std::abs(strike - forward) <= step;
          m.insts.push_back(in);
        }
      }
    }
  }
}

// Five-year treasury futures under the quote codes the terminal builds its notional bonds for
// (the Flexibility defaults 040203 ... 040212), with their exchange codes for the expiry rules.
// They draw from a stream of their own, so the other rows keep their values.
void AddTreasuryFutures(MarketDef& m, Rng& rng, const SetMonth& at) {
  m.types.push_back({102, "国债期货", {{930, 1130}, {1300, 1515}}});
  const uint8_t type = static_cast<uint8_t>(m.types.size() - 1);
  const int price = rng.Range(101000, 104000);
  std::vector<InstDef> futures;
  // Four quarter months from the set's (until its contract expires), coded by their month.
  std::vector<int> quarters;
  for (int ym = at.quarterStillTrades ? at.yymm : AddMonths(at.yymm, 1); quarters.size() < 4; ym = AddMonths(ym, 1))
    if (ym % 100 % 3 == 0) quarters.push_back(ym);
  for (size_t k = 0; k < quarters.size(); ++k) {
    const int ym = quarters[k];
    char code[16], exch[16], name[24];
    std::snprintf(code, sizeof code, "0402%02d", ym % 100);
    std::snprintf(exch, sizeof exch, "TF%04d", ym);
    std::snprintf(name, sizeof name, "五债%04d", ym);
    InstDef in{type, code, name, exch, 1000, 10000, 1, price + rng.Range(-300, 300)};
    in.liquid = k < 1;
    ApplyFuturesRules(in, m.id);
    in.ownStream = true;
    futures.push_back(in);
  }
  // After the index futures, before the options, which stay the market's last rows.
  const auto options = std::find_if(m.insts.begin(), m.insts.end(), [](const InstDef& i) { return i.option; });
  m.insts.insert(options, futures.begin(), futures.end());
}

// The index market's option.xml: class data only, index options take fixed terms.
const char* const kIndexOptionXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Root>\r\n"
    "  <Class Market=\"SH\" DateTime=\"2026-01-09 15:00:00\"/>\r\n  <List/>\r\n</Root>\r\n";

Record MarketRecord(const MarketDef& m) {
  Record r(kMktInfoSize);
  r.U16(0, static_cast<uint16_t>(m.id));
  r.U8(2, m.kind);
  r.Text(3, m.name, 21);
  r.Text(24, m.shortName, 9);
  r.U16(33, static_cast<uint16_t>(m.zone));
  r.U16(35, m.capacity);
  r.U16(37, m.types.size());
  r.U16(39, m.open);
  r.U16(41, m.close);
  for (size_t t = 0; t < m.types.size(); ++t) {
    size_t base = 43 + t * kMktTypeSize;
    const TypeDef& ty = m.types[t];
    r.U8(base, ty.code);
    r.Text(base + 22, ty.name, 9);
    r.U8(base + 31, ty.sessions.size());
    for (size_t s = 0; s < ty.sessions.size(); ++s) {
      r.U16(base + 32 + s * 2, ty.sessions[s].first);
      r.U16(base + 40 + s * 2, ty.sessions[s].second);
    }
  }
  r.Text(1739, "qx", 4);
  return r;
}

Record NameRecord(const InstDef& in, size_t marketIndex, size_t row) {
  Record r(kStkInfoSize);
  r.U8(0, in.type);
  // The decimals shown for prices: the divisor's power of ten.
  int decimals = 0;
  for (uint32_t d = in.divisor; d >= 10 && d % 10 == 0; d /= 10) ++decimals;
  r.U8(1, static_cast<uint8_t>(decimals));
  r.Text(2, in.code, 21);
  r.Text(23, in.name, 21);
  r.U32(44, in.divisor);
  r.U16(48, in.multiplier);
  r.U16(50, in.volumeUnit);
  r.U8(52, marketIndex);
  r.U16(53, row);
  return r;
}

// What an option's record needs of its underlying's: its reference price and how far its limit
// lies from it, in the underlying's price units, and its divisor.
struct UnderlyingTerms {
  int32_t reference = 0;
  double limitAmount = 0;  // in real prices
};
using Underlyings = std::map<std::pair<int, std::string>, UnderlyingTerms>;

Record RealRecord(const MarketDef& m, const InstDef& in, Rng& rng, int lastDay, Underlyings& underlyings) {
  Record r(kRealDataSize);
  const bool futures = !m.stock;
  const int32_t tick = std::max(1, in.tick);
  const int32_t prev = in.price;
  const bool index = m.stock && m.types.at(in.type).code == 0;
  auto around = [&](int spread) { return std::max(tick, prev + rng.Range(-spread, spread) * tick); };
  // The day so far moves by its kind's volatility (an option's premium by several times its
  // underlying's): open, last and range in ticks of about one day's move.
  const std::string product = in.exchangeCode.empty() ? in.code : in.exchangeCode;
  const double sigma = in.option ? 0.06 : rules::DailyVolatility(m.id, product, m.stock, m.types.at(in.type).code);
  const int move = std::max(2, static_cast<int>(std::lround(prev * sigma / tick)));
  int32_t open = around(std::max(1, move / 3)), last = around(move);
  int32_t high = std::max({open, last, around(move * 5 / 4)}), low = std::min({open, last, around(move * 5 / 4)});
  // The settlement a few ticks off the close (an option's within one, never below its tick).
  int32_t settle = prev;
  const int settleDraw = futures ? rng.Range(-5, 5) : 0;
  if (futures) settle = std::max(tick, prev + (in.option ? std::clamp(settleDraw, -1, 1) : settleDraw) * tick);
  // Limits: a stock's of its board from the close (to the cent), a futures contract's from the
  // settlement by its product's percentage, an option's from its settlement by its underlying's
  // limit (SHFE, DCE, CZCE: the underlying futures' limit; CFFEX: 10 % of the index's close),
  // never below one tick.
  const double reference = futures ? settle : prev;
  rules::Limits limits;
  if (in.option) {
    const auto u = underlyings.find({in.underlyingMarket, in.underlying});
    if (u != underlyings.end()) limits = rules::OptionLimits(settle, u->second.limitAmount * in.divisor, tick);
  } else if (m.stock) {
    limits = rules::StockLimits(prev, in.limitPercent);
  } else {
    limits = rules::FuturesLimits(reference, in.limitPercent, tick);
  }
  const int32_t upper = limits.upper, lower = limits.lower;
  const auto inside = [&](int32_t p) {
    if (upper > 0) p = std::min(p, upper);
    if (lower > 0) p = std::max(p, lower);
    return p;
  };
  open = inside(open), last = inside(last), high = inside(high), low = inside(low);
  {
    UnderlyingTerms t;
    t.reference = static_cast<int32_t>(reference);
    t.limitAmount = index ? prev / static_cast<double>(in.divisor) * 0.10
                          : reference / in.divisor * in.limitPercent / 100;
    underlyings[{m.id, in.code}] = t;
  }
  r.U32(0, prev);
  if (futures) r.U32(4, settle);
  // Open interest and volume of a futures day: the volume a fraction to twice the open
  // interest, which changes by at most a tenth of the volume.
  const int prevInterest = futures ? rng.Range(1000, 200000) : 0;
  r.U32(8, prevInterest);
  r.U32(12, open);
  r.U32(24, upper);
  r.U32(28, lower);
  r.U32(38, high);
  r.U32(42, low);
  r.U32(46, last);
  const int drawn = rng.Range(1000, 5000000);
  const double volume =
      futures ? std::max(1.0, std::round(prevInterest * (0.3 + 1.7 * (drawn - 1000) / 4999000.0))) : drawn;
  r.F64(50, volume);
  if (futures) {
    const int change = rng.Range(1000, 200000);
    r.U32(58, static_cast<uint32_t>(
                  std::max(1.0, prevInterest + std::round(volume * (-0.1 + 0.2 * (change - 1000) / 199000.0)))));
  }
  r.F64(62, volume * last / in.divisor * (futures ? in.multiplier : 1));
  r.F32(70, static_cast<float>(rng.Range(1, 500)));
  // 15:00:00 of the generated trading day (the foreign market closes at 17:00, hour 41).
  const int hour = m.close / 100, minute = m.close % 100;
  // The fixed set's records have always said the 9th of January.
  const unsigned day = lastDay == 20260106 ? 9u : static_cast<unsigned>(lastDay % 100);
  const unsigned month = static_cast<unsigned>(lastDay / 100 % 100);
  r.U32(78, (minute & 0x3F) << 6 | (hour & 0x3F) << 12 | day << 18 | month << 23);
  // The book: one tick wide on liquid rows (the last trade at the bid), two on the others; an
  // index has none.
  const int gap = in.liquid ? 0 : 1;
  for (int lv = 0; lv < 5; ++lv) {
    const int32_t bid = last - (lv + gap) * tick, ask = last + (lv + 1) * tick;
    const uint32_t bidVolume = rng.Range(1, 900), askVolume = rng.Range(1, 900);
    if (index) continue;
    if (bid >= tick && (lower == 0 || bid >= lower)) r.U32(82 + lv * 8, bid), r.U32(86 + lv * 8, bidVolume);
    if (upper == 0 || ask <= upper) r.U32(162 + lv * 8, ask), r.U32(166 + lv * 8, askVolume);
  }
  r.U32(242, (high + low) / 2);
  r.F64(246, volume * (0.8 + rng.Range(0, 40) / 100.0));
  return r;
}

Record FinanceRecord(Rng& rng) {
  Record r(kFinanceSize);
  float shares = static_cast<float>(rng.Range(10000, 2000000));
  const float values[8] = {rng.Range(100, 2000) / 100.0f, rng.Range(-50, 300) / 100.0f,
                           rng.Range(0, 350) / 100.0f,    static_cast<float>(rng.Range(-5000, 90000)),
                           shares,                        shares * rng.Range(40, 100) / 100.0f,
                           static_cast<float>(rng.Range(50000, 9000000)),
                           static_cast<float>(rng.Range(10000, 5000000))};
  for (int i = 0; i < 8; ++i) r.F32(i * 4, values[i]);
  return r;
}

class Writer {
 public:
  explicit Writer(std::string* error) : error_(error) {}
  bool Write(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      if (error_ && error_->empty()) *error_ = "cannot write " + p.string();
      ok_ = false;
    }
    return ok_;
  }
  bool Write(const std::filesystem::path& p, const std::string& text) {
    return Write(p, std::vector<uint8_t>(text.begin(), text.end()));
  }
  bool ok() const { return ok_; }

 private:
  std::string* error_;
  bool ok_ = true;
};

void Append(std::vector<uint8_t>& to, const Record& r) { to.insert(to.end(), r.bytes().begin(), r.bytes().end()); }

// Weekday holidays by year and month. The domestic exchanges' (SSE, SZSE and the futures
// exchanges close on the same days) from their annual holiday notices of 2023 to 2026; 2027's
// as the holidays fall until its notice is out. The foreign market's are the US exchange
// holidays (New Year, Martin Luther King, Presidents', Good Friday, Memorial, Independence,
// Labor, Thanksgiving and Christmas Days).
struct Holidays {
  int year;
  int month;
  const char* days;
};
const Holidays kDomesticHolidays[] = {
    {2023, 1, "02,23,24,25,26,27"}, {2023, 4, "05"},       {2023, 5, "01,02,03"},
    {2023, 6, "22,23"},             {2023, 9, "29"},       {2023, 10, "02,03,04,05,06"},
    {2024, 1, "01"},                {2024, 2, "09,12,13,14,15,16"}, {2024, 4, "04,05"},
    {2024, 5, "01,02,03"},          {2024, 6, "10"},       {2024, 9, "16,17"},
    {2024, 10, "01,02,03,04,07"},   {2025, 1, "01,28,29,30,31"}, {2025, 2, "03,04"},
    {2025, 4, "04"},                {2025, 5, "01,02,05"}, {2025, 6, "02"},
    {2025, 10, "01,02,03,06,07,08"}, {2026, 1, "01,02"},   {2026, 2, "16,17,18,19,20,23"},
    {2026, 4, "06"},                {2026, 5, "01,04,05"}, {2026, 6, "19"},
    {2026, 9, "25"},                {2026, 10, "01,02,05,06,07"}, {2027, 1, "01"},
    {2027, 2, "05,08,09,10,11"},    {2027, 4, "05"},       {2027, 5, "03,04,05"},
    {2027, 6, "09"},                {2027, 9, "15"},       {2027, 10, "01,04,05,06,07"}};
const Holidays kForeignHolidays[] = {
    {2023, 1, "02,16"}, {2023, 2, "20"}, {2023, 4, "07"}, {2023, 5, "29"}, {2023, 7, "04"},
    {2023, 9, "04"},    {2023, 11, "23"}, {2023, 12, "25"}, {2024, 1, "01,15"}, {2024, 2, "19"},
    {2024, 3, "29"},    {2024, 5, "27"}, {2024, 7, "04"}, {2024, 9, "02"},    {2024, 11, "28"},
    {2024, 12, "25"},   {2025, 1, "01,20"}, {2025, 2, "17"}, {2025, 4, "18"}, {2025, 5, "26"},
    {2025, 7, "04"},    {2025, 9, "01"}, {2025, 11, "27"}, {2025, 12, "25"}, {2026, 1, "01,19"},
    {2026, 2, "16"},    {2026, 4, "03"}, {2026, 5, "25"}, {2026, 7, "03"},    {2026, 9, "07"},
    {2026, 11, "26"},   {2026, 12, "25"}, {2027, 1, "01,18"}, {2027, 2, "15"}, {2027, 3, "26"},
    {2027, 5, "31"},    {2027, 7, "05"}, {2027, 9, "06"}, {2027, 11, "25"},   {2027, 12, "24"}};

std::string HolidayIni(const std::vector<MarketDef>& markets) {
  std::string out;
  for (const auto& m : markets) {
    bool foreign = m.zone != 8;
    int lastYear = 0;
    auto emit = [&](const Holidays& h) {
      char line[64];
      if (h.year != lastYear) {
        std::snprintf(line, sizeof line, "[%s-%04d]\r\n", m.shortName.c_str(), h.year);
        out += line;
        lastYear = h.year;
      }
      std::snprintf(line, sizeof line, "%02d=%s\r\n", h.month, h.days);
      out += line;
    };
    if (foreign)
      for (const auto& h : kForeignHolidays) emit(h);
    else
      for (const auto& h : kDomesticHolidays) emit(h);
  }
  return out;
}

}  // namespace

bool IsGenHoliday(bool foreign, int ymd) {
  const int year = ymd / 10000, month = ymd / 100 % 100, day = ymd % 100;
  auto listed = [&](const Holidays& h) {
    if (h.year != year || h.month != month) return false;
    for (const char* p = h.days; *p;) {
      if (std::atoi(p) == day) return true;
      while (*p && *p != ',') ++p;
      if (*p == ',') ++p;
    }
    return false;
  };
  if (foreign) return std::any_of(std::begin(kForeignHolidays), std::end(kForeignHolidays), listed);
  return std::any_of(std::begin(kDomesticHolidays), std::end(kDomesticHolidays), listed);
}

int GenLastTradingDayBefore(int ymd) {
  std::tm t{};
  t.tm_year = ymd / 10000 - 1900;
  t.tm_mon = ymd / 100 % 100 - 1;
  t.tm_mday = ymd % 100;
  t.tm_hour = 12;
  for (;;) {
    --t.tm_mday;
    timegm(&t);
    const int day = (t.tm_year + 1900) * 10000 + (t.tm_mon + 1) * 100 + t.tm_mday;
    if (t.tm_wday != 0 && t.tm_wday != 6 && !IsGenHoliday(false, day)) return day;
  }
}

bool GenerateMarketData(uint32_t seed, const std::string& root, std::string* error, int today) {
  if (error) error->clear();
  // The fixed set keeps files of its current day; a set for the run's day leaves that day to the
  // simulator that serves it, so the terminal's own copy never holds minutes of another story.
  const bool fixedDay = today == 0;
  if (today == 0) today = kGenIntradayDate;
  // The third Friday of the day's month: the day its index contracts expire.
  int thirdFriday = 0;
  {
    std::tm t{};
    t.tm_year = today / 10000 - 1900;
    t.tm_mon = today / 100 % 100 - 1;
    t.tm_mday = 1;
    t.tm_hour = 12;
    timegm(&t);
    thirdFriday = 1 + (5 - t.tm_wday + 7) % 7 + 14;
  }
  const int lastDay = GenLastTradingDayBefore(today);
  const int yymm = today / 10000 % 100 * 100 + today / 100 % 100;
  const SetMonth at{yymm, today % 100 <= thirdFriday, lastDay, yymm % 100 % 3 == 0 && today % 100 <= thirdFriday - 7};
  Rng rng(seed);
  Rng extraRng(seed ^ 0xB5A2u);
  std::vector<MarketDef> markets;
  markets.push_back(Shanghai(rng, extraRng));
  markets.push_back(Shenzhen(rng, extraRng));
  markets.push_back(Commodity(rng, at));
  markets.push_back(IndexFutures(rng, at, markets[0]));
  markets.push_back(Foreign(rng, at));
  Rng optionRng(seed ^ 0x5EEDu);
  AddCommodityOptions(markets[2], optionRng, at);
  AddIndexOptions(markets[3], optionRng, markets[0], at);
  markets[0].optionXml = kIndexOptionXml;
  Rng treasuryRng(seed ^ 0x7F05u);
  AddTreasuryFutures(markets[3], treasuryRng, at);
  markets.push_back(LetterFirstFutures(optionRng, at));
  markets.push_back(LetterInsideFutures(optionRng, at));
  const std::filesystem::path base(root);
  Writer w(error);

  // Market configuration: two stamp words, the count, 256 records.
  std::vector<uint8_t> mkinfo(10, 0);
  Record head(10);
  // The stamp of the set: two days after it, as the fixed set has always had.
  const uint32_t stamp = today == kGenIntradayDate ? 20260109u : static_cast<uint32_t>(today);
  head.U32(0, stamp);
  head.U32(4, seed);
  head.U16(8, markets.size());
  std::copy(head.bytes().begin(), head.bytes().end(), mkinfo.begin());
  for (const auto& m : markets) Append(mkinfo, MarketRecord(m));
  mkinfo.resize(kMkInfoFileSize, 0);
  w.Write(base / "cfg" / "mkinfo.cfg", mkinfo);

  Underlyings underlyings;
  for (size_t j = 0; j < markets.size(); ++j) {
    const MarketDef& m = markets[j];
    std::vector<uint8_t> names, exch, real, finance;
    for (size_t row = 0; row < m.insts.size(); ++row) {
      const InstDef& in = m.insts[row];
      Append(names, NameRecord(in, j, row));
      Record ex(kStkInfoExSize);
      ex.Text(0, in.exchangeCode, kStkInfoExSize);
      Append(exch, ex);
      Rng& stream = in.ownStream ? (m.stock ? extraRng : treasuryRng) : in.optionStream ? optionRng : rng;
      Append(real, RealRecord(m, in, stream, lastDay, underlyings));
      if (m.stock) Append(finance, FinanceRecord(in.ownStream ? extraRng : rng));
    }
    const auto folder = base / "data" / m.shortName;
    w.Write(folder / "nametbl.qx", names);
    w.Write(folder / "real.qx", real);
    if (m.exchangeCodes) w.Write(folder / "nametble.qx", exch);
    if (m.stock) w.Write(folder / "Finance.qx", finance);
    if (!m.optionXml.empty()) w.Write(folder / "option.xml", m.optionXml);
    // The head of the name table as the last download left it: stamp, market id, part, total.
    Record th(14);
    th.U32(0, stamp);
    th.U16(4, seed & 0xFFFF);
    th.U16(6, static_cast<uint16_t>(m.id));
    th.U16(8, 0);
    th.U16(10, m.insts.size());
    th.U16(12, m.insts.size());
    w.Write(folder / "ntblhead.qx", th.bytes());
  }
  Record ver(4);
  ver.U32(0, 2);
  w.Write(base / "data" / "ver.id", ver.bytes());

  w.Write(base / "cfg" / "holiday.ini", HolidayIni(markets));
  // No weekend trading days in this set; the file exists as the download would leave it.
  w.Write(base / "cfg" / "exwkday.ini", std::string("[SH-2026]\r\n"));
  // Markets trading at night: a Friday night session belongs to Monday's trading day. The QH one
  // ends at 02:30 of the following morning, the DQ and ZS ones at 23:00 (so by midnight). WP
  // trades from evening to evening (Sunday 18:00 opens Monday's trading day, Friday 17:00 closes
  // the week): no Friday session runs into the weekend, so it has no FridayEx value and the
  // weekday calendar alone dates its sessions.
  w.Write(base / "cfg" / "FridayEx.ini",
          std::string("[QH]\r\nFlag=1\r\nValue=230\r\n[DQ]\r\nFlag=1\r\nValue=0\r\n[ZS]\r\nFlag=1\r\nValue=0\r\n"
                      "[WP]\r\nFlag=0\r\nValue=1700\r\n"));
  w.Write(base / "cfg" / "TimeZone.ini",
          std::string("[Parameter]\r\nTotalNum=3\r\n"
                      "[Refer1]\r\nTimeZone=8\r\nName=北京时间\r\n"
                      "[Refer2]\r\nTimeZone=-5\r\nName=纽约时间\r\nbegin=20260308\r\nend=20261101\r\nbias=60\r\n"
                      "[Refer3]\r\nTimeZone=0\r\nName=格林威治时间\r\n"
                      "[SH]\r\nName=北京时间\r\n[SZ]\r\nName=北京时间\r\n[QH]\r\nName=北京时间\r\n"
                      "[ZJ]\r\nName=北京时间\r\n[WP]\r\nName=纽约时间\r\n"
                      "[DQ]\r\nName=北京时间\r\n[ZS]\r\nName=北京时间\r\n"));
  w.Write(base / "cfg" / "daylight.ini",
          std::string("[WP]\r\nbegin=20260308\r\nend=20261101\r\nbias=60\r\n"));
  // Index futures trade under their exchange codes: they map first, the kind-1 market follows.
  w.Write(base / "cfg" / "Trading.ini", std::string("[Option]\r\nContractMapPriority=2300\r\n"));
  if (!w.ok()) return false;
  // The files of each instrument, made from the name tables just written.
  const int firstDay = (today / 10000 - 3) * 10000 + 102;
  // Bonds are priced at their yields first, so their bars end at those prices.
  return GenerateBonds(seed, root, error, today) && GenerateKLines(seed, root, error, lastDay, firstDay) &&
         GenerateIntraday(seed, root, error, today, fixedDay) && GenerateBlocks(seed, root, error);
}

}  // namespace korlan::tools
