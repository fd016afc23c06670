// The intraday view over the generated market set with its history trend store: the main form's
// history recall, its reload and its chart commands reach the view through the production
// hooks, a history reply reloads the day it is for, and a reload reads the recalled days again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/chart/rend_form.h"
#include "client/chart/rend_form_test_support.h"
#include "client/mainframe/chart_frame_test_support.h"
#include "client/foundation/packed_time.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_commands.h"
#include "client/startup/production_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/data_agent.h"
#include "client/market/market_clock.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/market/tick_trend_files.h"
#include "client/net/normal_clnt.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "tools/market_gen/gen_intraday.h"

namespace {

using namespace market_testing;

class RendFormRecallTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateIntraday(kSeed, tree.Path("korlan"), &error)) << error;
    if (MarketTable[kSH]->RealData[0].last == 0) MarketTable[kSH]->RealData[0].last = 1;
    page = rend_testing::MakeIntradayPage();
    hooks = ProductionHooks();
  }
  void TearDown() override {
    rend_testing::DestroyIntradayPage(page);
    GeneratedSetTest::TearDown();
  }
  TRendForm* Open(STKPTR stk = STKPTR(kSH, 0, 0)) {
    return rend_testing::OpenIntraday(page, stk);
  }
  // Points of a whole stored day of the chart's instrument.
  static int StoredPoints() {
    return MarketTable[kSH]->GetTypeEntry(&MarketTable[kSH]->NameTable[0])->trendPointCount + 1;
  }
  static std::vector<int> Counts(const TRendForm* view) {
    std::vector<int> counts;
    for (const _TickData* d : view->MultiTrend.days) counts.push_back(d->recordCount);
    return counts;
  }

  TMultiViewMain* page = nullptr;
  MFrameHooks hooks;
};

TEST_F(RendFormRecallTest, TheMainFormsRecallShowsPastDaysFromTheStore) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->MultiTrend.days.size(), 1u);
  const int today = view->MultiTrend.days.back()->recordCount;
  ASSERT_GT(today, 0);

  // "最近3日": the two trading days before the set's Wednesday, read whole from the store.
  hooks.recallHistory(view, 2);
  ASSERT_EQ(Counts(view), (std::vector<int>{StoredPoints(), StoredPoints(), today}));
  EXPECT_TRUE(view->MultiTrend.days[0]->tradeDate.SameDate(DateTimeRec(2026, 1, 5)));
  EXPECT_EQ(view->MultiTrend.days[1]->isHistory, 1);
  // "当日走势" keeps today alone; a recall in the tick chart does nothing.
  hooks.recallHistory(view, 0);
  EXPECT_EQ(Counts(view), (std::vector<int>{today}));
  view->ModeBits = kTrendModeTickTrend;
  hooks.recallHistory(view, 1);
  EXPECT_EQ(view->MultiTrend.days.size(), 1u);
}

TEST_F(RendFormRecallTest, AHistoryReplyReloadsTheDayItIsFor) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  hooks.recallHistory(view, 2);
  ASSERT_EQ(view->MultiTrend.days.size(), 3u);
  // Both past days wait for their data.
  for (int i = 0; i < 2; ++i) view->MultiTrend.days[i]->recordCount = -1;
  // A reply for another day leaves them waiting; the reply for the 6th reloads that day alone.
  view->OnNotify(18, view->Attr.stk, static_cast<int>(MakePackedTime(2026, 1, 2, 13, 45)), 0);
  EXPECT_EQ(Counts(view)[1], -1);
  view->OnNotify(18, view->Attr.stk, static_cast<int>(MakePackedTime(2026, 1, 6, 13, 45)), 0);
  EXPECT_EQ(Counts(view)[0], -1);
  EXPECT_EQ(Counts(view)[1], StoredPoints());
}

// What the readers ask of the server.
class RecordingRequester : public IntradayRequester {
 public:
  void RequestHistTrend(const STKPTR& p, PackedTime day, int tag) override {
    asked.push_back({p.AsInt(), day & ~PackedTime{0x7FF}, tag});
  }
  struct Ask {
    int stk;
    PackedTime day;
    int tag;
    bool operator==(const Ask&) const = default;
  };
  std::vector<Ask> asked;
};

TEST_F(RendFormRecallTest, TheReloadCommandAsksTheServerForTheRecalledDaysAgain) {
  SYSTEMTIME utc{};
  utc.wYear = 2026;
  utc.wMonth = 1;
  utc.wDay = 7;
  utc.wHour = 2;
  kwin::testing::TestClock clock(utc, 480);
  TNormalClnt client;
  SetNormalClnt(&client);
  RecordingRequester requests;
  SetIntradayRequester(&requests);
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  hooks.recallHistory(view, 1);
  ASSERT_EQ(Counts(view)[0], StoredPoints());
  EXPECT_TRUE(requests.asked.empty());
  // The reload deletes the local history store with the other files, so the recalled day is
  // asked of the server under the pane's identity and waits for the reply.
  hooks.chartCommand(view, ChartCommand::kReloadData, 0);
  EXPECT_EQ(Counts(view)[0], -1);
  const RecordingRequester::Ask wanted{view->Attr.stk.AsInt(), MakePackedTime(2026, 1, 6),
                                       static_cast<int>(view->PaneIdentity())};
  EXPECT_EQ(requests.asked, (std::vector<RecordingRequester::Ask>{wanted}));
  SetIntradayRequester(nullptr);
  SetNormalClnt(nullptr);
}

TEST_F(RendFormRecallTest, TheMainFormsPanelPageAndBrowsingCommands) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  // "信息窗口": the side panel comes and the chart gives it room; again, and it goes.
  const LONG width = view->ChartRect.right - view->ChartRect.left;
  hooks.chartCommand(view, ChartCommand::kInfoWindow, 0);
  EXPECT_TRUE(view->Panel1->Visible());
  EXPECT_EQ(view->ChartRect.right - view->ChartRect.left, width - view->Panel1->Width());
  hooks.chartCommand(view, ChartCommand::kInfoWindow, 0);
  EXPECT_FALSE(view->Panel1->Visible());
  EXPECT_EQ(view->ChartRect.right - view->ChartRect.left, width);

  // "价量分布" shows the distribution page over a tick source; Esc goes back to the trend.
  ASSERT_TRUE(view->CommandBox() && view->CommandBox()->hwnd);
  const HWND box = view->CommandBox()->hwnd;
  ASSERT_TRUE(IsWindowVisible(box));
  hooks.chartCommand(view, ChartCommand::kPriceVolume, 0);
  EXPECT_EQ(view->ModeBits, kTrendModeDistribution);
  EXPECT_GE(view->FullTickAgent, 0);
  EXPECT_FALSE(IsWindowVisible(box)) << "the page covers the pane commands";
  hooks.showDetailPage(view, 28);
  EXPECT_EQ(view->ModeBits, kTrendModeTickList);
  WORD esc = VK_ESCAPE;
  view->TrendFormKeyDown(view, esc, TShiftState());
  EXPECT_EQ(view->ModeBits, 0u);
  EXPECT_TRUE(IsWindowVisible(box));

  // Enter goes on to the K-line chart through the page.
  WORD enter = VK_RETURN;
  view->TrendFormKeyDown(view, enter, TShiftState());
  MSG m;
  ASSERT_TRUE(PeekMessageA(&m, view->ContainerWindow(), UM_PANE_SHOW_KLINE, UM_PANE_SHOW_KLINE, PM_REMOVE));
  EXPECT_EQ(m.lParam, view->PaneIdentity());

  // The wheel does not page while the tick grid is browsed.
  EXPECT_EQ(hooks.chartState(view, ChartState::kTickListBrowsing), 0);
  view->DetailBrowseMode = true;
  EXPECT_EQ(hooks.chartState(view, ChartState::kTickListBrowsing), 1);
}

TEST_F(RendFormRecallTest, PageDownStepsThroughTheHandedListAndHoldsTheSubscription) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  PagingList* list = NewPagingList(3);
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 3; ++i) list->entries[i] = STKPTR(kSH, 0, 2 - i);
  HoldPagingList(list);
  VIEW_ATTR_15 given;
  given.pagingList = list;
  given.pagingPos = 0;
  view->OnNotify(kNotifyShowInstrument, STKPTR(kSH, 0, 2), 0, reinterpret_cast<intptr_t>(&given));
  ASSERT_EQ(view->PagingListPtr, list);

  const struct {
    WORD key;
    int code;
  } steps[] = {{VK_NEXT, 1}, {VK_NEXT, 0}, {VK_NEXT, 2}, {VK_PRIOR, 0}};
  for (const auto& s : steps) {
    WORD key = s.key;
    view->TrendFormKeyDown(view, key, TShiftState());
    EXPECT_TRUE(KeyPagingActive);
    EXPECT_EQ(view->Attr.stk.code, s.code);
    EXPECT_EQ(view->PagingListPtr, list) << "paging keeps the list";
    key = s.key;
    view->TrendFormKeyUp(view, key, TShiftState());
    EXPECT_FALSE(KeyPagingActive);
  }
  // An instrument from elsewhere lets the list go.
  view->OnNotify(kNotifyShowInstrument, STKPTR(kSH, 0, 1), 0, 0);
  EXPECT_EQ(view->PagingListPtr, nullptr);
  // Without a list PageDown takes the next instrument of the market.
  WORD key = VK_NEXT;
  view->TrendFormKeyDown(view, key, TShiftState());
  EXPECT_EQ(view->Attr.stk.code, 2);
  key = VK_NEXT;
  view->TrendFormKeyUp(view, key, TShiftState());
}

TEST_F(RendFormRecallTest, TheZoomButtonsStepThroughTheDaysOfTheMinuteTrend) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  hooks.recallHistory(view, 2);
  ASSERT_EQ(view->MultiTrend.days.size(), 3u);
  auto zoom = [&](int step) {
    view->OnNotify(15, view->Attr.stk, step, 0);
    ktest::Pump(10);
  };
  auto oldest = [&] { return view->MultiTrend.days.front()->tradeDate; };
  // Down adds the trading day before the oldest, over the New Year holidays.
  zoom(-1);
  ASSERT_EQ(view->MultiTrend.days.size(), 4u);
  EXPECT_TRUE(oldest().SameDate(DateTimeRec(2025, 12, 31)));
  EXPECT_EQ(view->MultiTrend.days.front()->recordCount, StoredPoints());
  zoom(1);
  EXPECT_EQ(view->MultiTrend.days.size(), 3u);
  EXPECT_TRUE(oldest().SameDate(DateTimeRec(2026, 1, 5)));

  // One recalled day steps back and forward by trading days, and forward ends at today.
  view->LoadRecallDay(DateTimeRec(2026, 1, 5));
  ASSERT_EQ(view->MultiTrend.days.size(), 1u);
  zoom(1);
  EXPECT_TRUE(oldest().SameDate(DateTimeRec(2025, 12, 31)));
  const struct {
    DateTimeRec date;
    uint8_t history;
  } forward[] = {{DateTimeRec(2026, 1, 5), 1}, {DateTimeRec(2026, 1, 6), 1}, {DateTimeRec(2026, 1, 7), 0}};
  for (const auto& f : forward) {
    zoom(-1);
    ASSERT_EQ(view->MultiTrend.days.size(), 1u);
    EXPECT_TRUE(oldest().SameDate(f.date)) << f.date.day;
    EXPECT_EQ(view->MultiTrend.days[0]->isHistory, f.history) << f.date.day;
  }
  // Today alone: Up does nothing.
  zoom(1);
  EXPECT_EQ(view->MultiTrend.days.size(), 1u);
  EXPECT_EQ(view->MultiTrend.days[0]->isHistory, 0);
}

// The main form around the view: its period buttons follow the view's chart, and a held
// PageDown asks for a new quote subscription once, on its release.
using RendFormInFrameTest = rend_testing::InMainForm<RendFormRecallTest>;

TEST_F(RendFormInFrameTest, ThePeriodButtonsFollowTheTickAndMinuteSwitch) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(frame->CycleTrend && frame->CycleTick && frame->CycleReport && frame->CycleButtons[1]);
  frame->CycleReport->SetDown(true);
  frame->CycleButtons[1]->SetDown(true);
  frame->N28->SetChecked(true);
  hooks.toggleTrendMode(view);
  EXPECT_EQ(view->ModeBits, kTrendModeTickTrend);
  EXPECT_TRUE(frame->CycleTick->Down());
  EXPECT_FALSE(frame->CycleTrend->Down());
  EXPECT_FALSE(frame->CycleReport->Down());
  EXPECT_FALSE(frame->CycleButtons[1]->Down());
  EXPECT_FALSE(frame->N28->Checked());
  hooks.toggleTrendMode(view);
  EXPECT_EQ(view->ModeBits, 0u);
  EXPECT_TRUE(frame->CycleTrend->Down());
  EXPECT_FALSE(frame->CycleTick->Down());
}

TEST_F(RendFormInFrameTest, AHeldPageDownResubscribesOnceOnItsRelease) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  ktest::Pump(10);
  Taken(UM_RESUBSCRIBE);
  for (int i = 0; i < 3; ++i) {
    WORD key = VK_NEXT;
    view->TrendFormKeyDown(view, key, TShiftState());
  }
  EXPECT_EQ(view->Attr.stk.code, 3);
  EXPECT_EQ(Taken(UM_RESUBSCRIBE), 0);
  WORD key = VK_NEXT;
  view->TrendFormKeyUp(view, key, TShiftState());
  EXPECT_EQ(Taken(UM_RESUBSCRIBE), 1);
  // A change of instrument without the key asks at once.
  view->OnNotify(kNotifyShowInstrument, STKPTR(kSH, 0, 0), 0, 0);
  EXPECT_EQ(Taken(UM_RESUBSCRIBE), 1);
}

}  // namespace
