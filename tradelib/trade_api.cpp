#include "tradelib/trade_api.h"

#include <cstring>
#include <string>
#include "platform/win32/sync.h"
#include "platform/win32/time.h"
#include "tradelib/handlers_orders.h"
#include "tradelib/session.h"
#include "tradelib/worker.h"

namespace orvo {

const char* BusyText(int n) {
  switch (n) {
    case 2: return "前次查询尚未完成，请稍后重试（P2）。";
    case 3: return "前次查询尚未完成，请稍后重试（P3）。";
    case 4: return "前次查询尚未完成，请稍后重试（P4）。";
    case 5: return "前次查询尚未完成，请稍后重试（P5）。";
    case 8: return "前次查询尚未完成，请稍后重试（P8）。";
    case 9: return "前次查询尚未完成，请稍后重试（P9）。";
    default: return "前次查询尚未完成，请稍后重试（P10）。";
  }
}

namespace {

const char kNoSessionText[] = "交易尚未登录。";
const char kWorkerBusyText[] = "前一请求尚未完成，委托未发出，请稍后重试。";
const char kNoAnswerNotSentText[] = "交易服务器没有响应，委托未发出。";

void CopyCut(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  const size_t n = text ? strnlen(text, size - 1) : 0;
  if (n) memcpy(out, text, n);
  out[n] = '\0';
}

// "Waits" means at most kSyncWaitMs: the terminal's thread is never held longer by a hung server.
DWORD WaitFor(int32_t wait) { return wait ? kSyncWaitMs : 1; }

// Queues a request; when the worker is not idle in time posts the busy failure of `kind`.
int32_t Queue(int kind, int busy, RequestType type, DWORD idleWait,
              const std::function<void(TradeRequestSlot&)>& fill = {}) {
  if (!Session().open) return 0;
  if (!QueueRequest(type, idleWait, fill)) PostFailureText(kind, BusyText(busy));
  return 0;
}

int32_t Unsupported(int kind) {
  PostFailureText(kind, kUnsupportedText);
  return 0;
}

}  // namespace
}  // namespace orvo

using namespace orvo;

TRADEAPI int32_t GetTraderDllVersion() { return kTraderDllVersion; }

TRADEAPI int32_t GetNameOfTradeSystem(char* out) {
  if (out) memcpy(out, "QENT", 5);
  return 5;
}

TRADEAPI int32_t GetShortNameOfTradeSystem(char* out) {
  if (out) memcpy(out, "QENT\0\0\0\0", 8);
  return 1;
}

TRADEAPI void TraderDllFree(void* block) { FreeResultBlock(block); }

TRADEAPI int32_t GetTradeDate(char* out) {
  if (out) memcpy(out, Session().tradeDate, sizeof Session().tradeDate);
  return 0;
}

TRADEAPI int32_t GetInvestor(char* name, char* user, char* password) {
  const SessionState& s = Session();
  if (name) memcpy(name, s.customerName, sizeof s.customerName);
  if (user) memcpy(user, s.userId, sizeof s.userId);
  if (password) memcpy(password, s.password, sizeof s.password);
  return 0;
}

TRADEAPI int32_t ProcessCloseToday(const char*) { return Settings().processCloseDay ? 1 : 0; }

TRADEAPI void GetExchangeID(int32_t index, char* out) {
  if (!out) return;
  out[0] = '\0';
  if (index < 0 || index >= kMarketTableSize) return;
  std::lock_guard<std::mutex> guard(MarketTableLock());  // the contract handler rewrites it
  const MarketEntry& entry = Session().markets[index];
  CopyCut(out, sizeof entry.marketId, entry.marketId);
}

TRADEAPI int32_t QueryContract() {
  return Queue(TRD_CONTRACT, 9, kRequestContract, kSyncWaitMs);
}

TRADEAPI int32_t QueryMaxOrderVolume(const char* code, const char* market, double price,
                                     char direction, char offset, char hedge) {
  return Queue(TRD_MAX_ORDER_VOLUME, 2, kRequestMaxOrderVolume, 0, [&](TradeRequestSlot& slot) {
    CopyCut(slot.firstText, sizeof slot.firstText, code);
    CopyCut(slot.secondText, sizeof slot.secondText, market);
    slot.price = price;
    slot.direction = direction;
    slot.offsetFlag = offset;
    slot.hedgeFlag = hedge;
  });
}

TRADEAPI int32_t OrderInsert(const char* code, const char* market, double price, int32_t volume,
                             char direction, char offset, char hedge, char,
                             char* orderNoOut, char* errorOut) {
  if (!Session().open) {
    if (errorOut) CopyCut(errorOut, 256, kNoSessionText);
    return -1;
  }
  const char* refusal = CheckOrderArguments(price, volume, direction, offset);
  if (!refusal) refusal = CheckOrderCode(code);
  if (refusal) {
    if (errorOut) CopyCut(errorOut, 256, refusal);
    return kOrderNotSent;
  }
  // One deadline for the wait for the slot and the exchange; the server's answer then comes
  // within the exchange's own time-outs. The order is sent on this thread, which waits for its
  // answer alone: the order's record and the files are the worker's afterwards.
  const DWORD start = GetTickCount();
  const auto remaining = [&]() -> DWORD {
    const DWORD spent = GetTickCount() - start;
    return spent >= kSyncWaitMs ? 0 : kSyncWaitMs - spent;
  };
  if (WaitForSingleObject(RequestIdleEvent(), kSyncWaitMs) != WAIT_OBJECT_0) {
    if (errorOut) CopyCut(errorOut, 256, kWorkerBusyText);
    return kOrderNotSent;
  }
  {
    TradeRequestSlot& slot = Session().slot;
    CopyCut(slot.firstText, sizeof slot.firstText, code);
    CopyCut(slot.secondText, sizeof slot.secondText, market);
    memset(slot.thirdText, 0, sizeof slot.thirdText);
    memset(slot.insertError, 0, sizeof slot.insertError);
    slot.type = kRequestOrderInsert;
    slot.price = price;
    slot.volume = volume;
    slot.direction = direction;
    slot.offsetFlag = offset;
    slot.hedgeFlag = hedge;
    slot.insertResult = 0;
    // Until the handler says otherwise the order's fate is unknown.
    slot.insertOutcome = InsertOutcome::kUnknown;
    MarkInsertQueued();
  }
  if (!SubmitInsert(remaining())) {
    SignalRequestIdle();
    if (errorOut) CopyCut(errorOut, 256, kNoAnswerNotSentText);
    return kOrderNotSent;
  }
  TradeRequestSlot& slot = Session().slot;
  int32_t result;
  switch (slot.insertOutcome) {
    case InsertOutcome::kAccepted:
      if (orderNoOut) CopyCut(orderNoOut, 13, slot.thirdText[0] ? slot.thirdText : "0");
      if (!slot.thirdText[0] || strcmp(slot.thirdText, "0") == 0) {
        // Not found in the list: no number the caller's task could follow, so it ends here.
        if (errorOut) CopyCut(errorOut, 256, kOrderUnmatchedText);
        result = kOrderUnmatched;
      } else {
        result = 0;
      }
      break;
    case InsertOutcome::kRefused:
      if (errorOut) CopyCut(errorOut, 256, slot.insertError);
      // A refusal never reads as an acceptance.
      result = slot.insertResult != 0 ? slot.insertResult : -1;
      break;
    default:
      if (errorOut) CopyCut(errorOut, 256, kOrderUnknownText);
      result = kOrderStateUnknown;
      break;
  }
  SignalRequestIdle();
  return result;
}

TRADEAPI int32_t OrderAction(const TradeApiOrder* order, const char*) {
  if (!order) return 0;
  return Queue(TRD_ORDER_ACTION, 9, kRequestOrderAction, kSyncWaitMs, [&](TradeRequestSlot& slot) {
    // The whole record: it is what the update reports when the order is not listed again.
    memcpy(&slot.cancelRecord, order, sizeof slot.cancelRecord);
  });
}

TRADEAPI int32_t QueryTradingAccount(const char* text, int32_t wait) {
  return Queue(TRD_TRADING_ACCOUNT, 3, kRequestTradingAccount, WaitFor(wait),
               [&](TradeRequestSlot& slot) {
                 CopyCut(slot.firstText, sizeof slot.firstText, text);
               });
}

TRADEAPI int32_t QueryInvestorPosition(int32_t wait) {
  return Queue(TRD_POSITION, 4, kRequestInvestorPosition, WaitFor(wait));
}

TRADEAPI int32_t QuerySinglePosition(const char* code, char direction, char hedge,
                                     int32_t wait) {
  return Queue(TRD_SINGLE_POSITION, 5, kRequestSinglePosition, WaitFor(wait),
               [&](TradeRequestSlot& slot) {
                 CopyCut(slot.firstText, sizeof slot.firstText, code);
                 memset(slot.secondText, 0, sizeof slot.secondText);
                 memset(slot.thirdText, 0, sizeof slot.thirdText);
                 slot.secondText[0] = direction;
                 slot.thirdText[0] = hedge;
               });
}

TRADEAPI int32_t QueryTrade(const char* historyFrom, const char*, int32_t wait) {
  if (historyFrom) return Unsupported(TRD_TRADING_ACCOUNT);
  return Queue(TRD_TRADE, 8, kRequestTrade, WaitFor(wait));
}

TRADEAPI int32_t QueryOrder(int32_t wait) {
  return Queue(TRD_ORDER, 9, kRequestOrder, WaitFor(wait));
}

TRADEAPI int32_t ChangePassword(int32_t kind, const char* oldPassword, const char* newPassword) {
  if (kind != 0) {
    PostFailureText(TRD_CHANGE_PASSWORD, "只能修改交易密码。");
    return 0;
  }
  const SessionState& s = Session();
  if (!oldPassword || strncmp(oldPassword, s.password, sizeof s.password - 1) != 0 ||
      strlen(oldPassword) >= sizeof s.password) {
    PostFailureText(TRD_CHANGE_PASSWORD, "输入的“当前密码”不正确。");
    return 0;
  }
  return Queue(TRD_CHANGE_PASSWORD, 9, kRequestChangePassword, kSyncWaitMs,
               [&](TradeRequestSlot& slot) {
                 CopyCut(slot.firstText, sizeof slot.firstText, oldPassword);
                 // Cut as the login cuts it, or the next login would send another password.
                 CopyCut(slot.secondText, sizeof Session().password, newPassword);
                 slot.direction = kind;
               });
}

TRADEAPI int32_t QueryQuote(const char* code, const char* market, int32_t wait) {
  return Queue(TRD_QUOTE, 10, kRequestQuote, WaitFor(wait), [&](TradeRequestSlot& slot) {
    CopyCut(slot.firstText, sizeof slot.firstText, code);
    CopyCut(slot.secondText, sizeof slot.secondText, market);
  });
}

TRADEAPI int32_t QuerySingleOrder(void*) { return -1; }

TRADEAPI int32_t QuerySettlementInfo(int32_t, int32_t, int32_t) {
  return Unsupported(TRD_SETTLEMENT_INFO);
}
TRADEAPI int32_t SettlementInfoConfirm() { return Unsupported(TRD_SETTLEMENT_CONFIRM); }
TRADEAPI int32_t QueryMarginRate(int32_t, int32_t, int32_t) {
  return Unsupported(TRD_SETTLEMENT_CONFIRM);
}
TRADEAPI int32_t QueryMoneyHistory(int32_t, int32_t) { return Unsupported(TRD_TRADING_ACCOUNT); }
TRADEAPI int32_t QueryTradeStatistics(int32_t, int32_t) {
  return Unsupported(TRD_TRADING_ACCOUNT);
}
TRADEAPI int32_t QueryInvestorPositionDetail() { return Unsupported(TRD_TRADING_ACCOUNT); }
// The bank requests go to the server; one that does not know them answers with the platform's
// "暂不支持此功能。" (handlers_bank.cpp).
namespace {
void FillBank(TradeRequestSlot& slot, const CKorlanTransferBankField* bank, const char* account,
              const char* fundsPassword, const char* bankPassword, double amount) {
  std::memset(slot.firstText, 0, sizeof slot.firstText);
  if (bank) std::memcpy(slot.firstText, bank->bankId, strnlen(bank->bankId, sizeof bank->bankId));
  CopyCut(slot.secondText, sizeof slot.secondText, account);
  std::memset(slot.thirdText, 0, sizeof slot.thirdText);
  CopyCut(slot.thirdText, 64, fundsPassword);
  CopyCut(slot.thirdText + 64, 64, bankPassword);
  slot.price = amount;
}
}  // namespace

TRADEAPI int32_t QueryBank() { return Queue(TRD_BANK, 3, kRequestBank, kSyncWaitMs); }
TRADEAPI int32_t QueryBankBalance(const CKorlanTransferBankField* bank, const char* account,
                                  const char* fundsPassword, const char* bankPassword) {
  return Queue(TRD_BANK_BALANCE, 3, kRequestBankBalance, WaitFor(0), [&](TradeRequestSlot& slot) {
    FillBank(slot, bank, account, fundsPassword, bankPassword, 0);
  });
}
TRADEAPI int32_t QueryBankTransferDetail(const CKorlanTransferBankField* bank, const char* account) {
  return Queue(TRD_BANK_TRANSFER_DETAIL, 3, kRequestBankTransferDetail, WaitFor(0),
               [&](TradeRequestSlot& slot) { FillBank(slot, bank, account, nullptr, nullptr, 0); });
}
TRADEAPI int32_t TransferBankToFuture(const CKorlanTransferBankField* bank, const char* account,
                                      const char* fundsPassword, const char* bankPassword, double amount) {
  return Queue(TRD_BANK_TO_FUTURE, 3, kRequestBankTransfer, WaitFor(0), [&](TradeRequestSlot& slot) {
    FillBank(slot, bank, account, fundsPassword, bankPassword, amount);
    slot.direction = 1;
  });
}
TRADEAPI int32_t TransferFutureToBank(const CKorlanTransferBankField* bank, const char* account,
                                      const char* fundsPassword, const char* bankPassword, double amount) {
  return Queue(TRD_FUTURE_TO_BANK, 3, kRequestBankTransfer, WaitFor(0), [&](TradeRequestSlot& slot) {
    FillBank(slot, bank, account, fundsPassword, bankPassword, amount);
    slot.direction = 2;
  });
}
TRADEAPI int32_t QueryCFMMC() { return Unsupported(TRD_CFMMC); }
TRADEAPI int32_t QueryBrokerNotice() {
  PostResult(TRD_BROKER_NOTICE, true, 0);
  return 0;
}
TRADEAPI int32_t QueryFutureToBankLimit(const char* bankId, const char* branchId) {
  return Queue(TRD_FUTURE_TO_BANK_LIMIT, 3, kRequestFutureToBankLimit, kSyncWaitMs,
               [&](TradeRequestSlot& slot) {
                 CopyCut(slot.firstText, sizeof slot.firstText, bankId);
                 CopyCut(slot.secondText, sizeof slot.secondText, branchId);
               });
}
