// The generated data set against the terminal's own reading of it: bar files as a real feed
// would leave them, the notional-bond contracts in place, and one set of bytes per seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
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
  EXPECT_EQ(h, 3619684875586472136u) << h;
}

// A set made for the run's day: its bars end on the trading day before, its contracts and
// options trade on the day, its prices move as such instruments do and its bonds yield what
// their coupons make sensible.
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
  // never below its intrinsic value at the underlying's close, and put-call parity holds.
  const TMarketData& sh = *FindMarketById(1000);
  const int index = sh.FindCodeIndex("000300");
  ASSERT_GE(index, 0);
  const double spot = Val(sh.RealData[index].prevClose) / sh.NameTable[index].priceDivisor;
  for (char side : {'C', 'P'}) {
    double previous = side == 'C' ? 1e18 : 0;
    int strikes = 0;
    for (int row = 0; row < zj.InstrumentCount; ++row) {
      const std::string code = zj.NameTable[row].code;
      if (code.rfind(std::string("IO2701-") + side + "-", 0) != 0) continue;
      const double strike = std::atof(code.c_str() + 9);
      const double premium = Val(zj.RealData[row].prevClose) / zj.NameTable[row].priceDivisor;
      SCOPED_TRACE(code);
      if (side == 'C') {
        EXPECT_GE(premium + 0.1, std::max(0.0, spot - strike));
        EXPECT_LT(premium, previous);
      } else {
        EXPECT_GT(premium, previous);
        const int call = zj.FindCodeIndex(("IO2701-C-" + code.substr(9)).c_str());
        ASSERT_GE(call, 0);
        const double c = Val(zj.RealData[call].prevClose) / zj.NameTable[call].priceDivisor;
        // C - P = S - K e^(-rT), a month and a day at most to expiry.
        EXPECT_NEAR(c - premium, spot - strike * std::exp(-0.02 * 33 / 365.0), strike * 0.0005 + 0.2);
      }
      previous = premium;
      ++strikes;
    }
    EXPECT_GE(strikes, 5) << side;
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
