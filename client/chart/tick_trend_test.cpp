// The tick trend: zoom levels, the following window and a scrolled one, the flat range, the
// missing average line; and the price-volume distribution's bar order, side split and
// open/close classification.
#include "client/chart/tick_trend.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/chart/price_distribution.h"
#include "client/chart/trend_test_markets.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

using namespace trend_testing;

// Builds n ticks whose fields follow their index: direction cycles 1, 2, 3 and the price climbs in
// steps of 10 from price to price + 60 before starting again. Volume and open interest stay
// constant.
std::vector<TICKREC> Ticks(int n, int32_t price, double volume = 2) {
  std::vector<TICKREC> t(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) {
    t[i] = TICKREC{};
    t[i].direction = static_cast<uint8_t>(1 + i % 3);
    t[i].price = price + (i % 7) * 10;
    t[i].volume = volume;
    t[i].openInterest = 5000;
  }
  return t;
}

class TickTrendTest : public TrendMarkets {
 protected:
  // SetTicks and SetFrame come before Build, which needs both the ticks and the pane. A failed
  // ASSERT_TRUE leaves only this helper, so the calling test runs on with a chart that was not
  // built.
  void Build(_Tick& tick, const std::vector<TICKREC>& t, IntRect frame = {0, 0, 100, 400}) {
    ASSERT_TRUE(tick.SetTicks(t.data(), static_cast<int>(t.size()), Attrs(kQH)));
    tick.SetFrame(frame, 0, 0, 0, 0);
    tick.Build(Attrs(kQH));
  }
};

TEST(TickZoom, LevelsGivePixelsPerTick) {
  const struct {
    unsigned level;
    float pixels;
  } cases[] = {{0, 0.25f}, {1, 0.5f}, {2, 1}, {5, 4}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(TickZoomOfLevel(c.level), c.pixels) << c.level;
}

// With zoom 1 the 100 pixel frame has room for 100 ticks, but following fills only 90 of them:
// 1000 - 90 = 910 is the first tick. Five more ticks move it to 915. Writing 100 into firstTick
// makes it differ from the tick the last build chose, so the next Build stops following and shows
// a full window, 100 to 200.
TEST_F(TickTrendTest, FollowingShowsTheNewestTicksLeavingTheRightTenthFree) {
  Real(kQH).prevSettle = 10000;
  _Tick tick;
  tick.zoom = 1;
  auto t = Ticks(1000, 10000);
  Build(tick, t);
  EXPECT_EQ(tick.visibleCount, 100);
  EXPECT_EQ(tick.firstTick, 910);
  EXPECT_EQ(tick.endTick, 1000);
  EXPECT_EQ(tick.pointCount, 90);
  EXPECT_EQ(Val(tick.points[89].x), 90);
  // New ticks keep the window on the newest.
  t.resize(1005, t.back());
  Build(tick, t);
  EXPECT_EQ(tick.firstTick, 915);
  EXPECT_EQ(tick.followMode, 1);
  // A window scrolled back stays there.
  tick.firstTick = 100;
  Build(tick, t);
  EXPECT_EQ(tick.firstTick, 100);
  EXPECT_EQ(tick.endTick, 200);
  EXPECT_EQ(tick.followMode, 0);
}

TEST_F(TickTrendTest, AFlatRangeEndsWithFiveLinesOneUnitApart) {
  Real(kQH).prevSettle = 10000;  // 1000 round units of 10
  _Tick tick;
  std::vector<TICKREC> t = Ticks(20, 10000);
  for (TICKREC& r : t) r.price = 10000;
  Build(tick, t, {0, 0, 300, 400});
  ASSERT_EQ(tick.priceLineCount, 5);
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(tick.priceLines[k].value, 1002 - k) << k;
  EXPECT_EQ(tick.refLine.top, Val(tick.priceLines[2].y0));
  EXPECT_NE(tick.avgLine, nullptr);
}

// An average over zero total volume has no value, so avgLine must stay null, while the volume pane
// still gets its grid lines.
TEST_F(TickTrendTest, TicksWithoutVolumeShowNoAverageLine) {
  _Tick tick;
  Build(tick, Ticks(50, 10000, 0));
  EXPECT_EQ(tick.avgLine, nullptr);
  EXPECT_GT(tick.volumeLineCount, 0);
}

class DistributionTest : public TrendMarkets {
 protected:
  static TICKREC Tick(int32_t price, double volume, uint8_t side, int32_t openInterest = 0) {
    TICKREC t{};
    t.price = price;
    t.volume = volume;
    t.direction = side;
    t.openInterest = openInterest;
    return t;
  }
  // SetTicks must return true for an empty vector as well, since one test clears the distribution
  // that way.
  void Build(CDistributePrice& d, const std::vector<TICKREC>& t) {
    ASSERT_TRUE(d.SetTicks(t.data(), static_cast<int>(t.size()), Attrs(kQH)));
    d.Build(Attrs(kQH));
  }
};

// At price 100 the side 3 volume of 3 is halved, which gives 4 + 1.5 buying and 1.5 selling, kept
// as 5 and 1. The largest bar is therefore 5 + 1 = 6, not the 7 traded there, while totalVolume
// still counts all 10.
TEST_F(DistributionTest, BarsDescendByPriceAndSplitNeitherSideInHalves) {
  Real(kQH).prevSettle = 100;
  CDistributePrice d;
  Build(d, {Tick(100, 4, 1), Tick(101, 2, 2), Tick(100, 3, 3), Tick(99, 1, 1)});
  ASSERT_EQ(d.bars.size(), 3u);
  EXPECT_EQ(d.bars[0].price, 101);
  EXPECT_EQ(d.bars[1].price, 100);
  EXPECT_EQ(d.bars[2].price, 99);
  EXPECT_EQ(d.bars[1].buyVolume, 5);  // 4 + 1.5, kept whole
  EXPECT_EQ(d.bars[1].sellVolume, 1);
  EXPECT_EQ(d.bars[0].priceClass, kPriceAbove);
  EXPECT_EQ(d.bars[1].priceClass, kPriceEqual);
  EXPECT_EQ(d.bars[2].priceClass, kPriceBelow);
  EXPECT_EQ(d.totalVolume, 10);
  EXPECT_EQ(d.maxBarVolume, 6);
}

TEST_F(DistributionTest, OpenInterestChangeClassifiesTheVolume) {
  Real(kQH).prevOpenInterest = 1000;  // the first tick's change is taken against it
  // Each case is one tick of volume 10. A change as large as the volume counts as both opening or
  // both closing, and no change as a switch. A change of 4 gives the whole 10 to one side's kind
  // and 10 - 4 = 6 to its inner part; side 3 gets half of each, 5 and 3.
  const struct {
    int32_t change;
    uint8_t side;
    double CDistributePrice::*kind;
    double want;
    double CDistributePrice::*inner;
    double wantInner;
  } cases[] = {
      {10, 1, &CDistributePrice::bothOpen, 10, nullptr, 0},
      {-10, 2, &CDistributePrice::bothClose, 10, nullptr, 0},
      {0, 1, &CDistributePrice::longSwitch, 10, nullptr, 0},
      {0, 2, &CDistributePrice::shortSwitch, 10, nullptr, 0},
      {4, 1, &CDistributePrice::longOpen, 10, &CDistributePrice::longOpenInner, 6},
      {4, 2, &CDistributePrice::shortOpen, 10, &CDistributePrice::shortOpenInner, 6},
      {-4, 1, &CDistributePrice::shortClose, 10, &CDistributePrice::shortCloseInner, 6},
      {-4, 2, &CDistributePrice::longClose, 10, &CDistributePrice::longCloseInner, 6},
      {4, 3, &CDistributePrice::longOpen, 5, &CDistributePrice::longOpenInner, 3},
  };
  for (const auto& c : cases) {
    CDistributePrice d;
    Build(d, {Tick(100, 10, c.side, 1000 + c.change)});
    EXPECT_EQ(d.*c.kind, c.want) << c.change << " side " << int{c.side};
    if (c.inner) {
      EXPECT_EQ(d.*c.inner, c.wantInner) << c.change << " side " << int{c.side};
    }
  }
}

// The preset 7 shows that a Build without ticks changes nothing, whereas an empty tick set resets
// the total. Two ticks of 3e9 add up to 6e9, above the 32-bit limit of about 4.29e9, so the sums
// have to stay in doubles.
TEST_F(DistributionTest, NoBuildBeforeTicksZeroUnitCountsAsOneAndDayTotalsPass32Bits) {
  CDistributePrice d;
  d.totalVolume = 7;
  d.Build(Attrs(kQH));
  EXPECT_EQ(d.totalVolume, 7);
  Build(d, {});
  EXPECT_EQ(d.totalVolume, 0);
  EXPECT_TRUE(d.bars.empty());

  MarketTable[kQH]->NameTable[0].volumeUnit = 0;
  Real(kQH).prevOpenInterest = 0;
  Build(d, {Tick(100, 3e9, 1, 0), Tick(100, 3e9, 1, 0)});
  EXPECT_EQ(d.totalVolume, 6e9);
  EXPECT_EQ(d.bars[0].buyVolume, 6e9);
  EXPECT_EQ(d.maxBarVolume, 6e9);
}

}  // namespace
