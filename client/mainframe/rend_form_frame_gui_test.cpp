// The intraday view with the main form about it: its average line follows the form's test-tool
// items.
#include "client/chart/rend_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "client/chart/rend_form_test_support.h"
#include "client/mainframe/mframe.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/messages.h"

namespace {

using RendFormTest = rend_testing::RendFormPage;

}  // namespace

// The average line follows the main window's test-tool items: the market's own rule while
// "服务端优先" is checked, else the checked item's. Three minutes at 10.00, 10.20, 10.10 with
// 10, 30, 20 traded for 100, 300, 204: at the last minute the plain mean is 10.100, the amount
// over the volume 10.0667, the volume-weighted price 10.1333.
TEST_F(RendFormTest, TheAverageLineTakesTheRuleOfTheMainWindowsItems) {
  auto* form = new TMFrame(nullptr);
  MFrame = form;
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  CDataAgent& agent = AgentAt(view->TrendAgent);
  const int32_t prices[] = {10000, 10200, 10100};
  const double volumes[] = {10, 40, 60}, amounts[] = {100, 400, 604};  // cumulative
  std::vector<TRENDREC> records(3);
  for (int i = 0; i < 3; ++i) {
    TRENDREC& r = records[i];
    r.price = r.averagePrice = prices[i];
    r.volume = volumes[i];
    r.amount = amounts[i];
  }
  std::memcpy(agent.series, records.data(), sizeof(TRENDREC) * records.size());
  agent.count = 3;
  SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentReloaded, view->TrendAgent);
  const struct {
    const char* setting;
    std::function<void()> choose;
    int marketRule;
    int rule;
    double last;
  } cases[] = {
      {"server first, market default", [] {}, 0, 0, 10100},
      {"server first, market amount", [] {}, 1, 1, 10066.67},
      {"采用金额", [&] { form->N84->Click(); form->N86->Click(); }, 2, 1, 10066.67},
      {"累计金额", [&] { form->N87->Click(); }, 0, 2, 10133.33},
      {"累计笔数", [&] { form->N88->Click(); }, 1, 0, 10100},
      {"server first again", [&] { form->N84->Click(); form->N86->Click(); }, 2, 2, 10133.33},
  };
  for (const auto& c : cases) {
    c.choose();
    MarketTable[0]->AvgPriceMode = c.marketRule;
    EXPECT_EQ(view->AvgPriceMode(*MarketTable[0]), c.rule) << c.setting;
    view->RedrawAll(true);
    ASSERT_FALSE(view->MultiTrend.days.empty());
    const _TickData& today = *view->MultiTrend.days.back();
    ASSERT_EQ(today.recordCount, 3) << c.setting;
    ASSERT_NE(today.avgLine, nullptr);
    EXPECT_NEAR(today.avgLine[2].value, c.last, 0.01) << c.setting;
  }
  MarketTable[0]->AvgPriceMode = 0;
  MFrame = nullptr;
  delete form;
}
