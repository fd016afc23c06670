/*
 * Drives the shared trade log book through logins, purges, refusals and dumps, then reads the day
 * files back from the fixture's folder tree and compares their lines. A separate suite checks the
 * date arithmetic by itself, since the purge's thirty-day limit depends on it. The log tests close
 * the book before they read a file, and they share its handle, the message-box record and the
 * settings globals with the fixture.
 */
#include "client/trade/trade_log.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <vector>

#include "client/foundation/logger_binding.h"
#include "client/trade/trade_test_support.h"

namespace {

using trade_testing::TradeStateTest;

class TradeLogTest : public TradeStateTest {
 protected:
  void TearDown() override {
    // The book outlives a single test, so a log left open by a failed assertion is closed here,
    // while the fixture's state still stands.
    GetTradeLogBook().CloseTradeLog();
    TradeStateTest::TearDown();
  }
  std::vector<std::string> Lines(const std::string& day) {
    std::vector<std::string> lines;
    std::istringstream in(tree.ReadFile(InvestorRel("tradelog/" + day + ".phl")));
    for (std::string line; std::getline(in, line);) {
      // getline removes only the LF; the CR of a CR LF ending is cut here so that lines compare
      // with plain texts.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
};

TEST(TradeLogDates, ThirtyDaysOn) {
  EXPECT_EQ(AddDaysToDateNumber(20261115, 30), 20261215);
  EXPECT_EQ(AddDaysToDateNumber(20240215, 30), 20240316);  // leap year
  // Sixteen days reach 31 December, the other fourteen run into the new year.
  EXPECT_EQ(AddDaysToDateNumber(20231215, 30), 20240114);
  // Date 0 counts as 1 January of year 0, so thirty days later it still lies before any real
  // trading date.
  EXPECT_LT(AddDaysToDateNumber(0, 30), 10000);
}

TEST_F(TradeLogTest, LoginWritesTheSessionHeadUnderTheTradingDate) {
  GetTradeLogBook().OnTradeLogin(true);
  ASSERT_NE(GetTradeLogBook().GetHandle(), 0);
  GetTradeLogBook().CloseTradeLog();
  std::vector<std::string> lines = Lines("20261215");
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "3072|1|1|");
  EXPECT_EQ(lines[1].rfind("3001|1|.:|", 0), 0u) << lines[1];  // the user folder's first character
  EXPECT_EQ(lines[1].back(), 'M');
  EXPECT_EQ(lines[2], "3002|0|1.0.0");
  EXPECT_EQ(lines[3], "3008|3|");
  EXPECT_EQ(lines[4], "3009|3|");
  EXPECT_EQ(lines[5], "3010|3|");
  // The readable files beside the day file: every event, and the stops' own.
  const std::string all = tree.ReadFile(InvestorRel("tradelog/20261215traderec.txt"));
  const std::string stops = tree.ReadFile(InvestorRel("tradelog/20261215tradere1.txt"));
  EXPECT_NE(all.find(" 3072 1|1|\r\n"), std::string::npos) << all;
  EXPECT_NE(all.find(" 3010 3|\r\n"), std::string::npos);
  // The clock time differs from run to run, so the length is compared: 18 bytes, exactly one event
  // line, which shows that the other events stayed out of this file.
  EXPECT_EQ(stops.size(), std::string("hh:mm:ss 3009 3|\r\n").size()) << stops;
  EXPECT_FALSE(tree.Exists(InvestorRel("tradelog/20261215tradere0.txt")));
  // A second login the same day reopens the same file.
  GetTradeLogBook().OnTradeLogin(false);
  GetTradeLogBook().CloseTradeLog();
  // Six lines from each login: the second appends, and its own first line is index 6.
  EXPECT_EQ(Lines("20261215").size(), 12u);
  EXPECT_EQ(Lines("20261215")[6], "3072|1|0|");
}

TEST_F(TradeLogTest, PurgeKeepsThirtyDays) {
  for (const char* name : {"20261115.phl", "20261114.phl", "notes.phl", "20261214.phl", "x.txt"})
    ASSERT_TRUE(tree.WriteFile(InvestorRel(std::string("tradelog/") + name), "x"));
  ASSERT_TRUE(tree.MakeFolder(InvestorRel("tradelog/20200101.phl")));  // a folder is left
  GetTradeLogBook().PurgeTradeLogs(20261215);
  EXPECT_TRUE(tree.Exists(InvestorRel("tradelog/20261115.phl")));  // exactly 30 days before
  // 14 November plus 30 days is 14 December, one day short of the trading date; 15 November
  // reaches the trading date itself and stays.
  EXPECT_FALSE(tree.Exists(InvestorRel("tradelog/20261114.phl")));
  EXPECT_FALSE(tree.Exists(InvestorRel("tradelog/notes.phl")));
  EXPECT_TRUE(tree.Exists(InvestorRel("tradelog/20261214.phl")));
  EXPECT_TRUE(tree.Exists(InvestorRel("tradelog/x.txt")));
  EXPECT_TRUE(tree.Exists(InvestorRel("tradelog/20200101.phl")));
}

TEST_F(TradeLogTest, AnAccountThatCannotNameAFolderIsRefusedWithTheBox) {
  for (const char* account : {"..", ".hidden", "a\\b", ""}) {
    boxes.Clear();
    EXPECT_FALSE(GetTradeLogBook().OpenTradeLog(account, 20261215)) << account;
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].caption, "错误");
    EXPECT_EQ(boxes.Boxes()[0].text.rfind("无法创建日志，", 0), 0u);
  }
  // An empty account would have put the folder directly into the user folder, and ".." one level
  // above it.
  EXPECT_FALSE(tree.Exists("KorlanUser/tradelog"));
  EXPECT_FALSE(tree.Exists("tradelog"));
}

TEST_F(TradeLogTest, SnapshotSettingsAndAutomaticStopDumps) {
  ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
  REALDATA quote = {};
  quote.last = 3012000;
  quote.bid[0] = {3011000, 7};
  quote.ask[0] = {INT32_MIN, 0};  // no value counts as 0
  int32_t recent[15];
  // Written in thousandths these are 1.000 to 15.000. The expected line takes one last, one bid
  // and one ask price per step: 1, 6, 11, then 2, 7, 12.
  for (int i = 0; i < 15; ++i) recent[i] = (i + 1) * 1000;
  GetTradeLogBook().LogQuoteSnapshot("ag2606", quote, recent);

  GetTradingParams().HedgeFlag = 2;
  GetTradingParams().Autopending1 = 1;
  GetTradeLogBook().LogOrderSettings();

  WriteAccountIni("[AutoBuyStop]\r\nag=5,8,2\r\n[AutoSellStop]\r\nag=0,0,0\r\ncu=0,3,9\r\n");
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[Parameter]\r\nSelectContractTwice=1\r\n"));
  // Two ag contracts share one variety key, so ag is dumped once, and before cu although cu stands
  // first in the table.
  GetContractTable().Assign({Row("cu2601"), Row("ag2606"), Row("ag2612")});
  GetTradeLogBook().LogAutoStopSettings();
  GetTradeLogBook().CloseTradeLog();

  std::vector<std::string> lines = Lines("20261215");
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0],
            "3003|ag2606|3012.000|3011.000|7|0.000|0|1.000|6.000|11.000|2.000|7.000|12.000|3.000|"
            "8.000|13.000|4.000|9.000|14.000|5.000|10.000|15.000");
  EXPECT_EQ(lines[1],
            "3004|0|1|0|1|0|1|0|0|0|3|0|0|5|1|0|0|2|0|0|5|1|0|1|1|0|0|5|1|0|1|0|0|0|0|");
  EXPECT_EQ(lines[2], "3018|ag|2|5|8|2");  // ascending keys, the all-zero side skipped
  EXPECT_EQ(lines[3], "3018|cu|3|0|3|0");  // no trailing stop without a stop-loss
  EXPECT_EQ(lines[4], "3018|");
}

}  // namespace
