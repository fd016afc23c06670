#include "client/market/calculators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/gbk_print.h"

namespace {

using Parts = std::vector<std::string>;

TEST(CommonCalculatorTest, ValueOrZeroClearsOnlyTheMarker) {
  CommonCalculator calc;
  EXPECT_EQ(calc.NoValueMarker, INT32_MIN);
  struct Case {
    int32_t value, expected;
  } cases[] = {{INT32_MIN, 0}, {INT32_MIN + 1, INT32_MIN + 1}, {0, 0}, {123, 123}, {-1, -1}};
  for (const Case& c : cases) EXPECT_EQ(calc.ValueOrZero(c.value), c.expected) << c.value;
}

TEST(CommonCalculatorTest, SplitRules) {
  struct Case {
    const char* text;
    const char* delimiters;
    Parts expected;
    bool result;
  } cases[] = {
      {"a,b,,c", ",", {"a", "b", "c"}, true},  // empty pieces dropped
      {",a,", ",", {"a"}, true},               // delimiters at both ends
      {"", ",", {}, true},
      {"'a,b',c", ",", {"a,b", "c"}, true},          // quotes group and go
      {"x\\'y", ",", {"x'y"}, true},                 // escaped quote outside quotes
      {"'abc", ",", {"abc"}, false},                 // left open: kept, but false
      {"\"it\\\"s\",x", ",", {"it\"s", "x"}, true},  // escaped closing quote inside quotes
      {"'a\\\"b'", ",", {"a\\\"b"}, true},           // not the closing quote: backslash stays
      {"a\\b", ",", {"a\\b"}, true},                 // a backslash that escapes nothing
      {"a'b,c'd", ",", {"ab,cd"}, true},             // quotes inside a piece
      {"''", ",", {}, true},                         // an empty quoted piece is no piece
      {"2017-06-30 09:15:00", " ", {"2017-06-30", "09:15:00"}, true},
      {"a;b c;;d", "; ", {"a", "b", "c", "d"}, true},  // any one of several delimiters
      {"rb_1906_day", "_", {"rb", "1906", "day"}, true},
      {"\x95\x7C|x", "|", {"\x95\x7C", "x"}, true},  // a GBK trail byte '|' splits nothing
      {"\x95\\'a'", ",", {"\x95\\a"}, true},         // a trail byte '\\' escapes nothing
      {"a,b", "", {"a,b"}, true},                    // no delimiters
  };
  CommonCalculator calc;
  for (const Case& c : cases) {
    Parts parts;
    EXPECT_EQ(calc.Split(c.text, c.delimiters, parts), c.result) << kwin::testing::Gbk(c.text);
    EXPECT_EQ(parts, c.expected) << kwin::testing::Gbk(c.text);
  }
}

TEST(CommonCalculatorTest, SplitAppendsBehindWhatTheListHolds) {
  CommonCalculator calc;
  Parts parts = {"x", "y"};
  EXPECT_TRUE(calc.Split("a,b", ",", parts));
  EXPECT_EQ(parts, (Parts{"x", "y", "a", "b"}));
  EXPECT_TRUE(calc.Split(nullptr, ",", parts));
  EXPECT_EQ(parts.size(), 4u);
}

TEST(CommonCalculatorTest, GetLeadingLetters) {
  struct Case {
    const char* text;
    const char* letters;
    bool result;
  } cases[] = {
      {"IO1912", "IO", true},
      {"1912", "", true},
      {"", "", false},
      {nullptr, "", false},
      {"cuXY", "cuXY", true},
      {"m-1", "m", true},
      {"\xB0\xA1"
       "ab",
       "", true},
  };
  CommonCalculator calc;
  for (const Case& c : cases) {
    std::string letters = "old";
    EXPECT_EQ(calc.GetLeadingLetters(c.text, letters), c.result) << (c.text ? c.text : "null");
    EXPECT_EQ(letters, c.letters) << (c.text ? c.text : "null");
  }
}

}  // namespace
