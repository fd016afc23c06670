// What the charts ask of the main form: its drawing-tool palette and line button, its period
// buttons and view items, the test tools' average-price checks and its hint tip.
#include "client/chart/line_toolbox.h"
#include "client/foundation/tool_tip.h"
#include "client/mainframe/mframe.h"

namespace {

// The period item of each K-line period code, and the tool button of each (Cycle1..Cycle14).
TMenuItem* PeriodItem(const TMFrame& f, int period) {
  switch (period) {
    case 1: return f.N28;
    case 2: return f.N31;
    case 3: return f.N29;
    case 4: return f.MenuItem122;
    case 5: return f.MenuItem123;
    case 6: return f.MenuItem124;
    case 7: return f.MenuItem125;
    case 8: return f.MenuItem119;
    case 9: return f.MenuItem120;
    case 10: return f.MenuItem121;
    case 11: return f.N23;
    case 12: return f.N27;
    case 13: return f.N1201;
    case 14: return f.N241;
    default: return nullptr;
  }
}

constexpr int kCycleButtonOf[15] = {0, 6, 7, 12, 8, 9, 10, 11, 1, 2, 3, 4, 5, 13, 14};

}  // namespace

bool TMFrame::LineToolBoxShown() const { return LineToolBox && LineToolBox->Visible(); }

void TMFrame::RaiseLineButton() {
  if (LineBtn) LineBtn->SetDown(false);
}

int TMFrame::AveragePriceRule() const {
  if (!N84 || N84->Checked()) return -1;
  if (N86 && N86->Checked()) return 1;
  if (N87 && N87->Checked()) return 2;
  return 0;  // "累计笔数(&T)": the plain mean of the prices
}

void TMFrame::ReleaseCycleButtons(bool tickTrend) {
  if (CycleReport) CycleReport->SetDown(false);
  if (CycleTrend) CycleTrend->SetDown(!tickTrend);
  if (CycleTick) CycleTick->SetDown(tickTrend);
  for (TToolButton* b : CycleButtons)
    if (b) b->SetDown(false);
  for (int period = 1; period <= 14; ++period)
    if (TMenuItem* item = PeriodItem(*this, period)) item->SetChecked(false);
}

void TMFrame::PressCycle(int period) {
  if (period < 1 || period > 14) return;
  if (TMenuItem* item = PeriodItem(*this, period)) item->SetChecked(true);
  if (TToolButton* button = CycleButtons[kCycleButtonOf[period]]) button->SetDown(true);
  if (ToolBar1) ToolBar1->Invalidate();
}

void TMFrame::CheckAxisKind(int kind) {
  TMenuItem* items[3] = {V1, P1, L2};
  if (kind >= 0 && kind < 3 && items[kind]) items[kind]->SetChecked(true);
}

EToolTip* TMFrame::MadeHintTip() {
  if (!HandleAllocated()) return nullptr;
  if (!HintTip) HintTip = new EToolTip(Handle());
  return HintTip;
}

void TMFrame::HideHintTip() {
  if (HintTip) HintTip->Hide();
}
