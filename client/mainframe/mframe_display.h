// The arithmetic of the main window's resizing, display styles and page cycling.
#pragma once

// The quote strip's column count on a form formWidth wide: cut to what formWidth - 150 holds
// when the columns do not fit, never below 1; unchanged when they fit.
int FittedQuoteStripColumns(int formWidth, int defaultColWidth, int colCount);

// The scheme the next-style command makes current: current + 1, or 0 after the highest
// scheme number.
constexpr int NextStyleScheme(int current, int highest) { return current >= highest ? 0 : current + 1; }

// The page-list entry page cycling opens: the one after current (before it when backwards),
// wrapping at the ends; the first (the last when backwards) when current is -1 (none found);
// -1 for an empty list.
int CyclePageIndex(int count, int current, bool backwards);
