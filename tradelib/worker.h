// The request worker and the one-second poller of an open session.
#pragma once
#include <cstdint>
#include <functional>
#include "platform/win32/types.h"
#include "tradelib/session.h"

namespace orvo {

// Starts the worker and then the poller. False when either cannot start (nothing left running).
bool StartSessionThreads();
// Asks both threads to stop (stop request, wake-up events) and waits until they have ended; a
// thread in an exchange ends when the exchange does (bounded by the HTTP time-outs). Never kills.
void StopSessionThreads();

// Server time "HH:MM:SS" as seconds on the poller's fixed calendar day; times before 07:00 belong
// to the next day. False when the text is not a time.
bool ServerTimeSample(const char* cuT, int32_t* sample);
// The market event between two samples: kMarketOpened, kMarketClosed or 0.
int MarketTransition(int32_t previous, int32_t current);

// Hands a request of `type` to the worker. `idleWait` is the wait for the idle state (at most
// kSyncWaitMs, 1 or 0); `fill` copies the arguments into the slot. False when the worker was not
// idle in time.
bool QueueRequest(int32_t type, DWORD idleWait,
                  const std::function<void(TradeRequestSlot&)>& fill);

// An order insert on the calling thread, its arguments in the slot (whose idle state the caller
// holds): waits at most `wait` ms for the exchange, sends the order and leaves its answer in the
// slot as the insert handler does; the order's record and the save go to the worker. False when
// the exchange did not come free in time: nothing was sent.
bool SubmitInsert(DWORD wait);

// A queued order insert is sent only if its caller has not given up on it: the handler calls
// BeginInsertSend right before the order leaves (false: withdrawn, send nothing), the caller
// WithdrawInsert when its wait ran out (true: withdrawn in time, nothing was sent).
void MarkInsertQueued();
bool BeginInsertSend();
bool WithdrawInsert();

// One poll cycle's outcome for the link watch: after kLinkLostPolls cycles in a row without an
// answer, or at once when a poll went out and the server held it past the receive time-out (a
// frozen server, not a refused connection), the link is reported lost once (kLinkLost), and the
// first answered cycle after that reports it back (kLinkBack); 0 when the state did not change.
class LinkWatch {
 public:
  int Cycle(bool answered, bool heldUnanswered = false);
 private:
  int failed_ = 0;
  bool reported_ = false;
};

}  // namespace orvo
