/*
 * Checks the indicator source reader on small texts, then the system store that the build made.
 * The global operator new and delete are replaced by counting ones, so that one test can compare
 * the live blocks before and after a failed read. The GeneratedStoreTest cases run in a temporary
 * installation holding the settings file and the store; there the store is loaded, its indicators
 * are calculated over computed bars, and it is compared with a fresh compile of the sources.
 */
#include "platform/testing/packed_value.h"
#include "tools/index_store_gen/index_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "client/foundation/packed_time.h"
#include "client/foundation/util_data.h"
#include "client/formula/index_store.h"
#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/messagebox.h"
#include "tools/formula_tool/formula_tool_lib.h"

// Live allocations of the test program, to see that a failed source frees what it built.
using kwin::testing::Val;

namespace {
// Constant-initialised, so allocations made by static constructors already find it valid; atomic
// because threads may allocate at the same time.
std::atomic<long> g_liveAllocations{0};
}  // namespace

// Asks malloc for at least one byte, because malloc(0) may return null while operator new must
// not. The default array forms call these operators, so arrays are counted as well.
void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  ++g_liveAllocations;
  return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  void* p = std::malloc(size ? size : 1);
  if (p != nullptr) ++g_liveAllocations;
  return p;
}
// Deleting null is legal and had no allocation, so it must not lower the count.
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  --g_liveAllocations;
  std::free(p);
}
// The sized and nothrow forms forward to the plain one, so a block leaves the count once however
// it is freed.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace {

using kwin::testing::Gbk;

std::string ReadHostFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(IndicatorSource, FaultsNameTheirFileAndLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"group: G\nindicator: A\nflags: system\nformula:\n    X:CLOSE;\n    Y:NOSUCH(1);\n",
       "t.ind:6: indicator A, column 3: "},
      {"group: G\nindicator: A\nformula:\n    X:CLOSE;\n", "t.ind:2: indicator A lacks the system flag"},
      {"group: G\nindicator: A\nflags: system\n", "t.ind:2: indicator A has no formula"},
      {"indicator: A\n", "t.ind:1: indicator before any group"},
      {"group: G\nindicator: A\nparam: N, 5, 1, 3, 1\n", "t.ind:3: parameter needs minimum"},
      {"group: G\nindicator: A\nparam: N, 1, 9, 3, 1\nparam: n, 1, 9, 3, 1\n",
       "t.ind:4: repeated parameter"},
      {"group: G\nindicator: ABCDEFGHIJKLMNOP\n", "t.ind:2: indicator name longer than 15"},
      {"group: G\nindicator: A\nplacement: side\n", "t.ind:3: placement must be"},
      {"group: G\nindicator: A\nflags: system\nformula:\nX:CLOSE;\n", "t.ind:5: unknown key X"},
  };
  for (const Case& c : cases) {
    CQxIndexManager manager;
    std::string error;
    EXPECT_FALSE(kindexgen::ParseIndicatorSource(c.text, "t.ind", &manager, &error)) << c.text;
    // rfind limited to position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// A fault in the middle of an indicator leaves nothing of it behind.
TEST(IndicatorSource, IndicatorBeingReadIsFreedWhenTheSourceFails) {
  for (const char* text : {"group: G\nindicator: A\nflags: system\nparam: N, 5, 1, 3, 1\n",
                           "group: G\nindicator: A\nplacement: side\n",
                           "group: G\nindicator: A\nformula: X\n"}) {
    // manager and error live inside the lambda, so they are destroyed before the count is read and
    // do not show up as a difference.
    auto parse = [text] {
      CQxIndexManager manager;
      std::string error;
      EXPECT_FALSE(kindexgen::ParseIndicatorSource(text, "t.ind", &manager, &error)) << text;
    };
    parse();  // first use may fill caches that stay
    const long before = g_liveAllocations.load();
    parse();
    EXPECT_EQ(g_liveAllocations.load(), before) << text;
  }
}

TEST(IndicatorSource, ReadsEveryFieldAndJoinsBlocksWithCrLf) {
  // Sources are UTF-8; the literals of the expectations are GBK.
  const char* text = reinterpret_cast<const char*>(
      u8"# a comment\n"
      "group: 测试\n"
      "indicator: two\n"
      "description: 说明\n"
      "placement: overlay\n"
      "flags: system own-axis\n"
      "param: N, 1, 50, 5, 1\n"
      "formula:\n"
      "    A:MA(CLOSE,N);\n"
      "      B:A;\n"
      "usage:\n"
      "    第一行\n"
      "\n"
      "    第三行\n");
  CQxIndexManager manager;
  std::string error;
  ASSERT_TRUE(kindexgen::ParseIndicatorSource(text, "t.ind", &manager, &error)) << error;
  // Found although the source says "two": the lookup ignores case.
  const CQxIndex* x = manager.Find("TWO");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(Gbk(manager.first->name), Gbk("测试"));
  EXPECT_EQ(Gbk(x->description), Gbk("说明"));
  EXPECT_EQ(x->flags & (kIndexPlacementMask | kIndexSystem | kIndexOwnAxis),
            1u | kIndexSystem | kIndexOwnAxis);
  ASSERT_EQ(x->paramCount, 1u);
  EXPECT_EQ(Val(x->params[0].value), 5.0);
  // The common 4 spaces are gone, B keeps its 2 extra ones, and no line end follows the last line.
  EXPECT_STREQ(x->formula, "A:MA(CLOSE,N);\r\n  B:A;");
  EXPECT_EQ(Gbk(x->usage), Gbk("第一行\r\n\r\n第三行"));
}

// The store the build generated, loaded the way the terminal loads it, and every indicator in
// it evaluated over a generated series.
class GeneratedStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the first ASSERT: TearDown runs even after a failing SetUp and copies it back
    // into the global that other tests share.
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", ReadHostFile(KORLAN_SETTING_INI)));
    const std::string store = ReadHostFile(KORLAN_SYSTEM_STORE);
    // ReadHostFile does not report a missing file but returns an empty string, so this is the
    // check for it.
    ASSERT_FALSE(store.empty());
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/QxIndexS.dat", store));
  }
  void TearDown() override { std::memcpy(UserPath, savedUserPath_, sizeof UserPath); }

  kwin::testing::TempTree tree;

 private:
  char savedUserPath_[sizeof UserPath] = {};
};

// Computes n repeatable bars with prices in thousandths, matching the CSV divisor that Calculate
// uses. Bar 0 has mid 100, open 98500, close 101500, high 101500 + 700 = 102200 and low 98500 -
// 1100 = 97400. High and low stand 300 to 1100 units outside the body, so no bar has a zero range
// for an indicator to divide by.
std::vector<KLINEREC> GeneratedBars(uint32_t n) {
  std::vector<KLINEREC> bars(n);
  PackedTime t = MakePackedTime(2020, 1, 1, 0, 0);
  for (uint32_t i = 0; i < n; ++i) {
    const double mid = 100 + 0.05 * i + 8 * std::sin(i * 0.13) + 3 * std::sin(i * 0.71);
    KLINEREC& b = bars[i];
    b.time = t + i;  // any increasing times will do
    b.open = static_cast<int32_t>((mid - 1.5 * std::cos(i * 1.3)) * 1000);
    b.close = static_cast<int32_t>((mid + 1.5 * std::cos(i * 1.3)) * 1000);
    b.high = std::max(b.open, b.close) + static_cast<int32_t>(700 + 400 * std::sin(i * 0.37));
    b.low = std::min(b.open, b.close) - static_cast<int32_t>(700 + 400 * std::cos(i * 0.29));
    b.volume = 1000 + 400 * std::sin(i * 0.21) + (i % 7) * 50;
    b.amount = static_cast<float>(b.volume * mid);
  }
  return bars;
}

TEST_F(GeneratedStoreTest, EveryShippedIndicatorLoadsAndEvaluates) {
  kwin::testing::MessageBoxRecorder boxes;
  CQxIndexManager store;
  store.Load();  // no user store yet: false, but silent
  EXPECT_TRUE(boxes.Boxes().empty());

  // placement is the value under kIndexPlacementMask: 0 own, 1 overlay, 2 main.
  struct Expected {
    const char* name;
    uint32_t placement;
  } expected[] = {{"K", 2},    {"BAR", 2},  {"TWR", 2},    {"MA", 1},   {"EMA", 1},
                  {"BOLL", 1}, {"SAR", 1},  {"VOL", 0},    {"AMOUNT", 0}, {"OBV", 0},
                  {"MACD", 0}, {"DMA", 0},  {"DMI", 0},    {"RSI", 0},  {"KDJ", 0},
                  {"CCI", 0},  {"WR", 0},   {"BIAS", 0}};
  for (const Expected& e : expected) {
    const CQxIndex* x = store.Find(e.name);
    ASSERT_NE(x, nullptr) << e.name;
    EXPECT_EQ(x->flags & kIndexPlacementMask, e.placement) << e.name;
    EXPECT_NE(x->flags & kIndexSystem, 0u) << e.name;
    EXPECT_TRUE(x->description[0] && x->usage && x->usage[0]) << e.name;
  }

  const std::vector<KLINEREC> bars = GeneratedBars(400);
  const uint32_t n = static_cast<uint32_t>(bars.size());
  int evaluated = 0;
  for (const CQxIndexGroup* g = store.first; g; g = g->next) {
    // evaluated is raised in the loop header, so the continue for full-recalculation indicators
    // counts them too.
    for (const CQxIndex* stored = g->first; stored; stored = stored->next, ++evaluated) {
      // Calculate writes into the indicator, so it works on a copy and the store stays as loaded.
      CQxIndex x;
      ASSERT_TRUE(store.CopyByName(stored->name, &x));
      ASSERT_EQ(x.errorText[0], 0) << stored->name << ": " << Gbk(x.errorText);
      ASSERT_NE(x.outputs, nullptr) << stored->name;
      kformula_tool::Calculate(&x, bars.data(), n, false);
      EXPECT_EQ(x.computedCount, n) << stored->name;
      // The kind is tested in the loop condition, so outputs that hold no doubles are passed over
      // without a GetValue call.
      for (const CQxIndexVariable* v = x.outputs; v; v = v->next)
        for (uint32_t i = 0; CQxIndexVariable::HoldsDoubles(v->kind) && i < n; ++i)
          ASSERT_TRUE(std::isfinite(v->GetValue(i))) << stored->name << "." << v->name << " @" << i;
      // A full pass over all but the last bar and an incremental one over the rest end where
      // the full pass ended (full-recalculation indicators have no incremental pass).
      if (x.flags & kIndexFullRecalc) continue;
      CQxIndex y;
      ASSERT_TRUE(store.CopyByName(stored->name, &y));
      // The full pass covers bars 0 to 398; the incremental one then adds bar 399.
      kformula_tool::Calculate(&y, bars.data(), n - 1, false);
      kformula_tool::Calculate(&y, bars.data(), n, true);
      EXPECT_EQ(y.computedCount, n) << stored->name;
      // Compares the added bar and the two before it, 397 to 399. The tolerance grows with the
      // value: about 1e-7 at 100, 1e-9 near zero.
      for (const CQxIndexVariable *v = x.outputs, *w = y.outputs; v && w; v = v->next, w = w->next)
        for (uint32_t i = n - 3; CQxIndexVariable::HoldsDoubles(v->kind) && i < n; ++i)
          EXPECT_NEAR(w->GetValue(i), v->GetValue(i), 1e-9 * (1 + std::fabs(v->GetValue(i))))
              << stored->name << "." << v->name << " @" << i;
    }
  }
  EXPECT_GE(evaluated, static_cast<int>(sizeof expected / sizeof expected[0]));

  // The volumes' outputs show no decimals; the price outputs name no precision, so the titles
  // give them the instrument's decimals.
  const struct {
    const char* name;
    int precision;
  } precisions[] = {{"VOL", 0}, {"AMOUNT", 0}, {"OBV", 0}, {"MA", 4}, {"MACD", 4}};
  for (const auto& p : precisions) {
    CQxIndex x;
    ASSERT_TRUE(store.CopyByName(p.name, &x));
    for (const CQxIndexVariable* v = x.outputs; v; v = v->next)
      EXPECT_EQ(v->precision, p.precision) << p.name << "." << v->name;
  }

  // Spot checks against the definitions.
  CQxIndex ma;
  ASSERT_TRUE(store.CopyByName("ma", &ma));
  kformula_tool::Calculate(&ma, bars.data(), n, false);
  // The mean of the closes of bars 395 to 399, worked out without the formula engine.
  double sum = 0;
  for (uint32_t i = n - 5; i < n; ++i) sum += bars[i].close / 1000.0;
  EXPECT_NEAR(ma.GetOutput(0)->GetValue(n - 1), sum / 5, 1e-9);

  CQxIndex k;
  ASSERT_TRUE(store.CopyByName("K", &k));
  kformula_tool::Calculate(&k, bars.data(), n, false);
  // Must hold before the memcmp, which reads the values as n whole KLINEREC records and expects
  // them to equal the bars byte for byte.
  ASSERT_EQ(k.GetOutput(0)->kind, kPlotKStick);
  EXPECT_EQ(std::memcmp(k.GetOutput(0)->values, bars.data(), n * sizeof(KLINEREC)), 0);

  CQxIndex rsi;
  ASSERT_TRUE(store.CopyByName("RSI", &rsi));
  ASSERT_EQ(rsi.refLineCount, 2u);
  EXPECT_EQ(rsi.refLines[0].value, 30);
  EXPECT_EQ(rsi.refLines[1].value, 70);

  CQxIndex bias;
  ASSERT_TRUE(store.CopyByName("BIAS", &bias));
  kformula_tool::Calculate(&bias, bars.data(), n, false);
  // The expected value is the distance of the last close from its 6-bar mean in percent: a close
  // of 105 over a mean of 100 gives 5.
  sum = 0;
  for (uint32_t i = n - 6; i < n; ++i) sum += bars[i].close / 1000.0;
  EXPECT_NEAR(bias.GetOutput(0)->GetValue(n - 1), (bars[n - 1].close / 1000.0 - sum / 6) / (sum / 6) * 100,
              1e-9);
}

// Fails when the built store no longer matches the sources, as after an indicator edit without a
// new store. Load reads the store that SetUp laid out, while the other manager is compiled from
// the repository's folder.
TEST_F(GeneratedStoreTest, SourcesOfTheRepositoryBuildTheSameStore) {
  CQxIndexManager fromSources;
  std::string error;
  ASSERT_TRUE(kindexgen::ReadIndicatorFolder(KORLAN_INDICATOR_DIR, &fromSources, &error)) << error;
  CQxIndexManager loaded;
  loaded.Load();
  EXPECT_EQ(kformula::BuildStoreImage(loaded, true), kformula::BuildStoreImage(fromSources, true));
}

}  // namespace
