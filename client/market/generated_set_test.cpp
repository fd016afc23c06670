// The generated data set against the terminal's own reading of it: bar files as a real feed
// would leave them, the notional-bond contracts in place, and one set of bytes per seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "client/foundation/workday_mgr.h"
#include "client/market/bonds.h"
#include "client/market/kline_files.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/market_test_support.h"
#include "client/market/tick_trend_files.h"
#include "platform/testing/packed_value.h"
#include "tools/market_gen/gen_intraday.h"
#include "tools/market_gen/gen_klines.h"
#include "tools/market_gen/market_gen_lib.h"

using kwin::testing::Val;

namespace {

using namespace market_testing;

class GeneratedSet : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
  }
  std::string File(int market, int row, const char* folder, const char* suffix,
                   const std::string& root = "korlan") const {
    const TMarketData& m = *MarketTable[market];
    return tree.ReadFile(root + "/data/" + std::string(m.Info.shortName) + "/" + folder + "/" +
                         m.NameTable[row].code + suffix);
  }
  // Records of type T from offset at on.
  template <typename T>
  static std::vector<T> Records(const std::string& bytes, size_t at = 0, size_t most = SIZE_MAX) {
    std::vector<T> out(bytes.size() > at ? std::min((bytes.size() - at) / sizeof(T), most) : 0);
    if (!out.empty()) std::memcpy(out.data(), bytes.data() + at, out.size() * sizeof(T));
    return out;
  }
  std::vector<KLINEREC> Bars(int market, int row, const char* folder, const char* suffix) const {
    return Records<KLINEREC>(File(market, row, folder, suffix));
  }
};

TEST_F(GeneratedSet, BarFilesAreThoseOfARealFeed) {
  const CWorkdayMgr* calendar = CWorkdayMgr::Instance();
  ASSERT_NE(calendar, nullptr);
  for (int market = 0; market < MarketCount; ++market) {
    const TMarketData& m = *MarketTable[market];
    for (int row = 0; row < std::min<int>(m.InstrumentCount, korlan::tools::kGenKLineInstruments); ++row) {
      SCOPED_TRACE(std::string(m.Info.shortName) + " " + m.NameTable[row].code);
      const auto days = Bars(market, row, "day", ".da2");
      ASSERT_FALSE(days.empty());
      for (const auto& d : days) {
        DateTimeRec date;
        date.FromPacked(d.time);
        ASSERT_TRUE(calendar->IsTradingDay(static_cast<uint8_t>(market), date))
            << date.year << "-" << date.month << "-" << date.day;
      }
      // Anchored to the real-time record.
      EXPECT_EQ(Val(days.back().close), Val(m.RealData[row].prevClose));

      const auto minutes = Bars(market, row, "min1", ".m12");
      if (minutes.empty()) continue;
      // One day bar per trading session of the minutes, made of them.
      BarSessionRule rule(&m);
      std::vector<KLINEREC> sessions;
      uint32_t key = 0;
      for (const auto& b : minutes) {
        const uint32_t k = rule.Key(b.time);
        if (sessions.empty() || k != key) {
          sessions.push_back(b);
          key = k;
          continue;
        }
        KLINEREC& s = sessions.back();
        s.close = b.close;
        s.high = std::max<int32_t>(s.high, b.high);
        s.low = std::min<int32_t>(s.low, b.low);
        s.volume += b.volume;
      }
      ASSERT_EQ(static_cast<int>(sessions.size()), korlan::tools::kGenMinuteDays);
      const size_t first = days.size() - sessions.size();
      for (size_t k = 0; k < sessions.size(); ++k) {
        const KLINEREC& d = days[first + k];
        const KLINEREC& s = sessions[k];
        EXPECT_EQ(std::vector<double>({double(d.open), double(d.high), double(d.low), double(d.close), d.volume}),
                  std::vector<double>({double(s.open), double(s.high), double(s.low), double(s.close), s.volume}))
            << "session " << k;
      }
      // The day bar is dated on its trading day: the day of its last minute.
      EXPECT_EQ(days.back().time >> 11, minutes.back().time >> 11);
    }
  }
}

// The day files keep to the instrument's own prices: the current day's inside the high and low of
// its real-time record, from the open on; each past day from the open to the close of its day bar,
// inside that bar, after the close of the bar before.
TEST_F(GeneratedSet, IntradayFilesFollowTheInstrumentsPrices) {
  // Loading the set clears the day's ticks: they are read from a set as generated.
  std::string error;
  ASSERT_TRUE(korlan::tools::GenerateMarketData(kSeed, tree.Path("fresh"), &error)) << error;
  for (int market = 0; market < MarketCount; ++market) {
    const TMarketData& m = *MarketTable[market];
    for (int row = 0; row < std::min<int>(m.InstrumentCount, korlan::tools::kGenIntradayInstruments); ++row) {
      SCOPED_TRACE(std::string(m.Info.shortName) + " " + m.NameTable[row].code);
      const auto& q = m.RealData[row];
      // Lowest and highest price of the day so far, over every price a file holds.
      int32_t low = INT32_MAX, high = INT32_MIN;
      auto see = [&](int32_t p) { low = std::min(low, p), high = std::max(high, p); };
      const auto ticks = Records<TICKREC>(File(market, row, "tick", ".tk1", "fresh"), sizeof(TICKFILEHEAD));
      ASSERT_EQ(static_cast<int>(ticks.size()), korlan::tools::kGenTicks);
      EXPECT_EQ(Val(ticks.front().price), Val(q.open));
      for (const auto& t : ticks) see(Val(t.price));

      const std::string trend = File(market, row, "trend", ".tr4", "fresh");
      const auto head = Records<TRENDHEAD>(trend, 0, 1);
      ASSERT_EQ(head.size(), 1u);
      EXPECT_EQ(Val(head[0].prevClose), Val(q.prevClose));
      const auto minutes = Records<TRENDREC>(trend, sizeof(TRENDHEAD));
      ASSERT_FALSE(minutes.empty());
      EXPECT_EQ(Val(minutes.front().open), Val(q.open));
      for (const auto& r : minutes) see(Val(r.price)), see(Val(r.high)), see(Val(r.low));
      EXPECT_GE(low, Val(q.low));
      EXPECT_LE(high, Val(q.high));

      const auto days = Bars(market, row, "day", ".da2");
      const std::string store = File(market, row, "htrend", ".ot4", "fresh");
      ASSERT_GE(store.size(), 4u);
      uint32_t points = 0;
      std::memcpy(&points, store.data(), 4);
      const size_t block = sizeof(TRENDHEAD) + points * sizeof(HTRENDREC);
      int matched = 0;
      for (size_t at = 4; at + block <= store.size(); at += block) {
        const TRENDHEAD dayHead = Records<TRENDHEAD>(store, at, 1)[0];
        const auto past = Records<HTRENDREC>(store, at + sizeof(TRENDHEAD), points);
        const auto bar = std::find_if(days.begin(), days.end(), [&](const KLINEREC& b) {
          DateTimeRec d;
          d.FromPacked(b.time);
          return d.year == dayHead.date.year && d.month == dayHead.date.month && d.day == dayHead.date.day;
        });
        if (bar == days.end()) continue;  // a holiday
        const int day = dayHead.date.day;
        SCOPED_TRACE(day);
        ++matched;
        if (bar != days.begin()) {
          EXPECT_EQ(Val(dayHead.prevClose), Val(std::prev(bar)->close));
        }
        EXPECT_EQ(Val(past.front().price), Val(bar->open));
        EXPECT_EQ(Val(past.back().price), Val(bar->close));
        low = INT32_MAX, high = INT32_MIN;
        for (const auto& r : past) see(Val(r.price));
        EXPECT_GE(low, Val(bar->low));
        EXPECT_LE(high, Val(bar->high));
      }
      EXPECT_GE(matched, korlan::tools::kGenHistTrendDays - 2);
    }
  }
}

TEST_F(GeneratedSet, NotionalBondContractsAreInTheIndexFuturesMarket) {
  const TMarketData& zj = *FindMarketById(2300);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(GetFlexibilityCode(i));
    EXPECT_GE(zj.FindCodeIndex(GetFlexibilityCode(i)), 0);
  }
}

// A digest of every file of the set of seed 7: the generator draws its numbers in one fixed
// order, so any compiler and library give these bytes.
TEST_F(GeneratedSet, OneSeedGivesOneSetOfBytes) {
  std::string error;
  ASSERT_TRUE(korlan::tools::GenerateMarketData(kSeed, tree.Path("fresh"), &error)) << error;
  const std::string root = tree.Path("fresh");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file()) files.push_back(e.path().string().substr(root.size()));
  std::sort(files.begin(), files.end());
  uint64_t h = 14695981039346656037ull;
  auto mix = [&h](const std::string& bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  };
  for (const auto& f : files) {
    mix(f);
    mix(tree.ReadFile("fresh" + f));
  }
  EXPECT_GT(files.size(), 100u);
  EXPECT_EQ(h, 4435031858358745379u) << h;
}

// A set made for the run's day: its bars end on the trading day before, its contracts and
// options trade on the day, its prices move as such instruments do and its bonds yield what
// their coupons make sensible.
// CFFEX lists treasury futures of the quarter months; a quarter month's contract trades until
// its second Friday (13 March 2026), the next quarter's after it.
TEST_F(GeneratedSet, TreasuryFuturesTradeTheirQuarterMonthUntilItsSecondFriday) {
  const struct {
    int day;
    std::vector<std::string> listed, gone;
  } cases[] = {
      {20260313, {"TF2603", "TF2606", "TF2609", "TF2612"}, {"TF2703"}},
      {20260316, {"TF2606", "TF2609", "TF2612", "TF2703"}, {"TF2603"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.day);
    std::string error;
    const std::string dir = "at" + std::to_string(c.day);
    ASSERT_TRUE(korlan::tools::GenerateMarketData(kSeed, tree.Path(dir), &error, c.day)) << error;
    const std::string codes = tree.ReadFile(dir + "/data/ZJ/nametble.qx");
    for (const auto& code : c.listed) EXPECT_NE(codes.find(code), std::string::npos) << code;
    for (const auto& code : c.gone) EXPECT_EQ(codes.find(code), std::string::npos) << code;
  }
}

class DatedSet : public GeneratedSetTest {
 protected:
  static constexpr int kToday = 20261217;  // a Thursday; the month's third Friday is the 18th
  void SetUp() override {
    GeneratedSetTest::SetUp();
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateMarketData(kSeed, tree.Path("dated"), &error, kToday)) << error;
    std::filesystem::remove_all(tree.Path("korlan/data"));
    std::filesystem::copy(tree.Path("dated/data"), tree.Path("korlan/data"), std::filesystem::copy_options::recursive);
    std::filesystem::copy(tree.Path("dated/cfg"), tree.Path("korlan/cfg"),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    SystemNow = MakePackedTime(2026, 12, 17, 2, 0);
    ASSERT_EQ(Load(), 0);
  }
  static std::vector<KLINEREC> DayBars(const std::string& bytes) {
    std::vector<KLINEREC> out(bytes.size() / sizeof(KLINEREC));
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * sizeof(KLINEREC));
    return out;
  }
};

TEST_F(DatedSet, BarsEndTheTradingDayBeforeAndMoveAFewPerCentADay) {
  EXPECT_EQ(korlan::tools::GenLastTradingDayBefore(kToday), 20261216);
  for (int market = 0; market < MarketCount; ++market) {
    const TMarketData& m = *MarketTable[market];
    for (int row = 0; row < std::min<int>(m.InstrumentCount, korlan::tools::kGenKLineInstruments); ++row) {
      SCOPED_TRACE(std::string(m.Info.shortName) + " " + m.NameTable[row].code);
      const auto days = DayBars(tree.ReadFile("korlan/data/" + std::string(m.Info.shortName) + "/day/" +
                                              m.NameTable[row].code + ".da2"));
      ASSERT_FALSE(days.empty());
      DateTimeRec last;
      last.FromPacked(days.back().time);
      EXPECT_EQ(last.year * 10000 + last.month * 100 + last.day, 20261216);
      // The last bar is the day before the record's: its close, and a contract's settlement.
      EXPECT_EQ(Val(days.back().close), Val(m.RealData[row].prevClose));
      if (Val(m.RealData[row].prevSettle) > 0) {
        EXPECT_EQ(Val(days.back().settle), Val(m.RealData[row].prevSettle));
      }
      for (size_t i = 1; i < days.size(); ++i) {
        const double close = Val(days[i - 1].close);
        EXPECT_LT((Val(days[i].high) - Val(days[i].low)) / close, 0.07) << i;
        EXPECT_LT(std::abs(Val(days[i].close) - close) / close, 0.05) << i;
      }
    }
  }
}

TEST_F(DatedSet, ContractsAndOptionChainsTradeOnTheDay) {
  const TMarketData& zj = *FindMarketById(2300);
  for (const char* code : {"IF2612", "IF2701", "IF2703", "IF2706", "IO2612-C-", "IO2701-P-", "TF2703", "TF2712"}) {
    bool found = false;
    for (int row = 0; row < zj.InstrumentCount && !found; ++row) {
      const std::string exchange = zj.ExchangeCodes ? zj.ExchangeCodes[row].exchangeCode : "";
      found = std::string(zj.NameTable[row].code).rfind(code, 0) == 0 || exchange.rfind(code, 0) == 0;
    }
    EXPECT_TRUE(found) << code;
  }
  for (int row = 0; row < zj.InstrumentCount; ++row)
    EXPECT_EQ(std::string(zj.NameTable[row].code).rfind("IF2601", 0), std::string::npos);
  // The next month's chain: premiums fall with the strike for calls and rise for puts, a call is
  // never below its intrinsic value at the month's index futures price, and put-call parity
  // holds against that price, so the options and the futures tell one forward.
  const int futures = zj.FindCodeIndex("IF2701");
  ASSERT_GE(futures, 0);
  const double forward = static_cast<double>(Val(zj.RealData[futures].prevClose)) / zj.NameTable[futures].priceDivisor;
  const double discount = std::exp(-0.02 * 33 / 365.0);  // a month and a day at most to expiry
  for (char side : {'C', 'P'}) {
    double previous = side == 'C' ? 1e18 : 0;
    int strikes = 0;
    for (int row = 0; row < zj.InstrumentCount; ++row) {
      const std::string code = zj.NameTable[row].code;
      if (code.rfind(std::string("IO2701-") + side + "-", 0) != 0) continue;
      const double strike = std::atof(code.c_str() + 9);
      const double premium = static_cast<double>(Val(zj.RealData[row].prevClose)) / zj.NameTable[row].priceDivisor;
      SCOPED_TRACE(code);
      if (side == 'C') {
        EXPECT_GE(premium + 0.2, std::max(0.0, forward - strike) * discount);
        EXPECT_LT(premium, previous);
      } else {
        EXPECT_GT(premium, previous);
        const int call = zj.FindCodeIndex(("IO2701-C-" + code.substr(9)).c_str());
        ASSERT_GE(call, 0);
        const double c = static_cast<double>(Val(zj.RealData[call].prevClose)) / zj.NameTable[call].priceDivisor;
        // C - P = (F - K) e^(-rT): the futures two ticks off the forward, the premiums on 0.2.
        EXPECT_NEAR(c - premium, (forward - strike) * discount, 1.0);
      }
      previous = premium;
      ++strikes;
    }
    EXPECT_GE(strikes, 5) << side;
  }
}

// The product letters of a futures or option code in any of the exchanges' forms: AU2702,
// AU2702-C-576, C2750SM2603 (the side and strike first), SR603C5400, IO2612-C-3900.
std::string ProductLetters(const std::string& code) {
  auto digit = [&](size_t at) { return at < code.size() && std::isdigit(static_cast<unsigned char>(code[at])); };
  size_t at = 0;
  if (code.size() > 2 && (code[0] == 'C' || code[0] == 'P') && digit(1))
    for (at = 1; digit(at);) ++at;
  std::string letters;
  while (at < code.size() && std::isalpha(static_cast<unsigned char>(code[at])))
    letters += static_cast<char>(std::toupper(static_cast<unsigned char>(code[at++])));
  return letters;
}

bool IsOptionType(const TMarketData& m, const STKINFO& s) {
  const int code = m.Info.types[s.typeIndex].typeCode;
  return code >= 110 && code <= 112;
}

// Every futures and option row keeps its exchange's contract rules: its prices on the product's
// tick, its limits at the product's percentage of the previous settlement (an option's at its
// underlying's limit), a book one or two ticks wide, open interest that moved with the volume,
// turnover with the contract multiplier, and an option's settlement never below its tick.
TEST_F(DatedSet, FuturesAndOptionsTradeByTheirExchangesRules) {
  const struct Rule {
    int marketId;
    const char* letters;
    bool option;
    int32_t tick;    // in price units of the row
    double percent;  // daily limit; 0 none (foreign markets) or the underlying's (options)
  } rules[] = {
      // SHFE: gold 0.02 yuan/g (four decimals), silver 1, copper 10, aluminium and zinc 5, rebar 1,
      // rubber 5, fuel oil 1 yuan/t, each limited to 3 %; gold options 0.02, copper options 1.
      {2100, "AU", false, 2, 3}, {2100, "AG", false, 1, 3}, {2100, "CU", false, 10, 3},
      {2100, "AL", false, 5, 3}, {2100, "ZN", false, 5, 3}, {2100, "RB", false, 1, 3},
      {2100, "RU", false, 5, 3}, {2100, "FU", false, 1, 3}, {2100, "AU", true, 2, 0},
      {2100, "CU", true, 10, 0},
      // DCE: soybean meal and corn 1 yuan/t, 4 %; their options 0.5.
      {2000, "SM", false, 1, 4}, {2000, "CN", false, 1, 4}, {2000, "SM", true, 5, 0}, {2000, "CN", true, 5, 0},
      // CZCE: sugar 1, cotton 5 yuan/t, 4 %; their options 0.5 and 1.
      {2200, "SR", false, 1, 4}, {2200, "CF", false, 5, 4}, {2200, "SR", true, 5, 0}, {2200, "CF", true, 10, 0},
      // CFFEX: index futures 0.2 point, 10 %; index options 0.2; five-year treasury futures
      // 0.005 yuan, 1.2 %.
      {2300, "IF", false, 2, 10}, {2300, "IH", false, 2, 10}, {2300, "IC", false, 2, 10},
      {2300, "IM", false, 2, 10}, {2300, "IO", true, 2, 0}, {2300, "HO", true, 2, 0}, {2300, "TF", false, 5, 1.2},
      // CME Group: gold 0.1 $/oz, silver 0.005, crude 0.01, natural gas 0.001, E-mini 0.25.
      {3100, "GC", false, 1, 0}, {3100, "SI", false, 5, 0}, {3100, "CL", false, 1, 0},
      {3100, "NG", false, 1, 0}, {3100, "ES", false, 25, 0},
  };
  for (const Rule& rule : rules) {
    SCOPED_TRACE(std::string(rule.letters) + (rule.option ? " options" : "") + " of " + std::to_string(rule.marketId));
    const TMarketData& m = *FindMarketById(rule.marketId);
    int rows = 0;
    for (int row = 0; row < m.InstrumentCount; ++row) {
      const STKINFO& s = m.NameTable[row];
      const std::string exchange =
          m.ExchangeCodes && m.ExchangeCodes[row].exchangeCode[0] ? m.ExchangeCodes[row].exchangeCode : s.code;
      if (ProductLetters(exchange) != rule.letters || IsOptionType(m, s) != rule.option) continue;
      SCOPED_TRACE(s.code);
      ++rows;
      const REALDATA& q = m.RealData[row];
      const int32_t prices[] = {Val(q.prevClose), Val(q.prevSettle), Val(q.open), Val(q.high), Val(q.low),
                                Val(q.last), Val(q.upperLimit), Val(q.lowerLimit), Val(q.bid[0].price),
                                Val(q.ask[0].price), Val(q.bid[4].price), Val(q.ask[4].price)};
      for (int32_t p : prices) EXPECT_EQ(p % rule.tick, 0) << p;
      EXPECT_GE(Val(q.prevSettle), rule.tick);
      EXPECT_GE(Val(q.prevClose), rule.tick);
      // One tick between the best bid and ask on the liquid months, two on the others.
      if (Val(q.bid[0].price) > 0 && Val(q.ask[0].price) > 0) {
        const int32_t width = (Val(q.ask[0].price) - Val(q.bid[0].price)) / rule.tick;
        EXPECT_TRUE(width == 1 || width == 2) << width;
      }
      if (rule.percent > 0) {
        const double settle = Val(q.prevSettle);
        EXPECT_LE(Val(q.upperLimit), settle * (1 + rule.percent / 100) + 0.5);
        EXPECT_GT(Val(q.upperLimit), settle * (1 + rule.percent / 100) - rule.tick);
        EXPECT_GE(Val(q.lowerLimit), settle * (1 - rule.percent / 100) - 0.5);
        EXPECT_LT(Val(q.lowerLimit), settle * (1 - rule.percent / 100) + rule.tick);
      } else if (rule.marketId == 3100) {
        EXPECT_EQ(Val(q.upperLimit), 0);
      } else {
        // An option's limits lie its underlying's limit amount either side of its settlement.
        EXPECT_GT(Val(q.upperLimit), Val(q.prevSettle));
        EXPECT_GE(Val(q.lowerLimit), rule.tick);
        if (Val(q.lowerLimit) > rule.tick) {
          EXPECT_EQ(Val(q.upperLimit) - Val(q.prevSettle), Val(q.prevSettle) - Val(q.lowerLimit));
        }
      }
      // Open interest moves by at most a tenth of the day's volume, which is of its size.
      const double volume = q.volume, interest = Val(q.openInterest), before = Val(q.prevOpenInterest);
      EXPECT_LE(std::abs(interest - before), volume * 0.1 + 1);
      EXPECT_GE(volume, before * 0.3 - 1);
      EXPECT_LE(volume, before * 2 + 1);
      // Turnover in money: lots times price times the contract multiplier.
      EXPECT_NEAR(q.amount, volume * Val(q.last) / s.priceDivisor * s.multiplier, q.amount * 1e-9 + 1);
    }
    EXPECT_GT(rows, 0);
  }
}

// The commodities list the months their exchanges list: gold its three nearest and then the
// even months, rubber no February, soybean meal no February, corn, sugar and cotton the odd
// months; their options are written on those months only.
TEST_F(DatedSet, CommoditiesListTheirExchangesMonths) {
  const struct {
    int marketId;
    const char* letters;
    std::vector<int> months;  // the months listed on 2026-12-17, the nearest first
  } products[] = {{2100, "AU", {2701, 2702, 2703, 2704, 2706, 2708}},
                  {2100, "RU", {2701, 2703, 2704, 2705, 2706, 2707}},
                  {2100, "CU", {2701, 2702, 2703, 2704, 2705, 2706}},
                  {2000, "SM", {2703, 2705, 2707}},
                  {2000, "CN", {2703, 2705, 2707}},
                  {2200, "SR", {2703, 2705, 2707}},
                  {2200, "CF", {2703, 2705, 2707}}};
  for (const auto& p : products) {
    SCOPED_TRACE(p.letters);
    const TMarketData& m = *FindMarketById(p.marketId);
    std::vector<int> futures;
    std::set<int> optionMonths;
    for (int row = 0; row < m.InstrumentCount; ++row) {
      const STKINFO& s = m.NameTable[row];
      const std::string exchange =
          m.ExchangeCodes && m.ExchangeCodes[row].exchangeCode[0] ? m.ExchangeCodes[row].exchangeCode : s.code;
      if (ProductLetters(exchange) != p.letters) continue;
      if (!IsOptionType(m, s)) {
        futures.push_back(std::atoi(exchange.c_str() + std::strlen(p.letters)));
        continue;
      }
      // The underlying's month: the four digits after the letters, or three where the year's
      // tens are dropped (SR703C5800).
      std::string upper = exchange;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      const size_t at = upper.find(p.letters, std::isdigit(static_cast<unsigned char>(upper[1])) ? 1 : 0) + std::strlen(p.letters);
      const std::string digits = upper.substr(at, upper.find_first_not_of("0123456789", at) - at);
      optionMonths.insert(digits.size() == 3 ? 2000 + std::atoi(digits.c_str()) : std::atoi(digits.c_str()));
    }
    // The nearest months, as many as the product trades here.
    ASSERT_FALSE(futures.empty());
    ASSERT_LE(futures.size(), p.months.size());
    EXPECT_EQ(futures, std::vector<int>(p.months.begin(), p.months.begin() + static_cast<long>(futures.size())));
    for (int month : optionMonths)
      EXPECT_NE(std::find(p.months.begin(), p.months.end(), month), p.months.end()) << month;
  }
}

// Stocks are limited by their board (the STAR Market's 688 and ChiNext's 300 to 20 %, the main
// boards to 10 %) from the previous close; indexes have no limit.
TEST_F(DatedSet, StocksAreLimitedByTheirBoard) {
  const struct {
    int marketId;
    const char* prefix;
    double percent;
  } boards[] = {{1000, "600", 10}, {1000, "601", 10}, {1000, "688", 20}, {1001, "000", 10}, {1001, "300", 20}};
  for (const auto& b : boards) {
    SCOPED_TRACE(b.prefix);
    const TMarketData& m = *FindMarketById(b.marketId);
    int rows = 0;
    for (int row = 0; row < m.InstrumentCount; ++row) {
      const STKINFO& s = m.NameTable[row];
      if (std::string(s.code).rfind(b.prefix, 0) != 0 || m.Info.types[s.typeIndex].typeCode != 1) continue;
      SCOPED_TRACE(s.code);
      const REALDATA& q = m.RealData[row];
      EXPECT_EQ(Val(q.upperLimit), std::lround(Val(q.prevClose) * (1 + b.percent / 100)));
      EXPECT_EQ(Val(q.lowerLimit), std::lround(Val(q.prevClose) * (1 - b.percent / 100)));
      ++rows;
    }
    EXPECT_GT(rows, 0);
  }
  const TMarketData& sh = *FindMarketById(1000);
  const REALDATA& index = sh.RealData[sh.FindCodeIndex("000300")];
  EXPECT_EQ(Val(index.upperLimit), 0);
  EXPECT_EQ(Val(index.bid[0].price), 0);
}

// Index futures trade at a small basis to their index that closes on their last trading day
// (the month's third Friday, the 18th): the current, next and two quarter months listed, the
// options on the current, next two and three quarter months.
TEST_F(DatedSet, IndexFuturesFollowTheirIndex) {
  const TMarketData& zj = *FindMarketById(2300);
  const TMarketData& sh = *FindMarketById(1000);
  const struct {
    const char* product;
    const char* index;
  } products[] = {{"IF", "000300"}, {"IH", "000016"}, {"IC", "000905"}, {"IM", "000852"}};
  for (const auto& p : products) {
    SCOPED_TRACE(p.product);
    const int at = sh.FindCodeIndex(p.index);
    ASSERT_GE(at, 0);
    const double index = static_cast<double>(Val(sh.RealData[at].prevClose)) / sh.NameTable[at].priceDivisor;
    std::vector<std::string> months;
    for (int row = 0; row < zj.InstrumentCount; ++row) {
      const std::string code = zj.NameTable[row].code;
      if (code.size() != 6 || code.rfind(p.product, 0) != 0) continue;
      months.push_back(code.substr(2));
      const double futures = static_cast<double>(Val(zj.RealData[row].prevClose)) / zj.NameTable[row].priceDivisor;
      SCOPED_TRACE(code);
      // A discount of a few per mille at most; a day before the expiry it is all but gone.
      EXPECT_LT(futures, index * 1.001);
      EXPECT_GT(futures, index * 0.95);
      if (code.substr(2) == "2612") {
        EXPECT_NEAR(futures, index, index * 0.0005);
      }
    }
    EXPECT_EQ(months, (std::vector<std::string>{"2612", "2701", "2703", "2706"}));
  }
  for (const char* product : {"IO", "HO"}) {
    std::vector<std::string> months;
    for (int row = 0; row < zj.InstrumentCount; ++row) {
      const std::string code = zj.NameTable[row].code;
      if (code.rfind(product, 0) == 0 && (months.empty() || months.back() != code.substr(2, 4)))
        months.push_back(code.substr(2, 4));
    }
    EXPECT_EQ(months, (std::vector<std::string>{"2612", "2701", "2702", "2703", "2706", "2709"})) << product;
  }
}

// The sessions and type names are the exchanges': the stock types under the names the typed
// commands look up, CFFEX's index futures from 09:30 and its treasury futures from 09:30 to
// 15:15, the night sessions of SHFE, DCE and CZCE, and every option the hours of its underlying.
TEST_F(DatedSet, TypesCarryTheExchangesNamesAndSessions) {
  const struct {
    int marketId;
    int typeCode;
    const char* name;  // null: any
    int open, close;   // the first session's open, the last one's close (minutes of the clock)
  } types[] = {
      {1000, 0, "SHSE1", 570, 900},     {1000, 1, "SHSE2", 570, 900},     {1000, 2, "SHSE3", 570, 900},
      {1000, 202, "SHSE8", 570, 900},   {1001, 0, "SZSE1", 570, 900},     {1001, 1, "SZSE2", 570, 900},
      {1001, 2, "SZSE3", 570, 900},     {1001, 3, "SZSE4", 570, 900},     {1001, 202, "SZSE10", 570, 900},
      {2300, 100, nullptr, 570, 900},   {2300, 102, nullptr, 570, 915},   {2300, 112, nullptr, 570, 900},
      {2000, 100, nullptr, 1260, 2340}, {2000, 110, nullptr, 1260, 2340}, {2200, 100, nullptr, 1260, 2340},
      {2200, 110, nullptr, 1260, 2340},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(std::to_string(t.marketId) + " type " + std::to_string(t.typeCode));
    const TMarketData& m = *FindMarketById(t.marketId);
    bool found = false;
    for (int i = 0; i < m.Info.typeCount; ++i) {
      const MKTTYPE& type = m.Info.types[i];
      if (type.typeCode != t.typeCode) continue;
      found = true;
      if (t.name) {
        EXPECT_STREQ(type.typeName, t.name);
      }
      ASSERT_GE(type.sessionCount, 1);
      EXPECT_EQ(Val(type.sessionOpen[0]), t.open);
      EXPECT_EQ(Val(type.sessionClose[type.sessionCount - 1]), t.close);
    }
    EXPECT_TRUE(found);
  }
  // SHFE's options: gold's to 02:30 as gold, copper's to 01:00 as copper.
  const TMarketData& qh = *FindMarketById(2100);
  for (int row = 0; row < qh.InstrumentCount; ++row) {
    const STKINFO& s = qh.NameTable[row];
    if (!IsOptionType(qh, s)) continue;
    const std::string code = s.code;
    const int under = qh.FindCodeIndex(code.substr(0, code.find('-')).c_str());
    ASSERT_GE(under, 0) << code;
    const MKTTYPE& mine = qh.Info.types[s.typeIndex];
    const MKTTYPE& theirs = qh.Info.types[qh.NameTable[under].typeIndex];
    EXPECT_EQ(Val(mine.sessionClose[0]), Val(theirs.sessionClose[0])) << code;
  }
}

// The history trades on the exchanges' calendars (the holidays of their annual notices), its
// volumes stay of one size day to day, bonds and indexes move as little as such rows do, and
// futures bars count turnover with the contract multiplier.
TEST_F(DatedSet, HistoryKeepsTheCalendarAndTheInstrumentsKind) {
  const CWorkdayMgr* calendar = CWorkdayMgr::Instance();
  ASSERT_NE(calendar, nullptr);
  const struct {
    bool foreign;
    int ymd;
  } closed[] = {{false, 20230123}, {false, 20230405}, {false, 20230622}, {false, 20231002}, {false, 20240212},
                {false, 20240404}, {false, 20240501}, {false, 20241007}, {false, 20250129}, {false, 20250602},
                {false, 20251008}, {false, 20260217}, {true, 20230704},  {true, 20241128},  {true, 20251225}};
  for (int market = 0; market < MarketCount; ++market) {
    const TMarketData& m = *MarketTable[market];
    const bool foreign = Val(m.Info.timeZone) != 8;
    for (const auto& c : closed) {
      if (c.foreign != foreign) continue;
      DateTimeRec date;
      date.year = c.ymd / 10000, date.month = c.ymd / 100 % 100, date.day = c.ymd % 100;
      EXPECT_FALSE(calendar->IsTradingDay(static_cast<uint8_t>(market), date)) << m.Info.shortName << " " << c.ymd;
    }
    for (int row = 0; row < std::min<int>(m.InstrumentCount, korlan::tools::kGenKLineInstruments); ++row) {
      const STKINFO& s = m.NameTable[row];
      SCOPED_TRACE(std::string(m.Info.shortName) + " " + s.code);
      const auto days = DayBars(tree.ReadFile("korlan/data/" + std::string(m.Info.shortName) + "/day/" + s.code + ".da2"));
      ASSERT_GT(days.size(), 500u);
      const int typeCode = m.Info.types[s.typeIndex].typeCode;
      const bool stockMarket = m.Info.marketKind == 0;
      // A day's move of its kind: bonds a fraction of a per cent, indexes about one.
      const double most = stockMarket && typeCode == 202 ? 0.006 : stockMarket && typeCode == 0 ? 0.035 : 0.05;
      double lowest = 1e300, highest = 0;
      for (size_t i = 0; i < days.size(); ++i) {
        DateTimeRec d;
        d.FromPacked(days[i].time);
        for (const auto& c : closed)
          if (c.foreign == foreign) {
            EXPECT_NE(d.year * 10000 + d.month * 100 + d.day, c.ymd);
          }
        lowest = std::min(lowest, days[i].volume), highest = std::max(highest, days[i].volume);
        if (!stockMarket) {
          // The day's average price (turnover over lots, multiplier and divisor) inside its range.
          const double average = days[i].amount / days[i].volume / s.multiplier * s.priceDivisor;
          EXPECT_GE(average, Val(days[i].low) * 0.999) << i;
          EXPECT_LE(average, Val(days[i].high) * 1.001) << i;
        }
        if (i == 0) continue;
        const double close = Val(days[i - 1].close);
        EXPECT_LT(std::abs(Val(days[i].close) - close) / close, most) << i;
        // No day trades many times the day before it.
        EXPECT_LT(days[i].volume / std::max(1.0, days[i - 1].volume), 4.0) << i;
      }
      EXPECT_LT(highest / lowest, 8.0);
    }
  }
}

TEST_F(DatedSet, BondsYieldWhatTheirCouponsMakeSensible) {
  int bonds = 0;
  const PackedTime today = MakePackedTime(2026, 12, 17);
  for (int market = 0; market < MarketCount; ++market) {
    TMarketData& m = *MarketTable[market];
    if (!m.Bonds) continue;
    for (int row = 0; row < m.InstrumentCount; ++row) {
      const BondInfo* bond = GetBondInfo(&m, row);
      const MKTTYPE* type = m.GetTypeEntry(&m.NameTable[row]);
      // The notional bonds the terminal makes for the treasury futures (no maturity) have a yield
      // rule of their own.
      if (!bond || !bond->code[0] || !type || type->typeCode == 102 || bond->maturityDate == 0) continue;
      SCOPED_TRACE(bond->code);
      const double price = Val(m.RealData[row].prevClose) / static_cast<double>(m.NameTable[row].priceDivisor);
      const double yield = BondYieldAt(*bond, price, today);
      EXPECT_GT(yield, 0.01) << price;
      EXPECT_LT(yield, 0.04) << price;
      ++bonds;
    }
  }
  EXPECT_GE(bonds, 6);
}

}  // namespace
