/*
 * Checks the compiler by rendering compiled tokens as RPN text and by comparing the message,
 * position and length of each expected error. The table-driven tests build a fresh indicator for
 * each case, so no error state or name carries over. Calls made directly to CompileExpression skip
 * the instrument lookup and need no market data. The last test goes through Compile with a loaded
 * market set and then runs a formula, to see what the first full pass adds to a reference.
 */
#include "client/formula/expression_compiler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/formula/formula_market_fixture.h"
#include "client/formula/indicator_def.h"

namespace {

// An indicator with parameters A-D (values 1-4) and ABS, and one output named CLOSE when asked.
struct Fixture {
  CQxIndex ind;
  explicit Fixture(bool closeOutput = false) {
    const char* names[] = {"A", "B", "C", "D", "ABS"};
    // ABS is a parameter that shares its name with a function, which is what the "ABS(1)" case
    // needs for its name clash.
    for (int i = 0; i < 5; ++i) {
      CQxIndexParam p{};
      strcpy(p.name, names[i]);
      p.value = i + 1;
      ind.AddParam(p);
    }
    // Kept optional because an output named CLOSE changes results: a bare CLOSE then reads the
    // output, and "CLOSE(1)" is refused.
    if (closeOutput) {
      auto* v = new CQxIndexVariable;
      strcpy(v->name, "CLOSE");
      ind.AppendOutput(v);
    }
  }
};

std::string Rpn(const CQxIndexExpression& e) {
  std::string s;
  // Indexed by operator code, in the same order that PopLimit's limits depend on; renumbering the
  // operators means changing both.
  static const char* ops[16] = {"(", "", "", "", "*", "/", "+", "-",
                                "<", ">", "<=", ">=", "=", "<>", "AND", "OR"};
  const char* params = "ABCD";
  for (int i = 0; i < e.count; ++i) {
    const CQxIndexToken& t = e.tokens[i];
    if (!s.empty()) s += ' ';
    switch (t.type) {
      case kTokOperator: s += ops[t.op]; break;
      case kTokNumber: {
        char b[32];
        snprintf(b, sizeof b, "%g", t.number);
        s += b;
        break;
      }
      // Covers only the indexes of A to D, so a case must not use ABS as a bare operand.
      case kTokParam: s += params[t.index]; break;
      // Finds the name through the token's index, so a wrong pairing of token and list position
      // shows up in the text.
      case kTokCall: s += GetExpressionFunction(&e, t.index)->name; break;
      case kTokOutput: s += "out" + std::to_string(t.index); break;
      case kTokRefother: s += "ref" + std::to_string(t.index); break;
      case kTokString: s += std::string("'") + t.text + "'"; break;
    }
  }
  return s;
}

// consumed leaves out the stop character but includes blanks before it. "MA(CLOSE,5)>A,1" gives
// 13: 11 for the call and 2 for ">A", stopping at the comma. Arguments live inside the call and
// are not rendered, so only MA appears in the RPN.
TEST(ExpressionCompiler, ConvertsToRpnWithPrecedenceAndUnarySigns) {
  struct Case {
    const char* text;
    const char* rpn;
    int consumed;
  } cases[] = {
      {"1+2*3", "1 2 3 * +", 5},
      {"(1+2)*3", "1 2 + 3 *", 7},
      {"A<B=C<D", "A B < C D < =", 7},
      {"A OR B AND C", "A B C AND OR", 12},
      {"-A*B", "0 A B * -", 4},
      {"A<-B", "A 0 B - <", 4},
      {"+A", "A", 2},
      {".5+1", "0.5 1 +", 4},
      {"A {c} + B", "A B +", 9},
      {"CLOSE+BARSCOUNT", "CLOSE BARSCOUNT +", 15},
      {"MA(CLOSE,5)>A,1", "MA A >", 13},
      {"'AB'", "'AB'", 4},
      {"'ABCDEFGHI'", "'ABCDEFG'", 11},
      {"A-B-C", "A B - C -", 5},
      {"(A)) ", "A", 3},
      {"A ; B", "A", 2},
  };
  for (const Case& c : cases) {
    Fixture f;
    CQxIndexExpression e;
    bool full = false;
    EXPECT_EQ(f.ind.CompileExpression(c.text, &e, true, &full), c.consumed) << c.text;
    EXPECT_EQ(Rpn(e), c.rpn) << c.text;
    // A successful compile must leave no message, even though the nested calls use the same error
    // fields.
    EXPECT_EQ(f.ind.errorText[0], 0) << c.text;
    // The checking pass alone consumes the same text.
    EXPECT_EQ(f.ind.CompileExpression(c.text, nullptr, true, &full), c.consumed) << c.text;
  }
}

TEST(ExpressionCompiler, ReportsFirstErrorWithPositionAndLength) {
  struct Case {
    const char* text;
    const char* message;
    // Byte offset from the start of the whole text, even for errors inside an argument; a len of 0
    // marks the end of the text.
    int pos, len;
    bool closeOutput = false;
  } cases[] = {
      {"A*-B", "语法错误。", 2, 1},
      {"A B", "语法错误。", 2, 1},
      {"MA(CLOSE)", "函数缺少参数。", 0, 2},
      {"MA(CLOSE,5,6)", "函数参数过多。", 11, 1},
      {"MA", "变量未定义。", 0, 2},
      {"XYZ", "变量未定义。", 0, 3},
      {"ABCDEFGHIJKLMNOP", "变量未定义。", 0, 16},
      {"ABCDEFGHIJKLMNOP(1)", "不支持此函数。", 0, 16},
      {"FOO(1)", "不支持此函数。", 0, 3},
      {"1+DRAWTEXT(1)", "绘图函数应单独使用，且不能有名称。", 2, 8},
      {"ABS(1)", "由于已定义了同名的参数，此函数不再可用。请更改同名参数的名称。", 0, 3},
      {"CLOSE(1)", "由于已定义了同名的变量，此函数不再可用。请更改同名变量的名称。", 0, 5, true},
      {"1+.5", "运算符使用有误。", 2, 1},
      {"1 .5", "语法错误。", 2, 1},
      {". 5", "语法错误。", 0, 1},
      {".X", "语法错误。", 1, 1},
      {"A{c}+B", "错误字符。", 1, 1},
      {"A+#", "错误字符。", 2, 1},
      {"1.2.3", "语法错误，数值格式不正确。", 3, 1},
      {"123456789012345678901234567890123", "数值太长。", 0, 33},
      {"'AB", "缺少对应的 ' 。", 0, 1},
      {"A+'AB'", "语法错误。", 2, 1},
      {"A+", "表达式意外结束。", 2, 0},
      {"A+;", "表达式意外结束。", 2, 1},
      {"(A+B", "括号不匹配。", 4, 0},
      {"A AND", "表达式意外结束。", 5, 0},
      {"AND A", "语法错误。", 0, 3},
      {"MA(C,)", "语法错误。", 5, 1},
      {"MA(C,'X')", "语法错误。", 5, 1},
      {"MA(,5)", "语法错误。", 3, 1},
      {"1+MA(C,B+)", "表达式意外结束。", 9, 1},
      {"MA(C,5;", "语法错误。", 6, 1},
      {"\"SZ000001$CLOSE", "语法错误，无与之匹配的 \" 。", 0, 1},
      {"1+\"SZ000001 CLOSE\"", "语法错误，目前仅支持跨品种数据调用。", 2, 1},
      {"\"  $CLOSE\"", "语法错误，请指定需要引用数据的品种代码。", 3, 1},
      {"\"ABCDEFG$CLOSE\"", "语法错误，品种代码太长。", 1, 7},
      {"\"SX000001$CLOSE\"", "语法错误，品种代码太长。", 1, 8},
      {"\"SZ000001$ \"", "语法错误，请指定需要引用的数据类型。", 9, 1},
      {"\"SZ000001$FOO\"", "语法错误，指定的数据类型不存在。", 10, 3},
      {"\"SZ000001$MA\"", "语法错误，数据类型不可引用。", 10, 2},
  };
  for (const Case& c : cases) {
    Fixture f(c.closeOutput);
    CQxIndexExpression e;
    bool full = false;
    // Skipping the lookup lets the quoted cases reach their format errors without an instrument
    // having to exist.
    EXPECT_EQ(f.ind.CompileExpression(c.text, &e, true, &full), 0) << c.text;
    EXPECT_STREQ(f.ind.errorText, c.message) << c.text;
    EXPECT_EQ(f.ind.errorPos, c.pos) << c.text;
    EXPECT_EQ(f.ind.errorLen, c.len) << c.text;
    // These errors come from the checking pass, which returns before the expression is touched, so
    // nothing may have been attached.
    EXPECT_EQ(e.calls, nullptr) << c.text;
    EXPECT_EQ(e.references, nullptr) << c.text;
  }
}

TEST(ExpressionCompiler, MaxTakesUpToSixteenArgumentsAndBareNamesReadOutputs) {
  // The same expression is reused on purpose. The compile with 17 arguments fails before touching
  // it, so the last compile has to drop the MAX call left by the first.
  Fixture f(true);
  CQxIndexExpression e;
  bool full = false;
  const char* sixteen = "MAX(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16)";
  EXPECT_GT(f.ind.CompileExpression(sixteen, &e, true, &full), 0);
  EXPECT_EQ(f.ind.CompileExpression("MAX(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17)", &e, true,
                                    &full),
            0);
  EXPECT_STREQ(f.ind.errorText, "函数参数过多。");
  // A bare CLOSE names the output of that name, not the function.
  ASSERT_GT(f.ind.CompileExpression("CLOSE", &e, true, &full), 0);
  // Outputs are searched before functions, so the token is output 0 and not a call.
  EXPECT_EQ(Rpn(e), "out0");
}

TEST(ExpressionCompiler, QuotedReferencesAndFullRecalcFlag) {
  struct Case {
    const char* text;
    // 1 for an SZ prefix, 0 for SH and 255 when the code has none; the prefix is not part of the
    // stored code.
    int market;
    const char* code;
  } cases[] = {
      {"\"SZ000001$CLOSE\"", 1, "000001"},
      {"\" SH600000 $ HIGH \"", 0, "600000"},
      {"\"CU1905$CLOSE\"", 255, "CU1905"},
  };
  for (const Case& c : cases) {
    Fixture f;
    CQxIndexExpression e;
    bool full = false;
    // The whole text must be consumed, both quotes and the inner blanks of the second case
    // included.
    ASSERT_EQ(f.ind.CompileExpression(c.text, &e, true, &full), static_cast<int>(strlen(c.text)))
        << f.ind.errorText;
    ASSERT_NE(e.references, nullptr);
    EXPECT_EQ(e.references->market, c.market);
    EXPECT_STREQ(e.references->code, c.code);
    // Compiling obtains no agent, so destroying the expression releases none.
    EXPECT_EQ(e.references->agent, -1);
    EXPECT_NE(e.references->dataFunction, nullptr);
    EXPECT_EQ(Rpn(e), "ref0");
    // A quoted data type never raises the flag, since ParseQuotedReference is not given it.
    EXPECT_FALSE(full);
  }
  Fixture f;
  CQxIndexExpression e;
  bool full = false;
  // SAR stands in an argument of MA, so its flag reaches full only through the pointer handed down
  // to the nested compile.
  ASSERT_GT(f.ind.CompileExpression("1+MA(SAR(10,2,20),5)", &e, true, &full), 0);
  EXPECT_TRUE(full);  // found at any depth
}

// Against a loaded market set: a quoted code must name an instrument of some market (SH and SZ
// codes of their own market), unless the check is skipped; the first full pass stores the
// market where the code was found.
using QuotedReferenceCheck = formula_testing::SmallMarketSetTest;

TEST_F(QuotedReferenceCheck, CodeMustNameAnInstrument) {
  struct Case {
    const char* formula;
    // Position 3 is the first character of the code, after the name, the colon and the quote. The
    // length includes the prefix, so SZ600000 gives 8 although only its six digits are looked up.
    int length;  // of the error at position 3; 0 when it compiles
  } cases[] = {
      {"A:\"IF1506$CLOSE\";", 0},   {"A:\"cu1509$CLOSE\";", 0},
      {"A:\"SH600000$HIGH\";", 0},  {"A:\"SZ600000$HIGH\";", 8},
      {"A:\"NOSUCH$CLOSE\";", 6},
  };
  for (const Case& c : cases) {
    CQxIndex checked, unchecked;
    EXPECT_EQ(c.length == 0, checked.Compile(c.formula, false)) << c.formula;
    // The same formulas all compile with the check skipped, which shows that the lookup alone
    // refuses them.
    EXPECT_TRUE(unchecked.Compile(c.formula, true)) << c.formula;
    if (c.length == 0) continue;
    EXPECT_STREQ("错误，指定的品种不存在。", checked.errorText) << c.formula;
    EXPECT_EQ(3, checked.errorPos) << c.formula;
    EXPECT_EQ(c.length, checked.errorLen) << c.formula;
  }
  formula_testing::FormulaRun run("A:\"IF1506$CLOSE\";");
  run.Full(formula_testing::MakeBars({1, 2}));
  // The reference belongs to the expression of the first output, the only one this formula
  // defines.
  const CQxIndexRefother* ref = run.index().outputs->expression->references;
  ASSERT_NE(nullptr, ref);
  // IF1506 has no prefix, so compiling stored 255; the value 1 can only come from the full pass.
  EXPECT_EQ(1, ref->market);
  EXPECT_EQ(1, ref->instrument.market);
  EXPECT_EQ(100u, ref->priceDivisor);
}

}  // namespace
