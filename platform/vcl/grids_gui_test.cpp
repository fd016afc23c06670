// Grids: cell geometry at the edges, fixed cells, scrolling by property, message and scroll
// bar, column sizing, selection by keys and mouse with the select veto, and the cells as drawn.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/grids.h"

namespace {

// Packs as COLORREF does, red in the low byte: Rgb(255, 0, 0) is 0x0000FF.
COLORREF Rgb(int r, int g, int b) { return static_cast<COLORREF>(r | (g << 8) | (b << 16)); }

// Gives each test a fresh borderless form, so a grid at (0, 0) starts at the form's own top-left
// pixel. Grids are made with the form as owner and parent, and deleting the form in TearDown frees
// them, so tests need not.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 400, 300);
  }
  void TearDown() override { delete form; }
  // 5 columns of 64 and 100 rows of 24 with one-pixel lines, one fixed row and column, no
  // frame: 300 x 200 less the two bars leaves a client area of 284 x 184.
  template <class G>
  G* NewGrid(int rows = 100) {
    auto* g = new G(form);
    g->SetParent(form);
    g->SetBorderStyle(bsNone);
    g->SetBounds(0, 0, 300, 200);
    g->SetRowCount(rows);
    form->Show();
    return g;
  }
  TForm* form = nullptr;
};

TEST_F(GridTest, CellGeometryAtTheEdgesAndAfterScrolling) {
  auto* g = NewGrid<TDrawGrid>();
  // The coordinates below rest on 16-pixel scroll bars (300 - 16 and 200 - 16), so another size
  // ends the test here instead of failing each line.
  ASSERT_EQ(g->ClientWidth(), 284);
  ASSERT_EQ(g->ClientHeight(), 184);
  struct Hit {
    const char* what;
    int x, y, col, row;
  } hits[] = {
      {"top-left fixed cell", 0, 0, 0, 0},
      {"last pixel of the fixed cell", 63, 23, 0, 0},
      {"the line after it belongs to it", 64, 24, 0, 0},
      {"first pixel of the next cell", 65, 25, 1, 1},
      {"a row cut by the bottom edge", 100, 183, 1, 7},
      {"a column cut by the right edge", 283, 30, 4, 1},
      {"beyond the client area", 284, 30, -1, 1},
      {"negative coordinates", -1, -1, -1, -1},
  };
  // A column takes 64 + 1 pixels and a row 24 + 1. Row 7 starts at 7 * 25 = 175 and is cut at 184;
  // column 4 starts at 4 * 65 = 260 and is cut at 284. A cut cell still counts as hit.
  for (const Hit& h : hits) {
    // 99 is no expected answer, so an output that MouseToCell leaves unset fails the check.
    int c = 99, r = 99;
    g->MouseToCell(h.x, h.y, c, r);
    EXPECT_EQ(c, h.col) << h.what;
    EXPECT_EQ(r, h.row) << h.what;
  }
  EXPECT_EQ(g->CellRect(0, 0), TRect(0, 0, 64, 24));
  EXPECT_EQ(g->CellRect(2, 3), TRect(130, 75, 194, 99));
  // The fixed row takes 25 of the 184 pixels; the other 159 hold six whole rows of 25, and the cut
  // seventh is not counted.
  EXPECT_EQ(g->VisibleRowCount(), 6);

  g->SetTopRow(10);
  EXPECT_EQ(g->TopRow(), 10);
  int c, r;
  g->MouseToCell(70, 30, c, r);
  EXPECT_EQ(r, 10);
  g->MouseToCell(70, 10, c, r);
  EXPECT_EQ(r, 0) << "the fixed row stays";
  EXPECT_TRUE(g->CellRect(1, 5).IsEmpty()) << "scrolled out above";
  // Row 10 now stands right after the fixed row, at the place row 1 had before scrolling. Row 20
  // would start at 25 + 10 * 25 = 275, past the bottom at 184.
  EXPECT_EQ(g->CellRect(1, 10), TRect(65, 25, 129, 49));
  EXPECT_TRUE(g->CellRect(1, 20).IsEmpty()) << "below the client area";

  // The top row stops where the last row shows whole at the bottom.
  g->SetTopRow(1000);
  // Six whole rows fit below the fixed one, so the last page is rows 94 to 99. Row 99 then starts
  // at 25 + 5 * 25 = 150 and ends at 174.
  EXPECT_EQ(g->TopRow(), 94);
  TRect last = g->CellRect(1, 99);
  EXPECT_FALSE(last.IsEmpty());
  EXPECT_LE(last.bottom, g->ClientHeight());
  g->SetTopRow(-5);
  EXPECT_EQ(g->TopRow(), 1) << "never above the first scrolled row";
}

// The counts of whole rows and columns shown follow each change of what they are counted from,
// asked again after every step as a quoted row's repaint asks them.
TEST_F(GridTest, ShownCountsFollowScrollingSizingAndLines) {
  // The steps share one grid and build on each other, so their order matters: a changed or
  // inserted step shifts the counts expected after it.
  auto* g = NewGrid<TDrawGrid>();
  g->SetOptions(g->Options() << goColSizing);
  struct Step {
    const char* what;
    std::function<void()> change;
    int rows, cols;
  } steps[] = {
      {"as made", [] {}, 6, 3},
      {"a taller row among the shown", [&] { g->SetRowHeights(3, 60); }, 4, 3},
      {"scrolled past it", [&] { g->SetTopRow(4); }, 6, 3},
      {"a taller window", [&] { g->SetBounds(0, 0, 300, 250); }, 8, 3},
      {"wider lines", [&] { g->SetGridLineWidth(5); }, 7, 3},
      {"no row lines", [&] { g->SetOptions(g->Options() >> goHorzLine >> goFixedHorzLine); }, 8, 3},
      {"a higher default row", [&] { g->SetDefaultRowHeight(30); }, 6, 3},
      {"scrolled back to the second row", [&] { g->SetTopRow(2); }, 6, 3},
      {"two fixed rows, the second still the top one", [&] { g->SetFixedRows(2); }, 5, 3},
      {"five rows in all", [&] { g->SetRowCount(5); }, 3, 3},
      {"a wide column, the rows all shown and the bar gone", [&] { g->SetColWidths(2, 150); }, 3, 2},
      {"the wide column moved last", [&] { g->MoveColumn(2, 4); }, 3, 3},
      {"column 1 dragged wider, the button still down",
       [&] {
         g->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(133, 10));
         g->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(200, 10));
       },
       3, 2},
      {"scrolled to the last column",
       [&] {
         g->Perform(WM_LBUTTONUP, 0, MAKELPARAM(200, 10));
         g->SetLeftCol(4);
       },
       3, 2},
      {"a narrower window", [&] { g->SetBounds(0, 0, 200, 250); }, 3, 1},
  };
  // A count is what fits whole after the fixed cells. With row 3 at 60, rows 1 to 4 take 25 + 25 +
  // 61 + 25 = 136 of 159 pixels and a fifth would need 161, hence 4. At height 250 the client area
  // is 234 high, and 209 / 25 gives 8; with 5-pixel lines it is 205 / 29, hence 7.
  for (const Step& step : steps) {
    // Scrolling back to row 2 gives 6 because the new default height also dropped row 3's own 60:
    // six rows of 30 fit in 204, but with a 60 among them just five would. The wide column gives 2
    // because the vertical bar is gone: 69 + 155 = 224 fits in 300 - 69 = 231, not in the 215 left
    // beside a bar.
    step.change();
    EXPECT_EQ(g->VisibleRowCount(), step.rows) << step.what;
    // Dragging from 133 to 200 makes column 1 131 wide, and the count must follow before the
    // button is released. SetLeftCol(4) then stops at column 3, since columns 3 and 4 together
    // take 69 + 155 = 224 of 231 pixels; that is why two are shown and not one.
    EXPECT_EQ(g->VisibleColCount(), step.cols) << step.what;
  }
}

TEST_F(GridTest, FixedCountsAndLinesMoveTheCells) {
  auto* g = NewGrid<TDrawGrid>();
  struct Case {
    int fixedCols, fixedRows;
    TGridOptions options;
    TRect cell11;
  } cases[] = {
      {1, 1, g->Options(), TRect(65, 25, 129, 49)},
      {0, 0, g->Options(), TRect(65, 25, 129, 49)},
      {2, 2, g->Options(), TRect(65, 25, 129, 49)},
      {1, 1, TGridOptions{goFixedVertLine, goFixedHorzLine}, TRect(65, 25, 129, 49)},
      {1, 1, TGridOptions{}, TRect(64, 24, 128, 48)},
      {2, 0, TGridOptions{goVertLine}, TRect(64, 24, 128, 48)},
  };
  // Cell (1, 1) moves by the line after cell (0, 0), whose option depends on whether that cell is
  // fixed. With {2, 0} and goVertLine alone, column 0 is fixed and row 0 scrolled, so neither has
  // a line and the cell starts at (64, 24).
  for (const Case& k : cases) {
    g->SetOptions(k.options);
    g->SetFixedCols(k.fixedCols);
    g->SetFixedRows(k.fixedRows);
    EXPECT_EQ(g->CellRect(1, 1), k.cell11) << k.fixedCols << "/" << k.fixedRows;
    // An unscrolled grid keeps its first scrolled cell right after the fixed ones, also when the
    // fixed count falls, as from 1 to 0 in the second case.
    EXPECT_EQ(g->TopRow(), k.fixedRows);
    EXPECT_EQ(g->LeftCol(), k.fixedCols);
  }
}

TEST_F(GridTest, ScrollMessagesAndTheScrollBar) {
  auto* g = NewGrid<TDrawGrid>();
  std::vector<int> changes;
  g->OnTopLeftChanged = [&](TObject*) { changes.push_back(g->TopRow()); };
  struct Step {
    WPARAM wParam;
    int top;
  } steps[] = {
      {SB_LINEDOWN, 2},
      {SB_PAGEDOWN, 8},
      {SB_LINEUP, 7},
      {MAKEWPARAM(SB_THUMBTRACK, 50), 7},  // no thumb tracking: the grid waits for the release
      {MAKEWPARAM(SB_THUMBPOSITION, 50), 50},
      {SB_BOTTOM, 94},
      {SB_PAGEUP, 88},
      {SB_TOP, 1},
      {SB_LINEUP, 1},
  };
  // A page is the six rows shown whole: 2 to 8 going down, 94 to 88 going up. The steps run on
  // from one another.
  for (const Step& s : steps) {
    g->Perform(WM_VSCROLL, s.wParam, 0);
    EXPECT_EQ(g->TopRow(), s.top) << "wParam " << s.wParam;
  }
  // Seven entries for nine messages: the untracked thumb move and the line up at row 1 leave
  // TopRow as it was and raise no event.
  EXPECT_EQ(changes, (std::vector<int>{2, 8, 7, 50, 94, 88, 1}));
  g->SetOptions(g->Options() << goThumbTracking);
  g->Perform(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 30), 0);
  EXPECT_EQ(g->TopRow(), 30);
  g->Perform(WM_HSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(g->LeftCol(), 2);

  // The window's own bar: a click on its lower arrow comes back as the messages Windows sends.
  static std::vector<WPARAM> seen;
  // Both are static because the window procedure below must be a lambda without captures to
  // convert to a plain function pointer.
  static WNDPROC old;
  old = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(g->Handle(), GWLP_WNDPROC));
  SetWindowLongPtrA(g->Handle(), GWLP_WNDPROC,
                    reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                      if (m == WM_VSCROLL) seen.push_back(w);
                      // Passing every message on keeps the grid working while it is watched, so
                      // the click still scrolls it from 30 to 31.
                      return CallWindowProcA(old, h, m, w, l);
                    }));
  // 8 pixels past the client area is the middle of the 16-pixel vertical bar, and 4 above the
  // client bottom is within its lower arrow, clear of the corner between the bars.
  ktest::Click(g->Handle(), g->ClientWidth() + 8, g->ClientHeight() - 4);
  EXPECT_EQ(seen, (std::vector<WPARAM>{SB_LINEDOWN, SB_ENDSCROLL}));
  EXPECT_EQ(g->TopRow(), 31);
  SetWindowLongPtrA(g->Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));

  // Rows that all fit need no vertical bar: the client area takes its place.
  g->SetRowCount(3);
  EXPECT_EQ(g->ClientWidth(), 300);
  EXPECT_EQ(g->TopRow(), 1);
}

TEST_F(GridTest, ColumnSizingByTheFixedRow) {
  auto* g = NewGrid<TDrawGrid>();
  int changed = 0;
  // Counts calls of ColWidthsChanged after the inherited work is done. While count is null, as
  // during NewGrid, nothing is counted.
  struct Sized : TDrawGrid {
    using TDrawGrid::TDrawGrid;
    int* count = nullptr;
    void ColWidthsChanged() override {
      TDrawGrid::ColWidthsChanged();
      if (count) ++*count;
    }
  };
  // Both grids would cover the same area of the form, so the plain one goes before its replacement
  // is made.
  delete g;
  auto* s = NewGrid<Sized>();
  s->count = &changed;
  // Presses at (x0, y0), moves to x1 at the same height and releases there, sending the messages
  // straight to the grid without moving the real pointer.
  auto drag = [&](int x0, int y0, int x1) {
    s->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
    s->Perform(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x1, y0));
    s->Perform(WM_LBUTTONUP, 0, MAKELPARAM(x1, y0));
  };
  drag(129, 10, 159);  // column 1's right edge, without goColSizing: a plain click
  EXPECT_EQ(s->ColWidths(1), 64);
  EXPECT_EQ(changed, 0);
  s->SetOptions(s->Options() << goColSizing);
  changed = 0;
  drag(129, 10, 159);
  EXPECT_EQ(s->ColWidths(1), 94);
  EXPECT_EQ(changed, 1) << "once, when the button is released";
  EXPECT_EQ(s->CellRect(2, 1).left, 160);
  drag(195, 40, 200);  // below the fixed row: selects, sizes nothing
  EXPECT_EQ(s->ColWidths(2), 64);
  drag(65 + 94, 10, 0);  // narrowed past its left edge: width 0, never negative
  // The drag asks for 94 - 159 = -65, which is held at 0.
  EXPECT_EQ(s->ColWidths(1), 0);
}

TEST_F(GridTest, KeysMouseAndTheSelectVeto) {
  auto* g = NewGrid<TDrawGrid>();
  g->SetFocus();
  std::vector<std::pair<int, int>> asked;
  // Records every cell the grid asks about and refuses (3, 3) alone.
  g->OnSelectCell = [&](TObject*, int c, int r, bool& can) {
    asked.push_back({c, r});
    can = !(c == 3 && r == 3);
  };
  struct Key {
    WORD vk;
    bool shift, ctrl;
    int col, row;
  } keys[] = {
      {VK_DOWN, false, false, 1, 2},  {VK_RIGHT, false, false, 2, 2},
      {VK_UP, false, false, 2, 1},    {VK_UP, false, false, 2, 1},  // stops at the fixed row
      {VK_NEXT, false, false, 2, 7},  {VK_END, false, true, 4, 99},
      {VK_HOME, false, true, 1, 1},   {VK_LEFT, false, false, 1, 1},
  };
  // Each key starts from the cell the previous one reached. Page Down moves by the six whole rows
  // shown, from 1 to 7, and Ctrl+End goes to the last cell, (4, 99).
  for (const Key& k : keys) {
    ktest::PressKey(g->Handle(), k.vk, k.shift, k.ctrl);
    EXPECT_EQ(g->Col(), k.col) << "vk " << k.vk;
    EXPECT_EQ(g->Row(), k.row) << "vk " << k.vk;
  }
  EXPECT_EQ(g->TopRow(), 1) << "Ctrl+Home scrolled back";
  ktest::Click(g->Handle(), 200, 80);  // cell (3, 3): vetoed
  EXPECT_EQ(g->Col(), 1);
  ktest::Click(g->Handle(), 200, 55);  // cell (3, 2)
  EXPECT_EQ(g->Col(), 3);
  EXPECT_EQ(g->Row(), 2);
  ktest::Click(g->Handle(), 10, 10);  // a fixed cell is never current
  EXPECT_EQ(g->Col(), 3);
  // The click on the fixed cell was turned down without asking OnSelectCell, so the last question
  // is still the one for (3, 2).
  EXPECT_EQ(asked.back(), (std::pair<int, int>{3, 2}));

  ktest::PressKey(g->Handle(), VK_RIGHT, true);  // Shift extends the range
  ktest::PressKey(g->Handle(), VK_DOWN, true);
  TGridRect sel = g->Selection();
  // The anchor stays at (3, 2) while the current cell goes through (4, 2) to (4, 3). That way
  // round avoids making the vetoed (3, 3) current.
  EXPECT_EQ(sel, (TGridRect{3, 2, 4, 3}));
  g->SetOptions(g->Options() << goRowSelect);
  ktest::PressKey(g->Handle(), VK_DOWN);
  // Without Shift the range collapses onto row 4, and row select widens it to the scrolled columns
  // 1 to 4, leaving out fixed column 0.
  EXPECT_EQ(g->Selection(), (TGridRect{1, 4, 4, 4}));
}

TEST_F(GridTest, CellsAsDrawnAndOwnerDrawing) {
  auto* g = NewGrid<TStringGrid>(6);  // all rows fit: only the horizontal bar
  g->SetFixedColor(clBtnFace);
  g->SetOptions(g->Options() << goRowSelect);
  g->SetCells(1, 0, "代码");
  g->SetCells(1, 1, "IF2612");
  g->SetCells(9, 9, "outside");  // ignored
  EXPECT_EQ(g->Cells(1, 0), AnsiString("代码"));
  EXPECT_EQ(g->Cells(9, 9), AnsiString(""));
  g->SetObjects(2, 2, g);
  EXPECT_EQ(g->Objects(2, 2), g);
  std::vector<std::pair<int, int>> drawn;
  // Runs after the default drawing of a cell, so the red fill covers what the grid painted in (3,
  // 3).
  g->OnDrawCell = [&](TObject*, int c, int r, TRect rect, TGridDrawState state) {
    drawn.push_back({c, r});
    if (c == 3 && r == 3) {
      EXPECT_FALSE(state.Contains(gdSelected));
      g->Canvas()->Brush()->SetColor(clRed);
      g->Canvas()->FillRect(rect);
    }
    if (c == 0 && r == 0) { EXPECT_TRUE(state.Contains(gdFixed)); }
  };
  g->Invalidate();
  ktest::Image img = ktest::Grab(g->Handle());
  struct Px {
    const char* what;
    int x, y;
    COLORREF color;
  } px[] = {
      {"fixed cell", 60, 20, ColorToRGB(clBtnFace)},
      {"selected row (row select)", 120, 45, ColorToRGB(clHighlight)},
      {"another cell of the row", 250, 45, ColorToRGB(clHighlight)},
      {"plain cell", 120, 70, ColorToRGB(clWindow)},
      {"line between scrolled cells", 129, 70, Rgb(192, 192, 192)},
      {"owner-drawn cell", 200, 90, Rgb(255, 0, 0)},
      {"below the last row", 100, 170, ColorToRGB(clWindow)},
  };
  // The current cell is still (1, 1), so row 1 (y 25 to 48) is highlighted. x = 129 is the line
  // after column 1, and the six rows end at y = 150, so y = 170 shows bare background.
  for (const Px& p : px) EXPECT_EQ(img.At(p.x, p.y), p.color) << p.what;
  // The cell's text is written in the font colour on the cell.
  EXPECT_GT(img.Count(66, 26, 128, 48, ColorToRGB(clHighlightText)), 0);
  EXPECT_FALSE(drawn.empty());
  for (auto [c, r] : drawn) EXPECT_LT(r, 6);
}

TEST_F(GridTest, EditingWritesTheCell) {
  auto* g = NewGrid<TStringGrid>(10);
  g->SetOptions(g->Options() << goEditing);
  g->SetFocus();
  g->SetCells(1, 1, "old");
  // A character typed on the grid opens the editor and replaces the cell's text: the result below
  // is 988, not old988.
  ktest::TypeText(g->Handle(), "9");
  ASSERT_TRUE(g->EditorMode());
  TRect cell = g->CellRect(1, 1);
  EXPECT_EQ(g->InplaceEditor()->Left(), cell.left + 1);
  ktest::TypeText(g->InplaceEditor()->Handle(), "88");
  ktest::PressKey(g->InplaceEditor()->Handle(), VK_RETURN);
  EXPECT_FALSE(g->EditorMode());
  EXPECT_EQ(g->Cells(1, 1), AnsiString("988"));
  // F2 opens the editor again without typing into it; the x that follows is dropped by Esc, while
  // Enter above stored its text.
  ktest::PressKey(g->Handle(), VK_F2);
  ASSERT_TRUE(g->EditorMode());
  ktest::TypeText(g->InplaceEditor()->Handle(), "x");
  ktest::PressKey(g->InplaceEditor()->Handle(), VK_ESCAPE);
  EXPECT_EQ(g->Cells(1, 1), AnsiString("988")) << "Esc drops the edit";
}

}  // namespace
