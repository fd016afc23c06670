// The order, trade and position bookkeeping of the trading panel: order updates merged into the
// order list, fills added to the trade list, the positions of the position results with their
// close-today split, today's opens still held, the frozen close volumes and the single-position
// refresh. The list views are told through order_lists.h. GUI thread only.
#pragma once

#include <cstdint>

#include "client/trade/fill_handling.h"
#include "client/trade/trade_records.h"
#include "tradelib/trade_api.h"

// ---- Order records ----------------------------------------------------------------------------

// The merge copy of an order record: source's state onto target, the remaining volume cleared.
void MergeOrderCopy(CKorlanOrderField* target, const CKorlanOrderField& source);
// The first stored order with that order number (ignoring case); null when none.
CKorlanOrderField* FindStoredOrder(const char* orderNo);
// Order-list sort: numeric order numbers ascending, text order in RADIZ mode.
int CompareOrderSysId(const CKorlanOrderField& a, const CKorlanOrderField& b);
// SortOrderList (the open-trigger orders' own) sorts the order list the same way.
// The ReferenceText of the first order with that number into out (32 bytes); unchanged when none.
void LookupOrderById(const char* orderNo, char* out);

// What one order update did to the order list.
struct OrderUpdateOutcome {
  int index = -1;        // the stored order's index, -1 when it could not be stored
  bool added = false;    // a new order
  bool fill = false;     // the update reported a fill (handed on as a trade)
  bool noMemory = false;
};
// Kind 21 without the views: merges the widened update u into the order list (the fill an
// update reports goes to the trade list) and updates the frozen volumes. u becomes the stored
// state.
OrderUpdateOutcome MergeOrderUpdate(CKorlanOrderField* u);
// A record of the order list (kind 13) whose order an update stored while the list was on its
// way: merged into that one record, unless the stored state is the later; false when the order
// is not stored yet.
bool MergeListedOrder(const CKorlanOrderField& listed);

// The insert time of an order in the day's order-time file; "" when none.
void ReadOrderTime(const char* orderNo, char* out /* 9 bytes */);
void WriteOrderTime(const char* orderNo, const char* insertTime);

// ---- Trades -----------------------------------------------------------------------------------

// The offset under which a trade is listed: forced close and close yesterday as close, close
// today as close where the contract's exchange does not tell today apart.
char NormalisedTradeOffset(const char* code, char offset);
// Kind 22 without the block: a fill appended to the trade list, the views and the stops told.
// False when it could not be stored.
bool AddFill(const Trade_Lite& trade);

// ---- Positions --------------------------------------------------------------------------------

// Today's opens still held: SumPositionTrades of the fill handling, shared with it.

// A position result record as it is listed: its prices per lot, split into the part held from
// before today and today's part where the exchange tells them apart. Returns the parts made
// (0 to 2, older part first).
int ListedPositionParts(const orvo::TradeApiPosition& record, InvestorPosition_Lite parts[2]);
// Kind 11 record: the parts appended; false when one could not be stored.
bool AppendListedPosition(const orvo::TradeApiPosition& record, bool* split);
// Kind 16 record: the prices and profit columns of its stored positions refreshed.
void OnPositionUpdate(const orvo::TradeApiPosition& record);

// ---- Frozen volumes ---------------------------------------------------------------------------

// The offset an order freezes under: forced close and close yesterday as close; close today as
// close unless the contract's exchange tells today apart (the positions are split only then).
char FreezingOffset(const CKorlanOrderField& order);
// Every position's frozen volume from the working close orders.
void RecalcFrozenVolumes();
// The positions one order notification touches, recomputed the same way.
void UpdateFrozenVolume(const CKorlanOrderField& order);
// The lots of a position not held by close orders, never more than it holds nor below 0.
int32_t AvailableVolume(const InvestorPosition_Lite& position);
