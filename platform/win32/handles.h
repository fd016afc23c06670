// The kernel handle table: every HANDLE of files, find searches, events, threads and modules is
// a value from 1 to 2^31-1 (a 17-bit slot index and a 14-bit generation), so it survives a
// round trip through a signed 32-bit int, and a stale or wrong-kind handle is detected instead
// of being dereferenced. A closed handle's value is never issued again in the same process. Objects are shared: a call that looked an object up keeps it alive even
// when another thread closes the handle meanwhile.
#pragma once

#include <memory>

#include "platform/win32/types.h"

namespace kwin {

enum class HandleKind : uint8_t {
  File = 1,
  FindSearch,
  Event,
  Thread,
  Mutex,
  Semaphore,
  Mapping,
  Module,
  Process,
};

// Base of everything a kernel handle names. The destructor releases the underlying resource,
// so closing the last reference closes the file, ends the search and so on.
class KWIN_API KernelObject {
 public:
  explicit KernelObject(HandleKind kind) : kind_(kind) {}
  virtual ~KernelObject();
  HandleKind kind() const { return kind_; }

 private:
  HandleKind kind_;
};

// Issues a handle for the object; NULL (and ERROR_TOO_MANY_OPEN_FILES) when the table is full
// (131071 live handles, or every value spent).
KWIN_API HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);

// The object of a live handle of the given kind; null (ERROR_INVALID_HANDLE set) otherwise.
KWIN_API std::shared_ptr<KernelObject> LookupHandle(HANDLE handle, HandleKind kind);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle, HandleKind kind) {
  return std::static_pointer_cast<T>(LookupHandle(handle, kind));
}

// Kind of a live handle, or 0 when the handle is not live.
KWIN_API int HandleKindOf(HANDLE handle);

// Drops the handle; the object dies with its last reference. False for a handle that is not
// live or not of the kind (kind 0 accepts any kind).
KWIN_API bool ReleaseHandle(HANDLE handle, int kind = 0);

// Number of live handles (tests use it to find leaks).
KWIN_API int LiveHandleCount();

}  // namespace kwin

// Closes a handle of any kind except find searches (those close with FindClose).
KWIN_API BOOL CloseHandle(HANDLE handle);
