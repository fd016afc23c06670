#include "client/pages/multi_view_child.h"

int32_t PaneSerialCounter = 1;

namespace {
TMultiViewMain* g_mainContainer = nullptr;
}  // namespace

TMultiViewChild::TMultiViewChild(TMultiViewMain* container)
    : PaneSerial(PaneSerialCounter), container_(container) {
  PaneSerialCounter += 16;
  if (container_) container_->panes.Add(this);
}

TMultiViewChild::~TMultiViewChild() {
  if (!container_) return;
  EArray<TMultiViewChild*>& panes = container_->panes;
  for (int i = panes.GetCount() - 1; i >= 0; --i) {
    if (panes.GetAt(i) == this) {
      panes.RemoveAt(i, 1);
      break;
    }
  }
}

TMultiViewMain* GetMainViewContainer() { return g_mainContainer; }
void SetMainViewContainer(TMultiViewMain* container) { g_mainContainer = container; }

const EArray<TMultiViewChild*>& MainFormPanes() {
  static const EArray<TMultiViewChild*> none(1);
  return g_mainContainer ? g_mainContainer->panes : none;
}
