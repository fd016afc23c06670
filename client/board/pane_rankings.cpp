#include "client/board/pane_rankings.h"

#include <cstdint>

#include "client/board/report.h"
#include "client/net/ranking_receivers.h"
#include "client/pages/multi_view_child.h"

namespace {

// The pane of the main page with this identity (and view type, when given), searched from the
// last pane to the first.
TMultiViewChild* FindPane(intptr_t requester, int viewType) {
  const EArray<TMultiViewChild*>& panes = MainFormPanes();
  for (int i = panes.GetCount() - 1; i >= 0; --i) {
    TMultiViewChild* pane = panes.GetAt(i);
    if (pane && pane->PaneSerial == requester && (viewType < 0 || pane->ViewType == viewType)) {
      return pane;
    }
  }
  return nullptr;
}

}  // namespace

void InstallRankingReceivers() {
  RankingReceivers& r = RankingReceiver();
  r.paneWindow = [](intptr_t requester) -> HWND {
    TMultiViewChild* pane = FindPane(requester, -1);
    return pane ? pane->PaneWindow() : nullptr;
  };
  r.repaintColumn21 = [](intptr_t requester) {
    if (auto* board = dynamic_cast<TReport*>(FindPane(requester, kViewQuoteBoard))) {
      board->RepaintColumn21();
    }
  };
}
