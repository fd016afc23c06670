// EBufferPool: blocks of one fixed size handed out from large pages committed from virtual
// memory. One or two sub-pools are served in turn, each from its current page; pages that get
// blocks back wait in a first-in, first-out queue until a sub-pool needs a page. Pages go back
// to the system only when the pool is destroyed. No lock: one thread uses a pool.
//
// Page layout: a header area of kHeaderArea bytes (a whole page when page-aligned) whose last
// bytes are the page header EBufferPoolBlock, then blocksPerPage slots of kSlotHead + blockSize
// bytes, rounded up to a multiple of 16 so that every block is 16-byte aligned. A slot head
// names the slot's page and, while the slot is free, the next free slot; callers receive the
// block right behind it. Both are pointer-sized, hence 16-byte slot heads and a 32-byte header
// area on this 64-bit system.
#pragma once

#include <cstddef>

#include "client/foundation/earray.h"

struct EBufferPoolSlot;

// The page header, right before the page's first slot.
struct EBufferPoolBlock {
  int blocks;                  // slots in the page
  int freeCount;               // slots that are free
  EBufferPoolSlot* freeList;   // first free slot
  EBufferPoolBlock* next;      // the following page of the free-page queue
};

struct EBufferPoolSlot {
  EBufferPoolBlock* page;
  EBufferPoolSlot* next;
};

class EBufferPool {
 public:
  static constexpr unsigned kSlotHead = sizeof(EBufferPoolSlot);
  static constexpr unsigned kHeaderArea = (sizeof(EBufferPoolBlock) + 15) / 16 * 16;

  // blockSize 0 means a page less a slot head when page-aligned, 4096 less a slot head
  // otherwise; in a page-aligned pool a given size grows so that a slot fills whole pages.
  // blocksPerPage 0 counts as 1. subPools 0 means the processor count + 2; at most 2 are kept.
  // One page is committed per sub-pool; the sub-pools that got none are dropped (a pool with
  // none returns null for every Alloc).
  EBufferPool(unsigned blockSize, unsigned blocksPerPage, unsigned subPools, bool pageAligned);
  EBufferPool(const EBufferPool&) = delete;
  EBufferPool& operator=(const EBufferPool&) = delete;
  // Decommits and releases every page.
  virtual ~EBufferPool();

  // A block of BlockSize() bytes (not zeroed: a reused block holds its former user's bytes);
  // null when no sub-pool has a free block and no page can be committed.
  void* Alloc();
  // Returns a block of this pool; null is ignored.
  void Free(void* block);

  unsigned BlockSize() const { return blockSize_; }

 private:
  friend struct FoundationTestPeer;

  EBufferPoolBlock* NewPage();
  EBufferPoolBlock* NextCurrentPage();
  size_t SlotBytes() const;
  size_t PageBytes() const;
  size_t HeaderArea() const;

  unsigned pageSize_ = 0;
  unsigned blockSize_ = 0;
  unsigned blocksPerPage_ = 0;
  unsigned subPoolCount_ = 0;
  unsigned nextSubPool_ = 0;
  EBufferPoolBlock* queueHead_ = nullptr;
  EBufferPoolBlock* queueTail_ = nullptr;
  EBufferPoolBlock* current_[2] = {nullptr, nullptr};
  EArray<EBufferPoolBlock*> pages_{16};
};

// The three global pools, one sub-pool each, not page-aligned, constructed in this order by the
// static initialisation of buffer_pool.cpp and destroyed in the reverse order at exit. They keep
// the per-series state of the formula evaluator's built-in functions (GUI thread only).
// The two large pools hold a per-call-site record head plus a ring of 1024 (8K) or 8192 (64K)
// doubles: 8224 and 65560 bytes with 32-bit pointers; with 64-bit ones the heads grow by 8 and
// 16 bytes, and so do the blocks, so that the rings keep their full sizes.
constexpr int kPointerGrowth = static_cast<int>(sizeof(void*)) - 4;
constexpr int kBufferPool8KBlock = 8224 + 2 * kPointerGrowth;
constexpr int kBufferPool64KBlock = 65560 + 4 * kPointerGrowth;
extern EBufferPool g_BufferPool8K;   // blocks of kBufferPool8KBlock bytes, 32 per page
extern EBufferPool g_BufferPool64K;  // blocks of kBufferPool64KBlock bytes, 2 per page
extern EBufferPool g_BufferPool48;   // blocks of 48 bytes (the largest state record), 128 per page
