// A board against the quote-server simulator: logged in through the request client, a server
// column asks for the ranking, the client writes the result file, and the board's rows come out
// in the simulator's order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/board/board_sort.h"
#include "client/board/column_tables.h"
#include "client/board/pane_rankings.h"
#include "client/board/report.h"
#include "client/foundation/util_data.h"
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
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/protect.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"

namespace {

class BoardSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(env_.SetUp("[Parameter]\r\nEnableWebMsg=0\r\nEnableUpdate=0\r\n", false));
    // The main form points the ranking replies at the panes when it is made; here there is none.
    InstallRankingReceivers();
    std::string stored;
    ASSERT_TRUE(kwin::ProtectSecret(UserPath, "demo", stored));
    ASSERT_TRUE(env_.tree.WriteFile("KorlanUser/Server.ini",
                                    "[Server]\r\nUserName=demo\r\nPassword=" + stored + "\r\n"));
    quote_sim::QuoteSim& sim = env_.StartSim();
    ASSERT_TRUE(env_.tree.WriteFile("korlan/bin/server.ini", "[Server]\r\nAddress=127.0.0.1\r\nPort=" +
                                                                 std::to_string(sim.port()) + "\r\n"));
    client_ = std::make_unique<TNormalClnt>();
    client_->SetMainWindow(env_.main->hwnd);
    SetNormalClnt(client_.get());
    ASSERT_EQ(client_->ConnectAndLogin(nullptr), kLoginOk) << client_->errorText;
    ASSERT_NO_FATAL_FAILURE(net_testing::FinishFirstLogin(*client_, markets_));
    RegisterQuoteBoardView();
    LoadColumnTables(MVCDATA_16());
    page_ = new TMultiViewMain(nullptr, 1, nullptr);
    page_->SetWindowState(wsNormal);
    page_->SetBounds(0, 0, 900, 700);
    // The request client hands results to the panes of the main form's page.
    SetMainViewContainer(page_);
    ktest::Pump(30);
  }
  void TearDown() override {
    SetMainViewContainer(nullptr);
    delete page_;
    FreeColumnTables();
    RegisterViewFactory(kViewQuoteBoard, nullptr);
    RemoveDataRequestHooks();
    RemoveRequestClientHooks();
    SetNormalClnt(nullptr);
    client_.reset();
    markets_.reset();
    TBlockGroup::Clear(true);
    env_.TearDown();
  }

  bool PumpUntil(const std::function<bool()>& done) {
    const DWORD start = GetTickCount();
    while (!done() && GetTickCount() - start < 10000) ktest::Pump(20);
    return done();
  }

  net_testing::SimInstallation env_;
  std::unique_ptr<TNormalClnt> client_;
  std::unique_ptr<TDataIO> markets_;
  TMultiViewMain* page_ = nullptr;
};

TEST_F(BoardSimTest, AServerColumnSortsTheBoardInTheSimulatorsOrder) {
  constexpr int kSH = 0;
  const int blockId = TBlockGroup::AddMarketBlock("SH", kSH);
  ASSERT_GE(blockId, 0);
  TMultiViewChild* pane = page_->panes.GetAt(0);
  MVCDATA_16* data = pane->PaneData();
  data->tabCount = 1;
  data->tabs[0] = static_cast<int16_t>(blockId);
  data->blockId = static_cast<uint32_t>(blockId);
  VIEW_ATTR_15 a;
  a.viewType = kViewQuoteBoard;
  a.stk = STKPTR(kSH, 0, 0);
  auto* board = dynamic_cast<TReport*>(page_->ShowView(pane->Node, &a, 0, 1, 0));
  ASSERT_NE(board, nullptr);
  SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  ktest::Pump(30);
  ASSERT_GT(board->RowCount, 2);

  // The simulator answers with each row's last price and previous close from its own real-time
  // file, ordered by their change, largest first.
  std::string real;
  {
    FILE* f = std::fopen(env_.tree.Path("server/data/SH/real.qx").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) real.append(buffer, n);
    std::fclose(f);
  }
  auto field = [&](int row, int at) {
    int32_t v = 0;
    if ((row + 1) * sizeof(REALDATA) <= real.size()) std::memcpy(&v, real.data() + row * sizeof(REALDATA) + at, 4);
    return v;
  };
  const int seq = board->RequestSeq;
  board->SortValues[0] = 12345.678;  // until the file is read
  SendMessageA(board->PaneWindow(), UM_BOARD_SORT, 11, 0);
  ASSERT_EQ(board->RequestSeq, seq + 1);
  ASSERT_TRUE(PumpUntil([&] { return board->SortValues[0] != 12345.678; }));
  int valued = 0;
  for (int i = 0; i < board->RowCount; ++i) {
    const int row = board->Rows[i].code;
    const int32_t p = field(row, 46), q = field(row, 0);
    if (p == 0 || q == 0) {
      EXPECT_EQ(board->SortValues[i], MissingSortValue(true)) << row;
      continue;
    }
    ++valued;
    EXPECT_NEAR(board->SortValues[i], (double(p) - q) * 100.0 / q, 1e-9) << row;
    if (i > 0) { EXPECT_GE(board->SortValues[i - 1], board->SortValues[i]) << i; }
  }
  EXPECT_GT(valued, 2);
  EXPECT_EQ(board->Attr.sortColumn, 11u);
  EXPECT_EQ(board->DrawGrid1->Row(), 1);
}

// 最新 is a price column: the simulator answers it with 8-byte records of each row's last price,
// and the board comes out largest first in those prices.
TEST_F(BoardSimTest, TheLastPriceColumnSortsTheBoardByTheSimulatorsLastPrices) {
  constexpr int kSH = 0;
  const int blockId = TBlockGroup::AddMarketBlock("SH", kSH);
  ASSERT_GE(blockId, 0);
  TMultiViewChild* pane = page_->panes.GetAt(0);
  MVCDATA_16* data = pane->PaneData();
  data->tabCount = 1;
  data->tabs[0] = static_cast<int16_t>(blockId);
  data->blockId = static_cast<uint32_t>(blockId);
  VIEW_ATTR_15 a;
  a.viewType = kViewQuoteBoard;
  a.stk = STKPTR(kSH, 0, 0);
  auto* board = dynamic_cast<TReport*>(page_->ShowView(pane->Node, &a, 0, 1, 0));
  ASSERT_NE(board, nullptr);
  SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  ktest::Pump(30);
  ASSERT_GT(board->RowCount, 2);
  std::string real;
  {
    FILE* f = std::fopen(env_.tree.Path("server/data/SH/real.qx").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) real.append(buffer, n);
    std::fclose(f);
  }
  const int seq = board->RequestSeq;
  board->SortValues[0] = 12345.678;  // until the file is read
  SendMessageA(board->PaneWindow(), UM_BOARD_SORT, 6, 0);
  ASSERT_EQ(board->RequestSeq, seq + 1);
  ASSERT_TRUE(PumpUntil([&] { return board->SortValues[0] != 12345.678; }));
  const TMarketData* market = GetMarketData(kSH);
  ASSERT_NE(market, nullptr);
  for (int i = 0; i < board->RowCount; ++i) {
    const int row = board->Rows[i].code;
    int32_t last = 0;
    ASSERT_LE((row + 1) * sizeof(REALDATA), real.size());
    std::memcpy(&last, real.data() + row * sizeof(REALDATA) + 46, 4);
    const double divisor = market->NameTable[row].priceDivisor;
    EXPECT_NEAR(board->SortValues[i], last / divisor, 1e-9) << row;
    if (i > 0) { EXPECT_GE(board->SortValues[i - 1], board->SortValues[i]) << i; }
  }
  EXPECT_EQ(board->Attr.sortColumn, 6u);
}

}  // namespace
