/*
 * Sends fills through the trade path and checks what becomes of the position list, its rows in the
 * view, the shared stop list and the saved stop file. Each test builds its positions with
 * AddPosition, sets the contract's automatic distances or a stored order entry where it needs
 * them, and then calls Fill. The user right, the close-today switch and the contract row are
 * shared state, so tests set the values they depend on themselves.
 */
#include "client/trade/fill_handling.h"

#include <gtest/gtest.h>

#include "client/trade/order_engine_test_support.h"
#include "platform/testing/packed_value.h"

using kwin::testing::Val;

namespace {

using engine_testing::EngineTest;
using engine_testing::kCu;

class FillHandlingTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GetTradingParams().StopExpiredDefault = 0;
    SetQuote(kCu, 100, 100, 100.5);
  }
  // The tests rely on the first row of the contract table being cu2602.
  CContractInfo& Cu() { return GetContractTable()[0]; }
  // Sets only index 0, the distances for buys; a fill that opens a short position would not see
  // them.
  void AutoStops(uint32_t stop, uint32_t take, uint32_t trail) {
    Cu().autoStopLoss[0] = stop, Cu().autoTakeProfit[0] = take, Cu().autoTrailing[0] = trail;
  }
};

TEST_F(FillHandlingTest, AnOpeningFillAddsToItsPositionAndItsRow) {
  AddPosition("cu2602", kCu, '2', 3, 0, 90);
  // The upper-case code must still find the position. The average is (3 * 90 + 2 * 100) / 5 = 94,
  // and zero refills show that only the row was redrawn.
  Fill("CU2602", '0', '0', 2, 100);
  EXPECT_EQ(Position(0)->volume, 5);
  EXPECT_DOUBLE_EQ(Position(0)->openAvgPrice, 94);
  EXPECT_DOUBLE_EQ(Position(0)->holdAvgPrice, 94);
  EXPECT_EQ(Position(0)->fillTouched, 1);
  EXPECT_EQ(list.Cell(0, 2), "5");
  EXPECT_EQ(list.Cell(0, 4), "94");
  EXPECT_EQ(list.refills, 0);
}

TEST_F(FillHandlingTest, StopsForAnOpeningFill) {
  struct Case {
    const char* name;
    bool stopRight;
    const char* attached;  // scriptorder.ini value for order 100, or null
    uint32_t autoStop, autoTake, autoTrail;
    double stop, trail, take;  // the entry made; all 0 for none
  };
  const Case cases[] = {
      {"automatic distances", true, nullptr, 5, 10, 3, 99, 0.6, 102},
      {"take only", true, nullptr, 0, 10, 0, 0, 0, 102},
      {"no right, no automatic stops", false, nullptr, 5, 10, 3, 0, 0, 0},
      {"attached without the right", false, "98.000,1.000,105.000", 5, 10, 3, 98, 1, 105},
      {"attached trailing needs a stop", true, "0,1.000,105.000", 0, 0, 0, 0, 0, 105},
      {"two commas needed", true, "98.000,105.000", 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // The stops are released while the positions that refer to them still exist; clearing the list
    // comes after.
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    AddPosition("cu2602", kCu, '2', 1, 0, 100);
    // With this tick the distances 5, 10 and 3 are 1, 2 and 0.6 in price: stop 99 and take 102 for
    // a fill at 100.
    Cu().priceTick = 0.2;
    AutoStops(c.autoStop, c.autoTake, c.autoTrail);
    CurrentUserRights.features[0] = c.stopRight ? 4 : 0;
    // Written in every case, empty if need be, so that the entry of the case before cannot be
    // found again.
    ASSERT_TRUE(tree.WriteFile(InvestorRel("scriptorder.ini"),
                               c.attached ? std::string("[Order]\r\n100=") + c.attached + "\r\n" : ""));
    Fill("cu2602", '0', '0', 2, 100, "100");
    const StopOrder* e = Position(0)->stops ? Position(0)->stops->First : nullptr;
    // A case with neither stop nor take expects no entry at all, whatever its trail says.
    if (c.stop == 0 && c.take == 0) {
      EXPECT_EQ(e, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->Volume, 2) << c.name;
    EXPECT_NEAR(e->StopPrice, c.stop, 1e-9) << c.name;
    EXPECT_NEAR(e->TrailStep, c.trail, 1e-9) << c.name;
    EXPECT_NEAR(e->TakePrice, c.take, 1e-9) << c.name;
    EXPECT_EQ(e->Next, nullptr) << c.name;
    // Saved at once.
    EXPECT_EQ(tree.ReadFile(InvestorRel("stoporder/cu260221.sto")).size(), 8u + 56) << c.name;
  }
}

// Both fills carry order number 100, and the stored entry must still be there for the second one:
// 1 lot is covered first, then 1 + 2 = 3.
TEST_F(FillHandlingTest, EachFillOfAPartlyFilledOrderAddsItsLots) {
  AddPosition("cu2602", kCu, '2', 1, 0, 100);
  ASSERT_TRUE(tree.WriteFile(InvestorRel("scriptorder.ini"), "[Order]\r\n100=98.000,0.000,105.000\r\n"));
  Fill("cu2602", '0', '0', 1, 100, "100");
  EXPECT_EQ(Position(0)->stops->GetStopVolume(), 1);
  Fill("cu2602", '0', '0', 2, 100.5, "100");
  EXPECT_EQ(Position(0)->stops->GetStopVolume(), 3);
  EXPECT_EQ(Position(0)->stops->GetTakeVolume(), 3);
}

TEST_F(FillHandlingTest, AnOpeningFillWithoutItsPositionMakesOneThatSharesTheOtherPartsStops) {
  int renewals = 0;
  // The hook is a plain function pointer, so the lambda cannot capture and reaches the count
  // through a static.
  static int* counter;
  counter = &renewals;
  g_UpdateQuoteSubscription = [] { ++*counter; };
  engine_testing::g_closeToday = 1;
  InvestorPosition_Lite* history = AddPosition("cu2602", kCu, '2', 3, 1, 90);
  ASSERT_TRUE(AddPositionStop(history, 3, 95, 0, 0, 0, 0));
  CurrentUserRights.features[0] = 4;
  AutoStops(5, 0, 0);
  Fill("cu2602", '0', '0', 2, 100);
  ASSERT_EQ(GetTradeLists().positions.GetCount(), 2);
  // Today's part is looked up by positionDate, since the list is sorted after the new part is
  // added.
  const InvestorPosition_Lite* today = Position(0)->positionDate == 2 ? Position(0) : Position(1);
  EXPECT_EQ(today->volume, 2);
  EXPECT_EQ(today->direction, '2');
  EXPECT_EQ(Position(0)->stops, Position(1)->stops);
  EXPECT_EQ(today->stops->RefCount, 2);
  // The fill's own entry lies 5 ticks of 0.5 below 100, at 97.5, and stands in one list with the
  // history part's entry at 95.
  EXPECT_EQ(Entries(today->stops), "2:97.5/0 3:95/0");
  EXPECT_EQ(list.refills, 1);
  EXPECT_EQ(renewals, 1);
  // A closing fill without its position changes nothing.
  Fill("cu2602", '0', '1', 1, 100);
  EXPECT_EQ(GetTradeLists().positions.GetCount(), 2);
  // The counter points to a local of this test, so the hook must not outlive it.
  g_UpdateQuoteSubscription = nullptr;
}

TEST_F(FillHandlingTest, ClosingFillsReduceTheirPartAndKeepTheSharedStops) {
  engine_testing::g_closeToday = 1;
  AddPosition("cu2602", kCu, '2', 3, 1, 90);
  InvestorPosition_Lite* today = AddPosition("cu2602", kCu, '2', 2, 2, 100);
  ASSERT_TRUE(AddPositionStop(today, 5, 95, 0, 0, 0, 0));
  ASSERT_FALSE(SaveStopOrders(nullptr, false));
  // Close-today touches the today part only; it empties and goes, the history part keeps the
  // list (fitted to its 3 lots) and the holding's file still holds it.
  Fill("cu2602", '1', '3', 2, 101);
  ASSERT_EQ(GetTradeLists().positions.GetCount(), 1);
  EXPECT_EQ(Position(0)->positionDate, 1);
  EXPECT_EQ(Position(0)->volume, 3);
  ASSERT_NE(Position(0)->stops, nullptr);
  EXPECT_EQ(Position(0)->stops->RefCount, 1);
  EXPECT_EQ(Entries(Position(0)->stops), "3:95/0");
  const std::string file = tree.ReadFile(InvestorRel("stoporder/cu260221.sto"));
  ASSERT_EQ(file.size(), 8u + 56);
  StopFileRecord r;
  // The record follows the file's 8-byte head and is copied out, because inside the string it need
  // not be aligned.
  std::memcpy(&r, file.data() + 8, sizeof r);
  EXPECT_EQ(Val(r.Volume), 3);
  // A close of part of the history part marks its prices stale.
  Fill("cu2602", '1', '1', 1, 101);
  // Two lots remain from before today; the averages are only marked stale, while the shared stop
  // entry shrinks from 3 lots to 2.
  EXPECT_EQ(Position(0)->volume, 2);
  EXPECT_EQ(Position(0)->pricesStale, 1);
  EXPECT_EQ(Entries(Position(0)->stops), "2:95/0");
}

TEST_F(FillHandlingTest, TodaysHeldLotsPriceAWholePositionAfterAClose) {
  // Held before today: 2 lots at 90 (second averages); today's opens 1 at 100, 1 at 104.
  AddPosition("cu2602", kCu, '2', 2, 0, 90);
  Fill("cu2602", '0', '0', 1, 100);
  Fill("cu2602", '0', '0', 1, 104);
  Fill("cu2602", '1', '1', 1, 105);  // closes an older lot first: today's two are held
  EXPECT_EQ(Position(0)->volume, 3);
  // Today's 2 lots do not exceed the 3 held, so none are skipped: they average 102 and the one
  // older lot keeps 90, which makes 98.
  EXPECT_DOUBLE_EQ(Position(0)->openAvgPrice, (1 * 90 + 2 * 102) / 3.0);
  EXPECT_EQ(Position(0)->pricesStale, 1);
}

TEST_F(FillHandlingTest, AClosedTodaysPartKeepsItsNewestOpensAsThePositionResultsWould) {
  // Today's opens 4 at 100 and 3 at 110; a close-today of 5 leaves the 2 newest lots at 110.
  engine_testing::g_closeToday = 1;
  Fill("cu2602", '0', '0', 4, 100);
  Fill("cu2602", '0', '0', 3, 110);
  ASSERT_EQ(Position(0)->positionDate, 2);
  // The 5 lots use up the 4 at 100 and one of the 3 at 110.
  Fill("cu2602", '1', '3', 5, 111);
  EXPECT_EQ(Position(0)->volume, 2);
  EXPECT_DOUBLE_EQ(Position(0)->openAvgPrice, 110);
  int lots = 0;
  double average = 0;
  // Asked directly in mode 1 with the code in capitals, the sum must give the average that the
  // fill stored.
  SumPositionTrades("CU2602", '2', '1', 1, 2, &lots, &average);
  EXPECT_EQ(lots, 2);
  EXPECT_DOUBLE_EQ(average, Position(0)->openAvgPrice);
}

}  // namespace

TEST_F(FillHandlingTest, AFillBeforeItsOrdersUpdateNeverShowsNegativeAvailableLots) {
  AddPosition("cu2602", kCu, '2', 3, 1, 90);
  // The working close still holds all three lots when its first fill of two arrives.
  Position(0)->frozenVolume = 3;
  // One lot held less three still frozen would be -2; the row must show 0.
  Fill("cu2602", '1', '1', 2, 101);
  ASSERT_EQ(Position(0)->volume, 1);
  EXPECT_EQ(list.Cell(0, 3), "0");
}
