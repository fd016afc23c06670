// The main form's first show, its close query and its close: the close ends the sessions,
// saves the settings and the last page and releases what the form made.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/tool_tip.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/end_signals.h"
#include "client/mainframe/mframe.h"
#include "client/trade/order_calls.h"
#include "client/net/client_hooks.h"
#include "client/net/client_right.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/market/market_set_loader.h"
#include "client/net/login_threads.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/market/calc_center.h"
#include "client/market/data_center.h"
#include "client/pages/multi_view_child.h"
#include "client/trade/link_port.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trader_seats.h"
#include "platform/vcl/file_bytes.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messagebox_end.h"
#include "platform/win32/module.h"

namespace {

// A close step that fails is logged; the steps after it still run.
template <class F>
void CloseStep(const char* name, F step) {
  try {
    if constexpr (std::is_same_v<decltype(step()), bool>) {
      if (!step()) kwin::Log("close: %s failed", name);
    } else {
      step();
    }
  } catch (const std::exception& e) {
    kwin::Log("close: %s failed: %s", name, e.what());
  } catch (...) {
    kwin::Log("close: %s failed", name);
  }
}

bool IsDefaultPage(const std::string& path) {
  return path.empty() || path == "Default" || strcasecmp(path.c_str(), "..\\Cfg\\Default.ppg") == 0;
}

}  // namespace

void StopSupportClient() {
  // Without the process functions there is no other program to ask; the layer has none.
  HMODULE psapi = LoadLibraryA("PSAPI.DLL");
  if (!psapi) return;
  FARPROC moduleName = GetProcAddress(psapi, "GetModuleFileNameExA");
  FARPROC snapshot = GetProcAddress(GetModuleHandleA("Kernel32.dll"), "CreateToolhelp32Snapshot");
  FreeLibrary(psapi);
  if (!moduleName || !snapshot) return;
}

void CloseOnEndSignal() {
  // A box up now would hold the end until someone answered it: each ends unanswered, cancelled.
  kwin::EndOpenMessageBoxes();
  if (!MFrame) {
    if (Application) Application->Terminate();
    return;
  }
  for (int i = 0; i < Screen->FormCount(); ++i) {
    TCustomForm* form = Screen->Forms(i);
    if (form != MFrame && form->Modal() && form != MFrame->LoginWindow) form->SetModalResult(mrCancel);
  }
  // The login's own end closes the form once the window is gone; Closing makes a login again
  // from the running terminal end it too, where its quit alone would leave the terminal up.
  if (MFrame->LoginWindow) {
    MFrame->Closing = true;
    MFrame->LoginWindow->SetModalResult(kLoginQuit);
    return;
  }
  MFrame->Closing = true;
  PostMessageA(MFrame->Handle(), WM_CLOSE, 0, 0);
}

void TMFrame::FormShow(TObject* Sender) {
  if (Closing || PageContainer) return;
  PageContainer = new TMultiViewMain(this, 0, nullptr);
  SetMainViewContainer(PageContainer);
  PostMessageA(Handle(), UM_REQUEST_MESSAGES, 0, 0);
}

void TMFrame::FormCloseQuery(TObject* Sender, bool& CanClose) {
  if (Closing) return;
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  const std::string question =
      config->GetString(7, "UI", "ExitHinttxt", "退出金融投资分析系统？  ");
  if (PageContainer && IsDefaultPage(CallHook(Hooks().pagePath))) {
    const int answer = MessageBoxA(Handle(), "对默认页面所作的修改不会被保存，是否另存当前页面？  ",
                                   "确认", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON3 | MB_TOPMOST);
    if (answer == IDCANCEL) {
      CanClose = false;
    } else if (answer == IDYES) {
      const EArray<TMultiViewChild*>& panes = MainFormPanes();
      for (int i = panes.GetCount() - 1; i >= 0; --i) {
        if (panes.GetData()[i]->ViewType == 0) {
          MessageBoxA(Handle(), "请先指定空白窗口的内容。  ", "提示", MB_ICONINFORMATION | MB_TOPMOST);
          CanClose = false;
          return;
        }
      }
      CallHook(Hooks().savePageAs);
    }
    return;
  }
  if (config->GetInt(7, "UI", "ShowExitHint", 1) != 0 &&
      MessageBoxA(Handle(), question.c_str(), "确认",
                  MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST) != IDYES)
    CanClose = false;
}

void TMFrame::WriteParameterKeys() {
  ConfigureMgr* c = ConfigureMgr::GetInstance();
  c->SetInt(4, "Parameter", "TickFirst", T1->Checked() ? 1 : 0);
  c->SetInt(4, "Parameter", "TrendFirst", MenuItem94->Checked() ? 1 : 0);
  c->SetInt(4, "Parameter", "Directbysell",
            N37->Checked() || CallHook(Hooks().tradePanelFloatsLoggedIn) ? 1 : 0);
  c->SetInt(4, "Parameter", "LastTheme", LastTheme);
  c->SetInt(4, "Parameter", "QuoteBoard", Q1->Checked() ? 1 : 0);
  c->SetInt(4, "Parameter", "QuoteCol", DrawGrid1->ColCount());
  c->SetString(4, "Parameter", "QuoteBlock", QuoteStripBlock ? QuoteStripBlock->name : "");
  // A window the system could not maximise (no window manager) has the size the user gave it:
  // stored as a normal one, so the next start restores that size.
  const TRect work = Screen->WorkAreaRect();
  const bool maximised =
      WindowState() == wsMaximized && Width() >= work.Width() && Height() >= work.Height();
  const int state = MenuItem95->Checked() ? 1 : WindowState() == wsMinimized || maximised ? 2 : 0;
  char pos[64];
  std::snprintf(pos, sizeof pos, "%d,%d,%d,%d,%d", state, Left(), Top(), Width(), Height());
  c->SetString(4, "Parameter", "WndPos", pos);
}

void TMFrame::WriteLastPage() {
  const std::string path = CallHook(Hooks().pagePath);
  if (path.empty()) return;
  std::string record(260, '\0');
  std::memcpy(record.data(), path.data(), std::min<size_t>(path.size(), 259));
  char file[300];
  std::snprintf(file, sizeof file, "%sLP3.DAT", UserPath);
  // Written whole beside the file and renamed onto it, so a failed write keeps the last page.
  if (!kvcl::WriteFileBytes(file, record)) throw std::runtime_error("LP3.DAT not written");
}

void TMFrame::FormClose(TObject* Sender, TCloseAction& Action) {
  MFrameHooks& h = Hooks();
  CloseStep("timers", [&] {
    Timer1->SetEnabled(false);
    Timer2->SetEnabled(false);
  });
  CloseStep("support client", [] { StopSupportClient(); });
  CloseStep("link port", [] { LinkPortStop(); });
  CloseStep("condition orders", [&] {
    autoOrdersArmed = 0;
    CallHook(h.clearConditionOrders);
  });
  std::string investor;
  CloseStep("trading session", [&] {
    if (g_TradeApi.GetInvestor) investor = GetTradeInvestorId();
    FinishOrderCalls();  // no call may be inside the library when it closes
    if (g_TradeApi.TradeFinalize) g_TradeApi.TradeFinalize();
  });
  CloseStep("contract table", [&] {
    CallHook(h.freeContractTable);
    TraderSeatMgr::GetInstance()->Clear();
  });
  CloseStep("trading panel keys", [&] {
    if (!investor.empty() && Panel7->Visible()) CallHook(h.saveTradePanel, investor.c_str());
  });
  CloseStep("ticker", [&] { FreeInfoLines(); });
  ReconnectTries = -1;
  CloseStep("request client", [] {
    // The market tables must not download through a client that is gone.
    if (GetNormalClnt()) RemoveRequestClientHooks();
    delete GetNormalClnt();
    SetNormalClnt(nullptr);
  });
  CloseStep("push client", [&] {
    if (GetRealDataClnt() && TradeLogHandle) CallHook(h.tradeLog, 3072, "1|0|");
    delete GetRealDataClnt();
    SetRealDataClnt(nullptr);
  });
  CloseStep("keyboard wizard", [&] { CallHook(h.deleteKeyboardWizard); });
  CloseStep("line tool box", [&] {
    if (LineToolBox) CallHook(h.closeLineToolBox);
    LineToolBox = nullptr;
  });
  // Before the set-up they hold the form's defaults, not the trader's: the stored ones stay.
  CloseStep("parameter keys", [&] {
    if (SetUpRun) WriteParameterKeys();
  });
  CloseStep("table definitions", [&] {
    CallHook(h.saveTableDefs);
    CallHook(h.saveOptionColumnDefs);
  });
  CloseStep("alerts", [&] { CallHook(h.closeAlerts); });
  if (PageContainer) {
    CloseStep("last page", [&] { WriteLastPage(); });
    CloseStep("page container", [&] {
      // Its own close auto-saves the page; a bare delete would drop the trader's changes.
      if (PageContainer->HandleAllocated()) SendMessageA(PageContainer->Handle(), WM_CLOSE, 0, 0);
      SetMainViewContainer(nullptr);
      delete PageContainer;
      PageContainer = nullptr;
      CallHook(h.closeDragOverlay);
    });
  }
  // The taskbar belongs to no window of this program: nothing to show again.
  CloseStep("hint handler", [] { Application->OnHint = nullptr; });
  CloseStep("registries", [&] {
    CalcCenter::GetInstance()->Clear();
    DataCenter::GetInstance()->Clear();
    CalcCenter::ReleaseInstance();
    DataCenter::ReleaseInstance();
    CallHook(h.releaseBlockTree);
  });
  CloseStep("market tables", [&] {
    delete HintTip;
    HintTip = nullptr;
    // The login steps own the loader they made; only one made elsewhere is the form's.
    if (quoteLogin_ && quoteLogin_->DataIO() == DataIO) quoteLogin_.reset();
    else delete DataIO;
    DataIO = nullptr;
    delete BlockGroup;
    BlockGroup = nullptr;
  });
  CloseStep("menu bar", [&] { MenuBar.Destroy(); });
  CloseStep("board buffer", [&] { CallHook(h.freeBoardTableBuffer); });
  CloseStep("socket window", [&] { CallHook(h.destroySockWindow); });
}
