// The tick grid of the chart side panel: the rules behind its rows and cells, kept apart from
// the painting so that they can be checked on their own. GUI thread only.
#pragma once

#include <cstdint>

#include "client/market/tick_trend_files.h"

struct STKINFO;

// Raw volume units per displayed lot; a unit of 0 counts as 1.
int64_t VolumeUnitOf(const STKINFO* info);

// The nature of a tick ("多开", "双平", ...) from its open-interest change and its lots;
// market kind 5 uses its own words. Empty for other kinds.
const char* TickNatureText(int change, int lots, uint8_t direction, int marketKind);

// Whether the grid shows five columns (open-interest change and nature) for the market kind.
bool DetailGridHasFiveColumns(int marketKind, bool type10_40_120);
// Column widths from the digit width d, the width c of one Chinese character and the side
// panel's width; returns the column count (3 or 5).
int DetailGridColumnWidths(int marketKind, bool type10_40_120, int d, int c, int panelWidth,
                           int widths[5]);

// The ticks whose volume reaches threshold lots, their indexes appended to *rows (capacity
// *capacity, a guarded block that is doubled when full). A failed doubling ends the walk with
// what was collected. Returns the listed count.
int CollectBigOrderRows(const TICKREC* ticks, int count, int threshold, int64_t volumeUnit,
                        int** rows, int* capacity);

// The dialog's text as a threshold: not a number gives 0, then clamped to 0..32767.
int BigVolThresholdFromText(const char* text);

// The time cell shows hour and minute for the chronologically first visible row, or when its
// minute of the day (hour converted) is later than the previous shown record's; else the second.
bool DetailRowShowsMinute(bool firstVisible, int minuteOfDay, int previousMinuteOfDay);

// Series index of grid row r (r >= 1) of rowCount rows, newest-first or oldest-first, through
// the big-order rows while the filter is on; -1 when outside.
int DetailRowRecord(int row, int rowCount, bool newestFirst, const int* bigRows, int bigCount);

// Copies count minute records and turns their cumulative volume and amount into per-minute
// values (a value below its predecessor becomes 0); the first record keeps its own. Returns
// count, or 0 without copying when count is 0 or less.
struct STKPTR;
int DeltaTrendRecords(const STKPTR& stk, const TRENDREC* source, int count, TRENDREC* dest);
