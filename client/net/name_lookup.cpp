#include "client/net/name_lookup.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

struct Lookup {
  std::mutex mu;
  std::condition_variable answered;
  bool done = false;
  bool found = false;
  ULONG address = 0;
  std::string host;
};

std::mutex g_resolverMu;
std::function<bool(const char*, ULONG*)> g_resolver;

bool SystemResolve(const char* host, ULONG* address) {
  hostent* found = gethostbyname(host);
  if (!found || found->h_length != 4 || !found->h_addr_list[0]) return false;
  std::memcpy(address, found->h_addr_list[0], 4);
  return true;
}

SOCKET Watched(const SOCKET* s) { return __atomic_load_n(s, __ATOMIC_ACQUIRE); }

}  // namespace

bool LookupHostCancellable(const char* host, const SOCKET* watched, ULONG* address) {
  auto lookup = std::make_shared<Lookup>();
  lookup->host = host ? host : "";
  std::function<bool(const char*, ULONG*)> resolver;
  {
    std::lock_guard<std::mutex> lock(g_resolverMu);
    resolver = g_resolver ? g_resolver : SystemResolve;
  }
  try {
    std::thread([lookup, resolver] {
      ULONG a = 0;
      const bool found = resolver(lookup->host.c_str(), &a);
      std::lock_guard<std::mutex> lock(lookup->mu);
      lookup->found = found;
      lookup->address = a;
      lookup->done = true;
      lookup->answered.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    WSASetLastError(WSAENOBUFS);
    return false;
  }
  std::unique_lock<std::mutex> lock(lookup->mu);
  // The close gives no signal of its own: the handle is looked at between short waits.
  while (!lookup->done) {
    if (Watched(watched) == INVALID_SOCKET) {
      WSASetLastError(WSAEINTR);
      return false;
    }
    lookup->answered.wait_for(lock, std::chrono::milliseconds(10));
  }
  if (!lookup->found) {
    WSASetLastError(WSAHOST_NOT_FOUND);
    return false;
  }
  *address = lookup->address;
  return true;
}

namespace korlan::testing {
void SetNameResolver(std::function<bool(const char*, ULONG*)> resolver) {
  std::lock_guard<std::mutex> lock(g_resolverMu);
  g_resolver = std::move(resolver);
}
}  // namespace korlan::testing
