// The optional text library is absent here: text goes through TextOutA.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/foundation/chart_utils.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/gdi.h"

namespace {

// Draws the same text on a fresh white 60 x 20 bitmap by either route and returns the pixels row
// by row, so two runs compare directly.
std::vector<COLORREF> TextPixels(bool throughHook) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 60, 20);
  HGDIOBJ old = SelectObject(dc, bm);
  RECT r{0, 0, 60, 20};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetBkMode(dc, TRANSPARENT);
  BOOL ok = throughHook ? AntialiasTextOut(dc, 3, 2, "Ab12", 4) : TextOutA(dc, 3, 2, "Ab12", 4);
  EXPECT_TRUE(ok);
  std::vector<COLORREF> v;
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 60; ++x) v.push_back(GetPixel(dc, x, y));
  // The bitmap must leave the DC before it can be deleted.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  return v;
}

TEST(AntialiasHooksTest, WithoutTheLibraryTextIsDrawnByTextOut) {
  struct Case {
    const char* name;
    bool libraryFilePresent;  // the file is there, but the imaging library it needs is not
  } cases[] = {{"no library file", false}, {"library file without its imaging library", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kwin::testing::TempTree tree;
    tree.LayOutInstallation();
    if (c.libraryFilePresent) {
      // The file only has to exist to pass the first check in LoadAntialiasHooks; loading then
      // stops at the imaging library.
      ASSERT_TRUE(tree.WriteFile("korlan/bin/Pelmix.dll", "MZ"));
    }
    LoadAntialiasHooks();
    EXPECT_FALSE(AntialiasAvailable());
    std::vector<COLORREF> hook = TextPixels(true), plain = TextPixels(false);
    EXPECT_EQ(hook, plain);
    // Two blank bitmaps would also be equal, so some pixels must have been painted.
    int ink = 0;
    for (COLORREF p : hook) ink += p != RGB(255, 255, 255);
    EXPECT_GT(ink, 0);
    tree.WriteFile("korlan/bin/a.bmp", "BM");
    // The source file exists, yet with no entry point bound the call must report false.
    EXPECT_FALSE(AntialiasConvertBitmap("a.bmp", "a.png"));
  }
}

}  // namespace
