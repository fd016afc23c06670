/*
 * Offers the raw button and key messages to the owner's events before TDrawGrid sees them, and
 * tells the owner about resized columns and finished paints. WndProc picks the event for the
 * message and stops there if its handled flag stays set.
 */
#include "client/controls/msg_draw_grid.h"

#include "client/controls/control_pack.h"

void TMsgDrawGrid::ColWidthsChanged() {
  TDrawGrid::ColWidthsChanged();
  if (OnColWidthsChanged) OnColWidthsChanged(this);
}

void TMsgDrawGrid::Paint() {
  TDrawGrid::Paint();
  // Called after the base class has painted, so the owner can draw over the cells.
  if (OnPainted) OnPainted(this);
}

void TMsgDrawGrid::WndProc(TMessage& m) {
  const TGridMouseMsgEvent* mouse = nullptr;
  const TGridKeyMsgEvent* key = nullptr;
  switch (m.Msg) {
    case WM_LBUTTONDOWN: mouse = &OnLButtonDown; break;
    case WM_LBUTTONUP: mouse = &OnLButtonUp; break;
    case WM_RBUTTONDOWN: mouse = &OnRButtonDown; break;
    case WM_RBUTTONUP: mouse = &OnRButtonUp; break;
    case WM_KEYDOWN: key = &OnKeyDown2; break;
    case WM_KEYUP: key = &OnKeyUp2; break;
    default: break;
  }
  // Starts true, so a handler that never writes it swallows the message; asked keeps that from
  // happening when no event is set.
  bool handled = true;
  bool asked = false;
  if (mouse && *mouse) {
    asked = true;
    (*mouse)(this, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam), &handled);
  } else if (key && *key) {
    asked = true;
    (*key)(this, m.WParam, &handled);
  }
  if (asked && handled) {
    m.Result = 0;
    return;
  }
  TDrawGrid::WndProc(m);
}

void RegisterMsgDrawGrid() { xpc::RegisterComponents(xpc::kPalettePage, {"TMsgDrawGrid"}); }
