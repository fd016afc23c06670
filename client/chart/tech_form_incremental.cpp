// A pushed quote usually moves only the newest bar: when every pane keeps its scale and the
// visible window its bars, only the last columns, the title band and the pane title rows are
// drawn again, and only they are copied to the window. Anything the change could move elsewhere
// (a new bar, a scale change, a moved extreme label, overlays, drawing calls, trade marks, the
// zone, the cross-hair, a selected indicator) takes the whole drawing.
#include <algorithm>
#include <cstring>

#include "client/chart/kline_scale.h"
#include "client/chart/tech_form.h"
#include "client/foundation/display_prefs.h"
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

// The low and high of a bar element, the value twice for a number.
void ElementSpan(const TTechForm::DrawnState::Output& o, size_t i, double& lo, double& hi) {
  if (o.element == static_cast<int>(sizeof(KLINEREC))) {
    KLINEREC r;
    std::memcpy(&r, &o.bytes[i * sizeof r], sizeof r);
    lo = r.low;
    hi = r.high;
  } else {
    std::memcpy(&lo, &o.bytes[i * sizeof lo], sizeof lo);
    hi = lo;
  }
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

}  // namespace

bool TTechForm::CollectOutputs(uint32_t first, uint32_t end,
                               std::vector<DrawnState::Output>& out) const {
  out.clear();
  const int panes = std::min(static_cast<int>(Attr.indicatorCount), kKLineMaxPanes);
  for (int k = 0; k < panes; ++k)
    for (const CQxIndex* p = PaneIndex[k]; p; p = p->next) {
      if (p->draws || p->selected) return false;
      for (const CQxIndexVariable* v = p->outputs; v; v = v->next) {
        const int element = ElementSize(v->kind);
        if (!element || v->kind == kPlotInternal) return false;
        DrawnState::Output o;
        o.element = element;
        o.computed = p->computedCount;
        const uint32_t to = std::min(end, p->computedCount);
        if (v->values && to > first) {
          o.bytes.assign(static_cast<const unsigned char*>(v->values) + size_t(first) * element,
                         static_cast<const unsigned char*>(v->values) + size_t(to) * element);
          for (uint32_t i = 0; i < to - first; ++i) {
            double lo, hi;
            ElementSpan(o, i, lo, hi);
            o.lowest = i ? std::min(o.lowest, lo) : lo;
            o.highest = i ? std::max(o.highest, hi) : hi;
          }
        }
        out.push_back(std::move(o));
      }
    }
  return true;
}

void TTechForm::RememberDrawnState() {
  DrawnState& d = Drawn;
  d.valid = false;
  if (!Series.timeAxis || Series.timeAxisCount <= 0 || Series.timeAxisCount != Series.barCount) return;
  d.first = Layout.GetFirstVisibleBar(Series.timeAxisCount, Series.firstBar);
  d.visible = Layout.GetVisibleBarCount(Series.timeAxisCount, Series.firstBar);
  const uint32_t end = std::min<uint32_t>(d.first + d.visible, uint32_t(Series.timeAxisCount));
  if (end <= d.first || !CollectOutputs(d.first, end, d.outputsSeen)) return;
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

  std::vector<DrawnState::Output> now;
  if (!CollectOutputs(first, end, now) || now.size() != d.outputsSeen.size()) return false;

  // The first slot whose bar or any output changed.
  uint32_t changed = end;
  for (uint32_t i = first; i < end; ++i)
    if (std::memcmp(&Series.bars[i], &d.barsSeen[i - first], sizeof(KLINEREC)) != 0) {
      changed = i;
      break;
    }
  for (size_t o = 0; o < now.size(); ++o) {
    const DrawnState::Output &a = now[o], &b = d.outputsSeen[o];
    if (a.bytes.size() != b.bytes.size() || (a.computed < end) != (b.computed < end)) return false;
    const size_t n = a.bytes.size() / a.element;
    for (size_t i = 0; i < n && first + i < changed; ++i)
      if (std::memcmp(&a.bytes[i * a.element], &b.bytes[i * b.element], a.element) != 0) {
        changed = first + static_cast<uint32_t>(i);
        break;
      }
  }
  // More than the newest few bars is not a pushed quote's change.
  if (end - changed > 3 && changed != end) return false;

  // Candles and bars label their highest and lowest: those must stay where they were.
  for (size_t o = 0; o < now.size(); ++o) {
    if (now[o].element != static_cast<int>(sizeof(KLINEREC)) || now[o].bytes.empty()) continue;
    const auto extremes = [](const std::vector<unsigned char>& bytes, int32_t& high, int32_t& low) {
      const auto* r = reinterpret_cast<const KLINEREC*>(bytes.data());
      const size_t n = bytes.size() / sizeof(KLINEREC);
      high = r[0].high;
      low = r[0].low;
      for (size_t i = 1; i < n; ++i) {
        high = std::max(high, r[i].high);
        low = std::min(low, r[i].low);
      }
    };
    int32_t highNow, lowNow, highThen, lowThen;
    extremes(now[o].bytes, highNow, lowNow);
    extremes(d.outputsSeen[o].bytes, highThen, lowThen);
    if (highNow != highThen || lowNow != lowThen) return false;
    const size_t n = now[o].bytes.size() / sizeof(KLINEREC);
    for (size_t i = changed - first; i < n; ++i)
      for (const std::vector<unsigned char>* bytes :
           {static_cast<const std::vector<unsigned char>*>(&now[o].bytes), &d.outputsSeen[o].bytes}) {
        const KLINEREC& r = reinterpret_cast<const KLINEREC*>(bytes->data())[i];
        if (r.high == highNow || r.low == lowNow) return false;
      }
  }

  // Every pane keeps its scale: surely when each changed element lay and lies strictly inside
  // its output's extremes, else as the drawing measures them.
  bool inside = true;
  for (size_t o = 0; o < now.size() && inside; ++o) {
    const DrawnState::Output& then = d.outputsSeen[o];
    for (size_t i = changed - first; i < now[o].bytes.size() / now[o].element && inside; ++i)
      for (const DrawnState::Output* e : {static_cast<const DrawnState::Output*>(&now[o]), &then}) {
        double lo, hi;
        ElementSpan(*e, i, lo, hi);
        inside = inside && lo > then.lowest && hi < then.highest;
      }
  }
  if ((!inside || changed == first) && !ScalesKept()) return false;

  // From the slot before the change (its line segment reaches into the changed one), with room
  // for smoothed edges; the bars are plotted from a little before that column.
  const BarPitch pitch = BarPitchTable[ClampZoomLevel(Layout.zoomLevel)];
  const int step = static_cast<int>(pitch.Step()) + 1;
  const RECT cr = ChartRect;
  int left = cr.right, right = cr.right;
  if (changed < end) {
    const uint32_t before = changed > first ? changed - 1 : first;
    left = std::max<int>(ChartRect.left, Layout.SlotCentreX(static_cast<int>(before), first) - step - 4);
    uint32_t from = before;
    while (from > first && Layout.SlotCentreX(static_cast<int>(from), first) > left - 8 - 2 * step) --from;
    // A highest or lowest label near the column is drawn from its bar, and so is one with an equal
    // bar later on (the label goes to the first).
    constexpr int kLabelReach = 200;
    for (const DrawnState::Output& o : now) {
      if (o.element != static_cast<int>(sizeof(KLINEREC)) || o.bytes.empty()) continue;
      const auto* r = reinterpret_cast<const KLINEREC*>(o.bytes.data());
      const uint32_t n = static_cast<uint32_t>(o.bytes.size() / sizeof(KLINEREC));
      uint32_t high = 0, low = 0;
      for (uint32_t i = 1; i < n; ++i) {
        if (r[i].high > r[high].high) high = i;
        if (r[i].low < r[low].low) low = i;
      }
      for (uint32_t e : {high, low})
        if (Layout.SlotCentreX(static_cast<int>(first + e), first) >= left - kLabelReach)
          from = std::min(from, first + e);
      for (uint32_t i = from - first; i < n; ++i) {
        if (r[i].high == r[high].high && i != high) from = std::min(from, first + high);
        if (r[i].low == r[low].low && i != low) from = std::min(from, first + low);
      }
    }
    // Nothing right of the newest bar follows it.
    right = std::min<int>(cr.right, Layout.SlotCentreX(static_cast<int>(end - 1), first) + step + 4);
    PartialLeft = left;
    PartialRight = right;
    ChartBitmap.clipLeft = left;
    ChartBitmap.clipRight = right;
    CQxIndex::PlotFromSlot = from;
    DrawChart();
    CQxIndex::PlotFromSlot = 0;
    PartialLeft = -1;
    ChartBitmap.clipLeft = 0;
    ChartBitmap.clipRight = 1 << 30;
  }
  // The quote strip and the title rows refill their own backgrounds; the strip is drawn only
  // where it fills its band (else nothing in the band follows the quote).
  const STKINFO* info = GetStkInfo(Attr.stk);
  TMarketData* market = Attr.stk.market < MarketCount ? MarketTable[Attr.stk.market] : nullptr;
  const bool strip = !Panel1->Visible() && info && market && market->RealData &&
                     ClientWidth() - 1 > cr.left + 180;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = ChartBitmap.SelectInto(dc);
  if (strip) DrawQuoteStrip(dc);
  DrawPaneTitles(dc);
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
  Drawn.outputsSeen = std::move(now);
  ++IncrementalDraws;

  const RECT band{0, cr.top, ClientWidth(), cr.top + kKLineTitleBand};
  InvalidateRect(Handle(), &band, FALSE);
  for (int k = 0; k < d.panes; ++k) {
    const RECT row{cr.left, Layout.paneRects[k].top, cr.right, Layout.paneRects[k].top + kKLinePaneTitle};
    InvalidateRect(Handle(), &row, FALSE);
  }
  if (left < cr.right) {
    const RECT column{left, cr.top, right, cr.bottom - kKLineTimeStrip + 2};
    InvalidateRect(Handle(), &column, FALSE);
  }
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

