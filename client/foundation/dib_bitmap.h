// EDibBitmap: a DIB section whose pixel bytes the program addresses directly; charts draw into
// it through a memory DC and set single pixels in its bytes. Rows are stored bottom-up (the
// picture's last row first), each pixel as blue, green, red and an opaque fourth byte: the
// window's own 32-bit format, so its copy to the screen converts nothing. Made over a window
// instead, its pixels are the window's retained picture, rows top-down: what is drawn is the
// window's without a copy. One thread at a time.
#pragma once

#include <cstddef>

#include "platform/win32/gdi.h"
#include "platform/win32/types.h"

class EDibBitmap {
 public:
  // No bitmap, no bits, no context, 0 by 0.
  EDibBitmap() = default;
  ~EDibBitmap() { Destroy(); }
  EDibBitmap(const EDibBitmap&) = delete;
  EDibBitmap& operator=(const EDibBitmap&) = delete;

  // Deletes the bitmap when there is one.
  void Destroy();
  // (Re)creates the bitmap for dc at width by height (each at least 1); the same size as now
  // changes nothing. When the system refuses, there is no bitmap and the old size stays.
  void Create(HDC dc, int width, int height);
  // (Re)creates the bitmap over the top-left width by height of the window's picture; no bitmap
  // when the window has none or it is smaller.
  void CreateOverWindow(HWND window, int width, int height);
  // A bitmap over a window that still has the window's pixels (a resize moves them).
  bool OverWindowCurrent() const;
  // Trades bitmaps, pixels and sizes with other (neither selected anywhere).
  void Swap(EDibBitmap& other);
  // Selects the bitmap into dc and remembers dc; returns the object selected before.
  HGDIOBJ SelectInto(HDC dc);
  // Selects previous back into the remembered context and forgets it.
  void Deselect(HGDIOBJ previous);

  // One pixel; ignored outside the bitmap or without one. Inline: line painters call them per
  // pixel.
  void SetPixel(int x, int y, COLORREF colour) {
    if (!bits || x < clipLeft || x >= clipRight || x < 0 || x >= width || y < 0 || y >= height) return;
    BYTE* p = Row(y) + 4 * x;
    p[0] = static_cast<BYTE>(colour >> 16);
    p[1] = static_cast<BYTE>(colour >> 8);
    p[2] = static_cast<BYTE>(colour);
    p[3] = 0xFF;
  }
  // One pixel's parts; 0, 0, 0 outside the bitmap or without one.
  void GetPixel(int x, int y, BYTE& red, BYTE& green, BYTE& blue) const {
    red = green = blue = 0;
    if (!bits || x < 0 || x >= width || y < 0 || y >= height) return;
    const BYTE* p = Row(y) + 4 * x;
    blue = p[0];
    green = p[1];
    red = p[2];
  }
  // The bytes of picture row y (0 the top), which must be inside.
  BYTE* Row(int y) const { return bits + static_cast<ptrdiff_t>(topDown ? y : height - 1 - y) * stride; }
  // Every pixel of row y with an odd x in [x0, x1).
  void DottedHLine(int x0, int x1, int y, COLORREF colour);

  HBITMAP bitmap = nullptr;  // the DIB section
  BYTE* bits = nullptr;      // its pixel bytes
  HDC dc = nullptr;          // the context it is selected into
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
  int size = 0;    // stride x height
  // Over a window: its handle, and rows are stored top-down.
  HWND window = nullptr;
  bool topDown = false;
  // Direct pixel writes outside [clipLeft, clipRight) are dropped, as a DC clip drops drawing.
  int clipLeft = 0;
  int clipRight = 1 << 30;
};
