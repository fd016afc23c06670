// The standard order panel on the trading page, reached as the main form reaches it: the
// contract and price other views hand over, the price lines that follow the quotes, an order
// sent with the arguments the trade library gets, the refusals, and the volume and funds lines
// the results fill.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_list_view.h"
#include "client/mainframe/mframe.h"
#include "client/startup/production_hooks.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/market/market_lookup.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/order_calls.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_entry_timer.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/order_place.h"
#include "client/tradepanel/panel_settings.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_key_panel.h"
#include "client/tradepanel/trade_wording.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/window_lists.h"
#include "tradelib/trade_api.h"

namespace {

using tradepanel_testing::PanelTest;
using tradepanel_testing::WiredMainForm;

// The trade library as the panel calls it: every OrderInsert with its arguments, the answer it
// gives, the queries asked and the blocks given back.
struct OrderLibrary : tradepanel_testing::FakeLibrary {
  struct Insert {
    std::string code, exchange;
    double price;
    int volume;
    char direction, offset, hedge, priceType;
    std::vector<char> message;  // the message buffer as it was passed
  };
  std::vector<Insert> inserts;
  int32_t answer = 0;
  const char* error = "";
};
OrderLibrary* g_lib = nullptr;

int32_t Insert(const char* code, const char* exchange, double price, int32_t volume, char direction, char offset,
               char hedge, char priceType, char* orderNo, char* message) {
  g_lib->inserts.push_back({code, exchange, price, volume, direction, offset, hedge, priceType,
                            std::vector<char>(message, message + 72)});
  std::strcpy(orderNo, "1001");
  if (g_lib->answer != 0) std::strcpy(message, g_lib->error);
  return g_lib->answer;
}
int32_t CloseTodayTold(const char*) { return 1; }

class OrderPanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    // The entry's hooks as the program wires them; given back whatever the test did to them.
    savedHooks = Hooks();
    Hooks() = ProductionHooks();
    g_lib = &lib;
    g_TradeApi.OrderInsert = Insert;
    g_TradeApi.QueryMaxOrderVolume = OrderLibrary::MaxVolume;
    g_TradeApi.QueryTradingAccount = OrderLibrary::Funds;
    g_TradeApi.TraderDllFree = OrderLibrary::Free;
    g_TradeApi.GetTraderDllVersion = OrderLibrary::Version;
    g_TradeApi.ProcessCloseToday = CloseTodayTold;
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBorderStyle(bsNone);
    host->SetBounds(0, 0, 236, 222);
    host->SetColor(clWhite);
    InstallOrderEntry(host.get());
    panel = GetStdOrderPanel();
    ASSERT_NE(panel, nullptr);
    CContractInfo row = CopperRow();
    row.volumeMultiple = 5;
    row.defCloseVol = 1;
    GetContractTable().Assign({row});
    Quote(3500, 3502, 3501);
    GetOrderEntryOptions() = OrderEntryOptions();
    PositionsByVariety = true;
    OrderInstrument = NoInstrument();
    ASSERT_TRUE(tree.WriteFile(InvestorRel("keep"), ""));  // where open-trigger orders are saved
    host->Show();
  }
  void TearDown() override {
    RemoveOrderEntry();
    host.reset();
    OrderInstrument = NoInstrument();
    PositionsByVariety = true;
    g_lib = nullptr;
    Hooks() = savedHooks;
    PanelTest::TearDown();
  }
  MFrameHooks savedHooks;
  std::string Text(TControl* c) { return c->Text().c_str(); }
  std::string BuyLine() { return panel->XPButton1032->Hint().c_str(); }
  std::string SellLine() { return panel->XPButton1033->Hint().c_str(); }
  void Enter(STKPTR stk = STKPTR(0, 0, 0)) { Hooks().setOrderContract(stk, false); }

  OrderLibrary lib;
  std::unique_ptr<TForm> host;
  TStdOrderPanel* panel = nullptr;
};

TEST_F(OrderPanelTest, AContractFromAnotherViewFillsTheEntryAndItsPriceLinesFollowTheQuotes) {
  Enter();
  EXPECT_EQ(Text(panel->ComboBox1001), "cu2602");
  EXPECT_EQ(OrderInstrument.AsInt(), STKPTR(0, 0, 0).AsInt());
  EXPECT_EQ(Text(panel->XPEdit1001), "2");  // the contract's default volume
  EXPECT_STREQ(Hooks().orderEntryPriceText(), "对手价");
  EXPECT_EQ(Hooks().orderEntryLayout(), 0);
  EXPECT_EQ(BuyLine(), "^3502");
  EXPECT_EQ(SellLine(), "^3500");

  Quote(3501, 3504, 3503);
  Hooks().refreshOrderEntryPrice(STKPTR(1, 0, 0), nullptr);  // another instrument: unchanged
  EXPECT_EQ(BuyLine(), "^3502");
  Hooks().refreshOrderEntryPrice(STKPTR(0, 0, 0), &MarketTable[0]->RealData[0]);
  EXPECT_EQ(BuyLine(), "^3504");
  EXPECT_EQ(SellLine(), "^3501");

  // An instrument the account cannot trade empties the entry.
  Hooks().setOrderContract(STKPTR(1, 0, 0), false);
  EXPECT_EQ(Text(panel->ComboBox1001), "");
  EXPECT_EQ(Text(panel->XPEdit1001), "1");
  EXPECT_FALSE(OrderInstrument.IsValid());
  EXPECT_EQ(BuyLine(), "");
}

TEST_F(OrderPanelTest, AChartPriceGoesIntoTheEntryWithItsContract) {
  Hooks().setOrderContractAndPrice(STKPTR(0, 0, 0), 3499.0);
  EXPECT_EQ(Text(panel->ComboBox1001), "cu2602");
  EXPECT_EQ(Text(panel->XPEdit1002), "3499");
  EXPECT_EQ(BuyLine(), "^3499");
  EXPECT_EQ(SellLine(), "^3499");
}

TEST_F(OrderPanelTest, TheSpinnerAndThePriceTypeWorkOnTheEntry) {
  Enter();
  panel->StepPrice(+1);
  EXPECT_EQ(Text(panel->XPEdit1002), "3502");
  panel->StepPrice(-1);
  EXPECT_EQ(Text(panel->XPEdit1002), "3501");
  panel->ComboBox1005->SetItemIndex(1);
  panel->PriceKindChange();
  EXPECT_EQ(Text(panel->XPEdit1002), "市价");
  EXPECT_FALSE(panel->XPEdit1002->Enabled());
  EXPECT_EQ(BuyLine(), "");
  panel->StepPrice(+1);  // nothing to step at the market price
  EXPECT_EQ(Text(panel->XPEdit1002), "市价");
}

TEST_F(OrderPanelTest, TheStandardLayoutAsTheTraderSeesIt) {
  Enter();
  ktest::Pump(20);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(host->Handle()), KORLAN_TESTDATA_DIR "/approved/std_order_panel.png"));
}

TEST_F(OrderPanelTest, ABuyIsConfirmedAndSentWithTheEntrysArguments) {
  Enter();
  boxes.QueueAnswer(IDYES);
  panel->OrderButtonClick(true);
  ASSERT_EQ(lib.inserts.size(), 1u);
  const OrderLibrary::Insert& i = lib.inserts[0];
  EXPECT_EQ(i.code, "cu2602");
  EXPECT_EQ(i.exchange, "SHFE");
  EXPECT_DOUBLE_EQ(i.price, 3502);
  EXPECT_EQ(i.volume, 2);
  EXPECT_EQ(std::string() + i.direction + i.offset + i.hedge + i.priceType, "0012");
  EXPECT_STREQ(i.message.data(), "手工下单");
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "确认");
  EXPECT_EQ(shown[0].text, std::string("cu2602 买入 ") + OffsetFlagName('0') + " 2手 价格: 3502，确认吗？  ");

  // No: nothing is sent.
  boxes.Clear();
  panel->OrderButtonClick(false);
  EXPECT_EQ(lib.inserts.size(), 1u);
  EXPECT_EQ(boxes.Boxes().size(), 1u);

  // Direct orders ask nothing; a sell at the bid.
  GetOrderEntryOptions().expressOrder = true;
  boxes.Clear();
  panel->OrderButtonClick(false);
  ASSERT_EQ(lib.inserts.size(), 2u);
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_DOUBLE_EQ(lib.inserts[1].price, 3500);
  EXPECT_EQ(lib.inserts[1].direction, '1');
}

// A frozen trade server: each library call waits until the test lets the server answer it.
struct HeldServer {
  std::mutex m;
  std::condition_variable cv;
  int answersAllowed = 0;
  std::vector<std::string> sent;  // code, side and offset of each call, as it reached the library
  std::thread::id gui = std::this_thread::get_id();
};
HeldServer* g_server = nullptr;
int32_t HeldInsert(const char* code, const char*, double, int32_t volume, char direction, char offset, char, char,
                   char* orderNo, char*) {
  std::unique_lock<std::mutex> lock(g_server->m);
  if (std::this_thread::get_id() == g_server->gui) {
    // The window would freeze here: told, and answered at once so that the test goes on.
    g_server->sent.push_back("waited on the GUI thread");
    return orvo::kOrderNotSent;
  }
  g_server->sent.push_back(std::string(code) + " " + direction + offset + " " + std::to_string(volume));
  const int n = static_cast<int>(g_server->sent.size());
  g_server->cv.notify_all();
  g_server->cv.wait(lock, [n] { return g_server->answersAllowed >= n; });
  std::snprintf(orderNo, 13, "%d", 100000 + n);
  return 0;
}
int SentCount() {
  std::lock_guard<std::mutex> lock(g_server->m);
  return static_cast<int>(g_server->sent.size());
}
void Answer(int n) {
  std::lock_guard<std::mutex> lock(g_server->m);
  g_server->answersAllowed = n;
  g_server->cv.notify_all();
}

// While the server holds an order, the window answers (its timers run, a click lands), a second
// click on the button decides nothing, and a task that fires meanwhile (as a stop does) waits
// behind the call and goes out after it; each order reaches the library exactly once and each
// result reaches the code that sent it.
TEST_F(OrderPanelTest, WhileTheServerHoldsAnOrderTheWindowAnswersAndNothingEntersTheWait) {
  order_calls_testing::RunInline(false);
  HeldServer server;
  g_server = &server;
  g_TradeApi.OrderInsert = HeldInsert;
  Enter();
  GetOrderEntryOptions().expressOrder = true;
  TTimer quotes(nullptr);  // stands for the quote timer: it must keep ticking
  int ticks = 0;
  quotes.SetInterval(10);
  quotes.OnTimer = [&](TObject*) { ++ticks; };
  TXPButton* buy = panel->XPButton1032;
  const HWND button = buy->Handle();
  ktest::Click(button, buy->Width() / 2, buy->Height() / 2);
  ASSERT_TRUE(ktest::PumpUntil([](void*) { return SentCount() == 1; }, nullptr, 5000));
  EXPECT_TRUE(OrderCallsPending());
  // The second click of a double-click, and a task fired by a stop.
  ktest::Click(button, buy->Width() / 2, buy->Height() / 2);
  OrderScript stop{};
  std::strcpy(stop.code, "cu2602");
  std::strcpy(stop.description, "stop cu2602");
  stop.direction = '1';
  stop.offsetFlag = '1';
  stop.hedgeFlag = '1';
  stop.volume = 1;
  stop.orderPriceKind = kPriceGiven;
  stop.price = 3500;
  stop.cancelAfter = -1;
  stop.taskKind = 1;
  GetOrderTaskRunner().Add(stop);
  GetOrderTaskRunner().StartOrderTasks();
  const int before = ticks;
  ASSERT_TRUE(ktest::PumpUntil([](void* t) { return *static_cast<int*>(t) >= 3; }, &ticks, 5000));
  EXPECT_GT(ticks, before);
  EXPECT_EQ(SentCount(), 1);
  EXPECT_EQ(GetOrderTaskRunner().Count(), 1) << "the task waits, unsent";

  Answer(1);
  ASSERT_TRUE(ktest::PumpUntil([](void*) { return SentCount() == 2; }, nullptr, 5000));
  Answer(2);
  ASSERT_TRUE(ktest::PumpUntil([](void*) { return !OrderCallsPending(); }, nullptr, 5000));
  EXPECT_EQ(server.sent, (std::vector<std::string>{"cu2602 00 2", "cu2602 11 1"}));
  EXPECT_TRUE(GetOrderTaskRunner().Empty()) << "the task heard its order was taken";
  quotes.SetEnabled(false);
  g_TradeApi.OrderInsert = Insert;
  g_server = nullptr;
}

// For every price word and both sides, with offsets set: the quote moves after the button's
// line was drawn (the main form refreshes the entry as on every quote), and again while the
// confirmation is up. A click on the button confirms and sends the number the button showed,
// and the button keeps showing it until the order is done; the word list is not left open.
TEST_F(OrderPanelTest, TheButtonsLineTheConfirmationAndThePriceSentAreOneNumber) {
  Enter();
  GetOrderEntryOptions().manualOffset = 1;
  GetOrderEntryOptions().autoAdjustPrice = 1;
  auto move = [](int32_t bid, int32_t ask, int32_t last, int32_t upper, int32_t lower) {
    Quote(bid, ask, last);
    MarketTable[0]->RealData[0].upperLimit = upper;
    MarketTable[0]->RealData[0].lowerLimit = lower;
    Hooks().refreshOrderEntryPrice(STKPTR(0, 0, 0), &MarketTable[0]->RealData[0]);
  };
  for (int word = kWordCounter; word <= kWordLower; ++word) {
    for (const bool buy : {true, false}) {
      SCOPED_TRACE(std::string(PriceWordText(word)) + (buy ? " buy" : " sell"));
      panel->PickPriceWord(word);
      move(3500, 3502, 3501, 3700, 3300);
      const std::string before = buy ? BuyLine() : SellLine();
      move(3494, 3496, 3495, 3710, 3290);
      const std::string line = buy ? BuyLine() : SellLine();
      ASSERT_NE(line, before);
      SendMessageA(panel->XPEdit1002->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
      SendMessageA(panel->XPEdit1002->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
      ASSERT_TRUE(panel->XPListBox1012->Visible());
      lib.inserts.clear();
      std::string asked, shownMeanwhile;
      bool listOpen = true;
      auto previous = kwin::SetMessageBoxHandler([&](HWND, const char* text, const char*, UINT) {
        asked = text;
        listOpen = panel->XPListBox1012->Visible();
        move(3488, 3490, 3489, 3720, 3280);  // quotes go on while the box is up
        shownMeanwhile = buy ? BuyLine() : SellLine();
        return IDYES;
      });
      TXPButton* button = buy ? panel->XPButton1032 : panel->XPButton1033;
      ktest::Click(button->Handle(), button->Width() / 2, button->Height() / 2);
      kwin::SetMessageBoxHandler(previous);
      ASSERT_EQ(lib.inserts.size(), 1u);
      const std::string price = line.substr(1);
      EXPECT_NE(asked.find("价格: " + price + "，"), std::string::npos) << asked;
      EXPECT_EQ(OrderPriceText(GetStkInfo(STKPTR(0, 0, 0)), lib.inserts[0].price), price);
      EXPECT_EQ(lib.inserts[0].direction, buy ? '0' : '1');
      EXPECT_EQ(shownMeanwhile, line);
      EXPECT_FALSE(listOpen);
    }
  }
}

// Enter or Space held on 买入 with the keyboard's auto-repeat, in each way X reports it: the first
// press asks and sends; the repeats neither answer a box, nor press the button again, nor type
// into the entry the order gave the focus to. Only a new press sends again.
TEST_F(OrderPanelTest, AKeyHeldOnTheBuyButtonSendsOneOrderAndOnlyANewPressTheNext) {
  Enter();
  for (ktest::Repeats repeats : {ktest::Repeats::kMarkedPairs, ktest::Repeats::kPresses, ktest::Repeats::kStampedPairs})
  for (WORD key : {WORD(VK_RETURN), WORD(VK_SPACE)}) {
    SCOPED_TRACE(testing::Message() << key << " repeated as " << static_cast<int>(repeats));
    lib.inserts.clear();
    boxes.Clear();
    for (int i = 0; i < 24; ++i) boxes.QueueAnswer(IDYES);
    const std::string volume = Text(panel->XPEdit1001), price = Text(panel->XPEdit1002);
    panel->XPButton1032->SetFocus();
    ktest::HoldKey(panel->XPButton1032->Handle(), key, 10, repeats);
    EXPECT_EQ(lib.inserts.size(), 1u);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    // The order hands the focus to the entry: the held key types nothing into it.
    EXPECT_EQ(Text(panel->XPEdit1001), volume);
    EXPECT_EQ(Text(panel->XPEdit1002), price);
    panel->XPButton1032->SetFocus();
    ktest::HoldKey(panel->XPButton1032->Handle(), key, 0);
    EXPECT_EQ(lib.inserts.size(), 2u);
  }
}

TEST_F(OrderPanelTest, PositionsListedByTicketSendTheSelectedTicketInsteadOfTheManualMark) {
  Enter();
  GetOrderEntryOptions().expressOrder = true;
  PositionsByVariety = false;
  std::strcpy(SelectedTicketDate, "20261215");
  std::strcpy(SelectedTicketNo, "T77");
  panel->OrderButtonClick(true);
  ASSERT_EQ(lib.inserts.size(), 1u);
  const std::vector<char>& m = lib.inserts[0].message;
  EXPECT_EQ(std::string(m.data(), 4), std::string(4, '\0'));
  EXPECT_STREQ(m.data() + 4, "20261215");
  EXPECT_STREQ(m.data() + 36, "T77");
  SelectedTicketDate[0] = SelectedTicketNo[0] = 0;
}

TEST_F(OrderPanelTest, APriceOffTheTickOrAZeroQuoteIsRefusedBeforeAnythingIsSent) {
  Enter();
  GetOrderEntryOptions().expressOrder = true;
  panel->XPEdit1002->SetText("3521.5");
  panel->OrderButtonClick(true);
  Quote(3500, 0, 3501);
  panel->XPEdit1002->SetText("对手价");
  panel->OrderButtonClick(true);
  EXPECT_TRUE(lib.inserts.empty());
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].caption, "下单出错");
  EXPECT_EQ(shown[0].text, "下单价格应为 1 的倍数。  ");
  EXPECT_EQ(shown[1].text, "卖一价为 0 ，请手工设定下单价格。");
}

// A close today goes out as a close where the exchange does not tell today's lots apart; a
// warehouse receipt can only be sold to open or bought to close.
TEST_F(OrderPanelTest, TheOffsetSentFollowsTheExchangeAndWarehouseReceiptsRefuseTheWrongSide) {
  struct Case {
    bool told, radiz;
    char hedge;
    bool buy;
    char offset;
    const char* sent;  // direction and offset sent, "" none
    const char* box;   // the refusal shown, "" none
  };
  const Case cases[] = {
      {true, false, '1', true, '3', "03", ""},
      {false, false, '1', false, '3', "11", ""},
      {true, true, '2', true, '0', "", "仓单不能买开仓。"},
      {true, true, '2', false, '1', "", "仓单不能卖平仓或卖平今。"},
      {true, true, '2', false, '0', "10", ""},
      {true, true, '2', true, '1', "01", ""},
  };
  Enter();
  GetOrderEntryOptions().expressOrder = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string() + c.offset + (c.buy ? " buy" : " sell") + (c.radiz ? " radiz" : ""));
    lib.inserts.clear();
    boxes.Clear();
    g_TradeApi.ProcessCloseToday = c.told ? CloseTodayTold : nullptr;
    RadizMode = c.radiz;
    GetTradePanelOptions().HedgeFlagChar = c.hedge;
    EXPECT_EQ(PlaceManualOrder(c.buy, c.offset, 0), c.sent[0] != 0);
    ASSERT_EQ(lib.inserts.size(), c.sent[0] ? 1u : 0u);
    if (!lib.inserts.empty()) {
      EXPECT_EQ(std::string() + lib.inserts[0].direction + lib.inserts[0].offset, c.sent);
    }
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), c.box[0] ? 1u : 0u);
    if (!shown.empty()) {
      EXPECT_EQ(shown[0].caption, "下单出错");
      EXPECT_EQ(shown[0].text, c.box);
    }
  }
  RadizMode = false;
  GetTradePanelOptions().HedgeFlagChar = '1';
  g_TradeApi.ProcessCloseToday = CloseTodayTold;
}

TEST_F(OrderPanelTest, ARefusalForAClosedMarketKeepsTheOrderForTheOpenOnlyWhenItSurelyWasNotPlaced) {
  struct Case {
    int autopending;
    int32_t answer;
    bool kept;
    const char* caption;  // of the one box shown, "" none
  };
  const Case cases[] = {
      {1, 1, true, ""},
      {0, 1, false, "下单出错"},  // asked, and the default answer is no
      {2, 1, false, "错误"},
      // Its fate unknown, the order may stand at the server: only shown, never kept to send again.
      {1, orvo::kOrderStateUnknown, false, "错误"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.autopending);
    GetTradeLists().orders.Clear();
    boxes.Clear();
    Enter();
    GetOrderEntryOptions().expressOrder = true;
    GetOrderEntryOptions().autopending1 = c.autopending;
    lib.answer = c.answer;
    lib.error = "不是交易时间";
    panel->OrderButtonClick(true);
    ASSERT_EQ(GetTradeLists().orders.GetCount(), c.kept ? 1 : 0);
    if (c.kept) {
      const CKorlanOrderField& o = GetTradeLists().orders.GetData()[0];
      EXPECT_EQ(o.status, 'p');
      EXPECT_STREQ(o.statusText, "开盘后自动申报");
      EXPECT_EQ(o.volume, 2);
      EXPECT_DOUBLE_EQ(o.price, 3502);
    }
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), c.caption[0] ? 1u : 0u);
    if (!shown.empty()) { EXPECT_EQ(shown[0].caption, c.caption); }
  }
}

TEST_F(OrderPanelTest, ARefusalGivesTheFocusBackToTheEntryOnlyOnATradingPageWithTheEntryOpen) {
  struct Case {
    int page, collapsed;
    TradeControl focus;  // after the refusal
  };
  const Case cases[] = {
      {kPageTrading, 0, TradeControl::ComboBox1001},
      {15, 0, TradeControl::ComboBox1001},
      {kPageTrading, 1, TradeControl::XPEdit1001},
      {16, 0, TradeControl::XPEdit1001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page * 10 + c.collapsed);
    Enter();
    GetOrderEntryOptions().expressOrder = true;
    GetTradePanelState().page = c.page;
    GetTradePanelState().entryCollapsed = c.collapsed;
    lib.answer = 1;
    lib.error = "资金不足";
    panel->XPEdit1001->SetFocus();
    panel->OrderButtonClick(true);
    EXPECT_EQ(FocusedOrderEntryControl(GetFocus()), c.focus);
  }
  GetTradePanelState().entryCollapsed = 0;
}

// A chosen position or order row fills the quantity of a close with what that row can close.
TEST_F(OrderPanelTest, AChosenPositionOrOrderRowFillsTheCloseQuantityWithWhatItCanClose) {
  auto* orders = new TXPListView(host.get());
  auto* positions = new TXPListView(host.get());
  for (TXPListView* v : {orders, positions}) {
    v->SetViewStyle(vsReport);
    v->SetParent(host.get());
  }
  SetUpTradeListColumns(orders, nullptr, positions);
  SetTradeListViews(orders, nullptr, positions);
  CContractInfo row = GetContractTable()[0];
  row.defCloseVol = 0;
  GetContractTable().Assign({row});
  auto& held = GetTradeLists().positions;
  held.Add(tradepanel_testing::Position('2', 2, 3));  // long, today
  InvestorPosition_Lite older = tradepanel_testing::Position('2', 1, 6);
  older.frozenVolume = 1;
  held.Add(older);
  held.Add(tradepanel_testing::Position('3', 1, 7, "al2602"));
  auto order = [](char direction, char offset, char status, int traded) {
    CKorlanOrderField o = {};
    std::snprintf(o.code, sizeof o.code, "%s", "cu2602");
    o.direction = direction;
    o.offsetFlag = offset;
    o.status = status;
    o.volume = 2;
    o.volumeTraded = traded;
    return o;
  };
  auto& placed = GetTradeLists().orders;
  placed.Add(order('0', '0', '0', 2));  // a filled buy open: the long today closes
  placed.Add(order('0', '0', '3', 0));  // still working
  placed.Add(order('1', '0', '5', 1));  // a partly filled sell open, cancelled: no short held
  placed.Add(order('0', '1', '0', 2));  // a close
  GetTradePanelState().page = kPageTrading;
  XPPushRadioButton1Click();
  const bool cancellableOnly = OrdersCancellableOnly();
  SetOrdersCancellableOnly(false);
  OnOrderRadioClick();
  SetOrdersCancellableOnly(cancellableOnly);
  ASSERT_EQ(orders->Items()->Count(), 4);
  auto choose = [](TXPListView* view, int index) {
    for (int i = 0; i < view->Items()->Count(); ++i) {
      TListItem* item = view->Items()->Item(i);
      item->SetSelected(reinterpret_cast<intptr_t>(item->Data) == index);
    }
  };
  struct Case {
    int reason, index, offsetItem;
    bool clickOrderToClose;
    int quantity;
  };
  const Case cases[] = {
      {3, 0, 1, true, 3}, {3, 1, 1, true, 5}, {3, 2, 1, true, 1},  // another contract's row
      {3, 0, 0, true, 2},                                          // an open: the default volume
      {4, 0, 1, true, 3}, {4, 1, 1, true, 1}, {4, 2, 1, true, 1}, {4, 3, 1, true, 1},
      {4, 0, 1, false, 1},
  };
  Enter();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason * 100 + c.index * 10 + c.offsetItem);
    panel->ComboBox1002->SetItemIndex(c.offsetItem);
    GetTradingParams().ClickOrderToClose = c.clickOrderToClose;
    choose(c.reason == 3 ? positions : orders, c.index);
    panel->SetDefaultOrderVolume(c.reason);
    EXPECT_EQ(Text(panel->XPEdit1001), std::to_string(c.quantity));
  }
  GetTradingParams().ClickOrderToClose = true;
  SetTradeListViews(nullptr, nullptr, nullptr);
}

// The close-today offset takes today's closeable lots in the trade system's own wording too.
TEST_F(OrderPanelTest, TheCloseTodayOffsetTakesTodaysLotsInEveryWording) {
  CContractInfo row = GetContractTable()[0];
  row.defCloseVol = 0;
  GetContractTable().Assign({row});
  auto& held = GetTradeLists().positions;
  held.Add(tradepanel_testing::Position('2', 2, 3));  // today
  held.Add(tradepanel_testing::Position('2', 1, 6));
  Enter();
  for (bool forlink : {false, true}) {
    SCOPED_TRACE(forlink);
    ForlinkMode = forlink;
    panel->FillOffsets();
    std::vector<std::string> items;
    for (int i = 0; i < panel->ComboBox1002->Items()->Count(); ++i)
      items.push_back(panel->ComboBox1002->Items()->Strings(i).c_str());
    const int today = FindOffsetItem(items, MapOffsetWord("转今"));
    ASSERT_GE(today, 0);
    panel->ComboBox1002->SetItemIndex(today);
    panel->SetDefaultOrderVolume(1);
    EXPECT_EQ(Text(panel->XPEdit1001), "3");
  }
  ForlinkMode = false;
  panel->FillOffsets();
}

TEST_F(OrderPanelTest, TheMaximumVolumesAndTheFundsArriveAsResultsAndFillTheLine) {
  Enter();
  GetTradePanelOptions().HedgeFlagChar = '1';
  orvo::TradeApiMaxVolume v = {};
  std::strcpy(v.code, "cu2602");
  v.direction = '0';
  v.offsetFlag = '0';
  v.hedgeFlag = '1';
  v.volume = 12;
  OnTradeEvent(15, lib.Block(&v, sizeof v));
  EXPECT_EQ(Text(panel->Label1005), "可买开:12");
  ASSERT_FALSE(lib.calls.empty());
  EXPECT_EQ(lib.calls.back(), "max cu2602 3500 101");  // the sell side asked at once, at the bid
  v.direction = '1';
  v.volume = 8;
  OnTradeEvent(15, lib.Block(&v, sizeof v));
  EXPECT_EQ(Text(panel->Label1005), "可买开:12 可卖开:8");
  EXPECT_EQ(lib.calls.back(), "funds 20261215 1");

  char funds[64] = {};
  const double available = 1234.5, withdrawable = 1000;
  std::memcpy(funds + 1, &available, 8);  // no report file
  std::memcpy(funds + 9, &withdrawable, 8);
  std::strcpy(funds + 17, "97%");
  OnTradeEvent(10, lib.Block(funds, sizeof funds));
  EXPECT_EQ(Text(panel->Label1005), "可买开:12 可卖开:8 资金: 1234.50");

  // A result for a contract no longer entered clears the line.
  std::strcpy(v.code, "ag2606");
  OnTradeEvent(15, lib.Block(&v, sizeof v));
  EXPECT_EQ(Text(panel->Label1005), "");
  for (const auto& b : lib.blocks) EXPECT_EQ(lib.frees[b.get()], 1);
}

// After a fill the line follows the account: once the filled position was asked for again, the
// one-second tick asks for the openable volumes anew, and their answers end with the funds.
TEST_F(OrderPanelTest, AFillHasTheFundsLineAskedForAgainOnTheTick) {
  const MFrameHooks h = ProductionHooks();
  Enter();
  GetTradePanelState().page = kPageTrading;
  GetTradePanelOptions().HedgeFlagChar = '1';
  PositionRequeryTick = 0;
  OrderEntryFundsDue = false;
  g_TradeApi.QuerySinglePosition = [](const char* code, char, char, int32_t) {
    g_lib->calls.push_back(std::string("position ") + code);
    return 0;
  };
  auto answerVolume = [&](char direction, int volume) {
    orvo::TradeApiMaxVolume v = {};
    std::strcpy(v.code, "cu2602");
    v.direction = direction;
    v.offsetFlag = '0';
    v.hedgeFlag = '1';
    v.volume = volume;
    OnTradeEvent(15, lib.Block(&v, sizeof v));
  };
  auto answerFunds = [&](double available) {
    char funds[64] = {};
    const double withdrawable = available;
    std::memcpy(funds + 1, &available, 8);
    std::memcpy(funds + 9, &withdrawable, 8);
    std::strcpy(funds + 17, "97%");
    OnTradeEvent(10, lib.Block(funds, sizeof funds));
  };
  answerVolume('0', 88);
  answerVolume('1', 88);
  answerFunds(1000000);
  ASSERT_EQ(Text(panel->Label1005), "可买开:88 可卖开:88 资金: 1000000.00");

  orvo::TradeApiTradeBlock t{};
  std::strcpy(t.trade.code, "cu2602");
  std::strcpy(t.trade.orderNo, "1001");
  t.trade.direction = '0';
  t.trade.offsetFlag = '0';
  t.trade.hedgeFlag = '1';
  t.trade.price = 3502;
  t.trade.volume = 1;
  OnTradeEvent(22, lib.Block(&t, sizeof t));
  lib.calls.clear();
  // Ticks 1 and 2 wait for the re-query, tick 3 asks for the position, tick 4 for the volumes.
  for (int tick = 0; tick < 3; ++tick) h.tradeTimer();
  ASSERT_EQ(lib.calls.size(), 1u);
  EXPECT_EQ(lib.calls[0].rfind("position cu2602", 0), 0u) << lib.calls[0];
  h.tradeTimer();
  ASSERT_EQ(lib.calls.size(), 2u);
  EXPECT_EQ(lib.calls[1].rfind("max cu2602", 0), 0u) << lib.calls[1];
  answerVolume('0', 87);
  answerVolume('1', 87);
  answerFunds(988760.5);
  EXPECT_EQ(Text(panel->Label1005), "可买开:87 可卖开:87 资金: 988760.50");
  ASSERT_EQ(lib.calls.size(), 4u);
  EXPECT_EQ(lib.calls[3].rfind("funds ", 0), 0u) << lib.calls[3];
  h.tradeTimer();  // one fill, one refresh
  EXPECT_EQ(lib.calls.size(), 4u);
}


TEST_F(OrderPanelTest, TheAutomaticOffsetClosesTodayThenTheOlderLotsThenOpensAndStopsAtTheFirstFailure) {
  auto position = [](uint8_t date, int volume, int frozen) {
    InvestorPosition_Lite p{};
    std::strcpy(p.code, "cu2602");
    p.direction = '3';  // short: a buy closes it
    p.hedgeFlag = '1';
    p.positionDate = date;
    p.volume = volume;
    p.frozenVolume = frozen;
    return p;
  };
  GetTradeLists().positions.Add(position(2, 5, 2));  // 3 of today's lots free
  GetTradeLists().positions.Add(position(1, 4, 0));
  Enter();
  GetOrderEntryOptions().expressOrder = true;
  panel->XPCheckBox2->SetChecked(true);
  panel->SetQuantity(10);
  panel->OrderButtonClick(true);
  ASSERT_EQ(lib.inserts.size(), 3u);
  std::string sent;
  for (const auto& i : lib.inserts) sent += std::string(1, i.offset) + ":" + std::to_string(i.volume) + " ";
  EXPECT_EQ(sent, "3:3 1:4 0:3 ");

  lib.inserts.clear();
  lib.answer = 1;
  lib.error = "拒绝";
  panel->SetQuantity(10);
  panel->OrderButtonClick(true);
  EXPECT_EQ(lib.inserts.size(), 1u);
}

TEST_F(OrderPanelTest, AChartDoubleClickPressesTheOneEnabledCloseButtonThroughTheConfirmation) {
  Enter();
  Hooks().orderFromChart();  // the entry opens: nothing
  EXPECT_TRUE(boxes.Boxes().empty());
  panel->ComboBox1002->SetItemIndex(1);  // a closing offset
  panel->XPButton1033->SetEnabled(false);
  Hooks().orderFromChart();
  const auto shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, "确认");
  EXPECT_NE(shown[0].text.find("买入"), std::string::npos);
  EXPECT_TRUE(lib.inserts.empty());  // not confirmed, not sent
}

TEST_F(OrderPanelTest, AClickInThePriceOffersTheWordsAndAPickedWordIsKept) {
  Enter();
  SendMessageA(panel->XPEdit1002->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(panel->XPEdit1002->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  ASSERT_TRUE(panel->XPListBox1012->Visible());
  panel->PickPriceWord(kWordLast);
  EXPECT_FALSE(panel->XPListBox1012->Visible());
  EXPECT_EQ(Text(panel->XPEdit1002), "最新价");
  EXPECT_EQ(GetTradePanelState().stdPriceKind, kWordLast);
  EXPECT_EQ(BuyLine(), "^3501");
  EXPECT_EQ(SellLine(), "^3501");
}

TEST_F(OrderPanelTest, ATypedCodeIsConfirmedOnLeavingTheBoxAndAnUnknownOneIsReported) {
  panel->ComboBox1001->SetText("CU2602");  // case ignored
  panel->ComboBox1001Exit(true);
  EXPECT_EQ(OrderInstrument.AsInt(), STKPTR(0, 0, 0).AsInt());
  EXPECT_EQ(BuyLine(), "^3502");
  panel->ComboBox1001->SetText("xx9999");
  panel->ComboBox1001Exit(true);
  EXPECT_FALSE(OrderInstrument.IsValid());
  EXPECT_EQ(Text(panel->Label1005), "指定的商品不存在或不可交易。");
  EXPECT_EQ(BuyLine(), "");
}

// The main form's key stage over the panel that registered itself with the login page.
class OrderPanelKeysTest : public OrderPanelTest {
 protected:
  void SetUp() override {
    OrderPanelTest::SetUp();
    pages = new TPanel(host.get());
    pages->SetParent(host.get());
    pages->SetBounds(0, 0, 10, 10);
    InstallTradeLoginPage(pages, nullptr);
    GetTradePanelState().page = kPageTrading;
    Enter();
  }
  void TearDown() override {
    RemoveTradeLoginPage();
    OrderPanelTest::TearDown();
  }
  void Key(WPARAM vk) {
    MSG m{};
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    Hooks().tradePanelKeys(m, GetFocus());
  }
  TPanel* pages = nullptr;
};

TEST_F(OrderPanelKeysTest, LeftAndRightInThePriceStepOneTickFromEachWord) {
  struct Case {
    const char* word;
    WPARAM key;
    const char* price;
  };
  const Case cases[] = {
      {"对手价", VK_RIGHT, "3502"}, {"对手价", VK_LEFT, "3500"}, {"挂单价", VK_RIGHT, "3502"},
      {"最新价", VK_RIGHT, "3502"}, {"最新价", VK_LEFT, "3500"}, {"涨停价", VK_RIGHT, "3701"},
      {"跌停价", VK_LEFT, "3299"},  {"3600", VK_LEFT, "3599"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    panel->XPEdit1002->SetText(c.word);
    panel->XPEdit1002->SetFocus();
    ASSERT_EQ(Hooks().tradePriceEdit(GetFocus()), 1);
    Key(c.key);
    EXPECT_EQ(Text(panel->XPEdit1002), c.price);
  }
  // The wheel steps the same way.
  Hooks().stepTradePrice(1, +1);
  EXPECT_EQ(Text(panel->XPEdit1002), "3600");
}

TEST_F(OrderPanelKeysTest, EnterWalksTheEntryAndTheArrowsStepTheQuantity) {
  panel->ComboBox1001->SetFocus();
  Key(VK_RETURN);
  EXPECT_EQ(FocusedOrderEntryControl(GetFocus()), TradeControl::ComboBox1002);
  Key(VK_RETURN);
  EXPECT_EQ(FocusedOrderEntryControl(GetFocus()), TradeControl::XPEdit1001);
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  EXPECT_EQ(Text(panel->XPEdit1001), "4");
  Key(VK_RETURN);
  EXPECT_EQ(FocusedOrderEntryControl(GetFocus()), TradeControl::ComboBox1005);
  Key(VK_RETURN);
  EXPECT_EQ(FocusedOrderEntryControl(GetFocus()), TradeControl::XPEdit1002);
  Key(VK_RETURN);
  EXPECT_EQ(FocusedOrderEntryControl(GetFocus()), TradeControl::XPButton1032);
}

// Every login reads the account's order-entry options as the login result arrives and empties
// the entry: a relogin keeps neither the last session's contract and price nor its options.
TEST_F(OrderPanelKeysTest, EachLoginReadsTheAccountsEntryOptionsAndEmptiesTheEntry) {
  auto login = [&] {
    orvo::TradeApiLogin result = {};
    result.state[0] = '0';
    result.state[1] = '1';
    OnTradeEvent(9, lib.Block(&result, sizeof result));
    EXPECT_EQ(GetContractTable().GetCount(), 0);
    GetContractTable().Assign({CopperRow()});  // as the contract query then fills it
  };
  panel->SetPriceText("3490");  // the last session's order
  WriteAccountIni(
      "[Config]\r\nExpressOrder=1\r\n[Script]\r\nManualOffset=2\r\nAutoAdjustPrice=1\r\nUseLastClose=1\r\n"
      "Autopending1=1\r\nDefaultPrice=1\r\nResetToOpen=0\r\nResetToNow=1\r\nResetUI=0\r\n");
  trade_testing::g_shortNameResult = 2;  // a trade system that never keeps a refused order
  login();
  EXPECT_EQ(Text(panel->ComboBox1001), "");
  EXPECT_EQ(Text(panel->XPEdit1002), "");  // no contract, no price
  EXPECT_EQ(Text(panel->XPEdit1001), "1");
  EXPECT_EQ(GetTradePanelState().stdPriceKind, 1);
  EXPECT_FALSE(OrderInstrument.IsValid());
  const OrderEntryOptions& o = GetOrderEntryOptions();
  EXPECT_TRUE(o.expressOrder);
  EXPECT_TRUE(o.useLastClose);
  EXPECT_EQ(o.manualOffset, 2);
  EXPECT_EQ(o.autoAdjustPrice, 1);
  EXPECT_EQ(o.autopending1, 2);
  EXPECT_EQ(o.defaultPrice, 1);
  EXPECT_FALSE(o.resetToOpen);
  EXPECT_TRUE(o.resetToNow);
  EXPECT_FALSE(o.resetUI);
  // The options act: the bid (挂单价) moved by two and one ticks, sent without a question.
  Enter();
  EXPECT_EQ(Text(panel->XPEdit1002), "挂单价");
  boxes.Clear();
  panel->OrderButtonClick(true);
  ASSERT_EQ(lib.inserts.size(), 1u);
  EXPECT_NEAR(lib.inserts[0].price, 3503, 0.001);
  EXPECT_TRUE(boxes.Boxes().empty());

  // The next login, of an account with the defaults.
  WriteAccountIni("[Config]\r\n");
  trade_testing::g_shortNameResult = 1;
  login();
  EXPECT_EQ(Text(panel->ComboBox1001), "");
  EXPECT_EQ(GetTradePanelState().stdPriceKind, 0);
  EXPECT_FALSE(GetOrderEntryOptions().expressOrder);
  EXPECT_EQ(GetOrderEntryOptions().manualOffset, 0);
  Enter();
  EXPECT_EQ(Text(panel->XPEdit1002), "对手价");
  boxes.QueueAnswer(IDYES);
  panel->OrderButtonClick(true);
  ASSERT_EQ(lib.inserts.size(), 2u);
  EXPECT_DOUBLE_EQ(lib.inserts[1].price, 3502);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
}

class KbdPanelTest : public OrderPanelKeysTest {
 protected:
  void SetUp() override {
    OrderPanelKeysTest::SetUp();
    SetOrderEntryMode(1);
    ShowOrderEntryLayout();
    kbd = GetKbdOrderPanel();
    ASSERT_NE(kbd, nullptr);
    OrderInstrument = NoInstrument();
    Enter();
  }
  void TearDown() override {
    SetOrderEntryMode(0);
    OrderPanelKeysTest::TearDown();
  }
  TKbdOrderPanel* kbd = nullptr;
};

TEST_F(KbdPanelTest, TheKeyboardLayoutTakesTheContractAndShowsTheBidAndTheAsk) {
  EXPECT_TRUE(kbd->Panel12->Visible());
  EXPECT_FALSE(panel->Panel1012->Visible());
  EXPECT_EQ(Text(kbd->ComboBox1), "cu2602");
  EXPECT_EQ(Text(kbd->XPEdit1), "2");
  EXPECT_EQ(Text(kbd->XPEdit2), "对手价");
  EXPECT_EQ(Text(kbd->Label20), "3500");
  EXPECT_EQ(Text(kbd->Label36), "3502");
  kbd->XPEdit2->SetText("3490");  // a typed price shows on both
  EXPECT_EQ(Text(kbd->Label20), "3490");
  EXPECT_EQ(Text(kbd->Label36), "3490");
  ktest::Pump(20);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(kbd->Panel12->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/kbd_order_panel.png"));
}

// At the default font every caption of the entry shows whole in its cell: both hedge boxes'
// words beside their buttons, and each contract name in the opened contract lists.
TEST_F(KbdPanelTest, TheEntrysCaptionsFitTheirCellsAtTheDefaultFont) {
  constexpr int kMargins = 6;
  for (TXPComboBox* box : {kbd->ComboBoxHedge, panel->ComboBoxHedge2}) {
    COMBOBOXINFO field{};
    field.cbSize = sizeof field;
    ASSERT_TRUE(GetComboBoxInfo(box->Handle(), &field));
    for (int i = 0; i < box->Items()->Count(); ++i) {
      const AnsiString word = box->Items()->Strings(i);
      SCOPED_TRACE(word.c_str());
      EXPECT_LE(tradepanel_testing::TextWidthOf(box, word.c_str()) + kMargins, field.rcItem.right - field.rcItem.left);
    }
  }
  CContractInfo silver = Row("ag2606", STKPTR(1, 0, 0));
  GetContractTable().Assign({CopperRow(), silver});
  STKINFO* info = GetStkInfo(STKPTR(1, 0, 0));
  ASSERT_NE(info, nullptr);
  std::snprintf(info->name, sizeof info->name, "%s", "沪银2606主力连续");
  BuildContractNameList();
  for (TXPComboBox* box : {kbd->ComboBox1, panel->ComboBox1001}) {
    box->OnDropDown(box);
    ASSERT_EQ(box->Items()->Count(), 2);
    const int dropped = static_cast<int>(SendMessageA(box->Handle(), CB_GETDROPPEDWIDTH, 0, 0));
    for (int i = 0; i < box->Items()->Count(); ++i) {
      const AnsiString name = box->Items()->Strings(i);
      SCOPED_TRACE(name.c_str());
      EXPECT_LE(tradepanel_testing::TextWidthOf(box, name.c_str()) + kMargins, dropped);
    }
  }
}

// A refused price hands the focus to the price edit through the panel's click, which takes its
// tag back: a later click on the panel goes to the contract box again.
TEST_F(KbdPanelTest, ARefusedPriceFocusesThePriceEditAndLeavesThePanelsNextClickAlone) {
  kbd->XPEdit2->SetText("3521.5");
  kbd->XPEdit1->SetFocus();
  EXPECT_FALSE(PlaceManualOrder(true, '0', 0));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "下单价格应为 1 的倍数。  ");
  EXPECT_TRUE(kbd->XPEdit2->Focused());
  EXPECT_EQ(kbd->Panel12->Tag, 0);
  kbd->PanelClick();
  EXPECT_TRUE(kbd->ComboBox1->Focused());
  EXPECT_TRUE(lib.inserts.empty());
}

// The grid keeps its tint while the focus moves between its buttons and loses it outside, as the
// main form's wiring tells after the move.
TEST_F(KbdPanelTest, TheGridTintFollowsTheFocusAndAClickBesideTheButtonsFocusesTheQuery) {
  const MFrameHooks saved = Hooks();
  Hooks() = ProductionHooks();
  const TColor tint = static_cast<TColor>(RGB(252, 222, 139));
  const LPARAM query = reinterpret_cast<LPARAM>(kbd->GridButton[7]);
  kbd->GridButton[1]->SetFocus();
  EXPECT_EQ(kbd->OwnerDrawPanel1->Color(), tint);
  kbd->GridButton[2]->SetFocus();
  Hooks().focusLeft(query, GetFocus());
  EXPECT_EQ(kbd->OwnerDrawPanel1->Color(), tint);
  kbd->XPEdit2->SetFocus();
  Hooks().focusLeft(query, GetFocus());
  EXPECT_EQ(kbd->OwnerDrawPanel1->Color(), clWhite);
  kbd->GridClick();
  EXPECT_EQ(GetFocus(), kbd->GridButton[7]->Handle());
  kbd->GridButton[7]->SetEnabled(false);
  kbd->GridClick();
  EXPECT_EQ(GetFocus(), kbd->GridButton[0]->Handle());
  Hooks() = saved;
}

TEST_F(KbdPanelTest, TheBidOrAskValueBecomesThePriceAndThePadSetsTheQuantity) {
  struct Case {
    const char* shown;
    const char* price;  // after the click
  };
  const Case cases[] = {{"   3500", "3500"}, {"0", "对手价"}, {"", "对手价"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    kbd->SetPriceText("对手价");
    kbd->Label20->SetCaption(c.shown);
    kbd->TakeQuotePrice(kbd->Label20);
    EXPECT_EQ(Text(kbd->XPEdit2), c.price);
  }
  kbd->XPEdit1->OnClick(kbd->XPEdit1);
  ASSERT_TRUE(kbd->Panel24->Visible());
  auto* fifty = dynamic_cast<TXPButton*>(kbd->Panel24->Controls(6));
  ASSERT_NE(fifty, nullptr);
  EXPECT_EQ(Text(fifty), "50");
  fifty->OnClick(fifty);
  EXPECT_EQ(Text(kbd->XPEdit1), "50");
  EXPECT_EQ(kbd->UpDown1->Position(), 50);
  EXPECT_FALSE(kbd->Panel24->Visible());
  kbd->XPEdit1->OnClick(kbd->XPEdit1);
  kbd->XPEdit1->SetText("7");  // typing hides the pad
  EXPECT_FALSE(kbd->Panel24->Visible());
}

// The contract box offers the name groups, then the codes of the group picked; a short code
// typed becomes its contract and a code not in the table clears the entry's contract.
TEST_F(KbdPanelTest, TheContractBoxGoesFromGroupsToTheirCodesAndTakesShortCodes) {
  CContractInfo second = GetContractTable()[0];
  std::snprintf(second.code, sizeof second.code, "%s", "cu2603");
  second.stk = STKPTR(0, 0, 1);
  GetContractTable().Assign({GetContractTable()[0], second});
  ContractNameList group = {};
  std::snprintf(group.name, sizeof group.name, "%s", "沪铜");
  group.first = 0;
  group.last = 1;
  GetTradeLists().contractNames.Clear();
  GetTradeLists().contractNames.Add(group);
  ShortContractName shortName = {};
  std::memcpy(shortName.key, "tt", 2);
  std::snprintf(shortName.code, sizeof shortName.code, "%s", "cu2603");
  GetTradeLists().shortNames.Clear();
  GetTradeLists().shortNames.Add(shortName);

  kbd->ComboBox1->OnDropDown(kbd->ComboBox1);
  ASSERT_EQ(kbd->ComboBox1->Items()->Count(), 1);
  EXPECT_EQ(std::string(kbd->ComboBox1->Items()->Strings(0).c_str()), "沪铜");
  kbd->ComboBox1->SetItemIndex(0);
  kbd->ContractChange();
  ASSERT_EQ(kbd->ComboBox1->Items()->Count(), 2);
  EXPECT_EQ(std::string(kbd->ComboBox1->Items()->Strings(1).c_str()), "cu2603");
  EXPECT_EQ(kbd->ContractTag, 2);

  kbd->ComboBox1->SetText("TT");  // as typed: the change handler runs
  kbd->ContractChange();
  EXPECT_EQ(Text(kbd->ComboBox1), "cu2603");
  EXPECT_EQ(kbd->ContractTag, 0);
  // Confirming another contract empties the quick layout's openable volume, not its funds.
  TQuickOrderPanel* quick = GetQuickOrderPanel();
  ASSERT_NE(quick, nullptr);
  quick->LabelF65->SetCaption("8000.00");
  quick->LabelF66->SetCaption("5");
  kbd->ComboBox1Exit(false);
  EXPECT_EQ(OrderInstrument.AsInt(), STKPTR(0, 0, 1).AsInt());
  EXPECT_EQ(Text(quick->LabelF66), "");
  EXPECT_EQ(Text(quick->LabelF65), "8000.00");
  kbd->ComboBox1->SetText("zz9999");
  kbd->ContractChange();
  EXPECT_FALSE(OrderInstrument.IsValid());
  EXPECT_EQ(Text(kbd->XPEdit1), "1");
  GetTradeLists().contractNames.Clear();
  GetTradeLists().shortNames.Clear();
}

TEST_F(KbdPanelTest, DigitsInTheGridPressTheButtonOfTheirTagAndElsewhereTheyAreTyped) {
  GetOrderEntryOptions().expressOrder = true;
  kbd->GridButton[1]->SetFocus();
  std::string sent;
  for (WPARAM key : {WPARAM('1'), WPARAM('2'), WPARAM(VK_NUMPAD6), WPARAM('4'), WPARAM('5'), WPARAM('3')}) {
    Key(key);
    ASSERT_FALSE(lib.inserts.empty());
    sent += std::string() + lib.inserts.back().direction + lib.inserts.back().offset + " ";
  }
  EXPECT_EQ(sent, "00 13 01 10 03 11 ");
  EXPECT_EQ(lib.inserts[0].volume, 2);
  EXPECT_DOUBLE_EQ(lib.inserts[0].price, 3502);
  kbd->ComboBox1->SetFocus();
  const size_t before = lib.inserts.size();
  Key('1');
  EXPECT_EQ(lib.inserts.size(), before);
}

// A digit held in the grid sends one order, with ExpressOrder at once: the repeats that reach the
// main form's key stage are taken without pressing anything.
TEST_F(KbdPanelTest, ADigitHeldInTheGridSendsOneOrder) {
  GetOrderEntryOptions().expressOrder = true;
  // As the main form's message hook runs the trading panel's keys before the focused window.
  Application->OnMessage = [](MSG& m, bool& handled) {
    if (m.message != WM_KEYDOWN) return;
    Hooks().tradePanelKeys(m, GetFocus());
    handled = m.wParam == 0;
  };
  kbd->GridButton[1]->SetFocus();
  ktest::HoldKey(kbd->GridButton[1]->Handle(), '1', 10);
  EXPECT_EQ(lib.inserts.size(), 1u);
  ktest::HoldKey(kbd->GridButton[1]->Handle(), '1', 0);
  EXPECT_EQ(lib.inserts.size(), 2u);
  Application->OnMessage = nullptr;
}

class OrderEntryWiringTest : public PanelTest {};

// The main form's wiring puts the entry on the logged-in page and the bar on the form, and the
// form's quote path watches the very instrument the entry holds.
TEST_F(OrderEntryWiringTest, TheMainFormWatchesTheEntrysInstrumentAndHoldsItsPanels) {
  WiredMainForm wired;
  TMFrame* form = wired.form;
  TTradeLoginPage* page = GetTradeLoginPage();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(GetStdOrderPanel(), nullptr);
  EXPECT_EQ(GetStdOrderPanel()->Panel1012->Parent(), page->PanelTrading);
  ASSERT_NE(GetQuickDealBar(), nullptr);
  EXPECT_EQ(GetQuickDealBar()->PanelQuickDeal->Parent(), form);
  EXPECT_FALSE(GetQuickDealBar()->PanelQuickDeal->Visible());
  GetContractTable().Assign({Row("cu2602", STKPTR(0, 0, 0))});
  Hooks().setOrderContract(STKPTR(0, 0, 0), false);
  EXPECT_EQ(form->OrderContract.AsInt(), STKPTR(0, 0, 0).AsInt());
  wired.Close();
  EXPECT_EQ(GetStdOrderPanel(), nullptr);  // gone with the form
}

// The login's last step floats the panel when the account says so, and the bar comes with it;
// closing the trading session docks the panel again and takes the bar away.
TEST_F(OrderEntryWiringTest, AFloatingPanelBringsTheQuickDealBarAndClosingDocksItAgain) {
  WiredMainForm wired(1200, 800);
  TMFrame* form = wired.form;
  TQuickDealBar* bar = GetQuickDealBar();
  ASSERT_NE(bar, nullptr);
  WriteAccountIni("");
  form->Panel7->SetHeight(240);  // the docked height floating remembers
  struct Case {
    bool quickDeal;
    const char* floatPos;  // as the account file holds it
    TRect place;           // of the floating panel
  };
  const int h = form->Splitter2->MinSize + 51;
  const int cw = form->ClientWidth(), ch = form->ClientHeight();
  const TRect centred((cw - 800) / 2, (ch - h) / 2, (cw - 800) / 2 + 800, (ch - h) / 2 + h);
  const Case cases[] = {
      {true, nullptr, centred},
      {false, "100,50,600,300", TRect(100, 50, 700, 350)},
      {true, "10,10,100,100", centred},  // too small: the default place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floatPos ? c.floatPos : "none");
    if (c.floatPos) WritePrivateProfileStringA("UI", "FloatPos", c.floatPos, InvestorFile("Consign.ini").c_str());
    GetTradingParams().FloatUI = false;
    GetTradingParams().QuickDeal = c.quickDeal;
    GetAutoOrderPanel().FloatPanel();
    EXPECT_TRUE(GetTradingParams().FloatUI);
    // The main form's close and idle rules see the floating panel while it is logged in.
    const int page = GetTradePanelState().page;
    EXPECT_FALSE(Hooks().tradePanelFloatsLoggedIn());
    GetTradePanelState().page = kPageTrading;
    EXPECT_TRUE(Hooks().tradePanelFloatsLoggedIn());
    EXPECT_EQ(Hooks().tradePanelPageId(), kPageTrading);
    GetTradePanelState().page = page;
    EXPECT_NE(form->Panel7->Align(), alBottom);
    EXPECT_FALSE(form->Splitter2->Visible());
    const TRect r = form->Panel7->BoundsRect();
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({c.place.left, c.place.top, c.place.right, c.place.bottom}));
    EXPECT_EQ(bar->PanelQuickDeal->Visible(), c.quickDeal);

    OnTradeCloseClick(false);
    EXPECT_FALSE(Hooks().tradePanelFloatsLoggedIn());
    EXPECT_EQ(form->Panel7->Align(), alBottom);
    EXPECT_EQ(form->Panel7->Height(), 240);
    EXPECT_FALSE(bar->PanelQuickDeal->Visible());
    char pos[64] = {};
    GetPrivateProfileStringA("UI", "FloatPos", "", pos, sizeof pos, InvestorFile("Consign.ini").c_str());
    char expected[64];
    std::snprintf(expected, sizeof expected, "%i,%i,%i,%i", c.place.left, c.place.top, c.place.Width(),
                  c.place.Height());
    EXPECT_STREQ(pos, expected);
  }
}

}  // namespace
