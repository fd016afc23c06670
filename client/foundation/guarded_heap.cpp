#include "client/foundation/guarded_heap.h"

#include <cstring>

#include "platform/win32/heap.h"

namespace {

// The heap block holds padding, the leading guard, the user area and the trailing guard. The
// padding keeps the user area on a 16-byte boundary (the heap's own alignment) so that records
// with pointers or doubles are not misaligned.
constexpr size_t kGuard = 4;
constexpr size_t kHead = 16;  // padding + leading guard
constexpr size_t kOverhead = kHead + kGuard;

unsigned char* BlockOf(const void* p) {
  return const_cast<unsigned char*>(static_cast<const unsigned char*>(p)) - kHead;
}

}  // namespace

void* HeapAllocGuarded(int n) {
  if (n < 0) return nullptr;
  auto* block = static_cast<unsigned char*>(
      HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, static_cast<SIZE_T>(n) + kOverhead));
  if (!block) return nullptr;
  unsigned char* user = block + kHead;
  std::memcpy(user - kGuard, "$$$$", kGuard);
  std::memcpy(user + n, "$$$$", kGuard);
  return user;
}

bool HeapFreeGuarded(void* p) {
  if (!p) return true;
  return HeapFree(GetProcessHeap(), 0, BlockOf(p)) != FALSE;
}

unsigned HeapSizeGuarded(const void* p) {
  if (!p) return 0;
  SIZE_T size = HeapSize(GetProcessHeap(), 0, BlockOf(p));
  if (size == static_cast<SIZE_T>(-1) || size < kOverhead) return 0;
  return static_cast<unsigned>(size - kOverhead);
}
