// The VCL-like graphics classes: colours, fonts, pens, brushes, the canvas over a kwin DC, and
// the graphics (bitmaps, icons, pictures). Properties with side effects are method pairs
// (Color() / SetColor(c)); every change of a font, pen or brush fires its OnChange.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/vcl/ansi_string.h"
#include "platform/vcl/classes.h"
#include "platform/win32/gdi.h"

// ---- System colours ----
// kwin has no GetSysColor yet: the layer's table lives here (the classic Windows scheme).
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24
#define COLOR_HOTLIGHT 26
#define COLOR_GRADIENTACTIVECAPTION 27
#define COLOR_GRADIENTINACTIVECAPTION 28
#define COLOR_MENUHILIGHT 29
#define COLOR_MENUBAR 30
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT

// The colour of a display element; 0 for an index outside the table.
DWORD GetSysColor(int index);

// ---- TColor ----
// 0x00BBGGRR as a COLORREF, or clSystemColor | COLOR_xxx for a system colour.
using TColor = int32_t;

constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000u);
constexpr TColor clScrollBar = clSystemColor | COLOR_SCROLLBAR;
constexpr TColor clBackground = clSystemColor | COLOR_BACKGROUND;
constexpr TColor clActiveCaption = clSystemColor | COLOR_ACTIVECAPTION;
constexpr TColor clInactiveCaption = clSystemColor | COLOR_INACTIVECAPTION;
constexpr TColor clMenu = clSystemColor | COLOR_MENU;
constexpr TColor clWindow = clSystemColor | COLOR_WINDOW;
constexpr TColor clWindowFrame = clSystemColor | COLOR_WINDOWFRAME;
constexpr TColor clMenuText = clSystemColor | COLOR_MENUTEXT;
constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
constexpr TColor clCaptionText = clSystemColor | COLOR_CAPTIONTEXT;
constexpr TColor clActiveBorder = clSystemColor | COLOR_ACTIVEBORDER;
constexpr TColor clInactiveBorder = clSystemColor | COLOR_INACTIVEBORDER;
constexpr TColor clAppWorkSpace = clSystemColor | COLOR_APPWORKSPACE;
constexpr TColor clHighlight = clSystemColor | COLOR_HIGHLIGHT;
constexpr TColor clHighlightText = clSystemColor | COLOR_HIGHLIGHTTEXT;
constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
constexpr TColor clBtnShadow = clSystemColor | COLOR_BTNSHADOW;
constexpr TColor clGrayText = clSystemColor | COLOR_GRAYTEXT;
constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
constexpr TColor clInactiveCaptionText = clSystemColor | COLOR_INACTIVECAPTIONTEXT;
constexpr TColor clBtnHighlight = clSystemColor | COLOR_BTNHIGHLIGHT;
constexpr TColor cl3DDkShadow = clSystemColor | COLOR_3DDKSHADOW;
constexpr TColor cl3DLight = clSystemColor | COLOR_3DLIGHT;
constexpr TColor clInfoText = clSystemColor | COLOR_INFOTEXT;
constexpr TColor clInfoBk = clSystemColor | COLOR_INFOBK;
constexpr TColor clHotLight = clSystemColor | COLOR_HOTLIGHT;
constexpr TColor clMenuHighlight = clSystemColor | COLOR_MENUHILIGHT;
constexpr TColor clMenuBar = clSystemColor | COLOR_MENUBAR;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clLtGray = 0xC0C0C0;
constexpr TColor clDkGray = 0x808080;
constexpr TColor clMoneyGreen = 0xC0DCC0;
constexpr TColor clSkyBlue = 0xF0CAA6;
constexpr TColor clCream = 0xF0FBFF;
constexpr TColor clMedGray = 0xA4A0A0;
// "No colour" and "the control's default colour"; ColorToRGB gives black and the window colour.
constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

// The COLORREF of a colour: system colours resolved through GetSysColor.
COLORREF ColorToRGB(TColor color);

// ---- Graphics objects ----

class TGraphicsObject : public TPersistent {
 public:
  // Fired after every change of a property.
  TNotifyEvent OnChange;

 protected:
  void Changed();
};

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = Set<TFontStyle, fsBold, fsStrikeOut>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
using TFontCharset = BYTE;

// A font of the logical resolution of the layer: 96 pixels per inch.
class TFont : public TGraphicsObject {
 public:
  static constexpr int PixelsPerInch = 96;

  TFont();
  ~TFont() override;

  AnsiString Name() const { return name_; }
  void SetName(const AnsiString& name);
  // Height < 0 is the character height in pixels, > 0 the cell height (as LOGFONT).
  int Height() const { return height_; }
  void SetHeight(int height);
  // Points: Size = -Height * 72 / 96, rounded (a positive Height gives a negative Size).
  int Size() const;
  void SetSize(int size);
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TFontStyles Style() const { return style_; }
  void SetStyle(TFontStyles style);
  TFontCharset Charset() const { return charset_; }
  void SetCharset(TFontCharset charset);
  TFontPitch Pitch() const { return pitch_; }
  void SetPitch(TFontPitch pitch);

  // The HFONT of these properties, created on first use and owned by the font.
  HFONT Handle();
  // Takes the properties of an existing font (read through GetObjectA); the handle stays the
  // caller's.
  void SetHandle(HFONT font);

  void Assign(TPersistent* Source) override;

 private:
  void Drop();

  AnsiString name_;
  int height_;
  TColor color_ = clWindowText;
  TFontStyles style_;
  TFontCharset charset_ = DEFAULT_CHARSET;
  TFontPitch pitch_ = fpDefault;
  HFONT handle_ = nullptr;
};

enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
// The ROP2 modes in VCL order.
enum TPenMode {
  pmBlack, pmWhite, pmNop, pmNot, pmCopy, pmNotCopy, pmMergePenNot, pmMaskPenNot,
  pmMergeNotPen, pmMaskNotPen, pmMerge, pmNotMerge, pmMask, pmNotMask, pmXor, pmNotXor
};

class TPen : public TGraphicsObject {
 public:
  ~TPen() override;
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  int Width() const { return width_; }
  void SetWidth(int width);
  TPenStyle Style() const { return style_; }
  void SetStyle(TPenStyle style);
  TPenMode Mode() const { return mode_; }
  void SetMode(TPenMode mode);
  // The R2_xxx value of Mode().
  int Rop2() const;

  HPEN Handle();
  void Assign(TPersistent* Source) override;

 private:
  void Drop();
  TColor color_ = clBlack;
  int width_ = 1;
  TPenStyle style_ = psSolid;
  TPenMode mode_ = pmCopy;
  HPEN handle_ = nullptr;
};

// Hatched styles draw as solid: the system uses solid and clear brushes only.
enum TBrushStyle {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};

class TBrush : public TGraphicsObject {
 public:
  ~TBrush() override;
  TColor Color() const { return color_; }
  void SetColor(TColor color);
  TBrushStyle Style() const { return style_; }
  void SetStyle(TBrushStyle style);

  HBRUSH Handle();
  void Assign(TPersistent* Source) override;

 private:
  void Drop();
  TColor color_ = clWhite;
  TBrushStyle style_ = bsSolid;
  HBRUSH handle_ = nullptr;
};

// ---- Canvas ----

class TGraphic;
using TCopyMode = DWORD;
constexpr TCopyMode cmSrcCopy = SRCCOPY;
constexpr TCopyMode cmSrcAnd = SRCAND;
constexpr TCopyMode cmSrcPaint = SRCPAINT;
constexpr TCopyMode cmSrcInvert = SRCINVERT;
constexpr TCopyMode cmBlackness = BLACKNESS;
constexpr TCopyMode cmWhiteness = WHITENESS;
constexpr TCopyMode cmDstInvert = DSTINVERT;

// Draws on a DC with its own pen, brush and font, which are selected into the DC (and the text
// colour, background colour and mode, and ROP2 set from them) before each call that uses them.
// Solid brushes make text opaque on the brush colour, bsClear transparent, as in the VCL.
class TCanvas : public TPersistent {
 public:
  TCanvas();
  ~TCanvas() override;

  // The DC; a canvas that makes its own DC (a bitmap's) creates it here.
  HDC Handle();
  // Draws on hdc from now on (the previous DC gets its original objects back); the DC stays the
  // caller's. nullptr detaches.
  void SetHandle(HDC hdc);
  bool HandleAllocated() const { return dc_ != nullptr; }

  TPen* Pen() { return pen_.get(); }
  TBrush* Brush() { return brush_.get(); }
  TFont* Font() { return font_.get(); }
  void SetPen(TPen* pen) { pen_->Assign(pen); }
  void SetBrush(TBrush* brush) { brush_->Assign(brush); }
  void SetFont(TFont* font) { font_->Assign(font); }
  TCopyMode CopyMode() const { return copyMode_; }
  void SetCopyMode(TCopyMode mode) { copyMode_ = mode; }

  TPoint PenPos();
  void SetPenPos(const TPoint& p) { MoveTo(p.x, p.y); }
  void MoveTo(int x, int y);
  // From the pen position to (x, y), the end point not drawn.
  void LineTo(int x, int y);
  // Pen outline and brush interior; right and bottom edges excluded.
  void Rectangle(int x1, int y1, int x2, int y2);
  void Rectangle(const TRect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
  void Ellipse(int x1, int y1, int x2, int y2);
  void Ellipse(const TRect& r) { Ellipse(r.left, r.top, r.right, r.bottom); }
  // The VCL's convention: the second argument is the index of the last point (count - 1).
  void Polygon(const TPoint* points, int lastIndex);
  void Polyline(const TPoint* points, int lastIndex);
  // Brush only.
  void FillRect(const TRect& r);
  // A 1-pixel frame in the brush colour.
  void FrameRect(const TRect& r);

  // GBK text at (x, y) in the font colour; opaque on the brush colour unless bsClear.
  void TextOut(int x, int y, const AnsiString& text);
  // Text at (x, y) clipped to r; a brush other than bsClear first fills r.
  void TextRect(const TRect& r, int x, int y, const AnsiString& text);
  TSize TextExtent(const AnsiString& text);
  int TextWidth(const AnsiString& text) { return TextExtent(text).cx; }
  int TextHeight(const AnsiString& text) { return TextExtent(text).cy; }

  // A graphic at its own size; transparent bitmaps key out their transparent colour.
  void Draw(int x, int y, TGraphic* graphic);
  // A graphic scaled to r (nearest pixel, no smoothing, as StretchBlt).
  void StretchDraw(const TRect& r, TGraphic* graphic);
  // Copies source's rect onto dest of this canvas with CopyMode(), scaling when the sizes differ.
  void CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect);

  // Pixels[x][y]: CLR_INVALID outside the target.
  TColor Pixels(int x, int y);
  void SetPixels(int x, int y, TColor color);

  // Canvases belong to the GUI thread here: no locking is needed.
  void Lock() {}
  void Unlock() {}
  bool TryLock() { return true; }

 protected:
  // Called by Handle() while there is no DC; the default leaves it unset.
  virtual void CreateHandle() {}
  // Puts the DC's original objects back (before a bitmap change or the DC's end).
  void DeselectObjects();

 private:
  friend class TBitmap;
  enum State { kPen = 1, kBrush = 2, kFont = 4 };
  // The DC with the asked objects selected; nullptr without one.
  HDC Require(int state);

  HDC dc_ = nullptr;
  HGDIOBJ oldPen_ = nullptr, oldBrush_ = nullptr, oldFont_ = nullptr;
  std::unique_ptr<TPen> pen_;
  std::unique_ptr<TBrush> brush_;
  std::unique_ptr<TFont> font_;
  TCopyMode copyMode_ = cmSrcCopy;
};

// ---- Graphics ----

class TGraphic : public TPersistent {
 public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int width) = 0;
  virtual void SetHeight(int height) = 0;
  virtual bool Empty() const { return Width() <= 0 || Height() <= 0; }
  bool Transparent() const { return transparent_; }
  virtual void SetTransparent(bool on);
  // Windows paths; false (the graphic unchanged) when the file is missing or not readable.
  virtual bool LoadFromFile(const AnsiString& fileName) = 0;
  virtual bool SaveToFile(const AnsiString& fileName) = 0;

  TNotifyEvent OnChange;

 protected:
  friend class TCanvas;
  // Draws the graphic scaled to r on the canvas.
  virtual void Draw(TCanvas* canvas, const TRect& r) = 0;
  void Changed();

 private:
  bool transparent_ = false;
};

enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit,
                    pfCustom };
enum TTransparentMode { tmAuto, tmFixed };

class TBitmapCanvas;

// A top-down DIB section of 24 bits (pf24bit) or 32 bits (every other format) per pixel, so
// ScanLine rows are B, G, R (, unused) bytes as on Windows.
class TBitmap : public TGraphic {
 public:
  TBitmap();
  ~TBitmap() override;

  int Width() const override { return width_; }
  int Height() const override { return height_; }
  // Keeps the top-left part of the picture; new pixels are white.
  void SetWidth(int width) override { SetSize(width, height_); }
  void SetHeight(int height) override { SetSize(width_, height); }
  void SetSize(int width, int height);
  TPixelFormat PixelFormat() const { return pixelFormat_; }
  void SetPixelFormat(TPixelFormat format);

  // The canvas that draws on the bitmap.
  TCanvas* Canvas();
  // The DIB section; nullptr while the bitmap is empty. Owned by the bitmap.
  HBITMAP Handle() const { return handle_; }
  // Takes over a bitmap (its pixels are copied; the handle stays the caller's).
  void SetHandle(HBITMAP bitmap);
  // Row y's bytes (y from the top); nullptr outside 0..Height()-1.
  void* ScanLine(int y);
  // Bytes per row (padded to 4).
  int Stride() const { return stride_; }

  // tmAuto: the colour of the bottom-left pixel; tmFixed: the colour set.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor color);
  TTransparentMode TransparentMode() const { return transparentMode_; }
  void SetTransparentMode(TTransparentMode mode) { transparentMode_ = mode; }

  // .bmp files: 1, 4, 8, 24 and 32 bits, uncompressed or bit fields (16 and 32 bits). The
  // picture becomes pf24bit, or pf32bit for a 32-bit file.
  bool LoadFromFile(const AnsiString& fileName) override;
  // A bottom-up .bmp of 24 bits (32 for pf32bit).
  bool SaveToFile(const AnsiString& fileName) override;
  void Assign(TPersistent* Source) override;

  // The colour (COLORREF) of pixel (x, y) read from the bits; CLR_INVALID outside.
  COLORREF PixelAt(int x, int y) const;

 protected:
  void Draw(TCanvas* canvas, const TRect& r) override;

 private:
  friend class TBitmapCanvas;
  friend class TImageList;
  // A new DIB of the given geometry; the old bits copied top-left, the rest white.
  void Rebuild(int width, int height, TPixelFormat format);
  void Attach();   // selects the bitmap into the canvas DC
  void Detach();   // takes it out again
  int Bpp() const { return pixelFormat_ == pf24bit ? 3 : 4; }
  const uint8_t* Row(int y) const { return bits_ + static_cast<size_t>(y) * stride_; }

  int width_ = 0, height_ = 0;
  TPixelFormat pixelFormat_ = pfDevice;
  HBITMAP handle_ = nullptr;
  uint8_t* bits_ = nullptr;
  int stride_ = 0;
  TColor transparentColor_ = clDefault;
  TTransparentMode transparentMode_ = tmAuto;
  std::unique_ptr<TBitmapCanvas> canvas_;
};

// An icon: a 32-bit picture whose alpha decides which pixels are drawn (alpha below 128 is
// transparent). .ico files are read through Qt's image readers.
class TIcon : public TGraphic {
 public:
  TIcon();
  ~TIcon() override;
  int Width() const override;
  int Height() const override;
  void SetWidth(int width) override;
  void SetHeight(int height) override;
  bool LoadFromFile(const AnsiString& fileName) override;
  bool SaveToFile(const AnsiString& fileName) override;
  void Assign(TPersistent* Source) override;
  // 0xAARRGGBB pixels, row by row from the top; empty while no icon is loaded.
  const std::vector<uint32_t>& Pixels() const { return pixels_; }

 protected:
  void Draw(TCanvas* canvas, const TRect& r) override;

 private:
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};

// Holds one graphic of any kind.
class TPicture : public TPersistent {
 public:
  TPicture();
  ~TPicture() override;
  // The graphic as a bitmap; a picture holding something else (or nothing) gets a new empty
  // bitmap in its place.
  TBitmap* Bitmap();
  void SetBitmap(TBitmap* bitmap);
  TIcon* Icon();
  void SetIcon(TIcon* icon);
  // The graphic, or nullptr.
  TGraphic* Graphic() const { return graphic_.get(); }
  // A copy of graphic (nullptr clears).
  void SetGraphic(TGraphic* graphic);
  int Width() const { return graphic_ ? graphic_->Width() : 0; }
  int Height() const { return graphic_ ? graphic_->Height() : 0; }
  // By extension: .bmp a bitmap, .ico an icon; false (the picture unchanged) otherwise.
  bool LoadFromFile(const AnsiString& fileName);
  bool SaveToFile(const AnsiString& fileName);
  void Assign(TPersistent* Source) override;

  TNotifyEvent OnChange;

 private:
  void Take(std::unique_ptr<TGraphic> graphic);
  void Changed();
  std::unique_ptr<TGraphic> graphic_;
};

namespace kvcl {
// Reads an image file through Qt into 0xAARRGGBB pixels; false when Qt cannot read it.
bool ReadImageFile(const AnsiString& fileName, int& width, int& height,
                   std::vector<uint32_t>& pixels);
// Copies src's rectangle s onto dst's rectangle d with rop, scaling by nearest pixel when the
// sizes differ.
void StretchCopy(HDC dst, const TRect& d, HDC src, const TRect& s, DWORD rop);
// Draws src's rectangle s onto d of dst, leaving out the pixels of colour `transparent`.
void TransparentCopy(HDC dst, const TRect& d, HDC src, const TRect& s, COLORREF transparent);
// Draws w x h pixels of 0xAARRGGBB (rows from the top) scaled to d; pixels with an alpha below
// 128 leave the target as it was.
void DrawArgb(HDC dst, const TRect& d, const uint32_t* argb, int w, int h);
}  // namespace kvcl
