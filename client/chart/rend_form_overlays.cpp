// The intraday view's overlays: up to 7 other instruments over the minute trend, each with its
// own trend agent, added from the picker or the title-row button's menu, following recalled
// days, and all removed when their merged minute axis does not fit one day.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "client/board/report.h"
#include "client/board/stock_picker.h"
#include "client/chart/rend_form.h"
#include "client/formula/index_params.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/win32/menu.h"

namespace {

constexpr int kMaxOverlays = 7;
constexpr int kTrendAgentKind = 3;
// The hotkey entry of "商品叠加".
constexpr int kOverlayHotkeyEntry = 66;

bool SameStk(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.code == b.code; }

STKPTR StkOf(const STKINFO& info) { return STKPTR(info.market, 0, info.codeIndex); }

void PostResubscribe() {
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

// The name of a name-table record, which need not end in a terminator.
void NameOf(const STKINFO& info, char* out, size_t size) {
  std::snprintf(out, size, "%.*s", static_cast<int>(sizeof info.name), info.name);
}

}  // namespace

// ---- Menu items --------------------------------------------------------------------------------

void TRendForm::MakeOverlayItems() {
  N13 = new TMenuItem(this);
  N13->SetCaption("商品叠加      Ctrl+O");
  N13->OnClick = [this](TObject* s) { N13Click(s); };
  N15 = new TMenuItem(this);
  N15->SetCaption("删除叠加商品(&D)");
  N15->OnClick = [this](TObject* s) { N15Click(s); };
  N14 = new TMenuItem(this);
  N14->SetCaption("-");
  for (TMenuItem* item : {N13, N15, N14}) PopupMenu1->Items()->Add(item);
}

void TRendForm::UpdateHotkeyText() {
  // Before the table is loaded the item keeps its own text.
  if (N13 && HotKeyTable[kOverlayHotkeyEntry].command != 0) {
    char key[32] = {};
    FormatHotkeyText(&HotKeyTable[kOverlayHotkeyEntry], key);
    char text[96];
    std::snprintf(text, sizeof text, "商品叠加      %s", key);
    N13->SetCaption(text);
  }
  TDrawView::UpdateHotkeyText();
}

// ---- The list ----------------------------------------------------------------------------------

int TRendForm::OverlayCount() const {
  int n = 0;
  for (const COverlappedStock* e = Overlays; e; e = e->next) ++n;
  return n;
}

void TRendForm::DropOverlays() {
  OverlaysOn = false;
  if (!Overlays) return;
  COverlappedStock::CancelRequests(Overlays, Window());
  delete Overlays;
  Overlays = nullptr;
}

void TRendForm::AddOverlay(const STKPTR& stk, bool redraw) {
  STKINFO* record = GetStkInfo(stk);
  if (!record || SameStk(stk, Attr.stk)) return;
  int count = 0;
  COverlappedStock** tail = &Overlays;
  for (; *tail; tail = &(*tail)->next, ++count)
    if (SameStk((*tail)->instrument, stk)) return;
  if (count >= kMaxOverlays) return;

  auto* entry = new COverlappedStock;
  entry->record = record;
  UpperContractCode(stk, entry->code, sizeof entry->code);
  entry->instrument = stk;
  if (HWND w = Window()) entry->agentB = CDataAgent::Open(stk, kTrendAgentKind, 0, reinterpret_cast<intptr_t>(w), 0);
  entry->flag = 0;
  *tail = entry;
  OverlaysOn = true;

  // One recalled day takes the overlay's past day at once.
  auto& days = MultiTrend.days;
  if (days.size() == 1 && days[0]->isHistory && HasOverlays()) {
    _TickData& day = *days[0];
    int slot = 0;
    for (COverlappedStock* e = Overlays; e && slot < kOverlaySlots; e = e->next) day.overlayStk[slot++] = e->instrument;
    day.hasOverlays = 1;
    day.overlayCount = slot;
    day.stk = Attr.stk;
    day.SetHistorySeries(nullptr, 0, Attr);
    day.recordCount = 0;
    const int tag = static_cast<int>(PaneIdentity());
    if (day.records) LoadHistoryDaySeries(day, Attr.stk, -1, tag, Window());
    for (int i = 0; i < slot; ++i) {
      day.overlayRecordCount[i] = 0;
      if (day.overlayRecords[i]) LoadHistoryDaySeries(day, day.overlayStk[i], i, tag, Window());
    }
    RedrawAll(false);
    return;
  }
  if (!redraw) return;
  OpenAgents(0);
  OverlayBusy = true;
  Timer1->SetEnabled(false);
  if (RedrawAll(true)) {
    OverlayBusy = false;
    PostResubscribe();
  } else {
    // The merged minute axis did not fit one day.
    N15Click(nullptr);
    OverlayBusy = false;
  }
  Timer1->SetEnabled(true);
}

void TRendForm::N13Click(TObject*) {
  // One picker for the whole program.
  if (ActiveInstrumentPicker) return;
  TSelStockDlg picker(this, static_cast<int>(Attr.blockId), 3);
  picker.SelectInstrument(Attr.stk);
  const bool ok = RunInstrumentPicker(picker) && picker.instrument.IsValid();
  // The keys come back to the chart, not to whatever the main form activates next.
  if (HWND w = PaneWindow()) ::SetFocus(w);
  if (ok) AddOverlay(picker.instrument, true);
}

void TRendForm::N15Click(TObject*) {
  DropOverlays();
  OpenAgents(0);
  RedrawAll(true);
  PostResubscribe();
}

void TRendForm::DropOverlaysAxisTooLong() {
  // Called from inside the build of a day: the list goes now, the picture with the next timer
  // tick, so no redraw runs within the build.
  DropOverlays();
  RedrawPending = true;
  PostResubscribe();
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_OVERLAY_ERROR, 0, 0);
}

// ---- Series of the days ------------------------------------------------------------------------

int TRendForm::LoadHistoryOverlay(_TickData& day, const STKPTR& stk, int slot, int tag) {
  return LoadHistoryDaySeries(day, stk, slot, tag, Window());
}

void TRendForm::LoadOverlaySlots() {
  int slot = 0;
  for (COverlappedStock* e = Overlays; e && slot < kOverlaySlots; e = e->next, ++slot) {
    const void* records = nullptr;
    int count = 0;
    if (e->agentB >= 0) CDataAgent::GetSeries(e->agentB, &records, &count);
    if (records) MultiTrend.LoadOverlay(static_cast<const TRENDREC*>(records), count, e->instrument, slot);
  }
  auto& days = MultiTrend.days;
  if (days.size() < 2) return;
  const _TickData& newest = *days.back();
  for (int l = static_cast<int>(days.size()) - 2; l >= 0; --l) {
    _TickData& d = *days[l];
    d.hasOverlays = newest.hasOverlays;
    d.overlayCount = newest.overlayCount;
    std::copy(std::begin(newest.overlayStk), std::end(newest.overlayStk), std::begin(d.overlayStk));
    d.stk = Attr.stk;
    for (int s = 0; s < kOverlaySlots; ++s) d.overlayRecordCount[s] = 0;
    for (int s = 0; s < d.overlayCount && s < kOverlaySlots; ++s)
      if (d.overlayRecords[s]) d.overlayRecordCount[s] = -1;
    // From the local store only: a redraw asks the server for nothing.
    if (d.recordCount > 0)
      for (int s = 0; s < d.overlayCount && s < kOverlaySlots; ++s)
        if (d.overlayRecords[s]) LoadHistoryOverlay(d, d.overlayStk[s], s, 0);
  }
}

// ---- The title-row button's menu ---------------------------------------------------------------

int TRendForm::AppendOverlayMenuItems(int marketId, int typeIndex, int position, HMENU menu,
                                      std::vector<STKPTR>& table) {
  const int index = GetMarketIndex(marketId);
  const TMarketData* m = index >= 0 && index < MarketCount ? GetMarketData(index) : nullptr;
  if (!m) return position;
  for (int row = 0; row < m->InstrumentCount; ++row) {
    const STKINFO& info = m->NameTable[row];
    if (info.typeIndex != typeIndex) continue;
    const STKPTR stk = StkOf(info);
    bool overlaid = false;
    for (const COverlappedStock* e = Overlays; e; e = e->next) overlaid = overlaid || SameStk(e->instrument, stk);
    char name[32];
    NameOf(info, name, sizeof name);
    InsertMenuA(menu, static_cast<UINT>(position), MF_BYPOSITION | MF_STRING | (overlaid ? MF_CHECKED : 0),
                static_cast<UINT_PTR>(position + 1), name);
    if (static_cast<int>(table.size()) <= position) table.resize(static_cast<size_t>(position) + 1);
    table[static_cast<size_t>(position)] = stk;
    ++position;
  }
  return position;
}

HMENU TRendForm::BuildOverlayMenu(std::vector<STKPTR>& table) {
  HMENU menu = CreatePopupMenu();
  table.clear();
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  const int id = market ? market->Info.marketId : 0;
  const bool indexFuture = (info && (id == 2300 || id == 21004) && info->typeIndex == 0) ||
                           (info && Attr.stk.market == 0 && std::strncmp(info->code, "000300", 7) == 0);
  auto overlaid = [this](const STKPTR& stk) {
    for (const COverlappedStock* e = Overlays; e; e = e->next)
      if (SameStk(e->instrument, stk)) return true;
    return false;
  };
  int n = 0;
  if (indexFuture) {
    if (const STKINFO* index = FindStkInMarket("000300", 0)) {
      const STKPTR stk = StkOf(*index);
      char name[32];
      NameOf(*index, name, sizeof name);
      AppendMenuA(menu, MF_STRING | (overlaid(stk) ? MF_CHECKED : 0), 1, name);
      table.push_back(stk);
      n = 1;
    }
    n = AppendOverlayMenuItems(21004, 0, n, menu, table);
    n = AppendOverlayMenuItems(2300, 0, n, menu, table);
    AppendMenuA(menu, MF_SEPARATOR, static_cast<UINT_PTR>(n + 1), nullptr);
  } else {
    for (const COverlappedStock* e = Overlays; e; e = e->next) {
      char name[32] = {};
      if (e->record) NameOf(*e->record, name, sizeof name);
      AppendMenuA(menu, MF_STRING | MF_CHECKED, static_cast<UINT_PTR>(++n), name);
      table.push_back(e->instrument);
    }
    if (n > 0) AppendMenuA(menu, MF_SEPARATOR, static_cast<UINT_PTR>(n + 1), nullptr);
  }
  AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(n + 2), "选择商品 (&S)");
  AppendMenuA(menu, MF_STRING | (HasOverlays() ? 0 : MF_GRAYED), static_cast<UINT_PTR>(n + 3),
              "取消叠加 (&C)");
  return menu;
}

void TRendForm::RunOverlayMenuChoice(int id, const std::vector<STKPTR>& table) {
  const int n = static_cast<int>(table.size());
  if (id >= 1 && id <= n) {
    const STKPTR stk = table[static_cast<size_t>(id - 1)];
    for (COverlappedStock** link = &Overlays; *link; link = &(*link)->next) {
      COverlappedStock* entry = *link;
      if (!SameStk(entry->instrument, stk)) continue;
      // A checked item takes that overlay away, and only that one.
      *link = entry->next;
      entry->next = nullptr;
      COverlappedStock::CancelRequests(entry, Window());
      delete entry;
      OpenAgents(0);
      RedrawAll(true);
      PostResubscribe();
      return;
    }
    AddOverlay(stk, true);
  } else if (id == n + 2) {
    N13Click(nullptr);
  } else if (id == n + 3) {
    N15Click(nullptr);
  }
}

void TRendForm::RunOverlayMenu() {
  std::vector<STKPTR> table;
  HMENU menu = BuildOverlayMenu(table);
  CursorIndex = 0;
  // The links as the pointer leaves them for the menu.
  DrawOverlayButton(nullptr);
  DrawOptionButton(nullptr);
  POINT at{OverlayButtonRect.left, OverlayButtonRect.bottom};
  if (HWND w = Window()) ::ClientToScreen(w, &at);
  const int id = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, Window(), nullptr));
  DestroyMenu(menu);
  RunOverlayMenuChoice(id, table);
}
