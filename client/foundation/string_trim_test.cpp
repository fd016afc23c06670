/*
 * Puts each string through the three trim functions, compares the results with its table row, and
 * ends with a null pointer, which must simply return.
 */
#include "client/foundation/string_trim.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/gbk_print.h"

namespace {

using kwin::testing::Gbk;

TEST(StringTrimTest, Table) {
  struct Case {
    const char* s;
    const char* leading;
    const char* trailing;
    const char* both;
  } cases[] = {
      {"  \tabc \r\n", "abc \r\n", "  \tabc", "abc"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {"abc", "abc", "abc", "abc"},
      {"\x7F" "a b\x01", "a b\x01", "\x7F" "a b", "a b"},
      // GBK bytes are never blanks, so a string ending in a GBK character keeps it whole
      {" \xB0\xA1", "\xB0\xA1", " \xB0\xA1", "\xB0\xA1"},
      {"\xA1\xA1x\xA1\xA1", "\xA1\xA1x\xA1\xA1", "\xA1\xA1x\xA1\xA1", "\xA1\xA1x\xA1\xA1"},
  };
  for (const Case& c : cases) {
    // Each function edits in place and so gets its own copy. The std::string keeps its old length
    // afterwards, so the checks read through c_str(), which ends at the new terminator.
    std::string a = c.s, b = c.s, d = c.s;
    TrimLeadingSpaces(a.data());
    TrimTrailingSpaces(b.data());
    TrimSpaces(d.data());
    EXPECT_EQ(Gbk(a.c_str()), Gbk(c.leading));
    EXPECT_EQ(Gbk(b.c_str()), Gbk(c.trailing));
    EXPECT_EQ(Gbk(d.c_str()), Gbk(c.both));
  }
  TrimSpaces(nullptr);
}

}  // namespace
