#include "tradelib/worker.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include "platform/win32/sync.h"
#include "platform/win32/error.h"
#include "platform/win32/thread.h"
#include "tradelib/handlers_orders.h"

namespace orvo {

namespace {

// Requests queued and not yet finished by the worker, an insert waiting for or holding the
// exchange, and inserts' follow-ups not yet run; the poller gives way while there are any.
std::atomic<int> g_requestsPending{0};
// A request waits in the slot (the worker's wake-up may also be for a follow-up alone).
std::atomic<bool> g_slotQueued{false};
// What accepted inserts left for the worker, run before the request in the slot.
std::mutex g_followUpsLock;
std::deque<InsertFollowUp> g_followUps;

enum InsertPhase : int { kInsertIdle, kInsertQueued, kInsertSending, kInsertWithdrawn };
std::atomic<int> g_insertPhase{kInsertIdle};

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
    case kRequestBank: return DoQueryBank;
    case kRequestBankBalance: return DoQueryBankBalance;
    case kRequestBankTransfer: return DoBankTransfer;
    case kRequestBankTransferDetail: return DoQueryBankTransferDetail;
    case kRequestFutureToBankLimit: return DoQueryFutureToBankLimit;
    default: return nullptr;
  }
}

void RunFollowUps() {
  for (;;) {
    InsertFollowUp f;
    {
      std::lock_guard<std::mutex> lock(g_followUpsLock);
      if (g_followUps.empty()) return;
      f = std::move(g_followUps.front());
      g_followUps.pop_front();
    }
    if (!SessionStopping()) DoInsertFollowUp(f);
    g_requestsPending.fetch_sub(1);
  }
}

DWORD WINAPI RequestWorkerThread(LPVOID) {
  EnterSessionThread();
  for (;;) {
    if (WaitForSingleObject(RequestEvent(), INFINITE) != WAIT_OBJECT_0) return 0;
    if (SessionStopping()) return 0;
    RunFollowUps();
    if (!g_slotQueued.exchange(false)) continue;
    TradeRequestSlot& slot = Session().slot;
    if (slot.type == kRequestStop) return 0;
    if (Handler handler = HandlerFor(slot.type)) {
      handler();
    } else {
      if (slot.type == kRequestOrderInsert) {
        // A kind without a handler sends nothing, so an insert is a plain refusal.
        slot.insertOutcome = InsertOutcome::kRefused;
        slot.insertResult = kOrderNotSent;
        strncpy(slot.insertError, kUnrecognisedText, sizeof slot.insertError - 1);
      }
      SignalRequestIdle();
    }
    g_requestsPending.fetch_sub(1);
  }
}

// The insert's answer is the caller's: the worker has no request to give back.
class CallerSink : public PostingSink {
 public:
  void Idle() override {}
};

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

// One poll step under the exchange lock, taken for this step only so that a queued request gets
// its turn between steps; the files the step changed are written after the lock is let go. False
// when the session is stopping.
template <typename Step>
bool PollStep(Step step) {
  if (SessionStopping()) return false;
  DeferredSave save;
  ExchangeGuard guard;
  if (SessionStopping()) {
    save.Take();
    return false;
  }
  step();
  save.Take();
  return true;
}

DWORD WINAPI PollThread(LPVOID) {
  EnterSessionThread();
  bool havePrevious = false;
  int32_t previous = 0;
  LinkWatch link;
  for (;;) {
    if (WaitForSingleObject(PollStopEvent(), 1000) != WAIT_TIMEOUT || SessionStopping()) return 0;
    SessionState& s = Session();
    bool answered = false, held = false, takenOver = false, sessionGone = false;
    const bool ran = PollStep([&] {
      const std::string reply = RequestSysTimeQuery(s.userId, s.sessionId);
      long code = 0;
      held = LastDelivery() == Delivery::kUnknown;
      answered = LastDelivery() == Delivery::kAnswered && ReplyReturnCode(reply, &code);
      if (!answered) return;
      if (code == -201) {
        takenOver = true;
        return;
      }
      if (code == kSessionUnknownCode) {
        sessionGone = true;
        return;
      }
      char cuT[32] = {};
      int32_t current = 0;
      if (ReplyTagText(reply, "<CU_T>", cuT, sizeof cuT) && ServerTimeSample(cuT, &current)) {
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
    });
    if (!ran) return 0;
    if (takenOver) {
      PostResult(TRD_MARKET_STATE, false, kSessionTakenOver);
      PostResult(TRD_CONNECTION_STATE, false, kLinkTakenOver);
      return 0;
    }
    if (sessionGone) {
      // The server no longer knows the session (it was restarted): the terminal logs in again.
      PostResult(TRD_MARKET_STATE, false, kSessionEnded);
      return 0;
    }
    if (const int change = link.Cycle(answered, held)) PostResult(TRD_CONNECTION_STATE, false, change);
    // A server that did not answer is not asked again in this cycle; a queued request goes first.
    // Checked again under the lock: an insert sent meanwhile has its order read by its own
    // follow-up first.
    if (!answered || g_requestsPending.load() > 0) continue;
    bool polled = false;
    if (!PollStep([&] {
          if (g_requestsPending.load() > 0) return;
          PollOrderStep();
          polled = true;
        }))
      return 0;
    if (!polled || LastDelivery() != Delivery::kAnswered || g_requestsPending.load() > 0) continue;
    if (!PollStep([] {
          if (g_requestsPending.load() == 0) PollTradeStep();
        }))
      return 0;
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

int LinkWatch::Cycle(bool answered, bool heldUnanswered) {
  if (answered) {
    failed_ = 0;
    if (!reported_) return 0;
    reported_ = false;
    return kLinkBack;
  }
  // Three such polls would keep the trader in the dark for most of a minute.
  failed_ = heldUnanswered ? kLinkLostPolls : failed_ + 1;
  if (failed_ < kLinkLostPolls || reported_) return 0;
  reported_ = true;
  return kLinkLost;
}

void MarkInsertQueued() { g_insertPhase = kInsertQueued; }

bool BeginInsertSend() {
  int expected = kInsertQueued;
  if (g_insertPhase.compare_exchange_strong(expected, kInsertSending)) return true;
  if (expected != kInsertWithdrawn) {
    g_insertPhase = kInsertSending;  // not queued through the export (tests)
    return true;
  }
  g_insertPhase = kInsertIdle;
  return false;
}

bool WithdrawInsert() {
  int expected = kInsertQueued;
  return g_insertPhase.compare_exchange_strong(expected, kInsertWithdrawn);
}

bool StartSessionThreads() {
  SessionState& s = Session();
  SetSessionStopping(false);
  g_requestsPending = 0;
  g_slotQueued = false;
  {
    std::lock_guard<std::mutex> lock(g_followUpsLock);
    g_followUps.clear();
  }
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
  // The stop is a flag of its own: the slot belongs to the worker while a request runs.
  SetSessionStopping(true);
  HANDLE threads[2];
  DWORD count = 0;
  if (s.workerThread) threads[count++] = s.workerThread;
  if (s.pollThread) threads[count++] = s.pollThread;
  if (count) {
    // An exchange in flight ends within kExchangeLimitMs; after it nothing more is sent.
    // Re-signalled every round in case a thread was between its checks.
    for (;;) {
      SetEvent(RequestEvent());
      SetEvent(PollStopEvent());
      const DWORD r = WaitForMultipleObjects(count, threads, TRUE, kSyncWaitMs);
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
  g_requestsPending.fetch_add(1);
  g_slotQueued = true;
  SetEvent(RequestEvent());
  return true;
}

bool SubmitInsert(DWORD wait) {
  // The poller gives way from now on: its next step leaves the exchange to this one.
  g_requestsPending.fetch_add(1);
  if (!kwin::EnterCriticalSectionWithin(HttpExchangeLock(), wait)) {
    g_requestsPending.fetch_sub(1);
    WithdrawInsert();
    return false;
  }
  CallerSink sink;
  const InsertFollowUp f = RunOrderSubmit(Session(), SessionOrderStates(), sink);
  const bool follows = f.listed || f.save;
  if (follows) {
    // Queued before the exchange is let go, so the poller reads no list before it.
    std::lock_guard<std::mutex> lock(g_followUpsLock);
    g_followUps.push_back(f);
  } else {
    g_requestsPending.fetch_sub(1);
  }
  LeaveCriticalSection(HttpExchangeLock());
  if (follows) SetEvent(RequestEvent());
  return true;
}

}  // namespace orvo
