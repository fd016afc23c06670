// BlockPool: fixed-size result blocks carved from large chunks, handed out round-robin from a few
// shards. Blocks outlive the pool's owner: a retired pool is freed with its last block.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>
#include "platform/win32/sync.h"

namespace orvo {

class BlockPool {
 public:
  static constexpr int kMaxShards = 32;

  // blockSize 0: one page less the prefix (aligned) or 4096 less the prefix; an aligned pool
  // rounds blockSize + prefix up to whole pages. shards 0: processors + 2; at most 32. When a
  // chunk of the first set cannot be had the pool is unusable (Usable() false, Alloc null).
  BlockPool(size_t blockSize, int blocksPerChunk, int shards, bool pageAligned);
  virtual ~BlockPool();
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  bool Usable() const { return usable_; }
  // A block of blockSize() usable bytes, or null when no chunk can supply one.
  void* Alloc();
  // Gives back a block of any live or retired pool; null is ignored. Each block exactly once.
  static void Free(void* block);
  // The owner lets go: the pool is deleted now, or when its last outstanding block comes back.
  void Retire();

  size_t blockSize() const { return blockSize_; }
  int shards() const { return shards_; }
  int blocksPerChunk() const { return blocksPerChunk_; }
  int64_t totalBlocks() const;
  size_t chunkCount() const;
  // Index of the shard whose current chunk holds `block`, or -1.
  int ShardOf(const void* block) const;
  // Length of the spare-chunk queue.
  size_t SpareCount() const;

 private:
  struct Chunk;
  struct Slot;

  Chunk* NewChunk();
  void ReleaseAll();
  void FreeSlot(Chunk* chunk, Slot* slot);
  void Release();  // drops one reference; deletes the pool at zero

  size_t alignment_ = 0;
  size_t blockSize_ = 0;
  int64_t totalBlocks_ = 0;
  int blocksPerChunk_ = 0;
  int shards_ = 0;
  LONG volatile roundRobin_ = 0;
  Chunk* spareFirst_ = nullptr;
  Chunk* spareLast_ = nullptr;
  std::atomic<Chunk*> current_[kMaxShards] = {};
  mutable CRITICAL_SECTION poolLock_;
  mutable CRITICAL_SECTION listLock_;
  std::vector<Chunk*> chunks_;
  size_t headerSize_ = 0;
  size_t slotSize_ = 0;
  bool usable_ = false;
  // One for the owner plus one per block handed out.
  std::atomic<int64_t> references_{1};
};

namespace testing {
// Lets only `count` more chunk regions be allocated (-1: no limit).
void SetChunkAllocationLimit(int count);
// Processor count seen by pools created from now on (0: the system's).
void SetProcessorCount(int count);
}  // namespace testing

}  // namespace orvo
