#include "client/market/detail_items.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"

namespace {

using namespace market_testing;

class DetailItemsTest : public GeneratedSetTest {
 protected:
  // One market per case, each with one type entry and one instrument of it.
  void BuildMarkets(const std::vector<std::pair<int, int>>& kindAndCode) {
    DestroyMarketTables();
    for (size_t i = 0; i < kindAndCode.size(); ++i) {
      MKTINFO info{};
      info.marketId = static_cast<int16_t>(5000 + i);
      info.marketKind = static_cast<uint8_t>(kindAndCode[i].first);
      std::snprintf(info.shortName, sizeof info.shortName, "M%zu", i);
      std::strcpy(info.extension, "qx");
      info.capacity = 2;
      info.typeCount = 1;
      info.types[0].typeCode = static_cast<uint8_t>(kindAndCode[i].second);
      MarketTable[i] = new TMarketData(static_cast<int>(i), info);
      MarketTable[i]->InstrumentCount = 1;
      MarketTable[i]->NameTable[0].market = static_cast<uint8_t>(i);
      std::strcpy(MarketTable[i]->NameTable[0].code, "X1");
    }
    MarketCount = static_cast<int>(kindAndCode.size());
  }
};

TEST_F(DetailItemsTest, GroupByTypeCodeThenMarketKind) {
  struct Case {
    int kind, code, group;
  } cases[] = {
      {0, 202, 7}, {4, 202, 7}, {0, 102, 8}, {1, 102, 8}, {5, 204, 6}, {6, 204, 6}, {6, 1, 4},
      {0, 1, 1},   {0, 100, 0}, {0, 201, 2}, {1, 201, 2}, {2, 100, 2}, {3, 100, 3}, {4, 100, 5},
      {1, 100, 0}, {5, 100, 0},
  };
  std::vector<std::pair<int, int>> markets;
  for (const auto& c : cases) markets.push_back({c.kind, c.code});
  BuildMarkets(markets);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(GetDetailGroupOfStk(STKPTR(static_cast<uint8_t>(i), 0, 0)), cases[i].group)
        << "kind " << cases[i].kind << " type " << cases[i].code;
  EXPECT_EQ(GetDetailGroupOfStk(STKPTR(200, 0, 0)), 0);
}

TEST_F(DetailItemsTest, ListsFollowTheGroupOfTheInstrument) {
  ASSERT_EQ(Load(), 0);
  const STKPTR bondA(kSH, 0, FindStkInMarket("019610", kSH)->codeIndex);
  const STKPTR bondB(kSH, 0, FindStkInMarket("019613", kSH)->codeIndex);
  const STKPTR stock(kSH, 0, FindStkInMarket("000001", kSH)->codeIndex);
  ASSERT_EQ(GetDetailGroupOfStk(bondA), 7);
  ASSERT_EQ(GetDetailGroupOfStk(stock), 1);

  BYTE defaults[kDetailItemListSize];
  GetDetailItemsOfStk(stock, defaults, false);
  BYTE saved[kDetailItemListSize] = {5, 7, 200, 1};
  SaveDetailItemsOfStk(bondA, saved);

  BYTE got[kDetailItemListSize];
  GetDetailItemsOfStk(bondB, got, false);
  EXPECT_EQ(0, std::memcmp(got, saved, sizeof got)) << "same group, same list";
  GetDetailItemsOfStk(bondB, got, true);
  EXPECT_EQ(0, std::memcmp(got, defaults, sizeof got)) << "defaults only";
  GetDetailItemsOfStk(stock, got, false);
  EXPECT_EQ(0, std::memcmp(got, defaults, sizeof got)) << "other groups untouched";
}

}  // namespace
