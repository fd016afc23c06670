// A process killed while it saves the stop lists leaves every file whole: each holds the stops
// of its holding at their last or previous state, and the real loaders take them back without a
// file set aside or a scratch file left. The same for the condition orders, their trigger history
// and the open-trigger orders, and a fired order is always in its history, and in DEALLIST.SET
// as sending until its order was answered. Some kills fall before the first save.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "client/trade/condition_orders.h"
#include "client/trade/open_trigger_orders.h"
#include "client/trade/order_engine_test_support.h"
#include "client/trade/order_tasks.h"
#include "client/trade/stop_orders.h"
#include "client/trade/trade_test_support.h"
#include "platform/testing/kill_loop.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

const char* const kCodes[] = {"cu2602", "ag2606", "rb2605"};

// A child saves state after state from first on until it is killed, at a random moment after it
// started; with early, the moment may fall before its first save has ended. False when the child
// could not be made, waited for or ended by itself.
bool KillWhileSaving(const std::function<void(int)>& saveState, int first, std::mt19937& random,
                     bool early = false) {
  return kwin::testing::KillWhileWriting(saveState, first, 100000, early, 8000, random);
}

// Names of the folder (POSIX) whose name ends with tail.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& tail) {
  std::vector<std::string> names;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0)
        names.push_back(name);
    }
    closedir(d);
  }
  return names;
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
  // State k: the one-lot entry's stop at 1000 + k, the two-lot entry's at 2000 + k; saved in
  // that order (a load sorts them the other way round).
  void SetState(int k) {
    for (int i = 0; i < 3; ++i) {
      StopOrderPointer* list = At(i)->stops;
      if (list->First->Volume != 1) {
        StopOrder* two = list->First;
        list->First = two->Next;
        two->Next = list->First->Next;
        list->First->Next = two;
      }
      list->First->StopPrice = 1000 + k;
      list->First->Next->StopPrice = 2000 + k;
    }
  }
};

TEST_F(StopFilesKillTest, EveryFileHoldsItsStopsAtTheirLastOrPreviousState) {
  const char* soak = std::getenv("KORLAN_STOP_KILL_ROUNDS");
  const int rounds = soak ? std::atoi(soak) : 200;
  std::mt19937 random(31);
  const std::string folder = tree.Path(InvestorRel("stoporder"));
  int lastSeen = 0;
  for (int round = 0; round < rounds; ++round) {
    // Every file at the state last seen, then a child saves the states after it.
    SetState(lastSeen);
    ASSERT_FALSE(SaveStopOrders(nullptr, false));
    // Saves state after state, as the monitor does on every quote.
    ASSERT_TRUE(KillWhileSaving([this](int k) { SetState(k), SaveStopOrders(nullptr, false); }, lastSeen + 1, random,
                                round % 4 == 0));

    int states[3];
    for (int i = 0; i < 3; ++i) {
      const std::string file = tree.ReadFile(InvestorRel(std::string("stoporder/") + kCodes[i] + "21.sto"));
      ASSERT_EQ(file.size(), 8u + 2 * 56) << "round " << round << ", " << kCodes[i];
      ASSERT_EQ(file.compare(0, 8, std::string("qxstop2", 8)), 0);
      StopFileRecord r[2];
      std::memcpy(r, file.data() + 8, sizeof r);
      const int k = static_cast<int>(r[0].StopPrice) - 1000;
      EXPECT_EQ(Val(r[0].Volume), 1);
      EXPECT_EQ(Val(r[1].Volume), 2);
      EXPECT_EQ(static_cast<int>(r[1].StopPrice) - 2000, k) << "one file, one state";
      states[i] = k;
    }
    // The files are written in position order: a first run of them holds the state being saved
    // at the kill, the rest the state before it.
    EXPECT_GE(states[2], lastSeen) << "round " << round;
    EXPECT_TRUE(states[0] >= states[1] && states[1] >= states[2] && states[0] - states[2] <= 1)
        << "round " << round << ": " << states[0] << " " << states[1] << " " << states[2];
    lastSeen = states[0];

    // The real loader takes every file back whole and leaves no scratch file of the dead child.
    ASSERT_FALSE(LoadStopOrders(20261215, true));
    for (int i = 0; i < 3; ++i) {
      ASSERT_NE(At(i)->stops, nullptr) << "round " << round;
      EXPECT_EQ(At(i)->stops->Count(), 2) << "round " << round;
      EXPECT_EQ(At(i)->stops->First->Next->StopPrice, 1000 + states[i]) << "round " << round;
    }
    EXPECT_TRUE(FilesEndingWith(folder, ".bad").empty()) << "round " << round;
    EXPECT_TRUE(FilesEndingWith(folder, ".tmp").empty()) << "round " << round;
    EXPECT_TRUE(boxes.Boxes().empty()) << "round " << round;
  }
  EXPECT_GT(lastSeen, 0) << "the child never got to save";
}

// State k: DEALLIST.SET holds two waiting orders of volume k and a third one that fires, through
// the real fire and send paths, answered by the recording trade library; Dealed.dat gains the
// third as it fires; Pending.dat holds two local orders of volume k.
class AutomaticOrderFilesKillTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
    SetQuote(engine_testing::kCu, 3000, 2999.5, 3000.5, false);
  }
  void TearDown() override {
    GetConditionOrders().Clear();
    GetHeldConditionOrders().clear();
    EngineTest::TearDown();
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
    o.stk = FindContractInfo("cu2602")->stk;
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
      std::snprintf(o.exchange, sizeof o.exchange, "%s", "SHFE");
      std::snprintf(o.code, sizeof o.code, "%s", "cu2602");
      std::snprintf(o.orderNo, sizeof o.orderNo, "%d", 10000001 + i);
      o.status = 'p';
      o.submitStatus = '0';
      o.direction = '0';
      o.offsetFlag = '0';
      o.priceType = '2';
      o.price = 3000;
      o.volume = k;
      orders.Add(o);
    }
  }
  // The records of a file; false when it is not whole.
  bool Records(const char* name, const char* magic, size_t size, std::vector<std::string>* records) {
    const std::string file = tree.ReadFile(InvestorRel(name));
    if (file.size() < 6 || file.compare(0, 6, magic) != 0 || (file.size() - 6) % size != 0) return false;
    records->clear();
    for (size_t at = 6; at < file.size(); at += size) records->push_back(file.substr(at, size));
    return true;
  }
  template <typename T>
  static T As(const std::string& record) {
    T r;
    std::memcpy(static_cast<void*>(&r), record.data(), sizeof r);
    return r;
  }
};

TEST_F(AutomaticOrderFilesKillTest, EveryFileIsWholeAndAFiredOrderIsAlwaysInOneOfItsFiles) {
  const char* soak = std::getenv("KORLAN_STOP_KILL_ROUNDS");
  const int rounds = soak ? std::atoi(soak) : 200;
  std::mt19937 random(32);
  const std::string folder = tree.Path(InvestorRel(""));
  int lastSeen = 1;  // volumes of 0 are no orders
  for (int round = 0; round < rounds; ++round) {
    SetState(lastSeen, false);
    SaveConditionOrders();
    SaveOpenTriggerOrders();
    const auto saveState = [](int k) {
      SetState(k, true);
      SaveConditionOrders();
      FireConditionOrder(2, FindContractInfo("cu2602"));
      SaveOpenTriggerOrders();
      GetOrderTaskRunner().StartOrderTasks();
    };
    ASSERT_TRUE(KillWhileSaving(saveState, lastSeen + 1, random, round % 4 == 0));

    std::vector<std::string> waiting, history, pending;
    ASSERT_TRUE(Records("DEALLIST.SET", "QXDL30", 128, &waiting)) << "round " << round;
    ASSERT_TRUE(waiting.size() == 2 || waiting.size() == 3) << "round " << round;
    const int k = As<ConditionOrder_Save_14>(waiting[0]).volume;
    for (const std::string& r : waiting) EXPECT_EQ(Val(As<ConditionOrder_Save_14>(r).volume), k) << "round " << round;
    ASSERT_GE(k, lastSeen);
    const bool sending = waiting.size() == 3 && (As<ConditionOrder_Save_14>(waiting[2]).stateFlags & kConditionSending);
    if (tree.Exists(InvestorRel("Dealed.dat"))) {
      ASSERT_TRUE(Records("Dealed.dat", "QXDD13", 128, &history)) << "round " << round;
    }
    for (size_t i = 1; i < history.size(); ++i)
      EXPECT_LT(Val(As<ConditionOrder_Save_14>(history[i - 1]).volume), Val(As<ConditionOrder_Save_14>(history[i]).volume))
          << "round " << round;
    // Sending, or gone from DEALLIST.SET, means already in the history.
    if (k > lastSeen && (waiting.size() == 2 || sending)) {
      ASSERT_FALSE(history.empty()) << "round " << round;
      EXPECT_EQ(Val(As<ConditionOrder_Save_14>(history.back()).volume), k) << "round " << round;
    }
    ASSERT_TRUE(Records("Pending.dat", "QXPO03", sizeof(CKorlanOrderField), &pending)) << "round " << round;
    ASSERT_EQ(pending.size(), 2u) << "round " << round;
    const int p0 = As<CKorlanOrderField>(pending[0]).volume;
    EXPECT_EQ(Val(As<CKorlanOrderField>(pending[1]).volume), p0) << "round " << round;
    EXPECT_TRUE(p0 == k || (k > lastSeen && p0 == k - 1)) << "round " << round;

    // The real loaders take the files back whole; an order caught sending is shown, paused.
    boxes.Clear();
    LoadConditionOrders(20261215);
    GetTradeLists().orders.Clear();
    LoadOpenTriggerOrders();
    EXPECT_EQ(GetConditionOrders().GetCount(), static_cast<int>(waiting.size())) << "round " << round;
    if (sending) {
      EXPECT_EQ(GetConditionOrders().GetData()[2].stateFlags & (kConditionSending | kConditionPaused),
                kConditionPaused)
          << "round " << round;
    }
    EXPECT_EQ(boxes.Boxes().size(), sending ? 1u : 0u) << "round " << round;
    EXPECT_EQ(GetTradeLists().orders.GetCount(), 2) << "round " << round;
    EXPECT_TRUE(FilesEndingWith(folder, ".bad").empty()) << "round " << round;
    EXPECT_TRUE(FilesEndingWith(folder, ".tmp").empty()) << "round " << round;
    lastSeen = k;
  }
  EXPECT_GT(lastSeen, 1) << "the child never got to save";
}

// A child arms a stop, saves it and fires it through the real monitor and runner, state after
// state; killed anywhere, the stop file is whole, and the real loader takes a stop caught on its
// way out as failed, told to the user, never to be fired again.
class StopFireKillTest : public engine_testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GetTradingParams().StopTrigger = 1;
    GetTradingParams().StopTriggerMethodL = 0;
    GetTradingParams().TimeOutS = 0;
    AddPosition("cu2602", engine_testing::kCu, '2', 5);
  }
};

TEST_F(StopFireKillTest, AStopCaughtOnItsWayOutLoadsFailed) {
  const char* soak = std::getenv("KORLAN_STOP_KILL_ROUNDS");
  const int rounds = soak ? std::atoi(soak) : 200;
  std::mt19937 random(33);
  const std::string folder = tree.Path(InvestorRel("stoporder"));
  const auto fireState = [this](int k) {
    ReleaseAllStops();
    SetQuote(engine_testing::kCu, 101, 101, 101.5);
    AddPositionStop(Position(0), 1 + k % 5, 100, 0, 0, 0, 0);
    SaveStopOrders(Position(0), false);
    Quote(engine_testing::kCu, 99.5, 99.5, 100);
  };
  ASSERT_FALSE(SaveStopOrders(Position(0), false));
  for (int round = 0; round < rounds; ++round) {
    ASSERT_TRUE(KillWhileSaving(fireState, 1 + round * 1000, random, round % 4 == 0));
    const std::string file = tree.ReadFile(InvestorRel("stoporder/cu260221.sto"));
    ASSERT_TRUE(file.size() == 8 || file.size() == 8 + 56) << "round " << round << ": " << file.size();
    uint32_t state = kStopArmed;
    if (file.size() > 8) {
      StopFileRecord r;
      std::memcpy(&r, file.data() + 8, sizeof r);
      ASSERT_LE(Val(r.FireState), static_cast<uint32_t>(kStopSending)) << "round " << round;
      state = r.FireState;
    }
    boxes.Clear();
    Calls();
    ASSERT_FALSE(LoadStopOrders(20261215, true));
    EXPECT_EQ(boxes.Boxes().size(), state == kStopSending ? 1u : 0u) << "round " << round;
    if (file.size() > 8) {
      ASSERT_NE(Position(0)->stops, nullptr) << "round " << round;
      EXPECT_EQ(Position(0)->stops->First->FireState, state == kStopSending ? kStopFailedUnknown : kStopArmed)
          << "round " << round;
    }
    // The next price at the stop sends again only a stop that was never on its way out.
    Quote(engine_testing::kCu, 99, 99, 99.5);
    EXPECT_EQ(Calls().size(), file.size() > 8 && state == kStopArmed ? 1u : 0u) << "round " << round;
    EXPECT_TRUE(FilesEndingWith(folder, ".bad").empty()) << "round " << round;
    EXPECT_TRUE(FilesEndingWith(folder, ".tmp").empty()) << "round " << round;
    ReleaseAllStops();
    ASSERT_FALSE(SaveStopOrders(Position(0), false));
  }
}

}  // namespace
