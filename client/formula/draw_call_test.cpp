/*
 * Checks drawing calls from compiled text through to computed arrays. Some tests compile a formula
 * and inspect the CQxIndexDraw chain or the reported error; others run one over made-up bars
 * through FormulaRun and read the flag bits and value arrays back as Series. Full and incremental
 * passes have to agree, also where the arrays grow. The last test takes the formula from a
 * window's text. Nothing is painted here.
 */
#include "client/formula/draw_call.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/display_prefs.h"
#include "client/formula/formula_test_support.h"
#include "platform/win32/window.h"

namespace {

using namespace formula_testing;

// The pointers borrow from index and hold only while its chain does. They follow the order of the
// statements in the formula, so draws[0] is the first drawing call.
std::vector<const CQxIndexDraw*> Draws(const CQxIndex& index) {
  std::vector<const CQxIndexDraw*> out;
  for (const CQxIndexDraw* d = index.draws; d != nullptr; d = d->next) out.push_back(d);
  return out;
}

TEST(DrawCalls, CompileArgumentsAndAttributes) {
  ColorTable[5] = 0x123456;
  CQxIndex index;
  ASSERT_TRUE(index.Compile("DRAWTEXT(CLOSE>OPEN,HIGH,'UP'),ALIGN2,VALIGN3,COLORRED,FONTSIZE12;"
                            "X:C;"
                            "PARTLINE(C>O,C),CIRCLEDOT,LINETHICK3,COLORSYSCOLOR05;"
                            "DRAWICON(C>O, L, 99);"
                            "DRAWBKBMP(1,'logo.bmp');"
                            "DRAWKLINE(H,O,L,C)",
                            true))
      << index.errorText << " at " << index.errorPos;
  const auto draws = Draws(index);
  ASSERT_EQ(5u, draws.size());
  ASSERT_NE(nullptr, index.outputs);
  EXPECT_EQ(nullptr, index.outputs->next);  // the drawing calls are no outputs

  const CQxIndexDraw& text = *draws[0];
  EXPECT_EQ(kDrawText, text.kind);
  EXPECT_STREQ("UP", text.text);
  EXPECT_NE(nullptr, text.condition);
  EXPECT_NE(nullptr, text.args[0]);
  // The string goes into the text buffer and takes no argument slot, so the height is the only
  // entry in args.
  EXPECT_EQ(nullptr, text.args[1]);
  EXPECT_EQ(2, text.align);
  EXPECT_EQ(3, text.valign);
  EXPECT_EQ(0x0000FFu, text.colour);
  EXPECT_EQ(12, text.fontSize);

  const CQxIndexDraw& line = *draws[1];
  EXPECT_EQ(kPartLine, line.kind);
  EXPECT_EQ(kDrawDotCircle, line.dotStyle);
  EXPECT_EQ(3, line.thickness);
  EXPECT_EQ(0x123456u, line.colour);  // the colour of the slot at compile time
  EXPECT_EQ(1, line.align);           // defaults
  EXPECT_EQ(1, line.valign);

  int32_t icon = 0;
  // An icon number is kept as a raw int32_t in the bytes of text. It is stored as written: 99
  // comes back here, and the limit of 14 is applied when the icon is painted.
  std::memcpy(&icon, draws[2]->text, sizeof icon);
  EXPECT_EQ(99, icon);
  // All bits set stands for no colour given; painting then uses the inverse of ColorTable[0].
  EXPECT_EQ(0xFFFFFFFFu, draws[2]->colour);
  EXPECT_STREQ("LOGO.BMP", draws[3]->text);  // upper-cased with the formula
  EXPECT_EQ(kDrawKLine, draws[4]->kind);
  EXPECT_EQ(nullptr, draws[4]->condition);
  for (int a = 0; a < 4; ++a) EXPECT_NE(nullptr, draws[4]->args[a]) << a;
}

// One rejected formula and its expected error. position is a zero-based offset into the whole
// formula and length the span marked from there: in DRAWTEXT(C>O,H,'') the empty string starts at
// 15 and its two quotes give length 2.
struct ErrorCase {
  std::string formula;
  const char* message;
  int position;
  int length;
};

TEST(DrawCalls, CompileErrors) {
  // Four past the limit of 256. The error marks the characters between the quotes, hence position
  // 16 where the opening quote is at 15.
  const std::string longText(260, 'A');
  const ErrorCase cases[] = {
      {"DRAWTEXT C>O;", "语法错误。", 9, 1},
      {"DRAWTEXT(,H,'UP');", "语法错误。", 9, 1},
      {"DRAWTEXT(C>O,H,\"UP\");", "此处应使用字符串。", 15, 1},
      {"DRAWTEXT(C>O,H,'');", "文字不能为空。", 15, 2},
      {"DRAWBMP(C>O,H,'');", "图片路径不能为空。", 14, 2},
      {"DRAWTEXT(C>O,H,'UP);", "表达式意外结束。", 15, 5},
      {"DRAWTEXT(C>O,H,'" + longText + "');", "文字长度不能超过256（128个汉字）。", 16, 260},
      {"DRAWBKBMP(1,'" + longText + "');", "图片路径长度不能超过 256。", 13, 260},
      {"DRAWTEXT(C>O+,H,'UP');", "表达式意外结束。", 13, 1},  // the expression's own error
      {"DRAWTEXT(C>O,H,'UP',1);", "语法错误。", 19, 1},
      {"DRAWTEXT(C>O,H,'UP')X;", "语法错误。", 20, 1},
      {"STICKLINE(C>O,C,O);", "函数缺少参数。", 17, 1},
      {"STICKLINE(C>O,C;O,4,0);", "语法错误。", 15, 1},
      {"STICKLINE(C>O,,O,4,0);", "语法错误。", 14, 1},
      {"DRAWGBK(C>O,255,16711680);", "函数缺少参数。", 24, 1},
      {"DRAWICON(C>O,L,1A);", "此处需要十进制整数，取值范围 1 - 14 。", 16, 1},
      {"DRAWICON(C>O,L,12345678901);", "数值太长。此处取值范围为 1 - 14 。", 15, 11},
      {"STICKLINE(C>O,C,O,4,0),CIRCLEDOT;", "控制符不可识别或不可在此使用。", 23, 9},
      {"DRAWTEXT(C>O,H,'UP'),LINETHICK2;", "控制符不可识别或不可在此使用。", 21, 10},
      {"PARTLINE(C>O,C),CIRCLEDOTS;", "控制符不可识别或不可在此使用。", 16, 10},
      {"PARTLINE(C>O,C),BOLD;", "控制符不可识别或不可在此使用。", 16, 4},
      {"DRAWNUMBER(C>O,H,C,2),FONTSIZE100;", "此处需要十进制整数，取值范围 8 - 72 。", 30, 3},
      {"DRAWNUMBER(C>O,H,C,2),FONTSIZE7;", "此处需要十进制整数，取值范围 8 - 72 。", 30, 1},
      {"DRAWNUMBER(C>O,H,C,2),FONTSIZE;", "语法错误。此处需要十进制整数，取值范围 8 - 72 。", 30, 1},
      {"PARTLINE(C>O,C),LINETHICK8;", "此处需要十进制整数，取值范围 0 - 7 。", 25, 1},
      {"PARTLINE(C>O,C),LINETHICK;", "语法错误。此处需要十进制整数，取值范围 0 - 7 。", 25, 1},
      {"PARTLINE(C>O,C),ALIGN3;", "此处需要十进制整数，取值范围 0 - 2 。", 21, 1},
      {"PARTLINE(C>O,C),ALIGN1X;", "此处需要十进制整数，取值范围 0 - 2 。", 22, 1},
      {"PARTLINE(C>O,C),ALIGN;", "语法错误。", 21, 1},
      {"PARTLINE(C>O,C),VALIGN12345678901;", "数值太长。此处取值范围为 0 - 3 。", 22, 11},
      {"PARTLINE(C>O,C),COLORXYZ;", "颜色值格式不正确。", 21, 3},
      {"PARTLINE(C>O,C),ALIGN1 VALIGN2;", "语法错误。", 23, 1},
      {"X:DRAWTEXT(C>O,H,'UP');", "绘图函数应单独使用，且不能有名称。", 2, 8},
      {"X:C;DRAWTEXT(C>O,H,'');", "文字不能为空。", 19, 2},  // offset within the formula
  };
  for (const ErrorCase& c : cases) {
    CQxIndex index;
    EXPECT_FALSE(index.Compile(c.formula.c_str(), true)) << c.formula;
    EXPECT_STREQ(c.message, index.errorText) << c.formula;
    EXPECT_EQ(c.position, index.errorPos) << c.formula;
    EXPECT_EQ(c.length, index.errorLen) << c.formula;
    EXPECT_EQ(nullptr, index.draws) << c.formula;
  }
}

Series Column(const CQxIndexDraw& d, int array, size_t n) {
  Series out;
  // A missing array reads as -1, so it cannot pass for an array of zeros.
  for (size_t i = 0; i < n; ++i) out.push_back(d.values[array] != nullptr ? d.values[array][i] : -1);
  return out;
}

// DrawFlagAt gives false for a missing block as well, so a null block and a block of zeros look
// alike here; where the difference matters, flagBits is checked directly.
Series Bits(const CQxIndexDraw& d, size_t n) {
  Series out;
  for (uint32_t i = 0; i < n; ++i) out.push_back(DrawFlagAt(d, i) ? 1 : 0);
  return out;
}

TEST(DrawCalls, FlagsAndValuesPerBar) {
  // The rows are close, open, high and low. C>O compares 10>11, 12>10, 11>12 and 13>10, which
  // gives the bits 0, 1, 0, 1.
  const auto bars = MakeBars({{10, 12, 11, 13}, {11, 10, 12, 10}, {15, 16, 17, 18}, {5, 6, 7, 8}});
  FormulaRun run(
      "X:C;STICKLINE(C>O,C,O,4,0);DRAWKLINE(H,O,L,C);FILLRGN(C>O,C,O);DRAWBKBMP(1,'A');"
      "VERTLINE(C<O)");
  run.Full(bars);
  const auto draws = Draws(run.index());
  ASSERT_EQ(5u, draws.size());
  const CQxIndexDraw& stick = *draws[0];
  ExpectSeriesNear({0, 1, 0, 1}, Bits(stick, 4), "STICKLINE bits");
  ExpectSeriesNear({0, 12, 0, 13}, Column(stick, 0, 4), "STICKLINE 1");  // only where C > O
  ExpectSeriesNear({0, 10, 0, 10}, Column(stick, 1, 4), "STICKLINE 2");
  ExpectSeriesNear({0, 4, 0, 4}, Column(stick, 2, 4), "STICKLINE 3");
  ExpectSeriesNear({0, 0, 0, 0}, Column(stick, 3, 4), "STICKLINE 4");
  const CQxIndexDraw& kline = *draws[1];
  EXPECT_EQ(nullptr, kline.flagBits);
  ExpectSeriesNear({15, 16, 17, 18}, Column(kline, 0, 4), "DRAWKLINE high");
  ExpectSeriesNear({10, 12, 11, 13}, Column(kline, 3, 4), "DRAWKLINE close");
  const CQxIndexDraw& fill = *draws[2];
  // Painting a fill at one bar also reads the previous bar's two values, so they are kept even
  // where the condition fails.
  ExpectSeriesNear({10, 12, 11, 13}, Column(fill, 0, 4), "FILLRGN 1 at every bar");
  ExpectSeriesNear({11, 10, 12, 10}, Column(fill, 1, 4), "FILLRGN 2 at every bar");
  EXPECT_EQ(nullptr, fill.values[2]);
  const CQxIndexDraw& background = *draws[3];
  // A background is evaluated at a single bar while painting, so it keeps nothing per bar.
  EXPECT_EQ(nullptr, background.flagBits);
  EXPECT_EQ(nullptr, background.values[0]);
  const CQxIndexDraw& vertical = *draws[4];
  ExpectSeriesNear({1, 0, 1, 0}, Bits(vertical, 4), "VERTLINE bits");
  EXPECT_EQ(nullptr, vertical.values[0]);
}

// A line starts where the first condition holds and ends where the second one then holds;
// an incremental pass that begins inside the line from bar 5 still ends it at bar 8.
TEST(DrawCalls, DrawLinePairsStartsAndEnds) {
  // BARPOS counts from 1, so BARPOS=4 is index 3, where the close is 13. That line ends at index 4
  // with 14*2 = 28; the next runs from index 5 with 15 to index 8 with 18*2 = 36.
  std::vector<int> closes;
  for (int i = 0; i < 10; ++i) closes.push_back(10 + i);
  const auto bars = MakeBars(closes);
  for (bool incremental : {false, true}) {
    FormulaRun run("X:C;DRAWLINE(BARPOS=4 OR BARPOS=6,C,BARPOS=5 OR BARPOS=9,C*2,1)");
    incremental ? run.Incremental(bars) : run.Full(bars);
    const std::string pass = incremental ? " (incremental)" : " (full)";
    const CQxIndexDraw& d = *run.index().draws;
    ExpectSeriesNear({0, 0, 0, 1, 1, 1, 0, 0, 1, 0}, Bits(d, 10), "bits" + pass);
    ExpectSeriesNear({0, 0, 0, 13, 0, 15, 0, 0, 0, 0}, Column(d, 0, 10), "starts" + pass);
    ExpectSeriesNear({0, 0, 0, 0, 28, 0, 0, 0, 36, 0}, Column(d, 2, 10), "ends" + pass);
    ExpectSeriesNear({0, 0, 0, 0, 1, 0, 0, 0, 1, 0}, Column(d, 3, 10), "extend" + pass);
    // The second condition has no array of its own; its result shows only in the flag bits.
    EXPECT_EQ(nullptr, d.values[1]);
  }
}

// Passes after each appended bar give what one full pass gives, across the growth of the
// arrays past 2048 bars; a drawing call of a full-recalculation function flags the indicator.
TEST(DrawCalls, IncrementalPassesAndFullRecalculation) {
  std::vector<int> closes, opens;
  uint32_t seed = 99;
  for (int i = 0; i < 2100; ++i) {
    // A fixed seed and wrapping unsigned arithmetic repeat the same prices in each run. Both
    // series stay within 1000 to 1049, so C>O keeps switching.
    seed = seed * 1103515245u + 12345u;
    closes.push_back(1000 + static_cast<int>((seed >> 16) % 50));
    opens.push_back(1000 + static_cast<int>((seed >> 8) % 50));
  }
  const auto bars = MakeBars({closes, opens, {}, {}});
  const char* formula = "X:C;STICKLINE(C>O,C,MA(O,5),2,0);PARTLINE(C<O,EMA(C,3));DRAWNUMBER(C>O,H,C-O,1)";
  FormulaRun full(formula), incremental(formula);
  full.Full(bars);
  incremental.Incremental(bars);
  for (auto a = Draws(full.index()), b = Draws(incremental.index()); !a.empty();
       a.erase(a.begin()), b.erase(b.begin())) {
    ExpectSeriesNear(Bits(*a[0], bars.size()), Bits(*b[0], bars.size()), "bits");
    for (int k = 0; k < 4; ++k) {
      // Only the full run's array is tested for null. One missing from the incremental run alone
      // reads as -1 and fails the comparison.
      if (a[0]->values[k] == nullptr) continue;
      ExpectSeriesNear(Column(*a[0], k, bars.size()), Column(*b[0], k, bars.size()),
                       "array " + std::to_string(k + 1));
    }
  }
  // BACKSET alters bars before the current one, so a pass over new bars alone cannot give its
  // result. The flags come from compiling; no pass runs here.
  FormulaRun flagged("X:C;DRAWTEXT(BACKSET(C>O,2),H,'X')");
  EXPECT_NE(0u, flagged.index().draws->flags & kVarFullRecalc);
  EXPECT_NE(0u, flagged.index().flags & kIndexFullRecalc);
  EXPECT_EQ(0u, full.index().flags & kIndexFullRecalc);
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The formula editor hands its text through a window.
TEST(DrawCalls, CompileFromWindowText) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "KorlanFormulaText";
  RegisterClassA(&wc);
  // A message-only window can hold text without being shown. The lower-case formula comes out as A
  // and UP below.
  HWND window = CreateWindowExA(0, "KorlanFormulaText", "a:ma(c,5);drawtext(c>o,h,'up')", 0, 0, 0,
                                0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);
  CQxIndex index;
  EXPECT_TRUE(index.CompileFromWindow(window, true)) << index.errorText;
  ASSERT_NE(nullptr, index.outputs);
  EXPECT_STREQ("A", index.outputs->name);
  ASSERT_NE(nullptr, index.draws);
  EXPECT_STREQ("UP", index.draws->text);
  SetWindowTextA(window, "a:ma(c,");
  EXPECT_FALSE(index.CompileFromWindow(window, true));
  // A failed compile also drops the outputs left by the earlier successful one.
  EXPECT_EQ(nullptr, index.outputs);
  SetWindowTextA(window, "");
  EXPECT_FALSE(index.CompileFromWindow(window, true));
  EXPECT_STREQ("指标公式不能为空。", index.errorText);
  DestroyWindow(window);
}

}  // namespace
