// The trading-server simulator: an HTTP/1.1 (optionally HTTPS) peer on 127.0.0.1 that answers
// the trade library's XML requests for a few accounts and contracts. It is an independent test
// peer: it shares no code with the library it serves. Texts are GB2312/GBK bytes throughout.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trade_sim {

// A bank of an account: the money on the bank side and the bank's own password.
struct SimBank {
  std::string id;        // four characters
  std::string branch;
  std::string name;
  std::string account;
  std::string password;
  double balance = 0;
};

struct SimAccount {
  std::string user;
  std::string password;
  std::string name;            // customer name
  std::string firmId;          // <FI> of the long firm_info reply
  std::vector<std::string> customerCodes;  // <CD> texts of <CDS>
  double beginBalance = 1000000.0;
  bool mustChangePassword = false;
  std::vector<SimBank> banks;  // the transfers' funds password is the login password
  int withdrawalFloor = 0;     // <LIMIT> of bank_limit
};

struct SimContract {
  std::string code;    // without the "99" prefix the requests add
  std::string market;  // <MA_I>
  std::string name;
  double size = 10.0;        // <CT_S>
  double tick = 1.0;         // <SPREAD>
  std::string state = "0";   // <STA>: "0"/"1" tradable, "2" suspended
  double marginRate = 0.1;
  double feeRate = 0.0003;   // of the traded value
};

struct SimOrder {
  int64_t orderNo = 0;
  std::string user;
  std::string code;        // without "99"
  int side = 1;            // 1 buy, 2 sell
  int settle = 1;          // 1 open, 2 close
  std::string closeMode;   // <CLOSEMODE> of the request (trimmed)
  std::string timeFlag;    // <TIMEFLAG> of the request (trimmed)
  std::string customerId;
  double price = 0;
  int qty = 0;
  int balance = 0;         // unfilled
  int state = 1;           // 1 queued, 2 part traded, 3 all traded, 5 part traded and cancelled, 6 cancelled
  std::string time;        // "YYYY-MM-DD HH:MM:SS"
  std::string cancelTime;  // "HH:MM:SS" once cancelled
};

struct SimTrade {
  int64_t tradeNo = 0;
  int64_t orderNo = 0;
  std::string user;
  std::string code;
  int side = 1;
  int settle = 1;
  std::string closeMode;
  std::string timeFlag;
  double price = 0;
  int qty = 0;
  double closeProfit = 0;
  double commission = 0;
  std::string time;
};

// One logged request as the simulator received it.
struct SimRequest {
  std::string name;     // the REQ name, empty when none was found
  std::string path;     // request target
  std::string cookie;   // the Cookie header, empty when absent
  std::string body;
};

enum class FaultKind {
  None,
  RefuseLogin,   // userlogin answers a negative code with the fault's message
  DropBefore,    // close the connection without processing or answering
  DropAfter,     // process the request, then close without answering
  NoRetcode,     // process, answer a body without <RETCODE>
  StallBefore,   // hold the request until ReleaseStall/Stop, then process and answer
  StallAfter,    // process, then hold the answer until ReleaseStall/Stop
  ErrorCode,     // answer the fault's code and message without processing
};

struct Fault {
  FaultKind kind = FaultKind::None;
  std::string request;  // REQ name it applies to; empty = every request
  int count = -1;       // how many requests it hits; -1 = until cleared
  int retcode = -1;     // ErrorCode, RefuseLogin
  std::string message{};  // ErrorCode, RefuseLogin (GBK); {} lets a brace list stop before it
};

struct SimOptions {
  uint16_t port = 0;       // 0: any free port
  bool https = false;
  std::string certDir;     // where the generated test certificate goes; empty: a new temp folder
  bool defaultData = true; // load the built-in accounts and contracts
  // The first order and trade numbers. A simulator started again on the same server day must not
  // hand out the numbers of its last run: the trade library keeps what it saw of them per day.
  int64_t firstOrderNo = 100001;
  int64_t firstTradeNo = 500001;
  // A running clock (seconds since 1970 UTC), told in the exchanges' time, UTC+8; unset, the
  // clock stands at 2026-01-05 10:00:00. SetClock sets it still from then on.
  std::function<int64_t()> clockUtc;
  // Told of each request as it arrives, before it is processed, on the connection's thread.
  std::function<void(const SimRequest&)> onRequest;
};

class TradeSim {
 public:
  explicit TradeSim(SimOptions options = {});
  ~TradeSim();
  TradeSim(const TradeSim&) = delete;
  TradeSim& operator=(const TradeSim&) = delete;

  // Binds 127.0.0.1 and starts serving; false with ErrorText() when it cannot.
  bool Start();
  // Closes the listener and every connection, releases stalls, joins all threads.
  void Stop();
  uint16_t Port() const;
  std::string Url() const;         // "http(s)://127.0.0.1:<port>/"
  std::string CertFile() const;    // PEM certificate (also the CA file for clients); https only
  std::string ErrorText() const;

  void AddAccount(const SimAccount& account);
  void AddContract(const SimContract& contract);
  // Sets the price of a contract and fills the queued orders it crosses, at most maxFill lots
  // per order (negative: the whole balance).
  void SetPrice(const std::string& code, double price, int maxFill = -1);
  // The server clock: date "YYYY-MM-DD", time "HH:MM:SS"; tradingDay is <DAY> (0: omitted).
  void SetClock(const std::string& date, const std::string& time, int tradingDay = 0);
  void AddFault(const Fault& fault);
  void ClearFaults();
  void ReleaseStall();
  // Marks the user's current session as taken over by another login (-201 from then on).
  void TakeOver(const std::string& user);
  // A cookie check: when on, requests after the login must carry the session's cookie.
  void RequireCookie(bool on);

  std::vector<SimOrder> Orders(const std::string& user = {}) const;
  std::vector<SimTrade> Trades(const std::string& user = {}) const;
  std::vector<SimRequest> Requests() const;
  std::string Password(const std::string& user) const;
  std::string SessionId(const std::string& user) const;
  std::string SessionCookie(const std::string& user) const;  // name=value of the login's Set-Cookie

  // The XML answer for one request body (no transport); used by the server and by tests.
  // setCookie receives the Set-Cookie value to send, empty for none.
  std::string Answer(const std::string& body, const std::string& cookie, std::string& setCookie);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The value of the first <tag> in text up to the next '<', trimmed of blanks, tabs and line ends;
// found is false when the tag is absent.
std::string TagValue(const std::string& text, const std::string& tag, bool* found = nullptr);

// The prices of a price file: one "CODE PRICE" per line; blank lines, text from '#' on and lines
// that are not a code and a price above 0 are skipped.
std::vector<std::pair<std::string, double>> ParsePriceLines(const std::string& text);

}  // namespace trade_sim
