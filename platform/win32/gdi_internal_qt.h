// Internals of the GDI: the object table, the objects, device contexts and the pixel canvas all
// drawing goes through. Only *_qt.cpp files include this header.
#pragma once

#include <QFont>
#include <QPainter>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRegion>

#include <climits>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/win32/gdi.h"

namespace kwin::gdi {

enum class Kind : uint8_t { Pen = 1, Brush, Font, Bitmap, Dc };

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

struct Dc;

struct Font : Object {
  Font() : Object(Kind::Font) {}
  LOGFONTA lf{};
  // Resolved on first use: fonts need the GUI application, creating one does not.
  std::optional<QFont> qfont;
  int ascent = 0, descent = 0, leading = 0, pixelSize = 0, aveWidth = 0, maxWidth = 0;
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  QImage image;                // over `buffer` for DIB sections
  std::vector<uint8_t> buffer;  // DIB bits in Windows order
  bool bottomUp = false;        // image row 0 is the picture's last row
  bool dib = false;
  int bitsPixel = 32;
  Dc* selectedIn = nullptr;  // guarded by the table lock
};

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
};

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  ~Dc() override;
  DcType type = DcType::Memory;
  HWND hwnd = nullptr;
  std::shared_ptr<Bitmap> bitmap;  // memory DCs
  bool painting = false;           // from BeginPaint
  std::optional<std::vector<QRect>> clip;  // device coordinates; none = unclipped
  DcState st;
  std::vector<DcState> saved;
  QRect dirty;  // device area drawn since the DC was got (window DCs)
  QImage scratch;  // the screen DC draws into nothing
};

// ---- The handle table ----
void* Register(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(const void* handle);
template <class T>
std::shared_ptr<T> LookupAs(const void* handle, Kind kind) {
  auto o = Lookup(handle);
  if (!o || o->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(o);
}
// The DC of a live DC handle; null with ERROR_INVALID_HANDLE otherwise.
std::shared_ptr<Dc> LookupDc(HDC hdc);
bool Release(const void* handle);
// Guards the table and which DC a bitmap is selected into.
std::mutex& TableMutex();

// The state of a new DC: black pen, white brush, system font, black on white, opaque.
DcState DefaultState();

std::shared_ptr<Pen> StockPen(int which);
std::shared_ptr<Brush> StockBrush(int which);
std::shared_ptr<Font> StockFont(int which);
std::shared_ptr<Bitmap> DefaultBitmap();  // the 1-by-1 bitmap of a new memory DC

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

// One drawing operation's view of a DC's target: the image, its vertical flip, the viewport
// origin and the clip. Coordinates given to it are logical; the clip is in device space. A
// window DC learns on destruction which device area was drawn.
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
  void FillRect(const QRect& r, uint32_t rgb, int rop2);
  // Every pixel of the mask equal to value, except those set in `except`.
  void Stamp(const Mask& m, uint8_t value, uint32_t rgb, int rop2, const Mask* except = nullptr);

  // Device access (flip handled; no bounds or clip test).
  uint32_t ReadDevice(int dx, int dy) const;
  void WriteDevice(int dx, int dy, uint32_t rgb);
  bool ClipAllows(int dx, int dy) const;

 private:
  uint8_t* Row(int dy) const;
  Dc& dc_;
  QImage* img_ = nullptr;
  bool flip_ = false;
  bool dib_ = false;
  QPoint org_;
  std::optional<QRect> limit_;  // device
  int minX_ = INT32_MAX, minY_ = INT32_MAX, maxX_ = INT32_MIN, maxY_ = INT32_MIN;
};

uint32_t Rop2(int mode, uint32_t pen, uint32_t dst);
uint32_t Rop3(DWORD rop, uint32_t pat, uint32_t src, uint32_t dst);

// The image a window DC draws into (the backing image); null when the window has none.
QImage* WindowImage(HWND hwnd);

}  // namespace kwin::gdi
