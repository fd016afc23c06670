/*
 * Gives drawn controls their common message handling and painting. A control's window procedure
 * offers a message to OwnerDrawButtonMessage before the inherited handling and passes it to
 * HoverPress::Handle afterwards; both end in an invalidation, and the resulting WM_PAINT runs the
 * control's paint callback through PaintBetween. The frame painters work on the window DC instead,
 * outside the client area. The palette is one process-wide map, while hover state and image links
 * belong to a control.
 */
#include "client/controls/control_pack.h"

#include <map>

#include "platform/win32/gdi.h"
#include "platform/win32/input.h"
#include "platform/win32/window.h"

namespace xpc {

namespace {
// Built on first call, so a registration made during another unit's static initialisation finds
// the map ready.
std::map<std::string, std::vector<std::string>>& Palette() {
  static std::map<std::string, std::vector<std::string>> pages;
  return pages;
}

void FrameWindow(HDC dc, int width, int height, int inset, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  RECT r{inset, inset, width - inset, height - inset};
  // The far edges are exclusive: width 100 with inset 1 frames columns 1 to 98. A window too small
  // for the ring, such as width 2 with inset 1, draws nothing.
  if (r.right > r.left && r.bottom > r.top) FrameRect(dc, &r, brush);
  DeleteObject(brush);
}
}  // namespace

COLORREF ToRGB(TColor color) {
  // 0x8000000F, for example, asks for system colour 15.
  if (static_cast<uint32_t>(color) & 0x80000000u) return GetSysColor(color & 0xFF);
  return ColorToRGB(color);
}

void RegisterComponents(const char* page, std::initializer_list<const char*> classNames) {
  auto& list = Palette()[page];
  for (const char* name : classNames) {
    bool known = false;
    // A linear search keeps registration order, which a set would lose, and makes a repeated
    // registration harmless.
    for (const auto& n : list) known = known || n == name;
    if (!known) list.emplace_back(name);
  }
}

std::vector<std::string> RegisteredClasses(const char* page) {
  // Uses find because operator[] would add an empty page for a mere query.
  auto it = Palette().find(page);
  return it == Palette().end() ? std::vector<std::string>{} : it->second;
}

void RepaintNow(HWND hwnd) {
  if (!hwnd) return;
  InvalidateRect(hwnd, nullptr, FALSE);
  // Sends WM_PAINT straight to the window procedure, so the new look is on screen before the
  // caller goes on.
  UpdateWindow(hwnd);
}

LRESULT PaintBetween(HWND hwnd, const std::function<void(HDC dc)>& paint) {
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT,
  // so it runs even when paint is empty.
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc && paint) paint(dc);
  EndPaint(hwnd, &ps);
  return 0;
}

// The request is spent once the leave message arrives, so HoverPress::Handle makes it again at the
// next entry.
void TrackLeave(HWND hwnd) {
  TRACKMOUSEEVENT track{};
  track.cbSize = sizeof(track);
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = hwnd;
  track.dwHoverTime = HOVER_DEFAULT;
  TrackMouseEvent(&track);
}

bool PointInside(LPARAM lParam, int width, int height) {
  // The halves are signed: 0xFFFF must read as -1, left of or above the window, and not as 65535.
  int x = static_cast<short>(LOWORD(lParam));
  int y = static_cast<short>(HIWORD(lParam));
  return x >= 0 && x < width && y >= 0 && y < height;
}

void HoverPress::Handle(TWinControl* control, const TMessage& m) {
  HWND hwnd = control->HandleAllocated() ? control->Handle() : nullptr;
  if (!hwnd) return;
  switch (m.Msg) {
    case WM_MOUSEMOVE: {
      bool held = (m.WParam & MK_LBUTTON) != 0;
      if (!Hot) {
        // A drag that began elsewhere shows the button pressed as soon as it enters.
        Hot = true;
        Pressed = held;
        TrackLeave(hwnd);
        RepaintNow(hwnd);
      } else if (Pressed) {
        // The button was dragged off while held: it pops up but stays hot until WM_MOUSELEAVE. At
        // width 80, x = 80 is already outside.
        if (!PointInside(m.LParam, control->Width(), control->Height())) {
          Pressed = false;
          RepaintNow(hwnd);
        }
      } else if (held && PointInside(m.LParam, control->Width(), control->Height())) {
        Pressed = true;
        RepaintNow(hwnd);
      }
      break;
    }
    case WM_LBUTTONDOWN:
      Pressed = true;
      RepaintNow(hwnd);
      break;
    case WM_LBUTTONUP:
      Pressed = false;
      RepaintNow(hwnd);
      break;
    case WM_MOUSELEAVE:
      // A leave without a preceding entry changes nothing and so costs no repaint.
      if (Hot) {
        Hot = false;
        Pressed = false;
        RepaintNow(hwnd);
      }
      break;
    default:
      break;
  }
}

bool OwnerDrawButtonMessage(TWinControl* control, TMessage& m, OwnerDrawNotices notices,
                            const std::function<void(HDC dc)>& paint) {
  HWND hwnd = control->HandleAllocated() ? control->Handle() : nullptr;
  switch (m.Msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTA*>(m.LParam);
      // The window already exists here, so its stored style is rewritten; returning false lets the
      // inherited creation continue.
      if (hwnd && cs) SetWindowLongPtrA(hwnd, GWL_STYLE, OwnerDrawStyle(cs->style));
      return false;
    }
    case BM_SETSTYLE:
      // Changed in place and passed on, so the inherited handling receives the owner-draw type;
      // otherwise a style change would bring back the system's own drawing.
      m.WParam = OwnerDrawStyle(static_cast<DWORD>(m.WParam));
      return false;
    case WM_PAINT:
      m.Result = PaintBetween(hwnd, paint);
      return true;
    case WM_ERASEBKGND:
      // Nonzero tells Windows the background is done, which avoids a flash of background before
      // the face is painted.
      m.Result = 1;
      return true;
    case CM_ENABLEDCHANGED:
    case CN_DRAWITEM:
      if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
      return false;
    case CM_CHANGED:
      if (notices.changed && hwnd) InvalidateRect(hwnd, nullptr, FALSE);
      return false;
    case CM_TABSTOPCHANGED:
      if (notices.tabStop && hwnd) InvalidateRect(hwnd, nullptr, FALSE);
      return false;
    default:
      return false;
  }
}

bool SetFocusLook(TWinControl* control, bool& look, bool on) {
  if (on == look) return false;
  // Stored before the event fires, so a handler that asks for the same look again returns at once
  // and raises no second event.
  look = on;
  const TNotifyEvent& event = on ? control->OnEnter : control->OnExit;
  if (event) event(control);
  return true;
}

void FillWithParentBrush(HWND hwnd, HDC dc, const RECT& r) {
  HWND parent = GetParent(hwnd);
  auto brush = reinterpret_cast<HBRUSH>(
      parent ? SendMessageA(parent, WM_CTLCOLORBTN, reinterpret_cast<WPARAM>(dc),
                            reinterpret_cast<LPARAM>(hwnd))
             : 0);
  // This brush belongs to the parent and must not be deleted here; the fallback below is created
  // here and is.
  if (brush) {
    FillRect(dc, &r, brush);
    return;
  }
  HBRUSH face = CreateSolidBrush(ColorToRGB(clBtnFace));
  FillRect(dc, &r, face);
  DeleteObject(face);
}

void FlatFrameParams(TCreateParams& Params) {
  Params.Style &= ~DWORD{WS_BORDER};
  Params.ExStyle &= ~DWORD{WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE};
  Params.ExStyle |= WS_EX_STATICEDGE;
}

void PaintFlatFrame(HWND hwnd) {
  RECT w;
  if (!hwnd || !GetWindowRect(hwnd, &w)) return;
  // The window DC has its origin at the window's outer corner and includes the non-client area, so
  // the screen rectangle serves for its size alone.
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  FrameWindow(dc, w.right - w.left, w.bottom - w.top, 0, kFlatFrame);
  ReleaseDC(hwnd, dc);
}

void PaintEditFrame(HWND hwnd, TColor inner) {
  RECT w;
  if (!hwnd || !GetWindowRect(hwnd, &w)) return;
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  int width = w.right - w.left, height = w.bottom - w.top;
  FrameWindow(dc, width, height, 0, kFlatFrame);
  FrameWindow(dc, width, height, 1, ColorToRGB(inner));
  ReleaseDC(hwnd, dc);
}

ImageListLink::ImageListLink(TWinControl* control) : control_(control) {
  link_.OnChange = [](TObject*) {};
}

ImageListLink::~ImageListLink() {
  if (images_) {
    images_->UnRegisterChanges(&link_);
    images_->RemoveFreeNotification(control_);
  }
}

// The old list is released before the new one is registered, so setting the same list twice leaves
// one registration. Null just unlinks.
void ImageListLink::SetImages(TImageList* list) {
  if (images_) {
    images_->UnRegisterChanges(&link_);
    images_->RemoveFreeNotification(control_);
  }
  images_ = list;
  if (images_) {
    images_->RegisterChanges(&link_);
    images_->FreeNotification(control_);
  }
  control_->Invalidate();
}

void ImageListLink::Notification(TComponent* component, TOperation operation) {
  // Drops the pointer without unregistering, since the list is going away; the destructor then
  // finds null and does not touch it.
  if (operation == opRemove && component == images_) images_ = nullptr;
}

}  // namespace xpc
