// The base library's thread object and its locks. None of them knows what it protects; each
// owner states its own lock discipline.
#pragma once

#include <atomic>

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

// One system thread whose work is Run of a subclass. Order of use, all on the owning thread:
// construct, Start, then Stop (or Join once Run has ended by itself), then destroy; the object
// must outlive its thread. Destroying it neither stops nor joins the thread.
class MyThread {
 public:
  MyThread() = default;
  MyThread(const MyThread&) = delete;
  MyThread& operator=(const MyThread&) = delete;
  virtual ~MyThread() = default;

  // Sets running to 1 and starts the thread on ThreadProc; true when it was created. While a
  // thread of this object has not been joined, the call is refused (false, nothing changes).
  virtual bool Start();
  // When running: clears running, then Join. Nothing otherwise.
  virtual void Stop();
  // The thread's work; it may poll running to learn that Stop was asked.
  virtual void Run() = 0;

  // Waits without limit until the thread ends, then closes its handle. Nothing without one.
  void Join();

  // The start routine: exit code 2 for a null object, else Run, giving 0, or 1 when Run lets
  // an exception out (which goes no further).
  static DWORD WINAPI ThreadProc(LPVOID object);

 protected:
  std::atomic<int> running{0};  // 1 from Start until Stop
  HANDLE handle = nullptr;      // the thread, null when none
  DWORD threadId = 0;           // the system's id, 0 when none
};

// A recursive critical section.
class MyMutex {
 public:
  MyMutex();
  MyMutex(const MyMutex&) = delete;
  MyMutex& operator=(const MyMutex&) = delete;
  virtual ~MyMutex();

  void Lock();
  void Unlock();

 private:
  friend struct FoundationTestPeer;
  CRITICAL_SECTION section_;
};

// Scoped lock on a MyMutex. With enable 0 or a null mutex it holds nothing.
class MyLock {
 public:
  MyLock(MyMutex* mutex, int enable);
  MyLock(const MyLock&) = delete;
  MyLock& operator=(const MyLock&) = delete;
  virtual ~MyLock();

 private:
  MyMutex* mutex_;
};

// The plain critical-section wrapper (recursive, no virtual operations).
class ECriticalSection {
 public:
  ECriticalSection();
  ECriticalSection(const ECriticalSection&) = delete;
  ECriticalSection& operator=(const ECriticalSection&) = delete;
  ~ECriticalSection();

  // Enters the critical section; 1.
  int Lock();
  void Unlock();

 private:
  friend struct FoundationTestPeer;
  CRITICAL_SECTION section_;
};

// Holds an ECriticalSection for its scope, leaving it on every path out (exceptions included).
class EAutoLock {
 public:
  explicit EAutoLock(ECriticalSection& section) : section_(section) { locked_ = section_.Lock(); }
  EAutoLock(const EAutoLock&) = delete;
  EAutoLock& operator=(const EAutoLock&) = delete;
  ~EAutoLock() {
    if (locked_) section_.Unlock();
  }

 private:
  int locked_;
  ECriticalSection& section_;
};
