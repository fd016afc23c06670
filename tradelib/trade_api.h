// The trade API of the library: result kinds, the records that cross the library boundary (binary
// layouts, sizes checked below), and the 39 exported entries.
#pragma once
#include <cstddef>
#include <cstdint>
#include "platform/win32/types.h"

#define TRADEAPI extern "C" __attribute__((visibility("default")))

namespace orvo {

// Result kinds: the low word of wParam of every result message.
enum TradeResultKind : int {
  // lParam the link state: negative lost (kLinkLost, kLinkTakenOver), positive back again.
  TRD_CONNECTION_STATE = 2,
  TRD_CONNECTING = 3,
  TRD_SETTLEMENT_INFO = 4,
  TRD_SETTLEMENT_CONFIRM = 5,
  TRD_ORDER_ACTION = 7,
  TRD_CONTRACT = 8,
  TRD_LOGIN = 9,
  TRD_TRADING_ACCOUNT = 10,
  TRD_POSITION = 11,
  TRD_TRADE = 12,
  TRD_ORDER = 13,
  TRD_CHANGE_PASSWORD = 14,
  TRD_MAX_ORDER_VOLUME = 15,
  TRD_SINGLE_POSITION = 16,
  TRD_RTN_ORDER = 21,
  TRD_RTN_TRADE = 22,
  TRD_BANK = 23,
  TRD_BANK_BALANCE = 24,
  TRD_BANK_TRANSFER_DETAIL = 25,
  TRD_BANK_TO_FUTURE = 26,
  TRD_FUTURE_TO_BANK = 27,
  TRD_BROKER_NOTICE = 28,
  TRD_MARKET_STATE = 30,
  TRD_QUOTE = 31,
  TRD_CFMMC = 35,
  TRD_FUTURE_TO_BANK_LIMIT = 36,
};

// wParam | TRD_FAILED marks a failure (high word 4).
constexpr WPARAM TRD_FAILED = 0x40000;

// lParam values of TRD_MARKET_STATE.
constexpr LPARAM kMarketOpened = 1;
constexpr LPARAM kMarketClosed = 2;
constexpr LPARAM kSessionTakenOver = 3;
// The library ended the session (the server no longer knows it): the terminal logs in again.
constexpr LPARAM kSessionEnded = 0;

// lParam values of TRD_CONNECTION_STATE.
constexpr LPARAM kLinkLost = -1;       // polls go unanswered; the library keeps asking
constexpr LPARAM kLinkTakenOver = -2;  // another login took the session; polling has ended
constexpr LPARAM kLinkBack = 1;        // answered again after a loss, same session

// Results of TradeInitialize.
constexpr int32_t kLoginOk = 0;
constexpr int32_t kLoginRefused = 0x7FFFFFFC;
constexpr int32_t kLoginBadArguments = 0x7FFFFFFD;
constexpr int32_t kLoginNoResources = 0x7FFFFFFE;

// OrderInsert's own result when the order was sent but its fate is unknown (transport failure or
// a reply without return code): the caller must not send it again; the poller reports it.
constexpr int32_t kOrderStateUnknown = 0x7FFFFFFB;
// OrderInsert's result for an order the library refused or could not deliver: nothing reached
// the server, so the caller may decide to send it again. errorOut says why.
constexpr int32_t kOrderNotSent = 0x7FFFFFFA;
// OrderInsert's result for an order the server accepted but the library did not find in the
// order list: it stands at the server (the poller reports it), its number is not known. The
// caller's task ends with errorOut's text; the order must not be sent again.
constexpr int32_t kOrderUnmatched = 0x7FFFFFF9;


constexpr int32_t kTraderDllVersion = 28;

// Every result block holds this many usable bytes.
constexpr size_t kResultBlockSize = 576;

#pragma pack(push, 1)

struct CKorlanInstrumentField {
  char code[32];
  char exchange[8];
  char name[32];
  double volumeMultiple;
  char reserved80[8];
  double priceTick;
  int32_t reserved96;
  char reserved100[36];
};

struct TradeApiOrder {
  char exchange[8];
  char code[32];
  char auxText1[8];
  char auxText2[16];
  char statusText[64];
  char orderNo[13];
  char direction;
  char offsetFlag;
  char hedgeFlag;
  char sysOrderNo[21];
  char submitStatus;
  char status;
  char priceType;
  double price;
  int32_t volume;
  int32_t volumeTraded;
  int32_t volumeLeft;
  int32_t auxValue1;
  int32_t auxValue2;
  char insertTime[9];
  char cancelTime[9];
  char tradeNo[21];
  char auxText3[5];
};

struct TradeApiTrade {
  char code[32];
  char orderNo[13];
  char tradeNo[21];
  char direction;
  char sysOrderNo[21];
  char offsetFlag;
  char hedgeFlag;
  char reserved90[6];
  double price;
  int32_t volume;
  char tradeTime[9];
  char reserved117[3];
};

// The block of kinds 12 and 22: the trade record and two more doubles.
struct TradeApiTradeBlock {
  TradeApiTrade trade;
  double closeProfit;
  double commission;
};

struct TradeApiPosition {
  char code[32];
  char direction;
  char hedgeFlag;
  uint8_t priceMode;
  uint8_t reserved35;
  int32_t volume;
  double openAvgPrice;
  double holdAvgPrice;
  double plFactor;
  char extraText1[32];
  char extraText2[32];
  double margin;  // kMarginUnknown when the server's margin lines could not be read
};
constexpr double kMarginUnknown = -1.0;

struct TradeApiMaxVolume {
  char code[32];
  char direction;
  char offsetFlag;
  char hedgeFlag;
  uint8_t reserved35;
  int32_t volume;
};

// Kind 9: bytes 0 and 1 "01", byte 2 the change-password flag, from 32 the login-info path.
struct TradeApiLogin {
  char state[2];
  char changePasswordFlag;
  char reserved3[29];
  char loginInfoPath[kResultBlockSize - 32];
};

// Failure of kind 7.
struct TradeApiCancelError {
  char orderNo[32];
  char reason[kResultBlockSize - 32];
};

// Kind 23 (and 37, 38): one bank of the investor. The bank id is four bytes, not a text.
struct CKorlanTransferBankField {
  char bankId[4];
  char bankCode[5];    // the branch id
  char bankName[48];
  char bankAccount[32];
};

// Kind 25 on the record platform: one transfer, every field a text.
struct CKorlanTransferDetailField {
  char serialNo[16];
  char direction[12];    // 出金/入金
  char kindText[16];     // 出入金类型
  char amount[20];
  char payment[16];
  char status[16];
  char applicant[20];
  char applyTime[20];
  char remark[28];
};

#pragma pack(pop)

using TradeApiContract = CKorlanInstrumentField;

static_assert(sizeof(CKorlanInstrumentField) == 136);
static_assert(offsetof(CKorlanInstrumentField, priceTick) == 88);
static_assert(offsetof(CKorlanInstrumentField, reserved96) == 96);
static_assert(sizeof(TradeApiOrder) == 240);
static_assert(offsetof(TradeApiOrder, orderNo) == 128);
static_assert(offsetof(TradeApiOrder, sysOrderNo) == 144);
static_assert(offsetof(TradeApiOrder, price) == 168);
static_assert(offsetof(TradeApiOrder, insertTime) == 196);
static_assert(offsetof(TradeApiOrder, auxText3) == 235);
static_assert(sizeof(TradeApiTrade) == 120);
static_assert(offsetof(TradeApiTrade, offsetFlag) == 88);
static_assert(offsetof(TradeApiTrade, price) == 96);
static_assert(offsetof(TradeApiTrade, tradeTime) == 108);
static_assert(sizeof(TradeApiTradeBlock) == 136);
static_assert(sizeof(TradeApiPosition) == 136);
static_assert(offsetof(TradeApiPosition, openAvgPrice) == 40);
static_assert(offsetof(TradeApiPosition, margin) == 128);
static_assert(sizeof(TradeApiMaxVolume) == 40);
static_assert(sizeof(TradeApiLogin) == kResultBlockSize);
static_assert(sizeof(CKorlanTransferBankField) == 89 && offsetof(CKorlanTransferBankField, bankAccount) == 57);
static_assert(sizeof(CKorlanTransferDetailField) == 164);
static_assert(sizeof(TradeApiCancelError) == kResultBlockSize);

// "前次查询尚未完成，请稍后重试（P<n>）。" for n = 2, 3, 4, 5, 8, 9, 10.
const char* BusyText(int n);

// Texts shared by the exports and the handlers.
extern const char kUnsupportedText[];    // "暂不支持此功能。"
extern const char kUnrecognisedText[];   // "服务器返回的结果无法识别"
extern const char kOrderUnknownText[];   // the order was sent but its state is not known
extern const char kOrderUnmatchedText[]; // accepted, but not found in the order list

}  // namespace orvo

// ---- Exports (undecorated names; every argument of the unsupported entries is 4 bytes, unread).

// Information and session.
TRADEAPI int32_t GetTraderDllVersion();  // 28
TRADEAPI int32_t GetNameOfTradeSystem(char* out);  // "QENT"; returns length + 1
TRADEAPI int32_t GetShortNameOfTradeSystem(char* out);  // 8 bytes "QENT\0\0\0\0"; returns 1
TRADEAPI int32_t GetServerCount();
TRADEAPI int32_t GetTradeServerName(int32_t index, char* out, int32_t size);
TRADEAPI int32_t TradeInitialize(HWND window, UINT message, int32_t server, const char* user,
                                 const char* password, const char* securityText,
                                 const char* iniPath);
TRADEAPI int32_t TradeFinalize();
TRADEAPI int32_t CheckUserSendHttpReq(const char* user, const char* password, int32_t moduleId,
                                      int32_t unused, int32_t server);
TRADEAPI void TraderDllFree(void* block);
TRADEAPI int32_t GetTradeDate(char* out);
TRADEAPI int32_t GetInvestor(char* name, char* user, char* password);
TRADEAPI int32_t ProcessCloseToday(const char* exchange);
TRADEAPI void GetExchangeID(int32_t index, char* out);

// Queries and orders (queued to the worker).
TRADEAPI int32_t QueryContract();
TRADEAPI int32_t QueryMaxOrderVolume(const char* code, const char* market, double price,
                                     char direction, char offset, char hedge);
TRADEAPI int32_t OrderInsert(const char* code, const char* market, double price, int32_t volume,
                             char direction, char offset, char hedge, char priceType,
                             char* orderNoOut, char* errorOut);
TRADEAPI int32_t OrderAction(const orvo::TradeApiOrder* order, const char* reason);
TRADEAPI int32_t QueryTradingAccount(const char* text, int32_t wait);
TRADEAPI int32_t QueryInvestorPosition(int32_t wait);
TRADEAPI int32_t QuerySinglePosition(const char* code, char direction, char hedge, int32_t wait);
TRADEAPI int32_t QueryTrade(const char* historyFrom, const char* historyTo, int32_t wait);
TRADEAPI int32_t QueryOrder(int32_t wait);
TRADEAPI int32_t ChangePassword(int32_t kind, const char* oldPassword, const char* newPassword);
TRADEAPI int32_t QueryQuote(const char* code, const char* market, int32_t wait);
TRADEAPI int32_t QuerySingleOrder(void* unused);

// Not offered by this platform: each posts its failure at once and returns 0.
TRADEAPI int32_t QuerySettlementInfo(int32_t, int32_t, int32_t);
TRADEAPI int32_t SettlementInfoConfirm();
TRADEAPI int32_t QueryMarginRate(int32_t, int32_t, int32_t);
TRADEAPI int32_t QueryMoneyHistory(int32_t, int32_t);
TRADEAPI int32_t QueryTradeStatistics(int32_t, int32_t);
TRADEAPI int32_t QueryInvestorPositionDetail();
TRADEAPI int32_t QueryBank();
TRADEAPI int32_t QueryBankBalance(const orvo::CKorlanTransferBankField* bank, const char* account,
                                  const char* fundsPassword, const char* bankPassword);
TRADEAPI int32_t QueryBankTransferDetail(const orvo::CKorlanTransferBankField* bank, const char* account);
TRADEAPI int32_t TransferBankToFuture(const orvo::CKorlanTransferBankField* bank, const char* account,
                                      const char* fundsPassword, const char* bankPassword, double amount);
TRADEAPI int32_t TransferFutureToBank(const orvo::CKorlanTransferBankField* bank, const char* account,
                                      const char* fundsPassword, const char* bankPassword, double amount);
TRADEAPI int32_t QueryCFMMC();
TRADEAPI int32_t QueryBrokerNotice();
TRADEAPI int32_t QueryFutureToBankLimit(const char* bankId, const char* branchId);
