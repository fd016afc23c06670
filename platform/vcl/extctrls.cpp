#include "platform/vcl/extctrls.h"

#include <algorithm>
#include <unordered_map>

#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

void Frame3D(TCanvas* canvas, TRect& r, TColor topLeft, TColor bottomRight, int width) {
  for (int i = 0; i < width && r.Width() > 0 && r.Height() > 0; ++i) {
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(topLeft);
    canvas->FillRect(TRect(r.left, r.top, r.right, r.top + 1));
    canvas->FillRect(TRect(r.left, r.top, r.left + 1, r.bottom));
    canvas->Brush()->SetColor(bottomRight);
    canvas->FillRect(TRect(r.left, r.bottom - 1, r.right, r.bottom));
    canvas->FillRect(TRect(r.right - 1, r.top, r.right, r.bottom));
    r = TRect(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1);
  }
}

// ---- TPanel ----

TPanel::TPanel(TComponent* AOwner) : TCustomControl(AOwner) {
  width_ = 185;
  height_ = 41;
}

void TPanel::CreateParams(TCreateParams& p) {
  TCustomControl::CreateParams(p);
  if (borderStyle_ == bsSingle) p.Style |= WS_BORDER;
}

int TPanel::FrameWidth() const {
  int w = borderWidth_;
  if (bevelOuter_ != bvNone) w += bevelWidth_;
  if (bevelInner_ != bvNone) w += bevelWidth_;
  return w;
}

TRect TPanel::ClientRect() {
  TRect r = TCustomControl::ClientRect();
  int f = FrameWidth();
  return TRect(r.left + f, r.top + f, std::max(r.right - f, r.left + f), std::max(r.bottom - f, r.top + f));
}

void TPanel::SetBevelInner(TBevelCut b) {
  bevelInner_ = b;
  Realign();
  Invalidate();
}
void TPanel::SetBevelOuter(TBevelCut b) {
  bevelOuter_ = b;
  Realign();
  Invalidate();
}
void TPanel::SetBevelWidth(int w) {
  bevelWidth_ = std::max(w, 1);
  Realign();
  Invalidate();
}
void TPanel::SetBorderWidth(int w) {
  borderWidth_ = std::max(w, 0);
  Realign();
  Invalidate();
}
void TPanel::SetBorderStyle(TBorderStyle s) {
  borderStyle_ = s;
  if (s == bsSingle) {
    ApplyStyle(WS_BORDER, 0);
  } else {
    ApplyStyle(0, WS_BORDER);
  }
  Realign();
}
void TPanel::SetAlignment(TAlignment a) {
  alignment_ = a;
  Invalidate();
}

void TPanel::Paint() {
  TCanvas* c = canvas_.get();
  TRect r = TCustomControl::ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(color_);
  c->FillRect(r);
  auto bevel = [&](TBevelCut cut) {
    if (cut == bvLowered) Frame3D(c, r, clBtnShadow, clBtnHighlight, bevelWidth_);
    if (cut == bvRaised) Frame3D(c, r, clBtnHighlight, clBtnShadow, bevelWidth_);
    if (cut == bvSpace) Frame3D(c, r, color_, color_, bevelWidth_);
  };
  bevel(bevelOuter_);
  Frame3D(c, r, color_, color_, borderWidth_);
  bevel(bevelInner_);
  AnsiString text = text_;
  if (text.IsEmpty()) return;
  HDC dc = c->Handle();
  SelectObject(dc, font_->Handle());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, ColorToRGB(enabled_ ? font_->Color() : clGrayText));
  RECT box = r;
  UINT format = DT_SINGLELINE | DT_VCENTER |
                (alignment_ == taCenter ? DT_CENTER : alignment_ == taRightJustify ? DT_RIGHT : DT_LEFT);
  DrawTextA(dc, text.c_str(), text.Length(), &box, format);
}

void TPanel::WndProc(TMessage& m) {
  TCustomControl::WndProc(m);
  if (m.Msg == CM_TEXTCHANGED) Invalidate();
}

// ---- TBevel ----

TBevel::TBevel(TComponent* AOwner) : TGraphicControl(AOwner) {
  width_ = 50;
  height_ = 50;
}

void TBevel::SetShape(TBevelShape s) {
  shape_ = s;
  Invalidate();
}
void TBevel::SetStyle(TBevelStyle s) {
  style_ = s;
  Invalidate();
}

void TBevel::Paint() {
  TCanvas* c = canvas_.get();
  TColor dark = clBtnShadow, light = clBtnHighlight;
  if (style_ == bsRaised) std::swap(dark, light);
  TRect r(0, 0, width_, height_);
  auto line = [&](const TRect& a, TColor colA, const TRect& b, TColor colB) {
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(colA);
    c->FillRect(a);
    c->Brush()->SetColor(colB);
    c->FillRect(b);
  };
  switch (shape_) {
    case bsBox: Frame3D(c, r, dark, light, 1); break;
    case bsFrame: {
      TRect a(0, 0, width_ - 1, height_ - 1), b(1, 1, width_, height_);
      c->Brush()->SetColor(light);
      c->FrameRect(b);
      c->Brush()->SetColor(dark);
      c->FrameRect(a);
      break;
    }
    case bsTopLine: line(TRect(0, 0, width_, 1), dark, TRect(0, 1, width_, 2), light); break;
    case bsBottomLine:
      line(TRect(0, height_ - 2, width_, height_ - 1), dark, TRect(0, height_ - 1, width_, height_), light);
      break;
    case bsLeftLine: line(TRect(0, 0, 1, height_), dark, TRect(1, 0, 2, height_), light); break;
    case bsRightLine:
      line(TRect(width_ - 2, 0, width_ - 1, height_), dark, TRect(width_ - 1, 0, width_, height_), light);
      break;
    case bsSpacer: break;
  }
}

// ---- TShape ----

TShape::TShape(TComponent* AOwner)
    : TGraphicControl(AOwner), pen_(std::make_unique<TPen>()), brush_(std::make_unique<TBrush>()) {
  width_ = 65;
  height_ = 65;
  brush_->SetColor(clWhite);
  pen_->OnChange = [this](TObject*) { Invalidate(); };
  brush_->OnChange = [this](TObject*) { Invalidate(); };
}

void TShape::SetShape(TShapeType s) {
  shape_ = s;
  Invalidate();
}

void TShape::Paint() {
  TCanvas* c = canvas_.get();
  c->SetPen(pen_.get());
  c->SetBrush(brush_.get());
  int pw = pen_->Width();
  int x = pw / 2, y = pw / 2, w = width_ - pw + 1, h = height_ - pw + 1;
  if (pw == 0) {
    w = width_;
    h = height_;
  }
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    int s = std::min(w, h);
    x += (w - s) / 2;
    y += (h - s) / 2;
    w = h = s;
  }
  switch (shape_) {
    case stRectangle:
    case stSquare:
    case stRoundRect:
    case stRoundSquare: c->Rectangle(x, y, x + w, y + h); break;
    case stEllipse:
    case stCircle: c->Ellipse(x, y, x + w, y + h); break;
  }
}

// ---- TPaintBox ----

TPaintBox::TPaintBox(TComponent* AOwner) : TGraphicControl(AOwner) {
  width_ = 105;
  height_ = 105;
}

void TPaintBox::Paint() {
  if (OnPaint) OnPaint(this);
}

// ---- TImage ----

TImage::TImage(TComponent* AOwner) : TGraphicControl(AOwner), picture_(std::make_unique<TPicture>()) {
  width_ = 105;
  height_ = 105;
  picture_->OnChange = [this](TObject*) { PictureChanged(); };
}

TImage::~TImage() { picture_->OnChange = nullptr; }

void TImage::PictureChanged() {
  if (autoSize_ && picture_->Width() > 0 && picture_->Height() > 0) {
    SetBounds(left_, top_, picture_->Width(), picture_->Height());
  }
  Invalidate();
}

void TImage::SetStretch(bool on) {
  stretch_ = on;
  Invalidate();
}
void TImage::SetCenter(bool on) {
  center_ = on;
  Invalidate();
}
void TImage::SetTransparent(bool on) {
  transparent_ = on;
  if (TGraphic* g = picture_->Graphic()) g->SetTransparent(on);
  Invalidate();
}
void TImage::SetAutoSize(bool on) {
  autoSize_ = on;
  PictureChanged();
}

void TImage::Paint() {
  TGraphic* g = picture_->Graphic();
  if (!g || g->Empty()) return;
  if (transparent_ != g->Transparent()) g->SetTransparent(transparent_);
  TRect r;
  if (stretch_) {
    r = TRect(0, 0, width_, height_);
  } else if (center_) {
    int x = (width_ - g->Width()) / 2, y = (height_ - g->Height()) / 2;
    r = Bounds(x, y, g->Width(), g->Height());
  } else {
    r = Bounds(0, 0, g->Width(), g->Height());
  }
  canvas_->StretchDraw(r, g);
}

// ---- TSplitter ----

TSplitter::TSplitter(TComponent* AOwner) : TGraphicControl(AOwner) {
  width_ = 3;
  height_ = 100;
  align_ = alLeft;
  cursor_ = crHSplit;
}

void TSplitter::Paint() {
  canvas_->Brush()->SetStyle(bsSolid);
  canvas_->Brush()->SetColor(color_);
  canvas_->FillRect(TRect(0, 0, width_, height_));
}

// The control the splitter sizes: the neighbour on the side it is aligned to.
TControl* TSplitter::FindControl() {
  if (!parent_) return nullptr;
  for (int i = 0; i < parent_->ControlCount(); ++i) {
    TControl* c = parent_->Controls(i);
    if (c == this || !c->Visible() || c->Align() != align_) continue;
    switch (align_) {
      case alLeft: if (c->Left() + c->Width() == left_) return c; break;
      case alRight: if (c->Left() == left_ + width_) return c; break;
      case alTop: if (c->Top() + c->Height() == top_) return c; break;
      case alBottom: if (c->Top() == top_ + height_) return c; break;
      default: break;
    }
  }
  return nullptr;
}

void TSplitter::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft) return;
  control_ = FindControl();
  if (!control_) return;
  dragging_ = true;
  downAt_ = ClientToScreen(TPoint(x, y));
  startSize_ = (align_ == alLeft || align_ == alRight) ? control_->Width() : control_->Height();
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging_ || !control_) return;
  TPoint p = ClientToScreen(TPoint(x, y));
  int d = (align_ == alLeft || align_ == alRight) ? p.x - downAt_.x : p.y - downAt_.y;
  if (align_ == alRight || align_ == alBottom) d = -d;
  int size = std::max(startSize_ + d, MinSize);
  if (align_ == alLeft || align_ == alRight) {
    control_->SetWidth(size);
  } else {
    control_->SetHeight(size);
  }
}

void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (dragging_ && OnMoved) OnMoved(this);
  dragging_ = false;
  control_ = nullptr;
}

// ---- TScrollBox ----

TScrollBox::TScrollBox(TComponent* AOwner) : TWinControl(AOwner) {
  width_ = 185;
  height_ = 41;
  color_ = clBtnFace;
}

void TScrollBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TScrollBox::SetBorderStyle(TBorderStyle s) {
  borderStyle_ = s;
  if (s == bsSingle) {
    ApplyStyle(WS_EX_CLIENTEDGE, 0, true);
  } else {
    ApplyStyle(0, WS_EX_CLIENTEDGE, true);
  }
  Realign();
}

// ---- TTimer ----

namespace {
std::unordered_map<UINT_PTR, TTimer*>& Timers() {
  static auto* map = new std::unordered_map<UINT_PTR, TTimer*>;
  return *map;
}
}  // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { Update(); }

TTimer::~TTimer() {
  enabled_ = false;
  Update();
}

void TTimer::SetEnabled(bool on) {
  if (on == enabled_) return;
  enabled_ = on;
  Update();
}

void TTimer::SetInterval(unsigned ms) {
  if (ms == interval_) return;
  interval_ = ms;
  Update();
}

void TTimer::Update() {
  if (id_) {
    KillTimer(nullptr, id_);
    Timers().erase(id_);
    id_ = 0;
  }
  if (!enabled_ || interval_ == 0) return;
  id_ = SetTimer(nullptr, 0, interval_, &TTimer::Tick);
  if (id_) Timers()[id_] = this;
}

void CALLBACK TTimer::Tick(HWND, UINT, UINT_PTR id, DWORD) {
  auto it = Timers().find(id);
  if (it == Timers().end()) return;
  TTimer* t = it->second;
  if (!t->enabled_ || !t->OnTimer) return;
  try {
    t->OnTimer(t);
  } catch (...) {
    if (Application) Application->HandleException(t);
  }
}
