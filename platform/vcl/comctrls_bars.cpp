/*
 * Draws and drives a track bar, a pair of spin buttons and a progress bar. In the track bar, Along
 * maps a position to a pixel and PositionAt maps back; keys and mouse both end in SetPosition,
 * which clamps, repaints and fires OnChange. A spin press or timer tick goes through Step, which
 * reads the associate's text, asks the handlers and writes the new number back through
 * SetPosition. The progress bar turns its position into a filled rectangle that Paint draws whole
 * or in blocks.
 */
#include "platform/vcl/comctrls_bars.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "platform/win32/gdi.h"

namespace {

constexpr int kThumbLength = 11;  // along the channel
constexpr int kThumbDepth = 20;   // across it
constexpr int kRepeatDelay = 400, kRepeatRate = 100;  // ms, a held spin button
constexpr UINT_PTR kRepeatTimer = 1;

// A raised (or, pressed, sunken) 3-D edge inside r.
void Edge(TCanvas* c, const TRect& r, bool sunken) {
  TColor light = sunken ? clBtnShadow : clBtnHighlight, dark = sunken ? clBtnHighlight : clBtnShadow;
  c->Pen()->SetColor(light);
  c->MoveTo(r.left, r.bottom - 1);
  c->LineTo(r.left, r.top);
  c->LineTo(r.right - 1, r.top);
  c->Pen()->SetColor(dark);
  c->LineTo(r.right - 1, r.bottom - 1);
  // LineTo leaves out its end point, so stopping at left - 1 still paints the corner pixel. The
  // pen keeps the dark colour afterwards, so callers set their own before drawing more lines.
  c->LineTo(r.left - 1, r.bottom - 1);
}

}  // namespace

// ---- TTrackBar ----

TTrackBar::TTrackBar(TComponent* AOwner) : TCustomControl(AOwner) {
  width_ = 150;
  height_ = 45;
  tabStop_ = true;
}

void TTrackBar::SetOrientation(TTrackBarOrientation o) {
  // Needed because the sides are swapped below: a repeated call with the same value would turn the
  // control back. A 150 by 45 bar becomes 45 by 150.
  if (o == orientation_) return;
  orientation_ = o;
  SetBounds(left_, top_, height_, width_);
  Invalidate();
}

void TTrackBar::SetRange(int min, int max) {
  min_ = min;
  // A maximum below the minimum is raised to it: SetRange(5, 3) gives 5..5. OnChange fires only if
  // the new range pushes the position, and after both bounds are in place.
  max_ = std::max(max, min);
  int p = std::clamp(position_, min_, max_);
  Invalidate();
  if (p != position_) {
    position_ = p;
    Changed();
  }
}

void TTrackBar::SetPosition(int v) {
  v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  Invalidate();
  Changed();
}

void TTrackBar::SetFrequency(int v) {
  // At least 1, since Paint advances its tick loop by this amount and would never finish with 0.
  frequency_ = std::max(v, 1);
  Invalidate();
}

void TTrackBar::SetTickMarks(TTickMark t) {
  tickMarks_ = t;
  Invalidate();
}

void TTrackBar::SetTickStyle(TTickStyle t) {
  tickStyle_ = t;
  Invalidate();
}

void TTrackBar::Changed() {
  if (OnChange) OnChange(this);
}

TRect TTrackBar::ChannelRect() {
  bool h = orientation_ == trHorizontal;
  int length = h ? width_ : height_;
  // The offset leaves room for the ticks. With 8 the thumb covers 0..20 across and ticks go below
  // it; with 14 it covers 6..26, and the upper ticks fit in pixels 0 to 3.
  int across = tickMarks_ == tmTopLeft ? 14 : tickMarks_ == tmBoth ? 14 : 8;
  // Half a thumb plus 3 pixels is kept free at each end, so the thumb stays inside at both limits:
  // a length of 150 gives a channel from 8 to 142.
  int from = kThumbLength / 2 + 3, to = length - kThumbLength / 2 - 3;
  int mid = across + kThumbDepth / 2 - 10;
  return h ? TRect(from, mid, to, mid + 4) : TRect(mid, from, mid + 4, to);
}

int TTrackBar::Along(int pos) {
  TRect ch = ChannelRect();
  bool h = orientation_ == trHorizontal;
  int from = h ? ch.left : ch.top, span = (h ? ch.Width() : ch.Height()) - 1;
  // An empty range would divide by zero below. Otherwise, with a channel from 8 to 142 and a range
  // of 0..10, position 5 lands on 8 + 5 * 133 / 10 = 74.
  if (max_ == min_) return from;
  return from + static_cast<int>(static_cast<long long>(pos - min_) * span / (max_ - min_));
}

TRect TTrackBar::ThumbRect() {
  TRect ch = ChannelRect();
  int at = Along(position_);
  if (orientation_ == trHorizontal) {
    int top = ch.top + 2 - kThumbDepth / 2;
    // The odd length puts the centre pixel exactly at the position: for 74 the thumb runs from 69
    // to 80, the right edge excluded.
    return TRect(at - kThumbLength / 2, top, at - kThumbLength / 2 + kThumbLength, top + kThumbDepth);
  }
  int left = ch.left + 2 - kThumbDepth / 2;
  return TRect(left, at - kThumbLength / 2, left + kThumbDepth, at - kThumbLength / 2 + kThumbLength);
}

int TTrackBar::PositionAt(int x, int y) {
  TRect ch = ChannelRect();
  bool h = orientation_ == trHorizontal;
  int from = h ? ch.left : ch.top, span = std::max((h ? ch.Width() : ch.Height()) - 1, 1);
  int at = (h ? x : y) - from;
  long long range = max_ - min_;
  // Doubling and adding span rounds to the nearest position instead of down. On the 8..142 channel
  // with 0..10, x = 74 gives (66 * 10 * 2 + 133) / 266 = 5, the inverse of Along. Points beyond
  // the channel are caught by the clamp.
  int pos = min_ + static_cast<int>((static_cast<long long>(at) * range * 2 + span) / (2 * span));
  return std::clamp(pos, min_, max_);
}

void TTrackBar::Paint() {
  TCanvas* c = canvas_.get();
  c->Brush()->SetColor(color_);
  c->FillRect(TRect(0, 0, width_, height_));
  TRect ch = ChannelRect();
  c->Brush()->SetColor(clWindow);
  c->FillRect(ch);
  Edge(c, ch, true);
  bool h = orientation_ == trHorizontal;
  if (tickStyle_ == tsAuto && max_ > min_) {
    c->Pen()->SetColor(clWindowText);
    TRect thumb = ThumbRect();
    for (int v = min_;; v += frequency_) {
      // The maximum gets its tick even when the frequency does not divide the range: 0..10 by 3
      // draws 0, 3, 6, 9 and 10. Landing on it exactly is also what ends the loop.
      if (v > max_) v = max_;
      int a = Along(v);
      bool end = v == min_ || v == max_;
      if (tickMarks_ != tmTopLeft) {
        int b = (h ? thumb.bottom : thumb.right) + 2;
        if (h) {
          c->MoveTo(a, b);
          c->LineTo(a, b + (end ? 4 : 3));
        } else {
          c->MoveTo(b, a);
          c->LineTo(b + (end ? 4 : 3), a);
        }
      }
      if (tickMarks_ != tmBottomRight) {
        int b = (h ? thumb.top : thumb.left) - 3;
        if (h) {
          c->MoveTo(a, b);
          c->LineTo(a, b - (end ? 4 : 3));
        } else {
          c->MoveTo(b, a);
          c->LineTo(b - (end ? 4 : 3), a);
        }
      }
      if (v == max_) break;
    }
  }
  TRect t = ThumbRect();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect(t);
  Edge(c, t, false);
  if (Focused()) {
    c->Brush()->SetColor(clWindowText);
    c->FrameRect(TRect(0, 0, width_, height_));
  }
}

bool TTrackBar::DoKeyDown(WORD& key, TShiftState shift) {
  // The base class goes first; a key it consumes does not move the thumb.
  if (TCustomControl::DoKeyDown(key, shift)) return true;
  switch (key) {
    case VK_LEFT: case VK_UP: SetPosition(position_ - lineSize_); return true;
    case VK_RIGHT: case VK_DOWN: SetPosition(position_ + lineSize_); return true;
    case VK_PRIOR: SetPosition(position_ - pageSize_); return true;
    case VK_NEXT: SetPosition(position_ + pageSize_); return true;
    case VK_HOME: SetPosition(min_); return true;
    case VK_END: SetPosition(max_); return true;
    default: return false;
  }
}

void TTrackBar::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_GETDLGCODE:
      // Asks dialog navigation to leave the arrow keys to this control, so that DoKeyDown gets
      // them.
      m.Result = DLGC_WANTARROWS;
      return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (CanFocus() && !Focused()) SetFocus();
      int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
      TRect t = ThumbRect();
      bool h = orientation_ == trHorizontal;
      if (t.Contains(TPoint(x, y))) {
        dragging_ = true;
        // Distance from the thumb's centre to the press. Taking the thumb at 77 with its centre at
        // 74 stores 3, which the moves subtract so that the thumb does not jump under the mouse.
        grab_ = (h ? x : y) - Along(position_);
        SetCapture(Handle());
      } else {
        // A press beside the thumb pages towards the press.
        int along = h ? x : y;
        SetPosition(position_ + (along < Along(position_) ? -pageSize_ : pageSize_));
      }
      break;
    }
    case WM_MOUSEMOVE:
      if (dragging_) {
        int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
        if (orientation_ == trHorizontal) {
          SetPosition(PositionAt(x - grab_, y));
        } else {
          SetPosition(PositionAt(x, y - grab_));
        }
      }
      break;
    case WM_LBUTTONUP:
      if (dragging_) {
        dragging_ = false;
        // Capture may have passed to another window meanwhile; only our own is released.
        if (GetCapture() == handle_) ReleaseCapture();
      }
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      Invalidate();
      break;
    default: break;
  }
  // The mouse and focus messages handled above still reach the base class.
  TCustomControl::WndProc(m);
}

// ---- TUpDown ----

TUpDown::TUpDown(TComponent* AOwner) : TCustomControl(AOwner) {
  width_ = 17;
  height_ = 21;
}

TUpDown::~TUpDown() {
  // If the associate was deleted first, Notification has already cleared the pointer.
  if (associate_) associate_->RemoveFreeNotification(this);
}

void TUpDown::Notification(TComponent* AComponent, TOperation Operation) {
  TCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == associate_) associate_ = nullptr;
}

void TUpDown::SetAssociate(TWinControl* c) {
  if (c == associate_) return;
  if (associate_) associate_->RemoveFreeNotification(this);
  associate_ = c;
  if (!c) return;
  // Links first, so that the associate's deletion clears our pointer. The parent is then matched
  // before placing, because both sets of bounds are relative to it.
  c->FreeNotification(this);
  if (c->Parent() && c->Parent() != parent_) SetParent(c->Parent());
  PlaceAtAssociate();
  ShowInAssociate();
}

void TUpDown::PlaceAtAssociate() {
  if (!associate_) return;
  TWinControl* a = associate_;
  // The associate gives up the room the buttons take.
  int w = std::max(a->Width() - width_, 0);
  // With buttons 17 wide, an associate at 10 with width 100 shrinks to 83 and the buttons start at
  // 93. Each call narrows the associate again, so this runs once per new associate.
  if (alignButton_ == udRight) {
    a->SetBounds(a->Left(), a->Top(), w, a->Height());
    SetBounds(a->Left() + w, a->Top(), width_, a->Height());
  } else {
    // The buttons take the associate's old left edge, so they must be placed before it moves.
    SetBounds(a->Left(), a->Top(), width_, a->Height());
    a->SetBounds(a->Left() + width_, a->Top(), w, a->Height());
  }
}

void TUpDown::SetAlignButton(TUDAlignButton a) { alignButton_ = a; }

void TUpDown::ShowInAssociate() {
  if (!associate_) return;
  // Widened before abs, as the lowest int has no positive counterpart.
  std::string digits = std::to_string(std::abs(static_cast<long long>(position_)));
  std::string text;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come make whole groups of three: 1234567 gets one
    // before the 2 and one before the 5.
    if (thousands_ && i > 0 && (digits.size() - i) % 3 == 0) text += ',';
    text += digits[i];
  }
  if (position_ < 0) text = "-" + text;
  associate_->SetText(AnsiString(text.c_str()));
}

void TUpDown::ReadAssociate() {
  if (!associate_) return;
  std::string t;
  AnsiString s = associate_->Text();
  for (int i = 0; i < s.Length(); ++i) {
    char ch = s.c_str()[i];
    // Undoes the separators ShowInAssociate writes, so "1,250" reads as 1250.
    if (ch != ',' && ch != ' ') t += ch;
  }
  if (t.empty()) return;
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  // Text that is not wholly a number leaves the position alone. The field is set directly, so the
  // associate's text is not rewritten here.
  if (end && *end == 0) position_ = std::clamp(static_cast<int>(v), std::min(min_, max_), std::max(min_, max_));
}

void TUpDown::SetMin(int v) {
  min_ = v;
  SetPosition(position_);
}

void TUpDown::SetMax(int v) {
  max_ = v;
  SetPosition(position_);
}

void TUpDown::SetPosition(int v) {
  // Min may exceed Max here, and clamp needs its bounds in order.
  position_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  ShowInAssociate();
}

void TUpDown::SetOrientation(TUDOrientation o) {
  orientation_ = o;
  Invalidate();
}

void TUpDown::SetThousands(bool on) {
  thousands_ = on;
  ShowInAssociate();
}

TUDBtnType TUpDown::ButtonAt(int x, int y) {
  if (orientation_ == udVertical) return y < height_ / 2 ? btNext : btPrev;
  return x >= width_ / 2 ? btNext : btPrev;
}

void TUpDown::Step(TUDBtnType button) {
  ReadAssociate();
  // Max may be below Min: Next then moves towards Max all the same.
  int dir = (max_ >= min_) == (button == btNext) ? 1 : -1;
  int lo = std::min(min_, max_), hi = std::max(min_, max_);
  long long next = static_cast<long long>(position_) + static_cast<long long>(dir) * increment_;
  // Wrapping goes to the other end and drops the excess: in 0..100, 90 plus 30 becomes 0, or 100
  // without wrap. The sum is 64-bit, so it cannot overflow near the int limits.
  if (next > hi) next = wrap_ ? lo : hi;
  if (next < lo) next = wrap_ ? hi : lo;
  bool allow = true;
  // Both handlers share one flag, so the second sees the first's answer and can overturn it.
  // OnClick fires even when the step is refused.
  if (OnChanging) OnChanging(this, allow);
  if (OnChangingEx) {
    OnChangingEx(this, allow, static_cast<short>(next), button == btNext ? updUp : updDown);
  }
  if (allow) SetPosition(static_cast<int>(next));
  if (OnClick) OnClick(this, button);
}

void TUpDown::Paint() {
  TCanvas* c = canvas_.get();
  bool v = orientation_ == udVertical;
  TRect halves[2] = {v ? TRect(0, 0, width_, height_ / 2) : TRect(width_ / 2, 0, width_, height_),
                     v ? TRect(0, height_ / 2, width_, height_) : TRect(0, 0, width_ / 2, height_)};
  for (int i = 0; i < 2; ++i) {
    const TRect& r = halves[i];
    // The next button's half comes first, so i + 1 matches the numbering of pressed_, and the
    // halves agree with ButtonAt.
    bool down = pressed_ == i + 1;
    c->Brush()->SetColor(clBtnFace);
    c->FillRect(r);
    Edge(c, r, down);
    // The arrow: a small triangle pointing the way the button steps.
    int cx = (r.left + r.right) / 2 + (down ? 1 : 0), cy = (r.top + r.bottom) / 2 + (down ? 1 : 0);
    TPoint p[3];
    if (v) {
      int d = i == 0 ? -1 : 1;  // up, then down
      p[0] = TPoint(cx - 3, cy - d);
      p[1] = TPoint(cx + 3, cy - d);
      p[2] = TPoint(cx, cy + 2 * d);
    } else {
      int d = i == 0 ? 1 : -1;  // right, then left
      p[0] = TPoint(cx - d, cy - 3);
      p[1] = TPoint(cx - d, cy + 3);
      p[2] = TPoint(cx + 2 * d, cy);
    }
    TColor arrow = enabled_ ? clBtnText : clGrayText;
    c->Brush()->SetColor(arrow);
    c->Pen()->SetColor(arrow);
    // The 2 is the last index of p, not the number of points, as the VCL passes arrays.
    c->Polygon(p, 2);
  }
}

void TUpDown::WndProc(TMessage& m) {
  switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      TUDBtnType b = ButtonAt(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam));
      pressed_ = b == btNext ? 1 : 2;
      Invalidate();
      // Capture brings the button release here even if the mouse has left the control, which is
      // what stops the repeat.
      SetCapture(Handle());
      Step(b);
      // The first step comes with the press, the next after 400 ms. That first tick finds
      // repeating_ false and restarts the same timer at 100 ms.
      repeating_ = false;
      SetTimer(handle_, kRepeatTimer, kRepeatDelay, nullptr);
      break;
    }
    case WM_TIMER:
      if (m.WParam == kRepeatTimer && pressed_) {
        if (!repeating_) {
          repeating_ = true;
          SetTimer(handle_, kRepeatTimer, kRepeatRate, nullptr);
        }
        Step(pressed_ == 1 ? btNext : btPrev);
        return;
      }
      break;
    case WM_LBUTTONUP:
    case WM_CANCELMODE:
      if (pressed_) {
        pressed_ = 0;
        KillTimer(handle_, kRepeatTimer);
        if (GetCapture() == handle_) ReleaseCapture();
        Invalidate();
      }
      break;
    default: break;
  }
  TCustomControl::WndProc(m);
}

// ---- TProgressBar ----

TProgressBar::TProgressBar(TComponent* AOwner) : TCustomControl(AOwner) {
  width_ = 150;
  height_ = 16;
}

void TProgressBar::SetMin(int v) {
  min_ = v;
  // The bound set last wins and pulls the other along, keeping min_ <= max_ as the clamp in
  // SetPosition requires.
  max_ = std::max(max_, min_);
  SetPosition(position_);
}

void TProgressBar::SetMax(int v) {
  max_ = v;
  min_ = std::min(min_, max_);
  SetPosition(position_);
}

void TProgressBar::SetPosition(int v) {
  v = std::clamp(v, min_, max_);
  if (v == position_) return;
  position_ = v;
  Invalidate();
}

void TProgressBar::StepBy(int delta) {
  long long next = static_cast<long long>(position_) + delta;
  // The excess carries over: in 0..100, 95 plus 10 gives 5. Landing exactly on Max stays there,
  // and the floor of 1 avoids a modulo by zero when the bounds are equal.
  if (next > max_) next = min_ + (next - max_) % std::max(max_ - min_, 1);
  SetPosition(static_cast<int>(next));
}

void TProgressBar::SetOrientation(TProgressBarOrientation o) {
  orientation_ = o;
  Invalidate();
}

void TProgressBar::SetSmooth(bool on) {
  smooth_ = on;
  Invalidate();
}

void TProgressBar::SetBarColor(TColor c) {
  barColor_ = c;
  Invalidate();
}

TRect TProgressBar::BarRect() {
  TRect in(1, 1, width_ - 1, height_ - 1);
  if (max_ == min_ || in.Width() <= 0 || in.Height() <= 0) return TRect(in.left, in.top, in.left, in.bottom);
  // The one-pixel edge is left out of the scale: a 150-wide bar has 148 inside, so 50 of 0..100
  // fills from 1 to 75. A vertical bar grows from the bottom.
  long long range = max_ - min_, done = position_ - min_;
  if (orientation_ == pbHorizontal) {
    return TRect(in.left, in.top, in.left + static_cast<int>(done * in.Width() / range), in.bottom);
  }
  return TRect(in.left, in.bottom - static_cast<int>(done * in.Height() / range), in.right, in.bottom);
}

void TProgressBar::Paint() {
  TCanvas* c = canvas_.get();
  TRect all(0, 0, width_, height_);
  c->Brush()->SetColor(color_);
  c->FillRect(all);
  Edge(c, all, true);
  TRect bar = BarRect();
  c->Brush()->SetColor(barColor_);
  if (smooth_) {
    c->FillRect(bar);
    return;
  }
  // Blocks with a gap between them, the last one cut at the bar's end.
  bool h = orientation_ == pbHorizontal;
  // Blocks are two thirds of the bar's thickness, but at least 2. A height of 16 leaves 14 inside
  // and gives blocks of 9 every 11 pixels; a bar from 1 to 75 ends with one from 67 cut at 75.
  int block = std::max(((h ? bar.Height() : bar.Width()) * 2) / 3, 2), gap = 2;
  if (h) {
    for (int x = bar.left; x < bar.right; x += block + gap) c->FillRect(TRect(x, bar.top, std::min(x + block, bar.right), bar.bottom));
  } else {
    for (int y = bar.bottom; y > bar.top; y -= block + gap) c->FillRect(TRect(bar.left, std::max(y - block, bar.top), bar.right, y));
  }
}
