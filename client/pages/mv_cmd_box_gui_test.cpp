/*
 * Drives the button strip through real windows: the fixture supplies a pane backed by two
 * message-recording windows, and the tests build strips on it, pump the queue and compare
 * geometry, grabbed pixels, hover state or posted messages. The expected picture is built here
 * from lines and frames, apart from the strip's own painting, so the two can disagree.
 * ColorTable[0] is shared global state: it has to be set before a strip is built and is put back
 * after the test.
 */
#include "client/pages/mv_cmd_box.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/foundation/display_prefs.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"

namespace {

struct Seen {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// A window that keeps the pane messages it gets.
class Recorder : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM w, LPARAM l) override {
    // The range test drops paint, size and mouse traffic, which would upset the exact message
    // counts asserted after a click. Messages still go on to EWnd, so the window behaves normally.
    if (msg >= UM_PANE_ZOOM && msg <= UM_PANE_SHOW_OPTIONBOARD) seen.push_back({msg, w, l});
    return EWnd::WindowProc(msg, w, l);
  }
  std::vector<Seen> seen;
};

// A pane whose windows are two plain test windows.
class FakePane : public TMultiViewChild {
 public:
  HWND PaneWindow() const override { return pane->hwnd; }
  HWND ContainerWindow() const override { return page->hwnd; }
  void Activate() override { ++activations; }
  Recorder* pane = nullptr;
  Recorder* page = nullptr;
  int activations = 0;
};

class CmdBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedBackground = ColorTable[0];
    ColorTable[0] = RGB(0, 0, 0);
    ASSERT_TRUE(pageWindow.Create(0, WS_POPUP, 0, 0, 10, 10, nullptr));
    ASSERT_TRUE(paneWindow.Create(0, WS_POPUP | WS_VISIBLE, 40, 40, 300, 120, nullptr));
    fake.pane = &paneWindow;
    fake.page = &pageWindow;
  }
  void TearDown() override { ColorTable[0] = savedBackground; }

  std::unique_ptr<TMVCmdBox> Box(std::vector<int32_t> codes) {
    auto box = std::make_unique<TMVCmdBox>(&fake, codes.data(), static_cast<int>(codes.size()));
    // Pumping lets queued paints run, so a picture grabbed next is current.
    ktest::Pump(20);
    return box;
  }

  // The picture the glyph table gives: lines without their end points, frames of 17 x 14.
  static std::vector<COLORREF> Expected(TMVCmdBox& box, COLORREF glyph, int hovered) {
    // A button advances 17 pixels but its frame is 16 wide, so the last column of the total would
    // be empty and the window leaves it out.
    const int w = box.totalWidth - 1;
    std::vector<COLORREF> img(static_cast<size_t>(w) * kCmdBoxHeight, box.background);
    struct Line { int x0, y0, x1, y1; };
    // Every glyph line is level, upright or at 45 degrees, so stepping is exact.
    auto draw = [&](int x, int code, COLORREF c) {
      std::vector<Line> lines;
      auto poly = [&](std::initializer_list<std::pair<int, int>> pts) {
        const std::pair<int, int>* prev = nullptr;
        for (const auto& p : pts) {
          if (prev) lines.push_back({prev->first, prev->second, p.first, p.second});
          prev = &p;
        }
      };
      // Codes without a case here get a frame but no glyph, so whole-picture comparisons must keep
      // to the codes listed below.
      switch (code) {
        case 0: poly({{4, 3}, {11, 10}}); poly({{5, 3}, {12, 10}}); poly({{4, 9}, {11, 2}}); poly({{5, 9}, {12, 2}}); break;
        case 1: poly({{3, 2}, {13, 2}}); poly({{3, 3}, {13, 3}}); poly({{3, 4}, {3, 10}, {12, 10}, {12, 3}}); break;
        case 3: poly({{4, 6}, {14, 6}}); poly({{4, 7}, {14, 7}}); break;
        case 4: poly({{8, 2}, {8, 12}}); poly({{9, 2}, {9, 12}}); break;
        case 5: poly({{2, 6}, {6, 2}, {6, 4}, {13, 4}, {13, 8}, {6, 8}, {6, 10}, {2, 6}}); break;
        case 8: poly({{3, 13}, {27, 13}}); poly({{16, 2}, {16, 9}}); poly({{15, 3}, {21, 3}}); break;
        default: break;
      }
      for (const Line& l : lines) {
        // The step is the sign of each difference. The line from (3, 2) to (13, 2) colours columns
        // 3 to 12, and in a polyline the corner left out is coloured as the start of the next
        // line. Any other slope would step past its end and never stop.
        const int dx = (l.x1 > l.x0) - (l.x1 < l.x0), dy = (l.y1 > l.y0) - (l.y1 < l.y0);
        for (int px = l.x0, py = l.y0; px != l.x1 || py != l.y1; px += dx, py += dy)
          img[static_cast<size_t>(py) * w + x + px] = c;
      }
    };
    int x = 0;
    for (int i = 0; i < box.count; ++i) {
      const int code = box.codes[i];
      const COLORREF c = i == hovered ? kCmdBoxHoverColor : glyph;
      if (code != kCmdGap) draw(x, code, c);
      // A gap gets neither glyph nor frame yet still takes its 17 columns below. The frame covers
      // columns x to x + 15 and rows 0 to 13, which leaves one background column before the next
      // button.
      if (code != kCmdGap && code != kCmdPeriodMenu) {
        for (int px = x; px < x + 16; ++px) img[px] = img[13 * w + px] = c;
        for (int py = 0; py < 14; ++py) img[py * w + x] = img[py * w + x + 15] = c;
      }
      x += CmdBoxButtonWidth(code);
    }
    return img;
  }
  // Pixels of the box that differ from the expected picture, within the columns [from, to).
  static int Differences(TMVCmdBox& box, const std::vector<COLORREF>& want, int from, int to) {
    const ktest::Image got = ktest::Grab(box.hwnd);
    const int w = box.totalWidth - 1;
    EXPECT_EQ(got.width, w);
    EXPECT_EQ(got.height, kCmdBoxHeight);
    int bad = 0;
    for (int y = 0; y < kCmdBoxHeight; ++y)
      for (int x = from; x < to; ++x) bad += got.At(x, y) != want[static_cast<size_t>(y) * w + x];
    return bad;
  }

  COLORREF savedBackground = 0;
  Recorder pageWindow, paneWindow;
  FakePane fake;
};

// The last two cases sit on either side of the limit. With luma weights of 299, 587 and 114, grey
// 127 sums to 127 * 1000 = 127000, and (1, 204, 61) to 299 + 119748 + 6954 = 127001.
TEST(CmdBoxColours, GlyphColourThreshold) {
  struct Case {
    COLORREF background;
    COLORREF glyph;
  } cases[] = {
      {RGB(0, 0, 0), RGB(127, 191, 255)},
      {RGB(255, 255, 255), RGB(11, 95, 135)},
      {RGB(127, 127, 127), RGB(127, 191, 255)},  // 127000 counts as dark
      {RGB(1, 204, 61), RGB(11, 95, 135)},       // 127001 as light
  };
  for (const Case& c : cases) EXPECT_EQ(CmdBoxGlyphColor(c.background), c.glyph) << c.background;
}

TEST_F(CmdBoxTest, SizeAndPlace) {
  auto box = Box({kCmdClose, kCmdZoom, kCmdSplitH, kCmdPeriodMenu});
  // Three buttons of 17 and one of 31 make 82, and the window is 81 wide. Its left edge is placed
  // from the full 82, at 300 - 82 - 3 = 215, so its right edge lands at 296.
  EXPECT_EQ(box->totalWidth, 82);
  RECT r;
  ASSERT_TRUE(GetWindowRect(box->hwnd, &r));
  POINT origin = {0, 0};
  ClientToScreen(paneWindow.hwnd, &origin);
  EXPECT_EQ(r.right - r.left, 81);
  EXPECT_EQ(r.bottom - r.top, 14);
  EXPECT_EQ(r.left - origin.x, 300 - 82 - 3);
  EXPECT_EQ(r.top - origin.y, 3);
  EXPECT_TRUE(IsWindowVisible(box->hwnd));
}

TEST_F(CmdBoxTest, GlyphsAndFramesOnDarkAndLightBackgrounds) {
  for (COLORREF background : {RGB(0, 0, 0), RGB(255, 255, 255)}) {
    SCOPED_TRACE(background);
    ColorTable[0] = background;
    auto box = Box({kCmdClose, kCmdZoom, kCmdGap, kCmdSplitH, kCmdSplitV, kCmdPrev, kCmdPeriodMenu});
    const COLORREF glyph = CmdBoxGlyphColor(background);
    EXPECT_EQ(box->glyphColor, glyph);
    // The period button is checked on the lines the expected picture draws of it.
    const std::vector<COLORREF> want = Expected(*box, glyph, -1);
    EXPECT_EQ(Differences(*box, want, 0, 6 * 17), 0);
    const ktest::Image got = ktest::Grab(box->hwnd);
    for (int x = 6 * 17 + 3; x < 6 * 17 + 27; ++x) EXPECT_EQ(got.At(x, 13), glyph) << x;
    EXPECT_EQ(got.At(6 * 17 + 16, 5), glyph);
    EXPECT_EQ(got.At(6 * 17 + 1, 1), background);  // no frame round the period button
  }
}

TEST_F(CmdBoxTest, HoverPaintsTheButtonUnderTheMouse) {
  auto box = Box({kCmdClose, kCmdZoom, kCmdSplitH});
  // Column 20 falls in the second button, which spans 17 to 33, hence index 1. The three buttons
  // total 51, so the window's columns are 0 to 49.
  ktest::MoveMouse(box->hwnd, 20, 5);
  ktest::Pump(20);
  EXPECT_EQ(box->hovered, 1);
  const COLORREF glyph = box->glyphColor;
  EXPECT_EQ(Differences(*box, Expected(*box, glyph, 1), 0, 50), 0);
  SendMessageA(box->hwnd, WM_MOUSELEAVE, 0, 0);
  ktest::Pump(20);
  EXPECT_EQ(box->hovered, -1);
  EXPECT_EQ(Differences(*box, Expected(*box, glyph, -1), 0, 50), 0);
}

TEST_F(CmdBoxTest, ButtonUnderTheMouse) {
  auto box = Box({kCmdClose, kCmdPeriodMenu, kCmdGap});
  // The edges are 17, 17 + 31 = 48 and 48 + 17 = 65. A gap has an index like any button, and a
  // negative x counts as the first one, since only the right end gives -1.
  const int cases[][2] = {{0, 0}, {16, 0}, {17, 1}, {47, 1}, {48, 2}, {64, 2}, {65, -1}, {200, -1}, {-5, 0}};
  for (const auto& c : cases) EXPECT_EQ(box->ButtonAt(c[0]), c[1]) << c[0];
}

TEST_F(CmdBoxTest, ClicksPostThePaneMessages) {
  // Eight codes fill a strip to kCmdBoxMaxButtons, so the remaining two need a second one. The x
  // values are picked per slot: 125 / 17 is 7, the gap, which must post nothing.
  auto box = Box({kCmdClose, kCmdZoom, kCmdRestore, kCmdSplitH, kCmdSplitV, kCmdPrev, kCmdNext, kCmdGap});
  auto second = Box({kCmdInfoPanel, kCmdPeriodMenu});
  struct Case {
    TMVCmdBox* box;
    int x;
    UINT msg;       // 0: nothing posted
    bool toPage;    // else to the pane
  } cases[] = {
      {box.get(), 5, UM_PANE_CLOSE, true},       {box.get(), 20, UM_PANE_ZOOM, true},
      {box.get(), 40, UM_PANE_RESTORE, true},    {box.get(), 60, UM_PANE_SPLIT_H, true},
      {box.get(), 70, UM_PANE_SPLIT_V, true},    {box.get(), 90, UM_PANE_PREV, true},
      {box.get(), 110, UM_PANE_NEXT, true},      {box.get(), 125, 0, true},
      {second.get(), 3, UM_TOGGLE_INFO_PANEL, false}, {second.get(), 30, UM_PERIOD_MENU, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    pageWindow.seen.clear();
    paneWindow.seen.clear();
    const int before = fake.activations;
    ktest::Click(c.box->hwnd, c.x, 5);
    ktest::Pump(20);
    EXPECT_GE(fake.activations, before + 1);  // a click activates the pane first
    const std::vector<Seen>& to = c.toPage ? pageWindow.seen : paneWindow.seen;
    const std::vector<Seen>& other = c.toPage ? paneWindow.seen : pageWindow.seen;
    EXPECT_TRUE(other.empty());
    if (c.msg == 0) {
      EXPECT_TRUE(to.empty());
      continue;
    }
    ASSERT_EQ(to.size(), 1u);
    EXPECT_EQ(to[0].msg, c.msg);
    EXPECT_EQ(to[0].wParam, 0u);
    if (c.msg == UM_PERIOD_MENU) {
      // The menu point is the button's lower left corner in screen coordinates, 17 from the first
      // button's width and 14 from the strip's height, wherever in the button the click fell.
      POINT p = {17, 14};
      ClientToScreen(c.box->hwnd, &p);
      EXPECT_EQ(to[0].lParam, MAKELPARAM(p.x, p.y));
    } else if (c.msg == UM_TOGGLE_INFO_PANEL) {
      EXPECT_EQ(to[0].lParam, 0);
    } else {
      EXPECT_EQ(to[0].lParam, fake.PaneIdentity());
    }
  }
}

TEST_F(CmdBoxTest, ZoomButtonBecomesRestoreAndBack) {
  auto box = Box({kCmdClose, kCmdZoom});
  ASSERT_TRUE(box->SwitchButton(kCmdZoom, kCmdRestore));
  EXPECT_EQ(box->codes[1], kCmdRestore);
  // The zoom code is gone after the first switch, so a second one finds nothing to replace.
  EXPECT_FALSE(box->SwitchButton(kCmdZoom, kCmdRestore));
  ktest::Pump(20);
  const ktest::Image restore = ktest::Grab(box->hwnd);
  EXPECT_EQ(restore.At(17 + 6, 2), box->glyphColor);  // the restore glyph's upper window
  // Pixel (3, 2) within the button tells the two glyphs apart: it is a corner of the zoom glyph
  // and background under restore.
  EXPECT_EQ(restore.At(17 + 3, 2), box->background);
  ASSERT_TRUE(box->SwitchButton(kCmdRestore, kCmdZoom));
  ktest::Pump(20);
  EXPECT_EQ(ktest::Grab(box->hwnd).At(17 + 3, 2), box->glyphColor);
}

}  // namespace
