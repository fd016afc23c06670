// The K-line view's overlay instruments and its arbitrage leg: added or replaced by the
// pickers and restored from the pane's saved data, each with its own series agent; the main
// chart turned into the arbitrage indicator and back.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "client/board/stock_picker.h"
#include "client/chart/chart_commands.h"
#include "client/chart/tech_form.h"
#include "client/formula/index_params.h"
#include "client/formula/index_store.h"
#include "client/formula/indicator_def.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/market/data_agent.h"
#include "client/market/market_lookup.h"
#include "client/pages/pane_data.h"
#include "platform/win32/window.h"

namespace {

bool SameStk(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.code == b.code; }

void PostResubscribe() {
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

void ClearSelection(CQxIndex* const panes[], int count, COverlappedStock* overlays) {
  for (int k = 0; k < count; ++k)
    for (CQxIndex* p = panes[k]; p; p = p->next) p->selected = 0;
  for (COverlappedStock* e = overlays; e; e = e->next)
    if (e->indicator) e->indicator->selected = 0;
}

}  // namespace

void TTechForm::FillEntry(COverlappedStock* e, const STKPTR& instrument) {
  STKINFO* record = GetStkInfo(instrument);
  e->record = record;
  e->instrument = instrument;
  UpperContractCode(instrument, e->code, sizeof e->code);
  // Before the first show the agents are opened with the main series.
  if (HandleAllocated() && Loaded) {
    int kind = 7;
    uint32_t period = 1;
    CycleToAgentKind(Series.cycle, Series.cycleN, &kind, &period);
    e->agentA = CDataAgent::Open(instrument, kind, period, reinterpret_cast<intptr_t>(Handle()), 0);
  }
}

void TTechForm::AssignOverlayColours() {
  if (IsArbitrageList(Overlays)) return;
  // One palette colour per overlay, 4 to 10 and round again.
  int colour = 4;
  for (COverlappedStock* e = Overlays; e; e = e->next) {
    // Given, so that candles too take it rather than the rise and fall colours.
    if (e->indicator)
      for (CQxIndexVariable* v = e->indicator->outputs; v; v = v->next) {
        v->colour = ColorTable[colour];
        v->flags = (v->flags | kVarColorGiven) & ~kVarColorIsSlot;
      }
    colour = colour >= 10 ? 4 : colour + 1;
  }
}

void TTechForm::RestoreMainIndicator(bool compute) {
  CQxIndex* main = PaneIndex[0];
  if (!main) return;
  CQxIndex* rest = main->next;
  main->next = nullptr;
  if (!Attr.indicators[0][0]) std::snprintf(Attr.indicators[0], sizeof Attr.indicators[0], "K");
  if (QxIndexManager.CopyByName(Attr.indicators[0], main)) {
    CQxIndex::LoadParamOverrides(main, Series.cycle);
    if (compute) Evaluate(main, false, false);
  }
  main->next = rest;
  int slot = 3;
  for (CQxIndex* p = main; p; p = p->next) slot = p->AssignLineColors(slot);
}

void TTechForm::AddOverlay(const STKPTR& instrument, bool relative, bool redraw) {
  if (!GetStkInfo(instrument) || !PaneIndex[0]) return;
  COverlappedStock* entry = nullptr;
  const bool fromArbitrage = IsArbitrageList(Overlays);
  if (fromArbitrage) {
    // The leg becomes the new overlay; the main chart shows its own indicator again.
    entry = Overlays;
    Overlays = nullptr;
    entry->flag = 1;
    SetOverlayRange(*entry, ValueRange{});
    if (HandleAllocated()) COverlappedStock::CancelRequests(entry, Handle());
    RestoreMainIndicator(redraw && Loaded);
  } else {
    for (COverlappedStock* e = Overlays; e; e = e->next)
      if (SameStk(e->instrument, instrument)) return;
    entry = new COverlappedStock;
  }
  delete entry->indicator;
  entry->indicator = new CQxIndex;
  entry->next = nullptr;
  FillEntry(entry, instrument);
  entry->flag = relative ? 1 : 0;
  if (QxIndexManager.CopyByName(Attr.indicators[0], entry->indicator)) {
    CQxIndex::LoadParamOverrides(entry->indicator, Series.cycle);
    for (uint32_t i = 0; i < PaneIndex[0]->paramCount; ++i)
      if (const CQxIndexParam* p = PaneIndex[0]->GetParam(i)) entry->indicator->SetParam(i, *p);
  }
  COverlappedStock** tail = &Overlays;
  while (*tail) {
    (*tail)->flag = entry->flag;
    tail = &(*tail)->next;
  }
  *tail = entry;
  KeepOverlays();
  if (!redraw || !Loaded) return;
  const uint32_t time = FirstVisibleTime(Series, Layout);
  LoadAll(true, 0);
  RestoreFirstVisibleTime(Series, Layout, time);
  ClearSelection(PaneIndex, static_cast<int>(Attr.indicatorCount), Overlays);
  // Out of arbitrage the main chain was evaluated over the leg's bars.
  if (fromArbitrage)
    for (CQxIndex* p = PaneIndex[0]; p; p = p->next) Evaluate(p, false, false);
  for (COverlappedStock* e = Overlays; e; e = e->next) EvaluateOverlay(e, false);
  AssignOverlayColours();
  Redraw();
  PostResubscribe();
}

void TTechForm::SetArbitrage(const STKPTR& leg, int priceKind, int mode, bool redraw) {
  if (!PaneIndex[0] || !GetStkInfo(leg)) return;
  if (Overlays) {
    if (HandleAllocated()) COverlappedStock::CancelRequests(Overlays, Handle());
    delete Overlays->next;
    Overlays->next = nullptr;
    delete Overlays->indicator;
    Overlays->indicator = nullptr;
  } else {
    Overlays = new COverlappedStock;
  }
  FillEntry(Overlays, leg);
  SetOverlayPriceKind(*Overlays, priceKind);
  Overlays->flag = static_cast<uint8_t>(mode);
  KeepOverlays();
  if (redraw && Loaded) {
    const uint32_t time = FirstVisibleTime(Series, Layout);
    LoadAll(true, 0);
    RestoreFirstVisibleTime(Series, Layout, time);
  }
  ClearSelection(PaneIndex, static_cast<int>(Attr.indicatorCount), nullptr);
  CQxIndex* main = PaneIndex[0];
  CQxIndex* rest = main->next;
  main->next = nullptr;
  main->Clear();
  MakeArbitrageIndicator(*main, mode);
  main->next = rest;
  int slot = 3;
  for (CQxIndex* p = main; p; p = p->next) slot = p->AssignLineColors(slot);
  AxisKind = 0;
  if (MainFormPort* main = MainForm()) main->CheckAxisKind(0);
  if (!redraw || !Loaded) return;
  CalcArbitrage(main, Handle(), Series, *Overlays, &ArbRanges);
  for (int k = 1; k < static_cast<int>(Attr.indicatorCount) && k < kKLineMaxPanes; ++k)
    Evaluate(PaneIndex[k], true, false);
  Redraw();
  PostResubscribe();
}

void TTechForm::CancelArbitrage() {
  if (!IsArbitrageList(Overlays)) return;
  if (HandleAllocated()) COverlappedStock::CancelRequests(Overlays, Handle());
  delete Overlays;
  Overlays = nullptr;
  KeepOverlays();
  RestoreMainIndicator(Loaded);
  if (!Loaded) return;
  LoadAll(true, 0);
  // The indicators behind the main chart were the leg's: all of them over the chart's bars.
  RecalcIndicators(nullptr, false);
  Redraw();
  PostResubscribe();
}

void TTechForm::RestoreSavedOverlays(const MVCDATA_16* data) {
  if (!data || data->overlayStks[0][0] == 255) return;
  // Adding keeps the list in the pane data again: read from a copy.
  uint8_t stks[8][4];
  std::memcpy(stks, data->overlayStks, sizeof stks);
  const uint8_t arbitrage = data->klineFlag1, mode = data->klineFlag2;
  const uint32_t kind = data->klineSetting;
  const auto saved = [&](int i) {
    const uint8_t* b = stks[i];
    return STKPTR(b[0], b[1], static_cast<uint16_t>(b[2] | b[3] << 8));
  };
  if (arbitrage) {
    // A leg that no longer exists leaves the chart as it is.
    if (GetStkInfo(saved(0))) SetArbitrage(saved(0), static_cast<int>(kind), mode, false);
    return;
  }
  for (int i = 0; i < 8 && stks[i][0] != 255; ++i)
    if (GetStkInfo(saved(i))) AddOverlay(saved(i), mode != 0, false);
}

void TTechForm::KeepOverlays() {
  MVCDATA_16* data = PaneData();
  if (!data) return;
  for (auto& b : data->overlayStks) b[0] = 255;
  int i = 0;
  for (COverlappedStock* e = Overlays; e && i < 8; e = e->next, ++i) {
    uint8_t* b = data->overlayStks[i];
    b[0] = e->instrument.market;
    b[1] = e->instrument.kind;
    b[2] = static_cast<uint8_t>(e->instrument.code & 0xFF);
    b[3] = static_cast<uint8_t>(e->instrument.code >> 8);
  }
  const bool arbitrage = IsArbitrageList(Overlays);
  data->klineFlag1 = arbitrage ? 1 : 0;
  data->klineFlag2 = Overlays ? Overlays->flag : 0;
  if (arbitrage) data->klineSetting = static_cast<uint32_t>(OverlayPriceKind(*Overlays));
}

void TTechForm::RunPicker(bool arbitrage) {
  // One picker at a time for the whole program.
  if (ActiveInstrumentPicker) return;
  TSelStockDlg picker(this, static_cast<int>(Attr.blockId), arbitrage ? 2 : 1);
  picker.SelectInstrument(Attr.stk);
  ActiveInstrumentPicker = &picker;
  const bool showing = ModalDialogShowing;
  ModalDialogShowing = true;
  const bool ok = picker.ShowModal() == mrOk;
  ModalDialogShowing = showing;
  ActiveInstrumentPicker = nullptr;
  if (!ok || !picker.instrument.IsValid()) return;
  if (arbitrage)
    SetArbitrage(picker.instrument, picker.DataItem(), picker.ArbitrageKind(), true);
  else
    AddOverlay(picker.instrument, picker.RelativeAxis(), true);
}
