#include "platform/win32/sync.h"

#include <gtest/gtest.h>

#include "platform/testing/thread_state.h"
#include <atomic>
#include <thread>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace {

TEST(Event, ResetModesAndInitialStates) {
  // Results of three polls: before any call, after SetEvent, after SetEvent then ResetEvent.
  struct Case {
    BOOL manual, initial;
    DWORD first, second;  // poll twice in a row
  } cases[] = {
      {TRUE, TRUE, WAIT_OBJECT_0, WAIT_OBJECT_0},    // manual stays signaled
      {TRUE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
      {FALSE, TRUE, WAIT_OBJECT_0, WAIT_TIMEOUT},    // auto: one wait takes the signal
      {FALSE, FALSE, WAIT_TIMEOUT, WAIT_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "manual " << c.manual << " initial " << c.initial);
    HANDLE e = CreateEventA(nullptr, c.manual, c.initial, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.first);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.second);
    ASSERT_TRUE(SetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.manual ? WAIT_OBJECT_0 : WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(e));
    ASSERT_TRUE(ResetEvent(e));
    EXPECT_EQ(WaitForSingleObject(e, 10), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
  }
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
  HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE back = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  std::thread peer([&] {
    for (int i = 0; i < 100; ++i) {
      ASSERT_EQ(WaitForSingleObject(go, INFINITE), WAIT_OBJECT_0);
      SetEvent(back);
    }
  });
  for (int i = 0; i < 100; ++i) {  // ping-pong: each signal is taken exactly once
    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(back, INFINITE), WAIT_OBJECT_0);
  }
  peer.join();
  CloseHandle(go);
  CloseHandle(back);
}

TEST(Wait, HandlesOfNoWaitableObjectFail) {
  HANDLE closed = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  CloseHandle(closed);
  const HANDLE handles[] = {nullptr, INVALID_HANDLE_VALUE, closed,
                            reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x7FFFFFF0))};
  for (HANDLE h : handles) {
    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_FAILED) << h;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << h;
    EXPECT_FALSE(SetEvent(h)) << h;
    EXPECT_FALSE(ResetEvent(h)) << h;
  }
}

TEST(Wait, MultipleObjectsAnyAndAll) {
  // States of three events (auto-reset unless manual) and what the wait gives.
  struct Case {
    const char* what;
    bool signaled[3];
    bool manual[3];
    BOOL all;
    DWORD result;
    bool after[3];  // signaled afterwards
  } cases[] = {
      {"any: lowest signaled index", {false, true, true}, {false, false, false}, FALSE,
       WAIT_OBJECT_0 + 1, {false, false, true}},
      {"any: none", {false, false, false}, {false, false, false}, FALSE, WAIT_TIMEOUT,
       {false, false, false}},
      {"all: one missing takes nothing", {true, false, true}, {false, false, false}, TRUE,
       WAIT_TIMEOUT, {true, false, true}},
      {"all: takes every auto-reset one", {true, true, true}, {false, true, false}, TRUE,
       WAIT_OBJECT_0, {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HANDLE h[3];
    for (int i = 0; i < 3; ++i) h[i] = CreateEventA(nullptr, c.manual[i], c.signaled[i], nullptr);
    EXPECT_EQ(WaitForMultipleObjects(3, h, c.all, 5), c.result);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(WaitForSingleObject(h[i], 0) == WAIT_OBJECT_0, c.after[i]) << i;
      CloseHandle(h[i]);
    }
  }
  HANDLE e = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE twice[] = {e, e};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(0, twice, FALSE, 0), WAIT_FAILED);
  CloseHandle(e);
}

TEST(Wait, AllWakesOnlyWhenTheLastObjectIsSet) {
  HANDLE a = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE b = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  HANDLE both[] = {a, b};
  DWORD result = 0;
  std::atomic<pid_t> tid{0};
  std::thread waiter([&] {
    tid = kwin::testing::CurrentThreadId();
    result = WaitForMultipleObjects(2, both, TRUE, INFINITE);
  });
  while (tid.load() == 0) std::this_thread::yield();
  EXPECT_TRUE(kwin::testing::WaitUntilBlocked(tid, kwin::testing::kEventWaits));
  const long before = kwin::testing::ReadThreadState(tid).blockings;
  SetEvent(a);
  // The set wakes the waiter; it has looked at a once it sleeps again.
  EXPECT_TRUE(kwin::testing::WaitUntilBlocked(tid, kwin::testing::kEventWaits, before));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0) << "a was taken without b";
  SetEvent(a);
  SetEvent(b);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
  CloseHandle(a);
  CloseHandle(b);
}

TEST(CriticalSection, RecursiveForItsOwnerExclusiveForOthers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  auto otherThreadCanEnter = [&] {
    BOOL entered = FALSE;
    std::thread([&] {
      entered = TryEnterCriticalSection(&cs);
      if (entered) LeaveCriticalSection(&cs);
    }).join();
    return entered != FALSE;
  };
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner again: three levels
  EXPECT_FALSE(otherThreadCanEnter());
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherThreadCanEnter()) << "one level still held";
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherThreadCanEnter());
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, GuardsAndInterlockedCountExactly) {
  CRITICAL_SECTION cs;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&cs, 4000));
  long guarded = 0;
  LONG volatile atomic = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&cs);
        ++guarded;
        LeaveCriticalSection(&cs);
        InterlockedIncrement(&atomic);
        InterlockedIncrement(&atomic);
        InterlockedDecrement(&atomic);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(guarded, 80000);
  EXPECT_EQ(atomic, 80000);
  DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValues) {
  LONG volatile v = 5;
  EXPECT_EQ(InterlockedIncrement(&v), 6);
  EXPECT_EQ(InterlockedDecrement(&v), 5);
  EXPECT_EQ(InterlockedExchange(&v, 9), 5);
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 9);  // no match: unchanged
  EXPECT_EQ(v, 9);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 9), 9);
  EXPECT_EQ(v, 1);
  v = 0x7FFFFFFF;
  EXPECT_EQ(InterlockedIncrement(&v), static_cast<LONG>(0x80000000u));  // wraps, as 32 bits
}

}  // namespace
