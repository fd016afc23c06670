// The pointer moved by the program (a key that walks a chart's cursor takes the pointer along).
// Tests put a handler of their own in place of the display.
#pragma once

#include <functional>

#include "platform/win32/types.h"

// Moves the pointer to (x, y) in screen coordinates.
KWIN_API BOOL SetCursorPos(int x, int y);

// Holds the pointer inside the rectangle (screen coordinates, right and bottom excluded): a
// move that would leave it puts the pointer back on the nearest point inside, and the windows
// see that point. NULL releases it.
KWIN_API BOOL ClipCursor(const RECT* rect);
// The rectangle the pointer is held in; the whole screen area when it is free.
KWIN_API BOOL GetClipCursor(LPRECT rect);

namespace kwin {

using CursorPosHandler = std::function<void(int x, int y)>;

// Installs a handler (an empty one restores the display's) and returns the previous one.
KWIN_API CursorPosHandler SetCursorPosHandler(CursorPosHandler handler);

// The point held to the clip rectangle of ClipCursor; the point itself while the pointer is
// free. Whether it moved.
KWIN_API bool ClampToCursorClip(int& x, int& y);

}  // namespace kwin
