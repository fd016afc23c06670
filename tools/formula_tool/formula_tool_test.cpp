#include "platform/testing/packed_value.h"
#include "tools/formula_tool/formula_tool_lib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using kwin::testing::Val;

namespace {

std::string ReadTestFile(const char* name) {
  std::ifstream in(std::string(KORLAN_TESTDATA_DIR) + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(FormulaTool, ReferenceFormulaCompilesAndEvaluatesOverCsvBars) {
  std::string text = ReadTestFile("boll.fml");
  CQxIndex ind;
  ASSERT_TRUE(kformula_tool::CompileText(&ind, text)) << ind.errorText;

  // The program lists every output with its tokens; calls carry their arguments.
  std::string program = kformula_tool::FormatProgram(ind);
  for (const char* part : {"output 0 MID", "output 4 X", "CALL MA/2", "CALL STD/2",
                           "CALL HHV/2", "CALL CROSS/2", "OUT MID", "NUM 2", "OP *", "OP +"})
    EXPECT_NE(program.find(part), std::string::npos) << part << "\n" << program;

  std::vector<KLINEREC> bars;
  std::string error;
  ASSERT_TRUE(kformula_tool::ParseBarsCsv(ReadTestFile("bars.csv"), &bars, &error)) << error;
  ASSERT_EQ(bars.size(), 5u);
  EXPECT_EQ(Val(bars[3].high), 12500);  // prices kept to three decimals

  // From the third bar on every window is full: values worked by hand (sample deviation).
  std::vector<std::string> rows = Lines(kformula_tool::EvaluateAndFormat(&ind, bars));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "date,MID,UPPER,LOWER,HI,X");
  EXPECT_EQ(rows[3], "2026-01-07,11,13,9,13,0");
  EXPECT_EQ(rows[4].substr(0, 30), "2026-01-08,10.666666666666666,");  // 17 digits
  EXPECT_EQ(rows[5], "2026-01-09,12,18,6,15,1");
}

// The bars are day bars, values come at full precision with rounding noise around zero as 0,
// and the incremental option prints what the chart's passes compute bar by bar: for formulas
// that look at no later bar, and for those that need full passes, exactly the full pass's rows.
TEST(FormulaTool, DayBarsFullPrecisionAndTheIncrementalPath) {
  std::vector<KLINEREC> bars;
  std::string error;
  ASSERT_TRUE(kformula_tool::ParseBarsCsv(ReadTestFile("bars.csv"), &bars, &error)) << error;
  CQxIndex ind;
  ASSERT_TRUE(kformula_tool::CompileText(&ind, "D:DATAPERIOD;T:1/3;Z:0.1+0.2-0.3;N:-5/1000000000000;"))
      << ind.errorText;
  std::vector<std::string> rows = Lines(kformula_tool::EvaluateAndFormat(&ind, bars));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[1], "2026-01-05,6,0.33333333333333331,0,0");
  EXPECT_EQ(kformula_tool::FormatValue(-2.5e-10), "-2.5000000000000002e-10");

  for (int i = 0; i < 60; ++i) {
    KLINEREC b = bars[i % 5];
    b.time = bars[4].time + static_cast<uint32_t>(i + 1) * 1440;  // later days
    b.close += (i * 37) % 11 * 100 - 500;
    b.high = std::max(b.high, b.close);
    b.low = std::min(b.low, b.close);
    bars.push_back(b);
  }
  for (const std::string& text :
       {ReadTestFile("boll.fml"),
        std::string("DIF:EMA(CLOSE,12)-EMA(CLOSE,26);DEA:EMA(DIF,9);MACD:(DIF-DEA)*2;"),
        std::string("RSV:=(CLOSE-LLV(LOW,9))/(HHV(HIGH,9)-LLV(LOW,9))*100;K:SMA(RSV,3,1);"
                    "D:SMA(K,3,1);V:MA(VOL,5);B:BARSLAST(CROSS(C,MA(C,5)));"),
        // Indicators that need every bar again: the chart's full passes.
        std::string("S:SAR(10,2,20);"), std::string("Z:ZIG(3,5);M:MA(C,3);"),
        std::string("F:FILTER(C>REF(C,1),3);"), std::string("B:BACKSET(C>REF(C,1),2);")}) {
    CQxIndex full, incremental;
    ASSERT_TRUE(kformula_tool::CompileText(&full, text));
    ASSERT_TRUE(kformula_tool::CompileText(&incremental, text));
    EXPECT_EQ(kformula_tool::EvaluateAndFormat(&incremental, bars, true),
              kformula_tool::EvaluateAndFormat(&full, bars))
        << text;
  }
}

TEST(FormulaTool, CsvRowsThatAreNotBarsAreRejectedWithTheirLine) {
  struct Case {
    const char* csv;
    const char* error;  // empty: accepted
  } cases[] = {
      {"20260105,1,2,0.5,1.5,10\n\n2026-01-06 09:31,1,2,1,2,10,99\n", ""},
      {"20260105,1,2,0.5,1.5\n", "line 1"},
      {"date,o,h,l,c,v\n20260105,1,2,x,1.5,10\n", "line 2"},
      {"20261305,1,2,1,1,1\n", "line 1"},
  };
  for (const Case& c : cases) {
    std::vector<KLINEREC> bars;
    std::string error;
    bool ok = kformula_tool::ParseBarsCsv(c.csv, &bars, &error);
    EXPECT_EQ(ok, *c.error == '\0') << c.csv;
    if (!ok) {
      EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
  }
}

TEST(FormulaTool, ErrorCaretSitsUnderThePositionOnItsLine) {
  struct Case {
    const char* text;
    int32_t position, length;
    const char* expect;
  } cases[] = {
      {"A:1;\nB:MA(C,;\n", 10, 1, "line 2, column 6: E\nB:MA(C,;\n     ^\n"},
      {"A:1;\nB:2", 5, 3, "line 2, column 1: E\nB:2\n^~~\n"},
      {"AB", 1, 9, "line 1, column 2: E\nAB\n ^\n"},  // the marker stays on the line
      {"AB", 2, 1, "line 1, column 3: E\nAB\n  ^\n"},  // at the end of the text
  };
  for (const Case& c : cases)
    EXPECT_EQ(kformula_tool::FormatError(c.text, "E", c.position, c.length), c.expect) << c.text;

  // A real syntax error on the second line: the caret falls at the compiler's position.
  std::string text = "M:MA(C,5);\nN:MA(C,5)+;\n";
  CQxIndex ind;
  ASSERT_FALSE(kformula_tool::CompileText(&ind, text));
  ASSERT_GT(ind.errorPos, 11);
  std::vector<std::string> lines =
      Lines(kformula_tool::FormatError(text, ind.errorText, ind.errorPos, ind.errorLen));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("line 2, column ", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], "N:MA(C,5)+;");
  EXPECT_EQ(lines[2].find('^'), static_cast<size_t>(ind.errorPos - 11));
}

}  // namespace
