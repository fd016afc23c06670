// Drawing helpers shared by the intraday view's painters: fonts and colours of the display
// tables by their numbers, text measured and drawn, filled rectangles and polylines.
#pragma once

#include <cstring>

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

}  // namespace rend_draw
