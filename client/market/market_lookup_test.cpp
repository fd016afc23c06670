#include "client/market/market_lookup.h"

#include <gtest/gtest.h>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/util_data.h"
#include "client/market/market_test_records.h"
#include "platform/testing/temp_tree.h"

using namespace market_records;
using kwin::testing::TempTree;

namespace {

// Twelve markets: SH, SZ, then a kind-1 futures market 2200 with exchange codes, then nine
// small markets; market 11 is a plain futures market 2300 outside the priority list.
class LookupFixture : public ::testing::Test {
 protected:
  LookupFixture() {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ConfigureMgr::CopyToBuffer(UserPath, sizeof UserPath, "..\\..\\KorlanUser\\");
    std::vector<MKTINFO> infos = {MakeInfo({1000, 0, "SH", 20, {10}}),
                                  MakeInfo({1001, 0, "SZ", 20, {10}}),
                                  MakeInfo({2200, 1, "SHFE", 20, {100, 101}})};
    for (int i = 3; i < 11; ++i) {
      infos.push_back(MakeInfo({static_cast<int16_t>(4000 + i), 0,
                                ("M" + std::to_string(i)).c_str(), 5, {10}}));
    }
    infos.push_back(MakeInfo({2300, 2, "CFFEX", 20, {120}}));
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 12)));
    Write("SH", {MakeStk("600000", "A"), MakeStk("Ab1", "first"), MakeStk("aB1", "second")});
    Write("SZ", {MakeStk("000001", "P"), MakeStk("600000", "SZ copy")});
    Write("SHFE", {MakeStk("cu2405", "C"), MakeStk("ag2406", "S"), MakeStk("rb2410", "R")});
    std::vector<STKINFOEX> ex(3);
    strcpy(ex[0].exchangeCode, "CU2405");
    strcpy(ex[1].exchangeCode, "AG2406");
    strcpy(ex[2].exchangeCode, "X1");  // quote code rb2410 differs
    EXPECT_TRUE(tree.WriteFile("korlan/data/SHFE/nametble.qx", Bytes(ex)));
    Write("CFFEX", {MakeStk("IF2405", "I")});
    std::vector<STKINFOEX> cffexEx(1);
    strcpy(cffexEx[0].exchangeCode, "IF2405");
    EXPECT_TRUE(tree.WriteFile("korlan/data/CFFEX/nametble.qx", Bytes(cffexEx)));

    EXPECT_EQ(LoadMarketInfo(), 1);
    ClearMapPriority();
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
    }
  }
  ~LookupFixture() override {
    DestroyMarketTables();
    ClearMapPriority();
  }
  void Write(const char* market, const std::vector<STKINFO>& rows) {
    EXPECT_TRUE(tree.WriteFile(std::string("korlan/data/") + market + "/nametbl.qx", Bytes(rows)));
  }
  void SetTrading(const char* section, const char* key, const char* value) {
    ConfigureMgr::GetInstance()->SetString(8, section, key, value);
  }

  TempTree tree;
};

TEST_F(LookupFixture, MarketsByIndexIdAndName) {
  EXPECT_EQ(GetMarketData(200), MarketTable[0]);
  EXPECT_EQ(GetMarketData(-1), MarketTable[0]);
  EXPECT_EQ(GetMarketData(11), MarketTable[11]);
  EXPECT_EQ(GetMarketId(2), 2200);
  EXPECT_EQ(GetMarketId(12), 0);
  EXPECT_EQ(GetMarketIndex(2300), 11);
  EXPECT_EQ(GetMarketIndex(9999), 255);
  EXPECT_EQ(FindMarketById(1001), MarketTable[1]);
  EXPECT_EQ(FindMarketById(9999), nullptr);
  EXPECT_EQ(FindMarketByName("shfe"), MarketTable[2]);
  EXPECT_EQ(FindMarketByName("SHF"), nullptr);
  EXPECT_EQ(FindMarketByName(""), nullptr);
  EXPECT_EQ(FindTypeIndexByName(2, "t101"), 1);
  EXPECT_EQ(FindTypeIndexByName(2, "T999"), -1);
  EXPECT_EQ(FindTypeIndexByName(12, "T10"), -1);
}

TEST_F(LookupFixture, InstrumentsByHandleAndCode) {
  EXPECT_STREQ(GetStkInfo(STKPTR(0, 0, 2))->name, "second");
  EXPECT_EQ(GetStkInfo(STKPTR(0, 0, 3)), nullptr);
  EXPECT_EQ(GetStkInfo(STKPTR(12, 0, 0)), nullptr);
  EXPECT_STREQ(GetStkInfoEx(STKPTR(2, 0, 1))->exchangeCode, "AG2406");
  EXPECT_EQ(GetStkInfoEx(STKPTR(0, 0, 0)), nullptr);  // no exchange codes

  struct Case {
    const char* code;
    int market;
    const char* name;  // null: not found
  };
  const Case cases[] = {
      {"AB1", 0, "first"},  // first match ignoring case
      {"ab1", 0, "first"},   {"600000", 1, "SZ copy"}, {"cu2405", 1, nullptr},
      {"", 0, nullptr},      {"600000", 12, nullptr},  {"Ab", 0, nullptr},
  };
  for (const auto& c : cases) {
    STKINFO* s = FindStkInMarket(c.code, c.market);
    if (c.name) {
      ASSERT_NE(s, nullptr) << c.code;
      EXPECT_STREQ(s->name, c.name) << c.code;
    } else {
      EXPECT_EQ(s, nullptr) << c.code;
    }
  }

  int m = 1;
  EXPECT_EQ(FindStkFromMarket("cu2405", m), &MarketTable[2]->NameTable[0]);
  EXPECT_EQ(m, 2);
  m = 11;
  EXPECT_EQ(FindStkFromMarket("600000", m), nullptr);

  STKPTR p;
  m = 1;
  EXPECT_EQ(FindStkptrByCode("CU2405", m, p, 0), 0);
  EXPECT_EQ(FindStkptrByCode("CU2405", m, p, 1), 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(p.AsInt(), STKPTR(2, 0, 0).AsInt());
  m = 1;
  EXPECT_EQ(FindStkInfoByCode("600000", m, 1), &MarketTable[1]->NameTable[1]);  // own market
  EXPECT_EQ(m, 1);
}

TEST_F(LookupFixture, CodeIndexFollowsRowsWrittenLater) {
  TMarketData& sh = *MarketTable[0];
  // Rows appended after the load, the way a name-table download completes them.
  sh.NameTable[3] = MakeStk("NEW1", "new");
  sh.NameTable[4] = MakeStk("ab1", "later duplicate");
  sh.InstrumentCount = 5;
  EXPECT_EQ(sh.FindCodeIndex("new1"), 3);  // found even before the writer indexes
  sh.IndexRows(3, 2);
  EXPECT_EQ(sh.FindCodeIndex("new1"), 3);
  EXPECT_EQ(sh.FindCodeIndex("AB1"), 1);  // the first match stays the first

  // Rewritten rows replace what the index knew of them.
  sh.NameTable[1] = MakeStk("ZZ9", "rewritten");
  sh.IndexRows(1, 1);
  EXPECT_EQ(sh.FindCodeIndex("ab1"), 2);
  EXPECT_EQ(sh.FindCodeIndex("zz9"), 1);

  // A shorter table forgets the rows beyond it.
  sh.InstrumentCount = 2;
  sh.IndexRows(0, 2);
  EXPECT_EQ(sh.FindCodeIndex("NEW1"), -1);
  EXPECT_EQ(sh.FindCodeIndex("600000"), 0);
  for (const char* code : {"600000", "ZZ9", "ab1", "new1", "none"}) {
    EXPECT_EQ(sh.FindCodeIndex(code), sh.FindCodeIndexLinear(code)) << code;
  }
}

TEST(CodeRules, MonthCodesAndRuleLists) {
  struct Case {
    const char* a;
    const char* b;
    std::vector<int> rules;
    int match;
  };
  const Case cases[] = {
      {"cu2405", "CU2405", {0}, 1},  {"cu2405", "cu405", {0}, 0},
      {"cu2405", "cu405", {1}, 1},   {"CU405", "cu2405", {1}, 1},
      {"cu2405", "cu05", {1}, 0},    {"cu2405", "cu05", {2}, 1},
      {"cu05", "cu2405", {2}, 1},    {"cu2405", "cu405", {2}, 0},
      {"cu2405", "cu2405", {7}, 0},  {"cu2405", "cu405", {9, 1}, 1},
      {"cu2405", "cu2505", {1, 2}, 0}, {"A12", "A2", {1}, 0},  // too short for the year digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchCodeByRules(c.a, c.b, c.rules), c.match) << c.a << " " << c.b;
  }
  EXPECT_EQ(MatchMonthCode("ab2405", "ab405", 4, 3), 1);
  EXPECT_EQ(MatchMonthCode("ab2405", "ab05", 4, 2), 1);
}

TEST_F(LookupFixture, ContractCodeMappingByMarketRules) {
  struct Setting {
    const char* section;
    const char* key;
    const char* value;
  };
  struct Case {
    const char* what;
    std::vector<Setting> settings;
    const char* code;
    int market;
    const char* found;  // quote code of the hit, null for none
  };
  const Case cases[] = {
      {"default rules of 2200: equal", {}, "cu2405", 2, "cu2405"},
      {"default rules of 2200: year digit dropped", {}, "cu405", 2, "cu2405"},
      {"default rules of 2200: rule 2 not in them", {}, "cu05", 2, nullptr},
      {"rule 2 alone", {{"MarketCodeMapRule", "2200", "2"}}, "cu05", 2, "cu2405"},
      {"rule 2 alone drops rule 1", {{"MarketCodeMapRule", "2200", "2"}}, "cu405", 2, nullptr},
      {"alias used instead", {{"CodeMapping", "MYCU", "AG2406"}}, "MYCU", 2, "ag2406"},
      {"alias replaces the code", {{"CodeMapping", "cu2405", "ag2406"}}, "cu2405", 2, "ag2406"},
      {"quote code alone does not match", {}, "rb2410", 2, nullptr},
      {"quote code with ContractMapByQXCode", {{"Option", "ContractMapByQXCode", "9,2200"}},
       "rb2410", 2, "rb2410"},
      {"market outside the priority list", {}, "IF2405", 11, nullptr},
      {"SH has no exchange codes", {}, "600000", 0, nullptr},
      {"empty code", {}, "", 2, nullptr},
  };
  for (const auto& c : cases) {
    // The mapping reads its settings once per run; each case starts from fresh caches.
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    for (const auto& s : c.settings) SetTrading(s.section, s.key, s.value);
    STKINFO* hit = MapContractCode(c.code, c.market);
    if (c.found) {
      ASSERT_NE(hit, nullptr) << c.what;
      EXPECT_STREQ(hit->code, c.found) << c.what;
    } else {
      EXPECT_EQ(hit, nullptr) << c.what;
    }
    for (const auto& s : c.settings) SetTrading(s.section, s.key, "");
  }
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  EXPECT_EQ(MapContractCodeAnyMarket("ag2406"), &MarketTable[2]->NameTable[1]);
  EXPECT_EQ(MapContractCodeAnyMarket("600000"), nullptr);
}

}  // namespace
