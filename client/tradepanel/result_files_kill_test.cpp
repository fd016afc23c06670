// A process killed while it writes what the result blocks write (an order update's insert time,
// a statement's cache file) leaves each file whole: the day's order times hold, order by order,
// the round being written at the kill or what was there before, and every cached statement
// expands to one whole statement the cache was given. Some kills fall before the first write has
// ended.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "client/trade/trade_account.h"
#include "client/trade/trade_test_support.h"
#include "client/tradepanel/account_report_cache.h"
#include "client/tradepanel/trade_results.h"

namespace {

constexpr int kOrders = 8;

// A statement a few kilobytes long, told apart by its round, of lines that do not pack away to
// nothing.
std::string Statement(int round) {
  std::string text = "round " + std::to_string(round) + "\r\n";
  std::mt19937 lines(static_cast<unsigned>(round));
  while (text.size() < 6000)
    text += "cu2602 buy open " + std::to_string(lines() % 1000) + " " + std::to_string(lines()) + "\r\n";
  return text;
}

// The insert time a round writes: the round's number in the field's eight bytes.
std::string TimeOf(int round) {
  char text[9];
  std::snprintf(text, sizeof text, "%08d", round);
  return text;
}

class ResultFilesKillTest : public trade_testing::TradeStateTest {
 protected:
  std::string Posix(const std::string& rel) { return tree.Path(rel); }
};

TEST_F(ResultFilesKillTest, AKilledPanelLeavesTheOrderTimesAndTheStatementCacheWhole) {
  const std::string folder = InvestorFolder();
  ASSERT_FALSE(folder.empty());
  ASSERT_TRUE(tree.WriteFile(InvestorRel("settle/keep"), ""));
  const std::string statement = folder + "statement.txt";
  std::mt19937 random(1091);
  int cachesRead = 0;
  for (int attempt = 0; attempt < 40; ++attempt) {
    const bool early = attempt % 4 == 0;
    // Each child's rounds come after every round of the children before it.
    const int base = (attempt + 1) * 100000;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(ready[0]);
      if (early && write(ready[1], "s", 1) != 1) _exit(1);
      for (int round = base; round < base + 100000; ++round) {
        for (int order = 1; order <= kOrders; ++order)
          WriteOrderTime(std::to_string(order).c_str(), TimeOf(round).c_str());
        const std::string day = "202612" + std::to_string(10 + round % 3);
        std::ofstream(Posix(InvestorRel("statement.txt")), std::ios::binary | std::ios::trunc) << Statement(round);
        if (!PackStatementFile(statement.c_str(), StatementCachePath(UserPath, "880001", day.c_str()).c_str()))
          _exit(2);
        if (!early && round == base && write(ready[1], "s", 1) != 1) _exit(1);
      }
      _exit(0);
    }
    close(ready[1]);
    char c;
    const bool started = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (started) usleep(std::uniform_int_distribution<int>(0, early ? 400 : 20000)(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(started) << attempt;
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself: " << status;

    // The orders are written in turn: a first run of them holds the round being written at the
    // kill, the rest what was there before, the child's previous round or an earlier child's; after
    // the child's first whole round every order has one of its rounds.
    int previous = -1;
    for (int order = 1; order <= kOrders; ++order) {
      char time[9];
      ReadOrderTime(std::to_string(order).c_str(), time);
      int round = 0;
      if (time[0]) {
        ASSERT_EQ(std::sscanf(time, "%8d", &round), 1) << attempt << " order " << order;
      }
      if (!early) {
        EXPECT_GE(round, base) << attempt << " order " << order;
      }
      if (previous >= 0) {
        EXPECT_LE(round, previous) << attempt << " order " << order;
        if (round != previous && round / 100000 == previous / 100000) {
          EXPECT_EQ(previous - round, 1) << attempt << " order " << order << ": a round lost";
        }
      }
      previous = round;
    }

    const std::vector<std::string> scratch = tree.ScratchFiles(InvestorRel("settle"));
    for (const std::string& name : tree.Names(InvestorRel("settle"))) {
      if (name == "keep" || std::find(scratch.begin(), scratch.end(), name) != scratch.end()) continue;
      ASSERT_EQ(name.size(), 8u) << attempt << " " << name;
      const std::string back = folder + "back.txt";
      ASSERT_EQ(UnpackStatementFile(StatementCachePath(UserPath, "880001", name.c_str()).c_str(), back.c_str()),
                CachedStatement::kRead)
          << attempt << " " << name;
      std::ifstream in(Posix(InvestorRel("back.txt")), std::ios::binary);
      const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      int round = 0;
      ASSERT_EQ(std::sscanf(text.c_str(), "round %d", &round), 1) << attempt << " " << name;
      EXPECT_EQ(text, Statement(round)) << attempt << " " << name;
      ++cachesRead;
    }
  }
  EXPECT_GT(cachesRead, 0) << "no statement was ever cached";
}

}  // namespace
