// The view's "资" page (bond or option) and "权" list (options of the chart instrument), and the
// positions and orders of the chart contract.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/board/quote_fields.h"
#include "client/chart/bond_option_page.h"
#include "client/chart/chart_view.h"
#include "client/foundation/chart_utils.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/market/bonds.h"
#include "client/market/calc_center.h"
#include "client/market/calculators.h"
#include "client/market/data_center.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/options_data_center.h"
#include "client/trade/link_port.h"
#include "client/trade/trading_hooks.h"
#include "platform/win32/gdi.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/window_lists.h"

namespace {

// Returns null when there is no centre or when slot 1 holds something other than an options
// calculator, as the pointer form of dynamic_cast does not throw. Callers have to test the result.
const OptionsCalculator* OptionCalc() {
  CalcCenter* center = CalcCenter::GetInstance();
  return center ? dynamic_cast<const OptionsCalculator*>(center->GetCalculator(1)) : nullptr;
}

const OptionsDataCenter* OptionsCentre() {
  DataCenter* centres = DataCenter::GetInstance();
  return centres ? dynamic_cast<const OptionsDataCenter*>(centres->GetCenter(1)) : nullptr;
}

// Uses the clock of the local machine, not the time of the market.
PackedTime LocalDate() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return MakePackedTime(st.wYear, st.wMonth, st.wDay);
}

// Returns 0 when the instrument, its market or its live data is missing, or when the code is out
// of bounds. Callers read 0 as "no price", so it must not be printed or used in a calculation as a
// real one.
int32_t LastPrice(const STKPTR& p) {
  const TMarketData* market = GetStkInfo(p) ? GetMarketData(p.market) : nullptr;
  return market && market->RealData && p.code < market->InstrumentCount ? market->RealData[p.code].last : 0;
}

// Collects what the list shows and sorts by. Sorting and cell painting both go through here, so
// they take label, last price and reference from the same sources; without a calculator the label
// keeps its default.
RelatedRow RowOf(const STKPTR& p) {
  RelatedRow row;
  if (const OptionsCalculator* calc = OptionCalc()) row.label = calc->GetStrikeLabel(p);
  row.last = LastPrice(p);
  row.reference = GetRefPriceOfStk(p);
  return row;
}

void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

int TextHeight(HDC dc, HFONT font, const char* text) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE s{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &s);
  SelectObject(dc, old);
  return s.cy;
}

// The record the list's double-click opens, kept for the program's life.
VIEW_ATTR_15 RelatedChartRequest;

}  // namespace

// A free function so that it can be handed to the sort as it is. It reads the sort column and
// direction from shared variables and builds both rows anew for every comparison, so its cost
// grows with that of RowOf.
bool CompareRelatedOptions(const STKPTR& a, const STKPTR& b) {
  return RelatedRowBefore(RowOf(a), RowOf(b), RelatedSortColumn, RelatedSortAscending);
}

// ---- The "资" page ---------------------------------------------------------------------------

int TDrawView::DrawInfoLine(HDC dc, int y, const char* label, const char* value, bool numberFont) {
  // Draws a label on the left and a value on the right, and returns the bottom of the line, which
  // the caller passes back in as the next y.
  const int w = PaintBox1->Width();
  const int hT = TextHeight(dc, ViewFont2, "测"), hN = TextHeight(dc, ViewFont3, "0");
  // The line is placed by the taller of the two fonts, with a gap of 4. With heights of 12 and 16
  // and y = 0, the top is 16 - 12 + 4 = 8 and the returned bottom is 20.
  const int top = y + std::max(hT, hN) - hT + 4;
  SetTextColor(dc, ColorTable[30]);
  HGDIOBJ old = SelectObject(dc, ViewFont2);
  RECT r{3, top, w / 2 - 3, top + hT};
  DrawTextA(dc, label, -1, &r, DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  // A null or empty value leaves the label standing alone.
  if (value && value[0]) {
    // The return value of this second selection is ignored on purpose: old still holds the DC's
    // original font, which is the one to restore.
    SelectObject(dc, numberFont ? ViewFont3 : ViewFont2);
    r = {w / 3 + 3, top, w - 3, top + hT};
    DrawTextA(dc, value, -1, &r, DT_RIGHT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
  }
  SelectObject(dc, old);
  return top + hT;
}

// Shows the bond's figures, or nothing when the market, the bond record or its code is missing.
// The background has already been filled by PaintBox1Paint, so an early return leaves a blank
// page.
void TDrawView::DrawBondPage(HDC dc) {
  const STKINFO* info = GetStkInfo(Attr.stk);
  TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (!market) return;
  const BondInfo* bond = GetBondInfo(market, Attr.stk.code);
  if (!bond || bond->code[0] == '\0') return;
  const MKTTYPE* type = market->GetTypeEntry(info);
  const int typeCode = type ? type->typeCode : 0;
  BondFigures figures;
  figures.factor = ConvertedUnits ? ConvFactor : 1.0;
  const int32_t last = LastPrice(Attr.stk);
  // A divisor of 0 from the server is no value: no price, so no duration or convexity.
  if (info->priceDivisor != 0) {
    // Falls back to the reference price while there has been no trade: with last = 0, a reference
    // of 10150 and a divisor of 100 the figures are worked out from 101.5.
    const double price = (last != 0 ? last : GetRefPrice(info)) / static_cast<double>(info->priceDivisor);
    CalcBondFigures(*bond, price, typeCode == 102, &figures.duration, &figures.convexity);
  }
  int32_t factors[4] = {};
  if (market->BondValues && Attr.stk.code < market->InstrumentCount) {
    // The four integers start at byte 43 of the record, which is not an aligned address for them,
    // so they are copied out instead of being read through a cast pointer.
    std::memcpy(factors, market->BondValues[Attr.stk.code].bytes + 43, sizeof factors);
    // This points into a local array, so figures must not be kept after this function returns.
    figures.conversionFactors = factors;
  }
  int y = 0;
  for (const PageLine& line : BondPageLines(bond, typeCode, figures))
    y = DrawInfoLine(dc, y, line.label.c_str(), line.value.c_str(), line.numberFont);
}

// Shows the option's data together with the calculated values. The data centre and the instrument
// are required; a missing calculator just leaves the values in v unset and the page is still
// drawn.
void TDrawView::DrawOptionPage(HDC dc) {
  const OptionsDataCenter* centre = OptionsCentre();
  const OptionsData* data = centre ? centre->GetOptionsData(Attr.stk) : nullptr;
  const STKINFO* info = GetStkInfo(Attr.stk);
  if (!data || !info) return;
  OptionValues v;
  if (const OptionsCalculator* calc = OptionCalc()) {
    // Calls one getter and stores its result if it reports success. A failed calculation leaves
    // the optional empty, so the page builder can tell "no value" from a real 0.
    auto take = [&](bool (OptionsCalculator::*get)(const STKPTR&, double&) const, std::optional<double>& out) {
      double value = 0;
      if ((calc->*get)(Attr.stk, value)) out = value;
    };
    take(&OptionsCalculator::GetIntrinsicValue, v.intrinsic);
    take(&OptionsCalculator::GetTimeValue, v.timeValue);
    take(&OptionsCalculator::GetPremiumRate, v.premium);
    take(&OptionsCalculator::GetLeverage, v.leverage);
    take(&OptionsCalculator::GetHistoricalVolatility, v.historicalVolatility);
    take(&OptionsCalculator::GetDelta, v.delta);
    take(&OptionsCalculator::GetGamma, v.gamma);
    take(&OptionsCalculator::GetRho, v.rho);
    take(&OptionsCalculator::GetTheta, v.theta);
    take(&OptionsCalculator::GetVega, v.vega);
    int ratio = 0;
    if (calc->GetExerciseRatio(Attr.stk, ratio)) v.exerciseRatio = ratio;
  }
  int y = 0;
  for (const PageLine& line :
       OptionPageLines(data, info->priceDivisor, ConvertedUnits ? ConvFactor : 1.0, LocalDate(), v))
    y = DrawInfoLine(dc, y, line.label.c_str(), line.value.c_str(), line.numberFont);
}

// Draws off screen and copies the result in one step. The type of the instrument selects the bond
// or the option page; for other types the box is filled with the background, which also removes
// what an earlier instrument had left.
void TDrawView::PaintBox1Paint(TObject*) {
  if (!PaintBox1 || !PaintBox1->Visible()) return;
  const int w = PaintBox1->Width(), h = PaintBox1->Height();
  if (w <= 0 || h <= 0) return;
  HDC target = PaintBox1->Canvas()->Handle();
  HDC dc = CreateCompatibleDC(target);
  HBITMAP bitmap = CreateCompatibleBitmap(target, w, h);
  HGDIOBJ old = SelectObject(dc, bitmap);
  Fill(dc, {0, 0, w, h}, ColorTable[0]);
  SetBkMode(dc, TRANSPARENT);
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (market && market->IsBondType(info->typeIndex)) DrawBondPage(dc);
  else if (market && market->IsOptionType(info->typeIndex)) DrawOptionPage(dc);
  BitBlt(target, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// ---- The "权" list ---------------------------------------------------------------------------

void TDrawView::BuildRelatedList() {
  // Cleared first, so an unknown instrument or a missing calculator gives an empty list and not
  // the options of the previous instrument.
  RelatedOptions.clear();
  const OptionsCalculator* calc = OptionCalc();
  if (calc && GetStkInfo(Attr.stk)) RelatedOptions = calc->GetOptionsOfUnderlying(Attr.stk);
  // The stable sort keeps options that compare equal in the order the calculator returned them.
  std::stable_sort(RelatedOptions.begin(), RelatedOptions.end(), CompareRelatedOptions);
  // One row more than there are options, for the header; row r of the grid therefore shows option
  // r - 1.
  if (StringGrid2) StringGrid2->SetRowCount(static_cast<int>(RelatedOptions.size()) + 1);
}

// Sets columns, rows and scroll bar for the current list. It takes the row count from
// RelatedOptions, so BuildRelatedList has to run first when the instrument has changed.
void TDrawView::LayoutRelatedGrid() {
  if (!StringGrid2) return;
  // Without a window handle the DC of the whole screen is used, which is enough to measure text.
  // The same value has to go to ReleaseDC.
  const HWND window = HandleAllocated() ? Handle() : nullptr;
  HDC screen = GetDC(window);
  HGDIOBJ old = SelectObject(screen, ViewFont2);
  SIZE han{};
  GetTextExtentPoint32A(screen, "测", 2, &han);
  SelectObject(screen, old);
  ReleaseDC(window, screen);
  StringGrid2->SetColCount(4);
  const int first = 5 * han.cx;
  StringGrid2->SetColWidths(0, first);
  // The name column gets five character widths and the other three share what is left after a
  // reserve of 15 pixels. With a character of 12 and a panel of 275 that is 60, then 200 / 3 = 66
  // for each of them. On a very narrow panel the result would be negative, so it is held at 0
  // below.
  const int rest = (Panel1->Width() - first - 15) / 3;
  for (int i = 1; i < 4; ++i) StringGrid2->SetColWidths(i, std::max(rest, 0));
  const int rows = static_cast<int>(RelatedOptions.size()) + 1;
  StringGrid2->SetRowCount(rows);
  // A grid must have more rows than fixed rows, so the header is fixed only when an option follows
  // it.
  if (rows > 1) {
    StringGrid2->SetFixedRows(1);
    // Scrolling to the top would call StringGrid2TopLeftChanged, which sets the selected row from
    // the old Tag. The handler is taken off for this one call, and the selection is then set to
    // the first option.
    TNotifyEvent saved = StringGrid2->OnTopLeftChanged;
    StringGrid2->OnTopLeftChanged = nullptr;
    StringGrid2->SetTopRow(1);
    StringGrid2->OnTopLeftChanged = saved;
    StringGrid2->SetRow(1);
  }
  if (!StringGrid2->HandleAllocated()) return;
  StringGrid2->SetScrollBars(ssNone);
  StringGrid2->SetScrollBars(ssVertical);
  const HWND grid = StringGrid2->Handle();
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  if (!GetScrollInfo(grid, SB_VERT, &si)) return;
  // Both values are kept at 1 or more: the row height because it divides, the result because at
  // least one row counts as visible.
  const int visible = std::max(1, StringGrid2->Height() / std::max(StringGrid2->DefaultRowHeight(), 1));
  // Adjusts the thumb when the bar has no page size or one larger than its range. The test rows >
  // visible also keeps the divisor on the next line positive.
  if ((si.nPage == 0 || si.nMax < static_cast<int>(si.nPage)) && StringGrid2->Height() > 0 && rows > visible) {
    // The scroll units that belong to one row. With a range of 0 to 128, 41 rows and 10 visible, s
    // is 127 / 31 = 4.1 and g is 4; the page becomes 40 and the maximum 4 * (167 / 4) = 164.
    const double s = static_cast<double>(si.nMax - si.nMin - 1) / (rows - visible);
    const int g = static_cast<int>(s);
    // With less than one unit per row g would be 0 and the division below would fail, so the bar
    // is left as it is.
    if (g >= 1) {
      si.nPage = static_cast<UINT>(s * visible);
      // Reads the page size set on the line before, so the two must stay in this order. The range
      // is extended by the page and cut to a whole number of row steps.
      si.nMax = g * ((static_cast<int>(si.nPage) + si.nMax - si.nMin - 1) / g) + si.nMin;
      // Position is left out of the mask, so the thumb stays where the grid has put it.
      si.fMask = SIF_PAGE | SIF_RANGE;
      SetScrollInfo(grid, SB_VERT, &si, TRUE);
    }
  }
}

// Paints header and option cells from live data, so a repaint is enough to show new prices. Text
// is left out while the panel is no taller than InfoPageHeight, and the cell is then just
// background.
void TDrawView::StringGrid2DrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  HDC dc = StringGrid2->Canvas()->Handle();
  const RECT cell{rect.left, rect.top, rect.right, rect.bottom};
  Fill(dc, {cell.left, cell.top, cell.right + 1, cell.bottom}, ColorTable[0]);
  if (Panel1->Height() > InfoPageHeight) {
    SetBkMode(dc, TRANSPARENT);
    char text[64] = {};
    if (row == 0) {
      static const char* const kHeaders[4] = {"名称", "价格", "涨跌", "幅度"};
      const bool sorted = col == RelatedSortColumn;
      std::snprintf(text, sizeof text, "%s%s", kHeaders[std::clamp(col, 0, 3)],
                    sorted ? (RelatedSortAscending ? "↑" : "↓") : "");
      HGDIOBJ old = SelectObject(dc, ViewFont2);
      SetTextColor(dc, sorted ? ColorTable[22] : ColorTable[21]);
      DrawCellText(dc, cell, text, col == 0 ? 1 : 2, 0);
      SelectObject(dc, old);
    } else if (row - 1 < static_cast<int>(RelatedOptions.size())) {
      const STKPTR& p = RelatedOptions[row - 1];
      const STKINFO* info = GetStkInfo(p);
      const RelatedRow r = RowOf(p);
      if (col == 0) {
        HGDIOBJ old = SelectObject(dc, ViewFont2);
        SetTextColor(dc, ColorTable[30]);
        DrawCellText(dc, cell, r.label.c_str(), 1, 0);
        SelectObject(dc, old);
      } else if (info) {
        const double factor = ConvertedUnits ? ConvFactor : 1.0;
        const int decimals = std::clamp(ConvertedUnits ? ConvDecimals : info->reserved1, 0, 9);
        // A divisor of 0 from the server is no value.
        const double divisor = info->priceDivisor;
        // The dashes stay unless a branch below has the values it needs. With last 1250, reference
        // 1200 and divisor 10, unconverted and with one decimal, the columns show 125.0, 5.0 and
        // 4.17. The percentage is a ratio of raw prices, so it does not need the divisor.
        std::snprintf(text, sizeof text, "---");
        if (col == 1 && r.last != 0 && divisor != 0)
          std::snprintf(text, sizeof text, "%.*f", decimals, r.last * factor / divisor);
        else if (col == 2 && r.last != 0 && r.reference != 0 && divisor != 0)
          std::snprintf(text, sizeof text, "%.*f", decimals, (static_cast<double>(r.last) - r.reference) * factor / divisor);
        else if (col == 3 && r.last != 0 && r.reference != 0)
          std::snprintf(text, sizeof text, "%.2f", (static_cast<double>(r.last) - r.reference) * 100 / r.reference);
        HGDIOBJ old = SelectObject(dc, ViewFont3);
        SetTextColor(dc, GetUpDownColor(r.last, r.reference));
        DrawCellText(dc, cell, text, 2, 0);
        SelectObject(dc, old);
      }
    }
  }
  // In browse mode the selected row is framed cell by cell; the first and last column are passed
  // on as such, so that the pieces can be joined into one frame.
  if (DetailBrowseMode && StringGrid2->RowCount() > 1 && row == StringGrid2->Row() && row > 0) {
    FrameBrowsedCell(dc, cell, col == 0, col == StringGrid2->ColCount() - 1, ColorTable[32]);
  }
}

// The event brings no coordinates, so the cursor position is fetched and turned into a cell. Both
// indexes start at -1.
void TDrawView::StringGrid2DblClick(TObject*) {
  POINT p{};
  GetCursorPos(&p);
  if (StringGrid2->HandleAllocated()) ::ScreenToClient(StringGrid2->Handle(), &p);
  int col = -1, row = -1;
  StringGrid2->MouseToCell(p.x, p.y, col, row);
  RelatedListDoubleClick(col, row);
}

// A double-click on the header changes the sorting. On the rows below it, the first one switches
// to browse mode and a further one opens the chart of the selected option.
void TDrawView::RelatedListDoubleClick(int col, int row) {
  if (row == 0) {
    if (col >= 0) ToggleRelatedSort(col);
    BuildRelatedList();
    StringGrid2->Invalidate();
    return;
  }
  const int selected = StringGrid2->Row();
  const int count = static_cast<int>(RelatedOptions.size());
  if (DetailBrowseMode) {
    // The clicked row and the selected row must both be options, but the selected one is opened.
    // The test also covers an empty list and a click outside the rows.
    if (selected >= 1 && selected <= count && row >= 1 && row <= count) {
      const bool trendFirst = MainForm() && MainForm()->TrendChartFirst();
      InitDefaultViewAttr(static_cast<int16_t>(trendFirst ? kViewIntraday : kViewKLine), &RelatedChartRequest);
      // Set after the defaults have been filled in, so that they cannot replace the chosen
      // contract. The message is posted and handled later, which is why its pointer must not refer
      // to a local record; another double-click reuses the same one.
      RelatedChartRequest.stk = RelatedOptions[selected - 1];
      if (HWND main = MainFormWindow())
        PostMessageA(main, UM_DATA_NOTIFY, 0, reinterpret_cast<LPARAM>(&RelatedChartRequest));
    }
    return;
  }
  DetailBrowseMode = true;
  StringGrid2->Invalidate();
}

void TDrawView::StringGrid2MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  // Makes this view the active one before the button is looked at, so it also holds for the popup
  // menu.
  Activate();
  if (button == mbRight) {
    POINT p{x, y};
    // The grid reports client coordinates while the menu is placed in screen coordinates.
    if (StringGrid2->HandleAllocated()) ::ClientToScreen(StringGrid2->Handle(), &p);
    PopupMenuAt(p.x, p.y);
    return;
  }
  int col = -1, row = -1;
  StringGrid2->MouseToCell(x, y, col, row);
  // A left click on the header leaves browse mode, so the frame goes and the next double-click on
  // an option has to enter the mode again.
  if (button == mbLeft && row == 0 && DetailBrowseMode) {
    DetailBrowseMode = false;
    StringGrid2->Invalidate();
  }
}

void TDrawView::StringGrid2SelectCell(TObject*, int, int row, bool&) {
  // Remembers where in the visible window the selected row stands, for StringGrid2TopLeftChanged
  // to use when the grid scrolls.
  StringGrid2->Tag = SelectionWindowPosition(StringGrid2, row);
}

void TDrawView::StringGrid2TopLeftChanged(TObject*) {
  // Keeps the selection at the same place in the window while the list moves under it: with top
  // row 11 and a Tag of 3, row 14 is selected. Near the end the last row is the limit, so with 13
  // rows it would be row 12.
  StringGrid2->SetRow(std::min(StringGrid2->TopRow() + static_cast<int>(StringGrid2->Tag),
                               StringGrid2->RowCount() - 1));
}

// ---- Positions and orders of the chart contract ----------------------------------------------

void TDrawView::FetchPositionsAndOrders() {
  // Both arrays are emptied before any check, so each early return leaves no entries of the
  // previous contract behind.
  std::memset(static_cast<void*>(Positions), 0, sizeof Positions);
  std::memset(static_cast<void*>(Orders), 0, sizeof Orders);
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  if (!market || !IsSpecialTypeEntry(market, info->typeIndex) || !market->ExchangeCodes) return;
  if (Attr.stk.code >= market->InstrumentCount) return;
  // One byte longer than what is copied, so the zero at the end remains even when the exchange
  // code fills all 21 bytes.
  char code[22] = {};
  std::memcpy(code, market->ExchangeCodes[Attr.stk.code].exchangeCode, 21);
  if (!code[0]) return;
  const std::string shortCode = ContractShortCode(market->MarketId, code);
  // An installed hook replaces the link port and additionally receives the instrument. Both are
  // told a capacity of 4 for each array, so these numbers have to follow the declared sizes of
  // Positions and Orders.
  if (TradingHooksOf().contractPositionsAndOrders)
    TradingHooksOf().contractPositionsAndOrders(code, shortCode.c_str(), Positions, 4, Orders, 4, Attr.stk);
  else
    LinkPortGetPositionsAndOrders(code, shortCode.c_str(), Positions, 4, Orders, 4);
}
