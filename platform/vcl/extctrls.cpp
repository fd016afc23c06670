/*
 * Implements panels, bevels, shapes, images, splitters, scroll boxes and timers. The drawn
 * controls keep their look in fields: a setter stores the value and invalidates, and Paint later
 * draws from the fields. Where a setter changes the room left for children, it realigns them too.
 * The scroll box moves its children to scroll, and UpdateScrollBars recomputes ranges and bars
 * after sizes change, with updating_ keeping its own moves from starting another pass. Timers
 * belong to no window; a map from system id to object leads each tick back to its TTimer.
 */
#include "platform/vcl/extctrls.h"

#include <algorithm>
#include <unordered_map>

#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

// Draws one-pixel rings inwards and shrinks r by each, so the caller gets back the area inside the
// frame: 100 by 40 at width 2 leaves (2, 2, 98, 38). Stops early once r is empty. The bottom and
// right edges are drawn last and take the corners they share with the other two.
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

// Must agree with the frames Paint draws. With a border of 2, both bevels on and a bevel width of
// 1 the result is 4; bvSpace counts like a visible bevel.
int TPanel::FrameWidth() const {
  int w = borderWidth_;
  if (bevelOuter_ != bvNone) w += bevelWidth_;
  if (bevelInner_ != bvNone) w += bevelWidth_;
  return w;
}

// The area inside the frame, which is what aligned children get. The max calls keep a panel
// smaller than its frame from giving an inverted rectangle: width 5 with a frame of 4 gives left 4
// and right 4.
TRect TPanel::ClientRect() {
  TRect r = TCustomControl::ClientRect();
  int f = FrameWidth();
  return TRect(r.left + f, r.top + f, std::max(r.right - f, r.left + f), std::max(r.bottom - f, r.top + f));
}

void TPanel::SetBevelInner(TBevelCut b) {
  bevelInner_ = b;
  // The bevel is part of FrameWidth, so children must be laid out again as well as the panel
  // repainted.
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
  // Asks the base class, because this class's own ClientRect already leaves out the frame to be
  // drawn here.
  TRect r = TCustomControl::ClientRect();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(color_);
  c->FillRect(r);
  // Captures r by reference: outer bevel, border and inner bevel each shrink it, and the caption
  // gets what remains. Their order is therefore the order from the edge inwards.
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
  // DT_VCENTER works only together with DT_SINGLELINE.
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
  // Swapping the two colours turns the sunken look into a raised one for all the shapes below.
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
      // Two outlines one pixel apart make an etched frame. The dark one is drawn second and wins
      // where they cross.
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
  // The pen and brush are handed out to callers, so a change made directly on them has to trigger
  // the repaint.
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
  // Insets the shape by half the pen so that a thick outline stays inside the control. At width 65
  // and pen 3, x is 1 and w is 63, so the outline covers pixels 0 to 64.
  int x = pw / 2, y = pw / 2, w = width_ - pw + 1, h = height_ - pw + 1;
  // Without this case a zero-width pen would make the shape one pixel larger than the control.
  if (pw == 0) {
    w = width_;
    h = height_;
  }
  if (shape_ == stSquare || shape_ == stRoundSquare || shape_ == stCircle) {
    // Takes the shorter side and centres it: 65 by 41 becomes a square of 41 moved 12 pixels to
    // the right.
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

// Detached first, so that nothing the picture does while it is destroyed can call back into an
// image already half gone.
TImage::~TImage() { picture_->OnChange = nullptr; }

// An empty picture leaves the bounds alone. SetAutoSize also comes through here, so switching it
// on fits the control at once, while switching it off keeps the current size.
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
  // The graphic may have been replaced since SetTransparent ran, so its flag is brought into line
  // before drawing.
  if (transparent_ != g->Transparent()) g->SetTransparent(transparent_);
  TRect r;
  if (stretch_) {
    r = TRect(0, 0, width_, height_);
  } else if (center_) {
    // A picture larger than the control gets a negative offset: 205 wide in 105 starts at -50,
    // which hides 50 pixels on either side.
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
  if (OnPaint) OnPaint(this);
}

// The control the splitter sizes: the neighbour on the side it is aligned to.
TControl* TSplitter::FindControl() {
  if (!parent_) return nullptr;
  // Requires the same alignment and edges that touch exactly: a left-aligned panel from 0 to 120
  // matches a splitter whose left is 120.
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
  // Kept in screen coordinates because the splitter itself moves as its neighbour is resized,
  // which would shift client coordinates under the mouse.
  downAt_ = ClientToScreen(TPoint(x, y));
  startSize_ = (align_ == alLeft || align_ == alRight) ? control_->Width() : control_->Height();
}

void TSplitter::MouseMove(TShiftState shift, int x, int y) {
  TGraphicControl::MouseMove(shift, x, y);
  if (!dragging_ || !control_) return;
  TPoint p = ClientToScreen(TPoint(x, y));
  int d = (align_ == alLeft || align_ == alRight) ? p.x - downAt_.x : p.y - downAt_.y;
  // A right or bottom neighbour grows as the mouse moves towards smaller coordinates.
  // Right-aligned at 200, a move 30 pixels left gives d = 30 and a width of 230. Measuring from
  // the starting size keeps rounding and the MinSize limit from building up over the drag.
  if (align_ == alRight || align_ == alBottom) d = -d;
  int size = std::max(startSize_ + d, MinSize);
  if (align_ == alLeft || align_ == alRight) {
    control_->SetWidth(size);
  } else {
    control_->SetHeight(size);
  }
}

// Releasing any button ends the drag. OnMoved runs before the state is cleared, and also when the
// size did not change.
void TSplitter::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TGraphicControl::MouseUp(button, shift, x, y);
  if (dragging_ && OnMoved) OnMoved(this);
  dragging_ = false;
  control_ = nullptr;
}

// ---- TScrollBox ----

namespace {
constexpr int kBar = kvcl::WindowScrollBars::kSize;
}  // namespace

void TControlScrollBar::SetPosition(int position) { box_->ScrollTo(this, position); }

// With AutoScroll on, the recalculation replaces this value by the measured extent of the
// children.
void TControlScrollBar::SetRange(int range) {
  range_ = std::max(range, 0);
  box_->UpdateScrollBars();
}

// visible_ is the permission to appear; shown_, set by UpdateScrollBars, says whether the bar is
// there now.
void TControlScrollBar::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  box_->UpdateScrollBars();
}

TScrollBox::TScrollBox(TComponent* AOwner)
    : TWinControl(AOwner),
      horz_(std::make_unique<TControlScrollBar>(this, sbHorizontal)),
      vert_(std::make_unique<TControlScrollBar>(this, sbVertical)) {
  width_ = 185;
  height_ = 41;
  color_ = clBtnFace;
}

TScrollBox::~TScrollBox() {
  // The children go before the bars their moves would consult.
  updating_ = true;
  while (!controls_.empty()) delete controls_.back();  // each leaves the list as it goes
}

void TScrollBox::CreateParams(TCreateParams& p) {
  TWinControl::CreateParams(p);
  if (borderStyle_ == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

// Until the window exists the client counts as 0 by 0 and no bar is shown, so the bars are worked
// out again here.
void TScrollBox::CreateHandleDone() { UpdateScrollBars(); }

void TScrollBox::SetBorderStyle(TBorderStyle s) {
  borderStyle_ = s;
  if (s == bsSingle) {
    ApplyStyle(WS_EX_CLIENTEDGE, 0, true);
  } else {
    ApplyStyle(0, WS_EX_CLIENTEDGE, true);
  }
  Realign();
  UpdateScrollBars();
}

void TScrollBox::SetAutoScroll(bool on) {
  autoScroll_ = on;
  UpdateScrollBars();
}

void TScrollBox::AlignControls() {
  TWinControl::AlignControls();
  UpdateScrollBars();
}

void TScrollBox::ControlBoundsChanged(TControl*) {
  if (!updating_) UpdateScrollBars();
}

// Moves the children without starting a new measurement. Alignment is held off so that aligned
// children are not put back halfway, and the loop runs over a copy in case a move changes the
// list. The previous updating_ is restored because the caller may have set it.
void TScrollBox::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  bool was = updating_;
  updating_ = true;
  DisableAlign();
  for (TControl* c : std::vector<TControl*>(controls_)) {
    c->SetBounds(c->Left() + dx, c->Top() + dy, c->Width(), c->Height());
  }
  EnableAlign();
  updating_ = was;
  if (handle_) InvalidateRect(handle_, nullptr, TRUE);
}

void TScrollBox::UpdateScrollBars() {
  if (updating_) return;
  updating_ = true;
  if (autoScroll_) {
    // The content's extent: the children's far edges as they would stand unscrolled. Controls
    // aligned to the far side or the whole client area follow the client, not the content.
    int w = 0, h = 0;
    for (TControl* c : controls_) {
      if (!c->Visible()) continue;
      TAlign a = c->Align();
      // Adding the scroll position undoes the shift: a child at -20, 120 wide, at position 20 ends
      // at 120.
      if (a != alRight && a != alClient) w = std::max(w, c->Left() + c->Width() + horz_->position_);
      if (a != alBottom && a != alClient) h = std::max(h, c->Top() + c->Height() + vert_->position_);
    }
    horz_->range_ = w;
    vert_->range_ = h;
  }
  // The client area without bars, then the bars it needs: one bar can make the other needed.
  int fullW = 0, fullH = 0;
  if (handle_) {
    RECT r;
    GetClientRect(handle_, &r);
    // GetClientRect leaves out bars already shown, so their thickness is added back.
    fullW = r.right + (vert_->shown_ ? kBar : 0);
    fullH = r.bottom + (horz_->shown_ ? kBar : 0);
  }
  bool needV = vert_->visible_ && vert_->range_ > fullH;
  bool needH = horz_->visible_ && horz_->range_ > fullW - (needV ? kBar : 0);
  // If a bar takes 16 pixels, content of 110 by 95 in a 100 by 100 client first needs only the
  // horizontal bar; that leaves a height of 84, so the vertical one is needed too.
  if (needH && !needV) needV = vert_->visible_ && vert_->range_ > fullH - kBar;
  horz_->shown_ = handle_ && needH;
  vert_->shown_ = handle_ && needV;
  // Each bar sees the client extent that the other's need leaves it.
  int pageW = fullW - (needV ? kBar : 0), pageH = fullH - (needH ? kBar : 0);
  // Cleared before the bars are set, so a WM_SIZE arriving during those calls gets a full pass of
  // its own.
  updating_ = false;
  if (handle_) {
    ShowBar(horz_.get(), pageW);
    ShowBar(vert_.get(), pageH);
  }
  // Positions back in range (a bar that went scrolls back to the start).
  ScrollTo(horz_.get(), horz_->position_);
  ScrollTo(vert_.get(), vert_->position_);
}

// The Win32 maximum is inclusive, hence range - 1. With range 300 and page 100 the furthest thumb
// position is 200, the same limit ScrollTo uses.
void TScrollBox::ShowBar(TControlScrollBar* bar, int page) {
  bars_.Set(handle_, bar->kind_ == sbVertical ? SB_VERT : SB_HORZ, 0, std::max(bar->range_ - 1, 0),
            std::max(page, 0), bar->position_, bar->shown_);
}

int TScrollBox::ClientExtent(const TControlScrollBar* bar) {
  if (!handle_) return 0;
  RECT r;
  GetClientRect(handle_, &r);
  return bar->kind_ == sbHorizontal ? r.right : r.bottom;
}

// The one place that changes position_. A hidden bar has a maximum of 0, so its content returns to
// the start. Returning when nothing changed avoids needless moves after every UpdateScrollBars.
void TScrollBox::ScrollTo(TControlScrollBar* bar, int position) {
  int max = bar->shown_ ? std::max(bar->range_ - ClientExtent(bar), 0) : 0;
  position = std::clamp(position, 0, max);
  if (position == bar->position_) return;
  // Children move against the scroll: going from position 0 to 40 shifts them by -40.
  int delta = bar->position_ - position;
  bar->position_ = position;
  if (bar->kind_ == sbHorizontal) {
    ScrollBy(delta, 0);
  } else {
    ScrollBy(0, delta);
  }
  if (handle_) ShowBar(bar, ClientExtent(bar));
}

void TScrollBox::ScrollInView(TControl* c) {
  if (!c || c->Parent() != this) return;
  RECT r{0, 0, 0, 0};
  if (handle_) GetClientRect(handle_, &r);
  auto fit = [](TControlScrollBar* bar, int near, int far, int extent) {
    if (near < 0) {
      bar->SetPosition(bar->Position() + near);
    } else if (far > extent) {
      // In an extent of 100, a child from 130 to 170 scrolls by 70, just enough to show its far
      // edge. One from 130 to 330 is too large to fit, so the min picks 130 and its near edge is
      // shown.
      bar->SetPosition(bar->Position() + std::min(far - extent, near));
    }
  };
  fit(horz_.get(), c->Left(), c->Left() + c->Width(), r.right);
  fit(vert_.get(), c->Top(), c->Top() + c->Height(), r.bottom);
}

// Targets may overshoot, as SB_BOTTOM does with the whole range, because ScrollTo clamps them.
// Codes not listed, such as SB_ENDSCROLL, scroll nothing.
void TScrollBox::ScrollMessage(TControlScrollBar* bar, int code, int thumb) {
  int page = ClientExtent(bar);
  int pos = bar->position_;
  switch (code) {
    case SB_LINEUP: pos -= bar->increment_; break;
    case SB_LINEDOWN: pos += bar->increment_; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: pos = thumb; break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = bar->range_; break;
    default: return;
  }
  ScrollTo(bar, pos);
}

void TScrollBox::WndProc(TMessage& m) {
  if (handle_ && bars_.Handle(handle_, m, [&] { TWinControl::WndProc(m); })) return;
  switch (m.Msg) {
    case WM_HSCROLL:
    case WM_VSCROLL:
      // A zero LParam means the window's own bar; otherwise the message comes from a scroll bar
      // control and goes to the base class.
      if (m.LParam == 0) {
        ScrollMessage(m.Msg == WM_VSCROLL ? vert_.get() : horz_.get(), LOWORD(m.WParam),
                      static_cast<SHORT>(HIWORD(m.WParam)) < 0 ? 0 : HIWORD(m.WParam));
        m.Result = 0;
        return;
      }
      break;
    case WM_MOUSEWHEEL: {
      // Three lines a notch, as the desktop's default.
      int notches = GET_WHEEL_DELTA_WPARAM(m.WParam);
      TControlScrollBar* bar = vert_->shown_ ? vert_.get() : horz_.get();
      if (bar->shown_ && notches != 0) {
        // Multiplying before dividing keeps part notches: with an increment of 8, a delta of 120
        // scrolls 24 pixels and a delta of 40 still scrolls 8. A positive delta moves towards the
        // start.
        ScrollTo(bar, bar->position_ - notches * 3 * bar->increment_ / WHEEL_DELTA);
        m.Result = 0;
        return;
      }
      break;
    }
    case WM_SIZE:
      // The base class handles the new size first, then the bars are fitted to the result.
      TWinControl::WndProc(m);
      UpdateScrollBars();
      return;
    default:
      break;
  }
  TWinControl::WndProc(m);
}

// ---- TTimer ----

namespace {
// The callback receives just an id, so this map finds the object. It is never deleted, which lets
// a timer destroyed during program exit still remove its entry.
std::unordered_map<UINT_PTR, TTimer*>& Timers() {
  static auto* map = new std::unordered_map<UINT_PTR, TTimer*>;
  return *map;
}
}  // namespace

TTimer::TTimer(TComponent* AOwner) : TComponent(AOwner) { Update(); }

TTimer::~TTimer() {
  // With enabled_ off, Update stops the system timer and removes the map entry without starting
  // another.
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

// Drops the running timer before starting a new one, so a changed interval begins its count
// afresh. An interval of 0 means no timer. With no window the system picks the id, and a failed
// SetTimer leaves id_ at 0 with no map entry.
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
  // A tick already queued can arrive after KillTimer; its id is then no longer in the map and it
  // is ignored.
  if (it == Timers().end()) return;
  TTimer* t = it->second;
  if (!t->enabled_ || !t->OnTimer) return;
  try {
    t->OnTimer(t);
  } catch (...) {
    if (Application) Application->HandleException(t);
  }
}
