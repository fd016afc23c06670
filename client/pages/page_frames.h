// The frames a page draws around its panes, worked out apart from the drawing.
#pragma once

#include <string>
#include <vector>

#include "client/pages/pane_tree.h"
#include "platform/win32/types.h"

struct PageFrameColors {
  COLORREF inactive = 0;  // "SubWndBorder"
  COLORREF inner = 0;     // "SubWndBorderInner", the second ring of an inactive quote board
  COLORREF active = 0;    // "ActiveSubWndBorder"
};

// The three colours from the skin folder's skin.ini (dir ends in a separator); 0 when missing.
PageFrameColors ReadPageFrameColors(const std::string& skinDir);

// Ring i of a node: its rectangle (right and bottom exclusive) shrunk by i on each side.
RECT FrameRing(const PaneNode* node, int i);

struct FrameRingPaint {
  RECT rect;
  COLORREF colour;
};

// Every ring a page paints: with a zoomed pane rings 0 and 1 of the client area in the active
// colour; else per pane, the active one two active rings, an inactive one ring 0 and, for a
// quote board, ring 1 in the inner colour.
std::vector<FrameRingPaint> PageFrameRings(const PaneTree& tree, const PageFrameColors& colours,
                                           bool (*isBoard)(const TMultiViewChild*),
                                           const RECT& client);
