// The investor's day file of numbered trade events, written through the logger library: its
// life (open, close, purge), the two writes, and the dumps of settings that the log carries.
// The main form holds one book and forwards its members of the same names. GUI thread only.
#pragma once

#include <cstdint>

#include "client/market/market_types.h"

// Event codes of the trade log.
enum TradeLogEvent : int {
  kLogRemark = 0,
  kLogDiskSpace = 3001,
  kLogVersion = 3002,
  kLogQuoteSnapshot = 3003,
  kLogOrderSettings = 3004,
  kLogOpenTriggerDump = 3005,
  kLogStopDump = 3006,
  kLogConditionDump = 3007,
  kLogOpenTriggerOrders = 3008,
  kLogStops = 3009,
  kLogConditionOrders = 3010,
  kLogOrderSent = 3011,
  kLogOrderResult = 3012,
  kLogCancelRequest = 3013,
  kLogCancelFailure = 3014,
  kLogOrderTasks = 3015,
  kLogSessionEvents = 3016,
  kLogAutoStopDump = 3018,
  kLogPushLink = 3072,
};

class TradeLogBook {
 public:
  // Closes an open log; creates the investor's folder and its tradelog folder; opens
  // "<user folder><investor>\tradelog\<date>.phl". False, after an error box, on failure; an
  // investor text that cannot name a folder fails the same way.
  bool OpenTradeLog(const char* investorId, int date);
  void CloseTradeLog();
  // One event; the library is called also while no log is open (handle 0).
  int TradeLog(int code, const char* text);
  // One two-part event.
  int TradeLogs(int code, const char* text, const char* data);
  // Deletes the bound investor's day files whose date plus 30 days lies before tradingDate.
  void PurgeTradeLogs(int tradingDate);
  // Event 3001: the megabytes free on the user folder's file system; nothing when the query fails.
  void LogDiskSpace();
  // Event 3002: the terminal's version.
  void LogVersion();
  // What a successful trade login writes: purge, reopen under the trading date and, when that
  // worked, the push-link state, disk space, version and the three session markers.
  void OnTradeLogin(bool pushLinkConnected);
  // Event 3003 before an automatic action: the quote of the real-time record and the instrument's
  // 15 recent prices (five last, five bid, five ask, each newest first).
  void LogQuoteSnapshot(const char* code, const REALDATA& quote, const int32_t recent[15]);
  // Event 3004: the order settings.
  void LogOrderSettings();
  // Event 3018 for one variety and side ('2' buy, '3' sell).
  void LogAutoStopSetting(const char* varietyKey, char side, const uint32_t values[3]);
  // Event 3018 for every variety key of the contract table, then the closing empty event.
  void LogAutoStopSettings();

  int GetHandle() const { return handle_; }

 private:
  int handle_ = 0;
};

TradeLogBook& GetTradeLogBook();

// The number yyyymmdd of a date advanced by days calendar days (invalid fields are taken as
// they come: month 0 counts as January, day 0 as the 1st).
int AddDaysToDateNumber(int date, int days);
