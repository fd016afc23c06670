/*
 * Checks the board's text drawing and its scroll-bar window procedure against real GDI and real
 * windows. The drawing tests paint once through the helper and once with plain TextOutA calls at
 * positions worked out from measured extents, then compare the two bitmaps pixel by pixel, so the
 * machine's font does not matter. The last test puts BoardScrollBarProc in front of a recording
 * procedure and sends it messages, with BoardSubclassMap as the link between the two.
 */
#include "client/board/quote_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/foundation/display_prefs.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

namespace {

// A white 120 x 40 memory context with black text on a transparent background.
class Canvas {
 public:
  Canvas() {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, 120, 40);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    RECT all{0, 0, 120, 40};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
  }
  // A GDI object must not be deleted while it is selected into a dc, so the first bitmap goes back
  // in before this one is deleted.
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> p;
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 120; ++x) p.push_back(GetPixel(dc, x, y));
    return p;
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// Measures in a fresh canvas with its default font, the same font the drawn and expected canvases
// write in.
SIZE Measure(const char* text) {
  Canvas c;
  SIZE s{};
  GetTextExtentPoint32A(c.dc, text, static_cast<int>(std::strlen(text)), &s);
  return s;
}

TEST(DrawTextInRectTest, StarsUnlessSixPixelsToSpare) {
  const SIZE s = Measure("12.34");
  ASSERT_GT(s.cx, 0);
  struct Case {
    int spareX, spareY;
    bool stars;
  } cases[] = {{6, 6, false}, {5, 6, true}, {6, 5, true}, {20, 20, false}};
  for (const Case& c : cases) {
    // With 6 to spare, a cell from x = 10 ends at 16 + s.cx, so the text starts at 13, three
    // pixels from either edge. One pixel less in either direction gives the stars.
    const RECT cell{10, 2, 10 + s.cx + c.spareX, 2 + s.cy + c.spareY};
    Canvas drawn, expected;
    DrawTextInRect(nullptr, drawn.dc, cell, "12.34", 2, 1);
    if (c.stars) TextOutA(expected.dc, cell.left + 2, cell.top + 2, "***", 3);
    else TextOutA(expected.dc, cell.right - s.cx - 3 - 0, cell.top + 3, "12.34", 5);
    EXPECT_EQ(expected.Pixels(), drawn.Pixels()) << c.spareX << " " << c.spareY;
  }
}

TEST(DrawTextInRectTest, TwoColouredHalvesAroundTheSlash) {
  ColorTable[46] = RGB(0, 0, 255);  // COLOR47
  const SIZE a = Measure("10.01"), slash = Measure(" / "), b = Measure("10.02");
  const RECT cell{0, 0, 120, 40};
  Canvas drawn, expected;
  DrawColoredTextInRect(nullptr, drawn.dc, cell, RGB(255, 0, 0), RGB(0, 160, 0), "10.01", "10.02", 0, 0);
  // The three pieces are centred as one line, so each starts where the measured width of the one
  // before ends.
  const int x = (120 - (a.cx + slash.cx + b.cx)) / 2, y = (40 - a.cy) / 2;
  SetTextColor(expected.dc, RGB(255, 0, 0));
  TextOutA(expected.dc, x, y, "10.01", 5);
  SetTextColor(expected.dc, RGB(0, 0, 255));
  TextOutA(expected.dc, x + a.cx, y, " / ", 3);
  SetTextColor(expected.dc, RGB(0, 160, 0));
  TextOutA(expected.dc, x + a.cx + slash.cx, y, "10.02", 5);
  EXPECT_EQ(expected.Pixels(), drawn.Pixels());
}

std::vector<UINT> seen;
// Answers WM_VSCROLL with 7, a value of its own, so the test can tell that the result comes back
// through the subclass procedure.
LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_LBUTTONDOWN || msg == WM_CAPTURECHANGED || msg == WM_VSCROLL) seen.push_back(msg);
  return msg == WM_VSCROLL ? 7 : DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(BoardScrollBarProcTest, HoldMarksAndEveryMessageReachesTheReplacedProcedure) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = CountingProc;
  wc.lpszClassName = "BoardScrollBarProcTest";
  RegisterClassA(&wc);
  HWND bar = CreateWindowExA(0, "BoardScrollBarProcTest", "", WS_POPUP, 0, 0, 16, 100, nullptr,
                             nullptr, nullptr, nullptr);
  HWND other = CreateWindowExA(0, "BoardScrollBarProcTest", "", WS_POPUP, 0, 0, 16, 100, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_TRUE(bar && other);
  InitBoardUnit();
  EMap<HWND, WNDPROC>* map = BoardSubclassMap;
  InitBoardUnit();  // once only
  EXPECT_EQ(map, BoardSubclassMap);
  (*BoardSubclassMap)[bar] = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(bar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoardScrollBarProc)));

  seen.clear();
  BoardScrollHeld = 0;
  SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_EQ(1, BoardScrollHeld);
  SendMessageA(bar, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(bar));  // still its own
  EXPECT_EQ(1, BoardScrollHeld);
  SendMessageA(bar, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(other));
  EXPECT_EQ(0, BoardScrollHeld);
  EXPECT_EQ(7, SendMessageA(bar, WM_VSCROLL, 0, 0));
  EXPECT_EQ((std::vector<UINT>{WM_LBUTTONDOWN, WM_CAPTURECHANGED, WM_CAPTURECHANGED, WM_VSCROLL}), seen);
  // A window the map does not know gets nothing passed on.
  EXPECT_EQ(0, BoardScrollBarProc(other, WM_VSCROLL, 0, 0));

  // The bar is still subclassed and its closing messages look up the map, so the windows go before
  // FinalizeBoardUnit drops it.
  DestroyWindow(bar);
  DestroyWindow(other);
  FinalizeBoardUnit();
  EXPECT_EQ(nullptr, BoardSubclassMap);
}

}  // namespace
