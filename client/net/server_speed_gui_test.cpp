// The server speed test against simulator instances on loopback standing for servers: a fast
// one, slow ones, and a port nobody listens on.
#include "client/net/server_speed.h"

#include "client/net/srv_speed_dialog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <functional>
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

// Holds every answer of the servers until each of them has a connection open: probes that run
// side by side get there, probes one after the other never do (the first server waits for the
// others) and end the hold only at its limit, which marks the run.
class OverlapGate {
 public:
  void Watch(const quote_sim::QuoteSim* server) { servers_.push_back(server); }
  std::function<void()> Hold() {
    return [this] {
      for (int waited = 0; !open_; waited += 5) {
        bool all = true;
        for (const quote_sim::QuoteSim* s : servers_) all = all && s->connectionCount() > 0;
        if (all) {
          open_ = true;
        } else if (waited >= 20000) {
          missed_ = true;
          open_ = true;
        } else {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
    };
  }
  // Whether every connection was open before the first answer.
  bool Overlapped() const { return open_ && !missed_; }

 private:
  std::vector<const quote_sim::QuoteSim*> servers_;
  std::atomic<bool> open_{false};
  std::atomic<bool> missed_{false};
};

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
  int StartSim(int delayMs, std::function<void()> beforeAnswer = {}) {
    quote_sim::QuoteSimOptions o;
    o.dataRoot = tree_.Path("server");
    o.replyDelayMs = delayMs;
    o.beforeAnswer = std::move(beforeAnswer);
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
  OverlapGate gate_;  // outlives the servers that hold on it
  std::vector<std::unique_ptr<quote_sim::QuoteSim>> sims_;
};

TEST_F(SpeedTestTest, MeasuresAllServersInParallelAndSelectsTheFastest) {
  const int slow = StartSim(300, gate_.Hold());
  gate_.Watch(sims_.back().get());
  const int slower = StartSim(600, gate_.Hold());
  gate_.Watch(sims_.back().get());
  const int fast = StartSim(0, gate_.Hold());
  gate_.Watch(sims_.back().get());
  WriteServers({{"slow", slow}, {"slower", slower}, {"refused", FreePort()}, {"fast", fast}},
               "SpeedTestCount=2\r\nTestInterval=50\r\n");
  SpeedTestSession session(window_->hwnd);
  session.LoadServers();
  ASSERT_EQ(session.Count(), 4);
  EXPECT_EQ(session.Server(1).speed, 77);

  session.Start();
  EXPECT_EQ(kwin::GbkToUtf8(session.OkCaption()), "确定(16)");
  EXPECT_NE(kwin::GbkToUtf8(session.ItemText(0)).find("正在测试"), std::string::npos);
  ASSERT_TRUE(PumpResults(session, 30000));
  EXPECT_TRUE(gate_.Overlapped()) << "a server answered before every probe had connected";

  EXPECT_FALSE(session.Running());
  EXPECT_EQ(kwin::GbkToUtf8(session.OkCaption()), "确定");
  // Each server's own delay is the least its probes can measure; the refused one failed.
  const int s0 = session.Server(0).speed, s1 = session.Server(1).speed, s3 = session.Server(3).speed;
  EXPECT_GE(s0, 300);
  EXPECT_GE(s1, 600);
  EXPECT_EQ(session.Server(2).speed, 2000);
  EXPECT_NE(kwin::GbkToUtf8(session.ItemText(2)).find("测试失败"), std::string::npos);
  // The fastest measurement is the one selected.
  const int fastest = s3 <= s0 && s3 <= s1 ? 3 : (s0 <= s1 ? 0 : 1);
  EXPECT_EQ(session.Selected(), fastest) << s0 << " " << s1 << " " << s3;

  session.SaveSpeeds();
  EXPECT_EQ(GetPrivateProfileIntA("RIGHT", "Speed2", 0, ".\\Server.ini"), 2000u);
  EXPECT_EQ(GetPrivateProfileIntA("RIGHT", "Speed1", 0, ".\\Server.ini"), UINT(s1));
}

TEST_F(SpeedTestTest, TimeLimitStopsAStalledServerPromptlyAndItCountsAsFailed) {
  // The server would answer after a minute, and no socket time-out comes first: a stop that
  // waited would see the answer given.
  net_testing::BlockingTimeout wait(120000);
  std::atomic<bool> answered{false};
  const int stalled = StartSim(60000, [&answered] { answered = true; });
  WriteServers({{"stalled", stalled}}, "SpeedTestCount=2\r\nTestInterval=50\r\nTestTimeout=1\r\n");
  SpeedTestSession session(window_->hwnd);
  session.LoadServers();
  session.SetSelected(0);
  session.Start();
  for (int i = 0; i < 2000 && sims_.back()->receivedCommands().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(sims_.back()->receivedCommands().empty()) << "the probe never reached the server";
  session.OnTimer();  // the last second runs out: the thread is stopped and joined
  EXPECT_FALSE(answered) << "the stop waited for the server";
  EXPECT_FALSE(session.Running());
  EXPECT_EQ(session.Outstanding(), 1);
  EXPECT_FALSE(session.Restart());  // its result is still queued

  ASSERT_TRUE(PumpResults(session, 30000));
  EXPECT_EQ(session.Server(0).speed, 2000);
  EXPECT_EQ(session.Selected(), 0);  // a failure is never the best
  session.SaveSpeeds();
  EXPECT_EQ(GetPrivateProfileIntA("RIGHT", "Speed0", 0, ".\\Server.ini"), 2000u);
  EXPECT_TRUE(session.Restart());
  session.Stop();
  sims_.clear();  // before the flag its hook sets goes
}

TEST_F(SpeedTestTest, StopDuringASlowNameLookupReturnsAtOnce) {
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
  SERVERINFO server{};
  std::strcpy(server.address, "quotes.example");
  server.port = 13792;
  auto* thread = new NetSpeedTestThread(window_->hwnd, 5, server);
  ASSERT_TRUE(thread->Start());
  for (int i = 0; i < 2000 && !lookup->entered; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(lookup->entered);
  delete thread;  // stops and joins
  EXPECT_FALSE(lookup->returned) << "the stop waited for the name lookup";
  window_->Pump();
  ASSERT_EQ(window_->Of(UM_SPEED_TEST).size(), 1u);
  EXPECT_EQ(static_cast<int>(window_->Of(UM_SPEED_TEST)[0].wParam), -1);
  EXPECT_EQ(window_->Of(UM_SPEED_TEST)[0].lParam, 5);
  lookup->release = true;
}

// The measurement a list line shows ("<name>   <n>ms    <word>"), -1 for none.
int ShownSpeed(const std::string& line) {
  const size_t ms = line.rfind("ms");
  if (ms == std::string::npos) return -1;
  size_t from = ms;
  while (from > 0 && std::isdigit(static_cast<unsigned char>(line[from - 1]))) --from;
  return from == ms ? -1 : std::stoi(line.substr(from, ms - from));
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
    // The dialog's own limit (16 s) ends the test long before this bound.
    const auto start = Clock::now();
    while (!dialog->XPButton2->Enabled() && MsSince(start) < 30000) {
      Application->ProcessMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(dialog->XPButton2->Enabled());
    EXPECT_TRUE(dialog->XPButton1->Enabled());
    EXPECT_EQ(kwin::GbkToUtf8(dialog->XPButton1->Caption().c_str()), "确定");
    // The line with the smaller measurement is selected.
    const int s0 = ShownSpeed(dialog->ListBox1->Items()->Strings(0).c_str());
    const int s1 = ShownSpeed(dialog->ListBox1->Items()->Strings(1).c_str());
    EXPECT_GE(s0, 200);  // the slow server's own delay
    const int fastest = s1 < s0 ? 1 : 0;
    EXPECT_EQ(dialog->ListBox1->ItemIndex(), fastest) << s0 << " " << s1;
    EXPECT_NE(kwin::GbkToUtf8(dialog->ListBox1->Items()->Strings(2).c_str()).find("测试失败"),
              std::string::npos);
    dialog->SetModalResult(ok ? mrOk : mrCancel);
    dialog->Close();
    EXPECT_EQ(dialog->GetSelectedServer(), fastest);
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
