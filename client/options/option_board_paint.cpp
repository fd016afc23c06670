// The T-board's painting: column widths and row heights from the fonts, the title cells, the
// option cells of both side grids, the strike column, the header band, and the printout.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/board/quote_fields.h"
#include "client/board/report.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/modal_flags.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/options/option_board.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

namespace {

COLORREF C(int key) { return ColorTable[key - 1]; }

const OptionsCalculator* Calc() {
  CalcCenter* center = CalcCenter::GetInstance();
  return center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
}

void Fill(HDC dc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(dc, &r, b);
  DeleteObject(b);
}

void Line(HDC dc, COLORREF c, std::initializer_list<POINT> points) {
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  bool first = true;
  for (const POINT& p : points) {
    if (first) MoveToEx(dc, p.x, p.y, nullptr);
    else LineTo(dc, p.x, p.y);
    first = false;
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

const char* Title(int id) { return id >= 0 && id < kQuoteFieldCount ? QuoteFieldTitles[id] : ""; }

COLORREF FlashPrice(COLORREF c) {
  if (c == C(21)) return C(38);
  if (c == C(19)) return C(36);
  return C(37);
}

bool IsSameStk(const STKPTR& a, const STKPTR& b) { return a.market == b.market && a.code == b.code; }

// The 万 / 亿 / 万亿 amount of the stock markets.
std::string AmountText(double v) {
  char t[48];
  const double a = std::fabs(v);
  if (a >= 1e12) std::snprintf(t, sizeof t, "%.2f万亿", v * 1e-12);
  else if (a >= 1e8) std::snprintf(t, sizeof t, "%.2f亿", v * 1e-8);
  else if (a >= 1e4) std::snprintf(t, sizeof t, "%.2f万", v * 1e-4);
  else std::snprintf(t, sizeof t, "%.2f", v);
  return t;
}

std::string DateText(PackedTime t) {
  if (t == 0) return "---";
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", PackedYear(t), PackedMonth(t), PackedDay(t));
  return b;
}

}  // namespace

void TReportTStl::AutoSizeColumns() {
  DrawGrid1->Tag = 1;
  HWND window = DrawGrid1->HandleAllocated() ? DrawGrid1->Handle() : nullptr;
  HDC dc = GetDC(window);
  const SIZE t = MeasureBoardText(dc, TitleFont, "字");
  const SIZE n = MeasureBoardText(dc, NumberFont, "8");
  const SIZE x = MeasureBoardText(dc, TextFont, "字");
  ReleaseDC(window, dc);
  for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2}) {
    for (int i = 0; i < ColumnCount && i < g->ColCount(); ++i) g->SetColWidths(i, NaturalColumnWidth(i));
    // A table without columns leaves the side grids empty: only the strike column shows.
    if (ColumnCount < 1) g->SetColWidths(0, 0);
  }
  const int h = std::max({t.cy, x.cy, n.cy}) + 6;
  for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1}) {
    g->SetDefaultRowHeight(h);
    for (int r = 0; r < g->RowCount(); ++r) g->SetRowHeights(r, h);
  }
  SelectedRow = -1;
  for (int r = 1; r <= static_cast<int>(RowOrder.size()); ++r) {
    const TStlStk* s = RowAt(r);
    if (!s) continue;
    if ((s->hasCall && IsSameStk(OptionOf(s->call), Attr.stk)) || (s->hasPut && IsSameStk(OptionOf(s->put), Attr.stk))) {
      for (TMsgDrawGrid* g : {DrawGrid1, DrawGrid2, DrawMidGrid1})
        if (r < g->RowCount()) g->SetRowHeights(r, static_cast<int>(h * BoardRowScale));
      SelectedRow = r;
      break;
    }
  }
  DrawGrid1->Tag = 0;
}

void TReportTStl::DrawHeaderCell(const RECT& rect, int column, TMsgDrawGrid* grid) {
  HDC dc = grid->Canvas()->Handle();
  const int id = column < ColumnCount ? ColumnIds[column] : -1;
  std::string text = Title(id);
  COLORREF colour = C(22);
  if (id == SortColumn && ((grid == DrawGrid1 && SortSide == 0) || (grid == DrawGrid2 && SortSide == 1))) {
    colour = C(23);
    text += SortDescending ? "↓" : "↑";
  }
  HGDIOBJ old = SelectObject(dc, TitleFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  DrawTextInRect(grid->Handle(), dc, rect, text.c_str(), 2, 0);
  SelectObject(dc, old);
  if (ShowGridLines) Line(dc, C(26), {{rect.left, rect.bottom - 1}, {rect.right - 1, rect.bottom - 1}, {rect.right - 1, rect.top - 1}});
}

void TReportTStl::DrawMidGrid1DrawCell(TObject*, int, int r, TRect R, TGridDrawState) {
  HDC dc = DrawMidGrid1->Canvas()->Handle();
  const bool selected = r == SelectedRow;
  Fill(dc, RECT{R.left, R.top, R.right + 1, R.bottom}, selected && (SelectedRowStyle & 1) ? C(64) : C(34));
  RECT rect{R.left, R.top, R.right, R.bottom};
  HGDIOBJ old = SelectObject(dc, TitleFont);
  SetBkMode(dc, TRANSPARENT);
  if (r == 0) {
    std::string text = "购<行权价格>沽";
    COLORREF colour = C(22);
    if (PendingSortSide == 2) {
      text += PendingSortDescending ? "↓" : "↑";
      colour = C(23);
    }
    SetTextColor(dc, colour);
    DrawTextInRect(DrawMidGrid1->Handle(), dc, rect, text.c_str(), 0, 0);
  } else if (r <= static_cast<int>(RowOrder.size())) {
    // The strike is in the option's price units, so the row's option gives the divisor.
    const TStlStk* row = RowAt(r);
    const STKINFO* u = GetStkInfo(OptionOf(UnderlyingItem));
    if (u && row) u = GetStkInfo(OptionOf(row->hasCall ? row->call : row->put));
    if (u && u->priceDivisor) {
      char format[16], text[32];
      std::snprintf(format, sizeof format, "%%.%df", u->reserved1);
      std::snprintf(text, sizeof text, format, static_cast<double>(RowOrder[r - 1].strike) / u->priceDivisor);
      SetTextColor(dc, C(22));
      DrawTextInRect(DrawMidGrid1->Handle(), dc, rect, text, 0, 0);
    }
  }
  SelectObject(dc, old);
  if (ShowGridLines) Line(dc, C(26), {{rect.left, rect.bottom - 1}, {rect.right - 1, rect.bottom - 1}, {rect.right - 1, rect.top - 1}});
  if (selected && (SelectedRowStyle & 2)) {
    Line(dc, RGB(255, 255, 0), {{rect.left - 1, rect.bottom - 1}, {rect.right, rect.bottom - 1}});
    Line(dc, RGB(255, 255, 0), {{rect.right, rect.top}, {rect.left - 1, rect.top}});
  }
}

void TReportTStl::DrawGrid1DrawCell(TObject* Sender, int c, int r, TRect R, TGridDrawState) {
  auto* grid = dynamic_cast<TMsgDrawGrid*>(Sender);
  if (!grid) return;
  const int fixed = grid->FixedCols();
  if (c >= ColumnCount) return;
  if (c >= fixed && (c < grid->LeftCol() || c > grid->LeftCol() + grid->VisibleColCount())) return;
  HDC dc = grid->Canvas()->Handle();
  const bool callGrid = grid->Left() < StrikeColumnWidth;
  RECT rect{R.left, R.top, R.right, R.bottom};
  const bool lastCallColumn = callGrid && c == grid->ColCount() - 1;
  RECT fill{R.left, R.top, lastCallColumn && R.right < grid->ClientWidth() ? grid->ClientWidth() : R.right, R.bottom};
  if (r == 0) {
    Fill(dc, fill, C(34));
    if (R.right <= grid->ClientWidth()) DrawHeaderCell(rect, c, grid);
    else if (ShowGridLines)
      Line(dc, C(26), {{rect.left, rect.bottom - 1}, {rect.right - 1, rect.bottom - 1}, {rect.right - 1, rect.top - 1}});
    return;
  }
  TStlStk* row = RowAt(r);
  if (!row) return;
  BLKSTKPTR& item = callGrid ? row->call : row->put;
  if (!(callGrid ? row->hasCall : row->hasPut)) {
    Fill(dc, fill, C(17));
    return;
  }
  const STKPTR stk = OptionOf(item);
  const int id = c < ColumnCount ? ColumnIds[c] : -1;
  const OptionsCalculator* calc = Calc();
  int moneyness = 0;
  const bool judged = calc && calc->GetMoneyness(stk, moneyness);
  const bool selected = r == SelectedRow;
  const bool scrolled = c >= fixed;
  COLORREF back;
  if (selected && scrolled && (SelectedRowStyle & 1)) {
    back = C(64);
    if (IsSameStk(stk, Attr.stk)) back = RGB(GetRValue(back), GetGValue(back), static_cast<uint8_t>(GetBValue(back) + 50));
  } else {
    back = !judged ? C(17) : moneyness > 0 ? C(65) : moneyness == 0 ? C(66) : C(67);
  }
  Fill(dc, fill, back);
  const bool whole = R.right <= grid->ClientWidth();
  const TMarketData* market = GetMarketData(stk.market);
  const STKINFO* info = GetStkInfo(stk);
  if (whole && market && info && market->RealData && stk.code < market->InstrumentCount) {
    const REALDATA& real = market->RealData[stk.code];
    char priceFormat[16];
    std::snprintf(priceFormat, sizeof priceFormat, "%%.%df", info->reserved1);
    const int32_t ref = GetRefPrice(info);
    const unsigned unit = info->volumeUnit ? info->volumeUnit : 1;
    const double divisor = info->priceDivisor ? info->priceDivisor : 1;
    COLORREF colour = C(20);
    std::string text = "---";
    double value = 0;
    const bool has = GetQuoteFieldValue(stk, id, &value);
    auto invert = [&]() {
      Fill(dc, rect, C(25));
      colour = C(42);
    };
    char t[64];
    HFONT font = NumberFont;
    bool twoPart = false;
    std::string text2;
    COLORREF colour2 = C(20);
    switch (id) {
      case 0:
        std::snprintf(t, sizeof t, "%d", r);
        text = t;
        colour = C(18);
        break;
      case 1:
        text.assign(info->name, strnlen(info->name, sizeof info->name));
        colour = C(47);
        font = TextFont;
        break;
      case 9: {
        const STKINFOEX* ex = GetStkInfoEx(stk);
        if (ex && ex->exchangeCode[0]) text.assign(ex->exchangeCode, strnlen(ex->exchangeCode, sizeof ex->exchangeCode));
        else text.assign(info->code, strnlen(info->code, sizeof info->code));
        colour = C(47);
        break;
      }
      case 2:
      case 45: {
        const int32_t raw = id == 2 ? real.prevSettle : real.prevClose;
        if (raw != 0 && raw != static_cast<int32_t>(0x80000000)) {
          std::snprintf(t, sizeof t, priceFormat, raw / divisor);
          text = t;
        }
        break;
      }
      case 3: case 4: case 5: case 6: case 60: case 25: case 26: case 10: case 11: {
        const int32_t f = FieldPrice(real, id);
        colour = GetUpDownColor(f, ref);
        if (!has || ((id != 10 && id != 11) && value == 0)) break;
        std::snprintf(t, sizeof t, id == 11 ? "%.2f" : priceFormat, value);
        text = t;
        bool limit = false;
        if ((SelectedRowStyle & 4) && (id == 4 || id == 5 || id == 6) && f != 0) {
          const bool up = f == real.upperLimit && id != 5, down = f == real.lowerLimit && id != 4;
          if (up || down) {
            Fill(dc, rect, up ? C(21) : C(19));
            colour = C(42);
            limit = true;
          }
        }
        if (!limit && (id == 6 || id == 25 || id == 26) && IsCellFlashing(id, item)) {
          if (InvertDisplay || id == 6) invert();
          else colour = FlashPrice(colour);
        }
        if (selected && scrolled && BoardZoomSetting >= 1 && (id == 25 || id == 26)) font = BigNumberFont;
        break;
      }
      case 7: case 28: case 29: case 24: case 59: case 61:
        colour = id == 24 ? C(50) : (id == 59 || id == 61) ? C(49) : C(48);
        if (has) {
          std::snprintf(t, sizeof t, "%.0f", value / unit);
          text = t;
        }
        if (id != 59 && id != 61 && IsCellFlashing(id, item)) {
          if (InvertDisplay || id == 24) invert();
          else colour = C(39);
        }
        if (selected && scrolled && BoardZoomSetting >= 1 && (id == 28 || id == 29)) font = BigNumberFont;
        break;
      case 8: case 30:
        colour = C(49);
        if (has) {
          const int kind = market->Info.marketKind;
          if (kind == 0 || kind == 6) {
            text = AmountText(value);
          } else {
            std::snprintf(t, sizeof t, "%.0f", value / unit);
            text = t;
          }
        }
        break;
      case 74: case 75: case 81:
        if (has && value > 0) {
          std::snprintf(t, sizeof t, priceFormat, value);
          text = t;
        }
        break;
      case 76: case 77: case 78: {
        PackedTime d = 0;
        const bool got = calc && (id == 76 ? calc->GetExpiryDate(stk, d)
                                  : id == 77 ? calc->GetExerciseStartDate(stk, d)
                                             : calc->GetExerciseEndDate(stk, d));
        if (got) text = DateText(d);
        break;
      }
      case 79: {
        int style = -1;
        if (calc && calc->GetExerciseStyle(stk, style))
          text = style == 0 ? "欧式" : style == 1 ? "美式" : style == 2 ? "百慕大式" : "---";
        break;
      }
      case 80: {
        int ratio = 0;
        if (calc && calc->GetExerciseRatio(stk, ratio)) {
          std::snprintf(t, sizeof t, "%d", ratio);
          text = t;
        }
        break;
      }
      case 32: case 33: {
        twoPart = true;
        const int a = id == 32 ? 0 : 1;
        double bidv = 0, askv = 0;
        const bool hb = GetQuoteFieldValue(stk, id == 32 ? 25 : 28, &bidv);
        const bool ha = GetQuoteFieldValue(stk, id == 32 ? 26 : 29, &askv);
        auto part = [&](bool h, double v) {
          if (!h) return std::string("-");
          if (a == 0) std::snprintf(t, sizeof t, priceFormat, v);
          else std::snprintf(t, sizeof t, "%.0f", v / unit);
          return std::string(t);
        };
        text = part(hb, bidv);
        text2 = part(ha, askv);
        if (id == 32) {
          colour = GetUpDownColor(real.bid[0].price, ref);
          colour2 = GetUpDownColor(real.ask[0].price, ref);
          if (IsCellFlashing(25, item)) colour = FlashPrice(colour);
          if (IsCellFlashing(26, item)) colour2 = FlashPrice(colour2);
        } else {
          colour = IsCellFlashing(28, item) ? C(39) : C(48);
          colour2 = IsCellFlashing(29, item) ? C(39) : C(48);
        }
        break;
      }
      case 12: case 13: case 82: case 83: case 84: case 85: case 86: case 87:
        if (has) {
          std::snprintf(t, sizeof t, "%.2f", value);
          text = t;
        }
        break;
      case 14: case 20: case 21:
        if (has) {
          std::snprintf(t, sizeof t, "%+.2f", value);
          text = t;
          colour = value > 0 ? C(21) : value < 0 ? C(19) : C(20);
        }
        break;
      case 15: case 16: case 17: case 18: case 19: case 27: case 34: case 35: case 36: case 37:
      case 38: case 39: case 40: {
        if (!has) break;
        std::snprintf(t, sizeof t, priceFormat, value);
        text = t;
        if (id <= 19) {
          colour = GetUpDownColor(static_cast<int>(value * 1000), ref);
        } else if (id == 27) {
          colour = GetUpDownColor(real.settle, real.prevSettle);
        } else if (id <= 38) {
          colour = market->RecentTrades ? GetUpDownColor(market->RecentTrades[stk.code].values[id - 34], ref) : C(20);
        } else {
          colour = GetUpDownColor(id == 39 ? real.upperLimit : real.lowerLimit, ref);
        }
        break;
      }
      case 31:
        colour = C(18);
        if (has) text = FormatQuoteField(stk, id, value);
        break;
      default:
        // The board shows no other column of the catalogue.
        break;
    }
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    if (twoPart) {
      DrawColoredTextInRect(grid->Handle(), dc, rect, colour, colour2, text.c_str(), text2.c_str(), 2, 0);
    } else {
      SetTextColor(dc, colour);
      DrawTextInRect(grid->Handle(), dc, rect, text.c_str(), 2, 0);
    }
    SelectObject(dc, old);
  }
  if (ShowGridLines) Line(dc, C(26), {{rect.left, rect.bottom - 1}, {rect.right - 1, rect.bottom - 1}, {rect.right - 1, rect.top - 1}});
  if (selected && scrolled && (SelectedRowStyle & 2)) {
    const COLORREF y = RGB(255, 255, 0);
    if (callGrid && c == 0) {
      Line(dc, y, {{rect.right, rect.bottom - 1}, {rect.left + 1, rect.bottom - 1}, {rect.left + 1, rect.top}, {rect.right, rect.top}});
    } else if (!callGrid && c == grid->ColCount() - 1) {
      Line(dc, y, {{rect.left, rect.bottom - 1}, {rect.right - 2, rect.bottom - 1}, {rect.right - 2, rect.top}, {rect.left - 1, rect.top}});
    } else {
      const int right = lastCallColumn ? fill.right : rect.right;
      Line(dc, y, {{rect.left - 1, rect.top}, {right, rect.top}});
      Line(dc, y, {{rect.left - 1, rect.bottom - 1}, {right, rect.bottom - 1}});
    }
  }
}

void TReportTStl::PaintUnderlyingHeader() {
  if (!HandleAllocated()) return;
  HDC dc = GetDC(Handle());
  PaintHeaderBand(dc);
  ReleaseDC(Handle(), dc);
}

void TReportTStl::PaintHeaderBand(HDC dc) {
  if (XPComboBox1->ItemIndex() < 0) return;
  const STKPTR u = OptionOf(UnderlyingItem);
  const STKINFO* info = GetStkInfo(u);
  const TMarketData* market = GetMarketData(u.market);
  if (!info || !market || !market->RealData || u.code >= market->InstrumentCount) return;
  const REALDATA& real = market->RealData[u.code];
  HGDIOBJ oldFont = SelectObject(dc, TitleFont);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColour = GetTextColor(dc);
  const int h = MeasureBoardText(dc, TitleFont, "字").cy;
  const int d = MeasureBoardText(dc, TitleFont, "0").cx;
  const int c = MeasureBoardText(dc, TitleFont, "测").cx / 2;
  const int y = XPComboBox1->Top() + (XPComboBox1->Height() - h) / 2;
  Fill(dc, RECT{0, 0, ClientWidth(), HeaderHeight}, C(68));
  const std::string code(info->code, strnlen(info->code, sizeof info->code));
  std::vector<int> items = code == "000300" ? std::vector<int>{1, 76, 9, 6, 10, 11, 8}
                                            : std::vector<int>{1, 76, 9, 6, 10, 11, 7, 59};
  if (real.last == 0)
    for (int& i : items)
      if (i == 6) i = IsType100Range(info) ? 2 : 45;
  auto out = [&](int x, const std::string& s, COLORREF colour) {
    SetTextColor(dc, colour);
    TextOutA(dc, x, y, s.c_str(), static_cast<int>(s.size()));
  };
  char priceFormat[16];
  std::snprintf(priceFormat, sizeof priceFormat, "%%.%df", info->reserved1);
  const int ref = GetRefPrice(info);
  const int cmp = ComparePriceColor(real.last, ref);
  const COLORREF priceColour = cmp == 18 ? C(19) : cmp == 19 ? C(20) : C(21);
  int x = 5 * c;
  const std::string first = "标的名称: ";
  out(x, first, C(22));
  x += static_cast<int>(first.size()) * c;
  XPComboBox2->SetLeft(x);
  x += XPComboBox2->Width() + c;
  XPComboBox1->SetLeft(x);
  x += XPComboBox1->Width() + 2 * c;
  for (size_t k = 1; k < items.size(); ++k) {
    const int id = items[k];
    const std::string label = std::string(id == 76 ? "到期日" : Title(id)) + ": ";
    out(x, label, C(22));
    x += static_cast<int>(label.size()) * c;
    std::string value = "---";
    COLORREF colour = C(49);
    double v = 0;
    char t[48];
    switch (id) {
      case 2: case 6: case 10: case 45:
        colour = priceColour;
        if (GetQuoteFieldValue(u, id, &v)) {
          std::snprintf(t, sizeof t, priceFormat, v);
          value = t;
        }
        break;
      case 11:
        colour = priceColour;
        if (GetQuoteFieldValue(u, id, &v)) {
          std::snprintf(t, sizeof t, "%.2f", v);
          value = t;
        }
        break;
      case 7: case 59:
        if (GetQuoteFieldValue(u, id, &v)) {
          std::snprintf(t, sizeof t, "%.0f", v);
          value = t;
        }
        break;
      case 8:
        if (GetQuoteFieldValue(u, id, &v)) value = AmountText(v);
        break;
      case 9: {
        const STKINFOEX* ex = GetStkInfoEx(u);
        value = ex && ex->exchangeCode[0] ? std::string(ex->exchangeCode, strnlen(ex->exchangeCode, sizeof ex->exchangeCode)) : code;
        break;
      }
      case 76: {
        const OptionsCalculator* calc = Calc();
        const int a = static_cast<int>(XPComboBox2->Tag), b = static_cast<int>(XPComboBox1->Tag);
        PackedTime date = 0;
        if (calc && a >= 0 && a < XPComboBox2->Items()->Count() && b >= 0 && b < XPComboBox1->Items()->Count() &&
            calc->GetSeriesExpiryDate(XPComboBox2->Items()->Strings(a).c_str(), XPComboBox1->Items()->Strings(b).c_str(), date) &&
            date != 0) {
          SeriesExpiry = date;
          value = DateText(date);
        }
        break;
      }
      default:
        break;
    }
    out(x, value, colour);
    x += static_cast<int>(value.size() + 2) * (id == 8 || id == 9 ? c : d);
  }
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

// ---- Printing -------------------------------------------------------------------------------

void TReportTStl::Print() {
  if (!PrintDialog1) PrintDialog1 = new TPrintDialog(this);
  bool chosen;
  {
    ModalDialogScope modal;
    chosen = PrintDialog1->Execute();
  }
  if (!chosen) return;
  PrintViewPicture(this);
}
