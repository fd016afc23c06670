// Open-trigger orders: orders kept in the order list with status 'p' until their exchange opens.
// This file holds their local numbers and the investor's Pending.dat. GUI thread only.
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

// Called after every save; the main window redraws its trade marks. Null until it exists.
extern void (*g_OnOpenTriggerOrdersSaved)();
