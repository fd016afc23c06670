// The commands a chart view takes from the main form's menus and dispatcher, and the states the
// main form reads of it; both go through the hooks.
#pragma once

// A chart view's own menu command, with its argument where it takes one.
enum class ChartCommand : int {
  kInfoWindow,       // the information-window toggle (trend and K-line)
  kOverlay,          // overlay an instrument (trend and K-line)
  kArbitrage,        // K-line arbitrage analysis
  kLineTool,         // K-line drawing-tool command of the view
  kAdjust,           // K-line ex-rights: arg 0 none, 1 forward, 2 backward
  kIndicatorManager, // K-line indicator manager of the view
  kReverseAxis,      // K-line axis reversal on or off
  kReverseSubCharts, // K-line: reverse the sub charts too
  kOverlayScale,     // K-line overlay scale: arg 0 relative, 1 absolute
  kAxisKind,         // K-line price axis: arg 0 values, 1 percent, 2 logarithmic
  kRangeStats,       // K-line range statistics
  kIndicatorParams,  // K-line indicator parameters
  kReferenceLines,   // K-line reference lines
  kPriceVolume,      // the price-volume distribution of a trend chart
  kReloadData,       // the chart's data reload
  kDrawingLineMenu,  // K-line: its own drawing-tool menu item checked (arg 1) or unchecked (0)
  kAddToBlock,       // the chart's instrument added to the block in arg
  kDeleteAllLines,   // K-line: every drawn line deleted, the line file rewritten, repainted
  kSpiralCalendar,   // K-line: the spiral calendar shown (arg 1) or hidden (0), repainted
};

// What the main form reads of a chart view.
enum class ChartState : int {
  kAdjust,            // 0 none, 1 forward, 2 backward
  kHasOverlaySet,     // 1 when the view has an overlay set
  kOverlayCount,      // instruments of the overlay set
  kOverlayAbsolute,   // 1 when the overlay scale is absolute
  kAxisReversed,      // 1 while the axis is reversed
  kSubChartsReversed, // the K-line views' shared reverse-sub-charts flag
  kTickListBrowsing,  // 1 while the tick list is in browse mode
};
