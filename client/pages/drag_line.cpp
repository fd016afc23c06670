/*
 * Draws the line onto the caller's device context and then restores its pen and raster mode.
 */
#include "client/pages/drag_line.h"

#include "platform/win32/gdi.h"

void DrawDragLine(HDC dc, const PaneNode* node, int edge, int pos) {
  if (!dc || !node) return;
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 255, 255));
  HGDIOBJ oldPen = SelectObject(dc, pen);
  const int oldRop = SetROP2(dc, R2_XORPEN);
  const bool upright = edge == kEdgeLeft || edge == kEdgeRight;
  // With pos 100 the strokes lie at 99, 100 and 101; each ends just short of the node's far side.
  for (int p = pos - 1; p <= pos + 1; ++p) {
    if (upright) {
      MoveToEx(dc, p, node->y, nullptr);
      LineTo(dc, p, node->y + node->height);
    } else {
      MoveToEx(dc, node->x, p, nullptr);
      LineTo(dc, node->x + node->width, p);
    }
  }
  SetROP2(dc, oldRop);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}
