// Recurrences (EMA, SMA, DMA), conditional memories (VALUEWHEN, BARSLAST, BARSSINCE) and the
// whole-series signal shapers (BACKSET, FILTER). Their entries (IndexFn_EMA ...) are declared
// by builtin_table.h. A recurrence is computed from bar 0 when its call site has no record of
// the previous bar, and by one step otherwise; both give the same value at every bar. In the
// passes of CalculateIndicator the record is the call site's carry, kept from one pass to the
// next, so an incremental pass steps on from the last bar it does not recompute.
// BARSSINCE counts the first bar where X is non-zero as 1 (bar 0 included), so that the full
// computation and the step agree. BACKSET and FILTER mark the whole series at their first call
// of a pass and answer every later call from the marks.
#pragma once

#include <cstdint>

class CQxIndexFunctionParam;

// EMA(X, n) and SMA(X, n, m) over bars 0 .. count - 1 at constant parameters, as the calls of a
// pass from bar 0 return them, into out; x holds X at every bar. With a site (a calculation
// pass) its carry is left as those calls leave it.
void EmaSeries(CQxIndexFunctionParam* site, const double* x, uint32_t count, double n,
               double* out);
void SmaSeries(CQxIndexFunctionParam* site, const double* x, uint32_t count, double n, double m,
               double* out);

namespace korlan::testing {
// Records linked for BACKSET and FILTER (to see that none outlives a pass).
int SeriesMarkStateCount();
// Computations of EMA, SMA, DMA, VALUEWHEN, BARSLAST and BARSSINCE that started at bar 0.
int RecurrenceComputationsFromBarZero();
}  // namespace korlan::testing
