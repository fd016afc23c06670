// EMap<K,V>: a chained hash map from a pointer-sized key (a window handle, a pointer) to a
// pointer-sized value, with nodes taken from a chain of node blocks (EPlex). The bucket array
// and the node blocks exist only while the map holds an entry. No lock: one thread at a time.
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "client/foundation/guarded_heap.h"

// A node block: one guarded-heap block of a link to the block allocated before it followed by
// the room for n elements. Blocks are freed only all together.
struct EPlex {
  EPlex* next;

  void* data() { return this + 1; }

  // Allocates a block for n elements of size bytes and links it at the head; null when the
  // heap refuses (head unchanged).
  static EPlex* Create(EPlex*& head, int n, int size);
  // Frees every block of the chain that starts at head.
  static void FreeDataChain(EPlex* head);
};

template <class K, class V>
class EMap {
  static_assert(sizeof(K) <= sizeof(uintptr_t) && sizeof(V) <= sizeof(uintptr_t),
                "keys and values are pointer-sized at most");
  static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>);

  struct Node {
    Node* next;
    uint32_t hash;  // the bucket index
    K key;
    V value;
  };

 public:
  static constexpr int kDefaultBuckets = 17;

  // An empty map of 17 buckets (not yet allocated) taking blockSize nodes per node block
  // (10 when blockSize is 0 or less).
  explicit EMap(int blockSize = 10) : blockSize_(blockSize > 0 ? blockSize : 10) {}
  EMap(const EMap&) = delete;
  EMap& operator=(const EMap&) = delete;
  ~EMap() { RemoveAll(); }

  // True, with the value, when key is present.
  bool Lookup(K key, V& value) const {
    const Node* node = Find(key);
    if (!node) return false;
    value = node->value;
    return true;
  }

  // The value slot of key, inserted with value 0 when absent. Throws std::bad_alloc when the
  // bucket array or a node block cannot be allocated (the map is left as it was).
  V& operator[](K key) {
    if (Node* node = Find(key)) return node->value;
    if (!buckets_) {
      buckets_ = static_cast<Node**>(HeapAllocGuarded(BucketBytes(bucketCount_)));
      if (!buckets_) throw std::bad_alloc();
    }
    if (!freeList_) {
      EPlex* block = EPlex::Create(blocks_, blockSize_, sizeof(Node));
      if (!block) {
        if (count_ == 0) RemoveAll();
        throw std::bad_alloc();
      }
      // Pushed last to first, so nodes come out in address order.
      Node* nodes = static_cast<Node*>(block->data());
      for (int i = blockSize_ - 1; i >= 0; --i) {
        nodes[i].next = freeList_;
        freeList_ = &nodes[i];
      }
    }
    Node* node = freeList_;
    freeList_ = node->next;
    ++count_;
    uint32_t bucket = BucketOf(key);
    node->hash = bucket;
    node->key = key;
    node->value = V{};
    node->next = buckets_[bucket];
    buckets_[bucket] = node;
    return node->value;
  }

  // Removes key; true when it was present. Removing the last entry frees the bucket array and
  // every node block.
  bool RemoveKey(K key) {
    if (!buckets_) return false;
    Node** link = &buckets_[BucketOf(key)];
    for (Node* node = *link; node; link = &node->next, node = node->next) {
      if (Bits(node->key) != Bits(key)) continue;
      *link = node->next;
      node->next = freeList_;
      freeList_ = node;
      if (--count_ == 0) RemoveAll();
      return true;
    }
    return false;
  }

  // Frees the bucket array and every node block; the bucket count stays.
  void RemoveAll() {
    if (buckets_) HeapFreeGuarded(buckets_);
    buckets_ = nullptr;
    EPlex::FreeDataChain(blocks_);
    blocks_ = nullptr;
    freeList_ = nullptr;
    count_ = 0;
  }

  // Sets the bucket count (at least 1) and allocates the zeroed bucket array when asked. Only
  // for an empty map: on a map with entries the call changes nothing.
  void InitHashTable(int buckets, bool allocate) {
    if (count_ != 0) return;
    if (buckets_) HeapFreeGuarded(buckets_);
    buckets_ = nullptr;
    bucketCount_ = buckets > 0 ? buckets : 1;
    if (allocate) buckets_ = static_cast<Node**>(HeapAllocGuarded(BucketBytes(bucketCount_)));
  }

 private:
  friend struct FoundationTestPeer;

  static uintptr_t Bits(K key) {
    if constexpr (std::is_pointer_v<K>) {
      return reinterpret_cast<uintptr_t>(key);
    } else {
      return static_cast<uintptr_t>(key);
    }
  }
  // The whole pointer-sized key counts, so keys that differ above bit 31 stay apart.
  uint32_t BucketOf(K key) const {
    return static_cast<uint32_t>((Bits(key) / 16) % static_cast<uintptr_t>(bucketCount_));
  }
  static int BucketBytes(int buckets) { return buckets * static_cast<int>(sizeof(Node*)); }

  Node* Find(K key) const {
    if (!buckets_) return nullptr;
    for (Node* node = buckets_[BucketOf(key)]; node; node = node->next) {
      if (Bits(node->key) == Bits(key)) return node;
    }
    return nullptr;
  }

  Node** buckets_ = nullptr;
  int bucketCount_ = kDefaultBuckets;
  int count_ = 0;
  Node* freeList_ = nullptr;
  EPlex* blocks_ = nullptr;
  int blockSize_;
};
