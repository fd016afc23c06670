// The K-line view's drawing: the chart into its bitmap (frame, title, time strip, every pane's
// scale and series, the pane title lines), then the composition onto the window.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/chart/chart_utils.h"
#include "client/chart/kline_scale.h"
#include "client/chart/tech_form.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/formula/index_params.h"
#include "client/formula/indicator_def.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

namespace {

HFONT MakeEntryFont(int entry) {
  const FontEntry& f = FontTable[entry - 1];
  return CreateFontA(-f.height, 0, 0, 0, (f.flags & 1) ? FW_BOLD : FW_NORMAL, (f.flags & 2) != 0,
                     (f.flags & 4) != 0, (f.flags & 8) != 0, DEFAULT_CHARSET, 0, 0, 0, 0, f.faceName);
}

COLORREF Colour(int entry) { return ColorTable[entry - 1]; }

bool IsDarkColour(COLORREF c) {
  return GetRValue(c) * 299 + GetGValue(c) * 587 + GetBValue(c) * 114 < 127001;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

int TextWidth(HDC dc, const char* text) {
  SIZE s{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
  return s.cx;
}

void PutText(HDC dc, int x, int y, const char* text, COLORREF colour) {
  SetTextColor(dc, colour);
  TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

// The name an output shows: "MA_N1_" with N1 = 5 reads "MA5"; refersParam says it named one.
std::string OutputLabel(const CQxIndex& indicator, const char* name, bool* refersParam) {
  *refersParam = false;
  const char* first = std::strchr(name, '_');
  if (!first) return name;
  const char* second = std::strchr(first + 1, '_');
  if (!second) return name;
  const std::string param(first + 1, second);
  for (uint32_t i = 0; i < indicator.paramCount; ++i) {
    if (strcasecmp(indicator.params[i].name, param.c_str()) != 0) continue;
    *refersParam = true;
    char value[32];
    std::snprintf(value, sizeof value, "%.0f", indicator.params[i].value + 0.1);
    return std::string(name, first) + value;
  }
  return name;
}

bool TitleDrawStyle(uint8_t kind) { return !(kind >= 4 && kind <= 7) && kind < 12; }

}  // namespace

RECT CrossValueLabelRect(int x, int y, SIZE text, int plotLeft, int plotRight) {
  const int width = text.cx + 4;
  RECT r{plotRight - width, y - text.cy - 4, plotRight, y};
  if (x >= r.left) {
    r.left = plotLeft;
    r.right = plotLeft + width;
  }
  return r;
}

std::string CrossTimeLabelText(uint32_t t, bool minutePeriod) {
  static const char* const kWeekdays[7] = {"日", "一", "二", "三", "四", "五", "六"};
  char text[48];
  if (minutePeriod) {
    std::snprintf(text, sizeof text, "%02u-%02u %02u:%02u", unsigned(PackedMonth(t)),
                  unsigned(PackedDay(t)), unsigned(PackedHour(t)), unsigned(PackedMinute(t)));
  } else {
    PackedTime day = t;
    const int weekday = PackedDayOfWeek(day);
    std::snprintf(text, sizeof text, "%u-%02u-%02u(%s)", unsigned(PackedYear(t)),
                  unsigned(PackedMonth(t)), unsigned(PackedDay(t)),
                  weekday >= 0 && weekday < 7 ? kWeekdays[weekday] : "");
  }
  return text;
}

void TTechForm::DrawCrossLabels(HDC dc) {
  const POINT p = CrossHairPoint;
  const RECT cr = ChartRect;
  if (!CrossHairOn || p.x < Layout.PlotLeft() || p.x > Layout.PlotRight() ||
      p.y < cr.top + kKLineTitleBand || p.y > cr.bottom - kKLineTimeStrip)
    return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const bool dark = IsDarkColour(Colour(1));
  const COLORREF fill = dark ? 0xFF6100 : 0xFFFFFF, ink = dark ? 0xFFFFFF : 0xFF6100;
  HFONT font = MakeEntryFont(10);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  HBRUSH brush = CreateSolidBrush(fill);
  HBRUSH frame = CreateSolidBrush(ink);
  const auto label = [&](const RECT& r, const char* text) {
    FillRect(dc, &r, brush);
    FrameRect(dc, &r, frame);
    PutText(dc, r.left + 2, r.top + 2, text, ink);
  };
  const int panes = static_cast<int>(Attr.indicatorCount);
  for (int k = 0; k < panes; ++k) {
    if (p.y < Layout.paneRects[k].top + kKLinePaneTitle || p.y >= Layout.paneRects[k].bottom) continue;
    const bool reversed = AxisReversed && (k == 0 || KLineReverseSub);
    const double value = Layout.ValueAtRow(k, p.y, reversed) * (k == 0 ? ConvFactor : 1);
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", info ? int(info->reserved1) : 2, value);
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    label(CrossValueLabelRect(p.x, p.y, size, Layout.PlotLeft(), Layout.PlotRight()), text);
    break;
  }
  const int slot = Series.cursorBar >= 0 && Series.cursorBar < Series.timeAxisCount
                       ? Series.cursorBar
                       : SlotUnder(MousePoint.x);
  if (slot >= 0 && Series.timeAxis) {
    // Minute bars carry the market's clock; the label shows the reference zone's.
    uint32_t t = Series.timeAxis[slot];
    const bool minutes = IsMinutePeriod(Series.cycle);
    if (minutes)
      if (CReferMgr* zones = CReferMgr::Instance()) t = zones->MarketToRefTime(Attr.stk.market, t);
    const std::string text = CrossTimeLabelText(t, minutes);
    SIZE size{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
    RECT r{p.x, cr.bottom - kKLineTimeStrip, p.x + size.cx + 4, cr.bottom - kKLineTimeStrip + size.cy + 4};
    if (r.right > Layout.PlotRight()) {
      const int shift = r.right - Layout.PlotRight();
      r.left -= shift;
      r.right -= shift;
    }
    label(r, text.c_str());
  }
  DeleteObject(brush);
  DeleteObject(frame);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void TTechForm::DrawQuoteStrip(HDC dc) {
  QuoteStripWidth = 0;
  if (LoadProgress != 100 || Panel1->Visible()) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  TMarketData* market = Attr.stk.market < MarketCount ? MarketTable[Attr.stk.market] : nullptr;
  if (!info || !market || !market->RealData) return;
  const REALDATA& q = market->RealData[Attr.stk.code];
  const int left = ChartRect.left + 180;
  RECT band{left, 3, ClientWidth() - 1, kKLineTitleBand};
  if (band.right <= band.left) return;
  HBRUSH fill = CreateSolidBrush(Colour(1));
  FillRect(dc, &band, fill);
  DeleteObject(fill);
  HFONT font = MakeEntryFont(16);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const int decimals = info->reserved1;
  const double divisor = info->priceDivisor ? info->priceDivisor : 1.0;
  const int ref = GetRefPrice(info);
  int x = left;
  const auto caption = [&](const char* text) {
    PutText(dc, x, 3, text, Colour(30));
    x += TextWidth(dc, text);
  };
  const auto value = [&](const char* text, int colourIndex) {
    PutText(dc, x, 3, text, ColorTable[colourIndex]);
    x += TextWidth(dc, text) + 8;
  };
  const auto price = [&](int v) {
    char text[32];
    if (v == 0)
      std::snprintf(text, sizeof text, "---");
    else
      std::snprintf(text, sizeof text, "%.*f", decimals, v / divisor);
    value(text, ComparePriceColor(v, ref));
  };
  TickTime clock = q.updateTime;
  if (CReferMgr* zones = CReferMgr::Instance()) clock = zones->MarketToRefClock(Attr.stk.market, clock);
  char text[64];
  std::snprintf(text, sizeof text, "[%02d:%02d:%02d] 最新:", TickHour(clock), TickMinute(clock),
                TickSecond(clock));
  caption(text);
  if (q.last != 0 && ref != 0)
    std::snprintf(text, sizeof text, "%.*f %+.2f%%", decimals, q.last / divisor,
                  (q.last - ref) * 100.0 / ref);
  else if (q.last != 0)
    std::snprintf(text, sizeof text, "%.*f", decimals, q.last / divisor);
  else
    std::snprintf(text, sizeof text, "---");
  value(text, ComparePriceColor(q.last, ref));
  caption("今开:");
  price(q.open);
  caption("最高:");
  price(q.high);
  caption("最低:");
  price(q.low);
  const MKTTYPE* type = market->GetTypeEntry(info);
  const bool settles = (type && type->typeCode == 131) || market->Info.marketKind == 1;
  caption(settles ? "昨结:" : "昨收:");
  std::snprintf(text, sizeof text, "%.*f", decimals, ref / divisor);
  value(text, 19);
  QuoteStripWidth = x - left;
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void TTechForm::DrawChart() {
  if (!ChartBitmap.bitmap || !HandleAllocated()) return;
  HDC window = GetDC(Handle());
  HDC dc = CreateCompatibleDC(window);
  ReleaseDC(Handle(), window);
  HGDIOBJ oldBitmap = ChartBitmap.SelectInto(dc);
  const RECT cr = ChartRect;
  HBRUSH background = CreateSolidBrush(Colour(1));
  FillRect(dc, &cr, background);
  DeleteObject(background);
  const STKINFO* info = GetStkInfo(Attr.stk);
  if (!info) {
    ChartBitmap.Deselect(oldBitmap);
    DeleteDC(dc);
    return;
  }
  SetBkMode(dc, TRANSPARENT);
  const int panes = static_cast<int>(Attr.indicatorCount);
  const int strip = Layout.StripWidth();

  // Frame lines.
  HPEN framePen = CreatePen(PS_SOLID, 1, Colour(14));
  HGDIOBJ oldPen = SelectObject(dc, framePen);
  Line(dc, cr.left, cr.top + kKLineTitleBand, cr.right, cr.top + kKLineTitleBand);
  Line(dc, cr.left, cr.bottom - kKLineTimeStrip, cr.right, cr.bottom - kKLineTimeStrip);
  if (strip) {
    const int x = Layout.StripOnRight() ? cr.right - strip : cr.left + strip;
    Line(dc, x, cr.top + kKLineTitleBand, x, cr.bottom);
  }
  for (int k = 0; k + 1 < panes; ++k)
    Line(dc, cr.left, Layout.paneRects[k].bottom, cr.right, Layout.paneRects[k].bottom);
  SelectObject(dc, oldPen);
  DeleteObject(framePen);

  // Title and period name.
  HFONT titleFont = MakeEntryFont(16);
  HGDIOBJ oldFont = SelectObject(dc, titleFont);
  char period[32], title[128];
  KLinePeriodName(Series.cycle, Series.cycleN, period, sizeof period);
  char code[24] = {}, name[24] = {};
  std::memcpy(code, info->code, sizeof info->code);
  std::memcpy(name, info->name, sizeof info->name);
  const char* adjust = Series.exRights == ExRightsMode::kForward    ? "前复权"
                       : Series.exRights == ExRightsMode::kBackward ? "后复权"
                                                                    : nullptr;
  if (adjust)
    std::snprintf(title, sizeof title, "%s(%s)<%s %s>", name, code, period, adjust);
  else
    std::snprintf(title, sizeof title, "%s(%s)<%s>", name, code, period);
  PutText(dc, cr.left + 2, 3, title, Colour(30));
  HFONT smallFont = MakeEntryFont(7);
  SelectObject(dc, smallFont);
  if (strip) {
    const int y = cr.bottom - kKLineTimeStrip + 2;
    if (Layout.StripOnRight())
      PutText(dc, cr.right - strip + 4, y, period, Colour(30));
    else
      PutText(dc, cr.left + strip - TextWidth(dc, period) - 4, y, period, Colour(30));
  }

  if (Series.timeAxisCount > 0 && Series.timeAxis) {
    const uint32_t first = Layout.GetFirstVisibleBar(Series.timeAxisCount, Series.firstBar);
    const uint32_t visible = Layout.GetVisibleBarCount(Series.timeAxisCount, Series.firstBar);
    const uint32_t slots = static_cast<uint32_t>(Series.timeAxisCount);
    const uint32_t bars = static_cast<uint32_t>(std::max(Series.barCount, 0));
    const BarPitch pitch = BarPitchTable[ClampZoomLevel(Layout.zoomLevel)];
    const int kind = SeriesKind();
    const int per = static_cast<int>(SeriesPeriod());

    // Time strip.
    const auto labels = BuildTimeStripLabels(
        Layout, Series.timeAxis, Series.timeAxisCount, Series.firstBar, Series.cycle,
        [](uint32_t t) { return t; }, [dc](const std::string& s) { return TextWidth(dc, s.c_str()); });
    for (const TimeStripLabel& l : labels) PutText(dc, l.left, l.top, l.text.c_str(), Colour(30));

    // Background drawing calls of every pane first.
    for (int k = 0; k < panes; ++k)
      if (PaneIndex[k] && (k > 0 || !IsArbitrageList(Overlays)))
        CQxIndex::DrawBackgrounds(PaneIndex[k], dc, Series.formulaCode, kind, per, info,
                                  Layout.DrawRect(k), first, visible, Series.timeAxis, slots,
                                  Series.bars, bars, true);

    // Main chart: overlays under the main series.
    CQxIndex* main = PaneIndex[0];
    MeasureMainRange(Layout, main, Series, Overlays, AxisReversed);
    const ValueRange r0 = Layout.paneRanges[0];
    if (main) {
      CQxIndex::DrawValueAxis(main, ChartBitmap, Layout.DrawRect(0), Layout.AxisRect(0),
                              r0.minimum, r0.maximum, PercentBase(Layout, main, Series, Overlays),
                              AxisKind == 1, !Layout.StripOnRight(), AxisReversed, ConvFactor);
      if (!IsArbitrageList(Overlays)) {
        for (COverlappedStock* e = Overlays; e; e = e->next) {
          if (!e->indicator || !e->indicator->name[0] || !e->indicator->computedCount) continue;
          int n = 0;
          const KLINEREC* leg = KLineSeries::AgentBars(e->agentA, &n);
          CQxIndex::Draw(e->indicator, ChartBitmap, Layout.DrawRect(0), first, visible,
                         Series.timeAxis, slots, leg, static_cast<uint32_t>(std::max(n, 0)),
                         pitch.width, pitch.gap, r0.minimum, r0.maximum, AxisReversed, 1, true,
                         AntiAlias != 0, nullptr, 0, nullptr, 0, 0);
        }
      }
      const double divisor = info->priceDivisor ? info->priceDivisor : 1.0;
      const REALDATA* real = nullptr;
      if (Attr.stk.market < MarketCount && MarketTable[Attr.stk.market] &&
          MarketTable[Attr.stk.market]->RealData)
        real = &MarketTable[Attr.stk.market]->RealData[Attr.stk.code];
      const double last = real ? real->last / divisor : 0;
      CQxIndex::Draw(main, ChartBitmap, Layout.DrawRect(0), first, visible, Series.timeAxis,
                     slots, Series.bars, bars, pitch.width, pitch.gap, r0.minimum, r0.maximum,
                     AxisReversed, ConvFactor, true, AntiAlias != 0, Positions, 4, Orders, 4, last);
    }
    // Sub charts, reversed with the main chart when the shared setting says so.
    const bool subReversed = AxisReversed && KLineReverseSub;
    for (int k = 1; k < panes; ++k) {
      CQxIndex* chain = PaneIndex[k];
      if (!chain || !chain->computedCount) {
        Layout.paneRanges[k] = ValueRange{0, 0.0001};
        continue;
      }
      MeasureSubRange(Layout, k, chain, Series, subReversed);
      const ValueRange rk = Layout.paneRanges[k];
      CQxIndex::DrawValueAxis(chain, ChartBitmap, Layout.DrawRect(k), Layout.AxisRect(k),
                              rk.minimum, rk.maximum, rk.minimum, 0, !Layout.StripOnRight(),
                              subReversed, 1);
      CQxIndex::Draw(chain, ChartBitmap, Layout.DrawRect(k), first, visible, Series.timeAxis,
                     slots, Series.bars, bars, pitch.width, pitch.gap, rk.minimum, rk.maximum,
                     subReversed, 1, true, AntiAlias != 0, nullptr, 0, nullptr, 0, 0);
    }
  }
  SelectObject(dc, oldFont);
  DeleteObject(titleFont);
  DeleteObject(smallFont);
  DrawQuoteStrip(dc);
  DrawPaneTitles(dc);
  ChartBitmap.Deselect(oldBitmap);
  DeleteDC(dc);
}

void TTechForm::DrawPaneTitles(HDC dc) {
  HFONT font = MakeEntryFont(10);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const int panes = static_cast<int>(Attr.indicatorCount);
  // The newest slot unless the cursor names one.
  int slot = Series.cursorBar;
  if (slot < 0 || slot >= Series.timeAxisCount) slot = Series.timeAxisCount - 1;
  int bar = -1;
  if (slot >= 0 && Series.timeAxis)
    bar = FindBarIndex(Series.bars, Series.barCount, Series.timeAxis[slot]);
  HBRUSH background = CreateSolidBrush(Colour(1));
  for (int k = Overlays ? 1 : 0; k < panes; ++k) {
    RECT row{Layout.PlotLeft() + 2, Layout.paneRects[k].top + 3, Layout.PlotRight() - 1,
             Layout.paneRects[k].top + kKLinePaneTitle};
    FillRect(dc, &row, background);
    int x = row.left;
    for (CQxIndex* p = PaneIndex[k]; p; p = p->next) {
      p->titleRect = IndexRect{};
      if (x >= row.right) break;
      bool suppress = false;
      for (CQxIndexVariable* v = p->outputs; v && !suppress; v = v->next) {
        bool refers = false;
        if ((v->flags & kVarDrawn) && v->name[0]) OutputLabel(*p, v->name, &refers);
        suppress = refers;
      }
      const int start = x;
      if (!suppress) {
        std::string head = p->name;
        if (p->paramCount) {
          head += "(";
          for (uint32_t i = 0; i < p->paramCount; ++i) {
            char value[32];
            std::snprintf(value, sizeof value, "%.0f,", p->params[i].value);
            head += value;
          }
          head.back() = ')';
        }
        PutText(dc, x, row.top, head.c_str(), Colour(13));
        x += TextWidth(dc, head.c_str()) + 5;
      }
      for (CQxIndexVariable* v = p->outputs; v && x < row.right; v = v->next) {
        if (!(v->flags & kVarDrawn) || !TitleDrawStyle(v->kind)) continue;
        const double factor = k == 0 ? ConvFactor : 1;
        const double value =
            bar >= 0 && static_cast<uint32_t>(bar) < p->computedCount ? v->GetValue(bar) * factor : 0;
        const int decimals = std::clamp(v->precision, 0, 6);
        char text[96];
        bool refers = false;
        const std::string label = v->name[0] ? OutputLabel(*p, v->name, &refers) : std::string();
        if (!label.empty())
          std::snprintf(text, sizeof text, "%s:%.*f ", label.c_str(), decimals, value);
        else
          std::snprintf(text, sizeof text, "%.*f ", decimals, value);
        const bool own = v->kind == kPlotLine || v->kind == kPlotCircleDot || v->kind == kPlotInternal;
        PutText(dc, x, row.top, text, own ? v->ResolvedColor() : Colour(13));
        x += TextWidth(dc, text);
      }
      p->titleRect = IndexRect{start, row.top, x, row.bottom};
      x += 4;
    }
  }
  DeleteObject(background);
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void TTechForm::SetLoadProgress(int percent) {
  if (percent == LoadProgress) return;
  LoadProgress = percent;
  if (percent != 100) Repaint(1);
}

void TTechForm::ComposeOnto(HDC target) {
  if (!ChartBitmap.bitmap) return;
  const int w = ChartRect.right, h = ChartRect.bottom;
  HDC source = CreateCompatibleDC(target);
  HGDIOBJ oldSource = ChartBitmap.SelectInto(source);
  HDC temp = CreateCompatibleDC(target);
  HBITMAP tempBitmap = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ oldTemp = SelectObject(temp, tempBitmap);
  BitBlt(temp, 0, 0, w, h, source, 0, 0, SRCCOPY);
  ChartBitmap.Deselect(oldSource);
  DeleteDC(source);
  // The selected sub chart's value strip.
  const int strip = Layout.StripWidth();
  if (SelectedPane > 0 && SelectedPane < static_cast<int>(Attr.indicatorCount) && strip) {
    const RECT p = Layout.paneRects[SelectedPane];
    RECT frame = Layout.StripOnRight() ? RECT{p.right - strip + 1, p.top + 1, p.right - 1, p.bottom}
                                       : RECT{p.left, p.top + 1, p.left + strip, p.bottom};
    HBRUSH brush = CreateSolidBrush(Colour(15));
    FrameRect(temp, &frame, brush);
    DeleteObject(brush);
  }
  DrawCrossLines(temp);
  DrawCrossLabels(temp);
  if (LoadProgress != 100 && ChartRect.right - ChartRect.left >= 4) {
    RECT bar{ChartRect.left, ChartRect.top,
             ChartRect.left + (ChartRect.right - ChartRect.left) * LoadProgress / 100,
             ChartRect.top + kKLineTitleBand};
    HBRUSH brush = CreateSolidBrush(Colour(33));
    FillRect(temp, &bar, brush);
    DeleteObject(brush);
    HFONT font = MakeEntryFont(16);
    HGDIOBJ old = SelectObject(temp, font);
    SetBkMode(temp, TRANSPARENT);
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", static_cast<unsigned>(LoadProgress));
    PutText(temp, ChartRect.left + 2, ChartRect.top + 3, text, Colour(1));
    SelectObject(temp, old);
    DeleteObject(font);
  }
  BitBlt(target, ChartRect.left, ChartRect.top, w - ChartRect.left, h - ChartRect.top, temp,
         ChartRect.left, ChartRect.top, SRCCOPY);
  SelectObject(temp, oldTemp);
  DeleteObject(tempBitmap);
  DeleteDC(temp);
}

void TTechForm::Repaint(int flag) {
  if (!HandleAllocated()) return;
  if (flag == 0) {
    InvalidateRect(Handle(), nullptr, FALSE);
    return;
  }
  HDC dc = GetDC(Handle());
  ComposeOnto(dc);
  ReleaseDC(Handle(), dc);
}

void TTechForm::FormPaint(TObject* Sender) {
  TDrawView::FormPaint(Sender);
  ComposeOnto(Canvas()->Handle());
}
