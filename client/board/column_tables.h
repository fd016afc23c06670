// The column tables of the quote boards: for each of fifteen kinds of board the column ids in
// display order, their widths in digits and the number of fixed leading columns. One set is
// read from Setting.ini [TableDef1] to [TableDef15] by the first board and shared by all boards;
// edits and column drags change it in memory, and the main window writes it back at exit.
#pragma once

#include <cstdint>
#include <string>

struct BLOCKINFO;
struct MVCDATA_16;

constexpr int kColumnTableCount = 15;
constexpr int kColumnTableSlots = 128;
// The widest column a table may ask for, in digits either way (wider than any screen already).
constexpr int kMaxColumnDigits = 255;

// Every integer is -1 until a table is read; slots past a table's count stay -1.
struct ColumnTableSet {
  int32_t count[kColumnTableCount];
  int32_t ids[kColumnTableCount][kColumnTableSlots];
  int32_t widths[kColumnTableCount][kColumnTableSlots];
  int32_t ver[kColumnTableCount];  // 0 for the boards; the option board keeps its sort state here
  int32_t fixedCol[kColumnTableCount];
};
static_assert(sizeof(ColumnTableSet) == 3885 * 4);

// The boards' set; null before the first board and after the main window closed.
extern ColumnTableSet* ColumnTables;

// Creates and reads the set unless it exists. A table whose "Count" is 0 or less takes the
// columns of the board's pane data, each 8 digits wide.
void LoadColumnTables(const MVCDATA_16& paneData);
// Writes every table back (nothing without a set).
void SaveTableDefs();
// Frees the set after SaveTableDefs; ColumnTables becomes null.
void FreeColumnTables();

// Fills at most n slots from a comma list (empty items skipped, items read like atol); slots
// without an item keep their value.
void ParseIntList(int32_t* slots, int n, const char* text);
// The first n values joined by "," without blanks.
std::string JoinIntList(const int32_t* values, int n);

// The table (0-14) that serves a board showing this block.
int ColumnTableForBlock(const BLOCKINFO* block);
