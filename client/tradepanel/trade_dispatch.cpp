#include "client/tradepanel/trade_dispatch.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/system_messages.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_calls.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/fill_handling.h"
#include "client/trade/stop_orders.h"
#include "client/tradepanel/account_report.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/trade_results.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/contract_table.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/order_place.h"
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

// The handlers' boxes, shown after their handler in their order, one at a time.
struct ToldBox {
  HWND owner;
  std::string text, caption;
  UINT flags;
  std::function<void()> after;
};
std::deque<ToldBox> g_told;
bool g_telling = false;

void ShowToldBoxes() {
  if (g_telling) return;  // the box open now shows the next when it closes
  g_telling = true;
  while (!g_told.empty()) {
    ToldBox box = std::move(g_told.front());
    g_told.pop_front();
    MessageBoxA(box.owner, box.text.c_str(), box.caption.c_str(), box.flags);
    if (box.after) box.after();
  }
  g_telling = false;
}

// Kinds whose lParam is a number, never a block.
bool CarriesNumber(int kind, bool failed, WPARAM wParam) {
  switch (kind) {
    case 2: case 3: case 30: return true;
    case 14: case 39: case 40: return !failed;
    case 22: return (wParam >> 16) == 1;  // a fill the terminal built from an order update
    default: return false;
  }
}

constexpr char kLinkLostWarning[] =
    "与交易服务器的网络连接已断开，正在重新连接。网络断开期间，止损止盈、条件单等功能将不可用。  \n\n"
    "要提高网络的可靠性，登录交易时应选择与您网络类型对应的交易站点，即电信用户登录电信站点、\n"
    "联通用户登录联通站点。交易期间，请勿运行占用网络带宽大的程序。\n\n本信息每日仅提示一次。";

// A lost link is told as it comes: the strip, the log's event and the day's warning, also while
// its result waits behind an order call or a box (boxNow: the warning stands over that box).
void TellLinkLost(int state, bool boxNow) {
  TradePanelState& st = GetTradePanelState();
  const bool lost = st.markers.connectionState >= 0;
  st.markers.connectionState = state;
  GetTradePanelSurface().ShowLinkState(true);
  if (lost) {
    char text[32];
    std::snprintf(text, sizeof text, "3|%i", state);
    GetTradeLogBook().TradeLog(kLogSessionEvents, text);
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
  if (boxNow) MessageBoxA(GetTradePanelSurface().MainWindow(), kLinkLostWarning, "警告", MB_TOPMOST | MB_ICONWARNING);
  else TellFromHandler(kLinkLostWarning, "警告", MB_TOPMOST | MB_ICONWARNING);
}

// Kind 2: the link state. Negative: lost (the router has disarmed the automatic orders);
// positive after a loss: back with the same session. Told on every page of a session: the
// post-login sequence and the checklist stand on the same link.
void OnConnectionState(LPARAM lParam) {
  TradePanelState& st = GetTradePanelState();
  st.markers.refreshChain = 0;
  if (!InSession(st)) return;
  const int state = static_cast<int>(lParam);
  if (state < 0) return TellLinkLost(state, false);
  const bool reestablished = st.markers.connectionState < 0 && state > 0;
  st.markers.connectionState = state;
  GetTradePanelSurface().ShowLinkState(false);
  if (!reestablished) return;
  GetTradeLogBook().TradeLog(kLogSessionEvents, "4|");
  // Back online: the reload is not held back by the last manual query, and it runs the whole
  // chain; the automatic orders are armed again through the checklist once it is complete.
  // The loading of a login that is still under way goes on by itself.
  if (!ShowsAccountLists(st.page)) return;
  ClearManualQueryTime();
  st.markers.rearmAfterReload = true;
  st.markers.refreshChain = 1;
  XPButton4Click(false);
}

// Kind 30: the end of the trading day logs in again; market open, close and a login elsewhere.
void OnMarketState(LPARAM lParam) {
  TradePanelState& st = GetTradePanelState();
  TradeLogBook& log = GetTradeLogBook();
  if (lParam == 0) {
    if (!InSession(st)) return;
    log.TradeLog(kLogSessionEvents, "0|");
    // A login still on its way has nothing to log in again to: it ends and says why.
    if (!ShowsAccountLists(st.page)) {
      EndLoginWithText("交易服务器已结束本次会话，请重新登录。");
      return;
    }
    const bool checklistOwed = st.page == kPageChecklist || st.checklistOwed;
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
    GetTradePanelState().checklistOwed = checklistOwed;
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
      TellFromHandler("您的账号可能在其他地方登录。", "登录断线", MB_TOPMOST | MB_ICONWARNING);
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
        TellFromHandler(block.Text(), "交易系统提示", MB_TOPMOST | MB_ICONINFORMATION);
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

void TradePanelSurface::SetListNotice(const char* text, uint32_t color) { SetListsNotice(text, color); }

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
  autoOrdersArmed = 1;
  SendOpenTriggerOrders(nullptr);
  LayOut();
  PostTradeUpdate();
}

namespace {

// The login's own steps ask with the wait flag; the checklist's lists are loaded already.
bool IsLoadingStep(int page) { return page <= 10 && page != kPageChecklist; }

// A refused refresh: its loading page ends the login, any other page but its own shows a box.
void RefreshRefused(const char* format, int32_t rc, int loadingPage, int listPage, const char* caption) {
  char text[64];
  std::snprintf(text, sizeof text, format, rc);
  TradePanelState& st = GetTradePanelState();
  st.markers.refreshChain = 0;
  if (st.page == loadingPage) {
    EndLoginWithText(text);
    return;
  }
  KeepListAfterFailure(listPage == 13 ? 13 : listPage == 14 ? 12 : 11, text);
  if (st.page != listPage) {
    TellFromHandler(text, caption, MB_TOPMOST | MB_ICONERROR, [] { GetTradePanelFocus().RefocusOrderEntry(); });
  }
}

}  // namespace

bool PositionsByVariety = true;

namespace {

// What each list showed when its query went out: a failed query gives it back, marked stale,
// instead of leaving the list empty.
std::vector<CKorlanOrderField> g_keptOrders;
std::vector<Trade_Lite> g_keptTrades;
std::vector<InvestorPosition_Lite> g_keptPositions;
bool g_ordersKept = false, g_tradesKept = false, g_positionsKept = false;
bool g_staleNotice = false;  // the list notice tells of a failed query
std::string g_staleText;     // what it told, shown again once an order call's wait is over
bool g_marginsUnknown = false;  // the last position list holds margins the server did not give
constexpr char kMarginsUnknownText[] = "部分持仓的保证金未能查到，显示为“未知”，请稍后刷新持仓。";

// What the list notice says when nothing is going on: a stale list first, then unknown margins.
const char* StandingNotice() {
  return g_staleNotice ? g_staleText.c_str() : g_marginsUnknown ? kMarginsUnknownText : "";
}

template <typename T>
void Keep(const EArray<T>& list, std::vector<T>* kept, bool* flag) {
  kept->assign(list.GetData(), list.GetData() + list.GetCount());
  *flag = true;
}

bool SameText(const char* a, const char* b, size_t n) { return std::strncmp(a, b, n) == 0; }

}  // namespace

void trade_results::RestoreKeptList(int kind) {
  TradeLists& lists = GetTradeLists();
  if (kind == 13 && g_ordersKept) {
    // Updates merged while the query was out stay; the kept orders they do not hold come back.
    for (const CKorlanOrderField& o : g_keptOrders) {
      bool present = false;
      for (int i = 0; i < lists.orders.GetCount() && !present; ++i)
        present = SameText(lists.orders.GetData()[i].orderNo, o.orderNo, sizeof o.orderNo);
      if (!present) lists.orders.Add(o);
    }
    SortOrderList();
    RecalcFrozenVolumes();
    OnOrderRadioClick();
  } else if (kind == 12 && g_tradesKept) {
    for (const Trade_Lite& t : g_keptTrades) {
      bool present = false;
      for (int i = 0; i < lists.trades.GetCount() && !present; ++i)
        present = SameText(lists.trades.GetData()[i].tradeNo, t.tradeNo, sizeof t.tradeNo);
      if (!present) lists.trades.Add(t);
    }
    OnTradeRadioClick();
  } else if ((kind == 11 || kind == 17) && g_positionsKept) {
    ReleaseAllStops();
    lists.positions.Clear();
    for (InvestorPosition_Lite p : g_keptPositions) {
      p.stops = nullptr;  // released with the list; read again from the stop files below
      lists.positions.Add(p);
    }
    SortPositions();
    RecalcFrozenVolumes();
    LoadStopOrders(GetTradeDateNumber(), true);
    XPPushRadioButton1Click();
  }
  DropKeptList(kind);
}

std::string trade_results::StaleListText(int kind, const char* failure) {
  const char* what = kind == 13 ? "当日委托" : kind == 12 ? "当日成交" : "持仓";
  std::string text = std::string("查询") + what + "失败：" + (failure ? failure : "");
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text + "  列表仍是查询前的内容，可能已过时。";
}

void trade_results::KeepListAfterFailure(int kind, const char* failure) {
  RestoreKeptList(kind);
  // The trade list's notice tells its own failures already.
  if (kind == 12 || !ShowsAccountLists(GetTradePanelState().page)) return;
  g_staleText = StaleListText(kind, failure);
  GetTradePanelSurface().SetListNotice(g_staleText.c_str(), kRed);
  g_staleNotice = true;
}

void trade_results::DropKeptList(int kind) {
  if (kind == 13) g_ordersKept = false, g_keptOrders.clear();
  if (kind == 12) g_tradesKept = false, g_keptTrades.clear();
  if (kind == 11 || kind == 17) g_positionsKept = false, g_keptPositions.clear();
}

void trade_results::ListRefreshed(int kind) {
  DropKeptList(kind);
  if (!g_staleNotice) return;
  g_staleNotice = false;
  GetTradePanelSurface().SetListNotice(StandingNotice(), kRed);
}

void trade_results::NoteMarginsKnown(bool known) {
  if (g_marginsUnknown == !known) return;
  g_marginsUnknown = !known;
  if (!g_staleNotice) GetTradePanelSurface().SetListNotice(StandingNotice(), kRed);
}

void TradePanelSurface::RefreshOrders() {
  TradePanelState& st = GetTradePanelState();
  st.markers.ordersIncomplete = 0;
  if (ShowsAccountLists(st.page) && !g_ordersKept) Keep(GetTradeLists().orders, &g_keptOrders, &g_ordersKept);
  GetTradeLists().orders.Clear();
  const int wait = IsLoadingStep(st.page) ? 1 : 0;
  const int32_t rc = g_TradeApi.QueryOrder ? g_TradeApi.QueryOrder(wait) : -1;
  if (rc != 0) return RefreshRefused("查询当日委托失败 (%i) ", rc, kPageLoadOrders, 13, "提示");
  if (st.page == kPageLoadOrders) SetStatus("正在查询当日委托...", kBlue, 9);
}

void TradePanelSurface::RefreshTrades() {
  TradePanelState& st = GetTradePanelState();
  st.markers.tradesIncomplete = 0;
  if (ShowsAccountLists(st.page) && !g_tradesKept) Keep(GetTradeLists().trades, &g_keptTrades, &g_tradesKept);
  GetTradeLists().trades.Clear();
  const int wait = IsLoadingStep(st.page) ? 1 : 0;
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
  if (ShowsAccountLists(st.page) && !g_positionsKept)
    Keep(GetTradeLists().positions, &g_keptPositions, &g_positionsKept);
  ReleaseAllStops();
  GetTradeLists().positions.Clear();
  const int wait = IsLoadingStep(st.page) ? 1 : 0;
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
  // No automatic order fires over a lost link or after the library ended the session, even
  // while this result waits behind another.
  const int kind = static_cast<int>(wParam & 0xFFFF);
  if ((kind == orvo::TRD_CONNECTION_STATE && static_cast<int>(lParam) < 0) ||
      (kind == orvo::TRD_MARKET_STATE && (wParam >> 16) == 0 && lParam == orvo::kSessionEnded))
    autoOrdersArmed = 0;
  // While an order call is out its order's updates wait, as they did behind the blocking call:
  // the code that sent it learns the order number first.
  if (g_inHandler || LoginCallPending() || OrderCallsPending()) {
    g_held.emplace_back(wParam, lParam);
    // A lost link is told at once, though its handling waits its turn: an order call out to a
    // frozen server waits for the library's deadline, and the box its answer opens stands as
    // long as the trader leaves it.
    if (kind == orvo::TRD_CONNECTION_STATE && static_cast<int>(lParam) < 0 && InSession(GetTradePanelState()))
      TellLinkLost(static_cast<int>(lParam), true);
    return;
  }
  g_inHandler = true;
  Dispatch(wParam, lParam);
  // What came meanwhile, in its order; a login or an order call started by a handler holds the
  // rest again.
  while (!g_held.empty() && !LoginCallPending() && !OrderCallsPending()) {
    auto [w, l] = g_held.front();
    g_held.pop_front();
    Dispatch(w, l);
  }
  g_inHandler = false;
  ShowToldBoxes();
}

void TellFromHandler(const char* text, const char* caption, UINT flags, std::function<void()> after) {
  g_told.push_back({GetTradePanelSurface().MainWindow(), text, caption, flags, std::move(after)});
  if (!g_inHandler) ShowToldBoxes();
}

int HeldTradeResults() { return static_cast<int>(g_held.size()); }

namespace {

// The panel tells while an order call waits for the server; the results held meanwhile follow.
const bool g_orderCallsTold = [] {
  SetOrderCallsListener([](OrderCallsState state) {
    static bool told = false;
    if (state == OrderCallsState::kBusy) {
      GetTradePanelSurface().SetListNotice(kOrderCallWaitingText, kBlue);
      told = true;
      return;
    }
    // The wait is over once the call returned, before any box its result opens. A list still
    // stale is told again: the wait's notice stood in its place.
    if (told) GetTradePanelSurface().SetListNotice(StandingNotice(), kRed);
    told = false;
    // The held results follow the sender's own handling of its result.
    if (state == OrderCallsState::kReturned) return;
    while (!g_inHandler && !g_held.empty() && !LoginCallPending() && !OrderCallsPending()) DrainHeldTradeResults();
  });
  return true;
}();

}  // namespace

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
  st.sessionOpen = false;
  st.checklistOwed = false;
  ForgetVolumeQueries();
  // The ended session's link state goes with it: the strip no longer tells of a dead link.
  st.markers.connectionState = 0;
  st.markers.rearmAfterReload = false;
  GetTradePanelSurface().ShowLinkState(false);
  GetConditionOrders().Clear();
  // An order call still out ends (and is handled) before the library closes.
  FinishOrderCalls();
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
