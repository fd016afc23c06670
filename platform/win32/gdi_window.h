// Drawing straight into a window's retained picture: a bitmap whose pixels are the window's
// backing image, and a count that tells whether anything else drew on the window since.
#pragma once

#include "platform/win32/gdi.h"

// A 32-bit bitmap whose pixels are the top-left width by height of the window's backing image
// (client coordinates, top-down rows: B, G, R and an opaque byte); *bits receives the first
// row and *stride the bytes from one row to the next. Drawing on it through a memory DC lands
// in the window's picture without showing it: a BitBlt of it onto the window's own DC at the
// same place copies nothing and shows that part. Usable while the window's image stays where
// it was (a resize moves it; see WindowBitmapCurrent); after that, drawing on it does nothing.
// NULL when the window has no image or it is smaller.
KWIN_API HBITMAP CreateWindowBitmap(HWND hwnd, int width, int height, void** bits, int* stride);
// Whether the bitmap of CreateWindowBitmap still has the window's pixels.
KWIN_API BOOL WindowBitmapCurrent(HBITMAP bitmap);
// Counts the drawings through a DC of the window (its client DC, paint DC, erase, whole-window
// DC) that changed pixels; drawings on a bitmap over its image do not count.
KWIN_API UINT WindowDrawCount(HWND hwnd);
