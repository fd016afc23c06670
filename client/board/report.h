// TReport: the quote board, a pane that lists instruments in rows under a column scheme. So far
// only the column repaint that the ranking results of the request link ask for.
#pragma once

#include "client/pages/multi_view_child.h"

class TReport : public TMultiViewChild {
 public:
  explicit TReport(TMultiViewMain* container = nullptr);

  // Repaints the cells of column id 21 (the server's rapid-change percentage) in the visible
  // rows; nothing when the board's scheme has no such column.
  virtual void RepaintColumn21();
};
