#include "client/formula/evaluator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "client/formula/agent_seam.h"
#include "client/formula/expression_compiler.h"
#include "client/formula/formula_test_support.h"
#include "client/formula/indicator_def.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

// A stand-in built-in: records its first argument (or the bar when it has none) and returns it,
// or g_answer when that is set.
std::vector<double> g_seen;
double g_answer = 0;
bool g_useAnswer = false;
double Probe(CQxIndexCalcContext* context, CQxIndexFunctionParam* first) {
  double v = first ? EvaluateExpression(first, context) : context->current;
  g_seen.push_back(v);
  return g_useAnswer ? g_answer : v;
}

// Rebinds every call of e (and of its arguments) to Probe.
void BindProbe(CQxIndexExpression* e) {
  for (CQxIndexExpressionFunction* c = e->calls; c; c = c->next) {
    c->function = Probe;
    for (CQxIndexFunctionParam* a = c->args; a; a = a->next) BindProbe(a);
  }
}

std::vector<KLINEREC> Bars(const std::vector<int>& closes, const std::vector<int>& opens = {}) {
  std::vector<KLINEREC> bars(closes.size());
  for (size_t i = 0; i < closes.size(); ++i) {
    memset(&bars[i], 0, sizeof bars[i]);
    bars[i].time = 1000 + static_cast<uint32_t>(i) * 10;
    bars[i].close = closes[i];
    bars[i].open = opens.empty() ? closes[i] : opens[i];
  }
  return bars;
}

TEST(Evaluator, OperatorResultsOrderAndShortCircuits) {
  struct Case {
    const char* text;
    double value;
    std::vector<double> calls;  // probe arguments in the order the probes ran
  } cases[] = {
      {"ABS(1)+ABS(2)*ABS(3)", 7, {2, 3, 1}},
      {"ABS(6)/ABS(3)", 2, {3, 6}},
      {"ABS(10)/ABS(0)", 0, {0}},
      {"0/0", 0, {}},
      {"0 AND ABS(1)", 0, {}},
      {"1 OR ABS(1)", 1, {}},
      {"ABS(2) AND ABS(3)", 1, {2, 3}},
      {"ABS(0) OR ABS(0)", 0, {0, 0}},
      {"2<3", 1, {}},  {"3<=3", 1, {}}, {"2>3", 0, {}}, {"3>=4", 0, {}},
      {"3=3", 1, {}},  {"3<>3", 0, {}}, {"-2*3", -6, {}}, {"7-2-1", 4, {}},
      {"ABS(ABS(4))", 4, {4, 4}},
  };
  for (const Case& c : cases) {
    CQxIndex ind;
    CQxIndexExpression e;
    bool full = false;
    ASSERT_GT(ind.CompileExpression(c.text, &e, true, &full), 0) << c.text;
    BindProbe(&e);
    CQxIndexCalcContext ctx{};
    ctx.indicator = &ind;
    g_seen.clear();
    g_useAnswer = false;
    EXPECT_EQ(EvaluateExpression(&e, &ctx), c.value) << c.text;
    EXPECT_EQ(g_seen, c.calls) << c.text;
  }
}

TEST(Evaluator, FindBarAtOrBefore) {
  std::vector<KLINEREC> bars = Bars({1, 1, 1, 1});  // times 1000, 1010, 1020, 1030
  struct Case {
    uint32_t count, time;
    int expect;
  } cases[] = {{0, 1000, -1}, {4, 999, -1},  {4, 1000, 0}, {4, 1015, 1},
               {4, 1020, 2},  {4, 1030, 3},  {4, 5000, 3}, {1, 1000, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(FindBarAtOrBefore(bars.data(), c.count, c.time), c.expect) << c.time;
}

// A seam serving one series for agent 7.
struct OneSeries : DataAgentSeam {
  std::vector<KLINEREC> bars;
  int Open(const STKPTR&, int, int, HWND, int) override { return 7; }
  void Release(int, HWND, int) override {}
  const KLINEREC* GetSeries(int agent, uint32_t* count) override {
    *count = agent == 7 ? static_cast<uint32_t>(bars.size()) : 0;
    return agent == 7 ? bars.data() : nullptr;
  }
};

TEST(Evaluator, QuotedReferenceReadsBarAtOrBeforeCurrentTime) {
  OneSeries seam;
  SetDataAgentSeam(&seam);
  std::vector<KLINEREC> own = Bars({1, 2, 3});  // times 1000, 1010, 1020
  struct Case {
    uint32_t firstTime;
    int agent;
    bool function;
    uint32_t current;
    double expect;  // Probe without argument returns the referenced bar index
  } cases[] = {
      {1000, 7, true, 0, 0},    // starts exactly at the current time: its first bar
      {1001, 7, true, 0, 0},    // starts later: nothing (0)
      {1001, 7, true, 2, 1},    // 1020 falls after its bar at 1011
      {1000, -1, true, 2, 0},   // no agent
      {1000, 7, false, 2, 0},   // no data function
      {1000, 3, true, 2, 0},    // an agent without series
  };
  for (const Case& c : cases) {
    seam.bars = Bars({5, 6, 7});
    for (size_t i = 0; i < seam.bars.size(); ++i)
      seam.bars[i].time = c.firstTime + static_cast<uint32_t>(i) * 10;
    CQxIndexRefother ref;
    ref.agent = c.agent;
    ref.dataFunction = c.function ? Probe : nullptr;
    strcpy(ref.code, "CU1905");
    CQxIndexCalcContext ctx{};
    ctx.bars = own.data();
    ctx.barCount = 3;
    ctx.current = c.current;
    g_useAnswer = false;
    EXPECT_EQ(RefotherValue(&ref, &ctx), c.expect) << c.firstTime << " " << c.current;
    ref.agent = -1;  // nothing to release
  }
  SetDataAgentSeam(nullptr);
}

struct CalcFixture {
  CQxIndex ind;
  STKINFO info{};
  CalcFixture(const char* formula) {
    info.priceDivisor = 1;
    EXPECT_TRUE(ind.Compile(formula, true)) << ind.errorText;
    for (CQxIndexVariable* v = ind.outputs; v; v = v->next)
      if (v->expression) BindProbe(v->expression);
  }
  void Run(const std::vector<KLINEREC>& bars, bool incremental) {
    g_seen.clear();
    CalculateIndicator(&ind, nullptr, "CU1905", 7, 1, &info, bars.data(),
                       static_cast<uint32_t>(bars.size()), true, incremental);
  }
};

TEST(Calculation, IncrementalPassRecomputesFromTwoBarsBeforeTheEnd) {
  struct Case {
    uint32_t before, after;
    std::vector<double> bars;  // bars the second pass computes
  } cases[] = {{5, 7, {3, 4, 5, 6}}, {2, 4, {0, 1, 2, 3}}, {1, 3, {0, 1, 2}}, {5, 5, {3, 4}}};
  for (const Case& c : cases) {
    CalcFixture f("X:CLOSE");
    std::vector<KLINEREC> bars = Bars(std::vector<int>(c.after, 1));
    f.Run(std::vector<KLINEREC>(bars.begin(), bars.begin() + c.before), false);
    f.Run(bars, true);
    EXPECT_EQ(g_seen, c.bars) << c.before;
    EXPECT_EQ(f.ind.computedCount, c.after);
  }
}

TEST(Calculation, GrowingArraysKeepEarlierValuesAndFullRecalcSkipsIncremental) {
  CalcFixture f("X:CLOSE");
  std::vector<KLINEREC> bars = Bars(std::vector<int>(2049, 1));
  g_useAnswer = false;
  f.Run(std::vector<KLINEREC>(bars.begin(), bars.begin() + 2048), false);
  g_useAnswer = true;
  g_answer = -1;
  f.Run(bars, true);
  const CQxIndexVariable* x = f.ind.outputs;
  EXPECT_EQ(x->GetValue(0), 0);
  EXPECT_EQ(x->GetValue(2045), 2045);
  EXPECT_EQ(x->GetValue(2046), -1);
  EXPECT_EQ(x->GetValue(2048), -1);

  f.ind.flags |= kIndexFullRecalc;
  g_answer = -2;
  f.Run(bars, true);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(x->GetValue(2048), -1);
  f.Run(bars, false);
  EXPECT_EQ(x->GetValue(0), -2);
  g_useAnswer = false;

  // Without an instrument nothing is calculated.
  CalculateIndicator(&f.ind, nullptr, "", 7, 1, nullptr, bars.data(), 10, true, false);
  EXPECT_EQ(f.ind.computedCount, 0u);
}

TEST(Calculation, OutputsReadEarlierOutputsAndTheirOwnPreviousBars) {
  // Y reads X at the same bar; Z reads its own array: earlier bars of this pass, and at the
  // current bar what the previous pass left there.
  CalcFixture f("X:CLOSE;Y:X*10;Z:Z+1");
  std::vector<KLINEREC> bars = Bars({1, 1, 1});
  f.Run(bars, false);
  const CQxIndexVariable* y = f.ind.GetOutput(1);
  const CQxIndexVariable* z = f.ind.GetOutput(2);
  EXPECT_EQ(y->GetValue(2), 20);
  EXPECT_EQ(z->GetValue(2), 1);
  f.Run(bars, false);
  EXPECT_EQ(z->GetValue(2), 2);
}

TEST(Calculation, TowerStates) {
  CalcFixture f("X:1,TOWERSTICK");
  std::vector<KLINEREC> bars = Bars({10, 12, 11, 9, 13}, {9, 11, 12, 10, 12});
  f.Run(bars, false);
  auto* rec = static_cast<const IndexTowerRecord*>(f.ind.outputs->values);
  const int states[] = {1, 1, 2, 3, 6};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(rec[i].state, states[i]) << i;
  EXPECT_EQ(rec[4].upTop, 13);
  EXPECT_EQ(rec[4].upBottom, 11);
  EXPECT_EQ(rec[4].downBottom, 11);
  EXPECT_EQ(rec[4].downTop, 9);
  // An incremental pass reruns the machine over the bars before and leaves them untouched.
  std::vector<IndexTowerRecord> full(rec, rec + 5);
  f.Run(bars, true);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(memcmp(&rec[i], &full[i], sizeof full[i]), 0) << i;
}

}  // namespace

namespace {

// An incremental pass after each appended bar equals a full pass over the same bars, for
// formulas without self-reference, full-recalculation functions or quoted references.
TEST(Calculation, IncrementalPassesAfterEachBarEqualAFullPass) {
  struct Case {
    const char* formula;
    bool integral;  // integer-valued outputs compare exactly
  } cases[] = {
      {"A:SUM(C,3)+HHV(H,4);B:LLV(L,6)-COUNT(C>O,5);D:CROSS(C,O)", true},
      {"M:MA(C,5);S:STD(C,4);W:(C-MA(C,10))/MA(C,20)", false},
  };
  std::vector<KLINEREC> bars;
  uint32_t seed = 12345;
  for (int i = 0; i < 120; ++i) {
    seed = seed * 1103515245 + 12345;
    int c = 1000 + static_cast<int>((seed >> 16) % 200);
    KLINEREC b{};
    b.time = 5000 + static_cast<uint32_t>(i);
    b.close = c;
    b.open = c - 50 + static_cast<int>((seed >> 8) % 100);
    b.high = (b.close > b.open ? b.close : b.open) + 7;
    b.low = (b.close < b.open ? b.close : b.open) - 5;
    bars.push_back(b);
  }
  STKINFO info{};
  info.priceDivisor = 1;
  for (const Case& c : cases) {
    CQxIndex inc, full;
    ASSERT_TRUE(inc.Compile(c.formula, true)) << c.formula;
    ASSERT_TRUE(full.Compile(c.formula, true)) << c.formula;
    for (uint32_t n = 1; n <= bars.size(); ++n)
      CalculateIndicator(&inc, nullptr, "X", 7, 1, &info, bars.data(), n, false, n > 1);
    CalculateIndicator(&full, nullptr, "X", 7, 1, &info, bars.data(),
                       static_cast<uint32_t>(bars.size()), false, false);
    ASSERT_NE(full.outputs->GetValue(static_cast<uint32_t>(bars.size()) - 1), 0) << c.formula;
    int k = 0;
    for (CQxIndexVariable *a = inc.outputs, *b = full.outputs; a && b; a = a->next, b = b->next, ++k)
      for (uint32_t i = 0; i < bars.size(); ++i) {
        double x = a->GetValue(i), y = b->GetValue(i);
        if (c.integral)
          EXPECT_EQ(x, y) << c.formula << " output " << k << " bar " << i;
        else
          EXPECT_NEAR(x, y, 1e-12 * (y < 0 ? -y : y) + 1e-300) << c.formula << " output " << k
                                                               << " bar " << i;
      }
  }
}

}  // namespace

namespace {

struct RecordingSeam : DataAgentSeam {
  std::vector<std::string> log;
  int Open(const STKPTR&, int kind, int period, HWND, int) override {
    log.push_back("open " + std::to_string(kind) + "/" + std::to_string(period));
    return 9;
  }
  void Release(int agent, HWND, int) override { log.push_back("release " + std::to_string(agent)); }
  const KLINEREC* GetSeries(int, uint32_t* count) override {
    *count = 0;
    return nullptr;
  }
};

TEST(Calculation, OpeningReferencesWalksLastFirstAndReleasesOldAgents) {
  RecordingSeam seam;
  SetDataAgentSeam(&seam);
  {
    auto* unknown = new CQxIndexRefother;  // first in the chain, handled last
    strcpy(unknown->code, "NOSUCH");
    unknown->agent = 4;
    auto* empty = new CQxIndexRefother;  // an empty code only releases
    empty->agent = 5;
    unknown->next = empty;
    CQxIndexExpression e;
    e.references = unknown;
    RefotherOpenData(e.references, nullptr, 7, 1);
    EXPECT_EQ(seam.log, (std::vector<std::string>{"release 5", "release 4"}));
    EXPECT_EQ(unknown->agent, -1);
    EXPECT_FALSE(unknown->instrument.IsValid());
    EXPECT_EQ(Val(unknown->instrument.code), 0xFFFF);
    unknown->agent = 8;  // destroying the expression releases what its references hold
    seam.log.clear();
  }
  EXPECT_EQ(seam.log, (std::vector<std::string>{"release 8"}));
  SetDataAgentSeam(nullptr);
}

// One rule for a value that is not a number (ASIN(2) here) in every truth test: it is false,
// and it compares neither equal nor unequal to anything. Closes 1, 2, 3; the value at bar 2.
TEST(Evaluator, NotANumberIsFalseInEveryTruthTest) {
  const struct {
    const char* formula;
    double expect;
  } cases[] = {
      {"A:ASIN(2) AND 1;", 0},        {"A:1 AND ASIN(2);", 0},
      {"A:ASIN(2) OR 0;", 0},         {"A:ASIN(2) OR 1;", 1},
      {"A:0 OR ASIN(2);", 0},         {"A:NOT(ASIN(2));", 1},
      {"A:ASIN(2)=ASIN(2);", 0},      {"A:ASIN(2)<>1;", 0},
      {"A:ASIN(2)<>ASIN(2);", 0},     {"A:ASIN(2)<1;", 0},
      {"A:ASIN(2)>1;", 0},            {"A:ASIN(2)<=1;", 0},
      {"A:ASIN(2)>=1;", 0},           {"A:IF(ASIN(2),1,2);", 2},
      {"A:IFELSE(ASIN(2),1,2);", 2},  {"A:COUNT(ASIN(2),3);", 0},
      {"A:BARSLAST(ASIN(2));", 2},    {"A:BARSSINCE(ASIN(2));", 0},
      {"A:VALUEWHEN(ASIN(2),C);", 0}, {"A:FILTER(ASIN(2),1);", 0},
      {"A:BACKSET(ASIN(2),2);", 0},   {"A:BETWEEN(ASIN(2),0,1);", 0},
      {"A:RANGE(ASIN(2),0,1);", 0},   {"A:CROSS(ASIN(2),0);", 0},
      {"A:LONGCROSS(C,IF(BARPOS=1,ASIN(2),2),2);", 0},
      // An earlier pair with such a value is passed over like an equal one.
      {"A:CROSS(C,IF(BARPOS=2,ASIN(2),2));", 1},
  };
  for (const auto& c : cases) {
    formula_testing::FormulaRun run(c.formula);
    const formula_testing::Series full = run.Full(formula_testing::MakeBars({1, 2, 3}));
    ASSERT_EQ(full.size(), 3u) << c.formula;
    EXPECT_EQ(full[2], c.expect) << c.formula;
  }
}

// The serial is unsigned: past its largest value it wraps to 1 (never 0), and passes on either
// side of the wrap give the same values.
TEST(Evaluator, ContextSerialWrapsInsteadOfOverflowing) {
  static_assert(std::is_unsigned_v<decltype(CQxIndexCalcContext::serial)>);
  korlan::testing::SetCalcSerial(0xFFFFFFFEu);
  EXPECT_EQ(NextCalcSerial(), 0xFFFFFFFFu);
  EXPECT_EQ(NextCalcSerial(), 1u);
  formula_testing::FormulaRun run("A:MA(C,2)+EMA(C,3);");
  const auto bars = formula_testing::MakeBars({4, 8, 6, 2});
  korlan::testing::SetCalcSerial(0xFFFFFFFDu);
  const formula_testing::Series across = run.Full(bars);
  EXPECT_EQ(across, run.Full(bars));
  EXPECT_EQ(across, (formula_testing::Series{8, 12, 13, 8}));
}

}  // namespace
