// A small market set for the formula tests, written into a temporary installation and loaded
// with the market model's own loaders: a stock market with one bond, index and bond futures
// trading under their exchange codes, and a commodity market. No trading calendar: weekdays
// trade.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/formula/formula_test_support.h"
#include "client/market/bonds.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "platform/testing/temp_tree.h"

namespace formula_testing {

using namespace market_records;

class SmallMarketSetTest : public ::testing::Test {
 protected:
  SmallMarketSetTest() {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    const std::vector<MKTINFO> infos = {MakeInfo({1000, 0, "SH", 8, {1, 202}}),
                                        MakeInfo({2300, 5, "ZJ", 8, {204, 102}}),
                                        MakeInfo({2100, 1, "QH", 8, {100}})};
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 3)));
    Write("SH", {MakeStk("600000", "S", 0), MakeStk("019610", "B", 1)}, {});
    Write("ZJ", {MakeStk("IF1506", "I", 0), MakeStk("TF1509", "T", 1), MakeStk("IFC06", "C", 0)},
          {"IF1506", "TF1509", "IFC06"});
    Write("QH", {MakeStk("CU1509", "U", 0)}, {"cu1509"});
    EXPECT_EQ(LoadMarketInfo(), 1);
    ClearMapPriority();
    AddMapPriorityMarket(1);
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
    }

    BondInfo& bond = *GetBondInfo(MarketTable[0], 1);
    std::strcpy(bond.code, "019610");
    bond.unused87 = 20100601;
    bond.valueDate = 20100615;
    bond.maturityDate = 20300615;
    bond.term = 20;
    bond.unused103 = 99.5f;
    bond.faceValue = 100;
    bond.couponRate = 3.5f;
    bond.interestKind = 2;
    bond.couponsPerYear = 1;
    DeriveBondFigures(bond, MakePackedTime(2015, 3, 10), 1);
    bond.daysToMaturity = 5000;
    bond.accruedInterest = 1.25;
    bond.valueAtCoupon = 0.07;
    const float floats[] = {1.5f, 2.5f, 3.5f};
    const int32_t factors[] = {980000, 990000, 1000000, 1010000};
    std::memcpy(MarketTable[0]->BondValues[1].bytes + 31, floats, sizeof floats);
    std::memcpy(MarketTable[0]->BondValues[1].bytes + 43, factors, sizeof factors);
    // The notional bond of the bond future keeps only its code and day count.
    BondInfo& notional = *GetBondInfo(MarketTable[1], 1);
    std::strcpy(notional.code, "TF1509");
    notional.daysToMaturity = 31;
  }
  ~SmallMarketSetTest() override {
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

  const STKINFO* Stk(const char* code) {
    int market = 0;
    const STKINFO* s = FindStkInfoByCode(code, market, 1);
    EXPECT_NE(nullptr, s) << code;
    return s;
  }

  // The formula's first value over one bar (close, settlement raw at divisor 100) of code.
  double At(const char* code, const std::string& formula, int close = 10000, int settle = 0,
            PackedTime date = MakePackedTime(2015, 3, 10)) {
    std::vector<KLINEREC> bars = MakeBars({close});
    bars[0].settle = settle;
    bars[0].time = date;
    FormulaRun run(formula);
    run.info() = *Stk(code);
    return run.Full(bars)[0];
  }

  kwin::testing::TempTree tree;
};

}  // namespace formula_testing
