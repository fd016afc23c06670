// The library's session: settings read at load, the session variables the worker, the poller and
// the handlers share, the result posting, the exchange seam, and the login.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include "platform/win32/sync.h"
#include "platform/win32/types.h"
#include "tradelib/trade_api.h"

class CHttpConnection;

namespace orvo {

class BlockPool;

// Request types of the single request slot.
enum RequestType : int32_t {
  kRequestStop = -1,
  kRequestNone = 0,
  kRequestContract = 3,
  kRequestMaxOrderVolume = 4,
  kRequestOrderInsert = 5,
  kRequestOrderAction = 6,
  kRequestTradingAccount = 7,
  kRequestInvestorPosition = 8,
  kRequestTrade = 9,
  kRequestOrder = 10,
  kRequestChangePassword = 11,
  kRequestSinglePosition = 14,
  kRequestQuote = 15,
  kRequestBank = 16,
  kRequestBankBalance = 17,
  kRequestBankTransfer = 18,       // direction 1 bank to futures, 2 futures to bank
  kRequestBankTransferDetail = 19,
  kRequestFutureToBankLimit = 20,
};

// Outcome of an OrderInsert as its handler leaves it in the slot.
enum class InsertOutcome : int32_t {
  kAccepted = 0,   // insertResult 0, thirdText the order number
  kRefused = 1,    // insertResult non-zero: the server's refusal, or the library's (not sent)
  kUnknown = 2,    // sent, but no return code came back: never send again
};

// The library's time-outs of one exchange with the server; curl cuts every exchange off after
// their sum, and a reply that stalls after the receive time-out.
constexpr DWORD kHttpConnectTimeoutMs = 3000;
constexpr DWORD kHttpSendTimeoutMs = 3000;
constexpr DWORD kHttpReceiveTimeoutMs = 6000;
constexpr DWORD kExchangeLimitMs =
    kHttpConnectTimeoutMs + kHttpSendTimeoutMs + kHttpReceiveTimeoutMs;
// The longest a call of the terminal's thread waits for the worker: one exchange in flight
// ahead of it may have to end first.
constexpr DWORD kSyncWaitMs = kExchangeLimitMs + 3000;
// Consecutive poll cycles without an answer before the link counts as lost.
constexpr int kLinkLostPolls = 3;
// The server's return code for a session it does not know, as after its restart.
constexpr long kSessionUnknownCode = -203;

// One request at a time, handed over by RequestIdleEvent.
struct TradeRequestSlot {
  int32_t type;
  char firstText[64];    // contract code, old password, or the account query's text
  char secondText[64];   // market id, new password; QuerySinglePosition: [0] the direction
  char thirdText[128];   // order number found by an insert; QuerySinglePosition: [0] the hedge
  int32_t direction;     // ChangePassword: the password kind
  int32_t offsetFlag;
  int32_t hedgeFlag;
  int32_t volume;
  double price;
  int32_t insertResult;
  char insertError[260];
  TradeApiOrder cancelRecord;
  InsertOutcome insertOutcome;
};

// One market of the contract list; entry 0 also carries the customer code.
struct MarketEntry {
  char marketId[8];
  char unused[8];
  char customerCode[16];
};
static_assert(sizeof(MarketEntry) == 32);
constexpr int kMarketTableSize = 8;

// Flags of [UI] in ..\cfg\consign.ini, read once at load; each is on only for the value 1.
struct LibrarySettings {
  bool processCloseDay = true;
  bool writeHttpLog = false;
  bool writeTradeLog = false;
};

struct SessionState {
  HWND window = nullptr;
  UINT message = 0;
  char userId[16] = {};
  char password[41] = {};
  char tradeDate[9] = {};
  char customerName[32] = {};
  char sessionId[20] = {};
  char firmId[20] = {};
  char serverAddress[200] = {};
  char cookie[1024] = {};
  char baseFolder[260] = {};
  char userFolder[260] = {};
  char tradeLogPath[260] = {};       // plain trade log
  char tradeLogCipherPath[260] = {}; // enciphered trade log
  MarketEntry markets[kMarketTableSize] = {};
  TradeRequestSlot slot = {};
  int32_t tradeCount = 0;
  // Trade numbers the terminal heard of since this login: a trade list that comes back shorter
  // never makes one of them new again.
  std::set<std::string> reportedTrades;
  HANDLE workerThread = nullptr;
  HANDLE pollThread = nullptr;
  BlockPool* pool = nullptr;
  bool open = false;  // a login succeeded and no TradeFinalize since
};

// The library-wide objects; created on first use, alive until unload.
LibrarySettings& Settings();
SessionState& Session();
// Serialises every exchange with the server (worker handlers, poller). Recursive.
CRITICAL_SECTION* HttpExchangeLock();
HANDLE RequestIdleEvent();  // auto-reset: the worker can take a request
HANDLE RequestEvent();      // auto-reset: wakes the worker
HANDLE PollStopEvent();     // auto-reset: ends the poller's wait
// Value of the last reply's Set-Cookie header; the transport writes it after every exchange.
std::string& CookieReceiver();

// Guards the market table (GetExchangeID, the contract handler, the insert's customer code);
// never held across an exchange.
std::mutex& MarketTableLock();

// Scoped hold of HttpExchangeLock.
class ExchangeGuard {
 public:
  ExchangeGuard() { EnterCriticalSection(HttpExchangeLock()); }
  ~ExchangeGuard() { LeaveCriticalSection(HttpExchangeLock()); }
  ExchangeGuard(const ExchangeGuard&) = delete;
  ExchangeGuard& operator=(const ExchangeGuard&) = delete;
};

// ---- Result posting (safe with or without a session).

// A block of the session's pool, or null (no session, or the pool cannot grow).
void* AllocResultBlock();
// Gives a block back to the pool it came from; null is ignored. Valid after the session ended.
void FreeResultBlock(void* block);
// Posts (kind [| TRD_FAILED], lParam) to the session's window. False when nothing was posted.
bool PostResult(int kind, bool failed, LPARAM lParam);
// Copies `size` bytes of `record` (at most a block) into a new block and posts it. When the post
// fails the block goes back to the pool; when no block is left nothing is posted. False then.
bool PostRecord(int kind, const void* record, size_t size);
// Posts (kind | TRD_FAILED) with `text` (cut to the block) in a block; lParam 0 when no block.
void PostFailureText(int kind, const char* text);
// The worker has finished its request's work (handlers call this before their last message).
void SignalRequestIdle();

// ---- The exchange seam.

// How the last exchange of the calling thread ended: answered (a reply came, whatever it says),
// not sent (nothing of the request reached the server: bad address, resolve, connect or TLS
// failure, or the session is stopping), or unknown (the request left and no reply came).
enum class Delivery { kAnswered, kNotSent, kUnknown };
Delivery LastDelivery();
// A true text for the last exchange's transport failure (empty when it was answered).
std::string LastTransportText();
// Records the outcome of the exchange the calling thread just made (transport code).
void SetLastDelivery(Delivery delivery, std::string text = {});

// Posts a request text to the server and returns the reply text (empty on transport failure;
// LastDelivery tells which failure). Every request builder goes through here: the protocol
// code's HttpPostXml, or a test exchange. On the worker and the poller nothing is sent once the
// session is stopping.
std::string PostRequestText(const char* requestText);
// With the HTTP log on ([UI] of the settings): appends text, its secrets masked
// (RedactSecrets), to the user folder's HttpTradeLog.txt.
void WriteHttpLog(const std::string& text);
// Set by StopSessionThreads, cleared when the threads start.
bool SessionStopping();
void SetSessionStopping(bool on);
// Marks the calling thread as one of the session's threads (they honour the stop request).
void EnterSessionThread();
namespace testing {
// Replaces the transport; `setCookie` receives the reply's Set-Cookie value. Null restores it.
// An empty reply counts as unknown, any other as answered, unless the exchange itself calls
// SetDelivery.
using ExchangeFunction = std::string (*)(const char* requestText, std::string* setCookie);
void SetExchange(ExchangeFunction exchange);
void SetDelivery(Delivery delivery);
}  // namespace testing

// ---- The login (TradeInitialize and TradeFinalize are the exports).

// One attempt on server entry `index`; kLoginOk or a TradeInitialize code, errorText on refusal.
int32_t LoginToServer(HWND window, UINT message, int index, const char* user,
                      const char* password, const char* iniPath, char* errorText,
                      size_t errorSize);
// Stops the threads cooperatively and clears the session; always 0, also without a session.
int32_t FinalizeSession();
// The trade date: `<CU_D>` "YYYY-MM-DD" (else `localDate`), then stepped day by day until its day
// of the month is `day` (only for 1..31); written as eight digits into out[9].
void ComputeTradeDate(const char* cuD, int day, const SYSTEMTIME& localDate, char out[9]);
// The last backslash of a GBK path (trail bytes of two-byte characters are not separators), or
// null when it has none.
const char* LastBackslash(const char* path);
// User ids that become file names: letters, digits and "_-.", not empty, no leading '.', no "..".
bool IsSafeUserId(const char* user);
// Reads [UI] of the settings file into Settings() (done at its first use; tests call it again).
void LoadLibrarySettings(const char* path);

// ---- Provided by the protocol and handler code.

// The session's link to the server: address, connection, cookie and session id. A module check
// of another user during a session logs in on a link of its own and puts the session's back.
struct TradeLink {
  TradeLink();
  ~TradeLink();
  std::string address, cookie, sessionId;
  std::unique_ptr<CHttpConnection> connection;
};
// Exchanges the session's link with `link` (caller holds HttpExchangeLock).
void SwapTradeLink(TradeLink& link);

// Connection and transport: ConnectTradeServer stores and opens the address; HttpPostXml posts
// one text on the shared connection and writes the Set-Cookie value into CookieReceiver().
void ConnectTradeServer(const char* address);
std::string HttpPostXml(const char* requestText);
// Request builders: format (values escaped, lengths checked) and post through PostRequestText;
// the reply text, or empty when a value does not fit (nothing is sent then).
std::string RequestUserLogin(const char* user, const char* password);
std::string RequestFirmInfoLong(const char* user, const char* sessionId);
std::string RequestSysTimeQuery(const char* user, const char* sessionId);
std::string RequestCheckUser(const char* user, const char* traderId, const char* sessionId,
                             int moduleId);
// Reply reading: false when the reply has no <RETCODE> / no such tag. Tag values are read with
// the two-byte-aware trimmed copy, at most size - 1 bytes.
bool ReplyReturnCode(const std::string& reply, long* code);
bool ReplyTagText(const std::string& reply, const char* tag, char* out, size_t size);
// Per-user folder and trade log.
int MakeDirectoryPath(const char* path);
void CopyTerminalFilesOnce(const char* baseFolder, const char* userFolder);
void WriteTradeLog(const char* text, bool stamped);
// Poller steps, each under HttpExchangeLock held by the caller: the order step sends
// my_weekorder_query, posts kind 21 per changed order and logs the reply; the trade step sends
// querytrade and posts kind 22 per new trade. A failed query changes no state.
void PollOrderStep();
void PollTradeStep();
// Worker handlers: each reads Session().slot, holds HttpExchangeLock for its whole run, calls
// SignalRequestIdle() when its work is done and posts its results. DoOrderInsert leaves its
// outcome in slot.insertOutcome / insertResult / thirdText / insertError.
void DoQueryContract();
void DoQueryMaxOrderVolume();
void DoOrderInsert();
void DoOrderAction();
void DoQueryTradingAccount();
void DoQueryInvestorPosition();
void DoQueryTrade();
void DoQueryOrder();
void DoChangePassword();
void DoQuerySinglePosition();
// The bank requests: firstText the bank id, secondText the account (or code; the branch for the
// limit), thirdText the funds and the bank password in its two halves, price the amount.
void DoQueryBank();
void DoQueryBankBalance();
void DoBankTransfer();
void DoQueryBankTransferDetail();
void DoQueryFutureToBankLimit();

}  // namespace orvo
