// The bank requests: the investor's banks, a bank balance, a transfer either way, the transfer
// records and the withdrawal limit. A server that does not know a request answers it with the
// unknown-request code; the terminal then hears the platform's "暂不支持此功能。" as before.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "tradelib/handlers_bank.h"
#include "tradelib/protocol_replies.h"
#include "tradelib/protocol_requests.h"
#include "tradelib/session.h"
#include "tradelib/user_files.h"

namespace orvo {
namespace {

constexpr long kUnknownRequest = -99;

// The slot's bank texts: id, account (or code) and the two passwords in the halves of thirdText.
struct BankArgs {
  std::string id, account, fundsPassword, bankPassword;
  double amount = 0;
};

BankArgs TakeArgs(TradeRequestSlot& slot) {
  BankArgs a;
  a.id.assign(slot.firstText, strnlen(slot.firstText, sizeof slot.firstText));
  a.account.assign(slot.secondText, strnlen(slot.secondText, sizeof slot.secondText));
  a.fundsPassword.assign(slot.thirdText, strnlen(slot.thirdText, 64));
  a.bankPassword.assign(slot.thirdText + 64, strnlen(slot.thirdText + 64, 64));
  a.amount = slot.price;
  // The passwords stay nowhere once the request has them.
  std::memset(slot.thirdText, 0, sizeof slot.thirdText);
  return a;
}

void Wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

std::string Exchange(const SessionState& s, const char* name, const std::vector<BankField>& fields, bool* built) {
  std::string request;
  *built = BuildBankRequest(name, s.userId, s.sessionId, fields, request);
  std::string reply = *built ? PostRequestText(request.c_str()) : std::string();
  if (!request.empty()) Wipe(request);
  return reply;
}

// A failure's text: the platform's own for a request the server does not know.
std::string FailureTextOf(const ReplyStatus& status, bool built) {
  if (!built) return kRequestTooLongText;
  if (status.hasCode && status.code == kUnknownRequest) return kUnsupportedText;
  return status.text;
}

}  // namespace

void RunQueryBank(SessionState& s, ResultSink& sink) {
  bool built = false;
  const std::string reply = Exchange(s, "bank_list", {}, &built);
  const ReplyStatus status = ExchangeStatus(reply);
  sink.Idle();
  if (!status.ok) {
    sink.FailureText(TRD_BANK, FailureTextOf(status, built));
    return;
  }
  for (std::string_view record : SplitRecords(reply)) {
    CKorlanTransferBankField bank{};
    char id[8] = {};
    FindTagText(record, "<BANK_ID>", id, sizeof id);
    std::memcpy(bank.bankId, id, strnlen(id, sizeof bank.bankId));
    FindTagText(record, "<BRANCH_ID>", bank.bankCode, sizeof bank.bankCode);
    FindTagText(record, "<BANK_NAME>", bank.bankName, sizeof bank.bankName);
    FindTagText(record, "<BANK_ACCOUNT>", bank.bankAccount, sizeof bank.bankAccount);
    sink.Record(TRD_BANK, &bank, sizeof bank);
  }
  sink.Close(TRD_BANK);
}

void RunQueryBankBalance(SessionState& s, ResultSink& sink) {
  BankArgs a = TakeArgs(s.slot);
  bool built = false;
  const std::string reply = Exchange(s, "bank_balance",
                                     {{"BANK_ID", a.id}, {"BANK_ACCOUNT", a.account},
                                      {"FUND_PASSWORD", a.fundsPassword}, {"BANK_PASSWORD", a.bankPassword}},
                                     &built);
  Wipe(a.fundsPassword);
  Wipe(a.bankPassword);
  const ReplyStatus status = ExchangeStatus(reply);
  sink.Idle();
  if (!status.ok) {
    sink.FailureText(TRD_BANK_BALANCE, FailureTextOf(status, built));
    return;
  }
  char block[24] = {};
  const double balance = TagDouble(reply, "<BALANCE>");
  std::memcpy(block + 16, &balance, sizeof balance);
  sink.Record(TRD_BANK_BALANCE, block, sizeof block);
}

void RunBankTransfer(SessionState& s, ResultSink& sink) {
  const int kind = s.slot.direction == 1 ? TRD_BANK_TO_FUTURE : TRD_FUTURE_TO_BANK;
  BankArgs a = TakeArgs(s.slot);
  char amount[32];
  std::snprintf(amount, sizeof amount, "%.2f", a.amount);
  bool built = false;
  const std::string reply =
      Exchange(s, "bank_transfer",
               {{"BANK_ID", a.id}, {"BANK_ACCOUNT", a.account}, {"FUND_PASSWORD", a.fundsPassword},
                {"BANK_PASSWORD", a.bankPassword}, {"AMOUNT", amount},
                {"DIRECTION", kind == TRD_BANK_TO_FUTURE ? "1" : "2"}},
               &built);
  Wipe(a.fundsPassword);
  Wipe(a.bankPassword);
  const ReplyStatus status = ExchangeStatus(reply);
  sink.Idle();
  if (!status.ok) {
    sink.FailureText(kind, FailureTextOf(status, built));
    return;
  }
  char message[256] = {};
  if (FindTagText(reply, "<MESSAGE>", message, sizeof message) && message[0]) {
    sink.Record(kind, message, std::strlen(message) + 1);
  } else {
    sink.Close(kind);
  }
}

void RunQueryBankTransferDetail(SessionState& s, ResultSink& sink) {
  BankArgs a = TakeArgs(s.slot);
  bool built = false;
  const std::string reply = Exchange(s, "bank_transfer_detail", {{"BANK_ID", a.id}, {"BANK_ACCOUNT", a.account}}, &built);
  const ReplyStatus status = ExchangeStatus(reply);
  if (!status.ok) {
    sink.Idle();
    sink.FailureText(TRD_BANK_TRANSFER_DETAIL, FailureTextOf(status, built));
    return;
  }
  // The records as a text report in the user's folder; the terminal shows and deletes it.
  const std::string path = std::string(s.userFolder) + s.userId + "Transfer.txt";
  HANDLE file = CreateOwnerOnlyFile(path.c_str(), CREATE_ALWAYS);
  if (file == INVALID_HANDLE_VALUE) {
    sink.Idle();
    sink.FailureText(TRD_BANK_TRANSFER_DETAIL, "查转帐记录失败，临时文件写入失败。");
    return;
  }
  std::string text = "流水号      方向    金额            状态      申请时间\r\n";
  for (std::string_view record : SplitRecords(reply)) {
    char serial[24] = {}, direction[16] = {}, amount[24] = {}, state[16] = {}, time[24] = {};
    FindTagText(record, "<SERIAL>", serial, sizeof serial);
    FindTagText(record, "<DIRECTION>", direction, sizeof direction);
    FindTagText(record, "<AMOUNT>", amount, sizeof amount);
    FindTagText(record, "<STATUS>", state, sizeof state);
    FindTagText(record, "<TIME>", time, sizeof time);
    char line[160];
    std::snprintf(line, sizeof line, "%-12s%-8s%-16s%-10s%s\r\n", serial, direction, amount, state, time);
    text += line;
  }
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
  sink.Idle();
  sink.Record(TRD_BANK_TRANSFER_DETAIL, path.c_str(), path.size() + 1);
  sink.Close(TRD_BANK_TRANSFER_DETAIL);
}

void RunQueryFutureToBankLimit(SessionState& s, ResultSink& sink) {
  BankArgs a = TakeArgs(s.slot);
  bool built = false;
  const std::string reply = Exchange(s, "bank_limit", {{"BANK_ID", a.id}, {"BRANCH_ID", a.account}}, &built);
  const ReplyStatus status = ExchangeStatus(reply);
  sink.Idle();
  // A server without limits: none, as the platform always answered.
  const int32_t limit = status.ok ? TagInt(reply, "<LIMIT>") : 0;
  sink.Record(TRD_FUTURE_TO_BANK_LIMIT, &limit, sizeof limit);
}

void DoQueryBank() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryBank(Session(), sink);
}
void DoQueryBankBalance() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryBankBalance(Session(), sink);
}
void DoBankTransfer() {
  ExchangeGuard guard;
  PostingSink sink;
  RunBankTransfer(Session(), sink);
}
void DoQueryBankTransferDetail() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryBankTransferDetail(Session(), sink);
}
void DoQueryFutureToBankLimit() {
  ExchangeGuard guard;
  PostingSink sink;
  RunQueryFutureToBankLimit(Session(), sink);
}

}  // namespace orvo
