/*
 * Provides movable-memory style handles over malloc, and the release of a storage medium that may
 * carry one. A handle is the address of a header placed before the data, and GlobalLock turns it
 * into the data pointer. A set of live blocks, guarded by one mutex, decides whether a handle is
 * accepted.
 */
#include "platform/win32/ole.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_set>

#include "platform/win32/error.h"

namespace {

struct GlobalBlock {
  SIZE_T size;
  LONG locks;
  // Aligned to 16 so the caller's data suits the same types as memory from malloc.
  alignas(16) unsigned char data[1];
};

// Live blocks, so that a stale or foreign handle is refused rather than followed.
std::mutex& BlocksMutex() {
  static std::mutex m;
  return m;
}
std::unordered_set<GlobalBlock*>& Blocks() {
  static std::unordered_set<GlobalBlock*> blocks;
  return blocks;
}

// The caller holds BlocksMutex(). The pointer is only compared, never followed, until it is found
// in the set.
GlobalBlock* Live(HGLOBAL memory) {
  auto* block = static_cast<GlobalBlock*>(memory);
  return block && Blocks().count(block) ? block : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if (bytes == 0 || bytes > (SIZE_T{1} << 40)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The header ends where data starts, so 100 bytes at offset 16 take 116. The limit above keeps
  // this sum from overflowing.
  void* raw = std::malloc(offsetof(GlobalBlock, data) + bytes);
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* block = static_cast<GlobalBlock*>(raw);
  block->size = bytes;
  block->locks = 0;
  if (flags & GMEM_ZEROINIT) std::memset(block->data, 0, bytes);
  std::lock_guard<std::mutex> lock(BlocksMutex());
  Blocks().insert(block);
  return block;
}

LPVOID GlobalLock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(BlocksMutex());
  GlobalBlock* block = Live(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(BlocksMutex());
  GlobalBlock* block = Live(memory);
  if (!block || block->locks == 0) return FALSE;
  // TRUE means still locked: after two locks, the first unlock gives TRUE and the second FALSE.
  return --block->locks > 0;
}

SIZE_T GlobalSize(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(BlocksMutex());
  GlobalBlock* block = Live(memory);
  return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory) {
  std::lock_guard<std::mutex> lock(BlocksMutex());
  GlobalBlock* block = Live(memory);
  if (!block) {
    SetLastError(ERROR_INVALID_HANDLE);
    return memory;
  }
  Blocks().erase(block);
  std::free(block);
  return nullptr;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
  if (!medium) return;
  // When pUnkForRelease is set, that object is responsible for the memory, so hGlobal is not freed
  // here as well.
  if (medium->pUnkForRelease) {
    medium->pUnkForRelease->Release();
  } else if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal) {
    GlobalFree(medium->hGlobal);
  }
  medium->tymed = TYMED_NULL;
  medium->hGlobal = nullptr;
  medium->pUnkForRelease = nullptr;
}

HRESULT OleInitialize(LPVOID) { return S_OK; }
void OleUninitialize() {}
