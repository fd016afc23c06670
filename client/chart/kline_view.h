// The order in which a K-line pane is painted: background drawing calls, value range, axis, then
// outputs and marks. The display settings the painters read are the chart base's.
#pragma once

#include <cstdint>

#include "client/formula/chart_base.h"
#include "client/formula/chart_marks.h"
#include "platform/win32/types.h"

class CQxIndex;
class EDibBitmap;
struct KLINEREC;
struct STKINFO;

// The marks of the displayed contract that the main pane shows.
struct KLineTradeMarks {
  ChartPositionMark positions[4];
  ChartOrderMark orders[4];
  double lastPrice = 0;  // the instrument's last price over its price divisor
  bool hidden = false;   // the view's option hides them
};

// One pane as the view hands it to its indicators.
struct KLinePane {
  RECT rect;  // the pane, title line included
  RECT axis;  // where the value labels go
  bool labelsLeft = false;
  bool reversed = false;
  bool mainPane = false;
  bool percentScale = false;  // main pane only
  double factor = 1;          // shown-value multiplier of the main pane
  double width = 5, gap = 2;  // bar body and the space before it
};

// Paints one pane of indicators into the chart bitmap in the view's order, over the chart bars
// first .. first + visible - 1 of times; the series is the one the indicators were calculated
// on. Returns the range used (false when the indicators have none and nothing was plotted).
bool PaintKLinePane(CQxIndex* indicator, EDibBitmap& bitmap, const KLinePane& pane,
                    const char* code, int seriesKind, int period, const STKINFO* instrument,
                    uint32_t first, uint32_t visible, const uint32_t* times, uint32_t timeCount,
                    const KLINEREC* series, uint32_t seriesLength, const KLineTradeMarks* marks,
                    bool antialiasAllowed, double* minimumOut = nullptr,
                    double* maximumOut = nullptr);
