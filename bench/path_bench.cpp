// One folder of 10,000 files: creating them, opening each again by a name in another case, and
// asking for 10,000 missing names, through the layer (CreateFileA, GetFileAttributesA over the
// case-insensitive path mapper) against plain open(2) and stat(2) with the names as on disk, the
// baseline. Each iteration works in a fresh folder; making and removing it is not timed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/win32/files.h"
#include "platform/win32/path.h"

namespace {

constexpr int kFiles = 10000;

std::string FreshFolder() {
  char pattern[] = "/tmp/korlan-bench-XXXXXX";
  const char* made = mkdtemp(pattern);
  return made ? made : "";
}

void Layer(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = FreshFolder();
    const std::string win = kwin::ToWindowsPath(dir) + "\\";
    state.ResumeTiming();
    for (int i = 0; i < kFiles; ++i) {
      HANDLE h = CreateFileA((win + "File" + std::to_string(i) + ".dat").c_str(), GENERIC_WRITE,
                             0, nullptr, CREATE_NEW, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) state.SkipWithError("create failed");
      CloseHandle(h);
    }
    for (int i = 0; i < kFiles; ++i) {
      HANDLE h = CreateFileA((win + "FILE" + std::to_string(i) + ".DAT").c_str(), GENERIC_READ,
                             0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) state.SkipWithError("open failed");
      CloseHandle(h);
    }
    for (int i = 0; i < kFiles; ++i)
      benchmark::DoNotOptimize(GetFileAttributesA((win + "missing" + std::to_string(i)).c_str()));
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 3 * kFiles);
}

void PlainPosix(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const std::string dir = FreshFolder() + "/";
    state.ResumeTiming();
    for (int i = 0; i < kFiles; ++i) {
      int fd = open((dir + "File" + std::to_string(i) + ".dat").c_str(),
                    O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
      if (fd < 0) state.SkipWithError("create failed");
      close(fd);
    }
    for (int i = 0; i < kFiles; ++i) {
      int fd = open((dir + "File" + std::to_string(i) + ".dat").c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) state.SkipWithError("open failed");
      close(fd);
    }
    struct stat st;
    for (int i = 0; i < kFiles; ++i)
      benchmark::DoNotOptimize(stat((dir + "missing" + std::to_string(i)).c_str(), &st));
    state.PauseTiming();
    std::filesystem::remove_all(dir);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 3 * kFiles);
}

BENCHMARK(Layer)->Name("BM_FolderOf10000/Layer")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainPosix)
    ->Name("BM_FolderOf10000/PlainOpen")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
