// The handlers the dispatcher routes to, shared by the result units of the trading panel.
#pragma once

#include <cstdint>
#include <string>

#include "client/trade/trade_records.h"
#include "client/tradepanel/trade_dispatch.h"
#include "tradelib/trade_api.h"

using orvo::TRD_FAILED;

namespace trade_results {

constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBlue = 0xFF0000;

// A result as the handlers see it.
struct Result {
  int kind;
  bool failed;      // any non-zero high word
  LPARAM lParam;
  ResultBlock& block;
  // The failure text: the block, or the fixed text when there is none.
  const char* FailureText() const;
};

// The lists a failed query does not empty (kinds 13, 12, 11/17): each Refresh keeps what its
// list showed; a failure gives it back and the list notice says it is stale, a complete list
// drops it.
void KeepListAfterFailure(int kind, const char* failure);
void RestoreKeptList(int kind);
void DropKeptList(int kind);
void ListRefreshed(int kind);
std::string StaleListText(int kind, const char* failure);
// The position list's notice that some margins could not be read ("未知" in their column).
void NoteMarginsKnown(bool known);

void OnLogin(Result& r);              // 9
void OnBrokerNotice(Result& r);       // 28
void OnSettlementInfo(Result& r);     // 4
void OnSettlementConfirm(Result& r);  // 5
void OnContract(Result& r);           // 8
void OnWithdrawalLimit(Result& r);    // 36
void OnOrderList(Result& r);          // 13
void OnTradeList(Result& r);          // 12
void OnPositionList(Result& r);       // 11 and 17
void OnBankList(Result& r);           // 23
void OnBankAccount(Result& r);        // 37
void OnOrderRefused(Result& r);       // 6
void OnCancelRefused(Result& r);      // 7
void OnOrderUpdate(Result& r);        // 21
void OnFillResult(Result& r);         // 22 from the library
void OnSinglePosition(Result& r);     // 16
void OnFunds(Result& r);              // 10
void OnMaxVolume(Result& r);          // 15
void OnPasswordChanged(Result& r);              // 14
void OnFundsTransferPasswordChanged(Result& r);  // 39
// Banks, transfers, the funds password and the margin centre.
void OnBankAccountUpdate(Result& r);  // 38
void OnBankBalance(Result& r);        // 24
void OnTransferRecords(Result& r);    // 25
void OnTransferDone(Result& r);       // 26 and 27
void OnFundsPasswordChecked(Result& r);  // 40
void OnCfmmcLogin(Result& r);         // 35

// The terminal's trade of a kind 12 or 22 block, with the QENT or RADIZ profit and commission.
Trade_Lite TradeOfBlock(const ResultBlock& block);

// True when path names a file inside the account folder, the folder the library writes the
// files it names in its result blocks to; nothing else is read or deleted.
bool IsLibraryFile(const char* path);

// The account folder's Consign.ini.
std::string AccountConsign();

// Starts the online-support client with the user id as one argument of its own.
void StartSupportClient(const char* userId);

// The last login form pressed, for the relogin.
LoginForm& LastLoginForm();

}  // namespace trade_results
