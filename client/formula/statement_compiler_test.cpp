/*
 * Runs formulas through CQxIndex::Compile and compares the public fields it leaves behind with
 * expected values. Most tests are tables: a loop takes a fresh index for a row, so nothing carries
 * over from the row before, and SCOPED_TRACE puts the formula into any failure message. Rejected
 * formulas are checked for message, position, length and the state of the index afterwards.
 * Accepted ones are checked for their outputs, stored text, reference lines or recalculation
 * flags. Only the recalculation test compiles twice on one index, because there the state that
 * survives is the point.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/formula/indicator_def.h"
#include "client/formula/statement_compiler.h"

using namespace kformula;

namespace {

// One rejected formula and the exact report expected for it. message must be one of the kErr
// constants themselves, since the test also compares it by address.
struct ErrorCase {
  const char* formula;
  const char* message;
  // Zero-based char offset into the whole formula, with blanks and comments counted: in "A:=CLOSE;
  // BB := {c} ,1" the name BB starts at 11, and an empty expression is reported at its name.
  int position;
  // Zero is a real value here: "X:CLOSE,PRECIS" ends where the digit should be and gives 14, 0,
  // while a ";" in that place gives 14, 1. The end of the text does not always mean zero, as
  // "X:CLOSE,COLOR" expects 13, 1.
  int length;
};

// strcpy checks no bound, so name and its terminator must fit in p.name.
CQxIndexParam Param(const char* name) {
  CQxIndexParam p{};
  std::strcpy(p.name, name);
  p.step = 1;
  return p;
}

TEST(StatementCompiler, ReportsEachErrorWithTextPositionAndLength) {
  const ErrorCase cases[] = {
      {"{only a comment}", kErrEmptyFormula, 0, 0},
      {"  \t ", kErrEmptyFormula, 0, 0},
      {",X", kErrSyntax, 0, 1},
      {"ABCDEFGHIJKLMNOP:CLOSE", kErrNameTooLong, 0, 16},
      {"A:CLOSE;A:OPEN", kErrNameIsOutput, 8, 1},
      {"a:close;a:open", kErrNameIsOutput, 8, 1},
      {"N:CLOSE", kErrNameIsParam, 0, 1},
      {"X:;", kErrEmptyExpression, 0, 1},
      {"A:=CLOSE;  BB := {c} ,1", kErrEmptyExpression, 11, 2},
      {"REFLINE:20,80;REFLINE:50", kErrRefLineTwice, 14, 7},
      {"REFLINE:A", kErrRefLineNeedsNumber, 8, 1},
      {"REFLINE:1.2.3", kErrBadNumber, 8, 5},
      {"REFLINE:12 34", kErrBadNumber, 10, 1},
      {"REFLINE:-5X", kErrBadNumber, 10, 1},
      {"X:CLOSE)", kErrSyntax, 7, 1},
      {"X:CLOSE,KSTICK ;", kErrSyntax, 14, 1},
      {"X:CLOSE,KSTICKS", kErrSyntax, 14, 1},
      {"X:CLOSE,FOO BAR", kErrUnknownAttribute, 8, 3},
      {"X:CLOSE,;", kErrUnknownAttribute, 8, 1},
      {"X:CLOSE,PRECIS7", kErrPrecisRange, 14, 1},
      {"X:CLOSE,PRECIS3A", kErrPrecisRange, 15, 1},
      {"X:CLOSE,PRECIS", kErrSyntax, 14, 0},
      {"X:CLOSE,PRECIS;", kErrSyntax, 14, 1},
      {"X:CLOSE,PRECIS12345678901", kErrPrecisTooLong, 14, 11},
      {"X:CLOSE,LINETHICK", kErrThickMissing, 17, 0},
      {"X:CLOSE,LINETHICK8", kErrThickRange, 17, 1},
      {"X:CLOSE,LINETHICK00000000001", kErrThickTooLong, 17, 11},
      {"X:CLOSE,COLORSYSCOLOR64", kErrBadColor, 13, 10},
      {"X:CLOSE,COLORSYSCOLORX", kErrBadColor, 13, 9},
      {"X:CLOSE,COLORREDX", kErrBadColor, 13, 4},
      {"X:CLOSE,COLOR12G456", kErrBadColor, 15, 1},
      {"REFLINE:1.5{c}", kErrBadNumber, 11, 1},
      {"X:CLOSE,COLOR", kErrBadColor, 13, 1},
      // Positions count from the start of the formula, not of the failing statement.
      {"A:C; X:CLOSE,PRECIS9", kErrPrecisRange, 19, 1},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.formula);
    CQxIndex index;
    // The parameter gives "N:CLOSE" something to collide with and makes the later paramCount
    // checks meaningful: 0 after a cleared definition, 1 after an empty formula.
    ASSERT_TRUE(index.AddParam(Param("N")));
    // Set beforehand so that the check for an emptied name can fail.
    std::strcpy(index.name, "T");
    EXPECT_FALSE(index.Compile(c.formula, true));
    char text[64];
    // No row expects -1, so a value GetError left unwritten would show up as a mismatch.
    int32_t position = -1, length = -1;
    index.GetError(text, &position, &length);
    EXPECT_STREQ(text, c.message);
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(length, c.length);
    // Compares pointers, not text, which works because the rows store the constant's own address.
    if (c.message != kErrEmptyFormula) {
      // A failed compile empties the definition, keeping only the error.
      EXPECT_EQ(index.name[0], 0);
      EXPECT_EQ(index.paramCount, 0u);
      EXPECT_EQ(index.outputs, nullptr);
      EXPECT_EQ(index.refLineCount, 0u);
    } else {
      // An empty formula is rejected without clearing the index, so the parameter added above is
      // still there.
      EXPECT_EQ(index.paramCount, 1u);
    }
  }
}

struct OutputShape {
  const char* name;
  // A ":" statement or a bare expression expects kVarDrawn, while ":=" expects no flags at all.
  uint32_t flags;
  uint8_t kind;
  // Either a colour value or, with kVarColorIsSlot, a slot number: COLOR8040C0 expects 0x8040C0,
  // COLORSYSCOLOR5 expects 5. It is 0 without a colour word, and kVarColorGiven tells that apart
  // from a given zero.
  uint32_t colour;
  // 4 unless PRECIS sets it; thickness likewise stays 1 without LINETHICK.
  int32_t precision;
  int32_t thickness;
};

TEST(StatementCompiler, BuildsOutputsWithTheirStyles) {
  struct Case {
    const char* formula;
    std::vector<OutputShape> outputs;
  };
  // Rows list outputs in statement order, including ":=" variables. A bare expression becomes an
  // output with an empty name, and the extra ";" after POINTFIGURE adds none.
  const Case cases[] = {
      {"MA5:MA(CLOSE,5);MA10:MA(CLOSE,10)",
       {{"MA5", kVarDrawn, 0, 0, 4, 1}, {"MA10", kVarDrawn, 0, 0, 4, 1}}},
      {"X:=CLOSE;X", {{"X", 0, 0, 0, 4, 1}, {"", kVarDrawn, 0, 0, 4, 1}}},
      {"{lead} x : close , colorred ;", {{"X", kVarDrawn | kVarColorGiven, 0, 0x0000FF, 4, 1}}},
      {"X:CLOSE,COLOR0000FF", {{"X", kVarDrawn | kVarColorGiven, 0, 0x0000FF, 4, 1}}},
      {"X:CLOSE,COLOR8040C0", {{"X", kVarDrawn | kVarColorGiven, 0, 0x8040C0, 4, 1}}},
      {"X:CLOSE,COLORSYSCOLOR5",
       {{"X", kVarDrawn | kVarColorGiven | kVarColorIsSlot, 0, 5, 4, 1}}},
      {"X:CLOSE,COLORSYSCOLOR63 {c}",
       {{"X", kVarDrawn | kVarColorGiven | kVarColorIsSlot, 0, 63, 4, 1}}},
      {"X:CLOSE,PRECIS2 , LINETHICK7,COLORLIGREEN",
       {{"X", kVarDrawn | kVarColorGiven, 0, 0x00FF84, 2, 7}}},
      {"X:CLOSE,COLORSTICK", {{"X", kVarDrawn, kPlotColorStick, 0, 4, 1}}},
      {"X:CLOSE,KSTICK;Y:CLOSE,STICK", {{"X", kVarDrawn, kPlotKStick, 0, 4, 1},
                                        {"Y", kVarDrawn, kPlotStick, 0, 4, 1}}},
      {"X:CLOSE,SSL_KORLANINTERNAL", {{"X", kVarDrawn, kPlotInternal, 0, 4, 1}}},
      {"X:CLOSE,POINTFIGURE;;", {{"X", kVarDrawn, kPlotPointFigure, 0, 4, 1}}},
      // Byte 255 is a blank, so it ends a name like any other.
      {"X\xFF:CLOSE\xFF+1", {{"X", kVarDrawn, 0, 0, 4, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    CQxIndex index;
    ASSERT_TRUE(index.Compile(c.formula, true)) << index.errorText << " at " << index.errorPos;
    size_t i = 0;
    for (const CQxIndexVariable* v = index.outputs; v; v = v->next, ++i) {
      // Stops before c.outputs[i] could run past the row when the compiler yields too many
      // outputs; the count check after the loop catches too few.
      ASSERT_LT(i, c.outputs.size());
      const OutputShape& want = c.outputs[i];
      EXPECT_STREQ(v->name, want.name);
      EXPECT_EQ(v->flags, want.flags);
      EXPECT_EQ(v->kind, want.kind);
      EXPECT_EQ(v->colour, want.colour);
      EXPECT_EQ(v->precision, want.precision);
      EXPECT_EQ(v->thickness, want.thickness);
      EXPECT_NE(v->expression, nullptr);
    }
    EXPECT_EQ(i, c.outputs.size());
    EXPECT_EQ(index.current, nullptr);
  }
}

// Compile upper-cases the text it keeps, but a comment ahead of the first statement stays as
// typed: {Mine} survives while the later {note} becomes {NOTE}.
TEST(StatementCompiler, UpperCasesTheStoredTextAfterLeadingComments) {
  CQxIndex index;
  ASSERT_TRUE(index.Compile("{Mine} x:close; {note} y:=open", true));
  EXPECT_STREQ(index.formula, "{Mine} X:CLOSE; {NOTE} Y:=OPEN");
  // The lookup ignores case and returns a zero-based place among the outputs, where the ":="
  // variable y counts too and gets 1.
  EXPECT_EQ(index.FindOutput("x"), 0);
  EXPECT_EQ(index.FindOutput("Y"), 1);
}

TEST(StatementCompiler, CommentMayOpenTheExpressionButNotFollowASign) {
  // After ":" or ":=" the gap is the statement's, where comments go with blanks; inside the
  // expression a brace must follow a blank.
  const struct {
    const char* formula;
    int errorPos;  // -1: compiles
  } cases[] = {{"A:{c}CLOSE", -1}, {"A:={c} -1;B:A", -1}, {"A: {c}CLOSE", -1},
               {"A:-{c}1", 3},     {"-{c}1", 1},          {"A:1+{c}2", 4},
               {"A:- {c}1", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    CQxIndex index;
    const bool compiled = index.Compile(c.formula, true);
    EXPECT_EQ(compiled, c.errorPos < 0) << index.errorText;
    if (c.errorPos >= 0) {
      // The comparison is by bytes, so this literal must have the same encoding as the compiler's
      // message. The expected position is that of the brace: in "A:1+{c}2" it is 4.
      EXPECT_STREQ(index.errorText, "错误字符。");
      EXPECT_EQ(index.errorPos, c.errorPos);
    } else {
      ASSERT_NE(index.outputs, nullptr);
      EXPECT_STREQ(index.outputs->name, "A");
    }
  }
}

// Covers the lenient side of REFLINE: a repeated value is dropped, so 20,80,20 leaves two lines; a
// lone sign reads as 0; and of seventeen values the first sixteen are kept without an error.
TEST(StatementCompiler, ReadsReferenceLines) {
  struct Case {
    const char* formula;
    std::vector<CQxIndexRefLine> lines;
  };
  const Case cases[] = {
      {"REFLINE: -5.25 , 0", {{2, -5.25}, {0, 0}}},
      {"REFLINE:20,80,20;X:CLOSE", {{0, 20}, {0, 80}}},
      {"REFLINE:+ 1.5 {c},.5,-;X:C", {{1, 1.5}, {1, 0.5}, {0, 0}}},
      {"REFLINE:1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17",
       {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {0, 7}, {0, 8}, {0, 9}, {0, 10},
        {0, 11}, {0, 12}, {0, 13}, {0, 14}, {0, 15}, {0, 16}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    CQxIndex index;
    ASSERT_TRUE(index.Compile(c.formula, true)) << index.errorText << " at " << index.errorPos;
    // Has to be an ASSERT, since the loop below indexes refLines by the expected count.
    ASSERT_EQ(index.refLineCount, c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // Exact comparison is fine because the fractions used, such as 5.25 and 0.5, have exact
      // binary forms. A new row with a value like 0.1 would depend on how the parser rounds.
      EXPECT_EQ(index.refLines[i].value, c.lines[i].value) << i;
      // Counts the digits typed after the point: -5.25 gives 2 and .5 gives 1.
      EXPECT_EQ(index.refLines[i].decimals, c.lines[i].decimals) << i;
    }
  }
}

// The flag is kept at two levels: only output B, which calls REFX, carries kVarFullRecalc, while
// the index as a whole gets kIndexFullRecalc.
TEST(StatementCompiler, RaisesFullRecalculationFromTheCalledFunctions) {
  CQxIndex index;
  ASSERT_TRUE(index.Compile("A:CLOSE;B:REFX(CLOSE,1)", true)) << index.errorText;
  EXPECT_EQ(index.outputs->flags & kVarFullRecalc, 0u);
  EXPECT_NE(index.outputs->next->flags & kVarFullRecalc, 0u);
  EXPECT_NE(index.flags & kIndexFullRecalc, 0u);
  // A later compile without such a call leaves the indicator flag set.
  ASSERT_TRUE(index.Compile("A:CLOSE", true));
  EXPECT_NE(index.flags & kIndexFullRecalc, 0u);
}

}  // namespace
