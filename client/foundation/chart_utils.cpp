/*
 * Provides the numeric, search and drawing helpers that charts share. Both index searches run
 * through FindKey, differing only in the stride between keys, and both anti-aliased painters run
 * through WuLine, differing only in how a pixel is read and written. The text and bitmap calls go
 * through function pointers that LoadAntialiasHooks fills on demand; while they are null, text
 * falls back to TextOutA and conversion reports failure. Those pointers are plain globals without
 * a lock, so the hook functions belong on one thread.
 */
#include "client/foundation/chart_utils.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "client/foundation/dib_bitmap.h"
#include "platform/win32/files.h"
#include "platform/win32/module.h"

namespace {

// Stride between bars in FindBarIndex; the caller's bar layout must keep this size, with the time
// first.
constexpr int kBarSize = 48;

// Copies the bytes, so the key needs no alignment, and widens i before multiplying so that the
// offset cannot overflow an int. The caller keeps i within the array.
uint32_t KeyAt(const unsigned char* p, int i, size_t stride) {
  uint32_t t;
  std::memcpy(&t, p + static_cast<size_t>(i) * stride, sizeof t);
  return t;
}

// Bisection for an exact key; a key that falls between two neighbours ends it at once.
int FindKey(const unsigned char* p, size_t stride, int count, uint32_t key) {
  // This must come before the end checks, which read the first and last key.
  if (!p || count <= 0) return -1;
  if (key < KeyAt(p, 0, stride) || key > KeyAt(p, count - 1, stride)) return -1;
  // The end checks above keep mid - 1 and mid + 1 inside the array: a key above the one looked
  // for is never the first, a key below it never the last.
  int lo = 0, hi = count - 1;
  while (lo <= hi) {
    // Written as an offset from lo, so the sum cannot overflow for large counts.
    const int mid = lo + (hi - lo) / 2;
    const uint32_t at = KeyAt(p, mid, stride);
    // Among equal keys the one that bisection meets first wins, which need not be the first in the
    // array.
    if (at == key) return mid;
    if (at > key) {
      if (KeyAt(p, mid - 1, stride) < key) return -1;
      hi = mid - 1;
    } else {
      // For keys 100, 200, 300 and a search for 250, mid is 1: 200 is too small and the next key,
      // 300, too large, so the search ends here.
      if (KeyAt(p, mid + 1, stride) > key) return -1;
      lo = mid + 1;
    }
  }
  return -1;
}

// Both ends count, and a and b may come in either order.
bool Between(int v, int a, int b) { return v >= std::min(a, b) && v <= std::max(a, b); }

// Weighted brightness times 1000, kept in integers because it only serves to compare two colours.
int Luminance(int r, int g, int b) { return 299 * r + 587 * g + 114 * b; }

// Wu's line over any pixel reader and writer; read(x, y, r, g, b), write(x, y, colour).
template <class Read, class Write>
void WuLine(int x1, int y1, int x2, int y2, COLORREF colour, Read read, Write write) {
  // The line is always walked downwards, so dy is never negative and only x needs a step
  // direction.
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  write(x1, y1, colour);
  int dx = x2 - x1;
  const int xstep = dx >= 0 ? 1 : -1;
  dx = std::abs(dx);
  const int dy = y2 - y1;
  int x = x1, y = y1;
  // A single point also ends here: dx is 0, the loop does not run and the pixel above is the whole
  // line.
  if (dy == 0) {
    while (dx-- > 0) write(x += xstep, y, colour);
    return;
  }
  if (dx == 0) {
    for (int i = 0; i < dy; ++i) write(x, ++y, colour);
    return;
  }
  // An exact diagonal passes through pixel centres and needs no blending. Taking it out here also
  // keeps adjust below 65536; equal lengths would give exactly 65536, which is 0 in 16 bits.
  if (dx == dy) {
    for (int i = 0; i < dy; ++i) write(x += xstep, ++y, colour);
    return;
  }
  const int lr = GetRValue(colour), lg = GetGValue(colour), lb = GetBValue(colour);
  const int lum = Luminance(lr, lg, lb);
  // The shares k / 255 of every weight, so a pixel's three parts take no division.
  static const auto shares = [] {
    std::array<double, 256> t{};
    for (int k = 0; k < 256; ++k) t[k] = k / 255.0;
    return t;
  }();
  // weight is how far the line lies from the main pixel, 0 to 255. share runs from the lower
  // channel value to the higher, so its sense flips with which colour is darker. A black line on
  // white with weight 76 gives 76 for the main pixel and 179 for its neighbour.
  auto blend = [&](int px, int py, int weight, bool main) {
    // Set first, so a reader that leaves them untouched still yields defined values.
    BYTE br = 0, bg = 0, bb = 0;
    read(px, py, br, bg, bb);
    const bool darker = lum < Luminance(br, bg, bb);
    const double share = shares[main == darker ? weight : 255 - weight];
    auto mix = [share](int b, int l) {
      return static_cast<BYTE>(std::min(b, l) + static_cast<int>(share * std::abs(b - l)));
    };
    write(px, py, RGB(mix(br, lr), mix(bg, lg), mix(bb, lb)));
  };
  // Fraction of a pixel the line has moved off the current row or column, in 1/65536; its overflow
  // marks the step to the next one.
  uint16_t acc = 0;
  if (dy > dx) {
    // Steep line: one row per step, the fraction running along x. With dx 3 and dy 10 adjust is
    // 196608 / 10 = 19660.
    const auto adjust = static_cast<uint16_t>((static_cast<uint32_t>(dx) << 16) / static_cast<uint32_t>(dy));
    // Stops one short, because both end pixels are written unblended outside the loop.
    for (int i = 0; i < dy - 1; ++i) {
      const uint16_t before = acc;
      acc = static_cast<uint16_t>(acc + adjust);
      // A sum no greater than before has wrapped: the fourth step gives 78640 - 65536 = 13104, so
      // x moves on.
      if (acc <= before) x += xstep;
      ++y;
      const int w = acc >> 8;
      blend(x, y, w, true);
      blend(x + xstep, y, w, false);
    }
  } else {
    // Flat line: the same walk with the axes exchanged. The neighbour is the row below, since y
    // only grows.
    const auto adjust = static_cast<uint16_t>((static_cast<uint32_t>(dy) << 16) / static_cast<uint32_t>(dx));
    for (int i = 0; i < dx - 1; ++i) {
      const uint16_t before = acc;
      acc = static_cast<uint16_t>(acc + adjust);
      if (acc <= before) ++y;
      x += xstep;
      const int w = acc >> 8;
      blend(x, y, w, true);
      blend(x, y + 1, w, false);
    }
  }
  write(x2, y2, colour);
}

// The library's entry points, bound once for the life of the process.
using TextOutFn = BOOL(WINAPI*)(HDC, int, int, LPCSTR, int);
using ConvertFn = int(WINAPI*)(LPCSTR, LPCSTR);
FARPROC g_drawLine = nullptr;  // bound so that it counts as available, never called
TextOutFn g_textOut = nullptr;
ConvertFn g_convert = nullptr;

}  // namespace

bool CalcScaleStep(double range, double& step, int& decimals) {
  step = 0;
  decimals = 0;
  // Not positive (or not finite), the decade loops below would never end.
  if (!(range > 0) || !std::isfinite(range)) return false;
  // Scales the range into 1 to 10 while step follows its decade: 250 becomes r = 2.5 with step
  // 100, which the factor 0.5 below turns into 50.
  double r = range;
  step = 1.0;
  while (r < 1) {
    r *= 10;
    step *= 0.1;
  }
  while (r >= 10) {
    r *= 0.1;
    step *= 10;
  }
  if (r <= 1.4) {
    step *= 0.2;
  } else if (r <= 2.1) {
    step *= 0.3;
  } else if (r <= 4.9) {
    step *= 0.5;
  }
  // Digits follow the finished step: 0.05 is under 0.1 but not under 0.01, so it gets 2.
  decimals = step < 0.0001 ? 5 : step < 0.001 ? 4 : step < 0.01 ? 3 : step < 0.1 ? 2 : step < 1 ? 1 : 0;
  return true;
}

int CountDecimals(double value) {
  double a = std::fabs(value);
  if (a < 1e-7) return 0;
  // The small bias rides along with every digit, so most values of two or more decimals count 5.
  double b = a;
  int n = 0;
  // For 0.1 the first pass leaves b at about 1.00000003; the remaining fraction is under 1e-7, so
  // the count is 1.
  while (n < 5) {
    const double f = (b - std::floor(b)) + 3e-9;
    if (f < 1e-7) break;
    b = f * 10;
    ++n;
  }
  if (n > 0) return n;
  int result = 0;
  // Only whole numbers get here. 1200 goes to 120, then 12, and stops because 12 is no multiple of
  // 10: -2. The bias keeps a product just below a whole number from being floored one too low.
  while (result > -8) {
    const double c = std::floor(a * 0.1 + 3e-9);
    if (std::fabs(a - 10 * c) >= 1e-7) break;
    a *= 0.1;
    --result;
  }
  return result;
}

bool PointNearSegment(POINT p, POINT a, POINT b) {
  // The two axis-parallel cases check both extents. They also catch a equal to b, so h below is
  // never zero.
  if (a.x == b.x) return std::abs(p.x - a.x) < 3 && Between(p.y, a.y, b.y);
  if (a.y == b.y) return std::abs(p.y - a.y) < 3 && Between(p.x, a.x, b.x);
  if (!Between(p.x, a.x, b.x)) return false;
  auto sq = [](POINT u, POINT v) {
    const double dx = static_cast<double>(u.x) - v.x, dy = static_cast<double>(u.y) - v.y;
    return dx * dx + dy * dy;
  };
  // l / (2 * sqrt(h)) is the projection of p onto the segment, so g less its square is the squared
  // distance to the line, compared with 3 * 3. For (50, 27) and (0, 0)-(100, 50): 3229 - 3225.8 =
  // 3.2, near.
  const double g = sq(p, a), k = sq(p, b), h = sq(a, b);
  const double l = g - k + h;
  return g - l * l / (4 * h) < 9;
}

int FindBarIndex(const void* bars, int count, uint32_t time) {
  return FindKey(static_cast<const unsigned char*>(bars), kBarSize, count, time);
}

int FindValueIndex(const uint32_t* keys, int count, uint32_t key) {
  return FindKey(reinterpret_cast<const unsigned char*>(keys), sizeof(uint32_t), count, key);
}

void DrawLine(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

void FrameBrowsedCell(HDC dc, const RECT& cell, bool firstColumn, bool lastColumn, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  // The frame starts one pixel in on the first column, in line with the left edge drawn below.
  const int left = firstColumn ? cell.left + 1 : cell.left;
  DrawLine(dc, left, cell.top, cell.right, cell.top);
  DrawLine(dc, left, cell.top + 1, cell.right, cell.top + 1);
  // The cell's bottom and right are exclusive, so the last row inside is bottom - 1.
  DrawLine(dc, left, cell.bottom - 1, cell.right, cell.bottom - 1);
  DrawLine(dc, left, cell.bottom - 2, cell.right, cell.bottom - 2);
  if (firstColumn) {
    DrawLine(dc, cell.left + 1, cell.top, cell.left + 1, cell.bottom);
    DrawLine(dc, cell.left + 2, cell.top, cell.left + 2, cell.bottom);
  }
  if (lastColumn) {
    DrawLine(dc, cell.right - 1, cell.top, cell.right - 1, cell.bottom);
    DrawLine(dc, cell.right - 2, cell.top, cell.right - 2, cell.bottom);
  }
  // The pen must be out of the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void DrawAntialiasLine(HDC dc, int x1, int y1, int x2, int y2, COLORREF colour) {
  WuLine(
      x1, y1, x2, y2, colour,
      [dc](int x, int y, BYTE& r, BYTE& g, BYTE& b) {
        // Outside the clipping region GetPixel gives CLR_INVALID, which reads as white, but
        // SetPixel paints nothing there either.
        const COLORREF c = GetPixel(dc, x, y);
        r = GetRValue(c);
        g = GetGValue(c);
        b = GetBValue(c);
      },
      [dc](int x, int y, COLORREF c) { SetPixel(dc, x, y, c); });
}

void DrawAntialiasLineDib(EDibBitmap& bitmap, int x1, int y1, int x2, int y2, COLORREF colour) {
  WuLine(
      x1, y1, x2, y2, colour,
      [&bitmap](int x, int y, BYTE& r, BYTE& g, BYTE& b) { bitmap.GetPixel(x, y, r, g, b); },
      [&bitmap](int x, int y, COLORREF c) { bitmap.SetPixel(x, y, c); });
}

bool AntialiasAvailable() { return g_drawLine || g_textOut || g_convert; }

void LoadAntialiasHooks() {
  if (AntialiasAvailable()) return;
  // The library is looked for by name in the current folder, and needs the system's imaging
  // library beside it.
  if (GetFileAttributesA("Pelmix.dll") == INVALID_FILE_ATTRIBUTES) return;
  if (!GetModuleHandleA("gdiplus.dll") && !LoadLibraryA("gdiplus.dll")) return;
  // A module that is already loaded is reused without adding a reference. The library is never
  // released, so the bound pointers stay valid.
  HMODULE lib = GetModuleHandleA("Pelmix.dll");
  if (!lib) lib = LoadLibraryA("Pelmix.dll");
  if (!lib) return;
  // A missing export leaves its pointer null, so every caller tests its own pointer rather than
  // AntialiasAvailable.
  g_drawLine = GetProcAddress(lib, "DrawLineAntialiasing");
  g_textOut = reinterpret_cast<TextOutFn>(GetProcAddress(lib, "TextOutAntialiasing"));
  g_convert = reinterpret_cast<ConvertFn>(GetProcAddress(lib, "ConvertBitmap"));
}

BOOL AntialiasTextOut(HDC dc, int x, int y, LPCSTR text, int length) {
  LoadAntialiasHooks();
  if (g_textOut) return g_textOut(dc, x, y, text, length);
  return TextOutA(dc, x, y, text, length);
}

bool AntialiasConvertBitmap(const char* source, const char* destination) {
  LoadAntialiasHooks();
  return g_convert && g_convert(source, destination) != 0;
}
