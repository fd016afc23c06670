// The table of built-in calculation functions: 100 records sorted by name, their lookups, and
// the entry points every record binds. Entry bodies live with their function families.
#pragma once

#include <cstdint>

#include "client/formula/formula_types.h"

constexpr uint32_t IFF_FUTURE = 1;       // the value at a bar depends on later bars
constexpr uint32_t IFF_FULLRECALC = 2;   // callers recalculate over all bars every time
constexpr int kIndexFunctionCount = 100;
constexpr int kIndexFunctionHelpSize = 1027;

struct IndexFunctionInfo {
  char name[16];
  uint32_t flags;
  uint32_t minArgs;
  uint32_t maxArgs;
  IndexFunctionProc entry;
  uint8_t category;  // 1..10
  char help[kIndexFunctionHelpSize];
};

// Category names by number; entry 0 is "all".
extern const char* const kIndexFunctionCategoryNames[11];

int GetIndexFunctionCount();
// Copies record n; false (out untouched) for n >= 100.
bool GetIndexFunctionByIndex(unsigned n, IndexFunctionInfo* out);
// Case-insensitive search by name; false when not found.
bool FindIndexFunction(const char* name, IndexFunctionInfo* out);
// The same for a span; a length of 16 or more gives false.
bool FindIndexFunctionSpan(const char* text, unsigned length, IndexFunctionInfo* out);
IndexFunctionProc GetIndexFunctionAddress(const char* name);
IndexFunctionProc GetIndexFunctionAddressSpan(const char* text, unsigned length);

// Entry points. Names sharing an entry: C=CLOSE, H=HIGH, L=LOW, O=OPEN, V=VOL, IFELSE=IF,
// EMA2=WMA, ISSTOCK=ISCONTRACT, ISLASTPERIOD=ISLASTBAR. Each family defines its own entries.
#define KORLAN_INDEX_ENTRIES(X)                                                                 \
  X(ABS) X(ACOS) X(AMOUNT) X(ASIN) X(ATAN) X(AVEDEV) X(BACKSET) X(BARPOS) X(BARSCOUNT)          \
  X(BARSLAST) X(BARSSINCE) X(BARSTATUS) X(BETWEEN) X(BONDSINFO) X(BONDSINFO2) X(BONDYIELD)      \
  X(CEILING) X(CLOSE) X(COLORRGB) X(COS) X(COUNT) X(CROSS) X(CURRENTDATE) X(CURRENTTIME)        \
  X(DATACOUNT) X(DATAPERIOD) X(DATE) X(DAY) X(DAYSTOEXPIRED) X(DEVSQ) X(DMA) X(EMA) X(EXP)      \
  X(EXPIREDATE) X(FILTER) X(FLOOR) X(FRACPART) X(HHV) X(HIGH) X(HISEXPDATE) X(HISEXPDAYS)       \
  X(HOUR) X(IF) X(INTPART) X(ISCONTRACT) X(ISDOWN) X(ISEQUAL) X(ISLASTBAR) X(ISUP) X(LLV)       \
  X(LN) X(LOG) X(LONGCROSS) X(LOW) X(MA) X(MAX) X(MIN) X(MINUTE) X(MOD) X(MONTH) X(NOT)         \
  X(OPEN) X(POW) X(RANGE) X(REF) X(REFX) X(REVERSE) X(SAR) X(SAR_KORLAN) X(SETTLE) X(SGN)       \
  X(SIN) X(SMA) X(SQRT) X(STD) X(STDP) X(STKTYPE) X(SUM) X(T0TOTIME) X(TAN) X(TIME) X(TIME0)    \
  X(TIMETOT0) X(VALUEWHEN) X(VAR) X(VARP) X(VOL) X(WEEKDAY) X(WMA) X(YEAR) X(ZIG)

// Declares double IndexFn_MA(CQxIndexCalcContext*, CQxIndexFunctionParam*) and the others;
// each family defines its own.
#define KORLAN_DECLARE_INDEX_ENTRY(n) \
  double IndexFn_##n(CQxIndexCalcContext* context, CQxIndexFunctionParam* first);
KORLAN_INDEX_ENTRIES(KORLAN_DECLARE_INDEX_ENTRY)
#undef KORLAN_DECLARE_INDEX_ENTRY
