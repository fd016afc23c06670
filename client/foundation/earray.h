// EArray<T>: a growable array of fixed-size records in one contiguous buffer of the guarded
// heap. Elements are plain records: they are moved with memory copies when the buffer grows or
// elements are removed, and never destroyed one by one. No lock: one thread at a time.
//
// Copying an element into the array (Add) and out of it (GetAt) goes through
// EArrayTraits<T>::CopyElement: a byte copy for trivially copyable records, the element's own
// copy constructor for one with members that have a copy rule (an instrument handle derives its
// kind again). An element type whose copy needs more opts in by specialising the traits next to
// its definition, before any EArray of it is used:
//
//   template <>
//   struct EArrayTraits<CKorlanOrderField> {
//     static void CopyElement(CKorlanOrderField* slot, const CKorlanOrderField* source) {
//       std::memset(slot, 0, sizeof *slot);  // never a former element's bytes
//       MergeOrderRecord(slot, source);
//     }
//   };
#pragma once

#include <climits>
#include <cstring>
#include <new>
#include <type_traits>

#include "client/foundation/guarded_heap.h"

template <class T>
struct EArrayTraits {
  // Writes a copy of *source into *slot, an element-sized area holding arbitrary bytes.
  static void CopyElement(T* slot, const T* source) {
    if constexpr (std::is_trivially_copyable_v<T>)
      std::memcpy(slot, source, sizeof(T));
    else
      ::new (static_cast<void*>(slot)) T(*source);  // never destroyed: trivially destructible
  }
};

template <class T>
class EArray {
  static_assert(std::is_trivially_destructible_v<T>,
                "EArray holds plain records that are never destroyed one by one");

 public:
  // Makes room for step elements (128 when step is 0 or less); capacity stays 0 when that
  // allocation fails.
  explicit EArray(int step) : step_(step > 0 ? step : 128) {
    data_ = Allocate(step_);
    if (data_) capacity_ = step_;
  }
  EArray(const EArray&) = delete;
  EArray& operator=(const EArray&) = delete;
  virtual ~EArray() {
    if (data_) HeapFreeGuarded(data_);
  }

  // Appends a copy of e; its index, or -1 when the buffer had to grow and could not (the array
  // is then unchanged). A growth adds step elements, and the step becomes the new capacity, so
  // capacities run s, 2s, 4s ...
  int Add(const T& e) {
    if (count_ == capacity_) {
      if (step_ > INT_MAX - capacity_) return -1;
      int capacity = capacity_ + step_;
      T* grown = Allocate(capacity);
      if (!grown) return -1;
      if (count_ > 0) std::memcpy(static_cast<void*>(grown), data_, Bytes(count_));
      // e may be an element of the old buffer: copy it before that buffer goes.
      EArrayTraits<T>::CopyElement(grown + count_, &e);
      if (data_) HeapFreeGuarded(data_);
      data_ = grown;
      capacity_ = capacity;
      step_ = capacity;
    } else {
      EArrayTraits<T>::CopyElement(data_ + count_, &e);
    }
    return count_++;
  }

  // Sets the count to n (negative counts as 0). Above the capacity the buffer grows to n + step
  // (the step stays); when that fails the count becomes the capacity. Elements between the old
  // and the new count keep whatever the buffer held. Returns the new count.
  int SetSize(int n) {
    if (n < 0) n = 0;
    if (n > capacity_) {
      T* grown = step_ <= INT_MAX - n ? Allocate(n + step_) : nullptr;
      if (grown) {
        if (count_ > 0) std::memcpy(static_cast<void*>(grown), data_, Bytes(count_));
        if (data_) HeapFreeGuarded(data_);
        data_ = grown;
        capacity_ = n + step_;
      } else {
        n = capacity_;
      }
    }
    count_ = n;
    return n;
  }

  // Removes n elements from index i, moving the tail down; everything from i on when fewer
  // than n follow. Nothing for n <= 0 or i outside 0..count-1.
  void RemoveAt(int i, int n) {
    if (n <= 0 || i < 0 || i >= count_) return;
    if (n < count_ - i) {
      std::memmove(static_cast<void*>(data_ + i), data_ + i + n, Bytes(count_ - i - n));
      count_ -= n;
    } else {
      count_ = i;
    }
  }

  // Count 0; the buffer and its bytes stay.
  void Clear() { count_ = 0; }
  int GetCount() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  // The raw buffer (null when no allocation ever succeeded); valid until the next growth.
  T* GetData() { return data_; }
  const T* GetData() const { return data_; }

  // A copy of element i, made by the element type's copy rule; i must be below the count.
  T GetAt(int i) const {
    alignas(T) unsigned char copy[sizeof(T)];
    EArrayTraits<T>::CopyElement(reinterpret_cast<T*>(copy), data_ + i);
    return *reinterpret_cast<const T*>(copy);
  }

 private:
  static size_t Bytes(int n) { return static_cast<size_t>(n) * sizeof(T); }
  static T* Allocate(int n) {
    if (static_cast<size_t>(n) > static_cast<size_t>(INT_MAX) / sizeof(T)) return nullptr;
    return static_cast<T*>(HeapAllocGuarded(static_cast<int>(Bytes(n))));
  }

  T* data_ = nullptr;
  int capacity_ = 0;
  int count_ = 0;
  int step_;
};
