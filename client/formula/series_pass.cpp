// The column-wise pass. Per bar, the evaluator evaluates an operand token at its operator, so
// a built-in with state runs once per bar at every bar unless it is the skipped operand of
// AND, OR or a division (the right of AND / OR, the left of a division): such expressions, and
// any built-in without a column form here, stay bar by bar. Inside an argument only state-free
// operands are taken, so the order in which call sites run does not matter.
#include "client/formula/series_pass.h"

#include <cstring>
#include <vector>

#include "client/formula/builtin_table.h"
#include "client/formula/call_site_state.h"
#include "client/formula/evaluator.h"
#include "client/formula/indicator_def.h"
#include "client/formula/recursive_functions.h"
#include "client/formula/scalar_functions.h"
#include "client/formula/window_functions.h"

namespace {

bool g_enabled = true;
int g_served = 0;  // outputs filled column-wise, for the tests

enum class Column : uint8_t { kNone, kClose, kOpen, kHigh, kLow, kVol };

Column BarColumn(IndexFunctionProc f) {
  if (f == IndexFn_CLOSE) return Column::kClose;
  if (f == IndexFn_OPEN) return Column::kOpen;
  if (f == IndexFn_HIGH) return Column::kHigh;
  if (f == IndexFn_LOW) return Column::kLow;
  if (f == IndexFn_VOL) return Column::kVol;
  return Column::kNone;
}

enum class Series : uint8_t { kNone, kWindow, kEma, kSma, kRef };

struct WindowEntry {
  IndexFunctionProc entry;
  WindowKind kind;
};
const WindowEntry kWindowEntries[] = {
    {IndexFn_MA, WindowKind::kMa},       {IndexFn_SUM, WindowKind::kSum},
    {IndexFn_COUNT, WindowKind::kCount}, {IndexFn_HHV, WindowKind::kHhv},
    {IndexFn_LLV, WindowKind::kLlv},     {IndexFn_WMA, WindowKind::kWma},
    {IndexFn_AVEDEV, WindowKind::kAvedev}, {IndexFn_DEVSQ, WindowKind::kDevsq},
    {IndexFn_VAR, WindowKind::kVar},     {IndexFn_VARP, WindowKind::kVarp},
    {IndexFn_STD, WindowKind::kStd},     {IndexFn_STDP, WindowKind::kStdp},
};

const WindowEntry* WindowOf(IndexFunctionProc f) {
  for (const WindowEntry& w : kWindowEntries)
    if (w.entry == f) return &w;
  return nullptr;
}

Series SeriesOf(IndexFunctionProc f) {
  if (WindowOf(f) != nullptr) return Series::kWindow;
  if (f == IndexFn_EMA) return Series::kEma;
  if (f == IndexFn_SMA) return Series::kSma;
  if (f == IndexFn_REF) return Series::kRef;
  return Series::kNone;
}

// Parameters (N, M) the column forms take: numbers and parameters under operators (-1 is 0 1 -).
bool IsConstant(const CQxIndexExpression* e) {
  if (e == nullptr || e->count <= 0) return false;
  for (int i = 0; i < e->count; ++i) {
    const uint8_t type = e->tokens[i].type;
    if (type != kTokNumber && type != kTokParam && type != kTokOperator) return false;
  }
  return true;
}

double ConstantValue(const CQxIndexExpression* e, CQxIndexCalcContext* c) {
  return EvaluateExpression(e, c);
}

const CQxIndexExpressionFunction* CallAt(const CQxIndexExpression* e, int index) {
  if (index < 0) return nullptr;
  const CQxIndexExpressionFunction* call = e->calls;
  while (call && index-- > 0) call = call->next;
  return call;
}

const CQxIndexVariable* OutputAt(const CQxIndex* ind, int index) {
  const CQxIndexVariable* v = ind->outputs;
  while (v && index-- > 0) v = v->next;
  return index >= 0 ? nullptr : v;
}

bool Servable(const CQxIndexExpression* e, CQxIndexCalcContext* c, bool stateFree);

// A call's own state: whether running it at bar 0 onwards changes what later calls see.
bool HasState(Series s) { return s != Series::kNone && s != Series::kRef; }

bool ServableToken(const CQxIndexExpression* e, const CQxIndexToken& t,
                   CQxIndexCalcContext* c, bool stateFree) {
  switch (t.type) {
    case kTokNumber:
    case kTokParam:
    case kTokString: return true;
    case kTokOutput: {
      // The output being filled is read bar by bar as it is written.
      if (t.index < 0 || c->indicator == nullptr) return false;
      return OutputAt(c->indicator, t.index) != c->indicator->current;
    }
    case kTokCall: {
      const CQxIndexExpressionFunction* call = CallAt(e, t.index);
      if (call == nullptr || call->function == nullptr) return true;  // gives 0
      if (BarColumn(call->function) != Column::kNone) return true;
      const Series s = SeriesOf(call->function);
      if (s == Series::kNone || (stateFree && HasState(s))) return false;
      const CQxIndexFunctionParam* x = call->args;
      if (x == nullptr || x->next == nullptr || !IsConstant(x->next)) return false;
      if (s == Series::kSma && !IsConstant(x->next->next)) return false;
      if (s == Series::kWindow) {
        // A running value beyond the ring is not kept bar by bar: such a window stays there.
        const double n = ConstantValue(x->next, c);
        if (n >= 0 && !WindowSeriesFits(WindowOf(call->function)->kind, n)) return false;
      }
      return Servable(x, c, true);
    }
    default:
      return false;
  }
}

bool IsStatefulCall(const CQxIndexExpression* e, const CQxIndexToken& t) {
  if (t.type != kTokCall) return false;
  const CQxIndexExpressionFunction* call = CallAt(e, t.index);
  return call != nullptr && call->function != nullptr && HasState(SeriesOf(call->function));
}

// Every operand is servable, none with state sits where it may be skipped, and the tokens
// form one well-built expression (the evaluator gives 0 for the rest, evaluating part of it).
bool Servable(const CQxIndexExpression* e, CQxIndexCalcContext* c, bool stateFree) {
  if (e->count <= 0 || e->tokens == nullptr) return false;
  std::vector<const CQxIndexToken*> stack;  // null: a computed value
  for (int i = 0; i < e->count; ++i) {
    const CQxIndexToken& t = e->tokens[i];
    if (t.type != kTokOperator) {
      if (!ServableToken(e, t, c, stateFree)) return false;
      stack.push_back(&t);
      continue;
    }
    if (stack.size() < 2) return false;
    const CQxIndexToken* l = stack[stack.size() - 2];
    const CQxIndexToken* r = stack.back();
    if (t.op == kOpDiv && l != nullptr && IsStatefulCall(e, *l)) return false;
    if ((t.op == kOpAnd || t.op == kOpOr) && r != nullptr && IsStatefulCall(e, *r)) return false;
    stack.pop_back();
    stack.back() = nullptr;
  }
  return stack.size() == 1;
}

// Scratch columns, handed out and given back in stack order. They are kept between passes at
// any length: a long chart's next pass would otherwise have the system map and zero its
// columns again, which costs more than the pass itself. They hold no more than the deepest
// expression's operands, next to the outputs the chart keeps anyway.
class Scratch {
 public:
  explicit Scratch(uint32_t count) : count_(count), base_(used_) {}
  ~Scratch() { used_ = base_; }
  double* Take() {
    if (used_ == columns_.size()) columns_.emplace_back();
    std::vector<double>& v = columns_[used_++];
    if (v.size() < count_) v.resize(count_);
    return v.data();
  }

 private:
  static std::vector<std::vector<double>> columns_;
  static size_t used_;
  uint32_t count_;
  size_t base_;
};
std::vector<std::vector<double>> Scratch::columns_;
size_t Scratch::used_ = 0;

void Fill(double* out, uint32_t n, double v) {
  for (uint32_t i = 0; i < n; ++i) out[i] = v;
}

template <typename Read>
void Gather(const KLINEREC* b, uint32_t n, double* out, Read&& read) {
  for (uint32_t i = 0; i < n; ++i) out[i] = read(b[i]);
}

void BarData(Column kind, const CQxIndexCalcContext* c, double* out) {
  const KLINEREC* b = c->bars;
  const uint32_t n = c->barCount;
  if (b == nullptr) return Fill(out, n, 0);
  if (kind == Column::kVol) return Gather(b, n, out, [](const KLINEREC& r) { return r.volume; });
  const uint32_t d = c->priceDivisor;
  if (d == 0) return Fill(out, n, 0);
  auto price = [d](int32_t raw) { return static_cast<double>(raw) / d; };
  switch (kind) {
    case Column::kClose: return Gather(b, n, out, [&](const KLINEREC& r) { return price(r.close); });
    case Column::kOpen: return Gather(b, n, out, [&](const KLINEREC& r) { return price(r.open); });
    case Column::kHigh: return Gather(b, n, out, [&](const KLINEREC& r) { return price(r.high); });
    default: return Gather(b, n, out, [&](const KLINEREC& r) { return price(r.low); });
  }
}

void Evaluate(const CQxIndexExpression* e, CQxIndexCalcContext* c, double* out);

void EvaluateCall(const CQxIndexExpressionFunction* call, CQxIndexCalcContext* c, double* out) {
  const uint32_t n = c->barCount;
  if (call == nullptr || call->function == nullptr) return Fill(out, n, 0);
  const Column column = BarColumn(call->function);
  if (column != Column::kNone) return BarData(column, c, out);
  CQxIndexFunctionParam* x = call->args;
  const CQxIndexFunctionParam* nArg = x->next;
  const double p = ConstantValue(nArg, c);
  Scratch scratch(n);
  double* xs = scratch.Take();
  Evaluate(x, c, xs);
  CQxIndexFunctionParam* site = InCalculationPass(c) ? x : nullptr;
  switch (SeriesOf(call->function)) {
    case Series::kWindow:
      WindowSeries(WindowOf(call->function)->kind, site, xs, n, p, out);
      return;
    case Series::kEma: EmaSeries(site, xs, n, p, out); return;
    case Series::kSma: {
      const CQxIndexExpression* mArg = nArg->next;
      SmaSeries(site, xs, n, p, ConstantValue(mArg, c), out);
      return;
    }
    case Series::kRef:
      if (!(p >= 0)) return Fill(out, n, 0);
      for (uint32_t t = 0; t < n; ++t) out[t] = xs[FormulaRefBar(t, p)];
      return;
    case Series::kNone: return Fill(out, n, 0);
  }
}

void EvaluateToken(const CQxIndexExpression* e, const CQxIndexToken& t, CQxIndexCalcContext* c,
                   double* out) {
  const uint32_t n = c->barCount;
  switch (t.type) {
    case kTokOutput: {
      const CQxIndexVariable* v = OutputAt(c->indicator, t.index);
      if (!v || !v->values || !CQxIndexVariable::HoldsDoubles(v->kind)) return Fill(out, n, 0);
      std::memcpy(out, v->values, n * sizeof(double));
      return;
    }
    case kTokCall: return EvaluateCall(CallAt(e, t.index), c, out);
    default: return Fill(out, n, ExpressionTokenValue(e, t, c));
  }
}

inline bool Truth(double x) { return IsTrueValue(x); }

// l = l op r over the columns, as the evaluator's operators.
void Operate(uint8_t op, double* l, const double* r, uint32_t n) {
  switch (op) {
    case kOpMul: for (uint32_t i = 0; i < n; ++i) l[i] = l[i] * r[i]; return;
    case kOpDiv:
      for (uint32_t i = 0; i < n; ++i) l[i] = r[i] == 0 ? r[i] : l[i] / r[i];
      return;
    case kOpAdd: for (uint32_t i = 0; i < n; ++i) l[i] = l[i] + r[i]; return;
    case kOpSub: for (uint32_t i = 0; i < n; ++i) l[i] = l[i] - r[i]; return;
    case kOpLess: for (uint32_t i = 0; i < n; ++i) l[i] = l[i] < r[i] ? 1 : 0; return;
    case kOpGreater: for (uint32_t i = 0; i < n; ++i) l[i] = l[i] > r[i] ? 1 : 0; return;
    case kOpLessEqual: for (uint32_t i = 0; i < n; ++i) l[i] = l[i] <= r[i] ? 1 : 0; return;
    case kOpGreaterEqual: for (uint32_t i = 0; i < n; ++i) l[i] = l[i] >= r[i] ? 1 : 0; return;
    case kOpEqual: for (uint32_t i = 0; i < n; ++i) l[i] = l[i] == r[i] ? 1 : 0; return;
    case kOpNotEqual:
      for (uint32_t i = 0; i < n; ++i) l[i] = l[i] < r[i] || l[i] > r[i] ? 1 : 0;
      return;
    case kOpAnd:
      for (uint32_t i = 0; i < n; ++i) l[i] = Truth(l[i]) && Truth(r[i]) ? 1 : 0;
      return;
    case kOpOr:
      for (uint32_t i = 0; i < n; ++i) l[i] = Truth(l[i]) || Truth(r[i]) ? 1 : 0;
      return;
    default: Fill(l, n, 0); return;
  }
}

// Operands are evaluated at their operator, left before right, as the evaluator does.
void Evaluate(const CQxIndexExpression* e, CQxIndexCalcContext* c, double* out) {
  const uint32_t n = c->barCount;
  if (e->count == 1) return EvaluateToken(e, e->tokens[0], c, out);
  Scratch scratch(n);
  struct Item {
    const CQxIndexToken* token;  // null once computed into column
    double* column;
  };
  std::vector<Item> stack;
  for (int i = 0; i < e->count; ++i) {
    const CQxIndexToken& t = e->tokens[i];
    if (t.type != kTokOperator) {
      stack.push_back({&t, nullptr});
      continue;
    }
    auto columnOf = [&](Item& item) {
      if (item.token != nullptr) {
        item.column = scratch.Take();
        EvaluateToken(e, *item.token, c, item.column);
        item.token = nullptr;
      }
      return item.column;
    };
    Item& l = stack[stack.size() - 2];
    Item& r = stack.back();
    if (t.op == kOpDiv) columnOf(r);  // the divisor first, as per bar
    double* left = columnOf(l);
    Operate(t.op, left, columnOf(r), n);
    stack.pop_back();
  }
  std::memcpy(out, stack.back().column, n * sizeof(double));
}

}  // namespace

bool EvaluateSeriesPass(const CQxIndexExpression* expression, CQxIndexCalcContext* context,
                        double* out) {
  if (!g_enabled || expression == nullptr || context->indicator == nullptr) return false;
  if (!Servable(expression, context, false)) return false;
  Evaluate(expression, context, out);
  ++g_served;
  return true;
}

namespace korlan::testing {
void SetSeriesPass(bool enabled) { g_enabled = enabled; }
int SeriesPassCount() { return g_served; }
}  // namespace korlan::testing
