#include "platform/win32/heap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/win32/error.h"

namespace {

// Far above any table handle (those stay below 2^31), so the two never collide.
HANDLE const kProcessHeap = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x4B48454150ull));

constexpr uint64_t kLiveMagic = 0x4B5748454150AA55ull;
constexpr uint64_t kFreedMagic = 0x4B5748454150DEADull;

// Sits before every block; 16 bytes keep the block 16-byte aligned.
struct BlockHead {
  uint64_t size;
  uint64_t magic;
};
static_assert(sizeof(BlockHead) == 16);

BlockHead* HeadOf(LPCVOID block) {
  return reinterpret_cast<BlockHead*>(const_cast<char*>(static_cast<const char*>(block)) -
                                      sizeof(BlockHead));
}

LPVOID BlockOf(BlockHead* head) { return reinterpret_cast<char*>(head) + sizeof(BlockHead); }

bool CheckHeap(HANDLE heap) {
  if (heap == kProcessHeap) return true;
  SetLastError(ERROR_INVALID_HANDLE);
  return false;
}

BlockHead* LiveHead(LPCVOID block) {
  BlockHead* head = HeadOf(block);
  if (head->magic != kLiveMagic) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return head;
}

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

struct Regions {
  std::mutex lock;
  std::map<uintptr_t, size_t> sizes;  // base -> length in bytes
};

Regions& TheRegions() {
  static Regions* regions = new Regions;  // never destroyed: pools are released during exit
  return *regions;
}

}  // namespace

HANDLE GetProcessHeap() { return kProcessHeap; }

LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
  if (!CheckHeap(heap)) return nullptr;
  if (bytes > SIZE_MAX - sizeof(BlockHead)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  size_t total = sizeof(BlockHead) + bytes;
  void* raw = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, total) : std::malloc(total);
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* head = static_cast<BlockHead*>(raw);
  head->size = bytes;
  head->magic = kLiveMagic;
  return BlockOf(head);
}

BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block) {
  if (!CheckHeap(heap)) return FALSE;
  if (!block) return TRUE;
  BlockHead* head = LiveHead(block);
  if (!head) return FALSE;
  head->magic = kFreedMagic;
  std::free(head);
  return TRUE;
}

LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes) {
  if (!CheckHeap(heap)) return nullptr;
  if (!block) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  BlockHead* head = LiveHead(block);
  if (!head) return nullptr;
  size_t old = head->size;
  if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
    if (bytes > old) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    head->size = bytes;
    return block;
  }
  if (bytes > SIZE_MAX - sizeof(BlockHead)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* raw = std::realloc(head, sizeof(BlockHead) + bytes);
  if (!raw) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  head = static_cast<BlockHead*>(raw);
  head->size = bytes;
  char* data = static_cast<char*>(BlockOf(head));
  if ((flags & HEAP_ZERO_MEMORY) && bytes > old) std::memset(data + old, 0, bytes - old);
  return data;
}

SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block) {
  if (!CheckHeap(heap) || !block) {
    if (!block) SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<SIZE_T>(-1);
  }
  BlockHead* head = LiveHead(block);
  return head ? head->size : static_cast<SIZE_T>(-1);
}

LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect) {
  const DWORD known = MEM_COMMIT | MEM_RESERVE | MEM_TOP_DOWN;
  if (address || bytes == 0 || !(type & MEM_COMMIT) || (type & ~known) ||
      protect != PAGE_READWRITE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  size_t page = PageSize();
  if (bytes > SIZE_MAX - page) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  size_t length = (bytes + page - 1) / page * page;
  void* p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Regions& r = TheRegions();
  std::lock_guard<std::mutex> guard(r.lock);
  r.sizes[reinterpret_cast<uintptr_t>(p)] = length;
  return p;
}

BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD type) {
  uintptr_t a = reinterpret_cast<uintptr_t>(address);
  Regions& r = TheRegions();
  std::lock_guard<std::mutex> guard(r.lock);
  // The region holding the address: the last base at or below it.
  auto it = r.sizes.upper_bound(a);
  if (!address || it == r.sizes.begin()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  --it;
  uintptr_t base = it->first;
  size_t length = it->second;
  if (a >= base + length) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (type == MEM_RELEASE) {
    if (a != base || bytes != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    munmap(address, length);
    r.sizes.erase(it);
    return TRUE;
  }
  if (type == MEM_DECOMMIT) {
    size_t page = PageSize();
    uintptr_t from, to;
    if (bytes == 0) {
      if (a != base) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      from = base;
      to = base + length;
    } else {
      // Every page touched by the range, as Windows does.
      from = a / page * page;
      if (bytes > base + length - a) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      to = (a + bytes + page - 1) / page * page;
    }
    void* p = reinterpret_cast<void*>(from);
    madvise(p, to - from, MADV_DONTNEED);
    mprotect(p, to - from, PROT_NONE);
    return TRUE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

void GetSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  std::memset(info, 0, sizeof(*info));
  long cpus = sysconf(_SC_NPROCESSORS_ONLN);
  if (cpus < 1) cpus = 1;
  info->u.s.wProcessorArchitecture = PROCESSOR_ARCHITECTURE_AMD64;
  info->dwPageSize = static_cast<DWORD>(PageSize());
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  info->lpMaximumApplicationAddress =
      reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFFFFFEFFFFull));
  info->dwNumberOfProcessors = static_cast<DWORD>(cpus);
  info->dwActiveProcessorMask =
      cpus >= 64 ? ~static_cast<DWORD_PTR>(0) : (static_cast<DWORD_PTR>(1) << cpus) - 1;
  info->dwProcessorType = PROCESSOR_AMD_X8664;
  info->dwAllocationGranularity = static_cast<DWORD>(PageSize());
  info->wProcessorLevel = 6;
}
