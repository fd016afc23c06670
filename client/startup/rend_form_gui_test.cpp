// The intraday view in a real page window: made by the page's factory for its type, the one-day
// picture, the pane count of the pane data, the coalescing of agent data into one redraw by the
// timer, the loading progress, and the reload's quiet time and the files it deletes.
#include "client/chart/rend_form.h"
#include "client/chart/rend_form_test_support.h"
#include "client/chart/rend_form_date_picker.h"
#include "client/controls/xp_button.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/startup/production_hooks.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "client/net/normal_clnt.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"
#include "platform/vcl/datetimepicker.h"
#include "platform/vcl/monthcal.h"
#include "platform/win32/time.h"

using namespace market_records;

namespace {

using rend_testing::BitmapPixel;
using rend_testing::ExpectPicture;

using RendFormTest = rend_testing::RendFormPage;

// FillTrend only puts minutes into the agent's series. The view takes them over when the agent
// message has marked it for redraw and the timer runs, so the picture is grabbed after both steps
// and a short pump that lets the window paint.
TEST_F(RendFormTest, ThePageMakesTheViewForItsTypeAndItPaintsOneDay) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  ASSERT_GE(view->TrendAgent, 0);
  FillTrend(view, 150);
  SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentReloaded, view->TrendAgent);
  // The handler is called directly, so the test does not wait for the real interval to pass.
  view->Timer1->OnTimer(view->Timer1);
  ktest::Pump(30);
  EXPECT_EQ(Today(view), 150);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(view->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/trend_one_day.png"));
}

TEST_F(RendFormTest, AViewSavedInTickModeOpensAsMinuteTrendAndSwitchesAfterItsFirstShow) {
  TRendForm* view = Open(2, false, STKPTR(0, 0, 0), kTrendModeTickTrend);
  ASSERT_NE(view, nullptr);
  // The first show asked the page for the tick chart, and the page switched the view to it.
  EXPECT_EQ(view->ModeBits, kTrendModeTickTrend);
  // An instrument without tick charts shows the minute trend.
  view->OnNotify(kNotifyShowInstrument, STKPTR(0, 0, 2), 0, 0);
  // Zero mode bits stand for the minute trend, the state the view falls back to whenever a tick
  // mode is not possible.
  EXPECT_EQ(view->ModeBits, 0u);
}

TEST_F(RendFormTest, PaneCountOfThePaneData) {
  // The stored count is mapped, not clamped: 0, 2 and 3 give two panes, while 1 and 9 give one.
  // With two panes the price pane takes 0.7 of the height, with one pane all of it.
  const struct {
    uint32_t stored;
    int count;
    double ratio;
    bool one, two;
  } cases[] = {{0, 2, 0.7, false, true}, {1, 1, 1.0, true, false}, {2, 2, 0.7, false, true},
               {3, 2, 0.7, false, true}, {9, 1, 1.0, true, false}};
  for (const auto& c : cases) {
    TRendForm* view = Open(c.stored);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->PaneCount, c.count) << c.stored;
    EXPECT_DOUBLE_EQ(view->PaneRatios[0], c.ratio) << c.stored;
    EXPECT_EQ(view->N7->Checked(), c.one) << c.stored;
    EXPECT_EQ(view->N8->Checked(), c.two) << c.stored;
  }
  // "一图组合" gives the price pane the whole chart and the page keeps the count; "二图组合"
  // brings the volume pane back.
  TRendForm* view = Open(2);
  ASSERT_NE(view, nullptr);
  view->N7->OnClick(view->N7);
  EXPECT_EQ(view->PaneCount, 1);
  EXPECT_TRUE(view->N7->Checked());
  EXPECT_FALSE(view->N8->Checked());
  // With no volume pane below it, the price pane reaches down to the time axis, whose height is
  // all that is left under it.
  EXPECT_EQ(view->PaneRects[0].bottom, view->ChartRect.bottom - kTrendAxisHeight);
  EXPECT_EQ(view->PaneData()->trendPaneCount, 1u);
  // The tick trend gets the new share too, although the minute trend is on screen, so both charts
  // have the same split after a switch.
  EXPECT_FLOAT_EQ(view->TickTrend.priceRatio, 1.0f);
  view->N8->OnClick(view->N8);
  EXPECT_FLOAT_EQ(view->TickTrend.priceRatio, 0.7f);
  EXPECT_EQ(view->PaneCount, 2);
  EXPECT_LT(view->PaneRects[0].bottom, view->PaneRects[1].bottom);
}

// Today gives the minutes the view has taken over for its current day, not those in the agent.
// That is why it stays at 60 while the agent already holds 90, and the difference shows whether a
// redraw has happened.
TEST_F(RendFormTest, AgentDataWaitsForTheTimerAndManyGiveOneRedraw) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  FillTrend(view, 60);
  SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentReloaded, view->TrendAgent);
  view->Timer1->OnTimer(view->Timer1);
  ASSERT_EQ(Today(view), 60);
  EXPECT_EQ(view->Timer1->Interval(), 250u);

  // Three pushes change nothing on screen until the timer runs once.
  FillTrend(view, 90);
  for (int i = 0; i < 3; ++i) SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentPushed, view->TrendAgent);
  EXPECT_EQ(Today(view), 60);
  EXPECT_TRUE(view->RedrawPending);
  view->Timer1->OnTimer(view->Timer1);
  EXPECT_EQ(Today(view), 90);
  EXPECT_FALSE(view->RedrawPending);
  // Without new data the next tick redraws nothing.
  FillTrend(view, 100);
  // The agent now holds 100 minutes, but no message announced them, so the pending flag is still
  // clear and the view keeps its 90.
  view->Timer1->OnTimer(view->Timer1);
  EXPECT_EQ(Today(view), 90);

  // A progress code only moves the loading bar.
  SendMessageA(view->Handle(), UM_AGENT_DATA, 40, view->TrendAgent);
  // The message's first parameter is either one of the agent codes or a percentage; 40 is stored
  // as it is and asks for no redraw.
  EXPECT_EQ(view->LoadPercent, 40);
  EXPECT_FALSE(view->RedrawPending);
  // An overlay being added holds the redraw back.
  SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentPushed, view->TrendAgent);
  // Data arriving ends the loading, so the percentage jumps from 40 to 100.
  EXPECT_EQ(view->LoadPercent, 100);
  view->OverlayBusy = true;
  // A tick during the hold must not use up the pending redraw. The first tick after the hold then
  // brings in the 100 minutes filled earlier.
  view->Timer1->OnTimer(view->Timer1);
  EXPECT_EQ(Today(view), 90);
  view->OverlayBusy = false;
  view->Timer1->OnTimer(view->Timer1);
  EXPECT_EQ(Today(view), 100);
}

TEST_F(RendFormTest, ReloadDeletesTheLocalFilesAtMostOnceInTwoSeconds) {
  SYSTEMTIME utc{};
  utc.wYear = 2026;
  utc.wMonth = 3;
  utc.wDay = 2;
  utc.wHour = 2;
  // A test clock lets the test step across the two seconds without sleeping.
  kwin::testing::TestClock clock(utc, 480);
  TNormalClnt client;
  // The global holds a pointer to a local object, so it has to be set back to null before this
  // test returns.
  SetNormalClnt(&client);
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  const std::vector<std::string> files = {"korlan/data/SH/tick/600000.tk1", "korlan/data/SH/htrend/600000.ot4",
                                          "korlan/data/SH/trend/600000.tr4", "korlan/data/SH/tick/600000.nt2"};
  // ASSERT_TRUE returns from the lambda alone, which must therefore return void; a failed write is
  // recorded and the test goes on.
  auto writeAll = [&] {
    for (const auto& f : files) ASSERT_TRUE(tree.WriteFile(f, "x"));
  };
  auto left = [&] {
    int n = 0;
    for (const auto& f : files) n += tree.Exists(f) ? 1 : 0;
    return n;
  };
  writeAll();
  view->ReloadData();
  EXPECT_EQ(left(), 0);
  writeAll();
  // 1500 ms after the first reload is still inside the quiet time, so all four rewritten files
  // must survive.
  clock.Advance(1500);
  view->ReloadData();
  EXPECT_EQ(left(), 4);
  // This makes 2500 ms since the reload that deleted files, but 1000 ms since the refused one. The
  // deletion that follows proves that a refused reload does not start the quiet time again.
  clock.Advance(1000);
  view->ReloadData();
  EXPECT_EQ(left(), 0);
  SetNormalClnt(nullptr);
  // Without a request client nothing is deleted.
  writeAll();
  // The quiet time is over again, so the missing client is the one reason left for the files to
  // stay.
  clock.Advance(2500);
  view->ReloadData();
  EXPECT_EQ(left(), 4);
}

TEST_F(RendFormTest, ShowingAnInstrumentAndThePagingAndZoomNotifications) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  // The mode is set by hand as a marker: a real change of instrument would clear it to 0, as the
  // next step shows.
  view->ModeBits = kTrendModeTickList;
  // The shown instrument again changes nothing.
  view->OnNotify(kNotifyShowInstrument, STKPTR(0, 0, 0), 0, 0);
  EXPECT_EQ(view->ModeBits, kTrendModeTickList);
  // An instrument of a type without tick pages shows the minute trend.
  view->OnNotify(kNotifyShowInstrument, STKPTR(0, 0, 1), 3, 0);
  EXPECT_EQ(view->ModeBits, 0u);
  EXPECT_EQ(view->Attr.stk.code, 1);
  EXPECT_EQ(view->Attr.blockId, 3u);
  EXPECT_EQ(std::string(view->CodeText), "900001");
  ASSERT_GE(view->TrendAgent, 0);
  // The view's agent must belong to the new instrument, or the chart would show the old one's
  // minutes under the new code.
  EXPECT_EQ(AgentAt(view->TrendAgent).instrument.code, 1);

  // Timer notification 0 pages on as PageDown; 3 (the charts' second) and the rest do nothing.
  ktest::Pump(30);
  const struct {
    int code, param;
    std::vector<std::pair<UINT, WPARAM>> posted;
  } cases[] = {{kNotifySecondTick, 0, {{WM_KEYDOWN, VK_NEXT}, {WM_KEYUP, VK_NEXT}}},
               {kNotifySecondTick, 3, {}},
               {kNotifyZoom, 1, {{WM_KEYDOWN, VK_UP}}},
               {kNotifyZoom, -1, {{WM_KEYDOWN, VK_DOWN}}},
               {kNotifyZoom, 2, {}}};
  for (const auto& c : cases) {
    // The view answers these notifications by posting key messages to itself. The loop below
    // removes them from the queue before they are dispatched, so nothing is left over for the next
    // case. Paging posts a press and a release, zooming by 1 or -1 just the press.
    EXPECT_EQ(view->OnNotify(c.code, view->Attr.stk, c.param, 0), 0);
    std::vector<std::pair<UINT, WPARAM>> posted;
    MSG m;
    while (PeekMessageA(&m, view->Handle(), WM_KEYDOWN, WM_KEYUP, PM_REMOVE)) posted.push_back({m.message, m.wParam});
    EXPECT_EQ(posted, c.posted) << c.code << " " << c.param;
  }
}

TEST_F(RendFormTest, ChangedPropertiesAnswerWhetherTradeMarksAreShown) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  // The order of the steps matters. 0x4000 answers true when it is new and false when applied
  // again, while 0x1000 answers true both times.
  const struct {
    int property;
    bool result;
  } steps[] = {{0, true}, {0x4000, true}, {0x4000, false}, {0x1000, true}, {0x1000, true}, {0x400, true}};
  for (const auto& s : steps) {
    // ApplyViewAttr reads the property from the settings store and copies it into Attr, so the
    // test writes to the store and leaves the view alone.
    store->SetInt(6, "UI", "Property", s.property);
    EXPECT_EQ(view->ApplyViewAttr(), s.result) << s.property;
    EXPECT_EQ(view->Attr.property, static_cast<uint32_t>(s.property));
    // Bit 0x400 hides the tick trend's average line.
    EXPECT_EQ(view->TickTrend.showAvgLine, (s.property & 0x400) == 0 ? 1 : 0) << s.property;
  }
}

TEST_F(RendFormTest, TheMainFormRedrawsTheTrendThroughItsHooks) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  FillTrend(view, 30);
  MFrameHooks h = ProductionHooks();
  ASSERT_TRUE(h.redrawTrend);
  // The hook redraws at once, with no agent message and no timer tick.
  h.redrawTrend(view);
  EXPECT_EQ(Today(view), 30);
  FillTrend(view, 40);
  h.toggleTrendMode(view);
  EXPECT_EQ(view->ModeBits, kViewModeTick);
  // Coming back from tick mode leaves the view with the 40 minutes filled before the first toggle,
  // without another call of redrawTrend.
  h.toggleTrendMode(view);
  EXPECT_EQ(view->ModeBits, 0u);
  EXPECT_EQ(Today(view), 40);
}

TEST_F(RendFormTest, SeveralDaysARecalledDayAnIndexAndAnIndexFuture) {
  {
    TRendForm* view = Open();
    ASSERT_NE(view, nullptr);
    FillTrend(view, 240);
    AddPastDay(view, 240, 9950, 3);
    AddPastDay(view, 240, 10010, 2);
    ExpectPicture(view, "trend_three_days.png");
  }
  {
    TRendForm* view = Open();
    ASSERT_NE(view, nullptr);
    // Clearing drops today, so the past day added next is the only one and is drawn as a recalled
    // day.
    view->MultiTrend.Clear();
    AddPastDay(view, 240, 10000, 2);
    view->Positions[0].volume = 2;  // a past day shows no marks
    view->Positions[0].avgOpenPrice = 10050;
    ExpectPicture(view, "trend_recalled_day.png");
  }
  {
    TRendForm* view = Open(2, false, STKPTR(0, 0, 2));
    ASSERT_NE(view, nullptr);
    FillTrend(view, 200);
    ExpectPicture(view, "trend_main_index.png");
  }
}

TEST_F(RendFormTest, AnIndexFutureWithItsBasisDeliveryAndTradeMarks) {
  TRendForm* view = Open(2, false, STKPTR(1, 0, 0));
  ASSERT_NE(view, nullptr);
  FillTrend(view, 200, 34500, 2);
  // Marks in thousandths of a unit, placed in the future's own divisor of 10.
  view->Orders[0] = ChartOrderMark{};
  view->Orders[0].direction = '0';
  view->Orders[0].offsetFlag = '1';
  view->Orders[0].volume = 3;
  // 3520000 thousandths are 3520.0, which is 35200 at a divisor of 10, the scale of the minutes
  // filled from 34500. The position's 3458000 becomes 34580 in the same way.
  view->Orders[0].price = 3520000;
  view->Positions[0] = ChartPositionMark{};
  view->Positions[0].side = '1';
  view->Positions[0].volume = 2;
  view->Positions[0].avgOpenPrice = 3458000;
  view->Positions[0].contractSize = 300;
  ExpectPicture(view, "trend_index_future.png");
}

TEST_F(RendFormTest, TheReadOutPanelShowsThePointAndHidesTheChangeRowsOfARecalledDay) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  FillTrend(view, 60);
  view->RedrawAll(true);
  // Without a point the panel shows dashes for the price and an empty time, but keeps its full
  // height.
  view->FillWatchPage(0, nullptr, true, false);
  EXPECT_EQ(std::string(view->Label7->Caption().c_str()), "------");
  EXPECT_EQ(std::string(view->Label13->Caption().c_str()), "");
  EXPECT_EQ(std::string(view->Label11->Caption().c_str()), "金额");
  const int fullHeight = view->WatchPage->Height();
  EXPECT_EQ(fullHeight, 203 + 12 + 2);

  // Point 10 of the rise: 10.030 against the previous close of 10.000.
  const _TickData& today = *view->MultiTrend.days.back();
  const ChartPoint& p = today.points[10];
  bool history = true;
  // Looking the point up by its own x must return the same object, which ties the x passed to the
  // panel to the point passed with it.
  ASSERT_EQ(view->MultiTrend.PointAtX(p.x, &history), &p);
  view->FillWatchPage(p.x, &p, true, false);
  auto text = [](TLabel* l) { return std::string(l->Caption().c_str()); };
  // Values are padded with blanks to eight characters. The change is 10.03 - 10.00 = 0.03, and
  // 0.03 / 10.00 gives +0.30%.
  EXPECT_EQ(text(view->Label7), "10.03   ");
  EXPECT_EQ(text(view->Label8), "0.03    ");
  EXPECT_EQ(text(view->Label17), "+0.30%");
  EXPECT_EQ(text(view->Label13), "09:40");
  EXPECT_TRUE(view->Label8->Visible());
  // A recalled day's point: no change rows, and the rows below move up.
  view->FillWatchPage(p.x, &p, true, true);
  EXPECT_FALSE(view->Label8->Visible());
  EXPECT_FALSE(view->Label17->Visible());
  EXPECT_EQ(view->Label9->Top(), 87);
  // Hiding the change rows takes 58 pixels off the panel, from 203 to 145 before the same margins.
  EXPECT_EQ(view->WatchPage->Height(), 145 + 12 + 2);
}

TEST_F(RendFormTest, TheDatePickerOpensOnTheMarketsDateWithItsButtonsBelowTheField) {
  TDatePickerDlg dialog(nullptr, DateTimeRec(2026, 3, 4));
  dialog.Show();
  ktest::Pump(10);
  EXPECT_TRUE(dialog.Chosen().SameDate(DateTimeRec(2026, 3, 4)));
  // The button positions are measured from the field's real bottom and the client width, so the
  // checks hold whatever height the field gets.
  const int fieldBottom = dialog.MonthCalendar1->Top() + dialog.MonthCalendar1->Height();
  EXPECT_EQ(dialog.Button1->Top(), fieldBottom + 7);
  EXPECT_EQ(dialog.Button2->Top(), fieldBottom + 7);
  EXPECT_EQ(dialog.Button2->Left() + dialog.Button2->Width(), dialog.ClientWidth() - 12);
  EXPECT_EQ(dialog.Button1->Left() + dialog.Button1->Width(), dialog.Button2->Left() - 5);
  // A date in another month shows that Chosen follows the field and not the date the dialog was
  // opened with.
  dialog.MonthCalendar1->SetDate(EncodeDate(2026, 2, 27));
  EXPECT_TRUE(dialog.Chosen().SameDate(DateTimeRec(2026, 2, 27)));
  dialog.Hide();
}

TEST_F(RendFormTest, AnInstrumentWithoutTickChartsRefusesTheTickPages) {
  TRendForm* view = Open(2, false, STKPTR(0, 0, 1));
  ASSERT_NE(view, nullptr);
  for (int code : {28, 30}) {
    view->ShowDetailPage(code);
    EXPECT_EQ(view->ModeBits, 0u) << code;
    // A negative index means that no tick agent was opened: the refusal comes before any tick data
    // is asked for.
    EXPECT_LT(view->FullTickAgent, 0) << code;
  }
  // The click handler tells the charts apart by the menu item passed as sender; Tickfm asks for
  // the tick trend, which is refused here as well.
  view->N16Click(view->Tickfm);
  EXPECT_EQ(view->ModeBits, 0u);
}

}  // namespace
