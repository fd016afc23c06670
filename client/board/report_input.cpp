// The board's keyboard, mouse, scroll bars and block navigation.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "client/board/block_editor.h"
#include "client/board/quote_fields.h"
#include "client/board/report.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/pane_hooks.h"
#include "client/pages/pane_message_ids.h"
#include "client/trade/auto_order_checklist.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

// Turns keys, mouse presses and scroll bar moves into changes of the board's current row, top row,
// left column and selected tab. Row moves go through SelectRow, which stores the instrument in
// Attr.stk and may hand it to the order entry. The moves run with the grid's events taken off, so
// the handlers afterwards repaint and bring the scroll bars up to date themselves. BoardScrollHeld
// puts off the resubscription while a move key is down. Tabs->TabIndex() is the highlighted tab
// and CurTabIndex the loaded one; the two differ while the user browses with Left and Right.
const char* const BoardTabsFullText =
    "最多只能同时显示 64 个板块。要添加板块，请先移除一些不使用的板块。  ";

void ShowBoardTabsFullBox(HWND owner) {
  MessageBoxA(owner, BoardTabsFullText, "提示", MB_ICONINFORMATION);
}

// DrawGrid1MouseMove starts its drags through this pointer, so assigning another function replaces
// DragInstrument without touching the handler.
HRESULT (*BoardDragInstrument)(const STKPTR& stk) = &DragInstrument;

// Static because Enter posts only the record's address: the key handler has returned by the time
// the message is read. All boards share the one record, and each Enter that opens a chart
// overwrites it.
VIEW_ATTR_15& BoardOpeningRecord() {
  // Made on the first Enter of any board; the main window reads it after the post.
  static VIEW_ATTR_15 record;
  return record;
}

namespace {

constexpr TColor kBrowsingTabColor = clTeal;

// Row moves repaint only the rows they touch, so the grid's own painting and scroll
// bookkeeping stay off while the current row and the top row change.
class QuietGrid {
 public:
  explicit QuietGrid(TMsgDrawGrid* grid)
      : grid_(grid), draw_(std::move(grid->OnDrawCell)), topLeft_(std::move(grid->OnTopLeftChanged)) {
    // The handlers were moved into the members above; the explicit nullptr makes the events empty
    // whatever the move left behind.
    grid_->OnDrawCell = nullptr;
    grid_->OnTopLeftChanged = nullptr;
  }
  // Restoring in the destructor covers early returns and exceptions too. Callers close the scope
  // before they repaint, since painting needs OnDrawCell back in place.
  ~QuietGrid() {
    grid_->OnDrawCell = std::move(draw_);
    grid_->OnTopLeftChanged = std::move(topLeft_);
  }
  // Copying is barred so that exactly one object puts the handlers back.
  QuietGrid(const QuietGrid&) = delete;
  QuietGrid& operator=(const QuietGrid&) = delete;

 private:
  TMsgDrawGrid* grid_;
  TDrawCellEvent draw_;
  TNotifyEvent topLeft_;
};

// Lets the highlighted tab move without OnChange, so no block is loaded by the move itself.
// Whoever wants the load as well calls TabsChange directly, as LoadTabQuietly does.
class QuietTabs {
 public:
  explicit QuietTabs(TKorlanTabSet* tabs) : tabs_(tabs), change_(std::move(tabs->OnChange)) {
    tabs_->OnChange = nullptr;
  }
  ~QuietTabs() { tabs_->OnChange = std::move(change_); }
  QuietTabs(const QuietTabs&) = delete;
  QuietTabs& operator=(const QuietTabs&) = delete;

 private:
  TKorlanTabSet* tabs_;
  TTabChangeEvent change_;
};

// Key down and key up share this test, so a key that sets BoardScrollHeld also clears it when
// released.
bool IsMoveKey(WPARAM key) {
  return key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN || key == VK_HOME ||
         key == VK_END;
}

// Null for a row whose market is out of range, checked before the lookup; callers must test the
// result before reading the code.
const STKINFO* RowInfo(const BoardRow& row) {
  return row.market < MarketCount ? GetStkInfo(RowInstrument(row)) : nullptr;
}

// Two rows belong to one product when the first four characters of their codes agree. A row
// without a record matches no product.
bool SameProduct(const BoardRow& row, const char* product) {
  const STKINFO* info = RowInfo(row);
  return info && std::strncmp(info->code, product, 4) == 0;
}

// Contracts with '2' as fifth code character are never the product's main row.
bool NeverMain(const BoardRow& row) {
  const STKINFO* info = RowInfo(row);
  return info && info->code[4] == '2';
}

// Ranks the contracts of a product by volume plus open interest. Missing quotes weigh 0, and
// because PageByProduct demands a strictly greater weight, such a row never displaces the best one
// found so far.
double Weight(const BoardRow& row) {
  if (row.market >= MarketCount) return 0;
  const TMarketData* market = MarketTable[row.market];
  if (!market || !market->RealData || row.code >= market->InstrumentCount) return 0;
  const REALDATA& r = market->RealData[row.code];
  return r.volume + r.openInterest;
}

// The -1 for a missing market equals none of the kinds tested, so callers can compare the result
// without a check of their own.
int MarketKindOf(int marketIndex) {
  if (marketIndex < 0 || marketIndex >= MarketCount || !MarketTable[marketIndex]) return -1;
  return MarketTable[marketIndex]->Info.marketKind;
}

bool SortableColumn(int id) {
  return (id >= 0 && id <= 14) || id == 20 || id == 21 || (id >= 24 && id <= 30) || id == 45 ||
         (id >= 59 && id <= 89);
}

// Downloaded blocks follow their group's heading block in the table; the heading (or any
// other block) is its own key.
int GroupKey(int id) {
  while (id >= 0 && id < BlockSlotCount && BlockTable[id].kind == kBlockDownloaded) --id;
  // With a heading in slot 40 and downloaded blocks in 41 and 42, id 42 steps back over 41 and
  // yields 40. An id outside the table comes back unchanged.
  return id;
}

class BoardInstrumentLink : public InstrumentSelectLink {
 public:
  int ActivePaneType() override {
    TMultiViewChild* pane = CallHook(PaneHooksOf().activePane);
    return pane ? pane->ViewType : 0;
  }
  bool LocateInBoard(const STKPTR& stk) override {
    // The cast gives null both when no pane is active and when the active pane is not a board;
    // either way the answer is false.
    auto* board = dynamic_cast<TReport*>(CallHook(PaneHooksOf().activePane));
    return board && board->LocateInstrument(stk);
  }
};

}  // namespace

void InstallBoardInstrumentLink() {
  // The link is registered by address, so it must outlive this call; calling again registers the
  // same object.
  static BoardInstrumentLink link;
  SetInstrumentSelectLink(&link);
}

// ---- Row selection ---------------------------------------------------------------------------

void TReport::SelectRow(int e, bool handOver) {
  SetCurrentRow(e);
  // Grid row 0 is the heading, so grid row 5 shows Rows[4]. The row is read back from the grid
  // instead of being derived from e.
  const int r = DrawGrid1->Row() - 1;
  // The blank row of an empty block has no instrument to hand over.
  if (r < 0 || r >= RowCount) return;
  Attr.stk = RowInstrument(Rows[r]);
  if (handOver && IsActivePane()) CallHook(PaneHooksOf().setOrderContract, Attr.stk, true);
}

bool TReport::ProductPagingApplies() {
  if (!(Attr.property & 0x100) || !CurBlock || MarketKindOf(CurBlock->marketIndex) != 1) return false;
  // PageByProduct reads Rows[Row() - 1] without a check and relies on this test.
  if (DrawGrid1->Row() < 1 || RowCount < 1 || DrawGrid1->Row() > RowCount) return false;
  return Attr.sortColumn == 0 || Attr.sortColumn == 1 || Attr.sortColumn == 9;
}

// Goes to the heaviest row of the next or previous product, wrapping at the ends. Rows t to v are
// the target group and b the chosen row. If the current product fills rows 0 to 2 and the next one
// rows 3 to 6 with weights 5, 9, 9, 2, paging down gives t = 3, v = 6 and b = 4. Rows of one
// product must stand together for this to work, and ProductPagingApplies must have returned true.
void TReport::PageByProduct(bool down) {
  const int current = DrawGrid1->Row() - 1;
  const STKINFO* info = RowInfo(Rows[current]);
  char product[5] = {};
  if (info) std::memcpy(product, info->code, 4);
  int t, v;
  if (down) {
    t = current + 1;
    while (t < RowCount && SameProduct(Rows[t], product)) ++t;
    if (t == RowCount) t = 0;
    const STKINFO* first = RowInfo(Rows[t]);
    char group[5] = {};
    if (first) std::memcpy(group, first->code, 4);
    v = t;
    while (v + 1 < RowCount && SameProduct(Rows[v + 1], group)) ++v;
  } else {
    v = current - 1;
    while (v >= 0 && SameProduct(Rows[v], product)) --v;
    if (v < 0) v = RowCount - 1;
    const STKINFO* last = RowInfo(Rows[v]);
    char group[5] = {};
    if (last) std::memcpy(group, last->code, 4);
    t = v;
    while (t - 1 >= 0 && SameProduct(Rows[t - 1], group)) --t;
  }
  // Scanned from the side paging came from: the first row scanned wins ties.
  const int step = down ? 1 : -1;
  int b = down ? t : v;
  // The first row scanned is the fallback. Even a contract that cannot be the main row stays
  // selected when nothing else in the group weighs more than 0.
  double best = NeverMain(Rows[b]) ? 0 : Weight(Rows[b]);
  for (int i = b + step; down ? i <= v : i >= t; i += step) {
    if (NeverMain(Rows[i])) continue;
    const double w = Weight(Rows[i]);
    if (w > best) best = w, b = i;
  }
  const int fixed = DrawGrid1->FixedRows(), top = DrawGrid1->TopRow();
  const int visible = DrawGrid1->VisibleRowCount();
  // Scrolls only if part of the group lies outside the screen, and then puts b near the middle:
  // with fixed 1, 20 visible rows and b = 50, the top row becomes 41 and grid row 51 is ten rows
  // below it.
  if (t < top - fixed || v >= visible + top - fixed)
    DrawGrid1->SetTopRow(fixed + std::max(0, b - visible / 2));
  SelectRow(fixed + b, true);
}

// Pages by a screenful and keeps the current row at the same height on the screen. With 101 grid
// rows, one fixed and 20 visible, paging down from top row 70 stops at 81 so that the last page is
// full; the next page down wraps to row 1, and paging up from there returns to 81.
void TReport::PageByScreen(bool down) {
  const int fixed = DrawGrid1->FixedRows(), rows = DrawGrid1->RowCount();
  const int top = DrawGrid1->TopRow(), visible = DrawGrid1->VisibleRowCount();
  const int offset = std::max(0, DrawGrid1->Row() - top);
  int next;
  if (down) {
    next = top + visible < rows ? std::min(top + visible, rows - visible) : fixed;
  } else {
    next = top > fixed ? std::max(top - visible, fixed) : rows - visible;
  }
  // When the rows fit on one screen, rows - visible can fall below the first data row; the maximum
  // keeps the heading out of the scrolled area.
  DrawGrid1->SetTopRow(std::max(next, fixed));
  SelectRow(std::min(offset + DrawGrid1->TopRow(), rows - 1), true);
}

// ---- Keys --------------------------------------------------------------------------------------

void TReport::DrawGrid1KeyDown2(TObject*, WPARAM key, bool* handled) {
  if (!IsMoveKey(key)) {
    *handled = false;
    return;
  }
  // Set before the move, because DrawGrid1TopLeftChanged looks at it and would otherwise
  // resubscribe on each auto-repeat.
  BoardScrollHeld = 1;
  const int left = DrawGrid1->LeftCol(), top = DrawGrid1->TopRow(), current = DrawGrid1->Row();
  {
    // The inner block ends before the repainting below, so that OnDrawCell is back when
    // UpdateWindow paints.
    QuietGrid quiet(DrawGrid1);
    const int fixed = DrawGrid1->FixedRows(), rows = DrawGrid1->RowCount();
    switch (key) {
      case VK_PRIOR:
      case VK_NEXT:
        if (ProductPagingApplies()) {
          PageByProduct(key == VK_NEXT);
        } else {
          PageByScreen(key == VK_NEXT);
        }
        break;
      case VK_UP:
      case VK_DOWN: {
        int e = key == VK_UP ? current - 1 : current + 1;
        // Up and Down wrap: with 101 grid rows and one fixed, Down on row 100 gives 101 and goes
        // to 1, while Up on row 1 gives 0 and goes to 100.
        if (e >= rows) e = fixed;
        if (e < fixed) e = rows - 1;
        SelectRow(e, true);
        break;
      }
      case VK_HOME:
        SelectRow(fixed, true);
        break;
      default:
        SelectRow(rows - 1, true);
        break;
    }
    // Paging never scrolls sideways.
    DrawGrid1->SetLeftCol(left);
    UpdateVScrollBar();
  }
  // With the top row unchanged only the old and the new current row look different. After a scroll
  // the whole grid is stale.
  if (DrawGrid1->TopRow() == top) {
    RepaintRowPair(DrawGrid1->Row(), current);
  } else if (DrawGrid1->HandleAllocated()) {
    InvalidateRect(DrawGrid1->Handle(), nullptr, TRUE);
    // The event was off during the move, so the scroll bars are updated by a direct call.
    DrawGrid1TopLeftChanged(DrawGrid1);
    // Paints at once; a waiting WM_PAINT yields to queued input, so a held key could otherwise
    // scroll without showing the steps.
    UpdateWindow(DrawGrid1->Handle());
  }
}

void TReport::DrawGrid1KeyUp2(TObject*, WPARAM key, bool* handled) {
  if (!IsMoveKey(key)) {
    *handled = false;
    return;
  }
  // One resubscription when the key is let go, not one per auto-repeat.
  BoardScrollHeld = 0;
  if (!WheelScroll) PostResubscribe();
}

void TReport::DrawGrid1KeyDown(TObject*, WORD& key, TShiftState shift) {
  // Browsing the tabs ends with any key but the browsing keys and Enter.
  if (key != VK_LEFT && key != VK_RIGHT && key != VK_RETURN && Tabs->TabIndex() != CurTabIndex) {
    // Puts the highlight back on the loaded tab, without OnChange since its block is already
    // shown. The count is checked because the strip may hold fewer tabs than the index needs.
    if (CurTabIndex < Tabs->Tabs()->Count()) {
      QuietTabs quiet(Tabs);
      Tabs->SetTabIndex(CurTabIndex);
    }
    Tabs->SetSelectedColor(clBtnFace);
  }
  switch (key) {
    case VK_RETURN:
      // Enter has two meanings. On the loaded tab it opens a chart of the current row; while
      // another tab is being browsed it loads that tab.
      if (Tabs->TabIndex() == CurTabIndex) {
        const int current = DrawGrid1->Row();
        // An empty block still shows a blank row, which must not be used as an index into Rows.
        if (current < 1 || RowCount < 1 || current > RowCount) break;
        Attr.stk = RowInstrument(Rows[current - 1]);
        VIEW_ATTR_15& record = BoardOpeningRecord();
        const bool intraday = MainForm() && MainForm()->TrendChartFirst();
        InitDefaultViewAttr(static_cast<int16_t>(intraday ? kViewIntraday : kViewKLine), &record);
        record.stk = Attr.stk;
        record.blockId = Attr.blockId;
        PagingList* list = NewPagingList(static_cast<uint32_t>(RowCount));
        // Without the list no chart opens.
        if (!list) return;
        for (int i = 0; i < RowCount; ++i) list->entries[i] = RowInstrument(Rows[i]);
        // Zero-based, matching the entries just copied in board order: grid row 3 is position 2.
        record.pagingPos = current - 1;
        record.pagingList = list;
        if (HWND main = MainFormWindow())
          PostMessageA(main, UM_DATA_NOTIFY, 0, reinterpret_cast<LPARAM>(&record));
      } else {
        bool allow = true;
        // The tab is highlighted already and browsing suppressed its event, so the load has to be
        // started by hand.
        TabsChange(Tabs, Tabs->TabIndex(), allow);
        key = 0;
      }
      break;
    case 'Z':
    case 'z':
      // Returning here skips the repaint at the end, so a plain Z leaves the board untouched.
      if (!shift.Contains(ssAlt)) return;
      if (RowCount >= 1 && DrawGrid1->Row() >= 1 && DrawGrid1->Row() <= RowCount)
        AddToBlockDialog(this, RowInstrument(Rows[DrawGrid1->Row() - 1]));
      break;
    case VK_ESCAPE:
      if (HWND page = ContainerWindow())
        PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      if (TabCount > 0) {
        QuietTabs quiet(Tabs);
        int i = Tabs->TabIndex() + (key == VK_LEFT ? -1 : 1);
        // Browsing stops at the ends instead of wrapping as the rows do: with five tabs, Right on
        // index 4 stays at 4. The smaller of the two counts bounds it, so the index is valid for
        // both TabBlockIds and the strip.
        i = std::clamp(i, 0, std::min(TabCount, Tabs->Tabs()->Count()) - 1);
        Tabs->SetTabIndex(i);
        Tabs->SetSelectedColor(i == CurTabIndex ? clBtnFace : kBrowsingTabColor);
      }
      // The board keeps its block until Enter loads the selected tab.
      key = 0;
      break;
    }
    case VK_UP:
    case VK_DOWN:
    case VK_NEXT:
    case VK_PRIOR:
      // DrawGrid1KeyDown2 makes these moves; zeroing the key keeps the grid from moving the row a
      // second time.
      key = 0;
      break;
    case VK_DELETE:
      // Removing from the user block comes with the board's menu commands.
      break;
    default:
      return;
  }
  DrawGrid1->Invalidate();
}

void TReport::DrawGrid1KeyUp(TObject*, WORD&, TShiftState) {}

// ---- Mouse ---------------------------------------------------------------------------------------

void TReport::SelectPressedRow(int row) {
  const int old = DrawGrid1->Row(), left = DrawGrid1->LeftCol(), top = DrawGrid1->TopRow();
  {
    QuietGrid quiet(DrawGrid1);
    SelectRow(row, true);
    DrawGrid1->SetLeftCol(left);
  }
  RepaintRowPair(row, old);
  // Making a partly visible row current can scroll the grid while its event is off; a changed
  // corner therefore needs the direct call.
  if (DrawGrid1->LeftCol() != left || DrawGrid1->TopRow() != top) DrawGrid1TopLeftChanged(DrawGrid1);
}

// Tag carries the state of the press to the move and release handlers: -1 for a press outside the
// cells, 0 for one on the heading, 1 for one on a row, from which a drag may start.
void TReport::DrawGrid1LButtonDown(TObject*, int x, int y, bool* handled) {
  if (DrawGrid1->CanFocus()) DrawGrid1->SetFocus();
  int col = -1, row = -1;
  DrawGrid1->MouseToCell(x, y, col, row);
  if (col < 0 || row < 0) {
    DrawGrid1->Tag = -1;
    return;
  }
  if (row < DrawGrid1->FixedRows()) {
    // The grid sizes or moves the column; the pane stays as it is.
    DrawGrid1->Tag = 0;
    DrawGrid1->SetCursor(crSizeWE);
    *handled = false;
    return;
  }
  DrawGrid1->Tag = 1;
  if (row == DrawGrid1->Row()) {
    // Pressing the current row hands it to the order entry again, active pane or not.
    CallHook(PaneHooksOf().setOrderContract, Attr.stk, true);
  } else {
    SelectPressedRow(row);
  }
  Activate();
}

void TReport::DrawGrid1LButtonUp(TObject*, int, int, bool* handled) {
  // Only a Tag of 0 goes on to the column work below, where the widths may have changed and the
  // horizontal scroll bar must be computed again.
  if (DrawGrid1->Tag != 0) {
    DrawGrid1->Tag = 0;
    return;
  }
  *handled = false;
  DrawGrid1->SetCursor(crDefault);
  UpdateHScrollBar();
  DrawGrid1->Invalidate();
}

void TReport::DrawGrid1RButtonDown(TObject*, int x, int y, bool* handled) {
  *handled = false;
  int col = -1, row = -1;
  DrawGrid1->MouseToCell(x, y, col, row);
  if (col < 0 || row < DrawGrid1->FixedRows()) return;
  // Unlike a left press, a right press on the row that is already current does not hand its
  // instrument over again.
  if (row != DrawGrid1->Row()) SelectPressedRow(row);
  Activate();
}

void TReport::DrawGrid1RButtonUp(TObject*, int, int, bool* handled) { *handled = false; }

void TReport::DrawGrid1MouseMove(TObject*, TShiftState shift, int, int) {
  if (!shift.Contains(ssLeft) || DrawGrid1->Tag != 1) return;
  BoardDragInstrument(Attr.stk);
  // Allows one drag for each press: further moves with the button down find Tag no longer 1.
  DrawGrid1->Tag = 0;
}

void TReport::DrawGrid1DblClick(TObject*) {
  POINT p{};
  // The event brings no coordinates, so the click is located from the cursor position.
  GetCursorPos(&p);
  ::ScreenToClient(DrawGrid1->Handle(), &p);
  int col = -1, row = -1;
  DrawGrid1->MouseToCell(p.x, p.y, col, row);
  if (col < 0 || row < 0) return;
  if (row < DrawGrid1->FixedRows()) {
    if (col >= static_cast<int>(Attr.columnCount) || Tabs->TabIndex() < 0) return;
    const int id = Attr.columns[col];
    int marketIndex = CurBlock ? CurBlock->marketIndex : -1;
    const int current = DrawGrid1->Row() - 1;
    // The current row's own market takes precedence over the block's, since rows carry their
    // market individually.
    if (current >= 0 && current < RowCount) marketIndex = Rows[current].market;
    const int kind = MarketKindOf(marketIndex);
    // The previous settlement sorts only where markets settle.
    if (id == 2 && kind != 1 && kind != 5) return;
    if (!SortableColumn(id)) return;
    GoTopAfterSort = 1;
    if (static_cast<uint32_t>(id) == Attr.sortColumn) {
      // A second double click on the same heading reverses the order; choosing another column
      // keeps the present direction.
      SortDescending = SortDescending ? 0 : 1;
    } else {
      Attr.sortColumn = static_cast<uint32_t>(id);
    }
    ++RequestSeq;
    RequestSort(true);
    return;
  }
  if (RowCount < 1) return;
  // Opens the chart the way Enter does, after this click is done.
  PostMessageA(DrawGrid1->Handle(), WM_KEYDOWN, VK_CONTROL, 0);
  // The Control key posted first ends tab browsing, as does any key but Left, Right and Enter.
  // Without it this Enter could load the highlighted tab instead of opening the chart.
  PostMessageA(DrawGrid1->Handle(), WM_KEYDOWN, VK_RETURN, 0);
}

// ---- Form, tabs and scroll bars ------------------------------------------------------------------

void TReport::FormActivate(TObject*) {
  if (DrawGrid1->CanFocus()) DrawGrid1->SetFocus();
}

void TReport::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int) { Activate(); }

void TReport::TabsMouseDown(TObject*, TMouseButton, TShiftState, int, int) { Activate(); }

// Positions are pixels: the summed widths of the scrolled columns hidden at the left. Line and
// page steps both move by one column, and a thumb position picks the column edge nearest to it.
void TReport::ScrollBar1Scroll(TObject*, TScrollCode code, int& pos) {
  if (code > scTrack) return;
  const int fixed = DrawGrid1->FixedCols(), count = DrawGrid1->ColCount();
  const int left = DrawGrid1->LeftCol();
  switch (code) {
    case scLineDown:
    case scPageDown:
      if (left + DrawGrid1->VisibleColCount() < count) DrawGrid1->SetLeftCol(left + 1);
      break;
    case scLineUp:
    case scPageUp:
      if (left > fixed) DrawGrid1->SetLeftCol(left - 1);
      break;
    default: {
      // With column widths 80, 60 and 60 and pos 100, the first test gives 40, the second 80 + 30
      // = 110, so the second scrolling column becomes the leftmost. The loop ends at the last
      // column at the latest.
      int i = fixed, before = 0;
      for (; i < count - 1; ++i) {
        const int w = DrawGrid1->ColWidths(i);
        if (before + w / 2 >= pos) break;
        before += w;
      }
      if (i != left) DrawGrid1->SetLeftCol(i);
      break;
    }
  }
  // During tracking pos is left alone so that the thumb follows the pointer; other moves snap it
  // to the exact column edge.
  if (code == scTrack) return;
  int width = 0;
  for (int c = fixed; c < DrawGrid1->LeftCol(); ++c) width += DrawGrid1->ColWidths(c);
  pos = width;
  if (DrawGrid1->CanFocus()) DrawGrid1->SetFocus();
  Activate();
}

void TReport::ScrollBar2Scroll(TObject*, TScrollCode code, int& pos) {
  if (code > scTrack) return;
  const int fixed = DrawGrid1->FixedRows(), rows = DrawGrid1->RowCount();
  const int top = DrawGrid1->TopRow(), visible = DrawGrid1->VisibleRowCount();
  const int h = DrawGrid1->DefaultRowHeight();
  int next = top;
  switch (code) {
    case scLineUp:
      if (top > fixed) next = top - 1;
      break;
    case scLineDown:
      if (top + visible < rows) next = top + 1;
      break;
    case scPageUp:
      next = std::max(top - visible, fixed);
      break;
    case scPageDown:
      // Stops at the last full page, where the Page Down key would wrap.
      next = std::min(top + visible, rows - visible);
      break;
    default:
      // Rounds to the nearest row: with h = 20, one fixed row and pos 47, (47 + 10) / 20 is 2 and
      // the top row becomes 3. After the release pos snaps to 40.
      if (h > 0) next = std::min((pos + h / 2) / h + fixed, rows - 1);
      break;
  }
  // The current row stays where it is.
  if (next != top) DrawGrid1->SetTopRow(next);
  if (code == scTrack) return;
  pos = (DrawGrid1->TopRow() - fixed) * h;
  if (DrawGrid1->CanFocus()) DrawGrid1->SetFocus();
  Activate();
}

// Sets both scroll bars from the grid's present state, then asks for the newly visible rows. It
// serves as the grid's event and is also called directly after moves made with the events off.
void TReport::DrawGrid1TopLeftChanged(TObject*) {
  const int H = DrawGrid1->DefaultRowHeight();
  const int rows = DrawGrid1->RowCount(), fixed = DrawGrid1->FixedRows();
  const int a = DrawGrid1->ClientHeight() - FixedRowsHeight();
  if (rows - DrawGrid1->VisibleRowCount() != fixed && a > 0 && H > 0) {
    Panel2->SetVisible(true);
    const int b = (rows - fixed) * H;
    const int c = a < b ? a / H * H : b;
    const int d = c == 0 ? a - H : a - c;
    // The leftover d below the last whole row is added so that the end position falls on a row
    // edge. With H = 20, a = 210, 100 data rows and a BoardRowScale of 1: b = 2000, c = 200, d =
    // 10 and max = 2009. A page of 210 then allows positions up to 1800, which is 90 rows down
    // with the last 10 in view.
    const int max = static_cast<int>(H * (BoardRowScale - 1) + b + d) - 1;
    ScrollBar2->SetParams((DrawGrid1->TopRow() - fixed) * H, 0, max);
    ScrollBar2->SetPageSize(a);
  } else {
    Panel2->SetVisible(false);
  }
  const int width = DrawGrid1->ClientWidth() - FixedColumnsWidth();
  if (!AllColumnsVisible() && width > 0) {
    // The cap keeps the loop inside the fixed-size widths array.
    const int n = std::min(DrawGrid1->ColCount(), kViewMaxColumns);
    int widths[kViewMaxColumns];
    for (int c = 0; c < n; ++c) widths[c] = DrawGrid1->ColWidths(c);
    const ScrollValues v = HScrollValues(widths, n, DrawGrid1->FixedCols(), DrawGrid1->LeftCol(),
                                         DrawGrid1->ClientWidth(), false);
    Panel1->SetVisible(v.shown);
    if (v.shown) {
      ScrollBar1->SetParams(v.pos, v.min, v.max);
      ScrollBar1->SetPageSize(v.page);
    }
  } else {
    Panel1->SetVisible(false);
  }
  // Held keys and a held scroll bar resubscribe once, when let go.
  if (!BoardScrollHeld) PostResubscribe();
}

// ---- Block navigation ----------------------------------------------------------------------------

void TReport::LoadTabQuietly(int index) {
  // With the event off, TabsChange runs exactly once here, whether or not index was already the
  // highlighted tab.
  QuietTabs quiet(Tabs);
  Tabs->SetTabIndex(index);
  bool allow = true;
  TabsChange(nullptr, index, allow);
}

// Selects the tab of the block or of its downloaded group and adds one if there is none. False
// means only that the tabs are full, which ShowNotifiedBlock answers with the message box.
bool TReport::ShowBlock(int blockId) {
  const int key = GroupKey(blockId);
  const BLOCKINFO* block = TBlockGroup::GetBlock(blockId);
  for (int i = 0; i < TabCount; ++i) {
    if (GroupKey(TabBlockIds[i]) != key) continue;
    if (key != blockId) {
      // Another block of the downloaded group takes over the group's tab.
      TabBlockIds[i] = static_cast<uint16_t>(blockId);
      Attr.tabs[i] = static_cast<int16_t>(blockId);
      if (block && i < Tabs->Tabs()->Count()) {
        Tabs->Tabs()->SetStrings(i, ("^" + std::string(block->name, strnlen(block->name, sizeof block->name))).c_str());
        // Clearing the selection first makes the selection of i below a real change even if i was
        // highlighted before; the tab now stands for another block and has to load.
        Tabs->SetTabIndex(-1);
      }
    }
    Tabs->SetTabIndex(i);
    return true;
  }
  if (TabCount >= kBoardMaxTabs) return false;
  TabBlockIds[TabCount] = static_cast<uint16_t>(blockId);
  if (!block) return true;
  Attr.tabs[TabCount] = static_cast<int16_t>(blockId);
  ++TabCount;
  Attr.tabCount = TabCount;
  Tabs->Tabs()->Add(TabCaption(block));
  // No group menu for a block that was asked for by name.
  if (block->kind == kBlockDownloaded) Tabs->SetTabIndex(-1);
  Tabs->SetTabIndex(TabCount - 1);
  return true;
}

// Searches the rows on show first, then the blocks of the open tabs, and last opens a block that
// contains the instrument. The result tells whether a row was finally selected.
bool TReport::LocateInstrument(const STKPTR& stk) {
  if (Tabs->Tabs()->Count() == 0) return false;
  auto selectFound = [&] {
    const int r = FindRow(Rows, RowCount, stk);
    if (r < 0) return false;
    const int old = DrawGrid1->Row();
    // FindRow counts from 0 and the grid from 1. Passing false keeps this selection from handing
    // the instrument to the order entry.
    SelectRow(r + 1, false);
    RepaintRowPair(r + 1, old);
    return true;
  };
  if (selectFound()) return true;
  const bool anyTab = Tabs->TabIndex() < 0;
  for (int i = 0; i < TabCount && i < Tabs->Tabs()->Count(); ++i) {
    const BLOCKINFO* block = TBlockGroup::GetBlock(TabBlockIds[i]);
    // The loaded block was just searched through its rows, so it is skipped, unless no tab is
    // highlighted and its tab still has to be selected.
    if (!block || (!anyTab && block == CurBlock) || !BlockHolds(block, stk)) continue;
    LoadTabQuietly(i);
    return selectFound();
  }
  if (TabCount >= kBoardMaxTabs) {
    // The last tab gives way to the instrument's block.
    TabCount = kBoardMaxTabs - 1;
    Attr.tabCount = TabCount;
    // Moves to the first tab before the deletion, so the tab being removed is not the selected
    // one.
    LoadTabQuietly(0);
    if (Tabs->Tabs()->Count() > TabCount) Tabs->Tabs()->Delete(TabCount);
  }
  const BLOCKINFO* block = TBlockGroup::GetBlock(TBlockGroup::FindBlockOfStk(stk));
  if (!block) return false;
  const int i = TabCount;
  TabBlockIds[i] = block->blockId;
  Tabs->Tabs()->Add(std::string(block->name, strnlen(block->name, sizeof block->name)).c_str());
  LoadTabQuietly(i);
  TabCount = i + 1;
  Attr.tabCount = TabCount;
  Attr.tabs[i] = static_cast<int16_t>(block->blockId);
  return selectFound();
}

void TReport::ShowNotifiedBlock(int param, intptr_t sortColumn) {
  // Only the low 16 bits name the block: a param of 0x00050012 asks for block 0x12.
  if (!ShowBlock(param & 0xFFFF)) {
    ShowBoardTabsFullBox(nullptr);
    return;
  }
  Attr.sortColumn = static_cast<uint32_t>(sortColumn);
  ++RequestSeq;
  RequestSort(true);
  if (Attr.sortColumn == 0 || Attr.sortColumn == 1 || Attr.sortColumn == 9) DrawGrid1->Invalidate();
}
