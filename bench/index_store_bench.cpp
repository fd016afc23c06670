// The cold load of the whole system indicator store as the terminal does it at start: decipher
// the file and compile every indicator in it. The store is generated from the shipped sources
// into a temporary installation; deciphering alone is the yardstick of the same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "client/foundation/util_data.h"
#include "client/formula/index_image.h"
#include "client/formula/index_store.h"
#include "platform/win32/path.h"
#include "tools/index_store_gen/index_source.h"

namespace {

// A temporary installation holding the shipped Setting.ini and the generated store; the
// program folder becomes the current folder. Removed at exit.
class Installation {
 public:
  Installation() {
    char pattern[] = "/tmp/korlan-bench-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    namespace fs = std::filesystem;
    for (const char* folder : {"korlan/bin", "korlan/cfg", "KorlanUser"})
      fs::create_directories(root_ / folder);
    fs::copy_file(KORLAN_SETTING_INI, root_ / "korlan/cfg/Setting.ini");
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    SetCurrentDirectoryA((root_ / "korlan/bin").c_str());

    CQxIndexManager store;
    std::string error;
    if (!kindexgen::ReadIndicatorFolder(KORLAN_INDICATOR_DIR, &store, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return;
    }
    for (const CQxIndexGroup* g = store.first; g; g = g->next) indicators_ += g->count;
    ok_ = kformula::WriteStoreFile(store, true, CQxIndexManager::SystemStorePath().c_str(),
                                   CQxIndexManager::StoreKey().c_str());
  }
  ~Installation() {
    std::error_code ec;
    if (!root_.empty()) std::filesystem::remove_all(root_, ec);
  }
  bool ok() const { return ok_; }
  int indicators() const { return indicators_; }

 private:
  std::filesystem::path root_;
  bool ok_ = false;
  int indicators_ = 0;
};

Installation& Shared() {
  static Installation installation;
  return installation;
}

void BM_DecipherSystemStore(benchmark::State& state) {
  if (!Shared().ok()) return state.SkipWithError("no installation");
  const std::string key = CQxIndexManager::StoreKey();
  const std::string path = CQxIndexManager::SystemStorePath();
  std::string plain;
  for (auto _ : state) {
    kformula::ReadEncipheredFile(path.c_str(), key.c_str(), &plain);
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * plain.size());
}
BENCHMARK(BM_DecipherSystemStore);

void BM_ColdLoadSystemStore(benchmark::State& state) {
  if (!Shared().ok()) return state.SkipWithError("no installation");
  int loaded = 0;
  for (auto _ : state) {
    CQxIndexManager store;
    store.Load();  // no user store: only the system store is read
    loaded = 0;
    for (const CQxIndexGroup* g = store.first; g; g = g->next) loaded += g->count;
    benchmark::DoNotOptimize(loaded);
  }
  if (loaded != Shared().indicators()) state.SkipWithError("store did not load whole");
  state.counters["indicators"] = loaded;
}
BENCHMARK(BM_ColdLoadSystemStore);

}  // namespace

BENCHMARK_MAIN();
