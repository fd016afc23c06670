/*
 * Maps a drawn line between its stored times and prices and the pixels of a chart, paints it and
 * lets the mouse place, pick up and drop it. CLineContext holds the chart's scale and must be set
 * first; CalcPoints then projects the anchors, derives the remaining points and draws. A line is
 * in state 0 while being placed, 1 at rest and 2 while moved, and MouseDown leads from one to the
 * next. Painting is by XOR, so drawing the same pixels again erases them: every change first calls
 * Redraw at the old place, then Draw at the new one.
 */
#include "client/chart/drawn_line.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/foundation/chart_utils.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/packed_time.h"
#include "client/market/kline_files.h"
#include "client/market/market_lookup.h"

// While no option is set, snapping is on.
bool (*LineSnapOption)() = nullptr;
// While no dialog is set, placing a text line ends with MouseDown returning false.
bool (*TextLineDialog)(TLine& line) = nullptr;

namespace {

bool SnapOn() { return LineSnapOption == nullptr || LineSnapOption(); }

// The weights add up to 1000, so black is 0 and white 255000; the limits in GetDrawColor are on
// this scale.
int Luminance(COLORREF c) {
  return GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114;
}

// Pixels from a price of a stored line or of the market, which may lie far outside any chart
// (or be no number): kept within a range every int sum of the painting holds, far off-screen.
int PricePixels(double pixels) {
  constexpr double kFar = 1 << 24;
  // The negated comparison is also true for a value that is no number, which would be undefined to
  // convert to int.
  if (!(pixels > -kFar)) return pixels != pixels ? static_cast<int>(kFar) : -static_cast<int>(kFar);
  return pixels < kFar ? static_cast<int>(pixels) : static_cast<int>(kFar);
}

}  // namespace

// The arrays are not copied: times and barRecords must stay valid as long as the context is used,
// and Set has to be called again when they are replaced.
void CLineContext::Set(int32_t pane, const STKPTR& stk, const uint32_t* times, int32_t timeCount,
                       const KLINEREC* barRecords, int32_t recordCount, int32_t first,
                       int32_t visible, const RECT& rect, double minPrice, double maxPrice,
                       double width, double gap) {
  paneIndex = pane;
  stock = stk;
  barTimes = times;
  barTimeCount = timeCount;
  bars = barRecords;
  barCount = recordCount;
  firstBar = first;
  visibleBars = visible;
  chartRect = rect;
  priceMin = minPrice;
  priceMax = maxPrice;
  barWidth = width;
  barGap = gap;
}

// With a bar step of 8, width 6, gap 2, first bar 100 and left edge 50, bar 103 is at 24 + 3 + 2 +
// 50 = 79. Bars outside the visible range give positions outside the chart.
int CLineContext::BarCentre(int n) const {
  return static_cast<int>(BarStep() * (n - firstBar) + barWidth * 0.5 + barGap) + chartRect.left;
}

double CLineContext::PixelsPerPrice() const {
  // A flat range (one price on every bar) would divide by zero.
  if (!(priceMax > priceMin)) return 0;
  // A chart 400 pixels high over prices 10 to 20 gives 40. The 0 returned for a flat range must be
  // tested before dividing by the result.
  return (chartRect.bottom - chartRect.top) / (priceMax - priceMin);
}

double CLineContext::PriceDivisor() const {
  const STKINFO* info = GetStkInfo(stock);
  // An unknown instrument or a divisor of 0 counts as 1, so callers can divide by the result.
  return info && info->priceDivisor ? info->priceDivisor : 1.0;
}

int CLineContext::PriceDecimals() const {
  const STKINFO* info = GetStkInfo(stock);
  if (!info) return 2;
  return info->reserved1 > 10 ? 10 : info->reserved1;
}

bool TimePriceToPixel(LINEPOINT& point, const CLineContext& c) {
  if (c.barTimeCount <= 0 || c.barTimes == nullptr) {
    point.x = point.y = -1;
    return false;
  }
  // An anchor later than the last bar keeps to the slot after it, right of every bar.
  int bar = c.barTimeCount;
  for (int i = 0; i < c.barTimeCount; ++i) {
    // The times must ascend. The first bar not earlier than the anchor is taken, so an anchor
    // between two bars, as after a change of period, moves to the later one.
    if (ComparePackedTime(c.barTimes[i], point.time) >= 0) {
      bar = i;
      break;
    }
  }
  // An anchor before the first bar gets the slot left of it, so that it does not appear to belong
  // to bar 0.
  if (bar == 0 && ComparePackedTime(c.barTimes[0], point.time) > 0) bar = -1;
  point.x = c.BarCentre(bar);
  const double ppp = c.PixelsPerPrice();
  // Pixels grow downwards, so the height is taken off the bottom edge; 0.5 rounds it. With bottom
  // 400, 40 pixels per unit and a minimum of 10, a price of 12.5 gives 400 - 100 = 300.
  point.y = c.chartRect.bottom - PricePixels(ppp * (point.price - c.priceMin) + 0.5);
  return true;
}

namespace {

// Steps 1-4 of the pixel mapping: the bar, its time and the snap to its high or low. Returns
// the bar (-1 on failure) and whether a snap settled the price.
int MapBar(LINEPOINT& point, const CLineContext& c, bool snap, bool& snapped) {
  snapped = false;
  const double step = c.BarStep();
  if (c.barTimeCount <= 0 || c.barTimes == nullptr || !(step > 0)) return -1;
  int b = static_cast<int>((point.x - c.chartRect.left) / step);
  int bar;
  if (b < 0) {
    bar = c.firstBar;
    // Beyond the visible bars the nearest visible one is used, without a snap, since the mouse is
    // not over that bar.
    snap = false;
  } else if (b > c.visibleBars - 1) {
    bar = c.firstBar + c.visibleBars - 1;
    snap = false;
  } else {
    bar = c.firstBar + b;
  }
  // The chart may have room for more bars than exist.
  if (bar < 0 || bar >= c.barTimeCount) return -1;
  point.time = c.barTimes[bar];
  if (snap && c.bars) {
    // The record is looked up by its time because bars and barTimes are separate arrays with their
    // own counts.
    int index = FindBarIndex(c.bars, c.barCount, point.time);
    if (index >= 0) {
      const double ppp = c.PixelsPerPrice(), divisor = c.PriceDivisor();
      const double prices[2] = {c.bars[index].high / divisor, c.bars[index].low / divisor};
      // The high is tried first, so it wins when both are less than 10 pixels from the mouse.
      for (double price : prices) {
        int y = c.chartRect.bottom - PricePixels((price - c.priceMin) * ppp);
        if (std::abs(point.y - y) < 10) {
          point.price = static_cast<float>(price);
          snapped = true;
          break;
        }
      }
    }
  }
  return bar;
}

}  // namespace

bool PixelToTimePrice(LINEPOINT& point, const CLineContext& c, bool snap) {
  // The work is done on a copy, so a failure leaves the caller's point unchanged.
  LINEPOINT p = point;
  bool snapped;
  if (MapBar(p, c, snap, snapped) < 0) return false;
  if (!snapped) {
    const double ppp = c.PixelsPerPrice();
    p.price = ppp > 0 ? static_cast<float>((c.chartRect.bottom - p.y) / ppp + c.priceMin) : 0.f;
  }
  point = p;
  return true;
}

// The stored time is that of a bar, whose centre is seldom exactly under the mouse. The price is
// therefore read where the line from the reference through the mouse crosses that centre, which
// keeps the slope the user drew. With reference (100, 200), mouse (150, 100) and centre 154, y
// becomes 200 - 2 * 54 = 92. A snap to a high or low overrides this.
bool PixelToTimePriceOnLine(LINEPOINT& point, const CLineContext& c, const LINEPOINT& reference,
                            bool snap) {
  // A press straight above or below the reference has no slope: the plain mapping.
  if (point.x == reference.x) return PixelToTimePrice(point, c, snap);
  LINEPOINT p = point;
  bool snapped;
  int bar = MapBar(p, c, snap, snapped);
  if (bar < 0) return false;
  if (!snapped) {
    const double ppp = c.PixelsPerPrice();
    double yLine = reference.y + static_cast<double>(p.y - reference.y) / (p.x - reference.x) *
                                     (c.BarCentre(bar) - reference.x);
    p.price = ppp > 0 ? static_cast<float>((c.chartRect.bottom - yLine) / ppp + c.priceMin) : 0.f;
  }
  point = p;
  return true;
}

void FormatLevelPrice(char* out, int size, double price, int decimals) {
  char format[16];
  // The format is built first: 2 decimals give "%-7.2f", which pads 12.5 on the right to seven
  // characters, "12.50  ".
  std::snprintf(format, sizeof format, "%%-7.%df", decimals);
  std::snprintf(out, static_cast<size_t>(size), format, price);
}

TLine::TLine() : color(ColorTable[34] ^ ColorTable[0]) {
  std::memset(text, 0, sizeof text);
  std::memset(fontName, 0, sizeof fontName);
  std::strcpy(fontName, "Tahoma");
}

TLine::~TLine() {
  HeapFreeGuarded(anchors);
  HeapFreeGuarded(points);
}

// Meant for a new line, as blocks from an earlier call are not freed here. On false the type and
// counts are already set although a block is missing, so the line must not be used.
bool TLine::AllocatePoints(uint16_t lineType, uint16_t anchorTotal, uint16_t pointTotal) {
  type = lineType;
  anchorCount = anchorTotal;
  anchors = static_cast<LINEPOINT*>(HeapAllocGuarded(anchorTotal * sizeof(LINEPOINT)));
  pointCount = pointTotal;
  points = pointTotal
               ? static_cast<LINEPOINT*>(HeapAllocGuarded(pointTotal * sizeof(LINEPOINT)))
               : nullptr;
  if (!anchors || (pointTotal && !points)) return false;
  for (int i = 0; i < anchorTotal; ++i) anchors[i].state = 0;
  for (int i = 0; i < pointTotal; ++i) points[i].state = 0;
  // This writes the third point, so a pointTotal of at least 3 is required for these two types.
  if (lineType == kLineStraight || lineType == kLineSegment) points[2].x = -1;
  showHandles = 0;
  return true;
}

bool TLine::HasOnLineAnchor(uint16_t t) {
  return t == kLineStraight || t == kLineSegment || t == kLineParallel || t == kLineGannFan ||
         t == kLineSpeed;
}

COLORREF TLine::GetDrawColor(bool xorForm) const {
  const COLORREF background = ColorTable[0];
  const int lb = Luminance(background);
  COLORREF c = color;
  // A colour too close to the background is replaced by white on a dark one and by black on a
  // light one: RGB(20, 20, 20) on black differs by 20000 and becomes white.
  if (std::abs(Luminance(c) - lb) < 24000) c = lb < 128000 ? RGB(255, 255, 255) : RGB(0, 0, 0);
  // The pen is XORed with the background in advance, so that painting it by XOR on the background
  // shows the colour itself.
  return xorForm ? (c ^ background) : c;
}

bool TLine::ClipToChart(LINEPOINT& p, bool clamp) const {
  const RECT& r = context.chartRect;
  // The right limit is the centre of the last visible bar, not the edge of the chart.
  const int rightLimit = context.BarCentre(context.firstBar + context.visibleBars - 1);
  bool outside = false;
  if (p.y > r.bottom) {
    outside = true;
    if (clamp) p.y = r.bottom;
  }
  if (p.y < r.top) {
    outside = true;
    if (clamp) p.y = r.top;
  }
  if (p.x > rightLimit) {
    outside = true;
    if (clamp) p.x = rightLimit;
  }
  if (p.x < r.left) {
    outside = true;
    if (clamp) p.x = r.left;
  }
  return outside;
}

// Moves p along the line through a and c to the chart's edge and returns false when that line does
// not reach it. For a (0, 0), c (100, 50) and an edge at x = 50, y is 50 - 50 * 50 / 100 = 25. The
// products are in 64 bits because points may lie millions of pixels away.
bool TLine::ClipAlongLine(LINEPOINT& p, const LINEPOINT& a, const LINEPOINT& c) const {
  const RECT& r = context.chartRect;
  const int64_t ax = a.x, ay = a.y, cx = c.x, cy = c.y;
  auto atX = [&](int edge) {
    if (ay != cy && ax == cx) return false;
    p.x = edge;
    if (ay != cy) p.y = static_cast<int>(cy - (cy - ay) * (cx - edge) / (cx - ax));
    return true;
  };
  auto atY = [&](int edge) {
    if (ay == cy) return false;
    p.y = edge;
    if (ax != cx) p.x = static_cast<int>(cx - (cx - ax) * (cy - edge) / (cy - ay));
    return true;
  };
  if (p.x < r.left) {
    if (!atX(r.left)) return false;
  } else if (p.x > r.right) {
    if (!atX(r.right)) return false;
  }
  // Tested after x, since moving p to a side edge has changed its y.
  if (p.y < r.top) {
    if (!atY(r.top)) return false;
  } else if (p.y > r.bottom) {
    if (!atY(r.bottom)) return false;
  }
  return true;
}

void TLine::DrawHandle(const LINEPOINT& p, HDC dc, const RECT& clip) {
  const int x = p.x, y = p.y;
  // A handle wholly outside the clip is skipped; for the others each side is drawn only if it lies
  // inside.
  if (x + 3 < clip.left || x - 3 >= clip.right || y + 3 < clip.top || y - 3 >= clip.bottom) return;
  int oldMode = SetROP2(dc, R2_XORPEN);
  HPEN pen = CreatePen(PS_SOLID, 1, GetDrawColor(true));
  HGDIOBJ old = SelectObject(dc, pen);
  const int y0 = y - 3 > clip.top ? y - 3 : clip.top, y1 = y + 3 < clip.bottom ? y + 3 : clip.bottom;
  const int x0 = x - 3 > clip.left ? x - 3 : clip.left, x1 = x + 3 < clip.right ? x + 3 : clip.right;
  if (x - 3 >= clip.left) {
    MoveToEx(dc, x - 3, y0, nullptr);
    LineTo(dc, x - 3, y1);
  }
  if (y + 3 < clip.bottom) {
    MoveToEx(dc, x0, y + 3, nullptr);
    LineTo(dc, x1, y + 3);
  }
  if (x + 3 < clip.right) {
    MoveToEx(dc, x + 3, y0, nullptr);
    LineTo(dc, x + 3, y1);
  }
  if (y - 3 >= clip.top) {
    MoveToEx(dc, x0, y - 3, nullptr);
    LineTo(dc, x1, y - 3);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
  SetROP2(dc, oldMode);
}

void TLine::DrawHandleXY(LINEPOINT point, HDC dc, const RECT& clip) { DrawHandle(point, dc, clip); }

// Uses the drawing mode already set in dc; Draw sets XOR before it gets here.
void TLine::Stroke(HDC dc, int x0, int y0, int x1, int y1, bool dotted) {
  HPEN pen = CreatePen(dotted ? PS_DOT : PS_SOLID, 1, GetDrawColor(true));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void TLine::DrawSolidSegment(const LINEPOINT& a, const LINEPOINT& b, HDC dc, bool handles) {
  Stroke(dc, a.x, a.y, b.x, b.y, false);
  if (handles) {
    DrawHandle(a, dc, context.chartRect);
    DrawHandle(b, dc, context.chartRect);
  }
}

void TLine::DrawSolidSegmentXY(LINEPOINT a, LINEPOINT b, HDC dc, bool handles) {
  DrawSolidSegment(a, b, dc, handles);
}

void TLine::DrawDottedSegment(const LINEPOINT& a, const LINEPOINT& b, HDC dc, bool handles) {
  Stroke(dc, a.x, a.y, b.x, b.y, true);
  if (handles) {
    DrawHandle(a, dc, context.chartRect);
    DrawHandle(b, dc, context.chartRect);
  }
}

void TLine::DrawDottedSegmentXY(LINEPOINT a, LINEPOINT b, HDC dc, bool handles) {
  DrawDottedSegment(a, b, dc, handles);
}

// In state 0 only the band between the first two anchors is painted; afterwards the whole figure
// is. Marks and text never get handles here.
void TLine::Draw(HDC dc, bool handles) {
  int oldMode = SetROP2(dc, R2_XORPEN);
  if (state == 0) {
    // The rubber band, once the mouse has given the second anchor a place.
    if (anchorCount > 1 && anchors[1].state != 0) DrawSolidSegment(anchors[0], anchors[1], dc, handles);
  } else {
    DrawFigure(dc);
    if (handles && !IsMarkOrText()) {
      for (int i = 0; i < anchorCount; ++i) DrawHandleXY(anchors[i], dc, context.chartRect);
    }
  }
  SetROP2(dc, oldMode);
}

// Erases what Draw painted, provided that the points and the handles argument are the same as they
// were then.
void TLine::Redraw(HDC dc, bool handles) { Draw(dc, handles); }

void TLine::DrawFigure(HDC dc) {
  switch (type) {
    case kLineSine:
    case kLineArc:
    case kLineGannFan:
    case kLineFibCycle:
    case kLineCycle:
    case kLineSpeed:
    case kLineRegressionBand:
    case kLineRegressionChannel:
      DrawCurveFigure(dc);
      break;
    default:
      DrawStraightFigure(dc);
      break;
  }
}

// Works from the anchors' pixels, so these must be current. Types in the default branch are left
// without derived points.
void TLine::DerivePoints() {
  const LINEPOINT& a = anchors[0];
  // A line with one anchor uses it twice, so nothing is read past the array.
  const int x1 = anchorCount > 1 ? anchors[1].x : a.x, y1 = anchorCount > 1 ? anchors[1].y : a.y;
  switch (type) {
    case kLineStraight: CalcExtendedLine(a, x1, y1); break;
    case kLineSegment:
      for (int i = 0; i < 2; ++i) {
        points[i].x = anchors[i].x;
        points[i].y = anchors[i].y;
      }
      break;
    case kLineParallel: CalcParallelLines(a, x1, y1); break;
    case kLineGolden: CalcGoldenLines(a, x1, y1); break;
    case kLinePercent: CalcPercentLines(a, x1, y1); break;
    case kLineRectangle: CalcRectangle(anchors[0], anchors[1]); break;
    case kLineGannFan: CalcGannFan(a, x1, y1); break;
    case kLineSpeed: CalcSpeedLines(a, x1, y1); break;
    case kLineRegressionBand: CalcRegressionBand(); break;
    case kLineRegressionChannel: CalcRegressionChannel(); break;
    case kLineComplexPercent: CalcComplexPercentLines(a, x1, y1); break;
    default: break;
  }
}

void TLine::CalcPoints(HDC dc, bool handles) {
  if (context.barTimeCount <= 0) return;
  for (int i = 0; i < anchorCount; ++i) TimePriceToPixel(anchors[i], context);
  DerivePoints();
  if (type == kLineSegment) {
    // The unclipped ends are copied, because clipping the second point must still follow the
    // original line after the first has moved.
    LINEPOINT a = points[0], b = points[1];
    if (!ClipAlongLine(points[0], a, b) || !ClipAlongLine(points[1], a, b)) return;
  }
  Draw(dc, handles);
}

bool TLine::HitBox(POINT p) const {
  const int ax = anchors[0].x, ay = anchors[0].y;
  int l, r, t, b;
  switch (type) {
    case kLineText: l = ax, r = ax + textWidth, t = ay, b = ay + textHeight; break;
    case kLineUpMark: l = ax - 4, r = ax + 4, t = ay - 9, b = ay + 3; break;
    case kLineDownMark: l = ax - 4, r = ax + 4, t = ay - 3, b = ay + 9; break;
    case kLineUpLeftArrow: l = ax - 6, r = ax + 4, t = ay - 6, b = ay + 4; break;
    case kLineUpRightArrow: l = ax - 4, r = ax + 6, t = ay - 6, b = ay + 4; break;
    case kLineDownLeftArrow: l = ax - 6, r = ax + 4, t = ay - 4, b = ay + 6; break;
    default: l = ax - 4, r = ax + 6, t = ay - 4, b = ay + 6; break;
  }
  // The left and top edges belong to the box, the right and bottom ones do not.
  return p.x >= l && p.x < r && p.y >= t && p.y < b;
}

int TLine::HitTest(POINT point) {
  if (state == 0) return -1;
  if (IsMarkOrText()) return HitBox(point) ? 0 : -1;
  LINEPOINT p{point.x, point.y, 0, 0, 0};
  // Anchors come before the body, so a press where both match moves the end and not the whole
  // line.
  for (int i = 0; i < anchorCount; ++i) {
    if (PointNearPoint(p, anchors[i])) return i;
  }
  if (anchorCount > 1 && anchors[1].x < anchors[0].x &&
      (type == kLineGannFan || type == kLineSpeed || type == kLineRegressionBand ||
       type == kLineRegressionChannel)) {
    return -1;
  }
  return HitBody(point) ? kLineBody : -1;
}

// The types listed here must match those in DrawFigure, so that a figure is hit by the same rules
// it is drawn by.
bool TLine::HitBody(POINT p) const {
  switch (type) {
    case kLineSine:
    case kLineArc:
    case kLineGannFan:
    case kLineFibCycle:
    case kLineCycle:
    case kLineSpeed:
    case kLineRegressionBand:
    case kLineRegressionChannel:
      return HitCurveBody(p);
    default:
      return HitStraightBody(p);
  }
}

// Only the pixels move; times and prices follow at the drop, through MapAnchor.
void TLine::DragTo(int x, int y) {
  const int dx = x - lastMouseX, dy = y - lastMouseY;
  for (int i = 0; i < anchorCount; ++i) {
    anchors[i].x += dx;
    anchors[i].y += dy;
  }
  lastMouseX = x;
  lastMouseY = y;
}

bool TLine::SyncPoints() {
  if (current < anchorCount) {
    // An anchor not yet placed forgets its mouse position, so no band is drawn to it; one being
    // dragged goes back to its stored time and price.
    if (state == 0) anchors[current].state = 0;
    else if (state == 2) TimePriceToPixel(anchors[current], context);
  }
  return true;
}

void TLine::MapAnchor(LINEPOINT& anchor, const LINEPOINT* reference, bool snap) {
  if (reference) PixelToTimePriceOnLine(anchor, context, *reference, snap);
  else PixelToTimePrice(anchor, context, snap);
  // The pixels are taken back from the stored values, so the anchor jumps to the bar's centre and
  // the snapped price.
  TimePriceToPixel(anchor, context);
  anchor.state = 1;
}

void TLine::FinishEdit(HDC dc) {
  DerivePoints();
  state = 1;
  Draw(dc, showHandles != 0);
}

// State 0 places one anchor per press, state 1 picks the line up and state 2 drops it. To pick up,
// current must already hold the grabbed part, numbered as HitTest returns it.
bool TLine::MouseDown(int x, int y, HDC dc) {
  if (context.barTimeCount <= 0) return true;
  const bool snap = SnapOn();
  if (state == 0) {
    if (current >= anchorCount) current = 0;
    // The band painted by MouseMove has to go before the anchor jumps to its mapped place.
    if (current > 0) Redraw(dc, false);
    LINEPOINT& a = anchors[current];
    a.x = x;
    a.y = y;
    const bool onLine = current > 0 && current == anchorCount - 1u && HasOnLineAnchor(type);
    MapAnchor(a, onLine ? &anchors[current - 1] : nullptr, snap);
    ++current;
    if (current == anchorCount) {
      // The golden section takes its anchors in reverse order, so they are swapped before the
      // points are derived.
      if (type == kLineGolden) {
        LINEPOINT t = anchors[0];
        anchors[0] = anchors[1];
        anchors[1] = t;
      }
      if (type == kLineText) {
        ModalDialogScope modal;
        // False means the text was not accepted: the line is neither finished nor drawn.
        if (TextLineDialog == nullptr || !TextLineDialog(*this)) return false;
      }
      FinishEdit(dc);
      current = 0;
    }
    return true;
  }
  if (state == 1) {
    if (current == static_cast<uint32_t>(kLineBody)) {
      lastMouseX = x;
      lastMouseY = y;
      dragMode = 2;
    } else {
      if (current >= anchorCount) return true;
      if (IsMarkOrText()) {
        lastMouseX = x;
        lastMouseY = y;
      }
      anchors[current].state = 2;
      dragMode = 1;
    }
    state = 2;
    // The resting figure is erased with its handles and painted again without them, which is the
    // form MouseMove erases.
    Redraw(dc, showHandles != 0);
    Draw(dc, false);
    return true;
  }
  // Dropping a moved line.
  Redraw(dc, false);
  if (dragMode == 2 || IsMarkOrText() || current >= anchorCount) {
    DragTo(x, y);
    // After a move of the whole line each anchor is mapped by itself, without a reference, so each
    // may snap to its own bar.
    for (int i = 0; i < anchorCount; ++i) MapAnchor(anchors[i], nullptr, snap);
  } else {
    LINEPOINT& a = anchors[current];
    a.x = x;
    a.y = y;
    const LINEPOINT* reference =
        anchorCount > 1 && HasOnLineAnchor(type) ? &anchors[1 - current] : nullptr;
    MapAnchor(a, reference, snap);
  }
  FinishEdit(dc);
  current = 0;
  dragMode = 0;
  return true;
}

void TLine::MouseMove(int x, int y, HDC dc) {
  if (state == 2 && dragMode == 2) {
    Redraw(dc, false);
    DragTo(x, y);
  } else if (state != 1 && current < anchorCount) {
    LINEPOINT& a = anchors[current];
    // An anchor that already followed the mouse has a figure on the screen to erase; on the first
    // move while placing there is none.
    if (a.state == 2) Redraw(dc, false);
    a.state = 2;
    a.x = x;
    a.y = y;
  } else {
    return;
  }
  switch (type) {
    case kLineStraight:
    case kLineSegment:
    case kLineRectangle:
    case kLineGannFan:
    case kLineSpeed:
      DerivePoints();
      break;
    case kLineParallel:
    case kLineRegressionBand:
    case kLineRegressionChannel:
      // While these are being placed only the band between the anchors is painted, so the points
      // are needed just during a drag. Types not listed get theirs in FinishEdit.
      if (dragMode != 0) DerivePoints();
      break;
    default:
      break;
  }
  Draw(dc, false);
}
