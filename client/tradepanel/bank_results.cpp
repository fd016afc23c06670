// The bank results: the bank list and the accounts of the loading (23, 37, 38), the bank
// balance (24), the transfer records (25), the transfers (26, 27), the funds password check (40)
// and the margin centre's login (35); the state the bank and funds pages show.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "client/foundation/system_messages.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/cfmmc_form.h"
#include "client/tradepanel/function_tree.h"
#include "client/tradepanel/trade_results_internal.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"

using namespace trade_results;

namespace {

// Turns the trade library's answers about banks into the texts, lists and selection that the bank
// and funds pages show. The state behind g_bank is shared: a handler changes it and then calls
// NotifyBankPage so that the pages can follow. Loading runs as a chain, from StartBankLoading
// through the bank list (23) and one account query after another (37) to the withdrawal limit
// (36). A step that cannot start posts a failed result itself, so the chain goes on instead of
// waiting for an answer.
BankPageState* g_bank = new BankPageState;

TradePanelSurface& Surface() { return GetTradePanelSurface(); }

// A field of a record as a text: at most its size, stopping at the first zero.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Clears the field first and copies at most N - 1 bytes, so the text ends in a zero and nothing of
// a longer old value stays behind it. With N = 8, ten bytes are cut to seven.
template <size_t N>
void SetField(char (&field)[N], const std::string& text) {
  std::memset(field, 0, N);
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Compares the whole id field as bytes, not as a text: an id may fill the field without a closing
// zero, and bytes after an early zero count too.
bool SameBankId(const CKorlanTransferBankField& a, const CKorlanTransferBankField& b) {
  return std::memcmp(a.bankId, b.bankId, sizeof a.bankId) == 0;
}

// For the id 0003 the key is B0003. OnBankList writes under it and OnBankAccountUpdate reads it
// back, so both must build it here.
std::string BankKey(const CKorlanTransferBankField& bank) {
  return "B" + FieldText(bank.bankId, sizeof bank.bankId);
}

bool IsPlaceholder(const CKorlanTransferBankField& bank) { return bank.bankAccount[0] == 'X'; }

// banks and bankItems run in parallel, so an entry leaves both at the same index. The selection
// follows its bank: with 2 selected, removing 1 gives 1, removing 2 gives -1 and removing 3 leaves
// 2.
void RemoveBank(size_t index) {
  BankPageState& b = *g_bank;
  b.banks.erase(b.banks.begin() + static_cast<long>(index));
  b.bankItems.erase(b.bankItems.begin() + static_cast<long>(index));
  if (b.bankSelection == static_cast<int>(index)) b.bankSelection = -1;
  else if (b.bankSelection > static_cast<int>(index)) --b.bankSelection;
}

// Asks for the account of the first bank that has none; true when a query is out (the bank then
// holds the "X" placeholder until its answer).
bool AskNextBankAccount() {
  if (!g_TradeApi.QueryBankAccount) return false;
  for (CKorlanTransferBankField& bank : g_bank->banks) {
    if (bank.bankAccount[0] != 0) continue;
    // The placeholder goes in after the library has accepted the query, so the record passed still
    // has its empty account. A refusal ends the search and leaves the later banks unasked.
    if (g_TradeApi.QueryBankAccount(&bank) != 0) return false;
    SetField(bank.bankAccount, "X");
    Surface().SetStatus("正在查询银行帐号...", kBlue, 9);
    return true;
  }
  return false;
}

// The account step is over: banks whose account never came are dropped, so no placeholder is
// ever offered or passed on as an account.
void EndAccountStep() {
  BankPageState& b = *g_bank;
  // Counts down because RemoveBank moves later entries forward; counting up would skip the one
  // that slides into the freed place.
  for (size_t i = b.banks.size(); i-- > 0;)
    if (IsPlaceholder(b.banks[i])) RemoveBank(i);
  if (!b.bankItems.empty()) b.bankSelection = 0;
  NotifyBankPage();
  // Called even with no bank left: the limit step then posts its own failure and the loading goes
  // on.
  StartWithdrawalLimitQuery();
}

void Box(const char* text, const char* title, UINT icon) {
  TellFromHandler(text, title, MB_TOPMOST | icon);
}

// Gives an empty text when the file cannot be opened, and what was read so far when a read fails.
std::string ReadTextFile(const char* path) {
  std::string text;
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (f == INVALID_HANDLE_VALUE) return text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  CloseHandle(f);
  return text;
}

std::string FloorNotice() {
  const int floor = GetTradePanelState().markers.withdrawalFloor;
  // A floor of 0 gives an empty text, which clears the notice line of the callers.
  if (floor == 0) return "";
  char text[64];
  std::snprintf(text, sizeof text, "交易期间，出金下限为%i元。", floor);
  return text;
}

}  // namespace

// ---- The state ---------------------------------------------------------------------------------

BankPageState& GetBankPageState() { return *g_bank; }

// Replaces the object itself, so a reference from GetBankPageState or a pointer from SelectedBank
// must not be used after this call.
void ResetBankPageState() {
  delete g_bank;
  g_bank = new BankPageState;
}

std::function<void()> BankPageChanged;

void NotifyBankPage() {
  if (BankPageChanged) BankPageChanged();
}

// Keeps the last four bytes and puts an asterisk for each byte before them: 12345 becomes *2345.
// Four bytes or fewer are shown as they are, and an empty account leaves the name with a blank
// after it.
std::string MaskedBankItem(const CKorlanTransferBankField& bank) {
  std::string account = FieldText(bank.bankAccount, sizeof bank.bankAccount);
  if (account.size() > 4) account = std::string(account.size() - 4, '*') + account.substr(account.size() - 4);
  return FieldText(bank.bankName, sizeof bank.bankName) + " " + account;
}

std::string BankDisplayItem(const CKorlanTransferBankField& bank, int tradeSystemKind) {
  if (tradeSystemKind == 1 || tradeSystemKind == 2) return MaskedBankItem(bank);
  return FieldText(bank.bankName, sizeof bank.bankName);
}

// Null when nothing is selected or the index lies outside the list. The pointer goes into banks,
// so adding or removing a bank can make it invalid.
const CKorlanTransferBankField* SelectedBank() {
  const BankPageState& b = *g_bank;
  if (b.bankSelection < 0 || b.bankSelection >= static_cast<int>(b.banks.size())) return nullptr;
  return &b.banks[static_cast<size_t>(b.bankSelection)];
}

std::string BankArgument(const CKorlanTransferBankField& bank) {
  if (GetTradeSystemShortName() == 1) return FieldText(bank.bankAccount, sizeof bank.bankAccount);
  return FieldText(bank.bankCode, sizeof bank.bankCode);
}

// Read again at each call, and 0 when the entry is missing. The code here tests for 2, which means
// the fields of the funds page and transfer records instead of a text file.
int TransferPlatform() { return GetPrivateProfileIntA("InOut", "InOutPlatform", 0, "..\\cfg\\usersetting.ini"); }

void StartBankLoading() {
  // Emptied before the query, because OnBankList appends and would put the new banks behind those
  // of an earlier loading.
  g_bank->banks.clear();
  g_bank->bankItems.clear();
  g_bank->bankSelection = -1;
  NotifyBankPage();
  if (g_TradeApi.QueryBank) {
    if (g_TradeApi.QueryBank() == 0) {
      Surface().SetStatus("正在查询转帐银行...", kBlue, 9);
      return;
    }
  }
  // Without the function, or after a refusal, no answer will come; the failed 23 lets OnBankList
  // end the step.
  Surface().PostResult(TRD_FAILED | 23, 0);
}

void StartWithdrawalLimitQuery() {
  // The first bank's id and branch, each as a terminated text of its own field.
  if (g_TradeApi.QueryFutureToBankLimit && !g_bank->banks.empty()) {
    // The front of the list counts here, not the selection, so EndAccountStep has to drop the
    // unanswered banks before it calls this.
    const CKorlanTransferBankField& first = g_bank->banks.front();
    const std::string id = FieldText(first.bankId, sizeof first.bankId);
    const std::string branch = FieldText(first.bankCode, sizeof first.bankCode);
    if (g_TradeApi.QueryFutureToBankLimit(id.c_str(), branch.c_str()) == 0) {
      Surface().SetStatus("正在查询转帐限额...", kBlue, 9);
      return;
    }
  }
  Surface().PostResult(TRD_FAILED | 36, 0);
}

void ShowWithdrawableFunds(double withdrawable) {
  BankPageState& b = *g_bank;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", withdrawable);
  BankLine& notice = TransferPlatform() == 2 ? b.Label30 : b.LabelBankNotice;
  notice.text = FloorNotice();
  (TransferPlatform() == 2 ? b.Panel20 : b.PanelBank2) = text;
  NotifyBankPage();
}

void FillTransferRows() {
  BankPageState& b = *g_bank;
  // Sorts a copy, so transfers keeps the order of arrival. Equal times keep that order too, and
  // the reversal then puts the later arrival higher.
  std::vector<CKorlanTransferDetailField> sorted = b.transfers;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) {
    return CompareTransferTime(FieldText(x.applyTime, sizeof x.applyTime).c_str(),
                               FieldText(y.applyTime, sizeof y.applyTime).c_str()) < 0;
  });
  // Each record goes in at the top, so the latest application ends there.
  b.listRows.assign(sorted.rbegin(), sorted.rend());
}

namespace trade_results {

// ---- 23: the bank list -------------------------------------------------------------------------

void OnBankList(Result& r) {
  // A block carries one bank and returns early to wait for the next; an empty result marks the end
  // of the list. A failure takes the same way out, so banks that came before it are still used.
  BankPageState& b = *g_bank;
  if (r.failed) {
    b.LabelBankNotice = {r.block.Empty() ? "查询银行列表失败，系统内存不足。" : r.block.Text(), kRed};
    r.block.GiveBack();
  } else if (!r.block.Empty()) {
    CKorlanTransferBankField bank;
    std::memcpy(&bank, r.block.Text(), sizeof bank);
    bank.bankName[sizeof bank.bankName - 1] = 0;
    // Stored by id because an account update may later bring a bank that is not in the list, and
    // its name is then read from here.
    WritePrivateProfileStringA("Bank", BankKey(bank).c_str(), FieldText(bank.bankName, sizeof bank.bankName).c_str(),
                               AccountConsign().c_str());
    b.banks.push_back(bank);
    b.bankItems.push_back(BankDisplayItem(bank, GetTradeSystemShortName()));
    NotifyBankPage();
    return;
  }
  // The list is complete (or failed): the accounts, then the limit.
  if (b.bankItems.empty()) {
    NotifyBankPage();
    Surface().PostResult(TRD_FAILED | 36, 0);
    return;
  }
  b.bankSelection = 0;
  NotifyBankPage();
  // True means that a query is out and OnBankAccount carries the chain on from its answer.
  if (AskNextBankAccount()) return;
  StartWithdrawalLimitQuery();
}

// ---- 37 and 38: bank accounts ------------------------------------------------------------------

void OnBankAccount(Result& r) {
  // A block brings an account, and an empty result says that this bank's query is over. The next
  // bank is asked on the empty result alone, which is why the block branch returns without asking.
  BankPageState& b = *g_bank;
  if (r.failed) {
    r.block.GiveBack();
    EndAccountStep();
    return;
  }
  if (!r.block.Empty()) {
    CKorlanTransferBankField got;
    std::memcpy(&got, r.block.Text(), sizeof got);
    r.block.GiveBack();
    // An empty answer keeps the placeholder: asking the same bank again could go on for ever,
    // and the bank goes when the account step ends.
    if (got.bankAccount[0] == 0) return;
    for (size_t i = 0; i < b.banks.size(); ++i) {
      if (!SameBankId(b.banks[i], got)) continue;
      // Takes the account alone from the answer; the name and code from the bank list stay.
      std::memcpy(b.banks[i].bankAccount, got.bankAccount, sizeof got.bankAccount);
      b.banks[i].bankAccount[sizeof got.bankAccount - 1] = 0;
      b.bankItems[i] = MaskedBankItem(b.banks[i]);
      NotifyBankPage();
      break;
    }
    return;
  }
  if (AskNextBankAccount()) return;
  EndAccountStep();
}

void OnBankAccountUpdate(Result& r) {
  BankPageState& b = *g_bank;
  // A failure's block is its text, not a bank.
  if (r.failed || r.block.Empty()) return;
  CKorlanTransferBankField got;
  std::memcpy(&got, r.block.Text(), sizeof got);
  got.bankAccount[sizeof got.bankAccount - 1] = 0;
  r.block.GiveBack();
  auto it = std::find_if(b.banks.begin(), b.banks.end(), [&](const auto& x) { return SameBankId(x, got); });
  if (it != b.banks.end()) {
    const size_t i = static_cast<size_t>(it - b.banks.begin());
    if (got.bankAccount[0]) {
      std::memcpy(it->bankAccount, got.bankAccount, sizeof got.bankAccount);
      b.bankItems[i] = MaskedBankItem(*it);
    } else {
      // An empty account takes the bank out of the box. If it was the selected one, the first bank
      // left is selected instead.
      RemoveBank(i);
      if (b.bankSelection < 0 && !b.bankItems.empty()) b.bankSelection = 0;
    }
  } else {
    char name[48] = {};
    // The name of an unknown bank is looked up under its id and stays empty if none was stored.
    GetPrivateProfileStringA("Bank", BankKey(got).c_str(), "", name, sizeof name, AccountConsign().c_str());
    SetField(got.bankName, name);
    b.banks.push_back(got);
    b.bankItems.push_back(MaskedBankItem(got));
    if (b.bankItems.size() == 1) b.bankSelection = 0;
  }
  NotifyBankPage();
}

// ---- 24: the bank balance ----------------------------------------------------------------------

void OnBankBalance(Result& r) {
  BankPageState& b = *g_bank;
  if (!r.failed && !r.block.Empty()) {
    b.LabelBankNotice = {FloorNotice(), kBlue};
    double balance = 0;
    // The balance is a double at byte 16 of the block; memcpy reads it whatever the alignment
    // there.
    std::memcpy(&balance, r.block.Text() + 16, sizeof balance);
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", balance);
    b.PanelBank3 = text;
    r.block.GiveBack();
  } else if (!r.failed) {
    b.LabelBankNotice = {"查银行资金失败，系统内存不足。", kRed};
  } else {
    // Copied before GiveBack, because the notice and the box still need the text.
    const std::string text = r.block.Empty() ? "查银行资金失败，系统内存不足。" : r.block.Text();
    r.block.GiveBack();
    b.LabelBankNotice = {text, kRed};
    NotifyBankPage();
    Box(text.c_str(), "错误", MB_ICONERROR);
    return;
  }
  NotifyBankPage();
}

// ---- 25: transfer records ----------------------------------------------------------------------

void OnTransferRecords(Result& r) {
  BankPageState& b = *g_bank;
  // With 2, a block is one record and an empty result ends the list. Otherwise a block is the path
  // of a text file, and an empty result changes no text.
  const bool records = TransferPlatform() == 2;
  if (r.failed) {
    b.XPMemoBank = r.block.Empty() ? "查转帐记录失败，系统内存不足。" : r.block.Text();
    r.block.GiveBack();
  } else if (!r.block.Empty()) {
    if (records) {
      CKorlanTransferDetailField record;
      std::memcpy(&record, r.block.Text(), sizeof record);
      b.transfers.push_back(record);
    } else {
      // The library's text file, read and deleted only inside the account folder.
      char path[orvo::kResultBlockSize];
      // The bound leaves room for the closing zero, even when the path fills the block.
      std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof path - 1), r.block.Text());
      if (IsLibraryFile(path)) {
        b.XPMemoBank = ReadTextFile(path);
        DeleteFileA(path);
      }
    }
    r.block.GiveBack();
  } else if (records) {
    FillTransferRows();
    if (b.listRows.empty()) b.XPMemoBank = "无转账记录";
    Surface().PostTradeUpdate();
  }
  NotifyBankPage();
}

// ---- 26 and 27: a transfer done ----------------------------------------------------------------

void OnTransferDone(Result& r) {
  BankPageState& b = *g_bank;
  const bool toFutures = r.kind == 26;
  const bool platform2 = TransferPlatform() == 2;
  BankLine& notice = platform2 ? b.Label30 : b.LabelBankNotice;
  if (r.failed) {
    const std::string text = !r.block.Empty() ? r.block.Text()
                             : toFutures      ? "转帐（银行转期货）失败，系统内存不足。"
                                              : "转帐（期货转银行）失败，系统内存不足。";
    r.block.GiveBack();
    notice = {text, kRed};
    NotifyBankPage();
    Box(text.c_str(), "错误", MB_ICONERROR);
    return;
  }
  const std::string text = !r.block.Empty() ? r.block.Text()
                           : toFutures      ? "转帐（银行转期货）成功。"
                                            : "转帐（期货转银行）成功。";
  r.block.GiveBack();
  notice = {text, kBlue};
  // A transfer makes the shown amounts out of date, so both panels say 待查. A failure has returned
  // above and leaves the typed amount and the panels alone.
  if (platform2) {
    if (toFutures) b.XPEdit7.Wipe();
    b.XPPriceEdit1.clear();
    b.Panel20 = b.Panel23 = "待查";
  } else {
    b.XPPriceEditBank2.clear();
    b.PanelBank2 = b.PanelBank3 = "待查";
  }
  NotifyBankPage();
}

// ---- 40: the funds password checked ------------------------------------------------------------

void OnFundsPasswordChecked(Result& r) {
  BankPageState& b = *g_bank;
  if (!r.failed) {
    Box(r.lParam != 0 ? "验证出入金密码成功。" : "验证出入金密码成功。  ", "验证密码成功", MB_ICONINFORMATION);
    // Set before the page is selected, so the page change already finds the tab control marked
    // visible.
    b.XPTabControl6Visible = true;
    SelectTradePage(nullptr, kTreeBankTransfer);
  } else {
    const std::string text = r.FailureText();
    r.block.GiveBack();
    Box(text.c_str(), "验证出入金密码失败", MB_ICONERROR);
    b.XPTabControl6Visible = false;
  }
  NotifyBankPage();
  GetTradePanelFocus().RefocusTradePanel();
}

// ---- 35: the margin centre's login -------------------------------------------------------------

void OnCfmmcLogin(Result& r) {
  if (r.failed || r.block.Empty()) {
    const std::string text = r.block.Empty() ? "系统内存不足。" : r.block.Text();
    r.block.GiveBack();
    // The text is shown while the query page is open and the callback is set; otherwise the
    // failure shows nothing.
    if (GetTradePanelState().page == kPageQuery && CfmmcFailureLine) CfmmcFailureLine(text.c_str(), kRed);
    return;
  }
  CfmmcLogin login;
  std::memcpy(&login, r.block.Text(), sizeof login);
  r.block.GiveBack();
  ShowCfmmcPage(login);
  // The local copy of the centre's password goes too.
  volatile char* p = reinterpret_cast<volatile char*>(&login);
  // Writes through a volatile pointer have to be carried out, while a plain memset of a local
  // about to go out of scope may be optimised away.
  for (size_t i = 0; i < sizeof login; ++i) p[i] = 0;
}

}  // namespace trade_results
