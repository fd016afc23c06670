/*
 * Exercises EBufferPool through Alloc and Free, while FoundationTestPeer exposes the page count,
 * the page behind a block and the queue of pages that got a block back. Pools with a few slots per
 * page let the tests fill a page exactly and follow when one is committed, queued or reused.
 * Further tests cover alternation between sub-pools, block sizes, overlap and the shared global
 * pools. The page tests depend on the exact order of calls, so one extra Alloc or Free shifts
 * every later expectation.
 */
#include "client/foundation/buffer_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "client/foundation/test_peer.h"
#include "platform/win32/heap.h"

namespace {

using Peer = FoundationTestPeer;

char* C(void* p) { return static_cast<char*>(p); }

TEST(BufferPoolTest, PagesServeHighestSlotFirstAndQueueReturnedPages) {
  EBufferPool pool(32, 4, 1, false);
  ASSERT_EQ(Peer::SubPoolCount(pool), 1u);
  EXPECT_EQ(Peer::PageCount(pool), 1);
  void* first[4];
  for (void*& b : first) b = pool.Alloc();
  const EBufferPoolBlock* page1 = Peer::PageOf(first[0]);
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(Peer::PageOf(first[i]), page1);
    // Slots lie 48 bytes apart: 32 bytes of block plus 16 of slot head.
    EXPECT_EQ(C(first[i - 1]) - C(first[i]), 32 + 16);  // downwards, slot by slot
  }
  EXPECT_EQ(Peer::PageCount(pool), 2);  // the fourth took the last slot: a page was committed

  pool.Free(first[1]);
  // Page 1 was full, so the returned block queues it; new blocks still come from page 2 until that
  // one runs out.
  EXPECT_EQ(Peer::QueueHead(pool), page1);
  void* second[4];
  for (void*& b : second) b = pool.Alloc();
  const EBufferPoolBlock* page2 = Peer::PageOf(second[0]);
  EXPECT_NE(page2, page1);
  for (void* b : second) EXPECT_EQ(Peer::PageOf(b), page2);
  // page 2 is exhausted: the queued page 1 continues instead of a third page
  EXPECT_EQ(Peer::PageCount(pool), 2);
  // Taking the last slot of page 2 made page 1 current and removed it from the queue.
  EXPECT_EQ(Peer::QueueHead(pool), nullptr);
  EXPECT_EQ(pool.Alloc(), first[1]);
  EXPECT_EQ(Peer::PageCount(pool), 3);  // page 1 is full again; nothing queued: a new page
}

TEST(BufferPoolTest, FreeQueuesAFullPageOnceAndServesTheLastFreedFirst) {
  EBufferPool pool(16, 4, 1, false);
  void* b[4];
  for (void*& p : b) p = pool.Alloc();
  const EBufferPoolBlock* page1 = Peer::PageOf(b[0]);
  pool.Free(b[0]);
  pool.Free(b[2]);
  EXPECT_EQ(Peer::QueueHead(pool), page1);
  // Head and tail are the same page, so the second Free did not queue it again.
  EXPECT_EQ(Peer::QueueTail(pool), page1);
  for (int i = 0; i < 4; ++i) pool.Alloc();  // exhaust page 2
  EXPECT_EQ(pool.Alloc(), b[2]);
  EXPECT_EQ(pool.Alloc(), b[0]);
}

TEST(BufferPoolTest, FreeThenAllocReturnsTheSameBlock) {
  EBufferPool pool(64, 8, 1, false);
  void* a = pool.Alloc();
  pool.Free(a);
  EXPECT_EQ(pool.Alloc(), a);
  pool.Free(nullptr);
  // The page never became full, so freeing its block does not queue it, and freeing null changes
  // nothing here.
  EXPECT_EQ(Peer::QueueHead(pool), nullptr);
}

TEST(BufferPoolTest, SubPoolsAlternate) {
  struct Case {
    unsigned asked, kept;
  } cases[] = {{0, 2}, {1, 1}, {2, 2}, {5, 2}};
  // Each sub-pool starts with one page of its own, so the first page count equals the number kept.
  for (const Case& c : cases) {
    EBufferPool pool(24, 16, c.asked, false);
    EXPECT_EQ(Peer::SubPoolCount(pool), c.kept) << c.asked;
    EXPECT_EQ(Peer::PageCount(pool), static_cast<int>(c.kept)) << c.asked;
    void* b[4];
    for (void*& p : b) p = pool.Alloc();
    EXPECT_EQ(Peer::PageOf(b[0]), Peer::PageOf(b[2])) << c.asked;
    // With two sub-pools block 1 comes from the other page; with one, all four share a page.
    EXPECT_EQ(Peer::PageOf(b[0]) != Peer::PageOf(b[1]), c.kept == 2) << c.asked;
  }
}

TEST(BufferPoolTest, BlockSizes) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  const unsigned page = info.dwPageSize;
  // An aligned size is whole pages less the 16 head bytes. Asking for a full page of 4096 leaves
  // no room for the head, so the slot takes two pages: 8192 - 16 = 8176.
  struct Case {
    unsigned asked;
    bool aligned;
    unsigned size;
  } cases[] = {
      {100, true, page - 16},          // a slot fills whole pages: 4080 with 4096-byte pages
      {page, true, 2 * page - 16},
      {0, true, page - 16},
      {0, false, 4096 - 16},
      {100, false, 100},
  };
  for (const Case& c : cases) {
    EBufferPool pool(c.asked, 2, 1, c.aligned);
    EXPECT_EQ(pool.BlockSize(), c.size) << c.asked << " " << c.aligned;
    void* a = pool.Alloc();
    ASSERT_NE(a, nullptr);
    if (c.aligned) {
      // The slot head sits on the page boundary, so the block itself starts kSlotHead bytes after
      // it.
      EXPECT_EQ((reinterpret_cast<uintptr_t>(a) - EBufferPool::kSlotHead) % page, 0u);
    }
  }
}

// Every block, of an odd size too, is aligned and can be written whole without disturbing the
// others or the pool's bookkeeping.
TEST(BufferPoolTest, BlocksDoNotOverlap) {
  EBufferPool pool(37, 5, 2, false);
  std::vector<void*> blocks;
  for (int i = 0; i < 23; ++i) {
    void* b = pool.Alloc();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 16, 0u);
    // The fill values 1 to 23 all differ, so a block that runs into another shows up in the
    // comparison below.
    std::memset(b, i + 1, pool.BlockSize());
    blocks.push_back(b);
  }
  for (size_t i = 0; i < blocks.size(); ++i) {
    const unsigned char* p = static_cast<unsigned char*>(blocks[i]);
    for (unsigned j = 0; j < pool.BlockSize(); ++j) ASSERT_EQ(p[j], i + 1) << i;
  }
  // Twelve of the 23 blocks go back and twelve are taken again, which would trip over bookkeeping
  // damaged by the writes.
  for (size_t i = 0; i < blocks.size(); i += 2) pool.Free(blocks[i]);
  for (size_t i = 0; i < blocks.size(); i += 2) EXPECT_NE(pool.Alloc(), nullptr);
}

TEST(BufferPoolTest, GlobalPools) {
  struct Case {
    EBufferPool* pool;
    unsigned size;
  } cases[] = {{&g_BufferPool8K, kBufferPool8KBlock},
               {&g_BufferPool64K, kBufferPool64KBlock},
               {&g_BufferPool48, 48}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.pool->BlockSize(), c.size);
    EXPECT_EQ(Peer::SubPoolCount(*c.pool), 1u);
    void* b = c.pool->Alloc();
    ASSERT_NE(b, nullptr);
    std::memset(b, 0x5A, c.size);
    // The pool is shared by the whole process, so the block is handed back.
    c.pool->Free(b);
  }
}

}  // namespace
