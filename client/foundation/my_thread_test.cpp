/*
 * Checks thread exit codes, the stop and restart cycle, and when the scoped locks hold and release
 * their section. TestThread supplies a Run for each way of ending, and HeldByAnotherThread tries a
 * lock from a second thread. FoundationTestPeer gives the raw section that this probe needs.
 */
#include "client/foundation/my_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "client/foundation/test_peer.h"
#include "platform/win32/thread.h"

namespace {

// True when a thread other than the caller cannot enter the section now.
bool HeldByAnotherThread(CRITICAL_SECTION* cs) {
  bool entered = false;
  // Critical sections are recursive, so a try on the calling thread would succeed even while it
  // holds the section; only a second thread can tell.
  std::thread probe([&] {
    entered = TryEnterCriticalSection(cs) != FALSE;
    if (entered) LeaveCriticalSection(cs);
  });
  // Joined before entered is read, as the probe writes it without a lock.
  probe.join();
  return !entered;
}

class TestThread : public MyThread {
 public:
  enum class Work { Return, Throw, ThrowInt, LoopUntilStopped };
  explicit TestThread(Work work) : work_(work) {}

  void Run() override {
    switch (work_) {
      case Work::Return: return;
      case Work::Throw: throw std::runtime_error("run failed");
      case Work::ThrowInt: throw 42;
      case Work::LoopUntilStopped:
        while (running) Sleep(1);
        return;
    }
  }

  // Waits for the thread's end and gives its exit code (the handle stays open).
  DWORD ExitCode() {
    // The wait has to come first: a thread still running would report STILL_ACTIVE instead of its
    // exit code.
    WaitForSingleObject(handle, INFINITE);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(handle, &code));
    return code;
  }
  bool HasHandle() const { return handle != nullptr; }
  int Running() const { return running; }

 private:
  Work work_;
};

TEST(MyThreadTest, ExitCodes) {
  struct Case {
    TestThread::Work work;
    DWORD code;
  } cases[] = {
      {TestThread::Work::Return, 0},
      {TestThread::Work::Throw, 1},
      {TestThread::Work::ThrowInt, 1},
  };
  for (const Case& c : cases) {
    TestThread t(c.work);
    ASSERT_TRUE(t.Start());
    EXPECT_EQ(t.ExitCode(), c.code);
    EXPECT_EQ(t.Running(), 1);  // a run that ended by itself leaves the flag set
    // Run has ended but running is still 1, so Stop goes on to Join, which closes the handle
    // before t is destroyed.
    t.Stop();
    EXPECT_EQ(t.Running(), 0);
    EXPECT_FALSE(t.HasHandle());
  }
  EXPECT_EQ(MyThread::ThreadProc(nullptr), 2u);
}

TEST(MyThreadTest, StopClearsRunningAndJoins) {
  TestThread t(TestThread::Work::LoopUntilStopped);
  ASSERT_TRUE(t.Start());
  EXPECT_FALSE(t.Start());  // refused while the thread is not joined
  t.Stop();
  EXPECT_FALSE(t.HasHandle());
  EXPECT_EQ(t.Running(), 0);
  ASSERT_TRUE(t.Start());  // can run again after the join
  t.Stop();
}

TEST(MyThreadTest, StopAndJoinWithoutStartDoNothing) {
  TestThread t(TestThread::Work::Return);
  t.Stop();
  t.Join();
  EXPECT_FALSE(t.HasHandle());
  EXPECT_EQ(t.Running(), 0);
}

TEST(MyLockTest, HoldsOnlyWhenEnabledWithAMutex) {
  struct Case {
    bool withMutex;
    int enable;
    bool held;
  } cases[] = {{true, 1, true}, {true, 5, true}, {true, 0, false}, {false, 1, false}};
  // Enable 5 locks like 1, since only zero disables; a null mutex leaves m free even with enable
  // 1.
  for (const Case& c : cases) {
    MyMutex m;
    {
      MyLock lock(c.withMutex ? &m : nullptr, c.enable);
      EXPECT_EQ(HeldByAnotherThread(FoundationTestPeer::Section(m)), c.held) << c.enable;
    }
    EXPECT_FALSE(HeldByAnotherThread(FoundationTestPeer::Section(m))) << c.enable;
  }
}

TEST(MyLockTest, DisabledLockDoesNotUnlock) {
  MyMutex m;
  m.Lock();
  { MyLock lock(&m, 0); }
  // A destructor that ignored enable would have undone m.Lock() by now and let the probe in.
  EXPECT_TRUE(HeldByAnotherThread(FoundationTestPeer::Section(m)));
  m.Unlock();
  EXPECT_FALSE(HeldByAnotherThread(FoundationTestPeer::Section(m)));
}

TEST(MyLockTest, NestedLocksOnOneMutex) {
  MyMutex m;
  CRITICAL_SECTION* cs = FoundationTestPeer::Section(m);
  {
    MyLock outer(&m, 1);
    {
      MyLock inner(&m, 1);  // recursive: does not block
      EXPECT_TRUE(HeldByAnotherThread(cs));
    }
    EXPECT_TRUE(HeldByAnotherThread(cs));  // the outer lock still holds it
  }
  // Two enters need two leaves: the outer lock's leave is the one that frees the section.
  EXPECT_FALSE(HeldByAnotherThread(cs));
}

TEST(EAutoLockTest, LeavesWhenAnExceptionPasses) {
  ECriticalSection section;
  CRITICAL_SECTION* cs = FoundationTestPeer::Section(section);
  EXPECT_THROW(
      {
        EAutoLock lock(section);
        EXPECT_TRUE(HeldByAnotherThread(cs));
        throw std::runtime_error("unwind");
      },
      std::runtime_error);
  // Unwinding out of the block has destroyed lock, so the section is free although the block never
  // reached its end.
  EXPECT_FALSE(HeldByAnotherThread(cs));
  EXPECT_EQ(section.Lock(), 1);
  section.Unlock();
}

}  // namespace
