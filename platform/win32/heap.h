// Process heap and virtual memory.
#pragma once

#include "platform/win32/types.h"

#define HEAP_NO_SERIALIZE 0x00000001
#define HEAP_GENERATE_EXCEPTIONS 0x00000004
#define HEAP_ZERO_MEMORY 0x00000008
#define HEAP_REALLOC_IN_PLACE_ONLY 0x00000010

#define MEM_COMMIT 0x00001000
#define MEM_RESERVE 0x00002000
#define MEM_DECOMMIT 0x00004000
#define MEM_RELEASE 0x00008000
#define MEM_TOP_DOWN 0x00100000

#define PAGE_NOACCESS 0x01
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04

#define PROCESSOR_ARCHITECTURE_AMD64 9
#define PROCESSOR_AMD_X8664 8664

typedef struct _SYSTEM_INFO {
  union {
    DWORD dwOemId;
    struct {
      WORD wProcessorArchitecture;
      WORD wReserved;
    } s;
  } u;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
} SYSTEM_INFO, *LPSYSTEM_INFO;

// The one process heap; its handle is not a table handle, so CloseHandle refuses it.
KWIN_API HANDLE GetProcessHeap();

// A block of `bytes` bytes (zeroed with HEAP_ZERO_MEMORY), 16-byte aligned; NULL with
// ERROR_NOT_ENOUGH_MEMORY when memory runs out, ERROR_INVALID_HANDLE for another heap.
// HEAP_NO_SERIALIZE and HEAP_GENERATE_EXCEPTIONS are accepted and ignored.
KWIN_API LPVOID HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);

// Frees a block of HeapAlloc/HeapReAlloc; NULL is TRUE. A pointer that is not a live block
// (foreign or already freed) is FALSE with ERROR_INVALID_PARAMETER where the block head shows it.
KWIN_API BOOL HeapFree(HANDLE heap, DWORD flags, LPVOID block);

// Resizes a block, keeping its contents; with HEAP_ZERO_MEMORY the added bytes are zeroed.
// With HEAP_REALLOC_IN_PLACE_ONLY only a shrink (or the same size) succeeds. NULL on failure,
// the old block untouched.
KWIN_API LPVOID HeapReAlloc(HANDLE heap, DWORD flags, LPVOID block, SIZE_T bytes);

// The size that was asked for (never the allocator's rounded size); (SIZE_T)-1 for a pointer
// that is not a live block.
KWIN_API SIZE_T HeapSize(HANDLE heap, DWORD flags, LPCVOID block);

// A new region of whole pages, reserved and committed together (MEM_COMMIT with or without
// MEM_RESERVE), read-write, zeroed, page-aligned. MEM_TOP_DOWN is accepted (the kernel places the
// region). Reserving without committing, committing into an existing region (address not NULL)
// and protections other than PAGE_READWRITE fail with ERROR_INVALID_PARAMETER.
KWIN_API LPVOID VirtualAlloc(LPVOID address, SIZE_T bytes, DWORD type, DWORD protect);

// MEM_DECOMMIT drops the pages of [address, address+bytes) of a region (bytes 0 from the
// region's base: the whole region); they read as no-access until the region is released.
// MEM_RELEASE gives back the whole region: address its base, bytes 0. Anything else is FALSE
// with ERROR_INVALID_PARAMETER (ERROR_INVALID_ADDRESS is not used: there is no such code here).
KWIN_API BOOL VirtualFree(LPVOID address, SIZE_T bytes, DWORD type);

// Page size, online processor count; the allocation granularity is the page size (regions are
// mmap'ed, so that is the alignment VirtualAlloc gives).
KWIN_API void GetSystemInfo(LPSYSTEM_INFO info);
