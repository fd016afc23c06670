/*
 * Lets the owner paint the scroll bar through OnDraw: WndProc answers WM_PAINT by way of OnPaint
 * while that event is set and otherwise leaves the painting to TScrollBar.
 */
#include "client/controls/korlan_scroll_bar.h"

#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"

void TKorlanScrollBar::OnPaint(HDC dc) {
  RECT r{0, 0, width_, height_};
  OnDraw(this, dc, &r);
}

void TKorlanScrollBar::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      // Tested at every WM_PAINT, so clearing OnDraw at run time gives the bar back to the base
      // class at its next paint.
      if (OnDraw) {
        m.Result = xpc::PaintBetween(handle_, [&](HDC dc) { OnPaint(dc); });
        return;
      }
      break;
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_CREATE:
      OnCreate();
      break;
    default:
      break;
  }
  TScrollBar::WndProc(m);
}

void RegisterKorlanScrollBar() {
  xpc::RegisterComponents(xpc::kPalettePage, {"TKorlanScrollBar"});
}
