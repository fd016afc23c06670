// The query page: each tab's fields and defaults, its queries under the shared interval and the
// date checks, the statement arriving on the page, and the page on the main form's wiring.
#include "client/tradepanel/query_page.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/controls/xp_edit.h"
#include "client/controls/xp_memo.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_tab_control.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/trade/trade_account.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_queries.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/time.h"
#include "tradelib/trade_api.h"

namespace {

using tradepanel_testing::PanelTest;
using tradepanel_testing::WiredMainForm;

std::vector<std::string> g_queries;
int32_t g_queryResult = 0;

const char* const kTabs[] = {"资金", "结算单", "持仓明细", "历史成交", "交易统计", "出入金", "修改密码"};

class QueryPageTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    std::string ini = "[Parameter]\r\nSelectContractTwice=1\r\n[chaxun]\r\n";
    for (int i = 0; i < 7; ++i) ini += "Item" + std::to_string(i + 1) + "=" + kTabs[i] + "\r\n";
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", ini));
    SYSTEMTIME utc{};
    utc.wYear = 2026, utc.wMonth = 12, utc.wDay = 15, utc.wHour = 2;
    clock = std::make_unique<kwin::testing::TestClock>(utc, 480);
    LastManualQueryTick = 0;
    g_queries.clear();
    g_queryResult = 0;
    trade_testing::g_tradeDate = "20080305";
    g_TradeApi.GetTraderDllVersion = [] { return 1; };
    g_TradeApi.TraderDllFree = [](void*) {};
    g_TradeApi.QueryTradingAccount = [](const char* d, int32_t w) {
      g_queries.push_back(std::string("funds ") + d + " " + std::to_string(w));
      return g_queryResult;
    };
    g_TradeApi.QuerySettlementInfo = [](int32_t d, int32_t m, int32_t x) {
      g_queries.push_back("statement " + std::to_string(d) + " " + std::to_string(m) + " " + std::to_string(x));
      return g_queryResult;
    };
    g_TradeApi.QueryInvestorPositionDetail = [] {
      g_queries.push_back("detail");
      return g_queryResult;
    };
    g_TradeApi.QueryTrade = [](const char* a, const char* b, int32_t w) {
      g_queries.push_back(std::string("trades ") + a + " " + b + " " + std::to_string(w));
      return g_queryResult;
    };
    g_TradeApi.QueryTradeStatistics = [](int32_t a, int32_t b) {
      g_queries.push_back("statistics " + std::to_string(a) + " " + std::to_string(b));
      return g_queryResult;
    };
    g_TradeApi.QueryMoneyHistory = [](int32_t a, int32_t b) {
      g_queries.push_back("money " + std::to_string(a) + " " + std::to_string(b));
      return g_queryResult;
    };
    g_TradeApi.QueryOrder = [](int32_t) { return 0; };
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBounds(0, 0, 800, 260);
    auto* panel = new TPanel(host.get());
    panel->SetParent(host.get());
    panel->SetAlign(alClient);
    page = InstallQueryPage(panel);
    page->Holder->SetAlign(alClient);
    page->Holder->SetVisible(true);
    page->SetTabs(std::vector<std::string>(std::begin(kTabs), std::end(kTabs)));
    page->FuturesMarketOpen = [this] { return marketOpen; };
    host->Show();
    ktest::Pump(20);
  }
  void TearDown() override {
    RemoveQueryPage();
    host.reset();
    LastManualQueryTick = 0;
    clock.reset();
    PanelTest::TearDown();
  }
  void Tab(int kind) {
    page->XPTabControl2->SetTabIndex(kind - 1);
    page->XPTabControl2Change();
  }
  // A query at least the interval after the last one.
  void Query() {
    clock->Advance(10000);
    g_queries.clear();
    page->XPButton27Click();
  }
  std::string Status() const { return page->Label22->Caption().c_str(); }
  uint32_t StatusColor() const { return static_cast<uint32_t>(page->Label22->Font()->Color()); }
  std::string Start() const { return page->XPEdit3->Text().c_str(); }
  std::string End() const { return page->XPEdit11->Text().c_str(); }

  std::unique_ptr<kwin::testing::TestClock> clock;
  std::unique_ptr<TForm> host;
  TQueryPage* page = nullptr;
  bool marketOpen = false;
};

TEST(QueryTabKinds, TheFirstItemOfTheCaptionNamesTheKind) {
  const std::vector<std::string> items = {"资金", "结算单", "", "资金", "", "", "修改密码"};
  EXPECT_EQ(QueryTabKindOf("资金", items), kQueryFunds);
  EXPECT_EQ(QueryTabKindOf("结算单", items), kQueryStatement);
  EXPECT_EQ(QueryTabKindOf("修改密码", items), kQueryPassword);
  EXPECT_EQ(QueryTabKindOf("其他", items), kQueryNone);
}

// Each tab's fields; the date defaults from a trade date of 5 March 2008.
TEST_F(QueryPageTest, EachTabPreparesItsFields) {
  struct Case {
    int kind;
    bool startShown, endShown, statementButtons;
    const char* start;
    const char* end;
    const char* status;
  };
  const Case cases[] = {
      {kQueryFunds, true, false, false, "20080305", nullptr, ""},
      {kQueryStatement, false, true, true, nullptr, "", "日期格式为YYYYMMDD，如20070801。"},
      {kQueryPositionDetail, false, false, false, nullptr, nullptr, ""},
      {kQueryHistoryTrades, true, true, false, "20080228", "20080305", "日期格式为YYYYMMDD，如20070801。"},
      {kQueryTradeStatistics, true, true, false, "20080204", "20080305", "日期格式为YYYYMMDD，如20070801。"},
      {kQueryMoneyHistory, true, true, false, "20080204", "20080305", "日期格式为YYYYMMDD，如20070801。"},
  };
  for (const Case& c : cases) {
    page->XPMemo3->SetText("old");
    Tab(c.kind);
    EXPECT_EQ(page->XPEdit3->Visible(), c.startShown) << c.kind;
    EXPECT_EQ(page->XPEdit11->Visible(), c.endShown) << c.kind;
    EXPECT_EQ(page->XPRadioButton6->Visible(), c.statementButtons) << c.kind;
    if (c.start) { EXPECT_EQ(Start(), c.start) << c.kind; }
    if (c.end) { EXPECT_EQ(End(), c.end) << c.kind; }
    EXPECT_EQ(Status(), c.status) << c.kind;
    EXPECT_EQ(StatusColor(), 0xFF0000u) << c.kind;
    EXPECT_TRUE(page->Panel17->Visible()) << c.kind;
    EXPECT_FALSE(page->Panel15->Visible()) << c.kind;
    EXPECT_STREQ(page->XPMemo3->Text().c_str(), "") << c.kind;
  }
  EXPECT_TRUE(page->XPRadioButton6->Checked());
  Tab(kQueryPassword);
  EXPECT_FALSE(page->Panel17->Visible());
  EXPECT_TRUE(page->Panel15->Visible());

  // [UI] QueryDate 0 keeps the funds date at the trade date.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Consign.ini", "[UI]\r\nQueryDate=0\r\n"));
  Tab(kQueryFunds);
  EXPECT_FALSE(page->XPEdit3->Enabled());
  Tab(kQueryHistoryTrades);
  EXPECT_TRUE(page->XPEdit3->Enabled());
}

TEST_F(QueryPageTest, EachTabAsksItsQuery) {
  struct Case {
    int kind;
    const char* start;  // typed over the defaults; null: kept
    const char* end;
    const char* query;  // "" none
    const char* status;
  };
  const Case cases[] = {
      {kQueryFunds, "20080301", nullptr, "funds 20080301 0", "正在查询资金状况..."},
      {kQueryStatement, nullptr, "20080304", "statement 20080304 1 0", "正在查询结算单..."},
      {kQueryPositionDetail, nullptr, nullptr, "detail", "正在查询持仓明细..."},
      {kQueryHistoryTrades, nullptr, nullptr, "trades 20080228 20080305 0", "正在查询历史成交..."},
      {kQueryHistoryTrades, "20070810", "20070801", "", "查询失败，起始日期应小于等于结束日期。"},
      {kQueryHistoryTrades, "20070601", "20991231", "trades 20070601 20080305 0", "正在查询历史成交..."},
      {kQueryHistoryTrades, "20990101", "20991231", "trades 20080305 20080305 0", "正在查询历史成交..."},
      {kQueryTradeStatistics, nullptr, "20991231", "statistics 20080204 20991231", "正在查询交易统计..."},
      {kQueryMoneyHistory, "20080310", "20080301", "", "查询失败，起始日期应小于等于结束日期。"},
      {kQueryMoneyHistory, nullptr, nullptr, "money 20080204 20080305", "正在查询出入金..."},
  };
  for (const Case& c : cases) {
    Tab(c.kind);
    if (c.start) page->XPEdit3->SetText(c.start);
    if (c.end) page->XPEdit11->SetText(c.end);
    Query();
    EXPECT_EQ(g_queries, *c.query ? std::vector<std::string>{c.query} : std::vector<std::string>{}) << c.kind;
    EXPECT_EQ(Status(), c.status) << c.kind;
  }
  // History trades asked up to 2099 end on the trade date, which the end field then shows.
  Tab(kQueryHistoryTrades);
  page->XPEdit11->SetText("20991231");
  Query();
  EXPECT_EQ(End(), "20080305");

  // "月结单" asks the monthly statement.
  Tab(kQueryStatement);
  page->XPRadioButton7->SetChecked(true);
  EXPECT_EQ(Status(), "月份格式为YYYYMM，如200708。");
  page->XPEdit11->SetText("200802");
  Query();
  EXPECT_EQ(g_queries, (std::vector<std::string>{"statement 200802 2 0"}));

  g_queryResult = 5;
  Tab(kQueryPositionDetail);
  Query();
  EXPECT_EQ(Status(), "查询持仓明细失败 (5) ");
  EXPECT_EQ(StatusColor(), 0x0000FFu);
}

TEST_F(QueryPageTest, HistoryAndStatisticsWaitForTheMarketsToClose) {
  marketOpen = true;
  Tab(kQueryHistoryTrades);
  Query();
  EXPECT_EQ(Status(), "交易时段内不允许查询历史成交。");
  Tab(kQueryTradeStatistics);
  Query();
  EXPECT_EQ(Status(), "交易时段内不允许查询交易统计。");
  Tab(kQueryMoneyHistory);
  Query();
  EXPECT_EQ(g_queries, (std::vector<std::string>{"money 20080204 20080305"}));
}

// One clock for the lists' refresh and the page: a query 4 s after a refresh is refused.
TEST_F(QueryPageTest, TheIntervalIsSharedWithTheRefresh) {
  GetTradePanelState().page = kPageQuery;
  XPButton4Click(true);
  clock->Advance(4000);
  Tab(kQueryFunds);
  page->XPButton27Click();
  EXPECT_TRUE(g_queries.empty());
  EXPECT_EQ(Status(), "为减轻对服务器的压力，两次查询之间应间隔 10 秒。");
  EXPECT_EQ(StatusColor(), 0x0000FFu);
  clock->Advance(6000);
  page->XPButton27Click();
  EXPECT_EQ(g_queries, (std::vector<std::string>{"funds 20080305 0"}));
}

// A statement on the query page: the file into the memo, the daily field cleared for the next;
// a failure in red.
TEST_F(QueryPageTest, TheStatementArrivesOnThePage) {
  GetTradePanelState().page = kPageQuery;
  Tab(kQueryStatement);
  page->XPEdit11->SetText("20080304");
  ASSERT_TRUE(tree.WriteFile(InvestorRel("settle.txt"), "line one\r\nline two\r\n"));
  std::string path = InvestorFile("settle.txt");
  std::vector<char> block(path.begin(), path.end());
  block.push_back(0);
  OnTradeEvent(orvo::TRD_SETTLEMENT_INFO, reinterpret_cast<LPARAM>(block.data()));
  EXPECT_EQ(page->XPMemo3->Lines()->Count(), 2);
  EXPECT_STREQ(page->XPMemo3->Lines()->Strings(1).c_str(), "line two");
  EXPECT_EQ(End(), "");
  EXPECT_EQ(GetTradePanelState().page, kPageQuery);

  char text[] = "暂不支持此功能。";
  OnTradeEvent(orvo::TRD_FAILED | orvo::TRD_SETTLEMENT_INFO, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(Status(), text);
  EXPECT_EQ(StatusColor(), 0x0000FFu);
  OnTradeEvent(orvo::TRD_FAILED | orvo::TRD_SETTLEMENT_INFO, 0);
  EXPECT_EQ(Status(), "查询结算单失败，系统内存不足。");
}

// The main form's wiring puts the page on the logged-in page and shows it on page 16.
class QueryPageWiring : public PanelTest {};

TEST_F(QueryPageWiring, TheMainFormShowsThePageOnItsPageId) {
  WiredMainForm wired;
  TTradeLoginPage* login = GetTradeLoginPage();
  ASSERT_NE(login, nullptr);
  TQueryPage* q = GetQueryPage();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->Holder->Parent(), login->PanelTrading);
  EXPECT_TRUE(static_cast<bool>(q->FuturesMarketOpen));
  GetTradePanelState().page = kPageTrading;
  login->LayOut();
  EXPECT_FALSE(q->Holder->Visible());
  GetTradePanelState().page = kPageQuery;
  login->LayOut();
  EXPECT_TRUE(q->Holder->Visible());
  RemoveTradeLoginPage();
  EXPECT_EQ(GetQueryPage(), nullptr);
  wired.Close();
  GetTradePanelState() = TradePanelState();
}

}  // namespace
