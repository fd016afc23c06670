// Start-up and settings reads: the start-up environment with the display preferences it loads
// (TUtilData in a temporary installation holding the shipped defaults), and setting reads per
// second through the profile functions and the two-layer store, against a plain in-memory
// std::map lookup of the same values as the baseline.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"

namespace fs = std::filesystem;

namespace {

// <tmp>/korlan/bin (program folder and current directory), <tmp>/korlan/cfg with the shipped
// defaults and the default page, <tmp>/KorlanUser; removed at the end of the run.
class Installation {
 public:
  Installation() {
    char pattern[] = "/tmp/korlan-bench-XXXXXX";
    if (!mkdtemp(pattern)) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    root_ = pattern;
    fs::create_directories(root_ / "korlan/bin");
    fs::create_directories(root_ / "korlan/data");
    fs::create_directories(root_ / "KorlanUser");
    fs::copy(KORLAN_INSTALL_CFG_DIR, root_ / "korlan/cfg", fs::copy_options::recursive);
    std::ofstream(root_ / "korlan/cfg/qxpage0.ppg") << "page";
    kwin::testing::SetProgramFolder((root_ / "korlan/bin").string());
    if (chdir((root_ / "korlan/bin").c_str()) != 0) std::exit(1);
  }
  ~Installation() {
    kwin::testing::ResetProgramFolder();
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};

void BM_StartUpEnvironment(benchmark::State& state) {
  for (auto _ : state) {
    TUtilData start;
    benchmark::DoNotOptimize(UserPath);
  }
}
BENCHMARK(BM_StartUpEnvironment)->Unit(benchmark::kMicrosecond);

const char* const kKeys[] = {"LastTheme", "MaxDataRecords", "EnableBonds", "DownEach"};

void BM_ProfileRead(benchmark::State& state) {
  char value[64];
  size_t i = 0;
  for (auto _ : state) {
    GetPrivateProfileStringA("Parameter", kKeys[i++ & 3], "", value, sizeof value,
                             "..\\cfg\\Setting.ini");
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ProfileRead);

void BM_SettingsStoreRead(benchmark::State& state) {
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store->GetInt(4, "Parameter", kKeys[i++ & 3], 0));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SettingsStoreRead);

// The baseline: the same values held in a map keyed by section and key.
void BM_MapLookup(benchmark::State& state) {
  std::map<std::string, std::string> settings;
  char value[64];
  for (const char* key : kKeys) {
    GetPrivateProfileStringA("Parameter", key, "", value, sizeof value, "..\\cfg\\Setting.ini");
    settings[std::string("Parameter\\") + key] = value;
  }
  std::string names[4];
  for (int k = 0; k < 4; ++k) names[k] = std::string("Parameter\\") + kKeys[k];
  size_t i = 0;
  for (auto _ : state) {
    auto found = settings.find(names[i++ & 3]);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_MapLookup);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Installation installation;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
