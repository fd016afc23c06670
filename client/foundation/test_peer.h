// Read access to the internals of the base library's containers, pools and locks, for the
// tests only (the classes name FoundationTestPeer as a friend).
#pragma once

#include <cstdint>
#include <vector>

#include "client/foundation/buffer_pool.h"
#include "client/foundation/emap.h"
#include "client/foundation/my_thread.h"

struct FoundationTestPeer {
  template <class K, class V>
  static bool HasBuckets(const EMap<K, V>& map) {
    return map.buckets_ != nullptr;
  }
  template <class K, class V>
  static int BucketCount(const EMap<K, V>& map) {
    return map.bucketCount_;
  }
  // The keys chained in one bucket, head first.
  template <class K, class V>
  static std::vector<uintptr_t> KeysInBucket(const EMap<K, V>& map, int bucket) {
    std::vector<uintptr_t> keys;
    if (!map.buckets_) return keys;
    for (auto* node = map.buckets_[bucket]; node; node = node->next) {
      keys.push_back(EMap<K, V>::Bits(node->key));
    }
    return keys;
  }

  static int PageCount(const EBufferPool& pool) { return pool.pages_.GetCount(); }
  static unsigned SubPoolCount(const EBufferPool& pool) { return pool.subPoolCount_; }
  // The page header a block belongs to.
  static const EBufferPoolBlock* PageOf(const void* block) {
    return (static_cast<const EBufferPoolSlot*>(block) - 1)->page;
  }
  static const EBufferPoolBlock* QueueHead(const EBufferPool& pool) { return pool.queueHead_; }
  static const EBufferPoolBlock* QueueTail(const EBufferPool& pool) { return pool.queueTail_; }

  static CRITICAL_SECTION* Section(MyMutex& m) { return &m.section_; }
  static CRITICAL_SECTION* Section(ECriticalSection& cs) { return &cs.section_; }
};
