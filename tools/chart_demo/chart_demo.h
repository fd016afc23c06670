// A K-line-like chart window: a candle pane with moving averages, drawing calls and trade marks
// over a MACD pane, painted by the indicator painters over generated bars, with one drawn line
// of every type over the two panes.
#pragma once

#include "platform/win32/types.h"

// Called once the window has painted itself, on the GUI thread.
typedef void (*ChartPaintedFn)(HWND hwnd);

// Registers the class, creates and shows the window; NULL when that fails.
HWND CreateChartDemoWindow(ChartPaintedFn painted);
// Serves messages until the window is closed; the exit code of WM_QUIT.
int RunChartDemoLoop();
