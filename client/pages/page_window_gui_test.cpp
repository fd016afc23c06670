// A page of fake panes in a real window: the drag line's pixels and the split refusal.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "client/pages/multi_view_child.h"
#include "client/pages/drag_line.h"
#include "client/pages/page_frames.h"
#include "client/pages/page_messages.h"
#include "client/pages/pane_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

namespace {

constexpr COLORREF kBack = RGB(0, 0, 0);
constexpr COLORREF kPaneColour = RGB(40, 80, 120);

// The class registered below has no background brush, so DefWindowProcA does not wipe the colours
// put down by Fill.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The tree's host over a real page window: fake panes are child windows; the drag line is
// drawn on the page.
class WindowPage : public PaneTreeHost {
 public:
  // page is declared before tree, so the address of its pane list is valid here; the PaneTree
  // constructor builds just a root node and makes no call on this half-built host.
  WindowPage(int width, int height) : tree(this, &page.panes) {
    static bool registered = false;
    // A window class name can be registered once per process while each test builds its own page,
    // so a second RegisterClassA would fail.
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = PlainProc;
      wc.lpszClassName = "PageWindowTest";
      RegisterClassA(&wc);
      registered = true;
    }
    hwnd = CreateWindowExA(0, "PageWindowTest", "page", WS_POPUP | WS_VISIBLE, 0, 0, width,
                           height, nullptr, nullptr, nullptr, nullptr);
    Fill(hwnd, width, height, kBack);
  }
  // The tree is emptied in the destructor body, while panes and hwnd still exist: Reset(true)
  // reaches DestroyPane below for the panes held in the tree. The later PaneTree destructor frees
  // nodes without calling the host, which is then partly gone.
  ~WindowPage() override {
    tree.Reset(true);
    DestroyWindow(hwnd);
  }

  TMultiViewChild* CreateEmptyPane(PaneNode*) override { return Make(); }
  void LinkPane(TMultiViewChild*, PaneNode*) override {}
  void PlacePane(TMultiViewChild* pane, int x, int y, int w, int h) override {
    MoveWindow(pane->StandInWindow, x, y, w, h, FALSE);
    // Shown before it is filled, because a hidden window has no visible region to paint; the
    // NOACTIVATE form leaves the focus where it is.
    ShowWindow(pane->StandInWindow, SW_SHOWNOACTIVATE);
    Fill(pane->StandInWindow, w, h, kPaneColour);
  }
  void EnsureShown(TMultiViewChild*) override {}
  void ShowPane(TMultiViewChild* pane, bool show) override {
    ShowWindow(pane->StandInWindow, show ? SW_SHOWNOACTIVATE : SW_HIDE);
  }
  void DestroyPane(TMultiViewChild* pane) override {
    for (auto it = panes.begin(); it != panes.end(); ++it)
      if (it->get() == pane) {
        // The window goes first, since its handle lives in the pane that erase deletes; erase also
        // invalidates the iterator, hence the immediate return.
        DestroyWindow(pane->StandInWindow);
        panes.erase(it);
        return;
      }
  }
  void SetPaneActive(TMultiViewChild*, bool) override {}
  void SetPaneZoomed(TMultiViewChild*, bool) override {}
  void ActivatePane(TMultiViewChild*) override {}
  void DrawPaneFrame(PaneNode*, bool) override {}
  void DrawZoomedFrame() override {}
  void FocusPane(TMultiViewChild*) override {}
  void Repaint() override {}
  // XOR drawing is its own inverse: the tree calls this twice with the same position, once to show
  // the line and once to remove it.
  void XorDragLine(PaneNode* node, int edge, int pos) override {
    HDC dc = GetDC(hwnd);
    DrawDragLine(dc, node, edge, pos);
    ReleaseDC(hwnd, dc);
  }

  TMultiViewChild* Make() {
    panes.push_back(std::make_unique<TMultiViewChild>(&page));
    TMultiViewChild* p = panes.back().get();
    p->StandInWindow = CreateWindowExA(0, "PageWindowTest", "pane", WS_CHILD, 0, 0, 1, 1, hwnd, nullptr,
                                nullptr, nullptr);
    return p;
  }
  static void Fill(HWND w, int width, int height, COLORREF colour) {
    HDC dc = GetDC(w);
    RECT r{0, 0, width, height};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(w, dc);
  }

  TMultiViewMain page;
  PaneTree tree;
  std::vector<std::unique_ptr<TMultiViewChild>> panes;
  HWND hwnd = nullptr;
};

// Splits a 400 by 300 page in half, drags the border from column 199 to 149 and checks pixels
// before, during and after the drag.
TEST(PageWindowTest, TheDragLineIsThreeXorPixelsAndGoesAwayAgain) {
  WindowPage w(400, 300);
  TMultiViewChild* a = w.tree.SplitPane(w.tree.Root(), 0, 1.0f, [&](PaneNode*) { return w.Make(); });
  w.tree.LayoutAll(399, 299);
  w.tree.SplitPane(w.tree.FindNode(a), 2, 0.5f, [&](PaneNode*) { return w.Make(); });
  // The halves are 0..199 and 200..399. PlacePane gets x + 2 and the width less 5, so the pane
  // windows cover columns 2..196 and 202..396 and leave 197..201 of the page bare.
  w.tree.LayoutAll(399, 299);

  // The border strip between the panes lies on the page itself.
  ASSERT_TRUE(w.tree.BeginDrag(199, 150));
  ktest::Image shot = ktest::Grab(w.hwnd);
  EXPECT_EQ(shot.At(199, 0), RGB(255, 255, 255));   // page background XOR white
  EXPECT_EQ(shot.At(198, 150), RGB(255, 255, 255));
  EXPECT_EQ(shot.At(200, 299), RGB(255, 255, 255));
  EXPECT_EQ(shot.At(197, 150), kBack);
  EXPECT_EQ(shot.Count(198, 0, 201, 300, RGB(255, 255, 255)), 3 * 300);

  // The move is 149 - 199 = -50, so the left ratio becomes (200 - 50) / 400 = 0.375 and the line
  // is centred on 149.
  EXPECT_TRUE(w.tree.DragSplitter(149, 150));
  // The new place lies over the left pane's window: read the page's own pixels.
  HDC dc = GetDC(w.hwnd);
  for (int x : {148, 149, 150}) EXPECT_EQ(GetPixel(dc, x, 10), RGB(255, 255, 255)) << x;
  EXPECT_EQ(GetPixel(dc, 147, 10), kBack);
  EXPECT_EQ(GetPixel(dc, 151, 10), kBack);
  for (int x : {198, 199, 200}) EXPECT_EQ(GetPixel(dc, x, 10), kBack) << x;
  ReleaseDC(w.hwnd, dc);
  // Nothing moved yet: the left pane still ends at the old border.
  shot = ktest::Grab(w.hwnd);
  EXPECT_EQ(shot.At(196, 150), kPaneColour);
  EXPECT_EQ(shot.At(199, 150), kBack);

  // EndDrag removes the line, then places the windows: the left node is 150 wide with its window
  // on 2..146, the right one starts at 150 with its window on 152..396.
  w.tree.EndDrag(399, 299);
  dc = GetDC(w.hwnd);
  EXPECT_EQ(GetPixel(dc, 149, 10), kBack);
  ReleaseDC(w.hwnd, dc);
  shot = ktest::Grab(w.hwnd);
  EXPECT_EQ(shot.At(152, 150), kPaneColour);  // the right pane grew to the left
  EXPECT_EQ(shot.At(148, 150), kBack);
  EXPECT_EQ(shot.At(146, 150), kPaneColour);
}

// DrawPaneFrame of this host is empty, so the test paints the rings of PageFrameRings itself and
// probes single pixels of them.
TEST(PageWindowTest, FramesOfTheActivePaneAndAnInactiveBoard) {
  WindowPage w(400, 300);
  TMultiViewChild* board =
      w.tree.SplitPane(w.tree.Root(), 0, 1.0f, [&](PaneNode*) { return w.Make(); });
  board->ViewType = 0x2001;
  w.tree.LayoutAll(399, 299);
  TMultiViewChild* chart =
      w.tree.SplitPane(w.tree.FindNode(board), 2, 0.5f, [&](PaneNode*) { return w.Make(); });
  chart->ViewType = 0x1002;
  w.tree.LayoutAll(399, 299);
  w.tree.SetActiveChild(chart, w.tree.FindNode(chart));

  const PageFrameColors colours{RGB(96, 96, 96), RGB(0, 64, 128), RGB(255, 64, 64)};
  auto isBoard = [](const TMultiViewChild* p) { return p->ViewType == 0x2001; };
  HDC dc = GetDC(w.hwnd);
  for (const FrameRingPaint& ring : PageFrameRings(w.tree, colours, isBoard, RECT{0, 0, 399, 299})) {
    HBRUSH brush = CreateSolidBrush(ring.colour);
    FrameRect(dc, &ring.rect, brush);
    DeleteObject(brush);
  }
  ReleaseDC(w.hwnd, dc);
  const ktest::Image shot = ktest::Grab(w.hwnd);
  // The inactive board has two colours, outer at 0 and 198 and inner at 1 and 197; the active
  // chart has one colour on both rings. Column 199 stays page background, and 196 and 202 are the
  // nearest pane pixels.
  struct Case {
    int x, y;
    COLORREF colour;
  } cases[] = {
      {0, 150, colours.inactive},   {1, 150, colours.inner},    {198, 150, colours.inactive},
      {197, 150, colours.inner},    {100, 298, colours.inactive}, {199, 150, kBack},
      {200, 150, colours.active},   {201, 150, colours.active}, {398, 150, colours.active},
      {397, 150, colours.active},   {300, 0, colours.active},   {300, 297, colours.active},
      {202, 150, kPaneColour},      {196, 150, kPaneColour},
  };
  for (const Case& c : cases) EXPECT_EQ(shot.At(c.x, c.y), c.colour) << c.x << "," << c.y;
}

// Tries one value either side of both limits: UM_PANE_SPLIT_H needs 100 in height, UM_PANE_SPLIT_V
// 200 in width. The other measure is 300 and does not decide.
TEST(PageWindowTest, SplittingIsRefusedAt99And199Pixels) {
  kwin::testing::MessageBoxRecorder boxes;
  WindowPage w(400, 300);
  struct Case {
    UINT msg;
    int width, height;
    bool allowed;
  } cases[] = {{UM_PANE_SPLIT_H, 300, 99, false}, {UM_PANE_SPLIT_H, 300, 100, true},
               {UM_PANE_SPLIT_V, 199, 300, false}, {UM_PANE_SPLIT_V, 200, 300, true}};
  for (const Case& c : cases) {
    boxes.Clear();
    EXPECT_EQ(SplitAllowed(w.hwnd, c.msg, c.width, c.height), c.allowed);
    if (c.allowed) {
      EXPECT_TRUE(boxes.Boxes().empty());
      continue;
    }
    // ASSERT ends the test here when no box was recorded, because the lines after it index element
    // 0.
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, kPaneTooSmallText);
    EXPECT_EQ(boxes.Boxes()[0].caption, kPaneTooSmallTitle);
    EXPECT_EQ(boxes.Boxes()[0].type, static_cast<UINT>(MB_ICONERROR | MB_TOPMOST));
  }
}

}  // namespace
