/*
 * Computes stop-and-reverse and zigzag values one bar per call, with state kept between calls by
 * call site and serial. The stop steps on from the record of the bar before, so a trend continues
 * only while bars are asked for in ascending order; without such a record it starts afresh from
 * the window before the bar. The zigzag scans the whole series at its first call, stores the
 * turning points and reads later answers from them, so its values depend on later bars. Both drop
 * their record at the last bar.
 */
#include "client/formula/sar_zig.h"

#include <algorithm>
#include <cmath>

#include "client/formula/builtin_table.h"
#include "client/formula/call_site_state.h"
#include "client/foundation/guarded_heap.h"

namespace {

// ---- Stop and reverse ------------------------------------------------------------------------

enum SarState : int32_t { kTurnedDown = -1, kFalling = -2, kTurnedUp = 1, kRising = 2 };

// The header h comes first because the lists deal in SmallState pointers, which are cast to this
// type and back. extreme is a raw integer, while value is already divided by the price divisor.
// The KORLAN variant leaves extreme at 0.
struct SarRecord {
  SmallState h;
  int32_t state;
  int32_t extreme;  // raw price of the extreme point (SAR only)
  double factor;
  double value;     // the stop at bar h.last
};
static_assert(sizeof(SarRecord) <= kSmallStateSize);

SmallStateList g_sar, g_sarKorlan;

struct Bars {
  const KLINEREC* bars;
  uint32_t divisor;
  // Without the cast, a signed price over an unsigned divisor would be an unsigned integer
  // division.
  double Price(int32_t raw) const { return divisor == 0 ? 0 : static_cast<double>(raw) / divisor; }
  double High(uint32_t i) const { return Price(bars[i].high); }
  double Low(uint32_t i) const { return Price(bars[i].low); }
  double Open(uint32_t i) const { return Price(bars[i].open); }
  double Close(uint32_t i) const { return Price(bars[i].close); }
  int32_t HighestHigh(uint32_t from, uint32_t to) const {
    int32_t m = bars[from].high;
    for (uint32_t i = from + 1; i <= to; ++i) m = std::max(m, bars[i].high);
    return m;
  }
  int32_t LowestLow(uint32_t from, uint32_t to) const {
    int32_t m = bars[from].low;
    for (uint32_t i = from + 1; i <= to; ++i) m = std::min(m, bars[i].low);
    return m;
  }
};

// The stop at the current bar; the record of the previous bar carries the trend.
double StopAndReverse(CQxIndexCalcContext* c, CQxIndexFunctionParam* f, bool korlan) {
  if (f == nullptr || c->bars == nullptr || c->current >= c->barCount) return 0;
  SmallStateList& list = korlan ? g_sarKorlan : g_sar;
  const uint32_t serial = static_cast<uint32_t>(c->serial);
  const uint32_t t = c->current;
  const double nValue = ArgumentValue(c, f);
  // The negated test refuses NaN as well. With the record dropped, a later bar with a valid N
  // starts a new trend.
  if (!(nValue >= 1)) {
    if (SmallState* r = list.Find(f, serial)) list.Drop(r);
    return 0;
  }
  // Converting a double beyond the range of uint32_t is undefined, hence the cap. Fractions are
  // cut: 3.9 gives 3.
  const uint32_t n = nValue >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(nValue);
  const CQxIndexFunctionParam* sArg = f->next;
  const CQxIndexFunctionParam* mArg = sArg != nullptr ? sArg->next : nullptr;
  // The second and third arguments are percentages: 2 and 20 give factors 0.02, 0.04 and so on up
  // to 0.2.
  auto step = [&] { return ArgumentValue(c, sArg) * 0.01; };
  auto ceiling = [&] { return ArgumentValue(c, mArg) * 0.01; };
  auto initialFactor = [&] { return std::min(step(), ceiling()); };
  auto grow = [&](double factor) { return std::min(factor + step(), ceiling()); };

  const Bars b{c->bars, c->priceDivisor};
  // The window is the N bars before t, without t itself: t = 10 and N = 4 give bars 6 to 9. Near
  // the start it is shorter, and at bar 0 it is bar 0 alone.
  const uint32_t w0 = t > n ? t - n : 0;
  const uint32_t w1 = t > 0 ? t - 1 : 0;
  const double hh = b.Price(b.HighestHigh(w0, w1));
  const double ll = b.Price(b.LowestLow(w0, w1));
  const uint32_t recent = std::min(w0 + 1, t);  // extreme points over the last N bars up to t

  auto* r = reinterpret_cast<SarRecord*>(list.FindConsecutive(f, serial, t));
  SarRecord s{};
  if (r != nullptr) s = *r;
  int32_t from = r != nullptr ? s.state : 0;  // 0: no usable state, start afresh
  // The turned states serve as starting points because they seed the stop from the window and need
  // no earlier value. Equal prices count as rising.
  if (from == 0) from = b.Close(w1) < b.Open(w0) ? kTurnedDown : kTurnedUp;

  if (!korlan) {
    switch (from) {
      case kTurnedUp:  // also the start of a rising window
        s.value = ll;
        if (b.Low(t) >= ll) {
          s.state = kRising;
          s.factor = initialFactor();
          s.extreme = b.HighestHigh(recent, t);
        } else {
          s.state = kTurnedDown;
        }
        break;
      case kTurnedDown:  // also the start of a falling window
        s.value = hh;
        if (b.High(t) > hh) {
          s.state = kTurnedUp;
        } else {
          s.state = kFalling;
          s.factor = initialFactor();
          s.extreme = b.LowestLow(recent, t);
        }
        break;
      case kRising: {
        const double extreme = b.Price(s.extreme);
        // Uses the factor and extreme left by the previous bar: stop 100, extreme 110 and factor
        // 0.02 give 100.2. Growth below therefore acts only from the next bar on.
        s.value = s.value + (extreme - s.value) * s.factor;
        if (s.value <= b.Low(t)) {
          if (b.High(t) > extreme) s.factor = grow(s.factor);
          s.extreme = b.HighestHigh(recent, t);
        } else {
          // This bar still returns the broken stop. The next bar takes the kTurnedDown case, which
          // puts the stop at the window's highest high, so the old factor and extreme may stay in
          // the record.
          s.state = kTurnedDown;
        }
        break;
      }
      case kFalling: {
        const double extreme = b.Price(s.extreme);
        s.value = s.value + (extreme - s.value) * s.factor;
        if (b.High(t) > s.value) {
          s.state = kTurnedUp;
        } else {
          if (b.Low(t) < extreme) s.factor = grow(s.factor);
          s.extreme = b.LowestLow(recent, t);
        }
        break;
      }
    }
  } else {
    // Reversals by the close; in both falling states the stop moves toward the highest high.
    switch (from) {
      case kTurnedUp:
        s.factor = initialFactor();
        s.value = ll + s.factor * (hh - ll);
        s.state = b.Close(t) >= s.value ? kRising : kTurnedDown;
        break;
      case kTurnedDown:
        s.factor = initialFactor();
        s.value = hh;
        s.state = b.Close(t) > s.value ? kTurnedUp : kFalling;
        break;
      case kRising:
        // Here growth comes before the move and acts at this very bar, and it compares with the
        // previous bar's high instead of an extreme. The test for bar 0 keeps t - 1 from wrapping.
        if (t == 0 || b.High(t) > b.High(t - 1)) s.factor = grow(s.factor);
        s.value = s.value + s.factor * (hh - s.value);
        s.state = b.Close(t) >= s.value ? kRising : kTurnedDown;
        break;
      case kFalling:
        if (t == 0 || b.Low(t) < b.Low(t - 1)) s.factor = grow(s.factor);
        s.value = s.value + s.factor * (hh - s.value);
        s.state = b.Close(t) > s.value ? kTurnedUp : kFalling;
        break;
    }
  }

  if (IsLastBarOf(c)) {
    if (r != nullptr) list.Drop(&r->h);
    return s.value;
  }
  if (r == nullptr) {
    r = reinterpret_cast<SarRecord*>(SmallStateList::New());
    // Without memory the value is still right for this bar; the next one finds no record and
    // starts afresh.
    if (r == nullptr) return s.value;
    list.Link(&r->h, f, serial, t);
  }
  r->state = s.state;
  r->extreme = s.extreme;
  r->factor = s.factor;
  r->value = s.value;
  r->h.last = t;
  return s.value;
}

// ---- Zigzag ----------------------------------------------------------------------------------

struct ZigRecord {
  SmallState h;
  uint32_t count;
  ZigPoint* points;
};
static_assert(sizeof(ZigRecord) <= kSmallStateSize);

// Release function of g_zig: the points array belongs to its record and is freed with it.
void ReleasePoints(SmallState* record) {
  auto* r = reinterpret_cast<ZigRecord*>(record);
  HeapFreeGuarded(r->points);
  r->points = nullptr;
}

SmallStateList g_zig(ReleasePoints);

struct ZigPrices {
  const KLINEREC* bars;
  int k;
  int32_t Field(uint32_t i) const {
    switch (k) {
      case 0: return bars[i].open;
      case 1: return bars[i].high;
      case 2: return bars[i].low;
      default: return bars[i].close;
    }
  }
  int32_t Upper(uint32_t i) const { return k == 4 ? bars[i].high : Field(i); }
  int32_t Lower(uint32_t i) const { return k == 4 ? bars[i].low : Field(i); }
  // A candidate extends the leg: its high on the way up, its low on the way down.
  int32_t AsCandidate(uint32_t i, bool rising) const { return rising ? Upper(i) : Lower(i); }
  // A point that ends the leg (after a reversal, or the last bar short of the candidate).
  int32_t AsTurn(uint32_t i, bool rising) const { return rising ? Lower(i) : Upper(i); }
};

// Runs the decisions once; out null only counts. The last point is always the candidate.
uint32_t ScanZig(const KLINEREC* bars, uint32_t count, int k, double r, ZigPoint* out) {
  // Decisions read only bars, k and r, never out, so a counting run and a filling run give the
  // same number of points.
  const ZigPrices z{bars, k};
  uint32_t n = 0;
  auto append = [&](uint32_t bar, int32_t price) {
    if (out != nullptr) out[n] = ZigPoint{static_cast<int32_t>(bar), price};
    ++n;
  };
  auto moveCandidate = [&](uint32_t bar, int32_t price) {
    if (out != nullptr) out[n - 1] = ZigPoint{static_cast<int32_t>(bar), price};
  };
  if (count < 3) {
    for (uint32_t i = 0; i < count; ++i) append(i, z.Field(i));
    return n;
  }
  // p is the bar where the current leg starts, c the bar of its candidate end.
  uint32_t p = 0, c = 1;
  const bool firstRising = bars[0].close <= bars[1].close;
  append(0, k == 4 ? z.AsTurn(0, firstRising) : z.Field(0));
  append(1, z.AsCandidate(1, firstRising));
  for (uint32_t i = 2; i < count; ++i) {
    // Direction comes from the closes of the two bars, whichever price k selects.
    const bool rising = bars[p].close <= bars[c].close;
    const double v = z.AsCandidate(c, rising);
    bool reversal = false;
    if (v != 0) {
      // With a rising candidate at 200 and r = 0.05, a lower price of 189 reverses (0.055) and 191
      // does not (0.045).
      reversal = rising ? (v - z.Lower(i)) / v >= r : (z.Upper(i) - v) / v >= r;
    }
    // The old candidate is now fixed as the start of the new leg, and bar i becomes its candidate.
    if (reversal) {
      append(i, z.AsTurn(i, rising));
      p = c;
      c = i;
    } else if (i + 1 == count) {
      // The last bar always becomes a point, so the line reaches the end of the series.
      const bool shortOfCandidate = rising ? z.Upper(i) < v : z.Lower(i) > v;
      if (shortOfCandidate) {
        append(i, z.AsTurn(i, rising));
      } else {
        moveCandidate(i, z.AsCandidate(i, rising));
      }
    } else if (rising ? z.Upper(i) >= v : z.Lower(i) <= v) {
      moveCandidate(i, z.AsCandidate(i, rising));
      c = i;
    }
  }
  return n;
}

int ZigChoice(double kValue) {
  // Rounds half up, so 2.5 gives 3. NaN and results outside 0 to 4 fall back to the close.
  const double k = std::trunc(kValue + 0.5);
  return k >= 0 && k <= 4 ? static_cast<int>(k) : 3;
}

// The zigzag at bar t: a point's price, or the straight line between its neighbours.
double ZigValueAt(const ZigPoint* p, uint32_t n, uint32_t t) {
  if (n == 0) return 0;
  if (int64_t{t} <= p[0].bar) return p[0].price;
  if (int64_t{t} >= p[n - 1].bar) return p[n - 1].price;
  uint32_t lo = 0, hi = n - 1;  // p[lo].bar < t < p[hi].bar
  while (hi - lo > 1) {
    const uint32_t mid = (lo + hi) / 2;
    if (p[mid].bar == static_cast<int32_t>(t)) return p[mid].price;
    if (p[mid].bar < static_cast<int32_t>(t)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const double a = p[lo].price;
  const double b = p[hi].price;
  // Points at bar 2 (100) and bar 6 (120) give 105 at bar 3. Bars strictly increase from point to
  // point, so the divisor is not 0.
  return a + (static_cast<double>(t) - p[lo].bar) * (b - a) / (p[hi].bar - p[lo].bar);
}

double Zigzag(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr || c->bars == nullptr || c->barCount == 0) return 0;
  const uint32_t serial = static_cast<uint32_t>(c->serial);
  auto* r = reinterpret_cast<ZigRecord*>(g_zig.Find(f, serial));
  if (r == nullptr) {
    r = reinterpret_cast<ZigRecord*>(SmallStateList::New());
    if (r == nullptr) {
      ReportCalcMemoryFailure(c);
      return 0;
    }
    const int k = ZigChoice(ArgumentValue(c, f));
    const double ratio = c->barCount < 3 ? 0 : ArgumentValue(c, f->next) * 0.01;
    const uint32_t count = ScanZig(c->bars, c->barCount, k, ratio, nullptr);
    auto* points = static_cast<ZigPoint*>(HeapAllocGuarded(static_cast<int>(count * sizeof(ZigPoint))));
    if (points == nullptr) {
      // The record is not linked yet, so it is freed directly and not through Drop.
      SmallStateList::Free(&r->h);
      ReportCalcMemoryFailure(c);
      return 0;
    }
    ScanZig(c->bars, c->barCount, k, ratio, points);
    r->count = count;
    r->points = points;
    g_zig.Link(&r->h, f, serial, c->current);
  }
  const double raw = ZigValueAt(r->points, r->count, c->current);
  // Must follow the lookup above, since dropping the record releases its points.
  if (IsLastBarOf(c)) g_zig.Drop(&r->h);
  return c->priceDivisor == 0 ? 0 : raw / c->priceDivisor;
}

}  // namespace

// Here r is a fraction, 0.05 for 5 percent, and prices stay raw; Zigzag does both conversions
// itself.
std::vector<ZigPoint> ZigTurningPoints(const KLINEREC* bars, uint32_t count, int k, double r) {
  std::vector<ZigPoint> points(ScanZig(bars, count, k, r, nullptr));
  ScanZig(bars, count, k, r, points.data());
  return points;
}

double IndexFn_SAR(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return StopAndReverse(c, f, false);
}

double IndexFn_SAR_KORLAN(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return StopAndReverse(c, f, true);
}

double IndexFn_ZIG(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) { return Zigzag(c, f); }

namespace korlan::testing {
int SarZigStateCount() { return g_sar.Count() + g_sarKorlan.Count() + g_zig.Count(); }
}  // namespace korlan::testing
