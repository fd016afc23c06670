// A small market set for the catalogue tests, written into a temporary installation and loaded
// with the market model's own loader: a stock exchange (index first, a stock, an index type, a
// bond), the treasury futures market and a commodity futures market. Tests write the quote
// records they need.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/market/bonds.h"
#include "client/market/market_lookup.h"
#include "client/market/market_set_loader.h"
#include "client/market/market_test_records.h"
#include "platform/testing/temp_tree.h"

namespace board_testing {

using namespace market_records;

// Market indexes and rows (the treasury future TF09 is row 1 of kZJ).
enum : int { kSH = 0, kZJ = 1, kQH = 2 };
enum : int { kIndexRow = 0, kStockRow = 1, kIndexTypeRow = 2, kBondRow = 3 };

class QuoteFieldsTest : public ::testing::Test {
 protected:
  QuoteFieldsTest() {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    const std::vector<MKTINFO> infos = {MakeInfo({1000, 0, "SH", 8, {1, 10, 202}}),
                                        MakeInfo({2300, 5, "ZJ", 8, {204, 102}}),
                                        MakeInfo({2100, 1, "QH", 8, {100}})};
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 3)));
    Write("SH", {MakeStk("000001", "I", 1), MakeStk("600000", "S", 0), MakeStk("000300", "X", 1),
                 MakeStk("019610", "B", 2)},
          {});
    Write("ZJ", {MakeStk("IF1506", "F", 0), MakeStk("040209", "T", 1)}, {"IF1506", "TF1509"});
    Write("QH", {MakeStk("CU1509", "U", 0)}, {"cu1509"});
    EXPECT_EQ(LoadMarketInfo(), 1);
    ClearMapPriority();
    AddMapPriorityMarket(kZJ);
    AddMapPriorityMarket(kQH);
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
    }
    LoadFlexibilityCodes();  // TF09 is "040209", trading as TF1509
    BondInfo& bond = *GetBondInfo(MarketTable[kSH], kBondRow);
    std::strcpy(bond.code, "019610");
    bond.couponRate = 3.5f;
    bond.accruedInterest = 1.25;
  }
  ~QuoteFieldsTest() override {
    DestroyMarketTables();
    ClearMapPriority();
  }

  void Write(const char* market, const std::vector<STKINFO>& rows,
             const std::vector<std::string>& exchangeCodes) {
    EXPECT_TRUE(tree.WriteFile(std::string("korlan/data/") + market + "/nametbl.qx", Bytes(rows)));
    if (exchangeCodes.empty()) return;
    std::vector<STKINFOEX> ex(exchangeCodes.size());
    for (size_t i = 0; i < ex.size(); ++i) std::strcpy(ex[i].exchangeCode, exchangeCodes[i].c_str());
    EXPECT_TRUE(tree.WriteFile(std::string("korlan/data/") + market + "/nametble.qx", Bytes(ex)));
  }

  static STKPTR Stk(int market, int row) { return STKPTR(market, 0, row); }
  static REALDATA& Real(int market, int row) { return MarketTable[market]->RealData[row]; }

  kwin::testing::TempTree tree;
};

}  // namespace board_testing
