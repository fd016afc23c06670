/*
 * Lays out and draws a bar of flat buttons, which have no painting of their own here: the bar's
 * Paint draws them. A button joins or leaves a bar through SetParent, and both sides keep the
 * link, the bar in buttons_ and the button in bar_, so they must change together. Changes that
 * affect the layout end in ArrangeButtons, which alone decides positions, with arranging_ marking
 * its own SetBounds calls. Mouse events set the hot, pressed and down flags, which DrawState turns
 * into the set given to the custom-draw handlers and to DefaultDrawButton.
 */
#include "platform/vcl/tool_bar.h"

#include <algorithm>

#include "platform/vcl/extctrls.h"
#include "platform/win32/gdi.h"

// ---- TToolButton ----

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) {
  width_ = 23;
  height_ = 22;
}

TToolButton::~TToolButton() {
  // The base's destructor no longer reaches the override: leave the bar here.
  if (bar_) bar_->RemoveButton(this);
}

// The old bar is left before the base switches parents, and the new one is joined after.
// RemoveButton clears bar_, which lets the second test add the button; setting the same bar again
// does neither, so the list gets no duplicate.
void TToolButton::SetParent(TWinControl* parent) {
  if (bar_ && parent != bar_) {
    TToolBar* old = bar_;
    old->RemoveButton(this);
  }
  TGraphicControl::SetParent(parent);
  auto* bar = dynamic_cast<TToolBar*>(parent);
  if (bar && bar_ != bar) bar->AddButton(this);
}

// On a bar, only ArrangeButtons may place a button. From elsewhere just the width of a separator
// or divider counts: SetBounds(50, 0, 16, 30) on one 8 wide makes it 16 wide and moves the buttons
// after it, while the position and height are ignored.
void TToolButton::SetBounds(int left, int top, int width, int height) {
  if (!bar_ || bar_->arranging_) {
    TGraphicControl::SetBounds(left, top, width, height);
    return;
  }
  if ((style_ == tbsSeparator || style_ == tbsDivider) && width != width_) {
    TGraphicControl::SetBounds(left_, top_, width, height_);
    bar_->ArrangeButtons();
  }
}

void TToolButton::SetVisible(bool visible) {
  if (visible == visible_) return;
  TGraphicControl::SetVisible(visible);
  if (bar_) bar_->ArrangeButtons();
}

// Counts hidden buttons and separators too, so it is a place in the list, not on the screen.
int TToolButton::Index() const {
  if (!bar_) return -1;
  auto it = std::find(bar_->buttons_.begin(), bar_->buttons_.end(), this);
  return it == bar_->buttons_.end() ? -1 : static_cast<int>(it - bar_->buttons_.begin());
}

void TToolButton::SetImageIndex(int i) {
  if (i == imageIndex_) return;
  imageIndex_ = i;
  Changed();
}

void TToolButton::SetStyle(TToolButtonStyle s) {
  if (s == style_) return;
  style_ = s;
  // Spacers keep their own width in the layout, so they need a start value. Going back to a button
  // style on a bar needs none, as WidthOf supplies it.
  if (s == tbsSeparator || s == tbsDivider) width_ = 8;
  if (bar_) bar_->ArrangeButtons();
  Changed();
}

void TToolButton::SetDown(bool on) {
  if (on == down_) return;
  down_ = on;
  Changed();
}

void TToolButton::SetWrap(bool on) {
  if (on == wrap_) return;
  wrap_ = on;
  if (bar_) bar_->ArrangeButtons();
}

void TToolButton::SetAutoSize(bool on) {
  if (on == autoSize_) return;
  autoSize_ = on;
  if (bar_) bar_->ArrangeButtons();
}

// States add up: a checked button under the mouse gives both cdsHot and cdsChecked.
TCustomDrawState TToolButton::DrawState() const {
  TCustomDrawState s;
  if (hot_) s << cdsHot;
  if (pressed_) s << cdsSelected;
  if (down_) s << cdsChecked;
  if (!enabled_) s << cdsDisabled << cdsGrayed;
  return s;
}

void TToolButton::Changed() {
  if (parent_) Invalidate();
}

void TToolButton::Click() {
  if (style_ == tbsSeparator || style_ == tbsDivider) return;
  // A check button shows its new state before the handler runs.
  if (style_ == tbsCheck) SetDown(!down_);
  TGraphicControl::Click();
}

void TToolButton::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TGraphicControl::MouseDown(b, s, x, y);
  if (b == mbLeft && enabled_ && style_ != tbsSeparator && style_ != tbsDivider) {
    pressed_ = true;
    Changed();
  }
}

void TToolButton::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TGraphicControl::MouseUp(b, s, x, y);
  // RemoveButton also clears pressed_, so a button taken off its bar during the press stops here.
  if (b != mbLeft || !pressed_) return;
  pressed_ = false;
  Changed();
}

void TToolButton::WndProc(TMessage& m) {
  // An auto-sized button's width follows its caption, so a new text can shift the buttons after
  // it.
  if (m.Msg == CM_TEXTCHANGED && autoSize_ && bar_) bar_->ArrangeButtons();
  if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) {
    const bool hot = m.Msg == CM_MOUSEENTER && style_ != tbsSeparator && style_ != tbsDivider;
    if (hot != hot_) {
      hot_ = hot;
      Changed();
    }
  }
  TGraphicControl::WndProc(m);
}

// ---- TToolBar ----

TToolBar::TToolBar(TComponent* AOwner) : TCustomControl(AOwner) {
  width_ = 150;
  height_ = 29;
}

TToolBar::~TToolBar() {
  // Cuts the link from the buttons' side, so a button destroyed later does not call RemoveButton
  // on a bar that is gone.
  for (TToolButton* b : buttons_) b->bar_ = nullptr;
  buttons_.clear();
}

TToolButton* TToolBar::Buttons(int index) const {
  return index >= 0 && index < ButtonCount() ? buttons_[static_cast<size_t>(index)] : nullptr;
}

void TToolBar::SetButtonWidth(int w) {
  if (w == buttonWidth_ || w <= 0) return;
  buttonWidth_ = w;
  ArrangeButtons();
}

void TToolBar::SetButtonHeight(int h) {
  if (h == buttonHeight_ || h <= 0) return;
  buttonHeight_ = h;
  ArrangeButtons();
}

void TToolBar::SetImages(TImageList* images) {
  // The free notification is what lets Notification drop images_ when the list is destroyed first.
  // The old list's is withdrawn before the pointer changes.
  if (images_) images_->RemoveFreeNotification(this);
  images_ = images;
  if (images_) images_->FreeNotification(this);
  Invalidate();
}

void TToolBar::SetShowCaptions(bool on) {
  showCaptions_ = on;
  Invalidate();
}

void TToolBar::SetAutoSize(bool on) {
  autoSize_ = on;
  ArrangeButtons();
}

void TToolBar::Notification(TComponent* c, TOperation op) {
  TCustomControl::Notification(c, op);
  if (op == opRemove && c == images_) images_ = nullptr;
}

// Appends without looking for a duplicate; SetParent makes that check. bar_ has to be set before
// the layout runs.
void TToolBar::AddButton(TToolButton* b) {
  b->bar_ = this;
  buttons_.push_back(b);
  ArrangeButtons();
}

void TToolBar::RemoveButton(TToolButton* b) {
  buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), b), buttons_.end());
  b->bar_ = nullptr;
  // Otherwise a button removed under the mouse would be drawn hot or sunk on the next bar it
  // joins.
  b->hot_ = b->pressed_ = false;
  ArrangeButtons();
}

// Measures on a memory DC, so it works before the bar has a window. With a button width of 23, a
// caption 40 pixels wide gives 50, and one 9 wide stays at 23.
int TToolBar::WidthOf(const TToolButton* b) {
  const AnsiString caption = b->text_;
  if (!b->autoSize_ || caption.IsEmpty()) return buttonWidth_;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font_->Handle());
  SIZE size{};
  GetTextExtentPoint32A(dc, caption.c_str(), caption.Length(), &size);
  SelectObject(dc, old);
  DeleteDC(dc);
  // Room for the hot frame and the pressed offset on either side.
  constexpr int kPadding = 10;
  return std::max(buttonWidth_, static_cast<int>(size.cx) + kPadding);
}

// Places the visible buttons left to right in list order. At height 22, a 23-wide button, an
// 8-wide separator and another button start at 0, 23 and 31; if the separator has wrap set, the
// last one starts at (0, 22) instead.
void TToolBar::ArrangeButtons() {
  if (arranging_) return;
  arranging_ = true;
  int x = 0, y = 0, right = 0, bottom = 0;
  for (TToolButton* b : buttons_) {
    // A hidden button takes no room, and its wrap flag starts no new row either.
    if (!b->visible_) continue;
    const bool spacer = b->style_ == tbsSeparator || b->style_ == tbsDivider;
    const int w = spacer ? b->width_ : WidthOf(b);
    if (b->left_ != x || b->top_ != y || b->width_ != w || b->height_ != buttonHeight_)
      b->SetBounds(x, y, w, buttonHeight_);
    right = std::max(right, x + w);
    bottom = std::max(bottom, y + buttonHeight_);
    x += w;
    if (b->wrap_) {
      x = 0;
      y += buttonHeight_;
    }
  }
  arranging_ = false;
  // With no visible button the bar keeps its size. A bar aligned left or right fits its width, any
  // other its height.
  if (autoSize_ && right > 0) {
    if (align_ == alLeft || align_ == alRight) SetWidth(right); else SetHeight(bottom);
  }
  Invalidate();
}

void TToolBar::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(m.WParam);
      const TRect r = ClientRect();
      // Erase only what is repainted: the buttons outside it are not drawn again.
      const int saved = SaveDC(dc);
      RECT update;
      // FALSE matters: with TRUE, GetUpdateRect would itself send WM_ERASEBKGND and re-enter this
      // case. If there is no update area, no clip is set and the whole client area is erased.
      if (GetUpdateRect(handle_, &update, FALSE))
        IntersectClipRect(dc, update.left, update.top, update.right, update.bottom);
      // Handlers draw through canvas_ on the message's DC, so the clip applies to them too. It is
      // detached before the DC is restored.
      canvas_->SetHandle(dc);
      bool def = true;
      if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(this, r, cdPreErase, def);
      if (def) FillRect(dc, &r, brush_->Handle());
      if (OnAdvancedCustomDraw) {
        bool post = true;
        OnAdvancedCustomDraw(this, r, cdPostErase, post);
      }
      canvas_->SetHandle(nullptr);
      RestoreDC(dc, saved);
      m.Result = 1;
      return;
    }
    case WM_MOUSEMOVE:
      // The buttons take the moves over them: ask for the leave here, or a button the mouse
      // came straight onto would stay hot.
      if (!tracking_ && HandleAllocated()) {
        TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, handle_, 0};
        // A leave request works once: WM_MOUSELEAVE clears the flag and the next move asks again.
        // If the call fails, the flag stays false and the next move retries.
        tracking_ = TrackMouseEvent(&t) != FALSE;
      }
      break;
    case WM_MOUSELEAVE:
      tracking_ = false;
      break;
    default:
      break;
  }
  TCustomControl::WndProc(m);
}

void TToolBar::Paint() {
  const TRect r = ClientRect();
  bool def = true;
  if (OnAdvancedCustomDraw) OnAdvancedCustomDraw(this, r, cdPrePaint, def);
  // A handler that clears def takes over the whole bar: no button is drawn and cdPostPaint is not
  // raised.
  if (!def) return;
  // Loops over a copy, because a handler that adds or removes buttons would invalidate iterators
  // into buttons_.
  for (TToolButton* b : std::vector<TToolButton*>(buttons_)) {
    if (!b->visible_) continue;
    const TCustomDrawState state = b->DrawState();
    TTBCustomDrawFlags flags;
    bool drawIt = true;
    if (OnAdvancedCustomDrawButton) OnAdvancedCustomDrawButton(this, b, state, cdPrePaint, flags, drawIt);
    // Refusing the default drawing also skips this button's cdPostPaint call.
    if (!drawIt) continue;
    DefaultDrawButton(b, state, flags);
    if (OnAdvancedCustomDrawButton) {
      bool post = true;
      OnAdvancedCustomDrawButton(this, b, state, cdPostPaint, flags, post);
    }
  }
  if (OnAdvancedCustomDraw) {
    bool post = true;
    OnAdvancedCustomDraw(this, r, cdPostPaint, post);
  }
}

void TToolBar::DefaultDrawButton(TToolButton* b, TCustomDrawState state, TTBCustomDrawFlags flags) {
  TRect r = b->BoundsRect();
  if (b->style_ == tbsSeparator) return;
  if (b->style_ == tbsDivider) {
    const int x = r.left + r.Width() / 2 - 1;
    TRect line(x, r.top + 2, x + 2, r.bottom - 2);
    Frame3D(canvas_.get(), line, clBtnShadow, clBtnHighlight, 1);
    return;
  }
  const bool sunk = state.Contains(cdsSelected) || state.Contains(cdsChecked);
  // Flat buttons: a frame only under the mouse or while pressed.
  if (!flags.Contains(tbNoEdges) && (sunk || state.Contains(cdsHot))) {
    // Frame3D shrinks the rectangle it is given, as in the VCL, so it gets a copy; r is still
    // needed whole for the image and caption.
    TRect frame = r;
    Frame3D(canvas_.get(), frame, sunk ? clBtnShadow : clBtnHighlight,
            sunk ? clBtnHighlight : clBtnShadow, 1);
  }
  const int offset = sunk && !flags.Contains(tbNoOffset) ? 1 : 0;
  int imageBottom = r.top;
  if (images_ && b->imageIndex_ >= 0 && b->imageIndex_ < images_->Count()) {
    // Room for one text line is kept whenever captions are on, even if this button has none, so
    // images line up along the bar.
    const int textRoom = showCaptions_ ? canvas_->TextHeight("Wg") : 0;
    // An image 16 wide in a button 23 wide starts 3 pixels in, or 4 when sunk.
    const int x = r.left + (r.Width() - images_->Width()) / 2 + offset;
    const int y = r.top + (r.Height() - images_->Height() - textRoom) / 2 + offset;
    images_->Draw(canvas_.get(), x, y, b->imageIndex_, b->enabled_);
    imageBottom = y + images_->Height();
  }
  if (showCaptions_ && !b->Caption().IsEmpty()) {
    const AnsiString caption = b->Caption();
    canvas_->Brush()->SetStyle(bsClear);
    canvas_->Font()->SetColor(b->enabled_ ? clBtnText : clGrayText);
    const int tx = r.left + (r.Width() - canvas_->TextWidth(caption)) / 2 + offset;
    // With an image the caption goes just below it, and imageBottom already includes the sunk
    // offset. Without one, imageBottom is still r.top and the caption is centred.
    const int ty = imageBottom > r.top ? imageBottom + 1
                                       : r.top + (r.Height() - canvas_->TextHeight(caption)) / 2 + offset;
    canvas_->TextRect(r, tx, ty, caption);
  }
}
