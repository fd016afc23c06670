// Lookups of markets and instruments over the global market set, and the mapping of a trading
// system's contract code to an instrument. None allocates a table; nothing found gives null,
// 0, 255 or -1 as stated.
#pragma once

#include <string>
#include <vector>

#include "client/market/market_data.h"

// The market of the index; the first market's when the index is not below the count (null
// when there are no markets).
TMarketData* GetMarketData(int marketIndex);
// The market id of the index; 0 out of range.
int GetMarketId(int marketIndex);
// Index of the first market with the id; 255 when none.
int GetMarketIndex(int marketId);
TMarketData* FindMarketById(int marketId);
// The first market whose short name equals text ignoring case; null for empty text or none.
TMarketData* FindMarketByName(const char* text);
// First type entry of the market whose name equals the text ignoring case; -1 when none.
int FindTypeIndexByName(int marketIndex, const char* typeName);

// The record of the handle's market and row; null out of range.
STKINFO* GetStkInfo(const STKPTR& p);
// The exchange-code record; null out of range or without exchange codes.
STKINFOEX* GetStkInfoEx(const STKPTR& p);
// The code formulas and overlay entries know the instrument by: its exchange contract code, else
// its name-table code, in upper case; at most size - 1 characters and zeros after them.
void UpperContractCode(const STKPTR& p, char* out, size_t size);
// First record of the market whose code equals code ignoring case; null when none, for an
// empty code or an index out of range.
STKINFO* FindStkInMarket(const char* code, int marketIndex);
STKINFO* FindStkByCode(const char* code, TMarketData* market);
// Searches the markets from marketIndex upward; on a match marketIndex becomes its market.
STKINFO* FindStkFromMarket(const char* code, int& marketIndex);
// Searches the given market (below the count), then with searchAll every other market in index
// order; on a match sets p from the record and marketIndex to its market. 1 or 0.
int FindStkptrByCode(const char* code, int& marketIndex, STKPTR& p, int searchAll);
STKINFO* FindStkInfoByCode(const char* code, int& marketIndex, int searchAll);

// The instrument that a trading system's code names in the market, by the market's matching
// rules (Trading.ini); null when none or the market has no exchange codes.
STKINFO* MapContractCode(const char* code, int marketIndex);
// MapContractCode in every market in index order; the first hit.
STKINFO* MapContractCodeAnyMarket(const char* code);
// 1 when any rule of the list, in order, matches: 0 equal ignoring case; 1 and 2 a year-month
// with one or two leading digits dropped. Other numbers are ignored.
int MatchCodeByRules(const char* a, const char* b, const std::vector<int>& rules);
// Codes match when one is 4 - k characters longer and, with the 4 - k characters that start
// 4 before its end removed, equals the other ignoring case.
int MatchMonthCode(const char* a, const char* b, int four, int k);
