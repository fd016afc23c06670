/*
 * Checks the scalar built-ins on arguments, bars and contexts made by hand, without parsing a
 * formula. Args builds the parameter list an entry expects, ContextOver places a context on a bar,
 * and tables of cases pass both to the entries; the period and type rules are called directly on
 * plain integers. Contexts and parameters hold raw pointers, so the bars and the Args object must
 * live until the entry has returned.
 */
#include "client/formula/scalar_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "client/formula/builtin_table.h"

namespace {

// Call arguments built by hand: one token each, a number, a string or a call of a bar field.
class Args {
 public:
  // The adding methods return the object, so calls chain in argument order:
  // Call(IndexFn_CLOSE).Number(1) makes the X and n of REF.
  Args& Number(double v) {
    CQxIndexToken& t = NewArg();
    t.type = kTokNumber;
    t.number = v;
    return *this;
  }
  Args& Text(const char* text) {
    CQxIndexToken& t = NewArg();
    t.type = kTokString;
    std::strncpy(t.text, text, sizeof t.text);
    return *this;
  }
  // An argument that calls entry (no arguments of its own) at whatever bar it is read.
  Args& Call(IndexFunctionProc entry) {
    CQxIndexToken& t = NewArg();
    t.type = kTokCall;
    // Each parameter has its own call list holding just this call, so the index is 0.
    t.index = 0;
    auto call = std::make_unique<CQxIndexExpressionFunction>();
    call->function = entry;
    // The parameter borrows the call while calls_ owns it; moving the unique_ptr on the next line
    // leaves the object where it is.
    params_.back()->calls = call.get();
    calls_.push_back(std::move(call));
    return *this;
  }
  // Two tokens: makes the argument anything but a lone string.
  Args& Pair() {
    Number(1);
    tokens_.back()->push_back(tokens_.back()->front());
    // The push_back may have moved the tokens to new storage, so the pointer taken in NewArg has
    // to be set again.
    params_.back()->tokens = tokens_.back()->data();
    params_.back()->count = 2;
    return *this;
  }
  // Null when nothing was added, which is how an entry sees a call without arguments.
  CQxIndexFunctionParam* First() { return params_.empty() ? nullptr : params_.front().get(); }

  // Members are destroyed in reverse order, calls_ before params_, so the borrowed pointers are
  // cleared first and no parameter is destroyed while pointing at a freed call.
  ~Args() {
    for (auto& p : params_) {
      p->tokens = nullptr;
      p->calls = nullptr;
    }
  }

 private:
  // Appends a parameter with one zeroed token and returns that token for the caller to fill in.
  CQxIndexToken& NewArg() {
    tokens_.push_back(std::make_unique<std::vector<CQxIndexToken>>(1));
    auto p = std::make_unique<CQxIndexFunctionParam>();
    p->tokens = tokens_.back()->data();
    p->count = 1;
    // Must come before the push_back, while back() is still the previous parameter.
    if (!params_.empty()) params_.back()->next = p.get();
    params_.push_back(std::move(p));
    CQxIndexToken& t = tokens_.back()->front();
    std::memset(&t, 0, sizeof t);
    return t;
  }

  // Elements are held by pointer, so the addresses linked into the parameters stay valid as these
  // lists grow.
  std::vector<std::unique_ptr<std::vector<CQxIndexToken>>> tokens_;
  std::vector<std::unique_ptr<CQxIndexFunctionParam>> params_;
  std::vector<std::unique_ptr<CQxIndexExpressionFunction>> calls_;
};

// Everything not set here is zero, so the instrument is null, which the last checks of
// InstrumentTests rely on. The bars are borrowed, not copied. The divisor of 100 makes a raw 1050
// read as 10.5.
CQxIndexCalcContext ContextOver(const std::vector<KLINEREC>& bars, uint32_t current) {
  CQxIndexCalcContext c;
  std::memset(&c, 0, sizeof c);
  c.bars = bars.data();
  c.barCount = static_cast<uint32_t>(bars.size());
  c.current = current;
  c.priceDivisor = 100;
  c.serial = 1;
  return c;
}

// Prices are raw. High and low are taken from close and open, so a bar closing at 990 after
// opening at 1000 has its low at 990.
KLINEREC Bar(PackedTime time, int32_t close, int32_t open) {
  KLINEREC b;
  std::memset(&b, 0, sizeof b);
  b.time = time;
  b.close = close;
  b.open = open;
  b.high = std::max(close, open);
  b.low = std::min(close, open);
  return b;
}

TEST(ScalarFunctions, ArithmeticOnNumbers) {
  struct Case {
    const char* name;
    IndexFunctionProc entry;
    std::initializer_list<double> args;
    double expected;
  };
  // The COLORRGB rows turn on adding 0.5 before truncating: -1 and -1.2 become -0.5 and -0.7 and
  // end at 0, while -1.6 becomes -1.1, then -1, whose low 8 bits are 255.
  const Case cases[] = {
      {"ABS", IndexFn_ABS, {-2.5}, 2.5},
      {"SQRT of negative", IndexFn_SQRT, {-4}, 0},
      {"SQRT", IndexFn_SQRT, {9}, 3},
      {"LN 0", IndexFn_LN, {0}, 0},
      {"LOG of negative", IndexFn_LOG, {-1}, 0},
      {"LOG", IndexFn_LOG, {1000}, 3},
      {"POW 0 to negative", IndexFn_POW, {0, -1}, 0},
      {"POW", IndexFn_POW, {2, 10}, 1024},
      {"MOD by 0", IndexFn_MOD, {7, 0}, 0},
      {"MOD keeps the sign of a", IndexFn_MOD, {-7, 3}, -1},
      {"INTPART toward zero", IndexFn_INTPART, {-2.8}, -2},
      {"FRACPART of negative", IndexFn_FRACPART, {-2.8}, -2.8 + 2},
      {"FRACPART", IndexFn_FRACPART, {2.25}, 0.25},
      {"CEILING", IndexFn_CEILING, {-2.8}, -2},
      {"FLOOR", IndexFn_FLOOR, {-2.8}, -3},
      {"REVERSE", IndexFn_REVERSE, {3}, -3},
      {"SGN negative", IndexFn_SGN, {-0.1}, -1},
      {"SGN 0", IndexFn_SGN, {0}, 0},
      {"NOT 0", IndexFn_NOT, {0}, 1},
      {"NOT 2", IndexFn_NOT, {2}, 0},
      {"RANGE bounds count", IndexFn_RANGE, {5, 5, 10}, 1},
      {"RANGE above", IndexFn_RANGE, {11, 5, 10}, 0},
      {"BETWEEN reversed bounds", IndexFn_BETWEEN, {5, 10, 1}, 1},
      {"BETWEEN outside", IndexFn_BETWEEN, {0, 10, 1}, 0},
      {"MAX", IndexFn_MAX, {1, 3, 2}, 3},
      {"MIN", IndexFn_MIN, {4, 2, 3}, 2},
      {"COLORRGB red", IndexFn_COLORRGB, {255, 0, 0}, 255},
      {"COLORRGB cuts to 8 bits", IndexFn_COLORRGB, {256, 0, 0}, 0},
      {"COLORRGB rounds half up", IndexFn_COLORRGB, {0, 1, 2.5}, 256 + 3 * 65536},
      {"COLORRGB truncates negatives toward zero", IndexFn_COLORRGB, {-1, -1.2, 0}, 0},
      {"COLORRGB low bits of a negative", IndexFn_COLORRGB, {-1.6, 0, 0}, 255},
      {"T0TOTIME", IndexFn_T0TOTIME, {3661}, 10101},
      {"TIMETOT0", IndexFn_TIMETOT0, {10101}, 3661},
      {"IF true", IndexFn_IF, {1, 2, 3}, 2},
      {"IF false", IndexFn_IF, {0, 2, 3}, 3},
      {"IF not a number", IndexFn_IF, {std::nan(""), 2, 3}, 3},
  };
  // One bar is enough, since these entries work on their arguments alone.
  const std::vector<KLINEREC> bars = {Bar(0, 100, 100)};
  for (const Case& c : cases) {
    Args args;
    for (double v : c.args) args.Number(v);
    CQxIndexCalcContext context = ContextOver(bars, 0);
    // The tolerance covers rounding in results such as the fraction of -2.8.
    EXPECT_NEAR(c.expected, c.entry(&context, args.First()), 1e-12) << c.name;
  }
}

TEST(ScalarFunctions, BarFieldsPositionsAndReferences) {
  // One rising, one falling and one flat bar. Their closes read 10.5, 9.9 and 10, all different,
  // so a reference shows which bar it reached.
  const std::vector<KLINEREC> bars = {
      Bar(MakePackedTime(2006, 1, 1, 14, 35), 1050, 1000),
      Bar(MakePackedTime(2006, 1, 2, 9, 5), 990, 1000),
      Bar(MakePackedTime(2006, 1, 3), 1000, 1000),
  };
  struct Case {
    const char* name;
    IndexFunctionProc entry;
    uint32_t bar;
    double expected;
  };
  const Case cases[] = {
      {"CLOSE", IndexFn_CLOSE, 0, 10.5},  {"OPEN", IndexFn_OPEN, 1, 10},
      {"LOW", IndexFn_LOW, 1, 9.9},       {"ISUP", IndexFn_ISUP, 0, 1},
      {"ISDOWN", IndexFn_ISDOWN, 1, 1},   {"ISEQUAL", IndexFn_ISEQUAL, 2, 1},
      {"ISUP flat", IndexFn_ISUP, 2, 0},  {"BARPOS", IndexFn_BARPOS, 1, 2},
      {"BARSTATUS first", IndexFn_BARSTATUS, 0, 1},
      {"BARSTATUS middle", IndexFn_BARSTATUS, 1, 0},
      {"BARSTATUS last", IndexFn_BARSTATUS, 2, 2},
      {"ISLASTBAR", IndexFn_ISLASTBAR, 2, 1},
      {"DATACOUNT", IndexFn_DATACOUNT, 0, 3},
      {"DATE", IndexFn_DATE, 0, 1060101},
      {"TIME", IndexFn_TIME, 0, 143500},
      {"TIME0", IndexFn_TIME0, 0, 14 * 3600 + 35 * 60},
      {"WEEKDAY Sunday", IndexFn_WEEKDAY, 0, 0},
      {"WEEKDAY Tuesday", IndexFn_WEEKDAY, 2, 2},
      {"MINUTE", IndexFn_MINUTE, 1, 5},
      {"YEAR", IndexFn_YEAR, 1, 2006},
  };
  for (const Case& c : cases) {
    CQxIndexCalcContext context = ContextOver(bars, c.bar);
    // These entries ignore their arguments, so null will do. Exact comparison holds because 990 /
    // 100 rounds to the same double as the literal 9.9.
    EXPECT_EQ(c.expected, c.entry(&context, nullptr)) << c.name;
  }

  // A lone bar is both first and last, and the first-bar answer has to win.
  const std::vector<KLINEREC> single = {Bar(0, 1, 1)};
  CQxIndexCalcContext lone = ContextOver(single, 0);
  EXPECT_EQ(1, IndexFn_BARSTATUS(&lone, nullptr));

  struct RefCase {
    const char* name;
    IndexFunctionProc entry;
    uint32_t bar;
    double n;
    double expected;
  };
  // Covers both ends: going back too far stops at bar 0, going forward stops at the last bar, and
  // a negative distance gives 0 without reading a bar.
  const RefCase refs[] = {
      {"REF 1 at bar 0 reads bar 0", IndexFn_REF, 0, 1, 10.5},
      {"REF 1", IndexFn_REF, 2, 1, 9.9},
      {"REF 100 reads bar 0", IndexFn_REF, 2, 100, 10.5},
      {"REF -1", IndexFn_REF, 2, -1, 0},
      {"REF 1.9 truncates", IndexFn_REF, 2, 1.9, 9.9},
      {"REFX 1", IndexFn_REFX, 0, 1, 9.9},
      {"REFX 1 at the last bar", IndexFn_REFX, 2, 1, 10},
      {"REFX -1", IndexFn_REFX, 0, -1, 0},
  };
  for (const RefCase& c : refs) {
    Args args;
    // X is a call, not a number, so its value depends on the bar at which the entry evaluates it.
    args.Call(IndexFn_CLOSE).Number(c.n);
    CQxIndexCalcContext context = ContextOver(bars, c.bar);
    EXPECT_EQ(c.expected, c.entry(&context, args.First())) << c.name;
    EXPECT_EQ(c.bar, context.current) << c.name;  // the caller's context is left alone
  }
}

TEST(ScalarFunctions, InstrumentTests) {
  struct PeriodCase {
    int kind, period;
    double expected;
  };
  // Each row is kind, period, result. Kinds 0, 2, 4 and 12 have no case and give 50; {6, 3} has a
  // known kind but no case for its period and gives 11.
  const PeriodCase periods[] = {
      {1, 7, 0},  {3, 1, 12},  {5, 1, 13},  {5, 30, 16}, {5, 60, 17}, {6, 1, 1},
      {6, 60, 5}, {6, 3, 11},  {7, 1, 6},   {7, 2, 10},  {8, 1, 7},   {9, 1, 8},
      {10, 1, 10}, {11, 1, 9}, {0, 1, 50},  {2, 1, 50},  {4, 1, 50},  {12, 1, 50},
  };
  for (const PeriodCase& c : periods) {
    EXPECT_EQ(c.expected, FormulaDataPeriod(c.kind, c.period)) << c.kind << "/" << c.period;
  }

  struct TypeCase {
    int market, type;
    double expected;
  };
  // Markets 0 and 1 depend on the type, so {1, 0} and {1, 2} differ; market 2 takes the default.
  const TypeCase types[] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 1}, {3, 0, 7}, {4, 0, 6}, {2, 0, 5}};
  for (const TypeCase& c : types) {
    EXPECT_EQ(c.expected, FormulaStkType(c.market, c.type)) << c.market << "/" << c.type;
  }

  struct CodeCase {
    const char* code;
    const char* text;
    double expected;
  };
  // In turn: the code ends after the text, goes on with a digit, goes on with a letter, is shorter
  // than the text, and differs in case.
  const CodeCase codes[] = {
      {"cu", "cu", 1}, {"cu1009", "cu", 1}, {"cux", "cu", 0}, {"c", "cu", 0}, {"CU9", "cu", 0},
  };
  const std::vector<KLINEREC> bars = {Bar(0, 1, 1)};
  for (const CodeCase& c : codes) {
    Args args;
    args.Text(c.text);
    CQxIndexCalcContext context = ContextOver(bars, 0);
    // Copies at most one byte less than the array, so the zero set by ContextOver still ends the
    // code.
    std::strncpy(context.code, c.code, sizeof context.code - 1);
    EXPECT_EQ(c.expected, IndexFn_ISCONTRACT(&context, args.First())) << c.code;
  }
  Args notText;
  notText.Pair();
  CQxIndexCalcContext context = ContextOver(bars, 0);
  // This code would match the text cu, so the zeros below come from the kind of argument and not
  // from the code.
  std::strcpy(context.code, "cu");
  EXPECT_EQ(0, IndexFn_ISCONTRACT(&context, notText.First()));
  Args number;
  number.Number(1);
  EXPECT_EQ(0, IndexFn_ISCONTRACT(&context, number.First()));
  // No instrument record: nothing to return.
  EXPECT_EQ(0, IndexFn_STKTYPE(&context, nullptr));
  // The context does have a bar, so this 0 comes from the missing instrument.
  EXPECT_EQ(0, IndexFn_AMOUNT(&context, nullptr));
}

}  // namespace
