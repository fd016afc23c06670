// The order, trade and position list views of the trading panel: their columns, the full
// refills from the order, trade and position lists, the rows changed one at a time by the
// results, and the drawing of their rows with the colours of their words. GUI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "client/trade/trade_records.h"
#include "platform/vcl/listview.h"

class TXPListView;
class TWinControl;

// The three views; null ones are skipped. The panel's are set once its lists exist.
void SetTradeListViews(TXPListView* orders, TXPListView* trades, TXPListView* positions);
TXPListView* OrderListView();
TXPListView* TradeListView();
TXPListView* PositionListView3();

// The filter and mode buttons the lists are filled by.
enum TradeViewMode : int { kTradesDetail = 0, kTradesByOrder = 1, kTradesByContract = 2 };
struct TradeListModes {
  int tradeMode = kTradesDetail;
  bool showPositions = true;  // "持仓", not "套利"
};
TradeListModes& GetTradeListModes();
// "可撤" (only cancellable orders): the order strip's button that is down; without the strip, the
// tens digit of the order filter on the trading page, the units digit on the order and trade pages.
bool OrdersCancellableOnly();
// Remembers the filter in the page's digit and puts the strip's button down, without a refill.
void SetOrdersCancellableOnly(bool on);

// Full refills.
void OnOrderRadioClick();
void OnTradeRadioClick();
void XPPushRadioButton1Click();

// One change: the order row of an order index rewritten (or deleted when the filter hides it),
// a new order's row at the top, a fill merged into the trade view by its mode, the available
// column of a position, the prices and profit columns of a position row.
void RefreshOrderRow(int orderIndex);
void InsertOrderRow(int orderIndex);
void AddTradeRow(int tradeIndex);
void ShowAvailable(int positionIndex);
void RewritePositionRow(int positionIndex, bool prices);
// Column 12 (the margin) of one position row.
void RewritePositionMargin(int positionIndex);
// The rows of the positions held in an instrument scrolled into view, the last one last.
void ShowPositionOfContract(const STKPTR& stk);

// The texts of the columns from 0.
std::vector<std::string> OrderRowTexts(const CKorlanOrderField& order);
std::vector<std::string> TradeRowTexts(const Trade_Lite& trade);
std::vector<std::string> PositionRowTexts(const InvestorPosition_Lite& position);
// "浮动盈亏" and "持仓盈亏" of a position at its instrument's quote; false (both empty) without
// a contract, a quote or a price. One computation for the refill, the row refresh and the
// stop monitor's quote refresh.
bool PositionProfit(const InvestorPosition_Lite& position, std::string* floating, std::string* marked);

// The colour of a cell's text by its list (0 orders, 1 trades, 2 positions) and column, or
// normal when no rule names it.
uint32_t ListCellColor(int list, int column, const char* text, uint32_t normal);
// Draws one row of a list.
void DrawTradeListRow(TXPListView* view, int list, TListItem* item, TCustomDrawState state);

// The columns of the three lists and their drawing set on the views.
void SetUpTradeListColumns(TXPListView* orders, TXPListView* trades, TXPListView* positions);

// The list area of the logged-in pages: the three views moved into the trading page below its
// heading (22 pixels), right of the order entry's entryWidth pixels: the positions across the
// top half, the orders and the trades side by side below them, drawn and filled by this unit
// from then on.
void InstallTradeListArea(TWinControl* tradingPage, TXPListView* orders, TXPListView* trades,
                          TXPListView* positions, int entryWidth = 0);
// The position list's captions of the trade system (columns 4 and 5) and, in RADIZ mode, the
// width of column 6.
void CaptionPositionColumns();
// RADIZ: the hedge columns of the three lists captioned "定金/仓单" at width 72 and the
// standard layout's volume query "查资金"; nothing for other trade systems.
void CaptionRadizColumns();
