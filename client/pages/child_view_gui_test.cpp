#include "client/pages/child_view.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/display_prefs.h"
#include "client/foundation/util_data.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"

using kwin::testing::Val;

namespace {

class ChildViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    std::memcpy(savedFonts_, FontTable, sizeof FontTable);
    savedBackground_ = ColorTable[0];
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  }
  void TearDown() override {
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
    std::memcpy(FontTable, savedFonts_, sizeof FontTable);
    ColorTable[0] = savedBackground_;
  }
  // Replaces the whole of defui.ini, so an empty line leaves the [UI] section without BSZoom1 and
  // the default applies. A failed write ends only this helper, not the test that called it.
  void Zoom(const char* line) {
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/defui.ini", std::string("[UI]\r\n") + line));
  }
  // The flag bits, as the expectations below read them: 1 bold, 2 italic, 4 underline, 8
  // strikeout. Slots 2, 3 and 4 feed ViewFont1, ViewFont2 and ViewFont3.
  static void SetFont(int i, uint8_t flags, int height, const char* face) {
    FontTable[i].flags = flags;
    FontTable[i].height = height;
    std::snprintf(FontTable[i].faceName, sizeof FontTable[i].faceName, "%s", face);
  }
  static LOGFONTA Logical(HFONT f) {
    LOGFONTA lf = {};
    EXPECT_EQ(GetObjectA(f, sizeof lf, &lf), static_cast<int>(sizeof lf));
    return lf;
  }

  kwin::testing::TempTree tree;
  char savedUserPath_[260];
  FontEntry savedFonts_[kFontTableSize];
  COLORREF savedBackground_ = 0;
};

// The cases differ in the third font and the zoom. Tahoma 12 without a zoom line is expected as
// Tahoma 18, while Fixedsys and system turn into Arial when enlarged. The BSZoom1=0 case has to
// stay last: the checks after the loop rely on the zoomed handle being the third font itself.
TEST_F(ChildViewTest, ViewFontsFromTheFontTable) {
  struct Case {
    const char* zoom;
    const char* face;
    int height;
    const char* zoomedFace;
    int zoomedHeight;  // 0: the zoomed font is the third font itself
  } cases[] = {
      {"", "Fixedsys", 12, "Arial", -21},
      {"BSZoom1=2\r\n", "system", 14, "Arial", -19},
      {"", "Tahoma", 12, "Tahoma", -18},
      {"BSZoom1=0\r\n", "Tahoma", 12, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    Zoom(c.zoom);
    SetFont(2, 1, 10, "Arial");
    SetFont(3, 2 | 4, 11, "Tahoma");
    SetFont(4, 8, c.height, c.face);
    TChildView::CreateViewFonts();
    const LOGFONTA one = Logical(ViewFont1), two = Logical(ViewFont2), three = Logical(ViewFont3);
    EXPECT_EQ(one.lfHeight, -10);
    EXPECT_EQ(one.lfWeight, 700);
    EXPECT_EQ(two.lfHeight, -11);
    EXPECT_EQ(two.lfWeight, 400);
    EXPECT_TRUE(two.lfItalic && two.lfUnderline && !two.lfStrikeOut);
    EXPECT_EQ(three.lfHeight, -c.height);
    EXPECT_TRUE(three.lfStrikeOut);
    if (!c.zoomedFace) {
      EXPECT_EQ(ViewFontZoomed, ViewFont3);
    } else {
      EXPECT_NE(ViewFontZoomed, ViewFont3);
      const LOGFONTA zoomed = Logical(ViewFontZoomed);
      EXPECT_STREQ(zoomed.lfFaceName, c.zoomedFace);
      EXPECT_EQ(zoomed.lfHeight, c.zoomedHeight);
      EXPECT_TRUE(zoomed.lfStrikeOut);
    }
  }
  // Making them again deletes the shared third font once and leaves no old handle alive.
  const HFONT oldThird = ViewFont3;
  TChildView::CreateViewFonts();
  LOGFONTA lf;
  // GetObjectA returns 0 for a handle that no longer names a GDI object, which shows that the old
  // font was deleted.
  EXPECT_EQ(GetObjectA(oldThird, sizeof lf, &lf), 0);
  EXPECT_EQ(ViewFontZoomed, ViewFont3);
  EXPECT_EQ(Logical(ViewFont3).lfHeight, -12);
}

TEST_F(ChildViewTest, ViewsByTypeAndTheStandIn) {
  Zoom("");
  TMultiViewMain page;
  struct Case {
    uint16_t type;
    const char* name;
  } cases[] = {
      {kViewIntraday, "TRendForm"}, {kViewKLine, "TTechForm"},   {kViewRanking, "TInteSort"},
      {kViewQuoteBoard, "TReport"}, {kViewNews, "TMsgForm"},     {kViewText, "TTextForm"},
      {kViewOptionBoard, "TReportTStl"}, {kViewExchangeInfo, nullptr}, {0, nullptr},
  };
  // Stand-ins only where no factory is installed: the production wiring of an earlier test of
  // the run may have installed some, which come back at the end.
  struct Factories {
    // Holds what RegisterViewFactory returned for each known type. The destructor installs them
    // again even when an ASSERT leaves the test early.
    std::vector<std::pair<uint16_t, ViewFactory>> saved;
    ~Factories() {
      for (const auto& [type, factory] : saved) RegisterViewFactory(type, factory);
    }
  } factories;
  for (const Case& c : cases)
    if (c.name) factories.saved.emplace_back(c.type, RegisterViewFactory(c.type, nullptr));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    VIEW_ATTR_15 attr;
    InitDefaultViewAttr(static_cast<int16_t>(c.type), &attr);
    attr.stk.code = 77;
    std::unique_ptr<TChildView> view(CreateViewByType(c.type, &page, &attr, nullptr, nullptr, nullptr, 1));
    if (!c.name) {
      EXPECT_EQ(view, nullptr);
      continue;
    }
    ASSERT_NE(view, nullptr);
    auto* standIn = dynamic_cast<TUnbuiltView*>(view.get());
    ASSERT_NE(standIn, nullptr);
    EXPECT_STREQ(standIn->TypeName(), c.name);
    EXPECT_EQ(view->ViewType, c.type);
    EXPECT_EQ(Val(view->Attr.stk.code), 77);
    EXPECT_EQ(view->contentView, 1);
    // The count stays 1 on each pass because the view of the pass before left the page's list when
    // it was destroyed.
    EXPECT_EQ(page.panes.GetCount(), 1);
  }

  // Static because ViewFactory is a plain function pointer, so the lambda can't capture. A
  // newsMode of 0 gives 10, which tells a call with 0 from no call at all.
  static int made = 0;
  RegisterViewFactory(kViewNews, [](TMultiViewMain* container, const VIEW_ATTR_15* attr,
                                    MVCDATA_16* data, ViewHistory* history, PaneNode* node,
                                    int newsMode) -> TChildView* {
    made = newsMode + 10;
    return new TChildView(container, node, history, data, attr);
  });
  std::unique_ptr<TChildView> news(CreateViewByType(kViewNews, &page, nullptr, nullptr, nullptr, nullptr, 0));
  RegisterViewFactory(kViewNews, nullptr);
  EXPECT_EQ(made, 10);
  EXPECT_EQ(dynamic_cast<TUnbuiltView*>(news.get()), nullptr);
}

TEST_F(ChildViewTest, StandInShowsItsTypeName) {
  Zoom("");
  // Font and background are set before the view is constructed, because constructing it makes the
  // view fonts again.
  SetFont(4, 0, 14, "Arial");
  ColorTable[0] = RGB(0, 0, 0);
  TUnbuiltView view(nullptr, nullptr, nullptr, nullptr, nullptr, kViewKLine);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 120, 40);
  HGDIOBJ old = SelectObject(dc, bm);
  HBRUSH grey = CreateSolidBrush(RGB(50, 50, 50));
  RECT all = {0, 0, 120, 40};
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  view.Paint(dc, all);
  int white = 0, black = 0, other = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 120; ++x) {
      const COLORREF c = GetPixel(dc, x, y);
      (c == RGB(255, 255, 255) ? white : c == 0 ? black : other)++;
      if (x < 10 || x >= 110) { EXPECT_EQ(c, 0u) << x << "," << y; }  // the name is centred
    }
  // The bitmap has 4800 pixels. More than 20 must be white, so the caption is there, and more than
  // 3000 black, so it doesn't flood the pane.
  EXPECT_GT(white, 20);
  EXPECT_GT(black, 3000);
  // The bitmap is deselected first, as GDI can't delete one that is still selected into a device
  // context.
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
}

}  // namespace
