// The tick grid ("笔") of the chart side panel: columns, rows, the big-order filter, cell
// painting, browse mode and its scrolling, and the big-order dialog.
#include "client/chart/detail_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/board/quote_fields.h"
#include "client/foundation/chart_utils.h"
#include "client/chart/chart_view.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/refer_mgr.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/chart/big_amount.h"
#include "client/controls/control_pack.h"
#include "platform/win32/gdi.h"

// ---- Rules ---------------------------------------------------------------------------------

int64_t VolumeUnitOf(const STKINFO* info) {
  // The result is never 0, so callers divide by it without a test of their own.
  return info && info->volumeUnit != 0 ? info->volumeUnit : 1;
}

// v is the change in open interest and q the lots of the tick. With kind 1 and q = 10: v = 10
// gives "双开", v = -10 gives "双平", v = 4 with direction 1 gives "多开", and v = -4 with direction 1
// gives "空平".
const char* TickNatureText(int v, int q, uint8_t direction, int kind) {
  if (kind != 1 && kind != 5) return "";
  const bool orders = kind == 5;
  // Zero change is tested first, since a tick of no lots and no change would also satisfy v == q
  // below.
  if (v == 0) return direction == 1 ? "多换" : "空换";
  if (v == q) return orders ? "双订" : "双开";
  if (v + q == 0) return orders ? "双转" : "双平";
  if (direction == 1) return v > 0 ? (orders ? "多订" : "多开") : (orders ? "空转" : "空平");
  return v > 0 ? (orders ? "空订" : "空开") : (orders ? "多转" : "多平");
}

bool DetailGridHasFiveColumns(int kind, bool type10_40_120) {
  return (kind == 1 || kind == 5) && !type10_40_120;
}

// With d = 6, c = 12 and a panel of 200, the first column is max(36, 30) + 6 = 42. Three columns
// then share the rest as (200 - 42 - 2) / 2 = 78 each; five columns ignore the panel width and
// give 61, 36, 36 and 30.
int DetailGridColumnWidths(int kind, bool type10_40_120, int d, int c, int panelWidth, int w[5]) {
  w[0] = std::max(3 * c, 5 * d) + d;
  if (!DetailGridHasFiveColumns(kind, type10_40_120)) {
    w[1] = w[2] = (panelWidth - w[0] - 2) / 2;
    w[3] = w[4] = 0;
    return 3;
  }
  w[1] = std::max(2 * c, 9 * d) + d + 1;
  w[2] = std::max(2 * c, 5 * d) + d;
  // Kind 5 hides this column by a width of 0 but still counts five, so the nature column keeps
  // index 4 for the painting.
  w[3] = kind == 5 ? 0 : w[2];
  w[4] = 2 * c + d;
  return 5;
}

int CollectBigOrderRows(const TICKREC* ticks, int count, int threshold, int64_t unit, int** rows,
                        int* capacity) {
  if (!ticks || !rows || !capacity) return 0;
  // The product is taken in 64 bits, as a large threshold times a large unit can exceed an int.
  const int64_t least = static_cast<int64_t>(threshold) * unit;
  // Each call fills the block from its start again, so a block left by an earlier call is reused
  // without being freed.
  int listed = 0;
  for (int i = 0; i < count; ++i) {
    if (ticks[i].volume < static_cast<double>(least)) continue;
    if (listed >= *capacity) {
      // The capacity goes 0, 16, 32, 64 and so on.
      const int grown = std::max(*capacity * 2, 16);
      auto* bigger = static_cast<int*>(HeapAllocGuarded(sizeof(int) * static_cast<size_t>(grown)));
      // The old block and its capacity are still untouched here, so the rows listed so far stay
      // valid for the caller.
      if (!bigger) break;
      if (*rows) {
        std::memcpy(bigger, *rows, sizeof(int) * static_cast<size_t>(listed));
        HeapFreeGuarded(*rows);
      }
      *rows = bigger;
      *capacity = grown;
    }
    (*rows)[listed++] = i;
  }
  return listed;
}

int BigVolThresholdFromText(const char* text) {
  if (!text) return 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  // strtol leaves end at the start when it finds no digits. Trailing text is ignored: "12abc"
  // gives 12, while "-5" is clamped to 0 and "99999" to 32767.
  if (end == text) return 0;
  return static_cast<int>(std::clamp<long>(v, 0, 32767));
}

bool DetailRowShowsMinute(bool firstVisible, int minuteOfDay, int previousMinuteOfDay) {
  return firstVisible || minuteOfDay > previousMinuteOfDay;
}

// Row 0 is the header. With rowCount 6, which is five records, row 1 is record 4 newest-first and
// record 0 oldest-first; row 5 is the reverse.
int DetailRowRecord(int row, int rowCount, bool newestFirst, const int* bigRows, int bigCount) {
  if (row < 1 || row >= rowCount) return -1;
  const int n = newestFirst ? rowCount - row - 1 : row - 1;
  // Without a filter the index is not checked against the series, which may have changed in length
  // since the layout; the caller has to do that.
  if (!bigRows) return n;
  return n >= 0 && n < bigCount ? bigRows[n] : -1;
}

int DeltaTrendRecords(const STKPTR&, const TRENDREC* source, int count, TRENDREC* dest) {
  if (count <= 0 || !source || !dest) return 0;
  // memmove allows source and dest to be the same array or to overlap.
  std::memmove(dest, source, sizeof(TRENDREC) * static_cast<size_t>(count));
  // The walk runs backwards so that dest[i - 1] still holds its cumulative value when it is
  // subtracted: 10, 25, 45 becomes 10, 15, 20. Going forwards would subtract values already
  // converted.
  for (int i = count - 1; i >= 1; --i) {
    const double v = dest[i].volume - dest[i - 1].volume;
    dest[i].volume = v >= 0 ? v : 0;
    const double a = dest[i].amount - dest[i - 1].amount;
    dest[i].amount = a >= 0 ? a : 0;
  }
  return count;
}

// ---- The grid of the view -----------------------------------------------------------------

namespace {

// The previous font is selected back before returning, so the device context leaves as it came.
// Without a font the one already selected is measured.
SIZE Measure(HDC dc, HFONT font, const char* text) {
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  SIZE size{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(std::strlen(text)), &size);
  if (old) SelectObject(dc, old);
  return size;
}

void Fill(HDC dc, RECT r, COLORREF c) {
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

COLORREF SideColour(uint8_t direction) {
  return direction == 1 ? ColorTable[20] : direction == 2 ? ColorTable[18] : ColorTable[19];
}

}  // namespace

// The full tick series is preferred over the short one as soon as its agent is open. With no agent
// or no records *ticks is null and the count 0, so callers can loop on the count alone. They fetch
// the series anew each time instead of keeping the pointer.
int TDrawView::TickSeries(const TICKREC** ticks) {
  const void* records = nullptr;
  int count = 0;
  const int agent = FullTickAgent >= 0 ? FullTickAgent : ShortTickAgent;
  if (agent >= 0) CDataAgent::GetSeries(agent, &records, &count);
  *ticks = static_cast<const TICKREC*>(records);
  return *ticks ? std::max(count, 0) : 0;
}

// The count includes the header row, which callers subtract where they need data rows only. The
// lower bounds of 1 avoid a division by zero and a window of no rows.
int TDrawView::DetailVisibleRows() {
  const int rowHeight = std::max(StringGrid1->DefaultRowHeight(), 1);
  return std::max(1, StringGrid1->Height() / rowHeight);
}

void TDrawView::ScrollDetailToNewest() {
  // The handler is taken off while the grid is scrolled here: in browse mode
  // StringGrid1TopLeftChanged would otherwise move the selection to the position kept in Tag.
  TNotifyEvent saved = StringGrid1->OnTopLeftChanged;
  StringGrid1->OnTopLeftChanged = nullptr;
  const int rows = StringGrid1->RowCount(), fixed = StringGrid1->FixedRows();
  // Bit 0 of Attr.property means newest first, so the newest tick is the first row under the
  // header; otherwise it is the last row.
  if (Attr.property & 1) {
    StringGrid1->SetTopRow(fixed);
    StringGrid1->SetRow(fixed);
  } else {
    // With 101 rows, one of them fixed, and room for 20, the top row is 101 - (20 - 1) = 82, so
    // rows 82 to 100 fill the space under the header. With 5 rows it is 5 - (5 - 1) = 1.
    StringGrid1->SetTopRow(std::max(rows - (std::min(rows, DetailVisibleRows()) - fixed), fixed));
    StringGrid1->SetRow(std::max(rows - 1, 0));
  }
  StringGrid1->OnTopLeftChanged = saved;
}

// Brings the grid in line with the fonts, the instrument and the tick series: row height, columns,
// big-order rows, row count, then the scroll position. DrawDetailCellText relies on the row count
// and BigOrderRows set here. While the user browses, the position is kept unless force is set.
void TDrawView::LayoutDetailGrid(bool force) {
  if (!StringGrid1) return;
  const HWND window = HandleAllocated() ? Handle() : nullptr;
  HDC screen = GetDC(window);
  const SIZE digit = Measure(screen, ViewFont3, "0");
  const SIZE han = Measure(screen, ViewFont2, "测");
  ReleaseDC(window, screen);
  const int rowHeight = std::max(digit.cy, han.cy) + 6;
  if (rowHeight != StringGrid1->DefaultRowHeight()) {
    StringGrid1->SetDefaultRowHeight(rowHeight);
    Panel1Resize(Panel1);
  }
  TGridOptions options = StringGrid1->Options();
  options << goRowSelect;
  StringGrid1->SetOptions(options);

  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  // An unknown market gives kind -1, which leads to the three-column layout.
  const int kind = market ? market->Info.marketKind : -1;
  const bool plain = market && market->IsType10_40_120(info->typeIndex);
  int widths[5];
  const int cols = DetailGridColumnWidths(kind, plain, digit.cx, han.cx, Panel1->Width(), widths);
  StringGrid1->SetColCount(cols);
  for (int i = 0; i < cols; ++i) StringGrid1->SetColWidths(i, widths[i]);

  const TICKREC* ticks = nullptr;
  const int n = TickSeries(&ticks);
  int rows = n + 1;
  BigOrderCount = 0;
  // Thresholds 0 and 1 mean no filter. DrawDetailCellText tests for the same limit, and the two
  // must agree or rows would be read through the wrong list.
  if (BigVolThreshold >= 2) {
    BigOrderCount = CollectBigOrderRows(ticks, n, BigVolThreshold, VolumeUnitOf(info), &BigOrderRows,
                                        &BigOrderCapacity);
    rows = BigOrderCount + 1;
  }
  // The grid moves its selection when these change: only real changes are passed on.
  if (StringGrid1->RowCount() != rows) StringGrid1->SetRowCount(rows);
  // A VCL grid needs at least one row that is not fixed, so a grid holding just the header has no
  // fixed row.
  const int fixed = rows >= 2 ? 1 : 0;
  if (StringGrid1->FixedRows() != fixed) StringGrid1->SetFixedRows(fixed);
  if (!DetailBrowseMode || force) ScrollDetailToNewest();
  StringGrid1->Invalidate();
}

// The background is painted first and one pixel beyond the right edge. The text follows only if
// the panel is higher than InfoPageHeight, and the frame of the browsed row goes on top, cell by
// cell.
void TDrawView::StringGrid1DrawCell(TObject*, int col, int row, TRect rect, TGridDrawState) {
  HDC dc = StringGrid1->Canvas()->Handle();
  const RECT cell{rect.left, rect.top, rect.right, rect.bottom};
  Fill(dc, {cell.left, cell.top, cell.right + 1, cell.bottom}, ColorTable[0]);
  const int rows = StringGrid1->RowCount();
  if (Panel1->Height() > InfoPageHeight) {
    SetBkMode(dc, TRANSPARENT);
    DrawDetailCellText(dc, col, row, cell);
  }
  if (DetailBrowseMode && rows > 1 && row == StringGrid1->Row()) {
    FrameBrowsedCell(dc, cell, col == 0, col == StringGrid1->ColCount() - 1, ColorTable[32]);
  }
}

void TDrawView::DrawDetailCellText(HDC dc, int col, int row, const RECT& cell) {
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  const int kind = market ? market->Info.marketKind : -1;
  const bool plain = market && market->IsType10_40_120(info->typeIndex);
  const bool filter = BigVolThreshold >= 2;
  char text[80] = {};
  if (row == 0) {
    // ViewFont2 stays selected until the header text is out; both ways out of this method put the
    // previous font back.
    HGDIOBJ old = SelectObject(dc, ViewFont2);
    SetTextColor(dc, ColorTable[54]);
    int align = 2;
    switch (col) {
      case 0: {
        CReferMgr* refer = CReferMgr::Instance();
        const char* name = refer ? refer->GetName(refer->GetCurrent()) : "";
        std::snprintf(text, sizeof text, "%s", name ? name : "");
        // The generic name "交易所" is replaced by the zone name of this instrument's own market.
        if (std::strcmp(text, "交易所") == 0 && refer) refer->GetMarketZoneName(Attr.stk.market, text, 64);
        align = 1;
        break;
      }
      case 1: std::snprintf(text, sizeof text, "价格"); break;
      case 2:
        if (!plain) std::snprintf(text, sizeof text, "%s", filter ? "√大单" : kind == 5 ? "现量" : "现手");
        break;
      case 3: std::snprintf(text, sizeof text, "%s", kind == 1 ? "仓差" : kind == 5 ? "订差" : ""); break;
      case 4: std::snprintf(text, sizeof text, "%s", kind == 1 || kind == 5 ? "性质" : ""); break;
      default: break;
    }
    if (text[0]) DrawCellText(dc, cell, text, align, 0);
    SelectObject(dc, old);
    return;
  }
  const TICKREC* ticks = nullptr;
  const int n = TickSeries(&ticks);
  if (n <= 0 || !info) return;
  const int rows = StringGrid1->RowCount();
  const bool newestFirst = (Attr.property & 1) != 0;
  // The row is translated with the same order and filter that the layout used.
  const int index = DetailRowRecord(row, rows, newestFirst, filter ? BigOrderRows : nullptr, BigOrderCount);
  if (index < 0 || index >= n) return;  // the series moved on since the last layout
  const TICKREC& t = ticks[index];
  const int64_t unit = VolumeUnitOf(info);
  HGDIOBJ old = SelectObject(dc, ViewFont3);
  switch (col) {
    case 0: {
      CReferMgr* refer = CReferMgr::Instance();
      auto minuteOf = [&](const TICKREC& r) {
        const int h = refer ? refer->MarketToRefHour(Attr.stk.market, TickHour(r.time)) : TickHour(r.time);
        return h * 60 + TickMinute(r.time);
      };
      const int top = StringGrid1->TopRow();
      // The chronologically first visible row is at the top when the oldest tick comes first, and
      // at the bottom when the newest does; there it is limited to the last row of the grid.
      const int first = newestFirst ? std::min(top + DetailVisibleRows() - 1, rows - 1) : top;
      int previous = -1;
      const int listed = newestFirst ? rows - row - 1 : row - 1;
      // Under the filter the record shown before this one is the previous big order, not the
      // previous tick, because the ticks between them are not on the screen.
      if (listed > 0) previous = filter ? BigOrderRows[listed - 1] : index - 1;
      // -1 is below any minute of the day, so a record without a predecessor shows its hour and
      // minute.
      const int prevMinute = previous >= 0 && previous < n ? minuteOf(ticks[previous]) : -1;
      const int hour = refer ? refer->MarketToRefHour(Attr.stk.market, TickHour(t.time)) : TickHour(t.time);
      HFONT small = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, "宋体");
      SelectObject(dc, small);
      SetTextColor(dc, ColorTable[30]);
      if (DetailRowShowsMinute(row == first, minuteOf(t), prevMinute)) {
        std::snprintf(text, sizeof text, "%02d:%02d", hour, TickMinute(t.time));
        DrawCellText(dc, cell, text, 1, 0);
      } else {
        std::snprintf(text, sizeof text, ":%02d", TickSecond(t.time));
        DrawCellText(dc, cell, text, 2, -9);
      }
      // GDI does not delete a font that is still selected, so ViewFont3 goes back in before the
      // small font is deleted.
      SelectObject(dc, ViewFont3);
      DeleteObject(small);
      break;
    }
    case 1: {
      // A divisor of 0 from the server is no value.
      if (info->priceDivisor == 0) break;
      const double factor = ConvertedUnits ? ConvFactor : 1.0;
      const int decimals = ConvertedUnits ? ConvDecimals : info->reserved1;
      std::snprintf(text, sizeof text, "%.*f", std::clamp(decimals, 0, 9),
                    t.price * factor / info->priceDivisor);
      // The colour is chosen from the unconverted price, so switching the displayed unit does not
      // change it.
      SetTextColor(dc, GetUpDownColor(t.price, GetRefPrice(info)));
      DrawCellText(dc, cell, text, 2, 0);
      break;
    }
    case 2:
      if (market && market->IsType10_40_120(info->typeIndex)) break;
      std::snprintf(text, sizeof text, "%.0f", t.volume / static_cast<double>(unit));
      SetTextColor(dc, SideColour(t.direction));
      DrawCellText(dc, cell, text, 2, 0);
      break;
    case 3:
    case 4: {
      if (kind != 1 && kind != 5) break;
      const int change = DetailOpenInterestChange(ticks, index);
      if (col == 3) {
        // The sign is printed for zero too, as "+0".
        std::snprintf(text, sizeof text, "%+.0f", static_cast<double>(change));
        SetTextColor(dc, ColorTable[32]);
        DrawCellText(dc, cell, text, 2, 0);
      } else {
        const int lots = static_cast<int>(t.volume / static_cast<double>(unit));
        SelectObject(dc, ViewFont2);
        SetTextColor(dc, SideColour(t.direction));
        DrawCellText(dc, cell, TickNatureText(change, lots, t.direction, kind), 2, 0);
      }
      break;
    }
    default: break;
  }
  SelectObject(dc, old);
}

// The change is measured against the previous tick of the series, even when the filter hides that
// one. The first tick is measured against prevOpenInterest of the market data, or against 0 when
// there is none.
int TDrawView::DetailOpenInterestChange(const TICKREC* ticks, int index) {
  int32_t before = 0;
  if (index > 0) {
    before = ticks[index - 1].openInterest;
  } else if (const TMarketData* market = GetMarketData(Attr.stk.market)) {
    if (market->RealData && Attr.stk.code < market->InstrumentCount)
      before = market->RealData[Attr.stk.code].prevOpenInterest;
  }
  // The difference is taken in 64 bits so that the subtraction itself cannot overflow.
  return static_cast<int>(static_cast<int64_t>(ticks[index].openInterest) - before);
}

void TDrawView::StringGrid1SelectCell(TObject*, int, int row, bool&) {
  // Tag remembers how far below the top row the selection sits; StringGrid1TopLeftChanged uses it
  // to keep the selection at that place while scrolling.
  StringGrid1->Tag = SelectionWindowPosition(StringGrid1, row);
}

int TDrawView::SelectionWindowPosition(TStringGrid* grid, int row) {
  const int rowHeight = std::max(grid->DefaultRowHeight(), 1);
  const int v = std::min(std::max(1, grid->Height() / rowHeight), grid->RowCount()) - grid->FixedRows();
  const int top = grid->TopRow();
  // A row past the window ends up in its last line once the grid has scrolled to it. With top 10
  // and 19 data rows visible, row 12 gives 2 and row 40 gives 18; a row above the top gives 0.
  const int pos = row < top + v - 1 ? row - top : row - (row - v + 1);
  return std::max(pos, 0);
}

// In browse mode the selection travels with the window: top row 30 and Tag 2 select row 32, at
// most the last row.
void TDrawView::StringGrid1TopLeftChanged(TObject*) {
  if (!DetailBrowseMode) return;
  StringGrid1->SetRow(std::min(StringGrid1->TopRow() + static_cast<int>(StringGrid1->Tag),
                               StringGrid1->RowCount() - 1));
}

void TDrawView::OpenFullTicks() {
  // The agent is opened once and is given the window handle. Without a handle nothing is opened,
  // and a later call can try again.
  if (FullTickAgent < 0 && HandleAllocated())
    FullTickAgent = CDataAgent::Open(Attr.stk, 1, 0, reinterpret_cast<intptr_t>(Handle()), 0);
}

void TDrawView::StringGrid1DblClick(TObject*) {
  DetailBrowseMode = !DetailBrowseMode;
  if (!DetailBrowseMode) {
    ScrollDetailToNewest();
  } else if (FullTickAgent < 0) {
    OpenFullTicks();
    // The row count has to be worked out again, since TickSeries now reads the full series in
    // place of the short one.
    LayoutDetailGrid(true);
  }
  StringGrid1->Invalidate();
}

void TDrawView::MoveDetailRow(int key) {
  const int rows = StringGrid1->RowCount();
  // With fewer than two data rows there is nowhere to move.
  if (rows < 3) return;
  const int row = StringGrid1->Row();
  if (key == 38 && row > StringGrid1->FixedRows()) StringGrid1->SetRow(row - 1);
  else if (key == 40 && row < rows - 1) StringGrid1->SetRow(row + 1);
}

void TDrawView::StringGrid1MouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  Activate();
  if (button == mbRight) {
    POINT p{x, y};
    // The menu is placed in screen coordinates, while the mouse position is relative to the grid.
    if (StringGrid1->HandleAllocated()) ::ClientToScreen(StringGrid1->Handle(), &p);
    PopupMenuAt(p.x, p.y);
    return;
  }
  if (button != mbLeft) return;
  int col = -1, row = -1;
  StringGrid1->MouseToCell(x, y, col, row);
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  // The header of the volume column opens the big-order dialog. Where that column has no caption
  // the click does nothing.
  if (row == 0 && col == 2 && !(market && market->IsType10_40_120(info->typeIndex))) dadantiquClick(this);
}

void TDrawView::ApplyBigVolChoice(int threshold, bool alwaysOn) {
  BigVolThreshold = std::clamp(threshold, 0, 32767);
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  store->SetInt(6, "UI", "BigVol", BigVolThreshold);
  store->SetInt(6, "UI", "BVEnabled", alwaysOn ? 1 : 0);
  // The filter then picks from the full tick series instead of the short one.
  if (BigVolThreshold > 1) OpenFullTicks();
  StringGrid1->Invalidate();
  // Forced, so the rows are collected anew and the newest is shown even in browse mode.
  LayoutDetailGrid(true);
}

void TDrawView::dadantiquClick(TObject*) {
  if (!Panel1->Visible()) return;
  // The scope stays open until the choice has been applied, not just while the dialog is up.
  ModalDialogScope modal;
  BigAmountChoice choice;
  if (RunBigAmountDialog(BigVolThreshold, &choice))
    ApplyBigVolChoice(BigVolThresholdFromText(choice.text.c_str()), choice.alwaysOn);
}

// Sets up both grids and the price-volume area and routes their events to this view. The handlers
// capture this, so none of these controls may fire an event after the view is gone.
void TDrawView::BindSidePages() {
  StringGrid1->SetBorderStyle(bsNone);
  StringGrid1->SetTabStop(false);
  TGridOptions options = StringGrid1->Options();
  options << goRowSelect << goThumbTracking;
  StringGrid1->SetOptions(options);
  StringGrid1->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
    StringGrid1DrawCell(s, c, r, rect, st);
  };
  StringGrid1->OnSelectCell = [this](TObject* s, int c, int r, bool& can) { StringGrid1SelectCell(s, c, r, can); };
  StringGrid1->OnTopLeftChanged = [this](TObject* s) { StringGrid1TopLeftChanged(s); };
  StringGrid1->OnDblClick = [this](TObject* s) { StringGrid1DblClick(s); };
  StringGrid1->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    StringGrid1MouseDown(s, b, sh, x, y);
  };

  StringGrid2->SetBorderStyle(bsNone);
  StringGrid2->SetTabStop(false);
  StringGrid2->SetGridLineWidth(0);
  options = StringGrid2->Options();
  options << goRowSelect << goThumbTracking;
  StringGrid2->SetOptions(options);
  StringGrid2->OnDrawCell = [this](TObject* s, int c, int r, TRect rect, TGridDrawState st) {
    StringGrid2DrawCell(s, c, r, rect, st);
  };
  StringGrid2->OnSelectCell = [this](TObject* s, int c, int r, bool& can) { StringGrid2SelectCell(s, c, r, can); };
  StringGrid2->OnTopLeftChanged = [this](TObject* s) { StringGrid2TopLeftChanged(s); };
  StringGrid2->OnDblClick = [this](TObject* s) { StringGrid2DblClick(s); };
  StringGrid2->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    StringGrid2MouseDown(s, b, sh, x, y);
  };

  PriceVolume->OnPaint = [this](TObject* s) { PriceVolumePaint(s); };
  PriceVolume->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { PriceVolumeMouseMove(s, sh, x, y); };
  PriceVolume->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    PriceVolumeMouseDown(s, b, sh, x, y);
  };
}
