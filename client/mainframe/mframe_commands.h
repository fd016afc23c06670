// What the main form's command dispatcher, application message hook and analysis menus share
// with the views they command: the chart commands and chart states (declared by the charts), the
// keyboard wizard's result, and the field reader of '|'-separated texts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "client/chart/chart_commands.h"
#include "client/market/market_types.h"
#include "client/pages/view_attr.h"
#include "platform/win32/types.h"

class TMultiViewChild;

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
