/*
 * Tests the bitmap from three sides: its raw bytes, its own pixel methods and GDI drawing through
 * a memory context. Apart from the last test, bitmaps are created with a null context. The
 * expected byte offsets assume the bottom-up layout that Create gives; bitmaps over a window are
 * not exercised here.
 */
#include "client/foundation/dib_bitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The defaulted comparison lets one EXPECT_EQ check all three parts of a pixel.
struct Rgb {
  BYTE r, g, b;
  bool operator==(const Rgb&) const = default;
};

Rgb At(const EDibBitmap& dib, int x, int y) {
  // Starts at 1, not 0, so a GetPixel that failed to write its outputs would not pass for black.
  Rgb p{1, 1, 1};
  dib.GetPixel(x, y, p.r, p.g, p.b);
  return p;
}

TEST(EDibBitmap, SizesAndStrides) {
  // The last two cases check the lower limit: -3 by 0 becomes 1 by 1 with a stride of 4.
  struct Case {
    int width, height;
    int wantWidth, wantHeight, wantStride;
  } cases[] = {
      {1, 1, 1, 1, 4},   {2, 3, 2, 3, 8},  {3, 1, 3, 1, 12}, {4, 2, 4, 2, 16},
      {5, 7, 5, 7, 20},  {8, 1, 8, 1, 32}, {0, 4, 1, 4, 4},  {-3, 0, 1, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    EDibBitmap dib;
    dib.Create(nullptr, c.width, c.height);
    ASSERT_NE(dib.bitmap, nullptr);
    ASSERT_NE(dib.bits, nullptr);
    EXPECT_EQ(dib.width, c.wantWidth);
    EXPECT_EQ(dib.height, c.wantHeight);
    EXPECT_EQ(dib.stride, c.wantStride);
    EXPECT_EQ(dib.size, c.wantStride * c.wantHeight);
  }
}

TEST(EDibBitmap, SameSizeKeepsTheBitmapAndANewSizeReplacesIt) {
  EDibBitmap dib;
  // Width 0 is raised to 1 before sizes are compared, so the request for 1 by 5 below counts as
  // the same size and keeps both handle and pixels.
  dib.Create(nullptr, 0, 5);
  HBITMAP first = dib.bitmap;
  dib.SetPixel(0, 0, RGB(9, 8, 7));
  dib.Create(nullptr, 1, 5);
  EXPECT_EQ(dib.bitmap, first);
  EXPECT_EQ(At(dib, 0, 0), (Rgb{9, 8, 7}));
  dib.Create(nullptr, 6, 5);
  EXPECT_NE(dib.bitmap, nullptr);
  EXPECT_EQ(dib.width, 6);
  BITMAP info{};
  EXPECT_EQ(GetObjectA(first, sizeof(info), &info), 0);  // the old one was deleted
  dib.Destroy();
  EXPECT_EQ(dib.bitmap, nullptr);
  dib.SetPixel(0, 0, RGB(1, 2, 3));  // ignored without a bitmap
  EXPECT_EQ(At(dib, 0, 0), (Rgb{0, 0, 0}));
}

TEST(EDibBitmap, PixelsAreBottomUpBlueGreenRedOpaque) {
  EDibBitmap dib;
  dib.Create(nullptr, 5, 3);
  ASSERT_EQ(dib.stride, 20);
  // Offsets are (height - 1 - y) * stride + 4 * x. For 3,1 that is (3 - 1 - 1) * 20 + 12 = 32.
  struct Case {
    int x, y;
    int offset;  // of the blue byte
  } cases[] = {{0, 0, 2 * 20}, {4, 0, 2 * 20 + 16}, {0, 2, 0}, {3, 1, 20 + 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    dib.SetPixel(c.x, c.y, RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(dib.bits[c.offset], 0x33);
    EXPECT_EQ(dib.bits[c.offset + 1], 0x22);
    EXPECT_EQ(dib.bits[c.offset + 2], 0x11);
    EXPECT_EQ(dib.bits[c.offset + 3], 0xFF);
    EXPECT_EQ(At(dib, c.x, c.y), (Rgb{0x11, 0x22, 0x33}));
  }
}

TEST(EDibBitmap, OutsidePositionsAreIgnoredAndReadBlack) {
  EDibBitmap dib;
  dib.Create(nullptr, 5, 3);
  // A non-zero fill makes any stray write visible, and shows that the black read back comes from
  // the bounds check, not from memory.
  std::memset(dib.bits, 0x5A, dib.size);
  // Some of these would still address bytes inside the buffer: -1,0 works out to 40 - 4 = 36, in
  // the row below. Only the coordinate check stops them.
  struct Case {
    int x, y;
  } cases[] = {{5, 0}, {0, -1}, {-1, 0}, {0, 3}, {100000, 100000}, {-100000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    dib.SetPixel(c.x, c.y, RGB(1, 2, 3));
    EXPECT_EQ(At(dib, c.x, c.y), (Rgb{0, 0, 0}));
  }
  for (int i = 0; i < dib.size; ++i) ASSERT_EQ(dib.bits[i], 0x5A) << "byte " << i;
}

TEST(EDibBitmap, DottedHLineSetsOddColumnsOfItsRange) {
  // The range is cut to the bitmap first: -3 to 3 starts at 0 and sets column 1, and 8 to 20 ends
  // at 10 and sets column 9. An empty range sets nothing.
  struct Case {
    int x0, x1;
    std::vector<int> set;
  } cases[] = {
      {2, 8, {3, 5, 7}}, {3, 8, {3, 5, 7}}, {2, 7, {3, 5}}, {-3, 3, {1}}, {8, 20, {9}}, {5, 5, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x0 << " to " << c.x1);
    EDibBitmap dib;
    dib.Create(nullptr, 10, 3);
    dib.DottedHLine(c.x0, c.x1, 1, RGB(200, 100, 50));
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 10; ++x) {
        bool want = y == 1 && std::find(c.set.begin(), c.set.end(), x) != c.set.end();
        EXPECT_EQ(At(dib, x, y), want ? (Rgb{200, 100, 50}) : (Rgb{0, 0, 0})) << x << "," << y;
      }
    }
  }
}

// What a DC draws into the selected bitmap lands where the pixel operations look.
TEST(EDibBitmap, DrawingThroughItsContextMeetsThePixelOperations) {
  EDibBitmap dib;
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  dib.Create(dc, 6, 4);
  HGDIOBJ previous = dib.SelectInto(dc);
  ASSERT_NE(previous, nullptr);
  EXPECT_EQ(dib.dc, dc);

  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Right and bottom are exclusive, so only picture row 0 is filled, across all six columns.
  RECT top{0, 0, 6, 1};
  FillRect(dc, &top, red);
  DeleteObject(red);
  EXPECT_EQ(At(dib, 5, 0), (Rgb{255, 0, 0}));
  EXPECT_EQ(At(dib, 0, 1), (Rgb{0, 0, 0}));
  // Row 0 of the picture is the last row in memory.
  EXPECT_EQ(dib.bits[3 * dib.stride + 2], 255);

  // Now the other direction: a byte written directly must be seen by GDI.
  dib.SetPixel(2, 3, RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dc, 2, 3), RGB(0, 0, 255));

  dib.Deselect(previous);
  EXPECT_EQ(dib.dc, nullptr);
  // The bitmap is free again: another DC can take it.
  HDC other = CreateCompatibleDC(nullptr);
  EXPECT_NE(SelectObject(other, dib.bitmap), nullptr);
  EXPECT_EQ(GetPixel(other, 2, 3), RGB(0, 0, 255));
  // Both contexts go before dib leaves scope, so its destructor deletes a bitmap that is no longer
  // selected.
  DeleteDC(other);
  DeleteDC(dc);
}

}  // namespace
