// The bank-transfer page on the logged-in page as the main form's wiring installs it: shown on
// page 17 only, the banks of the results in its box, a transfer typed and pressed, and the
// position grouping buttons at the heading.
#include "client/tradepanel/bank_page.h"
#include "client/tradepanel/panel_layout.h"

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_list_view.h"
#include "client/controls/xp_memo.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_tab_control.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/startup/tradepanel_gui_test_support.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/position_grouping.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox.h"

namespace {

using tradepanel_testing::PanelTest;
using tradepanel_testing::WiredMainForm;

// The library calls in order, as text. The stubs below are plain functions put into a table, so
// they have no object to keep a record in.
std::vector<std::string> g_calls;

int32_t Version() { return 28; }
void Free(void*) {}
// Writes its arguments into one line, so a single comparison covers the bank, the account, both
// passwords and the amount. The bank id is cut at four characters because the test copies it
// without a terminator. A result of 0 lets the page go on to its "in progress" notice.
int32_t ToFutures(const CKorlanTransferBankField* bank, const char* account, const char* funds, const char* bankPassword,
                  double amount) {
  char text[160];
  std::snprintf(text, sizeof text, "in %.4s %s %s %s %.2f", bank->bankId, account, funds, bankPassword, amount);
  g_calls.push_back(text);
  return 0;
}
// Left out of g_calls, so a query for the banks does not upset the exact comparisons.
int32_t QueryBank() { return 0; }
int32_t Detail() {
  g_calls.push_back("detail");
  return 0;
}
int32_t Positions(int32_t wait) {
  g_calls.push_back("positions " + std::to_string(wait));
  return 0;
}

// Builds the whole main form for each test and takes the pages from the wiring, so the tests also
// cover how the pages are installed. The trading library is replaced by the stubs above.
class BankPageTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    Application->Initialize();
    g_calls.clear();
    // The page state is global and is reset before the form is built, so the pages do not start
    // with the banks or texts of an earlier test.
    ResetBankPageState();
    wired = std::make_unique<WiredMainForm>();
    form = wired->form;
    // The getters are asked only now, since building the form is what creates the pages.
    page = GetTradeLoginPage();
    bank = GetBankTransferPage();
    g_TradeApi.GetTraderDllVersion = Version;
    g_TradeApi.TraderDllFree = Free;
    g_TradeApi.QueryBank = QueryBank;
    g_TradeApi.TransferBankToFuture = ToFutures;
    g_TradeApi.QueryInvestorPositionDetail = Detail;
    g_TradeApi.QueryInvestorPosition = Positions;
  }
  void TearDown() override {
    // The bank page sits on a panel of the logged-in page, so it is removed while the form still
    // exists.
    RemoveBankTransferPage();
    wired.reset();
    ResetBankPageState();
    PanelTest::TearDown();
  }
  // The page number alone changes nothing on screen; LayOut applies it, and the pump lets the
  // window messages run before visibility is read.
  void Show(int pageId) {
    GetTradePanelState().page = pageId;
    page->LayOut();
    ktest::Pump(10);
  }

  std::unique_ptr<WiredMainForm> wired;
  TMFrame* form = nullptr;
  TTradeLoginPage* page = nullptr;
  TBankTransferPage* bank = nullptr;
};

TEST_F(BankPageTest, TheBankPageShowsTheBanksAndSendsATypedTransfer) {
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->XPTabControl3->Parent(), page->PanelTrading);
  Show(kPageTrading);
  EXPECT_FALSE(bank->XPTabControl3->Visible());
  Show(kPageBank);
  EXPECT_TRUE(bank->XPTabControl3->Visible());
  // The body beside the tree, one pixel in.
  EXPECT_EQ(bank->XPTabControl3->Left(), 1);
  EXPECT_EQ(bank->XPTabControl3->Top(), 0);

  // Two banks from the library: the box shows them masked, the first chosen.
  for (const char* account : {"6222020200112233", "6217000011112222"}) {
    CKorlanTransferBankField b{};
    // The fourth digit tells the accounts apart: '2' makes bank 0001 with code B02, '7' makes bank
    // 0002 with code B07.
    std::memcpy(b.bankId, account[3] == '2' ? "0001" : "0002", 4);
    std::snprintf(b.bankCode, sizeof b.bankCode, "B0%c", account[3]);
    std::snprintf(b.bankName, sizeof b.bankName, "%s", account[3] == '2' ? "工商银行" : "建设银行");
    std::snprintf(b.bankAccount, sizeof b.bankAccount, "%s", account);
    // Event 23 brings one bank at a time by address. The record ends with this pass of the loop,
    // so the handler has to keep its own copy for the box and the later transfer.
    OnTradeEvent(23, reinterpret_cast<LPARAM>(&b));
  }
  ASSERT_EQ(bank->XPComboBoxBank->Items()->Count(), 2);
  // Only the last four digits are shown: 16 digits become 12 stars and "2233".
  EXPECT_STREQ(bank->XPComboBoxBank->Items()->Strings(0).c_str(), "工商银行 ************2233");
  GetBankPageState().bankSelection = 0;
  // The selection is changed in the state, and the notice makes the page carry it into the box.
  NotifyBankPage();
  EXPECT_EQ(bank->XPComboBoxBank->ItemIndex(), 0);

  // A refused amount leaves what was typed; a good one is sent and the edits are emptied.
  bank->XPPriceEditBank2->SetText("0");
  bank->XPEditBank1->SetText("111111");
  bank->XPButtonBank1->OnClick(bank->XPButtonBank1);
  EXPECT_STREQ(bank->LabelBankNotice->Caption().c_str(), "请正确填写转帐金额。");
  EXPECT_STREQ(bank->XPEditBank1->Text().c_str(), "111111");
  EXPECT_TRUE(g_calls.empty());
  bank->XPPriceEditBank2->SetText("5000");
  bank->XPEditBank2->SetText("123456");
  bank->XPButtonBank1->OnClick(bank->XPButtonBank1);
  EXPECT_EQ(g_calls, std::vector<std::string>{"in 0001 6222020200112233 111111 123456 5000.00"});
  EXPECT_STREQ(bank->LabelBankNotice->Caption().c_str(), "正在执行转帐（银行转期货）...");
  EXPECT_TRUE(bank->XPEditBank1->Text().IsEmpty());
  EXPECT_TRUE(bank->XPEditBank2->Text().IsEmpty());
  EXPECT_TRUE(bank->XPPriceEditBank2->Text().IsEmpty());
  // The password must be gone from the page state too, not just from the edit.
  EXPECT_TRUE(GetBankPageState().XPEditBank1.Empty());
  // The records tab shows the records' controls only.
  bank->XPTabControl3->SetTabIndex(1);
  // Called by hand, so the check does not depend on SetTabIndex raising the event.
  bank->XPTabControl3->OnChange(bank->XPTabControl3);
  EXPECT_TRUE(bank->XPMemoBank->Visible());
  EXPECT_FALSE(bank->XPComboBoxBank->Visible());
}

// With the funds password asked for, the funds page shows after the password was accepted and
// goes as soon as a later check refuses it.
TEST_F(BankPageTest, ARefusedFundsPasswordHidesTheFundsPage) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Trading.ini", "[Option]\r\nIOfundpwd=1\r\n"));
  TFundsPage* funds = GetFundsPage();
  ASSERT_NE(funds, nullptr);
  // Answers OK for any box, so the refusal cannot hold up the test; the earlier handler is put
  // back at the end.
  const kwin::MessageBoxHandler previous = kwin::SetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return IDOK; });
  RadizMode = true;
  // Set directly, in place of a password check that was accepted.
  GetBankPageState().XPTabControl6Visible = true;
  Show(kPageBank);
  EXPECT_TRUE(funds->XPTabControl6->Visible());
  const char refusal[] = "出入金密码错误";
  // The failure flag is added to event number 40, and the event then carries the message text
  // instead of a record.
  OnTradeEvent(40 | orvo::TRD_FAILED, reinterpret_cast<LPARAM>(refusal));
  EXPECT_FALSE(funds->XPTabControl6->Visible());
  kwin::SetMessageBoxHandler(previous);
}

TEST_F(BankPageTest, PositionGroupingSwitchesTheTicketColumns) {
  Hooks().captionPositionColumns();
  PositionGroupingButtons* b = GetPositionGroupingButtons();
  ASSERT_NE(b, nullptr);
  TXPListView* view = PositionListView3();
  ASSERT_NE(view, nullptr);
  // Columns 13 and 14 are read below, so at least 15 are needed.
  ASSERT_GE(view->Columns()->Count(), 15);
  // The second button shows the two ticket columns and asks for position details. The first one
  // hides them by setting their width to 0 and asks for positions with a wait of 1. The order in
  // g_calls follows the two clicks.
  b->XPRadioButton2->OnClick(b->XPRadioButton2);
  EXPECT_EQ(view->Columns()->Items(13)->Width(), 90);
  EXPECT_EQ(view->Columns()->Items(14)->Width(), 90);
  EXPECT_FALSE(PositionsByVariety);
  b->XPRadioButton1->OnClick(b->XPRadioButton1);
  EXPECT_EQ(view->Columns()->Items(13)->Width(), 0);
  EXPECT_TRUE(PositionsByVariety);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"detail", "positions 1"}));
}

}  // namespace
