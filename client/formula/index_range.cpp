// An indicator's value range over the visible bars and the mouse hit test of its outputs.
#include <algorithm>
#include <cstdlib>

#include "client/foundation/display_prefs.h"
#include "client/formula/draw_call.h"
#include "client/formula/index_paint.h"

using namespace kformula;

namespace kformula {

// Tells whether the series and the shown bars overlap in time, as two intervals: the first shown
// bar must not lie after the last calculated bar, nor the series' first bar after the last shown
// one. Only the ends are compared, so true does not promise a bar in each slot; callers still
// handle a negative DataBar. The early returns must come first, because both "- 1" steps below are
// unsigned and the arrays are indexed straight away.
bool DataReachesWindow(const CQxIndex* indicator, uint32_t first, uint32_t visible,
                       const uint32_t* times, uint32_t timeCount, const KLINEREC* series,
                       uint32_t seriesLength) {
  if (indicator->computedCount == 0 || seriesLength == 0 || timeCount == 0 || !times || !series)
    return false;
  if (first >= timeCount || visible == 0) return false;
  // Bars past computedCount carry no results, so a series of 6 bars with 4 computed ends at index
  // 3 here.
  uint32_t lastSeries = std::min(seriesLength, indicator->computedCount) - 1;
  if (times[first] > BarTime(series[lastSeries])) return false;
  uint32_t lastChart = VisibleEnd(first, visible, timeCount) - 1;
  return BarTime(series[0]) <= times[lastChart];
}

// The caller owns the returned font and has to release it with DeleteObject. The negative height
// asks Windows for that character height rather than a cell height, and the low four flag bits are
// bold, italic, underline and strikeout, so flags of 5 give bold with underline.
HFONT CreateAxisFont() {
  const FontEntry& f = FontTable[5];
  return CreateFontA(-f.height, 0, 0, 0, (f.flags & 1) ? FW_BOLD : FW_NORMAL, (f.flags >> 1) & 1,
                     (f.flags >> 2) & 1, (f.flags >> 3) & 1, DEFAULT_CHARSET, 0, 0, 0, 0,
                     f.faceName);
}

}  // namespace kformula

namespace {

// Running minimum and maximum. The zeros mean nothing until found is set: the first value replaces
// both, otherwise values of 20 and 60 would yield 0 to 60.
struct Range {
  bool found = false;
  double minimum = 0, maximum = 0;
  void Add(double v) {
    if (!found) {
      minimum = maximum = v;
      found = true;
    } else {
      minimum = std::min(minimum, v);
      maximum = std::max(maximum, v);
    }
  }
};

// States 3 and 6 satisfy both tests, so such a bar carries an up block and a down block; 0 to 2
// have only the up block, 4 and 5 only the down block, and anything else has none.
bool HasUpBlock(int32_t state) { return (state >= 0 && state <= 3) || state == 6; }
bool HasDownBlock(int32_t state) { return state >= 3 && state <= 6; }

// Widens r by the outputs' values at the shown bars. DataBar maps a chart slot to the series bar
// of the same time and gives a negative index where there is none. Stored prices are integers and
// need the divisor, while values from GetValue are added as they are.
void AddOutputs(const CQxIndex* ind, uint32_t first, uint32_t end, const uint32_t* times,
                const KLINEREC* series, uint32_t seriesLength, Range& r) {
  const double divisor = PriceDivisorOf(ind);
  for (const CQxIndexVariable* v = ind->outputs; v; v = v->next) {
    if (!WidensRange(v)) continue;
    const bool stick = v->kind == kPlotColorStick || v->kind == kPlotVolStick || v->kind == kPlotStick;
    bool towerFound = false;
    int32_t towerHigh = 0, towerLow = 0;
    for (uint32_t i = first; i < end; ++i) {
      int j = DataBar(ind, times, i, series, seriesLength);
      if (j < 0) continue;
      if (v->kind == kPlotKStick || v->kind == kPlotBarStick) {
        const KLINEREC& b = static_cast<const KLINEREC*>(v->values)[j];
        r.Add(b.low / divisor);
        r.Add(b.high / divisor);
      } else if (v->kind == kPlotTowerStick) {
        const IndexTowerRecord& t = static_cast<const IndexTowerRecord*>(v->values)[j];
        if (!HasUpBlock(t.state) && !HasDownBlock(t.state)) continue;
        // With two blocks the top comes from the up block and the bottom from the down block. In
        // state 6, for example, high is the larger up edge and low the smaller down edge.
        int32_t high = HasUpBlock(t.state) ? std::max(t.upTop, t.upBottom)
                                           : std::max(t.downBottom, t.downTop);
        int32_t low = t.state < 3 ? std::min(t.upTop, t.upBottom) : std::min(t.downBottom, t.downTop);
        towerHigh = towerFound ? std::max(towerHigh, high) : high;
        towerLow = towerFound ? std::min(towerLow, low) : low;
        towerFound = true;
      } else if (CQxIndexVariable::HoldsDoubles(v->kind)) {
        r.Add(v->GetValue(static_cast<uint32_t>(j)));
        // Sticks grow from zero, so zero must be in the range: closes of 2 and 3 give 0 to 3.
        if (stick) r.Add(0);
      }
    }
    if (towerFound) {
      r.Add(towerHigh / divisor);
      r.Add(towerLow / divisor);
    }
  }
}

// Widens r by the prices at which drawing calls place something. Kinds that fall to the default
// add nothing, so an indicator made only of those leaves r.found unset.
void AddDraws(const CQxIndex* ind, uint32_t first, uint32_t end, const uint32_t* times,
              const KLINEREC* series, uint32_t seriesLength, Range& r) {
  for (const CQxIndexDraw* d = ind->draws; d; d = d->next) {
    switch (d->kind) {
      case kDrawText:
      case kDrawIcon:
      case kDrawBmp:
      case kDrawNumber:
      case kPartLine:
      case kPolyLine:
      case kDrawSl:
      case kFillRgn:
      case kStickLine: {
        const bool two = d->kind == kFillRgn || d->kind == kStickLine;
        // Calls without a flag array or a needed price array are passed over. Regions and sticks
        // span two prices, so both arrays must exist before the loop reads them.
        if (!d->flagBits || !d->values[0] || (two && !d->values[1])) break;
        for (uint32_t i = first; i < end; ++i) {
          int j = DataBar(ind, times, i, series, seriesLength);
          if (j < 0 || !DrawFlagAt(*d, static_cast<uint32_t>(j))) continue;
          r.Add(d->values[0][j]);
          if (two) r.Add(d->values[1][j]);
        }
        break;
      }
      case kDrawKLine:
      case kDrawBarLine:
        if (!d->values[0] || !d->values[2]) break;
        for (uint32_t i = first; i < end; ++i) {
          int j = DataBar(ind, times, i, series, seriesLength);
          if (j < 0) continue;
          // Slots 0 and 2 hold the high and the low; the two others are not read.
          // DRAWKLINE(H+1,O,L-1,C) over flat bars at 20 and 40 gives 19 to 41.
          r.Add(d->values[2][j]);
          r.Add(d->values[0][j]);
        }
        break;
      case kDrawLine: {
        if (!d->flagBits || !d->values[0] || !d->values[2]) break;
        // Starts and ends alternate from the first bar on, so the walk begins at bar 0.
        bool start = true;
        for (uint32_t i = 0; i < end; ++i) {
          int j = DataBar(ind, times, i, series, seriesLength);
          if (j < 0 || !DrawFlagAt(*d, static_cast<uint32_t>(j))) continue;
          // Flagged bars before the window add no value but still flip start. With flags on bars
          // 0, 2, 3 and 5 and a window from bar 2, bar 2 counts as an end, bar 3 as a start and
          // bar 5 as an end; a walk from bar 2 would swap the roles and read the wrong arrays.
          if (i >= first) r.Add(start ? d->values[0][j] : d->values[2][j]);
          start = !start;
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace

// Gives the scale limits for an indicator and, with includeChain, for those linked behind it. The
// rest of the chain is handled first by recursion and its result sits in minimum and maximum,
// which is why the early exits return chainFound instead of false. With nothing found, both limits
// are 0. A relative overlay ignores the chain, since its scale is its own.
bool CQxIndex::GetValueRange(CQxIndex* indicator, const RECT& pane, uint32_t first,
                             uint32_t visible, const uint32_t* times, uint32_t timeCount,
                             const KLINEREC* series, uint32_t seriesLength, double& minimum,
                             double& maximum, bool reversed, bool includeChain) {
  minimum = maximum = 0;
  if (!indicator) return false;
  const bool relative = IsRelativeOverlay(indicator);
  bool chainFound = false;
  if (!relative && includeChain) {
    // Indicators with their own axis are stepped over so that their values do not stretch the
    // shared scale.
    CQxIndex* next = indicator->next;
    while (next && (next->flags & kIndexOwnAxis)) next = next->next;
    if (next)
      chainFound = GetValueRange(next, pane, first, visible, times, timeCount, series,
                                 seriesLength, minimum, maximum, reversed, true);
  }
  if (!DataReachesWindow(indicator, first, visible, times, timeCount, series, seriesLength))
    return chainFound;
  const uint32_t end = VisibleEnd(first, visible, timeCount);
  Range r;
  AddOutputs(indicator, first, end, times, series, seriesLength, r);
  AddDraws(indicator, first, end, times, series, seriesLength, r);
  if (!r.found) return chainFound;

  if (relative) {
    const double h = pane.bottom - pane.top;
    double t = reversed ? 0.03 : 0.02, b = reversed ? 0.02 : 0.03;
    // The margins are 2 and 3 percent but at least 7 and 14 pixels, swapped when reversed. For a
    // pane 100 high they become 0.07 and 0.14, so values 20 to 60 get a span of 40 / 0.79, about
    // 50.6, and a range of about 12.9 to 63.5.
    const double tPixels = reversed ? 14 : 7, bPixels = reversed ? 7 : 14;
    if (h > 0 && h * t < tPixels) t = tPixels / h;
    if (h > 0 && h * b < bPixels) b = bPixels / h;
    // In a very low pane the pixel minimums would use up the whole height: at 10 pixels they sum
    // to 2.1, and the division below would turn the span negative.
    if (t + b >= 1) t = b = 0;
    const double span = (r.maximum - r.minimum) / (1 - t - b);
    r.maximum += t * span;
    r.minimum -= b * span;
  }
  // Reference lines only widen a range already found and never create one. They come after the
  // margins, so no margin is added around them.
  for (uint32_t k = 0; k < indicator->refLineCount && k < kIndexMaxRefLines; ++k) {
    r.maximum = std::max(r.maximum, indicator->refLines[k].value);
    r.minimum = std::min(r.minimum, indicator->refLines[k].value);
  }
  const bool sharesPriceAxis = (indicator->flags & kIndexPlacementMask) == 1 && !relative;
  // A flat range would leave nothing to scale by, so it is opened upwards. A negative
  // CountDecimals stands for trailing zeros: 300 gives two rounds and a step of 100, hence 300 to
  // 400, while 5 gives 5 to 6. On the price axis a flat range is left alone.
  if (!sharesPriceAxis && r.maximum < r.minimum + 0.0001) {
    double step = 1;
    for (int n = -CountDecimals(r.minimum); n > 0; --n) step *= 10;
    r.maximum = r.minimum + step;
  }
  if (chainFound) {
    minimum = std::min(minimum, r.minimum);
    maximum = std::max(maximum, r.maximum);
  } else {
    minimum = r.minimum;
    maximum = r.maximum;
  }
  return true;
}

// Tells whether the point touches a painted output of this one indicator; chained indicators and
// drawing calls are not tested. The caller passes the scale used for painting, as rows are
// computed from it.
bool CQxIndex::HitTest(CQxIndex* indicator, POINT point, const RECT& pane, uint32_t first,
                       uint32_t visible, const uint32_t* times, uint32_t timeCount,
                       const KLINEREC* series, uint32_t seriesLength, double width, double gap,
                       double minimum, double maximum, bool reversed) {
  if (!indicator) return false;
  // A relative overlay is drawn on its own scale, so the limits passed in are replaced by its own,
  // without the chain.
  if (IsRelativeOverlay(indicator) &&
      !GetValueRange(indicator, pane, first, visible, times, timeCount, series, seriesLength,
                     minimum, maximum, reversed, false))
    return false;
  if (!DataReachesWindow(indicator, first, visible, times, timeCount, series, seriesLength))
    return false;
  // Written as a negated comparison so that NaN limits are turned away too.
  if (pane.bottom - pane.top - ChartTitleHeight < 1 || !(maximum > minimum)) return false;
  const PaneGeometry g(pane, first, width, gap, minimum, maximum, reversed);
  const uint32_t end = VisibleEnd(first, visible, timeCount);
  const double divisor = PriceDivisorOf(indicator);
  // Sticks stand on zero if the scale shows it, else on the nearer edge: 10 for a scale of 10 to
  // 50, -10 for -50 to -10.
  const double base = minimum > 0 ? minimum : (maximum < 0 ? maximum : 0);
  // Edges count as inside, and the rows may come in either order because a reversed scale turns
  // them round.
  auto inBox = [&](int x0, int x1, int ya, int yb) {
    return point.x >= x0 && point.x <= x1 && point.y >= std::min(ya, yb) &&
           point.y <= std::max(ya, yb);
  };
  for (const CQxIndexVariable* v = indicator->outputs; v; v = v->next) {
    if (!IsPaintedOutput(v) || v->kind == kPlotPointFigure) continue;
    bool inRun = false;
    POINT previous{};
    for (uint32_t i = first; i < end; ++i) {
      int j = DataBar(indicator, times, i, series, seriesLength);
      if (j < 0) {
        // A slot without a bar ends the run, so no segment is tested across the gap.
        inRun = false;
        continue;
      }
      const int xl = g.Left(i), xr = g.Right(i), xm = g.Mid(i);
      switch (v->kind) {
        case kPlotKStick:
        case kPlotBarStick: {
          const KLINEREC& b = static_cast<const KLINEREC*>(v->values)[j];
          int yh = g.Row(b.high / divisor), yl = g.Row(b.low / divisor);
          if (inBox(xl - 1, xr + 1, std::min(yh, yl) - 1, std::max(yh, yl) + 1)) return true;
          break;
        }
        case kPlotTowerStick: {
          const IndexTowerRecord& t = static_cast<const IndexTowerRecord*>(v->values)[j];
          auto block = [&](int32_t a, int32_t c) {
            int ya = g.Row(std::max(a, c) / divisor), yb = g.Row(std::min(a, c) / divisor);
            return inBox(xl - 1, xr + 1, std::min(ya, yb) - 1, std::max(ya, yb) + 1);
          };
          if (HasUpBlock(t.state) && block(t.upTop, t.upBottom)) return true;
          if (HasDownBlock(t.state) && block(t.downBottom, t.downTop)) return true;
          break;
        }
        case kPlotColorStick:
        case kPlotStick:
        case kPlotVolStick: {
          int y0 = g.Row(base), y1 = g.Row(v->GetValue(static_cast<uint32_t>(j)));
          // With a bar on columns 4 to 10 and its centre at 7, a volume stick answers on columns 3
          // to 11 and the thin kinds on 6 to 8.
          int x0 = v->kind == kPlotVolStick ? xl - 1 : xm - 1;
          int x1 = v->kind == kPlotVolStick ? xr + 1 : xm + 1;
          if (inBox(x0, x1, std::min(y0, y1) - 1, std::max(y0, y1) + 1)) return true;
          break;
        }
        case kPlotCircleDot:
        case kPlotPointDot:
        case kPlotCrossDot: {
          int y = g.Row(v->GetValue(static_cast<uint32_t>(j)));
          // Within 3 pixels each way: a dot centred on column 7 is hit at 10 but not at 11.
          if (std::abs(point.x - xm) < 4 && std::abs(point.y - y) < 4) return true;
          break;
        }
        case kPlotLine:
        case kPlotInternal: {
          if (v->thickness == 0) break;
          POINT p{xm, g.Row(v->GetValue(static_cast<uint32_t>(j)))};
          // The first point of a run has no segment yet and is tested as a small square, which
          // also makes a lone point hittable. Later points are tested through the segment from the
          // one before; a point equal to the previous one adds nothing and is skipped.
          if (!inRun) {
            if (std::abs(point.x - p.x) < 4 && std::abs(point.y - p.y) < 4) return true;
          } else if ((p.x != previous.x || p.y != previous.y) &&
                     PointNearSegment(point, previous, p)) {
            return true;
          }
          inRun = true;
          previous = p;
          break;
        }
        default:
          break;
      }
    }
  }
  return false;
}
