// The bank side of the trading panel: the investor's banks, the transfer records, and what the
// bank-transfer page and the funds page show, kept as values so that the result handlers and
// the buttons work without windows; the pages copy them into their controls when told.
// GUI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_queries.h"
#include "tradelib/trade_api.h"

using orvo::CKorlanTransferBankField;
using orvo::CKorlanTransferDetailField;

// A status line: its text and colour (red in the low byte).
struct BankLine {
  std::string text;
  uint32_t color = 0;
};

struct BankPageState {
  // Shared by the bank page and the funds page.
  std::vector<CKorlanTransferBankField> banks;  // in the bank box's order
  std::vector<std::string> bankItems;           // XPComboBoxBank
  int bankSelection = -1;
  BankLine LabelBankNotice;
  std::string PanelBank2 = "待查";  // futures funds
  std::string PanelBank3 = "待查";  // bank balance
  std::string XPMemoBank;
  std::vector<CKorlanTransferDetailField> transfers;  // the records as they came
  std::vector<CKorlanTransferDetailField> listRows;   // XPListViewInOut, top row first
  // The bank page: its tab (0 "转帐", 1 "查转帐记录") and whether its body shows (else only
  // the notice panel of a library without banks).
  int XPTabControl3 = 0;
  bool PanelBankShown = true;
  SecretText<64> XPEditBank1;       // funds password
  SecretText<64> XPEditBank2;       // bank password
  std::string XPPriceEditBank2;     // amount
  // The funds page.
  bool XPTabControl6Visible = false;
  int XPTabControl6 = 0;            // 0 operation, 1 records, 2 password change
  BankLine Label30;
  std::string Panel20 = "待查";     // withdrawable funds
  std::string Panel23 = "待查";     // bank funds
  SecretText<64> XPEdit4;           // funds password
  SecretText<64> XPEdit7;           // bank password
  std::string XPPriceEdit1;         // amount
  SecretText<64> XPEdit13, XPEdit14, XPEdit15;  // current, new, new again
};
BankPageState& GetBankPageState();
// Everything back to a page without banks (a new session, tests).
void ResetBankPageState();
// The pages copy the state into their controls; set by the page that shows it.
extern std::function<void()> BankPageChanged;
void NotifyBankPage();

// The bank box's item of a bank: "name ****1234" for trade systems 1 and 2 (masked: every
// character of the account but the last four), the name alone for the others.
std::string BankDisplayItem(const CKorlanTransferBankField& bank, int tradeSystemKind);
std::string MaskedBankItem(const CKorlanTransferBankField& bank);
// The selected bank, null when none.
const CKorlanTransferBankField* SelectedBank();
// The second argument of the bank functions: the account for trade system 1, else the code.
std::string BankArgument(const CKorlanTransferBankField& bank);

// The loading's bank step after the positions: the list emptied and the banks asked for.
void StartBankLoading();
// The withdrawal limit of the first bank asked for, or the loading ended without one.
void StartWithdrawalLimitQuery();

// The transfer list refilled from the records, the latest application time at the top.
void FillTransferRows();

// The withdrawable funds of a funds result on the page of the platform.
void ShowWithdrawableFunds(double withdrawable);
// [InOut] InOutPlatform of ..\cfg\usersetting.ini.
int TransferPlatform();

// The manual-query interval: true (and the time remembered) when no query was made yet or the
// interval has passed since the last one; the tick source is the platform's unless a test sets
// one. The link's reconnection forgets the last query.
bool ManualQueryAllowed();
extern std::function<uint32_t()> ManualQueryClock;

// ---- The bank-transfer page's buttons ---------------------------------------------------------

void XPTabControl3Change();
void XPComboBoxBankChange();
// "入金" (toFutures) and "出金".
void XPButtonBankTransferClick(bool toFutures);
void XPButtonBank3Click();   // bank balance
void XPButtonBank4Click();   // futures funds
void XPButton53QueryClick(); // transfer records

// ---- The funds page's buttons -----------------------------------------------------------------

void XPTabControl6Change();
void XPButton55Click();                        // withdrawable funds
void XPButtonFundsTransferClick(bool deposit); // "入金" (deposit) and "出金"
void XPButton53Click();                        // transfer records
void XPButton61Click();                        // funds password change
// The focus goes back to the current-password edit after the password change; set by the page.
extern std::function<void()> FocusFundsPassword;
