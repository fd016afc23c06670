/*
 * Drives the global request queue through QueueRequest and OnRequestReply and checks the ring's
 * positions, which run history, inFlight, waiting, end. Requests enter at the end, move into
 * flight while fewer than fifteen are unanswered, and become history once a reply completes them.
 * The fixture detaches the request client and replaces the clock, so ageing and time-outs happen
 * only when a test advances the time. The last test attaches a client without a socket, together
 * with a market table and a window, to watch the notice sent for a failed history-trend request.
 */
#include "client/net/request_queue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "client/net/normal_clnt.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

// SYSTEMTIME puts the day of the week before the day of the month, so the 3 is a weekday and the 7
// is the day; the time is 02:00.
constexpr SYSTEMTIME kUtc = {2026, 1, 3, 7, 2, 0, 0, 0};

// The item starts zeroed, so two calls with the same arguments give requests that differ in
// nothing. The duplicate rules compare fields, and a leftover value would turn a duplicate into a
// new request.
RequestItem Req(BYTE kind, const char* code = "600000", intptr_t requester = 1) {
  RequestItem item{};
  item.kind = kind;
  std::snprintf(item.code, sizeof item.code, "%s", code);
  item.requester = requester;
  return item;
}

// Only the command varies between replies; the tests rely on it alone to pick the request that is
// completed.
void Reply(BYTE command) {
  const FRAMEHEAD head = {'&', command, 1, 0, 0, 0, 0, 0};
  OnRequestReply(head);
}

// The positions are byte indexes into a ring, so the difference is cut back to a byte: with
// inFlight at 250 and waiting at 9 the subtraction gives -241, which becomes 15.
int InFlight() {
  const RequestQueue& q = GetRequestQueue();
  return static_cast<BYTE>(q.waiting - q.inFlight);
}
// The count covers requests in flight and requests waiting but not the answered history, so taking
// off the first group leaves the second.
int Waiting() { return GetRequestQueue().count - InFlight(); }

// Queue tests run without a request client: "sending" only stamps and moves the item on.
class RequestQueueTest : public ::testing::Test {
 protected:
  // The client is detached before the queue is emptied, so nothing in a test can reach a client
  // left by other code.
  void SetUp() override {
    saved_ = GetNormalClnt();
    SetNormalClnt(nullptr);
    ClearRequestQueue();
  }
  // The queue is emptied while no client is attached; only then does the saved one return, and it
  // finds none of the test's requests.
  void TearDown() override {
    ClearRequestQueue();
    SetNormalClnt(saved_);
  }
  // Fifteen requests in flight, so that whatever comes next waits.
  void FillInFlight() {
    // Message requests suit this because identical ones are not merged: fifteen equal calls take
    // fifteen slots.
    for (int i = 0; i < kMaxRequestsInFlight; ++i) QueueRequest(Req(kReqMessages));
    ASSERT_EQ(InFlight(), kMaxRequestsInFlight);
  }

  // Tests move this clock by hand, which makes limits such as 999 against 1000 ms exact.
  kwin::testing::TestClock clock_{kUtc, 480};

 private:
  TNormalClnt* saved_ = nullptr;
};

TEST_F(RequestQueueTest, FifteenInFlightAndTheSixteenthWaitsForAReply) {
  for (int i = 0; i < 16; ++i) {
    char code[8];
    std::snprintf(code, sizeof code, "C%02d", i);
    QueueRequest(Req(kReqBars, code));
  }
  EXPECT_EQ(InFlight(), 15);
  EXPECT_EQ(Waiting(), 1);

  // Completes C00 and frees one place, which C15 takes at once: fifteen are still in flight and
  // none waits.
  Reply(12);
  const RequestQueue& q = GetRequestQueue();
  EXPECT_EQ(InFlight(), 15);
  EXPECT_EQ(Waiting(), 0);
  // An answered item stays in its slot as history, just before inFlight. The cast keeps the index
  // in the ring when inFlight is 0, where the slot before it is 255.
  EXPECT_STREQ(q.items[static_cast<BYTE>(q.inFlight - 1)].code, "C00");  // oldest answered
  EXPECT_STREQ(q.items[q.inFlight].code, "C01");
}

TEST_F(RequestQueueTest, RepliesCompleteTheOldestRequestOfTheirKind) {
  // Only the kinds that have a reply of their own are queued.
  for (BYTE kind : {0, 3, 4, 7, 15, 18, 26, 27, 28, 29, 32, 33}) QueueRequest(Req(kind));
  EXPECT_EQ(GetRequestQueue().count, 0);

  // Pairs a request kind with the reply command that completes it.
  const struct {
    BYTE kind;
    BYTE command;
  } table[] = {{5, 51},   {8, 12},   {9, 10},  {10, 11},  {12, 18},  {13, 20},  {20, 120},
               {22, 101}, {25, 30},  {30, 31}, {31, 34},  {34, 121}, {35, 123}};
  for (const auto& row : table) {
    SCOPED_TRACE(int(row.kind));
    // Answered items of the row before would otherwise remain as history, which some duplicate
    // rules consult.
    ClearRequestQueue();
    QueueRequest(Req(row.kind, "A1"));
    // Picks a command that belongs to another kind. For kind 8, whose own reply is 12, that is 10;
    // for the other rows it is 12. The request must stay in flight.
    Reply(row.command == 12 ? 10 : 12);  // not its reply
    EXPECT_EQ(InFlight(), 1);
    Reply(row.command);
    // The second request uses another code because the clock stands still: a repeat of A1 would be
    // dropped for the kinds that also compare with recently answered requests.
    EXPECT_EQ(InFlight(), 0);
    // An error reply completes a request of any kind.
    QueueRequest(Req(row.kind, "B2"));
    Reply(2);
    EXPECT_EQ(InFlight(), 0);
    EXPECT_EQ(GetRequestQueue().count, 0);
  }
}

enum class State { kWaiting, kInFlight, kHistory };
enum class Diff { kNone, kRequester, kParameter, kInstrument, kRequesterAndInstrument };
enum class Outcome { kDropped, kReplaced, kAppended };

// Each row puts one request into a given state, queues a second one that differs in a chosen way,
// and works out from the ring what became of it. Rows at 999 and 1000 ms fix the limit for ticks
// and trends: an answered request blocks its repeat below one second and no longer at one second.
// For weights an answer still blocks the repeat after 600000 ms.
TEST_F(RequestQueueTest, DuplicateRules) {
  using S = State;
  using D = Diff;
  using O = Outcome;
  const struct {
    BYTE kind;
    State state;
    DWORD age;  // since the existing request was answered
    Diff diff;  // how the new request differs from the existing one
    Outcome want;
  } table[] = {
      {kReqBars, S::kWaiting, 0, D::kNone, O::kDropped},
      {kReqBars, S::kWaiting, 0, D::kParameter, O::kReplaced},
      {kReqBars, S::kWaiting, 0, D::kInstrument, O::kReplaced},
      {kReqBars, S::kWaiting, 0, D::kRequester, O::kDropped},
      {kReqBars, S::kWaiting, 0, D::kRequesterAndInstrument, O::kAppended},
      {kReqBars, S::kInFlight, 0, D::kRequester, O::kDropped},
      {kReqBars, S::kInFlight, 0, D::kParameter, O::kAppended},
      {kReqBars, S::kHistory, 0, D::kNone, O::kAppended},
      {kReqTicks, S::kWaiting, 0, D::kRequester, O::kDropped},
      {kReqTicks, S::kWaiting, 0, D::kParameter, O::kReplaced},
      {kReqTicks, S::kWaiting, 0, D::kRequesterAndInstrument, O::kAppended},
      {kReqTicks, S::kInFlight, 0, D::kRequester, O::kDropped},
      {kReqTicks, S::kInFlight, 0, D::kParameter, O::kAppended},
      {kReqTicks, S::kHistory, 999, D::kRequester, O::kDropped},
      {kReqTicks, S::kHistory, 1000, D::kRequester, O::kAppended},
      {kReqTicks, S::kHistory, 0, D::kParameter, O::kAppended},
      {kReqTrend, S::kWaiting, 0, D::kRequester, O::kDropped},
      {kReqTrend, S::kWaiting, 0, D::kInstrument, O::kReplaced},
      {kReqTrend, S::kInFlight, 0, D::kRequester, O::kDropped},
      {kReqTrend, S::kHistory, 999, D::kRequester, O::kDropped},
      {kReqTrend, S::kHistory, 1000, D::kRequester, O::kAppended},
      {kReqRecentTicks, S::kWaiting, 0, D::kRequester, O::kDropped},
      {kReqRecentTicks, S::kWaiting, 0, D::kInstrument, O::kReplaced},
      {kReqRecentTicks, S::kInFlight, 0, D::kRequester, O::kDropped},
      {kReqRecentTicks, S::kHistory, 0, D::kNone, O::kAppended},
      {kReqWeights, S::kWaiting, 0, D::kRequester, O::kDropped},
      {kReqWeights, S::kWaiting, 0, D::kInstrument, O::kReplaced},
      {kReqWeights, S::kInFlight, 0, D::kRequester, O::kDropped},
      {kReqWeights, S::kHistory, 600000, D::kRequester, O::kDropped},
      {kReqWeights, S::kHistory, 0, D::kInstrument, O::kAppended},
      {kReqRanking, S::kWaiting, 0, D::kNone, O::kReplaced},
      {kReqRanking, S::kWaiting, 0, D::kRequester, O::kAppended},
      {kReqRanking, S::kInFlight, 0, D::kNone, O::kAppended},
      {kReqHistTrend, S::kWaiting, 0, D::kNone, O::kDropped},
      {kReqHistTrend, S::kWaiting, 0, D::kParameter, O::kReplaced},
      {kReqHistTrend, S::kWaiting, 0, D::kRequester, O::kDropped},
      {kReqHistTrend, S::kWaiting, 0, D::kRequesterAndInstrument, O::kAppended},
      {kReqHistTrend, S::kInFlight, 0, D::kRequester, O::kDropped},
      {kReqHistTrend, S::kHistory, 0, D::kNone, O::kAppended},
      {kReqMessages, S::kWaiting, 0, D::kNone, O::kAppended},
      {kReqPassword, S::kInFlight, 0, D::kNone, O::kAppended},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(row.kind) << " state " << int(row.state)
                                      << " age " << row.age << " diff " << int(row.diff));
    ClearRequestQueue();
    RequestItem existing = Req(row.kind);
    existing.subKind = 1;  // bar type
    existing.valueA = 100;  // first tick, day
    // Differs between the two requests in every row, so it shows whose contents a slot holds. The
    // rows with no difference that end in a drop show that the queue does not compare it.
    existing.valueH = 11;
    RequestItem next = existing;
    next.valueH = 77;
    if (row.diff == D::kRequester || row.diff == D::kRequesterAndInstrument) next.requester = 2;
    if (row.diff == D::kInstrument || row.diff == D::kRequesterAndInstrument)
      std::snprintf(next.code, sizeof next.code, "600001");
    // Both fields change together, since kinds differ in which one they compare: the bar type for
    // bars, the first tick for ticks.
    if (row.diff == D::kParameter) {
      next.subKind = 4;
      next.valueA = 200;
    }

    // With fifteen already in flight the existing request has to wait. In the other states it goes
    // straight into flight.
    if (row.state == S::kWaiting) FillInFlight();
    QueueRequest(existing);
    const RequestQueue& q = GetRequestQueue();
    // The existing request was queued last, so it sits just before the end; the cast covers an end
    // that has wrapped to 0.
    BYTE slot = static_cast<BYTE>(q.end - 1);
    if (row.state == S::kHistory) {
      // The error reply completes any kind, so one command serves all rows. It must come before
      // the clock moves, because the age counts from the answer.
      Reply(2);
      clock_.Advance(row.age);
    }
    // Taken after the reply, since completing a request lowers the count: it is 0 for history, 1
    // for in flight and 16 for waiting.
    const int before = q.count;
    QueueRequest(next);
    // A larger count means a new slot was taken. With the count unchanged, 77 in the old slot
    // means it was overwritten in place, and the remaining 11 means the new request was dropped.
    const Outcome got = q.count == before + 1     ? O::kAppended
                        : q.items[slot].valueH == 77 ? O::kReplaced
                                                     : O::kDropped;
    EXPECT_EQ(int(got), int(row.want));
  }
}

TEST_F(RequestQueueTest, UnansweredRequestsAreAbandonedAfterTwentySeconds) {
  QueueRequest(Req(kReqBars, "A"));
  // A is now one millisecond short of the limit, so queueing B must leave it in flight.
  clock_.Advance(kRequestTimeoutMs - 1);
  QueueRequest(Req(kReqBars, "B"));
  EXPECT_EQ(InFlight(), 2);
  // A reaches the limit exactly while B is 1 ms old. Queueing C therefore abandons A alone,
  // leaving B and C in flight.
  clock_.Advance(1);
  QueueRequest(Req(kReqBars, "C"));  // the time-out is only looked at here
  EXPECT_EQ(InFlight(), 2);
  const RequestQueue& q = GetRequestQueue();
  EXPECT_STREQ(q.items[q.inFlight].code, "B");
  EXPECT_FALSE(IsBarRequestPending("A", 0, 0));
  // Goes to B as the oldest bar request left, since the abandoned A no longer takes part in
  // matching.
  Reply(12);
  EXPECT_STREQ(q.items[q.inFlight].code, "C");
}

TEST_F(RequestQueueTest, AFullQueueDropsNewRequestsUntilOneCompletes) {
  // History is kept from earlier rounds so that the ring has wrapped before it fills.
  for (int i = 0; i < 200; ++i) {
    QueueRequest(Req(kReqMessages));
    Reply(120);
  }
  FillInFlight();
  while (GetRequestQueue().count < kRequestRingSize) QueueRequest(Req(kReqMessages));
  const RequestQueue& q = GetRequestQueue();
  // Kept by value because q refers to the live queue; an unchanged end proves that the extra
  // request took no slot.
  const BYTE end = q.end;
  QueueRequest(Req(kReqMessages));
  EXPECT_EQ(q.count, kRequestRingSize);
  EXPECT_EQ(q.end, end);
  EXPECT_EQ(q.history, q.inFlight);  // nothing is left of the history

  // The completed request leaves the count and a waiting one moves up, so fifteen stay in flight
  // while one slot can be reused.
  Reply(120);
  EXPECT_EQ(q.count, kRequestRingSize - 1);
  EXPECT_EQ(InFlight(), 15);
  QueueRequest(Req(kReqTrend, "X"));
  EXPECT_EQ(q.count, kRequestRingSize);
  // The slot taken was the one answered item: it left the history, and the waiting trend
  // request is not taken for an answered one.
  EXPECT_EQ(q.history, q.inFlight);
  EXPECT_TRUE(IsTrendRequestPending("X", 0));
}

TEST_F(RequestQueueTest, PendingChecksAndTheRankingInFlight) {
  RequestItem ticks = Req(kReqTicks, "T");
  ticks.valueA = 5;
  RequestItem bars = Req(kReqBars, "K");
  bars.subKind = 4;
  RequestItem ranking = Req(kReqRanking, "", 9);
  ranking.market = 2;  // delivery mode
  ranking.valueH = 33;
  // Five requests are below the limit of fifteen, so all of them are in flight when the checks
  // run.
  for (const RequestItem& item : {ticks, bars, Req(kReqTrend, "N"), Req(kReqRecentTicks, "R"),
                                  ranking})
    QueueRequest(item);

  EXPECT_TRUE(IsTickRequestPending("T", 0, 5));
  EXPECT_FALSE(IsTickRequestPending("T", 0, 6));
  EXPECT_FALSE(IsTickRequestPending("T", 1, 5));
  EXPECT_TRUE(IsBarRequestPending("K", 0, 4));
  EXPECT_FALSE(IsBarRequestPending("K", 0, 1));
  EXPECT_TRUE(IsTrendRequestPending("N", 0));
  EXPECT_TRUE(IsRecentTickRequestPending("R", 0));
  intptr_t requester = 0;
  int valueH = 0;
  // Returns the market field of the ranking in flight and fills in its requester and valueH; with
  // none in flight the result is -1.
  EXPECT_EQ(FindRankingRequest(&requester, &valueH), 2);
  EXPECT_EQ(requester, 9);
  EXPECT_EQ(valueH, 33);

  // Answers the five in the order they were queued: ticks, bars, trend, recent ticks, ranking. The
  // clock does not move, so their age as answered requests is 0.
  for (BYTE command : {20, 12, 10, 11, 101}) Reply(command);
  EXPECT_EQ(GetRequestQueue().count, 0);
  EXPECT_EQ(FindRankingRequest(&requester, &valueH), -1);
  // Answered ticks and trends count for one second more; bars and recent ticks do not.
  EXPECT_TRUE(IsTickRequestPending("T", 0, 5));
  EXPECT_TRUE(IsTrendRequestPending("N", 0));
  EXPECT_FALSE(IsBarRequestPending("K", 0, 4));
  EXPECT_FALSE(IsRecentTickRequestPending("R", 0));
  clock_.Advance(1000);
  EXPECT_FALSE(IsTickRequestPending("T", 0, 5));
  EXPECT_FALSE(IsTrendRequestPending("N", 0));
}

// Records the history-trend notices, reading the record while it lives.
class MainWindow : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == UM_MARKET_EVENT) {
      // The record is copied here because lParam is only a pointer to it, and the test looks at
      // the contents after the message has been handled.
      seen.push_back({wParam, *reinterpret_cast<const HistTrendEvent*>(lParam)});
      return 0;
    }
    return EWnd::WindowProc(msg, wParam, lParam);
  }
  struct Notice {
    WPARAM wParam;
    HistTrendEvent event;
  };
  std::vector<Notice> seen;
};

// An error reply to a history-trend request must reach the main window with the instrument's
// handle and the day. Nothing is sent when the code is in no market table, as with 999999, or when
// the reply is 31, the kind's regular answer.
TEST_F(RequestQueueTest, AFailedHistoryTrendTellsTheMainWindow) {
  kwin::testing::TempTree tree;
  tree.LayOutInstallation();
  MarketTable[0] = new TMarketData(0, market_records::MakeInfo({1000, 0, "SH", 8, {10}}));
  MarketCount = 1;
  TMarketData& sh = *MarketTable[0];
  for (int row = 0; row < 3; ++row) {
    const char* codes[] = {"600000", "600001", "600002"};
    sh.NameTable[row] = market_records::MakeStk(codes[row], "x");
    sh.NameTable[row].codeIndex = static_cast<uint16_t>(row);
  }
  sh.InstrumentCount = 3;
  // Done after the rows are filled, so that the codes can be found by the queue when a request
  // fails.
  sh.IndexRows(0, 3);
  MainWindow window;
  ASSERT_TRUE(window.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
  {
    // No socket: every send fails, and closing a closed link does nothing.
    TNormalClnt client;
    client.SetMainWindow(window.hwnd);
    SetNormalClnt(&client);
    const PackedTime day = MakePackedTime(2026, 1, 5);
    const struct {
      const char* code;
      BYTE reply;
      bool notice;
    } table[] = {{"600002", 2, true}, {"999999", 2, false}, {"600002", 31, false}};
    for (const auto& row : table) {
      SCOPED_TRACE(row.code);
      window.seen.clear();
      RequestItem item = Req(kReqHistTrend, row.code);
      item.valueA = static_cast<int>(day);
      QueueRequest(item);
      // No message loop runs in this test, so the notice must have arrived at WindowProc by the
      // time this call returns.
      Reply(row.reply);
      EXPECT_EQ(InFlight(), 0);
      ASSERT_EQ(window.seen.size(), row.notice ? 1u : 0u);
      if (row.notice) {
        EXPECT_EQ(window.seen[0].wParam, WPARAM{0x1F0000});
        // Code 600002 was placed in row 2 of market 0, which is the handle expected here.
        EXPECT_EQ(window.seen[0].event.handle, STKPTR(0, 0, 2).AsInt());
        EXPECT_EQ(window.seen[0].event.day, day);
      }
    }
    // Detached before the block ends, since the client is a local object and the global pointer
    // would outlive it.
    SetNormalClnt(nullptr);
  }
  DestroyWindow(window.hwnd);
  DestroyMarketTables();
}

}  // namespace
