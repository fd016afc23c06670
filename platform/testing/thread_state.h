// What the kernel says of another thread of this process, so that a test can wait until that
// thread is really blocked in a call (and not merely started) before it acts on the call.
#pragma once

#include <sys/types.h>

#include <initializer_list>

namespace kwin::testing {

// The calling thread's id, for another thread to watch.
pid_t CurrentThreadId();

struct ThreadState {
  bool known = false;       // the thread exists and its state could be read
  bool sleeping = false;    // blocked in the kernel ('S' or 'D')
  long syscall = -1;        // the call it is in (-1 when running in user space)
  long blockings = 0;       // how many times it has blocked so far (voluntary switches)
};
ThreadState ReadThreadState(pid_t tid);

// Waits until the thread sleeps in one of the calls (any call when the list is empty) after it
// has blocked more than `afterBlockings` times; false when it does not within limitMs, which only
// ends a broken run.
bool WaitUntilBlocked(pid_t tid, std::initializer_list<long> calls = {}, long afterBlockings = -1,
                      int limitMs = 20000);

// The calls a thread waiting for a socket or an event sleeps in.
extern const std::initializer_list<long> kSocketWaits;
extern const std::initializer_list<long> kEventWaits;

}  // namespace kwin::testing
