// Blending, keyed copies, .bmp pictures, device capabilities and current objects.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"
#include "platform/win32/gdi.h"
#include "platform/win32/gdi_shapes.h"
#include "platform/win32/module.h"

namespace {

// A memory DC with its own filled bitmap, released when the scope ends, so a failed ASSERT that
// leaves the test early still cleans up.
struct Surface {
  Surface(int w, int h, COLORREF fill) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    // The brush was passed to FillRect directly and never selected, so it can be deleted at once.
    DeleteObject(b);
  }
  ~Surface() {
    // The original bitmap goes back first, so that the surface's own one is no longer selected
    // when it is deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// A .bmp file of the pixels (rows from the top) at 24 or 32 bits, stored bottom-up or top-down.
std::string BmpFile(int w, int h, const std::vector<COLORREF>& pixels, int bits, bool topDown) {
  // Rows are padded to a multiple of four bytes: 3 pixels at 24 bits need 9 bytes and take (72 +
  // 31) / 32 * 4 = 12. The padding stays zero from the string's initial fill.
  int stride = ((w * bits + 31) / 32) * 4;
  std::string body(static_cast<size_t>(stride) * h, '\0');
  for (int y = 0; y < h; ++y) {
    // A bottom-up file stores the last picture row first, so with h = 2 picture row 0 lands in
    // stored row 1.
    int row = topDown ? y : h - 1 - y;
    for (int x = 0; x < w; ++x) {
      COLORREF c = pixels[static_cast<size_t>(y) * w + x];
      char* p = &body[static_cast<size_t>(row) * stride + x * (bits / 8)];
      // The format stores blue, green, red. At 32 bits the fourth byte of each pixel is left zero.
      p[0] = static_cast<char>(GetBValue(c));
      p[1] = static_cast<char>(GetGValue(c));
      p[2] = static_cast<char>(GetRValue(c));
    }
  }
  BITMAPFILEHEADER f{};
  BITMAPINFOHEADER i{};
  f.bfType = 0x4D42;
  // Pixel data follows the two headers directly, as no colour table is needed at 24 or 32 bits.
  f.bfOffBits = sizeof f + sizeof i;
  f.bfSize = static_cast<DWORD>(f.bfOffBits + body.size());
  i.biSize = sizeof i;
  i.biWidth = w;
  // A negative height is how the header marks rows stored from the top.
  i.biHeight = topDown ? -h : h;
  i.biPlanes = 1;
  i.biBitCount = static_cast<WORD>(bits);
  std::string out(reinterpret_cast<const char*>(&f), sizeof f);
  out.append(reinterpret_cast<const char*>(&i), sizeof i);
  return out + body;
}

TEST(GdiBlendTest, ConstantAlphaBlendsEachChannelThroughTheSystemModule) {
  using Blend = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
  // Going through the module lookup checks that the exported name resolves, as well as the
  // blending itself.
  auto blend = reinterpret_cast<Blend>(GetProcAddress(LoadLibraryA("msimg32.dll"), "AlphaBlend"));
  ASSERT_NE(blend, nullptr);
  struct Case {
    BYTE alpha;
    COLORREF expected;  // source RGB(200, 100, 0) over RGB(0, 100, 200)
  } cases[] = {{0, RGB(0, 100, 200)}, {255, RGB(200, 100, 0)}, {72, RGB(56, 100, 144)},
               {128, RGB(100, 100, 100)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alpha);
    Surface dst(8, 8, RGB(0, 100, 200)), src(4, 4, RGB(200, 100, 0));
    ASSERT_TRUE(blend(dst.dc, 2, 2, 4, 4, src.dc, 0, 0, 4, 4, {AC_SRC_OVER, 0, c.alpha, 0}));
    // (2,2) and (5,5) are opposite corners of the blended square; (6,6) and (1,2) lie just outside
    // it and must keep the fill.
    EXPECT_EQ(GetPixel(dst.dc, 2, 2), c.expected);
    EXPECT_EQ(GetPixel(dst.dc, 5, 5), c.expected);
    EXPECT_EQ(GetPixel(dst.dc, 6, 6), RGB(0, 100, 200));
    EXPECT_EQ(GetPixel(dst.dc, 1, 2), RGB(0, 100, 200));
  }
  Surface dst(4, 4, 0), src(4, 4, 0);
  // Per-pixel alpha is refused even though the constant alpha is a valid 255.
  EXPECT_FALSE(AlphaBlend(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, 4, 4, {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA}));
}

TEST(GdiBlendTest, TransparentCopyKeysOutOneColourAndStretches) {
  using Keyed = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);
  auto keyed = reinterpret_cast<Keyed>(GetProcAddress(LoadLibraryA("msimg32.dll"), "TransparentBlt"));
  ASSERT_NE(keyed, nullptr);
  Surface dst(10, 10, RGB(1, 2, 3)), src(2, 2, RGB(255, 0, 255));
  // One source pixel differs from the key; the other three must leave the destination untouched.
  SetPixel(src.dc, 1, 1, RGB(0, 128, 0));
  ASSERT_TRUE(keyed(dst.dc, 2, 2, 4, 4, src.dc, 0, 0, 2, 2, RGB(255, 0, 255)));
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      // Doubling 2x2 to 4x4 makes source pixel (1,1) cover offsets 2 and 3, which from the start
      // at 2 are columns and rows 4 and 5.
      bool ink = x >= 4 && x < 6 && y >= 4 && y < 6;
      EXPECT_EQ(GetPixel(dst.dc, x, y), ink ? RGB(0, 128, 0) : RGB(1, 2, 3)) << x << "," << y;
    }
}

TEST(GdiBlendTest, BitmapFilesLoadInEitherRowOrder) {
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  // All six colours differ, and so do the channels within each, so swapped rows, columns or
  // channels would show.
  const std::vector<COLORREF> pixels = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255),
                                        RGB(10, 20, 30), RGB(40, 50, 60), RGB(70, 80, 90)};
  struct Case {
    const char* name;
    int bits;
    bool topDown;
  } cases[] = {{"up24.bmp", 24, false}, {"down24.bmp", 24, true}, {"up32.bmp", 32, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree.WriteFile(std::string("korlan/cfg/Bmp/") + c.name,
                               BmpFile(3, 2, pixels, c.bits, c.topDown)));
    // The file was written under a tree path but is opened by a relative name with backslashes, so
    // the load also exercises MapPath.
    std::string name = std::string("..\\cfg\\Bmp\\") + c.name;
    auto bm = static_cast<HBITMAP>(LoadImageA(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
    ASSERT_NE(bm, nullptr);
    BITMAP info{};
    ASSERT_TRUE(GetObjectA(bm, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    // The expected pixels are the same for every case, because the stored row order must not show
    // after loading.
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(dc, x, y), pixels[y * 3 + x]);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
  // Clearing the error first ensures that the code checked below comes from this load.
  SetLastError(0);
  EXPECT_EQ(LoadImageA(nullptr, "..\\cfg\\Bmp\\none.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // This file exists, so the path maps and the failure comes from the decoder, with a different
  // error code.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Bmp/text.bmp", "not a picture"));
  EXPECT_EQ(LoadImageA(nullptr, "..\\cfg\\Bmp\\text.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
}

TEST(GdiBlendTest, DeviceCapsAndTheSelectedFont) {
  // Unequal sides make a mix-up of HORZRES and VERTRES visible.
  Surface s(30, 20, 0);
  EXPECT_EQ(GetDeviceCaps(s.dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(s.dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(s.dc, HORZRES), 30);
  EXPECT_EQ(GetDeviceCaps(s.dc, VERTRES), 20);
  HFONT font = CreateFontA(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Tahoma");
  HGDIOBJ old = SelectObject(s.dc, font);
  ASSERT_EQ(GetCurrentObject(s.dc, OBJ_FONT), font);
  LOGFONTA lf{};
  // The handle obtained from the DC must work as a normal font handle: GetObjectA returns the
  // number of bytes it filled in, and the fields match what CreateFontA was given.
  ASSERT_EQ(GetObjectA(GetCurrentObject(s.dc, OBJ_FONT), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -14);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, "Tahoma");
  EXPECT_EQ(GetCurrentObject(s.dc, OBJ_BITMAP), s.bitmap);
  // The font is deselected before it is deleted, and this happens while the surface's DC still
  // exists.
  SelectObject(s.dc, old);
  DeleteObject(font);
}

}  // namespace

namespace {

// Solid vertical lines take a column path of their own; it must give the reference's pixels on
// either kind of target, in both directions, off the edges, under an origin and a clip.
using LineList = std::vector<std::array<int, 4>>;

std::vector<COLORREF> Lines(bool reference, bool dib, bool clip, const LineList& lines);

// Each entry is x1, y1, x2, y2 before Lines shifts it by (1, -2). The set runs down, up and past
// both edges; x = -1 lands on column 0, x = 23 lands on column 24, just outside the 24-wide
// target, and the last entry has zero length.
std::vector<COLORREF> VerticalLines(bool reference, bool dib, bool clip) {
  return Lines(reference, dib, clip, {{2, 3, 2, 15}, {5, 15, 5, 3}, {8, -5, 8, 40}, {11, 30, 11, -9},
                                      {-1, 0, -1, 9}, {23, 0, 23, 9}, {14, 6, 14, 6}});
}

// Draws the lines on a fresh 24x20 target, first plainly and then reversed with XOR, and returns
// every pixel row by row. Calling it with `reference` on and off gives two pictures that must be
// equal.
std::vector<COLORREF> Lines(bool reference, bool dib, bool clip, const LineList& lines) {
  kwin::testing::SetReferenceDrawing(reference);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm;
  if (dib) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 24;
    info.bmiHeader.biHeight = 20;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    bm = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  } else {
    bm = CreateCompatibleBitmap(dc, 24, 20);
  }
  HGDIOBJ old = SelectObject(dc, bm);
  // The clip is set while the origin is still zero, so it covers device columns 3 to 14 and rows 2
  // to 11.
  if (clip) IntersectClipRect(dc, 3, 2, 15, 12);
  SetViewportOrgEx(dc, 1, -2, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 30, 90));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  for (const auto& l : lines) {
    MoveToEx(dc, l[0], l[1], nullptr);
    LineTo(dc, l[2], l[3]);
  }
  // A raster operation that shows a pixel combined twice, across all the lines.
  SetROP2(dc, R2_XORPEN);
  // This extra stroke crosses what was already drawn, and the loop after it may cross it again, so
  // the result depends on each pixel being combined the right number of times.
  MoveToEx(dc, 5, 0, nullptr);
  LineTo(dc, 5, 30);
  for (const auto& l : lines) {
    // LineTo leaves out its end point, so the way back covers a different set: 3 to 15 draws rows
    // 3 to 14, and 15 to 3 draws rows 15 to 4.
    MoveToEx(dc, l[2], l[3], nullptr);
    LineTo(dc, l[0], l[1]);
  }
  std::vector<COLORREF> px;
  // The origin and the clip must be undone before reading, or GetPixel would read shifted
  // positions and fail outside the clip.
  SetViewportOrgEx(dc, 0, 0, nullptr);
  SelectClipRgn(dc, nullptr);
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 24; ++x) px.push_back(GetPixel(dc, x, y));
  SelectObject(dc, oldPen);
  DeleteObject(pen);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  // The drawing switch outlives this call, so it is put back for whatever runs next.
  kwin::testing::SetReferenceDrawing(false);
  return px;
}

TEST(GdiColumnTest, VerticalLinesMatchTheReferenceDrawing) {
  for (bool dib : {false, true})
    for (bool clip : {false, true}) {
      SCOPED_TRACE(std::string(dib ? "DIB" : "bitmap") + (clip ? ", clipped" : ""));
      EXPECT_EQ(VerticalLines(false, dib, clip), VerticalLines(true, dib, clip));
    }
}

// Slanted solid lines go as runs of columns (steep) and spans (flat): the reference's pixels in
// every direction, steep and flat, diagonal, off the edges, under an origin and a clip.
TEST(GdiColumnTest, SlantedLinesMatchTheReferenceDrawing) {
  // Besides steep and flat slopes there are both diagonals, lines leaving at the top and at the
  // sides, and a one-step diagonal that draws a single pixel, since its end point is left out.
  const LineList lines = {{0, 0, 3, 17}, {20, 2, 17, 19}, {4, 18, 6, -6}, {22, 15, 19, 1}, {1, 4, 22, 7},
                          {23, 11, 0, 9}, {-4, 2, 30, 5}, {2, 2, 14, 14}, {15, 3, 3, 15}, {10, 10, 11, 11}};
  for (bool dib : {false, true})
    for (bool clip : {false, true}) {
      SCOPED_TRACE(std::string(dib ? "DIB" : "bitmap") + (clip ? ", clipped" : ""));
      EXPECT_EQ(Lines(false, dib, clip, lines), Lines(true, dib, clip, lines));
    }
}

}  // namespace
