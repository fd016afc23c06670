// The generated data set against the terminal's own reading of it: bar files as a real feed
// would leave them, the notional-bond contracts in place, and one set of bytes per seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "client/foundation/workday_mgr.h"
#include "client/market/kline_files.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/market_test_support.h"
#include "client/market/tick_trend_files.h"
#include "platform/testing/packed_value.h"
#include "tools/market_gen/gen_intraday.h"
#include "tools/market_gen/gen_klines.h"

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
  EXPECT_EQ(h, 3677824212385795249u) << h;
}

}  // namespace
