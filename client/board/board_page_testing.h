// A quote board opened in a page for the board's GUI tests.
#pragma once

#include <optional>
#include <vector>

#include "client/board/board_test_market.h"
#include "client/board/report.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"

namespace board_testing {

// The board of the page's first pane, its pane data holding the tabs and the current block, on
// the instrument of the market's row, shown for the first time; topRow, when given, is the first
// visible row the view attributes carry.
inline TReport* OpenBoard(TMultiViewMain* page, const std::vector<int16_t>& tabs, uint16_t current, int row,
                          std::optional<int> topRow = std::nullopt) {
  TMultiViewChild* pane = page->panes.GetAt(0);
  MVCDATA_16* data = pane->PaneData();
  data->tabCount = static_cast<uint32_t>(tabs.size());
  for (size_t i = 0; i < tabs.size(); ++i) data->tabs[i] = tabs[i];
  data->blockId = current;
  VIEW_ATTR_15 a;
  a.viewType = kViewQuoteBoard;
  a.stk = BoardMarket::Stk(row);
  if (topRow) a.cycleCountOrFirstRow = *topRow;
  TReport* board = dynamic_cast<TReport*>(page->ShowView(pane->Node, &a, 0, 1, 0));
  if (!board) return nullptr;
  SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  ktest::Pump(30);
  return board;
}

}  // namespace board_testing
