#include "tradelib/result_pool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using orvo::BlockPool;

TEST(BlockPool, ShardsRunEmptyInstallNewChunksAndReuseSpareChunks) {
  auto* pool = new BlockPool(576, 1024, 2, false);
  ASSERT_TRUE(pool->Usable());
  std::vector<void*> blocks;
  for (int i = 0; i < 2046; ++i) blocks.push_back(pool->Alloc());
  EXPECT_EQ(pool->chunkCount(), 2u);
  EXPECT_GT(blocks[0], blocks[2]);  // handed out from the highest address down
  // The 2047th allocation is the last block of shard 0's chunk and installs a new one.
  void* last = pool->Alloc();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(pool->chunkCount(), 3u);
  EXPECT_EQ(pool->ShardOf(last), -1);  // its chunk is no shard's current chunk any more
  memset(last, 0xAB, 576);             // the whole usable size is ours

  // Giving one back to the emptied chunk queues it; shard 1 running empty takes it.
  BlockPool::Free(blocks[0]);
  EXPECT_EQ(pool->SpareCount(), 1u);
  void* fromShard1 = pool->Alloc();  // shard 1's last block
  EXPECT_EQ(pool->SpareCount(), 0u);
  EXPECT_EQ(pool->chunkCount(), 3u);
  void* reused = pool->Alloc();  // shard 0: its new chunk
  void* fromSpare = pool->Alloc();  // shard 1: the spare chunk's one free block
  EXPECT_EQ(fromSpare, blocks[0]);
  (void)reused;
  (void)fromShard1;

  // A block given back to a current chunk that never ran empty queues nothing.
  BlockPool::Free(reused);
  EXPECT_EQ(pool->SpareCount(), 0u);
  EXPECT_EQ(pool->totalBlocks(), 4 * 1024);  // the spare chunk ran empty again
  pool->Retire();
  for (void* b : blocks) if (b != blocks[0]) BlockPool::Free(b);
  BlockPool::Free(last);
  BlockPool::Free(fromShard1);
  BlockPool::Free(fromSpare);
}

TEST(BlockPool, SizesAndShardCounts) {
  struct Case { size_t blockSize; int shards; bool aligned; int processors; size_t wantSize;
                int wantShards; };
  const Case cases[] = {
      {576, 2, false, 0, 576, 2},
      {0, 1, false, 0, 4096 - 2 * sizeof(void*), 1},
      {100, 1, true, 0, 4096 - 2 * sizeof(void*), 1},
      {576, 0, false, 64, 576, 32},
      {576, 0, false, 3, 576, 5},
      {576, 40, false, 0, 576, 32},
  };
  for (const Case& c : cases) {
    orvo::testing::SetProcessorCount(c.processors);
    auto* pool = new BlockPool(c.blockSize, 4, c.shards, c.aligned);
    EXPECT_EQ(pool->blockSize(), c.wantSize) << c.blockSize;
    EXPECT_EQ(pool->shards(), c.wantShards) << c.shards << " " << c.processors;
    pool->Retire();
  }
  orvo::testing::SetProcessorCount(0);
}

TEST(BlockPool, FailsInsteadOfQuittingAndBlocksOutliveTheOwner) {
  orvo::testing::SetChunkAllocationLimit(1);
  auto* broken = new BlockPool(576, 8, 2, false);
  EXPECT_FALSE(broken->Usable());
  EXPECT_EQ(broken->Alloc(), nullptr);
  broken->Retire();

  // One chunk only: the pool cannot grow, so Alloc reports null once both... the one chunk is empty.
  orvo::testing::SetChunkAllocationLimit(1);
  auto* pool = new BlockPool(576, 2, 1, false);
  ASSERT_TRUE(pool->Usable());
  void* a = pool->Alloc();
  void* b = pool->Alloc();
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(pool->Alloc(), nullptr);
  orvo::testing::SetChunkAllocationLimit(-1);

  // Retired with blocks out: they stay writable and go back safely afterwards.
  pool->Retire();
  memset(a, 1, 576);
  BlockPool::Free(a);
  BlockPool::Free(b);
  BlockPool::Free(nullptr);
}

}  // namespace
