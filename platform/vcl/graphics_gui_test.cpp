/*
 * Checks colours, fonts, canvases, bitmaps and pictures by running them against real DCs and
 * comparing exact pixels and property values. Drawing goes in through a TCanvas and is usually
 * read back with PixelAt, which looks at the bitmap's bits instead of asking the DC, so a fault in
 * one path is not hidden by the other. The canvas keeps its pen, brush and font between calls, so
 * the steps of a test build on each other and cannot be reordered freely. File tests write into a
 * temporary tree and reach it through Windows paths.
 */
#include "platform/vcl/graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/testing/temp_tree.h"
#include "platform/win32/window.h"

namespace {

// COLORREFs hold 0x00BBGGRR, so kRed is 0x0000FF, the same number as clRed; PixelAt results
// compare with these directly.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);

// A white bitmap of the size.
std::unique_ptr<TBitmap> White(int w, int h, TPixelFormat format = pf24bit) {
  // No fill is needed because pixels that SetSize adds start white. The tests that expect an
  // untouched kWhite background depend on that rule.
  auto b = std::make_unique<TBitmap>();
  b->SetPixelFormat(format);
  b->SetSize(w, h);
  return b;
}

TEST(ColorTest, SystemColoursResolveAndPlainOnesPassThrough) {
  // clNone and clDefault need their own handling in ColorToRGB. Keeping just the low 24 bits would
  // swap the expected results: 0x1FFFFFFF would become white and 0x20000000 black.
  struct Case {
    TColor color;
    COLORREF rgb;
  } cases[] = {
      {clRed, kRed},          {clBlue, kBlue},
      {clBtnFace, RGB(212, 208, 200)}, {clWindow, kWhite},
      {clWindowText, 0},      {clHighlight, RGB(10, 36, 106)},
      {clNone, 0},            {clDefault, kWhite},
      {static_cast<TColor>(RGB(68, 68, 68)), RGB(68, 68, 68)},
  };
  for (const Case& c : cases) EXPECT_EQ(ColorToRGB(c.color), c.rgb) << std::hex << c.color;
  // Indexes below and above the table must give 0 and not read outside it.
  EXPECT_EQ(GetSysColor(-1), 0u);
  EXPECT_EQ(GetSysColor(200), 0u);
}

TEST(CanvasTest, ShapesOnABitmapKeepGdiGeometry) {
  auto b = White(20, 20);
  TCanvas* c = b->Canvas();
  c->Pen()->SetColor(clRed);
  c->Brush()->SetColor(clBlue);
  c->Rectangle(2, 2, 8, 8);
  EXPECT_EQ(b->PixelAt(2, 2), kRed);    // outline, left/top included
  EXPECT_EQ(b->PixelAt(7, 7), kRed);    // last pixel inside
  EXPECT_EQ(b->PixelAt(8, 8), kWhite);  // right/bottom excluded
  EXPECT_EQ(b->PixelAt(4, 4), kBlue);   // interior
  // A clear brush leaves the interior; FillRect and FrameRect use the brush only.
  c->Brush()->SetStyle(bsClear);
  c->Rectangle(10, 10, 16, 16);
  EXPECT_EQ(b->PixelAt(12, 12), kWhite);
  EXPECT_EQ(b->PixelAt(10, 12), kRed);
  c->Brush()->SetColor(clLime);  // a colour makes the brush solid again
  EXPECT_EQ(c->Brush()->Style(), bsSolid);
  // Covers columns 0 to 2 and rows 18 to 19, so x = 3 is the first column left alone.
  c->FillRect(Rect(0, 18, 3, 20));
  EXPECT_EQ(b->PixelAt(2, 19), kGreen);
  EXPECT_EQ(b->PixelAt(3, 19), kWhite);
  // In this 3 x 3 rectangle a 1-pixel frame leaves just the centre, (18, 1), unpainted.
  c->FrameRect(Rect(17, 0, 20, 3));
  EXPECT_EQ(b->PixelAt(19, 2), kGreen);
  EXPECT_EQ(b->PixelAt(18, 1), kWhite);
  // Lines skip their end point and leave the pen there; XOR twice restores.
  c->MoveTo(0, 10);
  c->LineTo(5, 10);
  EXPECT_EQ(b->PixelAt(4, 10), kRed);
  EXPECT_EQ(b->PixelAt(5, 10), kWhite);
  EXPECT_EQ(c->PenPos(), Point(5, 10));
  c->Pen()->SetMode(pmXor);
  c->Pen()->SetColor(clWhite);
  // White XOR white is black, and black XOR white is white again, so the second pass over the same
  // pixels undoes the first.
  c->MoveTo(0, 11);
  c->LineTo(3, 11);
  EXPECT_EQ(b->PixelAt(1, 11), 0u);
  c->MoveTo(0, 11);
  c->LineTo(3, 11);
  EXPECT_EQ(b->PixelAt(1, 11), kWhite);
  // Pixels through the DC and through the bits agree.
  c->SetPixels(19, 19, clMaroon);
  EXPECT_EQ(c->Pixels(19, 19), clMaroon);
  EXPECT_EQ(b->PixelAt(19, 19), RGB(128, 0, 0));
  // The bitmap is 20 wide, so x = 20 is the first column outside it.
  EXPECT_EQ(c->Pixels(20, 0), static_cast<TColor>(CLR_INVALID));
  // Polygon takes the index of its last point.
  c->Pen()->SetMode(pmCopy);
  // The pen mode stays set until changed, hence the return to pmCopy first. Still in pmXor, blue
  // 0xFF0000 on white would come out as 0x00FFFF, yellow.
  c->Pen()->SetColor(clBlue);
  c->Brush()->SetColor(clBlue);
  const TPoint tri[] = {Point(10, 0), Point(16, 0), Point(16, 6)};
  // The last index of three points is 2; passing the count would make the call read a point past
  // the array. The shape closes itself along the diagonal y = x - 10, which puts (15, 1) inside
  // and (11, 5) outside.
  c->Polygon(tri, 2);
  EXPECT_EQ(b->PixelAt(15, 1), kBlue);
  EXPECT_EQ(b->PixelAt(11, 5), kWhite);
}

TEST(CanvasTest, TextIsOpaqueOnASolidBrushAndTransparentOnAClearOne) {
  auto b = White(120, 40);
  TCanvas* c = b->Canvas();
  c->Font()->SetColor(clBlack);
  c->Brush()->SetColor(clBlue);
  AnsiString text = "中文 W";
  TSize size = c->TextExtent(text);
  EXPECT_GT(size.cx, 0);
  EXPECT_EQ(size.cy, c->TextHeight(text));
  EXPECT_EQ(size.cx, c->TextWidth(text));
  c->TextOut(2, 2, text);
  // TextOut moves the pen to the right end of the text, on the same y.
  EXPECT_EQ(c->PenPos(), Point(2 + size.cx, 2));
  // The cell's top-left corner is background, not ink.
  EXPECT_EQ(b->PixelAt(2, 2), kBlue);
  EXPECT_EQ(b->PixelAt(2 + size.cx, 2), kWhite);
  c->Brush()->SetStyle(bsClear);
  c->TextOut(2, 20, text);
  // The first text's blue cell starts at row 2, so this also needs a cell of at most 18 rows; a
  // taller one would already have coloured (2, 20).
  EXPECT_EQ(b->PixelAt(2, 20), kWhite);
  int ink = 0;
  for (int y = 20; y < 20 + size.cy; ++y)
    for (int x = 2; x < 2 + size.cx; ++x) ink += b->PixelAt(x, y) == 0;
  EXPECT_GT(ink, 10);
  // TextRect fills its rectangle and clips the text to it.
  c->Brush()->SetColor(clRed);
  // Setting the colour made the brush solid again, so the rectangle is filled first. Eight W's are
  // far wider than its 10 pixels, so unclipped text would show in column 70.
  c->TextRect(Rect(60, 0, 70, 10), 60, 0, "WWWWWWWW");
  EXPECT_EQ(b->PixelAt(60, 9), kRed);
  EXPECT_EQ(b->PixelAt(69, 0), kRed);
  for (int y = 0; y < 12; ++y) EXPECT_EQ(b->PixelAt(70, y), kWhite) << y;
}

// Text that starts left of or above the rectangle is cut at its edges, not moved into it.
TEST(CanvasTest, TextRectCutsTextThatStartsOutsideIt) {
  struct Case {
    const char* name;
    TRect r;
    int x, y;
  } cases[] = {
      {"starts left of the rectangle", Rect(20, 2, 34, 20), 12, 4},
      {"starts above it", Rect(10, 8, 60, 14), 10, 3},
      {"starts inside and runs past the right edge", Rect(10, 2, 22, 20), 12, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto whole = White(80, 24), cut = White(80, 24);
    // The unclipped picture is the reference: inside the rectangle both must match pixel for
    // pixel, and outside it the clipped one must stay white. Text shifted into the rectangle would
    // put its ink at other coordinates and fail.
    for (TBitmap* b : {whole.get(), cut.get()}) {
      b->Canvas()->Font()->SetColor(clBlack);
      // With a clear brush neither call paints a background, so any pixel that is not white is
      // glyph ink.
      b->Canvas()->Brush()->SetStyle(bsClear);
    }
    whole->Canvas()->TextOut(c.x, c.y, "WMW");
    cut->Canvas()->TextRect(c.r, c.x, c.y, "WMW");
    int ink = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 80; ++x) {
        bool inside = c.r.Contains(Point(x, y));
        EXPECT_EQ(cut->PixelAt(x, y), inside ? whole->PixelAt(x, y) : kWhite) << x << "," << y;
        ink += inside && cut->PixelAt(x, y) != kWhite;
      }
    // Guards against a pass in which both pictures are simply blank inside the rectangle.
    EXPECT_GT(ink, 0);
  }
}

TEST(FontTest, SizeAndHeightAt96Dpi) {
  // Height is -size * 96 / 72, rounded to the nearest pixel. Size 10 gives 13.33, so -13, and back
  // 13 * 72 / 96 = 9.75, so 10; size 11 gives 14.67, so -15, and back 11.25, so 11.
  struct Case {
    int size;
    int height;
  } cases[] = {{9, -12}, {10, -13}, {12, -16}, {11, -15}, {18, -24}, {72, -96}};
  for (const Case& c : cases) {
    TFont f;
    f.SetSize(c.size);
    EXPECT_EQ(f.Height(), c.height) << c.size;
    f.SetHeight(c.height);
    EXPECT_EQ(f.Size(), c.size) << c.height;
  }
  TFont f;
  EXPECT_EQ(f.Size(), 9);
  f.SetHeight(16);  // a cell height reads as a negative size
  EXPECT_EQ(f.Size(), -12);
}

TEST(FontTest, HandleFollowsThePropertiesAndChangesAreAnnounced) {
  TFont f;
  int changes = 0;
  f.OnChange = [&](TObject* sender) {
    EXPECT_EQ(sender, &f);
    ++changes;
  };
  f.SetName("黑体");
  f.SetHeight(-16);
  f.SetStyle(TFontStyles() << fsBold << fsItalic);
  f.SetStyle(TFontStyles() << fsBold << fsItalic);  // same value: no change
  // Name, height and the first style change count; setting an equal style must stay silent.
  EXPECT_EQ(changes, 3);
  LOGFONTA lf{};
  ASSERT_EQ(GetObjectA(f.Handle(), sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_EQ(lf.lfHeight, -16);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_TRUE(lf.lfItalic);
  EXPECT_FALSE(lf.lfUnderline);
  EXPECT_STREQ(lf.lfFaceName, "黑体");
  // Negative height is the character height.
  auto b = White(4, 4);
  b->Canvas()->SetFont(&f);
  TEXTMETRICA tm{};
  // GetTextMetricsA reports on the font selected in the DC, and the canvas selects its own just
  // before calls that draw or measure text, so it is selected by hand here. SetFont copied the
  // properties, which is why the handle comes from the canvas font and not from f.
  SelectObject(b->Canvas()->Handle(), b->Canvas()->Font()->Handle());
  ASSERT_TRUE(GetTextMetricsA(b->Canvas()->Handle(), &tm));
  // tmHeight is the whole cell; taking off the internal leading leaves the character height that a
  // negative lfHeight asks for.
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 16);
  // A font read back from a handle.
  TFont g;
  g.SetHandle(f.Handle());
  EXPECT_EQ(g.Name(), AnsiString("黑体"));
  EXPECT_EQ(g.Height(), -16);
  EXPECT_EQ(g.Style(), f.Style());
  TFont h;
  h.Assign(&f);
  EXPECT_EQ(h.Name(), f.Name());
  EXPECT_EQ(h.Color(), f.Color());
  TPen pen;
  EXPECT_THROW(h.Assign(&pen), EConvertError);
}

TEST(BitmapTest, ResizeKeepsTheTopLeftAndScanLinesAreWindowsOrder) {
  // These two formats cover both memory layouts, as every format other than pf24bit is stored with
  // 32 bits.
  for (TPixelFormat format : {pf24bit, pf32bit}) {
    SCOPED_TRACE(format);
    auto b = White(4, 3, format);
    b->Canvas()->SetPixels(1, 2, clRed);
    auto* row = static_cast<uint8_t*>(b->ScanLine(2));
    int bpp = format == pf24bit ? 3 : 4;
    EXPECT_EQ(row[bpp * 1 + 0], 0);    // B
    EXPECT_EQ(row[bpp * 1 + 2], 255);  // R
    // The row pointer leads into the DIB section the canvas draws on, so the write shows up
    // without any copying. SetSize builds a new DIB, so row must not be used after it.
    row[0] = 255, row[1] = 0, row[2] = 0;  // blue at (0, 2), written directly
    EXPECT_EQ(b->Canvas()->Pixels(0, 2), clBlue);
    b->SetSize(6, 5);
    EXPECT_EQ(b->PixelAt(1, 2), kRed);
    EXPECT_EQ(b->PixelAt(0, 2), kBlue);
    EXPECT_EQ(b->PixelAt(5, 4), kWhite);
    EXPECT_EQ(b->ScanLine(5), nullptr);
    b->Canvas()->Pen()->SetColor(clRed);
    b->Canvas()->MoveTo(0, 4);
    b->Canvas()->LineTo(6, 4);  // the canvas draws on the new bitmap
    EXPECT_EQ(b->PixelAt(5, 4), kRed);
  }
  TBitmap empty;
  EXPECT_TRUE(empty.Empty());
  EXPECT_EQ(empty.Handle(), nullptr);
  EXPECT_EQ(empty.ScanLine(0), nullptr);
}

// A .bmp of 2 x 2 pixels with the given bits per pixel, palette and rows (bottom-up unless
// topDown), built by hand.
std::string Bmp(int bits, const std::vector<uint32_t>& palette, const std::string& rows,
                bool topDown = false, int width = 2, int height = 2) {
  std::string f = "BM";
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    f.push_back(static_cast<char>(v));
    f.push_back(static_cast<char>(v >> 8));
  };
  // The pixels start after the 14-byte file header, the 40-byte info header and 4 bytes per
  // palette entry: 54 without a palette, 70 with four colours.
  uint32_t off = 54 + 4 * static_cast<uint32_t>(palette.size());
  put32(off + static_cast<uint32_t>(rows.size()));
  put32(0);
  put32(off);
  put32(40);
  put32(static_cast<uint32_t>(width));
  // A negative height marks rows stored from the top down.
  put32(static_cast<uint32_t>(topDown ? -height : height));
  put16(1);
  put16(static_cast<uint16_t>(bits));
  put32(0);
  put32(static_cast<uint32_t>(rows.size()));
  put32(0);
  put32(0);
  // States the palette length, so a reader takes 4 entries instead of the 256 that 8 bits would
  // imply.
  put32(static_cast<uint32_t>(palette.size()));
  put32(0);
  for (uint32_t c : palette) put32(c);
  return f + rows;
}

TEST(BitmapTest, BmpFilesLoadInEveryDepthAndRoundTrip) {
  kwin::testing::TempTree tree;
  // Pixels: top row red, blue; bottom row green, white. Palettes are 0x00RRGGBB.
  const std::vector<uint32_t> pal = {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF};
  // Rows are padded to 4 bytes, and the bottom row comes first except in c24top. In c4 the byte
  // 0x23 holds pixels 2 and 3, green and white. The explicit string lengths matter because the
  // data contains zero bytes, where a plain literal would end.
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"c8.bmp", Bmp(8, pal, std::string("\x02\x03\0\0\x00\x01\0\0", 8))},
      {"c4.bmp", Bmp(4, pal, std::string("\x23\0\0\0\x01\0\0\0", 8))},
      {"c24.bmp", Bmp(24, {}, std::string("\0\xFF\0\xFF\xFF\xFF\0\0\0\0\xFF\xFF\0\0\0\0", 16))},
      {"c24top.bmp", Bmp(24, {}, std::string("\0\0\xFF\xFF\0\0\0\0\0\xFF\0\xFF\xFF\xFF\0\0", 16),
                         true)},
      {"c32.bmp", Bmp(32, {}, std::string("\0\xFF\0\0\xFF\xFF\xFF\0\0\0\xFF\0\xFF\0\0\0", 16))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(tree.WriteFile(c.name, c.file));
    TBitmap b;
    ASSERT_TRUE(b.LoadFromFile(tree.WindowsPath(c.name).c_str()));
    ASSERT_EQ(b.Width(), 2);
    ASSERT_EQ(b.Height(), 2);
    EXPECT_EQ(b.PixelAt(0, 0), kRed);
    EXPECT_EQ(b.PixelAt(1, 0), kBlue);
    EXPECT_EQ(b.PixelAt(0, 1), kGreen);
    EXPECT_EQ(b.PixelAt(1, 1), kWhite);
    EXPECT_EQ(b.Canvas()->Pixels(1, 0), clBlue);
    // Saved and read back, the same pixels.
    ASSERT_TRUE(b.SaveToFile(tree.WindowsPath(std::string("out_") + c.name).c_str()));
    TBitmap again;
    // Saved as out_ but opened as OUT_, so the lookup must ignore case as Windows does.
    ASSERT_TRUE(again.LoadFromFile(tree.WindowsPath(std::string("OUT_") + c.name).c_str()));
    EXPECT_EQ(again.PixelFormat(), b.PixelFormat());
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 2; ++x) EXPECT_EQ(again.PixelAt(x, y), b.PixelAt(x, y));
  }
  // Broken files leave the bitmap as it was.
  auto b = White(3, 3);
  // Dropping 4 bytes removes the last row's padding and two of the blue pixel's three bytes.
  std::string truncated = cases[2].file.substr(0, cases[2].file.size() - 4);
  ASSERT_TRUE(tree.WriteFile("cut.bmp", truncated));
  // Byte 30 is the low byte of the compression field; 1 means RLE8, which the loader does not
  // take.
  ASSERT_TRUE(tree.WriteFile("rle.bmp", std::string(cases[0].file).replace(30, 1, "\x01")));
  for (const char* bad : {"cut.bmp", "rle.bmp", "missing.bmp"}) {
    EXPECT_FALSE(b->LoadFromFile(tree.WindowsPath(bad).c_str())) << bad;
    EXPECT_EQ(b->Width(), 3);
  }
}

TEST(BitmapTest, DrawKeysOutTheTransparentColourAndStretchesByNearestPixel) {
  auto sprite = White(4, 4);
  TCanvas* s = sprite->Canvas();
  s->Brush()->SetColor(clFuchsia);
  s->FillRect(Rect(0, 0, 4, 4));
  s->Brush()->SetColor(clRed);
  s->FillRect(Rect(1, 1, 3, 3));
  auto target = White(12, 12);
  target->Canvas()->Brush()->SetColor(clLime);
  target->Canvas()->FillRect(Rect(0, 0, 12, 12));

  target->Canvas()->Draw(0, 0, sprite.get());  // opaque
  EXPECT_EQ(target->PixelAt(0, 0), kMagenta);
  sprite->SetTransparent(true);  // auto: the bottom-left pixel's colour
  EXPECT_EQ(sprite->TransparentColor(), clFuchsia);
  target->Canvas()->Draw(4, 0, sprite.get());
  EXPECT_EQ(target->PixelAt(4, 0), kGreen);
  EXPECT_EQ(target->PixelAt(5, 1), kRed);
  // Setting a colour must also leave the automatic mode; otherwise the bottom-left magenta would
  // still be keyed out.
  sprite->SetTransparentColor(clRed);  // fixed: now the red centre is keyed out
  target->Canvas()->Draw(8, 0, sprite.get());
  EXPECT_EQ(target->PixelAt(8, 0), kMagenta);
  EXPECT_EQ(target->PixelAt(9, 1), kGreen);

  sprite->SetTransparent(false);
  // Each source pixel becomes 2 x 2 from row 4 down: target (2, 6) reads source (1, 1), red, and
  // (6, 10) reads (3, 3), magenta. Column 8 lies outside and keeps the lime.
  target->Canvas()->StretchDraw(Rect(0, 4, 8, 12), sprite.get());  // twice the size
  EXPECT_EQ(target->PixelAt(1, 5), kMagenta);
  EXPECT_EQ(target->PixelAt(2, 6), kRed);
  EXPECT_EQ(target->PixelAt(5, 9), kRed);
  EXPECT_EQ(target->PixelAt(6, 10), kMagenta);
  EXPECT_EQ(target->PixelAt(8, 4), kGreen);
  // CopyRect between canvases, halving.
  auto small = White(2, 2);
  // Eight source pixels per side shrink to two, so each target pixel spans four and samples at
  // offsets 2 and 6. Sampling block corners, 0 and 4, would swap the two expected colours.
  small->Canvas()->CopyRect(Rect(0, 0, 2, 2), target->Canvas(), Rect(0, 4, 8, 12));
  EXPECT_EQ(small->PixelAt(0, 0), kRed);  // pixel centres: (2, 2) of the source
  EXPECT_EQ(small->PixelAt(1, 1), kMagenta);
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(CanvasTest, DrawsOnAWindowDcAndGivesItBack) {
  // The static keeps registration to once per process; registering the same class name again would
  // fail if the test were repeated.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "VclCanvasTestWindow";
    return RegisterClassA(&wc) != 0;
  }();
  ASSERT_TRUE(registered);
  // A popup without border or caption has a client area of the full 30 x 20 that the pixel checks
  // assume.
  HWND hwnd = CreateWindowExA(0, "VclCanvasTestWindow", "", WS_POPUP, 0, 0, 30, 20, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  auto sprite = White(4, 4);
  sprite->Canvas()->SetPixels(1, 1, clRed);
  sprite->SetTransparent(true);
  HDC dc = GetDC(hwnd);
  ASSERT_NE(dc, nullptr);
  {
    // The canvas lives in its own block so that it has let go of the DC and is destroyed before
    // ReleaseDC.
    TCanvas c;
    c.SetHandle(dc);
    c.Brush()->SetColor(clNavy);
    c.FillRect(Rect(0, 0, 30, 20));
    c.Pen()->SetColor(clYellow);
    c.MoveTo(0, 19);
    c.LineTo(30, 19);
    c.Draw(10, 5, sprite.get());
    c.SetHandle(nullptr);  // the DC gets its own objects back
  }
  // The DC stays the caller's, so it must still be there to release after the canvas is gone.
  EXPECT_EQ(ReleaseDC(hwnd, dc), 1);
  HDC check = GetDC(hwnd);
  EXPECT_EQ(GetPixel(check, 29, 0), RGB(0, 0, 128));
  EXPECT_EQ(GetPixel(check, 29, 19), RGB(255, 255, 0));
  EXPECT_EQ(GetPixel(check, 11, 6), kRed);
  EXPECT_EQ(GetPixel(check, 10, 5), RGB(0, 0, 128));  // the sprite's white keyed out
  ReleaseDC(hwnd, check);
  DestroyWindow(hwnd);
}

TEST(PictureTest, LoadsByExtensionAndHandsOutItsBitmap) {
  kwin::testing::TempTree tree;
  auto b = White(3, 2);
  b->Canvas()->SetPixels(2, 1, clRed);
  ASSERT_TRUE(b->SaveToFile(tree.WindowsPath("logo.bmp").c_str()));
  TPicture p;
  int changes = 0;
  p.OnChange = [&](TObject*) { ++changes; };
  // Refused for its extension, while the next one has an accepted extension but no file; both must
  // leave the picture empty.
  EXPECT_FALSE(p.LoadFromFile(tree.WindowsPath("logo.txt").c_str()));
  EXPECT_FALSE(p.LoadFromFile(tree.WindowsPath("none.bmp").c_str()));
  EXPECT_EQ(p.Graphic(), nullptr);
  // Both the extension check and the file lookup have to ignore case here.
  ASSERT_TRUE(p.LoadFromFile(tree.WindowsPath("LOGO.BMP").c_str()));
  EXPECT_EQ(p.Width(), 3);
  EXPECT_EQ(p.Bitmap()->PixelAt(2, 1), kRed);
  int before = changes;
  // The resize is made on the bitmap itself, so its change must be passed on to the picture's
  // OnChange. The number of events is left open.
  p.Bitmap()->SetSize(5, 5);
  EXPECT_GT(changes, before);
  TPicture q;
  q.Assign(&p);
  EXPECT_EQ(q.Bitmap()->PixelAt(2, 1), kRed);
  // Assign must copy the graphic: each picture owns its own, so sharing one would tie their
  // lifetimes together.
  EXPECT_NE(q.Bitmap(), p.Bitmap());
}

}  // namespace
