/*
 * Hands the page control's whole client painting to PaintFlatTabs, with captions taken from tabs_,
 * while other messages go on to TPageControl.
 */
#include "client/controls/xp_page_control.h"

#include "client/controls/control_pack.h"
#include "client/controls/xp_tab_control.h"
#include "platform/win32/gdi.h"

TXPPageControl::TXPPageControl(TComponent* AOwner) : TPageControl(AOwner) { SetColor(clWhite); }

void TXPPageControl::OnPaint(HDC dc) {
  xpc::PaintFlatTabs(this, dc, xpc::TabLook::PageControl,
                     [this](int i) { return tabs_->Strings(i); });
}

void TXPPageControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_PAINT:
      m.Result = xpc::PaintBetween(handle_, [&](HDC dc) { OnPaint(dc); });
      return;
    case WM_ERASEBKGND:
      // Reports the background as erased, so nothing is wiped before WM_PAINT draws over it.
      m.Result = 1;
      return;
    default:
      break;
  }
  TPageControl::WndProc(m);
}

void RegisterXPPageControl() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPPageControl"}); }
