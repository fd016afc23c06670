#include <gtest/gtest.h>

#include "platform/win32/gdi.h"
#include "platform/win32/gdi_shapes.h"
#include "platform/win32/module.h"

namespace {

// A 24-bit memory bitmap filled white.
struct Surface {
  explicit Surface(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, w, h);
    old = SelectObject(dc, bitmap);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

TRIVERTEX Vertex(int x, int y, COLORREF c) {
  return TRIVERTEX{x, y, static_cast<COLOR16>(GetRValue(c) << 8),
                   static_cast<COLOR16>(GetGValue(c) << 8), static_cast<COLOR16>(GetBValue(c) << 8),
                   0};
}

TEST(GradientFill, RunsFromTheFirstVertexColourToTheSecondOverTheRectangle) {
  const COLORREF dark = RGB(13, 96, 136), light = RGB(159, 192, 208);
  // Reached the way the system asks for it: by name from the built-in library.
  using Fill = BOOL (*)(HDC, PTRIVERTEX, ULONG, PVOID, ULONG, ULONG);
  auto fill = reinterpret_cast<Fill>(GetProcAddress(LoadLibraryA("msimg32.dll"), "GradientFill"));
  ASSERT_NE(fill, nullptr);
  struct Case {
    ULONG mode;
    POINT first, last, middle;
  };
  for (const Case& c : {Case{GRADIENT_FILL_RECT_V, {3, 2}, {3, 12}, {3, 7}},
                        Case{GRADIENT_FILL_RECT_H, {2, 5}, {12, 5}, {7, 5}}}) {
    Surface s(20, 20);
    TRIVERTEX v[2] = {Vertex(2, 2, dark), Vertex(13, 13, light)};
    GRADIENT_RECT rect{0, 1};
    ASSERT_TRUE(fill(s.dc, v, 2, &rect, 1, c.mode));
    EXPECT_EQ(GetPixel(s.dc, c.first.x, c.first.y), dark) << c.mode;
    EXPECT_EQ(GetPixel(s.dc, c.last.x, c.last.y), light) << c.mode;
    COLORREF mid = GetPixel(s.dc, c.middle.x, c.middle.y);
    EXPECT_GT(GetRValue(mid), GetRValue(dark));
    EXPECT_LT(GetRValue(mid), GetRValue(light));
    EXPECT_EQ(GetPixel(s.dc, 13, 13), RGB(255, 255, 255));  // the lower right is exclusive
    EXPECT_EQ(GetPixel(s.dc, 1, 2), RGB(255, 255, 255));
  }
  Surface s(4, 4);
  TRIVERTEX v[2] = {Vertex(0, 0, dark), Vertex(2, 2, light)};
  GRADIENT_RECT bad{0, 5};
  EXPECT_FALSE(GradientFill(s.dc, v, 2, &bad, 1, GRADIENT_FILL_RECT_V));
}

TEST(RoundRect, LeavesTheCornersAndOutlinesTheEdges) {
  Surface s(30, 20);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(200, 0, 0));
  HGDIOBJ op = SelectObject(s.dc, pen), ob = SelectObject(s.dc, brush);
  ASSERT_TRUE(RoundRect(s.dc, 2, 2, 22, 14, 5, 5));
  SelectObject(s.dc, op);
  SelectObject(s.dc, ob);
  DeleteObject(pen);
  DeleteObject(brush);
  EXPECT_EQ(GetPixel(s.dc, 2, 2), RGB(255, 255, 255));    // corner cut
  EXPECT_EQ(GetPixel(s.dc, 12, 2), RGB(0, 0, 0));         // top edge
  EXPECT_EQ(GetPixel(s.dc, 2, 8), RGB(0, 0, 0));          // left edge
  EXPECT_EQ(GetPixel(s.dc, 12, 8), RGB(200, 0, 0));       // filled inside
  EXPECT_EQ(GetPixel(s.dc, 22, 8), RGB(255, 255, 255));   // right edge exclusive
}

}  // namespace
