// The login window against simulator instances standing for quote servers: status texts, the
// automatic change of server after a refusal and after a time-out, and the stored credentials.
#include "client/net/client_right.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_img_edit.h"
#include "client/controls/xp_list_box.h"
#include "client/foundation/modal_flags.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_data.h"
#include "client/market/market_types.h"
#include "client/net/client_hooks.h"
#include "client/net/esock.h"
#include "client/net/name_lookup.h"
#include "client/net/net_test_support.h"
#include "client/net/request_hooks.h"
#include "client/net/request_queue.h"
#include "client/net/sim_test_support.h"
#include "client/net/srv_speed_dialog.h"
#include "client/net/stored_credentials.h"
#include "client/market/data_center.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"
#include "platform/win32/text.h"
#include "platform/win32/winsock.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/quote_sim.h"

extern MKTINFO MarketInfoImage[kMaxMarkets];

namespace {

using Clock = std::chrono::steady_clock;

using net_testing::FreePort;

void PumpAll() {
  ktest::Pump(1);  // Qt's events too: the window's timers
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

std::string Utf8(const std::string& gbk) { return kwin::GbkToUtf8(gbk.c_str()); }

struct Box {
  std::string text, caption;
};

class ClientRightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(env_.SetUp("[Parameter]\r\nEnableUpdate=1\r\n"));
    login_ = std::make_unique<QuoteLogin>(main_->hwnd);
    previous_ = kwin::SetMessageBoxHandler(
        [this](HWND, const char* text, const char* caption, UINT type) {
          boxes_.push_back({Utf8(text), Utf8(caption)});
          return answer_ ? answer_ : kwin::DefaultMessageBoxAnswer(type);
        });
  }
  void TearDown() override {
    window_.reset();
    kwin::SetMessageBoxHandler(previous_);
    korlan::testing::SetNameResolver(nullptr);
    RemoveDataRequestHooks();
    ReleaseQuoteClients();
    login_.reset();
    env_.TearDown();
  }
  int StartSim(int delayMs = 0) { return env_.StartSim(delayMs).port(); }
  // The program SERVER.INI with one entry per port (names s0, s1, ...) and extra lines.
  void Servers(const std::vector<int>& ports, const std::string& extra = "") {
    std::string ini = "[RIGHT]\r\n";
    for (size_t i = 0; i < ports.size(); ++i) {
      const std::string n = std::to_string(i);
      ini += "svraddr" + n + "=127.0.0.1\r\ncompany" + n + "=s" + n + "\r\nsvrport" + n + "=" +
             std::to_string(ports[i]) + "\r\n";
    }
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/SERVER.INI", ini + extra));
  }
  TClientRight& Open(BYTE reLogin = 0) {
    window_ = std::make_unique<TClientRight>(nullptr, reLogin, login_.get());
    window_->DoCreate();
    return *window_;
  }
  // Pumps until the window's modal result is set or its controls are back; the result.
  // A login series that still has servers to try looks idle between one server's failure and
  // the next attempt: with untilNoServerLeft, idle waits for the last of them.
  int RunUntilIdle(int limitMs, bool untilNoServerLeft = false) {
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(limitMs)) {
      PumpAll();
      const std::string line = Utf8(window_->StatusLine());
      if (statuses_.empty() || statuses_.back() != line) statuses_.push_back(line);
      if (window_->ModalResult() != 0) break;
      auto idle = [this, untilNoServerLeft] {
        return window_->Button1->Enabled() && !window_->LoginRunning() &&
               (!untilNoServerLeft || window_->RetryOrder().empty());
      };
      if (idle()) {
        PumpAll();
        if (idle()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return window_->ModalResult();
  }
  bool Saw(const std::string& status) const {
    for (const auto& s : statuses_)
      if (s.rfind(status, 0) == 0) return true;
    return false;
  }

  net_testing::SimInstallation env_;
  kwin::testing::TempTree& tree_ = env_.tree;
  std::unique_ptr<net_testing::StandInMainWindow>& main_ = env_.main;
  std::unique_ptr<QuoteLogin> login_;
  std::unique_ptr<TClientRight> window_;
  kwin::MessageBoxHandler previous_;
  std::vector<Box> boxes_;
  std::vector<std::string> statuses_;
  int answer_ = 0;
};

TEST_F(ClientRightTest, EachProgressMessageShowsItsStatusText) {
  Servers({FreePort()});
  TClientRight& w = Open();
  std::snprintf(MarketInfoImage[3].name, sizeof MarketInfoImage[3].name, "%s", "SHFE");
  struct Case {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    const char* status;  // nullptr: unchanged
  } cases[] = {
      {UM_LOGIN_CONNECTING, 0, 0, "尝试连接服务器 s0"},
      {UM_LOGIN_CONNECTING, 1, 0, "尝试连接服务器 s0 的缓存IP"},
      {UM_LOGIN_CONNECTED, 0, 0, "提示: 服务器连接中"},
      {UM_LOGIN_VERSION, 0, 0, "提示: 检查版本信息"},
      {UM_LOGIN_VERSION, 1, 0, "提示: 版本需要升级"},
      {UM_LOGIN_VERSION, 7, 0, nullptr},
      {UM_LOGIN_DOWNLOAD, 0, 0, "提示: 更新市场设置"},
      {UM_LOGIN_DOWNLOAD, 0, 13, "提示: 更新债券信息"},
      {UM_LOGIN_DOWNLOAD, 0, 16, "提示: 更新配置文件 2"},
      {UM_LOGIN_SYNC, 0, 3, "提示: 同步 SHFE 信息"},
      {UM_DATA_INIT, 0, 0, "提示: 开始数据初始化"},
      {UM_DATA_INIT, 1, 0, "提示: 初始化期权数据"},
      {UM_DATA_INIT, 2, 0, nullptr},
  };
  for (const Case& c : cases) {
    w.SetStatusText("before");
    SendMessageA(w.Handle(), c.msg, c.wParam, c.lParam);
    EXPECT_EQ(Utf8(w.StatusLine()), c.status ? c.status : "before") << c.msg << " " << c.lParam;
  }
  // Error texts are the sender's, freed by the window; none or an empty one reads "出错".
  for (const char* text : {static_cast<const char*>(""), static_cast<const char*>(nullptr), static_cast<const char*>("bad")}) {
    char* copy = nullptr;
    if (text) {
      copy = new char[std::strlen(text) + 1];
      std::strcpy(copy, text);
    }
    SendMessageA(w.Handle(), UM_LOGIN_ERROR, reinterpret_cast<WPARAM>(copy), 1);
    EXPECT_EQ(Utf8(w.StatusLine()), text && *text ? "提示: bad" : "提示: 出错");
  }
  EXPECT_TRUE(w.Button1->Enabled());
  PumpAll();
  EXPECT_TRUE(boxes_.empty());  // code 1 leaves the choice to the user

  // The dots while connecting: one, two, three, then one again.
  w.EnableLoginControls(false);
  w.SetStatusText("x");
  std::vector<std::string> lines;
  for (int i = 0; i < 4; ++i) {
    w.Timer3Timer(nullptr);
    lines.push_back(w.StatusLine());
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"x.", "x..", "x...", "x."}));
  EXPECT_FALSE(w.XPButton1->Enabled());
  EXPECT_TRUE(w.XPButton5->Enabled());  // quitting stays possible
}

TEST_F(ClientRightTest, RefusedAndTimedOutServersGiveWayUntilTheLoginSucceeds) {
  // The slow server answers nothing within the test, and no socket time-out gives it up: only
  // the login time-out reaches the good one.
  net_testing::BlockingTimeout wait(1200000);
  const int slow = StartSim(600000);
  const int good = StartSim();
  Servers({FreePort(), slow, good}, "[Option]\r\nLoginTimeout=400\r\n");
  TClientRight& w = Open();
  ASSERT_EQ(w.ServerCount(), 3);
  w.Edit1->SetText("demo");
  w.Edit2->SetText("demo");
  w.Button1Click(w.Button1);
  EXPECT_EQ(w.RetryOrder(), (std::deque<int>{1, 2}));
  const int result = RunUntilIdle(30000, true);
  std::string seen;
  for (const auto& line : statuses_) seen += line + "\n";
  ASSERT_EQ(result, kLoginLoggedIn) << seen;
  EXPECT_TRUE(Saw("尝试连接服务器 s1")) << statuses_.size();
  EXPECT_TRUE(Saw("尝试连接服务器 s2"));
  EXPECT_EQ(w.ListBox1->ItemIndex(), 2);
  for (int i = 0; i < 3; ++i) EXPECT_GE(w.Server(i).attempts, 1) << i;
  EXPECT_EQ(GetPrivateProfileIntA("Server", "Port", 0, ".\\SERVER.INI"), UINT(good));
  EXPECT_EQ(GetPrivateProfileIntA("RIGHT", "lastindex", 9, ".\\SERVER.INI"), 2u);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(ClientRightTest, SeriesEndsWhenNoServerAnswersOrTheUserDeclines) {
  struct Case {
    const char* option;
    int answer;
    size_t boxes;  // the question, then the end-of-series box
  } cases[] = {{"", 0, 1}, {"[Option]\r\nAutoChangeServer=0\r\n", IDNO, 2}};
  for (const Case& c : cases) {
    boxes_.clear();
    statuses_.clear();
    answer_ = c.answer;
    Servers({FreePort(), FreePort(), FreePort()}, std::string("lastindex=1\r\n") + c.option);
    TClientRight& w = Open();
    ASSERT_EQ(w.ListBox1->ItemIndex(), 1);
    w.Button1Click(w.Button1);
    RunUntilIdle(15000);
    EXPECT_EQ(w.ModalResult(), 0);
    ASSERT_EQ(boxes_.size(), c.boxes) << c.option;
    EXPECT_EQ(boxes_.back().caption, "错误");
    EXPECT_EQ(Utf8(w.StatusLine()), "所有服务器的连接尝试均已失败");
    EXPECT_EQ(w.ListBox1->ItemIndex(), 1);
    EXPECT_TRUE(w.Button1->Enabled());
    EXPECT_TRUE(w.XPButton1->Enabled());
  }
}

TEST_F(ClientRightTest, PasswordIsStoredProtectedWhateverTheRememberFlag) {
  Servers({FreePort()});
  // An earlier version's plain password is rewritten protected as soon as the window reads it.
  ASSERT_TRUE(tree_.WriteFile("KorlanUser/Server.ini",
                              "[Server]\r\nVersion=1\r\nUserName=demo\r\nPassword=secret1\r\n"));
  TClientRight& w = Open();
  EXPECT_EQ(tree_.ReadFile("KorlanUser/Server.ini").find("secret1"), std::string::npos);
  EXPECT_EQ(std::string(w.Edit2->Text().c_str()), "secret1");
  // Connect with the remember box cleared: the next window starts empty, the file keeps both.
  w.Label1Click(nullptr);
  w.Edit2->SetText("secret2");
  w.Button1Click(w.Button1);
  RunUntilIdle(10000);
  const std::string file = tree_.ReadFile("KorlanUser/Server.ini");
  EXPECT_EQ(file.find("secret2"), std::string::npos);
  EXPECT_NE(file.find("SavePass=0"), std::string::npos);
  EXPECT_NE(file.find("UserName=demo"), std::string::npos);
  std::string stored;
  ASSERT_TRUE(ReadStoredPassword("Server", &stored));
  EXPECT_EQ(stored, "secret2");
  TClientRight& next = Open();
  EXPECT_FALSE(next.CheckBox1->Checked());
  EXPECT_EQ(std::string(next.Edit1->Text().c_str()), "");
  EXPECT_EQ(std::string(next.Edit2->Text().c_str()), "");
}

std::vector<std::pair<HWND, WPARAM>> g_moves;

TEST_F(ClientRightTest, PressOnTheBackgroundMovesTheWindowAndTheNextClickGoesWhereItLands) {
  Servers({FreePort()}, "[SpeedTest]\r\nAskSpeedTest=0\r\nLastSpeedTestData=20260101\r\n");
  TClientRight& w = Open();
  g_moves.clear();
  struct Hook {
    kwin::testing::SystemMoveHook previous = kwin::testing::SetSystemMoveHook(
        [](HWND hwnd, WPARAM hit) { g_moves.push_back({hwnd, hit}); });
    ~Hook() { kwin::testing::SetSystemMoveHook(previous); }
  } hook;
  w.Show();
  PumpAll();
  // Only the press arrives: the window system's move takes the release.
  SendMessageA(w.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 100));
  ASSERT_EQ(g_moves.size(), 1u);
  EXPECT_EQ(g_moves[0].first, w.Handle());
  EXPECT_EQ(g_moves[0].second, WPARAM(HTCAPTION));
  ktest::Click(w.Handle(), w.LabelQuit->Left() + 4, w.LabelQuit->Top() + 4);
  EXPECT_EQ(g_moves.size(), 1u) << "the click after the drag went to the background again";
  EXPECT_EQ(w.ModalResult(), kLoginQuit);
}

TEST_F(ClientRightTest, SpeedTestRunsUnderTheMainWindowsModalFlags) {
  Servers({FreePort()}, "[SpeedTest]\r\nAskSpeedTest=0\r\nLastSpeedTestData=20260101\r\n");
  TClientRight& w = Open();
  for (bool outer : {false, true}) {
    SCOPED_TRACE(outer ? "the login window opened under the flags" : "flags clear before");
    ModalDialogOpen = ModalDialogShowing = outer;
    std::vector<bool> during;
    // Closes the speed-test dialog from inside its modal loop, noting the flags.
    auto* closer = new TTimer(&w);
    closer->SetInterval(20);
    closer->OnTimer = [&during](TObject*) {
      for (int i = 0; i < Screen->FormCount(); ++i) {
        auto* dialog = dynamic_cast<TSrvSpdTestDlg*>(Screen->Forms(i));
        if (!dialog || !dialog->Visible() || dialog->ModalResult()) continue;
        during = {ModalDialogOpen, ModalDialogShowing};
        dialog->SetModalResult(mrCancel);
      }
    };
    closer->SetEnabled(true);
    w.Button5Click(nullptr);
    delete closer;
    EXPECT_EQ(during, (std::vector<bool>{true, true}));
    EXPECT_EQ(ModalDialogOpen, outer);
    EXPECT_EQ(ModalDialogShowing, outer);
  }
  ModalDialogOpen = ModalDialogShowing = false;
}

TEST_F(ClientRightTest, AnAcceptedSpeedTestKeepsWhatTheUserTyped) {
  Servers({FreePort(), FreePort()}, "[SpeedTest]\r\nAskSpeedTest=0\r\nLastSpeedTestData=20260101\r\n");
  TClientRight& w = Open();
  w.ListBox1->SetItemIndex(1);
  w.Edit1->SetText("typed");
  w.Edit2->SetText("secret");
  auto* closer = new TTimer(&w);
  closer->SetInterval(20);
  closer->OnTimer = [](TObject*) {
    for (int i = 0; i < Screen->FormCount(); ++i) {
      auto* dialog = dynamic_cast<TSrvSpdTestDlg*>(Screen->Forms(i));
      if (dialog && dialog->Visible() && !dialog->ModalResult()) dialog->SetModalResult(mrOk);
    }
  };
  closer->SetEnabled(true);
  w.Button5Click(nullptr);
  delete closer;
  EXPECT_EQ(w.ListBox1->ItemIndex(), 1);
  EXPECT_EQ(std::string(w.Edit1->Text().c_str()), "typed");
  EXPECT_EQ(std::string(w.Edit2->Text().c_str()), "secret");
  EXPECT_NE(GetPrivateProfileIntA("SpeedTest", "LastSpeedTestData", 0, ".\\SERVER.INI"), 20260101u);
}

// The list shows each stored speed in its own columns: the status ends 27 bytes on (25 beside
// the scroll bar of more than five servers), two blanks before its word.
TEST_F(ClientRightTest, ServerListLinesShowTheStoredSpeeds) {
  struct Case {
    std::vector<int> speeds;
    std::vector<std::string> lines;  // names s0, s1, ...
  } cases[] = {
      {{0, 35, 2000},
       {"s0", "s1" + std::string(23, ' ') + "35ms  很快", "s2" + std::string(25, ' ') + "测试失败"}},
      {{75, 150, -3, 0, 49, 1999},
       {"s0" + std::string(21, ' ') + "75ms  一般", "s1" + std::string(20, ' ') + "150ms  较慢",
        "s2" + std::string(23, ' ') + "测试失败", "s3", "s4" + std::string(21, ' ') + "49ms  很快",
        "s5" + std::string(19, ' ') + "1999ms  较慢"}},
  };
  for (const Case& c : cases) {
    std::string speeds;
    for (size_t i = 0; i < c.speeds.size(); ++i)
      speeds += "Speed" + std::to_string(i) + "=" + std::to_string(c.speeds[i]) + "\r\n";
    std::vector<int> ports(c.speeds.size(), FreePort());
    Servers(ports, speeds);  // still in [RIGHT], beside the entries
    TClientRight& w = Open();
    ASSERT_EQ(w.ListBox1->Items()->Count(), static_cast<int>(c.lines.size()));
    for (size_t i = 0; i < c.lines.size(); ++i)
      EXPECT_EQ(Utf8(w.ListBox1->Items()->Strings(static_cast<int>(i)).c_str()), c.lines[i]) << i;
  }
}

TEST_F(ClientRightTest, OfflineQuitAndEmptyServerList) {
  ASSERT_TRUE(tree_.WriteFile("korlan/bin/SERVER.INI", "[Option]\r\nLoginTimeout=100\r\n"));
  for (BYTE reLogin : {BYTE(0), BYTE(1)}) {
    TClientRight& w = Open(reLogin);
    EXPECT_EQ(w.ServerCount(), 0);
    boxes_.clear();
    w.Button1Click(w.Button1);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].text, "请先添加并选择服务器。  ");
    EXPECT_FALSE(w.LoginRunning());
    w.LabelOfflineClick(nullptr);
    EXPECT_EQ(w.ModalResult(), reLogin ? kLoginQuit : kLoginOffline);
    w.SetModalResult(0);
    w.LabelQuitClick(nullptr);
    EXPECT_EQ(w.ModalResult(), kLoginQuit);
  }
}

}  // namespace
