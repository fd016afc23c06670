// The demo window: a test pattern and GBK text painted through the layer's GDI calls.
#pragma once

#include "platform/win32/types.h"

// Called once the window has painted itself, on the GUI thread.
typedef void (*DemoPaintedFn)(HWND hwnd);

// Registers the class, creates and shows the window; NULL when that fails.
HWND CreateDemoWindow(DemoPaintedFn painted);
// Serves messages until the window is closed; the exit code of WM_QUIT.
int RunDemoLoop();
