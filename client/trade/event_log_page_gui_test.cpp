// The event-log page over the day files of the logger: by hand-built files per tab, and the files
// the logger stand-in writes.
#include <gtest/gtest.h>

#include "client/trade/auto_order_pages_test_support.h"
#include "client/trade/event_log_page.h"

namespace {

using auto_order_testing::AutoOrderPagesTest;
using engine_testing::kAg;
using engine_testing::kCu;

class EventLogPageTest : public AutoOrderPagesTest {
 protected:
  TEventLogPage* logPage = nullptr;
};

TEST_F(EventLogPageTest, EachTabShowsItsDayFileAndAMissingFileNothing) {
  const std::string quick = "09:30:01 3011 cu2602|0|0|1|100.000|1|手动\r\n";
  const std::string stops = "09:30:02 3009 2|登录前\r\n";
  ASSERT_TRUE(tree.WriteFile(InvestorRel("tradelog/20261215traderec.txt"), quick + stops));
  ASSERT_TRUE(tree.WriteFile(InvestorRel("tradelog/20261215tradere0.txt"), quick));
  ASSERT_TRUE(tree.WriteFile(InvestorRel("tradelog/20261215tradere1.txt"), stops));
  // The file for tab 3 bears the previous day's date, so that tab must stay empty: the path is
  // built from the trading date and never falls back to an older file.
  ASSERT_TRUE(tree.WriteFile(InvestorRel("tradelog/20261214tradere2.txt"), "another day\r\n"));
  logPage = Show<TEventLogPage>();
  struct Case {
    int tab;
    std::string text;  // the file, then an empty line
  } cases[] = {{1, quick + "\r\n"}, {2, stops + "\r\n"}, {3, ""}, {0, quick + stops + "\r\n"}};
  // The page starts on tab 0 and the cases leave that tab for last, so each click is a real change
  // of tab.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tab);
    ClickTab(logPage->XPTabControl5, c.tab);
    EXPECT_EQ(std::string(logPage->XPMemo2->Text().c_str()), c.text);
    EXPECT_EQ(GetFocus(), logPage->XPMemo2->Handle());
  }
}

TEST_F(EventLogPageTest, TheLoggersOwnFilesAreWhatThePageShows) {
  GetTradeLogBook().TradeLog(kLogConditionOrders, "2|登录前");
  GetTradeLogBook().TradeLog(kLogOrderSent, "cu2602|0|0|1|100.000|1|自动");
  logPage = Show<TEventLogPage>();
  ClickTab(logPage->XPTabControl5, 3);
  const std::string text = logPage->XPMemo2->Text().c_str();
  // The first eight characters are the time of day, which varies from run to run, so only the rest
  // is compared. The order-sent entry logged above must not appear under this tab.
  ASSERT_GE(text.size(), 8u);
  EXPECT_EQ(text.substr(8), " 3010 2|登录前\r\n\r\n");
}

}  // namespace
