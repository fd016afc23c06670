// The contract table joined from the account's contracts and the quote markets.
#include <gtest/gtest.h>

#include "client/startup/production_hooks.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

using tradepanel_testing::PanelTest;
using tradepanel_testing::RecordingBox;

class ContractTableTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    SetContractBoxes(&quick, &dealBar);
  }
  // "code@market:code index" of each row, in table order.
  static std::string Rows() {
    std::string out;
    ContractTable& t = GetContractTable();
    for (int i = 0; i < t.GetCount(); ++i)
      out += std::string(t[i].code) + "@" + std::to_string(t[i].stk.market) + ":" + std::to_string(t[i].stk.code) + " ";
    return out;
  }
  static std::string Groups() {
    std::string out;
    EArray<ContractNameList>& g = GetTradeLists().contractNames;
    for (int i = 0; i < g.GetCount(); ++i)
      out += std::string(g.GetData()[i].name) + "=" + std::to_string(g.GetData()[i].first) + "-" +
             std::to_string(g.GetData()[i].last) + " ";
    return out;
  }
  RecordingBox quick, dealBar;
};

TEST_F(ContractTableTest, JoinsSortsGroupsAndReadsVarietyDefaults) {
  WriteAccountIni(
      "[DefVol]\r\ncu=7\r\n[DefCloseVol]\r\ncu=2\r\n[DefaultHeage]\r\ncu=1\r\n"
      "[AutoBuyStop]\r\ncu=0,5,8\r\n[AutoSellStop]\r\ncu=3,4,6\r\n");
  ContractRecords() = {Record("ag2606", "DCE", 15, 1), Record("cu2603", "SHFE", 5, 10),
                       Record("zz999", "CZCE", 1, 1), Record("cu2602", "SHFE", 5, 10),
                       Record("ag2607", "DCE", 15, 1), Record("cu2605", "DCE", 5, 10),
                       Record("cu2604", "SHFE", 0, 10)};
  BuildContractTable(1);

  // Market index first, so cu2605 of the second market follows its silver; zz999 maps nowhere.
  EXPECT_EQ(Rows(), "cu2602@0:0 cu2603@0:1 cu2604@0:2 ag2606@1:0 ag2607@1:1 cu2605@1:2 ");
  EXPECT_EQ(Groups(), "cu copper=0-2 ag silver=3-4 cu copper=5-5 ");
  const std::vector<std::string> codes = {"cu2602", "cu2603", "cu2604", "ag2606", "ag2607", "cu2605"};
  EXPECT_EQ(quick.codes, codes);
  EXPECT_EQ(dealBar.codes, codes);

  const CContractInfo* cu = FindContractInfo("CU2603");
  ASSERT_NE(cu, nullptr);
  EXPECT_STREQ(cu->exchange, "SHFE");
  EXPECT_EQ(Val(cu->volumeMultiple), 5);
  EXPECT_EQ(Val(cu->priceTick), 10);
  EXPECT_EQ(Val(cu->defVol), 7);
  EXPECT_EQ(Val(cu->defCloseVol), 2);
  EXPECT_EQ(Val(cu->defaultHedge), 1);
  // The buy stop has no stop-loss, so its trailing distance is dropped.
  EXPECT_EQ(Val(cu->autoStopLoss[0]), 0u);
  EXPECT_EQ(Val(cu->autoTakeProfit[0]), 5u);
  EXPECT_EQ(Val(cu->autoTrailing[0]), 0u);
  EXPECT_EQ(Val(cu->autoStopLoss[1]), 3u);
  EXPECT_EQ(Val(cu->autoTakeProfit[1]), 4u);
  EXPECT_EQ(Val(cu->autoTrailing[1]), 6u);
  // A variety without keys takes the defaults; a multiple of 0 stays 0 (no per-lot price).
  const CContractInfo* ag = FindContractInfo("ag2606");
  ASSERT_NE(ag, nullptr);
  EXPECT_EQ(Val(ag->defVol), 1);
  EXPECT_EQ(Val(ag->defCloseVol), 0);
  EXPECT_EQ(Val(ag->defaultHedge), 0);
  EXPECT_EQ(ag->autoStopLoss[0] | ag->autoTakeProfit[0] | ag->autoTrailing[0], 0u);
  EXPECT_EQ(Val(FindContractInfo("cu2604")->volumeMultiple), 0);
}

TEST_F(ContractTableTest, UnterminatedExchangeIsCut) {
  orvo::TradeApiContract r = Record("cu2602", "SHFE", 5, 10);
  std::memset(r.exchange, 'X', sizeof r.exchange);  // no terminator from the server
  ContractRecords() = {r};
  BuildContractTable(0);
  ASSERT_EQ(GetContractTable().GetCount(), 1);
  EXPECT_STREQ(GetContractTable()[0].exchange, "XXXXXXX");
}

TEST_F(ContractTableTest, NothingOrEmptyBuilds) {
  ContractRecords() = {Record("cu2602", "SHFE", 5, 10)};
  BuildContractTable(0);
  ASSERT_EQ(GetContractTable().GetCount(), 1);

  // A market outside the priority list, and no investor: the table stays as it is.
  BuildContractTable(2);
  g_TradeApi.GetInvestor = nullptr;
  ContractRecords().clear();
  BuildContractTable(0);
  EXPECT_EQ(GetContractTable().GetCount(), 1);
  EXPECT_EQ(quick.clears, 1);

  // No contracts: empty table, empty boxes, no group.
  g_TradeApi.GetInvestor = trade_testing::FakeGetInvestor;
  BuildContractTable(0);
  EXPECT_EQ(GetContractTable().GetCount(), 0);
  EXPECT_TRUE(quick.codes.empty());
  EXPECT_TRUE(dealBar.codes.empty());
  EXPECT_EQ(GetTradeLists().contractNames.GetCount(), 0);
}

TEST_F(ContractTableTest, PositionsAndConditionOrdersGetTheirInstruments) {
  InvestorPosition_Lite p;
  std::memset(static_cast<void*>(&p), 0, sizeof p);
  std::strcpy(p.code, "ag2607");
  p.stk = STKPTR(255, 255, 0xFFFF);
  GetTradeLists().positions.Add(p);
  std::strcpy(p.code, "zz999");
  p.stk = STKPTR(0, 0, 2);  // maps nowhere now: keeps what it had
  GetTradeLists().positions.Add(p);
  ConditionOrder c = {};
  std::strcpy(c.code, "cu2605");
  c.stk = STKPTR(255, 255, 0xFFFF);
  GetConditionOrders().Add(c);
  ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), "[ShortCut]\r\nsc1=t,cu2602\r\n"));

  BuildContractTable(0);
  EXPECT_EQ(GetTradeLists().positions.GetData()[0].stk.AsInt(), STKPTR(1, 0, 1).AsInt());
  EXPECT_EQ(GetTradeLists().positions.GetData()[1].stk.AsInt(), STKPTR(0, 0, 2).AsInt());
  EXPECT_EQ(GetConditionOrders().GetData()[0].stk.AsInt(), STKPTR(1, 0, 2).AsInt());
  ASSERT_NE(FindShortContractName("T"), nullptr);  // the account's short names reloaded

  FreeContractTable();
  EXPECT_EQ(GetContractTable().GetCount(), 0);
  EXPECT_TRUE(quick.codes.empty());
}

// The main form's market-data reply and its close reach the table through its hooks.
TEST_F(ContractTableTest, MainFormHooksBuildAndFreeTheTable) {
  ContractRecords() = {Record("cu2602", "SHFE", 5, 10), Record("ag2606", "DCE", 15, 1)};
  MFrameHooks h = ProductionHooks();
  ASSERT_TRUE(h.buildContractTable && h.freeContractTable);
  h.buildContractTable(2);
  EXPECT_EQ(GetContractTable().GetCount(), 0);
  h.buildContractTable(1);
  EXPECT_EQ(Rows(), "cu2602@0:0 ag2606@1:0 ");
  h.freeContractTable();
  EXPECT_EQ(GetContractTable().GetCount(), 0);
  EXPECT_TRUE(quick.codes.empty());
}

}  // namespace
