// The main form's quote login: the login window at start-up and from the connect command,
// offline browsing, connecting and disconnecting from the system menu, and what follows a
// successful reconnection.
#include "client/mainframe/mframe_login.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "client/board/report.h"
#include "client/controls/owner_draw_panel.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/net/client_hooks.h"
#include "client/net/client_right.h"
#include "client/net/login_threads.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_account_limits.h"
#include "client/net/real_data_clnt.h"
#include "client/net/stored_credentials.h"
#include "client/pages/multi_view_child.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"

namespace {

// Runs the login window, copies what it stored into the form and turns its modal result into going
// on, browsing offline or closing. The request and push clients are shared globals: C1Click drops
// both when both exist, otherwise clears any leftover, runs RunLoginDialog, then
// ConnectPushClient, and calls OnReconnected only if that succeeds. ReconnectTries follows along,
// -1 after a disconnect or a new login attempt and 12 once reconnected.
LoginWindowRun& WindowRun() {
  static LoginWindowRun run;
  return run;
}

void DeleteRequestClient() {
  TNormalClnt* client;
  {
    // The global is cleared under the lock, but closing and deleting happen after its release, so
    // Close never runs with the lock held.
    MyLock lock(&QuoteClientLock(), 1);
    client = GetNormalClnt();
    SetNormalClnt(nullptr);
  }
  if (!client) return;
  RemoveRequestClientHooks();
  client->Close();
  delete client;
}

void DeletePushClient(int tradeLogHandle) {
  TRealDataClnt* push;
  {
    MyLock lock(&QuoteClientLock(), 1);
    push = GetRealDataClnt();
    SetRealDataClnt(nullptr);
  }
  if (!push) return;
  // Pairs with the "1|1|" entry in OnReconnected; a zero handle, which ConnectPushClient passes
  // after a failed connection, logs nothing.
  if (tradeLogHandle) CallHook(Hooks().tradeLog, 3072, "1|0|");
  push->Close();
  delete push;
}

// Tests existence only, not a live connection; one client alone counts as disconnected.
bool BothClientsExist() { return GetNormalClnt() && GetRealDataClnt(); }

// Walking down from the last index keeps the indices still to visit valid if the callback removes
// its own pane.
template <class F>
void ForEachPaneLastFirst(F f) {
  const EArray<TMultiViewChild*>& panes = MainFormPanes();
  for (int i = panes.GetCount() - 1; i >= 0; --i) f(panes.GetData()[i]);
}

// Columns whose order the board keeps itself; any other needs the server's ranking again.
bool SortNeedsServer(uint32_t column) {
  return column != 0 && column != 1 && column != 9 && column != 30 && column != 31;
}

}  // namespace

LoginWindowRun SetLoginWindowRun(LoginWindowRun run) {
  LoginWindowRun previous = std::move(WindowRun());
  WindowRun() = std::move(run);
  return previous;
}

void TMFrame::SetLinkIndicator(int tag, const char* hint) {
  Panel5->Tag = tag;
  Panel5->SetHint(hint);
  Panel5->Invalidate();
}

// Returns 1 after a login or an offline start, and 0 if the user quit, the window could not be
// created or the offline data failed to load.
int TMFrame::RunLoginDialog(BYTE again) {
  if (again) ReconnectTries = -1;
  int result;
  {
    TClientRight* window;
    try {
      window = new TClientRight(this, again, QuoteLoginSteps());
    } catch (...) {
      return 0;
    }
    LoginWindow = window;
    {
      // The scope ends before the window is deleted, so the modal flags cover just the modal loop.
      ModalDialogScope modal;
      result = WindowRun() ? WindowRun()(*window) : window->ShowModal();
    }
    LoginWindow = nullptr;
    delete window;
  }
  // As the login window stored them; the edits never take more than the protocol fields hold.
  char path[300];
  std::snprintf(path, sizeof path, "%sSERVER.INI", UserPath);
  char user[64] = {};
  GetPrivateProfileStringA("Server", "UserName", "", user, sizeof user, path);
  // Clearing first leaves no tail of a longer earlier name. This copying runs whatever the modal
  // result, even after quitting.
  std::memset(QuoteUser, 0, sizeof QuoteUser);
  std::snprintf(QuoteUser, sizeof QuoteUser, "%.*s", kQuoteUserNameMax, user);
  std::string password;
  ReadStoredPassword("Server", &password);
  std::memset(QuotePassword, 0, sizeof QuotePassword);
  std::snprintf(QuotePassword, sizeof QuotePassword, "%.*s", kQuotePasswordMax, password.c_str());
  if (QuoteLogin* steps = QuoteLoginSteps(); steps->DataIO()) DataIO = steps->DataIO();

  if (result == kLoginQuit) {
    // Closing: the program was asked to end while the window was up.
    if (!again || Closing) {
      Closing = true;
      PostMessageA(Handle(), WM_CLOSE, 0, 0);
    }
    return 0;
  }
  if (result == kLoginOffline) {
    MessageBoxA(nullptr, "脱机浏览时不会显示即时数据。  ", "警告", MB_ICONWARNING | MB_TOPMOST);
    QuoteLogin* steps = QuoteLoginSteps();
    const bool loaded = steps->OpenOffline();
    // Taken over before the result is checked, since OpenOffline may have supplied it.
    if (steps->DataIO()) DataIO = steps->DataIO();
    if (!loaded) {
      MessageBoxA(nullptr, "初始化数据失败。  ", "提示", MB_ICONERROR | MB_TOPMOST);
      Closing = true;
      PostMessageA(Handle(), WM_CLOSE, 0, 0);
      return 0;
    }
    CallHook(Hooks().startLinkPort);
    return 1;
  }
  CallHook(Hooks().startLinkPort);
  return 1;
}

bool TMFrame::ConnectPushClient() {
  TRealDataClnt* push = GetRealDataClnt();
  if (!push) return false;
  if (push->ConnectAndLogin(QuoteUser) == 1) return true;
  // Dropping the failed client makes BothClientsExist false, so the menu offers connecting again;
  // the request client stays.
  DeletePushClient(0);
  return false;
}

void TMFrame::C1Click(TObject* Sender) {
  if (BothClientsExist()) {
    if (MessageBoxA(nullptr, "断开与服务器的连接？  ", "确认", MB_YESNO | MB_ICONQUESTION | MB_TOPMOST) != IDYES)
      return;
    ReconnectTries = -1;
    DeleteRequestClient();
    DeletePushClient(TradeLogHandle);
    SetLinkIndicator(0, "未联机");
    return;
  }
  // One client may be left over, for example the request client after a failed push connection.
  DeleteRequestClient();
  DeletePushClient(TradeLogHandle);
  UpdateSystemNow();
  RunLoginDialog(1);
  // The dialog's return value cannot decide here, because offline browsing also returns 1 but
  // leaves no clients.
  if (!BothClientsExist()) return;
  if (ConnectPushClient()) {
    OnReconnected();
  } else {
    MessageBoxA(nullptr, "连接服务器失败，无法取得即时数据。  ", "网络错误", MB_ICONERROR | MB_TOPMOST);
  }
}

void TMFrame::OnReconnected() {
  MFrameHooks& h = Hooks();
  if (TradeLogHandle) CallHook(h.tradeLog, 3072, "1|1|");
  ReconnectTries = 12;
  for (int m = 0; m < MarketCount; ++m)
    if (MarketTable[m]) MarketTable[m]->ClearDayData(0);
  RefreshAgents(255, 255);
  // With every quote board sorted by column 9 this stays false and the subscription is updated
  // below; one board on column 5 sets it and that call is skipped.
  bool sortRequested = false;
  if (PageContainer) {
    ForEachPaneLastFirst([&](TMultiViewChild* p) {
      if (p->ViewType == kViewQuoteBoard && SortNeedsServer(p->Attr.sortColumn)) {
        CallHook(h.requestBoardSort, p);
        sortRequested = true;
      } else if (p->ViewType == kViewIntraday || p->ViewType == kViewKLine) {
        CallHook(h.restoreBoardBlocks, p);
      }
    });
  }
  // The boards' ranking replies lead to the subscription themselves.
  if (!sortRequested) CallHook(h.updateQuoteSubscription, false);
}

void TMFrame::N1Click(TObject* Sender) {
  // Uses the same test as C1Click, so the caption matches what the click will do.
  C1->SetCaption(BothClientsExist() ? "断开连接(&D)" : "连接主站(&C)");
  char key[64] = {};
  FormatHotkeyText(&HotKeyTable[39], key);
  const bool zoomed = PageContainer && PageContainer->ZoomedPane();
  char caption[96];
  std::snprintf(caption, sizeof caption, zoomed ? "窗口还原      %s" : "窗口放大      %s", key);
  N54->SetCaption(caption);
}

void TMFrame::RefreshChartPanes() {
  ForEachPaneLastFirst([](TMultiViewChild* p) {
    if (p->ViewType == kViewIntraday || p->ViewType == kViewKLine) CallHook(Hooks().paintInfoPage, p);
  });
}

void TMFrame::RefreshQuoteBoards() {
  ForEachPaneLastFirst([](TMultiViewChild* p) {
    if (p->ViewType == kViewQuoteBoard || p->ViewType == kViewOptionBoard) CallHook(Hooks().applySkin, p);
  });
}
