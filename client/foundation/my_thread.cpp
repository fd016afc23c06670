/*
 * Runs a subclass's Run on a system thread and wraps critical sections as locks. The handle tells
 * whether a thread is still to be joined, while running only carries the request to stop. Start
 * needs a null handle, which Join restores.
 */
#include "client/foundation/my_thread.h"

#include <cxxabi.h>

#include "platform/win32/handles.h"
#include "platform/win32/thread.h"

bool MyThread::Start() {
  if (handle) return false;
  // Set before the thread exists: a Run that polls running could otherwise see 0 and end at once.
  running = 1;
  DWORD id = 0;
  handle = CreateThread(nullptr, 0, &MyThread::ThreadProc, this, 0, &id);
  threadId = handle ? id : 0;
  return handle != nullptr;
}

void MyThread::Stop() {
  if (!running) return;
  running = 0;
  Join();
}

void MyThread::Join() {
  if (!handle) return;
  // Called from the thread itself, this would wait for ever.
  WaitForSingleObject(handle, INFINITE);
  CloseHandle(handle);
  handle = nullptr;
  threadId = 0;
}

DWORD WINAPI MyThread::ThreadProc(LPVOID object) {
  if (!object) return 2;
  try {
    static_cast<MyThread*>(object)->Run();
  } catch (abi::__forced_unwind&) {
    throw;  // thread cancellation must unwind to its end
  } catch (...) {
    return 1;
  }
  return 0;
}

MyMutex::MyMutex() { InitializeCriticalSection(&section_); }
MyMutex::~MyMutex() { DeleteCriticalSection(&section_); }
void MyMutex::Lock() { EnterCriticalSection(&section_); }
void MyMutex::Unlock() { LeaveCriticalSection(&section_); }

// The destructor tests the stored pointer, so it unlocks exactly when the constructor locked.
MyLock::MyLock(MyMutex* mutex, int enable) : mutex_(enable ? mutex : nullptr) {
  if (mutex_) mutex_->Lock();
}

MyLock::~MyLock() {
  if (mutex_) mutex_->Unlock();
}

ECriticalSection::ECriticalSection() { InitializeCriticalSection(&section_); }
ECriticalSection::~ECriticalSection() { DeleteCriticalSection(&section_); }

int ECriticalSection::Lock() {
  EnterCriticalSection(&section_);
  return 1;
}

void ECriticalSection::Unlock() { LeaveCriticalSection(&section_); }
