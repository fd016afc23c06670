#include "client/controls/xp_button.h"

#include <algorithm>

#include "platform/win32/gdi.h"

namespace xpc {

namespace {

void Line(HDC dc, int x0, int y0, int x1, int y1, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

struct Pixel {
  int x, y;
};

void Pixels(HDC dc, std::initializer_list<Pixel> at, COLORREF colour) {
  for (const Pixel& p : at) SetPixel(dc, p.x, p.y, colour);
}

class Painter {
 public:
  Painter(HDC dc, int w, int h, const COLORREF* face) : dc_(dc), w_(w), h_(h), face_(face) {}

  // A colour that a custom face colour replaces.
  COLORREF F(int r, int g, int b) const { return face_ ? *face_ : RGB(r, g, b); }

  void Frame(COLORREF& shadow, COLORREF& light) {
    COLORREF b = GetPixel(dc_, 0, 0);
    int r = GetRValue(b), g = GetGValue(b), bl = GetBValue(b);
    shadow = RGB(std::max(r - 12, 0), std::max(g - 14, 0), std::max(bl - 15, 0));
    light = RGB(std::min(r + 14, 254), std::min(g + 16, 254), std::min(bl + 29, 254));
    const int W = w_, H = h_;
    Line(dc_, 1, 0, W - 2, 0, shadow);
    Line(dc_, 0, 1, 0, H - 2, shadow);
    Line(dc_, 2, H - 1, W - 1, H - 1, light);
    Line(dc_, W - 1, 2, W - 1, H - 1, light);
    Border(kButtonBorder);
  }

  void Border(COLORREF colour) {
    const int W = w_, H = h_;
    Line(dc_, 3, 1, W - 3, 1, colour);
    Line(dc_, 3, H - 2, W - 3, H - 2, colour);
    Line(dc_, 1, 3, 1, H - 3, colour);
    Line(dc_, W - 2, 3, W - 2, H - 3, colour);
  }

  // The corners that the normal, default and hot faces share.
  void OuterCorners() {
    const int W = w_, H = h_;
    Pixels(dc_, {{1, 2}, {2, 1}}, RGB(121, 149, 167));
    SetPixel(dc_, W - 2, 2, RGB(122, 149, 168));
    SetPixel(dc_, W - 3, 1, RGB(102, 135, 159));
    SetPixel(dc_, W - 2, H - 3, RGB(106, 139, 162));
    SetPixel(dc_, W - 3, H - 2, RGB(108, 140, 163));
    SetPixel(dc_, 1, H - 3, RGB(101, 134, 159));
    SetPixel(dc_, 2, H - 2, RGB(125, 152, 170));
  }

  void Normal() {
    const int W = w_, H = h_, n = H - 8, m = H - 9;
    Line(dc_, 4, H - 3, W - 4, H - 3, F(214, 208, 197));
    Line(dc_, 3, H - 4, W - 3, H - 4, F(226, 223, 214));
    Line(dc_, 2, H - 5, W - 4, H - 5, F(236, 235, 230));
    for (int i = 0; i <= n; ++i) {
      int x0 = i == 0 ? 4 : i == 1 ? 3 : 2;
      int rg = 255 - 15 * i / n;
      Line(dc_, x0, i + 2, W - 4, i + 2, F(rg, rg, 255 - 21 * i / n));
    }
    for (int i = 0; i <= n; ++i) {
      SetPixel(dc_, W - 4, i + 3, F(254 - 21 * i / n, 254 - 23 * i / n, 253 - 29 * i / n));
    }
    for (int i = 0; i <= m; ++i) {
      SetPixel(dc_, W - 3, i + 4, F(246 - 19 * i / m, 244 - 18 * i / m, 242 - 26 * i / m));
    }
    OuterCorners();
    Pixels(dc_, {{2, 2}, {W - 3, 2}}, RGB(85, 125, 162));
    SetPixel(dc_, 3, 2, F(192, 207, 221));
    SetPixel(dc_, 2, 3, F(191, 206, 220));
    SetPixel(dc_, W - 4, 2, F(213, 223, 232));
    SetPixel(dc_, W - 3, 3, F(191, 206, 219));
    SetPixel(dc_, W - 3, H - 3, RGB(72, 110, 144));
    SetPixel(dc_, W - 3, H - 4, F(182, 189, 189));
    SetPixel(dc_, W - 4, H - 3, F(177, 183, 182));
    SetPixel(dc_, 2, H - 3, RGB(74, 113, 147));
    SetPixel(dc_, 2, H - 4, F(191, 199, 202));
    SetPixel(dc_, 3, H - 3, F(163, 174, 180));
  }

  // The default and hot faces: three lines, a coloured ring and the inner face.
  void Ringed(bool hot) {
    const int W = w_, H = h_, n = H - 7, k = H - 10;
    if (hot) {
      Line(dc_, 3, 2, W - 3, 2, RGB(255, 240, 207));
      Line(dc_, 3, H - 3, W - 3, H - 3, RGB(229, 151, 0));
      Line(dc_, 3, H - 5, W - 3, H - 5, RGB(236, 235, 230));
    } else {
      Line(dc_, 3, 2, W - 3, 2, F(206, 231, 255));
      Line(dc_, 3, H - 3, W - 3, H - 3, F(105, 130, 238));
      Line(dc_, 3, H - 5, W - 3, H - 5, F(236, 235, 230));
    }
    for (int i = 0; i <= n; ++i) {
      COLORREF c = hot ? RGB(253 - 5 * i / n, 216 - 38 * i / n, 137 - 89 * i / n)
                       : F(188 - 51 * i / n, 212 - 39 * i / n, 246 - 18 * i / n);
      int y = i + 3;
      if (i == 0 || i == n) {
        Line(dc_, 2, y, W - 2, y, c);
      } else {
        Line(dc_, 2, y, 4, y, c);
        Line(dc_, W - 4, y, W - 2, y, c);
      }
    }
    for (int j = 0; j <= k; ++j) {
      int rg = 252 - 12 * j / k;
      Line(dc_, 4, j + 4, W - 4, j + 4, F(rg, rg, 251 - 17 * j / k));
    }
    OuterCorners();
    if (hot) {
      Pixels(dc_, {{2, 2}, {W - 3, 2}}, RGB(141, 158, 161));
      SetPixel(dc_, W - 3, H - 3, RGB(131, 132, 111));
      SetPixel(dc_, 2, H - 3, RGB(132, 134, 113));
    } else {
      Pixels(dc_, {{2, 2}, {W - 3, 2}, {W - 3, H - 3}, {2, H - 3}}, RGB(39, 77, 133));
    }
  }

  void Pressed() {
    const int W = w_, H = h_, n = H - 9;
    Line(dc_, 3, H - 3, W - 3, H - 3, F(242, 241, 238));
    Line(dc_, 3, H - 4, W - 3, H - 4, F(234, 233, 227));
    Line(dc_, 4, 2, W - 4, 2, F(209, 204, 193));
    Line(dc_, 3, 3, W - 3, 3, F(220, 216, 207));
    for (int i = 0; i <= n; ++i) {
      Line(dc_, 3, i + 4, W - 3, i + 4, F(229 - 5 * i / n, 228 - 4 * i / n, 221 - 6 * i / n));
      SetPixel(dc_, 2, i + 4, F(218 - 4 * i / n, 216 - 4 * i / n, 207 - 6 * i / n));
      int rg = 230 - 4 * i / n;
      SetPixel(dc_, W - 3, i + 4, F(rg, rg, 225 - 7 * i / n));
    }
    OuterCorners();
    Pixels(dc_, {{2, 2}, {W - 3, 2}, {W - 3, H - 3}, {2, H - 3}}, RGB(85, 125, 162));
  }

  // Too few rows for the gradients: one flat colour inside the border.
  void Flat(PushLook look) {
    COLORREF c = look == PushLook::Pressed ? F(226, 223, 214) : F(244, 243, 238);
    HBRUSH brush = CreateSolidBrush(c);
    RECT r{2, 2, w_ - 2, h_ - 2};
    if (r.right > r.left && r.bottom > r.top) FillRect(dc_, &r, brush);
    DeleteObject(brush);
    if (look == PushLook::Hot && h_ > 4) Line(dc_, 3, h_ - 3, w_ - 3, h_ - 3, RGB(229, 151, 0));
  }

  void Disabled() {
    const int W = w_, H = h_;
    HBRUSH brush = CreateSolidBrush(RGB(245, 244, 234));
    RECT r{2, 2, W - 1, H - 1};
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
    Border(RGB(201, 199, 186));
    Pixels(dc_, {{1, 2}, {2, 1}, {W - 2, 2}, {W - 3, 1}, {W - 2, H - 3}, {W - 3, H - 2}, {1, H - 3},
                 {2, H - 2}},
           RGB(216, 213, 199));
    Pixels(dc_, {{2, 2}, {W - 3, 2}, {W - 3, H - 3}, {2, H - 3}}, RGB(216, 214, 202));
    Pixels(dc_, {{3, 2}, {2, 3}, {W - 4, 2}, {W - 3, 3}, {W - 4, H - 3}, {W - 3, H - 4}, {3, H - 3},
                 {2, H - 4}},
           RGB(234, 233, 222));
  }

 private:
  HDC dc_;
  int w_, h_;
  const COLORREF* face_;
};

}  // namespace

void DrawPushLook(HDC dc, int w, int h, PushLook look, const COLORREF* face) {
  Painter p(dc, w, h, face);
  if (look == PushLook::Disabled) {
    p.Disabled();
    return;
  }
  COLORREF shadow = 0, light = 0;
  p.Frame(shadow, light);
  if (h < 11) {
    p.Flat(look);
  } else {
    switch (look) {
      case PushLook::Normal: p.Normal(); break;
      case PushLook::Default: p.Ringed(false); break;
      case PushLook::Hot: p.Ringed(true); break;
      default: p.Pressed(); break;
    }
  }
  SetPixel(dc, 1, 1, shadow);
  SetPixel(dc, w - 2, h - 2, light);
}

void DrawPushCaption(TWinControl* control, HDC dc, const TDrawCaptionEvent& custom) {
  TRect r(4, 4, control->Width() - 4, control->Height() - 4);
  if (r.IsEmpty()) return;
  if (custom) {
    custom(control, dc, r);
    return;
  }
  auto font = reinterpret_cast<HFONT>(SendMessageA(control->Handle(), WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = SelectObject(dc, font ? font : control->Font()->Handle());
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColour = SetTextColor(
      dc, control->Enabled() ? ColorToRGB(control->Font()->Color()) : kDisabledText);
  AnsiString caption = control->Caption();
  DrawTextA(dc, caption.c_str(), -1, &r, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

void PaintBuffered(HDC dc, int w, int h, const std::function<void(HDC, bool)>& draw) {
  HDC mem = w > 0 && h > 0 ? CreateCompatibleDC(dc) : nullptr;
  HBITMAP bitmap = mem ? CreateCompatibleBitmap(dc, w, h) : nullptr;
  if (!bitmap) {
    if (mem) DeleteDC(mem);
    draw(dc, false);
    return;
  }
  HGDIOBJ old = SelectObject(mem, bitmap);
  draw(mem, true);
  BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

void TakeOverDrawing(TWinControl* control) {
  HWND h = control->Handle();
  SetWindowLongPtrA(h, GWL_STYLE, OwnerDrawStyle(static_cast<DWORD>(GetWindowLongPtrA(h, GWL_STYLE))));
}

void DrawFocusDots(HDC dc, const RECT& r) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The checkerboard of the system's focus rectangle: pixels an even step from the top-left.
  auto invert = [&](int x, int y) {
    if ((x - r.left + y - r.top) & 1) return;
    COLORREF c = GetPixel(dc, x, y);
    if (c != CLR_INVALID) SetPixel(dc, x, y, c ^ 0xFFFFFF);
  };
  for (int x = r.left; x < r.right; ++x) {
    invert(x, r.top);
    if (r.bottom - 1 > r.top) invert(x, r.bottom - 1);
  }
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    invert(r.left, y);
    if (r.right - 1 > r.left) invert(r.right - 1, y);
  }
}

}  // namespace xpc

TXPButton::TXPButton(TComponent* AOwner) : TButton(AOwner), images_(this) {}

TXPButton::~TXPButton() = default;

void TXPButton::SetImages(TImageList* list) {
  if (list == images_.Images()) return;
  images_.SetImages(list);
}

void TXPButton::RepaintImage(int& field, int index) {
  field = index;
  if (HandleAllocated()) xpc::RepaintNow(Handle());
}

void TXPButton::SetImageNormal(int index) { RepaintImage(imageNormal_, index); }
void TXPButton::SetImageHover(int index) { RepaintImage(imageHover_, index); }
void TXPButton::SetImageDown(int index) { RepaintImage(imageDown_, index); }
void TXPButton::SetImageDisable(int index) { RepaintImage(imageDisable_, index); }

void TXPButton::SetFaceColor(TColor color) {
  faceColor_ = color;
  Invalidate();
}

void TXPButton::CreateHandleDone() {
  TButton::CreateHandleDone();
  xpc::TakeOverDrawing(this);
}

void TXPButton::Notification(TComponent* AComponent, TOperation Operation) {
  TButton::Notification(AComponent, Operation);
  images_.Notification(AComponent, Operation);
}

void TXPButton::DrawCaption(HDC dc) { xpc::DrawPushCaption(this, dc, OnDrawCaption); }

void TXPButton::DrawImage(HDC dc, int index) {
  TImageList* list = images_.Images();
  if (!list) return;
  TBitmap picture;
  if (!list->GetBitmap(index, &picture)) return;
  picture.SetTransparentColor(clWhite);
  picture.SetTransparentMode(tmFixed);
  picture.SetTransparent(true);
  TCanvas canvas;
  canvas.SetHandle(dc);
  canvas.Draw(0, 0, &picture);
  canvas.SetHandle(nullptr);
}

void TXPButton::DrawLook(HDC dc, xpc::PushLook look, int image) {
  RECT all{0, 0, Width(), Height()};
  xpc::FillWithParentBrush(Handle(), dc, all);
  if (images_.Images()) {
    DrawImage(dc, image);
  } else {
    // Both spellings of the system button face mean the built-in gradient.
    bool builtIn = (static_cast<uint32_t>(faceColor_) & 0x80000000u) &&
                   (faceColor_ & 0xFF) == COLOR_BTNFACE;
    COLORREF face = xpc::ToRGB(faceColor_);
    xpc::DrawPushLook(dc, Width(), Height(), look, builtIn ? nullptr : &face);
  }
  DrawCaption(dc);
}

void TXPButton::DrawNormal(HDC dc) { DrawLook(dc, xpc::PushLook::Normal, imageNormal_); }
void TXPButton::DrawDefault(HDC dc) { DrawLook(dc, xpc::PushLook::Default, imageNormal_); }
void TXPButton::DrawHot(HDC dc) { DrawLook(dc, xpc::PushLook::Hot, imageHover_); }
void TXPButton::DrawPressed(HDC dc) { DrawLook(dc, xpc::PushLook::Pressed, imageDown_); }
void TXPButton::DrawDisabled(HDC dc) { DrawLook(dc, xpc::PushLook::Disabled, imageDisable_); }

void TXPButton::OnPaint(HDC dc) {
  xpc::PaintBuffered(dc, Width(), Height(), [this](HDC target, bool buffered) {
    if (!Enabled()) {
      DrawDisabled(target);
    } else if (state_.Pressed) {
      DrawPressed(target);
    } else if (state_.Hot || (buffered && images_.Images() && focusLook_)) {
      DrawHot(target);
    } else if (Default()) {
      DrawDefault(target);
    } else {
      DrawNormal(target);
    }
    LRESULT button = SendMessageA(Handle(), BM_GETSTATE, 0, 0);
    bool focused = state_.Pressed || (button & BST_FOCUS);
    xpc::SetFocusLook(this, focusLook_, focused);
    if (focused && !images_.Images()) xpc::DrawFocusDots(target, RECT{3, 3, Width() - 3, Height() - 3});
  });
}

void TXPButton::OnFocusChange(bool focused) {
  if (xpc::SetFocusLook(this, focusLook_, focused)) Invalidate();
}

void TXPButton::WndProc(TMessage& m) {
  const bool release = m.Msg == WM_LBUTTONUP;
  if (m.Msg == WM_LBUTTONDBLCLK) {
    m.Msg = WM_LBUTTONDOWN;  // a fast second click presses again
    doubleClickPress_ = true;
  } else if (m.Msg == WM_LBUTTONDOWN) {
    doubleClickPress_ = false;
  }
  if (xpc::OwnerDrawButtonMessage(this, m, {}, [this](HDC dc) { OnPaint(dc); })) return;
  TButton::WndProc(m);
  // The release has clicked (or not) by now: no later click is taken for that press's.
  if (release) doubleClickPress_ = false;
  state_.Handle(this, m);
  if (m.Msg == WM_SETFOCUS) OnFocusChange(true);
  if (m.Msg == WM_KILLFOCUS) OnFocusChange(false);
}

void RegisterXPButton() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPButton"}); }
