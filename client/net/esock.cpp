/*
 * Keeps every socket made by Create in a table, so that a window message naming a system socket
 * can be turned into a virtual call on its object. An event travels from the hidden window's
 * procedure into a fixed queue, then through the drain to the dispatcher, which looks up the
 * object and picks the operation. The window must exist before a socket can be created. Table,
 * queue and window pointer share one lock, while each object's handle is read and written
 * atomically, so that blocking calls can run without the lock and still notice a close.
 */
#include "client/net/esock.h"

#include <atomic>
#include <cstring>
#include <new>

#include "client/net/name_lookup.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/sync.h"

namespace {

// The socket-layer lock and what it guards.
MyMutex g_lock;
ESockWnd* g_sockWnd = nullptr;
// Entries 0 to g_sockCount - 1 are packed without gaps. The table doesn't own the objects; Close
// takes them out.
ESock* g_socks[kMaxSocks];
int g_sockCount = 0;
MSG g_events[kMaxSockEvents];
int g_eventCount = 0;
int g_eventNext = 0;  // next record to dispatch; shared by nested drains

// The handle is read by a resolving thread while another thread may close the socket.
SOCKET LoadHandle(const SOCKET* handle) { return __atomic_load_n(handle, __ATOMIC_ACQUIRE); }
void StoreHandle(SOCKET* handle, SOCKET value) {
  __atomic_store_n(handle, value, __ATOMIC_RELEASE);
}

std::atomic<DWORD> g_blockingTimeoutMs{kBlockingTimeoutMs};

}  // namespace

DWORD BlockingTimeoutMs() { return g_blockingTimeoutMs.load(); }

ESock::ESock() : handle(INVALID_SOCKET) {}

ESock::~ESock() {
  // A socket received through Accept is held but not in the table; Close then finds no entry and
  // still closes it.
  if (LoadHandle(&handle) != INVALID_SOCKET) ESock::Close();
}

bool ESock::Create(int type, int protocol, int family) {
  MyLock lock(&g_lock, 1);
  // Checked before the system socket is made, so a refusal here leaves nothing to close.
  if (!g_sockWnd || g_sockCount >= kMaxSocks) return false;
  SOCKET s = ::socket(family, type, protocol);
  if (s == INVALID_SOCKET && WSAGetLastError() == WSANOTINITIALISED) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) == 0) s = ::socket(family, type, protocol);
  }
  if (s == INVALID_SOCKET) return false;
  StoreHandle(&handle, s);
  g_socks[g_sockCount++] = this;
  return true;
}

void ESock::Close() {
  MyLock lock(&g_lock, 1);
  SOCKET s = LoadHandle(&handle);
  if (s == INVALID_SOCKET) return;
  for (int i = 0; i < g_sockCount; ++i) {
    if (g_socks[i] == this) {
      // Closes the gap and keeps the order: with 5 entries and i = 1, the 3 pointers behind it
      // move down one place. For the last entry the size is 0.
      std::memmove(&g_socks[i], &g_socks[i + 1], sizeof(ESock*) * (g_sockCount - i - 1));
      --g_sockCount;
      break;
    }
  }
  // Cleared first: a thread blocked on the socket wakes when it closes and must not pick the
  // number up again, which a new socket may already hold.
  StoreHandle(&handle, INVALID_SOCKET);
  closesocket(s);
}

bool ESock::Accept(ESock& target, sockaddr* address, int* addressLength) {
  SOCKET s = ::accept(LoadHandle(&handle), address, addressLength);
  if (s == INVALID_SOCKET) return false;  // accept left the socket error as the last error
  StoreHandle(&target.handle, s);
  return true;
}

int ESock::Receive(void* buffer, int length, int flags) {
  return ::recv(LoadHandle(&handle), static_cast<char*>(buffer), length, flags);
}

int ESock::Send(const void* buffer, int length, int flags) {
  return ::send(LoadHandle(&handle), static_cast<const char*>(buffer), length, flags);
}

bool ESock::Connect(const char* host, int port, DWORD* address) {
  sockaddr_in target;
  std::memset(&target, 0, sizeof(target));
  target.sin_family = AF_INET;
  ULONG dotted = inet_addr(host ? host : "");
  if (dotted != INADDR_NONE) {
    target.sin_addr.s_addr = dotted;
  } else {
    bool found = false;
    ULONG resolved = 0;
    for (int attempt = 0; attempt < 3 && LoadHandle(&handle) != INVALID_SOCKET; ++attempt) {
      if (attempt > 0) {
        // The half second between attempts is slept in 10 slices of 50 ms, so a close by another
        // thread is noticed within about one slice.
        for (int step = 0; step < 10 && LoadHandle(&handle) != INVALID_SOCKET; ++step) {
          Sleep(50);
        }
        if (LoadHandle(&handle) == INVALID_SOCKET) break;
      }
      // A close by another thread ends the wait for a slow resolver at once.
      found = host && LookupHostCancellable(host, &handle, &resolved);
      if (found) break;
    }
    // Also catches a close that came after a successful lookup. The last error is set to WSAEINVAL
    // only for a name that stayed unresolved, not here.
    if (LoadHandle(&handle) == INVALID_SOCKET) return false;
    if (!found) {
      WSASetLastError(WSAEINVAL);
      return false;
    }
    target.sin_addr.s_addr = resolved;
  }
  // Written before connecting, so the caller has the address even when the connection fails.
  if (address) *address = target.sin_addr.s_addr;
  target.sin_port = htons(static_cast<USHORT>(port));
  return ConnectAddr(reinterpret_cast<const sockaddr*>(&target), sizeof(target));
}

bool ESock::ConnectAddr(const sockaddr* address, int length) {
  // Once AsyncSelect has made the socket non-blocking, a connect in progress gives false with
  // WSAEWOULDBLOCK, and its outcome arrives later through OnConnect.
  return ::connect(LoadHandle(&handle), address, length) != SOCKET_ERROR;
}

bool ESock::AsyncSelect(long events) {
  MyLock lock(&g_lock, 1);
  HWND window = g_sockWnd ? g_sockWnd->hwnd : nullptr;
  // WSAAsyncSelect also switches the socket to non-blocking mode, so later Receive and Send calls
  // return at once.
  return WSAAsyncSelect(LoadHandle(&handle), window, UM_SOCK_EVENT, events) != SOCKET_ERROR;
}

bool ESock::IOCtl(long command, ULONG* argument) {
  return ioctlsocket(LoadHandle(&handle), command, argument) != SOCKET_ERROR;
}

bool ESock::SetTimeouts(DWORD ms) {
  const SOCKET s = LoadHandle(&handle);
  const char* value = reinterpret_cast<const char*>(&ms);
  return setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, value, sizeof ms) != SOCKET_ERROR &&
         setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, value, sizeof ms) != SOCKET_ERROR;
}

int ESock::GetLastError() { return WSAGetLastError(); }

LRESULT ESockWnd::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != UM_SOCK_EVENT) return EWnd::WindowProc(msg, wParam, lParam);
  QueueSockEvent(UM_SOCK_EVENT, wParam, lParam);
  DrainSockEvents();
  return 0;
}

void CreateSockWnd() {
  MyLock lock(&g_lock, 1);
  if (g_sockWnd) return;
  ESockWnd* window = new (std::nothrow) ESockWnd;
  if (window && window->Create(0, 0, 0, 0, 0, 0, nullptr)) {
    // Published only after the window was really created, because Create and AsyncSelect take a
    // non-null pointer as a usable window.
    g_sockWnd = window;
    return;
  }
  MessageBoxA(nullptr, "网络窗口初始化失败。  ", "错误", MB_OK | MB_ICONERROR | MB_TOPMOST);
  delete window;
}

void DestroySockWnd() {
  MyLock lock(&g_lock, 1);
  delete g_sockWnd;
  g_sockWnd = nullptr;
}

ESock* FindSockByHandle(SOCKET s) {
  MyLock lock(&g_lock, 1);
  for (int i = 0; i < g_sockCount; ++i) {
    if (LoadHandle(&g_socks[i]->handle) == s) return g_socks[i];
  }
  return nullptr;
}

void DispatchSockEvent(WPARAM wParam, LPARAM lParam) {
  if (wParam == 0 && lParam == 0) return;
  // An event of a socket closed since (its number perhaps taken by a new one) is dropped.
  if (!kwin::IsCurrentSocketEvent(wParam)) return;
  ESock* sock = FindSockByHandle(WSAGETSELECTSOCKET(wParam));
  if (!sock) return;
  int error = WSAGETSELECTERROR(lParam);
  switch (WSAGETSELECTEVENT(lParam)) {
    case FD_READ: {
      ULONG readable = 0;
      if (!sock->IOCtl(FIONREAD, &readable)) error = WSAGetLastError();
      // A notification whose data was already consumed by an earlier read is dropped. If the query
      // itself fails, its error goes to OnReceive instead.
      if (readable == 0 && error == 0) return;
      sock->OnReceive(error);
      break;
    }
    case FD_WRITE: sock->OnSend(error); break;
    case FD_OOB: sock->OnOutOfBandData(error); break;
    case FD_ACCEPT: sock->OnAccept(error); break;
    case FD_CONNECT: sock->OnConnect(error); break;
    case FD_CLOSE: sock->OnClose(error); break;
    default: break;
  }
}

void QueueSockEvent(UINT message, WPARAM wParam, LPARAM lParam) {
  MyLock lock(&g_lock, 1);
  // Records already dispatched keep their slots until a drain finishes, so the limit covers
  // everything queued since the last reset.
  if (g_eventCount >= kMaxSockEvents) return;
  MSG& record = g_events[g_eventCount++];
  std::memset(&record, 0, sizeof(record));
  record.hwnd = g_sockWnd ? g_sockWnd->hwnd : nullptr;
  record.message = message;
  record.wParam = wParam;
  record.lParam = lParam;
}

void DrainSockEvents() {
  MyLock lock(&g_lock, 1);
  // An event operation may re-enter the window procedure (a nested message loop): the nested
  // drain goes on from the shared cursor, so no record is dispatched twice.
  while (g_eventNext < g_eventCount) {
    // Copied, not referenced: a nested drain may reset the queue, and a new event may overwrite
    // this slot while the operation runs.
    MSG record = g_events[g_eventNext++];
    if (record.message == UM_SOCK_EVENT) DispatchSockEvent(record.wParam, record.lParam);
  }
  // After a nested drain has reset both counters, the outer loop compares 0 with 0 and ends too.
  g_eventCount = 0;
  g_eventNext = 0;
}

namespace korlan::testing {

void SetBlockingTimeoutMs(DWORD ms) { g_blockingTimeoutMs = ms ? ms : kBlockingTimeoutMs; }

HWND SockWindowHandle() {
  MyLock lock(&g_lock, 1);
  return g_sockWnd ? g_sockWnd->hwnd : nullptr;
}

// The leading :: is needed; without it the function would call itself.
void DestroySockWnd() { ::DestroySockWnd(); }

int SockTableCount() {
  MyLock lock(&g_lock, 1);
  return g_sockCount;
}

ESock* SockTableAt(int i) {
  MyLock lock(&g_lock, 1);
  // Indexes shift down when an earlier socket closes, so an index holds only while the table is
  // unchanged.
  return i >= 0 && i < g_sockCount ? g_socks[i] : nullptr;
}

}  // namespace korlan::testing
