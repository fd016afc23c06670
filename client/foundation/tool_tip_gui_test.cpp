/*
 * Drives the tooltip with real windows. Sizes from MeasureText are compared with extents measured
 * separately in the same font, and the painted box is read back pixel by pixel. Each test declares
 * its hosts before the tooltip, so the tooltip, a child window, is destroyed first. Further cases
 * cover cutting long text, hiding, changing the parent and handing back the focus.
 */
#include "client/foundation/tool_tip.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Repeats the fill colour used by EToolTip::Paint; the two have to change together.
constexpr COLORREF kBox = RGB(255, 255, 231);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// A shown top-level window of the kit to carry the tooltip.
class Host : public EWnd {
 public:
  Host() {
    Create(0, WS_POPUP, 0, 0, 300, 200, nullptr);
    // The host must be visible itself, because IsWindowVisible reports a child as hidden while its
    // parent is hidden.
    ShowWindow(hwnd, SW_SHOW);
  }
};

SIZE Extent(HFONT font, const char* text) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{0, 0};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  // The font belongs to the tooltip, which goes on using it, so it is taken out of the DC before
  // the DC is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  return size;
}

TEST(EToolTip, MeasuresLinesSplitAtCarriageReturnLineFeed) {
  Host host;
  EToolTip tip(host.hwnd);
  ASSERT_NE(tip.hwnd, nullptr);
  // An empty line is measured as one space, so this supplies its expected height.
  const SIZE blank = Extent(tip.font, " ");
  const SIZE ab = Extent(tip.font, "ab");
  const SIZE wide = Extent(tip.font, "wider line");
  ASSERT_GT(blank.cy, 0);
  // Width is that of the widest line, height the sum of all lines, and lineHeight that of the last
  // line. "ab", an empty line and "wider line" therefore give wide.cx by ab.cy + blank.cy +
  // wide.cy.
  struct Case {
    const char* text;
    int multiLine;
    int width;  // before the margin of 5
    int height;
    int lineHeight;
  } cases[] = {
      {"ab", 0, ab.cx, ab.cy, ab.cy},
      {"ab\r\nwider line", 1, wide.cx, ab.cy + wide.cy, wide.cy},
      {"ab\r\n", 1, ab.cx, ab.cy, ab.cy},  // no third line after the last "\r\n"
      {"ab\r\n\r\nwider line", 1, wide.cx, ab.cy + blank.cy + wide.cy, wide.cy},
      {"\r\nab", 1, std::max(ab.cx, blank.cx), blank.cy + ab.cy, ab.cy},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.text)));
    SIZE size = tip.MeasureText(c.text);
    EXPECT_EQ(size.cx, c.width + 5);
    EXPECT_EQ(size.cy, c.height + 5);
    EXPECT_EQ(tip.multiLine, c.multiLine);
    EXPECT_EQ(tip.lineHeight, c.lineHeight);
    EXPECT_STREQ(tip.text, c.text);
  }
  // An empty text measures nothing and keeps what was stored.
  for (const char* none : {static_cast<const char*>(nullptr), ""}) {
    SIZE size = tip.MeasureText(none);
    EXPECT_EQ(size.cx, 0);
    EXPECT_EQ(size.cy, 0);
    // This is the text of the table's last row, so a row added after it changes what is expected
    // here.
    EXPECT_STREQ(tip.text, "\r\nab");
  }
}

TEST(EToolTip, LongTextsAreCutToTheBuffer) {
  Host host;
  EToolTip tip(host.hwnd);
  std::string ascii(2000, 'x');
  tip.MeasureText(ascii.c_str());
  // The capacity of 1024 less one byte for the terminator.
  EXPECT_EQ(std::strlen(tip.text), 1023u);
  // A double-byte character that would straddle the end is left out whole.
  std::string gbk(1022, 'x');
  // The first of these characters would take bytes 1023 and 1024, one past the limit of 1023, so
  // the cut falls at 1022. A plain byte cut would keep 1023 and leave half a character.
  gbk += "中文";
  tip.MeasureText(gbk.c_str());
  EXPECT_EQ(std::strlen(tip.text), 1022u);
}

TEST(EToolTip, ShowsABoxWithTheLinesAtThePointAndHides) {
  Host host;
  EToolTip tip(host.hwnd);
  ASSERT_NE(tip.hwnd, nullptr);
  EXPECT_FALSE(IsWindowVisible(tip.hwnd));

  const char* text = "Line one\r\n第二行";
  SIZE want = tip.MeasureText(text);
  tip.Show(POINT{20, 30}, text, nullptr);
  ASSERT_TRUE(IsWindowVisible(tip.hwnd));
  RECT placed, origin;
  GetWindowRect(tip.hwnd, &placed);
  GetWindowRect(host.hwnd, &origin);
  // The host is a popup without a border, so its window corner is also its client origin, and the
  // offsets equal the point given to Show.
  EXPECT_EQ(placed.left - origin.left, 20);
  EXPECT_EQ(placed.top - origin.top, 30);
  EXPECT_EQ(placed.right - placed.left, want.cx);
  EXPECT_EQ(placed.bottom - placed.top, want.cy);
  // Paint draws the box from these two members, so they must agree with the placed window.
  EXPECT_EQ(tip.width, want.cx);
  EXPECT_EQ(tip.height, want.cy);

  // Has the pending WM_PAINT handled now; otherwise the pixels could be read before the box is
  // drawn.
  UpdateWindow(tip.hwnd);
  HDC dc = GetDC(tip.hwnd);
  ASSERT_NE(dc, nullptr);
  const int w = want.cx, h = want.cy;
  // Black frame on the inside edges, yellow inside.
  for (POINT p : {POINT{0, 0}, POINT{w - 1, 0}, POINT{0, h - 1}, POINT{w - 1, h - 1},
                  POINT{w / 2, 0}, POINT{0, h / 2}}) {
    EXPECT_EQ(GetPixel(dc, p.x, p.y), kBlack) << p.x << "," << p.y;
  }
  EXPECT_EQ(GetPixel(dc, 1, 1), kBox);
  EXPECT_EQ(GetPixel(dc, w - 2, h - 2), kBox);
  EXPECT_EQ(GetPixel(dc, 2, 2), kBox);  // the text starts at (3, 3)
  // Each line leaves ink in its own band, lineHeight apart.
  auto inkRows = [&](int top, int bottom) {
    // Counts the rows with at least one pixel that is not the box colour. The columns run from 3,
    // where the text starts, to w - 2, which leaves out the frame.
    int rows = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 3; x < w - 1; ++x) {
        if (GetPixel(dc, x, y) != kBox) {
          ++rows;
          break;
        }
      }
    }
    return rows;
  };
  EXPECT_GT(inkRows(3, 3 + tip.lineHeight), 0);
  // Paint moves down by the same lineHeight for every line, so the second band starts at 3 +
  // lineHeight.
  EXPECT_GT(inkRows(3 + tip.lineHeight, 3 + 2 * tip.lineHeight), 0);
  ReleaseDC(tip.hwnd, dc);

  // An empty text hides it; so does the mouse moving over it.
  tip.Show(POINT{0, 0}, "", nullptr);
  EXPECT_FALSE(IsWindowVisible(tip.hwnd));
  tip.Show(POINT{0, 0}, "again", nullptr);
  ASSERT_TRUE(IsWindowVisible(tip.hwnd));
  // SendMessageA returns after the window procedure has run, so the result can be checked at once.
  SendMessageA(tip.hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2));
  EXPECT_FALSE(IsWindowVisible(tip.hwnd));
  // Shown again because the mouse message hid it; otherwise Hide would have nothing to do.
  tip.Show(POINT{0, 0}, "again", nullptr);
  tip.Hide();
  EXPECT_FALSE(IsWindowVisible(tip.hwnd));
}

TEST(EToolTip, MovesToANewParentAndGivesTheFocusBack) {
  Host first, second;
  EToolTip tip(first.hwnd);
  EXPECT_EQ(GetParent(tip.hwnd), first.hwnd);
  tip.Show(POINT{5, 5}, "tip", second.hwnd);
  EXPECT_EQ(GetParent(tip.hwnd), second.hwnd);
  EXPECT_TRUE(IsWindowVisible(tip.hwnd));

  SetFocus(second.hwnd);
  // WM_SETFOCUS carries the window that lost the focus, here second, and the tooltip hands the
  // focus back to it. That is why second has to be focused first.
  SetFocus(tip.hwnd);
  EXPECT_EQ(GetFocus(), second.hwnd);
}

}  // namespace
