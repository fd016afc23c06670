/*
 * Checks the function table through its public lookups. One test walks neighbouring records to
 * prove the order the bisection relies on, one tries names and spans that should and should not be
 * found, and one pins argument counts, flags, shared entries and phrases of the help texts. A new
 * or changed record usually means updating the counts and lists here too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <strings.h>

#include "client/formula/builtin_table.h"

namespace {

TEST(BuiltinTable, IsSortedAndIndexedUpToNinetyNine) {
  IndexFunctionInfo a{}, b{};
  ASSERT_EQ(GetIndexFunctionCount(), 100);
  // Makes 99 comparisons of neighbours. Strict order also rules out duplicate names, which a
  // lookup could not tell apart.
  for (unsigned i = 0; i + 1 < 100; ++i) {
    ASSERT_TRUE(GetIndexFunctionByIndex(i, &a));
    ASSERT_TRUE(GetIndexFunctionByIndex(i + 1, &b));
    EXPECT_LT(strcasecmp(a.name, b.name), 0) << a.name;
    EXPECT_GE(a.category, 1);
    EXPECT_LE(a.category, 10);
    EXPECT_NE(std::strstr(a.help, "用法："), nullptr) << a.name;
    // Every record is found by its own name.
    IndexFunctionInfo found{};
    EXPECT_TRUE(FindIndexFunction(a.name, &found)) << a.name;
  }
  ASSERT_TRUE(GetIndexFunctionByIndex(99, &a));
  EXPECT_STREQ(a.name, "ZIG");
  // Known text is placed in b so that a refused index that still wrote to the output would show
  // up.
  std::strcpy(b.name, "untouched");
  EXPECT_FALSE(GetIndexFunctionByIndex(100, &b));
  EXPECT_STREQ(b.name, "untouched");
}

TEST(BuiltinTable, LookupsByNameAndSpan) {
  const struct {
    const char* key;
    unsigned length;  // 0: look up the whole key by name
    const char* found;
  } cases[] = {
      {"ma", 0, "MA"},       {"MA2", 0, nullptr},      {"A", 0, nullptr},
      {"ZZZ", 0, nullptr},   {"sar_korlan", 0, "SAR_KORLAN"}, {"ABS", 0, "ABS"},
      {"ZIG", 0, "ZIG"},     {"MAX(C,O)", 3, "MAX"},   {"CROSSX", 5, "CROSS"},
      {"DAYSTOEXPIREDXX", 15, nullptr},
      {"DAYSTOEXPIREDXXX", 16, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    IndexFunctionInfo info{};
    // The two long keys fail for different reasons: 15 characters still fit the key and are
    // searched without a match, while 16 are refused before any search.
    const bool ok = c.length ? FindIndexFunctionSpan(c.key, c.length, &info)
                             : FindIndexFunction(c.key, &info);
    EXPECT_EQ(ok, c.found != nullptr);
    if (c.found) {
      EXPECT_STREQ(info.name, c.found);
    }
  }
  // A 16-byte span is refused even when its first 15 bytes name a function.
  IndexFunctionInfo info{};
  EXPECT_TRUE(FindIndexFunctionSpan("DAYSTOEXPIRED", 13, &info));
  // Compared as a string, this key would end at the first zero and match, so only the length check
  // can refuse it.
  EXPECT_FALSE(FindIndexFunctionSpan("DAYSTOEXPIRED\0\0\0", 16, &info));
}

TEST(BuiltinTable, ArgumentCountsFlagsAndSharedEntries) {
  const struct {
    const char* name;
    uint32_t minArgs, maxArgs, flags;
  } cases[] = {
      {"MAX", 2, 16, 0}, {"MIN", 2, 16, 0}, {"BARSCOUNT", 0, 1, 0}, {"CLOSE", 0, 0, 0},
      {"IF", 3, 3, 0}, {"SMA", 3, 3, 0}, {"BACKSET", 2, 2, 3}, {"REFX", 2, 2, 3},
      {"ZIG", 2, 2, 3}, {"FILTER", 2, 2, 2}, {"SAR", 3, 3, 2}, {"SAR_KORLAN", 3, 3, 2},
  };
  for (const auto& c : cases) {
    IndexFunctionInfo info{};
    ASSERT_TRUE(FindIndexFunction(c.name, &info)) << c.name;
    EXPECT_EQ(info.minArgs, c.minArgs) << c.name;
    EXPECT_EQ(info.maxArgs, c.maxArgs) << c.name;
    EXPECT_EQ(info.flags, c.flags) << c.name;
  }
  int flagged = 0;
  for (unsigned i = 0; i < 100; ++i) {
    IndexFunctionInfo info{};
    GetIndexFunctionByIndex(i, &info);
    if (info.flags) ++flagged;
    // strcmp is nonzero for different strings, so the block runs for records other than these
    // three, the ones with a variable argument count.
    if (std::strcmp(info.name, "MAX") && std::strcmp(info.name, "MIN") &&
        std::strcmp(info.name, "BARSCOUNT")) {
      EXPECT_EQ(info.minArgs, info.maxArgs) << info.name;
    }
  }
  // The cases above name six records with flags; the total shows that no other record carries one.
  EXPECT_EQ(flagged, 6);
  const char* const shared[][2] = {{"IFELSE", "IF"},   {"C", "CLOSE"},       {"EMA2", "WMA"},
                                   {"ISSTOCK", "ISCONTRACT"}, {"ISLASTPERIOD", "ISLASTBAR"},
                                   {"H", "HIGH"},      {"L", "LOW"}, {"O", "OPEN"}, {"V", "VOL"}};
  // Equal addresses show that an alias runs the very same function, not merely one with like
  // results.
  for (const auto& s : shared)
    EXPECT_EQ(GetIndexFunctionAddress(s[0]), GetIndexFunctionAddress(s[1])) << s[0];
  // Help texts that state a result must state the one the function gives.
  const char* const helps[][2] = {{"RANGE", "A大于等于B且小于等于C"}, {"DATAPERIOD", "11多分钟"},
                                  {"DATAPERIOD", "10多日"}, {"BARSCOUNT", "总周期数"},
                                  {"ZIG", "4最高价和最低价"}, {"ZIG", "其它值按3"},
                                  {"STKTYPE", "第一类品种返回0"}, {"STKTYPE", "市场3返回7"},
                                  {"STKTYPE", "市场4返回6"}, {"STKTYPE", "其它市场返回5"}};
  for (const auto& h : helps) {
    IndexFunctionInfo info{};
    ASSERT_TRUE(FindIndexFunction(h[0], &info));
    EXPECT_NE(std::strstr(info.help, h[1]), nullptr) << h[0];
  }
  EXPECT_EQ(GetIndexFunctionAddress("NOSUCH"), nullptr);
  EXPECT_EQ(GetIndexFunctionAddressSpan("MAXIMUM", 3), GetIndexFunctionAddress("MAX"));
}

}  // namespace
