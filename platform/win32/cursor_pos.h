// The pointer moved by the program (a key that walks a chart's cursor takes the pointer along).
// Tests put a handler of their own in place of the display.
#pragma once

#include <functional>

#include "platform/win32/types.h"

// Moves the pointer to (x, y) in screen coordinates.
KWIN_API BOOL SetCursorPos(int x, int y);

namespace kwin {

using CursorPosHandler = std::function<void(int x, int y)>;

// Installs a handler (an empty one restores the display's) and returns the previous one.
KWIN_API CursorPosHandler SetCursorPosHandler(CursorPosHandler handler);

}  // namespace kwin
