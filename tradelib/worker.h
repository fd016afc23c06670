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

// Hands a request of `type` to the worker. `idleWait` is the wait for the idle state (INFINITE,
// 1 or 0); `fill` copies the arguments into the slot. False when the worker was not idle in time.
bool QueueRequest(int32_t type, DWORD idleWait,
                  const std::function<void(TradeRequestSlot&)>& fill);

}  // namespace orvo
