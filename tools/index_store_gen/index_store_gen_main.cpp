// Builds the enciphered system indicator store from the indicator sources:
//   index_store_gen --settings <Setting.ini> --out <QxIndexS.dat> <source folder>
// The key is the shipped default of Setting.ini, the one the terminal reads the store with.
#include <cstdio>
#include <string>
#include <vector>

#include "client/formula/index_store.h"
#include "tools/common/cli.h"
#include "tools/index_store_gen/index_source.h"

int main(int argc, char** argv) {
  korlan::cli::LineBufferStdout();
  std::string settings, out;
  std::vector<std::string> words;
  korlan::cli::Parser parser("index_store_gen", "--settings SETTING_INI --out FILE SOURCE_FOLDER",
                             "Compiles every indicator source of SOURCE_FOLDER and writes the\n"
                             "enciphered system indicator store FILE under the key of SETTING_INI.");
  parser.Text("settings", &settings, "SETTING_INI", "the settings file whose [Index] StoreKey is the key")
      .Required("settings")
      .Text("out", &out, "FILE", "the store to write")
      .Required("out")
      .Words(&words, "SOURCE_FOLDER", 1, 1);
  if (auto code = parser.ParseOrExit(argc, argv)) return *code;
  const std::string& folder = words[0];
  const std::string key = kindexgen::ReadStoreKey(settings);
  if (key.empty() || key.size() > 16) {
    std::fprintf(stderr, "%s: [Index] StoreKey missing or longer than 16 characters\n",
                 settings.c_str());
    return 1;
  }
  CQxIndexManager manager;
  std::string error;
  if (!kindexgen::ReadIndicatorFolder(folder, &manager, &error)) {
    std::fprintf(stderr, "index_store_gen: %s\n", error.c_str());
    return 1;
  }
  if (!kformula::WriteStoreFile(manager, true, out.c_str(), key.c_str())) {
    std::fprintf(stderr, "%s: cannot be written\n", out.c_str());
    return 1;
  }
  return 0;
}
