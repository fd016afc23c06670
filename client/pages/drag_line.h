// The line that shows where a dragged border goes: three pixels wide, white in XOR, so drawing it
// again at the same place erases it and nothing under it is disturbed.
#pragma once

#include "client/pages/pane_tree.h"
#include "platform/win32/types.h"

// Across node at pos on the edge's axis: upright for left and right edges, else lying.
void DrawDragLine(HDC dc, const PaneNode* node, int edge, int pos);
