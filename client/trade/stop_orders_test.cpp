#include "client/trade/stop_orders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "client/trade/trade_test_support.h"
#include "platform/testing/packed_value.h"
#include "platform/win32/files.h"

using kwin::testing::Val;

namespace {

using trade_testing::TradeStateTest;

InvestorPosition_Lite Position(const char* code, char direction, int volume, char hedge = '1',
                               uint8_t positionDate = 0) {
  InvestorPosition_Lite p = {};
  std::snprintf(p.code, sizeof p.code, "%s", code);
  p.direction = direction;
  p.hedgeFlag = hedge;
  p.positionDate = positionDate;
  p.volume = volume;
  p.stk = STKPTR(255, 255, 0xFFFF);
  return p;
}

std::string Record(int volume, double stop, double trail, double take, double base,
                   uint32_t validDate, bool older = false) {
  StopFileRecord r = {};
  r.Volume = volume;
  r.Next = 0xDEADBEEF;  // ignored as read
  r.StopPrice = stop;
  r.TrailStep = trail;
  r.TakePrice = take;
  r.TrailBase = base;
  r.ValidDate = validDate;
  return std::string(reinterpret_cast<const char*>(&r), older ? 48 : 56);
}

// A version-2 record with its fire state and id set.
std::string Fired(std::string record, uint32_t state, uint32_t id = 77) {
  std::memcpy(&record[offsetof(StopFileRecord, FireState)], &state, 4);
  std::memcpy(&record[offsetof(StopFileRecord, FireId)], &id, 4);
  return record;
}

std::string Magic(int version) { return std::string(version == 1 ? "qxstop1" : "qxstop2", 8); }

// Entries as "volume:stop/take" in list order.
std::string Entries(const StopOrderPointer* list) {
  std::string s;
  for (const StopOrder* e = list ? list->First : nullptr; e; e = e->Next) {
    char one[64];
    std::snprintf(one, sizeof one, "%s%d:%g/%g", s.empty() ? "" : " ", e->Volume, e->StopPrice,
                  e->TakePrice);
    s += one;
  }
  return s;
}

class StopOrdersTest : public TradeStateTest {
 protected:
  void SetUp() override {
    TradeStateTest::SetUp();
    stop_orders_testing::ResetNotices();
    GetTradeLists().positions.Clear();
  }
  void TearDown() override {
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    GetTradeLogBook().CloseTradeLog();
    TradeStateTest::TearDown();
  }
  InvestorPosition_Lite* Add(const InvestorPosition_Lite& p) {
    EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
    return &positions.GetData()[positions.Add(p)];
  }
  InvestorPosition_Lite* At(int i) { return &GetTradeLists().positions.GetData()[i]; }
  std::string StopRel(const std::string& name) { return InvestorRel("stoporder/" + name); }
  std::vector<std::string> LogLines() {
    GetTradeLogBook().CloseTradeLog();
    std::vector<std::string> lines;
    std::istringstream in(tree.ReadFile(InvestorRel("tradelog/20261215.phl")));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
};

TEST(StopOrderRecords, FileLayoutsAndPriceKeys) {
  EXPECT_EQ(sizeof(StopFileRecord), 56u);
  EXPECT_EQ(sizeof(StopFileRecord1), 48u);
  EXPECT_EQ(StopPriceKey(3001.0004), StopPriceKey(3001.0001));
  EXPECT_EQ(StopPriceKey(0.0001), 0);
}

TEST_F(StopOrdersTest, AddEntryMergesByKeyVolumeAndKind) {
  struct Add {
    int volume;
    double stop, trail, take;
    int dayOnly;
  };
  struct Case {
    const char* name;
    std::vector<Add> adds;
    std::string entries;
  };
  const Case cases[] = {
      {"same key merges", {{60, 3001.0004, 0, 0, 0}, {40, 3001.0001, 0, 0, 0}}, "100:3001/0"},
      {"over 100 lots", {{60, 3001.0004, 0, 0, 0}, {41, 3001.0001, 0, 0, 0}}, "60:3001/0 41:3001/0"},
      {"day-only apart", {{1, 3000, 0, 3100, 1}, {1, 3000, 0, 3100, 0}}, "1:3000/3100 1:3000/3100"},
      {"permanent apart", {{1, 3000, 0, 0, 0}, {1, 3000, 0, 0, 1}}, "1:3000/0 1:3000/0"},
      {"other take", {{1, 3000, 0, 3100, 0}, {1, 3000, 0, 3200, 0}}, "1:3000/3100 1:3000/3200"},
  };
  for (const Case& c : cases) {
    StopOrderPointer list;
    for (const Add& a : c.adds)
      ASSERT_TRUE(list.AddEntry(STKPTR(255, 255, 0xFFFF), a.volume, a.stop, a.trail, a.take, 0, a.dayOnly));
    EXPECT_EQ(Entries(&list), c.entries) << c.name;
    for (const StopOrder* e = list.First; e; e = e->Next)
      EXPECT_TRUE(e->ValidDate == 0 || e->ValidDate == 20261215u) << c.name;
    list.FreeEntries();
  }
}

TEST_F(StopOrdersTest, TrailingNeedsAStopAndALastPrice) {
  StopOrderPointer list;
  ASSERT_TRUE(list.AddEntry(STKPTR(255, 255, 0xFFFF), 1, 0, 5, 3100, 0, 0));     // no stop
  ASSERT_TRUE(list.AddEntry(STKPTR(255, 255, 0xFFFF), 1, 3000, 5, 0, 0, 0));     // no last price
  ASSERT_TRUE(list.AddEntry(STKPTR(255, 255, 0xFFFF), 1, 2990, 5, 0, 3010, 0));  // base given
  EXPECT_EQ(list.First->TrailStep, 0);
  EXPECT_EQ(list.First->Next->TrailStep, 0);
  EXPECT_EQ(list.First->Next->Next->TrailStep, 5);
  EXPECT_EQ(list.First->Next->Next->TrailBase, 3010);
  list.FreeEntries();
}

TEST_F(StopOrdersTest, SortFitSumsAndSummary) {
  struct Entry {
    int volume;
    double stop, take;
  };
  struct Case {
    char direction;
    int held;
    std::vector<Entry> entries;
    std::string sorted;  // after Sort
    std::string fitted;  // after FitToPositionVolume
  };
  const Case cases[] = {
      {'2', 9, {{1, 3000, 0}, {1, 3050, 0}, {1, 0, 3300}}, "1:3050/0 1:3000/0 1:0/3300", "1:3050/0 1:3000/0 1:0/3300"},
      {'3', 9, {{1, 3000, 0}, {1, 3050, 0}, {1, 0, 3300}}, "1:3000/0 1:3050/0 1:0/3300", "1:3000/0 1:3050/0 1:0/3300"},
      {'2', 9, {{1, 0, 3300}, {1, 0, 3200}}, "1:0/3200 1:0/3300", "1:0/3200 1:0/3300"},
      {'3', 9, {{1, 0, 3200}, {1, 0, 3300}}, "1:0/3300 1:0/3200", "1:0/3300 1:0/3200"},
      {'2', 5, {{3, 3000, 0}, {4, 2990, 0}}, "3:3000/0 4:2990/0", "1:3000/0 4:2990/0"},
      {'2', 2, {{3, 3000, 0}, {4, 2990, 0}}, "3:3000/0 4:2990/0", "2:2990/0"},
      {'2', 2, {{3, 0, 3300}, {4, 0, 3310}, {5, 3000, 0}}, "5:3000/0 3:0/3300 4:0/3310", "2:3000/0 2:0/3310"},
  };
  for (const Case& c : cases) {
    GetTradeLists().positions.Clear();
    InvestorPosition_Lite* p = Add(Position("ag2606", c.direction, c.held));
    for (const Entry& e : c.entries) ASSERT_TRUE(AddPositionStop(p, e.volume, e.stop, 0, e.take, 0, 0));
    SortPositionStops(p);
    EXPECT_EQ(Entries(p->stops), c.sorted) << c.direction << c.held;
    FitPositionStops(p);
    EXPECT_EQ(Entries(p->stops), c.fitted) << c.direction << c.held;
    ReleaseAllStops();
  }

  InvestorPosition_Lite* p = Add(Position("cu2601", '2', 20));
  for (const Entry& e : std::vector<Entry>{{2, 3000, 3300}, {3, 3050, 0}, {4, 3050, 3200}, {1, 0, 3200}})
    ASSERT_TRUE(AddPositionStop(p, e.volume, e.stop, 0, e.take, 0, 0));
  EXPECT_EQ(p->stops->GetStopVolume(), 9);
  EXPECT_EQ(p->stops->GetTakeVolume(), 7);
  EXPECT_EQ(p->stops->GetActiveVolume(), 10);
  EXPECT_EQ(p->stops->GetTotalVolume(), 10);
  double stop, take;
  int stopVolume, takeVolume;
  GetPositionStopSummary(p, &stop, &stopVolume, &take, &takeVolume);
  EXPECT_EQ(stop, 3050);  // long: highest stop, lowest take
  EXPECT_EQ(stopVolume, 7);
  EXPECT_EQ(take, 3200);
  EXPECT_EQ(takeVolume, 5);
  p->direction = '3';
  GetPositionStopSummary(p, &stop, &stopVolume, &take, &takeVolume);
  EXPECT_EQ(stop, 3000);
  EXPECT_EQ(stopVolume, 2);
  EXPECT_EQ(take, 3300);
  EXPECT_EQ(takeVolume, 2);

  // Purge keeps the blank row being edited, and copies take valid entries only.
  p->stops->First->Next->Volume = 0;
  p->stops->First->Next->Next->Volume = 0;
  StopOrderPointer copy(p->stops);
  EXPECT_EQ(copy.Count(), 2);
  copy.FreeEntries();
  p->stops->PurgeEmptyEntries(1);
  EXPECT_EQ(p->stops->Count(), 3);
  p->stops->PurgeEmptyEntries(-1);
  EXPECT_EQ(p->stops->Count(), 2);
}

TEST_F(StopOrdersTest, OneListPerHoldingSharedAndReleasedOnce) {
  InvestorPosition_Lite* today = Add(Position("ag2606", '2', 2, '1', 2));
  Add(Position("AG2606", '2', 3, '1', 1));
  Add(Position("ag2606", '3', 1));
  ASSERT_TRUE(AddPositionStop(today, 1, 3000, 0, 0, 0, 0));
  EXPECT_EQ(At(1)->stops, today->stops);
  EXPECT_EQ(today->stops->RefCount, 2);
  EXPECT_EQ(At(2)->stops, nullptr);
  EXPECT_TRUE(AddPositionStop(today, 0, 3000, 0, 0, 0, 0));  // nothing to add
  EXPECT_EQ(today->stops->Count(), 1);
  ReleaseAllStops();
  EXPECT_EQ(today->stops, nullptr);
  EXPECT_EQ(At(1)->stops, nullptr);
}

TEST_F(StopOrdersTest, FilesRoundTripIncludingTheOlderLayout) {
  ASSERT_TRUE(tree.WriteFile(StopRel("ag260621.sto"),
                             Magic(2) + Record(2, 3000, 5, 0, 3010, 0) + Record(1, 0, 0, 3300, 0, 20261214) +
                                 Record(1, 2990, 0, 0, 0, 20261215)));
  ASSERT_TRUE(tree.WriteFile(StopRel("cu260131.sto"),
                             Magic(1) + Record(1, 0, 0, 70000, 0, 0, true) + Record(3, 69000, 0, 0, 0, 0, true)));
  Add(Position("ag2606", '2', 3, '1', 2));
  Add(Position("AG2606", '2', 2, '1', 1));
  Add(Position("cu2601", '3', 9));
  ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
  EXPECT_FALSE(LoadStopOrders(20261215, true));

  // Yesterday's day-only entry is gone; the older file's entries are permanent.
  EXPECT_EQ(Entries(At(0)->stops), "2:3000/0 1:2990/0");
  EXPECT_EQ(At(1)->stops, At(0)->stops);
  EXPECT_EQ(At(0)->stops->RefCount, 2);
  EXPECT_EQ(Entries(At(2)->stops), "3:69000/0 1:0/70000");
  EXPECT_EQ(At(2)->stops->First->ValidDate, 0u);
  EXPECT_TRUE(boxes.Boxes().empty());

  // The load wrote both files back in the current layout, with 0 in the link field.
  const std::string ag = tree.ReadFile(StopRel("ag260621.sto"));
  ASSERT_EQ(ag.size(), 8u + 2 * 56);
  EXPECT_EQ(ag.substr(0, 8), Magic(2));
  StopFileRecord r;
  std::memcpy(&r, ag.data() + 8, sizeof r);
  EXPECT_EQ(Val(r.Next), 0u);
  EXPECT_EQ(Val(r.TrailStep), 5);
  EXPECT_EQ(Val(r.TrailBase), 3010);
  EXPECT_EQ(tree.ReadFile(StopRel("cu260131.sto")).substr(0, 8), Magic(2));

  const std::vector<std::string> lines = LogLines();
  const std::vector<std::string> expected = {
      "3006|ag2606|2|1|2|3000.000|5.000|0.000|3010.000|0",  // shared list once, with the today part
      "3006|ag2606|2|1|1|2990.000|0.000|0.000|0.000|20261215",
      "3006|cu2601|3|1|3|69000.000|0.000|0.000|0.000|0",
      "3006|cu2601|3|1|1|0.000|0.000|70000.000|0.000|0",
      "3006|",
  };
  EXPECT_EQ(lines, expected);

  // A reload gives the same lists.
  EXPECT_FALSE(LoadStopOrders(20261215, true));
  EXPECT_EQ(Entries(At(0)->stops), "2:3000/0 1:2990/0");
  EXPECT_EQ(Entries(At(2)->stops), "3:69000/0 1:0/70000");
}

// A code named in hexadecimal is found again by the load: its stops come back and its file is
// not taken for an orphan; an orphan of that form still goes.
TEST_F(StopOrdersTest, ACodeTheFileLayerCannotMapRoundTripsThroughItsFile) {
  ASSERT_TRUE(tree.WriteFile(StopRel("~6375AAA121.sto"), Magic(2) + Record(2, 3000, 0, 0, 0, 0)));
  ASSERT_TRUE(tree.WriteFile(StopRel("~6375AAA221.sto"), Magic(2) + Record(1, 2900, 0, 0, 0, 0)));
  Add(Position("cu\xAA\xA1", '2', 3));
  ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
  EXPECT_FALSE(LoadStopOrders(20261215, true));
  EXPECT_EQ(Entries(At(0)->stops), "2:3000/0");
  EXPECT_TRUE(tree.Exists(StopRel("~6375AAA121.sto")));
  EXPECT_FALSE(tree.Exists(StopRel("~6375AAA221.sto")));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(StopOrdersTest, TheOldSettingsFileIsReadOnceIntoStopFiles) {
  ASSERT_TRUE(tree.WriteFile(InvestorRel("stopordr.ini"),
                             "[Stop]\r\nag260621=3000,5,3300,3010,x\r\ncu260131=0,5,70000,0,\r\n"
                             "zn260121=3000,5,3300\r\n"));
  ASSERT_TRUE(tree.WriteFile(StopRel("ag260621.sto"), Magic(2) + Record(1, 2900, 0, 0, 0, 0)));
  Add(Position("ag2606", '2', 4));
  Add(Position("cu2601", '3', 2));
  Add(Position("zn2601", '2', 1));  // three commas: nothing
  Add(Position("pb2601", '7', 1));  // any other direction names its file with '1'
  {
    kwin::testing::FileFaults faults;
    faults.failWrite = 2;
    kwin::testing::FileFaultScope scope(faults);
    LoadStopOrders(20261215, true);
  }
  EXPECT_TRUE(tree.Exists(InvestorRel("stopordr.ini")));  // kept while a stop file failed
  EXPECT_FALSE(LoadStopOrders(20261215, true));
  EXPECT_EQ(Entries(At(0)->stops), "4:3000/3300");
  EXPECT_EQ(At(0)->stops->First->TrailBase, 3010);
  EXPECT_EQ(Entries(At(1)->stops), "2:0/70000");
  EXPECT_EQ(At(1)->stops->First->TrailStep, 0);  // no trailing without a stop
  EXPECT_EQ(At(2)->stops, nullptr);
  EXPECT_FALSE(tree.Exists(InvestorRel("stopordr.ini")));
  EXPECT_TRUE(tree.Exists(StopRel("pb260111.sto")));
  EXPECT_FALSE(LoadStopOrders(20261215, true));
  EXPECT_EQ(Entries(At(0)->stops), "4:3000/3300");
}

TEST_F(StopOrdersTest, DamagedFilesAreSetAsideNotDeleted) {
  struct Case {
    const char* code;
    std::string bytes;
    std::string entries;
  };
  const Case cases[] = {
      {"pb2601", Magic(2) + Record(1, 3000, 0, 0, 0, 0), ""},  // a read that fails
      {"ag2606", std::string("qxstop9", 8) + Record(1, 3000, 0, 0, 0, 0), ""},  // foreign magic
      {"cu2601", Magic(2) + Record(1, 3000, 0, 0, 0, 0) + Record(2, 2990, 0, 0, 0, 0).substr(0, 30),
       "1:3000/0"},  // short record
      {"zn2601", "qxst", ""},  // short magic
      // Whole records that no stop can be: the sound ones stay, the file is kept aside.
      {"al2601", Magic(2) + Record(1, 3000, 0, 0, 0, 0) + Record(0, 2980, 0, 0, 0, 0), "1:3000/0"},
      {"ni2601", Magic(2) + Record(1, 3000, 0, 0, 0, 0) + Record(2, NAN, 0, 3300, 0, 0), "1:3000/0"},
      {"sn2601", Magic(2) + Record(1, 3000, 0, 0, 0, 0) + Record(2, 2990, 5, 0, INFINITY, 0), "1:3000/0"},
      {"au2606", Magic(2) + Record(1, 3000, 0, 0, 0, 0) + Record(1526726657, 2990, 0, 0, 0, 0), "1:3000/0"},
      {"ss2601", Magic(2) + Record(1, 3000, 0, 0, 0, 0) + Record(2, 2990, 0, 0, 0, 20261399), "1:3000/0"},
      {"bc2601", Magic(2) + Record(1, 3000, 0, 0, 0, 0) + Fired(Record(2, 2990, 0, 0, 0, 0), 9), "1:3000/0"},
  };
  for (const Case& c : cases) {
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    boxes.Clear();
    const std::string name = std::string(c.code) + "21.sto";
    ASSERT_TRUE(tree.WriteFile(StopRel(name), c.bytes));
    Add(Position(c.code, '2', 5));
    kwin::testing::FileFaults faults;
    faults.failRead = std::strcmp(c.code, "pb2601") == 0 ? 1 : 0;
    {
      kwin::testing::FileFaultScope scope(faults);
      LoadStopOrders(20261215, true);
    }
    EXPECT_EQ(Entries(At(0)->stops), c.entries) << c.code;
    EXPECT_EQ(tree.ReadFile(StopRel(name + ".bad")), c.bytes) << c.code;
    EXPECT_EQ(boxes.Boxes().size(), 1u) << c.code;
    EXPECT_EQ(tree.ReadFile(StopRel(name)).substr(0, 8), Magic(2)) << c.code;
  }
}

// A stop fired by a run that ended before its order was answered: the order may stand, so the
// stop is loaded failed (never fired again), the user is told once, the file keeps it failed.
TEST_F(StopOrdersTest, AStopFiredWhenTheLastRunEndedLoadsFailed) {
  ASSERT_TRUE(tree.WriteFile(StopRel("cu260121.sto"), Magic(2) + Record(1, 3000, 0, 0, 0, 0) +
                                                          Fired(Record(2, 2990, 0, 0, 0, 0), kStopSending) +
                                                          Fired(Record(1, 2980, 0, 0, 0, 0), kStopFailedRefused, 0)));
  Add(Position("cu2601", '2', 5));
  ASSERT_FALSE(LoadStopOrders(20261215, true));
  ASSERT_EQ(At(0)->stops->Count(), 3);
  std::vector<uint32_t> states;
  for (const StopOrder* e = At(0)->stops->First; e; e = e->Next) states.push_back(e->FireState);
  EXPECT_EQ(states, (std::vector<uint32_t>{kStopArmed, kStopFailedUnknown, kStopFailedRefused}));
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_NE(boxes.Boxes()[0].text.find("cu2601"), std::string::npos);
  EXPECT_FALSE(tree.Exists(StopRel("cu260121.sto.bad")));
  // Failed entries no longer count in the holding's summary.
  double stop, take;
  int stopVolume, takeVolume;
  GetPositionStopSummary(At(0), &stop, &stopVolume, &take, &takeVolume);
  EXPECT_EQ(stop, 3000);
  EXPECT_EQ(stopVolume, 1);
  boxes.Clear();
  ASSERT_FALSE(LoadStopOrders(20261215, true));
  EXPECT_TRUE(boxes.Boxes().empty()) << "the file now says failed, not sending";
  EXPECT_EQ(At(0)->stops->First->Next->FireState, kStopFailedUnknown);
}

// Volumes of damaged size in memory neither wrap the sums nor escape the cut to the position.
TEST_F(StopOrdersTest, HugeVolumesAreSummedWideAndCutToThePosition) {
  InvestorPosition_Lite* p = Add(Position("cu2601", '2', 5));
  ASSERT_TRUE(AddPositionStop(p, 1, 3000, 0, 0, 0, 0));
  ASSERT_TRUE(AddPositionStop(p, 1, 2990, 0, 0, 0, 0));
  p->stops->First->Volume = 1526726657;
  p->stops->First->Next->Volume = 1526726657;
  EXPECT_EQ(p->stops->GetStopVolume(), int64_t{2} * 1526726657);
  EXPECT_TRUE(FitPositionStops(p));
  EXPECT_EQ(Entries(p->stops), "5:2990/0");
}

TEST_F(StopOrdersTest, OrphansGoOnlyAfterASuccessfulQuery) {
  ASSERT_TRUE(tree.WriteFile(StopRel("zn260121.sto"), Magic(2) + Record(1, 3000, 0, 0, 0, 0)));
  ASSERT_TRUE(tree.WriteFile(StopRel("a21.sto"), Magic(2)));  // too short a name to judge
  Add(Position("ag2606", '2', 1));
  LoadStopOrders(20261215, false);
  EXPECT_TRUE(tree.Exists(StopRel("zn260121.sto")));
  ASSERT_TRUE(GetTradeLogBook().OpenTradeLog("880001", 20261215));
  LoadStopOrders(20261215, true);
  EXPECT_FALSE(tree.Exists(StopRel("zn260121.sto")));
  EXPECT_TRUE(tree.Exists(StopRel("a21.sto")));
  const std::vector<std::string> lines = LogLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "0|1|由于没有持仓，删除zn2601买投机止损设置");
}

TEST_F(StopOrdersTest, AFailedSaveKeepsTheOldFileAndIsShownOnce) {
  InvestorPosition_Lite* p = Add(Position("ag2606", '2', 5));
  ASSERT_TRUE(AddPositionStop(p, 1, 3000, 0, 0, 0, 0));
  ASSERT_FALSE(SaveStopOrders(p, false));
  const std::string before = tree.ReadFile(StopRel("ag260621.sto"));
  ASSERT_EQ(before.size(), 8u + 56);
  ASSERT_TRUE(AddPositionStop(p, 1, 2990, 0, 0, 0, 0));
  {
    kwin::testing::FileFaults faults;
    faults.failWrite = 1;
    kwin::testing::FileFaultScope scope(faults);
    EXPECT_TRUE(SaveStopOrders(p, false));
    scope.Reset(faults);
    EXPECT_TRUE(SaveStopOrders(nullptr, false));
    faults.failWrite = 0;
    faults.failFlush = 1;
    scope.Reset(faults);
    EXPECT_TRUE(SaveStopOrders(p, false));
  }
  EXPECT_EQ(tree.ReadFile(StopRel("ag260621.sto")), before);
  EXPECT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_FALSE(SaveStopOrders(p, false));
  EXPECT_EQ(tree.ReadFile(StopRel("ag260621.sto")).size(), 8u + 2 * 56);
  {
    kwin::testing::FileFaults faults;
    faults.failRename = 1;
    kwin::testing::FileFaultScope scope(faults);
    EXPECT_TRUE(SaveStopOrders(p, false));
  }
  EXPECT_EQ(boxes.Boxes().size(), 2u);  // told again after a save had worked
}

// Fields of the server name the stop file: a code, a hedge flag or an investor id that cannot
// keeps the stops in memory and says so, once, with its own cause, never as a disk fault; the
// hedge flags of the trade API's codes name files.
TEST_F(StopOrdersTest, FieldsThatCannotNameAFileKeepTheStopsInMemoryAndSayWhy) {
  struct Case {
    const char* code;
    char hedge;
    const char* investor;
    const char* told;  // nullptr: the file is written
    const char* file;
  } cases[] = {
      {"..\\x", '1', "880001", "合约..\\x的止损设置无法保存到文件", nullptr},
      {"ag2606", '?', "880001", "投保标志无效（服务器返回0x3F）", nullptr},
      {"ag2606", '\0', "880001", "投保标志无效（服务器返回0x00）", nullptr},
      {"ag2606", '\xB5', "880001", "投保标志无效（服务器返回0xB5）", nullptr},
      {"ag2606", '4', "880001", "投保标志无效（服务器返回0x34）", nullptr},
      {"ag2606", '1', "..", "交易帐号不能用作文件夹名", nullptr},
      {"ag2606", '2', "880001", nullptr, "ag260622.sto"},
      {"ag2606", '3', "880001", nullptr, "ag260623.sto"},
      // A GBK pair the file layer has no name for: the code is written out in hexadecimal.
      {"cu\xAA\xA1", '1', "880001", nullptr, "~6375AAA121.sto"},
      {"~1", '1', "880001", nullptr, "~7E3121.sto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + c.hedge + c.investor);
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
    stop_orders_testing::ResetNotices();
    boxes.Clear();
    trade_testing::g_investor = c.investor;
    InvestorPosition_Lite* p = Add(Position(c.code, '2', 5, c.hedge));
    ASSERT_TRUE(AddPositionStop(p, 1, 3000, 0, 0, 0, 0));
    EXPECT_FALSE(SaveStopOrders(p, false));
    EXPECT_FALSE(SaveStopOrders(nullptr, false));
    EXPECT_EQ(p->stops->Count(), 1);
    if (!c.told) {
      EXPECT_TRUE(boxes.Boxes().empty());
      EXPECT_EQ(tree.ReadFile(StopRel(c.file)).size(), 8u + 56);
      continue;
    }
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_NE(boxes.Boxes()[0].text.find(c.told), std::string::npos) << boxes.Boxes()[0].text;
    EXPECT_EQ(boxes.Boxes()[0].text.find("磁盘"), std::string::npos);
    EXPECT_EQ(StopOrderFilePath(*p), "");
    EXPECT_TRUE(tree.Names(InvestorRel("stoporder")).empty());
  }
}

// The account's files are its owner's whatever the umask: a stop saved before any login makes
// the account folder itself, and a login closes a folder an older run left open along with the
// trade logs it writes, and removes what a killed statement-cache writer left.
TEST_F(StopOrdersTest, TheAccountFolderAndItsFilesAreTheOwnersOnly) {
  const mode_t savedMask = umask(0);
  auto modeOf = [this](const std::string& rel) {
    struct stat st;
    return stat(tree.Path(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 010000u;
  };
  trade_testing::g_investor = "880002";
  InvestorPosition_Lite* p = Add(Position("ag2606", '2', 5));
  ASSERT_TRUE(AddPositionStop(p, 1, 3000, 0, 0, 0, 0));
  ASSERT_FALSE(SaveStopOrders(p, false));
  EXPECT_EQ(modeOf(InvestorRel("")), 0700u);
  EXPECT_EQ(modeOf(StopRel("")), 0700u);
  EXPECT_EQ(modeOf(StopRel("ag260621.sto")), 0600u);

  trade_testing::g_investor = "880001";
  ASSERT_TRUE(tree.WriteFile(InvestorRel("Consign.ini"), "[a]"));
  // A statement-cache file a killed report left half written goes at the login.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  const std::string leftover = InvestorRel("settle/.20261214." + std::to_string(child) + "-0.tmp");
  ASSERT_TRUE(tree.WriteFile(leftover, "half"));
  chmod(tree.Path(InvestorRel("")).c_str(), 0755);
  chmod(tree.Path(InvestorRel("Consign.ini")).c_str(), 0644);
  GetTradeLogBook().OnTradeLogin(true);
  GetTradeLogBook().CloseTradeLog();
  umask(savedMask);
  EXPECT_EQ(modeOf(InvestorRel("")), 0700u);
  EXPECT_EQ(modeOf(InvestorRel("Consign.ini")), 0600u);
  EXPECT_EQ(modeOf(InvestorRel("tradelog")), 0700u);
  for (const char* name : {"20261215.phl", "20261215traderec.txt", "20261215tradere1.txt"})
    EXPECT_EQ(modeOf(InvestorRel(std::string("tradelog/") + name)), 0600u) << name;
  EXPECT_FALSE(tree.Exists(leftover));
  EXPECT_EQ(modeOf(InvestorRel("settle")), 0700u);
}

}  // namespace
