// Non-client margins: their size from the styles, the client area inside them, the default hit
// test, and mouse input in the margin or over a window that lets the mouse through.
#include <QCoreApplication>
#include <QMouseEvent>

#include <vector>

#include <gtest/gtest.h>

#include "platform/win32/window.h"
#include "platform/win32/window_controls.h"
#include "platform/win32/window_internal_qt.h"

namespace {

// Filled by the window procedure, which has no fixture to reach, and read by the tests. SetUp does
// not empty it, so a test clears it before the presses it wants to check.
std::vector<UINT> g_messages;

// Notes the two button messages in order of arrival and still passes each message on, so sizing
// and hit testing stay the default ones.
LRESULT CALLBACK Noting(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_NCLBUTTONDOWN || m == WM_LBUTTONDOWN) g_messages.push_back(m);
  return DefWindowProcA(h, m, w, l);
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Noting;
    wc.lpszClassName = "KwinFrameTest";
    RegisterClassA(&wc);
    parent = CreateWindowExA(0, "KwinFrameTest", "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
  }
  void TearDown() override { DestroyWindow(parent); }
  // Hands the press straight to the widget, without the mouse or the window system. x and y count
  // from the widget's corner, margin included, so (0, 0) lies in the margin of a framed window. A
  // failed ASSERT leaves only this helper, not the calling test.
  void Press(HWND hwnd, int x, int y) {
    QWidget* w = kwin::WindowWidget(hwnd);
    ASSERT_NE(w, nullptr);
    QPoint p(x, y);
    QMouseEvent e(QEvent::MouseButtonPress, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  }
  HWND parent = nullptr;
};

TEST_F(FrameTest, MarginsFollowTheStyles) {
  // left also stands for the right and bottom margins; top differs from it only by the caption.
  // Edges add up: a border of 1 and a client edge of 2 give 3.
  struct Case {
    const char* what;
    DWORD style, exStyle;
    int left, top;
  } cases[] = {
      {"plain", 0, 0, 0, 0},
      {"WS_BORDER", WS_BORDER, 0, 1, 1},
      {"WS_EX_STATICEDGE", 0, WS_EX_STATICEDGE, 1, 1},
      {"WS_EX_CLIENTEDGE", 0, WS_EX_CLIENTEDGE, 2, 2},
      {"border and client edge", WS_BORDER, WS_EX_CLIENTEDGE, 3, 3},
      {"caption", WS_CAPTION, 0, 1, 1 + KWIN_CAPTION_HEIGHT},
  };
  for (const Case& c : cases) {
    HWND h = CreateWindowExA(c.exStyle, "KwinFrameTest", "", WS_CHILD | WS_VISIBLE | c.style, 10,
                             20, 100, 80, parent, nullptr, nullptr, nullptr);
    RECT cr, wr;
    GetClientRect(h, &cr);
    GetWindowRect(h, &wr);
    // For border and client edge together the client area is 100 - 2 * 3 = 94 wide and 80 - 3 - 3
    // = 74 high.
    EXPECT_EQ(cr.right, 100 - 2 * c.left) << c.what;
    EXPECT_EQ(cr.bottom, 80 - c.top - c.left) << c.what;
    EXPECT_EQ(wr.right - wr.left, 100) << c.what;
    POINT o{0, 0};
    ClientToScreen(h, &o);
    EXPECT_EQ(o.x, wr.left + c.left) << c.what;
    EXPECT_EQ(o.y, wr.top + c.top) << c.what;
    // WM_NCHITTEST takes screen coordinates, hence the client origin converted above.
    LRESULT inside = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(o.x + 1, o.y + 1));
    EXPECT_EQ(inside, HTCLIENT) << c.what;
    if (c.top > 0) {
      // The last row above the client area. Only the caption makes top larger than left, so that
      // comparison picks the expected answer.
      LRESULT edge = SendMessageA(h, WM_NCHITTEST, 0, MAKELPARAM(wr.left, wr.top + c.top - 1));
      EXPECT_EQ(edge, c.top > c.left ? HTCAPTION : HTBORDER) << c.what;
    }
    DestroyWindow(h);
  }
}

TEST_F(FrameTest, APressInTheMarginIsANonClientPressAndStaticsLetItThrough) {
  HWND framed = CreateWindowExA(WS_EX_CLIENTEDGE, "KwinFrameTest", "", WS_CHILD | WS_VISIBLE, 10,
                                10, 100, 50, parent, nullptr, nullptr, nullptr);
  HWND label = CreateWindowExA(0, "STATIC", "x", WS_CHILD | WS_VISIBLE, 150, 10, 50, 20, parent,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(label, nullptr);
  g_messages.clear();
  // The client edge is 2 pixels wide: (0, 0) falls in it and (10, 10) inside the client area.
  Press(framed, 0, 0);
  Press(framed, 10, 10);
  EXPECT_EQ(g_messages, (std::vector<UINT>{WM_NCLBUTTONDOWN, WM_LBUTTONDOWN}));
  g_messages.clear();
  // The label's class has its own procedure, so a noted message can only have come through the
  // parent.
  Press(label, 5, 5);
  EXPECT_EQ(g_messages, (std::vector<UINT>{WM_LBUTTONDOWN})) << "reaches the parent";
}

}  // namespace

namespace {

// Styles changed on a shown window with SWP_FRAMECHANGED reach the desktop's frame.
TEST_F(FrameTest, ThickFrameAndBoxesFollowAStyleChange) {
  HWND h = CreateWindowExA(0, "KwinFrameTest", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 180,
                           120, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(h, nullptr);
  QWidget* w = kwin::WindowWidget(h);
  ASSERT_NE(w, nullptr);
  EXPECT_NE(w->minimumSize(), w->maximumSize());
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  LONG_PTR style = GetWindowLongPtrA(h, GWL_STYLE);
  SetWindowLongPtrA(h, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_THICKFRAME | WS_MAXIMIZEBOX));
  SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  // A window without a sizing border is held at its present size by equal minimum and maximum
  // sizes.
  EXPECT_EQ(w->minimumSize(), QSize(180, 120));
  EXPECT_EQ(w->maximumSize(), QSize(180, 120));
  EXPECT_FALSE(w->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(w->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
  // Qt hides a widget whose window flags are set anew, so the window has to be shown again after
  // the change.
  EXPECT_TRUE(w->isVisible());
  SetWindowLongPtrA(h, GWL_STYLE, style);
  SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EXPECT_NE(w->minimumSize(), w->maximumSize());
  DestroyWindow(h);
}

}  // namespace
