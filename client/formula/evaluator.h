// Evaluation of compiled expressions over a bar series and the calculation of an indicator's
// outputs, in full and incremental passes. GUI thread only: the context serial counter, the
// indicator's current output and the built-ins' per-call-site state are unguarded.
#pragma once

#include <cstdint>

#include "client/formula/formula_types.h"

// The expression's value at context->current (count 0 gives 0). Division by 0 gives 0 without
// evaluating the dividend; AND / OR skip the right operand when the left one decides.
double EvaluateExpression(const CQxIndexExpression* expression, CQxIndexCalcContext* context);
// The value of one operand token of expression (operators and strings give 0).
double ExpressionTokenValue(const CQxIndexExpression* expression, const CQxIndexToken& token,
                            CQxIndexCalcContext* context);
// The bound built-in called with (context, first argument); 0 when unbound.
double CallIndexFunction(const CQxIndexFunction* call, CQxIndexCalcContext* context);
// The referenced instrument's data function at its bar at or before the calculated series'
// current bar; 0 without agent, data function or such a bar.
double RefotherValue(const CQxIndexRefother* reference, CQxIndexCalcContext* context);
// (Re)opens the agents of reference and of every reference chained behind it, last first.
void RefotherOpenData(CQxIndexRefother* reference, HWND window, int seriesKind, int period);

// The next context serial (a global counter from 1, wrapping past 2^32 - 1 to 1); every built
// context takes one.
uint32_t NextCalcSerial();

// True while CalculateIndicator fills the outputs and drawing calls of context's indicator: only
// then do the recurrences keep their carry across passes (an evaluation outside a pass may run
// over other bars).
bool InCalculationPass(const CQxIndexCalcContext* context);

// Index of the last bar whose time is at or before time (unsigned compare), -1 when none.
int FindBarAtOrBefore(const KLINEREC* bars, uint32_t count, uint32_t time);

// Fills bars first .. first + n - 1 of output's value array (allocated by the caller).
void CalculateVariable(CQxIndexVariable* output, CQxIndex* indicator, const char* code,
                       int seriesKind, int period, const STKINFO* instrument,
                       const KLINEREC* bars, uint32_t first, uint32_t n, uint32_t priceDivisor);

// Calculates indicator over bars: a full pass from bar 0 (opening quoted references with
// window) or an incremental one from two bars before the previous end. Indicators flagged for
// full recalculation keep their values in incremental passes. wholeChain goes on to next.
void CalculateIndicator(CQxIndex* indicator, HWND window, const char* code, int seriesKind,
                        int period, const STKINFO* instrument, const KLINEREC* bars,
                        uint32_t barCount, bool wholeChain, bool incremental);

namespace korlan::testing {
// Sets the counter behind NextCalcSerial (to see the wrap).
void SetCalcSerial(uint32_t value);
}  // namespace korlan::testing
