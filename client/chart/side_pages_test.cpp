// The rules of the chart side panel's pages: the tick grid's natures, columns, rows, times and
// big-order filter, the per-minute trend copy, the price-volume statistic and its range, the
// bond and option page lines, and the related list's order and the short contract code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/chart/bond_option_page.h"
#include "client/chart/detail_grid.h"
#include "client/chart/price_volume.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/bonds.h"
#include "platform/testing/packed_value.h"
#include "client/market/market_types.h"
#include "client/market/options_data_center.h"

namespace {

using kwin::testing::Val;

TICKREC Tick(int hour, int minute, uint8_t direction, int32_t price, double volume, int32_t openInterest) {
  TICKREC t{};
  t.time = MakeTickTime(5, 14, hour, minute, 0);
  t.direction = direction;
  t.price = price;
  t.volume = volume;
  t.openInterest = openInterest;
  return t;
}

// ---- Tick grid -----------------------------------------------------------------------------

TEST(DetailGrid, NatureOfATickByOpenInterestChangeAndMarketKind) {
  const struct {
    int change, lots;
    uint8_t direction;
    const char* futures;
    const char* orders;
  } cases[] = {
      {0, 5, 1, "多换", "多换"},  {0, 5, 2, "空换", "空换"},  {5, 5, 1, "双开", "双订"},
      {-5, 5, 2, "双平", "双转"}, {3, 5, 1, "多开", "多订"},  {-3, 5, 1, "空平", "空转"},
      {3, 5, 2, "空开", "空订"},  {-3, 5, 0, "多平", "多转"},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(TickNatureText(c.change, c.lots, c.direction, 1), c.futures) << c.change << "/" << int(c.direction);
    EXPECT_STREQ(TickNatureText(c.change, c.lots, c.direction, 5), c.orders) << c.change << "/" << int(c.direction);
  }
  EXPECT_STREQ(TickNatureText(3, 5, 1, 0), "");
}

TEST(DetailGrid, ColumnsByMarketKind) {
  int w[5];
  // d = 7, c = 12, panel 200.
  EXPECT_EQ(DetailGridColumnWidths(0, false, 7, 12, 200, w), 3);
  EXPECT_EQ(w[0], 43);
  EXPECT_EQ(w[1], (200 - 43 - 2) / 2);
  EXPECT_EQ(w[2], w[1]);
  EXPECT_EQ(DetailGridColumnWidths(1, true, 7, 12, 200, w), 3);  // types 10, 40 and 120
  ASSERT_EQ(DetailGridColumnWidths(1, false, 7, 12, 200, w), 5);
  EXPECT_EQ(std::vector<int>(w, w + 5), (std::vector<int>{43, 71, 42, 42, 31}));
  ASSERT_EQ(DetailGridColumnWidths(5, false, 7, 12, 200, w), 5);
  EXPECT_EQ(w[3], 0);  // no "订差" column for kind 5
}

TEST(DetailGrid, BigOrderFilterWithAVolumeUnitOfZero) {
  STKINFO info{};
  info.volumeUnit = 0;
  EXPECT_EQ(VolumeUnitOf(&info), 1);
  info.volumeUnit = 100;
  EXPECT_EQ(VolumeUnitOf(&info), 100);
  EXPECT_EQ(VolumeUnitOf(nullptr), 1);

  const std::vector<TICKREC> ticks = {Tick(9, 0, 1, 100, 1, 0), Tick(9, 0, 1, 100, 2, 0),
                                      Tick(9, 1, 2, 100, 5, 0), Tick(9, 1, 2, 100, 1.5, 0)};
  int capacity = 1;
  int* rows = static_cast<int*>(HeapAllocGuarded(sizeof(int)));
  // Thresholds 0 and 1 are the unfiltered list; the view does not filter below 2.
  EXPECT_EQ(CollectBigOrderRows(ticks.data(), 4, 1, 1, &rows, &capacity), 4);
  ASSERT_EQ(CollectBigOrderRows(ticks.data(), 4, 2, 1, &rows, &capacity), 2);
  EXPECT_EQ(rows[0], 1);
  EXPECT_EQ(rows[1], 2);
  EXPECT_GE(capacity, 2);  // doubled when full
  EXPECT_EQ(CollectBigOrderRows(ticks.data(), 4, 2, 2, &rows, &capacity), 1);
  HeapFreeGuarded(rows);
}

TEST(DetailGrid, DialogTextBecomesAThresholdInRange) {
  EXPECT_EQ(BigVolThresholdFromText("40000"), 32767);
  EXPECT_EQ(BigVolThresholdFromText("-3"), 0);
  EXPECT_EQ(BigVolThresholdFromText("abc"), 0);
  EXPECT_EQ(BigVolThresholdFromText("12"), 12);
}

TEST(DetailGrid, RowsMapToRecordsInBothOrdersAndThroughTheFilter) {
  // Four records, five rows.
  EXPECT_EQ(DetailRowRecord(1, 5, false, nullptr, 0), 0);
  EXPECT_EQ(DetailRowRecord(4, 5, false, nullptr, 0), 3);
  EXPECT_EQ(DetailRowRecord(1, 5, true, nullptr, 0), 3);  // newest first
  EXPECT_EQ(DetailRowRecord(4, 5, true, nullptr, 0), 0);
  EXPECT_EQ(DetailRowRecord(0, 5, false, nullptr, 0), -1);
  const int big[] = {2, 7};
  EXPECT_EQ(DetailRowRecord(1, 3, false, big, 2), 2);
  EXPECT_EQ(DetailRowRecord(1, 3, true, big, 2), 7);
}

TEST(DetailGrid, TimeColumnShowsTheMinuteOnlyWhereItChanges) {
  const struct {
    bool firstVisible;
    int minute, previous;
    bool showsMinute;
  } cases[] = {
      {false, 600, 600, false},  // same minute: the second only
      {true, 600, 600, true},    // the chronologically first visible row
      {false, 601, 600, true},
      {false, 600, -1, true},    // the first tick of the series
  };
  for (const auto& c : cases) EXPECT_EQ(DetailRowShowsMinute(c.firstVisible, c.minute, c.previous), c.showsMinute);
}

TEST(DetailGrid, DeltaTrendRecordsTurnsCumulativeIntoPerMinute) {
  std::vector<TRENDREC> minutes(3);
  const double volumes[] = {10, 25, 20}, amounts[] = {100, 250, 300};
  for (int i = 0; i < 3; ++i) {
    minutes[i] = TRENDREC{};
    minutes[i].volume = volumes[i];
    minutes[i].amount = amounts[i];
    minutes[i].price = 7 + i;
  }
  std::vector<TRENDREC> out(3);
  const STKPTR stk;
  EXPECT_EQ(DeltaTrendRecords(stk, minutes.data(), 0, out.data()), 0);
  ASSERT_EQ(DeltaTrendRecords(stk, minutes.data(), 3, out.data()), 3);
  EXPECT_EQ(Val(out[0].volume), 10);
  EXPECT_EQ(Val(out[1].volume), 15);
  EXPECT_EQ(Val(out[2].volume), 0);  // fell back: no negative minute
  EXPECT_EQ(Val(out[1].amount), 150);
  EXPECT_EQ(Val(out[2].amount), 50);
  EXPECT_EQ(Val(out[2].price), 9);
}

// ---- Price-volume statistic ------------------------------------------------------------------

PriceVolumeMarket Futures() {
  PriceVolumeMarket m;
  m.volumeUnit = 1;
  m.priceDivisor = 100;
  m.marketKind = 1;
  m.prevOpenInterest = 1000;
  m.now = DateTimeRec(2024, 5, 14, 14, 0, 0);
  m.closeMinute = 900;
  return m;
}

TEST(PriceVolume, NaturesWithRemaindersAndSideAverages) {
  const std::vector<TICKREC> ticks = {
      Tick(9, 0, 1, 5000, 10, 1004),  // 多开, change 4: remainder 6
      Tick(9, 1, 2, 5100, 6, 1010),   // 双开: no remainder
      Tick(9, 2, 2, 5000, 4, 1010),   // 空换
  };
  PriceVolumeStats s;
  BuildPriceVolumeStats(ticks.data(), 3, Futures(), {}, &s);
  EXPECT_FLOAT_EQ(s.shares[kNatureLongOpen], 50.0f);
  EXPECT_FLOAT_EQ(s.shares[kNatureCount + 0], 30.0f);  // remainder of 多开
  EXPECT_FLOAT_EQ(s.shares[kNatureBothOpen], 30.0f);
  EXPECT_FLOAT_EQ(s.shares[kNatureShortSwap], 20.0f);
  EXPECT_EQ(s.buy.at(5000), 10);
  EXPECT_EQ(s.sell.at(5000), 4);
  EXPECT_EQ(s.all.at(5000), 14);
  EXPECT_EQ(s.maxSide, 10);
  EXPECT_EQ(s.maxAll, 14);
  EXPECT_DOUBLE_EQ(s.buyAvgPrice, 50.0);
  EXPECT_DOUBLE_EQ(s.sellAvgPrice, (5100.0 * 6 + 5000.0 * 4) / 10 / 100);
  EXPECT_DOUBLE_EQ(s.buyVolume, 10);
}

TEST(PriceVolume, LevelsSumPastTwoToThe31AndDivisorZeroIsNoValue) {
  PriceVolumeMarket m = Futures();
  m.marketKind = 0;
  m.priceDivisor = 0;
  const std::vector<TICKREC> ticks = {Tick(9, 0, 1, 1200, 2e9, 0), Tick(9, 1, 1, 1200, 2e9, 0)};
  PriceVolumeStats s;
  BuildPriceVolumeStats(ticks.data(), 2, m, {}, &s);
  EXPECT_EQ(s.buy.at(1200), 4000000000LL);
  EXPECT_EQ(s.maxAll, 4000000000LL);
  EXPECT_EQ(s.buyAvgPrice, 0);
  EXPECT_FLOAT_EQ(s.shares[kNatureLongSwap], 0.0f);  // natures for futures only
}

TEST(PriceVolume, VolumeLimitCountsLotsAndAUnitOfZeroAsOne) {
  PriceVolumeMarket m = Futures();
  m.volumeUnit = 100;
  const std::vector<TICKREC> ticks = {Tick(9, 0, 1, 5000, 499, 1000), Tick(9, 1, 1, 5000, 500, 1000)};
  PriceVolumeStats s;
  BuildPriceVolumeStats(ticks.data(), 2, m, {5, 0, 0, 0}, &s);
  EXPECT_EQ(s.all.at(5000), 500);
  m.volumeUnit = 0;
  BuildPriceVolumeStats(ticks.data(), 2, m, {499, 0, 0, 0}, &s);
  EXPECT_EQ(s.all.at(5000), 999);
}

TEST(PriceVolume, LastMinutesAreMeasuredFromTheLastTick) {
  const std::vector<TICKREC> ticks = {Tick(10, 0, 1, 5000, 1, 1000), Tick(10, 29, 1, 5001, 1, 1000),
                                      Tick(10, 30, 1, 5002, 1, 1000), Tick(11, 0, 1, 5003, 1, 1000)};
  PriceVolumeStats s;
  BuildPriceVolumeStats(ticks.data(), 4, Futures(), {0, 1, 30, 0}, &s);
  EXPECT_EQ(s.all.size(), 2u);
  EXPECT_TRUE(s.all.count(5002) && s.all.count(5003));
}

TEST(PriceVolume, ANightRangeIsStoredPastMidnightAndCounted) {
  int p1 = 0, p2 = 0;
  StoreClockRange(21 * 60, 60, true, 1260, &p1, &p2);
  EXPECT_EQ(p1, 1260);
  EXPECT_EQ(p2, 1500);
  EXPECT_STREQ(CheckClockRange(21 * 60, 60, true, 1260, 900 + 1440), "");
  EXPECT_STREQ(CheckClockRange(15 * 60, 9 * 60, false, 540, 900), "起始时间应早于结束时间。  ");
  StoreClockRange(9 * 60, 15 * 60, false, 540, &p1, &p2);
  EXPECT_EQ(p2, 900);

  PriceVolumeMarket m = Futures();
  m.roundTheClock = true;
  m.closeMinute = 900 + 1440;
  m.now = DateTimeRec(2024, 5, 14, 22, 0, 0);
  const std::vector<TICKREC> ticks = {Tick(20, 59, 1, 4000, 1, 1000), Tick(21, 30, 1, 4001, 1, 1000),
                                      Tick(24, 30, 1, 4002, 1, 1000), Tick(25, 30, 1, 4003, 1, 1000)};
  PriceVolumeStats s;
  BuildPriceVolumeStats(ticks.data(), 4, m, {0, 2, 1260, 1500}, &s);
  EXPECT_EQ(s.all.size(), 2u);
  EXPECT_TRUE(s.all.count(4001) && s.all.count(4002));
}

TEST(PriceVolume, NearestLevelPrefersTheLowerOnATie) {
  PriceLevels levels{{100, 1}, {110, 1}, {130, 1}};
  EXPECT_EQ(NearestPriceLevel(levels, 105), 100);
  EXPECT_EQ(NearestPriceLevel(levels, 121), 130);
  EXPECT_EQ(NearestPriceLevel(levels, 999999), 130);  // the cursor unset: the highest level
  EXPECT_EQ(NearestPriceLevel({}, 50), 0);
}

// ---- Bond and option pages -----------------------------------------------------------------

std::vector<std::string> Values(const std::vector<PageLine>& lines) {
  std::vector<std::string> out;
  for (const PageLine& l : lines) out.push_back(l.label + "=" + l.value);
  return out;
}

TEST(BondPage, LinesOfABondAndOfABondFuture) {
  BondInfo bond{};
  EXPECT_TRUE(BondPageLines(&bond, 202, {}).empty());  // a record the tables do not know
  std::strcpy(bond.code, "019547");
  bond.valueDate = 20160315;
  bond.term = 10;
  bond.faceValue = 100;
  bond.couponRate = 3.25f;
  bond.interestKind = 2;
  bond.couponsPerYear = 4;
  bond.daysToMaturity = -1;
  bond.accruedInterest = 1.5;
  const int32_t factors[4] = {987600, 0, 1012345, 0};
  BondFigures f;
  f.duration = 4.5;
  f.conversionFactors = factors;
  EXPECT_EQ(Values(BondPageLines(&bond, 202, f)),
            (std::vector<std::string>{"修正久期=4.50", "凸性=", "发行日=", "起息日=2016-03-15", "到期日=",
                                      "期限=10年", "发行价=", "面额=100.00", "票面利率=3.25",
                                      "付息方式=每年付息 4 次", "利息=1.50", "到期天数=",
                                      "TF03转换因子=0.987600", "TF06转换因子=", "TF09转换因子=1.012345",
                                      "TF12转换因子="}));
  EXPECT_EQ(BondPageLines(&bond, 102, f).size(), 12u);
}

TEST(OptionPage, ExpiredOptionAndMissingFigures) {
  OptionsData d{};
  d.typeCode = 110;
  d.exerciseStyle = 1;
  d.callPut = -1;
  d.strikePrice = 390000;
  d.expiryDate = MakePackedTime(2024, 3, 8);
  OptionValues v;
  v.delta = 0.512;
  v.gamma = 0.000123;
  v.exerciseRatio = 10;
  const auto lines = Values(OptionPageLines(&d, 100, 1.0, MakePackedTime(2024, 5, 14), v));
  EXPECT_EQ(lines, (std::vector<std::string>{"类型=期货期权", "行权方式=美式", "期权种类=认购", "行权价格=3900.00",
                                             "到期日=2024-03-08", "剩余天数=", "内在价值=-", "时间价值=-", "溢价率=-",
                                             "杠杆比率=-", "行权比例=10", "历史波动率=-", "Delta=0.51",
                                             "Gamma=0.00012300", "Rho=-", "Theta=-", "Vega=-"}));
  const auto live = OptionPageLines(&d, 0, 1.0, MakePackedTime(2024, 3, 1), v);
  EXPECT_EQ(live[3].value, "");  // a divisor of 0 is no value
  EXPECT_EQ(live[5].value, "7");
  EXPECT_TRUE(OptionPageLines(nullptr, 100, 1.0, 0, v).empty());
}

// ---- Related list ------------------------------------------------------------------------

TEST(RelatedList, PriceSortPutsOptionsWithoutAPriceLastBothWays) {
  const std::vector<RelatedRow> rows = {{"C3900", 0, 50}, {"C3800", 120, 100}, {"P3900", 80, 100}};
  for (bool ascending : {true, false}) {
    std::vector<RelatedRow> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const RelatedRow& a, const RelatedRow& b) { return RelatedRowBefore(a, b, 1, ascending); });
    EXPECT_EQ(sorted.back().label, "C3900");
    EXPECT_EQ(sorted.front().label, ascending ? "P3900" : "C3800");
  }
  EXPECT_TRUE(RelatedRowBefore(rows[2], rows[1], 0, false));
  EXPECT_TRUE(RelatedRowBefore(rows[1], rows[0], 3, true));  // no reference change goes last
  EXPECT_FALSE(RelatedRowBefore(rows[1], rows[2], 9, true));
}

TEST(RelatedList, HeaderDoubleClicksTurnTheDirectionAndBack) {
  RelatedSortColumn = 0;
  RelatedSortAscending = true;
  ToggleRelatedSort(2);
  EXPECT_EQ(RelatedSortColumn, 2);
  EXPECT_TRUE(RelatedSortAscending);
  ToggleRelatedSort(2);
  EXPECT_FALSE(RelatedSortAscending);
  ToggleRelatedSort(2);
  EXPECT_TRUE(RelatedSortAscending);
  RelatedSortColumn = 0;
}

TEST(RelatedList, ShortContractCode) {
  EXPECT_EQ(ContractShortCode(2200, "ab2405"), "ab405");
  EXPECT_EQ(ContractShortCode(2201, "cd2409"), "cd409");
  EXPECT_EQ(ContractShortCode(2200, "ab24050"), "");
  EXPECT_EQ(ContractShortCode(2100, "ab2405"), "");
}

}  // namespace
