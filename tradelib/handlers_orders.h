// The order and trade handlers of the worker and the poller's order and trade steps. Each core
// routine reads the session and the remembered state, talks to the server through
// PostRequestText and reports through a ResultSink, so tests can watch what it would post. The
// Do*/Poll* entries of session.h wrap them with HttpExchangeLock and the real posting sink.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tradelib/session.h"
#include "tradelib/trade_api.h"
#include "tradelib/user_files.h"

namespace orvo {

// Where a handler's results go, in posting order.
class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // A record in a block: (kind, block). False when it could not be posted (no block, no window).
  virtual bool Record(int kind, const void* data, size_t size) = 0;
  // A failure with a block of bytes (a text with its terminator, or a cancel error).
  virtual void Failure(int kind, const void* data, size_t size) = 0;
  // (kind, 0): the end of a list, or a success without data.
  virtual void Close(int kind) = 0;
  // The worker's request is done (RequestIdleEvent).
  virtual void Idle() = 0;
  void FailureText(int kind, std::string_view text);
};

// Posts to the session's window with the pool's blocks.
class PostingSink : public ResultSink {
 public:
  bool Record(int kind, const void* data, size_t size) override;
  void Failure(int kind, const void* data, size_t size) override;
  void Close(int kind) override;
  void Idle() override;
};

// A library text for a request whose values did not fit; nothing was sent.
extern const char kRequestTooLongText[];

// The order terms the server can take: a volume above 0, direction '0' or '1', a price above 0
// and below kMaxOrderPrice, offset '0' (open), '1' (close) or '3' (close today). Null when they
// are fine, else the refusal's text.
const char* CheckOrderArguments(double price, int32_t volume, char direction, char offset);
// A contract code the server can take: 1 to 31 characters (what an order record holds). Null when
// it is fine, else the refusal's text.
const char* CheckOrderCode(const char* code);
// Prices of this size and above are no contract's; "%.2f" of them would not fit a request.
constexpr double kMaxOrderPrice = 1e9;

// Record builders from one record of a list reply (see protocol_replies.h).
TradeApiOrder OrderFromRecord(std::string_view record);
TradeApiTradeBlock TradeFromRecord(std::string_view record);

// The paths that map the server's close kinds into offset flags.
enum class ClosePath { kInsert, kListed, kTradeQuery };
// Returns the offset flag after the path's rule and the close-today rule.
char MapCloseKind(ClosePath path, std::string_view record, char offsetFlag, bool closeToday);

// The core routines. The caller holds HttpExchangeLock; `states` is the session's store; each
// saves the store once, after its results were posted.
void RunOrderInsert(SessionState& s, OrderStateStore& states, ResultSink& sink);
// The insert in two halves. The first ends with the caller's answer in the slot (and Idle): the
// checks, the ordersubmit, and for a server that does not name the new order the list walk that
// finds its number, with the order's record posted. What it leaves for after the caller has
// gone on: the record of a named order, read from the list, and the save.
struct InsertFollowUp {
  bool listed = false;  // the named order's record is still to be read from the list
  bool save = false;
  std::string code, named;
  char direction = 0, wanted = 0;
  int32_t volume = 0;
  double price = 0;
};
InsertFollowUp RunOrderSubmit(SessionState& s, OrderStateStore& states, ResultSink& sink);
void RunInsertFollowUp(SessionState& s, OrderStateStore& states, ResultSink& sink, const InsertFollowUp& f);
// The worker's run of a follow-up, as the Do* handlers run theirs.
void DoInsertFollowUp(const InsertFollowUp& f);
// The update it posts is remembered as reported in states, so the poller does not post it again.
void RunOrderAction(SessionState& s, OrderStateStore& states, ResultSink& sink);
void RunQueryOrder(SessionState& s, OrderStateStore& states, ResultSink& sink);
void RunQueryTrade(SessionState& s, OrderStateStore& states, ResultSink& sink);
void RunPollOrders(SessionState& s, OrderStateStore& states, ResultSink& sink);
void RunPollTrades(SessionState& s, OrderStateStore& states, ResultSink& sink);

}  // namespace orvo
