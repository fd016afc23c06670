// Throughput of the foundation routines that sit on hot paths: the file cipher's block routine
// (single and triple DES over 64 KiB buffers, reported in bytes per second) and the block pool
// against malloc/free as the baseline, with the same block size and alloc/free pattern.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "client/foundation/buffer_pool.h"
#include "client/foundation/des_cipher.h"

namespace {

constexpr unsigned kBufferBytes = 64 * 1024;

std::vector<unsigned char> RandomBuffer() {
  std::vector<unsigned char> v(kBufferBytes);
  std::mt19937 rng(1);
  for (auto& b : v) b = static_cast<unsigned char>(rng());
  return v;
}

void DesEncipher(benchmark::State& state, const char* key) {
  CDesEnc des(key);
  std::vector<unsigned char> in = RandomBuffer(), out(kBufferBytes);
  for (auto _ : state) {
    des.Encrypt(out.data(), in.data(), kBufferBytes);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBufferBytes);
}

void BM_DesSingle(benchmark::State& state) { DesEncipher(state, "8bytekey"); }
void BM_DesTriple(benchmark::State& state) { DesEncipher(state, "sixteen-byte-key"); }
BENCHMARK(BM_DesSingle);
BENCHMARK(BM_DesTriple);

// The pattern: take a batch of blocks, touch each, give back every other one and then the rest,
// so freed blocks come back interleaved with live ones. Arguments: block size, batch size.
template <class Allocator>
void BlockPattern(benchmark::State& state, Allocator& allocator) {
  const unsigned blockSize = static_cast<unsigned>(state.range(0));
  const size_t batch = static_cast<size_t>(state.range(1));
  std::vector<void*> blocks(batch);
  for (auto _ : state) {
    for (size_t i = 0; i < batch; ++i) {
      blocks[i] = allocator.Alloc();
      static_cast<unsigned char*>(blocks[i])[0] = 1;
      static_cast<unsigned char*>(blocks[i])[blockSize - 1] = 1;
    }
    for (size_t i = 0; i < batch; i += 2) allocator.Free(blocks[i]);
    for (size_t i = 1; i < batch; i += 2) allocator.Free(blocks[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(batch));
}

struct MallocAllocator {
  size_t size;
  void* Alloc() { return std::malloc(size); }
  void Free(void* p) { std::free(p); }
};

void BM_BufferPool(benchmark::State& state) {
  EBufferPool pool(static_cast<unsigned>(state.range(0)), static_cast<unsigned>(state.range(1)), 1, false);
  BlockPattern(state, pool);
}

void BM_MallocFree(benchmark::State& state) {
  MallocAllocator allocator{static_cast<size_t>(state.range(0))};
  BlockPattern(state, allocator);
}

// The sizes of the global pools with their blocks per page as the batch.
BENCHMARK(BM_BufferPool)->Args({48, 128})->Args({8224, 32})->Args({65560, 2});
BENCHMARK(BM_MallocFree)->Args({48, 128})->Args({8224, 32})->Args({65560, 2});

}  // namespace

BENCHMARK_MAIN();
