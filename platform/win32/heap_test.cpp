/*
 * Exercises the heap, virtual-memory and system-info calls against the contracts that callers rely
 * on, not against any allocator detail. The heap tests follow a block from allocation through
 * resizing to release and read its size back at each stage. The region tests do the same with
 * whole pages, and also check that refused calls leave a region usable. Tables of cases put sizes
 * on both sides of alignment and page boundaries.
 */
#include "platform/win32/heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace {

bool AllZero(const void* p, size_t n) {
  const unsigned char* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

// Each row allocates `first` bytes and resizes to `second`, so both growth and shrinking are
// covered. A size of 0 must still give a real block, whose reported size is 0.
TEST(Heap, SizeIsTheAskedSizeThroughAllocAndReAlloc) {
  struct Case {
    SIZE_T first, second;
  } cases[] = {{0, 1}, {1, 15}, {15, 16}, {17, 100}, {100, 3}, {4096, 100000}, {100000, 24}};
  HANDLE heap = GetProcessHeap();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " -> " << c.second);
    auto* p = static_cast<unsigned char*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, c.first));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(HeapSize(heap, 0, p), c.first);
    EXPECT_TRUE(AllZero(p, c.first));
    // A non-zero pattern tells the kept bytes from the zeroed ones after the resize; a block left
    // at zero would hide a lost copy.
    std::memset(p, 0xA5, c.first);

    auto* q = static_cast<unsigned char*>(HeapReAlloc(heap, HEAP_ZERO_MEMORY, p, c.second));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(HeapSize(heap, 0, q), c.second);
    // Only the smaller of the two sizes survives: 17 -> 100 keeps 17 bytes and must zero the other
    // 83, while 100 -> 3 keeps just 3.
    size_t kept = c.first < c.second ? c.first : c.second;
    for (size_t i = 0; i < kept; ++i) {
      ASSERT_EQ(q[i], 0xA5) << i;
    }
    if (c.second > c.first) {
      EXPECT_TRUE(AllZero(q + c.first, c.second - c.first));
    }
    // The resize may have moved the block, so `p` is stale from here on and only `q` may be freed.
    EXPECT_TRUE(HeapFree(heap, 0, q));
  }
}

TEST(Heap, InPlaceOnlyReAllocShrinksButNeverMoves) {
  HANDLE heap = GetProcessHeap();
  void* p = HeapAlloc(heap, 0, 64);
  ASSERT_NE(p, nullptr);
  // One byte over the asked 64 is already a growth, even if the allocator had room to spare in its
  // rounded block.
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 65), nullptr);
  EXPECT_EQ(HeapSize(heap, 0, p), 64u);  // the failed call left the block as it was
  EXPECT_EQ(HeapReAlloc(heap, HEAP_REALLOC_IN_PLACE_ONLY, p, 10), p);
  EXPECT_EQ(HeapSize(heap, 0, p), 10u);
  EXPECT_TRUE(HeapFree(heap, 0, p));
}

TEST(Heap, RefusesAnotherHeapAndAcceptsFreeingNull) {
  HANDLE heap = GetProcessHeap();
  EXPECT_TRUE(HeapFree(heap, 0, nullptr));
  HANDLE other = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x1234));
  // Cleared first so that an error left by an earlier call cannot satisfy the check below.
  SetLastError(0);
  EXPECT_EQ(HeapAlloc(other, 0, 8), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(heap));
}

TEST(VirtualMemory, RegionsArePageAlignedZeroedWritableAndReleasedWhole) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  const SIZE_T sizes[] = {1, page, page + 1, 3 * 65536 + 5};
  for (SIZE_T size : sizes) {
    SCOPED_TRACE(size);
    auto* p = static_cast<unsigned char*>(
        VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % page, 0u);
    // Rounds up to whole pages: with 4096-byte pages, 4097 becomes (4097 + 4095) / 4096 * 4096 =
    // 8192, while 4096 stays 4096.
    size_t rounded = (size + page - 1) / page * page;
    EXPECT_TRUE(AllZero(p, rounded));
    std::memset(p, 1, rounded);  // the whole rounded region is usable

    // The two refused releases must leave the region in place, since the decommit and the proper
    // release after them are expected to succeed on the same base. Nothing may read `p` once it is
    // decommitted.
    EXPECT_FALSE(VirtualFree(p, size, MEM_RELEASE)) << "release takes size 0";
    EXPECT_FALSE(VirtualFree(p + page / 2, 0, MEM_RELEASE)) << "release takes the base";
    EXPECT_TRUE(VirtualFree(p, 0, MEM_DECOMMIT));
    EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE)) << "already released";
  }
}

TEST(VirtualMemory, RefusesWhatItDoesNotProvide) {
  struct Case {
    const char* what;
    bool address;
    SIZE_T size;
    DWORD type;
    DWORD protect;
  } cases[] = {
      {"reserve without commit", false, 4096, MEM_RESERVE, PAGE_READWRITE},
      {"commit at an address", true, 4096, MEM_COMMIT, PAGE_READWRITE},
      {"read-only", false, 4096, MEM_COMMIT, PAGE_READONLY},
      {"size 0", false, 0, MEM_COMMIT, PAGE_READWRITE},
  };
  // Real, mapped memory that VirtualAlloc never handed out: it serves as the non-NULL address in
  // the table and as the unknown region for VirtualFree at the end.
  static char somewhere[8192];
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(c.address ? somewhere : nullptr, c.size, c.type, c.protect), nullptr)
        << c.what;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.what;
  }
  EXPECT_FALSE(VirtualFree(somewhere, 0, MEM_RELEASE)) << "not a region of VirtualAlloc";
}

TEST(SystemInfo, ReportsPageSizeProcessorsAndGranularity) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  EXPECT_EQ(info.dwAllocationGranularity % info.dwPageSize, 0u);
}

}  // namespace
