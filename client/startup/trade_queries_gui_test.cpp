// The maximum-volume query of the standard and keyboard layouts: when it asks, at which price,
// what it shows, its own interval per contract, and the RADIZ library's empty request; and the
// login page's disclaimer label as the main form wires it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/net/sys_msg_window.h"
#include "client/trade/stop_order_dialog.h"
#include "client/trade/stop_order_form.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/trade_queries.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/time.h"

namespace {

using tradepanel_testing::PanelTest;
using tradepanel_testing::WiredMainForm;

std::vector<std::string>* g_calls = nullptr;
int32_t g_answer = 0;

int32_t MaxVolume(const char* code, const char* exchange, double price, char direction, char offset, char hedge) {
  char text[96];
  if (!code[0] && !exchange[0] && price == 0 && !direction && !offset && !hedge)
    std::snprintf(text, sizeof text, "empty");
  else
    std::snprintf(text, sizeof text, "%s %s %.0f %c%c%c", code, exchange, price, direction, offset, hedge);
  g_calls->push_back(text);
  return g_answer;
}

class MaxVolumeQueryTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    g_calls = &calls;
    g_answer = 0;
    g_TradeApi.QueryMaxOrderVolume = MaxVolume;
    SYSTEMTIME utc{};
    utc.wYear = 2026, utc.wMonth = 12, utc.wDay = 15, utc.wHour = 2;
    clock = std::make_unique<kwin::testing::TestClock>(utc, 480);
    LastVolumeQueryTick = 0;
    LastVolumeQueryCode[0] = 0;
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBounds(0, 0, 400, 300);
    InstallOrderEntry(host.get());
    pages = new TPanel(host.get());
    pages->SetParent(host.get());
    pages->SetBounds(0, 0, 10, 10);
    InstallTradeLoginPage(pages, nullptr);
    GetTradePanelState().page = kPageTrading;
    std_ = GetStdOrderPanel();
    ASSERT_NE(std_, nullptr);
    CContractInfo cu = CopperRow();
    // A contract of the trading server without a quote instrument.
    CContractInfo bare = Row("zz9999", STKPTR(255, 255, 0xFFFF));
    std::memcpy(bare.exchange, "SHFE", 4);
    GetContractTable().Assign({cu, bare});
    GetTradePanelOptions().HedgeFlagChar = '1';
    GetOrderEntryOptions() = OrderEntryOptions();
    host->Show();
  }
  void TearDown() override {
    SetOrderEntryMode(0);
    RemoveTradeLoginPage();
    RemoveOrderEntry();
    host.reset();
    OrderInstrument = NoInstrument();
    clock.reset();
    LastVolumeQueryTick = 0;
    LastVolumeQueryCode[0] = 0;
    g_calls = nullptr;
    PanelTest::TearDown();
  }
  TKbdOrderPanel* Keyboard() {
    SetOrderEntryMode(1);
    ShowOrderEntryLayout();
    return GetKbdOrderPanel();
  }
  std::vector<std::string> Boxes() {
    std::vector<std::string> t;
    for (const auto& b : boxes.Boxes()) t.push_back(b.caption + ": " + b.text);
    boxes.Clear();
    return t;
  }
  std::string Line() { return std_->Label1005->Visible() ? std_->Label1005->Caption().c_str() : "(hidden)"; }

  std::vector<std::string> calls;
  std::unique_ptr<kwin::testing::TestClock> clock;
  kwin::testing::MessageBoxRecorder boxes;
  std::unique_ptr<TForm> host;
  TPanel* pages = nullptr;
  TStdOrderPanel* std_ = nullptr;
};

// The standard layout: the price the query is asked at, and the line it leaves.
TEST_F(MaxVolumeQueryTest, TheStandardLayoutAsksAtThePriceOfItsEntry) {
  constexpr int32_t kNone = static_cast<int32_t>(0x80000000u);
  struct Case {
    const char* name;
    const char* price;  // the price edit's text
    bool market;
    int32_t bid, ask, last;
    bool useLastClose;
    char direction;
    const char* call;  // "" when nothing is asked
    const char* line;
  };
  const Case cases[] = {
      {"counter price, buy", "对手价", false, 3500, 3502, 3501, false, '0', "cu2602 SHFE 3502 001", "正在查询可开数量..."},
      {"counter price, sell", "对手价", false, 3500, 3502, 3501, false, '1', "cu2602 SHFE 3500 101", "(hidden)"},
      {"queue price, buy", "挂单价", false, 3500, 3502, 3501, false, '0', "cu2602 SHFE 3500 001", "正在查询可开数量..."},
      {"last price", "最新价", false, 3500, 3502, 3501, false, '0', "cu2602 SHFE 3501 001", "正在查询可开数量..."},
      {"upper limit", "涨停价", false, 3500, 3502, 3501, false, '0', "cu2602 SHFE 3700 001", "正在查询可开数量..."},
      {"lower limit", "跌停价", false, 3500, 3502, 3501, false, '1', "cu2602 SHFE 3300 101", "(hidden)"},
      {"typed price", "3600", false, 3500, 3502, 3501, false, '0', "cu2602 SHFE 3600 001", "正在查询可开数量..."},
      {"market order", "", true, 3500, 3502, 3501, false, '0', "cu2602 SHFE 0 001", "正在查询可开数量..."},
      {"no ask", "对手价", false, 3500, 0, 3501, false, '0', "", "请填入正确的价格。"},
      {"no ask, the previous close", "对手价", false, 3500, 0, 3501, true, '0', "cu2602 SHFE 3490 001",
       "正在查询可开数量..."},
      {"no last price", "最新价", false, 3500, 3502, kNone, false, '0', "", "请填入正确的价格。"},
      {"no word", "abc", false, 3500, 3502, 3501, false, '0', "", "请填入正确的价格。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Quote(c.bid, c.ask, c.last);
    GetOrderEntryOptions().useLastClose = c.useLastClose;
    std_->SetContractText("cu2602");
    std_->ComboBox1002->SetItemIndex(0);
    std_->SetMarket(c.market);
    std_->SetPriceText(c.price);
    std_->Label1005->SetCaption("");
    std_->Label1005->SetVisible(false);
    calls.clear();
    clock->Advance(10000);
    QueryMaxOrderVolume(true, c.direction);
    EXPECT_EQ(calls, c.call[0] ? std::vector<std::string>{c.call} : std::vector<std::string>{});
    EXPECT_EQ(Line(), c.line);
    // Asked on its own, a missing price is told to nobody.
    if (c.call[0]) continue;
    std_->Label1005->SetVisible(false);
    QueryMaxOrderVolume(false, c.direction);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Line(), "(hidden)");
  }
  EXPECT_TRUE(Boxes().empty());
}

// When nothing is asked, and what a refusal of the library shows.
TEST_F(MaxVolumeQueryTest, TheStandardLayoutAsksOnlyForAnOpenOfAKnownContract) {
  Quote(3500, 3502, 3501);
  std_->SetPriceText("对手价");
  std_->SetContractText("cu2602");
  std_->ComboBox1002->SetItemIndex(1);  // a close
  QueryMaxOrderVolume(true, '0');
  std_->ComboBox1002->SetItemIndex(0);
  std_->SetContractText("");
  QueryMaxOrderVolume(true, '0');
  std_->SetContractText("nosuch");
  QueryMaxOrderVolume(true, '0');
  std_->SetContractText("zz9999");  // no quote to price the word
  std_->Label1005->SetCaption("");
  QueryMaxOrderVolume(true, '0');
  EXPECT_EQ(std::string(std_->Label1005->Caption().c_str()), "");
  std_->SetContractText("cu2602");
  std_->XPButton1026->SetEnabled(false);
  QueryMaxOrderVolume(true, '0');
  EXPECT_TRUE(calls.empty());

  std_->XPButton1026->SetEnabled(true);
  g_answer = -3;
  QueryMaxOrderVolume(true, '0');
  EXPECT_EQ(calls, std::vector<std::string>{"cu2602 SHFE 3502 001"});
  EXPECT_EQ(Line(), "查询可开数量失败 (-3) ");
  EXPECT_TRUE(Boxes().empty());
}

// Two queries within the interval: another contract goes, the same one in another case is held
// back with the line naming the interval.
TEST_F(MaxVolumeQueryTest, TheIntervalHoldsBackOnlyTheSameContract) {
  Quote(3500, 3502, 3501);
  std_->SetPriceText("3600");
  std_->ComboBox1002->SetItemIndex(0);
  std_->SetContractText("cu2602");
  QueryMaxOrderVolume(true, '0');
  clock->Advance(2000);
  std_->SetContractText("zz9999");
  QueryMaxOrderVolume(true, '0');
  clock->Advance(2000);
  std_->SetContractText("ZZ9999");
  QueryMaxOrderVolume(true, '0');
  EXPECT_EQ(Line(), "两次查询之间应间隔 10 秒。");
  QueryMaxOrderVolume(false, '1');  // the sell side after an answer is never held back
  clock->Advance(8000);
  QueryMaxOrderVolume(true, '0');
  EXPECT_EQ(calls, (std::vector<std::string>{"cu2602 SHFE 3600 001", "zz9999 SHFE 3600 001", "zz9999 SHFE 3600 101",
                                             "zz9999 SHFE 3600 001"}));
}

TEST_F(MaxVolumeQueryTest, TheKeyboardLayoutTellsInBoxes) {
  TKbdOrderPanel* k = Keyboard();
  ASSERT_NE(k, nullptr);
  k->SetContractText("cu2602");
  k->ComboBox5->SetItemIndex(0);
  k->SetPriceText("对手价");
  Quote(3500, 3502, 3501);
  k->QueryOpenable(true);
  EXPECT_EQ(calls, std::vector<std::string>{"cu2602 SHFE 3502 001"});
  EXPECT_TRUE(Boxes().empty());

  // Without quotes the word gives no price: nothing is sent, the focus goes back to the price.
  calls.clear();
  clock->Advance(11000);
  Quote(0, 0, 0);
  k->Panel12->Tag = 0;
  k->QueryOpenable(true);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"提示: 请填入正确的价格。  "});
  EXPECT_EQ(k->Panel12->Tag, reinterpret_cast<intptr_t>(k->XPEdit2->Handle()));

  Quote(3500, 3502, 3501);
  k->QueryOpenable(true);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"提示: 为减轻对交易服务器的压力，两次查询之间应间隔 10 秒。  "});
  clock->Advance(11000);
  g_answer = 7;
  k->QueryOpenable(true);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"提示: 查询可开数量失败(7)。  "});
  EXPECT_EQ(calls, std::vector<std::string>{"cu2602 SHFE 3502 001"});
}

// The RADIZ library is sent an empty request whenever the entry raised no refusal, even when the
// entry would ask nothing; a price it cannot make is still refused.
TEST_F(MaxVolumeQueryTest, RadizGetsTheEmptyRequest) {
  RadizMode = true;
  std_->FillOffsets();  // the trade system's words
  Quote(3500, 3502, 3501);
  std_->SetPriceText("对手价");
  std_->SetContractText("cu2602");
  std_->ComboBox1002->SetItemIndex(0);
  QueryMaxOrderVolume(true, '0');
  std_->ComboBox1002->SetItemIndex(1);
  QueryMaxOrderVolume(true, '0');
  EXPECT_EQ(calls, (std::vector<std::string>{"empty", "empty"}));
  calls.clear();
  std_->ComboBox1002->SetItemIndex(0);
  Quote(3500, 0, 3501);
  clock->Advance(11000);
  QueryMaxOrderVolume(true, '0');
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(Line(), "请填入正确的价格。");
  RadizMode = false;
}

// A refresh, by the user or by the result chain, closes an open stop dialog: the positions it
// edits are about to go.
class RefreshStopDialogTest : public MaxVolumeQueryTest {};

TEST_F(RefreshStopDialogTest, TheRefreshClosesAnOpenStopDialog) {
  g_TradeApi.QueryOrder = [](int32_t) { return 0; };
  GetTradeLists().positions.Add(tradepanel_testing::Position('2', 0, 3));
  StopOrderDialogState state(&GetTradeLists().positions.GetData()[0]);
  auto dialog = std::make_unique<TSetStopOrderDlg>(nullptr, state);
  dialog->Show();
  ktest::Pump(20);
  ASSERT_TRUE(dialog->Visible());
  XPButton4Click(false);
  ktest::Pump(20);
  EXPECT_FALSE(dialog->Visible());
}

// The login page's "免责条款": the main form's disclaimer without an advertisement, otherwise
// the advertisement in the system message window under the set-up's caption.
class DisclaimerWiringTest : public PanelTest {
 protected:
  // The main form's system message window: it keeps one at a time.
  static std::string ShownCaption(TMFrame* form) {
    std::vector<TSysMsgDlg*> shown;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* d = dynamic_cast<TSysMsgDlg*>(form->Components(i))) shown.push_back(d);
    return shown.size() == 1 ? shown[0]->Caption().c_str() : "(" + std::to_string(shown.size()) + " windows)";
  }
};

TEST_F(DisclaimerWiringTest, TheLabelShowsTheAdvertisementOrTheDisclaimer) {
  WiredMainForm wired;
  TMFrame* form = wired.form;
  TTradeLoginPage* page = GetTradeLoginPage();
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini",
                             "[UserInfo]\r\nTradeAD=期货交易风险提示书与免责声明全文请阅读\r\n"));
  ASSERT_TRUE(tree.WriteFile("korlan/bin/tradead.txt", "风险提示\r\n"));
  page->Label27->OnClick(page->Label27);
  // At most 31 bytes of the setting: 15 characters of two bytes each.
  EXPECT_EQ(ShownCaption(form), "期货交易风险提示书与免责声明全");

  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[UserInfo]\r\nTradeAD=\r\n"));
  page->Label27->OnClick(page->Label27);
  EXPECT_EQ(ShownCaption(form), "免责公告");

  wired.Close();
  ShowDisclaimer = nullptr;
  ShowTradeAdvert = nullptr;
}

}  // namespace
