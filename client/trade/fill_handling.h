// Fills: a new trade updates the position list at once and attaches stops to the position an
// opening fill adds to, either the ones its order task stored for the order or the contract's
// automatic stop distances. GUI thread only.
#pragma once

#include <cstdint>

#include "client/trade/trade_records.h"

// Called after the trade was added to the trade list.
void OnTradeFilled(const Trade_Lite& trade);

// Today's opens a position still holds, first in, first out: mode 1 for today's part (the
// close-today trades use up the oldest opens), mode 0 for a position that is not split (the lots
// beyond its volume use them up). When more is left than the position holds, the newest opens
// are the ones held. Volume 0 and average 0 when none. The fills and the position results price
// positions with it alike.
void SumPositionTrades(const char* code, char positionDirection, char hedgeFlag, int mode,
                       int32_t positionVolume, int* lots, double* average);

// Whether the bound trade library tells today's positions apart on that exchange.
bool CheckCloseToday(const char* exchange);

// The position list's order: code, direction, hedge flag, then the part.
void SortPositions();

// Renews the push subscription after the positions changed; null until the main window exists.
extern void (*g_UpdateQuoteSubscription)();
