#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/order_lists.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "client/controls/xp_button.h"
#include "client/controls/xp_list_view.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_results.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/vcl/graphics.h"
#include "platform/win32/commctrl.h"
#include "platform/win32/gdi.h"
#include "tradelib/trade_api.h"

namespace {

TXPListView* g_orders = nullptr;
TXPListView* g_trades = nullptr;
TXPListView* g_positions = nullptr;
TradeListModes g_modes;

std::string Field(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

std::string PriceText(double price) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", price);
  TrimPriceZeros(text);
  return text;
}

std::string IntText(int32_t n) { return std::to_string(n); }

// The shortest general form of a single trade's close profit or commission.
std::string GeneralText(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15g", value);
  return text;
}

const char* DirectionText(char direction) {
  return direction == '0' ? "买　" : direction == '1' ? "　卖" : "";
}

std::string OffsetText(char offset, bool trade) {
  switch (offset) {
    case '0': return MapOffsetWord("订立");
    case '1': return OffsetFlagName('1');
    case '2': return "强转";
    case '3': return MapOffsetWord("转今");
    case '4': return MapOffsetWord("转昨");
    case '5': return trade ? MapOffsetWord("转让") : "";
    case '6': return "转今优先";
    case '7': return "指定转让";
    default: return "";
  }
}

bool StartsWith(const char* text, const char* word) { return std::strncmp(text, word, std::strlen(word)) == 0; }

void SetCells(TListItem* item, const std::vector<std::string>& texts) {
  item->SetCaption(texts[0].c_str());
  TStrings* sub = item->SubItems();
  for (size_t c = 1; c < texts.size(); ++c) {
    if (static_cast<int>(c) - 1 < sub->Count()) sub->SetStrings(static_cast<int>(c) - 1, texts[c].c_str());
    else sub->Add(texts[c].c_str());
  }
}

std::string Cell(TListItem* item, int column) {
  if (column == 0) return item->Caption().c_str();
  TStrings* sub = item->SubItems();
  return column - 1 < sub->Count() ? std::string(sub->Strings(column - 1).c_str()) : std::string();
}

void SetCell(TListItem* item, int column, const std::string& text) {
  if (column == 0) {
    item->SetCaption(text.c_str());
    return;
  }
  TStrings* sub = item->SubItems();
  while (sub->Count() < column) sub->Add("");
  sub->SetStrings(column - 1, text.c_str());
}

void* IndexData(int index) { return reinterpret_cast<void*>(static_cast<intptr_t>(index)); }
int DataIndex(TListItem* item) { return static_cast<int>(reinterpret_cast<intptr_t>(item->Data)); }

std::string SumText(const std::string& cell, double add) {
  return PriceText(std::atof(cell.c_str()) + add);
}

// A fill merged into a summed row, or false when row is not its row.
void MergeTradeInto(TListItem* row, const Trade_Lite& t) {
  const double v = std::atof(Cell(row, 5).c_str()), w = t.volume;
  const double price = std::atof(Cell(row, 4).c_str());
  SetCell(row, 5, IntText(static_cast<int32_t>(v + w)));
  if (v + w != 0) SetCell(row, 4, PriceText((v * price + w * t.price) / (v + w)));
  SetCell(row, 0, Field(t.tradeTime, sizeof t.tradeTime));
  SetCell(row, 8, SumText(Cell(row, 8), t.closeProfit));
  SetCell(row, 9, SumText(Cell(row, 9), t.commission));
}

bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The summed row a fill belongs to in the trade view's mode, searched from the last row up.
TListItem* SummedRow(const Trade_Lite& t) {
  if (!g_trades || g_modes.tradeMode == kTradesDetail) return nullptr;
  const std::vector<std::string> texts = TradeRowTexts(t);
  TListItems* items = g_trades->Items();
  for (int i = items->Count() - 1; i >= 0; --i) {
    TListItem* row = items->Item(i);
    const bool match = g_modes.tradeMode == kTradesByOrder
                           ? SameText(Cell(row, 7), texts[7]) && SameText(Cell(row, 1), texts[1])
                           : SameText(Cell(row, 1), texts[1]) && SameText(Cell(row, 2), texts[2]) &&
                                 SameText(Cell(row, 3), texts[3]) && SameText(Cell(row, 6), texts[6]);
    if (match) return row;
  }
  return nullptr;
}

void AddTradeToView(int index) {
  const Trade_Lite& t = GetTradeLists().trades.GetData()[index];
  if (TListItem* row = SummedRow(t)) {
    MergeTradeInto(row, t);
    return;
  }
  TListItem* item = g_trades->Items()->Insert(0);
  SetCells(item, TradeRowTexts(t));
  item->Data = IndexData(index);
}

const REALDATA* QuoteOf(const STKPTR& stk, double* divisor) {
  if (stk.market >= MarketCount) return nullptr;
  const TMarketData* market = GetMarketData(stk.market);
  const STKINFO* info = GetStkInfo(stk);
  if (!market || !market->RealData || !info || stk.code >= market->Capacity) return nullptr;
  *divisor = info->priceDivisor ? info->priceDivisor : 1;
  return &market->RealData[stk.code];
}

// The position view the stop monitor and the fill handling write to.
class PanelPositionView : public PositionListView {
 public:
  bool ShowsPositions() override { return g_positions && g_modes.showPositions; }
  int RowCount() override { return g_positions ? g_positions->Items()->Count() : 0; }
  void SetSubItem(int row, int column, const char* text) override {
    if (row >= 0 && row < RowCount()) SetCell(g_positions->Items()->Item(row), column + 1, text);
  }
  void AddSubItem(int row, const char* text) override {
    if (row >= 0 && row < RowCount()) g_positions->Items()->Item(row)->SubItems()->Add(text);
  }
  void Refill() override { XPPushRadioButton1Click(); }
  int SelectedRow() override {
    TListItem* s = g_positions ? g_positions->Selected() : nullptr;
    return s ? s->Index() : -1;
  }
};
PanelPositionView g_positionView;

struct ColumnDef {
  const char* caption;
  int width;  // -1: the list's default
  TAlignment alignment;
};

void AddColumns(TXPListView* view, const std::vector<ColumnDef>& columns) {
  if (!view) return;
  view->Columns()->Clear();
  for (const ColumnDef& c : columns) {
    TListColumn* column = view->Columns()->Add();
    column->SetCaption(c.caption);
    if (c.width >= 0) column->SetWidth(c.width);
    column->SetAlignment(c.alignment);
  }
}

void SetUpView(TXPListView* view, int list) {
  if (!view) return;
  view->SetViewStyle(vsReport);
  view->SetMultiSelect(true);
  view->SetRowSelect(true);
  view->SetReadOnly(true);
  view->SetHideSelection(false);
  view->Font()->SetName("宋体");
  view->Font()->SetHeight(-12);
  view->OnCustomDrawItem = [view, list](TCustomListView*, TListItem* item, TCustomDrawState state, bool& def) {
    def = false;
    DrawTradeListRow(view, list, item, state);
  };
}

// The width of a text in the list's font; a memory DC measures without a screen.
int TextWidthIn(TXPListView* view, const char* text, int length) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, view->Font()->Handle());
  SIZE size{};
  if (!GetTextExtentPoint32A(dc, text, length, &size)) size.cx = 0;
  SelectObject(dc, old);
  DeleteDC(dc);
  return static_cast<int>(size.cx);
}

// A shown column grows to hold a value written into it, so a price is never cut to "6980.8…".
void WidenForValue(TXPListView* view, int column, const std::string& text) {
  if (!view || text.empty() || view->Columns()->Count() <= column) return;
  TListColumn* c = view->Columns()->Items(column);
  const int needed = TextWidthIn(view, text.c_str(), static_cast<int>(text.size())) + 12;
  if (c->Width() > 0 && c->Width() < needed) c->SetWidth(needed);
}

}  // namespace

// ---- Views and modes --------------------------------------------------------------------------

void SetTradeListViews(TXPListView* orders, TXPListView* trades, TXPListView* positions) {
  g_orders = orders;
  g_trades = trades;
  g_positions = positions;
  SetPositionListView(positions ? &g_positionView : nullptr);
  // Dropped open-trigger orders move the array under the rows: the view is filled again.
  g_RefillOrderListView = orders ? +[] { OnOrderRadioClick(); } : nullptr;
}

TXPListView* OrderListView() { return g_orders; }
TXPListView* TradeListView() { return g_trades; }
TXPListView* PositionListView3() { return g_positions; }
TradeListModes& GetTradeListModes() { return g_modes; }

bool OrdersCancellableOnly() {
  // The strip's button that is down is the filter the list shows; without the strip, the page's
  // remembered digit.
  bool shown = false;
  if (OrderStripFilter(&shown)) return shown;
  const TradePanelState& st = GetTradePanelState();
  return (st.page == 13 || st.page == 14 ? st.ordersFilter % 10 : st.ordersFilter / 10 % 10) == 1;
}

void SetOrdersCancellableOnly(bool on) {
  TradePanelState& st = GetTradePanelState();
  const int tens = st.ordersFilter / 10 % 10, units = st.ordersFilter % 10;
  if (st.page == 13) st.ordersFilter = tens * 10 + (on ? 1 : 0);
  else st.ordersFilter = (on ? 1 : 0) * 10 + units;
  ShowOrderStripFilter(on);
}

// ---- Texts ------------------------------------------------------------------------------------

std::vector<std::string> OrderRowTexts(const CKorlanOrderField& o) {
  std::vector<std::string> t(13);
  t[0] = Field(o.insertTime, sizeof o.insertTime);
  t[1] = Field(o.code, sizeof o.code);
  t[2] = DirectionText(o.direction);
  t[3] = OffsetText(o.offsetFlag, false);
  if (o.price == 0) t[4] = "市价";
  else t[4] = o.priceType == '1' ? "市价" : o.priceType == '3' ? "最优价" : PriceText(o.price);
  t[5] = IntText(o.volume);
  t[6] = IntText(o.volumeTraded);
  char status[64];
  OrderStatusText(o, status, sizeof status);
  t[8] = status;
  t[9] = Field(o.cancelTime, sizeof o.cancelTime);
  t[10] = Field(o.statusText, sizeof o.statusText);
  t[11] = HedgeFlagShortName(o.hedgeFlag);
  t[12] = o.status == 'p' ? "-" : Field(o.orderNo, sizeof o.orderNo);
  return t;
}

std::vector<std::string> TradeRowTexts(const Trade_Lite& tr) {
  std::vector<std::string> t(10);
  t[0] = Field(tr.tradeTime, sizeof tr.tradeTime);
  t[1] = Field(tr.code, sizeof tr.code);
  t[2] = DirectionText(tr.direction);
  // The refill and a fill's own row alike, so a row keeps its word after a refresh.
  t[3] = OffsetText(tr.offsetFlag, true);
  t[4] = PriceText(tr.price);
  t[5] = IntText(tr.volume);
  t[6] = HedgeFlagShortName(tr.hedgeFlag);
  t[7] = Field(tr.orderNo, sizeof tr.orderNo);
  t[8] = GeneralText(tr.closeProfit);
  t[9] = GeneralText(tr.commission);
  return t;
}

bool PositionProfit(const InvestorPosition_Lite& p, std::string* floating, std::string* marked) {
  floating->clear();
  marked->clear();
  const CContractInfo* row = FindContractInfo(p.code);
  double divisor = 1;
  const REALDATA* quote = QuoteOf(p.stk, &divisor);
  if (!row || !quote || p.volume <= 0) return false;
  char a[32], b[32];
  if (!PositionProfitTexts(p, *row, *quote, divisor, a, b)) return false;
  *floating = a;
  *marked = b;
  return true;
}

std::vector<std::string> PositionRowTexts(const InvestorPosition_Lite& p) {
  std::vector<std::string> t(15);
  t[0] = Field(p.code, sizeof p.code);
  t[1] = p.direction == '2' ? "买　" : p.direction == '3' ? "　卖" : "";
  t[2] = p.positionDate == 0 ? "-" : p.positionDate == 2 ? "今仓" : "昨仓";
  t[3] = IntText(p.volume);
  t[4] = IntText(AvailableVolume(p));
  if (FindContractInfo(p.code) && p.volume > 0 && (p.direction == '2' || p.direction == '3')) {
    t[5] = PriceText(p.openAvgPrice);
    t[6] = p.holdAvgPrice != 0 ? PriceText(p.holdAvgPrice) : "";
    PositionProfit(p, &t[7], &t[8]);
  }
  t[11] = HedgeFlagName(p.hedgeFlag);
  t[12] = p.margin == orvo::kMarginUnknown ? "未知" : PriceText(p.margin);
  if (!PositionsByVariety) {
    t[13] = Field(p.extraText1, sizeof p.extraText1);
    t[14] = Field(p.extraText2, sizeof p.extraText2);
  }
  return t;
}

// ---- Refills ----------------------------------------------------------------------------------

void OnOrderRadioClick() {
  if (!g_orders) return;
  // The filter lives in the list's Tag too, which the panel's geometry is saved with.
  g_orders->Tag = GetTradePanelState().ordersFilter;
  const bool only = OrdersCancellableOnly();
  TListItems* items = g_orders->Items();
  items->BeginUpdate();
  items->Clear();
  const EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  for (int i = 0; i < orders.GetCount(); ++i) {
    const CKorlanOrderField& o = orders.GetData()[i];
    if (only && !IsOrderCancellable(o)) continue;
    TListItem* item = items->Insert(0);
    SetCells(item, OrderRowTexts(o));
    item->Data = IndexData(i);
  }
  items->EndUpdate();
}

void OnTradeRadioClick() {
  if (!g_trades) return;
  TListItems* items = g_trades->Items();
  items->BeginUpdate();
  items->Clear();
  const EArray<Trade_Lite>& trades = GetTradeLists().trades;
  try {
    for (int i = 0; i < trades.GetCount(); ++i) AddTradeToView(i);
  } catch (...) {
    // What was made so far stays.
  }
  items->EndUpdate();
}

void XPPushRadioButton1Click() {
  if (!g_positions) return;
  TListItems* items = g_positions->Items();
  items->BeginUpdate();
  items->Clear();
  if (g_modes.showPositions) {
    const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    for (int i = 0; i < positions.GetCount(); ++i) {
      const InvestorPosition_Lite& p = positions.GetData()[i];
      const std::vector<std::string> t = PositionRowTexts(p);
      TListItem* item = items->Add();
      item->Data = IndexData(i);
      item->SetCaption(t[0].c_str());
      for (int c = 1; c <= 8; ++c) item->SubItems()->Add(t[c].c_str());
      ShowPositionStops(&p, false, i);
      while (item->SubItems()->Count() < 10) item->SubItems()->Add("");
      for (int c = 11; c <= 14; ++c) item->SubItems()->Add(t[c].c_str());
      WidenForValue(g_positions, 5, t[5]);
    }
  }
  items->EndUpdate();
}

// ---- One change -------------------------------------------------------------------------------

void RefreshOrderRow(int index) {
  if (!g_orders || index < 0 || index >= GetTradeLists().orders.GetCount()) return;
  const CKorlanOrderField& o = GetTradeLists().orders.GetData()[index];
  TListItems* items = g_orders->Items();
  // Unfiltered, the rows are the orders newest first: the row is found at once.
  const int guess = items->Count() - 1 - index;
  for (int k = -1; k < items->Count(); ++k) {
    const int i = k < 0 ? guess : k;
    if (i < 0 || i >= items->Count() || (k >= 0 && i == guess)) continue;
    TListItem* item = items->Item(i);
    if (DataIndex(item) != index) continue;
    if (OrdersCancellableOnly() && !IsOrderCancellable(o)) items->Delete(i);
    else SetCells(item, OrderRowTexts(o));
    return;
  }
}

void InsertOrderRow(int index) {
  if (!g_orders || index < 0 || index >= GetTradeLists().orders.GetCount()) return;
  const CKorlanOrderField& o = GetTradeLists().orders.GetData()[index];
  if (OrdersCancellableOnly() && !IsOrderCancellable(o)) return;
  TListItem* item = g_orders->Items()->Insert(0);
  SetCells(item, OrderRowTexts(o));
  item->Data = IndexData(index);
  item->MakeVisible(false);
}

void AddTradeRow(int index) {
  if (!g_trades || index < 0 || index >= GetTradeLists().trades.GetCount()) return;
  AddTradeToView(index);
}

void ShowAvailable(int index) {
  const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  if (!g_positions || !g_modes.showPositions || g_positions->Items()->Count() != positions.GetCount()) return;
  if (index < 0 || index >= positions.GetCount()) return;
  SetCell(g_positions->Items()->Item(index), 4, IntText(AvailableVolume(positions.GetData()[index])));
}

void RewritePositionRow(int index, bool prices) {
  const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  if (!g_positions || !g_modes.showPositions || index < 0 || index >= g_positions->Items()->Count() ||
      index >= positions.GetCount())
    return;
  const std::vector<std::string> t = PositionRowTexts(positions.GetData()[index]);
  TListItem* item = g_positions->Items()->Item(index);
  if (prices) {
    SetCell(item, 5, t[5]);
    SetCell(item, 6, t[6]);
    WidenForValue(g_positions, 5, t[5]);
  }
  // The margin is the server's for every part, today's included.
  SetCell(item, 12, t[12]);
  SetCell(item, 7, t[7]);
  SetCell(item, 8, t[8]);
}

void RewritePositionMargin(int index) {
  const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  if (!g_positions || !g_modes.showPositions || index < 0 || index >= g_positions->Items()->Count() ||
      index >= positions.GetCount())
    return;
  SetCell(g_positions->Items()->Item(index), 12, PositionRowTexts(positions.GetData()[index])[12]);
}

void ShowPositionOfContract(const STKPTR& stk) {
  const EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  if (!g_positions) return;
  for (int i = 0; i < positions.GetCount() && i < g_positions->Items()->Count(); ++i) {
    const STKPTR& p = positions.GetData()[i].stk;
    if (p.market == stk.market && p.code == stk.code) g_positions->Items()->Item(i)->MakeVisible(false);
  }
}

// ---- Drawing ----------------------------------------------------------------------------------

uint32_t ListCellColor(int list, int column, const char* text, uint32_t normal) {
  constexpr uint32_t red = RGB(255, 0, 0), green = RGB(0, 127, 0), blue = RGB(0, 0, 255);
  constexpr uint32_t violet = RGB(210, 0, 210), black = RGB(0, 0, 0);
  if ((list == 0 || list == 1) && column == 2) return StartsWith(text, "买") ? red : green;
  if (list == 0 && column == 3) {
    if (StartsWith(text, MapOffsetWord("订立"))) return black;
    if (StartsWith(text, "转让")) return violet;
    if (StartsWith(text, "转今优先")) return red;
    if (StartsWith(text, MapOffsetWord("转昨"))) return violet;
    return blue;
  }
  if (list == 1 && column == 3) {
    if (StartsWith(text, MapOffsetWord("订立"))) return black;
    if (StartsWith(text, MapOffsetWord("转让"))) return violet;
    if (StartsWith(text, "转今优先")) return blue;
    if (StartsWith(text, MapOffsetWord("转昨"))) return RGB(0, 255, 0);
    return red;
  }
  if (list == 2 && column == 1) return StartsWith(text, "买") ? red : green;
  if (list == 2 && column == 2) return StartsWith(text, "昨") ? violet : StartsWith(text, "今") ? blue : black;
  if (list == 2 && (column == 7 || column == 8)) return text[0] == '-' ? green : red;
  return normal;
}

void DrawTradeListRow(TXPListView* view, int list, TListItem* item, TCustomDrawState state) {
  TCanvas* canvas = view->Canvas();
  const bool focused = GetFocus() == view->Handle();
  const bool selected = state.Contains(cdsSelected);
  const TRect bounds = item->DisplayRect(drBounds);
  canvas->Brush()->SetColor(selected ? (focused ? clHighlight : clBtnFace)
                                     : item->Index() % 2 ? TColor(RGB(245, 245, 245)) : clWhite);
  canvas->FillRect(bounds);
  const uint32_t normal =
      ColorToRGB(selected ? (focused ? clHighlightText : clWindowText) : view->Font()->Color());
  HDC dc = canvas->Handle();
  HGDIOBJ oldFont = SelectObject(dc, view->Font()->Handle());
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = GetTextColor(dc);
  HWND hwnd = view->Handle();
  TImageList* images = view->SmallImages();
  for (int c = 0; c < view->Columns()->Count(); ++c) {
    RECT cell{};
    ListView_GetSubItemRect(hwnd, item->Index(), c, LVIR_BOUNDS, &cell);
    if (c == 0) {
      cell.right = cell.left + view->Columns()->Items(0)->Width();
      if (images) cell.left += images->Width();
    }
    const std::string s = Cell(item, c);
    const uint32_t color = selected && focused ? normal : ListCellColor(list, c, s.c_str(), normal);
    SetTextColor(dc, color);
    const TAlignment a = view->Columns()->Items(c)->Alignment();
    RECT r{cell.left + 6, cell.top, cell.right - 6, cell.bottom};
    DrawTextA(dc, s.c_str(), -1, &r,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX |
                  (a == taCenter ? DT_CENTER : a == taRightJustify ? DT_RIGHT : DT_LEFT));
  }
  if (state.Contains(cdsFocused)) {
    canvas->Brush()->SetColor(TColor(normal));
    canvas->FrameRect(bounds);
  }
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

// Wide enough for the servers' 11-digit order numbers and the cell's margins at 宋体 12 pixels;
// a font whose digits are wider gets the room it needs (WidenForOrderNumbers).
constexpr int kOrderNumberWidth = 84;

void WidenForOrderNumbers(TXPListView* view, int column) {
  if (!view || view->Columns()->Count() <= column) return;
  // Eleven of the widest digit hold any number.
  int widest = 0;
  for (char digit = '0'; digit <= '9'; ++digit) widest = std::max(widest, TextWidthIn(view, &digit, 1));
  TListColumn* c = view->Columns()->Items(column);
  if (c->Width() < 11 * widest + 12) c->SetWidth(11 * widest + 12);
}

void SetUpTradeListColumns(TXPListView* orders, TXPListView* trades, TXPListView* positions) {
  AddColumns(orders, {{"委托时间", 61, taLeftJustify}, {"商品", -1, taLeftJustify}, {"买卖", 37, taLeftJustify},
                      {"订转", 60, taLeftJustify}, {"委托价格", 60, taRightJustify}, {"委手", 42, taRightJustify},
                      {"成手", 42, taRightJustify}, {"成交均价", 0, taRightJustify}, {"状态", 120, taLeftJustify},
                      {"撤单时间", 0, taLeftJustify}, {"备注", 97, taLeftJustify}, {"投保", 37, taLeftJustify},
                      {"委托号", kOrderNumberWidth, taLeftJustify}});
  AddColumns(trades, {{"成交时间", 61, taLeftJustify}, {"商品", -1, taLeftJustify}, {"买卖", 37, taLeftJustify},
                      {"订转", 60, taLeftJustify}, {"成交价格", 60, taRightJustify}, {"手数", 42, taRightJustify},
                      {"投保", 37, taLeftJustify}, {"委托号", kOrderNumberWidth, taLeftJustify},
                      {"当日转让盈亏", 90, taRightJustify}, {"手续费", 72, taRightJustify}});
  char closeable[16], average[16];
  AddColumns(positions, {{"商品", -1, taLeftJustify}, {"方向", 37, taLeftJustify}, {"属性", 37, taLeftJustify},
                         {"持仓", -1, taRightJustify}, {CloseableCaption(closeable), 42, taRightJustify},
                         {AveragePriceCaption(average), 60, taRightJustify}, {"持仓均价", 0, taRightJustify},
                         {"浮动盈亏", 90, taRightJustify}, {"持仓盈亏", 0, taRightJustify},
                         {"止损/数量", 84, taLeftJustify}, {"止盈/数量", 84, taLeftJustify},
                         {"投保", 37, taLeftJustify}, {"占用保证金", 90, taRightJustify},
                         {"建仓日期", 90, taLeftJustify}, {"建仓单号", 90, taLeftJustify}});
  SetUpView(orders, 0);
  SetUpView(trades, 1);
  SetUpView(positions, 2);
  WidenForOrderNumbers(orders, 12);
  WidenForOrderNumbers(trades, 7);
}

void InstallTradeListArea(TWinControl* page, TXPListView* orders, TXPListView* trades, TXPListView* positions,
                          int) {
  if (!page) return;
  // Each list in its pane's holder; the panel's layout places them.
  TradePanelParts* parts = GetTradePanelParts();
  TWinControl* holders[3] = {parts ? parts->Panel8 : page, parts ? parts->Panel14 : page,
                             parts ? parts->Panel16 : page};
  TXPListView* views[3] = {orders, trades, positions};
  for (int i = 0; i < 3; ++i) {
    if (!views[i]) continue;
    views[i]->SetParent(holders[i]);
    views[i]->SetAlign(alNone);
    views[i]->SetVisible(true);
  }
  if (trades && parts) trades->OnResize = [](TObject*) { XPListView2Resize(); };
  SetUpTradeListColumns(orders, trades, positions);
  SetTradeListViews(orders, trades, positions);
  CaptionRadizColumns();
}

void CaptionRadizColumns() {
  if (!RadizMode) return;
  // The hedge columns hold the deposit and warehouse-receipt words of this trade system.
  const std::pair<TXPListView*, int> columns[] = {{g_orders, 11}, {g_positions, 11}, {g_trades, 6}};
  for (const auto& [view, column] : columns) {
    if (!view || view->Columns()->Count() <= column) continue;
    view->Columns()->Items(column)->SetWidth(72);
    view->Columns()->Items(column)->SetCaption("定金/仓单");
  }
  if (TStdOrderPanel* p = GetStdOrderPanel()) p->XPButton1026->SetCaption("查资金");
}

void CaptionPositionColumns() {
  if (!g_positions || g_positions->Columns()->Count() < 7) return;
  char text[16];
  g_positions->Columns()->Items(4)->SetCaption(CloseableCaption(text));
  g_positions->Columns()->Items(5)->SetCaption(AveragePriceCaption(text));
  if (RadizMode) g_positions->Columns()->Items(6)->SetWidth(60);
}
