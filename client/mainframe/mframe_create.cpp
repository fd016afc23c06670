// The main form's creation: what it prepares before the quote login, and the set-up that follows
// when the login lets the terminal go on (logged in or offline).
#include <cstdio>
#include <cstring>
#include <string>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/util_data.h"
#include "client/formula/index_store.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_frame.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/net/esock.h"
#include "client/net/real_data_clnt.h"
#include "client/market/calc_center.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trader_seats.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/window.h"

char TempFolder[241] = {};

namespace {

constexpr char kUserSettingIni[] = "..\\cfg\\usersetting.ini";

int ParameterInt(const char* key, int fallback) {
  return ConfigureMgr::GetInstance()->GetInt(4, "Parameter", key, fallback);
}

// Whether any monitor holds a corner or the centre of the rectangle.
bool OnSomeMonitor(int left, int top, int right, int bottom) {
  const POINT points[] = {{left, top}, {right - 1, top}, {left, bottom - 1}, {right - 1, bottom - 1},
                          {(left + right) / 2, (top + bottom) / 2}};
  for (POINT p : points)
    if (MonitorAt(p).found) return true;
  return false;
}

}  // namespace

void TMFrame::CreateUpToLogin() {
  MFrameHooks& h = Hooks();
  CallHook(h.installTradePanelProcs);

  char menu[50] = {};
  GetPrivateProfileStringA("TMenu", "MenuItem", "交易", menu, sizeof menu, kUserSettingIni);
  MenuItem142->SetCaption(menu[0] ? menu : "交易");

  CommonCalc = CalcCenter::GetInstance()->GetCalculator(0);
  QxIndexManager.Clear();
  QxIndexManager.Load();
  CallHook(h.loadPageIndex);

  char consign[300];
  std::snprintf(consign, sizeof consign, "%sConsign.ini", UserPath);
  const int height = static_cast<int>(GetPrivateProfileIntA("UI", "WndHeight", Splitter2->MinSize, consign));
  Panel7->SetHeight(height < Splitter2->MinSize ? Splitter2->MinSize : height);

  TraderSeatMgr::GetInstance()->Reload();
  CallHook(h.loadTradePanelSettings, 0);
  CallHook(h.captionPositionColumns);

  char temp[1024] = {};
  const DWORD length = GetTempPathA(sizeof temp, temp);
  TempFolder[0] = '\0';
  if (length > 0 && length <= 240) std::snprintf(TempFolder, sizeof TempFolder, "%s", temp);

  TitleText = ConfigureMgr::GetInstance()->GetString(7, "AppTitle", "Title1", "korlan");
  HDC dc = GetDC(Handle());
  HFONT font = CreateFontA(16, 0, 0, 0, 700, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "Tahoma");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32A(dc, TitleText.c_str(), static_cast<int>(TitleText.size()), &size);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(Handle(), dc);
  Panel5->SetWidth(size.cx + 51);

  CycleQuotes = false;
  MenuItem94->SetChecked(true);
  SetWindowState(wsMaximized);
  CallHook(h.loadTimerPeriods);
  CallHook(h.createKeyboardWizard);
  PageContainer = nullptr;

  switch (OnlineSrvMode) {
    case 3: N64->SetVisible(false); break;
    case 1: N64->SetCaption("在线支持(&Q)"); break;
    case 2: N64->SetCaption("Velmor论坛(&Q)"); break;
    default: N64->SetCaption("Lumora服务(&Q)"); break;
  }
  CallHook(h.showHelpItems);
  CreateSockWnd();
}

void TMFrame::SetUpAfterLogin() {
  SetUpRun = true;
  MFrameHooks& h = Hooks();
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  BlockGroup = new TBlockGroup();
  CallHook(h.buildTradeSystemMenu);
  CallHook(h.buildBlockMenu);
  for (int group : {0, 2, 3}) CallHook(h.showViewCommands, group, false);
  CallHook(h.rebuildPageMenus, -1);
  CallHook(h.installAppHooks);
  Timer1->SetEnabled(true);

  if (GetRealDataClnt()) {
    if (ConnectPushClient()) {
      ReconnectTries = 12;
      for (int m = 0; m < MarketCount; ++m)
        if (MarketTable[m]) MarketTable[m]->ClearDayData(0);
    } else {
      MessageBoxA(Handle(), "连接服务器失败，无法取得即时数据。  ", "网络错误", MB_ICONERROR | MB_TOPMOST);
    }
  }

  BuildStyleMenus();

  T1->SetChecked(ParameterInt("TickFirst", 1) != 0);
  MenuItem94->SetChecked(ParameterInt("TrendFirst", 1) != 0);
  N51->SetChecked(ParameterInt("ReportGridding", 0) != 0);
  MenuItem100->SetChecked(ParameterInt("ToolBar", 1) != 0);
  MenuItem103->SetChecked(ParameterInt("StatusBar", 1) != 0);
  N17->SetChecked(ParameterInt("AutoSavePage", 1) != 0);

  const bool tradeBound = g_TradeApi.TradeInitialize != nullptr;
  N37->SetVisible(tradeBound);
  if (MenuItem142->Count() <= 2 && !tradeBound) MenuItem142->SetVisible(false);
  N61->SetVisible(tradeBound);
  N37->SetChecked(tradeBound && ParameterInt("Directbysell", 1) == 0);
  ToolButton17->SetDown(N37->Checked());
  PostMessageA(Handle(), UM_OPEN_TRADE_PANEL, 0, 0);

  ToolBar1->SetVisible(MenuItem100->Checked());
  StatusBar->SetVisible(MenuItem103->Checked());

  Q1->SetChecked(ParameterInt("QuoteBoard", 0) != 0);
  const int columns = ParameterInt("QuoteCol", 2);
  DrawGrid1->SetColCount(columns < 1 ? 1 : columns);
  DrawGrid1->SetColor(static_cast<TColor>(ColorTable[16]));
  DrawGrid1->SetVisible(Q1->Checked());
  PanelQuickDeal->SetColor(static_cast<TColor>(SkinColors.ToolBarBottom));
  Splitter1->SetColor(static_cast<TColor>(SkinColors.Splitter));
  Splitter1->SetVisible(Q1->Checked());
  char block[512] = {};
  ConfigureMgr::CopyToBuffer(block, sizeof block, config->GetString(4, "Parameter", "QuoteBlock", "").c_str());
  QuoteStripBlock = block[0] ? TBlockGroup::FindBlockByName(block) : nullptr;
  QuoteStripBlockId = QuoteStripBlock ? QuoteStripBlock->blockId : -1;
  CallHook(h.measureQuoteStrip);
  CallHook(h.layoutQuoteStrip, 1);
  Splitter2->SetColor(static_cast<TColor>(SkinColors.Splitter));

  char caption[512] = {};
  ConfigureMgr::CopyToBuffer(caption, sizeof caption, config->GetString(7, "Parameter", "Caption", "").c_str());
  if (caption[0]) MenuBar.SetCaption(caption);

  for (TMenuItem* web : {N91, N92, N90, N93, N50, N25}) {
    web->SetCaption("");
    web->SetVisible(false);
  }
  CallHook(h.buildWebMenus);

  CreateMenuBarWindow();
  CallHook(h.createAlarm);

  // The messenger is a program of the installation; whether it starts is its own affair.
  char handle[24];
  std::snprintf(handle, sizeof handle, "%u", static_cast<unsigned>(reinterpret_cast<uintptr_t>(Handle())));
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessA("Tessival.dll", handle, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }

  char web[512] = {};
  GetPrivateProfileStringA("UserInfo", "UserWeb", "", web, sizeof web, kUserSettingIni);
  if (web[0]) {
    const auto opened = [](HINSTANCE r) { return reinterpret_cast<intptr_t>(r) > 32; };
    if (!opened(ShellExecuteA(Handle(), "open", "IEXPLORE.EXE", web, nullptr, SW_SHOWMINNOACTIVE)) &&
        !opened(ShellExecuteA(Handle(), "open", web, nullptr, nullptr, SW_SHOWMINNOACTIVE)))
      MessageBoxA(Handle(), "无法启动浏览器。  ", "错误", MB_ICONERROR | MB_TOPMOST);
  }

  const std::string pos = config->GetString(4, "Parameter", "WndPos", "");
  int state = 0, left = 0, top = 0, width = 0, height = 0;
  if (!pos.empty() && pos[0] != '1' && pos[0] != '2' &&
      std::sscanf(pos.c_str(), "%d,%d,%d,%d,%d", &state, &left, &top, &width, &height) == 5 &&
      width >= 250 && height >= 275 && OnSomeMonitor(left, top, left + width, top + height)) {
    Perform(WM_SYSCOMMAND, SC_RESTORE, 0);
    SetWindowState(wsNormal);
    SetBounds(left, top, width, height);
  }

  const int selectedRow = config->GetInt(6, "UI", "SelectedRowParam", 1);
  const int zoom = config->GetInt(6, "UI", "BSZoom2", 0);
  CallHook(h.setBoardDisplay, selectedRow, zoom, zoom > 0 ? 2.0 : 1.0);
  TestTool->SetVisible(config->GetInt(4, "Debug", "EnableTestTools", 0) != 0);
  if (OnlineSrvMode == 0) PostMessageA(Handle(), UM_MENUBAR_BUTTON, 0, 0);
}
