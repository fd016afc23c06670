// market_gen --seed N --out DIR: writes a consistent local data folder (DIR/cfg, DIR/data).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/market_gen/market_gen_lib.h"

int main(int argc, char** argv) {
  unsigned long seed = 1;
  std::string out;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--seed") && i + 1 < argc) {
      seed = std::strtoul(argv[++i], nullptr, 10);
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: market_gen --seed N --out DIR\n");
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: market_gen --seed N --out DIR\n");
    return 2;
  }
  std::string error;
  if (!korlan::tools::GenerateMarketData(static_cast<uint32_t>(seed), out, &error)) {
    std::fprintf(stderr, "market_gen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
