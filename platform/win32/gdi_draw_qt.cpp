// GDI pixels: the canvas, raster operations, lines, shapes, pixels and BitBlt. The layer places
// every pixel itself (Qt only fills shape masks), so raster operations combine exactly and
// a bottom-up DIB is drawn through its vertical flip.
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/gdi_internal_qt.h"
#include "platform/win32/window_internal_qt.h"

namespace kwin::gdi {

// ---- Raster operations ----

uint32_t Rop2(int mode, uint32_t p, uint32_t d) {
  switch (mode) {
    case R2_COPYPEN: return p;
    case R2_XORPEN: return (p ^ d) & 0xFFFFFF;
    case R2_NOT: return ~d & 0xFFFFFF;
    case R2_NOTXORPEN: return ~(p ^ d) & 0xFFFFFF;
    default: break;
  }
  // Mode - 1 is the truth table: bit (2 * pen + dest) gives the result for those bits.
  unsigned t = static_cast<unsigned>(mode - 1);
  uint32_t r = 0;
  if (t & 1) r |= ~p & ~d;
  if (t & 2) r |= ~p & d;
  if (t & 4) r |= p & ~d;
  if (t & 8) r |= p & d;
  return r & 0xFFFFFF;
}

uint32_t Rop3(DWORD rop, uint32_t p, uint32_t s, uint32_t d) {
  unsigned t = (rop >> 16) & 0xFF;
  switch (t) {
    case 0xCC: return s;
    case 0x66: return (s ^ d) & 0xFFFFFF;
    case 0x88: return s & d;
    case 0xEE: return (s | d) & 0xFFFFFF;
    case 0x55: return ~d & 0xFFFFFF;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return 0xFFFFFF;
    default: break;
  }
  // Bit (4 * pattern + 2 * source + dest) of the operation code is the result for those bits.
  uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if (!((t >> i) & 1)) continue;
    r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & 0xFFFFFF;
}

static bool RopUsesSource(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 2) & 0x33) != (t & 0x33);
}
static bool RopUsesPattern(DWORD rop) {
  unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

// ---- Canvas ----

namespace {
std::atomic<bool> g_referenceDrawing{false};
}  // namespace

bool ReferenceDrawing() { return g_referenceDrawing.load(std::memory_order_relaxed); }

}  // namespace kwin::gdi

void kwin::testing::SetReferenceDrawing(bool on) {
  kwin::gdi::g_referenceDrawing.store(on, std::memory_order_relaxed);
}

namespace kwin::gdi {

Canvas::Canvas(Dc& dc) : dc_(dc), reference_(ReferenceDrawing()), org_(dc.st.org) {
  switch (dc.type) {
    case DcType::Memory:
      if (dc.bitmap && WindowBitmapLive(*dc.bitmap)) {
        img_ = &dc.bitmap->image;
        flip_ = dc.bitmap->bottomUp;
        dib_ = dc.bitmap->dib;
      }
      break;
    case DcType::Window:
      img_ = WindowImage(dc);
      if (img_) pictureBits_ = img_->constBits();
      break;
    case DcType::Screen:
      if (dc.scratch.isNull()) dc.scratch = QImage(1, 1, QImage::Format_RGB32);
      img_ = &dc.scratch;
      break;
  }
  if (!img_) return;
  switch (img_->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: format_ = PixelFormat::Rgb32; break;
    case QImage::Format_BGR888: format_ = PixelFormat::Bgr24; break;
    case QImage::Format_RGB888: format_ = PixelFormat::Rgb24; break;
    default: format_ = PixelFormat::Other; break;
  }
}

Canvas::~Canvas() {
  if (minX_ <= maxX_ && dc_.type == DcType::Window) {
    dc_.dirty |= QRect(QPoint(minX_, minY_), QPoint(maxX_, maxY_));
    if (dc_.drawCount) ++*dc_.drawCount;
  }
  if (pictureBits_ && img_->constBits() != pictureBits_) NoteWindowPictureMoved();
}

void Canvas::LimitTo(const QRect& logical) {
  limit_ = logical.translated(org_);
  pointLimit_ = limit_->normalized();
}

uint8_t* Canvas::Row(int dy) const {
  int row = flip_ ? img_->height() - 1 - dy : dy;
  // A DIB's image must keep pointing at its bits: never detach it.
  if (dib_) return const_cast<uint8_t*>(img_->constScanLine(row));
  return img_->scanLine(row);
}

uint32_t Canvas::ReadDevice(int dx, int dy) const {
  switch (img_->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      return reinterpret_cast<const uint32_t*>(Row(dy))[dx] & 0xFFFFFF;
    case QImage::Format_BGR888: {
      const uint8_t* p = Row(dy) + 3 * dx;
      return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
    }
    case QImage::Format_RGB888: {
      const uint8_t* p = Row(dy) + 3 * dx;
      return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
    default:
      return img_->pixel(dx, flip_ ? img_->height() - 1 - dy : dy) & 0xFFFFFF;
  }
}

void Canvas::WriteDevice(int dx, int dy, uint32_t rgb) {
  if (dx < minX_) minX_ = dx;
  if (dx > maxX_) maxX_ = dx;
  if (dy < minY_) minY_ = dy;
  if (dy > maxY_) maxY_ = dy;
  switch (img_->format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
      reinterpret_cast<uint32_t*>(Row(dy))[dx] = 0xFF000000u | rgb;
      return;
    case QImage::Format_BGR888: {
      uint8_t* p = Row(dy) + 3 * dx;
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
      return;
    }
    case QImage::Format_RGB888: {
      uint8_t* p = Row(dy) + 3 * dx;
      p[0] = (rgb >> 16) & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = rgb & 0xFF;
      return;
    }
    default:
      img_->setPixel(dx, flip_ ? img_->height() - 1 - dy : dy, 0xFF000000u | rgb);
  }
}

bool Canvas::ClipAllows(int dx, int dy) const {
  if (limit_ && !limit_->contains(dx, dy)) return false;
  if (!dc_.clip) return true;
  for (const QRect& r : *dc_.clip)
    if (r.contains(dx, dy)) return true;
  return false;
}

bool Canvas::Inside(int x, int y) const {
  int dx = x + org_.x(), dy = y + org_.y();
  return dx >= 0 && dy >= 0 && dx < img_->width() && dy < img_->height();
}

bool Canvas::Visible(int x, int y) const {
  return Inside(x, y) && ClipAllows(x + org_.x(), y + org_.y());
}

uint32_t Canvas::Read(int x, int y) const { return ReadDevice(x + org_.x(), y + org_.y()); }

void Canvas::Plot(int x, int y, uint32_t rgb, int rop2) {
  if (!reference_) return FastSpan(x, x + 1, y, rgb, rop2, true);
  if (!Visible(x, y)) return;
  int dx = x + org_.x(), dy = y + org_.y();
  WriteDevice(dx, dy, rop2 == R2_COPYPEN ? rgb : Rop2(rop2, rgb, ReadDevice(dx, dy)));
}

// The reference: every pixel read and written on its own.
void Canvas::SpanPixels(int x0, int x1, int y, uint32_t rgb, int rop2) {
  int dy = y + org_.y();
  if (dy < 0 || dy >= img_->height()) return;
  int a = std::max(x0 + org_.x(), 0), b = std::min(x1 + org_.x(), img_->width());
  if (limit_) {
    if (dy < limit_->top() || dy > limit_->bottom()) return;
    a = std::max(a, limit_->left());
    b = std::min(b, limit_->right() + 1);
  }
  auto run = [&](int from, int to) {
    for (int dx = from; dx < to; ++dx)
      WriteDevice(dx, dy, rop2 == R2_COPYPEN ? rgb : Rop2(rop2, rgb, ReadDevice(dx, dy)));
  };
  if (a >= b) return;
  if (!dc_.clip) return run(a, b);
  for (const QRect& r : *dc_.clip)
    if (dy >= r.top() && dy <= r.bottom())
      run(std::max(a, r.left()), std::min(b, r.right() + 1));
}

void Canvas::Span(int x0, int x1, int y, uint32_t rgb, int rop2) {
  if (reference_) return SpanPixels(x0, x1, y, rgb, rop2);
  FastSpan(x0, x1, y, rgb, rop2, false);
}

void Canvas::FastSpan(int x0, int x1, int y, uint32_t rgb, int rop2, bool points) {
  // A raster operation of a constant pen is, bit by bit, one result where the destination has
  // a one and one where it has a zero.
  const uint32_t ones = rop2 == R2_COPYPEN ? rgb : Rop2(rop2, rgb, 0xFFFFFF);
  const uint32_t zeros = rop2 == R2_COPYPEN ? rgb : Rop2(rop2, rgb, 0);
  ForEachRun(x0, x1, y, [&](int dy, int a, int b) { CombineRun(dy, a, b, ones, zeros); }, points);
}

namespace {

// The row loops that carry whole fills and copies, four pixels a step where SSE2 is there.
inline void Fill32(uint32_t* p, int n, uint32_t v) {
  int i = 0;
#ifdef __SSE2__
  const __m128i x = _mm_set1_epi32(static_cast<int>(v));
  for (; i + 16 <= n; i += 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 4), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 8), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 12), x);
  }
  if (i + 8 <= n) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i + 4), x);
    i += 8;
  }
  if (n >= 4) {
    // The rest in at most two stores, the last one overlapping pixels already set.
    const int rest = n - i;
    if (rest >= 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), x);
    if (rest > 0 && rest != 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 4), x);
    return;
  }
#endif
  for (; i < n; ++i) p[i] = v;
}

}  // namespace

void Canvas::FillRect(const QRect& r, uint32_t rgb, int rop2) {
  if (reference_ || format_ == PixelFormat::Other) {
    for (int y = r.top(); y <= r.bottom(); ++y) Span(r.left(), r.right() + 1, y, rgb, rop2);
    return;
  }
  // The rows' runs as Span cuts them, taken per clip rectangle instead of per row: the
  // rectangles do not overlap, so every pixel is still combined once.
  const uint32_t ones = rop2 == R2_COPYPEN ? rgb : Rop2(rop2, rgb, 0xFFFFFF);
  const uint32_t zeros = rop2 == R2_COPYPEN ? rgb : Rop2(rop2, rgb, 0);
  int x0 = std::max(r.left() + org_.x(), 0);
  int x1 = std::min(r.right() + 1 + org_.x(), img_->width());
  int y0 = std::max(r.top() + org_.y(), 0);
  int y1 = std::min(r.bottom() + 1 + org_.y(), img_->height());
  if (limit_) {
    x0 = std::max(x0, limit_->left());
    x1 = std::min(x1, limit_->right() + 1);
    y0 = std::max(y0, limit_->top());
    y1 = std::min(y1, limit_->bottom() + 1);
  }
  // A solid fill of a 32-bit image goes row to row from one row pointer: narrow bars are
  // many rows of few pixels, where the per-row work of CombineRun would dominate.
  const bool solid32 = format_ == PixelFormat::Rgb32 && ones == zeros;
  auto fill = [&](int a, int b, int top, int bottom) {
    if (a >= b || top >= bottom) return;
    if (!solid32) {
      for (int dy = top; dy < bottom; ++dy) CombineRun(dy, a, b, ones, zeros);
      return;
    }
    Touch(top, a, b);
    Touch(bottom - 1, a, b);
    uint8_t* row = WriteRow(top);
    const qsizetype step = flip_ ? -bpl_ : bpl_;
    const uint32_t v = 0xFF000000u | ones;
    for (int dy = top; dy < bottom; ++dy, row += step) Fill32(reinterpret_cast<uint32_t*>(row) + a, b - a, v);
  };
  if (!dc_.clip) return fill(x0, x1, y0, y1);
  for (const QRect& c : *dc_.clip)
    fill(std::max(x0, c.left()), std::min(x1, c.right() + 1), std::max(y0, c.top()),
         std::min(y1, c.bottom() + 1));
}

namespace {

// d = s | bits for n pixels; the rows do not overlap.
inline void OrCopy32(uint32_t* d, const uint32_t* s, int n, uint32_t bits) {
  int i = 0;
#ifdef __SSE2__
  const __m128i x = _mm_set1_epi32(static_cast<int>(bits));
  for (; i + 8 <= n; i += 8) {
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(a, x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 4), _mm_or_si128(b, x));
  }
#endif
  for (; i < n; ++i) d[i] = s[i] | bits;
}
// p = (p ^ flip) | bits in place.
inline void XorOr32(uint32_t* p, int n, uint32_t flip, uint32_t bits) {
  int i = 0;
#ifdef __SSE2__
  const __m128i f = _mm_set1_epi32(static_cast<int>(flip)), x = _mm_set1_epi32(static_cast<int>(bits));
  for (; i + 4 <= n; i += 4) {
    __m128i* q = reinterpret_cast<__m128i*>(p + i);
    _mm_storeu_si128(q, _mm_or_si128(_mm_xor_si128(_mm_loadu_si128(q), f), x));
  }
#endif
  for (; i < n; ++i) p[i] = (p[i] ^ flip) | bits;
}

inline uint32_t Load24(const uint8_t* p, bool bgr) {
  return bgr ? (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0]
             : (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
}
inline void Store24(uint8_t* p, uint32_t rgb, bool bgr) {
  p[bgr ? 0 : 2] = rgb & 0xFF;
  p[1] = (rgb >> 8) & 0xFF;
  p[bgr ? 2 : 0] = (rgb >> 16) & 0xFF;
}

// n 24-bit pixels of one colour: four pixels are three words.
inline void Fill24(uint8_t* p, int n, uint32_t rgb, bool bgr) {
  uint8_t px[12];
  for (int k = 0; k < 4; ++k) Store24(px + 3 * k, rgb, bgr);
  int i = 0;
  for (; i + 4 <= n; i += 4, p += 12) std::memcpy(p, px, 12);
  for (; i < n; ++i, p += 3) std::memcpy(p, px, 3);
}

#if defined(__x86_64__) || defined(__i386__)
// Four pixels a step by a byte shuffle, while sixteen bytes can be read inside the run.
__attribute__((target("ssse3"))) int Copy24To32Shuffled(uint32_t* d, const uint8_t* s, int n, bool bgr) {
  const __m128i order = bgr ? _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1)
                            : _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 6 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_or_si128(_mm_shuffle_epi8(v, order), opaque));
  }
  return i;
}
const bool g_shuffle = __builtin_cpu_supports("ssse3");
#endif

// 24-bit pixels to opaque 32-bit ones. Each pixel but the last is read as one word, which
// takes the next pixel's first byte along and drops it.
inline void Copy24To32(uint32_t* d, const uint8_t* s, int n, bool bgr) {
  int i = 0;
#if defined(__x86_64__) || defined(__i386__)
  if (g_shuffle) i = Copy24To32Shuffled(d, s, n, bgr);
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if (bgr) {
    for (; i + 1 < n; ++i) {
      uint32_t v;
      std::memcpy(&v, s + 3 * i, 4);
      d[i] = 0xFF000000u | (v & 0xFFFFFF);
    }
  } else {
    for (; i + 1 < n; ++i) {
      uint32_t v;
      std::memcpy(&v, s + 3 * i, 4);
      d[i] = 0xFF000000u | (__builtin_bswap32(v) >> 8);
    }
  }
#endif
  for (; i < n; ++i) d[i] = 0xFF000000u | Load24(s + 3 * i, bgr);
}

inline void Copy32To24(uint8_t* d, const uint32_t* s, int n, bool bgr) {
  for (int i = 0; i < n; ++i, d += 3) Store24(d, s[i], bgr);
}

// Between 24-bit rows: the same order is a plain copy, the other order swaps red and blue.
inline void Copy24To24(uint8_t* d, const uint8_t* s, int n, bool same) {
  if (same) {
    std::memcpy(d, s, static_cast<size_t>(n) * 3);
    return;
  }
  for (int i = 0; i < n; ++i, d += 3, s += 3) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}

}  // namespace

void Canvas::CombineRun(int dy, int a, int b, uint32_t ones, uint32_t zeros) {
  if (format_ == PixelFormat::Other) {
    for (int dx = a; dx < b; ++dx) {
      uint32_t d = ReadDevice(dx, dy);
      WriteDevice(dx, dy, ((d & ones) | (~d & zeros)) & 0xFFFFFF);
    }
    return;
  }
  Touch(dy, a, b);
  uint8_t* row = WriteRow(dy);
  const int n = b - a;
  if (format_ == PixelFormat::Rgb32) {
    uint32_t* p = reinterpret_cast<uint32_t*>(row) + a;
    if (ones == zeros) {
      Fill32(p, n, 0xFF000000u | ones);
    } else if ((ones ^ zeros) == 0xFFFFFF) {
      // An inversion of some bits: R2_XORPEN, R2_NOT and friends.
      XorOr32(p, n, zeros, 0xFF000000u);
    } else {
      for (int i = 0; i < n; ++i) {
        const uint32_t d = p[i];
        p[i] = 0xFF000000u | (((d & ones) | (~d & zeros)) & 0xFFFFFF);
      }
    }
    return;
  }
  const bool bgr = format_ == PixelFormat::Bgr24;
  uint8_t* p = row + 3 * a;
  if (ones == zeros) return Fill24(p, n, ones, bgr);
  for (int i = 0; i < n; ++i, p += 3) {
    const uint32_t d = Load24(p, bgr);
    Store24(p, (d & ones) | (~d & zeros), bgr);
  }
}

// A column of a solid copy writes its pixels straight where nothing clips it; anything else
// goes pixel by pixel.
void Canvas::Column(int x, int y0, int y1, uint32_t rgb, int rop2) {
  const int dx = x + org_.x();
  const bool direct = !reference_ && !limit_ && !dc_.clip && rop2 == R2_COPYPEN &&
                      format_ != PixelFormat::Other;
  if (!direct && (reference_ || limit_ || format_ == PixelFormat::Other)) {
    for (int y = y0; y < y1; ++y) Plot(x, y, rgb, rop2);
    return;
  }
  if (dx < 0 || dx >= img_->width()) return;
  const int from = std::max(y0 + org_.y(), 0), to = std::min(y1 + org_.y(), img_->height());
  if (from >= to) return;
  if (!direct) {
    // The pixels Plot would reach, taken per clip rectangle: a column outside them costs
    // nothing, and the rectangles do not overlap, so each pixel is still combined once.
    const uint32_t ones = rop2 == R2_COPYPEN ? rgb : Rop2(rop2, rgb, 0xFFFFFF);
    const uint32_t zeros = rop2 == R2_COPYPEN ? rgb : Rop2(rop2, rgb, 0);
    if (!dc_.clip) {
      for (int dy = from; dy < to; ++dy) CombineRun(dy, dx, dx + 1, ones, zeros);
      return;
    }
    for (const QRect& r : *dc_.clip) {
      if (dx < r.left() || dx > r.right()) continue;
      for (int dy = std::max(from, r.top()), end = std::min(to, r.bottom() + 1); dy < end; ++dy)
        CombineRun(dy, dx, dx + 1, ones, zeros);
    }
    return;
  }
  Touch(from, dx, dx + 1);
  Touch(to - 1, dx, dx + 1);
  const bool bgr = format_ == PixelFormat::Bgr24;
  for (int dy = from; dy < to; ++dy) {
    uint8_t* row = WriteRow(dy);
    if (format_ == PixelFormat::Rgb32) reinterpret_cast<uint32_t*>(row)[dx] = 0xFF000000u | rgb;
    else Store24(row + 3 * dx, rgb, bgr);
  }
}

void Canvas::CombineSourceRun(int dy, int a, int b, const uint32_t* src, const uint32_t m[4]) {
  auto combine = [m](uint32_t s, uint32_t d) {
    return ((~s & ~d & m[0]) | (~s & d & m[1]) | (s & ~d & m[2]) | (s & d & m[3])) & 0xFFFFFF;
  };
  const bool copy = m[0] == 0 && m[1] == 0 && m[2] == 0xFFFFFF && m[3] == 0xFFFFFF;
  if (format_ == PixelFormat::Other) {
    for (int dx = a; dx < b; ++dx) {
      const uint32_t s = src[dx - a];
      WriteDevice(dx, dy, copy ? s : combine(s, ReadDevice(dx, dy)));
    }
    return;
  }
  Touch(dy, a, b);
  uint8_t* row = WriteRow(dy);
  const int n = b - a;
  if (format_ == PixelFormat::Rgb32) {
    uint32_t* p = reinterpret_cast<uint32_t*>(row) + a;
    if (copy) {
      OrCopy32(p, src, n, 0xFF000000u);
    } else {
      for (int i = 0; i < n; ++i) p[i] = 0xFF000000u | combine(src[i], p[i] & 0xFFFFFF);
    }
    return;
  }
  const bool bgr = format_ == PixelFormat::Bgr24;
  uint8_t* p = row + 3 * a;
  for (int i = 0; i < n; ++i, p += 3) Store24(p, copy ? src[i] : combine(src[i], Load24(p, bgr)), bgr);
}

void Canvas::ReadRun(int dy, int a, int b, uint32_t* out) const {
  const uint8_t* row = ReadRow(dy);
  switch (format_) {
    case PixelFormat::Rgb32: {
      const uint32_t* p = reinterpret_cast<const uint32_t*>(row) + a;
      for (int i = 0; i < b - a; ++i) out[i] = p[i] & 0xFFFFFF;
      return;
    }
    case PixelFormat::Bgr24:
    case PixelFormat::Rgb24: {
      const bool bgr = format_ == PixelFormat::Bgr24;
      const uint8_t* p = row + 3 * a;
      for (int i = 0; i < b - a; ++i, p += 3) out[i] = Load24(p, bgr);
      return;
    }
    case PixelFormat::Other:
      for (int dx = a; dx < b; ++dx) out[dx - a] = ReadDevice(dx, dy);
      return;
  }
}

// ---- Masks ----

Mask::Mask(const QRect& b) : box(b.isValid() ? b : QRect()) {
  v.assign(static_cast<size_t>(box.width()) * static_cast<size_t>(box.height()), 0);
}

Mask Mask::Paint(const QRect& box, const std::function<void(QPainter&)>& draw) {
  Mask m(box);
  if (m.box.isEmpty()) return m;
  QImage img(box.size(), QImage::Format_ARGB32_Premultiplied);
  img.fill(Qt::transparent);
  {
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.translate(-box.left(), -box.top());
    draw(painter);
  }
  for (int y = 0; y < box.height(); ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
    for (int x = 0; x < box.width(); ++x)
      if (qAlpha(row[x]) >= 128) m.v[static_cast<size_t>(y) * box.width() + x] = 1;
  }
  return m;
}

void Canvas::Stamp(const Mask& m, uint8_t value, uint32_t rgb, int rop2, const Mask* except) {
  auto take = [&](int x, int y) { return m.get(x, y) == value && (!except || except->get(x, y) == 0); };
  if (reference_) {
    for (int y = m.box.top(); y <= m.box.bottom(); ++y)
      for (int x = m.box.left(); x <= m.box.right(); ++x)
        if (take(x, y)) Plot(x, y, rgb, rop2);
    return;
  }
  // Each pixel is written once, so runs of points give the pixels that single plots give.
  for (int y = m.box.top(); y <= m.box.bottom(); ++y) {
    for (int x = m.box.left(); x <= m.box.right();) {
      if (!take(x, y)) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end <= m.box.right() && take(end, y)) ++end;
      FastSpan(x, end, y, rgb, rop2, true);
      x = end;
    }
  }
}

void Canvas::Glyphs(const ShapedLine& line, int left, int top, uint32_t rgb) {
  const PlacedGlyph whole{&line, 0};
  Glyphs(&whole, 1, line.ink, left, top, rgb);
}

void Canvas::Glyphs(const PlacedGlyph* glyphs, size_t count, const QRect& inkBox, int left, int top,
                    uint32_t rgb) {
  if (inkBox.isEmpty()) return;
  const QRect ink = inkBox.translated(left + org_.x(), top + org_.y());
  // Straight into the rows when every pixel of the ink box is inside the image and the clip:
  // then each run is written whole, as the point-by-point path would write it. Glyphs that
  // overlap write their shared pixels twice in the one colour, which leaves them as one line's.
  bool direct = !reference_ && (format_ == PixelFormat::Rgb32 || format_ == PixelFormat::Bgr24 ||
                                format_ == PixelFormat::Rgb24) &&
                ink.left() >= 0 && ink.top() >= 0 && ink.right() < img_->width() &&
                ink.bottom() < img_->height() && (!limit_ || pointLimit_.contains(ink));
  if (direct && dc_.clip) {
    direct = false;
    for (const QRect& r : *dc_.clip)
      if (r.contains(ink)) {
        direct = true;
        break;
      }
  }
  if (!direct) {
    for (size_t i = 0; i < count; ++i) {
      const int x = left + glyphs[i].x;
      for (const GlyphRun& g : glyphs[i].glyph->runs) {
        const int y = top + g.y;
        if (reference_) {
          for (int px = x + g.x0; px < x + g.x1; ++px) Plot(px, y, rgb, R2_COPYPEN);
        } else {
          FastSpan(x + g.x0, x + g.x1, y, rgb, R2_COPYPEN, true);
        }
      }
    }
    return;
  }
  Touch(ink.top(), ink.left(), ink.right() + 1);
  Touch(ink.bottom(), ink.left(), ink.right() + 1);
  const int dy = top + org_.y();
  if (format_ == PixelFormat::Rgb32) {
    const uint32_t v = 0xFF000000u | rgb;
    // The ink box's rows are found once for all the glyphs, each glyph's runs going down them.
    constexpr int kRows = 64;  // a taller line's rows go on the heap
    const int rowCount = inkBox.height();
    uint32_t* fewRows[kRows];
    std::vector<uint32_t*> manyRows;
    uint32_t** rows = fewRows;
    if (rowCount > kRows) {
      manyRows.resize(static_cast<size_t>(rowCount));
      rows = manyRows.data();
    }
    uint8_t* row = WriteRow(ink.top()) + 4 * static_cast<qsizetype>(left + org_.x());
    const qsizetype step = flip_ ? -bpl_ : bpl_;
    for (int k = 0; k < rowCount; ++k, row += step) rows[k] = reinterpret_cast<uint32_t*>(row);
    const int top0 = inkBox.top();
    for (size_t i = 0; i < count; ++i) {
      const int at = glyphs[i].x;
      for (const GlyphRun& g : glyphs[i].glyph->runs) {
        uint32_t* const pixels = rows[g.y - top0] + at;
        for (int x = g.x0; x < g.x1; ++x) pixels[x] = v;
      }
    }
    return;
  }
  const bool bgr = format_ == PixelFormat::Bgr24;
  for (size_t i = 0; i < count; ++i) {
    const int dx = left + org_.x() + glyphs[i].x;
    for (const GlyphRun& g : glyphs[i].glyph->runs) {
      uint8_t* row = WriteRow(dy + g.y) + 3 * dx;
      for (int x = g.x0; x < g.x1; ++x) Store24(row + 3 * x, rgb, bgr);
    }
  }
}

// ---- Lines ----

namespace {

// Dash patterns of 1-pixel styled pens, on/off run lengths.
const std::vector<int>& Pattern(int style) {
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6},
      dashDotDot{9, 3, 3, 3, 3, 3}, solid{};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return solid;
  }
}

// Walks a line's pixels from a to b, b excluded, with Bresenham's steps; sink(x, y, on) gets
// each pixel and whether a styled pen's pattern is on there. `step` carries the pattern along
// connected segments.
template <class Sink>
void WalkLine(QPoint a, QPoint b, int style, int& step, Sink&& sink) {
  const std::vector<int>& pat = Pattern(style);
  int period = 0;
  for (int n : pat) period += n;
  int x = a.x(), y = a.y();
  int dx = std::abs(b.x() - x), sx = x < b.x() ? 1 : -1;
  int dy = -std::abs(b.y() - y), sy = y < b.y() ? 1 : -1;
  int err = dx + dy;
  while (x != b.x() || y != b.y()) {
    bool on = true;
    if (period) {
      int pos = step % period, i = 0;
      while (pos >= pat[static_cast<size_t>(i)]) pos -= pat[static_cast<size_t>(i++)];
      on = (i % 2) == 0;
      ++step;
    }
    sink(x, y, on);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

bool ThinPen(const Pen& pen) { return pen.width <= 1; }

// A wide pen's stroke through the points (closed: back to the first) as a mask.
Mask WideStroke(const std::vector<QPoint>& pts, int width, bool closed) {
  QRect box;
  for (const QPoint& p : pts) box |= QRect(p, QSize(1, 1));
  box.adjust(-width, -width, width, width);
  return Mask::Paint(box, [&](QPainter& painter) {
    QPen qpen(Qt::white, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(qpen);
    QPolygon poly;
    for (const QPoint& p : pts) poly << p;
    if (closed) painter.drawPolygon(poly);
    else if (pts.size() == 1) painter.drawPoint(pts[0]);
    else painter.drawPolyline(poly);
  });
}

// An outline mask: 1 where the pen draws, 2 where a styled pen's gap shows the background.
Mask Outline(const Pen& pen, const std::vector<QPoint>& pts, bool closed) {
  if (!ThinPen(pen)) return WideStroke(pts, pen.width, closed);
  QRect box;
  for (const QPoint& p : pts) box |= QRect(p, QSize(1, 1));
  Mask m(box);
  int step = 0;
  auto sink = [&](int x, int y, bool on) { m.set(x, y, on ? 1 : 2); };
  for (size_t i = 1; i < pts.size(); ++i) WalkLine(pts[i - 1], pts[i], pen.style, step, sink);
  if (closed && pts.size() > 1) WalkLine(pts.back(), pts.front(), pen.style, step, sink);
  return m;
}

void StampOutline(Canvas& c, const DcState& st, const Mask& m) {
  c.Stamp(m, 1, ToRgb(st.pen->color), st.rop2);
  if (st.bkMode == OPAQUE) c.Stamp(m, 2, ToRgb(st.bkColor), st.rop2);
}

// Draws the polyline with the DC's pen; a thin pen plots straight, a wide one via a mask.
// The points are given as a run, so a single LineTo needs no allocation.
void DrawLines(Dc& dc, const QPoint* pts, size_t count) {
  const Pen& pen = *dc.st.pen;
  if (pen.style == PS_NULL || count < 2) return;
  Canvas c(dc);
  if (!c.valid()) return;
  if (!ThinPen(pen))
    return StampOutline(c, dc.st, WideStroke(std::vector<QPoint>(pts, pts + count), pen.width, false));
  uint32_t rgb = ToRgb(pen.color), bk = ToRgb(dc.st.bkColor);
  bool opaque = dc.st.bkMode == OPAQUE;
  int rop = dc.st.rop2, step = 0;
  auto sink = [&](int x, int y, bool on) {
    if (on) c.Plot(x, y, rgb, rop);
    else if (opaque) c.Plot(x, y, bk, rop);
  };
  const bool spans = pen.style == PS_SOLID && !ReferenceDrawing();
  for (size_t i = 1; i < count; ++i) {
    const QPoint a = pts[i - 1], b = pts[i];
    // A solid horizontal segment is one span: every pixel once, whatever the direction.
    if (spans && a.y() == b.y()) {
      if (a.x() < b.x()) c.Span(a.x(), b.x(), a.y(), rgb, rop);
      else if (a.x() > b.x()) c.Span(b.x() + 1, a.x() + 1, a.y(), rgb, rop);
      continue;
    }
    if (spans && a.x() == b.x()) {
      if (a.y() < b.y()) c.Column(a.x(), a.y(), b.y(), rgb, rop);
      else if (a.y() > b.y()) c.Column(a.x(), b.y() + 1, a.y() + 1, rgb, rop);
      continue;
    }
    if (!spans) {
      WalkLine(a, b, pen.style, step, sink);
      continue;
    }
    // A slanted solid segment's pixels come in runs, a steep one's down a column and a flat
    // one's along a row: each run goes as one column or span, every pixel still once.
    const bool steep = std::abs(b.y() - a.y()) > std::abs(b.x() - a.x());
    int fixed = 0, from = 0, to = 0;
    bool open = false;
    const auto flush = [&] {
      if (!open) return;
      if (steep) c.Column(fixed, std::min(from, to), std::max(from, to) + 1, rgb, rop);
      else c.Span(std::min(from, to), std::max(from, to) + 1, fixed, rgb, rop);
      open = false;
    };
    WalkLine(a, b, PS_SOLID, step, [&](int x, int y, bool) {
      const int f = steep ? x : y, v = steep ? y : x;
      if (open && f == fixed) {
        to = v;
        return;
      }
      flush();
      fixed = f;
      from = to = v;
      open = true;
    });
    flush();
  }
}

// The pixels of a filled ellipse in [l, r) x [t, b): those whose centre lies inside, so the
// ellipse touches all four sides of its box.
Mask EllipseFill(const QRect& r) {
  Mask m(r);
  double a = r.width() / 2.0, b = r.height() / 2.0;
  double cx = r.left() + a, cy = r.top() + b;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    double v = (y + 0.5 - cy) / b;
    for (int x = r.left(); x <= r.right(); ++x) {
      double u = (x + 0.5 - cx) / a;
      if (u * u + v * v <= 1.0) m.set(x, y, 1);
    }
  }
  return m;
}

// The mask without its outer ring of `width` pixels (4-neighbour erosion).
Mask Erode(const Mask& m, int width) {
  Mask cur = m;
  for (int k = 0; k < width; ++k) {
    Mask next(cur.box);
    for (int y = cur.box.top(); y <= cur.box.bottom(); ++y)
      for (int x = cur.box.left(); x <= cur.box.right(); ++x)
        if (cur.get(x, y) && cur.get(x - 1, y) && cur.get(x + 1, y) && cur.get(x, y - 1) &&
            cur.get(x, y + 1))
          next.set(x, y, 1);
    cur = std::move(next);
  }
  return cur;
}

// Whether blit rows [j0, j1) of the source, from device row sy0, are the destination's own
// rows from logical row y: the same bytes in the same 32-bit layout, first and last row alike
// (both images are row-linear, so the rows between follow).
bool SamePlace(const Canvas& dst, int y, const Canvas& src, int sy0, int j0, int j1) {
  if (dst.format() != PixelFormat::Rgb32 || src.format() != PixelFormat::Rgb32) return false;
  for (int j : {j0, j1 - 1}) {
    const int dy = y + j + dst.org().y();
    if (dy < 0 || dy >= dst.height() || dst.ReadRow(dy) != src.ReadRow(sy0 + j)) return false;
  }
  return true;
}

// BitBlt by rows: the rows the source holds and the destination shows, combined run by run.
// A source that shares its bytes with the destination is read whole first, so an overlapping
// blit copies what was there.
void Blit(Canvas& dst, int x, int y, int width, int height, Canvas* src, int xSrc, int ySrc,
          DWORD rop, uint32_t pat) {
  uint32_t m[4];
  for (int k = 0; k < 4; ++k) m[k] = Rop3(rop, pat, (k & 2) ? 0xFFFFFF : 0, (k & 1) ? 0xFFFFFF : 0);
  if (!src) {
    for (int j = 0; j < height; ++j)
      dst.ForEachRun(x, x + width, y + j, [&](int dy, int a, int b) {
        dst.CombineRun(dy, a, b, m[1], m[0]);
      });
    return;
  }
  // Columns i of the blit whose source pixel lies inside the source image.
  const int sx0 = xSrc + src->org().x(), sy0 = ySrc + src->org().y();
  const int i0 = std::max(0, -sx0), i1 = std::min(width, src->width() - sx0);
  const int j0 = std::max(0, -sy0), j1 = std::min(height, src->height() - sy0);
  if (i0 >= i1 || j0 >= j1) return;
  const int cols = i1 - i0;
  const bool shared = dst.FirstByte() < src->FirstByte() + src->ByteCount() &&
                      src->FirstByte() < dst.FirstByte() + dst.ByteCount();
  const bool copy = m[0] == 0 && m[1] == 0 && m[2] == 0xFFFFFF && m[3] == 0xFFFFFF;
  // Device column of blit column 0 in the destination.
  const int dx0 = x + dst.org().x();
  if (copy && shared && SamePlace(dst, y, *src, sy0, j0, j1) && sx0 == dx0) {
    // A bitmap over the destination's own pixels, put back where it lies: nothing changes,
    // the area only counts as drawn (a window shows it).
    for (int j = j0; j < j1; ++j)
      dst.ForEachRun(x + i0, x + i1, y + j, [&](int dy, int a, int b) { dst.Touch(dy, a, b); });
    return;
  }
  std::vector<uint32_t> whole;
  if (shared) {
    whole.resize(static_cast<size_t>(cols) * (j1 - j0));
    for (int j = j0; j < j1; ++j)
      src->ReadRun(sy0 + j, sx0 + i0, sx0 + i1, whole.data() + static_cast<size_t>(j - j0) * cols);
  }
  std::vector<uint32_t> line(shared ? 0 : static_cast<size_t>(cols));
  const PixelFormat df = dst.format(), sf = src->format();
  if (copy && !shared && df != PixelFormat::Other && sf != PixelFormat::Other) {
    // A plain copy: row to row, each pixel converted once between the two layouts.
    const bool dst32 = df == PixelFormat::Rgb32, src32 = sf == PixelFormat::Rgb32;
    const bool dstBgr = df == PixelFormat::Bgr24, srcBgr = sf == PixelFormat::Bgr24;
    for (int j = j0; j < j1; ++j) {
      const uint8_t* from = src->ReadRow(sy0 + j);
      dst.ForEachRun(x + i0, x + i1, y + j, [&](int dy, int a, int b) {
        dst.Touch(dy, a, b);
        uint8_t* to = dst.WriteRow(dy);
        const int s = sx0 + (a - dx0), n = b - a;
        if (dst32 && src32) {
          OrCopy32(reinterpret_cast<uint32_t*>(to) + a, reinterpret_cast<const uint32_t*>(from) + s, n,
                   0xFF000000u);
        } else if (dst32) {
          Copy24To32(reinterpret_cast<uint32_t*>(to) + a, from + 3 * s, n, srcBgr);
        } else if (src32) {
          Copy32To24(to + 3 * a, reinterpret_cast<const uint32_t*>(from) + s, n, dstBgr);
        } else {
          Copy24To24(to + 3 * a, from + 3 * s, n, dstBgr == srcBgr);
        }
      });
    }
    return;
  }
  for (int j = j0; j < j1; ++j) {
    const uint32_t* row = nullptr;
    dst.ForEachRun(x + i0, x + i1, y + j, [&](int dy, int a, int b) {
      if (!row) {
        if (shared) {
          row = whole.data() + static_cast<size_t>(j - j0) * cols;
        } else {
          src->ReadRun(sy0 + j, sx0 + i0, sx0 + i1, line.data());
          row = line.data();
        }
      }
      dst.CombineSourceRun(dy, a, b, row + (a - dx0 - i0), m);
    });
  }
}

QRect Normalized(int l, int t, int r, int b) {
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  return QRect(QPoint(l, t), QPoint(r - 1, b - 1));  // exclusive of right and bottom
}

}  // namespace

}  // namespace kwin::gdi

using namespace kwin::gdi;

BOOL LineTo(HDC hdc, int x, int y) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  const QPoint line[2] = {dc->st.pos, QPoint(x, y)};
  DrawLines(*dc, line, 2);
  dc->st.pos = QPoint(x, y);
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<QPoint> pts;
  pts.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) pts.emplace_back(points[i].x, points[i].y);
  DrawLines(*dc, pts.data(), pts.size());
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  QRect r = Normalized(left, top, right, bottom);
  if (r.isEmpty()) return TRUE;
  Canvas c(*dc);
  if (!c.valid()) return TRUE;
  const DcState& st = dc->st;
  const Pen& pen = *st.pen;
  bool hasPen = pen.style != PS_NULL;
  if (!hasPen) {
    // Without a pen GDI fills one pixel less to the right and bottom.
    if (!st.brush->hollow)
      c.FillRect(r.adjusted(0, 0, -1, -1), ToRgb(st.brush->color), st.rop2);
    return TRUE;
  }
  if (ThinPen(pen) && pen.style == PS_SOLID && !ReferenceDrawing()) {
    // The 1-pixel outline and the interior as spans, row by row.
    const uint32_t pc = ToRgb(pen.color), bc = ToRgb(st.brush->color);
    const bool fill = !st.brush->hollow;
    const int l = r.left(), t = r.top(), rt = r.right(), bt = r.bottom();
    if (r.width() == 1 || r.height() == 1) {
      c.FillRect(r, pc, st.rop2);
      return TRUE;
    }
    c.Span(l, rt + 1, t, pc, st.rop2);
    for (int y = t + 1; y < bt; ++y) {
      c.Span(l, l + 1, y, pc, st.rop2);
      if (fill) c.Span(l + 1, rt, y, bc, st.rop2);
      c.Span(rt, rt + 1, y, pc, st.rop2);
    }
    c.Span(l, rt + 1, bt, pc, st.rop2);
    return TRUE;
  }
  std::vector<QPoint> corners{r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()};
  Mask outline(QRect{});
  if (ThinPen(pen) && (r.width() == 1 || r.height() == 1)) {
    outline = Mask(r);
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right(); ++x) outline.set(x, y, 1);
  } else {
    outline = Outline(pen, corners, true);
  }
  if (!st.brush->hollow) {
    Mask inside(r.adjusted(1, 1, -1, -1));
    std::fill(inside.v.begin(), inside.v.end(), 1);
    c.Stamp(inside, 1, ToRgb(st.brush->color), st.rop2, &outline);
  }
  StampOutline(c, st, outline);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  QRect r = Normalized(left, top, right, bottom);
  if (r.isEmpty()) return TRUE;
  Canvas c(*dc);
  if (!c.valid()) return TRUE;
  const DcState& st = dc->st;
  Mask fill = EllipseFill(r);
  if (st.pen->style == PS_NULL) {
    if (!st.brush->hollow) c.Stamp(fill, 1, ToRgb(st.brush->color), st.rop2);
    return TRUE;
  }
  Mask inner = Erode(fill, st.pen->width);
  if (!st.brush->hollow) c.Stamp(inner, 1, ToRgb(st.brush->color), st.rop2);
  c.Stamp(fill, 1, ToRgb(st.pen->color), st.rop2, &inner);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* points, int count) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  if (!points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Canvas c(*dc);
  if (!c.valid()) return TRUE;
  const DcState& st = dc->st;
  std::vector<QPoint> pts;
  QRect box;
  for (int i = 0; i < count; ++i) {
    pts.emplace_back(points[i].x, points[i].y);
    box |= QRect(pts.back(), QSize(1, 1));
  }
  Mask outline = st.pen->style == PS_NULL ? Mask(QRect{}) : Outline(*st.pen, pts, true);
  if (!st.brush->hollow) {
    Mask fill = Mask::Paint(box, [&](QPainter& painter) {
      QPainterPath path;
      path.setFillRule(Qt::OddEvenFill);
      QPolygonF poly;
      for (const QPoint& p : pts) poly << QPointF(p);
      path.addPolygon(poly);
      path.closeSubpath();
      painter.fillPath(path, Qt::white);
    });
    c.Stamp(fill, 1, ToRgb(st.brush->color), st.rop2, &outline);
  }
  StampOutline(c, st, outline);
  return TRUE;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = LookupDc(hdc);
  auto b = LookupAs<Brush>(brush, Kind::Brush);
  if (!dc || !b || !rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (rect->right <= rect->left || rect->bottom <= rect->top || b->hollow) return 1;
  Canvas c(*dc);
  if (c.valid())
    c.FillRect(QRect(QPoint(rect->left, rect->top), QPoint(rect->right - 1, rect->bottom - 1)),
               ToRgb(b->color), R2_COPYPEN);
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  auto dc = LookupDc(hdc);
  auto b = LookupAs<Brush>(brush, Kind::Brush);
  if (!dc || !b || !rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (rect->right <= rect->left || rect->bottom <= rect->top || b->hollow) return 1;
  Canvas c(*dc);
  if (!c.valid()) return 1;
  uint32_t rgb = ToRgb(b->color);
  int l = rect->left, t = rect->top, r = rect->right, btm = rect->bottom;
  c.Span(l, r, t, rgb, R2_COPYPEN);
  if (btm - 1 > t) c.Span(l, r, btm - 1, rgb, R2_COPYPEN);
  // The sides as columns: a tall frame is two runs, not a pixel call per row.
  if (btm - 1 > t + 1) {
    c.Column(l, t + 1, btm - 1, rgb, R2_COPYPEN);
    if (r - 1 > l) c.Column(r - 1, t + 1, btm - 1, rgb, R2_COPYPEN);
  }
  return 1;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  auto dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  Canvas c(*dc);
  if (!c.valid() || !c.Visible(x, y)) return CLR_INVALID;
  c.WriteDevice(x + c.org().x(), y + c.org().y(), ToRgb(color));
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  auto dc = LookupDc(hdc);
  if (!dc) return CLR_INVALID;
  Canvas c(*dc);
  if (!c.valid() || !c.Visible(x, y)) return CLR_INVALID;
  return ToColorref(c.Read(x, y));
}

BOOL BitBlt(HDC hdc, int x, int y, int width, int height, HDC hdcSrc, int xSrc, int ySrc,
            DWORD rop) {
  auto dc = LookupDc(hdc);
  if (!dc) return FALSE;
  bool useSrc = RopUsesSource(rop), usePat = RopUsesPattern(rop);
  std::shared_ptr<Dc> src;
  if (useSrc && !(src = LookupDc(hdcSrc))) return FALSE;
  if (width <= 0 || height <= 0) return TRUE;
  if (usePat && dc->st.brush->hollow) return TRUE;
  Canvas dst(*dc);
  if (!dst.valid()) return TRUE;
  if (!ReferenceDrawing() && !(useSrc && src->type == DcType::Screen)) {
    std::optional<Canvas> s;
    if (useSrc) {
      s.emplace(*src);
      if (!s->valid()) return TRUE;
    }
    Blit(dst, x, y, width, height, s ? &*s : nullptr, xSrc, ySrc, rop, ToRgb(dc->st.brush->color));
    return TRUE;
  }

  // The source is read whole before anything is written, so overlapping blits (a DC onto
  // itself) copy what was there.
  std::vector<uint32_t> pixels;
  std::vector<uint8_t> present;
  if (useSrc) {
    pixels.assign(static_cast<size_t>(width) * height, 0);
    present.assign(pixels.size(), 0);
    if (src->type == DcType::Screen) {
      QScreen* screen = QGuiApplication::primaryScreen();
      QImage shot = screen ? screen->grabWindow(0, xSrc + src->st.org.x(), ySrc + src->st.org.y(),
                                                width, height).toImage()
                           : QImage();
      shot = shot.convertToFormat(QImage::Format_RGB32);
      for (int j = 0; j < std::min(height, shot.height()); ++j)
        for (int i = 0; i < std::min(width, shot.width()); ++i) {
          size_t k = static_cast<size_t>(j) * width + i;
          pixels[k] = shot.pixel(i, j) & 0xFFFFFF;
          present[k] = 1;
        }
    } else {
      Canvas s(*src);
      if (!s.valid()) return TRUE;
      for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
          if (!s.Inside(xSrc + i, ySrc + j)) continue;
          size_t k = static_cast<size_t>(j) * width + i;
          pixels[k] = s.Read(xSrc + i, ySrc + j);
          present[k] = 1;
        }
    }
  }
  uint32_t pat = ToRgb(dc->st.brush->color);
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      size_t k = static_cast<size_t>(j) * width + i;
      if (useSrc && !present[k]) continue;
      if (!dst.Visible(x + i, y + j)) continue;
      int dx = x + i + dst.org().x(), dy = y + j + dst.org().y();
      uint32_t s = useSrc ? pixels[k] : 0;
      dst.WriteDevice(dx, dy, Rop3(rop, pat, s, dst.ReadDevice(dx, dy)));
    }
  return TRUE;
}
