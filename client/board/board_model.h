// The quote board's data without its windows: the display rows with their flash stamps, the
// choice of a tab for an instrument, instruments dropped into a user block, hidden codes, and the
// column and scroll-bar arithmetic of the grid. Plain functions over the block table, so that the
// rules can be checked without a form. GUI thread only.
#pragma once

#include <cstdint>

#include "client/market/blocks.h"
#include "client/market/market_types.h"

constexpr int kBoardMaxRows = kMaxBlockMembers;
constexpr int kBoardMaxTabs = 64;
// FlashTick counts 0 to 64999 and wraps.
constexpr int kFlashTickWrap = 65000;
// A row flashes while its age is at most this many ticks.
constexpr int kFlashLastAge = 15;

#pragma pack(push, 1)
// A member of the shown block; the last six bytes, zero in the block table, are the board's
// flash bookkeeping.
struct BoardRow {
  uint16_t market;
  uint8_t type;
  uint16_t code;
  uint16_t order;
  uint16_t changeTick;
  uint32_t changeFlags;
};
#pragma pack(pop)
static_assert(sizeof(BoardRow) == sizeof(BLOCKITEM));

// ChangeFlags bits and the columns that flash with them.
enum : uint32_t {
  kChangeLast = 1,
  kChangeCurVol = 2,
  kChangeBid = 8,
  kChangeAsk = 16,
  kChangeBidVol = 32,
  kChangeAskVol = 64,
  kChangeVolume = 128,
};

// The flash bit of a column id; 0 for the columns that never flash.
uint32_t FlashBitOfColumn(int columnId);
uint16_t NextFlashTick(uint16_t tick);
// Ticks since the stamp, across the wrap.
int FlashAge(uint16_t now, uint16_t stamp);
// Whether the row still flashes; a finished flash clears its flags.
bool RowFlashing(BoardRow& row, uint16_t now);
bool CellFlashing(BoardRow& row, int columnId, uint16_t now);

inline bool SameInstrument(const BoardRow& row, const STKPTR& stk) {
  return row.market == stk.market && row.code == stk.code;
}
bool BlockHolds(const BLOCKINFO* block, const STKPTR& stk);
// The member's index, -1 when absent.
int FindMember(const BLOCKINFO* block, const STKPTR& stk);
// The row's index, -1 when absent.
int FindRow(const BoardRow* rows, int count, const STKPTR& stk);
STKPTR RowInstrument(const BoardRow& row);

// The tab list of a new board: the current block stays when it holds the instrument, else the
// first tab that does becomes current; with none a tab of the instrument's block is added at
// min(count, 63), so with 64 tabs the last one is replaced. A block already among the tabs is
// never added again; an instrument no block lists leaves a current block that is a tab.
void ChooseTabForInstrument(int32_t& tabCount, int16_t* tabIds, uint32_t& currentBlockId,
                            const STKPTR& stk);

// Copies the block's members into the rows with clear flash fields; the row count.
int CopyMembers(const BLOCKINFO* block, BoardRow* rows);

// Removes the rows whose code stands as a whole item in the comma-separated list, from the last
// row to the first; the new row count.
int RemoveHiddenCodes(BoardRow* rows, int count, const char* list);

// An instrument dropped on display row d (-1 below the rows) of a board that shows a user block.
enum class DropOutcome {
  kShownSorted,  // already a member of a sorted board: only selected
  kUnchanged,    // already at that place
  kMoved,
  kInserted,
  kBlockFull,
};
struct DropResult {
  DropOutcome outcome;
  int member;  // the instrument's index in the block afterwards
};
// Changes the member list (orders renumbered) and the rows as a drop does: a move copies the
// members into the rows; an insert puts the instrument at display row d with order m, raises the
// later orders and clears every flash. The caller saves the blocks and sorts.
DropResult DropIntoBlock(BLOCKINFO* block, BoardRow* rows, int& rowCount, const STKPTR& stk, int d,
                         bool sorted, bool descending);

// The top row that puts the current row about a third down v visible rows.
int TopRowForCurrent(int currentRow, int rowCount, int visible);

// Text metrics of the four board fonts: "字" of the title and name fonts, "8" of the number and
// zoom fonts.
struct BoardMetrics {
  int titleWidth, titleHeight;
  int digitWidth, digitHeight;
  int nameWidth, nameHeight;
  int zoomWidth;
};
// The width of a column of the given id and width in digits under a title of that many bytes.
int BoardColumnWidth(const BoardMetrics& m, int columnId, int widthDigits, int titleBytes);
inline int BoardRowHeight(const BoardMetrics& m) {
  int h = m.titleHeight > m.nameHeight ? m.titleHeight : m.nameHeight;
  return (h > m.digitHeight ? h : m.digitHeight) + 6;
}
// The header title of the layout: the catalogue title unless the block kind or the column table
// gives its own. Null keeps the catalogue's.
const char* LayoutTitleOverride(int columnId, int blockKind, int table);
// The header cell's title in a market of kind 5; null keeps the catalogue's.
const char* SpotMarketTitle(int columnId);

// The values of a scroll bar; shown false hides its panel.
struct ScrollValues {
  bool shown = false;
  int min = 0, max = 0, page = 0, pos = 0;
};
// Horizontal: widths of all columns, the fixed count, the left column (already pulled back) and
// the grid's width. allVisible when every column shows.
ScrollValues HScrollValues(const int* widths, int columns, int fixed, int leftCol, int gridWidth,
                           bool allVisible);
// Vertical: default row height h, row scale s, grid height, grid rows, fixed rows, top row.
ScrollValues VScrollValues(int h, double s, int gridHeight, int gridRows, int fixedRows, int topRow,
                           bool allVisible);
