// The intraday view's painting: the redraw entry point, the layout of the days and the minute
// trend of one or several days with its volume pane and title row, into the off-screen bitmap.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/foundation/chart_utils.h"
#include "client/chart/rend_form.h"
#include "client/chart/rend_form_draw.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/refer_mgr.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_clock.h"
#include "client/market/market_lookup.h"
#include "client/market/calculators.h"

using namespace rend_draw;

namespace {

// The calendar minute of a point's clock time on a day: the session's start date and the
// market's Friday-night rule. A missing minute between two points shows as a step.
struct MinuteClock {
  DateTimeRec start;
  int fridayEx = 0;
  PackedTime At(int hour, int minute, bool next) const {
    DateTimeRec t = start;
    t.hour = hour;
    t.minute = minute;
    t.second = 0;
    if (next && ++t.minute == 60) {
      t.minute = 0;
      ++t.hour;
    }
    TradeTimeToCalendar(t, t, fridayEx);
    return t.ToPacked();
  }
};

// A series as a line: one point as a pixel; a last flat segment ends one pixel further. With a
// clock a missing minute between two points is drawn flat first, then up or down.
void PaintSeries(HDC dc, const ChartPoint* p, int n, COLORREF colour, const MinuteClock* clock = nullptr) {
  if (!p || n <= 0) return;
  if (n == 1) {
    SetPixel(dc, p[0].x, p[0].y, colour);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, p[0].x, p[0].y, nullptr);
  for (int i = 1; i < n; ++i) {
    if (i == n - 1 && p[i - 1].y == p[i].y) {
      LineTo(dc, p[i].x + 1, p[i].y);
      continue;
    }
    if (clock && !(clock->At(p[i - 1].hour, p[i - 1].minute, true) == clock->At(p[i].hour, p[i].minute, false)))
      LineTo(dc, p[i].x, p[i - 1].y);
    LineTo(dc, p[i].x, p[i].y);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

// ---- Layout of the days ------------------------------------------------------------------------

bool TRendForm::LayoutTrend() {
  HDC dc = GetDC(HandleAllocated() ? Handle() : nullptr);
  int priceWidth = MeasureIn(dc, 6, "88888.88").cx;
  PercentLabelSize = MeasureIn(dc, 6, "-100.00%");
  const int timeWidth = MeasureIn(dc, 7, "88:88").cx;
  ReleaseDC(HandleAllocated() ? Handle() : nullptr, dc);
  if (priceWidth + PercentLabelSize.cx >= ChartRect.right - ChartRect.left - 10) PercentLabelSize.cx = 2;
  if (WatchPage && WatchPage->Width() >= priceWidth) priceWidth = WatchPage->Width() + 1;
  MultiTrend.SetFrame({ChartRect.left, ChartRect.top, ChartRect.right, ChartRect.bottom});
  if (MultiTrend.days.empty()) ReloadToday();
  if (MultiTrend.days.empty()) return false;
  if (!MultiTrend.Layout(Attr, priceWidth, PercentLabelSize.cx, kTrendTitleHeight, timeWidth,
                         kTrendAxisHeight))
    return false;
  ScaleTopPrice = MultiTrend.GetTopPrice();
  ScaleBottomPrice = MultiTrend.GetBottomPrice();
  return true;
}

// ---- Redraw --------------------------------------------------------------------------------

int TRendForm::RedrawAll(bool rebuild) {
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  const bool tickPages = !(market && market->IsType10_40_120(info->typeIndex));
  const bool minutes = !((ModeBits & (kTrendModeTickList | kTrendModeDistribution)) && tickPages) &&
                       ModeBits == 0 && OffscreenBitmap;
  if (!minutes) LastMinuteDrawn.valid = false;
  if ((ModeBits & kTrendModeTickList) && tickPages) return ShowTickListPage();
  if ((ModeBits & kTrendModeDistribution) && tickPages) return ShowDistributionPage();
  if (ModeBits != 0 || !OffscreenBitmap) return RedrawTickTrend(rebuild);
  if (SplitLineShown) return 1;
  MultiTrend.ClearOverlays();
  if (TrendAgent >= 0) ReloadToday();
  HideTickPages();
  LoadOverlaySlots();
  if (!LayoutTrend()) {
    LastMinuteDrawn.valid = false;
    return 0;
  }
  RECT parts[2];
  if (rebuild && MinuteChangeArea(parts[0], parts[1])) {
    // A pushed minute: the title row and the columns of the points it changed are drawn as a
    // whole drawing draws them; the rest of the bitmap and the window already hold that.
    const int count = parts[1].left < parts[1].right ? 2 : 1;
    const RECT within{parts[1].left, parts[0].bottom, parts[1].right, 0};
    PaintMinuteTrend(&within);
    ShowChartParts(parts, count);
  } else {
    PaintMinuteTrend();
    TrendFormPaint(this);
  }
  KeepMinuteDrawn();
  RefreshCrossHair();
  return 1;
}

// ---- A pushed minute drawn where it changed the chart -------------------------------------------

namespace {

// The day's series a minute changes: the price points, the average line, the volume bars, the
// open-interest line and, where they are drawn, the advance-decline bars (slot 0 their base
// line), with their counts.
struct DaySeries {
  const ChartPoint* points[5];
  int counts[5];
};
DaySeries SeriesOf(const _TickData& d, bool leadBars) {
  const int n = std::max(d.recordCount, 0);
  leadBars = leadBars && d.leadBars;
  return {{d.points, d.avgLine, d.volumeBars, d.oiLine, leadBars ? d.leadBars : nullptr},
          {d.points ? n : 0, d.avgLine ? n : 0, d.volumeBars ? n : 0, d.oiLine ? n : 0, leadBars ? n + 1 : 0}};
}

template <typename T>
void Append(std::vector<unsigned char>& key, const T* v, size_t count = 1) {
  const auto* p = reinterpret_cast<const unsigned char*>(v);
  key.insert(key.end(), p, p + sizeof(T) * count);
}

}  // namespace

bool TRendForm::LeadBarsShown() {
  const STKINFO* info = GetStkInfo(Attr.stk);
  if (MultiTrend.days.size() != 1) return false;
  return (info && IsMainIndexCode(Attr.stk.market, info->code)) || MultiTrend.days[0]->FindBasisIndexOverlay(Attr) >= 0;
}

bool TRendForm::MinuteDrawKey(std::vector<unsigned char>& key) {
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (MultiTrend.days.size() != 1 || !info || !market || HasOverlays() || MinuteMarksDrawn) return false;
  // The cross-hair and its tags lie in the bitmap and on the window; the marks follow live values.
  if (CrossHairOn || CrossHairX != 0 || CrossHairY != 0 || LoadPercent != 100 || !HandleAllocated()) return false;
  if (!PointerOutside && MouseX >= 0 && MouseY >= 0) return false;
  if (Orders[0].volume > 0 || Positions[0].volume > 0) return false;
  const _TickData& d = *MultiTrend.days[0];
  if (d.isHistory) return false;
  key.clear();
  const bool leadBars = LeadBarsShown();
  const int width = ClientWidth(), height = ClientHeight();
  const bool panel = Panel1 && Panel1->Visible();
  const int32_t ref = GetRefPriceOfStk(Attr.stk);
  const float ratio = MultiTrend.GetPriceRatio();
  int top = -1, bottom = -1;
  d.GetGridVerticalSpan(&top, &bottom);
  Append(key, &ChartRect);
  Append(key, &width);
  Append(key, &height);
  Append(key, &panel);
  Append(key, &ModeBits);
  Append(key, &PaneCount);
  Append(key, &Attr.property);
  Append(key, &ConvertedUnits);
  Append(key, &ConvFactor);
  Append(key, &ConvDecimals);
  Append(key, &PercentLabelSize);
  Append(key, &ref);
  Append(key, &ratio);
  Append(key, &leadBars);
  Append(key, &top);
  Append(key, &bottom);
  Append(key, ColorTable, kColorTableSize);
  Append(key, FontTable, kFontTableSize);
  Append(key, info->code, sizeof info->code);
  Append(key, info->name, sizeof info->name);
  Append(key, &info->typeIndex);
  Append(key, &info->reserved1);
  Append(key, &info->priceDivisor);
  Append(key, &info->volumeUnit);
  Append(key, &market->Info.marketId);
  Append(key, &market->Info.marketKind);
  Append(key, &MultiTrend.marginLeft);
  Append(key, &MultiTrend.marginRight);
  Append(key, &MultiTrend.titleHeight);
  Append(key, &MultiTrend.labelWidth);
  Append(key, &MultiTrend.frame);
  Append(key, &MultiTrend.dayRects[0]);
  Append(key, &d.decimals);
  Append(key, &d.priceDivisor);
  Append(key, &d.priceTopLine);
  Append(key, &d.paneSplitLine);
  Append(key, &d.topPrice);
  Append(key, &d.bottomPrice);
  Append(key, &d.maxVolume);
  Append(key, &d.maxOpenInterest);
  Append(key, &d.minOpenInterest);
  Append(key, &d.refPrice);
  Append(key, &d.paneSplitY);
  Append(key, &d.dayPosition);
  Append(key, &d.priceRect);
  Append(key, &d.volumeRect);
  Append(key, &d.gridStep);
  Append(key, &d.priceLineCount);
  Append(key, d.priceLines, static_cast<size_t>(std::clamp(d.priceLineCount, 0, kMaxScaleLines)));
  Append(key, &d.volumeLineCount);
  Append(key, d.volumeLines, static_cast<size_t>(std::clamp(d.volumeLineCount, 0, kMaxScaleLines)));
  Append(key, &d.timeLineCount);
  Append(key, d.timeLines, static_cast<size_t>(std::clamp(d.timeLineCount, 0, kMaxTimeLines)));
  Append(key, &d.timeLabelCount);
  Append(key, d.timeLabels, static_cast<size_t>(std::clamp(d.timeLabelCount, 0, kMaxTimeLabels)));
  Append(key, d.titleAnchors, 3);
  return true;
}

void TRendForm::KeepMinuteDrawn() {
  MinuteDrawn& kept = LastMinuteDrawn;
  kept.valid = MinuteDrawKey(kept.key);
  if (!kept.valid) return;
  const DaySeries s = SeriesOf(*MultiTrend.days[0], LeadBarsShown());
  for (int k = 0; k < 5; ++k) kept.series[k].assign(s.points[k], s.points[k] + s.counts[k]);
}

bool TRendForm::MinuteChangeArea(RECT& title, RECT& columns) {
  const MinuteDrawn& was = LastMinuteDrawn;
  if (!was.valid) return false;
  std::vector<unsigned char> key;
  key.reserve(was.key.size());
  if (!MinuteDrawKey(key) || key != was.key) return false;
  const DaySeries now = SeriesOf(*MultiTrend.days[0], LeadBarsShown());
  int left = INT32_MAX, right = INT32_MIN;
  for (int k = 0; k < 5; ++k) {
    const ChartPoint* p = now.points[k];
    const ChartPoint* q = was.series[k].data();
    const int n = now.counts[k], m = static_cast<int>(was.series[k].size());
    int first = 0;
    while (first < std::min(n, m) && std::memcmp(&p[first], &q[first], sizeof(ChartPoint)) == 0) ++first;
    if (first == n && first == m) continue;
    // More than the newest points is not a pushed minute's change.
    if (n - first > 2 || m - first > 2) return false;
    // A line's segments to and from a changed point, and the last one's flat end a pixel on.
    for (int i = std::max(first - 1, 0); i < n; ++i) left = std::min(left, p[i].x), right = std::max(right, p[i].x);
    for (int i = std::max(first - 1, 0); i < m; ++i) left = std::min(left, q[i].x), right = std::max(right, q[i].x);
  }
  // The title row with the quote's figures; its texts may reach below the row.
  title = {ChartRect.left, ChartRect.top, ChartRect.right, std::min<LONG>(ChartRect.bottom, ChartRect.top + 2 * kTrendTitleHeight)};
  columns = {std::max<LONG>(ChartRect.left, left - 1), ChartRect.top, std::min<LONG>(ChartRect.right, right + 2), ChartRect.bottom};
  if (left > right) columns.left = columns.right;
  return true;
}

// ---- Minute trend ------------------------------------------------------------------------------

void TRendForm::PaintMinuteTrend(const RECT* within) {
  if (!OffscreenBitmap) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  TrendCanvas canvas(HandleAllocated() ? Handle() : nullptr, OffscreenBitmap, ChartRect, within);
  MinuteMarksDrawn = false;
  StatusSpace = 0;
  HDC dc = canvas.dc;
  HPEN grid = canvas.grid, frame = canvas.frame, thick = canvas.thick;
  HFONT font16 = canvas.font16, font6 = canvas.font6, font7 = canvas.font7;

  const int u = std::max(GetPriceRoundUnit(Attr), 1);
  const double factor = ConvertedUnits ? ConvFactor : 1.0;
  const int n = static_cast<int>(MultiTrend.days.size());
  const bool volumePane = MultiTrend.GetPriceRatio() <= 0.9f;
  const int marketKind = market ? market->Info.marketKind : 0;
  const bool tickPages = info && market && !market->IsType10_40_120(info->typeIndex);
  const bool mainIndex = info && IsMainIndexCode(Attr.stk.market, info->code);
  const int volumeUnit = info && info->volumeUnit ? info->volumeUnit : 1;

  for (int l = 0; l < n; ++l) {
    _TickData& d = *MultiTrend.days[l];
    const bool first = l == 0, last = l == n - 1;
    const int decimals = ConvertedUnits ? ConvDecimals : d.decimals;
    const double divisor = d.priceDivisor ? d.priceDivisor : 1;

    if (d.isHistory) {
      IntRect col = MultiTrend.dayRects[l];
      if (first) col.left += MultiTrend.marginLeft;
      if (last) col.right -= MultiTrend.marginRight;
      FillWith(dc, {col.left, col.top + 2 * MultiTrend.titleHeight, col.right, d.priceRect.bottom}, Colour(61));
      FillWith(dc, {col.left, d.volumeRect.top + MultiTrend.titleHeight, col.right,
                    d.volumeRect.bottom - MultiTrend.marginBottom}, Colour(61));
    }

    // Price scale.
    SelectObject(dc, font6);
    char format[16], text[64];
    std::snprintf(format, sizeof format, "%%6.%df", decimals);
    for (int k = 0; k < d.priceLineCount; ++k) {
      const ScaleLine& s = d.priceLines[k];
      DrawLine(dc, s.x0, s.y0, s.x1 + 1, s.y1);
      const double value = s.value * factor * u / divisor;
      if (s.kind == kLineAbove) {
        SetTextColor(dc, Colour(21));
      } else if (s.kind == kLineReference) {
        DrawLine(dc, s.x0, s.y0 - 1, s.x1 + 1, s.y0 - 1);
        SetTextColor(dc, Colour(20));
      } else {
        SetTextColor(dc, Colour(19));
      }
      if (k == d.priceLineCount - 1 || !s.label) continue;
      if (first) {
        std::snprintf(text, sizeof text, format, value);
        Out(dc, s.x0 - 2 - TextSize(dc, text).cx, s.y0 - 5, text);
      }
      if (last) {
        std::snprintf(text, sizeof text, "%+-.2f%%", s.percent);
        Out(dc, s.x1 + 3, s.y0 - 5, text);
      }
    }
    SelectObject(dc, font16);

    // Pane borders.
    SelectObject(dc, frame);
    DrawLine(dc, d.priceTopLine.left, d.priceTopLine.top, d.priceTopLine.right, d.priceTopLine.bottom);
    SelectObject(dc, PaneCount == 1 ? frame : thick);
    DrawLine(dc, d.paneSplitLine.left, d.paneSplitLine.top, d.paneSplitLine.right, d.paneSplitLine.bottom);
    SelectObject(dc, grid);

    // Time lines: flagged lines alternate solid and dotted.
    int t = -1, b = -1;
    d.GetGridVerticalSpan(&t, &b);
    const int id = market ? market->Info.marketId : 0;
    bool solid = !(id == 2300 || id == 21004);
    HPEN dotted = CreatePen(PS_DOT, 1, Colour(12));
    for (int i = 0; i < d.timeLineCount; ++i) {
      const TimeGridLine& g = d.timeLines[i];
      const bool edge = i == 0 || i == d.timeLineCount - 1;
      auto draw = [&](HPEN pen) {
        SelectObject(dc, pen);
        DrawLine(dc, g.x0, g.y0, g.x0, g.y1 - 1);
        if (t != -1 && b != -1) DrawLine(dc, g.x0, t, g.x0, b);
        SelectObject(dc, grid);
      };
      if (g.flag) {
        draw(solid ? grid : dotted);
        solid = !solid;
      }
      if (edge) draw(grid);
      SelectObject(dc, frame);
      if (i == 0 && (d.dayPosition == 1 || d.dayPosition == 2)) DrawLine(dc, g.x0, g.y0, g.x0, b != -1 ? b : g.y1);
      if (i == d.timeLineCount - 1 && (d.dayPosition == 3 || d.dayPosition == 1)) {
        DrawLine(dc, g.x0, g.y0, g.x0, b != -1 ? b : g.y1);
        if (Panel1->Visible()) {
          if (Attr.property & 4)
            DrawLine(dc, ChartRect.left, ChartRect.top, ChartRect.left, ChartRect.bottom);
          else
            DrawLine(dc, ChartRect.right - 1, ChartRect.top, ChartRect.right - 1, ChartRect.bottom - 2);
        }
      }
      SelectObject(dc, grid);
    }
    DeleteObject(dotted);

    // Average (or lead-index) line, advance-decline bars, price line.
    const int leadBarSlot = d.FindBasisIndexOverlay(Attr);
    const int leadBarCount = leadBarSlot >= 0 ? d.GetOverlayRecordCount(leadBarSlot) : d.recordCount;
    MinuteClock clock;
    clock.start = GetSessionStartDateOfKey(STKMS::FromStkptr(Attr.stk), d.tradeDate);
    clock.fridayEx = market ? GetFridayExValue(*market) : 0;
    // The steps of missing minutes show while overlays share the axis.
    const MinuteClock* mainClock = HasOverlays() ? &clock : nullptr;
    if (d.avgLine && d.recordCount > 1) PaintSeries(dc, d.avgLine, d.recordCount, Colour(45), mainClock);
    if (d.avgLine && last && !d.isHistory && info && market && info->typeIndex == 0 &&
        (market->Info.marketId == 2300 || market->Info.marketId == 2310 || market->Info.marketId == 21004) &&
        std::strncmp(info->code + 2, "0401", 4) == 0) {
      PaintDeliveryMark(dc, d, u);
      MinuteMarksDrawn = true;
    }
    if (d.leadBars && (mainIndex || leadBarSlot >= 0) && leadBarCount > 1) {
      const int base = d.leadBars[0].y;
      HPEN fall = CreatePen(PS_SOLID, 1, Colour(19)), rise = CreatePen(PS_SOLID, 1, Colour(21));
      for (int i = 0; i < leadBarCount; ++i) {
        const ChartPoint& p = d.leadBars[i + 1];
        SelectObject(dc, p.y > base ? fall : rise);
        DrawLine(dc, p.x, base, p.x, p.y);
      }
      SelectObject(dc, grid);
      DeleteObject(fall);
      DeleteObject(rise);
    }
    PaintSeries(dc, d.points, d.recordCount, Colour(44), mainClock);
    if (HasOverlays())
      for (int slot = 0; slot < kOverlaySlots; ++slot)
        PaintSeries(dc, d.overlayPoints[slot], d.GetOverlayRecordCount(slot), Colour(6 + slot), &clock);
    if (last && !d.isHistory && !(Attr.property & 0x4000) && d.points && d.recordCount > 0) {
      PaintTradeMarks(dc, d, u);
      MinuteMarksDrawn = MinuteMarksDrawn || Orders[0].volume > 0 || Positions[0].volume > 0;
    }

    // Volume scale and bars.
    if (volumePane) {
      SelectObject(dc, font6);
      SetTextColor(dc, Colour(33));
      const bool oiLabels = (marketKind == 1 || marketKind == 5) && tickPages;
      const int oiRows = (Attr.property & 0x2000) ? d.volumeLineCount : d.volumeLineCount / 2;
      for (int k = 0; k < d.volumeLineCount; ++k) {
        const ScaleLine& s = d.volumeLines[k];
        if (k == d.volumeLineCount - 1) {
          SelectObject(dc, frame);
          DrawLine(dc, s.x0 - 1, s.y0, s.x1 + 1, s.y1);
          SelectObject(dc, grid);
          continue;
        }
        DrawLine(dc, s.x0, s.y0, s.x1 + 1, s.y1);
        if (!s.label) continue;
        if (first) {
          std::snprintf(text, sizeof text, "%-.0f", s.value / volumeUnit);
          Out(dc, s.x0 - 2 - TextSize(dc, text).cx, s.y0 - 5, text);
        }
        if (last) {
          if (oiLabels) {
            if (k > oiRows) continue;
            std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(s.openInterest));
            SetTextColor(dc, Colour(51));
            Out(dc, s.x1 + 2, s.y0 - 5, text);
            SetTextColor(dc, Colour(33));
          } else {
            std::snprintf(text, sizeof text, "%+-d%%", static_cast<int>(s.percent));
            Out(dc, s.x1 + 3, s.y0 - 5, text);
          }
        }
      }
      if (d.volumeBars) {
        HPEN plain = CreatePen(PS_SOLID, 1, Colour(33));
        HPEN rise = CreatePen(PS_SOLID, 1, Colour(21)), fall = CreatePen(PS_SOLID, 1, Colour(19));
        const bool coloured = (Attr.property & 0x1000) != 0;
        const int32_t ref = GetRefPriceOfStk(Attr.stk);
        for (int i = 0; i < d.recordCount; ++i) {
          const ChartPoint& bar = d.volumeBars[i];
          if (bar.y >= b - 2) continue;
          HPEN pen = plain;
          if (coloured && i > 0) {
            pen = d.points[i].value > d.points[i - 1].value ? rise : fall;
          } else if (coloured && d.isHistory) {
            const _TickData* prev = l > 0 ? MultiTrend.days[l - 1] : nullptr;
            if (prev && prev->points && prev->recordCount > 0)
              pen = prev->points[prev->recordCount - 1].rawPrice < d.points[0].rawPrice ? rise : fall;
          } else if (coloured) {
            const double p10 = std::pow(10.0, decimals);
            const double refShown = std::round(ref / divisor * p10) / p10;
            pen = d.points[0].value > refShown ? rise : fall;
          }
          SelectObject(dc, pen);
          DrawLine(dc, bar.x, b - 2, bar.x, bar.y);
        }
        SelectObject(dc, grid);
        DeleteObject(plain);
        DeleteObject(rise);
        DeleteObject(fall);
      }
    }

    // Time labels, or the date of each day.
    SelectObject(dc, font7);
    SetTextColor(dc, Colour(30));
    if (n == 1) {
      for (int i = 0; i < d.timeLabelCount; ++i)
        if (d.timeLabels[i].show) Out(dc, d.timeLabels[i].x, d.timeLabels[i].y, d.timeLabels[i].text);
    } else if (d.timeLabelCount > 0) {
      Out(dc, d.timeLabels[0].x + MultiTrend.labelWidth / 2, d.timeLabels[0].y, d.dateText);
    }
    if (volumePane) PaintSeries(dc, d.oiLine, d.recordCount, Colour(51), mainClock);
    SelectObject(dc, font16);

    // Title row of the first day.
    if (first && info) {
      char name[64];
      if (market && (market->IsOptionType(info->typeIndex) || market->IsType211(info->typeIndex)))
        std::snprintf(name, sizeof name, "%s", info->code);
      else
        std::snprintf(name, sizeof name, "%s(%s)", info->name, info->code);
      char title[96];
      int least = 106;
      if (n >= 2) {
        std::snprintf(title, sizeof title, "%s 最近%u日", name, static_cast<unsigned>(n));
        least = 160;
      } else if (d.isHistory) {
        std::snprintf(title, sizeof title, "%s %u年%u月%u日", name, static_cast<unsigned>(d.tradeDate.year),
                      static_cast<unsigned>(d.tradeDate.month), static_cast<unsigned>(d.tradeDate.day));
        least = 195;
      } else {
        std::snprintf(title, sizeof title, "%s", name);
      }
      SetTextColor(dc, Colour(30));
      Out(dc, d.titleAnchors[0].x, d.titleAnchors[0].y + 1, title);
      int x = d.titleAnchors[0].x + TextSize(dc, title).cx + 6;
      x = PaintBasis(dc, x, d.titleAnchors[0].y + 1);
      StatusLineX = std::max(x, least);
      StatusLineY = d.titleAnchors[0].y;
      DrawOverlayLegend(dc, StatusLineX, StatusLineY);
      DrawOverlayButton(dc);
      DrawOptionButton(dc);
      SelectObject(dc, font16);
      const int w = TextSize(dc, "分").cx;
      SetTextColor(dc, Colour(44));
      Out(dc, d.titleAnchors[1].x, d.titleAnchors[1].y, "分时走势");
      if (!mainIndex) {
        SetTextColor(dc, Colour(45));
        Out(dc, d.titleAnchors[1].x + 5 * w, d.titleAnchors[1].y, "均线");
      }
      if (volumePane) {
        SetTextColor(dc, Colour(33));
        Out(dc, d.titleAnchors[2].x, d.titleAnchors[2].y, "成交量");
        if ((marketKind == 1 || marketKind == 5) && tickPages) {
          SetTextColor(dc, Colour(51));
          Out(dc, d.titleAnchors[2].x + 4 * w, d.titleAnchors[2].y, marketKind == 5 ? "订货量" : "持仓量");
        }
      }
      DrawStatusLine(StatusLineX, dc);
    }
  }

  canvas.ReleaseTools();
  DrawLoadProgress(dc);
  CrossHairX = CrossHairY = 0;
}

// ---- Title row -------------------------------------------------------------------------------

void TRendForm::DrawLoadProgress(HDC dc) {
  if (LoadPercent == 100 || ChartRect.right - ChartRect.left < 4) return;
  const int width = ChartRect.right - ChartRect.left;
  FillWith(dc, {ChartRect.left, ChartRect.top, ChartRect.left + width * LoadPercent / 100,
                ChartRect.top + kTrendTitleHeight}, Colour(33));
  char text[16];
  std::snprintf(text, sizeof text, "%u%%", static_cast<unsigned>(LoadPercent));
  HFONT f = TableFont(16);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Colour(1));
  Out(dc, ChartRect.left + 2, ChartRect.top + 3, text);
  SelectObject(dc, old);
  DeleteObject(f);
}

void TRendForm::DrawStatusLine(int x, HDC given) {
  if (LoadPercent != 100 || Panel1->Visible()) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (!market) return;
  HDC dc = given ? given : GetDC(Handle());
  FillWith(dc, {x, 0, ClientWidth() - 1, kTrendTitleHeight}, Colour(1));
  HFONT f = TableFont(16);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  const REALDATA& q = market->RealData[Attr.stk.code];
  const double divisor = info->priceDivisor ? info->priceDivisor : 1;
  const int decimals = info->reserved1;
  const int32_t ref = GetRefPrice(info);
  char format[24], text[64];
  auto item = [&](const char* t, COLORREF c) {
    SetTextColor(dc, c);
    Out(dc, x, 3, t);
    x += TextSize(dc, t).cx + 8;
  };
  auto price = [&](int32_t v, bool withPercent) {
    if (v == 0) {
      std::snprintf(text, sizeof text, "---");
    } else if (withPercent && ref != 0) {
      std::snprintf(format, sizeof format, "%%.%df %%+.2f%%%%", decimals);
      std::snprintf(text, sizeof text, format, v / divisor, (v - ref) * 100.0 / ref);
    } else {
      std::snprintf(format, sizeof format, "%%.%df", decimals);
      std::snprintf(text, sizeof text, format, v / divisor);
    }
    item(text, ColorTable[ComparePriceColor(v, ref)]);
  };
  TickTime clock = q.updateTime;
  if (CReferMgr* refer = CReferMgr::Instance()) clock = refer->MarketToRefClock(Attr.stk.market, clock);
  const int hour = TickHour(clock) % 24, minute = TickMinute(clock), second = TickSecond(clock);
  std::snprintf(text, sizeof text, "[%02d:%02d:%02d] 最新:", hour, minute, second);
  item(text, Colour(30));
  price(q.last, true);
  item("今开:", Colour(30));
  price(q.open, false);
  item("最高:", Colour(30));
  price(q.high, false);
  item("最低:", Colour(30));
  price(q.low, false);
  const int type = market->Info.types[info->typeIndex].typeCode;
  item(type >= 100 && type <= 199 && type != 130 ? "昨结:" : "昨收:", Colour(30));
  if (ref == 0) {
    item("---", Colour(20));
  } else {
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    std::snprintf(text, sizeof text, format, ref / divisor);
    item(text, Colour(20));
  }
  SelectObject(dc, old);
  DeleteObject(f);
  DrawOverlayLegend(dc, x, StatusLineY);
  StatusSpace = x - ChartRect.left - 143;
  if (x < OverlayButtonRect.left)
    DrawOverlayButton(dc);
  else
    OverlayButtonRect = RECT{};
  if (x < OptionButtonRect.left)
    DrawOptionButton(dc);
  else
    OptionButtonRect = RECT{};
  if (!given) ReleaseDC(Handle(), dc);
}

// ---- Marks ---------------------------------------------------------------------------------

namespace {

HFONT MarkFont() {
  return CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0,
                     DEFAULT_QUALITY, FF_SWISS, "Tahoma");
}

// A dotted or solid line across the plotting width of the store.
void AcrossLine(HDC dc, const CMultiTrend& store, int y, int style, int width, COLORREF c) {
  HPEN pen = CreatePen(style, width, c);
  HGDIOBJ old = SelectObject(dc, pen);
  DrawLine(dc, store.frame.left + store.marginLeft + 1, y, store.frame.right - store.marginRight, y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Box(HDC dc, int left, int top, int right, int bottom, COLORREF pen, COLORREF fill) {
  HPEN p = CreatePen(PS_SOLID, 1, pen);
  HBRUSH b = CreateSolidBrush(fill);
  HGDIOBJ oldPen = SelectObject(dc, p), oldBrush = SelectObject(dc, b);
  Rectangle(dc, left, top, right, bottom);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(p);
  DeleteObject(b);
}

}  // namespace

void TRendForm::PaintDeliveryMark(HDC dc, _TickData& d, int u) {
  static const CommonCalculator calculator;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (!market) return;
  const int32_t v = calculator.ValueOrZero(market->RealData[Attr.stk.code].settle);
  if (v % 100 == 0) return;
  const int y = d.PriceToY((v + u * 5 / 10) / u);
  AcrossLine(dc, MultiTrend, y, PS_DOT, 1, Colour(45));
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v / static_cast<double>(info->priceDivisor ? info->priceDivisor : 1));
  const int h = TextSize(dc, text).cy;
  const int right = MultiTrend.frame.right - MultiTrend.marginRight;
  Box(dc, right, y - h - 3, MultiTrend.frame.right, y + h + 4, Colour(45), Colour(1));
  HFONT f = MarkFont();
  HGDIOBJ old = SelectObject(dc, f);
  SetTextColor(dc, Colour(45));
  Out(dc, right + 4, y, text);
  Out(dc, right + 4, y - h - 1, "交割(估)");
  SelectObject(dc, old);
  DeleteObject(f);
}

void TRendForm::PaintTradeMarks(HDC dc, _TickData& d, int u) {
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (!market) return;
  // Mark prices come in thousandths of a unit; the chart's raw prices are in the instrument's
  // own divisor.
  const double divisor = info->priceDivisor ? info->priceDivisor : 1;
  auto raw = [&](int32_t thousandths) { return static_cast<int32_t>(std::llround(thousandths * divisor / 1000.0)); };
  const RECT& pane = PaneRects[0];
  const int mid = (pane.left + pane.right) / 2;
  const bool toLeft = d.recordCount > 0 && d.points[d.recordCount - 1].x > mid;
  HFONT f = MarkFont();
  HGDIOBJ oldFont = SelectObject(dc, f);
  // Above the line when there is room under the title row, else below it.
  struct Placed {
    int x, top, bottom, textY;
  };
  auto place = [&](int y, int width) {
    const int x = toLeft ? pane.left + MultiTrend.marginLeft : pane.right - width - MultiTrend.marginRight - 7;
    if (y - pane.top - 18 > 15) return Placed{x, y - 16, y + 1, y - 15};
    return Placed{x, y, y + 16, y};
  };
  char format[48], label[64], profit[32];

  for (int i = 0; i < 4 && Orders[0].volume > 0; ++i) {
    const ChartOrderMark& o = Orders[i];
    if (o.volume <= 0) break;
    const int y = d.PriceToY((u * 5 / 10 + raw(o.price)) / u);
    AcrossLine(dc, MultiTrend, y, PS_DOT, 1, Colour(44));
    std::snprintf(format, sizeof format, "%%.%if %s%s%%i手", static_cast<int>(info->reserved1),
                  o.direction == '0' ? "买" : "卖",
                  o.offsetFlag == '3' ? "转今" : o.offsetFlag == '1' ? "转" : "订");
    std::snprintf(label, sizeof label, format, o.price * 0.001, o.volume);
    const int width = TextSize(dc, label).cx;
    const Placed b = place(y, width);
    Box(dc, b.x, b.top, b.x + width + 8, b.bottom, Colour(44), Colour(1));
    SetTextColor(dc, Colour(44));
    Out(dc, b.x + 4, b.textY, label);
  }

  const int32_t latest = market->RealData[Attr.stk.code].last;
  for (int i = 0; i < 4 && Positions[0].volume > 0; ++i) {
    const ChartPositionMark& p = Positions[i];
    if (p.volume <= 0) break;
    const int32_t price = raw(p.avgOpenPrice);
    const int y = d.PriceToY((u * 5 / 10 + price) / u);
    AcrossLine(dc, MultiTrend, y, PS_SOLID, 2, Colour(45));
    const double sign = p.side == '0' ? 1 : -1;
    const double value = latest != 0 ? (latest - price) * sign / divisor * p.volume * p.contractSize : 0;
    std::snprintf(profit, sizeof profit, "%s%.0f", value >= 0 ? "盈" : "亏", std::fabs(value));
    std::snprintf(format, sizeof format, "%%.%if %s%%i手", static_cast<int>(info->reserved1),
                  p.side == '0' ? "买" : "卖");
    std::snprintf(label, sizeof label, format, p.avgOpenPrice * 0.001, p.volume);
    const int labelWidth = TextSize(dc, label).cx;
    const int width = labelWidth + TextSize(dc, profit).cx;
    const Placed b = place(y, width);
    Box(dc, b.x, b.top, b.x + width + 8, b.bottom, Colour(45), Colour(1));
    SetTextColor(dc, Colour(45));
    Out(dc, b.x + 4, b.textY, label);
    SetTextColor(dc, value >= 0 ? Colour(3) : Colour(2));
    Out(dc, b.x + labelWidth + 4, b.textY, profit);
  }
  SelectObject(dc, oldFont);
  DeleteObject(f);
}

int TRendForm::PaintBasis(HDC dc, int x, int y) {
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (!market || info->typeIndex != 0) return x;
  if (market->Info.marketId != 2300 && market->Info.marketId != 21004) return x;
  const STKINFO* index = FindStkInMarket("000300", 0);
  const TMarketData* indexMarket = index ? GetMarketData(0) : nullptr;
  if (!indexMarket) return x;
  const double F = market->RealData[Attr.stk.code].last / static_cast<double>(info->priceDivisor ? info->priceDivisor : 1);
  const double indexDivisor = index->priceDivisor ? index->priceDivisor : 1;
  double I = indexMarket->RealData[index->codeIndex].last / indexDivisor;
  if (I == 0 && F != 0) {
    const int32_t ref = GetRefPrice(index);
    if (ref != 0) I = ref / indexDivisor;
  }
  const double basis = I - F;
  SetTextColor(dc, Colour(30));
  Out(dc, x, y, "基差: ");
  x += TextSize(dc, "基差: ").cx + 1;
  char format[16], text[32];
  if (I != 0 || F != 0) {
    std::snprintf(format, sizeof format, "%%.%df", static_cast<int>(info->reserved1));
    std::snprintf(text, sizeof text, format, basis);
  } else {
    std::snprintf(text, sizeof text, "---");
  }
  SetTextColor(dc, basis > 0 ? Colour(21) : Colour(19));
  Out(dc, x, y, text);
  return x + TextSize(dc, text).cx + 6;
}
