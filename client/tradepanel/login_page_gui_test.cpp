// The login page on a docked panel: the login button reads its boxes, the status line shows the
// refusals, the pages follow the page id, the link strip tells a lost link, and the checklist's
// confirmation opens trading and arms the automatic orders.
#include <gtest/gtest.h>

#include "client/controls/xp_button.h"
#include "client/mainframe/mframe_tradekeys.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/stop_monitor.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"

namespace {

using tradepanel_testing::PanelTest;

class LoginPageTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBounds(0, 0, 900, 260);
    panel = new TPanel(host.get());
    panel->SetParent(host.get());
    panel->SetAlign(alBottom);
    panel->SetHeight(218);
    strip = new TPanel(host.get());
    strip->SetParent(host.get());
    strip->SetAlign(alBottom);
    InstallTradeLoginPage(panel, nullptr, strip);
    page = GetTradeLoginPage();
    page->ShowPanel();
    host->Show();
    ktest::Pump(20);
  }
  void TearDown() override {
    host.reset();  // the page goes with its panel
    PanelTest::TearDown();
  }
  std::unique_ptr<TForm> host;
  TPanel* panel = nullptr;
  TPanel* strip = nullptr;
  TTradeLoginPage* page = nullptr;
};

TEST_F(LoginPageTest, TheButtonReadsTheBoxesAndShowsRefusals) {
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(&GetTradePanelSurface(), page);
  page->XPListBox1->Items()->Add("甲");
  page->XPComboBox1->SetText("1001");
  page->XPEdit5->SetText("111111");
  page->XPEditSK1->SetText("no");
  LoginForm f = page->CurrentLoginForm();
  EXPECT_EQ(f.serverIndex, -1);
  EXPECT_EQ(f.account, "1001");
  EXPECT_EQ(f.password, "111111");
  page->XPButton5->Click();
  EXPECT_STREQ(page->Label10->Caption().c_str(), "请先选择交易服务器。");
  page->XPListBox1->SetItemIndex(0);
  page->XPButton5->Click();
  EXPECT_STREQ(page->Label10->Caption().c_str(), "请填入正确的验证码。");
  // A lost link widens the strip; a restored one narrows it again.
  page->ShowLinkState(true);
  EXPECT_EQ(strip->Height(), 22);
  page->ShowLinkState(false);
  EXPECT_EQ(strip->Height(), 10);
}

// The main form's key stage walks the login page's boxes through the panel the page registered.
TEST_F(LoginPageTest, TheKeyStageWalksTheLoginBoxes) {
  ASSERT_NE(TradeKeys, nullptr);
  page->XPEdit5->SetFocus();
  ktest::Pump(20);
  WPARAM key = VK_RETURN;
  RunTradePanelKeys(*TradeKeys, GetFocus(), key);
  EXPECT_EQ(key, 0u);
  ktest::Pump(20);
  EXPECT_EQ(TradeKeys->Focused(GetFocus()), TradeControl::XPEditSK1);
  key = VK_UP;
  RunTradePanelKeys(*TradeKeys, GetFocus(), key);
  ktest::Pump(20);
  EXPECT_EQ(TradeKeys->Focused(GetFocus()), TradeControl::XPEdit5);
  host.reset();
  EXPECT_EQ(TradeKeys, nullptr);  // gone with the panel
}

TEST_F(LoginPageTest, PagesFollowThePageIdAndTheChecklistOpensTrading) {
  struct Case {
    int page;
    bool login, notice, checklist, trading;
  };
  const Case cases[] = {{kPageLogin, true, false, false, false},    {kPageLoadTrades, true, false, false, false},
                        {kPageLoginNotice, false, true, false, false}, {kPageBrokerTerms, false, true, false, false},
                        {kPageChecklist, false, false, true, false}, {kPageTrading, false, false, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    GetTradePanelState().page = c.page;
    page->LayOut();
    EXPECT_EQ(page->Panel11->Visible(), c.login);
    EXPECT_EQ(page->Panel13->Visible(), c.notice);
    EXPECT_EQ(page->Panel21->Visible(), c.checklist);
    EXPECT_EQ(page->PanelTrading->Visible(), c.trading);
  }
  // Nothing waits: the end of the loading confirms the checklist at once and arms the engine.
  autoOrdersArmed = 0;
  GetTradePanelState().page = kPageLoadPositions;
  GetTradePanelState().autoRelogin = true;
  page->AfterLoginQueries(true);
  EXPECT_EQ(GetTradePanelState().page, kPageTrading);
  EXPECT_TRUE(GetTradePanelState().tradingReady);
  EXPECT_FALSE(GetTradePanelState().autoRelogin);
  EXPECT_EQ(autoOrdersArmed, 1);
  EXPECT_TRUE(page->PanelTrading->Visible());
}

}  // namespace
