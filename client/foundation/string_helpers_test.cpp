/*
 * Runs four helpers through tables or short calls: a bounded copy into a caller's buffer, a copy
 * into one static buffer, a step scaled by tens, and ampersand doubling. The rows do not depend on
 * each other. Numeric rows print their inputs on failure, and the ampersand rows are compared
 * through Gbk.
 */
#include "client/foundation/string_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/testing/gbk_print.h"

namespace {

using kwin::testing::Gbk;

TEST(StringHelpersTest, AnsiStringToBuffer) {
  struct Case {
    int size;
    int copied;
    const char* expected;  // null: the buffer is untouched
  } cases[] = {
      {-1, 0, nullptr}, {0, 0, nullptr}, {1, 0, ""}, {3, 2, "ab"}, {7, 6, "abcdef"},
      {100, 6, "abcdef"},
  };
  for (const Case& c : cases) {
    // Larger than the biggest size in the table, and filled with '#' so that an untouched buffer
    // can be told from one that received an empty string.
    char buffer[128];
    std::memset(buffer, '#', sizeof buffer);
    // The size includes the terminator: size 3 copies 2 bytes, "ab", and then the zero.
    EXPECT_EQ(AnsiStringToBuffer("abcdef", buffer, c.size), c.copied) << c.size;
    if (c.expected) {
      EXPECT_STREQ(buffer, c.expected) << c.size;
    } else {
      EXPECT_EQ(buffer[0], '#') << c.size;
    }
  }
}

TEST(StringHelpersTest, AnsiStringToCStrKeeps511Bytes) {
  std::string long_text(600, 'x');
  char* s = AnsiStringToCStr(AnsiString(long_text.c_str()));
  // Measured before the next call, which writes its text into the same buffer.
  EXPECT_EQ(std::strlen(s), 511u);
  EXPECT_STREQ(AnsiStringToCStr("short"), "short");
  EXPECT_EQ(AnsiStringToCStr("again"), s);  // one static buffer
}

TEST(StringHelpersTest, CalcDecadeStep) {
  const double inf = std::numeric_limits<double>::infinity();
  // Where scaling happens, the result is b / a moved by powers of ten towards c: 1000 / 2 = 500
  // becomes 0.5 for c = 0.5, and 3 becomes 300 for c = 100. The g in the notes is b / a / c, as in
  // 1 / 1 / 2 = 0.5.
  struct Case {
    double a, b, c, expected;
  } cases[] = {
      {1, 37, 2, 3.7},         // 37 -> 3.7
      {1, 1, 2, 1},            // g = 0.5 is inside
      {1, 10, 2, 10},          // g = 5 is inside
      {1, 3, 100, 300},        // scaled up twice
      {2, 1000, 0.5, 0.5},     // 500 -> 0.5
      {0.05, 37, 2, 2},        // a too small: c
      {1, 0.05, 2, 2},         // b too small
      {1, 37, 0.00001, 0.00001},
      {1, 2e15, 2, 2},         // b too large
      {inf, 37, 2, 2},         // nothing to scale: c
      {1, 37, inf, inf},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(CalcDecadeStep(c.a, c.b, c.c), c.expected)
        << c.a << " " << c.b << " " << c.c;
  }
}

TEST(StringHelpersTest, DoubleAmpersands) {
  struct Case {
    const char* s;
    const char* expected;
  } cases[] = {
      {"a&b", "a&&b"}, {"&&", "&&&&"}, {"", ""}, {"abc", "abc"}, {"\xB0\xA1&", "\xB0\xA1&&"},
  };
  for (const Case& c : cases) {
    // The helper edits its argument, so each row works on its own AnsiString.
    AnsiString s = c.s;
    DoubleAmpersands(s);
    EXPECT_EQ(Gbk(s.c_str()), Gbk(c.expected));
  }
}

}  // namespace
