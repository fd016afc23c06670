// formula_tool FILE [--bars CSV [--incremental]]: compiles a formula file and prints its program
// or its error; with bars, evaluates it and prints the outputs per bar, in one full pass or,
// with --incremental, bar by bar through incremental passes.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/text.h"
#include "tools/common/cli.h"
#include "tools/formula_tool/formula_tool_lib.h"

namespace {

bool ReadFile(const char* path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  *out = s.str();
  return true;
}

// The texts come from the system (the formula's names, the compiler's messages): GBK.
void PrintGbk(const std::string& gbk) { std::fputs(kwin::GbkToUtf8(gbk).c_str(), stdout); }

}  // namespace

int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  std::string barsFile;
  bool incremental = false;
  std::vector<std::string> words;
  korlan::cli::Parser parser(
      "formula_tool", "FILE [--bars CSV [--incremental]]",
      "Compiles the formula file FILE (GBK text) and prints its program or its error; with\n"
      "--bars, evaluates it over the bars and prints the outputs per bar.");
  parser.Text("bars", &barsFile, "CSV", "day bars: date,open,high,low,close,volume[,amount]")
      .Flag("incremental", &incremental, "evaluate bar by bar through incremental passes")
      .Words(&words, "FILE", 1, 1)
      .Note("exit codes: 0 done; 1 the formula does not compile; 2 bad arguments or input.");
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  if (incremental && barsFile.empty()) {
    std::fprintf(stderr, "formula_tool: --incremental needs --bars\nTry 'formula_tool --help'.\n");
    return 2;
  }
  const char* file = words[0].c_str();
  std::string text;
  if (!ReadFile(file, &text)) {
    std::fprintf(stderr, "formula_tool: cannot read %s\n", file);
    return 2;
  }
  CQxIndex indicator;
  if (!kformula_tool::CompileText(&indicator, text)) {
    PrintGbk(kformula_tool::FormatError(text, indicator.errorText, indicator.errorPos,
                                        indicator.errorLen));
    return 1;
  }
  if (barsFile.empty()) {
    PrintGbk(kformula_tool::FormatProgram(indicator));
    return 0;
  }
  std::string csv, error;
  std::vector<KLINEREC> bars;
  if (!ReadFile(barsFile.c_str(), &csv)) {
    std::fprintf(stderr, "formula_tool: cannot read %s\n", barsFile.c_str());
    return 2;
  }
  if (!kformula_tool::ParseBarsCsv(csv, &bars, &error)) {
    std::fprintf(stderr, "formula_tool: %s: %s\n", barsFile.c_str(), error.c_str());
    return 2;
  }
  PrintGbk(kformula_tool::EvaluateAndFormat(&indicator, bars, incremental));
  return 0;
}
