// Curves, fans, cycles and regressions: their derived points, figures and bodies.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/foundation/chart_utils.h"
#include "client/chart/drawn_line.h"
#include "client/formula/index_paint.h"
#include "client/market/kline_files.h"

namespace {

constexpr double kPi = 3.14159;

POINT Pt(const LINEPOINT& p) { return POINT{p.x, p.y}; }

bool InRect(const LINEPOINT& p, const RECT& r) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

int SineAt(int x, int x0, int y0, int amplitude, int delta) {
  return y0 + static_cast<int>(amplitude * std::sin((x - x0) * kPi / (2.0 * delta)));
}

// An arc in chord coordinates: u along the chord from the centre, v across it towards the
// drawn half; N and M the semi-axes along and across.
struct ArcFrame {
  int cx, cy, a, b;
  int n, m;
  int kind;  // 1 to 4
};

bool ArcOf(int x0, int y0, int x1, int y1, ArcFrame& f) {
  if (x0 < x1 && y0 < y1) f = {x1, y0, x1 - x0, y1 - y0, x1 - x0, y1 - y0, 1};
  else if (x0 < x1) f = {x0, y1, x1 - x0, y0 - y1, y0 - y1, x1 - x0, 2};
  else if (y0 < y1) f = {x0, y1, x0 - x1, y1 - y0, y1 - y0, x0 - x1, 3};
  else f = {x1, y0, x0 - x1, y0 - y1, x0 - x1, y0 - y1, 4};
  return f.n > 0;
}

// Offset of the ellipse from its chord k steps from the chord's end.
int ArcOffset(int n, int m, int k) {
  double v = (static_cast<double>(n) * n - static_cast<double>(n - k) * (n - k)) * m * m /
             (static_cast<double>(n) * n);
  return static_cast<int>(std::sqrt(v > 0 ? v : 0));
}

// Where the ray from (x0, y0) with run dx and rise dy (positive downwards) meets the edge it
// heads for; to the right edge when that lies first.
void RayEnd(LINEPOINT& end, int x0, int y0, double dx, double dy, const RECT& r) {
  if (dy == 0) {
    end.x = r.right, end.y = y0;
    return;
  }
  const int edge = dy < 0 ? r.top : r.bottom;
  if (dx == 0) {
    end.x = x0, end.y = edge;
    return;
  }
  double x = x0 + dx / dy * (edge - y0);
  if (x > r.right) {
    end.x = r.right;
    end.y = kformula::TruncPixel(y0 + dy / dx * (r.right - x0));
  } else {
    end.x = kformula::TruncPixel(x);
    end.y = edge;
  }
}

// Moves one end of the line p-q along it onto the chart's height: above the top to the top,
// then at or below the bottom to one above it.
void MoveToHeight(LINEPOINT& p, const LINEPOINT& q, int y) {
  if (q.y != p.y) p.x = static_cast<int>(p.x + static_cast<double>(q.x - p.x) * (y - p.y) / (q.y - p.y));
  p.y = y;
}

void CutToHeight(LINEPOINT& p, LINEPOINT& q, const RECT& r) {
  if (p.y < r.top) MoveToHeight(p, q, r.top);
  else if (q.y < r.top) MoveToHeight(q, p, r.top);
  if (p.y >= r.bottom) MoveToHeight(p, q, r.bottom - 1);
  else if (q.y >= r.bottom) MoveToHeight(q, p, r.bottom - 1);
}

// The continuation of the line p-q at the right edge, kept within the chart's height.
void Continuation(LINEPOINT& out, const LINEPOINT& p, const LINEPOINT& q, const RECT& r) {
  double y = q.x == p.x ? p.y
                        : p.y + static_cast<double>(q.y - p.y) * (r.right - p.x) / (q.x - p.x);
  out.x = r.right;
  if (y < r.top || y > r.bottom) {
    y = y < r.top ? r.top : r.bottom;
    out.x = q.y == p.y ? p.x
                       : static_cast<int>(p.x + static_cast<double>(q.x - p.x) * (y - p.y) /
                                                    (q.y - p.y));
  }
  out.y = static_cast<int>(y);
}

}  // namespace

void TLine::CalcGannFan(const LINEPOINT& a0, int x1, int y1) {
  const int x0 = a0.x, y0 = a0.y;
  if (x1 < x0) return;
  const RECT& r = context.chartRect;
  const int ex = (x1 - x0) / 5, ey = (y1 - y0) / 5;
  for (int ray = 0; ray < 9; ++ray) {
    points[2 * ray].x = x0;
    points[2 * ray].y = y0;
    LINEPOINT& end = points[2 * ray + 1];
    if (ray < 5) {
      const double dx = ray == 4 ? x1 - x0 : (ray + 1) * ex;
      RayEnd(end, x0, y0, dx, y1 - y0, r);
    } else {
      const double dy = (ray - 4) * ey;
      if (x1 == x0) {
        end.x = x0;
        end.y = dy < 0 ? r.top : r.bottom;
        if (dy == 0) end.x = r.right, end.y = y0;
      } else if (dy == 0) {
        // Anchors under 5 px apart in height: the ray is level, whether or not it is on the chart.
        end.x = r.right;
        end.y = y0;
      } else {
        // Towards the right edge, or the top or bottom edge when it lies first.
        double y = y0 + dy / (x1 - x0) * (r.right - x0);
        if (y < r.top || y > r.bottom) {
          const int edge = y < r.top ? r.top : r.bottom;
          end.x = kformula::TruncPixel(x0 + (x1 - x0) / dy * (edge - y0));
          end.y = edge;
        } else {
          end.x = r.right;
          end.y = kformula::TruncPixel(y);
        }
      }
    }
  }
}

void TLine::CalcSpeedLines(const LINEPOINT& a0, int x1, int y1) {
  const int x0 = a0.x, y0 = a0.y;
  if (x1 < x0) return;
  const RECT& r = context.chartRect;
  for (int k = 1; k <= 3; ++k) {
    points[2 * k - 2].x = x0;
    points[2 * k - 2].y = y0;
    const double yk = k == 3 ? y1 : y0 + k * (y1 - y0) / 3.0;
    RayEnd(points[2 * k - 1], x0, y0, x1 - x0, yk - y0, r);
  }
}

void TLine::RegressionCommon(bool channel) {
  const CLineContext& c = context;
  if (c.barTimeCount <= 0 || c.barTimes == nullptr) return;
  const RECT& r = c.chartRect;
  const double step = c.BarStep();
  if (!(step > 0)) return;
  int b = static_cast<int>((anchors[0].x - r.left) / step + c.firstBar);
  int e = static_cast<int>((anchors[1].x - r.left) / step + c.firstBar);
  if (b >= e) return;
  if (e > c.firstBar + c.visibleBars - 1) e = c.firstBar + c.visibleBars - 1;
  // Only bars that exist take part.
  if (e > c.barTimeCount - 1) e = c.barTimeCount - 1;
  if (b < 0) b = 0;
  if (b >= e) return;
  const double ppp = c.PixelsPerPrice(), divisor = c.PriceDivisor();
  const int n = e - b;
  int64_t st = 0, stt = 0, sh = 0, sth = 0;
  int highest = -1, lowest = -1, highBar = b, lowBar = b;
  for (int i = b + 1; i <= e; ++i) {
    const int64_t t = i - b;
    const int index = c.bars ? FindBarIndex(c.bars, c.barCount, c.barTimes[i]) : -1;
    double h = 0;
    if (index >= 0) {
      const KLINEREC& bar = c.bars[index];
      h = ppp * (bar.close / divisor - c.priceMin);
      if (highest < 0 || bar.high > c.bars[highest].high) highest = index, highBar = i;
      if (lowest < 0 || bar.low < c.bars[lowest].low) lowest = index, lowBar = i;
    }
    st += t;
    stt += t * t;
    sh += static_cast<int64_t>(h);
    sth = static_cast<int64_t>(static_cast<double>(sth) + h * t);
  }
  if (n * stt == st * st) return;
  const double slope = static_cast<double>(n * sth - st * sh) / static_cast<double>(n * stt - st * st);
  const double level = (sh - st * slope) / n;
  const int xb = c.BarCentre(b), xe = c.BarCentre(e);
  // Without any bar of the range found the band closes on the regression line.
  const double upper = highest >= 0 ? ppp * (c.bars[highest].high / divisor - c.priceMin) -
                                          slope * (highBar - b)
                                    : level;
  const double lower = lowest >= 0 ? ppp * (c.bars[lowest].low / divisor - c.priceMin) -
                                         slope * (lowBar - b)
                                   : level;
  const int lines[3][2] = {{4, 5}, {0, 1}, {2, 3}};
  const double offsets[3] = {level, upper, lower};
  const int continuations[3] = {7, 6, 8};
  for (int l = 0; l < 3; ++l) {
    LINEPOINT& p = points[lines[l][0]];
    LINEPOINT& q = points[lines[l][1]];
    p.x = xb;
    p.y = r.bottom - static_cast<int>(offsets[l]);
    q.x = xe;
    q.y = r.bottom - static_cast<int>(offsets[l] + n * slope);
    if (channel) Continuation(points[continuations[l]], p, q, r);
    CutToHeight(p, q, r);
    if (l == 0) {
      anchors[0].y = p.y;
      anchors[1].y = q.y;
    }
  }
}

void TLine::CalcRegressionBand() { RegressionCommon(false); }
void TLine::CalcRegressionChannel() { RegressionCommon(true); }

void TLine::DrawSine(HDC dc) {
  const RECT& r = context.chartRect;
  const int x0 = anchors[0].x, y0 = anchors[0].y;
  const int amplitude = anchors[1].y - y0, delta = anchors[1].x - x0;
  if (delta == 0) {
    Stroke(dc, x0, y0 + std::abs(amplitude), x0, y0 - std::abs(amplitude), false);
    return;
  }
  auto inside = [&](int y) { return y >= r.top && y <= r.bottom; };
  int prev = y0;
  for (int x = x0 - 1; x >= r.left; --x) {
    int y = SineAt(x, x0, y0, amplitude, delta);
    if (inside(prev) && inside(y)) Stroke(dc, x + 1, prev, x, y, false);
    prev = y;
  }
  prev = y0;
  for (int x = x0 + 1; x < r.right; ++x) {
    int y = SineAt(x, x0, y0, amplitude, delta);
    if (inside(prev) && inside(y)) Stroke(dc, x - 1, prev, x, y, false);
    prev = y;
  }
}

void TLine::DrawArc(HDC dc) {
  const RECT& r = context.chartRect;
  const int x0 = anchors[0].x, y0 = anchors[0].y;
  ArcFrame f;
  if (!ArcOf(x0, y0, anchors[1].x, anchors[1].y, f)) return;
  auto inside = [&](int y) { return y >= r.top && y <= r.bottom; };
  int px = x0, py = y0, k = 1;
  if (f.kind == 4) {
    // From the far end of the chord, or the left edge, to anchor 0.
    k = 0;
    const int start = x0 - 2 * f.n;
    if (start < r.left) k = r.left - start;
    px = start + k;
    py = y0 - ArcOffset(f.n, f.m, k);
    ++k;
  }
  for (; k <= 2 * f.n; ++k) {
    int x, y;
    const int off = ArcOffset(f.n, f.m, k);
    switch (f.kind) {
      case 1: x = x0 + k, y = y0 + off; break;
      case 2: x = x0 + off, y = y0 - k; break;
      case 3: x = x0 - off, y = y0 + k; break;
      default: x = x0 - 2 * f.n + k, y = y0 - off; break;
    }
    if ((f.kind == 1 && x > r.right) || (f.kind == 2 && y < r.top) ||
        (f.kind == 3 && y > r.bottom))
      break;
    if (inside(py) && inside(y)) Stroke(dc, px, py, x, y, false);
    px = x;
    py = y;
  }
}

void TLine::DrawRays(HDC dc, int rays, int solidRay) {
  if (anchors[1].x < anchors[0].x) return;
  const RECT& r = context.chartRect;
  for (int ray = 0; ray < rays; ++ray) {
    const LINEPOINT& s = points[2 * ray];
    const LINEPOINT& e = points[2 * ray + 1];
    if (!InRect(s, r) || !InRect(e, r)) continue;
    if (ray == solidRay) DrawSolidSegmentXY(s, e, dc, false);
    else DrawDottedSegmentXY(s, e, dc, false);
  }
}

namespace {

// Offsets of the cycle lines: Fibonacci numbers without the repeated 1, or multiples of the
// period. Calls line(x, index) for every line inside the chart, stopping at the first outside.
template <typename F>
void ForEachCycle(const CLineContext& c, const LINEPOINT* anchors, bool fibonacci, F line) {
  const RECT& r = c.chartRect;
  const double step = c.BarStep();
  if (!(step > 0)) return;
  const int bar0 = static_cast<int>((anchors[0].x - r.left) / step);
  if (bar0 < 0 || bar0 >= c.visibleBars) return;
  int period = 0;
  if (!fibonacci) {
    const int bar1 = static_cast<int>((anchors[1].x - r.left) / step);
    if (bar1 < 0 || bar1 >= c.visibleBars) return;
    period = bar1 - bar0;
  }
  int64_t before = 0, last = 0;  // the two offsets before this one
  for (int k = 0;; ++k) {
    int64_t offset;
    if (fibonacci) offset = k < 3 ? k : before + last;
    else offset = static_cast<int64_t>(k) * period;
    before = last;
    last = offset;
    if (offset > 1000000 || offset < -1000000) return;
    const int x = c.BarCentre(c.firstBar + bar0 + static_cast<int>(offset));
    if (x < r.left || x >= r.right) return;
    line(x, static_cast<int>(offset), k);
    if (!fibonacci && period == 0) return;
  }
}

}  // namespace

void TLine::DrawCycles(HDC dc, bool fibonacci) {
  const RECT& r = context.chartRect;
  HFONT font = nullptr;
  HGDIOBJ oldFont = nullptr;
  int oldBk = 0;
  if (fibonacci) {
    SetTextColor(dc, GetDrawColor(false));
    oldBk = SetBkMode(dc, TRANSPARENT);
    font = CreateFontA(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                       "Tahoma");
    oldFont = SelectObject(dc, font);
  }
  ForEachCycle(context, anchors, fibonacci, [&](int x, int offset, int k) {
    Stroke(dc, x, r.top, x, r.bottom, k != 0);
    if (fibonacci) {
      char label[16];
      int n = std::snprintf(label, sizeof label, "%d", offset);
      TextOutA(dc, x + 2, r.top, label, n);
    }
  });
  if (fibonacci) {
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SetBkMode(dc, oldBk);
  }
}

void TLine::DrawCurveFigure(HDC dc) {
  const CLineContext& c = context;
  switch (type) {
    case kLineSine: DrawSine(dc); break;
    case kLineArc: DrawArc(dc); break;
    case kLineGannFan: DrawRays(dc, 9, 4); break;
    case kLineSpeed: DrawRays(dc, 3, 2); break;
    case kLineFibCycle: DrawCycles(dc, true); break;
    case kLineCycle: DrawCycles(dc, false); break;
    case kLineRegressionBand:
    case kLineRegressionChannel: {
      const double step = c.BarStep();
      if (c.barTimeCount <= 0 || !(step > 0)) break;
      if (static_cast<int>((anchors[0].x - c.chartRect.left) / step) >=
          static_cast<int>((anchors[1].x - c.chartRect.left) / step))
        break;
      if (type == kLineRegressionBand) {
        DrawSolidSegmentXY(points[4], points[5], dc, false);
        DrawDottedSegmentXY(points[0], points[1], dc, false);
        DrawDottedSegmentXY(points[2], points[3], dc, false);
      } else {
        DrawSolidSegmentXY(points[0], points[1], dc, false);
        DrawSolidSegmentXY(points[2], points[3], dc, false);
        DrawSolidSegmentXY(points[4], points[5], dc, false);
        DrawDottedSegmentXY(points[1], points[6], dc, false);
        DrawDottedSegmentXY(points[5], points[7], dc, false);
        DrawDottedSegmentXY(points[3], points[8], dc, false);
      }
      break;
    }
    default: break;
  }
}

bool TLine::HitCurveBody(POINT p) const {
  const int x0 = anchors[0].x, y0 = anchors[0].y;
  const int x1 = anchorCount > 1 ? anchors[1].x : x0, y1 = anchorCount > 1 ? anchors[1].y : y0;
  switch (type) {
    case kLineSine: {
      const int amplitude = y1 - y0, delta = x1 - x0;
      if (std::abs(p.y - y0) > std::abs(amplitude)) return false;
      if (delta == 0) {
        return PointNearSegment(p, POINT{x0, y0 + std::abs(amplitude)},
                                POINT{x0, y0 - std::abs(amplitude)});
      }
      auto s = [&](int x) { return POINT{x, SineAt(x, x0, y0, amplitude, delta)}; };
      const POINT here = s(p.x);
      return PointNearSegment(p, s(p.x - 1), s(p.x + 1)) ||
             (ValueNear(p.x, here.x) && ValueNear(p.y, here.y)) ||
             PointNearSegment(p, here, s(p.x + 1)) || PointNearSegment(p, here, s(p.x - 1));
    }
    case kLineArc: {
      ArcFrame f;
      if (!ArcOf(x0, y0, x1, y1, f)) return false;
      if (std::abs(p.x - f.cx) > f.a || std::abs(p.y - f.cy) > f.b) return false;
      int u, v;
      switch (f.kind) {
        case 1: u = p.x - f.cx, v = p.y - f.cy; break;
        case 2: u = p.y - f.cy, v = p.x - f.cx; break;
        case 3: u = p.y - f.cy, v = f.cx - p.x; break;
        default: u = p.x - f.cx, v = f.cy - p.y; break;
      }
      const double n = f.n, m = f.m;
      double across = (n * n - static_cast<double>(u) * u) * m * m / (n * n);
      if (std::fabs(v - std::sqrt(across > 0 ? across : 0)) <= 3) return true;
      if (m > 0) {
        double along = (m * m - static_cast<double>(v) * v) * n * n / (m * m);
        if (std::fabs(std::abs(u) - std::sqrt(along > 0 ? along : 0)) <= 3) return true;
      }
      return false;
    }
    case kLineGannFan:
    case kLineSpeed:
      if (x1 < x0) return false;
      for (int i = 1; i < pointCount; i += 2) {
        if (PointNearSegment(p, Pt(points[0]), Pt(points[i]))) return true;
      }
      return false;
    case kLineFibCycle:
    case kLineCycle: {
      bool hit = false;
      const RECT& r = context.chartRect;
      ForEachCycle(context, anchors, type == kLineFibCycle, [&](int x, int, int) {
        hit = hit || PointNearSegment(p, POINT{x, r.top}, POINT{x, r.bottom});
      });
      return hit;
    }
    case kLineRegressionBand:
      if (x1 < x0) return false;
      return PointNearSegment(p, Pt(points[4]), Pt(points[5])) ||
             PointNearSegment(p, Pt(points[0]), Pt(points[1])) ||
             PointNearSegment(p, Pt(points[2]), Pt(points[3]));
    case kLineRegressionChannel:
      if (x1 < x0) return false;
      return PointNearSegment(p, Pt(points[4]), Pt(points[7])) ||
             PointNearSegment(p, Pt(points[0]), Pt(points[6])) ||
             PointNearSegment(p, Pt(points[2]), Pt(points[8]));
    default:
      return false;
  }
}
