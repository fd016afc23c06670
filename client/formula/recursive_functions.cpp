#include "client/formula/recursive_functions.h"

#include <cmath>
#include <cstring>

#include "client/formula/builtin_table.h"
#include "client/formula/call_site_state.h"
#include "client/formula/evaluator.h"
#include "client/foundation/guarded_heap.h"

namespace {

struct ValueState {
  SmallState h;
  double value;  // the function's value at bar h.last
};
static_assert(sizeof(ValueState) <= kSmallStateSize);

struct MarkState {
  SmallState h;
  uint8_t* bits;  // one bit per bar of the series
  uint32_t bitCount;
};
static_assert(sizeof(MarkState) <= kSmallStateSize);

void ReleaseMarks(SmallState* record) {
  auto* r = reinterpret_cast<MarkState*>(record);
  HeapFreeGuarded(r->bits);
  r->bits = nullptr;
}

SmallStateList g_ema, g_sma, g_dma, g_valueWhen, g_barsLast, g_barsSince;
int g_computationsFromBarZero = 0;  // of the recurrences and memories, for the tests
SmallStateList g_backSet(ReleaseMarks), g_filter(ReleaseMarks);

const CQxIndexFunctionParam* Nth(const CQxIndexFunctionParam* p, int n) {
  while (p != nullptr && n-- > 0) p = p->next;
  return p;
}

uint32_t Serial(const CQxIndexCalcContext* c) { return static_cast<uint32_t>(c->serial); }

// Arguments at other bars through one copy of the caller's context, made once per call rather
// than once per read: the evaluator and the built-ins only read a context.
// The caller's own bar is read through the caller's context and no copy is made: a step of a
// calculation pass reads nothing else.
class BarReader {
 public:
  explicit BarReader(CQxIndexCalcContext* c) : context_(c) {}
  // A caller that holds its context as const reads every bar through the copy.
  explicit BarReader(const CQxIndexCalcContext* c) : context_(nullptr), copy_(*c), copied_(true) {}
  double operator()(const CQxIndexFunctionParam* argument, uint32_t bar) {
    if (argument == nullptr) return 0;
    if (context_ && bar == context_->current) return EvaluateExpression(argument, context_);
    if (!copied_) {
      copy_ = *context_;
      copied_ = true;
    }
    copy_.current = bar;
    return EvaluateExpression(argument, &copy_);
  }

 private:
  CQxIndexCalcContext* context_;  // null: the copy alone
  CQxIndexCalcContext copy_;      // made on the first read of another bar
  bool copied_ = false;
};

// The value at the current bar from the record of the previous bar (one step), or from bar 0
// (first, then step for every later bar). The record keeps the value for the next bar.
//
// Within a calculation pass the record is the call site's carry, which also outlives the pass:
// the next pass steps on from the value of its first bar's predecessor, so an incremental pass
// costs a step per bar. Both ways run the same steps from the same values, so the results are
// the same bit for bit.
template <typename First, typename Step>
double Carry(SmallStateList& list, CQxIndexCalcContext* c, CQxIndexFunctionParam* key,
             First&& first, Step&& step) {
  const uint32_t t = c->current;
  if (InCalculationPass(c)) {
    if (CarryHistory* h = CarryOf(key)) {
      double previous;
      double y;
      if (t > 0 && h->At(t - 1, &previous)) {
        y = step(previous, t);
      } else {
        ++g_computationsFromBarZero;
        y = first(t);
      }
      h->Store(t, y, true);
      return y;
    }
  }
  auto* r = reinterpret_cast<ValueState*>(list.FindConsecutive(key, Serial(c), t));
  double y;
  if (r != nullptr) {
    y = step(r->value, t);
  } else {
    ++g_computationsFromBarZero;
    y = first(t);
  }
  if (IsLastBarOf(c)) {
    if (r != nullptr) list.Drop(&r->h);
    return y;
  }
  if (r == nullptr) {
    r = reinterpret_cast<ValueState*>(SmallStateList::New());
    if (r == nullptr) return y;
    list.Link(&r->h, key, Serial(c), t);
  }
  r->value = y;
  r->h.last = t;
  return y;
}

// A forward recurrence from Y(0) = X(0) to bar t.
template <typename Step>
double FromBarZero(BarReader& at, const CQxIndexFunctionParam* x, uint32_t t, Step& step) {
  double y = at(x, 0);
  for (uint32_t i = 1; i <= t; ++i) y = step(y, i);
  return y;
}

// N + 0.5 truncated, kept within the bars that can exist.
int64_t RoundedCount(double n) {
  const double r = std::trunc(n + 0.5);
  if (!(r > -4e9)) return r > 0 ? int64_t{4000000000} : int64_t{-4000000000};
  if (r > 4e9) return int64_t{4000000000};
  return static_cast<int64_t>(r);
}

void Mark(uint8_t* bits, uint32_t bar) { bits[bar / 8] |= static_cast<uint8_t>(1u << (bar % 8)); }
bool Marked(const uint8_t* bits, uint32_t bar) { return (bits[bar / 8] >> (bar % 8)) & 1; }

// BACKSET: X at bar b marks b and the n - 1 bars before it. Each bar is marked at most once.
void MarkBackSet(const CQxIndexCalcContext* c, const CQxIndexFunctionParam* x, int64_t n,
                 uint8_t* bits) {
  int64_t unmarked = 0;  // every bar below this one is already marked
  BarReader at(c);
  for (uint32_t b = 0; b < c->barCount; ++b) {
    if (!IsTrueValue(at(x, b)) || n <= 0) continue;
    int64_t from = int64_t{b} - n + 1;
    if (from < unmarked) from = unmarked;
    for (int64_t k = from; k <= b; ++k) Mark(bits, static_cast<uint32_t>(k));
    unmarked = int64_t{b} + 1;
  }
}

// FILTER: after a marked bar the next n bars stay unmarked; a negative n counts as 0 so that
// the scan always moves on.
void MarkFilter(const CQxIndexCalcContext* c, const CQxIndexFunctionParam* x, int64_t n,
                uint8_t* bits) {
  if (n < 0) n = 0;
  BarReader at(c);
  for (int64_t b = 0; b < c->barCount; ++b) {
    if (IsTrueValue(at(x, static_cast<uint32_t>(b)))) {
      Mark(bits, static_cast<uint32_t>(b));
      b += n;
    }
  }
}

double SeriesMarks(SmallStateList& list, CQxIndexCalcContext* c, CQxIndexFunctionParam* f,
                   bool filter) {
  if (f == nullptr || c->barCount == 0) return 0;
  auto* r = reinterpret_cast<MarkState*>(list.Find(f, Serial(c)));
  if (r == nullptr) {
    const uint32_t bytes = (c->barCount + 7) / 8;
    r = reinterpret_cast<MarkState*>(SmallStateList::New());
    uint8_t* bits = nullptr;
    if (r != nullptr) {
      bits = static_cast<uint8_t*>(HeapAllocGuarded(static_cast<int>(bytes)));
      if (bits == nullptr) SmallStateList::Free(&r->h);
    }
    if (bits == nullptr) {
      ReportCalcMemoryFailure(c);
      return 0;
    }
    std::memset(bits, 0, bytes);
    const int64_t n = RoundedCount(ArgumentValue(c, f->next));
    if (filter) {
      MarkFilter(c, f, n, bits);
    } else {
      MarkBackSet(c, f, n, bits);
    }
    r->bits = bits;
    r->bitCount = c->barCount;
    list.Link(&r->h, f, Serial(c), c->current);
  }
  const double result = c->current < r->bitCount && Marked(r->bits, c->current) ? 1 : 0;
  if (IsLastBarOf(c)) list.Drop(&r->h);
  return result;
}

}  // namespace

double IndexFn_EMA(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  const CQxIndexFunctionParam* x = f;
  const CQxIndexFunctionParam* n = f->next;
  BarReader at(c);
  auto step = [&](double y, uint32_t i) {
    const double xi = at(x, i);
    const double ni = at(n, i);
    const double k = ni >= 0 ? std::trunc(ni) : 0;
    return (2 * xi + (k - 1) * y) / (k + 1);
  };
  return Carry(g_ema, c, f, [&](uint32_t t) { return FromBarZero(at, x, t, step); }, step);
}

double IndexFn_SMA(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  const CQxIndexFunctionParam* x = f;
  const double nValue = ArgumentValue(c, Nth(f, 1));
  const double m = ArgumentValue(c, Nth(f, 2));
  const double n = std::trunc(nValue);
  if (!(nValue > 0) || n == 0 || !(m > 0) || !(m <= n)) {
    if (InCalculationPass(c)) {
      if (CarryHistory* h = CarryOf(f)) h->Store(c->current, 0, false);
    }
    if (SmallState* r = g_sma.Find(f, Serial(c))) g_sma.Drop(r);
    return 0;
  }
  BarReader at(c);
  auto step = [&](double y, uint32_t i) { return (m * at(x, i) + (n - m) * y) / n; };
  return Carry(g_sma, c, f, [&](uint32_t t) { return FromBarZero(at, x, t, step); }, step);
}

double IndexFn_DMA(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  const CQxIndexFunctionParam* x = f;
  const CQxIndexFunctionParam* a = f->next;
  BarReader at(c);
  // A weight outside (0, 1] leaves the value as it was.
  auto step = [&](double y, uint32_t i) {
    const double ai = at(a, i);
    if (!(ai > 0 && ai <= 1)) return y;
    return ai * at(x, i) + (1 - ai) * y;
  };
  return Carry(g_dma, c, f, [&](uint32_t t) { return FromBarZero(at, x, t, step); }, step);
}

double IndexFn_VALUEWHEN(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  const CQxIndexFunctionParam* x = f;
  const CQxIndexFunctionParam* a = f->next;
  BarReader at(c);
  auto full = [&](uint32_t t) {
    for (uint32_t j = t + 1; j-- > 0;) {
      if (IsTrueValue(at(x, j))) return at(a, j);
    }
    return 0.0;
  };
  auto step = [&](double y, uint32_t i) {
    return IsTrueValue(at(x, i)) ? at(a, i) : y;
  };
  return Carry(g_valueWhen, c, f, full, step);
}

double IndexFn_BARSLAST(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  // Bar 0 is never tested: without an earlier hit the count runs from bar 0.
  BarReader at(c);
  auto full = [&](uint32_t t) {
    uint32_t j = t;
    while (j > 0 && !IsTrueValue(at(f, j))) --j;
    return static_cast<double>(t - j);
  };
  auto step = [&](double y, uint32_t i) { return IsTrueValue(at(f, i)) ? 0 : y + 1; };
  return Carry(g_barsLast, c, f, full, step);
}

double IndexFn_BARSSINCE(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  BarReader at(c);
  auto full = [&](uint32_t t) {
    for (uint32_t j = 0; j <= t; ++j) {
      if (IsTrueValue(at(f, j))) return static_cast<double>(t - j + 1);
    }
    return 0.0;
  };
  auto step = [&](double y, uint32_t i) {
    if (y != 0) return y + 1;
    return IsTrueValue(at(f, i)) ? 1.0 : 0.0;
  };
  return Carry(g_barsSince, c, f, full, step);
}

double IndexFn_BACKSET(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return SeriesMarks(g_backSet, c, f, false);
}

double IndexFn_FILTER(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return SeriesMarks(g_filter, c, f, true);
}

namespace {

// The steps of Carry from Y(0) = X(0): the carry keeps the bars it would hold at the end.
template <typename Step>
void RecurrenceSeries(CQxIndexFunctionParam* site, const double* x, uint32_t count, double* out,
                      Step&& step) {
  if (count == 0) return;
  CarryHistory* carry = site != nullptr ? CarryOf(site) : nullptr;
  const uint32_t kept = count > CarryHistory::kBars ? count - CarryHistory::kBars : 0;
  ++g_computationsFromBarZero;
  double y = x[0];
  out[0] = y;
  if (carry != nullptr && kept == 0) carry->Store(0, y, true);
  for (uint32_t t = 1; t < count; ++t) {
    y = step(y, x[t]);
    out[t] = y;
    if (carry != nullptr && t >= kept) carry->Store(t, y, true);
  }
}

}  // namespace

void EmaSeries(CQxIndexFunctionParam* site, const double* x, uint32_t count, double n,
               double* out) {
  const double k = n >= 0 ? std::trunc(n) : 0;
  RecurrenceSeries(site, x, count, out,
                   [k](double y, double xi) { return (2 * xi + (k - 1) * y) / (k + 1); });
}

void SmaSeries(CQxIndexFunctionParam* site, const double* x, uint32_t count, double nValue,
               double m, double* out) {
  const double n = std::trunc(nValue);
  if (!(nValue > 0) || n == 0 || !(m > 0) || !(m <= n)) {
    CarryHistory* carry = site != nullptr ? CarryOf(site) : nullptr;
    for (uint32_t t = 0; t < count; ++t) {
      out[t] = 0;
      if (carry != nullptr && t + CarryHistory::kBars >= count) carry->Store(t, 0, false);
    }
    return;
  }
  RecurrenceSeries(site, x, count, out,
                   [n, m](double y, double xi) { return (m * xi + (n - m) * y) / n; });
}

namespace korlan::testing {
int SeriesMarkStateCount() { return g_backSet.Count() + g_filter.Count(); }
int RecurrenceComputationsFromBarZero() { return g_computationsFromBarZero; }
}  // namespace korlan::testing
