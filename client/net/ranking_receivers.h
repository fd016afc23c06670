// Where the reply dispatcher hands a ranking result meant for a pane of the main page. The panes
// live in rooms above the links; the main form fills these when it is made. Unset, a result for a
// pane finds none.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/win32/types.h"

struct RankingReceivers {
  // The window of the main page's pane whose identity is requester, or 0.
  std::function<HWND(intptr_t requester)> paneWindow;
  // Repaints the rapid-change column of the main page's quote board whose identity is requester.
  std::function<void(intptr_t requester)> repaintColumn21;
};

RankingReceivers& RankingReceiver();
