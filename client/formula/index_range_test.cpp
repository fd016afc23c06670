// Value ranges and hit tests of calculated indicators over generated bars.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/formula/index_paint.h"
#include "client/formula/index_plot_test_support.h"

using plot_testing::Indicator;

namespace {

constexpr RECT kPane{0, 0, 400, 217};  // plot height 200 below the title band

struct Range {
  bool found;
  double minimum, maximum;
};

Range RangeOf(Indicator& x, const RECT& pane = kPane, bool chain = true, uint32_t first = 0,
              uint32_t visible = 1000, bool reversed = false) {
  Range r{};
  r.found = CQxIndex::GetValueRange(&x.ind, pane, first, visible, x.times.data(), x.count(),
                                    x.bars.data(), static_cast<uint32_t>(x.bars.size()),
                                    r.minimum, r.maximum, reversed, chain);
  return r;
}

// A walk over the slots finds each slot's bar where the last one's neighbour lies, and searches
// the series when the series runs otherwise beside the axis: the bars found are those with the
// slots' times, whatever the series skips, adds or starts at.
TEST(IndexValueRange, SlotsFindTheBarsOfTheirTimesAlongAWalk) {
  std::vector<uint32_t> times;
  for (uint32_t t = 10; t < 40; ++t) times.push_back(t);
  const struct {
    const char* what;
    std::vector<uint32_t> series;
    uint32_t computed;
  } cases[] = {
      {"the axis itself", {times.begin(), times.end()}, 30},
      {"starting later", {20, 21, 22, 23, 30, 31}, 6},
      {"with gaps and times of its own", {5, 10, 12, 13, 15, 16, 17, 18, 25, 26, 27, 35, 36, 50}, 14},
      {"computed short of its end", {10, 11, 12, 13, 14, 15}, 4},
      {"before the axis", {1, 2, 3}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<KLINEREC> bars(c.series.size());
    for (size_t j = 0; j < bars.size(); ++j) bars[j].time = c.series[j];
    CQxIndex ind;
    ind.computedCount = c.computed;
    int64_t shift = 0;
    for (uint32_t i = 0; i < times.size(); ++i) {
      int want = -1;
      for (size_t j = 0; j < c.series.size(); ++j)
        if (c.series[j] == times[i] && j < c.computed) want = static_cast<int>(j);
      EXPECT_EQ(kformula::DataBar(&ind, times.data(), i, bars.data(), static_cast<uint32_t>(bars.size()), &shift),
                want)
          << "slot " << i;
    }
  }
}

TEST(IndexValueRange, OutputsAndDrawingCallsTable) {
  plot_testing::SetTestScheme();
  struct Case {
    const char* formula;
    std::vector<int> closes;
    uint32_t flags;
    Range expected;
  } cases[] = {
      {"X:=C;", {5, 6}, 0, {false, 0, 0}},               // no drawn output
      {"X:C;", {5, 5}, 0, {true, 5, 6}},                  // flat: one step above
      {"X:C;", {300, 300}, 0, {true, 300, 400}},          // a whole hundred: a step of 100
      {"X:C;", {0, 0}, 0, {true, 0, 1}},
      {"X:C;", {5, 5}, 1, {true, 5, 5}},                  // shares the price axis
      {"X:C,STICK;", {2, 3}, 0, {true, 0, 3}},            // sticks start at 0
      {"X:C,LINETHICK0;", {2, 3}, 0, {false, 0, 0}},      // an invisible line
      {"X:C,COLORSYSCOLOR00;", {2, 3}, 0, {true, 2, 3}},  // counted though never hit
      {"REFLINE:80;X:C;", {20, 60}, 0, {true, 20, 80}},
      {"DRAWTEXT(C>30,C*2,'A');", {20, 40, 50}, 0, {true, 80, 100}},
      {"STICKLINE(C>30,C,C-45,1,0);", {20, 40, 50}, 0, {true, -5, 50}},
      {"DRAWKLINE(H+1,O,L-1,C);", {20, 40}, 0, {true, 19, 41}},
      {"VERTLINE(C>0);", {20, 40}, 0, {false, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    Indicator x(c.formula, c.closes, c.flags);
    Range r = RangeOf(x);
    EXPECT_EQ(r.found, c.expected.found);
    EXPECT_DOUBLE_EQ(r.minimum, c.expected.minimum);
    EXPECT_DOUBLE_EQ(r.maximum, c.expected.maximum);
  }
}

TEST(IndexValueRange, CandlesUseTheDivisorAndOnlyTheVisibleBars) {
  Indicator x("K:C,KSTICK;", formula_testing::BarPrices{{1000, 1200, 5000}, {}, {1100, 1500, 9000},
                                                         {900, 1000, 4000}}, 0, 100);
  Range r = RangeOf(x, kPane, true, 0, 2);
  EXPECT_TRUE(r.found);
  EXPECT_DOUBLE_EQ(r.minimum, 9);
  EXPECT_DOUBLE_EQ(r.maximum, 15);
}

TEST(IndexValueRange, RelativeOverlayMarginsFollowThePaneHeight) {
  struct Case {
    int height;
    bool reversed;
    double top, bottom;  // margin fractions of the widened span
  } cases[] = {{100, false, 0.07, 0.14}, {1000, false, 0.02, 0.03}, {100, true, 0.14, 0.07},
               {1000, true, 0.03, 0.02}, {10, false, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    Indicator x("X:C;", {20, 60}, 1 | 0x10);
    Range r = RangeOf(x, RECT{0, 0, 300, c.height}, true, 0, 10, c.reversed);
    double span = 40 / (1 - c.top - c.bottom);
    EXPECT_TRUE(r.found);
    EXPECT_NEAR(r.maximum, 60 + c.top * span, 1e-9);
    EXPECT_NEAR(r.minimum, 20 - c.bottom * span, 1e-9);
  }
}

TEST(IndexValueRange, ChainAndDataOutsideTheWindow) {
  Indicator a("X:C;", {10, 20, 30}), b("Y:C*10;", {10, 20, 30}), own("Z:C*100;", {10, 20, 30}, 1 | 0x10);
  a.ind.next = &own.ind;
  own.ind.next = &b.ind;
  Range merged = RangeOf(a);
  EXPECT_TRUE(merged.found);
  EXPECT_DOUBLE_EQ(merged.minimum, 10);
  EXPECT_DOUBLE_EQ(merged.maximum, 300);  // the own-axis overlay between is skipped
  Range alone = RangeOf(a, kPane, false);
  EXPECT_DOUBLE_EQ(alone.maximum, 30);
  a.ind.next = own.ind.next = nullptr;

  // An overlaid series that ends before the first chart bar shown adds nothing.
  Indicator overlay("X:C;", {10, 20});
  std::vector<uint32_t> chart = {overlay.times[0], overlay.times[1], overlay.times[1] + 1,
                                 overlay.times[1] + 2};
  double mn = -1, mx = -1;
  EXPECT_FALSE(CQxIndex::GetValueRange(&overlay.ind, kPane, 2, 2, chart.data(), 4,
                                       overlay.bars.data(), 2, mn, mx, false, true));
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 0);
}

TEST(IndexValueRange, LineCallsPairStartsAndEndsFromTheFirstBar) {
  // Starts at closes 10 and 40, ends at 30 and 60; the window shows bars 2 to 5 only.
  Indicator x("DRAWLINE(C=10 OR C=40,C,C=30 OR C=60,C,0);", {10, 20, 30, 40, 50, 60});
  Range r = RangeOf(x, kPane, true, 2, 4);
  EXPECT_TRUE(r.found);
  EXPECT_DOUBLE_EQ(r.minimum, 30);
  EXPECT_DOUBLE_EQ(r.maximum, 60);
}

// Bars 10 pixels apart (width 6, gap 4) on a 0 to 200 range, one pixel per unit: bar i's centre
// is 4 + 10i + 3 and value v lies on row 217 - v.
bool Hit(Indicator& x, int px, int py, double width = 6, double gap = 4) {
  return CQxIndex::HitTest(&x.ind, POINT{px, py}, kPane, 0, 100, x.times.data(), x.count(),
                           x.bars.data(), static_cast<uint32_t>(x.bars.size()), width, gap, 0,
                           200, false);
}

TEST(IndexHitTest, StylesTable) {
  plot_testing::SetTestScheme();
  struct Case {
    const char* formula;
    std::vector<int> closes;
    POINT point;
    bool hit;
  } cases[] = {
      {"X:C,CIRCLEDOT;", {50}, {7 + 3, 167}, true},
      {"X:C,CIRCLEDOT;", {50}, {7 + 4, 167}, false},
      {"X:C,CIRCLEDOT;", {50}, {7, 167 - 3}, true},
      {"X:C;", {50, 70}, {12, 157}, true},        // on the segment between the two points
      {"X:C;", {50, 70}, {12, 150}, false},       // over 3 pixels from it
      {"X:C;", {50}, {7 + 3, 167 + 3}, true},     // a single point
      {"X:C;", {50}, {7 + 4, 167}, false},
      {"X:C,LINETHICK0;", {50, 70}, {7, 167}, false},
      {"X:C,COLORSYSCOLOR00;", {50, 70}, {7, 167}, false},
      {"X:C,STICK;", {50}, {8, 190}, true},       // between the value and the base
      {"X:C,STICK;", {50}, {9, 190}, false},      // 2 columns beside the centre
      {"X:C,VOLSTICK;", {50}, {10, 217}, true},   // body columns 4 to 10, down to the base
      {"X:C,VOLSTICK;", {50}, {12, 200}, false},
      {"X:C,KSTICK;", {50}, {3, 166}, true},
      {"X:C,KSTICK;", {50}, {3, 169}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.formula) + " at " + std::to_string(c.point.x) + "," +
                 std::to_string(c.point.y));
    Indicator x(c.formula, c.closes);
    EXPECT_EQ(Hit(x, c.point.x, c.point.y), c.hit);
  }
}

TEST(IndexHitTest, PointsOfOneColumnAreTestedAlongTheColumn) {
  // Zoomed out: bars 0.5 pixels apart, so bars 0 and 1 share column 0 (rows 167 and 117).
  Indicator x("X:C;", {50, 100});
  EXPECT_TRUE(Hit(x, 2, 140, 0.3, 0.2));
  EXPECT_FALSE(Hit(x, 3, 140, 0.3, 0.2));
  EXPECT_FALSE(Hit(x, 0, 110, 0.3, 0.2));
}

}  // namespace
