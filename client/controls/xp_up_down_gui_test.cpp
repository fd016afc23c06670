// The flat up-down: its part states, its replaced painting and the base class's stepping.
#include <gtest/gtest.h>

#include "client/controls/control_pack.h"
#include "client/controls/xp_up_down.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

namespace {

// Repeated here because the control keeps its own two outline colours private to its source file.
constexpr COLORREF kPressedOutline = RGB(133, 146, 217);
constexpr COLORREF kHotOutline = RGB(152, 177, 228);

// Counts the paints that reach the control.
class CountingUpDown : public TXPUpDown {
 public:
  explicit CountingUpDown(TComponent* owner) : TXPUpDown(owner) {}
  // Counts on arrival, before the control answers the message, so the number tells that a paint
  // was asked for, not what it drew.
  void WndProc(TMessage& m) override {
    if (m.Msg == WM_PAINT) ++paints;
    TXPUpDown::WndProc(m);
  }
  int paints = 0;
};

class UpDownTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 200, 120);
    form->SetColor(clWhite);
    form->Show();
  }
  void TearDown() override { delete form; }
  // The position starts at 500 with a maximum of 1000, leaving room to step either way without
  // meeting a limit.
  CountingUpDown* Make(TWinControl* parent, int left, int width, int height) {
    auto* u = new CountingUpDown(form);
    u->SetParent(parent);
    u->SetBounds(left, 10, width, height);
    u->SetMax(1000);
    u->SetPosition(500);
    return u;
  }
  TForm* form = nullptr;
};

// The steps form one sequence on one control, each starting from the state the last one left, so
// their order matters. The release at x = 17 lies just outside the 17-pixel width and clears the
// state, while x = 16 with y = 20 is still inside.
TEST_F(UpDownTest, PartStatesFollowTheMouseAndTheOddMiddleRowIsNeither) {
  auto* u = Make(form, 10, 17, 21);  // rows 0-9 up, 10 neither, 11-20 down
  HWND h = u->Handle();
  ktest::Pump(20);
  struct {
    const char* what;
    UINT msg;
    WPARAM keys;
    int x, y;
    int state;
    bool hot;
  } steps[] = {
      {"enters with the button held", WM_MOUSEMOVE, MK_LBUTTON, 5, 3, 1, true},
      {"released on the upper half", WM_LBUTTONUP, 0, 5, 3, 3, true},
      {"last upper row", WM_MOUSEMOVE, 0, 5, 9, 3, true},
      {"middle row", WM_MOUSEMOVE, 0, 5, 10, 0, true},
      {"first lower row", WM_MOUSEMOVE, 0, 5, 11, 4, true},
      {"presses the lower half", WM_LBUTTONDOWN, MK_LBUTTON, 5, 15, 2, true},
      {"dragged up, held", WM_MOUSEMOVE, MK_LBUTTON, 5, 2, 1, true},
      {"released on the right edge", WM_LBUTTONUP, 0, 17, 2, 0, true},
      {"pressed on the middle row", WM_LBUTTONDOWN, MK_LBUTTON, 5, 10, 0, true},
      {"released below the bottom edge", WM_LBUTTONUP, 0, 5, 21, 0, true},
      {"pressed again", WM_LBUTTONDOWN, MK_LBUTTON, 5, 20, 2, true},
      {"released on the last pixel", WM_LBUTTONUP, 0, 16, 20, 4, true},
      {"leaves", WM_MOUSELEAVE, 0, 0, 0, 0, false},
  };
  for (const auto& s : steps) {
    SendMessageA(h, s.msg, s.keys, MAKELPARAM(s.x, s.y));
    EXPECT_EQ(u->PartState(), s.state) << s.what;
    EXPECT_EQ(u->Hot(), s.hot) << s.what;
  }
  // Moves repaint at once only when the state changes; a leave repaints once.
  struct {
    UINT msg;
    int y;
    bool repaint;
  } moves[] = {{WM_MOUSEMOVE, 3, true}, {WM_MOUSEMOVE, 5, false}, {WM_MOUSEMOVE, 10, true},
               {WM_MOUSEMOVE, 10, false}, {WM_MOUSELEAVE, 0, true}, {WM_MOUSELEAVE, 0, false}};
  // The control enters this loop unhovered. The move to row 10 already sets the state to none, yet
  // the first leave still repaints because the control is hot; the second finds it no longer hot
  // and does nothing.
  for (const auto& m : moves) {
    int before = u->paints;
    SendMessageA(h, m.msg, 0, MAKELPARAM(5, m.y));
    EXPECT_EQ(u->paints > before, m.repaint) << m.msg << " y " << m.y;
  }
}

// Positions carry over from click to click, separately for each control. The vertical one goes
// 500, 501, 502, 501. On the horizontal one the right half raises the value to 501 and the left
// half brings it back to 500.
TEST_F(UpDownTest, ClicksStillStepAndADoubleClickIsASecondPress) {
  auto* v = Make(form, 10, 17, 21);
  auto* hz = Make(form, 40, 30, 17);
  hz->SetOrientation(udHorizontal);
  struct {
    TXPUpDown* control;
    UINT msg;
    int x, y;
    int position;
  } clicks[] = {{v, WM_LBUTTONDOWN, 5, 3, 501},   {v, WM_LBUTTONDBLCLK, 5, 3, 502},
                {v, WM_LBUTTONDOWN, 5, 18, 501},  {hz, WM_LBUTTONDOWN, 25, 5, 501},
                {hz, WM_LBUTTONDOWN, 2, 5, 500}};
  for (const auto& c : clicks) {
    HWND w = c.control->Handle();
    SendMessageA(w, c.msg, MK_LBUTTON, MAKELPARAM(c.x, c.y));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(c.x, c.y));
    EXPECT_EQ(c.control->Position(), c.position) << c.x << "," << c.y;
  }
  // The horizontal one draws nothing of its own.
  ktest::Image img = ktest::Grab(hz->Handle());
  // Neither the face nor the chevron colour may occur, since OnPaint returns at once for a
  // horizontal control.
  EXPECT_EQ(img.Count(0, 0, 30, 17, xpc::kSpinFace), 0);
  EXPECT_EQ(img.Count(0, 0, 30, 17, xpc::kChevron), 0);
}

TEST_F(UpDownTest, PaintsFlatHalvesAndPixelChevrons) {
  auto* u = Make(form, 10, 17, 21);
  HWND h = u->Handle();
  ktest::Image img = ktest::Grab(h);
  // Frame along the top, the right side and the bottom; the left side stays open.
  EXPECT_EQ(img.Count(0, 0, 17, 1, xpc::kFlatFrame), 17);
  // Count leaves out its right and bottom bounds, so this is column 16 alone, over all 21 rows.
  EXPECT_EQ(img.Count(16, 0, 17, 21, xpc::kFlatFrame), 21);
  EXPECT_EQ(img.Count(0, 20, 17, 21, xpc::kFlatFrame), 17);
  // Rows 0 and 20 are left out because the top and bottom lines of the frame reach column 0.
  EXPECT_EQ(img.Count(0, 1, 1, 20, xpc::kFlatFrame), 0);
  // cx 8; up chevron from y0 = 5, down chevron from y1 = 15, mirrored.
  struct {
    int y, from, to;
  } rows[] = {{4, 8, 8}, {5, 7, 9}, {6, 6, 10}, {16, 8, 8}, {15, 7, 9}, {14, 6, 10}};
  // The count covers the whole row, so with both ends checked too the run has no gap and nothing
  // lies beside it. Row 5, for example, has 3 pixels, from 7 to 9.
  for (const auto& r : rows) {
    EXPECT_EQ(img.Count(0, r.y, 17, r.y + 1, xpc::kChevron), r.to - r.from + 1) << r.y;
    EXPECT_EQ(img.At(r.from, r.y), xpc::kChevron) << r.y;
    EXPECT_EQ(img.At(r.to, r.y), xpc::kChevron) << r.y;
  }
  // These are the rows y0 + 2 and y1 - 2, where each chevron splits into two arms: pixels 5 to 7
  // and 9 to 11, with column 8 left open.
  for (int y : {7, 13}) {
    EXPECT_EQ(img.Count(5, y, 8, y + 1, xpc::kChevron), 3) << y;
    EXPECT_EQ(img.At(8, y), xpc::kSpinFace) << "the chevron's open middle, row " << y;
    EXPECT_EQ(img.Count(9, y, 12, y + 1, xpc::kChevron), 3) << y;
  }
  EXPECT_EQ(img.At(3, 10), xpc::kSpinFace);

  // Pressed upper half: (0, 1, 16, 11) outlined; hot lower half: (0, 10, 16, 20).
  // The first move goes the way real input goes, so the leave tracking stays armed.
  ktest::MoveMouse(h, 5, 3);
  // A second move at the same point, now with the button flag, turns the hot upper half into a
  // pressed one.
  SendMessageA(h, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 3));
  img = ktest::Grab(h);
  EXPECT_EQ(img.At(0, 5), kPressedOutline);
  EXPECT_EQ(img.At(15, 5), kPressedOutline);
  // Row 10 is the last row of the upper box, and also the first of the lower one. The later check
  // at the same pixel therefore expects the hot outline once the mouse is on the lower half.
  EXPECT_EQ(img.At(5, 10), kPressedOutline);
  EXPECT_EQ(img.At(2, 3), xpc::kSpinPressedFace);
  ktest::MoveMouse(h, 5, 15);
  img = ktest::Grab(h);
  EXPECT_EQ(img.At(0, 5), xpc::kSpinFace);
  EXPECT_EQ(img.At(5, 10), kHotOutline);
  EXPECT_EQ(img.At(5, 19), kHotOutline);
  EXPECT_EQ(img.At(2, 17), xpc::kSpinHotFace);
}

// Five controls stand side by side on one strip, so a single picture holds the plain, upper hot,
// upper pressed, lower hot and lower pressed looks. The height of 22 is even and has no neutral
// middle row: y = 4 is in the upper half and y = 17 in the lower.
TEST_F(UpDownTest, ApprovedLooksOfTheStates) {
  auto* strip = new TPanel(form);
  strip->SetParent(form);
  strip->SetBevelOuter(bvNone);
  strip->SetColor(clWhite);
  strip->SetBounds(0, 0, 100, 40);
  struct {
    WPARAM keys;
    int y;
  } looks[] = {{0, -100}, {0, 4}, {MK_LBUTTON, 4}, {0, 17}, {MK_LBUTTON, 17}};
  int x = 2;
  for (const auto& l : looks) {
    auto* u = Make(strip, x, 17, 22);
    // A width of 17 plus a gap of 2 puts the controls at 2, 21, 40, 59 and 78, inside the
    // 100-pixel strip.
    x += 19;
    // A negative y marks the control that is left without any mouse message.
    if (l.y < 0) continue;
    ktest::MoveMouse(u->Handle(), 5, l.y);
    if (l.keys) SendMessageA(u->Handle(), WM_MOUSEMOVE, l.keys, MAKELPARAM(5, l.y));
  }
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(strip->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/xp_up_down.png"));
}

}  // namespace
