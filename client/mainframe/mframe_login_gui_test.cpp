// The main form's creation with the real login window against the quote simulator on loopback:
// the start-up login and the set-up after it, a refused login closing the form, offline
// browsing, and disconnecting and connecting again from the system menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_img_edit.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_login.h"
#include "client/market/market_data.h"
#include "client/net/client_right.h"
#include "client/net/login_threads.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/net/request_hooks.h"
#include "client/net/sim_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/protect.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"
#include "tools/market_gen/market_gen_lib.h"

namespace {

std::string Join(const std::vector<std::string>& v) {
  std::string out;
  for (const std::string& s : v) out += (out.empty() ? "" : "; ") + s;
  return out;
}

// What the scripted user does in the login window, one step each time the window is idle.
enum class Step { Login, Offline, Quit };

class LoginScript;
LoginScript* g_script = nullptr;

class LoginScript {
 public:
  std::deque<Step> steps;
  TClientRight* window = nullptr;
  std::vector<int> modes;  // the window's connect-again flag, per run
  bool flagsWhileOpen = false;

  int Run(TClientRight& w) {
    window = &w;
    modes.push_back(w.ReLoginMode());
    flagsWhileOpen = ModalDialogOpen && ModalDialogShowing;
    g_script = this;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, Tick);
    const int result = w.ShowModal();
    KillTimer(nullptr, timer);
    g_script = nullptr;
    window = nullptr;
    return result;
  }

 private:
  static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    LoginScript* s = g_script;
    if (!s || !s->window || !s->window->Visible() || s->steps.empty()) return;
    TClientRight& w = *s->window;
    if (w.LoginRunning() || !w.XPButton1->Enabled() || w.ModalResult() != 0) return;
    const Step step = s->steps.front();
    s->steps.pop_front();
    TXPButton* button = step == Step::Login ? w.XPButton1 : step == Step::Offline ? w.XPButton2 : w.XPButton5;
    if (step == Step::Login) {
      w.Edit1->SetText("demo");
      w.Edit2->SetText("demo");
    }
    ktest::Click(button->Handle(), button->Width() / 2, button->Height() / 2);
  }
};

class MFrameLoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(env.SetUp("[Parameter]\r\nEnableUpdate=0\r\n"));
    std::string stored;
    ASSERT_TRUE(kwin::ProtectSecret(UserPath, "demo", stored));
    ASSERT_TRUE(tree.WriteFile("KorlanUser/Server.ini",
                               "[Server]\r\nUserName=demo\r\nPassword=" + stored + "\r\nSavePass=1\r\n"));
    Hooks() = MFrameHooks();
    Record();
    previousRun = SetLoginWindowRun([this](TClientRight& w) {
      Note("login window");
      return script.Run(w);
    });
    previousBoxes = kwin::SetMessageBoxHandler([this](HWND, const char* text, const char* caption, UINT type) {
      // The test tree has no system indicator store; its complaint is not what is tested here.
      if (std::strstr(text, "读取系统指标") == nullptr) boxes.push_back(std::string(caption) + ": " + text);
      return answer ? answer : kwin::DefaultMessageBoxAnswer(type);
    });
  }
  void TearDown() override {
    if (form) {
      form->Closing = true;
      form->Close();
      delete form;
    }
    MFrame = nullptr;
    Hooks() = MFrameHooks();
    SetLoginWindowRun(previousRun);
    kwin::SetMessageBoxHandler(previousBoxes);
    RemoveDataRequestHooks();
    ReleaseQuoteClients();
    env.TearDown();
  }

  void Note(std::string s) { calls.push_back(std::move(s)); }
  void Record() {
    MFrameHooks& h = Hooks();
    auto plain = [this](const char* n) { return [this, n] { Note(n); }; };
    h.installTradePanelProcs = plain("tradePanelProcs");
    h.loadPageIndex = plain("pageIndex");
    h.loadTradePanelSettings = [this](int mode) { Note("tradePanel " + std::to_string(mode)); };
    h.captionPositionColumns = plain("positionColumns");
    h.loadTimerPeriods = plain("timerPeriods");
    h.createKeyboardWizard = plain("keyboardWizard");
    h.showHelpItems = plain("helpItems");
    h.startLinkPort = plain("linkPort");
    h.buildTradeSystemMenu = plain("tradeSystemMenu");
    h.buildBlockMenu = plain("blockMenu");
    h.showViewCommands = [this](int group, bool show) {
      Note("viewCommands " + std::to_string(group) + (show ? " shown" : " hidden"));
    };
    h.rebuildPageMenus = [this](int current) { Note("pageMenus " + std::to_string(current)); };
    h.installAppHooks = plain("appHooks");
    h.measureQuoteStrip = plain("measureStrip");
    h.layoutQuoteStrip = [this](int v) { Note("layoutStrip " + std::to_string(v)); };
    h.buildWebMenus = plain("webMenus");
    h.createAlarm = plain("alarm");
    h.setBoardDisplay = [this](int row, double factor) {
      Note("boardDisplay " + std::to_string(row) + " " + std::to_string(static_cast<int>(factor)));
    };
    h.updateQuoteSubscription = [this](bool changed) { Note(std::string("subscribe ") + (changed ? "1" : "0")); };
    h.tradeLog = [this](int code, const char* text) { Note("tradeLog " + std::to_string(code) + " " + text); };
    h.closeAlerts = plain("closed");
  }

  quote_sim::QuoteSim& StartSim(bool refuse = false) {
    if (!refuse) return env.StartSim();
    quote_sim::QuoteSimOptions o;
    o.dataRoot = tree.Path("server");
    o.clockUtc = net_testing::kSimClockUtc;
    o.refuseLogin = true;
    env.sims.push_back(std::make_unique<quote_sim::QuoteSim>());
    std::string error;
    EXPECT_TRUE(env.sims.back()->Start(o, &error)) << error;
    return *env.sims.back();
  }
  // The program SERVER.INI: one server at port, its push link at pushPort.
  void Servers(int port, int pushPort) {
    ASSERT_TRUE(tree.WriteFile("korlan/bin/SERVER.INI",
                               "[RIGHT]\r\nsvraddr0=127.0.0.1\r\ncompany0=sim\r\nsvrport0=" + std::to_string(port) +
                                   "\r\n[Server]\r\nPort2=" + std::to_string(pushPort) +
                                   "\r\n[SpeedTest]\r\nAskSpeedTest=0\r\nLastSpeedTestData=20260101\r\n"));
  }
  void SetPushPort(int pushPort) {
    WritePrivateProfileStringA("Server", "Port2", std::to_string(pushPort).c_str(), ".\\SERVER.INI");
  }
  // Creates the form as the main routine does; the script answers the login window.
  void Create(std::deque<Step> steps) {
    script.steps = std::move(steps);
    form = new TMFrame(nullptr);
    MFrame = form;
    calls.clear();
    form->DoCreate();
  }
  void Pump(int ms = 30) {
    ktest::Pump(ms);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  bool PushConnected() {
    TRealDataClnt* push = GetRealDataClnt();
    return push && push->handle != INVALID_SOCKET;
  }

  net_testing::SimInstallation env;
  kwin::testing::TempTree& tree = env.tree;
  TMFrame* form = nullptr;
  LoginScript script;
  LoginWindowRun previousRun;
  kwin::MessageBoxHandler previousBoxes;
  std::vector<std::string> calls, boxes;
  int answer = 0;
};

const char kPreparations[] =
    "tradePanelProcs; pageIndex; tradePanel 0; positionColumns; timerPeriods; keyboardWizard; helpItems; "
    "login window";
const char kSetUp[] =
    "linkPort; tradeSystemMenu; blockMenu; viewCommands 0 hidden; viewCommands 2 hidden; "
    "viewCommands 3 hidden; pageMenus -1; appHooks; measureStrip; layoutStrip 1; webMenus; alarm; "
    "boardDisplay 1 1";

// The start-up login: the window runs under the modal flags, both links come up (the push link
// from the GUI thread after the window closed), and the set-up follows in its order.
TEST_F(MFrameLoginTest, StartUpLoginConnectsBothLinksAndSetsUpInOrder) {
  quote_sim::QuoteSim& sim = StartSim();
  Servers(sim.port(), sim.pushPort());
  Create({Step::Login});
  EXPECT_EQ(Join(calls), std::string(kPreparations) + "; " + kSetUp);
  EXPECT_TRUE(script.flagsWhileOpen);
  EXPECT_FALSE(ModalDialogOpen || ModalDialogShowing);
  EXPECT_EQ(script.modes, std::vector<int>{0});
  EXPECT_FALSE(form->Closing);
  ASSERT_NE(GetNormalClnt(), nullptr);
  EXPECT_EQ(GetNormalClnt()->asyncMode, 1);
  EXPECT_TRUE(PushConnected());
  EXPECT_EQ(sim.loginCount(), 1);
  EXPECT_EQ(form->ReconnectTries, 12);
  EXPECT_STREQ(form->QuoteUser, "demo");
  EXPECT_STREQ(form->QuotePassword, "demo");
  ASSERT_NE(form->DataIO, nullptr);
  EXPECT_EQ(form->DataIO->Status, 0);
  EXPECT_GT(MarketCount, 0);
  EXPECT_NE(form->BlockGroup, nullptr);
  EXPECT_TRUE(form->Timer1->Enabled());
  EXPECT_NE(form->MenuBar.hwnd, nullptr);
  EXPECT_TRUE(boxes.empty()) << Join(boxes);
  for (int i = 0; i < 3000 && sim.push().loginCount() < 1; ++i) usleep(10000);
  EXPECT_EQ(sim.push().loginCount(), 1);
}

// A refused login leaves the window open for another try; quitting then closes the form at once,
// without the close questions, and nothing of the set-up is done.
TEST_F(MFrameLoginTest, RefusedLoginThenQuitClosesTheFormWithoutSetUp) {
  quote_sim::QuoteSim& sim = StartSim(true);
  Servers(sim.port(), sim.pushPort());
  Create({Step::Login, Step::Quit});
  EXPECT_EQ(Join(calls), kPreparations);
  EXPECT_TRUE(form->Closing);
  EXPECT_EQ(sim.loginCount(), 1);
  EXPECT_EQ(GetNormalClnt(), nullptr);
  EXPECT_EQ(form->BlockGroup, nullptr);
  EXPECT_FALSE(form->Timer1->Enabled());
  EXPECT_EQ(form->MenuBar.hwnd, nullptr);
  calls.clear();
  Pump();
  EXPECT_EQ(Join(calls), "closed");  // the posted close ran, and asked nothing
  for (const std::string& b : boxes) EXPECT_EQ(b.find("确认"), std::string::npos) << b;
}

// Offline browsing warns, loads the local market set and goes on without clients; without a
// local market set a second message follows and the form closes.
TEST_F(MFrameLoginTest, OfflineBrowsingNeedsTheLocalMarketSet) {
  struct Row { bool localData; bool goesOn; const char* boxes; };
  for (Row r : {Row{false, false, "警告: 脱机浏览时不会显示即时数据。  ; 提示: 初始化数据失败。  "},
                Row{true, true, "警告: 脱机浏览时不会显示即时数据。  "}}) {
    SCOPED_TRACE(r.localData ? "local market set" : "none");
    Servers(net_testing::FreePort(), net_testing::FreePort());
    if (r.localData) {
      std::string error;
      ASSERT_TRUE(korlan::tools::GenerateMarketData(7, tree.Path("korlan"), &error)) << error;
    }
    boxes.clear();
    Create({Step::Offline});
    EXPECT_EQ(Join(boxes), r.boxes);
    EXPECT_EQ(form->Closing, !r.goesOn);
    EXPECT_EQ(GetNormalClnt(), nullptr);
    EXPECT_EQ(GetRealDataClnt(), nullptr);
    if (r.goesOn) {
      ASSERT_NE(form->DataIO, nullptr);
      EXPECT_EQ(form->DataIO->Status, 0);
      EXPECT_GT(MarketCount, 0);
      EXPECT_EQ(Join(calls), std::string(kPreparations) + "; " + kSetUp);
      EXPECT_EQ(form->ReconnectTries, -1);
    } else {
      EXPECT_EQ(Join(calls), kPreparations);
    }
    form->Closing = true;
    form->Close();
    delete form;
    form = nullptr;
    DestroyMarketTables();
    InitDataRegistries();
  }
}

// The system menu: its item follows the state; disconnecting asks first (No changes nothing),
// then drops both clients and shows the indicator offline; connecting runs the login window in
// connect-again mode, brings the push link up and renews the day and the subscription.
TEST_F(MFrameLoginTest, DisconnectAndConnectFromTheSystemMenu) {
  quote_sim::QuoteSim& sim = StartSim();
  Servers(sim.port(), sim.pushPort());
  Create({Step::Login});
  ASSERT_TRUE(PushConnected());
  form->TradeLogHandle = 1;
  form->Panel5->Tag = 3;
  form->Panel5->SetHint("已联机");
  form->N1Click(form->N1);
  EXPECT_STREQ(form->C1->Caption().c_str(), "断开连接(&D)");

  calls.clear();
  answer = IDNO;
  form->C1->Click();
  EXPECT_EQ(Join(boxes), "确认: 断开与服务器的连接？  ");
  EXPECT_TRUE(PushConnected());
  EXPECT_EQ(form->ReconnectTries, 12);

  answer = IDYES;
  form->C1->Click();
  EXPECT_EQ(GetNormalClnt(), nullptr);
  EXPECT_EQ(GetRealDataClnt(), nullptr);
  EXPECT_EQ(form->ReconnectTries, -1);
  EXPECT_EQ(form->Panel5->Tag, 0);
  EXPECT_STREQ(form->Panel5->Hint().c_str(), "未联机");
  EXPECT_EQ(Join(calls), "tradeLog 3072 1|0|");
  form->N1Click(form->N1);
  EXPECT_STREQ(form->C1->Caption().c_str(), "连接主站(&C)");

  calls.clear();
  boxes.clear();
  script.steps = {Step::Login};
  form->C1->Click();
  EXPECT_EQ(script.modes, (std::vector<int>{0, 1}));
  EXPECT_TRUE(PushConnected());
  EXPECT_EQ(sim.loginCount(), 2);
  EXPECT_EQ(form->ReconnectTries, 12);
  EXPECT_EQ(Join(calls), "login window; linkPort; tradeLog 3072 1|1|; subscribe 0");
  EXPECT_TRUE(boxes.empty()) << Join(boxes);

  // Logged in again, but the push link cannot be reached: reported, the request client stays.
  answer = IDYES;
  form->C1->Click();
  SetPushPort(net_testing::FreePort());
  calls.clear();
  boxes.clear();
  script.steps = {Step::Login};
  form->C1->Click();
  EXPECT_EQ(Join(boxes), "网络错误: 连接服务器失败，无法取得即时数据。  ");
  EXPECT_NE(GetNormalClnt(), nullptr);
  EXPECT_EQ(GetRealDataClnt(), nullptr);
  EXPECT_EQ(Join(calls), "login window; linkPort");

  // Quitting the window of the connect command leaves the terminal running, offline.
  calls.clear();
  script.steps = {Step::Quit};
  form->C1->Click();
  EXPECT_FALSE(form->Closing);
  EXPECT_EQ(GetNormalClnt(), nullptr);
  EXPECT_EQ(Join(calls), "login window");
}

}  // namespace
