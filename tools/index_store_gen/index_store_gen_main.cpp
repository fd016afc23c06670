// Builds the enciphered system indicator store from the indicator sources:
//   index_store_gen --settings <Setting.ini> --out <QxIndexS.dat> <source folder>
// The key is the shipped default of Setting.ini, the one the terminal reads the store with.
#include <cstdio>
#include <cstring>
#include <string>

#include "client/formula/index_store.h"
#include "tools/index_store_gen/index_source.h"

int main(int argc, char** argv) {
  std::string settings, out, folder;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--settings") == 0 && i + 1 < argc) settings = argv[++i];
    else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
    else folder = argv[i];
  }
  if (settings.empty() || out.empty() || folder.empty()) {
    std::fprintf(stderr, "usage: index_store_gen --settings SETTING_INI --out FILE SOURCE_FOLDER\n");
    return 2;
  }
  const std::string key = kindexgen::ReadStoreKey(settings);
  if (key.empty() || key.size() > 16) {
    std::fprintf(stderr, "%s: [Index] StoreKey missing or longer than 16 characters\n",
                 settings.c_str());
    return 1;
  }
  CQxIndexManager manager;
  std::string error;
  if (!kindexgen::ReadIndicatorFolder(folder, &manager, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (!kformula::WriteStoreFile(manager, true, out.c_str(), key.c_str())) {
    std::fprintf(stderr, "%s: cannot be written\n", out.c_str());
    return 1;
  }
  return 0;
}
