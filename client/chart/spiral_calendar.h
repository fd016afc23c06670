// The spiral calendar ("螺历"): from a start date, the dates that lie floor(sqrt(F) x period) days
// later for the Fibonacci numbers F = 1 ... 55 (rows) and four planetary periods (columns), drawn
// as a box on the K-line chart while the palette's spiral button is down.
#pragma once

#include "platform/win32/types.h"

constexpr int kSpiralRows = 9, kSpiralColumns = 4;

// The dates as "yy-mm-dd" for a start date given as year x 10000 + month x 100 + day; every
// text empty for a date that is not a calendar date.
void SpiralCalendarDates(int startDate, char out[kSpiralRows][kSpiralColumns][9]);

// Draws the box with its top left at (left, top) in the scheme's FONT10 and colours; returns
// its rectangle.
RECT DrawSpiralCalendar(HDC dc, int left, int top, int startDate);
