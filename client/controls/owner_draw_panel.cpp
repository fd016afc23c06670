/*
 * Paints a panel through the owner's OnDraw or as one flat colour, and lets the owner answer
 * chosen window messages. WndProc gives each message to its event if that is set, and what is not
 * answered there goes on to TPanel.
 */
#include "client/controls/owner_draw_panel.h"

#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"

void TOwnerDrawPanel::OnPaint(HDC dc) {
  RECT r{0, 0, width_, height_};
  if (OnDraw) {
    OnDraw(this, dc, &r);
    return;
  }
  // color_ may name a system colour, which has to be turned into a real RGB value for the brush.
  HBRUSH brush = CreateSolidBrush(ColorToRGB(color_));
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void TOwnerDrawPanel::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      m.Result = xpc::PaintBetween(handle_, [&](HDC dc) { OnPaint(dc); });
      return;
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_SETCURSOR:
      if (OnSetCursor) {
        // Starts false, so a handler that does nothing leaves the cursor to the base class.
        bool handled = false;
        OnSetCursor(this, LOWORD(m.LParam), &handled);
        if (handled) {
          m.Result = 1;
          return;
        }
      }
      break;
    case WM_GETMINMAXINFO:
      if (OnGetMinMaxInfo) {
        OnGetMinMaxInfo(this, reinterpret_cast<MINMAXINFO*>(m.LParam));
        m.Result = 0;
        return;
      }
      break;
    case WM_NCHITTEST:
      if (OnNcHittest) {
        // Cleared first, so a handler that writes no answer returns 0, which is HTNOWHERE.
        m.Result = 0;
        OnNcHittest(this, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam), &m.Result);
        return;
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      TPanelButtonEvent& event = m.Msg == WM_LBUTTONDOWN ? OnLButtonDown : OnLButtonUp;
      if (event) {
        event(this, GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
        m.Result = 0;
        return;
      }
      break;
    }
    default:
      break;
  }
  TPanel::WndProc(m);
}

void RegisterOwnerDrawPanel() { xpc::RegisterComponents(xpc::kPalettePage, {"TOwnerDrawPanel"}); }
