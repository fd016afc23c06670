/*
 * Lays tabs out from left to right by caption length, finds the tab under a point, scrolls, tracks
 * the hot item and has the owner paint it all. GetItemRect, ItemAtPosI and LastShown, which
 * OnPaint draws by, each walk from startMargin_ with TabWidth and the same limit, so a change to
 * the layout must be made in all of them. OnPaint works out overflow_ and corrects firstTab_, so
 * hit tests go by the last paint until the next one.
 */
#include "client/controls/korlan_tab_set.h"

#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"

int TKorlanTabSet::TabWidth(int index) { return 6 * tabs_->Strings(index).Length() + 24; }

int TKorlanTabSet::UsableWidth() const {
  // The two buttons take 28 pixels at the right, so an overflowing strip of 150 leaves 122 for
  // tabs.
  return overflow_ ? width_ - 2 * kButtonWidth : width_;
}

int TKorlanTabSet::LastShown(int first, int limit, bool* cut) {
  int x = startMargin_;
  int i = first < 0 ? 0 : first;
  for (; i < tabs_->Count(); ++i) {
    int w = TabWidth(i);
    // A tab that ends exactly at limit still fits. When even the first one is too wide, the result
    // is first itself with cut set.
    if (x + w > limit) break;
    x += w;
  }
  if (cut) *cut = i < tabs_->Count();
  return i;
}

bool TKorlanTabSet::GetItemRect(int n, RECT& rect) {
  // Tabs before firstTab_ are scrolled out to the left and have no rectangle.
  if (n < firstTab_ || n >= tabs_->Count()) return false;
  int limit = UsableWidth();
  int x = startMargin_;
  for (int i = firstTab_; i <= n; ++i) {
    int w = TabWidth(i);
    if (x + w > limit) return false;
    if (i == n) {
      rect = RECT{x, 0, x + w, height_};
      return true;
    }
    x += w;
  }
  return false;
}

int TKorlanTabSet::ItemAtPosI(int x, int y, int* offset) {
  if (x < startMargin_ || y < 0 || y >= height_) return kNone;
  int limit = UsableWidth();
  int left = startMargin_;
  for (int i = firstTab_; i < tabs_->Count(); ++i) {
    int right = left + TabWidth(i);
    if (right > limit) break;
    if (x < right) {
      // Runs from the tab's width at its left edge down to 1 at its last pixel, never 0.
      if (offset) *offset = right - x;
      return i;
    }
    left = right;
  }
  if (overflow_) {
    // The right button is tested first because a point on it would pass the left button's test as
    // well.
    if (x >= width_ - kButtonWidth) return kRightButton;
    if (x >= width_ - 2 * kButtonWidth) return kLeftButton;
  }
  return kNone;
}

void TKorlanTabSet::Scroll(int item) {
  bool changed = false;
  if (item == kLeftButton && firstTab_ > 0) {
    --firstTab_;
    changed = true;
  } else if (item == kRightButton) {
    bool cut = false;
    // A step to the right needs a tab that is still cut, so scrolling ends once the last tab
    // shows: six 48-pixel tabs in 150 stop at firstTab_ 4, where the last one ends at 101 of 122.
    LastShown(firstTab_, width_ - 2 * kButtonWidth, &cut);
    if (cut) {
      ++firstTab_;
      changed = true;
    }
  }
  if (changed && HandleAllocated()) xpc::RepaintNow(handle_);
}

bool TKorlanTabSet::OnLButtonDownI(int x, int y) {
  int offset = 0;
  int item = ItemAtPosI(x, y, &offset);
  if (item >= 0) return OnLButtonDown ? OnLButtonDown(this, item, offset) : false;
  // Scroll ignores kNone, so a press on the empty strip changes nothing.
  Scroll(item);
  return false;
}

bool TKorlanTabSet::OnLButtonDblClk(int x, int y) {
  int item = ItemAtPosI(x, y, nullptr);
  if (item >= 0) return true;
  // Windows sends the second press of a quick pair as a double click, so it has to scroll here or
  // that step would be lost.
  Scroll(item);
  return false;
}

void TKorlanTabSet::InvalidateItem(int item) {
  RECT r;
  if (item >= 0) {
    if (!GetItemRect(item, r)) return;
    r.left -= 1;
  } else if (item == kLeftButton) {
    r = RECT{width_ - 2 * kButtonWidth, 0, width_ - kButtonWidth, height_};
  } else if (item == kRightButton) {
    r = RECT{width_ - kButtonWidth, 0, width_, height_};
  } else {
    return;
  }
  InvalidateRect(handle_, &r, FALSE);
}

void TKorlanTabSet::OnMouseMoveI(WPARAM, int x, int y) {
  // Asked for once per stay over the strip; OnMouseLeaveI clears the flag and the next move asks
  // again.
  if (!tracking_) {
    xpc::TrackLeave(handle_);
    tracking_ = true;
  }
  int hot = ItemAtPosI(x, y, nullptr);
  if (hot == hotItem_) return;
  // Both rectangles are only marked here. UpdateWindow paints them after hotItem_ has changed, so
  // the old item loses its highlight in the same paint that gives the new one its own.
  InvalidateItem(hotItem_);
  InvalidateItem(hot);
  hotItem_ = hot;
  UpdateWindow(handle_);
}

void TKorlanTabSet::OnMouseLeaveI() {
  tracking_ = false;
  if (hotItem_ == kNone) return;
  hotItem_ = kNone;
  xpc::RepaintNow(handle_);
}

void TKorlanTabSet::OnPaint(HDC dc) {
  int count = tabs_->Count();
  int total = startMargin_;
  for (int i = 0; i < count; ++i) total += TabWidth(i);
  // Compared with the full width, because the buttons take room only once the tabs do not fit
  // without them.
  overflow_ = total > width_;
  if (!overflow_) {
    firstTab_ = 0;
  } else if (firstTab_ > 0) {
    // No empty room at the end: take earlier tabs back in while they still fit.
    int limit = width_ - 2 * kButtonWidth;
    bool cut = false;
    LastShown(firstTab_, limit, &cut);
    if (!cut) {
      // SetFirstTab has no upper bound, so an index past the tabs is first brought down to the
      // count.
      if (firstTab_ > count) firstTab_ = count;
      while (firstTab_ > 0) {
        // Tries one tab earlier and stops when that would push the last tab out. With six 48-pixel
        // tabs and 122 usable, 5 goes back to 4, as starting at 3 would need 149.
        LastShown(firstTab_ - 1, limit, &cut);
        if (cut) break;
        --firstTab_;
      }
    }
  }
  RECT all{0, 0, width_, height_};
  if (OnDrawBackGround) OnDrawBackGround(this, dc, &all);
  if (!OnDrawItem) return;
  HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                           "宋体");
  HGDIOBJ oldFont = SelectObject(dc, font);
  int oldMode = SetBkMode(dc, TRANSPARENT);
  int end = LastShown(firstTab_, UsableWidth(), nullptr);
  int x = startMargin_;
  for (int i = firstTab_; i < end; ++i) {
    RECT r{x, 0, x + TabWidth(i), height_};
    x = r.right;
    OnDrawItem(this, dc, &r, tabs_->Strings(i), i == tabIndex_, i == hotItem_);
  }
  if (overflow_) {
    RECT left{width_ - 2 * kButtonWidth, 0, width_ - kButtonWidth, height_};
    OnDrawItem(this, dc, &left, "<", false, hotItem_ == kLeftButton);
    RECT right{width_ - kButtonWidth, 0, width_, height_};
    OnDrawItem(this, dc, &right, ">", false, hotItem_ == kRightButton);
  }
  SetBkMode(dc, oldMode);
  // The old font goes back first, since a font should not be deleted while it is selected into a
  // DC.
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void TKorlanTabSet::MouseDown(TMouseButton button, TShiftState shift, int X, int Y) {
  if (!OnDrawBackGround) {
    TTabSet::MouseDown(button, shift, X, Y);
    return;
  }
  if (button == mbLeft) {
    int i = ItemAtPosI(X, Y, nullptr);
    if (i >= 0) {
      SetTabIndex(i);
    } else if (!shift.Contains(ssDouble)) {
      Scroll(i);  // a double click has scrolled already
    }
  }
  // Goes past TTabSet::MouseDown, because the tab has already been chosen above by the drawn
  // layout.
  TCustomControl::MouseDown(button, shift, X, Y);
}

void TKorlanTabSet::WndProc(TMessage& m) {
  int x = GET_X_LPARAM(m.LParam), y = GET_Y_LPARAM(m.LParam);
  switch (m.Msg) {
    case WM_CREATE:
      OnCreate();
      break;
    case WM_PAINT:
      if (OnDrawBackGround) {
        m.Result = xpc::PaintBetween(handle_, [&](HDC dc) { OnPaint(dc); });
        return;
      }
      break;
    case WM_ERASEBKGND:
      m.Result = 1;
      return;
    case WM_MOUSEMOVE:
      OnMouseMoveI(m.WParam, x, y);
      break;
    case WM_LBUTTONDOWN:
      if (OnLButtonDown) {
        OnLButtonDownI(x, y);
        m.Result = 0;
        return;
      }
      break;
    case WM_LBUTTONUP:
      OnLButtonUpI(x, y);
      break;
    case WM_LBUTTONDBLCLK:
      OnLButtonDblClk(x, y);
      break;
    case WM_MOUSELEAVE:
      OnMouseLeaveI();
      m.Result = 0;
      return;
    default:
      break;
  }
  TTabSet::WndProc(m);
}

void RegisterKorlanTabSet() { xpc::RegisterComponents(xpc::kPalettePage, {"TKorlanTabSet"}); }
