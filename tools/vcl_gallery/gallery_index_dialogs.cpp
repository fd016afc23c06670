// The gallery's pages of the indicator dialogs: the manager over a small store in memory
// (--form index-manager), the parameter dialog of a daily chart (--form index-params) and the
// reference-line dialog (--form index-reflines).
#include <cstdio>

#include "client/formula/index_manager_dlg.h"
#include "client/formula/index_param_dlg.h"

namespace {

// Makes sample indicators on the heap and opens the three dialogs on them. The manager page works
// on the shared QxIndexManager, which FillStore fills before the dialog is created. The other two
// pages each keep an indicator of their own in a local static and do not touch that store. Every
// sample carries the same one-line formula, so only names, texts, flags, parameters and reference
// lines differ.
CQxIndex* Indicator(const char* name, const char* description, const char* usage, uint32_t flags) {
  auto* x = new CQxIndex;
  std::snprintf(x->name, sizeof x->name, "%s", name);
  std::snprintf(x->description, sizeof x->description, "%s", description);
  x->SetFormulaText("A:CLOSE;");
  x->SetUsage(usage);
  x->flags = flags;
  return x;
}

CQxIndexParam Param(const char* name, double minimum, double maximum, double value) {
  CQxIndexParam p{};
  std::snprintf(p.name, sizeof p.name, "%s", name);
  p.minimum = minimum;
  p.maximum = maximum;
  p.defaultValue = p.value = value;
  p.step = 1;
  return p;
}

CQxIndex* MovingAverages() {
  CQxIndex* ma = Indicator("MA", "均线", "收盘价的简单移动平均，周期 N1 至 N4。", kIndexSystem);
  ma->AddParam(Param("N1", 1, 250, 5));
  ma->AddParam(Param("N2", 1, 250, 10));
  ma->AddParam(Param("N3", 1, 250, 20));
  ma->AddParam(Param("N4", 1, 250, 60));
  return ma;
}

void FillStore() {
  // A store that already has a group is left alone, so opening the page again adds no duplicates.
  if (QxIndexManager.first) return;
  auto group = [](const char* name) {
    auto* g = new CQxIndexGroup;
    std::snprintf(g->name, sizeof g->name, "%s", name);
    QxIndexManager.AddGroup(g);
    return g;
  };
  CQxIndexGroup* trend = group("趋势指标");
  trend->Add(MovingAverages());
  trend->Add(Indicator("MACD", "指数平滑异同平均线", "DIF 上穿 DEA 为买入信号。", kIndexSystem));
  CQxIndexGroup* swing = group("超买超卖");
  swing->Add(Indicator("KDJ", "随机指标", "K 值大于 80 为超买，小于 20 为超卖。", kIndexSystem));
  swing->Add(Indicator("RSI", "相对强弱指标", "RSI 大于 70 为超买。", kIndexSystem));
  CQxIndexGroup* other = group("其它");
  other->Add(Indicator("MYLINE", "自编通道", "自编的价格通道。", kIndexPasswordProtected));
}

}  // namespace

TForm* CreateIndexManagerGallery() {
  FillStore();
  auto* form = new TIndexManagerDlg(Application);
  form->TreeView1->FullExpand();
  for (TTreeNode* n = form->TreeView1->Items()->GetFirstNode(); n; n = n->GetNext()) {
    // Nodes are matched by the object they point to, not by caption. GetNext also descends into
    // child nodes, so the indicators below the groups are reached.
    if (n->Data == QxIndexManager.first->first) form->TreeView1->SetSelected(n);
  }
  return form;
}

TForm* CreateIndexParamGallery() {
  // Made on the first call and kept, so each later dialog gets the same object.
  static CQxIndex* ma = MovingAverages();
  return new TIndexParamDlg(ma, Application, 8);
}

TForm* CreateIndexRefLineGallery() {
  // The lambda runs once, so reopening the page does not add the four lines again.
  static CQxIndex* x = [] {
    CQxIndex* k = Indicator("KDJ", "随机指标", "", 0);
    k->AddRefLine(20, 0);
    k->AddRefLine(50, 0);
    k->AddRefLine(80, 0);
    k->AddRefLine(-2.5, 1);
    return k;
  }();
  return new TIndexRefLineDlg(x, Application);
}
