/*
 * Provides Win32 threads on top of pthreads. StartThread creates a ThreadObject, registers a
 * handle for it and hands a second reference to the new thread, whose Trampoline calls Run. When
 * the start routine ends, Finish stores the exit code and wakes the waiters under kwin::WaitLock,
 * the lock ExitCode reads under. Thread ids come from one counter, whether the thread was started
 * here or not.
 */
#include "platform/win32/thread.h"

#include <cxxabi.h>
#include <limits.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <memory>
#include <type_traits>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/log.h"
#include "platform/win32/sync.h"

namespace {

// Starts at 1 because 0 in t_threadId means that no id has been given yet.
std::atomic<DWORD> g_nextThreadId{1};
// Initial-exec: read on every message send; the library is loaded with the program, so its
// thread data lies in the static block and needs no lookup per read.
__attribute__((tls_model("initial-exec"))) thread_local DWORD t_threadId = 0;

// Relaxed order is enough: the ids need only differ, and no other data is published through the
// counter.
DWORD NewThreadId() { return g_nextThreadId.fetch_add(1, std::memory_order_relaxed); }

class ThreadObject : public kwin::Waitable {
 public:
  ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD id)
      : Waitable(kwin::HandleKind::Thread), start_(start), parameter_(parameter), id_(id) {}

  bool IsSignaled() const override { return ended_; }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> guard(kwin::WaitLock());
    return ended_ ? exitCode_ : STILL_ACTIVE;
  }

  // Code and flag change under one lock, so ExitCode cannot see the thread as ended with the code
  // still unset.
  void Finish(DWORD code) {
    std::lock_guard<std::mutex> guard(kwin::WaitLock());
    exitCode_ = code;
    ended_ = true;
    WakeWaiters();
  }

  void Run() {
    t_threadId = id_;
    // Ends the object also when the thread is unwound by cancellation.
    struct Finisher {
      ThreadObject* self;
      // Stays 1 when the routine ends by an exception or cancellation; a normal return replaces
      // it.
      DWORD code = 1;
      ~Finisher() { self->Finish(code); }
    } finisher{this};
    try {
      finisher.code = start_(parameter_);
    } catch (abi::__forced_unwind&) {
      throw;  // thread cancellation must go on unwinding
    } catch (const std::exception& e) {
      // The exception stops here, since one leaving the thread's entry function would terminate
      // the process.
      kwin::Log("thread %u ended by an exception: %s", id_, e.what());
    } catch (...) {
      kwin::Log("thread %u ended by an exception", id_);
    }
  }

 private:
  LPTHREAD_START_ROUTINE start_;
  LPVOID parameter_;
  DWORD id_;
  DWORD exitCode_ = STILL_ACTIVE;
  bool ended_ = false;
};

void* Trampoline(void* arg) {
  // The thread holds its own reference, so the handle may be closed at any time.
  std::unique_ptr<std::shared_ptr<ThreadObject>> self(
      static_cast<std::shared_ptr<ThreadObject>*>(arg));
  (*self)->Run();
  return nullptr;
}

// Reports a failure in two forms: the last error for CreateThread, and an errno value in err that
// _beginthreadex passes on.
HANDLE StartThread(SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                   DWORD flags, DWORD* threadId, int* err) {
  *err = 0;
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    *err = EINVAL;
    return nullptr;
  }
  if (flags & CREATE_SUSPENDED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    *err = EINVAL;
    return nullptr;
  }
  DWORD id = NewThreadId();
  auto object = std::make_shared<ThreadObject>(start, parameter, id);
  // Registered before the thread exists, so a failure here leaves no running thread to deal with.
  HANDLE handle = kwin::RegisterHandle(object);
  if (!handle) {
    *err = EAGAIN;
    return nullptr;
  }
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins these threads; their end is seen through the ThreadObject instead.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // Zero keeps the default size. pthread_attr_setstacksize rejects sizes below the minimum, so
  // with a minimum of 16384 a request for 4096 becomes 16384.
  if (stackSize != 0) {
    size_t minimum = static_cast<size_t>(PTHREAD_STACK_MIN);
    size_t size = stackSize < minimum ? minimum : stackSize;
    pthread_attr_setstacksize(&attr, size);
  }
  // A heap copy, because this function may return before the thread reads it. Trampoline deletes
  // it once the thread has started.
  auto* arg = new std::shared_ptr<ThreadObject>(object);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, Trampoline, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // Trampoline never ran, so its reference is still owned here, and the handle must be given
    // back as well.
    delete arg;
    kwin::ReleaseHandle(handle);
    // EAGAIN from pthread_create means a lack of resources, so the last error is derived from
    // ENOMEM, while err keeps the original code.
    SetLastError(kwin::ErrorFromErrno(rc == EAGAIN ? ENOMEM : rc));
    *err = rc;
    return nullptr;
  }
  if (threadId) *threadId = id;
  return handle;
}

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
  int err;
  return StartThread(stackSize, start, parameter, flags, threadId, &err);
}

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*),
                         void* argument, unsigned initFlag, unsigned* threadId) {
  // unsigned is DWORD here, so the routine is a thread start routine as it is.
  static_assert(std::is_same_v<unsigned, DWORD>);
  int err;
  DWORD id = 0;
  HANDLE h = StartThread(stackSize, start, argument,
                         initFlag, &id, &err);
  if (!h) {
    errno = err;
    return 0;
  }
  if (threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(h);
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = kwin::LookupHandleAs<ThreadObject>(thread, kwin::HandleKind::Thread);
  if (!object) return FALSE;
  // A running thread yields STILL_ACTIVE, so a routine that returns that same value cannot be told
  // from one still running.
  if (exitCode) *exitCode = object->ExitCode();
  return TRUE;
}

DWORD GetCurrentThreadId() {
  // Reached by threads that did not come through Run, such as the main one; they get an id on
  // first asking and keep it.
  if (t_threadId == 0) t_threadId = NewThreadId();
  return t_threadId;
}

namespace {
// A fixed marker value rather than a registered handle; the priority functions compare against it
// directly.
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));
}  // namespace

HANDLE GetCurrentThread() { return kCurrentThread; }

// Works only on the calling thread, through the GetCurrentThread value, and only for the idle and
// normal priorities.
BOOL SetThreadPriority(HANDLE thread, int priority) {
  if (thread != kCurrentThread ||
      (priority != THREAD_PRIORITY_IDLE && priority != THREAD_PRIORITY_NORMAL)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  // Both policies used here require a static priority of 0.
  sched_param param{};
  const int policy = priority == THREAD_PRIORITY_IDLE ? SCHED_IDLE : SCHED_OTHER;
  const int rc = pthread_setschedparam(pthread_self(), policy, &param);
  // The pthread call returns its error code instead of setting errno.
  if (rc != 0) {
    SetLastError(kwin::ErrorFromErrno(rc));
    return FALSE;
  }
  return TRUE;
}

int GetThreadPriority(HANDLE thread) {
  if (thread != kCurrentThread) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  // Preset so that a failed query reads as normal priority.
  int policy = SCHED_OTHER;
  sched_param param{};
  pthread_getschedparam(pthread_self(), &policy, &param);
  return policy == SCHED_IDLE ? THREAD_PRIORITY_IDLE : THREAD_PRIORITY_NORMAL;
}
