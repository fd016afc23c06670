// A pushed quote usually moves only the newest bar: when every value axis keeps its scale and
// the visible window its bars, only the last columns, the title band and the pane title rows
// whose texts changed are drawn again, and only what changed is copied to the window. Anything
// the change could move elsewhere (a new bar, a scale change, a moved extreme label, overlays,
// drawing calls, trade marks, the zone, the cross-hair, a selected indicator) takes the whole
// drawing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "client/chart/kline_scale.h"
#include "client/chart/tech_form.h"
#include "client/foundation/display_prefs.h"
#include "client/formula/index_paint.h"
#include "client/formula/indicator_def.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

namespace {

// Bytes per element of an output whose pixels stay within its bars' columns; 0 for kinds that
// may draw elsewhere.
int ElementSize(uint8_t kind) {
  if (kind == kPlotKStick || kind == kPlotBarStick) return static_cast<int>(sizeof(KLINEREC));
  if (CQxIndexVariable::HoldsDoubles(kind)) return static_cast<int>(sizeof(double));
  return 0;
}

using Output = TTechForm::DrawnState::Output;
using Axis = TTechForm::DrawnState::Axis;

bool IsBars(const Output& o) { return o.element == static_cast<int>(sizeof(KLINEREC)); }

KLINEREC BarAt(const unsigned char* bytes, size_t i) {
  KLINEREC r;
  std::memcpy(&r, bytes + i * sizeof r, sizeof r);
  return r;
}

// What element i adds to its axis: a bar's low and high over its divisor, a number twice (the 0
// a stick adds stays whatever its value).
void AxisSpan(const Output& o, const unsigned char* bytes, size_t i, double& lo, double& hi) {
  if (IsBars(o)) {
    const KLINEREC r = BarAt(bytes, i);
    lo = r.low / o.divisor;
    hi = r.high / o.divisor;
  } else {
    std::memcpy(&lo, bytes + i * sizeof lo, sizeof lo);
    hi = lo;
  }
}

// A bar output's highest high and lowest low, and the first elements with them.
void MeasureBars(Output& o) {
  o.highest = o.lowest = 0;
  o.highAt = o.lowAt = 0;
  if (!IsBars(o) || o.bytes.empty()) return;
  const size_t n = o.bytes.size() / sizeof(KLINEREC);
  const auto* r = reinterpret_cast<const KLINEREC*>(o.bytes.data());
  for (uint32_t i = 1; i < n; ++i) {
    if (r[i].high > r[o.highAt].high) o.highAt = i;
    if (r[i].low < r[o.lowAt].low) o.lowAt = i;
  }
  o.highest = r[o.highAt].high;
  o.lowest = r[o.lowAt].low;
}

// Each axis's extremes over the elements of the outputs that widen it. An axis with nothing on
// it, or holding a value that is no number, has none a value lies between.
void MeasureAxes(TTechForm::DrawnState& d) {
  for (Axis& a : d.axes) {
    a.known = true;
    a.lowest = HUGE_VAL;
    a.highest = -HUGE_VAL;
  }
  for (const Output& o : d.outputsSeen) {
    if (o.axis < 0) continue;
    Axis& a = d.axes[static_cast<size_t>(o.axis)];
    const size_t n = o.bytes.size() / o.element;
    for (size_t i = 0; i < n; ++i) {
      double lo, hi;
      AxisSpan(o, o.bytes.data(), i, lo, hi);
      if (lo != lo || hi != hi) a.known = false;
      a.lowest = std::min(a.lowest, lo);
      a.highest = std::max(a.highest, hi);
    }
  }
  for (Axis& a : d.axes)
    if (!a.known) a.lowest = HUGE_VAL, a.highest = -HUGE_VAL;
}

// Calls f(indicator, output, axis) for every output of the panes' chains in pane order, axis
// being the value axis the output's values widen: pane k's is k; an indicator over the candles
// on its own axis has one of its own, numbered after the panes; one with an own axis further
// down a sub chart is drawn on its pane's scale and widens none (-1), nor does an output the
// ranges leave out. Returns the number of axes.
template <class F>
int ForEachOutput(CQxIndex* const* panes, int count, F&& f) {
  int axes = count;
  for (int k = 0; k < count; ++k)
    for (const CQxIndex* p = panes[k]; p; p = p->next) {
      int axis = k;
      if (p != panes[k] && (p->flags & kIndexOwnAxis)) axis = kformula::IsRelativeOverlay(p) ? axes++ : -1;
      for (const CQxIndexVariable* v = p->outputs; v; v = v->next) f(p, v, kformula::WidensRange(v) ? axis : -1);
    }
  return axes;
}

// The first of n elements of size bytes where a and b differ; n when none does. Runs of
// elements are compared at once, the run that differs element by element.
size_t FirstDifference(const unsigned char* a, const unsigned char* b, size_t n, size_t size) {
  constexpr size_t kRun = 64;
  size_t i = 0;
  while (i < n && std::memcmp(a + i * size, b + i * size, std::min(kRun, n - i) * size) == 0) i += kRun;
  for (const size_t end = std::min(n, i + kRun); i < end; ++i)
    if (std::memcmp(a + i * size, b + i * size, size) != 0) return i;
  return n;
}

// The visible elements of an output: from first to its computed bars or the window's end.
size_t VisibleElements(const CQxIndex* p, const CQxIndexVariable* v, uint32_t first, uint32_t end) {
  const uint32_t to = std::min(end, p->computedCount);
  return v->values && to > first ? to - first : 0;
}

// The text of the font fits in height rows: nothing drawn in a title row spills out of it.
bool FontFits(int entry, int height) {
  const FontEntry& f = FontTable[entry - 1];
  // The answer for the entry as it was last asked about.
  struct Known {
    FontEntry font;
    int height;
    bool fits;
  };
  static Known known[2] = {};
  Known& k = known[entry == 10 ? 0 : 1];
  if (k.height == height && std::memcmp(&k.font, &f, sizeof f) == 0) return k.fits;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(-f.height, 0, 0, 0, (f.flags & 1) ? FW_BOLD : FW_NORMAL, (f.flags & 2) != 0,
                           (f.flags & 4) != 0, (f.flags & 8) != 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.faceName);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA m{};
  const bool fits = GetTextMetricsA(dc, &m) && m.tmHeight <= height;
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  k = Known{f, height, fits};
  return fits;
}

// A rectangle of the chart bitmap as it was before a redraw: only the rows the redraw changed go
// to the window, each run of them as wide as its changed pixels reach. The window copies every
// row of what it is given, so a column the height of the chart costs far more than its pixels.
class KeptPixels {
 public:
  void Keep(const EDibBitmap& b, RECT r) {
    r.left = std::max<LONG>(r.left, 0);
    r.top = std::max<LONG>(r.top, 0);
    r.right = std::min<LONG>(r.right, b.width);
    r.bottom = std::min<LONG>(r.bottom, b.height);
    rect_ = r;
    if (!b.bits || r.right <= r.left || r.bottom <= r.top) {
      rect_ = RECT{};
      return;
    }
    const size_t row = RowBytes();
    bytes_.resize(row * static_cast<size_t>(r.bottom - r.top));
    for (LONG y = r.top; y < r.bottom; ++y) std::memcpy(&bytes_[row * (y - r.top)], Row(b, y), row);
  }

  // Invalidates in window what differs now from the kept pixels. Changed rows closer than a few
  // apart go as one rectangle, so the window is given a handful of them.
  void InvalidateChanged(const EDibBitmap& b, HWND window) const {
    if (rect_.right <= rect_.left) return;
    constexpr LONG kJoin = 8;
    const size_t row = RowBytes();
    const LONG width = rect_.right - rect_.left;
    LONG runTop = -1, runBottom = 0, runLeft = 0, runRight = 0;
    const auto flush = [&] {
      if (runTop < 0) return;
      const RECT r{rect_.left + runLeft, runTop, rect_.left + runRight, runBottom};
      InvalidateRect(window, &r, FALSE);
      runTop = -1;
    };
    for (LONG y = rect_.top; y < rect_.bottom; ++y) {
      const auto* then = reinterpret_cast<const uint32_t*>(&bytes_[row * (y - rect_.top)]);
      const auto* now = reinterpret_cast<const uint32_t*>(Row(b, y));
      if (std::memcmp(then, now, row) == 0) continue;
      LONG from = 0, to = width;
      while (then[from] == now[from]) ++from;
      while (then[to - 1] == now[to - 1]) --to;
      if (runTop >= 0 && y - runBottom >= kJoin) flush();
      if (runTop < 0) {
        runTop = y;
        runLeft = from;
        runRight = to;
      }
      runLeft = std::min(runLeft, from);
      runRight = std::max(runRight, to);
      runBottom = y + 1;
    }
    flush();
  }

 private:
  size_t RowBytes() const { return 4 * static_cast<size_t>(rect_.right - rect_.left); }
  const BYTE* Row(const EDibBitmap& b, LONG y) const {
    return b.Row(static_cast<int>(y)) + 4 * static_cast<size_t>(rect_.left);
  }

  RECT rect_{};
  std::vector<BYTE> bytes_;
};

}  // namespace

int TTechForm::ComparableOutputs() const {
  int count = 0;
  const int panes = std::min(static_cast<int>(Attr.indicatorCount), kKLineMaxPanes);
  for (int k = 0; k < panes; ++k)
    for (const CQxIndex* p = PaneIndex[k]; p; p = p->next) {
      // A pane led by an overlay on its own axis is scaled by that alone.
      if (p->draws || p->selected || (p == PaneIndex[k] && kformula::IsRelativeOverlay(p))) return -1;
      for (const CQxIndexVariable* v = p->outputs; v; v = v->next) {
        if (!ElementSize(v->kind) || v->kind == kPlotInternal) return -1;
        ++count;
      }
    }
  return count;
}

int TTechForm::TitleEnd(int k) const {
  int end = 0;
  for (const CQxIndex* p = PaneIndex[k]; p; p = p->next) end = std::max(end, p->titleRect.right);
  return end;
}

void TTechForm::RememberDrawnState() {
  DrawnState& d = Drawn;
  d.valid = false;
  Series.freshFrom = 0x7FFFFFFF;
  OutputsFreshFrom = 0xFFFFFFFFu;
  if (!Series.timeAxis || Series.timeAxisCount <= 0 || Series.timeAxisCount != Series.barCount) return;
  d.first = Layout.GetFirstVisibleBar(Series.timeAxisCount, Series.firstBar);
  d.visible = Layout.GetVisibleBarCount(Series.timeAxisCount, Series.firstBar);
  const uint32_t end = std::min<uint32_t>(d.first + d.visible, uint32_t(Series.timeAxisCount));
  const int outputs = ComparableOutputs();
  if (end <= d.first || outputs < 0) return;
  d.outputsSeen.resize(static_cast<size_t>(outputs));
  size_t o = 0;
  const int panes = std::min(static_cast<int>(Attr.indicatorCount), kKLineMaxPanes);
  const int axes = ForEachOutput(PaneIndex, panes, [&](const CQxIndex* p, const CQxIndexVariable* v, int axis) {
    DrawnState::Output& out = d.outputsSeen[o++];
    out.element = ElementSize(v->kind);
    out.computed = p->computedCount;
    out.axis = axis;
    out.divisor = kformula::PriceDivisorOf(p);
    const size_t n = VisibleElements(p, v, d.first, end);
    const auto* from = n ? static_cast<const unsigned char*>(v->values) + size_t(d.first) * out.element : nullptr;
    out.bytes.assign(from, from + n * out.element);
    MeasureBars(out);
  });
  d.axes.assign(static_cast<size_t>(axes), DrawnState::Axis{});
  for (int a = panes; a < axes; ++a) d.axes[static_cast<size_t>(a)].own = true;
  MeasureAxes(d);
  d.slotCount = Series.timeAxisCount;
  d.barCount = Series.barCount;
  d.zoom = Layout.zoomLevel;
  d.panes = static_cast<int>(Attr.indicatorCount);
  d.strip = Layout.StripWidth();
  d.stripRight = Layout.StripOnRight();
  d.chart = ChartRect;
  for (int k = 0; k < kKLineMaxPanes; ++k) {
    d.paneRects[k] = Layout.paneRects[k];
    d.ranges[k] = Layout.paneRanges[k];
    d.titleEnds[k] = TitleEnd(k);
  }
  d.percentBase = PaneIndex[0] ? PercentBase(Layout, PaneIndex[0], Series, Overlays) : 0;
  d.barsSeen.assign(Series.bars + d.first, Series.bars + end);
  d.timesSeen.assign(Series.timeAxis + d.first, Series.timeAxis + end);
  d.valid = true;
}

bool TTechForm::DrawIncremental() {
  const DrawnState& d = Drawn;
  if (!d.valid || ChartStale || !ChartBitmap.bitmap || !HandleAllocated() || !Loaded ||
      !GetStkInfo(Attr.stk))
    return false;
  if (BarTableShown() || Overlays || CrossHairOn || CrossHairShown || ZoneStart || ZoneEnd ||
      LoadProgress != 100 || Positions[0].volume > 0 || Orders[0].volume > 0)
    return false;
  if (PointInRect(MousePoint.x, MousePoint.y, LastOverlayButton) ||
      PointInRect(MousePoint.x, MousePoint.y, LastOptionButton))
    return false;
  // The same window of the same bars at the same geometry.
  if (Series.timeAxisCount != d.slotCount || Series.barCount != d.barCount || !Series.timeAxis ||
      Layout.zoomLevel != d.zoom || static_cast<int>(Attr.indicatorCount) != d.panes ||
      Layout.StripWidth() != d.strip || Layout.StripOnRight() != d.stripRight ||
      std::memcmp(&ChartRect, &d.chart, sizeof(RECT)) != 0)
    return false;
  const uint32_t first = Layout.GetFirstVisibleBar(Series.timeAxisCount, Series.firstBar);
  const uint32_t visible = Layout.GetVisibleBarCount(Series.timeAxisCount, Series.firstBar);
  if (first != d.first || visible != d.visible) return false;
  const uint32_t end = first + static_cast<uint32_t>(d.barsSeen.size());
  if (std::memcmp(Series.timeAxis + first, d.timesSeen.data(), d.timesSeen.size() * sizeof(uint32_t)) != 0)
    return false;
  for (int k = 0; k < d.panes; ++k)
    if (std::memcmp(&Layout.paneRects[k], &d.paneRects[k], sizeof(RECT)) != 0) return false;
  // The titles' rows hold their text.
  if (!FontFits(10, kKLinePaneTitle - 3) || !FontFits(16, kKLineTitleBand - 3)) return false;

  // The outputs now, in the order they were kept: pointers into the indicators' values.
  const size_t outputs = d.outputsSeen.size();
  if (ComparableOutputs() != static_cast<int>(outputs)) return false;
  const unsigned char* now[kKLineMaxPanes * 64];
  const CQxIndexVariable* variables[kKLineMaxPanes * 64];
  if (outputs > std::size(now)) return false;
  {
    size_t o = 0;
    bool same = true;
    const int axes = ForEachOutput(PaneIndex, std::min(d.panes, kKLineMaxPanes),
                                   [&](const CQxIndex* p, const CQxIndexVariable* v, int axis) {
      const DrawnState::Output& then = d.outputsSeen[o];
      const size_t n = VisibleElements(p, v, first, end);
      same = same && ElementSize(v->kind) == then.element && n * then.element == then.bytes.size() &&
             (p->computedCount < end) == (then.computed < end) && axis == then.axis &&
             kformula::PriceDivisorOf(p) == then.divisor;
      now[o] = n ? static_cast<const unsigned char*>(v->values) + size_t(first) * then.element : nullptr;
      variables[o++] = v;
    });
    if (!same || static_cast<size_t>(axes) != d.axes.size()) return false;
  }

  // The first slot whose bar or any output changed, looked for from the first bar the loads
  // copied afresh and the passes wrote since the kept state.
  const uint32_t barsFrom = std::clamp<uint32_t>(static_cast<uint32_t>(std::max(Series.freshFrom, 0)), first, end);
  uint32_t changed = barsFrom + static_cast<uint32_t>(FirstDifference(
      reinterpret_cast<const unsigned char*>(Series.bars + barsFrom),
      reinterpret_cast<const unsigned char*>(d.barsSeen.data() + (barsFrom - first)), end - barsFrom, sizeof(KLINEREC)));
  const uint32_t outputsFrom = std::clamp(OutputsFreshFrom, first, end);
  for (size_t o = 0; o < outputs; ++o) {
    const DrawnState::Output& then = d.outputsSeen[o];
    const size_t n = std::min<size_t>(then.bytes.size() / then.element, changed - first);
    if (n <= outputsFrom - first) continue;
    const size_t at = size_t(outputsFrom - first) * then.element;
    changed = outputsFrom + static_cast<uint32_t>(FirstDifference(now[o] + at, then.bytes.data() + at,
                                                                  n - (outputsFrom - first), then.element));
  }
  // More than the newest few bars is not a pushed quote's change.
  if (end - changed > 3 && changed != end) return false;

  // Candles and bars label their highest and lowest: a changed bar strictly between them, as it
  // was and as it is, leaves the labels where they were. An axis keeps its scale when every
  // changed value on it lay and lies strictly between the extremes it is scaled over (those
  // are then the same); else a pane's scale is measured again, and an overlay's own axis takes
  // the whole chart.
  bool inside = true;
  for (size_t o = 0; o < outputs; ++o) {
    const DrawnState::Output& then = d.outputsSeen[o];
    const Axis* axis = then.axis >= 0 ? &d.axes[static_cast<size_t>(then.axis)] : nullptr;
    if (!axis && !IsBars(then)) continue;
    for (size_t i = changed - first; i < then.bytes.size() / then.element; ++i)
      for (const unsigned char* e : {now[o], then.bytes.data()}) {
        if (IsBars(then)) {
          const KLINEREC r = BarAt(e, i);
          if (r.high >= then.highest || r.low <= then.lowest) return false;
        }
        if (!axis) continue;
        double lo, hi;
        AxisSpan(then, e, i, lo, hi);
        if (lo > axis->lowest && hi < axis->highest) continue;
        if (axis->own) return false;
        inside = false;
      }
  }
  if ((!inside || changed == first) && !ScalesKept()) return false;

  // From the slot before the change (its line segment reaches into the changed one), with room
  // for smoothed edges; the bars are plotted from a little before that column.
  const BarPitch pitch = BarPitchTable[ClampZoomLevel(Layout.zoomLevel)];
  const int step = static_cast<int>(pitch.Step()) + 1;
  const RECT cr = ChartRect;
  int left = cr.right, right = cr.right;
  // What the redraw may change, as it was: the column and each pane's title row as far as its
  // text reached (a longer text goes to the window whole).
  static KeptPixels column, titles[kKLineMaxPanes];
  constexpr int kOverhang = 4;
  for (int k = 0; k < d.panes && k < kKLineMaxPanes; ++k)
    titles[k].Keep(ChartBitmap, RECT{cr.left, Layout.paneRects[k].top, std::min<int>(cr.right, d.titleEnds[k] + kOverhang),
                                     Layout.paneRects[k].top + kKLinePaneTitle});
  // The quote strip and the title rows refill their own backgrounds; the strip is drawn only
  // where it fills its band (else nothing in the band follows the quote).
  const STKINFO* info = GetStkInfo(Attr.stk);
  TMarketData* market = Attr.stk.market < MarketCount ? MarketTable[Attr.stk.market] : nullptr;
  const bool strip = !Panel1->Visible() && info && market && market->RealData &&
                     ClientWidth() - 1 > cr.left + 180;
  if (changed < end) {
    const uint32_t before = changed > first ? changed - 1 : first;
    left = std::max<int>(ChartRect.left, Layout.SlotCentreX(static_cast<int>(before), first) - step - 4);
    uint32_t from = before;
    while (from > first && Layout.SlotCentreX(static_cast<int>(from), first) > left - 8 - 2 * step) --from;
    // Nothing right of the newest bar follows it.
    right = std::min<int>(cr.right, Layout.SlotCentreX(static_cast<int>(end - 1), first) + step + 4);
    // The candles' extremes stayed where they were (else the whole chart was drawn): the painters
    // label the kept places, however far left of the column, and measure nothing again.
    kformula::KnownExtremes known[kformula::kMaxKnownExtremes];
    int knownCount = 0;
    for (size_t o = 0; o < outputs; ++o) {
      const DrawnState::Output& then = d.outputsSeen[o];
      if (then.element != static_cast<int>(sizeof(KLINEREC)) || then.bytes.empty()) continue;
      if (knownCount == kformula::kMaxKnownExtremes) return false;
      known[knownCount++] = {variables[o], then.highest, then.lowest, first + then.highAt, first + then.lowAt};
    }
    column.Keep(ChartBitmap, RECT{left, cr.top + kKLineTitleBand, right, cr.bottom - kKLineTimeStrip + 2});
    PartialLeft = left;
    PartialRight = right;
    ChartBitmap.clipLeft = left;
    ChartBitmap.clipRight = right;
    kformula::SetKnownExtremes(known, knownCount);
    CQxIndex::PlotFromSlot = from;
    DrawChart();
    CQxIndex::PlotFromSlot = 0;
    kformula::SetKnownExtremes(nullptr, 0);
    PartialLeft = -1;
    ChartBitmap.clipLeft = 0;
    ChartBitmap.clipRight = 1 << 30;
  }
  // The strip as far as its text reached, then and now, and the links it draws again.
  const int stripBefore = QuoteStripWidth;
  const RECT linksBefore[2] = {OverlayButtonRect, OptionButtonRect};
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = ChartBitmap.SelectInto(dc);
  if (strip) DrawQuoteStrip(dc);
  const RECT redrawn{left, cr.top, right, cr.bottom};
  DrawPaneTitles(dc, &redrawn);
  ChartBitmap.Deselect(old);
  DeleteDC(dc);
  // Text running out of its row or band was drawn over what lies there: the whole chart then.
  bool spilled = strip && cr.left + 180 + QuoteStripWidth > ClientWidth() - 1;
  for (int k = 0; k < d.panes && !spilled; ++k)
    for (const CQxIndex* p = PaneIndex[k]; p && !spilled; p = p->next)
      spilled = p->titleRect.right > Layout.PlotRight() - 1;
  if (spilled) {
    DrawChart();
    InvalidateRect(Handle(), nullptr, FALSE);
    return true;
  }
  // What is drawn now: the same window with the new bars and outputs.
  Drawn.valid = true;
  std::copy(Series.bars + changed, Series.bars + end, Drawn.barsSeen.begin() + (changed - first));
  for (size_t o = 0; o < outputs; ++o) {
    DrawnState::Output& then = Drawn.outputsSeen[o];
    const size_t at = size_t(changed - first) * then.element;
    if (at < then.bytes.size()) std::memcpy(then.bytes.data() + at, now[o] + at, then.bytes.size() - at);
  }
  if (!inside) MeasureAxes(Drawn);
  Series.freshFrom = 0x7FFFFFFF;
  OutputsFreshFrom = 0xFFFFFFFFu;
  ++IncrementalDraws;

  // The strip's text changed as far as the longer of then and now reaches (with room for a
  // glyph's overhang): its band holds nothing else that follows a quote.
  if (strip) {
    const int stripLeft = cr.left + 180;
    const RECT text{stripLeft, 3, std::min<int>(ClientWidth() - 1, stripLeft + std::max(stripBefore, QuoteStripWidth) + kOverhang),
                    kKLineTitleBand};
    InvalidateRect(Handle(), &text, FALSE);
    for (const RECT& link : {linksBefore[0], linksBefore[1], OverlayButtonRect, OptionButtonRect})
      if (link.right > link.left) InvalidateRect(Handle(), &link, FALSE);
  }
  // A title row and the column as far as their pixels changed; a title grown longer than it
  // was is shown beyond its old end whole.
  for (int k = 0; k < d.panes && k < kKLineMaxPanes; ++k) {
    titles[k].InvalidateChanged(ChartBitmap, Handle());
    const int then = Drawn.titleEnds[k] + kOverhang, now = TitleEnd(k) + kOverhang;
    Drawn.titleEnds[k] = TitleEnd(k);
    if (now > then) {
      const RECT grown{std::max<int>(cr.left, then), Layout.paneRects[k].top, std::min<int>(cr.right, now),
                       Layout.paneRects[k].top + kKLinePaneTitle};
      InvalidateRect(Handle(), &grown, FALSE);
    }
  }
  if (left < cr.right) column.InvalidateChanged(ChartBitmap, Handle());
  return true;
}

bool TTechForm::ScalesKept() {
  const DrawnState& d = Drawn;
  ValueRange saved[kKLineMaxPanes];
  std::copy(std::begin(Layout.paneRanges), std::end(Layout.paneRanges), saved);
  const bool subReversed = AxisReversed && KLineReverseSub;
  MeasureMainRange(Layout, PaneIndex[0], Series, Overlays, AxisReversed);
  for (int k = 1; k < d.panes; ++k)
    if (PaneIndex[k] && PaneIndex[k]->computedCount)
      MeasureSubRange(Layout, k, PaneIndex[k], Series, subReversed);
  bool same = !PaneIndex[0] || PercentBase(Layout, PaneIndex[0], Series, Overlays) == d.percentBase;
  for (int k = 0; k < d.panes && same; ++k)
    same = Layout.paneRanges[k].minimum == d.ranges[k].minimum &&
           Layout.paneRanges[k].maximum == d.ranges[k].maximum;
  if (!same) std::copy(std::begin(saved), std::end(saved), Layout.paneRanges);
  return same;
}

