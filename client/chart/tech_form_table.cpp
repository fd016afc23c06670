// The K-line view's bar table: one row per bar of the chart's series, shown instead of the
// chart by the detail-page command and hidden again by Escape.
#include <cstdio>
#include <cstring>

#include "client/board/quote_fields.h"
#include "client/chart/tech_form.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/mv_cmd_box.h"
#include "platform/vcl/grids.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

namespace {

constexpr uint32_t kDetailBit = 0x02;

}  // namespace

void TTechForm::MakeBarTable() {
  DrawGrid1 = new TDrawGrid(this);
  DrawGrid1->SetParent(this);
  DrawGrid1->SetVisible(false);
  DrawGrid1->SetAlign(alClient);
  DrawGrid1->SetColor(static_cast<TColor>(ColorTable[0]));
  DrawGrid1->SetColCount(7);
  DrawGrid1->SetFixedCols(0);
  DrawGrid1->SetRowCount(2);
  DrawGrid1->SetFixedRows(1);
  DrawGrid1->SetDefaultColWidth(82);
  DrawGrid1->SetDefaultDrawing(false);
  TGridOptions options;
  options << goRowSelect;
  DrawGrid1->SetOptions(options);
  DrawGrid1->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
    DrawGrid1DrawCell(s, c, r, rect, st);
  };
}

bool TTechForm::BarTableShown() const { return DrawGrid1 && DrawGrid1->Visible(); }

void TTechForm::ShowBarTable() {
  if (CrossHairOn) SetCrossHair(false);
  Panel2->SetVisible(false);
  Attr.modeBits |= kDetailBit;
  DrawGrid1->SetRowCount(Series.barCount + 1);
  DrawGrid1->SetVisible(true);
  DrawGrid1->SetRow(Series.barCount > 0 ? Series.barCount : 1);
  DrawGrid1->Invalidate();
  if (DrawGrid1->HandleAllocated()) ::SetFocus(DrawGrid1->Handle());
  if (SecondCmdBox && SecondCmdBox->hwnd) ShowWindow(SecondCmdBox->hwnd, SW_HIDE);
}

void TTechForm::HideBarTable() {
  Attr.modeBits &= ~kDetailBit;
  DrawGrid1->SetVisible(false);
  DrawGrid1->SetRowCount(2);
  if (HandleAllocated()) ::SetFocus(Handle());
  Redraw();
  if (SecondCmdBox && SecondCmdBox->hwnd) ShowWindow(SecondCmdBox->hwnd, SW_SHOW);
}

void TTechForm::DrawGrid1DrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  HDC dc = DrawGrid1->Canvas()->Handle();
  // Colour entries: the current row, the header, even and odd rows.
  const int entry = row == DrawGrid1->Row() && row > 0 ? 64 : row == 0 ? 34 : row % 2 == 0 ? 63 : 17;
  RECT cell{rect.left, rect.top, rect.right + 1, rect.bottom};
  HBRUSH brush = CreateSolidBrush(ColorTable[entry - 1]);
  FillRect(dc, &cell, brush);
  DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = Attr.stk.market < MarketCount ? MarketTable[Attr.stk.market] : nullptr;
  const int kind = market ? market->Info.marketKind : 0;
  const HWND window = HandleAllocated() ? Handle() : nullptr;
  const RECT text{rect.left, rect.top, rect.right, rect.bottom};
  char buffer[64];
  if (row == 0) {
    static const char* const kHeads[6] = {"时间", "开", "高", "低", "收", "成交量"};
    const char* head = col < 6 ? kHeads[col]
                       : kind == 1 || kind == 4 ? "持仓量"
                       : kind == 5              ? "订货量"
                                                : "成交额(万)";
    SetTextColor(dc, ColorTable[21]);
    DrawTextInRect(window, dc, text, head, col == 0 ? 0 : 2, 0);
    return;
  }
  const int bar = row - 1;
  if (Series.barCount == 0 || bar >= Series.barCount || !Series.bars) return;
  const KLINEREC& b = Series.bars[bar];
  switch (col) {
    case 0: {
      uint32_t t = b.time;
      if (IsMinutePeriod(Series.cycle)) {
        if (CReferMgr* zones = CReferMgr::Instance()) t = zones->MarketToRefTime(Attr.stk.market, t);
        std::snprintf(buffer, sizeof buffer, "%02d-%02d %02d:%02d", PackedMonth(t), PackedDay(t),
                      PackedHour(t), PackedMinute(t));
      } else {
        std::snprintf(buffer, sizeof buffer, "%02d-%02d-%02d", PackedYear(t), PackedMonth(t), PackedDay(t));
      }
      SetTextColor(dc, ColorTable[30]);
      DrawTextInRect(window, dc, text, buffer, 0, 0);
      return;
    }
    case 1: case 2: case 3: case 4: {
      const int value = col == 1 ? b.open : col == 2 ? b.high : col == 3 ? b.low : b.close;
      const double divisor = info && info->priceDivisor ? info->priceDivisor : 1.0;
      std::snprintf(buffer, sizeof buffer, "%-8.*f", info ? int(info->reserved1) : 2, value / divisor);
      const int colour = bar == 0 ? 19 : ComparePriceColor(value, Series.bars[bar - 1].close);
      SetTextColor(dc, ColorTable[colour]);
      DrawTextInRect(window, dc, text, buffer, 2, 0);
      return;
    }
    case 5:
      std::snprintf(buffer, sizeof buffer, "%8.0f", b.volume);
      break;
    default:
      if (kind == 1 || kind == 4 || kind == 5 || (kind != 0 && kind != 6 && b.openInterest != 0))
        std::snprintf(buffer, sizeof buffer, "%u", static_cast<unsigned>(b.openInterest));
      else if (kind == 0 || kind == 6)
        std::snprintf(buffer, sizeof buffer, "%8.2f", b.amount * 0.0001);
      else
        std::snprintf(buffer, sizeof buffer, "%8.0f", static_cast<double>(b.amount));
      break;
  }
  SetTextColor(dc, ColorTable[30]);
  DrawTextInRect(window, dc, text, buffer, 2, 0);
}
