// Events, critical sections, waits, Sleep and the interlocked operations.
#pragma once

#include <pthread.h>

#include <memory>
#include <mutex>
#include <vector>

#include "platform/win32/handles.h"
#include "platform/win32/types.h"

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// A recursive critical section: the owning thread may enter it again and must leave it as often.
typedef struct _CRITICAL_SECTION {
  pthread_mutex_t mutex;
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;

KWIN_API void InitializeCriticalSection(LPCRITICAL_SECTION cs);
// The spin count is accepted and ignored; always TRUE.
KWIN_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount);
KWIN_API void EnterCriticalSection(LPCRITICAL_SECTION cs);
// TRUE when entered (also when the caller already owns it), FALSE when another thread owns it.
KWIN_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
KWIN_API void LeaveCriticalSection(LPCRITICAL_SECTION cs);
KWIN_API void DeleteCriticalSection(LPCRITICAL_SECTION cs);
namespace kwin {
// Enters within `milliseconds` (INFINITE: without limit); FALSE when another thread kept it
// that long.
KWIN_API BOOL EnterCriticalSectionWithin(LPCRITICAL_SECTION cs, DWORD milliseconds);
}  // namespace kwin

// A new event, manual-reset (stays signaled until ResetEvent) or auto-reset (one satisfied wait
// clears it). The name is ignored: every call makes a new unnamed event of this process.
KWIN_API HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset,
                             BOOL initialState, LPCSTR name);
// FALSE with ERROR_INVALID_HANDLE for a handle that is not a live event.
KWIN_API BOOL SetEvent(HANDLE event);
KWIN_API BOOL ResetEvent(HANDLE event);

// Waits for an event or a thread: WAIT_OBJECT_0 when signaled (an auto-reset event is cleared
// by it), WAIT_TIMEOUT after `milliseconds` (INFINITE: no limit, 0: a poll), WAIT_FAILED with
// ERROR_INVALID_HANDLE for a handle of no waitable object. Waits always run on the real clock.
KWIN_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Waits for any (WAIT_OBJECT_0 + lowest signaled index) or all (WAIT_OBJECT_0, every object
// taken at once) of 1..MAXIMUM_WAIT_OBJECTS handles; WAIT_TIMEOUT or WAIT_FAILED as above
// (ERROR_INVALID_PARAMETER for a bad count or, with waitAll, a handle given twice).
KWIN_API DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                                      DWORD milliseconds);

// Real sleep (the test clock does not shorten it); 0 yields the processor.
KWIN_API void Sleep(DWORD milliseconds);

// Atomic, full barrier. Increment/Decrement return the new value, Exchange the old one,
// CompareExchange the old one (the store happens only when it equalled `comparand`).
KWIN_API LONG InterlockedIncrement(LONG volatile* target);
KWIN_API LONG InterlockedDecrement(LONG volatile* target);
KWIN_API LONG InterlockedExchange(LONG volatile* target, LONG value);
KWIN_API LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);

namespace kwin {

struct Waiter;

// Base of every object a wait can name (events, threads; later mutexes, semaphores, processes).
// All waitable state changes and is tested under the one wait lock, so a wait on several objects
// sees them consistently and takes them all at once.
class KWIN_API Waitable : public KernelObject {
 public:
  explicit Waitable(HandleKind kind) : KernelObject(kind) {}

  // Called with WaitLock() held.
  virtual bool IsSignaled() const = 0;
  // A wait was satisfied by this object (an auto-reset event clears itself here). Wait lock held.
  virtual void OnWaitSatisfied() {}

 protected:
  // Wakes the threads waiting on this object after its state changed; wait lock held.
  void WakeWaiters();

 private:
  friend DWORD WaitForWaitables(const std::vector<std::shared_ptr<Waitable>>&, bool, DWORD);
  std::vector<Waiter*> waiters_;
};

// The lock under which every waitable object's state changes.
KWIN_API std::mutex& WaitLock();

// The object of a live handle of a waitable kind; null with ERROR_INVALID_HANDLE otherwise.
KWIN_API std::shared_ptr<Waitable> LookupWaitable(HANDLE handle);

// The wait core: WAIT_OBJECT_0 + index of the first signaled object (waitAll false) or
// WAIT_OBJECT_0 when all are signaled at once (waitAll true), else WAIT_TIMEOUT.
KWIN_API DWORD WaitForWaitables(const std::vector<std::shared_ptr<Waitable>>& objects,
                                bool waitAll, DWORD milliseconds);

}  // namespace kwin
