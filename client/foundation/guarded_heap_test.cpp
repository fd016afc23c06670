/*
 * Checks the guarded allocator's alignment, zeroing, guard bytes and reported size, and its
 * answers to null and negative input.
 */
#include "client/foundation/guarded_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(GuardedHeapTest, BlocksAreZeroedGuardedAndSized) {
  // The odd sizes 1 and 7 put the trailing guard on an unaligned address, and 0 leaves no user
  // bytes between the guards.
  for (int n : {0, 1, 7, 100, 4096}) {
    auto* p = static_cast<unsigned char*>(HeapAllocGuarded(n));
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << n;
    EXPECT_EQ(std::memcmp(p - 4, "$$$$", 4), 0) << n;
    EXPECT_EQ(std::memcmp(p + n, "$$$$", 4), 0) << n;  // for 0: right behind the first guard
    for (int i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << n << " at " << i;
    EXPECT_EQ(HeapSizeGuarded(p), static_cast<unsigned>(n));
    EXPECT_TRUE(HeapFreeGuarded(p));
  }
}

TEST(GuardedHeapTest, NullAndNegative) {
  EXPECT_EQ(HeapAllocGuarded(-1), nullptr);
  EXPECT_TRUE(HeapFreeGuarded(nullptr));
  EXPECT_EQ(HeapSizeGuarded(nullptr), 0u);
}

}  // namespace
