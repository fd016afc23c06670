// The stateless built-ins: fields of the current bar, bar positions, dates and times, the
// instrument tests, arithmetic, comparisons, choices and references to other bars. Their
// entries (IndexFn_CLOSE ...) are declared by builtin_table.h; the rules below are the ones
// the entries apply to their arguments, kept apart so they can be checked on plain values.
#pragma once

#include <cstdint>

#include "client/foundation/packed_time.h"

// POW: 0 for a = 0 with b < 0, else a to the power b.
double FormulaPow(double a, double b);
// MOD: 0 for b = 0, else the remainder with the sign of a.
double FormulaMod(double a, double b);
// INTPART and FRACPART: toward zero, and what is left of x.
double FormulaIntPart(double x);
double FormulaFracPart(double x);
// COLORRGB: each component rounded (plus 0.5, truncated) and cut to its low 8 bits.
double FormulaColorRgb(double r, double g, double b);
// T0TOTIME: seconds since midnight to hhmmss; TIMETOT0 the reverse (both on the argument
// truncated to an unsigned 32-bit integer).
double FormulaT0ToTime(double seconds);
double FormulaTimeToT0(double hhmmss);
// DATE of a packed time: yyyymmdd - 19000000.
double FormulaDate(PackedTime t);
// DATAPERIOD of a chart cycle (series kind of the chart data agents and period).
double FormulaDataPeriod(int seriesKind, int period);
// STKTYPE from the instrument's market index and type-entry index.
double FormulaStkType(int marketIndex, int typeIndex);
// ISCONTRACT: the code starts with text (case-sensitive) and goes on with its end or a digit.
bool FormulaCodeMatches(const char* code, const char* text, int textLength);
// The bar REF(X, n) reads at current (n >= 0), and the bar REFX(X, n) reads.
uint32_t FormulaRefBar(uint32_t current, double n);
uint32_t FormulaRefxBar(uint32_t current, uint32_t barCount, double n);
