#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/market/calc_center.h"
#include "client/market/options_data_center.h"

struct OptionsDataTestPeer {
  static OptionsData& Add(OptionsDataCenter& c, const STKPTR& option, const STKPTR& underlying) {
    c.underlyingOfOption_[option] = underlying;
    c.optionsOfUnderlying_[underlying].insert(option);
    OptionsData& d = c.optionRecords_[option];
    d = OptionsData{};
    return d;
  }
  static void AddToSeries(OptionsDataCenter& c, const std::string& product, const std::string& series,
                          const STKPTR& option) {
    c.seriesOfProduct_[product].insert(series);
    c.optionsOfSeries_[product + "|" + series].insert(option);
  }
};

namespace {

// Options of market 2000 of the generated set, with prices set per case.
class OptionValuesTest : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    calc = static_cast<OptionsCalculator*>(CalcCenter::GetInstance()->GetCalculator(1));
    center = static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
    m = GetMarketIndex(2000);
    underlying = STKPTR(m, 0, 0);
    for (int row = 0; row < GetMarketData(m)->InstrumentCount && options.size() < 3; ++row) {
      if (GetMarketData(m)->NameTable[row].typeIndex == 1) options.push_back(STKPTR(m, 0, row));
    }
    ASSERT_EQ(options.size(), 3u);
  }
  void TearDown() override {
    DataCenter::ReleaseInstance();
    CalcCenter::ReleaseInstance();
    GeneratedSetTest::TearDown();
  }
  // Divisor, last price and both reference prices of the instrument.
  void SetPrice(const STKPTR& p, uint32_t divisor, int32_t last, int32_t ref = 0) {
    GetStkInfo(p)->priceDivisor = divisor;
    REALDATA& r = GetMarketData(p.market)->RealData[p.code];
    r.last = last;
    r.prevClose = r.prevSettle = ref;
  }

  OptionsCalculator* calc = nullptr;
  OptionsDataCenter* center = nullptr;
  int m = 0;
  STKPTR underlying;
  std::vector<STKPTR> options;
};

std::optional<double> Value(bool ok, double v) { return ok ? std::optional<double>(v) : std::nullopt; }

TEST_F(OptionValuesTest, DerivedValues) {
  using D = std::optional<double>;
  const D no;
  constexpr int32_t kMarker = INT32_MIN;
  struct Case {
    const char* what;
    uint32_t sDiv;
    int32_t sLast, sRef;
    uint32_t pDiv;
    int32_t pLast, pRef;
    int32_t strike, cp, ratio;
    D diff, intrinsic, time, leverage, premium;
    std::optional<int> moneyness;
  };
  const Case cases[] = {
      {"call", 100, 1250, 0, 100, 310, 0, 1000, -1, 1, 2.5, 2.5, 0.6, 12.5 / 3.1, 4.8, 1},
      {"put", 100, 1250, 0, 100, 310, 0, 1000, 1, 1, -2.5, 0.0, 3.1, 12.5 / 3.1, 44.8, -1},
      {"call below intrinsic", 100, 1250, 0, 100, 120, 0, 1000, -1, 1, 2.5, 2.5, 0.0, 12.5 / 1.2, -10.4, 1},
      {"ratio 10000 at the money", 100, 300, 0, 100, 15, 0, 300, -1, 10000, 0.0, 0.0, 0.15, 0.002, 0.0005, 0},
      {"ratio 0", 100, 300, 0, 100, 15, 0, 300, -1, 0, 0.0, 0.0, 0.15, no, no, 0},
      {"call premium", 10, 29, 0, 10, 1, 0, 30, -1, 1, -0.1, 0.0, 0.1, 29.0, (3.1 / 2.9 - 1) * 100, -1},
      {"put premium", 10, 29, 0, 10, 1, 0, 30, 1, 1, 0.1, 0.1, 0.0, 29.0, 0.0, 1},
      {"no side", 100, 1250, 0, 100, 310, 0, 1000, 0, 1, no, no, no, 12.5 / 3.1, no, std::nullopt},
      {"no strike", 100, 1250, 0, 100, 310, 0, 0, -1, 1, no, no, no, 12.5 / 3.1, no, std::nullopt},
      {"option price from reference", 100, 1250, 0, 100, 0, 310, 1000, -1, 1, 2.5, 2.5, 0.6, 12.5 / 3.1, 4.8, 1},
      {"underlying without price", 100, 0, 0, 100, 310, 0, 1000, -1, 1, no, no, no, no, no, std::nullopt},
      {"underlying divisor 0", 0, 1250, 0, 100, 310, 0, 1000, -1, 1, no, no, no, no, no, std::nullopt},
      {"option divisor 0", 100, 1250, 0, 0, 310, 0, 1000, -1, 1, no, no, no, no, no, std::nullopt},
      {"option price no value", 100, 1250, 0, 100, kMarker, 0, 1000, -1, 1, 2.5, 2.5, no, no, no, 1},
  };
  const STKPTR option = options[0];
  for (const Case& c : cases) {
    OptionsData& d = OptionsDataTestPeer::Add(*center, option, underlying);
    d.strikePrice = c.strike;
    d.callPut = c.cp;
    d.exerciseRatio = c.ratio;
    d.delta = 0.5;
    d.feedReceived = kFeedDelta;
    SetPrice(underlying, c.sDiv, c.sLast, c.sRef);
    SetPrice(option, c.pDiv, c.pLast, c.pRef);

    double v = -99;
    int money = -99;
    auto near = [&](const D& got, const D& want, const char* name) {
      ASSERT_EQ(got.has_value(), want.has_value()) << c.what << ": " << name;
      if (want) {
        EXPECT_NEAR(*got, *want, 1e-9) << c.what << ": " << name;
      }
    };
    bool ok = calc->GetIntrinsicDifference(option, v);
    near(Value(ok, v), c.diff, "difference");
    ok = calc->GetIntrinsicValue(option, v);
    near(Value(ok, v), c.intrinsic, "intrinsic");
    ok = calc->GetTimeValue(option, v);
    near(Value(ok, v), c.time, "time value");
    ok = calc->GetLeverage(option, v);
    near(Value(ok, v), c.leverage, "leverage");
    ok = calc->GetRealLeverage(option, v);
    near(Value(ok, v), c.leverage ? D(*c.leverage * 0.5) : no, "effective leverage");
    ok = calc->GetPremiumRate(option, v);
    near(Value(ok, v), c.premium, "premium");
    ok = calc->GetMoneyness(option, money);
    EXPECT_EQ(ok ? std::optional<int>(money) : std::nullopt, c.moneyness) << c.what;
  }
}

TEST_F(OptionValuesTest, NoRecordGivesNoValueAndLeavesOutputs) {
  const STKPTR option = options[0];
  SetPrice(underlying, 100, 1250);
  SetPrice(option, 100, 310);
  double v = 7;
  int i = 7;
  PackedTime t = 7;
  EXPECT_FALSE(calc->GetIntrinsicValue(option, v));
  EXPECT_FALSE(calc->GetLeverage(option, v));
  EXPECT_FALSE(calc->GetDelta(option, v));
  EXPECT_FALSE(calc->GetExerciseStyle(option, i));
  EXPECT_FALSE(calc->GetExpiryDate(option, t));
  EXPECT_EQ(v, 7);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(t, 7u);
  EXPECT_EQ(calc->GetCallPut(option), 0);
  EXPECT_EQ(calc->GetStrikePrice(option), 0);
  EXPECT_FALSE(calc->IsExpiryReceived(option));
  EXPECT_EQ(calc->GetStrikeLabel(option), "");
}

TEST_F(OptionValuesTest, RecordFieldsAreCopied) {
  OptionsData& d = OptionsDataTestPeer::Add(*center, options[0], underlying);
  d.exerciseStyle = 2;
  d.exerciseRatio = 10;
  d.exerciseStartDate = MakePackedTime(2026, 2, 1);
  d.exerciseEndDate = MakePackedTime(2026, 2, 9);
  d.vega = 0.25;
  d.impliedVolatility = 0.3;
  d.feedReceived = kFeedImpliedVolatility;
  int i = 0;
  double v = 0;
  PackedTime t = 0;
  EXPECT_TRUE(calc->GetExerciseStyle(options[0], i));
  EXPECT_EQ(i, 2);
  EXPECT_TRUE(calc->GetExerciseRatio(options[0], i));
  EXPECT_EQ(i, 10);
  EXPECT_TRUE(calc->GetExerciseStartDate(options[0], t));
  EXPECT_EQ(t, MakePackedTime(2026, 2, 1));
  EXPECT_TRUE(calc->GetExerciseEndDate(options[0], t));
  EXPECT_EQ(t, MakePackedTime(2026, 2, 9));
  EXPECT_TRUE(calc->GetVega(options[0], v));
  EXPECT_EQ(v, 0.25);
  EXPECT_TRUE(calc->GetImpliedVolatility(options[0], v));
  EXPECT_EQ(v, 0.3);
}

// A record the feed sent no implied volatility or Delta has no value for them (the boards show
// their mark, not 0.00); a feed write of either field gives it, a zero included.
TEST_F(OptionValuesTest, FeedFiguresHaveNoValueUntilTheFeedWritesThem) {
  const STKPTR option = options[0];
  OptionsData& d = OptionsDataTestPeer::Add(*center, option, underlying);
  d.strikePrice = 1000;
  d.callPut = -1;
  d.exerciseRatio = 1;
  SetPrice(underlying, 100, 1250);
  SetPrice(option, 100, 310);
  double v = 7;
  EXPECT_FALSE(calc->GetImpliedVolatility(option, v));
  EXPECT_FALSE(calc->GetDelta(option, v));
  EXPECT_FALSE(calc->GetRealLeverage(option, v));
  EXPECT_EQ(v, 7);
  EXPECT_TRUE(calc->GetLeverage(option, v)) << "the values of the prices stay";

  const double iv = 0.25, delta = 0;
  center->SetOptionsDataBytes(option, &iv, offsetof(OptionsData, impliedVolatility), 8);
  EXPECT_TRUE(calc->GetImpliedVolatility(option, v));
  EXPECT_EQ(v, 0.25);
  EXPECT_FALSE(calc->GetDelta(option, v));
  center->SetOptionsDataBytes(option, &delta, offsetof(OptionsData, delta), 8);
  EXPECT_TRUE(calc->GetDelta(option, v));
  EXPECT_EQ(v, 0);
}

TEST_F(OptionValuesTest, StrikeLabels) {
  struct Case {
    int32_t typeCode;
    const char* series;
    int32_t strike;
    uint32_t divisor;
    int32_t cp;
    const char* label;
  };
  const Case cases[] = {
      {112, "IO2001", 39000, 10, -1, "01C3900"}, {112, "IO2001", 39000, 10, 1, "01P3900"},
      {112, "X", 39000, 10, -1, "XC3900"},       {110, "sm2603", 39000, 10, -1, "C3900"},
      {110, "sm2603", 3950, 100, 1, "P39"},      {110, "sm2603", 39000, 10, 0, ""},
      {110, "sm2603", 39000, 0, -1, ""},
  };
  for (const Case& c : cases) {
    OptionsData& d = OptionsDataTestPeer::Add(*center, options[0], underlying);
    d.typeCode = c.typeCode;
    SetOptionsText(d.seriesCode, c.series);
    d.strikePrice = c.strike;
    d.callPut = c.cp;
    GetStkInfo(options[0])->priceDivisor = c.divisor;
    EXPECT_EQ(calc->GetStrikeLabel(options[0]), c.label) << c.series << " " << c.strike << "/" << c.divisor;
  }
}

TEST_F(OptionValuesTest, SeriesExpiryPrefersTheFeedsDate) {
  for (size_t i = 0; i < options.size(); ++i) {
    OptionsData& d = OptionsDataTestPeer::Add(*center, options[i], underlying);
    d.expiryDate = MakePackedTime(2026, 3, static_cast<int>(i + 1));
    OptionsDataTestPeer::AddToSeries(*center, "sm", "sm2603", options[i]);
  }
  PackedTime t = 0;
  ASSERT_TRUE(calc->GetSeriesExpiryDate("sm", "sm2603", t));
  EXPECT_EQ(t, MakePackedTime(2026, 3, 1));  // none from the feed: the first option's
  center->GetOptionsData(options[2])->expiryReceived = 1;
  ASSERT_TRUE(calc->GetSeriesExpiryDate("sm", "sm2603", t));
  EXPECT_EQ(t, MakePackedTime(2026, 3, 3));
  EXPECT_FALSE(calc->GetSeriesExpiryDate("sm", "sm2699", t));
  EXPECT_FALSE(calc->GetSeriesExpiryDate("zz", "sm2603", t));

  // The forwarders answer from the same maps.
  EXPECT_EQ(calc->GetOptionName(options[1]), "sm|sm2603");
  EXPECT_EQ(calc->GetOptionName(underlying), "");
  EXPECT_EQ(calc->FindOption("sm", "sm2603"), GetStkInfo(underlying));
  EXPECT_EQ(calc->GetSeries("sm", "sm2603").size(), 3u);
  EXPECT_EQ(calc->GetExpiryList("sm"), std::vector<std::string>{"sm2603"});
  EXPECT_EQ(calc->GetUnderlyingList(), std::vector<std::string>{"sm"});
  EXPECT_TRUE(calc->IsOption(options[0]));
  EXPECT_FALSE(calc->IsOption(underlying));
  EXPECT_TRUE(calc->IsUnderlying(underlying));
  EXPECT_EQ(calc->GetUnderlying(options[0]), GetStkInfo(underlying));
  EXPECT_EQ(calc->GetUnderlying(underlying), nullptr);
}

TEST_F(OptionValuesTest, MarketsWithOptionTypes) {
  const std::pair<uint16_t, bool> cases[] = {{2000, true},  {2100, true},  {2200, true},  {2300, true},
                                             {1000, false}, {1001, false}, {3100, false}, {9999, false}};
  for (const auto& [id, has] : cases) EXPECT_EQ(calc->MarketHasOptions(id), has) << id;
}

}  // namespace
