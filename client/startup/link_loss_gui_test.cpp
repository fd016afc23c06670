// The trade link lost and found again, the whole way: the main form with the program's wiring
// and its message router, the trading panel, the trade library loaded by name as the terminal
// loads it, and the trading simulator on loopback. The simulator is frozen, killed and started
// again; the panel tells of the loss, sends nothing through the dead link, and logs in again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/mainframe/mframe.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/condition_orders.h"
#include "client/trade/order_calls.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_binding.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trader_seats.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_queries.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/extctrls.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/module.h"
#include "tools/trade_sim/trade_sim.h"
#include "tradelib/trade_api.h"

namespace {

using tradepanel_testing::PanelTest;
using tradepanel_testing::WiredMainForm;

std::string g_binFolder;

// Pumps the program's messages until done holds; the bound only keeps a broken run from hanging.
bool PumpUntil(const std::function<bool()>& done, int boundMs = 40000) {
  for (int waited = 0; waited < boundMs; waited += 10) {
    ktest::Pump(0);
    if (done()) return true;
    usleep(10 * 1000);
  }
  return done();
}

int Submits(const trade_sim::TradeSim& sim) {
  int n = 0;
  for (const auto& r : sim.Requests()) n += r.name == "ordersubmit";
  return n;
}

class LinkLossTest : public PanelTest {
 protected:
  static void SetUpTestSuite() {
    PanelTest::SetUpTestSuite();
    g_binFolder = kwin::ProgramFolder();
  }
  void SetUp() override {
    PanelTest::SetUp();
    // The simulator's contracts have quotes of their own.
    AddMarket(3, 2102, 1, "SIM", {"AG01", "CU02"});
    MarketCount = 4;
    order_calls_testing::RunInline(false);
    ASSERT_TRUE(sim.Start()) << sim.ErrorText();
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/consign.ini", "[qent]\r\ns1=主站\r\ns1a=" + sim.Url() + "\r\ns1t=0\r\n"));
    kwin::testing::SetProgramFolder(g_binFolder);
    TraderSeatMgr::GetInstance()->Clear();
    ASSERT_EQ(LoadTraderDll(-1), 1);
    wired = std::make_unique<WiredMainForm>(1200, 800);
    wired->form->Panel7->SetHeight(300);
    wired->form->Panel7->SetVisible(true);
  }
  void TearDown() override {
    if (g_TradeApi.TradeFinalize) g_TradeApi.TradeFinalize();
    ktest::Pump(0);
    wired.reset();
    sim.Stop();
    if (again) again->Stop();
    g_TradeApi = TradeApiSlots();
    for (const char* name : {"Orvotrader.dll", "Valkcore.dll"})
      while (HMODULE m = GetModuleHandleA(name)) FreeLibrary(m);
    PanelTest::TearDown();
  }

  // The trading page reached through the login and the post-login queries.
  bool LogIn() {
    LoginForm f;
    f.serverIndex = 0;
    f.account = "1001";
    f.password = "111111";
    f.securityText = VerifyCode;  // as the trader reads it off the picture
    if (!XPButton5Click(f)) return false;
    return Confirm();
  }
  // The notice pages the post-login sequence stops on for the trader are confirmed as the
  // trader would, until the trading page is reached.
  static bool Confirm() {
    return PumpUntil([] {
      const int page = GetTradePanelState().page;
      if (page == kPageLoginNotice || page == kPageBrokerTerms || page == kPageSystemNotice || page == kPageStatement) {
        TXPButton* ok = GetTradeLoginPage()->XPButton19;
        ktest::Click(ok->Handle(), ok->Width() / 2, ok->Height() / 2);
      }
      return GetTradePanelState().page == kPageTrading && !LoginCallPending();
    });
  }
  // 买入 1 lot of AG01 at 5000 with the direct order on, clicked through the window layer.
  void ClickBuy() {
    TStdOrderPanel* p = GetStdOrderPanel();
    ASSERT_NE(p, nullptr);
    p->SetContractText("AG01");
    p->ComboBox1001Exit(false);
    p->SetQuantity(1);
    p->SetPriceText("5000");
    GetOrderEntryOptions().expressOrder = true;
    TXPButton* buy = p->XPButton1032;
    ktest::Click(buy->Handle(), buy->Width() / 2, buy->Height() / 2);
  }
  std::string TradeLog() const {
    std::string all;
    for (const std::string& day : tree.Names("KorlanUser/1001/tradelog")) all += tree.ReadFile("KorlanUser/1001/tradelog/" + day);
    return all;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }
  static int Count(const std::string& text, const char* part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  // 确认 on the checklist page, clicked.
  static void ConfirmChecklist() {
    TXPButton* ok = GetTradeLoginPage()->Panel21->XPButton50;
    ktest::Click(ok->Handle(), ok->Width() / 2, ok->Height() / 2);
  }
  static bool Told(const std::vector<std::string>& texts, const char* part) {
    for (const std::string& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }

  trade_sim::TradeSim sim;
  std::unique_ptr<trade_sim::TradeSim> again;
  std::unique_ptr<WiredMainForm> wired;
};

TEST_F(LinkLossTest, AFrozenThenKilledServerIsToldSendsNothingAndTheRestartedOneIsLoggedInAgain) {
  ASSERT_TRUE(LogIn()) << "page " << GetTradePanelState().page;
  ASSERT_TRUE(PumpUntil([] { return autoOrdersArmed == 1; })) << "armed by the checklist after the login";
  TSplitter* strip = wired->form->Splitter2;
  EXPECT_NE(strip->Height(), 22);

  // An order the server takes, and the lists show it.
  ClickBuy();
  ASSERT_TRUE(PumpUntil([&] { return !OrderCallsPending() && sim.Orders("1001").size() == 1; }));
  ASSERT_TRUE(PumpUntil([] { return GetTradeLists().orders.GetCount() == 1; }));

  // Frozen: every request is dropped unanswered. The order sent now may stand at the
  // server, so the trader hears its state is unknown; the unanswered polls count as a lost link:
  // the strip, the day's warning, the log's event, the automatic orders disarmed.
  sim.AddFault({trade_sim::FaultKind::DropBefore, "", -1});
  boxes.Clear();
  ClickBuy();
  ASSERT_TRUE(PumpUntil([] { return !OrderCallsPending(); }));
  EXPECT_TRUE(Told(BoxTexts(), "委托状态未知")) << testing::PrintToString(BoxTexts());
  ASSERT_TRUE(PumpUntil([&] { return strip->Height() == 22; }));
  EXPECT_EQ(autoOrdersArmed, 0);
  ASSERT_TRUE(PumpUntil([&] { return Told(BoxTexts(), "与交易服务器的网络连接已断开"); }));
  EXPECT_NE(TradeLog().find("3016|3|-1"), std::string::npos) << TradeLog();
  EXPECT_EQ(GetTradeLists().orders.GetCount(), 1) << "the list keeps what it showed";

  // Killed: an order now is refused by the library before anything leaves.
  const uint16_t port = sim.Port();
  const int submits = Submits(sim);
  sim.Stop();
  boxes.Clear();
  ClickBuy();
  ASSERT_TRUE(PumpUntil([] { return !OrderCallsPending(); }));
  EXPECT_TRUE(Told(BoxTexts(), "无法连接交易服务器，请求未发出")) << testing::PrintToString(BoxTexts());
  EXPECT_EQ(Submits(sim), submits);

  // Started again on the same address, without the old session: the panel does not show the
  // dead session as live but logs in again by itself and reloads the lists, from the new server.
  trade_sim::SimOptions options;
  options.port = port;
  options.firstOrderNo = 200001;
  options.firstTradeNo = 600001;
  again = std::make_unique<trade_sim::TradeSim>(options);
  ASSERT_TRUE(again->Start()) << again->ErrorText();
  ASSERT_TRUE(PumpUntil([&] {
    for (const auto& r : again->Requests())
      if (r.name == "userlogin") return true;
    return false;
  }));
  ASSERT_TRUE(Confirm()) << "page " << GetTradePanelState().page;
  ASSERT_TRUE(PumpUntil([] { return autoOrdersArmed == 1; }));
  EXPECT_EQ(strip->Height(), 10);
  for (const char* query : {"my_weekorder_query", "querytrade", "holding_query"}) {
    int asked = 0;
    for (const auto& r : again->Requests()) asked += r.name == query;
    EXPECT_GT(asked, 0) << query;
  }
  EXPECT_EQ(GetTradeLists().orders.GetCount(), 0) << "the new server's lists, not the old session's";
  EXPECT_EQ(Submits(*again), 0);
}

// The checklist stands on the session's link too: a link lost while it stands is told at once,
// its confirmation over the dead link arms nothing and says so, and the relogin to the restarted
// server asks for it again.
TEST_F(LinkLossTest, TheChecklistOverALostLinkArmsNothingAndIsAskedForAgain) {
  ASSERT_TRUE(LogIn()) << "page " << GetTradePanelState().page;
  ASSERT_TRUE(PumpUntil([] { return autoOrdersArmed == 1; }));
  ConditionOrder waiting = {};
  std::snprintf(waiting.code, sizeof waiting.code, "%s", "AG01");
  waiting.direction = '0', waiting.offsetFlag = '0', waiting.hedgeFlag = '1';
  waiting.triggerKind = kTriggerAtOpen;
  waiting.orderPriceKind = 1;
  waiting.volume = 1;
  waiting.stk = STKPTR(3, 0, 0);
  ASSERT_GE(GetConditionOrders().Add(waiting), 0);
  SaveConditionOrders();
  TSplitter* strip = wired->form->Splitter2;

  // Frozen and found again: the reload ends on the checklist, which waits for the trader.
  sim.AddFault({trade_sim::FaultKind::DropBefore, "", -1});
  ASSERT_TRUE(PumpUntil([&] { return strip->Height() == 22; }));
  EXPECT_EQ(autoOrdersArmed, 0);
  sim.ClearFaults();
  ASSERT_TRUE(PumpUntil([] { return GetTradePanelState().page == kPageChecklist; }))
      << "page " << GetTradePanelState().page;
  EXPECT_EQ(strip->Height(), 10);

  // Killed while it stands: told at once, on the checklist page.
  const uint16_t port = sim.Port();
  const int losses = Count(TradeLog(), "3016|3|");
  sim.Stop();
  ASSERT_TRUE(PumpUntil([&] { return strip->Height() == 22 && Count(TradeLog(), "3016|3|") == losses + 1; }))
      << TradeLog();
  EXPECT_EQ(GetTradePanelState().page, kPageChecklist);

  // 确认 over the dead link arms nothing and tells why.
  boxes.Clear();
  const int armings = Count(TradeLog(), "3010|4|");
  ConfirmChecklist();
  ktest::Pump(20);
  EXPECT_EQ(autoOrdersArmed, 0);
  EXPECT_EQ(Count(TradeLog(), "3010|4|"), armings) << TradeLog();
  EXPECT_TRUE(Told(BoxTexts(), "自动委托未启用")) << testing::PrintToString(BoxTexts());

  // The restarted server ends the old session; the relogin shows the checklist again, and only
  // its confirmation arms.
  trade_sim::SimOptions options;
  options.port = port;
  options.firstOrderNo = 200001;
  again = std::make_unique<trade_sim::TradeSim>(options);
  ASSERT_TRUE(again->Start()) << again->ErrorText();
  ASSERT_TRUE(PumpUntil([] {
    const int page = GetTradePanelState().page;
    if (page == kPageLoginNotice || page == kPageBrokerTerms || page == kPageSystemNotice || page == kPageStatement) {
      TXPButton* ok = GetTradeLoginPage()->XPButton19;
      ktest::Click(ok->Handle(), ok->Width() / 2, ok->Height() / 2);
    }
    return page == kPageChecklist && !LoginCallPending() && GetTradePanelState().markers.connectionState >= 0;
  })) << "page " << GetTradePanelState().page;
  EXPECT_EQ(autoOrdersArmed, 0);
  ConfirmChecklist();
  ASSERT_TRUE(PumpUntil([] { return autoOrdersArmed == 1; }));
  EXPECT_EQ(Count(TradeLog(), "3010|4|"), armings + 1);
  EXPECT_EQ(GetTradePanelState().page, kPageTrading);
}

// A link lost while the box of an order's unknown state stands is told under it: the trader
// may leave that box standing for as long as he likes.
TEST_F(LinkLossTest, ALinkLostWhileAnOrderBoxStandsIsToldAtOnce) {
  ASSERT_TRUE(LogIn()) << "page " << GetTradePanelState().page;
  TSplitter* strip = wired->form->Splitter2;
  bool toldUnderTheBox = false;
  std::vector<std::string> shown;
  std::function<int(HWND, const char*, const char*, UINT)> standing = [&](HWND, const char* text, const char*, UINT) {
    shown.push_back(text);
    if (std::strstr(text, "委托状态未知"))
      toldUnderTheBox = PumpUntil([&] {
        return strip->Height() == 22 && TradeLog().find("3016|3|-1") != std::string::npos &&
               Told(shown, "与交易服务器的网络连接已断开");
      }, 15000);
    return IDOK;
  };
  const kwin::MessageBoxHandler previous = kwin::SetMessageBoxHandler(standing);
  // Frozen: the order is sent behind a poll the server holds unanswered, so the loss comes while
  // the order call waits, before its deadline and its box.
  const size_t asked = sim.Requests().size();
  sim.AddFault({trade_sim::FaultKind::StallBefore, "", -1});
  ASSERT_TRUE(PumpUntil([&] {
    const auto requests = sim.Requests();
    return requests.size() > asked && requests.back().name == "sys_time_query";
  }));
  ClickBuy();
  ASSERT_TRUE(PumpUntil([&] { return strip->Height() == 22; }));
  EXPECT_TRUE(OrderCallsPending());
  ASSERT_TRUE(PumpUntil([] { return !OrderCallsPending(); }));
  ASSERT_TRUE(PumpUntil([&] { return Told(shown, "委托状态未知"); }));
  kwin::SetMessageBoxHandler(previous);
  EXPECT_TRUE(toldUnderTheBox) << testing::PrintToString(shown) << TradeLog();
  EXPECT_EQ(autoOrdersArmed, 0);
}

// The direct-order warning is the logged-in account's: a login without the option shows none of
// the last session's.
TEST_F(LinkLossTest, TheDirectOrderWarningFollowsEachLoginsAccount) {
  const auto line = [] {
    TStdOrderPanel* p = GetStdOrderPanel();
    return p->Label1005->Visible() ? std::string(p->Label1005->Caption().c_str()) : std::string();
  };
  for (const bool express : {true, false}) {
    SCOPED_TRACE(express);
    ASSERT_TRUE(tree.WriteFile("KorlanUser/1001/Consign.ini",
                               std::string("[Config]\r\nExpressOrder=") + (express ? "1" : "0") + "\r\n"));
    ASSERT_TRUE(LogIn()) << "page " << GetTradePanelState().page;
    EXPECT_EQ(line().find("直接下单") != std::string::npos, express) << line();
    boxes.QueueAnswer(IDYES);
    OnTradeCloseClick(true);
    ASSERT_TRUE(PumpUntil([] { return GetTradePanelState().page == kPageLogin && !LoginCallPending(); }));
  }
}

// A holding whose margin lines the server refused is listed all the same, its margin marked
// unknown and the notice saying so, rather than the whole list failing or a margin of 0.
TEST_F(LinkLossTest, AHoldingWhoseMarginLinesFailIsListedWithItsMarginUnknown) {
  ASSERT_TRUE(LogIn()) << "page " << GetTradePanelState().page;
  ClickBuy();  // fills at the simulator's price
  ASSERT_TRUE(PumpUntil([] { return !OrderCallsPending() && GetTradeLists().positions.GetCount() == 1; }));
  sim.AddFault({trade_sim::FaultKind::ErrorCode, "holdpositionbyprice", -1, -9, "系统忙"});
  TXPListView* list = PositionListView3();
  TPanel* notice = GetTradePanelParts()->PanelListNotice;
  const auto margin = [list] {
    TListItem* row = list->Items()->Count() == 1 ? list->Items()->Item(0) : nullptr;
    return row && row->SubItems()->Count() > 11 ? std::string(row->SubItems()->Strings(11).c_str()) : std::string();
  };
  EXPECT_NE(margin(), "未知");
  XPButton4Click(true);
  ASSERT_TRUE(PumpUntil([&] { return margin() == "未知"; })) << margin();
  EXPECT_EQ(GetTradeLists().positions.GetCount(), 1);
  EXPECT_TRUE(notice->Visible());
  EXPECT_NE(std::string(notice->Caption().c_str()).find("保证金未能查到"), std::string::npos) << notice->Caption().c_str();

  // Read again, the margin and the list are whole and the notice goes.
  sim.ClearFaults();
  ClearManualQueryTime();
  XPButton4Click(true);
  ASSERT_TRUE(PumpUntil([&] { return !margin().empty() && margin() != "未知"; })) << margin();
  EXPECT_FALSE(notice->Visible() && std::string(notice->Caption().c_str()).find("保证金") != std::string::npos);
}

}  // namespace
