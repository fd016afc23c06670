/*
 * Runs real threads to check exit codes, ids, handle lifetime and priorities. A test fills a Job
 * on its own stack and hands its address to Work through either start form; Work records its id,
 * may wait for an event, then returns or throws as told. The job is shared without a lock, so it
 * may be read back or go out of scope only once the thread has ended or has set the done event.
 */
#include "platform/win32/thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/log.h"
#include "platform/win32/sync.h"

namespace {

enum class Ending { Return, ThrowStd, ThrowInt };

struct Job {
  Ending ending = Ending::Return;
  DWORD code = 0;
  HANDLE go = nullptr;    // waited for first, when set
  HANDLE done = nullptr;  // set last, when set
  DWORD seenId = 0;
};

DWORD Work(Job* job) {
  job->seenId = GetCurrentThreadId();
  if (job->go) WaitForSingleObject(job->go, INFINITE);
  // Once done is set the job may be gone (its test returned): nothing of it is read after.
  const Ending ending = job->ending;
  const DWORD code = job->code;
  if (job->done) SetEvent(job->done);
  switch (ending) {
    case Ending::ThrowStd: throw std::runtime_error("broken feed");
    case Ending::ThrowInt: throw 17;
    case Ending::Return: break;
  }
  return code;
}

DWORD WINAPI WinRoutine(LPVOID p) { return Work(static_cast<Job*>(p)); }
unsigned __stdcall CrtRoutine(void* p) { return Work(static_cast<Job*>(p)); }

// Gives both start forms one result: a failed _beginthreadex returns 0, which becomes a null
// HANDLE, so callers test either form alike. id must not be null, as the run-time branch writes
// through it.
HANDLE Start(bool crt, Job& job, DWORD* id) {
  if (crt) {
    unsigned tid = 0;
    uintptr_t h = _beginthreadex(nullptr, 0, CrtRoutine, &job, 0, &tid);
    *id = tid;
    return reinterpret_cast<HANDLE>(h);
  }
  return CreateThread(nullptr, 0, WinRoutine, &job, 0, id);
}

TEST(Thread, ExitCodesOfBothStartForms) {
  struct Case {
    Ending ending;
    DWORD code;
    DWORD exitCode;
  } cases[] = {
      {Ending::Return, 0, 0},
      {Ending::Return, 42, 42},
      {Ending::Return, 0xFFFFFFFEu, 0xFFFFFFFEu},
      {Ending::ThrowStd, 5, 1},  // an exception ends the thread with 1, not the process
      {Ending::ThrowInt, 5, 1},
  };
  kwin::testing::LogCapture log;
  for (bool crt : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (crt ? "_beginthreadex " : "CreateThread ") << c.code);
      // go and done stay null, so the thread neither waits nor signals, and its handle is the one
      // thing to wait on.
      Job job;
      job.ending = c.ending;
      job.code = c.code;
      DWORD id = 0;
      HANDLE h = Start(crt, job, &id);
      ASSERT_NE(h, nullptr);
      // Besides checking the signal, this wait puts the thread's write of seenId before the read
      // below and keeps job in scope until the thread has finished with it.
      ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
      EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0) << "an ended thread stays signaled";
      // Matches no expected code, so a call that returns TRUE without storing a value shows up.
      DWORD exitCode = 12345;
      ASSERT_TRUE(GetExitCodeThread(h, &exitCode));
      EXPECT_EQ(exitCode, c.exitCode);
      EXPECT_NE(id, 0u);
      EXPECT_EQ(job.seenId, id) << "the id given is the thread's own";
      EXPECT_NE(id, GetCurrentThreadId());
      EXPECT_TRUE(CloseHandle(h));
    }
  }
  // The text comes from the ThrowStd rows and shows that the exception's message reaches the log.
  EXPECT_TRUE(log.Contains("broken feed"));
}

TEST(Thread, StillActiveUntilItEnds) {
  Job job;
  // Manual-reset and unsignaled at first: Work blocks on it, so the STILL_ACTIVE and WAIT_TIMEOUT
  // checks do not depend on how fast the thread runs.
  job.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  job.code = 3;
  DWORD id;
  HANDLE h = CreateThread(nullptr, 64 * 1024, WinRoutine, &job, 0, &id);
  ASSERT_NE(h, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(h, 10), WAIT_TIMEOUT);
  SetEvent(job.go);
  ASSERT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(h, &code));
  EXPECT_EQ(code, 3u);
  CloseHandle(h);
  CloseHandle(job.go);
}

TEST(Thread, ClosingTheHandleEarlyDetachesTheThread) {
  Job job;
  job.go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  job.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE h = CreateThread(nullptr, 0, WinRoutine, &job, 0, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(CloseHandle(h));
  DWORD code;
  EXPECT_FALSE(GetExitCodeThread(h, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  SetEvent(job.go);  // the thread runs on and ends without its handle
  // With the handle closed, done is what tells the test that Work needs job no more; go can be
  // closed too, since the wait on it is over.
  EXPECT_EQ(WaitForSingleObject(job.done, INFINITE), WAIT_OBJECT_0);
  CloseHandle(job.go);
  CloseHandle(job.done);
}

TEST(Thread, RefusesWhatItDoesNotProvide) {
  Job job;
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, &job, 0, nullptr), nullptr);
  EXPECT_EQ(CreateThread(nullptr, 0, WinRoutine, &job, CREATE_SUSPENDED, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_EQ(_beginthreadex(nullptr, 0, CrtRoutine, &job, CREATE_SUSPENDED, nullptr), 0u);
  HANDLE e = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  DWORD code;
  EXPECT_FALSE(GetExitCodeThread(e, &code)) << "an event is no thread";
  CloseHandle(e);
}

TEST(Thread, IdlePriorityIsTheCallingThreadsOwn) {
  int seen = 0;
  BOOL set = FALSE;
  // Uses a thread of its own so that the idle priority ends with it. set and seen are read after
  // join, which puts the worker's writes first.
  std::thread worker([&] {
    set = SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE);
    seen = GetThreadPriority(GetCurrentThread());
  });
  worker.join();
  EXPECT_TRUE(set);
  EXPECT_EQ(seen, THREAD_PRIORITY_IDLE);
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL) << "other threads keep theirs";

  Job job;
  DWORD id;
  HANDLE h = Start(false, job, &id);
  EXPECT_FALSE(SetThreadPriority(h, THREAD_PRIORITY_IDLE)) << "only the calling thread's";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), 2));
  // job lives on this stack, so the thread must end before the test returns.
  EXPECT_EQ(WaitForSingleObject(h, INFINITE), WAIT_OBJECT_0);
  CloseHandle(h);
}

}  // namespace
