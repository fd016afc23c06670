// The rules of the status-bar panels that do not need a window.
#pragma once

#include <string>

struct InfoLine;

// An index slot's third figure, scaled by its size (万, 亿, 万亿); the sign is kept.
std::string FormatStatusFigure(double value);

// The index slot under x in Panel2: the borders lie at 220 and 448, not at the 228-pixel steps.
int StatusSlotAt(int x);

// The ticker item under the cursor x of a panel of the width scrolled by offset; null left of
// the first item or past the last one.
const InfoLine* TickerItemAt(const InfoLine* items, int x, int offset, int panelWidth);
