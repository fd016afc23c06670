// The main window's ways into trading: the trading-panel toggle, the outside order programs of
// the trade menu, the online-support command and two buttons of the trading login panel.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/pages/multi_view_main.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/login_page.h"
#include "client/controls/xp_list_view.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/program_start.h"
#include "platform/win32/window.h"

namespace {

constexpr char kTradingIni[] = "..\\CFG\\TRADING.INI";

void Error(HWND owner, const std::string& text) {
  MessageBoxA(owner, text.c_str(), "错误", MB_ICONERROR | MB_TOPMOST);
}

std::string ReadConsign(const char* key, int index, int size) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%d", key, index);
  std::string value(static_cast<size_t>(size), '\0');
  GetPrivateProfileStringA("CONSIGN", name, "", value.data(), static_cast<DWORD>(size), kTradingIni);
  value.resize(std::strlen(value.c_str()));
  return value;
}

}  // namespace

void SaveTradePanelGeometry(const char* investor) {
  TMFrame* f = MFrame;
  if (!f || !investor || !investor[0]) return;
  char own[300], shared[300], value[64];
  std::snprintf(own, sizeof own, "%s%s\\Consign.ini", UserPath, investor);
  std::snprintf(shared, sizeof shared, "%sConsign.ini", UserPath);
  if (f->Panel7->Align() == alBottom) {
    const int height = std::max(f->Panel7->Height(), f->Splitter2->MinSize);
    std::snprintf(value, sizeof value, "%i", height);
    WritePrivateProfileStringA("UI", "WndHeight", value, own);
    WritePrivateProfileStringA("UI", "WndHeight", value, shared);
  } else {
    std::snprintf(value, sizeof value, "%i,%i,%i,%i", f->Panel7->Left(), f->Panel7->Top(), f->Panel7->Width(),
                  f->Panel7->Height());
    WritePrivateProfileStringA("UI", "FloatPos", value, own);
  }
  WritePrivateProfileStringA("UI", "HideTradePanel", CallHook(Hooks().tradePanelFolded) ? "1" : "0", own);
  std::snprintf(value, sizeof value, "%i", f->TradePanelPercent);
  WritePrivateProfileStringA("UI", "PPercent", value, own);
  std::snprintf(value, sizeof value, "%i", f->TradePanelPercentWidth);
  WritePrivateProfileStringA("UI", "PPercentWidth", value, own);
  std::snprintf(value, sizeof value, "%i", static_cast<int>(f->XPListView1->Tag));
  WritePrivateProfileStringA("UI", "OrderTag", value, own);
}

void TMFrame::PlaceTradePanelDocked() {
  if (Panel7->Align() != alBottom) return;
  // Bottom-aligned controls stack by their bottom edges: the panel's edge just below the top of
  // the lowest bar it must stand on, the splitter's a pixel above the panel's, anything higher
  // above both.
  int floor = ClientHeight();
  for (TControl* bar : {static_cast<TControl*>(PanelQuickDeal), static_cast<TControl*>(PagePanel),
                        static_cast<TControl*>(StatusBar)}) {
    if (bar && bar->Visible() && bar->Align() == alBottom) floor = std::min(floor, bar->Top());
  }
  DisableAlign();
  Panel7->SetTop(floor + 2 - Panel7->Height());
  Splitter2->SetTop(floor + 1 - Splitter2->Height());
  EnableAlign();
}

void TMFrame::ToolButton17Click(TObject* Sender, const char* endedInvestor) {
  if (!g_TradeApi.TradeInitialize) {
    OrderProgram(0);
    if (ToolBar1->HandleAllocated()) InvalidateRect(ToolBar1->Handle(), nullptr, FALSE);
    return;
  }
  N37->SetChecked(!N37->Checked());
  ToolButton17->SetDown(N37->Checked());
  if (N37->Checked()) {
    Panel7->SetVisible(true);
    if (Panel7->Align() == alBottom) {
      Splitter2->SetVisible(true);
      PlaceTradePanelDocked();
    }
    // The panel shows its login page until a login, else the page it is on. Shown again it
    // leaves the keys where they were: laid out, its page would hand them to its own button.
    HWND keys = GetFocus();
    bool inPanel = false;
    for (HWND w = keys; w && !inPanel; w = (GetWindowLongPtrA(w, GWL_STYLE) & WS_CHILD) ? GetParent(w) : nullptr)
      inPanel = Panel7->HandleAllocated() && w == Panel7->Handle();
    ShowTradeLoginPage();
    if (keys && !inPanel && keys != GetFocus() && IsWindow(keys) && IsWindowVisible(keys)) ::SetFocus(keys);
    return;
  }
  char investor[17] = {};
  if (endedInvestor) {
    std::strncpy(investor, endedInvestor, 16);
  } else {
    std::strncpy(investor, GetTradeInvestorId().c_str(), 16);
  }
  if (investor[0] && Panel7->Visible()) SaveTradePanelGeometry(investor);
  Splitter2->SetVisible(false);
  Panel7->SetVisible(false);
  if (PageContainer && PageContainer->HandleAllocated()) ::SetFocus(PageContainer->Handle());
  CallHook(Hooks().updateQuoteSubscription, true);
}

void TMFrame::N37Click(TObject*) { ToolButton17Click(ToolButton17); }

void TMFrame::MenuItem142Click(TObject* Sender) {
  auto* item = dynamic_cast<TComponent*>(Sender);
  OrderProgram(item ? static_cast<int>(item->Tag) - 1 : 0);
}

void TMFrame::OrderProgram(int index) {
  if (index < 0) return;
  const std::string path = ReadConsign("Exe", index, 260);
  const std::string name = ReadConsign("Name", index, 64);
  if (path.empty()) return;
  std::string absolute = path;
  if (path[0] != '\\' && path[0] != '/') {
    char folder[260] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof folder, folder);
    absolute = n > 0 && n < sizeof folder ? std::string(folder) + "\\" + path : std::string();
  }
  if (absolute.empty() || absolute.size() >= 260) {
    Error(Handle(), "无法运行下单程序 " + name + " ，安装路径太深。  ");
    return;
  }
  // The program's own folder is its working folder; it gets no arguments.
  const size_t cut = absolute.find_last_of("\\/");
  const std::string folder = cut == std::string::npos ? std::string() : absolute.substr(0, cut + 1);
  if (!StartProgram(absolute.c_str(), {}, folder.c_str())) Error(Handle(), "无法运行下单程序 " + name + " 。  ");
}

void TMFrame::N64Click(TObject*) {
  switch (OnlineSrvMode) {
    case 0:
      if (GetConnectionState() != 0)
        StartProgram("..\\lumoraclient\\lumoraclient.exe",
                     {"-HIDE-" + std::string(QuoteUser, strnlen(QuoteUser, 15)), "1"}, "..\\lumoraclient\\");
      return;
    case 1: {
      char app[260] = {};
      ConfigureMgr::CopyToBuffer(app, sizeof app,
                                 ConfigureMgr::GetInstance()->GetString(7, "Parameter", "OnlineSrvApp", "..ruvoNetSrv.exe").c_str());
      if (!app[0]) {
        Error(Handle(), "未提供在线支持程序。  ");
      } else if (!StartProgram(app, {})) {
        Error(Handle(), "启动在线支持程序失败。  ");
      }
      return;
    }
    case 2:
      if (!StartProgram(".\\Yanvel.exe", {})) Error(Handle(), "Yanvel.exe文件未找到或损坏  ");
      return;
    default: return;
  }
}

void TMFrame::Label1Click(TObject*) {
  if (MessageBoxA(Handle(), "确认清空记录的所有Tavrik账号？", "提示", MB_YESNOCANCEL) != IDYES) return;
  char section[64] = {};
  if (g_TradeApi.GetShortNameOfTradeSystem) g_TradeApi.GetShortNameOfTradeSystem(section);
  section[sizeof section - 1] = 0;
  char file[300];
  std::snprintf(file, sizeof file, "%sConsign.ini", UserPath);
  const int count = static_cast<int>(GetPrivateProfileIntA(section, "AccountCount", -1, file));
  WritePrivateProfileStringA(section, "Account", nullptr, file);
  for (int i = 0; i < count; ++i) {
    char key[24];
    std::snprintf(key, sizeof key, "Account%d", i);
    WritePrivateProfileStringA(section, key, nullptr, file);
  }
  WritePrivateProfileStringA(section, "AccountCount", "0", file);
  CallHook(Hooks().clearAccountBox);
}

void TMFrame::XPButton28Click(TObject*) {
  char web[1024] = {};
  GetPrivateProfileStringA("OpenAccountOnNet", "web", "", web, sizeof web, "..\\cfg\\usersetting.ini");
  // Only a web page or a local file; nothing is said when it cannot be opened.
  OpenLinkOrDocument(web);
}
