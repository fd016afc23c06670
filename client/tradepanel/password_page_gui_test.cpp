// The password page: its input checks and request, the library's answers (kinds 14 and 39), and
// a change made through the bound trade library against the trading simulator on loopback.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/controls/xp_combo_box.h"
#include "client/controls/xp_edit.h"
#include "client/foundation/system_messages.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_binding.h"
#include "client/trade/trader_seats.h"
#include "client/tradepanel/password_page.h"
#include "client/tradepanel/trade_dispatch.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/vcl/forms.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/module.h"
#include "platform/win32/window.h"
#include "tools/trade_sim/trade_sim.h"
#include "tradelib/trade_api.h"

namespace {

using tradepanel_testing::PanelTest;

// The program folder as it stood when the suite started; the simulator test sets it again before
// loading the trade library.
std::string g_binFolder;

// One request as the page made it. The passwords are copied into strings because the page's own
// buffers are gone once the click returns.
struct ChangeCall {
  int kind;
  std::string current, fresh;
};
// RecordChange sits in a plain function slot and cannot carry the fixture, so it reaches the
// running test's vector through this pointer. It is set only between SetUp and TearDown.
std::vector<ChangeCall>* g_calls = nullptr;
// What RecordChange returns to the page: 0 for a request taken, another number for one refused at
// once.
int32_t g_answer = 0;
int32_t RecordChange(int32_t kind, const char* current, const char* fresh) {
  g_calls->push_back({kind, current, fresh});
  return g_answer;
}

std::string Text(TWinControl* c) { return c->Text().c_str(); }

class PasswordPageTest : public PanelTest {
 protected:
  static void SetUpTestSuite() {
    PanelTest::SetUpTestSuite();
    g_binFolder = kwin::ProgramFolder();
  }
  // The page is installed hidden, so the panel is made visible and the host form shown before a
  // test uses it.
  void SetUp() override {
    PanelTest::SetUp();
    Application->Initialize();
    host = std::make_unique<TForm>(nullptr);
    host->SetBorderStyle(bsNone);
    host->SetBounds(0, 0, 400, 200);
    InstallPasswordPage(host.get());
    page = GetPasswordPage();
    ASSERT_NE(page, nullptr);
    page->Panel15->SetVisible(true);
    host->Show();
    g_calls = &calls;
    g_answer = 0;
  }
  // The page is removed while its host still exists, and g_calls is dropped before the vector it
  // points to is destroyed with the fixture.
  void TearDown() override {
    RemovePasswordPage();
    host.reset();
    g_calls = nullptr;
    PanelTest::TearDown();
  }
  void Type(const char* current, const char* fresh, const char* again) {
    page->XPEdit8->SetText(current);
    page->XPEdit9->SetText(fresh);
    page->XPEdit10->SetText(again);
  }
  // Joins each box's caption and text, so one comparison checks the number of boxes, their order
  // and their wording. An empty list means that no box was shown.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : boxes.Boxes()) texts.push_back(b.caption + ": " + b.text);
    return texts;
  }

  std::unique_ptr<TForm> host;
  TPasswordPage* page = nullptr;
  std::vector<ChangeCall> calls;
};

TEST_F(PasswordPageTest, InputChecksStopAtTheFirstFailure) {
  struct Case {
    const char* name;
    int changeP;  // -1: not set
    bool funds;   // the funds password offered and chosen
    bool noType;
    const char *current, *fresh, *again;
    int32_t answer;
    std::vector<std::string> boxes;
    bool requested;
    const char *currentAfter, *freshAfter, *againAfter;
  };
  // Rows follow the order of the page's checks, then the requests that get through. For "refused
  // at once" the answer 3 must appear in the text as (3) and all three edits must end up empty,
  // while "no current" must leave its new passwords standing.
  const Case cases[] = {
      {"forbidden", 0, false, false, "111111", "222222", "222222", 0, {"错误: 修改密码失败。  "}, false,
       "111111", "222222", "222222"},
      {"no type", -1, false, true, "111111", "222222", "222222", 0, {"错误: 请选择要修改的密码的类型。  "}, false,
       "111111", "222222", "222222"},
      {"no current", 1, false, false, "", "222222", "222222", 0, {"错误: 请输入当前密码。  "}, false, "", "222222",
       "222222"},
      {"no new", -1, false, false, "111111", "", "", 0, {"错误: 请输入新密码。  "}, false, "111111", "", ""},
      {"case differs", -1, false, false, "111111", "Abc123", "abc123", 0,
       {"错误: 两次输入的新密码不一致，请重新输入。  "}, false, "111111", "", ""},
      {"refused at once", -1, false, false, "111111", "abc123", "abc123", 3, {"错误: 修改密码失败 (3) 。  "}, true,
       "", "", ""},
      {"queued", -1, false, false, "111111", "abc123", "abc123", 0, {}, true, "", "", ""},
      {"funds password", -1, true, false, "888888", "abc123", "abc123", 0, {}, true, "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    boxes.Clear();
    // The file is rewritten for every row, so no ChangeP carries over from the row before. A row
    // with -1 leaves the key out and so tests the default, which allows the change.
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/consign.ini",
                               c.changeP < 0 ? "[UI]\r\n" : "[UI]\r\nChangeP=" + std::to_string(c.changeP) + "\r\n"));
    // Filling comes before choosing, because it sets the index back to 0 and would undo the choice
    // made below.
    FillPasswordTypes(c.funds);
    if (c.funds) page->XPComboBox2->SetItemIndex(1);
    if (c.noType) page->XPComboBox2->SetItemIndex(-1);
    g_TradeApi.ChangePassword = RecordChange;
    g_answer = c.answer;
    Type(c.current, c.fresh, c.again);
    page->XPButton25Click();
    EXPECT_EQ(BoxTexts(), c.boxes);
    // An assertion rather than an expectation, because calls[0] below must exist when a request is
    // due.
    ASSERT_EQ(calls.size(), c.requested ? 1u : 0u);
    if (c.requested) {
      EXPECT_EQ(calls[0].kind, c.funds ? 1 : 0);
      EXPECT_EQ(calls[0].current, c.current);
      EXPECT_EQ(calls[0].fresh, c.fresh);
    }
    EXPECT_EQ(Text(page->XPEdit8), c.currentAfter);
    EXPECT_EQ(Text(page->XPEdit9), c.freshAfter);
    EXPECT_EQ(Text(page->XPEdit10), c.againAfter);
  }
  // Going back to one type must leave a single item, which shows that filling replaces the list
  // instead of adding to it. It also leaves the remembered flag false for pages built by later
  // tests.
  FillPasswordTypes(false);
  EXPECT_EQ(page->XPComboBox2->Items()->Count(), 1);
}

int g_freed = 0;
// Only counts: the block in the test below is an array on the stack and must not really be freed.
void CountFree(void*) { ++g_freed; }
int32_t Version() { return 28; }

// The answers: success by the number (funds or trading), failure by its text or the fixed one.
TEST_F(PasswordPageTest, TheLibrarysAnswersAreShownAndTheirBlocksGivenBack) {
  g_TradeApi.GetTraderDllVersion = Version;
  g_TradeApi.TraderDllFree = CountFree;
  char block[orvo::kResultBlockSize] = "旧密码错误";
  struct Case {
    WPARAM wParam;
    LPARAM lParam;
    std::string box;
    int freed;
  };
  const LPARAM text = reinterpret_cast<LPARAM>(block);
  // On success lParam is a number that picks the wording, so nothing is freed. On failure it is a
  // block that must be given back exactly once, or 0, where the fixed text is shown and there is
  // nothing to free.
  const Case cases[] = {
      {14, 0, "修改密码成功: 修改交易密码成功，下次登录请使用新密码。  ", 0},
      {14, 1, "修改密码成功: 修改资金密码成功，下次请使用新密码。", 0},
      {14 | orvo::TRD_FAILED, text, "修改密码失败: 旧密码错误", 1},
      {14 | orvo::TRD_FAILED, 0, "修改密码失败: 系统内存不足。  ", 0},
      {39, 1, "修改密码成功: 修改出入金密码成功，下次请使用新密码。", 0},
      {39, 0, "修改密码成功: 修改出入金密码成功，下次请使用新密码。  ", 0},
      {39 | orvo::TRD_FAILED, text, "修改出入金密码失败: 旧密码错误", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    boxes.Clear();
    g_freed = 0;
    OnTradeEvent(c.wParam, c.lParam);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_EQ(g_freed, c.freed);
  }
}

// ---- Against the trading simulator --------------------------------------------------------------

constexpr UINT kResult = UM_TRADE_RESULT;
// The kinds of the results in order of arrival, successes and failures alike. It is cleared once
// before the login, so later counts are running totals.
std::vector<int> g_kinds;

// The password answers go to the panel's dispatcher; every other result's block goes back.
LRESULT CALLBACK ResultProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kResult) return DefWindowProcA(hwnd, message, wParam, lParam);
  // The low 16 bits hold the kind without the failure flag, so a refused change counts as the same
  // kind as a successful one. The wait for the second change relies on that.
  const int kind = static_cast<int>(wParam & 0xFFFF);
  g_kinds.push_back(kind);
  if (kind == orvo::TRD_CHANGE_PASSWORD) {
    OnTradeEvent(wParam, lParam);
    return 0;
  }
  // For these kinds lParam is a plain number, and passing it to TraderDllFree would treat it as an
  // address.
  const bool number = kind == 2 || kind == orvo::TRD_CONNECTING || kind == orvo::TRD_MARKET_STATE;
  if (lParam && !number) g_TradeApi.TraderDllFree(reinterpret_cast<void*>(lParam));
  return 0;
}

// Results arrive as window messages on this thread, so waiting has to dispatch them; a plain sleep
// would never see one. The queue is drained before each check, with up to 2000 pauses of 10 ms,
// about 20 seconds, and one last check after the final pause.
bool PumpUntil(const std::function<bool()>& done) {
  for (int waited = 0; waited < 20000; waited += 10) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    if (done()) return true;
    usleep(10 * 1000);
  }
  return done();
}

int Count(const std::vector<int>& kinds, int kind) {
  int n = 0;
  // The comparison adds 1 for a match and 0 otherwise.
  for (int k : kinds) n += k == kind;
  return n;
}

TEST_F(PasswordPageTest, TheTradingPasswordIsChangedAtTheSimulator) {
  trade_sim::TradeSim sim;
  ASSERT_TRUE(sim.Start()) << sim.ErrorText();
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/consign.ini",
                             "[qent]\r\ns1=主站\r\ns1a=" + sim.Url() + "\r\ns1t=0\r\n[UI]\r\nChangeP=1\r\n"));
  // Loading the library depends on the program folder, so the saved one is put back before
  // LoadTraderDll.
  kwin::testing::SetProgramFolder(g_binFolder);
  TraderSeatMgr::GetInstance()->Clear();
  ASSERT_EQ(LoadTraderDll(-1), 1);

  WNDCLASSA wc{};
  wc.lpfnWndProc = ResultProc;
  wc.lpszClassName = "KorlanPasswordPageTest";
  RegisterClassA(&wc);
  // A message-only window receives the library's results without ever being shown.
  HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  g_kinds.clear();
  const std::string ini = tree.WindowsPath("KorlanUser\\korlan.ini");
  ASSERT_EQ(g_TradeApi.TradeInitialize(window, kResult, 0, "1001", "111111", "", ini.c_str()), 0);
  // The change is tried only after a login result has come in; before that there is no session to
  // change the password in.
  ASSERT_TRUE(PumpUntil([] { return Count(g_kinds, orvo::TRD_LOGIN) > 0; }));

  Type("111111", "Secret77", "Secret77");
  page->XPButton25Click();
  // The box is recorded while the pump runs, since ResultProc hands the answer to OnTradeEvent;
  // the texts can be checked only after this wait.
  ASSERT_TRUE(PumpUntil([] { return Count(g_kinds, orvo::TRD_CHANGE_PASSWORD) == 1; }));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"修改密码成功: 修改交易密码成功，下次登录请使用新密码。  "});
  EXPECT_EQ(sim.Password("1001"), "Secret77");
  EXPECT_EQ(Text(page->XPEdit8), "");

  // The old password no longer counts: the library refuses before asking the server.
  boxes.Clear();
  // Taken before the click, so that an equal count afterwards proves that no request reached the
  // simulator.
  const size_t requests = sim.Requests().size();
  Type("111111", "Other88", "Other88");
  page->XPButton25Click();
  // The total is 2 because the first change is still counted.
  ASSERT_TRUE(PumpUntil([] { return Count(g_kinds, orvo::TRD_CHANGE_PASSWORD) == 2; }));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, "修改密码失败");
  EXPECT_EQ(sim.Requests().size(), requests);
  EXPECT_EQ(sim.Password("1001"), "Secret77");

  // The library is shut down while its result window still exists. The slots are emptied before
  // the modules are unloaded, so no pointer into unloaded code remains.
  g_TradeApi.TradeFinalize();
  DestroyWindow(window);
  sim.Stop();
  g_TradeApi = TradeApiSlots();
  // FreeLibrary drops one reference at a time, so each name is released until its module is no
  // longer found.
  for (const char* name : {"Orvotrader.dll", "Valkcore.dll"})
    while (HMODULE m = GetModuleHandleA(name)) FreeLibrary(m);
}

}  // namespace
