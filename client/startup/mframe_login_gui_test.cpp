// The main form's creation with the real login window against the quote simulator on loopback:
// the start-up login and the set-up after it, a refused login closing the form, offline
// browsing, and disconnecting and connecting again from the system menu.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/board/block_editor.h"
#include "client/board/board_model.h"
#include "client/board/inte_sort.h"
#include "client/board/keyboard_wizard.h"
#include "client/board/report.h"
#include "client/board/stock_picker.h"
#include "client/chart/line_toolbox.h"
#include "client/chart/rend_form.h"
#include "client/chart/tech_form.h"
#include "client/info/alarm.h"
#include "client/info/alarm_dialogs.h"
#include "client/info/msg_form.h"
#include "client/info/qq_msg_dlg.h"
#include "client/controls/owner_draw_panel.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_img_edit.h"
#include "client/formula/input_text_dlg.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/menu_bar.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/util_data.h"
#include "client/info/text_form.h"
#include "client/mainframe/mframe.h"
#include "client/options/option_board.h"
#include "client/startup/production_hooks.h"
#include "client/mainframe/mframe_login.h"
#include "client/foundation/system_messages.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/client_right.h"
#include "client/net/login_threads.h"
#include "client/net/normal_clnt.h"
#include "client/net/quote_password_dlg.h"
#include "client/net/real_data_clnt.h"
#include "client/net/request_hooks.h"
#include "client/net/sys_msg_window.h"
#include "client/net/sim_test_support.h"
#include "client/pages/child_view.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "client/trade/link_port.h"
#include "client/trade/trade_api_slots.h"
#include "client/tradepanel/login_page.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/panel_state.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/web_browser.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/protect.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/news_server.h"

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

// The form made and logged in as the main routine does it, the user's part scripted.
class MFrameStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(env.SetUp("[Parameter]\r\nEnableUpdate=0\r\n"));
    std::string stored;
    ASSERT_TRUE(kwin::ProtectSecret(UserPath, "demo", stored));
    ASSERT_TRUE(tree.WriteFile("KorlanUser/Server.ini",
                               "[Server]\r\nUserName=demo\r\nPassword=" + stored + "\r\nSavePass=1\r\n"));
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

// The order of the calls into the other subsystems: every hook a recorder.
class MFrameLoginTest : public MFrameStartTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MFrameStartTest::SetUp());
    Hooks() = MFrameHooks();
    Record();
  }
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
    h.setBoardDisplay = [this](int row, int zoom, double factor) {
      Note("boardDisplay " + std::to_string(row) + " " + std::to_string(zoom) + " " +
           std::to_string(static_cast<int>(factor)));
    };
    h.updateQuoteSubscription = [this](bool changed) { Note(std::string("subscribe ") + (changed ? "1" : "0")); };
    h.tradeLog = [this](int code, const char* text) { Note("tradeLog " + std::to_string(code) + " " + text); };
    h.closeAlerts = plain("closed");
  }
};

const char kPreparations[] =
    "tradePanelProcs; pageIndex; tradePanel 0; positionColumns; timerPeriods; keyboardWizard; helpItems; "
    "login window";
const char kSetUp[] =
    "linkPort; tradeSystemMenu; blockMenu; viewCommands 0 hidden; viewCommands 2 hidden; "
    "viewCommands 3 hidden; pageMenus -1; appHooks; measureStrip; layoutStrip 1; webMenus; alarm; "
    "boardDisplay 1 0 1";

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

// The program's own wiring, as the main routine starts with it, and what the user sees of it.
class MFrameWiringTest : public MFrameStartTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MFrameStartTest::SetUp());
    // The link port binds a port the system picks.
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[Parameter]\r\nLinkport=0\r\n"));
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    Hooks() = ProductionHooks();
    // The views the terminal's start-up registers.
    RegisterQuoteBoardView();
    RegisterRankingView();
  }
  void TearDown() override {
    // The trading panel's pages and lists that the wiring put on the form go with it.
    RemoveTradeLoginPage();
    SetTradeListViews(nullptr, nullptr, nullptr);
    MFrameStartTest::TearDown();
    clock.reset();
    RegisterViewFactory(kViewQuoteBoard, nullptr);
    RegisterViewFactory(kViewRanking, nullptr);
  }

  // Logged in, the main window shown, and in its page the SH market's board sorted by a column
  // that the server ranks.
  TReport* LogInAndShowBoard(quote_sim::QuoteSim& sim) {
    Servers(sim.port(), sim.pushPort());
    Create({Step::Login});
    EXPECT_TRUE(PushConnected());
    // The test ticks the one-second timer itself.
    form->Timer1->SetEnabled(false);
    form->Show();
    Pump();
    TMultiViewMain* page = GetMainViewContainer();
    if (!page || !page->ActivePane()) {
      ADD_FAILURE() << "no page";
      return nullptr;
    }
    const int block = TBlockGroup::AddMarketBlock("SH", 0);
    TMultiViewChild* pane = page->ActivePane();
    MVCDATA_16* data = pane->PaneData();
    data->tabCount = 1;
    data->tabs[0] = static_cast<int16_t>(block);
    data->blockId = static_cast<uint32_t>(block);
    VIEW_ATTR_15 a;
    InitDefaultViewAttr(static_cast<int16_t>(kViewQuoteBoard), &a);
    a.stk = STKPTR(0, 0, 0);
    a.blockId = static_cast<uint32_t>(block);
    auto* board = dynamic_cast<TReport*>(page->ShowView(pane->Node, &a, 0, 1, 1));
    Pump();
    if (!board || board->RowCount < 3) {
      ADD_FAILURE() << "no board";
      return nullptr;
    }
    // The column chosen as the user does, answered by the server's ranking.
    const int seq = board->RequestSeq;
    SendMessageA(board->PaneWindow(), UM_BOARD_SORT, kRankedColumn, 0);
    EXPECT_GT(board->RequestSeq, seq);
    EXPECT_EQ(board->Attr.sortColumn, kRankedColumn);
    return board;
  }
  bool Wait(const std::function<bool()>& done) {
    for (int waited = 0; !done(); waited += 10) {
      if (waited > 10000) return false;
      Pump(10);
    }
    return true;
  }
  void Tick() {
    clock->Advance(1000);
    form->Timer1Timer(nullptr);
    Pump(5);
  }

  static constexpr uint32_t kRankedColumn = 11;
  std::unique_ptr<kwin::testing::TestClock> clock;
};

// Answers the open password dialog with the login's password and a new one.
void CALLBACK AnswerPasswordDialog(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  for (int i = 0; i < Screen->FormCount(); ++i) {
    auto* d = dynamic_cast<TChangeDiag*>(Screen->Forms(i));
    if (!d || !d->Modal()) continue;
    KillTimer(hwnd, id);
    d->Edit2->SetText("demo");
    d->Edit3->SetText("secret9");
    d->Edit4->SetText("secret9");
    d->Button1->Click();
    if (d->ModalResult() == mrNone) d->Button2->Click();  // refused: a failure, not a hang
    return;
  }
}

// After the login the link port listens, and the change of the quote password shows the
// server's own text.
TEST_F(MFrameWiringTest, TheLoginStartsTheLinkPortAndThePasswordBoxShowsTheServersText) {
  quote_sim::QuoteSim& sim = StartSim();
  Servers(sim.port(), sim.pushPort());
  Create({Step::Login});
  ASSERT_TRUE(PushConnected());
  EXPECT_TRUE(GetLinkPort().IsRunning());
  const uint16_t port = GetLinkPort().LocalPort();
  ASSERT_NE(port, 0);
  SOCKET other = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  a.sin_port = htons(port);
  EXPECT_NE(bind(other, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << "nothing holds the port";
  closesocket(other);

  boxes.clear();
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, AnswerPasswordDialog);
  form->N73->Click();
  KillTimer(nullptr, timer);
  ASSERT_TRUE(Wait([&] { return !boxes.empty(); }));
  EXPECT_EQ(Join(boxes), "提示: 用户密码修改成功，下次登录时请使用新密码。  ");
}

// Enter on a board row opens the chart, which is not built yet: its pane says what it stands
// for and gives the keys back, Esc and the tool bar's "后退" return to the board.
TEST_F(MFrameWiringTest, AChartOpenedFromTheBoardGoesBackOnEscAndOnTheBackCommand) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);  // each back brings a board of its own
  TMultiViewMain* page = GetMainViewContainer();
  for (const char* way : {"Esc", "后退"}) {
    SCOPED_TRACE(way);
    auto* shown = dynamic_cast<TReport*>(page->ActivePane());
    ASSERT_NE(shown, nullptr);
    ktest::PressKey(shown->DrawGrid1->Handle(), VK_RETURN);
    ASSERT_TRUE(Wait([&] { return dynamic_cast<TUnbuiltView*>(page->ActivePane()) != nullptr; }));
    auto* chart = dynamic_cast<TUnbuiltView*>(page->ActivePane());
    const STKPTR chosen = chart->Attr.stk;
    EXPECT_STREQ(chart->Caption(), "闪电图");  // the trend chart first, as a tick chart
    EXPECT_EQ(GetFocus(), chart->PaneWindow());
    if (std::string(way) == "Esc")
      ktest::PressKey(GetFocus(), VK_ESCAPE);
    else
      form->ToolButton1->Click();
    ASSERT_TRUE(Wait([&] { return dynamic_cast<TReport*>(page->ActivePane()) != nullptr; }));
    EXPECT_EQ(page->ActivePane()->Attr.stk.AsInt(), chosen.AsInt());
  }
}

// The rest of the code typed into the open keyboard wizard once it holds the first character,
// then Enter; what its first row showed is kept.
std::string WizardTyped, WizardFirstRow;
void CALLBACK FinishTypingInWizard(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  if (!SmartKB || !SmartKB->Visible() || SmartKB->Edit1->Text() != WizardTyped.substr(0, 1).c_str()) return;
  KillTimer(hwnd, id);
  ktest::TypeText(SmartKB->Edit1->Handle(), WizardTyped.c_str() + 1);
  WizardFirstRow = std::string(SmartKB->CellText(0, 0).c_str()) + " " + SmartKB->CellText(1, 0).c_str();
  ktest::PressKey(SmartKB->Edit1->Handle(), VK_RETURN);
}

// Typing a code on the board opens the keyboard wizard at the main window's bottom-right corner;
// Enter shows the instrument in a chart. Escape closes it without a change.
TEST_F(MFrameWiringTest, ACodeTypedOnTheBoardOpensTheWizardAndEnterShowsTheInstrument) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  ASSERT_NE(SmartKB, nullptr);
  TMultiViewMain* page = GetMainViewContainer();

  // The first Shanghai code of the 600 series.
  const TMarketData* sh = MarketTable[GetMarketIndex(1000)];
  WizardTyped.clear();
  for (int row = 0; row < sh->InstrumentCount && WizardTyped.empty(); ++row)
    if (std::strncmp(sh->NameTable[row].code, "600", 3) == 0) WizardTyped = sh->NameTable[row].code;
  ASSERT_EQ(WizardTyped.size(), 6u);
  WizardFirstRow.clear();
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, FinishTypingInWizard);
  ktest::TypeText(board->DrawGrid1->Handle(), WizardTyped.substr(0, 1).c_str());
  KillTimer(nullptr, timer);
  EXPECT_FALSE(SmartKB->Visible());
  EXPECT_FALSE(ModalDialogOpen);
  EXPECT_EQ(SmartKB->Left() + SmartKB->Width(), form->Left() + form->Width() - 3);
  EXPECT_EQ(SmartKB->Top() + SmartKB->Height(), form->Top() + form->Height() - 19);
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TUnbuiltView*>(page->ActivePane()) != nullptr; }));
  const STKINFO* shown = GetStkInfo(page->ActivePane()->Attr.stk);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->code, WizardTyped);
  EXPECT_EQ(WizardFirstRow, WizardTyped + " " + shown->name);

  // Escape on the chart's wizard: the chart stays on its instrument.
  const UINT_PTR escape = SetTimer(nullptr, 0, 10, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
    if (!SmartKB || !SmartKB->Visible()) return;
    KillTimer(hwnd, id);
    ktest::PressKey(SmartKB->Edit1->Handle(), VK_ESCAPE);
  });
  EXPECT_TRUE(RunKeyboardWizard('1'));
  KillTimer(nullptr, escape);
  EXPECT_FALSE(SmartKB->chosen);
  EXPECT_EQ(GetStkInfo(page->ActivePane()->Attr.stk)->code, WizardTyped);
}

// The quote strip's "选择商品(&B)" lists the user blocks; the one picked fills the strip.
TEST_F(MFrameWiringTest, TheQuoteStripShowsTheUserBlockPickedInTheBlockList) {
  quote_sim::QuoteSim& sim = StartSim();
  Servers(sim.port(), sim.pushPort());
  Create({Step::Login});
  ASSERT_TRUE(PushConnected());
  BLOCKGROUP* group = TBlockGroup::GetUserGroup();
  ASSERT_NE(group, nullptr);
  BLOCKINFO* block = TBlockGroup::NewBlock();
  ASSERT_NE(block, nullptr);
  std::strcpy(block->name, "测试块");
  for (int row = 0; row < 3; ++row) AppendBlockMember(block, &MarketTable[0]->NameTable[row]);
  block->groupId = group->groupId;
  group->blockIds[group->blockCount++] = block->blockId;

  static uint16_t wanted;
  wanted = block->blockId;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND hwnd, UINT, UINT_PTR id, DWORD) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
      auto* list = dynamic_cast<TEdtBlk*>(Screen->Forms(i));
      if (!list || !list->Modal()) continue;
      KillTimer(hwnd, id);
      for (int k = 0; k < list->count; ++k)
        if (list->blockIds[k] == wanted) list->ListBox1->SetItemIndex(k);
      list->Button1->Click();
      return;
    }
  });
  form->N34Click(nullptr);
  KillTimer(nullptr, timer);
  EXPECT_EQ(QuoteStripBlock, block);
}

// The server goes away and comes back: the board asks for its ranking again and is sorted anew.
// It goes away for good: when reconnection gives up, the indicator says the terminal is offline.
TEST_F(MFrameWiringTest, AClosedLinkReconnectsAndSortsTheBoardAgainUntilReconnectionGivesUp) {
  const int port = net_testing::FreePort(), pushPort = net_testing::FreePort();
  quote_sim::QuoteSim* sim = &env.StartSim(0, port, pushPort);
  TReport* board = LogInAndShowBoard(*sim);
  ASSERT_NE(board, nullptr);
  clock = std::make_unique<kwin::testing::TestClock>(SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 480);
  // The clock's tick count is not the machine's: the link's last traffic and records move to it.
  GetRealDataClnt()->lastActivity = GetRealDataClnt()->lastRecordTick = GetTickCount();
  form->TitleText = "Korlan";
  Tick();
  EXPECT_EQ(form->Panel5->Tag, 1);
  EXPECT_STREQ(form->Panel5->Hint().c_str(), "已联机，网络正常");

  env.sims.clear();
  ASSERT_TRUE(Wait([] { return !GetNormalClnt() && !GetRealDataClnt(); }));
  sim = &env.StartSim(0, port, pushPort);
  const int seq = board->RequestSeq;
  constexpr double kUnsorted = 12345.678;
  board->SortValues[0] = kUnsorted;
  form->MainTimerTicks = 9;
  Tick();  // tick 10: the first attempt finds the server back
  ASSERT_TRUE(Wait([] { return GetNormalClnt() && GetRealDataClnt(); }));
  EXPECT_EQ(form->ReconnectTries, 12);
  EXPECT_EQ(board->Attr.sortColumn, kRankedColumn);
  EXPECT_GT(board->RequestSeq, seq);
  ASSERT_TRUE(Wait([&] { return board->SortValues[0] != kUnsorted; }));  // earlier replies no longer count
  for (int i = 1; i < board->RowCount; ++i) EXPECT_GE(board->SortValues[i - 1], board->SortValues[i]) << i;

  env.sims.clear();
  ASSERT_TRUE(Wait([] { return !GetNormalClnt() && !GetRealDataClnt(); }));
  answer = IDNO;  // no connecting by hand afterwards
  boxes.clear();
  for (int i = 0; i < 80 && form->ReconnectTries != -1; ++i) Tick();
  EXPECT_EQ(form->ReconnectTries, -1);
  ASSERT_TRUE(Wait([&] { return !boxes.empty(); }));
  EXPECT_EQ(Join(boxes), "错误: 网络故障，与服务器的连接已断开。是否重新连接？  ");
  EXPECT_EQ(form->Panel5->Tag, 0);
  EXPECT_STREQ(form->Panel5->Hint().c_str(), "未联机");
}

// A disabled window left in front does not keep the terminal from the input: the one-second
// timer enables a property sheet and steps over anything else to the window it belongs to.
TEST_F(MFrameWiringTest, TheTimerRescuesADisabledWindowInFront) {
  quote_sim::QuoteSim& sim = StartSim();
  Servers(sim.port(), sim.pushPort());
  Create({Step::Login});
  form->Timer1->SetEnabled(false);
  form->Show();
  clock = std::make_unique<kwin::testing::TestClock>(SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 480);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  for (const char* name : {"KorlanStuckBox", "#32770"}) {
    wc.lpszClassName = name;
    RegisterClassA(&wc);
  }
  struct Case { const char* cls; const char* title; bool enabled; bool mainActive; } cases[] = {
      {"KorlanStuckBox", "提示", false, true},
      {"#32770", "属性", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    HWND box = CreateWindowExA(0, c.cls, c.title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, form->Handle(),
                               nullptr, nullptr, nullptr);
    ShowWindow(box, SW_SHOW);
    SetActiveWindow(box);
    ASSERT_TRUE(Wait([&] { return GetActiveWindow() == box; }));
    EnableWindow(box, FALSE);
    Tick();
    EXPECT_EQ(IsWindowEnabled(box) != 0, c.enabled);
    if (c.mainActive) {
      EXPECT_TRUE(Wait([&] { return GetActiveWindow() == form->Handle(); }));
    } else {
      EXPECT_EQ(GetActiveWindow(), box);
    }
    DestroyWindow(box);
  }
}

// The boxes a login brings and the alert list, as they are shown over the main form.
class MFrameBoxesTest : public MFrameWiringTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MFrameWiringTest::SetUp());
    // The server's messages, as the shipped settings ask for them; the address of their pages
    // the user's own, which the login's search for a news server leaves alone.
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[Parameter]\r\nEnableUpdate=0\r\nEnableWebMsg=1\r\n"));
    ASSERT_TRUE(tree.WriteFile("KorlanUser/Setting.ini", "[News]\r\nURL=news.example.com\r\n"));
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
  }
  struct Box {
    std::string caption;
    TRect place;
  };
  std::vector<Box> Shown() const {
    std::vector<Box> out;
    for (int i = 0; i < form->ComponentCount(); ++i)
      if (auto* d = dynamic_cast<TSysMsgDlg*>(form->Components(i)); d && d->Visible())
        out.push_back({d->Caption().c_str(), d->BoundsRect()});
    if (TQQMsgDlg* popup = CurrentMessagePopup(); popup && popup->Visible())
      out.push_back({"实时信息", popup->BoundsRect()});
    if (AlarmListWin && AlarmListWin->Visible())
      out.push_back({AlarmListWin->Caption().c_str(), AlarmListWin->BoundsRect()});
    return out;
  }
  static std::string Captions(const std::vector<Box>& shown) {
    std::string out;
    for (const Box& b : shown) out += (out.empty() ? "" : ", ") + b.caption;
    return out;
  }
  // Each box wholly over the main form and none over another.
  void ExpectApartOverTheForm(const std::vector<Box>& shown) const {
    const TRect main = form->BoundsRect();
    for (size_t i = 0; i < shown.size(); ++i) {
      const TRect& r = shown[i].place;
      EXPECT_TRUE(r.left >= main.left && r.top >= main.top && r.right <= main.right && r.bottom <= main.bottom)
          << shown[i].caption << " at " << r.left << "," << r.top << " " << r.Width() << "x" << r.Height();
      for (size_t j = i + 1; j < shown.size(); ++j) {
        const TRect& o = shown[j].place;
        const bool apart = r.right <= o.left || o.right <= r.left || r.bottom <= o.top || o.bottom <= r.top;
        EXPECT_TRUE(apart) << shown[i].caption << " " << r.left << "," << r.top << "-" << r.right << "," << r.bottom
                           << " over " << shown[j].caption << " " << o.left << "," << o.top << "-" << o.right
                           << "," << o.bottom;
      }
    }
  }
  // Logged in and the main window shown at its default size, as a first start has it.
  void StartAndLogIn(std::deque<Step> steps) {
    Create(std::move(steps));
    form->Show();
    form->SetWindowState(wsNormal);
    form->SetBounds(40, 30, 1024, 720);
  }
  // The terminal closed as at its end: what it saves is saved, its windows are gone.
  void Quit() {
    form->Closing = true;
    form->Close();
    delete form;
    form = nullptr;
    MFrame = nullptr;
    ReleaseQuoteClients();
    DestroyMarketTables();
  }
  static bool RequestsAnswered() {
    const RequestQueue& q = GetRequestQueue();
    return q.inFlight == q.end;
  }
  kvcl::testing::BrowserRecorder browsers;
};

// An alert set on a price its instrument has passed already is kept in the file as the
// terminal closes. The next start loads it waiting and the session's first quotes fire it at the
// login again: its list comes over the main form with whatever else the login shows, none over
// another, and the first start's welcome does not come again.
TEST_F(MFrameBoxesTest, AnAlertKeptOverARestartFiresAtTheLoginBesideItsBoxes) {
  quote_sim::QuoteSim& sim = StartSim();
  Servers(sim.port(), sim.pushPort());
  StartAndLogIn({Step::Login});
  ASSERT_TRUE(Wait([&] { return Shown().size() == 2; })) << Captions(Shown());
  EXPECT_EQ(Captions(Shown()), "欢迎使用, 实时信息");
  ExpectApartOverTheForm(Shown());
  const int sh = GetMarketIndex(1000);
  ASSERT_GE(sh, 0);
  ASSERT_NE(Alarm, nullptr);
  AlarmData item = MakeAlarmItem(STKPTR(static_cast<uint8_t>(sh), 0, 0));
  item.low = 1e9f;  // any price meets it
  ASSERT_EQ(Alarm->Add(item), 0);
  Quit();
  ASSERT_TRUE(tree.Exists("KorlanUser/ALARM.SET"));

  StartAndLogIn({Step::Login});
  ASSERT_TRUE(Wait([&] {
    sim.push().PushRound();  // the session's quotes
    return AlarmListWin && AlarmListWin->Visible();
  }));
  ASSERT_TRUE(Wait(RequestsAnswered));  // what else the login's replies bring
  Pump();
  const std::vector<Box> shown = Shown();
  EXPECT_EQ(Captions(shown), "系统消息, 预警系统");
  ASSERT_NE(Alarm, nullptr);
  ASSERT_EQ(Alarm->items.size(), 1u);
  EXPECT_EQ(Alarm->items[0].flags, unsigned{ALARM_LOW});
  ExpectApartOverTheForm(shown);
  // The two side by side over the middle: the system messages' box on the left.
  ASSERT_EQ(shown.size(), 2u);
  const TRect main = form->BoundsRect();
  EXPECT_LT(shown[0].place.right, shown[1].place.left);
  EXPECT_LE(std::abs((shown[0].place.left - main.left) - (main.right - shown[1].place.right)), 1);
}

// Two logins in one run, the first from the start's login window (offline there, or logged in),
// the second from 连接主站 (after 断开连接 when logged in): only the run's first login brings
// boxes, and it welcomes once; closing them leaves nothing for the second login to bring back
// or to stack, not even the list of the alert the first login fired.
TEST_F(MFrameBoxesTest, ASecondLoginInTheRunBringsNoBoxAgain) {
  quote_sim::QuoteSim& sim = StartSim();
  Servers(sim.port(), sim.pushPort());
  const struct {
    const char* first;
    Step step;
    const char* boxes;
  } runs[] = {
      {"logged in", Step::Login, "欢迎使用, 实时信息"},
      {"脱机浏览", Step::Offline, ""},
  };
  for (const auto& run : runs) {
    SCOPED_TRACE(run.first);
    std::remove(tree.Path("korlan/cfg/Version.ini").c_str());
    std::remove(tree.Path("KorlanUser/ALARM.SET").c_str());
    StartAndLogIn({run.step});
    ASSERT_NE(Alarm, nullptr);
    if (run.step == Step::Login) {
      ASSERT_TRUE(Wait([&] { return Shown().size() == 2; })) << Captions(Shown());
      // An alert fired in this login, its list closed as the user does.
      AlarmData item = MakeAlarmItem(STKPTR(static_cast<uint8_t>(GetMarketIndex(1000)), 0, 0));
      item.low = 1e9f;
      ASSERT_EQ(Alarm->Add(item), 0);
      PostMessageA(form->Handle(), UM_RESUBSCRIBE, 0, 0);
      ASSERT_TRUE(Wait([&] {
        sim.push().PushRound();
        return AlarmListWin && AlarmListWin->Visible();
      }));
      EXPECT_EQ(Captions(Shown()), std::string(run.boxes) + ", 预警系统");
      ExpectApartOverTheForm(Shown());
      ktest::Click(AlarmListWin->XPButton3->Handle(), 5, 5);
    }
    ASSERT_TRUE(Wait(RequestsAnswered));
    Pump();
    EXPECT_EQ(Captions(Shown()), run.boxes);
    // The user closes what came: the welcome turns to the system page first, then goes.
    for (int clicks = 0; clicks < 4 && !Shown().empty(); ++clicks) {
      for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* d = dynamic_cast<TSysMsgDlg*>(form->Components(i)); d && d->Visible()) {
          ktest::Click(d->Button1->Handle(), 5, 5);
          break;
        }
      if (TQQMsgDlg* popup = CurrentMessagePopup(); popup && popup->Visible()) popup->Image1Click(380, 10);
      Pump();
    }
    EXPECT_EQ(Captions(Shown()), "");

    if (run.step == Step::Login) {
      answer = IDYES;
      form->C1->Click();  // 断开连接
      ASSERT_EQ(GetNormalClnt(), nullptr);
    }
    script.steps = {Step::Login};
    form->C1->Click();  // 连接主站
    ASSERT_NE(GetNormalClnt(), nullptr);
    ASSERT_TRUE(PushConnected());
    sim.push().PushRound();
    ASSERT_TRUE(Wait(RequestsAnswered));  // the second login's replies
    Pump();
    EXPECT_EQ(Captions(Shown()), "");
    Quit();
  }
}

}  // namespace

// The keys reach the commands through the application's hook the login installs: F7 zooms the
// board's pane and back, Ctrl+P goes full screen and back; the tool bar's day button opens the
// K-line chart of the board's row, paging through the board, and the analysis menu comes with it.
TEST_F(MFrameWiringTest, HotkeysAndThePeriodButtonsActOnTheActivePane) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  TMultiViewMain* page = GetMainViewContainer();
  LoadHotKeys();  // as the start-up does with the user folder
  EXPECT_FALSE(form->MenuItem117->Visible()) << "no analysis menu over a board";
  for (bool zoomed : {true, false}) {
    ktest::PressKey(board->DrawGrid1->Handle(), VK_F7);
    EXPECT_TRUE(Wait([&] { return (page->ZoomedPane() == board) == zoomed; })) << zoomed;
  }
  const TRect before = form->BoundsRect();
  ktest::PressKey(board->DrawGrid1->Handle(), 'P', false, true);
  EXPECT_TRUE(form->MenuItem95->Checked());
  EXPECT_EQ(form->BoundsRect(), TRect(0, 0, Screen->Width(), Screen->Height()));
  ktest::PressKey(board->DrawGrid1->Handle(), 'P', false, true);
  EXPECT_FALSE(form->MenuItem95->Checked());
  EXPECT_EQ(form->BoundsRect(), before);

  board->DrawGrid1->SetRow(2);
  const STKPTR second = RowInstrument(board->Rows[1]);
  const int rows = board->RowCount;
  form->CycleButtons[1]->Click();
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TUnbuiltView*>(page->ActivePane()) != nullptr; }));
  TMultiViewChild* chart = page->ActivePane();
  EXPECT_EQ(chart->ViewType, kViewKLine);
  EXPECT_EQ(chart->Attr.cycle, 8);
  ASSERT_NE(chart->Attr.pagingList, nullptr);
  EXPECT_EQ(static_cast<int>(chart->Attr.pagingList->count), rows);
  EXPECT_EQ(chart->Attr.pagingPos, 1);
  EXPECT_EQ(chart->Attr.pagingList->entries[1].AsInt(), second.AsInt());
  EXPECT_TRUE(form->MenuItem117->Visible());
  EXPECT_TRUE(form->LineBtn->Visible());
}

// F10 and the tool bar's "背景资料" show the company information of the board's row in its pane,
// its titles from the information server the login chose; Esc goes back to the board.
TEST_F(MFrameWiringTest, F10AndTheBackgroundButtonShowTheRowsCompanyInformation) {
  quote_sim::NewsServer info;
  ASSERT_TRUE(info.Start(0));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/F10Info.ini", "[MktMap]\r\n1000=1\r\n[Server]\r\nAddress0=127.0.0.1:" +
                                                           std::to_string(info.port()) + "\r\nNetwork0=1\r\n"));
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  TMultiViewMain* page = GetMainViewContainer();
  LoadHotKeys();
  for (const char* way : {"F10", "背景资料"}) {
    SCOPED_TRACE(way);
    auto* shown = dynamic_cast<TReport*>(page->ActivePane());
    ASSERT_NE(shown, nullptr);
    shown->DrawGrid1->SetRow(2);
    const STKPTR row = RowInstrument(shown->Rows[1]);
    if (std::string(way) == "F10")
      ktest::PressKey(shown->DrawGrid1->Handle(), VK_F10);
    else
      form->ToolButton14->Click();
    ASSERT_TRUE(Wait([&] { return dynamic_cast<TTextForm*>(page->ActivePane()) != nullptr; }));
    auto* text = dynamic_cast<TTextForm*>(page->ActivePane());
    EXPECT_EQ(text->Instrument().AsInt(), row.AsInt());
    EXPECT_TRUE(Wait([&] { return text->TitleAt(0).text[0] != 0; }));
    EXPECT_NE(text->RichEdit1->GetText().Length(), 0);
    text->RichEdit1->SetFocus();
    ktest::PressKey(text->RichEdit1->Handle(), VK_ESCAPE);
    ASSERT_TRUE(Wait([&] { return dynamic_cast<TReport*>(page->ActivePane()) != nullptr; }));
  }
  EXPECT_GT(info.f10Requests(), 0);
}

// ---- The keyboard wizard and the news view through the program's wiring ----

// Every opening of the wizard is counted: the first gets the rest of the code and Enter, any
// later one Escape (so a second opening shows in the count rather than hanging the test).
int WizardOpenings = 0;
bool WizardAnswered = false;
void CALLBACK AnswerEachWizardOpening(HWND, UINT, UINT_PTR, DWORD) {
  if (!SmartKB || !SmartKB->Visible()) {
    WizardAnswered = false;
    return;
  }
  if (WizardAnswered || SmartKB->Edit1->Text() != WizardTyped.substr(0, 1).c_str()) return;
  WizardAnswered = true;
  if (++WizardOpenings == 1) {
    ktest::TypeText(SmartKB->Edit1->Handle(), WizardTyped.c_str() + 1);
    ktest::PressKey(SmartKB->Edit1->Handle(), VK_RETURN);
  } else {
    ktest::PressKey(SmartKB->Edit1->Handle(), VK_ESCAPE);
  }
}

class MFrameKeysWiringTest : public MFrameWiringTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MFrameWiringTest::SetUp());
    RegisterKLineView();
    RegisterNewsView();
  }
  void TearDown() override {
    MFrameWiringTest::TearDown();
    RegisterViewFactory(kViewKLine, nullptr);
    RegisterViewFactory(kViewNews, nullptr);
  }
  // A 600 code of Shanghai that is not the instrument shown.
  static std::string OtherCode(STKPTR notThis) {
    const TMarketData* m = MarketTable[GetMarketIndex(1000)];
    const STKINFO* shown = notThis.IsValid() ? GetStkInfo(notThis) : nullptr;
    for (int row = 0; row < m->InstrumentCount; ++row)
      if (std::strncmp(m->NameTable[row].code, "600", 3) == 0 &&
          (!shown || std::strcmp(m->NameTable[row].code, shown->code) != 0))
        return m->NameTable[row].code;
    return std::string();
  }
  // The code typed on the window and answered in the wizard; the number of wizard openings.
  int TypeCode(HWND on) {
    WizardOpenings = 0;
    WizardAnswered = false;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, AnswerEachWizardOpening);
    ktest::TypeText(on, WizardTyped.substr(0, 1).c_str());
    Pump(50);
    KillTimer(nullptr, timer);
    return WizardOpenings;
  }
};

// A code typed on a K-line chart's pane opens the wizard once (through the message hook: the
// chart has no key path of its own to it), and Enter shows the instrument in that chart; on the
// board the hook and the board's own key path do not both open it.
TEST_F(MFrameKeysWiringTest, ACodeTypedOnAChartOpensTheWizardOnceAndShowsTheInstrumentThere) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  ASSERT_NE(SmartKB, nullptr);
  TMultiViewMain* page = GetMainViewContainer();

  WizardTyped = OtherCode(STKPTR());
  ASSERT_EQ(WizardTyped.size(), 6u);
  EXPECT_EQ(TypeCode(board->DrawGrid1->Handle()), 1);
  EXPECT_FALSE(ModalDialogOpen);
  ASSERT_TRUE(Wait([&] { return page->ActivePane() && page->ActivePane()->ViewType != kViewQuoteBoard; }));

  form->CycleButtons[1]->Click();  // 日线
  ASSERT_TRUE(Wait([&] { return page->ActivePane() && page->ActivePane()->ViewType == kViewKLine; }));
  TMultiViewChild* chart = page->ActivePane();
  WizardTyped = OtherCode(chart->Attr.stk);
  ASSERT_EQ(WizardTyped.size(), 6u);
  SetFocus(chart->PaneWindow());
  EXPECT_EQ(TypeCode(GetFocus()), 1);
  ASSERT_EQ(page->ActivePane(), chart) << "the chart itself shows it";
  const STKINFO* shown = GetStkInfo(chart->Attr.stk);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->code, WizardTyped);
}

// F9 opens the news view and, pressed again over an open item, brings back its headline list.
TEST_F(MFrameKeysWiringTest, TheNewsKeyBringsTheNewsViewBackToItsHeadlines) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nWebNews=0\r\n"));  // the list, not the web page
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  LoadHotKeys();
  TMultiViewMain* page = GetMainViewContainer();
  ktest::PressKey(board->DrawGrid1->Handle(), VK_F9);
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TMsgForm*>(page->ActivePane()) != nullptr; }));
  auto* news = dynamic_cast<TMsgForm*>(page->ActivePane());
  news->ShowReader(true);
  ASSERT_TRUE(news->RichEdit1->Visible());
  ktest::PressKey(news->PaneWindow(), VK_F9);
  EXPECT_FALSE(news->RichEdit1->Visible());
}

namespace {

int32_t AcceptTradeInitialize(HWND, UINT, int32_t, const char*, const char*, const char*, const char*) { return 0; }

// The keys stay with the view the trader works in while the trading panel is docked on its
// login page (whose account box took the caret when it was shown): after a click on a board row,
// a tool-bar period, a wizard pick, a palette click and a click on a chart, each key is sent to
// the window that has the focus, as the keyboard sends it, and the view answers.
// A board command typed over a chart shows its exchange type block, though the pane's stored
// tabs hold other blocks and the chart's instrument belongs to none of them.
TEST_F(MFrameKeysWiringTest, ABoardCommandTypedOverAChartShowsItsBlock) {
  quote_sim::QuoteSim& sim = StartSim();
  ASSERT_NE(LogInAndShowBoard(sim), nullptr);
  ASSERT_NE(SmartKB, nullptr);
  TMultiViewMain* page = GetMainViewContainer();
  LoadHotKeys();
  const struct { const char* typed; int market; const char* type; } cases[] = {
      {"65", 1000, "SHSE8"}, {"66", 1001, "SZSE10"}, {"62", 1000, "SHSE3"}, {"64", 1001, "SZSE3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const int wanted = TBlockGroup::FindTypeBlockId(c.market, c.type);
    ASSERT_GE(wanted, 0);
    form->CycleButtons[1]->Click();  // 日线
    ASSERT_TRUE(Wait([&] { return dynamic_cast<TTechForm*>(page->ActivePane()) != nullptr; }));
    auto* chart = dynamic_cast<TTechForm*>(page->ActivePane());
    ASSERT_TRUE(Wait([&] { return chart->Loaded; }));
    WizardTyped = c.typed;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, FinishTypingInWizard);
    ktest::TypeText(chart->Handle(), WizardTyped.substr(0, 1).c_str());
    KillTimer(nullptr, timer);
    ASSERT_TRUE(Wait([&] { return dynamic_cast<TReport*>(page->ActivePane()) != nullptr; }));
    EXPECT_EQ(static_cast<int>(page->ActivePane()->Attr.blockId), wanted);
  }
}

class MFrameFocusWiringTest : public MFrameKeysWiringTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MFrameKeysWiringTest::SetUp());
    savedInitialize = g_TradeApi.TradeInitialize;
    g_TradeApi.TradeInitialize = &AcceptTradeInitialize;
  }
  void TearDown() override {
    g_TradeApi.TradeInitialize = savedInitialize;
    SkinLayout = savedLayout;
    MFrameKeysWiringTest::TearDown();
  }
  bool InPanel() const {
    for (HWND f = GetFocus(); f; f = (GetWindowLongPtrA(f, GWL_STYLE) & WS_CHILD) ? GetParent(f) : nullptr)
      if (f == form->Panel7->Handle()) return true;
    return false;
  }
  // A press of the key on the window that has the focus.
  static void Key(WORD vk) {
    HWND focus = GetFocus();
    ASSERT_NE(focus, nullptr);
    ktest::PressKey(focus, vk);
  }
  // Up zooms the chart in, or Down out when it is at the last level: the key reached it.
  static bool KeyZooms(TTechForm* chart) {
    const int before = chart->Layout.zoomLevel;
    Key(before < kKLineZoomLevels - 1 ? VK_UP : VK_DOWN);
    return chart->Layout.zoomLevel != before;
  }
  void ClickToolButton(TToolButton* b) {
    ktest::Click(form->ToolBar1->Handle(), b->Left() + b->Width() / 2, b->Top() + b->Height() / 2);
    Pump();
  }
  decltype(g_TradeApi.TradeInitialize) savedInitialize = nullptr;
  int savedLayout = SkinLayout;
};

TEST_F(MFrameFocusWiringTest, EachKeyReachesTheActiveViewNotTheDockedLoginPage) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  ASSERT_NE(SmartKB, nullptr);
  TMultiViewMain* page = GetMainViewContainer();
  // The panel opened docked on its login page with the main window; the trader was in its
  // account box.
  ASSERT_TRUE(form->N37->Checked());
  ASSERT_TRUE(form->Panel7->Visible());
  TTradeLoginPage* login = GetTradeLoginPage();
  ASSERT_NE(login, nullptr);
  login->XPComboBox1->SetFocus();
  ASSERT_TRUE(InPanel());

  // A click on a board row, then Down moves the selection.
  const int h = board->DrawGrid1->DefaultRowHeight();
  ktest::Click(board->DrawGrid1->Handle(), 30, 2 * h + h / 2);
  Pump();
  const int row = board->DrawGrid1->Row();
  Key(VK_DOWN);
  EXPECT_EQ(board->DrawGrid1->Row(), row + 1);
  EXPECT_FALSE(InPanel());

  // A code typed on the board: the wizard's pick opens its chart in the pane, and the tool
  // bar's 日线 turns it into the K-line chart, which zooms by the keys. (The
  // test installation has no skin; the period buttons are those of the top tool bar.)
  SkinLayout = 1;
  form->ApplyLayout();
  WizardTyped = OtherCode(board->Attr.stk);
  ASSERT_EQ(TypeCode(GetFocus()), 1);
  ASSERT_TRUE(Wait([&] { return page->ActivePane() && page->ActivePane()->ViewType != kViewQuoteBoard; }));
  ASSERT_TRUE(form->CycleButtons[1]->Visible());
  ClickToolButton(form->CycleButtons[1]);
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TTechForm*>(page->ActivePane()) != nullptr; }));
  auto* chart = dynamic_cast<TTechForm*>(page->ActivePane());
  ASSERT_TRUE(Wait([&] { return chart->Loaded && chart->Series.timeAxisCount > 0; }));
  EXPECT_TRUE(KeyZooms(chart)) << "after 日线";

  // 周线: the new chart zooms by the keys.
  ClickToolButton(form->CycleButtons[2]);
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TTechForm*>(page->ActivePane()) != nullptr; }));
  chart = dynamic_cast<TTechForm*>(page->ActivePane());
  ASSERT_TRUE(Wait([&] { return chart->Loaded && chart->Series.timeAxisCount > 0; }));
  EXPECT_TRUE(KeyZooms(chart)) << "after 周线";

  // A wizard pick on the chart shows the instrument there, and the chart keeps the keys.
  WizardTyped = OtherCode(chart->Attr.stk);
  ASSERT_EQ(TypeCode(GetFocus()), 1);
  ASSERT_EQ(page->ActivePane(), chart);
  ASSERT_EQ(GetStkInfo(chart->Attr.stk)->code, WizardTyped);
  ASSERT_TRUE(Wait([&] { return chart->Loaded && chart->Series.timeAxisCount > 0; }));
  EXPECT_TRUE(KeyZooms(chart)) << "after the wizard";

  // The drawing palette clicked: the chart keeps the keys.
  ClickToolButton(form->LineBtn);
  TLineToolBox* palette = MainLineToolBox();
  ASSERT_NE(palette, nullptr);
  ASSERT_TRUE(palette->Visible());
  TSpeedButton* tool = palette->Button(1);
  ktest::Click(palette->Handle(), tool->Left() + 3, tool->Top() + 3);
  Pump();
  ktest::Click(palette->Handle(), tool->Left() + 3, tool->Top() + 3);  // and up again
  Pump();
  EXPECT_TRUE(KeyZooms(chart)) << "after the palette";
  ClickToolButton(form->LineBtn);

  // The password box clicked, then a click on the chart: the next key is the chart's at once.
  ktest::Click(login->XPEdit5->Handle(), 5, 5);
  Pump();
  ASSERT_TRUE(InPanel());
  const RECT plot = chart->Layout.PlotRect(0);
  ktest::Click(chart->Handle(), (plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2);
  EXPECT_TRUE(KeyZooms(chart)) << "right after the click";
  EXPECT_TRUE(login->XPEdit5->Text().IsEmpty());

  // The page split: the new pane clicked becomes the active one; a click on the chart, whose
  // pane is then not the active one, gives it the next key at once too. So does a click on its
  // side panel, which activates the pane only once, with the trader back in the password box
  // and the instrument's announcement to the trading panel taking the focus there (as the order
  // entry once did).
  PostMessageA(page->PageHandle(), UM_PANE_SPLIT_V, 0, chart->PaneIdentity());
  Pump();
  ASSERT_EQ(page->panes.GetCount(), 2);
  TMultiViewChild* other = page->panes.GetAt(0) == chart ? page->panes.GetAt(1) : page->panes.GetAt(0);
  ktest::Click(other->PaneWindow(), 10, 10);
  Pump();
  ASSERT_EQ(page->ActivePane(), other);
  const RECT half = chart->Layout.PlotRect(0);
  ktest::Click(chart->Handle(), (half.left + half.right) / 2, (half.top + half.bottom) / 2);
  EXPECT_EQ(page->ActivePane(), chart);
  EXPECT_TRUE(KeyZooms(chart)) << "right after the click on the inactive chart";
  ktest::Click(other->PaneWindow(), 10, 10);
  Pump();
  ASSERT_EQ(page->ActivePane(), other);
  ktest::Click(login->XPEdit5->Handle(), 5, 5);
  Pump();
  ASSERT_TRUE(InPanel());
  ASSERT_EQ(page->ActivePane(), other);
  const auto announce = Hooks().setOrderContract;
  int announced = 0;
  Hooks().setOrderContract = [&](STKPTR stk, bool a) {
    if (announce) announce(stk, a);
    login->XPEdit5->SetFocus();
    ++announced;
  };
  ASSERT_TRUE(chart->Panel1->Visible());
  ktest::Click(chart->Panel1->Handle(), 20, chart->MsgPage->Top() + 30);
  Hooks().setOrderContract = announce;
  EXPECT_EQ(page->ActivePane(), chart);
  EXPECT_GT(announced, 0);
  EXPECT_TRUE(KeyZooms(chart)) << "right after the click on the inactive chart's side panel";
  EXPECT_TRUE(login->XPEdit5->Text().IsEmpty());
}

}  // namespace

namespace {

// Esc on the news view opened over the company information goes back to it, which has the keys:
// the next Esc, sent to the window with the focus, goes back to the board.
TEST_F(MFrameKeysWiringTest, EscFromTheNewsLeavesTheCompanyInformationWithTheKeys) {
  quote_sim::NewsServer info;
  ASSERT_TRUE(info.Start(0));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/F10Info.ini", "[MktMap]\r\n1000=1\r\n[Server]\r\nAddress0=127.0.0.1:" +
                                                           std::to_string(info.port()) + "\r\nNetwork0=1\r\n"));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nWebNews=0\r\n"));
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  TMultiViewMain* page = GetMainViewContainer();
  LoadHotKeys();
  board->DrawGrid1->SetFocus();
  ktest::PressKey(GetFocus(), VK_F10);
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TTextForm*>(page->ActivePane()) != nullptr; }));
  ktest::PressKey(GetFocus(), VK_F9);
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TMsgForm*>(page->ActivePane()) != nullptr; }));
  ktest::PressKey(GetFocus(), VK_ESCAPE);
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TTextForm*>(page->ActivePane()) != nullptr; }));
  ktest::PressKey(GetFocus(), VK_ESCAPE);
  EXPECT_TRUE(Wait([&] { return dynamic_cast<TReport*>(page->ActivePane()) != nullptr; }));
}

}  // namespace

namespace {

class MFramePagingWiringTest : public MFrameKeysWiringTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MFrameKeysWiringTest::SetUp());
    RegisterIntradayView();
  }
  void TearDown() override {
    MFrameKeysWiringTest::TearDown();
    RegisterViewFactory(kViewIntraday, nullptr);
  }
};

// A chart opened from the board pages through the board's rows; an instrument picked in the
// wizard ends that, and the list it let go of (freed) is not handed on to F5's intraday chart
// opened from it, whose paging would read it.
TEST_F(MFramePagingWiringTest, AChartLettingGoOfTheBoardsRowsHandsNoneOnToTheNextView) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  ASSERT_NE(SmartKB, nullptr);
  TMultiViewMain* page = GetMainViewContainer();
  LoadHotKeys();
  board->DrawGrid1->SetFocus();
  form->CycleButtons[1]->Click();  // 日线, from the board's rows
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TTechForm*>(page->ActivePane()) != nullptr; }));
  auto* chart = dynamic_cast<TTechForm*>(page->ActivePane());
  ASSERT_NE(chart->PagingListPtr, nullptr);
  chart->SetFocus();
  Pump();

  WizardTyped = OtherCode(chart->Attr.stk);
  ASSERT_EQ(TypeCode(GetFocus()), 1);
  ASSERT_EQ(page->ActivePane(), chart);
  ASSERT_EQ(GetStkInfo(chart->Attr.stk)->code, WizardTyped);
  EXPECT_EQ(chart->PagingListPtr, nullptr);
  EXPECT_EQ(chart->Attr.pagingList, nullptr);

  ASSERT_NE(ktest::KeyboardKey(VK_F5), nullptr);
  ASSERT_TRUE(Wait([&] { return page->ActivePane() && page->ActivePane()->ViewType == kViewIntraday; }));
  TMultiViewChild* trend = page->ActivePane();
  EXPECT_EQ(trend->Attr.pagingList, nullptr);
  // Paging there reads no freed list.
  ASSERT_EQ(ktest::KeyboardKey(VK_NEXT), trend->PaneWindow());
  Pump();
  EXPECT_NE(GetStkInfo(trend->Attr.stk), nullptr);
}

}  // namespace

namespace {

// The count box of the K-line's 任意分钟, found among the forms while it runs.
TInputTextDlg* OpenCountBox() {
  for (int i = 0; i < Screen->FormCount(); ++i)
    if (auto* box = dynamic_cast<TInputTextDlg*>(Screen->Forms(i)); box && box->Visible()) return box;
  return nullptr;
}

// What the timer saw of the count box: where each key typed into it went, as the keyboard sends it.
struct CountBoxAnswer {
  std::vector<HWND> reached;
  HWND edit = nullptr;
  const char* answer = "120";
  WORD close = VK_RETURN;
  HWND wizard = nullptr;
  bool clicked = false;  // the main window under the box was clicked
  bool busy = false;     // the timer's own pumping runs it again
  int ticks = 0;
} g_countBox;

// The toolkit moves the input focus to a window shown or activated a turn of its loop later, and a
// trader's next key waits until the box is there: so the timer waits too, a bounded number of its
// ticks, then types whatever the keyboard reaches.
bool KeyboardNotYetOn(HWND target) {
  if (ktest::KeyboardWindow() == target || ++g_countBox.ticks >= 200) {
    g_countBox.ticks = 0;
    return false;
  }
  return true;
}

void CALLBACK AnswerWizardThenCountBox(HWND, UINT, UINT_PTR, DWORD) {
  if (g_countBox.busy) return;
  g_countBox.busy = true;
  struct Done { ~Done() { g_countBox.busy = false; } } done;
  if (TInputTextDlg* box = OpenCountBox()) {
    // Keys that went elsewhere leave it open: the test ends it.
    if (!g_countBox.reached.empty()) {
      box->SetModalResult(mrCancel);
      return;
    }
    g_countBox.edit = box->Edit1->Handle();
    if (KeyboardNotYetOn(g_countBox.edit)) return;
    if (!g_countBox.clicked) {
      // A click on the main window under the box activates it, as Qt does without a window manager.
      ktest::ActivateWindow(MFrame->Handle());
      g_countBox.clicked = true;
      return;
    }
    for (const char* c = g_countBox.answer; *c; ++c) g_countBox.reached.push_back(ktest::KeyboardKey(static_cast<WORD>(*c)));
    g_countBox.reached.push_back(ktest::KeyboardKey(g_countBox.close));
    return;
  }
  if (SmartKB && SmartKB->Visible() && !SmartKB->Edit1->Text().IsEmpty()) {
    if (KeyboardNotYetOn(SmartKB->Edit1->Handle())) return;
    g_countBox.wizard = ktest::KeyboardKey(VK_RETURN);
    if (SmartKB->Visible()) SmartKB->SetModalResult(mrCancel);
  }
}

// "M" typed on a K-line chart and Enter in the wizard run 任意分钟: its count box, opened as the
// wizard closes, has the keyboard (each typed key reaches its edit) and, closed by Enter or Esc,
// gives it back to the chart, as the keyboard sends the next key.
TEST_F(MFrameFocusWiringTest, TheCountBoxOpenedFromTheWizardHasTheKeysAndGivesThemBackToTheChart) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  ASSERT_NE(SmartKB, nullptr);
  TMultiViewMain* page = GetMainViewContainer();
  LoadHotKeys();
  form->CycleButtons[1]->Click();  // 日线
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TTechForm*>(page->ActivePane()) != nullptr; }));
  auto* chart = dynamic_cast<TTechForm*>(page->ActivePane());
  ASSERT_TRUE(Wait([&] { return chart->Loaded && chart->Series.timeAxisCount > 0; }));
  chart->SetFocus();
  Pump();
  // The last case: the trader was in the trading panel (its 登录 pressed) before clicking the chart.
  const struct { WORD close; bool fromPalette, panelBefore; } cases[] = {
      {VK_RETURN, false, false}, {VK_ESCAPE, false, false}, {VK_RETURN, true, false}, {VK_ESCAPE, false, true}};
  for (const auto& [close, fromPalette, panelBefore] : cases) {
    g_countBox = CountBoxAnswer{};
    g_countBox.close = close;
    if (panelBefore) {
      ClickToolButton(form->LineBtn);
      ASSERT_TRUE(MainLineToolBox() && MainLineToolBox()->Visible());
      TXPButton* login = GetTradeLoginPage()->XPButton5;
      ktest::Click(login->Handle(), 5, 5);
      Pump();
      ktest::Click(chart->Handle(), chart->Width() / 2, chart->Height() / 3);
      Pump();
      ASSERT_EQ(GetFocus(), chart->Handle());
    }
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, AnswerWizardThenCountBox);
    if (fromPalette) {
      // The drawing palette, a window of its own, was the active one: the box opens over it.
      ClickToolButton(form->LineBtn);
      TLineToolBox* palette = MainLineToolBox();
      ASSERT_NE(palette, nullptr);
      ktest::ActivateWindow(palette->Handle());
      ktest::PressKey(chart->Handle(), 'M');
    } else {
      ASSERT_TRUE(Wait([&] { return ktest::KeyboardWindow() == chart->Handle(); })) << close;
      ASSERT_EQ(ktest::KeyboardKey('M'), chart->Handle()) << close;
    }
    Pump(50);
    KillTimer(nullptr, timer);
    ASSERT_FALSE(OpenCountBox()) << close;
    ASSERT_EQ(g_countBox.wizard, SmartKB->Edit1->Handle()) << close;
    ASSERT_EQ(g_countBox.reached.size(), 4u) << close;
    for (HWND h : g_countBox.reached) {
      EXPECT_EQ(h, g_countBox.edit) << close;
    }
    if (close == VK_RETURN) {
      EXPECT_EQ(chart->Series.cycleN, 120);
    }
    ASSERT_EQ(page->ActivePane(), chart) << close;
    if (fromPalette) {
      ClickToolButton(form->LineBtn);
      chart->SetFocus();
      ktest::ActivateWindow(form->Handle());
      continue;
    }
    const int before = chart->Layout.zoomLevel;
    Wait([&] { return ktest::KeyboardWindow() == chart->Handle(); });
    EXPECT_EQ(ktest::KeyboardKey(before < kKLineZoomLevels - 1 ? VK_UP : VK_DOWN), chart->Handle()) << close;
    EXPECT_NE(chart->Layout.zoomLevel, before) << close;
  }
}

}  // namespace

namespace {

// With the drawing palette on, "M" typed on the board after a press of the panel's 登录 opens a
// K-line whose palette shows, then its count box: closed, the box gives the keys to the new chart,
// not to the palette or to the panel's button.
TEST_F(MFrameFocusWiringTest, TheCountBoxOverTheChartsPaletteGivesTheKeysToTheChart) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  ASSERT_NE(SmartKB, nullptr);
  TMultiViewMain* page = GetMainViewContainer();
  LoadHotKeys();
  form->CycleButtons[1]->Click();  // 日线
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TTechForm*>(page->ActivePane()) != nullptr; }));
  ClickToolButton(form->LineBtn);
  ASSERT_TRUE(MainLineToolBox() && MainLineToolBox()->Visible());
  ktest::KeyboardKey(VK_ESCAPE);  // back to the board, the palette put away with the chart
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TReport*>(page->ActivePane()) != nullptr; }));
  board = dynamic_cast<TReport*>(page->ActivePane());
  ASSERT_FALSE(MainLineToolBox()->Visible());
  ktest::Click(GetTradeLoginPage()->XPButton5->Handle(), 5, 5);
  Pump();
  const int h = board->DrawGrid1->DefaultRowHeight();
  ktest::Click(board->DrawGrid1->Handle(), 30, 2 * h + h / 2);
  Pump();
  ASSERT_FALSE(InPanel());
  g_countBox = CountBoxAnswer{};
  g_countBox.close = VK_ESCAPE;
  const UINT_PTR timer = SetTimer(nullptr, 0, 10, AnswerWizardThenCountBox);
  ktest::KeyboardKey('M');
  Pump(50);
  KillTimer(nullptr, timer);
  ASSERT_FALSE(OpenCountBox());
  ASSERT_EQ(g_countBox.reached.size(), 4u);
  auto* chart = dynamic_cast<TTechForm*>(page->ActivePane());
  ASSERT_NE(chart, nullptr);
  EXPECT_TRUE(MainLineToolBox()->Visible());
  EXPECT_EQ(ktest::KeyboardKey(VK_UP), chart->Handle());
  EXPECT_FALSE(InPanel());
}

// F12 twice (the panel hidden and shown again, on its login page or on a statement to confirm)
// leaves the keys with the board: the panel's boxes and buttons take them only when the trader
// clicks into one, and its page laid out again does not take them back.
TEST_F(MFrameFocusWiringTest, F12TwiceLeavesTheKeysWithTheBoard) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  LoadHotKeys();
  ASSERT_TRUE(form->Panel7->Visible());
  TTradeLoginPage* login = GetTradeLoginPage();
  ASSERT_NE(login, nullptr);
  for (const int panelPage : {0, static_cast<int>(kPageStatement)}) {
    if (panelPage != GetTradePanelState().page) {
      GetTradePanelState().page = panelPage;
      login->LayOut();  // the page comes up and takes the keys, as a login's statement does
      Pump();
    }
    const int h = board->DrawGrid1->DefaultRowHeight();
    ktest::Click(board->DrawGrid1->Handle(), 30, 2 * h + h / 2);
    Pump();
    ASSERT_FALSE(InPanel()) << panelPage;
    for (int press = 0; press < 2; ++press) {
      ktest::KeyboardKey(VK_F12);
      Pump();
    }
    ASSERT_TRUE(form->Panel7->Visible()) << panelPage;
    const int row = board->DrawGrid1->Row();
    EXPECT_EQ(ktest::KeyboardKey(VK_DOWN), board->DrawGrid1->Handle()) << panelPage;
    EXPECT_EQ(board->DrawGrid1->Row(), row + 1) << panelPage;
    EXPECT_FALSE(InPanel()) << panelPage;
  }
  GetTradePanelState().page = 0;
}

class MFrameOptionBoardFocusTest : public MFrameFocusWiringTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MFrameFocusWiringTest::SetUp());
    RegisterOptionBoardView();
  }
  void TearDown() override {
    MFrameFocusWiringTest::TearDown();
    RegisterViewFactory(kViewOptionBoard, nullptr);
  }
};

// The option board put in the pane (as 查看期权 and the menu's 期权报价 put it) has the keys in
// its grid, with the trader in the panel's password box before.
TEST_F(MFrameOptionBoardFocusTest, TheOptionBoardShownHasTheKeysInItsGrid) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  TMultiViewMain* page = GetMainViewContainer();
  TTradeLoginPage* login = GetTradeLoginPage();
  ASSERT_NE(login, nullptr);
  ktest::Click(login->XPEdit5->Handle(), 5, 5);
  Pump();
  ASSERT_TRUE(InPanel());
  form->T5->Click();
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TReportTStl*>(page->ActivePane()) != nullptr; }));
  auto* tboard = dynamic_cast<TReportTStl*>(page->ActivePane());
  Pump();
  EXPECT_EQ(ktest::KeyboardKey(VK_DOWN), tboard->DrawGrid1->Handle());
  EXPECT_FALSE(InPanel());
}

}  // namespace

namespace {

// What the picker's timer did: the code typed into the wizard opened over the picker.
struct PickerWalk {
  bool typed = false, answered = false, closed = false;
  int ticks = 0;
} g_picker;

void CALLBACK TypeACommandInThePickersWizard(HWND, UINT, UINT_PTR, DWORD) {
  // A broken run ends: whatever is open is closed.
  if (++g_picker.ticks > 300) {
    if (SmartKB && SmartKB->Visible()) SmartKB->SetModalResult(mrCancel);
    if (ActiveInstrumentPicker) ActiveInstrumentPicker->SetModalResult(mrCancel);
    return;
  }
  if (SmartKB && SmartKB->Visible()) return;
  TSelStockDlg* picker = ActiveInstrumentPicker;
  if (!picker || !picker->Visible()) return;
  if (!g_picker.typed) {
    g_picker.typed = true;
    ktest::TypeText(picker->ListBox1->Handle(), "0");
  } else if (g_picker.answered && !g_picker.closed) {
    g_picker.closed = true;
    picker->SetModalResult(mrCancel);
  }
}

// A timer of its own: the first one is still in its call while the wizard it opened runs.
void CALLBACK AnswerThePickersWizard(HWND, UINT, UINT_PTR, DWORD) {
  if (!SmartKB || !SmartKB->Visible() || g_picker.answered) return;
  g_picker.answered = true;
  ktest::TypeText(SmartKB->Edit1->Handle(), "5");  // "05": 图形切换, a command
  ktest::PressKey(SmartKB->Edit1->Handle(), VK_RETURN);
}

// The wizard opened over a chart's instrument picker picks an instrument for the picker and runs
// no command: 图形切换 there would replace the chart that the running picker belongs to, on its
// stack. Each picker a trader opens from a chart: the K-line's 商品叠加 and 变更商品, the
// intraday chart's overlay.
TEST_F(MFramePagingWiringTest, AWizardCommandTypedInTheChartsPickerLeavesTheChart) {
  quote_sim::QuoteSim& sim = StartSim();
  TReport* board = LogInAndShowBoard(sim);
  ASSERT_NE(board, nullptr);
  ASSERT_NE(SmartKB, nullptr);
  TMultiViewMain* page = GetMainViewContainer();
  LoadHotKeys();
  form->CycleButtons[1]->Click();  // 日线
  ASSERT_TRUE(Wait([&] { return dynamic_cast<TTechForm*>(page->ActivePane()) != nullptr; }));
  auto* kline = dynamic_cast<TTechForm*>(page->ActivePane());
  ASSERT_TRUE(Wait([&] { return kline->Loaded && kline->Series.timeAxisCount > 0; }));
  const struct {
    const char* picker;
    uint16_t view;
    std::function<void(TMultiViewChild*)> open;
  } cases[] = {
      {"商品叠加", kViewKLine, [](TMultiViewChild* c) { dynamic_cast<TTechForm*>(c)->RunPicker(false); }},
      {"变更商品", kViewKLine, [](TMultiViewChild* c) { dynamic_cast<TDrawView*>(c)->N2->Click(); }},
      {"分时叠加", kViewIntraday, [](TMultiViewChild* c) { dynamic_cast<TRendForm*>(c)->N13->Click(); }},
  };
  for (const auto& c : cases) {
    if (page->ActivePane()->ViewType != c.view) {
      ktest::KeyboardKey(VK_F5);  // 图形切换
      ASSERT_TRUE(Wait([&] { return page->ActivePane() && page->ActivePane()->ViewType == c.view; })) << c.picker;
      Pump(20);
    }
    TMultiViewChild* chart = page->ActivePane();
    g_picker = PickerWalk{};
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, TypeACommandInThePickersWizard);
    const UINT_PTR answer = SetTimer(nullptr, 0, 10, AnswerThePickersWizard);
    c.open(chart);
    KillTimer(nullptr, timer);
    KillTimer(nullptr, answer);
    EXPECT_TRUE(g_picker.answered) << c.picker;
    EXPECT_TRUE(g_picker.closed) << c.picker;
    Pump(50);
    ASSERT_EQ(page->ActivePane(), chart) << c.picker;
    EXPECT_EQ(chart->ViewType, c.view) << c.picker;
  }
}

}  // namespace
