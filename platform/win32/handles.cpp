#include "platform/win32/handles.h"

#include <deque>
#include <mutex>
#include <vector>

#include "platform/win32/error.h"

namespace kwin {

namespace {

// 31 bits in all: 17 for the slot, 14 for the generation.
constexpr uint32_t kIndexBits = 17;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = (1u << (31 - kIndexBits)) - 1;
// A freed slot waits behind at least this many others before it is issued again, so one slot
// goes round its generations only once per kMinFreeSlots closes.
constexpr size_t kMinFreeSlots = 1024;

struct Slot {
  std::shared_ptr<KernelObject> object;
  uint32_t generation = 0;
};

// Freed slots are reused first in, first out. A slot whose generations are all spent is retired
// for good, so a value once closed is never issued again while the program runs; the table
// fills only after 2^31 handles have been issued.
struct Table {
  std::mutex lock;
  std::vector<Slot> slots{1};  // slot 0 is never issued, so no handle is 0
  std::deque<uint32_t> freeSlots;
  int live = 0;
};

Table& TheTable() {
  static Table* table = new Table;  // never destroyed: handles may be closed during exit
  return *table;
}

bool Decode(HANDLE handle, uint32_t& index, uint32_t& generation) {
  uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  if (v == 0 || v > 0x7FFFFFFFu) return false;
  index = static_cast<uint32_t>(v) & kIndexMask;
  generation = static_cast<uint32_t>(v) >> kIndexBits;
  return index != 0;
}

// The live slot a handle names, or null; the table lock must be held.
Slot* LiveSlotLocked(Table& t, HANDLE handle) {
  uint32_t index, generation;
  if (!Decode(handle, index, generation) || index >= t.slots.size()) return nullptr;
  Slot& s = t.slots[index];
  return s.object && s.generation == generation ? &s : nullptr;
}

}  // namespace

KernelObject::~KernelObject() = default;

HANDLE RegisterHandle(std::shared_ptr<KernelObject> object) {
  if (!object) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  uint32_t index;
  const bool roomToGrow = t.slots.size() <= kIndexMask;
  if (!t.freeSlots.empty() && (t.freeSlots.size() >= kMinFreeSlots || !roomToGrow)) {
    index = t.freeSlots.front();
    t.freeSlots.pop_front();
  } else if (roomToGrow) {
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  } else {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  Slot& s = t.slots[index];
  s.object = std::move(object);
  ++t.live;
  uintptr_t value = (static_cast<uintptr_t>(s.generation) << kIndexBits) | index;
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle, HandleKind kind) {
  Table& t = TheTable();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    Slot* s = LiveSlotLocked(t, handle);
    if (s && s->object->kind() == kind) return s->object;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

int HandleKindOf(HANDLE handle) {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  Slot* s = LiveSlotLocked(t, handle);
  return s ? static_cast<int>(s->object->kind()) : 0;
}

bool ReleaseHandle(HANDLE handle, int kind) {
  std::shared_ptr<KernelObject> doomed;  // destroyed outside the table lock
  Table& t = TheTable();
  {
    std::lock_guard<std::mutex> guard(t.lock);
    Slot* s = LiveSlotLocked(t, handle);
    if (s && (kind == 0 || static_cast<int>(s->object->kind()) == kind)) {
      doomed = std::move(s->object);
      --t.live;
      if (s->generation < kGenerationMask) {
        ++s->generation;
        t.freeSlots.push_back(static_cast<uint32_t>(s - t.slots.data()));
      }
    }
  }
  if (!doomed) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  return true;
}

int LiveHandleCount() {
  Table& t = TheTable();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.live;
}

}  // namespace kwin

BOOL CloseHandle(HANDLE handle) {
  if (kwin::HandleKindOf(handle) == static_cast<int>(kwin::HandleKind::FindSearch)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return kwin::ReleaseHandle(handle) ? TRUE : FALSE;
}
