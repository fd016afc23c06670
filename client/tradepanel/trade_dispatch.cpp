#include "client/tradepanel/trade_dispatch.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <utility>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe_messages.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/tradepanel/account_report.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/contract_table.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/query_page.h"
#include "client/tradepanel/trade_queries.h"
#include "client/tradepanel/trade_results_internal.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"

using namespace trade_results;

namespace {

TradePanelSurface g_silent;
TradePanelSurface* g_surface = &g_silent;

// Results that came while a handler ran or while the login call was out.
std::deque<std::pair<WPARAM, LPARAM>> g_held;
bool g_inHandler = false;

// Kinds whose lParam is a number, never a block.
bool CarriesNumber(int kind, bool failed, WPARAM wParam) {
  switch (kind) {
    case 2: case 3: case 30: return true;
    case 14: case 39: case 40: return !failed;
    case 22: return (wParam >> 16) == 1;  // a fill the terminal built from an order update
    default: return false;
  }
}

// Kind 2: the link state.
void OnConnectionState(LPARAM lParam) {
  TradePanelState& st = GetTradePanelState();
  st.markers.refreshChain = 0;
  if (!IsLoggedInPage(st.page)) return;
  const int state = static_cast<int>(lParam);
  const bool reestablished = st.markers.connectionState < 0 && state > 0;
  st.markers.connectionState = state;
  GetTradePanelSurface().ShowLinkState(state < 0);
  // Back online: the reload is not held back by the last manual query.
  if (reestablished) {
    ClearManualQueryTime();
    XPButton4Click(false);
  }
  if (state != -1) return;
  // The warning comes at most once a calendar day.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const unsigned today = now.wYear * 10000u + now.wMonth * 100u + now.wDay;
  const std::string ini = AccountConsign();
  const unsigned stored = GetPrivateProfileIntA("Config", "lndw", 0, ini.c_str());
  if (stored >= today) return;
  char text[16];
  std::snprintf(text, sizeof text, "%u%02u%02u", now.wYear, now.wMonth, now.wDay);
  WritePrivateProfileStringA("Config", "lndw", text, ini.c_str());
  MessageBoxA(GetTradePanelSurface().MainWindow(),
              "与交易服务器的网络连接已断开，正在重新连接。网络断开期间，止损止盈、条件单等功能将不可用。  \n\n"
              "要提高网络的可靠性，登录交易时应选择与您网络类型对应的交易站点，即电信用户登录电信站点、\n"
              "联通用户登录联通站点。交易期间，请勿运行占用网络带宽大的程序。\n\n本信息每日仅提示一次。",
              "警告", MB_TOPMOST | MB_ICONWARNING);
}

// Kind 30: the end of the trading day logs in again; market open, close and a login elsewhere.
void OnMarketState(LPARAM lParam) {
  TradePanelState& st = GetTradePanelState();
  TradeLogBook& log = GetTradeLogBook();
  if (lParam == 0) {
    if (!IsLoggedInPage(st.page)) return;
    log.TradeLog(kLogSessionEvents, "0|");
    char user[16] = {}, password[48] = {};
    if (g_TradeApi.GetInvestor) g_TradeApi.GetInvestor(nullptr, user, password);
    CloseTradingLogin();
    TradePanelSurface& s = GetTradePanelSurface();
    s.SetUpPanel();
    s.FillLoginBoxes(user, password);
    std::memset(password, 0, sizeof password);
    s.ShowTradePanel();
    LoginForm form = s.CurrentLoginForm();
    // Nobody is there to read the drawn code: the relogin answers it itself.
    if (form.securityType == 0) form.securityText = VerifyCode;
    GetTradePanelState().autoRelogin = true;
    XPButton5Click(form);
    return;
  }
  const int event = static_cast<int>(lParam & 0xFFFF);
  const int exchangeIndex = static_cast<int>((lParam >> 16) & 0xFFFF);
  char exchange[32] = {};
  char text[64];
  switch (event) {
    case 1:
      if (!g_TradeApi.GetExchangeID) return;
      g_TradeApi.GetExchangeID(exchangeIndex, exchange);
      std::snprintf(text, sizeof text, "1|%s", exchange);
      log.TradeLog(kLogSessionEvents, text);
      SendOpenTriggerOrders(exchange);
      OnMarketOpen(exchange);
      break;
    case 2:
      if (g_TradeApi.GetExchangeID) g_TradeApi.GetExchangeID(exchangeIndex, exchange);
      std::snprintf(text, sizeof text, "2|%s", exchange);
      log.TradeLog(kLogSessionEvents, text);
      break;
    case 3:
      MessageBoxA(GetTradePanelSurface().MainWindow(), "您的账号可能在其他地方登录。", "登录断线",
                  MB_TOPMOST | MB_ICONWARNING);
      break;
    default:
      break;
  }
}

void Dispatch(WPARAM wParam, LPARAM lParam) {
  const int kind = static_cast<int>(wParam & 0xFFFF);
  const bool failed = (wParam >> 16) != 0;
  // Every block is given back when its handling ends, whatever the kind.
  ResultBlock block(CarriesNumber(kind, failed, wParam) ? 0 : lParam);
  Result r{kind, failed, lParam, block};
  switch (kind) {
    case 2: OnConnectionState(lParam); break;
    case 3: {
      const int index = static_cast<int>((wParam >> 16) & 0xFFFF);
      const int count = g_TradeApi.GetServerCount ? g_TradeApi.GetServerCount() : 0;
      if (index < count) GetTradePanelSurface().SelectServer(index);
      break;
    }
    case 4:
      // While the account report is open its statements go to it.
      if (AccountReportTakesStatement(failed, block)) break;
      if (GetTradePanelState().page == kPageQuery) OnQueryPageStatement(failed, block);
      else OnSettlementInfo(r);
      break;
    case 6: OnOrderRefused(r); break;
    case 7: OnCancelRefused(r); break;
    case 10: OnFunds(r); break;
    case 15: OnMaxVolume(r); break;
    case 16: OnSinglePosition(r); break;
    case 21: OnOrderUpdate(r); break;
    case 22:
      if ((wParam >> 16) == 0) OnFillResult(r);
      break;
    case 5: OnSettlementConfirm(r); break;
    case 8: OnContract(r); break;
    case 9: OnLogin(r); break;
    case 11: case 17: OnPositionList(r); break;
    case 12: OnTradeList(r); break;
    case 13: OnOrderList(r); break;
    case 23: OnBankList(r); break;
    case 28: OnBrokerNotice(r); break;
    case 29:
      if (!block.Empty())
        MessageBoxA(GetTradePanelSurface().MainWindow(), block.Text(), "交易系统提示",
                    MB_TOPMOST | MB_ICONINFORMATION);
      break;
    case 30: OnMarketState(lParam); break;
    case 36: OnWithdrawalLimit(r); break;
    case 37: OnBankAccount(r); break;
    case 14: OnPasswordChanged(r); break;
    case 39: OnFundsTransferPasswordChanged(r); break;
    case 24: OnBankBalance(r); break;
    case 25: OnTransferRecords(r); break;
    case 26: case 27: OnTransferDone(r); break;
    case 35: OnCfmmcLogin(r); break;
    case 38: OnBankAccountUpdate(r); break;
    case 40: OnFundsPasswordChecked(r); break;
    case 41:
      if (!block.Empty()) TradeSystemFlag = static_cast<uint8_t>(block.Text()[0]);
      break;
    default:
      // Kinds without a handler here, known or not: the block goes back all the same, so the
      // library's pool never runs dry.
      break;
  }
}

}  // namespace

// ---- The surface's defaults -----------------------------------------------------------------

void TradePanelSurface::PostResult(WPARAM wParam, LPARAM lParam) {
  if (HWND w = MainWindow()) PostMessageA(w, UM_TRADE_RESULT, wParam, lParam);
}

void TradePanelSurface::PostTradeUpdate() {
  if (HWND w = MainWindow()) PostMessageA(w, UM_TRADE_UPDATE, 0, 0);
}

void TradePanelSurface::SetStatus(const char* text, uint32_t color, int points) {
  (void)points;
  statusText = text ? text : "";
  statusColor = color;
}

bool TradePanelSurface::LoadNoticeFile(const char* path) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(f);
  SetNoticeText(text);
  return true;
}

void TradePanelSurface::FillLoginBoxes(const char* account, const char* password) {
  LoginForm& form = LastLoginForm();
  form.account = account ? account : "";
  form.password = password ? password : "";
}

LoginForm TradePanelSurface::CurrentLoginForm() { return LastLoginForm(); }

void TradePanelSurface::AfterLoginQueries(bool autoRelogin) {
  // Without the checklist page the automatic orders arm as its confirmation would.
  if (!autoRelogin && HasPendingAutoOrders()) {
    GetTradePanelState().page = kPageChecklist;
    LayOut();
    return;
  }
  TradePanelState& st = GetTradePanelState();
  st.autoRelogin = false;
  st.page = kPageTrading;
  st.tradingReady = true;
  SendOpenTriggerOrders(nullptr);
  LayOut();
  PostTradeUpdate();
}

namespace {

// A refused refresh: its loading page ends the login, any other page but its own shows a box.
void RefreshRefused(const char* format, int32_t rc, int loadingPage, int listPage, const char* caption) {
  char text[64];
  std::snprintf(text, sizeof text, format, rc);
  TradePanelState& st = GetTradePanelState();
  st.markers.refreshChain = 0;
  if (st.page == loadingPage) {
    EndLoginWithText(text);
  } else if (st.page != listPage) {
    MessageBoxA(GetTradePanelSurface().MainWindow(), text, caption, MB_TOPMOST | MB_ICONERROR);
    GetTradePanelFocus().RefocusOrderEntry();
  }
}

}  // namespace

bool PositionsByVariety = true;

void TradePanelSurface::RefreshOrders() {
  TradePanelState& st = GetTradePanelState();
  st.markers.ordersIncomplete = 0;
  GetTradeLists().orders.Clear();
  const int wait = st.page <= 10 ? 1 : 0;
  const int32_t rc = g_TradeApi.QueryOrder ? g_TradeApi.QueryOrder(wait) : -1;
  if (rc != 0) return RefreshRefused("查询当日委托失败 (%i) ", rc, kPageLoadOrders, 13, "提示");
  if (st.page == kPageLoadOrders) SetStatus("正在查询当日委托...", kBlue, 9);
}

void TradePanelSurface::RefreshTrades() {
  TradePanelState& st = GetTradePanelState();
  st.markers.tradesIncomplete = 0;
  GetTradeLists().trades.Clear();
  const int wait = st.page <= 10 ? 1 : 0;
  const int32_t rc = g_TradeApi.QueryTrade ? g_TradeApi.QueryTrade(nullptr, nullptr, wait) : -1;
  if (rc != 0) {
    // Off the login's steps the trade pane tells the refusal too.
    if (st.page != kPageLoadTrades) {
      char text[64];
      std::snprintf(text, sizeof text, "查询当日成交失败 (%i) ", rc);
      SetTradeNotice(text, kRed);
    }
    return RefreshRefused("查询当日成交失败 (%i) ", rc, kPageLoadTrades, 14, "错误");
  }
  if (st.page == kPageLoadTrades) SetStatus("正在查询当日成交...", kBlue, 9);
  else SetTradeNotice("正在查询当日成交...", kBlue);
}

void TradePanelSurface::RefreshPositions() {
  TradePanelState& st = GetTradePanelState();
  st.markers.positionsIncomplete = 0;
  ReleaseAllStops();
  GetTradeLists().positions.Clear();
  const int wait = st.page <= 10 ? 1 : 0;
  int32_t rc = -1;
  if (PositionsByVariety) {
    if (g_TradeApi.QueryInvestorPosition) rc = g_TradeApi.QueryInvestorPosition(wait);
  } else if (g_TradeApi.QueryInvestorPositionDetail) {
    rc = g_TradeApi.QueryInvestorPositionDetail();
  }
  if (rc != 0) return RefreshRefused("查询持仓失败 (%i) ", rc, kPageLoadPositions, 15, "提示");
  if (st.page == kPageLoadPositions) SetStatus("正在查询持仓...", kBlue, 9);
}

TradePanelSurface& GetTradePanelSurface() { return *g_surface; }
void SetTradePanelSurface(TradePanelSurface* surface) { g_surface = surface ? surface : &g_silent; }

// ---- Blocks -----------------------------------------------------------------------------------

void ResultBlock::GiveBack() {
  if (block_ && g_TradeApi.TraderDllFree) g_TradeApi.TraderDllFree(block_);
  block_ = nullptr;
}

void* ResultBlock::Release() {
  void* b = block_;
  block_ = nullptr;
  return b;
}

const char* trade_results::Result::FailureText() const {
  return block.Empty() ? "系统内存不足。  " : block.Text();
}

// ---- The dispatcher ---------------------------------------------------------------------------

void OnTradeEvent(WPARAM wParam, LPARAM lParam) {
  if (!g_TradeApi.GetTraderDllVersion) return;
  if (g_inHandler || LoginCallPending()) {
    g_held.emplace_back(wParam, lParam);
    return;
  }
  g_inHandler = true;
  Dispatch(wParam, lParam);
  // What came meanwhile, in its order; a login started by a handler holds the rest again.
  while (!g_held.empty() && !LoginCallPending()) {
    auto [w, l] = g_held.front();
    g_held.pop_front();
    Dispatch(w, l);
  }
  g_inHandler = false;
}

int HeldTradeResults() { return static_cast<int>(g_held.size()); }

void DrainHeldTradeResults() {
  if (g_inHandler || g_held.empty()) return;
  auto [w, l] = g_held.front();
  g_held.pop_front();
  OnTradeEvent(w, l);
}

// ---- Ending the login -------------------------------------------------------------------------

void CloseTradingLogin() {
  TradePanelState& st = GetTradePanelState();
  // The title loses the customer's name; no condition order outlives the session.
  GetTradePanelSurface().SetAppTitle(
      ConfigureMgr::GetInstance()->GetString(7, "AppTitle", "Title", "Korlan").c_str());
  st.page = kPageLogin;
  st.tradingReady = false;
  st.autoRelogin = false;
  GetConditionOrders().Clear();
  if (g_TradeApi.TradeFinalize) g_TradeApi.TradeFinalize();
  FreeContractTable();
  GetTradePanelSurface().ClearContractBoxes();
  GetTradeLogBook().CloseTradeLog();
  GetTradePanelSurface().PostTradeUpdate();
}

void EndLoginWithText(const char* text) {
  CloseTradingLogin();
  TradePanelSurface& s = GetTradePanelSurface();
  s.SetUpPanel();
  s.EnableLoginControls(true);
  s.SetStatus(text, kRed, 11);
  s.LayOut();
}

void TradePanelSurface::SetUpPanel() { LoadTradePanelSettings(0); }
