/*
 * Drives StopOrderDialogState and EditPositionStops without a form: the tests call the editor
 * exits, Save and OnPositionChanged directly and read the outcome from row texts, posted warning
 * codes and the stops stored on positions. Each test puts a position into the shared lists, opens
 * the state on it, and several then change quotes, volumes or the lists underneath. The last price
 * starts at 100 on a half-point tick, so typing 100 checks the boundary itself. Stored entries are
 * compared as volume:stop/take text.
 */
#include "client/trade/stop_order_dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "client/trade/order_engine_test_support.h"
#include "client/trade/trade_api_slots.h"
#include "platform/win32/messagebox.h"

namespace {

using engine_testing::EngineTest;
using engine_testing::kCu;

// cu2602: tick 0.5, one decimal; the dialog opens on a long holding.
class StopDialogTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    GetTradingParams().StopExpiredDefault = 0;
    GetTradingParams().StopTrigger = 1;
    GetTradingParams().StopTriggerP = 1;
    GetTradingParams().StopTriggerMethodL = 0;
    GetTradingParams().StopTriggerMethodP = 0;
    GetTradingParams().TimeOutS = 0;
    SetQuote(kCu, 100, 100, 100.5, false);
  }
  // The state goes before the base fixture: its destructor clears OpenStopDialog and drops an
  // unsaved copy, which should happen while the engine still stands.
  void TearDown() override {
    dialog.reset();
    EngineTest::TearDown();
  }
  StopOrderDialogState& Open(InvestorPosition_Lite* p) {
    dialog = std::make_unique<StopOrderDialogState>(p);
    return *dialog;
  }
  std::string Volumes() {
    std::string s;
    for (int r = 0; r < dialog->RowCount(); ++r) s += (s.empty() ? "" : " ") + dialog->RowTexts(r)[1];
    return s;
  }
  std::unique_ptr<StopOrderDialogState> dialog;
};

TEST_F(StopDialogTest, BlankRowsFollowTheQuantityMode) {
  auto& d = Open(AddPosition("cu2602", kCu, '2', 5));
  EXPECT_EQ(Volumes(), "5");
  d.SetMode(StopOrderDialogState::Mode::OneLot);
  EXPECT_EQ(Volumes(), "1 1 1 1 1");
  d.SetMode(StopOrderDialogState::Mode::Auto);
  EXPECT_EQ(Volumes(), "5");
  EXPECT_EQ(d.editList()->GetActiveVolume(), 0);
  d.EditValidity(0, 1);
  EXPECT_EQ(d.RowTexts(0)[5], "当日");
  EXPECT_EQ(d.editList()->First->ValidDate, static_cast<uint32_t>(GetTradeDateNumber()));
  EXPECT_NE(GetTradeDateNumber(), 0);
}

// The blank row was made for 3 lots and the holding now has 2; left alone, it would offer a stop
// for more than is held.
TEST_F(StopDialogTest, ABlankRowOverTheHoldingIsMadeAgainOnAFill) {
  Open(AddPosition("cu2602", kCu, '2', 3));
  Position(0)->volume = 2;
  EXPECT_TRUE(OpenStopDialog->OnPositionChanged(Position(0), nullptr));
  EXPECT_EQ(Volumes(), "2");
}

TEST_F(StopDialogTest, DefaultVolumeBelowOneLotStillRefills) {
  InvestorPosition_Lite* p = AddPosition("cu2602", kCu, '2', 2);
  ASSERT_TRUE(AddPositionStop(p, 3, 99, 0, 0, 0, 0));  // more than held: the default comes out below 1
  auto& d = Open(p);
  // The entry covers 3 of the 5 lots, leaving 2 for blank rows. Steps of a default below one could
  // not use them up, so a one-lot minimum gives the rows 1 and 1.
  p->volume = 5;
  d.SetMode(StopOrderDialogState::Mode::DefaultVolume);
  EXPECT_EQ(Volumes(), "3 1 1");
}

TEST_F(StopDialogTest, EditorsRefuseStopsOnTheWrongSideOfTheLastPrice) {
  // column holds the Column enum's numbers: 2 stop, 3 trail, 4 take. An accepted price comes back
  // with one decimal, so 101 shows as 101.0, and warning 0 means none is expected.
  struct Case {
    const char* what;
    char direction;
    int column;
    const char* typed;
    const char* cell;
    int warning;
  };
  const Case cases[] = {
      {"long stop at last", '2', 2, "100", "", 1},
      {"long stop below", '2', 2, "99.5", "99.5", 0},
      {"long take at last", '2', 4, "100", "", 3},
      {"long take above", '2', 4, "101", "101.0", 0},
      {"short stop at last", '3', 2, "100", "", 2},
      {"short stop above", '3', 2, "100.5", "100.5", 0},
      {"short take at last", '3', 4, "100", "", 4},
      {"trail without a stop shows empty", '2', 3, "1", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GetTradeLists().positions.Clear();
    auto& d = Open(AddPosition("cu2602", kCu, c.direction, 2));
    if (c.column == 2) d.EditStop(0, c.typed);
    if (c.column == 3) d.EditTrail(0, c.typed);
    if (c.column == 4) d.EditTake(0, c.typed);
    EXPECT_EQ(d.RowTexts(0)[c.column], c.cell);
    auto warnings = d.TakePostedWarnings();
    EXPECT_EQ(warnings, c.warning ? std::vector<int>{c.warning} : std::vector<int>{});
  }
  // With no last price a trailing distance is refused with code 5, while a fixed stop is taken
  // unchecked: at a last price of 100, 150 would be refused for a long.
  SetQuote(kCu, 0, 0, 0, false);
  auto& d = Open(AddPosition("cu2602", kCu, '2', 2));
  d.EditTrail(0, "1");
  EXPECT_EQ(d.TakePostedWarnings(), std::vector<int>{5});
  d.EditStop(0, "150");  // nothing to check against
  EXPECT_EQ(d.RowTexts(0)[2], "150.0");
}

TEST_F(StopDialogTest, SaveChecksAgainstTheLastPriceAtThatMoment) {
  struct Case {
    const char* what;
    const char* stop;
    const char* take;
    double lastAtSave;
    bool saved;
    std::string stored;
  };
  const Case cases[] = {
      {"still below", "99", "102", 100, true, "2:99/102"},
      {"price fell to the stop", "99", "", 99, false, ""},
      {"price rose to the take", "", "101", 101, false, ""},
      {"blank rows are not stored", "", "", 100, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    SetQuote(kCu, 100, 100, 100.5, false);
    auto& d = Open(AddPosition("cu2602", kCu, '2', 2));
    d.EditStop(0, c.stop);
    d.EditTake(0, c.take);
    // The prices passed the editors at 100; moving the quote makes Save judge them again. A long's
    // stop of 99 fails once the last price is 99, since equal counts as reached.
    SetQuote(kCu, c.lastAtSave, c.lastAtSave, c.lastAtSave, false);
    kwin::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(d.Save(), c.saved);
    EXPECT_EQ(boxes.Boxes().size(), c.saved ? 0u : 1u);
    if (c.saved) {
      EXPECT_EQ(Entries(Position(0)->stops), c.stored);
    }
  }
}

TEST_F(StopDialogTest, PriceStepsStartAtTheLastPrice) {
  auto& d = Open(AddPosition("cu2602", kCu, '2', 1));
  // An empty editor counts as 0, and either direction first lands on the last price itself; the
  // next step moves by a tick.
  EXPECT_DOUBLE_EQ(d.StepPrice(0, true, false), 100);
  EXPECT_DOUBLE_EQ(d.StepPrice(0, false, false), 100);
  EXPECT_DOUBLE_EQ(d.StepPrice(100, true, false), 100.5);
  EXPECT_DOUBLE_EQ(d.StepPrice(100.2, false, false), 99.5);  // back onto the tick grid
  // A trailing value is a distance, so it starts from zero and one step up gives a single tick.
  EXPECT_DOUBLE_EQ(d.StepPrice(0, true, true), 0.5);
}

// The list is rebuilt while the dialog is open (new records, other order): saving still lands on
// the holding it was opened for, and a stop fired meanwhile on another holding stays its own.
TEST_F(StopDialogTest, SaveFindsItsHoldingAfterTheListsChanged) {
  AddPosition("cu2602", kCu, '3', 1);
  ASSERT_TRUE(AddPositionStop(Position(0), 1, 0, 0, 99.5, 0, 0));
  auto& d = Open(AddPosition("cu2602", kCu, '2', 2));
  d.EditStop(0, "98");
  Quote(kCu, 99.5, 99.5, 100);  // fires the short's take only
  EXPECT_EQ(Calls(), std::vector<std::string>{"OrderInsert|cu2602|SHFE|100.000|1|011|2"});
  EXPECT_EQ(d.RowTexts(0)[2], "98.0");

  StopOrderPointer* shortStops = Position(0)->stops;
  // Taken by value before Clear removes the records; the copies carry the stops pointers over to
  // the rebuilt list.
  InvestorPosition_Lite longOne = *Position(1), shortOne = *Position(0);
  GetTradeLists().positions.Clear();
  // The short moves from index 0 to 2, and index 0 now belongs to a holding that must stay without
  // stops.
  AddPosition("ag2606", engine_testing::kAg, '2', 1);
  *AddPosition("cu2602", kCu, '2', 2) = longOne;
  *AddPosition("cu2602", kCu, '3', 1) = shortOne;
  ASSERT_TRUE(d.Save());
  EXPECT_EQ(Entries(Position(1)->stops), "2:98/0");
  EXPECT_EQ(Position(2)->stops, shortStops);
  EXPECT_EQ(Position(0)->stops, nullptr);
}

TEST_F(StopDialogTest, FillsWhileOpen) {
  InvestorPosition_Lite* p = AddPosition("cu2602", kCu, '2', 4);
  ASSERT_TRUE(AddPositionStop(p, 4, 99, 0, 0, 0, 0));
  auto& d = Open(p);
  InvestorPosition_Lite* other = AddPosition("cu2602", kCu, '3', 1);
  EXPECT_FALSE(OpenStopDialog->OnPositionChanged(other, nullptr));

  // Looked up again because adding the short may have moved the records p pointed into. The 4-lot
  // entry shrinks to 3, which posts warning 6 and closes the editors.
  Position(0)->volume = 3;  // a closing fill: the rows are cut
  EXPECT_TRUE(OpenStopDialog->OnPositionChanged(Position(0), nullptr));
  EXPECT_EQ(Volumes(), "3");
  EXPECT_EQ(d.TakePostedWarnings(), std::vector<int>{6});
  EXPECT_TRUE(d.TakeEditorsClosed());

  Position(0)->volume = 5;  // an opening fill with its automatic stop
  StopOrder fillStop = {};
  fillStop.Volume = 2;
  fillStop.StopPrice = 98.5;
  EXPECT_TRUE(OpenStopDialog->OnPositionChanged(Position(0), &fillStop));
  EXPECT_EQ(d.TakePostedWarnings(), std::vector<int>{8});
  EXPECT_EQ(Entries(d.editList()), "3:99/0 2:98.5/0");

  Position(0)->volume = 0;
  EXPECT_TRUE(OpenStopDialog->OnPositionChanged(Position(0), nullptr));
  EXPECT_TRUE(d.closeRequested());
}

TEST_F(StopDialogTest, EditingLogsAroundTheDialogAndRedrawsTheHoldingFoundAfter) {
  InvestorPosition_Lite* p = AddPosition("cu2602", kCu, '2', 2);
  // The callback plays the form's part and shifts the holding from index 0 to 1 meanwhile, so
  // saving has to find it anew.
  EditPositionStops(p, [&](StopOrderDialogState& d) {
    EXPECT_EQ(OpenStopDialogState(), &d);
    d.EditStop(0, "99");
    InvestorPosition_Lite moved = *Position(0);
    GetTradeLists().positions.Clear();
    AddPosition("ag2606", engine_testing::kAg, '2', 1);
    *AddPosition("cu2602", kCu, '2', 2) = moved;
    EXPECT_TRUE(d.Save());
  });
  EXPECT_EQ(OpenStopDialog, nullptr);
  EXPECT_TRUE(Logged("3009|3|手动修改|cu2602|2|1"));
  EXPECT_TRUE(Logged("3009|4|手动修改|cu2602|2|1"));
  EXPECT_EQ(Entries(Position(1)->stops), "2:99/0");

  struct Refused {
    const char* what;
    char direction;
    int volume;
  };
  for (const Refused& r : {Refused{"no volume", '2', 0}, Refused{"not a side", '0', 1}}) {
    SCOPED_TRACE(r.what);
    bool shown = false;
    EditPositionStops(AddPosition("cu2602", kCu, r.direction, r.volume),
                      [&](StopOrderDialogState&) { shown = true; });
    EXPECT_FALSE(shown);
  }
}

}  // namespace

namespace {

// A stop whose order failed waits for the user: saving the holding in the dialog arms it again.
TEST_F(StopDialogTest, SavingArmsAFailedStopAgain) {
  InvestorPosition_Lite* p = AddPosition("cu2602", kCu, '2', 2);
  ASSERT_TRUE(AddPositionStop(p, 2, 99, 0, 0, 0, 0));
  // Set before opening, so the dialog starts from the failed entry; no editor is touched, and Save
  // alone has to arm it.
  p->stops->First->FireState = kStopFailedRefused;
  auto& d = Open(p);
  ASSERT_TRUE(d.Save());
  ASSERT_NE(Position(0)->stops->First, nullptr);
  EXPECT_EQ(Position(0)->stops->First->FireState, kStopArmed);
  // The holding's stops are paused while its dialog is open, so the state must go before a quote
  // of 98.5 can fire the 99 stop.
  dialog.reset();
  Quote(kCu, 98.5, 98.5, 99);
  EXPECT_EQ(Calls().size(), 1u) << "watched again";
}

}  // namespace
