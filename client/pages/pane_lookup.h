// Finding panes of a page: by view type for an instrument and the instrument broadcast to
// following charts.
#pragma once

#include <cstdint>
#include <functional>

#include "client/foundation/earray.h"
#include "platform/win32/types.h"

class TMultiViewChild;

struct PaneAccess {
  std::function<uint16_t(const TMultiViewChild*)> viewType;
  std::function<bool(const TMultiViewChild*)> follows;
};

// The active pane when it shows typeCode (and follows, unless any); else the first such pane of
// the list; else null.
TMultiViewChild* FindChildByType(const EArray<TMultiViewChild*>& panes, TMultiViewChild* active,
                                 uint16_t typeCode, bool any, const PaneAccess& access);

// Notifies every following chart or text pane in list order (notify), raising the paging list's
// holder count once per pane (holdPagingList); with zoomFirst the first one that is not zoomed
// gets a posted zoom (postZoom). 1 when the last pane notified is a chart, else 0.
int BroadcastInstrument(const EArray<TMultiViewChild*>& panes, TMultiViewChild* zoomed,
                        bool zoomFirst, const PaneAccess& access,
                        const std::function<void(TMultiViewChild*)>& notify,
                        const std::function<void()>& holdPagingList,
                        const std::function<void(TMultiViewChild*)>& postZoom);
