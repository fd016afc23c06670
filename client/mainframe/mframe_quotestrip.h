// The rules of the quote strip that do not need a window.
#pragma once

#include <string>

struct BLOCKINFO;
struct STKPTR;

// The quote strip's price text cut for its two fonts: the last 3 characters apart with one
// decimal, else the last 2; a text shorter than 3 characters goes whole into the second part.
void SplitQuotePrice(const std::string& text, int decimals, std::string& first, std::string& second);

// The strip's rows: 1 without a block, else what the members need and the grid's height holds,
// at least 1.
int QuoteStripRows(const BLOCKINFO* block, int columns, int gridHeight, int rowHeight);

// The first of the shown cells whose member is the instrument; -1 when none.
int QuoteStripCellOf(const BLOCKINFO* block, int shownCells, const STKPTR& stk);
