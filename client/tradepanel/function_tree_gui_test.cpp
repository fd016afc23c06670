// The function tree beside the logged-in pages: its nodes as the set-up leaves them, a click
// moving the page, and the nodes that open a dialog or refuse the move.
#include "client/tradepanel/function_tree.h"
#include "client/tradepanel/panel_layout.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "client/controls/xp_check_box.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_tab_control.h"
#include "client/controls/xp_tree_view.h"
#include "client/net/user_rights.h"
#include "client/trade/condition_order_page.h"
#include "client/trade/option_dlg.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/quick_deal.h"
#include "client/trade/trading_params.h"
#include "platform/win32/program_start.h"
#include "platform/win32/shell_execute.h"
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
    panel = new TPanel(host.get());
    panel->SetParent(host.get());
    panel->SetHeight(300);
    panel->SetAlign(alBottom);  // docked
    InstallTradeLoginPage(panel, nullptr);
    page = GetTradeLoginPage();
    tree = page->XPTreeView1;
    for (auto& v : views) v = new TXPListView(host.get());
    InstallTradeListArea(page->PanelTrading, views[0], views[1], views[2], 0);
    GetTradePanelState().page = kPageTrading;
    TradePageHooks& hooks = GetTradePageHooks();
    hooks.queryPageShown = [this] { ++queryShown; };
    hooks.bankPageShown = [this] { ++bankShown; };
    page->ShowPanel();
    host->Show();
    ktest::Pump(20);
  }
  void TearDown() override {
    GetTradePageHooks() = TradePageHooks();
    g_TradeApi.IOfundPwdValidate = nullptr;
    g_TradeApi.GetShortNameOfTradeSystem = nullptr;
    RemoveKbdOrderPanel();
    RemoveOrderEntry();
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
  void ClickTab(int index) {
    TXPTabControl* strip = GetTradeTabStrip();
    const TRect r = strip->TabRect(index);
    ktest::Click(strip->Handle(), (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    ktest::Pump(20);
  }
  void Write(const std::string& rel, const std::string& text) { ASSERT_TRUE(PanelTest::tree.WriteFile(rel, text)); }
  void Program(const std::string& rel, const std::string& script = "#!/bin/sh\n") {
    Write(rel, script);
    chmod(PanelTest::tree.Path(rel).c_str(), 0755);
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const auto& b : boxes.Boxes()) out.push_back(b.text);
    return out;
  }
  // Presses the dialog's buttons as a user would, once it runs modally, after act.
  static void AnswerOptionDialog(bool keyboard, bool ok) {
    AnswerOptionDialog([keyboard](TOptionDlg* d) { if (keyboard) d->KeyboardEntry->SetChecked(true); }, ok);
  }
  static void AnswerOptionDialog(std::function<void(TOptionDlg*)> act, bool ok) {
    static std::function<void(TOptionDlg*)> s_act;
    static bool s_ok;
    static UINT_PTR s_timer;
    s_act = std::move(act);
    s_ok = ok;
    s_timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
      for (int i = 0; i < Screen->FormCount(); ++i) {
        auto* d = dynamic_cast<TOptionDlg*>(Screen->Forms(i));
        if (!d || !d->Visible()) continue;
        KillTimer(nullptr, s_timer);
        s_act(d);
        PostMessageA((s_ok ? d->OkButton : d->CancelButton)->Handle(), BM_CLICK, 0, 0);
        return;
      }
    });
  }
  std::unique_ptr<TForm> host;
  TPanel* panel = nullptr;
  int queryShown = 0, bankShown = 0;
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
    // Every node shown maps back to the index it is shown at; the strip keeps its bank tab with
    // the tree's.
    for (int shown = 0; shown < tree->Items()->Count(); ++shown) {
      const int full = NormaliseTradeTreeIndex(shown, c.transfer, c.statistics);
      EXPECT_EQ(ShownTradeTreeIndex(full, c.transfer, c.statistics), shown);
    }
    EXPECT_EQ(ShownTradeTreeIndex(kTreeBankTransfer, c.transfer, c.statistics) < 0, !c.transfer);
    EXPECT_EQ(ShownTradeTreeIndex(kTreeStatistics, c.transfer, c.statistics) < 0, !c.statistics);
    EXPECT_EQ(GetTradeTabStrip()->Tabs()->Count(), c.transfer ? 9 : 8);
  }
  EXPECT_EQ(tree->Images()->Count(), 11);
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
  const Case cases[] = {{1, 13, true, false, false},  {2, 14, false, true, false}, {3, 15, false, false, true},
                        {5, 16, false, false, false}, {4, 22, false, false, false}, {7, 19, false, false, false},
                        {8, 17, false, false, false}, {0, 12, true, false, true}};
  GetConditionOrderPage()->XPTabControl4->SetTabIndex(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.node);
    ClickNode(c.node);
    EXPECT_EQ(GetTradePanelState().page, c.page);
    // The page's own body beside the tree, left of the command strip's place (21 pixels); the
    // other bodies hidden.
    for (int body : {16, 17, 19}) {
      EXPECT_EQ(TradePageBody(body)->Visible(), body == c.page) << body;
      if (body != c.page) continue;
      EXPECT_EQ(TradePageBody(body)->BoundsRect(),
                TRect(1, 0, 1 + page->PanelTrading->Width() - 21, page->PanelTrading->Height()));
    }
    EXPECT_EQ(tree->Selected(), tree->Items()->Item(c.node));
    EXPECT_TRUE(tree->Visible());
    EXPECT_TRUE(page->PanelTrading->Visible());
    auto shown = [](TControl* control) {
      for (; control; control = control->Parent())
        if (!control->Visible()) return false;
      return true;
    };
    EXPECT_EQ(shown(views[0]), c.orders);
    EXPECT_EQ(shown(views[1]), c.trades);
    EXPECT_EQ(shown(views[2]), c.positions);
    EXPECT_EQ(shown(GetConditionOrderPage()), c.page == kPageConditionOrders);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_EQ(queryShown, 1);
  EXPECT_EQ(bankShown, 1);
  // The condition-order page opens on its first tab, whatever was shown last.
  EXPECT_EQ(GetConditionOrderPage()->XPTabControl4->TabIndex(), 0);
  // A pane of the list area.
  ASSERT_NE(GetTradePanelParts(), nullptr);
  EXPECT_EQ(GetConditionOrderPage()->Parent(), GetTradePanelParts()->Panel4);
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
  AnswerOptionDialog(false, false);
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

// The bank node: the funds password first, or the funds-transfer program (the selection moves,
// the page stays), or the bank's web page, else page 17.
TEST_F(FunctionTreeTest, TheBankNodeTakesItsBranch) {
  static std::vector<std::string> validated;
  static int32_t answer;
  validated.clear();
  g_TradeApi.IOfundPwdValidate = [](const char* password) {
    validated.push_back(password);
    return answer;
  };
  std::string typed;
  GetTradePageHooks().promptFundsPassword = [&typed](SecretText<64>& password) {
    password.Set(typed.c_str());
    return typed != "cancel";
  };
  std::strcpy(GetTradePanelState().login.account, "1001");
  ClickNode(3);

  Write("korlan/cfg/Trading.ini", "[Option]\nIOfundpwd=1\n");
  for (const char* t : {"cancel", "", "654321", "111111"}) {
    SCOPED_TRACE(t);
    typed = t;
    answer = typed == "111111" ? 7 : 0;
    ClickNode(8);
    EXPECT_EQ(GetTradePanelState().page, 15);
    EXPECT_EQ(tree->Selected(), tree->Items()->Item(3));
  }
  EXPECT_EQ(validated, (std::vector<std::string>{"654321", "111111"}));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"密码验证失败 (7) 。  "});
  EXPECT_EQ(bankShown, 0);

  Write("korlan/cfg/Trading.ini", "[Option]\nIOfundpwd=0\nBankSecuWeb=https://bank.example/transfer\n");
  Write("korlan/cfg/Consign.ini", "[UI]\nFundsTransfer=1\n");
  {
    kwin::testing::ProgramRecorder programs;
    ClickNode(8);  // no program: its box, and nothing else
    Program("korlan/bin/Brimsal");
    ClickNode(3);
    ClickNode(8);
    ASSERT_EQ(programs.Started().size(), 1u);
    char window[32];
    std::snprintf(window, sizeof window, "%lld", static_cast<long long>(reinterpret_cast<intptr_t>(page->MainWindow())));
    EXPECT_EQ(programs.Started()[0].args, std::vector<std::string>{std::string("-H") + window + "-U1001"});
    EXPECT_EQ(programs.Started()[0].input, "");
  }
  EXPECT_EQ(BoxTexts().back(), "Brimsal.exe文件未找到或损坏  ");
  EXPECT_EQ(tree->Selected(), tree->Items()->Item(8));
  EXPECT_EQ(GetTradePanelState().page, 15);
  EXPECT_EQ(bankShown, 0);

  Write("korlan/cfg/Consign.ini", "[UI]\nFundsTransfer=0\n");
  ClickNode(3);
  {
    kwin::testing::ShellRecorder links;
    ClickNode(8);
    EXPECT_EQ(links.Opened(), std::vector<std::string>{"https://bank.example/transfer"});
  }
  EXPECT_EQ(tree->Selected(), tree->Items()->Item(3));
  EXPECT_EQ(bankShown, 0);
  const size_t boxCount = boxes.Boxes().size();
  Write("korlan/cfg/Trading.ini", "[Option]\nBankSecuWeb=ftp://bank.example/\n");
  ClickNode(8);
  EXPECT_EQ(BoxTexts().back(), "无法启动浏览器。  ");
  EXPECT_EQ(boxes.Boxes().size(), boxCount + 1);
  EXPECT_EQ(GetTradePanelState().page, 15);
}

// The first user item starts the web-trading launcher: its options as separate arguments, the
// trading password only over its standard input, never on its command line.
TEST_F(FunctionTreeTest, TheLauncherGetsThePasswordOverAPipe) {
  static const char* shortName;
  shortName = "QENT";
  g_TradeApi.GetShortNameOfTradeSystem = [](char* out) {
    std::strncpy(out, shortName, 8);
    return 1;
  };
  Write("korlan/cfg/usersetting.ini",
        "[treeView]\ntreeItem1=网上交易:https://web.example/trade?a=1;b=$(id)\ntreeItem1T_M_ID=7\n");
  FillTradeFunctionTree(tree, true, true, "", {"网上交易:https://web.example/trade", "其它"});
  page->XPListBox1->Items()->Add("电信");
  page->XPListBox1->Items()->Add("联通");
  page->XPListBox1->SetItemIndex(1);
  LoginAccountState& login = GetTradePanelState().login;
  std::strcpy(login.account, "1001");
  login.password.Set("pw 'secret\"");
  ClickNode(2);
  const std::vector<std::string> want = {"-L网上交易", "-Ahttps://web.example/trade?a=1;b=$(id)", "-U1001", "-M7",
                                         "-I01"};
  {
    kwin::testing::ProgramRecorder programs;
    ClickNode(10);  // no program yet
    Program("korlan/bin/Zanterop");
    ClickNode(10);
    ClickNode(11);  // a later user item: selectable, nothing starts
    ClickNode(2);
    shortName = "OTHER";
    ClickNode(10);  // no launcher for this trade system
    ASSERT_EQ(programs.Started().size(), 1u);
    EXPECT_EQ(programs.Started()[0].args, want);
    EXPECT_EQ(programs.Started()[0].input, "pw 'secret\"");
  }
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Zanterop.exe文件未找到或损坏  "});
  EXPECT_EQ(GetTradePanelState().page, 14);

  // Started for real, the launcher reads the password from its input; its arguments lack it.
  shortName = "QENT";
  Program("korlan/bin/Zanterop",
          "#!/bin/sh\nprintf '%s\\n' \"$@\" > zargs.tmp\ncat > zin.tmp\nmv zargs.tmp zargs.txt; mv zin.tmp zin.txt\n");
  ClickNode(10);
  const kwin::testing::TempTree& files = PanelTest::tree;
  for (int i = 0; i < 3000 && !files.Exists("korlan/bin/zin.txt"); ++i) usleep(10 * 1000);
  std::string args;
  for (const std::string& a : want) args += a + "\n";
  EXPECT_EQ(files.ReadFile("korlan/bin/zargs.txt"), args);
  EXPECT_EQ(files.ReadFile("korlan/bin/zin.txt"), "pw 'secret\"");
  EXPECT_EQ(files.ReadFile("korlan/bin/zargs.txt").find("secret"), std::string::npos);
}

// "参数设置" runs the trading-parameters dialog and keeps the page; switching to the keyboard
// layout there brings the entry's contract along and warns once.
TEST_F(FunctionTreeTest, TheParametersNodeRunsTheDialog) {
  InstallOrderEntry(page->PanelTrading);
  InstallKbdOrderPanel(page->PanelTrading);
  GetContractTable().Assign({Row("cu2602", STKPTR(0, 0, 0)), Row("cu2603", STKPTR(0, 0, 1))});
  Write(InvestorRel("keep"), "");
  // The standard entry holds cu2603.
  GetStdOrderPanel()->SetContractText("cu2603");
  OrderInstrument = STKPTR(0, 0, 1);
  ClickNode(3);
  AnswerOptionDialog(false, false);
  ClickNode(6);
  EXPECT_EQ(GetTradePanelState().page, 15);
  EXPECT_EQ(tree->Selected(), tree->Items()->Item(3));
  EXPECT_EQ(OrderEntryMode, kEntryStandard);

  AnswerOptionDialog(true, true);
  ClickNode(6);
  EXPECT_EQ(OrderEntryMode, kEntryKeyboard);
  EXPECT_TRUE(KeyboardEntryActive);
  EXPECT_EQ(GetKbdOrderPanel()->ContractText(), "cu2603");
  EXPECT_EQ(GetTradePanelState().page, kPageTrading);
  EXPECT_EQ(tree->Selected(), tree->Items()->Item(0));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                            "您已启用“键盘下单”。当下单区域激活时，按下“1”至“6”中任一按键委托将立即发出。  "});
  OrderInstrument = NoInstrument();

  // Back to the standard layout and to the keyboard again with no contract: the keyboard's
  // default volume, which keeps the last typed one where the trade system asks for it.
  AnswerOptionDialog(std::function<void(TOptionDlg*)>([](TOptionDlg* d) { d->KeyboardEntry->SetChecked(false); }),
                     true);
  ClickNode(6);
  ASSERT_EQ(OrderEntryMode, kEntryStandard);
  GetStdOrderPanel()->SetContractText("");
  OrderInstrument = NoInstrument();
  RadizMode = true;
  LastTypedVolume = 7;
  AnswerOptionDialog(true, true);
  ClickNode(6);
  EXPECT_EQ(OrderEntryMode, kEntryKeyboard);
  EXPECT_EQ(GetKbdOrderPanel()->ContractText(), "");
  EXPECT_STREQ(GetKbdOrderPanel()->XPEdit1->Text().c_str(), "7");
  LastTypedVolume = 1;
  OrderInstrument = NoInstrument();
}

// With the panel floating, the order toolbar shows exactly while the dialog leaves it on.
TEST_F(FunctionTreeTest, TheParametersDialogShowsOrHidesTheQuickDealBar) {
  Write(InvestorRel("keep"), "");
  InstallOrderEntry(page->PanelTrading);
  InstallQuickDealBar(host.get());
  GetTradingParams().FloatUI = true;
  GetTradingParams().QuickDeal = true;
  ShowQuickDealBar();
  ASSERT_TRUE(GetQuickDealBar()->PanelQuickDeal->Visible());
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    AnswerOptionDialog([on](TOptionDlg* d) { d->QuickDealBar->SetChecked(on); }, true);
    ClickNode(6);
    EXPECT_EQ(GetTradingParams().QuickDeal, on);
    EXPECT_EQ(GetQuickDealBar()->PanelQuickDeal->Visible(), on);
  }
  RemoveQuickDealBar();
}

// While the panel floats the tab strip takes the tree's place; a refused tab keeps the strip
// on the tab it had.
TEST_F(FunctionTreeTest, TheTabStripSwitchesPagesWhileFloating) {
  panel->SetAlign(alNone);
  panel->SetBounds(0, 0, 900, 300);
  page->LayOut();
  TXPTabControl* strip = GetTradeTabStrip();
  EXPECT_FALSE(tree->Visible());
  ASSERT_TRUE(strip->Visible());
  std::vector<std::string> tabs;
  for (int i = 0; i < strip->Tabs()->Count(); ++i) tabs.push_back(strip->Tabs()->Strings(i).c_str());
  EXPECT_EQ(tabs, (std::vector<std::string>{"F1 交易", "F2 当日委托", "F3 当日成交", "F4 持仓", "F5 条件单", "F6 查询",
                                            "F8 参数设置", "F9 帮助及说明", "￥ 银期转帐"}));
  for (int tab : {2, 7, 5, 3}) {
    ClickTab(tab);
    EXPECT_EQ(strip->TabIndex(), tab);
    EXPECT_EQ(GetTradePanelState().page, kTradeTreeNodes[tab].page);
    EXPECT_EQ(tree->Selected(), tree->Items()->Item(tab));  // the tree follows, hidden
  }
  AnswerOptionDialog(false, false);
  ClickTab(6);
  EXPECT_EQ(strip->TabIndex(), 3);
  EXPECT_EQ(GetTradePanelState().page, 15);
  // Docked again, the tree is back and the strip goes.
  panel->SetAlign(alBottom);
  page->LayOut();
  EXPECT_TRUE(tree->Visible());
  EXPECT_FALSE(strip->Visible());
}

// A page changed elsewhere (a result handler, the layout's page 12) moves the tree and the
// strip to its node, running no node's action.
TEST_F(FunctionTreeTest, TheNavigationFollowsPagesChangedElsewhere) {
  CurrentUserRights.features[0] &= ~8;
  struct Case {
    int page, node;
  };
  for (const Case c : {Case{14, 2}, Case{22, 4}, Case{19, 7}, Case{17, 8}, Case{12, 0}}) {
    SCOPED_TRACE(c.page);
    GetTradePanelState().page = c.page;
    page->LayOut();
    EXPECT_EQ(tree->Selected(), tree->Items()->Item(c.node));
    EXPECT_EQ(GetTradeTabStrip()->TabIndex(), c.node);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  // Without the bank node the strip has no bank tab either; page 17 leaves both alone.
  FillTradeFunctionTree(tree, false, true, "", {});
  GetTradePanelState().page = 12;
  page->LayOut();
  GetTradePanelState().page = 17;
  page->LayOut();
  EXPECT_EQ(tree->Selected(), tree->Items()->Item(0));
  EXPECT_EQ(queryShown + bankShown, 0);
}

}  // namespace
