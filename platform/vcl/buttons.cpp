/*
 * Paints button faces and runs the two button classes that show them. TSpeedButton calls
 * DrawButtonFace from Paint with its own mouse and group state; TBitBtn calls it from DrawItem
 * when a CN_DRAWITEM message arrives. Glyph and layout changes are stored and followed by
 * Invalidate, so they appear at the next painting. Speed buttons of a group keep no shared object:
 * they find each other by walking the parent's controls.
 */
#include "platform/vcl/buttons.h"

#include <algorithm>

#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win32/gdi.h"

void kvcl::DrawButtonFace(TCanvas* c, TRect r, TBitmap* glyph, const AnsiString& caption,
                          TFont* font, bool down, bool enabled, bool flat, TButtonLayout layout) {
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(r);
  if (down) {
    Frame3D(c, r, clBtnShadow, clBtnHighlight, 1);
  } else if (!flat) {
    // The two nested frames work on a copy, so r keeps its size for the centring below.
    TRect outer = r;
    Frame3D(c, outer, clBtnHighlight, cl3DDkShadow, 1);
    Frame3D(c, outer, clBtnFace, clBtnShadow, 1);
  }
  HDC dc = c->Handle();
  if (!dc) return;
  SelectObject(dc, font->Handle());
  SIZE text{0, 0};
  if (!caption.IsEmpty()) {
    RECT m{0, 0, 0, 0};
    // DT_CALCRECT draws nothing and only sizes m, using the font selected just before. As
    // DT_NOPREFIX is absent here and in the drawing call, "&Help" is measured and drawn as "Help"
    // with an underlined H.
    DrawTextA(dc, caption.c_str(), caption.Length(), &m, DT_SINGLELINE | DT_CALCRECT);
    text = SIZE{m.right, m.bottom};
  }
  // A null or empty glyph counts as 0 by 0, which also drops the gap, so the caption is centred
  // alone.
  int gw = glyph && !glyph->Empty() ? glyph->Width() : 0, gh = gw ? glyph->Height() : 0;
  int spacing = gw && text.cx ? 4 : 0;
  bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
  // Glyph and caption are centred as one block, moved one pixel right and down while sunk. For a
  // raised 100x30 face at 0,0 with a 16x16 glyph on the left and a 40x13 caption, totalW is
  // 16+4+40=60 and totalH is 16, so x is 20 and y is 7; the glyph goes to 20,7 and the caption to
  // 40,8.
  int totalW = horizontal ? gw + spacing + text.cx : std::max<int>(gw, text.cx);
  int totalH = horizontal ? std::max<int>(gh, text.cy) : gh + spacing + text.cy;
  int x = r.left + (r.Width() - totalW) / 2 + (down ? 1 : 0);
  int y = r.top + (r.Height() - totalH) / 2 + (down ? 1 : 0);
  int gx = x, gy = y + (totalH - gh) / 2, tx = x + gw + spacing, ty = y + (totalH - text.cy) / 2;
  if (layout == blGlyphRight) {
    tx = x;
    gx = x + text.cx + spacing;
  } else if (layout == blGlyphTop) {
    gx = x + (totalW - gw) / 2;
    gy = y;
    tx = x + (totalW - text.cx) / 2;
    ty = y + gh + spacing;
  } else if (layout == blGlyphBottom) {
    tx = x + (totalW - text.cx) / 2;
    ty = y;
    gx = x + (totalW - gw) / 2;
    gy = y + text.cy + spacing;
  }
  if (gw) {
    glyph->SetTransparent(true);
    c->Draw(gx, gy, glyph);
  }
  if (!caption.IsEmpty()) {
    // Selected again because c->Draw has used the same canvas since the measuring.
    SelectObject(dc, font->Handle());
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ColorToRGB(enabled ? font->Color() : clGrayText));
    RECT box{tx, ty, tx + text.cx, ty + text.cy};
    DrawTextA(dc, caption.c_str(), caption.Length(), &box, DT_SINGLELINE | DT_NOCLIP);
  }
}

// ---- TSpeedButton ----

TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), glyph_(std::make_unique<TBitmap>()) {
  width_ = 23;
  height_ = 22;
  glyph_->OnChange = [this](TObject*) { Invalidate(); };
}

// The handler captures this, so it is detached before the members are destroyed and a late bitmap
// change cannot call into a dying button.
TSpeedButton::~TSpeedButton() { glyph_->OnChange = nullptr; }

void TSpeedButton::SetGlyph(TBitmap* b) {
  glyph_->Assign(b);
  Invalidate();
}
void TSpeedButton::SetFlat(bool on) {
  flat_ = on;
  Invalidate();
}
void TSpeedButton::SetLayout(TButtonLayout l) {
  layout_ = l;
  Invalidate();
}

void TSpeedButton::SetDown(bool on) {
  // Without a group a button cannot stay down, so the request turns into a release.
  if (groupIndex_ == 0) on = false;
  if (on == down_) return;
  if (!on && !allowAllUp_) {
    // The last button of a group that is down stays down.
    bool other = false;
    for (int i = 0; parent_ && i < parent_->ControlCount(); ++i) {
      auto* b = dynamic_cast<TSpeedButton*>(parent_->Controls(i));
      if (b && b != this && b->groupIndex_ == groupIndex_ && b->down_) other = true;
    }
    if (!other) return;
  }
  // Example with buttons A and B in group 1 and A down: B.SetDown(true) sets B and then releases
  // A. B.SetDown(false) afterwards has no effect unless B allows all up, since no other button of
  // the group is down.
  down_ = on;
  if (on && parent_) {
    for (int i = 0; i < parent_->ControlCount(); ++i) {
      auto* b = dynamic_cast<TSpeedButton*>(parent_->Controls(i));
      if (b && b != this && b->groupIndex_ == groupIndex_ && b->down_) {
        b->down_ = false;
        b->Invalidate();
      }
    }
  }
  Invalidate();
}

void TSpeedButton::Click() { TGraphicControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton b, TShiftState s, int x, int y) {
  TGraphicControl::MouseDown(b, s, x, y);
  if (b == mbLeft && enabled_) {
    pressed_ = true;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton b, TShiftState s, int x, int y) {
  TGraphicControl::MouseUp(b, s, x, y);
  if (b != mbLeft || !pressed_) return;
  pressed_ = false;
  // A release outside the button only ends the press and leaves down_ alone. Inside, a button
  // already down goes up if all may be up; otherwise SetDown(true) returns early and it stays
  // down.
  if (groupIndex_ && TRect(0, 0, width_, height_).Contains(TPoint(x, y))) {
    if (down_ && allowAllUp_) {
      down_ = false;
    } else {
      SetDown(true);
    }
  }
  Invalidate();
}

void TSpeedButton::WndProc(TMessage& m) {
  if (m.Msg == CM_MOUSEENTER || m.Msg == CM_MOUSELEAVE) {
    hot_ = m.Msg == CM_MOUSEENTER;
    // hot_ is tracked for every button, but only the flat face looks different under the mouse.
    if (flat_) Invalidate();
  }
  if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_ENABLEDCHANGED) Invalidate();
  TGraphicControl::WndProc(m);
}

void TSpeedButton::Paint() {
  bool sunk = down_ || pressed_;
  kvcl::DrawButtonFace(canvas_.get(), TRect(0, 0, width_, height_), glyph_.get(), text_, font_.get(),
                       sunk, enabled_, flat_ && !hot_ && !sunk, layout_);
}

// ---- TBitBtn ----

TBitBtn::TBitBtn(TComponent* AOwner) : TButton(AOwner), glyph_(std::make_unique<TBitmap>()) {
  glyph_->OnChange = [this](TObject*) { Invalidate(); };
}

TBitBtn::~TBitBtn() { glyph_->OnChange = nullptr; }

void TBitBtn::CreateParams(TCreateParams& p) {
  TButton::CreateParams(p);
  // The button type is a value within the style bits, not a set of flags, so the type chosen by
  // TButton must be cleared before BS_OWNERDRAW goes in.
  p.Style = (p.Style & ~BS_TYPEMASK) | BS_OWNERDRAW;
}

void TBitBtn::SetGlyph(TBitmap* b) {
  glyph_->Assign(b);
  Invalidate();
}

void TBitBtn::SetLayout(TButtonLayout l) {
  layout_ = l;
  Invalidate();
}

void TBitBtn::SetKind(TBitBtnKind k) {
  kind_ = k;
  struct KindInfo {
    const char* caption;
    TModalResult result;
  };
  // Indexed by TBitBtnKind, so the rows must keep the order of the enum. The bkCustom row is never
  // applied; it holds index 0.
  static const KindInfo kInfo[] = {
      {"", mrNone},       {"OK", mrOk},          {"Cancel", mrCancel}, {"&Help", mrNone},
      {"&Yes", mrYes},    {"&No", mrNo},         {"&Close", mrNone},   {"Abort", mrAbort},
      {"&Retry", mrRetry}, {"&Ignore", mrIgnore}, {"&All", mrAll}};
  // A custom button keeps the caption and result it already has.
  if (k == bkCustom) return;
  SetCaption(kInfo[k].caption);
  modalResult_ = kInfo[k].result;
  if (k == bkOK || k == bkYes) SetDefault(true);
  if (k == bkCancel || k == bkNo) SetCancel(true);
}

void TBitBtn::DrawItem(const DRAWITEMSTRUCT& item) {
  TCanvas canvas;
  canvas.SetHandle(item.hDC);
  TRect r = item.rcItem;
  kvcl::DrawButtonFace(&canvas, r, glyph_.get(), Caption(), font_.get(),
                       (item.itemState & ODS_SELECTED) != 0, (item.itemState & ODS_DISABLED) == 0,
                       false, layout_);
  // DrawButtonFace got r by value, so this border lands on the outermost pixels, over the raised
  // edge.
  if ((item.itemState & ODS_FOCUS) || default_) {
    canvas.Brush()->SetColor(clBlack);
    canvas.FrameRect(r);
  }
  // The device context is only borrowed from the message, so it is detached before the local
  // canvas is destroyed.
  canvas.SetHandle(nullptr);
}

void TBitBtn::WndProc(TMessage& m) {
  if (m.Msg == CN_DRAWITEM) {
    DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam));
    m.Result = TRUE;
    return;
  }
  TButton::WndProc(m);
}
