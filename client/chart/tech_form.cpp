#include "client/chart/tech_form.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/chart/drawn_line.h"
#include "client/formula/evaluator.h"
#include "client/formula/index_params.h"
#include "client/formula/index_store.h"
#include "client/formula/indicator_def.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/market/data_agent.h"
#include "client/market/market_lookup.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_data.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

bool KLineSettingsRead = false;
int KLineMaOnK = 1;
int KLineReverseSub = 1;

namespace {

constexpr int kClrFont = 5;

// The indicators that right 20 grants.
bool NeedsRight20(const char* name) {
  return strcasecmp(name, "JZBD") == 0 || strcasecmp(name, "JZGZ") == 0 ||
         strcasecmp(name, "JZSP") == 0;
}

void ReadSharedSettings() {
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  LoadKLineDisplaySettings();
  KLineMaOnK = store->GetInt(kClrFont, "Parameter", "MaOnK", 1);
}

bool SameStk(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.code == b.code; }

// Default colours along a whole chain, from slot 3 on.
void AssignChainColors(CQxIndex* chain) {
  int slot = 3;
  for (CQxIndex* p = chain; p; p = p->next) slot = p->AssignLineColors(slot);
}

CQxIndex* Last(CQxIndex* chain) {
  while (chain && chain->next) chain = chain->next;
  return chain;
}

}  // namespace

const char* KLinePeriodName(int cycle, int count, char* buffer, int size) {
  static const char* const kNames[15] = {"即时", "1分", "3分", nullptr, "5分", "15分", "30分",
                                         "60分", "日线", "周线", "月线", "季线", nullptr,
                                         "120分", "240分"};
  if (cycle == kCycleMinN) {
    std::snprintf(buffer, size, "%d分", count);
  } else if (cycle == kCycleDayN) {
    std::snprintf(buffer, size, "%d天", count);
  } else {
    const char* name = cycle >= 0 && cycle < 15 ? kNames[cycle] : nullptr;
    std::snprintf(buffer, size, "%s", name ? name : "");
  }
  return buffer;
}

TTechForm::TTechForm(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                     ViewHistory* history, PaneNode* node)
    : TDrawView(container, attr, paneData, history, node, kViewKLine) {
  if (!attr) InitDefaultViewAttr(kViewKLine, &Attr);
  Attr.viewType = kViewKLine;
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  Layout.zoomLevel = ClampZoomLevel(store->GetInt(kClrFont, "Parameter", "ZoomLevel", kKLineDefaultZoom));
  if (!KLineSettingsRead) {
    KLineSettingsRead = true;
    KLineReverseSub = store->GetInt(kClrFont, "Parameter", "ReverseSub", 1);
    ReadSharedSettings();
  }
  Series.cycle = Attr.cycle ? Attr.cycle : static_cast<int>(kCycleDay);
  Series.cycleN = Attr.cycleCountOrFirstRow > 0 ? Attr.cycleCountOrFirstRow : 1;
  Layout.property = Attr.property;
  MakeDataWindow();
  MakePeriodMenu();
  MakeBarTable();
  MakeLinePopup();
  BuildPanes(paneData);
  RestoreSavedOverlays(paneData);
  AssignOverlayColours();
  // Nothing is painted or laid out before the first show.
  OnPaint = nullptr;
  OnResize = nullptr;
  // The table was shown when the pane was saved.
  if ((Attr.modeBits & 0x02) && !DrawGrid1->Visible()) {
    DrawGrid1->SetRowCount(2);
    DrawGrid1->SetVisible(true);
  }
  MakeChartMenus();
  UpdateHotkeyText();
  SetKeyPreview(true);
  OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyDown(s, key, shift); };
  OnKeyUp = [this](TObject* s, WORD& key, TShiftState shift) { FormKeyUp(s, key, shift); };
}

TTechForm::~TTechForm() {
  // Closed during a drag: the pointer is free again.
  if (SplitterDrag || ZoneSelecting || LinePointerHeld) ClipCursorToRect(this, nullptr);
  if (HandleAllocated()) {
    COverlappedStock::CancelRequests(Overlays, Handle());
    Series.ReleaseAgents(Handle());
  }
  delete Overlays;
  Overlays = nullptr;
  for (CQxIndex*& head : PaneIndex) {
    delete head;
    head = nullptr;
  }
  ChartBitmap.Destroy();
  for (uint32_t i = 0; i < LineCount; ++i) delete Lines[i];
  LineCount = 0;
}

bool TTechForm::LoadIndicator(CQxIndex* indicator, const char* name) {
  if (!name || !name[0] || !QxIndexManager.CopyByName(name, indicator)) return false;
  CQxIndex::LoadParamOverrides(indicator, Series.cycle);
  return true;
}

void TTechForm::BuildPanes(const MVCDATA_16* data) {
  // The pane data holds the panes; 0 counts as one, more than six as six. Pane data that names
  // no indicator at all (a pane that held only a board) leaves the record's defaults.
  const bool saved = data && (data->indicatorCount != 0 || data->indicators[0][0] != 0);
  const uint32_t count = saved ? data->indicatorCount : Attr.indicatorCount;
  const int panes = ClampPaneCount(static_cast<int>(count));
  Attr.indicatorCount = static_cast<uint32_t>(panes);
  if (saved)
    for (int i = 0; i < kKLineMaxPanes; ++i)
      std::memcpy(Attr.indicators[i], data->indicators[i], sizeof data->indicators[i]);
  SelectedPane = panes >= 2 ? panes - 1 : 0;
  for (int i = 0; i < panes; ++i) {
    char* name = Attr.indicators[i];
    name[kViewNameSize - 1] = 0;
    const char* fallback = i == 0 ? "K" : "VOL";
    if (NeedsRight20(name) && !HasRight(20)) std::snprintf(name, kViewNameSize, "%s", fallback);
    PaneIndex[i] = new CQxIndex;
    if (!LoadIndicator(PaneIndex[i], name)) {
      std::snprintf(name, kViewNameSize, "%s", fallback);
      LoadIndicator(PaneIndex[i], name);
    }
    if (i == 0 && data && data->overlayStks[0][0] == 255) {
      for (const auto& extra : data->overlayIndicators) {
        char n[17] = {};
        std::memcpy(n, extra, 16);
        if (!n[0]) break;
        auto* indicator = new CQxIndex;
        if (!LoadIndicator(indicator, n)) {
          delete indicator;
          continue;
        }
        Last(PaneIndex[0])->next = indicator;
      }
    }
    AssignChainColors(PaneIndex[i]);
  }
  // Moving averages over the candles, unless the chain carries them already.
  if (KLineMaOnK && strcasecmp(Attr.indicators[0], "K") == 0) {
    bool hasMa = false;
    for (CQxIndex* p = PaneIndex[0]; p; p = p->next) hasMa |= strcasecmp(p->name, "MA") == 0;
    if (!hasMa) {
      auto* ma = new CQxIndex;
      if (LoadIndicator(ma, "MA")) {
        Last(PaneIndex[0])->next = ma;
        AssignChainColors(PaneIndex[0]);
      } else {
        delete ma;
      }
    }
  }
  if (data && data->paneHeights[0] != 0)
    Layout.SetSavedShares(panes, data->paneHeights);
  else
    Layout.SetPaneCount(panes);
}

int TTechForm::SeriesKind() const {
  int kind = 7;
  uint32_t period = 1;
  CycleToAgentKind(Series.cycle, Series.cycleN, &kind, &period);
  return kind;
}

uint32_t TTechForm::SeriesPeriod() const {
  int kind = 7;
  uint32_t period = 1;
  CycleToAgentKind(Series.cycle, Series.cycleN, &kind, &period);
  return period;
}

void TTechForm::Evaluate(CQxIndex* indicator, bool chain, bool incremental) {
  if (!indicator || !indicator->name[0]) return;
  ++Evaluations;
  // An incremental pass writes from two bars before the end it reached (indicators needing full
  // passes keep theirs); a full pass writes every bar.
  for (const CQxIndex* p = indicator; p; p = chain ? p->next : nullptr)
    if (!incremental || !(p->flags & kIndexFullRecalc))
      OutputsFreshFrom = std::min<uint32_t>(OutputsFreshFrom, incremental && p->computedCount > 2 ? p->computedCount - 2 : 0);
  CalculateIndicator(indicator, HandleAllocated() ? Handle() : nullptr, Series.formulaCode,
                     SeriesKind(), static_cast<int>(SeriesPeriod()), Series.stkInfo, Series.bars,
                     static_cast<uint32_t>(std::max(Series.barCount, 0)), chain, incremental);
}

void TTechForm::EvaluateOverlay(COverlappedStock* e, bool incremental) {
  if (!e || !e->indicator || !e->indicator->name[0]) return;
  int n = 0;
  const KLINEREC* bars = KLineSeries::AgentBars(e->agentA, &n);
  ++Evaluations;
  CalculateIndicator(e->indicator, HandleAllocated() ? Handle() : nullptr, e->code, SeriesKind(),
                     static_cast<int>(SeriesPeriod()), e->record, bars,
                     static_cast<uint32_t>(std::max(n, 0)), false, incremental);
}

void TTechForm::LoadAll(bool resetView, int historyMode) {
  Series.LoadSeries(Overlays, resetView, historyMode, HandleAllocated() ? Handle() : nullptr);
  // The lines are those of the instrument, period and pane indicators: loaded again when any
  // of them changed.
  const LineFileKey key = LineKey();
  std::string loadedFor = key.market + "|" + key.code + "|" + std::to_string(key.period);
  for (int k = 0; k < static_cast<int>(Attr.indicatorCount) && k < kKLineMaxPanes; ++k)
    if (PaneIndex[k]) loadedFor += "|" + std::string(PaneIndex[k]->name, strnlen(PaneIndex[k]->name, sizeof PaneIndex[k]->name));
  if (loadedFor == LinesLoadedFor) return;
  const bool sameInstrument = LinesLoadedFor.compare(0, key.market.size() + key.code.size() + 2,
                                                     key.market + "|" + key.code + "|") == 0;
  LinesLoadedFor = loadedFor;
  LoadLines();
  if (!sameInstrument) LoadRefLines();
}

void TTechForm::OpenAgents() {
  Series.OpenSeriesAgents(0, Attr.stk, Overlays, true, Handle(), BigVolThreshold);
  TrendAgent = Series.trendAgent;
  ShortTickAgent = Series.recentTickAgent;
  FullTickAgent = Series.tickAgent;
}

void TTechForm::Redraw() {
  if (!Loaded) return;
  DrawChart();
  Repaint(0);
}

void TTechForm::AfterCreate() {
  TDrawView::AfterCreate();
  OnPaint = [this](TObject* s) { FormPaint(s); };
  Series.LoadWeights(Attr.stk, reinterpret_cast<intptr_t>(this));
  OpenAgents();
  LoadAll(true, 0);
  RecalcIndicators(nullptr, false);
  Loaded = true;
  OnResize = [this](TObject* s) { FormResize(s); };
  OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) {
    TDrawView::FormMouseMove(s, sh, x, y);
    FormMouseMove(s, sh, x, y);
  };
  OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseDown(s, b, sh, x, y); };
  OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { FormMouseUp(s, b, sh, x, y); };
  FormResize(this);
  MsgPagePaint(this);
}

void TTechForm::EscapeKey() {
  if (BarTableShown()) {
    HideBarTable();
  } else if (CrossHairOn || Panel2->Visible()) {
    SetCrossHair(false);
    Panel2->SetVisible(false);
  } else if (Overlays) {
    if (IsArbitrageList(Overlays)) {
      CancelArbitrage();
    } else {
      RemoveOverlays(Series, Layout, Overlays, HandleAllocated() ? Handle() : nullptr);
      KeepOverlays();
      Redraw();
      if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
    }
  } else if (HWND page = ContainerWindow()) {
    PostMessageA(page, UM_PANE_BACK, 0, PaneIdentity());
  }
}

void TTechForm::FormResize(TObject* Sender) {
  TDrawView::FormResize(Sender);
  if (BarTableShown() && SecondCmdBox && SecondCmdBox->hwnd) ShowWindow(SecondCmdBox->hwnd, SW_HIDE);
  const bool side = Panel1->Visible();
  const int sideWidth = side ? Panel1->Width() : 0;
  if (side && Panel1->Align() == alLeft) Layout.property |= kKLineSidePanelLeft;
  Layout.Layout(ClientWidth(), ClientHeight(), side, sideWidth);
  ChartRect = Layout.chartRect;
  AimChartBitmap();
  PlaceDataWindow();
  DrawChart();
  Repaint(0);
}

void TTechForm::SetBarWidthLevel(int level) {
  // A level beyond the table is ignored, not taken as the default.
  if (level < 0 || level >= kKLineZoomLevels || level == Layout.zoomLevel) return;
  Layout.zoomLevel = level;
  if (!Loaded) return;
  DrawChart();
  Repaint(0);
}

void TTechForm::ApplySkin() {
  ReadSharedSettings();
  TDrawView::ApplySkin();
  ColourDataWindow();
  if (DrawGrid1) DrawGrid1->SetColor(static_cast<TColor>(ColorTable[0]));
  for (int i = 0; i < static_cast<int>(Attr.indicatorCount) && i < kKLineMaxPanes; ++i)
    if (PaneIndex[i]) AssignChainColors(PaneIndex[i]);
  AssignOverlayColours();
  if (Loaded) FormResize(this);
}

// ---- Indicator passes -------------------------------------------------------------------------

void TTechForm::RecalcIndicators(const STKPTR* stk, bool incremental) {
  const int panes = static_cast<int>(Attr.indicatorCount);
  const bool mainOne = !stk || SameStk(*stk, Attr.stk);
  CQxIndex* main = PaneIndex[0];
  if (IsArbitrageList(Overlays)) {
    if (!stk || SameStk(*stk, Attr.stk) || SameStk(*stk, Overlays->instrument)) {
      ++Evaluations;
      CalcArbitrage(main, HandleAllocated() ? Handle() : nullptr, Series, *Overlays, &ArbRanges);
    }
  } else {
    if (main) {
      if (mainOne) {
        Evaluate(main, false, incremental);
        if (!Overlays && !incremental)
          for (CQxIndex* p = main->next; p; p = p->next) Evaluate(p, false, incremental);
      } else {
        if (main->ReferencesStock(*stk, false)) Evaluate(main, false, incremental);
        if (!Overlays && !incremental)
          for (CQxIndex* p = main->next; p; p = p->next)
            if (p->ReferencesStock(*stk, false)) Evaluate(p, false, incremental);
      }
    }
    if (!stk || !SameStk(*stk, Attr.stk)) {
      for (COverlappedStock* e = Overlays; e; e = e->next) {
        if (!e->indicator || !e->indicator->name[0]) continue;
        if (stk && !SameStk(*stk, e->instrument)) continue;
        EvaluateOverlay(e, incremental);
      }
    }
  }
  if (incremental) return;
  for (int k = 1; k < panes && k < kKLineMaxPanes; ++k) {
    if (!PaneIndex[k]) continue;
    if (stk && !SameStk(*stk, Attr.stk)) {
      for (CQxIndex* p = PaneIndex[k]; p; p = p->next)
        if (p->ReferencesStock(*stk, false)) Evaluate(p, false, false);
    } else {
      Evaluate(PaneIndex[k], true, false);
    }
  }
}

bool TTechForm::RunDeferredPasses() {
  const int before = Evaluations;
  const int panes = static_cast<int>(Attr.indicatorCount);
  if (PendingQuickCalc) {
    PendingQuickCalc = false;
    if (!Overlays && PaneIndex[0])
      for (CQxIndex* p = PaneIndex[0]->next; p; p = p->next) Evaluate(p, false, true);
    for (int k = 1; k < panes && k < kKLineMaxPanes; ++k) Evaluate(PaneIndex[k], true, true);
  }
  if (PendingFullCalc) {
    PendingFullCalc = false;
    const auto full = [](const CQxIndex* p) { return p && (p->flags & kIndexFullRecalc) != 0; };
    if (!IsArbitrageList(Overlays) && PaneIndex[0]) {
      if (full(PaneIndex[0])) Evaluate(PaneIndex[0], false, false);
      if (Overlays) {
        for (COverlappedStock* e = Overlays; e; e = e->next) {
          if (!full(e->indicator)) continue;
          EvaluateOverlay(e, false);
        }
      } else {
        for (CQxIndex* p = PaneIndex[0]->next; p; p = p->next)
          if (full(p)) Evaluate(p, false, false);
      }
    }
    for (int k = 1; k < panes && k < kKLineMaxPanes; ++k)
      for (CQxIndex* p = PaneIndex[k]; p; p = p->next)
        if (full(p)) Evaluate(p, false, false);
  }
  if (Evaluations == before) return false;
  if (ChartBitmapMoved() || !DrawIncremental()) {
    DrawChart();
    Repaint(0);
  }
  return true;
}

void TTechForm::OnAgentData(WPARAM progress, LPARAM agent) {
  if (progress != 0 && progress != 100) {
    SetLoadProgress(static_cast<int>(progress));
    return;
  }
  LoadProgress = 100;
  const int id = static_cast<int>(agent);
  if (id == FullTickAgent || (FullTickAgent < 0 && id == ShortTickAgent)) {
    StringGrid1->Invalidate();
    LayoutDetailGrid(progress == 100);
    if (ChartBitmap.bitmap) {
      HDC dc = CreateCompatibleDC(nullptr);
      HGDIOBJ old = ChartBitmap.SelectInto(dc);
      DrawQuoteStrip(dc);
      ChartBitmap.Deselect(old);
      DeleteDC(dc);
      Repaint(0);
    }
    return;
  }
  if (id == TrendAgent) {
    MsgPagePaint(this);
    return;
  }
  const bool live = progress == 0;
  if (live) PendingQuickCalc = true;
  if (live) PendingFullCalc = true;
  LoadAll(false, 2);
  if (id == Series.mainAgent) {
    RecalcIndicators(&Attr.stk, live);
    UpdateInfoPanel();
  } else {
    for (COverlappedStock* e = Overlays; e; e = e->next) {
      if (e->agentA != id && e->agentB != id) continue;
      RecalcIndicators(&e->instrument, live);
      break;
    }
  }
  // A quote that moved only the newest bars redraws those; anything else is drawn once, at the
  // next paint, however many quotes come first.
  if (live) {
    if (ChartBitmapMoved() || !DrawIncremental()) {
      ChartStale = true;
      Repaint(0);
    }
    return;
  }
  DrawChart();
  Repaint(0);
}

void TTechForm::OnIndexParamChanged(WPARAM, LPARAM cycle) {
  if (IsArbitrageList(Overlays)) return;
  if (cycle != 0 && cycle != Series.cycle) return;
  const int panes = static_cast<int>(Attr.indicatorCount);
  for (int k = 0; k < panes && k < kKLineMaxPanes; ++k) {
    if (!PaneIndex[k]) continue;
    CQxIndex::LoadParamOverrides(PaneIndex[k], Series.cycle);
    Evaluate(PaneIndex[k], true, false);
  }
  for (COverlappedStock* e = Overlays; e; e = e->next) {
    if (!e->indicator) continue;
    CQxIndex::LoadParamOverrides(e->indicator, Series.cycle);
    EvaluateOverlay(e, false);
  }
  DrawChart();
  Repaint(0);
}

// ---- The view protocol ------------------------------------------------------------------------

int TTechForm::OnNotify(int code, STKPTR stk, int param, intptr_t extra) {
  switch (code) {
    case kNotifyQuote:
      TDrawView::OnNotify(code, stk, param, extra);
      break;
    case kNotifyShowInstrument: {
      if (SameStk(stk, Attr.stk)) break;
      TakeInstrument(stk, param, extra);
      if (!Loaded) break;
      LoadInstrumentSettings();
      Series.LoadWeights(Attr.stk, reinterpret_cast<intptr_t>(this));
      OpenAgents();
      LoadAll(true, 0);
      RecalcIndicators(&Attr.stk, false);
      DrawChart();
      Repaint(0);
      InstrumentShown();
      break;
    }
    case kNotifySecondTick:
      if (param == 3) {
        RunDeferredPasses();
      } else if (param == 0 && HandleAllocated()) {
        PostMessageA(Handle(), WM_KEYDOWN, VK_NEXT, 0);
        PostMessageA(Handle(), WM_KEYUP, VK_NEXT, 0);
      }
      break;
    case 14:
      if (SameStk(stk, Attr.stk) && Loaded) {
        DrawChart();
        Repaint(0);
      }
      break;
    case kNotifyZoom:
      if (HandleAllocated()) {
        const WPARAM key = param == 1 ? VK_UP : VK_DOWN;
        PostMessageA(Handle(), WM_KEYDOWN, key, 0);
        PostMessageA(Handle(), WM_KEYUP, key, 0);
      }
      break;
    case kNotifyMarketData17:
      if (SameStk(stk, Attr.stk) && Loaded) {
        Series.LoadWeights(Attr.stk, reinterpret_cast<intptr_t>(this));
        LoadAll(false, 2);
        RecalcIndicators(nullptr, false);
        DrawChart();
        Repaint(0);
        UpdateInfoPanel();
      }
      break;
    default:
      break;
  }
  return 0;
}

void TTechForm::CollectSubscription(EArray<STKMS>* set) {
  TDrawView::CollectSubscription(set);
  if (!set) return;
  const auto add = [set](const STKPTR& p) {
    if (set->GetCount() >= 256 || !p.IsValid() || !HasMarketRight(p.market, p.kind)) return;
    const STKMS item = STKMS::FromStkptr(p);
    for (int i = 0; i < set->GetCount(); ++i)
      if (set->GetAt(i) == item) return;
    set->Add(item);
  };
  add(Attr.stk);
  for (COverlappedStock* e = Overlays; e; e = e->next) add(e->instrument);
}

void TTechForm::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_RBUTTONUP: {
      Activate();
      bool handled = false;
      FormContextPopup(this, POINT{static_cast<int16_t>(LOWORD(m.LParam)), static_cast<int16_t>(HIWORD(m.LParam))},
                       handled);
      m.Result = 0;
      return;
    }
    case UM_AGENT_DATA:
      if (Loaded) OnAgentData(m.WParam, m.LParam);
      m.Result = 0;
      return;
    case UM_INDEX_CHANGED:
      OnIndexChanged(reinterpret_cast<const char*>(m.WParam));
      m.Result = 0;
      return;
    case UM_TOGGLE_INFO_PANEL:
      N5Click(this);
      TDrawView::WndProc(m);
      return;
    case UM_PERIOD_MENU:
      ShowPeriodMenu(m.LParam);
      m.Result = 0;
      return;
    case UM_ZONE_CHANGED:
      OnZoneChanged(m.WParam, m.LParam);
      TDrawView::WndProc(m);
      return;
    case WM_MOUSELEAVE:
      OnMouseLeft();
      m.Result = 0;
      return;
    case kMouseHoverMessage:
      OnMouseHover(static_cast<int16_t>(LOWORD(m.LParam)), static_cast<int16_t>(HIWORD(m.LParam)));
      m.Result = 0;
      return;
    case WM_TIMER:
      if (OnHoverTimer(m.WParam)) {
        m.Result = 0;
        return;
      }
      TDrawView::WndProc(m);
      return;
    case WM_LBUTTONDBLCLK:
      OnLeftDoubleClick(m.WParam, m.LParam);
      m.Result = 0;
      return;
    case UM_INDEX_PARAM_CHANGED:
      OnIndexParamChanged(m.WParam, m.LParam);
      m.Result = 0;
      return;
    default:
      TDrawView::WndProc(m);
  }
}

namespace {
TChildView* MakeTechForm(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                         ViewHistory* history, PaneNode* node, int) {
  return new TTechForm(container, attr, paneData, history, node);
}
}  // namespace

void RegisterKLineView() { RegisterViewFactory(kViewKLine, &MakeTechForm); }
