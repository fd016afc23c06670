// Threads: creation, exit codes and thread ids.
#pragma once

#include "platform/win32/types.h"

#define STILL_ACTIVE 259u
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u
#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ERROR_RETURN 0x7fffffff

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);

// Starts `start(parameter)` at once on a new thread and returns its HANDLE (a waitable object,
// signaled when the thread has ended; it stays valid after the end until CloseHandle, and closing
// it earlier simply detaches the thread). The exit code is the routine's result. An exception
// that leaves the routine does not end the process: the thread ends with exit code 1 after a log
// line. A non-zero stack size sets the stack (at least the system's minimum). CREATE_SUSPENDED is
// not supported (NULL, ERROR_NOT_SUPPORTED). *threadId, when given, receives the new id.
KWIN_API HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize,
                             LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                             LPDWORD threadId);

// The C run-time form of CreateThread: the handle as an integer, 0 on failure (errno set);
// close it with CloseHandle. Same exit-code and exception rules.
KWIN_API uintptr_t _beginthreadex(void* security, unsigned stackSize,
                                  unsigned(__stdcall* start)(void*), void* argument,
                                  unsigned initFlag, unsigned* threadId);

// STILL_ACTIVE while the thread runs, then its exit code; FALSE with ERROR_INVALID_HANDLE for a
// handle that is not a live thread handle.
KWIN_API BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// The calling thread's id: non-zero, unique in the process for its life (ids are not reused);
// threads not made by CreateThread get one on their first call.
KWIN_API DWORD GetCurrentThreadId();

// The pseudo handle of the calling thread, valid only on that thread and never closed.
KWIN_API HANDLE GetCurrentThread();

// Scheduling of the calling thread (its pseudo handle only): THREAD_PRIORITY_IDLE runs it only
// when nothing else wants the processor, THREAD_PRIORITY_NORMAL as usual. Other priorities and
// other threads' handles: FALSE with ERROR_NOT_SUPPORTED.
KWIN_API BOOL SetThreadPriority(HANDLE thread, int priority);
// THREAD_PRIORITY_IDLE or THREAD_PRIORITY_NORMAL; THREAD_PRIORITY_ERROR_RETURN for a handle
// other than the pseudo handle.
KWIN_API int GetThreadPriority(HANDLE thread);
