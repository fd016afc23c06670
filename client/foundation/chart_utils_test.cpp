/*
 * Checks the chart helpers with tables of inputs and expected results: the two key searches, the
 * scale step, the decimal count, the segment hit test and the line painters. The painter tests
 * draw on a Board, a small memory DC, and read its pixels back. Expected blends were computed from
 * the weights, so a change to the rounding or the step rule in the painter shows up as a different
 * grey. The bitmap painter has no table of its own and is compared pixel by pixel with the DC
 * painter.
 */
#include "client/foundation/chart_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "client/foundation/dib_bitmap.h"
#include "platform/win32/gdi.h"

namespace {

// Stands in for a chart bar: the search reads only the leading time and steps over the rest.
struct Bar48 {
  uint32_t time;
  unsigned char rest[44];
};
// The size must equal the stride FindBarIndex uses, or every bar after the first would be read at
// the wrong offset.
static_assert(sizeof(Bar48) == 48);

std::vector<Bar48> Bars(std::initializer_list<uint32_t> times) {
  std::vector<Bar48> out;
  for (uint32_t t : times) {
    Bar48 b{};
    b.time = t;
    std::memset(b.rest, 0xEE, sizeof b.rest);  // a stray read of the rest would not match
    out.push_back(b);
  }
  return out;
}

TEST(FindBarIndexTest, ExactTimesOnly) {
  // count is given apart from the vector, so the same bars can be searched as an empty or a
  // shorter array.
  struct Case {
    std::vector<Bar48> bars;
    int count;
    uint32_t time;
    int want;
  };
  const auto three = Bars({100, 200, 300});
  // The last two times have the top bit set; compared as signed numbers they would sort before 1
  // and break the ascending order.
  const auto wide = Bars({1, 5, 9, 13, 17, 21, 25, 29, 0x80000000u, 0xFFFFFFFFu});
  const Case cases[] = {
      {three, 3, 200, 1},  {three, 3, 250, -1}, {three, 3, 50, -1},  {three, 0, 200, -1},
      {three, 3, 100, 0},  {three, 3, 300, 2},  {three, 3, 301, -1}, {three, 1, 100, 0},
      {three, 1, 200, -1}, {wide, 10, 21, 5},   {wide, 10, 22, -1},  {wide, 10, 2, -1},
      {wide, 10, 0xFFFFFFFFu, 9},  // compared unsigned: the top values sort last
      {wide, 10, 0x80000000u, 8},  {wide, 10, 0x7FFFFFFFu, -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindBarIndex(c.bars.data(), c.count, c.time), c.want) << c.time << " in " << c.count;
  // Null is refused even though the count claims three bars.
  EXPECT_EQ(FindBarIndex(nullptr, 3, 100), -1);
}


TEST(FindValueIndexTest, SameSearchOverPlainKeys) {
  // The 7 appears twice on purpose, and the last two keys exceed 16 bits, so a comparison of
  // shortened keys would fail.
  const uint32_t keys[] = {3, 7, 7, 8, 0x10002u, 0xFFFF0001u};
  struct Case {
    int count;
    uint32_t key;
    int want;
  } cases[] = {
      {6, 3, 0},           {6, 8, 3},  {6, 0x10002u, 4}, {6, 0xFFFF0001u, 5},
      {6, 5, -1},          {6, 2, -1}, {6, 0xFFFF0002u, -1}, {0, 3, -1},
      {1, 3, 0},           {1, 7, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(FindValueIndex(keys, c.count, c.key), c.want) << c.key;
  const int dup = FindValueIndex(keys, 6, 7);
  // Either of the equal keys is a correct answer. With six keys the first probe is index 2, which
  // already holds a 7.
  EXPECT_TRUE(dup == 1 || dup == 2);
  EXPECT_EQ(FindValueIndex(nullptr, 6, 3), -1);
}

TEST(CalcScaleStepTest, StepsAndDecimalsOfTheDecade) {
  struct Case {
    double range, step;
    int decimals;
  } cases[] = {
      {1.0, 0.2, 1},  {1.4, 0.2, 1},   {1.5, 0.3, 1},    {2.1, 0.3, 1},   {2.5, 0.5, 1},
      {4.9, 0.5, 1},  {5.0, 1.0, 0},   {10, 2.0, 0},     {0.05, 0.01, 2}, {250, 50, 0},
      {2.0, 0.3, 1},  {3.0, 0.5, 1},   {7.5, 1.0, 0},    {0.37, 0.05, 2}, {0.0123, 0.002, 3},
      {9.99, 1.0, 0}, {0.0001, 0.00002, 5}, {123456, 20000, 0},
  };
  for (const Case& c : cases) {
    // Both start at values no valid result has, so an output left unwritten fails.
    double step = -1;
    int decimals = -1;
    EXPECT_TRUE(CalcScaleStep(c.range, step, decimals)) << c.range;
    // The step is built by repeated multiplication by 10 or 0.1, so it is compared with a relative
    // tolerance.
    EXPECT_NEAR(step, c.step, c.step * 1e-9) << c.range;
    EXPECT_EQ(decimals, c.decimals) << c.range;
  }
  // No step for what is not a positive range: the decade search would never end.
  for (double bad : {0.0, -1.0, -0.0, std::numeric_limits<double>::infinity(),
                     std::numeric_limits<double>::quiet_NaN()}) {
    // The 7s prove that a refused range still resets both outputs to 0.
    double step = 7;
    int decimals = 7;
    EXPECT_FALSE(CalcScaleStep(bad, step, decimals)) << bad;
    EXPECT_EQ(step, 0);
    EXPECT_EQ(decimals, 0);
  }
}

TEST(CountDecimalsTest, FractionDigitsOrTrailingZeros) {
  // The results have two meanings: positive counts fraction digits, negative counts trailing
  // zeros. 0.125 and 2.25 give 5 because the bias added per digit grows past the cut-off before
  // the loop would stop, and 1e12 stops at the limit of -8.
  struct Case {
    double value;
    int want;
  } cases[] = {
      {0, 0},      {5e-8, 0},   {0.1, 1},    {1.5, 1},   {-2.5, 1},      {0.125, 5},
      {2.25, 5},   {3.14159, 5}, {5, 0},     {10, -1},   {100, -2},      {1200, -2},
      {1e9, -8},   {123456789, 0}, {-3000, -3}, {1e12, -8}, {0.5, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(CountDecimals(c.value), c.want) << c.value;
}

TEST(PointNearSegmentTest, WithinThreePixels) {
  // The slanted distances are compared as squares, with 9 excluded. For (3, -1) and (0, 0)-(3, 4),
  // g is 10, k and h are 25, so l is 10 and 10 - 100 / 100 = 9: not near. For (2, -2) the result
  // is 8 - 0.16 = 7.84: near.
  struct Case {
    POINT p, a, b;
    bool want;
  } cases[] = {
      // vertical (10, 0)-(10, 50), either way round
      {{12, 25}, {10, 0}, {10, 50}, true},
      {{13, 25}, {10, 0}, {10, 50}, false},
      {{8, 25}, {10, 50}, {10, 0}, true},
      {{10, 51}, {10, 0}, {10, 50}, false},
      {{10, 50}, {10, 0}, {10, 50}, true},
      {{10, 0}, {10, 0}, {10, 50}, true},
      {{10, -1}, {10, 0}, {10, 50}, false},
      {{7, 25}, {10, 0}, {10, 50}, false},
      // horizontal
      {{30, 2}, {0, 0}, {60, 0}, true},
      {{30, -3}, {0, 0}, {60, 0}, false},
      {{30, 3}, {0, 0}, {60, 0}, false},
      {{30, -2}, {0, 0}, {60, 0}, true},
      {{-1, 0}, {0, 0}, {60, 0}, false},
      {{61, 0}, {0, 0}, {60, 0}, false},
      {{0, 1}, {60, 0}, {0, 0}, true},
      // slanted (0, 0)-(100, 50)
      {{50, 27}, {0, 0}, {100, 50}, true},   // about 1.8 px off
      {{50, 29}, {0, 0}, {100, 50}, false},  // about 3.6 px off
      {{101, 50}, {0, 0}, {100, 50}, false},  // beyond the x extent
      {{50, 25}, {100, 50}, {0, 0}, true},
      {{100, 50}, {0, 0}, {100, 50}, true},
      {{0, 1}, {0, 0}, {100, 50}, true},     // the x extent includes its ends
      {{-1, 0}, {0, 0}, {100, 50}, false},   // about 0.4 px off, but left of it
      // (0, 0)-(3, 4): exactly 3 pixels off is not near, 2.8 is
      {{3, -1}, {0, 0}, {3, 4}, false},
      {{2, -2}, {0, 0}, {3, 4}, true},
      // a steep one is bounded by x only: near the line beyond its y extent still counts
      {{1, 40}, {0, 0}, {1, 20}, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PointNearSegment(c.p, c.a, c.b), c.want)
        << "(" << c.p.x << "," << c.p.y << ") to (" << c.a.x << "," << c.a.y << ")-(" << c.b.x << ","
        << c.b.y << ")";
}

// A memory DC on a 16 x 12 bitmap filled with one colour.
class Board {
 public:
  // Sets every pixel to the fill colour, so any pixel that differs later was painted by the line.
  explicit Board(COLORREF fill) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, kW, kH);
    // The DC's previous bitmap is kept so that the destructor can put it back.
    old_ = SelectObject(dc_, bitmap_);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, kW, kH};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  // The order matters: a bitmap still selected into a DC cannot be deleted, so the old one goes
  // back first.
  ~Board() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  static constexpr int kW = 16, kH = 12;

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

// Black lines on white blend all three channels alike, so the expected grey is the weight itself.
COLORREF Grey(int v) { return RGB(v, v, v); }

TEST(AntialiasLineTest, StraightLinesPaintOnlyTheLineColour) {
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    // The complete set of painted pixels; their order does not matter.
    std::vector<POINT> pixels;
  } cases[] = {
      {"horizontal", 2, 5, 6, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {"horizontal right to left", 6, 5, 2, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {"vertical upwards", 3, 4, 3, 1, {{3, 1}, {3, 2}, {3, 3}, {3, 4}}},
      {"diagonal", 1, 1, 4, 4, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
      {"anti-diagonal", 8, 0, 5, 3, {{8, 0}, {7, 1}, {6, 2}, {5, 3}}},
      {"one point", 9, 9, 9, 9, {{9, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b(RGB(255, 255, 255));
    DrawAntialiasLine(b.dc(), c.x1, c.y1, c.x2, c.y2, RGB(0, 0, 128));
    // Visits the whole board, so a pixel painted beside the line fails as well as one left out.
    for (int y = 0; y < Board::kH; ++y)
      for (int x = 0; x < Board::kW; ++x) {
        bool on = false;
        for (POINT p : c.pixels) on = on || (p.x == x && p.y == y);
        EXPECT_EQ(b.At(x, y), on ? RGB(0, 0, 128) : RGB(255, 255, 255)) << x << "," << y;
      }
  }
}

// Blends worked out by hand: with adjust 19660 (3/10 of 65536) the weights run 76, 153, 230,
// then the accumulator wraps to 13104 (weight 51) and the line steps a row.
TEST(AntialiasLineTest, SlantedLinesBlendTheirNeighbours) {
  struct Pixel {
    int x, y;
    COLORREF c;
  };
  // want lists chosen pixels rather than all of them, including some that must keep the fill, such
  // as (4, 0), (11, 3) and (0, 4) in the first case. The leftward case mirrors the first one's
  // weights, and the one given bottom end first must paint the same pixels as the first, since the
  // painter swaps the ends.
  struct Case {
    const char* name;
    COLORREF fill, line;
    int x1, y1, x2, y2;
    std::vector<Pixel> want;
  } cases[] = {
      {"flat, dark on light", RGB(255, 255, 255), 0, 0, 0, 10, 3,
       {{0, 0, 0}, {1, 0, Grey(76)}, {1, 1, Grey(179)}, {2, 0, Grey(153)}, {2, 1, Grey(102)},
        {3, 0, Grey(230)}, {3, 1, Grey(25)}, {4, 1, Grey(51)}, {4, 2, Grey(204)}, {10, 3, 0},
        {4, 0, Grey(255)}, {11, 3, Grey(255)}, {0, 4, Grey(255)}}},
      {"flat, light on dark: the weights swap", 0, RGB(255, 0, 0), 0, 0, 10, 3,
       {{0, 0, RGB(255, 0, 0)}, {1, 0, RGB(179, 0, 0)}, {1, 1, RGB(76, 0, 0)},
        {4, 1, RGB(204, 0, 0)}, {4, 2, RGB(51, 0, 0)}, {10, 3, RGB(255, 0, 0)}}},
      {"steep", RGB(255, 255, 255), 0, 0, 0, 3, 10,
       {{0, 1, Grey(76)}, {1, 1, Grey(179)}, {1, 4, Grey(51)}, {2, 4, Grey(204)}, {3, 10, 0}}},
      {"flat, leftwards", RGB(255, 255, 255), 0, 10, 0, 0, 3,
       {{9, 0, Grey(76)}, {9, 1, Grey(179)}, {6, 1, Grey(51)}, {6, 2, Grey(204)}, {0, 3, 0}}},
      {"given bottom end first", RGB(255, 255, 255), 0, 10, 3, 0, 0,
       {{1, 0, Grey(76)}, {1, 1, Grey(179)}, {4, 1, Grey(51)}, {0, 0, 0}, {10, 3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Board b(c.fill);
    DrawAntialiasLine(b.dc(), c.x1, c.y1, c.x2, c.y2, c.line);
    for (const Pixel& p : c.want) EXPECT_EQ(b.At(p.x, p.y), p.c) << p.x << "," << p.y;
  }
  // Rows 0 to 3 only, and every column between the ends touched.
  Board b(RGB(255, 255, 255));
  DrawAntialiasLine(b.dc(), 0, 0, 10, 3, 0);
  for (int x = 0; x < Board::kW; ++x) {
    // Counts the changed pixels in a column; columns 0 to 10 must have at least one and those
    // beyond the end none.
    int touched = 0;
    for (int y = 0; y < Board::kH; ++y) {
      if (b.At(x, y) == RGB(255, 255, 255)) continue;
      ++touched;
      EXPECT_LE(y, 3) << x;
    }
    EXPECT_EQ(touched > 0, x <= 10) << x;
  }
}

// The bitmap painter draws what the DC painter draws, and ignores what falls outside.
TEST(AntialiasLineTest, DibPainterMatchesTheDcPainter) {
  // The fourth line starts and ends outside the 16 x 12 board, so both painters have to cope with
  // coordinates below zero and past the far edges. The last is a single point.
  const int lines[][4] = {{0, 0, 10, 3}, {15, 0, 1, 11}, {2, 9, 13, 2}, {-4, -6, 20, 14}, {5, 5, 5, 5}};
  for (const auto& l : lines) {
    SCOPED_TRACE(::testing::Message() << l[0] << "," << l[1] << " to " << l[2] << "," << l[3]);
    // The line's red is above the background's while its green and blue are below, so one blend
    // mixes channels in both directions.
    Board b(RGB(40, 200, 90));
    EDibBitmap dib;
    dib.Create(b.dc(), Board::kW, Board::kH);
    ASSERT_NE(dib.bits, nullptr);
    for (int y = 0; y < Board::kH; ++y)
      for (int x = 0; x < Board::kW; ++x) dib.SetPixel(x, y, RGB(40, 200, 90));
    DrawAntialiasLine(b.dc(), l[0], l[1], l[2], l[3], RGB(250, 10, 30));
    DrawAntialiasLineDib(dib, l[0], l[1], l[2], l[3], RGB(250, 10, 30));
    for (int y = 0; y < Board::kH; ++y)
      for (int x = 0; x < Board::kW; ++x) {
        BYTE r, g, bl;
        dib.GetPixel(x, y, r, g, bl);
        EXPECT_EQ(RGB(r, g, bl), b.At(x, y)) << x << "," << y;
      }
  }
}

}  // namespace
