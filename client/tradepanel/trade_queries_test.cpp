// The manual-query interval and the list refreshes under it: ticks come from the test clock.
#include "client/tradepanel/trade_queries.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/trade/trade_lists.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/time.h"

namespace {

using tradepanel_testing::PanelTest;

TEST(QueryInterval, TheRuleAcrossTheTickWrap) {
  struct Case {
    const char* name;
    uint32_t last, now;
    bool accepted;
  };
  const Case cases[] = {
      {"no query yet", 0, 5000, true},
      {"4 s later", 1000, 5000, false},
      {"just under", 1000, 10999, false},
      {"exactly the interval", 1000, 11000, true},
      {"across the wrap, 8 s", 0xFFFFF000u, 0x00001000u, false},
      {"across the wrap, 12 s", 0xFFFFF000u, 0x00002000u, true},
      {"a clock that went back looks long ago", 50000, 40000, true},
  };
  for (const Case& c : cases) {
    uint32_t last = c.last;
    EXPECT_EQ(AcceptQueryAt(c.now, &last, 10000), c.accepted) << c.name;
    EXPECT_EQ(last, c.accepted ? c.now : c.last) << c.name;
  }
}

TEST(QueryInterval, DateDefaults) {
  struct Case {
    const char* date;
    int days;
    const char* start;
  };
  const Case cases[] = {
      {"20080305", 6, "20080228"},  {"20080305", 30, "20080204"}, {"20070305", 6, "20070227"},
      {"20080101", 1, "20071231"},  {"20080301", 1, "20080229"},  {"20070801", 0, "20070801"},
      {"2008x305", 6, ""},          {"20081341", 6, ""},          {"", 6, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DateDaysBefore(c.date, c.days), c.start) << c.date << " - " << c.days;
}

class RefreshTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    SYSTEMTIME utc{};
    utc.wYear = 2026, utc.wMonth = 12, utc.wDay = 15, utc.wHour = 2;
    clock = std::make_unique<kwin::testing::TestClock>(utc, 480);
    LastManualQueryTick = 0;
    orderQueries = 0;
    g_TradeApi.QueryOrder = [](int32_t) { ++orderQueries; return 0; };
    g_TradeApi.GetTraderDllVersion = [] { return 1; };
    GetTradePanelState().page = kPageTrading;
  }
  void TearDown() override {
    LastManualQueryTick = 0;
    clock.reset();
    PanelTest::TearDown();
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> t;
    for (const auto& b : boxes.Boxes()) t.push_back(b.text);
    boxes.Clear();
    return t;
  }

  std::unique_ptr<kwin::testing::TestClock> clock;
  kwin::testing::MessageBoxRecorder boxes;
  static inline int orderQueries = 0;
};

TEST_F(RefreshTest, TheUsersRefreshIsHeldToTheInterval) {
  GetTradeLists().positions.Add(tradepanel_testing::Position('2', 0, 3));
  XPButton4Click(true);
  EXPECT_EQ(orderQueries, 1);
  EXPECT_EQ(GetTradePanelState().markers.refreshChain, 1);
  // The positions stay until their own query goes out: a failed order query leaves them.
  EXPECT_EQ(GetTradeLists().positions.GetCount(), 1);
  GetTradePanelState().markers.refreshChain = 0;

  clock->Advance(4000);
  XPButton4Click(true);
  EXPECT_EQ(orderQueries, 1);
  const auto shown = Texts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("为减轻对交易服务器的压力，两次查询之间应间隔 10 秒。\n\n", 0), 0u);

  // The trades page's button is the same refresh; the lists' own reloads are not held.
  XPButton20Click(true);
  EXPECT_EQ(Texts().size(), 1u);
  XPButton4Click(false);
  EXPECT_EQ(orderQueries, 2);

  clock->Advance(6000);
  OnPositionRefreshClick(true);
  EXPECT_EQ(orderQueries, 3);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RefreshTest, ARefreshStillRunningIsNotStartedAgainButTheIntervalRestarts) {
  XPButton4Click(true);
  clock->Advance(11000);
  const uint32_t before = LastManualQueryTick;
  XPButton4Click(true);
  EXPECT_EQ(orderQueries, 1);
  const auto shown = Texts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("前次查询尚未完成，请稍后重试。", 0), 0u);
  EXPECT_EQ(LastManualQueryTick, before + 11000);
}

TEST_F(RefreshTest, ATickOfZeroStillCountsAsAQuery) {
  clock->SetTickCount(0x100000000ull);
  EXPECT_EQ(QueryTickNow(), 1u);
  XPButton4Click(true);
  EXPECT_EQ(LastManualQueryTick, 1u);
  GetTradePanelState().markers.refreshChain = 0;
  clock->Advance(3000);
  XPButton4Click(true);
  EXPECT_EQ(orderQueries, 1);
}

// The link back (kind 2, negative then positive) reloads the lists at once, and the user's next
// refresh is not held back by the one before the loss.
TEST_F(RefreshTest, TheLinkBackClearsTheLastQuery) {
  XPButton4Click(true);
  GetTradePanelState().markers.refreshChain = 0;
  OnTradeEvent(2, static_cast<LPARAM>(-2));
  OnTradeEvent(2, 1);
  EXPECT_EQ(orderQueries, 2);
  EXPECT_EQ(LastManualQueryTick, 0u);
  GetTradePanelState().markers.refreshChain = 0;  // the reload's chain ended (no answers here)
  clock->Advance(1000);
  XPButton4Click(true);
  EXPECT_EQ(orderQueries, 3);
  EXPECT_TRUE(Texts().empty());
}

TEST_F(RefreshTest, ARefusedOrderQueryTellsOnTheOtherPages) {
  g_TradeApi.QueryOrder = [](int32_t) { return 7; };
  XPButton4Click(true);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"查询当日委托失败 (7) "}));
  EXPECT_EQ(GetTradePanelState().markers.refreshChain, 0);
  GetTradePanelState().page = 13;
  XPButton4Click(false);
  EXPECT_TRUE(Texts().empty());
}

// The maximum volume keeps its own clock, per contract: another contract is never held back,
// the same one typed in another case is; the lists' refresh does not count.
TEST_F(RefreshTest, TheMaximumVolumeIsHeldPerContract) {
  LastVolumeQueryTick = 0;
  LastVolumeQueryCode[0] = 0;
  XPButton4Click(true);
  EXPECT_TRUE(AcceptVolumeQuery("cu2602"));
  clock->Advance(2000);
  EXPECT_TRUE(AcceptVolumeQuery("ag2606"));
  clock->Advance(2000);
  EXPECT_TRUE(AcceptVolumeQuery("cu2602"));
  clock->Advance(2000);
  EXPECT_FALSE(AcceptVolumeQuery("CU2602"));
  clock->Advance(8000);
  EXPECT_TRUE(AcceptVolumeQuery("CU2602"));
  EXPECT_STREQ(LastVolumeQueryCode, "CU2602");
}

}  // namespace
