// A process killed while it writes what the result blocks write (an order update's insert time,
// a statement's cache file, the stops an opening fill adds) leaves each file whole: the day's
// order times hold, order by order, the round being written at the kill or what was there before,
// every cached statement expands to one whole statement the cache was given, and the stop file
// holds every fill up to the kill, in step with the order times. Some kills fall before the
// first write has ended.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "client/net/user_rights.h"
#include "client/trade/trade_account.h"
#include "client/trade/trade_test_support.h"
#include "client/tradepanel/account_report_cache.h"
#include "client/tradepanel/trade_results.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/testing/kill_loop.h"
#include "platform/testing/packed_value.h"
#include "tradelib/trade_api.h"

using kwin::testing::Val;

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

// Rounds in a child, each child's after every round of the children before it.
constexpr int kRoundsPerChild = 100000;

// A child writes round after round from base on until it is killed, up to longest microseconds
// after its first whole round (unless early).
bool KillWhileWriting(const std::function<void(int)>& writeRound, int base, bool early, int longest,
                      std::mt19937& random) {
  return kwin::testing::KillWhileWriting(writeRound, base, kRoundsPerChild, early, longest, random);
}

// The orders' rounds in the day's order times, order 1 first; 0 for an order without one. Written
// in turn, a first run of them holds the round being written at the kill, the rest the round
// before it or an earlier child's; none goes back behind what was seen before (seen, updated).
std::vector<int> CheckOrderTimes(int orders, std::vector<int>& seen, const std::string& where) {
  std::vector<int> rounds;
  seen.resize(static_cast<size_t>(orders), 0);
  for (int order = 1; order <= orders; ++order) {
    char time[9];
    ReadOrderTime(std::to_string(order).c_str(), time);
    int round = 0;
    if (time[0]) {
      EXPECT_EQ(std::sscanf(time, "%8d", &round), 1) << where << " order " << order;
    }
    if (!rounds.empty()) {
      const int previous = rounds.back();
      EXPECT_LE(round, previous) << where << " order " << order;
      if (round != previous && round / kRoundsPerChild == previous / kRoundsPerChild) {
        EXPECT_EQ(previous - round, 1) << where << " order " << order << ": a round lost";
      }
    }
    EXPECT_GE(round, seen[order - 1]) << where << " order " << order << ": went back";
    seen[order - 1] = round;
    rounds.push_back(round);
  }
  return rounds;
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
  std::vector<int> seen;
  for (int attempt = 0; attempt < 40; ++attempt) {
    const bool early = attempt % 4 == 0;
    const int base = (attempt + 1) * kRoundsPerChild;
    ASSERT_TRUE(KillWhileWriting(
        [&](int round) {
          for (int order = 1; order <= kOrders; ++order)
            WriteOrderTime(std::to_string(order).c_str(), TimeOf(round).c_str());
          const std::string day = "202612" + std::to_string(10 + round % 3);
          std::ofstream(Posix(InvestorRel("statement.txt")), std::ios::binary | std::ios::trunc) << Statement(round);
          if (!PackStatementFile(statement.c_str(), StatementCachePath(UserPath, "880001", day.c_str()).c_str()))
            _exit(2);
        },
        base, early, 20000, random))
        << attempt;

    // After the child's first whole round every order has one of its rounds.
    const std::vector<int> rounds = CheckOrderTimes(kOrders, seen, std::to_string(attempt));
    if (!early) {
      for (int order = 1; order <= kOrders; ++order) {
        EXPECT_GE(rounds[order - 1], base) << attempt << " order " << order;
      }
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


// The dispatcher's own path: order updates of four orders (kind 21) and an opening fill that
// brings its automatic stop (kind 22), round after round, as the library posts them.
class ResultDispatchKillTest : public tradepanel_testing::PanelTest {
 protected:
  static constexpr int kUpdated = 4;
  static constexpr uint32_t kStopTicks = 5;
  void SetUp() override {
    PanelTest::SetUp();
    g_TradeApi.GetTraderDllVersion = tradepanel_testing::FakeLibrary::Version;
    g_TradeApi.TraderDllFree = tradepanel_testing::FakeLibrary::Free;
    CContractInfo row = CopperRow();
    row.autoStopLoss[0] = kStopTicks;
    GetContractTable().Assign({row});
    CurrentUserRights.features[0] = 4;  // the stop right
    GetTradeLists().positions.Add(tradepanel_testing::Position('2', 0, 1));
  }
  void TearDown() override {
    CurrentUserRights.features[0] = 0;
    PanelTest::TearDown();
  }
  // Round k: each order's update carries k as its insert time; the fill opens one lot at price
  // k, so its stop stands at k - kStopTicks.
  void Round(int k) {
    for (int order = 1; order <= kUpdated; ++order) {
      orvo::TradeApiOrder o{};
      std::snprintf(o.code, sizeof o.code, "cu2602");
      std::snprintf(o.orderNo, sizeof o.orderNo, "%d", order);
      std::snprintf(o.insertTime, sizeof o.insertTime, "%s", TimeOf(k).c_str());
      o.direction = '0', o.offsetFlag = '0', o.hedgeFlag = '1';
      o.status = '3', o.submitStatus = '3', o.priceType = '2';
      o.price = 3500, o.volume = 2;
      OnTradeEvent(orvo::TRD_RTN_ORDER, lib.Block(&o, sizeof o));
    }
    orvo::TradeApiTradeBlock t{};
    std::snprintf(t.trade.code, sizeof t.trade.code, "cu2602");
    std::snprintf(t.trade.orderNo, sizeof t.trade.orderNo, "9");
    t.trade.direction = '0', t.trade.offsetFlag = '0', t.trade.hedgeFlag = '1';
    t.trade.price = k, t.trade.volume = 1;
    OnTradeEvent(orvo::TRD_RTN_TRADE, lib.Block(&t, sizeof t));
    // The child's blocks are its own: they go with it.
    lib.blocks.clear();
    lib.frees.clear();
  }
  tradepanel_testing::FakeLibrary lib;
};

TEST_F(ResultDispatchKillTest, AKillWhileResultsAreHandledLeavesTheOrderTimesAndTheStopsWholeAndInStep) {
  const char* soak = std::getenv("KORLAN_DISPATCH_KILLS");
  const int attempts = soak ? std::atoi(soak) : 40;
  std::mt19937 random(1092);
  std::vector<int> seen;
  int lastStop = 0;
  for (int attempt = 0; attempt < attempts; ++attempt) {
    const bool early = attempt % 4 == 0;
    const int base = (attempt + 1) * kRoundsPerChild;
    ASSERT_TRUE(KillWhileWriting([this](int k) { Round(k); }, base, early, 20000, random)) << attempt;
    const std::string where = std::to_string(attempt);
    const std::vector<int> times = CheckOrderTimes(kUpdated, seen, where);

    // The child's fills from its first round on, each with its one-lot stop, none lost, none twice,
    // none of another child.
    const std::string file = tree.ReadFile(InvestorRel("stoporder/cu260221.sto"));
    if (file.empty() && lastStop == 0) {
      EXPECT_TRUE(early) << where;
      continue;
    }
    ASSERT_GE(file.size(), 8u + sizeof(StopFileRecord)) << where;
    ASSERT_EQ((file.size() - 8) % sizeof(StopFileRecord), 0u) << where << ": " << file.size() << " bytes";
    ASSERT_EQ(file.compare(0, 8, std::string("qxstop2", 8)), 0) << where;
    std::set<int> rounds;
    for (size_t at = 8; at < file.size(); at += sizeof(StopFileRecord)) {
      StopFileRecord r;
      std::memcpy(&r, file.data() + at, sizeof r);
      EXPECT_EQ(Val(r.Volume), 1) << where;
      const int k = static_cast<int>(Val(r.StopPrice)) + static_cast<int>(kStopTicks);
      EXPECT_TRUE(rounds.insert(k).second) << where << ": round " << k << " twice";
    }
    const int first = *rounds.begin(), last = *rounds.rbegin();
    EXPECT_EQ(first % kRoundsPerChild, 0) << where << ": the child's first fill lost";
    EXPECT_EQ(last - first + 1, static_cast<int>(rounds.size())) << where << ": a fill lost";
    EXPECT_GE(last, lastStop) << where << ": went back";
    lastStop = last;
    if (!early) {
      EXPECT_EQ(first, base) << where;
    }
    // Each round writes its order times before its fill's stop: the times are at the stop's round
    // or the one after it, or at a later child's first round killed before its fill.
    for (int order = 1; order <= kUpdated; ++order) {
      const int t = times[order - 1];
      if (t / kRoundsPerChild == last / kRoundsPerChild) {
        EXPECT_TRUE(t == last || t == last + 1) << where << " order " << order << ": " << t << " vs stop " << last;
      } else {
        EXPECT_TRUE(t > last && t % kRoundsPerChild == 0) << where << " order " << order << ": " << t << " vs stop " << last;
      }
    }
  }
  EXPECT_GT(lastStop, 0) << "no fill was ever handled";
}

}  // namespace
