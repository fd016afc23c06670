#include "tools/formula_tool/formula_tool_lib.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
  EXPECT_EQ(bars[3].high, 12500);  // prices kept to three decimals

  // From the third bar on every window is full: values worked by hand (sample deviation).
  std::vector<std::string> rows = Lines(kformula_tool::EvaluateAndFormat(&ind, bars));
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0], "date,MID,UPPER,LOWER,HI,X");
  EXPECT_EQ(rows[3], "2026-01-07,11,13,9,13,0");
  EXPECT_EQ(rows[4].substr(0, 23), "2026-01-08,10.66666667,");
  EXPECT_EQ(rows[5], "2026-01-09,12,18,6,15,1");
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
