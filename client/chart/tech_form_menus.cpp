// The K-line view's own items of the chart popup (overlays, arbitrage, the line tools, the
// analysis submenu with the main axis, axis reversal, the indicator commands and the store's
// indicator list, ex-rights and the pane count), the indicator popup, their preparation before
// they show, and the view's cursors.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/chart/chart_commands.h"
#include "client/chart/line_toolbox.h"
#include "client/chart/tech_form.h"
#include "client/chart/zone_stat_dialog.h"
#include "client/formula/index_params.h"
#include "client/formula/index_store.h"
#include "client/formula/indicator_def.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "platform/win32/window.h"

namespace {

// The indicator a pane-count command gives pane n - 1 when it adds it.
constexpr const char* kPaneDefaults[kKLineMaxPanes + 1] = {nullptr, "K", "VOL", "MACD", "AMOUNT", "RSI", "DMA"};

TMenuItem* Item(TComponent* owner, TMenuItem* parent, int index, const char* name, const char* caption,
                std::function<void(TObject*)> click = nullptr, int tag = 0) {
  auto* m = new TMenuItem(owner);
  m->Name = name;
  m->SetCaption(caption);
  m->Tag = tag;
  m->OnClick = std::move(click);
  if (index < 0)
    parent->Add(m);
  else
    parent->Insert(index, m);
  return m;
}

void Separator(TComponent* owner, TMenuItem* parent, int index = -1) {
  auto* m = new TMenuItem(owner);
  m->SetCaption("-");
  if (index < 0)
    parent->Add(m);
  else
    parent->Insert(index, m);
}

}  // namespace

// The chart base's menu adapted: the overlay, arbitrage, statistics and line-tool items before
// its analysis submenu, which takes the axis, reversal and indicator commands around the base's
// parameter item; the period menu and the ex-rights items after it; two more pane counts.
void TTechForm::MakeChartMenus() {
  TMenuItem* top = PopupMenu1->Items();
  int at = top->IndexOf(Nanaly);
  N29 = Item(PopupMenu1, top, at++, "N29", "商品叠加      Ctrl+O", [this](TObject*) { RunPicker(false); });
  D1 = Item(PopupMenu1, top, at++, "D1", "叠加坐标(&D)");
  const auto overlayAxis = [this](TObject* s) {
    if (auto* c = dynamic_cast<TComponent*>(s)) RunChartCommand(ChartCommand::kOverlayScale, static_cast<int>(c->Tag));
  };
  R1 = Item(PopupMenu1, D1, -1, "R1", "相对坐标(&R)", overlayAxis, 0);
  R2 = Item(PopupMenu1, D1, -1, "R2", "绝对坐标(&A)", overlayAxis, 1);
  N20 = Item(PopupMenu1, top, at++, "N20", "套利分析      Ctrl+A", [this](TObject*) { RunPicker(true); });
  NZoneStat = Item(PopupMenu1, top, at++, "NZoneStat", "区间统计(&Q)", [this](TObject*) { NZoneStatClick(); });
  NLine = Item(PopupMenu1, top, at++, "NLine", "画线工具      Alt+F12", [this](TObject*) {
    if (MainFormPort* main = MainForm()) main->ClickLineButton();
  });
  Separator(PopupMenu1, top, at++);

  int a = Nanaly->IndexOf(N3);
  C1 = Item(PopupMenu1, Nanaly, a++, "C1", "主图坐标(&C)");
  const auto axis = [this](TObject* s) {
    auto* c = dynamic_cast<TMenuItem*>(s);
    if (!c) return;
    RunChartCommand(ChartCommand::kAxisKind, static_cast<int>(c->Tag));
    TMenuItem* items[3] = {V1, P1, L1};
    if (AxisKind == c->Tag) items[AxisKind]->SetChecked(true);
  };
  V1 = Item(PopupMenu1, C1, -1, "V1", "数值坐标(&V)", axis, 0);
  P1 = Item(PopupMenu1, C1, -1, "P1", "百分比坐标(&P)", axis, 1);
  L1 = Item(PopupMenu1, C1, -1, "L1", "对数坐标(&L)", axis, 2);
  L1->SetVisible(false);
  for (TMenuItem* m : {V1, P1, L1}) m->SetRadioItem(true);
  N36 = Item(PopupMenu1, Nanaly, a++, "N36", "坐标反转(&E)");
  N37 = Item(PopupMenu1, N36, -1, "N37", "启用          Ctrl+R",
             [this](TObject*) { RunChartCommand(ChartCommand::kReverseAxis, 0); });
  N39 = Item(PopupMenu1, N36, -1, "N39", "反转副图(&S)",
             [this](TObject*) { RunChartCommand(ChartCommand::kReverseSubCharts, 0); });
  EraseIdx = Item(PopupMenu1, Nanaly, a++, "EraseIdx", "删除指标(&D)", [this](TObject*) { EraseIdxClick(); });
  // The base's parameter item is the indicator-parameter command here.
  N3->SetCaption("指标参数(&P)");
  N3->SetEnabled(true);
  N3->OnClick = [this](TObject*) { N3Click(); };
  R3 = Item(PopupMenu1, Nanaly, -1, "R3", "参考线(&R)", [this](TObject*) { R3Click(); });
  N30 = Item(PopupMenu1, Nanaly, -1, "N30", "指标管理      Ctrl+F", [this](TObject*) { N30Click(); });
  Separator(PopupMenu1, Nanaly);
  AnalysisListStart = Nanaly->Count();

  const auto exRights = [this](TObject* s) {
    auto* c = dynamic_cast<TMenuItem*>(s);
    if (!c) return;
    c->SetChecked(true);
    SetExRights(static_cast<int>(c->Tag));
  };
  at = top->IndexOf(N1) + 1;
  N25 = Item(PopupMenu1, top, at++, "N25", "不除权(&R)", exRights, 0);
  N27 = Item(PopupMenu1, top, at++, "N27", "前复权      Ctrl+V", exRights, 1);
  N28 = Item(PopupMenu1, top, at++, "N28", "后复权      Ctrl+B", exRights, 2);
  for (TMenuItem* m : {N25, N27, N28}) m->SetRadioItem(true);

  PaneItems[1] = N7;
  PaneItems[2] = N8;
  PaneItems[3] = N9;
  PaneItems[4] = N10;
  PaneItems[5] = N18 = Item(PopupMenu1, N6, -1, "N18", "五图组合(&5)", nullptr, 5);
  PaneItems[6] = N19 = Item(PopupMenu1, N6, -1, "N19", "六图组合(&6)", nullptr, 6);
  for (int n = 1; n <= kKLineMaxPanes; ++n) {
    PaneItems[n]->Tag = n;
    PaneItems[n]->SetGroupIndex(1);
    PaneItems[n]->SetRadioItem(true);
    PaneItems[n]->OnClick = [this, n](TObject*) { N7Click(n); };
  }

  // A click on the bar table activates the pane; the right button opens the view's popup.
  DrawGrid1->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
    Activate();
    if (button != mbRight) return;
    POINT p{x, y};
    if (DrawGrid1->HandleAllocated()) ::ClientToScreen(DrawGrid1->Handle(), &p);
    PopupMenuAt(p.x, p.y);
  };

  PopupMenu2 = new TPopupMenu(this);
  PopupMenu2->AutoPopup = false;
  TMenuItem* second = PopupMenu2->Items();
  D2 = Item(PopupMenu2, second, -1, "D2", "删除指标(&D)", [this](TObject*) { EraseIdxClick(); });
  P2 = Item(PopupMenu2, second, -1, "P2", "指标参数(&P)", [this](TObject*) { N3Click(); });
  F1 = Item(PopupMenu2, second, -1, "F1", "修改公式(&F)", [this](TObject*) { F1Click(); });
}

void TTechForm::PopupMenu1Popup(TObject* Sender) {
  TDrawView::PopupMenu1Popup(Sender);
  const bool table = BarTableShown();
  Nanaly->SetVisible(!table);
  N6->SetVisible(!table);
  if (!table) CheckPeriodItem();
  // Delete is offered for a selected indicator other than the main chart itself.
  CQxIndex* selected = SelectedIndicator(true);
  EraseIdx->SetVisible(selected && selected != PaneIndex[0]);
  const bool overlays = Overlays && !IsArbitrageList(Overlays);
  // Range statistics are offered only without overlays, as for a dragged zone.
  NZoneStat->SetVisible(Overlays == nullptr);
  D1->SetVisible(overlays);
  if (overlays) (Overlays->flag ? R1 : R2)->SetChecked(true);
  if (overlays) (Overlays->flag ? R2 : R1)->SetChecked(false);
  NLine->SetChecked(MainForm() && MainForm()->LineToolBoxShown());
  P1->SetVisible(!IsArbitrageList(Overlays));
  TMenuItem* axes[3] = {V1, P1, L1};
  for (int i = 0; i < 3; ++i) axes[i]->SetChecked(i == AxisKind);
  N37->SetChecked(AxisReversed);
  N39->SetChecked(KLineReverseSub != 0);
  const int mode = Series.exRights == ExRightsMode::kForward ? 1 : Series.exRights == ExRightsMode::kBackward ? 2 : 0;
  (mode == 1 ? N27 : mode == 2 ? N28 : N25)->SetChecked(true);
  const int panes = static_cast<int>(Attr.indicatorCount);
  if (panes >= 1 && panes <= kKLineMaxPanes) PaneItems[panes]->SetChecked(true);
  RebuildIndicatorList();
}

void TTechForm::NZoneStatClick() { ShowKLineZoneStats(this); }

void TTechForm::SidePanelToggled() {
  if (Loaded) FormResize(this);
}

void TTechForm::PopupMenuAt(int x, int y) {
  if (SelectedIndicator(true)) {
    PopupMenu2->Popup(x, y);
    return;
  }
  PopupMenu1->Popup(x, y);
}

void TTechForm::N7Click(int n) {
  if (n < 1 || n > kKLineMaxPanes) return;
  PaneItems[n]->SetChecked(true);
  const int count = std::min(static_cast<int>(Attr.indicatorCount), kKLineMaxPanes);
  if (n < count) {
    for (int k = n; k < count; ++k) {
      DeletePaneLines(k);
      delete PaneIndex[k];
      PaneIndex[k] = nullptr;
      std::memset(Attr.indicators[k], 0, sizeof Attr.indicators[k]);
    }
    SaveLines();
  } else {
    for (int k = count; k < n; ++k) {
      const char* name = kPaneDefaults[k + 1];
      std::snprintf(Attr.indicators[k], sizeof Attr.indicators[k], "%s", name);
      delete PaneIndex[k];
      PaneIndex[k] = new CQxIndex;
      if (QxIndexManager.CopyByName(name, PaneIndex[k])) {
        CQxIndex::LoadParamOverrides(PaneIndex[k], Series.cycle);
        if (Loaded) Evaluate(PaneIndex[k], true, false);
      }
      int slot = 3;
      for (CQxIndex* p = PaneIndex[k]; p; p = p->next) slot = p->AssignLineColors(slot);
    }
  }
  Attr.indicatorCount = static_cast<uint32_t>(n);
  // New panes show the lines kept for their indicators.
  if (n > count && Loaded) LoadLines();
  if ((SelectedPane == 0 && n > 1) || SelectedPane >= n) SelectedPane = n - 1;
  // The default shares, also for the current count again.
  Layout.SetPaneCount(n);
  if (!Loaded) return;
  ChartRect = RECT{};
  Layout.chartRect = RECT{};
  FormResize(this);
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

void TTechForm::SetCursorIndex(int index) {
  // 0 arrow, 1 drawing, 2 over a line, 3 moving a line, 4 pane boundary, 5 deleting a line,
  // 6 over an anchor, 7 time strip, 8 after the keys moved the cross-hair.
  static constexpr TCursor kCursors[9] = {crDefault, crCross,   crHandPoint, crSizeAll, crSizeNS,
                                          crNo,      crSizeAll, crSizeWE,    crArrow};
  if (index < 0 || index > 8) index = 0;
  CursorIndex = index;
  SetCursor(kCursors[index]);
}
