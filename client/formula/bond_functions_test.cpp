/*
 * Runs one-line formulas on a small fixture market and compares each result with fixed figures or
 * with the bond model called directly. Cases go through At, which takes the calculated instrument
 * and the formula and, where needed, the bar's close, settlement and time. The groups cover the
 * data numbers, the choice of instrument and price, expiry counted from a pinned clock, and expiry
 * counted from the bar's own date.
 */
#include "client/formula/bond_functions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/formula/formula_market_fixture.h"
#include "client/market/bonds.h"
#include "platform/win32/time.h"

namespace {

using namespace formula_testing;

using BondFunctionsTest = SmallMarketSetTest;

TEST_F(BondFunctionsTest, BondFiguresByDataNumber) {
  const BondInfo& bond = *GetBondInfo(MarketTable[0], 1);
  double duration = 0, convexity = 0;
  CalcBondFigures(bond, 100, 0, &duration, &convexity);
  // A duration of 0 would let the row for number 23 match a function that answers 0, so the model
  // must first give a real figure.
  ASSERT_GT(duration, 0);
  // The fraction of a data number is dropped: 21.9 gives the net price 100 as 21 does, where
  // rounding would give the yield of 22.
  struct Case {
    const char* formula;
    double expected;
  } cases[] = {
      {"A:BONDSINFO(2);", 20100601},  {"A:BONDSINFO(3);", 20100615},
      {"A:BONDSINFO(4);", 20300615},  {"A:BONDSINFO(5);", 20},
      {"A:BONDSINFO(6);", 99.5},      {"A:BONDSINFO(7);", 100},
      {"A:BONDSINFO(8);", 3.5},       {"A:BONDSINFO(9);", 5000},
      {"A:BONDSINFO(10);", 2},        {"A:BONDSINFO(11);", 1},
      {"A:BONDSINFO(20);", 101.25},   {"A:BONDSINFO(21);", 100},
      {"A:BONDSINFO(21.9);", 100},    {"A:BONDSINFO(22);", CalcBondYield(bond, 100) * 100},
      {"A:BONDSINFO(23);", duration}, {"A:BONDSINFO(24);", convexity},
      {"A:BONDSINFO(25);", 0.07},     {"A:BONDSINFO(33);", 1.5},
      {"A:BONDSINFO(35);", 3.5},      {"A:BONDSINFO(40);", 0.98},
      {"A:BONDSINFO(43);", 1.01},     {"A:BONDSINFO(1);", 0},
      {"A:BONDSINFO(12);", 0},        {"A:BONDSINFO(44);", 0},
      {"A:BONDSINFO2('',4);", 20300615},
      {"A:BONDYIELD;", CalcBondYield(bond, 100) * 100},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.expected, At("019610", c.formula), 1e-6) << c.formula;
  // The BONDYIELD row takes its expected value from the same model, and two zeros would agree;
  // this rules that out.
  EXPECT_NE(0, At("019610", "A:BONDYIELD;"));
}

TEST_F(BondFunctionsTest, InstrumentAndPriceChoice) {
  struct Case {
    const char* code;  // the calculated instrument
    const char* formula;
    // Prices are in hundredths: a close of 9700 comes back from BONDSINFO(21) as 97.
    int close, settle;
    double expected;
  } cases[] = {
      {"600000", "A:BONDSINFO2('019610',7);", 10000, 0, 100},  // another instrument's bond
      {"600000", "A:BONDSINFO(4);", 10000, 0, 0},              // no bond data
      {"600000", "A:BONDSINFO2('600000',4);", 10000, 0, 0},
      {"600000", "A:BONDSINFO2('NOSUCH',4);", 10000, 0, 0},
      {"600000", "A:BONDSINFO2(C,4);", 10000, 0, 0},  // not a quoted text
      {"600000", "A:BONDYIELD;", 10000, 0, 0},
      // Futures-like types take the settlement first, the close when it is 0.
      {"TF1509", "A:BONDSINFO(21);", 9700, 9800, 98},
      {"TF1509", "A:BONDSINFO(21);", 9700, 0, 97},
      {"019610", "A:BONDSINFO(21);", 9700, 9800, 97},
      // Bond futures are valued through the notional bond, at the close for BONDYIELD.
      {"TF1509", "A:BONDYIELD;", 9700, 9800, NotionalBondYield(97) * 100},
      {"TF1509", "A:BONDSINFO(22);", 9700, 9800, NotionalBondYield(98) * 100},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(c.expected, At(c.code, c.formula, c.close, c.settle), 1e-9)
        << c.code << " " << c.formula;
  }
}

TEST_F(BondFunctionsTest, ExpiryOfContractsAndBonds) {
  SYSTEMTIME utc{};
  utc.wYear = 2015, utc.wMonth = 6, utc.wDay = 18, utc.wHour = 4;
  // DAYSTOEXPIRED counts from today, so the clock is pinned before a formula runs. On 18 June,
  // IF1506 has 2 days left, since both today and the 19th count. The bond gives 5000, the figure
  // of BONDSINFO(9), although its 2030 maturity is 5476 calendar days away: that count comes from
  // the bond data.
  kwin::testing::TestClock clock(utc, 480);
  struct Case {
    const char* code;
    const char* formula;
    double expected;
  } cases[] = {
      {"600000", "A:EXPIREDATE('IF1506');", 20150619},  // third Friday
      {"IF1506", "A:EXPIREDATE('');", 20150619},
      {"600000", "A:EXPIREDATE('TF1509');", 20150911},  // from the calendar, not bond data
      {"600000", "A:EXPIREDATE('CU1509');", 20150914},  // tenth trading day, exchange code
      {"600000", "A:EXPIREDATE('019610');", 20300615},  // a bond's maturity
      {"600000", "A:EXPIREDATE('600000');", 0},
      {"600000", "A:EXPIREDATE(1);", 0},
      {"600000", "A:DAYSTOEXPIRED('IF1506');", 2},
      {"600000", "A:DAYSTOEXPIRED('019610');", 5000},
      {"600000", "A:DAYSTOEXPIRED('600000');", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, At(c.code, c.formula)) << c.formula;
  utc.wDay = 19;
  clock.SetUtc(utc);
  EXPECT_EQ(1, At("600000", "A:DAYSTOEXPIRED('IF1506');")) << "on the last trading day";
}

// The bar's date decides, not today's. From 10 March to 19 June 2015 is 101 days, and counting
// both ends gives 102. Bars after the June 2015 expiry get the June 2016 date, so the year written
// in IF1506 does not fix the result.
TEST_F(BondFunctionsTest, HistoricExpiryOfTheBarsContract) {
  struct Case {
    const char* code;
    PackedTime bar;
    double date, days;
  } cases[] = {
      {"IF1506", MakePackedTime(2015, 3, 10), 20150619, 102},
      {"IF1506", MakePackedTime(2015, 6, 10), 20150619, 10},
      {"IF1506", MakePackedTime(2015, 6, 19), 20150619, 1},
      {"IF1506", MakePackedTime(2015, 6, 20), 20160617, 363},  // past this year's expiry
      {"IF1506", MakePackedTime(2015, 7, 1), 20160617, 352},   // month already past
      {"IF1506", MakePackedTime(1999, 3, 1), 0, 0},
      {"IFC06", MakePackedTime(2015, 3, 10), 0, 0},  // three-letter product prefix
      {"019610", MakePackedTime(2015, 3, 10), 0, 0},  // market without exchange codes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.date, At(c.code, "A:HISEXPDATE;", 10000, 0, c.bar)) << c.code << " " << c.bar;
    EXPECT_EQ(c.days, At(c.code, "A:HISEXPDAYS;", 10000, 0, c.bar)) << c.code << " " << c.bar;
  }
}

}  // namespace
