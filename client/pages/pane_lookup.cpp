/*
 * Picks panes by asking the caller's PaneAccess for view type and follow flag, so a pane is never
 * looked into here. FindChildByType is a plain search; BroadcastInstrument runs callbacks that may
 * change the page's list, so it walks a copy and checks each entry against the live list first.
 */
#include "client/pages/pane_lookup.h"

namespace {

bool InList(const EArray<TMultiViewChild*>& panes, const TMultiViewChild* p) {
  for (int i = 0; i < panes.GetCount(); ++i)
    if (panes.GetData()[i] == p) return true;
  return false;
}

bool IsFollowingChartOrText(uint16_t type) {
  return type == 0x1001 || type == 0x1002 || type == 0x2004;
}

}  // namespace

TMultiViewChild* FindChildByType(const EArray<TMultiViewChild*>& panes, TMultiViewChild* active,
                                 uint16_t typeCode, bool any, const PaneAccess& access) {
  auto fits = [&](const TMultiViewChild* p) {
    return p && access.viewType(p) == typeCode && (any || access.follows(p));
  };
  if (fits(active)) return active;
  for (int i = 0; i < panes.GetCount(); ++i)
    if (fits(panes.GetData()[i])) return panes.GetData()[i];
  return nullptr;
}

int BroadcastInstrument(const EArray<TMultiViewChild*>& panes, TMultiViewChild* zoomed,
                        bool zoomFirst, const PaneAccess& access,
                        const std::function<void(TMultiViewChild*)>& notify,
                        const std::function<void()>& holdPagingList,
                        const std::function<void(TMultiViewChild*)>& postZoom) {
  int result = 0;
  bool zoomSent = false;
  // A notified view may replace itself: walk a copy of the list as it was.
  const int count = panes.GetCount();
  EArray<TMultiViewChild*> snapshot(count > 0 ? count : 1);
  for (int i = 0; i < count; ++i) snapshot.Add(panes.GetData()[i]);
  for (int i = 0; i < count; ++i) {
    TMultiViewChild* p = snapshot.GetData()[i];
    // Compares addresses without touching the pane, so one closed by an earlier notify is skipped;
    // panes added meanwhile are not in the copy and get no call.
    if (!InList(panes, p)) continue;
    const uint16_t type = access.viewType(p);
    if (!IsFollowingChartOrText(type) || !access.follows(p)) continue;
    if (holdPagingList) holdPagingList();
    if (notify) notify(p);
    // The last one wins: chart then text gives 0, text then chart 1.
    result = type == 0x2004 ? 0 : 1;
    // With zoomed null the first notified pane qualifies.
    if (zoomFirst && !zoomSent && p != zoomed) {
      zoomSent = true;
      if (postZoom) postZoom(p);
    }
  }
  return result;
}
