#include "client/pages/multi_view_child.h"

#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_messages.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

int32_t PaneSerialCounter = 1;

namespace {
TMultiViewMain* g_mainContainer = nullptr;
}  // namespace

TMultiViewChild::TMultiViewChild(TMultiViewMain* container, PaneNode* node, ViewHistory* history,
                                 MVCDATA_16* paneData)
    : PaneSerial(PaneSerialCounter), Node(node), container_(container) {
  PaneSerialCounter += 16;
  history_ = history;
  if (!history_) {
    history_ = new ViewHistory(20);
    ownsHistory_ = true;
  }
  paneData_ = paneData;
  if (!paneData_) {
    paneData_ = new MVCDATA_16();
    FillNewPaneData(paneData_);
    ownsPaneData_ = true;
  }
  Follow = paneData_->follow != 0;
  Attr.LoadProperty();
  paneData_->property = Attr.property;
  Attr.viewType = 0;
  if (container_) container_->panes.Add(this);
}

TMultiViewChild::~TMultiViewChild() {
  cmdBox_.reset();
  // The list's lifetime follows the pane that holds it.
  if (ViewKeepsPagingList(Attr.viewType) && Attr.pagingList) {
    ReleasePagingList(Attr.pagingList);
    Attr.pagingList = nullptr;
  }
  if (ownsHistory_) delete history_;
  if (ownsPaneData_) delete paneData_;
  if (!container_) return;
  EArray<TMultiViewChild*>& panes = container_->panes;
  for (int i = 0; i < panes.GetCount(); ++i) {
    if (panes.GetAt(i) == this) {
      panes.RemoveAt(i, 1);
      break;
    }
  }
}

void TMultiViewChild::HandOverHistoryAndData() {
  ownsHistory_ = false;
  ownsPaneData_ = false;
}

HWND TMultiViewChild::ContainerWindow() const {
  return container_ ? container_->PageHandle() : nullptr;
}

void TMultiViewChild::ApplySkin() {
  if (cmdBox_) {
    cmdBox_->UpdateColors();
    cmdBox_->Redraw();
  }
  if (HWND w = PaneWindow()) InvalidateRect(w, nullptr, TRUE);
}

void TMultiViewChild::Activate() {
  if (container_ && !Active) container_->SetActiveChild(this);
}

void TMultiViewChild::OnFirstShown() {
  if (Shown) return;
  Shown = true;
  AfterCreate();
  if (MFrame && MFrame->HandleAllocated()) PostMessageA(MFrame->Handle(), UM_RESUBSCRIBE, 0, 0);
}

void TMultiViewChild::PlaceCommandBox() {
  if (!cmdBox_) return;
  RECT client = {0, 0, 0, 0};
  if (HWND w = PaneWindow()) GetClientRect(w, &client);
  cmdBox_->MoveTo(client.right - cmdBox_->totalWidth, client.top + 1);
}

void TMultiViewChild::MakeCommandBox(const int32_t* codes, int count) {
  cmdBox_ = std::make_unique<TMVCmdBox>(this, codes, count);
  cmdBox_->UpdateColors();
  cmdBox_->Redraw();
}

void TMultiViewChild::DestroyCommandBox() { cmdBox_.reset(); }

TMultiViewChild* FindPaneByIdentity(const TMultiViewMain* container, LPARAM identity) {
  if (!container || identity == 0) return nullptr;
  for (int i = 0; i < container->panes.GetCount(); ++i) {
    TMultiViewChild* pane = container->panes.GetAt(i);
    if (pane && pane->PaneIdentity() == identity) return pane;
  }
  return nullptr;
}

TMultiViewMain* GetMainViewContainer() { return g_mainContainer; }
void SetMainViewContainer(TMultiViewMain* container) { g_mainContainer = container; }

const EArray<TMultiViewChild*>& MainFormPanes() {
  static const EArray<TMultiViewChild*> none(1);
  return g_mainContainer ? g_mainContainer->panes : none;
}
