// The quick-deal bar: it mirrors the standard order entry both ways, sends what it shows through
// the entry, steps the price as the entry does, and draws its six buttons from their tags.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/quick_order_panel.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/forms.h"

namespace {

using tradepanel_testing::PanelTest;

struct Sent {
  std::string code;
  double price;
  int volume;
  char direction, offset;
};
std::vector<Sent>* g_sent = nullptr;

int32_t Insert(const char* code, const char*, double price, int32_t volume, char direction, char offset, char,
               char, char* orderNo, char*) {
  g_sent->push_back({code, price, volume, direction, offset});
  std::strcpy(orderNo, "7");
  return 0;
}
int32_t CloseTodayTold(const char*) { return 1; }

class QuickDealTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    g_sent = &sent;
    g_TradeApi.OrderInsert = Insert;
    g_TradeApi.ProcessCloseToday = CloseTodayTold;
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBorderStyle(bsNone);
    host->SetBounds(0, 0, 660, 260);
    host->SetColor(clWhite);
    InstallQuickDealBar(host.get());
    InstallOrderEntry(host.get());
    bar = GetQuickDealBar();
    panel = GetStdOrderPanel();
    ASSERT_TRUE(bar && panel);
    bar->PanelQuickDeal->SetVisible(true);
    CContractInfo row = CopperRow();
    GetContractTable().Assign({row});
    REALDATA& q = MarketTable[0]->RealData[0];
    q = REALDATA{};
    q.bid[0].price = 3500;
    q.ask[0].price = 3502;
    q.last = 3501;
    GetOrderEntryOptions() = OrderEntryOptions();
    GetOrderEntryOptions().expressOrder = true;
    OrderInstrument = NoInstrument();
    host->Show();
    SetOrderContract(STKPTR(0, 0, 0), false);
  }
  void TearDown() override {
    RemoveOrderEntry();
    RemoveQuickDealBar();
    host.reset();
    OrderInstrument = NoInstrument();
    g_sent = nullptr;
    PanelTest::TearDown();
  }
  static std::string Text(TControl* c) { return c->Text().c_str(); }

  std::vector<Sent> sent;
  std::unique_ptr<TForm> host;
  TQuickDealBar* bar = nullptr;
  TStdOrderPanel* panel = nullptr;
};

TEST_F(QuickDealTest, TheBarMirrorsTheEntryBothWays) {
  EXPECT_EQ(Text(bar->XPComboBox8), "cu2602");
  EXPECT_EQ(Text(bar->XPEdit12), "2");
  EXPECT_EQ(Text(bar->XPPriceEdit2), "对手价");
  bar->XPEdit12->SetText("5");
  EXPECT_EQ(Text(panel->XPEdit1001), "5");
  panel->XPEdit1002->SetText("3499");
  EXPECT_EQ(Text(bar->XPPriceEdit2), "3499");
  // A disabled bar price copied back makes the entry's price a market price.
  bar->XPPriceEdit2->SetEnabled(false);
  SyncOrderEntryFromQuickDeal(false, false, true);
  EXPECT_TRUE(panel->Market());
  // Outside the standard layout nothing is copied.
  SetOrderEntryMode(2);
  bar->XPEdit12->SetText("9");
  EXPECT_EQ(Text(panel->XPEdit1001), "5");
  SetOrderEntryMode(0);
}

// The quantity and tick boxes of the bar and of every layout take digits only, typed as the
// trader types them.
TEST_F(QuickDealTest, TheQuantityAndTickBoxesOfEveryLayoutTakeDigitsOnly) {
  TKbdOrderPanel* kbd = GetKbdOrderPanel();
  TQuickOrderPanel* quick = GetQuickOrderPanel();
  ASSERT_TRUE(kbd && quick);
  const std::pair<const char*, TEdit*> boxes[] = {
      {"bar", bar->XPEdit12},           {"standard", panel->XPEdit1001}, {"keyboard", kbd->XPEdit1},
      {"quick", quick->XPEditF19},      {"ticks 1", quick->XPEditF20},   {"ticks 2", quick->XPEditF21}};
  for (const auto& [name, box] : boxes) {
    SCOPED_TRACE(name);
    box->SetText("");
    ktest::TypeText(box->Handle(), "3a-.9");
    EXPECT_EQ(Text(box), "39");
  }
}

TEST_F(QuickDealTest, EachButtonSendsWhatTheBarShowsWithItsDirectionAndOffset) {
  bar->XPEdit12->SetText("3");
  bar->XPPriceEdit2->SetText("3510");
  bar->ButtonClick(3);  // 卖转今
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].code, "cu2602");
  EXPECT_EQ(sent[0].volume, 3);
  EXPECT_DOUBLE_EQ(sent[0].price, 3510);
  EXPECT_EQ(std::string() + sent[0].direction + sent[0].offset, "13");
  std::string all;
  for (int tag : {0, 1, 2, 4, 5}) {
    bar->ButtonClick(tag);
    all += std::string() + sent.back().direction + sent.back().offset + " ";
  }
  EXPECT_EQ(all, "00 10 03 01 11 ");
}

TEST_F(QuickDealTest, TheBarsSpinnerStepsAsTheEntrysDoesAndShowsIt) {
  bar->StepPrice(+1);
  EXPECT_EQ(Text(panel->XPEdit1002), "3502");
  EXPECT_EQ(Text(bar->XPPriceEdit2), "3502");
  bar->StepPrice(-1);
  EXPECT_EQ(Text(bar->XPPriceEdit2), "3501");
}

// In the arbitrage mode the bar fills the standard layout shown and sends what it shows, but
// its exits and spinner run none of the layout's own routines.
TEST_F(QuickDealTest, InTheArbitrageModeTheBarOnlyCopiesIntoTheStandardLayout) {
  SetOrderEntryMode(3);
  bar->XPEdit12->SetText("4");
  EXPECT_EQ(Text(panel->XPEdit1001), "4");
  bar->StepPrice(+1);
  EXPECT_EQ(Text(bar->XPPriceEdit2), "对手价");
  bar->XPPriceEdit2->SetText("");
  bar->PriceExit();
  EXPECT_EQ(Text(panel->XPEdit1002), "");
  EXPECT_EQ(Text(bar->XPPriceEdit2), "");
  bar->XPPriceEdit2->SetText("3510");
  bar->ButtonClick(0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].volume, 4);
  EXPECT_DOUBLE_EQ(sent[0].price, 3510);
  SetOrderEntryMode(0);
}

TEST_F(QuickDealTest, TheBarAsTheTraderSeesIt) {
  bar->Buttons[0]->SetCaption("x");  // the captions come from the tags
  ktest::Pump(20);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(bar->PanelQuickDeal->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/quick_deal_bar.png"));
}

}  // namespace
