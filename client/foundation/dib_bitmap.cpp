/*
 * Owns the bitmap whose bytes the inline pixel methods of the class write. Create and
 * CreateOverWindow both start from Destroy and set the handle, bytes and sizes together only on
 * success, so a failure leaves bits null and pixel writes do nothing. Drawing through a context is
 * bracketed by SelectInto and Deselect.
 */
#include "client/foundation/dib_bitmap.h"

#include <algorithm>
#include <utility>

#include "platform/win32/gdi_window.h"

// Sizes and stride keep their old values, so a null bitmap, not a zero width, shows that nothing
// is held. topDown must be cleared here because Create never sets it.
void EDibBitmap::Destroy() {
  if (bitmap) DeleteObject(bitmap);
  bitmap = nullptr;
  bits = nullptr;
  window = nullptr;
  topDown = false;
}

void EDibBitmap::Create(HDC target, int w, int h) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  // Only a live bitmap of that size is kept: after a refusal the next call tries again.
  if (bitmap && !window && w == width && h == height) return;
  Destroy();
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = h;  // positive: bottom-up rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* pixels = nullptr;
  HBITMAP made = CreateDIBSection(target, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
  if (!made || !pixels) {
    if (made) DeleteObject(made);
    return;
  }
  bitmap = made;
  bits = static_cast<BYTE*>(pixels);
  width = w;
  height = h;
  // Rows of 32-bit pixels are already multiples of 4 bytes, so no padding is added: 5 pixels take
  // 20 bytes.
  stride = w * 4;
  size = stride * h;
}

void EDibBitmap::CreateOverWindow(HWND over, int w, int h) {
  Destroy();
  void* pixels = nullptr;
  int pitch = 0;
  HBITMAP made = CreateWindowBitmap(over, w, h, &pixels, &pitch);
  if (!made) return;
  bitmap = made;
  bits = static_cast<BYTE*>(pixels);
  window = over;
  topDown = true;
  width = w;
  height = h;
  stride = pitch;
  size = stride * h;
}

bool EDibBitmap::OverWindowCurrent() const { return bitmap && window && WindowBitmapCurrent(bitmap); }

void EDibBitmap::Swap(EDibBitmap& other) {
  std::swap(bitmap, other.bitmap);
  std::swap(bits, other.bits);
  std::swap(dc, other.dc);
  std::swap(width, other.width);
  std::swap(height, other.height);
  std::swap(stride, other.stride);
  std::swap(size, other.size);
  std::swap(clipLeft, other.clipLeft);
  std::swap(clipRight, other.clipRight);
  std::swap(window, other.window);
  std::swap(topDown, other.topDown);
}

HGDIOBJ EDibBitmap::SelectInto(HDC target) {
  dc = target;
  return SelectObject(target, bitmap);
}

void EDibBitmap::Deselect(HGDIOBJ previous) {
  if (dc) SelectObject(dc, previous);
  dc = nullptr;
}

void EDibBitmap::DottedHLine(int x0, int x1, int y, COLORREF colour) {
  // Only the columns the clip and the bitmap keep: a redraw of a few columns crosses few.
  const int from = std::max({x0, clipLeft, 0}), to = std::min({x1, clipRight, width});
  // Setting the low bit moves an even start up to the next odd column (2 becomes 3, 3 stays), so
  // dots keep their columns wherever a redraw begins.
  for (int x = from | 1; x < to; x += 2) SetPixel(x, y, colour);
}
