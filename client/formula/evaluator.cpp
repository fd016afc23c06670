// The RPN evaluator and the calculation passes. Operands are evaluated lazily at their
// operator, left before right (right first for a division), so the order in which built-ins
// run, and which of them run at all, is fixed by the token order.
#include "client/formula/evaluator.h"

#include <cstring>
#include <vector>

#include "client/formula/agent_seam.h"
#include "client/formula/call_site_state.h"
#include "client/formula/draw_call.h"
#include "client/formula/expression_compiler.h"
#include "client/formula/indicator_def.h"
#include "client/formula/series_pass.h"
#include "client/foundation/guarded_heap.h"
#include "client/market/market_lookup.h"
#include "platform/win32/messagebox.h"

namespace {

// Evaluates compiled token lists over a bar series and fills an indicator's value arrays.
// CalculateIndicator opens quoted references on a full pass, sizes the arrays, cuts the carries,
// then sends the outputs in list order through CalculateVariable and the drawing calls after them.
// CalculateVariable copies bars, runs the tower states or evaluates an expression under one
// context for the whole range. EvaluateExpression leaves operands pending until Compute asks
// TokenValue for them, and a built-in called there may evaluate its argument expressions in turn.
// The serial counter and the indicator being filled are globals shared by all of this.
uint32_t g_calcSerial = 0;
const CQxIndex* g_passIndicator = nullptr;  // the indicator CalculateIndicator is filling

// The walks of the call and output lists are written out here rather than called: they run
// for every operand of every bar.
inline double TokenValue(const CQxIndexExpression* e, const CQxIndexToken& token,
                         CQxIndexCalcContext* context) {
  switch (token.type) {
    case kTokNumber: return token.number;
    case kTokParam: {
      CQxIndex* ind = context->indicator;
      // A parameter index outside 0 .. kIndexMaxParams - 1 reads as 0 instead of touching memory
      // beyond params.
      if (!ind || token.index < 0 || token.index >= kIndexMaxParams) return 0;
      return ind->params[token.index].value;
    }
    case kTokCall: {
      int i = token.index;
      if (i < 0) return 0;
      const CQxIndexExpressionFunction* call = e->calls;
      while (call && i-- > 0) call = call->next;
      if (!call || !call->function) return 0;
      return call->function(context, call->args);
    }
    case kTokOutput: {
      const CQxIndex* ind = context->indicator;
      if (!ind) return 0;
      const CQxIndexVariable* v;
      // Index -1 stands for the output being filled, which CalculateIndicator sets around each
      // CalculateVariable call. While ind->current is null such a token reads 0.
      if (token.index == -1) {
        v = ind->current;
      } else {
        int i = token.index;
        v = ind->outputs;
        while (v && i-- > 0) v = v->next;
        if (i >= 0) v = nullptr;
      }
      // Stick and tower arrays hold records, not doubles, so an expression that names such an
      // output gets 0 rather than reinterpreted bytes.
      if (!v || !v->values || !CQxIndexVariable::HoldsDoubles(v->kind)) return 0;
      return static_cast<const double*>(v->values)[context->current];
    }
    case kTokRefother: {
      const CQxIndexRefother* r = GetExpressionRefother(e, token.index);
      return r ? RefotherValue(r, context) : 0;
    }
    default: return 0;
  }
}

inline double Compute(const CQxIndexExpression* e, uint8_t op, const CQxIndexToken& l,
                      const CQxIndexToken& r, CQxIndexCalcContext* context) {
  // The divisor runs first so that a zero ends the division before the dividend's built-ins run:
  // ABS(10)/ABS(0) calls only ABS(0).
  if (op == kOpDiv) {
    double rv = TokenValue(e, r, context);
    if (rv == 0) return rv;
    return TokenValue(e, l, context) / rv;
  }
  // Truth as everywhere in the language: a value that is not a number is false, and it compares
  // neither equal nor unequal to anything.
  double lv = TokenValue(e, l, context);
  if (op == kOpAnd) {
    if (!IsTrueValue(lv)) return 0;
    return IsTrueValue(TokenValue(e, r, context)) ? 1 : 0;
  }
  if (op == kOpOr) {
    if (IsTrueValue(lv)) return 1;
    return IsTrueValue(TokenValue(e, r, context)) ? 1 : 0;
  }
  double rv = TokenValue(e, r, context);
  switch (op) {
    case kOpMul: return lv * rv;
    case kOpAdd: return lv + rv;
    case kOpSub: return lv - rv;
    case kOpLess: return lv < rv ? 1 : 0;
    case kOpGreater: return lv > rv ? 1 : 0;
    case kOpLessEqual: return lv <= rv ? 1 : 0;
    case kOpGreaterEqual: return lv >= rv ? 1 : 0;
    case kOpEqual: return lv == rv ? 1 : 0;
    // Written as less or greater because != would be true for a value that is not a number, while
    // both of these comparisons are false for it.
    case kOpNotEqual: return lv < rv || lv > rv ? 1 : 0;
    default: return 0;
  }
}

CQxIndexCalcContext MakeContext(CQxIndex* indicator, const char* code, int seriesKind,
                                int period, const STKINFO* instrument, const KLINEREC* bars,
                                uint32_t barCount, uint32_t priceDivisor) {
  CQxIndexCalcContext c;
  memset(&c, 0, sizeof c);
  c.seriesKind = static_cast<uint8_t>(seriesKind);
  c.period = period;
  // The copy stops one byte short of the field, so the zero left by memset terminates even a code
  // that was cut.
  if (code) memcpy(c.code, code, strnlen(code, sizeof c.code - 1));
  c.instrument = instrument;
  c.bars = bars;
  c.barCount = barCount;
  c.priceDivisor = priceDivisor;
  c.indicator = indicator;
  c.serial = NextCalcSerial();
  return c;
}

// Up rules (up = true) or down rules of the tower states; P the previous record.
void TowerRules(bool up, int32_t c, const IndexTowerRecord& p, IndexTowerRecord& r) {
  // Rising from upTop 10, upBottom 9: a close of 12 gives state 1 with 12/10, then 11 lies inside
  // and gives state 2 with 12/11. A close of 9 then breaks below 11 and gives state 3, keeping
  // 12/11 and adding a down part from 11 to 9. Fields a branch does not assign keep what the
  // record held before.
  if (up) {
    if (c > p.upTop) {
      r.state = 1, r.upTop = c, r.upBottom = p.upTop;
    } else if (c < p.upBottom) {
      r.state = 3, r.upTop = p.upTop, r.upBottom = p.upBottom, r.downBottom = c,
      r.downTop = p.upBottom;
    } else {
      r.state = 2, r.upTop = p.upTop, r.upBottom = c;
    }
  } else {
    if (c < p.downBottom) {
      r.state = 4, r.downBottom = c, r.downTop = p.downBottom;
    } else if (c > p.downTop) {
      // The turn upwards stores the old down pair exchanged: from downTop 11, downBottom 9 and a
      // close of 13 the record gets downBottom 11, downTop 9, upTop 13, upBottom 11.
      r.state = 6, r.downBottom = p.downTop, r.downTop = p.downBottom, r.upTop = c,
      r.upBottom = p.downTop;
    } else {
      r.state = 5, r.downBottom = p.downBottom, r.downTop = c;
    }
  }
}

// Writes the same records as the up rules, but for a state s the caller has already chosen; any s
// other than 3 or 1 is written as state 2.
void TowerUp(int s, int32_t c, const IndexTowerRecord& p, IndexTowerRecord& r) {
  if (s == 3) r.state = 3, r.upTop = p.upTop, r.upBottom = p.upBottom, r.downBottom = c,
              r.downTop = p.upBottom;
  else if (s == 1) r.state = 1, r.upTop = c, r.upBottom = p.upTop;
  else r.state = 2, r.upTop = p.upTop, r.upBottom = c;
}

void TowerDown(int s, int32_t c, const IndexTowerRecord& p, IndexTowerRecord& r) {
  if (s == 6) r.state = 6, r.downBottom = p.downTop, r.downTop = p.downBottom, r.upTop = c,
              r.upBottom = p.downTop;
  else if (s == 4) r.state = 4, r.downBottom = c, r.downTop = p.downBottom;
  else r.state = 5, r.downBottom = p.downBottom, r.downTop = c;
}

// Each state depends on the record before it, so an incremental pass reruns the machine over up to
// 32 bars ahead of first: first = 100 starts at 68, first = 3 at 0. The rerun overwrites those
// records, hence the copy in saved that is put back at the end. Only bars from first on change.
void CalculateTowers(IndexTowerRecord* rec, const KLINEREC* bars, uint32_t first, uint32_t n) {
  uint32_t w = first < 32 ? first : 32;
  IndexTowerRecord saved[32];
  memcpy(saved, rec + first - w, w * sizeof(IndexTowerRecord));
  uint32_t start = first - w;
  for (uint32_t b = start; b < first + n; ++b) {
    int32_t c = bars[b].close, o = bars[b].open;
    IndexTowerRecord& r = rec[b];
    // The starting bar has no predecessor in this run, so its own open and close decide the
    // direction. Equal prices give state 0 with both pairs filled.
    if (b == start) {
      if (c > o) r.state = 1, r.upTop = c, r.upBottom = o;
      else if (c < o) r.state = 4, r.downBottom = c, r.downTop = o;
      else r.state = 0, r.upTop = c, r.upBottom = o, r.downBottom = c, r.downTop = o;
      continue;
    }
    const IndexTowerRecord p = rec[b - 1];
    // A flat start counts as rising here. TowerRules assigns a state from 1 to 6, so state 0
    // cannot occur later in the run.
    if (b == start + 1) {
      TowerRules(p.state == 0 || p.state == 1, c, p, r);
      continue;
    }
    switch (p.state) {
      case 1:
      case 2: TowerRules(true, c, p, r); break;
      case 4: TowerRules(false, c, p, r); break;
      // In state 3 downTop and upBottom were both set from the same earlier upBottom, so this turn
      // test matches the one for state 5.
      case 3: TowerDown(c > p.upBottom ? 6 : c < p.downBottom ? 4 : 5, c, p, r); break;
      case 5: TowerDown(c > p.downTop ? 6 : c < p.downBottom ? 4 : 5, c, p, r); break;
      case 6: TowerUp(c < p.upBottom ? 3 : c > p.upTop ? 1 : 2, c, p, r); break;
      default: break;  // 0 or unknown: the record is not written
    }
  }
  memcpy(rec + start, saved, w * sizeof(IndexTowerRecord));
}

// Bytes per bar in a value array. The sizes must agree with the record types CalculateVariable
// writes for the same kinds, since the arrays are allocated from them.
uint32_t ElementSize(uint8_t kind) {
  switch (kind) {
    case kPlotKStick:
    case kPlotBarStick: return sizeof(KLINEREC);
    case kPlotTowerStick: return sizeof(IndexTowerRecord);
    case kPlotPointFigure: return 16;
    default: return sizeof(double);
  }
}

// Declared ahead because the walk is mutually recursive: an expression holds calls, a call holds
// arguments, and an argument is itself an expression.
void OpenExpressionReferences(CQxIndexExpression* e, HWND window, int seriesKind, int period);

// Recursing into next before handling arg opens the last argument's references first; the call,
// output and draw walks below use the same order. The recursion goes as deep as the list is long.
void OpenArgReferences(CQxIndexFunctionParam* arg, HWND window, int seriesKind, int period) {
  if (!arg) return;
  OpenArgReferences(arg->next, window, seriesKind, period);
  OpenExpressionReferences(arg, window, seriesKind, period);
}

void OpenCallReferences(CQxIndexExpressionFunction* call, HWND window, int seriesKind,
                        int period) {
  if (!call) return;
  OpenCallReferences(call->next, window, seriesKind, period);
  OpenArgReferences(call->args, window, seriesKind, period);
}

// The references of an expression are opened before those nested in its calls' arguments.
void OpenExpressionReferences(CQxIndexExpression* e, HWND window, int seriesKind, int period) {
  if (!e) return;
  RefotherOpenData(e->references, window, seriesKind, period);
  OpenCallReferences(e->calls, window, seriesKind, period);
}

void OpenOutputReferences(CQxIndexVariable* v, HWND window, int seriesKind, int period) {
  if (!v) return;
  OpenOutputReferences(v->next, window, seriesKind, period);
  OpenExpressionReferences(v->expression, window, seriesKind, period);
}

void OpenDrawReferences(CQxIndexDraw* d, HWND window, int seriesKind, int period) {
  if (!d) return;
  OpenDrawReferences(d->next, window, seriesKind, period);
  // Unused argument slots may be null; OpenExpressionReferences returns at once for them.
  for (int i = 3; i >= 0; --i) OpenExpressionReferences(d->args[i], window, seriesKind, period);
  OpenExpressionReferences(d->condition, window, seriesKind, period);
}

// The carries of the recurrences called in e forget bars from bar on: this pass recomputes them.
void CutCarries(const CQxIndexExpression* e, uint32_t bar) {
  if (!e) return;
  for (const CQxIndexExpressionFunction* call = e->calls; call; call = call->next) {
    // The carry is looked up on the first argument only; the loop below reaches recurrences nested
    // inside any argument.
    if (call->args && call->args->carry) call->args->carry->Cut(bar);
    for (const CQxIndexFunctionParam* a = call->args; a; a = a->next) CutCarries(a, bar);
  }
}

void CutIndicatorCarries(const CQxIndex* ind, uint32_t bar) {
  for (const CQxIndexVariable* v = ind->outputs; v; v = v->next) CutCarries(v->expression, bar);
  for (const CQxIndexDraw* d = ind->draws; d; d = d->next) {
    CutCarries(d->condition, bar);
    for (const CQxIndexExpression* a : d->args) CutCarries(a, bar);
  }
}

}  // namespace

bool InCalculationPass(const CQxIndexCalcContext* context) {
  // The null test matters: without it a context that has no indicator would match the null
  // g_passIndicator outside a pass.
  return g_passIndicator != nullptr && context->indicator == g_passIndicator;
}

uint32_t NextCalcSerial() {
  // Unsigned, so the count wraps rather than overflows; 0 is never handed out.
  if (++g_calcSerial == 0) ++g_calcSerial;
  return g_calcSerial;
}

// For 1+2*3 the tokens are 1 2 3 * +. At * the pending operands are 1, 2, 3; the top two become 6
// in the slot of the 2, and + then returns 7. The pending area belongs to the expression and is
// overwritten even though the pointer is const, so an expression must not be evaluated again while
// one of its own calls is still running.
double EvaluateExpression(const CQxIndexExpression* expression, CQxIndexCalcContext* context) {
  int count = expression->count;
  const CQxIndexToken* tokens = expression->tokens;
  // A lone operand needs its own path, because the loop below returns a value only at an operator
  // in the last position.
  if (count == 1) return TokenValue(expression, tokens[0], context);
  if (count <= 0) return 0;
  // The work area is the block's second half: pending operands, evaluated at their operator.
  CQxIndexToken* work = expression->tokens + count;
  int sp = 0;
  for (int i = 0; i < count; ++i) {
    const CQxIndexToken& t = tokens[i];
    if (t.type != kTokOperator) {
      work[sp++] = t;
      continue;
    }
    if (sp < 2) return 0;
    // Both operands are passed as references into the work area, so the result is held in v before
    // the left operand's slot is overwritten.
    double v = Compute(expression, t.op, work[sp - 2], work[sp - 1], context);
    if (i == count - 1) return v;
    sp -= 2;
    CQxIndexToken& r = work[sp++];
    r.type = kTokNumber;
    r.number = v;
  }
  return 0;
}

double ExpressionTokenValue(const CQxIndexExpression* expression, const CQxIndexToken& token,
                            CQxIndexCalcContext* context) {
  return TokenValue(expression, token, context);
}

double CallIndexFunction(const CQxIndexFunction* call, CQxIndexCalcContext* context) {
  if (!call->function) return 0;
  return call->function(context, call->args);
}

// Needs bars in ascending time order. For times 1000, 1010, 1020, 1030 and time 1015, mid is 2 and
// hi drops to 1, then mid is 1 and lo rises to 1, the answer.
int FindBarAtOrBefore(const KLINEREC* bars, uint32_t count, uint32_t time) {
  if (count == 0 || bars[0].time > time) return -1;
  if (bars[count - 1].time < time) return static_cast<int>(count - 1);
  uint32_t lo = 0, hi = count - 1;  // bars[lo] <= time, the answer lies in [lo, hi]
  while (lo < hi) {
    // Rounds up: with hi = lo + 1 a midpoint rounded down would equal lo, and lo = mid would loop
    // forever.
    uint32_t mid = lo + (hi - lo + 1) / 2;
    if (bars[mid].time <= time) lo = mid;
    else hi = mid - 1;
  }
  return static_cast<int>(lo);
}

double RefotherValue(const CQxIndexRefother* reference, CQxIndexCalcContext* context) {
  if (reference->agent < 0 || !reference->dataFunction) return 0;
  uint32_t n = 0;
  const KLINEREC* bars = GetDataAgentSeam().GetSeries(reference->agent, &n);
  if (!bars || !context->bars || context->current >= context->barCount) return 0;
  // The two series are matched by time, not by index. At a current time of 1020, a referenced
  // series with bars at 1001, 1011 and 1021 is read at index 1.
  int at = FindBarAtOrBefore(bars, n, context->bars[context->current].time);
  if (at < 0) return 0;
  // The data function gets a context over the referenced bars with that instrument's code and
  // price divisor, while series kind, period and indicator stay those of the caller.
  CQxIndexCalcContext c = MakeContext(context->indicator, reference->code, context->seriesKind,
                                      context->period, GetStkInfo(reference->instrument), bars,
                                      n, reference->priceDivisor);
  c.current = static_cast<uint32_t>(at);
  return reference->dataFunction(&c, nullptr);
}

void RefotherOpenData(CQxIndexRefother* reference, HWND window, int seriesKind, int period) {
  std::vector<CQxIndexRefother*> chain;
  for (CQxIndexRefother* r = reference; r; r = r->next) chain.push_back(r);
  DataAgentSeam& seam = GetDataAgentSeam();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    CQxIndexRefother* r = *it;
    int oldAgent = r->agent;
    HWND oldWindow = r->window;
    // Cleared first, so an empty code or a failed lookup leaves the reference without an agent and
    // RefotherValue gives 0. The old agent is kept in oldAgent and released only after the new one
    // has been opened.
    r->agent = -1;
    if (r->code[0] == 0) {
      if (oldAgent >= 0) seam.Release(oldAgent, oldWindow, 0);
      continue;
    }
    r->window = window;
    const STKINFO* found;
    // Market 255 means not yet known. A successful search stores the market found, so the next
    // opening looks only there.
    if (r->market == 255) {
      int market = 0;
      found = FindStkFromMarket(r->code, market);
      if (found) r->market = static_cast<uint8_t>(market);
    } else {
      found = FindStkInMarket(r->code, r->market);
    }
    if (found) {
      r->instrument.FromRecord(found);
      r->priceDivisor = found->priceDivisor;
      r->agent = seam.Open(r->instrument, seriesKind, period, window, 0);
    } else {
      r->instrument.market = 255;
      r->instrument.kind = 255;
      r->instrument.code = 0xFFFF;
    }
    if (oldAgent >= 0) seam.Release(oldAgent, oldWindow, 0);
  }
}

void CalculateVariable(CQxIndexVariable* output, CQxIndex* indicator, const char* code,
                       int seriesKind, int period, const STKINFO* instrument,
                       const KLINEREC* bars, uint32_t first, uint32_t n, uint32_t priceDivisor) {
  if (n == 0 || !output->values) return;
  switch (output->kind) {
    case kPlotKStick:
    case kPlotBarStick:
      memcpy(static_cast<KLINEREC*>(output->values) + first, bars + first, n * sizeof(KLINEREC));
      return;
    case kPlotTowerStick:
      CalculateTowers(static_cast<IndexTowerRecord*>(output->values), bars, first, n);
      return;
    case kPlotPointFigure: return;
    default: break;
  }
  if (!output->expression) return;
  // One context serves the whole range, so all its bars share a serial. Its barCount ends at first
  // + n.
  CQxIndexCalcContext c = MakeContext(indicator, code, seriesKind, period, instrument, bars,
                                      first + n, priceDivisor);
  // A pass from bar 0 goes column by column where the expression allows it.
  if (first == 0 && CQxIndexVariable::HoldsDoubles(output->kind) &&
      EvaluateSeriesPass(output->expression, &c, static_cast<double*>(output->values))) {
    return;
  }
  // Bars must go upwards: each value is stored before the next bar is evaluated, and an expression
  // such as Z:Z+1 can read its own output's array.
  for (uint32_t bar = first; bar < first + n; ++bar) {
    c.current = bar;
    output->SetValue(bar, EvaluateExpression(output->expression, &c));
  }
}

void CalculateIndicator(CQxIndex* indicator, HWND window, const char* code, int seriesKind,
                        int period, const STKINFO* instrument, const KLINEREC* bars,
                        uint32_t barCount, bool wholeChain, bool incremental) {
  for (CQxIndex* ind = indicator; ind; ind = wholeChain ? ind->next : nullptr) {
    // Skipped before anything is touched, so both the values and computedCount stay as the last
    // full pass left them.
    if (incremental && (ind->flags & kIndexFullRecalc)) continue;
    if (!incremental) {
      OpenOutputReferences(ind->outputs, window, seriesKind, period);
      OpenDrawReferences(ind->draws, window, seriesKind, period);
    }
    ind->instrument = instrument;
    uint32_t e = 0;
    // With 5 bars computed and 7 now present, e is 3 and bars 3 to 6 are calculated. At 2 or fewer
    // e stays 0, which also keeps the unsigned subtraction from wrapping.
    if (incremental && ind->computedCount > 2) e = ind->computedCount - 2;
    if (e > barCount) e = barCount;  // the series shrank: recompute what is left
    // Stays 0 until every array is ready, so after an early return the next incremental pass
    // starts from bar 0.
    ind->computedCount = 0;
    if (!instrument) return;
    // Rounded up to a multiple of 2048 bars (2049 gives 4096), so a series growing bar by bar
    // seldom needs a new block.
    uint32_t capacity = (barCount + 2047) / 2048 * 2048;
    for (CQxIndexVariable* v = ind->outputs; v; v = v->next) {
      uint32_t size = ElementSize(v->kind);
      // The product is taken in 64 bits so that a large bar count cannot wrap and make a short
      // block look sufficient.
      if (v->values && HeapSizeGuarded(v->values) >= uint64_t{barCount} * size) continue;
      void* block = HeapAllocGuarded(static_cast<int>(capacity * size));
      if (!block) {
        MessageBoxA(nullptr, "内存不足，无法计算指标。  ", "错误", MB_ICONERROR);
        return;
      }
      // An incremental pass does not recompute the bars before e, so their values must move to the
      // new block. A full pass writes from bar 0 and needs no copy.
      if (incremental && v->values) {
        unsigned old = HeapSizeGuarded(v->values);
        memcpy(block, v->values, old < capacity * size ? old : capacity * size);
      }
      HeapFreeGuarded(v->values);
      v->values = block;
    }
    if (!PrepareDrawArrays(ind->draws, barCount, capacity, incremental, e)) {
      MessageBoxA(nullptr, "内存不足，无法计算指标。  ", "错误", MB_ICONERROR);
      return;
    }
    ind->computedCount = barCount;
    // Bars before e keep what earlier passes computed, the carries of the recurrences included.
    CutIndicatorCarries(ind, e);
    // Saved and put back below, so a calculation started from within this pass does not leave
    // InCalculationPass false for the rest of it.
    const CQxIndex* outerPass = g_passIndicator;
    g_passIndicator = ind;
    // List order lets an output read earlier ones at the same bar, as in X:CLOSE;Y:X*10. Reading a
    // later output finds what its array held before this pass reached it.
    for (CQxIndexVariable* v = ind->outputs; v; v = v->next) {
      ind->current = v;
      CalculateVariable(v, ind, code, seriesKind, period, instrument, bars, e, barCount - e,
                        instrument->priceDivisor);
      ind->current = nullptr;
    }
    // Drawing calls run after all outputs, so their expressions can read finished values.
    for (CQxIndexDraw* d = ind->draws; d; d = d->next) {
      CalculateDraw(d, ind, code, seriesKind, period, instrument, bars, e, barCount - e,
                    instrument->priceDivisor);
    }
    g_passIndicator = outerPass;
  }
}

namespace korlan::testing {
// NextCalcSerial increments before returning, so the next serial is value + 1: setting 0xFFFFFFFE
// yields 0xFFFFFFFF and then 1.
void SetCalcSerial(uint32_t value) { g_calcSerial = value; }
}  // namespace korlan::testing
