// Pushes for the 256th market: the market lookup answers 255 for an unknown id, which is that
// market's index too.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/real_data_clnt.h"

namespace {

class PushMarketIndexTest : public market_testing::GeneratedSetTest {};

TEST_F(PushMarketIndexTest, StateOfTheMarketAtIndex255IsApplied) {
  ASSERT_EQ(Load(), 0);
  // The last market of the set moves to index 255, the slots between stay empty.
  const int savedCount = MarketCount;
  const int last = MarketCount - 1;
  TMarketData* market = MarketTable[last];
  MarketTable[last] = nullptr;
  MarketTable[255] = market;
  MarketCount = 256;
  market->MarketState = 2;
  TRealDataClnt client;
  BYTE record[16] = {};
  std::memcpy(record, &market->MarketId, 2);
  record[2] = 3;
  const int used = client.OnPushMarketState(record);
  const int state = market->MarketState;
  // An id the tables do not hold still touches nothing.
  const int16_t unknown = 32000;
  std::memcpy(record, &unknown, 2);
  const int unknownUsed = client.OnPushMarketState(record);
  MarketTable[255] = nullptr;
  MarketTable[last] = market;
  MarketCount = savedCount;
  EXPECT_EQ(used, 11);
  EXPECT_EQ(state, 3);
  EXPECT_EQ(unknownUsed, -2);
}

}  // namespace
