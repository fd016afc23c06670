// The quick layout of the order entry on the trading page: its boxes from the shortcut store,
// the keys of the main form walking it, its price, the checks an order passes before the trade
// library gets it and the arguments it gets, the openable-volume query, the one-key pad and the
// lock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_up_down.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/view_attr.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/trade_key_panel.h"
#include "client/tradepanel/trade_queries.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/time.h"
#include "tradelib/trade_api.h"

namespace {

using tradepanel_testing::PanelTest;
using tradepanel_testing::WiredMainForm;

// The trade library as the panel calls it.
struct QuickLibrary {
  struct Insert {
    std::string code, exchange;
    double price;
    int volume;
    char direction, offset, hedge, priceType;
    bool orderNoBuffer;
  };
  std::vector<Insert> inserts;
  std::vector<std::string> queries;
  int32_t answer = 0;
  int32_t queryAnswer = 0;
};
QuickLibrary* g_lib = nullptr;

int32_t Insert(const char* code, const char* exchange, double price, int32_t volume, char direction, char offset,
               char hedge, char priceType, char* orderNo, char* message) {
  g_lib->inserts.push_back({code, exchange, price, volume, direction, offset, hedge, priceType, orderNo != nullptr});
  if (g_lib->answer != 0) std::strcpy(message, "资金不足");
  return g_lib->answer;
}
int32_t MaxVolume(const char* code, const char*, double price, char direction, char offset, char hedge) {
  char text[96];
  std::snprintf(text, sizeof text, "max %s %.0f %c%c%c", code, price, direction, offset, hedge);
  g_lib->queries.push_back(text);
  return g_lib->queryAnswer;
}
int32_t Funds(const char*, int32_t) {
  g_lib->queries.push_back("funds");
  return 0;
}
void Free(void*) {}
int32_t Version() { return 28; }

class QuickPanelTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    g_lib = &lib;
    g_TradeApi.OrderInsert = Insert;
    g_TradeApi.QueryMaxOrderVolume = MaxVolume;
    g_TradeApi.QueryTradingAccount = Funds;
    g_TradeApi.TraderDllFree = Free;
    g_TradeApi.GetTraderDllVersion = Version;
    Application->Initialize();
    ASSERT_TRUE(tree.WriteFile(InvestorRel("keep"), ""));
    LoadOptionShortcuts();  // the defaults, written
    host = std::make_unique<TForm>(nullptr);
    host->SetBorderStyle(bsNone);
    host->SetBounds(0, 0, 980, 22 + 86);
    host->SetColor(clWhite);
    pages = new TPanel(host.get());
    pages->SetParent(host.get());
    pages->SetBounds(0, 0, 10, 10);
    InstallTradeLoginPage(pages, nullptr);
    InstallOrderEntry(host.get());
    quick = GetQuickOrderPanel();
    ASSERT_NE(quick, nullptr);
    CContractInfo row = CopperRow();
    CContractInfo silver = Row("ag2606", STKPTR(1, 0, 0));
    std::memcpy(silver.exchange, "SHFE", 4);
    silver.priceTick = 0;  // a contract whose tick the server left out
    silver.defVol = 1;
    GetContractTable().Assign({row, silver});
    Quote(0, 3500, 3502, 3501);
    Quote(1, 5000, 5002, 5001);
    GetOrderEntryOptions() = OrderEntryOptions();
    GetTradePanelOptions().HedgeFlagChar = '1';
    OrderInstrument = NoInstrument();
    LastVolumeQueryTick = 0;
    LastVolumeQueryCode[0] = 0;
    SetOrderEntryMode(kEntryQuick);
    GetTradePanelState().page = kPageTrading;
    ShowOrderEntryLayout();
    LoadQuickPanelSettings();
    host->Show();
  }
  void TearDown() override {
    RemoveTradeLoginPage();
    RemoveOrderEntry();
    host.reset();
    SetOrderEntryMode(0);
    OrderInstrument = NoInstrument();
    g_lib = nullptr;
    PanelTest::TearDown();
  }
  static void Quote(int market, int32_t bid, int32_t ask, int32_t last) {
    REALDATA& q = MarketTable[market]->RealData[0];
    q = REALDATA{};
    q.bid[0].price = bid;
    q.ask[0].price = ask;
    q.last = last;
    q.prevClose = 3490;
  }
  // The contract typed and the box left for the price edit.
  void Type(const char* code) {
    quick->XPComboBoxF1->SetText(code);
    quick->XPComboBoxF1Exit(true, quick->XPPriceEditF7->Handle());
  }
  void Key(WPARAM vk) {
    MSG m{};
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    Hooks().tradePanelKeys(m, GetFocus());
  }
  static std::string Text(TControl* c) { return c->Text().c_str(); }
  static std::vector<std::string> Items(TXPComboBox* box) {
    std::vector<std::string> items;
    for (int i = 0; i < box->Items()->Count(); ++i) items.push_back(box->Items()->Strings(i).c_str());
    return items;
  }

  QuickLibrary lib;
  std::unique_ptr<TForm> host;
  TPanel* pages = nullptr;
  TQuickOrderPanel* quick = nullptr;
};

TEST_F(QuickPanelTest, TheBoxesAndThePadTakeTheirKeysFromTheShortcutStore) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Items(quick->XPComboBoxF9), V({"1.买入", "3.卖出"}));
  EXPECT_EQ(Items(quick->XPComboBoxF10), V({"1.订立", "2.转今", "3.转让"}));
  EXPECT_EQ(quick->XPComboBoxF9->ItemIndex(), 0);
  EXPECT_EQ(quick->XPComboBoxF10->ItemIndex(), 0);
  EXPECT_EQ(std::string(quick->LabelF57->Caption().c_str()) + quick->LabelF58->Caption().c_str() +
                quick->LabelF60->Caption().c_str() + quick->LabelF59->Caption().c_str(),
            "1234");
  // A key of 0 gives the bare word; the login's load puts both boxes back on their first item.
  SetOptionShortcut(kShortcutSell, 0, 1);
  SetOptionShortcut(kShortcutCloseToday, 'T', 2);
  SetOptionShortcut(kShortcutBuyAtAsk, 'Q', 4);
  quick->XPComboBoxF9->SetItemIndex(1);
  quick->XPComboBoxF10->SetItemIndex(2);
  LoadQuickPanelSettings();
  EXPECT_EQ(Items(quick->XPComboBoxF9), V({"1.买入", "卖出"}));
  EXPECT_EQ(Items(quick->XPComboBoxF10), V({"1.订立", "T.转今", "3.转让"}));
  EXPECT_EQ(quick->XPComboBoxF9->ItemIndex(), 0);
  EXPECT_EQ(quick->XPComboBoxF10->ItemIndex(), 0);
  EXPECT_EQ(Text(quick->XPEditF20), "4");
  EXPECT_STREQ(quick->LabelF57->Caption().c_str(), "Q");
}

TEST_F(QuickPanelTest, TheRowTicksAreStoredForBothKeysOfTheRowAtOnce) {
  quick->StepNumber(quick->XPUpDownF14, +1);
  quick->StepNumber(quick->XPUpDownF14, +1);
  quick->XPEditF21->SetText("5");  // typed
  LoadOptionShortcuts();           // what the file holds
  int five = 0, seven = 0, six = 0, eight = 0;
  char key = 0;
  GetOptionShortcut(kShortcutBuyAtAsk, &key, &five);
  EXPECT_EQ(key, '1');  // keys kept
  GetOptionShortcut(kShortcutSellAtBid, &key, &seven);
  EXPECT_EQ(key, '3');
  GetOptionShortcut(kShortcutBuyAtBid, nullptr, &six);
  GetOptionShortcut(kShortcutSellAtAsk, nullptr, &eight);
  EXPECT_EQ(std::vector<int>({five, seven, six, eight}), std::vector<int>({2, 2, 5, 5}));
  quick->LabelF83->OnDblClick(quick->LabelF83);
  LoadOptionShortcuts();
  GetOptionShortcut(kShortcutBuyAtAsk, nullptr, &five);
  GetOptionShortcut(kShortcutSellAtBid, nullptr, &seven);
  EXPECT_EQ(five + seven, 0);
  EXPECT_EQ(Text(quick->XPEditF20), "0");
  // The quantity never goes below 1.
  quick->SetQuantity(1);
  quick->StepNumber(quick->XPUpDownF13, -1);
  EXPECT_EQ(Text(quick->XPEditF19), "1");
  quick->StepNumber(quick->XPUpDownF13, +1);
  EXPECT_EQ(Text(quick->XPEditF19), "2");
}

TEST_F(QuickPanelTest, ThePriceIsTheCounterpartysOfTheDirectionAndStepsByTheTick) {
  Type("CU2602");  // any case
  EXPECT_EQ(OrderInstrument.AsInt(), STKPTR(0, 0, 0).AsInt());
  EXPECT_EQ(Text(quick->XPEditF19), "2");  // the contract's default volume
  EXPECT_EQ(Text(quick->XPPriceEditF7), "3502");
  quick->XPComboBoxF9->SetItemIndex(1);
  quick->DirectionChange();
  EXPECT_EQ(Text(quick->XPPriceEditF7), "3500");
  // The quotes keep a typed price unless the account has the price follow them.
  Quote(0, 3503, 3505, 3504);
  quick->SetPriceText("3490");
  Hooks().refreshOrderEntryPrice(STKPTR(0, 0, 0), &MarketTable[0]->RealData[0]);
  EXPECT_EQ(Text(quick->XPPriceEditF7), "3490");
  GetTradingParams().RefreshPrice = true;
  Hooks().refreshOrderEntryPrice(STKPTR(1, 0, 0), nullptr);  // another instrument: unchanged
  EXPECT_EQ(Text(quick->XPPriceEditF7), "3490");
  Hooks().refreshOrderEntryPrice(STKPTR(0, 0, 0), &MarketTable[0]->RealData[0]);
  EXPECT_EQ(Text(quick->XPPriceEditF7), "3503");
  GetTradingParams().RefreshPrice = false;

  struct Case {
    const char* typed;
    int32_t last;
    int delta;
    const char* shown;
  };
  const Case cases[] = {
      {"3600", 3504, +1, "3601"}, {"3600", 3504, -1, "3599"}, {"", 3504, +1, "3505"},
      {"", 3504, -1, "3503"},     {"", 0, +1, "0"},           {"1", 3504, -1, "1"},  // never below one tick
      {"3600.6", 3504, +1, "3601"}, {"3600.6", 3504, -1, "3599"},  // from the typed price, not its rounding
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.delta));
    MarketTable[0]->RealData[0].last = c.last;
    quick->SetPriceText(c.typed);
    quick->StepPrice(c.delta);
    EXPECT_EQ(Text(quick->XPPriceEditF7), c.shown);
  }
  // A contract without a tick does not step; an unknown code leaves no instrument.
  Type("ag2606");
  quick->SetPriceText("5000");
  quick->StepPrice(+1);
  EXPECT_EQ(Text(quick->XPPriceEditF7), "5000");
  Type("zz9999");
  EXPECT_FALSE(OrderInstrument.IsValid());
  EXPECT_EQ(Text(quick->XPPriceEditF7), "");
  quick->StepPrice(+1);
  EXPECT_EQ(Text(quick->XPPriceEditF7), "");
}

// A contract handed over from another view selects its row of the box, resets direction,
// offset and price and refreshes the price; an unknown one leaves no row and no instrument.
TEST_F(QuickPanelTest, AContractFromAnotherViewSelectsItsRowAndRefreshesThePrice) {
  quick->XPComboBoxF1->Items()->Clear();
  for (const char* code : {"cu2602", "ag2606"}) quick->XPComboBoxF1->Items()->Add(code);
  quick->XPComboBoxF9->SetItemIndex(1);
  quick->SetPriceText("3490");
  GetTradingParams().RefreshPrice = true;
  Hooks().setOrderContract(STKPTR(1, 0, 0), false);
  EXPECT_EQ(OrderInstrument.AsInt(), STKPTR(1, 0, 0).AsInt());
  EXPECT_EQ(quick->XPComboBoxF1->ItemIndex(), 1);
  EXPECT_EQ(Text(quick->XPComboBoxF1), "ag2606");
  EXPECT_EQ(Text(quick->XPEditF19), "1");
  EXPECT_EQ(quick->XPComboBoxF9->ItemIndex(), 0);
  EXPECT_EQ(Text(quick->XPPriceEditF7), "5002");
  Hooks().setOrderContract(STKPTR(2, 0, 0), false);
  EXPECT_FALSE(OrderInstrument.IsValid());
  EXPECT_EQ(quick->XPComboBoxF1->ItemIndex(), -1);
  EXPECT_EQ(Text(quick->XPEditF19), "1");
  EXPECT_EQ(Text(quick->XPPriceEditF7), "");
  GetTradingParams().RefreshPrice = false;
}

TEST_F(QuickPanelTest, AnOrderGoesToTheLibraryWithTheRowsDirectionOffsetAndHedge) {
  Type("cu2602");
  struct Case {
    int direction, offset;
    const char* sent;  // direction, offset, hedge, price type
  };
  const Case cases[] = {{0, 0, "0012"}, {1, 0, "1012"}, {0, 1, "0312"}, {1, 2, "1112"}};
  GetTradePanelOptions().HedgeFlagChar = '1';
  GetOrderEntryOptions().resetToOpen = false;
  for (const Case& c : cases) {
    quick->XPComboBoxF9->SetItemIndex(c.direction);
    quick->XPComboBoxF10->SetItemIndex(c.offset);
    quick->SetPriceText("3510");
    quick->SetQuantity(3);
    quick->SendClick();
    ASSERT_FALSE(lib.inserts.empty());
    const QuickLibrary::Insert& i = lib.inserts.back();
    EXPECT_EQ(std::string() + i.direction + i.offset + i.hedge + i.priceType, c.sent);
    EXPECT_EQ(i.code, "cu2602");
    EXPECT_EQ(i.exchange, "SHFE");
    EXPECT_DOUBLE_EQ(i.price, 3510);
    EXPECT_EQ(i.volume, 3);
    EXPECT_FALSE(i.orderNoBuffer);
  }
  EXPECT_TRUE(boxes.Boxes().empty());  // no confirmation on this layout

  // A refusal shows the library's text; the resets run in any case.
  lib.answer = 7;
  GetOrderEntryOptions().resetToOpen = true;
  GetOrderEntryOptions().resetToNow = true;
  quick->XPComboBoxF9->SetItemIndex(1);
  quick->XPComboBoxF10->SetItemIndex(2);
  quick->SendClick();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "下单出错");
  EXPECT_EQ(boxes.Boxes()[0].text, "资金不足");
  EXPECT_EQ(quick->XPComboBoxF10->ItemIndex(), 0);
  EXPECT_EQ(Text(quick->XPPriceEditF7), "3500");  // a sell's bid
  GetOrderEntryOptions().defaultPrice = 1;
  quick->SendClick();
  EXPECT_EQ(Text(quick->XPPriceEditF7), "3502");  // the other side with DefaultPrice
}

TEST_F(QuickPanelTest, APriceOffTheTickZeroOrEmptyIsRefusedAsTheManualEntryRefusesIt) {
  Type("cu2602");
  struct Case {
    const char* contract;
    const char* price;
    const char* message;
  };
  const Case cases[] = {
      {"cu2602", "3521.5", "下单价格应为 1 的倍数。  "},
      {"cu2602", "0", "请填入正确的下单价格。  "},
      {"cu2602", "", "请填入正确的下单价格。  "},
      {"ag2606", "5000", "下单价格应为 0 的倍数。  "},  // no tick to check against
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.contract) + " " + c.price);
    boxes.Clear();
    quick->SetContractText(c.contract);
    quick->SetPriceText(c.price);
    quick->SendClick();
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "下单出错");
    EXPECT_EQ(boxes.Boxes()[0].text, c.message);
  }
  EXPECT_TRUE(lib.inserts.empty());
  // A code that is not a contract does nothing.
  boxes.Clear();
  quick->SetContractText("zz9999");
  quick->SetPriceText("3500");
  quick->SendClick();
  EXPECT_TRUE(boxes.Boxes().empty());
  EXPECT_TRUE(lib.inserts.empty());
}

TEST_F(QuickPanelTest, TheOpenableVolumeIsAskedNoOftenerThanTheIntervalAndItsAnswerFillsTheRow) {
  kwin::testing::TestClock clock(SYSTEMTIME{2026, 12, 3, 16, 9, 0, 0, 0}, 480);
  GetTradePanelState().queryIntervalMs = 3000;
  Type("cu2602");  // leaving the box asks without a box of its own
  ASSERT_EQ(lib.queries.size(), 1u);
  EXPECT_EQ(lib.queries[0], "max cu2602 3502 101");
  quick->XPPriceEditF7->SetFocus();
  quick->QueryOpenable(true);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "两次查询之间应间隔 3 秒。");
  // The focus returns of the trading panel leave the quick layout alone.
  EXPECT_TRUE(quick->XPPriceEditF7->Focused());
  EXPECT_EQ(lib.queries.size(), 1u);
  // The same contract typed in capitals is held back too.
  quick->SetContractText("CU2602");
  quick->QueryOpenable(true);
  EXPECT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(lib.queries.size(), 1u);
  quick->SetContractText("cu2602");
  clock.Advance(3000);
  quick->SetPriceText("3400");
  quick->QueryOpenable(true);
  ASSERT_EQ(lib.queries.size(), 2u);
  EXPECT_EQ(lib.queries[1], "max cu2602 3400 101");

  // The answer: the volume, then the funds asked for and shown.
  orvo::TradeApiMaxVolume v{};
  std::snprintf(v.code, sizeof v.code, "cu2602");
  v.direction = '1';
  v.offsetFlag = '0';
  v.hedgeFlag = '1';
  v.volume = 12;
  alignas(8) char block[orvo::kResultBlockSize] = {};
  std::memcpy(block, &v, sizeof v);
  OnTradeEvent(15, reinterpret_cast<LPARAM>(block));
  EXPECT_STREQ(quick->LabelF66->Caption().c_str(), "12");
  EXPECT_EQ(lib.queries.back(), "funds");
  alignas(8) char funds[orvo::kResultBlockSize] = {};
  const double available = 1234.5;
  std::memcpy(funds + 1, &available, sizeof available);  // an empty report path first
  OnTradeEvent(10, reinterpret_cast<LPARAM>(funds));
  EXPECT_STREQ(quick->LabelF65->Caption().c_str(), "1234.50");

  // Closing offsets ask nothing; a refused query says its number.
  quick->XPComboBoxF10->SetItemIndex(2);
  clock.Advance(3000);
  quick->QueryOpenable(true);
  EXPECT_EQ(lib.queries.size(), 3u);
  quick->XPComboBoxF10->SetItemIndex(0);
  lib.queryAnswer = -3;
  boxes.Clear();
  quick->QueryOpenable(true);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "查询可开数量失败 (-3) ");
}

TEST_F(QuickPanelTest, TheMainFormsKeysWalkTheRowAndStepQuantityAndPrice) {
  Type("cu2602");
  struct Case {
    TradeControl from;
    WPARAM key;
    TradeControl to;
  };
  using C = TradeControl;
  const Case cases[] = {
      {C::XPComboBoxF1, VK_RETURN, C::XPComboBoxF9}, {C::XPComboBoxF9, VK_RETURN, C::XPComboBoxF10},
      {C::XPComboBoxF10, VK_RIGHT, C::XPPriceEditF7}, {C::XPPriceEditF7, VK_RETURN, C::XPEditF19},
      {C::XPEditF19, VK_RIGHT, C::XPButtonF53},      {C::XPButtonF53, VK_RIGHT, C::XPButtonF54},
      {C::XPButtonF54, VK_LEFT, C::XPButtonF53},      {C::XPButtonF53, VK_LEFT, C::XPEditF19},
      {C::XPEditF19, VK_LEFT, C::XPPriceEditF7},      {C::XPComboBoxF9, VK_LEFT, C::XPComboBoxF1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(TradeControlName(c.from)) + " " + std::to_string(c.key));
    OrderEntryControl(c.from)->SetFocus();
    Key(c.key);
    EXPECT_EQ(FocusedOrderEntryControl(GetFocus()), c.to);
  }
  // Up and Down: the quantity within 0 and 100, the price by a tick.
  quick->SetQuantity(99);
  quick->XPEditF19->SetFocus();
  Key(VK_UP);
  Key(VK_UP);
  EXPECT_EQ(Text(quick->XPEditF19), "100");
  quick->SetPriceText("3500");
  quick->XPPriceEditF7->SetFocus();
  Key(VK_DOWN);
  EXPECT_EQ(Text(quick->XPPriceEditF7), "3499");
  // With the quote keys blocked, a letter typed outside the trading panel is dropped.
  quick->XPCheckBoxF4->SetChecked(true);
  host->SetFocus();
  SetFocus(nullptr);
  MSG m{};
  m.message = WM_KEYDOWN;
  m.wParam = 'A';
  Hooks().tradePanelKeys(m, nullptr);
  EXPECT_EQ(m.wParam, 0u);
}

TEST_F(QuickPanelTest, OneKeyModeTakesTheActivePanesContractAndShowsThePad) {
  TMultiViewChild pane;
  pane.ViewType = kViewKLine;
  pane.Attr.stk = STKPTR(0, 0, 0);
  const auto saved = Hooks().activePane;
  Hooks().activePane = [&pane] { return &pane; };
  quick->XPCheckBoxF5->SetChecked(true);
  EXPECT_TRUE(quick->XPCheckBoxF4->Checked());
  EXPECT_FALSE(quick->XPCheckBoxF4->Enabled());
  EXPECT_FALSE(quick->XPComboBoxF1->Enabled());
  EXPECT_FALSE(quick->XPButtonF53->Visible());
  EXPECT_TRUE(quick->PanelF25->Visible());
  EXPECT_EQ(Text(quick->XPComboBoxF1), "cu2602");
  EXPECT_EQ(Text(quick->XPPriceEditF7), "3502");
  EXPECT_EQ(Text(quick->XPEditF19), "2");
  EXPECT_EQ(quick->PanelF22->Height(), quick->PanelHeight());
  ktest::Pump(20);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(quick->PanelF22->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/quick_order_panel_one_key.png"));
  // Off again: the row comes back whole; with DefaultPrice the bid is taken.
  quick->XPCheckBoxF5->SetChecked(false);
  EXPECT_TRUE(quick->XPButtonF53->Visible());
  EXPECT_TRUE(quick->XPComboBoxF1->Enabled());
  EXPECT_TRUE(quick->XPPriceEditF7->Enabled());  // a price can be typed again
  EXPECT_TRUE(quick->XPEditF20->Enabled());
  EXPECT_FALSE(quick->PanelF25->Visible());
  EXPECT_EQ(quick->PanelF24->Width(), 681);
  GetOrderEntryOptions().defaultPrice = 1;
  quick->XPCheckBoxF5->SetChecked(true);
  EXPECT_EQ(Text(quick->XPPriceEditF7), "3500");
  quick->XPCheckBoxF5->SetChecked(false);
  // A pane showing no contract of the table empties the box.
  pane.Attr.stk = STKPTR(2, 0, 0);
  quick->XPCheckBoxF5->SetChecked(true);
  EXPECT_EQ(Text(quick->XPComboBoxF1), "");
  quick->XPCheckBoxF5->SetChecked(false);
  Hooks().activePane = saved;
}

TEST_F(QuickPanelTest, TheQuickLayoutAsTheTraderSeesIt) {
  GetTradingParams().OrderColor = 1;
  LoadQuickPanelSettings();
  Type("cu2602");
  ktest::Pump(20);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(quick->PanelF22->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/quick_order_panel.png"));
  GetTradingParams().OrderColor = 0;
}

TEST_F(QuickPanelTest, TheLockButtonLocksThePanelOnTheLoginPage) {
  TTradeLoginPage* page = GetTradeLoginPage();
  page->XPEdit5->SetText("secret");
  page->XPEdit5->SetEnabled(false);
  quick->LockClick();
  EXPECT_TRUE(GetTradePanelState().tradingLocked);
  EXPECT_EQ(GetTradePanelState().page, kPageLogin);
  EXPECT_EQ(Text(page->XPEdit5), "");
  EXPECT_TRUE(page->XPEdit5->Enabled());
  EXPECT_FALSE(page->XPEditSK1->Visible());
  EXPECT_FALSE(quick->PanelF22->Visible());
  // The login page shows the lock: the unlock button and the password alone.
  EXPECT_STREQ(page->XPButton5->Caption().c_str(), "解锁");
  EXPECT_TRUE(page->XPButton5->Enabled());
  EXPECT_FALSE(page->XPComboBox1->Enabled());
  EXPECT_STREQ(page->Label10->Caption().c_str(), "");
  // Unlocked again by hand, so the login page is hidden when the fixture goes.
  GetTradePanelState().tradingLocked = false;
  GetTradePanelState().page = kPageTrading;
  page->LayOut();
}

class QuickPanelWiringTest : public PanelTest {};

// The main form's wiring puts the quick layout at the top of the trading page; the lists move
// below it in the quick mode.
TEST_F(QuickPanelWiringTest, TheQuickLayoutTakesTheTopOfTheTradingPageInItsMode) {
  WiredMainForm wired(1200, 800);
  TTradeLoginPage* page = GetTradeLoginPage();
  ASSERT_NE(page, nullptr);
  TQuickOrderPanel* q = GetQuickOrderPanel();
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->PanelF22->Parent(), page->PanelTrading);
  GetContractTable().Assign({Row("cu2602", STKPTR(0, 0, 0))});
  SetOrderEntryMode(kEntryQuick);
  GetTradePanelState().page = kPageTrading;
  page->LayOut();
  EXPECT_TRUE(q->PanelF22->Visible());
  EXPECT_FALSE(GetStdOrderPanel()->Panel1012->Visible());
  EXPECT_EQ(Hooks().orderEntryLayout(), kEntryQuick);
  // The list area right under the quick layout, across the same width.
  TradePanelParts* parts = GetTradePanelParts();
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(parts->Panel4->Top(), q->PanelF22->Top() + q->PanelHeight());
  EXPECT_EQ(parts->Panel4->Width(), q->PanelF22->Width());
  EXPECT_FALSE(parts->XPButton48->Visible());
  SetOrderEntryMode(0);
  page->LayOut();
  EXPECT_FALSE(q->PanelF22->Visible());
  // The standard entry at the left, the collapse button, then the lists.
  EXPECT_TRUE(GetStdOrderPanel()->Panel1012->Visible());
  EXPECT_EQ(parts->Panel4->Left(), parts->XPButton48->Left() + parts->XPButton48->Width() + 1);
  wired.Close();
  EXPECT_EQ(GetQuickOrderPanel(), nullptr);  // gone with the form
}

}  // namespace
