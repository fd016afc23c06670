// Overlays over recalled days of the generated market set's history trend store: an overlay
// added while one past day is shown reads its own past day at once, and days recalled later
// bring the overlays' days with them.
#include <gtest/gtest.h>

#include <string>

#include "client/chart/rend_form.h"
#include "client/chart/rend_form_test_support.h"
#include "client/market/data_agent.h"
#include "client/market/market_test_support.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"
#include "tools/market_gen/gen_intraday.h"

namespace {

using namespace market_testing;

class RendFormOverlayHistoryTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateIntraday(kSeed, tree.Path("korlan"), &error)) << error;
    for (int row = 0; row < 2; ++row)
      if (MarketTable[kSH]->RealData[row].last == 0) MarketTable[kSH]->RealData[row].last = 1;
    page = rend_testing::MakeIntradayPage();
  }
  void TearDown() override {
    rend_testing::DestroyIntradayPage(page);
    GeneratedSetTest::TearDown();
  }
  TRendForm* Open() {
    return rend_testing::OpenIntraday(page, STKPTR(kSH, 0, 0));
  }
  static int StoredPoints(int row) {
    return MarketTable[kSH]->GetTypeEntry(&MarketTable[kSH]->NameTable[row])->trendPointCount + 1;
  }

  TMultiViewMain* page = nullptr;
};

TEST_F(RendFormOverlayHistoryTest, AnOverlayOfARecalledDayReadsItsPastDayAtOnce) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  view->LoadRecallDay(DateTimeRec(2026, 1, 5));
  ASSERT_EQ(view->MultiTrend.days.size(), 1u);
  _TickData& day = *view->MultiTrend.days[0];
  ASSERT_EQ(day.isHistory, 1);
  const STKPTR other(kSH, 0, 1);
  view->AddOverlay(other, true);
  // No agent data was needed: the store gave the day.
  EXPECT_EQ(day.overlayCount, 1);
  EXPECT_EQ(day.hasOverlays, 1);
  EXPECT_EQ(day.overlayStk[0].code, 1);
  EXPECT_EQ(day.overlayRecordCount[0], StoredPoints(1));
  EXPECT_EQ(day.recordCount, StoredPoints(0));
  // The redraw keeps the past day's overlay on screen.
  view->RedrawAll(true);
  EXPECT_EQ(view->MultiTrend.days[0]->GetOverlayRecordCount(0), StoredPoints(1));

  // "最近3日" brings the overlay's days too, oldest first.
  view->RecallHistory(2);
  ASSERT_EQ(view->MultiTrend.days.size(), 3u);
  view->RedrawAll(true);
  for (int l = 0; l < 2; ++l) {
    EXPECT_EQ(view->MultiTrend.days[l]->overlayStk[0].code, 1) << l;
    EXPECT_EQ(view->MultiTrend.days[l]->GetOverlayRecordCount(0), StoredPoints(1)) << l;
  }
}

}  // namespace
