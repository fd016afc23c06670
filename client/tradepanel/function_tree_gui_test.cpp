// The function tree beside the logged-in pages: its nodes as the set-up leaves them, a click
// moving the page, and the nodes that open a dialog or refuse the move.
#include "client/tradepanel/function_tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/controls/xp_tree_view.h"
#include "client/net/user_rights.h"
#include "client/tradepanel/account_report.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_lists.h"
#include "client/controls/xp_list_view.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"

namespace {

using tradepanel_testing::PanelTest;

class FunctionTreeTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    savedRights = CurrentUserRights;
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBounds(0, 0, 900, 300);
    auto* panel = new TPanel(host.get());
    panel->SetParent(host.get());
    panel->SetAlign(alClient);
    InstallTradeLoginPage(panel, nullptr);
    page = GetTradeLoginPage();
    tree = page->XPTreeView1;
    for (auto& v : views) v = new TXPListView(host.get());
    InstallTradeListArea(page->PanelTrading, views[0], views[1], views[2], 0);
    GetTradePanelState().page = kPageTrading;
    page->ShowPanel();
    host->Show();
    ktest::Pump(20);
  }
  void TearDown() override {
    host.reset();
    CurrentUserRights = savedRights;
    PanelTest::TearDown();
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> out;
    for (int i = 0; i < tree->Items()->Count(); ++i) out.push_back(tree->Items()->Item(i)->Text().c_str());
    return out;
  }
  // A user's click on the node's text.
  void ClickNode(int index) {
    const TRect r = tree->Items()->Item(index)->DisplayRect(true);
    ktest::Click(tree->Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ktest::Pump(20);
  }
  std::unique_ptr<TForm> host;
  TTradeLoginPage* page = nullptr;
  TXPTreeView* tree = nullptr;
  TXPListView* views[3] = {};
  UserRights savedRights;
};

TEST(TradeTreeNodes, FixedNodesCarryTheirCaptionsImagesAndPages) {
  const TradeTreeNode expected[] = {{"交易", 0, 12},      {"当日委托", 1, 13},  {"当日成交", 2, 14},
                                    {"持仓", 3, 15},      {"条件单", 4, 22},    {"查询", 5, 16},
                                    {"参数设置", 7, -1},  {"帮助及说明", 8, 19}, {"银期转帐", 9, 17},
                                    {"交易统计", 10, -1}};
  for (int i = 0; i < kTradeTreeFixedNodes; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(kTradeTreeNodes[i].text, expected[i].text);
    EXPECT_EQ(kTradeTreeNodes[i].image, expected[i].image);
    EXPECT_EQ(kTradeTreeNodes[i].page, expected[i].page);
  }
}

// The set-up's four combinations: the nodes shown, and the shown index 8 and 9 mapped back.
TEST_F(FunctionTreeTest, TheSetUpLeavesOutNodesAndTheIndexesFollow) {
  struct Case {
    bool transfer, statistics;
    std::vector<std::string> tail;  // the nodes after "帮助及说明"
    int full8, full9;
  };
  const Case cases[] = {
      {true, true, {"银证转账", "交易统计", "网上交易"}, 8, 9},
      {false, true, {"交易统计", "网上交易"}, 9, 10},
      {true, false, {"银证转账", "网上交易"}, 8, 10},
      {false, false, {"网上交易"}, 10, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.transfer) + std::to_string(c.statistics));
    FillTradeFunctionTree(tree, c.transfer, c.statistics, "银证转账", {"网上交易:http://127.0.0.1/web"});
    std::vector<std::string> want = {"交易", "当日委托", "当日成交", "持仓", "条件单", "查询", "参数设置", "帮助及说明"};
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(Captions(), want);
    EXPECT_EQ(NormaliseTradeTreeIndex(8, c.transfer, c.statistics), c.full8);
    EXPECT_EQ(NormaliseTradeTreeIndex(9, c.transfer, c.statistics), c.full9);
    EXPECT_EQ(NormaliseTradeTreeIndex(7, c.transfer, c.statistics), 7);
    EXPECT_EQ(tree->Items()->Item(0)->ImageIndex(), 0);
    EXPECT_EQ(tree->Items()->Item(6)->ImageIndex(), 7);
  }
  // Without a bank name the node keeps its own caption.
  FillTradeFunctionTree(tree, true, true, "", {});
  EXPECT_EQ(Captions().back(), "交易统计");
  EXPECT_EQ(Captions()[8], "银期转帐");
}

// A click moves the page; the lists' pages show their own list across the area, the pages not
// built show none, and the tree stays beside every logged-in page.
TEST_F(FunctionTreeTest, AClickSwitchesThePageAndItsLists) {
  CurrentUserRights.features[0] |= 8;
  struct Case {
    int node, page;
    bool orders, trades, positions;
  };
  const Case cases[] = {{1, 13, true, false, false}, {2, 14, false, true, false}, {3, 15, false, false, true},
                        {5, 16, false, false, false}, {4, 22, false, false, false}, {7, 19, false, false, false},
                        {0, 12, true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    ClickNode(c.node);
    EXPECT_EQ(GetTradePanelState().page, c.page);
    EXPECT_EQ(tree->Selected(), tree->Items()->Item(c.node));
    EXPECT_TRUE(tree->Visible());
    EXPECT_TRUE(page->PanelTrading->Visible());
    EXPECT_EQ(views[0]->Visible(), c.orders);
    EXPECT_EQ(views[1]->Visible(), c.trades);
    EXPECT_EQ(views[2]->Visible(), c.positions);
    if (c.page >= 13 && c.page <= 15) {
      TXPListView* own = views[c.page - 13];
      EXPECT_EQ(own->Width(), page->PanelTrading->Width());
      EXPECT_EQ(own->Top(), 22);
    }
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  // Off the logged-in pages the tree goes with them.
  GetTradePanelState().page = kPageLogin;
  page->LayOut();
  EXPECT_FALSE(tree->Visible());
}

// The nodes that are not pages refuse the move: the selection and the page stay.
TEST_F(FunctionTreeTest, NodesThatAreNotPagesKeepThePage) {
  ClickNode(2);
  ASSERT_EQ(GetTradePanelState().page, 14);
  CurrentUserRights.features[0] &= ~8;
  ClickNode(4);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "警告");
  EXPECT_EQ(boxes.Boxes()[0].text, "您没有使用条件单的权限。  ");
  ClickNode(6);
  EXPECT_EQ(GetTradePanelState().page, 14);
  EXPECT_EQ(tree->Selected(), tree->Items()->Item(2));
}

// "交易统计" opens the account report modally and leaves the page where it was.
TEST_F(FunctionTreeTest, TheReportNodeOpensTheAccountReport) {
  ClickNode(3);
  static bool opened;
  opened = false;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    if (!ReportDialog) return;
    opened = true;
    ReportDialog->SetModalResult(mrCancel);
  });
  ClickNode(9);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(opened);
  EXPECT_EQ(ReportDialog, nullptr);
  EXPECT_EQ(GetTradePanelState().page, 15);
  EXPECT_EQ(tree->Selected(), tree->Items()->Item(3));
}

}  // namespace
