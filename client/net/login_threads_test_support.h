// Test support of the login threads: a message-only stand-in for the login window, and a
// fixture that installs the program folder with simulator instances standing for quote servers.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/foundation/util_data.h"
#include "client/net/login_threads.h"
#include "client/net/name_lookup.h"
#include "client/net/net_test_support.h"
#include "client/net/request_hooks.h"
#include "client/net/server_info.h"
#include "client/net/sim_test_support.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"
#include "platform/win32/text.h"
#include "tools/quote_sim/quote_sim.h"

namespace login_testing {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down; the steady clock keeps time-outs unaffected by changes to the
// system time.
inline long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// The login window's stand-in: records the progress messages and frees the error texts.
class StandInLoginWindow : public EWnd {
 public:
  // For UM_LOGIN_ERROR, wParam keeps the value of a pointer already freed, so read text instead
  // and never follow it.
  struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string text;  // UM_LOGIN_ERROR's, UTF-8
  };
  StandInLoginWindow() { Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE); }
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg < WM_USER) return EWnd::WindowProc(msg, wParam, lParam);
    Seen s{msg, wParam, lParam, ""};
    // The window owns the error text and must free it with delete[]. A zero wParam means no text
    // came, and text stays empty.
    if (msg == UM_LOGIN_ERROR && wParam) {
      char* text = reinterpret_cast<char*>(wParam);
      s.text = kwin::GbkToUtf8(text);
      delete[] text;
    }
    seen.push_back(s);
    return 0;
  }
  // Windows hands posted messages to the thread that created the window, so this must run on the
  // test's thread. Nothing is recorded until then, and messages for other windows stay queued.
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  // Pumps until a message of one of the numbers arrives after index from; its index or -1.
  int WaitFor(std::initializer_list<UINT> messages, size_t from, int limitMs) {
    const auto start = Clock::now();
    while (MsSince(start) < limitMs) {
      Pump();
      // The search includes index from itself: with 4 records and from 4, the first new arrival
      // matches. The earliest record wins, whatever the order of messages.
      for (size_t i = from; i < seen.size(); ++i)
        for (UINT m : messages)
          if (seen[i].message == m) return static_cast<int>(i);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
  }
  // Looks through what is already recorded without pumping, so call Pump or WaitFor first.
  int IndexOf(UINT message, size_t from = 0) const {
    for (size_t i = from; i < seen.size(); ++i)
      if (seen[i].message == message) return static_cast<int>(i);
    return -1;
  }
  std::vector<Seen> seen;
};

class LoginThreadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(env_.SetUp("[Parameter]\r\nEnableUpdate=1\r\n"));
    std::string stored;
    ASSERT_TRUE(kwin::ProtectSecret(UserPath, "demo", stored));
    ASSERT_TRUE(tree_.WriteFile("KorlanUser/Server.ini",
                                "[Server]\r\nUserName=demo\r\nPassword=" + stored + "\r\n"));
    window_ = std::make_unique<StandInLoginWindow>();
    login_ = std::make_unique<QuoteLogin>(main_->hwnd);
  }
  void TearDown() override {
    // A resolver set by one test would otherwise still be in place for the next.
    korlan::testing::SetNameResolver(nullptr);
    RemoveDataRequestHooks();
    ReleaseQuoteClients();
    // googletest also runs TearDown after a failed SetUp, so either pointer may still be null
    // here; reset accepts that.
    login_.reset();
    window_.reset();
    env_.TearDown();
  }
  quote_sim::QuoteSim& StartSim(int delayMs = 0, int port = 0, int pushPort = 0) {
    return env_.StartSim(delayMs, port, pushPort);
  }
  void ChooseServer(const std::string& address, int port, int pushPort = 0) {
    SERVERINFO e{};
    std::snprintf(e.address, sizeof e.address, "%s", address.c_str());
    e.port = static_cast<WORD>(port);
    WriteChosenServer(e);
    // The leading ".\" matters: for a bare file name Windows would use its own directory instead
    // of the current one.
    if (pushPort)
      WritePrivateProfileStringA("Server", "Port2", std::to_string(pushPort).c_str(), ".\\SERVER.INI");
  }
  // One login thread run to its end; the index of its last message or -1.
  int RunLogin() {
    // Taken before the thread starts, so the closing message of an earlier run cannot be mistaken
    // for this one's.
    const size_t from = window_->seen.size();
    LoginThread thread(login_.get(), window_->hwnd, 0);
    // ASSERT_TRUE needs a void function. If the start fails, the wait below runs its 30 seconds
    // and gives -1.
    EXPECT_TRUE(thread.Start());
    const int end = window_->WaitFor({UM_LOGIN_DONE, UM_LOGIN_ERROR}, from, 30000);
    thread.Stop();
    // Collects what the thread posted after its closing message, so a test can check that nothing
    // followed it.
    window_->Pump();
    return end;
  }

  // Must stay declared before the references below, which bind to its members in declaration
  // order.
  net_testing::SimInstallation env_;
  kwin::testing::TempTree& tree_ = env_.tree;
  std::unique_ptr<net_testing::StandInMainWindow>& main_ = env_.main;
  std::vector<std::unique_ptr<quote_sim::QuoteSim>>& sims_ = env_.sims;
  std::unique_ptr<StandInLoginWindow> window_;
  std::unique_ptr<QuoteLogin> login_;
};

}  // namespace login_testing
