// The buttons of the bank-transfer page and of the funds page: transfers, the bank balance, the
// futures funds, the transfer records and the funds password change. Each request's answer comes
// as a result (bank_results.cpp).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/trade_queries.h"
#include "client/tradepanel/trade_results_internal.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/time.h"

using trade_results::kBlue;
using trade_results::kRed;

std::function<uint32_t()> ManualQueryClock;
std::function<void()> FocusFundsPassword;

namespace {

// An amount as typed: a whole finite number, else 0 (refused as not above 0).
double AmountOf(const std::string& typed) {
  const std::string text = typed.substr(0, 63);
  const char* begin = text.c_str();
  while (*begin == ' ') ++begin;
  char* end = nullptr;
  const double value = std::strtod(begin, &end);
  if (end == begin) return 0;
  while (*end == ' ') ++end;
  if (*end != 0 || !std::isfinite(value)) return 0;
  return value;
}

void Line(BankLine& line, const char* text, uint32_t color) { line = {text, color}; }

void LineNumber(BankLine& line, const char* format, int32_t rc, uint32_t color) {
  char text[96];
  std::snprintf(text, sizeof text, format, rc);
  line = {text, color};
}

// A request's first answer: the failure with its code, else the line saying it is under way.
void Answer(BankLine& line, int32_t rc, const char* failed, const char* asking) {
  if (rc != 0) LineNumber(line, failed, rc, kRed);
  else Line(line, asking, kBlue);
}

std::string Cut63(const char* text) { return std::string(text, strnlen(text, 63)); }

// A call given the funds and bank passwords: both leave their edits first, so no copy of them
// outlives the call.
template <typename Call>
int32_t WithPasswords(SecretText<64>& fundsEdit, SecretText<64>& bankEdit, Call call) {
  SecretText<64> funds, bankPassword;
  funds = std::move(fundsEdit);
  bankPassword = std::move(bankEdit);
  return call(Cut63(funds.c_str()).c_str(), Cut63(bankPassword.c_str()).c_str());
}

// The futures funds asked for, the answer on the given line.
void QueryFunds(BankLine& line, const char* failed, const char* asking) {
  if (!g_TradeApi.QueryTradingAccount) return;
  char date[16] = {};
  if (g_TradeApi.GetTradeDate) g_TradeApi.GetTradeDate(date);
  Answer(line, g_TradeApi.QueryTradingAccount(date, 0), failed, asking);
  NotifyBankPage();
}

// The transfer records asked for, the answer in the records memo.
void QueryTransferRecords(const CKorlanTransferBankField* bank, const std::string& argument) {
  const int32_t rc = g_TradeApi.QueryBankTransferDetail(bank, argument.c_str());
  char text[64];
  std::snprintf(text, sizeof text, "查询转帐记录失败 (%i) ", rc);
  GetBankPageState().XPMemoBank = rc != 0 ? text : "正在查询转帐记录...";
}

// The bank the funds page passes: the chosen one, or a defined empty record (RADIZ sends
// without a bank; the library then gets zeros, never what happens to lie in memory).
const CKorlanTransferBankField& FundsPageBank(std::string& argument) {
  static CKorlanTransferBankField none{};
  std::memset(&none, 0, sizeof none);
  const CKorlanTransferBankField* bank = SelectedBank();
  argument = bank ? BankArgument(*bank) : std::string();
  return bank ? *bank : none;
}

// The interval refusal in the records memo.
void IntervalRefusal() {
  char text[128];
  std::snprintf(text, sizeof text, "\r\n 为减轻对服务器的压力，两次查询之间应间隔 %u 秒。",
                static_cast<unsigned>(GetTradePanelState().queryIntervalMs) / 1000u);
  GetBankPageState().XPMemoBank = text;
}

}  // namespace

bool ManualQueryAllowed() {
  uint32_t now = ManualQueryClock ? ManualQueryClock() : QueryTickNow();
  if (now == 0) now = 1;
  return AcceptQueryAt(now, &LastManualQueryTick, GetTradePanelState().queryIntervalMs);
}

// ---- The bank-transfer page --------------------------------------------------------------------

void XPTabControl3Change() {
  BankPageState& b = GetBankPageState();
  b.PanelBankShown = g_TradeApi.QueryBank != nullptr;
  if (b.PanelBankShown && b.XPTabControl3 == 0) {
    const int floor = GetTradePanelState().markers.withdrawalFloor;
    char text[64] = {};
    if (floor != 0) std::snprintf(text, sizeof text, "交易期间，出金下限为%i元。", floor);
    Line(b.LabelBankNotice, text, kBlue);
  }
  NotifyBankPage();
}

void XPComboBoxBankChange() {
  GetBankPageState().PanelBank3 = "待查";
  NotifyBankPage();
}

void XPButtonBankTransferClick(bool toFutures) {
  BankPageState& b = GetBankPageState();
  auto transfer = toFutures ? g_TradeApi.TransferBankToFuture : g_TradeApi.TransferFutureToBank;
  const CKorlanTransferBankField* bank = SelectedBank();
  if (!transfer || !bank) return;
  const double amount = AmountOf(b.XPPriceEditBank2);
  if (!(amount > 0)) {
    Line(b.LabelBankNotice, "请正确填写转帐金额。", kRed);
  } else if (b.XPEditBank1.Empty()) {
    Line(b.LabelBankNotice, "请填写资金密码", kRed);
  } else {
    b.XPPriceEditBank2.clear();
    const int32_t rc = WithPasswords(b.XPEditBank1, b.XPEditBank2, [&](const char* funds, const char* password) {
      return transfer(bank, BankArgument(*bank).c_str(), funds, password, amount);
    });
    Answer(b.LabelBankNotice, rc, "转帐失败 (%i) ",
           toFutures ? "正在执行转帐（银行转期货）..." : "正在执行转帐（期货转银行）...");
  }
  NotifyBankPage();
}

void XPButtonBank3Click() {
  BankPageState& b = GetBankPageState();
  const CKorlanTransferBankField* bank = SelectedBank();
  if (!g_TradeApi.QueryBankBalance || !bank) return;
  if (b.XPEditBank1.Empty()) {
    Line(b.LabelBankNotice, "请填写资金密码", kRed);
  } else {
    b.XPPriceEditBank2.clear();
    const int32_t rc = WithPasswords(b.XPEditBank1, b.XPEditBank2, [&](const char* funds, const char* password) {
      return g_TradeApi.QueryBankBalance(bank, BankArgument(*bank).c_str(), funds, password);
    });
    Answer(b.LabelBankNotice, rc, "查银行资金失败 (%i) ", "正在查询银行资金...");
  }
  NotifyBankPage();
}

void XPButtonBank4Click() {
  QueryFunds(GetBankPageState().LabelBankNotice, "查期货资金失败 (%i) ", "正在查询期货资金...");
}

void XPButton53QueryClick() {
  if (!ManualQueryAllowed()) {
    IntervalRefusal();
  } else {
    const CKorlanTransferBankField* bank = SelectedBank();
    if (!g_TradeApi.QueryBankTransferDetail || !bank) return;
    QueryTransferRecords(bank, BankArgument(*bank));
  }
  NotifyBankPage();
}

// ---- The funds page ----------------------------------------------------------------------------

void XPTabControl6Change() {
  BankPageState& b = GetBankPageState();
  b.PanelBankShown = g_TradeApi.QueryBank != nullptr;
  if (b.PanelBankShown && b.XPTabControl6 == 0) Line(b.LabelBankNotice, "", kBlue);
  NotifyBankPage();
}

void XPButton55Click() { QueryFunds(GetBankPageState().Label30, "查资金失败 (%i) ", "正在查询资金..."); }

void XPButtonFundsTransferClick(bool deposit) {
  BankPageState& b = GetBankPageState();
  auto transfer = deposit ? g_TradeApi.TransferBankToFuture : g_TradeApi.TransferFutureToBank;
  if (!transfer || (!SelectedBank() && !RadizMode)) return;
  const double amount = AmountOf(b.XPPriceEdit1);
  if (!(amount > 0)) {
    Line(b.Label30, "请正确填写转帐金额。", kRed);
    NotifyBankPage();
    return;
  }
  b.XPPriceEdit1.clear();
  std::string argument;
  const CKorlanTransferBankField& bank = FundsPageBank(argument);
  const int32_t rc = WithPasswords(b.XPEdit4, b.XPEdit7, [&](const char* funds, const char* password) {
    return transfer(&bank, argument.c_str(), funds, password, amount);
  });
  Answer(b.Label30, rc, "转帐失败 (%i) ", deposit ? "正在执行转帐（入金）..." : "正在执行转帐（出金）...");
  NotifyBankPage();
}

void XPButton53Click() {
  BankPageState& b = GetBankPageState();
  if (!ManualQueryAllowed()) {
    IntervalRefusal();
  } else {
    if (!g_TradeApi.QueryBankTransferDetail) return;
    b.listRows.clear();
    b.transfers.clear();
    std::string argument;
    const CKorlanTransferBankField& bank = FundsPageBank(argument);
    QueryTransferRecords(&bank, argument);
  }
  NotifyBankPage();
}

void XPButton61Click() {
  BankPageState& b = GetBankPageState();
  const char* refusal = nullptr;
  char text[64] = {};
  if (b.XPEdit13.Empty()) {
    refusal = "请输入当前密码。  ";
  } else if (b.XPEdit14.Empty()) {
    refusal = "请输入新密码。  ";
  } else if (!b.XPEdit15.Matches(b.XPEdit14.c_str())) {
    b.XPEdit14.Wipe();
    b.XPEdit15.Wipe();
    refusal = "两次输入的新密码不一致，请重新输入。  ";
  } else {
    SecretText<64> current, fresh;
    current = std::move(b.XPEdit13);
    fresh = std::move(b.XPEdit14);
    b.XPEdit15.Wipe();
    const int32_t rc = g_TradeApi.IOfundChangePassword
                           ? g_TradeApi.IOfundChangePassword(Cut63(current.c_str()).c_str(), Cut63(fresh.c_str()).c_str())
                           : -1;
    if (rc != 0) {
      std::snprintf(text, sizeof text, "修改密码失败 (%i) 。  ", rc);
      refusal = text;
    }
  }
  NotifyBankPage();
  if (refusal) MessageBoxA(GetTradePanelSurface().MainWindow(), refusal, "错误", MB_TOPMOST | MB_ICONERROR);
  GetTradePanelFocus().RefocusTradePanel();
  if (FocusFundsPassword) FocusFundsPassword();
}
