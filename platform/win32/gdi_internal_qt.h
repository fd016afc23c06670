// Internals of the GDI: the object table, the objects, device contexts and the pixel canvas all
// drawing goes through. Only *_qt.cpp files include this header.
#pragma once

#include <QFont>
#include <QPainter>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/gdi.h"

namespace kwin::gdi {

enum class Kind : uint8_t { Pen = 1, Brush, Font, Bitmap, Dc, Region };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;
  void* handle = nullptr;  // the handle that names it (stays set after deletion, then stale)
};

// Colours inside are 0x00RRGGBB (Qt's order); COLORREF is 0x00BBGGRR.
inline uint32_t ToRgb(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ToColorref(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;  // 0 already turned into 1
  COLORREF color = 0;
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  bool hollow = false;
  COLORREF color = 0;
};

// A region in device coordinates.
struct Region : Object {
  Region() : Object(Kind::Region) {}
  QRegion rgn;
};

struct Dc;

// One device row's run of glyph pixels, [x0, x1) on row y, relative to a text cell's top-left.
struct GlyphRun {
  int y, x0, x1;
};

// A line of text shaped once for a font: its advance and, once drawn, its glyph pixels.
struct ShapedLine {
  int advance = 0;
  bool rasterized = false;
  std::vector<GlyphRun> runs;
  QRect ink;  // the runs' bounds, relative like them; empty without pixels
};

// A glyph of a line put together from single characters, at its offset along the line.
struct PlacedGlyph {
  const ShapedLine* glyph;
  int x;
};

// The shaped lines of one font by text (GBK bytes), shared by every font object of the same
// face, size and style.
struct TextCache;

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTA lf{};
  // Resolved on first use: fonts need the GUI application, creating one does not.
  std::optional<QFont> qfont;
  int ascent = 0, descent = 0, leading = 0, pixelSize = 0, aveWidth = 0, maxWidth = 0;
  std::shared_ptr<TextCache> texts;  // set with qfont
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  QImage image;                // over `buffer` for DIB sections
  std::vector<uint8_t> buffer;  // DIB bits in Windows order
  bool bottomUp = false;        // image row 0 is the picture's last row
  bool dib = false;
  int bitsPixel = 32;
  Dc* selectedIn = nullptr;  // guarded by the table lock
  // A bitmap over a window's backing image (`image` does not own its bytes): valid while the
  // window's image still starts at windowBits.
  HWND window = nullptr;
  const uint8_t* windowBits = nullptr;
  mutable uint64_t liveAt = 0;  // the window pictures' generation it was last found live at
};

// Whether a bitmap over a window still has the window's pixels (true for any other bitmap).
bool WindowBitmapLive(const Bitmap& bitmap);

enum class DcType { Memory, Window, Screen };

struct DcState {
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Font> font;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  UINT align = TA_LEFT | TA_TOP;
  int rop2 = R2_COPYPEN;
  QPoint pos;
  QPoint org;  // viewport origin
  // The clip the program set (SelectClipRgn, IntersectClipRect...), device coordinates; none =
  // no clip of its own. Saved and restored with the rest of the state.
  std::optional<QRegion> clipRgn;
};

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  ~Dc() override;
  DcType type = DcType::Memory;
  HWND hwnd = nullptr;
  std::shared_ptr<Bitmap> bitmap;  // memory DCs
  bool painting = false;           // from BeginPaint
  // What drawing is limited to, device coordinates; none = unclipped. It is the window's update
  // region (`paintClip`) met with the program's clip; UpdateClip keeps it so.
  std::optional<std::vector<QRect>> clip;
  std::optional<QRegion> paintClip;
  DcState st;
  std::vector<DcState> saved;
  QRect dirty;  // device area drawn since the DC was got (window DCs)
  QImage scratch;  // the screen DC draws into nothing
  // A window DC's picture and the window's drawing count, as taken at the window pictures'
  // generation pictureAt (0: not taken).
  mutable QImage* picture = nullptr;
  mutable UINT* drawCount = nullptr;
  mutable uint64_t pictureAt = 0;
};

// ---- The handle table ----
void* Register(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(const void* handle);
template <class T>
std::shared_ptr<T> LookupAs(const void* handle, Kind kind) {
  auto o = Lookup(handle);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(std::move(o));
}
// The DC of a live DC handle; null with ERROR_INVALID_HANDLE otherwise.
std::shared_ptr<Dc> LookupDc(HDC hdc);
bool Release(const void* handle);
// A lock held for a few instructions at a time, nearly always by the GUI thread alone: taking
// it costs one exchange, where a mutex costs two locked operations and two calls, and every
// GDI call takes it once or more.
class TableLock {
 public:
  void lock() {
    while (busy_.exchange(true, std::memory_order_acquire)) {
      while (busy_.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
  }
  void unlock() { busy_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> busy_{false};
};

// Guards the table and which DC a bitmap is selected into.
TableLock& TableMutex();

// The state of a new DC: black pen, white brush, system font, black on white, opaque.
DcState DefaultState();

std::shared_ptr<Pen> StockPen(int which);
std::shared_ptr<Brush> StockBrush(int which);
std::shared_ptr<Font> StockFont(int which);
std::shared_ptr<Bitmap> DefaultBitmap();  // the 1-by-1 bitmap of a new memory DC

// Recomputes dc.clip from the paint region and the program's clip.
void UpdateClip(Dc& dc);

// Detaches a memory DC's bitmap (table lock taken).
void DetachBitmap(Dc& dc);

// Resolves the font's QFont and metrics; false without a GUI application.
bool ResolveFont(Font& font);

// ---- Pixels ----

// A set of logical pixels in a box, each 0 (not set) or a small value.
struct Mask {
  explicit Mask(const QRect& box);
  // Pixels Qt paints (alpha >= 128) with anti-aliasing off, in logical coordinates.
  static Mask Paint(const QRect& box, const std::function<void(QPainter&)>& draw);
  uint8_t get(int x, int y) const {
    if (!box.contains(x, y)) return 0;
    return v[static_cast<size_t>(y - box.top()) * box.width() + (x - box.left())];
  }
  void set(int x, int y, uint8_t value) {
    if (box.contains(x, y)) v[static_cast<size_t>(y - box.top()) * box.width() + (x - box.left())] = value;
  }
  QRect box;
  std::vector<uint8_t> v;
};

// Whether drawing goes pixel by pixel (the simple reference the span path is checked against).
bool ReferenceDrawing();

// How a target stores its pixels.
enum class PixelFormat : uint8_t { Rgb32, Bgr24, Rgb24, Other };

// One drawing operation's view of a DC's target: the image, its vertical flip, the viewport
// origin and the clip. Coordinates given to it are logical; the clip is in device space. A
// window DC learns on destruction which device area was drawn. Spans write whole runs through
// a row pointer taken once per row; with reference drawing on they go pixel by pixel.
class Canvas {
 public:
  explicit Canvas(Dc& dc);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;
  bool valid() const { return img_ != nullptr && !img_->isNull(); }
  const QPoint& org() const { return org_; }
  // Extra clip in logical coordinates (DrawTextA clips to its rectangle).
  void LimitTo(const QRect& logical);

  bool Inside(int x, int y) const;   // logical, within the image
  bool Visible(int x, int y) const;  // inside and not clipped
  uint32_t Read(int x, int y) const;  // logical, must be inside
  void Plot(int x, int y, uint32_t rgb, int rop2);
  void Span(int x0, int x1, int y, uint32_t rgb, int rop2);  // [x0, x1)
  void Column(int x, int y0, int y1, uint32_t rgb, int rop2);  // [y0, y1)
  void FillRect(const QRect& r, uint32_t rgb, int rop2);
  // Every pixel of the mask equal to value, except those set in `except`.
  void Stamp(const Mask& m, uint8_t value, uint32_t rgb, int rop2, const Mask* except = nullptr);
  // A shaped line's glyph pixels with its cell's top-left at logical (left, top), copied in
  // one colour: straight into the rows when nothing clips them, else as Stamp would.
  void Glyphs(const ShapedLine& line, int left, int top, uint32_t rgb);
  // The same for glyphs placed along one line, `ink` bounding them all: the pixels of each,
  // written in one pass as if they were one line's.
  void Glyphs(const PlacedGlyph* glyphs, size_t count, const QRect& ink, int left, int top, uint32_t rgb);

  // Device access (flip handled; no bounds or clip test).
  uint32_t ReadDevice(int dx, int dy) const;
  void WriteDevice(int dx, int dy, uint32_t rgb);
  bool ClipAllows(int dx, int dy) const;

  // ---- Runs (device coordinates) ----
  int width() const { return img_->width(); }
  int height() const { return img_->height(); }
  PixelFormat format() const { return format_; }
  // Calls f(dy, a, b) for every visible device run [a, b) of logical row y, [x0, x1). Spans
  // take the extra clip's edges as they stand; single pixels (`points`) go by whether the clip
  // contains them, which for a clip given right to left is its normalized form.
  template <class F>
  void ForEachRun(int x0, int x1, int y, F&& f, bool points = false) const {
    const int dy = y + org_.y();
    if (dy < 0 || dy >= img_->height()) return;
    int a = std::max(x0 + org_.x(), 0), b = std::min(x1 + org_.x(), img_->width());
    if (limit_) {
      const QRect& lim = points ? pointLimit_ : *limit_;
      if (dy < lim.top() || dy > lim.bottom()) return;
      a = std::max(a, lim.left());
      b = std::min(b, lim.right() + 1);
    }
    if (a >= b) return;
    if (!dc_.clip) return f(dy, a, b);
    for (const QRect& r : *dc_.clip) {
      if (dy < r.top() || dy > r.bottom()) continue;
      const int from = std::max(a, r.left()), to = std::min(b, r.right() + 1);
      if (from < to) f(dy, from, to);
    }
  }
  // The device row for writing: a shared image is detached once, a DIB's never.
  uint8_t* WriteRow(int dy) {
    if (!bits_) {
      bits_ = dib_ ? const_cast<uint8_t*>(img_->constBits()) : img_->bits();
      bpl_ = img_->bytesPerLine();
    }
    return bits_ + static_cast<qsizetype>(flip_ ? img_->height() - 1 - dy : dy) * bpl_;
  }
  const uint8_t* ReadRow(int dy) const {
    const uint8_t* base = bits_ ? bits_ : img_->constBits();
    return base + static_cast<qsizetype>(flip_ ? img_->height() - 1 - dy : dy) * img_->bytesPerLine();
  }
  // Device pixels [a, b) of row dy become (d & ones) | (~d & zeros): any raster operation of a
  // constant colour over the destination; alpha is set opaque.
  void CombineRun(int dy, int a, int b, uint32_t ones, uint32_t zeros);
  // Device pixels [a, b) of row dy from source colours (0x00RRGGBB), combined by the masks of
  // a ternary operation with a constant pattern (m[s * 2 + d] for all-zero or all-one bits).
  void CombineSourceRun(int dy, int a, int b, const uint32_t* src, const uint32_t m[4]);
  // Source colours of device pixels [a, b) of row dy.
  void ReadRun(int dy, int a, int b, uint32_t* out) const;
  // Marks device pixels [a, b) of row dy as drawn.
  void Touch(int dy, int a, int b) {
    if (a < minX_) minX_ = a;
    if (b - 1 > maxX_) maxX_ = b - 1;
    if (dy < minY_) minY_ = dy;
    if (dy > maxY_) maxY_ = dy;
  }
  // The image bytes, to tell whether two canvases share them.
  const uint8_t* FirstByte() const { return img_->constBits(); }
  qsizetype ByteCount() const { return img_->sizeInBytes(); }

 private:
  uint8_t* Row(int dy) const;
  void SpanPixels(int x0, int x1, int y, uint32_t rgb, int rop2);
  void FastSpan(int x0, int x1, int y, uint32_t rgb, int rop2, bool points);
  Dc& dc_;
  QImage* img_ = nullptr;
  bool flip_ = false;
  bool dib_ = false;
  bool reference_ = false;
  PixelFormat format_ = PixelFormat::Other;
  uint8_t* bits_ = nullptr;  // taken on the first span write
  qsizetype bpl_ = 0;
  QPoint org_;
  std::optional<QRect> limit_;  // device
  QRect pointLimit_;            // limit_ normalized
  int minX_ = INT32_MAX, minY_ = INT32_MAX, maxX_ = INT32_MIN, maxY_ = INT32_MIN;
  const uchar* pictureBits_ = nullptr;  // where a window's picture started: drawing may detach it
};

uint32_t Rop2(int mode, uint32_t pen, uint32_t dst);
uint32_t Rop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);

// The image a window DC draws into (the backing image, or the whole window's for a DC of
// GetWindowDC); null when the window has none.
QImage* WindowImage(const Dc& dc);

}  // namespace kwin::gdi
