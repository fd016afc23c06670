// Pieces of the skin that are plain arithmetic: the status bar's background between its two
// end bitmaps.
#pragma once

#include "platform/win32/types.h"

// The colour of gap pixel x between x0 (last column of the left end, colour c0) and x1 (first
// column of the right end, colour c1), x0 < x < x1: each channel c0 - (c0 - c1) * (x - x0 - 1) /
// (x1 - x0 - 2), truncated; c0 when only one pixel lies between.
COLORREF StatusGapColor(COLORREF c0, COLORREF c1, int x, int x0, int x1);

// Panel2's width on a status bar of this width.
int StatusInstrumentsWidth(int statusWidth, int panel6Width, int panel5Width);

// Row y's colour of a vertical gradient over [yTop, yBottom): each channel top - (top - bottom)
// * t, t = (y - yTop) / (yBottom - yTop - 1), the product truncated; an area one row high takes
// the top colour.
COLORREF GradientRowColor(COLORREF top, COLORREF bottom, int y, int yTop, int yBottom);

// Fills r with that gradient, one pixel row at a time.
void FillGradient(HDC dc, const RECT& r, COLORREF top, COLORREF bottom);
