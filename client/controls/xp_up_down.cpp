/*
 * Paints a vertical up-down as two flat halves and tracks which half is hovered or pressed.
 * WndProc sends mouse messages to small handlers that turn a position into a part state through
 * HalfAt, and OnPaint picks the highlighted box from that state. Button and move messages then go
 * on to the base class, which does the stepping; painting, erasing and leaving end here.
 */
#include "client/controls/xp_up_down.h"

#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"

namespace {

constexpr COLORREF kHotOutline = RGB(152, 177, 228);
constexpr COLORREF kPressedOutline = RGB(133, 146, 217);

void Box(HDC dc, const RECT& r, COLORREF face, COLORREF outline) {
  HBRUSH brush = CreateSolidBrush(face);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
  brush = CreateSolidBrush(outline);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// Both ends are included, unlike the right edge of a RECT.
void Row(HDC dc, int x1, int x2, int y) {
  for (int x = x1; x <= x2; ++x) SetPixel(dc, x, y, xpc::kChevron);
}

}  // namespace

// Only the coordinate along the control's axis counts. At a height of 21, rows 0 to 9 give 1, row
// 10 gives 0 and rows 11 to 20 give 2; an even size has no middle. Points outside are not
// rejected: y = -5 still gives 1.
int TXPUpDown::HalfAt(int x, int y) const {
  bool vertical = orientation_ == udVertical;
  int size = vertical ? height_ : width_;
  int p = vertical ? y : x;
  if (p < size / 2) return 1;
  if (p >= size - size / 2) return 2;
  return 0;
}

void TXPUpDown::OnLButtonDown(WPARAM, int x, int y) { state_ = HalfAt(x, y); }

void TXPUpDown::OnLButtonUp(WPARAM, int x, int y) {
  if (x < 0 || x >= width_ || y < 0 || y >= height_) {
    state_ = kNone;
    return;
  }
  int half = HalfAt(x, y);
  // Adding 2 turns a half into its hot state: 1 becomes kFirstHot, 2 becomes kSecondHot.
  state_ = half == 0 ? kNone : half + 2;
}

void TXPUpDown::OnMouseMoveI(WPARAM keys, int x, int y) {
  // Leave tracking is requested once per entry; OnMouseLeaveI clears hot_ so that the next entry
  // requests it again.
  if (!hot_) {
    hot_ = true;
    xpc::TrackLeave(handle_);
  }
  int half = HalfAt(x, y);
  int state = half == 0 ? kNone : (keys & MK_LBUTTON) ? half : half + 2;
  if (state == state_) return;
  state_ = state;
  xpc::RepaintNow(handle_);
}

void TXPUpDown::OnMouseLeaveI() {
  if (!hot_) return;
  hot_ = false;
  state_ = kNone;
  xpc::RepaintNow(handle_);
}

void TXPUpDown::OnPaint(HDC dc) {
  if (orientation_ != udVertical) return;
  int W = width_, H = height_;
  RECT all{0, 0, W, H};
  HBRUSH face = CreateSolidBrush(xpc::kSpinFace);
  FillRect(dc, &all, face);
  DeleteObject(face);
  // The left side stays open towards the edit box it stands against.
  HPEN pen = CreatePen(PS_SOLID, 1, xpc::kFlatFrame);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, W - 1, 0);
  LineTo(dc, W - 1, H - 1);
  // LineTo leaves out its end point, so aiming at -1 is what paints column 0.
  LineTo(dc, -1, H - 1);
  SelectObject(dc, old);
  DeleteObject(pen);
  // Rounding up lets the halves share the middle row of an odd height: H = 21 gives h = 11, the
  // upper box rows 1 to 10 and the lower rows 10 to 19.
  int h = (H + 1) / 2;
  RECT upper{0, 1, W - 1, h}, lower{0, H - h, W - 1, H - 1};
  switch (state_) {
    case kFirstHot: Box(dc, upper, xpc::kSpinHotFace, kHotOutline); break;
    case kSecondHot: Box(dc, lower, xpc::kSpinHotFace, kHotOutline); break;
    case kFirstPressed: Box(dc, upper, xpc::kSpinPressedFace, kPressedOutline); break;
    case kSecondPressed: Box(dc, lower, xpc::kSpinPressedFace, kPressedOutline); break;
    default: break;
  }
  int cx = (W - 1) / 2;
  int y0 = H / 4;
  SetPixel(dc, cx, y0 - 1, xpc::kChevron);
  Row(dc, cx - 1, cx + 1, y0);
  Row(dc, cx - 2, cx + 2, y0 + 1);
  Row(dc, cx - 3, cx - 1, y0 + 2);
  Row(dc, cx + 1, cx + 3, y0 + 2);
  int y1 = H - H / 4 - 1;
  SetPixel(dc, cx, y1 + 1, xpc::kChevron);
  Row(dc, cx - 1, cx + 1, y1);
  Row(dc, cx - 2, cx + 2, y1 - 1);
  Row(dc, cx - 3, cx - 1, y1 - 2);
  Row(dc, cx + 1, cx + 3, y1 - 2);
}

void TXPUpDown::WndProc(TMessage& m) {
  int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  switch (m.Msg) {
    case WM_CREATE:
      OnCreate();
      break;
    case WM_LBUTTONDBLCLK:
      // A fast second click is a second press.
      m.Msg = WM_LBUTTONDOWN;
      OnLButtonDown(m.WParam, x, y);
      break;
    case WM_LBUTTONDOWN:
      OnLButtonDown(m.WParam, x, y);
      break;
    case WM_LBUTTONUP:
      OnLButtonUp(m.WParam, x, y);
      break;
    case WM_MOUSEMOVE:
      OnMouseMoveI(m.WParam, x, y);
      break;
    case WM_PAINT:
      m.Result = xpc::PaintBetween(handle_, [&](HDC dc) { OnPaint(dc); });
      return;
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_MOUSELEAVE:
      OnMouseLeaveI();
      m.Result = 0;
      return;
    default:
      break;
  }
  TUpDown::WndProc(m);
}

void RegisterXPUpDown() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPUpDown"}); }
