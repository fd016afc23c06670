// The board's keys, mouse and block navigation with real messages through the grid's window:
// wrapping rows, screen and product-group paging, tab browsing, the chart opened with Enter,
// the header's sort, the drag start, ShowBlock and LocateInstrument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/board/board_page_testing.h"
#include "client/board/board_test_market.h"
#include "client/board/column_editor.h"
#include "client/board/column_tables.h"
#include "client/board/quote_fields.h"
#include "client/board/report.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "client/trade/auto_order_checklist.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/menu.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

using kwin::testing::Val;
using board_testing::BoardMarket;
using board_testing::kAllBlock;
using board_testing::kEmptyBlock;
using board_testing::kHalfBlock;
using board_testing::kUserBlock;

namespace {

// Drives a quote board with window messages and checks the rows, tabs, blocks and requests that
// result. The fixture builds a main form and a page, and swaps process-wide hooks for recorders:
// contracts given to the order entry, views asked for, subscription updates and drags. A test sets
// up a BoardMarket first and then opens a board on it. In the plain market an instrument's code is
// its number counted from 0, so in unsorted order grid row 3 shows code 2, row 0 being the header.
// Posted work is seen only after a Pump, so counters are cleared after one and read after another.
STKPTR g_dragged;
int g_drags = 0;
// Takes the place of the board's drag function and returns at once, so a test can go on sending
// mouse messages after the drag has begun.
HRESULT RecordDrag(const STKPTR& stk) {
  g_dragged = stk;
  ++g_drags;
  return S_OK;
}

// The user path, the font table, the hooks and two board callbacks are process-wide. Their earlier
// values are kept in members here and copied back in TearDown, so a test or a derived fixture may
// replace them without restoring them itself.
class BoardInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    std::memcpy(savedFonts, FontTable, sizeof FontTable);
    // Tests count visible rows and aim at cells by pixel, so fonts, zoom and row scale start from
    // fixed values.
    for (int i : {11, 12, 13}) FontTable[i] = FontEntry{1, "Arial", 15};
    BoardZoomSetting = 0;
    BoardRowScale = 1.0f;
    // Saved before the lambdas go in: they capture this fixture and must not stay in the table
    // once it is gone.
    savedHooks = Hooks();
    MFrameHooks& h = Hooks();
    h.setOrderContract = [this](STKPTR stk, bool) { published.push_back(stk); };
    h.updateQuoteSubscription = [this](bool) { ++resubscribed; };
    h.dataNotify = [this](WPARAM w, LPARAM l) {
      notifies.push_back(w);
      // The structure is copied because the pointer is only relied on during the call. The paging
      // list inside is still shared by pointer, so a test that receives one has to release it.
      if (w == 0 && l) opened.push_back(*reinterpret_cast<const VIEW_ATTR_15*>(l));
    };
    frame = new TMFrame(nullptr);
    frame->HandleNeeded();
    MFrame = frame;
    RegisterQuoteBoardView();
    LoadColumnTables(MVCDATA_16());
    // Gives each column table the same number of fixed columns, whichever table a block selects.
    for (int32_t& fixed : ColumnTables->fixedCol) fixed = 2;
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 700);
    g_drags = 0;
    savedDrag = BoardDragInstrument;
    BoardDragInstrument = &RecordDrag;
    ktest::Pump(30);
  }
  // The page goes before the form and before the column tables its boards use. The hooks are
  // restored after both deletions, so a call made during destruction still reaches a live fixture.
  void TearDown() override {
    delete page;
    MFrame = nullptr;
    delete frame;
    FreeColumnTables();
    RegisterViewFactory(kViewQuoteBoard, nullptr);
    SetInstrumentSelectLink(nullptr);
    BoardDragInstrument = savedDrag;
    BoardPickGroupBlock = savedPicker;
    Hooks() = savedHooks;
    std::memcpy(FontTable, savedFonts, sizeof FontTable);
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
  }

  // The row counts data rows from 0, so 0 puts the board on grid row 1, just below the header.
  TReport* Open(std::vector<int16_t> tabs, uint16_t current, int row) {
    return board_testing::OpenBoard(page, tabs, current, row);
  }
  static void Key(TReport* board, WORD vk) {
    ktest::PressKey(board->DrawGrid1->Handle(), vk);
    ktest::Pump(10);
  }
  static POINT Middle(TReport* board, int col, int row) {
    const TRect r = board->DrawGrid1->CellRect(col, row);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // Sent, not posted: the grid has handled the message when this returns, so a test can check the
  // state between press, move and release.
  static void Mouse(TReport* board, UINT message, POINT p, WPARAM keys) {
    SendMessageA(board->DrawGrid1->Handle(), message, keys, MAKELPARAM(p.x, p.y));
  }
  // Sends the sequence Windows produces for a double click: press, release, double-click message,
  // release. The board therefore handles an ordinary click first. The cursor is also placed there,
  // so code that asks for the cursor position finds the same point as the message carries.
  static void DoubleClick(TReport* board, POINT p) {
    HWND grid = board->DrawGrid1->Handle();
    ktest::PlaceCursor(grid, p.x, p.y);
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    SendMessageA(grid, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(grid, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    ktest::Pump(20);
  }
  // Empties the container's queue of this message instead of stopping at the first match. Calling
  // it before a key press therefore discards old requests, and a later true can only come from
  // that press.
  static bool TakePaneBack(TReport* board) {
    MSG msg{};
    bool found = false;
    while (PeekMessageA(&msg, board->ContainerWindow(), UM_PANE_BACK, UM_PANE_BACK, PM_REMOVE))
      found |= msg.lParam == board->PaneIdentity();
    return found;
  }
  // Tab ids of the board's own list.
  static std::vector<int> TabIds(TReport* board) {
    return std::vector<int>(board->TabBlockIds, board->TabBlockIds + board->TabCount);
  }

  kwin::testing::TempTree tree;
  char savedUserPath[sizeof UserPath];
  FontEntry savedFonts[kFontTableSize];
  MFrameHooks savedHooks;
  decltype(BoardDragInstrument) savedDrag = nullptr;
  // Taken when the fixture is constructed, before a derived SetUp can put its own picker in place.
  decltype(BoardPickGroupBlock) savedPicker = BoardPickGroupBlock;
  TMFrame* frame = nullptr;
  TMultiViewMain* page = nullptr;
  std::vector<STKPTR> published;
  std::vector<WPARAM> notifies;
  std::vector<VIEW_ATTR_15> opened;
  int resubscribed = 0;
};

TEST_F(BoardInputTest, UpAndDownWrapAndScreenPagingKeepsTheOffsetAndWraps) {
  BoardMarket market{100};
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  TMsgDrawGrid* grid = board->DrawGrid1;
  const int v = grid->VisibleRowCount(), rows = grid->RowCount();
  ASSERT_EQ(rows, 101);
  ASSERT_GT(v, 3);
  // With more than two screens of rows, the page after the first is not yet the last one, so plain
  // paging and wrapping give different results.
  ASSERT_LT(2 * v, rows);
  // The top row that just brings the last row into view. With 20 visible rows it is 101 - 20 = 81,
  // showing rows 81 to 100. Paging back from row 3 with top row 1 then gives top row 81 and row
  // 83, the offset of 2 being kept.
  const int lastTop = rows - v;
  struct Step {
    WORD key;
    int row, top;  // top 0: not checked
  };
  const Step steps[] = {
      {VK_UP, 100, 0},   // above the first row: the last
      {VK_DOWN, 1, 0},   // below the last: the first
      {VK_DOWN, 2, 1},
      {VK_DOWN, 3, 1},   // offset 2 from the top from here on
      {VK_NEXT, 3 + v, 1 + v},
      {VK_PRIOR, 3, 1},
      {VK_PRIOR, lastTop + 2, lastTop},  // on the first page: the last page
      {VK_NEXT, 3, 1},                   // on the last page: the first page
  };
  for (const Step& s : steps) {
    Key(board, s.key);
    EXPECT_EQ(grid->Row(), s.row) << s.key << " " << s.row;
    if (s.top) {
      EXPECT_EQ(grid->TopRow(), s.top) << s.key << " " << s.row;
    }
    EXPECT_EQ(Val(board->Attr.stk.code), grid->Row() - 1);
    // Only the current row is tall.
    EXPECT_EQ(grid->RowHeights(s.row == 1 ? 2 : 1), grid->DefaultRowHeight());
  }
  // The offset is clamped to the last row when the last page is short of it.
  SendMessageA(grid->Handle(), WM_KEYDOWN, VK_UP, 0);
  SendMessageA(grid->Handle(), WM_KEYUP, VK_UP, 0);
  ASSERT_EQ(grid->Row(), 2);
  Key(board, VK_PRIOR);
  // Row 2 lies one below top row 1, and that offset of one is carried to the last page: with 20
  // visible rows, row 82.
  EXPECT_EQ(grid->Row(), lastTop + 1);
  // The order entry follows the active board.
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(Val(published.back().code), Val(board->Attr.stk.code));
}

TEST_F(BoardInputTest, HeldKeysResubscribeOnceWhenLetGo) {
  BoardMarket market{100};
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  HWND grid = board->DrawGrid1->Handle();
  // Lets subscription work left from opening the board run first, so that the count starts at zero
  // for the keys alone.
  ktest::Pump(20);
  resubscribed = 0;
  // Three presses without a release, as when a key repeats. The rows move at once, while the
  // subscription waits for the release and is then updated once, not three times.
  for (int i = 0; i < 3; ++i) SendMessageA(grid, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(BoardScrollHeld, 1);
  EXPECT_GT(board->DrawGrid1->TopRow(), 1);
  ktest::Pump(20);
  EXPECT_EQ(resubscribed, 0);
  SendMessageA(grid, WM_KEYUP, VK_NEXT, 0);
  ktest::Pump(20);
  EXPECT_EQ(BoardScrollHeld, 0);
  EXPECT_EQ(resubscribed, 1);
}

// Twelve futures in three products: "aaaa" rows 0-3, "bbbb" rows 4-6, "cccc" rows 7-11.
class ProductPagingTest : public BoardInputTest {
 protected:
  // Renames a row and sets its two weights directly in the market's tables, so it has to run
  // before the board is opened.
  void Name(int row, const char* code, double volume, int openInterest) {
    STKINFO& s = MarketTable[0]->NameTable[row];
    std::snprintf(s.code, sizeof s.code, "%s", code);
    REALDATA& r = BoardMarket::Real(row);
    r.volume = volume;
    r.openInterest = openInterest;
  }
  void SetUp() override {
    BoardInputTest::SetUp();
    // '2' in the fifth place never leads a product unless it is first and nothing is heavier.
    Name(0, "aaaa2", 900, 0);
    Name(1, "aaaa1", 100, 0);
    Name(2, "aaaa3", 100, 200);
    Name(3, "aaaa4", 200, 0);
    Name(4, "bbbb2", 900, 0);
    Name(5, "bbbb1", 0, 0);
    Name(6, "bbbb3", 0, 0);
    Name(7, "cccc1", 200, 300);
    Name(8, "cccc3", 500, 0);
    for (int row = 9; row < 12; ++row) {
      char code[8];
      // Rows 9, 10 and 11 become "cccc4", "cccc5" and "cccc6", each lighter than the two rows
      // before them.
      std::snprintf(code, sizeof code, "cccc%d", row - 5);
      Name(row, code, 100, 0);
    }
  }
  // As a member it exists before SetUp renames its rows, and it outlives the page that TearDown
  // deletes.
  BoardMarket market{12};
};

// The weight is volume plus open interest, and a later row must be strictly heavier to win. In
// "cccc" codes 1 and 3 both weigh 500, so scanning down stops at grid row 8 and scanning up at row
// 9. In "aaaa" the '2' row's 900 does not count and code 3 wins with 100 + 200 = 300, grid row 3.
// In "bbbb" the other rows weigh 0, so the row met first stays: 5 going down, 7 going up.
TEST_F(ProductPagingTest, PagesJumpToTheHeaviestRowOfTheNextOrPreviousProduct) {
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  board->Attr.property |= 0x100;
  board->Attr.sortColumn = 0;
  TMsgDrawGrid* grid = board->DrawGrid1;
  ASSERT_EQ(grid->Row(), 1);
  const struct {
    WORD key;
    int row;
  } steps[] = {
      {VK_NEXT, 5},   // "bbbb": its first row, nothing heavier
      {VK_NEXT, 8},   // "cccc": the first of two equal weights scanned downwards
      {VK_NEXT, 3},   // wraps to "aaaa": volume plus open interest, the '2' row passed over
      {VK_PRIOR, 9},  // wraps back to "cccc", scanned upwards
      {VK_PRIOR, 7},  // "bbbb" from its end: the '2' row is not taken
  };
  for (const auto& s : steps) {
    Key(board, s.key);
    EXPECT_EQ(grid->Row(), s.row) << s.key << " to " << s.row;
  }
}

TEST_F(ProductPagingTest, OtherSortsAndOtherMarketsPageByScreen) {
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  TMsgDrawGrid* grid = board->DrawGrid1;
  const struct {
    uint32_t property, sortColumn;
    int marketKind;
    int row;
  } cases[] = {
      {0x100, 0, 1, 5}, {0x100, 1, 1, 5}, {0x100, 9, 1, 5},
      {0x100, 3, 1, 1}, {0x100, 0, 0, 1}, {0, 0, 1, 1},
  };
  // Each case starts from row 1 and changes one condition. Row 5 is the start of the next product,
  // so it shows product paging; row 1 shows that the screen page wrapped. In these cases product
  // paging takes property bit 0x100, market kind 1 and sort column 0, 1 or 9 together.
  for (const auto& c : cases) {
    SendMessageA(grid->Handle(), WM_KEYDOWN, VK_HOME, 0);
    SendMessageA(grid->Handle(), WM_KEYUP, VK_HOME, 0);
    ASSERT_EQ(grid->Row(), 1);
    board->Attr.property = c.property;
    board->Attr.sortColumn = c.sortColumn;
    MarketTable[0]->Info.marketKind = static_cast<uint8_t>(c.marketKind);
    // All twelve rows show: a screen page lands on the first page again.
    Key(board, VK_NEXT);
    EXPECT_EQ(grid->Row(), c.row) << c.property << " " << c.sortColumn << " " << c.marketKind;
  }
}

// Two positions are kept apart here: Tabs->TabIndex() moves with the arrow keys, while CurTabIndex
// and CurBlock stay on the shown tab until Enter. The selected colour tells whether the two
// differ.
TEST_F(BoardInputTest, LeftAndRightBrowseTabsThatEnterLoadsAndOtherKeysDrop) {
  BoardMarket market{40};
  TReport* board = Open({kAllBlock, kHalfBlock, kUserBlock}, kUserBlock, 5);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->CurTabIndex, 2);
  Key(board, VK_LEFT);
  EXPECT_EQ(board->Tabs->TabIndex(), 1);
  EXPECT_EQ(board->Tabs->SelectedColor(), clTeal);
  Key(board, VK_LEFT);
  Key(board, VK_LEFT);
  EXPECT_EQ(board->Tabs->TabIndex(), 0);
  // Browsing shows nothing yet.
  EXPECT_EQ(board->CurBlock, &BlockTable[kUserBlock]);
  EXPECT_EQ(board->CurTabIndex, 2);
  Key(board, VK_RETURN);
  EXPECT_EQ(board->CurTabIndex, 0);
  EXPECT_EQ(board->CurBlock, &BlockTable[kAllBlock]);
  EXPECT_EQ(board->Tabs->SelectedColor(), clBtnFace);
  ktest::Pump(20);
  // Enter was used up by loading the browsed tab, so it must not open a chart as well.
  EXPECT_TRUE(opened.empty());

  // Browsing back to the shown tab restores its colour; past the last tab it stops.
  for (int i = 0; i < 4; ++i) Key(board, VK_RIGHT);
  EXPECT_EQ(board->Tabs->TabIndex(), 2);
  Key(board, VK_LEFT);
  Key(board, VK_LEFT);
  EXPECT_EQ(board->Tabs->SelectedColor(), clBtnFace);

  // Esc ends browsing on the shown tab and asks the page to go back.
  Key(board, VK_RIGHT);
  ASSERT_EQ(board->Tabs->TabIndex(), 1);
  TakePaneBack(board);
  // Pressed without the Pump that Key adds, since pumping could deliver the posted request before
  // TakePaneBack looks for it.
  ktest::PressKey(board->DrawGrid1->Handle(), VK_ESCAPE);
  EXPECT_TRUE(TakePaneBack(board));
  EXPECT_EQ(board->Tabs->TabIndex(), 0);
  EXPECT_EQ(board->CurTabIndex, 0);
  EXPECT_EQ(board->Tabs->SelectedColor(), clBtnFace);
  EXPECT_EQ(board->CurBlock, &BlockTable[kAllBlock]);
}

TEST_F(BoardInputTest, EnterOpensAChartWithEveryRowInDisplayOrder) {
  BoardMarket market{40};
  TReport* board = Open({kHalfBlock}, kHalfBlock, 0);
  ASSERT_NE(board, nullptr);
  // Shown in reverse block order.
  std::reverse(board->Rows, board->Rows + board->RowCount);
  ASSERT_EQ(Val(board->Rows[0].code), 19);
  const struct {
    bool intradayFirst;
    uint16_t viewType;
  } cases[] = {{false, kViewKLine}, {true, kViewIntraday}};
  for (const auto& c : cases) {
    MFrame->MenuItem94->SetChecked(c.intradayFirst);
    opened.clear();
    notifies.clear();
    // Two steps down from row 1 give row 3, which in reversed order holds code 19 - 2 = 17 at
    // paging position 2. The second case goes on from there to row 5.
    Key(board, VK_DOWN);
    Key(board, VK_DOWN);
    const int row = board->DrawGrid1->Row();
    Key(board, VK_RETURN);
    ktest::Pump(20);
    ASSERT_EQ(opened.size(), 1u);
    const VIEW_ATTR_15& a = opened[0];
    EXPECT_EQ(a.viewType, c.viewType);
    EXPECT_EQ(Val(a.stk.code), Val(board->Rows[row - 1].code));
    EXPECT_EQ(Val(board->Attr.stk.code), Val(a.stk.code));
    EXPECT_EQ(a.blockId, kHalfBlock);
    EXPECT_EQ(a.pagingPos, row - 1);
    ASSERT_NE(a.pagingList, nullptr);
    EXPECT_EQ(a.pagingList->count, 20u);
    EXPECT_EQ(a.pagingList->holders, 0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(Val(a.pagingList->entries[i].code), 19 - i);
    // The recorder stands where the opened view would be, and the list arrives with no holders, so
    // the test has to release it.
    ReleasePagingList(a.pagingList);
  }
  // A double click on a data row opens it the same way; on the empty block nothing opens.
  opened.clear();
  DoubleClick(board, Middle(board, 3, 4));
  ktest::Pump(20);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(Val(opened[0].stk.code), Val(board->Rows[3].code));
  ReleasePagingList(opened[0].pagingList);
  BlockTable[kHalfBlock].memberCount = 0;
  bool allow = true;
  // Changing to the tab already shown makes the board read its block again, now without members.
  board->TabsChange(board->Tabs, 0, allow);
  ASSERT_EQ(board->RowCount, 0);
  opened.clear();
  Key(board, VK_RETURN);
  ktest::Pump(20);
  EXPECT_TRUE(opened.empty());
}

// The cases run on one board and build on each other. The sort starts at column 0, descending 1. A
// new column keeps the direction and a repeated one flips it: column 2 gives 1, then 0, then 1,
// and column 3 stays at 1. RequestSeq grows only where a sort is expected, which catches a refused
// click that still sends a request.
TEST_F(BoardInputTest, HeaderDoubleClicksSortWhereTheColumnCanBeSorted) {
  BoardMarket market{12};
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  const int c = board->DrawGrid1->FixedCols();
  board->Attr.columns[c] = 2;       // "昨结"
  board->Attr.columns[c + 1] = 15;  // not sortable
  board->Attr.columns[c + 2] = 3;
  board->Attr.sortColumn = 0;
  board->SortDescending = 1;
  const POINT prevSettle = Middle(board, c, 0);
  struct Case {
    int marketKind;
    POINT at;
    uint32_t sortColumn;
    uint8_t descending;
    bool sorts;
  };
  const Case cases[] = {
      {0, prevSettle, 0, 1, false},               // stocks do not sort by it
      {1, Middle(board, c + 1, 0), 0, 1, false},  // nor by an unsortable column
      {1, prevSettle, 2, 1, true},                // futures do
      {1, prevSettle, 2, 0, true},                // again: the other way
      {5, prevSettle, 2, 1, true},
      {5, Middle(board, c + 2, 0), 3, 1, true},   // another column keeps the direction
  };
  for (const Case& k : cases) {
    MarketTable[0]->Info.marketKind = static_cast<uint8_t>(k.marketKind);
    const int seq = board->RequestSeq;
    DoubleClick(board, k.at);
    EXPECT_EQ(board->Attr.sortColumn, k.sortColumn) << k.marketKind << " " << k.at.x;
    EXPECT_EQ(board->SortDescending, k.descending) << k.marketKind << " " << k.at.x;
    EXPECT_EQ(board->RequestSeq > seq, k.sorts) << k.marketKind << " " << k.at.x;
  }
  // No chart opens from the header.
  EXPECT_TRUE(opened.empty());
}

// The grid's Tag holds the state of the press: 0 for the header or no press, -1 for a press below
// the rows, 1 for a data row that may be dragged. Releasing the button sets it back to 0.
TEST_F(BoardInputTest, ADragStartsOnlyFromAPressedDataRow) {
  BoardMarket market{12};
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  TMsgDrawGrid* grid = board->DrawGrid1;
  const POINT row3 = Middle(board, 3, 3), header = Middle(board, 3, 0);
  struct Case {
    POINT press;
    int tag;
    bool drags;
  };
  const Case cases[] = {
      {header, 0, false},
      {POINT{5, grid->ClientHeight() - 2}, -1, false},  // below the rows
      {row3, 1, true},
  };
  for (const Case& c : cases) {
    g_drags = 0;
    Mouse(board, WM_LBUTTONDOWN, c.press, MK_LBUTTON);
    EXPECT_EQ(grid->Tag, c.tag);
    Mouse(board, WM_MOUSEMOVE, POINT{c.press.x + 20, c.press.y + 8}, MK_LBUTTON);
    // A second move with the button still down must not begin another drag, so the count stays at
    // 1.
    Mouse(board, WM_MOUSEMOVE, POINT{c.press.x + 30, c.press.y + 9}, MK_LBUTTON);
    EXPECT_EQ(g_drags, c.drags ? 1 : 0);
    Mouse(board, WM_LBUTTONUP, c.press, 0);
    EXPECT_EQ(grid->Tag, 0);
  }
  // The pressed row became current and was the one dragged.
  EXPECT_EQ(grid->Row(), 3);
  EXPECT_EQ(Val(g_dragged.code), 2);
  // A press on the current row gives it to the order entry even in an inactive pane; a move
  // without the button starts nothing.
  board->Active = false;
  published.clear();
  Mouse(board, WM_LBUTTONDOWN, row3, MK_LBUTTON);
  ASSERT_FALSE(published.empty());
  EXPECT_EQ(Val(published.front().code), 2);
  g_drags = 0;
  Mouse(board, WM_MOUSEMOVE, POINT{row3.x + 20, row3.y}, 0);
  Mouse(board, WM_LBUTTONUP, row3, 0);
  EXPECT_EQ(g_drags, 0);
  // The right button selects its row too, then opens the board's menu (dismissed here).
  int popups = 0;
  // Wraps the board's own popup handler instead of dropping it, so the menu is still prepared as
  // usual while openings are counted.
  board->PopupMenu1->OnPopup = [&popups, board](TObject* s) {
    ++popups;
    board->PopupMenu1Popup(s);
  };
  // The menu runs its own message loop and would hold up the test, so a timer firing inside that
  // loop closes it. It has to be set before the right click, and it stops itself on its first
  // tick.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    EndMenu();
  });
  Mouse(board, WM_RBUTTONDOWN, Middle(board, 3, 6), MK_RBUTTON);
  Mouse(board, WM_RBUTTONUP, Middle(board, 3, 6), 0);
  KillTimer(nullptr, timer);
  ktest::Pump(10);
  EXPECT_EQ(grid->Row(), 6);
  EXPECT_EQ(Val(board->Attr.stk.code), 5);
  EXPECT_EQ(popups, 1);
}

TEST_F(BoardInputTest, TheRowScrollBarMovesTheTopRowOnly) {
  BoardMarket market{100};
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  TMsgDrawGrid* grid = board->DrawGrid1;
  const int h = grid->DefaultRowHeight(), v = grid->VisibleRowCount();
  // Positions are in pixels, h to a row: 10 * h puts ten rows above the top, so row 11. The
  // position 4 * h - 1 still gives row 5, where plain truncation would give 4. Paging up from row
  // 2 stops at 1, and scBottom changes nothing.
  const struct {
    TScrollCode code;
    int pos, top;
  } steps[] = {
      {scLineUp, 0, 1},        {scLineDown, 0, 2},          {scPageDown, 0, 2 + v},
      {scPageUp, 0, 2},        {scPageUp, 0, 1},            {scPosition, 10 * h, 11},
      {scTrack, 4 * h - 1, 5}, {scBottom, 0, 5},
  };
  for (const auto& s : steps) {
    int pos = s.pos;
    board->ScrollBar2Scroll(board->ScrollBar2, s.code, pos);
    EXPECT_EQ(grid->TopRow(), s.top) << s.code;
    // The codes before scTrack also write the resulting position back through pos: top row 11
    // gives 10 * h.
    if (s.code < scTrack) {
      EXPECT_EQ(pos, (s.top - 1) * h) << s.code;
    }
    EXPECT_EQ(grid->Row(), 1);
    // The panel follows without pulling the top row back.
    EXPECT_TRUE(board->Panel2->Visible());
    EXPECT_EQ(board->ScrollBar2->Position(), (s.top - 1) * h) << s.code;
  }
  // Scrolled by the bar, not by a held key: the subscription follows.
  ktest::Pump(20);
  resubscribed = 0;
  int pos = 0;
  board->ScrollBar2Scroll(board->ScrollBar2, scLineDown, pos);
  ktest::Pump(20);
  EXPECT_EQ(resubscribed, 1);
  const int a = grid->ClientHeight() - h, b = 100 * h;
  EXPECT_EQ(board->ScrollBar2->PageSize(), a);
  // The maximum is padded by the part of the view that holds no whole row. With h = 20 and a = 410
  // it is 2000 + 10 - 1 = 2009. The furthest position a bar reaches is maximum - page + 1 = 1600,
  // exactly 80 rows, so the end of the bar falls on a row boundary at top row 81.
  EXPECT_EQ(board->ScrollBar2->Max(), b + (a - a / h * h) - 1);
}

// A downloaded group: heading block 5 (kind 3), blocks 6 and 7 (kind 2).
class BlockNavigationTest : public BoardInputTest {
 protected:
  void SetUp() override {
    BoardInputTest::SetUp();
    BLOCKGROUP& group = BlockGroupTable[1];
    group = BLOCKGROUP{};
    group.kind = kGroupDownloaded;
    group.groupId = 1;
    BlockGroupCount = 2;
    for (int b : {5, 6, 7}) {
      // Copies of the half block, so the three share its members and differ in id, group, kind and
      // name.
      BlockTable[b] = BlockTable[kHalfBlock];
      BlockTable[b].blockId = static_cast<uint16_t>(b);
      BlockTable[b].groupId = 1;
      BlockTable[b].kind = b == 5 ? kBlockSystemIni : kBlockDownloaded;
      std::snprintf(BlockTable[b].name, sizeof BlockTable[b].name, "下载%d", b);
      group.blockIds[group.blockCount++] = static_cast<uint16_t>(b);
    }
    // One more than the highest slot filled here, 7.
    BlockSlotCount = 8;
    menus = 0;
    // Counts calls and returns -1 instead of opening a menu. The picker is replaced by a lambda
    // without captures, which is why the counter is static and has to be cleared in each SetUp.
    BoardPickGroupBlock = [](HWND, const BLOCKGROUP*, uint32_t, int, int) {
      ++menus;
      return -1;
    };
  }
  static int menus;
  BoardMarket market{40};
};
int BlockNavigationTest::menus = 0;

// One board goes through the cases in turn, so each id list builds on the one before. Blocks 6 and
// 7 share a group and therefore tab 2, each replacing the other, while a block outside the groups
// already shown is appended. The caption of a group's tab begins with '^', and "空块市场" loses its
// ending "市场".
TEST_F(BlockNavigationTest, ShowBlockUsesTheGroupsTabOrAddsOne) {
  std::snprintf(BlockTable[kEmptyBlock].name, sizeof BlockTable[kEmptyBlock].name, "%s", "空块市场");
  TReport* board = Open({kAllBlock, kHalfBlock, 6}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  const struct {
    int block;
    int tab;
    const char* caption;
    std::vector<int> ids;
  } cases[] = {
      {kHalfBlock, 1, "半数", {kAllBlock, kHalfBlock, 6}},
      {7, 2, "^下载7", {kAllBlock, kHalfBlock, 7}},   // the group's tab changes its block
      {kUserBlock, 3, "自选一", {kAllBlock, kHalfBlock, 7, kUserBlock}},
      {kEmptyBlock, 4, "空块", {kAllBlock, kHalfBlock, 7, kUserBlock, kEmptyBlock}},
      {6, 2, "^下载6", {kAllBlock, kHalfBlock, 6, kUserBlock, kEmptyBlock}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(board->ShowBlock(c.block)) << c.block;
    EXPECT_EQ(board->CurTabIndex, c.tab) << c.block;
    EXPECT_EQ(board->Tabs->TabIndex(), c.tab) << c.block;
    EXPECT_EQ(board->CurBlock, &BlockTable[c.block]) << c.block;
    EXPECT_EQ(board->Tabs->Tabs()->Strings(c.tab), AnsiString(c.caption)) << c.block;
    EXPECT_EQ(TabIds(board), c.ids) << c.block;
    EXPECT_EQ(board->Attr.tabCount, board->TabCount);
    EXPECT_EQ(board->Attr.tabs[c.tab], c.block);
  }
  EXPECT_EQ(board->Tabs->Tabs()->Count(), 5);
  EXPECT_EQ(menus, 0);
}

TEST_F(BlockNavigationTest, WithSixtyFourTabsOnlyTheirOwnGroupsShow) {
  TReport* board = Open(std::vector<int16_t>(64, kAllBlock), kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  // Puts a member of the downloaded group on the last tab. Block 7 can then take over that tab
  // although there is no room for another, while the half block has no tab to use and is refused.
  board->TabBlockIds[63] = 6;
  ASSERT_EQ(board->TabCount, 64);
  EXPECT_FALSE(board->ShowBlock(kHalfBlock));
  EXPECT_EQ(board->TabCount, 64);
  EXPECT_EQ(board->Tabs->Tabs()->Count(), 64);
  EXPECT_EQ(board->CurBlock, &BlockTable[kAllBlock]);
  EXPECT_TRUE(board->ShowBlock(7));
  EXPECT_EQ(board->CurTabIndex, 63);
  EXPECT_EQ(board->CurBlock, &BlockTable[7]);

  // The page's notification tells the user; a block that fits is shown sorted.
  std::vector<std::string> boxes;
  kwin::MessageBoxHandler saved = kwin::SetMessageBoxHandler(
      [&](HWND, const char* text, const char* caption, UINT type) {
        boxes.push_back(std::string(caption) + "|" + text + "|" + std::to_string(type & MB_ICONMASK));
        return IDOK;
      });
  board->Attr.sortColumn = 0;
  // The low bits carry the block and the last argument the sort column. When the block cannot be
  // shown the sort column must stay as it was; the later call for block 6 succeeds through its
  // group's tab and sorts by 3.
  board->OnNotify(kNotifyShowInstrument, STKPTR(), 0x70000 | kHalfBlock, 3);
  EXPECT_EQ(board->Attr.sortColumn, 0u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "提示|最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  |" +
                          std::to_string(MB_ICONINFORMATION));
  const int seq = board->RequestSeq;
  board->OnNotify(kNotifyShowInstrument, STKPTR(), 0x70000 | 6, 3);
  // Taken off before the test ends, because the handler refers to the local list of boxes.
  kwin::SetMessageBoxHandler(saved);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(board->CurBlock, &BlockTable[6]);
  EXPECT_EQ(board->Attr.sortColumn, 3u);
  EXPECT_GT(board->RequestSeq, seq);
}

TEST_F(BlockNavigationTest, LocateInstrumentFindsTheRowTheTabOrANewTab) {
  TReport* board = Open({kHalfBlock, kAllBlock, kUserBlock}, kHalfBlock, 0);
  ASSERT_NE(board, nullptr);
  published.clear();
  struct Case {
    int code;
    int tab;
    int block;
    std::vector<int> ids;
  };
  // The half block holds codes 0 to 19. Code 5 is found without leaving the tab, and code 30 needs
  // the next one. Code 2 is in both blocks, but the shown rows are searched first, so the board
  // does not return to tab 0.
  const Case cases[] = {
      {5, 0, kHalfBlock, {kHalfBlock, kAllBlock, kUserBlock}},        // in the shown rows
      {30, 1, kAllBlock, {kHalfBlock, kAllBlock, kUserBlock}},        // the first other tab
      {2, 1, kAllBlock, {kHalfBlock, kAllBlock, kUserBlock}},         // shown again: stays
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(board->LocateInstrument(BoardMarket::Stk(c.code))) << c.code;
    EXPECT_EQ(board->CurTabIndex, c.tab) << c.code;
    EXPECT_EQ(board->CurBlock, &BlockTable[c.block]) << c.code;
    EXPECT_EQ(Val(board->Rows[board->DrawGrid1->Row() - 1].code), c.code);
    EXPECT_EQ(Val(board->Attr.stk.code), c.code);
    EXPECT_EQ(TabIds(board), c.ids);
  }
  // Finding is not choosing: the order entry is not told.
  EXPECT_TRUE(published.empty());
  // Through the checklist's link while the board is the active pane.
  Hooks().activePane = [board] { return static_cast<TMultiViewChild*>(board); };
  EXPECT_EQ(GetInstrumentSelectLink().ActivePaneType(), kViewQuoteBoard);
  EXPECT_TRUE(GetInstrumentSelectLink().LocateInBoard(BoardMarket::Stk(7)));
  EXPECT_EQ(Val(board->Attr.stk.code), 7);
}

TEST_F(BlockNavigationTest, LocateInstrumentAddsTheBlockOfTheInstrumentReplacingTheLastOfSixtyFour) {
  const struct {
    std::vector<int16_t> tabs;
    std::vector<int> ids;
  } cases[] = {
      {{kHalfBlock, kUserBlock}, {kHalfBlock, kUserBlock, 0}},
      {std::vector<int16_t>(64, kHalfBlock), {}},
  };
  for (const auto& c : cases) {
    TReport* board = Open(c.tabs, kHalfBlock, 0);
    ASSERT_NE(board, nullptr);
    // Code 30 is only in the whole-market blocks, of which block 0 comes first.
    EXPECT_TRUE(board->LocateInstrument(BoardMarket::Stk(30)));
    // Two tabs become three, with the new one at index 2. Sixty-four stay sixty-four, and the
    // block takes the place of the one at index 63.
    const int count = static_cast<int>(c.tabs.size()) + (c.tabs.size() < 64 ? 1 : 0);
    EXPECT_EQ(board->TabCount, count);
    EXPECT_EQ(board->Attr.tabCount, count);
    EXPECT_EQ(board->Tabs->Tabs()->Count(), count);
    EXPECT_EQ(board->CurTabIndex, count - 1);
    EXPECT_EQ(board->TabBlockIds[count - 1], 0);
    EXPECT_EQ(board->Tabs->Tabs()->Strings(count - 1), AnsiString("首块"));
    EXPECT_EQ(board->CurBlock, &BlockTable[0]);
    EXPECT_EQ(Val(board->Attr.stk.code), 30);
    if (!c.ids.empty()) {
      EXPECT_EQ(TabIds(board), c.ids);
    }
  }
}

}  // namespace

namespace {

// Removes the first chosen column in the open column editor and presses OK.
void CALLBACK DropFirstColumn(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  // Runs from the timer inside the editor's own modal loop. Until a modal editor is found it
  // changes nothing and waits for the next tick. The timer is stopped before the clicks, so it
  // cannot act on the dialog twice.
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto* d = dynamic_cast<TAdjTitle*>(Screen->Forms(i));
    if (!d || !d->Modal()) continue;
    KillTimer(hwnd, id);
    d->ListBox1->SetSelected(0, true);
    d->Button4Click(nullptr);
    d->Button5->Click();
    return;
  }
}

// The column editor on the board's table: the board shows the new columns at once, and they
// come back when the tables are written at close and read at the next start.
TEST_F(BoardInputTest, TheColumnEditorChangesTheBoardsColumnsAndTheySurviveARestart) {
  BoardMarket market{12};
  TReport* board = Open({kAllBlock}, kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  const int table = ColumnTableForBlock(board->CurBlock);
  const int before = static_cast<int>(board->Attr.columnCount);
  ASSERT_GT(before, 2);
  // Once the first column is removed this id has to stand first, both on the board and in the
  // tables read back.
  const int second = ColumnTables->ids[table][1];
  // Set before EditBoardColumns, which does not return until the dialog is closed.
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, DropFirstColumn);
  EditBoardColumns(board);
  KillTimer(nullptr, timer);
  EXPECT_EQ(static_cast<int>(board->Attr.columnCount), before - 1);
  EXPECT_EQ(board->DrawGrid1->ColCount(), before - 1);
  EXPECT_EQ(static_cast<int>(board->Attr.columns[0]), second);

  SaveTableDefs();
  // Dropping the tables from memory means the shorter list checked below can only come from what
  // SaveTableDefs wrote.
  FreeColumnTables();
  LoadColumnTables(MVCDATA_16());
  EXPECT_EQ(ColumnTables->count[table], before - 1);
  EXPECT_EQ(ColumnTables->ids[table][0], second);
}

}  // namespace
