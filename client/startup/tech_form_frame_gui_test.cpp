// The K-line chart with the main form beside its page: the period buttons and items follow the
// active chart, the chart commands and states through the production wiring, the bar table, the
// ex-rights tip on the main form's hint window, and indicators placed by name.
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
#include "client/mainframe/mframe.h"
#include "client/startup/production_hooks.h"
#include "client/market/data_agent.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_data.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"

using namespace market_testing;
using namespace tech_form_testing;

namespace {

using TechFormTest = tech_form_testing::TechFormPage;

// A main form beside the page, the program's wiring in Hooks().
class TechFormFrameTest : public TechFormTest {
 protected:
  void SetUp() override {
    TechFormTest::SetUp();
    Hooks() = ProductionHooks();
    form = new TMFrame(nullptr);
    MFrame = form;
    form->HandleNeeded();
    SetMainViewContainer(page);
    savedPrompt = KLineCountPrompt;
    KLineCountPrompt = [this](const char*, const char* prompt, std::string& text) {
      prompts.push_back(std::string(prompt) + text);
      if (!answer) return false;
      text = answer;
      return true;
    };
  }
  void TearDown() override {
    KLineCountPrompt = savedPrompt;
    SetMainViewContainer(nullptr);
    delete form;
    MFrame = nullptr;
    TechFormTest::TearDown();
  }
  // The pressed period buttons by tag, the checked period items by tag.
  std::vector<int> Pressed() {
    std::vector<int> tags;
    for (TToolButton* b : form->CycleButtons)
      if (b && b->Down()) tags.push_back(static_cast<int>(b->Tag));
    return tags;
  }
  std::vector<int> Checked() {
    std::vector<int> tags;
    for (TMenuItem* m : {form->N28, form->N31, form->N29, form->MenuItem122, form->MenuItem123,
                         form->MenuItem124, form->MenuItem125, form->MenuItem119, form->MenuItem120,
                         form->MenuItem121, form->N23, form->N27, form->N1201, form->N241})
      if (m->Checked()) tags.push_back(static_cast<int>(m->Tag));
    return tags;
  }

  TMFrame* form = nullptr;
  std::function<bool(const char*, const char*, std::string&)> savedPrompt;
  const char* answer = nullptr;
  std::vector<std::string> prompts;
};

TEST_F(TechFormFrameTest, PeriodButtonsAndItemsSwitchTheActiveChart) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  chart->Activate();
  EXPECT_EQ(Pressed(), std::vector<int>{8});
  EXPECT_EQ(Checked(), std::vector<int>{8});

  // The 5-minute button: the chart's series and marks follow.
  form->CycleButtons[8]->Click();
  EXPECT_EQ(chart->Series.cycle, 4);
  EXPECT_EQ(chart->Attr.cycle, 4);
  EXPECT_GE(chart->Series.mainAgent, 0);
  EXPECT_EQ(Pressed(), std::vector<int>{4});
  EXPECT_EQ(Checked(), std::vector<int>{4});
  int before = chart->Evaluations;
  form->CycleButtons[8]->Click();
  EXPECT_EQ(chart->Evaluations, before);

  // Any minutes asks each time, preset with the last count; 0, junk and cancel change nothing.
  for (const char* refused : {"0", "x7", "99999999999", static_cast<const char*>(nullptr)}) {
    answer = refused;
    form->CycleButtons[12]->Click();
    EXPECT_EQ(chart->Series.cycle, 4) << (refused ? refused : "cancel");
    EXPECT_EQ(Pressed(), std::vector<int>{4});
  }
  answer = "7";
  form->CycleButtons[12]->Click();
  EXPECT_EQ(chart->Series.cycle, kCycleMinN);
  EXPECT_EQ(chart->Series.cycleN, 7);
  EXPECT_EQ(Pressed(), std::vector<int>{3});
  answer = "9";
  form->CycleButtons[12]->Click();
  EXPECT_EQ(chart->Series.cycleN, 9);
  ASSERT_EQ(prompts.size(), 6u);
  EXPECT_EQ(prompts[0], "请输入分钟数:1");
  EXPECT_EQ(prompts[5], "请输入分钟数:7");

  // The period menu item of the main form.
  form->MenuItem120->Click();
  EXPECT_EQ(chart->Series.cycle, 9);
  EXPECT_EQ(Checked(), std::vector<int>{9});
  // Another pane made active releases them all.
  TMultiViewChild other;
  other.ResetCycleButtons();
  EXPECT_TRUE(Pressed().empty());
  EXPECT_TRUE(Checked().empty());
}

TEST_F(TechFormFrameTest, ChartCommandsAndStatesThroughTheWiring) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  MFrameHooks& h = Hooks();

  h.chartCommand(chart, ChartCommand::kAdjust, 1);
  EXPECT_EQ(h.chartState(chart, ChartState::kAdjust), 1);
  EXPECT_EQ(chart->Series.exRights, ExRightsMode::kForward);
  h.chartCommand(chart, ChartCommand::kAdjust, 0);
  EXPECT_EQ(h.chartState(chart, ChartState::kAdjust), 0);

  h.chartCommand(chart, ChartCommand::kReverseAxis, 0);
  EXPECT_EQ(h.chartState(chart, ChartState::kAxisReversed), 1);
  h.chartCommand(chart, ChartCommand::kReverseAxis, 0);
  EXPECT_EQ(h.chartState(chart, ChartState::kAxisReversed), 0);

  h.chartCommand(chart, ChartCommand::kAxisKind, 1);
  EXPECT_EQ(chart->AxisKind, 1);
  EXPECT_TRUE(form->P1->Checked());
  h.chartCommand(chart, ChartCommand::kAxisKind, 0);
  EXPECT_TRUE(form->V1->Checked());
  EXPECT_EQ(h.chartState(chart, ChartState::kHasOverlaySet), 0);

  // Overlays: the scale flips only when it changes; an arbitrage leg is no overlay.
  auto* overlay = new COverlappedStock;
  overlay->instrument = Stock(1);
  overlay->indicator = new CQxIndex;
  chart->Overlays = overlay;
  EXPECT_EQ(h.chartState(chart, ChartState::kOverlayCount), 1);
  h.chartCommand(chart, ChartCommand::kOverlayScale, 1);
  EXPECT_EQ(h.chartState(chart, ChartState::kOverlayAbsolute), 1);
  h.chartCommand(chart, ChartCommand::kOverlayScale, 0);
  EXPECT_EQ(h.chartState(chart, ChartState::kOverlayAbsolute), 0);
  delete overlay->indicator;
  overlay->indicator = nullptr;
  EXPECT_EQ(h.chartState(chart, ChartState::kHasOverlaySet), 1);
  EXPECT_EQ(h.chartState(chart, ChartState::kOverlayCount), 0);
  chart->Overlays = nullptr;
  delete overlay;
}

TEST_F(TechFormFrameTest, TheBarTableReplacesTheChartUntilEscape) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  Hooks().showDetailPage(chart, 30);
  EXPECT_FALSE(chart->DrawGrid1->Visible());
  Hooks().showDetailPage(chart, 28);
  ASSERT_TRUE(chart->DrawGrid1->Visible());
  EXPECT_EQ(chart->DrawGrid1->RowCount(), chart->Series.barCount + 1);
  EXPECT_EQ(chart->DrawGrid1->Row(), chart->Series.barCount);
  EXPECT_TRUE(chart->Attr.modeBits & 0x02);
  // Row, header and text colours that tell apart.
  const std::pair<int, COLORREF> colours[] = {{63, RGB(0, 0, 128)},  {33, RGB(64, 64, 64)},
                                              {62, RGB(0, 0, 0)},    {16, RGB(24, 24, 24)},
                                              {21, RGB(255, 255, 0)}, {30, RGB(255, 255, 255)},
                                              {18, RGB(0, 255, 0)},  {19, RGB(255, 255, 255)},
                                              {20, RGB(255, 0, 0)}};
  for (const auto& [i, c] : colours) ColorTable[i] = c;
  chart->DrawGrid1->Invalidate();
  const std::string dir = std::string(KORLAN_TESTDATA_DIR) + "/approved/";
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(chart->Handle()), dir + "kline_bar_table.png", 0));
  // A double click behind the table neither shows the cross-hair nor enlarges a pane.
  const RECT main = chart->Layout.paneRects[0], vol = chart->Layout.paneRects[1];
  SendMessageA(chart->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(main.left + 100, (main.top + main.bottom) / 2));
  SendMessageA(chart->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(vol.left + 100, (vol.top + vol.bottom) / 2));
  EXPECT_FALSE(chart->CrossHairOn);
  EXPECT_FALSE(chart->Layout.altPaneLayout);
  // Escape: the table goes, then the view goes back in the pane's history.
  chart->EscapeKey();
  EXPECT_FALSE(chart->DrawGrid1->Visible());
  EXPECT_FALSE(chart->Attr.modeBits & 0x02);
}

TEST_F(TechFormFrameTest, RestingOnTheMainChartsFootOverAnExRightsDayShowsItsTip) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  KLineSeries& s = chart->Series;
  const int slot = s.timeAxisCount - 30;
  auto* weight = static_cast<WEIGHTREC*>(HeapAllocGuarded(sizeof(WEIGHTREC)));
  std::memset(weight, 0, sizeof *weight);
  weight->date = s.timeAxis[slot] & ~0x7FFu;
  weight->bonus = 10000;
  s.weights = weight;
  s.weightCount = 1;
  const HWND w = chart->Handle();
  const int x = chart->Layout.SlotCentreX(slot, chart->Layout.GetFirstVisibleBar(s.timeAxisCount, -1));
  const int foot = chart->Layout.paneRects[0].bottom - 5;
  const auto rest = [&](int px, int py) {
    SendMessageA(w, WM_MOUSEMOVE, 0, MAKELPARAM(px, py));
    SendMessageA(w, kMouseHoverMessage, 0, MAKELPARAM(px, py));
  };
  rest(x, foot);
  ASSERT_NE(form->HintTip, nullptr);
  EXPECT_NE(std::strstr(form->HintTip->text, "除权日"), nullptr);
  EXPECT_EQ(chart->TipPoint.x, x);
  // Over the same bar higher up: no tip; at the foot far from any weight: none either.
  rest(x, foot - 40);
  EXPECT_EQ(chart->TipPoint.x, -1);
  rest(chart->Layout.SlotCentreX(s.timeAxisCount - 2, chart->Layout.GetFirstVisibleBar(s.timeAxisCount, -1)), foot);
  EXPECT_EQ(chart->TipPoint.x, -1);
  // Leaving the view takes the tip away.
  rest(x, foot);
  EXPECT_EQ(chart->TipPoint.x, x);
  SendMessageA(w, WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(chart->TipPoint.x, -1);
}

TEST_F(TechFormFrameTest, IndicatorsPlacedByNameAndSteppedThroughTheStore) {
  SavePanes({"K", "VOL"}, 2);
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  MFrameHooks& h = Hooks();
  // Main chart, then back to the candles with their averages.
  h.addIndicator(chart, "MID", 1);
  EXPECT_EQ(Chain(chart->PaneIndex[0]), (std::vector<std::string>{"MID", "MA"}));
  EXPECT_GT(chart->PaneIndex[0]->computedCount, 0u);
  h.addIndicator(chart, "NOSUCH", 1);
  EXPECT_STREQ(chart->Attr.indicators[0], "MID");
  // A sub-chart indicator goes into the selected pane.
  h.addIndicator(chart, "MACD", 1);
  EXPECT_STREQ(chart->PaneIndex[1]->name, "MACD");
  EXPECT_STREQ(chart->Attr.indicators[1], "MACD");
  // The sub-chart indicators of the store are VOL, MACD, JZGZ: steps wrap at both ends.
  const struct { int code; const char* shown; } steps[] = {
      {79, "JZGZ"}, {80, "VOL"}, {77, "JZGZ"}, {78, "MACD"}, {30, "MACD"}};
  for (const auto& s : steps) {
    h.showDetailPage(chart, s.code);
    EXPECT_STREQ(chart->PaneIndex[1]->name, s.shown) << s.code;
  }
  // One pane: a sub-chart indicator opens the second.
  SavePanes({"K"}, 1);
  chart = Open(Stock(0));
  h.addIndicator(chart, "VOL", 1);
  EXPECT_EQ(static_cast<int>(chart->Attr.indicatorCount), 2);
  EXPECT_EQ(chart->SelectedPane, 1);
  EXPECT_NEAR(chart->Layout.paneShares[1], 0.4, 1e-9);
  EXPECT_GT(chart->PaneIndex[1]->computedCount, 0u);
}

}  // namespace
