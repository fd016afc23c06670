// formula_tool FILE [--bars CSV [--incremental]]: compiles a formula file and prints its program
// or its error; with bars, evaluates it and prints the outputs per bar, in one full pass or,
// with --incremental, bar by bar through incremental passes.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  const char* file = nullptr;
  const char* barsFile = nullptr;
  bool incremental = false;
  bool bad = false;
  for (int i = 1; i < argc && !bad; ++i) {
    if (strcmp(argv[i], "--bars") == 0 && i + 1 < argc) barsFile = argv[++i];
    else if (strcmp(argv[i], "--incremental") == 0) incremental = true;
    else if (!file && argv[i][0] != '-') file = argv[i];
    else bad = true;
  }
  if (bad || !file || (incremental && !barsFile)) {
    fprintf(stderr, "usage: formula_tool FILE [--bars CSV [--incremental]]\n");
    return 2;
  }
  std::string text;
  if (!ReadFile(file, &text)) {
    fprintf(stderr, "cannot read %s\n", file);
    return 2;
  }
  CQxIndex indicator;
  if (!kformula_tool::CompileText(&indicator, text)) {
    fputs(kformula_tool::FormatError(text, indicator.errorText, indicator.errorPos,
                                     indicator.errorLen).c_str(), stdout);
    return 1;
  }
  if (!barsFile) {
    fputs(kformula_tool::FormatProgram(indicator).c_str(), stdout);
    return 0;
  }
  std::string csv, error;
  std::vector<KLINEREC> bars;
  if (!ReadFile(barsFile, &csv)) {
    fprintf(stderr, "cannot read %s\n", barsFile);
    return 2;
  }
  if (!kformula_tool::ParseBarsCsv(csv, &bars, &error)) {
    fprintf(stderr, "%s: %s\n", barsFile, error.c_str());
    return 2;
  }
  fputs(kformula_tool::EvaluateAndFormat(&indicator, bars, incremental).c_str(), stdout);
  return 0;
}
