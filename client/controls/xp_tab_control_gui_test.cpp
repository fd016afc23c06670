// The flat tab control and page control: TabClicking, the page frame and the tab looks.
#include <gtest/gtest.h>

#include "client/controls/control_pack.h"
#include "client/controls/xp_page_control.h"
#include "client/controls/xp_tab_control.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

namespace {

// The expected colours are written out as literals here, not taken from the control's headers, so
// a colour changed there fails these tests.
constexpr COLORREF kPageFrame = RGB(145, 155, 156);
constexpr COLORREF kOutline = RGB(145, 167, 180);
constexpr COLORREF kOrange = RGB(230, 139, 44);
constexpr COLORREF kBand = RGB(255, 199, 60);
constexpr COLORREF kWhite = RGB(255, 255, 255);

// Each test gets a borderless white form with a fixed font, and Make builds the control on it. The
// form is passed as owner, so deleting it in TearDown also frees the controls a test leaves
// behind.
class XPTabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 400, 300);
    form->SetColor(clWhite);
    form->Font()->SetName("宋体");
    form->Font()->SetHeight(-12);
    form->Show();
  }
  void TearDown() override { delete form; }
  TXPTabControl* Make(std::initializer_list<const char*> tabs) {
    auto* t = new TXPTabControl(form);
    t->SetParent(form);
    t->SetBounds(10, 10, 240, 120);
    for (const char* s : tabs) t->Tabs()->Add(s);
    return t;
  }
  // Invalidates before grabbing because a cursor move alone does not refresh the hovered tab;
  // without it the picture could still show the previous look.
  ktest::Image Repaint(TWinControl* c) {
    InvalidateRect(c->Handle(), nullptr, FALSE);
    return ktest::Grab(c->Handle());
  }
  TForm* form = nullptr;
};

// The press and release go straight to the control's window, and the handler reads TabClicking in
// the middle of the change, before TabIndex has to hold the new tab.
TEST_F(XPTabsTest, TabClickingNamesThePressedTabWhileTheChangeIsDecided) {
  auto* t = Make({"委托", "成交", "持仓", "资金"});
  EXPECT_EQ(t->TabClicking(), -1);
  EXPECT_EQ(t->Color(), clWhite);
  // Neither -1 nor a tab index, so a handler that never ran cannot be mistaken for one that saw
  // "no press yet".
  int seen = -2;
  t->OnChanging = [&](TObject*, bool& allow) {
    seen = t->TabClicking();
    allow = true;
  };
  TRect r = t->TabRect(2);
  HWND h = t->Handle();
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.left + 3, r.top + 3));
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(r.left + 3, r.top + 3));
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(t->TabIndex(), 2);
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 80));  // on the page
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(200, 80));
  EXPECT_EQ(t->TabClicking(), 2) << "a press outside every tab changes nothing";
}

// The parent is given a colour other than white, so that a white page or any frame line would
// break the count of all 28800 pixels.
TEST_F(XPTabsTest, WithoutTabsOnlyTheParentColourShows) {
  form->SetColor(static_cast<TColor>(RGB(212, 208, 200)));
  auto* t = Make({});
  ktest::Image img = ktest::Grab(t->Handle());
  EXPECT_EQ(img.Count(0, 0, 240, 120, RGB(212, 208, 200)), 240 * 120);
}

// The right and bottom edges are three pixels deep. At W = 240 the frame lies at x = 237, the
// inner shade at 238 and the outer at 239. With a white parent the red channel there runs 145,
// 218, 238, towards the parent's 255.
TEST_F(XPTabsTest, PageFrameShadesTowardsTheParentColour) {
  // Mix(P, (145,155,156), n, d) by hand for a lighter and a darker parent.
  struct {
    COLORREF parent, outer, inner;
  } cases[] = {{RGB(255, 255, 255), RGB(238, 240, 240), RGB(218, 221, 222)},
               {RGB(100, 100, 100), RGB(138, 146, 147), RGB(130, 136, 137)}};
  for (const auto& c : cases) {
    form->SetColor(static_cast<TColor>(c.parent));
    auto* t = Make({"委托", "成交"});
    ktest::Image img = Repaint(t);
    // Sample points hang from the bottom of the tabs, which depends on the font; ten pixels
    // further down is well inside the side edges of the page.
    int B0 = t->TabRect(0).bottom, W = 240, H = 120;
    EXPECT_EQ(img.At(W - 5, 0), c.parent);
    EXPECT_EQ(img.At(0, B0 + 10), kPageFrame);
    EXPECT_EQ(img.At(W - 3, B0 + 10), kPageFrame);
    EXPECT_EQ(img.At(20, H - 3), kPageFrame);
    EXPECT_EQ(img.At(W - 2, B0 + 10), c.inner);
    EXPECT_EQ(img.At(20, H - 2), c.inner);
    EXPECT_EQ(img.At(W - 1, B0 + 10), c.outer);
    EXPECT_EQ(img.At(20, H - 1), c.outer);
    // The two outer lines meet here, and the corner belongs to the outer shade.
    EXPECT_EQ(img.At(W - 1, H - 1), c.outer);
    EXPECT_EQ(img.At(100, 80), kWhite);
    // The next pass puts its control at the same bounds, so this one has to go first.
    delete t;
  }
}

// Tab 0 is checked as the selected tab, then tab 2 twice at the same pixels: first with the cursor
// away, then with it over the tab.
TEST_F(XPTabsTest, SelectedAndHoveredTabsTakeTheOrangeEdge) {
  auto* t = Make({"委托", "成交", "持仓"});
  t->SetTabIndex(0);
  // The point (300, 300) is outside the 240 by 120 control, so no tab is hovered.
  ktest::PlaceCursor(t->Handle(), 300, 300);
  ktest::Image img = Repaint(t);
  TRect s = t->TabRect(0);
  // The selected tab is painted larger than its TabRect, two pixels further left and one further
  // up; an unselected tab has its top edge one row below its rectangle's top.
  int left = s.left - 2, top = s.top - 1;
  EXPECT_EQ(img.At(left, top), kWhite) << "the corner shows the parent";
  EXPECT_EQ(img.At(left + 6, top), kOrange);
  EXPECT_EQ(img.At(left + 6, top + 1), kBand);
  EXPECT_EQ(img.At(left + 6, top + 2), kBand);
  EXPECT_EQ(img.At(left, top + 6), kPageFrame);
  EXPECT_EQ(img.At(left + 2, s.bottom), kWhite) << "the selected tab opens into the page";
  EXPECT_EQ(img.At(left + 2, top + 1), RGB(249, 185, 56));
  EXPECT_EQ(img.At(left + 1, top), RGB(246, 216, 184));

  TRect r = t->TabRect(2);  // not against the selected tab, which overlaps its neighbours
  int L = r.left, T = r.top, B = r.bottom;
  struct {
    const char* what;
    int x, y;
    COLORREF plain, hot;
  } pixels[] = {
      {"left outline", L, B - 2, kOutline, kOutline},
      {"top edge", L + 6, T + 1, kOutline, kOrange},
      {"first band", L + 3, T + 2, RGB(235, 235, 235), kBand},
      {"second band", L + 3, T + 3, RGB(235, 235, 235), kBand},
      {"corner", L, T + 1, kWhite, kWhite},
      {"next to the corner", L + 1, T + 1, RGB(218, 225, 230), RGB(246, 216, 184)},
      {"inner corner", L + 2, T + 2, RGB(227, 233, 236), RGB(249, 185, 56)},
      {"face", L + 1, B - 1, RGB(235, 235, 235), RGB(235, 235, 235)},
  };
  // One table serves both states: outline, corner and face are partly the same in both, while the
  // top edge and the two bands below it change to orange tones under the cursor.
  for (const auto& p : pixels) EXPECT_EQ(img.At(p.x, p.y), p.plain) << p.what;
  ktest::PlaceCursor(t->Handle(), L + 5, T + 8);
  img = Repaint(t);
  for (const auto& p : pixels) EXPECT_EQ(img.At(p.x, p.y), p.hot) << p.what << " (hot)";
  EXPECT_TRUE(ktest::MatchesApproved(img, KORLAN_TESTDATA_DIR "/approved/xp_tab_control_hot.png"));
  // Moving off leaves the look until the system asks for a repaint.
  ktest::PlaceCursor(t->Handle(), 300, 300);
  SendMessageA(t->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(200, 80));
  EXPECT_EQ(ktest::Grab(t->Handle()).At(L + 6, T + 1), kOrange);
  EXPECT_EQ(Repaint(t).At(L + 6, T + 1), kOutline);

  t->SetEnabled(false);
  EXPECT_TRUE(ktest::MatchesApproved(Repaint(t), KORLAN_TESTDATA_DIR "/approved/xp_tab_control_disabled.png"));
}

// Page 1 is active and the cursor is away, so tab 0 shows the plain inactive look. Its face is
// white where the tab control has RGB(235, 235, 235), and its top edge keeps the plain outline.
TEST_F(XPTabsTest, PageControlHasWhiteTabsAndCornerCaptions) {
  auto* pc = new TXPPageControl(form);
  pc->SetParent(form);
  pc->SetBounds(10, 10, 240, 120);
  for (const char* caption : {"行情", "交易", "资讯"}) {
    auto* sheet = new TTabSheet(form);
    sheet->SetCaption(caption);
    sheet->SetPageControl(pc);
  }
  pc->SetActivePageIndex(1);
  ktest::PlaceCursor(pc->Handle(), 300, 300);
  ktest::Image img = Repaint(pc);
  TRect r = pc->TabRect(0);
  EXPECT_EQ(img.At(r.left + 1, r.bottom - 1), kWhite);
  EXPECT_EQ(img.At(r.left + 6, r.top + 1), kOutline);
  EXPECT_EQ(pc->Color(), clWhite);
  EXPECT_TRUE(ktest::MatchesApproved(img, KORLAN_TESTDATA_DIR "/approved/xp_page_control.png"));
}

}  // namespace
