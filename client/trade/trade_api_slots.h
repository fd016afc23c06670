// The 40 entries of the bound trade-interface library. Everything in the terminal that trades
// calls through these slots; a non-empty GetTraderDllVersion slot means a library is bound, and
// the optional slots are tested before each use. Filled by the binding; tests fill them by hand.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win32/types.h"
#include "tradelib/trade_api.h"

struct TradeApiSlots {
  int32_t (*CheckUserSendHttpReq)(const char* user, const char* password, int32_t moduleId,
                                  int32_t unused, int32_t server) = nullptr;
  int32_t (*GetTraderDllVersion)() = nullptr;
  int32_t (*GetNameOfTradeSystem)(char* out) = nullptr;
  int32_t (*GetShortNameOfTradeSystem)(char* out) = nullptr;
  int32_t (*GetServerCount)() = nullptr;
  int32_t (*GetServerName)(int32_t index, char* out, int32_t size) = nullptr;
  int32_t (*TradeInitialize)(HWND window, UINT message, int32_t server, const char* user,
                             const char* password, const char* securityText,
                             const char* iniPath) = nullptr;
  int32_t (*TradeFinalize)() = nullptr;
  void (*TraderDllFree)(void* block) = nullptr;
  int32_t (*GetTradeDate)(char* out) = nullptr;
  int32_t (*GetInvestor)(char* name, char* user, char* password) = nullptr;
  int32_t (*QueryMoneyHistory)(int32_t, int32_t) = nullptr;
  int32_t (*QuerySettlementInfo)(int32_t, int32_t, int32_t) = nullptr;
  int32_t (*SettlementInfoConfirm)() = nullptr;
  int32_t (*QueryContract)() = nullptr;
  int32_t (*QueryMaxOrderVolume)(const char* code, const char* market, double price,
                                 char direction, char offset, char hedge) = nullptr;
  int32_t (*OrderInsert)(const char* code, const char* market, double price, int32_t volume,
                         char direction, char offset, char hedge, char priceType,
                         char* orderNoOut, char* errorOut) = nullptr;
  int32_t (*OrderAction)(const orvo::TradeApiOrder* order, const char* reason) = nullptr;
  int32_t (*QueryTradeStatistics)(int32_t, int32_t) = nullptr;
  int32_t (*QueryTradingAccount)(const char* text, int32_t wait) = nullptr;
  int32_t (*QueryInvestorPosition)(int32_t wait) = nullptr;
  int32_t (*QuerySinglePosition)(const char* code, char direction, char hedge,
                                 int32_t wait) = nullptr;
  int32_t (*QueryTrade)(const char* historyFrom, const char* historyTo, int32_t wait) = nullptr;
  int32_t (*QueryOrder)(int32_t wait) = nullptr;
  int32_t (*QuerySingleOrder)(void* unused) = nullptr;
  int32_t (*ChangePassword)(int32_t kind, const char* oldPassword,
                            const char* newPassword) = nullptr;
  int32_t (*IOfundChangePassword)(const char* oldPassword, const char* newPassword) = nullptr;
  int32_t (*IOfundPwdValidate)(const char* password) = nullptr;
  int32_t (*ProcessCloseToday)(const char* exchange) = nullptr;
  int32_t (*QueryInvestorPositionDetail)() = nullptr;
  int32_t (*QueryBrokerNotice)() = nullptr;
  void (*GetExchangeID)(int32_t index, char* out) = nullptr;
  int32_t (*QueryBank)() = nullptr;
  int32_t (*QueryBankAccount)(const orvo::CKorlanTransferBankField* bank) = nullptr;
  int32_t (*QueryBankBalance)(const orvo::CKorlanTransferBankField* bank, const char* account,
                              const char* fundsPassword, const char* bankPassword) = nullptr;
  int32_t (*QueryBankTransferDetail)(const orvo::CKorlanTransferBankField* bank, const char* account) = nullptr;
  int32_t (*QueryFutureToBankLimit)(const char* bankId, const char* branchId) = nullptr;
  int32_t (*TransferBankToFuture)(const orvo::CKorlanTransferBankField* bank, const char* account,
                                  const char* fundsPassword, const char* bankPassword, double amount) = nullptr;
  int32_t (*TransferFutureToBank)(const orvo::CKorlanTransferBankField* bank, const char* account,
                                  const char* fundsPassword, const char* bankPassword, double amount) = nullptr;
  int32_t (*QueryCFMMC)() = nullptr;
};

// The process-wide slots.
extern TradeApiSlots g_TradeApi;

// The investor id of the bound library (the user id GetInvestor copies out, at most 15
// characters); "" when no library is bound.
std::string GetTradeInvestorId();
// GetShortNameOfTradeSystem's result and, when name is given, its 8-byte text (zero-terminated
// in a 9-byte buffer); 0 and "" when no library is bound.
int GetTradeSystemShortName(char* name = nullptr);
// The trading date of the bound library as yyyymmdd; 0 when none is bound or the text is no date.
int GetTradeDateNumber();
