/*
 * Reads the trading panel's settings from ini files and the ConfigureMgr store and puts them into
 * the shared panel state. RunPanelSetup picks the seat, binds the logger and trade library,
 * collects values with ReadPanelSetupSettings and hands them to ApplyPanelSetup, which ends any
 * login and empties the lists. LoadAccountOptions does the per-account part: it fills the options
 * from the investor's own file, copies some into the state and starts the entry and lists afresh.
 * It relies on the offset entries and entry mode that a set-up has left behind.
 */
#include "client/tradepanel/panel_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/logger_binding.h"
#include "client/foundation/util_data.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_binding.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trader_seats.h"
#include "client/tradepanel/contract_table.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_wording.h"
#include "platform/win32/profile.h"

namespace {

constexpr char kSystemFile[] = "..\\cfg\\Consign.ini";
constexpr char kUserSettingFile[] = "..\\cfg\\usersetting.ini";
constexpr ConfigFileKind kUserSetting = 7;
constexpr ConfigFileKind kTrading = 8;

// The cast back to int lets a default of -1 survive the unsigned result, which the AccountCount
// check depends on.
int ReadInt(const char* file, const char* section, const char* key, int def) {
  return static_cast<int>(GetPrivateProfileIntA(section, key, def, file));
}

// The size includes the terminator, so a longer value is cut: 50 leaves at most 49 bytes.
std::string ReadText(const char* file, const char* section, const char* key, const char* def,
                     size_t size) {
  std::vector<char> buffer(size, 0);
  GetPrivateProfileStringA(section, key, def, buffer.data(), static_cast<DWORD>(size), file);
  return buffer.data();
}

int StoreInt(ConfigFileKind kind, const char* section, const char* key, int def) {
  return ConfigureMgr::GetInstance()->GetInt(kind, section, key, def);
}

// Bytes of the GBK character that starts at p (a lead byte and its trail byte, or one byte).
size_t CharBytes(const char* p) {
  // A lead byte right before the terminator counts as one byte, so a cut-off character cannot
  // carry the walk past the end.
  return static_cast<unsigned char>(p[0]) >= 0x81 && p[1] != 0 ? 2 : 1;
}

// With limit 8, "a转今优先" takes 1 + 2 + 2 + 2 = 7 bytes; the next character would make 9, so the
// result is "a转今优".
std::string CutToBytes(const std::string& text, size_t limit) {
  size_t n = 0;
  while (n < text.size()) {
    size_t k = CharBytes(text.c_str() + n);
    if (n + k > limit) break;
    n += k;
  }
  return text.substr(0, n);
}

// A value out of range becomes 0 and not the nearest end: 5 with a count of 2 gives 0. With a
// count of 0 the result is 0 too.
int WithinRange(int value, int count) { return value >= 0 && value < count ? value : 0; }

}  // namespace

TradePanelOptions& GetTradePanelOptions() {
  static TradePanelOptions options;
  return options;
}

int ClampPPercent(int value) { return value < 293023 ? 293023 : value > 706977 ? 706977 : value; }
int ClampPPercentWidth(int value) { return value < 293023 ? 293023 : value > 465000 ? 465000 : value; }

// Empty parts are kept: "订立," gives two entries, the second empty, and an empty value gives one
// empty entry.
std::vector<std::string> SplitOffsetFlagList(const char* value) {
  std::vector<std::string> entries;
  const char* p = value;
  for (;;) {
    const char* comma = std::strchr(p, ',');
    std::string entry = comma ? std::string(p, comma) : std::string(p);
    entries.push_back(CutToBytes(entry, 8));  // the box keeps 9 bytes with the terminator
    if (comma == nullptr) break;
    p = comma + 1;
  }
  return entries;
}

// Changes no panel state; ApplyPanelSetup does that with the result. The offset list depends on
// the global GrapPriceMode at the time of the call.
PanelSetupSettings ReadPanelSetupSettings(const char* shortName, int serverCount, bool firstSetup) {
  PanelSetupSettings s;
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  s.allowMarketPrice = ReadInt(kSystemFile, "UI", "AllowMarketPrice", 1) != 0;
  s.showHighLowLimit = ReadInt(kSystemFile, "UI", "ShowHighLowLimit", 1) != 0;
  if (GrapPriceMode == 0) {
    s.offsetListApplied = true;
    s.offsetEntries = SplitOffsetFlagList(ReadText(kSystemFile, "UI", "OffsetFlagList", "订立,转让", 50).c_str());
  }
  s.allowQueryMaxVolume = StoreInt(kTrading, "Option", "AllowQuaryMaxVol", 1) != 0;
  s.showTransfer = ReadInt(kSystemFile, "UI", "ShowTransfer", 1) != 0;
  s.showStatistics = ReadInt(kSystemFile, "UI", "ShowStatistics", 1) != 0;
  s.bankSecuName = store->GetString(kTrading, "Option", "BankSecuName", "");
  const size_t blank = s.bankSecuName.find(' ');
  // "工商银行 银期转帐" gives "银期转帐"; a name without a blank is used whole.
  s.bankNodeText = blank == std::string::npos ? s.bankSecuName : s.bankSecuName.substr(blank + 1);

  if (firstSetup) {
    // The numbering must have no gap: with treeItem1, treeItem2 and treeItem4 the loop ends at 3
    // and the last is not read.
    for (int i = 1;; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "treeItem%d", i);
      std::string value = ReadText(kUserSettingFile, "treeView", key, "", 128);
      if (value.empty()) break;
      // The caption is the part before the first colon; a value without one is all caption.
      s.userTreeNodes.push_back(value.substr(0, value.find(':')));
    }
    for (int i = 1;; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "Item%d", i);
      std::string value = ReadText(kUserSettingFile, "chaxun", key, "", 128);
      if (value.empty()) {
        // Gaps are allowed up to Item6; from Item7 on the first empty one ends the list. With
        // Item2, Item5 and Item8 set, the first two are taken and the loop ends at 7.
        if (i <= 6) continue;
        break;
      }
      s.queryTabs.push_back(value);
    }
  }

  // The file holds seconds: 3 becomes 3000.
  s.queryIntervalMs = ReadInt(kSystemFile, "UI", "QueryInterval", 10) * 1000;
  s.noSK = ReadInt(kSystemFile, "UI", "NoSK", 0);
  s.allowChangeFundPwd = ReadInt(kUserSettingFile, "Parameter", "AllowChangeFundPwd", 0) != 0;
  s.onlySpeculation = StoreInt(kUserSetting, "Trade", "OnlySpeculation", 0) != 0;
  s.deposit = StoreInt(kUserSetting, "Trade", "Deposit", 0) != 0;
  s.closeProfit = StoreInt(kUserSetting, "Trade", "CloseProfit", 0) != 0;
  s.tradingFee = StoreInt(kUserSetting, "Trade", "TradingFee", 0) != 0;
  s.showCloseYesday = StoreInt(kTrading, "Option", "ShowCloseYesday", 0) != 0;
  s.queryClassification = StoreInt(kTrading, "Option", "Queryclassification", 0) != 0;
  s.ioFundPwd = StoreInt(kTrading, "Option", "IOfundpwd", 0) != 0;

  // No separator is added, so UserPath has to end with one.
  const std::string user = std::string(UserPath) + "Consign.ini";
  const char* section = shortName ? shortName : "";
  s.serverIndex = WithinRange(ReadInt(user.c_str(), section, "server", 0), serverCount);
  const int securityTypes = s.noSK == 1 ? 1 : 2;  // NoSK 1 removes the dynamic password
  // NoSK 2 only moves the default to 1, and a saved SecType still wins. With NoSK 1 the count is
  // 1, so a saved 1 falls back to 0.
  s.securityType = WithinRange(ReadInt(user.c_str(), "UI", "SecType", s.noSK == 2 ? 1 : 0), securityTypes);
  s.saveAccount = ReadInt(user.c_str(), section, "SaveAccount", 1) != 0;
  // -1 stands for a missing key, and then the single Account value is used. An AccountCount of 0
  // is a real answer: no accounts, even if Account is set.
  const int accountCount = ReadInt(user.c_str(), section, "AccountCount", -1);
  if (accountCount == -1) {
    std::string account = ReadText(user.c_str(), section, "Account", "", 256);
    if (!account.empty()) s.accounts.push_back(account);
  }
  for (int i = 0; i < accountCount; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Account%d", i);
    std::string account = ReadText(user.c_str(), section, key, "", 256);
    // Empty numbers are skipped without ending the list: an empty Account0 followed by
    // Account1=8001 gives one account.
    if (!account.empty()) s.accounts.push_back(account);
  }

  s.openAccountWeb = ReadText(kUserSettingFile, "OpenAccountOnNet", "web", "", 1024);
  s.tradeAD = ReadText(kUserSettingFile, "UserInfo", "TradeAD", "", 256);
  s.orderEntryMode = OrderEntryModeOfSimpleUI(ReadInt(kSystemFile, "Script", "SimpleUI", 1));
  return s;
}

// Resets the shared state for the login page. The seat index is left alone, and so are the offset
// entries when the settings carry no list.
void ApplyPanelSetup(const PanelSetupSettings& s, const char* shortName) {
  TradePanelState& state = GetTradePanelState();
  // The set-up ends any trading login.
  ReleaseLoginSecrets();
  state.tradingLocked = false;
  state.tradingReady = false;
  state.autoRelogin = false;
  state.page = kPageLogin;
  state.markers.connectionState = 0;
  // RunPanelSetup counts as the first set-up only while this is 1, so later ones skip the tree
  // nodes and query tabs.
  state.settingsOnce = 2;

  std::snprintf(TradeSystemShortName, sizeof TradeSystemShortName, "%.8s", shortName ? shortName : "");
  // This and the two flags below are set here but not cleared: after FORLINK, a set-up for another
  // system leaves ForlinkMode true.
  if (std::strcmp(TradeSystemShortName, "FORLINK") == 0) ForlinkMode = true;
  if (std::strcmp(TradeSystemShortName, "RADIZ") == 0) RadizMode = true;
  if (s.offsetListApplied) {
    state.offsetEntries = s.offsetEntries;
    for (const std::string& e : s.offsetEntries)
      if (e == "转昨" || e == "平昨") HasYesterdayOffset = true;
  }
  state.queryIntervalMs = s.queryIntervalMs;
  SetOrderEntryMode(s.orderEntryMode);

  GetOrderTaskRunner().Clear();
  TradeLists& lists = GetTradeLists();
  lists.orders.Clear();
  lists.trades.Clear();
  ReleaseAllStops();
  lists.positions.Clear();
  // The entry takes this account's options and forgets the last session's contract and price.
  ResetOrderEntryAfterLogin();
}

PanelSetupResult RunPanelSetup() {
  PanelSetupResult r;
  TradePanelState& state = GetTradePanelState();
  TraderSeatMgr* seats = TraderSeatMgr::GetInstance();
  r.seatNames = seats->GetSeatNames();
  if (!r.seatNames.empty()) {
    state.seatIndex = seats->GetSelectedSeat();
    // Covers both no selection and an index beyond the present seats; selectedSeat then stays -1.
    if (state.seatIndex < 0 || state.seatIndex >= static_cast<int>(r.seatNames.size())) {
      seats->DeleteConsignFile();
    } else {
      r.selectedSeat = state.seatIndex;
      seats->SelectSeat(state.seatIndex);
    }
  }
  // The logger comes first, and if it fails the trade library is not tried. The return comes
  // before any setting is read or applied.
  if (!LoadLoggerDll() || !LoadTraderDll(state.seatIndex)) return r;  // the loader has told the user
  r.bound = true;

  // The library's functions are checked for null before use; without GetServerCount the list of
  // servers stays empty.
  const int count = g_TradeApi.GetServerCount ? g_TradeApi.GetServerCount() : 0;
  for (int i = 0; i < count && g_TradeApi.GetServerName; ++i) {
    char name[256] = {};
    g_TradeApi.GetServerName(i, name, sizeof name);
    name[sizeof name - 1] = 0;
    // The first empty name ends the list, so serverNames may be shorter than the count. Its size
    // is what limits the saved server index below.
    if (name[0] == 0) break;
    r.serverNames.push_back(name);
  }
  char shortName[9] = {};
  GetTradeSystemShortName(shortName);
  // settingsOnce has to be read before ApplyPanelSetup sets it to 2, or the first set-up would not
  // be recognised.
  r.settings = ReadPanelSetupSettings(shortName, static_cast<int>(r.serverNames.size()), state.settingsOnce == 1);
  ApplyPanelSetup(r.settings, shortName);
  if (g_TradeApi.GetNameOfTradeSystem) {
    char name[256] = {};
    g_TradeApi.GetNameOfTradeSystem(name);
    name[sizeof name - 1] = 0;
    r.systemName = name;
  }
  r.showCfmmc = g_TradeApi.QueryCFMMC != nullptr;
  return r;
}

void LoadTradePanelSettings(int argument) {
  if (argument == 0) RunPanelSetup();
  else if (argument == 1) LoadAccountOptions();
}

// Options are loaded first, then copied into the state, and the entry is reset last, once the new
// values are in place.
void LoadAccountOptions() {
  const std::string file = InvestorFile("Consign.ini");
  const char* f = file.c_str();
  TradePanelOptions& o = GetTradePanelOptions();
  // The account's file wins, then the trade system's file, then 0.
  o.HideTradePanel = ReadInt(f, "UI", "HideTradePanel", ReadInt(kSystemFile, "UI", "HideTradePanel", 0));
  // Text that is no number is read as 0 and so ends at the lower bound, 293023.
  o.PPercent = ClampPPercent(std::atoi(ReadText(f, "UI", "PPercent", "500000", 32).c_str()));
  // The default of 500000 lies above this ratio's upper bound, so a missing key gives 465000.
  o.PPercentWidth = ClampPPercentWidth(std::atoi(ReadText(f, "UI", "PPercentWidth", "500000", 32).c_str()));
  o.OrderTag = ReadInt(f, "UI", "OrderTag", 10);
  // Not read from the file: whatever hedge flag the last session chose goes back to '1'.
  o.HedgeFlagChar = '1';
  LoadTradingParams();
  TradingParams& p = GetTradingParams();
  p.Left = p.Left != 0;

  TradePanelState& state = GetTradePanelState();
  state.entryCollapsed = o.HideTradePanel;
  state.pPercent = o.PPercent;
  state.pPercentWidth = o.PPercentWidth;
  FreeContractTable();
  // The word is mapped before the search because lists may name opening differently: among 开仓, 平今
  // and 平昨 on FORLINK the match is index 0. Without a match the selection is -1.
  state.offsetSelection = FindOffsetItem(state.offsetEntries, MapOffsetWord("订立"));
  state.stdPriceKind = state.kbdPriceKind = p.DefaultPrice;
  state.markers.refreshChain = 0;
  state.markers.ordersIncomplete = 0;
  state.markers.tradesIncomplete = 0;
  state.markers.positionsIncomplete = 0;
  // The quick layout has a fixed filter of 10; the other modes use the account's OrderTag.
  state.ordersFilter = OrderEntryMode == kEntryQuick ? 10 : o.OrderTag;
  SetOrderEntryMode(OrderEntryMode);
  // The notice page as a login finds it, whatever the last session left on it.
  TradePanelSurface& surface = GetTradePanelSurface();
  surface.ClearNotice();
  surface.SetNoticeButtons("确认", "退出");

  TradeLists& lists = GetTradeLists();
  lists.orders.Clear();
  lists.trades.Clear();
  ReleaseAllStops();
  lists.positions.Clear();
  // The entry takes this account's options and forgets the last session's contract and price.
  ResetOrderEntryAfterLogin();
}
