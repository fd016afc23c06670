#include "client/chart/kline_view.h"

#include "client/foundation/chart_utils.h"
#include "client/foundation/dib_bitmap.h"
#include "client/foundation/display_prefs.h"
#include "client/formula/indicator_def.h"

bool PaintKLinePane(CQxIndex* indicator, EDibBitmap& bitmap, const KLinePane& pane,
                    const char* code, int seriesKind, int period, const STKINFO* instrument,
                    uint32_t first, uint32_t visible, const uint32_t* times, uint32_t timeCount,
                    const KLINEREC* series, uint32_t seriesLength, const KLineTradeMarks* marks,
                    bool antialiasAllowed, double* minimumOut, double* maximumOut) {
  if (!indicator || !bitmap.dc) return false;
  CQxIndex::DrawBackgrounds(indicator, bitmap.dc, code, seriesKind, period, instrument, pane.rect,
                            first, visible, times, timeCount, series, seriesLength, true);
  double minimum = 0, maximum = 0;
  if (!CQxIndex::GetValueRange(indicator, pane.rect, first, visible, times, timeCount, series,
                               seriesLength, minimum, maximum, pane.reversed, true))
    return false;
  if (pane.mainPane) {
    // Room above the highest and below the lowest price for their labels.
    const double margin = (maximum - minimum) * 0.05;
    maximum += margin;
    minimum -= margin;
  }
  if (minimumOut) *minimumOut = minimum;
  if (maximumOut) *maximumOut = maximum;
  // The percent scale is relative to the main indicator's first output at the first bar shown.
  double base = minimum;
  const int mode = pane.mainPane && pane.percentScale ? 1 : 0;
  if (mode == 1 && indicator->outputs && indicator->outputs->values &&
      CQxIndexVariable::HoldsDoubles(indicator->outputs->kind)) {
    for (uint32_t i = first; i < first + visible && i < timeCount; ++i) {
      int j = FindBarIndex(series, static_cast<int>(seriesLength), times[i]);
      if (j >= 0 && static_cast<uint32_t>(j) < indicator->computedCount) {
        base = indicator->outputs->GetValue(static_cast<uint32_t>(j));
        break;
      }
    }
  } else if (mode == 1 && indicator->outputs && indicator->outputs->values &&
             indicator->outputs->kind == kPlotKStick) {
    for (uint32_t i = first; i < first + visible && i < timeCount; ++i) {
      int j = FindBarIndex(series, static_cast<int>(seriesLength), times[i]);
      if (j >= 0 && static_cast<uint32_t>(j) < indicator->computedCount) {
        uint32_t divisor = instrument && instrument->priceDivisor ? instrument->priceDivisor : 1;
        base = static_cast<const KLINEREC*>(indicator->outputs->values)[j].close / double(divisor);
        break;
      }
    }
  }
  CQxIndex::DrawValueAxis(indicator, bitmap, pane.rect, pane.axis, minimum, maximum, base,
                          mode, pane.labelsLeft, pane.reversed, pane.mainPane ? pane.factor : 1);
  // Order labels are written in the context's text colour.
  SetTextColor(bitmap.dc, ColorTable[12]);
  const bool showMarks = pane.mainPane && marks && !marks->hidden;
  CQxIndex::Draw(indicator, bitmap, pane.rect, first, visible, times, timeCount, series,
                 seriesLength, pane.width, pane.gap, minimum, maximum, pane.reversed,
                 pane.mainPane ? pane.factor : 1, true, antialiasAllowed,
                 showMarks ? marks->positions : nullptr, showMarks ? 4 : 0,
                 showMarks ? marks->orders : nullptr, showMarks ? 4 : 0,
                 showMarks ? marks->lastPrice : 0);
  return true;
}
