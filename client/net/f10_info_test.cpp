// The company-information settings read at login.
#include "client/net/f10_info.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/testing/temp_tree.h"

namespace {

class F10InfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.LayOutInstallation();
    GetF10Option() = F10Option{};
  }
  kwin::testing::TempTree tree_;
};

TEST_F(F10InfoTest, MapsMarketsAndPicksAServerOfTheNetwork) {
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/F10Info.ini",
                              "[MktMap]\r\n1000=1\r\n1001=2\r\n2300=0\r\n\r\n"
                              "[Server]\r\nAddress0=10.0.0.1\r\nNetwork0=2\r\n"
                              "Address1=10.0.0.2\r\nAddress2=10.0.0.3\r\nNetwork2=1\r\n"
                              "Address3=\r\nAddress4=10.0.0.9\r\nNetwork4=3\r\n"));
  std::set<std::string> chosen;
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(LoadF10Info(1), 1);
    chosen.insert(GetF10Option().server);
  }
  // Network 1 by default; the list ends at the first empty address.
  EXPECT_EQ(chosen, (std::set<std::string>{"10.0.0.2", "10.0.0.3"}));
  const auto& map = GetF10Option().mktMap;
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(map.at(1000), 1);
  EXPECT_EQ(map.at(1001), 2);

  LoadF10Info(2);
  EXPECT_STREQ(GetF10Option().server, "10.0.0.1");
  // No server of the network: the choice stays.
  LoadF10Info(3);
  EXPECT_STREQ(GetF10Option().server, "10.0.0.1");
}

TEST_F(F10InfoTest, MissingFileKeepsEverything) {
  GetF10Option().mktMap[7] = 9;
  std::snprintf(GetF10Option().server, sizeof GetF10Option().server, "%s", "10.1.1.1");
  EXPECT_EQ(LoadF10Info(1), 1);
  EXPECT_STREQ(GetF10Option().server, "10.1.1.1");
  EXPECT_EQ(GetF10Option().mktMap.size(), 1u);
}

}  // namespace
