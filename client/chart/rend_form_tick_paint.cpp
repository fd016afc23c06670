// The intraday view's tick displays: the tick trend painted into the off-screen bitmap, the tick
// list page in column groups and the price-volume distribution page with its open and close
// statistics, their headers, and the paging of the tick trend's window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "client/board/quote_fields.h"
#include "client/foundation/chart_utils.h"
#include "client/chart/rend_form.h"
#include "client/chart/rend_form_draw.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/refer_mgr.h"
#include "client/market/data_agent.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/calculators.h"
#include "client/pages/child_view.h"

using namespace rend_draw;

namespace {

// A series as a straight polyline; one point as a pixel.
void PaintPolyline(HDC dc, const ChartPoint* p, int n, COLORREF colour) {
  if (!p || n <= 0) return;
  if (n == 1) {
    SetPixel(dc, p[0].x, p[0].y, colour);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, p[0].x, p[0].y, nullptr);
  for (int i = 1; i < n; ++i) LineTo(dc, p[i].x, p[i].y);
  SelectObject(dc, old);
  DeleteObject(pen);
}

COLORREF DirectionColour(uint8_t direction) {
  return direction == 1 ? Colour(21) : direction == 2 ? Colour(19) : Colour(20);
}

bool NoTickPages(const STKINFO* info, const TMarketData* market) {
  return info && market && market->IsType10_40_120(info->typeIndex) != 0;
}

// The instrument's title: the code alone for options and type 211, else name and code.
void InstrumentTitle(char* out, size_t size, const STKINFO& info, const TMarketData* market, bool brackets) {
  if (market && (market->IsOptionType(info.typeIndex) || market->IsType211(info.typeIndex)))
    std::snprintf(out, size, "%s", info.code);
  else
    std::snprintf(out, size, brackets ? "%s(%s)" : "%s%s", info.name, info.code);
}

double VolumeUnit(const STKINFO* info) { return info && info->volumeUnit ? info->volumeUnit : 1; }

}  // namespace

// ---- The pages ---------------------------------------------------------------------------------

void TRendForm::MakeTickPages() {
  if (Panel2) return;
  auto header = [this](TPanel* parent) {
    auto* p = new TPanel(this);
    p->SetParent(parent);
    p->SetAlign(alTop);
    p->SetHeight(18);
    p->SetBevelOuter(bvNone);
    p->SetAlignment(taLeftJustify);
    p->SetColor(static_cast<TColor>(Colour(34)));
    p->Font()->SetColor(static_cast<TColor>(Colour(22)));
    p->Font()->SetName(FontTable[15].faceName);
    p->Font()->SetHeight(FontTable[15].height);
    return p;
  };
  auto page = [this] {
    auto* p = new TPanel(this);
    p->SetParent(this);
    p->SetVisible(false);
    p->SetAlign(alClient);
    p->SetBevelOuter(bvNone);
    p->SetColor(static_cast<TColor>(Colour(1)));
    return p;
  };
  Panel2 = page();
  Panel5 = header(Panel2);
  OwnerDrawPanel1 = new TOwnerDrawPanel(this);
  OwnerDrawPanel1->SetParent(Panel2);
  OwnerDrawPanel1->SetAlign(alClient);
  OwnerDrawPanel1->SetBevelOuter(bvNone);
  OwnerDrawPanel1->SetColor(static_cast<TColor>(Colour(1)));
  OwnerDrawPanel1->OnDraw = [this](TObject* s, HDC dc, RECT* r) { OwnerDrawPanel1Draw(s, dc, r); };
  OwnerDrawPanel1->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int x, int y) {
    PageMouseDown(OwnerDrawPanel1, b, x, y);
  };
  // The header only activates the pane.
  Panel5->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { Activate(); };

  Panel3 = page();
  Panel4 = header(Panel3);
  auto grid = [this](int rows) {
    auto* g = new TDrawGrid(this);
    g->SetParent(Panel3);
    g->SetColor(static_cast<TColor>(Colour(1)));
    g->SetFixedColor(static_cast<TColor>(Colour(34)));
    g->SetBorderStyle(bsNone);
    g->SetFixedCols(0);
    g->SetColCount(2);
    g->SetRowCount(rows);
    g->SetFixedRows(0);
    g->SetDefaultRowHeight(GridRowHeight());
    g->SetDefaultDrawing(false);
    TGridOptions options;
    options << goRowSelect;
    g->SetOptions(options);
    return g;
  };
  DrawGrid3 = grid(8);
  DrawGrid3->SetAlign(alBottom);
  DrawGrid3->SetScrollBars(ssNone);
  DrawGrid3->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
    DrawGrid3DrawCell(s, c, r, rect, st);
  };
  DrawGrid2 = grid(2);
  DrawGrid2->SetAlign(alClient);
  DrawGrid2->SetScrollBars(ssVertical);
  DrawGrid2->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
    DrawGrid2DrawCell(s, c, r, rect, st);
  };
  for (TDrawGrid* g : {DrawGrid2, DrawGrid3})
    g->OnMouseDown = [this, g](TObject*, TMouseButton b, TShiftState, int x, int y) { PageMouseDown(g, b, x, y); };
}

void TRendForm::HideTickPages() {
  if (!Panel2) return;
  Panel2->SetVisible(false);
  Panel3->SetVisible(false);
}

int TRendForm::ShowTickListPage() {
  MakeTickPages();
  // A page just opened follows the newest ticks.
  if (!Panel2->Visible()) TickListFirst = -1;
  Panel3->SetVisible(false);
  Panel2->SetVisible(true);
  Panel2->BringToFront();
  Panel5->SetColor(static_cast<TColor>(Colour(34)));
  Panel5->Font()->SetColor(static_cast<TColor>(Colour(22)));
  // The panel paints over its whole area: no erase first.
  if (OwnerDrawPanel1->HandleAllocated()) InvalidateRect(OwnerDrawPanel1->Handle(), nullptr, FALSE);
  SetTickListTitle(100);
  return 1;
}

int TRendForm::ShowDistributionPage() {
  MakeTickPages();
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  Panel2->SetVisible(false);
  Panel3->SetVisible(true);
  Panel3->BringToFront();
  Panel4->SetVisible(true);
  Panel4->SetColor(static_cast<TColor>(Colour(34)));
  Panel4->Font()->SetColor(static_cast<TColor>(Colour(22)));
  SetDistributionTitle(100);
  for (TDrawGrid* g : {DrawGrid2, DrawGrid3}) {
    g->SetColor(static_cast<TColor>(Colour(1)));
    g->SetFixedColor(static_cast<TColor>(Colour(34)));
  }

  if (market && market->Info.marketKind == 3) {
    Distribution.bars.clear();
  } else {
    const void* ticks = nullptr;
    int count = 0;
    if (FullTickAgent >= 0) CDataAgent::GetSeries(FullTickAgent, &ticks, &count);
    Distribution.SetTicks(static_cast<const TICKREC*>(ticks), ticks ? count : 0, Attr, Window());
    Distribution.Build(Attr);
  }

  const int width = ChartRect.right - ChartRect.left;
  int side = 50, middle = width - 120;
  if (middle <= 80) {
    side -= 30;
    middle += 60;
  }
  const bool statistics = market && (market->Info.marketKind == 1 || market->Info.marketKind == 5) &&
                          !NoTickPages(info, market);
  for (TDrawGrid* g : {DrawGrid2, DrawGrid3}) {
    g->SetColCount(3);
    g->SetColWidths(0, side);
    g->SetColWidths(1, std::max(middle, 1));
    g->SetColWidths(2, side);
  }
  const int rows = static_cast<int>(Distribution.bars.size()) + 1;
  DrawGrid2->SetRowCount(rows);
  DrawGrid2->SetFixedRows(rows > 1 ? 1 : 0);
  DrawGrid3->SetFixedRows(0);
  if (statistics) {
    DrawGrid3->SetRowCount(9);
    DrawGrid3->SetHeight(9 * (DrawGrid3->DefaultRowHeight() + DrawGrid3->GridLineWidth()));
    DrawGrid3->SetVisible(true);
  } else {
    DrawGrid3->SetRowCount(1);
    DrawGrid3->SetVisible(false);
  }
  DrawGrid2->SetRow(rows - 1);
  DrawGrid3->SetRow(0);
  DrawGrid2->Invalidate();
  DrawGrid3->Invalidate();
  return 1;
}

namespace {

// A page's header: its caption with the instrument's title once loaded, else the progress.
void SetPageCaption(TPanel* header, const STKPTR& stk, int percent, const char* caption, const char* tail) {
  if (!header) return;
  const STKINFO* info = GetStkInfo(stk);
  if (!info) return;
  char title[64], text[160];
  if (percent == 100) {
    InstrumentTitle(title, sizeof title, *info, GetMarketData(stk.market), true);
    std::snprintf(text, sizeof text, " %s－%s%s", caption, title, tail);
  } else {
    std::snprintf(text, sizeof text, " 正在读取数据: %u%%", static_cast<unsigned>(percent));
  }
  header->SetCaption(text);
}

}  // namespace

void TRendForm::SetTickListTitle(int percent) {
  SetPageCaption(Panel5, Attr.stk, percent, "成交明细", "    PageUp 上翻、PageDown 下翻");
}

void TRendForm::SetDistributionTitle(int percent) { SetPageCaption(Panel4, Attr.stk, percent, "价量分布", ""); }

// ---- Tick list ---------------------------------------------------------------------------------

TRendForm::TickListLayout TRendForm::MeasureTickList(int e, int g, int d, int kind, int width, int height) {
  // Time, price, change, volume; then open and close (kind 1) and the nature (kinds 1 and 5).
  TickListLayout t{{8 * e, 8 * e, 6 * e, (kind == 1 || kind == 5) ? 5 * e : 9 * e, 0, 0, 0}, 4, 0, 0, 0, 0};
  if (kind == 1) {
    t.columns[t.columnCount++] = 5 * e;
    t.columns[t.columnCount++] = 5 * e;
  }
  if (kind == 1 || kind == 5) t.columns[t.columnCount++] = 2 * g + e;
  for (int c = 0; c < t.columnCount; ++c) t.groupWidth += t.columns[c];
  const int l = std::max(t.groupWidth, 1);
  t.groups = std::max(width / l, 1);
  t.rows = std::max(height / std::max(d, 1) - 1, 1);
  t.spacing = std::max((width - t.groups * l) / t.groups, 0);
  return t;
}

void TRendForm::FitTickColumns(const int needed[7], TickListLayout* t) {
  const int room = t->groupWidth + t->spacing;
  int total = 0;
  for (int c = 0; c < t->columnCount; ++c) {
    t->columns[c] = std::max(t->columns[c], needed[c]);
    total += t->columns[c];
  }
  for (int c = 0; c < t->columnCount && total > room; ++c) {
    const int spare = std::min(t->columns[c] - needed[c], total - room);
    if (spare <= 0) continue;
    t->columns[c] -= spare;
    total -= spare;
  }
  t->groupWidth = total;
  t->spacing = std::max(room - total, 0);
}

int TRendForm::TickListFirstTick(int tag, int rows, int groups, int count) {
  if (tag != -1) return std::max(tag, 0);
  rows = std::max(rows, 1);
  const int needed = (rows + count - 1) / rows;
  return needed > groups ? (needed - groups) * rows : 0;
}

void TRendForm::TickOpenClose(double v, int d, int marketId, double* opened, double* closed) {
  const double share = marketId == 2300 || marketId == 21004 ? 1.0 : 0.5;
  *opened = (v + d) * share;
  *closed = (v - d) * share;
}

const char* TRendForm::TickNatureText(int d, int v, uint8_t direction, bool kind5) {
  if (d == 0) return direction == 1 ? "多换" : "空换";
  if (d == v) return kind5 ? "双订" : "双开";
  if (d == -v) return kind5 ? "双转" : "双平";
  if (d < 1) return direction == 1 ? (kind5 ? "空转" : "空平") : (kind5 ? "多转" : "多平");
  return direction == 1 ? (kind5 ? "多订" : "多开") : (kind5 ? "空订" : "空开");
}

void TRendForm::OwnerDrawPanel1Draw(TObject*, HDC target, RECT* area) {
  const RECT panel = area ? *area : RECT{0, 0, OwnerDrawPanel1->Width(), OwnerDrawPanel1->Height()};
  const int width = panel.right - panel.left, height = panel.bottom - panel.top;
  if (width <= 0 || height <= 0) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  const int kind = market ? market->Info.marketKind : 0;

  HDC dc = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  SetBkMode(dc, TRANSPARENT);
  HFONT numberFont = ViewFont3, titleFont = ViewFont2;
  HGDIOBJ oldFont = SelectObject(dc, numberFont);
  TEXTMETRICA numberMetrics{}, titleMetrics{};
  GetTextMetricsA(dc, &numberMetrics);
  const int e = TextSize(dc, "0").cx;
  SelectObject(dc, titleFont);
  GetTextMetricsA(dc, &titleMetrics);
  const int g = TextSize(dc, "芝").cx;
  const int d = std::max(1, static_cast<int>(std::max(numberMetrics.tmHeight, titleMetrics.tmHeight) * 1.4));
  const int numberTop = (d - numberMetrics.tmHeight + 1) / 2, titleTop = (d - titleMetrics.tmHeight + 1) / 2;

  TickListLayout layout = MeasureTickList(e, g, d, kind, width, height);
  const bool openClose = kind == 1, nature = kind == 1 || kind == 5;
  const int columnCount = layout.columnCount, groups = layout.groups, rows = layout.rows;

  const TICKREC* ticks = nullptr;
  int n = 0;
  if (FullTickAgent >= 0) {
    const void* records = nullptr;
    CDataAgent::GetSeries(FullTickAgent, &records, &n);
    ticks = static_cast<const TICKREC*>(records);
    if (!ticks) n = 0;
  }
  if (!info) n = 0;
  const int first = TickListFirstTick(TickListFirst, rows, groups, n);

  static const char* const kTitles[7] = {"时间", "价格", "涨跌", "现手", "开仓", "平仓", "性质"};
  const char* titles[7];
  for (int c = 0; c < 4; ++c) titles[c] = kTitles[c];
  if (openClose) {
    titles[4] = kTitles[4];
    titles[5] = kTitles[5];
  }
  if (nature) titles[columnCount - 1] = kTitles[6];

  static const CommonCalculator calculator;
  const int32_t ref = info ? GetRefPriceOfStk(Attr.stk) : 0;
  const double divisor = info && info->priceDivisor ? info->priceDivisor : 1;
  const int decimals = info ? info->reserved1 : 0;
  const double unit = VolumeUnit(info);
  const int marketId = market ? market->Info.marketId : 0;
  const int fridayEx = market ? GetFridayExValue(*market) : 0;
  CReferMgr* refer = CReferMgr::Instance();
  char priceFormat[16], changeFormat[16];
  std::snprintf(priceFormat, sizeof priceFormat, "%%8.%df", decimals);
  std::snprintf(changeFormat, sizeof changeFormat, "%%.%df", decimals);

  // One row's texts, column by column; the last column (the nature) is drawn in the title font.
  struct RowTexts {
    char text[7][32];
    int change;
    double volume;
  };
  auto rowTexts = [&](int index, RowTexts& out) {
    const TICKREC& t = ticks[index];
    // The tick's trading time on the market's date, as a calendar time, in the reference zone.
    DateTimeRec when = market ? market->MarketTime : DateTimeRec();
    when.hour = TickHour(t.time);
    when.minute = TickMinute(t.time);
    when.second = TickSecond(t.time);
    DateTimeRec calendar;
    TradeTimeToCalendar(calendar, when, fridayEx);
    const int hour = refer ? refer->MarketToRefHour(Attr.stk.market, calendar.hour) : calendar.hour;
    std::snprintf(out.text[0], sizeof out.text[0], "%02d:%02d:%02d", hour, TickMinute(t.time), TickSecond(t.time));
    const int32_t price = calculator.ValueOrZero(t.price);
    std::snprintf(out.text[1], sizeof out.text[1], priceFormat, price / divisor);
    std::snprintf(out.text[2], sizeof out.text[2], changeFormat, (price - ref) / divisor);
    out.volume = t.volume / unit;
    std::snprintf(out.text[3], sizeof out.text[3], "%.0f", out.volume);
    out.change = nature ? DetailOpenInterestChange(ticks, index) : 0;
    if (openClose) {
      double opened = 0, closed = 0;
      TickOpenClose(out.volume, out.change, marketId, &opened, &closed);
      std::snprintf(out.text[4], sizeof out.text[4], "%.0f", opened);
      std::snprintf(out.text[5], sizeof out.text[5], "%.0f", closed);
    }
    if (nature)
      std::snprintf(out.text[columnCount - 1], sizeof out.text[0], "%s",
                    TickNatureText(out.change, static_cast<int>(out.volume), t.direction, kind == 5));
  };

  // Every column as wide as its widest text shown, title included, and half a digit apart.
  int needed[7] = {};
  auto need = [&](int c, HFONT font, const char* text) {
    SelectObject(dc, font);
    needed[c] = std::max(needed[c], TextSize(dc, text).cx + (e + 1) / 2);
  };
  for (int c = 0; c < columnCount; ++c) need(c, titleFont, titles[c]);
  for (int index = first; index < std::min(n, first + groups * rows); ++index) {
    RowTexts row;
    rowTexts(index, row);
    for (int c = 0; c < columnCount; ++c) need(c, nature && c == columnCount - 1 ? titleFont : numberFont, row.text[c]);
  }
  FitTickColumns(needed, &layout);
  const int* columns = layout.columns;
  const int l = layout.groupWidth, spacing = layout.spacing;

  FillWith(dc, {0, 0, width, height}, Colour(1));
  HPEN frame = CreatePen(PS_SOLID, 1, Colour(14));
  HGDIOBJ oldPen = SelectObject(dc, frame);
  DrawLine(dc, 0, 0, width, 0);
  DrawLine(dc, 0, d, width, d);
  DrawLine(dc, width - 1, 0, width - 1, height);
  DrawLine(dc, 0, height - 1, width, height - 1);

  for (int k = 0; k < groups; ++k) {
    const int x = (l + spacing) * k;
    SelectObject(dc, frame);
    DrawLine(dc, x, 0, x, height);
    SelectObject(dc, titleFont);
    SetTextColor(dc, Colour(31));
    int right = x;
    for (int c = 0; c < columnCount; ++c) {
      right += columns[c];
      OutRight(dc, right, titleTop, titles[c]);
    }
    for (int j = 0; j < rows; ++j) {
      const int index = k * rows + first + j;
      if (index >= n) break;
      const TICKREC& t = ticks[index];
      RowTexts row;
      rowTexts(index, row);
      const int y = d * (j + 1);
      int r = x + columns[0];
      SelectObject(dc, numberFont);
      SetTextColor(dc, Colour(31));
      OutRight(dc, r, y + numberTop, row.text[0]);

      SetTextColor(dc, GetUpDownColor(calculator.ValueOrZero(t.price), ref));
      r += columns[1];
      OutRight(dc, r, y + numberTop, row.text[1]);
      r += columns[2];
      OutRight(dc, r, y + numberTop, row.text[2]);

      SetTextColor(dc, DirectionColour(t.direction));
      r += columns[3];
      OutRight(dc, r, y + numberTop, row.text[3]);
      if (!nature) continue;
      if (openClose) {
        SetTextColor(dc, row.change > 0 ? Colour(21) : row.change < 0 ? Colour(19) : Colour(20));
        r += columns[4];
        OutRight(dc, r, y + numberTop, row.text[4]);
        r += columns[5];
        OutRight(dc, r, y + numberTop, row.text[5]);
      }
      SelectObject(dc, titleFont);
      SetTextColor(dc, DirectionColour(t.direction));
      r += columns[columnCount - 1];
      OutRight(dc, r, y + titleTop, row.text[columnCount - 1]);
    }
  }

  BitBlt(target, panel.left, panel.top, width, height, dc, 0, 0, SRCCOPY);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(frame);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// ---- Distribution ------------------------------------------------------------------------------

void TRendForm::DrawGrid2DrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  PaintDistributionCell(DrawGrid2->Canvas()->Handle(), col, row, rect);
}

void TRendForm::DrawGrid3DrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  PaintOpenCloseCell(DrawGrid3->Canvas()->Handle(), col, row, rect);
}

namespace {

// A cell painted in a bitmap of its own and copied in one step.
template <class Paint>
void InCellBitmap(HDC dc, const RECT& cell, Paint paint) {
  const int w = cell.right - cell.left, h = cell.bottom - cell.top;
  if (w <= 0 || h <= 0) return;
  HDC mem = CreateCompatibleDC(dc);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  HFONT font = TableFont(16);
  HGDIOBJ oldFont = SelectObject(mem, font);
  SetBkMode(mem, TRANSPARENT);
  FillWith(mem, {0, 0, w, h}, Colour(1));
  paint(mem, w, h);
  BitBlt(dc, cell.left, cell.top, w, h, mem, 0, 0, SRCCOPY);
  SelectObject(mem, oldFont);
  SelectObject(mem, oldBitmap);
  DeleteObject(font);
  DeleteObject(bitmap);
  DeleteDC(mem);
}

// The volume at its place left of the bars: ten widths of "8", right-aligned two pixels short.
void OutVolume(HDC dc, int value) {
  char text[32];
  std::snprintf(text, sizeof text, "%d", value);
  const int w8 = TextSize(dc, "8").cx;
  Out(dc, (10 - static_cast<int>(std::strlen(text))) * w8 - 2, 0, text);
}

void OutShare(HDC dc, int x, double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.02f%%", share);
  Out(dc, x, 0, text);
}

}  // namespace

void TRendForm::PaintDistributionCell(HDC dc, int col, int row, const RECT& cell) {
  FillWith(dc, cell, Colour(1));
  HFONT font = TableFont(16);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  const STKINFO* info = GetStkInfo(Attr.stk);
  const CDistributePrice& dp = Distribution;
  char text[64];
  if (row == 0) {
    FillWith(dc, cell, Colour(34));
    SetTextColor(dc, Colour(22));
    if (col == 0) {
      Out(dc, cell.left + 2, cell.top, "成交价");
    } else if (col == 1) {
      Out(dc, cell.left + 2, cell.top, "成交量--占比");
      SetTextColor(dc, Colour(38));
      Out(dc, cell.right - 120 + 10 * TextSize(dc, "8").cx, cell.top, "最活跃");
    } else if (col == 2) {
      Out(dc, cell.left + 2, cell.top, "竞买率");
    }
  } else if (row - 1 < static_cast<int>(dp.bars.size())) {
    const PriceBar& bar = dp.bars[static_cast<size_t>(row - 1)];
    const double both = bar.sellVolume + bar.buyVolume;
    if (col == 0) {
      char format[16];
      std::snprintf(format, sizeof format, "%%6.%df", dp.decimals);
      std::snprintf(text, sizeof text, format, bar.price / (dp.priceDivisor ? dp.priceDivisor : 1.0f));
      const int colour = bar.priceClass == kPriceAbove ? 21 : bar.priceClass == kPriceEqual ? 20
                         : bar.priceClass == kPriceBelow ? 19 : 14;
      SetTextColor(dc, Colour(colour));
      Out(dc, cell.left + 2, cell.top, text);
    } else if (col == 1) {
      const int64_t unit = info && info->volumeUnit ? info->volumeUnit : 1;
      InCellBitmap(dc, cell, [&](HDC mem, int w, int h) {
        SetTextColor(mem, both == dp.maxBarVolume ? Colour(38) : Colour(48));
        const int span = w - 120;
        OutVolume(mem, static_cast<int>(static_cast<int64_t>(both) / unit));
        int x = 10 * TextSize(mem, "8").cx;
        if (dp.maxBarVolume != 0) {
          const int sell = static_cast<int>(bar.sellVolume / dp.maxBarVolume * span);
          const int buy = static_cast<int>(bar.buyVolume / dp.maxBarVolume * span);
          FillWith(mem, {x, 0, x + sell, h - 4}, Colour(19));
          x += sell + 2;
          FillWith(mem, {x, 0, x + buy, h - 4}, Colour(21));
          x += buy;
        }
        OutShare(mem, x + 5, dp.totalVolume != 0 ? both / dp.totalVolume * 100 : 0);
      });
    } else if (col == 2) {
      if (both != 0)
        std::snprintf(text, sizeof text, "%.2f%%", bar.buyVolume / both * 100);
      else
        std::snprintf(text, sizeof text, "0.00%%");
      SetTextColor(dc, Colour(31));
      Out(dc, cell.left + 2, cell.top, text);
    }
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

void TRendForm::PaintOpenCloseCell(HDC dc, int col, int row, const RECT& cell) {
  FillWith(dc, cell, Colour(1));
  if (row < 1 || row > 8) return;
  const TMarketData* market = GetMarketData(Attr.stk.market);
  const bool kind5 = market && market->Info.marketKind == 5;
  const CDistributePrice& dp = Distribution;
  const double values[8] = {dp.longSwitch, dp.shortSwitch, dp.bothOpen,  dp.bothClose,
                            dp.longOpen,   dp.shortOpen,   dp.shortClose, dp.longClose};
  const double inner[4] = {dp.longOpenInner, dp.shortOpenInner, dp.shortCloseInner, dp.longCloseInner};
  static const char* const kNames[8] = {"多换", "空换", "双开", "双平", "多开", "空开", "空平", "多平"};
  static const char* const kNames5[8] = {"多换", "空换", "双订", "双转", "多订", "空订", "空转", "多转"};
  HFONT font = TableFont(16);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, Colour(48));
  if (col == 0) {
    RECT r = cell;
    DrawTextA(dc, (kind5 ? kNames5 : kNames)[row - 1], -1, &r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
  } else if (col == 1) {
    const double s = values[row - 1], total = dp.totalVolume;
    InCellBitmap(dc, cell, [&](HDC mem, int w, int h) {
      SetTextColor(mem, Colour(48));
      const int span = w - 120;
      OutVolume(mem, static_cast<int>(s));
      const int x0 = 10 * TextSize(mem, "8").cx;
      int x = x0;
      if (total != 0) {
        const int length = static_cast<int>(s / total * span);
        const bool rise = row == 1 || row == 3 || row == 4 || row == 5 || row == 7;
        FillWith(mem, {x0, 0, x0 + length, h - 4}, rise ? Colour(21) : Colour(19));
        if (row >= 5) {
          const int part = static_cast<int>(inner[row - 5] / total * span);
          FillWith(mem, {x0, 0, x0 + part, h - 4}, Colour(1));
          FillWith(mem, {x0, 0, std::max(x0, x0 + part - 2), h - 4}, Colour(48));
        }
        x += length;
      }
      OutShare(mem, x + 5, total != 0 ? s / total * 100 : 0);
    });
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
}

// ---- Tick trend --------------------------------------------------------------------------------

int TRendForm::RedrawTickTrend(bool rebuild) {
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (NoTickPages(info, market) || ModeBits == 0 || !OffscreenBitmap || SplitLineShown) return 1;
  HideTickPages();
  HDC window = GetDC(HandleAllocated() ? Handle() : nullptr);
  int priceWidth = MeasureIn(window, 6, "88888.88").cx;
  PercentLabelSize = MeasureIn(window, 6, "-100.00%");
  ReleaseDC(HandleAllocated() ? Handle() : nullptr, window);
  if (priceWidth + PercentLabelSize.cx >= ChartRect.right - ChartRect.left - 10) PercentLabelSize.cx = 2;
  // Converted prices are applied as the ticks are given, so such an instrument takes them again.
  const bool converted = market && market->Info.marketKind == 4 && ConvUnitText[0] != 0;
  if (rebuild || converted) {
    const void* ticks = nullptr;
    int count = 0;
    if (FullTickAgent >= 0) CDataAgent::GetSeries(FullTickAgent, &ticks, &count);
    TickTrend.SetTicks(static_cast<const TICKREC*>(ticks), ticks ? count : 0, Attr, Window());
  }
  if (WatchPage && WatchPage->Width() >= priceWidth) priceWidth = WatchPage->Width() + 1;
  TickTrend.SetFrame({ChartRect.left, ChartRect.top, ChartRect.right, ChartRect.bottom}, priceWidth,
                     PercentLabelSize.cx, kTrendTitleHeight, kTrendAxisHeight);
  TickTrend.Build(Attr);
  PaintTickTrend();
  TrendFormPaint(this);
  RefreshCrossHair();
  return 1;
}

void TRendForm::PaintTickTrend() {
  if (!OffscreenBitmap) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  const _Tick& t = TickTrend;
  TrendCanvas canvas(HandleAllocated() ? Handle() : nullptr, OffscreenBitmap, ChartRect);
  StatusSpace = 0;
  HDC dc = canvas.dc;
  HPEN grid = canvas.grid, frame = canvas.frame, thick = canvas.thick;
  HFONT font16 = canvas.font16, font6 = canvas.font6, font7 = canvas.font7;

  const int u = std::max(GetPriceRoundUnit(Attr), 1);
  const double factor = ConvertedUnits ? ConvFactor : 1.0;
  const int decimals = ConvertedUnits ? ConvDecimals : t.decimals;
  const double divisor = t.priceDivisor ? t.priceDivisor : 1;
  const int n = t.pointCount;
  const int kind = market ? market->Info.marketKind : 0;
  const bool interest = (kind == 1 || kind == 5) && market && !market->IsType10_40_120(info->typeIndex);
  const bool volumePane = t.priceRatio <= 0.9f;
  char format[16], text[64];

  // 1. Price scale.
  SelectObject(dc, font6);
  std::snprintf(format, sizeof format, "%%6.%df", decimals);
  for (int k = 0; k < t.priceLineCount; ++k) {
    const ScaleLine& s = t.priceLines[k];
    if (k == t.priceLineCount - 1) {
      SelectObject(dc, thick);
      DrawLine(dc, ChartRect.left, s.y0, ChartRect.right, s.y0);
      SelectObject(dc, grid);
      continue;
    }
    DrawLine(dc, s.x0, s.y0, s.x1, s.y0);
    if (s.kind == kLineAbove) {
      SetTextColor(dc, Colour(21));
    } else if (s.kind == kLineReference) {
      SetTextColor(dc, Colour(20));
      DrawLine(dc, s.x0, s.y0 - 1, s.x1, s.y0 - 1);
    } else {
      SetTextColor(dc, Colour(19));
    }
    if (!s.label) continue;
    std::snprintf(text, sizeof text, format, s.value * factor * u / divisor);
    OutRight(dc, s.x0 - 1, s.y0 - 5, text);
    std::snprintf(text, sizeof text, "%+-.2f%%", s.percent);
    Out(dc, s.x1 + 2, s.y0 - 5, text);
  }

  // 2. Borders of the plotting area, the side panel's edge, the line under the titles.
  SelectObject(dc, frame);
  const int top = t.frame.top + t.titleHeight, bottom = t.frame.bottom - t.marginBottom;
  DrawLine(dc, t.frame.left + t.marginLeft, top, t.frame.left + t.marginLeft, bottom);
  DrawLine(dc, t.frame.right - t.marginRight, top, t.frame.right - t.marginRight, bottom);
  if (Panel1->Visible()) {
    if (Attr.property & 4)
      DrawLine(dc, ChartRect.left, ChartRect.top, ChartRect.left, ChartRect.bottom);
    else
      DrawLine(dc, ChartRect.right - 1, ChartRect.top, ChartRect.right - 1, ChartRect.bottom - 2);
  }
  DrawLine(dc, t.priceTopLine.left, t.priceTopLine.top, t.priceTopLine.right, t.priceTopLine.bottom);

  // 3. The reference line.
  SelectObject(dc, thick);
  if (t.refLine.left || t.refLine.top || t.refLine.right || t.refLine.bottom)
    DrawLine(dc, t.refLine.left, t.refLine.top, t.refLine.right, t.refLine.bottom);
  SelectObject(dc, grid);

  // 4. Average and 5. price line with the time labels.
  if (t.showAvgLine) PaintPolyline(dc, t.avgLine, n, Colour(45));
  PaintPolyline(dc, t.points, n, Colour(44));
  if (n > 1 && t.points) {
    SelectObject(dc, font7);
    SetTextColor(dc, Colour(30));
    const int w = TextSize(dc, "00:00").cx;
    int lastX = -10, lastMinute = -1;
    CReferMgr* refer = CReferMgr::Instance();
    for (int i = 1; i < n; ++i) {
      const int index = t.firstTick + i;
      if (index >= t.tickCount) break;
      const TICKREC& tick = t.ticks[index];
      const int minute = TickMinute(tick.time);
      const int x = t.points[i].x;
      if (minute % 10 != 0 || x - lastX <= w || minute == lastMinute) continue;
      DateTimeRec when = market ? market->MarketTime : DateTimeRec();
      when.hour = TickHour(tick.time);
      when.minute = minute;
      when.second = 0;
      if (refer) when = refer->TradeTimeToRef(Attr.stk.market, when);
      std::snprintf(text, sizeof text, "%02d:%02d", when.hour, when.minute);
      Out(dc, x, t.volumeRect.bottom - t.marginBottom + 1, text);
      lastX = x;
      lastMinute = minute;
    }
  }

  if (volumePane) {
    // 6. Volume scale.
    SelectObject(dc, font6);
    SetTextColor(dc, Colour(33));
    const double unit = VolumeUnit(info);
    const bool oiLabels = interest;
    const int oiRows = (Attr.property & 0x2000) ? t.volumeLineCount : t.volumeLineCount / 2;
    for (int k = 0; k < t.volumeLineCount; ++k) {
      const ScaleLine& s = t.volumeLines[k];
      const bool last = k == t.volumeLineCount - 1;
      SelectObject(dc, last ? frame : grid);
      DrawLine(dc, s.x0, s.y0, s.x1, s.y1);
      if (last || !s.label) continue;
      std::snprintf(text, sizeof text, "%-.0f", s.value / unit);
      OutRight(dc, s.x0 - 1, s.y0 - 5, text);
      if (oiLabels) {
        if (k > oiRows) continue;
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(s.openInterest));
        SetTextColor(dc, Colour(51));
        Out(dc, s.x1 + 2, s.y0 - 5, text);
        SetTextColor(dc, Colour(33));
      } else {
        std::snprintf(text, sizeof text, "%+-d%%", static_cast<int>(s.percent));
        Out(dc, s.x1 + 2, s.y0 - 5, text);
      }
    }
    SelectObject(dc, grid);
    // 7. Volume bars by side.
    if (t.volumeBars) {
      const int b = t.volumeRect.bottom - t.marginBottom;
      HPEN plain = CreatePen(PS_SOLID, 1, Colour(33));
      HPEN rise = CreatePen(PS_SOLID, 1, Colour(21)), fall = CreatePen(PS_SOLID, 1, Colour(19));
      const bool coloured = (Attr.property & 0x1000) != 0;
      for (int i = 0; i < n; ++i) {
        const ChartPoint& bar = t.volumeBars[i];
        if (bar.y >= b - 2) continue;
        SelectObject(dc, !coloured ? plain : bar.rawPrice == 1 ? rise : fall);
        DrawLine(dc, bar.x, b - 2, bar.x, bar.y);
      }
      SelectObject(dc, grid);
      DeleteObject(plain);
      DeleteObject(rise);
      DeleteObject(fall);
    }
    // 8. Open interest.
    PaintPolyline(dc, t.oiLine, n, Colour(51));
  }

  // 9. Titles.
  SelectObject(dc, font16);
  if (info) {
    char name[64];
    InstrumentTitle(name, sizeof name, *info, market, true);
    SetTextColor(dc, Colour(30));
    Out(dc, t.titleAnchors[0].x, t.titleAnchors[0].y, name);
  }
  DrawOptionButton(dc);
  // The tick trend has no overlays: a click where the minute trend's link was finds nothing.
  OverlayButtonRect = RECT{};
  SelectObject(dc, font16);
  const int w = TextSize(dc, "分").cx;
  SetTextColor(dc, Colour(44));
  Out(dc, t.titleAnchors[1].x, t.titleAnchors[1].y, "闪电走势");
  if (t.showAvgLine) {
    SetTextColor(dc, Colour(45));
    Out(dc, t.titleAnchors[1].x + 5 * w, t.titleAnchors[1].y, "均线");
  }
  if (volumePane) {
    SetTextColor(dc, Colour(33));
    Out(dc, t.titleAnchors[2].x, t.titleAnchors[2].y, "成交量");
    if (interest) {
      SetTextColor(dc, Colour(51));
      Out(dc, t.titleAnchors[2].x + 4 * w, t.titleAnchors[2].y, kind == 5 ? "订货量" : "持仓量");
    }
  }

  // 10. The status line, the loading bar.
  DrawStatusLine(103, dc);
  canvas.ReleaseTools();
  DrawLoadProgress(dc);
  CrossHairX = CrossHairY = 0;
}

// ---- Paging of the tick trend ------------------------------------------------------------------

int TRendForm::TickTrendPageBack() {
  TickTrend.firstTick = std::max(TickTrend.firstTick - TickTrend.visibleCount, 0);
  return RedrawAll(false);
}

int TRendForm::TickTrendHalfPageBack() {
  TickTrend.firstTick = std::max(TickTrend.firstTick - TickTrend.visibleCount / 2, 0);
  return RedrawAll(false);
}

int TRendForm::TickTrendPageForward() {
  TickTrend.firstTick += TickTrend.visibleCount;
  if (TickTrend.firstTick >= TickTrend.tickCount) --TickTrend.firstTick;
  return RedrawAll(false);
}

int TRendForm::TickTrendHalfPageForward() {
  TickTrend.firstTick += TickTrend.visibleCount / 2;
  if (TickTrend.firstTick >= TickTrend.tickCount) --TickTrend.firstTick;
  return RedrawAll(false);
}
