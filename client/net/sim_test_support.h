// Test support of the quote links against the simulator: a laid-out installation beside a
// generated server folder, the socket layer, calendars and zones, a fixed clock, a stand-in main
// window, and simulator instances on free loopback ports; all of it put back at the end.
// Header-only: the tests that use it link the simulator and the market generator.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/market_data.h"
#include "client/market/market_set_loader.h"
#include "client/net/client_hooks.h"
#include "client/net/esock.h"
#include "client/net/net_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/request_hooks.h"
#include "client/net/request_queue.h"
#include "client/market/data_center.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/winsock.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/quote_sim/quote_sim.h"

namespace net_testing {

// 2026-01-07 02:00 UTC, 10:00 in the domestic markets: the simulators' and the terminal's clock.
constexpr int64_t kSimClockUtc = 1767751200;

// A loopback port nothing listens on: a server there refuses at once.
inline int FreePort() {
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a;
  std::memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = inet_addr("127.0.0.1");
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int len = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  return ntohs(a.sin_port);
}

// The rest of the first login on a client just logged in: the start-up downloads, the request
// hooks, the market set through the client, then the asynchronous link. Under
// ASSERT_NO_FATAL_FAILURE.
inline void FinishFirstLogin(TNormalClnt& client, std::unique_ptr<TDataIO>& markets) {
  ASSERT_EQ(client.DownloadSystemFiles(nullptr), 0) << client.errorText;
  InstallRequestClientHooks(&client);
  InstallDataRequestHooks();
  markets = std::make_unique<TDataIO>(nullptr);
  ASSERT_EQ(markets->Status, 0);
  ASSERT_TRUE(client.SelectAsync());
}

class SimInstallation {
 public:
  // In the fixture's SetUp (ASSERT_NO_FATAL_FAILURE): settingIni becomes the installation's
  // Setting.ini defaults; dataRegistries readies the data centres the first login fills.
  void SetUp(const std::string& settingIni, bool dataRegistries = true) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    savedNow_ = SystemNow;
    tree.LayOutInstallation();
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    std::string error;
    ASSERT_TRUE(korlan::tools::GenerateMarketData(7, tree.Path("server"), &error)) << error;
    if (!CWorkdayMgr::Instance()) calendar_ = std::make_unique<CWorkdayMgr>();
    if (!CReferMgr::Instance()) zones_ = std::make_unique<CReferMgr>();
    if (dataRegistries) InitDataRegistries();
    SystemNow = MakePackedTime(2026, 1, 7, 2, 0);
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", settingIni));
    main = std::make_unique<StandInMainWindow>();
  }
  // After the fixture has dropped its clients and loaders: the market tables, the request queue,
  // the simulators, the main window, then what SetUp changed.
  void TearDown() {
    DestroyMarketTables();
    ClearRequestQueue();
    sims.clear();
    main.reset();
    zones_.reset();
    calendar_.reset();
    SystemNow = savedNow_;
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }
  // A simulator serving the generated folder; port and pushPort 0 let the system choose.
  quote_sim::QuoteSim& StartSim(int delayMs = 0, int port = 0, int pushPort = 0) {
    quote_sim::QuoteSimOptions o;
    o.dataRoot = tree.Path("server");
    o.clockUtc = kSimClockUtc;
    o.replyDelayMs = delayMs;
    o.port = static_cast<uint16_t>(port);
    o.pushPort = static_cast<uint16_t>(pushPort);
    sims.push_back(std::make_unique<quote_sim::QuoteSim>());
    std::string error;
    EXPECT_TRUE(sims.back()->Start(o, &error)) << error;
    return *sims.back();
  }

  kwin::testing::TempTree tree;
  std::unique_ptr<StandInMainWindow> main;
  std::vector<std::unique_ptr<quote_sim::QuoteSim>> sims;

 private:
  char savedUserPath_[sizeof UserPath];
  PackedTime savedNow_;
  std::unique_ptr<CWorkdayMgr> calendar_;
  std::unique_ptr<CReferMgr> zones_;
};

}  // namespace net_testing
