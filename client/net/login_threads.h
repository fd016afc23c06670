// The blocking quote login off the GUI thread: the login thread of the login window, the
// re-login thread of the main window, the two login steps they run (which the main form
// forwards to QuoteLogin), and the quote-client lock over the global request and push clients.
#pragma once

#include <memory>

#include "client/foundation/my_thread.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_set_loader.h"
#include "platform/win32/types.h"

class TDataIO;
class TNormalClnt;
class TRealDataClnt;

// The lock over the references to the global request and push clients. A client is deleted
// only after its reference was cleared under it; nothing holds it during a network wait.
MyMutex& QuoteClientLock();
// Closes the global request and push clients when they exist (under the lock); the objects
// stay, so a blocking step of the login thread on them fails at once.
void DisconnectQuoteClients();
// Clears the global clients under the lock, then closes and deletes them.
void ReleaseQuoteClients();

// The main form's two login steps and what they keep (the market-set loader), run on the login
// thread while the login window is modal. TMFrame::LoginInfoServer and
// TMFrame::CreateQuoteClient forward here.
class QuoteLogin {
 public:
  // mainWindow: the window the clients report closed links and pushed data to (may be null).
  explicit QuoteLogin(HWND mainWindow);
  ~QuoteLogin();
  QuoteLogin(const QuoteLogin&) = delete;
  QuoteLogin& operator=(const QuoteLogin&) = delete;

  // A new global request client, connected and logged in; on a first login the version check
  // (Setting.ini [Parameter] EnableUpdate above 0) and the start-up downloads, in re-login mode
  // the market states. 0, or the error code after UM_LOGIN_ERROR was posted with a text and the
  // client deleted. Progress goes to window.
  int LoginInfoServer(HWND window, BYTE reLogin);
  // On a first login the market set (loaded with window as its progress target) and the data
  // centres; in both modes a new, unconnected global push client and the request client in
  // asynchronous mode. False when the market set did not load, no request client exists or a
  // client cannot be made.
  bool CreateQuoteClient(HWND window, BYTE reLogin);
  // Offline browsing: the market set without a progress window when none is loaded yet, and
  // the data centres. False (the terminal cannot go on) when the local market set cannot be read.
  bool OpenOffline();

  HWND MainWindow() const { return mainWindow_; }
  TDataIO* DataIO() const { return dataIO_.get(); }

 private:
  HWND mainWindow_;
  std::unique_ptr<TDataIO> dataIO_;
};

// The login window's thread: QuoteLogin::LoginInfoServer, then CreateQuoteClient; ends by
// posting UM_LOGIN_DONE, or UM_LOGIN_ERROR (wParam 0, lParam 2) when the clients could not be
// completed (the steps post their own failures).
class LoginThread : public MyThread {
 public:
  // window and reLogin stay fixed while the thread runs.
  LoginThread(QuoteLogin* login, HWND window, BYTE reLogin);
  ~LoginThread() override;
  void Run() override;
  // Closes the global clients (again, until the thread has ended, so a client made meanwhile
  // is closed too) and joins the thread.
  void Cancel();

 private:
  QuoteLogin* login_;
  HWND window_;
  BYTE reLogin_;
};

// One reconnection attempt of the main window: a new request client and push client, logged
// in and handed over as the global clients; UM_RELOGIN_DONE or UM_LOGIN_ERROR (0, 0) to the main
// window. The global clients must have been released before; the main window installs the
// request client's market hooks again when it takes the new clients on (GUI thread).
class ReLoginThread : public MyThread {
 public:
  // userName16: the push login's user name, copied (16 bytes, not terminated when full).
  ReLoginThread(HWND mainWindow, const char* userName16);
  // Deletes the clients still in the slots.
  ~ReLoginThread() override;
  void Run() override;
  // 1 when the clients were handed over, 0 otherwise.
  int Attempt();
  // Closes the clients in the slots under the lock (again, until the thread has ended) and
  // joins the thread.
  void Cancel();

 private:
  void DropRequestClient();
  void DropPushClient();

  MyMutex lock_;
  TNormalClnt* request_ = nullptr;  // owned while in the slot
  TRealDataClnt* push_ = nullptr;   // owned while in the slot
  HWND mainWindow_;
  char userName_[16] = {};
};
