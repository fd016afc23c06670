// What the board takes from the quote-field catalogue and the column tables, in one place: the
// value and title of a column id and the column table that serves a block.
#pragma once

#include "client/market/blocks.h"
#include "client/market/market_types.h"

// The value of a column id; false when there is none.
bool BoardFieldValue(const STKPTR& stk, int columnId, double* value);
// The catalogue title of a column id ("" beyond the catalogue).
const char* BoardFieldTitle(int columnId);
// Creates the shared column tables when no board has yet.
void BoardLoadTables();
// The column table of a block, and its count, ids, widths (in digits) and fixed columns.
int BoardTableFor(const BLOCKINFO* block);
int BoardTableCount(int table);
int BoardTableId(int table, int column);
int BoardTableWidth(int table, int column);
int BoardTableFixed(int table);
// The table's version slot, which is the sort column a layout leaves.
int BoardTableVersion(int table);
// Moves a column of the table (id and width together).
void BoardTableMove(int table, int from, int to);
