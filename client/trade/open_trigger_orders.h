// Open-trigger orders: orders kept in the order list with status 'p' until their exchange opens.
// This file holds their local numbers, the investor's Pending.dat, and their sending when an
// exchange opens or the post-login checklist is confirmed. GUI thread only.
#pragma once

#include <cstdint>

// Takes the next local order number of the account ([Config] Pending of its Consign.ini, first
// 10000001); the stored value moves on by one.
uint32_t NextOpenTriggerOrderNo();

// Writes the order list's open-trigger orders to Pending.dat (whole, then renamed into place),
// dumps them to the trade log and tells the main window.
void SaveOpenTriggerOrders();

// Event 3005: every open-trigger order, then the closing empty event.
void LogOpenTriggerOrders();

// Whether the order list holds an open-trigger order.
bool HasOpenTriggerOrders();

// Puts the orders of Pending.dat back into the order list in place of its 'p' orders, then sorts
// the list by order number. A damaged file is set aside, the user told, and what was valid saved
// anew.
void LoadOpenTriggerOrders();

// Drops the open-trigger orders the user asked to cancel (submit status '1').
void RemoveCancelledOpenTriggerOrders();

// Sends the open-trigger orders of exchange (all of them when null) while the automatic orders
// are armed. Each leaves Pending.dat before it is sent, so a crash cannot send it twice.
void SendOpenTriggerOrders(const char* exchange);

// Sorts the order list by order number (as text for the RADIZ trade system).
void SortOrderList();

// Called after every save; the main window redraws its trade marks. Null until it exists.
extern void (*g_OnOpenTriggerOrdersSaved)();
// Refills the trading panel's order list view. Null until it exists.
extern void (*g_RefillOrderListView)();
