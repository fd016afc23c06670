// Fills: a new trade updates the position list at once and attaches stops to the position an
// opening fill adds to, either the ones its order task stored for the order or the contract's
// automatic stop distances. GUI thread only.
#pragma once

#include "client/trade/trade_records.h"

// Called after the trade was added to the trade list.
void OnTradeFilled(const Trade_Lite& trade);

// From today's trades: the lots of the position still held from today's opens and their
// average open price, closes matched first in, first out. mode 1 for a today part.
void SumPositionTrades(const InvestorPosition_Lite& position, char direction, char hedgeFlag,
                       int mode, int* lots, double* average);

// Whether the bound trade library tells today's positions apart on that exchange.
bool CheckCloseToday(const char* exchange);

// The position list's order: code, direction, hedge flag, then the part.
void SortPositions();

// Renews the push subscription after the positions changed; null until the main window exists.
extern void (*g_UpdateQuoteSubscription)();
