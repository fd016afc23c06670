// Between the socket calls and the watch behind WSAAsyncSelect (kept free of Qt). Each hook
// does nothing for a socket without selected events, save to give back bytes the watch read ahead.
#pragma once

#include "platform/win32/types.h"

namespace kwin::sockasync {

// Replaces the selection of fd (events 0: cancels it); 0 or a WSAE* code.
int Select(int fd, HWND hwnd, UINT message, long events);
// Stops every notification of fd; called before the descriptor is closed.
void Forget(int fd);
// True while fd has selected events.
bool IsSelected(int fd);
// True while fd's selection is the one of that generation (not cancelled, replaced or closed).
bool IsCurrent(int fd, unsigned generation);
// recv and recvfrom of fd: the bytes the watch read ahead come first, else the socket is read
// (result and errno in *result, *error); the read event is re-enabled by the Windows rule. False
// when fd is neither watched nor holds bytes: the caller reads the socket itself.
bool Receive(int fd, char* buffer, int length, int flags, int* result, int* error);
// The bytes read ahead and not yet received (FIONREAD counts them, select sees them).
int HeldBytes(int fd);
// Re-enabling points of the Windows rules.
void AfterSendWouldBlock(int fd);
void AfterAccept(int fd);
void AfterConnectStarted(int fd);

}  // namespace kwin::sockasync
