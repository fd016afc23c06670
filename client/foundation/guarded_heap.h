// The program's allocator for data buffers: zeroed blocks of the process heap with the guard
// "$$$$" right before and right after the user area. The guards are written, never checked.
#pragma once

// A zeroed user area of n bytes (n >= 0) between the two guards; null when n is negative or
// the heap refuses. The user area is 16-byte aligned, so any record or pointer array fits.
void* HeapAllocGuarded(int n);

// Frees a block of HeapAllocGuarded; null is ignored (true). The heap's result otherwise.
bool HeapFreeGuarded(void* p);

// The usable size the block was allocated with; 0 for null.
unsigned HeapSizeGuarded(const void* p);
