// The T-board's column table, layout and input: sizing and placing the grids, clicks, keys,
// column sizing and moving, the selectors, the scroll bars and the popup commands.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/board/column_editor.h"
#include "client/board/display_settings.h"
#include "client/board/quote_fields.h"
#include "client/board/report.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/info/alarm.h"
#include "client/info/alarm_dialogs.h"
#include "client/pages/pane_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/options/option_board.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

namespace {

int SumWidths(TCustomGrid* g, int from, int to) {
  int w = 0;
  for (int c = from; c < to && c < g->ColCount(); ++c) w += g->ColWidths(c);
  return w;
}

}  // namespace

// ---- Column table ---------------------------------------------------------------------------

void TReportTStl::LoadColumnTable() {
  EnsureOptionColumnTables();
  ExchangeColumnTable(0);
}

void TReportTStl::ExchangeColumnTable(int flag) {
  OptionColumnTableSet* set = OptionColumnTables;
  if (!set) return;
  if (flag == 1) {
    CopyStateToTable(*this, *set);
  } else {
    CopyTableToState(*set, *this);
  }
}

void TReportTStl::MoveColumn(int from, int to) {
  MoveOptionColumn(*this, Attr.columns, from, to);
  ExchangeColumnTable(1);
  LayoutGrids();
  RefreshAll();
}

int TReportTStl::NaturalColumnWidth(int i) {
  HWND window = DrawGrid1->HandleAllocated() ? DrawGrid1->Handle() : nullptr;
  HDC dc = GetDC(window);
  const int cw = MeasureBoardText(dc, TitleFont, "字").cx;
  const int dn = MeasureBoardText(dc, NumberFont, "8").cx;
  const int cn = MeasureBoardText(dc, TextFont, "字").cx;
  const int db = MeasureBoardText(dc, BigNumberFont, "8").cx;
  ReleaseDC(window, dc);
  const int id = ColumnIds[i], w = ColumnWidths[i];
  int content = w * dn;
  if (id == 25 || id == 26 || id == 28 || id == 29) content = w * db;
  if (id == 1) content = ((w + 1) / 2) * cn;
  const char* title = id == 2 ? "昨收/昨结" : id == 8 ? "额/仓" : (id >= 0 && id < kQuoteFieldCount ? QuoteFieldTitles[id] : "");
  const int titleWidth = ((static_cast<int>(std::strlen(title)) + 3) / 2) * cw;
  return std::max(content, titleWidth) + 6;
}

void TReportTStl::DrawGrid1ColWidthsChanged(TObject* Sender) {
  if (DrawGrid1->Tag == 1) return;
  auto* grid = dynamic_cast<TCustomGrid*>(Sender);
  if (!grid) return;
  for (int i = 0; i < ColumnCount && i < grid->ColCount(); ++i) {
    const int n = NaturalColumnWidth(i);
    const int p = grid->ColWidths(i);
    if (p != n) ColumnWidths[i] = ResizedColumnChars(ColumnWidths[i], p, n);
  }
  ExchangeColumnTable(1);
  LayoutGrids();
  RefreshAll();
}

// ---- Layout ---------------------------------------------------------------------------------

void TReportTStl::LayoutGrids() {
  {
    HWND window = HandleAllocated() ? Handle() : nullptr;
    HDC dc = GetDC(window);
    StrikeColumnWidth = MeasureBoardText(dc, TitleFont, "购<行权价格>沽↓").cx + 20;
    ReleaseDC(window, dc);
  }
  const int comboTop = std::max(0, (HeaderHeight - XPComboBox1->Height()) / 2);
  XPComboBox1->SetTop(comboTop);
  XPComboBox2->SetTop(comboTop);
  XPComboBox2->SetHeight(XPComboBox1->Height());

  const int rows = static_cast<int>(RowMap.size());
  for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1}) {
    g->SetRowCount(rows + 1);
    g->SetFixedRows(rows > 0 ? 1 : 0);
  }
  DrawMidGrid1->SetColCount(1);
  for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2}) {
    g->SetColCount(ColumnCount > 0 ? ColumnCount : 1);
    g->SetFixedCols(FixedColumns < g->ColCount() ? FixedColumns : 0);
    if (FixedColumns < g->ColCount()) g->SetCol(FixedColumns);
  }
  AutoSizeColumns();

  const int W = SumWidths(DrawGrid1, 0, DrawGrid1->ColCount());
  int H = 0;
  for (int r = 0; r < DrawGrid1->RowCount(); ++r) H += DrawGrid1->RowHeights(r);
  const int M = StrikeColumnWidth, CW = ClientWidth(), CH = ClientHeight();
  const int vbar = 17, hbar = 17;
  bool showV = false, showH = false;
  if (W < (CW - M) / 2 && H < CH - HeaderHeight) {
  } else if (W < (CW - M - vbar) / 2) {
    showV = true;
  } else if (H < CH - HeaderHeight - hbar) {
    showH = true;
  } else {
    showV = showH = true;
  }
  int T = 2 * W + M;
  if (showH) T = showV ? CW - vbar : CW;
  else if (showV) T = std::min(T, CW - vbar);
  const int G = CH - HeaderHeight - (showH ? hbar : 0);
  const int side = std::max(0, (T - M) / 2);
  StrikeColumnWidth = T - 2 * side;
  DrawGrid1->SetBounds(0, HeaderHeight, side, G);
  DrawMidGrid1->SetBounds(side, HeaderHeight, StrikeColumnWidth, G);
  DrawMidGrid1->SetColWidths(0, StrikeColumnWidth);
  DrawGrid2->SetBounds(side + StrikeColumnWidth, HeaderHeight, side, G);

  // Horizontal bar: the scrollable part of a side grid.
  const int fixedWidth = SumWidths(DrawGrid1, 0, DrawGrid1->FixedCols());
  const int visible = std::max(0, side - fixedWidth);
  const int scrollable = W - fixedWidth;
  int hidden = 0, sum = 0;
  for (int c = DrawGrid1->FixedCols(); c < DrawGrid1->ColCount(); ++c) {
    sum += DrawGrid1->ColWidths(c);
    if (sum > visible) ++hidden;
  }
  ScrollBar1->SetBounds(0, HeaderHeight + G, showV ? CW - vbar : CW, hbar);
  ScrollBar1->SetVisible(showH);
  if (showH) {
    ScrollBar1->SetParams(std::min(ScrollBar1->Position(), scrollable), 0, scrollable);
    ScrollBar1->SetPageSize(visible);
    ScrollBar1->SetLargeChange(visible);
    if (hidden > 0 && scrollable - visible > 0) ScrollBar1->SetSmallChange((scrollable - visible) / hidden);
  }
  // Vertical bar.
  const int titleHeight = DrawGrid1->RowHeights(0);
  Panel1->SetBounds(CW - vbar, HeaderHeight, vbar, G);
  Panel1->SetVisible(showV);
  if (showV) {
    const int page = G - titleHeight;
    ScrollBar2->SetParams(std::min(ScrollBar2->Position(), H - titleHeight), 0, H - titleHeight);
    ScrollBar2->SetPageSize(page);
    ScrollBar2->SetLargeChange(page - DrawGrid1->DefaultRowHeight() / 2);
    ScrollBar2->SetSmallChange(DrawGrid1->DefaultRowHeight());
  }
  ClampScroll();
}

void TReportTStl::ClampScroll() {
  const int fixed = DrawGrid1->FixedCols();
  const int room = DrawGrid1->Width() - SumWidths(DrawGrid1, 0, fixed);
  if (!ScrollBar1->Visible()) {
    SetLeftColumn(fixed);
  } else {
    int left = std::max(LeftColumn, fixed);
    while (left > fixed && SumWidths(DrawGrid1, left - 1, DrawGrid1->ColCount()) <= room) --left;
    SetLeftColumn(left);
  }
  SyncHorzScrollBar();
  // The top row rises while there is room below the last row.
  int top = DrawGrid1->TopRow();
  if (!Panel1->Visible()) {
    top = 1;
  } else {
    const int room2 = DrawGrid1->Height() - DrawGrid1->RowHeights(0);
    while (top > 1) {
      int h = 0;
      for (int r = top - 1; r < DrawGrid1->RowCount(); ++r) h += DrawGrid1->RowHeights(r);
      if (h > room2) break;
      --top;
    }
  }
  SetTopRow(std::max(top, 1));
}

// ---- Scrolling ------------------------------------------------------------------------------

void TReportTStl::SetLeftColumn(int col) {
  if (col == DrawGrid1->LeftCol() || col >= DrawGrid1->ColCount()) return;
  DrawGrid1->SetLeftCol(col);
  DrawGrid2->SetLeftCol(col);
  LeftColumn = col;
  if (OptionColumnTables) OptionColumnTables->ver[0] = PackOptionSortWord(*this);
}

void TReportTStl::SetTopRow(int row) {
  if (row > 0 && row < DrawGrid1->RowCount()) {
    for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1}) g->SetTopRow(row);
  }
  SyncVertScrollBar();
}

void TReportTStl::SyncVertScrollBar() {
  int pos = 0;
  for (int r = DrawGrid1->FixedRows(); r < DrawGrid1->TopRow(); ++r) pos += DrawGrid1->RowHeights(r);
  ScrollBar2->SetPosition(pos);
}

void TReportTStl::SyncHorzScrollBar() {
  const int pos = SumWidths(DrawGrid1, DrawGrid1->FixedCols(), DrawGrid1->LeftCol());
  ScrollBar1->SetPosition(pos);
  HScrollPos = pos;
}

void TReportTStl::ScrollBar1Scroll(TObject*, TScrollCode code, int& pos) {
  const int limit = ScrollBar1->Max() - ScrollBar1->PageSize();
  if (pos > limit) pos = limit;
  if (pos == HScrollPos) return;
  const int fixed = FixedColumns;
  const int count = DrawGrid1->ColCount();
  const int left = DrawGrid1->LeftCol();
  const int room = DrawGrid1->Width();
  int c = left;
  switch (code) {
    case scLineUp: c = std::max(left - 1, fixed); break;
    case scLineDown: c = std::min(left + 1, count - 1); break;
    case scPageUp: {
      int sum = 0;
      c = fixed;
      for (int i = left - 1; i >= fixed; --i) {
        sum += DrawGrid1->ColWidths(i);
        if (sum > room) {
          c = i + 1;
          break;
        }
      }
      break;
    }
    case scPageDown: {
      int sum = 0;
      c = count - 1;
      for (int i = left; i < count; ++i) {
        sum += DrawGrid1->ColWidths(i);
        if (sum > room) {
          c = i;
          break;
        }
      }
      break;
    }
    default: {
      int sum = 0;
      c = count - 1;
      for (int i = fixed; i < count; ++i) {
        if (sum >= pos) {
          c = i;
          break;
        }
        sum += DrawGrid1->ColWidths(i);
      }
      if (c == left) return;
      break;
    }
  }
  // Past the end of the bar the left column goes back only as far as the columns from it to the
  // last still fit: stopping at the bar's end itself would leave the last column cut off.
  int p = SumWidths(DrawGrid1, fixed, c);
  while (p > limit && c > fixed && SumWidths(DrawGrid1, fixed, c - 1) >= limit) p = SumWidths(DrawGrid1, fixed, --c);
  pos = std::min(p, limit);
  HScrollPos = p;
  SetLeftColumn(c);
  RefreshAll();
}

void TReportTStl::ScrollBar2Scroll(TObject*, TScrollCode, int& pos) {
  const int limit = ScrollBar2->Max() - ScrollBar2->PageSize();
  if (pos > limit) pos = limit;
  int sum = 0, top = DrawGrid1->RowCount() - 1;
  for (int r = DrawGrid1->FixedRows(); r < DrawGrid1->RowCount(); ++r) {
    if (sum >= pos) {
      top = r;
      break;
    }
    sum += DrawGrid1->RowHeights(r);
  }
  SetTopRow(top);
}

// ---- Mouse and keys -------------------------------------------------------------------------

void TReportTStl::OnGridDblClick(TMsgDrawGrid* grid, int side) {
  POINT p{};
  GetCursorPos(&p);
  ::ScreenToClient(grid->Handle(), &p);
  int col = -1, row = -1;
  grid->MouseToCell(p.x, p.y, col, row);
  if (row != 0 || col < 0) {
    OpenChart(Attr.stk);
    return;
  }
  if (side != 2) {
    const int id = col < ColumnCount ? ColumnIds[col] : 0;
    PendingSortColumn = id;
    if (id == SortColumn) PendingSortDescending = SortDescending ? 0 : 1;
  } else if (SortSide == 2) {
    PendingSortDescending = SortDescending ? 0 : 1;
  }
  PendingSortSide = side;
  SortReason = 2;
  SortByColumn();
}

void TReportTStl::DrawGrid1KeyDown(TObject* Sender, WORD& key, TShiftState) {
  auto* grid = dynamic_cast<TMsgDrawGrid*>(Sender);
  const int rows = static_cast<int>(RowOrder.size());
  switch (key) {
    case VK_RETURN:
      OpenChart(Attr.stk);
      key = 0;
      break;
    case VK_UP:
      if (SelectedRow > 0) SelectRow(grid, SelectedRow == 1 ? rows : SelectedRow - 1, true);
      key = 0;
      break;
    case VK_DOWN:
      if (SelectedRow > 0) SelectRow(grid, SelectedRow >= rows ? 1 : SelectedRow + 1, true);
      key = 0;
      break;
    case VK_LEFT:
    case VK_RIGHT: {
      TMsgDrawGrid* target = key == VK_LEFT ? DrawGrid1 : DrawGrid2;
      if (target->HandleAllocated() && target->CanFocus()) target->SetFocus();
      SetCurrentOption(target, SelectedRow);
      RepaintRow(SelectedRow);
      key = 0;
      break;
    }
    case VK_ESCAPE:
      if (HWND page = ContainerWindow()) PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
      break;
    default:
      break;
  }
}

void TReportTStl::DrawGrid1LButtonDown(TObject* Sender, int x, int y, bool* handled) {
  auto* grid = dynamic_cast<TMsgDrawGrid*>(Sender);
  if (!grid) return;
  Activate();
  if (grid->HandleAllocated() && grid->CanFocus()) grid->SetFocus();
  int col = -1, row = -1;
  grid->MouseToCell(x, y, col, row);
  if (col < 0 || row < 0) {
    // Right of the last call column the row still answers.
    if (grid == DrawGrid1 && y >= DrawGrid1->RowHeights(0)) {
      int h = DrawGrid1->RowHeights(0);
      for (int r = DrawGrid1->TopRow(); r < DrawGrid1->RowCount(); ++r) {
        h += DrawGrid1->RowHeights(r);
        if (y < h) {
          SelectRow(grid, r, true);
          break;
        }
      }
    }
    if (handled) *handled = true;
    return;
  }
  if (row == 0) {
    grid->SetCursor(crSizeWE);
    if (handled) *handled = false;
    return;
  }
  SelectRow(grid, row, true);
  if (handled) *handled = true;
}

void TReportTStl::FormDblClick(TObject*) {
  POINT p{};
  GetCursorPos(&p);
  ::ScreenToClient(Handle(), &p);
  if (p.y < HeaderHeight) OpenChart(OptionOf(UnderlyingItem));
}

void TReportTStl::FormResize(TObject*) {
  if (!Created) return;
  LayoutGrids();
  RefreshAll();
}

void TReportTStl::XPComboBox2Change(TObject*) {
  const int i = XPComboBox2->ItemIndex();
  if (i < 0) return;
  XPComboBox1->Items()->Clear();
  CalcCenter* center = CalcCenter::GetInstance();
  const auto* calc = center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
  if (calc)
    for (const std::string& e : calc->GetExpiryList(XPComboBox2->Items()->Strings(i).c_str()))
      XPComboBox1->Items()->Add(e.c_str());
  XPComboBox1->SetItemIndex(XPComboBox1->Items()->Count() > 0 ? 0 : -1);
  XPComboBox1Change(XPComboBox1);
}

void TReportTStl::XPComboBox1Change(TObject*) {
  SortReason = 1;
  PendingSortSide = SortSide;
  PendingSortColumn = SortColumn;
  PendingSortDescending = SortDescending;
  MayTakeFocus = 0;
  LoadSeries();
  LayoutGrids();
  SortByColumn();
  RefreshAll();
}

// ---- Popup menu and its commands --------------------------------------------------------------

void TReportTStl::BuildPopupMenu() {
  PopupMenu1 = new TPopupMenu(this);
  PopupMenu1->OnPopup = [this](TObject* s) { PopupMenu1Popup(s); };
  TMenuItem* root = PopupMenu1->Items();
  auto add = [this](TMenuItem* parent, const char* caption, std::function<void()> click) {
    auto* item = new TMenuItem(this);
    item->SetCaption(caption);
    if (click) item->OnClick = [click](TObject*) { click(); };
    parent->Add(item);
    return item;
  };
  auto post = [this](UINT msg) {
    return [this, msg]() {
      if (HWND page = ContainerWindow()) PostMessageA(page, msg, 0, PaneIdentity());
    };
  };
  TMenuItem* P1 = add(root, "变换画面(&P)", nullptr);
  add(P1, "报价画面(&P)", post(UM_PANE_SHOW_BOARD));
  add(P1, "闪电图(&T)", post(UM_PANE_SHOW_TICK));
  add(P1, "分时图(&M)", post(UM_PANE_SHOW_TREND));
  add(P1, "K线图(&K)", post(UM_PANE_SHOW_KLINE));
  add(root, "-", nullptr);
  N6 = add(root, "新闻资讯      F9", post(UM_PANE_SHOW_NEWS));
  add(root, "-", nullptr);
  A1 = add(root, "加入自选      Ctrl+Z", nullptr);
  N8 = add(root, "加入预警(&A)", [this]() { N8Click(N8); });
  for (const char* hidden : {"删除(&D)", "隐藏(&H)", "取消隐藏(&W)"}) add(root, hidden, nullptr)->SetVisible(false);
  add(root, "-", nullptr);
  add(root, "编辑栏目(&E)", [this]() { N10Click(nullptr); });
  NSync = add(root, "联动(&S)", [this]() {
    Follow = !Follow;
    if (Follow || !MainForm()) return;
    MainForm()->UncheckFollow();
  });
  NSync->SetVisible(false);
  add(root, "打印(&P)", [this]() { Print(); });
  add(root, "-", nullptr);
  add(root, "属性(&O)", [this]() { O1Click(nullptr); });
  for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1}) g->SetPopupMenu(PopupMenu1);
  SetPopupMenu(PopupMenu1);
}

void TReportTStl::PopupMenu1Popup(TObject*) {
  while (A1->Count() > 0) {
    TMenuItem* item = A1->Items(0);
    A1->Delete(0);
    delete item;
  }
  for (int i = 0; i < BlockSlotCount; ++i) {
    const BLOCKINFO& b = BlockTable[i];
    if (b.kind != kBlockUser || !b.inUse) continue;
    auto* item = new TMenuItem(this);
    item->SetCaption(AnsiString(std::string(b.name, strnlen(b.name, sizeof b.name)).c_str()));
    item->Tag = b.blockId;
    item->OnClick = [this, id = b.blockId](TObject*) { AddToBlock(id); };
    A1->Add(item);
  }
  NSync->SetChecked(Follow);
}

void TReportTStl::AddToBlock(int blockId) {
  BLOCKINFO* block = TBlockGroup::GetBlock(blockId);
  if (!block || !block->members) return;
  const STKPTR stk = Attr.stk;
  AddInstrumentToBlock(block, stk);
  CallHook(PaneHooksOf().notifyPanesOfUpdate, 10, stk, blockId, 0);
}

void TReportTStl::N8Click(TObject*) {
  if (!Alarm) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = GetMarketData(Attr.stk.market);
  if (!info || !market) return;
  AlarmData item = MakeAlarmItem(Attr.stk);
  TModifyAlert dialog(this, item);
  char text[96];
  const std::string code(info->code, strnlen(info->code, sizeof info->code));
  const std::string name(info->name, strnlen(info->name, sizeof info->name));
  if (market->IsOptionType(info->typeIndex) || (market->GetTypeEntry(info) && market->GetTypeEntry(info)->typeCode == 211)) {
    std::snprintf(text, sizeof text, "%s", code.c_str());
  } else {
    std::snprintf(text, sizeof text, "%s(%s)", name.c_str(), code.c_str());
  }
  std::string caption;
  for (const char* c = text; *c; ++c) {
    caption += *c;
    if (*c == '&') caption += '&';
  }
  dialog.Label5->SetCaption(caption.c_str());
  const int result = runAlertEditor ? runAlertEditor(dialog) : dialog.RunModal();
  if (result != mrOk) return;
  if (Alarm->Add(dialog.data) >= 0 && MainFormWindow())
    PostMessageA(MainFormWindow(), UM_RESUBSCRIBE, 0, 0);
}

void TReportTStl::N10Click(TObject*) {
  OptionColumnTableSet* set = EnsureOptionColumnTables();
  if (!set) return;
  TAdjTitle editor(this);
  editor.Setup(0, 1, set);
  int result;
  {
    ModalDialogScope modal;
    result = editor.ShowModal();
  }
  if (result != mrOk) return;
  ExchangeColumnTable(0);
  PendingSortSide = SortSide;
  PendingSortColumn = SortColumn;
  LayoutGrids();
  RefreshAll();
}

void TReportTStl::O1Click(TObject*) {
  RunViewOptionsDialog(this, Attr.stk, 1, ViewType);
  Invalidate();
}

void TReportTStl::DrawGrid1Painted(TObject*) {
  if (DrawGrid1->RowCount() != static_cast<int>(RowMap.size()) + 1) return;
  const int end = SumWidths(DrawGrid1, 0, DrawGrid1->FixedCols()) +
                  SumWidths(DrawGrid1, DrawGrid1->LeftCol(), DrawGrid1->ColCount());
  const int width = DrawGrid1->ClientWidth();
  if (end >= width) return;
  HDC dc = GetDC(DrawGrid1->Handle());
  auto fill = [dc](const RECT& r, COLORREF c) {
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  };
  int y = 0;
  const int h0 = DrawGrid1->RowHeights(0);
  fill(RECT{end, 0, width, h0}, ColorTable[33]);
  y = h0;
  CalcCenter* center = CalcCenter::GetInstance();
  const auto* calc = center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
  for (int r = DrawGrid1->TopRow(); r < DrawGrid1->RowCount() && y < DrawGrid1->ClientHeight(); ++r) {
    const int h = DrawGrid1->RowHeights(r);
    const TStlStk* s = RowAt(r);
    if (s && s->hasCall) {
      const STKPTR call = OptionOf(s->call);
      COLORREF c = ColorTable[16];
      if (r == SelectedRow && (SelectedRowStyle & 1)) {
        c = ColorTable[63];
        if (call.market == Attr.stk.market && call.code == Attr.stk.code)
          c = RGB(GetRValue(c), GetGValue(c), static_cast<uint8_t>(GetBValue(c) + 50));
      } else {
        int m = 0;
        if (calc && calc->GetMoneyness(call, m)) c = m > 0 ? ColorTable[64] : m == 0 ? ColorTable[65] : ColorTable[66];
      }
      fill(RECT{end, y, width, y + h}, c);
      if (r == SelectedRow && (SelectedRowStyle & 2)) {
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 0));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, end, y, nullptr);
        LineTo(dc, width, y);
        MoveToEx(dc, end, y + h - 1, nullptr);
        LineTo(dc, width, y + h - 1);
        SelectObject(dc, old);
        DeleteObject(pen);
      }
    }
    y += h;
  }
  ReleaseDC(DrawGrid1->Handle(), dc);
}
