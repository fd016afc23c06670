/*
 * Shows real popup windows and checks how EWnd handles size, repainting and text measurement.
 * Painter overrides WindowProc to log sizes and paint messages and to fill its client area black,
 * which the first test reads back as a pixel. No message loop runs here, so the tests rely on
 * messages sent synchronously inside the calls.
 */
#include "client/foundation/ewnd.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

class Painter : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    // The shared procedure stores width and height before it calls this override, so they already
    // hold the new size.
    if (msg == WM_SIZE) sizes.push_back({width, height});
    if (msg == WM_ERASEBKGND || msg == WM_PAINT) painted.push_back(msg);
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      // Filling from the stored fields ties the later pixel check to their being up to date.
      RECT all{0, 0, width, height};
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      EndPaint(hwnd, &ps);
      return 0;
    }
    return EWnd::WindowProc(msg, wParam, lParam);
  }
  std::vector<SIZE> sizes;
  std::vector<UINT> painted;
};

TEST(EWndShown, SizeFollowsWmSizeAndRedrawPaintsAtOnce) {
  Painter w;
  ASSERT_TRUE(w.Create(0, WS_POPUP, 10, 10, 40, 30, nullptr));
  ASSERT_FALSE(w.sizes.empty());
  EXPECT_EQ(w.sizes.back().cx, 40);
  EXPECT_EQ(w.sizes.back().cy, 30);
  SetWindowPos(w.hwnd, nullptr, 0, 0, 1000, 20, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ(w.sizes.back().cx, 1000);
  EXPECT_EQ(w.sizes.back().cy, 20);

  ShowWindow(w.hwnd, SW_SHOW);
  UpdateWindow(w.hwnd);
  // Drops what the first showing logged, so the comparison sees only the messages that arrive
  // before Redraw returns.
  w.painted.clear();
  w.Redraw();
  EXPECT_EQ(w.painted, (std::vector<UINT>{WM_ERASEBKGND, WM_PAINT}));
  HDC dc = w.GetDC();
  // The last pixel of a 1000 x 20 client area, as coordinates start at 0.
  EXPECT_EQ(GetPixel(dc, 999, 19), RGB(0, 0, 0));
  w.ReleaseDC(dc);
}

TEST(EWndShown, TextExtentSelectsTheFontOnlyForTheMeasurement) {
  Painter w;
  ASSERT_TRUE(w.Create(0, WS_POPUP, 0, 0, 50, 50, nullptr));
  HFONT big = CreateFontA(-30, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ before = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE plain = w.GetTextExtent("Korlan", dc, nullptr);
  SIZE large = w.GetTextExtent("Korlan", dc, big);
  SIZE own = w.GetTextExtent("Korlan", nullptr, big);  // the window's own context
  EXPECT_GT(large.cy, plain.cy);
  EXPECT_GT(large.cx, plain.cx);
  EXPECT_EQ(own.cx, large.cx);
  EXPECT_EQ(own.cy, large.cy);
  // SelectObject returns the object it replaces, so one call checks the font and puts the original
  // back before the context is deleted.
  EXPECT_EQ(SelectObject(dc, before), GetStockObject(DEFAULT_GUI_FONT));  // restored
  DeleteDC(dc);
  DeleteObject(big);
}

}  // namespace
