#include "client/controls/qx_page_tab.h"

#include <algorithm>
#include <cstdlib>

#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"

// The canvas's DC while a setter draws outside Paint: the window's own DC, given back after.
class TQXPageTab::Drawing {
 public:
  explicit Drawing(TQXPageTab* tab) : tab_(tab) {
    if (tab->canvas_->HandleAllocated() || !tab->HandleAllocated()) return;
    hwnd_ = tab->Handle();
    dc_ = GetDC(hwnd_);
    if (dc_) {
      tab->canvas_->SetHandle(dc_);
      tab->canvas_->SetFont(tab->Font());
    }
  }
  ~Drawing() {
    if (!dc_) return;
    tab_->canvas_->SetHandle(nullptr);
    ReleaseDC(hwnd_, dc_);
  }
  bool Ready() const { return tab_->canvas_->HandleAllocated(); }

 private:
  TQXPageTab* tab_;
  HWND hwnd_ = nullptr;
  HDC dc_ = nullptr;
};

TQXPageTab::TQXPageTab(TComponent* AOwner)
    : TCustomControl(AOwner), titles_(std::make_unique<TStringList>()) {
  width_ = 188;
  height_ = 24;
  color_ = clBackground;
  parentColor_ = false;
  parentFont_ = false;
  font_->SetName("Tahoma");
  font_->SetSize(9);
  font_->SetStyle(TFontStyles() << fsBold);
  font_->SetColor(clWhite);
  font_->SetCharset(DEFAULT_CHARSET);
}

TQXPageTab::~TQXPageTab() = default;

int TQXPageTab::Count() const { return std::min(titles_->Count(), kMaxTitles); }

COLORREF TQXPageTab::ShadeColor(COLORREF colour, int percent, bool lighten) {
  percent = std::clamp(percent, 0, 100);
  COLORREF out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int c = static_cast<int>((colour >> shift) & 0xFF);
    c = lighten ? c + percent * (255 - c) / 100 : c - percent * c / 100;
    out |= static_cast<COLORREF>(c) << shift;
  }
  return out;
}

// ---- Layout ----

void TQXPageTab::LayoutSpinButtons() {
  int side = std::abs(font_->Height());  // the font's pixel height
  int W = width_, H = height_;
  leftSpin_ = TRect(0, 0, side, H);
  rightSpin_ = TRect(W - side, 0, W, H);
  int cy = H >> 1;
  int lx = leftSpin_.left + ((leftSpin_.right - leftSpin_.left) >> 1);
  int rx = W - (side >> 1);
  for (int pressed = 0; pressed < 2; ++pressed) {
    int l = lx - pressed, r = rx + pressed;
    leftArrow_[pressed][0] = {l - 2, cy};
    leftArrow_[pressed][1] = {l + 2, cy - 4};
    leftArrow_[pressed][2] = {l + 2, cy + 4};
    rightArrow_[pressed][0] = {r + 2, cy};
    rightArrow_[pressed][1] = {r - 2, cy - 4};
    rightArrow_[pressed][2] = {r - 2, cy + 4};
  }
}

void TQXPageTab::CalculateTitlesWidth() {
  Drawing drawing(this);
  HDC dc = drawing.Ready() ? nullptr : CreateCompatibleDC(nullptr);
  HGDIOBJ old = dc ? SelectObject(dc, font_->Handle()) : nullptr;
  if (drawing.Ready()) canvas_->SetFont(font_.get());
  for (int i = 0; i < Count(); ++i) {
    AnsiString t = titles_->Strings(i);
    if (drawing.Ready()) {
      titleWidths_[i] = canvas_->TextWidth(t);
    } else {
      SIZE size{};
      if (dc) GetTextExtentPoint32A(dc, t.c_str(), t.Length(), &size);
      titleWidths_[i] = static_cast<int>(size.cx);
    }
  }
  if (dc) {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
  CalculateTabRects();
}

void TQXPageTab::CalculateTabRects() {
  LayoutSpinButtons();  // the strip may not have been painted since it was sized
  const int L = leftSpin_.right, S = slope_, F = first_, n = Count();
  const int limit = rightSpin_.left - S;
  end_ = n;
  for (int i = std::max(F - 1, 0); i < n; ++i) {
    TRect& r = tabRects_[i];
    if (i == F - 1) {
      r.left = L;
      r.right = L + S;
    } else {
      r.left = i == F ? L + S : tabRects_[i - 1].right;
      r.right = r.left + titleWidths_[i] + 4 * S + 8;
    }
    r.top = 0;
    r.bottom = height_;
    if (r.right > limit) {
      r.right = limit;  // the cut tab still counts as shown
      end_ = i + 1;
      return;
    }
  }
}

bool TQXPageTab::LastTabOverruns(int margin) const {
  if (end_ <= 0) return false;
  int e = end_ - 1;
  return rightSpin_.left < tabRects_[e].left + titleWidths_[e] + margin * slope_;
}

void TQXPageTab::BringActiveIntoView() {
  const int L = leftSpin_.right, S = slope_;
  int x = rightSpin_.left - 2 * S;
  int j = active_;
  for (; j >= 0; --j) {
    x -= 4 * S + titleWidths_[j];
    if (x < L) break;
  }
  first_ = std::min(j + 1, active_);
}

// ---- Painting ----

void TQXPageTab::PaintSpinButtons() {
  Drawing drawing(this);
  if (!drawing.Ready()) return;
  TCanvas* c = canvas_.get();
  c->Pen()->SetStyle(psSolid);
  c->Pen()->SetWidth(1);
  c->Pen()->SetColor(xpc::ToRGB(borderColor_));
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(xpc::ToRGB(buttonColor_));
  c->Rectangle(leftSpin_);
  c->Rectangle(rightSpin_);
  c->Pen()->SetColor(xpc::ToRGB(arrowColor_));
  c->Brush()->SetColor(xpc::ToRGB(arrowColor_));
  auto arrow = [c](const POINT* p) {
    TPoint pts[3] = {TPoint(p[0].x, p[0].y), TPoint(p[1].x, p[1].y), TPoint(p[2].x, p[2].y)};
    c->Polygon(pts, 2);
  };
  arrow(leftArrow_[pressedSpin_ == psLeft ? 1 : 0]);
  arrow(rightArrow_[pressedSpin_ == psRight ? 1 : 0]);
}

void TQXPageTab::DrawTitle(int i, TColor colour, int x) {
  const TRect& r = tabRects_[i];
  int y = r.top + ((r.bottom - r.top - std::abs(font_->Height())) >> 1);
  canvas_->Font()->SetColor(static_cast<TColor>(xpc::ToRGB(colour)));
  canvas_->Brush()->SetStyle(bsClear);
  canvas_->TextRect(r, x, y, titles_->Strings(i));
}

void TQXPageTab::PaintTitles() {
  Drawing drawing(this);
  if (!drawing.Ready()) return;
  TCanvas* c = canvas_.get();
  const int L = leftSpin_.right, S = slope_, F = first_;
  // Tabs reach S past their rectangles: keep them off the spin buttons.
  HDC dc = c->Handle();
  IntersectClipRect(dc, L, 0, rightSpin_.left, height_);
  TBrushStyle style = c->Brush()->Style();
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(xpc::ToRGB(color_));
  c->FillRect(TRect(L, 0, rightSpin_.left, height_));
  c->SetFont(font_.get());
  for (int i = std::max(F - 1, 0); i < end_; ++i) {
    if (i == active_) continue;
    const TRect& r = tabRects_[i];
    c->Pen()->SetColor(xpc::ToRGB(borderColor_));
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(xpc::ToRGB(buttonColor_));
    if (i != F - 1) {
      TPoint tab[4] = {TPoint(r.left - S, r.top), TPoint(r.right + S, r.top),
                       TPoint(r.right - S, r.bottom), TPoint(r.left + S, r.bottom)};
      c->Polygon(tab, 3);
      DrawTitle(i, font_->Color(), r.left + 2 * S + 4);
    } else if (S != 0) {
      TPoint sliver[3] = {TPoint(L, r.top), TPoint(L + 2 * S, r.top), TPoint(L, r.bottom)};
      c->Polygon(sliver, 2);
    }
  }
  c->Brush()->SetStyle(style);
  if (active_ >= F - 1 && active_ < end_) PaintActiveTitle();
  SelectClipRgn(dc, nullptr);
}

void TQXPageTab::PaintActiveTitle() {
  const int F = first_, S = slope_, L = leftSpin_.right;
  if (active_ < F - 1 || active_ >= end_ || active_ < 0) return;
  Drawing drawing(this);
  if (!drawing.Ready()) return;
  TCanvas* c = canvas_.get();
  const TRect& r = tabRects_[active_];
  COLORREF outline = xpc::ToRGB(activeButtonColor_);
  c->Pen()->SetColor(outline);
  c->Brush()->SetStyle(bsSolid);
  c->Brush()->SetColor(outline);
  if (active_ == F - 1) {
    TPoint sliver[3] = {TPoint(L, r.top), TPoint(L + 2 * S, r.top), TPoint(L, r.bottom)};
    c->Polygon(sliver, 2);
    return;
  }
  TPoint tab[4] = {TPoint(r.left - S, r.top), TPoint(r.right + S, r.top),
                   TPoint(r.right - S, r.bottom), TPoint(r.left + S, r.bottom)};
  c->Polygon(tab, 3);
  if (S == 0) {
    // Plain middle row, lightened by up to 40 percent toward the edges.
    COLORREF base = xpc::ToRGB(buttonColor_);
    int m = (r.top + r.bottom) / 2, D = r.bottom - r.top;
    auto row = [&](int y, int percent) {
      c->Pen()->SetColor(ShadeColor(base, percent, true));
      c->MoveTo(r.left, y);
      c->LineTo(r.right, y);
    };
    for (int y = m; y >= r.top + 1; --y) row(y, (m - y) * 80 / D);
    for (int y = m; y <= r.bottom - 1; ++y) row(y, (y - m) * 80 / D);
  }
  TBrushStyle style = c->Brush()->Style();
  DrawTitle(active_, activeFontColor_, r.left + ((r.right - r.left - titleWidths_[active_]) >> 1));
  c->Brush()->SetStyle(style);
}

void TQXPageTab::Paint() {
  canvas_->Pen()->SetWidth(1);
  LayoutSpinButtons();
  PaintSpinButtons();
  CalculateTitlesWidth();
  PaintTitles();
}

// ---- Input ----

void TQXPageTab::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  TPoint p(X, Y);
  if (leftSpin_.Contains(p)) {
    pressedSpin_ = psLeft;
    PaintSpinButtons();
    if (first_ >= 1) {
      --first_;
      CalculateTabRects();
      PaintTitles();
    }
    return;
  }
  if (rightSpin_.Contains(p)) {
    pressedSpin_ = psRight;
    PaintSpinButtons();
    // Never past the last title, however wide it is.
    if (LastTabOverruns(9) && first_ + 1 < Count()) {
      ++first_;
      CalculateTabRects();
      PaintTitles();
    }
    return;
  }
  for (int i = std::max(first_ - 1, 0); i < end_; ++i) {
    if (!tabRects_[i].Contains(p)) continue;
    if (i == active_) return;
    active_ = i;
    if (i == first_ - 1) {
      first_ = i;
    } else if (i == end_ - 1 &&
               rightSpin_.left < tabRects_[i].left + titleWidths_[i] + 5 * slope_) {
      BringActiveIntoView();
    }
    CalculateTabRects();
    PaintTitles();
    if (OnTitleChange) OnTitleChange(this, i);
    return;
  }
}

void TQXPageTab::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  pressedSpin_ = psNone;
  PaintSpinButtons();
}

bool TQXPageTab::DoKeyDown(WORD& key, TShiftState shift) {
  if (TCustomControl::DoKeyDown(key, shift)) return true;
  KeyDown(key, shift);
  return false;
}

bool TQXPageTab::DoKeyUp(WORD& key, TShiftState shift) {
  if (TCustomControl::DoKeyUp(key, shift)) return true;
  KeyUp(key, shift);
  return false;
}

void TQXPageTab::KeyDown(WORD& Key, TShiftState Shift) {
  bool moved = false;
  if (Key == VK_LEFT && first_ > 0) {
    --first_;
    moved = true;
  } else if (Key == VK_RIGHT && LastTabOverruns(5) && first_ + 1 < Count()) {
    ++first_;
    moved = true;
  }
  if (!moved) return;
  CalculateTabRects();
  PaintTitles();
}

void TQXPageTab::WndProc(TMessage& m) {
  TCustomControl::WndProc(m);
  if (m.Msg == WM_GETDLGCODE) m.Result = DLGC_WANTARROWS;
}

// ---- Titles and properties ----

void TQXPageTab::SetActiveTabItem(int n) {
  if (n == active_ || n < 0 || n >= Count()) return;
  active_ = n;
  CalculateTitlesWidth();
  if (n < first_) {
    first_ = n;
  } else if (n >= end_) {
    BringActiveIntoView();
  }
  if (OnTitleChange) OnTitleChange(this, n);
  CalculateTabRects();
  PaintTitles();
}

void TQXPageTab::SetTitles(TStrings* list) {
  if (!list) return;
  titles_->Clear();
  for (int i = 0; i < std::min(list->Count(), kMaxTitles); ++i) titles_->Add(list->Strings(i));
  first_ = end_ = active_ = 0;
  CalculateTitlesWidth();
  PaintTitles();
}

void TQXPageTab::ClearTitle() {
  titles_->Clear();
  first_ = end_ = active_ = 0;
  CalculateTitlesWidth();
  PaintTitles();
}

void TQXPageTab::AddTitle(const char* text) {
  if (!text || titles_->Count() >= kMaxTitles) return;
  titles_->Add(text);
  CalculateTitlesWidth();
  PaintTitles();
}

void TQXPageTab::SetFontColor(TColor c) {
  font_->SetColor(c);
  PaintTitles();
}

void TQXPageTab::SetColor(TColor c) {
  if (c == color_) return;
  color_ = c;
  PaintTitles();
}

void TQXPageTab::SetFont(TFont* font) {
  if (!font) return;
  font_->Assign(font);
  CalculateTitlesWidth();
  PaintTitles();
}

void TQXPageTab::SetActiveFontColor(TColor c) {
  if (c == activeFontColor_) return;
  activeFontColor_ = c;
  if (active_ >= first_ && active_ < end_) PaintActiveTitle();
}

void TQXPageTab::SetActiveButtonColor(TColor c) {
  if (c == activeButtonColor_) return;
  activeButtonColor_ = c;
  PaintActiveTitle();
}

void TQXPageTab::SetBorderColor(TColor c) {
  if (c == borderColor_) return;
  borderColor_ = c;
  Drawing drawing(this);
  if (drawing.Ready()) Paint();
}

void TQXPageTab::SetButtonColor(TColor c) {
  if (c == buttonColor_) return;
  buttonColor_ = c;
  Drawing drawing(this);
  if (drawing.Ready()) Paint();
}

void TQXPageTab::SetArrowColor(TColor c) {
  if (c == arrowColor_) return;
  arrowColor_ = c;
  PaintSpinButtons();
}

void TQXPageTab::SetSlope(int s) {
  if (s == slope_) return;
  slope_ = s;
  // The tabs' widths depend on the slope: lay them out again before drawing.
  CalculateTabRects();
  PaintTitles();
}

void RegisterQXPageTab() { xpc::RegisterComponents(xpc::kPalettePage, {"TQXPageTab"}); }
