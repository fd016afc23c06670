/*
 * Exercises the pointer-keyed hash map through its public calls, with FoundationTestPeer exposing
 * what those hide: whether the bucket table exists, its bucket count and the keys chained in one
 * bucket. Keys are plain numbers cast to pointers, picked so that key / 16 mod the bucket count
 * lands in a known bucket. Each test builds its own map, so no state passes between tests.
 */
#include "client/foundation/emap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "client/foundation/test_peer.h"

namespace {

using Map = EMap<void*, void*>;

// The tests only compare these pointers and never dereference them, so any number will do.
void* P(uintptr_t v) { return reinterpret_cast<void*>(v); }

bool Has(const std::vector<uintptr_t>& keys, uintptr_t key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

TEST(EMapTest, BucketIsKeyDivSixteenModCountOnTheWholeKey) {
  struct Case {
    uintptr_t key;
    int bucket;  // of 17
  } cases[] = {
      {0x10, 1},
      {0x120, 1},               // 18 mod 17
      {0x11, 1},                // same bucket as 0x10, another key
      {0x230, 1},
      {0x0F, 0},
      {0x100000010ull, 0},      // bucket 1 if the key were cut to 32 bits
      {0xFFFFFFFF00000010ull, 1},
  };
  Map map;
  // Storing key + 1 gives each key its own value, so a lookup that stopped at a chain neighbour
  // would show.
  for (const Case& c : cases) map[P(c.key)] = P(c.key + 1);
  for (const Case& c : cases) {
    EXPECT_TRUE(Has(FoundationTestPeer::KeysInBucket(map, c.bucket), c.key)) << std::hex << c.key;
    // Reset for each key, so a value left from the previous round cannot pass the comparison.
    void* value = nullptr;
    EXPECT_TRUE(map.Lookup(P(c.key), value)) << std::hex << c.key;
    EXPECT_EQ(value, P(c.key + 1)) << std::hex << c.key;
  }
  void* value = nullptr;
  EXPECT_FALSE(map.Lookup(P(0x20), value));
  EXPECT_FALSE(map.Lookup(P(0x200000010ull), value));  // differs from a key above bit 31 only
}

TEST(EMapTest, OperatorIndexInsertsZeroOnce) {
  Map map;
  EXPECT_FALSE(FoundationTestPeer::HasBuckets(map));  // nothing allocated before the first key
  EXPECT_EQ(map[P(0x40)], nullptr);
  map[P(0x40)] = P(7);
  EXPECT_EQ(map[P(0x40)], P(7));
  // 0x40 / 16 = 4; a single key there shows that the repeated indexing found the first entry
  // again.
  EXPECT_EQ(FoundationTestPeer::KeysInBucket(map, 4).size(), 1u);
}

TEST(EMapTest, RemoveKey) {
  Map map;
  for (uintptr_t key : {0x10, 0x120, 0x230}) map[P(key)] = P(key);  // one chain
  EXPECT_TRUE(map.RemoveKey(P(0x120)));
  EXPECT_FALSE(map.RemoveKey(P(0x120)));
  // 0x340 / 16 = 52 and 52 mod 17 = 1, so this absent key belongs to the same chain as the stored
  // ones.
  EXPECT_FALSE(map.RemoveKey(P(0x340)));
  void* value = nullptr;
  EXPECT_TRUE(map.Lookup(P(0x10), value));
  EXPECT_TRUE(map.Lookup(P(0x230), value));
  EXPECT_FALSE(map.Lookup(P(0x120), value));
}

TEST(EMapTest, RemovingTheLastKeyFreesTheTableAndKeepsItsSize) {
  Map map;
  map.InitHashTable(131, false);
  for (uintptr_t i = 1; i <= 25; ++i) map[P(i * 16)] = P(i);  // three node blocks
  // 25 mod 131 stays 25, while 17 buckets would put this key in bucket 8, so the requested count
  // is in use.
  EXPECT_TRUE(Has(FoundationTestPeer::KeysInBucket(map, 25), 25 * 16));
  for (uintptr_t i = 1; i <= 25; ++i) ASSERT_TRUE(map.RemoveKey(P(i * 16)));
  EXPECT_FALSE(FoundationTestPeer::HasBuckets(map));

  map[P(0x10)] = P(1);  // allocated again, with the same count
  EXPECT_TRUE(FoundationTestPeer::HasBuckets(map));
  EXPECT_EQ(FoundationTestPeer::BucketCount(map), 131);
  void* value = nullptr;
  // 0x20 was among the 25 removed keys.
  EXPECT_FALSE(map.Lookup(P(0x20), value));  // no stale entry survived
  map.RemoveAll();
  EXPECT_FALSE(FoundationTestPeer::HasBuckets(map));
  // With the table gone, a lookup must still answer false.
  EXPECT_FALSE(map.Lookup(P(0x10), value));
}

TEST(EMapTest, InitHashTable) {
  Map map;
  map.InitHashTable(131, true);
  EXPECT_TRUE(FoundationTestPeer::HasBuckets(map));
  map[P(0x10 * 132)] = P(1);  // 132 mod 131 = 1
  EXPECT_TRUE(Has(FoundationTestPeer::KeysInBucket(map, 1), 0x10 * 132));
  map.InitHashTable(17, true);  // refused while the map holds an entry
  EXPECT_EQ(FoundationTestPeer::BucketCount(map), 131);
  void* value = nullptr;
  EXPECT_TRUE(map.Lookup(P(0x10 * 132), value));
}

}  // namespace
