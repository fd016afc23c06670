// The trading panel's settings: what the panel set-up takes from the trade system's
// Consign.ini, Trading.ini, usersetting.ini and the user's Consign.ini, and the per-account
// options loaded after each login from the account's own Consign.ini. GUI thread only.
#pragma once

#include <string>
#include <vector>

#include "client/trade/trading_params.h"

// The panel's own per-account options. The options the trading-parameters dialog edits are
// the shared TradingParams, loaded by the same account load.
struct TradePanelOptions {
  int HideTradePanel = 0;
  int PPercent = 500000;
  int PPercentWidth = 500000;
  int OrderTag = 10;
  char HedgeFlagChar = '1';  // hedge flag of new orders
};
TradePanelOptions& GetTradePanelOptions();

// The split ratios are kept where both list areas stay usable.
int ClampPPercent(int value);
int ClampPPercentWidth(int value);

// The offset box entries of an OffsetFlagList value: split at every comma, each entry cut to 8
// bytes without splitting a character.
std::vector<std::string> SplitOffsetFlagList(const char* value);

// The values the panel set-up reads, with the rules of each applied.
struct PanelSetupSettings {
  bool allowMarketPrice = true;
  bool showHighLowLimit = true;
  bool offsetListApplied = false;  // only while prices are not grabbed into a reset entry
  std::vector<std::string> offsetEntries;
  bool allowQueryMaxVolume = true;
  bool showTransfer = true;
  bool showStatistics = true;
  std::string bankSecuName;
  std::string bankNodeText;  // the text after the first blank of BankSecuName
  std::vector<std::string> userTreeNodes;  // first set-up only
  std::vector<std::string> queryTabs;      // first set-up only
  int queryIntervalMs = 10000;
  int noSK = 0;
  bool allowChangeFundPwd = false;
  bool onlySpeculation = false;
  bool deposit = false;
  bool closeProfit = false;
  bool tradingFee = false;
  bool showCloseYesday = false;
  bool queryClassification = false;
  bool ioFundPwd = false;
  int serverIndex = 0;    // within the server count given to the reader
  int securityType = 0;   // within the security types left by NoSK
  bool saveAccount = true;
  std::vector<std::string> accounts;
  std::string openAccountWeb;
  std::string tradeAD;
  int orderEntryMode = 0;
};

// Reads the set-up values for the trade system's short name. serverCount: the lines the trade
// library lists; firstSetup: the user's tree nodes and query tabs are read.
PanelSetupSettings ReadPanelSetupSettings(const char* shortName, int serverCount, bool firstSetup);

// The panel's state after a set-up: the login ended and its secrets wiped, the login page, the
// trade system's modes and offset entries, the order-entry mode, empty lists and no order task.
void ApplyPanelSetup(const PanelSetupSettings& settings, const char* shortName);

// What the set-up found beyond the settings, for the login page.
struct PanelSetupResult {
  std::vector<std::string> seatNames;  // the seat box; hidden when empty
  int selectedSeat = -1;               // the entry selected in it, -1 none
  bool bound = false;                  // logger and trade library bound; else nothing below
  std::vector<std::string> serverNames;
  std::string systemName;  // the trade system's full name
  bool showCfmmc = false;  // the library offers the margin-monitoring centre's login data
  PanelSetupSettings settings;
};

// The panel set-up without its windows: the trader seat chosen (its settings file copied over
// the trade system's Consign.ini, or that file deleted when the chosen seat is gone), the logger
// and the seat's trade library bound, the settings read and the panel's state reset. When a
// library cannot be bound the set-up stops and the state stays as it was.
PanelSetupResult RunPanelSetup();

// argument 0: the panel set-up; 1: the account load; anything else nothing.
void LoadTradePanelSettings(int argument);

// The account load after a login: TradePanelOptions and TradingParams from the account's
// Consign.ini, and the order entry and the lists reset to empty.
void LoadAccountOptions();
