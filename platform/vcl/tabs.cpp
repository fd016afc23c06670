/*
 * Implements tab strips and the pages behind them. Painting and hit testing share the same
 * geometry, which is worked out from the tab texts and the font at each call, so there is no
 * cached layout to keep in step. In TPageControl the list of pages is the source: UpdateTabs
 * rebuilds the tab texts from it and then sets the tab index from the active page. A click or
 * arrow key runs the other way, through UserSelect, which may be refused by OnChanging, to Change,
 * which finds the page for the new tab. TTabSet is a separate, simpler strip with its own list and
 * events.
 */
#include "platform/vcl/tabs.h"

#include <algorithm>

#include "platform/win32/input.h"

namespace {

// A DC to measure text in a font (no window needed).
struct MeasureDc {
  explicit MeasureDc(TFont* font) : dc(CreateCompatibleDC(nullptr)) {
    if (dc) old = SelectObject(dc, font->Handle());
  }
  // The previous font goes back in before the DC is deleted, because a GDI object must not stay
  // selected in a DC. The font handle itself belongs to the TFont and is not deleted here.
  ~MeasureDc() {
    if (dc) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
  }
  SIZE Extent(const AnsiString& s) const {
    SIZE size{0, 0};
    if (dc) GetTextExtentPoint32A(dc, s.c_str(), s.Length(), &size);
    return size;
  }
  HDC dc;
  HGDIOBJ old = nullptr;
};

// Callers treat the end point as just past the last pixel, in the way of GDI's LineTo: a line over
// the full width runs from 0 to w.
void Line(TCanvas* cv, TColor c, int x1, int y1, int x2, int y2) {
  cv->Pen()->SetColor(c);
  cv->MoveTo(x1, y1);
  cv->LineTo(x2, y2);
}

// A raised 3D outline of r, with the bottom edge left open when open is set.
void Raised(TCanvas* cv, const TRect& r, bool openBottom) {
  // For a bottom of 20, the closed outline has its lower edge on row 19, the last row inside. Left
  // open, b is 20 and the left side reaches the row below, where the page begins.
  int b = openBottom ? r.bottom : r.bottom - 1;
  Line(cv, clBtnHighlight, r.left, b, r.left, r.top);
  Line(cv, clBtnHighlight, r.left, r.top, r.right - 1, r.top);
  Line(cv, clBtnShadow, r.right - 1, r.top, r.right - 1, b + (openBottom ? 0 : 1));
  if (!openBottom) Line(cv, clBtnShadow, r.left, b, r.right - 1, b);
}

}  // namespace

// ---- TCustomTabControl ----

TCustomTabControl::TCustomTabControl(TComponent* AOwner)
    : TCustomControl(AOwner), tabs_(std::make_unique<TStringList>()) {
  width_ = 289;
  height_ = 193;
  tabStop_ = true;
  tabs_->OnChange = [this](TObject*) { TabsChanged(); };
}

// The handler captures this, so it is removed before the members are destroyed; a late change
// notice would otherwise call into a control that is going away.
TCustomTabControl::~TCustomTabControl() { tabs_->OnChange = nullptr; }

// Keeps the selection inside the list: with 3 tabs an index of 5 becomes 2, with none it becomes
// -1, and -1 becomes 0 once tabs exist. Realign is needed because the strip has no height while
// the list is empty.
void TCustomTabControl::TabsChanged() {
  int n = tabs_->Count();
  if (tabIndex_ >= n) tabIndex_ = n - 1;
  if (tabIndex_ < 0 && n > 0) tabIndex_ = 0;
  Realign();
  Invalidate();
}

// Selects without asking OnChanging or calling Change; that is the part of UserSelect. -1 is
// accepted and clears the selection.
void TCustomTabControl::SetTabIndex(int index) {
  if (index < -1 || index >= tabs_->Count()) return;
  if (index == tabIndex_) return;
  tabIndex_ = index;
  Invalidate();
}

void TCustomTabControl::SetTabHeight(int h) {
  tabHeight_ = std::max(h, 0);
  Realign();
  Invalidate();
}

void TCustomTabControl::SetTabWidth(int w) {
  tabWidth_ = std::max(w, 0);
  Invalidate();
}

void TCustomTabControl::SetOwnerDraw(bool on) {
  ownerDraw_ = on;
  Invalidate();
}

// A tab height of 0 means measured from the font: text 13 pixels high gives 13 + 6 + 2 = 21. The
// extra 2 rows at the top are the room the selected tab rises into.
int TCustomTabControl::StripHeight() {
  if (tabs_->Count() == 0) return 0;
  int h = tabHeight_;
  if (h == 0) h = MeasureDc(font_.get()).Extent("Wg").cy + 6;
  return h + 2;
}

// Adds up the widths of the tabs before this one, starting at 2. Texts 30 and 5 pixels wide give
// tabs of 42 and, by the minimum, 20, so the second spans 44 to 64. The loop needs no end
// condition because the index was checked first; a bad index gives an empty rectangle.
TRect TCustomTabControl::TabRect(int index) {
  if (index < 0 || index >= tabs_->Count()) return TRect();
  MeasureDc m(font_.get());
  int th = StripHeight() - 2;
  int x = 2;
  for (int i = 0;; ++i) {
    int w = tabWidth_ ? tabWidth_ : std::max<int>(m.Extent(tabs_->Strings(i)).cx + 12, 20);
    if (i == index) return TRect(x, 2, x + w, 2 + th);
    x += w;
  }
}

int TCustomTabControl::IndexOfTabAt(int X, int Y) {
  TPoint p(X, Y);
  // The selected tab is drawn over its neighbours, so it answers first.
  if (tabIndex_ >= 0) {
    TRect r = TabRect(tabIndex_);
    // Uses the enlarged outline that Paint draws: a selected tab at 44 to 64 answers from 42 to
    // 66.
    if (TRect(r.left - 2, r.top - 2, r.right + 2, r.bottom).Contains(p)) return tabIndex_;
  }
  for (int i = 0; i < tabs_->Count(); ++i) {
    if (TabRect(i).Contains(p)) return i;
  }
  return -1;
}

// Before the window exists the stored size stands in for the client area. The lower bounds keep
// right and bottom from falling below left and top when the control is smaller than its margins.
TRect TCustomTabControl::DisplayRect() {
  RECT c{0, 0, width_, height_};
  if (handle_) GetClientRect(handle_, &c);
  int top = StripHeight();
  return TRect(4, top + 4, std::max(4, static_cast<int>(c.right) - 4),
               std::max(top + 4, static_cast<int>(c.bottom) - 4));
}

// Reports just the page area, so layout based on it stays clear of the strip and the frame.
TRect TCustomTabControl::ClientRect() { return DisplayRect(); }

void TCustomTabControl::BoundsChanged(bool sized) { TCustomControl::BoundsChanged(sized); }

bool TCustomTabControl::CanChange() {
  bool allow = true;
  if (OnChanging) OnChanging(this, allow);
  return allow;
}

void TCustomTabControl::Change() {
  if (OnChange) OnChange(this);
}

// The order matters: OnChanging is asked while the old index is still in place, and Change runs
// once the new one is set. Returns false for a tab that is already selected, is out of range or
// was refused.
bool TCustomTabControl::UserSelect(int index) {
  if (index < 0 || index >= tabs_->Count() || index == tabIndex_) return false;
  if (!CanChange()) return false;
  tabIndex_ = index;
  Invalidate();
  Change();
  return true;
}

void TCustomTabControl::MouseDown(TMouseButton button, TShiftState shift, int X, int Y) {
  if (button == mbLeft) {
    int i = IndexOfTabAt(X, Y);
    if (i >= 0) {
      if (CanFocus() && handle_ && !Focused()) SetFocus();
      UserSelect(i);
    }
  }
  TCustomControl::MouseDown(button, shift, X, Y);
}

bool TCustomTabControl::DoKeyDown(WORD& key, TShiftState shift) {
  if (TCustomControl::DoKeyDown(key, shift)) return true;
  if (key == VK_LEFT || key == VK_RIGHT) {
    // At either end the new index is out of range and UserSelect ignores it, but the key still
    // counts as handled.
    UserSelect(tabIndex_ + (key == VK_LEFT ? -1 : 1));
    return true;
  }
  return false;
}

void TCustomTabControl::DrawTab(int index, const TRect& rect, bool active) {
  if (ownerDraw_ && OnDrawTab) {
    OnDrawTab(this, index, rect, active);
    return;
  }
  TCanvas* cv = Canvas();
  cv->Brush()->SetStyle(bsClear);
  cv->Font()->SetColor(enabled_ ? font_->Color() : clGrayText);
  RECT r = rect;
  AnsiString s = tabs_->Strings(index);
  DrawTextA(cv->Handle(), s.c_str(), s.Length(), &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

// Paints from back to front: strip and page background, page frame, the other tabs, and last the
// selected tab, which overlaps its neighbours.
void TCustomTabControl::Paint() {
  TCanvas* cv = Canvas();
  RECT c;
  GetClientRect(handle_, &c);
  int w = c.right, h = c.bottom;
  TColor parentColor = parent_ ? parent_->Color() : color_;
  cv->Brush()->SetStyle(bsSolid);
  int top = StripHeight();
  cv->Brush()->SetColor(parentColor);
  cv->FillRect(TRect(0, 0, w, top));
  cv->Brush()->SetColor(color_);
  cv->FillRect(TRect(0, top, w, h));
  if (tabs_->Count() == 0) return;
  // The page frame: light top and left, dark bottom and right.
  Line(cv, clBtnHighlight, 0, h - 1, 0, top);
  Line(cv, clBtnHighlight, 0, top, w, top);
  Line(cv, cl3DDkShadow, w - 1, top, w - 1, h - 1);
  Line(cv, cl3DDkShadow, 0, h - 1, w, h - 1);
  Line(cv, clBtnShadow, w - 2, top + 1, w - 2, h - 2);
  Line(cv, clBtnShadow, 1, h - 2, w - 1, h - 2);
  for (int i = 0; i < tabs_->Count(); ++i) {
    if (i == tabIndex_) continue;
    TRect r = TabRect(i);
    if (r.left >= w) break;
    // Set again for each tab because DrawTab leaves the brush clear for its text.
    cv->Brush()->SetStyle(bsSolid);
    cv->Brush()->SetColor(color_);
    cv->FillRect(r);
    Raised(cv, r, true);
    DrawTab(i, r, false);
  }
  if (tabIndex_ >= 0) {
    TRect t = TabRect(tabIndex_);
    // Two pixels larger at the left, top and right. The one extra row at the bottom covers the
    // light frame line, so the tab looks open to its page.
    TRect r(t.left - 2, t.top - 2, t.right + 2, t.bottom + 1);
    cv->Brush()->SetStyle(bsSolid);
    cv->Brush()->SetColor(color_);
    cv->FillRect(r);
    Raised(cv, r, true);
    DrawTab(tabIndex_, r, true);
  }
}

void TCustomTabControl::WndProc(TMessage& m) {
  switch (m.Msg) {
    case TCM_GETITEMCOUNT: m.Result = tabs_->Count(); return;
    case TCM_GETCURSEL: m.Result = tabIndex_; return;
    case TCM_SETCURSEL: {
      int old = tabIndex_;
      SetTabIndex(static_cast<int>(m.WParam));
      m.Result = old;
      return;
    }
    case TCM_GETITEMRECT: {
      TRect r = TabRect(static_cast<int>(m.WParam));
      if (m.LParam) *reinterpret_cast<RECT*>(m.LParam) = r;
      m.Result = !r.IsEmpty();
      return;
    }
    // Without this the dialog keyboard handling would use the arrow keys to move the focus, and
    // DoKeyDown would not see them.
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS; return;
    // Reports the background as erased; Paint fills the whole client area itself, which avoids
    // flicker.
    case WM_ERASEBKGND: m.Result = 1; return;
    default: break;
  }
  TCustomControl::WndProc(m);
}

// ---- TTabSheet and TPageControl ----

TTabSheet::TTabSheet(TComponent* AOwner) : TCustomControl(AOwner) {
  visible_ = false;
  parentColor_ = true;
}

TTabSheet::~TTabSheet() {
  if (pageControl_) pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pc) {
  if (pc == pageControl_) return;
  if (pageControl_) pageControl_->RemovePage(this);
  // Must be set before InsertPage, which may call SetActivePage, and that rejects a page whose
  // control is another one.
  pageControl_ = pc;
  if (pc) pc->InsertPage(this);
}

int TTabSheet::PageIndex() const {
  if (!pageControl_) return -1;
  auto& p = pageControl_->pages_;
  return static_cast<int>(std::find(p.begin(), p.end(), this) - p.begin());
}

void TTabSheet::SetPageIndex(int index) {
  if (pageControl_) pageControl_->MovePage(this, index);
}

// Counts the pages with visible tabs in front of this one. With A, a hidden B and C, page C has
// page index 2 but tab index 1. A hidden tab gives -1.
int TTabSheet::TabIndex() const {
  if (!pageControl_ || !tabVisible_) return -1;
  int n = 0;
  for (TTabSheet* p : pageControl_->pages_) {
    if (p == this) return n;
    if (p->tabVisible_) ++n;
  }
  return -1;
}

void TTabSheet::SetTabVisible(bool on) {
  if (on == tabVisible_) return;
  tabVisible_ = on;
  if (pageControl_) pageControl_->UpdateTabs();
}

void TTabSheet::SetText(const AnsiString& text) {
  TCustomControl::SetText(text);
  if (pageControl_) pageControl_->UpdateTabs();
}

TPageControl::TPageControl(TComponent* AOwner) : TCustomTabControl(AOwner) {}

TPageControl::~TPageControl() {
  // Sheets may outlive the control; with the pointer cleared, their destructor no longer calls
  // RemovePage on it.
  for (TTabSheet* p : pages_) p->pageControl_ = nullptr;
  pages_.clear();
}

TTabSheet* TPageControl::Pages(int index) const {
  return index >= 0 && index < PageCount() ? pages_[index] : nullptr;
}

void TPageControl::InsertPage(TTabSheet* page) {
  pages_.push_back(page);
  page->SetParent(this);
  page->SetVisible(false);
  if (!active_) {
    SetActivePage(page);
  } else {
    UpdateTabs();
  }
}

// When the active page goes, the page that moves into its place takes over, or the last one if
// there is none. From A, B, C, removing B activates C and removing C activates B.
void TPageControl::RemovePage(TTabSheet* page) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  size_t at = static_cast<size_t>(it - pages_.begin());
  pages_.erase(it);
  page->pageControl_ = nullptr;
  if (active_ == page) {
    active_ = nullptr;
    TTabSheet* next = at < pages_.size() ? pages_[at] : (pages_.empty() ? nullptr : pages_.back());
    SetActivePage(next);
  }
  UpdateTabs();
}

void TPageControl::MovePage(TTabSheet* page, int index) {
  auto it = std::find(pages_.begin(), pages_.end(), page);
  if (it == pages_.end()) return;
  pages_.erase(it);
  // Clamped after the page was taken out, so the index is the final position: moving A to 2 in A,
  // B, C gives B, C, A.
  index = std::clamp(index, 0, PageCount());
  pages_.insert(pages_.begin() + index, page);
  UpdateTabs();
}

void TPageControl::UpdateTabs() {
  updating_ = true;
  tabs_->BeginUpdate();
  tabs_->Clear();
  for (TTabSheet* p : pages_) {
    if (p->tabVisible_) tabs_->Add(p->Caption());
  }
  tabs_->EndUpdate();
  updating_ = false;
  // Set after the list is rebuilt, since TabsChanged may pick an index of its own. It is -1 when
  // the active page has no visible tab.
  tabIndex_ = active_ ? active_->TabIndex() : -1;
  PlaceActive();
  Invalidate();
}

// Null is accepted and hides the pages. Neither OnChanging nor OnChange is raised on this path.
void TPageControl::SetActivePage(TTabSheet* page) {
  if (page && page->pageControl_ != this) return;
  active_ = page;
  for (TTabSheet* p : pages_) p->SetVisible(p == active_);
  UpdateTabs();
  if (active_) active_->BringToFront();
}

// Runs after UserSelect has set the tab index. Hidden tabs shift the numbering, so the page is
// searched for by its tab index. Visibility and position are settled before the base class calls
// OnChange.
void TPageControl::Change() {
  for (TTabSheet* p : pages_) {
    if (p->TabIndex() == tabIndex_ && tabIndex_ >= 0) {
      active_ = p;
      break;
    }
  }
  for (TTabSheet* p : pages_) p->SetVisible(p == active_);
  PlaceActive();
  TCustomTabControl::Change();
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool forward) {
  int n = PageCount();
  if (n == 0) return nullptr;
  int start = current ? current->PageIndex() : (forward ? n - 1 : 0);
  for (int step = 1; step <= n; ++step) {
    // Adding n keeps the index positive going backwards: from page 0 of 3, (-1 % 3 + 3) % 3 is 2.
    // The last step comes back to the start, so the current page itself can be the result.
    TTabSheet* p = pages_[((start + (forward ? step : -step)) % n + n) % n];
    if (p->tabVisible_) return p;
  }
  return nullptr;
}

void TPageControl::SelectNextPage(bool forward) {
  TTabSheet* next = FindNextPage(active_, forward);
  if (next && next != active_) UserSelect(next->TabIndex());
}

void TPageControl::BoundsChanged(bool sized) {
  TCustomTabControl::BoundsChanged(sized);
  if (sized) PlaceActive();
}

// Sizes hidden pages too, so they already fit when they are shown.
void TPageControl::PlaceActive() {
  TRect r = DisplayRect();
  for (TTabSheet* p : pages_) p->SetBounds(r.left, r.top, r.Width(), r.Height());
}

// ---- TTabSet ----

TTabSet::TTabSet(TComponent* AOwner)
    : TCustomControl(AOwner), tabs_(std::make_unique<TStringList>()) {
  width_ = 185;
  height_ = 21;
  // Pulls both indexes back into the shortened list. An empty list gives a selection of -1 and a
  // first index of 0; a new tab is not selected by itself.
  tabs_->OnChange = [this](TObject*) {
    if (tabIndex_ >= tabs_->Count()) tabIndex_ = tabs_->Count() - 1;
    firstIndex_ = std::clamp(firstIndex_, 0, std::max(0, tabs_->Count() - 1));
    Invalidate();
  };
}

TTabSet::~TTabSet() { tabs_->OnChange = nullptr; }

// OnChange is asked first and can refuse, while the old index is still set; Click follows the
// change. Mouse and code both come through here.
void TTabSet::SetTabIndex(int index) {
  if (index < -1 || index >= tabs_->Count() || index == tabIndex_) return;
  bool allow = true;
  if (OnChange) OnChange(this, index, allow);
  if (!allow) return;
  tabIndex_ = index;
  Invalidate();
  Click();
}

void TTabSet::SetFirstIndex(int index) {
  index = std::clamp(index, 0, std::max(0, tabs_->Count() - 1));
  if (index == firstIndex_) return;
  firstIndex_ = index;
  Invalidate();
}

void TTabSet::SetStartMargin(int m) {
  startMargin_ = std::max(m, 0);
  Invalidate();
}

void TTabSet::SetEndMargin(int m) {
  endMargin_ = std::max(m, 0);
  Invalidate();
}

void TTabSet::SetSelectedColor(TColor c) {
  selectedColor_ = c;
  Invalidate();
}

void TTabSet::SetUnselectedColor(TColor c) {
  unselectedColor_ = c;
  Invalidate();
}

int TTabSet::TabWidthOf(int index) {
  return MeasureDc(font_.get()).Extent(tabs_->Strings(index)).cx + 12;
}

// Tabs scrolled off to the left, and those that do not fit whole, give an empty rectangle. With
// 185 pixels, no margins and tabs 80 wide, two fit; the third would end at 240. ItemAtPos and
// Paint stop at the first empty one.
TRect TTabSet::ItemRect(int index) {
  if (index < firstIndex_ || index >= tabs_->Count()) return TRect();
  int x = startMargin_;
  for (int i = firstIndex_; i <= index; ++i) {
    int w = TabWidthOf(i);
    if (x + w > width_ - endMargin_) return TRect();  // this tab and those after it are cut
    if (i == index) return TRect(x, 0, x + w, height_);
    x += w;
  }
  return TRect();
}

int TTabSet::ItemAtPos(const TPoint& p) {
  for (int i = firstIndex_; i < tabs_->Count(); ++i) {
    TRect r = ItemRect(i);
    if (r.IsEmpty()) break;
    if (r.Contains(p)) return i;
  }
  return -1;
}

void TTabSet::MouseDown(TMouseButton button, TShiftState shift, int X, int Y) {
  if (button == mbLeft) {
    int i = ItemAtPos(TPoint(X, Y));
    if (i >= 0) SetTabIndex(i);
  }
  TCustomControl::MouseDown(button, shift, X, Y);
}

void TTabSet::Paint() {
  TCanvas* cv = Canvas();
  cv->Brush()->SetStyle(bsSolid);
  cv->Brush()->SetColor(color_);
  cv->FillRect(TRect(0, 0, width_, height_));
  // The line that joins the strip to the view above it; the selected tab breaks it.
  Line(cv, clBtnText, 0, 0, width_, 0);
  for (int i = firstIndex_; i < tabs_->Count(); ++i) {
    TRect r = ItemRect(i);
    if (r.IsEmpty()) break;
    bool selected = i == tabIndex_;
    // The selected tab starts on row 0 and so covers the joining line; the others start on row 1
    // and leave it visible.
    TRect body(r.left, selected ? 0 : 1, r.right, r.bottom - 2);
    cv->Brush()->SetColor(selected ? selectedColor_ : unselectedColor_);
    cv->FillRect(body);
    Line(cv, clBtnText, r.left, body.top, r.left, body.bottom);
    Line(cv, clBtnText, r.left, body.bottom, r.right - 1, body.bottom);
    // Drawn upwards, so the end lies one above the top row for that row to be included.
    Line(cv, clBtnText, r.right - 1, body.bottom, r.right - 1, body.top - 1);
    cv->Brush()->SetStyle(bsClear);
    cv->Font()->SetColor(enabled_ ? font_->Color() : clGrayText);
    RECT t = body;
    AnsiString s = tabs_->Strings(i);
    DrawTextA(cv->Handle(), s.c_str(), s.Length(), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The text needed a clear brush; the next tab's FillRect needs a solid one again.
    cv->Brush()->SetStyle(bsSolid);
  }
}
