// The quote board in a real page window: tabs with hidden codes, drops into a user block, the
// quote notification's flash, the layout and scroll panels, pixels of fills, two-value cells,
// grid lines and the frame, and clicks on the tab strip.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "client/board/board_page_testing.h"
#include "client/board/board_test_market.h"
#include "client/board/column_tables.h"
#include "client/board/report.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/util_data.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_hooks.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/window.h"

using kwin::testing::Val;
using board_testing::BoardMarket;

namespace {

enum : COLORREF {
  kOdd = RGB(10, 10, 40),
  kEven = RGB(30, 40, 60),
  kSelected = RGB(70, 0, 70),
  kHeader = RGB(50, 50, 50),
  kLevel = RGB(200, 200, 200),
  kRise = RGB(255, 0, 0),
  kFall = RGB(0, 230, 0),
  kFlashFill = RGB(0, 0, 210),
  kOnFill = RGB(255, 255, 255),
  kFlashRise = RGB(255, 140, 0),
  kGridLine = RGB(100, 100, 0),
  kYellow = RGB(255, 255, 0),
};

struct ColourKey {
  int key;
  COLORREF colour;
};
const ColourKey kColours[] = {
    {17, kOdd},  {63, kEven},       {64, kSelected}, {34, kHeader},   {20, kLevel},
    {21, kRise}, {19, kFall},       {25, kFlashFill}, {42, kOnFill},  {38, kFlashRise},
    {36, RGB(0, 120, 60)},          {37, RGB(120, 120, 120)},         {39, RGB(200, 0, 200)},
    {26, kGridLine},                {18, RGB(180, 180, 0)},           {47, RGB(0, 255, 255)},
    {48, RGB(0, 160, 255)},         {49, RGB(160, 160, 255)},         {50, RGB(255, 160, 160)},
    {22, RGB(220, 220, 220)},       {23, RGB(255, 200, 0)},
};

// Pixels of the rectangle within the tolerance of the colour in every channel.
int CountNear(const ktest::Image& image, const RECT& r, COLORREF c, int tolerance = 40) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const COLORREF p = image.At(x, y);
      if (p == 0xFFFFFFFF) continue;
      if (std::abs(int(GetRValue(p)) - GetRValue(c)) <= tolerance &&
          std::abs(int(GetGValue(p)) - GetGValue(c)) <= tolerance &&
          std::abs(int(GetBValue(p)) - GetBValue(c)) <= tolerance)
        ++n;
    }
  return n;
}

int Area(const RECT& r) { return (r.right - r.left) * (r.bottom - r.top); }

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    std::memcpy(savedColours, ColorTable, sizeof ColorTable);
    std::memcpy(savedFonts, FontTable, sizeof FontTable);
    for (const ColourKey& c : kColours) ColorTable[c.key - 1] = c.colour;
    for (int i : {11, 12, 13}) FontTable[i] = FontEntry{1, "Arial", 15};
    savedStyle = SelectedRowStyle;
    SelectedRowStyle = 0;
    BoardZoomSetting = 0;
    BoardRowScale = 1.0f;
    BoardGridLinesChecked = false;
    savedHooks = PaneHooksOf();
    PaneHooksOf().setOrderContract = [this](STKPTR stk, bool) { published.push_back(stk); };
    RegisterQuoteBoardView();
    // The settings' default tables, each with two fixed columns.
    LoadColumnTables(MVCDATA_16());
    for (int32_t& fixed : ColumnTables->fixedCol) fixed = 2;
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 700);
    ktest::Pump(30);
  }
  void TearDown() override {
    delete page;
    FreeColumnTables();
    RegisterViewFactory(kViewQuoteBoard, nullptr);
    PaneHooksOf() = savedHooks;
    SelectedRowStyle = savedStyle;
    BoardPickGroupBlock = savedPicker;
    std::memcpy(ColorTable, savedColours, sizeof ColorTable);
    std::memcpy(FontTable, savedFonts, sizeof FontTable);
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
  }

  // A board through the page, its pane data holding the tabs, shown for the first time.
  TReport* Open(std::vector<int16_t> tabs, uint16_t current, int row) {
    return board_testing::OpenBoard(page, tabs, current, row);
  }
  // The ids shown in the first scrolling columns, whatever the table holds.
  static void ShowIds(TReport* board, std::initializer_list<int> ids) {
    int c = board->DrawGrid1->FixedCols();
    for (int id : ids) board->Attr.columns[c++] = static_cast<uint8_t>(id);
    board->DrawGrid1->Invalidate();
  }
  static int ColumnOf(TReport* board, int id) {
    for (uint32_t c = 0; c < board->Attr.columnCount; ++c)
      if (board->Attr.columns[c] == id) return static_cast<int>(c);
    return -1;
  }
  // The cell's rectangle in the grid, with column c showing the id.
  static RECT Cell(TReport* board, int c, int row) {
    const TRect r = board->DrawGrid1->CellRect(c, row);
    return RECT{r.left, r.top, r.right, r.bottom};
  }
  static ktest::Image Picture(TReport* board) {
    board->DrawGrid1->Invalidate();
    ktest::Pump(20);
    return ktest::Grab(board->DrawGrid1->Handle());
  }

  kwin::testing::TempTree tree;
  BoardMarket market{40};
  char savedUserPath[sizeof UserPath];
  COLORREF savedColours[kColorTableSize];
  FontEntry savedFonts[kFontTableSize];
  int savedStyle = 0;
  decltype(BoardPickGroupBlock) savedPicker = BoardPickGroupBlock;
  PaneHooks savedHooks;
  TMultiViewMain* page = nullptr;
  std::vector<STKPTR> published;
};

TEST_F(BoardTest, APageShowsABoardOnTheTabOfItsInstrument) {
  TReport* board = Open({board_testing::kHalfBlock, board_testing::kAllBlock},
                        board_testing::kHalfBlock, 30);
  ASSERT_NE(board, nullptr);
  // Code 30 is not in the half block: the all block's tab takes over.
  EXPECT_EQ(board->Tabs->Tabs()->Count(), 2);
  EXPECT_EQ(board->CurTabIndex, 1);
  EXPECT_EQ(board->CurBlock, &BlockTable[board_testing::kAllBlock]);
  EXPECT_EQ(board->RowCount, 40);
  EXPECT_EQ(board->DrawGrid1->RowCount(), 41);
  EXPECT_EQ(board->DrawGrid1->Row(), 31);
  EXPECT_EQ(Val(board->Attr.stk.code), 30);
  // The columns come from the block's table, the grid's fixed columns with them.
  const int t = ColumnTableForBlock(board->CurBlock);
  ASSERT_EQ(board->DrawGrid1->ColCount(), ColumnTables->count[t]);
  EXPECT_EQ(board->DrawGrid1->FixedCols(), 2);
  for (int c = 0; c < ColumnTables->count[t]; ++c) EXPECT_EQ(board->Attr.columns[c], ColumnTables->ids[t][c]);
}

TEST_F(BoardTest, AnEmptyBlockShowsTwoRowsOfBlanksOnTheRowBackground) {
  TReport* board = Open({board_testing::kEmptyBlock, board_testing::kAllBlock},
                        board_testing::kEmptyBlock, 3);
  ASSERT_NE(board, nullptr);
  bool allow = true;
  board->TabsChange(board->Tabs, 0, allow);
  ASSERT_EQ(board->RowCount, 0);
  EXPECT_EQ(board->DrawGrid1->RowCount(), 2);
  const ktest::Image image = Picture(board);
  const RECT cell = Cell(board, board->DrawGrid1->FixedCols() + 1, 1);
  EXPECT_EQ(CountNear(image, cell, kOdd, 0), Area(cell));
}

TEST_F(BoardTest, HiddenCodesLeaveMarketBlocksButNotUserBlocks) {
  ASSERT_TRUE(tree.WriteFile("KorlanUser/HideCode.ini",
                             "[Hide]\r\n半数=c001,c003\r\n自选一=c002\r\n"));
  TReport* board = Open({board_testing::kAllBlock, board_testing::kHalfBlock, board_testing::kUserBlock},
                        board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  const struct {
    int tab;
    std::vector<int> codes;
  } cases[] = {{1, {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
               {2, {2, 5, 7}}};
  for (const auto& c : cases) {
    bool allow = true;
    board->TabsChange(board->Tabs, c.tab, allow);
    EXPECT_TRUE(allow);
    std::vector<int> codes;
    for (int i = 0; i < board->RowCount; ++i) codes.push_back(board->Rows[i].code);
    EXPECT_EQ(codes, c.codes) << c.tab;
  }
  // A vanished block refuses the change.
  BlockTable[board_testing::kHalfBlock].inUse = 0;
  bool allow = true;
  board->TabsChange(board->Tabs, 1, allow);
  EXPECT_FALSE(allow);
}

TEST_F(BoardTest, DroppedInstrumentsGoIntoTheUserBlockOnly) {
  TReport* board = Open({board_testing::kUserBlock, board_testing::kAllBlock},
                        board_testing::kUserBlock, 2);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->CurBlock, &BlockTable[board_testing::kUserBlock]);
  auto drop = [&](unsigned n, const std::string& text, int row) {
    // As a drop target writes it: the first comma a zero byte, the terminator kept.
    std::string bytes = text + '\0';
    bytes[bytes.find(',')] = '\0';
    std::string posix;
    EXPECT_TRUE(kwin::MapPath(DroppedInstrumentPath(n).c_str(), posix, true));
    FILE* f = std::fopen(posix.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    const TRect r = board->DrawGrid1->CellRect(1, row);
    POINT p{r.left + 2, r.top + 2};
    ClientToScreen(board->DrawGrid1->Handle(), &p);
    const LRESULT result = SendMessageA(board->PaneWindow(), UM_DROP_INSTRUMENTS, n,
                                        MAKELPARAM(p.x, p.y));
    EXPECT_NE(access(posix.c_str(), F_OK), 0);
    return result;
  };
  // Code 9 onto grid row 2: it becomes member 1 and the current row.
  EXPECT_EQ(drop(731001, "QH,c009", 2), 0);
  EXPECT_EQ(BoardMarket::Codes(board_testing::kUserBlock), (std::vector<int>{2, 9, 5, 7}));
  EXPECT_EQ(board->RowCount, 4);
  EXPECT_EQ(board->DrawGrid1->RowCount(), 5);
  EXPECT_EQ(Val(board->Attr.stk.code), 9);
  // Code 7 onto the first row moves it to the front.
  EXPECT_EQ(drop(731002, "qh,C007", 1), 0);
  EXPECT_EQ(BoardMarket::Codes(board_testing::kUserBlock), (std::vector<int>{7, 2, 9, 5}));
  EXPECT_EQ(Val(board->Rows[0].code), 7);
  // Unknown instruments and market blocks are refused; the file goes either way.
  EXPECT_EQ(drop(731003, "QH,zz99", 1), -1);
  EXPECT_EQ(drop(731004, "XX,c001", 1), -1);
  bool allow = true;
  board->TabsChange(board->Tabs, 1, allow);
  EXPECT_EQ(drop(731005, "QH,c001", 1), -1);
  EXPECT_EQ(BoardMarket::Codes(board_testing::kUserBlock), (std::vector<int>{7, 2, 9, 5}));
}

TEST_F(BoardTest, AQuoteFlashesItsRowAndATickEndsTheFlash) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  board->Timer1->SetEnabled(false);
  ShowIds(board, {6, 25});
  const int last = ColumnOf(board, 6);
  const int bid = ColumnOf(board, 25);
  ASSERT_GE(last, 0);
  ASSERT_GE(bid, 0);
  const struct {
    uint32_t invert;
    bool bidFilled;
  } cases[] = {{0, false}, {1, true}};
  for (const auto& c : cases) {
    board->InvertDisplay = c.invert;
    board->FlashTick = 100;
    board->OnNotify(kNotifyQuote, BoardMarket::Stk(3), 0, kChangeLast | kChangeBid);
    EXPECT_EQ(Val(board->Rows[3].changeTick), 100);
    ktest::Image image = ktest::Grab(board->DrawGrid1->Handle());
    const RECT lastCell = Cell(board, last, 4), bidCell = Cell(board, bid, 4);
    EXPECT_GT(CountNear(image, lastCell, kFlashFill, 0), Area(lastCell) / 2) << c.invert;
    EXPECT_GT(CountNear(image, lastCell, kOnFill), 0) << c.invert;
    EXPECT_EQ(CountNear(image, bidCell, kFlashFill, 0) > Area(bidCell) / 2, c.bidFilled) << c.invert;
    // Not inverted, the rising bid changes its text colour instead.
    if (!c.bidFilled) {
      EXPECT_GT(CountNear(image, bidCell, kFlashRise), 0);
      EXPECT_EQ(CountNear(image, bidCell, kRise, 10), 0);
    }
    // Sixteen ticks later the timer repaints the row without the flash.
    board->FlashTick = 100 + kFlashLastAge;
    board->Timer1Timer(nullptr);
    image = ktest::Grab(board->DrawGrid1->Handle());
    EXPECT_EQ(Val(board->Rows[3].changeFlags), 0u);
    EXPECT_EQ(CountNear(image, lastCell, kFlashFill, 0), 0) << c.invert;
  }
  // A quote for an instrument in no row changes nothing.
  EXPECT_EQ(board->OnNotify(kNotifyQuote, STKPTR(0, 0, 999), 0, kChangeLast), 1);
}

TEST_F(BoardTest, LimitPricesAreFilledWhenAskedAndBeforeTheFlash) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  board->Timer1->SetEnabled(false);
  ShowIds(board, {6, 4, 5});
  const int last = ColumnOf(board, 6), high = ColumnOf(board, 4), low = ColumnOf(board, 5);
  ASSERT_GE(last, 0);
  ASSERT_GE(high, 0);
  ASSERT_GE(low, 0);
  REALDATA& up = BoardMarket::Real(2);
  up.last = up.high = up.upperLimit;
  REALDATA& down = BoardMarket::Real(4);
  down.last = down.low = down.lowerLimit;
  const struct {
    int style;
    bool filled;
  } cases[] = {{0, false}, {4, true}, {1 | 4, true}};
  for (const auto& c : cases) {
    SelectedRowStyle = c.style;
    board->OnNotify(kNotifyQuote, BoardMarket::Stk(2), 0, kChangeLast);
    const ktest::Image image = Picture(board);
    for (const auto& [column, row, colour] :
         {std::tuple{last, 3, kRise}, std::tuple{high, 3, kRise}, std::tuple{last, 5, kFall},
          std::tuple{low, 5, kFall}}) {
      const RECT cell = Cell(board, column, row);
      EXPECT_EQ(CountNear(image, cell, colour, 0) > Area(cell) / 2, c.filled)
          << c.style << " column " << column << " row " << row;
      if (c.filled) { EXPECT_GT(CountNear(image, cell, kOnFill), 0); }
    }
    // The flashing last price at the limit keeps the limit fill.
    const RECT flashing = Cell(board, last, 3);
    EXPECT_EQ(CountNear(image, flashing, kFlashFill, 0) > Area(flashing) / 2, !c.filled) << c.style;
  }
}

TEST_F(BoardTest, TwoValueCellsGridLinesAndTheSelectedRowFrame) {
  BoardGridLinesChecked = true;
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  board->Timer1->SetEnabled(false);
  ASSERT_TRUE(board->ShowGridLines);
  const int fixed = board->DrawGrid1->FixedCols();
  ASSERT_GT(fixed, 0);
  // Two visible columns show the bid/ask and the two volumes.
  const int pair = fixed + 1, volumes = fixed + 2;
  board->Attr.columns[pair] = 32;
  board->Attr.columns[volumes] = 33;
  board->DrawGrid1->SetColWidths(pair, 160);
  board->DrawGrid1->SetColWidths(volumes, 120);
  REALDATA& r = BoardMarket::Real(2);
  r.ask[0].price = 0;  // no ask: "-" in the level colour
  r.bid[0].price = r.prevSettle + 10;
  SelectedRowStyle = 1 | 2;
  const ktest::Image image = Picture(board);
  const RECT pairCell = Cell(board, pair, 3);
  EXPECT_GT(CountNear(image, pairCell, kRise, 30), 0);
  EXPECT_GT(CountNear(image, pairCell, kLevel, 30), 0);
  const RECT volumeCell = Cell(board, volumes, 3);
  EXPECT_GT(CountNear(image, volumeCell, RGB(0, 160, 255), 30), 0);

  // Grid lines along each data cell's bottom and right edges; row 2 is even.
  const RECT cell = Cell(board, volumes, 2);
  const RECT bottom{cell.left, cell.bottom - 1, cell.right, cell.bottom};
  const RECT right{cell.right - 1, cell.top, cell.right, cell.bottom - 1};
  EXPECT_EQ(CountNear(image, bottom, kGridLine, 0), cell.right - cell.left);
  EXPECT_EQ(CountNear(image, right, kGridLine, 0), cell.bottom - cell.top - 1);
  EXPECT_GT(CountNear(image, cell, kEven, 0), Area(cell) / 2);

  // The selected row (row 1): its own background in the scrolling columns, the parity colour
  // in the fixed ones, and a yellow frame whose top runs along the scrolling cells only.
  const RECT fixedCell = Cell(board, 0, 1), moving = Cell(board, pair, 1);
  EXPECT_GT(CountNear(image, fixedCell, kOdd, 0), Area(fixedCell) / 2);
  EXPECT_GT(CountNear(image, moving, kSelected, 0), Area(moving) / 2);
  const RECT top{moving.left, moving.top, moving.right, moving.top + 1};
  EXPECT_EQ(CountNear(image, top, kYellow, 0), moving.right - moving.left);
  const RECT fixedTop{fixedCell.left, fixedCell.top, fixedCell.right, fixedCell.top + 1};
  EXPECT_EQ(CountNear(image, fixedTop, kYellow, 0), 0);
  // No left end: the frame does not run down the first scrolling cell's left edge.
  const RECT leftEdge{moving.left, moving.top + 2, moving.left + 1, moving.bottom - 2};
  EXPECT_EQ(CountNear(image, leftEdge, kYellow, 0), 0);

  // Another grid colour in the table draws the next paint's lines.
  ColorTable[26 - 1] = RGB(0, 90, 140);
  const ktest::Image recoloured = Picture(board);
  EXPECT_EQ(CountNear(recoloured, bottom, RGB(0, 90, 140), 0), cell.right - cell.left);
}

TEST_F(BoardTest, ScrollPanelsShowOnlyWhenTheGridOverflows) {
  TReport* board = Open({board_testing::kHalfBlock, board_testing::kAllBlock},
                        board_testing::kHalfBlock, 0);
  ASSERT_NE(board, nullptr);
  // Twenty rows fit the pane.
  EXPECT_FALSE(board->Panel2->Visible());
  bool allow = true;
  board->TabsChange(board->Tabs, 1, allow);
  ktest::Pump(20);
  ASSERT_TRUE(board->Panel2->Visible());
  const int h = board->DrawGrid1->DefaultRowHeight();
  const int a = board->DrawGrid1->ClientHeight() - h;
  const int c = 40 * h;
  EXPECT_EQ(board->ScrollBar2->PageSize(), a);
  EXPECT_EQ(board->ScrollBar2->Max(), c + (a - a / h * h) - 1);
  EXPECT_EQ(board->ScrollBar2->Position(), (board->DrawGrid1->TopRow() - 1) * h);
  // A narrow pane cannot show every column.
  int total = 0;
  for (int col = 0; col < board->DrawGrid1->ColCount(); ++col) total += board->DrawGrid1->ColWidths(col);
  EXPECT_EQ(board->Panel1->Visible(), total > board->DrawGrid1->ClientWidth());
}

TEST_F(BoardTest, ClicksOnTheTabStripSwitchBlocksAndOpenGroupMenus) {
  // A downloaded group of two blocks, shown on a group tab.
  BLOCKGROUP& group = BlockGroupTable[1];
  group = BLOCKGROUP{};
  group.kind = kGroupDownloaded;
  group.groupId = 1;
  BlockGroupCount = 2;
  for (int b : {5, 6}) {
    BlockTable[b] = BlockTable[board_testing::kHalfBlock];
    BlockTable[b].blockId = static_cast<uint16_t>(b);
    BlockTable[b].groupId = 1;
    BlockTable[b].kind = kBlockDownloaded;
    std::snprintf(BlockTable[b].name, sizeof BlockTable[b].name, "下载%d", b);
    group.blockIds[group.blockCount++] = static_cast<uint16_t>(b);
  }
  BlockSlotCount = 7;
  static int menuCalls;
  menuCalls = 0;
  BoardPickGroupBlock = [](HWND, const BLOCKGROUP* g, uint32_t, int, int) {
    ++menuCalls;
    return static_cast<int>(g->blockIds[1]);
  };
  TReport* board = Open({board_testing::kAllBlock, board_testing::kHalfBlock, 5},
                        board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->Tabs->Tabs()->Strings(2), AnsiString("^下载5"));
  RECT r{};
  HWND strip = board->Tabs->Handle();
  ASSERT_TRUE(board->Tabs->GetItemRect(1, r));
  ktest::Click(strip, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
  ktest::Pump(20);
  EXPECT_EQ(board->CurTabIndex, 1);
  EXPECT_EQ(board->CurBlock, &BlockTable[board_testing::kHalfBlock]);
  EXPECT_EQ(board->RowCount, 20);
  // On the group tab's caption: its block at once, no menu.
  ASSERT_TRUE(board->Tabs->GetItemRect(2, r));
  ASSERT_GT(r.right - r.left, 40);
  ktest::Click(strip, r.right - 30, (r.top + r.bottom) / 2);
  ktest::Pump(20);
  EXPECT_EQ(menuCalls, 0);
  EXPECT_EQ(board->CurTabIndex, 2);
  EXPECT_EQ(board->CurBlock, &BlockTable[5]);
  // Near its right edge, on the selected group tab: the menu, and its pick shown.
  ktest::Click(strip, r.right - 10, (r.top + r.bottom) / 2);
  ktest::Pump(20);
  EXPECT_EQ(menuCalls, 1);
  EXPECT_EQ(board->CurBlock, &BlockTable[6]);
  EXPECT_EQ(board->TabBlockIds[2], 6);
  EXPECT_EQ(board->Tabs->Tabs()->Strings(2), AnsiString("^下载6"));
}

TEST_F(BoardTest, FontStepsStopAtTheirEndsAndRelayTheColumns) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  board->Attr.fontStep = 9;
  const int before = board->DrawGrid1->ColWidths(2);
  board->OnNotify(kNotifyZoom, STKPTR(), 1, 0);
  EXPECT_EQ(board->Attr.fontStep, 10);
  EXPECT_GT(board->DrawGrid1->ColWidths(2), before);
  const int atTen = board->DrawGrid1->ColWidths(2);
  board->OnNotify(kNotifyZoom, STKPTR(), 1, 0);
  EXPECT_EQ(board->Attr.fontStep, 10);
  EXPECT_EQ(board->DrawGrid1->ColWidths(2), atTen);
  board->Attr.fontStep = 1;
  board->OnNotify(kNotifyZoom, STKPTR(), -1, 0);
  EXPECT_EQ(board->Attr.fontStep, 1);
}

}  // namespace

namespace {

TEST_F(BoardTest, AMovedColumnMovesItsIdAndWidthInTheBoardsTable) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  const int t = ColumnTableForBlock(board->CurBlock);
  ASSERT_GE(ColumnTables->count[t], 6);
  ColumnTables->widths[t][2] = 11;
  std::vector<int32_t> ids(ColumnTables->ids[t], ColumnTables->ids[t] + 6);
  std::vector<uint8_t> shown(board->Attr.columns, board->Attr.columns + 6);
  board->DrawGrid1->MoveColumn(2, 5);
  const std::vector<int32_t> wantIds = {ids[0], ids[1], ids[3], ids[4], ids[5], ids[2]};
  const std::vector<uint8_t> wantShown = {shown[0], shown[1], shown[3], shown[4], shown[5], shown[2]};
  EXPECT_EQ(std::vector<int32_t>(ColumnTables->ids[t], ColumnTables->ids[t] + 6), wantIds);
  EXPECT_EQ(std::vector<uint8_t>(board->Attr.columns, board->Attr.columns + 6), wantShown);
  EXPECT_EQ(ColumnTables->widths[t][5], 11);
  EXPECT_EQ(ColumnTables->widths[t][2], 8);
}

}  // namespace

namespace {

TEST_F(BoardTest, RankingFilesGoEitherWayAndASortRequestStartsFromTheTop) {
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 5);
  ASSERT_NE(board, nullptr);
  char folder[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof folder, folder), 0u);
  std::string posix;
  ASSERT_TRUE(kwin::MapPath(folder, posix));
  const int rowsBefore = board->RowCount;
  for (int seq : {board->RequestSeq + 5, board->RequestSeq}) {
    const std::string file = posix + "/4321.tmp";
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    SendMessageA(board->PaneWindow(), UM_RANK_FILE_READY, 4321, seq);
    EXPECT_NE(access(file.c_str(), F_OK), 0) << seq;
    EXPECT_EQ(board->RowCount, rowsBefore);
  }
  const int seq = board->RequestSeq;
  board->SortDescending = 0;
  SendMessageA(board->PaneWindow(), UM_BOARD_SORT, 11, 0);
  EXPECT_EQ(board->Attr.sortColumn, 11u);
  EXPECT_EQ(board->SortDescending, 1);
  EXPECT_EQ(board->GoTopAfterSort, 1);
  EXPECT_EQ(board->RequestSeq, seq + 1);
}

TEST_F(BoardTest, ARenamedUserBlockKeepsItsTabByNameOrFallsBackToBlockZero) {
  TReport* board = Open({board_testing::kUserBlock, board_testing::kHalfBlock},
                        board_testing::kUserBlock, 2);
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->Tabs->TabIndex(), 0);
  // The block table was rebuilt: the user block now sits in slot 4 under the same name.
  std::snprintf(BlockTable[board_testing::kEmptyBlock].name, 16, "%s", "自选一");
  std::snprintf(BlockTable[board_testing::kUserBlock].name, 16, "%s", "别的");
  for (int code : {3, 4}) BoardMarket::Add(board_testing::kEmptyBlock, code);
  board->OnNotify(kNotifyBlockChanged, STKPTR(), board_testing::kUserBlock, 0);
  EXPECT_EQ(board->TabBlockIds[0], board_testing::kEmptyBlock);
  EXPECT_EQ(board->Attr.tabs[0], board_testing::kEmptyBlock);
  EXPECT_EQ(Val(board->PaneData()->tabs[0]), board_testing::kEmptyBlock);
  // The selected tab was the changed one: it reloads.
  EXPECT_EQ(board->CurBlock, &BlockTable[board_testing::kEmptyBlock]);
  EXPECT_EQ(board->RowCount, 2);
  // No block of the caption's name: block 0.
  std::snprintf(BlockTable[board_testing::kEmptyBlock].name, 16, "%s", "又改");
  board->OnNotify(kNotifyBlockChanged, STKPTR(), 7, 0);
  EXPECT_EQ(board->TabBlockIds[0], 0);
  EXPECT_EQ(board->Tabs->Tabs()->Strings(0), AnsiString("首块"));
  EXPECT_EQ(board->TabBlockIds[1], board_testing::kHalfBlock);
}

}  // namespace

// A quote repaints a row by what its cells now show: a cell whose text stays but whose colour
// or fill changes is drawn again, and the row, beside cells left as they were, is pixel for
// pixel what a whole paint of the grid gives (fills, grid lines and the selected row's frame
// reach into the neighbouring cells).
TEST_F(BoardTest, AQuotedRowIsWhatAWholePaintShows) {
  BoardGridLinesChecked = true;
  SelectedRowStyle = 1 | 2 | 4;
  TReport* board = Open({board_testing::kAllBlock}, board_testing::kAllBlock, 0);
  ASSERT_NE(board, nullptr);
  board->Timer1->SetEnabled(false);
  ShowIds(board, {6, 32, 33, 4, 7, 2, 25});
  const int last = ColumnOf(board, 6);
  ASSERT_GE(last, 0);
  // Room for the bid and the ask with their slash.
  board->DrawGrid1->SetColWidths(ColumnOf(board, 32), 160);
  const struct {
    const char* what;
    int row;  // of the market; grid row row + 1
    void (*change)(REALDATA&);
    COLORREF lastFill;  // most of the last price's cell afterwards, 0 for no check
  } cases[] = {
      {"the last price reaches the upper limit: the same text on the limit fill", 2,
       [](REALDATA& r) { r.upperLimit = r.last; }, kRise},
      {"the reference moves above the last price: the same text in the fall colour", 3,
       [](REALDATA& r) { r.prevClose = r.prevSettle = r.last + 10; }, kEven},
      {"only the volume changes", 4, [](REALDATA& r) { r.volume += 7; }, 0},
      {"the volume gains two digits: a wider text", 5, [](REALDATA& r) { r.volume *= 100; }, 0},
      {"the selected row's volume changes beside its frame", 0, [](REALDATA& r) { r.volume += 7; }, 0},
      {"the bid gains two digits beside an ask that stays", 6, [](REALDATA& r) { r.bid[0].price *= 100; }, 0},
      {"the ask gains two digits beside a bid that stays", 7, [](REALDATA& r) { r.ask[0].price *= 100; }, 0},
  };
  // Pixels of the grid that differ from a whole paint of it.
  auto differFromWhole = [&] {
    const ktest::Image quoted = ktest::Grab(board->DrawGrid1->Handle());
    const ktest::Image whole = Picture(board);
    EXPECT_EQ(quoted.rgb.size(), whole.rgb.size());
    int differ = 0;
    for (size_t i = 0; i < whole.rgb.size() && i < quoted.rgb.size(); ++i) differ += quoted.rgb[i] != whole.rgb[i];
    return std::pair{differ, quoted};
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Picture(board);
    board->OnNotify(kNotifyQuote, BoardMarket::Stk(c.row), 0, 0);
    c.change(BoardMarket::Real(c.row));
    board->OnNotify(kNotifyQuote, BoardMarket::Stk(c.row), 0, 0);
    const auto [differ, quoted] = differFromWhole();
    EXPECT_EQ(differ, 0);
    if (c.lastFill) {
      const RECT cell = Cell(board, last, c.row + 1);
      EXPECT_GT(CountNear(quoted, cell, c.lastFill, 0), Area(cell) / 2);
    }
  }
  // The selected row's name changes alone: its cell, the last fixed one, is drawn again over
  // the frame's pixel from the first scrolled cell, which goes with it.
  board->Attr.columns[board->DrawGrid1->FixedCols() - 1] = 1;
  Picture(board);
  board->OnNotify(kNotifyQuote, BoardMarket::Stk(0), 0, 0);
  std::snprintf(MarketTable[0]->NameTable[0].name, sizeof MarketTable[0]->NameTable[0].name, "%s", "新名");
  board->OnNotify(kNotifyQuote, BoardMarket::Stk(0), 0, 0);
  EXPECT_EQ(differFromWhole().first, 0);
  // Two-value cells too narrow for their texts write "***" in the text colour the cell before
  // leaves: the bid and ask in the last price's, their volumes after them in it too.
  board->DrawGrid1->SetColWidths(ColumnOf(board, 32), 70);
  board->DrawGrid1->SetColWidths(ColumnOf(board, 33), 30);
  const struct {
    const char* what;
    int row;
    void (*change)(REALDATA&);
  } narrow[] = {
      {"the last price before them reaches its limit", 8, [](REALDATA& r) { r.upperLimit = r.last; }},
      {"only the bid changes, the cell before it stays", 9, [](REALDATA& r) { r.bid[0].price += 1; }},
  };
  for (const auto& c : narrow) {
    SCOPED_TRACE(c.what);
    Picture(board);
    board->OnNotify(kNotifyQuote, BoardMarket::Stk(c.row), 0, 0);
    c.change(BoardMarket::Real(c.row));
    board->OnNotify(kNotifyQuote, BoardMarket::Stk(c.row), 0, 0);
    EXPECT_EQ(differFromWhole().first, 0);
  }
}
