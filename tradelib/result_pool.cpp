#include "tradelib/result_pool.h"

#include <new>
#include "platform/win32/heap.h"

namespace orvo {

namespace {
std::atomic<int> g_chunkLimit{-1};
std::atomic<int> g_processorCount{0};

constexpr size_t RoundUp(size_t value, size_t unit) { return (value + unit - 1) / unit * unit; }
}  // namespace

namespace testing {
void SetChunkAllocationLimit(int count) { g_chunkLimit = count; }
void SetProcessorCount(int count) { g_processorCount = count; }
}  // namespace testing

// Every slot starts with its owner and its free-list link: pointer-sized, so the block after it
// keeps the platform's alignment.
struct BlockPool::Slot {
  Chunk* owner;
  Slot* next;
};

// Sits in the last bytes of the chunk header.
struct BlockPool::Chunk {
  int32_t totalBlocks;
  int32_t freeBlocks;
  Slot* freeList;
  Chunk* nextSpare;
  BlockPool* pool;
  bool inSpare;  // guards against queueing a chunk twice when a shard kept it while empty
  void* region;
  CRITICAL_SECTION lock;
};

BlockPool::BlockPool(size_t blockSize, int blocksPerChunk, int shards, bool pageAligned) {
  InitializeCriticalSectionAndSpinCount(&poolLock_, 4000);
  InitializeCriticalSectionAndSpinCount(&listLock_, 4000);
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  const size_t page = info.dwPageSize ? info.dwPageSize : 4096;
  int processors = g_processorCount.load();
  if (processors <= 0) processors = static_cast<int>(info.dwNumberOfProcessors);
  alignment_ = pageAligned ? page : 0;
  const size_t prefix = sizeof(Slot);
  if (blockSize == 0) {
    blockSize = (pageAligned ? page : 4096) - prefix;
  } else if (pageAligned) {
    blockSize = RoundUp(blockSize + prefix, page) - prefix;
  }
  blockSize_ = blockSize;
  blocksPerChunk_ = blocksPerChunk > 0 ? blocksPerChunk : 1;
  if (shards <= 0) shards = processors + 2;
  shards_ = shards > kMaxShards ? kMaxShards : shards;
  const size_t record = RoundUp(sizeof(Chunk), alignof(std::max_align_t));
  headerSize_ = pageAligned ? RoundUp(record, page) : record;
  slotSize_ = RoundUp(prefix + blockSize_, alignof(std::max_align_t));

  usable_ = true;
  for (int i = 0; i < shards_; ++i) {
    Chunk* chunk = NewChunk();
    if (!chunk) {
      // Unusable from here on: the owner treats it as a failed creation.
      ReleaseAll();
      for (auto& c : current_) c = nullptr;
      usable_ = false;
      return;
    }
    current_[i] = chunk;
  }
}

BlockPool::~BlockPool() {
  ReleaseAll();
  DeleteCriticalSection(&poolLock_);
  DeleteCriticalSection(&listLock_);
}

BlockPool::Chunk* BlockPool::NewChunk() {
  int limit = g_chunkLimit.load();
  while (limit >= 0) {
    if (limit == 0) return nullptr;
    if (g_chunkLimit.compare_exchange_weak(limit, limit - 1)) break;
  }
  const size_t bytes = headerSize_ + slotSize_ * static_cast<size_t>(blocksPerChunk_);
  auto* base = static_cast<unsigned char*>(
      VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE));
  if (!base) return nullptr;
  auto* chunk = new (base + headerSize_ - RoundUp(sizeof(Chunk), alignof(std::max_align_t)))
      Chunk{blocksPerChunk_, 0, nullptr, nullptr, this, false, base, {}};
  InitializeCriticalSectionAndSpinCount(&chunk->lock, 4000);
  unsigned char* slots = base + headerSize_;
  // Threaded in address order, each on the head: blocks go out from the highest address down.
  for (int i = 0; i < blocksPerChunk_; ++i) {
    auto* slot = reinterpret_cast<Slot*>(slots + slotSize_ * static_cast<size_t>(i));
    slot->owner = chunk;
    slot->next = chunk->freeList;
    chunk->freeList = slot;
  }
  chunk->freeBlocks = blocksPerChunk_;
  EnterCriticalSection(&listLock_);
  chunks_.push_back(chunk);
  totalBlocks_ += blocksPerChunk_;
  LeaveCriticalSection(&listLock_);
  return chunk;
}

void BlockPool::ReleaseAll() {
  EnterCriticalSection(&listLock_);
  for (Chunk* chunk : chunks_) {
    DeleteCriticalSection(&chunk->lock);
    void* base = chunk->region;
    VirtualFree(base, 0, MEM_DECOMMIT);
    VirtualFree(base, 0, MEM_RELEASE);
  }
  chunks_.clear();
  totalBlocks_ = 0;
  spareFirst_ = spareLast_ = nullptr;
  LeaveCriticalSection(&listLock_);
}

void* BlockPool::Alloc() {
  if (!usable_) return nullptr;
  for (int attempt = 0; attempt < shards_; ++attempt) {
    const LONG ticket = InterlockedIncrement(&roundRobin_);
    const int shard = static_cast<int>(static_cast<uint32_t>(ticket - 1) %
                                       static_cast<uint32_t>(shards_));
    Chunk* chunk = current_[shard].load();
    if (!chunk) continue;
    EnterCriticalSection(&chunk->lock);
    if (chunk->freeBlocks > 0 && chunk->freeList) {
      Slot* slot = chunk->freeList;
      chunk->freeList = slot->next;
      slot->next = nullptr;
      if (--chunk->freeBlocks == 0) {
        EnterCriticalSection(&poolLock_);
        Chunk* replacement = spareFirst_;
        if (replacement) {
          spareFirst_ = replacement->nextSpare;
          if (!spareFirst_) spareLast_ = nullptr;
          replacement->nextSpare = nullptr;
          replacement->inSpare = false;
        }
        LeaveCriticalSection(&poolLock_);
        if (!replacement) replacement = NewChunk();
        if (replacement) current_[shard] = replacement;
      }
      references_.fetch_add(1);
      LeaveCriticalSection(&chunk->lock);
      return slot + 1;
    }
    LeaveCriticalSection(&chunk->lock);
  }
  return nullptr;
}

void BlockPool::Free(void* block) {
  if (!block) return;
  Slot* slot = static_cast<Slot*>(block) - 1;
  Chunk* chunk = slot->owner;
  chunk->pool->FreeSlot(chunk, slot);
}

void BlockPool::FreeSlot(Chunk* chunk, Slot* slot) {
  EnterCriticalSection(&chunk->lock);
  slot->next = chunk->freeList;
  chunk->freeList = slot;
  if (chunk->freeBlocks == 0 && !chunk->inSpare) {
    EnterCriticalSection(&poolLock_);
    chunk->nextSpare = nullptr;
    chunk->inSpare = true;
    if (spareLast_) spareLast_->nextSpare = chunk; else spareFirst_ = chunk;
    spareLast_ = chunk;
    LeaveCriticalSection(&poolLock_);
  }
  ++chunk->freeBlocks;
  LeaveCriticalSection(&chunk->lock);
  Release();
}

void BlockPool::Retire() { Release(); }

void BlockPool::Release() {
  if (references_.fetch_sub(1) == 1) delete this;
}

int64_t BlockPool::totalBlocks() const {
  EnterCriticalSection(&listLock_);
  const int64_t total = totalBlocks_;
  LeaveCriticalSection(&listLock_);
  return total;
}

size_t BlockPool::chunkCount() const {
  EnterCriticalSection(&listLock_);
  const size_t count = chunks_.size();
  LeaveCriticalSection(&listLock_);
  return count;
}

int BlockPool::ShardOf(const void* block) const {
  if (!block) return -1;
  const Chunk* owner = (static_cast<const Slot*>(block) - 1)->owner;
  for (int i = 0; i < shards_; ++i) {
    if (current_[i].load() == owner) return i;
  }
  return -1;
}

size_t BlockPool::SpareCount() const {
  EnterCriticalSection(&poolLock_);
  size_t count = 0;
  for (const Chunk* c = spareFirst_; c; c = c->nextSpare) ++count;
  LeaveCriticalSection(&poolLock_);
  return count;
}

}  // namespace orvo
