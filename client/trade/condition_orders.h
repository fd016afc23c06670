// Condition orders: orders the terminal keeps locally and turns into order tasks when a price
// reaches a level, the contract's exchange opens or the clock reaches a time of day. The waiting
// orders of the investor live in one array and in DEALLIST.SET; every firing leaves a record in
// the trigger history Dealed.dat. GUI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "client/foundation/earray.h"
#include "client/foundation/packed_time.h"
#include "client/market/market_types.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_records.h"
#include "platform/win32/types.h"

#pragma pack(push, 1)
// The 128-byte record of DEALLIST.SET; the trigger history holds the same layout with the time
// of firing in createTime's place.
struct ConditionOrder_Save_14 {
  char code[32];
  char direction;        // '0' buy, '1' sell
  char offsetFlag;
  char hedgeFlag;
  uint8_t priceSource;   // 0 last, 1 best bid, 2 best ask
  uint8_t repeatCount;   // price updates in a row on which a price condition must hold
  uint8_t triggerKind;   // ConditionTrigger
  uint8_t orderPriceKind;
  uint8_t reserved39;
  int32_t volume;
  int32_t priceTicks;
  int32_t cancelAfter;   // seconds; below 1 never
  uint8_t reserved52[4];
  union {
    double triggerPrice;   // kinds 0 and 1
    uint32_t triggerTime;  // kind 3: a packed date-time, only the time of day counts
  };
  double limitPrice;
  double stopLossPrice;
  double takeProfitPrice;
  double trailingStop;
  int32_t expireDate;    // trading date yyyymmdd of a day order; 0 until deleted
  uint8_t reserved100[4];
  uint8_t reinsertAfterCancel;
  uint8_t stateFlags;    // kConditionPaused, kConditionByHand, kConditionSending
  uint8_t reserved106[6];
  SYSTEMTIME createTime;
};
#pragma pack(pop)
static_assert(sizeof(ConditionOrder_Save_14) == 128);
static_assert(offsetof(ConditionOrder_Save_14, volume) == 40 && offsetof(ConditionOrder_Save_14, triggerPrice) == 56);
static_assert(offsetof(ConditionOrder_Save_14, expireDate) == 96 && offsetof(ConditionOrder_Save_14, stateFlags) == 105);
static_assert(offsetof(ConditionOrder_Save_14, createTime) == 112 && sizeof(SYSTEMTIME) == 16);

// A waiting order: the record and the contract's instrument, copied from its contract row.
struct ConditionOrder : ConditionOrder_Save_14 {
  STKPTR stk;
  // Names the order in memory only, never saved: what a holder keeps across a message loop, in
  // which other orders fire or go and indexes shift. 0 until ConditionOrderId gives one.
  uint32_t id;
};

template <>
struct EArrayTraits<ConditionOrder> {
  static void CopyElement(ConditionOrder* slot, const ConditionOrder* source) {
    std::memcpy(static_cast<void*>(slot), source, sizeof(ConditionOrder));
  }
};

enum ConditionTrigger : uint8_t {
  kTriggerPriceAtLeast = 0,
  kTriggerPriceAtMost = 1,
  kTriggerAtOpen = 2,
  kTriggerAtTime = 3,
  kTriggerParked = 255,  // sent by hand only
};
// kConditionSending: fired, its order not yet answered. Such a record stays in DEALLIST.SET until
// the answer; one found there by a later run is shown to the user, paused, never sent again.
enum : uint8_t { kConditionPaused = 1, kConditionByHand = 2, kConditionSending = 4 };

// The logged-in investor's waiting orders, in the order of creation.
EArray<ConditionOrder>& GetConditionOrders();
// The id of order index, given one first when it has none (ids are never reused); 0 for an
// index out of range.
uint32_t ConditionOrderId(int index);
// The index of the order with that id now; -1 when it is gone or id is 0.
int FindConditionOrder(uint32_t id);
// Records of the file whose contract is not in the contract table: kept out of the array (no
// page or pass sees them), written back after it, looked at again at the next load.
std::vector<ConditionOrder_Save_14>& GetHeldConditionOrders();

// Replaces the array by the orders of DEALLIST.SET valid on tradeDate (yyyymmdd) whose contract
// is tradable. A damaged file is set aside, the user told, and what was valid saved anew.
void LoadConditionOrders(int tradeDate);
// Writes the array and the held records to DEALLIST.SET, then dumps the array to the trade log.
// Nothing is written while the contract table is empty.
void SaveConditionOrders();
// Event 3007: the orders from the last to the first, then the closing empty event.
void LogConditionOrders();

// Fires order index: row is its contract row for an automatic firing, null for one by hand. True
// when the order left the array (fired, or deleted as untradable); false when a by-hand check
// (the condition-order right, the stops of an opening) refused it or no task could be made. An
// index out of range answers true.
bool FireConditionOrder(int index, const CContractInfo* row);

// The runner is done sending the order of a fired condition order: it leaves DEALLIST.SET, except
// when it never went out: then it waits again, paused, and the user is told.
void OnConditionTaskOutcome(const OrderScript& task, TaskOutcome outcome, const char* error);
// Fired orders whose order is on its way (written to DEALLIST.SET as sending).
const std::vector<ConditionOrder>& GetSendingConditionOrders();

// The price pass of one quote update (the stop monitor's hook).
void ConditionOrderPricePass(const STKPTR& stk, const REALDATA* quote);
// An exchange opened (its open-trigger orders already sent): its at-open orders fire.
void OnMarketOpen(const char* exchange);
// The main window's one-second tick, after the task time-outs: the at-time orders.
void CheckTimedConditionOrders();
// The trading panel's handling of a market-state result that says an exchange opened: the
// exchange index in the high word, named by the trade library. Logs the opening, sends the
// exchange's open-trigger orders, then runs the at-open pass.
void OnExchangeOpenNotice(int32_t lParam);

// Refills the condition-order page's waiting list when the page shows it; called after a pass
// fired. Null until the page exists.
extern void (*g_OnConditionOrdersFired)();
