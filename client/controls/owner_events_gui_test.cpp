// Controls that hand their painting and raw messages to the owner: the scroll bar, the message
// grid and the owner-draw panel.
#include <gtest/gtest.h>

#include <vector>

#include "client/controls/control_pack.h"
#include "client/controls/korlan_scroll_bar.h"
#include "client/controls/msg_draw_grid.h"
#include "client/controls/owner_draw_panel.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

namespace {

// Gives each test its own borderless form, shown before the control under test is added to it.
class OwnerEventsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 400, 300);
    form->SetColor(clWhite);
    form->Show();
  }
  void TearDown() override { delete form; }
  // The form both owns and parents the control, so TearDown frees it and a test must not delete it
  // itself.
  template <class T>
  T* Add(int left, int top, int width, int height) {
    T* c = new T(form);
    c->SetParent(form);
    c->SetBounds(left, top, width, height);
    return c;
  }
  TForm* form = nullptr;
};

// One solid colour lets a test count pixels to see how far the painting reached. The brush is
// never selected into the DC, so it can be deleted right after the fill.
void FillWith(HDC dc, RECT* r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, r, b);
  DeleteObject(b);
}

TEST_F(OwnerEventsTest, ScrollBarIsPaintedByItsOwnerOnlyWhenAsked) {
  auto* bar = Add<TKorlanScrollBar>(10, 10, 120, 17);
  RECT got{};
  bar->OnDraw = [&](TObject* sender, HDC dc, RECT* r) {
    EXPECT_EQ(sender, bar);
    // The rectangle is copied, as the pointer is only good during the call.
    got = *r;
    FillWith(dc, r, RGB(200, 0, 0));
  };
  ktest::Image img = ktest::Grab(bar->Handle());
  EXPECT_EQ(got.right, 120);
  EXPECT_EQ(got.bottom, 17);
  // All 2040 pixels have to match, so a border left by the system would show up here.
  EXPECT_EQ(img.Count(0, 0, 120, 17, RGB(200, 0, 0)), 120 * 17);
  bar->OnDraw = nullptr;
  // OnDraw is a plain field and setting it repaints nothing, so the bar has to be invalidated by
  // hand.
  InvalidateRect(bar->Handle(), nullptr, FALSE);
  EXPECT_EQ(ktest::Grab(bar->Handle()).Count(0, 0, 120, 17, RGB(200, 0, 0)), 0)
      << "the system's bar again";
}

TEST_F(OwnerEventsTest, GridHandsRawMessagesToTheOwnerWhoMaySwallowThem) {
  auto* grid = Add<TMsgDrawGrid>(10, 10, 300, 150);
  int x = 0, y = 0;
  WPARAM key = 0;
  bool keep = true;      // what the owner leaves in the handled flag
  bool touch = true;     // whether the owner writes the flag at all
  bool given = false;    // the flag as the owner found it
  // Captures by reference, so later changes to keep and touch steer the copies already stored in
  // the events. The flag is noted before it is written, to show what the grid passed in.
  auto mouse = [&](TObject*, int mx, int my, bool* handled) {
    x = mx;
    y = my;
    given = *handled;
    if (touch) *handled = keep;
  };
  auto keys = [&](TObject*, WPARAM k, bool* handled) {
    key = k;
    given = *handled;
    if (touch) *handled = keep;
  };
  grid->OnLButtonDown = mouse;
  grid->OnLButtonUp = mouse;
  grid->OnRButtonDown = mouse;
  grid->OnRButtonUp = mouse;
  grid->OnKeyDown2 = keys;
  grid->OnKeyUp2 = keys;
  int baseMouse = 0, baseKeys = 0;
  // The grid's ordinary events serve as probes: they count only when a message got past the raw
  // events to the base class.
  grid->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++baseMouse; };
  grid->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++baseMouse; };
  grid->OnKeyDown = [&](TObject*, WORD&, TShiftState) { ++baseKeys; };
  grid->OnKeyUp = [&](TObject*, WORD&, TShiftState) { ++baseKeys; };
  HWND h = grid->Handle();
  // Each button message comes twice, once swallowed and once let through.
  struct {
    UINT msg;
    bool keep;
  } cases[] = {{WM_LBUTTONDOWN, true}, {WM_LBUTTONDOWN, false}, {WM_LBUTTONUP, true},
               {WM_LBUTTONUP, false},  {WM_RBUTTONDOWN, true},  {WM_RBUTTONDOWN, false},
               {WM_RBUTTONUP, true},   {WM_RBUTTONUP, false}};
  for (const auto& c : cases) {
    keep = c.keep;
    int before = baseMouse;
    x = y = 0;
    // The low word for -3 is 0xFFFD, which would arrive as 65533 if it were read without its sign.
    LRESULT r = SendMessageA(h, c.msg, 0, MAKELPARAM(-3, 40));
    EXPECT_EQ(x, -3) << c.msg << " signed x";
    EXPECT_EQ(y, 40);
    EXPECT_EQ(baseMouse - before, c.keep ? 0 : 1) << c.msg << " keep " << c.keep;
    // The result is checked only for swallowed messages; for the others the base class decides it.
    if (c.keep) {
      EXPECT_EQ(r, 0);
    }
  }
  for (UINT msg : {WM_KEYDOWN, WM_KEYUP}) {
    for (bool k : {true, false}) {
      keep = k;
      int before = baseKeys;
      SendMessageA(h, msg, VK_DOWN, 0);
      // The raw event gets the key code straight from wParam, whether or not the message goes on
      // afterwards.
      EXPECT_EQ(key, WPARAM{VK_DOWN});
      EXPECT_EQ(baseKeys - before, k ? 0 : 1) << msg << " keep " << k;
    }
  }
  // The flag starts set: an owner that does not write it swallows the message.
  touch = false;
  for (UINT msg : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP, WM_KEYDOWN, WM_KEYUP}) {
    // Reset each time, so that finding it true proves the handler ran and was given a set flag.
    given = false;
    const int mouseBefore = baseMouse, keysBefore = baseKeys;
    // Key messages need a key code in wParam, while the mouse messages go without any key state.
    SendMessageA(h, msg, msg == WM_KEYDOWN || msg == WM_KEYUP ? VK_DOWN : 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(given) << msg;
    EXPECT_EQ(baseMouse, mouseBefore) << msg;
    EXPECT_EQ(baseKeys, keysBefore) << msg;
  }
  touch = true;
  // A cleared flag lets the grid move its current cell as usual.
  keep = false;
  // The first key press is let through and moves one row down. The second is swallowed, so the row
  // stays at the same row + 1.
  int row = grid->Row();
  SendMessageA(h, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(grid->Row(), row + 1);
  keep = true;
  SendMessageA(h, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(grid->Row(), row + 1);
  // Without an event the message goes to the grid.
  grid->OnLButtonDown = nullptr;
  // The press now reaches the grid, but OnLButtonUp is still set and keep is true, so only one of
  // the two messages is counted.
  int before = baseMouse;
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(baseMouse - before, 1) << "the release was still swallowed";
}

TEST_F(OwnerEventsTest, GridSaysWhenColumnsWereResizedAndPaintIsDone) {
  auto* grid = Add<TMsgDrawGrid>(10, 10, 300, 150);
  int resized = 0, painted = 0;
  grid->OnColWidthsChanged = [&](TObject* s) {
    EXPECT_EQ(s, grid);
    ++resized;
  };
  grid->OnPainted = [&](TObject*) { ++painted; };
  grid->SetColWidths(1, 90);
  // The event follows directly from the width change, before any paint.
  EXPECT_EQ(resized, 1);
  EXPECT_EQ(grid->ColWidths(1), 90);
  ktest::Grab(grid->Handle());
  // At least one, because the number of paints a grab leads to is not what is tested here.
  EXPECT_GE(painted, 1);
}

TEST_F(OwnerEventsTest, PanelWithoutDrawEventIsAFlatAreaOfItsColour) {
  auto* panel = Add<TOwnerDrawPanel>(10, 10, 120, 60);
  panel->SetColor(static_cast<TColor>(RGB(10, 120, 200)));
  // Given so that a panel drawing its caption would spoil the count of 7200 pixels in one colour.
  panel->SetCaption("Caption");
  ktest::Image img = ktest::Grab(panel->Handle());
  EXPECT_EQ(img.Count(0, 0, 120, 60, RGB(10, 120, 200)), 120 * 60) << "no bevel, no caption";
  RECT got{};
  panel->OnDraw = [&](TObject*, HDC dc, RECT* r) {
    got = *r;
    FillWith(dc, r, RGB(0, 150, 0));
  };
  // The first grab has already painted the flat colour, so the new handler needs a fresh
  // invalidation to be called.
  InvalidateRect(panel->Handle(), nullptr, FALSE);
  img = ktest::Grab(panel->Handle());
  EXPECT_EQ(got.right, 120);
  EXPECT_EQ(got.bottom, 60);
  EXPECT_EQ(img.Count(0, 0, 120, 60, RGB(0, 150, 0)), 120 * 60);
}

TEST_F(OwnerEventsTest, PanelForwardsCursorHitTestSizeLimitAndButtons) {
  auto* panel = Add<TOwnerDrawPanel>(10, 10, 120, 60);
  HWND h = panel->Handle();
  // Counts the panel's ordinary mouse events, which fire only when a button message gets through
  // to the base class.
  int baseMouse = 0;
  panel->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) { ++baseMouse; };
  panel->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++baseMouse; };

  int hitTest = 0;
  bool answer = false;
  // Answers with the current value of answer, so one handler serves both the taken and the
  // declined request.
  panel->OnSetCursor = [&](TObject*, int ht, bool* handled) {
    EXPECT_FALSE(*handled);
    hitTest = ht;
    *handled = answer;
  };
  answer = true;
  // The low word of lParam carries the hit-test code and the high word the mouse message; only the
  // code is handed to the owner. A taken request returns 1.
  EXPECT_EQ(SendMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 1);
  EXPECT_EQ(hitTest, HTCLIENT);
  answer = false;
  // Cleared so that the next check proves a second call. The result is not compared this time, as
  // a declined request is answered by the base class.
  hitTest = 0;
  SendMessageA(h, WM_SETCURSOR, reinterpret_cast<WPARAM>(h), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(hitTest, HTCLIENT);

  int sx = 0, sy = 0;
  panel->OnNcHittest = [&](TObject*, int x, int y, LRESULT* result) {
    sx = x;
    sy = y;
    *result = HTCAPTION;
  };
  // The handler's HTCAPTION comes back as the result of the message, although the point itself is
  // nowhere near the panel.
  EXPECT_EQ(SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(-20, 300)), HTCAPTION);
  EXPECT_EQ(sx, -20) << "screen points left of the origin stay negative";
  EXPECT_EQ(sy, 300);

  // Its address travels in lParam and the handler writes straight into it, so the new limit can be
  // read here after the call.
  MINMAXINFO mmi{};
  panel->OnGetMinMaxInfo = [](TObject*, MINMAXINFO* p) { p->ptMinTrackSize = POINT{200, 100}; };
  EXPECT_EQ(SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi)), 0);
  EXPECT_EQ(mmi.ptMinTrackSize.x, 200);

  std::vector<int> presses;
  // Sent before the button events are set, so both the press and the release must reach the base
  // class.
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 5));
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(4, 5));
  EXPECT_EQ(baseMouse, 2) << "without events the panel handles the buttons";
  // One number holds the position and its sign the kind: a press at 7, 8 gives 708 and the release
  // -708, so the vector checks the order as well.
  panel->OnLButtonDown = [&](TObject*, int x, int y) { presses.push_back(x * 100 + y); };
  panel->OnLButtonUp = [&](TObject*, int x, int y) { presses.push_back(-(x * 100 + y)); };
  SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 8));
  SendMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(7, 8));
  EXPECT_EQ(presses, (std::vector<int>{708, -708}));
  EXPECT_EQ(baseMouse, 2) << "taken by the events, no further";
}

}  // namespace
