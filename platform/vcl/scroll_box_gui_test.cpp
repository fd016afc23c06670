// Scroll boxes: bars from the children's extent, scrolling that moves the children, the bar's
// buttons and track, the wheel.
#include <gtest/gtest.h>

#include <functional>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"

namespace {

class ScrollBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 300, 250);
    form->SetColor(clWhite);
    box = new TScrollBox(form);
    box->SetParent(form);
    box->SetBorderStyle(bsNone);
    box->SetColor(clYellow);
    box->SetBounds(10, 10, 200, 150);
    near_ = Panel(10, 10, 50, 50, clRed);
    far_ = Panel(300, 400, 40, 40, clBlue);
    form->Show();
  }
  void TearDown() override { delete form; }
  TPanel* Panel(int x, int y, int w, int h, TColor color) {
    auto* p = new TPanel(form);
    p->SetParent(box);
    p->SetBevelOuter(bvNone);
    p->SetColor(color);
    p->SetBounds(x, y, w, h);
    return p;
  }
  ktest::Image Shot() { return ktest::Grab(box->Handle()); }
  TForm* form = nullptr;
  TScrollBox* box = nullptr;
  TPanel* near_ = nullptr;
  TPanel* far_ = nullptr;
};

TEST_F(ScrollBoxTest, BarsAppearWhenTheChildrenReachPastTheClientArea) {
  EXPECT_EQ(box->HorzScrollBar()->Range(), 340);
  EXPECT_EQ(box->VertScrollBar()->Range(), 440);
  EXPECT_TRUE(box->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_TRUE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->ClientWidth(), 184);
  EXPECT_EQ(box->ClientHeight(), 134);
  ktest::Image img = Shot();
  ASSERT_EQ(img.width, 200);
  const COLORREF yellow = RGB(255, 255, 0), face = ColorToRGB(clBtnFace);
  struct Case {
    const char* what;
    int x, y;
    bool yellowWanted;
  } cases[] = {
      {"client area", 100, 100, true},
      {"vertical bar's track", 190, 70, false},
      {"horizontal bar's track", 100, 142, false},
      {"corner", 192, 142, false},
  };
  for (const Case& c : cases) EXPECT_EQ(img.At(c.x, c.y) == yellow, c.yellowWanted) << c.what;
  EXPECT_EQ(img.At(192, 142), face) << "corner";
  EXPECT_EQ(img.At(186, 12), face) << "up arrow button";
  EXPECT_EQ(img.At(192, 8), RGB(0, 0, 0)) << "its arrow";

  // Pulled back inside, the far child needs no bars; the near one alone fits.
  far_->SetBounds(100, 60, 40, 40);
  EXPECT_FALSE(box->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->ClientWidth(), 200);
  EXPECT_EQ(Shot().At(190, 70), yellow);
  // Only one bar: the content is just wider than the box.
  far_->SetBounds(170, 60, 40, 40);
  EXPECT_TRUE(box->HorzScrollBar()->IsScrollBarVisible());
  EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->ClientHeight(), 134);
}

TEST_F(ScrollBoxTest, PositionMovesTheChildrenAndStaysInRange) {
  TControlScrollBar* v = box->VertScrollBar();
  TControlScrollBar* h = box->HorzScrollBar();
  struct Step {
    const char* what;
    TControlScrollBar* bar;
    int set, want;
  } steps[] = {
      {"down 100", v, 100, 100},
      {"past the end", v, 10000, 440 - 134},
      {"before the start", v, -5, 0},
      {"right 30", h, 30, 30},
      {"right past the end", h, 999, 340 - 184},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.bar->SetPosition(s.set);
    EXPECT_EQ(s.bar->Position(), s.want);
    EXPECT_EQ(far_->Top(), 400 - v->Position());
    EXPECT_EQ(far_->Left(), 300 - h->Position());
    EXPECT_EQ(near_->Top(), 10 - v->Position());
    // Scrolling does not change the content's extent.
    EXPECT_EQ(v->Range(), 440);
    EXPECT_EQ(h->Range(), 340);
  }
  // The far child drawn where it has moved to: its last pixel in the client's corner.
  v->SetPosition(440 - 134);
  ktest::Image img = Shot();
  EXPECT_EQ(img.At(183, 133), RGB(0, 0, 255));
  EXPECT_EQ(img.At(183 - 40, 133), RGB(255, 255, 0));
  // Scrolled back, the children are where the code put them.
  v->SetPosition(0);
  h->SetPosition(0);
  EXPECT_EQ(far_->BoundsRect(), Rect(300, 400, 340, 440));
  EXPECT_EQ(near_->BoundsRect(), Rect(10, 10, 60, 60));
}

TEST_F(ScrollBoxTest, ScrollMessagesBarClicksAndTheWheel) {
  TControlScrollBar* v = box->VertScrollBar();
  struct Step {
    const char* what;
    std::function<void()> act;
    int want;
  } steps[] = {
      {"line down", [&] { box->Perform(WM_VSCROLL, SB_LINEDOWN); }, 8},
      {"page down", [&] { box->Perform(WM_VSCROLL, SB_PAGEDOWN); }, 8 + 134},
      {"line up", [&] { box->Perform(WM_VSCROLL, SB_LINEUP); }, 134},
      {"thumb position", [&] { box->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50)); }, 50},
      {"bottom", [&] { box->Perform(WM_VSCROLL, SB_BOTTOM); }, 306},
      {"top", [&] { box->Perform(WM_VSCROLL, SB_TOP); }, 0},
      {"click on the down arrow", [&] { ktest::Click(box->Handle(), 192, 126); }, 8},
      {"click on the up arrow", [&] { ktest::Click(box->Handle(), 192, 4); }, 0},
      {"click on the track below the thumb", [&] { ktest::Click(box->Handle(), 192, 110); }, 134},
      {"click on the track above the thumb", [&] { ktest::Click(box->Handle(), 192, 20); }, 0},
      {"wheel down a notch over a child", [&] {
         SendMessageA(near_->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
       }, 24},
      {"wheel up two notches", [&] {
         SendMessageA(box->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(2 * WHEEL_DELTA)), 0);
       }, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(v->Position(), s.want);
    EXPECT_EQ(far_->Top(), 400 - s.want);
  }
  EXPECT_EQ(box->HorzScrollBar()->Position(), 0) << "the vertical bar only";
  box->Perform(WM_HSCROLL, SB_LINERIGHT);
  EXPECT_EQ(box->HorzScrollBar()->Position(), 8);
}

TEST_F(ScrollBoxTest, DraggingTheThumbScrollsInProportion) {
  TControlScrollBar* v = box->VertScrollBar();
  // Track 134 - 32 = 102 pixels, thumb 102 * 134 / 440 = 31: 71 pixels of travel for 306.
  HWND h = box->Handle();
  RECT wr;
  GetWindowRect(h, &wr);
  SendMessageA(h, WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(wr.left + 192, wr.top + 20));
  EXPECT_EQ(GetCapture(), h);
  SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(192, 20 + 71));
  EXPECT_EQ(v->Position(), 306);
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(192, 20 + 71 / 2));
  EXPECT_EQ(v->Position(), (35 * 306 + 71 / 2) / 71) << "the nearest position to the release";
  EXPECT_NE(GetCapture(), h);
}

TEST_F(ScrollBoxTest, WithoutAutoScrollTheRangeIsTheProgramsOwn) {
  box->SetAutoScroll(false);
  box->VertScrollBar()->SetRange(100);
  box->HorzScrollBar()->SetRange(0);
  EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
  box->VertScrollBar()->SetRange(1000);
  EXPECT_TRUE(box->VertScrollBar()->IsScrollBarVisible());
  box->VertScrollBar()->SetPosition(2000);
  EXPECT_EQ(box->VertScrollBar()->Position(), 1000 - 150);
  box->VertScrollBar()->SetVisible(false);
  EXPECT_FALSE(box->VertScrollBar()->IsScrollBarVisible());
  EXPECT_EQ(box->VertScrollBar()->Position(), 0);
  EXPECT_EQ(far_->Top(), 400);
}

}  // namespace
