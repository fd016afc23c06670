// The K-line view's drawing: the chart into its bitmap (frame, title, time strip, every pane's
// scale and series, the pane title lines), then the composition onto the window.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/foundation/chart_utils.h"
#include "client/chart/kline_scale.h"
#include "client/chart/kline_text.h"
#include "client/chart/spiral_calendar.h"
#include "client/chart/tech_form.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/formula/index_params.h"
#include "client/formula/indicator_def.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/chart/kline_overlay.h"
#include "client/formula/index_params.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "platform/win32/gdi.h"
#include "platform/win32/gdi_shapes.h"
#include "platform/win32/gdi_window.h"
#include "platform/win32/window.h"

namespace {

HFONT MakeEntryFont(int entry, bool underline = false) {
  const FontEntry& f = FontTable[entry - 1];
  return CreateFontA(-f.height, 0, 0, 0, (f.flags & 1) ? FW_BOLD : FW_NORMAL, (f.flags & 2) != 0,
                     underline || (f.flags & 4) != 0, (f.flags & 8) != 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                     f.faceName);
}

// The font of a font-table entry, made once and kept while the entry stays as it was: a pushed
// quote's redraw writes its texts without resolving new fonts. Not to be deleted by the caller.
HFONT EntryFont(int entry, bool underline = false) {
  struct Kept {
    FontEntry made;
    HFONT font;
  };
  static Kept kept[kFontTableSize][2] = {};
  Kept& k = kept[entry - 1][underline ? 1 : 0];
  const FontEntry& f = FontTable[entry - 1];
  if (k.font && std::memcmp(&k.made, &f, sizeof f) == 0) return k.font;
  if (k.font) DeleteObject(k.font);
  k = Kept{f, MakeEntryFont(entry, underline)};
  return k.font;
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
  HFONT font = EntryFont(10);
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
    const bool converted = k == 0 && ConvertedUnits;
    const double value = Layout.ValueAtRow(k, p.y, reversed) * (converted ? ConvFactor : 1);
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", converted ? ConvDecimals : info ? int(info->reserved1) : 2,
                  value);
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
}

void TTechForm::DrawQuoteStrip(HDC dc) {
  DrawQuoteValues(dc);
  DrawTitleLinks(dc);
}

void TTechForm::DrawTitleLinks(HDC dc) {
  OverlayButtonRect = OptionButtonRect = RECT{};
  if (!GetStkInfo(Attr.stk)) return;
  CalcCenter* center = CalcCenter::GetInstance();
  const auto* options = center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
  const bool underlying = options && options->IsUnderlying(Attr.stk);
  const bool sideRight = Panel1->Visible() && Panel1->Align() != alLeft;
  const int right = ChartRect.right;
  const int lowest = ChartRect.left + QuoteStripWidth + 180;
  HFONT font = EntryFont(16, true);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const bool dark = IsDarkColour(Colour(1));
  const auto link = [&](const char* text, int x, RECT& rect, RECT previous) {
    if (x < lowest) return;
    SIZE size{};
    GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
    const bool hot = PointInRect(MousePoint.x, MousePoint.y, previous) && previous.right > previous.left;
    PutText(dc, x, 3, text, hot ? 0x3F96FF : dark ? 0xFFBF7F : 0x875F0B);
    rect = RECT{x, 3, x + size.cx, 3 + size.cy};
  };
  const RECT previousOverlay = LastOverlayButton, previousOption = LastOptionButton;
  if (!IsArbitrageList(Overlays))
    link("商品叠加", right - (sideRight ? 225 : 265) + (underlying ? 0 : 60), OverlayButtonRect, previousOverlay);
  if (underlying) link("查看期权", right - (sideRight ? 165 : 185), OptionButtonRect, previousOption);
  LastOverlayButton = OverlayButtonRect;
  LastOptionButton = OptionButtonRect;
  SelectObject(dc, oldFont);
}

void TTechForm::DrawQuoteValues(HDC dc) {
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
  HFONT font = EntryFont(16);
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
}

bool TTechForm::ChartAlone() const {
  return LineCount == 0 && !CrossHairOn && !SpiralCalendarOn && LoadProgress == 100;
}

void TTechForm::AimChartBitmap() {
  const int w = ChartRect.right, h = ChartRect.bottom;
  if (w <= 0 || h <= 0) return;
  if (ChartAlone() && HandleAllocated()) {
    if (ChartBitmap.window == Handle() && ChartBitmap.width == w && ChartBitmap.height == h &&
        ChartBitmap.OverWindowCurrent())
      return;
    ChartBitmap.CreateOverWindow(Handle(), w, h);
    if (ChartBitmap.bitmap) return;
  }
  ChartBitmap.Create(Canvas()->Handle(), w, h);
}

bool TTechForm::ChartInWindowKept() {
  return ChartBitmap.OverWindowCurrent() && WindowDrawCount(Handle()) == ChartWindowDraws;
}

void TTechForm::KeepChartApart() {
  EDibBitmap own;
  own.Create(Canvas()->Handle(), ChartBitmap.width, ChartBitmap.height);
  if (!own.bitmap || own.width != ChartBitmap.width || own.height != ChartBitmap.height) {
    DrawChart();
    return;
  }
  for (int y = 0; y < own.height; ++y) std::memcpy(own.Row(y), ChartBitmap.Row(y), 4 * static_cast<size_t>(own.width));
  ChartBitmap.Swap(own);
}

void TTechForm::DrawChart() {
  if (!ChartBitmap.bitmap || !HandleAllocated()) return;
  if (PartialLeft < 0) {
    AimChartBitmap();
    if (!ChartBitmap.bitmap) return;
    // Drawing through a memory DC leaves the window's count as it is.
    if (ChartBitmap.window) {
      ChartWindowDraws = WindowDrawCount(Handle());
      FramedPane = 0;
    }
  }
  ChartStale = false;
  Drawn.valid = false;
  HDC window = GetDC(Handle());
  HDC dc = CreateCompatibleDC(window);
  ReleaseDC(Handle(), window);
  HGDIOBJ oldBitmap = ChartBitmap.SelectInto(dc);
  // A redraw of the newest columns runs from the title band's border down to the time labels,
  // and leaves both bands as they are.
  if (PartialLeft >= 0)
    IntersectClipRect(dc, PartialLeft, ChartRect.top + kKLineTitleBand, PartialRight,
                      ChartRect.bottom - kKLineTimeStrip + 2);
  const RECT cr = ChartRect;
  HBRUSH background = CreateSolidBrush(Colour(1));
  RECT ground = cr;
  if (PartialLeft >= 0) GetClipBox(dc, &ground);
  FillRect(dc, &ground, background);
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
  // The border towards the side panel.
  if (Panel1->Visible()) {
    if (Panel1->Align() == alLeft)
      Line(dc, cr.left, cr.top, cr.left, cr.bottom);
    else
      Line(dc, cr.right - 1, cr.top, cr.right - 1, cr.bottom - 2);
  }
  for (int k = 0; k + 1 < panes; ++k)
    Line(dc, cr.left, Layout.paneRects[k].bottom, cr.right, Layout.paneRects[k].bottom);
  SelectObject(dc, oldPen);
  DeleteObject(framePen);

  // Title and period name.
  HFONT titleFont = EntryFont(16);
  HGDIOBJ oldFont = SelectObject(dc, titleFont);
  char period[32], title[128];
  KLinePeriodName(Series.cycle, Series.cycleN, period, sizeof period);
  char code[24] = {}, name[24] = {};
  std::memcpy(code, info->code, sizeof info->code);
  std::memcpy(name, info->name, sizeof info->name);
  const char* adjust = Series.exRights == ExRightsMode::kForward    ? "前复权"
                       : Series.exRights == ExRightsMode::kBackward ? "后复权"
                                                                    : nullptr;
  // An option's name and code together run into the quote strip: its code says it alone.
  const TMarketData* market = GetMarketData(Attr.stk.market);
  char who[64];
  if (market && (market->IsOptionType(info->typeIndex) || market->IsType211(info->typeIndex)))
    std::snprintf(who, sizeof who, "%s", code);
  else
    std::snprintf(who, sizeof who, "%s(%s)", name, code);
  if (adjust)
    std::snprintf(title, sizeof title, "%s<%s %s>", who, period, adjust);
  else
    std::snprintf(title, sizeof title, "%s<%s>", who, period);
  if (PartialLeft < 0) PutText(dc, cr.left + 2, 3, title, Colour(30));
  HFONT smallFont = EntryFont(7);
  SelectObject(dc, smallFont);
  if (strip && PartialLeft < 0) {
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

    DrawZone(dc, first, visible);
    DrawExRightsMarks(dc, first, visible);

    // Time strip.
    const auto labels = PartialLeft >= 0 ? std::vector<TimeStripLabel>() : BuildTimeStripLabels(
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
    // A redraw of the newest columns keeps the scales it checked.
    if (PartialLeft < 0) MeasureMainRange(Layout, main, Series, Overlays, AxisReversed);
    const ValueRange r0 = Layout.paneRanges[0];
    if (main) {
      CQxIndex::DrawValueAxis(main, ChartBitmap, Layout.DrawRect(0), Layout.AxisRect(0),
                              r0.minimum, r0.maximum, PercentBase(Layout, main, Series, Overlays),
                              AxisKind == 1, !Layout.StripOnRight(), AxisReversed,
                              ConvertedUnits ? ConvFactor : 1.0);
      if (!IsArbitrageList(Overlays)) {
        for (COverlappedStock* e = Overlays; e; e = e->next) {
          if (!e->indicator || !e->indicator->name[0] || !e->indicator->computedCount) continue;
          int n = 0;
          const KLINEREC* leg = KLineSeries::AgentBars(e->agentA, &n);
          // On the relative axis each overlay has its own scale.
          const ValueRange r = e->flag == 1 ? OverlayRange(*e) : r0;
          CQxIndex::Draw(e->indicator, ChartBitmap, Layout.DrawRect(0), first, visible,
                         Series.timeAxis, slots, leg, static_cast<uint32_t>(std::max(n, 0)),
                         pitch.width, pitch.gap, r.minimum, r.maximum, AxisReversed, 1, true,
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
                     AxisReversed, ConvertedUnits ? ConvFactor : 1.0, true, AntiAlias != 0, Positions,
                     4, Orders, 4, last);
    }
    // Sub charts, reversed with the main chart when the shared setting says so.
    const bool subReversed = AxisReversed && KLineReverseSub;
    for (int k = 1; k < panes; ++k) {
      CQxIndex* chain = PaneIndex[k];
      if (!chain || !chain->computedCount) {
        Layout.paneRanges[k] = ValueRange{0, 0.0001};
        continue;
      }
      if (PartialLeft < 0) MeasureSubRange(Layout, k, chain, Series, subReversed);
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
  if (PartialLeft < 0) DrawQuoteStrip(dc);
  if (PartialLeft < 0) DrawPaneTitles(dc);
  ChartBitmap.Deselect(oldBitmap);
  DeleteDC(dc);
  UpdateLineContexts();
  if (PartialLeft < 0) RememberDrawnState();
}

void TTechForm::DrawPaneTitles(HDC dc, const RECT* redrawn) {
  HFONT font = EntryFont(10);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const int panes = static_cast<int>(Attr.indicatorCount);
  // The newest slot unless the cursor names one.
  int slot = Series.cursorBar;
  if (slot < 0 || slot >= Series.timeAxisCount) slot = Series.timeAxisCount - 1;
  int bar = -1;
  if (slot >= 0 && Series.timeAxis)
    bar = FindBarIndex(Series.bars, Series.barCount, Series.timeAxis[slot]);
  const COLORREF backgroundColour = Colour(1);
  HBRUSH background = CreateSolidBrush(backgroundColour);
  if (Overlays && panes > 0) {
    RECT row{Layout.PlotLeft() + 2, Layout.paneRects[0].top + 3, Layout.PlotRight() - 1,
             Layout.paneRects[0].top + kKLinePaneTitle};
    FillRect(dc, &row, background);
    if (IsArbitrageList(Overlays))
      DrawArbitrageLegend(dc, row, bar);
    else
      DrawOverlayLegend(dc, row, slot);
    Drawn.titleRows[0].clear();
  }
  // A row's texts one after another, each after its colour and ended by a 0, each indicator's
  // after a mark saying whether its head is shown; the row's place, background and font first.
  static std::string shown;
  struct Entry {
    CQxIndex* indicator;
    bool head;
    size_t texts;  // the number of its texts (the head's among them)
  };
  static std::vector<Entry> entries;
  static std::vector<size_t> at;
  for (int k = Overlays ? 1 : 0; k < panes && k < kKLineMaxPanes; ++k) {
    RECT row{Layout.PlotLeft() + 2, Layout.paneRects[k].top + 3, Layout.PlotRight() - 1,
             Layout.paneRects[k].top + kKLinePaneTitle};
    shown.assign(reinterpret_cast<const char*>(&row), sizeof row);
    shown.append(reinterpret_cast<const char*>(&backgroundColour), sizeof backgroundColour);
    shown.append(reinterpret_cast<const char*>(&FontTable[9]), sizeof FontTable[9]);
    entries.clear();
    at.clear();
    const auto add = [&](const char* text, COLORREF colour) {
      shown.append(reinterpret_cast<const char*>(&colour), sizeof colour);
      at.push_back(shown.size());
      shown.append(text);
      shown.push_back('\0');
      ++entries.back().texts;
    };
    // Read-outs of the main chart follow the price conversion while it is on.
    const bool converted = k == 0 && ConvertedUnits;
    for (CQxIndex* p = PaneIndex[k]; p; p = p->next) {
      bool suppress = false;
      for (CQxIndexVariable* v = p->outputs; v && !suppress; v = v->next) {
        bool refers = false;
        if ((v->flags & kVarDrawn) && v->name[0]) OutputLabel(*p, v->name, &refers);
        suppress = refers;
      }
      entries.push_back(Entry{p, !suppress, 0});
      shown.push_back(suppress ? '\1' : '\2');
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
        add(head.c_str(), Colour(13));
      }
      // Without slots the titles carry no values.
      for (CQxIndexVariable* v = Series.timeAxisCount > 0 ? p->outputs : nullptr; v; v = v->next) {
        // Outputs in the background's colour are hidden, in the title too.
        if (!(v->flags & kVarDrawn) || v->HasDefaultColor() || !TitleDrawStyle(v->kind)) continue;
        const double factor = converted ? ConvFactor : 1;
        const double value =
            bar >= 0 && static_cast<uint32_t>(bar) < p->computedCount ? v->GetValue(bar) * factor : 0;
        const int places = TitleOutputDecimals(p->flags, v->precision, Series.stkInfo);
        const int decimals = std::clamp(converted ? ConvDecimals : places, 0, 6);
        char text[96];
        bool refers = false;
        const std::string label = v->name[0] ? OutputLabel(*p, v->name, &refers) : std::string();
        if (!label.empty())
          std::snprintf(text, sizeof text, "%s:%.*f ", label.c_str(), decimals, value);
        else
          std::snprintf(text, sizeof text, "%.*f ", decimals, value);
        const bool own = v->kind == kPlotLine || v->kind == kPlotCircleDot || v->kind == kPlotInternal;
        add(text, own ? v->ResolvedColor() : Colour(13));
      }
    }
    // The same texts at the same place keep their pixels: only the redrawn columns, right of
    // where the texts reach (with a glyph's overhang), are filled again.
    std::vector<RECT>& rects = Drawn.titleRects[k];
    if (redrawn && shown == Drawn.titleRows[k] && rects.size() == entries.size()) {
      int reach = row.left;
      for (const RECT& r : rects) reach = std::max<int>(reach, r.right + 4);
      if (reach <= redrawn->left) {
        for (size_t i = 0; i < entries.size(); ++i)
          entries[i].indicator->titleRect = IndexRect{rects[i].left, rects[i].top, rects[i].right, rects[i].bottom};
        const RECT fill{std::max(row.left, redrawn->left), row.top, std::min(row.right, redrawn->right), row.bottom};
        if (fill.right > fill.left) FillRect(dc, &fill, background);
        continue;
      }
    }
    FillRect(dc, &row, background);
    int x = row.left;
    size_t text = 0;
    rects.clear();
    for (const Entry& e : entries) {
      CQxIndex* p = e.indicator;
      const size_t from = text;
      text += e.texts;
      // Those that find the row full keep no rectangle from an earlier drawing.
      p->titleRect = IndexRect{};
      if (x < row.right) {
        const int start = x;
        for (size_t t = from; t < text && x < row.right; ++t) {
          const char* s = shown.data() + at[t];
          COLORREF colour;
          std::memcpy(&colour, s - sizeof colour, sizeof colour);
          PutText(dc, x, row.top, s, colour);
          x += TextWidth(dc, s) + (e.head && t == from ? 5 : 0);
        }
        p->titleRect = IndexRect{start, row.top, x, row.bottom};
        x += 4;
      }
      rects.push_back(RECT{p->titleRect.left, p->titleRect.top, p->titleRect.right, p->titleRect.bottom});
    }
    Drawn.titleRows[k] = shown;
  }
  DeleteObject(background);
  SelectObject(dc, oldFont);
}

void TTechForm::SetLoadProgress(int percent) {
  if (percent == LoadProgress) return;
  LoadProgress = percent;
  if (percent != 100) Repaint(1);
}

// The selected sub chart's value strip.
bool TTechForm::FrameSelectedStrip(HDC dc) {
  const int strip = Layout.StripWidth();
  if (SelectedPane <= 0 || SelectedPane >= static_cast<int>(Attr.indicatorCount) || !strip) return false;
  const RECT p = Layout.paneRects[SelectedPane];
  RECT frame = Layout.StripOnRight() ? RECT{p.right - strip + 1, p.top + 1, p.right - 1, p.bottom}
                                     : RECT{p.left, p.top + 1, p.left + strip, p.bottom};
  HBRUSH brush = CreateSolidBrush(Colour(15));
  FrameRect(dc, &frame, brush);
  DeleteObject(brush);
  return true;
}

void TTechForm::ComposeOnto(HDC target) {
  if (!ChartBitmap.bitmap) return;
  if (ChartBitmap.window) {
    // Something to draw over the chart takes it apart from the window (as drawn while the picture
    // still holds it alone); anything else drawn on the window, or a frame that moved, has it
    // drawn again.
    const bool kept = ChartInWindowKept();
    if (!ChartAlone()) {
      if (kept && FramedPane == 0)
        KeepChartApart();
      else
        DrawChart();
    } else if (!kept || (FramedPane != 0 && FramedPane != SelectedPane)) {
      DrawChart();
    }
    if (!ChartBitmap.bitmap) return;
  }
  const int w = ChartRect.right, h = ChartRect.bottom;
  HDC source = CreateCompatibleDC(target);
  HGDIOBJ oldSource = ChartBitmap.SelectInto(source);
  // With nothing drawn over the chart but the selected pane's frame it goes to the window
  // straight, as far as the paint's clip, and the frame after it. From the window's own picture
  // that copies nothing and only shows it.
  if (ChartAlone()) {
    BitBlt(target, ChartRect.left, ChartRect.top, w - ChartRect.left, h - ChartRect.top, source,
           ChartRect.left, ChartRect.top, SRCCOPY);
    ChartBitmap.Deselect(oldSource);
    DeleteDC(source);
    const bool framed = FrameSelectedStrip(target);
    if (ChartBitmap.window) {
      ChartWindowDraws = WindowDrawCount(Handle());
      FramedPane = framed ? SelectedPane : 0;
    }
    return;
  }
  HDC temp = CreateCompatibleDC(target);
  HBITMAP tempBitmap = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ oldTemp = SelectObject(temp, tempBitmap);
  BitBlt(temp, 0, 0, w, h, source, 0, 0, SRCCOPY);
  ChartBitmap.Deselect(oldSource);
  DeleteDC(source);
  FrameSelectedStrip(temp);
  DrawLines(temp);
  DrawCrossLines(temp);
  DrawCrossLabels(temp);
  DrawSpiralBox(temp);
  if (LoadProgress != 100 && ChartRect.right - ChartRect.left >= 4) {
    RECT bar{ChartRect.left, ChartRect.top,
             ChartRect.left + (ChartRect.right - ChartRect.left) * LoadProgress / 100,
             ChartRect.top + kKLineTitleBand};
    HBRUSH brush = CreateSolidBrush(Colour(33));
    FillRect(temp, &bar, brush);
    DeleteObject(brush);
    HFONT font = EntryFont(16);
    HGDIOBJ old = SelectObject(temp, font);
    SetBkMode(temp, TRANSPARENT);
    char text[16];
    std::snprintf(text, sizeof text, "%u%%", static_cast<unsigned>(LoadProgress));
    PutText(temp, ChartRect.left + 2, ChartRect.top + 3, text, Colour(1));
    SelectObject(temp, old);
  }
  BitBlt(target, ChartRect.left, ChartRect.top, w - ChartRect.left, h - ChartRect.top, temp,
         ChartRect.left, ChartRect.top, SRCCOPY);
  SelectObject(temp, oldTemp);
  DeleteObject(tempBitmap);
  DeleteDC(temp);
}

void TTechForm::Repaint(int flag) {
  if (!HandleAllocated()) return;
  if (BarTableShown()) {
    DrawGrid1->Invalidate();
    return;
  }
  if (flag == 0) {
    InvalidateRect(Handle(), nullptr, FALSE);
    return;
  }
  if (ChartStale) DrawChart();
  HDC dc = GetDC(Handle());
  ComposeOnto(dc);
  ReleaseDC(Handle(), dc);
}

void TTechForm::DrawSpiralBox(HDC dc) {
  if (!SpiralCalendarOn || !Series.bars || Series.barCount <= 0) return;
  const int slot = Series.cursorBar;
  const PackedTime t = Series.timeAxis && slot >= 0 && slot < Series.timeAxisCount ? Series.timeAxis[slot]
                                                                                   : Series.bars[Series.barCount - 1].time;
  DrawSpiralCalendar(dc, Layout.PlotRect(0).left, Layout.paneRects[0].top + 17,
                     PackedYear(t) * 10000 + PackedMonth(t) * 100 + PackedDay(t));
}

void TTechForm::FormPaint(TObject* Sender) {
  TDrawView::FormPaint(Sender);
  if (ChartStale) DrawChart();
  ComposeOnto(Canvas()->Handle());
}

namespace {

// "MACD(12,26,9)": the name with its parameters.
std::string IndicatorHeader(const CQxIndex& p) {
  std::string head = p.name;
  if (p.paramCount) {
    head += "(";
    for (uint32_t i = 0; i < p.paramCount; ++i) {
      char value[32];
      std::snprintf(value, sizeof value, "%.0f,", p.params[i].value);
      head += value;
    }
    head.back() = ')';
  }
  return head;
}

COLORREF OutputColour(const CQxIndexVariable& v) {
  const bool own = v.kind == kPlotLine || v.kind == kPlotCircleDot || v.kind == kPlotInternal;
  return own ? v.ResolvedColor() : Colour(13);
}

PackedTime DateOnly(PackedTime t) { return t & ~0x7FFu; }

// One minute on: 59 minutes carry into the hour, 23:59 into the next day.
PackedTime NextMinute(PackedTime t) {
  int minute = PackedMinute(t) + 1, hour = PackedHour(t);
  if (minute < 60) return MakePackedTime(PackedYear(t), PackedMonth(t), PackedDay(t), hour, minute);
  if (++hour < 24) return MakePackedTime(PackedYear(t), PackedMonth(t), PackedDay(t), hour, 0);
  PackedTime day = DateOnly(t);
  IncPackedTimeDay(day);
  return day;
}

std::string StkName(const STKINFO* info) {
  if (!info) return std::string();
  return std::string(info->name, strnlen(info->name, sizeof info->name));
}

}  // namespace

void TTechForm::DrawOverlayLegend(HDC dc, const RECT& row, int slot) {
  CQxIndex* main = PaneIndex[0];
  int x = row.left;
  const std::string head = (main ? IndicatorHeader(*main) : std::string()) + "  叠加 ";
  PutText(dc, x, row.top, head.c_str(), Colour(13));
  x += TextWidth(dc, head.c_str());
  if (main) main->titleRect = IndexRect{row.left, row.top, x, row.bottom};
  const STKINFO* info = GetStkInfo(Attr.stk);
  const uint32_t time = slot >= 0 && Series.timeAxis ? Series.timeAxis[slot] : 0;
  const int mainBar = time ? FindBarIndex(Series.bars, Series.barCount, time) : -1;
  for (COverlappedStock* e = Overlays; e && x < row.right; e = e->next) {
    const std::string name = StkName(GetStkInfo(e->instrument));
    const COLORREF own = e->indicator && e->indicator->outputs ? e->indicator->outputs->ResolvedColor() : Colour(13);
    PutText(dc, x, row.top, name.c_str(), own);
    x += TextWidth(dc, name.c_str()) + 2;
    PutText(dc, x, row.top, "价差:", Colour(13));
    x += TextWidth(dc, "价差:") + 2;
    int n = 0;
    const KLINEREC* leg = KLineSeries::AgentBars(e->agentA, &n);
    const int legBar = time && leg ? FindBarIndex(leg, n, time) : -1;
    const STKINFO* legInfo = GetStkInfo(e->instrument);
    char text[48];
    COLORREF colour = Colour(19);
    if (mainBar >= 0 && legBar >= 0 && info && legInfo) {
      const double a = Series.bars[mainBar].close / (info->priceDivisor ? double(info->priceDivisor) : 1.0);
      const double b = leg[legBar].close / (legInfo->priceDivisor ? double(legInfo->priceDivisor) : 1.0);
      std::snprintf(text, sizeof text, "%.*f", int(info->reserved1), a - b);
      colour = a - b > 0 ? Colour(21) : Colour(19);
    } else {
      std::snprintf(text, sizeof text, "---");
    }
    PutText(dc, x, row.top, text, colour);
    x += TextWidth(dc, text) + 6;
  }
}

void TTechForm::DrawArbitrageLegend(HDC dc, const RECT& row, int) {
  CQxIndex* main = PaneIndex[0];
  COverlappedStock* leg = Overlays;
  if (!main || !leg) return;
  static const char* const kPrices[4] = {"开盘价", "最高价", "最低价", "收盘价"};
  const int kind = OverlayPriceKind(*leg);
  const int mode = leg->flag;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const STKINFO* legInfo = GetStkInfo(leg->instrument);
  const std::string chartName = StkName(info), legName = StkName(legInfo);
  char text[160];
  std::snprintf(text, sizeof text, "%s(%s) %s%s%s", main->name, kPrices[kind >= 0 && kind < 3 ? kind : 3],
                chartName.c_str(), mode == kArbitrageRatio ? "/" : "-", legName.c_str());
  int x = row.left;
  PutText(dc, x, row.top, text, Colour(13));
  x += TextWidth(dc, text) + 10;
  // The value at the cursor slot's bar of the leg's series.
  int slot = Series.cursorBar;
  if (slot < 0 || slot >= Series.timeAxisCount) slot = Series.timeAxisCount - 1;
  int n = 0;
  const KLINEREC* legBars = KLineSeries::AgentBars(leg->agentA, &n);
  const int legBar = slot >= 0 && Series.timeAxis && legBars ? FindBarIndex(legBars, n, Series.timeAxis[slot]) : -1;
  const auto valueOf = [&](const CQxIndexVariable* v) {
    return v && legBar >= 0 && static_cast<uint32_t>(legBar) < main->computedCount ? v->GetValue(legBar) : 0.0;
  };
  const auto decimals = [&](double v, bool withInstruments) {
    int d = std::clamp(CountDecimals(v), 0, 4);
    if (withInstruments && info && legInfo) d = std::min({d, int(info->reserved1), int(legInfo->reserved1)});
    return d;
  };
  const CQxIndexVariable* first = main->outputs;
  if (first) {
    const double v = valueOf(first);
    std::snprintf(text, sizeof text, "%.*f ", decimals(v, mode != kArbitrageRatio), v);
    PutText(dc, x, row.top, text, OutputColour(*first));
    x += TextWidth(dc, text);
  }
  if (mode == kArbitrageBoth && first && first->next) {
    std::snprintf(text, sizeof text, "%s/%s", chartName.c_str(), legName.c_str());
    PutText(dc, x, row.top, text, Colour(13));
    x += TextWidth(dc, text) + 4;
    const double v = RatioOnSpreadScale(valueOf(first->next), ArbRanges);
    std::snprintf(text, sizeof text, "%.*f", decimals(v, false), v);
    PutText(dc, x, row.top, text, OutputColour(*first->next));
    x += TextWidth(dc, text);
  }
  main->titleRect = IndexRect{row.left, row.top, x, row.bottom};
}

void TTechForm::DrawExRightsMarks(HDC dc, uint32_t first, uint32_t visible) {
  if (!Series.weights || Series.weightCount <= 0 || !Series.timeAxis) return;
  const bool minutes = IsMinutePeriod(Series.cycle);
  const int y0 = Layout.paneRects[0].bottom - 3;
  HPEN pen = CreatePen(PS_SOLID, 1, Colour(20));
  HGDIOBJ old = SelectObject(dc, pen);
  static const int kHeights[7] = {1, 3, 5, 6, 5, 3, 1};
  const uint32_t end = std::min<uint32_t>(first + visible, static_cast<uint32_t>(Series.timeAxisCount));
  for (uint32_t i = first; i < end; ++i) {
    const uint32_t t = Series.timeAxis[i];
    uint32_t from, to;
    if (minutes) {
      from = i == 0 ? t : NextMinute(Series.timeAxis[i - 1]);
      to = t;
    } else {
      from = DateOnly(i == 0 ? t : Series.timeAxis[i - 1]);
      if (i != 0) IncPackedTimeDay(from);
      to = DateOnly(t) | MakePackedTime(0, 0, 0, 23, 59);
    }
    if (!Series.HasWeightInRange(from, to)) continue;
    const int x = Layout.SlotCentreX(static_cast<int>(i), first);
    for (int k = 0; k < 7; ++k) {
      MoveToEx(dc, x - 3 + k, y0, nullptr);
      LineTo(dc, x - 3 + k, y0 - kHeights[k]);
    }
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

void TTechForm::DrawZone(HDC dc, uint32_t first, uint32_t visible) {
  const RECT main = Layout.paneRects[0];
  if (!(ZoneStart || ZoneEnd) || main.bottom - main.top <= 41 || !Series.timeAxis) return;
  const auto slotOf = [&](int bar) {
    if (bar < 0 || bar >= Series.barCount) return -1;
    const int index = FindBarIndex(Series.bars, Series.barCount, Series.bars[bar].time);
    if (index < 0) return -1;
    // Bars and slots coincide without overlays; with them the slot of the bar's time.
    for (int s = 0; s < Series.timeAxisCount; ++s)
      if (Series.timeAxis[s] == Series.bars[index].time) return s;
    return -1;
  };
  const int a = slotOf(std::min(ZoneStart, ZoneEnd)), b = slotOf(std::max(ZoneStart, ZoneEnd));
  if (a < 0 || b < 0) return;
  (void)visible;
  const int left = Layout.PlotLeft(), right = Layout.PlotRight();
  const int xa = Layout.SlotCentreX(a, first), xb = Layout.SlotCentreX(b, first);
  const int top = main.top + 26, bottom = main.bottom - 15;
  HPEN pen = CreatePen(PS_DOT, 1, Colour(33));
  HGDIOBJ old = SelectObject(dc, pen);
  for (int x : {xa, xb}) {
    if (x < left || x > right) continue;
    MoveToEx(dc, x, top, nullptr);
    LineTo(dc, x, bottom);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
  const int from = std::max(xa + 1, left), to = std::min(xb, right);
  const int height = main.bottom - main.top - 41;
  if (to <= from || height <= 0) return;
  const COLORREF tint = IsDarkColour(Colour(1)) ? 0xFF0000 : 0x00FFFF;
  HDC source = CreateCompatibleDC(dc);
  HBITMAP block = CreateCompatibleBitmap(dc, to - from, height);
  HGDIOBJ oldBlock = SelectObject(source, block);
  RECT all{0, 0, to - from, height};
  HBRUSH brush = CreateSolidBrush(tint);
  FillRect(source, &all, brush);
  DeleteObject(brush);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 85, 0};
  AlphaBlend(dc, from, top, to - from, height, source, 0, 0, to - from, height, blend);
  SelectObject(source, oldBlock);
  DeleteObject(block);
  DeleteDC(source);
}
