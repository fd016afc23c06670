// The pack's lists, grid and combo box: the flat frame, the list box's drawing and scroll
// events, the flat list-view header, the grid's own painting and the drawn combo button.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "client/controls/control_pack.h"
#include "client/controls/xp_check_list_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_string_grid.h"
#include "client/controls/xp_tree_view.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"

namespace {

// Each test gets a fresh white form without a border, so control positions count from the form's
// corner. The form owns the controls and deletes them in TearDown; a test that deletes one itself
// takes it off the form first through the control's destructor.
class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(20, 20, 420, 320);
    form->SetColor(clWhite);
    form->Show();
  }
  void TearDown() override { delete form; }
  // The form is both the owner, which frees the control, and the parent, which shows it. The
  // bounds come before the parent, so the control joins the form at its final place and size.
  template <class T>
  T* Add(int left, int top, int width, int height) {
    T* c = new T(form);
    c->SetBounds(left, top, width, height);
    c->SetParent(form);
    return c;
  }
  TXPListView* Report(int left, int top, int width, int height) {
    // The style before the window: the header is subclassed when a report window is made.
    auto* lv = new TXPListView(form);
    lv->SetViewStyle(vsReport);
    lv->SetBounds(left, top, width, height);
    lv->SetParent(form);
    return lv;
  }
  TForm* form = nullptr;
};

TEST_F(ListsTest, EveryListTakesTheOnePixelFlatFrame) {
  std::vector<TWinControl*> lists = {
      Add<TXPListBox>(10, 10, 100, 60),     Add<TXPCheckListBox>(120, 10, 100, 60),
      Add<TXPTreeView>(230, 10, 100, 60),   Report(10, 80, 100, 60),
      Add<TXPStringGrid>(120, 80, 100, 60), Add<TXPComboBox>(230, 80, 100, 21),
  };
  for (TWinControl* c : lists) {
    const char* name = c->ClassName().c_str();
    LONG_PTR ex = GetWindowLongPtrA(c->Handle(), GWL_EXSTYLE);
    EXPECT_EQ(ex & (WS_EX_CLIENTEDGE | WS_EX_WINDOWEDGE), 0) << name;
    EXPECT_NE(ex & WS_EX_STATICEDGE, 0) << name;
    ktest::Image img = ktest::Grab(c->Handle());
    int w = c->Width(), h = c->Height();
    // Count takes a rectangle whose right and bottom edges lie outside it, so (0, 0, w, 1) is the
    // top row. The number of hits must equal the length of the side: 100 across and 60 down for
    // the first list box. The corners are part of two sides each, so a gap there fails both.
    EXPECT_EQ(img.Count(0, 0, w, 1, xpc::kFlatFrame), w) << name;
    EXPECT_EQ(img.Count(0, h - 1, w, h, xpc::kFlatFrame), w) << name;
    EXPECT_EQ(img.Count(0, 0, 1, h, xpc::kFlatFrame), h) << name;
    EXPECT_EQ(img.Count(w - 1, 0, w, h, xpc::kFlatFrame), h) << name;
  }
}

TEST_F(ListsTest, ListBoxDrawsThroughOnDrawItem2OnlyWhenOwnerDrawnAndSet) {
  // The last two fields say which handler must have been called: OnDrawItem2 or the inherited
  // OnDrawItem. For a standard list neither may run, although both are set.
  struct Case {
    const char* what;
    TListBoxStyle style;
    bool withEvent2;
    bool drawn2, drawnInherited;
  } cases[] = {
      {"standard list: the system draws", lbStandard, true, false, false},
      {"owner-drawn without the event", lbOwnerDrawFixed, false, false, true},
      {"owner-drawn with the event", lbOwnerDrawFixed, true, true, false},
      {"variable heights with the event", lbOwnerDrawVariable, true, true, false},
  };
  // A new list box for each case, deleted at the end of the loop, so no style or handler carries
  // over to the next.
  for (const Case& c : cases) {
    auto* lb = Add<TXPListBox>(10, 10, 120, 100);
    lb->SetStyle(c.style);
    for (const char* s : {"铜", "铝", "锌"}) lb->Items()->Add(s);
    lb->SetItemIndex(1);
    std::vector<int> drawn2, drawn;
    bool selectedSeen = false, dcGiven = true;
    if (c.withEvent2) {
      lb->OnDrawItem2 = [&](TObject* s, HDC dc, int index, TRect, TOwnerDrawState state) {
        EXPECT_EQ(s, lb);
        dcGiven = dcGiven && dc != nullptr;
        drawn2.push_back(index);
        // Item 1 was made the current one above, so its record must carry the selected state.
        if (index == 1) selectedSeen = state.Contains(odSelected);
      };
    }
    // Set in every case, so a draw that falls through to the inherited event, or one that wrongly
    // reaches both, shows up.
    lb->OnDrawItem = [&](TWinControl*, int index, TRect, TOwnerDrawState) { drawn.push_back(index); };
    ktest::Grab(lb->Handle());
    // Only whether a handler ran is compared, not how often, since the window may be painted more
    // than once.
    EXPECT_EQ(!drawn2.empty(), c.drawn2) << c.what;
    EXPECT_EQ(!drawn.empty(), c.drawnInherited) << c.what;
    if (c.drawn2) {
      EXPECT_TRUE(selectedSeen) << c.what;
      EXPECT_TRUE(dcGiven) << c.what;
      // A record about another window is answered and goes no further.
      size_t before = drawn2.size();
      DRAWITEMSTRUCT other{};
      // The control type is the right one, so it is the window handle alone that makes the list
      // box pass over this record. The answer must still be 1, with neither handler called.
      other.CtlType = ODT_LISTBOX;
      other.hwndItem = form->Handle();
      EXPECT_EQ(SendMessageA(lb->Handle(), WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&other)), 1);
      EXPECT_EQ(drawn2.size(), before) << c.what;
      EXPECT_TRUE(drawn.empty()) << c.what;
    }
    delete lb;
  }
}

TEST_F(ListsTest, ListBoxHandsOnTheScrollCodeAndPosition) {
  auto* lb = Add<TXPListBox>(10, 10, 120, 60);
  std::vector<std::pair<unsigned, unsigned>> h, v;
  lb->OnHScroll = [&](TObject*, unsigned code, unsigned pos) { h.push_back({code, pos}); };
  lb->OnVScroll = [&](TObject*, unsigned code, unsigned pos) { v.push_back({code, pos}); };
  // The low word carries the scroll code and the high word the position, so the event must report
  // SB_THUMBPOSITION and 7.
  SendMessageA(lb->Handle(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 7), 0);
  // SB_LINEDOWN has the same value as SB_LINERIGHT, so it is a valid code for the horizontal bar
  // too. Two separate vectors show that neither message reaches the other's event.
  SendMessageA(lb->Handle(), WM_HSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0], std::make_pair(unsigned{SB_THUMBPOSITION}, 7u));
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0], std::make_pair(unsigned{SB_LINEDOWN}, 0u));
}

// The header's picture: the header window sits at the top of the list's client area.
ktest::Image HeaderImage(TListView* lv) {
  HWND header = ListView_GetHeader(lv->Handle());
  return ktest::Grab(header);
}

// Grabs the header's own window and checks it by pixel colours: the bottom line, then each
// column's separator, background and title position, and at last the empty part on the right.
TEST_F(ListsTest, ReportHeaderIsPaintedFlatWithSeparatorsAndAlignedTitles) {
  auto* lv = Report(10, 10, 300, 120);
  struct Col {
    const char* title;
    int width;
    TAlignment align;
  } cols[] = {{"代码", 80, taLeftJustify}, {"名称", 100, taCenter}, {"价格", 90, taRightJustify}};
  for (const Col& c : cols) {
    TListColumn* col = lv->Columns()->Add();
    col->SetCaption(c.title);
    col->SetWidth(c.width);
    col->SetAlignment(c.align);
  }
  HWND header = ListView_GetHeader(lv->Handle());
  ASSERT_NE(header, nullptr);
  // Shows that CreateWnd replaced the procedure; without it the pixels below would be the system's
  // header.
  EXPECT_EQ(GetWindowLongPtrA(header, GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(&TXPListView::NewHeadCtrlProc));
  ktest::Image img = HeaderImage(lv);
  int h = img.height;
  ASSERT_GT(h, 10);
  const COLORREF white = RGB(255, 255, 255), text = ColorToRGB(clBtnText);
  EXPECT_EQ(img.Count(0, h - 1, img.width, h, xpc::kFlatFrame), img.width) << "bottom line";
  // The columns are 80, 100 and 90 wide, so the separators must stand at x = 80, 180 and 270, each
  // on the first pixel after its column.
  int left = 0;
  for (const Col& c : cols) {
    int right = left + c.width;
    EXPECT_EQ(img.Count(right, 0, right + 1, h, xpc::kFlatFrame), h) << c.title << ": separator";
    // Between the separators only white and the title's pixels.
    int ink = img.Count(left + 1, 0, right, h - 1, text);
    int paper = img.Count(left + 1, 0, right, h - 1, white);
    EXPECT_GT(ink, 0) << c.title;
    // At least about three quarters must stay white, so a filled or shaded title cell fails. In a
    // header 20 high the first column has 79 * 19 = 1501 pixels, and more than 1125 of them must
    // be white.
    EXPECT_GT(paper, (c.width - 1) * (h - 1) * 3 / 4) << c.title;
    // Where the title's ink lies: within 6 pixels of the edges, as the alignment says.
    int first = -1, last = -1;
    // Scans the pixel columns from left to right: first keeps the earliest one with ink and last
    // is overwritten until the final one.
    for (int x = left + 1; x < right; ++x) {
      if (img.Count(x, 0, x + 1, h - 1, text) == 0) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (c.align == taLeftJustify) { EXPECT_LE(std::abs(first - (left + 6)), 2) << c.title; }
    // The title's area ends 6 pixels before the column's right edge and that end lies outside it,
    // so its last pixel is at right - 7: for the column from 180 to 270 this is 263. The 2 allows
    // for the blank space a glyph carries at its side.
    if (c.align == taRightJustify) { EXPECT_LE(std::abs(last - (right - 7)), 2) << c.title; }
    if (c.align == taCenter) {
      // The middle of the ink is compared with the middle of the column, which is 130 for the one
      // from 80 to 180.
      EXPECT_LE(std::abs((first + last) / 2 - (left + right) / 2), 2) << c.title;
    }
    left = right;
  }
  // After the loop left is 270, the last separator. The rest of the header up to the bottom line
  // must be plain white.
  EXPECT_EQ(img.Count(left + 1, 0, img.width, h - 1, white), (img.width - left - 1) * (h - 1))
      << "nothing after the last column";
  // Full-row selection arrives with the first frame; the flat scroll bars are for older systems.
  EXPECT_TRUE(lv->RowSelect());
  EXPECT_FALSE(lv->FlatScrollBars());
}

// With no columns OnHeaderPaint returns at once, so this picture comes from OnHeaderEraseBkgnd
// alone: white down to h - 1 and one line in the frame colour.
TEST_F(ListsTest, HeaderWithoutColumnsIsWhiteWithItsBottomLine) {
  auto* lv = Report(10, 10, 200, 100);
  ktest::Image img = HeaderImage(lv);
  int h = img.height;
  ASSERT_GT(h, 10);
  EXPECT_EQ(img.Count(0, 0, img.width, h - 1, RGB(255, 255, 255)), img.width * (h - 1));
  EXPECT_EQ(img.Count(0, h - 1, img.width, h, xpc::kFlatFrame), img.width);
}

TEST_F(ListsTest, OtherViewStylesKeepTheSystemHeader) {
  auto* lv = Add<TXPListView>(10, 10, 200, 100);
  // The list is added without the report style, so CreateWnd returns before it touches the header.
  // The procedure must then differ from NewHeadCtrlProc, and the user-data word, which would hold
  // the earlier procedure, must still be 0.
  lv->SetViewStyle(vsList);
  HWND header = ListView_GetHeader(lv->Handle());
  ASSERT_NE(header, nullptr);
  EXPECT_NE(GetWindowLongPtrA(header, GWLP_WNDPROC),
            reinterpret_cast<LONG_PTR>(&TXPListView::NewHeadCtrlProc));
  EXPECT_EQ(GetWindowLongPtrA(header, GWLP_USERDATA), 0);
}

TEST_F(ListsTest, ListViewScrollEventsCanStopTheListAndDoubleClicksReport) {
  auto* lv = Report(10, 10, 200, 120);
  lv->Columns()->Add()->SetWidth(400);  // wider than the view: it scrolls both ways
  for (int i = 0; i < 100; ++i) lv->Items()->Add()->SetCaption(AnsiString(i));
  ktest::Grab(lv->Handle());
  // How far the list has scrolled: rows from the top, pixels from the left.
  auto where = [&](UINT msg) {
    // The left edge of item 0 goes negative as the list scrolls right, so it is negated: 6 pixels
    // of scrolling give -6 and then 6. Both measures therefore grow in the direction the cases
    // scroll.
    return msg == WM_VSCROLL ? lv->TopItem()->Index() : -lv->Items()->Item(0)->DisplayRect(drBounds).left;
  };
  // The cases share one list and are not reset, so each compares its position with the one just
  // before its own message. A hundred rows leave room for the downward steps.
  struct Case {
    const char* what;
    UINT msg;
    WPARAM code;
    bool setEvent, handled;
    bool moves;
  } cases[] = {
      {"down, no event", WM_VSCROLL, SB_LINEDOWN, false, false, true},
      {"down, event lets it go on", WM_VSCROLL, SB_LINEDOWN, true, false, true},
      {"down, handled: the list stays", WM_VSCROLL, SB_LINEDOWN, true, true, false},
      {"right, no event", WM_HSCROLL, SB_LINERIGHT, false, false, true},
      {"right, event lets it go on", WM_HSCROLL, SB_LINERIGHT, true, false, true},
      {"right, handled: the list stays", WM_HSCROLL, SB_LINERIGHT, true, true, false},
  };
  for (const Case& c : cases) {
    std::vector<unsigned> codes;
    // The handlers hold references to codes and c, which live for one pass of the loop, so they
    // are cleared before the next message is sent.
    lv->OnVScroll = nullptr;
    lv->OnHScroll = nullptr;
    auto event = [&](unsigned code, unsigned, HWND bar, bool* handled) {
      // The message is sent with a zero LPARAM, so the event gets a null scroll bar handle. The
      // flag must start out false, which lets a handler that leaves it alone keep the scrolling.
      EXPECT_EQ(bar, nullptr);
      EXPECT_FALSE(*handled);
      codes.push_back(code);
      *handled = c.handled;
    };
    if (c.setEvent) (c.msg == WM_VSCROLL ? lv->OnVScroll : lv->OnHScroll) = event;
    int before = where(c.msg);
    SendMessageA(lv->Handle(), c.msg, MAKEWPARAM(c.code, 0), 0);
    EXPECT_EQ(where(c.msg) > before, c.moves) << c.what;
    // A handled message must still have raised its event exactly once; only the list's own
    // scrolling is held back.
    ASSERT_EQ(codes.size(), c.setEvent ? 1u : 0u) << c.what;
    if (c.setEvent) { EXPECT_EQ(codes[0], c.code) << c.what; }
  }
  int x = -1, y = -1;
  lv->OnLButtonDblClk = [&](int X, int Y) { x = X; y = Y; };
  // The point is packed as x in the low word and y in the high word, and must come out again in
  // that order.
  SendMessageA(lv->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 40));
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
}

// A grid of 5 x 6 cells, 40 x 18 each, painted by itself; the picture's client starts at (1, 1)
// inside the flat frame.
class GridTest : public ListsTest {
 protected:
  TXPStringGrid* Grid(int fixedRows, int fixedCols, bool rowSelect) {
    auto* g = Add<TXPStringGrid>(10, 10, 300, 200);
    g->SetColCount(5);
    g->SetRowCount(6);
    g->SetDefaultColWidth(40);
    g->SetDefaultRowHeight(18);
    g->SetFixedRows(fixedRows);
    g->SetFixedCols(fixedCols);
    g->SetColor(clWhite);
    g->SetFixedColor(kFixed);
    g->Font()->SetColor(clBlack);
    if (rowSelect) g->SetOptions(g->Options() << goRowSelect);
    // The same short text in each cell gives each of them ink to look for and leaves its corners
    // blank for sampling the background.
    for (int c = 0; c < 5; ++c) {
      for (int r = 0; r < 6; ++r) g->SetCells(c, r, "88");
    }
    return g;
  }
  // Start of cell i along an axis: fixed cells are `size` long, scrolled ones one more.
  static int Start(int i, int fixed, int size) {
    // With one fixed column of 40 the cells start at 0, 40, 81, 122 and 163, and Start(5) is 204,
    // the end of the used width. The extra pixel of a scrolled cell is its grid line.
    return i <= fixed ? i * size : fixed * size + (i - fixed) * (size + 1);
  }
  static constexpr COLORREF kFixed = RGB(230, 230, 250), kSilver = RGB(192, 192, 192);
};

TEST_F(GridTest, PaintsTheFixedBandLinesAndTheCurrentCellItself) {
  const COLORREF white = RGB(255, 255, 255), highlight = ColorToRGB(clHighlight);
  // Fixed rows and columns change both where cells start and which ones belong to the band, so the
  // cases vary them apart from the row selection.
  struct Case {
    const char* what;
    int fixedRows, fixedCols;
    bool rowSelect;
  } cases[] = {
      {"one fixed row and column", 1, 1, false},
      {"no fixed cells", 0, 0, false},
      {"whole-row selection", 1, 1, true},
      {"two fixed rows", 2, 0, true},
  };
  for (const Case& c : cases) {
    auto* g = Grid(c.fixedRows, c.fixedCols, c.rowSelect);
    ktest::Image img = ktest::Grab(g->Handle());
    // Takes client coordinates and adds the one pixel of the frame.
    auto at = [&](int x, int y) { return img.At(x + 1, y + 1); };
    int usedW = Start(5, c.fixedCols, 40), usedH = Start(6, c.fixedRows, 18);
    // The band colour may appear only if there are fixed cells; the sum is 0 in the second case.
    EXPECT_EQ(img.Count(1, 1, 299, 199, kFixed) > 0, c.fixedRows + c.fixedCols > 0) << c.what;
    for (int r = 0; r < 6; ++r) {
      int end = Start(r + 1, c.fixedRows, 18);  // the line after row r
      EXPECT_EQ(at(usedW / 2, end), kSilver) << c.what << " row line " << r;
      // One pixel beyond the used width, so a line drawn on to the window's edge is caught here.
      EXPECT_EQ(at(usedW + 1, end), white) << c.what << ": lines stop after the used width";
    }
    for (int col = 0; col < 5; ++col) {
      int end = Start(col + 1, c.fixedCols, 40);
      EXPECT_EQ(at(end, usedH - 2), kSilver) << c.what << " column line " << col;
      EXPECT_EQ(at(end, usedH + 2), white) << c.what;
    }
    // Cells by kind, sampled at a blank corner of each (the text sits at the left middle).
    for (int r = 0; r < 6; ++r) {
      for (int col = 0; col < 5; ++col) {
        // Three pixels left of the next cell's start and two below the top, which keeps clear of
        // the lines: for column 0 and row 0 with one fixed each, the point (37, 2).
        int x = Start(col + 1, c.fixedCols, 40) - 3, y = Start(r, c.fixedRows, 18) + 2;
        bool fixed = r < c.fixedRows || col < c.fixedCols;
        // With row selection the current row is highlighted from the first unfixed column on;
        // without it just the one cell is.
        bool current = r == g->Row() && (col == g->Col() || (c.rowSelect && col >= c.fixedCols));
        COLORREF want = current ? highlight : fixed ? kFixed : white;
        EXPECT_EQ(at(x, y), want) << c.what << " cell " << col << "," << r;
      }
    }
    // The current cell's text is white on the highlight; other cells' text is the font's.
    int cx = Start(g->Col(), c.fixedCols, 40), cy = Start(g->Row(), c.fixedRows, 18);
    // These rectangles are in picture coordinates, hence the added 1 for the frame. White must be
    // present and black absent, so the text really changed colour instead of being drawn over.
    EXPECT_GT(img.Count(cx + 1, cy + 1, cx + 41, cy + 19, white), 0) << c.what;
    EXPECT_EQ(img.Count(cx + 1, cy + 1, cx + 41, cy + 19, RGB(0, 0, 0)), 0) << c.what;
    // The last cell stands for the others; the selection is expected to lie elsewhere, so its text
    // is in the font's black.
    int ox = Start(4, c.fixedCols, 40), oy = Start(5, c.fixedRows, 18);
    EXPECT_GT(img.Count(ox + 1, oy + 1, ox + 41, oy + 19, RGB(0, 0, 0)), 0) << c.what;
    delete g;
  }
}

// The version set through SetOsVersion is shared by all combo boxes, so it is put back after each
// test, or a later test would run with the earlier one's value.
class ComboTest : public ListsTest {
 protected:
  void TearDown() override {
    TXPComboBox::SetOsVersion(0);  // read again
    ListsTest::TearDown();
  }
  // The size must be filled in before the call. If the query fails the rectangle stays empty, and
  // the width check in the button test then stops it.
  RECT Button(TXPComboBox* c) {
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    EXPECT_TRUE(GetComboBoxInfo(c->Handle(), &info));
    return info.rcButton;
  }
};

TEST_F(ComboTest, DropButtonFollowsTheMouseInItsColours) {
  auto* cb = Add<TXPComboBox>(10, 10, 120, 22);
  cb->Items()->Add("IF2406");
  cb->SetColor(clWhite);
  HWND h = cb->Handle();
  RECT b = Button(cb);
  ASSERT_GT(b.right - b.left, 8);
  int w = cb->Width(), hgt = cb->Height();
  // The steps form one sequence on a single box, so their order matters: each starts from the
  // state the previous one left. Hot and the button state are separate, as a release outside
  // returns the button to normal while hot stays set until the leave message.
  struct Step {
    const char* what;
    UINT msg;
    WPARAM keys;
    int x, y;
    bool hot;
    TXPComboBox::ButtonState state;
    COLORREF face;
  } steps[] = {
      {"first move", WM_MOUSEMOVE, 0, 5, 5, true, TXPComboBox::bsHot, xpc::kSpinHotFace},
      {"held", WM_MOUSEMOVE, MK_LBUTTON, 6, 5, true, TXPComboBox::bsPressed, xpc::kSpinPressedFace},
      {"released inside", WM_LBUTTONUP, 0, 6, 5, true, TXPComboBox::bsHot, xpc::kSpinHotFace},
      {"pressed", WM_LBUTTONDOWN, MK_LBUTTON, 6, 5, true, TXPComboBox::bsPressed, xpc::kSpinPressedFace},
      {"released on the right edge", WM_LBUTTONUP, 0, w, 5, true, TXPComboBox::bsNormal, xpc::kSpinFace},
      {"double click presses", WM_LBUTTONDBLCLK, MK_LBUTTON, 6, 5, true, TXPComboBox::bsPressed, xpc::kSpinPressedFace},
      {"released on the bottom edge", WM_LBUTTONUP, 0, 6, hgt, true, TXPComboBox::bsNormal, xpc::kSpinFace},
      {"leaves", WM_MOUSELEAVE, 0, 0, 0, false, TXPComboBox::bsNormal, xpc::kSpinFace},
  };
  for (const Step& s : steps) {
    // A plain move comes the real way, so the mouse is over the box when leave tracking starts.
    if (s.msg == WM_MOUSEMOVE && !s.keys) {
      ktest::MoveMouse(h, s.x, s.y);
    } else {
      SendMessageA(h, s.msg, s.keys, MAKELPARAM(s.x, s.y));
    }
    // Pressing makes the system capture the mouse and open the list. Both are undone before the
    // check, so they neither cover the button nor take the next step's messages.
    if (GetCapture() == h) ReleaseCapture();
    SendMessageA(h, CB_SHOWDROPDOWN, FALSE, 0);
    xpc::RepaintNow(h);
    EXPECT_EQ(cb->Hot(), s.hot) << s.what;
    EXPECT_EQ(cb->State(), s.state) << s.what;
    ktest::Image img = ktest::Grab(h);
    // Window picture: the client starts inside the one-pixel frame.
    auto at = [&](int x, int y) { return img.At(x + 1, y + 1); };
    // The face must already show at b.top, in the colour of the current state, and reach the lower
    // right as well.
    EXPECT_EQ(at(b.left + 2, b.top), s.face) << s.what << ": raised by two pixels";
    EXPECT_EQ(at(b.right - 2, b.bottom - 2), s.face) << s.what;
    EXPECT_EQ(at(b.left, (b.top + b.bottom) / 2), xpc::kFlatFrame) << s.what << ": separator";
  }
  // The chevron around the button's centre, and the field's edge in the field's colour.
  ktest::Image img = ktest::Grab(h);
  auto at = [&](int x, int y) { return img.At(x + 1, y + 1); };
  // The face is drawn from two pixels above the button's rectangle, so the centre is taken over
  // the taller area. A button 17 wide and 18 high gives cx = left + 8 and cy = top - 2 + 10 = top
  // + 8.
  int cx = b.left + (b.right - b.left - 1) / 2, cy = (b.top - 2) + (b.bottom - b.top + 2) / 2;
  // Offsets from that centre. The points without ink matter as much as the others: they pin the
  // gaps between the strokes, so a solid triangle would fail.
  struct Px {
    int dx, dy;
    bool ink;
  } chevron[] = {{-3, -2, true}, {3, -2, true}, {0, -2, false}, {-4, -1, true}, {4, -1, true},
                 {0, -1, false}, {-1, 0, true}, {0, 0, false},  {1, 0, true},   {-2, 1, true},
                 {2, 1, true},   {0, 2, true},  {0, 3, true},   {1, 3, false},  {-5, 0, false}};
  for (const Px& p : chevron) {
    EXPECT_EQ(at(cx + p.dx, cy + p.dy) == xpc::kChevron, p.ink) << p.dx << "," << p.dy;
  }
  // Two rows above the field and two columns at its left must keep the field's colour: for a
  // height of 22 the columns hold 2 * 20 = 40 pixels.
  EXPECT_EQ(img.Count(1, 1, 1 + b.left, 3, RGB(255, 255, 255)), 2 * b.left);
  EXPECT_EQ(img.Count(1, 1, 3, hgt - 1, RGB(255, 255, 255)), 2 * (hgt - 2));
}

TEST_F(ComboTest, BeforeVersionFiveOneItIsThePlainComboBox) {
  // Set before the box is made, so the creation of its window sees this version too.
  TXPComboBox::SetOsVersion(50000);
  auto* cb = Add<TXPComboBox>(10, 10, 120, 22);
  EXPECT_EQ(GetWindowLongPtrA(cb->Handle(), GWL_EXSTYLE) & WS_EX_STATICEDGE, 0);
  ktest::MoveMouse(cb->Handle(), 5, 5);
  // The mouse is moved over the box as in the other test, but here it must not turn hot.
  EXPECT_FALSE(cb->Hot());
  ktest::Image img = ktest::Grab(cb->Handle());
  // None of the pack's own colours may appear anywhere in the window, which shows that its frame,
  // button and chevron painting all stayed out.
  for (COLORREF face : {xpc::kSpinFace, xpc::kSpinHotFace, xpc::kSpinPressedFace, xpc::kChevron,
                        xpc::kFlatFrame}) {
    EXPECT_EQ(img.Count(0, 0, img.width, img.height, face), 0);
  }
}

// Puts the list controls and three combo boxes on one form, each with enough content to show its
// special drawing, and compares the whole form with a stored picture.
TEST_F(ComboTest, ListFamilyMatchesItsApprovedPicture) {
  auto* lb = Add<TXPListBox>(10, 10, 100, 80);
  for (const char* s : {"沪铜", "沪铝", "螺纹"}) lb->Items()->Add(s);
  // A selected row, a ticked box, an open tree node and a right-aligned column bring the drawn
  // variants into the picture.
  lb->SetItemIndex(1);
  auto* cl = Add<TXPCheckListBox>(120, 10, 100, 80);
  for (const char* s : {"开仓", "平仓"}) cl->Items()->Add(s);
  cl->SetChecked(0, true);
  auto* tv = Add<TXPTreeView>(230, 10, 120, 80);
  TTreeNode* root = tv->Items()->Add(nullptr, "交易");
  tv->Items()->AddChild(root, "委托");
  root->Expand(false);
  auto* lv = Report(10, 100, 200, 80);
  for (const char* t : {"合约", "价格"}) {
    TListColumn* c = lv->Columns()->Add();
    c->SetCaption(t);
    c->SetWidth(80);
  }
  lv->Columns()->Items(1)->SetAlignment(taRightJustify);
  TListItem* it = lv->Items()->Add();
  it->SetCaption("cu2501");
  it->SubItems()->Add("72350");
  auto* g = Add<TXPStringGrid>(220, 100, 190, 80);
  g->SetColCount(3);
  g->SetRowCount(4);
  g->SetDefaultColWidth(60);
  g->SetDefaultRowHeight(18);
  g->SetColor(clWhite);
  g->SetFixedColor(RGB(236, 242, 250));
  for (int c = 0; c < 3; ++c) g->SetCells(c, 0, "名称");
  g->SetCells(1, 1, "10.52");
  std::vector<TXPComboBox*> combos;
  for (int i = 0; i < 3; ++i) {
    // The boxes start at x = 10, 140 and 270, which leaves gaps of 10 pixels between them.
    auto* cb = Add<TXPComboBox>(10 + i * 130, 190, 120, 22);
    cb->Items()->Add("限价");
    cb->SetItemIndex(0);
    combos.push_back(cb);
  }
  // Normal, hot (the mouse over it) and pressed (the button went down; its list kept closed).
  ktest::MoveMouse(combos[1]->Handle(), 5, 5);
  HWND pressed = combos[2]->Handle();
  // The press is sent as a message and not made with the mouse, which has to stay over the second
  // box to keep it hot.
  SendMessageA(pressed, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(pressed, CB_SHOWDROPDOWN, FALSE, 0);
  if (GetCapture() == pressed) ReleaseCapture();
  xpc::RepaintNow(pressed);
  // Checked before the picture, so a mouse state that did not take hold is reported as such and
  // not as a mismatch of pixels.
  ASSERT_TRUE(combos[1]->Hot());
  ASSERT_EQ(combos[2]->State(), TXPComboBox::bsPressed);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(form->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/xp_lists.png"));
}

}  // namespace
