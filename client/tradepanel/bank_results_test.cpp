// The bank results and the buttons of the bank and funds pages, over a recording trade library:
// the bank step of the loading, the masked accounts, the transfer records' order and the input
// checks of transfers and the funds password change.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>

#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/bank_state.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/win32/messagebox.h"

namespace {

using tradepanel_testing::PanelTest;

// Runs the bank results and the page buttons against a library that records its calls and queues
// its answers. The functions bound to g_TradeApi reach the current test's library through g_lib,
// so the fixture must set it before a call is made. Load starts the bank step and drains the
// queue, in which failures posted by the panel join the library's answers. Other tests hand
// results straight to OnTradeEvent or call a button's handler, and then compare the recorded
// calls, the page state and the message boxes.
struct BankLibrary : tradepanel_testing::FakeLibrary {
  std::vector<CKorlanTransferBankField> banks;
  std::map<std::string, std::string> accounts;  // bank id -> account the account query answers
  int32_t limitResult = 0;
  int32_t transferResult = 0;
};
// Plain function pointers cannot carry the fixture, so the functions below find its library here.
// SetUp sets it and TearDown clears it.
BankLibrary* g_lib = nullptr;

int32_t QueryBank() {
  g_lib->calls.push_back("QueryBank");
  // One result for each bank, then a 23 without a block as the end mark that sends OnBankList on
  // to the accounts. Two banks make three results.
  for (const auto& b : g_lib->banks) g_lib->posted.emplace_back(23, g_lib->Block(&b, sizeof b));
  g_lib->posted.emplace_back(23, 0);
  return 0;
}
int32_t QueryBankAccount(const CKorlanTransferBankField* bank) {
  // An id may fill its four bytes without a closing zero, so the length is bounded.
  const std::string id(bank->bankId, strnlen(bank->bankId, 4));
  g_lib->calls.push_back("QueryBankAccount " + id);
  // A terminal that asks the same bank over and over is refused after the third time.
  if (std::count(g_lib->calls.begin(), g_lib->calls.end(), "QueryBankAccount " + id) > 3) return 1;
  auto it = g_lib->accounts.find(id);
  // An id missing from accounts gets the end mark alone, so its account never comes. An id mapped
  // to an empty text gets a block with an empty account, which is another path in OnBankAccount.
  if (it != g_lib->accounts.end()) {
    CKorlanTransferBankField answer = *bank;
    std::snprintf(answer.bankAccount, sizeof answer.bankAccount, "%s", it->second.c_str());
    g_lib->posted.emplace_back(37, g_lib->Block(&answer, sizeof answer));
  }
  g_lib->posted.emplace_back(37, 0);
  return 0;
}
int32_t Limit(const char* id, const char* branch) {
  g_lib->calls.push_back(std::string("QueryFutureToBankLimit ") + id + " " + branch);
  // A refusal queues nothing, so the panel has to post the failed 36 itself.
  if (g_lib->limitResult != 0) return g_lib->limitResult;
  const int32_t limit = 5000;
  g_lib->posted.emplace_back(36, g_lib->Block(&limit, sizeof limit));
  return 0;
}
int32_t Transfer(const char* name, const CKorlanTransferBankField* bank, const char* account, const char* funds,
                 const char* bankPassword, double amount) {
  char text[256];
  // At most four characters of the id are printed, so a zeroed record shows as []. The slash parts
  // the funds password from the bank password, so a swap of the two would show in the text.
  std::snprintf(text, sizeof text, "%s [%.*s] %s %s/%s %.2f", name, 4, bank->bankId, account, funds, bankPassword, amount);
  g_lib->calls.push_back(text);
  return g_lib->transferResult;
}
int32_t ToFutures(const CKorlanTransferBankField* b, const char* a, const char* f, const char* p, double v) {
  return Transfer("BankToFuture", b, a, f, p, v);
}
int32_t ToBank(const CKorlanTransferBankField* b, const char* a, const char* f, const char* p, double v) {
  return Transfer("FutureToBank", b, a, f, p, v);
}
int32_t Detail(const CKorlanTransferBankField* bank, const char* account) {
  // Records the query and queues no answer; the test of the records passes kind 25 to OnTradeEvent
  // itself.
  g_lib->calls.push_back(std::string("QueryBankTransferDetail ") + std::string(bank->bankId, strnlen(bank->bankId, 4)) +
                         " " + account);
  return 0;
}
int32_t ChangeFundsPassword(const char* current, const char* fresh) {
  g_lib->calls.push_back(std::string("IOfundChangePassword ") + current + " " + fresh);
  return g_lib->transferResult;
}

class Surface : public TradePanelSurface {
 public:
  void PostResult(WPARAM w, LPARAM l) override {
    // Goes into the same queue as the library's answers, so both are handled in the order they
    // were made. The code is also kept in posts, where a test can still find it after the queue
    // has been drained.
    g_lib->posted.emplace_back(w, l);
    posts.push_back(w);
  }
  void SetStatus(const char* text, uint32_t color, int points) override {
    TradePanelSurface::SetStatus(text, color, points);
    trace += std::string("'") + text + "' ";
  }
  void AfterLoginQueries(bool) override {
    // The word in trace and the page change are the two signs by which the loading test knows that
    // the loading reached its end.
    trace += "checklist ";
    GetTradePanelState().page = kPageTrading;
  }
  std::string trace;
  std::vector<WPARAM> posts;
};

CKorlanTransferBankField Bank(const char* id, const char* code, const char* name, const char* account) {
  // Starts from zeros because SameBankId compares the whole id field: stray bytes after a short id
  // would make equal ids differ. The id itself is copied without a terminator, so 0001 fills four
  // bytes.
  CKorlanTransferBankField b{};
  std::memcpy(b.bankId, id, strnlen(id, 4));
  std::snprintf(b.bankCode, sizeof b.bankCode, "%s", code);
  std::snprintf(b.bankName, sizeof b.bankName, "%s", name);
  std::snprintf(b.bankAccount, sizeof b.bankAccount, "%s", account);
  return b;
}

CKorlanTransferDetailField TransferRecord(const char* serial, const char* time) {
  CKorlanTransferDetailField r{};
  std::snprintf(r.serialNo, sizeof r.serialNo, "%s", serial);
  std::snprintf(r.applyTime, sizeof r.applyTime, "%s", time);
  std::snprintf(r.direction, sizeof r.direction, "入金");
  return r;
}

class BankResultsTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    g_lib = &lib;
    SetTradePanelSurface(&surface);
    // A new state object for each test. A reference to it must be taken after this point, and a
    // further reset inside a test makes that reference invalid.
    ResetBankPageState();
    // Zero stands for no earlier query, so the first records query of a test is not refused.
    LastManualQueryTick = 0;
    // The clock reads the fixture's now, so a test moves time by changing a number instead of
    // waiting.
    ManualQueryClock = [this] { return now; };
    g_TradeApi.GetTraderDllVersion = BankLibrary::Version;
    g_TradeApi.TraderDllFree = BankLibrary::Free;
    g_TradeApi.QueryBank = QueryBank;
    g_TradeApi.QueryBankAccount = QueryBankAccount;
    g_TradeApi.QueryFutureToBankLimit = Limit;
    g_TradeApi.TransferBankToFuture = ToFutures;
    g_TradeApi.TransferFutureToBank = ToBank;
    g_TradeApi.QueryBankTransferDetail = Detail;
    g_TradeApi.IOfundChangePassword = ChangeFundsPassword;
    previousBox_ = kwin::SetMessageBoxHandler([this](HWND, const char* text, const char* title, UINT) {
      // Boxes are joined as title, text and a closing bar, so one comparison checks their number,
      // order and wording.
      boxes += std::string(title) + ": " + text + "|";
      return IDOK;
    });
  }
  void TearDown() override {
    // The box handler and the clock hold a pointer to this fixture, so both are taken out before
    // it is destroyed.
    kwin::SetMessageBoxHandler(previousBox_);
    ManualQueryClock = nullptr;
    ResetBankPageState();
    SetTradePanelSurface(nullptr);
    g_lib = nullptr;
    PanelTest::TearDown();
  }
  void Load() {
    // Starts on a loading page, so finding kPageTrading afterwards proves that the loading came to
    // its end.
    GetTradePanelState().page = kPageLoadPositions;
    StartBankLoading();
    lib.Drain();
  }

  BankLibrary lib;
  Surface surface;
  std::string boxes;
  uint32_t now = 1000;
  kwin::MessageBoxHandler previousBox_;
};

// The bank step of the loading, scripted: it always reaches the checklist, asks the limit of the
// first bank that is left, and never keeps an account placeholder.
TEST_F(BankResultsTest, TheLoadingBankStepAlwaysEnds) {
  struct Case {
    const char* name;
    std::vector<CKorlanTransferBankField> banks;
    std::map<std::string, std::string> accounts;
    // False leaves the slot null, as with a library that lacks the function.
    bool queryBankBound, accountBound;
    int32_t limitResult;
    std::string calls;
    std::vector<std::string> items;
    // Whether the panel itself posted the failed 36.
    bool limitPostedFailed;
    // The withdrawal floor after the loading: 5000 from the limit's answer, 0 after a failure.
    int floor;
  };
  // Where one account is answered and one never, 0001 gets its account and the end mark leads to
  // 0003, since 0002 already has one. 0003 gets the end mark alone, keeps its X and is dropped, so
  // the limit is asked for 0001. In the case after it, the empty answer leaves the X on 0001; that
  // bank is dropped and the limit is asked for 0002.
  const Case cases[] = {
      {"no bank", {}, {}, true, true, 0, "QueryBank; ", {}, true, 0},
      {"no bank list function", {}, {}, false, true, 0, "", {}, true, 0},
      {"accounts known",
       {Bank("0001", "B01", "工商银行", "6222020200112233"), Bank("0002", "B02", "农业银行", "1234")},
       {}, true, true, 0, "QueryBank; QueryFutureToBankLimit 0001 B01; ",
       {"工商银行 ************2233", "农业银行 1234"}, false, 5000},
      {"an account answered, one never",
       {Bank("0001", "B01", "工商银行", ""), Bank("0002", "B02", "建设银行", "5555666677778888"),
        Bank("0003", "B03", "中国银行", "")},
       {{"0001", "9999888877776666"}}, true, true, 0,
       "QueryBank; QueryBankAccount 0001; QueryBankAccount 0003; QueryFutureToBankLimit 0001 B01; ",
       {"工商银行 ************6666", "建设银行 ************8888"}, false, 5000},
      {"an empty account answer is not asked again",
       {Bank("0001", "B01", "工商银行", ""), Bank("0002", "B02", "建设银行", "5555666677778888")},
       {{"0001", ""}}, true, true, 0, "QueryBank; QueryBankAccount 0001; QueryFutureToBankLimit 0002 B02; ",
       {"建设银行 ************8888"}, false, 5000},
      {"the only bank's account never comes",
       {Bank("0007", "B07", "招商银行", "")}, {}, true, true, 0, "QueryBank; QueryBankAccount 0007; ", {}, true, 0},
      {"no account function: the bank stays without one",
       {Bank("0001", "B01", "工商银行", "")}, {}, true, false, 0, "QueryBank; QueryFutureToBankLimit 0001 B01; ",
       {"工商银行 "}, false, 5000},
      {"the limit refused", {Bank("0001", "B01", "工商银行", "12345")}, {}, true, true, 9,
       "QueryBank; QueryFutureToBankLimit 0001 B01; ", {"工商银行 *2345"}, true, 0},
  };
  WriteAccountIni("[Config]\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lib.calls.clear();
    surface.posts.clear();
    surface.trace.clear();
    // The surface and the library are reused between cases, so the state, the calls and the traces
    // must all start empty again.
    ResetBankPageState();
    lib.banks = c.banks;
    lib.accounts = c.accounts;
    lib.limitResult = c.limitResult;
    g_TradeApi.QueryBank = c.queryBankBound ? QueryBank : nullptr;
    g_TradeApi.QueryBankAccount = c.accountBound ? QueryBankAccount : nullptr;
    // Neither 0 nor 5000, so the check below shows that the limit's result wrote the floor, also
    // when it failed.
    GetTradePanelState().markers.withdrawalFloor = 77;
    Load();
    EXPECT_EQ(lib.Calls(), c.calls);
    EXPECT_EQ(GetBankPageState().bankItems, c.items);
    EXPECT_EQ(GetBankPageState().bankSelection, c.items.empty() ? -1 : 0);
    for (const auto& b : GetBankPageState().banks) EXPECT_NE(b.bankAccount[0], 'X');
    // posts holds what the panel sent through the surface. The library's own answer of kind 36
    // goes straight into the queue and is not counted here.
    const bool failedLimit = std::find(surface.posts.begin(), surface.posts.end(), orvo::TRD_FAILED | 36) != surface.posts.end();
    EXPECT_EQ(failedLimit, c.limitPostedFailed);
    EXPECT_EQ(GetTradePanelState().markers.withdrawalFloor, c.floor);
    EXPECT_EQ(GetTradePanelState().page, kPageTrading);
    EXPECT_NE(surface.trace.find("checklist"), std::string::npos);
  }
  EXPECT_EQ(lib.Wrong(), 0);
  // The names are remembered in the account's Consign.ini under their bank ids.
  EXPECT_NE(tree.ReadFile(InvestorRel("Consign.ini")).find("B0003=中国银行"), std::string::npos);
}

// The bank box's items: masked for trade systems 1 and 2, the name alone otherwise.
TEST_F(BankResultsTest, BankItemsMaskAllButTheLastFourCharacters) {
  struct Case {
    const char* account;
    int kind;
    const char* item;
  };
  // Sixteen characters give twelve asterisks and the last four. Four characters are the longest
  // account shown in full, and five are the first to be masked. Kind 3 has no blank after the
  // name.
  const Case cases[] = {
      {"6222020200112233", 1, "工行 ************2233"},
      {"6222020200112233", 2, "工行 ************2233"},
      {"6222020200112233", 3, "工行"},
      {"1234", 1, "工行 1234"},
      {"12345", 1, "工行 *2345"},
      {"", 1, "工行 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    EXPECT_EQ(BankDisplayItem(Bank("1", "B", "工行", c.account), c.kind), c.item);
  }
}

// Kind 38: an update fills an account, removes a bank whose account went, adds an unknown bank
// under its remembered name.
TEST_F(BankResultsTest, AccountUpdatesChangeTheBankBox) {
  // The update for 0009 below brings an empty name, so the expected 交通银行 can come from this entry
  // alone.
  WriteAccountIni("[Bank]\r\nB0009=交通银行\r\n");
  BankPageState& b = GetBankPageState();
  // Both lists are filled in step, because the handler changes them at the same index.
  b.banks = {Bank("0001", "B01", "工行", "1111222233334444"), Bank("0002", "B02", "农行", "55556666")};
  b.bankItems = {"工行 ************4444", "农行 ****6666"};
  b.bankSelection = 0;
  // The update has no name, so the 农行 in the expected item must be the one already in the list.
  CKorlanTransferBankField update = Bank("0002", "B02", "", "7777888899990000");
  OnTradeEvent(38, lib.Block(&update, sizeof update));
  EXPECT_EQ(b.bankItems[1], "农行 ************0000");
  // This removes the selected bank at index 0. The selection becomes -1 for a moment and then 0
  // again, now for the bank that moved up.
  update = Bank("0001", "B01", "", "");
  OnTradeEvent(38, lib.Block(&update, sizeof update));
  EXPECT_EQ(b.bankItems, std::vector<std::string>{"农行 ************0000"});
  EXPECT_EQ(b.bankSelection, 0);
  update = Bank("0009", "B09", "", "12345678");
  OnTradeEvent(38, lib.Block(&update, sizeof update));
  EXPECT_EQ(b.bankItems.back(), "交通银行 ****5678");
  // A failed update is a text, not a bank: the box stays as it was.
  const char failure[] = "0009 服务器忙";
  OnTradeEvent(38 | orvo::TRD_FAILED, lib.Block(failure, sizeof failure));
  EXPECT_EQ(b.bankItems, (std::vector<std::string>{"农行 ************0000", "交通银行 ****5678"}));
  EXPECT_EQ(lib.Wrong(), 0);
}

// Kind 25 on the record platform: each record goes in at the top after sorting by time, so the
// latest application is the first row; an empty list says so.
TEST_F(BankResultsTest, TransferRecordsShowTheLatestAtTheTop) {
  // With platform 2 a block of kind 25 is a record; without this entry the same bytes would be
  // taken for a file path.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[InOut]\r\nInOutPlatform=2\r\n"));
  // Given out of order: sorted by time they are 2, 3, 1, and reversed the rows read 1, 3, 2.
  for (const auto& r : {TransferRecord("1", "2010-01-05 10:00:00"), TransferRecord("2", "2010-01-03 09:00:00"),
                        TransferRecord("3", "2010-01-04 11:30:00")})
    OnTradeEvent(25, lib.Block(&r, sizeof r));
  // The end mark: the rows are built now, not while the records arrive.
  OnTradeEvent(25, 0);
  const auto& rows = GetBankPageState().listRows;
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_STREQ(rows[0].serialNo, "1");
  EXPECT_STREQ(rows[1].serialNo, "3");
  EXPECT_STREQ(rows[2].serialNo, "2");
  EXPECT_TRUE(GetBankPageState().XPMemoBank.empty());
  // Without this the three records would still be in transfers, and the second end mark would
  // build the same rows again.
  GetBankPageState().transfers.clear();
  OnTradeEvent(25, 0);
  EXPECT_EQ(GetBankPageState().XPMemoBank, "无转账记录");
  EXPECT_EQ(lib.Wrong(), 0);
}

// Kinds 24, 26 and 27: the balance, the transfers' outcome on the bank page.
TEST_F(BankResultsTest, BalanceAndTransferOutcomes) {
  BankPageState& b = GetBankPageState();
  GetTradePanelState().markers.withdrawalFloor = 5000;
  // Sixteen bytes that the handler passes over, then the eight of the double. The value has three
  // decimals, so the expected 12345.68 also checks the rounding.
  char balance[24] = {};
  const double value = 12345.678;
  std::memcpy(balance + 16, &value, sizeof value);
  OnTradeEvent(24, lib.Block(balance, sizeof balance));
  EXPECT_EQ(b.PanelBank3, "12345.68");
  EXPECT_EQ(b.LabelBankNotice.text, "交易期间，出金下限为5000元。");
  // A failure without a block makes the handler use its own text, which must appear both in the
  // notice and in a box.
  OnTradeEvent(24 | orvo::TRD_FAILED, 0);
  EXPECT_EQ(b.LabelBankNotice.text, "查银行资金失败，系统内存不足。");
  EXPECT_EQ(b.LabelBankNotice.color, 0x0000FFu);
  b.XPPriceEditBank2 = "100";
  // Success without a block gives the default text. It also replaces the balance shown above with
  // 待查, since that amount no longer holds.
  OnTradeEvent(26, 0);
  EXPECT_EQ(b.LabelBankNotice.text, "转帐（银行转期货）成功。");
  EXPECT_TRUE(b.XPPriceEditBank2.empty());
  EXPECT_EQ(b.PanelBank3, "待查");
  OnTradeEvent(27 | orvo::TRD_FAILED, 0);
  EXPECT_EQ(b.LabelBankNotice.text, "转帐（期货转银行）失败，系统内存不足。");
  // Two boxes for the two failures; the balance and the successful transfer opened none.
  EXPECT_EQ(boxes, "错误: 查银行资金失败，系统内存不足。|错误: 转帐（期货转银行）失败，系统内存不足。|");
  EXPECT_EQ(lib.Wrong(), 0);
}

// Kind 10: the withdrawable funds on the bank page with the withdrawal floor's notice.
TEST_F(BankResultsTest, FundsShowTheWithdrawableFundsOnTheBankPage) {
  GetTradePanelState().markers.withdrawalFloor = 5000;
  char block[64] = "x";
  // The doubles lie at bytes 2 and 10 of the block, next to each other and unaligned, hence the
  // memcpy. They differ widely, so taking the wrong one would show 100.00.
  const double available = 100, withdrawable = 86543.219;
  std::memcpy(block + 2, &available, sizeof available);
  std::memcpy(block + 10, &withdrawable, sizeof withdrawable);
  OnTradeEvent(10, lib.Block(block, sizeof block));
  EXPECT_EQ(GetBankPageState().PanelBank2, "86543.22");
  EXPECT_EQ(GetBankPageState().LabelBankNotice.text, "交易期间，出金下限为5000元。");
}

// The bank page's transfer: the checks in their order, then the call with the edits emptied.
TEST_F(BankResultsTest, TransferInputChecks) {
  struct Case {
    const char* amount;
    const char* funds;
    int32_t rc;
    const char* notice;
    const char* call;  // "" none
  };
  // The first row lacks both a good amount and a password and expects the amount's notice, which
  // fixes the order of the checks. 12abc has text after its number, and inf is something the C
  // library can read as a number; both must be refused. In the last row the library answers 5: the
  // call has been made, so the edits are emptied although the transfer failed.
  const Case cases[] = {
      {"0", "", 0, "请正确填写转帐金额。", ""},
      {"abc", "pw", 0, "请正确填写转帐金额。", ""},
      {"12abc", "pw", 0, "请正确填写转帐金额。", ""},
      {"inf", "pw", 0, "请正确填写转帐金额。", ""},
      {"-5", "pw", 0, "请正确填写转帐金额。", ""},
      {"100", "", 0, "请填写资金密码", ""},
      {"100.5", "pw", 0, "正在执行转帐（银行转期货）...", "BankToFuture [0001] 6222020200112233 pw/bk 100.50"},
      {"100", "pw", 5, "转帐失败 (5) ", "BankToFuture [0001] 6222020200112233 pw/bk 100.00"},
  };
  BankPageState& b = GetBankPageState();
  b.banks = {Bank("0001", "B01", "工行", "6222020200112233")};
  b.bankItems = {"x"};
  b.bankSelection = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.amount);
    lib.calls.clear();
    lib.transferResult = c.rc;
    b.XPPriceEditBank2 = c.amount;
    b.XPEditBank1.Set(c.funds);
    b.XPEditBank2.Set("bk");
    XPButtonBankTransferClick(true);
    EXPECT_EQ(b.LabelBankNotice.text, c.notice);
    EXPECT_EQ(lib.Calls(), *c.call ? std::string(c.call) + "; " : "");
    // Sent: the passwords and the amount are gone; refused by the checks: left as typed.
    EXPECT_TRUE(*c.call ? b.XPEditBank1.Empty() : b.XPEditBank1.Matches(c.funds));
    EXPECT_EQ(b.XPPriceEditBank2, *c.call ? "" : c.amount);
  }
  // Another trade system passes the bank's code; no bank selected sends nothing.
  trade_testing::g_shortNameResult = 3;
  lib.calls.clear();
  lib.transferResult = 0;
  b.XPPriceEditBank2 = "10";
  b.XPEditBank1.Set("pw");
  XPButtonBankTransferClick(false);
  // Nothing follows the slash, because the last row above was sent and emptied XPEditBank2, which
  // is not filled again.
  EXPECT_EQ(lib.Calls(), "FutureToBank [0001] B01 pw/ 10.00; ");
  b.bankSelection = -1;
  b.XPPriceEditBank2 = "10";
  b.XPEditBank1.Set("pw");
  XPButtonBankTransferClick(false);
  XPButton53QueryClick();
  // Still the one call from before, so neither the transfer nor the records query reached the
  // library.
  EXPECT_EQ(lib.calls.size(), 1u);
}

// The funds page: RADIZ sends without a bank (a zeroed record, no account), FORLINK does not.
TEST_F(BankResultsTest, FundsPageTransferWithoutABank) {
  BankPageState& b = GetBankPageState();
  // FORLINK has to come first: the RADIZ pass leaves its notice in Label30, where the FORLINK pass
  // expects an empty text.
  for (bool radiz : {false, true}) {
    SCOPED_TRACE(radiz);
    RadizMode = radiz;
    ForlinkMode = !radiz;
    lib.calls.clear();
    b.XPPriceEdit1 = "200";
    b.XPEdit4.Set("f");
    XPButtonFundsTransferClick(false);
    // The two blanks before f enclose the empty account.
    EXPECT_EQ(lib.Calls(), radiz ? "FutureToBank []  f/ 200.00; " : "");
    EXPECT_EQ(b.Label30.text, radiz ? "正在执行转帐（出金）..." : "");
  }
  b.XPPriceEdit1 = "0";
  XPButtonFundsTransferClick(true);
  EXPECT_EQ(b.Label30.text, "请正确填写转帐金额。");
  // A refused amount stays in its field as typed.
  EXPECT_EQ(b.XPPriceEdit1, "0");
}

// Records queries within the interval are refused; the first after a reconnection is not.
TEST_F(BankResultsTest, RecordQueriesKeepTheInterval) {
  BankPageState& b = GetBankPageState();
  b.banks = {Bank("0001", "B01", "工行", "6222")};
  b.bankItems = {"x"};
  b.bankSelection = 0;
  GetTradePanelState().queryIntervalMs = 10000;
  XPButton53QueryClick();
  EXPECT_EQ(b.XPMemoBank, "正在查询转帐记录...");
  // 9999 ms after the first query is one short of the interval of 10000, so the refusal is checked
  // right at its edge. The 10 秒 in the text is that interval in seconds.
  now += 9999;
  XPButton53QueryClick();
  EXPECT_EQ(b.XPMemoBank, "\r\n 为减轻对服务器的压力，两次查询之间应间隔 10 秒。");
  LastManualQueryTick = 0;
  XPButton53QueryClick();
  // Two calls for three clicks: the second click did not reach the library.
  EXPECT_EQ(lib.Calls(), "QueryBankTransferDetail 0001 6222; QueryBankTransferDetail 0001 6222; ");
}

// The funds password change: the checks in order, each refusal in a box; sent, all three
// edits are empty.
TEST_F(BankResultsTest, FundsPasswordChangeChecks) {
  struct Case {
    const char* current;
    const char* fresh;
    const char* again;
    int32_t rc;
    const char* box;  // "" none
    bool sent;
  };
  // The first three rows each fail one check and the library is not called. In the last two the
  // call goes out; with the answer 7 a box reports the failure, and the edits are emptied all the
  // same.
  const Case cases[] = {
      {"", "n", "n", 0, "错误: 请输入当前密码。  |", false},
      {"c", "", "", 0, "错误: 请输入新密码。  |", false},
      {"c", "n1", "n2", 0, "错误: 两次输入的新密码不一致，请重新输入。  |", false},
      {"c", "n1", "n1", 0, "", true},
      {"c", "n1", "n1", 7, "错误: 修改密码失败 (7) 。  |", true},
  };
  BankPageState& b = GetBankPageState();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    boxes.clear();
    lib.calls.clear();
    lib.transferResult = c.rc;
    b.XPEdit13.Set(c.current);
    b.XPEdit14.Set(c.fresh);
    b.XPEdit15.Set(c.again);
    XPButton61Click();
    EXPECT_EQ(boxes, c.box);
    EXPECT_EQ(lib.Calls(), c.sent ? "IOfundChangePassword c n1; " : "");
    if (c.sent) { EXPECT_TRUE(b.XPEdit13.Empty() && b.XPEdit14.Empty() && b.XPEdit15.Empty()); }
  }
  // A mismatch empties the two new-password edits and keeps the current one.
  b.XPEdit13.Set("c");
  b.XPEdit14.Set("a");
  b.XPEdit15.Set("b");
  XPButton61Click();
  EXPECT_FALSE(b.XPEdit13.Empty());
  EXPECT_TRUE(b.XPEdit14.Empty() && b.XPEdit15.Empty());
}

}  // namespace
