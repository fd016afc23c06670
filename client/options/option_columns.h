// The column table of the option T-boards: which quote columns the call and put grids show (the
// same on both sides), their widths in characters, the fixed columns and the packed sort word.
// One program-wide block, read from Setting.ini [OpCTableDef] when the first board is made and
// written back when the main window closes; every board keeps its own copy between. GUI thread.
#pragma once

#include <cstdint>
#include <string>

#include "client/board/column_tables.h"

constexpr int kOptionMaxColumns = kColumnTableSlots;

// The quote boards' table layout, so that their column editor edits it; in the option set the
// ver word packs bits 0-7 sort column, 8-15 descending, 16-23 sort side, 24-31 first scrolled
// column.
using OptionColumnTableSet = ColumnTableSet;

// Null until the first board makes it; boards use table 0 only.
extern OptionColumnTableSet* OptionColumnTables;

// A board's copy of table 0 with the sort word unpacked.
struct OptionColumnState {
  int ColumnCount = 0;
  int ColumnIds[kOptionMaxColumns] = {};
  int ColumnWidths[kOptionMaxColumns] = {};
  int FixedColumns = 0;
  int LeftColumn = 0;
  int SortColumn = 0;
  // 0 call grid, 1 put grid, 2 strike column.
  int SortSide = 2;
  uint8_t SortDescending = 0;
};

// Makes the block and reads table 0 when there is none yet.
OptionColumnTableSet* EnsureOptionColumnTables();
// Table 0 from the settings into the set, the other tables left as they are.
void ReadOptionColumnTable(OptionColumnTableSet& set);
// Table 0 to the settings; nothing when no board ever made the block.
void SaveOptionColumnDefs();
// Frees the block (the next board reads the settings again).
void FreeOptionColumnTables();

int32_t PackOptionSortWord(const OptionColumnState& s);
// Table 0 into the state: counts clamped, the sort word validated against the columns.
void CopyTableToState(const OptionColumnTableSet& set, OptionColumnState& s);
// The state into table 0 with its packed sort word.
void CopyStateToTable(const OptionColumnState& s, OptionColumnTableSet& set);

// Moves the column at position from to position to, the ones between shifting towards from;
// columnBytes (one per position, may be null) moves along.
void MoveOptionColumn(OptionColumnState& s, uint8_t* columnBytes, int from, int to);

// The width in characters of a column of w characters whose natural width of `natural` pixels
// was dragged to `pixels`: w x pixels / natural, rounded up.
int ResizedColumnChars(int w, int pixels, int natural);
