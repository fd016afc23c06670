// Indicator panes painted offscreen: the value axis, every output style, the drawing calls in
// their passes and the trade marks, over generated bars.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "client/formula/approved_image.h"
#include "client/formula/chart_marks.h"
#include "client/formula/draw_call.h"
#include "client/formula/index_paint.h"
#include "client/formula/index_plot_test_support.h"
#include "platform/testing/temp_tree.h"

using plot_testing::ChartCanvas;
using plot_testing::Indicator;

namespace {

// A wave of 20 bars around 100 (divisor 1) with volumes.
formula_testing::BarPrices Wave(int n = 20) {
  formula_testing::BarPrices p;
  int previous = 100;
  for (int i = 0; i < n; ++i) {
    int close = 100 + static_cast<int>(std::lround(25 * std::sin(i * 0.6) + 2 * i - 20));
    p.open.push_back(previous);
    p.close.push_back(close);
    p.high.push_back(std::max(previous, close) + 4 + i % 3);
    p.low.push_back(std::min(previous, close) - 3 - i % 2);
    previous = close + (i % 4 == 1 ? 0 : (i % 2 ? 3 : -3));
  }
  return p;
}

void GiveVolumes(Indicator& x) {
  for (size_t i = 0; i < x.bars.size(); ++i) x.bars[i].volume = 100 + 37.0 * (i % 7);
}

// One indicator in a pane of the canvas, scaled on its own range as a sub chart.
void PaintPane(ChartCanvas& canvas, Indicator& x, const RECT& pane, double width = 3,
               double gap = 2, bool antialias = false) {
  double mn, mx;
  const uint32_t n = x.count();
  ASSERT_TRUE(CQxIndex::GetValueRange(&x.ind, pane, 0, n, x.times.data(), x.count(),
                                      x.bars.data(), static_cast<uint32_t>(x.bars.size()), mn,
                                      mx, false, true));
  CQxIndex::DrawBackgrounds(&x.ind, canvas.dc(), "X", 7, 1, &x.info, pane, 0, n, x.times.data(),
                            x.count(), x.bars.data(), static_cast<uint32_t>(x.bars.size()), true);
  CQxIndex::Draw(&x.ind, canvas.bitmap, pane, 0, n, x.times.data(), x.count(), x.bars.data(),
                 static_cast<uint32_t>(x.bars.size()), width, gap, mn, mx, false, 1, true,
                 antialias, nullptr, 0, nullptr, 0, 0);
}

// ---- value axis ----

struct Label {
  int row;
  std::string text;
};

void Collect(void* context, int row, const char* text) {
  static_cast<std::vector<Label>*>(context)->push_back({row, text});
}

std::vector<Label> AxisLabels(CQxIndex* ind, double mn, double mx, double base, int mode,
                              int height = 217, bool reversed = false) {
  ChartCanvas canvas(300, height + 20, RGB(0, 0, 0));
  std::vector<Label> labels;
  kformula::testing::SetAxisLabelObserver(&Collect, &labels);
  CQxIndex::DrawValueAxis(ind, canvas.bitmap, RECT{0, 0, 240, height}, RECT{240, 0, 300, height},
                          mn, mx, base, mode, false, reversed, 1);
  kformula::testing::SetAxisLabelObserver(nullptr, nullptr);
  return labels;
}

std::vector<std::string> Texts(const std::vector<Label>& labels) {
  std::vector<std::string> t;
  for (const Label& l : labels) t.push_back(l.text);
  return t;
}

TEST(IndexValueAxis, LabelsTable) {
  plot_testing::SetTestScheme();
  CQxIndex none;
  struct Case {
    const char* name;
    double mn, mx, base;
    int mode;
    std::vector<std::string> labels;
  } cases[] = {
      {"units of ten thousand", 0, 250000, 0, 0, {"25万", "20万", "15万", "10万", "5万"}},
      {"units of a hundred million", 0, 5e8, 0, 0, {"5亿", "4亿", "3亿", "2亿", "1亿"}},
      {"zero inside the range", -30, 70, 0, 0, {"0", "20", "40", "60"}},  // -20 lies on the bottom margin
      {"negative range", -100, -20, 0, 0, {"-100", "-80", "-60", "-40"}},
      {"percent of a base", 90, 130, 100, 1, {"0%", "10%", "20%"}},
      // -0.8% lies on the bottom margin.
      {"percent with decimals", 99, 101, 100, 1, {"0%", "0.4%", "0.8%", "-0.4%"}},
      {"empty range", 5, 5, 0, 0, {}},
      {"reversed range", 9, 3, 0, 0, {}},
      {"percent without a base", 90, 130, 0, 1, {}},
      {"not a number", NAN, 3, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(AxisLabels(&none, c.mn, c.mx, c.base, c.mode)), c.labels);
  }
  EXPECT_TRUE(AxisLabels(&none, 0, 100, 0, 0, 17).empty());
}

TEST(IndexValueAxis, GridKeepsClearOfThePaneEdgesAndReferenceLinesReplaceIt) {
  plot_testing::SetTestScheme();
  CQxIndex none;
  ChartCanvas canvas(300, 240, RGB(0, 0, 0));
  CQxIndex::DrawValueAxis(&none, canvas.bitmap, RECT{0, 0, 240, 217}, RECT{240, 0, 300, 217},
                          -30, 70, 0, 0, false, false, 1);
  const COLORREF grid = ColorTable[11], zero = ColorTable[28];
  std::vector<int> gridRows;
  for (int y = 0; y < 240; ++y)
    if (canvas.At(1, y) == grid) gridRows.push_back(y);
  // 60 on row 37, 20 pixels below the top, stays; -20 on row 197 lies within 20 of the bottom.
  EXPECT_EQ(gridRows, (std::vector<int>{37, 77, 117}));
  EXPECT_EQ(canvas.At(1, 157), zero);
  EXPECT_EQ(canvas.At(2, 157), RGB(0, 0, 0));  // dotted: odd columns only

  Indicator refs("REFLINE:20,80.5;X:C;", {50, 60});
  std::vector<Label> labels = AxisLabels(&refs.ind, 0, 100, 0, 0);
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].text, "20");
  EXPECT_EQ(labels[0].row, 217 - 40);
  EXPECT_EQ(labels[1].text, "80.5");
  EXPECT_EQ(labels[1].row, 217 - 161);

  // Reference lines at whole multiples of the units are labelled in them too.
  Indicator big("REFLINE:50000,300000000,25000.5;X:C;", {50, 60});
  EXPECT_EQ(Texts(AxisLabels(&big.ind, 0, 4e8, 0, 0)),
            (std::vector<std::string>{"5万", "3亿", "25000.5"}));
}

// ---- output styles ----

TEST(IndexOutputPlotting, EveryStyleMatchesItsApprovedPicture) {
  plot_testing::SetTestScheme();
  const char* formulas[] = {
      "K:C,KSTICK;",
      "B:C,BARSTICK;",
      "T:C,TOWERSTICK;",
      "V:VOL,VOLSTICK;",
      "M:C-MA(C,5),COLORSTICK;",
      "S:C-100,STICK,COLORRED;",
      "A:C,CIRCLEDOT;B:C+10,CROSSDOT;",
      "P:C,POINTDOT,LINETHICK3;",
      "L:C;M:MA(C,4),LINETHICK2;",
      "P:C,SSL_KORLANINTERNAL;",
      "K:C,KSTICK,COLORBLUE;",
      "L:C;",
  };
  ChartCanvas canvas(400, 210, RGB(0, 0, 0));
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(formulas[k]);
    Indicator x(formulas[k], Wave());
    GiveVolumes(x);
    x.Calculate();
    if (k == 11) x.ind.selected = 1;
    const RECT pane{100 * (k % 4), 70 * (k / 4), 100 * (k % 4) + 100, 70 * (k / 4) + 70};
    KLineMode = k == 10 ? 1 : 0;
    AntiAlias = k == 11;
    PaintPane(canvas, x, pane, 3, 2, true);
  }
  KLineMode = AntiAlias = 0;
  plot_testing::ExpectApproved(canvas, "output_styles");
}

TEST(IndexOutputPlotting, CandleBodiesByModeAndWidth) {
  plot_testing::SetTestScheme();
  const COLORREF bg = RGB(0, 0, 0), rise = ColorTable[2], fall = ColorTable[1];
  // Bars: rising 100 -> 180, falling 180 -> 100, flat at 140; range 0..200 on 200 rows.
  formula_testing::BarPrices p{{180, 100, 140}, {100, 180, 140}, {190, 190, 140}, {90, 90, 140}};
  struct Case {
    int mode;
    double width;
    COLORREF riseInside, fallInside, flatAt;  // flat: the middle of the open/close row
  } cases[] = {
      {0, 10, rise, fall, ~bg & 0xFFFFFF},  // filled; the flat bar a line in the level pen
      {1, 10, bg, fall, ~bg & 0xFFFFFF},    // hollow rising candles
      {0, 0.5, rise, fall, rise},           // no body width: the flat bar is one pixel
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    KLineMode = c.mode;
    Indicator x("K:C,KSTICK;", p);
    ChartCanvas canvas(100, 230, bg);
    CQxIndex::Draw(&x.ind, canvas.bitmap, RECT{0, 0, 100, 217}, 0, 3, x.times.data(), 3,
                   x.bars.data(), 3, c.width, 20, 0, 200, false, 1, false, false, nullptr, 0,
                   nullptr, 0, 0);
    // Bar i starts at 20 + trunc((width + 20) i); 4 columns in, a wide body is clear of the
    // shadow in its middle column.
    auto left = [&](int i) { return 20 + static_cast<int>((c.width + 20) * i); };
    const int in = c.width >= 1 ? 4 : 0;
    EXPECT_EQ(canvas.At(left(0) + in, 217 - 140), c.riseInside);
    EXPECT_EQ(canvas.At(left(1) + in, 217 - 140), c.fallInside);
    EXPECT_EQ(canvas.At(left(2), 217 - 140), c.flatAt);
  }
  KLineMode = 0;
}

TEST(IndexOutputPlotting, LinesBreakAtBarsWithoutData) {
  plot_testing::SetTestScheme();
  Indicator x("L:50;", std::vector<int>(20, 1));
  // The chart shows one time between bars 4 and 5 that the series does not have.
  std::vector<uint32_t> chart(x.times.begin(), x.times.begin() + 5);
  chart.push_back(x.times[4] + 100000);
  for (size_t i = 5; i < x.times.size(); ++i) chart.push_back(x.times[i] + 200000);
  for (size_t i = 5; i < x.bars.size(); ++i) x.bars[i].time += 200000;
  ChartCanvas canvas(200, 230, RGB(0, 0, 0));
  CQxIndex::Draw(&x.ind, canvas.bitmap, RECT{0, 0, 200, 217}, 0, 21, chart.data(), 21,
                 x.bars.data(), 20, 6, 4, 0, 100, false, 1, false, false, nullptr, 0, nullptr, 0, 0);
  const COLORREF line = x.ind.outputs->ResolvedColor();
  const int row = 217 - 100;  // 50 on a 0..100 range of 200 rows
  // Centres at 7 + 10i: the run over bars 0-4 ends at 47 (a line leaves its end point out), the
  // next one starts at 67.
  EXPECT_EQ(canvas.Count(7, row, 48, row + 1, line), 40);
  EXPECT_EQ(canvas.Count(48, row, 67, row + 1, line), 0);
  EXPECT_EQ(canvas.At(67, row), line);
}

// One indicator drawn over its own bars on a 0..100 range (two rows per unit below the title).
void DrawOver(ChartCanvas& canvas, Indicator& x, const RECT& pane, double width, double gap,
              bool antialias = false, double mn = 0, double mx = 100) {
  CQxIndex::Draw(&x.ind, canvas.bitmap, pane, 0, x.count(), x.times.data(), x.count(),
                 x.bars.data(), x.count(), width, gap, mn, mx, false, 1, false, antialias,
                 nullptr, 0, nullptr, 0, 0);
}

TEST(IndexOutputPlotting, SelectionMarksEverySeventyPixelsAndHiddenOutputs) {
  plot_testing::SetTestScheme();
  Indicator x("L:50;", std::vector<int>(30, 1));
  x.ind.selected = 1;
  ChartCanvas canvas(260, 230, RGB(0, 0, 0));
  DrawOver(canvas, x, RECT{0, 0, 260, 217}, 6, 2);
  // Bars 8 pixels apart, centres at 5 + 8i on row 117: marks on bars 0, 9, 18 and 27.
  std::vector<int> marked;
  for (int i = 0; i < 30; ++i)
    if (canvas.At(5 + 8 * i - 2, 117 - 2) == RGB(255, 255, 255)) marked.push_back(i);
  EXPECT_EQ(marked, (std::vector<int>{0, 9, 18, 27}));

  Indicator hidden("L:50,COLORSYSCOLOR00;", std::vector<int>(30, 1));
  hidden.ind.selected = 1;
  ChartCanvas blank(260, 230, RGB(1, 2, 3));
  DrawOver(blank, hidden, RECT{0, 0, 260, 217}, 6, 2);
  EXPECT_EQ(blank.Count(0, 0, 260, 230, RGB(1, 2, 3)), 260 * 230);
}

TEST(IndexOutputPlotting, AntiAliasingOnlyForThinLinesWhenAllowed) {
  plot_testing::SetTestScheme();
  struct Case {
    const char* formula;
    int setting;
    bool allowed, blended;
  } cases[] = {{"L:C;", 1, true, true}, {"L:C;", 1, false, false}, {"L:C;", 0, true, false},
               {"L:C,LINETHICK2;", 1, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.formula) + " " + std::to_string(c.setting) + " " + std::to_string(c.allowed));
    AntiAlias = c.setting;
    Indicator x(c.formula, {10, 80, 20, 90, 15});
    ChartCanvas canvas(120, 230, RGB(0, 0, 0));
    DrawOver(canvas, x, RECT{0, 0, 120, 217}, 6, 14, c.allowed);
    const COLORREF line = x.ind.outputs->ResolvedColor();
    const int ink = canvas.Count(0, 0, 120, 230, line);
    const int mixed = 120 * 230 - ink - canvas.Count(0, 0, 120, 230, RGB(0, 0, 0));
    EXPECT_GT(ink, 0);
    EXPECT_EQ(mixed > 0, c.blended);
  }
  AntiAlias = 0;
}

TEST(IndexOutputPlotting, PriceLabelOnTheFirstHighestBarOnTheSideWithRoom) {
  plot_testing::SetTestScheme();
  const COLORREF arrow = ColorTable[12];
  struct Case {
    double gap;
    bool left;  // the arrow points right from the bar's left side
  } cases[] = {{100, true}, {20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gap);
    Indicator x("K:C,KSTICK;", formula_testing::BarPrices{{40, 40, 30}, {}, {60, 60, 50}, {20, 20, 10}});
    ChartCanvas canvas(400, 230, RGB(0, 0, 0));
    DrawOver(canvas, x, RECT{0, 0, 400, 217}, 10, c.gap);
    auto mid = [&](int i) { return static_cast<int>(c.gap + (10 + c.gap) * i + 5); };
    const int yh = 217 - 120;
    EXPECT_EQ(canvas.At(c.left ? mid(0) - 1 : mid(0) + 1, yh), arrow);
    EXPECT_EQ(canvas.At(c.left ? mid(0) - 3 : mid(0) + 3, yh - 2), arrow);
    // The second bar reaches the same high: no second label.
    EXPECT_NE(canvas.At(mid(1) - 1, yh), arrow);
    EXPECT_NE(canvas.At(mid(1) + 1, yh), arrow);
  }
}

TEST(IndexOutputPlotting, VolumeProfileBucketsAtFifteenPixelPitch) {
  plot_testing::SetTestScheme();
  Indicator x("P:C,SSL_KORLANINTERNAL;", {10, 30, 60, 90});
  for (KLINEREC& b : x.bars) b.volume = 500;
  ChartCanvas canvas(200, 100, RGB(0, 0, 0));
  DrawOver(canvas, x, RECT{0, 0, 200, 90}, 6, 4);  // H = 73: four buckets of 25
  const COLORREF fill = ColorTable[4];
  const COLORREF blended = RGB(GetRValue(fill) * 72 / 255.0 + 0.5, GetGValue(fill) * 72 / 255.0 + 0.5,
                               GetBValue(fill) * 72 / 255.0 + 0.5);
  std::vector<int> rows;
  for (int y = 0; y < 90; ++y)
    if (canvas.At(198, y) == blended) rows.push_back(y);
  std::vector<int> expected;
  for (int k = 0; k < 4; ++k)
    for (int r = 0; r < 10; ++r) expected.push_back(23 + 15 * k + r);
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(canvas.At(199, 30), RGB(0, 0, 0));  // up to the pane's right edge - 1
}

// ---- drawing calls ----

TEST(IndexDrawingCalls, EveryCallMatchesItsApprovedPicture) {
  plot_testing::SetTestScheme();
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  const char* formulas[] = {
      "DRAWTEXT(C>H-5,H+8,'UP'),COLORYELLOW;X:C;",
      "DRAWNUMBER(C=LLV(C,8),L-10,C,1),ALIGN2,VALIGN3;X:C;",
      "STICKLINE(C>O,C,O,4,0),COLORRED;STICKLINE(C<=O,C,O,2,1),COLORGREEN;",
      "DRAWKLINE(H,O,L,C);",
      "DRAWBARLINE(H,O,L,C),COLORCYAN;",
      "PARTLINE(C>100,C),LINETHICK2,COLORMAGENTA;PARTLINE(C<=100,C),CIRCLEDOT;",
      "POLYLINE(C>HHV(C,3)-5,C),COLORWHITE;",
      "DRAWLINE(C=LLV(C,5),L,C=HHV(C,5),H,1),COLORYELLOW;",
      "DRAWSL(BARPOS=8,C,1.5,0,2),COLORLIBLUE;X:C;",
      "VERTLINE(C>HHV(C,4)-1),COLORGRAY;X:C;",
      "FILLRGN(1,C,C+15),COLORBROWN;",
      "DRAWGBK(1,255,16711680,1);X:C;",
  };
  ChartCanvas canvas(400, 210, RGB(0, 0, 0));
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(formulas[k]);
    Indicator x(formulas[k], Wave());
    const RECT pane{100 * (k % 4), 70 * (k / 4), 100 * (k % 4) + 100, 70 * (k / 4) + 70};
    PaintPane(canvas, x, pane);
  }
  plot_testing::ExpectApproved(canvas, "drawing_calls");
}

std::string SolidBmp(int w, int h, COLORREF c) {
  ChartCanvas picture(w, h, c);
  return picture.File();
}

TEST(IndexDrawingCalls, PicturesLoadByNameOnlyInsideTheirFolders) {
  plot_testing::SetTestScheme();
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Icon/Icon1.bmp", SolidBmp(4, 4, RGB(255, 0, 0))));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Icon/Icon14.bmp", SolidBmp(4, 4, RGB(0, 255, 0))));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Bmp/LOGO.bmp", SolidBmp(4, 4, RGB(0, 0, 255))));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Bmp/WIDE.BMP", SolidBmp(4, 4, RGB(255, 255, 0))));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/secret.bmp", SolidBmp(4, 4, RGB(9, 9, 9))));
  struct Case {
    const char* formula;
    COLORREF expected;  // over the 4 x 4 picture, centred on the anchor by default
  } cases[] = {
      {"DRAWICON(1,50,0);", RGB(255, 0, 0)},
      {"DRAWICON(1,50,99);", RGB(0, 255, 0)},
      {"DRAWBMP(1,50,'LOGO');", RGB(0, 0, 255)},
      {"DRAWBMP(1,50,'WIDE.BMP');", RGB(255, 255, 0)},
      {"DRAWBMP(1,50,'..\\SECRET');", RGB(0, 0, 0)},
      {"DRAWBMP(1,50,'SUB/LOGO');", RGB(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    Indicator x(c.formula, {1, 1, 1});
    ChartCanvas canvas(100, 230, RGB(0, 0, 0));
    CQxIndex::Draw(&x.ind, canvas.bitmap, RECT{0, 0, 100, 217}, 0, 3, x.times.data(), 3,
                   x.bars.data(), 3, 6, 4, 0, 100, false, 1, false, false, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(canvas.At(5, 115), c.expected);  // anchor (7, 117): bar 0's centre at 50
    EXPECT_EQ(canvas.At(8, 118), c.expected);
  }
}

TEST(IndexDrawingCalls, BackgroundShadesAndPictureFillThePlot) {
  plot_testing::SetTestScheme();
  Indicator x("DRAWGBK(1,255,16711680,1);X:C;", {1, 2, 3});
  ChartCanvas canvas(50, 120, RGB(0, 0, 0));
  const RECT pane{0, 0, 50, 117};
  CQxIndex::DrawBackgrounds(&x.ind, canvas.dc(), "X", 7, 1, &x.info, pane, 0, 3, x.times.data(), 3,
                            x.bars.data(), 3, false);
  EXPECT_EQ(canvas.At(1, 17), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(48, 17), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(1, 116), RGB(2, 0, 252));
  EXPECT_EQ(canvas.At(0, 17), RGB(0, 0, 0));   // the pane's left column stays
  EXPECT_EQ(canvas.At(1, 16), RGB(0, 0, 0));   // and the title band
  EXPECT_EQ(canvas.At(49, 17), RGB(0, 0, 0));

  // The condition is read at the last visible bar only.
  Indicator off("DRAWGBK(C<3,255,255,0);X:C;", {1, 2, 3});
  ChartCanvas blank(50, 120, RGB(0, 0, 0));
  CQxIndex::DrawBackgrounds(&off.ind, blank.dc(), "X", 7, 1, &off.info, pane, 0, 3,
                            off.times.data(), 3, off.bars.data(), 3, false);
  EXPECT_EQ(blank.Count(0, 0, 50, 120, RGB(255, 0, 0)), 0);
}

// Paints one call at bar `position` of a 10-bar window; range 0..100 on 100 rows below the title.
struct OneCall {
  Indicator x;
  ChartCanvas canvas;
  RECT pane;
  explicit OneCall(const char* formula, std::vector<int> closes = std::vector<int>(10, 50),
                   int width = 200)
      : x(formula, closes), canvas(width, 140, RGB(0, 0, 0)), pane{0, 0, width, 117} {}
  void Paint(uint32_t first = 0, uint32_t visible = 10, double width = 6, double gap = 4) {
    CQxIndex::Draw(&x.ind, canvas.bitmap, pane, first, visible, x.times.data(), x.count(),
                   x.bars.data(), x.count(), width, gap, 0, 100, false, 1, false, false, nullptr,
                   0, nullptr, 0, 0);
  }
  COLORREF Colour() const { return x.ind.draws->colour; }
};

TEST(IndexDrawingCalls, SticksAndSlopedLines) {
  plot_testing::SetTestScheme();
  const COLORREF red = RGB(255, 0, 0);
  {  // Four quarters fill the bar body, none leaves the middle column.
    OneCall c("STICKLINE(BARPOS=1,20,60,4,0),COLORRED;STICKLINE(BARPOS=3,20,60,0,0),COLORRED;");
    c.Paint();
    EXPECT_EQ(c.canvas.Count(4, 57, 10, 98, red), 6 * 41);  // bar 0: columns 4-9, rows 57-97
    EXPECT_EQ(c.canvas.Count(24, 57, 30, 98, red), 41);     // bar 2: only column 27
    EXPECT_EQ(c.canvas.At(27, 80), red);
  }
  {  // Both ways from the anchor, the length 0 reaching each pane edge within the range.
    OneCall c("DRAWSL(BARPOS=5,50,0,0,2),COLORRED;X:C,LINETHICK0;");
    c.Paint();
    // To the centres of the first and last bars shown, which as line ends stay undrawn.
    EXPECT_EQ(c.canvas.At(8, 67), red);
    EXPECT_EQ(c.canvas.At(7, 67), 0u);
    EXPECT_EQ(c.canvas.At(96, 67), red);
    EXPECT_EQ(c.canvas.At(97, 67), 0u);
    EXPECT_EQ(c.canvas.Count(46, 66, 49, 69, red), 9);  // the anchor square
  }
  {  // A vertical line from the range's top row down to its bottom row, which it leaves out.
    OneCall c("VERTLINE(BARPOS=2),COLORRED;X:C,LINETHICK0;");
    c.Paint();
    EXPECT_EQ(c.canvas.Count(17, 0, 18, 140, red), 100);  // rows 17 to 116
    EXPECT_EQ(c.canvas.At(17, 117), 0u);
  }
  {  // Decimals held within 0 to 10.
    OneCall many("DRAWNUMBER(BARPOS=1,50,1.5,40);");
    many.Paint();
    EXPECT_STREQ(many.x.ind.draws->text, "1.5000000000");
    OneCall none("DRAWNUMBER(BARPOS=1,50,1.5,-3);");
    none.Paint();
    EXPECT_STREQ(none.x.ind.draws->text, "2");
  }
}

TEST(IndexDrawingCalls, TextCentredBetweenAnchorAndTitleNearTheBottom) {
  plot_testing::SetTestScheme();
  OneCall c("DRAWTEXT(BARPOS=1,5,'MM'),VALIGN3,COLORRED;X:C,LINETHICK0;");
  c.Paint();
  // Anchor row 112 (5 on 0..100 over rows 17..117): the text centres on (112 + 17) / 2.
  int top = 200, bottom = -1;
  for (int y = 0; y < 111; ++y)
    for (int x = 0; x < 200; ++x)
      if (c.canvas.At(x, y) == RGB(255, 0, 0)) top = std::min(top, y), bottom = std::max(bottom, y);
  ASSERT_LE(top, bottom);
  EXPECT_NEAR((top + bottom) / 2.0, 64, 4);
  EXPECT_EQ(c.canvas.Count(6, 111, 9, 114, RGB(255, 0, 0)), 9);  // the anchor square
}

TEST(IndexDrawingCalls, RegionFillCoversWideSpansAndNeedsThePreviousBar) {
  plot_testing::SetTestScheme();
  const COLORREF brown = 0x000084;
  {  // Bars 210 pixels apart: every column between two centres is filled.
    OneCall c("FILLRGN(1,40,60),COLORBROWN;", std::vector<int>(10, 50), 600);
    c.Paint(0, 3, 200, 10);
    for (int x = 110; x <= 320; x += 15) EXPECT_EQ(c.canvas.At(x, 67), brown) << x;
    EXPECT_EQ(c.canvas.Count(110, 0, 111, 140, brown), 21);  // rows 57 (60) to 77 (40)
  }
  // Each column spans the rows the Bresenham lines set, from the upper line (60 on row 57 at
  // column 7 to the second bar's value at column 17) down to 40's row.
  struct Slope {
    const char* formula;
    std::vector<int> tops;  // columns 7 to 17
  } slopes[] = {
      {"FILLRGN(BARPOS=2,60+5*(BARPOS=2),40),COLORBROWN;",  // a step up every second column
       {57, 57, 56, 56, 55, 55, 54, 54, 53, 53, 52}},
      {"FILLRGN(BARPOS=2,60+40*(BARPOS=2),40),COLORBROWN;",  // steep: runs of four rows
       {55, 51, 47, 43, 39, 35, 31, 27, 23, 19, 17}},
  };
  for (const Slope& slope : slopes) {
    SCOPED_TRACE(slope.formula);
    OneCall c(slope.formula);
    c.Paint();
    std::vector<int> tops;
    for (int x = 7; x <= 17; ++x) {
      int y = 0;
      while (y < 140 && c.canvas.At(x, y) != brown) ++y;
      tops.push_back(y);
      EXPECT_EQ(c.canvas.Count(x, 0, x + 1, 140, brown), 77 - y + 1) << x;
    }
    EXPECT_EQ(tops, slope.tops);
  }
  {  // Only the first visible bar qualifies: nothing.
    OneCall c("FILLRGN(BARPOS=3,40,60),COLORBROWN;");
    c.Paint(2, 5);
    EXPECT_EQ(c.canvas.Count(0, 0, 200, 140, brown), 0);
  }
}

TEST(IndexDrawingCalls, PolylineEntersFromTheLeftEdge) {
  plot_testing::SetTestScheme();
  std::vector<int> closes(40, 50);
  OneCall c("POLYLINE(BARPOS=1 OR BARPOS=35,C),COLORRED;", closes);
  c.Paint(30, 10);
  // From bar 0 (30 bars left of the window) to bar 34: a flat line from the pane's left edge.
  EXPECT_EQ(c.canvas.At(0, 67), RGB(255, 0, 0));
  EXPECT_EQ(c.canvas.At(40, 67), RGB(255, 0, 0));
  EXPECT_EQ(c.canvas.At(48, 67), 0u);
}

TEST(IndexOutputPlotting, ChainBehindAnOverlayKeepsTheCallersRange) {
  plot_testing::SetTestScheme();
  const std::vector<int> closes(10, 50);
  Indicator main("X:C,LINETHICK0;", closes);
  Indicator overlay("Y:C*40,COLORGREEN;", closes, 1 | 0x10);  // scaled on its own range
  Indicator last("Z:15,COLORRED;", closes);
  main.ind.next = &overlay.ind;
  overlay.ind.next = &last.ind;
  ChartCanvas canvas(120, 230, RGB(0, 0, 0));
  CQxIndex::Draw(&main.ind, canvas.bitmap, RECT{0, 0, 120, 217}, 0, 10, main.times.data(), 10,
                 main.bars.data(), 10, 6, 4, 0, 100, false, 1, true, false, nullptr, 0, nullptr,
                 0, 0);
  main.ind.next = overlay.ind.next = nullptr;  // the chain does not own them here
  // 15 on the caller's 0..100 range of 200 rows lies on row 187.
  EXPECT_GT(canvas.Count(0, 187, 120, 188, RGB(255, 0, 0)), 50);
  EXPECT_GT(canvas.Count(0, 0, 120, 230, RGB(0, 255, 0)), 0);
}

// ---- trade marks ----

TEST(IndexTradeMarks, LinesAndLabelsOfOrdersAndPositions) {
  plot_testing::SetTestScheme();
  Indicator x("K:C,KSTICK;", {3500, 3510, 3520});
  ChartPositionMark positions[4] = {};
  ChartOrderMark orders[4] = {};
  positions[0].side = '0';
  positions[0].volume = 2;
  positions[0].avgOpenPrice = 3500000;
  positions[0].contractSize = 10;
  positions[1].volume = 0;  // ends the list
  positions[2].volume = 7;
  positions[2].avgOpenPrice = 3450000;
  orders[0].direction = '0';
  orders[0].offsetFlag = '0';
  orders[0].volume = 5;
  orders[0].price = 3600000;  // above the range: drawn on its top row
  orders[1].direction = '1';
  orders[1].offsetFlag = '3';
  orders[1].volume = 1;
  orders[1].price = 3460000;
  ChartCanvas canvas(240, 230, ColorTable[0]);
  SetTextColor(canvas.dc(), RGB(255, 255, 255));  // the order labels keep the view's colour
  const RECT pane{0, 0, 240, 217};
  CQxIndex::Draw(&x.ind, canvas.bitmap, pane, 0, 3, x.times.data(), 3, x.bars.data(), 3, 6, 4,
                 3440, 3540, false, 1, false, false, positions, 4, orders, 4, 3520);
  const COLORREF order = ColorTable[43], position = ColorTable[44], profit = ColorTable[2];
  // 3600 lies above the range: a dotted line on the maximum's row, its box below the line.
  const int dots = canvas.Count(150, 17, 240, 18, order);
  EXPECT_GT(dots, 10);
  EXPECT_LT(dots, 90);
  EXPECT_EQ(canvas.At(0, 25), order);
  EXPECT_EQ(canvas.At(0, 16), ColorTable[0]);
  // 3500 on row 97 (two pixels per unit), a 2-pixel line; the box above it holds the profit.
  EXPECT_GE(canvas.Count(200, 95, 201, 100, position), 2);
  EXPECT_GT(canvas.Count(0, 97 - 16, 240, 98, profit), 10);
  // The third position follows a record of volume 0: not drawn (3450 would be on row 197).
  EXPECT_EQ(canvas.Count(150, 195, 240, 200, position), 0);
  plot_testing::ExpectApproved(canvas, "trade_marks");
}

}  // namespace

namespace {

TEST(IndexTradeMarks, ProfitTextColourBySideAndLastPrice) {
  plot_testing::SetTestScheme();
  const COLORREF profit = ColorTable[2], loss = ColorTable[1];
  struct Case {
    char side;
    double last;
    COLORREF colour;  // 盈 in the profit colour, 亏 in the loss colour
  } cases[] = {{'0', 3520, profit}, {'0', 3480, loss}, {'1', 3520, loss}, {'1', 3480, profit},
               {'0', 0, profit}};  // no last price: 盈0
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.side) + " " + std::to_string(c.last));
    Indicator x("K:C;", {3500, 3510});
    ChartPositionMark positions[1] = {};
    positions[0].side = c.side;
    positions[0].volume = 2;
    positions[0].avgOpenPrice = 3500000;
    positions[0].contractSize = 10;
    ChartCanvas canvas(240, 230, ColorTable[0]);
    CQxIndex::Draw(&x.ind, canvas.bitmap, RECT{0, 0, 240, 217}, 0, 2, x.times.data(), 2,
                   x.bars.data(), 2, 6, 4, 3440, 3540, false, 1, false, false, positions, 1,
                   nullptr, 0, c.last);
    const COLORREF other = c.colour == profit ? loss : profit;
    EXPECT_GT(canvas.Count(0, 97 - 16, 240, 98, c.colour), 5);
    EXPECT_EQ(canvas.Count(0, 97 - 16, 240, 98, other), 0);
  }
}

}  // namespace
