// The socket layer: ESock, the one base of every TCP client, used blocking on any thread or,
// after AsyncSelect, through the hidden socket window whose events run on the GUI thread.
// One recursive lock guards the socket table (64 entries), the event queue (64 records) and
// the creation of the socket window.
#pragma once

#include "client/foundation/ewnd.h"
#include "client/foundation/my_thread.h"
#include "client/foundation/system_messages.h"
#include "platform/win32/messages.h"
#include "platform/win32/winsock.h"

// Capacities of the socket table and of the event queue.
constexpr int kMaxSocks = 64;
constexpr int kMaxSockEvents = 64;

// Receive and send time-out of the blocking phase of the quote links (login, start-up
// downloads): a server that accepts and then says nothing ends the login after this long.
constexpr DWORD kBlockingTimeoutMs = 15000;
// The time-out in force (tests shorten it).
DWORD BlockingTimeoutMs();

class ESock {
 public:
  ESock();
  ESock(const ESock&) = delete;
  ESock& operator=(const ESock&) = delete;

  // Accepts a connection on this socket; on success target holds the new socket (not entered
  // in the table). On failure false with the thread's last error set to the socket error.
  virtual bool Accept(ESock& target, sockaddr* address, int* addressLength);
  // Removes the object from the table, then closes its socket; nothing when it holds none.
  virtual void Close();
  // The system receive and send calls on the handle, their results unchanged.
  virtual int Receive(void* buffer, int length, int flags);
  virtual int Send(const void* buffer, int length, int flags);
  // Event operations, called on the GUI thread with the event's error code (0 for none).
  // Abstract: every concrete client overrides all six.
  virtual void OnReceive(int error) = 0;
  virtual void OnSend(int error) = 0;
  virtual void OnOutOfBandData(int error) = 0;
  virtual void OnAccept(int error) = 0;
  virtual void OnConnect(int error) = 0;
  virtual void OnClose(int error) = 0;
  // Closes the socket when one is held (this class's Close, not an override).
  virtual ~ESock();

  // Makes a socket and enters the object in the table. False without a socket window, with a
  // full table, or when the system refuses (one WSAStartup retry on WSANOTINITIALISED).
  bool Create(int type = SOCK_STREAM, int protocol = 0, int family = AF_INET);
  // Resolves host (dotted address first, then up to 3 lookups 500 ms apart, abandoned as soon
  // as another thread closes this socket) and connects, blocking. address receives the IPv4
  // address in network order when given. An unresolved name fails with WSAEINVAL.
  bool Connect(const char* host, int port, DWORD* address = nullptr);
  // The system connect call; true unless it fails.
  bool ConnectAddr(const sockaddr* address, int length);
  // WSAAsyncSelect of the handle to the socket window with UM_SOCK_EVENT; true unless it fails.
  bool AsyncSelect(long events);
  // ioctlsocket on the handle; true unless it fails.
  bool IOCtl(long command, ULONG* argument);
  // Receive and send time-outs of blocking calls, in milliseconds (0: none); true unless the
  // system refuses. A blocking call that runs out of time fails with WSAETIMEDOUT.
  bool SetTimeouts(DWORD ms);
  // The calling thread's last socket error (WSAGetLastError).
  int GetLastError();

  SOCKET handle;  // the system socket, INVALID_SOCKET (-1) when none
};

// The hidden window every asynchronous socket reports to: UM_SOCK_EVENT is queued and the
// queue drained at once; anything else goes to the kit's default.
class ESockWnd : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};

// Creates the hidden socket window when there is none (the main form calls it once, before
// any client exists). On failure shows the top-most error box and leaves no window, so every
// later ESock::Create fails.
void CreateSockWnd();
// Destroys the socket window (the main form's close, once no client is left); none is a no-op.
void DestroySockWnd();
// The registered object holding this socket, or null (linear search, under the lock).
ESock* FindSockByHandle(SOCKET s);
// Routes one event: wParam the socket, lParam the event (low word) and error (high word).
// Events for sockets not in the table, and the all-zero event, are ignored.
void DispatchSockEvent(WPARAM wParam, LPARAM lParam);
// Appends an event record; dropped when 64 are queued.
void QueueSockEvent(UINT message, WPARAM wParam, LPARAM lParam);
// Dispatches every queued UM_SOCK_EVENT record (also those queued meanwhile), then empties
// the queue; the lock is held while the event operations run.
void DrainSockEvents();

namespace korlan::testing {
// The socket window's handle, or null when there is none.
HWND SockWindowHandle();
// Destroys the socket window (tests create a fresh one per case).
void DestroySockWnd();
// Sets the blocking-phase time-out of the quote links; 0 restores kBlockingTimeoutMs.
void SetBlockingTimeoutMs(DWORD ms);
// Number of sockets in the table and the object at index i (null out of range).
int SockTableCount();
ESock* SockTableAt(int i);
}  // namespace korlan::testing
