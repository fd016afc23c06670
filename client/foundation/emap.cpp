/*
 * Builds and frees a singly linked chain of heap blocks, newest first.
 */
#include "client/foundation/emap.h"

#include <climits>

EPlex* EPlex::Create(EPlex*& head, int n, int size) {
  if (n <= 0 || size <= 0) return nullptr;
  // Computed in 64 bits, since n * size can overflow an int.
  long long bytes = static_cast<long long>(sizeof(EPlex)) + static_cast<long long>(n) * size;
  if (bytes > INT_MAX) return nullptr;
  auto* block = static_cast<EPlex*>(HeapAllocGuarded(static_cast<int>(bytes)));
  if (!block) return nullptr;
  block->next = head;
  head = block;
  return block;
}

void EPlex::FreeDataChain(EPlex* head) {
  while (head) {
    // Read before the block that holds it is freed.
    EPlex* next = head->next;
    HeapFreeGuarded(head);
    head = next;
  }
}
