// The value ranges of the K-line chart's panes, found each time the chart is drawn: the main
// pane's with its margins, over the chart's bars or, for an arbitrage chart, over the leg's;
// overlays on their own relative scales or widening one absolute scale; the sub charts'
// without margins; and the base of the percent scale. GUI thread only.
#pragma once

#include "client/chart/kline_layout.h"

class COverlappedStock;
class CQxIndex;
class KLineSeries;

// Range of pane 0 into layout.paneRanges[0], and each overlay entry's range.
void MeasureMainRange(KLineLayout& layout, CQxIndex* mainIndicator, const KLineSeries& series,
                      COverlappedStock* overlays, bool reversed);
// Range of sub chart k (its indicator chain) into layout.paneRanges[k].
void MeasureSubRange(KLineLayout& layout, int k, CQxIndex* chain, const KLineSeries& series,
                     bool reversed);
// The value the percent scale shows as 0 %: the open (over the price divisor) of the first bar
// from the first visible slot on, or on an arbitrage chart the main indicator's value at the
// first such leg bar; the range minimum when there is none.
double PercentBase(const KLineLayout& layout, CQxIndex* mainIndicator, const KLineSeries& series,
                   const COverlappedStock* overlays);
