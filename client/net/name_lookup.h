// A host-name look-up that its caller can abandon: the system's resolver cannot be interrupted,
// so it runs on a helper thread of its own while the caller waits, and the caller stops waiting
// as soon as the socket it watches is closed by another thread.
#pragma once

#include <functional>

#include "platform/win32/winsock.h"

// The IPv4 address (network order) of host. Returns true with *address set once the resolver
// answers; false when it finds nothing (last error WSAHOST_NOT_FOUND) or when *watched becomes
// INVALID_SOCKET first (last error WSAEINTR), which ends the wait within a few milliseconds.
// The helper thread then finishes the look-up by itself and touches nothing of the caller's.
bool LookupHostCancellable(const char* host, const SOCKET* watched, ULONG* address);

namespace korlan::testing {
// Replaces the system resolver (on the helper thread) for the tests; null restores it.
void SetNameResolver(std::function<bool(const char* host, ULONG* address)> resolver);
}  // namespace korlan::testing
