// The library's OrderInsert waits for the trading server, up to its own deadline, and its
// OrderAction waits for the library to be free of the order before it. Every order and cancel
// the terminal decides goes through here: the call runs on a thread of its own, one at a time,
// so the GUI thread keeps painting quotes and answering the trader meanwhile. Each is handed to
// the library exactly once, and its result comes back on the GUI thread, in the order they were
// decided, to the code that decided it. GUI thread only, except the call itself.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "client/trade/trade_records.h"

struct OrderCallArgs {
  std::string code, market;
  double price = 0;
  int32_t volume = 0;
  char direction = '0', offset = '0', hedge = '1', priceType = '2';
  bool wantsOrderNo = true;  // false: the library gets no buffer for the order number
  // What the library's message buffer holds going in (the order-message block); the library
  // gets kOrderCallMessageSize bytes.
  std::string message;
};

constexpr size_t kOrderCallMessageSize = 1024;

struct OrderCallResult {
  int32_t rc = 0;
  std::string orderNo;
  // The message buffer after the call, up to its first zero byte, and all of it.
  std::string text;
  std::string buffer;
};

using OrderCallDone = std::function<void(const OrderCallResult&)>;

// Hands a decided order to the library: at once when no call is out, else right after the calls
// queued before it have returned and their results were handled.
void SendOrderCall(const OrderCallArgs& args, OrderCallDone done);
// A decided cancel, in the same line as the orders: the library's OrderAction gets a copy of the
// record as it stood when the cancel was decided, with reason; done hears its answer
// (kOrderNotSent when it never reached the library).
using CancelCallDone = std::function<void(int32_t rc)>;
void SendCancelCall(const CKorlanOrderField& order, const std::string& reason, CancelCallDone done);
// True while a call is out or queued.
bool OrderCallsPending();
// Runs fn once no call is out or queued (at once when none is).
void AfterOrderCalls(std::function<void()> fn);
enum class OrderCallsState {
  kBusy,      // the first call went out
  kReturned,  // the last call came back; its result is about to be handled
  kIdle,      // the last result was handled
};
// Told of each change of the calls' state. kReturned comes before the result's handler runs, so
// that nothing the handler shows (a box with its own message loop) stands under a stale wait.
void SetOrderCallsListener(std::function<void(OrderCallsState)> listener);
// Before the library is finalised: waits for the call that is out and hands its result over;
// the calls still queued never reach the library and are told so (kOrderNotSent).
void FinishOrderCalls();

namespace order_calls_testing {
// On: each call runs on the calling thread and its result is handled before SendOrderCall
// returns, for tests about what is sent rather than about the wait.
void RunInline(bool on);
}  // namespace order_calls_testing
