/*
 * Runs order and cancel calls of the trade library one after another, off the thread that asked
 * for them. Queue appends a record and StartFront gives the front one a thread, which fills in the
 * record's result and posts its number to a hidden window. The window's message brings Returned
 * back to the asking thread, where the record is taken off the queue, the next call starts and the
 * callback runs. The globals have no lock: the worker touches just its own record, and the queue
 * and flags stay with the asking thread.
 */
#include "client/trade/order_calls.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/trade/trade_api_slots.h"
#include "platform/win32/messages.h"
#include "tradelib/trade_api.h"

namespace {

constexpr UINT kCallReturned = WM_USER + 73;

struct Call {
  unsigned seq = 0;  // tells a late return message from the current call's
  OrderCallArgs args;
  OrderCallDone done;
  OrderCallResult result;
  bool cancel = false;  // an OrderAction of order, not an OrderInsert
  CKorlanOrderField order{};
  std::string reason;
  CancelCallDone cancelDone;
};

void Hand(Call& call) {
  if (call.cancel) {
    if (call.cancelDone) call.cancelDone(call.result.rc);
  } else if (call.done) {
    call.done(call.result);
  }
}

std::deque<std::unique_ptr<Call>> g_queue;  // the front one is out while g_thread runs
// Holds a thread just for calls that really run on one. Inline and unbound calls leave it empty,
// which is why each join asks joinable() first.
std::thread g_thread;
bool g_out = false;
std::vector<std::function<void()>> g_after;
// Function-local: set by another unit's start-up code.
std::function<void(OrderCallsState)>& Listener() {
  static std::function<void(OrderCallsState)> listener;
  return listener;
}
unsigned g_nextSeq = 1;
bool g_inline = false;

class ReturnWindow : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
};
std::unique_ptr<ReturnWindow> g_window;

void StartFront();

void Tell(OrderCallsState state) {
  if (Listener()) Listener()(state);
}

using InsertFunction = decltype(TradeApiSlots::OrderInsert);
using ActionFunction = decltype(TradeApiSlots::OrderAction);

// The library call itself, on whichever thread runs it; only the call's own record is touched.
void RunCall(Call* call, InsertFunction insert, ActionFunction action) {
  if (call->cancel) {
    call->result.rc = action(reinterpret_cast<const orvo::TradeApiOrder*>(&call->order), call->reason.c_str());
    return;
  }
  char orderNo[32] = {};
  std::vector<char> message(kOrderCallMessageSize, 0);
  // At most 1023 bytes are copied into the zeroed 1024, so a longer message is cut and the last
  // byte stays zero.
  std::memcpy(message.data(), call->args.message.data(), std::min(call->args.message.size(), message.size() - 1));
  const OrderCallArgs& a = call->args;
  call->result.rc = insert(a.code.c_str(), a.market.c_str(), a.price, a.volume, a.direction, a.offset, a.hedge,
                           a.priceType, a.wantsOrderNo ? orderNo : nullptr, message.data());
  orderNo[sizeof orderNo - 1] = 0;
  message.back() = 0;
  call->result.orderNo = orderNo;
  call->result.text = message.data();
  call->result.buffer.assign(message.data(), message.size());
}

// The front call's result is handed over; the next one goes out before this one's handler runs,
// so a box the handler shows holds no decided order back.
void Returned(unsigned seq) {
  // FinishOrderCalls joins the thread without waiting for its message, so that message can arrive
  // after the call was handed over. The number also rejects it when a newer call is already out.
  if (!g_out || g_queue.empty() || g_queue.front()->seq != seq) return;
  // The thread has nothing left to do after posting, so this wait is short. Assigning a new thread
  // to g_thread while it is still joinable would end the process.
  if (g_thread.joinable()) g_thread.join();
  g_out = false;
  std::unique_ptr<Call> call = std::move(g_queue.front());
  g_queue.pop_front();
  StartFront();
  if (!g_out && g_queue.empty()) Tell(OrderCallsState::kReturned);
  Hand(*call);
  // With A and B queued, A's return starts B and stops here after A's handler. B's return then
  // tells kReturned, runs its handler and tells kIdle. A handler that queued a new call also stops
  // here.
  if (g_out || !g_queue.empty()) return;
  std::vector<std::function<void()>> after;
  // Swapped out first, so a function that registers another one does not change the list being
  // walked.
  after.swap(g_after);
  Tell(OrderCallsState::kIdle);
  for (auto& fn : after) fn();
}

LRESULT ReturnWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kCallReturned) {
    Returned(static_cast<unsigned>(wParam));
    return 0;
  }
  return EWnd::WindowProc(msg, wParam, lParam);
}

void StartFront() {
  if (g_out || g_queue.empty()) return;
  if (!g_window) {
    g_window = std::make_unique<ReturnWindow>();
    g_window->Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE);
  }
  Call* call = g_queue.front().get();
  auto insert = g_TradeApi.OrderInsert;
  auto action = g_TradeApi.OrderAction;
  g_out = true;
  const bool bound = call->cancel ? action != nullptr : insert != nullptr;
  if (g_inline && bound) {
    RunCall(call, insert, action);
    Returned(call->seq);
    return;
  }
  // Without a library function the failure is still posted and not handed over here, so the
  // callback runs after the sender has returned, even in inline mode.
  if (!bound) {
    call->result.rc = orvo::kOrderNotSent;
    PostMessageA(g_window->hwnd, kCallReturned, call->seq, 0);
    return;
  }
  const HWND back = g_window->hwnd;
  const unsigned seq = call->seq;
  // The raw pointer stays good because the queue owns the record through a unique_ptr and Returned
  // joins the thread before the record is destroyed.
  g_thread = std::thread([call, insert, action, back, seq] {
    RunCall(call, insert, action);
    PostMessageA(back, kCallReturned, seq, 0);
  });
}

}  // namespace

namespace {
void Queue(std::unique_ptr<Call> call) {
  call->seq = g_nextSeq++;
  const bool first = !g_out && g_queue.empty();
  g_queue.push_back(std::move(call));
  if (first) Tell(OrderCallsState::kBusy);
  StartFront();
}
}  // namespace

void SendOrderCall(const OrderCallArgs& args, OrderCallDone done) {
  auto call = std::make_unique<Call>();
  call->args = args;
  call->done = std::move(done);
  Queue(std::move(call));
}

void SendCancelCall(const CKorlanOrderField& order, const std::string& reason, CancelCallDone done) {
  auto call = std::make_unique<Call>();
  call->cancel = true;
  call->order = order;
  call->reason = reason;
  call->cancelDone = std::move(done);
  Queue(std::move(call));
}

// Already false while the last call's handler runs, since Returned pops the record first.
// AfterOrderCalls used inside that handler therefore runs its function at once.
bool OrderCallsPending() { return g_out || !g_queue.empty(); }

void AfterOrderCalls(std::function<void()> fn) {
  if (!OrderCallsPending()) {
    fn();
    return;
  }
  g_after.push_back(std::move(fn));
}

void SetOrderCallsListener(std::function<void(OrderCallsState)> listener) { Listener() = std::move(listener); }

void FinishOrderCalls() {
  if (!OrderCallsPending()) return;
  // The call that is out ends within the library's deadline; the queued ones stay unsent.
  std::deque<std::unique_ptr<Call>> unsent;
  Tell(OrderCallsState::kReturned);
  if (g_out) {
    if (g_thread.joinable()) g_thread.join();
    g_out = false;
    unsent.swap(g_queue);
    std::unique_ptr<Call> call = std::move(unsent.front());
    unsent.pop_front();
    Hand(*call);
  } else {
    unsent.swap(g_queue);
  }
  for (auto& call : unsent) {
    call->result.rc = orvo::kOrderNotSent;
    call->result.text = "交易已退出，委托未发出。";
    call->result.buffer = call->result.text;
    Hand(*call);
  }
  std::vector<std::function<void()>> after;
  after.swap(g_after);
  Tell(OrderCallsState::kIdle);
  for (auto& fn : after) fn();
}

namespace order_calls_testing {
void RunInline(bool on) { g_inline = on; }
}  // namespace order_calls_testing
