#include "client/mainframe/contract_code_map.h"

#include <gtest/gtest.h>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"

using kwin::testing::Val;
using namespace market_records;
using kwin::testing::TempTree;

namespace {

// SH (no exchange codes), two trading markets with exchange codes that go into the priority
// list (ids outside 2200/2201, so only equal codes match), and a kind-2 market outside it.
class ContractCodeMapTest : public ::testing::Test {
 protected:
  ContractCodeMapTest() {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    std::vector<MKTINFO> infos = {MakeInfo({1000, 0, "SH", 10, {10}}),
                                  MakeInfo({2100, 1, "ZZ", 10, {100, 101}}),
                                  MakeInfo({2400, 1, "DL", 10, {100}}),
                                  MakeInfo({2300, 2, "CF", 10, {120}})};
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 4)));
    Write("SH", {{"SR405", "SR405"}});
    Write("ZZ", {{"sr1405", "SR1405"}, {"ta105", "TA105"}, {"cf1409", "CF1409"}});
    Write("DL", {{"m2405", "m2405"}, {"sr405", "SR405"}, {"cf1409", "CF1409"},
                 {"jd1405", "JD1405"}});
    Write("CF", {{"IF2405", "IF2405"}});
    EXPECT_EQ(LoadMarketInfo(), 1);
    ClearMapPriority();
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
    }
  }
  ~ContractCodeMapTest() override {
    DestroyMarketTables();
    ClearMapPriority();
  }
  struct Row {
    const char* code;
    const char* exchangeCode;
  };
  void Write(const char* market, const std::vector<Row>& rows) {
    std::vector<STKINFO> names;
    std::vector<STKINFOEX> ex(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      names.push_back(MakeStk(rows[i].code, rows[i].code));
      strcpy(ex[i].exchangeCode, rows[i].exchangeCode);
    }
    const std::string dir = std::string("korlan/data/") + market;
    EXPECT_TRUE(tree.WriteFile(dir + "/nametbl.qx", Bytes(names)));
    EXPECT_TRUE(tree.WriteFile(dir + "/nametble.qx", Bytes(ex)));
  }

  TempTree tree;
};

TEST_F(ContractCodeMapTest, PriorityMarketsInOrderWithTheWidenedFiveCharacterCode) {
  ASSERT_EQ(GetMapPriorityCount(), 2);
  struct Case {
    const char* what;
    std::vector<int> priority;  // market indexes in list order
    const char* code;
    int market;  // -1: no hit
    int row;
  };
  const Case cases[] = {
      {"equal code", {1, 2}, "M2405", 2, 0},
      {"both list it: the first priority market", {1, 2}, "CF1409", 1, 2},
      {"both list it, list reversed", {2, 1}, "CF1409", 2, 2},
      {"five characters gain the '1'", {1, 2}, "JD405", 2, 3},
      // Each market tries both forms before the next market is asked.
      {"widened in the first market beats equal in the second", {1, 2}, "SR405", 1, 0},
      {"equal in the first market when it comes first", {2, 1}, "SR405", 2, 1},
      {"four characters are not widened", {1, 2}, "TA05", -1, 0},
      {"six characters are not widened", {1, 2}, "JD4051", -1, 0},
      {"a market outside the list is not asked", {1, 2}, "IF2405", -1, 0},
      {"no exchange codes in SH even when listed", {0}, "SR405", -1, 0},
      {"empty code", {1, 2}, "", -1, 0},
  };
  for (const auto& c : cases) {
    ClearMapPriority();
    for (int m : c.priority) AddMapPriorityMarket(m);
    STKPTR p(3, 0, 0);
    const bool hit = MapContractToInstrument(c.code, p);
    EXPECT_EQ(hit, c.market >= 0) << c.what;
    if (c.market >= 0) {
      EXPECT_EQ(p.market, c.market) << c.what;
      EXPECT_EQ(Val(p.code), c.row) << c.what;
      EXPECT_EQ(p.kind, MarketTable[c.market]->NameTable[c.row].typeIndex) << c.what;
    } else {
      EXPECT_EQ(p.AsInt(), STKPTR(3, 0, 0).AsInt()) << c.what << ": handle untouched";
    }
  }
  STKPTR p;
  EXPECT_FALSE(MapContractToInstrument(nullptr, p));
}

}  // namespace
