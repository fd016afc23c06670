#include "client/net/request_queue.h"

#include <cstring>

#include "client/foundation/guarded_heap.h"
#include "client/foundation/packed_time.h"
#include "client/market/market_lookup.h"
#include "client/net/normal_clnt.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"

namespace {

RequestQueue g_queue;

constexpr DWORD kRecentReplyMs = 1000;
constexpr BYTE kErrorReplyCommand = 2;
constexpr WPARAM kHistTrendFailed = 0x1F0000;

// The reply command that completes a queued request of each kind; -1 for kinds never queued.
int ReplyCommandOf(BYTE kind) {
  switch (kind) {
    case kReqNameTable: return 51;
    case kReqBars: return 12;
    case kReqTrend: return 10;
    case kReqRecentTicks: return 11;
    case kReqWeights: return 18;
    case kReqTicks: return 20;
    case kReqMessages: return 120;
    case kReqRanking: return 101;
    case kReqPassword: return 30;
    case kReqHistTrend: return 31;
    case kReqExchangeCodes: return 34;
    case kReqBondsInfo: return 121;
    case kReqBondValues: return 123;
    default: return -1;
  }
}

BYTE Next(BYTE p) { return static_cast<BYTE>(p + 1); }

// A ranking request owns its instrument list until it is sent or dropped.
void FreeList(RequestItem& item) {
  if (item.kind != kReqRanking || !item.valueB) return;
  HeapFreeGuarded(reinterpret_cast<void*>(item.valueB));
  item.valueB = 0;
}

void SkipEmptyInFlight() {
  RequestQueue& q = g_queue;
  while (q.inFlight != q.waiting && q.items[q.inFlight].kind == 0) {
    q.inFlight = Next(q.inFlight);
    --q.count;
  }
}

bool SameInstrument(const RequestItem& a, const RequestItem& b) {
  return a.market == b.market && std::strncmp(a.code, b.code, sizeof a.code) == 0;
}
bool SameInstrument(const RequestItem& a, const char* code, int marketIndex) {
  return a.market == marketIndex && std::strncmp(a.code, code, sizeof a.code) == 0;
}

bool CompletedRecently(const RequestItem& item, DWORD now) {
  return !TickElapsed(item.stamp, now, kRecentReplyMs);
}

// Counts, not positions, bound the ranges: a full ring has equal positions at both ends.
int InFlightCount() {
  const RequestQueue& q = g_queue;
  return static_cast<BYTE>(q.waiting - q.inFlight);
}
int WaitingCount() { return g_queue.count - InFlightCount(); }
// When the ring is full of live items there is no history.
int HistoryCount() {
  const RequestQueue& q = g_queue;
  return q.count >= kRequestRingSize ? 0 : static_cast<BYTE>(q.inFlight - q.history);
}

// Visits the n items before position end, newest first, until visit returns true.
template <class F>
bool ScanNewestFirst(BYTE end, int n, F visit) {
  for (int i = 1; i <= n; ++i) {
    if (visit(static_cast<BYTE>(end - i))) return true;
  }
  return false;
}

enum class Verdict { kAppend, kDrop, kReplace };

struct Decision {
  Verdict verdict = Verdict::kAppend;
  BYTE slot = 0;
};

// The duplicate rules of each kind: waiting items first, then in flight, then history, each
// newest first; the first item that decides, decides.
Decision ApplyDuplicateRules(const RequestItem& item, DWORD now) {
  RequestQueue& q = g_queue;
  Decision d;
  // Same instrument, and for some kinds the same bar type, first tick or day.
  auto same = [&](const RequestItem& w) {
    if (!SameInstrument(w, item)) return false;
    switch (item.kind) {
      case kReqBars: return w.subKind == item.subKind;
      case kReqTicks:
      case kReqHistTrend: return w.valueA == item.valueA;
      default: return true;
    }
  };
  auto waitingRule = [&](auto rule) {
    ScanNewestFirst(q.end, WaitingCount(), [&](BYTE p) {
      const RequestItem& w = q.items[p];
      if (w.kind != item.kind) return false;
      const Verdict v = rule(w);
      if (v == Verdict::kAppend) return false;
      d.verdict = v;
      d.slot = p;
      return true;
    });
    return d.verdict != Verdict::kAppend;
  };
  auto found = [&](BYTE end, int n, auto match) {
    return ScanNewestFirst(end, n, [&](BYTE p) {
      return q.items[p].kind == item.kind && match(q.items[p]);
    });
  };
  auto inFlightSame = [&] { return found(q.waiting, InFlightCount(), same); };

  switch (item.kind) {
    case kReqBars:
    case kReqHistTrend:
      if (waitingRule([&](const RequestItem& w) {
            if (w.requester == item.requester) return same(w) ? Verdict::kDrop : Verdict::kReplace;
            return same(w) ? Verdict::kDrop : Verdict::kAppend;
          }))
        return d;
      if (inFlightSame()) d.verdict = Verdict::kDrop;
      return d;
    case kReqTicks:
    case kReqTrend:
    case kReqRecentTicks:
    case kReqWeights:
      if (waitingRule([&](const RequestItem& w) {
            if (same(w)) return Verdict::kDrop;
            return w.requester == item.requester ? Verdict::kReplace : Verdict::kAppend;
          }))
        return d;
      if (inFlightSame()) {
        d.verdict = Verdict::kDrop;
      } else if (item.kind == kReqWeights) {
        if (found(q.inFlight, HistoryCount(), same)) d.verdict = Verdict::kDrop;
      } else if (item.kind != kReqRecentTicks) {
        if (found(q.inFlight, HistoryCount(),
                  [&](const RequestItem& w) { return same(w) && CompletedRecently(w, now); }))
          d.verdict = Verdict::kDrop;
      }
      return d;
    case kReqRanking:
      waitingRule([&](const RequestItem& w) {
        return w.requester == item.requester ? Verdict::kReplace : Verdict::kAppend;
      });
      return d;
    default:
      return d;
  }
}

bool IsQueuedKind(BYTE kind) {
  switch (kind) {
    case kReqNameTable:
    case kReqBars:
    case kReqTrend:
    case kReqRecentTicks:
    case kReqWeights:
    case kReqTicks:
    case kReqMessages:
    case kReqRanking:
    case kReqPassword:
    case kReqHistTrend:
    case kReqExchangeCodes:
    case kReqBondsInfo:
    case kReqBondValues:
      return true;
    default:
      return false;
  }
}

// Waiting, then in flight (each newest first), for an item of the kind that matches.
template <class F>
bool PendingLiveMatch(BYTE kind, F match) {
  const RequestQueue& q = g_queue;
  return ScanNewestFirst(q.end, q.count, [&](BYTE p) {
    return q.items[p].kind == kind && match(q.items[p]);
  });
}

// History newest first, stopping at the first item completed a second ago or more.
template <class F>
bool PendingRecentMatch(BYTE kind, F match) {
  const RequestQueue& q = g_queue;
  const DWORD now = GetTickCount();
  bool hit = false;
  ScanNewestFirst(q.inFlight, HistoryCount(), [&](BYTE p) {
    const RequestItem& w = q.items[p];
    if (w.kind == 0) return false;
    if (!CompletedRecently(w, now)) return true;
    hit = w.kind == kind && match(w);
    return hit;
  });
  return hit;
}

}  // namespace

RequestQueue& GetRequestQueue() { return g_queue; }

void QueueRequest(const RequestItem& item) {
  if (!IsQueuedKind(item.kind)) return;
  RequestQueue& q = g_queue;
  SkipEmptyInFlight();

  const DWORD now = GetTickCount();
  while (q.inFlight != q.waiting && TickElapsed(q.items[q.inFlight].stamp, now, kRequestTimeoutMs)) {
    FreeList(q.items[q.inFlight]);
    q.inFlight = Next(q.inFlight);
    --q.count;
  }

  if (q.count >= kRequestRingSize) {
    RequestItem dropped = item;
    FreeList(dropped);
    return;
  }

  const Decision d = ApplyDuplicateRules(item, now);
  if (d.verdict == Verdict::kDrop) {
    // Only a ranking request owns memory, and ranking requests are never dropped here.
    return;
  }
  if (d.verdict == Verdict::kReplace) {
    FreeList(q.items[d.slot]);
    q.items[d.slot] = item;
  } else {
    // The slot at the end may still hold the oldest history item (after the ring was full).
    if (q.end == q.history && q.history != q.inFlight) q.history = Next(q.history);
    q.items[q.end] = item;
    q.end = Next(q.end);
    ++q.count;
    if (q.end == q.history && q.history != q.inFlight) q.history = Next(q.history);
  }
  SendWaitingRequests();
}

void SendWaitingRequests() {
  RequestQueue& q = g_queue;
  for (;;) {
    // A refused request at the front must not hold a place that no reply will free.
    SkipEmptyInFlight();
    if (WaitingCount() == 0 || InFlightCount() >= kMaxRequestsInFlight) return;
    RequestItem& item = q.items[q.waiting];
    item.stamp = GetTickCount();
    if (TNormalClnt* client = GetNormalClnt()) {
      const int sent = client->SendRequest(item);
      if (sent == kRequestRefused) {
        FreeList(item);
        item.kind = 0;
      } else if (sent == -1) {
        client->OnClose(0);
      }
    }
    FreeList(item);
    q.waiting = Next(q.waiting);
  }
}

void OnRequestReply(const FRAMEHEAD& head) {
  RequestQueue& q = g_queue;
  SkipEmptyInFlight();
  if (q.inFlight == q.waiting) {
    SendWaitingRequests();
    return;
  }
  RequestItem& item = q.items[q.inFlight];
  const int expected = ReplyCommandOf(item.kind);
  if (expected < 0) return;

  if (head.command == kErrorReplyCommand && item.kind == kReqHistTrend) {
    // The history chart waits for this day: tell it that none will come.
    TNormalClnt* client = GetNormalClnt();
    HWND window = client ? client->MainWindow() : nullptr;
    char code[sizeof item.code + 1] = {};
    std::memcpy(code, item.code, sizeof item.code);
    if (const STKINFO* record = FindStkInMarket(code, item.market); record && window) {
      STKPTR stk;
      stk.FromRecord(record);
      HistTrendEvent event = {stk.AsInt(), static_cast<PackedTime>(item.valueA)};
      SendMessageA(window, UM_MARKET_EVENT, kHistTrendFailed, reinterpret_cast<LPARAM>(&event));
    }
  }
  if (head.command == kErrorReplyCommand || head.command == expected) {
    item.stamp = GetTickCount();
    q.inFlight = Next(q.inFlight);
    --q.count;
  }
  SendWaitingRequests();
}

bool IsTickRequestPending(const char* code, int marketIndex, int firstTick) {
  auto match = [&](const RequestItem& w) {
    return SameInstrument(w, code, marketIndex) && w.valueA == firstTick;
  };
  return PendingLiveMatch(kReqTicks, match) || PendingRecentMatch(kReqTicks, match);
}

bool IsTrendRequestPending(const char* code, int marketIndex) {
  auto match = [&](const RequestItem& w) { return SameInstrument(w, code, marketIndex); };
  return PendingLiveMatch(kReqTrend, match) || PendingRecentMatch(kReqTrend, match);
}

bool IsRecentTickRequestPending(const char* code, int marketIndex) {
  return PendingLiveMatch(kReqRecentTicks,
                          [&](const RequestItem& w) { return SameInstrument(w, code, marketIndex); });
}

bool IsBarRequestPending(const char* code, int marketIndex, int barType) {
  return PendingLiveMatch(kReqBars, [&](const RequestItem& w) {
    return SameInstrument(w, code, marketIndex) && w.subKind == barType;
  });
}

int FindRankingRequest(intptr_t* requester, int* valueH) {
  const RequestQueue& q = g_queue;
  for (BYTE p = q.inFlight; p != q.waiting; p = Next(p)) {
    const RequestItem& item = q.items[p];
    if (item.kind != kReqRanking) continue;
    if (requester) *requester = item.requester;
    if (valueH) *valueH = item.valueH;
    return item.market;
  }
  return -1;
}

void ClearRequestQueue() {
  RequestQueue& q = g_queue;
  // Waiting ranking requests still own their lists.
  for (int i = 0, n = WaitingCount(); i < n; ++i) FreeList(q.items[static_cast<BYTE>(q.waiting + i)]);
  q.history = q.inFlight = q.waiting = q.end = 0;
  q.count = 0;
}
