// A process killed while it saves the stop lists leaves every file whole: each holds the stops
// of its holding at their last or previous state.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <random>

#include "client/trade/stop_orders.h"
#include "client/trade/trade_test_support.h"

namespace {

const char* const kCodes[] = {"cu2602", "ag2606", "rb2605"};

class StopFilesKillTest : public trade_testing::TradeStateTest {
 protected:
  void SetUp() override {
    TradeStateTest::SetUp();
    stop_orders_testing::ResetNotices();
    GetTradeLists().positions.Clear();
    for (const char* code : kCodes) {
      InvestorPosition_Lite p = {};
      std::snprintf(p.code, sizeof p.code, "%s", code);
      p.direction = '2';
      p.hedgeFlag = '1';
      p.volume = 3;
      p.stk = STKPTR(255, 255, 0xFFFF);
      EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
      positions.SetSize(positions.GetCount() + 1);
      positions.GetData()[positions.GetCount() - 1] = p;
    }
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(AddPositionStop(At(i), 1, 1000, 0, 0, 0, 0));
      ASSERT_TRUE(AddPositionStop(At(i), 2, 2000, 0, 0, 0, 0));
    }
    SetState(0);
    ASSERT_FALSE(SaveStopOrders(nullptr, false));
  }
  void TearDown() override {
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    TradeStateTest::TearDown();
  }
  InvestorPosition_Lite* At(int i) { return &GetTradeLists().positions.GetData()[i]; }
  // State k: the first entry's stop at 1000 + k, the second's at 2000 + k.
  void SetState(int k) {
    for (int i = 0; i < 3; ++i) {
      StopOrder* e = At(i)->stops->First;
      e->StopPrice = 1000 + k;
      e->Next->StopPrice = 2000 + k;
    }
  }
};

TEST_F(StopFilesKillTest, EveryFileHoldsItsStopsAtTheirLastOrPreviousState) {
  const char* soak = std::getenv("KORLAN_STOP_KILL_ROUNDS");
  const int rounds = soak ? std::atoi(soak) : 200;
  std::mt19937 random(31);
  int lastSeen = 0;
  for (int round = 0; round < rounds; ++round) {
    // Every file at the state last seen, then a child saves the states after it.
    SetState(lastSeen);
    ASSERT_FALSE(SaveStopOrders(nullptr, false));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Saves state after state, as the monitor does on every quote, until it is killed.
      for (int k = lastSeen + 1; k < lastSeen + 100000; ++k) {
        SetState(k);
        SaveStopOrders(nullptr, false);
      }
      _exit(0);
    }
    usleep(std::uniform_int_distribution<int>(0, 8000)(random));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);

    int states[3];
    for (int i = 0; i < 3; ++i) {
      const std::string file = tree.ReadFile(InvestorRel(std::string("stoporder/") + kCodes[i] + "21.sto"));
      ASSERT_EQ(file.size(), 8u + 2 * 56) << "round " << round << ", " << kCodes[i];
      ASSERT_EQ(file.compare(0, 8, std::string("qxstop2", 8)), 0);
      StopFileRecord r[2];
      std::memcpy(r, file.data() + 8, sizeof r);
      const int k = static_cast<int>(r[0].StopPrice) - 1000;
      EXPECT_EQ(r[0].Volume, 1);
      EXPECT_EQ(r[1].Volume, 2);
      EXPECT_EQ(static_cast<int>(r[1].StopPrice) - 2000, k) << "one file, one state";
      states[i] = k;
    }
    // The files are written in position order: a first run of them holds the state being saved
    // at the kill, the rest the state before it.
    EXPECT_GE(states[2], lastSeen) << "round " << round;
    EXPECT_TRUE(states[0] >= states[1] && states[1] >= states[2] && states[0] - states[2] <= 1)
        << "round " << round << ": " << states[0] << " " << states[1] << " " << states[2];
    lastSeen = states[0];
  }
  EXPECT_GT(lastSeen, 0) << "the child never got to save";
  // And the load takes them as they are.
  ASSERT_FALSE(LoadStopOrders(20261215, true));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(At(i)->stops->Count(), 2);
}

}  // namespace
