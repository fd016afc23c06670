#include "platform/win32/sync.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <condition_variable>
#include <thread>  // not <chrono>: one of its literals has no GBK form

#include "platform/win32/error.h"

namespace kwin {

struct Waiter {
  std::condition_variable wake;
};

std::mutex& WaitLock() {
  static std::mutex* lock = new std::mutex;  // never destroyed: threads may wait during exit
  return *lock;
}

void Waitable::WakeWaiters() {
  for (Waiter* w : waiters_) w->wake.notify_one();
}

std::shared_ptr<Waitable> LookupWaitable(HANDLE handle) {
  int kind = HandleKindOf(handle);
  switch (static_cast<HandleKind>(kind)) {
    case HandleKind::Event:
    case HandleKind::Thread:
      return LookupHandleAs<Waitable>(handle, static_cast<HandleKind>(kind));
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
  }
}

DWORD WaitForWaitables(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                       DWORD milliseconds) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
  Waiter self;
  bool registered = false;
  std::unique_lock<std::mutex> lock(WaitLock());
  auto unregister = [&] {
    if (!registered) return;
    for (const auto& o : objects) {
      auto& list = o->waiters_;
      list.erase(std::remove(list.begin(), list.end(), &self), list.end());
    }
  };
  for (;;) {
    DWORD result = WAIT_TIMEOUT;
    if (waitAll) {
      bool all = std::all_of(objects.begin(), objects.end(),
                             [](const auto& o) { return o->IsSignaled(); });
      if (all) {
        for (const auto& o : objects) o->OnWaitSatisfied();
        result = WAIT_OBJECT_0;
      }
    } else {
      for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignaled()) {
          objects[i]->OnWaitSatisfied();
          result = WAIT_OBJECT_0 + static_cast<DWORD>(i);
          break;
        }
      }
    }
    if (result != WAIT_TIMEOUT || milliseconds == 0) {
      unregister();
      return result;
    }
    if (!registered) {
      for (const auto& o : objects) o->waiters_.push_back(&self);
      registered = true;
    }
    if (milliseconds == INFINITE) {
      self.wake.wait(lock);
    } else if (self.wake.wait_until(lock, deadline) == std::cv_status::timeout) {
      milliseconds = 0;  // one last look, then time out
    }
  }
}

}  // namespace kwin

namespace {

class EventObject : public kwin::Waitable {
 public:
  EventObject(bool manualReset, bool signaled)
      : Waitable(kwin::HandleKind::Event), manualReset_(manualReset), signaled_(signaled) {}

  bool IsSignaled() const override { return signaled_; }
  void OnWaitSatisfied() override {
    if (!manualReset_) signaled_ = false;
  }

  void Set() {
    std::lock_guard<std::mutex> guard(kwin::WaitLock());
    signaled_ = true;
    WakeWaiters();
  }
  void Reset() {
    std::lock_guard<std::mutex> guard(kwin::WaitLock());
    signaled_ = false;
  }

 private:
  const bool manualReset_;
  bool signaled_;
};

pthread_mutex_t* MutexOf(LPCRITICAL_SECTION cs) { return &cs->mutex; }

}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(MutexOf(cs), &attr);
  pthread_mutexattr_destroy(&attr);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spinCount) {
  InitializeCriticalSection(cs);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_lock(MutexOf(cs)); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return pthread_mutex_trylock(MutexOf(cs)) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_unlock(MutexOf(cs)); }

BOOL kwin::EnterCriticalSectionWithin(LPCRITICAL_SECTION cs, DWORD milliseconds) {
  if (milliseconds == INFINITE) {
    pthread_mutex_lock(MutexOf(cs));
    return TRUE;
  }
  // The monotonic clock: a change of the wall clock neither cuts nor stretches the wait.
  timespec until;
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += milliseconds / 1000;
  until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000;
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  return pthread_mutex_clocklock(MutexOf(cs), CLOCK_MONOTONIC, &until) == 0 ? TRUE : FALSE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) { pthread_mutex_destroy(MutexOf(cs)); }

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState,
                    LPCSTR name) {
  return kwin::RegisterHandle(std::make_shared<EventObject>(manualReset != FALSE,
                                                            initialState != FALSE));
}

BOOL SetEvent(HANDLE event) {
  auto e = kwin::LookupHandleAs<EventObject>(event, kwin::HandleKind::Event);
  if (!e) return FALSE;
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  auto e = kwin::LookupHandleAs<EventObject>(event, kwin::HandleKind::Event);
  if (!e) return FALSE;
  e->Reset();
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  auto object = kwin::LookupWaitable(handle);
  if (!object) return WAIT_FAILED;
  return kwin::WaitForWaitables({object}, false, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll,
                             DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<kwin::Waitable>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto object = kwin::LookupWaitable(handles[i]);
    if (!object) return WAIT_FAILED;
    if (waitAll && std::find(objects.begin(), objects.end(), object) != objects.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(object));
  }
  return kwin::WaitForWaitables(objects, waitAll != FALSE, milliseconds);
}

void Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

LONG InterlockedIncrement(LONG volatile* target) {
  return __atomic_add_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedDecrement(LONG volatile* target) {
  return __atomic_sub_fetch(target, 1, __ATOMIC_SEQ_CST);
}

LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                              __ATOMIC_SEQ_CST);
  return comparand;
}
