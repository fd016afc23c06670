// The main window's own frame: it has no system border, so it answers the sizing border, its
// size limits and its three one-pixel frames itself.
#pragma once

#include "platform/win32/window.h"

// Width of the form's own border on each side.
inline constexpr int kFrameMargin = 2;

// The sizing border's hit-test code of a client point of a window of w x h, or 0 where the
// standard procedure answers.
int FrameHitTest(int x, int y, int w, int h);

// What the screen says about the monitor holding a point.
struct MonitorFacts {
  bool found = false;    // some monitor holds the point
  bool primary = true;   // that monitor is the primary one
  RECT work{};           // that monitor's work area
  bool primaryWorkRead = true;
  RECT primaryWork{};    // the primary monitor's work area
};

// The monitor at a screen point, from the screen.
MonitorFacts MonitorAt(POINT p);

enum class MinMaxOutcome { SecondaryMonitor, NoWorkArea, Primary };
// Fills the maximised geometry and the minimum tracking size; `restored` receives the 640 x 460
// rectangle centred in the work area when the placement is set now (firstPlacement).
MinMaxOutcome FillMinMaxInfo(MINMAXINFO* info, const MonitorFacts& m, bool restoredBySystemMenu,
                             bool firstPlacement, RECT* restored);
