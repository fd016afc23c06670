// The trading work of the main window's one-second tick: the order tasks' time limits, the
// positions a fill left stale asked for again, and the condition orders due at their time.
// GUI thread only.
#pragma once

// Ticks counted towards the next position re-query (0 to 2).
extern int PositionRequeryTick;

// Every third tick while logged in, each position whose prices or volume a fill left stale is
// asked for again (the answers refresh the rows).
void RequeryDuePositions();
void OnTradeTimer();
