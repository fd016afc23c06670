// The keyboard commands of the terminal (codes 1 to 83) and the tool-bar and menu commands that
// act on the active pane: periods, views, zoom, full screen.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/board/board_model.h"
#include "client/board/inte_sort.h"
#include "client/board/report.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/menu_bar.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/view_history.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/window.h"

namespace {

constexpr UINT kBoardSortMessage = 2532;

TMultiViewChild* ActivePane() { return GetMainViewContainer() ? CallHook(Hooks().activePane) : nullptr; }
uint16_t ActiveType() {
  TMultiViewChild* p = ActivePane();
  return p ? p->ViewType : 0;
}
bool IsChart(uint16_t t) { return t == kViewIntraday || t == kViewKLine; }
bool TickMode(const TMultiViewChild* p) { return (p->Attr.modeBits & kViewModeTick) != 0; }

// The six exchange type blocks, in the commands' order.
int ExchangeTypeBlock(int n) {
  static const struct { int market; const char* type; } kBlocks[6] = {
      {1000, "SHSE2"}, {1000, "SHSE3"}, {1000, "SHSE8"},
      {1001, "SZSE2"}, {1001, "SZSE3"}, {1001, "SZSE10"}};
  if (n < 0 || n >= 6) return -1;
  return TBlockGroup::FindTypeBlockId(kBlocks[n].market, kBlocks[n].type);
}

// A board's rows as a new paging list, the current row as position.
void BoardRowsAsPagingList(TMultiViewChild* pane, VIEW_ATTR_15* attr) {
  auto* board = dynamic_cast<TReport*>(pane);
  if (!board || board->RowCount <= 0 || !board->Rows) return;
  PagingList* list = NewPagingList(static_cast<uint32_t>(board->RowCount));
  if (!list) return;
  for (int i = 0; i < board->RowCount; ++i) list->entries[i] = RowInstrument(board->Rows[i]);
  attr->pagingList = list;
  attr->pagingPos = board->DrawGrid1 ? board->DrawGrid1->Row() - 1 : 0;
}

// The paging list a new view takes from the active pane: a chart's or text view's own, a quote
// board's rows; none from other views.
void PagingFromPane(TMultiViewChild* pane, VIEW_ATTR_15* attr) {
  attr->pagingList = nullptr;
  if (HoldsPagingList(pane->ViewType)) {
    attr->pagingList = pane->Attr.pagingList;
    attr->pagingPos = pane->Attr.pagingPos;
  } else if (pane->ViewType == kViewQuoteBoard) {
    BoardRowsAsPagingList(pane, attr);
  } else if (pane->ViewType == kViewOptionBoard && TMultiViewMain::BoardPagingList) {
    TMultiViewMain::BoardPagingList(pane, attr);
  }
}

// A list made here that no view took is freed.
void DropUnheldList(PagingList* list) {
  if (list && list->holders <= 0) ReleasePagingList(list);
}

}  // namespace

// ---- Common steps ----

void TMFrame::MoveZoomTo(TMultiViewChild* pane) {
  TMultiViewMain* page = GetMainViewContainer();
  if (!page || !pane) return;
  TMultiViewChild* zoomed = page->ZoomedPane();
  if (zoomed && zoomed != pane)
    if (HWND w = page->PageHandle()) PostMessageA(w, UM_PANE_ZOOM, 0, pane->PaneIdentity());
}

void TMFrame::AlignTrendTicks(TMultiViewChild* trend) {
  if (!trend || trend->ViewType != kViewIntraday) return;
  if (T1->Checked() != TickMode(trend)) CallHook(Hooks().toggleTrendMode, trend);
}

TMultiViewChild* TMFrame::ShowViewInActivePane(VIEW_ATTR_15* attr) {
  TMultiViewMain* page = GetMainViewContainer();
  TMultiViewChild* active = ActivePane();
  if (!page || !active || !active->Node) return nullptr;
  return page->ShowView(active->Node, attr, 1, 1, 1);
}

TMultiViewChild* TMFrame::BringUpView(uint16_t type, VIEW_ATTR_15* attr, bool any, bool* found) {
  TMultiViewMain* page = GetMainViewContainer();
  *found = false;
  if (!page) return nullptr;
  if (TMultiViewChild* pane = page->FindChildByType(type, any)) {
    *found = true;
    return pane;
  }
  return ShowViewInActivePane(attr);
}

void TMFrame::PostToContainer(UINT message) {
  TMultiViewMain* page = GetMainViewContainer();
  TMultiViewChild* pane = ActivePane();
  if (!page || !pane) return;
  if (HWND w = page->PageHandle()) PostMessageA(w, message, 0, pane->PaneIdentity());
}

// ---- Periods and charts from the active pane ----

TMultiViewChild* TMFrame::ShowChartFromActive(uint16_t type, int period, bool activateFound) {
  TMultiViewMain* page = GetMainViewContainer();
  TMultiViewChild* active = ActivePane();
  if (!page || !active) return nullptr;
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(type), &attr);
  attr.stk = active->Attr.stk;
  attr.blockId = active->Attr.blockId;
  PagingFromPane(active, &attr);
  if (type == kViewKLine && period >= 0 && period != 3 && period != 12)
    attr.cycle = static_cast<uint8_t>(period);
  if (TMultiViewChild* found = page->FindChildByType(type, false)) {
    if (attr.pagingList) HoldPagingList(attr.pagingList);
    found->OnNotify(kNotifyShowInstrument, attr.stk, static_cast<int>(attr.blockId),
                    reinterpret_cast<intptr_t>(&attr));
    if (activateFound) found->Activate();
    MoveZoomTo(found);
    return found;
  }
  PagingList* list = attr.pagingList;
  TMultiViewChild* shown = page->ShowView(active->Node, &attr, 1, 1, 1);
  if (!shown) DropUnheldList(list);
  return shown;
}

void TMFrame::SwitchCycle(int code) {
  if (code < 0 || code > 14) return;
  TMultiViewChild* active = ActivePane();
  if (code == 0) {
    if (active && active->ViewType == kViewIntraday) {
      if (!TickMode(active)) CallHook(Hooks().toggleTrendMode, active);
    } else {
      PostToContainer(UM_PANE_SHOW_TICK);
    }
    return;
  }
  if (active && active->ViewType == kViewKLine) {
    CallHook(Hooks().changePeriod, active, code);
    return;
  }
  TMultiViewChild* chart = ShowChartFromActive(kViewKLine, code, true);
  // The chart asks for the number of minutes or days itself.
  if (chart && (code == 3 || code == 12)) CallHook(Hooks().changePeriod, chart, code);
}

void TMFrame::CycleClick(TObject* Sender) {
  if (auto* c = dynamic_cast<TComponent*>(Sender)) SwitchCycle(static_cast<int>(c->Tag));
}

void TMFrame::MenuItem119Click(TObject* Sender) {
  TMultiViewChild* active = ActivePane();
  auto* c = dynamic_cast<TComponent*>(Sender);
  if (active && c && active->ViewType == kViewKLine)
    CallHook(Hooks().changePeriod, active, static_cast<int>(c->Tag));
}

void TMFrame::CycleReportClick(TObject*) { PostToContainer(UM_PANE_SHOW_BOARD); }

void TMFrame::ToolButton3Click(TObject*) {
  const uint16_t t = ActiveType();
  if (t != kViewIntraday && t != kViewQuoteBoard && t != kViewText && t != kViewOptionBoard) return;
  ShowChartFromActive(kViewKLine, -1, false);
}

void TMFrame::CycleTrendClick(TObject*) {
  TMultiViewChild* active = ActivePane();
  if (!active) return;
  if (active->ViewType == kViewIntraday) {
    // On a tick chart the button goes to the minute trend; on a minute trend it does nothing.
    if (TickMode(active)) CallHook(Hooks().toggleTrendMode, active);
    return;
  }
  const uint16_t t = active->ViewType;
  if (t != kViewKLine && t != kViewQuoteBoard && t != kViewOptionBoard && t != kViewText) return;
  AlignTrendTicks(ShowChartFromActive(kViewIntraday, -1, false));
}

void TMFrame::ToolButton5Click(TObject*) { RunCommand(44); }

void TMFrame::ToolButton9Click(TObject*) {
  TMultiViewChild* active = ActivePane();
  if (active && IsChart(active->ViewType)) CallHook(Hooks().chartCommand, active, ChartCommand::kReloadData, 0);
}

void TMFrame::ToolButton6Click(TObject*) { ZoomActive(1); }
void TMFrame::ToolButton7Click(TObject*) { ZoomActive(-1); }

void TMFrame::ZoomActive(int step) {
  TMultiViewChild* active = ActivePane();
  if (!active) return;
  if (active->ViewType == kViewIntraday) {
    // The trend chart zooms with its arrow keys.
    keybd_event(step > 0 ? VK_UP : VK_DOWN, 0, KEYEVENTF_EXTENDEDKEY, 0);
    return;
  }
  active->OnNotify(kNotifyZoom, STKPTR(), step, 0);
}

void TMFrame::MenuItem95Click(TObject*) {
  const bool entering = !MenuItem95->Checked();
  MenuItem95->SetChecked(entering);
  // The desktop here has no task bar window to hide.
  if (entering) {
    FullScreenState = WindowState();
    SetWindowState(wsNormal);
    FullScreenBounds = RECT{Left(), Top(), Left() + Width(), Top() + Height()};
    SetBounds(0, 0, Screen->Width(), Screen->Height());
    BringToFront();
  } else {
    const RECT& b = FullScreenBounds;
    SetBounds(b.left, b.top, b.right - b.left, b.bottom - b.top);
    SetWindowState(static_cast<TWindowState>(FullScreenState));
    BringToFront();
    PostMessageA(Handle(), WM_ACTIVATE, 1, 0);
  }
  if (N4) N4->SetChecked(MenuItem95->Checked());
}

void TMFrame::ShowViewCommands(bool show, int group) {
  const bool top = SkinLayout == 1;
  switch (group) {
    case 0:
      if (LineBtn) LineBtn->SetVisible(top || show);
      if (MenuItem117) MenuItem117->SetVisible(show);
      MenuBar.Layout();
      if (MenuBar.hwnd) InvalidateRect(MenuBar.hwnd, nullptr, FALSE);
      break;
    case 2:
      if (ToolButton16) ToolButton16->SetVisible(top);
      for (TToolButton* b : {CycleReport, CycleTrend, CycleTick})
        if (b) b->SetVisible(top && show);
      for (TToolButton* b : CycleButtons)
        if (b) b->SetVisible(top && show);
      break;
    case 3:
      if (N2) N2->SetVisible(show);
      MenuBar.Layout();
      if (MenuBar.hwnd) InvalidateRect(MenuBar.hwnd, nullptr, FALSE);
      break;
    default:
      break;
  }
}

// ---- The board commands ----

TMultiViewChild* TMFrame::ShowQuoteBoard(int block) {
  TMultiViewMain* page = GetMainViewContainer();
  if (!page) return nullptr;
  TMultiViewChild* board = nullptr;
  TMultiViewChild* active = ActivePane();
  if (active && active->ViewType == kViewQuoteBoard) {
    board = active;
  } else if ((board = page->FindChildByType(kViewQuoteBoard, false))) {
    board->Activate();
    MoveZoomTo(board);
  } else {
    VIEW_ATTR_15 attr;
    InitDefaultViewAttr(static_cast<int16_t>(kViewQuoteBoard), &attr);
    if (block != -1) {
      bool held = false;
      for (int i = 0; i < attr.tabCount; ++i) held = held || attr.tabs[i] == block;
      if (!held) {
        if (attr.tabCount >= kViewMaxTabs) attr.tabCount = kViewMaxTabs - 1;
        attr.tabs[attr.tabCount++] = static_cast<int16_t>(block);
      }
      attr.blockId = static_cast<uint32_t>(block);
    }
    // A pane with stored tabs makes its board from them, whatever the attributes ask: the block
    // is shown once the board stands, as on a board already there.
    board = ShowViewInActivePane(&attr);
    if (!board) return nullptr;
  }
  if (block != -1)
    if (auto* report = dynamic_cast<TReport*>(board)) report->ShowBlock(block);
  return board;
}

void TMFrame::ShowUserBlock() {
  int block = -1;
  for (int i = 0; i < BlockSlotCount && block < 0; ++i)
    if (BlockTable[i].inUse && BlockTable[i].kind == 5) block = i;
  if (block < 0 && BlockSlotCount < 1024) {
    BLOCKGROUP* group = TBlockGroup::GetUserGroup();
    BLOCKINFO* info = group && group->blockCount < kMaxGroupBlocks ? TBlockGroup::NewBlock() : nullptr;
    if (info) {
      std::snprintf(info->name, sizeof info->name, "%s", "我的板块");
      info->kind = 5;
      info->memberCount = 0;
      info->groupId = group->groupId;
      info->indexInGroup = static_cast<int16_t>(group->blockCount);
      group->blockIds[group->blockCount++] = info->blockId;
      block = info->blockId;
      TBlockGroup::SaveUserBlocks();
      CallHook(Hooks().buildBlockMenu);
    }
  }
  ShowQuoteBoard(block);
}

void TMFrame::AddToUserBlock() {
  TMultiViewChild* active = ActivePane();
  if (!active) return;
  const uint16_t t = active->ViewType;
  if (t != kViewQuoteBoard && !IsChart(t)) return;
  int block = -1;
  {
    ModalDialogScope modal;
    block = Hooks().pickUserBlock ? Hooks().pickUserBlock("加入自选板块") : -1;
  }
  if (block < 0) return;
  if (t == kViewQuoteBoard) {
    auto* board = dynamic_cast<TReport*>(active);
    BLOCKINFO* info = TBlockGroup::GetBlock(block);
    if (!board || !info || !board->DrawGrid1) return;
    const int row = board->DrawGrid1->Row();
    if (row < 1 || row > board->RowCount || info->memberCount >= kMaxBlockMembers) return;
    const STKPTR stk = RowInstrument(board->Rows[row - 1]);
    for (int i = 0; i < info->memberCount; ++i)
      if (info->members[i].market == stk.market && info->members[i].code == stk.code) return;
    BLOCKITEM& m = info->members[info->memberCount++];
    std::memset(&m, 0, sizeof m);
    m.market = stk.market;
    m.type = stk.kind;
    m.code = stk.code;
    TBlockGroup::SaveUserBlocks();
  } else {
    CallHook(Hooks().chartCommand, active, ChartCommand::kAddToBlock, block);
  }
}

// ---- The view commands of the dispatcher ----

void TMFrame::IndexTrend(const char* code, int marketId) {
  TMultiViewMain* page = GetMainViewContainer();
  const int market = GetMarketIndex(marketId);
  STKINFO* info = page && market >= 0 ? FindStkInMarket(code, market) : nullptr;
  if (!info) return;
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(kViewIntraday), &attr);
  attr.stk.FromRecord(info);
  attr.blockId = TBlockGroup::FindBlockOfStk(attr.stk);
  page->BroadcastInstrument(&attr, page->ZoomedPane() != nullptr);
  bool found = false;
  TMultiViewChild* trend = BringUpView(kViewIntraday, &attr, false, &found);
  if (!trend) return;
  if (found) {
    trend->Activate();
    MoveZoomTo(trend);
    AlignTrendTicks(trend);
  } else if (!T1->Checked() && TickMode(trend)) {
    CallHook(Hooks().toggleTrendMode, trend);
  }
}

void TMFrame::ChartSwitch() {
  TMultiViewMain* page = GetMainViewContainer();
  TMultiViewChild* active = ActivePane();
  if (!page || !active) return;
  uint16_t target = 0;
  const uint16_t t = active->ViewType;
  if (t == kViewKLine || t == kViewText || t == kViewQuoteBoard) target = kViewIntraday;
  else if (t == kViewIntraday) target = kViewKLine;
  else return;
  VIEW_ATTR_15 attr;
  bool fromHistory = false;
  if (ViewHistory* h = active->History()) {
    for (int i = h->GetCount() - 1; i >= 0 && !fromHistory; --i) {
      if (h->GetData()[i].viewType == target) {
        attr = h->GetData()[i];
        fromHistory = true;
      }
    }
  }
  if (!fromHistory) InitDefaultViewAttr(static_cast<int16_t>(target), &attr);
  attr.stk = active->Attr.stk;
  attr.blockId = active->Attr.blockId;
  if (t == kViewQuoteBoard || HoldsPagingList(t)) PagingFromPane(active, &attr);
  else attr.pagingList = nullptr;
  if (TMultiViewChild* found = page->FindChildByType(target, false)) {
    if (attr.pagingList) HoldPagingList(attr.pagingList);
    found->OnNotify(kNotifyShowInstrument, attr.stk, static_cast<int>(attr.blockId),
                    reinterpret_cast<intptr_t>(&attr));
    found->Activate();
    MoveZoomTo(found);
    AlignTrendTicks(found);
    return;
  }
  PagingList* list = attr.pagingList;
  TMultiViewChild* shown = ShowViewInActivePane(&attr);
  if (!shown) {
    DropUnheldList(list);
    return;
  }
  if (target == kViewIntraday && !T1->Checked() && TickMode(shown))
    CallHook(Hooks().toggleTrendMode, shown);
}

void TMFrame::StepCycle(bool forward) {
  TMultiViewChild* active = ActivePane();
  if (!active || !IsChart(active->ViewType)) return;
  int first = StepCycleOrder(CycleOrderEnabled, kCycleCount - 1, true);
  if (first < 0) {
    MessageBoxA(Handle(), "请先设定周期循环次序。  ", "提示", MB_ICONINFORMATION | MB_TOPMOST);
    CallHook(Hooks().runCycleOrderDialog);
    return;
  }
  if (active->ViewType == kViewIntraday && !TickMode(active)) {
    SwitchCycle(CycleOrderCodes[first]);
    return;
  }
  const int current = active->ViewType == kViewKLine ? active->Attr.cycle : 0;
  int m = kCycleCount;
  for (int i = 0; i < kCycleCount; ++i) {
    if (CycleOrderCodes[i] == current) {
      m = i;
      break;
    }
  }
  const int next = StepCycleOrder(CycleOrderEnabled, m, forward);
  SwitchCycle(CycleOrderCodes[next]);
}

void TMFrame::ShowNews() {
  TMultiViewMain* page = GetMainViewContainer();
  TMultiViewChild* active = ActivePane();
  if (!page) return;
  if (!active || active->ViewType != kViewNews) {
    if (TMultiViewChild* found = page->FindChildByType(kViewNews, true)) {
      found->Activate();
      MoveZoomTo(found);
    } else if (active) {
      VIEW_ATTR_15 attr;
      InitDefaultViewAttr(static_cast<int16_t>(kViewNews), &attr);
      attr.blockId = active->Attr.blockId;
      ShowViewInActivePane(&attr);
    }
  }
  if (TMultiViewChild* news = page->FindChildByType(kViewNews, true)) CallHook(Hooks().newsHeadlines, news);
}

void TMFrame::ShowCompanyInfo() {
  TMultiViewMain* page = GetMainViewContainer();
  TMultiViewChild* active = ActivePane();
  if (!page || !active) return;
  const uint16_t t = active->ViewType;
  if (!IsChart(t) && t != kViewQuoteBoard && t != kViewRanking && t != kViewOptionBoard) return;
  STKPTR stk = active->Attr.stk;
  if (t == kViewRanking) {
    auto* ranking = dynamic_cast<TInteSort*>(active);
    InteSortChild* list = ranking && ranking->CurList >= 0 && ranking->CurList < kInteSortLists
                              ? ranking->Lists[ranking->CurList]
                              : nullptr;
    if (!list || list->SelectedRow < 0 || list->SelectedRow >= list->Items.GetCount()) return;
    stk = list->Items.GetData()[list->SelectedRow].stk;
  } else if (t == kViewQuoteBoard) {
    auto* board = dynamic_cast<TReport*>(active);
    const int row = board && board->DrawGrid1 ? board->DrawGrid1->Row() : 0;
    if (board && row >= 1 && row <= board->RowCount) stk = RowInstrument(board->Rows[row - 1]);
  }
  const TMarketData* market = stk.market < MarketCount ? GetMarketData(stk.market) : nullptr;
  if (market && ConfigureMgr::GetInstance()->IntListContains(7, "MktID", "MarketId", "",
                                                              market->Info.marketId, ",")) {
    const STKINFO* info = GetStkInfo(stk);
    char path[129] = {};
    if (info)
      GetPrivateProfileStringA("F10PATH", info->code, "", path, sizeof path, "..\\cfg\\CustomColumn.ini");
    const bool opened = path[0] &&
        reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOWDEFAULT)) > 32;
    if (!opened) MessageBoxA(Handle(), "无可显示内容。", "提示", MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(kViewText), &attr);
  attr.stk = stk;
  attr.blockId = active->Attr.blockId;
  PagingFromPane(active, &attr);
  if (TMultiViewChild* found = page->FindChildByType(kViewText, false)) {
    if (attr.pagingList) HoldPagingList(attr.pagingList);
    found->OnNotify(kNotifyShowInstrument, attr.stk, static_cast<int>(attr.blockId),
                    reinterpret_cast<intptr_t>(&attr));
    found->Activate();
    MoveZoomTo(found);
    return;
  }
  PagingList* list = attr.pagingList;
  if (!ShowViewInActivePane(&attr)) DropUnheldList(list);
}

void TMFrame::ShowExchangeInfo(int block) {
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(kViewExchangeInfo), &attr);
  attr.blockId = static_cast<uint32_t>(block);
  bool found = false;
  TMultiViewChild* pane = BringUpView(kViewExchangeInfo, &attr, true, &found);
  if (!pane || !found) return;
  pane->Activate();
  pane->OnNotify(kNotifyShowInstrument, attr.stk, block, 0);
  MoveZoomTo(pane);
}

void TMFrame::ShowRanking(int typeBlock) {
  const int block = ExchangeTypeBlock(typeBlock);
  if (block < 0) return;
  VIEW_ATTR_15 attr;
  InitDefaultViewAttr(static_cast<int16_t>(kViewRanking), &attr);
  attr.tabCount = 1;
  attr.tabs[0] = static_cast<int16_t>(block);
  bool found = false;
  TMultiViewChild* pane = BringUpView(kViewRanking, &attr, false, &found);
  if (!pane || !found) return;
  pane->Activate();
  pane->OnNotify(kNotifyShowInstrument, attr.stk, block, 0);
  MoveZoomTo(pane);
}

void TMFrame::ShowMinuteTrend() {
  TMultiViewChild* active = ActivePane();
  if (!active) return;
  if (active->ViewType == kViewIntraday) {
    if (TickMode(active)) CallHook(Hooks().toggleTrendMode, active);
    return;
  }
  if (ViewHistory* h = active->History()) {
    for (int i = h->GetCount() - 1; i >= 0; --i) {
      if (h->GetData()[i].viewType == kViewIntraday) {
        h->GetData()[i].modeBits = 0;
        break;
      }
    }
  }
  PostToContainer(UM_PANE_SHOW_TREND);
}

// ---- The dispatcher ----

void TMFrame::RunCommand(int code) {
  code = static_cast<signed char>(code);
  MFrameHooks& h = Hooks();
  TMultiViewChild* active = ActivePane();
  const uint16_t t = active ? active->ViewType : 0;
  const bool kline = t == kViewKLine;
  static const uint8_t kPeriods[15] = {0, 1, 2, 4, 5, 6, 7, 13, 14, 8, 9, 10, 11, 3, 12};
  if (code >= 1 && code <= 15) {
    SwitchCycle(kPeriods[code - 1]);
    return;
  }
  switch (code) {
    case 16: case 17: case 18: case 19: case 20: case 21: {
      const int block = ExchangeTypeBlock(code - 16);
      if (block >= 0) ShowQuoteBoard(block);
      break;
    }
    case 22: case 23: case 24: case 25: case 26: case 27: {
      const int block = ExchangeTypeBlock(code - 22);
      if (block < 0) break;
      TMultiViewChild* board = ShowQuoteBoard(block);
      HWND w = board ? board->PaneWindow() : nullptr;
      if (w) PostMessageA(w, kBoardSortMessage, 11, 0);
      break;
    }
    case 28: case 29: case 30: case 31:
      if (IsChart(t)) CallHook(h.showDetailPage, active, code);
      break;
    case 32: case 33: IndexTrend("000001", 1000); break;
    case 34: case 35: IndexTrend("399001", 1001); break;
    case 36: case 37: ChartSwitch(); break;
    case 38: case 39: ShowUserBlock(); break;
    case 40: case 41:
      if (active && active->CommandBox() && active->CommandBox()->hwnd)
        PostMessageA(active->CommandBox()->hwnd, WM_LBUTTONDOWN, 0, 0);
      break;
    case 42: case 43: StepCycle(true); break;
    case 44: case 45: ShowNews(); break;
    case 46: case 47: ShowCompanyInfo(); break;
    case 48:
      CallHook(h.toolButton17Click);
      if (N37->Checked() && CallHook(h.orderEntryLayout) == 1) CallHook(h.focusKeyboardOrderPanel);
      break;
    case 49:
      if (active) active->OnNotify(kNotifyInfoMine, STKPTR(0, 0, 0), 0, 0);
      break;
    case 50: ShowExchangeInfo(0); break;
    case 51: ShowExchangeInfo(2); break;
    case 52: case 53: case 54: case 55: case 56: case 57: ShowRanking(code - 52); break;
    case 58: N55Click(nullptr); break;
    case 59: MenuItem95Click(nullptr); break;
    case 60: PostToContainer(UM_PANE_CLOSE); break;
    case 61: case 75: ToolButton23Click(nullptr); break;
    case 62: ToolButton9Click(nullptr); break;
    case 63:
      if (t == kViewQuoteBoard) CallHook(h.boardBlockEditor, active);
      break;
    case 64:
      if (auto* board = dynamic_cast<TReport*>(active); board && t == kViewQuoteBoard) board->N3Click(nullptr);
      break;
    case 65: AddToUserBlock(); break;
    case 66:
      if (IsChart(t)) CallHook(h.chartCommand, active, ChartCommand::kInfoWindow, 0);
      break;
    case 67:
      if (IsChart(t)) CallHook(h.chartCommand, active, ChartCommand::kOverlay, 0);
      break;
    case 68:
      if (kline) CallHook(h.chartCommand, active, ChartCommand::kArbitrage, 0);
      break;
    case 69:
      if (kline) CallHook(h.chartCommand, active, ChartCommand::kLineTool, 0);
      break;
    case 70: case 71:
      if (kline) {
        // Pressed again, the same adjustment goes back to unadjusted prices.
        const int wanted = code == 70 ? 1 : 2;
        const int now = CallHook(h.chartState, active, ChartState::kAdjust);
        CallHook(h.chartCommand, active, ChartCommand::kAdjust, now == wanted ? 0 : wanted);
      }
      break;
    case 72:
      if (kline) CallHook(h.chartCommand, active, ChartCommand::kIndicatorManager, 0);
      break;
    case 73:
      if (kline) CallHook(h.chartCommand, active, ChartCommand::kReverseAxis, 0);
      break;
    case 74: StepCycle(false); break;
    case 76: Close(); break;
    case 77: case 78: case 79: case 80:
      if (kline) CallHook(h.showDetailPage, active, code);
      break;
    case 81: S1Click(nullptr); break;
    case 82: ShowMinuteTrend(); break;
    case 83: CallHook(h.orderProgramClick, CallHook(h.tradeLibraryBound) ? 1 : 2); break;
    default: break;
  }
}

int StepCycleOrder(const uint8_t enabled[15], int m, bool forward) {
  for (int step = 1; step <= 15; ++step) {
    const int i = ((m + (forward ? step : -step)) % 15 + 15) % 15;
    if (enabled[i]) return i;
  }
  return -1;
}

const char* SplitField(const char* text, char* field, size_t size) {
  size_t n = 0;
  const char* p = text;
  for (; *p && *p != '|'; ++p)
    if (n + 1 < size) field[n++] = *p;
  while (n > 0 && field[n - 1] == ' ') --n;
  field[n] = '\0';
  size_t lead = 0;
  while (field[lead] == ' ') ++lead;
  if (lead) std::memmove(field, field + lead, n - lead + 1);
  return *p == '|' ? p + 1 : p;
}
