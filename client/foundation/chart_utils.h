// Small routines of the chart base that other subsystems share: the value-axis step, the
// decimals of a value, the segment hit test, the bisection searches, the anti-aliased line
// painters and the optional text and image library. GUI thread only.
#pragma once

#include <cstdint>

#include "platform/win32/gdi.h"
#include "platform/win32/types.h"

class EDibBitmap;

// The axis step for a value range and the decimals to print its labels with: the range's
// mantissa picks a step of 0.2, 0.3, 0.5 or 1.0 of its decade. A range that is not a positive
// finite number has no step: false, step and decimals 0.
bool CalcScaleStep(double range, double& step, int& decimals);

// Decimals of the fraction of value (at most 5), or, for a whole number, minus the count of its
// trailing zeros (down to -8). 0 for values below 1e-7 in size.
int CountDecimals(double value);

// Whether p lies within 3 pixels of the segment a-b; a slanted segment is bounded by its x
// extent only.
bool PointNearSegment(POINT p, POINT a, POINT b);

// Index of the bar whose time (the first, unsigned 32-bit field of each 48-byte bar) equals time;
// -1 for no bars, a time outside the first and last bar's, or one that falls between two
// neighbours. Binary search: the times must ascend. Reads only.
int FindBarIndex(const void* bars, int count, uint32_t time);
// The same search over ascending 32-bit keys.
int FindValueIndex(const uint32_t* keys, int count, uint32_t key);

// One anti-aliased line from (x1, y1) to (x2, y2): both end pixels in the colour, the pixels
// between blended with what is there. Through the DC's pixel calls, or the bitmap's pixels.
// A line from (x1, y1) to (x2, y2) with the selected pen, the end point left out as GDI does.
void DrawLine(HDC dc, int x1, int y1, int x2, int y2);
// The two-pixel frame around a browsed row's cell; the first and last columns close its ends.
void FrameBrowsedCell(HDC dc, const RECT& cell, bool firstColumn, bool lastColumn, COLORREF colour);

void DrawAntialiasLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour);
void DrawAntialiasLineDib(EDibBitmap& bitmap, int x1, int y1, int x2, int y2, COLORREF colour);

// The optional library "Pelmix.dll" in the current folder, loaded only where "gdiplus.dll" can
// be: anti-aliased text and conversion of a BMP file to PNG, JPEG or GIF.
// True when at least one of its entry points is bound.
bool AntialiasAvailable();
// Binds the entry points when none is bound and the library can be loaded; tries again on the
// next call while nothing is bound.
void LoadAntialiasHooks();
// The library's text call when bound, else TextOutA, with the same arguments and result.
BOOL AntialiasTextOut(HDC dc, int x, int y, LPCSTR text, int length);
// Converts an existing BMP file to the format that destination's extension names; true only
// when the library did it.
bool AntialiasConvertBitmap(const char* source, const char* destination);
