#include "client/market/bonds.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/market_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/time.h"
#include "tools/market_gen/gen_bonds.h"

using kwin::testing::Val;

namespace {

using namespace market_testing;

constexpr PackedTime Day(int y, int m, int d) { return MakePackedTime(y, m, d); }

BondInfo MakeBond(uint8_t kind, uint32_t valueDate, uint32_t maturity, float coupon, uint8_t perYear,
                  float face = 100.0f) {
  BondInfo b{};
  std::strcpy(b.code, "019610");
  b.marketId = 1000;
  b.interestKind = kind;
  b.valueDate = valueDate;
  b.maturityDate = maturity;
  b.couponRate = coupon;
  b.couponsPerYear = perYear;
  b.faceValue = face;
  return b;
}

// Local clock at 12:00 of the date (UTC+8).
SYSTEMTIME Utc(int y, int m, int d) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wHour = 4;
  return st;
}

TEST(BondDays, CountsIn365DayYears) {
  // Expected: day of the 365-day year (Jan 31, Feb 28, ...) of b minus that of a, + 365 a year.
  struct Case {
    uint32_t a, b;
    int packed;  // DaysBetweenYmdPacked
    int ymd;     // DaysBetweenYmd
  } cases[] = {
      {20160228, 20160301, 1, 1},      // 29 February does not count
      {20160229, 20160301, 1, 1},      // taken as the 28th
      {20150310, 20150310, 0, 0},      // same date
      {20140615, 20150310, 268, 268},  // 365 - 166 + 69
      {20101231, 20130101, 731, 731},  // 1 + 365 + 365
      {20150310, 20150301, -1, 0},     // reversed
      {20150230, 20150301, -1, -1},    // no 30 February
      {20151301, 20160101, -1, -1},    // month 13
      {20150100, 20150101, -1, -1},    // day 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
    EXPECT_EQ(DaysBetweenYmdPacked(c.a, c.b), c.packed);
    EXPECT_EQ(DaysBetweenYmd(c.a, c.b), c.ymd);
    if (c.packed >= 0) {
      const PackedTime pa = Day(c.a / 10000, c.a / 100 % 100, c.a % 100);
      const PackedTime pb = Day(c.b / 10000, c.b / 100 % 100, c.b % 100);
      EXPECT_EQ(DaysBetween(pa, pb), c.packed);
      EXPECT_EQ(DaysBetween(pb, pa), 0);
    }
  }
}

TEST(BondDays, NextPackedMonth) {
  struct Case {
    PackedTime in, out;
  } cases[] = {
      {Day(2015, 1, 31), Day(2015, 2, 28)},
      {Day(2016, 1, 31), Day(2016, 2, 29)},  // leap year
      {Day(2015, 12, 15), Day(2016, 1, 15)},
      {MakePackedTime(2015, 3, 31, 10, 5), MakePackedTime(2015, 4, 30, 10, 5)},
      {Day(2015, 13, 1), Day(2015, 13, 1)},                          // invalid month stays
      {Day(2015, 3, 0), Day(2015, 3, 0)},                            // day 0 stays
      {MakePackedTime(2015, 3, 1, 24, 0), MakePackedTime(2015, 3, 1, 24, 0)},  // trading hour stays
  };
  for (const auto& c : cases) {
    PackedTime t = c.in;
    NextPackedMonth(t);
    EXPECT_EQ(t, c.out) << std::hex << c.in;
  }
}

TEST(BondDates, LastAndNextCoupon) {
  struct Case {
    const char* what;
    uint32_t valueDate;
    uint8_t perYear;
    PackedTime today;
    int32_t last, next;          // as dates
    int32_t lastDays, nextDays;  // as day counts
  } cases[] = {
      {"yearly", 20100615, 1, Day(2015, 3, 10), 20140615, 20150615, 268, 97},
      // On a coupon day the last coupon is the one before it.
      {"on a coupon day", 20100615, 1, Day(2015, 6, 15), 20140615, 20150615, 365, 0},
      {"on the value date", 20150310, 1, Day(2015, 3, 10), 20150310, 20160310, 0, 365},
      {"before the value date", 20160101, 1, Day(2015, 3, 10), 0, 0, 0, 0},
      // Issued on the 31st: the coupon falls on the last day of shorter months, and back on the
      // 31st in longer ones; the next coupon is one step after the last (29 February 2016).
      {"31st, shorter month", 20140831, 2, Day(2015, 3, 10), 20150228, 20150828, 10, 171},
      {"31st, longer month", 20140831, 2, Day(2015, 9, 10), 20150831, 20160229, 10, 171},
      // Hour 25 of the trading clock is 01:00 of the next day.
      {"trading hour", 20100615, 1, MakePackedTime(2015, 3, 9, 25, 0), 20140615, 20150615, 268, 97},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BondInfo b = MakeBond(2, c.valueDate, 20300101, 3.0f, c.perYear);
    const int32_t last = LastCouponDate(b, c.today, 1);
    EXPECT_EQ(last, c.last);
    EXPECT_EQ(LastCouponDate(b, c.today, 0), c.lastDays);
    EXPECT_EQ(NextCouponDate(static_cast<uint32_t>(last), b, c.today, 1), c.next);
    EXPECT_EQ(NextCouponDate(static_cast<uint32_t>(last), b, c.today, 0), c.nextDays);
  }
  // Without coupons per year: the value date and the maturity themselves.
  BondInfo once = MakeBond(1, 20140615, 20160615, 3.0f, 0);
  EXPECT_EQ(LastCouponDate(once, Day(2015, 3, 10), 1), 20140615);
  EXPECT_EQ(LastCouponDate(once, Day(2015, 3, 10), 0), 268);
  EXPECT_EQ(NextCouponDate(20140615, once, Day(2015, 3, 10), 1), 20160615);
  EXPECT_EQ(NextCouponDate(20140615, once, Day(2015, 3, 10), 0), 365 + 97);
  once.code[0] = 0;
  EXPECT_EQ(LastCouponDate(once, Day(2015, 3, 10), 1), 0);
  EXPECT_EQ(NextCouponDate(20140615, once, Day(2015, 3, 10), 1), 0);
}

TEST(BondFigures, DerivedByInterestKind) {
  struct Case {
    const char* what;
    BondInfo bond;
    PackedTime today;
    int full;
    uint32_t last, next;
    int32_t toMaturity;
    uint32_t accruedDays, toNext, count;
    double accrued, value;
  } cases[] = {
      // Accrued: 3.5 x 100 x 0.01 x 268 / 365 = 2.569863; days to maturity 5 x 365 + 97 = 1922.
      // Value: 3.5 x t0 / 1.035^t0 + 103.5 / 1.035^(t0 + 1), t0 = 97 / 365, = 100.011609.
      {"periodic", MakeBond(2, 20100615, 20200615, 3.5f, 1), Day(2015, 3, 10), 1, 20140615, 20150615, 1922, 268,
       97, 0, 2.569863, 100.011609},
      // Matures before the next coupon: no next coupon, no value; accrued up to today.
      {"last period", MakeBond(2, 20100615, 20150401, 3.5f, 1), Day(2015, 3, 10), 1, 20140615, 0, 22, 268, 0, 0,
       2.569863, 0},
      // Principal and interest at maturity: 3 x 100 x 365 / 365 x 0.01 = 3; 730 days left.
      {"at maturity", MakeBond(1, 20240101, 20270101, 3.0f, 0), Day(2025, 1, 1), 1, 20240101, 20270101, 730, 365,
       730, 1, 3.0, 0},
      // Discount bond: only the days to maturity, Jan 1 to Jul 1 = 181.
      {"discount", MakeBond(0, 20240101, 20250701, 0.0f, 0), Day(2025, 1, 1), 1, 0, 0, 181, 0, 0, 0, 0, 0},
      {"not full", MakeBond(2, 20100615, 20200615, 3.5f, 1), Day(2015, 3, 10), 0, 0, 0, 1922, 0, 0, 0, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    BondInfo b = c.bond;
    std::memset(b.reserved, 0xAB, sizeof b.reserved);
    b.accruedInterest = 99;
    DeriveBondFigures(b, c.today, c.full);
    EXPECT_EQ(Val(b.lastCouponDate), c.last);
    EXPECT_EQ(Val(b.nextCouponDate), c.next);
    EXPECT_EQ(Val(b.daysToMaturity), c.toMaturity);
    EXPECT_EQ(Val(b.daysAccrued), c.accruedDays);
    EXPECT_EQ(Val(b.daysToNextCoupon), c.toNext);
    EXPECT_EQ(Val(b.couponCount), c.count);
    EXPECT_NEAR(b.accruedInterest, c.accrued, 1e-6);
    EXPECT_NEAR(b.valueAtCoupon, c.value, 1e-5);
    for (uint8_t r : b.reserved) ASSERT_EQ(r, 0);
  }
  BondInfo zeroPerYear = MakeBond(2, 20100615, 20200615, 3.5f, 0);
  DeriveBondFigures(zeroPerYear, Day(2015, 3, 10), 1);
  EXPECT_EQ(zeroPerYear.couponsPerYear, 1);
  EXPECT_EQ(Val(zeroPerYear.nextCouponDate), 20150615u);
}

TEST(BondCalc, PresentValue) {
  struct Case {
    double face, coupon, yield;
    int days, perYear, count;
    double value;
  } cases[] = {
      // 4 x 1 / 1.04 + 104 / 1.04^2 = 3.846154 + 96.153846
      {100, 4, 0.04, 365, 1, 0, 100.0},
      // + 4 / 1.04^2 at t1 = 2, the final flow at t = 3
      {100, 4, 0.04, 365, 1, 3, 100.0},
      // t0 = 0: only 102.5 / 1.025^(2 x 0.5)
      {100, 5, 0.05, 0, 2, 0, 100.0},
      // 6 / 1.1 + 106 / 1.21
      {100, 6, 0.10, 365, 1, 0, 93.057851},
      // b = 1.04: 3 / 1.04 (t 0.5) + 3 / 1.04^2 (t 1) + 103 / 1.04^3 (t 1.5)
      {100, 6, 0.08, 0, 2, 4, 97.224909},
      {100, 0.00005, 0.04, 365, 1, 3, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(BondPresentValue(c.face, c.coupon, c.yield, c.days, c.perYear, c.count), c.value, 1e-5)
        << c.coupon << " " << c.yield << " " << c.count;
  }
}

TEST(BondCalc, YieldAtPrice) {
  struct Case {
    const char* what;
    BondInfo bond;
    PackedTime today;
    double price, yield;
  } cases[] = {
      // (100 / 98)^(365 / 182) - 1
      {"discount", MakeBond(0, 20240101, 20250702, 0, 0), Day(2025, 1, 1), 98, 0.0413484070},
      // D = 0: (100 / 99.99)^365 - 1
      {"discount due", MakeBond(0, 20240101, 20250101, 0, 0), Day(2025, 1, 1), 99.99, 0.0371761970},
      // ((365 / 365 x 5 + 100) / 100)^(365 / 365) - 1
      {"at maturity", MakeBond(1, 20240101, 20260101, 5, 0), Day(2025, 1, 1), 100, 0.05},
      {"at maturity, no coupon", MakeBond(1, 20240101, 20260101, 0, 0), Day(2025, 1, 1), 100, 0},
      // One coupon left, d = 364: ((364 / 365 x 4 + 100) / 101)^(365 / 364) - 1
      {"one coupon", MakeBond(2, 20200615, 20260615, 4, 1), Day(2025, 6, 16), 101, 0.0296769645},
      // Four steps to maturity, d = 0: 4 / (1+y) + 4 / (1+y)^2 + 104 / (1+y)^3 = P; at par y is
      // the coupon, at 95 y = 0.0586591 (the same equation solved by bisection to 1e-15).
      {"par", MakeBond(2, 20200615, 20280615, 4, 1), Day(2025, 6, 15), 100, 0.04},
      {"below par", MakeBond(2, 20200615, 20280615, 4, 1), Day(2025, 6, 15), 95, 0.0586591028},
      // Maturity between coupon dates: the step past it does not count, three steps remain:
      // 4 / (1+y) + 104 / (1+y)^2 = 95 gives y = 0.0675611 (bisection to 1e-15).
      {"between coupons", MakeBond(2, 20200615, 20280301, 4, 1), Day(2025, 6, 15), 95, 0.0675611387},
      {"no last coupon", MakeBond(2, 20260101, 20280615, 4, 1), Day(2025, 6, 15), 95, 0},
      {"no price", MakeBond(0, 20240101, 20250701, 0, 0), Day(2025, 1, 1), 0.000001, 0},
      {"unknown kind", MakeBond(7, 20240101, 20250701, 3, 1), Day(2025, 1, 1), 98, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    BondInfo b = c.bond;
    DeriveBondFigures(b, c.today, 1);
    EXPECT_NEAR(BondYieldAt(b, c.price, c.today), c.yield, 2e-6);
  }
}

TEST(BondCalc, NotionalBond) {
  // 3 / 1.03 + ... + 103 / 1.03^5 = 100 at the coupon rate.
  EXPECT_NEAR(NotionalBondPrice(100, 3, 0.03), 100.0, 1e-9);
  EXPECT_NEAR(NotionalBondYield(100), 0.03, 1e-6);
  // The five-year 3% equation solved for 95 by bisection to 1e-15: 0.0412715.
  EXPECT_NEAR(NotionalBondYield(95), 0.0412715040, 2e-6);
  EXPECT_EQ(NotionalBondYield(0.000001), 0);
  EXPECT_NEAR(CalcNotionalBondYield(BondInfo{}, 100), 0.03, 1e-6);
}

TEST(BondCalc, DurationAndConvexity) {
  kwin::testing::TestClock clock(Utc(2025, 6, 15), 480);
  struct Case {
    const char* what;
    BondInfo bond;
    double price;
    int notional;
    int result;
    double duration, convexity;
  } cases[] = {
      // y = 0.03, w_k = 3 / 1.03^k (k 1-4), w_5 = 103 / 1.03^5, sum w = 100:
      // D = sum(w t) / 1.03 / 100 = 4.579707, C = sum((t + 1) w t) / 1.03^2 / 100 = 26.152393.
      {"notional", MakeBond(2, 20200615, 20280615, 3, 1), 100, 1, 1, 4.5797072, 26.1523930},
      // y = 0.04, d0 = 0 (w0 = 0), flows 4 / 1.04 at 1, 4 / 1.04^2 at 2, 104 / 1.04^3 at 3:
      // D = 2.775091, C = 10.533923.
      {"par", MakeBond(2, 20200615, 20280615, 4, 1), 100, 0, 1, 2.7750910, 10.5339230},
      {"no coupon", MakeBond(2, 20200615, 20280615, 0, 1), 100, 0, 0, 0, 0},
      {"no price", MakeBond(2, 20200615, 20280615, 4, 1), 0.000001, 0, 0, 0, 0},
      {"no last coupon", MakeBond(2, 20260101, 20280615, 4, 1), 95, 0, 0, 0, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    BondInfo b = c.bond;
    DeriveBondFigures(b, Day(2025, 6, 15), 1);
    double d = -1, cv = -1;
    EXPECT_EQ(CalcBondFigures(b, c.price, c.notional, &d, &cv), c.result);
    EXPECT_NEAR(d, c.duration, 1e-4);
    EXPECT_NEAR(cv, c.convexity, 1e-3);
  }
  BondInfo b = MakeBond(2, 20200615, 20280615, 4, 1);
  DeriveBondFigures(b, Day(2025, 6, 15), 1);
  EXPECT_NEAR(CalcBondYield(b, 100), 0.04, 2e-6);
}

TEST(ContractExpiry, ByMarketAndCode) {
  DestroyMarketTables();  // no market: the weekday calendar
  struct Case {
    int market;
    const char* code;
    int option;
    PackedTime expiry;
  } cases[] = {
      {2300, "IF1506", 0, Day(2015, 6, 19)},  // third Friday (Fridays 5, 12, 19)
      {2300, "ih1506", 0, Day(2015, 6, 19)},
      {2300, "TF1509", 0, Day(2015, 9, 11)},  // second Friday (4, 11)
      {2300, "IC1506", 0, Day(2015, 6, 1)},   // 31 May is a Sunday: the next trading day
      {2300, "IO1506", 1, Day(2015, 6, 19)},
      {2300, "HO2301", 1, Day(2023, 1, 20)},  // Fridays 6, 13, 20
      {2300, "IF1506", 1, Day(2015, 6, 1)},   // other options: n 0
      {2100, "m1509", 0, Day(2015, 9, 14)},   // tenth trading day: 1-4, 7-11, 14
      {2101, "m1509", 1, Day(2015, 8, 21)},   // 15th trading day of August: 3-7, 10-14, 17-21
      {2000, "cu1509", 0, Day(2015, 9, 15)},  // the 15th, a Tuesday
      {2000, "cu1508", 0, Day(2015, 8, 17)},  // 15 August is a Saturday
      {2001, "FU1509", 0, Day(2015, 8, 31)},  // last trading day before the 1st
      {2000, "fu1511", 0, Day(2015, 10, 30)},
      {2000, "cu1509", 1, Day(2015, 8, 25)},  // 5th back from 1 Sep: 31, 28, 27, 26, 25
      {2200, "i1509", 0, Day(2015, 9, 14)},
      {2200, "TC1509", 0, Day(2015, 9, 7)},   // fifth: 1-4, 7
      {2201, "i1509", 1, Day(2015, 7, 31)},   // last trading day before 1 August (a Saturday)
      {9999, "x1509", 0, Day(2015, 9, 1)},
      {2300, "IF15", 0, Day(2015, 0, 1)},     // no month: the start date as it is
      {2300, "IF1513", 0, Day(2015, 13, 1)},
      {2300, "ABC1506", 0, 0},               // first digit too far in
      {2300, "IF", 0, 0},
      {2300, "", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetContractExpiry(c.market, c.code, c.option), c.expiry) << c.market << " " << c.code << " " << c.option;
  }
  EXPECT_EQ(GetContractExpiry(2300, nullptr, 0), 0u);
}

// ---- With a generated market set ----

class BondLoadTest : public GeneratedSetTest {
 protected:
  // The generated set has bond files of its own; these tests start without them.
  void RemoveGeneratedBondFiles() {
    std::remove(tree.Path("korlan/cfg/BondsInfo.dat").c_str());
    std::remove(tree.Path("korlan/cfg/BondValue.dat").c_str());
  }
  static std::string Record(int16_t market, const char* code, uint8_t kind, uint32_t valueDate, uint32_t maturity,
                            float coupon, uint8_t perYear) {
    BondInfo b{};
    b.marketId = market;
    std::strncpy(b.code, code, sizeof b.code);
    b.interestKind = kind;
    b.valueDate = valueDate;
    b.maturityDate = maturity;
    b.faceValue = 100;
    b.couponRate = coupon;
    b.couponsPerYear = perYear;
    return std::string(reinterpret_cast<const char*>(&b), kBondFileRecordSize);
  }
  static std::string Value(int16_t market, const char* code, uint8_t fill) {
    std::string r(kBondValueRecordSize, static_cast<char>(fill));
    std::memcpy(&r[0], &market, 2);
    std::memset(&r[2], 0, 21);
    std::memcpy(&r[2], code, std::strlen(code));
    return r;
  }
  // Rows of every market whose bond record has any non-zero byte.
  static std::vector<std::string> RowsWithBonds() {
    std::vector<std::string> out;
    for (int m = 0; m < MarketCount; ++m) {
      TMarketData* market = MarketTable[m];
      for (int row = 0; row < market->InstrumentCount; ++row) {
        const BONDREC& r = market->Bonds[row];
        for (uint8_t byte : r.bytes) {
          if (byte) {
            out.push_back(std::string(market->Info.shortName) + ":" + market->NameTable[row].code);
            break;
          }
        }
      }
    }
    return out;
  }
};

TEST_F(BondLoadTest, GeneratedBondsLoadThroughTheLoader) {
  std::string error;
  ASSERT_TRUE(korlan::tools::GenerateBonds(kSeed, tree.Path("korlan"), &error)) << error;
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[Flexibility]\r\nTF03=IF2603\r\n"));
  kwin::testing::TestClock clock(Utc(2026, 2, 18), 480);
  ASSERT_EQ(Load(), 0);

  const std::string info = tree.ReadFile("korlan/cfg/BondsInfo.dat");
  const std::string values = tree.ReadFile("korlan/cfg/BondValue.dat");
  ASSERT_GT(info.size(), 0u);
  ASSERT_EQ(info.size() % kBondFileRecordSize, 0u);
  ASSERT_EQ(values.size() / kBondValueRecordSize, info.size() / kBondFileRecordSize);
  // Both stock exchanges list bonds; every bond row has its terms.
  int bondRows = 0;
  for (int m : {kSH, kSZ}) {
    TMarketData* market = GetMarketData(m);
    for (int row = 0; row < market->InstrumentCount; ++row)
      bondRows += market->IsBondType(market->NameTable[row].typeIndex);
  }
  EXPECT_EQ(static_cast<size_t>(bondRows), info.size() / kBondFileRecordSize);

  std::set<int> marketsListed;
  for (size_t at = 0; at < info.size(); at += kBondFileRecordSize) {
    BondInfo expected{};
    std::memcpy(&expected, info.data() + at, kBondFileRecordSize);
    SCOPED_TRACE(expected.code);
    marketsListed.insert(expected.marketId);
    TMarketData* market = GetMarketData(GetMarketIndex(expected.marketId));
    ASSERT_NE(market, nullptr);
    const int row = market->FindCodeIndex(expected.code);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(market->IsBondType(market->NameTable[row].typeIndex));
    DeriveBondFigures(expected, Day(2026, 2, 18), 1);
    EXPECT_EQ(std::memcmp(GetBondInfo(market, row), &expected, sizeof expected), 0);
    EXPECT_EQ(std::memcmp(&market->BondValues[row], values.data() + at / kBondFileRecordSize * kBondValueRecordSize,
                          kBondValueRecordSize),
              0);
  }
  EXPECT_EQ(marketsListed, (std::set<int>{1000, 1001}));
  // The notional bond of the futures contract expiring on Friday 20 March 2026, 30 days on.
  TMarketData* zj = GetMarketData(kZJ);
  const BondInfo* notional = GetBondInfo(zj, zj->FindCodeIndex("IF2603"));
  ASSERT_NE(notional, nullptr);
  EXPECT_EQ(Val(notional->daysToMaturity), 31);
  EXPECT_EQ(Val(notional->maturityDate), 0u);
  EXPECT_EQ(notional->interestKind, 2);
  EXPECT_EQ(notional->couponsPerYear, 1);
  EXPECT_EQ(Val(notional->faceValue), 100.0f);
  EXPECT_EQ(Val(notional->couponRate), 3.0f);
  EXPECT_EQ(Val(notional->term), 5.0f);
  EXPECT_EQ(Val(notional->marketId), 2300);
}

TEST_F(BondLoadTest, ShortAndForeignFiles) {
  RemoveGeneratedBondFiles();
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[Flexibility]\r\nTF03=IF2603\r\n"));
  ASSERT_EQ(Load(), 0);
  kwin::testing::TestClock clock(Utc(2015, 3, 10), 480);

  // No files: no bond terms, values or notional bonds.
  LoadBondsInfo();
  LoadBondValues();
  EXPECT_TRUE(RowsWithBonds().empty());

  const char* bond = GetMarketData(kSH)->NameTable[GetMarketData(kSH)->InstrumentCount - 1].code;
  std::string unterminated = Record(1000, "", 2, 20100615, 20200615, 3.5f, 1);
  std::memset(&unterminated[2], '1', 21);
  const std::string info = Record(1000, bond, 2, 20100615, 20200615, 3.5f, 1) +
                           Record(9999, bond, 2, 20100615, 20200615, 3.5f, 1) +  // unknown market
                           Record(1000, "999999", 2, 20100615, 20200615, 3.5f, 1) +  // unknown code
                           unterminated +
                           Record(2300, "if2606", 1, 20240101, 20270101, 3.0f, 0) +  // code case ignored
                           Record(1000, "000001", 0, 20240101, 20250701, 0, 0).substr(0, 60);  // cut short
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/BondsInfo.dat", info));
  LoadBondsInfo();
  // The notional bonds of the other Flexibility defaults, whose contracts the set lists, too.
  EXPECT_EQ(RowsWithBonds(), (std::vector<std::string>{std::string("SH:") + bond, "ZJ:IF2603", "ZJ:IF2606",
                                                       "ZJ:040206", "ZJ:040209", "ZJ:040212"}));
  TMarketData* sh = GetMarketData(kSH);
  const BondInfo* loaded = GetBondInfo(sh, sh->FindCodeIndex(bond));
  EXPECT_EQ(Val(loaded->lastCouponDate), 20140615u);
  EXPECT_NEAR(loaded->accruedInterest, 2.569863, 1e-6);
  // The notional bond of IF2603 (expiring 20 March 2026) from 10 March 2015.
  TMarketData* zj = GetMarketData(kZJ);
  EXPECT_EQ(Val(GetBondInfo(zj, zj->FindCodeIndex("IF2603"))->daysToMaturity), 365 * 11 + 10 + 1);

  const std::string bondValues = Value(1000, bond, 7) + Value(2100, bond, 8) + Value(1000, "000001", 9).substr(0, 30);
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/BondValue.dat", bondValues));
  LoadBondValues();
  for (int m = 0; m < MarketCount; ++m) {
    TMarketData* market = MarketTable[m];
    for (int row = 0; row < market->InstrumentCount; ++row) {
      const bool expected = m == kSH && std::strcmp(market->NameTable[row].code, bond) == 0;
      const uint8_t* bytes = market->BondValues[row].bytes;
      EXPECT_EQ(bytes[30], expected ? 7 : 0) << market->NameTable[row].code;
    }
  }
}

TEST_F(BondLoadTest, ContractExpiryUsesTheMarketCalendar) {
  RemoveGeneratedBondFiles();
  ASSERT_EQ(Load(), 0);
  struct Case {
    int market;
    const char* code;
    int option;
    PackedTime expiry;
  } cases[] = {
      // 15th trading day from 1 February 2026 with 16-23 February closed: 2-6, 9-13, 24-27, 2 March.
      {2100, "cu2603", 1, Day(2026, 3, 2)},
      {2100, "cu2602", 0, Day(2026, 2, 13)},
      // Third Friday of June 2026 is the 19th, a holiday: the next trading day.
      {2300, "IF2606", 0, Day(2026, 6, 22)},
  };
  for (const auto& c : cases) EXPECT_EQ(GetContractExpiry(c.market, c.code, c.option), c.expiry) << c.code;

  // Markets without exchange codes, unknown markets and codes build nothing.
  BuildNotionalBond(1000, GetMarketData(kSH)->NameTable[0].code, Day(2026, 2, 18));
  BuildNotionalBond(4242, "IF2603", Day(2026, 2, 18));
  BuildNotionalBond(2300, "TF2603", Day(2026, 2, 18));
  EXPECT_TRUE(RowsWithBonds().empty());
}

}  // namespace
