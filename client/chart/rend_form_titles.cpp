// The intraday view's title-row links "商品叠加" and "查看期权", the overlay legend with the
// spread of each overlay, and the XOR cross-hair with its value and time tags and the pane
// splitter's drag line, which move without a repaint: only thin strips and the tag areas are
// copied to the window.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/foundation/chart_utils.h"
#include "client/chart/rend_form.h"
#include "client/chart/rend_form_draw.h"
#include "client/foundation/display_prefs.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "platform/win32/window.h"

using namespace rend_draw;

namespace {

bool IsDark(COLORREF c) { return 299 * GetRValue(c) + 587 * GetGValue(c) + 114 * GetBValue(c) < 127001; }

// Left edge inclusive, right and bottom exclusive.
bool Inside(const POINT& p, const RECT& r) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

constexpr COLORREF kHotLink = RGB(255, 150, 63);
constexpr COLORREF kTagBlue = RGB(0, 97, 255);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr int kTagWidth = 80, kTagHeight = 30;

// A device context of the window, or the one given; released on leaving.
class TargetDc {
 public:
  TargetDc(HWND window, HDC given) : window_(window), dc_(given ? given : GetDC(window)), own_(!given) {}
  ~TargetDc() {
    if (own_) ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
  bool own_;
};

// The newest day's overlays, when it carries any.
const _TickData* OverlayDay(const CMultiTrend& store) {
  if (store.days.empty()) return nullptr;
  const _TickData* day = store.days.back();
  return day->hasOverlays && day->overlayCount > 0 ? day : nullptr;
}

double ShownPrice(const STKINFO* info, const TMarketData* market, int code) {
  if (!info || !market || !market->RealData) return 0;
  const double divisor = info->priceDivisor ? info->priceDivisor : 1;
  const int32_t last = market->RealData[code].last;
  return (last != 0 ? last : GetRefPrice(info)) / divisor;
}

}  // namespace

// ---- Title-row links ---------------------------------------------------------------------------

namespace {

bool IsOptionUnderlying(const STKPTR& p) {
  CalcCenter* center = CalcCenter::GetInstance();
  const auto* options = center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
  return options && options->IsUnderlying(p);
}

}  // namespace

// The link text at (x, 3) in the link colour, hot while the mouse is over its last rectangle.
static void DrawLink(TRendForm& view, HDC dc, const char* text, int x, RECT& rect) {
  POINT mouse{};
  GetCursorPos(&mouse);
  if (view.HandleAllocated()) ScreenToClient(view.Handle(), &mouse);
  const bool hot = Inside(mouse, rect);
  HFONT font = TableFont(16, true);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const COLORREF colour = hot ? kHotLink : IsDark(Colour(1)) ? RGB(127, 191, 255) : RGB(11, 95, 135);
  Out(dc, x, 3, text, colour);
  const SIZE size = TextSize(dc, text);
  rect = RECT{x, 3, x + size.cx, 3 + size.cy};
  SelectObject(dc, old);
  DeleteObject(font);
}

void TRendForm::DrawOptionButton(HDC given) {
  if (!IsOptionUnderlying(Attr.stk)) {
    OptionButtonRect = RECT{};
    return;
  }
  const bool wide = !Panel1->Visible() || (Attr.property & 4);
  const int x = ChartRect.right - (wide ? 140 : 120);
  if (x < ChartRect.left + StatusSpace + 143) {
    OptionButtonRect = RECT{};
    return;
  }
  TargetDc dc(HandleAllocated() ? Handle() : nullptr, given);
  DrawLink(*this, dc.get(), "查看期权", x, OptionButtonRect);
}

void TRendForm::DrawOverlayButton(HDC given) {
  if (ModeBits & kTrendModeTickTrend) {
    OverlayButtonRect = RECT{};
    return;
  }
  const bool wide = !Panel1->Visible() || (Attr.property & 4);
  int x = ChartRect.right - (wide ? 200 : 180);
  // Without the option link the overlay link takes its place.
  if (!IsOptionUnderlying(Attr.stk)) x += 60;
  if (x < ChartRect.left + StatusSpace + 143) {
    OverlayButtonRect = RECT{};
    return;
  }
  TargetDc dc(HandleAllocated() ? Handle() : nullptr, given);
  DrawLink(*this, dc.get(), "商品叠加", x, OverlayButtonRect);
}

// ---- Overlay legend ----------------------------------------------------------------------------

void TRendForm::DrawOverlayLegend(HDC given, int x, int y) {
  const _TickData* day = OverlayDay(MultiTrend);
  if (!day) return;
  TargetDc target(HandleAllocated() ? Handle() : nullptr, given);
  HDC dc = target.get();
  FillWith(dc, {x, 3, OverlayButtonRect.left, 18}, Colour(1));
  HFONT font = TableFont(16);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const int panel = Panel1->Visible() ? Panel1->Width() : 0;
  RECT prefix{x, y + 1, ClientWidth() - panel - 1, 18};
  SetTextColor(dc, Colour(30));
  DrawTextA(dc, "叠加", -1, &prefix, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
  ++y;
  int end = x + TextSize(dc, "叠加").cx;

  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  const double main = ShownPrice(info, market, Attr.stk.code);
  const int decimals = info ? info->reserved1 : 0;
  char text[96], format[16];
  std::snprintf(format, sizeof format, "%%.%df", decimals);
  for (int s = 0; s < day->overlayCount && s < kOverlaySlots; ++s) {
    const STKPTR& stk = day->overlayStk[s];
    const STKINFO* other = GetStkInfo(stk);
    const char* name = other ? other->name : "";
    const int start = end + 6;
    std::snprintf(text, sizeof text, "[%s 价差:------]", name);
    if (start + TextSize(dc, text).cx > OverlayButtonRect.left) break;
    std::snprintf(text, sizeof text, "[%s 价差:", name);
    Out(dc, start, y, text, Colour(6 + s));
    int cursor = start + TextSize(dc, text).cx;

    const double overlay = ShownPrice(other, other ? GetMarketData(stk.market) : nullptr, stk.code);
    double spread = main - overlay;
    bool known = true;
    if (CrossHairOn) {
      bool history = false;
      const ChartPoint* a = MultiTrend.PointAtX(MouseX, &history);
      const ChartPoint* b = MultiTrend.OverlayPointAtX(MouseX, s, &history);
      known = a && b && a->x == b->x;
      if (known) spread = a->value - b->value;
    }
    if (known && (main != 0 || overlay != 0))
      std::snprintf(text, sizeof text, format, spread);
    else
      std::snprintf(text, sizeof text, "---");
    cursor += 1;
    Out(dc, cursor, y, text, spread > 0 ? Colour(21) : Colour(19));
    cursor += TextSize(dc, text).cx;
    Out(dc, cursor, y, "]", Colour(6 + s));
    end = cursor + TextSize(dc, "]").cx;
  }
  SelectObject(dc, old);
  DeleteObject(font);
}

// ---- Cross-hair --------------------------------------------------------------------------------

namespace {

// XOR lines of one paint into the off-screen bitmap.
class XorPainter {
 public:
  explicit XorPainter(HBITMAP bitmap) {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    oldBitmap_ = SelectObject(dc_, bitmap);
    pen_ = CreatePen(PS_SOLID, 1, Colour(16));
    oldPen_ = SelectObject(dc_, pen_);
    oldRop_ = SetROP2(dc_, R2_XORPEN);
  }
  ~XorPainter() {
    SetROP2(dc_, oldRop_);
    SelectObject(dc_, oldPen_);
    SelectObject(dc_, oldBitmap_);
    DeleteObject(pen_);
    DeleteDC(dc_);
  }
  void Line(int x0, int y0, int x1, int y1) { DrawLine(dc_, x0, y0, x1, y1); }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
  HGDIOBJ oldBitmap_, oldPen_;
  HPEN pen_;
  int oldRop_;
};

void CopyArea(HDC to, HDC from, int x, int y, int w, int h) {
  if (w > 0 && h > 0) BitBlt(to, x, y, w, h, from, x, y, SRCCOPY);
}

}  // namespace

// The plotting rectangle the cross-hair spans.
static IntRect CrossRect(const TRendForm& view, uint32_t bits) {
  if (view.ModeBits & bits) return view.TickTrend.ChartArea();
  return view.MultiTrend.GetChartRect();
}

void TRendForm::MoveCrossHair(int x, int y, const char* value, const char* time, int n, int ty) {
  // Drawn into the bitmap or onto the window beside the chart's drawing.
  LastMinuteDrawn.valid = false;
  if (!OffscreenBitmap || !HandleAllocated()) return;
  const IntRect r = CrossRect(*this, kTrendModeTickTrend | kTrendModeTickList | kTrendModeDistribution);
  const int oldX = CrossHairX, oldY = CrossHairY;
  const bool wasSet = oldX != 0 && oldY != 0;
  {
    XorPainter xor_(OffscreenBitmap);
    if (wasSet) {
      xor_.Line(r.left, oldY, r.right, oldY);
      xor_.Line(oldX, r.top, oldX, r.bottom);
    }
    xor_.Line(r.left, y, r.right, y);
    xor_.Line(x, r.top, x, r.bottom);
  }
  HDC window = GetDC(Handle());
  HDC mem = CreateCompatibleDC(window);
  HGDIOBJ oldBitmap = SelectObject(mem, OffscreenBitmap);
  const int w = r.right - r.left, h = r.bottom - r.top;
  CopyArea(window, mem, r.left, y - 1, w, 3);
  CopyArea(window, mem, x - 1, r.top, 3, h);
  if (wasSet) {
    CopyArea(window, mem, r.left, oldY - 1, w, 3);
    CopyArea(window, mem, oldX - 1, r.top, 3, h);
  }
  SelectObject(mem, oldBitmap);
  DeleteDC(mem);
  ReleaseDC(Handle(), window);
  ShowCursorTags(x, y, value, time, n, ty);
}

void TRendForm::ShowCursorTags(int x, int y, const char* value, const char* time, int n, int ty) {
  LastMinuteDrawn.valid = false;
  if (!OffscreenBitmap || !HandleAllocated()) return;
  HDC window = GetDC(Handle());
  for (HBITMAP& b : TagBitmaps)
    if (!b) b = CreateCompatibleBitmap(window, kTagWidth, kTagHeight);
  const bool dark = IsDark(Colour(1));
  const COLORREF fill = dark ? kTagBlue : kWhite, edge = dark ? kWhite : kTagBlue, ink = edge;
  HDC tag = CreateCompatibleDC(window);
  HFONT font = TableFont(10);
  HGDIOBJ oldFont = SelectObject(tag, font);
  SetBkMode(tag, TRANSPARENT);
  // Each tag: a framed box around its text, the time tag one pixel lower.
  SIZE sizes[2]{};
  const char* texts[2] = {value ? value : "", time ? time : ""};
  for (int i = 0; i < 2; ++i) {
    HGDIOBJ oldBitmap = SelectObject(tag, TagBitmaps[i]);
    sizes[i] = TextSize(tag, texts[i]);
    const RECT box{0, 0, sizes[i].cx + 4, sizes[i].cy + (i == 0 ? 4 : 3)};
    FillWith(tag, box, fill);
    HBRUSH frame = CreateSolidBrush(edge);
    FrameRect(tag, &box, frame);
    DeleteObject(frame);
    Out(tag, 2, 2, texts[i], ink);
    SelectObject(tag, oldBitmap);
  }
  SelectObject(tag, oldFont);
  DeleteObject(font);

  HDC mem = CreateCompatibleDC(window);
  HGDIOBJ oldBitmap = SelectObject(mem, OffscreenBitmap);
  if (CrossHairX != 0 && CrossHairY != 0) {
    const int c = PercentLabelSize.cx <= 80 || PercentLabelSize.cx > n ? 80 : PercentLabelSize.cx + 5;
    CopyArea(window, mem, n - c, CrossHairY - 30, c, 30);
    const int tx = CrossHairX - (sizes[1].cx + 4) - 50;
    BitBlt(window, tx, ty + 1, 300, 30, mem, tx, ty + 1, SRCCOPY);
  }
  SelectObject(mem, oldBitmap);
  DeleteDC(mem);
  if (texts[0][0]) {
    const int m = (ModeBits & kTrendModeTickTrend) ? TickTrend.marginRight : MultiTrend.marginRight;
    HGDIOBJ old = SelectObject(tag, TagBitmaps[0]);
    BitBlt(window, n - m, y - sizes[0].cy - 4, std::min<int>(sizes[0].cx + 4, kTagWidth),
           std::min<int>(sizes[0].cy + 4, kTagHeight), tag, 0, 0, SRCCOPY);
    SelectObject(tag, old);
  }
  if (texts[1][0]) {
    const int w = sizes[1].cx;
    const int tx = x + w + 4 >= n ? n - w - 4 : x;
    HGDIOBJ old = SelectObject(tag, TagBitmaps[1]);
    BitBlt(window, tx, ty + 1, std::min<int>(w + 4, kTagWidth), std::min<int>(sizes[1].cy + 3, kTagHeight),
           tag, 0, 0, SRCCOPY);
    SelectObject(tag, old);
  }
  DeleteDC(tag);
  ReleaseDC(Handle(), window);
  CrossHairX = x;
  CrossHairY = y;
}

void TRendForm::EraseCrossHair() {
  LastMinuteDrawn.valid = false;
  if (!OffscreenBitmap || !HandleAllocated()) return;
  if (CrossHairX != 0 || CrossHairY != 0) {
    const IntRect r = CrossRect(*this, 0xFu);
    XorPainter xor_(OffscreenBitmap);
    xor_.Line(r.left, CrossHairY, r.right, CrossHairY);
    xor_.Line(CrossHairX, r.top, CrossHairX, r.bottom);
  }
  TrendFormPaint(this);
  CrossHairX = CrossHairY = 0;
}

void TRendForm::MoveSplitLine(int x0, int y0, int x1, int y1, int oldX0, int oldY0, int oldX1, int oldY1) {
  LastMinuteDrawn.valid = false;
  if (!OffscreenBitmap || !HandleAllocated()) return;
  const bool old = oldY0 != 0 && oldY1 != 0;
  {
    XorPainter xor_(OffscreenBitmap);
    if (old) xor_.Line(oldX0, oldY0, oldX1, oldY1);
    xor_.Line(x0, y0, x1, y1);
  }
  HDC window = GetDC(Handle());
  HDC mem = CreateCompatibleDC(window);
  HGDIOBJ oldBitmap = SelectObject(mem, OffscreenBitmap);
  if (oldY0 != 0) CopyArea(window, mem, oldX0, oldY0 - 1, oldX1 - oldX0, 3);
  CopyArea(window, mem, x0, y0 - 1, x1 - x0, 3);
  SelectObject(mem, oldBitmap);
  DeleteDC(mem);
  ReleaseDC(Handle(), window);
}
