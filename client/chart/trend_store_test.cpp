// The multi-day store: the reference price and the symmetric range, the price-line step, the
// columns and the cursor across days, and dropping days on a shorter recall.
#include "client/chart/trend_store.h"

#include <gtest/gtest.h>

#include "client/chart/trend_test_markets.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

using namespace trend_testing;

class TrendStoreTest : public TrendMarkets {};

TEST_F(TrendStoreTest, ReferencePriceRoundingSymmetryAndWidening) {
  const struct {
    int32_t ref, top, bottom;
    int32_t wantRef, wantTop, wantBottom;
  } cases[] = {
      {10005, 10500, 9800, 10010, 10500, 9520},        // remainder of half a unit rounds up
      {10004, 10500, 9800, 10004, 10500, 9508},        // a smaller remainder is kept
      {10000, 10500, 9800, 10000, 10500, 9500},        // the nearer end mirrors the farther
      {10000, 10000, 10000, 10000, 11000, 9000},       // flat: +-10 %
      {100000, 100003, 99998, 100000, 100010, 99990},  // narrower than 0.0001: widened
      {10000, 9900, 9800, 10000, 10200, 9800},         // reference above the range
  };
  for (const auto& c : cases) {
    Real(kSH).prevClose = c.ref;
    CMultiTrend store;
    store.topPrice = c.top;
    store.bottomPrice = c.bottom;
    EXPECT_EQ(store.CalcRefPrice(Attrs(kSH)), c.wantRef) << c.ref;
    EXPECT_EQ(store.topPrice, c.wantTop) << c.ref;
    EXPECT_EQ(store.bottomPrice, c.wantBottom) << c.ref;
  }
}

TEST(TrendPriceLines, SpanLeastAndMostGiveTheHalfCountAndStep) {
  const struct {
    int span, least, most, half, step;
  } cases[] = {
      {12, 2, 5, 2, 6}, {13, 2, 5, 0, 0}, {4, 2, 5, 5, 1}, {4, 2, 9, 7, 1}, {3, 8, 9, 8, 1}};
  for (const auto& c : cases) {
    int half = -1, step = -1;
    ChoosePriceLines(c.span, c.least, c.most, &half, &step);
    EXPECT_EQ(half, c.half) << c.span;
    EXPECT_EQ(step, c.step) << c.span;
  }
}

TEST_F(TrendStoreTest, LayoutGivesColumnsSharedScalesAndACursorAcrossDays) {
  Real(kSH).prevClose = 10000;
  Real(kSH).last = 10100;
  CMultiTrend store;
  const auto today = Minutes(241, 10100);
  store.LoadToday(today.data(), 241, Attrs(kSH));
  const auto past = Minutes(241, 9900);
  ASSERT_TRUE(store.AddHistoryDay(past.data(), 241, Attrs(kSH)));
  store.days[0]->histRefPrice = 10000;
  store.SetFrame({0, 0, 1000, 400});
  ASSERT_TRUE(store.Layout(Attrs(kSH), 50, 50, 18, 40, 16));
  ASSERT_EQ(store.dayRects.size(), 2u);
  EXPECT_EQ(store.days[0]->dayPosition, 2);
  EXPECT_EQ(store.days[1]->dayPosition, 3);
  EXPECT_LT(store.dayRects[0].right, store.dayRects[1].left);
  EXPECT_EQ(store.refPrice, 10000);
  EXPECT_EQ(store.topPrice - store.refPrice, store.refPrice - store.bottomPrice);
  EXPECT_EQ(store.days[0]->topPrice, store.days[1]->topPrice);
  EXPECT_EQ(store.days[1]->timeLines[1].flag, 0);
  EXPECT_EQ(store.days[1]->timeLines[0].flag, 1);
  // From the last point of the first day the cursor steps into the second, and stays at the end.
  store.SetCursorX(store.days[0]->points[240].x);
  EXPECT_EQ(store.cursorDay, 0);
  int x = 0;
  store.CursorNext(&x);
  EXPECT_EQ(store.cursorDay, 1);
  EXPECT_EQ(store.cursorPoint, 0);
  store.CursorPrev(&x);
  EXPECT_EQ(store.cursorDay, 0);
  EXPECT_EQ(store.cursorPoint, 240);
  EXPECT_EQ(x, Val(store.days[0]->points[240].x));
}

class NoSource : public TrendRecallSource {
 public:
  void ReloadToday() override { ++todays; }
  void LoadHistory(_TickData&) override { ++loads; }
  int todays = 0, loads = 0;
};

TEST_F(TrendStoreTest, AShorterRecallDropsTheOldestDays) {
  Real(kSH).last = 10000;
  CMultiTrend store;
  const auto today = Minutes(5, 10000);
  store.LoadToday(today.data(), 5, Attrs(kSH));
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(store.AddHistoryDay(nullptr, 0, Attrs(kSH)));
  _TickData* newest = store.days[9];
  NoSource source;
  store.Recall(5, store.days[9]->tradeDate, Attrs(kSH), source);
  ASSERT_EQ(store.days.size(), 5u);
  EXPECT_EQ(store.days[4], newest);
  EXPECT_EQ(source.loads, 0);
}

}  // namespace
