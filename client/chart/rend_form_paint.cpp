// The intraday view's painting: the redraw entry point, the layout of the days and the minute
// trend of one or several days with its volume pane and title row, into the off-screen bitmap.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/chart/rend_form.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/refer_mgr.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"

namespace {

HFONT TableFont(int number) {
  const FontEntry& f = FontTable[number - 1];
  return CreateFontA(-f.height, 0, 0, 0, (f.flags & 1) ? 700 : 400, (f.flags & 2) != 0,
                     (f.flags & 4) != 0, (f.flags & 8) != 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, 0,
                     DEFAULT_QUALITY, FF_SWISS, f.faceName);
}

COLORREF Colour(int number) { return ColorTable[number - 1]; }

SIZE TextSize(HDC dc, const char* text) {
  SIZE s{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
  return s;
}

SIZE MeasureIn(HDC dc, int font, const char* text) {
  HFONT f = TableFont(font);
  HGDIOBJ old = SelectObject(dc, f);
  const SIZE s = TextSize(dc, text);
  SelectObject(dc, old);
  DeleteObject(f);
  return s;
}

void Out(HDC dc, int x, int y, const char* text) {
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void FillWith(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

// A series as a line: one point as a pixel; a last flat segment ends one pixel further.
void PaintSeries(HDC dc, const ChartPoint* p, int n, COLORREF colour) {
  if (!p || n <= 0) return;
  if (n == 1) {
    SetPixel(dc, p[0].x, p[0].y, colour);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, p[0].x, p[0].y, nullptr);
  for (int i = 1; i < n; ++i) {
    if (i == n - 1 && p[i - 1].y == p[i].y)
      LineTo(dc, p[i].x + 1, p[i].y);
    else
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

int TRendForm::RedrawAll(bool) {
  // The tick pages and the tick trend paint through their own painters; the minute trend is
  // the view's picture otherwise.
  if (ModeBits != 0 || SplitLineShown) return 1;
  MultiTrend.ClearOverlays();
  if (TrendAgent >= 0) ReloadToday();
  if (!LayoutTrend()) return 0;
  PaintMinuteTrend();
  TrendFormPaint(this);
  return 1;
}

// ---- Minute trend ------------------------------------------------------------------------------

void TRendForm::PaintMinuteTrend() {
  if (!OffscreenBitmap) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  HDC window = GetDC(HandleAllocated() ? Handle() : nullptr);
  HDC dc = CreateCompatibleDC(window);
  ReleaseDC(HandleAllocated() ? Handle() : nullptr, window);
  HGDIOBJ oldBitmap = SelectObject(dc, OffscreenBitmap);
  FillWith(dc, ChartRect, Colour(1));
  StatusSpace = 0;
  SetBkMode(dc, TRANSPARENT);
  HPEN grid = CreatePen(PS_SOLID, 1, Colour(12));
  HPEN frame = CreatePen(PS_SOLID, 1, Colour(14));
  HPEN thick = CreatePen(PS_SOLID, 2, Colour(14));
  HGDIOBJ oldPen = SelectObject(dc, grid);
  HFONT font16 = TableFont(16), font6 = TableFont(6), font7 = TableFont(7);
  HGDIOBJ oldFont = SelectObject(dc, font16);
  SetTextColor(dc, Colour(21));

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
      Line(dc, s.x0, s.y0, s.x1 + 1, s.y1);
      const double value = s.value * factor * u / divisor;
      if (s.kind == kLineAbove) {
        SetTextColor(dc, Colour(21));
      } else if (s.kind == kLineReference) {
        Line(dc, s.x0, s.y0 - 1, s.x1 + 1, s.y0 - 1);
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
    Line(dc, d.priceTopLine.left, d.priceTopLine.top, d.priceTopLine.right, d.priceTopLine.bottom);
    SelectObject(dc, PaneCount == 1 ? frame : thick);
    Line(dc, d.paneSplitLine.left, d.paneSplitLine.top, d.paneSplitLine.right, d.paneSplitLine.bottom);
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
        Line(dc, g.x0, g.y0, g.x0, g.y1 - 1);
        if (t != -1 && b != -1) Line(dc, g.x0, t, g.x0, b);
        SelectObject(dc, grid);
      };
      if (g.flag) {
        draw(solid ? grid : dotted);
        solid = !solid;
      }
      if (edge) draw(grid);
      SelectObject(dc, frame);
      if (i == 0 && (d.dayPosition == 1 || d.dayPosition == 2)) Line(dc, g.x0, g.y0, g.x0, b != -1 ? b : g.y1);
      if (i == d.timeLineCount - 1 && (d.dayPosition == 3 || d.dayPosition == 1)) {
        Line(dc, g.x0, g.y0, g.x0, b != -1 ? b : g.y1);
        if (Panel1->Visible()) {
          if (Attr.property & 4)
            Line(dc, ChartRect.left, ChartRect.top, ChartRect.left, ChartRect.bottom);
          else
            Line(dc, ChartRect.right - 1, ChartRect.top, ChartRect.right - 1, ChartRect.bottom - 2);
        }
      }
      SelectObject(dc, grid);
    }
    DeleteObject(dotted);

    // Average (or lead-index) line, advance-decline bars, price line.
    if (d.avgLine && d.recordCount > 1) PaintSeries(dc, d.avgLine, d.recordCount, Colour(45));
    if (d.leadBars && mainIndex && d.recordCount > 1) {
      const int base = d.leadBars[0].y;
      HPEN fall = CreatePen(PS_SOLID, 1, Colour(19)), rise = CreatePen(PS_SOLID, 1, Colour(21));
      for (int i = 0; i < d.recordCount; ++i) {
        const ChartPoint& p = d.leadBars[i + 1];
        SelectObject(dc, p.y > base ? fall : rise);
        Line(dc, p.x, base, p.x, p.y);
      }
      SelectObject(dc, grid);
      DeleteObject(fall);
      DeleteObject(rise);
    }
    PaintSeries(dc, d.points, d.recordCount, Colour(44));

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
          Line(dc, s.x0 - 1, s.y0, s.x1 + 1, s.y1);
          SelectObject(dc, grid);
          continue;
        }
        Line(dc, s.x0, s.y0, s.x1 + 1, s.y1);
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
          Line(dc, bar.x, b - 2, bar.x, bar.y);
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
    if (volumePane) PaintSeries(dc, d.oiLine, d.recordCount, Colour(51));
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
      const int x = d.titleAnchors[0].x + TextSize(dc, title).cx + 6;
      StatusLineX = std::max(x, least);
      StatusLineY = d.titleAnchors[0].y;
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

  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  DeleteObject(font16);
  DeleteObject(font6);
  DeleteObject(font7);
  DeleteObject(grid);
  DeleteObject(frame);
  DeleteObject(thick);
  DrawLoadProgress(dc);
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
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
  StatusSpace = x - ChartRect.left - 143;
  SelectObject(dc, old);
  DeleteObject(f);
  if (!given) ReleaseDC(Handle(), dc);
}
