// What the order, trade and position lists do beyond showing: a selected row's contract goes into
// the order entry, a double-click on a position prepares or sends its close, a double-click on an
// order cancels it or prepares the close of a filled opening order, and a press in a position's
// stop columns opens its stop editor. GUI thread only.
#pragma once

#include <functional>

#include "client/trade/trade_records.h"
#include "platform/win32/types.h"

class TXPListView;
class TListItem;
class TWinControl;

// The hedge boxes of the standard and keyboard layouts for a contract: the third item "套利" only
// for IF, IH and TF contracts, the row of the hedge flag selected when it exists.
void SetHedgeChoicesForContract(char hedgeFlag, const char* code);

// Row selection (only a row becoming selected acts).
void XPListView1SelectItem(TListItem* item, bool selected);
void XPListView2SelectItem(TListItem* item, bool selected);
void XPListView3SelectItem(TListItem* item, bool selected);
// Double-clicks at client (x, y).
void XPListView3LButtonDblClk(int x, int y);
void XPListView1LButtonDblClk(int x, int y);
// A left press at client (x, y) on the position list.
void XPListView3MouseDown(int x, int y);

// The position list column a press at x falls into (the list may be scrolled), -1 outside any.
int PositionColumnAt(int x);

// The handlers set on the three views.
void InstallListInteraction(TXPListView* orders, TXPListView* trades, TXPListView* positions);
// The views' handlers, the order list's cancel and modify buttons and the password page, built
// on the logged-in page: the buttons show with the order list (pages 12 and 13), the password
// page on the query page (16).
void InstallListActions(TWinControl* tradingPage, TXPListView* orders, TXPListView* trades, TXPListView* positions);

// The stop editor a press opens; the stop dialog of the automatic orders unless a test puts
// another.
extern std::function<void(InvestorPosition_Lite* position)> OpenPositionStops;

// The quick layout's part, empty until that layout exists: its contract box takes a code; a
// position's code, closing direction (sell: true) and today's part flag.
extern std::function<void(const char* code)> QuickLayoutTakeContract;
extern std::function<void(const char* code, bool sell, bool today)> QuickLayoutTakePosition;
// The centre (screen coordinates) of the closing order button (sell: true for the sell button) of
// the active pane's intraday or K-line chart when it shows stk with its order buttons; false
// otherwise. Empty while the charts offer no order buttons.
extern std::function<bool(const STKPTR& stk, bool sell, POINT* centre)> ActiveChartClosingButton;

// The keyboard layout's default volume for a chosen position (3) or order (4); empty until it
// has one.
extern std::function<void(int reason)> KbdSetDefaultOrderVolume;
