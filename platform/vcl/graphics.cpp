/*
 * Implements fonts, pens, brushes, canvases, bitmaps, icons and pictures on top of Win32 GDI.
 * Fonts, pens and brushes hold plain attributes and build their GDI handle on first use; a change
 * that affects the handle drops it and fires OnChange. A canvas selects these objects into its DC
 * just before drawing and must take them out again before the DC or the objects go. Bitmaps keep
 * their pixels in a top-down DIB section that their own canvas draws on, so the bitmap has to
 * leave that DC before it is replaced. Scaled and transparent drawing goes through temporary
 * 32-bit DIBs, and a picture owns one graphic and passes its change events on.
 */
#include "platform/vcl/graphics.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/vcl/file_bytes.h"

// Arrays of TPoint and pointers to TRect are handed straight to GDI, which steps through them by
// the size of its own structures.
static_assert(sizeof(TPoint) == sizeof(POINT) && sizeof(TRect) == sizeof(RECT));

// ---- System colours ----

DWORD GetSysColor(int index) {
  // The position in the table is the COLOR_ index, so entries must not be reordered; COLOR_WINDOW,
  // for example, is 5 and finds white.
  static const COLORREF kTable[] = {
      RGB(212, 208, 200),  // scroll bar
      RGB(58, 110, 165),   // desktop
      RGB(10, 36, 106),    // active caption
      RGB(128, 128, 128),  // inactive caption
      RGB(212, 208, 200),  // menu
      RGB(255, 255, 255),  // window
      RGB(0, 0, 0),        // window frame
      RGB(0, 0, 0),        // menu text
      RGB(0, 0, 0),        // window text
      RGB(255, 255, 255),  // caption text
      RGB(212, 208, 200),  // active border
      RGB(212, 208, 200),  // inactive border
      RGB(128, 128, 128),  // application work space
      RGB(10, 36, 106),    // highlight
      RGB(255, 255, 255),  // highlight text
      RGB(212, 208, 200),  // button face
      RGB(128, 128, 128),  // button shadow
      RGB(128, 128, 128),  // grey text
      RGB(0, 0, 0),        // button text
      RGB(212, 208, 200),  // inactive caption text
      RGB(255, 255, 255),  // button highlight
      RGB(64, 64, 64),     // 3-D dark shadow
      RGB(212, 208, 200),  // 3-D light
      RGB(0, 0, 0),        // tool tip text
      RGB(255, 255, 225),  // tool tip background
      RGB(192, 192, 192),  // (unused)
      RGB(0, 0, 128),      // hot light
      RGB(166, 202, 240),  // gradient active caption
      RGB(192, 192, 192),  // gradient inactive caption
      RGB(49, 106, 197),   // menu highlight
      RGB(236, 233, 216),  // menu bar
  };
  // An index outside the table yields black.
  if (index < 0 || index >= static_cast<int>(sizeof kTable / sizeof kTable[0])) return 0;
  return kTable[index];
}

// A top byte of 0xFF marks a system colour whose index is in the low byte: 0xFF000005 looks up
// entry 5, white. clNone and clDefault are tested before the final mask, which would otherwise cut
// them down to ordinary colours.
COLORREF ColorToRGB(TColor color) {
  if ((static_cast<uint32_t>(color) & 0xFF000000u) == 0xFF000000u)
    return GetSysColor(color & 0xFF);
  if (color == clNone) return 0;
  if (color == clDefault) return GetSysColor(COLOR_WINDOW);
  return static_cast<COLORREF>(color) & 0xFFFFFF;
}

// ---- Pixels of 32-bit DIBs ----

namespace {

// A 32-bit top-down DIB section with its own memory DC, for copies and masks.
struct TempDib {
  // Callers must test ok() before touching pixels or the DC, since an empty size or a failed
  // allocation leaves the pointers null.
  TempDib(int width, int height) : w(width), h(height) {
    if (w <= 0 || h <= 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height puts row 0 first in memory. At 32 bits a row needs no padding, so at() can
    // index with y * w + x.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    if (!bmp) return;
    bits = static_cast<uint32_t*>(p);
    dc = CreateCompatibleDC(nullptr);
    old = SelectObject(dc, bmp);
  }
  // GDI does not delete a bitmap that is still selected into a DC, so the old one goes back first.
  ~TempDib() {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    if (bmp) DeleteObject(bmp);
  }
  // A copy would free the same handles twice.
  TempDib(const TempDib&) = delete;
  TempDib& operator=(const TempDib&) = delete;
  bool ok() const { return dc != nullptr; }
  uint32_t& at(int x, int y) { return bits[static_cast<size_t>(y) * w + x]; }

  int w, h;
  HBITMAP bmp = nullptr;
  HDC dc = nullptr;
  HGDIOBJ old = nullptr;
  uint32_t* bits = nullptr;
};

// 32-bit DIB pixels are 0xXXRRGGBB; COLORREF is 0x00BBGGRR.
inline COLORREF PixelToColorref(uint32_t p) {
  // The red and blue bytes change places and the top byte is dropped: 0xFF112233 becomes
  // 0x00332211.
  return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
inline uint32_t ColorrefToPixel(COLORREF c) {
  return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

// Source coordinate of destination pixel i when n pixels are scaled to m (pixel centres).
inline int Sample(int i, int n, int m) {
  // Taking pixel centres keeps the result in 0..n-1 for i in 0..m-1. Going from 4 to 2 picks 1 and
  // 3; going from 2 to 4 picks 0, 0, 1, 1. The 64-bit product avoids overflow at large sizes.
  return static_cast<int>((2 * static_cast<int64_t>(i) + 1) * n / (2 * static_cast<int64_t>(m)));
}

// Draws the scaled pixels whose keep flag is set onto dst: dst AND mask, then OR the sprite,
// which combines exactly on every kind of target.
void MaskedBlt(HDC dst, const TRect& d, TempDib& pixels, const std::vector<bool>& keep) {
  // pixels must have exactly the size of d, because the loops below use its size to index the
  // mask. Its dropped pixels are overwritten, so callers pass a scratch copy.
  TempDib mask(d.Width(), d.Height());
  if (!mask.ok()) return;
  for (int y = 0; y < pixels.h; ++y)
    for (int x = 0; x < pixels.w; ++x) {
      bool k = keep[static_cast<size_t>(y) * pixels.w + x];
      // White in the mask leaves the target alone under AND, and black clears it. Dropped sprite
      // pixels turn black so that the OR adds nothing there.
      mask.at(x, y) = k ? 0xFF000000u : 0xFFFFFFFFu;
      if (!k) pixels.at(x, y) = 0xFF000000u;
    }
  // The AND has to come first: it clears the places into which the OR then puts the sprite's
  // colours.
  BitBlt(dst, d.left, d.top, d.Width(), d.Height(), mask.dc, 0, 0, SRCAND);
  BitBlt(dst, d.left, d.top, d.Width(), d.Height(), pixels.dc, 0, 0, SRCPAINT);
}

}  // namespace

namespace kvcl {

// Copies s to d with a raster operation. Equal sizes go straight to BitBlt; otherwise the source
// is read into one DIB, resampled by nearest pixel into another and sent to the target. Empty or
// reversed rectangles draw nothing, so there is no mirroring.
void StretchCopy(HDC dst, const TRect& d, HDC src, const TRect& s, DWORD rop) {
  if (d.Width() <= 0 || d.Height() <= 0 || s.Width() <= 0 || s.Height() <= 0) return;
  if (d.Width() == s.Width() && d.Height() == s.Height()) {
    BitBlt(dst, d.left, d.top, d.Width(), d.Height(), src, s.left, s.top, rop);
    return;
  }
  TempDib from(s.Width(), s.Height());
  TempDib to(d.Width(), d.Height());
  if (!from.ok() || !to.ok()) return;
  // The source is fetched with a plain copy; rop is applied once, in the last BitBlt, where the
  // real target takes part.
  BitBlt(from.dc, 0, 0, s.Width(), s.Height(), src, s.left, s.top, SRCCOPY);
  for (int y = 0; y < to.h; ++y) {
    int sy = Sample(y, from.h, to.h);
    for (int x = 0; x < to.w; ++x) to.at(x, y) = from.at(Sample(x, from.w, to.w), sy);
  }
  BitBlt(dst, d.left, d.top, d.Width(), d.Height(), to.dc, 0, 0, rop);
}

void TransparentCopy(HDC dst, const TRect& d, HDC src, const TRect& s, COLORREF transparent) {
  if (d.Width() <= 0 || d.Height() <= 0 || s.Width() <= 0 || s.Height() <= 0) return;
  TempDib pixels(d.Width(), d.Height());
  if (!pixels.ok()) return;
  // Scaling comes before the colour test. Nearest-pixel sampling blends nothing, so a transparent
  // source pixel still has exactly the key colour afterwards.
  StretchCopy(pixels.dc, TRect(0, 0, d.Width(), d.Height()), src, s, SRCCOPY);
  std::vector<bool> keep(static_cast<size_t>(pixels.w) * pixels.h);
  for (int y = 0; y < pixels.h; ++y)
    for (int x = 0; x < pixels.w; ++x)
      keep[static_cast<size_t>(y) * pixels.w + x] =
          PixelToColorref(pixels.at(x, y)) != (transparent & 0xFFFFFF);
  MaskedBlt(dst, d, pixels, keep);
}

// Draws w by h pixels of 0xAARRGGBB, rows from the top without padding, scaled to d. There is no
// blending: alpha 128 and above is drawn opaque, 127 and below is left out.
void DrawArgb(HDC dst, const TRect& d, const uint32_t* argb, int w, int h) {
  if (!dst || !argb || w <= 0 || h <= 0 || d.Width() <= 0 || d.Height() <= 0) return;
  TempDib scaled(d.Width(), d.Height());
  if (!scaled.ok()) return;
  std::vector<bool> keep(static_cast<size_t>(scaled.w) * scaled.h);
  for (int y = 0; y < scaled.h; ++y) {
    int sy = Sample(y, h, scaled.h);
    for (int x = 0; x < scaled.w; ++x) {
      uint32_t p = argb[static_cast<size_t>(sy) * w + Sample(x, w, scaled.w)];
      scaled.at(x, y) = 0xFF000000u | (p & 0xFFFFFF);
      keep[static_cast<size_t>(y) * scaled.w + x] = (p >> 24) >= 128;
    }
  }
  MaskedBlt(dst, d, scaled, keep);
}

}  // namespace kvcl

// ---- Graphics objects ----

void TGraphicsObject::Changed() {
  if (OnChange) OnChange(this);
}

namespace {
// Computes a * b / c in 64 bits, rounded to nearest with halves away from zero; c must not be 0.
// Half of c is added or subtracted according to the sign of the result, because integer division
// truncates towards zero.
int MulDiv(int a, int b, int c) {
  int64_t p = static_cast<int64_t>(a) * b;
  int64_t half = c / 2;
  return static_cast<int>(((p < 0) != (c < 0)) ? (p - half) / c : (p + half) / c);
}
}  // namespace

// A negative height asks GDI for the height of the characters rather than of the whole cell.
TFont::TFont() : name_("宋体"), height_(-12) {}

TFont::~TFont() { Drop(); }

// Forgets the cached handle; Handle() builds a new one from the current attributes when next
// asked.
void TFont::Drop() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

// An empty name is ignored, and an unchanged one neither drops the handle nor notifies.
void TFont::SetName(const AnsiString& name) {
  if (name == name_ || name.IsEmpty()) return;
  name_ = name;
  Drop();
  Changed();
}

void TFont::SetHeight(int height) {
  if (height == height_) return;
  height_ = height;
  Drop();
  Changed();
}

// At 96 pixels per inch a height of -12 gives 12 * 72 / 96 = 9 points. A positive height gives a
// negative size.
int TFont::Size() const { return -MulDiv(height_, 72, PixelsPerInch); }

// The inverse of Size(), rounded to whole pixels: 10 points at 96 pixels per inch is 13.33, stored
// as -13, and Size() rounds that back to 10.
void TFont::SetSize(int size) { SetHeight(-MulDiv(size, PixelsPerInch, 72)); }

void TFont::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;  // the colour is the DC's text colour, not part of the HFONT
  Changed();
}

void TFont::SetStyle(TFontStyles style) {
  if (style == style_) return;
  style_ = style;
  Drop();
  Changed();
}

void TFont::SetCharset(TFontCharset charset) {
  if (charset == charset_) return;
  charset_ = charset;
  Drop();
  Changed();
}

void TFont::SetPitch(TFontPitch pitch) {
  if (pitch == pitch_) return;
  pitch_ = pitch;
  Drop();
  Changed();
}

// The handle stays owned by this object and is valid only until the next change that calls Drop,
// so callers should fetch it afresh and not delete it.
HFONT TFont::Handle() {
  if (handle_) return handle_;
  LOGFONTA lf{};
  lf.lfHeight = height_;
  lf.lfWeight = style_.Contains(fsBold) ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = style_.Contains(fsItalic);
  lf.lfUnderline = style_.Contains(fsUnderline);
  lf.lfStrikeOut = style_.Contains(fsStrikeOut);
  lf.lfCharSet = charset_;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = pitch_ == fpFixed ? FIXED_PITCH : pitch_ == fpVariable ? VARIABLE_PITCH
                                                                               : DEFAULT_PITCH;
  // Longer names are cut at LF_FACESIZE - 1 bytes; the zeroed structure supplies the terminator.
  std::strncpy(lf.lfFaceName, name_.c_str(), LF_FACESIZE - 1);
  handle_ = CreateFontIndirectA(&lf);
  return handle_;
}

// Takes over the description of the given font, not the handle itself: the attributes are read
// into the fields, and Handle() later creates a font of its own from them.
void TFont::SetHandle(HFONT font) {
  LOGFONTA lf{};
  // Checked before anything is dropped, so a null handle or one that is not a font leaves this
  // object as it was.
  if (!font || GetObjectA(font, sizeof lf, &lf) != static_cast<int>(sizeof lf)) return;
  Drop();
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  if (lf.lfFaceName[0]) name_ = lf.lfFaceName;
  height_ = lf.lfHeight;
  style_.Clear();
  // Weights from 600 up count as bold, and Handle() recreates them as FW_BOLD; a medium 500
  // becomes normal.
  if (lf.lfWeight >= FW_SEMIBOLD) style_ << fsBold;
  if (lf.lfItalic) style_ << fsItalic;
  if (lf.lfUnderline) style_ << fsUnderline;
  if (lf.lfStrikeOut) style_ << fsStrikeOut;
  charset_ = lf.lfCharSet;
  // The low two bits hold the pitch; the bits above them are the font family.
  pitch_ = (lf.lfPitchAndFamily & 3) == FIXED_PITCH      ? fpFixed
           : (lf.lfPitchAndFamily & 3) == VARIABLE_PITCH ? fpVariable
                                                         : fpDefault;
  Changed();
}

// Copies attributes only. Each font builds its own handle, since both destructors delete theirs,
// and the target keeps its own OnChange. A null or foreign source goes to the base class.
void TFont::Assign(TPersistent* Source) {
  auto* f = dynamic_cast<TFont*>(Source);
  if (!f) return TPersistent::Assign(Source);
  if (f == this) return;
  Drop();
  name_ = f->name_;
  height_ = f->height_;
  color_ = f->color_;
  style_ = f->style_;
  charset_ = f->charset_;
  pitch_ = f->pitch_;
  Changed();
}

TPen::~TPen() { Drop(); }

void TPen::Drop() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

void TPen::SetColor(TColor color) {
  if (color == color_) return;
  color_ = color;
  Drop();
  Changed();
}

void TPen::SetWidth(int width) {
  // Negative widths are taken as 0, which GDI draws one pixel wide.
  if (width < 0) width = 0;
  if (width == width_) return;
  width_ = width;
  Drop();
  Changed();
}

void TPen::SetStyle(TPenStyle style) {
  if (style == style_) return;
  style_ = style;
  Drop();
  Changed();
}

// The mode belongs to the DC, not to the HPEN, so the handle survives; TCanvas::Require sets it
// through Rop2() at the next pen drawing.
void TPen::SetMode(TPenMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  Changed();
}

int TPen::Rop2() const {
  // Indexed directly by the mode, so the order must match the declaration of TPenMode.
  static const int kRop2[] = {R2_BLACK,      R2_WHITE,       R2_NOP,         R2_NOT,
                              R2_COPYPEN,    R2_NOTCOPYPEN,  R2_MERGEPENNOT, R2_MASKPENNOT,
                              R2_MERGENOTPEN, R2_MASKNOTPEN, R2_MERGEPEN,    R2_NOTMERGEPEN,
                              R2_MASKPEN,    R2_NOTMASKPEN,  R2_XORPEN,      R2_NOTXORPEN};
  return kRop2[mode_];
}

HPEN TPen::Handle() {
  if (handle_) return handle_;
  // The order must match TPenStyle. CreatePen draws the dashed and dotted styles solid when the
  // width is above 1.
  static const int kStyle[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL,
                               PS_SOLID};
  handle_ = CreatePen(kStyle[style_], width_, ColorToRGB(color_));
  return handle_;
}

void TPen::Assign(TPersistent* Source) {
  auto* p = dynamic_cast<TPen*>(Source);
  if (!p) return TPersistent::Assign(Source);
  if (p == this) return;
  Drop();
  color_ = p->color_;
  width_ = p->width_;
  style_ = p->style_;
  mode_ = p->mode_;
  Changed();
}

TBrush::~TBrush() { Drop(); }

void TBrush::Drop() {
  if (handle_) DeleteObject(handle_);
  handle_ = nullptr;
}

void TBrush::SetColor(TColor color) {
  // On a clear brush even the same colour has an effect, because it makes the brush solid; hence
  // the second condition.
  if (color == color_ && style_ != bsClear) return;
  color_ = color;
  if (style_ == bsClear) style_ = bsSolid;  // as in the VCL: a colour makes the brush solid
  Drop();
  Changed();
}

void TBrush::SetStyle(TBrushStyle style) {
  if (style == style_) return;
  style_ = style;
  Drop();
  Changed();
}

HBRUSH TBrush::Handle() {
  if (handle_) return handle_;
  LOGBRUSH lb{};
  // A null brush paints nothing, so shapes drawn with bsClear keep what is inside them.
  lb.lbStyle = style_ == bsClear ? BS_NULL : BS_SOLID;
  lb.lbColor = ColorToRGB(color_);
  handle_ = CreateBrushIndirect(&lb);
  return handle_;
}

void TBrush::Assign(TPersistent* Source) {
  auto* b = dynamic_cast<TBrush*>(Source);
  if (!b) return TPersistent::Assign(Source);
  if (b == this) return;
  Drop();
  color_ = b->color_;
  style_ = b->style_;
  Changed();
}

// ---- Canvas ----

TCanvas::TCanvas()
    : pen_(std::make_unique<TPen>()),
      brush_(std::make_unique<TBrush>()),
      font_(std::make_unique<TFont>()) {}

// Runs before the pen, brush and font members are destroyed, so they are out of the DC when their
// handles are deleted. The DC itself is not deleted here.
TCanvas::~TCanvas() { DeselectObjects(); }

// Asks the virtual CreateHandle for a DC on first use. The result can still be null, in which case
// the drawing methods do nothing.
HDC TCanvas::Handle() {
  if (!dc_) CreateHandle();
  return dc_;
}

// The canvas's objects are taken out of the old DC before it is let go. The old DC is not deleted;
// that is up to whoever made it.
void TCanvas::SetHandle(HDC hdc) {
  if (hdc == dc_) return;
  DeselectObjects();
  dc_ = hdc;
}

void TCanvas::DeselectObjects() {
  if (!dc_) return;
  if (oldPen_) SelectObject(dc_, oldPen_);
  if (oldBrush_) SelectObject(dc_, oldBrush_);
  if (oldFont_) SelectObject(dc_, oldFont_);
  oldPen_ = oldBrush_ = oldFont_ = nullptr;
}

// Prepares the DC for a drawing call: state says which of pen, brush and font to select. Selection
// is repeated on each call, because a changed object has a new handle. Only the first displaced
// object is remembered, since later ones are the canvas's own; DeselectObjects puts the first one
// back.
HDC TCanvas::Require(int state) {
  HDC dc = Handle();
  if (!dc) return nullptr;
  if (state & kPen) {
    HGDIOBJ old = SelectObject(dc, pen_->Handle());
    if (!oldPen_) oldPen_ = old;
    SetROP2(dc, pen_->Rop2());
  }
  if (state & kBrush) {
    HGDIOBJ old = SelectObject(dc, brush_->Handle());
    if (!oldBrush_) oldBrush_ = old;
    // GDI uses the background colour behind text and, on opaque drawing, in the gaps of dashed
    // lines.
    SetBkColor(dc, ColorToRGB(brush_->Color()));
    SetBkMode(dc, brush_->Style() == bsClear ? TRANSPARENT : OPAQUE);
  }
  if (state & kFont) {
    HGDIOBJ old = SelectObject(dc, font_->Handle());
    if (!oldFont_) oldFont_ = old;
    SetTextColor(dc, ColorToRGB(font_->Color()));
  }
  return dc;
}

TPoint TCanvas::PenPos() {
  HDC dc = Handle();
  POINT p{0, 0};
  // MoveToEx reports the old position only while moving, so the pen goes to the origin and
  // straight back.
  if (dc && MoveToEx(dc, 0, 0, &p)) MoveToEx(dc, p.x, p.y, nullptr);
  return TPoint(p);
}

void TCanvas::MoveTo(int x, int y) {
  if (HDC dc = Handle()) MoveToEx(dc, x, y, nullptr);
}

void TCanvas::LineTo(int x, int y) {
  if (HDC dc = Require(kPen)) ::LineTo(dc, x, y);
}

void TCanvas::Rectangle(int x1, int y1, int x2, int y2) {
  if (HDC dc = Require(kPen | kBrush)) ::Rectangle(dc, x1, y1, x2, y2);
}

void TCanvas::Ellipse(int x1, int y1, int x2, int y2) {
  if (HDC dc = Require(kPen | kBrush)) ::Ellipse(dc, x1, y1, x2, y2);
}

// lastIndex is the index of the last point, not a count: 2 means three points. A negative value
// draws nothing.
void TCanvas::Polygon(const TPoint* points, int lastIndex) {
  if (!points || lastIndex < 0) return;
  if (HDC dc = Require(kPen | kBrush)) ::Polygon(dc, points, lastIndex + 1);
}

void TCanvas::Polyline(const TPoint* points, int lastIndex) {
  if (!points || lastIndex < 0) return;
  if (HDC dc = Require(kPen)) ::Polyline(dc, points, lastIndex + 1);
}

void TCanvas::FillRect(const TRect& r) {
  if (HDC dc = Require(kBrush)) ::FillRect(dc, &r, brush_->Handle());
}

void TCanvas::FrameRect(const TRect& r) {
  if (HDC dc = Require(kBrush)) ::FrameRect(dc, &r, brush_->Handle());
}

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  HDC dc = Require(kFont | kBrush);
  if (!dc) return;
  TextOutA(dc, x, y, text.c_str(), text.Length());
  SIZE size{0, 0};
  // The width is measured with the font still selected by Require.
  GetTextExtentPoint32A(dc, text.c_str(), text.Length(), &size);
  MoveToEx(dc, x + size.cx, y, nullptr);  // the VCL leaves the pen after the text
}

void TCanvas::TextRect(const TRect& r, int x, int y, const AnsiString& text) {
  HDC dc = Require(kFont | kBrush);
  if (!dc) return;
  if (brush_->Style() != bsClear) ::FillRect(dc, &r, brush_->Handle());
  if (r.left >= r.right || r.top >= r.bottom) return;
  // The text starts at (x, y), which may lie outside r; only what falls inside r is drawn.
  int saved = SaveDC(dc);
  // The clip region, background mode and alignment set here all last until RestoreDC, so later
  // drawing is not affected.
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  // The background of r is already filled, or is meant to show through with a clear brush, so the
  // text must not paint its own.
  SetBkMode(dc, TRANSPARENT);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  TextOutA(dc, x, y, text.c_str(), text.Length());
  RestoreDC(dc, saved);
}

TSize TCanvas::TextExtent(const AnsiString& text) {
  SIZE size{0, 0};
  if (HDC dc = Require(kFont)) GetTextExtentPoint32A(dc, text.c_str(), text.Length(), &size);
  return TSize(size);
}

void TCanvas::Draw(int x, int y, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  graphic->Draw(this, Bounds(x, y, graphic->Width(), graphic->Height()));
}

void TCanvas::StretchDraw(const TRect& r, TGraphic* graphic) {
  if (!graphic || graphic->Empty()) return;
  graphic->Draw(this, r);
}

// The source canvas only supplies its DC; brush and copy mode come from this canvas. Different
// sizes are scaled by StretchCopy.
void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect) {
  if (!source) return;
  HDC dst = Require(kBrush);  // pattern operations use the brush
  HDC src = source->Handle();
  if (dst && src) kvcl::StretchCopy(dst, dest, src, sourceRect, copyMode_);
}

TColor TCanvas::Pixels(int x, int y) {
  HDC dc = Handle();
  return dc ? static_cast<TColor>(GetPixel(dc, x, y)) : static_cast<TColor>(CLR_INVALID);
}

void TCanvas::SetPixels(int x, int y, TColor color) {
  if (HDC dc = Handle()) SetPixel(dc, x, y, ColorToRGB(color));
}

// ---- Graphics ----

void TGraphic::SetTransparent(bool on) {
  if (on == transparent_) return;
  transparent_ = on;
  Changed();
}

void TGraphic::Changed() {
  if (OnChange) OnChange(this);
}

// The canvas of a bitmap: a memory DC of its own with the bitmap selected.
class TBitmapCanvas : public TCanvas {
 public:
  // The pointer back is not owned: the bitmap owns this canvas and destroys it first.
  explicit TBitmapCanvas(TBitmap* bitmap) : bitmap_(bitmap) {}
  ~TBitmapCanvas() override { FreeHandle(); }

  // The order matters: drawing objects and bitmap leave the DC, the base class forgets it, and
  // only then is it deleted. HandleAllocated is asked first, as Handle() would otherwise create a
  // DC just to free it.
  void FreeHandle() {
    HDC dc = HandleAllocated() ? Handle() : nullptr;
    if (!dc) return;
    DeselectObjects();
    if (oldBitmap_) SelectObject(dc, oldBitmap_);
    oldBitmap_ = nullptr;
    SetHandle(nullptr);
    DeleteDC(dc);
  }
  // A null bitmap puts back the one the DC started with, which frees the current one for deletion.
  // oldBitmap_ is recorded only once and kept across such swaps. Without a DC there is nothing to
  // do; CreateHandle selects the bitmap later.
  void SelectBitmap(HBITMAP bitmap) {
    if (!HandleAllocated()) return;
    HGDIOBJ old = SelectObject(Handle(), bitmap ? static_cast<HGDIOBJ>(bitmap) : oldBitmap_);
    if (!oldBitmap_ && bitmap) oldBitmap_ = old;
  }

 protected:
  void CreateHandle() override {
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return;
    // Set before the bitmap is selected, so that FreeHandle will find and delete this DC even if
    // the bitmap is still empty.
    SetHandle(dc);
    if (bitmap_->Handle()) oldBitmap_ = SelectObject(dc, bitmap_->Handle());
  }

 private:
  TBitmap* bitmap_;
  HGDIOBJ oldBitmap_ = nullptr;
};

TBitmap::TBitmap() = default;

TBitmap::~TBitmap() {
  // The canvas holds the bitmap selected in its DC, so it must go before DeleteObject.
  canvas_.reset();
  if (handle_) DeleteObject(handle_);
}

TCanvas* TBitmap::Canvas() {
  if (!canvas_) canvas_ = std::make_unique<TBitmapCanvas>(this);
  return canvas_.get();
}

void TBitmap::Attach() {
  if (canvas_ && handle_) canvas_->SelectBitmap(handle_);
}

void TBitmap::Detach() {
  if (canvas_) canvas_->SelectBitmap(nullptr);
}

// The one place where the pixel storage is replaced. The new DIB is created and filled with the
// overlapping part of the old picture before the old one is deleted. Callers that want nothing
// carried over set width_ and height_ to 0 first.
void TBitmap::Rebuild(int width, int height, TPixelFormat format) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  HBITMAP handle = nullptr;
  uint8_t* bits = nullptr;
  int bpp = format == pf24bit ? 3 : 4;
  // Rows are padded to a multiple of four bytes: 5 pixels of 3 bytes are 120 bits, (120 + 31) / 32
  // = 4 words, so 16 bytes.
  int stride = ((width * bpp * 8 + 31) / 32) * 4;
  if (width > 0 && height > 0) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bpp * 8);
    info.bmiHeader.biCompression = BI_RGB;
    void* p = nullptr;
    handle = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
    if (!handle) return;  // too large: the bitmap stays as it was
    bits = static_cast<uint8_t*>(p);
    // Area not covered by the old picture becomes white, and the fourth byte of 32-bit pixels
    // becomes 0xFF.
    std::memset(bits, 0xFF, static_cast<size_t>(stride) * height);
    int w = std::min(width, width_), h = std::min(height, height_);
    for (int y = 0; y < h; ++y) {
      const uint8_t* from = Row(y);
      uint8_t* to = bits + static_cast<size_t>(y) * stride;
      if (bpp == Bpp()) {
        std::memcpy(to, from, static_cast<size_t>(w) * bpp);
      } else {
        // Only the three colour bytes are carried over between depths; the fourth keeps the 0xFF
        // set above.
        for (int x = 0; x < w; ++x) std::memcpy(to + x * bpp, from + x * Bpp(), 3);
      }
    }
  }
  // The old bitmap must be out of the canvas's DC before it is deleted; Attach selects the new one
  // afterwards.
  Detach();
  if (handle_) DeleteObject(handle_);
  handle_ = handle;
  bits_ = bits;
  stride_ = handle ? stride : 0;
  width_ = width;
  height_ = height;
  pixelFormat_ = format;
  Attach();
  Changed();
}

void TBitmap::SetSize(int width, int height) {
  if (width == width_ && height == height_) return;
  Rebuild(width, height, pixelFormat_);
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  if (format == pixelFormat_) return;
  // Only pf24bit is stored in 3 bytes and the other formats share 4, so a switch among those, or
  // on an empty bitmap, merely records the format.
  if ((format == pf24bit) == (pixelFormat_ == pf24bit) || !handle_) {
    pixelFormat_ = format;  // same storage
    Changed();
    return;
  }
  Rebuild(width_, height_, format);
}

// Copies the pixels of the given bitmap and leaves the handle with the caller. 24-bit sources stay
// 24-bit; other depths become 32-bit, converted by BitBlt.
void TBitmap::SetHandle(HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || GetObjectA(bitmap, sizeof info, &info) == 0) return;
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, bitmap);
  // SelectObject fails, for instance, when the bitmap is already selected into another DC; the
  // present picture is then kept.
  if (!old) {
    DeleteDC(src);
    return;
  }
  width_ = height_ = 0;  // nothing of the old picture is kept
  Rebuild(info.bmWidth, info.bmHeight, info.bmBitsPixel == 24 ? pf24bit : pf32bit);
  if (handle_) BitBlt(Canvas()->Handle(), 0, 0, width_, height_, src, 0, 0, SRCCOPY);
  SelectObject(src, old);
  DeleteDC(src);
}

// Row 0 is the top one. The pointer is valid until the next Rebuild; a row out of range or an
// empty bitmap gives null.
void* TBitmap::ScanLine(int y) {
  if (!bits_ || y < 0 || y >= height_) return nullptr;
  return bits_ + static_cast<size_t>(y) * stride_;
}

COLORREF TBitmap::PixelAt(int x, int y) const {
  if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return CLR_INVALID;
  const uint8_t* p = Row(y) + x * Bpp();
  // In memory the bytes run blue, green, red.
  return RGB(p[2], p[1], p[0]);
}

TColor TBitmap::TransparentColor() const {
  if (transparentMode_ == tmFixed && transparentColor_ != clDefault) return transparentColor_;
  // In automatic mode the bottom left pixel decides. An empty bitmap asks for row -1, gets
  // CLR_INVALID and reports clDefault.
  COLORREF c = PixelAt(0, height_ - 1);
  return c == CLR_INVALID ? clDefault : static_cast<TColor>(c);
}

void TBitmap::SetTransparentColor(TColor color) {
  transparentColor_ = color;
  transparentMode_ = color == clDefault ? tmAuto : tmFixed;
  Changed();
}

void TBitmap::Draw(TCanvas* canvas, const TRect& r) {
  // Drawing a bitmap onto its own canvas is ignored.
  if (!handle_ || canvas == canvas_.get()) return;
  HDC dst = canvas->Handle();
  HDC src = Canvas()->Handle();
  if (!dst || !src) return;
  TRect all(0, 0, width_, height_);
  // Transparent drawing does not use the copy mode of the canvas; only the opaque branch does.
  if (Transparent())
    kvcl::TransparentCopy(dst, r, src, all, ColorToRGB(TransparentColor()));
  else
    kvcl::StretchCopy(dst, r, src, all, canvas->CopyMode());
}

void TBitmap::Assign(TPersistent* Source) {
  if (!Source) {
    width_ = height_ = 0;
    Rebuild(0, 0, pixelFormat_);
    return;
  }
  auto* b = dynamic_cast<TBitmap*>(Source);
  if (!b) return TPersistent::Assign(Source);
  if (b == this) return;
  width_ = height_ = 0;
  Rebuild(b->width_, b->height_, b->pixelFormat_);
  // Both bitmaps now have the same width and format, hence the same stride, and can be copied in
  // one block.
  if (bits_ && b->bits_) std::memcpy(bits_, b->bits_, static_cast<size_t>(stride_) * height_);
  transparentColor_ = b->transparentColor_;
  transparentMode_ = b->transparentMode_;
  SetTransparent(b->Transparent());
  // Rebuild has already notified, but before the pixels were copied; this call reports the
  // finished picture.
  Changed();
}

// ---- .bmp files ----

namespace {

uint32_t Le32(const std::string& s, size_t at) {
  // Reading past the end gives 0 instead of failing, so callers have to check sizes where a 0
  // would mislead them.
  if (at + 4 > s.size()) return 0;
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8 |
         static_cast<uint8_t>(s[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint16_t Le16(const std::string& s, size_t at) {
  if (at + 2 > s.size()) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// The value of a bit-field channel scaled to 0..255.
uint8_t Channel(uint32_t pixel, uint32_t mask) {
  // An absent channel is 0; without this test the loop below would find no set bit.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  uint32_t max = mask >> shift;
  // With mask 0x7C00 the shift is 10 and max is 31, so a field value of 16 becomes 16 * 255 / 31 =
  // 131 and 31 becomes 255.
  return static_cast<uint8_t>(((pixel & mask) >> shift) * 255 / max);
}

void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(static_cast<char>(v));
  s.push_back(static_cast<char>(v >> 8));
}

}  // namespace

// Reads uncompressed and bit-field files of 1 to 32 bits per pixel; run-length coded ones are
// refused. All checks on the file come before the first change to this object, so a rejected file
// leaves the old picture in place.
bool TBitmap::LoadFromFile(const AnsiString& fileName) {
  std::string f;
  // 54 bytes are the 14 of the file header and the 40 of the smallest info header accepted here.
  if (!kvcl::ReadFileBytes(fileName, f) || f.size() < 54 || f[0] != 'B' || f[1] != 'M')
    return false;
  uint32_t offBits = Le32(f, 10);
  uint32_t headerSize = Le32(f, 14);
  if (headerSize < 40 || 14 + static_cast<uint64_t>(headerSize) > f.size()) return false;
  int32_t width = static_cast<int32_t>(Le32(f, 18));
  int32_t rawHeight = static_cast<int32_t>(Le32(f, 22));
  int bitCount = Le16(f, 28);
  uint32_t compression = Le32(f, 30);
  uint32_t colorsUsed = Le32(f, 46);
  bool topDown = rawHeight < 0;
  // Negated in 64 bits, because the smallest 32-bit value has no positive counterpart.
  int64_t height = topDown ? -int64_t{rawHeight} : rawHeight;
  // Sides up to 32768 and 2^26 pixels in all are accepted, so 8192 by 8192 just passes. This also
  // keeps the size calculations below within range.
  if (width <= 0 || height <= 0 || width > 32768 || height > 32768 ||
      int64_t{width} * height > (int64_t{1} << 26))
    return false;
  bool fields = compression == BI_BITFIELDS && (bitCount == 16 || bitCount == 32);
  if (!(compression == BI_RGB || fields)) return false;
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 &&
      bitCount != 32)
    return false;
  uint32_t masks[3] = {0, 0, 0};
  size_t afterHeader = 14 + headerSize;
  if (fields) {
    // Headers of 52 bytes and more contain the masks at offset 54; with shorter ones they follow
    // the header.
    size_t at = headerSize >= 52 ? 14 + 40 : afterHeader;
    for (int i = 0; i < 3; ++i) masks[i] = Le32(f, at + 4 * i);
    if (headerSize < 52) afterHeader += 12;
  } else if (bitCount == 16) {
    masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  } else if (bitCount == 32) {
    masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
  }
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  if (bitCount <= 8) {
    // A count of 0 stands for the full palette, such as 16 entries at 4 bits.
    uint32_t n = colorsUsed ? colorsUsed : 1u << bitCount;
    if (n > 256u) return false;
    for (uint32_t i = 0; i < n; ++i) {
      size_t at = afterHeader + 4 * i;
      if (at + 4 > f.size()) return false;
      palette.push_back(Le32(f, at) & 0xFFFFFF);
    }
  }
  // File rows are padded to four bytes as well: 10 pixels at 1 bit take 4 bytes.
  int64_t stride = ((int64_t{width} * bitCount + 31) / 32) * 4;
  // Guarantees that the row reads below stay inside the file. The offset is tested first, since
  // the unsigned subtraction would wrap.
  if (offBits > f.size() || static_cast<int64_t>(f.size() - offBits) < stride * height)
    return false;

  width_ = height_ = 0;
  Rebuild(width, static_cast<int>(height), bitCount == 32 ? pf32bit : pf24bit);
  if (!bits_) return false;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(f.data()) + offBits;
  for (int y = 0; y < height_; ++y) {
    // Rows in a file with positive height run from the bottom up, so the top row is the last one
    // stored.
    const uint8_t* in = data + stride * (topDown ? y : height_ - 1 - y);
    uint8_t* out = static_cast<uint8_t*>(ScanLine(y));
    for (int x = 0; x < width_; ++x) {
      uint32_t rgb = 0;
      if (bitCount <= 8) {
        int bitPos = x * bitCount;
        // The leftmost pixel is in the high bits. At 4 bits, x = 3 has bitPos 12: byte 1, shift 8
        // - 4 - 4 = 0, the low half. An index beyond a short palette gives black.
        int index = (in[bitPos / 8] >> (8 - bitCount - bitPos % 8)) & ((1 << bitCount) - 1);
        rgb = index < static_cast<int>(palette.size()) ? palette[index] : 0;
      } else if (bitCount == 24) {
        rgb = in[3 * x] | in[3 * x + 1] << 8 | in[3 * x + 2] << 16;
      } else {
        uint32_t v = bitCount == 16 ? static_cast<uint32_t>(in[2 * x] | in[2 * x + 1] << 8)
                                    : static_cast<uint32_t>(in[4 * x] | in[4 * x + 1] << 8 |
                                                            in[4 * x + 2] << 16 |
                                                            static_cast<uint32_t>(in[4 * x + 3]) << 24);
        // The masks are ordered red, green, blue, while the pixel is put together with blue
        // lowest.
        rgb = Channel(v, masks[2]) | Channel(v, masks[1]) << 8 | Channel(v, masks[0]) << 16;
      }
      uint8_t* p = out + x * Bpp();
      p[0] = rgb & 0xFF;
      p[1] = (rgb >> 8) & 0xFF;
      p[2] = (rgb >> 16) & 0xFF;
      // The fourth byte of a 32-bit file is not kept; the pixels are stored as opaque.
      if (Bpp() == 4) p[3] = 0xFF;
    }
  }
  Changed();
  return true;
}

// Writes an uncompressed file in the bitmap's own depth, 3 or 4 bytes per pixel, so no palette or
// masks are needed and the pixels start right after the headers at 54. An empty bitmap is not
// written.
bool TBitmap::SaveToFile(const AnsiString& fileName) {
  if (!bits_) return false;
  int bpp = Bpp();
  uint32_t stride = static_cast<uint32_t>(((width_ * bpp * 8 + 31) / 32) * 4);
  uint32_t imageSize = stride * static_cast<uint32_t>(height_);
  std::string f;
  f.reserve(54 + imageSize);
  f += "BM";
  Put32(f, 54 + imageSize);
  Put32(f, 0);
  Put32(f, 54);
  Put32(f, 40);
  Put32(f, static_cast<uint32_t>(width_));
  Put32(f, static_cast<uint32_t>(height_));  // bottom-up, as most readers expect
  Put16(f, 1);
  Put16(f, static_cast<uint16_t>(bpp * 8));
  Put32(f, BI_RGB);
  Put32(f, imageSize);
  Put32(f, 3780);  // 96 dpi
  Put32(f, 3780);
  Put32(f, 0);
  Put32(f, 0);
  for (int y = height_ - 1; y >= 0; --y) {
    std::string row(reinterpret_cast<const char*>(Row(y)), static_cast<size_t>(width_) * bpp);
    // Pads with zeros to the file stride; a row of 5 pixels at 24 bits grows from 15 to 16 bytes.
    row.resize(stride, '\0');
    f += row;
  }
  return kvcl::WriteFileBytes(fileName, f);
}

// ---- Icons ----

TIcon::TIcon() { SetTransparent(true); }
TIcon::~TIcon() = default;
int TIcon::Width() const { return width_; }
int TIcon::Height() const { return height_; }
void TIcon::SetWidth(int) {}   // icons keep the size of their image
void TIcon::SetHeight(int) {}

bool TIcon::LoadFromFile(const AnsiString& fileName) {
  int w = 0, h = 0;
  std::vector<uint32_t> pixels;
  // Reading into locals keeps the present image when the file cannot be read.
  if (!kvcl::ReadImageFile(fileName, w, h, pixels)) return false;
  width_ = w;
  height_ = h;
  pixels_ = std::move(pixels);
  Changed();
  return true;
}

bool TIcon::SaveToFile(const AnsiString&) { return false; }  // nothing writes icons

void TIcon::Assign(TPersistent* Source) {
  auto* i = dynamic_cast<TIcon*>(Source);
  if (!i) return TPersistent::Assign(Source);
  if (i == this) return;
  width_ = i->width_;
  height_ = i->height_;
  pixels_ = i->pixels_;
  Changed();
}

void TIcon::Draw(TCanvas* canvas, const TRect& r) {
  // Which pixels appear is decided by their alpha in DrawArgb, not by the Transparent flag or the
  // canvas's copy mode.
  if (!pixels_.empty()) kvcl::DrawArgb(canvas->Handle(), r, pixels_.data(), width_, height_);
}

// ---- Pictures ----

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::Changed() {
  if (OnChange) OnChange(this);
}

// Takes ownership, destroys the previous graphic and replaces any OnChange the new one had, so
// that its changes are reported as the picture's. A null graphic empties the picture.
void TPicture::Take(std::unique_ptr<TGraphic> graphic) {
  graphic_ = std::move(graphic);
  if (graphic_) graphic_->OnChange = [this](TObject*) { Changed(); };
  Changed();
}

// Never returns null: if the picture holds something other than a bitmap, that is discarded for a
// new empty bitmap, and OnChange fires. Even a call meant for reading can therefore lose an icon.
TBitmap* TPicture::Bitmap() {
  if (auto* b = dynamic_cast<TBitmap*>(graphic_.get())) return b;
  Take(std::make_unique<TBitmap>());
  return static_cast<TBitmap*>(graphic_.get());
}

void TPicture::SetBitmap(TBitmap* bitmap) { SetGraphic(bitmap); }

TIcon* TPicture::Icon() {
  if (auto* i = dynamic_cast<TIcon*>(graphic_.get())) return i;
  Take(std::make_unique<TIcon>());
  return static_cast<TIcon*>(graphic_.get());
}

void TPicture::SetIcon(TIcon* icon) { SetGraphic(icon); }

// Stores a copy, so the caller keeps its own graphic. Null, or a class other than bitmap and icon,
// empties the picture.
void TPicture::SetGraphic(TGraphic* graphic) {
  if (graphic == graphic_.get()) return;
  std::unique_ptr<TGraphic> copy;
  if (dynamic_cast<TBitmap*>(graphic))
    copy = std::make_unique<TBitmap>();
  else if (dynamic_cast<TIcon*>(graphic))
    copy = std::make_unique<TIcon>();
  // Filled before Take connects the handler, so the owner hears of one change and not of each
  // step.
  if (copy) copy->Assign(graphic);
  Take(std::move(copy));
}

bool TPicture::LoadFromFile(const AnsiString& fileName) {
  // The path separators are among the delimiters so that a dot in a folder name is not taken for
  // an extension: in "a.b/pic" the last delimiter is the slash, and the load is refused. Positions
  // count from 1, and 0 means none was found.
  int dot = fileName.LastDelimiter(".\\/:");
  AnsiString ext = dot && fileName[dot] == '.' ? fileName.SubString(dot, fileName.Length()).LowerCase()
                                               : AnsiString();
  std::unique_ptr<TGraphic> g;
  if (ext == ".bmp")
    g = std::make_unique<TBitmap>();
  else if (ext == ".ico")
    g = std::make_unique<TIcon>();
  else
    return false;
  // Loaded before Take, so a failure leaves the current graphic in place.
  if (!g->LoadFromFile(fileName)) return false;
  Take(std::move(g));
  return true;
}

bool TPicture::SaveToFile(const AnsiString& fileName) {
  return graphic_ && graphic_->SaveToFile(fileName);
}

// A picture source hands over its graphic to be copied; an empty one clears this picture, as null
// does.
void TPicture::Assign(TPersistent* Source) {
  if (!Source) return SetGraphic(nullptr);
  if (auto* p = dynamic_cast<TPicture*>(Source)) return SetGraphic(p->graphic_.get());
  if (auto* g = dynamic_cast<TGraphic*>(Source)) return SetGraphic(g);
  TPersistent::Assign(Source);
}
