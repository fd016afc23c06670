// The main form's links against the quote simulator: the simulator stopped and restarted under
// the one-second timer (reconnection at once and on the schedule, only the login and the
// subscription sent again, the indicator, keep-alives and a name-table refresh afterwards), and
// the password change's server request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/earray.h"
#include "client/foundation/system_messages.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/mframe_password.h"
#include "client/market/market_data.h"
#include "client/net/login_threads.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/net/server_info.h"
#include "client/net/sim_test_support.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"
#include "platform/win32/time.h"

namespace {

using kwin::testing::MessageBoxRecorder;
using kwin::testing::TestClock;
using Commands = std::vector<uint8_t>;

// Request-link commands; push-link frames.
constexpr uint8_t kHeartbeat = 1, kLogin = 3, kPassword = 30, kNameTable = 51, kMarketStates = 61;
constexpr uint8_t kMessages = 120;
constexpr uint8_t kPushLogin = 'g', kPushSubscribe = 'd';

// Pumps the GUI thread's messages until done, for at most about ms.
bool Wait(const std::function<bool()>& done, int ms = 10000) {
  for (int waited = 0; !done(); waited += 5) {
    if (waited > ms) return false;
    ktest::Pump(5);
  }
  return true;
}

Commands After(const Commands& all, size_t from) { return Commands(all.begin() + std::min(from, all.size()), all.end()); }

class MFrameLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(env.SetUp("[Parameter]\r\nEnableUpdate=0\r\nEnableWebMsg=1\r\n"));
    StorePassword("demo");
    Hooks() = MFrameHooks();
    form = new TMFrame(nullptr);
    form->HandleNeeded();
    std::memcpy(form->QuoteUser, "demo", 4);
  }
  void TearDown() override {
    delete form;
    ReleaseQuoteClients();
    login.reset();
    Hooks() = MFrameHooks();
    clock.reset();
    env.TearDown();
  }
  void StorePassword(const char* plain) {
    std::string stored;
    ASSERT_TRUE(kwin::ProtectSecret(UserPath, plain, stored));
    ASSERT_TRUE(env.tree.WriteFile("KorlanUser/Server.ini",
                                   "[Server]\r\nUserName=demo\r\nPassword=" + stored + "\r\n"));
  }
  quote_sim::QuoteSim& StartSim(int port = 0, int pushPort = 0, uint8_t stalled = 0,
                                int64_t clockUtc = net_testing::kSimClockUtc) {
    quote_sim::QuoteSimOptions o;
    o.dataRoot = env.tree.Path("server");
    o.clockUtc = clockUtc;
    o.port = static_cast<uint16_t>(port);
    o.pushPort = static_cast<uint16_t>(pushPort);
    if (stalled) {
      o.fault = quote_sim::ReplyFault::Stall;
      o.faultCommand = stalled;
    }
    env.sims.push_back(std::make_unique<quote_sim::QuoteSim>());
    std::string error;
    EXPECT_TRUE(env.sims.back()->Start(o, &error)) << error;
    SERVERINFO e{};
    std::snprintf(e.address, sizeof e.address, "127.0.0.1");
    e.port = env.sims.back()->port();
    WriteChosenServer(e);
    WritePrivateProfileStringA("Server", "Port2", std::to_string(env.sims.back()->pushPort()).c_str(),
                               ".\\SERVER.INI");
    return *env.sims.back();
  }
  // The first login as the login thread runs it (here on the test thread), then the push link.
  void LogIn() {
    login = std::make_unique<QuoteLogin>(form->Handle());
    ASSERT_EQ(login->LoginInfoServer(env.main->hwnd, 0), 0);
    ASSERT_TRUE(login->CreateQuoteClient(env.main->hwnd, 0));
    ASSERT_EQ(GetRealDataClnt()->ConnectAndLogin("demo"), 1);
    for (int i = 0; i < MarketCount; ++i) MarketTable[i]->NameTableChanged = 0;
  }
  void Tick() {
    clock->Advance(1000);
    form->Timer1Timer(nullptr);
  }
  void SilentFeed(int64_t clockUtc, bool told);
  bool Posted(UINT message) {
    MSG msg;
    return PeekMessageA(&msg, form->Handle(), message, message, PM_NOREMOVE);
  }

  net_testing::SimInstallation env;
  std::unique_ptr<QuoteLogin> login;
  std::unique_ptr<TestClock> clock;
  TMFrame* form = nullptr;
};

TEST_F(MFrameLinkTest, SimulatorStoppedAndRestartedIsReconnectedWithOnlyTheLoginAndTheSubscription) {
  quote_sim::QuoteSim* sim = &StartSim(0, 0, kMessages);
  const int port = sim->port(), pushPort = sim->pushPort();
  ASSERT_NO_FATAL_FAILURE(LogIn());
  // A request in flight when the link goes: it must not be sent again afterwards.
  GetNormalClnt()->RequestSysMessage();
  ASSERT_TRUE(Wait([&] {
    const Commands c = sim->receivedCommands();
    return std::find(c.begin(), c.end(), kMessages) != c.end();
  }));

  // The reconnection's follow-up renews the subscription on the new push link (no board asks
  // for a sort here).
  int renewed = 0;
  Hooks().onReconnected = [&] { form->OnReconnected(); };
  Hooks().updateQuoteSubscription = [&](bool onlyChanged) {
    EXPECT_FALSE(onlyChanged);
    ++renewed;
    auto* list = new EArray<STKMS>(4);
    for (uint16_t row = 0; row < 3; ++row) list->Add(STKMS(0, row));
    ASSERT_EQ(GetRealDataClnt()->Subscribe(list, 3), 0);
  };
  form->ReconnectTries = 12;

  // The server goes away: both links close and the main window drops its clients.
  env.sims.clear();
  ASSERT_TRUE(Wait([] { return !GetNormalClnt() && !GetRealDataClnt(); }));
  EXPECT_EQ(GetMarketDownloader(), nullptr);  // the tables no longer download through it

  clock = std::make_unique<TestClock>(SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 480);
  form->MainTimerTicks = 7;
  Tick();  // tick 8: at once
  EXPECT_EQ(form->ReconnectTries, 11);
  ASSERT_NE(form->ReLogin, nullptr);
  static_cast<ReLoginThread*>(form->ReLogin)->Join();
  EXPECT_TRUE(Posted(UM_LOGIN_ERROR));  // refused: nobody listens

  sim = &StartSim(port, pushPort);
  Tick();  // tick 9: not on the schedule
  EXPECT_EQ(form->ReconnectTries, 11);
  Tick();  // tick 10: the next attempt finds the server back
  EXPECT_EQ(form->ReconnectTries, 10);
  ASSERT_TRUE(Wait([&] { return renewed == 1; }));
  EXPECT_FALSE(form->Timer3->Enabled());
  EXPECT_EQ(form->ReLogin, nullptr);
  EXPECT_NE(GetMarketDownloader(), nullptr);  // ... and do again through the new client
  ASSERT_NE(GetNormalClnt(), nullptr);
  ASSERT_NE(GetRealDataClnt(), nullptr);
  EXPECT_EQ(form->ReconnectTries, 12);
  ASSERT_TRUE(Wait([&] { return sim->push().subscribedKeys() == 3; }));

  // Only the logins, the re-login's market states and the subscription reached the server.
  EXPECT_EQ(sim->receivedCommands(), (Commands{kLogin, kMarketStates}));
  EXPECT_EQ(sim->push().receivedCommands(), (Commands{kPushLogin, kPushSubscribe}));

  // Connected again: the indicator starts over and walks on.
  form->TitleText = "Korlan";
  GetRealDataClnt()->lastActivity = GetTickCount();
  Tick();
  EXPECT_EQ(form->Panel5->Tag, 1);
  EXPECT_EQ(std::string(form->Panel5->Hint().c_str()), "已联机，网络正常");
  GetRealDataClnt()->slowNetwork = 1;
  Tick();
  EXPECT_EQ(form->Panel5->Tag, -2);
  EXPECT_EQ(std::string(form->Panel5->Hint().c_str()), "已联机，行情堵塞");
  GetRealDataClnt()->slowNetwork = 0;

  // Keep-alives: both links on tick 57, the push link alone after 10 s without traffic.
  const size_t requestSeen = sim->receivedCommands().size();
  const size_t pushSeen = sim->push().receivedCommands().size();
  form->MainTimerTicks = 56;
  GetRealDataClnt()->lastActivity = GetTickCount();
  Tick();
  ASSERT_TRUE(Wait([&] {
    return sim->receivedCommands().size() > requestSeen && sim->push().receivedCommands().size() > pushSeen;
  }));
  clock->Advance(9000);
  Tick();  // tick 58, 10 s after the last push traffic
  ASSERT_TRUE(Wait([&] { return sim->push().receivedCommands().size() > pushSeen + 1; }));
  EXPECT_EQ(After(sim->receivedCommands(), requestSeen), (Commands{kHeartbeat}));
  EXPECT_EQ(After(sim->push().receivedCommands(), pushSeen), (Commands{kHeartbeat, kHeartbeat}));

  // A changed name table asked for by a test command: requested 3 ticks later, once.
  for (int i = 0; i < MarketCount; ++i) MarketTable[i]->NameTableChanged = i == 1;
  form->ForceNameTableRefresh = true;
  Tick();  // 59: scheduled
  EXPECT_EQ(form->NameTableCountdown[1], 3);
  EXPECT_FALSE(form->ForceNameTableRefresh);
  EXPECT_EQ(MarketTable[1]->NameTableChanged, 0);
  Tick();
  Tick();
  EXPECT_EQ(After(sim->receivedCommands(), requestSeen), (Commands{kHeartbeat}));
  Tick();  // 62
  ASSERT_TRUE(Wait([&] { return sim->receivedCommands().size() > requestSeen + 1; }));
  EXPECT_EQ(After(sim->receivedCommands(), requestSeen), (Commands{kHeartbeat, kNameTable}));
}

// The push link open and the server silent: in trading hours, past 30 s without a record the
// quotes are told stale, while the keep-alives go on and both links stay; the next records end
// it. In the midday break a silent feed is no fault.
void MFrameLinkTest::SilentFeed(int64_t clockUtc, bool told) {
  // The ticks come from the test, on the clock the link and the market clocks read.
  clock = std::make_unique<TestClock>(SYSTEMTIME{2026, 1, 3, 7, 2, 0, 0, 0}, 480);
  form->Timer1->SetEnabled(false);
  quote_sim::QuoteSim& sim = StartSim(0, 0, 0, clockUtc);
  ASSERT_NO_FATAL_FAILURE(LogIn());
  form->TitleText = "Korlan";
  auto fire = [&] {
    clock->Advance(1000);
    form->Timer1->OnTimer(form->Timer1);
  };
  auto recordsCame = [&] {
    const DWORD now = GetTickCount();
    return Wait([&] { return GetRealDataClnt() && GetRealDataClnt()->lastRecordTick == now; });
  };
  clock->Advance(1);
  auto* list = new EArray<STKMS>(4);
  for (uint16_t row = 0; row < 3; ++row) list->Add(STKMS(0, row));
  ASSERT_EQ(GetRealDataClnt()->Subscribe(list, 3), 0);
  ASSERT_TRUE(recordsCame());  // the subscription's snapshots

  const size_t pushSeen = sim.push().receivedCommands().size();
  for (int second = 1; second < 30; ++second) fire();
  EXPECT_FALSE(form->QuotesStale);
  fire();
  EXPECT_EQ(form->QuotesStale, told);
  EXPECT_EQ(std::string(form->Panel5->Hint().c_str()), told ? "已联机，行情停止更新" : "已联机，网络正常");
  // The link as it was: a keep-alive after each 10 s of silence, nothing closed.
  ASSERT_TRUE(Wait([&] { return sim.push().receivedCommands().size() >= pushSeen + 3; }));
  EXPECT_EQ(After(sim.push().receivedCommands(), pushSeen), (Commands{kHeartbeat, kHeartbeat, kHeartbeat}));
  ASSERT_NE(GetRealDataClnt(), nullptr);
  ASSERT_NE(GetNormalClnt(), nullptr);
  fire();
  EXPECT_EQ(form->QuotesStale, told);  // still silent
  if (!told) return;

  clock->Advance(1);
  ASSERT_GT(sim.push().PushRound(), 0);
  ASSERT_TRUE(recordsCame());
  fire();
  EXPECT_FALSE(form->QuotesStale);
  EXPECT_EQ(std::string(form->Panel5->Hint().c_str()), "已联机，网络正常");
}

TEST_F(MFrameLinkTest, ASilentFeedInTradingHoursIsToldStaleUntilRecordsComeAgain) {
  SilentFeed(net_testing::kSimClockUtc, true);  // 10:00 in Shanghai
}

TEST_F(MFrameLinkTest, ASilentFeedInTheMiddayBreakIsNoFault) {
  SilentFeed(net_testing::kSimClockUtc + 2 * 3600, false);  // 12:00
}

TEST_F(MFrameLinkTest, WithoutTheAccountLibraryTheServerChangesThePassword) {
  quote_sim::QuoteSim& sim = StartSim();
  ASSERT_NO_FATAL_FAILURE(LogIn());
  Hooks().serverMessageText = [] { return std::string(GetNormalClnt()->errorText); };
  struct Case { const char* stored; const char* text; } cases[] = {
      {"wrong", nullptr},  // the simulator's refusal
      {"demo", "用户密码修改成功，下次登录时请使用新密码。  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    StorePassword(c.stored);
    MessageBoxRecorder boxes;
    const size_t seen = sim.receivedCommands().size();
    ChangeQuotePassword(nullptr, "demo", c.stored, "secret9");
    ASSERT_TRUE(Wait([&] { return !boxes.Boxes().empty(); }));
    EXPECT_EQ(After(sim.receivedCommands(), seen), (Commands{kPassword}));
    EXPECT_EQ(boxes.Boxes()[0].caption, "提示");
    if (c.text)
      EXPECT_EQ(boxes.Boxes()[0].text, c.text);
    else
      EXPECT_EQ(boxes.Boxes()[0].text.find("成功"), std::string::npos) << boxes.Boxes()[0].text;
  }
}

}  // namespace
