// The state probe of the running terminal, for the random walk (tools/walk): with
// KORLAN_WALK_PROBE naming a socket path in the environment, the program answers each connection
// on that Unix socket with one JSON line read on the GUI thread: the shown windows (which are
// modal, which own which, their X ids and places), the window with the keyboard, the visible
// controls with their texts and places, the trading panel's page, the panes of the page and the
// menus shown. It only reads; the walk acts through the X server as a trader does.
#pragma once

#include <string>

// Starts listening when the variable is set; false when it is set and the socket cannot be made.
bool StartWalkProbe();
// The answer the probe gives (GUI thread).
std::string WalkProbeState();
