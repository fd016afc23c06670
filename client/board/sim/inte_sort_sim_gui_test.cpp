// The ranking view against the quote simulator: a logged-in request client, the view's first
// show starting the request chain, and the nine lists filled from the six result files in the
// order the simulator asks them, each record given to the member it names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/board/inte_sort.h"
#include "client/board/pane_rankings.h"
#include "client/market/blocks.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/net/client_hooks.h"
#include "client/net/normal_clnt.h"
#include "client/net/request_hooks.h"
#include "client/net/request_queue.h"
#include "client/net/sim_test_support.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/packed_value.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"
#include "platform/win32/protect.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

using kwin::testing::Val;

namespace {

constexpr int kSH = 0;

class RankingSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(env_.SetUp("[Parameter]\r\nEnableWebMsg=0\r\nEnableUpdate=0\r\n", false));
    // The main form points the ranking replies at the panes when it is made; here there is none.
    InstallRankingReceivers();
    std::string stored;
    ASSERT_TRUE(kwin::ProtectSecret(UserPath, "demo", stored));
    ASSERT_TRUE(tree_.WriteFile("KorlanUser/Server.ini", "[Server]\r\nUserName=demo\r\nPassword=" + stored + "\r\n"));
    RegisterRankingView();
  }
  void TearDown() override {
    SetMainViewContainer(nullptr);
    delete page_;
    RegisterViewFactory(kViewRanking, nullptr);
    TBlockGroup::Clear(true);
    RemoveDataRequestHooks();
    RemoveRequestClientHooks();
    SetNormalClnt(nullptr);
    client_.reset();
    markets_.reset();
    sim_.Stop();
    env_.TearDown();
  }

  void Connect() {
    quote_sim::QuoteSimOptions opt;
    opt.dataRoot = tree_.Path("server");
    opt.clockUtc = net_testing::kSimClockUtc;
    std::string error;
    ASSERT_TRUE(sim_.Start(opt, &error)) << error;
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/server.ini",
                                "[Server]\r\nAddress=127.0.0.1\r\nPort=" + std::to_string(sim_.port()) + "\r\n"));
    client_ = std::make_unique<TNormalClnt>();
    client_->SetMainWindow(env_.main->hwnd);
    SetNormalClnt(client_.get());
    ASSERT_EQ(client_->ConnectAndLogin(nullptr), kLoginOk) << client_->errorText;
    ASSERT_NO_FATAL_FAILURE(net_testing::FinishFirstLogin(*client_, markets_));
  }
  // Serves the GUI thread's events (sockets included) until done() or 10 seconds passed.
  bool PumpUntil(const std::function<bool()>& done) {
    SetTimer(env_.main->hwnd, 1, 20, nullptr);
    const DWORD start = GetTickCount();
    MSG msg;
    while (!done() && GetTickCount() - start < 10000 && GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    KillTimer(env_.main->hwnd, 1);
    return done();
  }
  int Rankings() const {
    const auto sent = sim_.receivedCommands();
    return static_cast<int>(std::count(sent.begin(), sent.end(), 101));
  }

  net_testing::SimInstallation env_;
  kwin::testing::TempTree& tree_ = env_.tree;
  quote_sim::QuoteSim sim_;
  std::unique_ptr<TNormalClnt> client_;
  std::unique_ptr<TDataIO> markets_;
  TMultiViewMain* page_ = nullptr;
};

TEST_F(RankingSimTest, TheFirstShowRunsTheChainOfSixRankings) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The served Shanghai market names its A-share type "SHSE2", as the ranking command asks.
  TMarketData& sh = *MarketTable[kSH];
  ASSERT_EQ(Val(sh.Info.marketId), 1000);
  const int aShares = FindTypeIndexByName(kSH, "SHSE2");
  ASSERT_GE(aShares, 0);
  TBlockGroup::Clear(true);
  const int block = TBlockGroup::AddTypeBlock("上证A股", kSH, aShares);
  ASSERT_EQ(TBlockGroup::FindTypeBlockId(1000, "SHSE2"), block);
  const int members = BlockTable[block].memberCount;
  ASSERT_GT(members, 20);

  page_ = new TMultiViewMain(nullptr, 1, nullptr);
  page_->SetWindowState(wsNormal);
  page_->SetBounds(0, 0, 900, 600);
  SetMainViewContainer(page_);
  ktest::Pump(30);
  VIEW_ATTR_15 a;
  InitDefaultViewAttr(static_cast<int16_t>(kViewRanking), &a);
  a.tabs[0] = static_cast<int16_t>(block);
  auto* view = dynamic_cast<TInteSort*>(page_->ShowView(page_->panes.GetAt(0)->Node, &a, 0, 1, 0));
  ASSERT_NE(view, nullptr);
  SendMessageA(view->PaneWindow(), UM_PANE_SHOWN, 0, 0);

  // The amount list is the chain's last.
  ASSERT_TRUE(PumpUntil([&] { return view->Lists[8]->Items.GetCount() > 0 && GetRequestQueue().count == 0; }));
  EXPECT_EQ(Rankings(), 6);
  const int n = std::min(members, std::max(view->Layout.rows, 20));
  for (const InteSortChild* list : view->Lists) EXPECT_EQ(list->Items.GetCount(), n) << list->Index;

  // The simulator answers today's change of every member in ranked order; each record goes to
  // the member it names, so the rise list is the members by change, largest first.
  std::ifstream in(tree_.Path("server/data/SH/real.qx"), std::ios::binary);
  const std::string real((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::pair<double, int>> changes;
  for (int i = 0; i < members; ++i) {
    const int code = BlockTable[block].members[i].code;
    int32_t last, close;
    std::memcpy(&last, real.data() + static_cast<size_t>(code) * 254 + 46, 4);
    std::memcpy(&close, real.data() + static_cast<size_t>(code) * 254, 4);
    changes.emplace_back(last != 0 && close != 0 ? (static_cast<double>(last) - close) * 100.0 / close : -1e15, code);
  }
  std::stable_sort(changes.begin(), changes.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
  const InteSortChild* rise = view->Lists[0];
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(Val(rise->Items.GetAt(i).stk.code), changes[i].second) << i;
    EXPECT_NEAR(rise->Items.GetAt(i).value, changes[i].first, 1e-9) << i;
  }

  // The periodic refresh starts the chain again; a block not ranked asks nothing.
  view->OnNotify(kNotifySecondTick, STKPTR(), 1, 0);
  ASSERT_TRUE(PumpUntil([&] { return Rankings() == 12 && GetRequestQueue().count == 0; }));
  const int other = TBlockGroup::AddTypeBlock("指数", kSH, 0);
  view->SetBlock(other);
  view->OnNotify(kNotifySecondTick, STKPTR(), 1, 0);
  EXPECT_EQ(GetRequestQueue().count, 0);
}

}  // namespace
