// A process killed while it saves the stop lists leaves every file whole: each holds the stops
// of its holding at their last or previous state. The same for the condition orders, their
// trigger history and the open-trigger orders, and no fired order is lost from both of its files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_test_support.h"

namespace {

const char* const kCodes[] = {"cu2602", "ag2606", "rb2605"};

// A child saves state after state from first on until it is killed, at a random moment once it
// has saved the first one (on a loaded machine a child may otherwise never get to run). False
// when the child could not be made or waited for.
bool KillWhileSaving(const std::function<void(int)>& saveState, int first, std::mt19937& random) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(ready[0]);
    for (int k = first; k < first + 100000; ++k) {
      saveState(k);
      if (k == first && write(ready[1], "s", 1) != 1) _exit(1);
    }
    _exit(0);
  }
  close(ready[1]);
  char c;
  const bool started = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (started) usleep(std::uniform_int_distribution<int>(0, 8000)(random));
  kill(child, SIGKILL);
  int status = 0;
  return waitpid(child, &status, 0) == child && started;
}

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
    // Saves state after state, as the monitor does on every quote.
    ASSERT_TRUE(KillWhileSaving([this](int k) { SetState(k), SaveStopOrders(nullptr, false); }, lastSeen + 1, random));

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

// State k: DEALLIST.SET holds two waiting orders of volume k and, until it fires, a third one;
// Dealed.dat gains the third one as it fires; Pending.dat holds two local orders of volume k.
class AutomaticOrderFilesKillTest : public trade_testing::TradeStateTest {
 protected:
  void SetUp() override {
    TradeStateTest::SetUp();
    ASSERT_TRUE(tree.MakeFolder(InvestorRel("")));
    GetContractTable().Assign({Row("cu2602")});
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
    GetTradeLists().orders.Clear();
  }
  void TearDown() override {
    GetConditionOrders().Clear();
    GetTradeLists().orders.Clear();
    GetOrderTaskRunner().Clear();
    TradeStateTest::TearDown();
  }
  static ConditionOrder Waiting(int k) {
    ConditionOrder o = {};
    std::snprintf(o.code, sizeof o.code, "%s", "cu2602");
    o.direction = '0';
    o.offsetFlag = '0';
    o.hedgeFlag = '1';
    o.triggerKind = kTriggerAtOpen;
    o.orderPriceKind = 1;
    o.volume = k;
    o.stk = STKPTR(255, 255, 0xFFFF);
    return o;
  }
  static void SetState(int k, bool withFired) {
    EArray<ConditionOrder>& waiting = GetConditionOrders();
    waiting.Clear();
    for (int i = 0; i < (withFired ? 3 : 2); ++i) waiting.Add(Waiting(k));
    EArray<CKorlanOrderField>& orders = GetTradeLists().orders;
    orders.Clear();
    for (int i = 0; i < 2; ++i) {
      CKorlanOrderField o = {};
      std::snprintf(o.code, sizeof o.code, "%s", "cu2602");
      std::snprintf(o.orderNo, sizeof o.orderNo, "%d", 10000001 + i);
      o.status = 'p';
      o.direction = '0';
      o.volume = k;
      orders.Add(o);
    }
  }
  // The volumes of a file's records; false when it is not whole.
  bool Volumes(const char* name, const char* magic, size_t size, size_t volumeAt, std::vector<int>* volumes) {
    const std::string file = tree.ReadFile(InvestorRel(name));
    if (file.size() < 6 || file.compare(0, 6, magic) != 0 || (file.size() - 6) % size != 0) return false;
    volumes->clear();
    for (size_t at = 6; at < file.size(); at += size) {
      int32_t v;
      std::memcpy(&v, file.data() + at + volumeAt, sizeof v);
      volumes->push_back(v);
    }
    return true;
  }
};

TEST_F(AutomaticOrderFilesKillTest, EveryFileIsWholeAndAFiredOrderIsAlwaysInOneOfItsFiles) {
  const char* soak = std::getenv("KORLAN_STOP_KILL_ROUNDS");
  const int rounds = soak ? std::atoi(soak) : 200;
  std::mt19937 random(32);
  int lastSeen = 0;
  for (int round = 0; round < rounds; ++round) {
    SetState(lastSeen, false);
    SaveConditionOrders();
    SaveOpenTriggerOrders();
    const auto saveState = [](int k) {
      SetState(k, true);
      SaveConditionOrders();
      FireConditionOrder(2, FindContractInfo("cu2602"));
      SaveOpenTriggerOrders();
      GetOrderTaskRunner().Clear();
    };
    ASSERT_TRUE(KillWhileSaving(saveState, lastSeen + 1, random));

    std::vector<int> waiting, history, pending;
    ASSERT_TRUE(Volumes("DEALLIST.SET", "QXDL30", 128, offsetof(ConditionOrder_Save_14, volume), &waiting))
        << "round " << round;
    ASSERT_TRUE(waiting.size() == 2 || waiting.size() == 3) << "round " << round;
    const int k = waiting[0];
    for (int v : waiting) EXPECT_EQ(v, k) << "round " << round << ": one file, one state";
    ASSERT_GE(k, lastSeen);
    if (tree.Exists(InvestorRel("Dealed.dat"))) {
      ASSERT_TRUE(Volumes("Dealed.dat", "QXDD13", 128, offsetof(ConditionOrder_Save_14, volume), &history))
          << "round " << round;
    }
    for (size_t i = 1; i < history.size(); ++i) EXPECT_LT(history[i - 1], history[i]) << "round " << round;
    // Gone from DEALLIST.SET means already in the history.
    if (k > lastSeen && waiting.size() == 2) {
      ASSERT_FALSE(history.empty()) << "round " << round;
      EXPECT_EQ(history.back(), k) << "round " << round;
    }
    ASSERT_TRUE(Volumes("Pending.dat", "QXPO03", sizeof(CKorlanOrderField), offsetof(CKorlanOrderField, volume),
                        &pending))
        << "round " << round;
    ASSERT_EQ(pending.size(), 2u) << "round " << round;
    EXPECT_EQ(pending[0], pending[1]) << "round " << round;
    EXPECT_TRUE(pending[0] == k || (k > lastSeen && pending[0] == k - 1)) << "round " << round;
    lastSeen = k;
  }
  EXPECT_GT(lastSeen, 0) << "the child never got to save";
}

}  // namespace
