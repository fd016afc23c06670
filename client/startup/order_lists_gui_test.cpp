// The order, trade and position views: their refills and filters, the summed trade views, the
// one-row changes of the results, the coloured rows with the flat header, and the main form's
// wiring that puts them on the logged-in page.
#include <gtest/gtest.h>

#include <memory>

#include "client/controls/xp_list_view.h"
#include "client/foundation/configure_mgr.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/panel_layout.h"
#include "client/tradepanel/trade_results.h"
#include "client/tradepanel/trade_wording.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"

namespace {

using tradepanel_testing::PanelTest;
using tradepanel_testing::WiredMainForm;

using tradepanel_testing::CloseTodayOnShfe;

// The lists' records with their own prices and times.
CKorlanOrderField Order(const char* no, char direction, char offset, char status, double price, int32_t volume,
                        int32_t traded) {
  CKorlanOrderField o = tradepanel_testing::Order(no, direction, offset, status, volume, traded);
  o.price = price;
  std::snprintf(o.insertTime, sizeof o.insertTime, "09:0%s:00", no);
  return o;
}

Trade_Lite Trade(const char* no, char direction, char offset, int32_t volume, double price, const char* time) {
  Trade_Lite t = tradepanel_testing::Trade(direction, offset, volume, price, no);
  std::snprintf(t.tradeTime, sizeof t.tradeTime, "%s", time);
  t.commission = 1.5;
  return t;
}

InvestorPosition_Lite Position(char direction, uint8_t date, int32_t volume, double price) {
  InvestorPosition_Lite p = tradepanel_testing::Position(direction, date, volume);
  p.openAvgPrice = p.holdAvgPrice = price;
  return p;
}

class OrderListsTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBorderStyle(bsNone);
    host->SetBounds(0, 0, 760, 330);
    host->SetColor(clWhite);
    for (TXPListView*& v : views) {
      v = new TXPListView(host.get());
      v->SetViewStyle(vsReport);
      v->SetParent(host.get());
    }
    views[2]->SetBounds(4, 4, 752, 100);
    views[0]->SetBounds(4, 110, 752, 106);
    views[1]->SetBounds(4, 222, 752, 104);
    SetUpTradeListColumns(views[0], views[1], views[2]);
    SetTradeListViews(views[0], views[1], views[2]);
    GetTradeListModes() = TradeListModes();
    CContractInfo row = Row("cu2602", STKPTR(0, 0, 0));
    row.volumeMultiple = 10;
    std::memcpy(row.exchange, "SHFE", 4);
    g_TradeApi.ProcessCloseToday = CloseTodayOnShfe;
    GetContractTable().Assign({row});
    REALDATA& quote = MarketTable[0]->RealData[0];
    quote = REALDATA{};
    quote.last = 3510;
    host->Show();
  }
  void TearDown() override {
    SetTradeListViews(nullptr, nullptr, nullptr);
    host.reset();
    PanelTest::TearDown();
  }
  static std::string CellOf(TXPListView* v, int row, int column) {
    TListItem* item = v->Items()->Item(row);
    return column == 0 ? item->Caption().c_str() : item->SubItems()->Strings(column - 1).c_str();
  }
  void Fill() {
    EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
    orders.Add(Order("1", '0', '0', '0', 3500, 2, 2));
    orders.Add(Order("2", '1', '1', '3', 3520, 3, 0));
    orders.Add(Order("3", '1', '3', '5', 3530, 1, 0));
    CKorlanOrderField local = Order("4", '0', '0', 'p', 3490, 1, 0);
    local.submitStatus = '0';
    orders.Add(local);
    EArray<Trade_Lite>& trades = GetTradeLists().trades;
    trades.Add(Trade("1", '0', '0', 2, 100, "09:10:00"));
    trades.Add(Trade("1", '0', '0', 3, 105, "09:11:00"));
    trades.Add(Trade("5", '1', '1', 1, 3510, "09:12:00"));
    EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    positions.Add(Position('2', 1, 6, 3500));
    positions.Add(Position('2', 2, 4, 3505));
    positions.Add(Position('3', 0, 2, 3530));
  }
  std::unique_ptr<TForm> host;
  TXPListView* views[3] = {};
};

TEST_F(OrderListsTest, OrderViewShowsNewestFirstAndTheCancellableFilterKeepsLocalOrders) {
  Fill();
  GetTradePanelState().page = 12;
  SetOrdersCancellableOnly(false);
  OnOrderRadioClick();
  ASSERT_EQ(views[0]->Items()->Count(), 4);
  EXPECT_EQ(CellOf(views[0], 0, 12), "-");  // the local open-trigger order, last in the array
  EXPECT_EQ(CellOf(views[0], 3, 12), "1");
  EXPECT_EQ(CellOf(views[0], 2, 4), "3520");
  SetOrdersCancellableOnly(true);
  EXPECT_EQ(GetTradePanelState().ordersFilter / 10 % 10, 1);
  OnOrderRadioClick();
  EXPECT_EQ(views[0]->Tag, GetTradePanelState().ordersFilter);  // saved with the panel
  ASSERT_EQ(views[0]->Items()->Count(), 2);
  EXPECT_EQ(CellOf(views[0], 0, 12), "-");
  EXPECT_EQ(CellOf(views[0], 1, 12), "2");
  // The working order fills: its row goes, the others stay where they are.
  GetTradeLists().orders.GetData()[1].status = '0';
  RefreshOrderRow(1);
  ASSERT_EQ(views[0]->Items()->Count(), 1);
  EXPECT_EQ(CellOf(views[0], 0, 12), "-");
}

TEST_F(OrderListsTest, TradeViewsSumByOrderAndByContract) {
  Fill();
  struct Case {
    int mode;
    int rows;
    const char* firstVolume;
    const char* firstPrice;
  } cases[] = {{kTradesDetail, 3, "1", "3510"}, {kTradesByOrder, 2, "1", "3510"}, {kTradesByContract, 2, "1", "3510"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    GetTradeListModes().tradeMode = c.mode;
    OnTradeRadioClick();
    ASSERT_EQ(views[1]->Items()->Count(), c.rows);
    EXPECT_EQ(CellOf(views[1], 0, 5), c.firstVolume);
    EXPECT_EQ(CellOf(views[1], 0, 4), c.firstPrice);
    if (c.mode != kTradesDetail) {
      // Two fills of 2 at 100 and 3 at 105 in one row: 5 lots at 103, the later time.
      EXPECT_EQ(CellOf(views[1], 1, 5), "5");
      EXPECT_EQ(CellOf(views[1], 1, 4), "103");
      EXPECT_EQ(CellOf(views[1], 1, 0), "09:11:00");
      EXPECT_EQ(CellOf(views[1], 1, 9), "3");
    }
  }
  // A new fill of the same order joins its row without a refill.
  GetTradeListModes().tradeMode = kTradesByOrder;
  OnTradeRadioClick();
  EArray<Trade_Lite>& trades = GetTradeLists().trades;
  trades.Add(Trade("1", '0', '0', 5, 113, "09:20:00"));
  AddTradeRow(trades.GetCount() - 1);
  ASSERT_EQ(views[1]->Items()->Count(), 2);
  EXPECT_EQ(CellOf(views[1], 1, 5), "10");
  EXPECT_EQ(CellOf(views[1], 1, 4), "108");
  // A close of offset '5' shows the close word in its own row as in the refill.
  GetTradeListModes().tradeMode = kTradesDetail;
  trades.Add(Trade("7", '1', '5', 1, 3512, "09:21:00"));
  AddTradeRow(trades.GetCount() - 1);
  EXPECT_EQ(CellOf(views[1], 0, 3), "转让");
  OnTradeRadioClick();
  EXPECT_EQ(CellOf(views[1], 0, 3), "转让");
}

TEST_F(OrderListsTest, PositionRefillShowsEveryPartAndArbitrageEmptiesIt) {
  Fill();
  GetTradeLists().orders.Add(Order("6", '1', '3', '3', 3520, 3, 1));
  RecalcFrozenVolumes();
  XPPushRadioButton1Click();
  ASSERT_EQ(views[2]->Items()->Count(), 3);
  EXPECT_EQ(CellOf(views[2], 0, 2), "昨仓");
  EXPECT_EQ(CellOf(views[2], 1, 2), "今仓");
  EXPECT_EQ(CellOf(views[2], 2, 2), "-");
  EXPECT_EQ(CellOf(views[2], 0, 7), "600");  // 6 lots x 10 x (3510 - 3500)
  EXPECT_EQ(CellOf(views[2], 2, 7), "400");  // short, 2 x 10 x (3530 - 3510)
  EXPECT_EQ(views[2]->Items()->Item(0)->SubItems()->Count(), 14);
  // The close order freezes the older part, the close-today order today's part only; a new
  // notification rewrites the column.
  EXPECT_EQ(CellOf(views[2], 0, 4), "3");
  EXPECT_EQ(CellOf(views[2], 1, 4), "2");
  GetTradeLists().orders.GetData()[4].volumeTraded = 3;
  GetTradeLists().orders.GetData()[4].status = '0';
  UpdateFrozenVolume(GetTradeLists().orders.GetData()[4]);
  EXPECT_EQ(CellOf(views[2], 1, 4), "4");
  GetTradeListModes().showPositions = false;
  XPPushRadioButton1Click();
  EXPECT_EQ(views[2]->Items()->Count(), 0);
}

// A single-position answer of any trade system shows its margin on every part, today's too,
// each part its share by lots, also while the listed volume is behind the server's.
TEST_F(OrderListsTest, EveryPartOfAPositionShowsItsShareOfTheServersMargin) {
  struct Case {
    const char* name;
    int32_t serverVolume;
    double margin;
    const char* older;
    const char* today;
  } cases[] = {
      {"volumes agree", 10, 11239.5, "6743.7", "4495.8"},
      {"the list is behind the server", 11, 10000, "6000", "4000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GetTradeLists().positions.Clear();
    Fill();
    XPPushRadioButton1Click();
    ASSERT_EQ(CellOf(views[2], 1, 12), "0");
    orvo::TradeApiPosition r{};
    std::snprintf(r.code, sizeof r.code, "cu2602");
    r.direction = '2';
    r.hedgeFlag = '1';
    r.volume = c.serverVolume;
    r.openAvgPrice = r.holdAvgPrice = 3502;
    r.margin = c.margin;
    OnPositionUpdate(r);
    EXPECT_EQ(CellOf(views[2], 0, 12), c.older);
    EXPECT_EQ(CellOf(views[2], 1, 12), c.today);
    EXPECT_EQ(CellOf(views[2], 2, 12), "0");  // the short holding is another position
  }
}

// The average price column grows to hold the prices written into it, by a refill and by a
// position's own answer; the margin the server could not give reads as unknown, never as 0.
TEST_F(OrderListsTest, ThePositionsPricesShowWholeAndAnUnknownMarginSaysSo) {
  TListColumn* average = views[2]->Columns()->Items(5);
  const auto fits = [&](int row) {
    return tradepanel_testing::TextWidthOf(views[2], CellOf(views[2], row, 5).c_str()) + 12 <= average->Width();
  };
  GetTradeLists().positions.Add(Position('2', 1, 6, 123456.789));
  XPPushRadioButton1Click();
  ASSERT_EQ(CellOf(views[2], 0, 5), "123456.789");
  EXPECT_TRUE(fits(0)) << average->Width();

  GetTradeLists().positions.Clear();
  GetTradeLists().positions.Add(Position('2', 1, 6, 3500));
  average->SetWidth(60);
  XPPushRadioButton1Click();
  orvo::TradeApiPosition r{};
  std::snprintf(r.code, sizeof r.code, "cu2602");
  r.direction = '2';
  r.hedgeFlag = '1';
  r.volume = 6;
  r.openAvgPrice = r.holdAvgPrice = 3502345.125;
  r.margin = orvo::kMarginUnknown;
  OnPositionUpdate(r);
  EXPECT_EQ(CellOf(views[2], 0, 5), "3502345.125");
  EXPECT_TRUE(fits(0)) << average->Width();
  EXPECT_EQ(CellOf(views[2], 0, 12), "未知");
}

// RADIZ names the hedge columns of all three lists by its own words, whole in their width.
TEST_F(OrderListsTest, RadizCaptionsTheHedgeColumnsWhole) {
  RadizMode = true;
  CaptionRadizColumns();
  RadizMode = false;
  const std::pair<TXPListView*, int> columns[] = {{views[0], 11}, {views[2], 11}, {views[1], 6}};
  for (const auto& [view, column] : columns) {
    SCOPED_TRACE(column);
    TListColumn* c = view->Columns()->Items(column);
    EXPECT_STREQ(c->Caption().c_str(), "定金/仓单");
    EXPECT_EQ(c->Width(), 72);
    EXPECT_LE(tradepanel_testing::TextWidthOf(view, "定金/仓单") + 12, c->Width());
  }
}

// The servers' order numbers of 11 digits show whole in both lists that have them.
TEST_F(OrderListsTest, ElevenDigitOrderNumbersShowWhole) {
  const std::pair<TXPListView*, int> columns[] = {{views[0], 12}, {views[1], 7}};
  for (const auto& [view, column] : columns) {
    SCOPED_TRACE(column);
    EXPECT_LE(tradepanel_testing::TextWidthOf(view, "20261217001") + 12, view->Columns()->Items(column)->Width());
  }
}

TEST_F(OrderListsTest, RowsAreColouredByTheirWordsUnderAFlatHeader) {
  Fill();
  GetTradePanelState().page = 12;
  SetOrdersCancellableOnly(false);
  GetTradeListModes().tradeMode = kTradesDetail;
  OnOrderRadioClick();
  OnTradeRadioClick();
  XPPushRadioButton1Click();
  ktest::Pump(20);
  const ktest::Image img = ktest::Grab(host->Handle());
  EXPECT_TRUE(ktest::MatchesApproved(img, KORLAN_TESTDATA_DIR "/approved/trade_lists.png"));
  // Unselected rows alternate white and light grey; buy words red, sell green.
  EXPECT_EQ(ListCellColor(0, 2, "买　", 0), RGB(255, 0, 0));
  EXPECT_EQ(ListCellColor(1, 2, "　卖", 0), RGB(0, 127, 0));
  EXPECT_EQ(ListCellColor(2, 7, "-200", 0), RGB(0, 127, 0));
  EXPECT_EQ(ListCellColor(2, 7, "200", 0), RGB(255, 0, 0));
  EXPECT_EQ(ListCellColor(2, 2, "昨仓", 0), RGB(210, 0, 210));
  EXPECT_EQ(ListCellColor(2, 2, "今仓", 0), RGB(0, 0, 255));
  EXPECT_EQ(ListCellColor(0, 3, "转今优先", 0), RGB(255, 0, 0));
  EXPECT_EQ(ListCellColor(1, 3, "转今优先", 0), RGB(0, 0, 255));
}

TEST_F(OrderListsTest, PositionsOfAContractAreScrolledIntoView) {
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < 20; ++i) {
    InvestorPosition_Lite p = Position('2', 0, 1 + i, 3500);
    p.stk = STKPTR(0, 0, 1);
    positions.Add(p);
  }
  positions.Add(Position('3', 0, 2, 3530));
  XPPushRadioButton1Click();
  ktest::Pump(10);
  ASSERT_EQ(views[2]->TopItem(), views[2]->Items()->Item(0));
  ShowPositionOfContract(STKPTR(0, 0, 0));
  ktest::Pump(10);
  ASSERT_NE(views[2]->TopItem(), nullptr);
  EXPECT_GT(views[2]->TopItem()->Index(), 10);
}

// The main form's wiring: the lists move into the logged-in page and are filled there.
TEST_F(OrderListsTest, MainFormWiringPutsTheListsOnTheLoggedInPage) {
  WiredMainForm wired;
  TMFrame* form = wired.form;
  TTradeLoginPage* page = GetTradeLoginPage();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(GetTradePanelParts(), nullptr);
  EXPECT_EQ(form->XPListView1->Parent(), GetTradePanelParts()->Panel8);
  EXPECT_EQ(form->XPListView3->Parent(), GetTradePanelParts()->Panel16);
  EXPECT_EQ(PositionListView3(), form->XPListView3);
  Hooks().captionPositionColumns();
  EXPECT_EQ(form->XPListView3->Columns()->Count(), 15);
  // Only the available and average columns take the trade system's words; the volume stays.
  char closeable[16], average[16];
  EXPECT_STREQ(form->XPListView3->Columns()->Items(3)->Caption().c_str(), "持仓");
  EXPECT_STREQ(form->XPListView3->Columns()->Items(4)->Caption().c_str(), CloseableCaption(closeable));
  EXPECT_STREQ(form->XPListView3->Columns()->Items(5)->Caption().c_str(), AveragePriceCaption(average));
  Fill();
  XPPushRadioButton1Click();
  EXPECT_EQ(form->XPListView3->Items()->Count(), 3);
}

}  // namespace
