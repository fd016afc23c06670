/*
 * Checks AnsiString against tables of inputs and expected results: construction, 1-based access,
 * searching, trimming, case, number conversion, formatting, comparison and editing. Content is
 * mostly compared as the std::string that Bytes returns, so length and embedded zero bytes count
 * as well as visible text. Double-byte samples whose trail bytes look like ASCII letters or a
 * backslash show that searching, case conversion and case-blind comparison work on whole
 * characters. The tests share no state; each builds its own strings.
 */
#include "platform/vcl/ansi_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/testing/gbk_print.h"

namespace {

using kwin::testing::Gbk;

// Takes the size from Length(), not from the terminator, so "a\0b" gives three bytes and a lost or
// extra zero byte makes the comparison fail.
std::string Bytes(const AnsiString& s) { return std::string(s.c_str(), s.Length()); }

// "\x81\x41" and "\x81\x61" are GBK characters whose trail bytes look like 'A' and 'a';
// "\x95\x5C" is one whose trail byte looks like '\\'.

TEST(AnsiStringTest, Constructors) {
  // -2147483647 - 1 spells the smallest int: 2147483648 does not fit an int, so its negation would
  // have a wider type and the constructor call would be ambiguous. The u suffix picks the unsigned
  // constructor in the same way. Among the doubles, 0.0001 is still written out while 0.00001
  // becomes "1E-5", and 1.0 / 3 stops after 15 digits.
  struct Case {
    AnsiString value;
    std::string expected;
  } cases[] = {
      {AnsiString(), ""},
      {AnsiString(static_cast<const char*>(nullptr)), ""},
      {AnsiString("abc"), "abc"},
      {AnsiString("a\0b", 3), std::string("a\0b", 3)},
      {AnsiString("abc", 0), ""},
      {AnsiString("abc", -1), ""},
      {AnsiString('x'), "x"},
      {AnsiString(-2147483647 - 1), "-2147483648"},
      {AnsiString(4000000000u), "4000000000"},
      {AnsiString(3.7), "3.7"},
      {AnsiString(100.0), "100"},
      {AnsiString(-0.0), "0"},
      {AnsiString(0.0001), "0.0001"},
      {AnsiString(0.00001), "1E-5"},
      {AnsiString(1.5e-6), "1.5E-6"},
      {AnsiString(1e20), "1E20"},
      {AnsiString(1.0 / 3), "0.333333333333333"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(c.value), c.expected);
    EXPECT_EQ(c.value.Length(), static_cast<int>(c.expected.size()));
    EXPECT_EQ(c.value.IsEmpty(), c.expected.empty());
  }
  EXPECT_STREQ(AnsiString().c_str(), "");
}

TEST(AnsiStringTest, IndexIsOneBasedAndChecked) {
  AnsiString s = "abc";
  EXPECT_EQ(s[1], 'a');
  EXPECT_EQ(s[3], 'c');
  s[2] = 'X';
  EXPECT_EQ(Bytes(s), "aXc");
  EXPECT_THROW(s[0], std::out_of_range);
  // Position 4 is where the terminating zero sits. std::string's own operator[] would allow
  // reading it, so the bounds check has to refuse it.
  EXPECT_THROW(s[4], std::out_of_range);
  // The const reference selects the const overload, which must make the same check.
  const AnsiString& cs = s;
  EXPECT_THROW(cs[4], std::out_of_range);
}

TEST(AnsiStringTest, SubString) {
  // A start below 1 is moved to 1 without shortening the count: start -5 with count 2 still gives
  // "ab". A count that runs past the end is cut, so start 4 with count 10 gives "def".
  struct Case {
    const char* s;
    int start, count;
    const char* expected;
  } cases[] = {
      {"abcdef", 1, 3, "abc"}, {"abcdef", 4, 10, "def"}, {"abcdef", 6, 1, "f"},
      {"abcdef", 7, 1, ""},    {"abcdef", 0, 2, "ab"},   {"abcdef", -5, 2, "ab"},
      {"abcdef", 2, 0, ""},    {"abcdef", 2, -1, ""},    {"", 1, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(AnsiString(c.s).SubString(c.start, c.count)), c.expected)
        << c.s << " " << c.start << " " << c.count;
  }
}

TEST(AnsiStringTest, PosMatchesOnlyWholeCharacters) {
  // The literal "\x81\x41" "A" is split because a hex escape takes in every hex digit that
  // follows, and 'A' is one. Its bytes are 81, 41, 41: the second belongs to the double-byte
  // character, so the first real 'A' is at position 3.
  struct Case {
    const char* s;
    const char* sub;
    int expected;
  } cases[] = {
      {"abcabc", "bc", 2},
      {"abcabc", "x", 0},
      {"abc", "", 0},
      {"ab", "abc", 0},
      {"abc", "abc", 1},
      {"\x81\x41" "A", "A", 3},  // the trail byte 'A' is not a match
      {"\x81\x41\x81\x41", "\x81\x41", 1},
      {"x\x81\x41", "\x81\x41", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiString(c.s).Pos(c.sub), c.expected) << Gbk(c.s) << " / " << Gbk(c.sub);
  }
}

TEST(AnsiStringTest, TrimAndCase) {
  struct Case {
    // std::string fields carry their length; as a const char*, the case "\0x\0" would end before
    // its first character.
    std::string s, trim, left, right, upper, lower;
  } cases[] = {
      {" \t ab c\r\n", "ab c", "ab c\r\n", " \t ab c", " \t AB C\r\n", " \t ab c\r\n"},
      {"   ", "", "", "", "   ", "   "},
      {std::string("\0x\0", 3), "x", std::string("x\0", 2), std::string("\0x", 2),
       std::string("\0X\0", 3), std::string("\0x\0", 3)},
      // GBK bytes are not blanks; trail bytes that look like letters keep their case
      {" a\x81\x61" "B\x81\x41 ", "a\x81\x61" "B\x81\x41", "a\x81\x61" "B\x81\x41 ",
       " a\x81\x61" "B\x81\x41", " A\x81\x61" "B\x81\x41 ", " a\x81\x61" "b\x81\x41 "},
  };
  for (const Case& c : cases) {
    AnsiString s(c.s.data(), static_cast<int>(c.s.size()));
    EXPECT_EQ(Gbk(Bytes(s.Trim())), Gbk(c.trim));
    EXPECT_EQ(Gbk(Bytes(s.TrimLeft())), Gbk(c.left));
    EXPECT_EQ(Gbk(Bytes(s.TrimRight())), Gbk(c.right));
    EXPECT_EQ(Gbk(Bytes(s.UpperCase())), Gbk(c.upper));
    EXPECT_EQ(Gbk(Bytes(s.LowerCase())), Gbk(c.lower));
  }
}

TEST(AnsiStringTest, ToInt) {
  // Leading blanks are accepted but trailing ones are not ("12 " fails). Hexadecimal input may
  // fill all 32 bits, so $FFFFFFFF gives -1, while $100000000 needs a 33rd bit and is refused.
  // Decimal input must lie within the signed range.
  struct Case {
    const char* s;
    bool valid;
    int value;
  } cases[] = {
      {"0", true, 0},
      {"123", true, 123},
      {"  -45", true, -45},
      {"+7", true, 7},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"$1F", true, 31},
      {"0x10", true, 16},
      {"-$10", true, -16},
      {"$FFFFFFFF", true, -1},
      {"$100000000", false, 0},
      {"", false, 0},
      {"  ", false, 0},
      {"-", false, 0},
      {"12a", false, 0},
      {"12 ", false, 0},
      {"1.5", false, 0},
      {"0x", false, 0},
  };
  for (const Case& c : cases) {
    AnsiString s(c.s);
    if (c.valid) {
      EXPECT_EQ(s.ToInt(), c.value) << c.s;
      // No valid case has the value 99, so a default returned by mistake would show.
      EXPECT_EQ(s.ToIntDef(99), c.value) << c.s;
    } else {
      EXPECT_THROW(s.ToInt(), EConvertError) << c.s;
      EXPECT_EQ(s.ToIntDef(99), 99) << c.s;
    }
  }
}

TEST(AnsiStringTest, ToDouble) {
  // Unlike ToInt, blanks after the number are accepted. "inf", "nan" and "0x10" are forms that
  // strtod would take, so they need refusing separately; "1e999" must throw instead of becoming
  // infinity.
  struct Case {
    const char* s;
    bool valid;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},   {" -2.25 ", true, -2.25}, {"+3", true, 3},     {".5", true, 0.5},
      {"5.", true, 5},      {"1e3", true, 1000},      {"2.5E-2", true, 0.025},
      {"", false, 0},       {".", false, 0},          {"1e", false, 0},    {"abc", false, 0},
      {"1.5x", false, 0},   {"inf", false, 0},        {"nan", false, 0},   {"0x10", false, 0},
      {"1,5", false, 0},    {"1e999", false, 0},
  };
  for (const Case& c : cases) {
    AnsiString s(c.s);
    if (c.valid) {
      EXPECT_DOUBLE_EQ(s.ToDouble(), c.value) << c.s;
    } else {
      EXPECT_THROW(s.ToDouble(), EConvertError) << c.s;
    }
  }
}

TEST(AnsiStringTest, Formatting) {
  AnsiString s = "old";
  EXPECT_EQ(Bytes(s.sprintf("%d-%s", 5, "x")), "5-x");
  EXPECT_EQ(s.printf("%05.1f", 2.5), 5);
  EXPECT_EQ(Bytes(s), "002.5");
  s.cat_sprintf("|%c%u", 'z', 7u);
  EXPECT_EQ(Bytes(s), "002.5|z7");
  // the string's own text as an argument
  s = "ab";
  // The argument points into the buffer being replaced. The new text must be complete before the
  // old content goes, or "[%s]" would read bytes already overwritten.
  s.sprintf("[%s]", s.c_str());
  EXPECT_EQ(Bytes(s), "[ab]");
  // Appending has the same hazard: growing the buffer may move it and leave the argument dangling.
  s.cat_sprintf("%s", s.c_str());
  EXPECT_EQ(Bytes(s), "[ab][ab]");
  EXPECT_EQ(s.printf("%s", ""), 0);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(AnsiStringTest, ConcatenationAndComparison) {
  AnsiString a = "ab";
  EXPECT_EQ(Bytes(a + "c"), "abc");
  EXPECT_EQ(Bytes("x" + a), "xab");
  EXPECT_EQ(Bytes(a + AnsiString(1)), "ab1");
  a += 'c';
  a += "d";
  a += AnsiString("e");
  EXPECT_EQ(Bytes(a), "abcde");

  // For "\x81\x41" and "\x81\x61" both orders are -1: if the trail bytes were folded like letters,
  // the case-blind result would be 0.
  struct Case {
    const char* a;
    const char* b;
    int order;  // sign of a compared with b, as bytes
    int orderIC;
  } cases[] = {
      {"abc", "abc", 0, 0},   {"abc", "abd", -1, -1}, {"ab", "abc", -1, -1},
      {"abc", "ABC", 1, 0},   {"\xB0\xA1", "z", 1, 1},  // GBK sorts above ASCII (unsigned)
      {"a_", "A_", 1, 0},     {"\x81\x41", "\x81\x61", -1, -1},  // trail bytes are not folded
  };
  for (const Case& c : cases) {
    AnsiString x(c.a), y(c.b);
    EXPECT_EQ(x == y, c.order == 0) << c.a << " " << c.b;
    EXPECT_EQ(x != y, c.order != 0) << c.a << " " << c.b;
    EXPECT_EQ(x < y, c.order < 0) << c.a << " " << c.b;
    EXPECT_EQ(x > y, c.order > 0) << c.a << " " << c.b;
    int ic = x.AnsiCompareIC(y);
    // Only the sign of AnsiCompareIC is specified, so the result is reduced to -1, 0 or 1 before
    // comparing.
    EXPECT_EQ((ic > 0) - (ic < 0), c.orderIC) << c.a << " " << c.b;
  }
  EXPECT_TRUE(AnsiString("ab") == "ab");
  EXPECT_TRUE("ab" == AnsiString("ab"));
}

TEST(AnsiStringTest, Editing) {
  AnsiString s = "abc";
  s.SetLength(5);
  EXPECT_EQ(Bytes(s), std::string("abc\0\0", 5));
  s.SetLength(2);
  EXPECT_EQ(Bytes(s), "ab");
  s.SetLength(-1);
  EXPECT_TRUE(s.IsEmpty());

  // Out-of-range positions are pulled to the nearest end: 0 inserts at the front, and 9 in a
  // three-byte string appends.
  struct InsertCase {
    const char* s;
    int index;
    const char* expected;
  } inserts[] = {{"abc", 1, "XYabc"}, {"abc", 2, "aXYbc"}, {"abc", 4, "abcXY"},
                 {"abc", 9, "abcXY"}, {"abc", 0, "XYabc"}, {"", 1, "XY"}};
  for (const InsertCase& c : inserts) {
    AnsiString t = c.s;
    EXPECT_EQ(Bytes(t.Insert("XY", c.index)), c.expected) << c.s << " " << c.index;
  }

  // Here an index outside the string is not moved inside: index 0 with count 2 removes nothing.
  // Only the count is cut, so index 5 with count 9 removes the last two bytes.
  struct DeleteCase {
    const char* s;
    int index, count;
    const char* expected;
  } deletes[] = {{"abcdef", 2, 3, "aef"}, {"abcdef", 5, 9, "abcd"}, {"abcdef", 0, 2, "abcdef"},
                 {"abcdef", 7, 1, "abcdef"}, {"abcdef", 1, 0, "abcdef"}, {"abcdef", 1, 6, ""}};
  for (const DeleteCase& c : deletes) {
    AnsiString t = c.s;
    EXPECT_EQ(Bytes(t.Delete(c.index, c.count)), c.expected) << c.s << " " << c.index;
  }

  // delims is a set of characters, not a substring: with "\\." the dot at position 6 wins over the
  // backslash at 4.
  struct DelimiterCase {
    const char* s;
    const char* delims;
    int expected;
  } delimiters[] = {
      {"a\\b\\c.txt", "\\", 4},
      {"a\\b\\c.txt", "\\.", 6},
      {"abc", "\\", 0},
      {"a\\\x95\x5C", "\\", 2},  // the trail byte 0x5C is not a separator
      {"\x95\x5C", "\\", 0},
      {"a:b", "\\:", 2},
  };
  for (const DelimiterCase& c : delimiters) {
    EXPECT_EQ(AnsiString(c.s).LastDelimiter(c.delims), c.expected) << Gbk(c.s);
  }

  AnsiString buffer;
  // SetLength comes first because data() offers only Length() bytes to write into. The copy brings
  // no terminator, and the length stays 3.
  buffer.SetLength(3);
  std::memcpy(buffer.data(), "xyz", 3);
  EXPECT_EQ(Bytes(buffer), "xyz");
}

}  // namespace
