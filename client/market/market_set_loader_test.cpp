#include "client/market/market_set_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/market/calculators.h"
#include "platform/testing/gbk_print.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

using kwin::testing::Val;

namespace {

using kwin::testing::Gbk;
using namespace market_testing;

class MarketSetLoaderTest : public GeneratedSetTest {};

TEST_F(MarketSetLoaderTest, GeneratedFolderLoadsWithLookups) {
  ASSERT_EQ(Load(), 0);
  ASSERT_EQ(MarketCount, korlan::tools::kGenMarketCount);
  struct Market {
    int index;
    int id;
    const char* shortName;
    int open, close;  // minutes
  } markets[] = {{kSH, 1000, "SH", 570, 900},   {kSZ, 1001, "SZ", 570, 900}, {kQH, 2100, "QH", 1260, 2340},
                 {kZJ, 2300, "ZJ", 570, 915},   {kWP, 3100, "WP", 1080, 2460}};
  for (const auto& m : markets) {
    SCOPED_TRACE(m.shortName);
    TMarketData* market = GetMarketData(m.index);
    ASSERT_NE(market, nullptr);
    EXPECT_EQ(market->MarketId, m.id);
    EXPECT_EQ(GetMarketIndex(m.id), m.index);
    EXPECT_EQ(GetMarketId(m.index), m.id);
    EXPECT_EQ(FindMarketByName(m.shortName), market);
    EXPECT_EQ(Val(market->Info.openMinute), m.open);
    EXPECT_EQ(Val(market->Info.closeMinute), m.close);
    EXPECT_EQ(market->Status, 0);
    // Every row of the name table, with its real-time record.
    const auto rows = std::filesystem::file_size(DataFile(std::string("data/") + m.shortName + "/nametbl.qx")) / 55;
    ASSERT_GT(rows, 0u);
    EXPECT_EQ(market->InstrumentCount, rows);
    for (int row = 0; row < market->InstrumentCount; ++row) {
      const STKINFO& rec = market->NameTable[row];
      ASSERT_EQ(Val(rec.codeIndex), row);
      ASSERT_EQ(rec.market, m.index);
      ASSERT_EQ(FindStkInMarket(rec.code, m.index), &rec) << rec.code;
      ASSERT_NE(Val(market->RealData[row].prevClose), 0) << rec.code;
    }
  }
  EXPECT_EQ(FindMarketByName("qh"), GetMarketData(kQH));

  struct Lookup {
    const char* code;
    int market;
    const char* name;
  } lookups[] = {{"000001", kSH, "上证指数"},       {"000300", kSH, "沪深300"},     {"399006", kSZ, "创业板指"},
                 {"cu2602", kQH, "沪铜2602"},       {"RB2605", kQH, "螺纹钢2605"}, {"if2601", kZJ, "沪深300股指2601"},
                 {"GC2602", kWP, "美黄金2602"}};
  for (const auto& l : lookups) {
    const STKINFO* rec = FindStkInMarket(l.code, l.market);
    ASSERT_NE(rec, nullptr) << l.code;
    EXPECT_EQ(Gbk(rec->name), Gbk(l.name));
    const STKPTR p(rec->market, 0, rec->codeIndex);
    EXPECT_EQ(GetStkInfo(p), rec);
  }
  EXPECT_EQ(FindStkInMarket("600000X", kSH), nullptr);

  // The listed index futures map first, then the kind-1 markets join in index order; all keep
  // exchange codes.
  ASSERT_EQ(GetMapPriorityCount(), 4);
  EXPECT_EQ(GetMapPriorityMarket(0), kZJ);
  EXPECT_EQ(GetMapPriorityMarket(1), kQH);
  EXPECT_EQ(GetMapPriorityMarket(2), 5);
  EXPECT_EQ(GetMapPriorityMarket(3), 6);
  EXPECT_EQ(GetMapPriorityMarket(4), 0);
  const STKINFO* cu = FindStkInMarket("CU2602", kQH);
  ASSERT_NE(GetMarketData(kQH)->ExchangeCodes, nullptr);
  EXPECT_STREQ(GetMarketData(kQH)->ExchangeCodes[cu->codeIndex].exchangeCode, "cu2602");
  EXPECT_EQ(GetMarketData(kSH)->ExchangeCodes, nullptr);
  EXPECT_NE(GetMarketData(kSH)->Finance, nullptr);

  // Trend points per type: the precious-metals night session runs to 02:30.
  EXPECT_EQ(Val(GetMarketData(kQH)->Info.types[0].trendPointCount), 330 + 75 + 60 + 90);
  EXPECT_EQ(Val(GetMarketData(kQH)->Info.types[2].trendPointCount), 120 + 75 + 60 + 90);
  EXPECT_EQ(Val(GetMarketData(kWP)->Info.types[0].trendPointCount), 1380);
  EXPECT_EQ(Gbk(GetFlexibilityCode(0)), Gbk("040203"));
  EXPECT_EQ(Gbk(GetFlexibilityCode(4)), Gbk(""));
}

TEST_F(MarketSetLoaderTest, SameSeedSameBytes) {
  kwin::testing::TempTree other;
  ASSERT_TRUE(korlan::tools::GenerateMarketData(kSeed, other.path()));
  for (const char* rel : {"cfg/mkinfo.cfg", "cfg/holiday.ini", "data/SH/nametbl.qx", "data/QH/real.qx"})
    EXPECT_EQ(tree.ReadFile(std::string("korlan/") + rel), other.ReadFile(rel)) << rel;
  kwin::testing::TempTree third;
  ASSERT_TRUE(korlan::tools::GenerateMarketData(kSeed + 1, third.path()));
  EXPECT_NE(tree.ReadFile("korlan/data/SH/nametbl.qx"), third.ReadFile("data/SH/nametbl.qx"));
}

TEST_F(MarketSetLoaderTest, ShortConfigurationFailsTheLoad) {
  const std::string full = tree.ReadFile("korlan/cfg/mkinfo.cfg");
  constexpr int kMarkets = korlan::tools::kGenMarketCount;
  const size_t needed = 10 + kMarkets * 1743;
  struct Case {
    size_t size;
    int status;
    int markets;
  } cases[] = {{needed - 1, -1, 0}, {9, -1, 0}, {needed, 0, kMarkets}, {full.size(), 0, kMarkets}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", full.substr(0, c.size)));
    EXPECT_EQ(Load(), c.status);
    EXPECT_EQ(MarketSetLoadStatus, c.status);
    EXPECT_EQ(MarketCount, c.markets);
    io.reset();
  }
  std::filesystem::remove(DataFile("cfg/mkinfo.cfg"));
  EXPECT_EQ(Load(), -1);
}

TEST_F(MarketSetLoaderTest, OldDataFolderIsSetAside) {
  struct Case {
    std::string version;  // empty: no file
    bool setAside;
  } cases[] = {{std::string("\x01\0\0\0", 4), true}, {std::string("\x02\0", 2), true}, {"", true},
               {std::string("\x02\0\0\0", 4), false}, {std::string("\x05\0\0\0", 4), false}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    std::filesystem::remove_all(DataFile("data"));
    std::filesystem::remove_all(DataFile("data_0"));
    ASSERT_TRUE(korlan::tools::GenerateMarketData(kSeed, tree.Path("korlan")));
    std::filesystem::remove(DataFile("data/ver.id"));
    if (!cases[i].version.empty()) {
      ASSERT_TRUE(tree.WriteFile("korlan/data/ver.id", cases[i].version));
    }
    ASSERT_EQ(Load(), 0);
    EXPECT_EQ(tree.Exists("korlan/data_0/SH/nametbl.qx"), cases[i].setAside);
    // A fresh folder starts without instruments; the kept one loads them.
    EXPECT_EQ(GetMarketData(kSH)->InstrumentCount == 0, cases[i].setAside);
    EXPECT_EQ(tree.ReadFile("korlan/data/ver.id"), std::string("\x02\0\0\0", 4));
    io.reset();
  }
}

TEST_F(MarketSetLoaderTest, RenameTakesTheFirstFreeNumber) {
  ASSERT_TRUE(tree.MakeFolder("korlan/data_0"));
  ASSERT_TRUE(tree.MakeFolder("korlan/data_1"));
  EXPECT_EQ(RenameDataFolder("..\\data"), 1);
  EXPECT_TRUE(tree.Exists("korlan/data_2/SH/nametbl.qx"));
  EXPECT_EQ(RenameDataFolder("..\\data"), 0);  // nothing left to move
}

TEST_F(MarketSetLoaderTest, PriorityListTakesKnownIdsThenKindOne) {
  struct Case {
    const char* value;
    std::vector<int> list;
  } cases[] = {{"3100,abc,-1,9999", {kWP, kQH, kZJ, 5, 6}},
               {"2100,2300", {kQH, kZJ, 5, 6}},
               {"", {kQH, kZJ, 5, 6}},
               {"2300,,2300,1000", {kZJ, kSH, kQH, 5, 6}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Trading.ini", std::string("[Option]\r\nContractMapPriority=") + c.value + "\r\n"));
    ASSERT_EQ(Load(), 0);
    std::vector<int> got;
    for (int i = 0; i < GetMapPriorityCount(); ++i) got.push_back(GetMapPriorityMarket(i));
    EXPECT_EQ(got, c.list);
    // Exchange codes exist exactly for the listed markets.
    for (int m = 0; m < MarketCount; ++m)
      EXPECT_EQ(GetMarketData(m)->ExchangeCodes != nullptr, IsInMapPriority(m)) << m;
    io.reset();
  }
}

TEST_F(MarketSetLoaderTest, HooksRunInTheirPlace) {
  int syncs = 0;
  SetMarketStateSyncHook([&] {
    ++syncs;
    EXPECT_EQ(GetMarketData(kWP)->InstrumentCount, 0) << "sync runs before the name tables";
    return true;
  });
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(syncs, 1);
  io.reset();
  SetMarketStateSyncHook([] { return false; });
  EXPECT_EQ(Load(), -1);
  SetMarketStateSyncHook(nullptr);
}

TEST_F(MarketSetLoaderTest, LastPriceFallsBackToReferenceOnlyForZero) {
  ASSERT_EQ(Load(), 0);
  const CommonCalculator calc;
  STKINFO* future = FindStkInMarket("CU2602", kQH);
  STKINFO* stock = FindStkInMarket("000300", kSH);
  ASSERT_TRUE(future && stock);
  REALDATA& fr = GetMarketData(kQH)->RealData[future->codeIndex];
  REALDATA& sr = GetMarketData(kSH)->RealData[stock->codeIndex];
  struct Case {
    REALDATA* real;
    const STKINFO* rec;
    int32_t last, prevClose, prevSettle, expected;
  } cases[] = {
      {&fr, future, 0, 3400, 35120, 35120},        // futures: previous settlement
      {&fr, future, 0, 3500, 0, 3500},             // ... falling back to the previous close
      {&fr, future, 36000, 3500, 35120, 36000},
      {&sr, stock, 0, 1200, 99, 1200},             // stock: previous close
      {&sr, stock, 0, 0, 1200, 1200},
      {&sr, stock, INT32_MIN, 1200, 0, INT32_MIN},  // the no-value marker is no zero
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    c.real->last = c.last, c.real->prevClose = c.prevClose, c.real->prevSettle = c.prevSettle;
    EXPECT_EQ(calc.GetLastPriceOfRecord(c.rec), c.expected);
    EXPECT_EQ(calc.GetLastPrice(STKPTR(c.rec->market, 0, c.rec->codeIndex)), c.expected);
  }
  EXPECT_EQ(calc.GetLastPrice(STKPTR(7, 0, 0)), 0);
  EXPECT_EQ(calc.GetLastPriceOfRecord(nullptr), 0);
}

// The login window of these tests: every login message, in order, with the error text taken over.
class LoginWindow : public EWnd {
 public:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == UM_LOGIN_SYNC) {
      syncs.push_back({static_cast<int>(wParam), static_cast<int>(lParam)});
      return 0;
    }
    if (msg == UM_LOGIN_ERROR) {
      char* text = reinterpret_cast<char*>(wParam);
      errors.push_back(text ? text : "");
      delete[] text;
      return 0;
    }
    return EWnd::WindowProc(msg, wParam, lParam);
  }
  void Pump() {
    MSG m;
    while (PeekMessageA(&m, hwnd, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  std::vector<std::pair<int, int>> syncs;  // (market count, market index)
  std::vector<std::string> errors;
};

// Downloads nothing; the tables come from the folder, or fail when asked to.
class FakeDownloader : public MarketDownloader {
 public:
  bool DownloadTables(TMarketData& market) override {
    downloads.push_back(market.MarketIndex);
    return succeed;
  }
  void DownloadBondValues(TMarketData&) override {}
  bool succeed = true;
  std::vector<int> downloads;
};

TEST_F(MarketSetLoaderTest, LoginMessagesAndDownEach) {
  LoginWindow window;
  ASSERT_TRUE(window.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
  FakeDownloader downloader;
  SetMarketDownloader(&downloader);
  const int n = korlan::tools::kGenMarketCount;
  for (const int downEach : {1, 0}) {
    SCOPED_TRACE(downEach);
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini",
                               "[Parameter]\r\nDownEach=" + std::to_string(downEach) + "\r\n"));
    window.syncs.clear();
    downloader.downloads.clear();
    {
      TDataIO load(window.hwnd);
      EXPECT_EQ(load.Status, 0);
    }
    window.Pump();
    // The stock markets (1000, 1001: indexes 0 and 1) download only with DownEach 1.
    std::vector<std::pair<int, int>> want;
    std::vector<int> downloaded;
    for (int k = downEach ? 0 : 2; k < n; ++k) {
      want.push_back({n, k});
      downloaded.push_back(k);
    }
    EXPECT_EQ(window.syncs, want);
    // Each announced market is downloaded (the set's name tables are all marked changed).
    EXPECT_EQ(downloader.downloads, downloaded);
    EXPECT_TRUE(window.errors.empty());
  }
  // A failed download fails the load with the login window told why, at the first market.
  downloader.succeed = false;
  downloader.downloads.clear();
  window.syncs.clear();
  {
    TDataIO load(window.hwnd);
    EXPECT_EQ(load.Status, -1);
  }
  window.Pump();
  EXPECT_EQ(downloader.downloads, std::vector<int>{2});
  ASSERT_EQ(window.errors.size(), 1u);
  EXPECT_EQ(Gbk(window.errors[0]), Gbk("下载市场信息失败"));
  EXPECT_EQ(window.syncs, (std::vector<std::pair<int, int>>{{n, 2}}));
  SetMarketDownloader(nullptr);
}

}  // namespace
