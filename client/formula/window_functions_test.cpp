#include "client/formula/window_functions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "client/formula/builtin_table.h"

namespace {

using Series = std::vector<double>;

double ReadSeries(const void* self, uint32_t bar) {
  return (*static_cast<const Series*>(self))[bar];
}

WindowArg ArgOf(const Series& s) { return WindowArg{&ReadSeries, &s}; }

uint32_t g_serial = 1000;

// One pass over bars first .. end-1 with one serial, as the evaluator runs it (state kept).
template <typename F>
Series Pass(uint32_t count, F&& f, uint32_t first = 0) {
  const uint32_t serial = ++g_serial;
  Series out;
  for (uint32_t bar = first; bar < count; ++bar) {
    out.push_back(f(WindowCall{&out, serial, bar, count}));
  }
  return out;
}

// Every bar in a pass of its own: always the full computation.
template <typename F>
Series Scratch(uint32_t count, F&& f) {
  Series out;
  for (uint32_t bar = 0; bar < count; ++bar) {
    out.push_back(f(WindowCall{&out, ++g_serial, bar, count}));
  }
  return out;
}

void ExpectSeriesNear(const Series& expected, const Series& actual, const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    const double tolerance = 1e-12 * std::max(1.0, std::fabs(expected[i]));
    EXPECT_NEAR(expected[i], actual[i], tolerance) << what << " at bar " << i;
  }
}

struct WindowCase {
  const char* name;
  WindowKind kind;
  Series x;
  double n;
  Series expected;
};

const double kNaN = std::nan("");

TEST(WindowFunctions, TableOfDefinitions) {
  const Series one_to_eight = {1, 2, 3, 4, 5, 6, 7, 8};
  const Series powers = {1, 2, 4, 8};
  const Series digits = {3, 1, 4, 1, 5, 9, 2, 6};
  const WindowCase cases[] = {
      {"MA 5 grows from one bar", WindowKind::kMa, one_to_eight, 5, {1, 1.5, 2, 2.5, 3, 4, 5, 6}},
      {"MA 2.9 is MA 2", WindowKind::kMa, {2, 4, 6, 8}, 2.9, {2, 3, 5, 7}},
      {"MA -1 is 0", WindowKind::kMa, {2, 4, 6}, -1, {0, 0, 0}},
      {"MA NaN length is 0", WindowKind::kMa, {2, 4, 6}, kNaN, {0, 0, 0}},
      {"MA 0 from bar 0", WindowKind::kMa, {3, 1, 4, 1, 5}, 0, {3, 2, 8.0 / 3, 2.25, 2.8}},
      {"MA 10 longer than series", WindowKind::kMa, {2, 4, 6}, 10, {2, 3, 4}},
      {"SUM 0 from bar 0", WindowKind::kSum, {3, 1, 4, 1, 5}, 0, {3, 4, 8, 9, 14}},
      {"SUM 2", WindowKind::kSum, {3, 1, 4, 1, 5}, 2, {3, 4, 5, 5, 6}},
      {"COUNT 3 counts nonzero", WindowKind::kCount, {1, 0, 2, 0, 0, 3, kNaN}, 3,
       {1, 1, 2, 1, 1, 1, 1}},
      {"COUNT 0", WindowKind::kCount, {1, 0, 2, 0}, 0, {1, 1, 2, 2}},
      {"HHV 3", WindowKind::kHhv, digits, 3, {3, 3, 4, 4, 5, 9, 9, 9}},
      {"HHV 0", WindowKind::kHhv, digits, 0, {3, 3, 4, 4, 5, 9, 9, 9}},
      {"LLV 3", WindowKind::kLlv, digits, 3, {3, 1, 1, 1, 1, 1, 2, 2}},
      {"LLV 0", WindowKind::kLlv, digits, 0, {3, 1, 1, 1, 1, 1, 1, 1}},
      {"WMA 3", WindowKind::kWma, {1, 2, 3, 4}, 3, {1, 5.0 / 3, 14.0 / 6, 20.0 / 6}},
      {"WMA 0", WindowKind::kWma, {1, 2, 3, 4}, 0, {1, 5.0 / 3, 14.0 / 6, 30.0 / 10}},
      {"VAR 3", WindowKind::kVar, powers, 3, {0, 0.5, 14.0 / 6, 56.0 / 6}},
      {"VAR 0", WindowKind::kVar, powers, 0, {0, 0.5, 14.0 / 6, 115.0 / 12}},
      {"VAR 1", WindowKind::kVar, powers, 1, {0, 0, 0, 0}},
      {"VARP 3", WindowKind::kVarp, powers, 3, {0, 0.25, 14.0 / 9, 56.0 / 9}},
      {"VARP 1", WindowKind::kVarp, powers, 1, {0, 0, 0, 0}},
      {"STD 3", WindowKind::kStd, powers, 3,
       {0, std::sqrt(0.5), std::sqrt(14.0 / 6), std::sqrt(56.0 / 6)}},
      {"STD 1", WindowKind::kStd, powers, 1, {0, 0, 0, 0}},
      {"STDP 3", WindowKind::kStdp, powers, 3,
       {0, 0.5, std::sqrt(14.0 / 9), std::sqrt(56.0 / 9)}},
      {"AVEDEV 3", WindowKind::kAvedev, powers, 3, {0, 0.5, 10.0 / 9, 20.0 / 9}},
      {"DEVSQ 3", WindowKind::kDevsq, powers, 3, {0, 0.5, 42.0 / 9, 168.0 / 9}},
      {"DEVSQ -2", WindowKind::kDevsq, powers, -2, {0, 0, 0, 0}},
  };
  for (const WindowCase& c : cases) {
    const auto f = [&](const WindowCall& call) {
      return WindowFunction(c.kind, call, ArgOf(c.x), c.n);
    };
    const uint32_t count = static_cast<uint32_t>(c.x.size());
    ExpectSeriesNear(c.expected, Pass(count, f), std::string(c.name) + " (pass)");
    ExpectSeriesNear(c.expected, Scratch(count, f), std::string(c.name) + " (scratch)");
    EXPECT_EQ(0, korlan::testing::WindowStateCount(c.kind)) << c.name;
  }
}

// A deterministic integer-valued series, so that running sums stay exact.
Series Noise(uint32_t count) {
  Series s(count);
  uint32_t v = 12345;
  for (auto& x : s) {
    v = v * 1103515245u + 12345u;
    x = static_cast<double>((v >> 16) % 2001) - 1000;
  }
  return s;
}

// Windows around and beyond the rings: a pass with state must give what a fresh computation at
// every bar gives, including the ring wrapping round and windows that never fit.
TEST(WindowFunctions, PassWithStateEqualsFreshComputation) {
  struct Case {
    WindowKind kind;
    uint32_t count;
    double n;
  };
  const Case cases[] = {
      {WindowKind::kSum, 3000, 1000}, {WindowKind::kMa, 3000, 1023},
      {WindowKind::kMa, 2500, 2000},  {WindowKind::kCount, 3000, 1024},
      {WindowKind::kHhv, 3000, 700},  {WindowKind::kLlv, 3000, 0},
      {WindowKind::kWma, 2000, 1000}, {WindowKind::kWma, 2000, 0},
      {WindowKind::kVar, 1200, 300},  {WindowKind::kAvedev, 1200, 0},
      {WindowKind::kStdp, 9000, 0},
  };
  for (const Case& c : cases) {
    const Series x = Noise(c.count);
    const auto f = [&](const WindowCall& call) {
      return WindowFunction(c.kind, call, ArgOf(x), c.n);
    };
    const std::string what =
        "kind " + std::to_string(static_cast<int>(c.kind)) + " n " + std::to_string(c.n);
    const Series fresh = Scratch(c.count, f);
    ExpectSeriesNear(fresh, Pass(c.count, f), what);
    // A pass that starts in the middle begins with one full computation.
    const Series tail(fresh.begin() + c.count / 2, fresh.end());
    ExpectSeriesNear(tail, Pass(c.count, f, c.count / 2), what + " from the middle");
    EXPECT_EQ(0, korlan::testing::WindowStateCount(c.kind)) << what;
  }
}

// HHV and LLV carry the deciding slot from bar to bar instead of rescanning; which of equal
// values (0 and -0) and whether a not-a-number at the window's oldest bar wins must not change.
TEST(WindowFunctions, ExtremesWithStateMatchTheScanBitForBit) {
  const double nan = std::nan("");
  Series x = Noise(400);
  for (uint32_t i = 0; i < x.size(); ++i) {
    if (i % 7 == 3) x[i] = i % 2 ? 0.0 : -0.0;
    if (i % 11 == 5) x[i] = x[i - 1];
    if (i % 37 == 9) x[i] = nan;
  }
  Series nanFirst = x;
  nanFirst[0] = nan;
  for (const Series* s : {&x, &nanFirst}) {
    for (WindowKind kind : {WindowKind::kHhv, WindowKind::kLlv}) {
      for (double n : {1.0, 2.0, 3.0, 5.0, 40.0, 0.0}) {
        const auto f = [&](const WindowCall& call) {
          return WindowFunction(kind, call, ArgOf(*s), n);
        };
        const uint32_t count = static_cast<uint32_t>(s->size());
        const Series fresh = Scratch(count, f);
        const Series pass = Pass(count, f);
        ASSERT_EQ(fresh.size(), pass.size());
        EXPECT_EQ(0, std::memcmp(fresh.data(), pass.data(), fresh.size() * sizeof(double)))
            << "kind " << static_cast<int>(kind) << " n " << n;
      }
    }
  }
}

// The pools' blocks hold the full rings next to the record head on this system's pointer size.
TEST(WindowFunctions, RingsKeepTheirNominalSizes) {
  EXPECT_EQ(WindowRingCapacity(), 1024u);
  EXPECT_EQ(LongWindowRingCapacity(), 8192u);
  EXPECT_EQ(CrossRingCapacity(), 512u);
}

TEST(WindowFunctions, LongWindowsAreExactAverages) {
  Series x(2500);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i);
  const Series ma = Pass(2500, [&](const WindowCall& call) {
    return WindowFunction(WindowKind::kMa, call, ArgOf(x), 2000);
  });
  EXPECT_EQ(5.0, ma[10]);        // bars 0..10
  EXPECT_EQ(999.5, ma[1999]);    // bars 0..1999
  EXPECT_EQ(1499.5, ma[2499]);   // bars 500..2499
  // The weight total of a long WMA needs more than 32 bits.
  Series ones(70000, 1.0);
  const double wma = WindowFunction(WindowKind::kWma, WindowCall{&ones, ++g_serial, 69999, 70000},
                                    ArgOf(ones), 0);
  EXPECT_DOUBLE_EQ(1.0, wma);
}

TEST(WindowFunctions, CallSitesKeepSeparateRecords) {
  const Series x = Noise(200);
  const uint32_t count = 200;
  const Series ma5 = Scratch(count, [&](const WindowCall& call) {
    return WindowFunction(WindowKind::kMa, call, ArgOf(x), 5);
  });
  const Series ma10 = Scratch(count, [&](const WindowCall& call) {
    return WindowFunction(WindowKind::kMa, call, ArgOf(x), 10);
  });
  // Both sites in one pass, and a third that skips every other bar (no consecutive calls).
  const uint32_t serial = ++g_serial;
  int site5 = 0, site10 = 0, sparse = 0;
  for (uint32_t bar = 0; bar < count; ++bar) {
    EXPECT_EQ(ma5[bar], WindowFunction(WindowKind::kMa, {&site5, serial, bar, count}, ArgOf(x), 5));
    EXPECT_EQ(ma10[bar],
              WindowFunction(WindowKind::kMa, {&site10, serial, bar, count}, ArgOf(x), 10));
    if (bar % 2 == 0) {
      EXPECT_EQ(ma5[bar],
                WindowFunction(WindowKind::kMa, {&sparse, serial, bar, count}, ArgOf(x), 5));
    }
  }
  EXPECT_EQ(1, korlan::testing::WindowStateCount(WindowKind::kMa));  // the sparse site's
  // The next pass flushes it.
  WindowFunction(WindowKind::kMa, {&site5, ++g_serial, count - 1, count}, ArgOf(x), 5);
  EXPECT_EQ(0, korlan::testing::WindowStateCount(WindowKind::kMa));
}

struct CrossCase {
  const char* name;
  Series a;
  Series b;
  double n;  // LONGCROSS only
  Series expected;
};

void RunCrossCases(const CrossCase* cases, size_t count, bool longCross) {
  for (size_t i = 0; i < count; ++i) {
    const CrossCase& c = cases[i];
    const auto f = [&](const WindowCall& call) {
      return longCross ? LongCrossFunction(call, ArgOf(c.a), ArgOf(c.b), c.n)
                       : CrossFunction(call, ArgOf(c.a), ArgOf(c.b));
    };
    const uint32_t bars = static_cast<uint32_t>(c.a.size());
    ExpectSeriesNear(c.expected, Pass(bars, f), std::string(c.name) + " (pass)");
    ExpectSeriesNear(c.expected, Scratch(bars, f), std::string(c.name) + " (scratch)");
    EXPECT_EQ(0, korlan::testing::CrossStateCount(longCross)) << c.name;
  }
}

// A below B, then `equal` bars of A = B, then A above B: the result at each bar.
CrossCase RiseAfterEqualRun(const char* name, int equal, double expectedLast) {
  CrossCase c{name, {0}, {1}, 0, {0}};
  for (int i = 0; i < equal; ++i) {
    c.a.push_back(1);
    c.b.push_back(1);
    c.expected.push_back(0);
  }
  c.a.push_back(2);
  c.b.push_back(1);
  c.expected.push_back(expectedLast);
  return c;
}

TEST(WindowFunctions, CrossTable) {
  const CrossCase cases[] = {
      {"equal bars are skipped", {1, 2, 2, 3}, {2, 2, 2, 2}, 0, {0, 0, 0, 1}},
      {"crossing up and staying", {1, 3, 4, 0, 5}, {2, 2, 2, 2, 2}, 0, {0, 1, 0, 0, 1}},
      {"above before equal run", {3, 2, 3}, {2, 2, 2}, 0, {0, 0, 0}},
      // A pair with a value that is not a number is never unequal: skipped like an equal one.
      {"not a number is passed over", {1, kNaN, 3}, {2, 2, 2}, 0, {0, 0, 1}},
      RiseAfterEqualRun("510 equal bars", 510, 1),
      RiseAfterEqualRun("511 equal bars", 511, 0),
      RiseAfterEqualRun("600 equal bars", 600, 0),
  };
  RunCrossCases(cases, std::size(cases), false);
}

TEST(WindowFunctions, LongCrossTable) {
  const CrossCase cases[] = {
      {"below for 3 bars then above", {0, 0, 0, 2}, {1, 1, 1, 1}, 3, {0, 0, 0, 1}},
      {"equal inside the span", {0, 1, 0, 2}, {1, 1, 1, 1}, 3, {0, 0, 0, 1}},
      {"above inside the span", {0, 2, 0, 2}, {1, 1, 1, 1}, 3, {0, 0, 0, 0}},
      // Chosen: A = B at distance n does not count as below, on every path.
      {"equal at distance n", {1, 0, 0, 2, 0, 0, 0, 2}, {1, 1, 1, 1, 1, 1, 1, 1}, 3,
       {0, 0, 0, 0, 0, 0, 0, 1}},
      {"fewer earlier bars than n", {0, 2}, {1, 1}, 3, {0, 0}},
      // Chosen: n = 0 never crosses.
      {"n 0", {0, 2, 0, 2}, {1, 1, 1, 1}, 0, {0, 0, 0, 0}},
      {"n 1 is a plain cross", {0, 2, 2, 0, 2}, {1, 1, 1, 1, 1}, 1, {0, 1, 0, 0, 1}},
      {"n 2.7 is n 2", {0, 0, 2, 0, 2}, {1, 1, 1, 1, 1}, 2.7, {0, 0, 1, 0, 0}},
  };
  RunCrossCases(cases, std::size(cases), true);

  // A negative N means 511.
  CrossCase c{"negative n", {}, {}, -5, {}};
  for (int i = 0; i < 513; ++i) {
    c.a.push_back(1);
    c.b.push_back(1);
    c.expected.push_back(0);
  }
  c.a[0] = 0;
  c.a[511] = 2;
  c.a[512] = 2;
  c.expected[511] = 1;  // bar 0 lies at distance 511, bars between are equal
  RunCrossCases(&c, 1, true);
}

// The entries read their arguments through the evaluator at the bars they need, keyed by the
// address of the first argument: MA(C,3) and HHV(C,2) over a bar series, in one pass and
// again with a fresh serial per bar.
TEST(WindowFunctions, EntriesOverBars) {
  const int32_t closes[] = {100, 300, 200, 600, 500};
  std::vector<KLINEREC> bars(std::size(closes));
  for (size_t i = 0; i < bars.size(); ++i) {
    std::memset(&bars[i], 0, sizeof bars[i]);
    bars[i].close = closes[i];
  }
  CQxIndexToken close[1] = {};
  close[0].type = kTokCall;
  close[0].index = 0;
  CQxIndexExpressionFunction closeCall;
  closeCall.function = IndexFn_CLOSE;
  struct Case {
    IndexFunctionProc entry;
    double n;
    Series expected;
  };
  const Case cases[] = {
      {IndexFn_MA, 3, {1, 2, 2, 11.0 / 3, 13.0 / 3}},
      {IndexFn_HHV, 2, {1, 3, 3, 6, 6}},
      {IndexFn_SUM, 0, {1, 4, 6, 12, 17}},
  };
  for (const Case& c : cases) {
    CQxIndexToken length[1] = {};
    length[0].type = kTokNumber;
    length[0].number = c.n;
    CQxIndexFunctionParam x, n;
    x.tokens = close;
    x.count = 1;
    x.calls = &closeCall;
    x.next = &n;
    n.tokens = length;
    n.count = 1;
    for (bool fresh : {false, true}) {
      CQxIndexCalcContext context;
      std::memset(&context, 0, sizeof context);
      context.bars = bars.data();
      context.barCount = static_cast<uint32_t>(bars.size());
      context.priceDivisor = 100;
      context.serial = static_cast<int32_t>(++g_serial);
      Series out;
      for (uint32_t bar = 0; bar < context.barCount; ++bar) {
        if (fresh) context.serial = static_cast<int32_t>(++g_serial);
        context.current = bar;
        out.push_back(c.entry(&context, &x));
        EXPECT_EQ(bar, context.current);
      }
      ExpectSeriesNear(c.expected, out, fresh ? "fresh" : "pass");
    }
    x.tokens = n.tokens = nullptr;
    x.calls = nullptr;
  }
}

}  // namespace
