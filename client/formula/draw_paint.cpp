// What one drawing call paints: the backgrounds once per paint onto the pane, every other kind
// at one bar into the chart bitmap.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <strings.h>

#include "client/formula/chart_base.h"
#include "client/formula/draw_call.h"
#include "client/formula/evaluator.h"
#include "client/formula/index_paint.h"
#include "client/foundation/dib_bitmap.h"
#include "client/foundation/display_prefs.h"
#include "platform/win32/gdi_shapes.h"
#include "platform/win32/module.h"

using namespace kformula;

namespace {

// Value of lastX while no point is pending. lastX alone is tested, so lastY means something only
// when lastX differs from this.
constexpr int32_t kNoPoint = 0x7FFFFFFF;

// Puts the edges in ascending order for the half-open rectangles of GDI. Swapped rows move by one
// so that the starting row stays in and the end row stays out: top 20 with bottom 10 becomes 11 to
// 21, which covers rows 11 to 20.
RECT Normalized(const RECT& r) {
  RECT n = r;
  if (n.left > n.right) std::swap(n.left, n.right);
  if (n.bottom < n.top) {
    n.top = r.bottom + 1;
    n.bottom = r.top + 1;
  }
  return n;
}

// All bits set means the formula gave no colour. The inverse of ColorTable[0] is then worked out
// at each paint, so it follows a changed table; 0x000000 there gives 0xFFFFFF.
COLORREF DrawColour(const CQxIndexDraw* d) {
  return d->colour == 0xFFFFFFFFu ? (ColorTable[0] ^ 0xFFFFFF) : d->colour;
}

// LineTo leaves out the end pixel. Callers that need the last row or column pass an end one
// further on.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// A pen selected for the life of the object.
class ScopedPen {
 public:
  ScopedPen(HDC dc, int style, int width, COLORREF colour)
      : dc_(dc), pen_(CreatePen(style, width, colour)), old_(SelectObject(dc, pen_)) {}
  ~ScopedPen() {
    // GDI does not delete a pen that is still selected, so the old one goes back first.
    SelectObject(dc_, old_);
    DeleteObject(pen_);
  }
  // A copy would restore and delete the same pen a second time.
  ScopedPen(const ScopedPen&) = delete;
  ScopedPen& operator=(const ScopedPen&) = delete;

 private:
  // Members are initialised in this order. old_ comes last because selecting needs the DC and the
  // finished pen.
  HDC dc_;
  HPEN pen_;
  HGDIOBJ old_;
};

// Three by three pixels centred on (x, y); FillRect leaves out the right and bottom edges, hence
// the + 2.
void FillSquare(HDC dc, int x, int y, COLORREF colour) {
  HBRUSH b = CreateSolidBrush(colour);
  RECT r{x - 1, y - 1, x + 2, y + 2};
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// Picture names from formula text stay inside the picture folder: a bare file name only.
bool IsBarePictureName(const char* name) {
  if (!name || !*name) return false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    // GBK lead bytes run from 0x81 to 0xFE. The test of p[1] keeps a text that ends in a lead byte
    // from making the loop step over the terminating zero.
    if (*p >= 0x81 && *p <= 0xFE && p[1]) {
      ++p;  // a GBK trail byte may look like a separator
      continue;
    }
    if (*p == '\\' || *p == '/' || *p == ':') return false;
    if (*p == '.' && p[1] == '.') return false;
  }
  return true;
}

// Null when the name is refused or the file does not load; otherwise the caller owns the bitmap.
// The extension is compared without case because formula text is upper-cased: LOGO.BMP is used as
// it is, while LOGO gets .bmp added.
HBITMAP LoadPicture(const char* name) {
  if (!IsBarePictureName(name)) return nullptr;
  const size_t n = std::strlen(name);
  const bool hasExtension = n >= 4 && strcasecmp(name + n - 4, ".bmp") == 0;
  char path[320];
  std::snprintf(path, sizeof path, hasExtension ? "..\\cfg\\Bmp\\%s" : "..\\cfg\\Bmp\\%s.bmp", name);
  return static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

// The zeroed struct makes a failed query read as size 0 by 0, which the callers treat as nothing
// to paint.
SIZE BitmapSize(HBITMAP bm) {
  BITMAP info{};
  GetObjectA(bm, sizeof info, &info);
  return SIZE{info.bmWidth, info.bmHeight};
}

using TransparentBltProc = BOOL(WINAPI*)(HDC, int, int, int, int, HDC, int, int, int, int, UINT);

// The lookup runs once, on first use, and the module stays loaded so that the pointer remains
// valid. Null when the library or the function is not there.
TransparentBltProc KeyedCopy() {
  static const TransparentBltProc proc = [] {
    HMODULE m = LoadLibraryA("Msimg32.dll");
    return m ? reinterpret_cast<TransparentBltProc>(GetProcAddress(m, "TransparentBlt")) : nullptr;
  }();
  return proc;
}

// Where a text or picture of size (w, h) goes around the anchor, clipped to the pane.
RECT Place(const CQxIndexDraw* d, const RECT& pane, int ax, int ay, int w, int h, bool text) {
  // Text keeps a gap from its anchor, 3 pixels to the right or below and 2 to the left or above;
  // pictures touch it. The result may reach outside the pane, and callers cut it with ClipTo.
  const int m = text ? 3 : 0, n = text ? 2 : 0;
  const int plotTop = pane.top + ChartTitleHeight;
  // With ax = 100 and a text 40 wide, align 1 starts at 80, align 2 at 58 and any other value at
  // 103.
  int left = d->align == 1 ? ax - w / 2 : d->align == 2 ? ax - w - n : ax + m;
  int top;
  if (d->valign == 1) {
    top = ay - h / 2;
  } else if (d->valign == 2) {
    top = ay - h - n;
  } else if (d->valign == 3) {
    // Centres in the larger of the gaps above and below the anchor. With plotTop 20, pane.bottom
    // 220, ay 60 and h 12, the gap below is larger (160 against 40), so top is 140 - 6 = 134.
    top = ay - plotTop > pane.bottom - ay ? (ay + plotTop) / 2 - h / 2 : (ay + pane.bottom) / 2 - h / 2;
  } else {
    top = ay + m;
  }
  return RECT{left, top, left + w, top + h};
}

// Rectangles that do not overlap give one with crossed edges, so test the result with Empty before
// using its size.
RECT ClipTo(const RECT& r, const RECT& pane) {
  return RECT{std::max(r.left, pane.left), std::max(r.top, pane.top), std::min(r.right, pane.right),
              std::min(r.bottom, pane.bottom)};
}

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

void PaintText(CQxIndexDraw* d, HDC dc, const RECT& pane, int ax, int ay, COLORREF colour) {
  HFONT font = nullptr;
  if (d->fontSize) {
    LOGFONTA lf{};
    if (GetObjectA(GetCurrentObject(dc, OBJ_FONT), sizeof lf, &lf)) {
      // Points to pixels: 12 points at 96 dots per inch give 16. The minus sign asks GDI for
      // character height rather than cell height; the other font properties are those of the
      // current font.
      lf.lfHeight = -(GetDeviceCaps(dc, LOGPIXELSY) * d->fontSize / 72);
      font = CreateFontIndirectA(&lf);
    }
  }
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  // Bounded by the buffer, so a text without a terminating zero inside it is still measured
  // correctly.
  const int n = static_cast<int>(strnlen(d->text, sizeof d->text));
  SIZE size{};
  GetTextExtentPoint32A(dc, d->text, n, &size);
  const RECT placed = Place(d, pane, ax, ay, size.cx, size.cy, true);
  const RECT clip = ClipTo(placed, pane);
  if (!Empty(clip)) {
    // Through a bitmap of the clipped size, so nothing outside the pane is touched.
    const int w = clip.right - clip.left, h = clip.bottom - clip.top;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bm = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ oldBm = SelectObject(mem, bm);
    // The pixels already on the chart are copied in first, because the text is drawn with a
    // transparent background and the whole bitmap is copied back.
    BitBlt(mem, 0, 0, w, h, dc, clip.left, clip.top, SRCCOPY);
    HGDIOBJ memFont = SelectObject(mem, GetCurrentObject(dc, OBJ_FONT));
    SetBkMode(mem, TRANSPARENT);
    SetTextColor(mem, colour);
    // The offsets are zero or negative. They shift the text so that its visible part falls inside
    // the bitmap when the pane cuts it on the left or at the top.
    TextOutA(mem, placed.left - clip.left, placed.top - clip.top, d->text, n);
    BitBlt(dc, clip.left, clip.top, w, h, mem, 0, 0, SRCCOPY);
    // Font and bitmap must leave the memory DC before they are deleted; the font may be the one
    // created above.
    SelectObject(mem, memFont);
    SelectObject(mem, oldBm);
    DeleteObject(bm);
    DeleteDC(mem);
  }
  if (font) {
    SelectObject(dc, oldFont);
    DeleteObject(font);
  }
}

void PaintPicture(CQxIndexDraw* d, HDC dc, const RECT& pane, int ax, int ay, bool keyed) {
  if (!d->bitmap) return;
  const SIZE size = BitmapSize(d->bitmap);
  const RECT placed = Place(d, pane, ax, ay, size.cx, size.cy, false);
  const RECT clip = ClipTo(placed, pane);
  if (Empty(clip)) return;
  TransparentBltProc keyedCopy = keyed ? KeyedCopy() : nullptr;
  // Without the keyed copy the picture is left out rather than shown with its key colour.
  if (keyed && !keyedCopy) return;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, d->bitmap);
  const int w = clip.right - clip.left, h = clip.bottom - clip.top;
  // The part cut off on the left and at the top is skipped in the source too: placed at 10 but
  // clipped to 15 starts at source column 5.
  const int sx = clip.left - placed.left, sy = clip.top - placed.top;
  // Source and target have the same size, so nothing is scaled. Magenta pixels are left out and
  // let the chart show through.
  if (keyed) keyedCopy(dc, clip.left, clip.top, w, h, mem, sx, sy, w, h, RGB(255, 0, 255));
  else BitBlt(dc, clip.left, clip.top, w, h, mem, sx, sy, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
}

// A start left of the pane moved along the line to the pane's left edge, or to the top or
// bottom bound where the line crosses that first.
POINT EnterFromLeft(POINT from, POINT to, const RECT& pane) {
  // A start already at or right of the edge needs no move, and a vertical line has no slope to
  // follow.
  if (from.x >= pane.left || to.x == from.x) return from;
  const double slope = static_cast<double>(to.y - from.y) / (to.x - from.x);
  // Take left edge 0, bounds 20 and 200, and a line from (-50, 500) to (50, 100). The slope is -4,
  // so the edge is met at row 300, below the bound; the start becomes column -50 + 75 = 25 at row
  // 200.
  POINT p{pane.left, TruncPixel(from.y + (pane.left - from.x) * slope)};
  const int top = pane.top + ChartTitleHeight;
  const int bound = p.y < top ? top : p.y > pane.bottom ? pane.bottom : p.y;
  if (bound != p.y && slope != 0) p = POINT{TruncPixel(from.x + (bound - from.y) / slope), bound};
  return p;
}

// All four edges count as inside, but the title strip at the top does not.
bool Inside(POINT p, const RECT& pane) {
  return p.x >= pane.left && p.x <= pane.right && p.y >= pane.top + ChartTitleHeight &&
         p.y <= pane.bottom;
}

// The lowest and highest row of each table column (x0 on) that the Bresenham line from a to b
// sets. A steep line is stepped a column's run of rows at a time, so a far row costs nothing.
void CoverSegment(int ax, int ay, int bx, int by, int x0, std::vector<int>& lo, std::vector<int>& hi) {
  const int columns = static_cast<int>(lo.size());
  // Widens the row range of one column. Columns outside the table are passed over, not stored, so
  // a line may start or end beyond it.
  auto cover = [&](int64_t x, int64_t ya, int64_t yb) {
    const int64_t c = x - x0;
    if (c < 0 || c >= columns) return;
    lo[c] = static_cast<int>(std::min<int64_t>(lo[c], std::min(ya, yb)));
    hi[c] = static_cast<int>(std::max<int64_t>(hi[c], std::max(ya, yb)));
  };
  // 64-bit, since the difference of two far-apart int coordinates can overflow an int.
  const int64_t dx = std::abs(int64_t{bx} - ax), dy = std::abs(int64_t{by} - ay);
  const int64_t sx = bx >= ax ? 1 : -1, sy = by >= ay ? 1 : -1;
  int64_t x = ax, y = ay;
  if (dx >= dy) {
    int64_t err = 2 * dy - dx;
    for (int64_t i = 0; i <= dx; ++i, x += sx) {
      cover(x, y, y);
      if (err > 0) {
        y += sy;
        err -= 2 * dx;
      }
      err += 2 * dy;
    }
    return;
  }
  if (dx == 0) return cover(x, ay, by);
  // Rows i .. i + m share a column, m the first count of steps that makes the error positive.
  int64_t err = 2 * dx - dy;
  // Each turn handles one column. For dx = 2 and dy = 6 the runs are rows 0 to 1, 2 to 4 and 5 to
  // 6, which are the seven pixels a step-by-step walk would set. min with dy ends the last run on
  // the end point.
  for (int64_t i = 0; i <= dy;) {
    const int64_t m = err > 0 ? 0 : -err / (2 * dx) + 1;
    const int64_t last = std::min(dy, i + m);
    cover(x, y, y + sy * (last - i));
    err += (last - i) * 2 * dx;
    y += sy * (last - i + 1);
    i = last + 1;
    x += sx;
    // The update for the row step that also changes column; the steps within the run were added
    // above.
    err += 2 * dx - 2 * dy;
  }
}

}  // namespace

// Takes the corners in either order, which a value scale that runs the other way can produce.
int FillRectNormalized(HDC dc, const RECT& rect, HBRUSH brush) {
  RECT r = Normalized(rect);
  return FillRect(dc, &r, brush);
}

// Draws only the border and leaves the inside as it was.
int FrameRectNormalized(HDC dc, const RECT& rect, HBRUSH brush) {
  RECT r = Normalized(rect);
  return FrameRect(dc, &r, brush);
}

// Evaluates the call at one bar, the latest that is not after the last visible time, and paints
// the plot area from that result. It works from the expressions and needs no per-bar arrays. Other
// kinds return at once; they are painted bar by bar in Paint.
void CQxIndexDraw::PaintBackground(CQxIndexDraw* draw, HDC dc, const RECT& pane,
                                   CQxIndex* indicator, const char* code, int seriesKind,
                                   int period, const STKINFO* instrument, uint32_t firstVisible,
                                   uint32_t visibleCount, const uint32_t* viewTimes,
                                   uint32_t viewTimeCount, const KLINEREC* bars,
                                   uint32_t barCount, uint32_t priceDivisor) {
  if (!draw || (draw->kind != kDrawBkBmp && draw->kind != kDrawGbk)) return;
  if (!bars || barCount == 0 || !viewTimes || viewTimeCount == 0 || visibleCount == 0) return;
  if (firstVisible >= viewTimeCount) return;
  // Added in 64 bits so that a large firstVisible plus visibleCount cannot wrap. visibleCount is
  // at least 1 here, so the subtraction cannot go below firstVisible.
  const uint32_t last = std::min<uint64_t>(uint64_t{firstVisible} + visibleCount - 1, viewTimeCount - 1);
  const uint32_t lastTime = viewTimes[last];
  // No paint when the data start at or after the last visible time or end before the first. Past
  // this check bars[0] is earlier than lastTime, so the search below has a bar to find.
  if (BarTime(bars[0]) >= lastTime || BarTime(bars[barCount - 1]) < viewTimes[firstVisible]) return;
  const uint32_t bar = BarTime(bars[barCount - 1]) <= lastTime
                           ? barCount - 1
                           : static_cast<uint32_t>(FindBarAtOrBefore(bars, barCount, lastTime));

  CQxIndexCalcContext c;
  std::memset(&c, 0, sizeof c);
  c.seriesKind = static_cast<uint8_t>(seriesKind);
  c.period = period;
  // At most one byte less than the field is copied; the cleared struct supplies the terminating
  // zero.
  if (code) std::memcpy(c.code, code, strnlen(code, sizeof c.code - 1));
  c.instrument = instrument;
  c.bars = bars;
  c.barCount = barCount;
  c.current = bar;
  c.priceDivisor = priceDivisor;
  c.indicator = indicator;
  c.serial = NextCalcSerial();
  // A missing argument counts as 0, but a missing condition counts as true, since the next line
  // tests the pointer first.
  auto value = [&](const CQxIndexExpression* e) { return e ? EvaluateExpression(e, &c) : 0.0; };
  if (draw->condition && value(draw->condition) == 0) return;

  const RECT area{pane.left + 1, pane.top + ChartTitleHeight, pane.right, pane.bottom};
  if (draw->kind == kDrawBkBmp) {
    // Loaded on first use and kept with the drawing call. A failed load leaves it null and is
    // tried again at the next paint.
    if (!draw->bitmap) draw->bitmap = LoadPicture(draw->text);
    if (!draw->bitmap) return;
    const SIZE size = BitmapSize(draw->bitmap);
    // The picture is cut at the right and bottom, not scaled. The width is one less than the
    // smaller of the two: a picture of 300 in a plot of 200 shows 199 columns.
    const int w = std::min<int>(size.cx, area.right - area.left) - 1;
    const int h = std::min<int>(size.cy, area.bottom - area.top);
    if (w <= 0 || h <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(mem, draw->bitmap);
    BitBlt(dc, area.left, area.top, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteDC(mem);
    return;
  }
  // Adding 0.5 rounds a non-negative value to the nearest whole number. Colours are in COLORREF
  // order, red in the low byte, so 255 is red and 16711680 is blue.
  const COLORREF c1 = static_cast<COLORREF>(TruncPixel(value(draw->args[0]) + 0.5));
  const COLORREF c2 = static_cast<COLORREF>(TruncPixel(value(draw->args[1]) + 0.5));
  const int direction = TruncPixel(value(draw->args[2]) + 0.5);
  // Blends each channel on its own, with t from 0 for c1 towards 1 for c2. Halfway from 255 to
  // 16711680, red and blue both come to 127, giving 0x7F007F.
  auto mix = [&](double t) {
    auto channel = [&](int shift) {
      const double a = (c1 >> shift) & 0xFF, b = (c2 >> shift) & 0xFF;
      return static_cast<COLORREF>(static_cast<int>(a + (b - a) * t)) << shift;
    };
    return channel(0) | channel(8) | channel(16);
  };
  auto stroke = [&](COLORREF colour, int x0, int y0, int x1, int y1) {
    ScopedPen pen(dc, PS_SOLID, 1, colour);
    Line(dc, x0, y0, x1, y1);
  };
  // 0 runs from left to right in vertical strokes, 1 from top to bottom in horizontal ones; any
  // other direction paints nothing. t stays below 1, so the last stroke is just short of c2.
  if (direction == 0) {
    for (int x = area.left; x <= area.right - 2; ++x)
      stroke(mix(static_cast<double>(x - area.left) / (area.right - area.left)), x, area.top, x, area.bottom);
  } else if (direction == 1) {
    for (int y = area.top; y <= area.bottom - 1; ++y)
      stroke(mix(static_cast<double>(y - area.top) / (area.bottom - area.top)), area.left, y, area.right - 1, y);
  }
}

// Draws one call at one bar. position places the column on the chart and bar indexes the value
// arrays. The flag bit is not tested here, so the caller picks the bars, and it has to go from
// left to right because POLYLINE and DRAWLINE carry lastX and lastY from one call to the next.
void CQxIndexDraw::Paint(CQxIndexDraw* draw, EDibBitmap& bitmap, double gap, double width,
                         int position, int previousPosition, uint32_t first,
                         uint32_t visibleCount, int bar, int previousBar, double scale,
                         double bottomValue, double topValue, const RECT& pane, bool reversed) {
  if (!draw || !bitmap.dc || bar < 0 || position < 0) return;
  HDC dc = bitmap.dc;
  // Bit a of arrays asks for values[a], so 7 means the first three and 15 all four. A kind with an
  // array missing is skipped as a whole, which lets the cases below read without checks.
  auto has = [&](bool flags, int arrays) {
    if (flags && !draw->flagBits) return false;
    for (int a = 0; a < 4; ++a)
      if ((arrays >> a) & 1 && !draw->values[a]) return false;
    return true;
  };
  bool ready = false;
  switch (draw->kind) {
    case kDrawText: case kDrawIcon: case kDrawBmp: case kPolyLine: case kPartLine:
      ready = has(true, 1); break;
    case kDrawNumber: ready = has(true, 7); break;
    case kFillRgn: ready = has(true, 3); break;
    case kStickLine: case kDrawSl: ready = has(true, 15); break;
    case kDrawKLine: case kDrawBarLine: ready = has(false, 15); break;
    // Arrays 0, 2 and 3. The second condition has no array, so asking for 15 would stop every
    // DRAWLINE.
    case kDrawLine: ready = has(true, 1 | 4 | 8); break;
    case kVertLine: ready = has(true, 0); break;
    default: break;
  }
  if (!ready) return;
  PaneGeometry g(pane, first, width, gap, bottomValue, topValue, reversed);
  g.scale = scale;
  auto v = [&](int a, int at) { return draw->values[a][at]; };
  const COLORREF colour = DrawColour(draw);
  const int xm = g.Mid(position), xl = g.Left(position);
  const int thickness = draw->thickness;

  switch (draw->kind) {
    case kDrawText:
    case kDrawNumber: {
      if (draw->kind == kDrawNumber) {
        // Decimals held to what a double can show; the text is cut to its buffer.
        const int decimals = std::clamp(TruncPixel(v(2, bar)), 0, 10);
        // text serves as the output buffer and is rewritten at each bar; PaintText then treats the
        // number like any string. 12.3456 with 2 decimals becomes 12.35.
        std::snprintf(draw->text, sizeof draw->text, "%.*f", decimals, v(1, bar));
      }
      const int y = g.Row(v(0, bar));
      PaintText(draw, dc, pane, xm, y, colour);
      if (draw->kind == kDrawText) FillSquare(dc, xm, y, colour);
      break;
    }
    case kDrawIcon: {
      if (!draw->bitmap) {
        int32_t icon;
        std::memcpy(&icon, draw->text, sizeof icon);
        // Holds the number to 1 through 14: 99 loads icon 14, and 0 loads icon 1.
        icon = icon > 13 ? 14 : icon < 2 ? 1 : icon;
        char path[64];
        std::snprintf(path, sizeof path, "..\\cfg\\Icon\\Icon%u.bmp", static_cast<unsigned>(icon));
        draw->bitmap = static_cast<HBITMAP>(LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
      }
      PaintPicture(draw, dc, pane, xm, g.Row(v(0, bar)), true);
      break;
    }
    case kDrawBmp:
      if (!draw->bitmap) draw->bitmap = LoadPicture(draw->text);
      PaintPicture(draw, dc, pane, xm, g.Row(v(0, bar)), false);
      break;
    case kFillRgn: {
      // The fill spans from the previous bar to this one, so the first bar has nothing to fill.
      if (previousPosition < 0 || previousBar < 0) break;
      const int xa = g.Mid(previousPosition);
      if (xm < xa) break;
      // Columns outside the pane are never seen; the table covers the rest of the span.
      const int x0 = std::max(xa, static_cast<int>(pane.left));
      const int x1 = std::min(xm, static_cast<int>(pane.right));
      if (x1 < x0) break;
      // The starting range is inverted, so a column that neither edge touches keeps lo above hi
      // and is skipped below.
      std::vector<int> lo(static_cast<size_t>(x1 - x0 + 1), INT32_MAX), hi(lo.size(), INT32_MIN);
      // Both edges widen the same table. Each column ends up reaching from one line to the other
      // whichever is on top, also where they cross.
      CoverSegment(xa, g.Row(v(0, previousBar)), xm, g.Row(v(0, bar)), x0, lo, hi);
      CoverSegment(xa, g.Row(v(1, previousBar)), xm, g.Row(v(1, bar)), x0, lo, hi);
      ScopedPen pen(dc, PS_SOLID, 1, colour);
      const int top = pane.top + ChartTitleHeight;
      for (size_t c = 0; c < lo.size(); ++c) {
        if (lo[c] > hi[c]) continue;
        const int a = std::max(lo[c], top), b = std::min(hi[c], static_cast<int>(pane.bottom));
        if (a <= b) Line(dc, x0 + static_cast<int>(c), a, x0 + static_cast<int>(c), b + 1);
      }
      break;
    }
    case kStickLine: {
      // The third value is the stick's width in quarters of a bar. With width 8 and value 2, q is
      // 0.5: the stick starts 2 pixels into the bar and is 4 wide.
      const double q = v(2, bar) * 0.25;
      const int left = pane.left + TruncPixel(g.Offset(position) + width * (1 - q) * 0.5);
      const int right = left + TruncPixel(width * q);
      const int ya = g.Row(v(0, bar)), yb = g.Row(v(1, bar));
      const int top = std::min(ya, yb), bottom = std::max(ya, yb) + 1;
      ScopedPen pen(dc, PS_SOLID, 1, colour);
      if (ya == yb) {
        // A line between equal points draws nothing, so a stick without width or height needs the
        // single pixel.
        if (left == right) bitmap.SetPixel(left, ya, colour);
        else Line(dc, left, ya, right, ya);
      } else if (left == right) {
        Line(dc, left, top, left, bottom);
      } else {
        HBRUSH brush = CreateSolidBrush(colour);
        RECT r{left, top, right, bottom};
        if (v(3, bar) == 0) FillRectNormalized(dc, r, brush);
        else FrameRectNormalized(dc, r, brush);
        DeleteObject(brush);
      }
      break;
    }
    case kDrawKLine:
    case kDrawBarLine: {
      const double high = v(0, bar), open = v(1, bar), low = v(2, bar), close = v(3, bar);
      // A colour given in the formula replaces all three; otherwise the bar is coloured by how
      // close compares with open.
      const bool given = draw->colour != 0xFFFFFFFFu;
      const COLORREF rise = given ? colour : ColorTable[2];
      const COLORREF fall = given ? colour : ColorTable[1];
      const COLORREF level = given ? colour : (ColorTable[0] ^ 0xFFFFFF);
      const COLORREF penColour = open > close ? fall : open < close ? rise : level;
      const int xr = xl + TruncPixel(width), mid = (xl + xr) / 2;
      const int yo = g.Row(open), yc = g.Row(close), yh = g.Row(high), ylo = g.Row(low);
      ScopedPen pen(dc, PS_SOLID, 1, penColour);
      if (draw->kind == kDrawKLine) {
        const int top = std::min(yo, yc), bottom = std::max(yo, yc) + 1;
        // The body is one row high. Open and close may still differ in price, having only rounded
        // to the same row.
        if (top + 1 == bottom) {
          if (xl == xr) bitmap.SetPixel(xl, top, open > close ? fall : rise);
          else Line(dc, xl, top, xr, top);
        } else if (xl == xr) {
          Line(dc, xl, top, xl, bottom);
        } else {
          HBRUSH brush = CreateSolidBrush(open > close ? fall : rise);
          RECT r{xl, top, xr, bottom};
          // An outlined body shows what is behind it, which is why the shadows are drawn outside
          // the body only.
          if (open <= close && KLineMode != 0) FrameRectNormalized(dc, r, brush);
          else FillRectNormalized(dc, r, brush);
          DeleteObject(brush);
        }
        // Shadows: the high-low column outside the body.
        const int s0 = std::min(yh, ylo), s1 = std::max(yh, ylo);
        // With a body in rows 50 to 59, a high at row 40 and a low at row 70, the shadows cover 40
        // to 49 and 60 to 70. min and max stop them early if the high-low range lies wholly on one
        // side.
        if (s0 < top) Line(dc, mid, s0, mid, std::min(top, s1 + 1));
        if (s1 >= bottom) Line(dc, mid, std::max(bottom, s0), mid, s1 + 1);
      } else {
        // The open tick is three fifths of the half width: 5 pixels give 3. The close tick takes
        // the full right half.
        const int t = (mid - xl) * 3 / 5;
        if (yo == yc) {
          if (xl == xr) bitmap.SetPixel(xl, yo, penColour);
          else Line(dc, mid - t, yo, xr, yo);
        } else if (xl == xr) {
          Line(dc, xl, std::min(yo, yc), xl, std::max(yo, yc) + 1);
        } else {
          Line(dc, mid - t, yo, mid, yo);
          Line(dc, mid, yc, xr, yc);
        }
        Line(dc, mid, std::min(yh, ylo), mid, std::max(yh, ylo) + 1);
      }
      break;
    }
    case kPartLine: {
      const int y = g.Row(v(0, bar));
      if (draw->dotStyle == kDrawDotCircle || draw->dotStyle == kDrawDotCross) {
        ScopedPen pen(dc, PS_SOLID, 1, colour);
        if (draw->dotStyle == kDrawDotCircle) {
          // Four strokes of three pixels form a ring in a five by five square, with the corners
          // left out.
          Line(dc, xm - 1, y - 2, xm + 2, y - 2);
          Line(dc, xm - 1, y + 2, xm + 2, y + 2);
          Line(dc, xm - 2, y - 1, xm - 2, y + 2);
          Line(dc, xm + 2, y - 1, xm + 2, y + 2);
        } else {
          Line(dc, xm - 2, y - 2, xm + 3, y + 3);
          Line(dc, xm - 2, y + 2, xm + 3, y - 3);
        }
      } else if (draw->dotStyle == kDrawDotPoint) {
        if (thickness > 0) {
          HBRUSH brush = CreateSolidBrush(colour);
          // A square with thickness pixels a side: 3 covers xm - 1 to xm + 1.
          RECT r{xm - thickness / 2, y - thickness / 2, xm - thickness / 2 + thickness,
                 y - thickness / 2 + thickness};
          FillRect(dc, &r, brush);
          DeleteObject(brush);
        }
      } else if (previousPosition >= 0 && previousBar >= 0) {
        // A width of 0 still gives a line one pixel wide, so thickness 0 does not hide the line.
        ScopedPen pen(dc, PS_SOLID, thickness, colour);
        Line(dc, g.Mid(previousPosition), g.Row(v(0, previousBar)), xm, y);
      }
      break;
    }
    case kPolyLine: {
      const POINT p{xm, g.Row(v(0, bar))};
      if (draw->lastX != kNoPoint && Inside(p, pane)) {
        const POINT from = EnterFromLeft(POINT{draw->lastX, draw->lastY}, p, pane);
        ScopedPen pen(dc, PS_SOLID, thickness, colour);
        Line(dc, from.x, from.y, p.x, p.y);
      }
      // The point is stored even when it lies outside the plot and no segment was drawn, so the
      // next segment starts from the true previous point.
      draw->lastX = p.x;
      draw->lastY = p.y;
      break;
    }
    case kDrawLine: {
      // Flagged bars alternate between start and end. A pending point makes this bar an end, whose
      // row comes from array 2 instead of array 0.
      const bool end = draw->lastX != kNoPoint;
      const POINT p{xm, g.Row(end ? v(2, bar) : v(0, bar))};
      if (!end) {
        draw->lastX = p.x;
        draw->lastY = p.y;
        break;
      }
      const POINT start{draw->lastX, draw->lastY};
      // Cleared before the Inside test, so an end outside the plot still closes its line and the
      // next flagged bar counts as a start.
      draw->lastX = draw->lastY = kNoPoint;
      if (!Inside(p, pane)) break;
      POINT to = p;
      if (v(3, bar) != 0 && p.x != start.x) {
        const double slope = static_cast<double>(p.y - start.y) / (p.x - start.x);
        // Extends past the end to the right edge. From (10, 100) through (30, 80) with right edge
        // 100 the line would reach row 10; with a top bound of 20 it stops at (90, 20).
        to = POINT{pane.right, TruncPixel(p.y + (pane.right - p.x) * slope)};
        const int top = pane.top + ChartTitleHeight;
        const int bound = to.y < top ? top : to.y > pane.bottom ? pane.bottom : to.y;
        if (bound != to.y && slope != 0) to = POINT{TruncPixel(p.x + (bound - p.y) / slope), bound};
      }
      const POINT from = EnterFromLeft(start, p, pane);
      // The start gets its square only if it was not moved to the pane's edge.
      if (from.x == start.x && from.y == start.y) FillSquare(dc, start.x, start.y, colour);
      FillSquare(dc, p.x, p.y, colour);
      ScopedPen pen(dc, PS_SOLID, thickness, colour);
      Line(dc, from.x, from.y, to.x, to.y);
      break;
    }
    case kDrawSl: {
      const double price = v(0, bar), slope = v(1, bar), length = v(2, bar), direction = v(3, bar);
      const POINT anchor{xm, g.Row(price)};
      if (!Inside(anchor, pane)) break;
      FillSquare(dc, anchor.x, anchor.y, colour);
      ScopedPen pen(dc, PS_SOLID, thickness, colour);
      // Draws up to n bars to the right (sign 1) or left (sign -1), with slope as price per bar. A
      // length of 1 or more shortens the run; a smaller one leaves it at the edge of the view.
      auto segment = [&](double n, double sign) {
        if (length >= 1 && length < n) n = std::trunc(length);
        const double end = price + sign * slope * n;
        const double held = std::clamp(end, bottomValue, topValue);
        // Shortens the run to where it meets the value range. From price 10 with slope 2 over 10
        // bars the end would be 30; with topValue 20 n becomes 5. It may be fractional, so the
        // column is computed in doubles.
        if (held != end && slope != 0) n = (held - price) / (sign * slope);
        const double at = position + sign * n;
        const int x = pane.left + TruncPixel(gap + (gap + width) * (at - first) + width / 2);
        Line(dc, anchor.x, anchor.y, x, g.Row(price + sign * n * slope));
      };
      // 1 draws to the left only, 2 both ways and any other value to the right only. With 100 bars
      // visible from 200 and position 250, that is up to 49 bars right and 50 left.
      if (direction != 1)
        segment(static_cast<double>(visibleCount) - (position - static_cast<double>(first)) - 1, 1);
      if (direction == 1 || direction == 2) segment(position - static_cast<double>(first), -1);
      break;
    }
    case kVertLine: {
      // The right edge itself is already outside for this kind.
      if (xm < pane.left || xm >= pane.right) break;
      ScopedPen pen(dc, PS_SOLID, thickness, colour);
      // To the range's bottom row, which as the line's end stays undrawn.
      Line(dc, xm, g.Row(topValue), xm, g.Row(bottomValue));
      break;
    }
    default:
      break;
  }
}
