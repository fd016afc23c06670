// A full pass of one output column by column: the expression's operators, bar data, REF and
// the built-ins with running sums, window extremes and recurrences run over the whole series
// at once instead of bar by bar through the evaluator. Only expressions whose per-bar
// evaluation this reproduces bit for bit are taken; the rest go bar by bar.
#pragma once

#include <cstdint>

#include "client/formula/formula_types.h"

// Evaluates expression at bars 0 .. context->barCount - 1 into out, the call sites keeping
// their carries as the per-bar calls of a pass from bar 0 would. False, with nothing run, when
// the expression must be evaluated bar by bar.
bool EvaluateSeriesPass(const CQxIndexExpression* expression, CQxIndexCalcContext* context,
                        double* out);

namespace korlan::testing {
// Turns the column-wise pass off (false) or on, to compare it with the per-bar one.
void SetSeriesPass(bool enabled);
// Outputs filled column-wise so far.
int SeriesPassCount();
}  // namespace korlan::testing
