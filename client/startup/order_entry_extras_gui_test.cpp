// The order entry's remaining rules, reached as the main form reaches them: the tick's position
// re-query, the charts' marks, closing every position, the caption bar, the keyboard layout's
// contract box, hedge boxes, price exit and bottom-row keys, the results it shows, the quick-deal
// bar in the keyboard layout, the condition-order button's refusals, and the focus return off
// the trading pages.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_push_radio_button.h"
#include "client/controls/xp_tree_view.h"
#include "client/startup/production_hooks.h"
#include "client/tradepanel/trade_key_panel.h"
#include "client/net/user_rights.h"
#include "client/formula/chart_marks.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/funds_result_views.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_entry_extras.h"
#include "client/tradepanel/order_entry_timer.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/order_cancel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/window_lists.h"
#include "tradelib/trade_api.h"

namespace {

using tradepanel_testing::Order;
using tradepanel_testing::PanelTest;
using tradepanel_testing::Position;

// What the panel asks of the trade library, as text, and the blocks it gives back.
using Library = tradepanel_testing::FakeLibrary;
Library* g_lib = nullptr;

int32_t SinglePosition(const char* code, char direction, char hedge, int32_t wait) {
  g_lib->calls.push_back(std::string("position ") + code + " " + direction + hedge + " " + std::to_string(wait));
  return 0;
}
int32_t Insert(const char* code, const char*, double, int32_t volume, char direction, char offset, char, char,
               char* orderNo, char*) {
  g_lib->calls.push_back(std::string("insert ") + code + " " + direction + offset + " " + std::to_string(volume));
  std::strcpy(orderNo, "77");
  return 0;
}

class OrderEntryExtrasTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    g_lib = &lib;
    g_TradeApi.QuerySinglePosition = SinglePosition;
    g_TradeApi.QueryMaxOrderVolume = Library::MaxVolume;
    g_TradeApi.QueryTradingAccount = Library::Funds;
    g_TradeApi.OrderInsert = Insert;
    g_TradeApi.TraderDllFree = Library::Free;
    g_TradeApi.GetTraderDllVersion = Library::Version;
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBounds(0, 0, 700, 260);
    pages = new TPanel(host.get());
    pages->SetParent(host.get());
    pages->SetAlign(alBottom);
    pages->SetHeight(240);
    InstallTradeLoginPage(pages, nullptr);
    page = GetTradeLoginPage();
    ASSERT_NE(page, nullptr);
    InstallOrderEntry(page->PanelTrading);
    InstallQuickDealBar(host.get());
    panel = GetStdOrderPanel();
    kbd = GetKbdOrderPanel();
    ASSERT_TRUE(panel && kbd);
    CContractInfo row = CopperRow();
    row.volumeMultiple = 5;
    row.defCloseVol = 1;
    CContractInfo index = row;
    std::snprintf(index.code, sizeof index.code, "%s", "IF2603");
    index.stk = STKPTR(0, 0, 1);
    GetContractTable().Assign({row, index});
    REALDATA& q = MarketTable[0]->RealData[0];
    q = REALDATA{};
    q.bid[0].price = 3500;
    q.ask[0].price = 3502;
    q.last = 3501;
    MarketTable[0]->RealData[1] = q;
    GetOrderEntryOptions() = OrderEntryOptions();
    GetTradePanelOptions().HedgeFlagChar = '1';
    OrderInstrument = NoInstrument();
    GetTradePanelState().page = kPageTrading;
    page->LayOut();
    host->Show();
  }
  void TearDown() override {
    GetFundsResultViews() = FundsResultViews();
    OrderCancelAllClick = [] { OnOrderCancelAllClick(); };
    RemoveQuickDealBar();
    RemoveTradeLoginPage();
    host.reset();
    OrderInstrument = NoInstrument();
    PositionRequeryTick = 0;
    GetOrderTaskRunner().Clear();
    std::memset(&CurrentUserRights, 0, sizeof CurrentUserRights);
    g_lib = nullptr;
    PanelTest::TearDown();
  }
  void Keyboard() {
    SetOrderEntryMode(1);
    ShowOrderEntryLayout();
    Hooks().setOrderContract(STKPTR(0, 0, 0), false);
  }
  void Key(WPARAM vk) {
    MSG m{};
    m.message = WM_KEYDOWN;
    m.wParam = vk;
    Hooks().tradePanelKeys(m, GetFocus());
  }
  static std::string Text(TControl* c) { return c->Text().c_str(); }
  std::string Calls() {
    std::string all;
    for (const std::string& c : lib.calls) all += c + "; ";
    lib.calls.clear();
    return all;
  }

  Library lib;
  std::unique_ptr<TForm> host;
  TPanel* pages = nullptr;
  TTradeLoginPage* page = nullptr;
  TStdOrderPanel* panel = nullptr;
  TKbdOrderPanel* kbd = nullptr;
};

// Every third tick while logged in, the positions a fill touched are asked for again; stale
// prices keep asking until an answer clears them.
TEST_F(OrderEntryExtrasTest, TheTickAsksForTheFlaggedPositionsEveryThirdTickWhileLoggedIn) {
  const MFrameHooks h = ProductionHooks();
  PositionRequeryTick = 0;  // earlier ticks of other tests count otherwise
  auto& positions = GetTradeLists().positions;
  InvestorPosition_Lite touched = Position('2', 2, 3);
  touched.fillTouched = 1;
  InvestorPosition_Lite stale = Position('3', 1, 4, "ag2606");
  stale.pricesStale = 1;
  positions.Add(touched);
  positions.Add(stale);
  positions.Add(Position('2', 1, 5, "cu2603"));
  struct Step {
    int page;
    const char* calls;  // after the tick
  };
  const Step steps[] = {
      {kPageLogin, ""}, {kPageLogin, ""}, {kPageLogin, ""},
      {kPageTrading, ""}, {kPageTrading, ""},
      {kPageTrading, "position cu2602 21 1; position ag2606 31 1; "},
      {16, ""}, {16, ""},
      {16, "position ag2606 31 1; "},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    GetTradePanelState().page = steps[i].page;
    h.tradeTimer();
    EXPECT_EQ(Calls(), steps[i].calls);
  }
  EXPECT_EQ(positions.GetData()[0].fillTouched, 0);
  EXPECT_EQ(positions.GetData()[1].pricesStale, 1);
}

// A query that finds the library busy is answered with its busy text: the trader who pressed
// reads it; the panel's own query after a fill is not told but asked again at the next tick.
TEST_F(OrderEntryExtrasTest, TheLibrarysBusyAnswerGoesOnlyToTheTraderWhoAsked) {
  const MFrameHooks h = ProductionHooks();
  LastVolumeQueryTick = 0;
  LastVolumeQueryCode[0] = 0;
  Hooks().setOrderContract(STKPTR(0, 0, 0), false);
  panel->SetPriceText("3600");
  const std::string busy = "前次查询尚未完成，请稍后重试（P4）。";
  const auto answerBusy = [&] { OnTradeEvent(orvo::TRD_FAILED | 15, lib.Block(busy.c_str(), busy.size() + 1)); };
  const auto line = [&] { return std::string(panel->Label1005->Caption().c_str()); };
  Calls();
  ktest::Click(panel->XPButton1026->Handle(), 5, 5);
  EXPECT_EQ(Calls(), "max cu2602 3600 001; ");
  answerBusy();
  EXPECT_EQ(line(), busy);

  panel->Label1005->SetCaption("可买开:12 可卖开:8");
  NoteOrderEntryFundsChanged();
  h.tradeTimer();
  EXPECT_EQ(Calls(), "max cu2602 3600 001; ");
  answerBusy();
  EXPECT_EQ(line(), "正在查询可开数量...");
  h.tradeTimer();
  EXPECT_EQ(Calls(), "max cu2602 3600 001; ");
  h.tradeTimer();
  EXPECT_EQ(Calls(), "");
  for (const auto& b : lib.blocks) EXPECT_EQ(lib.frees[b.get()], 1);
}

// While logged in the charts mark the account's own positions and open orders of the chart's
// contract; logged out, the companion program's (none here).
TEST_F(OrderEntryExtrasTest, AChartGetsTheAccountsPositionsAndOpenOrdersOfItsContract) {
  const MFrameHooks h = ProductionHooks();
  ASSERT_TRUE(h.contractPositionsAndOrders);
  auto& positions = GetTradeLists().positions;
  InvestorPosition_Lite held = Position('3', 2, 6);
  held.openAvgPrice = 3501.5;
  positions.Add(held);
  InvestorPosition_Lite other = Position('2', 0, 1, "IF2603");
  other.stk = STKPTR(0, 0, 1);
  positions.Add(other);
  auto& orders = GetTradeLists().orders;
  orders.Add(Order("12", '0', '0', '0', 2, 2));        // filled: no mark
  orders.Add(Order("13", '1', '1', '3', 3, 1));        // working
  orders.Add(Order("14", '0', '0', '3', 1, 0, "CU2602"));  // the code's other case
  orders.Add(Order("15", '0', '0', '3', 1, 0, "ag2606"));

  ChartPositionMark p[4] = {};
  ChartOrderMark o[4] = {};
  h.contractPositionsAndOrders("cu2602", "", p, 4, o, 4, STKPTR(0, 0, 0));
  EXPECT_STREQ(p[0].code, "cu2602");
  EXPECT_EQ(p[0].side, '1');
  EXPECT_EQ(p[0].positionDate, 2);
  EXPECT_EQ(p[0].volume, 6);
  EXPECT_EQ(p[0].avgOpenPrice, 3501500);
  EXPECT_EQ(p[0].contractSize, 5);
  EXPECT_EQ(p[1].volume, 0);
  EXPECT_EQ(o[0].orderNo, 13);
  EXPECT_EQ(std::string() + o[0].direction + o[0].offsetFlag, "11");
  EXPECT_EQ(o[0].volume, 3);
  EXPECT_EQ(o[0].volumeTraded, 1);
  EXPECT_EQ(o[0].price, 3500000);
  EXPECT_EQ(o[1].orderNo, 14);
  EXPECT_EQ(o[2].volume, 0);

  struct Case {
    const char* code;
    const char* alt;
    STKPTR chart;
    int page;
  };
  const Case none[] = {
      {"cu2602", "", STKPTR(0, 0, 2), kPageTrading},  // another instrument's chart
      {"zz", "", STKPTR(0, 0, 0), kPageTrading},      // not a contract of the account
      {"cu2602", "", STKPTR(0, 0, 0), kPageLogin},    // logged out: the companion's cache
  };
  for (const Case& c : none) {
    SCOPED_TRACE(c.code);
    GetTradePanelState().page = c.page;
    ChartPositionMark cp[4] = {};
    ChartOrderMark co[4] = {};
    h.contractPositionsAndOrders(c.code, c.alt, cp, 4, co, 4, c.chart);
    EXPECT_EQ(cp[0].volume, 0);
    EXPECT_EQ(co[0].volume, 0);
  }
  // Found by its short form.
  GetTradePanelState().page = kPageTrading;
  ChartPositionMark ap[4] = {};
  ChartOrderMark ao[4] = {};
  h.contractPositionsAndOrders("XX", "cu2602", ap, 1, ao, 1, STKPTR(0, 0, 0));
  EXPECT_EQ(ap[0].volume, 6);
  EXPECT_EQ(ao[0].orderNo, 13);
}

// "全部转让" asks first, then queues one task per position with lots free; when everything is
// frozen by close orders still working it says so instead.
TEST_F(OrderEntryExtrasTest, ClosingEveryPositionQueuesATaskPerFreePositionAfterTheQuestion) {
  auto& positions = GetTradeLists().positions;
  InvestorPosition_Lite today = Position('2', 2, 3);
  today.frozenVolume = 1;
  InvestorPosition_Lite older = Position('3', 1, 4);
  InvestorPosition_Lite frozen = Position('2', 1, 2);
  frozen.frozenVolume = 2;
  positions.Add(today);
  positions.Add(older);
  positions.Add(frozen);
  boxes.QueueAnswer(IDNO);
  CloseAllPositions();
  EXPECT_EQ(GetOrderTaskRunner().Count(), 0);
  boxes.QueueAnswer(IDYES);
  CloseAllPositions();
  ASSERT_EQ(GetOrderTaskRunner().Count(), 2);
  const OrderScript& a = GetOrderTaskRunner()[0];
  const OrderScript& b = GetOrderTaskRunner()[1];
  EXPECT_STREQ(a.description, "对 cu2602(买) 执行全部转让");
  EXPECT_EQ(std::string() + a.direction + a.offsetFlag + a.hedgeFlag, "131");
  EXPECT_EQ(a.volume, 2);
  EXPECT_STREQ(b.description, "对 cu2602(卖) 执行全部转让");
  EXPECT_EQ(std::string() + b.direction + b.offsetFlag, "01");
  EXPECT_EQ(b.volume, 4);
  ASSERT_GE(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, "对所有持仓执行转让操作，是否确认？  ");

  GetOrderTaskRunner().Clear();
  positions.Clear();
  positions.Add(frozen);
  boxes.Clear();
  boxes.QueueAnswer(IDYES);
  CloseAllPositions();
  EXPECT_EQ(GetOrderTaskRunner().Count(), 0);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[1].text, "现有的转让委托还未成交，持仓被冻结，不可转让。");
}

// The investor's name stands one character per row, ending above the bar's bottom; two
// characters take three rows with a blank between them.
TEST(CaptionBarTest, TheNameStandsOneCharacterPerRowAboveTheBottom) {
  struct Case {
    const char* name;
    bool left;
    std::vector<std::string> texts;
    int firstY, lastY;
  };
  const Case cases[] = {
      {"张三", false, {"张", " ", "三"}, 200 - 42 - 18, 200 - 14 - 18},
      {"张三", true, {"张", " ", "三"}, 200 - 42 - 36, 200 - 14 - 36},
      {"欧阳锋", false, {"欧", "阳", "锋"}, 200 - 42 - 18, 200 - 14 - 18},
      {"李四五六", true, {"李", "四", "五", "六"}, 200 - 56 - 36, 200 - 14 - 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<CaptionBarRow> rows = CaptionBarRows(c.name, 200, c.left);
    std::vector<std::string> texts;
    for (const CaptionBarRow& r : rows) texts.push_back(r.text);
    EXPECT_EQ(texts, c.texts);
    EXPECT_EQ(rows.front().y, c.firstY);
    EXPECT_EQ(rows.back().y, c.lastY);
  }
}

// The keyboard contract box confirms on leaving: the index contracts offer "套利" in both hedge
// boxes, a commodity removes it; the same contract again changes nothing; leaving for a list
// resolves nothing; an unknown code is reported and the panel gets the focus back.
TEST_F(OrderEntryExtrasTest, TheKeyboardContractBoxConfirmsOnLeavingAndFitsBothHedgeBoxes) {
  Keyboard();
  auto leave = [&](const char* code) {
    kbd->SetContractText(code);
    kbd->ComboBox1Exit(true);
  };
  leave("if2603");
  EXPECT_EQ(OrderInstrument.AsInt(), STKPTR(0, 0, 1).AsInt());
  EXPECT_EQ(kbd->ComboBoxHedge->Items()->Count(), 3);
  EXPECT_EQ(panel->ComboBoxHedge2->Items()->Count(), 3);
  EXPECT_EQ(Calls(), "max IF2603 3502 001; ");  // the openable volume asked at once
  kbd->XPEdit1->SetText("9");
  leave("IF2603");  // the same contract: the quantity stays
  EXPECT_EQ(Text(kbd->XPEdit1), "9");
  EXPECT_EQ(Calls(), "");
  leave("cu2602");
  EXPECT_EQ(kbd->ComboBoxHedge->Items()->Count(), 2);
  EXPECT_EQ(panel->ComboBoxHedge2->Items()->Count(), 2);
  EXPECT_EQ(Text(kbd->XPEdit1), "2");

  // Hedge boxes set from a chosen list row keep their choice once.
  kbd->ComboBoxHedge->SetItemIndex(1);
  panel->ComboBoxHedge2->SetItemIndex(1);
  panel->ComboBoxHedge2->Tag = 1;
  leave("IF2603");
  EXPECT_EQ(kbd->ComboBoxHedge->Items()->Count(), 2);
  EXPECT_EQ(panel->ComboBoxHedge2->Tag, 0);

  // Leaving for the position list resolves nothing.
  auto* positions = new TXPListView(host.get());
  positions->SetParent(host.get());
  positions->SetBounds(400, 0, 100, 40);
  SetTradeListViews(nullptr, nullptr, positions);
  kbd->ComboBox1->SetFocus();
  kbd->SetContractText("zz9999");
  positions->SetFocus();
  kbd->ComboBox1Exit(true);
  EXPECT_TRUE(OrderInstrument.IsValid());
  EXPECT_TRUE(boxes.Boxes().empty());
  SetTradeListViews(nullptr, nullptr, nullptr);

  kbd->ComboBox1Exit(true);
  EXPECT_FALSE(OrderInstrument.IsValid());
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "指定的商品不存在或不可交易。  ");
  EXPECT_EQ(GetFocus(), kbd->ComboBox1->Handle());  // the panel's click: the contract box
  SetOrderEntryMode(0);
}

// A hedge box's row shows in the other layout's box too and sets the account's hedge flag.
TEST_F(OrderEntryExtrasTest, TheTwoHedgeBoxesMirrorEachOther) {
  Hooks().setOrderContract(STKPTR(0, 0, 0), false);
  panel->ComboBoxHedge2->SetItemIndex(1);
  panel->HedgeChange();
  EXPECT_EQ(GetTradePanelOptions().HedgeFlagChar, '3');
  EXPECT_EQ(kbd->ComboBoxHedge->ItemIndex(), 1);
  Keyboard();
  kbd->ComboBoxHedge->SetItemIndex(0);
  kbd->HedgeChange();
  EXPECT_EQ(GetTradePanelOptions().HedgeFlagChar, '1');
  EXPECT_EQ(panel->ComboBoxHedge2->ItemIndex(), 0);
  // The standard box changed for the keyboard layout (a contract handed over) sets the
  // keyboard layout's quantity.
  kbd->SetContractText("cu2602");
  kbd->SetQuantity(9);
  panel->ComboBoxHedge2->SetItemIndex(1);
  panel->HedgeChange();
  EXPECT_EQ(Text(kbd->XPEdit1), "2");
  SetOrderEntryMode(0);
  // A reset puts the contract's own hedge into both boxes, also when the flag already is it.
  GetContractTable()[0].defaultHedge = 1;
  GetTradePanelOptions().HedgeFlagChar = '3';
  panel->Reset();
  EXPECT_EQ(panel->ComboBoxHedge2->ItemIndex(), 1);
  EXPECT_EQ(kbd->ComboBoxHedge->ItemIndex(), 1);
}

// In the arbitrage mode a contract handed over from another view brings the position pane
// back from the arbitrage pairs to "持仓".
TEST_F(OrderEntryExtrasTest, InTheArbitrageModeAContractFromAnotherViewShowsThePositions) {
  TradePanelParts* parts = GetTradePanelParts();
  ASSERT_TRUE(parts && parts->XPPushRadioButton1 && parts->XPPushRadioButton2);
  SetOrderEntryMode(3);
  parts->XPPushRadioButton2->SetChecked(true);
  ASSERT_FALSE(GetTradeListModes().showPositions);
  Hooks().setOrderContract(STKPTR(0, 0, 0), false);
  EXPECT_TRUE(parts->XPPushRadioButton1->Checked());
  EXPECT_FALSE(parts->XPPushRadioButton2->Checked());
  EXPECT_TRUE(GetTradeListModes().showPositions);
  SetOrderEntryMode(0);
}

// Leaving the keyboard price keeps a price and puts the remembered word in place of anything
// else; without a contract it empties.
TEST_F(OrderEntryExtrasTest, LeavingTheKeyboardPriceKeepsAPriceAndElseShowsTheWord) {
  Keyboard();
  struct Case {
    int kind;
    const char* typed;
    bool contract;
    const char* shown;
  };
  const Case cases[] = {
      {2, "", true, "最新价"}, {3, "abc", true, "涨停价"}, {0, "3503", true, "3503"},
      {1, "0", true, "挂单价"}, {2, "", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    OrderInstrument = c.contract ? STKPTR(0, 0, 0) : NoInstrument();
    GetTradePanelState().kbdPriceKind = c.kind;
    kbd->SetPriceText(c.typed);
    kbd->PriceExit();
    EXPECT_EQ(Text(kbd->XPEdit2), c.shown);
  }
  SetOrderEntryMode(0);
}

// The grid's bottom row: "." asks for the openable volume, 0 cancels every order, 8 opens the
// condition order (refused here without its right).
TEST_F(OrderEntryExtrasTest, TheGridsBottomKeysQueryCancelAllAndOpenTheConditionOrder) {
  Keyboard();
  int cancels = 0;
  OrderCancelAllClick = [&] { ++cancels; };
  kbd->GridButton[1]->SetFocus();
  Calls();
  Key(VK_DECIMAL);
  EXPECT_EQ(Calls(), "max cu2602 3502 001; ");
  Key('0');
  EXPECT_EQ(cancels, 1);
  Key('8');
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "您没有使用条件单的权限。  ");
  EXPECT_EQ(boxes.Boxes()[0].caption, "警告");
  SetOrderEntryMode(0);
}

// In the keyboard layout the openable volumes fill its "可 开" line, the sell side asked after
// the buy side, and the funds its funds edit; the query and bank pages hear of the funds too.
TEST_F(OrderEntryExtrasTest, TheKeyboardLayoutShowsTheOpenableVolumesAndTheFunds) {
  Keyboard();
  std::vector<std::string> seen;
  FundsResultViews& views = GetFundsResultViews();
  views.queryMessage = [&](const char* text, uint32_t) { seen.push_back(std::string("message ") + text); };
  views.queryDateLabelsVisible = [] { return true; };
  GetTradePanelState().markers.withdrawalFloor = 500;
  Calls();
  orvo::TradeApiMaxVolume v = {};
  std::strcpy(v.code, "cu2602");
  v.direction = '0';
  v.offsetFlag = '0';
  v.hedgeFlag = '1';
  v.volume = 12;
  OnTradeEvent(15, lib.Block(&v, sizeof v));
  EXPECT_EQ(Text(kbd->Label9), "可买开:12");
  EXPECT_EQ(Calls(), "max cu2602 3500 101; ");  // the sell side at the bid
  v.direction = '1';
  v.volume = 8;
  OnTradeEvent(15, lib.Block(&v, sizeof v));
  EXPECT_EQ(Text(kbd->Label9), "可买开:12 可卖开:8");
  EXPECT_EQ(Calls(), "funds 20261215 1; ");

  char funds[64] = {};
  const double available = 1234.5, withdrawable = 1000;
  std::memcpy(funds + 1, &available, 8);
  std::memcpy(funds + 9, &withdrawable, 8);
  OnTradeEvent(10, lib.Block(funds, sizeof funds));
  EXPECT_EQ(Text(kbd->XPEdit6), "1234.50");
  EXPECT_EQ(GetBankPageState().LabelBankNotice.text, "交易期间，出金下限为500元。");
  EXPECT_EQ(GetBankPageState().PanelBank2, "1000.00");
  EXPECT_EQ(seen, std::vector<std::string>{"message 日期格式为YYYYMMDD，如20070801。"});
  seen.clear();
  OnTradeEvent(0x4000A, 0);
  EXPECT_EQ(seen, std::vector<std::string>{"message 查询失败，系统内存不足。"});
  for (const auto& b : lib.blocks) EXPECT_EQ(lib.frees[b.get()], 1);
  SetOrderEntryMode(0);
}

// The quick-deal bar mirrors the keyboard layout as it mirrors the standard one.
TEST_F(OrderEntryExtrasTest, TheQuickDealBarMirrorsTheKeyboardLayoutBothWays) {
  Keyboard();
  TQuickDealBar* bar = GetQuickDealBar();
  EXPECT_EQ(Text(bar->XPComboBox8), "cu2602");
  EXPECT_EQ(Text(bar->XPEdit12), "2");
  kbd->XPEdit1->SetText("5");
  EXPECT_EQ(Text(bar->XPEdit12), "5");
  kbd->XPEdit2->SetText("3499");
  EXPECT_EQ(Text(bar->XPPriceEdit2), "3499");
  bar->XPEdit12->SetText("7");
  EXPECT_EQ(Text(kbd->XPEdit1), "7");
  EXPECT_EQ(kbd->UpDown1->Position(), 7);
  bar->XPPriceEdit2->SetEnabled(false);
  SyncOrderEntryFromQuickDeal(false, false, true);
  EXPECT_TRUE(kbd->Market());
  // The spinner's quantity and the price type's price reach the bar too.
  kbd->UpDown1->SetPosition(4);
  kbd->UpDown1->OnClick(kbd->UpDown1, btNext);
  EXPECT_EQ(Text(bar->XPEdit12), "4");
  kbd->SetMarket(false);
  kbd->PriceKindChange();
  EXPECT_TRUE(bar->XPPriceEdit2->Enabled());
  EXPECT_EQ(Text(bar->XPPriceEdit2), "3499");
  kbd->SetMarket(true);
  kbd->PriceKindChange();
  EXPECT_FALSE(bar->XPPriceEdit2->Enabled());
  EXPECT_EQ(Text(bar->XPPriceEdit2), "市价");
  SetOrderEntryMode(0);
}

// "条件单" checks the entry before the editor opens: each refusal names what is wrong and the
// price edit gets the focus.
TEST_F(OrderEntryExtrasTest, TheConditionOrderButtonRefusesAnIncompleteEntry) {
  CurrentUserRights.features[0] |= 8;
  Hooks().setOrderContract(STKPTR(0, 0, 0), false);
  struct Case {
    const char* contract;
    const char* price;
    const char* text;
  };
  const Case cases[] = {
      {"", "3500", "请先选择商品。  "},
      {"cu2602", "最新价", "请填入正确的下单价格。  "},
      {"cu2602", "0", "请填入正确的下单价格。  "},
      {"zz9999", "3500", "指定的商品不存在或不可交易。  "},
      {"cu2602", "3500.5", "下单价格应为 1 的倍数。  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    boxes.Clear();
    panel->ComboBox1001->SetFocus();  // leaving the price would put the word back
    panel->SetContractText(c.contract);
    panel->SetPriceText(c.price);
    panel->XPButton128->OnClick(panel->XPButton128);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, c.text);
    EXPECT_EQ(GetFocus(), panel->XPEdit1002->Handle());
  }
}

// The standard layout: a short code becomes its contract with the caret after it, and leaving
// the box for a list resolves nothing.
TEST_F(OrderEntryExtrasTest, AShortCodeLeavesTheCaretAfterItsContractAndALeaveForAListResolvesNothing) {
  ShortContractName shortName = {};
  std::memcpy(shortName.key, "tt", 2);
  std::snprintf(shortName.code, sizeof shortName.code, "%s", "cu2602");
  GetTradeLists().shortNames.Add(shortName);
  panel->ComboBox1001->SetFocus();
  panel->ComboBox1001->SetText("tt");
  panel->ContractChange();
  ktest::Pump(20);
  EXPECT_EQ(Text(panel->ComboBox1001), "cu2602");
  DWORD from = 0, to = 0;
  SendMessageA(panel->ComboBox1001->Handle(), CB_GETEDITSEL, reinterpret_cast<WPARAM>(&from),
               reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, 6u);
  EXPECT_EQ(to, 6u);

  auto* orders = new TXPListView(host.get());
  orders->SetParent(host.get());
  orders->SetBounds(400, 0, 100, 40);
  SetTradeListViews(orders, nullptr, nullptr);
  orders->SetFocus();
  OrderInstrument = NoInstrument();
  panel->Label1005->SetCaption("");  // the query's progress of the typed contract
  panel->ComboBox1001Exit(true);
  EXPECT_FALSE(OrderInstrument.IsValid());
  EXPECT_EQ(Text(panel->Label1005), "");
  SetTradeListViews(nullptr, nullptr, nullptr);
  GetTradeLists().shortNames.Clear();
}

// Off the trading pages, or with the entry collapsed, the docked panel's focus goes to its
// function tree.
TEST_F(OrderEntryExtrasTest, OffTheTradingPagesTheFocusGoesBackToTheFunctionTree) {
  struct Case {
    int page, collapsed;
    bool tree;
  };
  const Case cases[] = {{16, 0, true}, {kPageTrading, 1, true}, {kPageTrading, 0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page * 10 + c.collapsed);
    GetTradePanelState().page = c.page;
    GetTradePanelState().entryCollapsed = c.collapsed;
    page->LayOut();
    GetTradePanelState().page = c.page;
    panel->XPEdit1001->SetFocus();
    if (c.tree) page->XPTreeView1->SetVisible(true);
    GetTradePanelFocus().RefocusTradePanel();
    EXPECT_EQ(GetFocus() == page->XPTreeView1->Handle(), c.tree);
  }
  GetTradePanelState().entryCollapsed = 0;
}

}  // namespace
