// What the main form's command dispatcher, application message hook and analysis menus share
// with the views they command: the chart commands and chart states that go through the hooks
// until the chart views are built, the keyboard wizard's result, and the field reader of
// '|'-separated texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/market/market_types.h"
#include "client/pages/view_attr.h"
#include "platform/win32/types.h"

class TMultiViewChild;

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

// The keyboard wizard's choice.
struct KeyboardWizardResult {
  bool chosen = false;
  int kind = 0;     // 1 instrument, 2 indicator, otherwise subKind tells
  int subKind = 0;  // 2 a page, 3 a hotkey command
  int hotkeyIndex = 0;
  STKPTR stk;
  char indicator[16] = {};
};

// The next '|'-separated field of text into field (size at least 1), blanks (0x20) cut at both
// ends; at most size - 1 characters kept. Returns the position after the '|', or the position
// of the terminator after the last field.
const char* SplitField(const char* text, char* field, size_t size);

// Where the hint tip of a box of the size goes, in screen coordinates, for the cursor already
// moved below its point: kept inside the main form's bottom and right edges (above the cursor
// when it would reach below), never above or left of 0.
POINT HintTipPlace(POINT cursor, SIZE tip, const RECT& form);

// The cycle-order position after (forward) or before m among 0..14 whose entry is enabled, -1
// when none is; m may be 15 (the current cycle is not in the table).
int StepCycleOrder(const uint8_t enabled[15], int m, bool forward);

// The instrument picker while one is open (the board's picker sets it around its dialog), else
// null: key-down hotkeys are off meanwhile and an instrument chosen in the keyboard wizard goes
// into it.
class TSelStockDlg;
extern TSelStockDlg*& OpenInstrumentPicker;
