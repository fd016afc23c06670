// The configured server table and the order of a series of automatic server changes.
#include "client/net/server_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/temp_tree.h"

namespace {

// The loader opens the ini file by a relative path, so each test gets a temporary installation to
// read from.
class ServerInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_.LayOutInstallation(); }
  kwin::testing::TempTree tree_;
};

TEST_F(ServerInfoTest, TableEndsAtTheFirstIncompleteEntry) {
  std::string ini = "[RIGHT]\r\n";
  // Entry 3 has an address but no company name. The table must end there with 3 entries, although
  // entries 4 to 33 are complete again.
  for (int i = 0; i < 34; ++i) {
    const std::string n = std::to_string(i);
    ini += "svraddr" + n + "=10.0.0." + n + "\r\n";
    if (i != 3) ini += "company" + n + "=s" + n + "\r\n";
  }
  ini += "Network1=2\r\nsvrport1=7000\r\nlogin1=10.9.0.1\r\nloginport1=800\r\nGC1=gw\r\nGCPort1=443\r\n";
  ASSERT_TRUE(tree_.WriteFile("korlan/bin/SERVER.INI", ini));
  SERVERINFO table[kMaxServers];
  ASSERT_EQ(LoadServerTable(table), 3);
  // Entry 0 sets neither network nor port, so the defaults 1 and 13792 apply; entry 1 overrides
  // both.
  EXPECT_EQ(table[0].network, 1);
  EXPECT_EQ(table[0].port, 13792);
  EXPECT_STREQ(table[1].name, "s1");
  EXPECT_EQ(table[1].network, 2);
  EXPECT_EQ(table[1].port, 7000);
  EXPECT_STREQ(table[1].loginServer, "10.9.0.1");
  EXPECT_EQ(table[1].loginPort, 800);
  EXPECT_STREQ(table[1].gateway, "gw");
  EXPECT_EQ(table[1].gatewayPort, 443);
  // The address of entry 3 was present in the file, so an empty one here proves that the half-read
  // entry was cleared.
  EXPECT_STREQ(table[3].address, "");

  // 32 complete entries at most.
  ini = "[RIGHT]\r\n";
  // Two entries more than the table holds; the loader has to stop at its limit and not write past
  // the array.
  for (int i = 0; i < 34; ++i) {
    const std::string n = std::to_string(i);
    ini += "svraddr" + n + "=h" + n + "\r\ncompany" + n + "=s" + n + "\r\n";
  }
  ASSERT_TRUE(tree_.WriteFile("korlan/bin/SERVER.INI", ini));
  EXPECT_EQ(LoadServerTable(table), kMaxServers);
}

TEST(RetryOrderTest, FastestFirstWithoutTheChosenServer) {
  struct Case {
    std::vector<int> speeds;
    int excluded;
    std::vector<int> order;
  } cases[] = {
      {{0, 120, 35, 2000}, 1, {0, 2, 3}},  // never measured first, failed last
      {{50, 50, 50}, 2, {0, 1}},           // equal speeds in table order
      {{2001, 10}, 1, {}},                  // beyond the cap: never tried
      {{}, -1, {}},
  };
  for (const Case& c : cases) {
    SERVERINFO table[kMaxServers] = {};
    for (size_t i = 0; i < c.speeds.size(); ++i) {
      table[i].speed = c.speeds[i];
      // A leftover mark from an earlier series. It must neither keep an entry out of the new order
      // nor survive on one that is not listed.
      table[i].attempts = 5;
    }
    int order[kMaxServers];
    const int n = BuildRetryOrder(table, static_cast<int>(c.speeds.size()), c.excluded, order);
    EXPECT_EQ(std::vector<int>(order, order + n), c.order);
    for (int i = 0; i < static_cast<int>(c.speeds.size()); ++i) {
      // The excluded server and those beyond the speed cap are absent from the order and must end
      // with mark 0.
      const bool listed = std::find(order, order + n, i) != order + n;
      EXPECT_EQ(table[i].attempts, listed ? 1 : 0);
    }
  }
}

}  // namespace
