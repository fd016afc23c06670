// GDI pixels rendered into memory bitmaps and DIB sections (offscreen platform).
#include <gtest/gtest.h>

#include <limits>

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/gdi.h"
#include "platform/win32/gdi_window.h"
#include "platform/win32/text.h"
#include "platform/win32/window.h"
#include "platform/win32/window_internal_qt.h"

namespace {

// A memory DC with a colour bitmap of w x h filled with `fill`.
class Surface {
 public:
  Surface(int w, int h, COLORREF fill = RGB(255, 255, 255)) : w_(w), h_(h) {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, w, h);
    old_ = SelectObject(dc_, bitmap_);
    Fill(fill);
  }
  ~Surface() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  void Fill(COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    RECT r{0, 0, w_, h_};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  std::vector<COLORREF> Pixels() const {
    std::vector<COLORREF> v;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) v.push_back(At(x, y));
    return v;
  }
  // Pixels that differ from c, as a bounding box (empty when none).
  RECT BoxNot(COLORREF c) const {
    RECT box{w_, h_, 0, 0};
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x)
        if (At(x, y) != c) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
  int Count(COLORREF c) const {
    int n = 0;
    for (COLORREF p : Pixels()) n += p == c;
    return n;
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

const COLORREF kWhite = RGB(255, 255, 255), kBlack = 0, kRed = RGB(255, 0, 0),
               kBlue = RGB(0, 0, 255), kGray = RGB(128, 128, 128);

std::string Gbk(const char* utf8) { return kwin::Utf8ToGbk(utf8); }

TEST(GdiShapes, RectangleCoversLeftTopAndExcludesRightBottom) {
  struct Case {
    const char* name;
    int pen;  // stock pen
    COLORREF outside, leftTop, rightBottomInside, interior, right, bottom;
  };
  // Rectangle(2, 3, 8, 9): outline on x 2..7, y 3..8; x = 8 and y = 9 untouched.
  const Case cases[] = {
      {"black pen", BLACK_PEN, kWhite, kBlack, kBlack, kGray, kWhite, kWhite},
      // Without a pen GDI fills [left, right - 1) x [top, bottom - 1).
      {"null pen", NULL_PEN, kWhite, kGray, kWhite, kGray, kWhite, kWhite},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(12, 12);
    HBRUSH gray = CreateSolidBrush(kGray);
    HGDIOBJ oldBrush = SelectObject(s.dc(), gray);
    SelectObject(s.dc(), GetStockObject(c.pen));
    ASSERT_TRUE(Rectangle(s.dc(), 2, 3, 8, 9));
    EXPECT_EQ(s.At(1, 3), c.outside);
    EXPECT_EQ(s.At(2, 3), c.leftTop);
    EXPECT_EQ(s.At(7, 8), c.rightBottomInside);
    EXPECT_EQ(s.At(4, 5), c.interior);
    EXPECT_EQ(s.At(8, 5), c.right);
    EXPECT_EQ(s.At(5, 9), c.bottom);
    SelectObject(s.dc(), oldBrush);
    DeleteObject(gray);
  }
}

TEST(GdiShapes, FillRectAndFrameRectExcludeRightBottom) {
  Surface s(10, 10);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{1, 2, 5, 7};
  FillRect(s.dc(), &r, red);
  EXPECT_EQ(s.BoxNot(kWhite).left, 1);
  EXPECT_EQ(s.BoxNot(kWhite).top, 2);
  EXPECT_EQ(s.BoxNot(kWhite).right, 5);
  EXPECT_EQ(s.BoxNot(kWhite).bottom, 7);
  EXPECT_EQ(s.Count(kRed), 4 * 5);

  s.Fill(kWhite);
  FrameRect(s.dc(), &r, red);
  EXPECT_EQ(s.Count(kRed), 2 * 4 + 2 * 3);  // perimeter of a 4 x 5 box
  EXPECT_EQ(s.At(4, 6), kRed);
  EXPECT_EQ(s.At(2, 3), kWhite);
  EXPECT_EQ(s.At(5, 6), kWhite);
  DeleteObject(red);
}

TEST(GdiShapes, EllipseStaysInsideItsBox) {
  Surface s(20, 20);
  SelectObject(s.dc(), GetStockObject(BLACK_BRUSH));
  Ellipse(s.dc(), 3, 4, 15, 12);
  RECT box = s.BoxNot(kWhite);
  EXPECT_EQ(box.left, 3);
  EXPECT_EQ(box.top, 4);
  EXPECT_EQ(box.right, 15);
  EXPECT_EQ(box.bottom, 12);
  EXPECT_EQ(s.At(3, 4), kWhite);  // corners of the box are outside the ellipse
  EXPECT_EQ(s.At(9, 8), kBlack);
}

TEST(GdiLines, LineToSkipsItsEndPoint) {
  struct Case {
    int x0, y0, x1, y1;
  };
  const Case cases[] = {{1, 1, 9, 1}, {9, 2, 1, 2}, {2, 1, 2, 9}, {1, 1, 8, 8},
                        {8, 1, 1, 5}, {3, 9, 5, 0}, {4, 4, 4, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1);
    Surface s(12, 12);
    MoveToEx(s.dc(), c.x0, c.y0, nullptr);
    ASSERT_TRUE(LineTo(s.dc(), c.x1, c.y1));
    int steps = std::max(std::abs(c.x1 - c.x0), std::abs(c.y1 - c.y0));
    EXPECT_EQ(s.Count(kBlack), steps);
    EXPECT_EQ(s.At(c.x1, c.y1), kWhite);
    if (steps) {
      EXPECT_EQ(s.At(c.x0, c.y0), kBlack);
    }
    POINT pos;
    MoveToEx(s.dc(), 0, 0, &pos);
    EXPECT_EQ(pos.x, c.x1);
    EXPECT_EQ(pos.y, c.y1);
  }
}

TEST(GdiLines, XorAndNotModesUndoThemselves) {
  const POINT path[] = {{1, 1}, {30, 7}, {12, 25}, {2, 3}, {28, 28}};
  struct Case {
    int rop2;
    COLORREF pen;
  };
  const Case cases[] = {{R2_XORPEN, RGB(0x5A, 0xC3, 0x0F)}, {R2_NOT, 0}, {R2_NOTXORPEN, kRed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop2);
    Surface s(32, 32);
    // A background that is not one colour: stripes.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) SetPixel(s.dc(), x, y, RGB(x * 8, y * 8, (x ^ y) * 8));
    const std::vector<COLORREF> before = s.Pixels();
    HPEN pen = CreatePen(PS_SOLID, 1, c.pen);
    HGDIOBJ old = SelectObject(s.dc(), pen);
    SetROP2(s.dc(), c.rop2);
    Polyline(s.dc(), path, 5);
    std::vector<COLORREF> once = s.Pixels();
    EXPECT_NE(once, before);
    // The pixels that changed changed exactly as the mode says.
    COLORREF p1 = s.At(1, 1), d1 = before[1 * 32 + 1];
    COLORREF expected = c.rop2 == R2_XORPEN ? (d1 ^ c.pen)
                        : c.rop2 == R2_NOT  ? (~d1 & 0xFFFFFF)
                                            : (~(d1 ^ c.pen) & 0xFFFFFF);
    EXPECT_EQ(p1, expected);
    Polyline(s.dc(), path, 5);
    EXPECT_EQ(s.Pixels(), before);
    // A rectangle outline with a hollow brush, the rubber band, also undoes itself.
    SelectObject(s.dc(), GetStockObject(NULL_BRUSH));
    Rectangle(s.dc(), 4, 5, 20, 17);
    EXPECT_NE(s.Pixels(), before);
    Rectangle(s.dc(), 4, 5, 20, 17);
    EXPECT_EQ(s.Pixels(), before);
    SelectObject(s.dc(), old);
    DeleteObject(pen);
  }
}

TEST(GdiLines, DottedPenLeavesGapsAndViewportShiftsDrawing) {
  Surface s(40, 4);
  HPEN dot = CreatePen(PS_DOT, 1, kBlack);
  SelectObject(s.dc(), dot);
  SetBkMode(s.dc(), TRANSPARENT);
  MoveToEx(s.dc(), 0, 1, nullptr);
  LineTo(s.dc(), 36, 1);
  int on = s.Count(kBlack);
  EXPECT_GT(on, 0);
  EXPECT_LT(on, 36);
  SelectObject(s.dc(), GetStockObject(BLACK_PEN));
  DeleteObject(dot);

  Surface t(10, 10);
  POINT old;
  SetViewportOrgEx(t.dc(), 3, 4, &old);
  EXPECT_EQ(old.x, 0);
  SetPixel(t.dc(), 1, 1, kRed);
  EXPECT_EQ(GetPixel(t.dc(), 1, 1), kRed);
  SetViewportOrgEx(t.dc(), 0, 0, nullptr);
  EXPECT_EQ(t.At(4, 5), kRed);

  // SaveDC/RestoreDC bring back colours, modes and the origin; -1 is the latest level.
  SetTextColor(t.dc(), kRed);
  EXPECT_EQ(SaveDC(t.dc()), 1);
  SetTextColor(t.dc(), kBlue);
  SetROP2(t.dc(), R2_XORPEN);
  SetViewportOrgEx(t.dc(), 5, 5, nullptr);
  EXPECT_EQ(SaveDC(t.dc()), 2);
  SetBkMode(t.dc(), TRANSPARENT);
  EXPECT_TRUE(RestoreDC(t.dc(), 1));
  EXPECT_EQ(GetTextColor(t.dc()), kRed);
  EXPECT_EQ(GetROP2(t.dc()), R2_COPYPEN);
  EXPECT_EQ(GetBkMode(t.dc()), OPAQUE);
  POINT org;
  GetViewportOrgEx(t.dc(), &org);
  EXPECT_EQ(org.x, 0);
  EXPECT_FALSE(RestoreDC(t.dc(), -1));  // nothing saved any more
}

TEST(GdiDib, BottomUpRowsAreWindowsOrder) {
  struct Case {
    int bits;
    int height;  // biHeight: > 0 bottom-up
  };
  const Case cases[] = {{24, 4}, {32, 4}, {24, -4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, biHeight " << c.height);
    const int w = 5, h = 4;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = c.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = static_cast<WORD>(c.bits);
    bi.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* raw = nullptr;
    HBITMAP dib = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &raw, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(raw, nullptr);
    auto* bits = static_cast<uint8_t*>(raw);
    const int bpp = c.bits / 8, stride = ((w * c.bits + 31) / 32) * 4;
    BITMAP bm;
    ASSERT_EQ(GetObjectA(dib, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidthBytes, stride);
    EXPECT_EQ(bm.bmBits, raw);
    HGDIOBJ old = SelectObject(dc, dib);
    const bool bottomUp = c.height > 0;
    auto rowOf = [&](int y) { return bottomUp ? h - 1 - y : y; };

    // Bytes at the start of the buffer are the picture's last row when bottom-up; B, G, R.
    bits[0] = 0x30;  // blue
    bits[1] = 0x20;  // green
    bits[2] = 0x10;  // red
    EXPECT_EQ(GetPixel(dc, 0, bottomUp ? h - 1 : 0), RGB(0x10, 0x20, 0x30));

    // DC drawing lands where the bytes say: a red pixel at (3, 1), a blue line along row 0.
    SetPixel(dc, 3, 1, kRed);
    const uint8_t* p = bits + rowOf(1) * stride + 3 * bpp;
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0xFF);
    HPEN blue = CreatePen(PS_SOLID, 1, kBlue);
    SelectObject(dc, blue);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, w, 0);
    for (int x = 0; x < w; ++x) {
      const uint8_t* q = bits + rowOf(0) * stride + x * bpp;
      EXPECT_EQ(q[0], 0xFF) << x;
      EXPECT_EQ(q[2], 0) << x;
    }
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, old);
    DeleteObject(blue);
    DeleteObject(dib);
    DeleteDC(dc);
  }
}

TEST(GdiBlit, RasterOperationsCombineBits) {
  const COLORREF src = RGB(0xF0, 0x0F, 0x55), dst = RGB(0x3C, 0xAA, 0x0F),
                 pat = RGB(0x12, 0x34, 0x56);
  struct Case {
    const char* name;
    DWORD rop;
    COLORREF expected;
  };
  const Case cases[] = {
      {"SRCCOPY", SRCCOPY, src},
      {"SRCPAINT", SRCPAINT, src | dst},
      {"SRCAND", SRCAND, src & dst},
      {"SRCINVERT", SRCINVERT, src ^ dst},
      {"DSTINVERT", DSTINVERT, ~dst & 0xFFFFFF},
      {"PATCOPY", PATCOPY, pat},
      {"BLACKNESS", BLACKNESS, 0},
      {"WHITENESS", WHITENESS, 0xFFFFFF},
      {"NOTSRCCOPY", NOTSRCCOPY, ~src & 0xFFFFFF},
      {"PATINVERT", PATINVERT, pat ^ dst},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface a(8, 8, src), b(8, 8, dst);
    HBRUSH brush = CreateSolidBrush(pat);
    HGDIOBJ old = SelectObject(b.dc(), brush);
    ASSERT_TRUE(BitBlt(b.dc(), 2, 2, 4, 3, a.dc(), 0, 0, c.rop));
    EXPECT_EQ(b.At(2, 2), c.expected);
    EXPECT_EQ(b.At(5, 4), c.expected);
    EXPECT_EQ(b.At(6, 4), dst);
    EXPECT_EQ(b.At(5, 5), dst);
    SelectObject(b.dc(), old);
    DeleteObject(brush);
  }
}

TEST(GdiBlit, CopiesKeepOrientationAndOverlapsCopyTheOriginal) {
  // From a bottom-up DIB into a plain bitmap: a pixel keeps its logical place.
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 6, 6, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HDC dibDc = CreateCompatibleDC(nullptr);
  void* bits;
  HBITMAP dib = CreateDIBSection(dibDc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dibDc, dib);
  SetPixel(dibDc, 1, 0, kRed);
  Surface s(6, 6);
  BitBlt(s.dc(), 0, 0, 6, 6, dibDc, 0, 0, SRCCOPY);
  EXPECT_EQ(s.At(1, 0), kRed);
  EXPECT_EQ(s.At(1, 5), kBlack);
  SelectObject(dibDc, old);
  DeleteObject(dib);
  DeleteDC(dibDc);

  // A DC onto itself, shifted right by one: a scroll.
  Surface t(6, 1);
  for (int x = 0; x < 6; ++x) SetPixel(t.dc(), x, 0, RGB(x * 40, 0, 0));
  BitBlt(t.dc(), 1, 0, 5, 1, t.dc(), 0, 0, SRCCOPY);
  for (int x = 1; x < 6; ++x) EXPECT_EQ(t.At(x, 0), RGB((x - 1) * 40, 0, 0)) << x;
}

TEST(GdiText, ExtentIsWhatTextOutCovers) {
  const std::string texts[] = {Gbk("行情 交易 期货"), "Korlan 123", Gbk("期货IF2406"), Gbk("-3520.37万")};
  for (const std::string& text : texts) {
    SCOPED_TRACE(kwin::GbkToUtf8(text));
    Surface s(200, 40);
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                             FF_SWISS, Gbk("宋体").c_str());
    HGDIOBJ old = SelectObject(s.dc(), font);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(s.dc(), text.c_str(), static_cast<int>(text.size()), &size));
    EXPECT_GT(size.cx, 0);
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(s.dc(), &tm));
    EXPECT_EQ(size.cy, tm.tmHeight);

    // OPAQUE: the cell, exactly the extent, takes the background colour; glyphs are inside.
    SetBkMode(s.dc(), OPAQUE);
    SetBkColor(s.dc(), kBlue);
    SetTextColor(s.dc(), kRed);
    ASSERT_TRUE(TextOutA(s.dc(), 7, 5, text.c_str(), static_cast<int>(text.size())));
    RECT box = s.BoxNot(kWhite);
    EXPECT_EQ(box.left, 7);
    EXPECT_EQ(box.top, 5);
    EXPECT_EQ(box.right, 7 + size.cx);
    EXPECT_EQ(box.bottom, 5 + size.cy);
    EXPECT_GT(s.Count(kRed), 0);
    // Transparent mode draws only glyphs, inside the extent.
    s.Fill(kWhite);
    SetBkMode(s.dc(), TRANSPARENT);
    TextOutA(s.dc(), 7, 5, text.c_str(), static_cast<int>(text.size()));
    RECT ink = s.BoxNot(kWhite);
    EXPECT_GE(ink.left, 7);
    EXPECT_LE(ink.right, 7 + size.cx);
    EXPECT_GT(ink.right, 7 + size.cx / 2);
    EXPECT_EQ(s.Count(kBlue), 0);
    SelectObject(s.dc(), old);
    DeleteObject(font);
  }
}

// A font of the GDI text tests and what the layer's TextOutA and GetTextExtentPoint32A make of a
// text in it against Qt's drawText in the QFont the layer makes: the pixels that differ and
// both widths.
struct TextFont {
  int height, weight;
  BYTE italic, underline;
  const char* face;
  bool wide;  // the font's cell holds double-byte glyphs (the layer cuts a glyph at its cell)
};
struct AgainstQt {
  int differ;
  LONG cx;
  int qtCx;
};
AgainstQt DrawnAgainstQt(HFONT font, const TextFont& f, const char* utf8) {
  const std::string gbk = Gbk(utf8);
  const int n = static_cast<int>(gbk.size());
  Surface s(400, 40);
  HGDIOBJ old = SelectObject(s.dc(), font);
  SetBkMode(s.dc(), TRANSPARENT);
  SetTextColor(s.dc(), RGB(0, 0, 0));
  EXPECT_TRUE(TextOutA(s.dc(), 5, 4, gbk.c_str(), n));
  SIZE size{};
  GetTextExtentPoint32A(s.dc(), gbk.c_str(), n, &size);
  SelectObject(s.dc(), old);
  QFont q;
  q.setFamilies({QString::fromLatin1(kwin::SubstituteFaceName(Gbk(f.face).c_str())),
                 QStringLiteral("WenQuanYi Micro Hei")});
  q.setPixelSize(-f.height);
  q.setWeight(static_cast<QFont::Weight>(f.weight));
  q.setItalic(f.italic != 0);
  q.setUnderline(f.underline != 0);
  q.setKerning(false);
  q.setStyleStrategy(QFont::NoAntialias);
  QImage qt(400, 40, QImage::Format_RGB32);
  qt.fill(Qt::white);
  {
    QPainter p(&qt);
    p.setFont(q);
    p.setPen(Qt::black);
    p.drawText(QPoint(5, 4 + QFontMetrics(q).ascent()), QString::fromUtf8(utf8));
  }
  AgainstQt a{0, size.cx, QFontMetrics(q).horizontalAdvance(QString::fromUtf8(utf8))};
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 400; ++x) a.differ += (s.At(x, y) == RGB(0, 0, 0)) != (qGray(qt.pixel(x, y)) < 128);
  return a;
}

const TextFont kTextFonts[] = {{-12, FW_NORMAL, 0, 0, "宋体", true},         {-12, FW_BOLD, 0, 0, "宋体", true},
                               {-13, FW_NORMAL, 1, 0, "宋体", true},         {-15, FW_NORMAL, 0, 0, "Arial", true},
                               {-16, FW_BOLD, 0, 0, "Courier New", false},   {-11, FW_NORMAL, 0, 1, "Tahoma", false},
                               {-24, FW_NORMAL, 0, 0, "Times New Roman", true}, {-12, FW_NORMAL, 0, 0, "Tahoma", true}};

HFONT MakeTextFont(const TextFont& f) {
  return CreateFontA(f.height, 0, 0, 0, f.weight, f.italic, f.underline, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                     Gbk(f.face).c_str());
}

// Figures, prices, times and amounts in 万 and 亿 are written as Qt writes them in the font,
// pixel for pixel, and take the width it measures, whatever the font's face, size, weight or
// slant.
TEST(GdiText, FiguresAreThePixelsQtDraws) {
  const char* const texts[] = {"3520.37", "-0.25%", "09:30:05", "1,234,567", "(12.50)",
                               "+7/8 (1) 3:45", "1111.1111", "    00", "[#1] @3 ~4"};
  const char* const amounts[] = {"1.23万", "-45.67亿", "8.00万亿", "万1亿"};
  for (const TextFont& f : kTextFonts) {
    HFONT font = MakeTextFont(f);
    std::vector<const char*> all(std::begin(texts), std::end(texts));
    if (f.wide) all.insert(all.end(), std::begin(amounts), std::end(amounts));
    for (const char* text : all) {
      SCOPED_TRACE(std::string(f.face) + " " + std::to_string(f.height) + " " + text);
      const AgainstQt a = DrawnAgainstQt(font, f, text);
      EXPECT_EQ(a.cx, a.qtCx);
      EXPECT_EQ(a.differ, 0);
    }
    DeleteObject(font);
  }
}

// Any other text too, the first time it is written (its glyphs prepared, its pairs not yet
// seen) and every time after (from the glyphs): letters that fonts join or move (f-ligatures,
// kerning pairs), names in Chinese, codes, and the three mixed.
TEST(GdiText, AnyTextIsThePixelsQtDrawsTheFirstTimeAndAfter) {
  const char* const texts[] = {"Korlan", "office fluff ffi", "AV To Wa LT yy", "rn m ij", "IF2406 cu2512",
                               "Tokyo & Wall St.", "a_b|c{d}e\\f'g\"h", "MA5:3520.37 MACD(12,26,9)"};
  const char* const wide[] = {"期货 行情", "沪深300 IF2406", "螺纹钢rb2510", "黄金AU2612 +0.25%",
                              "（全角）“引号”，。", "甲乙丙丁戊己庚辛"};
  for (const TextFont& f : kTextFonts) {
    HFONT font = MakeTextFont(f);
    std::vector<const char*> all(std::begin(texts), std::end(texts));
    if (f.wide) all.insert(all.end(), std::begin(wide), std::end(wide));
    for (int round = 0; round < 3; ++round)
      for (const char* text : all) {
        SCOPED_TRACE(std::string(f.face) + " " + std::to_string(f.height) + " round " + std::to_string(round) + " " + text);
        const AgainstQt a = DrawnAgainstQt(font, f, text);
        EXPECT_EQ(a.cx, a.qtCx);
        EXPECT_EQ(a.differ, 0);
      }
    DeleteObject(font);
  }
}

// Shaped texts are kept per font: the same text in another size is its own, and a
// font made again after its deletion measures and draws as before.
TEST(GdiText, TheSameTextInAnotherFontIsShapedForThatFont) {
  const std::string text = Gbk("期货IF2406");
  struct Drawn {
    LONG cx;
    RECT ink;
  };
  auto drawIn = [&](int height) {
    Surface s(200, 40);
    HFONT font = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0,
                             FF_SWISS, Gbk("宋体").c_str());
    HGDIOBJ old = SelectObject(s.dc(), font);
    SIZE size{};
    GetTextExtentPoint32A(s.dc(), text.c_str(), static_cast<int>(text.size()), &size);
    SetBkMode(s.dc(), TRANSPARENT);
    SetTextColor(s.dc(), kRed);
    TextOutA(s.dc(), 3, 3, text.c_str(), static_cast<int>(text.size()));
    SelectObject(s.dc(), old);
    DeleteObject(font);
    return Drawn{size.cx, s.BoxNot(kWhite)};
  };
  const Drawn small = drawIn(-12), large = drawIn(-20), again = drawIn(-12);
  EXPECT_GT(large.cx, small.cx);
  EXPECT_GT(large.ink.bottom - large.ink.top, small.ink.bottom - small.ink.top);
  EXPECT_EQ(again.cx, small.cx);
  EXPECT_EQ(std::vector<LONG>({again.ink.left, again.ink.top, again.ink.right, again.ink.bottom}),
            std::vector<LONG>({small.ink.left, small.ink.top, small.ink.right, small.ink.bottom}));
}

// A font's lines are found again by their text across the cache's generations: after more
// new texts than two generations hold, every text still measures as Qt measures it, whether its
// line was kept, moved back from the older generation or shaped again. Texts with letters are
// the cache's; figures among them are put together from their glyphs without it.
TEST(GdiText, TextsMeasureTheSameAcrossTheCachesGenerations) {
  Surface s(40, 20);
  HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                           Gbk("宋体").c_str());
  HGDIOBJ old = SelectObject(s.dc(), font);
  QFont q;
  q.setFamilies({QString::fromLatin1(kwin::SubstituteFaceName(Gbk("宋体").c_str())),
                 QStringLiteral("WenQuanYi Micro Hei")});
  q.setPixelSize(13);
  q.setKerning(false);
  q.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics qt(q);
  // Codes and figures of many lengths, and amounts, so that another text's line measures
  // otherwise.
  auto text = [](int i) {
    std::string t = std::to_string(i) + std::string(static_cast<size_t>(i % 7), '1');
    return i % 3 ? "IF" + t : t + ".5万";
  };
  constexpr int kTexts = 15000;
  int wrong = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kTexts; i += pass ? 7 : 1) {
      const std::string gbk = Gbk(text(i).c_str());
      SIZE size{};
      GetTextExtentPoint32A(s.dc(), gbk.c_str(), static_cast<int>(gbk.size()), &size);
      wrong += size.cx != qt.horizontalAdvance(QString::fromStdString(text(i)));
    }
  }
  EXPECT_EQ(wrong, 0);
  SelectObject(s.dc(), old);
  DeleteObject(font);
}

TEST(GdiText, AlignmentPlacesTheCell) {
  const std::string text = Gbk("交易");
  Surface probe(10, 10);
  SIZE size;
  GetTextExtentPoint32A(probe.dc(), text.c_str(), 4, &size);
  TEXTMETRICA tm;
  GetTextMetricsA(probe.dc(), &tm);
  struct Expect {
    UINT align;
    LONG left, top;
  };
  const int x = 100, y = 40;
  const Expect cases[] = {
      {TA_LEFT | TA_TOP, x, y},
      {TA_RIGHT | TA_TOP, x - size.cx, y},
      {TA_CENTER | TA_TOP, x - size.cx / 2, y},
      {TA_LEFT | TA_BOTTOM, x, y - tm.tmHeight},
      {TA_LEFT | TA_BASELINE, x, y - tm.tmAscent},
  };
  for (const Expect& c : cases) {
    SCOPED_TRACE(c.align);
    Surface s(200, 80);
    SetBkColor(s.dc(), kBlue);
    SetTextAlign(s.dc(), c.align);
    TextOutA(s.dc(), x, y, text.c_str(), 4);
    RECT box = s.BoxNot(kWhite);
    EXPECT_EQ(box.left, c.left);
    EXPECT_EQ(box.top, c.top);
  }
}

// A font with an escapement turns the text counter-clockwise about the reference point: at 90
// degrees a line runs upwards from it, as wide as the cell is high; the cell is not filled. An
// upright font of the same face and size, which shares its glyphs, wrote the text first.
TEST(GdiText, EscapementTurnsTheTextAboutTheReferencePoint) {
  const std::string text = "0000";
  Surface s(120, 120);
  HFONT upright = CreateFontA(-22, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "Tahoma");
  HGDIOBJ first = SelectObject(s.dc(), upright);
  TextOutA(s.dc(), 30, 100, text.c_str(), 4);
  SelectObject(s.dc(), first);
  DeleteObject(upright);
  s.Fill(kWhite);
  HFONT font = CreateFontA(-22, 0, 900, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, "Tahoma");
  HGDIOBJ old = SelectObject(s.dc(), font);
  SIZE size;
  GetTextExtentPoint32A(s.dc(), text.c_str(), 4, &size);
  SetBkMode(s.dc(), OPAQUE);
  SetBkColor(s.dc(), kBlue);
  SetTextColor(s.dc(), kBlack);
  ASSERT_TRUE(TextOutA(s.dc(), 30, 100, text.c_str(), 4));
  const RECT box = s.BoxNot(kWhite);
  EXPECT_GE(box.left, 30);
  EXPECT_LE(box.right, 30 + size.cy);
  EXPECT_LE(box.bottom, 101);
  EXPECT_GT(100 - box.top, size.cx - 4);  // the line's length now runs upwards
  EXPECT_EQ(s.Count(kBlue), 0);
  SelectObject(s.dc(), old);
  DeleteObject(font);
}

TEST(GdiText, DrawTextMeasuresAndAligns) {
  Surface s(200, 60);
  const std::string text = Gbk("期货");
  SIZE size;
  GetTextExtentPoint32A(s.dc(), text.c_str(), 4, &size);
  RECT calc{10, 10, 10, 10};
  int h = DrawTextA(s.dc(), text.c_str(), -1, &calc, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(h, size.cy);
  EXPECT_EQ(calc.right, 10 + size.cx);
  EXPECT_EQ(calc.bottom, 10 + size.cy);
  RECT two{0, 0, 0, 0};
  std::string lines = text + "\r\n" + text + text;
  EXPECT_EQ(DrawTextA(s.dc(), lines.c_str(), -1, &two, DT_CALCRECT), 2 * size.cy);
  EXPECT_EQ(two.right, 2 * size.cx);

  SetBkColor(s.dc(), kBlue);  // OPAQUE: the line's cell shows where it went
  RECT r{20, 0, 180, 60};
  DrawTextA(s.dc(), text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT box = s.BoxNot(kWhite);
  EXPECT_EQ(box.left, 20 + (160 - size.cx) / 2);
  EXPECT_EQ(box.top, (60 - size.cy) / 2);
  s.Fill(kWhite);
  DrawTextA(s.dc(), text.c_str(), -1, &r, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
  box = s.BoxNot(kWhite);
  EXPECT_EQ(box.right, 180);
  EXPECT_EQ(box.bottom, 60);
}

// Word-wrapped text: the lines each case must give, checked through the calculated rectangle
// and through the opaque cells of the drawn lines, left, centred and right aligned.
TEST(GdiText, WordBreakWrapsAtBlanksAndBetweenDoubleByteCharacters) {
  Surface probe(10, 10);
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                           Gbk("宋体").c_str());
  HGDIOBJ oldProbe = SelectObject(probe.dc(), font);
  auto extent = [&](const std::string& gbk) {
    SIZE size{};
    GetTextExtentPoint32A(probe.dc(), gbk.c_str(), static_cast<int>(gbk.size()), &size);
    return static_cast<int>(size.cx);
  };
  TEXTMETRICA tm;
  GetTextMetricsA(probe.dc(), &tm);
  const int lineHeight = tm.tmHeight;
  struct Case {
    const char* text;   // UTF-8
    const char* fitsIn; // the box is as wide as this text, plus `extra`
    int extra;
    std::vector<const char*> lines;
  };
  const Case cases[] = {
      {"111 222 333", "111 222", 0, {"111 222", "333"}},
      {"111 222 333", "111 222", -1, {"111", "222", "333"}},
      {"11   22", "11 2", 0, {"11", "22"}},
      {"1234567890", "1234", 0, {"1234", "5678", "90"}},
      {"12 3456789", "1234", 0, {"12", "3456", "789"}},
      {"11\r\n22\n33\r44", "11223344", 0, {"11", "22", "33", "44"}},
      {"11\r\n\r\n22 33", "22", 0, {"11", "", "22", "33"}},
      {"期货期货期货", "期货期", 0, {"期货期", "货期货"}},
      {"期货期货期货", "期货", 3, {"期货", "期货", "期货"}},
      {"IF2406期货合约", "IF2406期", 0, {"IF2406期", "货合约"}},
      {"期货IF2406", "期货IF240", 0, {"期货", "IF2406"}},
      {"期", "", 2, {"期"}},
      {"点击鼠标右键，在弹出的菜单中", "点击鼠标右键，", 1, {"点击鼠标右键，", "在弹出的菜单中"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text = Gbk(c.text);
    const int width = extent(Gbk(c.fitsIn)) + c.extra;
    std::vector<int> widths;
    for (const char* line : c.lines) widths.push_back(extent(Gbk(line)));
    const int widest = *std::max_element(widths.begin(), widths.end());
    const int lines = static_cast<int>(c.lines.size());

    RECT calc{4, 3, 4 + width, 3};
    EXPECT_EQ(DrawTextA(probe.dc(), text.c_str(), -1, &calc, DT_CALCRECT | DT_WORDBREAK),
              lines * lineHeight);
    EXPECT_EQ(calc.left, 4);
    EXPECT_EQ(calc.right, 4 + widest);
    EXPECT_EQ(calc.bottom, 3 + lines * lineHeight);

    for (UINT align : {UINT(DT_LEFT), UINT(DT_CENTER), UINT(DT_RIGHT)}) {
      SCOPED_TRACE(align);
      Surface s(200, 20 + lines * lineHeight);
      HGDIOBJ old = SelectObject(s.dc(), font);
      SetBkMode(s.dc(), OPAQUE);
      SetBkColor(s.dc(), kBlue);
      RECT r{10, 10, 10 + width, 10 + lines * lineHeight};
      DrawTextA(s.dc(), text.c_str(), -1, &r, DT_WORDBREAK | DT_NOCLIP | align);
      for (int k = 0; k < lines; ++k) {
        int left = 10;
        if (align == DT_CENTER) left = 10 + (width - widths[k]) / 2;
        if (align == DT_RIGHT) left = 10 + width - widths[k];
        int row = 10 + k * lineHeight + lineHeight / 2;
        if (widths[k] == 0) {
          EXPECT_EQ(s.At(10 + width / 2, row), kWhite) << "line " << k;
          continue;
        }
        EXPECT_NE(s.At(left, row), kWhite) << "line " << k;
        if (left > 0) { EXPECT_EQ(s.At(left - 1, row), kWhite) << "line " << k; }
        EXPECT_NE(s.At(left + widths[k] - 1, row), kWhite) << "line " << k;
        EXPECT_EQ(s.At(left + widths[k], row), kWhite) << "line " << k;
      }
      EXPECT_EQ(s.BoxNot(kWhite).bottom, 10 + lines * lineHeight);
      SelectObject(s.dc(), old);
    }
  }
  SelectObject(probe.dc(), oldProbe);
  DeleteObject(font);
}

TEST(GdiText, WordBreakClipsUnlessAskedAndEditControlDropsAPartialLastLine) {
  Surface s(200, 80);
  SetBkMode(s.dc(), OPAQUE);
  SetBkColor(s.dc(), kBlue);
  const std::string wide = Gbk("期货");
  SIZE size;
  GetTextExtentPoint32A(s.dc(), wide.c_str(), 4, &size);
  // A character wider than the box still takes its line, clipped to the box unless DT_NOCLIP.
  RECT narrow{10, 10, 13, 10 + 2 * size.cy};
  DrawTextA(s.dc(), wide.c_str(), 4, &narrow, DT_WORDBREAK);
  EXPECT_EQ(s.BoxNot(kWhite).right, 13);
  s.Fill(kWhite);
  DrawTextA(s.dc(), wide.c_str(), 4, &narrow, DT_WORDBREAK | DT_NOCLIP);
  EXPECT_EQ(s.BoxNot(kWhite).right, 10 + size.cx / 2);
  EXPECT_EQ(s.BoxNot(kWhite).bottom, 10 + 2 * size.cy);

  // Two lines in a box one and a half lines high: the second shows cut, or not at all.
  RECT box{10, 10, 10 + size.cx + 2, 10 + size.cy * 3 / 2};
  s.Fill(kWhite);
  EXPECT_EQ(DrawTextA(s.dc(), (wide + wide).c_str(), -1, &box, DT_WORDBREAK), 2 * size.cy);
  EXPECT_EQ(s.BoxNot(kWhite).bottom, box.bottom);
  s.Fill(kWhite);
  DrawTextA(s.dc(), (wide + wide).c_str(), -1, &box, DT_WORDBREAK | DT_EDITCONTROL);
  EXPECT_EQ(s.BoxNot(kWhite).bottom, 10 + size.cy);
}

TEST(GdiFonts, HeightsKeepTheirGdiMeaning) {
  Surface s(10, 10);
  for (int height : {-12, -16, -24, 12, 16, 24}) {
    SCOPED_TRACE(height);
    HFONT f = CreateFontA(height, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0,
                          Gbk("宋体").c_str());
    HGDIOBJ old = SelectObject(s.dc(), f);
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(s.dc(), &tm));
    if (height < 0) {
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height);
    } else {
      EXPECT_LE(tm.tmHeight, height);
      EXPECT_GE(tm.tmHeight, height - 1);
    }
    EXPECT_EQ(tm.tmWeight, FW_BOLD);
    LOGFONTA lf;
    ASSERT_EQ(GetObjectA(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_EQ(lf.lfHeight, height);
    EXPECT_STREQ(lf.lfFaceName, Gbk("宋体").c_str());
    SelectObject(s.dc(), old);
    DeleteObject(f);
  }
}

// A height from a damaged file, up to the extremes of its type, makes a font of the largest size
// the layer makes, never an overflowed one.
TEST(GdiFonts, HeightsBeyondAnyScreenAreCutToTheLargestFont) {
  Surface s(10, 10);
  for (LONG height : {std::numeric_limits<LONG>::min(), -5000, 5000, std::numeric_limits<LONG>::max()}) {
    SCOPED_TRACE(height);
    HFONT f = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "arial");
    HGDIOBJ old = SelectObject(s.dc(), f);
    TEXTMETRICA tm;
    ASSERT_TRUE(GetTextMetricsA(s.dc(), &tm));
    if (height < 0) EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 4096);
    else EXPECT_LE(tm.tmHeight, 4096);
    EXPECT_GT(tm.tmHeight, 4000);
    SelectObject(s.dc(), old);
    DeleteObject(f);
  }
}

// Each face the forms name goes to a metric-compatible installed family, and that family is
// the one Qt draws with, not a silent fallback: text measures as the family's own metrics.
TEST(GdiFonts, FacesMapToInstalledMetricCompatibleFamilies) {
  struct Face {
    const char* utf8;
    const char* family;
  };
  const Face faces[] = {{"宋体", "WenQuanYi Micro Hei"},       {"黑体", "WenQuanYi Micro Hei"},
                        {"楷体", "WenQuanYi Micro Hei"},       {"隶书", "WenQuanYi Micro Hei"},
                        {"新宋体", "WenQuanYi Micro Hei Mono"}, {"arial", "Liberation Sans"},
                        {"Tahoma", "Liberation Sans"},          {"MS Sans Serif", "Liberation Sans"},
                        {"System", "Liberation Sans"},          {"Times New Roman", "Liberation Serif"},
                        {"Courier New", "Liberation Mono"},     {"Courier", "Liberation Mono"},
                        {"Fixedsys", "Liberation Mono"},        {"No Such Face", "WenQuanYi Micro Hei"}};
  Surface s(10, 10);
  const std::string sample = "07:30 Wi";
  for (const Face& f : faces) {
    SCOPED_TRACE(f.utf8);
    EXPECT_STREQ(kwin::SubstituteFaceName(Gbk(f.utf8).c_str()), f.family);
    QFont q(QString::fromLatin1(f.family));
    q.setPixelSize(16);
    q.setKerning(false);
    EXPECT_EQ(QFontInfo(q).family(), QString::fromLatin1(f.family)) << "the family is not installed";
    HFONT font = CreateFontA(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                             Gbk(f.utf8).c_str());
    HGDIOBJ old = SelectObject(s.dc(), font);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32A(s.dc(), sample.c_str(), static_cast<int>(sample.size()), &size));
    EXPECT_EQ(size.cx, QFontMetrics(q).horizontalAdvance(QString::fromLatin1(sample.c_str())));
    SelectObject(s.dc(), old);
    DeleteObject(font);
  }
  // Arial's own widths: the clock's "07:30" in the status bar's 16-pixel cell fits 35 pixels.
  HFONT clock = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ old = SelectObject(s.dc(), clock);
  SIZE size{};
  ASSERT_TRUE(GetTextExtentPoint32A(s.dc(), "07:30", 5, &size));
  EXPECT_LE(size.cx, 35);
  SelectObject(s.dc(), old);
  DeleteObject(clock);
}

// Fonts made afresh for every paint share what their description resolves to: a font that
// differs in one field still measures and draws as its own, and deleting one of two fonts of the
// same description leaves the other drawing as before.
TEST(GdiFonts, FontsDescribedAlikeShareOnlyWhatTheyHaveAlike) {
  LOGFONTA base{};
  base.lfHeight = -14;
  base.lfWeight = FW_NORMAL;
  base.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(base.lfFaceName, "Arial");
  const std::string text = Gbk("IF2406 3520.4万");
  struct Drawn {
    SIZE size;
    std::vector<COLORREF> pixels;
    bool operator==(const Drawn& o) const {
      return size.cx == o.size.cx && size.cy == o.size.cy && pixels == o.pixels;
    }
  };
  auto drawWith = [&](HFONT font) {
    Surface s(160, 40);
    HGDIOBJ old = SelectObject(s.dc(), font);
    Drawn d{};
    GetTextExtentPoint32A(s.dc(), text.c_str(), static_cast<int>(text.size()), &d.size);
    SetBkMode(s.dc(), TRANSPARENT);
    TextOutA(s.dc(), 4, 4, text.c_str(), static_cast<int>(text.size()));
    d.pixels = s.Pixels();
    SelectObject(s.dc(), old);
    return d;
  };
  auto draw = [&](const LOGFONTA& lf) {
    HFONT font = CreateFontIndirectA(&lf);
    Drawn d = drawWith(font);
    DeleteObject(font);
    return d;
  };
  const Drawn plain = draw(base);
  struct Variant {
    const char* field;
    std::function<void(LOGFONTA&)> change;
  };
  const Variant variants[] = {
      {"height", [](LOGFONTA& lf) { lf.lfHeight = -16; }},
      {"cell height", [](LOGFONTA& lf) { lf.lfHeight = 14; }},
      {"weight", [](LOGFONTA& lf) { lf.lfWeight = FW_BOLD; }},
      {"italic", [](LOGFONTA& lf) { lf.lfItalic = 1; }},
      {"underline", [](LOGFONTA& lf) { lf.lfUnderline = 1; }},
      {"strike-out", [](LOGFONTA& lf) { lf.lfStrikeOut = 1; }},
      {"face", [](LOGFONTA& lf) { std::strcpy(lf.lfFaceName, "Courier New"); }},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.field);
    LOGFONTA lf = base;
    v.change(lf);
    const Drawn changed = draw(lf);
    EXPECT_FALSE(changed == plain);
    EXPECT_TRUE(draw(lf) == changed);
    EXPECT_TRUE(draw(base) == plain);
  }
  // Bytes after the face's end are no part of it.
  LOGFONTA padded = base;
  std::memset(padded.lfFaceName + 6, 'x', LF_FACESIZE - 7);
  EXPECT_TRUE(draw(padded) == plain);

  HFONT first = CreateFontIndirectA(&base), second = CreateFontIndirectA(&base);
  EXPECT_TRUE(drawWith(first) == plain);
  EXPECT_TRUE(DeleteObject(first));
  EXPECT_TRUE(drawWith(second) == plain);
  DeleteObject(second);
}

TEST(GdiHandles, StaleAndWrongKindHandlesAreRefused) {
  HDC dc = CreateCompatibleDC(nullptr);
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  ASSERT_TRUE(DeleteDC(dc));
  SetLastError(0);
  EXPECT_FALSE(LineTo(dc, 1, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
  EXPECT_EQ(SelectObject(dc, pen), nullptr);
  EXPECT_FALSE(DeleteDC(dc));
  // A new DC may reuse the slot; the old handle still does not name it.
  HDC again = CreateCompatibleDC(nullptr);
  EXPECT_NE(again, dc);
  EXPECT_FALSE(MoveToEx(dc, 0, 0, nullptr));
  // Objects of the wrong kind.
  EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(pen)));
  EXPECT_EQ(SetBkMode(reinterpret_cast<HDC>(pen), OPAQUE), 0);
  EXPECT_FALSE(DeleteObject(again));
  // A deleted pen cannot be selected; stock objects survive DeleteObject.
  ASSERT_TRUE(DeleteObject(pen));
  EXPECT_EQ(SelectObject(again, pen), nullptr);
  EXPECT_FALSE(DeleteObject(pen));
  HGDIOBJ black = GetStockObject(BLACK_PEN);
  EXPECT_TRUE(DeleteObject(black));
  EXPECT_NE(SelectObject(again, black), nullptr);
  DeleteDC(again);
}

TEST(GdiHandles, ABitmapIsSelectedIntoOneDcAndOutlivesItsHandle) {
  Surface s(4, 4);
  HDC a = CreateCompatibleDC(s.dc()), b = CreateCompatibleDC(s.dc());
  HBITMAP bm = CreateCompatibleBitmap(s.dc(), 3, 3);
  HGDIOBJ oldA = SelectObject(a, bm);
  ASSERT_NE(oldA, nullptr);
  EXPECT_EQ(SelectObject(b, bm), nullptr);
  // Deleted while selected: the handle goes, the DC still draws on the bitmap.
  EXPECT_TRUE(DeleteObject(bm));
  EXPECT_EQ(SetPixel(a, 1, 1, kRed), kRed);
  EXPECT_EQ(GetPixel(a, 1, 1), kRed);
  EXPECT_EQ(GetPixel(a, 3, 3), CLR_INVALID);
  SelectObject(a, oldA);
  DeleteDC(a);
  DeleteDC(b);
}

TEST(GdiScreen, NoScreenDcOffscreen) {
  SetLastError(0);
  EXPECT_EQ(GetDC(nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

}  // namespace

namespace {

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A window of 40 x 30 that is never shown: its backing image exists, no paint event runs.
class TestWindow {
 public:
  TestWindow() {
    static const bool registered = [] {
      WNDCLASSA wc{};
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "GdiTestWindow";
      return RegisterClassA(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    hwnd_ = CreateWindowExA(0, "GdiTestWindow", "", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr,
                            nullptr, nullptr);
  }
  ~TestWindow() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  COLORREF At(int x, int y) const {
    QImage* img = kwin::BackingImage(hwnd_);
    QRgb p = img->pixel(x, y);
    return RGB(qRed(p), qGreen(p), qBlue(p));
  }

 private:
  HWND hwnd_;
};

TEST(GdiWindow, BeginPaintClipsToTheUpdateRegionAndValidatesIt) {
  TestWindow w;
  ASSERT_NE(w.hwnd(), nullptr);
  HDC dc = GetDC(w.hwnd());
  ASSERT_NE(dc, nullptr);
  RECT all{0, 0, 40, 30};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(ReleaseDC(w.hwnd(), dc), 1);
  EXPECT_EQ(w.At(39, 29), kWhite);

  ValidateRect(w.hwnd(), nullptr);
  RECT dirty{5, 6, 15, 12};
  InvalidateRect(w.hwnd(), &dirty, FALSE);
  PAINTSTRUCT ps;
  HDC pdc = BeginPaint(w.hwnd(), &ps);
  ASSERT_NE(pdc, nullptr);
  EXPECT_EQ(ps.rcPaint.left, 5);
  EXPECT_EQ(ps.rcPaint.top, 6);
  EXPECT_EQ(ps.rcPaint.right, 15);
  EXPECT_EQ(ps.rcPaint.bottom, 12);
  FillRect(pdc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_TRUE(EndPaint(w.hwnd(), &ps));
  EXPECT_EQ(w.At(5, 6), kBlack);
  EXPECT_EQ(w.At(14, 11), kBlack);
  EXPECT_EQ(w.At(15, 11), kWhite);
  EXPECT_EQ(w.At(4, 6), kWhite);
  RECT left;
  EXPECT_FALSE(GetUpdateRect(w.hwnd(), &left, FALSE));  // validated
  // The paint DC is gone with EndPaint; a window DC outlives nothing either.
  EXPECT_EQ(GetPixel(pdc, 6, 7), CLR_INVALID);
  EXPECT_EQ(GetPixel(dc, 6, 7), CLR_INVALID);
}

TEST(GdiWindow, ABitmapOverTheWindowDrawsItsPictureUntilAResizeMovesIt) {
  TestWindow w;
  ASSERT_NE(w.hwnd(), nullptr);
  void* bits = nullptr;
  int stride = 0;
  EXPECT_EQ(CreateWindowBitmap(w.hwnd(), 41, 30, &bits, &stride), nullptr);
  HBITMAP b = CreateWindowBitmap(w.hwnd(), 40, 30, &bits, &stride);
  ASSERT_NE(b, nullptr);
  HDC dc = GetDC(w.hwnd());
  RECT all{0, 0, 40, 30};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ReleaseDC(w.hwnd(), dc);
  const UINT before = WindowDrawCount(w.hwnd());
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, b);
  // Through a memory DC and through the bytes, top-down: the window's picture, not counted.
  RECT r{2, 3, 6, 5};
  FillRect(mem, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  static_cast<uint32_t*>(bits)[(stride / 4) * 7 + 9] = 0xFF000000u;
  EXPECT_EQ(w.At(2, 3), kBlack);
  EXPECT_EQ(w.At(6, 3), kWhite);
  EXPECT_EQ(w.At(9, 7), kBlack);
  EXPECT_EQ(GetPixel(mem, 9, 7), kBlack);
  EXPECT_EQ(WindowDrawCount(w.hwnd()), before);
  // Put back where it lies, on the window's own DC: the same pixels, counted as drawn; one pixel
  // further on, a copy of what was there.
  dc = GetDC(w.hwnd());
  EXPECT_TRUE(BitBlt(dc, 0, 0, 40, 30, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(w.At(2, 3), kBlack);
  EXPECT_EQ(w.At(6, 3), kWhite);
  EXPECT_EQ(WindowDrawCount(w.hwnd()), before + 1);
  EXPECT_TRUE(BitBlt(dc, 1, 0, 39, 30, mem, 0, 0, SRCCOPY));
  EXPECT_EQ(w.At(6, 3), kBlack);
  EXPECT_EQ(w.At(7, 3), kWhite);
  EXPECT_EQ(w.At(10, 7), kBlack);
  ReleaseDC(w.hwnd(), dc);
  EXPECT_TRUE(WindowBitmapCurrent(b));
  // A resize moves the picture: the bitmap draws nothing any more.
  ASSERT_TRUE(SetWindowPos(w.hwnd(), nullptr, 0, 0, 50, 30, SWP_NOMOVE | SWP_NOZORDER));
  ASSERT_EQ(kwin::BackingImage(w.hwnd())->width(), 50);
  EXPECT_FALSE(WindowBitmapCurrent(b));
  RECT wide{0, 10, 40, 20};
  FillRect(mem, &wide, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(w.At(20, 15), kWhite);
  EXPECT_EQ(GetPixel(mem, 20, 15), CLR_INVALID);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(b);
}

TEST(GdiWindow, DestroyedWindowGivesNoDc) {
  HWND gone;
  {
    TestWindow w;
    gone = w.hwnd();
  }
  EXPECT_EQ(GetDC(gone), nullptr);
  PAINTSTRUCT ps;
  EXPECT_EQ(BeginPaint(gone, &ps), nullptr);
}

}  // namespace

// ---- Span drawing against the per-pixel reference ----

namespace {

// Draws a random program of calls (shapes, lines, fills, blits, text, with random raster
// operations, pens, brushes, origins) into a DC; the same seed gives the same calls.
class RandomProgram {
 public:
  explicit RandomProgram(uint32_t seed) : seed_(seed) {}

  // `src` is a second DC to blit from (may be the target itself).
  void Run(HDC dc, HDC src, int w, int h, int steps) {
    std::vector<HGDIOBJ> made;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    for (int i = 0; i < steps; ++i) {
      auto X = [&] { return Range(-8, w + 8); };
      auto Y = [&] { return Range(-8, h + 8); };
      switch (Range(0, 17)) {
        case 0: SetROP2(dc, Range(R2_BLACK, R2_WHITE + 1)); break;
        case 1: {
          static const int styles[] = {PS_SOLID, PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_NULL};
          HPEN pen = CreatePen(styles[Range(0, 6)], Range(0, 5), Color());
          made.push_back(pen);
          SelectObject(dc, pen);
          break;
        }
        case 2: {
          HBRUSH brush = Range(0, 4) ? CreateSolidBrush(Color())
                                     : static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
          made.push_back(brush);
          SelectObject(dc, brush);
          break;
        }
        case 3:
          SetBkMode(dc, Range(0, 2) ? OPAQUE : TRANSPARENT);
          SetBkColor(dc, Color());
          SetTextColor(dc, Color());
          break;
        case 4: SetViewportOrgEx(dc, Range(-6, 7), Range(-6, 7), nullptr); break;
        case 5:
        case 6: Rectangle(dc, X(), Y(), X(), Y()); break;
        case 7: Ellipse(dc, X(), Y(), X(), Y()); break;
        case 8: {
          POINT pts[5];
          int n = Range(2, 6);
          for (int k = 0; k < n; ++k) pts[k] = {X(), Y()};
          if (Range(0, 2)) Polygon(dc, pts, n);
          else Polyline(dc, pts, n);
          break;
        }
        case 9:
        case 10: {
          // Horizontal (the span path), vertical or any.
          const int x0 = X(), y0 = Y(), kind = Range(0, 3);
          MoveToEx(dc, x0, y0, nullptr);
          LineTo(dc, kind == 1 ? x0 : X(), kind == 0 ? y0 : Y());
          break;
        }
        case 11: {
          RECT r{X(), Y(), X(), Y()};
          HBRUSH b = CreateSolidBrush(Color());
          if (Range(0, 2)) FillRect(dc, &r, b);
          else FrameRect(dc, &r, b);
          DeleteObject(b);
          break;
        }
        case 12: SetPixel(dc, X(), Y(), Color()); break;
        case 13:
        case 14: {
          static const DWORD rops[] = {SRCCOPY,  SRCCOPY,    SRCPAINT,    SRCAND,    SRCINVERT,
                                       SRCERASE, NOTSRCCOPY, NOTSRCERASE, MERGECOPY, MERGEPAINT,
                                       PATCOPY,  PATPAINT,   PATINVERT,   DSTINVERT, BLACKNESS,
                                       WHITENESS};
          DWORD rop = rops[Range(0, 16)];
          BitBlt(dc, X(), Y(), Range(-2, w), Range(-2, h), Range(0, 3) ? src : dc, X(), Y(), rop);
          break;
        }
        case 15: {
          char text[8];
          int n = Range(1, 7);
          for (int k = 0; k < n; ++k) text[k] = static_cast<char>(Range('A', 'z'));
          static const UINT aligns[] = {TA_LEFT | TA_TOP, TA_RIGHT | TA_BASELINE,
                                        TA_CENTER | TA_BOTTOM};
          SetTextAlign(dc, aligns[Range(0, 3)]);
          TextOutA(dc, X(), Y(), text, n);
          break;
        }
        case 16: {
          RECT r{X(), Y(), X(), Y()};
          DrawTextA(dc, "Ab&c\nxy", -1, &r, Range(0, 2) ? DT_CENTER : DT_RIGHT | DT_NOCLIP);
          break;
        }
      }
    }
    SetViewportOrgEx(dc, 0, 0, nullptr);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    for (HGDIOBJ o : made) DeleteObject(o);
  }

 private:
  int Range(int lo, int hi) {  // [lo, hi)
    seed_ = seed_ * 1103515245u + 12345u;
    return lo + static_cast<int>((seed_ >> 8) % static_cast<uint32_t>(hi - lo));
  }
  COLORREF Color() {
    static const COLORREF palette[] = {RGB(255, 255, 255), 0, RGB(255, 0, 0), RGB(0, 0, 255),
                                       RGB(0x3C, 0xAA, 0x0F)};
    if (Range(0, 3)) return palette[Range(0, 5)];
    return RGB(Range(0, 256), Range(0, 256), Range(0, 256));
  }
  uint32_t seed_;
};

// A memory DC on a DIB section or a compatible bitmap, with its bytes where they can be seen.
class Target {
 public:
  Target(int bits, int w, int h, bool bottomUp) : w_(w), h_(h) {
    dc_ = CreateCompatibleDC(nullptr);
    if (bits == 0) {
      bitmap_ = CreateCompatibleBitmap(dc_, w, h);
    } else {
      BITMAPINFO bi{};
      bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, bottomUp ? h : -h, 1, static_cast<WORD>(bits),
                      BI_RGB, 0, 0, 0, 0, 0};
      void* raw = nullptr;
      bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, &raw, nullptr, 0);
      bits_ = static_cast<uint8_t*>(raw);
      bytes_ = static_cast<size_t>(((w * bits + 31) / 32) * 4) * h;
    }
    old_ = SelectObject(dc_, bitmap_);
  }
  ~Target() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  // The bytes of a DIB, else the pixels as GetPixel gives them.
  std::vector<uint8_t> Contents() const {
    if (bits_) return std::vector<uint8_t>(bits_, bits_ + bytes_);
    std::vector<uint8_t> v;
    for (int y = 0; y < h_; ++y)
      for (int x = 0; x < w_; ++x) {
        COLORREF c = GetPixel(dc_, x, y);
        v.insert(v.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
      }
    return v;
  }

 private:
  int w_, h_;
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
  uint8_t* bits_ = nullptr;
  size_t bytes_ = 0;
};

struct ReferenceOff {
  ~ReferenceOff() { kwin::testing::SetReferenceDrawing(false); }
};

TEST(GdiSpans, DrawWhatThePerPixelReferenceDraws) {
  ReferenceOff guard;
  struct Kind {
    const char* name;
    int bits;  // 0: a compatible bitmap
    bool bottomUp;
  };
  const Kind kinds[] = {{"compatible bitmap", 0, false}, {"24-bit bottom-up DIB", 24, true},
                        {"24-bit top-down DIB", 24, false}, {"32-bit bottom-up DIB", 32, true}};
  const int w = 37, h = 29;
  for (const Kind& k : kinds) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      SCOPED_TRACE(::testing::Message() << k.name << ", seed " << seed);
      std::vector<uint8_t> result[2];
      for (int reference = 0; reference < 2; ++reference) {
        kwin::testing::SetReferenceDrawing(reference != 0);
        Target target(k.bits, w, h, k.bottomUp), source(seed % 2 ? 24 : 0, w, h, true);
        RandomProgram(seed * 7919).Run(source.dc(), source.dc(), w, h, 12);
        RandomProgram(seed).Run(target.dc(), source.dc(), w, h, 40);
        result[reference] = target.Contents();
      }
      ASSERT_EQ(result[0], result[1]);
    }
  }
}

// Through a window's update region: several clip rectangles, and the drawn area reported.
TEST(GdiSpans, ClippedWindowDrawingMatchesTheReference) {
  ReferenceOff guard;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::vector<uint8_t> result[2];
    for (int reference = 0; reference < 2; ++reference) {
      kwin::testing::SetReferenceDrawing(reference != 0);
      TestWindow win;
      ASSERT_NE(win.hwnd(), nullptr);
      HDC whole = GetDC(win.hwnd());
      RECT all{0, 0, 40, 30};
      FillRect(whole, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      ReleaseDC(win.hwnd(), whole);
      ValidateRect(win.hwnd(), nullptr);
      uint32_t s = seed;
      for (int i = 0; i < 3; ++i) {
        s = s * 1103515245u + 12345u;
        int l = (s >> 8) % 30, t = (s >> 16) % 22;
        RECT r{l, t, l + 3 + static_cast<int>((s >> 4) % 12), t + 2 + static_cast<int>((s >> 12) % 9)};
        InvalidateRect(win.hwnd(), &r, FALSE);
      }
      Target source(24, 40, 30, true);
      RandomProgram(seed * 31).Run(source.dc(), source.dc(), 40, 30, 10);
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(win.hwnd(), &ps);
      ASSERT_NE(dc, nullptr);
      RandomProgram(seed).Run(dc, source.dc(), 40, 30, 40);
      EndPaint(win.hwnd(), &ps);
      const QImage* img = kwin::BackingImage(win.hwnd());
      result[reference].assign(img->constBits(), img->constBits() + img->sizeInBytes());
    }
    ASSERT_EQ(result[0], result[1]);
  }
}

// Text goes straight into the rows only where nothing cuts it; clipped, partly outside the
// image, in a 24-bit or bottom-up DIB or in the reference drawing it goes point by point. Both
// give the same pixels, and the raster operation does not touch text.
TEST(GdiSpans, TextMatchesTheReferenceWhereverItIsCut) {
  ReferenceOff guard;
  struct Case {
    const char* name;
    int bits;  // 0: a compatible bitmap
    bool bottomUp;
    std::function<void(HDC)> setup;
  };
  const Case cases[] = {
      {"unclipped", 0, false, [](HDC) {}},
      {"XOR raster operation", 0, false, [](HDC dc) { SetROP2(dc, R2_XORPEN); }},
      {"clip through the text", 0, false, [](HDC dc) { IntersectClipRect(dc, 11, 7, 61, 19); }},
      {"clip of two rectangles", 0, false, [](HDC dc) { ExcludeClipRect(dc, 30, 0, 33, 40); }},
      {"partly outside", 0, false, [](HDC dc) { SetViewportOrgEx(dc, -9, -6, nullptr); }},
      {"24-bit bottom-up DIB", 24, true, [](HDC) {}},
      {"24-bit top-down DIB", 24, false, [](HDC) {}},
      {"32-bit bottom-up DIB", 32, true, [](HDC) {}},
  };
  const std::string face = Gbk("宋体"), cjk = Gbk("期货IF2406"), latin = "Korlan 3520.00",
                    figures = Gbk("-3520.37万");
  auto draw = [&](HDC dc) {
    HFONT plain = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                              face.c_str());
    HFONT slanted = CreateFontA(-15, 0, 0, 0, FW_BOLD, 1, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                                face.c_str());
    HGDIOBJ old = SelectObject(dc, plain);
    SetBkColor(dc, RGB(0, 0, 160));
    SetTextColor(dc, RGB(255, 255, 0));
    TextOutA(dc, 2, 2, cjk.c_str(), static_cast<int>(cjk.size()));
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_RIGHT | TA_TOP);
    TextOutA(dc, 88, 16, latin.c_str(), static_cast<int>(latin.size()));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    TextOutA(dc, 4, 9, figures.c_str(), static_cast<int>(figures.size()));  // put together
    SelectObject(dc, slanted);
    SetTextColor(dc, RGB(255, 80, 80));
    TextOutA(dc, 40, 1, cjk.c_str(), static_cast<int>(cjk.size()));
    RECT narrow{5, 24, 50, 40};  // narrower than the text: DrawTextA clips it, and its cell
    SetBkMode(dc, OPAQUE);
    DrawTextA(dc, latin.c_str(), -1, &narrow, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    SetBkMode(dc, TRANSPARENT);
    RECT elided{52, 24, 90, 40};
    DrawTextA(dc, latin.c_str(), -1, &elided, DT_LEFT | DT_SINGLELINE | DT_END_ELLIPSIS);
    SelectObject(dc, old);
    DeleteObject(plain);
    DeleteObject(slanted);
  };
  const int w = 90, h = 40;
  std::vector<uint8_t> unclipped;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> result[2];
    for (int reference = 0; reference < 2; ++reference) {
      kwin::testing::SetReferenceDrawing(reference != 0);
      Target target(c.bits, w, h, c.bottomUp);
      RECT all{0, 0, w, h};
      FillRect(target.dc(), &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
      c.setup(target.dc());
      draw(target.dc());
      result[reference] = target.Contents();
    }
    ASSERT_EQ(result[0], result[1]);
    if (unclipped.empty()) unclipped = result[0];
    if (std::string(c.name) == "XOR raster operation") { EXPECT_EQ(result[0], unclipped); }
  }
  // Not an empty picture: the text is there in its colours.
  EXPECT_GT(std::count(unclipped.begin(), unclipped.end(), 255), 60);
}

}  // namespace

// ---- The program's clip ----

namespace {

// Each case clips a 12 x 10 white surface, fills everything red and reports what turned red.
TEST(GdiClip, DrawingStaysInsideTheClip) {
  struct Case {
    const char* name;
    std::function<int(HDC)> clip;  // the last clip call's result
    int kind;
    RECT painted;     // bounding box of the red pixels
    RECT clipBox;     // GetClipBox, logical
    POINT whiteInside;  // a pixel inside `painted` that stays white ({-1, -1}: none)
  };
  const Case cases[] = {
      {"intersect", [](HDC dc) { return IntersectClipRect(dc, 2, 3, 8, 9); }, SIMPLEREGION,
       {2, 3, 8, 9}, {2, 3, 8, 9}, {-1, -1}},
      {"two intersections meet",
       [](HDC dc) {
         IntersectClipRect(dc, 2, 2, 10, 10);
         return IntersectClipRect(dc, 5, 0, 20, 6);
       },
       SIMPLEREGION, {5, 2, 10, 6}, {5, 2, 10, 6}, {-1, -1}},
      {"rectangle given right to left", [](HDC dc) { return IntersectClipRect(dc, 8, 9, 2, 3); },
       SIMPLEREGION, {2, 3, 8, 9}, {2, 3, 8, 9}, {-1, -1}},
      {"logical rectangle under a viewport origin",
       [](HDC dc) {
         SetViewportOrgEx(dc, 3, 4, nullptr);
         return IntersectClipRect(dc, 0, 0, 4, 4);
       },
       SIMPLEREGION, {3, 4, 7, 8}, {0, 0, 4, 4}, {-1, -1}},
      {"exclude a band from the whole surface",
       [](HDC dc) { return ExcludeClipRect(dc, 0, 0, 12, 5); }, SIMPLEREGION, {0, 5, 12, 10},
       {0, 5, 12, 10}, {-1, -1}},
      {"exclude a hole", [](HDC dc) { return ExcludeClipRect(dc, 3, 3, 7, 7); }, COMPLEXREGION,
       {0, 0, 12, 10}, {0, 0, 12, 10}, {5, 5}},
      {"region selected, then deleted: the clip is a copy",
       [](HDC dc) {
         HRGN r = CreateRectRgn(1, 1, 4, 4);
         int kind = SelectClipRgn(dc, r);
         DeleteObject(r);
         return kind;
       },
       SIMPLEREGION, {1, 1, 4, 4}, {1, 1, 4, 4}, {-1, -1}},
      {"region through SelectObject",
       [](HDC dc) {
         RECT box{6, 0, 12, 2};
         HRGN r = CreateRectRgnIndirect(&box);
         int kind = static_cast<int>(reinterpret_cast<intptr_t>(SelectObject(dc, r)));
         DeleteObject(r);
         return kind;
       },
       SIMPLEREGION, {6, 0, 12, 2}, {6, 0, 12, 2}, {-1, -1}},
      {"SelectClipRgn(NULL) removes the clip",
       [](HDC dc) {
         IntersectClipRect(dc, 1, 1, 2, 2);
         return SelectClipRgn(dc, nullptr);
       },
       SIMPLEREGION, {0, 0, 12, 10}, {0, 0, 12, 10}, {-1, -1}},
      {"disjoint rectangles leave nothing",
       [](HDC dc) {
         IntersectClipRect(dc, 0, 0, 3, 3);
         return IntersectClipRect(dc, 5, 5, 9, 9);
       },
       NULLREGION, {12, 10, 0, 0}, {0, 0, 0, 0}, {-1, -1}},
      {"RestoreDC brings the saved clip back",
       [](HDC dc) {
         IntersectClipRect(dc, 0, 0, 6, 6);
         SaveDC(dc);
         IntersectClipRect(dc, 0, 0, 2, 2);
         RestoreDC(dc, -1);
         RECT box;
         return GetClipBox(dc, &box);
       },
       SIMPLEREGION, {0, 0, 6, 6}, {0, 0, 6, 6}, {-1, -1}},
      {"RestoreDC to before any clip", [](HDC dc) {
         SaveDC(dc);
         ExcludeClipRect(dc, 0, 0, 12, 10);
         RestoreDC(dc, -1);
         RECT box;
         return GetClipBox(dc, &box);
       },
       SIMPLEREGION, {0, 0, 12, 10}, {0, 0, 12, 10}, {-1, -1}},
  };
  const COLORREF red = RGB(255, 0, 0), white = RGB(255, 255, 255);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Surface s(12, 10);
    EXPECT_EQ(c.clip(s.dc()), c.kind);
    RECT box{-1, -1, -1, -1};
    EXPECT_EQ(GetClipBox(s.dc(), &box), c.kind);
    EXPECT_EQ(box.left, c.clipBox.left);
    EXPECT_EQ(box.top, c.clipBox.top);
    EXPECT_EQ(box.right, c.clipBox.right);
    EXPECT_EQ(box.bottom, c.clipBox.bottom);
    POINT org;
    GetViewportOrgEx(s.dc(), &org);
    HBRUSH b = CreateSolidBrush(red);
    RECT all{-org.x, -org.y, 12 - org.x, 10 - org.y};
    FillRect(s.dc(), &all, b);
    DeleteObject(b);
    SetViewportOrgEx(s.dc(), 0, 0, nullptr);
    SelectClipRgn(s.dc(), nullptr);
    RECT got = s.BoxNot(white);
    EXPECT_EQ(got.left, c.painted.left);
    EXPECT_EQ(got.top, c.painted.top);
    EXPECT_EQ(got.right, c.painted.right);
    EXPECT_EQ(got.bottom, c.painted.bottom);
    if (c.whiteInside.x >= 0) { EXPECT_EQ(s.At(c.whiteInside.x, c.whiteInside.y), white); }
  }
}

TEST(GdiClip, BadHandlesAreRefused) {
  Surface s(4, 4);
  RECT box;
  EXPECT_EQ(GetClipBox(nullptr, &box), RGN_ERROR);
  EXPECT_EQ(IntersectClipRect(nullptr, 0, 0, 1, 1), RGN_ERROR);
  HBRUSH brush = CreateSolidBrush(0);
  EXPECT_EQ(SelectClipRgn(s.dc(), reinterpret_cast<HRGN>(brush)), RGN_ERROR);
  DeleteObject(brush);
  HRGN r = CreateRectRgn(0, 0, 2, 2);
  EXPECT_TRUE(DeleteObject(r));
  EXPECT_EQ(SelectClipRgn(s.dc(), r), RGN_ERROR);  // deleted
  EXPECT_EQ(GetClipBox(s.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 4);
}

// Every kind of drawing under a clip with a hole: the row and span paths draw what the
// per-pixel reference draws, and nothing outside the clip changes.
TEST(GdiClip, ClippedSpansMatchTheReferenceAndSpareTheOutside) {
  ReferenceOff guard;
  const int w = 37, h = 29;
  for (uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::vector<uint8_t> result[2];
    for (int reference = 0; reference < 2; ++reference) {
      kwin::testing::SetReferenceDrawing(reference != 0);
      Target target(24, w, h, true), source(24, w, h, true);
      RandomProgram(seed * 7919).Run(source.dc(), source.dc(), w, h, 12);
      std::vector<uint8_t> before = target.Contents();
      IntersectClipRect(target.dc(), 3, 2, 31, 25);
      ExcludeClipRect(target.dc(), 10, 8, 20, 15);
      RandomProgram(seed).Run(target.dc(), source.dc(), w, h, 40);
      SelectClipRgn(target.dc(), nullptr);
      result[reference] = target.Contents();
      // Bottom-up 24-bit rows of 112 bytes (37 * 3 padded): row r holds picture row h - 1 - r.
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          bool inside = x >= 3 && x < 31 && y >= 2 && y < 25 && !(x >= 10 && x < 20 && y >= 8 && y < 15);
          if (inside) continue;
          size_t at = static_cast<size_t>(h - 1 - y) * 112 + static_cast<size_t>(x) * 3;
          ASSERT_TRUE(std::equal(before.begin() + at, before.begin() + at + 3, result[reference].begin() + at))
              << "pixel " << x << "," << y;
        }
    }
    ASSERT_EQ(result[0], result[1]);
  }
}

}  // namespace
