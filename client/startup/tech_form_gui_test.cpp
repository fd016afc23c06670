// The K-line chart in a real page over the generated market set and the real chart data
// agents: what the constructor builds from the pane data, which indicator passes live data
// runs at once and which wait for the one-second tick, the parameter broadcast, the quote
// subscription, the production wiring of the chart commands, and pictures.
#include "client/chart/tech_form.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/chart_utils.h"
#include "client/chart/chart_commands.h"
#include "client/chart/drawn_line.h"
#include "client/chart/tech_form_test_store.h"
#include "client/startup/tech_form_test_support.h"
#include "client/chart/zone_stat_dialog.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/tool_tip.h"
#include "client/formula/approved_image.h"
#include "client/formula/index_params.h"
#include "client/formula/index_store.h"
#include "client/formula/index_test_support.h"
#include "client/foundation/system_messages.h"
#include "client/market/data_agent.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_data.h"
#include "client/pages/pane_message_ids.h"
#include "client/startup/production_hooks.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"

using namespace market_testing;
using namespace tech_form_testing;

namespace {

using TechFormTest = tech_form_testing::TechFormPage;

// ---- Construction ---------------------------------------------------------------------------

// The chart's drawn lines end with it through their own destructors.
TEST_F(TechFormTest, TheLinesOfAChartAreDestroyedWithIt) {
  struct CountedLine : TLine {
    explicit CountedLine(int* ended) : ended_(ended) {}
    ~CountedLine() override { ++*ended_; }
    int* ended_;
  };
  int ended = 0;
  TTechForm* chart = Open(Stock(), false);
  ASSERT_TRUE(chart);
  chart->Lines[0] = new CountedLine(&ended);
  chart->Lines[1] = new CountedLine(&ended);
  chart->LineCount = 2;
  Open(Stock(1), false);  // the new view takes the pane: the old chart is deleted
  EXPECT_EQ(ended, 2);
}

TEST_F(TechFormTest, PanesSharesAndNamesFromThePaneData) {
  const struct {
    uint32_t saved;
    int panes;
    int selected;
  } cases[] = {{0, 1, 0}, {1, 1, 0}, {6, 6, 5}, {7, 6, 5}};
  for (const auto& c : cases) {
    SavePanes({"K", "VOL", "MACD", "VOL", "MACD", "VOL"}, c.saved);
    if (c.saved == 0) Data()->indicatorCount = 0;
    TTechForm* chart = Open(Stock(), false);
    ASSERT_TRUE(chart);
    EXPECT_EQ(static_cast<int>(chart->Attr.indicatorCount), c.panes) << c.saved;
    EXPECT_EQ(chart->SelectedPane, c.selected) << c.saved;
    double sum = 0;
    for (int i = 0; i < c.panes; ++i) sum += chart->Layout.paneShares[i];
    EXPECT_NEAR(sum, 1.0, 1e-9) << c.saved;
  }
  // Saved shares: the first one set takes them, the last pane the rest.
  SavePanes({"K", "VOL", "MACD", "VOL"}, 4);
  const float shares[5] = {0.5f, 0.2f, 0.1f, 0, 0};
  std::memcpy(Data()->paneHeights, shares, sizeof shares);
  TTechForm* chart = Open(Stock(), false);
  const double expected[] = {0.5, 0.2, 0.1, 0.2};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(chart->Layout.paneShares[i], expected[i], 1e-6) << i;
  std::memset(Data()->paneHeights, 0, sizeof Data()->paneHeights);
  chart = Open(Stock(), false);
  const double defaults[] = {0.52, 0.16, 0.16, 0.16};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(chart->Layout.paneShares[i], defaults[i], 1e-6) << i;
}

TEST_F(TechFormTest, GatedAndMissingIndicatorsFallBackAndMovingAveragesJoinTheCandles) {
  const struct {
    const char* main;
    const char* sub;
    bool right20;
    std::vector<std::string> mainChain;
    const char* subShown;
  } cases[] = {
      {"K", "JZGZ", false, {"K", "MA"}, "VOL"},
      {"K", "JZGZ", true, {"K", "MA"}, "JZGZ"},
      {"MID", "MACD", true, {"MID"}, "MACD"},
      {"NOSUCH", "NOSUCH", true, {"K", "MA"}, "VOL"},
  };
  for (const auto& c : cases) {
    GrantAll(c.right20);
    SavePanes({c.main, c.sub}, 2);
    TTechForm* chart = Open(Stock(), false);
    ASSERT_TRUE(chart);
    EXPECT_EQ(Chain(chart->PaneIndex[0]), c.mainChain) << c.main << " " << c.sub;
    EXPECT_STREQ(chart->PaneIndex[1]->name, c.subShown) << c.main << " " << c.sub;
    EXPECT_STREQ(chart->Attr.indicators[1], c.subShown);
  }
}

TEST_F(TechFormTest, SavedOverlaysAndArbitrageComeBackWithThePane) {
  const auto save = [&](std::vector<STKPTR> stks, bool arbitrage, uint8_t mode) {
    MVCDATA_16* d = Data();
    std::memset(d->overlayStks, 0, sizeof d->overlayStks);
    for (auto& b : d->overlayStks) b[0] = 255;
    for (size_t i = 0; i < stks.size(); ++i) {
      d->overlayStks[i][0] = stks[i].market;
      d->overlayStks[i][1] = 0;
      d->overlayStks[i][2] = static_cast<uint8_t>(stks[i].code & 0xFF);
      d->overlayStks[i][3] = static_cast<uint8_t>(stks[i].code >> 8);
    }
    d->klineFlag1 = arbitrage;
    d->klineFlag2 = mode;
    d->klineSetting = 3;
  };
  const auto count = [](const COverlappedStock* e) {
    int n = 0;
    for (; e; e = e->next) ++n;
    return n;
  };
  SavePanes({"K", "VOL"}, 2);
  // Two overlays on their own scales; one that no longer exists is skipped.
  save({Stock(1), STKPTR(kSH, 0, 60000), Stock(2)}, false, 1);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  ASSERT_EQ(count(chart->Overlays), 2);
  EXPECT_EQ(chart->Overlays->next->instrument.code, 2);
  EXPECT_EQ(chart->Overlays->flag, 1);
  EXPECT_GE(chart->Overlays->agentA, 0);
  EXPECT_STREQ(chart->Overlays->indicator->name, "K");
  EXPECT_GT(chart->Overlays->indicator->computedCount, 0u);
  // Into arbitrage against another leg: the overlays go, the main chart becomes the spread.
  chart->SetArbitrage(Stock(3), 3, 1, true);
  ASSERT_EQ(count(chart->Overlays), 1);
  EXPECT_TRUE(IsArbitrageList(chart->Overlays));
  EXPECT_STREQ(chart->PaneIndex[0]->name, "套利分析");
  EXPECT_GT(chart->PaneIndex[0]->computedCount, 0u);
  // An overlay leaves arbitrage on the leg's entry; cancelling a plain chart changes nothing.
  chart->AddOverlay(Stock(4), false, true);
  ASSERT_EQ(count(chart->Overlays), 1);
  EXPECT_FALSE(IsArbitrageList(chart->Overlays));
  EXPECT_EQ(chart->Overlays->instrument.code, 4);
  EXPECT_EQ(chart->Overlays->flag, 0);
  EXPECT_STREQ(chart->PaneIndex[0]->name, "K");
  chart->AddOverlay(Stock(4), true, true);
  EXPECT_EQ(count(chart->Overlays), 1);

  // A saved arbitrage leg.
  save({Stock(1)}, true, 2);
  chart = Open(Stock(0));
  ASSERT_TRUE(IsArbitrageList(chart->Overlays));
  EXPECT_EQ(chart->Overlays->flag, 2);
  EXPECT_STREQ(chart->PaneIndex[0]->name, "套利分析");
  chart->CancelArbitrage();
  EXPECT_EQ(chart->Overlays, nullptr);
  EXPECT_EQ(Chain(chart->PaneIndex[0]), (std::vector<std::string>{"K", "MA"}));
  // One whose leg is gone opens plain.
  save({STKPTR(kSH, 0, 60000)}, true, 1);
  chart = Open(Stock(0));
  EXPECT_EQ(chart->Overlays, nullptr);
  EXPECT_STREQ(chart->PaneIndex[0]->name, "K");
}

// ---- Live data and indicator passes ---------------------------------------------------------

TEST_F(TechFormTest, LiveUpdatesRecomputeTheMainChartAndLeaveTheSubPanesToTheTick) {
  SavePanes({"K", "VOL", "MACD"}, 3);
  TTechForm* chart = Open(Stock());
  ASSERT_TRUE(chart && chart->Loaded);
  ASSERT_GT(chart->Series.barCount, 30);
  ASSERT_GE(chart->Series.mainAgent, 0);
  EXPECT_GT(chart->PaneIndex[2]->computedCount, 0u);
  const HWND w = chart->Handle();

  // Progress only shows.
  int before = chart->Evaluations;
  SendMessageA(w, UM_AGENT_DATA, 55, chart->Series.mainAgent);
  EXPECT_EQ(chart->LoadProgress, 55);
  EXPECT_EQ(chart->Evaluations, before);

  // Two pushed quotes: the main indicator twice, the rest once at the tick.
  SendMessageA(w, UM_AGENT_DATA, 0, chart->Series.mainAgent);
  SendMessageA(w, UM_AGENT_DATA, 0, chart->Series.mainAgent);
  EXPECT_EQ(chart->LoadProgress, 100);
  EXPECT_EQ(chart->Evaluations - before, 2);
  EXPECT_TRUE(chart->PendingQuickCalc);
  before = chart->Evaluations;
  chart->OnNotify(kNotifySecondTick, STKPTR(), 3, 0);
  // MA behind the candles, and the two sub panes.
  EXPECT_EQ(chart->Evaluations - before, 3);
  EXPECT_FALSE(chart->PendingQuickCalc);
  EXPECT_FALSE(chart->PendingFullCalc);
  before = chart->Evaluations;
  chart->OnNotify(kNotifySecondTick, STKPTR(), 3, 0);
  EXPECT_EQ(chart->Evaluations, before);

  // A complete reload evaluates everything at once and leaves nothing for the tick.
  SendMessageA(w, UM_AGENT_DATA, 100, chart->Series.mainAgent);
  EXPECT_EQ(chart->Evaluations - before, 4);
  EXPECT_FALSE(chart->PendingQuickCalc);
}

TEST_F(TechFormTest, AnOverlaysDataRecomputesOnlyThatOverlay) {
  SavePanes({"K", "MACD"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  auto* overlay = new COverlappedStock;
  overlay->instrument = Stock(1);
  overlay->record = GetStkInfo(overlay->instrument);
  overlay->indicator = new CQxIndex;
  ASSERT_TRUE(QxIndexManager.CopyByName("MID", overlay->indicator));
  overlay->agentA = CDataAgent::Open(overlay->instrument, 7, 1, reinterpret_cast<intptr_t>(chart->Handle()), 0);
  ASSERT_GE(overlay->agentA, 0);
  chart->Overlays = overlay;
  const int before = chart->Evaluations;
  SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, overlay->agentA);
  EXPECT_EQ(chart->Evaluations - before, 1);
  EXPECT_GT(overlay->indicator->computedCount, 0u);
}

TEST_F(TechFormTest, ArbitrageChartsIgnoreParameterChanges) {
  SavePanes({"K", "MACD"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  auto* leg = new COverlappedStock;  // no indicator: the arbitrage leg
  leg->instrument = Stock(1);
  chart->Overlays = leg;
  const int before = chart->Evaluations;
  SendMessageA(chart->Handle(), UM_INDEX_PARAM_CHANGED, 0, 0);
  EXPECT_EQ(chart->Evaluations, before);
}

TEST_F(TechFormTest, ParameterBroadcastReachesChartsOfThatPeriod) {
  SavePanes({"K", "MACD"}, 2);
  TTechForm* chart = Open(Stock());
  ASSERT_TRUE(chart && chart->Loaded);
  const struct {
    LPARAM cycle;
    int chartCycle;
    bool reaches;
  } cases[] = {{8, kCycleDay, true}, {8, kCycleMin5, false}, {0, kCycleMin5, true}, {0, kCycleDay, true}};
  for (const auto& c : cases) {
    chart->Series.cycle = c.chartCycle;
    const int before = chart->Evaluations;
    SendMessageA(chart->Handle(), UM_INDEX_PARAM_CHANGED, 0, c.cycle);
    EXPECT_EQ(chart->Evaluations > before, c.reaches) << c.cycle << " " << c.chartCycle;
  }
}

// ---- Subscription ---------------------------------------------------------------------------

TEST_F(TechFormTest, SubscriptionAddsTheInstrumentOnceWithRightAndRoom) {
  TTechForm* chart = Open(Stock(1), false);
  const STKMS own = STKMS::FromStkptr(Stock(1));
  const auto count = [&](const EArray<STKMS>& set) {
    int n = 0;
    for (int i = 0; i < set.GetCount(); ++i) n += set.GetAt(i) == own;
    return n;
  };
  EArray<STKMS> set(0);
  chart->CollectSubscription(&set);
  chart->CollectSubscription(&set);
  EXPECT_EQ(count(set), 1);

  EArray<STKMS> full(0);
  for (int i = 0; i < 256; ++i) full.Add(STKMS(static_cast<uint16_t>(kSZ), static_cast<uint16_t>(i)));
  chart->CollectSubscription(&full);
  EXPECT_EQ(full.GetCount(), 256);
  EXPECT_EQ(count(full), 0);

  for (int i = 0; i < MarketCount; ++i) CurrentUserRights.marketRights[i].typeMask = 0;
  EArray<STKMS> none(0);
  chart->CollectSubscription(&none);
  EXPECT_EQ(count(none), 0);
}

// ---- The main form's hooks, as the terminal wires them ------------------------------------

TEST_F(TechFormTest, ProductionHooksRedrawZoomAndFollow) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  const MFrameHooks h = ProductionHooks();
  h.setBarWidthLevel(chart, 40);
  EXPECT_EQ(chart->Layout.zoomLevel, kKLineDefaultZoom);
  h.setBarWidthLevel(chart, 3);
  EXPECT_EQ(chart->Layout.zoomLevel, 3);
  h.redrawKLine(chart);

  // A follower takes the sender's instrument; its own instrument again changes nothing.
  TMultiViewChild sender;
  sender.Attr.stk = Stock(2);
  h.followInstrument(chart, &sender);
  EXPECT_EQ(chart->Attr.stk.code, 2);
  EXPECT_EQ(chart->Series.instrument.code, 2);
  const int before = chart->Evaluations;
  h.followInstrument(chart, &sender);
  EXPECT_EQ(chart->Evaluations, before);
}

// ---- Messages and protocol ------------------------------------------------------------------

TEST_F(TechFormTest, AChangedFormulaIsCompiledAgainAndTheZoneFollowsTheDialog) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  CQxIndex* vol = chart->PaneIndex[1];
  const uint32_t last = vol->computedCount - 1;
  const double before = vol->outputs->GetValue(last);
  QxIndexManager.Find("VOL")->SetFormulaText("V:VOL*2,VOLSTICK;");
  char name[] = "VOL";
  SendMessageA(chart->Handle(), UM_INDEX_CHANGED, reinterpret_cast<WPARAM>(name), 0);
  EXPECT_EQ(chart->PaneIndex[1], vol);
  EXPECT_DOUBLE_EQ(vol->outputs->GetValue(last), 2 * before);
  // A name no pane shows evaluates nothing.
  const int evaluations = chart->Evaluations;
  char other[] = "RSI";
  SendMessageA(chart->Handle(), UM_INDEX_CHANGED, reinterpret_cast<WPARAM>(other), 0);
  EXPECT_EQ(chart->Evaluations, evaluations);

  // The zone being dragged goes.
  const RECT main = chart->Layout.PlotRect(0);
  SendMessageA(chart->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(main.left + 20, main.top + 40));
  SendMessageA(chart->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(main.left + 120, main.top + 90));
  ASSERT_TRUE(chart->ZoneSelecting);
  SendMessageA(chart->Handle(), UM_ZONE_CHANGED, 3, 9);
  EXPECT_EQ(chart->ZoneStart, 3);
  EXPECT_EQ(chart->ZoneEnd, 9);
  EXPECT_FALSE(chart->ZoneSelecting);
  EXPECT_FALSE(chart->ZoneDrawn);
}

TEST_F(TechFormTest, DisplayPropertiesAndHotkeyCaptions) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  EXPECT_TRUE(chart->PeriodItems[kCycleDay]->Checked());
  const int strip = chart->Layout.StripWidth();
  ASSERT_GT(strip, 0);
  // The value strip switched off in the display settings: the chart is laid out anew.
  VIEW_ATTR_15 saved;
  saved.property = kKLineNoValueStrip;
  saved.SaveProperty();
  ProductionHooks().applyViewAttr(chart);
  EXPECT_EQ(chart->Layout.StripWidth(), 0);
  EXPECT_EQ(chart->Layout.PlotLeft(), chart->ChartRect.left);
  saved.property = 0;
  saved.SaveProperty();
  ProductionHooks().applyViewAttr(chart);
  EXPECT_EQ(chart->Layout.StripWidth(), strip);

  // The period items show the user's hotkeys once the table is loaded.
  const HotKeyEntry keep = HotKeyTable[9];
  HotKeyTable[9].command = 10;
  std::snprintf(HotKeyTable[9].key, sizeof HotKeyTable[9].key, "F9");
  HotKeyTable[9].flags = 0;
  chart->UpdateHotkeyText();
  char key[32] = {};
  FormatHotKey(&HotKeyTable[9], key);
  EXPECT_EQ(std::string(chart->PeriodItems[kCycleDay]->Caption().c_str()), std::string("日线      ") + key);
  HotKeyTable[9] = keep;
}

// ---- Cross-hair and the data window ---------------------------------------------------------

TEST_F(TechFormTest, DoubleClicksShowTheDataWindowAndEnlargeSubCharts) {
  SavePanes({"K", "VOL", "MACD"}, 3);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  const HWND w = chart->Handle();
  const RECT main = chart->Layout.paneRects[0];
  const int x = chart->Layout.SlotCentreX(chart->Series.timeAxisCount - 3,
                                          chart->Layout.GetFirstVisibleBar(chart->Series.timeAxisCount, -1));
  const int y = (main.top + main.bottom) / 2;
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
  SendMessageA(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
  ASSERT_TRUE(chart->CrossHairOn);
  EXPECT_TRUE(chart->Panel2->Visible());
  const int slot = chart->Series.timeAxisCount - 3;
  EXPECT_EQ(chart->Series.cursorBar, slot);
  const KLINEREC& bar = chart->Series.bars[FindBarIndex(chart->Series.bars, chart->Series.barCount,
                                                        chart->Series.timeAxis[slot])];
  const STKINFO* info = GetStkInfo(Stock(0));
  char close[32];
  std::snprintf(close, sizeof close, "%.*f", int(info->reserved1), bar.close / double(info->priceDivisor));
  EXPECT_STREQ(chart->Labels[14]->Caption().c_str(), close);
  EXPECT_STREQ(chart->Labels[9]->Caption().c_str(), "成交金额");
  EXPECT_FALSE(chart->Labels[20]->Visible());
  const std::string dir = std::string(KORLAN_TESTDATA_DIR) + "/approved/";
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(w), dir + "kline_data_window.png", 0));

  // The mouse moves the bar the read-outs show; past the last slot they show dashes.
  const int previous = chart->Layout.SlotCentreX(slot - 1, chart->Layout.GetFirstVisibleBar(chart->Series.timeAxisCount, -1));
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(previous, y));
  EXPECT_EQ(chart->Series.cursorBar, slot - 1);
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(chart->Layout.PlotRight() - 1, y));
  EXPECT_EQ(chart->Series.cursorBar, -1);
  EXPECT_STREQ(chart->Labels[14]->Caption().c_str(), "------");
  // The dashes are painted, by the real mouse path too, in the data window's colour.
  ktest::MoveMouse(w, chart->Layout.PlotRight() - 2, y);
  {
    const ktest::Image shown = ktest::Grab(w);
    const int left = chart->Panel2->Left(), top = chart->Panel2->Top();
    for (int n : {11, 15, 16, 17, 14, 18, 19, 12, 13}) {
      TLabel* l = chart->Labels[n];
      EXPECT_STREQ(l->Caption().c_str(), "------") << n;
      EXPECT_GT(shown.Count(left + l->Left(), top + l->Top(), left + l->Left() + l->Width(),
                            top + l->Top() + l->Height(), ColorTable[30]), 0) << n;
    }
  }
  // Under the value label's place at the plot's right end, the label moves to its left end
  // (the picture is the main chart's plot).
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(chart->Layout.PlotRight() - 10, y));
  {
    const ktest::Image whole = ktest::Grab(w);
    ktest::Image plot;
    plot.width = chart->Layout.PlotRight() - chart->Layout.PlotLeft();
    plot.height = main.bottom - main.top;
    for (int py = main.top; py < main.bottom; ++py)
      for (int px = chart->Layout.PlotLeft(); px < chart->Layout.PlotRight(); ++px)
        plot.rgb.push_back(whole.rgb[static_cast<size_t>(py) * whole.width + px]);
    EXPECT_TRUE(ktest::MatchesApproved(plot, dir + "kline_cross_label_flipped.png", 0));
  }

  SendMessageA(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
  EXPECT_FALSE(chart->CrossHairOn);
  EXPECT_FALSE(chart->Panel2->Visible());

  // A sub chart takes the sub-chart height and gives it back exactly.
  const double before[3] = {chart->Layout.paneShares[0], chart->Layout.paneShares[1], chart->Layout.paneShares[2]};
  const RECT macd = chart->Layout.paneRects[2];
  SendMessageA(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, macd.bottom + 5));  // the time strip
  EXPECT_FALSE(chart->Layout.altPaneLayout);
  SendMessageA(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, (macd.top + macd.bottom) / 2));
  EXPECT_TRUE(chart->Layout.altPaneLayout);
  EXPECT_DOUBLE_EQ(chart->Layout.paneShares[1], 0.0);
  EXPECT_DOUBLE_EQ(chart->Layout.paneShares[2], 1.0 - before[0]);
  SendMessageA(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, chart->Layout.paneRects[2].top + 30));
  EXPECT_FALSE(chart->Layout.altPaneLayout);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(chart->Layout.paneShares[i], before[i]) << i;
}

// ---- Title lines and the price conversion ---------------------------------------------------

int Width(const IndexRect& r) { return r.right - r.left; }

CQxIndexVariable* Output(CQxIndex* x, const char* name) {
  for (CQxIndexVariable* v = x->outputs; v; v = v->next)
    if (std::strcmp(v->name, name) == 0) return v;
  return nullptr;
}

TEST_F(TechFormTest, TitleLinesSkipHiddenOutputsAndFollowTheConversion) {
  SavePanes({"K", "VOL", "MACD"}, 3);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  CQxIndex* ma = chart->PaneIndex[0]->next;
  CQxIndex* macd = chart->PaneIndex[2];
  ASSERT_TRUE(ma && macd);
  chart->DrawChart();
  const IndexRect maPlain = ma->titleRect, macdPlain = macd->titleRect;
  ASSERT_GT(Width(maPlain), 0);

  // An output in the background's colour is left out of the title as it is of the plot.
  CQxIndexVariable* dea = Output(macd, "DEA");
  ASSERT_TRUE(dea);
  const uint32_t flags = dea->flags, colour = dea->colour;
  dea->flags |= kVarColorIsSlot;
  dea->colour = 0;
  chart->DrawChart();
  EXPECT_LT(macd->titleRect.right, macdPlain.right);
  dea->flags = flags;
  dea->colour = colour;

  // Conversion on: the main chart's values take the conversion's decimals (four to one: three
  // digits fewer for each of MA5 and MA10), the sub charts keep their own.
  chart->ConvertedUnits = true;
  chart->ConvFactor = 1.0;
  chart->ConvDecimals = 1;
  chart->DrawChart();
  EXPECT_LT(Width(ma->titleRect), Width(maPlain));
  EXPECT_EQ(Width(macd->titleRect), Width(macdPlain));

  // Conversion off: the factor of a converted instrument leaves the read-outs alone.
  chart->ConvertedUnits = false;
  chart->ConvFactor = 2.0;
  chart->DrawChart();
  EXPECT_EQ(Width(ma->titleRect), Width(maPlain));
  const HWND w = chart->Handle();
  const RECT main = chart->Layout.paneRects[0];
  const int slot = chart->Series.timeAxisCount - 3;
  const int x = chart->Layout.SlotCentreX(slot, chart->Layout.GetFirstVisibleBar(chart->Series.timeAxisCount, -1));
  SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, (main.top + main.bottom) / 2));
  SendMessageA(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, (main.top + main.bottom) / 2));
  ASSERT_TRUE(chart->CrossHairOn);
  const KLINEREC& bar = chart->Series.bars[FindBarIndex(chart->Series.bars, chart->Series.barCount,
                                                        chart->Series.timeAxis[slot])];
  const STKINFO* info = GetStkInfo(Stock(0));
  char close[32];
  std::snprintf(close, sizeof close, "%.*f", int(info->reserved1), bar.close / double(info->priceDivisor));
  EXPECT_STREQ(chart->Labels[14]->Caption().c_str(), close);
  chart->ConvFactor = 1.0;
}

TEST_F(TechFormTest, IndicatorsBeyondAFullTitleRowLoseTheirRectangles) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  // More headers than the row holds, each with a rectangle left from an earlier drawing.
  CQxIndex* last = chart->PaneIndex[0];
  while (last->next) last = last->next;
  for (int i = 0; i < 60; ++i) {
    last->next = index_testing::MakeIndicator("MID", "MID:MA(C,20);", 1);
    last = last->next;
    last->titleRect = IndexRect{1, 1, 50, 10};
  }
  chart->DrawChart();
  const int rowEnd = chart->Layout.PlotRight() - 1;
  int drawn = 0, empty = 0;
  for (CQxIndex* p = chart->PaneIndex[0]; p; p = p->next) {
    if (Width(p->titleRect) > 0) {
      ++drawn;
      EXPECT_LT(p->titleRect.left, rowEnd);
      EXPECT_NE(p->titleRect.left, 1);
    } else {
      ++empty;
    }
  }
  EXPECT_GT(drawn, 2);
  EXPECT_GT(empty, 2);
  EXPECT_EQ(Width(last->titleRect), 0);
}

// ---- Pictures --------------------------------------------------------------------------------

ktest::Image Snapshot(TTechForm* chart) {
  chart->DrawChart();
  plot_testing::ChartCanvas canvas(chart->ChartRect.right, chart->ChartRect.bottom, 0);
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ old = chart->ChartBitmap.SelectInto(source);
  BitBlt(canvas.dc(), 0, 0, chart->ChartRect.right, chart->ChartRect.bottom, source, 0, 0, SRCCOPY);
  chart->ChartBitmap.Deselect(old);
  DeleteDC(source);
  return canvas.Picture();
}

TEST_F(TechFormTest, ChartPictures) {
  SavePanes({"K", "VOL", "MACD"}, 3);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  const std::string dir = std::string(KORLAN_TESTDATA_DIR) + "/approved/";
  EXPECT_TRUE(ktest::MatchesApproved(Snapshot(chart), dir + "kline_candles_vol_macd.png", 0));
  // The value strip hidden: the bars take the whole width.
  chart->Layout.property |= kKLineNoValueStrip;
  EXPECT_TRUE(ktest::MatchesApproved(Snapshot(chart), dir + "kline_no_strip.png", 0));
  // No name-table record: the background alone.
  chart->Attr.stk = STKPTR(kSH, 0, 60000);
  const ktest::Image blank = Snapshot(chart);
  int others = 0;
  for (uint32_t px : blank.rgb) others += px != 0;
  EXPECT_EQ(others, 0);
}

// What the window shows of the chart once its painting is done (its own pixels, the child
// windows over them left out) against a whole drawing of the chart made after it, but for the
// rows of the selected sub chart, whose strip the window shows framed: "" when alike, else the
// first pixel that differs.
std::string ShownAgainstDrawn(TTechForm* chart) {
  const HWND w = chart->Handle();
  ktest::Grab(w);
  const RECT r = chart->ChartRect;
  plot_testing::ChartCanvas canvas(r.right, r.bottom, 0);
  HDC window = GetDC(w);
  BitBlt(canvas.dc(), 0, 0, r.right, r.bottom, window, 0, 0, SRCCOPY);
  ReleaseDC(w, window);
  const ktest::Image shown = canvas.Picture();
  const ktest::Image drawn = Snapshot(chart);
  const RECT framed = chart->SelectedPane > 0 ? chart->Layout.paneRects[chart->SelectedPane] : RECT{};
  for (int y = r.top; y < r.bottom; ++y) {
    if (y >= framed.top && y < framed.bottom) continue;
    for (int x = r.left; x < r.right; ++x)
      if (shown.At(x, y) != drawn.At(x, y)) return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
  }
  return "";
}

TEST_F(TechFormTest, TheWindowShowsTheChartAloneAfterWhatWasDrawnOverIt) {
  SavePanes({"K", "VOL", "MACD"}, 3);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  const HWND w = chart->Handle();
  EXPECT_EQ(ShownAgainstDrawn(chart), "");
  const RECT main = chart->Layout.paneRects[0];
  const int x = (chart->Layout.PlotLeft() + chart->Layout.PlotRight()) / 2, y = (main.top + main.bottom) / 2;
  const auto drawOver = [&] {
    ktest::Grab(w);
    HDC dc = GetDC(w);
    const RECT block{x - 20, y - 20, x + 20, y + 20};
    FillRect(dc, &block, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(w, dc);
  };
  {
    SCOPED_TRACE("drawn over through the window's DC, then the cross-hair on and off");
    drawOver();
    SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
    SendMessageA(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    ASSERT_TRUE(chart->CrossHairOn);
    SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(x + 7, y + 5));
    ktest::Grab(w);
    SendMessageA(w, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x + 7, y + 5));
    ASSERT_FALSE(chart->CrossHairOn);
    EXPECT_EQ(ShownAgainstDrawn(chart), "");
  }
  {
    SCOPED_TRACE("drawn over through the window's DC, then a paint without erasing");
    drawOver();
    InvalidateRect(w, nullptr, FALSE);
    EXPECT_EQ(ShownAgainstDrawn(chart), "");
  }
  {
    SCOPED_TRACE("a paint that erases first");
    ktest::Grab(w);
    InvalidateRect(w, nullptr, TRUE);
    EXPECT_EQ(ShownAgainstDrawn(chart), "");
  }
  {
    SCOPED_TRACE("a resize");
    ktest::Grab(w);
    page->SetBounds(0, 0, 700, 500);
    ktest::Pump(30);
    EXPECT_EQ(ShownAgainstDrawn(chart), "");
    page->SetBounds(0, 0, 800, 560);
    ktest::Pump(30);
    EXPECT_EQ(ShownAgainstDrawn(chart), "");
  }
  {
    SCOPED_TRACE("the selected sub chart's frame moves to the other");
    ASSERT_GT(chart->Layout.StripWidth(), 0);
    const int strip = chart->Layout.StripOnRight() ? chart->Layout.PlotRight() + 4 : chart->Layout.PlotLeft() - 4;
    for (int pane : {1, 2}) {
      const RECT p = chart->Layout.paneRects[pane];
      // The window shows the frame where it is before the click.
      InvalidateRect(w, nullptr, FALSE);
      ktest::Grab(w);
      ktest::Click(w, strip, (p.top + p.bottom) / 2);
      ASSERT_EQ(chart->SelectedPane, pane);
      EXPECT_EQ(ShownAgainstDrawn(chart), "");
    }
  }
}

TEST_F(TechFormTest, TheOverlayLinkGivesWayToTheQuoteStrip) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  chart->DrawChart();
  EXPECT_GT(chart->QuoteStripWidth, 0);
  // The strip reaches past where the link would start: no link.
  ASSERT_GT(chart->ChartRect.left + chart->QuoteStripWidth + 180, chart->ChartRect.right - 265 + 60);
  EXPECT_EQ(chart->OverlayButtonRect.right, 0);
  // With the side panel the strip is not drawn and the link sits 40 pixels further right.
  chart->N5Click(chart);
  chart->FormResize(chart);
  chart->DrawChart();
  EXPECT_EQ(chart->QuoteStripWidth, 0);
  EXPECT_EQ(chart->OverlayButtonRect.left, chart->ChartRect.right - 225 + 60);
  EXPECT_GT(chart->OverlayButtonRect.right, chart->OverlayButtonRect.left);
  EXPECT_EQ(chart->OptionButtonRect.right, 0);
}

// The title band as the window shows it: an option goes by its code alone, any other instrument
// by name and code; each against the text drawn alone in the title's font and colour.
TEST_F(TechFormTest, AnOptionsTitleIsItsCodeAloneAndOthersNameAndCode) {
  STKPTR option;
  bool found = false;
  for (int m = 0; m < MarketCount && !found; ++m)
    for (int i = 0; MarketTable[m] && i < MarketTable[m]->InstrumentCount && !found; ++i)
      if (MarketTable[m]->IsOptionType(MarketTable[m]->NameTable[i].typeIndex)) {
        option = STKPTR(static_cast<uint8_t>(m), 0, static_cast<uint16_t>(i));
        found = true;
      }
  ASSERT_TRUE(found) << "the generated set holds options";
  const auto text = [](const char* field) { return std::string(field, strnlen(field, 21)); };
  const STKINFO* o = GetStkInfo(option);
  const STKINFO* s = GetStkInfo(Stock(0));
  const struct {
    STKPTR stk;
    std::string title;
  } cases[] = {{option, text(o->code) + "<日线>"}, {Stock(0), text(s->name) + "(" + text(s->code) + ")<日线>"}};
  SavePanes({"K", "VOL"}, 2);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    TTechForm* chart = Open(c.stk);
    ASSERT_TRUE(chart && chart->Loaded);
    const ktest::Image shown = ktest::Grab(chart->Handle());
    plot_testing::ChartCanvas alone(180, kKLineTitleBand, ColorTable[0]);
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(alone.dc(), font);
    SetTextColor(alone.dc(), ColorTable[29]);
    TextOutA(alone.dc(), 2, 3, c.title.c_str(), static_cast<int>(c.title.size()));
    SIZE size{};
    GetTextExtentPoint32A(alone.dc(), c.title.c_str(), static_cast<int>(c.title.size()), &size);
    SelectObject(alone.dc(), old);
    DeleteObject(font);
    ASSERT_LT(2 + size.cx, 180) << "short of the quote strip";
    int differ = 0;
    for (int y = 3; y < kKLineTitleBand; ++y)
      for (int x = 0; x < 2 + size.cx; ++x) differ += shown.At(x, y) != alone.At(x, y);
    EXPECT_EQ(differ, 0);
  }
}

// With the side panel shown, a COLOR14 line parts it from the chart: at the chart's last column
// with the panel on the right, at its first column with the panel on the left.
TEST_F(TechFormTest, TheSidePanelIsFramedOffTheChart) {
  SavePanes({"K", "VOL"}, 2);
  Data()->infoVisible = 1;
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  ASSERT_TRUE(chart->Panel1->Visible());
  const COLORREF frame = ColorTable[13];
  for (const bool left : {false, true}) {
    SCOPED_TRACE(left ? "panel on the left" : "panel on the right");
    if (left) {
      VIEW_ATTR_15 attr = chart->Attr;
      attr.property |= kKLineSidePanelLeft;
      attr.SaveProperty();
      chart->ApplyViewAttr();
      ASSERT_EQ(chart->Panel1->Align(), alLeft);
    }
    const RECT r = chart->ChartRect;
    ASSERT_GT(r.bottom, 100);
    const ktest::Image shown = ktest::Grab(chart->Handle());
    const int x = left ? r.left : r.right - 1;
    const int rows = left ? r.bottom : r.bottom - 2;
    // The scales and series drawn later may cross it; nothing else is drawn on it in the title band.
    EXPECT_EQ(shown.Count(x, 0, x + 1, kKLineTitleBand, frame), kKLineTitleBand);
    EXPECT_GT(shown.Count(x, 0, x + 1, rows, frame), rows / 2);
  }
}

// The side panel's information page shows a pushed quote at once: the trend agent's news
// paints it onto the panel, the picture a full repaint would give, with no paint event waited
// for.
TEST_F(TechFormTest, ThePushedQuoteIsOnTheSidePanelAtOnce) {
  SavePanes({"K", "VOL"}, 2);
  Data()->infoVisible = 1;
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  ASSERT_TRUE(chart->Panel1->Visible());
  ASSERT_GE(chart->TrendAgent, 0);
  const HWND panel = chart->Panel1->Handle();
  const ktest::Image before = ktest::Grab(panel);
  REALDATA& quote = MarketTable[kSH]->RealData[0];
  ASSERT_NE(quote.last, 0);
  quote.last += quote.last / 20;
  quote.high = std::max(quote.high, quote.last);
  quote.volume += 500;
  PushQuoteToAgents(Stock(0), &quote, 0);
  const ktest::Image pushed = ktest::Grab(panel);
  EXPECT_TRUE(pushed.rgb != before.rgb) << "the page still shows the quote before the push";
  chart->MsgPage->Invalidate();
  ktest::Pump(30);
  const ktest::Image repainted = ktest::Grab(panel);
  EXPECT_TRUE(pushed.rgb == repainted.rgb) << "the page differs from its full repaint";
  EXPECT_NE(chart->InfoHotRects[12].right, 0) << "the open's price is clickable";
}

TEST_F(TechFormTest, ZoneExRightsAndEmptyAxisPictures) {
  SavePanes({"K", "VOL", "MACD"}, 3);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  KLineSeries& s = chart->Series;
  const std::string dir = std::string(KORLAN_TESTDATA_DIR) + "/approved/";
  // A weight on a visible day marks it; a zone whose start lies left of the view is drawn from
  // the plot's left end, with its one end line in view.
  auto* weight = static_cast<WEIGHTREC*>(HeapAllocGuarded(sizeof(WEIGHTREC)));
  std::memset(weight, 0, sizeof *weight);
  weight->date = s.timeAxis[s.timeAxisCount - 30] & ~0x7FFu;
  s.weights = weight;
  s.weightCount = 1;
  chart->ZoneStart = 0;
  chart->ZoneEnd = s.barCount - 12;
  EXPECT_TRUE(ktest::MatchesApproved(Snapshot(chart), dir + "kline_zone_clipped_exrights.png", 0));
  // No slots: frame, title and period names only.
  const int slots = s.timeAxisCount, bars = s.barCount;
  s.timeAxisCount = s.barCount = 0;
  EXPECT_TRUE(ktest::MatchesApproved(Snapshot(chart), dir + "kline_empty_axis.png", 0));
  s.timeAxisCount = slots;
  s.barCount = bars;
}

}  // namespace

namespace {

// ---- Cross-hair labels -----------------------------------------------------------------------

TEST(CrossLabelTest, ValueLabelFlipsToTheLeftEndNearTheStrip) {
  const SIZE text{40, 12};
  const struct {
    int x;
    RECT expected;
  } cases[] = {
      {100, {656, 88, 700, 104}},  // far from the strip: right-aligned at the plot's end
      {655, {656, 88, 700, 104}},
      {656, {61, 88, 105, 104}},   // under the label: it moves to the plot's left end
      {699, {61, 88, 105, 104}},
  };
  for (const auto& c : cases) {
    const RECT r = CrossValueLabelRect(c.x, 104, text, 61, 700);
    EXPECT_EQ(r.left, c.expected.left) << c.x;
    EXPECT_EQ(r.top, c.expected.top) << c.x;
    EXPECT_EQ(r.right, c.expected.right) << c.x;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.x;
  }
}

TEST(CrossLabelTest, TimeLabelByPeriodKind) {
  EXPECT_EQ(CrossTimeLabelText(MakePackedTime(2026, 1, 7, 9, 35), true), "01-07 09:35");
  EXPECT_EQ(CrossTimeLabelText(MakePackedTime(2026, 1, 7), false), "2026-01-07(三)");
  EXPECT_EQ(CrossTimeLabelText(MakePackedTime(2026, 1, 4), false), "2026-01-04(日)");
}

}  // namespace

namespace {

// ---- The data window ------------------------------------------------------------------------

KLINEREC Bar(int day, int open, int close, int settle, double amount) {
  KLINEREC b{};
  b.time = MakePackedTime(2026, 1, day);
  b.open = open;
  b.close = close;
  b.high = std::max(open, close) + 10;
  b.low = std::min(open, close) - 10;
  b.volume = 1200;
  b.openInterest = 345;
  b.amount = static_cast<float>(amount);
  b.settle = settle;
  return b;
}

TEST(InfoPanelTest, ValuesAgainstTheirReference) {
  const KLINEREC bars[] = {Bar(5, 1000, 1010, 1005, 12345), Bar(6, 1010, 1030, 0, 123456789012.0),
                           Bar(7, 1030, 1020, 1025, 0)};
  InfoPanelContext stock;
  stock.divisor = 100;
  InfoPanelContext futures = stock;
  futures.futuresLike = true;
  futures.marketKind = 1;
  InfoPanelContext today = stock;
  today.today = true;
  today.liveRef = 1000;
  today.liveLast = 1050;
  const struct {
    const char* name;
    int index;
    InfoPanelContext context;
    const char* close;
    const char* amount;
    const char* change;
    const char* percent;
    const char* settle;
  } cases[] = {
      {"first bar", 0, stock, "10.10", "1.23万", "+0.00", "+0.00%", "------"},
      {"previous close", 1, stock, "10.30", "1234.57亿", "+0.20", "+1.98%", "------"},
      {"previous settlement", 1, futures, "10.30", "345", "+0.25", "+2.49%", "0.00"},
      {"settlement 0 takes the close", 2, futures, "10.20", "345", "-0.10", "-0.97%", "10.25"},
      {"today against the live quote", 2, today, "10.20", "    0.00", "+0.50", "+5.00%", "------"},
  };
  for (const auto& c : cases) {
    InfoPanelText t[kInfoPanelRows];
    BuildInfoPanelTexts(bars, 3, c.index, c.context, t);
    EXPECT_STREQ(t[4].text, c.close) << c.name;
    EXPECT_STREQ(t[6].text, c.amount) << c.name;
    EXPECT_STREQ(t[7].text, c.change) << c.name;
    EXPECT_STREQ(t[8].text, c.percent) << c.name;
    EXPECT_STREQ(t[9].text, c.settle) << c.name;
  }
  InfoPanelText t[kInfoPanelRows];
  BuildInfoPanelTexts(bars, 3, 1, stock, t);
  EXPECT_STREQ(t[0].text, "20260106");
  EXPECT_EQ(t[7].colour, 20);  // rise
  BuildInfoPanelTexts(bars, 3, 3, stock, t);
  for (const InfoPanelText& row : t) EXPECT_STREQ(row.text, "------");
}

TEST_F(TechFormTest, RangeStatisticsFromTheMainMenuCoverTheVisibleBars) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  const KLineSeries& s = chart->Series;
  const auto savedRunner = ChartRunDialog;
  int runs = 0, start = -1, end = -1;
  ChartRunDialog = [&](TForm& dialog) {
    auto* zone = dynamic_cast<TZoneStatDlg*>(&dialog);
    if (zone) {
      ++runs;
      start = zone->StartIndex;
      end = zone->EndIndex;
      bool allow = true;
      zone->XPUpDown1ChangingEx(nullptr, allow, 0, updUp);
      ktest::Pump(10);
      EXPECT_EQ(chart->ZoneStart, zone->StartIndex);  // the view marks the moved range
      EXPECT_EQ(chart->ZoneEnd, zone->EndIndex);
    }
    return static_cast<int>(mrCancel);
  };
  Hooks().chartCommand = ProductionHooks().chartCommand;
  Hooks().chartCommand(chart, ChartCommand::kRangeStats, 0);
  ChartRunDialog = savedRunner;
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(end, s.barCount - 1);
  EXPECT_EQ(start, static_cast<int>(chart->Layout.GetFirstVisibleBar(s.timeAxisCount, s.firstBar)));
  EXPECT_EQ(chart->ZoneStart, 0);  // forgotten once the dialog closed
  EXPECT_EQ(chart->ZoneEnd, 0);
}

}  // namespace
