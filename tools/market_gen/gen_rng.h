// The generators' random numbers: splitmix64, because the standard library's distributions are
// not the same everywhere, so a folder would not be byte-identical for a seed on another library.
// Each generator starts its own stream from the seed (GenRng(seed * a + b)).
#pragma once

#include <cstdint>

namespace korlan::tools {

class GenRng {
 public:
  explicit GenRng(uint64_t state) : state_(state) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi].
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }

 private:
  uint64_t state_;
};

}  // namespace korlan::tools
