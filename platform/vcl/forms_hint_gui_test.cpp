// Hints after the mouse rests on a control, and graphic controls kept inside their bounds.
#include <gtest/gtest.h>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/gdi.h"

namespace {

// The unused pointer gives the function the shape PumpUntil wants for its condition.
// HandleAllocated is asked first because reading Handle would create the window, and a mere
// question must not do that.
bool HintShown(void*) {
  THintWindow* h = Application->HintWindow();
  return h && h->HandleAllocated() && IsWindowVisible(h->Handle());
}

AnsiString ShownHint() { return HintShown(nullptr) ? Application->HintWindow()->Caption() : AnsiString("-"); }

// SetUp builds a form with three kinds of target: a panel with its own window, a shape without
// one, and a button whose hint is not switched on. Since the pauses belong to the shared
// Application, they are saved before they are shortened.
class HintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    saved_[0] = Application->HintPause;
    saved_[1] = Application->HintShortPause;
    saved_[2] = Application->HintHidePause;
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 300, 200);
    form->SetColor(clWhite);
    panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(10, 10, 100, 60);
    panel->SetHint("面板提示");
    panel->SetShowHint(true);
    shape = new TShape(form);
    shape->SetParent(form);
    shape->SetBounds(150, 10, 40, 40);
    shape->SetHint("图形");
    shape->SetShowHint(true);
    button = new TButton(form);
    button->SetParent(form);
    button->SetBounds(150, 100, 80, 24);
    button->SetHint("not shown: ShowHint is off");
    form->Show();
    // Short pauses keep the tests quick, while the hide pause stays long enough for a hint not to
    // vanish before it is checked.
    Application->HintPause = 60;
    Application->HintShortPause = 20;
    Application->HintHidePause = 5000;
  }
  void TearDown() override {
    // A hint may still be pending or visible, so it is cancelled before the form and its controls
    // go.
    Application->CancelHint();
    Application->ShowHint = true;
    Application->HintPause = saved_[0];
    Application->HintShortPause = saved_[1];
    Application->HintHidePause = saved_[2];
    delete form;
  }
  int saved_[3] = {};
  TForm* form = nullptr;
  TPanel* panel = nullptr;
  TShape* shape = nullptr;
  TButton* button = nullptr;
};

TEST_F(HintTest, DefaultsAreTheUsualPauses) {
  // The shared Application already carries the shortened pauses from SetUp, so the defaults can
  // only be read from a new object.
  TApplication fresh(nullptr);
  EXPECT_TRUE(fresh.ShowHint);
  EXPECT_EQ(fresh.HintPause, 500);
  EXPECT_EQ(fresh.HintShortPause, 50);
  EXPECT_EQ(fresh.HintHidePause, 2500);
  EXPECT_EQ(fresh.HintColor, clInfoBk);
}

TEST_F(HintTest, AppearsAfterThePauseBelowTheCursorInTooltipColours) {
  ktest::MoveMouse(panel->Handle(), 20, 20);
  // Only the pause's timer shows it, and no timer runs before the events are served.
  EXPECT_FALSE(HintShown(nullptr)) << "before the pause";
  // The 30 seconds are an upper limit for slow machines; the wait ends as soon as the hint is
  // visible.
  ASSERT_TRUE(ktest::PumpUntil(&HintShown, nullptr, 30000));
  EXPECT_EQ(ShownHint(), "面板提示");
  THintWindow* h = Application->HintWindow();
  RECT r;
  GetWindowRect(h->Handle(), &r);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(r.left, cursor.x);
  EXPECT_GT(r.top, cursor.y);
  // The hint has to start below the cursor, but by less than 40 pixels, so it neither covers the
  // pointer nor floats away from it.
  EXPECT_LT(r.top, cursor.y + 40);
  ktest::Image img = ktest::Grab(h->Handle());
  const COLORREF back = ColorToRGB(clInfoBk);
  EXPECT_EQ(img.At(0, 0), RGB(0, 0, 0)) << "border";
  EXPECT_EQ(img.At(1, img.height - 2), back);
  // Inside the border there are (width - 2) x (height - 2) pixels. If all of them had the
  // background colour, no text would have been drawn.
  EXPECT_LT(img.Count(1, 1, img.width - 1, img.height - 1, back), (img.width - 2) * (img.height - 2))
      << "the text is drawn";
}

// Each step starts from the state the previous one left, so the moves to places without a hint
// also check that the old hint disappears.
TEST_F(HintTest, FollowsTheMouseFromControlToControl) {
  struct Step {
    const char* what;
    HWND hwnd;
    int x, y;
    AnsiString want;  // "-" for no hint
  };
  const Step steps[] = {
      {"on the panel", panel->Handle(), 20, 20, "面板提示"},
      {"on to a graphic control", form->Handle(), 160, 20, "图形"},
      {"on to a control without ShowHint", button->Handle(), 5, 5, "-"},
      {"on to the bare form", form->Handle(), 250, 180, "-"},
      {"back to the graphic control", form->Handle(), 170, 30, "图形"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ktest::MoveMouse(s.hwnd, s.x, s.y);
    if (s.want == "-") {
      // An absence cannot be waited for, so the events are served for 150 ms, well past the 60 ms
      // pause, before looking.
      ktest::Pump(150);
      EXPECT_FALSE(HintShown(nullptr));
    } else {
      ASSERT_TRUE(ktest::PumpUntil(&HintShown, nullptr, 30000));
      EXPECT_EQ(ShownHint(), s.want);
    }
  }
}

TEST_F(HintTest, ClicksHidePausesEndAndTheApplicationCanTurnHintsOff) {
  ktest::MoveMouse(panel->Handle(), 20, 20);
  ASSERT_TRUE(ktest::PumpUntil(&HintShown, nullptr, 30000));
  ktest::Click(panel->Handle(), 20, 20);
  EXPECT_FALSE(HintShown(nullptr)) << "a click hides it";

  // Has to be shortened before the next hint appears, since this hint is the one meant to time
  // out.
  Application->HintHidePause = 80;
  // A slightly different point than before, so that the mouse really moves and a new hint can
  // start after the click.
  ktest::MoveMouse(panel->Handle(), 22, 22);
  ASSERT_TRUE(ktest::PumpUntil(&HintShown, nullptr, 30000));
  bool (*hidden)(void*) = [](void*) { return !HintShown(nullptr); };
  EXPECT_TRUE(ktest::PumpUntil(hidden, nullptr, 30000)) << "the hide pause ends it";

  Application->CancelHint();
  Application->ShowHint = false;
  // The point lies on the shape, whose own hint is on, so only the application's switch can hold
  // it back.
  ktest::MoveMouse(form->Handle(), 160, 20);
  ktest::Pump(200);
  EXPECT_FALSE(HintShown(nullptr));
}

TEST_F(HintTest, AControlThatGoesTakesItsPendingHintWithIt) {
  ktest::MoveMouse(form->Handle(), 160, 20);
  // The shape goes before the 60 ms have passed. Serving events for 200 ms then gives a leftover
  // timer its chance to reach for the deleted control.
  delete shape;
  shape = nullptr;
  ktest::Pump(200);
  EXPECT_FALSE(HintShown(nullptr));
}

// Paints well past its bounds; only the bounds may change.
class Spill : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;

 protected:
  void Paint() override {
    Canvas()->Brush()->SetColor(clRed);
    Canvas()->FillRect(Rect(-20, -20, Width() + 20, Height() + 20));
    Canvas()->Pen()->SetColor(clBlue);
    Canvas()->MoveTo(-30, Height() / 2);
    Canvas()->LineTo(Width() + 30, Height() / 2);
  }
};

TEST(GraphicControlClipTest, PaintingStaysInsideTheControl) {
  Application->Initialize();
  auto* f = new TForm(nullptr);
  f->SetBorderStyle(bsNone);
  f->SetBounds(30, 30, 120, 80);
  f->SetColor(clWhite);
  auto* s = new Spill(f);
  s->SetParent(f);
  s->SetBounds(40, 20, 30, 20);
  f->Show();
  ktest::Image img = ktest::Grab(f->Handle());
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 120; ++x) {
      // The control covers x from 40 to 69 and y from 20 to 39. The line at half its height of 20
      // falls on row 30 of the form, the only blue row in the red area.
      bool inside = x >= 40 && x < 70 && y >= 20 && y < 40;
      COLORREF want = !inside ? RGB(255, 255, 255) : y == 30 ? RGB(0, 0, 255) : RGB(255, 0, 0);
      ASSERT_EQ(img.At(x, y), want) << x << "," << y;
    }
  delete f;
}

}  // namespace
