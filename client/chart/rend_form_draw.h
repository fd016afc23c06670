// Drawing helpers shared by the intraday view's painters: fonts and colours of the display
// tables by their numbers, text measured and drawn, filled rectangles and polylines.
#pragma once

#include <cstring>
#include <initializer_list>

#include "client/foundation/display_prefs.h"
#include "platform/win32/gdi.h"

namespace rend_draw {

// Numbers count from 1, as the tables are numbered.
inline COLORREF Colour(int number) { return ColorTable[number - 1]; }

// The caller deletes the font.
inline HFONT TableFont(int number, bool underline = false) {
  const FontEntry& f = FontTable[number - 1];
  return CreateFontA(-f.height, 0, 0, 0, (f.flags & 1) ? 700 : 400, (f.flags & 2) != 0,
                     underline || (f.flags & 4) != 0, (f.flags & 8) != 0, DEFAULT_CHARSET,
                     OUT_DEFAULT_PRECIS, 0, DEFAULT_QUALITY, FF_SWISS, f.faceName);
}

// Rows of the distribution grids: the height of FONT16 and four tenths, truncated.
inline int GridRowHeight() {
  const int h = FontTable[15].height;
  return static_cast<int>((h < 0 ? -h : h) * 1.4);
}

inline SIZE TextSize(HDC dc, const char* text) {
  SIZE s{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
  return s;
}

// The size of a text in a table font, the context's own font kept.
inline SIZE MeasureIn(HDC dc, int font, const char* text) {
  HFONT f = TableFont(font);
  HGDIOBJ old = SelectObject(dc, f);
  const SIZE s = TextSize(dc, text);
  SelectObject(dc, old);
  DeleteObject(f);
  return s;
}

inline void Out(HDC dc, int x, int y, const char* text) {
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

inline void Out(HDC dc, int x, int y, const char* text, COLORREF colour) {
  SetTextColor(dc, colour);
  Out(dc, x, y, text);
}

// Right-aligned so that the text ends at right.
inline void OutRight(HDC dc, int right, int y, const char* text) { Out(dc, right - TextSize(dc, text).cx, y, text); }

inline void FillWith(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// The off-screen bitmap made ready for a trend painter: the chart filled with the background,
// transparent text in FONT16 and COLOR21, the grid pen (COLOR12) selected beside the frame pen
// (COLOR14) and the thick frame pen (2 px); the scale and time fonts FONT06 and FONT07.
class TrendCanvas {
 public:
  // With `within`, everything is drawn only in the chart's top rows down to within->top and in
  // the columns from within->left to within->right (none when left is right).
  TrendCanvas(HWND window, HBITMAP bitmap, const RECT& chart, const RECT* within = nullptr) {
    HDC screen = GetDC(window);
    dc = CreateCompatibleDC(screen);
    ReleaseDC(window, screen);
    oldBitmap_ = SelectObject(dc, bitmap);
    if (within) {
      IntersectClipRect(dc, chart.left, chart.top, chart.right, chart.bottom);
      if (within->left < within->right) {
        ExcludeClipRect(dc, chart.left, within->top, within->left, chart.bottom);
        ExcludeClipRect(dc, within->right, within->top, chart.right, chart.bottom);
      } else {
        ExcludeClipRect(dc, chart.left, within->top, chart.right, chart.bottom);
      }
    }
    FillWith(dc, chart, Colour(1));
    SetBkMode(dc, TRANSPARENT);
    grid = CreatePen(PS_SOLID, 1, Colour(12));
    frame = CreatePen(PS_SOLID, 1, Colour(14));
    thick = CreatePen(PS_SOLID, 2, Colour(14));
    oldPen_ = SelectObject(dc, grid);
    font16 = TableFont(16);
    font6 = TableFont(6);
    font7 = TableFont(7);
    oldFont_ = SelectObject(dc, font16);
    SetTextColor(dc, Colour(21));
  }
  ~TrendCanvas() {
    ReleaseTools();
    SelectObject(dc, oldBitmap_);
    DeleteDC(dc);
  }
  TrendCanvas(const TrendCanvas&) = delete;
  TrendCanvas& operator=(const TrendCanvas&) = delete;

  // The pens and fonts go; the bitmap stays selected for what is drawn last.
  void ReleaseTools() {
    if (!grid) return;
    SelectObject(dc, oldFont_);
    SelectObject(dc, oldPen_);
    for (HGDIOBJ o : {static_cast<HGDIOBJ>(font16), static_cast<HGDIOBJ>(font6), static_cast<HGDIOBJ>(font7),
                      static_cast<HGDIOBJ>(grid), static_cast<HGDIOBJ>(frame), static_cast<HGDIOBJ>(thick)})
      DeleteObject(o);
    grid = frame = thick = nullptr;
    font16 = font6 = font7 = nullptr;
  }

  HDC dc = nullptr;
  HPEN grid = nullptr, frame = nullptr, thick = nullptr;
  HFONT font16 = nullptr, font6 = nullptr, font7 = nullptr;

 private:
  HGDIOBJ oldBitmap_ = nullptr, oldPen_ = nullptr, oldFont_ = nullptr;
};

}  // namespace rend_draw
