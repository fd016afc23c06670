// The main form's wiring of the trading panel's pages and order entries: the funds and margin
// centre's results on the query page, the function tree's steps for the query and bank pages
// and the funds password prompt, the quick and keyboard layouts taking the lists' rows, the
// volume lines after fills and order updates, "全部转让", the caption bar, the about page's links,
// the contract boxes' placeholder and the checklist page's layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_memo.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_push_radio_button.h"
#include "client/controls/xp_rich_edit.h"
#include "client/controls/xp_tab_control.h"
#include "client/foundation/system_messages.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/order_calls.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/about_page.h"
#include "client/tradepanel/bank_page.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/cfmmc_form.h"
#include "client/tradepanel/command_buttons.h"
#include "client/tradepanel/function_tree.h"
#include "client/tradepanel/list_interaction.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_entry_extras.h"
#include "client/tradepanel/order_cancel.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/order_place.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/panel_procs.h"
#include "client/tradepanel/password_page.h"
#include "client/tradepanel/position_commands.h"
#include "client/tradepanel/query_page.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/input.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/shell_execute.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "tradelib/trade_api.h"

namespace {

// 10:00 on a trading day in UTC+8, the test clock's time for the tests that run the timers.
SYSTEMTIME TradingMorningUtc() {
  SYSTEMTIME utc{};
  utc.wYear = 2026;
  utc.wMonth = 12;
  utc.wDay = 15;
  utc.wHour = 2;
  return utc;
}

using tradepanel_testing::PanelTest;
using tradepanel_testing::WiredMainForm;

const char* const kTabs[] = {"资金", "结算单", "修改密码"};

std::vector<std::string>* g_calls = nullptr;

class PanelWiringTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[chaxun]\r\nItem1=资金\r\nItem2=结算单\r\nItem7=修改密码\r\n"));
    g_calls = &calls;
    g_TradeApi.GetTraderDllVersion = [] { return 1; };
    g_TradeApi.TraderDllFree = [](void*) {};
    g_TradeApi.QueryBank = [] { return 0; };
    g_TradeApi.IOfundPwdValidate = [](const char* password) {
      g_calls->push_back(password);
      return 0;
    };
    g_TradeApi.OrderInsert = [](const char* code, const char*, double, int32_t volume, char direction, char offset,
                                char, char, char* orderNo, char*) {
      g_calls->push_back(std::string("insert ") + code + " " + direction + offset + " " + std::to_string(volume));
      std::strcpy(orderNo, "77");
      return 0;
    };
    CContractInfo row = Row("cu2602", STKPTR(0, 0, 0));
    row.priceTick = 1;
    row.volumeMultiple = 5;
    row.defVol = 2;
    GetContractTable().Assign({Row("ag2606", STKPTR(1, 0, 0)), row});
    wired = std::make_unique<WiredMainForm>(1200, 800);
    form = wired->form;
    page = GetTradeLoginPage();
    ASSERT_NE(page, nullptr);
    REALDATA& quote = MarketTable[0]->RealData[0];
    quote = REALDATA{};
    quote.last = 3501;
    quote.bid[0].price = 3500;
    quote.ask[0].price = 3502;
    form->Panel7->SetHeight(300);
    form->Panel7->SetVisible(true);
    GetTradePanelOptions().HedgeFlagChar = '1';
  }
  void TearDown() override {
    GetOrderTaskRunner().Clear();
    wired.reset();
    GetTradePageHooks() = TradePageHooks();
    FloatingTabStrip = nullptr;
    ResetBankPageState();
    OrderInstrument = NoInstrument();
    SetOrderEntryMode(0);
    g_calls = nullptr;
    PanelTest::TearDown();
  }
  void ShowPage(int id) {
    GetTradePanelState().page = id;
    page->LayOut();
  }
  // The query page with its two tabs, shown on page 16 from the tree.
  TQueryPage* QueryPage(int tab) {
    TQueryPage* q = GetQueryPage();
    if (!q) return nullptr;
    q->SetTabs({kTabs[0], kTabs[1], kTabs[2]});
    q->XPTabControl2->SetTabIndex(tab);
    SelectTradePage(nullptr, kTreeQuery);
    return q;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.text);
    return texts;
  }
  // The keyboard layout on the shown form with the main form's key hook, its contract cu2602,
  // the direct order on and the grid's idle time 3 s; the timer's ticks come from the test.
  TKbdOrderPanel* ShowKeyboardLayout() {
    SetOrderEntryMode(kEntryKeyboard);
    ShowPage(kPageTrading);
    TKbdOrderPanel* k = GetKbdOrderPanel();
    EXPECT_NE(k, nullptr);
    // On the screen and in front, without the quote login of the form's first showing.
    form->OnCreate = nullptr;
    form->OnShow = nullptr;
    form->OnActivate = nullptr;
    form->Timer1->SetEnabled(false);
    form->Show();
    SetActiveWindow(form->Handle());
    EXPECT_TRUE(ktest::PumpUntil([](void* f) { return GetActiveWindow() == static_cast<TMFrame*>(f)->Handle(); },
                                 form, 5000));
    Hooks().installAppHooks();  // the main form's message hook, as the form's creation installs it
    Hooks().setOrderContract(STKPTR(0, 0, 0), false);
    GetOrderEntryOptions().expressOrder = true;
    GetTradingParams().FocusInputOrder = 3;
    form->ReconnectTries = -1;
    return k;
  }
  bool InGrid(TKbdOrderPanel* k) const {
    for (HWND w = GetFocus(); w; w = GetParent(w))
      if (w == k->OwnerDrawPanel1->Handle()) return true;
    return false;
  }
  static bool Dropped(TWinControl* combo) { return SendMessageA(combo->Handle(), CB_GETDROPPEDSTATE, 0, 0) != 0; }
  static std::string Text(TControl* c) { return c->Text().c_str(); }

  std::unique_ptr<WiredMainForm> wired;
  TMFrame* form = nullptr;
  TTradeLoginPage* page = nullptr;
  std::vector<std::string> calls;  // funds passwords checked and orders sent
};

// A funds result: its report file into the query page's memo (the file then gone), the date
// hint in blue under the funds tab's date label; a failure in red.
TEST_F(PanelWiringTest, TheFundsResultWritesTheQueryPage) {
  TQueryPage* q = QueryPage(0);
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(GetTradePanelState().page, kPageQuery);
  EXPECT_TRUE(q->Label6->Visible());
  ASSERT_TRUE(tree.WriteFile(InvestorRel("funds.txt"), "可用资金 1234.50\r\n权益 2000.00\r\n"));
  const std::string path = InvestorFile("funds.txt");
  std::vector<char> block(orvo::kResultBlockSize, 0);
  std::memcpy(block.data(), path.c_str(), path.size());
  const double available = 1234.5, withdrawable = 1000;
  std::memcpy(block.data() + path.size() + 1, &available, 8);
  std::memcpy(block.data() + path.size() + 9, &withdrawable, 8);
  OnTradeEvent(10, reinterpret_cast<LPARAM>(block.data()));
  ASSERT_EQ(q->XPMemo3->Lines()->Count(), 2);
  EXPECT_STREQ(q->XPMemo3->Lines()->Strings(1).c_str(), "权益 2000.00");
  EXPECT_FALSE(tree.Exists(InvestorRel("funds.txt")));
  EXPECT_STREQ(q->Label22->Caption().c_str(), "日期格式为YYYYMMDD，如20070801。");
  EXPECT_EQ(static_cast<uint32_t>(q->Label22->Font()->Color()), 0xFF0000u);

  char refusal[] = "资金查询被拒绝";
  OnTradeEvent(orvo::TRD_FAILED | 10, reinterpret_cast<LPARAM>(refusal));
  EXPECT_STREQ(q->Label22->Caption().c_str(), refusal);
  EXPECT_EQ(static_cast<uint32_t>(q->Label22->Font()->Color()), 0x0000FFu);
  OnTradeEvent(orvo::TRD_FAILED | 10, 0);
  EXPECT_STREQ(q->Label22->Caption().c_str(), "查询失败，系统内存不足。");
}

// The margin centre's failure shows on the statement tab only.
TEST_F(PanelWiringTest, TheMarginCentresFailureShowsOnTheStatementTab) {
  char text[] = "监控中心登录失败";
  TQueryPage* q = QueryPage(0);
  ASSERT_NE(q, nullptr);
  OnTradeEvent(orvo::TRD_FAILED | 35, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(q->Label22->Caption().c_str(), "");
  q = QueryPage(1);
  OnTradeEvent(orvo::TRD_FAILED | 35, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(q->Label22->Caption().c_str(), text);
  EXPECT_EQ(static_cast<uint32_t>(q->Label22->Font()->Color()), 0x0000FFu);
}

// The password page stands on the password tab only, inside the query page.
TEST_F(PanelWiringTest, ThePasswordPageShowsOnItsTab) {
  TPasswordPage* password = GetPasswordPage();
  ASSERT_NE(password, nullptr);
  TQueryPage* q = QueryPage(0);
  ASSERT_NE(q, nullptr);
  EXPECT_FALSE(password->Panel15->Visible());
  page->LayOut();
  EXPECT_FALSE(password->Panel15->Visible());
  q->XPTabControl2->SetTabIndex(2);
  q->XPTabControl2Change();
  EXPECT_TRUE(password->Panel15->Visible());
  page->LayOut();
  EXPECT_TRUE(password->Panel15->Visible());
  q->XPTabControl2->SetTabIndex(0);
  q->XPTabControl2Change();
  EXPECT_FALSE(password->Panel15->Visible());
}

// Page 16 without query tabs: only the start-date label is left.
TEST_F(PanelWiringTest, TheQueryPageWithoutTabsKeepsOnlyTheStartDateLabel) {
  TQueryPage* q = GetQueryPage();
  ASSERT_NE(q, nullptr);
  q->XPTabControl2->Tabs()->Clear();
  q->XPTabControl2->SetTabIndex(-1);
  SelectTradePage(nullptr, kTreeQuery);
  EXPECT_FALSE(q->XPTabControl2->Visible());
  EXPECT_FALSE(q->Panel15->Visible());
  EXPECT_FALSE(q->Panel17->Visible());
  EXPECT_TRUE(q->Label6->Visible());
  EXPECT_STREQ(q->Label6->Caption().c_str(), "起始日期:");
  for (TControl* c : {static_cast<TControl*>(q->XPEdit3), static_cast<TControl*>(q->Label16),
                      static_cast<TControl*>(q->XPEdit11)})
    EXPECT_FALSE(c->Visible());
}

// Page 17 from the tree: what was typed before is gone and both balances are to be asked for.
TEST_F(PanelWiringTest, TheBankPageComesUpEmptied) {
  BankPageState& b = GetBankPageState();
  b.XPEditBank1.Set("111111");
  b.XPEditBank2.Set("123456");
  b.XPPriceEditBank2 = "500";
  b.PanelBank2 = "1000.00";
  b.PanelBank3 = "200000.00";
  NotifyBankPage();
  SelectTradePage(nullptr, kTreeBankTransfer);
  EXPECT_EQ(GetTradePanelState().page, kPageBank);
  EXPECT_TRUE(b.XPEditBank1.Empty());
  EXPECT_TRUE(b.XPEditBank2.Empty());
  TBankTransferPage* bank = GetBankTransferPage();
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(Text(bank->XPEditBank1), "");
  EXPECT_EQ(Text(bank->XPPriceEditBank2), "");
  EXPECT_STREQ(bank->PanelBank2->Caption().c_str(), "待查");
  EXPECT_STREQ(bank->PanelBank3->Caption().c_str(), "待查");
  EXPECT_TRUE(bank->PanelBank->Visible());
}

// Types the password into the modal prompt and presses its OK.
void CALLBACK AnswerPrompt(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto* d = dynamic_cast<TIOfundsValidateDiag*>(Screen->Forms(i));
    if (!d || !d->Modal()) continue;
    KillTimer(hwnd, id);
    d->XPEdit1->SetText("111111");
    d->XPButton1->Click();
    return;
  }
}

// With the funds password asked for, the bank node runs the prompt of the main form and hands
// the typed password to the library; the selection stays.
TEST_F(PanelWiringTest, TheBankNodeAsksTheFundsPasswordInThePrompt) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Trading.ini", "[Option]\r\nIOfundpwd=1\r\n"));
  ShowPage(kPageTrading);
  bool allow = true;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, AnswerPrompt);
  TradePageChanging(nullptr, kTreeBankTransfer, allow);
  KillTimer(nullptr, timer);
  EXPECT_FALSE(allow);
  EXPECT_EQ(calls, std::vector<std::string>{"111111"});
  EXPECT_EQ(GetTradePanelState().page, kPageTrading);
}

// The start-up's two trading dialogs stand hidden; its funds prompt serves each transfer and
// holds no password typed for an earlier one.
struct PromptUse {
  TIOfundsValidateDiag* prompt = nullptr;
  std::string textAtOpen;
} g_promptUse;
void CALLBACK AnswerPromptNoting(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto* d = dynamic_cast<TIOfundsValidateDiag*>(Screen->Forms(i));
    if (!d || !d->Modal()) continue;
    KillTimer(hwnd, id);
    g_promptUse = {d, d->XPEdit1->Text().c_str()};
    d->XPEdit1->SetText("111111");
    d->XPButton1->Click();
    return;
  }
}

TEST_F(PanelWiringTest, TheStartUpsFundsPromptIsEmptyAtEveryTransfer) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Trading.ini", "[Option]\r\nIOfundpwd=1\r\n"));
  CallHook(Hooks().createTradingDialogs);
  ASSERT_NE(IOfundsValidateDiag, nullptr);
  ASSERT_NE(FundtableDlg, nullptr);
  EXPECT_FALSE(IOfundsValidateDiag->Visible());
  EXPECT_FALSE(FundtableDlg->Visible());
  ShowPage(kPageTrading);
  for (int use = 0; use < 2; ++use) {
    g_promptUse = PromptUse{};
    bool allow = true;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, AnswerPromptNoting);
    TradePageChanging(nullptr, kTreeBankTransfer, allow);
    KillTimer(nullptr, timer);
    EXPECT_EQ(g_promptUse.prompt, IOfundsValidateDiag) << use;
    EXPECT_EQ(g_promptUse.textAtOpen, "") << use;
    EXPECT_EQ(std::string(IOfundsValidateDiag->XPEdit1->Text().c_str()), "") << use;
    EXPECT_FALSE(IOfundsValidateDiag->Visible()) << use;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"111111", "111111"}));
  delete IOfundsValidateDiag;
  IOfundsValidateDiag = nullptr;
  delete FundtableDlg;
  FundtableDlg = nullptr;
}

// The quick layout takes an order row's contract and a position row's close.
TEST_F(PanelWiringTest, TheQuickLayoutTakesTheListsRows) {
  SetOrderEntryMode(kEntryQuick);
  ShowPage(kPageTrading);
  TQuickOrderPanel* q = GetQuickOrderPanel();
  ASSERT_NE(q, nullptr);
  GetTradeLists().orders.Add(tradepanel_testing::Order("5", '0', '0', '3', 1, 0));
  OnOrderRadioClick();
  ASSERT_GT(form->XPListView1->Items()->Count(), 0);
  form->XPListView1->Items()->Item(0)->SetSelected(true);
  EXPECT_EQ(q->ContractText(), "cu2602");
  EXPECT_EQ(q->XPComboBoxF1->ItemIndex(), 1);
  EXPECT_EQ(OrderInstrument.AsInt(), STKPTR(0, 0, 0).AsInt());

  struct Case {
    char direction;
    uint8_t date;
    int directionRow, offsetRow;
  };
  for (const Case& c : {Case{'2', 2, 1, 1}, Case{'3', 1, 0, 2}}) {
    SCOPED_TRACE(c.direction);
    GetTradeLists().positions.Clear();
    GetTradeLists().positions.Add(tradepanel_testing::Position(c.direction, c.date, 4));
    XPPushRadioButton1Click();
    q->SetQuantity(9);
    ASSERT_GT(form->XPListView3->Items()->Count(), 0);
    form->XPListView3->Items()->Item(0)->SetSelected(false);
    form->XPListView3->Items()->Item(0)->SetSelected(true);
    EXPECT_EQ(q->XPComboBoxF9->ItemIndex(), c.directionRow);
    EXPECT_EQ(q->XPComboBoxF10->ItemIndex(), c.offsetRow);
    EXPECT_EQ(Text(q->XPEditF19), "2");  // the contract's default volume
  }
}

// The quick layout's trading page leaves the orders filter's "全部" out, its orders page shows
// it; "可撤" then takes the whole strip. Another mode's trading page has it back.
TEST_F(PanelWiringTest, TheQuickTradingPageLeavesOutTheOrdersFilterAll) {
  SetOrderEntryMode(kEntryQuick);
  ShowPage(kPageTrading);
  TradePanelParts* parts = GetTradePanelParts();
  ASSERT_NE(parts, nullptr);
  SelectTradePage(nullptr, 1);
  EXPECT_TRUE(parts->XPPushRadioButton4->Visible());
  SelectTradePage(nullptr, 0);
  EXPECT_FALSE(parts->XPPushRadioButton4->Visible());
  EXPECT_EQ(parts->XPPushRadioButton3->Top(), 0);
  EXPECT_EQ(parts->XPPushRadioButton3->Height(), parts->OwnerDrawPanel2->ClientHeight());
  SelectTradePage(nullptr, 1);
  EXPECT_TRUE(parts->XPPushRadioButton4->Visible());
  SelectTradePage(nullptr, 0);
  SetOrderEntryMode(kEntryStandard);
  SelectTradePage(nullptr, 0);
  EXPECT_TRUE(parts->XPPushRadioButton4->Visible());
}

// A position row double-clicked in the keyboard layout prepares its close with the lots free.
TEST_F(PanelWiringTest, TheKeyboardLayoutTakesTheFreeLotsOfAChosenPosition) {
  SetOrderEntryMode(kEntryKeyboard);
  ShowPage(kPageTrading);
  TKbdOrderPanel* k = GetKbdOrderPanel();
  ASSERT_NE(k, nullptr);
  GetTradingParams().FastClosePosition = false;
  InvestorPosition_Lite p = tradepanel_testing::Position('2', 0, 4);
  p.frozenVolume = 1;
  GetTradeLists().positions.Add(p);
  XPPushRadioButton1Click();
  TListItem* row = form->XPListView3->Items()->Item(0);
  row->SetSelected(true);
  const TRect r = row->DisplayRect(drBounds);
  XPListView3LButtonDblClk((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  EXPECT_EQ(Text(k->XPEdit1), "3");
}

// A fill makes the openable volumes and funds of the keyboard and quick layouts out of date;
// an order update refreshes the standard layout's closeable volumes.
TEST_F(PanelWiringTest, FillsAndOrderUpdatesRefreshTheVolumeLines) {
  TKbdOrderPanel* k = GetKbdOrderPanel();
  TQuickOrderPanel* q = GetQuickOrderPanel();
  TStdOrderPanel* s = GetStdOrderPanel();
  ASSERT_TRUE(k && q && s);
  k->Label9->SetCaption("可买开:12");
  k->XPEdit6->SetText("1234.50");
  q->LabelF65->SetCaption("1234.50");
  q->LabelF66->SetCaption("12");
  orvo::TradeApiTradeBlock fill{};
  std::strcpy(fill.trade.code, "cu2602");
  std::strcpy(fill.trade.orderNo, "5");
  fill.trade.direction = '0';
  fill.trade.offsetFlag = '0';
  fill.trade.hedgeFlag = '1';
  fill.trade.price = 3500;
  fill.trade.volume = 1;
  std::vector<char> block(orvo::kResultBlockSize, 0);
  std::memcpy(block.data(), &fill, sizeof fill);
  OnTradeEvent(22, reinterpret_cast<LPARAM>(block.data()));
  EXPECT_STREQ(k->Label9->Caption().c_str(), "可 开: ");
  EXPECT_EQ(Text(k->XPEdit6), "");
  EXPECT_STREQ(q->LabelF65->Caption().c_str(), "");
  EXPECT_STREQ(q->LabelF66->Caption().c_str(), "");

  // The fill opened a position of its own.
  GetTradeLists().positions.Clear();
  GetTradeLists().positions.Add(tradepanel_testing::Position('2', 0, 5));
  s->SetContractText("cu2602");
  for (int i = 0; i < s->ComboBox1002->Items()->Count(); ++i)
    if (s->ComboBox1002->Items()->Strings(i) == "转让") s->ComboBox1002->SetItemIndex(i);
  ASSERT_EQ(s->OffsetText(), "转让");
  s->Label1005->SetCaption("");
  orvo::TradeApiOrder order{};
  std::strcpy(order.code, "cu2602");
  std::strcpy(order.orderNo, "6");
  order.direction = '1';
  order.offsetFlag = '1';
  order.hedgeFlag = '1';
  order.status = '3';
  order.priceType = '2';
  order.price = 3500;
  order.volume = 2;
  std::fill(block.begin(), block.end(), 0);
  std::memcpy(block.data(), &order, sizeof order);
  OnTradeEvent(21, reinterpret_cast<LPARAM>(block.data()));
  EXPECT_STREQ(s->Label1005->Caption().c_str(), "可买平: 0  可卖平: 3");
}

// "全部转让" stands on the position page while it lists positions and closes every position
// through the order tasks after the question.
TEST_F(PanelWiringTest, CloseAllStandsOnThePositionPage) {
  TXPButton* b = GetCloseAllButton();
  ASSERT_NE(b, nullptr);
  ASSERT_NE(GetTradePanelParts(), nullptr);
  EXPECT_EQ(b->Parent(), GetTradePanelParts()->Panel16);
  ShowPage(kPageTrading);
  EXPECT_FALSE(b->Visible());
  ShowPage(15);
  EXPECT_TRUE(b->Visible());
  GetTradeLists().positions.Add(tradepanel_testing::Position('2', 2, 3));
  GetTradeLists().positions.Add(tradepanel_testing::Position('3', 1, 2));
  boxes.QueueAnswer(IDNO);
  b->Click();
  EXPECT_EQ(GetOrderTaskRunner().Count(), 0);
  boxes.QueueAnswer(IDYES);
  b->Click();
  EXPECT_EQ(BoxTexts().back(), "对所有持仓执行转让操作，是否确认？  ");
  // The first task is under way: today's long part sold with close-today.
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0], "insert cu2602 13 3");
}

// The customer name and the user id above the positions keep their half-width places where the
// buttons leave them free and otherwise stand right of the buttons, whole: at the width seen in
// the terminal the user id sat under 止损止盈 and showed as "001".
TEST_F(PanelWiringTest, TheInvestorHeadingStandsClearOfTheButtonsOnItsRow) {
  TWinControl* strip = GetTradePanelParts()->Panel16;
  TLabel* name = page->Label14;
  TLabel* id = page->Label28;
  page->ShowInvestor("张三", "1001");
  struct Case {
    int page, width;
    bool positions;
  } cases[] = {{kPageTrading, 548, true}, {kPageTrading, 548, false}, {15, 548, true},
               {kPageTrading, 900, true}, {15, 640, true},            {kPageTrading, 380, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << ", width " << c.width << (c.positions ? ", positions" : ""));
    GetTradeListModes().showPositions = c.positions;
    ShowPage(c.page);
    strip->SetWidth(c.width);
    const int w = strip->ClientWidth();
    int covered = 0;  // the right end of the buttons on the labels' row
    for (int i = 0; i < strip->ControlCount(); ++i) {
      auto* b = dynamic_cast<TWinControl*>(strip->Controls(i));
      if (!b || !b->Visible() || b->Top() >= id->Top() + id->Height()) continue;
      covered = std::max(covered, b->Left() + b->Width());
      for (TLabel* l : {name, id}) {
        if (!l->Visible()) continue;
        EXPECT_TRUE(l->Left() + l->Width() <= b->Left() || l->Left() >= b->Left() + b->Width())
            << l->Caption().c_str() << " at " << l->Left() << " under " << b->Left() << ".." << b->Left() + b->Width();
      }
    }
    if (w / 2 + 20 >= covered) {
      EXPECT_EQ(name->Left(), w / 2 + 20);
      EXPECT_EQ(id->Left(), w / 2 + 60);
    }
    if (covered + 90 <= w) {
      EXPECT_TRUE(name->Visible());
      EXPECT_TRUE(id->Visible());
    }
    for (TLabel* l : {name, id}) {
      if (l->Visible()) {
        EXPECT_LE(l->Left() + l->Width(), w) << l->Caption().c_str();
      }
    }
    EXPECT_LT(name->Left(), id->Left());
  }
  GetTradeListModes().showPositions = true;
}

// A trade server that holds every order until the test lets it answer.
struct FrozenInsert {
  std::mutex m;
  std::condition_variable cv;
  bool answer = false;
};
FrozenInsert* g_frozen = nullptr;

// The link is lost while an order call waits on a frozen server: the strip tells it at once and
// the automatic orders are disarmed, though the result's handling waits behind the call; once
// the call has returned, the panel holds the link lost.
TEST_F(PanelWiringTest, ALostLinkIsShownWhileAnOrderCallWaitsOnTheServer) {
  order_calls_testing::RunInline(false);
  FrozenInsert frozen;
  g_frozen = &frozen;
  g_TradeApi.OrderInsert = [](const char*, const char*, double, int32_t, char, char, char, char, char* orderNo,
                              char*) -> int32_t {
    std::unique_lock<std::mutex> lock(g_frozen->m);
    g_frozen->cv.wait(lock, [] { return g_frozen->answer; });
    std::strcpy(orderNo, "78");
    return 0;
  };
  ShowPage(kPageTrading);
  autoOrdersArmed = 1;
  TSplitter* strip = form->Splitter2;
  ASSERT_NE(strip->Height(), 22);
  OrderCallArgs order;
  order.code = "cu2602";
  order.market = "SHFE";
  order.volume = 1;
  bool returned = false;
  SendOrderCall(order, [&](const OrderCallResult&) { returned = true; });
  ASSERT_TRUE(OrderCallsPending());
  PostMessageA(form->Handle(), UM_TRADE_RESULT, orvo::TRD_CONNECTION_STATE, orvo::kLinkLost);
  EXPECT_TRUE(ktest::PumpUntil([](void* s) { return static_cast<TSplitter*>(s)->Height() == 22; }, strip, 5000));
  EXPECT_TRUE(OrderCallsPending()) << "told while the call still waits";
  EXPECT_EQ(autoOrdersArmed, 0);
  {
    std::lock_guard<std::mutex> lock(frozen.m);
    frozen.answer = true;
  }
  frozen.cv.notify_all();
  ASSERT_TRUE(ktest::PumpUntil([](void*) { return !OrderCallsPending() && HeldTradeResults() == 0; }, nullptr, 5000));
  EXPECT_TRUE(returned);
  EXPECT_EQ(strip->Height(), 22);
  EXPECT_EQ(GetTradePanelState().markers.connectionState, orvo::kLinkLost);
  g_frozen = nullptr;
}

// The command strip carries the investor's name below its buttons, in dark grey on white.
TEST_F(PanelWiringTest, TheCommandStripShowsTheInvestorsName) {
  TTradeCommandStrip* strip = GetTradeCommandStrip();
  ASSERT_NE(strip, nullptr);
  page->ShowInvestor("张三", "1001");
  ShowPage(kPageTrading);
  ASSERT_TRUE(strip->PanelCmdBtn->Visible());
  // The main form itself is not shown in tests: the strip is looked at on a shown host.
  TForm host(nullptr);
  host.SetBounds(0, 0, 100, 300);
  host.Show();
  TWinControl* parent = strip->PanelCmdBtn->Parent();
  strip->PanelCmdBtn->SetParent(&host);
  const ktest::Image img = ktest::Grab(strip->PanelCmdBtn->Handle());
  strip->PanelCmdBtn->SetParent(parent);
  const int h = img.height;
  ASSERT_GT(h, 120);
  // The rows of the name end 18 pixels above the bottom, below the buttons.
  EXPECT_GT(img.Count(0, h - 18 - 42, img.width, h - 18, RGB(64, 64, 64)), 10);
  EXPECT_EQ(img.Count(0, h - 18, img.width, h, RGB(64, 64, 64)), 0);
  EXPECT_GT(img.Count(0, h - 18, img.width, h, RGB(255, 255, 255)), img.width * 18 / 2);
}

// The floating panel's navigation is the tab strip of the panel.
TEST_F(PanelWiringTest, TheFocusOffTheTradingPagesGoesToTheTabStripWhenFloating) {
  ASSERT_TRUE(static_cast<bool>(FloatingTabStrip));
  EXPECT_EQ(FloatingTabStrip(), static_cast<TWinControl*>(GetTradeTabStrip()));
  EXPECT_NE(GetTradeTabStrip(), nullptr);
}

// The about area takes its lines from the user settings through the help menu's set-up; its
// links go to the platform's URL opener, and one it cannot open is reported.
TEST_F(PanelWiringTest, TheAboutAreaShowsTheSettingsAndItsLinksOpenThroughTheUrlOpener) {
  TradeAboutPage* about = GetTradeAboutPage();
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(about->Panel25->Parent(), TradePageBody(kPageAbout));
  SelectTradePage(nullptr, 7);
  EXPECT_EQ(GetTradePanelState().page, kPageAbout);
  EXPECT_TRUE(TradePageBody(kPageAbout)->Visible());
  EXPECT_STREQ(about->Label38->Caption().c_str(), "https://korlan.example.com/");
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini",
                             "[UserInfo]\r\ncompany=某期货\r\nCopyright=版权所有\r\ntelephone=电话 123\r\n"
                             "WebSite=https://broker.example/\r\n[Trade]\r\nHelpURL=file:///etc/passwd\r\n"
                             "OnlySpeculation=1\r\n"));
  form->ShowHelpItems();
  EXPECT_STREQ(about->Label32->Caption().c_str(), "某期货");
  EXPECT_STREQ(about->Label34->Caption().c_str(), "版权所有");
  EXPECT_STREQ(about->Label35->Caption().c_str(), "电话 123");
  EXPECT_STREQ(about->Label41->Caption().c_str(), "file:///etc/passwd");
  EXPECT_FALSE(GetStdOrderPanel()->ComboBoxHedge2->Visible());
  EXPECT_FALSE(GetKbdOrderPanel()->ComboBoxHedge->Visible());
  kwin::testing::ShellRecorder opened;
  about->Label38->OnClick(about->Label38);
  about->Label41->OnClick(about->Label41);
  EXPECT_EQ(opened.Opened(), std::vector<std::string>{"https://broker.example/"});
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"无法启动浏览器。  "});
}

// Clearing the saved accounts empties the login page's account box too.
TEST_F(PanelWiringTest, ClearingTheSavedAccountsEmptiesTheAccountBox) {
  TTradeLoginPage* login = GetTradeLoginPage();
  ASSERT_NE(login, nullptr);
  login->XPComboBox1->Items()->Add("1001");
  login->XPComboBox1->SetText("1001");
  boxes.QueueAnswer(IDYES);
  form->Label1Click(nullptr);
  EXPECT_EQ(login->XPComboBox1->Items()->Count(), 0);
  EXPECT_STREQ(login->XPComboBox1->Text().c_str(), "");
}

// After the trading command the keyboard layout is clicked as its panel: a pending focus
// target is taken and forgotten.
TEST_F(PanelWiringTest, TheKeyboardLayoutTakesItsPanelsClickAfterTheTradingCommand) {
  TKbdOrderPanel* k = GetKbdOrderPanel();
  ASSERT_NE(k, nullptr);
  k->Panel12->Tag = reinterpret_cast<intptr_t>(k->ComboBox1->Handle());
  k->ContractTag = 1;
  ASSERT_TRUE(static_cast<bool>(Hooks().focusKeyboardOrderPanel));
  Hooks().focusKeyboardOrderPanel();
  EXPECT_EQ(k->Panel12->Tag, 0);
  EXPECT_EQ(k->ContractTag, 0);
}

// The main form's idle rule gives the keyboard layout's grid the focus once the trader has left
// the keys alone for FocusInputOrder seconds, but never takes it from a field clicked into: a
// digit typed there later is typed, and sends nothing and asks nothing.
TEST_F(PanelWiringTest, TheIdleRuleNeverTakesTheFocusFromAClickedEntryField) {
  kwin::testing::TestClock clock(TradingMorningUtc(), 480);
  TKbdOrderPanel* k = ShowKeyboardLayout();
  ASSERT_NE(k, nullptr);
  auto inGrid = [&] { return InGrid(k); };
  // The timer's own event, on the settable clock.
  auto tick = [&](DWORD ms) {
    clock.Advance(ms);
    form->Timer1->OnTimer(form->Timer1);
  };
  // A box without a caret: the grid takes the focus, not before the time.
  k->ComboBox5->SetFocus();
  kwin::NoteUserInput();
  tick(2000);
  EXPECT_FALSE(inGrid());
  tick(2000);
  EXPECT_TRUE(inGrid());
  for (TWinControl* field : {static_cast<TWinControl*>(k->XPEdit1), static_cast<TWinControl*>(k->ComboBox1)}) {
    SCOPED_TRACE(field == k->XPEdit1 ? "quantity" : "contract");
    ktest::Click(field->Handle(), 4, 4);
    ASSERT_EQ(GetFocus(), field->Handle());
    for (int i = 0; i < 5; ++i) tick(2000);
    EXPECT_EQ(GetFocus(), field->Handle());
    ktest::PressKey(field->Handle(), '1');
    EXPECT_NE(Text(field).find('1'), std::string::npos);
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(boxes.Boxes().empty());
  Application->OnMessage = nullptr;
}

// The keyboard layout's price-type list, dropped by a click and closed again, leaves the keyboard
// with its box, also while it stands open past the idle time: a digit typed next selects or
// types nothing and sends nothing. A list dropped by the click that left an unknown contract
// does not open under the box that says so.
TEST_F(PanelWiringTest, ThePriceTypeListGivesTheKeyboardBackToItsBoxWhenItCloses) {
  kwin::testing::TestClock clock(TradingMorningUtc(), 480);
  TKbdOrderPanel* k = ShowKeyboardLayout();
  ASSERT_NE(k, nullptr);
  TXPComboBox* kind = k->ComboBox5;
  const int arrowX = kind->Width() - 6, y = kind->Height() / 2;
  auto tick = [&](DWORD ms) {
    clock.Advance(ms);
    form->Timer1->OnTimer(form->Timer1);
  };
  struct Case {
    const char* name;
    DWORD openMs;  // how long the list stands open, the main form's timer ticking
    bool byEscape;  // else a second click on its arrow
  };
  for (const Case& c : {Case{"Esc", 0, true}, Case{"arrow", 0, false}, Case{"Esc after the idle time", 4000, true},
                        Case{"arrow after the idle time", 4000, false}}) {
    SCOPED_TRACE(c.name);
    k->ComboBox1->SetText("cu2602");
    k->ComboBox1Exit(false);
    ktest::Click(kind->Handle(), arrowX, y);
    ASSERT_TRUE(Dropped(kind));
    ASSERT_EQ(GetFocus(), kind->Handle());
    kwin::NoteUserInput();
    for (DWORD t = 0; t < c.openMs; t += 1000) tick(1000);
    EXPECT_TRUE(Dropped(kind)) << "the grid takes no keyboard from an open list";
    if (c.byEscape) ktest::PressKey(kind->Handle(), VK_ESCAPE);
    else ktest::Click(kind->Handle(), arrowX, y);
    EXPECT_FALSE(Dropped(kind));
    EXPECT_EQ(GetFocus(), kind->Handle());
    EXPECT_FALSE(InGrid(k));
    ktest::PressKey(GetFocus(), '4');
    EXPECT_EQ(GetFocus(), kind->Handle());
    EXPECT_STREQ(kind->Text().c_str(), "1.限价");
  }
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(boxes.Boxes().empty());

  // An unknown contract is told as the click into the price type leaves it; the list stays shut.
  ktest::Click(k->ComboBox1->Handle(), 4, 4);
  k->ComboBox1->SetText("zz9999");
  ktest::Click(kind->Handle(), arrowX, y);
  ASSERT_EQ(BoxTexts(), std::vector<std::string>{"指定的商品不存在或不可交易。  "});
  EXPECT_FALSE(Dropped(kind));
  EXPECT_EQ(GetFocus(), k->ComboBox1->Handle());
  EXPECT_TRUE(calls.empty());
  Application->OnMessage = nullptr;
}

// The standard and keyboard contract boxes show the placeholder while empty.
TEST_F(PanelWiringTest, TheContractBoxesShowThePlaceholderWhileEmpty) {
  for (TXPComboBox* box : {GetStdOrderPanel()->ComboBox1001, GetKbdOrderPanel()->ComboBox1}) {
    box->SetText("");
    EXPECT_TRUE(ShowsContractBoxPlaceholder(box->EditHandle()));
    box->SetText("cu2602");
    EXPECT_FALSE(ShowsContractBoxPlaceholder(box->EditHandle()));
    box->SetText("");
  }
}

// The checklist page: from 842 pixels on the explanation takes one line and the list moves up.
TEST_F(PanelWiringTest, TheChecklistPageLaysItselfOutByItsWidth) {
  struct Case {
    int width;
    int labelHeight, listTop, listHeight, column3;
  };
  const int h = 300;
  for (const Case& c : {Case{841, 24, 38, h - 72, 360}, Case{842, 12, 26, h + 12 - 72, 360},
                        Case{500, 24, 38, h - 72, 500 - 16 - 216}}) {
    SCOPED_TRACE(c.width);
    TAutoOrderChecklist* list = page->Panel21;
    list->SetBounds(0, 0, c.width, h);
    EXPECT_EQ(list->Label1->Width(), c.width - 38);
    EXPECT_EQ(list->Label1->Height(), c.labelHeight);
    EXPECT_EQ(list->XPListView5->Top(), c.listTop);
    EXPECT_EQ(list->XPListView5->Width(), c.width - 16);
    EXPECT_EQ(list->XPListView5->Height(), c.listHeight);
    EXPECT_EQ(list->XPListView5->Columns()->Items(3)->Width(), c.column3);
    EXPECT_EQ(list->XPButton50->Left() + list->XPButton50->Width(), c.width / 2 - 2);
    EXPECT_EQ(list->XPButton52->Left(), c.width / 2 + 1);
    EXPECT_EQ(list->XPButton51->Top(), h - 30);
  }
}

}  // namespace

namespace {

// The server's update of a task's order, as the library hands it to the main window; with kind
// TRD_ORDER a record of the order list.
void OrderUpdate(TMFrame* form, const char* orderNo, char status, int traded, WPARAM kind = orvo::TRD_RTN_ORDER) {
  orvo::TradeApiOrder o{};
  std::strcpy(o.exchange, "SHFE");
  std::strcpy(o.code, "cu2602");
  std::strcpy(o.orderNo, orderNo);
  std::strcpy(o.sysOrderNo, "S1");
  std::strcpy(o.statusText, status == '5' ? "已撤单" : "未成交");
  o.direction = '1';
  o.offsetFlag = '1';
  o.hedgeFlag = '1';
  o.submitStatus = '3';
  o.status = status;
  o.priceType = '2';
  o.price = 3500;
  o.volume = 3;
  o.volumeTraded = traded;
  o.volumeLeft = 3 - traded;
  static std::vector<char> block(orvo::kResultBlockSize);
  std::fill(block.begin(), block.end(), 0);
  std::memcpy(block.data(), &o, sizeof o);
  SendMessageA(form->Handle(), UM_TRADE_RESULT, kind, reinterpret_cast<LPARAM>(block.data()));
}

}  // namespace

// 快捷反手 on a long position: the close goes out, and the opening waits until the close's order
// is all traded, whatever the time-out; a close that ends otherwise (cancelled at the server,
// part traded and cancelled, cancelled at its time-out without a re-send) takes the opening with
// it, and the console stays open to say so.
TEST_F(PanelWiringTest, AReverseOpensOnlyOnceItsCloseIsAllTraded) {
  kwin::testing::TestClock clock(TradingMorningUtc(), 480);
  form->Timer1->SetEnabled(false);  // its ticks come from the test, on the test's clock
  g_TradeApi.OrderInsert = [](const char* code, const char*, double, int32_t volume, char direction, char offset,
                              char, char, char* orderNo, char*) {
    g_calls->push_back(std::string("insert ") + code + " " + direction + offset + " " + std::to_string(volume));
    std::snprintf(orderNo, 13, "%zu", 76 + g_calls->size());
    return 0;
  };
  g_TradeApi.OrderAction = [](const orvo::TradeApiOrder* o, const char*) {
    g_calls->push_back(std::string("cancel ") + o->orderNo);
    return 0;
  };
  GetTradingParams().ReInputOrder = false;
  ShowPage(kPageTrading);
  struct Case {
    const char* name;
    int timeOut;
    int tradedFirst;  // lots traded by the first update
    int seconds;      // then the timer ticks this long
    bool cancelAtTimeOut;
    char end;  // the order's last status
    int tradedAtEnd;
    bool opens;
  };
  const Case cases[] = {
      {"all traded, no time-out", 0, 0, 10, false, '0', 3, true},
      {"part traded, then all, within the time-out", 5, 1, 4, false, '0', 3, true},
      {"cancelled at the server, no time-out", 0, 0, 10, false, '5', 0, false},
      {"part traded and cancelled at the server", 0, 2, 10, false, '5', 2, false},
      {"part traded and cancelled at its time-out", 2, 1, 2, true, '5', 1, false},
  };
  const std::string dropped = "由于前一任务未能完成，[对 cu2602(买) 快捷反手（反向订立）]已被撤销。";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetOrderTaskRunner().Clear();
    GetTradeLists().orders.Clear();
    GetTradeLists().positions.Clear();
    GetTradeLists().positions.Add(tradepanel_testing::Position('2', 0, 3));
    GetTradingParams().TimeOut = c.timeOut;
    XPPushRadioButton1Click();
    TXPListView* list = PositionListView3();
    ASSERT_TRUE(list && list->Items()->Count() == 1);
    list->Items()->Item(0)->SetSelected(true);
    TXPButton* reverse = GetPositionCommands()->XPButton23;
    ASSERT_TRUE(reverse->Visible());
    calls.clear();
    ktest::Click(reverse->Handle(), reverse->Width() / 2, reverse->Height() / 2);
    ASSERT_EQ(calls, std::vector<std::string>{"insert cu2602 11 3"});

    // The close rests at the server, perhaps part traded: the opening waits, tick after tick.
    OrderUpdate(form, "77", '3', c.tradedFirst);
    for (int i = 0; i < c.seconds; ++i) {
      clock.Advance(1000);
      form->Timer1->OnTimer(form->Timer1);
    }
    EXPECT_EQ(calls.size(), c.cancelAtTimeOut ? 2u : 1u);
    if (c.cancelAtTimeOut) {
      EXPECT_EQ(calls.back(), "cancel 77");
    }

    OrderUpdate(form, "77", c.end, c.tradedAtEnd);
    const std::string console = Text(page->XPRichEdit1);
    if (c.opens) {
      EXPECT_EQ(calls.back(), "insert cu2602 10 3");
      EXPECT_EQ(console.find(dropped), std::string::npos);
    } else {
      EXPECT_EQ(calls.size(), c.cancelAtTimeOut ? 2u : 1u) << calls.back();
      EXPECT_NE(console.find(dropped), std::string::npos) << console;
      EXPECT_TRUE(GetOrderTaskRunner().Empty());
      EXPECT_STREQ(page->XPButton19->Caption().c_str(), "确定") << "the console stays open";
      EXPECT_EQ(GetTradePanelState().page, kPageTaskAbort);
    }
  }
}

// The wait's notice over the lists goes as soon as the order call returns: a refusal's box does
// not show it, though the box holds the result's handling open.
TEST_F(PanelWiringTest, TheWaitingNoticeGoesBeforeTheResultsBox) {
  order_calls_testing::RunInline(false);
  FrozenInsert frozen;
  g_frozen = &frozen;
  g_TradeApi.OrderInsert = [](const char*, const char*, double, int32_t, char, char, char, char, char*,
                              char* message) -> int32_t {
    std::unique_lock<std::mutex> lock(g_frozen->m);
    g_frozen->cv.wait(lock, [] { return g_frozen->answer; });
    std::strcpy(message, "资金不足");
    return 1;
  };
  ShowPage(kPageTrading);
  Hooks().setOrderContract(STKPTR(0, 0, 0), false);
  GetOrderEntryOptions().expressOrder = true;
  TPanel* notice = GetTradePanelParts()->PanelListNotice;
  TStdOrderPanel* s = GetStdOrderPanel();
  ASSERT_TRUE(notice && s);
  static std::vector<std::string> seen;  // the notice as each box came up
  seen.clear();
  const kwin::MessageBoxHandler previous =
      kwin::SetMessageBoxHandler([notice](HWND, const char* text, const char*, UINT type) {
        seen.push_back(std::string(text) + " | " + (notice->Visible() ? notice->Caption().c_str() : ""));
        return kwin::DefaultMessageBoxAnswer(type);
      });
  TXPButton* buy = s->XPButton1032;
  ktest::Click(buy->Handle(), buy->Width() / 2, buy->Height() / 2);
  ASSERT_TRUE(OrderCallsPending());
  EXPECT_TRUE(notice->Visible());
  EXPECT_STREQ(notice->Caption().c_str(), kOrderCallWaitingText);
  {
    std::lock_guard<std::mutex> lock(frozen.m);
    frozen.answer = true;
  }
  frozen.cv.notify_all();
  ASSERT_TRUE(ktest::PumpUntil([](void*) { return !OrderCallsPending() && !seen.empty(); }, nullptr, 5000));
  kwin::SetMessageBoxHandler(previous);
  EXPECT_EQ(seen, std::vector<std::string>{"资金不足 | "});
  EXPECT_FALSE(notice->Visible());
  g_frozen = nullptr;
}

// One order is one record in the store whatever order a refresh, its reports and its list record
// come in: the list shows it once and 全部撤单 cancels it once.
TEST_F(PanelWiringTest, AnOrderIsOneRecordWhateverOrderItsReportsAndListRecordComeIn) {
  kwin::testing::TestClock clock(TradingMorningUtc(), 480);
  g_TradeApi.QueryOrder = [](int32_t) -> int32_t {
    g_calls->push_back("query orders");
    return 0;
  };
  g_TradeApi.QueryTrade = [](const char*, const char*, int32_t) -> int32_t { return 0; };
  g_TradeApi.QueryInvestorPositionDetail = []() -> int32_t { return 0; };
  g_TradeApi.OrderAction = [](const orvo::TradeApiOrder* o, const char*) -> int32_t {
    g_calls->push_back(std::string("cancel ") + o->orderNo);
    return 0;
  };
  ShowPage(kPageTrading);
  GetTradePanelState().ordersFilter = 0;
  OrderActionButtons* buttons = GetOrderActionButtons();
  ASSERT_NE(buttons, nullptr);
  auto click = [](TXPButton* b) { ktest::Click(b->Handle(), b->Width() / 2, b->Height() / 2); };
  struct Step {
    WPARAM kind;  // a report, a list record, or the list's end
    int traded;
  };
  const Step report{orvo::TRD_RTN_ORDER, 1}, listed{orvo::TRD_ORDER, 1}, listedEarlier{orvo::TRD_ORDER, 0},
      end{0, 0};
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int traded;  // what the one record holds at the end
  };
  for (const Case& c : {Case{"report, then the list", {report, listed, end}, 1},
                        Case{"the list, then the report", {listed, report, end}, 1},
                        Case{"report, then an earlier list record", {report, listedEarlier, end}, 1},
                        Case{"an earlier list record, then the report", {listedEarlier, report, end}, 1}}) {
    SCOPED_TRACE(c.name);
    GetTradeLists().orders.Clear();
    OrderUpdate(form, "4711", '3', 0);
    ASSERT_EQ(GetTradeLists().orders.GetCount(), 1);
    calls.clear();
    ClearManualQueryTime();
    click(buttons->XPButton4);  // 刷新
    ASSERT_EQ(calls, std::vector<std::string>{"query orders"});
    for (const Step& step : c.steps) {
      if (step.kind == 0) SendMessageA(form->Handle(), UM_TRADE_RESULT, orvo::TRD_ORDER, 0);
      else OrderUpdate(form, "4711", '1', step.traded, step.kind);
    }
    // The reload's chain ends with its trade and position lists.
    SendMessageA(form->Handle(), UM_TRADE_RESULT, orvo::TRD_TRADE, 0);
    SendMessageA(form->Handle(), UM_TRADE_RESULT, 17, 0);
    ASSERT_EQ(GetTradeLists().orders.GetCount(), 1);
    EXPECT_EQ(GetTradeLists().orders.GetData()[0].volumeTraded, c.traded);
    EXPECT_EQ(form->XPListView1->Items()->Count(), 1);
    calls.clear();
    click(buttons->XPButton3);  // 全部撤单
    EXPECT_EQ(calls, std::vector<std::string>{"cancel 4711"});
  }
}

// With the direct order on, the two presses of a double-click on an order button are one
// decision: one order, however fast its call returned. Two clicks a moment apart are two orders.
TEST_F(PanelWiringTest, ADoubleClickOnAnOrderButtonWithTheDirectOrderSendsOneOrder) {
  kwin::testing::TestClock clock(TradingMorningUtc(), 480);
  TKbdOrderPanel* k = ShowKeyboardLayout();
  ASSERT_NE(k, nullptr);
  struct Case {
    const char* name;
    int layout;
    std::function<TXPButton*()> button;
    const char* insert;
  };
  const Case cases[] = {
      {"买入", kEntryStandard, [] { return GetStdOrderPanel()->XPButton1032; }, "insert cu2602 00 2"},
      {"卖出", kEntryStandard, [] { return GetStdOrderPanel()->XPButton1033; }, "insert cu2602 10 2"},
      {"4 卖订立", kEntryKeyboard, [k] { return k->GridButton[4]; }, "insert cu2602 10 2"},
      {"1 买订立", kEntryKeyboard, [k] { return k->GridButton[1]; }, "insert cu2602 00 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetOrderEntryMode(c.layout);
    ShowPage(kPageTrading);
    OrderInstrument = NoInstrument();
    Hooks().setOrderContract(STKPTR(0, 0, 0), false);
    if (c.layout == kEntryStandard) GetStdOrderPanel()->SetPriceText("3500");
    TXPButton* b = c.button();
    calls.clear();
    clock.Advance(1000);
    ktest::DoubleClick(b->Handle(), b->Width() / 2, b->Height() / 2);
    EXPECT_EQ(calls, std::vector<std::string>{c.insert});
    for (int i = 0; i < 2; ++i) {
      clock.Advance(1000);
      ktest::Click(b->Handle(), b->Width() / 2, b->Height() / 2);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{c.insert, c.insert, c.insert}));
  }
  EXPECT_TRUE(boxes.Boxes().empty());
  Application->OnMessage = nullptr;
}

// The order entry's boxes stand over the main form (which centres them on itself): the
// confirmation, and the reason a press sent nothing.
TEST_F(PanelWiringTest, TheOrderBoxesStandOverTheMainFormAndSayWhyNothingWasSent) {
  ShowPage(kPageTrading);
  GetOrderEntryOptions().expressOrder = false;
  TStdOrderPanel* s = GetStdOrderPanel();
  struct Seen {
    HWND owner;
    std::string caption, text;
  };
  static std::vector<Seen> seen;
  seen.clear();
  const kwin::MessageBoxHandler previous = kwin::SetMessageBoxHandler([](HWND owner, const char* text, const char* caption, UINT type) {
    seen.push_back({owner, caption, text});
    return kwin::DefaultMessageBoxAnswer(type);
  });
  struct Case {
    const char* name;
    const char* contract;
    const char* price;
    const char* caption;
    const char* text;  // the start of it
  };
  for (const Case& c : {Case{"asked", "cu2602", "3500", "确认", "cu2602 买入 订立 2手 价格: 3500"},
                        Case{"a price off the tick", "cu2602", "3500.5", "下单出错", "下单价格应为"},
                        Case{"no contract", "", "3500", "下单出错", "未指定可交易的商品，委托未发出。"},
                        Case{"unknown contract", "zz9999", "3500", "下单出错", "未指定可交易的商品，委托未发出。"}}) {
    SCOPED_TRACE(c.name);
    OrderInstrument = NoInstrument();
    s->SetContractText(c.contract);
    s->ComboBox1001Exit(false);
    s->SetPriceText(c.price);
    seen.clear();
    TXPButton* buy = s->XPButton1032;
    ktest::Click(buy->Handle(), buy->Width() / 2, buy->Height() / 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].owner, form->Handle());
    EXPECT_EQ(seen[0].caption, c.caption);
    EXPECT_EQ(seen[0].text.rfind(c.text, 0), 0u) << seen[0].text;
  }
  kwin::SetMessageBoxHandler(previous);
  EXPECT_TRUE(calls.empty());
}

// A saved change of the open-trigger orders (here a cancel from the order list) tells the main
// form, whose charts redraw their order marks.
TEST_F(PanelWiringTest, ASavedChangeOfTheOpenTriggerOrdersTellsTheCharts) {
  ASSERT_TRUE(tree.WriteFile(InvestorRel("keep"), ""));
  ShowPage(kPageTrading);
  GetTradePanelState().ordersFilter = 0;
  int updates = 0;
  const auto previous = Hooks().tradeUpdate;
  Hooks().tradeUpdate = [&](WPARAM w, LPARAM l) {
    ++updates;
    if (previous) previous(w, l);
  };
  GetTradeLists().orders.Add(tradepanel_testing::Order("10000001", '0', '0', 'p', 1, 0));
  OnOrderRadioClick();
  TXPListView* view = form->XPListView1;
  ASSERT_EQ(view->Items()->Count(), 1);
  view->Items()->Item(0)->SetSelected(true);
  ktest::Pump(0);
  updates = 0;
  TXPButton* cancel = GetOrderActionButtons()->XPButton1;
  ktest::Click(cancel->Handle(), cancel->Width() / 2, cancel->Height() / 2);
  EXPECT_EQ(GetTradeLists().orders.GetCount(), 0);
  ASSERT_TRUE(ktest::PumpUntil([](void* n) { return *static_cast<int*>(n) > 0; }, &updates, 5000));
  Hooks().tradeUpdate = previous;
}
