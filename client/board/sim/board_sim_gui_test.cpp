// A board against the quote-server simulator: logged in through the request client, a server
// column asks for the ranking, the client writes the result file, and the board's rows come out
// in the simulator's order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <iterator>
#include <fstream>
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
  // The installation's Setting.ini defaults.
  virtual std::string Settings() const { return "[Parameter]\r\nEnableWebMsg=0\r\nEnableUpdate=0\r\n"; }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(env_.SetUp(Settings(), false));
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
  // A board of the page's first pane on a whole-market block of the market, shown.
  TReport* OpenMarketBoard(int marketIndex, const char* name, int* blockId) {
    *blockId = TBlockGroup::AddMarketBlock(name, marketIndex);
    if (*blockId < 0) return nullptr;
    TMultiViewChild* pane = page_->panes.GetAt(0);
    MVCDATA_16* data = pane->PaneData();
    data->tabCount = 1;
    data->tabs[0] = static_cast<int16_t>(*blockId);
    data->blockId = static_cast<uint32_t>(*blockId);
    VIEW_ATTR_15 a;
    a.viewType = kViewQuoteBoard;
    a.stk = STKPTR(static_cast<uint8_t>(marketIndex), 0, 0);
    auto* board = dynamic_cast<TReport*>(page_->ShowView(pane->Node, &a, 0, 1, 0));
    if (!board) return nullptr;
    SendMessageA(board->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    return board;
  }

  net_testing::SimInstallation env_;
  std::unique_ptr<TNormalClnt> client_;
  std::unique_ptr<TDataIO> markets_;
  TMultiViewMain* page_ = nullptr;
};

TEST_F(BoardSimTest, AServerColumnSortsTheBoardInTheSimulatorsOrder) {
  constexpr int kSH = 0;
  int blockId = -1;
  TReport* board = OpenMarketBoard(kSH, "SH", &blockId);
  ASSERT_NE(board, nullptr);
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
  int blockId = -1;
  TReport* board = OpenMarketBoard(kSH, "SH", &blockId);
  ASSERT_NE(board, nullptr);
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

// The shipped column tables, as the installation's Setting.ini gives them.
class ShippedBoardSimTest : public BoardSimTest {
 protected:
  std::string Settings() const override {
    std::ifstream in(KORLAN_INSTALL_DIR "/cfg/Setting.ini", std::ios::binary);
    const std::string shipped((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t from = shipped.find("[TableDef1]"), to = shipped.find("[OpCTableDef]");
    return BoardSimTest::Settings() + shipped.substr(from, to - from);
  }
};

// Every futures exchange's board shows the futures columns (open interest, its change, the
// settlement) and, in the shipped widths, every name and code the simulator serves whole: a
// text wider than its cell would be drawn as "***".
TEST_F(ShippedBoardSimTest, FuturesBoardsShowTheFuturesColumnsAndWholeNames) {
  const struct {
    int marketId;
    int table;
  } boards[] = {{2100, 0}, {2000, 0}, {2200, 0}, {2300, 9}, {3100, 0}};
  for (const auto& b : boards) {
    SCOPED_TRACE(b.marketId);
    const int market = GetMarketIndex(b.marketId);
    ASSERT_GE(market, 0);
    EXPECT_NE(MarketTable[market]->Info.marketKind, 5) << "no spot titles on a futures board";
    int blockId = -1;
    TReport* board = OpenMarketBoard(market, MarketTable[market]->Info.shortName, &blockId);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(ColumnTableForBlock(TBlockGroup::GetBlock(blockId)), b.table);
    int name = -1, code = -1;
    std::set<int> ids;
    for (uint32_t c = 0; c < board->Attr.columnCount; ++c) {
      ids.insert(board->Attr.columns[c]);
      if (board->Attr.columns[c] == 1) name = static_cast<int>(c);
      if (board->Attr.columns[c] == 9) code = static_cast<int>(c);
    }
    for (int id : {59, 30, 27}) EXPECT_TRUE(ids.count(id)) << id;  // 持仓量 仓差 结算价
    ASSERT_GE(name, 0);
    ASSERT_GE(code, 0);
    const TMarketData& m = *MarketTable[market];
    ASSERT_GT(board->RowCount, 10);
    HDC dc = GetDC(board->DrawGrid1->Handle());
    for (int i = 0; i < board->RowCount; ++i) {
      const STKINFO& s = m.NameTable[board->Rows[i].code];
      const std::string text(s.name, strnlen(s.name, sizeof s.name)), symbol(s.code, strnlen(s.code, sizeof s.code));
      EXPECT_LE(MeasureBoardText(dc, board->NameFont, text.c_str()).cx + 6, board->DrawGrid1->ColWidths(name)) << symbol;
      EXPECT_LE(MeasureBoardText(dc, board->NumberFont, symbol.c_str()).cx + 6, board->DrawGrid1->ColWidths(code))
          << symbol;
    }
    ReleaseDC(board->DrawGrid1->Handle(), dc);
  }
}

}  // namespace
