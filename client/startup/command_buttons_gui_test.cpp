// The trading panel's command strip as the main form holds it: where it shows, the float and
// dock with the remembered place and height, the lock and its unlock by the trading password,
// the hide, the main form's idle lock and keyboard focus from the tracked input, the saved
// geometry, and the link-state text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/controls/xp_list_view.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trading_params.h"
#include "client/tradepanel/command_buttons.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_entry.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/order_panel_keyboard.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/quick_deal.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/comctrls_bars.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/win32/input.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

using tradepanel_testing::PanelTest;
using tradepanel_testing::WiredMainForm;

int32_t Initialize(HWND, uint32_t, int32_t, const char*, const char*, const char*, const char*) { return 0; }

// The main form with the program's wiring and the panel's pages made, logged in on page 12.
class CommandStripTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    wired = std::make_unique<WiredMainForm>(1280, 900);
    form = wired->form;
    form->SetClientWidth(1280);
    form->SetClientHeight(900);
    page = GetTradeLoginPage();
    ASSERT_NE(page, nullptr);
    strip = GetTradeCommandStrip();
    ASSERT_NE(strip, nullptr);
    WriteAccountIni("");
    GetTradingParams() = TradingParams();
    form->Panel7->SetHeight(240);
    form->Panel7->SetVisible(true);
    GoToPage(kPageTrading);
  }
  void TearDown() override {
    wired.reset();
    GetTradingParams() = TradingParams();
    g_TradeApi.TradeInitialize = nullptr;
    PanelTest::TearDown();
  }
  static void GoToPage(int id) {
    GetTradePanelState().page = id;
    GetTradePanelSurface().LayOut();
  }
  static std::string Account(const char* section, const char* key) {
    char value[64] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, InvestorFile("Consign.ini").c_str());
    return value;
  }
  std::vector<int> Place() const {
    const TRect r = form->Panel7->BoundsRect();
    return {r.left, r.top, r.Width(), r.Height()};
  }

  std::unique_ptr<WiredMainForm> wired;
  TMFrame* form = nullptr;
  TTradeLoginPage* page = nullptr;
  TTradeCommandStrip* strip = nullptr;
};

TEST_F(CommandStripTest, TheFourButtonsStandAtThePanelsRightEdgeOnThePagesThatCarryThem) {
  EXPECT_EQ(strip->PanelCmdBtn->Parent(), form->Panel7);
  EXPECT_EQ(strip->PanelCmdBtn->Width(), 21);
  const TXPButton* buttons[] = {strip->XPButtonCmdClose, strip->XPButtonCmdFloat, strip->XPButtonCmdMinimize,
                                strip->XPButtonCmdLock};
  const char* hints[] = {"关闭", "浮动", "隐藏", "锁定"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(buttons[i]->Tag, i);  // the picture's index
    EXPECT_EQ(buttons[i]->Width(), 20);
    EXPECT_EQ(buttons[i]->Height(), 20);
    EXPECT_STREQ(buttons[i]->Hint().c_str(), hints[i]);
  }
  EXPECT_EQ(strip->ImageListCmdButton->Count(), 4);
  EXPECT_EQ(strip->ImageListCmdButton->Width(), 15);
  struct Case {
    int before, page;
    bool shown;
  } cases[] = {
      {12, 0, false}, {0, 12, true}, {0, 9, false}, {0, 16, true}, {0, 19, true},  {0, 20, true},
      {0, 22, true},  {0, 2, false}, {12, 21, true}, {0, 21, false}, {12, 23, true}, {0, 17, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.page));
    GoToPage(c.before);
    GoToPage(c.page);
    EXPECT_EQ(strip->PanelCmdBtn->Visible(), c.shown);
  }
  // Each face shows its picture: the lock's padlock fills the middle of the button, the close
  // button's cross leaves it mostly empty.
  auto ink = [&](TXPButton* b) {
    TBitmap face;
    face.SetSize(20, 20);
    face.Canvas()->Brush()->SetColor(clWhite);
    face.Canvas()->FillRect(TRect(0, 0, 20, 20));
    XPButtonCmdCloseDrawCaption(b, face.Canvas()->Handle(), TRect(0, 0, 20, 20));
    int n = 0;
    for (int y = 10; y < 17; ++y)
      for (int x = 6; x < 15; ++x) n += GetPixel(face.Canvas()->Handle(), x, y) == RGB(0, 40, 120);
    return n;
  };
  EXPECT_GT(ink(strip->XPButtonCmdLock), 40);
  EXPECT_LT(ink(strip->XPButtonCmdClose), 30);
}

TEST_F(CommandStripTest, TheFloatButtonFloatsAtTheSavedPlaceOrCentredAndDocksAtTheSavedHeight) {
  struct Case {
    const char* floatPos;    // in the account file
    const char* wndHeight;   // written before docking; null: what floating wrote
    std::vector<int> place;  // of the floating panel
    int dockedHeight;
  } cases[] = {
      {"0,0,0,0", nullptr, {240, 315, 800, 269}, 240},
      {"100,50,600,300", nullptr, {100, 50, 600, 300}, 240},
      {"1260,50,600,300", nullptr, {240, 315, 800, 269}, 240},  // off the form's right side
      {"100,50,600,300", "100", {100, 50, 600, 300}, 218},      // below the splitter's minimum
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.floatPos);
    WritePrivateProfileStringA("UI", "FloatPos", c.floatPos, InvestorFile("Consign.ini").c_str());
    form->Panel7->SetHeight(240);
    strip->XPButtonCmdFloat->Click();
    EXPECT_TRUE(GetTradingParams().FloatUI);
    EXPECT_EQ(Account("Script", "FloatUI"), "1");
    EXPECT_EQ(Account("UI", "WndHeight"), "240");
    EXPECT_NE(form->Panel7->Align(), alBottom);
    EXPECT_FALSE(form->Splitter2->Visible());
    EXPECT_EQ(Place(), c.place);

    if (c.wndHeight) WritePrivateProfileStringA("UI", "WndHeight", c.wndHeight, InvestorFile("Consign.ini").c_str());
    strip->XPButtonCmdFloat->Click();
    EXPECT_FALSE(GetTradingParams().FloatUI);
    EXPECT_EQ(Account("Script", "FloatUI"), "0");
    EXPECT_EQ(form->Panel7->Align(), alBottom);
    EXPECT_TRUE(form->Splitter2->Visible());
    EXPECT_EQ(form->Panel7->Height(), c.dockedHeight);
    // Docked again right above the status bar (the page bar stands at the left), its splitter
    // right above it.
    ASSERT_NE(form->PagePanel->Align(), alBottom);
    EXPECT_EQ(form->Panel7->Top() + form->Panel7->Height(), form->StatusBar->Top());
    EXPECT_EQ(form->Splitter2->Top() + form->Splitter2->Height(), form->Panel7->Top());
    const std::vector<int>& p = c.place;
    EXPECT_EQ(Account("UI", "FloatPos"), std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                                             std::to_string(p[2]) + "," + std::to_string(p[3]));
  }
  // Without a sender (the close, other parts) a floating panel docks and stays set to float.
  strip->XPButtonCmdFloat->Click();
  OnTradeFloatClick(nullptr);
  EXPECT_EQ(form->Panel7->Align(), alBottom);
  EXPECT_TRUE(GetTradingParams().FloatUI);
  EXPECT_EQ(Account("Script", "FloatUI"), "1");
  OnTradeFloatClick(nullptr);  // docked already: nothing more happens
  EXPECT_EQ(form->Panel7->Align(), alBottom);
}

// The trading command shows the docked panel above the status bar, its splitter above it.
TEST_F(CommandStripTest, TheTradingCommandDocksThePanelAboveTheStatusBar) {
  g_TradeApi.TradeInitialize = Initialize;
  form->Panel7->SetVisible(false);
  form->Splitter2->SetVisible(false);
  form->N37->SetChecked(false);
  form->Panel7->SetTop(form->ClientHeight());  // left below every bar, as when it was first made
  form->ToolButton17Click(nullptr);
  ASSERT_TRUE(form->Panel7->Visible());
  ASSERT_NE(form->PagePanel->Align(), alBottom);
  EXPECT_EQ(form->Panel7->Top() + form->Panel7->Height(), form->StatusBar->Top());
  EXPECT_EQ(form->Splitter2->Top() + form->Splitter2->Height(), form->Panel7->Top());
}

// The lock leaves only the password and the unlock button; the password must match exactly,
// and it shows nowhere.
TEST_F(CommandStripTest, TheLockedPanelOpensAgainOnlyWithTheExactTradingPassword) {
  page->XPListBox1->Items()->Add("主站");
  page->XPListBox1->SetItemIndex(0);
  page->XPComboBox1->SetText("1001");
  UnlockPassword.Set("Pass-1234");
  GoToPage(kPageTrading);
  strip->XPButtonCmdLock->Click();
  const TradePanelState& st = GetTradePanelState();
  EXPECT_TRUE(st.tradingLocked);
  EXPECT_TRUE(form->TradePanelLocked);  // what the main form's idle rules see
  EXPECT_EQ(st.page, kPageLogin);
  EXPECT_TRUE(page->Panel11->Visible());
  EXPECT_FALSE(page->PanelTrading->Visible());
  EXPECT_FALSE(strip->PanelCmdBtn->Visible());
  EXPECT_STREQ(page->Label10->Caption().c_str(), "交易已锁定，请输入交易密码解锁。");
  EXPECT_STREQ(page->XPButton5->Caption().c_str(), "解锁");
  EXPECT_TRUE(page->XPButton5->Enabled());
  EXPECT_TRUE(page->XPEdit5->Enabled());
  EXPECT_STREQ(page->XPEdit5->Text().c_str(), "");
  EXPECT_FALSE(page->XPComboBox1->Enabled());
  EXPECT_FALSE(page->XPListBox1->Enabled());
  // Nothing else of the page answers a click: not 退出, 网上开户 or the seat box.
  for (int i = 0; i < page->Panel11->ControlCount(); ++i) {
    TControl* c = page->Panel11->Controls(i);
    if (!c->Visible() || !c->Enabled() || c == page->XPEdit5 || c == page->XPButton5) continue;
    if (dynamic_cast<TWinControl*>(c) || c == page->Label1) ADD_FAILURE() << "enabled at " << c->Left() << "," << c->Top();
  }
  for (TControl* c : {static_cast<TControl*>(page->LabelSK1), static_cast<TControl*>(page->XPComboBoxSecurityType),
                      static_cast<TControl*>(page->XPEditSK1), static_cast<TControl*>(page->PanelVerify)})
    EXPECT_FALSE(c->Visible());

  g_TradeApi.TradeInitialize = Initialize;
  for (const char* wrong : {"Pass-123", "Pass-12345", "pass-1234", "Pass-1234 ", ""}) {
    SCOPED_TRACE(wrong);
    page->XPEdit5->SetText(wrong);
    page->XPButton5->Click();
    EXPECT_TRUE(st.tradingLocked);
    EXPECT_EQ(st.page, kPageLogin);
    EXPECT_EQ(std::string(page->Label10->Caption().c_str()).find("Pass"), std::string::npos);
  }
  EXPECT_STREQ(page->Label10->Caption().c_str(), "登录失败。请填写用户号及交易密码。");  // the empty one
  page->XPEdit5->SetText("Pass-123");
  page->XPButton5->Click();
  EXPECT_STREQ(page->Label10->Caption().c_str(), "交易密码错误。");

  page->XPEdit5->SetText("Pass-1234");
  page->XPButton5->Click();
  EXPECT_FALSE(st.tradingLocked);
  EXPECT_EQ(st.page, kPageTrading);
  EXPECT_TRUE(page->PanelTrading->Visible());
  EXPECT_TRUE(strip->PanelCmdBtn->Visible());
  EXPECT_EQ(std::string(page->Label10->Caption().c_str()).find("Pass"), std::string::npos);
}

// The main form's one-second rules lock the panel after the account's idle minutes, counted
// from the platform's last input; the keyboard layout waits for the focus only when it is in
// use and open.
TEST_F(CommandStripTest, TheMainFormsTimerLocksTheIdlePanelAfterTheAccountsIdleMinutes) {
  kwin::testing::TestClock clock(SYSTEMTIME{2026, 3, 0, 5, 1, 30, 0, 0}, 480);
  form->ReconnectTries = -1;
  auto tick = [&](DWORD ms) {
    clock.Advance(ms);
    form->Timer1Timer(nullptr);
  };
  GetTradingParams().AutoLockSystem = 2;
  kwin::NoteUserInput();
  tick(60000);
  tick(59000);
  EXPECT_FALSE(GetTradePanelState().tradingLocked);
  kwin::NoteUserInput();  // the user typed: the two minutes start again
  tick(119000);
  EXPECT_FALSE(GetTradePanelState().tradingLocked);
  tick(1000);
  EXPECT_TRUE(GetTradePanelState().tradingLocked);
  EXPECT_EQ(GetTradePanelState().page, kPageLogin);
  EXPECT_STREQ(page->XPButton5->Caption().c_str(), "解锁");
  tick(600000);  // locked: nothing more to do
  EXPECT_EQ(GetTradePanelState().page, kPageLogin);

  // The keyboard layout: its grid takes the focus once FocusInputOrder seconds have passed.
  GetTradePanelState().tradingLocked = false;
  GetTradingParams().AutoLockSystem = 0;
  GetTradingParams().FocusInputOrder = 3;
  SetOrderEntryMode(kEntryKeyboard);
  GoToPage(kPageTrading);
  SetActiveWindow(form->Handle());
  TKbdOrderPanel* k = GetKbdOrderPanel();
  ASSERT_NE(k, nullptr);
  ASSERT_TRUE(k->Panel12->Visible());
  SetActiveWindow(nullptr);
  EXPECT_FALSE(KeyboardEntryWaiting());  // the main window is not the active one
  SetActiveWindow(form->Handle());
  GetTradePanelState().entryCollapsed = 1;
  EXPECT_FALSE(KeyboardEntryWaiting());
  GetTradePanelState().entryCollapsed = 0;
  SetOrderEntryMode(kEntryStandard);
  EXPECT_FALSE(KeyboardEntryWaiting());
}

TEST_F(CommandStripTest, TheHideButtonAndTheAutoHideGoThroughTheMainWindowsTradingCommand) {
  g_TradeApi.TradeInitialize = Initialize;
  form->ToolButton17Click(form->ToolButton17);  // the trading command shows the panel
  ASSERT_TRUE(form->Panel7->Visible());
  ASSERT_TRUE(form->N37->Checked());
  strip->XPButtonCmdMinimize->Click();
  EXPECT_FALSE(form->Panel7->Visible());
  EXPECT_FALSE(form->N37->Checked());
  form->ToolButton17Click(form->ToolButton17);
  Hooks().hideTradePanel();
  EXPECT_FALSE(form->Panel7->Visible());
  GetTradingParams().FloatUIAutoHide = false;
  EXPECT_FALSE(Hooks().tradePanelAutoHide());
  GetTradingParams().FloatUIAutoHide = true;
  EXPECT_TRUE(Hooks().tradePanelAutoHide());
}

// What the main form saves of the panel when it hides or closes: the place of its placement,
// the list area's shares the panel uses, and the orders filter.
TEST_F(CommandStripTest, TheSavedGeometryHoldsThePanelsOwnShares) {
  GetTradePanelState().pPercent = 600000;
  GetTradePanelState().pPercentWidth = 400000;
  GetTradePanelState().ordersFilter = 11;
  OnOrderRadioClick();  // the filter into the list's Tag
  Hooks().saveTradePanel(trade_testing::g_investor.c_str());
  EXPECT_EQ(Account("UI", "WndHeight"), "240");
  EXPECT_EQ(Account("UI", "PPercent"), "600000");
  EXPECT_EQ(Account("UI", "PPercentWidth"), "400000");
  EXPECT_EQ(Account("UI", "OrderTag"), "11");
  char shared[16] = {};
  GetPrivateProfileStringA("UI", "WndHeight", "", shared, sizeof shared, (std::string(UserPath) + "Consign.ini").c_str());
  EXPECT_STREQ(shared, "240");
  WritePrivateProfileStringA("UI", "FloatPos", "100,50,600,300", InvestorFile("Consign.ini").c_str());
  strip->XPButtonCmdFloat->Click();
  form->Panel7->SetBounds(120, 60, 640, 320);
  Hooks().saveTradePanel(trade_testing::g_investor.c_str());
  EXPECT_EQ(Account("UI", "FloatPos"), "120,60,640,320");
}

// The splitter tells a lost link on a red band, in text readable on it (at least 4.5:1).
TEST_F(CommandStripTest, ALostLinkIsToldReadablyInRedOnTheSplitter) {
  struct Case {
    int state;
    const char* text;
  } cases[] = {
      {-1, "交易服务器已断开。正在自动重连，请等待..."},
      {-2, "您已被交易服务器断开。"},
      {-5, "重新登录时出现错误。"},
      {0, nullptr},
      {3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    const char* text = ConnectionStateText(c.state);
    EXPECT_EQ(text ? std::string(text) : "-", c.text ? std::string(c.text) : "-");
  }
  // Drawn over the bar of a splitter on a form of its own.
  TForm host(nullptr);
  host.SetBorderStyle(bsNone);
  host.SetBounds(0, 0, 400, 22);
  auto* splitter = new TSplitter(&host);
  splitter->SetParent(&host);
  splitter->SetAlign(alClient);
  splitter->SetColor(static_cast<TColor>(RGB(38, 92, 150)));  // the main form's
  splitter->OnPaint = [splitter](TObject*) { Splitter2Paint(splitter); };
  host.Show();
  auto grab = [&] {
    splitter->Invalidate();
    return ktest::Grab(host.Handle());
  };
  GetTradePanelState().markers.connectionState = -2;
  const ktest::Image lost = grab();
  const COLORREF band = lost.At(1, 1);
  EXPECT_GT(GetRValue(band), 2 * (GetGValue(band) + GetBValue(band))) << std::hex << band << " is no red";
  const COLORREF text = tradepanel_testing::MostContrastingIn(lost, 0, 0, 400, 22, band);
  EXPECT_GT(lost.Count(0, 0, 400, 22, text), 20);
  EXPECT_GE(tradepanel_testing::ContrastRatio(text, band), 4.5) << std::hex << text << " on " << band;
  GetTradePanelState().markers.connectionState = 1;
  EXPECT_EQ(grab().Count(0, 0, 400, 22, band), 0);
}

}  // namespace
