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
      if (OnDraw) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(handle_, &ps);
        if (dc) OnPaint(dc);
        EndPaint(handle_, &ps);
        m.Result = 0;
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
