// The stop monitor: on every pushed quote of an instrument it moves the trailing stops and fires
// the stop-loss and take-profit entries of the positions held in it, turning each fired entry
// into an order task, refreshes the positions' profit columns and starts the task runner. Also
// the stop columns of the position list and the link to an open stop dialog. GUI thread only.
#pragma once

#include <cstdint>

#include "client/foundation/modal_flags.h"
#include "client/market/market_types.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_records.h"

// The trading panel's position list: row i shows position i of the position list.
class PositionListView {
 public:
  virtual ~PositionListView() = default;
  // Whether the list shows the positions (its "持仓" switch), not arbitrage pairs.
  virtual bool ShowsPositions() { return false; }
  virtual int RowCount() { return 0; }
  virtual void SetSubItem(int row, int column, const char* text) { (void)row, (void)column, (void)text; }
  // Appends the next sub-item of a row while the list builds it.
  virtual void AddSubItem(int row, const char* text) { (void)row, (void)text; }
  virtual void Refill() {}
  // The selected row, -1 when none.
  virtual int SelectedRow() { return -1; }
};
// The view in use; a silent one until the panel sets its own (null restores the silent one).
PositionListView& GetPositionListView();
void SetPositionListView(PositionListView* view);

// The trading panel's focus moves after a dialog or a message box it opened.
class TradePanelFocus {
 public:
  virtual ~TradePanelFocus() = default;
  virtual void RefocusOrderEntry() {}
  virtual void RefocusTradePanel() {}
};
// The panel in use; a silent one until the panel sets its own (null restores the silent one).
TradePanelFocus& GetTradePanelFocus();
void SetTradePanelFocus(TradePanelFocus* panel);

// The open stop dialog, while one is shown; the monitor pauses the list it edits.
struct StopDialogBinding {
  STKPTR stk;
  char direction;
  char hedgeFlag;
  // A fill changed the bound position; entry is the fill's stop entry or null. False when the
  // position is not the dialog's. Null until the dialog exists.
  bool (*OnPositionChanged)(InvestorPosition_Lite* position, const StopOrder* entry) = nullptr;
  // Binds the dialog again to a position of its holding after the position list changed.
  void (*SetPosition)(InvestorPosition_Lite* position) = nullptr;
};
extern StopDialogBinding* OpenStopDialog;

// Set while the automatic orders (stops, condition orders, open-trigger orders) are armed: the
// one flag of the main window for them. Clear at start; set only by the confirmation of the
// post-login checklist (at once when nothing waits or after an automatic re-login); cleared when
// the trade link is lost, when a trade login completes, at logout from trading and when the main
// window closes.
extern uint8_t autoOrdersArmed;
// The price pass of the condition orders (theirs unless a test puts another).
extern void (*CheckPriceConditionOrders)(const STKPTR& stk, const REALDATA* quote);
// Marks of the FORLINK trade system: its flag and its price-mode character.
extern bool g_ForlinkTradeSystem;
extern char g_ForlinkPriceMode;

// The per-quote engine; the result is not used.
int CheckStopOrders(const STKPTR& stk, const REALDATA* quote);

// The runner is done sending the closing order of a fired stop entry. Accepted (or kept as an
// open-trigger order) consumes the entry; not sent arms it again; unknown and refused keep it
// failed until the user acts in the stop dialog. The user is told of every failure.
void OnStopTaskOutcome(const OrderScript& task, TaskOutcome outcome, const char* error);

// The stop and take summaries (sub-items 8 and 9) of the rows of position's holding, or of the
// one row given; replace writes them in place, otherwise they are appended.
void ShowPositionStops(const InvestorPosition_Lite* position, bool replace, int row = -1);

// The floating and mark-to-market profit texts of a position at a quote (columns 6 and 7);
// false when the position's columns are left alone. Either text may come back empty.
bool PositionProfitTexts(const InvestorPosition_Lite& position, const CContractInfo& row,
                         const REALDATA& quote, double divisor, char floating[32], char marked[32]);

// "..\cfg\usersetting.ini" [Parameter] TaxRate, read again only when the file changed.
double ReadTaxRate();

// Cuts trailing zeros after the decimal point in place; "-0" becomes "0".
void TrimPriceZeros(char* text);

// The contract row of an instrument (same market and code index); null when none.
CContractInfo* FindContractByStk(const STKPTR& stk);
