#include "tradelib/worker.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include "platform/win32/sync.h"
#include "platform/win32/error.h"
#include "platform/win32/thread.h"

namespace orvo {

namespace {

std::atomic<bool> g_stop{false};

using Handler = void (*)();

Handler HandlerFor(int32_t type) {
  switch (type) {
    case kRequestContract: return DoQueryContract;
    case kRequestMaxOrderVolume: return DoQueryMaxOrderVolume;
    case kRequestOrderInsert: return DoOrderInsert;
    case kRequestOrderAction: return DoOrderAction;
    case kRequestTradingAccount: return DoQueryTradingAccount;
    case kRequestInvestorPosition: return DoQueryInvestorPosition;
    case kRequestTrade: return DoQueryTrade;
    case kRequestOrder: return DoQueryOrder;
    case kRequestChangePassword: return DoChangePassword;
    case kRequestSinglePosition: return DoQuerySinglePosition;
    default: return nullptr;
  }
}

DWORD WINAPI RequestWorkerThread(LPVOID) {
  for (;;) {
    if (WaitForSingleObject(RequestEvent(), INFINITE) != WAIT_OBJECT_0) return 0;
    TradeRequestSlot& slot = Session().slot;
    if (g_stop.load() || slot.type == kRequestStop) return 0;
    if (Handler handler = HandlerFor(slot.type)) {
      handler();
    } else {
      if (slot.type == kRequestOrderInsert) {
        // A kind without a handler sends nothing, so an insert is a plain refusal.
        slot.insertOutcome = InsertOutcome::kRefused;
        slot.insertResult = -1;
        strncpy(slot.insertError, kUnrecognisedText, sizeof slot.insertError - 1);
      }
      SignalRequestIdle();
    }
  }
}

constexpr int32_t H(int h, int m) { return h * 3600 + m * 60; }
constexpr int32_t kNextDay = 24 * 3600;

// A sample pair crosses a boundary only from the interval just before it, so a jump over a
// whole session (08:00 to 12:00) reports nothing.
struct Rule {
  int32_t previousFrom;
  int32_t from;
  int32_t until;  // exclusive; -1 none
  int event;
};
constexpr Rule kRules[] = {
    {0, H(9, 0), H(11, 30), 1},               {H(11, 30), H(13, 30), H(16, 0), 1},
    {H(16, 0), H(18, 50), H(18, 59), 1},      {H(18, 59), H(19, 0), kNextDay + H(3, 0), 1},
    {H(9, 0), H(11, 30), H(13, 30), 2},       {H(13, 30), H(16, 0), H(18, 50), 2},
    {H(18, 50), H(18, 59), H(19, 0), 2},      {H(19, 0), kNextDay + H(3, 0), -1, 2},
};

DWORD WINAPI PollThread(LPVOID) {
  bool havePrevious = false;
  int32_t previous = 0;
  for (;;) {
    if (WaitForSingleObject(PollStopEvent(), 1000) != WAIT_TIMEOUT || g_stop.load()) return 0;
    ExchangeGuard guard;
    SessionState& s = Session();
    const std::string reply = RequestSysTimeQuery(s.userId, s.sessionId);
    long code = 0;
    if (ReplyReturnCode(reply, &code) && code == -201) {
      PostResult(TRD_MARKET_STATE, false, kSessionTakenOver);
      return 0;
    }
    char cuT[32] = {};
    int32_t current = 0;
    if (ReplyTagText(reply, "<CU_T>", cuT, sizeof cuT) &&
        ServerTimeSample(cuT, &current)) {
      if (havePrevious) {
        const int event = MarketTransition(previous, current);
        if (event) {
          PostResult(TRD_MARKET_STATE, false, event);
          WriteTradeLog(event == kMarketOpened ? "开盘" : "收盘", true);
        }
      }
      previous = current;
      havePrevious = true;
    }
    PollOrderStep();
    PollTradeStep();
  }
}

}  // namespace

bool ServerTimeSample(const char* cuT, int32_t* sample) {
  if (!cuT || strlen(cuT) < 8 || cuT[2] != ':' || cuT[5] != ':') return false;
  for (int i : {0, 1, 3, 4, 6, 7})
    if (cuT[i] < '0' || cuT[i] > '9') return false;
  const int h = (cuT[0] - '0') * 10 + (cuT[1] - '0');
  const int m = (cuT[3] - '0') * 10 + (cuT[4] - '0');
  const int sec = (cuT[6] - '0') * 10 + (cuT[7] - '0');
  if (h > 23 || m > 59 || sec > 59) return false;
  int32_t value = h * 3600 + m * 60 + sec;
  if (h < 7) value += kNextDay;
  *sample = value;
  return true;
}

int MarketTransition(int32_t previous, int32_t current) {
  for (const Rule& rule : kRules) {
    if (previous >= rule.previousFrom && previous < rule.from && current >= rule.from && (rule.until < 0 || current < rule.until))
      return rule.event;
  }
  return 0;
}

bool StartSessionThreads() {
  SessionState& s = Session();
  g_stop = false;
  s.workerThread = CreateThread(nullptr, 0, RequestWorkerThread, nullptr, 0, nullptr);
  if (!s.workerThread) return false;
  s.pollThread = CreateThread(nullptr, 0, PollThread, nullptr, 0, nullptr);
  if (!s.pollThread) {
    StopSessionThreads();
    return false;
  }
  return true;
}

void StopSessionThreads() {
  SessionState& s = Session();
  g_stop = true;
  HANDLE threads[2];
  DWORD count = 0;
  if (s.workerThread) threads[count++] = s.workerThread;
  if (s.pollThread) threads[count++] = s.pollThread;
  if (count) {
    // Re-sent every round: a thread that was in an exchange sees the request when it returns.
    for (;;) {
      s.slot.type = kRequestStop;
      SetEvent(RequestEvent());
      SetEvent(PollStopEvent());
      const DWORD r = WaitForMultipleObjects(count, threads, TRUE, 10000);
      if (r != WAIT_TIMEOUT) break;
    }
  }
  if (s.workerThread) CloseHandle(s.workerThread);
  if (s.pollThread) CloseHandle(s.pollThread);
  s.workerThread = s.pollThread = nullptr;
}

bool QueueRequest(int32_t type, DWORD idleWait,
                  const std::function<void(TradeRequestSlot&)>& fill) {
  if (!Session().open) return false;
  if (WaitForSingleObject(RequestIdleEvent(), idleWait) != WAIT_OBJECT_0) return false;
  TradeRequestSlot& slot = Session().slot;
  if (fill) fill(slot);
  slot.type = type;
  SetEvent(RequestEvent());
  return true;
}

}  // namespace orvo
