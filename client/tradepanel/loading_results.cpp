// The results of the login and of the account load that follows it: login completed, the system
// notice, the statement and its confirmation, the contracts, the day's orders, trades and
// positions, the banks and the withdrawal limit that ends the loading.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/market/market_data.h"
#include "client/net/real_data_clnt.h"
#include "client/trade/condition_orders.h"
#include "client/trade/fill_handling.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/contract_table.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/position_grouping.h"
#include "client/tradepanel/trade_results.h"
#include "client/tradepanel/trade_results_internal.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"

namespace trade_results {

namespace {

std::vector<orvo::TradeApiContract> g_rawContracts;
// "Contract.dat" of the account folder while a contract list arrives, and its records so far.
HANDLE g_contractFile = INVALID_HANDLE_VALUE;
int g_contractCount = 0;

std::string ContractFilePath() { return InvestorFile("Contract.dat"); }

void CloseContractFile(bool remove) {
  if (g_contractFile != INVALID_HANDLE_VALUE) CloseHandle(g_contractFile);
  g_contractFile = INVALID_HANDLE_VALUE;
  if (remove) DeleteFileA(ContractFilePath().c_str());
}

// The table read back from the file at the end of the list; the text that ends the login when
// it cannot be, empty when it was.
std::string ReadContractFile(std::vector<CContractInfo>* rows) {
  const std::string path = ContractFilePath();
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileA(path.c_str());
    return "读取临时文件失败。";
  }
  auto fail = [&](const char* text) {
    CloseHandle(file);
    DeleteFileA(path.c_str());
    return std::string(text);
  };
  const uint64_t expected = static_cast<uint64_t>(g_contractCount) * sizeof(CContractInfo);
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  if ((static_cast<uint64_t>(high) << 32 | low) != expected) return fail("写入临时文件失败。");
  try {
    rows->assign(static_cast<size_t>(g_contractCount), CContractInfo{});
  } catch (const std::bad_alloc&) {
    rows->clear();
    return fail("内存不足。");
  }
  for (CContractInfo& row : *rows) {
    DWORD read = 0;
    if (!ReadFile(file, &row, sizeof row, &read, nullptr) || read != sizeof row) return fail("读取临时文件失败。");
  }
  CloseHandle(file);
  DeleteFileA(path.c_str());
  return "";
}

TradePanelSurface& Surface() { return GetTradePanelSurface(); }
TradePanelState& State() { return GetTradePanelState(); }

void Status(const char* text, uint32_t color = kRed, int points = 11) {
  Surface().SetStatus(text, color, points);
}

// Ends the login with the result's text, or fallback when the result has none; the block goes
// back first.
void EndLogin(Result& r, const char* fallback) {
  const std::string text = r.block.Empty() ? fallback : r.block.Text();
  r.block.GiveBack();
  EndLoginWithText(text.c_str());
}

// Keeps a day file to one trading day: a file whose [General] Date is another day is deleted
// and restarted with the trade date.
void KeepDayFile(const char* name, const char* tradeDate) {
  const std::string path = InvestorFile(name);
  if (path.empty()) return;
  char date[16] = {};
  GetPrivateProfileStringA("General", "Date", "", date, sizeof date, path.c_str());
  if (std::strncmp(date, tradeDate, 8) == 0 && std::strlen(date) >= 8) return;
  DeleteFileA(path.c_str());
  WritePrivateProfileStringA("General", "Date", tradeDate, path.c_str());
}

void CopyCut(char* dest, size_t size, const char* source, size_t sourceSize) {
  const size_t n = strnlen(source, std::min(size - 1, sourceSize));
  std::memcpy(dest, source, n);
  std::memset(dest + n, 0, size - n);
}

// The pages of the function tree that show the order, trade and position lists by themselves.
constexpr int kPageOrders = 13, kPageTrades = 14, kPagePositions = 15;

// A failed list query: on its loading page the login ends; elsewhere a box tells, unless the
// page of that list is shown (it tells there itself), and the order entry takes the focus back.
void ListFailure(Result& r, int loadingPage, int listPage, const char* loginFallback,
                 const char* otherFallback) {
  State().markers.refreshChain = 0;
  if (State().page == loadingPage) {
    EndLogin(r, loginFallback);
    return;
  }
  const std::string text = r.block.Empty() ? otherFallback : r.block.Text();
  r.block.GiveBack();
  // What the list showed before stays, and the list notice says it is not fresh.
  KeepListAfterFailure(r.kind, text.c_str());
  if (State().page == listPage) return;
  TellFromHandler(text.c_str(), "提示", MB_TOPMOST | MB_ICONERROR, [] { GetTradePanelFocus().RefocusOrderEntry(); });
}

// "查询<the trade system's volume word>失败，系统内存不足."
std::string VolumeQueryFailure() {
  char caption[16];
  return std::string("查询") + VolumeCaption(caption) + "失败，系统内存不足.";
}

}  // namespace

LoginForm& LastLoginForm() {
  static LoginForm form;
  return form;
}

std::string AccountConsign() { return InvestorFile("Consign.ini"); }

bool IsLibraryFile(const char* path) {
  if (!path || !*path) return false;
  const std::string folder = InvestorFolder();
  if (folder.empty()) return false;
  const std::string p = path;
  if (p.size() <= folder.size()) return false;
  for (size_t i = 0; i < folder.size(); ++i) {
    char a = p[i] == '/' ? '\\' : p[i], b = folder[i] == '/' ? '\\' : folder[i];
    if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
      return false;
  }
  // No way back out of the folder below it.
  const std::string rest = p.substr(folder.size());
  if (rest.find("..") != std::string::npos || rest.find(':') != std::string::npos) return false;
  return rest.back() != '\\' && rest.back() != '/';
}

void StartSupportClient(const char* userId) {
  // The user id goes as one argument of its own: a program name and an argument list, never a
  // spliced text (an id that could add words is not passed at all).
  if (!IsSafeAccountText(userId) || std::strpbrk(userId, " \t\"\\")) return;
  const std::vector<std::string> args = {"..\\lumoraclient\\lumoraclient.exe",
                                         std::string("-HIDE-") + userId, "2"};
  std::string line;
  for (const std::string& a : args) line += (line.empty() ? "" : " ") + a;
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                     "..\\lumoraclient\\", &si, &pi)) {
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
}

// ---- 9: login completed -----------------------------------------------------------------------

void OnLogin(Result& r) {
  if (r.failed || r.block.Empty()) {
    EndLogin(r, "查询投资者信息失败。");
    return;
  }
  char name[64] = {}, user[16] = {};
  if (g_TradeApi.GetInvestor) g_TradeApi.GetInvestor(name, user, nullptr);
  StartSupportClient(user);
  Surface().ShowInvestor(name, user);
  LoadOptionShortcuts();
  const std::string title = ConfigureMgr::GetInstance()->GetString(7, "AppTitle", "Title", "Korlan");
  Surface().SetAppTitle((title + " " + name).c_str());

  const int tradeDate = GetTradeDateNumber();
  char dateText[16];
  std::snprintf(dateText, sizeof dateText, "%08d", tradeDate);
  TradeLogBook& log = GetTradeLogBook();
  log.PurgeTradeLogs(tradeDate);
  if (!log.OpenTradeLog(user, tradeDate)) return;  // its own box told; the page stays
  log.TradeLog(kLogPushLink, GetRealDataClnt() ? "1|1|" : "1|0|");
  log.LogDiskSpace();
  KeepDayFile("ordrtime.ini", dateText);
  KeepDayFile("scriptorder.ini", dateText);
  if (g_TradeApi.QueryCFMMC && GetPrivateProfileIntA("UI", "CFMMC", 1, "..\\cfg\\Consign.ini") != 0) {
    const std::string ini = AccountConsign();
    char last[16] = {};
    GetPrivateProfileStringA("Config", "LASTCFMMC", "", last, sizeof last, ini.c_str());
    if (std::strcmp(last, dateText) != 0) {
      WritePrivateProfileStringA("Config", "LASTCFMMC", dateText, ini.c_str());
      g_TradeApi.QueryCFMMC();
    }
  }
  log.LogVersion();
  State().tradingReady = false;
  log.TradeLog(kLogOpenTriggerOrders, "3|");
  log.TradeLog(kLogStops, "3|");
  log.TradeLog(kLogConditionOrders, "3|");

  LoadTradePanelSettings(1);
  LoadQuickPanelSettings();
  State().page = kPageLoginNotice;
  Surface().LayOut();
  const int flags = LoginFlagsOf(r.block.Text());
  State().markers.loginFlags = flags;
  const char* notice = r.block.As<orvo::TradeApiLogin>()->loginInfoPath;
  char path[sizeof(orvo::TradeApiLogin::loginInfoPath) + 1] = {};
  CopyCut(path, sizeof path, notice, sizeof(orvo::TradeApiLogin::loginInfoPath));
  if (IsLibraryFile(path) && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
    Surface().ClearNotice();
    if (Surface().LoadNoticeFile(path)) DeleteFileA(path);
  }
  r.block.GiveBack();
  const int low = flags & 0xFFFF, high = flags >> 16;
  if (State().autoRelogin ||
      (GetTradeSystemShortName(nullptr) == 0 && (low == 0 || high != 0)))
    XPButton19Click();
}

// ---- 28: the system notice --------------------------------------------------------------------

void OnBrokerNotice(Result& r) {
  const char* file = ".\\BrokerNote.txt";
  TradePanelSurface& s = Surface();
  if (r.failed || GetFileAttributesA(file) == INVALID_FILE_ATTRIBUTES) {
    r.block.GiveBack();
    State().page = kPageSystemNotice;
    XPButton19Click();
    return;
  }
  s.ClearNotice();
  s.SetNoticeMode(true, 0);
  if (!s.LoadNoticeFile(file)) {
    r.block.GiveBack();
    State().page = kPageSystemNotice;
    XPButton19Click();
    return;
  }
  r.block.GiveBack();
  State().page = kPageSystemNotice;
  s.LayOut();
  if (State().autoRelogin) XPButton19Click();
}

// ---- 4 and 5: the statement and its confirmation ------------------------------------------------

void OnSettlementInfo(Result& r) {
  if (State().page != kPageLogin) return;  // the query page's statement is not asked for here
  TradePanelSurface& s = Surface();
  if (!r.failed && !r.block.Empty() && IsLibraryFile(r.block.Text())) {
    const std::string path = r.block.Text();
    State().page = kPageStatement;
    s.LayOut();
    s.ClearNotice();
    s.SetNoticeMode(false, 12);
    if (s.LoadNoticeFile(path.c_str())) DeleteFileA(path.c_str());
    return;
  }
  // The loading goes on as if the statement had been confirmed.
  Status(r.failed && !r.block.Empty() ? r.block.Text() : "查询结算单失败，系统内存不足。");
  r.block.GiveBack();
  s.PostResult(5, 0);
}

void OnSettlementConfirm(Result& r) {
  if (r.failed) {
    EndLogin(r, "确认结算单失败，系统内存不足。");
    return;
  }
  FreeContractTable();
  Surface().ClearContractBoxes();
  g_rawContracts.clear();
  CloseContractFile(true);
  const int32_t rc = g_TradeApi.QueryContract ? g_TradeApi.QueryContract() : -1;
  if (rc != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "查询商品失败 (%i) ", rc);
    EndLoginWithText(text);
    return;
  }
  Status("更新商品列表...", kBlue, 9);
  State().page = kPageLogin;
  Surface().LayOut();
  Surface().ClearNotice();
}

// ---- 8: contracts -----------------------------------------------------------------------------

void OnContract(Result& r) {
  if (r.failed) {
    g_rawContracts.clear();
    CloseContractFile(true);
    EndLogin(r, "查询商品失败，系统内存不足。");
    GetTradeLogBook().LogAutoStopSettings();
    return;
  }
  if (g_contractFile == INVALID_HANDLE_VALUE) {
    g_contractCount = 0;
    g_contractFile = CreateFileA(ContractFilePath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (g_contractFile == INVALID_HANDLE_VALUE) {
      g_rawContracts.clear();
      r.block.GiveBack();
      EndLoginWithText("查询商品失败，临时文件写入失败。");
      return;
    }
  }
  if (!r.block.Empty()) {
    const auto& c = *r.block.As<orvo::TradeApiContract>();
    bool written = true;
    if (c.reserved96 != 0) {
      g_rawContracts.push_back(c);
      CContractInfo row;
      if (ContractRowOf(c, &row)) {
        DWORD done = 0;
        written = WriteFile(g_contractFile, &row, sizeof row, &done, nullptr) && done == sizeof row;
        if (written) ++g_contractCount;
      }
    }
    r.block.GiveBack();
    char text[64];
    std::snprintf(text, sizeof text, "更新商品列表...%i", g_contractCount);
    if (written)
      Status(text, kBlue, 9);
    else
      Status("写入临时文件失败。");
    return;
  }
  // The list is complete.
  ContractRecords() = std::move(g_rawContracts);
  g_rawContracts.clear();
  CloseContractFile(false);
  if (g_contractCount < 1) {
    DeleteFileA(ContractFilePath().c_str());
    EndLoginWithText("没有可以交易的商品。");
    return;
  }
  std::vector<CContractInfo> rows;
  const std::string failure = ReadContractFile(&rows);
  g_contractCount = 0;
  if (!failure.empty()) {
    EndLoginWithText(failure.c_str());
    GetTradeLogBook().LogAutoStopSettings();
    return;
  }
  InstallContractRows(std::move(rows));
  const int tradeDate = GetTradeDateNumber();
  LoadOpenTriggerOrders();
  LoadConditionOrders(tradeDate);
  State().page = kPageLoadOrders;
  Surface().LayOut();
  if (ConfigureMgr::GetInstance()->GetInt(8, "Option", "Queryclassification", 0) != 0) {
    PositionsByVariety = true;
    CheckPositionsByVariety();
  }
  Surface().RefreshOrders();
}

// ---- 13, 12, 11 and 17: the day's lists ---------------------------------------------------------

void OnOrderList(Result& r) {
  TradePanelState& st = State();
  if (r.failed) {
    ListFailure(r, kPageLoadOrders, kPageOrders, "查询当日委托失败，系统内存不足。", "查询当日委托失败，系统内存不足。");
    return;
  }
  EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
  if (!r.block.Empty()) {
    CKorlanOrderField order{};
    if (TradeSystemPostsTerminalLayouts(TradeSystemShortName))
      std::memcpy(&order, r.block.Text(), sizeof order);
    else
      ConvertApiOrder(*r.block.As<orvo::TradeApiOrder>(), &order);
    r.block.GiveBack();
    if (!order.insertTime[0]) ReadOrderTime(order.orderNo, order.insertTime);
    // One order is one record, whichever of its list record and its reports came first.
    if (MergeListedOrder(order)) return;
    if (orders.Add(order) < 0) {
      st.markers.ordersIncomplete = 1;
      if (st.page == kPageLoadOrders) Status("内存不足，部分委托未能保存，程序可能无法正常运行。");
    } else if (st.page == kPageLoadOrders) {
      char text[64];
      std::snprintf(text, sizeof text, "正在查询当日委托...%i", orders.GetCount());
      Status(text, kBlue, 9);
    }
    return;
  }
  ListRefreshed(13);
  if (st.markers.ordersIncomplete) GetTradeLogBook().TradeLog(kLogRemark, "2|内存不足，部分委托未能保存");
  SortOrderList();
  RecalcFrozenVolumes();
  LoadOpenTriggerOrders();
  OnOrderRadioClick();
  if (st.page == kPageLoadOrders) {
    st.page = kPageLoadTrades;
    Surface().LayOut();
    Surface().RefreshTrades();
  } else if (st.markers.refreshChain == 1) {
    Surface().RefreshTrades();
  }
  Surface().PostTradeUpdate();
}

void OnTradeList(Result& r) {
  TradePanelState& st = State();
  if (r.failed) {
    const std::string fallback = VolumeQueryFailure();
    if (st.page != kPageLoadTrades) SetTradeNotice(r.block.Empty() ? fallback.c_str() : r.block.Text(), kRed);
    ListFailure(r, kPageLoadTrades, kPageTrades, "查询当日成交失败，系统内存不足。", fallback.c_str());
    return;
  }
  EArray<Trade_Lite>& trades = GetTradeLists().trades;
  if (!r.block.Empty()) {
    Trade_Lite trade = TradeOfBlock(r.block);
    r.block.GiveBack();
    if (!trade.sysOrderNo[0]) LookupOrderById(trade.orderNo, trade.sysOrderNo);
    trade.offsetFlag = NormalisedTradeOffset(trade.code, trade.offsetFlag);
    if (trades.Add(trade) < 0) {
      st.markers.tradesIncomplete = 1;
      if (st.page == kPageLoadTrades) Status("内存不足，部分成交未能保存，程序可能无法正常运行。");
      SetTradeNotice("内存不足，部分成交未能保存，程序可能无法正常运行。", kRed);
    } else if (st.page == kPageLoadTrades) {
      char text[64];
      std::snprintf(text, sizeof text, "正在查询当日成交...%i", trades.GetCount());
      Status(text, kBlue, 9);
    }
    return;
  }
  ListRefreshed(12);
  if (st.markers.tradesIncomplete) GetTradeLogBook().TradeLog(kLogRemark, "2|内存不足，部分成交未能保存");
  else SetTradeNotice("", 0);
  std::stable_sort(trades.GetData(), trades.GetData() + trades.GetCount(),
                   [](const Trade_Lite& a, const Trade_Lite& b) { return CompareTradeTime(a, b) < 0; });
  OnTradeRadioClick();
  if (st.page == kPageLoadTrades) {
    st.page = kPageLoadPositions;
    Surface().LayOut();
    Surface().RefreshPositions();
  } else if (st.markers.refreshChain == 1) {
    Surface().RefreshPositions();
  }
}

void OnPositionList(Result& r) {
  TradePanelState& st = State();
  if (r.failed) {
    const std::string fallback = VolumeQueryFailure();
    ListFailure(r, kPageLoadPositions, kPagePositions, fallback.c_str(), fallback.c_str());
    return;
  }
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  if (!r.block.Empty()) {
    const orvo::TradeApiPosition p = *r.block.As<orvo::TradeApiPosition>();
    r.block.GiveBack();
    if (p.volume < 1) return;
    bool split = false;
    bool stored;
    if (r.kind == 17) {
      InvestorPosition_Lite position(p);
      if (std::strncmp(TradeSystemShortName, "QENT", 4) == 0) position.margin = p.margin;
      stored = positions.Add(position) >= 0;
    } else {
      stored = AppendListedPosition(p, &split);
    }
    if (!stored) {
      st.markers.positionsIncomplete = 1;
      if (st.page == kPageLoadPositions && split) {
        char caption[16], text[96];
        std::snprintf(text, sizeof text, "内存不足，部分%s未能保存，程序可能无法正常运行。", VolumeCaption(caption));
        Status(text);
      } else if (st.page == kPageLoadPositions) {
        Status("内存不足，部分持仓未能保存，程序可能无法正常运行。");
      }
    }
    return;
  }
  ListRefreshed(r.kind);
  bool marginsKnown = true;
  for (int i = 0; i < positions.GetCount(); ++i) marginsKnown &= positions.GetData()[i].margin != orvo::kMarginUnknown;
  NoteMarginsKnown(marginsKnown);
  if (st.markers.positionsIncomplete) GetTradeLogBook().TradeLog(kLogRemark, "2|内存不足，部分持仓未能保存");
  SortPositions();
  RecalcFrozenVolumes();
  LoadStopOrders(GetTradeDateNumber(), true);
  XPPushRadioButton1Click();
  if (g_UpdateQuoteSubscription) g_UpdateQuoteSubscription();
  // The detail list ends the position step of the loading as the plain list does; without it
  // a login whose positions come by detail would never get past this page.
  if (st.page == kPageLoadPositions) StartBankLoading();
  st.markers.refreshChain = 0;
  Surface().PostTradeUpdate();
  if (st.markers.rearmAfterReload && ShowsAccountLists(st.page) && st.markers.connectionState >= 0) {
    st.markers.rearmAfterReload = false;
    Surface().AfterLoginQueries(false);
  }
}

// ---- 36: the withdrawal limit (the banks are bank_results.cpp's) -----------------------------

void OnWithdrawalLimit(Result& r) {
  TradePanelState& st = State();
  st.markers.withdrawalFloor = 0;
  if (!r.failed && !r.block.Empty()) {
    int32_t floor = 0;
    std::memcpy(&floor, r.block.Text(), sizeof floor);
    st.markers.withdrawalFloor = floor;
  }
  r.block.GiveBack();
  if (st.page != kPageLoadPositions) return;  // a limit asked for by the bank page
  // The relogin after a session end arms at once, unless the trader had not confirmed the
  // checklist when the session ended.
  const bool unattended = st.autoRelogin && !st.checklistOwed;
  st.checklistOwed = false;
  Surface().AfterLoginQueries(unattended);
}

}  // namespace trade_results
