// A pushed minute is drawn where it changed the chart: the window then holds, pixel for pixel,
// what a whole drawing of the same day gives; what changes more is drawn whole.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "client/chart/rend_form.h"
#include "client/chart/rend_form_test_support.h"
#include "client/market/data_agent.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/gdi.h"

namespace {

class RendFormMinuteTest : public rend_testing::RendFormPage {
 protected:
  // A live day of 100 minutes, drawn whole once.
  TRendForm* OpenDrawnDay() {
    TRendForm* view = Open();
    if (!view) return nullptr;
    FillTrend(view, 100);
    SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentReloaded, view->TrendAgent);
    view->Timer1->OnTimer(view->Timer1);
    ktest::Pump(30);
    return view;
  }
};

TEST_F(RendFormMinuteTest, APushedMinuteDrawsWhatAWholeDrawingDraws) {
  TRendForm* view = OpenDrawnDay();
  ASSERT_NE(view, nullptr);
  CDataAgent& agent = AgentAt(view->TrendAgent);
  auto* minutes = static_cast<TRENDREC*>(agent.series);
  REALDATA& quote = MarketTable[0]->RealData[0];
  const auto newest = [&]() -> TRENDREC& { return minutes[agent.count - 1]; };
  const auto next = [&] {
    minutes[agent.count] = newest();
    minutes[agent.count].volume += 120;
    ++agent.count;
  };
  const struct {
    const char* what;
    std::function<void()> change;
    bool inPlace;  // drawn where it changed, not whole
  } cases[] = {
      {"a quote within the minute", [&] { newest().price += 4, newest().volume += 30, quote.last += 4; }, true},
      {"a new minute", [&] { next(), newest().price -= 6, quote.last -= 6; }, true},
      {"the quote's figures alone", [&] { quote.last += 1, quote.volume += 5; }, true},
      {"two new minutes", [&] { next(), next(), newest().price += 2; }, true},
      {"a price beyond the scale", [&] { newest().price += 2000; }, false},
      {"the average within the minute", [&] { newest().averagePrice += 5; }, true},
      {"a volume above every other", [&] { next(), newest().volume += 50000; }, false},
      {"a minute after one that changed the scale", [&] { newest().price -= 1; }, true},
      {"a past minute changed", [&] { minutes[10].price += 30; }, false},
  };
  HDC window = GetDC(view->Handle());
  const int markX = view->ChartRect.left + 3, markY = view->ChartRect.bottom - 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A mark on the window far from the newest points: only a whole drawing covers it.
    const COLORREF under = GetPixel(window, markX, markY);
    const COLORREF mark = under ^ 0xFFFFFF;
    SetPixel(window, markX, markY, mark);
    c.change();
    SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentPushed, view->TrendAgent);
    view->Timer1->OnTimer(view->Timer1);
    ktest::Pump(10);
    EXPECT_EQ(GetPixel(window, markX, markY) == mark, c.inPlace);
    SetPixel(window, markX, markY, under);
    const ktest::Image pushed = ktest::Grab(view->Handle());
    view->LastMinuteDrawn.valid = false;
    view->RedrawAll(true);
    ktest::Pump(10);
    const ktest::Image whole = ktest::Grab(view->Handle());
    ASSERT_EQ(pushed.rgb.size(), whole.rgb.size());
    int differ = 0;
    for (size_t i = 0; i < pushed.rgb.size(); ++i) differ += pushed.rgb[i] != whole.rgb[i];
    EXPECT_EQ(differ, 0);
  }
  ReleaseDC(view->Handle(), window);
}

// A cross-hair or the pointer over the chart, and marks of live values, leave every push drawn
// whole.
TEST_F(RendFormMinuteTest, ThePointerOverTheChartOrTradeMarksDrawThePushWhole) {
  TRendForm* view = OpenDrawnDay();
  ASSERT_NE(view, nullptr);
  CDataAgent& agent = AgentAt(view->TrendAgent);
  auto* minutes = static_cast<TRENDREC*>(agent.series);
  HDC window = GetDC(view->Handle());
  const int markX = view->ChartRect.left + 3, markY = view->ChartRect.bottom - 3;
  const auto pushCovers = [&] {
    const COLORREF under = GetPixel(window, markX, markY);
    SetPixel(window, markX, markY, under ^ 0xFFFFFF);
    minutes[agent.count - 1].price += 3;
    SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentPushed, view->TrendAgent);
    view->Timer1->OnTimer(view->Timer1);
    ktest::Pump(10);
    const bool covered = GetPixel(window, markX, markY) == under;
    SetPixel(window, markX, markY, under);
    return covered;
  };
  EXPECT_FALSE(pushCovers());
  ktest::MoveMouse(view->Handle(), (view->ChartRect.left + view->ChartRect.right) / 2,
                   (view->ChartRect.top + view->ChartRect.bottom) / 2);
  ktest::Pump(10);
  EXPECT_TRUE(pushCovers());
  EXPECT_TRUE(pushCovers());
  view->PointerLeft();
  view->Timer1->OnTimer(view->Timer1);
  view->Orders[0].volume = 2;
  view->Orders[0].price = 10050;
  view->Orders[0].direction = '0';
  EXPECT_TRUE(pushCovers());
  EXPECT_TRUE(pushCovers());
  view->Orders[0].volume = 0;
  EXPECT_TRUE(pushCovers());
  EXPECT_FALSE(pushCovers());
  ReleaseDC(view->Handle(), window);
}

}  // namespace
