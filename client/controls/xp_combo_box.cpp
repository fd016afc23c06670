/*
 * Lets the system's combo box work and paint, then draws a flat button, field edge and frame on
 * top. Mouse messages update hot_ and state_ before the base class sees them, and OnPaint turns
 * state_ into a face colour. When Flat() is false, all messages go straight to the base class and
 * none of this drawing happens.
 */
#include "client/controls/xp_combo_box.h"

#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"
#include "platform/win32/os_version.h"

int TXPComboBox::version_ = 0;

// Version 5.1 becomes 5 * 10000 + 1 = 50001, the lowest value Flat() accepts. Zero means not read
// yet, so a failed read is tried again on the next call and leaves the plain look meanwhile.
int TXPComboBox::OsVersion() {
  if (!version_) {
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    if (GetVersionExA(&v)) version_ = static_cast<int>(v.dwMajorVersion * 10000 + v.dwMinorVersion);
  }
  return version_;
}

void TXPComboBox::CreateParams(TCreateParams& Params) {
  TComboBox::CreateParams(Params);
  if (Flat()) xpc::FlatFrameParams(Params);
}

void TXPComboBox::WndProc(TMessage& Message) {
  if (!Flat()) {
    TComboBox::WndProc(Message);
    return;
  }
  switch (Message.Msg) {
    case WM_CREATE:
      OnCreate();
      break;
    case WM_LBUTTONDBLCLK:
      // A fast second click is a second press.
      Message.Msg = WM_LBUTTONDOWN;
      OnLButtonDown();
      break;
    case WM_MOUSEMOVE:
      OnMouseMoveI(Message);
      break;
    case WM_LBUTTONDOWN:
      OnLButtonDown();
      break;
    case WM_LBUTTONUP:
      OnLButtonUp(Message);
      break;
    case WM_MOUSELEAVE:
      OnMouseLeaveI();
      Message.Result = 0;
      return;
    default:
      break;
  }
  TComboBox::WndProc(Message);
  // The base class has finished its own WM_PAINT by now, so this drawing lands on top of it
  // through a separate DC.
  if (Message.Msg == WM_PAINT) {
    HDC dc = GetDC(Handle());
    OnPaint(dc);
    ReleaseDC(Handle(), dc);
  } else if (Message.Msg == WM_NCPAINT) {
    xpc::PaintFlatFrame(Handle());
  }
}

void TXPComboBox::OnMouseMoveI(const TMessage& m) {
  // hot_ stays set until the mouse leaves, so leave tracking is requested once per visit and not
  // on every move.
  if (!hot_) {
    hot_ = true;
    xpc::TrackLeave(Handle());
  }
  ButtonState now = (m.WParam & MK_LBUTTON) ? bsPressed : bsHot;
  if (now != state_) {
    state_ = now;
    xpc::RepaintNow(Handle());
  }
}

// Records the state without repainting; the pressed face shows at the next paint.
void TXPComboBox::OnLButtonDown() { state_ = bsPressed; }

// A release outside the control, possible while the mouse is captured, goes back to normal instead
// of hot.
void TXPComboBox::OnLButtonUp(const TMessage& m) {
  state_ = xpc::PointInside(m.LParam, Width(), Height()) ? bsHot : bsNormal;
}

void TXPComboBox::OnMouseLeaveI() {
  if (!hot_) return;
  hot_ = false;
  state_ = bsNormal;
  xpc::RepaintNow(Handle());
}

void TXPComboBox::OnPaint(HDC dc) {
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(Handle(), &info)) return;
  RECT b = info.rcButton;
  if (b.right <= b.left || b.bottom <= b.top) return;  // a simple combo has no button
  // The face reaches two pixels above the reported button, because the strip that hides the
  // system's top edge below stops at b.left.
  b.top -= 2;
  COLORREF face = state_ == bsPressed ? xpc::kSpinPressedFace
                  : state_ == bsHot   ? xpc::kSpinHotFace
                                      : xpc::kSpinFace;
  HBRUSH brush = CreateSolidBrush(face);
  FillRect(dc, &b, brush);
  DeleteObject(brush);
  HPEN pen = CreatePen(PS_SOLID, 1, xpc::kFlatFrame);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  MoveToEx(dc, b.left, b.top, nullptr);
  LineTo(dc, b.left, b.bottom);
  SelectObject(dc, oldPen);
  DeleteObject(pen);

  // The system's own edge inside the field, painted over in the field's colour.
  RECT client;
  GetClientRect(Handle(), &client);
  HBRUSH field = CreateSolidBrush(ColorToRGB(Color()));
  RECT top{0, 0, b.left, 2}, left{0, 2, 2, client.bottom};
  FillRect(dc, &top, field);
  FillRect(dc, &left, field);
  DeleteObject(field);

  // The centre of the chevron: a button from x 80 to 97 and y 0 to 20 gives cx = 80 + 16 / 2 = 88
  // and cy = 10.
  int cx = b.left + (b.right - b.left - 1) / 2, cy = b.top + (b.bottom - b.top) / 2;
  struct Run {
    int dy, from, to;
  } static constexpr kChevron[] = {
      {-2, -3, -3}, {-2, 3, 3}, {-1, -4, -2}, {-1, 2, 4}, {0, -3, -1},
      {0, 1, 3},    {1, -2, 2}, {2, -1, 1},   {3, 0, 0},
  };
  // Both ends of a run are painted: {-1, -4, -2} around (88, 10) colours x 84 to 86 in row 9.
  for (const Run& r : kChevron) {
    for (int dx = r.from; dx <= r.to; ++dx) SetPixel(dc, cx + dx, cy + r.dy, xpc::kChevron);
  }
}

void RegisterXPComboBox() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPComboBox"}); }
