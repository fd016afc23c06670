// The K-line view's periods and the commands the main form sends to the active chart: the
// period buttons and items, the count of the any-N periods, ex-rights, the main chart's scale,
// the side panel, the data reload, indicators placed by name and stepped through the store.
#include <strings.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/board/report.h"
#include "client/chart/chart_commands.h"
#include "client/chart/tech_form.h"
#include "client/formula/index_manager_dlg.h"
#include "client/formula/index_params.h"
#include "client/formula/index_store.h"
#include "client/formula/indicator_def.h"
#include "client/formula/input_text_dlg.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/market/market_lookup.h"
#include "client/net/user_rights.h"
#include "client/pages/pane_hooks.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

namespace {

constexpr int kSettingFile = 4;
constexpr int kClrFont = 5;

bool RunCountDialog(const char* caption, const char* prompt, std::string& text) {
  TInputTextDlg dialog(MainForm() ? MainForm()->DialogOwner() : nullptr);
  dialog.Setup(caption, prompt, nullptr, TInputTextDlg::kPlain, 10);
  dialog.Edit1->SetText(text.c_str());
  bool ok;
  {
    ModalDialogScope modal;
    ok = dialog.ShowModal() == mrOk;
  }
  if (ok) text = dialog.Edit1->Text().c_str();
  return ok;
}

// A count typed in the dialog: a decimal number from 1 that fits an int, else 0.
int ParseCount(const std::string& text) {
  if (text.empty()) return 0;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end == text.c_str() || *end != 0 || v < 1 || v > INT_MAX) return 0;
  return static_cast<int>(v);
}

bool Eligible(const CQxIndex* p) { return (p->flags & 3) == 0; }

}  // namespace

std::function<bool(const char* caption, const char* prompt, std::string& text)> KLineCountPrompt =
    RunCountDialog;

void TTechForm::ResetCycleButtons() {
  CallHook(PaneHooksOf().resetCycleButtons);
  CheckPeriodItem();
  if (MainFormPort* main = MainForm()) main->PressCycle(Series.cycle);
}

void TTechForm::ChangePeriod(int period) {
  if (period < 1 || period > 14) return;
  const bool counted = period == kCycleMinN || period == kCycleDayN;
  if (period == Series.cycle && !counted) return;
  int count = Series.cycleN;
  if (counted) {
    const bool minutes = period == kCycleMinN;
    const char* key = minutes ? "LastAnyMin" : "LastAnyDay";
    ConfigureMgr* store = ConfigureMgr::GetInstance();
    std::string text = std::to_string(store->GetInt(kSettingFile, "Parameter", key, 1));
    const bool ok = KLineCountPrompt &&
                    KLineCountPrompt(minutes ? "任意分钟技术分析" : "任意天技术分析",
                                     minutes ? "请输入分钟数:" : "请输入天数:", text);
    count = ok ? ParseCount(text) : 0;
    if (count < 1) {
      ResetCycleButtons();
      return;
    }
    store->SetInt(kSettingFile, "Parameter", key, count);
  }
  Series.cycle = period;
  Series.cycleN = count;
  Attr.cycle = static_cast<uint8_t>(period);
  if (counted) Attr.cycleCountOrFirstRow = static_cast<decltype(Attr.cycleCountOrFirstRow)>(count);
  const int panes = static_cast<int>(Attr.indicatorCount);
  for (int k = 0; k < panes && k < kKLineMaxPanes; ++k)
    if (PaneIndex[k]) CQxIndex::LoadParamOverrides(PaneIndex[k], period);
  for (COverlappedStock* e = Overlays; e; e = e->next)
    if (e->indicator) CQxIndex::LoadParamOverrides(e->indicator, period);
  if (!Loaded) return;
  OpenAgents();
  LoadAll(true, 0);
  RecalcIndicators(nullptr, false);
  ResetCycleButtons();
  Redraw();
}

void TTechForm::SetExRights(int mode) {
  const ExRightsMode wanted = mode == 1   ? ExRightsMode::kForward
                              : mode == 2 ? ExRightsMode::kBackward
                                          : ExRightsMode::kNone;
  if (wanted == Series.exRights) return;
  Series.exRights = wanted;
  if (!Loaded) return;
  LoadAll(false, 2);
  RecalcIndicators(nullptr, false);
  Redraw();
  UpdateInfoPanel();
}

void TTechForm::RunChartCommand(ChartCommand command, int arg) {
  switch (command) {
    case ChartCommand::kAdjust:
      SetExRights(arg);
      break;
    case ChartCommand::kReverseAxis:
      AxisReversed = !AxisReversed;
      Redraw();
      break;
    case ChartCommand::kReverseSubCharts: {
      KLineReverseSub = !KLineReverseSub;
      ConfigureMgr::GetInstance()->SetInt(kClrFont, "Parameter", "ReverseSub", KLineReverseSub ? 1 : 0);
      if (!AxisReversed && KLineReverseSub) {
        if (MessageBoxA(HandleAllocated() ? Handle() : nullptr, "坐标反转尚未启用。是否现在启用？  ",
                        "提示", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) == IDYES) {
          AxisReversed = true;
          Redraw();
        }
      } else if (AxisReversed) {
        Redraw();
      }
      break;
    }
    case ChartCommand::kAxisKind:
      if (arg < 0 || arg > 2) break;
      // Percent has no meaning against an arbitrage leg.
      if (arg == 1 && IsArbitrageList(Overlays)) break;
      AxisKind = arg;
      if (MainFormPort* main = MainForm()) main->CheckAxisKind(arg);
      Redraw();
      break;
    case ChartCommand::kOverlayScale: {
      // arg 0 relative, 1 absolute; only a change of the head's flag counts.
      if (!Overlays || IsArbitrageList(Overlays)) break;
      const uint8_t relative = arg == 0 ? 1 : 0;
      if (Overlays->flag == relative) break;
      for (COverlappedStock* e = Overlays; e; e = e->next) e->flag = relative;
      Redraw();
      break;
    }
    case ChartCommand::kInfoWindow:
      N5Click(this);
      break;
    case ChartCommand::kReloadData:
      ReloadData();
      break;
    case ChartCommand::kOverlay:
      RunPicker(false);
      break;
    case ChartCommand::kArbitrage:
      RunPicker(true);
      break;
    case ChartCommand::kIndicatorManager:
      N30Click();
      break;
    case ChartCommand::kIndicatorParams:
      N3Click();
      break;
    case ChartCommand::kReferenceLines:
      R3Click();
      break;
    case ChartCommand::kDrawingLineMenu:
      if (NLine) NLine->SetChecked(arg != 0);
      DrawingLineMenuChecked = arg != 0;
      break;
    case ChartCommand::kAddToBlock:
      if (BLOCKINFO* block = TBlockGroup::GetBlock(arg); block && block->members && GetStkInfo(Attr.stk))
        AddInstrumentToBlock(block, Attr.stk);
      break;
    case ChartCommand::kLineTool:
      if (MainFormPort* main = MainForm()) main->ClickLineButton();
      break;
    case ChartCommand::kDeleteAllLines:
      DeleteAllLines();
      break;
    case ChartCommand::kSpiralCalendar:
      SpiralCalendarOn = arg != 0;
      Repaint(0);
      break;
    default:
      break;
  }
}

int TTechForm::ChartStateOf(ChartState state) {
  int overlays = 0;
  for (COverlappedStock* e = Overlays; e; e = e->next) ++overlays;
  const bool arbitrage = IsArbitrageList(Overlays);
  switch (state) {
    case ChartState::kAdjust:
      return Series.exRights == ExRightsMode::kForward ? 1 : Series.exRights == ExRightsMode::kBackward ? 2 : 0;
    case ChartState::kHasOverlaySet:
      return Overlays ? 1 : 0;
    case ChartState::kOverlayCount:
      return arbitrage ? 0 : overlays;
    case ChartState::kOverlayAbsolute:
      return Overlays && !arbitrage && Overlays->flag == 0 ? 1 : 0;
    case ChartState::kAxisReversed:
      return AxisReversed ? 1 : 0;
    case ChartState::kSubChartsReversed:
      return KLineReverseSub ? 1 : 0;
    default:
      return 0;
  }
}

void TTechForm::ReloadData() {
  if (!Loaded || !HandleAllocated()) return;
  if (!Series.ReloadData(Overlays, Handle(), BigVolThreshold)) return;
  TrendAgent = Series.trendAgent;
  ShortTickAgent = Series.recentTickAgent;
  FullTickAgent = Series.tickAgent;
  RecalcIndicators(nullptr, false);
  Redraw();
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 1, 0);
}

void TTechForm::AddIndicator(const char* name, int recompute) {
  const CQxIndex* stored = name && name[0] ? QxIndexManager.Find(name) : nullptr;
  if (!stored) return;
  if ((strcasecmp(name, "JZBD") == 0 || strcasecmp(name, "JZGZ") == 0 || strcasecmp(name, "JZSP") == 0) &&
      !HasRight(20)) {
    MessageBoxA(HandleAllocated() ? Handle() : nullptr, "您没有使用此指标的权限。  ", "警告",
                MB_OK | MB_ICONWARNING | MB_TOPMOST);
    return;
  }
  const bool compute = recompute != 0 && Loaded;
  const auto colour = [](CQxIndex* chain) {
    int slot = 3;
    for (CQxIndex* p = chain; p; p = p->next) slot = p->AssignLineColors(slot);
  };
  // Refills the first indicator of a chain, keeping the rest.
  const auto refill = [&](CQxIndex* head, const char* n) {
    CQxIndex* rest = head->next;
    head->next = nullptr;
    QxIndexManager.CopyByName(n, head);
    CQxIndex::LoadParamOverrides(head, Series.cycle);
    if (compute) Evaluate(head, false, false);
    head->next = rest;
    colour(head);
  };
  // Lines are kept by their pane's first indicator: a pane that shows another one takes that
  // indicator's lines (the old ones are in the file already).
  const auto reloadLines = [this] {
    if (Loaded) LoadLines();
  };
  const uint32_t placement = stored->flags & 3;
  if (placement == 1) {
    CQxIndex* main = PaneIndex[0];
    if (!main) return;
    bool present = false;
    for (CQxIndex* p = main->next; p; p = p->next) present |= strcasecmp(p->name, name) == 0;
    if (!present) {
      if (strcasecmp(name, "MA") == 0 && strcasecmp(main->name, "K") == 0 && !KLineMaOnK) {
        KLineMaOnK = 1;
        ConfigureMgr::GetInstance()->SetInt(kClrFont, "Parameter", "MaOnK", 1);
      }
      auto* added = new CQxIndex;
      if (QxIndexManager.CopyByName(name, added)) {
        CQxIndex::LoadParamOverrides(added, Series.cycle);
        CQxIndex* last = main;
        while (last->next) last = last->next;
        last->next = added;
        if (compute) Evaluate(added, false, false);
        colour(main);
        if (compute) Redraw();
      } else {
        delete added;
      }
    }
  } else if (placement == 2) {
    if (!IsArbitrageList(Overlays) && PaneIndex[0] && strcasecmp(Attr.indicators[0], name) != 0) {
      std::snprintf(Attr.indicators[0], sizeof Attr.indicators[0], "%s", name);
      refill(PaneIndex[0], name);
      if (KLineMaOnK && strcasecmp(name, "K") == 0) AddIndicator("MA", recompute);
      for (COverlappedStock* e = Overlays; e; e = e->next) {
        if (!e->indicator) continue;
        QxIndexManager.CopyByName(name, e->indicator);
        CQxIndex::LoadParamOverrides(e->indicator, Series.cycle);
      }
      AssignOverlayColours();
      reloadLines();
      if (compute) {
        RecalcIndicators(nullptr, false);
        Redraw();
      }
    }
  } else if (SelectedPane == 0) {
    std::snprintf(Attr.indicators[1], sizeof Attr.indicators[1], "%s", name);
    delete PaneIndex[1];
    PaneIndex[1] = new CQxIndex;
    QxIndexManager.CopyByName(name, PaneIndex[1]);
    CQxIndex::LoadParamOverrides(PaneIndex[1], Series.cycle);
    if (compute) Evaluate(PaneIndex[1], true, false);
    colour(PaneIndex[1]);
    Attr.indicatorCount = 2;
    SelectedPane = 1;
    Layout.SetPaneCount(2);
    const double shares[2] = {0.6, 0.4};
    for (int i = 0; i < 2; ++i) Layout.paneShares[i] = Layout.paneShares[kKLineMaxPanes + i] = shares[i];
    reloadLines();
    if (Loaded) {
      ChartRect = RECT{};
      Layout.chartRect = RECT{};
      FormResize(this);
    }
  } else if (CQxIndex* head = PaneIndex[SelectedPane]; head && strcasecmp(head->name, name) != 0) {
    std::snprintf(Attr.indicators[SelectedPane], sizeof Attr.indicators[SelectedPane], "%s", name);
    refill(head, name);
    reloadLines();
    if (compute) Redraw();
  }
  if (HWND main = MainFormWindow()) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
}

void TTechForm::StepSubIndicator(bool forward) {
  if (Attr.indicatorCount < 2 || SelectedPane < 1 || !PaneIndex[SelectedPane]) return;
  const char* current = PaneIndex[SelectedPane]->name;
  const CQxIndex* firstEligible = nullptr;
  const CQxIndex* lastEligible = nullptr;
  const CQxIndex* before = nullptr;  // the eligible one met last before the current one
  const CQxIndex* after = nullptr;   // the first eligible one after it
  bool found = false, seenBefore = false;
  for (unsigned i = 0;; ++i) {
    const CQxIndex* p = QxIndexManager.GetByIndex(i);
    if (!p) break;
    if (!Eligible(p)) continue;
    if (!firstEligible) firstEligible = p;
    lastEligible = p;
    if (!found && strcasecmp(p->name, current) == 0) {
      found = true;
      seenBefore = before != nullptr;
      continue;
    }
    if (!found) before = p;
    else if (!after) after = p;
  }
  const CQxIndex* target = nullptr;
  if (forward)
    target = found ? (after ? after : firstEligible) : nullptr;
  else
    target = found && seenBefore ? before : lastEligible;
  if (!target) return;
  char name[kIndexNameSize + 1] = {};
  std::memcpy(name, target->name, kIndexNameSize);
  AddIndicator(name, 1);
}

void TTechForm::ShowDetailPage(int code) {
  switch (code) {
    case 28: case 29:
      if (Loaded) ShowBarTable();
      break;
    case 77: case 78: StepSubIndicator(false); break;
    case 79: case 80: StepSubIndicator(true); break;
    default: break;
  }
}
