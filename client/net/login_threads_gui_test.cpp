// The login and re-login threads against simulator instances standing for quote servers, with
// message-only stand-ins for the login window and the main window.
#include "client/net/login_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_data.h"
#include "client/net/client_right.h"
#include "client/net/client_hooks.h"
#include "client/net/esock.h"
#include "client/net/login_threads_test_support.h"
#include "client/net/name_lookup.h"
#include "client/net/net_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/net/request_hooks.h"
#include "client/net/request_queue.h"
#include "client/net/server_info.h"
#include "client/net/sim_test_support.h"
#include "client/market/data_center.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"
#include "platform/win32/text.h"
#include "platform/win32/winsock.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/quote_sim.h"

namespace {

using Clock = std::chrono::steady_clock;
using login_testing::LoginThreadsTest;
using login_testing::MsSince;
using login_testing::StandInLoginWindow;
using net_testing::FreePort;

TEST_F(LoginThreadsTest, FirstLoginReportsEachStepAndLeavesBothClients) {
  quote_sim::QuoteSim& sim = StartSim();
  ChooseServer("127.0.0.1", sim.port(), sim.pushPort());
  // An earlier version's plain password: the login uses it and leaves it protected.
  ASSERT_TRUE(tree_.WriteFile("KorlanUser/Server.ini", "[Server]\r\nUserName=demo\r\nPassword=demo\r\n"));
  const int end = RunLogin();
  ASSERT_GE(end, 0);
  ASSERT_EQ(window_->seen[end].message, UM_LOGIN_DONE) << window_->seen[end].text;
  EXPECT_EQ(end, int(window_->seen.size()) - 1);

  // The steps in their order.
  const int connecting = window_->IndexOf(UM_LOGIN_CONNECTING);
  const int connected = window_->IndexOf(UM_RELOGIN_DONE);
  const int version = window_->IndexOf(UM_LOGIN_VERSION);
  const int download = window_->IndexOf(UM_LOGIN_DOWNLOAD);
  const int sync = window_->IndexOf(UM_LOGIN_SYNC);
  const int init = window_->IndexOf(UM_DATA_INIT);
  EXPECT_EQ(connecting, 0);
  EXPECT_EQ(window_->seen[connecting].wParam, 0u);
  EXPECT_LT(connecting, connected);
  EXPECT_LT(connected, version);
  EXPECT_EQ(window_->seen[version].wParam, 0u);
  EXPECT_EQ(window_->IndexOf(UM_LOGIN_VERSION, version + 1), -1);  // no update needed
  EXPECT_LT(version, download);
  EXPECT_EQ(window_->seen[download].lParam, 0);
  EXPECT_LT(download, sync);
  EXPECT_LT(sync, init);
  EXPECT_EQ(window_->seen[init].wParam, 0u);
  EXPECT_EQ(window_->IndexOf(UM_LOGIN_ERROR), -1);
  EXPECT_EQ(tree_.ReadFile("KorlanUser/Server.ini").find("Password=demo"), std::string::npos);

  TNormalClnt* request = GetNormalClnt();
  TRealDataClnt* push = GetRealDataClnt();
  ASSERT_NE(request, nullptr);
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(request->asyncMode, 1);
  EXPECT_EQ(push->handle, INVALID_SOCKET);  // connected by the main window afterwards
  EXPECT_EQ(push->ConnectAndLogin("demo"), 1);
  EXPECT_EQ(sim.loginCount(), 1);

  // Connecting again from the running terminal: no version check, no downloads, no new loader.
  TDataIO* loader = login_->DataIO();
  window_->seen.clear();
  LoginThread again(login_.get(), window_->hwnd, 1);
  ASSERT_TRUE(again.Start());
  const int done = window_->WaitFor({UM_LOGIN_DONE, UM_LOGIN_ERROR}, 0, 30000);
  again.Stop();
  ASSERT_GE(done, 0);
  EXPECT_EQ(window_->seen[done].message, UM_LOGIN_DONE);
  for (UINT m : {UINT(UM_LOGIN_VERSION), UINT(UM_LOGIN_DOWNLOAD), UM_LOGIN_SYNC, UINT(UM_DATA_INIT)})
    EXPECT_EQ(window_->IndexOf(m), -1) << m;
  EXPECT_EQ(login_->DataIO(), loader);
  EXPECT_EQ(sim.loginCount(), 2);
  ASSERT_NE(GetRealDataClnt(), nullptr);
  EXPECT_EQ(GetRealDataClnt()->handle, INVALID_SOCKET);  // a new, unconnected push client
}

TEST_F(LoginThreadsTest, RefusedAndTimedOutServersGiveWayToTheNextOne) {
  // The slow server answers nothing within the test, and no socket time-out gives it up: only
  // the login time-out moves on from it.
  net_testing::BlockingTimeout wait(1200000);
  quote_sim::QuoteSim& slow = StartSim(600000);
  quote_sim::QuoteSim& good = StartSim();
  std::string ini = "[RIGHT]\r\n";
  const int ports[] = {FreePort(), slow.port(), good.port()};
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i);
    ini += "svraddr" + n + "=127.0.0.1\r\ncompany" + n + "=s" + n + "\r\nsvrport" + n + "=" +
           std::to_string(ports[i]) + "\r\n";
  }
  ASSERT_TRUE(tree_.WriteFile("korlan/bin/SERVER.INI", ini));
  SERVERINFO table[kMaxServers];
  ASSERT_EQ(LoadServerTable(table), 3);
  int order[kMaxServers];
  ASSERT_EQ(BuildRetryOrder(table, 3, 0, order), 2);

  // As the login window drives it: a connect time-out closes the clients; code 2 moves on.
  constexpr int kLoginTimeoutMs = 700;
  std::vector<int> tried;
  std::vector<LPARAM> codes;
  bool timedOut = false;
  int next = 0;
  for (int server = 0; server >= 0;) {
    tried.push_back(server);
    WriteChosenServer(table[server]);
    const size_t from = window_->seen.size();
    LoginThread thread(login_.get(), window_->hwnd, 0);
    ASSERT_TRUE(thread.Start());
    Clock::time_point armed{};
    bool timer = false;
    int end = -1;
    const auto start = Clock::now();
    for (size_t seen = from; end < 0 && MsSince(start) < 30000;) {
      window_->Pump();
      for (; seen < window_->seen.size(); ++seen) {
        const UINT m = window_->seen[seen].message;
        if (m == UM_LOGIN_CONNECTING) timer = true, armed = Clock::now();
        if (m == UM_RELOGIN_DONE) timer = false;
        if (m == UM_LOGIN_DONE || m == UM_LOGIN_ERROR) end = static_cast<int>(seen);
      }
      if (timer && MsSince(armed) >= kLoginTimeoutMs) {
        timer = false;
        timedOut = true;
        DisconnectQuoteClients();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread.Stop();
    ASSERT_GE(end, 0);
    if (window_->seen[end].message == UM_LOGIN_DONE) break;
    codes.push_back(window_->seen[end].lParam);
    server = codes.back() == 2 && next < 2 ? order[next++] : -1;
  }
  EXPECT_EQ(tried, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(codes, (std::vector<LPARAM>{2, 2}));
  EXPECT_TRUE(timedOut);
  EXPECT_EQ(good.loginCount(), 1);
  ASSERT_NE(GetNormalClnt(), nullptr);
  EXPECT_NE(GetRealDataClnt(), nullptr);
}

TEST_F(LoginThreadsTest, OfflineBrowsingNeedsALocalMarketSet) {
  // A fresh installation holds no market set: offline browsing cannot go on.
  EXPECT_FALSE(login_->OpenOffline());

  quote_sim::QuoteSim& sim = StartSim();
  ChooseServer("127.0.0.1", sim.port());
  const int end = RunLogin();
  ASSERT_GE(end, 0);
  ASSERT_EQ(window_->seen[end].message, UM_LOGIN_DONE);
  ReleaseQuoteClients();
  DestroyMarketTables();
  // What the login downloaded serves an offline start.
  QuoteLogin offline(nullptr);
  EXPECT_TRUE(offline.OpenOffline());
  EXPECT_GT(MarketCount, 0);
}

TEST_F(LoginThreadsTest, CancelDuringASlowNameLookupReturnsAtOnce) {
  // The lookup holds until the test lets it go (or 10 s pass); the flags outlive the test, as
  // the lookup may still be running when it ends.
  struct Lookup {
    std::atomic<bool> entered{false}, release{false}, returned{false};
  };
  auto lookup = std::make_shared<Lookup>();
  korlan::testing::SetNameResolver([lookup](const char*, ULONG*) {
    lookup->entered = true;
    for (int i = 0; i < 1000 && !lookup->release; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    lookup->returned = true;
    return false;
  });
  ChooseServer("quotes.example", 13792);
  auto thread = std::make_unique<LoginThread>(login_.get(), window_->hwnd, 0);
  ASSERT_TRUE(thread->Start());
  ASSERT_GE(window_->WaitFor({UM_LOGIN_CONNECTING}, 0, 30000), 0);
  for (int i = 0; i < 2000 && !lookup->entered; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(lookup->entered);
  thread->Cancel();
  EXPECT_FALSE(lookup->returned) << "the cancel waited for the name lookup";
  thread.reset();
  window_->Pump();
  const int error = window_->IndexOf(UM_LOGIN_ERROR);
  ASSERT_GE(error, 0);
  EXPECT_EQ(GetNormalClnt(), nullptr);  // the failed client is gone
  lookup->release = true;
}

TEST_F(LoginThreadsTest, ReLoginReconnectsToARestartedServerAndHandsTheClientsOver) {
  quote_sim::QuoteSim* sim = &StartSim();
  const int port = sim->port(), pushPort = sim->pushPort();
  ChooseServer("127.0.0.1", port, pushPort);
  const int end = RunLogin();
  ASSERT_GE(end, 0);
  ASSERT_EQ(window_->seen[end].message, UM_LOGIN_DONE);
  ASSERT_EQ(GetRealDataClnt()->ConnectAndLogin("demo"), 1);

  // The link is lost: the main window releases both clients.
  sims_.clear();
  ReleaseQuoteClients();
  main_->seen.clear();

  // An attempt while the server is down fails and hands nothing over.
  {
    ReLoginThread attempt(main_->hwnd, "demo");
    ASSERT_TRUE(attempt.Start());
    attempt.Join();
    main_->Pump();
    EXPECT_EQ(main_->Of(UM_RELOGIN_DONE).size(), 0u);
    ASSERT_EQ(main_->Of(UM_LOGIN_ERROR).size(), 1u);
    EXPECT_EQ(main_->Of(UM_LOGIN_ERROR)[0].wParam, 0u);
    EXPECT_EQ(GetNormalClnt(), nullptr);
  }

  // A cancelled attempt whose login was blocked ends without waiting for the server's answer
  // (a minute away, and no socket time-out comes first), and without a hand-over.
  sim = &StartSim(60000, port, pushPort);
  {
    net_testing::BlockingTimeout wait(120000);
    auto attempt = std::make_unique<ReLoginThread>(main_->hwnd, "demo");
    ASSERT_TRUE(attempt->Start());
    for (int i = 0; i < 6000 && sim->receivedCommands().empty(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(sim->receivedCommands().empty()) << "the login never reached the server";
    attempt->Cancel();
    EXPECT_EQ(sim->loginCount(), 0) << "the cancel waited for the server's answer";
    attempt.reset();
    EXPECT_EQ(GetNormalClnt(), nullptr);
    EXPECT_EQ(GetRealDataClnt(), nullptr);
  }

  // The server back on its ports: the attempt logs in on both links and hands them over.
  sims_.clear();
  sim = &StartSim(0, port, pushPort);
  main_->Pump();  // the cancelled attempt's report
  main_->seen.clear();
  ReLoginThread attempt(main_->hwnd, "demo");
  ASSERT_TRUE(attempt.Start());
  const auto start = Clock::now();
  while (main_->Of(UM_RELOGIN_DONE).empty() && main_->Of(UM_LOGIN_ERROR).empty() &&
         MsSince(start) < 10000) {
    main_->Pump();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  attempt.Stop();
  ASSERT_EQ(main_->Of(UM_RELOGIN_DONE).size(), 1u);
  TNormalClnt* request = GetNormalClnt();
  TRealDataClnt* push = GetRealDataClnt();
  ASSERT_NE(request, nullptr);
  ASSERT_NE(push, nullptr);
  EXPECT_EQ(request->asyncMode, 1);
  EXPECT_NE(push->handle, INVALID_SOCKET);
  EXPECT_EQ(sim->loginCount(), 1);
  EXPECT_EQ(request->MainWindow(), main_->hwnd);
}

}  // namespace
