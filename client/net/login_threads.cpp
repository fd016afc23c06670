#include "client/net/login_threads.h"

#include <cstring>
#include <new>

#include "client/foundation/configure_mgr.h"
#include "client/market/market_set_loader.h"
#include "client/net/client_hooks.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/net/request_hooks.h"
#include "client/net/stored_credentials.h"
#include "client/market/data_center.h"
#include "platform/win32/log.h"
#include "platform/win32/messages.h"
#include "platform/win32/error.h"
#include "platform/win32/sync.h"

namespace {

const char kTextInitFailed[] = "系统初始化失败";

// A copy the receiving window frees with delete[].
char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  char* copy = new (std::nothrow) char[n + 1];
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

void PostError(HWND window, const char* text, int code) {
  char* copy = text ? CopyText(text) : nullptr;
  if (!PostMessageA(window, UM_LOGIN_ERROR, reinterpret_cast<WPARAM>(copy), code)) delete[] copy;
}

// Clears the global request client under the lock, then deletes it.
void DeleteRequestClient() {
  TNormalClnt* client;
  {
    MyLock lock(&QuoteClientLock(), 1);
    client = GetNormalClnt();
    SetNormalClnt(nullptr);
  }
  if (client) RemoveRequestClientHooks();
  delete client;
}

// Closes the socket until the thread has ended, then joins it: a socket made after the
// first close is closed by the next round.
template <class CloseFn>
void StopClosing(HANDLE thread, CloseFn close) {
  if (thread) {
    close();
    while (WaitForSingleObject(thread, 20) == WAIT_TIMEOUT) close();
  }
}

}  // namespace

MyMutex& QuoteClientLock() {
  static MyMutex lock;
  return lock;
}

void DisconnectQuoteClients() {
  MyLock lock(&QuoteClientLock(), 1);
  if (TNormalClnt* c = GetNormalClnt()) c->Close();
  if (TRealDataClnt* p = GetRealDataClnt()) p->Close();
}

void ReleaseQuoteClients() {
  TNormalClnt* request;
  TRealDataClnt* push;
  {
    MyLock lock(&QuoteClientLock(), 1);
    request = GetNormalClnt();
    push = GetRealDataClnt();
    SetNormalClnt(nullptr);
    SetRealDataClnt(nullptr);
  }
  if (request) RemoveRequestClientHooks();
  delete request;
  delete push;
}

QuoteLogin::QuoteLogin(HWND mainWindow) : mainWindow_(mainWindow) {}

QuoteLogin::~QuoteLogin() = default;

int QuoteLogin::LoginInfoServer(HWND window, BYTE reLogin) {
  // The login reads the stored passwords: none of them may stay in the clear.
  ProtectPlainPasswords();
  DeleteRequestClient();
  TNormalClnt* client = new (std::nothrow) TNormalClnt;
  if (!client) {
    PostError(window, kTextInitFailed, 1);
    return 1;
  }
  client->SetMainWindow(mainWindow_);
  {
    MyLock lock(&QuoteClientLock(), 1);
    SetNormalClnt(client);
  }
  int e = client->ConnectAndLogin(window);
  if (e != 0) {
    PostError(window, client->errorText, e);
    DeleteRequestClient();
    return e;
  }
  PostMessageA(window, UM_RELOGIN_DONE, 0, 0);
  if (!reLogin &&
      ConfigureMgr::GetInstance()->GetInt(4, "Parameter", "EnableUpdate", 1) > 0) {
    PostMessageA(window, UM_LOGIN_VERSION, 0, 0);
    const int checked = client->CheckVersion();
    if (checked == 1 || checked == 2) PostMessageA(window, UM_LOGIN_VERSION, checked, 0);
  }
  if (reLogin) {
    client->SyncMarketStates(0);
    return 0;
  }
  PostMessageA(window, UM_LOGIN_DOWNLOAD, 0, 0);
  e = client->DownloadSystemFiles(window);
  if (e != 0) {
    PostError(window, client->errorText, e);
    DeleteRequestClient();
    return e;
  }
  return 0;
}

bool QuoteLogin::CreateQuoteClient(HWND window, BYTE reLogin) {
  TNormalClnt* client;
  {
    MyLock lock(&QuoteClientLock(), 1);
    client = GetNormalClnt();
  }
  if (!reLogin) {
    if (client) {
      InstallRequestClientHooks(client);
      InstallDataRequestHooks();
    }
    // A loader of an earlier failed attempt is replaced (its tables are rebuilt anyway).
    dataIO_.reset();
    try {
      dataIO_ = std::make_unique<TDataIO>(window);
    } catch (...) {
      return false;
    }
    if (dataIO_->Status != 0 || !client) return false;
    DataCenter::GetInstance()->ReloadAll(window);
  }
  if (!client) return false;
  TRealDataClnt* old;
  {
    MyLock lock(&QuoteClientLock(), 1);
    old = GetRealDataClnt();
    SetRealDataClnt(nullptr);
  }
  delete old;  // closes it
  TRealDataClnt* push = new (std::nothrow) TRealDataClnt;
  if (!push) return false;
  push->SetMainWindow(mainWindow_);
  {
    MyLock lock(&QuoteClientLock(), 1);
    SetRealDataClnt(push);
  }
  return client->SelectAsync();
}

bool QuoteLogin::OpenOffline() {
  if (!dataIO_) {
    try {
      dataIO_ = std::make_unique<TDataIO>(nullptr);
    } catch (...) {
      return false;
    }
  }
  if (dataIO_->Status != 0) return false;
  DataCenter::GetInstance()->ReloadAll(nullptr);
  return true;
}

LoginThread::LoginThread(QuoteLogin* login, HWND window, BYTE reLogin)
    : login_(login), window_(window), reLogin_(reLogin) {}

LoginThread::~LoginThread() { Stop(); }

void LoginThread::Run() {
  if (login_->LoginInfoServer(window_, reLogin_) != 0) return;
  if (login_->CreateQuoteClient(window_, reLogin_)) {
    PostMessageA(window_, UM_LOGIN_DONE, 0, 0);
  } else {
    PostMessageA(window_, UM_LOGIN_ERROR, 0, 2);
  }
}

void LoginThread::Cancel() {
  running = 0;
  StopClosing(handle, [] { DisconnectQuoteClients(); });
  Join();
}

ReLoginThread::ReLoginThread(HWND mainWindow, const char* userName16) : mainWindow_(mainWindow) {
  if (userName16) std::memcpy(userName_, userName16, strnlen(userName16, sizeof userName_));
}

ReLoginThread::~ReLoginThread() {
  Cancel();
  delete request_;
  delete push_;
}

void ReLoginThread::DropRequestClient() {
  TNormalClnt* c;
  {
    MyLock lock(&lock_, 1);
    c = request_;
    request_ = nullptr;
  }
  if (c) c->Close();
  delete c;
}

void ReLoginThread::DropPushClient() {
  TRealDataClnt* p;
  {
    MyLock lock(&lock_, 1);
    p = push_;
    push_ = nullptr;
  }
  if (p) p->Close();
  delete p;
}

int ReLoginThread::Attempt() {
  ProtectPlainPasswords();
  TNormalClnt* client = new (std::nothrow) TNormalClnt;
  if (!client) return 0;
  client->SetMainWindow(mainWindow_);
  {
    MyLock lock(&lock_, 1);
    request_ = client;
  }
  if (!running) return 0;
  if (!running || client->ConnectAndLogin(nullptr) != 0 || !running ||
      client->SyncMarketStates(0) < 0) {
    DropRequestClient();
    return 0;
  }
  if (running) client->SelectAsync();
  TRealDataClnt* push = new (std::nothrow) TRealDataClnt;
  if (!push) return 0;
  push->SetMainWindow(mainWindow_);
  {
    MyLock lock(&lock_, 1);
    push_ = push;
  }
  if (!running) return 0;
  if (push->ConnectAndLogin(userName_) != 1) {
    DropPushClient();
    return 0;
  }
  // Cancelled while the push login ran: the clients go with the thread object.
  if (!running) return 0;
  MyLock own(&lock_, 1);
  MyLock global(&QuoteClientLock(), 1);
  SetNormalClnt(request_);
  SetRealDataClnt(push_);
  request_ = nullptr;
  push_ = nullptr;
  return 1;
}

void ReLoginThread::Run() {
  if (Attempt()) {
    PostMessageA(mainWindow_, UM_RELOGIN_DONE, 0, 0);
  } else {
    PostMessageA(mainWindow_, UM_LOGIN_ERROR, 0, 0);
  }
}

void ReLoginThread::Cancel() {
  running = 0;
  StopClosing(handle, [this] {
    MyLock lock(&lock_, 1);
    if (request_) request_->Close();
    if (push_) push_->Close();
  });
  Join();
}
