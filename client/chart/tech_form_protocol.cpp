// The K-line view's answers to the page framework and the main form beyond data and periods:
// the view's period menu and its popup at a point, the hotkey captions, the display
// properties, the rebuilt market tables, a changed indicator definition, the zone of the
// statistics dialog and the mouse leaving the view.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "client/board/display_settings.h"
#include "client/board/report.h"
#include "client/chart/tech_form.h"
#include "client/formula/index_params.h"
#include "client/formula/index_store.h"
#include "client/formula/indicator_def.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/menu_bar.h"
#include "client/foundation/system_messages.h"
#include "client/market/detail_items.h"
#include "client/market/market_lookup.h"
#include "client/pages/pane_hooks.h"
#include "client/pages/pane_message_ids.h"
#include "client/pages/view_attr.h"
#include "platform/win32/menu.h"
#include "platform/win32/window.h"

namespace {

// The view's period items: caption, hotkey caption pattern and hotkey table entry, by code.
struct PeriodItem {
  const char* name;
  const char* caption;
  const char* pattern;
  int hotkey;
};
constexpr PeriodItem kPeriodItems[15] = {
    {nullptr, nullptr, nullptr, 0},
    {"N16", "1分钟       1", "1分钟     %s", 1},
    {"N31", "3分钟", "3分钟     %s", 2},
    {"N22", "任意分      M", "任意分    %s", 13},
    {"N51", "5分钟       2", "5分钟     %s", 3},
    {"N151", "15分钟      3", "15分钟    %s", 4},
    {"N301", "30分钟      4", "30分钟    %s", 5},
    {"N601", "60分钟      5", "60分钟    %s", 6},
    {"N12", "日线        6", "日线      %s", 9},
    {"N13", "周线        7", "周线      %s", 10},
    {"N14", "月线        8", "月线      %s", 11},
    {"N17", "季线        9", "季线      %s", 12},
    {"N21", "任意天      D", "任意天    %s", 14},
    {"N1201", "120分钟", "120分钟   %s", 7},
    {"N2401", "240分钟", "240分钟   %s", 8},
};
// The menu order: the minute periods, then the day-based ones.
constexpr int kPeriodOrder[14] = {1, 2, 4, 5, 6, 7, 13, 14, 3, 8, 9, 10, 11, 12};

}  // namespace

void TTechForm::MakePeriodMenu() {
  N1 = new TMenuItem(PopupMenu1);
  N1->Name = "N1";
  N1->SetCaption("变换周期(&C)");
  PopupMenu1->Items()->Insert(PopupMenu1->Items()->IndexOf(Nanaly) + 1, N1);
  for (int code : kPeriodOrder) {
    auto* item = new TMenuItem(N1);
    item->Name = kPeriodItems[code].name;
    item->SetCaption(kPeriodItems[code].caption);
    item->Tag = code;
    item->SetRadioItem(true);
    item->OnClick = [this](TObject* s) {
      if (auto* c = dynamic_cast<TComponent*>(s)) ChangePeriod(static_cast<int>(c->Tag));
    };
    N1->Add(item);
    PeriodItems[code] = item;
  }
  // The base's items as the K-line view has them.
  Keckfm->SetVisible(false);
  Barfm->SetVisible(false);
  prt->SetVisible(true);
  NProperty->OnClick = [this](TObject*) { NPropertyClick(); };
}

void TTechForm::NPropertyClick() { RunViewOptionsDialog(this, Attr.stk, 2, ViewType); }

void TTechForm::CheckPeriodItem() {
  for (int code = 1; code <= 14; ++code)
    if (PeriodItems[code]) PeriodItems[code]->SetChecked(code == Series.cycle);
}

void TTechForm::UpdateHotkeyText() {
  for (int code = 1; code <= 14; ++code) {
    const HotKeyEntry& entry = HotKeyTable[kPeriodItems[code].hotkey];
    // Before the table is loaded the items keep their own texts.
    if (!PeriodItems[code] || entry.command == 0) continue;
    char key[32] = {};
    FormatHotKey(&entry, key);
    char text[96];
    std::snprintf(text, sizeof text, kPeriodItems[code].pattern, key);
    PeriodItems[code]->SetCaption(text);
  }
  SetHotkeyCaption(N29, "商品叠加      %s", 67);
  SetHotkeyCaption(N20, "套利分析      %s", 68);
  SetHotkeyCaption(NLine, "画线工具      %s", 69);
  SetHotkeyCaption(N27, "前复权      %s", 70);
  SetHotkeyCaption(N28, "后复权      %s", 71);
  SetHotkeyCaption(N30, "指标管理      %s", 72);
  SetHotkeyCaption(N37, "启用          %s", 73);
  TDrawView::UpdateHotkeyText();
}

void TTechForm::ShowPeriodMenu(LPARAM point) {
  HMENU menu = CreatePopupMenu();
  BuildPopupMenu(menu, N1, 1);
  const int x = static_cast<int16_t>(LOWORD(point)), y = static_cast<int16_t>(HIWORD(point));
  const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, x, y, 0,
                                    HandleAllocated() ? Handle() : nullptr, nullptr);
  DestroyMenu(menu);
  if (chosen >= 1) ClickMenuItemById(N1, chosen, 1);
}

void TTechForm::OnIndexChanged(const char* name) {
  if (!name || !name[0]) return;
  bool matched = false;
  const bool arbitrage = IsArbitrageList(Overlays);
  const int panes = static_cast<int>(Attr.indicatorCount);
  for (int k = 0; k < panes && k < kKLineMaxPanes; ++k) {
    CQxIndex* p = PaneIndex[k];
    if (k == 0 && arbitrage && p) p = p->next;
    for (; p && strcasecmp(p->name, name) != 0; p = p->next) {
    }
    if (!p) continue;
    matched = true;
    CQxIndex* rest = p->next;
    p->next = nullptr;
    if (QxIndexManager.CopyByName(name, p)) {
      CQxIndex::LoadParamOverrides(p, Series.cycle);
      p->next = rest;
      Evaluate(p, true, false);
    } else {
      // It no longer compiles: it keeps its place, empty, and loses what followed it.
      delete rest;
    }
    if (k == 0 && arbitrage) continue;
    int slot = 3;
    for (CQxIndex* q = PaneIndex[k]; q; q = q->next) slot = q->AssignLineColors(slot);
  }
  if (!arbitrage) {
    for (COverlappedStock* e = Overlays; e; e = e->next) {
      if (!e->indicator || strcasecmp(e->indicator->name, name) != 0) continue;
      matched = true;
      QxIndexManager.CopyByName(name, e->indicator);
      CQxIndex::LoadParamOverrides(e->indicator, Series.cycle);
    }
    // Compiled again they have the formula's colours: the overlays' own ones go back on.
    if (matched) AssignOverlayColours();
    for (COverlappedStock* e = Overlays; e; e = e->next)
      if (e->indicator && strcasecmp(e->indicator->name, name) == 0) EvaluateOverlay(e, false);
  }
  if (matched) Redraw();
}

void TTechForm::OnZoneChanged(WPARAM start, LPARAM end) {
  // A zone being dragged gives way to the one the statistics chose.
  if (ZoneSelecting) {
    DrawZoneRect(nullptr);
    ZoneSelecting = ZoneDrawn = false;
  }
  ZoneStart = static_cast<int>(start);
  ZoneEnd = static_cast<int>(end);
  Redraw();
  UpdateInfoPanel();
}

void TTechForm::ApplyViewAttr() {
  const uint32_t before = Attr.property;
  BYTE items[kDetailItemListSize];
  std::memcpy(items, Attr.detailItems, sizeof items);
  Attr.LoadProperty();
  GetDetailItemsOfStk(Attr.stk, Attr.detailItems, false);
  Layout.property = (Layout.property & ~(kKLineNoValueStrip | kKLineStripRight | kKLineSidePanelLeft)) |
                    (Attr.property & (kKLineNoValueStrip | kKLineStripRight | kKLineSidePanelLeft));
  const uint32_t changed = before ^ Attr.property;
  Panel1->SetAlign((Attr.property & kKLineSidePanelLeft) ? alLeft : alRight);
  if (!Loaded) return;
  if (changed & (kKLineSidePanelLeft | kKLineNoValueStrip | kKLineStripRight)) {
    ChartRect = RECT{};
    Layout.chartRect = RECT{};
    FormResize(this);
  }
  if (changed & 0x10) RefreshSeries();
  if (std::memcmp(items, Attr.detailItems, sizeof items) != 0) MsgPagePaint(this);
  if (changed & 0x01) {
    LayoutDetailGrid(true);
    StringGrid1->Invalidate();
  }
  if (changed & 0x4000) Redraw();
}

void TTechForm::RefreshSeries() {
  if (!Loaded) return;
  Series.OpenSeriesAgents(1, Attr.stk, Overlays, true, Handle(), BigVolThreshold);
  LoadAll(true, 2);
  RecalcIndicators(nullptr, false);
  Redraw();
  UpdateInfoPanel();
}

void TTechForm::RestoreBoardBlocks() {
  TDrawView::RestoreBoardBlocks();
  if (!Loaded) return;
  // The tables were built again: the instrument's row may have moved.
  if (Attr.stk.market < MarketCount && Series.savedCode[0]) {
    int market = Attr.stk.market;
    STKPTR found;
    if (FindStkptrByCode(Series.savedCode, market, found, 0)) Attr.stk = found;
  }
  OpenAgents();
  LoadAll(true, 0);
  RecalcIndicators(nullptr, false);
  Redraw();
  MsgPagePaint(this);
  UpdateInfoPanel();
}

void TTechForm::InstrumentShown() {
  ResetSidePanel();
  MsgPagePaint(this);
  UpdateInfoPanel();
  if (HWND main = MainFormWindow()) {
    SendMessageA(main, UM_FOLLOW_INSTRUMENT, 0, reinterpret_cast<LPARAM>(this));
    PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
  }
}

void TTechForm::TakeInstrument(STKPTR stk, int block, intptr_t extra) {
  // The main form counted this view as a holder of the list it hands over.
  if (PagingListPtr) ReleasePagingList(PagingListPtr);
  PagingListPtr = nullptr;
  PagingIndex = 0;
  if (auto* given = reinterpret_cast<VIEW_ATTR_15*>(extra)) {
    PagingListPtr = given->pagingList;
    PagingIndex = given->pagingPos;
    given->pagingList = nullptr;
    given->pagingPos = 0;
  }
  // The record's copy is what views opened from this one take: never the list just let go.
  Attr.pagingList = PagingListPtr;
  Attr.pagingPos = PagingIndex;
  Attr.stk = stk;
  Attr.blockId = static_cast<uint32_t>(block);
  if (Active) CallHook(PaneHooksOf().setOrderContract, Attr.stk, true);
  GetDetailItemsOfStk(Attr.stk, Attr.detailItems, false);
}
