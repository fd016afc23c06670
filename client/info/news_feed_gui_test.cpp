// The news feed against the simulator's information server: the headline list parsed, new
// headlines only, into the index and to the main form; the headlines saved at exit come back at
// the next start without being delivered twice; the news-server list names the server.
#include "client/info/news_feed.h"

#include <gtest/gtest.h>

#include <string>

#include "client/net/http_get.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/winsock.h"
#include "tools/quote_sim/news_server.h"

namespace {

TEST(ParseHeadlineLineTest, FieldsAndRefusals) {
  NEWSHEAD h{};
  ASSERT_TRUE(ParseHeadlineLine("1001\t2\t1\t20260304\t0915\t沪铜 收涨", &h));
  EXPECT_EQ(TNewsIndex::TypeOf(h), 2u);
  EXPECT_EQ(h.typeAndFlag & 1, 1u);
  EXPECT_EQ(h.time, MakePackedTime(2026, 3, 4, 9, 15));
  EXPECT_EQ(h.further, 1001u);
  EXPECT_STREQ(h.key, "沪铜 收涨");
  for (const char* bad : {"", "1\t2\t0\t20260304\t0915", "1\t129\t0\t20260304\t0915\tx", "0\t2\t0\t20260304\t0915\tx",
                          "1\t2\t0\t20261304\t0915\tx", "1\t2\t0\t20260304\t2460\tx", "1\t-2\t0\t20260304\t0915\tx",
                          "1\t2\t0\t20260304\t0915\t"})
    EXPECT_FALSE(ParseHeadlineLine(bad, &h)) << bad;
}

class NewsFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    tree.LayOutInstallation();
    ASSERT_TRUE(server.Start(0));
    host = "127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nURL=" + host + "\r\n"));
    ASSERT_TRUE(tree.WriteFile("empty.ntl", "qxni01"));
    ASSERT_TRUE(NewsIndex.Load(tree.WindowsPath("empty.ntl").c_str()));
    korlan::testing::ResetNewsFeed();
  }
  void TearDown() override {
    NewsIndex.Load(tree.WindowsPath("empty.ntl").c_str());
    WSACleanup();
  }
  int64_t now = 1772600000;  // UTC seconds
  kwin::testing::TempTree tree;
  quote_sim::NewsServer server{[this] { return now; }};
  std::string host;
};

TEST_F(NewsFeedTest, NewHeadlinesOnlyJoinTheIndex) {
  EXPECT_EQ(korlan::testing::RunNewsFeedOnce(), 10);
  EXPECT_EQ(NewsIndex.Count(), 10);
  EXPECT_EQ(server.lastTarget(), "/news/headlines.txt");
  EXPECT_EQ(korlan::testing::RunNewsFeedOnce(), 0);
  now += 2 * server.headlineEverySeconds;
  EXPECT_EQ(korlan::testing::RunNewsFeedOnce(), 2);
  NEWSHEAD latest{};
  ASSERT_EQ(NewsIndex.GetLatest(0, &latest, 1), 1);
  EXPECT_EQ(latest.further, 1011u);
}

TEST_F(NewsFeedTest, SavedHeadlinesComeBackAtStartAndAreNotDeliveredAgain) {
  EXPECT_FALSE(LoadSavedHeadlines()) << "no file yet";
  ASSERT_EQ(korlan::testing::RunNewsFeedOnce(), 10);
  ASSERT_TRUE(NewsIndex.Save());  // as at exit, into the installation's data folder
  EXPECT_EQ(tree.ReadFile("korlan/data/info/news.ntl").size(), 6u + 10u * sizeof(NEWSHEAD));

  // The next start: an empty index, a feed that has seen nothing.
  ASSERT_TRUE(NewsIndex.Load(tree.WindowsPath("empty.ntl").c_str()));
  korlan::testing::ResetNewsFeed();
  ASSERT_TRUE(LoadSavedHeadlines());
  EXPECT_EQ(NewsIndex.Count(), 10);
  EXPECT_EQ(NewsIndex.Dirty, 0);
  EXPECT_FALSE(LoadSavedHeadlines()) << "an index with headlines is kept";
  EXPECT_EQ(korlan::testing::RunNewsFeedOnce(), 0);
  now += server.headlineEverySeconds;
  EXPECT_EQ(korlan::testing::RunNewsFeedOnce(), 1);
  EXPECT_EQ(NewsIndex.Count(), 11);
}

TEST_F(NewsFeedTest, NoServerNoFetch) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nURL=\r\n"));
  EXPECT_EQ(korlan::testing::RunNewsFeedOnce(), 0);
  EXPECT_EQ(server.answered(), 0);
}

TEST_F(NewsFeedTest, TheServersOwnListNamesItWithItsPort) {
  const std::string list = tree.WindowsPath("webnews.ini");
  ASSERT_TRUE(HttpGetFile(host.c_str(), "webnews.html", list.c_str(), 3000, true));
  EXPECT_TRUE(CheckNewsServerList(list.c_str(), host.c_str()));
  EXPECT_FALSE(CheckNewsServerList(list.c_str(), "127.0.0.1"));  // the port tells them apart
  EXPECT_FALSE(HttpGetFile("127.0.0.1:99999", "webnews.html", list.c_str(), 3000, false));
}

}  // namespace
