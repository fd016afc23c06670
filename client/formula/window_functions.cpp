#include "client/formula/window_functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "client/formula/builtin_table.h"
#include "client/formula/call_site_state.h"
#include "client/formula/evaluator.h"
#include "client/foundation/buffer_pool.h"

namespace {

// Common head of every per-call-site record.
struct StateHeader {
  uint32_t serial;
  uint32_t last;  // bar index of the last call served
  StateHeader* next;
  const void* key;
};

// Window record; its ring of doubles follows the struct.
struct WindowState {
  StateHeader h;
  uint32_t head;  // oldest value of the window
  // HHV / LLV: the ring slot whose value a scan of the extremeOf values from head returns;
  // extremeOf 0 when unknown. Spares the rescan of the window at most bars.
  uint16_t extremeAt;
  uint16_t extremeOf;
  double running;  // running sum, count, extreme or weighted sum
};

// Crossing record; ring A then ring B follow the struct, newest pair at head + filled - 1.
struct CrossState {
  StateHeader h;
  uint16_t head;
  uint16_t filled;
  uint32_t unused;
};

constexpr uint32_t kNominalWindowRing = 1024;
constexpr uint32_t kNominalLongRing = 8192;
constexpr uint32_t kCrossPairs = 512;  // the current bar and 511 before it
constexpr uint32_t kCrossScan = kCrossPairs - 1;

constexpr int kListCross = 12;
constexpr int kListLongCross = 13;
StateHeader* g_lists[14] = {};

double* WindowRing(WindowState* s) { return reinterpret_cast<double*>(s + 1); }
double* CrossRingA(CrossState* s) { return reinterpret_cast<double*>(s + 1); }
double* CrossRingB(CrossState* s) { return CrossRingA(s) + kCrossPairs; }

uint32_t Fit(const EBufferPool& pool, size_t header, size_t item, uint32_t nominal) {
  if (pool.BlockSize() < header) return 0;
  return static_cast<uint32_t>(std::min<size_t>(nominal, (pool.BlockSize() - header) / item));
}

bool IsLongKind(WindowKind kind) { return kind >= WindowKind::kAvedev; }

// STD and STDP share the lists of VAR and VARP: they are the same computation.
int ListOf(WindowKind kind) {
  if (kind == WindowKind::kStd) return static_cast<int>(WindowKind::kVar);
  if (kind == WindowKind::kStdp) return static_cast<int>(WindowKind::kVarp);
  return static_cast<int>(kind);
}

EBufferPool& PoolOfList(int list) {
  return list >= static_cast<int>(WindowKind::kAvedev) && list < kListCross ? g_BufferPool64K
                                                                            : g_BufferPool8K;
}

// Steps shared by every stateful function: a list of an older pass goes back to the pool, and
// this site's record is returned only when the call continues it (bar last + 1).
StateHeader* TakeRecord(int list, const WindowCall& call) {
  EBufferPool& pool = PoolOfList(list);
  StateHeader*& head = g_lists[list];
  if (head != nullptr && head->serial != call.serial) {
    while (head != nullptr) {
      StateHeader* next = head->next;
      pool.Free(head);
      head = next;
    }
  }
  StateHeader** link = &head;
  while (*link != nullptr && (*link)->key != call.key) link = &(*link)->next;
  StateHeader* record = *link;
  if (record == nullptr) return nullptr;
  if (call.current == record->last + 1) return record;
  *link = record->next;
  pool.Free(record);
  return nullptr;
}

void DropRecord(int list, StateHeader* record) {
  StateHeader** link = &g_lists[list];
  while (*link != nullptr && *link != record) link = &(*link)->next;
  if (*link != nullptr) *link = record->next;
  PoolOfList(list).Free(record);
}

void LinkRecord(int list, StateHeader* record, const WindowCall& call) {
  record->serial = call.serial;
  record->key = call.key;
  record->last = call.current;
  record->next = g_lists[list];
  g_lists[list] = record;
}

bool IsLastBar(const WindowCall& call) { return call.current + 1 >= call.barCount; }

// Calls f on the m values of a ring of capacity cap, oldest (at head) first.
template <typename F>
void ForEachInRing(const double* ring, uint32_t cap, uint32_t head, uint32_t m, F&& f) {
  const uint32_t first = std::min(m, cap - head);
  for (uint32_t i = 0; i < first; ++i) f(ring[head + i]);
  for (uint32_t i = 0; i < m - first; ++i) f(ring[i]);
}

double Variance(double sum, double sumSquares, uint32_t m, bool population) {
  if (m <= 1) return 0;
  const double md = m;
  const double spread = md * sumSquares - sum * sum;
  return population ? spread / (md * md) : spread / (md * (md - 1));
}

// (a + b) mod cap for a, b <= cap, without a division.
uint32_t RingAdd(uint32_t a, uint32_t b, uint32_t cap) {
  const uint32_t k = a + b;
  return k >= cap ? k - cap : k;
}

// The slot of the value a scan of HHV (high) or LLV returns over m values from head: the first
// one holding the extreme, or head itself when it is not a number.
uint32_t ExtremeSlot(bool high, const double* ring, uint32_t cap, uint32_t head, uint32_t m) {
  uint32_t at = head;
  double best = ring[head];
  uint32_t k = head;
  for (uint32_t i = 1; i < m; ++i) {
    k = k + 1 == cap ? 0 : k + 1;
    const double v = ring[k];
    if (high ? v > best : v < best) best = v, at = k;
  }
  return at;
}

double TriangularTotal(uint32_t m) {
  // 64-bit: the 32-bit product wraps from m = 65536.
  return static_cast<double>(uint64_t{m} * (uint64_t{m} + 1) / 2);
}

// The result of kind over m window values held in a ring (COUNT's ring holds 1 or 0).
double Reduce(WindowKind kind, const double* ring, uint32_t cap, uint32_t head, uint32_t m) {
  switch (kind) {
    case WindowKind::kSum:
    case WindowKind::kMa:
    case WindowKind::kCount: {
      double sum = 0;
      ForEachInRing(ring, cap, head, m, [&](double v) { sum += v; });
      return kind == WindowKind::kMa ? sum / m : sum;
    }
    case WindowKind::kHhv:
    case WindowKind::kLlv: {
      double best = ring[head];
      const bool high = kind == WindowKind::kHhv;
      ForEachInRing(ring, cap, head, m, [&](double v) {
        if (high ? v > best : v < best) best = v;
      });
      return best;
    }
    case WindowKind::kWma: {
      double weighted = 0;
      double k = 0;
      ForEachInRing(ring, cap, head, m, [&](double v) { weighted += ++k * v; });
      return weighted / TriangularTotal(m);
    }
    case WindowKind::kAvedev:
    case WindowKind::kDevsq: {
      double sum = 0;
      ForEachInRing(ring, cap, head, m, [&](double v) { sum += v; });
      const double mean = sum / m;
      double dev = 0;
      if (kind == WindowKind::kAvedev) {
        ForEachInRing(ring, cap, head, m, [&](double v) { dev += std::fabs(v - mean); });
        return dev / m;
      }
      ForEachInRing(ring, cap, head, m, [&](double v) { dev += (v - mean) * (v - mean); });
      return dev;
    }
    case WindowKind::kVar:
    case WindowKind::kVarp:
    case WindowKind::kStd:
    case WindowKind::kStdp: {
      double sum = 0;
      double squares = 0;
      ForEachInRing(ring, cap, head, m, [&](double v) {
        sum += v;
        squares += v * v;
      });
      const bool population = kind == WindowKind::kVarp || kind == WindowKind::kStdp;
      const double var = Variance(sum, squares, m, population);
      if (kind == WindowKind::kVar || kind == WindowKind::kVarp) return var;
      return var > 0 ? std::sqrt(var) : 0;
    }
  }
  return 0;
}

bool KeepsRunningValue(WindowKind kind) {
  return kind == WindowKind::kSum || kind == WindowKind::kMa || kind == WindowKind::kCount;
}

double RingValue(WindowKind kind, double x) {
  if (kind == WindowKind::kCount) return IsTrueValue(x) ? 1 : 0;
  return x;
}

// n = 0 of the 1024-ring kinds: only a running value over bars 0 .. current.
double CumulativeResult(WindowKind kind, double running, uint32_t current) {
  if (kind == WindowKind::kMa) return running / (double{1} + current);
  if (kind == WindowKind::kWma) return running / TriangularTotal(current + 1);
  return running;
}

void CumulativeAdd(WindowKind kind, double& running, double x, uint32_t bar) {
  switch (kind) {
    case WindowKind::kHhv:
      if (x > running) running = x;
      break;
    case WindowKind::kLlv:
      if (x < running) running = x;
      break;
    case WindowKind::kWma:
      running += (double{1} + bar) * x;
      break;
    default:
      running += RingValue(kind, x);
      break;
  }
}

double CumulativeFull(WindowKind kind, const WindowArg& x, uint32_t current, double& running) {
  running = 0;
  for (uint32_t bar = 0; bar <= current; ++bar) {
    const double v = x.At(bar);
    if (bar == 0 && (kind == WindowKind::kHhv || kind == WindowKind::kLlv)) {
      running = v;
    } else {
      CumulativeAdd(kind, running, v, bar);
    }
  }
  return CumulativeResult(kind, running, current);
}

// One bar further with the record of the previous bar.
double WindowStep(WindowKind kind, WindowState* s, uint32_t cap, uint32_t current, uint32_t n,
                  const WindowArg& x) {
  const double v = x.At(current);
  if (n == 0) {
    s->extremeOf = 0;
    CumulativeAdd(kind, s->running, v, current);
    return CumulativeResult(kind, s->running, current);
  }
  double* ring = WindowRing(s);
  const double stored = RingValue(kind, v);
  const uint32_t previous = std::min(current, n);  // values of the previous bar's window
  const bool extreme = kind == WindowKind::kHhv || kind == WindowKind::kLlv;
  const bool high = kind == WindowKind::kHhv;
  uint32_t m;
  uint32_t slot;
  bool known = false;  // extremeAt still answers for the window once the new value is in
  if (previous < n) {
    slot = RingAdd(s->head, previous, cap);
    ring[slot] = stored;
    s->running += stored;
    m = previous + 1;
    known = extreme && s->extremeOf == previous;
  } else {
    const uint32_t oldHead = s->head;
    s->running -= ring[oldHead];
    s->head = RingAdd(oldHead, 1, cap);
    slot = RingAdd(s->head, n - 1, cap);
    ring[slot] = stored;
    s->running += stored;
    m = n;
    // The leaving value did not decide the scan and the new head is a number, so the scan of
    // the remaining values still ends at the same slot.
    known = extreme && s->extremeOf == n && s->extremeAt != oldHead &&
            !std::isnan(ring[s->head]);
  }
  if (KeepsRunningValue(kind)) return kind == WindowKind::kMa ? s->running / m : s->running;
  if (!extreme) return Reduce(kind, ring, cap, s->head, m);
  uint32_t at;
  if (known) {
    at = s->extremeAt;
    if (high ? stored > ring[at] : stored < ring[at]) at = slot;
  } else {
    at = ExtremeSlot(high, ring, cap, s->head, m);
  }
  s->extremeAt = static_cast<uint16_t>(at);
  s->extremeOf = static_cast<uint16_t>(m);
  return ring[at];
}

uint32_t TruncateCount(double n) {
  if (n >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(n);
}

// A pair that decides a crossing scan; one that is not a number never does, like an equal one.
bool Unequal(double a, double b) { return a < b || a > b; }

// CROSS over a ring whose newest pair is the current bar: the first earlier unequal pair decides.
double CrossFromRing(CrossState* s) {
  const double* ra = CrossRingA(s);
  const double* rb = CrossRingB(s);
  const uint32_t newest = (s->head + s->filled - 1u) % kCrossPairs;
  if (!(ra[newest] > rb[newest])) return 0;
  for (uint32_t i = 1; i < s->filled; ++i) {
    const uint32_t k = (newest + kCrossPairs - i) % kCrossPairs;
    if (Unequal(ra[k], rb[k])) return ra[k] < rb[k] ? 1 : 0;
  }
  return 0;
}

double LongCrossFromRing(CrossState* s, uint32_t current, uint32_t n) {
  if (n == 0 || current < n) return 0;
  const double* ra = CrossRingA(s);
  const double* rb = CrossRingB(s);
  const uint32_t newest = (s->head + s->filled - 1u) % kCrossPairs;
  if (!(ra[newest] > rb[newest])) return 0;
  for (uint32_t d = 1; d < n; ++d) {
    const uint32_t k = (newest + kCrossPairs - d) % kCrossPairs;
    if (ra[k] > rb[k]) return 0;
  }
  const uint32_t k = (newest + kCrossPairs - n) % kCrossPairs;
  return ra[k] < rb[k] ? 1 : 0;
}

void PushPair(CrossState* s, double a, double b) {
  uint32_t slot;
  if (s->filled < kCrossPairs) {
    slot = (s->head + s->filled) % kCrossPairs;
    ++s->filled;
  } else {
    slot = s->head;
    s->head = static_cast<uint16_t>((s->head + 1) % kCrossPairs);
  }
  CrossRingA(s)[slot] = a;
  CrossRingB(s)[slot] = b;
}

uint32_t LongCrossDistance(double n) {
  if (!(n >= 0) || n >= kCrossScan) return kCrossScan;
  return static_cast<uint32_t>(n);
}

}  // namespace

uint32_t WindowRingCapacity() {
  return Fit(g_BufferPool8K, sizeof(WindowState), sizeof(double), kNominalWindowRing);
}
uint32_t LongWindowRingCapacity() {
  return Fit(g_BufferPool64K, sizeof(WindowState), sizeof(double), kNominalLongRing);
}
uint32_t CrossRingCapacity() {
  return Fit(g_BufferPool8K, sizeof(CrossState), 2 * sizeof(double), kCrossPairs);
}

double WindowFunction(WindowKind kind, const WindowCall& call, const WindowArg& x, double nValue) {
  const int list = ListOf(kind);
  StateHeader* record = TakeRecord(list, call);
  CarryHistory* carry =
      call.site != nullptr && KeepsRunningValue(kind) ? CarryOf(call.site) : nullptr;
  if (!(nValue >= 0)) {
    if (record != nullptr) DropRecord(list, record);
    if (carry != nullptr) carry->Store(call.current, 0, false);
    return 0;
  }
  const uint32_t current = call.current;
  const bool longRing = IsLongKind(kind);
  uint32_t n = TruncateCount(nValue);
  if (longRing && n == 0) n = current + 1;
  const uint32_t cap = longRing ? LongWindowRingCapacity() : WindowRingCapacity();
  const bool last = IsLastBar(call);

  if (record != nullptr && n > cap) {
    DropRecord(list, record);
    record = nullptr;
  }
  double carried = 0;
  if (record == nullptr && carry != nullptr && n <= cap && current > 0 &&
      carry->At(current - 1, &carried)) {
    // The first call of an incremental pass: the record of the bar before, rebuilt from what
    // the earlier passes kept, so that the running sum goes on as in a full pass.
    const uint32_t p = std::min(current, n);  // values of the previous bar's window
    if (n == 0 || carry->HoldsRun(current - p, current - 1, n)) {
      if (auto* s = static_cast<WindowState*>(PoolOfList(list).Alloc())) {
        double* ring = WindowRing(s);
        for (uint32_t i = 0; i < p; ++i) ring[i] = carry->Input(current - p + i);
        s->head = 0;
        s->extremeOf = 0;
        s->running = carried;
        LinkRecord(list, &s->h, call);
        record = &s->h;
      }
    }
  }
  if (record != nullptr) {
    auto* s = reinterpret_cast<WindowState*>(record);
    const double result = WindowStep(kind, s, cap, current, n, x);
    if (carry != nullptr) {
      const uint32_t m = n == 0 ? 0 : std::min(current + 1, n);
      const double input = m == 0 ? 0 : WindowRing(s)[RingAdd(s->head, m - 1, cap)];
      carry->Store(current, s->running, true, input, n);
    }
    if (last) {
      DropRecord(list, record);
    } else {
      record->last = current;
    }
    return result;
  }

  // From scratch over the bars of the window, oldest first.
  WindowState* s = nullptr;
  if (!last && n <= cap) s = static_cast<WindowState*>(PoolOfList(list).Alloc());
  double result;
  if (n == 0) {
    double running;
    result = CumulativeFull(kind, x, current, running);
    if (s != nullptr) {
      s->head = 0;  // keeps the ring in bounds should N become non-zero later
      s->running = running;
      s->extremeOf = 0;
    }
  } else {
    const uint32_t start = n > current ? 0 : current - n + 1;
    const uint32_t m = current - start + 1;
    std::vector<double> scratch;
    double* ring;
    if (s != nullptr) {
      ring = WindowRing(s);
    } else {
      scratch.resize(m);
      ring = scratch.data();
    }
    for (uint32_t i = 0; i < m; ++i) ring[i] = RingValue(kind, x.At(start + i));
    if (s != nullptr && (kind == WindowKind::kHhv || kind == WindowKind::kLlv)) {
      const uint32_t at = ExtremeSlot(kind == WindowKind::kHhv, ring, cap, 0, m);
      s->extremeAt = static_cast<uint16_t>(at);
      s->extremeOf = static_cast<uint16_t>(m);
      result = ring[at];
    } else {
      result = Reduce(kind, ring, s != nullptr ? cap : m, 0, m);
    }
    if (s != nullptr) {
      s->head = 0;
      s->running = 0;
      if (KeepsRunningValue(kind)) {
        for (uint32_t i = 0; i < m; ++i) s->running += ring[i];
      }
    }
  }
  if (carry != nullptr) {
    // Without a record (the last bar, a full pool) the running value is not the one a step
    // would carry on from.
    if (s != nullptr) {
      const double input = n == 0 ? 0 : WindowRing(s)[std::min(current + 1, n) - 1];
      carry->Store(current, s->running, true, input, n);
    } else {
      carry->Store(current, 0, false);
    }
  }
  if (s != nullptr) LinkRecord(list, &s->h, call);
  return result;
}

double CrossFunction(const WindowCall& call, const WindowArg& a, const WindowArg& b) {
  StateHeader* record = TakeRecord(kListCross, call);
  const uint32_t current = call.current;
  const bool last = IsLastBar(call);
  if (record != nullptr) {
    auto* s = reinterpret_cast<CrossState*>(record);
    const double av = a.At(current);
    const double bv = b.At(current);
    PushPair(s, av, bv);
    const double result = CrossFromRing(s);
    if (last) {
      DropRecord(kListCross, record);
    } else {
      record->last = current;
    }
    return result;
  }

  const double av = a.At(current);
  const double bv = b.At(current);
  CrossState* s = nullptr;
  if (!last && CrossRingCapacity() == kCrossPairs) {
    s = static_cast<CrossState*>(g_BufferPool8K.Alloc());
  }
  const uint32_t reach = std::min(current, kCrossScan);
  if (s == nullptr) {
    if (!(av > bv)) return 0;
    for (uint32_t i = 1; i <= reach; ++i) {
      const double pa = a.At(current - i);
      const double pb = b.At(current - i);
      if (Unequal(pa, pb)) return pa < pb ? 1 : 0;
    }
    return 0;
  }
  // Keep every pair back to the first earlier unequal one: later scans stop there at the latest.
  // Pairs are written from the top of the ring down, so the newest sits at the last slot.
  double* ra = CrossRingA(s);
  double* rb = CrossRingB(s);
  ra[kCrossPairs - 1] = av;
  rb[kCrossPairs - 1] = bv;
  uint32_t i = 1;
  for (; i <= reach; ++i) {
    const double pa = a.At(current - i);
    const double pb = b.At(current - i);
    ra[kCrossPairs - 1 - i] = pa;
    rb[kCrossPairs - 1 - i] = pb;
    if (Unequal(pa, pb)) {
      ++i;
      break;
    }
  }
  s->filled = static_cast<uint16_t>(i);
  s->head = static_cast<uint16_t>(kCrossPairs - i);
  LinkRecord(kListCross, &s->h, call);
  return CrossFromRing(s);
}

double LongCrossFunction(const WindowCall& call, const WindowArg& a, const WindowArg& b,
                         double nValue) {
  StateHeader* record = TakeRecord(kListLongCross, call);
  const uint32_t current = call.current;
  const uint32_t n = LongCrossDistance(nValue);
  const bool last = IsLastBar(call);
  if (record != nullptr) {
    auto* s = reinterpret_cast<CrossState*>(record);
    PushPair(s, a.At(current), b.At(current));
    // A grown N needs bars the ring never got: start again from scratch.
    if (s->filled >= n + 1 || s->filled == current + 1) {
      const double result = LongCrossFromRing(s, current, n);
      if (last) {
        DropRecord(kListLongCross, record);
      } else {
        record->last = current;
      }
      return result;
    }
    DropRecord(kListLongCross, record);
  }

  CrossState* s = nullptr;
  if (!last && CrossRingCapacity() == kCrossPairs) {
    s = static_cast<CrossState*>(g_BufferPool8K.Alloc());
  }
  if (s == nullptr) {
    if (n == 0 || current < n) return 0;
    if (!(a.At(current) > b.At(current))) return 0;
    for (uint32_t d = 1; d < n; ++d) {
      if (a.At(current - d) > b.At(current - d)) return 0;
    }
    return a.At(current - n) < b.At(current - n) ? 1 : 0;
  }
  // Oldest first, so that nested window functions see consecutive bars.
  const uint32_t start = current >= n ? current - n : 0;
  double* ra = CrossRingA(s);
  double* rb = CrossRingB(s);
  for (uint32_t bar = start; bar <= current; ++bar) {
    ra[bar - start] = a.At(bar);
    rb[bar - start] = b.At(bar);
  }
  s->head = 0;
  s->filled = static_cast<uint16_t>(current - start + 1);
  LinkRecord(kListLongCross, &s->h, call);
  return LongCrossFromRing(s, current, n);
}

namespace {

// An argument read at any bar through a copy of the caller's context, made once per call:
// the evaluator and the built-ins only read a context.
// The caller's own bar is read through the caller's context and no copy is made.
struct ContextArg {
  const CQxIndexFunctionParam* param;
  CQxIndexCalcContext* context;
  mutable CQxIndexCalcContext copy;  // made on the first read of another bar
  mutable bool copied = false;

  ContextArg(const CQxIndexFunctionParam* p, CQxIndexCalcContext* c) : param(p), context(c) {}
  static double Read(const void* self, uint32_t bar) {
    const auto* arg = static_cast<const ContextArg*>(self);
    if (bar == arg->context->current) return EvaluateExpression(arg->param, arg->context);
    if (!arg->copied) {
      arg->copy = *arg->context;
      arg->copied = true;
    }
    arg->copy.current = bar;
    return EvaluateExpression(arg->param, &arg->copy);
  }
  WindowArg AsArg() const { return WindowArg{&ContextArg::Read, this}; }
};

WindowCall CallOf(const CQxIndexCalcContext* context, const CQxIndexFunctionParam* first) {
  return WindowCall{first, static_cast<uint32_t>(context->serial), context->current,
                    context->barCount};
}

double WindowEntry(WindowKind kind, CQxIndexCalcContext* context,
                   CQxIndexFunctionParam* first) {
  if (first == nullptr || first->next == nullptr) return 0;
  const double n = EvaluateExpression(first->next, context);
  const ContextArg x{first, context};
  WindowCall call = CallOf(context, first);
  if (InCalculationPass(context)) call.site = first;
  return WindowFunction(kind, call, x.AsArg(), n);
}

}  // namespace

double IndexFn_MA(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kMa, c, f);
}
double IndexFn_SUM(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kSum, c, f);
}
double IndexFn_COUNT(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kCount, c, f);
}
double IndexFn_HHV(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kHhv, c, f);
}
double IndexFn_LLV(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kLlv, c, f);
}
double IndexFn_WMA(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kWma, c, f);
}
double IndexFn_AVEDEV(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kAvedev, c, f);
}
double IndexFn_DEVSQ(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kDevsq, c, f);
}
double IndexFn_VAR(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kVar, c, f);
}
double IndexFn_VARP(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kVarp, c, f);
}
double IndexFn_STD(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kStd, c, f);
}
double IndexFn_STDP(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return WindowEntry(WindowKind::kStdp, c, f);
}

double IndexFn_CROSS(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr || f->next == nullptr) return 0;
  const ContextArg a{f, c};
  const ContextArg b{f->next, c};
  return CrossFunction(CallOf(c, f), a.AsArg(), b.AsArg());
}

double IndexFn_LONGCROSS(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr || f->next == nullptr || f->next->next == nullptr) return 0;
  const double n = EvaluateExpression(f->next->next, c);
  const ContextArg a{f, c};
  const ContextArg b{f->next, c};
  return LongCrossFunction(CallOf(c, f), a.AsArg(), b.AsArg(), n);
}

bool WindowSeriesFits(WindowKind kind, double n) {
  // The kinds reduced afresh give the same with or without a ring.
  if (kind == WindowKind::kWma || IsLongKind(kind)) return true;
  return TruncateCount(n) <= WindowRingCapacity();
}

// The running sum of WindowFunction and WindowStep without the record: the same additions and
// subtractions in the same order, so every bar gets the same bits.
namespace {

// HHV and LLV as WindowFunction and WindowStep give them: the scan from the oldest value and
// the slot of its result kept from bar to bar, over bar indices instead of ring slots.
void ExtremeSeries(bool high, const double* x, uint32_t count, uint32_t n, double* out) {
  auto better = [high](double v, double best) { return high ? v > best : v < best; };
  if (n == 0) {
    double running = 0;
    for (uint32_t t = 0; t < count; ++t) {
      if (t == 0) {
        running = x[0];
      } else if (better(x[t], running)) {
        running = x[t];
      }
      out[t] = running;
    }
    return;
  }
  auto scan = [&](uint32_t from, uint32_t m) {
    uint32_t at = from;
    for (uint32_t b = from + 1; b < from + m; ++b)
      if (better(x[b], x[at])) at = b;
    return at;
  };
  uint32_t head = 0, at = 0, of = 0;  // oldest bar of the window, result's bar, window it answers
  for (uint32_t t = 0; t < count; ++t) {
    uint32_t m;
    bool known;
    if (t == 0) {
      m = 1;
      known = false;
    } else if (t < n) {
      m = t + 1;
      known = of == t;
    } else {
      const uint32_t oldHead = head;
      head = t - n + 1;
      m = n;
      known = of == n && at != oldHead && !std::isnan(x[head]);
    }
    if (known) {
      if (better(x[t], x[at])) at = t;
    } else {
      at = scan(head, m);
    }
    of = m;
    out[t] = x[at];
  }
}

}  // namespace

bool WindowSeries(WindowKind kind, CQxIndexFunctionParam* site, const double* x, uint32_t count,
                  double nValue, double* out) {
  if (kind == WindowKind::kWma || IsLongKind(kind)) {
    // Reduced afresh over the window at every bar, oldest value first, as from a ring.
    if (!(nValue >= 0)) {
      for (uint32_t t = 0; t < count; ++t) out[t] = 0;
      return true;
    }
    const uint32_t n = TruncateCount(nValue);
    if (n == 0 && kind == WindowKind::kWma) {
      double running = 0;
      for (uint32_t t = 0; t < count; ++t) {
        CumulativeAdd(kind, running, x[t], t);
        out[t] = CumulativeResult(kind, running, t);
      }
      return true;
    }
    for (uint32_t t = 0; t < count; ++t) {
      const uint32_t m = n == 0 || n > t ? t + 1 : n;  // 0: from bar 0
      out[t] = Reduce(kind, x + (t + 1 - m), m, 0, m);
    }
    return true;
  }
  if (kind == WindowKind::kHhv || kind == WindowKind::kLlv) {
    if (!(nValue >= 0)) {
      for (uint32_t t = 0; t < count; ++t) out[t] = 0;
      return true;
    }
    const uint32_t n = TruncateCount(nValue);
    if (n > WindowRingCapacity()) return false;
    ExtremeSeries(kind == WindowKind::kHhv, x, count, n, out);
    return true;
  }
  if (!KeepsRunningValue(kind)) return false;
  if (!(nValue >= 0)) {
    CarryHistory* carry = site != nullptr ? CarryOf(site) : nullptr;
    for (uint32_t t = 0; t < count; ++t) {
      out[t] = 0;
      if (carry != nullptr && t + CarryHistory::kBars >= count) carry->Store(t, 0, false);
    }
    return true;
  }
  const uint32_t n = TruncateCount(nValue);
  if (n > WindowRingCapacity()) return false;
  if (count == 0) return true;
  CarryHistory* carry = site != nullptr ? CarryOf(site) : nullptr;
  const bool ma = kind == WindowKind::kMa;
  // Bars from here on are the ones the carry holds at the end of the pass.
  const uint32_t kept = count > CarryHistory::kBars ? count - CarryHistory::kBars : 0;
  double running = 0;
  for (uint32_t t = 0; t < count; ++t) {
    const double stored = RingValue(kind, x[t]);
    double result;
    if (n == 0) {
      running += stored;
      result = ma ? running / (double{1} + t) : running;
    } else {
      uint32_t m;
      if (t < n) {
        running += stored;
        m = t + 1;
      } else {
        running -= RingValue(kind, x[t - n]);
        running += stored;
        m = n;
      }
      result = ma ? running / m : running;
    }
    out[t] = result;
    if (carry != nullptr && t >= kept) {
      // A single bar is its pass's last: it keeps no record to step on from.
      if (count == 1) {
        carry->Store(t, 0, false);
      } else {
        carry->Store(t, running, true, n == 0 ? 0 : stored, n);
      }
    }
  }
  return true;
}

namespace korlan::testing {

int WindowStateCount(WindowKind kind) {
  int count = 0;
  for (StateHeader* s = g_lists[ListOf(kind)]; s != nullptr; s = s->next) ++count;
  return count;
}

int CrossStateCount(bool longCross) {
  int count = 0;
  for (StateHeader* s = g_lists[longCross ? kListLongCross : kListCross]; s != nullptr;
       s = s->next) {
    ++count;
  }
  return count;
}

}  // namespace korlan::testing
