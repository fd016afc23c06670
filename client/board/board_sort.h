// The board's sort routines: block order, code and the local fields on the terminal, the server
// rankings by value, and which columns go where. Every routine moves whole rows (and their values
// with them), never swaps equal keys and allocates nothing. "descending" is the board's
// SortDescending: 1 puts the largest value first, except block order and code, where 1 keeps
// the natural (smallest first) order. GUI thread only.
#pragma once

#include <cstdint>

#include "client/board/board_model.h"
#include "client/market/market_types.h"

// The sort value of a row without one: last in either direction.
constexpr double kSortMissing = 1e15;
inline double MissingSortValue(bool descending) { return descending ? -kSortMissing : kSortMissing; }

// Columns sorted on the terminal: 0, 1, 9, 46-53, 57, 63, 74, 76-81. Every other one is ranked
// by the quote server.
bool IsLocalSortColumn(int columnId);
// The ranking kind the server is asked for: 22 -> 7; 23, 54, 55, 56, 58 -> 10; else the id.
int RankingKindOfColumn(int columnId);
// Bytes per record of a ranking result file of that kind; 0 for a kind without a rule.
int RankingRecordSize(int kind);
// Sort column 14's result file starts with two index records of this size (markets 1000, 1001).
constexpr int kRankingIndexRecordSize = 12;

void SortRowsByBlockOrder(BoardRow* rows, int n, bool descending);
// By market index, type-entry index and code of the instrument record; a row without a record
// stops the sort where it stands.
void SortRowsByCode(BoardRow* rows, int n, bool descending);
// By the finance (46-53, 57), bond (63) or option (74, 76-81) field as a float key; rows without
// a value go last. Any other column leaves the rows as they are.
void SortRowsByLocalField(BoardRow* rows, int n, bool descending, int columnId);
void CocktailSortByValue(BoardRow* rows, double* values, int n, bool descending);
// Shell passes, then the cocktail sort to finish.
void ShellSortByValue(BoardRow* rows, double* values, int n, bool descending);
// The k best values, in order, into the first k places; the rest in no particular order.
void PartialSortByValue(STKPTR* stks, double* values, int n, int k, bool descending);
