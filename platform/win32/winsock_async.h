// Between the socket calls and the watch behind WSAAsyncSelect (kept free of Qt). Each hook
// does nothing for a socket without selected events.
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
// Re-enabling points of the Windows rules.
void AfterReceive(int fd);
void AfterSendWouldBlock(int fd);
void AfterAccept(int fd);
void AfterConnectStarted(int fd);

}  // namespace kwin::sockasync
