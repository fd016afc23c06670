/*
 * Computes formula functions from the calculation context and their arguments, keeping nothing
 * from one call to the next. An entry evaluates its arguments out of the linked parameter list,
 * usually at the current bar, and then applies a plain rule to the numbers, often one of the
 * Formula functions. Bar fields go through CurrentBar, which finds the bar, and prices also
 * through Price, which scales them. REF and REFX evaluate their first argument at another bar
 * through a copy of the context. A missing bar or argument counts as 0 instead of stopping the
 * calculation.
 */
#include "client/formula/scalar_functions.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "client/formula/builtin_table.h"
#include "client/formula/call_site_state.h"
#include "client/formula/evaluator.h"
#include "client/market/market_data.h"

namespace {

// Truncation toward zero into an unsigned 32-bit value, wrapping like the integer conversion
// of the original arithmetic; not-a-number and values beyond 64 bits give 0.
uint32_t TruncateU32(double x) {
  // Written as a negated comparison so that not-a-number, which compares false, also returns here.
  // The limit lies just below 2^63, which keeps the 64-bit cast defined; the second cast then
  // wraps, so -1 becomes 4294967295.
  if (!(std::fabs(x) < 9.2e18)) return 0;
  return static_cast<uint32_t>(static_cast<int64_t>(x));
}

// Truncates a bar count, so 1.9 gives 1, and holds large values at the 32-bit maximum because
// casting them would be undefined. The same goes for negative values and not-a-number, so callers
// must exclude those first, as REF and REFX do.
uint32_t TruncateCount(double n) {
  if (n >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32_t>(n);
}

// Null when there are no bars or the current index is past the end; callers turn that into 0.
const KLINEREC* CurrentBar(const CQxIndexCalcContext* c) {
  if (c->bars == nullptr || c->current >= c->barCount) return nullptr;
  return &c->bars[c->current];
}

double Price(const CQxIndexCalcContext* c, int32_t raw) {
  // The cast makes this a floating division: raw 1050 with divisor 100 gives 10.5. A divisor of 0
  // gives 0, not infinity.
  return c->priceDivisor == 0 ? 0 : static_cast<double>(raw) / c->priceDivisor;
}

// An absent argument reads as 0, so a call with too few arguments acts as if zeros had been
// passed: MOD with one argument takes its b = 0 case.
double Arg(CQxIndexCalcContext* c, const CQxIndexFunctionParam* p) {
  return p == nullptr ? 0 : EvaluateExpression(p, c);
}

// Evaluates the argument as if bar were the current one. The index is changed in a copy, so the
// caller's context stays at its own bar, and a REF nested in a REF counts back from the bar
// already moved to.
double ArgAt(const CQxIndexCalcContext* c, const CQxIndexFunctionParam* p, uint32_t bar) {
  if (p == nullptr) return 0;
  CQxIndexCalcContext copy = *c;
  copy.current = bar;
  return EvaluateExpression(p, &copy);
}

// Zero-based: n = 0 gives p itself. Past the end of the list it gives null, which Arg and ArgAt
// read as 0.
const CQxIndexFunctionParam* Nth(const CQxIndexFunctionParam* p, int n) {
  while (p != nullptr && n-- > 0) p = p->next;
  return p;
}

// Without a bar the packed value 0 is returned and decoded like any other; DATE and WEEKDAY test
// for the bar themselves and skip the decoding.
PackedTime BarTime(const CQxIndexCalcContext* c) {
  const KLINEREC* bar = CurrentBar(c);
  return bar == nullptr ? 0 : bar->time;
}

double Flag(bool b) { return b ? 1 : 0; }

}  // namespace

double FormulaPow(double a, double b) {
  // std::pow would give an infinity here. 0 to the power 0 is not caught and gives 1.
  if (a == 0 && b < 0) return 0;
  return std::pow(a, b);
}

// std::fmod by 0 would give not-a-number, hence the test. -7 and 3 give -1.
double FormulaMod(double a, double b) { return b == 0 ? 0 : std::fmod(a, b); }

double FormulaIntPart(double x) { return x >= 0 ? std::floor(x) : std::ceil(x); }

// Uses the same split as FormulaIntPart, so the sign of x is kept: -2.8 leaves about -0.8, and the
// two parts add up to x.
double FormulaFracPart(double x) { return x >= 0 ? x - std::floor(x) : x - std::ceil(x); }

double FormulaColorRgb(double r, double g, double b) {
  // Rounded as everywhere in the language: add 0.5, then truncate toward zero.
  const auto component = [](double v) { return TruncateU32(v + 0.5) & 0xFFu; };
  return component(r) | component(g) << 8 | component(b) << 16;
}

// 3661 splits into 1 hour, 1 minute and 1 second and gives 10101. Hours do not wrap at a day:
// 90000 gives 250000.
double FormulaT0ToTime(double seconds) {
  const uint32_t s = TruncateU32(seconds);
  return static_cast<double>(s / 3600) * 10000 + static_cast<double>(s % 3600 / 60) * 100 +
         s % 60;
}

// Splits off the last two pairs of digits as minutes and seconds: 10101 gives 3600 + 60 + 1 =
// 3661. The fields are not range-checked, so 9075 counts as 90 minutes and 75 seconds, 5475.
double FormulaTimeToT0(double hhmmss) {
  const uint32_t t = TruncateU32(hhmmss);
  return static_cast<double>(t / 10000) * 3600 + static_cast<double>(t % 10000 / 100) * 60 +
         t % 100;
}

// 2006-01-01 gives 20060101 - 19000000 = 1060101, and 1999-12-31 gives 991231.
double FormulaDate(PackedTime t) {
  return PackedYear(t) * 10000 + PackedMonth(t) * 100 + PackedDay(t) - 19000000;
}

// The period matters for kinds 5, 6 and 7 only. Within these, a period without its own case takes
// the inner default, so kind 5 with 60 gives 17 while kind 6 with 60 gives 5. A kind without a
// case gives 50.
double FormulaDataPeriod(int seriesKind, int period) {
  switch (seriesKind) {
    case 1: return 0;
    case 3: return 12;
    case 5:
      switch (period) {
        case 1: return 13;
        case 5: return 14;
        case 15: return 15;
        case 30: return 16;
        default: return 17;
      }
    case 6:
      switch (period) {
        case 1: return 1;
        case 5: return 2;
        case 15: return 3;
        case 30: return 4;
        case 60: return 5;
        default: return 11;
      }
    case 7: return period == 1 ? 6 : 10;
    case 8: return 7;
    case 9: return 8;
    case 10: return 10;
    case 11: return 9;
    default: return 50;
  }
}

// The type index counts for markets 0 and 1 only. Market 2, like any index without a case, gives
// 5.
double FormulaStkType(int marketIndex, int typeIndex) {
  switch (marketIndex) {
    case 0:
    case 1: return typeIndex == 0 ? 0 : 1;
    case 3: return 7;
    case 4: return 6;
    default: return 5;
  }
}

bool FormulaCodeMatches(const char* code, const char* text, int textLength) {
  if (std::strncmp(code, text, textLength) != 0) return false;
  // strncmp also reports equality when both strings end before textLength; this test keeps the
  // read of code[textLength] inside the string.
  if (static_cast<int>(std::strlen(code)) < textLength) return false;
  const char next = code[textLength];
  return next == '\0' || (next >= '0' && next <= '9');
}

// Going back as far as the first bar or beyond stops at bar 0, which also avoids unsigned
// wraparound: from bar 2, n = 1.9 reads bar 1 and n = 100 reads bar 0.
uint32_t FormulaRefBar(uint32_t current, double n) {
  const uint32_t back = TruncateCount(n);
  return back < current ? current - back : 0;
}

uint32_t FormulaRefxBar(uint32_t current, uint32_t barCount, double n) {
  // Added in 64 bits, because a count held at the 32-bit maximum would wrap in 32 and land on an
  // earlier bar.
  const uint64_t bar = uint64_t{current} + TruncateCount(n);
  // With no bars the limit is 0, since barCount - 1 would wrap.
  const uint64_t lastBar = barCount == 0 ? 0 : barCount - 1;
  return static_cast<uint32_t>(bar < lastBar ? bar : lastBar);
}

// ---- Bar fields ------------------------------------------------------------------------------

double IndexFn_CLOSE(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const KLINEREC* bar = CurrentBar(c);
  return bar == nullptr ? 0 : Price(c, bar->close);
}
double IndexFn_OPEN(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const KLINEREC* bar = CurrentBar(c);
  return bar == nullptr ? 0 : Price(c, bar->open);
}
double IndexFn_HIGH(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const KLINEREC* bar = CurrentBar(c);
  return bar == nullptr ? 0 : Price(c, bar->high);
}
double IndexFn_LOW(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const KLINEREC* bar = CurrentBar(c);
  return bar == nullptr ? 0 : Price(c, bar->low);
}
double IndexFn_SETTLE(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const KLINEREC* bar = CurrentBar(c);
  return bar == nullptr ? 0 : Price(c, bar->settle);
}
double IndexFn_VOL(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const KLINEREC* bar = CurrentBar(c);
  // Volume is a quantity, so the price divisor is not applied.
  return bar == nullptr ? 0 : bar->volume;
}
// What is returned depends on the market kind: open interest for kinds 1, 4 and 5, the bar's
// amount for the others. The instrument is needed to tell, so without one the result is 0.
double IndexFn_AMOUNT(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const KLINEREC* bar = CurrentBar(c);
  if (bar == nullptr || c->instrument == nullptr) return 0;
  const int market = c->instrument->market;
  // An index at or past MarketCount reads no table entry and counts as kind 0, which selects the
  // amount.
  const int kind = market < MarketCount ? MarketInfoImage[market].marketKind : 0;
  if (kind == 1 || kind == 4 || kind == 5) return static_cast<uint32_t>(bar->openInterest);
  return bar->amount;
}
// ISUP, ISDOWN and ISEQUAL compare raw prices, so rounding and the price divisor play no part.
// Without a bar all three give 0, even ISEQUAL.
double IndexFn_ISUP(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const KLINEREC* bar = CurrentBar(c);
  return Flag(bar != nullptr && bar->close > bar->open);
}
double IndexFn_ISDOWN(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const KLINEREC* bar = CurrentBar(c);
  return Flag(bar != nullptr && bar->close < bar->open);
}
double IndexFn_ISEQUAL(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const KLINEREC* bar = CurrentBar(c);
  return Flag(bar != nullptr && bar->close == bar->open);
}

// ---- Positions -------------------------------------------------------------------------------

double IndexFn_BARPOS(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  // Positions count from 1. The sum is made in double, so it cannot wrap.
  return double{1} + c->current;
}
double IndexFn_BARSTATUS(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  // Tested before the last bar, so a lone bar, which is both, gives 1 and not 2.
  if (c->current == 0) return 1;
  return c->current + 1 == c->barCount ? 2 : 0;
}
double IndexFn_ISLASTBAR(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  // Adding 1 to current avoids barCount - 1, which would wrap when there are no bars.
  return Flag(c->current + 1 == c->barCount);
}
double IndexFn_DATACOUNT(CQxIndexCalcContext* c, CQxIndexFunctionParam*) { return c->barCount; }
double IndexFn_BARSCOUNT(CQxIndexCalcContext* c, CQxIndexFunctionParam*) { return c->barCount; }

// ---- Dates and times -------------------------------------------------------------------------

double IndexFn_DATE(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  return CurrentBar(c) == nullptr ? 0 : FormulaDate(BarTime(c));
}
// Hours and minutes only, with the seconds digits left at 00: 14:35 gives 143500.
double IndexFn_TIME(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const PackedTime t = BarTime(c);
  return PackedHour(t) * 10000 + PackedMinute(t) * 100;
}
// The same time of day as seconds since midnight: 14:35 gives 52500.
double IndexFn_TIME0(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  const PackedTime t = BarTime(c);
  return PackedHour(t) * 3600 + PackedMinute(t) * 60;
}
double IndexFn_YEAR(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  return PackedYear(BarTime(c));
}
double IndexFn_MONTH(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  return PackedMonth(BarTime(c));
}
double IndexFn_DAY(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  return PackedDay(BarTime(c));
}
double IndexFn_HOUR(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  return PackedHour(BarTime(c));
}
double IndexFn_MINUTE(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  return PackedMinute(BarTime(c));
}
double IndexFn_WEEKDAY(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  if (CurrentBar(c) == nullptr) return 0;
  const PackedTime t = BarTime(c);
  return PackedDayOfWeek(t);
}
// Reads the local clock, not the bar, so the value is the same along the chart until the day
// changes. The encoding is that of DATE; tm_year counts from 1900 and tm_mon from 0, hence the
// additions.
double IndexFn_CURRENTDATE(CQxIndexCalcContext*, CQxIndexFunctionParam*) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday - 19000000;
}
// Unlike TIME this includes the seconds, so bars calculated in one pass can get different values.
double IndexFn_CURRENTTIME(CQxIndexCalcContext*, CQxIndexFunctionParam*) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local.tm_hour * 10000 + local.tm_min * 100 + local.tm_sec;
}
double IndexFn_T0TOTIME(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return FormulaT0ToTime(Arg(c, f));
}
double IndexFn_TIMETOT0(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return FormulaTimeToT0(Arg(c, f));
}

// ---- Instrument ------------------------------------------------------------------------------

double IndexFn_DATAPERIOD(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  return FormulaDataPeriod(c->seriesKind, c->period);
}
double IndexFn_STKTYPE(CQxIndexCalcContext* c, CQxIndexFunctionParam*) {
  // This 0 equals the result for type index 0 in markets 0 and 1, so a formula cannot tell the two
  // apart.
  if (c->instrument == nullptr) return 0;
  return FormulaStkType(c->instrument->market, c->instrument->typeIndex);
}
// Takes the string itself from the token instead of evaluating the argument, so exactly one string
// token is accepted and anything else gives 0.
double IndexFn_ISCONTRACT(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr || f->count != 1 || f->tokens == nullptr || f->tokens[0].type != kTokString) {
    return 0;
  }
  const char* text = f->tokens[0].text;
  // The text may fill its array without a terminator, so the length is bounded by the array size.
  const int length = static_cast<int>(strnlen(text, sizeof f->tokens[0].text));
  // One byte longer than the context's code, to add the terminator that FormulaCodeMatches relies
  // on.
  char code[sizeof c->code + 1];
  std::memcpy(code, c->code, sizeof c->code);
  code[sizeof c->code] = '\0';
  return Flag(FormulaCodeMatches(code, text, length));
}

// ---- Arithmetic and mathematics --------------------------------------------------------------

double IndexFn_ABS(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return std::fabs(Arg(c, f));
}
double IndexFn_SQRT(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  const double x = Arg(c, f);
  // Zero, negatives and not-a-number all fail the test and give 0; LN and LOG use the same guard.
  return x > 0 ? std::sqrt(x) : 0;
}
double IndexFn_SIN(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) { return std::sin(Arg(c, f)); }
double IndexFn_COS(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) { return std::cos(Arg(c, f)); }
double IndexFn_TAN(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) { return std::tan(Arg(c, f)); }
double IndexFn_ASIN(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return std::asin(Arg(c, f));
}
double IndexFn_ACOS(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return std::acos(Arg(c, f));
}
double IndexFn_ATAN(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return std::atan(Arg(c, f));
}
double IndexFn_EXP(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) { return std::exp(Arg(c, f)); }
double IndexFn_LN(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  const double x = Arg(c, f);
  return x > 0 ? std::log(x) : 0;
}
double IndexFn_LOG(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  const double x = Arg(c, f);
  return x > 0 ? std::log10(x) : 0;
}
double IndexFn_POW(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  // Kept in a variable so that the arguments are evaluated left to right; C++ leaves the order
  // open inside one call.
  const double a = Arg(c, f);
  return FormulaPow(a, Arg(c, Nth(f, 1)));
}
double IndexFn_CEILING(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return std::ceil(Arg(c, f));
}
double IndexFn_FLOOR(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return std::floor(Arg(c, f));
}
double IndexFn_INTPART(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return FormulaIntPart(Arg(c, f));
}
double IndexFn_FRACPART(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return FormulaFracPart(Arg(c, f));
}
double IndexFn_MOD(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  const double a = Arg(c, f);
  return FormulaMod(a, Arg(c, Nth(f, 1)));
}
// Subtracting from 0 gives plain 0 for 0, where a unary minus would give negative zero.
double IndexFn_REVERSE(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) { return 0 - Arg(c, f); }
double IndexFn_SGN(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  const double x = Arg(c, f);
  if (x == 0) return 0;
  return x > 0 ? 1 : -1;
}
double IndexFn_NOT(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  return Flag(!IsTrueValue(Arg(c, f)));
}
// Both bounds count as inside, but their order matters: (5, 10, 1) gives 0 here and 1 in BETWEEN,
// which accepts the bounds either way round.
double IndexFn_RANGE(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  const double a = Arg(c, f);
  const double b = Arg(c, Nth(f, 1));
  const double hi = Arg(c, Nth(f, 2));
  return Flag(b <= a && a <= hi);
}
double IndexFn_BETWEEN(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  const double a = Arg(c, f);
  const double b = Arg(c, Nth(f, 1));
  const double e = Arg(c, Nth(f, 2));
  return Flag((b <= a && a <= e) || (e <= a && a <= b));
}
double IndexFn_MAX(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  double result = Arg(c, f);
  for (const CQxIndexFunctionParam* p = f->next; p != nullptr; p = p->next) {
    const double v = Arg(c, p);
    // The negated test lets v replace a result that is not-a-number, but v also wins when it is
    // not-a-number itself.
    if (!(result >= v)) result = v;
  }
  return result;
}
double IndexFn_MIN(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  double result = Arg(c, f);
  for (const CQxIndexFunctionParam* p = f->next; p != nullptr; p = p->next) {
    const double v = Arg(c, p);
    // Here a later not-a-number compares false and is passed over, while one in first place stays.
    if (result > v) result = v;
  }
  return result;
}
double IndexFn_COLORRGB(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  const double r = Arg(c, f);
  const double g = Arg(c, Nth(f, 1));
  return FormulaColorRgb(r, g, Arg(c, Nth(f, 2)));
}

// ---- Choice and references -------------------------------------------------------------------

double IndexFn_IF(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  // Only the chosen branch is evaluated. A condition that is not-a-number counts as false.
  return Arg(c, IsTrueValue(Arg(c, f)) ? Nth(f, 1) : Nth(f, 2));
}
double IndexFn_REF(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  // The distance is evaluated at the current bar; only X is read at the other bar.
  const double n = Arg(c, f->next);
  // Stops negatives and not-a-number before FormulaRefBar, whose cast needs n >= 0.
  if (!(n >= 0)) return 0;
  return ArgAt(c, f, FormulaRefBar(c->current, n));
}
// REF turned forward: bars past the end read the last bar, so values near the end of the chart
// change as bars are added.
double IndexFn_REFX(CQxIndexCalcContext* c, CQxIndexFunctionParam* f) {
  if (f == nullptr) return 0;
  const double n = Arg(c, f->next);
  if (!(n >= 0)) return 0;
  return ArgAt(c, f, FormulaRefxBar(c->current, c->barCount, n));
}
