// The login page on a docked panel: the login button reads its boxes, the status line shows the
// refusals, the pages follow the page id, the link strip tells a lost link, and the checklist's
// confirmation opens trading and arms the automatic orders.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/startup/production_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_log.h"
#include "client/tradepanel/panel_settings.h"
#include "client/mainframe/mframe_tradekeys.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_rich_edit.h"
#include "client/trade/auto_order_checklist.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_monitor.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/graphics.h"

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
  // A notice coming up takes the focus.
  GetTradePanelState().page = kPageLogin;
  page->LayOut();
  page->XPComboBox1->SetFocus();
  GetTradePanelState().page = kPageLoginNotice;
  page->LayOut();
  ktest::Pump(20);
  EXPECT_EQ(GetFocus(), page->XPRichEdit1->Handle());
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

// The system notice wraps centred; the statement keeps its columns, left aligned, in 12 points.
TEST_F(LoginPageTest, TheNoticeModeFollowsWhatIsShown) {
  struct Case {
    bool centred;
    int points;
    TAlignment alignment;
    int size;
  };
  const Case cases[] = {{true, 0, taCenter, 9}, {false, 12, taLeftJustify, 12}, {false, 11, taLeftJustify, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    page->SetNoticeMode(c.centred, c.points);
    page->SetNoticeText("结算单");
    EXPECT_EQ(page->XPRichEdit1->WordWrap(), c.centred);
    EXPECT_EQ(page->XPRichEdit1->Paragraph()->Alignment(), c.alignment);
    page->XPRichEdit1->SetSelStart(1);
    EXPECT_EQ(page->XPRichEdit1->SelAttributes()->Size(), c.size);
  }
}

// The order tasks run on the notice page: it comes up over the lists, tells how the tasks went,
// and its button takes the panel back to the page it came from.
TEST_F(LoginPageTest, TheOrderTaskConsoleComesAndGoesOnTheNoticePage) {
  for (int from : {15, 12, 13}) {
    SCOPED_TRACE(from);
    GetTradePanelState().page = from;
    page->LayOut();
    OrderScript task = {};
    std::strcpy(task.code, "zz999");
    std::strcpy(task.description, "平仓 zz999");
    task.volume = 1;
    ASSERT_GE(GetOrderTaskRunner().Add(task), 0);
    GetOrderTaskRunner().StartOrderTasks();
    EXPECT_EQ(GetTradePanelState().page, kPageTaskAbort);
    EXPECT_TRUE(page->Panel13->Visible());
    EXPECT_NE(std::string(page->XPRichEdit1->Text().c_str()).find("商品不可交易"), std::string::npos);
    EXPECT_STREQ(page->XPButton19->Caption().c_str(), "确定");
    page->XPButton19->Click();
    EXPECT_EQ(GetTradePanelState().page, from == 15 ? 15 : kPageTrading);
    EXPECT_STREQ(page->XPButton19->Caption().c_str(), "确认");
    EXPECT_STREQ(page->XPRichEdit1->Text().c_str(), "");
    EXPECT_EQ(GetTradePanelState().consoleReturnPage, 0);
  }
}

}  // namespace

// The key table: each digit lands on exactly one key, the r-th key still free.
TEST(SoftKeyboard, TheKeyTablePlacesEachDigitOnTheDrawnFreeKey) {
  struct Case {
    std::vector<unsigned> draws;
    std::array<int, 10> table;
  };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {{9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
      // 0 on key 3; 1 on free key 5 of 9 (key 6); 2 on free key 12 mod 8 = 4 (key 5).
      {{3, 5, 12, 0, 0, 0, 0, 0, 0, 0}, {3, 4, 5, 0, 6, 2, 1, 7, 8, 9}},
  };
  for (const Case& c : cases) {
    size_t next = 0;
    const std::array<int, 10> table = SoftKeyTable([&] { return c.draws[next++]; });
    EXPECT_EQ(table, c.table);
    EXPECT_EQ(next, 10u);
  }
}

TEST(SoftKeyboard, KeysAppendDigitsUpTo63AndBackSpaceRemovesOne) {
  const std::string long62(62, '1'), long63(63, '1');
  struct Case {
    std::string before;
    const char* caption;
    std::string after;
  };
  const Case cases[] = {
      {"", "7", "7"},           {"12", "0", "120"},  {long62, "5", long62 + "5"}, {long63, "5", long63},
      {"123", "←退格", "12"}, {"", "←退格", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(SoftKeyPress(c.before, c.caption), c.after) << c.before.size();
}

namespace {

class LoginLookTest : public LoginPageTest {
 protected:
  void FillPage(std::vector<std::string> seats) {
    PanelSetupResult r;
    r.seatNames = std::move(seats);
    r.selectedSeat = 0;
    r.bound = true;
    r.serverNames = {"电信主站", "联通主站"};
    r.settings.accounts = {"1001", "1002"};
    r.settings.openAccountWeb = "http://127.0.0.1/";
    page->FillFromSetup(r);
    page->SetSoftKeys({7, 2, 9, 0, 4, 1, 8, 3, 6, 5});
    std::strcpy(VerifyCode, "3719");
    const VerifyDigitLook looks[4] = {{0, 0x204080}, {150, 0x008000}, {299, 0x800000}, {40, 0x000080}};
    std::copy(std::begin(looks), std::end(looks), VerifyLook);
    page->PanelVerify->DrawCode();
    page->LayOut();
    ktest::Pump(20);
  }
};

// The page as the trader sees it: the block centred, the seat box under the servers, the drawn
// code and the shuffled soft keyboard beside the password.
TEST_F(LoginLookTest, TheLoginPageWithSeatsCodeAndSoftKeyboard) {
  FillPage({"期货一号席位"});
  page->ImageSoftKeyClick();
  ktest::Pump(20);
  EXPECT_TRUE(page->XPComboBoxSeats->Visible());
  EXPECT_TRUE(page->PanelSoftKey->Visible());
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(page->Panel11->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/trade_login_page.png"));
}

TEST_F(LoginLookTest, NoSeatHidesTheSeatBox) {
  FillPage({});
  EXPECT_FALSE(page->LabelSeats->Visible());
  EXPECT_FALSE(page->XPComboBoxSeats->Visible());
}

// The code is a picture: no caption holds the digits, and a digit's pixels are in its colour.
TEST_F(LoginLookTest, TheCodeIsDrawnAsAPicture) {
  FillPage({});
  EXPECT_STREQ(page->PanelVerify->Caption().c_str(), "");
  TBitmap* b = page->PanelVerify->VerifyBitmap();
  ASSERT_EQ(b->Width(), page->PanelVerify->Width());
  int first = 0, other = 0;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) {
      const COLORREF c = b->PixelAt(x, y);
      if (c == 0x204080 && x < 20) ++first;
      if (c != 0xFFFFFF && c != 0x204080 && c != 0x008000 && c != 0x800000 && c != 0x000080) ++other;
    }
  EXPECT_GT(first, 10);
  EXPECT_EQ(other, 0);
}

// The block keeps its designed offsets wherever it is centred.
TEST_F(LoginLookTest, ResizingCentresTheBlock) {
  FillPage({});
  for (int width : {900, 1280, 500}) {
    SCOPED_TRACE(width);
    host->SetWidth(width);
    ktest::Pump(20);
    const int blockLeft = page->XPListBox1->Left();
    const int blockRight = page->PanelSoftKey->Left() + page->PanelSoftKey->Width();
    EXPECT_EQ(blockLeft, std::max(0, (page->Panel11->Width() - (blockRight - blockLeft)) / 2));
    EXPECT_EQ(page->Label10->Width(), blockRight - blockLeft);
    EXPECT_EQ(page->Label10->Left(), blockLeft);
    EXPECT_EQ(page->XPEditSK1->Left(), page->XPComboBoxSecurityType->Left() + 86);
    EXPECT_EQ(page->Label27->Left() + page->Label27->Width(), page->XPEdit5->Left() + page->XPEdit5->Width());
    EXPECT_EQ(page->Label1->Left(), page->XPCheckBox1->Left() + page->XPCheckBox1->Width() + 5);
    EXPECT_EQ(page->XPEdit5->Left() - blockLeft, 288);
  }
}

// Soft keys type into the password box while it is enabled; the keyboard stays while the focus
// is on the box or a key, through the main form's wiring of UM_FOCUS_LEFT.
TEST_F(LoginLookTest, SoftKeysTypeAndFollowTheFocus) {
  FillPage({});
  page->ImageSoftKeyClick();
  page->SoftKeys[0]->Click();  // 7
  page->SoftKeys[1]->Click();  // 2
  page->SoftKeys[10]->Click();
  page->SoftKeys[2]->Click();  // 9
  EXPECT_STREQ(page->XPEdit5->Text().c_str(), "79");
  page->XPEdit5->SetEnabled(false);
  page->SoftKeys[3]->Click();
  EXPECT_STREQ(page->XPEdit5->Text().c_str(), "79");
  page->XPEdit5->SetEnabled(true);

  const MFrameHooks h = ProductionHooks();
  ASSERT_TRUE(h.focusLeft);
  const LPARAM box = reinterpret_cast<LPARAM>(page->XPEdit5);
  h.focusLeft(box, page->SoftKeys[4]->Handle());
  EXPECT_TRUE(page->PanelSoftKey->Visible());
  h.focusLeft(box, page->XPEdit5->Handle());
  EXPECT_TRUE(page->PanelSoftKey->Visible());
  h.focusLeft(box, page->XPComboBox1->Handle());
  EXPECT_FALSE(page->PanelSoftKey->Visible());
}

std::vector<COLORREF> Pixels(TBitmap* b) {
  std::vector<COLORREF> out;
  for (int y = 0; y < b->Height(); ++y)
    for (int x = 0; x < b->Width(); ++x) out.push_back(b->PixelAt(x, y));
  return out;
}

// A wrong code is refused and a new one drawn: the panel shows the new code, not the old one.
TEST_F(LoginLookTest, AWrongCodeShowsTheNewCode) {
  FillPage({});
  page->XPListBox1->SetItemIndex(0);
  page->XPComboBox1->SetText("1001");
  page->XPEdit5->SetText("111111");
  page->XPComboBoxSecurityType->SetItemIndex(0);
  page->XPEditSK1->SetText("0000");
  const std::vector<COLORREF> old = Pixels(page->PanelVerify->VerifyBitmap());
  page->XPButton5->Click();
  EXPECT_STREQ(page->Label10->Caption().c_str(), "请填入正确的验证码。");
  const std::vector<COLORREF> shown = Pixels(page->PanelVerify->VerifyBitmap());
  EXPECT_NE(shown, old);
  page->PanelVerify->DrawCode();  // the code asked for now, drawn afresh
  EXPECT_EQ(Pixels(page->PanelVerify->VerifyBitmap()), shown);
}

// The set-up gives the security controls back after they were hidden, takes the dynamic
// password away with NoSK 1, and shows the hint of the site choice.
TEST_F(LoginLookTest, TheSetUpRestoresTheSecurityControls) {
  FillPage({});
  EXPECT_STREQ(page->Label10->Caption().c_str(), "电信、联通用户请分别登录电信、联通站点。");
  EXPECT_EQ(page->XPComboBoxSecurityType->Items()->Count(), 2);
  page->LabelSK1->SetVisible(false);
  page->XPComboBoxSecurityType->SetVisible(false);
  page->XPEditSK1->SetVisible(false);
  PanelSetupResult r;
  r.bound = true;
  r.settings.noSK = 1;
  page->FillFromSetup(r);
  EXPECT_TRUE(page->LabelSK1->Visible());
  EXPECT_TRUE(page->XPComboBoxSecurityType->Visible());
  EXPECT_TRUE(page->XPEditSK1->Visible());
  ASSERT_EQ(page->XPComboBoxSecurityType->Items()->Count(), 1);
  EXPECT_STREQ(page->XPComboBoxSecurityType->Items()->Strings(0).c_str(), "验证码");
}

int32_t RefusingLogin(HWND, UINT, int32_t, const char*, const char*, const char*, const char*) {
  return 0x7FFFFFFC;
}

// A refused login gives the page back: the controls enabled, the security controls shown and
// the password box focused.
TEST_F(LoginLookTest, ARefusedLoginRefocusesThePassword) {
  FillPage({});
  const auto saved = g_TradeApi.TradeInitialize;
  g_TradeApi.TradeInitialize = RefusingLogin;
  page->XPListBox1->SetItemIndex(0);
  page->XPComboBox1->SetText("1001");
  page->XPEdit5->SetText("111111");
  page->XPComboBoxSecurityType->SetItemIndex(1);
  page->XPEditSK1->SetText("5678");
  page->XPEditSK1->SetVisible(false);
  page->XPButton28->SetFocus();
  ktest::Pump(20);
  page->XPButton5->Click();
  EXPECT_FALSE(page->XPEdit5->Enabled());
  MSG m;
  while (LoginCallPending() && GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
  ktest::Pump(20);
  g_TradeApi.TradeInitialize = saved;
  EXPECT_STREQ(page->Label10->Caption().c_str(), "登录失败。");
  EXPECT_TRUE(page->XPEdit5->Enabled());
  EXPECT_TRUE(page->XPButton5->Enabled());
  EXPECT_TRUE(page->XPEditSK1->Visible());
  EXPECT_EQ(GetFocus(), page->XPEdit5->Handle());
  GetTradeLogBook().CloseTradeLog();
}

}  // namespace
