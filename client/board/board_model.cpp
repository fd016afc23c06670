/*
 * Holds the rules behind the board's rows, tabs, drops and scroll bars, working on the caller's
 * rows and the block table. A block's members are copied into display rows, which then carry their
 * own flash stamps and flags. A drop changes the block first and then brings the rows into step
 * through their order fields. The geometry functions at the end keep no state and depend on their
 * arguments alone.
 */
#include "client/board/board_model.h"

#include <cstring>

#include "client/market/market_lookup.h"

uint32_t FlashBitOfColumn(int columnId) {
  switch (columnId) {
    case 6: return kChangeLast;
    case 24: return kChangeCurVol;
    case 25: return kChangeBid;
    case 26: return kChangeAsk;
    case 28: return kChangeBidVol;
    case 29: return kChangeAskVol;
    case 7: return kChangeVolume;
    default: return 0;
  }
}

uint16_t NextFlashTick(uint16_t tick) {
  return static_cast<uint16_t>(tick + 1 >= kFlashTickWrap ? 0 : tick + 1);
}

int FlashAge(uint16_t now, uint16_t stamp) {
  // A stamp above now was set before the wrap: now 3 and stamp 64995 give 3 + 65000 - 64995 = 8.
  return now < stamp ? now + kFlashTickWrap - stamp : now - stamp;
}

bool RowFlashing(BoardRow& row, uint16_t now) {
  if (FlashAge(now, row.changeTick) <= kFlashLastAge) return true;
  // The age is only known modulo the wrap, so an old stamp would look fresh again one lap later.
  // Clearing the flags keeps the row from flashing then.
  row.changeFlags = 0;
  return false;
}

bool CellFlashing(BoardRow& row, int columnId, uint16_t now) {
  const uint32_t bit = FlashBitOfColumn(columnId);
  return bit && (row.changeFlags & bit) && RowFlashing(row, now);
}

int FindMember(const BLOCKINFO* block, const STKPTR& stk) {
  if (!block || !block->members) return -1;
  for (int i = 0; i < block->memberCount; ++i) {
    const BLOCKITEM& m = block->members[i];
    // Market and code identify an instrument; the type is not compared.
    if (m.market == stk.market && m.code == stk.code) return i;
  }
  return -1;
}

bool BlockHolds(const BLOCKINFO* block, const STKPTR& stk) { return FindMember(block, stk) >= 0; }

int FindRow(const BoardRow* rows, int count, const STKPTR& stk) {
  for (int i = 0; i < count; ++i)
    if (SameInstrument(rows[i], stk)) return i;
  return -1;
}

STKPTR RowInstrument(const BoardRow& row) {
  return STKPTR(static_cast<uint8_t>(row.market), row.type, row.code);
}

void ChooseTabForInstrument(int32_t& tabCount, int16_t* tabIds, uint32_t& currentBlockId,
                            const STKPTR& stk) {
  // The count is forced into the range of the tab array before it bounds a loop or an index.
  if (tabCount < 0) tabCount = 0;
  if (tabCount > kBoardMaxTabs) tabCount = kBoardMaxTabs;
  if (BlockHolds(TBlockGroup::GetBlock(static_cast<int>(currentBlockId)), stk)) return;
  for (int i = 0; i < tabCount; ++i) {
    // The ids are stored signed; going through uint16_t keeps an id above 32767 from turning into
    // a huge value when it is widened.
    const uint16_t id = static_cast<uint16_t>(tabIds[i]);
    if (BlockHolds(TBlockGroup::GetBlock(id), stk)) {
      currentBlockId = id;
      return;
    }
  }
  const uint16_t id = TBlockGroup::FindBlockOfStk(stk);
  auto isTab = [&](uint32_t block) {
    for (int i = 0; i < tabCount; ++i)
      if (static_cast<uint16_t>(tabIds[i]) == block) return true;
    return false;
  };
  // For an instrument no block lists (an option, when the board comes back from the option
  // board) the lookup gives the first listed block: the board stays on its own tab rather
  // than showing that block a second time.
  if (!BlockHolds(TBlockGroup::GetBlock(id), stk) && isTab(currentBlockId)) return;
  if (isTab(id)) {
    currentBlockId = id;
    return;
  }
  const int at = tabCount < kBoardMaxTabs - 1 ? tabCount : kBoardMaxTabs - 1;
  tabCount = at + 1;
  tabIds[at] = static_cast<int16_t>(id);
  currentBlockId = id;
}

int CopyMembers(const BLOCKINFO* block, BoardRow* rows) {
  if (!block || !block->members) return 0;
  const int n = block->memberCount;
  // A raw copy works because a row has the size and leading fields of a BLOCKITEM. The caller's
  // array needs room for memberCount rows.
  std::memcpy(rows, block->members, sizeof(BoardRow) * n);
  for (int i = 0; i < n; ++i) {
    rows[i].changeTick = 0;
    rows[i].changeFlags = 0;
  }
  return n;
}

int RemoveHiddenCodes(BoardRow* rows, int count, const char* list) {
  if (!list || !*list) return count;
  const size_t listLength = std::strlen(list);
  // Going backwards, a removal shifts only rows that were already checked, so i stays right.
  for (int i = count - 1; i >= 0; --i) {
    const STKINFO* info = GetStkInfo(RowInstrument(rows[i]));
    // A row without a record or a code cannot be matched and stays.
    if (!info || !info->code[0]) continue;
    const size_t n = strnlen(info->code, sizeof info->code);
    bool hidden = false;
    // A hit inside a longer item is passed over and the search goes on one byte later. For code
    // c001, the list "c0011,c001" fails at offset 0 because '1' follows, and matches at offset 6.
    for (const char* p = list; (p = std::strstr(p, info->code)) != nullptr; ++p) {
      const bool startOk = p == list || p[-1] == ',';
      const bool endOk = static_cast<size_t>(p - list) + n == listLength || p[n] == ',';
      if (startOk && endOk) {
        hidden = true;
        break;
      }
    }
    if (!hidden) continue;
    std::memmove(rows + i, rows + i + 1, sizeof(BoardRow) * (count - i - 1));
    --count;
  }
  return count;
}

namespace {

void Renumber(BLOCKINFO* block) {
  for (int i = 0; i < block->memberCount; ++i) block->members[i].order = static_cast<uint16_t>(i);
}

// The member index of a display row: the row itself when the block shows in its own order, the
// mirrored index when it shows reversed; beyond the list gives 0 (the reversed list's bottom).
int TargetIndex(int d, int count, bool descending, bool forInsert) {
  // With 3 members, a drop below the rows gives 3 for an insert, which appends, and 2 for a move,
  // which takes the last existing place.
  if (descending) return d < 0 ? (forInsert ? count : count - 1) : d;
  // With 3 members, row 0 gives 2 and row 2 gives 0; d = -1 gives 3, which is out of range and
  // becomes 0.
  const int t = count - d - 1;
  return t >= count || t < 0 ? 0 : t;
}

}  // namespace

DropResult DropIntoBlock(BLOCKINFO* block, BoardRow* rows, int& rowCount, const STKPTR& stk, int d,
                         bool sorted, bool descending) {
  const int count = block->memberCount;
  const int found = FindMember(block, stk);
  // Membership is tested before the size limit, so a full block can still be reordered.
  if (found >= 0) {
    if (sorted) return {DropOutcome::kShownSorted, found};
    const int t = TargetIndex(d, count, descending, false);
    if (t == found) return {DropOutcome::kUnchanged, found};
    // Copied out before the members between the two places shift over it. In 2, 5, 7, moving 7 to
    // index 0 shifts 2 and 5 up one and puts 7 in front.
    const BLOCKITEM moving = block->members[found];
    if (t < found) {
      std::memmove(block->members + t + 1, block->members + t, sizeof(BLOCKITEM) * (found - t));
    } else {
      std::memmove(block->members + found, block->members + found + 1,
                   sizeof(BLOCKITEM) * (t - found));
    }
    block->members[t] = moving;
    Renumber(block);
    // The rows are rebuilt in member order whichever way the board is shown, and all flashes end.
    rowCount = CopyMembers(block, rows);
    return {DropOutcome::kMoved, t};
  }
  if (count >= kMaxBlockMembers) return {DropOutcome::kBlockFull, -1};
  // On a sorted board the display row says nothing about the place in the block, so the newcomer
  // goes last.
  const int m = sorted ? count : TargetIndex(d, count, descending, true);
  std::memmove(block->members + m + 1, block->members + m, sizeof(BLOCKITEM) * (count - m));
  BLOCKITEM& added = block->members[m];
  // Also zeroes the trailing bytes that CopyMembers takes over into the rows; Renumber sets the
  // order.
  std::memset(&added, 0, sizeof added);
  added.market = stk.market;
  added.type = stk.kind;
  added.code = stk.code;
  block->memberCount = static_cast<uint16_t>(count + 1);
  Renumber(block);
  const int at = d < 0 || d > rowCount ? rowCount : d;
  // Done before the new row goes in, so that its own order is not raised. With m = 1, orders 0, 1,
  // 2 become 0, 2, 3 and leave 1 free.
  for (int i = 0; i < rowCount; ++i)
    if (rows[i].order >= m) ++rows[i].order;
  std::memmove(rows + at + 1, rows + at, sizeof(BoardRow) * (rowCount - at));
  BoardRow& row = rows[at];
  row.market = stk.market;
  row.type = stk.kind;
  row.code = stk.code;
  row.order = static_cast<uint16_t>(m);
  ++rowCount;
  for (int i = 0; i < rowCount; ++i) {
    rows[i].changeTick = 0;
    rows[i].changeFlags = 0;
  }
  return {DropOutcome::kInserted, m};
}

int TopRowForCurrent(int currentRow, int rowCount, int visible) {
  if (visible >= rowCount) return 1;
  int top = currentRow - visible / 3;
  // The highest top that still fills the view: 100 rows with 30 visible give 71.
  const int last = 1 + rowCount - visible;
  if (top > last) top = last;
  if (top < 1) top = 1;
  return top;
}

int BoardColumnWidth(const BoardMetrics& m, int columnId, int widthDigits, int titleBytes) {
  int content;
  if (columnId == 1) {
    content = (widthDigits + 1) / 2 * m.nameWidth;
  } else if (columnId == 25 || columnId == 26 || columnId == 28 || columnId == 29) {
    content = widthDigits * m.zoomWidth;
  } else {
    content = widthDigits * m.digitWidth;
  }
  // Two bytes count as one character, rounded up, with one character to spare: 4 bytes give 3
  // characters and 16 give 9.
  const int header = (titleBytes + 3) / 2 * m.titleWidth;
  return (content > header ? content : header) + 6;
}

const char* LayoutTitleOverride(int columnId, int blockKind, int table) {
  // The block kind is asked before the table, so a user block on table 12 still titles column 2 by
  // its kind. Other columns fall through to the table rules.
  if (blockKind == kBlockSystemIni || blockKind == kBlockUser) {
    if (columnId == 2) return "昨收/昨结";
    if (columnId == 8) return "额/仓";
  }
  if (table == 12 || table == 13) {
    if (columnId == 2) return "昨收";
    if (columnId == 8) return "成交金额";
  }
  if ((table == 1 || table == 4 || table == 10) && columnId == 2) return "昨收";
  if (table == 7) {
    if (columnId == 27) return "均价";
    if (columnId == 30) return "订货差";
  }
  return nullptr;
}

const char* SpotMarketTitle(int columnId) {
  switch (columnId) {
    case 2: return "前均";
    case 6: return "现价";
    case 24: return "现量";
    case 27: return "均价";
    case 30: return "订货差";
    case 59: return "订货量";
    default: return nullptr;
  }
}

ScrollValues HScrollValues(const int* widths, int columns, int fixed, int leftCol, int gridWidth,
                           bool allVisible) {
  ScrollValues v;
  int fixedWidth = 0;
  for (int i = 0; i < fixed && i < columns; ++i) fixedWidth += widths[i];
  const int a = gridWidth - fixedWidth;
  // Past this test at least one scrolling column exists, so widths[columns - 1] below is one of
  // them.
  if (allVisible || a <= 0 || columns <= fixed) return v;
  int s = 0;
  for (int i = columns - 1; i >= fixed && s + widths[i] <= a; --i) s += widths[i];
  // The gap left beside the last whole columns is added to the range, so max - page + 1 equals
  // total - s and the final position falls on a column edge. If not even the last column fits, e
  // is negative and that position is the last column's left edge.
  const int e = s ? a - s : a - widths[columns - 1];
  int total = 0, before = 0;
  for (int i = fixed; i < columns; ++i) {
    total += widths[i];
    if (i < leftCol) before += widths[i];
  }
  v.shown = true;
  v.max = e + total - 1;
  v.page = a;
  v.pos = before;
  return v;
}

ScrollValues VScrollValues(int h, double s, int gridHeight, int gridRows, int fixedRows, int topRow,
                           bool allVisible) {
  ScrollValues v;
  const int a = gridHeight - fixedRows * h;
  if (allVisible || a <= 0 || h <= 0) return v;
  // The first term is the extra height of the one scaled row; the rest counts the scrolling rows
  // at h.
  const int c = static_cast<int>(h * (s - 1)) + (gridRows - fixedRows) * h;
  // Rounded down to whole rows, so the last position, c - d, leaves no cut row at the top by
  // height h: a = 210 and h = 20 give 200.
  const int d = a < c ? a / h * h : c;
  const int e = d ? a - d : a - h;
  v.shown = true;
  v.max = c + e - 1;
  v.page = a;
  v.pos = (topRow - fixedRows) * h;
  return v;
}
