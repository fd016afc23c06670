// The main form's tool bar: its buttons, drawn by the form in the skin's colours with the
// images of the skin's strip.
#pragma once

#include "platform/win32/types.h"

// Where a button's image goes: x = (left + right - cell width) / 2, y = (top + bottom - cell
// height + 1) / 2, both rounded toward minus infinity; one pixel right and down when pressed.
POINT ToolButtonImagePos(const RECT& button, int cellWidth, int cellHeight, bool pressed);
