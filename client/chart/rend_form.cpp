// The intraday view's frame: construction, the pane layout, the chart agents and their
// notifications, the redraw timer, the title row and the data reload.
#include "client/board/display_settings.h"
#include "client/chart/rend_form.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/chart/kline_series.h"
#include "client/formula/index_params.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/normal_clnt.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_message_ids.h"
#include "client/pages/view_attr.h"
#include "platform/win32/files.h"
#include "platform/win32/input.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

constexpr int kTrendAgentKind = 3, kRecentTickKind = 2, kFullTickKind = 1;
constexpr DWORD kReloadQuietMs = 2000;

// One remembered reload for every intraday view.
struct LastReload {
  STKPTR stk;
  DWORD at = 0;
  bool any = false;
} lastReload;

bool IsType10_40_120(const STKPTR& p) {
  const STKINFO* info = GetStkInfo(p);
  const TMarketData* m = info ? GetMarketData(p.market) : nullptr;
  return m && m->IsType10_40_120(info->typeIndex) != 0;
}

TChildView* MakeIntraday(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                         ViewHistory* history, PaneNode* node, int) {
  return new TRendForm(container, attr, paneData, history, node);
}

}  // namespace

void ForgetIntradayReloadForTesting() { lastReload = LastReload{}; }

void RegisterIntradayView() {
  RegisterViewFactory(kViewIntraday, &MakeIntraday);
  // The page's tick/minute switch and a recalled day go to the view itself.
  TMultiViewMain::TrendCalls.toggleMode = [](TMultiViewChild* pane) {
    if (auto* view = dynamic_cast<TRendForm*>(pane))
      view->N16Click(nullptr);
    else if (pane)
      pane->Attr.modeBits ^= kViewModeTick;
  };
  TMultiViewMain::TrendCalls.loadRecallDay = [](TMultiViewChild* pane, WPARAM packedDay) {
    auto* view = dynamic_cast<TRendForm*>(pane);
    if (!view || packedDay == 0) return;
    DateTimeRec day;
    day.FromPacked(static_cast<PackedTime>(packedDay));
    day.ClearTime();
    view->LoadRecallDay(day);
  };
}

// ---- Construction ------------------------------------------------------------------------------

TRendForm::TRendForm(TMultiViewMain* container, const VIEW_ATTR_15* attr, MVCDATA_16* paneData,
                     ViewHistory* history, PaneNode* node)
    : TDrawView(container, attr, paneData, history, node, kViewIntraday), ModeBits(Attr.modeBits) {
  MultiTrend.SetView(this);
  PriceVolumeManyPanes = true;
  if (WatchPage) WatchPage->SetWidth(60);
  MakeWatchLabels();

  // The base's items, bound to this view's own switches.
  N7->OnClick = [this](TObject* s) { N7Click(s); };
  N8->OnClick = [this](TObject* s) { N7Click(s); };
  N9->SetVisible(false);
  N10->SetVisible(false);
  Nanaly->SetVisible(false);
  prt->SetVisible(true);
  Tickfm->Tag = 0;
  Tickfm->OnClick = [this](TObject* s) { N16Click(s); };
  Minfm->OnClick = [this](TObject* s) { N16Click(s); };
  N5->OnClick = [this](TObject* s) { N5Click(s); };
  H1 = new TMenuItem(this);
  H1->SetCaption("历史回忆(&H)");
  static const char* const kRecall[11] = {"当日走势(&1)", "最近2日(&2)", "最近3日(&3)", "最近4日(&4)",
                                          "最近5日(&5)", "最近6日(&6)", "最近7日(&7)", "最近8日(&8)",
                                          "最近9日(&9)", "最近10日(&0)", "选择日期(&D)"};
  for (int tag = 0; tag < 11; ++tag) {
    auto* item = new TMenuItem(this);
    item->SetCaption(kRecall[tag]);
    item->Tag = tag;
    item->OnClick = [this, tag](TObject*) { RecallHistory(tag); };
    H1->Add(item);
  }
  NProperty->OnClick = [this](TObject*) { NPropertyClick(); };
  PopupMenu1->Items()->Insert(0, H1);
  MakeOverlayItems();

  // A stored 0 is the default of two panes; the view holds two at most, so 3 and 4 are taken
  // as 2, and anything larger is not a count this view wrote.
  const uint32_t stored = PaneData() ? PaneData()->trendPaneCount : 0;
  PaneCount = stored == 0 ? 2 : stored > 4 ? 1 : std::min<uint32_t>(stored, 2);
  if (PaneCount == 1) {
    PaneRatios[0] = 1.0;
    PaneRatios[1] = 0;
    N7->SetChecked(true);
    if (stored <= 4) {
      MultiTrend.SetPriceRatio(1.0f);
      SetPriceAreaRatio(1.0f);
      TickTrend.priceRatio = 1.0f;
    }
  } else {
    PaneRatios[0] = 0.7;
    PaneRatios[1] = 0.3;
    N8->SetChecked(true);
    MultiTrend.SetPriceRatio(0.7f);
    SetPriceAreaRatio(0.7f);
    TickTrend.priceRatio = 0.7f;
  }
  TickTrend.showAvgLine = (Attr.property & 0x400) == 0;

  if (IsType10_40_120(Attr.stk)) ModeBits = 0;
  if (ModeBits & kTrendModeTickTrend) ModeBits = (ModeBits & ~kTrendModeTickTrend) | kTrendModeTickAfterShow;

  Timer1 = new TTimer(this);
  Timer1->SetInterval(250);
  Timer1->OnTimer = [this](TObject* s) { Timer1Timer(s); };
  OnClose = [this](TObject* s, TCloseAction& a) { TrendFormClose(s, a); };
  ApplySkin();
  UpdateHotkeyText();
}

TRendForm::~TRendForm() {
  DropOverlays();
  if (OffscreenBitmap) DeleteObject(OffscreenBitmap);
  OffscreenBitmap = nullptr;
  for (HBITMAP& b : TagBitmaps) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
}

void TRendForm::OnActivate() {
  // The board it replaced had the keys.
  if (HWND w = PaneWindow()) ::SetFocus(w);
}

HWND TRendForm::Window() const {
  return const_cast<TRendForm*>(this)->HandleAllocated() ? const_cast<TRendForm*>(this)->Handle() : nullptr;
}

// ---- First show ------------------------------------------------------------------------------

void TRendForm::AfterCreate() {
  TDrawView::AfterCreate();
  OnPaint = [this](TObject* s) { TrendFormPaint(s); };
  OpenAgents(0);
  OnResize = [this](TObject* s) { TrendFormResize(s); };
  TrendFormResize(this);
  if (!LayoutTrend()) return;
  shown_ = true;
  RedrawAll(true);
  MsgPage->Invalidate();
  PriceVolume->Invalidate();
  OnKeyDown = [this](TObject* s, WORD& key, TShiftState shift) { TrendFormKeyDown(s, key, shift); };
  OnKeyUp = [this](TObject* s, WORD& key, TShiftState shift) { TrendFormKeyUp(s, key, shift); };
  OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { TrendFormMouseDown(s, b, sh, x, y); };
  OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { TrendFormMouseMove(s, sh, x, y); };
  OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { TrendFormMouseUp(s, b, sh, x, y); };
  OnDblClick = [this](TObject* s) { TrendFormDblClick(s); };
  // A click on the read-out panel only activates the pane.
  if (WatchPage) WatchPage->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };
  if (ModeBits & kTrendModeTickAfterShow) {
    ModeBits &= ~kTrendModeTickAfterShow;
    if (HWND c = ContainerWindow()) PostMessageA(c, UM_PANE_SHOW_TICK, 0, PaneIdentity());
  }
}

// ---- Layout ----------------------------------------------------------------------------------

void TRendForm::TrendFormResize(TObject* sender) {
  TDrawView::FormResize(sender);
  if (ModeBits & (kTrendModeTickList | kTrendModeDistribution))
    if (TMVCmdBox* box = CommandBox(); box && box->hwnd) ShowWindow(box->hwnd, SW_HIDE);
  const bool panel = Panel1->Visible();
  const int panelWidth = panel ? Panel1->Width() : 0;
  const bool left = panel && (Attr.property & 4);
  ChartRect = {left ? panelWidth : 0, 0, left ? ClientWidth() : ClientWidth() - panelWidth,
               ClientHeight()};
  const int height = ChartRect.bottom - ChartRect.top;
  int y = ChartRect.top + kTrendTitleHeight;
  for (int i = 0; i < PaneCount; ++i) {
    int bottom = ChartRect.bottom - kTrendAxisHeight;
    if (i < PaneCount - 1)
      bottom = y + static_cast<int>((height - kTrendTitleHeight - kTrendAxisHeight) * PaneRatios[i]);
    PaneRects[i] = {ChartRect.left, y, ChartRect.right, bottom};
    y = bottom;
  }
  if (OffscreenBitmap) DeleteObject(OffscreenBitmap);
  OffscreenBitmap = nullptr;
  if (HandleAllocated() && ChartRect.right > 0 && ChartRect.bottom > 0) {
    HDC dc = GetDC(Handle());
    OffscreenBitmap = CreateCompatibleBitmap(dc, ChartRect.right, ChartRect.bottom);
    ReleaseDC(Handle(), dc);
  }
  if (WatchPage) WatchPage->SetLeft(ChartRect.left + 1);
  if (TickTrend.followMode) TickTrend.firstTick = -1;
  if (shown_) RedrawAll(false);
}

void TRendForm::TrendFormPaint(TObject*) {
  if (!OffscreenBitmap || !HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, OffscreenBitmap);
  BitBlt(dc, ChartRect.left, ChartRect.top, ChartRect.right - ChartRect.left,
         ChartRect.bottom - ChartRect.top, mem, ChartRect.left, ChartRect.top, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(Handle(), dc);
}

void TRendForm::TrendFormClose(TObject* sender, TCloseAction& action) {
  Timer1->SetEnabled(false);
  DropOverlays();
  TDrawView::FormClose(sender, action);
  if (OffscreenBitmap) DeleteObject(OffscreenBitmap);
  OffscreenBitmap = nullptr;
  for (HBITMAP& b : TagBitmaps) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
}

// ---- Chart agents ------------------------------------------------------------------------------

void TRendForm::OpenAgents(int mode) {
  LoadInstrumentSettings();
  if (mode == 1) {
    for (int agent : {TrendAgent, ShortTickAgent, FullTickAgent})
      if (agent >= 0) CDataAgent::Reload(agent);
    for (COverlappedStock* e = Overlays; e; e = e->next)
      if (e->agentB >= 0) CDataAgent::Reload(e->agentB);
    return;
  }
  const STKINFO* info = GetStkInfo(Attr.stk);
  if (!info || !HandleAllocated()) return;
  std::snprintf(CodeText, sizeof CodeText, "%s", info->code);
  const intptr_t window = reinterpret_cast<intptr_t>(Handle());
  if (TrendAgent >= 0) CDataAgent::Release(TrendAgent, window, 0);
  TrendAgent = CDataAgent::Open(Attr.stk, kTrendAgentKind, 0, window, 0);
  for (COverlappedStock* e = Overlays; e; e = e->next) {
    if (e->agentB >= 0) CDataAgent::Release(e->agentB, window, 0);
    e->agentB = CDataAgent::Open(e->instrument, kTrendAgentKind, 0, window, 0);
  }
  if (ShortTickAgent >= 0) CDataAgent::Release(ShortTickAgent, window, 0);
  ShortTickAgent = CDataAgent::Open(Attr.stk, kRecentTickKind, 0, window, 0);
  if (FullTickAgent >= 0) CDataAgent::Release(FullTickAgent, window, 0);
  FullTickAgent = -1;
  if (BigVolThreshold > 1 || (ModeBits & (kTrendModeTickList | kTrendModeDistribution | kTrendModeTickTrend)))
    FullTickAgent = CDataAgent::Open(Attr.stk, kFullTickKind, 0, window, 0);
  // The tick trend follows the newest tick of the full series.
  TickTrend.firstTick = -1;
  const void* ticks = nullptr;
  int tickCount = 0;
  if (FullTickAgent >= 0) CDataAgent::GetSeries(FullTickAgent, &ticks, &tickCount);
  TickTrend.SetTicks(static_cast<const TICKREC*>(ticks), tickCount, Attr, Window());
  StringGrid1->Invalidate();
  LayoutDetailGrid(true);
  PriceVolume->Invalidate();
}

void TRendForm::ReloadToday() {
  if (TrendAgent < 0) return;
  const void* records = nullptr;
  int count = 0;
  CDataAgent::GetSeries(TrendAgent, &records, &count);
  MultiTrend.LoadToday(static_cast<const TRENDREC*>(records), count, Attr);
}

void TRendForm::LoadHistory(_TickData& day) {
  // A day missing from the local store is asked of the server under the pane's identity.
  const int tag = static_cast<int>(PaneIdentity());
  LoadHistoryDaySeries(day, Attr.stk, -1, tag, Window());
  int slot = 0;
  for (COverlappedStock* e = Overlays; e && slot < kOverlaySlots; e = e->next, ++slot) {
    if (!day.overlayRecords[slot]) continue;
    day.overlayStk[slot] = e->instrument;
    LoadHistoryOverlay(day, e->instrument, slot, tag);
  }
}

// ---- Window procedure --------------------------------------------------------------------------

void TRendForm::NPropertyClick() { RunViewOptionsDialog(this, Attr.stk, 2, ViewType); }

void TRendForm::WndProc(TMessage& m) {
  if (m.Msg == WM_RBUTTONUP) {
    OpenMenuOnRightClick(m);
    return;
  }
  if (m.Msg == WM_MOUSELEAVE) {
    PointerLeft();
    m.Result = 0;
    return;
  }
  if (m.Msg == UM_TOGGLE_INFO_PANEL) {
    N5Click(nullptr);
    m.Result = 0;
    return;
  }
  if (m.Msg == UM_AGENT_DATA) {
    const int code = static_cast<int>(m.WParam);
    const int agent = static_cast<int>(m.LParam);
    m.Result = 0;
    if (code != kAgentPushed && code != kAgentReloaded) {
      SetLoadPercent(code);
      return;
    }
    LoadPercent = 100;
    if (agent == FullTickAgent || (FullTickAgent < 0 && agent == ShortTickAgent)) {
      StringGrid1->Invalidate();
      LayoutDetailGrid(code == kAgentReloaded);
      PriceVolume->Invalidate();
    }
    if (code == kAgentReloaded) TickTrend.firstTick = -1;
    if (agent == TrendAgent) {
      MsgPage->Invalidate();
      PriceVolume->Invalidate();
    }
    if (ModeBits & kTrendModeTickList)
      RedrawAll(true);
    else
      RedrawPending = true;
    return;
  }
  TDrawView::WndProc(m);
}

void TRendForm::Timer1Timer(TObject*) {
  if (!RedrawPending || OverlayBusy) return;
  // Cleared first: a redraw that drops the overlays asks for the next one itself.
  RedrawPending = false;
  RedrawAll(true);
}

// ---- Data reload -------------------------------------------------------------------------------

void TRendForm::ReloadData() {
  const DWORD now = GetTickCount();
  if (lastReload.any && lastReload.stk.AsInt() == Attr.stk.AsInt() && now - lastReload.at < kReloadQuietMs)
    return;
  lastReload.stk = Attr.stk;
  lastReload.at = now;
  lastReload.any = true;
  if (!GetNormalClnt()) return;
  // The names come from the server's tables: only sound ones make a path to delete.
  const TMarketData* market = GetMarketData(Attr.stk.market);
  const STKINFO* info = GetStkInfo(Attr.stk);
  if (market && info) {
    static const struct {
      const char* sub;
      const char* suffix;
    } kFiles[] = {{"tick", ".tk1"}, {"htrend", ".ot4"}, {"trend", ".tr4"}, {"tick", ".nt2"}};
    for (const auto& f : kFiles) {
      std::string path;
      if (MakeStrictDataPath(*market, info->code, f.sub, f.suffix, path) == DataPathState::kFound)
        DeleteFileA(path.c_str());
    }
  }
  TickTrend.firstTick = -1;
  OpenAgents(1);
  // Recalled days are read again too.
  for (_TickData* day : MultiTrend.days)
    if (day->isHistory) LoadHistory(*day);
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 1, 0);
  if (shown_) RedrawAll(true);
}

// ---- Title row ---------------------------------------------------------------------------------

void TRendForm::SetLoadPercent(int percent) {
  if (percent == LoadPercent) return;
  LoadPercent = percent;
  if (percent != 100 && HandleAllocated()) {
    HDC dc = GetDC(Handle());
    DrawLoadProgress(dc);
    ReleaseDC(Handle(), dc);
  }
  if (Panel2 && Panel2->Visible()) SetTickListTitle(percent);
  if (Panel3 && Panel3->Visible()) SetDistributionTitle(percent);
}
