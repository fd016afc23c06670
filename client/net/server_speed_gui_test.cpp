// The server speed test against simulator instances on loopback standing for servers: a fast
// one, slow ones, and a port nobody listens on.
#include "client/net/server_speed.h"

#include "client/net/srv_speed_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "client/net/esock.h"
#include "client/net/name_lookup.h"
#include "client/net/net_test_support.h"
#include "client/net/sim_test_support.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/profile.h"
#include "platform/win32/text.h"
#include "platform/win32/winsock.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/quote_sim.h"

namespace {

using Clock = std::chrono::steady_clock;

using net_testing::FreePort;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

class SpeedTestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    tree_.LayOutInstallation();
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateMarketData(3, tree_.Path("server"), &error)) << error;
    window_ = std::make_unique<net_testing::StandInMainWindow>();
  }
  void TearDown() override {
    korlan::testing::SetNameResolver(nullptr);
    window_.reset();
    sims_.clear();
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }
  int StartSim(int delayMs) {
    quote_sim::QuoteSimOptions o;
    o.dataRoot = tree_.Path("server");
    o.replyDelayMs = delayMs;
    sims_.push_back(std::make_unique<quote_sim::QuoteSim>());
    std::string error;
    EXPECT_TRUE(sims_.back()->Start(o, &error)) << error;
    return sims_.back()->port();
  }
  // SERVER.INI with one entry per (name, port) and the probe settings.
  void WriteServers(const std::vector<std::pair<std::string, int>>& servers,
                    const std::string& speedTest) {
    std::string ini = "[RIGHT]\r\n";
    for (size_t i = 0; i < servers.size(); ++i) {
      const std::string n = std::to_string(i);
      ini += "svraddr" + n + "=127.0.0.1\r\ncompany" + n + "=" + servers[i].first + "\r\nsvrport" +
             n + "=" + std::to_string(servers[i].second) + "\r\nSpeed" + n + "=77\r\n";
    }
    ini += "[SpeedTest]\r\n" + speedTest;
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/SERVER.INI", ini));
  }
  // Hands the posted results to the session until none is outstanding.
  bool PumpResults(SpeedTestSession& session, int limitMs) {
    const auto start = Clock::now();
    size_t handled = 0;
    while (MsSince(start) < limitMs) {
      window_->Pump();
      const auto results = window_->Of(UM_SPEED_TEST);
      for (; handled < results.size(); ++handled)
        session.OnResult(static_cast<int>(results[handled].wParam),
                         static_cast<int>(results[handled].lParam));
      if (session.Outstanding() == 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  kwin::testing::TempTree tree_;
  std::unique_ptr<net_testing::StandInMainWindow> window_;
  std::vector<std::unique_ptr<quote_sim::QuoteSim>> sims_;
};

TEST_F(SpeedTestTest, MeasuresAllServersInParallelAndSelectsTheFastest) {
  const int slow = StartSim(300);
  const int slower = StartSim(600);
  const int fast = StartSim(0);
  WriteServers({{"slow", slow}, {"slower", slower}, {"refused", FreePort()}, {"fast", fast}},
               "SpeedTestCount=2\r\nTestInterval=50\r\n");
  SpeedTestSession session(window_->hwnd);
  session.LoadServers();
  ASSERT_EQ(session.Count(), 4);
  EXPECT_EQ(session.Server(1).speed, 77);

  const auto start = Clock::now();
  session.Start();
  EXPECT_EQ(kwin::GbkToUtf8(session.OkCaption()), "确定(16)");
  EXPECT_NE(kwin::GbkToUtf8(session.ItemText(0)).find("正在测试"), std::string::npos);
  ASSERT_TRUE(PumpResults(session, 8000));
  // One after the other they would take at least 2 x 300 + 2 x 600 ms.
  EXPECT_LT(MsSince(start), 1700);

  EXPECT_FALSE(session.Running());
  EXPECT_EQ(kwin::GbkToUtf8(session.OkCaption()), "确定");
  EXPECT_EQ(session.Selected(), 3);
  const int s0 = session.Server(0).speed, s1 = session.Server(1).speed, s3 = session.Server(3).speed;
  EXPECT_GE(s0, 300);
  EXPECT_GE(s1, 600);
  EXPECT_LT(s3, s0);
  EXPECT_LT(s0, s1);
  EXPECT_EQ(session.Server(2).speed, 2000);
  EXPECT_NE(kwin::GbkToUtf8(session.ItemText(2)).find("测试失败"), std::string::npos);

  session.SaveSpeeds();
  EXPECT_EQ(GetPrivateProfileIntA("RIGHT", "Speed2", 0, ".\\Server.ini"), 2000u);
  EXPECT_EQ(GetPrivateProfileIntA("RIGHT", "Speed1", 0, ".\\Server.ini"), UINT(s1));
}

TEST_F(SpeedTestTest, TimeLimitStopsAStalledServerPromptlyAndItCountsAsFailed) {
  const int stalled = StartSim(20000);
  WriteServers({{"stalled", stalled}}, "SpeedTestCount=2\r\nTestInterval=50\r\nTestTimeout=1\r\n");
  SpeedTestSession session(window_->hwnd);
  session.LoadServers();
  session.SetSelected(0);
  session.Start();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto stop = Clock::now();
  session.OnTimer();  // the last second runs out: the thread is stopped and joined
  EXPECT_LT(MsSince(stop), 500);
  EXPECT_FALSE(session.Running());
  EXPECT_EQ(session.Outstanding(), 1);
  EXPECT_FALSE(session.Restart());  // its result is still queued

  ASSERT_TRUE(PumpResults(session, 2000));
  EXPECT_EQ(session.Server(0).speed, 2000);
  EXPECT_EQ(session.Selected(), 0);  // a failure is never the best
  session.SaveSpeeds();
  EXPECT_EQ(GetPrivateProfileIntA("RIGHT", "Speed0", 0, ".\\Server.ini"), 2000u);
  EXPECT_TRUE(session.Restart());
  session.Stop();
}

TEST_F(SpeedTestTest, StopDuringASlowNameLookupReturnsAtOnce) {
  std::atomic<bool> release{false};
  korlan::testing::SetNameResolver([&release](const char*, ULONG*) {
    for (int i = 0; i < 1000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return false;
  });
  SERVERINFO server{};
  std::strcpy(server.address, "quotes.example");
  server.port = 13792;
  auto* thread = new NetSpeedTestThread(window_->hwnd, 5, server);
  ASSERT_TRUE(thread->Start());
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  const auto stop = Clock::now();
  delete thread;  // stops and joins
  EXPECT_LT(MsSince(stop), 300);
  window_->Pump();
  ASSERT_EQ(window_->Of(UM_SPEED_TEST).size(), 1u);
  EXPECT_EQ(static_cast<int>(window_->Of(UM_SPEED_TEST)[0].wParam), -1);
  EXPECT_EQ(window_->Of(UM_SPEED_TEST)[0].lParam, 5);
  release = true;
}

TEST_F(SpeedTestTest, DialogTestsWhenShownAndStoresTheSpeedsOnOk) {
  const int slow = StartSim(200);
  const int fast = StartSim(0);
  WriteServers({{"slow", slow}, {"fast", fast}, {"refused", FreePort()}},
               "SpeedTestCount=2\r\nTestInterval=50\r\n");
  Application->Initialize();
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "closed with OK" : "closed otherwise");
    auto dialog = std::make_unique<TSrvSpdTestDlg>(nullptr);
    dialog->SetSelectedServer(2);
    dialog->DoCreate();
    ASSERT_EQ(dialog->ListBox1->Items()->Count(), 3);
    EXPECT_EQ(kwin::GbkToUtf8(dialog->ListBox1->Items()->Strings(0).c_str()),
              "slow" + std::string(29, ' ') + "77ms    一般");
    dialog->Show();  // starts the test
    EXPECT_FALSE(dialog->XPButton2->Enabled());
    EXPECT_FALSE(dialog->XPButton1->Enabled());
    EXPECT_EQ(kwin::GbkToUtf8(dialog->XPButton1->Caption().c_str()), "确定(16)");
    const auto start = Clock::now();
    while (!dialog->XPButton2->Enabled() && MsSince(start) < 8000) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(dialog->XPButton2->Enabled());
    EXPECT_TRUE(dialog->XPButton1->Enabled());
    EXPECT_EQ(kwin::GbkToUtf8(dialog->XPButton1->Caption().c_str()), "确定");
    EXPECT_EQ(dialog->ListBox1->ItemIndex(), 1);
    EXPECT_NE(kwin::GbkToUtf8(dialog->ListBox1->Items()->Strings(2).c_str()).find("测试失败"),
              std::string::npos);
    dialog->SetModalResult(ok ? mrOk : mrCancel);
    dialog->Close();
    EXPECT_EQ(dialog->GetSelectedServer(), 1);
    EXPECT_EQ(GetPrivateProfileIntA("RIGHT", "Speed2", 0, ".\\Server.ini"), ok ? 2000u : 77u);
  }
}

TEST(SpeedItemText, StatusColumnByResult) {
  struct Case {
    int speed;
    int count;
    std::string text;
  } cases[] = {
      {0, 1, "ab"},
      {-1, 1, "ab" + std::string(33, ' ') + "  正在测试"},
      {2000, 1, "ab" + std::string(33, ' ') + "  测试失败"},
      {-5, 6, "ab" + std::string(31, ' ') + "  测试失败"},
      {120, 1, "ab" + std::string(30, ' ') + "120ms    较慢"},
      {50, 1, "ab" + std::string(31, ' ') + "50ms    一般"},
      {49, 6, "ab" + std::string(29, ' ') + "49ms    很快"},
  };
  for (const Case& c : cases) EXPECT_EQ(kwin::GbkToUtf8(FormatSpeedItem("ab", c.speed, c.count)), c.text) << c.speed;
}

}  // namespace
