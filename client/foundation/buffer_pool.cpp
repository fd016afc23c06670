#include "client/foundation/buffer_pool.h"

#include "platform/win32/heap.h"

namespace {

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

}  // namespace

EBufferPool::EBufferPool(unsigned blockSize, unsigned blocksPerPage, unsigned subPools,
                         bool pageAligned) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  pageSize_ = pageAligned ? info.dwPageSize : 0;
  if (blockSize == 0) {
    blockSize_ = (pageAligned ? pageSize_ : 4096u) - kSlotHead;
  } else if (pageAligned) {
    blockSize_ = static_cast<unsigned>(RoundUp(size_t{blockSize} + kSlotHead, pageSize_) - kSlotHead);
  } else {
    blockSize_ = blockSize;
  }
  blocksPerPage_ = blocksPerPage ? blocksPerPage : 1;
  if (subPools == 0) subPools = info.dwNumberOfProcessors + 2;
  if (subPools > 2) subPools = 2;
  for (unsigned i = 0; i < subPools; ++i) {
    EBufferPoolBlock* page = NewPage();
    if (!page) break;
    current_[i] = page;
    subPoolCount_ = i + 1;
  }
}

EBufferPool::~EBufferPool() {
  EBufferPoolBlock** pages = pages_.GetData();
  for (int i = 0; i < pages_.GetCount(); ++i) {
    char* base = reinterpret_cast<char*>(pages[i]) - (HeaderArea() - sizeof(EBufferPoolBlock));
    VirtualFree(base, PageBytes(), MEM_DECOMMIT);
    VirtualFree(base, 0, MEM_RELEASE);
  }
  pages_.Clear();
}

size_t EBufferPool::HeaderArea() const {
  return pageSize_ ? RoundUp(kHeaderArea, pageSize_) : kHeaderArea;
}

// Slots are kept on 16-byte boundaries, so slot heads and blocks are aligned whatever the block
// size; the sizes the system uses (and every page-aligned size) need no padding.
size_t EBufferPool::SlotBytes() const { return RoundUp(size_t{blockSize_} + kSlotHead, 16); }

size_t EBufferPool::PageBytes() const {
  size_t slots;
  if (__builtin_mul_overflow(size_t{blocksPerPage_}, SlotBytes(), &slots)) {
    return 0;
  }
  size_t bytes;
  if (__builtin_add_overflow(slots, HeaderArea(), &bytes)) return 0;
  return bytes;
}

// Commits a page, threads its slots onto its free list (the last slot ends up first) and
// records it in the page list; null when the system or the page list refuses.
EBufferPoolBlock* EBufferPool::NewPage() {
  size_t bytes = PageBytes();
  if (bytes == 0) return nullptr;
  char* base = static_cast<char*>(
      VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE));
  if (!base) return nullptr;
  auto* page = reinterpret_cast<EBufferPoolBlock*>(base + HeaderArea() - sizeof(EBufferPoolBlock));
  page->blocks = static_cast<int>(blocksPerPage_);
  page->freeCount = static_cast<int>(blocksPerPage_);
  page->freeList = nullptr;
  page->next = nullptr;
  char* slot = base + HeaderArea();
  for (unsigned i = 0; i < blocksPerPage_; ++i, slot += SlotBytes()) {
    auto* s = reinterpret_cast<EBufferPoolSlot*>(slot);
    s->page = page;
    s->next = page->freeList;
    page->freeList = s;
  }
  if (pages_.Add(page) < 0) {
    VirtualFree(base, 0, MEM_RELEASE);
    return nullptr;
  }
  return page;
}

// The page a sub-pool continues with: the oldest page of the free-page queue, else a new one.
EBufferPoolBlock* EBufferPool::NextCurrentPage() {
  if (EBufferPoolBlock* page = queueHead_) {
    queueHead_ = page->next;
    if (!queueHead_) queueTail_ = nullptr;
    page->next = nullptr;
    return page;
  }
  return NewPage();
}

void* EBufferPool::Alloc() {
  for (unsigned n = subPoolCount_; n > 0; --n) {
    EBufferPoolBlock*& page = current_[nextSubPool_++ % subPoolCount_];
    // A sub-pool is left without a page only when a commit failed; it tries again here.
    if (!page) page = NextCurrentPage();
    if (!page) continue;
    EBufferPoolSlot* slot = page->freeList;
    page->freeList = slot->next;
    // An exhausted page is never kept as current: it re-enters the free-page queue (once) when
    // a block comes back, and so never sits in the queue while also being served.
    if (--page->freeCount == 0) page = NextCurrentPage();
    return slot + 1;
  }
  return nullptr;
}

void EBufferPool::Free(void* block) {
  if (!block) return;
  EBufferPoolSlot* slot = static_cast<EBufferPoolSlot*>(block) - 1;
  EBufferPoolBlock* page = slot->page;
  slot->next = page->freeList;
  page->freeList = slot;
  if (page->freeCount++ == 0) {
    page->next = nullptr;
    if (queueTail_) {
      queueTail_->next = page;
    } else {
      queueHead_ = page;
    }
    queueTail_ = page;
  }
}

// Defined in this order, so constructed in this order and destroyed in reverse.
EBufferPool g_BufferPool8K(kBufferPool8KBlock, 32, 1, false);
EBufferPool g_BufferPool64K(kBufferPool64KBlock, 2, 1, false);
EBufferPool g_BufferPool48(48, 128, 1, false);
