// The investor's trading parameters: the account's Consign.ini [Script], [Config] and [UI], the
// seat's shared ..\cfg\Consign.ini as default layer of three keys and home of SimpleUI, and the
// per-variety defaults of the contract table. Loaded once per login; GUI thread only.
#pragma once

#include <cstdint>
#include <string>

#include "client/trade/trade_records.h"

struct TradingParams {
  // [UI]
  int Left = 0;
  int LayOut1 = 0;
  int LayOut2 = 1;
  // [Script], the floating window's keys defaulting to the shared file
  bool FloatUI = false;
  bool FloatUIAutoHide = true;
  bool QuickDeal = true;
  int Alpha = 0;
  // [Config]
  bool ExpressOrder = false;
  int HedgeFlag = 0;
  // [Script]
  bool DirectCancelOrder = true;
  bool ClickOrderToClose = true;
  bool FastClosePosition = false;
  bool ResetUI = true;
  bool ResetToNow = false;
  bool ResetToOpen = true;
  bool UseLastClose = false;
  bool SyncContract = true;
  int DefaultPrice = 0;
  bool RefreshPrice = false;
  int AutoAdjustPrice = 0;
  int AutoLockSystem = 0;
  bool AutoCancleOrder = false;
  int OrderColor = 0;
  bool PlayDealSound = false;
  std::string DealSound = ".\\成交.wav";
  int Autopending1 = 0;
  int ManualOffset = 0;
  int FocusInputOrder = 3;
  int PriceOffset = 0;
  int TimeOut = 5;
  bool ReInputOrder = true;
  int PriceOffsetS = 0;
  int PriceOffsetSSell = 0;
  int TimeOutS = 5;
  bool ReInputOrderS = true;
  bool ActionOnLimit = false;
  bool ActionOnLimitS = false;
  int StopLPrice = 0;
  int StopPPrice = 0;
  int StopTrigger = 2;
  int StopTriggerP = 1;
  int StopTriggerMethodL = 0;
  int StopTriggerMethodP = 1;
  int StopExpiredDefault = 1;
};

// The process-wide values.
TradingParams& GetTradingParams();

// Reads every value from the account's and the shared file, in the loading order (the stop
// adjustments and time-out default to the values read before them). Autopending1 is forced to 2
// when the trade library's short-name call returns more than 1.
void LoadTradingParams();
// Writes every [Script] key (FocusInputOrder only when writeFocusInputOrder), [Config]
// ExpressOrder, and SimpleUI of the shared file for orderEntryMode.
void SaveTradingParams(int orderEntryMode, bool writeFocusInputOrder);

// The order-entry mode of the shared file's [Script] SimpleUI: file 1 mode 0 (normal entry), 0
// mode 1 (keyboard entry), 2 mode 2 (quick orders), anything else mode 0.
int ReadOrderEntryMode();
void WriteOrderEntryMode(int mode);

// The getters of the order tasks, by the task's kind: 1 made by the stop monitor, 2 by a
// condition order (its own re-insert flag), other by the trading panel's quick commands.
int GetOrderPriceOffset(int taskKind);
int GetOrderTimeout(int taskKind);
bool GetReInputOrder(int taskKind, bool taskReinsert);
bool GetActionOnLimit(int taskKind);

// The per-variety defaults and automatic stops of a row, read from the account's file under the
// row's variety key (a side's trailing distance is 0 when its stop-loss is 0).
void ReadVarietyDefaults(CContractInfo* row);
// "%u,%u,%u" of [AutoBuyStop] (side 0) or [AutoSellStop] (side 1) for a variety key: stop-loss,
// take-profit and trailing distance, the trailing one 0 when the stop-loss is 0.
void ReadAutoStop(const char* varietyKey, int side, uint32_t out[3]);
