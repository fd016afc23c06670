// Drawn lines without a device context: the mapping between bars and pixels with its snapping,
// clipping, the derived points of each family, the hit tests per type and the factory.
#include "client/chart/drawn_line.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "client/chart/line_factory.h"
#include "client/chart/line_host_testing.h"
#include "client/foundation/display_prefs.h"

using namespace line_testing;

namespace {

LINEPOINT At(int x, int y) { return LINEPOINT{x, y, 0, 0, 0}; }

// A complete line with anchors at these pixels and its derived points.
std::unique_ptr<TLine> Complete(const LineHost& host, int type, int x0, int y0, int x1 = 0,
                                int y1 = 0) {
  std::unique_ptr<TLine> line(host.Make(type));
  line->state = 1;
  line->anchors[0].x = x0, line->anchors[0].y = y0;
  if (line->anchorCount > 1) line->anchors[1].x = x1, line->anchors[1].y = y1;
  const LINEPOINT a = line->anchors[0];
  switch (type) {
    case kLineStraight: line->CalcExtendedLine(a, x1, y1); break;
    case kLineSegment:
      line->points[0] = line->anchors[0];
      line->points[1] = line->anchors[1];
      break;
    case kLineParallel: line->CalcParallelLines(a, x1, y1); break;
    case kLineGolden: line->CalcGoldenLines(a, x1, y1); break;
    case kLinePercent: line->CalcPercentLines(a, x1, y1); break;
    case kLineComplexPercent: line->CalcComplexPercentLines(a, x1, y1); break;
    case kLineRectangle: line->CalcRectangle(line->anchors[0], line->anchors[1]); break;
    case kLineGannFan: line->CalcGannFan(a, x1, y1); break;
    case kLineSpeed: line->CalcSpeedLines(a, x1, y1); break;
    case kLineRegressionBand: line->CalcRegressionBand(); break;
    case kLineRegressionChannel: line->CalcRegressionChannel(); break;
    default: break;
  }
  return line;
}

TEST(LineMappingTest, AnchorTimesAndPricesBecomeBarCentresAndHeights) {
  LineHost host;
  struct Case {
    const char* name;
    uint32_t time;
    float price;
    int x, y;
  } cases[] = {
      {"a bar's own time", host.times[3], 150.f, BarX(3), PriceY(150)},
      {"between two bars: the later", MakePackedTime(2026, 3, 2, 9, 7), 120.25f, BarX(4), 210 - 41},
      {"earlier than the first bar", MakePackedTime(2026, 3, 1), 100.f, BarX(-1), 210},
      {"later than the last bar: the slot after it", MakePackedTime(2026, 3, 3), 200.f,
       BarX(kBars), 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LINEPOINT p{};
    p.time = c.time;
    p.price = c.price;
    EXPECT_TRUE(TimePriceToPixel(p, host.context));
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
  // Without bars there is nothing to map onto.
  CLineContext empty;
  LINEPOINT p{};
  EXPECT_FALSE(TimePriceToPixel(p, empty));
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(p.y, -1);
  p = At(50, 50);
  EXPECT_FALSE(PixelToTimePrice(p, empty, true));
  EXPECT_EQ(p.x, 50);
  EXPECT_EQ(p.time, 0u);
}

TEST(LineMappingTest, APressSnapsToTheBarsHighOrLowWithinNinePixels) {
  LineHost host;
  const KLINEREC& bar = host.bars[5];
  const double high = bar.high, low = bar.low;
  const int highY = PriceY(bar.high), lowY = PriceY(bar.low);
  struct Case {
    const char* name;
    int x, y;
    bool snap;
    int bar;
    double price;
  } cases[] = {
      {"9 px below the high", BarX(5), highY + 9, true, 5, high},
      {"9 px above the high", BarX(5) + 2, highY - 9, true, 5, high},
      {"10 px below the high", BarX(5), highY + 10, true, 5, (210.0 - (highY + 10)) / 2 + 100},
      {"9 px above the low", BarX(5), lowY - 9, true, 5, low},
      {"snapping off", BarX(5), highY + 1, false, 5, (210.0 - (highY + 1)) / 2 + 100},
      {"right of the last visible bar: no snap", 900, highY, true, kBars - 1,
       (210.0 - highY) / 2 + 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LINEPOINT p = At(c.x, c.y);
    ASSERT_TRUE(PixelToTimePrice(p, host.context, c.snap));
    EXPECT_EQ(p.time, host.times[c.bar]);
    EXPECT_FLOAT_EQ(p.price, static_cast<float>(c.price));
  }
  // Left of the chart the first visible bar, without snapping.
  CLineContext scrolled = host.context;
  scrolled.firstBar = 10;
  scrolled.visibleBars = 20;
  LINEPOINT p = At(-40, PriceY(host.bars[10].high));
  ASSERT_TRUE(PixelToTimePrice(p, scrolled, true));
  EXPECT_EQ(p.time, host.times[10]);
  EXPECT_FLOAT_EQ(p.price, static_cast<float>((210.0 - p.y) / 2 + 100));
}

TEST(LineMappingTest, TheSecondAnchorKeepsTheDirectionOfThePress) {
  LineHost host;
  const LINEPOINT ref = At(BarX(2), 110);
  // 5 px right of bar 10's centre; the line from the reference through the press at the centre.
  LINEPOINT p = At(BarX(10) + 2, 150);
  ASSERT_TRUE(PixelToTimePriceOnLine(p, host.context, ref, false));
  EXPECT_EQ(p.time, host.times[10]);
  const double yLine = 110 + 40.0 / (BarX(10) + 2 - BarX(2)) * (BarX(10) - BarX(2));
  EXPECT_FLOAT_EQ(p.price, static_cast<float>((210 - yLine) / 2 + 100));
  // Straight above the reference: the plain mapping, a finite price.
  p = At(ref.x, 60);
  ASSERT_TRUE(PixelToTimePriceOnLine(p, host.context, ref, false));
  EXPECT_FLOAT_EQ(p.price, 175.f);
}

TEST(LineMappingTest, AFlatPriceRangeDividesByNothing) {
  LineHost host;
  host.context.priceMin = host.context.priceMax = 150;
  LINEPOINT p{};
  p.time = host.times[4];
  p.price = 150;
  EXPECT_TRUE(TimePriceToPixel(p, host.context));
  EXPECT_EQ(p.y, kChart.bottom);
  p = At(BarX(4), 77);
  ASSERT_TRUE(PixelToTimePrice(p, host.context, false));
  EXPECT_TRUE(std::isfinite(p.price));
  auto band = Complete(host, kLineRegressionBand, BarX(2), 100, BarX(20), 100);
  band->context = host.context;
  band->CalcRegressionBand();
  for (int i = 0; i < 6; ++i) {
    EXPECT_GE(band->points[i].y, kChart.bottom - 1);
    EXPECT_LE(band->points[i].y, kChart.bottom);
  }
}

// A stored price far beyond any chart, or no number at all, maps far off the chart on its own
// side without overflowing the pixel.
TEST(LineMappingTest, PricesBeyondAnyChartStayFarOffIt) {
  LineHost host;
  struct Case {
    float price;
    bool above;
  } cases[] = {
      {3e38f, true}, {1e12f, true}, {INFINITY, true}, {-3e38f, false}, {-1e12f, false}, {-INFINITY, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.price);
    LINEPOINT p{};
    p.time = host.times[4];
    p.price = c.price;
    ASSERT_TRUE(TimePriceToPixel(p, host.context));
    if (c.above) EXPECT_LT(p.y, -1000000);
    else EXPECT_GT(p.y, 1000000);
    EXPECT_LT(std::abs(p.y), 1 << 25);
  }
  LINEPOINT p{};
  p.time = host.times[4];
  p.price = NAN;
  ASSERT_TRUE(TimePriceToPixel(p, host.context));
  EXPECT_GT(std::abs(p.y), 1000000);
  EXPECT_LT(std::abs(p.y), 1 << 25);
}

TEST(LineClipTest, ClipsToTheLastVisibleBarAndAlongTheLine) {
  LineHost host;
  std::unique_ptr<TLine> line(host.Make(kLineSegment));
  LINEPOINT p = At(400, 300);
  LINEPOINT q = p;
  EXPECT_TRUE(line->ClipToChart(q, false));
  EXPECT_EQ(q.x, 400);
  EXPECT_TRUE(line->ClipToChart(p, true));
  EXPECT_EQ(p.x, BarX(kBars - 1));  // not the rectangle's right edge
  EXPECT_EQ(p.y, kChart.bottom);
  LINEPOINT inside = At(100, 100);
  EXPECT_FALSE(line->ClipToChart(inside, true));

  // A segment from inside to beyond the left edge ends on the edge, on its own line.
  LINEPOINT a = At(-90, 60), c = At(110, 160), end = a;
  EXPECT_TRUE(line->ClipAlongLine(end, a, c));
  EXPECT_EQ(end.x, kChart.left);
  EXPECT_EQ(end.y, 160 - 100 * 100 / 200);
  // Vertical left of the chart, horizontal above it: no place on the chart.
  LINEPOINT v = At(0, 50);
  EXPECT_FALSE(line->ClipAlongLine(v, At(0, 50), At(0, 100)));
  LINEPOINT h = At(50, 0);
  EXPECT_FALSE(line->ClipAlongLine(h, At(50, 0), At(100, 0)));
}

TEST(LineGeometryTest, StraightLinesAndLevelsFollowTheirAnchors) {
  LineHost host;
  auto flat = Complete(host, kLineStraight, 50, 80, 90, 80);
  EXPECT_EQ(flat->points[0].x, kChart.left);
  EXPECT_EQ(flat->points[1].x, kChart.right);
  auto upright = Complete(host, kLineStraight, 50, 80, 50, 120);
  EXPECT_EQ(upright->points[0].y, kChart.top);
  EXPECT_EQ(upright->points[1].y, kChart.bottom);
  // Steeper than the diagonal: it ends on the top and bottom edges.
  auto steep = Complete(host, kLineStraight, 100, 100, 110, 140);
  EXPECT_EQ(steep->points[0].y, kChart.top);
  EXPECT_EQ(steep->points[0].x, 110 - 10 * (140 - 10) / 40);
  EXPECT_EQ(steep->points[1].y, kChart.bottom);
  EXPECT_EQ(steep->points[2].x, -1);  // no link

  // The parallel through (x1, y0) leaves the chart: it ends on the top edge.
  auto parallel = Complete(host, kLineParallel, 100, 100, 200, 20);
  EXPECT_EQ(parallel->points[1].y, kChart.top);
  EXPECT_EQ(parallel->points[1].x, 200 - 100 * (100 - 10) / -80);

  struct Levels {
    int type, y1;
    std::vector<int> ys;
  } levels[] = {
      {kLinePercent, 200, {100, 125, 150, 175, 200}},
      {kLinePercent, 201, {100, 125, 150, 175, 201}},
      {kLineComplexPercent, 180, {100, 110, 120, 130, 140, 150, 160, 170, 180, 126, 153}},
      {kLineGolden, 150, {100, 150, 119, 125, 130, 180, 230}},
  };
  for (const Levels& l : levels) {
    SCOPED_TRACE(l.type);
    auto line = Complete(host, l.type, 60, 100, 120, l.y1);
    for (size_t k = 0; k < l.ys.size(); ++k) {
      EXPECT_EQ(line->points[2 * k].y, l.ys[k]) << k;
      EXPECT_EQ(line->points[2 * k].x, kChart.left);
      EXPECT_EQ(line->points[2 * k + 1].x, kChart.right);
    }
    EXPECT_FLOAT_EQ(line->points[0].price, 200 - 90 / 2.f);
  }
}

TEST(LineGeometryTest, FansStayPutWhileTheSecondAnchorLiesLeft) {
  LineHost host;
  auto fan = Complete(host, kLineGannFan, 100, 150, 140, 100);
  EXPECT_EQ(fan->points[9].x, 100 + static_cast<int>(40.0 / 50 * 140));  // ray 4 to the top
  EXPECT_EQ(fan->points[9].y, kChart.top);
  const LINEPOINT before = fan->points[9];
  LINEPOINT a = fan->anchors[0];
  fan->CalcGannFan(a, 90, 100);
  EXPECT_EQ(fan->points[9].x, before.x);
  EXPECT_EQ(fan->HitTest(POINT{120, 125}), kLineBody);
  fan->anchors[1].x = 90;
  EXPECT_EQ(fan->HitTest(POINT{120, 125}), -1);
  EXPECT_EQ(fan->HitTest(POINT{90, 100}), 1);  // its anchors still are
}

// A fan whose anchors are under 5 px apart in height has level rays 5 to 8: with its first
// anchor above or below the chart, as a fan scrolled off it has, they end level on the right
// edge off the chart and are not drawn.
TEST(LineGeometryTest, ALevelFanOffTheChartKeepsItsRaysLevel) {
  LineHost host;
  for (int y0 : {kChart.top - 60, kChart.bottom + 60}) {
    SCOPED_TRACE(y0);
    auto fan = Complete(host, kLineGannFan, 100, y0, 140, y0 + 3);
    for (int ray = 5; ray < 9; ++ray) {
      EXPECT_EQ(fan->points[2 * ray + 1].x, kChart.right) << ray;
      EXPECT_EQ(fan->points[2 * ray + 1].y, y0) << ray;
    }
    EXPECT_EQ(fan->HitTest(POINT{200, kChart.top + 5}), -1);
  }
}

TEST(LineGeometryTest, TheRegressionBandIsTheLeastSquaresLineOfTheClosesAfterTheFirst) {
  LineHost host;
  const int b = 4, e = 14;
  auto band = Complete(host, kLineRegressionBand, BarX(b), 0, BarX(e), 0);
  // Fit over t = 1..n of the heights above the bottom.
  const int n = e - b;
  double st = 0, stt = 0, sh = 0, sth = 0;
  for (int i = b + 1; i <= e; ++i) {
    double t = i - b, h = 2.0 * (host.bars[i].close - 100);
    st += t, stt += t * t, sh += std::trunc(h), sth = std::trunc(sth + h * t);
  }
  const double slope = (n * sth - st * sh) / (n * stt - st * st), level = (sh - st * slope) / n;
  EXPECT_EQ(band->points[4].y, 210 - static_cast<int>(level));
  EXPECT_EQ(band->points[5].y, 210 - static_cast<int>(level + n * slope));
  EXPECT_EQ(band->anchors[0].y, band->points[4].y);  // the handles sit on the line
  // The upper line touches the highest high at its bar, parallel to the regression line.
  int top = b + 1;
  for (int i = b + 1; i <= e; ++i) top = host.bars[i].high > host.bars[top].high ? i : top;
  const double u = 2.0 * (host.bars[top].high - 100) - slope * (top - b);
  EXPECT_EQ(band->points[0].y, 210 - static_cast<int>(u));
  EXPECT_EQ(band->points[1].y, 210 - static_cast<int>(u + n * slope));

  // Adjacent bars (n = 1) keep the points as they were.
  const LINEPOINT kept = band->points[4];
  band->anchors[0].x = BarX(20), band->anchors[1].x = BarX(21);
  band->CalcRegressionBand();
  EXPECT_EQ(band->points[4].x, kept.x);

  // A range past the last bar ends on the last bar that exists.
  CLineContext wide = host.context;
  wide.visibleBars = 60;
  auto channel = Complete(host, kLineRegressionChannel, BarX(30), 0, BarX(55), 0);
  channel->context = wide;
  channel->CalcRegressionChannel();
  EXPECT_EQ(channel->points[5].x, BarX(kBars - 1));
}

TEST(LineHitTest, EachTypeIsHitOnItsBodyAndAnchors) {
  LineHost host;
  struct Case {
    const char* name;
    int type, x0, y0, x1, y1;
    POINT on, off;
  } cases[] = {
      {"straight line", kLineStraight, 50, 100, 100, 100, {250, 102}, {250, 104}},
      {"segment", kLineSegment, 50, 100, 100, 150, {75, 125}, {150, 175}},
      {"parallel lines", kLineParallel, 50, 100, 100, 150, {75, 75}, {75, 110}},
      {"golden level above the chart", kLineGolden, 50, 150, 100, 80, {200, -32}, {200, 50}},
      {"percentage levels", kLinePercent, 50, 100, 100, 200, {300, 151}, {300, 140}},
      {"complex levels", kLineComplexPercent, 50, 100, 100, 180, {300, 126}, {300, 145}},
      {"rectangle", kLineRectangle, 50, 50, 150, 150, {150, 100}, {100, 100}},
      {"sine", kLineSine, 100, 100, 140, 60, {100 + 80, 100}, {120, 150}},
      {"arc", kLineArc, 50, 100, 100, 150, {130, 140}, {100, 120}},
      {"gann fan", kLineGannFan, 100, 150, 200, 100, {150, 125}, {150, 160}},
      {"speed lines", kLineSpeed, 100, 150, 200, 90, {150, 120}, {150, 170}},
      {"fibonacci cycles from bar 10", kLineFibCycle, BarX(10), 100, 0, 0, {BarX(15), 30},
       {BarX(14), 30}},
      {"cycles every 7 bars", kLineCycle, BarX(3), 100, BarX(10), 100, {BarX(24), 150},
       {BarX(20), 150}},
      {"regression band", kLineRegressionBand, BarX(4), 0, BarX(14), 0, {0, 0}, {BarX(8), 15}},
      {"horizontal line: 2 px, not 3", kLineHorizontal, 100, 100, 0, 0, {300, 98}, {300, 97}},
      {"vertical line within the chart", kLineVertical, 100, 100, 0, 0, {102, 200}, {100, 212}},
      {"45 degrees up", kLineBisectorUp, 100, 100, 0, 0, {140, 60}, {140, 100}},
      {"45 degrees down", kLineBisectorDown, 100, 100, 0, 0, {140, 140}, {140, 100}},
      {"up mark", kLineUpMark, 100, 100, 0, 0, {100, 91}, {100, 103}},
      {"down mark", kLineDownMark, 100, 100, 0, 0, {100, 108}, {100, 96}},
      {"up-left arrow", kLineUpLeftArrow, 100, 100, 0, 0, {94, 94}, {104, 100}},
      {"up-right arrow", kLineUpRightArrow, 100, 100, 0, 0, {105, 94}, {95, 100}},
      {"down-left arrow", kLineDownLeftArrow, 100, 100, 0, 0, {94, 105}, {104, 100}},
      {"down-right arrow", kLineDownRightArrow, 100, 100, 0, 0, {105, 105}, {95, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto line = Complete(host, c.type, c.x0, c.y0, c.x1, c.y1);
    POINT on = c.on;
    if (c.type == kLineRegressionBand) on = POINT{line->points[4].x + 40, 0};
    if (c.type == kLineRegressionBand) {
      const LINEPOINT& p = line->points[4];
      const LINEPOINT& q = line->points[5];
      on.y = p.y + (q.y - p.y) * (on.x - p.x) / (q.x - p.x);
    }
    EXPECT_EQ(line->HitTest(on), c.type >= kLineText && c.type <= kLineDownRightArrow ? 0 : kLineBody);
    EXPECT_EQ(line->HitTest(c.off), -1);
    line->state = 0;  // not hit while being placed
    EXPECT_EQ(line->HitTest(on), -1);
  }
}

TEST(LineHitTest, AnAnchorWinsOverTheBodyAndTheFirstAnchorOverTheSecond) {
  LineHost host;
  auto line = Complete(host, kLineSegment, 100, 100, 104, 102);
  EXPECT_EQ(line->HitTest(POINT{102, 101}), 0);
  EXPECT_EQ(line->HitTest(POINT{106, 103}), 1);
  auto text = Complete(host, kLineText, 100, 100);
  text->textWidth = 30, text->textHeight = 12;
  EXPECT_EQ(text->HitTest(POINT{129, 111}), 0);
  EXPECT_EQ(text->HitTest(POINT{130, 100}), -1);
}

TEST(LineFactoryTest, EveryCodeMakesItsClassWithItsCounts) {
  struct Row {
    int code, anchors, points;
  } rows[] = {{1, 2, 3},  {2, 2, 3},  {3, 2, 6},  {4, 2, 0},  {5, 2, 14}, {6, 2, 10}, {7, 2, 0},
              {8, 2, 4},  {9, 2, 18}, {10, 1, 0}, {11, 2, 0}, {12, 2, 6}, {13, 2, 6}, {14, 2, 9},
              {15, 1, 0}, {16, 1, 0}, {17, 1, 0}, {20, 1, 0}, {21, 1, 0}, {22, 1, 0}, {23, 1, 0},
              {24, 1, 0}, {25, 1, 0}, {26, 1, 0}, {27, 1, 0}, {29, 2, 22}};
  ColorTable[0] = RGB(0, 0, 0);
  ColorTable[34] = RGB(255, 255, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    std::unique_ptr<TLine> line(CreateDrawObject(r.code));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->type, r.code);
    EXPECT_EQ(line->anchorCount, r.anchors);
    EXPECT_EQ(line->pointCount, r.points);
    EXPECT_EQ(line->points == nullptr, r.points == 0);
    EXPECT_EQ(line->state, 0);
    EXPECT_EQ(line->current, 0u);
    EXPECT_EQ(line->fontHeight, 15);
    EXPECT_STREQ(line->fontName, "Tahoma");
    EXPECT_EQ(line->color, RGB(255, 255, 0));
    if (r.code <= 2) {
      EXPECT_EQ(line->points[2].x, -1);
    }
  }
  for (int code : {0, 18, 19, 28, 30, 31, -1}) EXPECT_EQ(CreateDrawObject(code), nullptr) << code;
}

TEST(LineLabelTest, LevelPricesAreLeftAlignedInSevenCharacters) {
  char out[32];
  FormatLevelPrice(out, sizeof out, 12.5, 3);
  EXPECT_STREQ(out, "12.500 ");
  FormatLevelPrice(out, sizeof out, 1234.5, 3);
  EXPECT_STREQ(out, "1234.500");
  FormatLevelPrice(out, sizeof out, 7, 0);
  EXPECT_STREQ(out, "7      ");
}

}  // namespace
