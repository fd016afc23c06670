/*
 * Runs the scanning helpers on short literals and compares returned positions, values and words.
 * The cases concentrate on limits: unterminated comments, lower bounds, the longest number and
 * words cut off at the start.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/formula/lexer.h"

namespace {

TEST(Lexer, SkipsBlanksAndCommentsBothWays) {
  const std::string text = "A {x} \x7F\xFF{unterminated";
  // Passes the closed comment, bytes 127 and 255, then the open comment up to the NUL.
  EXPECT_EQ(*SkipBlanksAndComments(text.c_str() + 1), 0);
  EXPECT_EQ(*SkipBlanks(" \t{a}"), '{');  // comments are not blanks
  const char* s = "X+ {c} \t";
  EXPECT_EQ(SkipBlanksBackward(s + 7, s), s + 1);
  // The comment opens exactly at the bound, so the scan runs out and returns bound - 1, which is s
  // + 2.
  EXPECT_EQ(SkipBlanksBackward(s + 7, s + 3), s + 2);
  EXPECT_FALSE(IsFormulaBlank(0));
  EXPECT_TRUE(IsFormulaBlank(255));
  EXPECT_TRUE(IsFormulaBlank(127));
  const char* e = "  {c} (";
  EXPECT_EQ(ExpectChar(e, '('), e + 6);
  EXPECT_EQ(ExpectChar(e, ')'), nullptr);
}

TEST(Lexer, NumberTextsAndWordsBefore) {
  const struct {
    const char* text;
    bool number;
    double value;
  } numbers[] = {{"", true, 0},      {"12", true, 12},   {"1.25", true, 1.25},
                 {".5", true, 0.5},  {"1.2.3", false, 0}, {"1a", false, 0},
                 {"1234567890123456789012345678901", true, 1234567890123456789012345678901.0},
                 {"12345678901234567890123456789012", false, 0}};
  // The last two texts have 31 and 32 digits, either side of the length limit.
  for (const auto& n : numbers) {
    const int length = static_cast<int>(std::strlen(n.text));
    EXPECT_EQ(IsNumberText(n.text, length), n.number) << n.text;
    EXPECT_EQ(NumberTextValue(n.text, length), n.value) << n.text;
  }
  // The word never reaches before the text's first byte (start), whatever lies there.
  const struct {
    const char* text;
    int start, end;
    const char* word;
  } words[] = {{"C AND -1", 0, 4, "AND"}, {"(-1", 0, 0, "("}, {"MA(C,5)>=", 0, 8, "="},
               {"X.Y_2", 0, 4, "X.Y_2"}, {"XOR-1", 1, 2, "OR"}, {"ZZC-1", 2, 2, "C"}};
  // In "XOR-1" the start is moved to the O, so the X before it must not be picked up.
  for (const auto& w : words) {
    char out[64];
    WordBefore(w.text + w.start, w.text + w.end, out);
    EXPECT_STREQ(out, w.word) << w.text;
  }
  EXPECT_TRUE(IsDrawFunctionName("STICKLINE(", 9));
  // Length 5 leaves "STICK", and a mere prefix is no match.
  EXPECT_FALSE(IsDrawFunctionName("STICKLINE", 5));
}

}  // namespace
