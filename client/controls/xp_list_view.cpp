/*
 * Gives a list view a flat frame and a flat column header, and offers its scroll and double-click
 * messages as events. CreateWnd swaps the header's window procedure for NewHeadCtrlProc, which
 * paints through the two static header methods and passes other messages to the procedure kept in
 * the header's user data. WndProc asks the scroll events before the list acts, but reports a
 * double click after it. The extended styles wait for the first frame paint.
 */
#include "client/controls/xp_list_view.h"

#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"
#include "platform/win32/os_version.h"

namespace {
// Asked once and kept. A failed query gives 0, which counts as an older system in the test against
// 6.
int MajorVersion() {
  static const int major = [] {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    return GetVersionExA(&v) ? static_cast<int>(v.dwMajorVersion) : 0;
  }();
  return major;
}
}  // namespace

void TXPListView::CreateParams(TCreateParams& Params) {
  TListView::CreateParams(Params);
  xpc::FlatFrameParams(Params);
}

void TXPListView::CreateWnd() {
  TListView::CreateWnd();
  // The view style is checked only while the window is being made, so it must be vsReport by then
  // for the header to be replaced.
  if (!HandleAllocated() || ViewStyle() != vsReport) return;
  HWND header = ListView_GetHeader(Handle());
  if (!header) return;
  LONG_PTR previous =
      SetWindowLongPtrA(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NewHeadCtrlProc));
  SetWindowLongPtrA(header, GWLP_USERDATA, previous);
}

void TXPListView::WndProc(TMessage& Message) {
  if (Message.Msg == WM_HSCROLL || Message.Msg == WM_VSCROLL) {
    TXPLVScrollEvent& event = Message.Msg == WM_HSCROLL ? OnHScroll : OnVScroll;
    if (event) {
      bool handled = false;
      event(LOWORD(Message.WParam), HIWORD(Message.WParam), reinterpret_cast<HWND>(Message.LParam),
            &handled);
      if (handled) {
        Message.Result = 0;
        return;
      }
    }
  }
  TListView::WndProc(Message);
  switch (Message.Msg) {
    case WM_NCPAINT:
      if (!exStyleSet_) {
        // Set before the styles change, since changing them can bring another WM_NCPAINT in here.
        exStyleSet_ = true;
        // Through the base class, so its own record of the styles stays right.
        SetEx(LVS_EX_FULLROWSELECT, true);
        if (MajorVersion() < 6) SetEx(LVS_EX_FLATSB, true);
      }
      xpc::PaintFlatFrame(Handle());
      break;
    case WM_LBUTTONDBLCLK:
      if (OnLButtonDblClk) {
        // The casts keep the sign: a word of 65535 becomes -1, a point just left of or above the
        // client area.
        OnLButtonDblClk(static_cast<short>(LOWORD(Message.LParam)),
                        static_cast<short>(HIWORD(Message.LParam)));
        Message.Result = 0;
      }
      break;
    default:
      break;
  }
}

void TXPListView::OnHeaderEraseBkgnd(HWND header, HDC dc) {
  RECT r;
  GetClientRect(header, &r);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HPEN pen = CreatePen(PS_SOLID, 1, xpc::kFlatFrame);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, r.left, r.bottom - 1, nullptr);
  // LineTo leaves out its end point, so going to r.right fills the row up to the last pixel.
  LineTo(dc, r.right, r.bottom - 1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void TXPListView::OnHeaderPaint(HWND header, HDC dc) {
  int count = Header_GetItemCount(header);
  // Covers a failed count of -1 as well as a header without columns.
  if (count <= 0) return;
  HPEN pen = CreatePen(PS_SOLID, 1, xpc::kFlatFrame);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  auto font = reinterpret_cast<HFONT>(SendMessageA(header, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldText = SetTextColor(dc, ColorToRGB(clBtnText));
  for (int i = 0; i < count; ++i) {
    char text[260] = {};
    HDITEMA item{};
    item.mask = HDI_TEXT | HDI_FORMAT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    RECT r{};
    if (!Header_GetItem(header, i, &item) || !Header_GetItemRect(header, i, &r)) continue;
    // A column from 0 to 80 has its title between 6 and 74; adding the 6 back below puts the
    // separator at x = 80.
    r.left += 6;
    r.right -= 6;
    UINT justify = DT_LEFT;
    if ((item.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) justify = DT_CENTER;
    if ((item.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) justify = DT_RIGHT;
    DrawTextA(dc, text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | justify);
    MoveToEx(dc, r.right + 6, r.top - 1, nullptr);
    LineTo(dc, r.right + 6, r.bottom);
  }
  SetTextColor(dc, oldText);
  SetBkMode(dc, oldMode);
  if (oldFont) SelectObject(dc, oldFont);
  // The pen must be out of the DC before it can be deleted.
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

LRESULT CALLBACK TXPListView::NewHeadCtrlProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT:
      // OnHeaderPaint fills no background, so it relies on the white laid down by WM_ERASEBKGND.
      return xpc::PaintBetween(hwnd, [hwnd](HDC dc) { OnHeaderPaint(hwnd, dc); });
    case WM_ERASEBKGND:
      OnHeaderEraseBkgnd(hwnd, reinterpret_cast<HDC>(wParam));
      return 0;
    default: {
      auto kept = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
      // The kept value may be a handle rather than a plain address, so it goes through
      // CallWindowProcA.
      return kept ? CallWindowProcA(kept, hwnd, msg, wParam, lParam) : 0;
    }
  }
}

void RegisterXPListView() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPListView"}); }
