// Straight lines, levels, text and marks: their derived points, figures and bodies.
#include <cstdlib>
#include <cstring>

#include "client/foundation/chart_utils.h"
#include "client/chart/drawn_line.h"
#include "client/foundation/display_prefs.h"

namespace {

constexpr float kGoldenRatios[7] = {0.f, 1.f, 0.382f, 0.5f, 0.618f, 1.618f, 2.618f};

struct LevelLabel {
  int level;
  const char* text;
};
constexpr LevelLabel kPercentLabels[] = {{1, "25%"}, {2, "50%"}, {3, "75%"}};
constexpr LevelLabel kComplexLabels[] = {{1, "12.5%"}, {2, "25%  "}, {3, "37.5%"},
                                         {4, "50%  "}, {5, "62.5%"}, {6, "75%  "},
                                         {7, "87.5%"}, {9, "33.3%"}, {10, "66.7%"}};
constexpr LevelLabel kGoldenLabels[] = {
    {2, "38.2% "}, {3, "50%   "}, {4, "61.8% "}, {5, "161.8%"}, {6, "261.8%"}};

// The line through (x0, y0) and (x1, y1) at vertical x, cut at the top and bottom edges.
void EdgePoint(LINEPOINT& p, int64_t x0, int64_t y0, int64_t x1, int64_t y1, int edgeX,
               const RECT& r) {
  int64_t y = y1 - (y1 - y0) * (x1 - edgeX) / (x1 - x0);
  if (y < r.top || y > r.bottom) {
    y = y < r.top ? r.top : r.bottom;
    p.x = static_cast<int>(x1 - (x1 - x0) * (y1 - y) / (y1 - y0));
  } else {
    p.x = edgeX;
  }
  p.y = static_cast<int>(y);
}

POINT Pt(const LINEPOINT& p) { return POINT{p.x, p.y}; }

bool NearPoints(POINT p, const LINEPOINT& a, const LINEPOINT& b) {
  return PointNearSegment(p, Pt(a), Pt(b));
}

// Marks: vertices around the anchor, closed.
constexpr POINT kUpMark[8] = {{0, -9}, {-4, -5}, {-2, -5}, {-2, 3}, {2, 3}, {2, -5}, {4, -5}, {0, -9}};
constexpr POINT kDownMark[8] = {{0, 9}, {-4, 5}, {-2, 5}, {-2, -3}, {2, -3}, {2, 5}, {4, 5}, {0, 9}};
constexpr POINT kUpLeft[8] = {{4, 4}, {4, -3}, {2, -1}, {-5, -8}, {-8, -5}, {-1, 2}, {-3, 4}, {4, 4}};
constexpr POINT kUpRight[8] = {{-4, 4}, {-4, -3}, {-2, -1}, {5, -8}, {8, -5}, {1, 2}, {3, 4}, {-4, 4}};
constexpr POINT kDownLeft[8] = {{4, -4}, {4, 3}, {2, 1}, {-5, 8}, {-8, 5}, {-1, -2}, {-3, -4}, {4, -4}};
constexpr POINT kDownRight[8] = {{-4, -4}, {-4, 3}, {-2, 1}, {5, 8}, {8, 5}, {1, -2}, {3, -4}, {-4, -4}};

// The box of a mark relative to its anchor: left, top, right, bottom.
struct Box {
  int l, t, r, b;
};
Box MarkBox(uint16_t type) {
  switch (type) {
    case kLineUpMark: return {-4, -9, 4, 3};
    case kLineDownMark: return {-4, -3, 4, 9};
    case kLineUpLeftArrow: return {-6, -6, 4, 4};
    case kLineUpRightArrow: return {-4, -6, 6, 4};
    case kLineDownLeftArrow: return {-6, -4, 4, 6};
    default: return {-4, -4, 6, 6};
  }
}

}  // namespace

void TLine::CalcExtendedLine(const LINEPOINT& a0, int x1, int y1) {
  const RECT& r = context.chartRect;
  const int x0 = a0.x, y0 = a0.y;
  if (y0 == y1) {
    points[0].x = r.left, points[0].y = y0;
    points[1].x = r.right, points[1].y = y0;
  } else if (x0 == x1) {
    points[0].x = x0, points[0].y = r.top;
    points[1].x = x0, points[1].y = r.bottom;
  } else {
    EdgePoint(points[0], x0, y0, x1, y1, r.left, r);
    EdgePoint(points[1], x0, y0, x1, y1, r.right, r);
  }
}

void TLine::CalcParallelLines(const LINEPOINT& a0, int x1, int y1) {
  const RECT& r = context.chartRect;
  const int64_t x0 = a0.x, y0 = a0.y, d = y1 - y0;
  if (y0 == y1 || x0 == x1) {
    for (int i = 0; i < 3; ++i) {
      LINEPOINT& p = points[2 * i];
      LINEPOINT& q = points[2 * i + 1];
      if (y0 == y1) {
        p.x = r.left, p.y = static_cast<int>(y0), q.x = r.right, q.y = static_cast<int>(y0);
      } else {
        p.x = static_cast<int>(x0), p.y = r.top, q.x = static_cast<int>(x0), q.y = r.bottom;
      }
    }
    return;
  }
  EdgePoint(points[4], x0, y0, x1, y1, r.left, r);
  EdgePoint(points[5], x0, y0, x1, y1, r.right, r);
  const int64_t heights[2] = {y1 - d * (x1 - r.left) / (x1 - x0),
                              y1 - d * (x1 - r.right) / (x1 - x0)};
  const int edges[2] = {r.left, r.right};
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k < 2; ++k) {
      LINEPOINT& p = points[2 * side + k];
      int64_t y = heights[k] + (side == 0 ? -d : d);
      if (y < r.top || y > r.bottom) {
        y = y < r.top ? r.top : r.bottom;
        p.x = static_cast<int>(side == 0 ? x1 - (x1 - x0) * (y0 - y) / d
                                         : x0 - (x1 - x0) * (y1 - y) / d);
      } else {
        p.x = edges[k];
      }
      p.y = static_cast<int>(y);
    }
  }
}

namespace {

// Level k from y: its two points, and the level's price on the first from the real height.
void SetLevel(LINEPOINT* points, int k, int y, double realY, const CLineContext& c) {
  const RECT& r = c.chartRect;
  points[2 * k].x = r.left;
  points[2 * k].y = y;
  points[2 * k + 1].x = r.right;
  points[2 * k + 1].y = y;
  const int h = r.bottom - r.top;
  points[2 * k].price =
      h > 0 ? static_cast<float>(c.priceMax - (realY - r.top) * (c.priceMax - c.priceMin) / h)
            : static_cast<float>(c.priceMax);
}

}  // namespace

void TLine::CalcGoldenLines(const LINEPOINT& a0, int x1, int y1) {
  (void)x1;
  for (int k = 0; k < 7; ++k) {
    float yk = static_cast<float>(a0.y) + static_cast<float>(y1 - a0.y) * kGoldenRatios[k];
    SetLevel(points, k, static_cast<int>(yk), yk, context);
  }
  anchors[0].y = points[0].y;
  anchors[1].y = points[2].y;
}

void TLine::CalcPercentLines(const LINEPOINT& a0, int x1, int y1) {
  (void)x1;
  for (int i = 0; i < 5; ++i) {
    int y = a0.y + (i * (y1 - a0.y)) / 4;
    SetLevel(points, i, y, y, context);
  }
  anchors[0].y = points[0].y;
  anchors[1].y = points[8].y;
}

void TLine::CalcComplexPercentLines(const LINEPOINT& a0, int x1, int y1) {
  (void)x1;
  const int d = y1 - a0.y;
  for (int j = 0; j < 9; ++j) {
    int y = a0.y + (j * d) / 8;
    SetLevel(points, j, y, y, context);
  }
  SetLevel(points, 9, a0.y + d / 3, a0.y + d / 3, context);
  SetLevel(points, 10, a0.y + 2 * d / 3, a0.y + 2 * d / 3, context);
  anchors[0].y = points[0].y;
  anchors[1].y = points[16].y;
}

void TLine::CalcRectangle(const LINEPOINT& a0, const LINEPOINT& a1) {
  points[0].x = a0.x, points[0].y = a0.y;
  points[1].x = a1.x, points[1].y = a0.y;
  points[2].x = a1.x, points[2].y = a1.y;
  points[3].x = a0.x, points[3].y = a1.y;
}

void TLine::DrawLevels(HDC dc) {
  const RECT& r = context.chartRect;
  int levels, solidA, solidB;
  const LevelLabel* labels;
  int labelCount, labelLength;
  if (type == kLineGolden) {
    levels = 7, solidA = 0, solidB = 1, labels = kGoldenLabels, labelCount = 5, labelLength = 6;
  } else if (type == kLinePercent) {
    levels = 5, solidA = 0, solidB = 4, labels = kPercentLabels, labelCount = 3, labelLength = 3;
  } else {
    levels = 11, solidA = 0, solidB = 8, labels = kComplexLabels, labelCount = 9, labelLength = 5;
  }
  SetTextColor(dc, GetDrawColor(false));
  int oldBk = SetBkMode(dc, TRANSPARENT);
  HFONT font = CreateFontA(13, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, FF_SWISS,
                           "Tahoma");
  HGDIOBJ oldFont = SelectObject(dc, font);
  const int decimals = context.PriceDecimals();
  for (int k = 0; k < levels; ++k) {
    const int y = points[2 * k].y;
    if (y <= r.top || y >= r.bottom) continue;
    if (k == solidA || k == solidB) {
      DrawSolidSegmentXY(points[2 * k], points[2 * k + 1], dc, false);
      continue;
    }
    DrawDottedSegmentXY(points[2 * k], points[2 * k + 1], dc, false);
    for (int i = 0; i < labelCount; ++i) {
      if (labels[i].level == k) TextOutA(dc, r.left + 4, y, labels[i].text, labelLength);
    }
    char price[48];
    FormatLevelPrice(price, sizeof price, points[2 * k].price, decimals);
    const int n = static_cast<int>(std::strlen(price));
    SIZE size{};
    GetTextExtentPoint32A(dc, price, n, &size);
    TextOutA(dc, r.right - size.cx, y, price, n);
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  SetBkMode(dc, oldBk);
}

void TLine::PaintText(HDC dc, const RECT& clip) {
  const int x0 = anchors[0].x, y0 = anchors[0].y;
  HFONT font = CreateFontA(fontHeight, 0, 0, 0, (fontStyle & 1) ? FW_BOLD : FW_NORMAL,
                           (fontStyle & 2) != 0, (fontStyle & 4) != 0, (fontStyle & 8) != 0,
                           DEFAULT_CHARSET, 0, 0, 0, FF_SWISS, fontName);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const int n = static_cast<int>(strnlen(text, sizeof text));
  SIZE size{};
  GetTextExtentPoint32A(dc, text, n, &size);
  SelectObject(dc, oldFont);
  int width = size.cx;
  if (fontStyle & 2) width += std::abs(fontHeight) / 2;
  const int left = x0 > clip.left ? x0 : clip.left, top = y0 > clip.top ? y0 : clip.top;
  const int right = x0 + width < clip.right ? x0 + width : clip.right;
  const int bottom = y0 + size.cy < clip.bottom ? y0 + size.cy : clip.bottom;
  if (right > left && bottom > top) {
    // Drawn through a copy of the area, so the text lies opaque over the chart.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, right - left, bottom - top);
    HGDIOBJ oldBitmap = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, right - left, bottom - top, dc, left, top, SRCCOPY);
    HGDIOBJ f = SelectObject(memory, font);
    SetTextColor(memory, GetDrawColor(false));
    SetBkMode(memory, TRANSPARENT);
    TextOutA(memory, x0 - left, y0 - top, text, n);
    SelectObject(memory, f);
    BitBlt(dc, left, top, right - left, bottom - top, memory, 0, 0, SRCCOPY);
    SelectObject(memory, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
  }
  DeleteObject(font);
}

void TLine::DrawMark(HDC dc, const RECT& clip, int colourEntry, const POINT* vertices) {
  const int x = anchors[0].x, y = anchors[0].y;
  const Box b = MarkBox(type);
  if (x + b.l < clip.left || x + b.r >= clip.right || y + b.t < clip.top || y + b.b >= clip.bottom)
    return;
  POINT v[8];
  for (int i = 0; i < 8; ++i) v[i] = POINT{x + vertices[i].x, y + vertices[i].y};
  int oldMode = SetROP2(dc, R2_COPYPEN);
  HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[colourEntry]);
  HGDIOBJ old = SelectObject(dc, pen);
  Polyline(dc, v, 8);
  SelectObject(dc, old);
  DeleteObject(pen);
  SetROP2(dc, oldMode);
}

void TLine::PaintUpArrow(HDC dc, const RECT& clip) { DrawMark(dc, clip, 2, kUpMark); }
void TLine::PaintDownArrow(HDC dc, const RECT& clip) { DrawMark(dc, clip, 1, kDownMark); }
void TLine::PaintTopLeftArrow(HDC dc, const RECT& clip) { DrawMark(dc, clip, 1, kUpLeft); }
void TLine::PaintTopRightArrow(HDC dc, const RECT& clip) { DrawMark(dc, clip, 1, kUpRight); }
void TLine::PaintBottomLeftArrow(HDC dc, const RECT& clip) { DrawMark(dc, clip, 2, kDownLeft); }
void TLine::PaintBottomRightArrow(HDC dc, const RECT& clip) { DrawMark(dc, clip, 2, kDownRight); }

void TLine::PaintHorizontalLine(HDC dc) {
  const RECT& r = context.chartRect;
  const int y = anchors[0].y;
  if (r.top <= y && y < r.bottom) Stroke(dc, r.left, y, r.right, y, false);
}

void TLine::PaintVerticalLine(HDC dc) {
  const RECT& r = context.chartRect;
  const int x = anchors[0].x;
  if (r.left <= x && x < r.right) Stroke(dc, x, r.top, x, r.bottom, false);
}

void TLine::PaintBisectorUp(HDC dc) {
  const RECT& r = context.chartRect;
  const int x = anchors[0].x, y = anchors[0].y;
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return;
  const int m = r.right - x < y - r.top ? r.right - x : y - r.top;
  Stroke(dc, x, y, x + m, y - m, false);
}

void TLine::PaintBisectorDown(HDC dc) {
  const RECT& r = context.chartRect;
  const int x = anchors[0].x, y = anchors[0].y;
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return;
  const int m = r.right - x < r.bottom - y ? r.right - x : r.bottom - y;
  Stroke(dc, x, y, x + m, y + m, false);
}

void TLine::DrawStraightFigure(HDC dc) {
  const RECT& r = context.chartRect;
  switch (type) {
    case kLineStraight:
    case kLineSegment:
      DrawSolidSegmentXY(points[0], points[1], dc, false);
      break;
    case kLineParallel:
      DrawSolidSegmentXY(points[4], points[5], dc, false);
      DrawSolidSegmentXY(points[0], points[1], dc, false);
      DrawSolidSegmentXY(points[2], points[3], dc, false);
      break;
    case kLineGolden:
    case kLinePercent:
    case kLineComplexPercent:
      DrawLevels(dc);
      break;
    case kLineRectangle:
      if (points[0].x >= r.left && points[0].y >= r.top && points[1].x < r.right &&
          points[1].y < r.bottom) {
        for (int i = 0; i < 4; ++i) DrawSolidSegmentXY(points[i], points[(i + 1) % 4], dc, false);
      }
      break;
    case kLineText: PaintText(dc, r); break;
    case kLineUpMark: PaintUpArrow(dc, r); break;
    case kLineDownMark: PaintDownArrow(dc, r); break;
    case kLineUpLeftArrow: PaintTopLeftArrow(dc, r); break;
    case kLineUpRightArrow: PaintTopRightArrow(dc, r); break;
    case kLineDownLeftArrow: PaintBottomLeftArrow(dc, r); break;
    case kLineDownRightArrow: PaintBottomRightArrow(dc, r); break;
    case kLineHorizontal: PaintHorizontalLine(dc); break;
    case kLineVertical: PaintVerticalLine(dc); break;
    case kLineBisectorUp: PaintBisectorUp(dc); break;
    case kLineBisectorDown: PaintBisectorDown(dc); break;
    default: break;
  }
}

bool TLine::HitStraightBody(POINT p) const {
  const RECT& r = context.chartRect;
  const int x0 = anchors[0].x, y0 = anchors[0].y;
  switch (type) {
    case kLineStraight:
    case kLineSegment:
      return NearPoints(p, points[0], points[1]);
    case kLineParallel:
      return NearPoints(p, points[4], points[5]) || NearPoints(p, points[0], points[1]) ||
             NearPoints(p, points[2], points[3]);
    case kLineGolden:
    case kLinePercent:
    case kLineComplexPercent:
      for (int k = 0; k < pointCount / 2; ++k) {
        if (NearPoints(p, points[2 * k], points[2 * k + 1])) return true;
      }
      return false;
    case kLineRectangle:
      for (int i = 0; i < 4; ++i) {
        if (NearPoints(p, points[i], points[(i + 1) % 4])) return true;
      }
      return false;
    case kLineHorizontal:
      return std::abs(p.y - y0) <= 2 && p.x >= r.left && p.x <= r.right;
    case kLineVertical:
      return std::abs(p.x - x0) <= 2 && p.y >= r.top && p.y <= r.bottom;
    case kLineBisectorUp:
      return PointNearSegment(p, POINT{x0, y0}, POINT{x0 + 10000, y0 - 10000});
    case kLineBisectorDown:
      return PointNearSegment(p, POINT{x0, y0}, POINT{x0 + 10000, y0 + 10000});
    default:
      return false;
  }
}
