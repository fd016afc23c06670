// The chart side panel's pages in a real page window: the tick grid read from the day's tick
// file through a full tick subscription (rows, filter, browse mode, keys), the price-volume
// strip, the bond page and the related list, each against its approved picture, the big-order
// choice as stored, and the positions hook of the main form.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/chart/bond_option_page.h"
#include "client/chart/chart_view.h"
#include "client/chart/price_volume_dialog.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_radio_button.h"
#include "platform/vcl/datetimepicker.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/bonds.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"

using namespace market_records;

namespace {

enum : int { kSH = 0, kQH = 1 };
constexpr int kBondRow = 1;

class SideChart : public TDrawView {
 public:
  SideChart(TMultiViewMain* c, const VIEW_ATTR_15* a, MVCDATA_16* d, ViewHistory* h, PaneNode* n)
      : TDrawView(c, a, d, h, n, kViewIntraday) {}
};

TChildView* MakeSideChart(TMultiViewMain* c, const VIEW_ATTR_15* a, MVCDATA_16* d, ViewHistory* h,
                          PaneNode* n, int) {
  return new SideChart(c, a, d, h, n);
}

STKPTR Stk(int market, int row) { return STKPTR(market, 0, row); }
REALDATA& Real(int market, int row) { return MarketTable[market]->RealData[row]; }

// A tick of the file: its volume is the day's running total.
struct FileTick {
  int hour, minute, second;
  uint8_t direction;
  int32_t price;
  double total;
  int32_t openInterest;
};

class SidePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    std::memcpy(savedFonts, FontTable, sizeof FontTable);
    std::memcpy(savedColors, ColorTable, sizeof ColorTable);
    FontTable[2] = FontEntry{0, "Arial", 13};
    FontTable[3] = FontEntry{0, "Arial", 13};
    FontTable[4] = FontEntry{0, "Arial", 13};
    ColorTable[0] = RGB(0, 0, 0);
    ColorTable[11] = RGB(90, 90, 90);
    ColorTable[13] = RGB(128, 0, 0);
    ColorTable[18] = RGB(0, 220, 0);
    ColorTable[19] = RGB(220, 220, 220);
    ColorTable[20] = RGB(255, 60, 60);
    ColorTable[21] = RGB(120, 120, 160);
    ColorTable[22] = RGB(255, 255, 255);
    ColorTable[30] = RGB(192, 192, 192);
    ColorTable[32] = RGB(255, 255, 0);
    ColorTable[47] = RGB(0, 128, 255);
    ColorTable[54] = RGB(160, 160, 160);
    savedHooks = Hooks();

    const std::vector<MKTINFO> infos = {MakeInfo({1000, 0, "SH", 8, {10, 202}}),
                                        MakeInfo({2100, 1, "QH", 8, {100}})};
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 2)));
    Write("SH", {MakeStk("600000", "浦发", 0), MakeStk("019610", "国债", 1)});
    Write("QH", {MakeStk("CU1509", "沪铜", 0), MakeStk("CU1512", "沪铜", 0)});
    EXPECT_EQ(LoadMarketInfo(), 1);
    ClearMapPriority();
    for (int i = 0; i < MarketCount; ++i) {
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
      for (int row = 0; row < MarketTable[i]->InstrumentCount; ++row) {
        MarketTable[i]->NameTable[row].reserved1 = 2;
        MarketTable[i]->NameTable[row].volumeUnit = 0;  // counts as 1
        std::memset(&Real(i, row), 0, sizeof(REALDATA));
      }
      MarketTable[i]->MarketTime = DateTimeRec(2024, 5, 14, 23, 40, 0);
    }
    RegisterViewFactory(kViewIntraday, &MakeSideChart);
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 700, 560);
    ktest::Pump(30);
  }
  void TearDown() override {
    delete page;
    RegisterViewFactory(kViewIntraday, nullptr);
    DestroyMarketTables();
    Hooks() = savedHooks;
    std::memcpy(FontTable, savedFonts, sizeof FontTable);
    std::memcpy(ColorTable, savedColors, sizeof ColorTable);
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
  }

  void Write(const char* market, const std::vector<STKINFO>& rows) {
    EXPECT_TRUE(tree.WriteFile(std::string("korlan/data/") + market + "/nametbl.qx", Bytes(rows)));
  }
  void WriteTicks(const char* market, const char* code, const std::vector<FileTick>& ticks) {
    // The head dates the file on the market's day, after its open.
    TICKFILEHEAD head{};
    head.begun = DateTimeRec(2024, 5, 14, 23, 30, 0);
    std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
    for (const FileTick& t : ticks) {
      TICKREC r{};
      r.time = MakeTickTime(5, 14, t.hour, t.minute, t.second);
      r.direction = t.direction;
      r.price = t.price;
      r.volume = t.total;
      r.openInterest = t.openInterest;
      bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    EXPECT_TRUE(tree.WriteFile(std::string("korlan/data/") + market + "/tick/" + code + ".tk1", bytes));
  }
  SideChart* Open(STKPTR stk) {
    TMultiViewChild* pane = page->panes.GetAt(0);
    pane->PaneData()->infoVisible = 1;
    VIEW_ATTR_15 a;
    a.viewType = kViewIntraday;
    a.stk = stk;
    auto* chart = dynamic_cast<SideChart*>(page->ShowView(pane->Node, &a, 0, 1, 0));
    if (!chart) return nullptr;
    SendMessageA(chart->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    return chart;
  }
  static void ChooseTab(SideChart* chart, const char* caption) {
    for (int i = 0; i < chart->TabChooser->Tabs()->Count(); ++i)
      if (chart->TabChooser->Tabs()->Strings(i) == caption) {
        bool allow = true;
        chart->TabChooser->SetTabIndex(i);
        chart->TabChooserChange(chart->TabChooser, i, allow);
      }
    ktest::Pump(30);
  }
  // The futures contract with a day of ticks: a first tick against the previous open interest,
  // two in one minute, a double close and a big order.
  SideChart* FuturesWithTicks() {
    Real(kQH, 0).prevSettle = Real(kQH, 0).prevClose = 10000;
    Real(kQH, 0).prevOpenInterest = 3000;
    WriteTicks("QH", "CU1509", {{9, 0, 5, 1, 10010, 4, 3004},
                                {9, 0, 40, 2, 9990, 6, 3004},
                                {9, 1, 2, 2, 10000, 9, 3001},
                                {9, 2, 0, 1, 10020, 21, 3013},
                                {9, 3, 30, 0, 10000, 23, 3013}});
    SideChart* chart = Open(Stk(kQH, 0));
    if (!chart) return nullptr;
    chart->OpenFullTicks();
    chart->LayoutDetailGrid(true);
    ktest::Pump(30);
    return chart;
  }

  kwin::testing::TempTree tree;
  char savedUserPath[sizeof UserPath];
  FontEntry savedFonts[kFontTableSize];
  COLORREF savedColors[kColorTableSize];
  MFrameHooks savedHooks;
  TMultiViewMain* page = nullptr;
};

TEST_F(SidePagesTest, TheTickGridListsTheDayAndFiltersBigOrders) {
  SideChart* chart = FuturesWithTicks();
  ASSERT_TRUE(chart);
  ASSERT_GE(chart->FullTickAgent, 0);
  EXPECT_EQ(chart->StringGrid1->ColCount(), 5);
  EXPECT_EQ(chart->StringGrid1->RowCount(), 6);
  EXPECT_EQ(chart->StringGrid1->FixedRows(), 1);
  EXPECT_EQ(chart->StringGrid1->Row(), 5);  // the newest tick, oldest first
  const TICKREC* ticks = nullptr;
  ASSERT_EQ(chart->TickSeries(&ticks), 5);
  EXPECT_EQ(chart->DetailOpenInterestChange(ticks, 0), 4);  // against the real-time record
  EXPECT_EQ(chart->DetailOpenInterestChange(ticks, 2), -3);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(chart->StringGrid1->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/tick_grid_futures.png"));

  // Three lots and more: the ticks of 4, 3 and 12 lots.
  chart->BigVolThreshold = 3;
  chart->LayoutDetailGrid(true);
  EXPECT_EQ(chart->StringGrid1->RowCount(), 4);
  chart->BigVolThreshold = 5;
  chart->LayoutDetailGrid(true);
  ASSERT_EQ(chart->StringGrid1->RowCount(), 2);
  EXPECT_EQ(chart->BigOrderRows[0], 3);
  chart->BigVolThreshold = 1;
  chart->LayoutDetailGrid(true);
  EXPECT_EQ(chart->StringGrid1->RowCount(), 6);
}

TEST_F(SidePagesTest, BrowseModeHoldsTheSelectionUntilAReload) {
  SideChart* chart = FuturesWithTicks();
  ASSERT_TRUE(chart);
  chart->StringGrid1DblClick(chart->StringGrid1);
  ASSERT_TRUE(chart->DetailBrowseMode);
  chart->MoveDetailRow(38);
  chart->MoveDetailRow(38);
  EXPECT_EQ(chart->StringGrid1->Row(), 3);
  chart->LayoutDetailGrid(false);  // appended ticks: the selection stays
  EXPECT_EQ(chart->StringGrid1->Row(), 3);
  chart->LayoutDetailGrid(true);  // a complete reload: to the newest, still browsing
  EXPECT_EQ(chart->StringGrid1->Row(), 5);
  EXPECT_TRUE(chart->DetailBrowseMode);
  chart->MoveDetailRow(40);
  EXPECT_EQ(chart->StringGrid1->Row(), 5);
  for (int i = 0; i < 6; ++i) chart->MoveDetailRow(38);
  EXPECT_EQ(chart->StringGrid1->Row(), 1);  // never onto the header
  chart->ResetSidePanel();
  EXPECT_FALSE(chart->DetailBrowseMode);
  EXPECT_EQ(chart->StringGrid1->Row(), 5);
}

TEST_F(SidePagesTest, WithASingleTickUpAndDownDoNothing) {
  WriteTicks("QH", "CU1512", {{9, 0, 5, 1, 10010, 4, 3004}});
  SideChart* chart = Open(Stk(kQH, 1));
  ASSERT_TRUE(chart);
  chart->OpenFullTicks();
  chart->LayoutDetailGrid(true);
  ASSERT_EQ(chart->StringGrid1->RowCount(), 2);
  chart->MoveDetailRow(38);
  EXPECT_EQ(chart->StringGrid1->Row(), 1);
  chart->MoveDetailRow(40);
  EXPECT_EQ(chart->StringGrid1->Row(), 1);
}

TEST_F(SidePagesTest, TheBigOrderChoiceIsStoredWithinItsRange) {
  SideChart* chart = Open(Stk(kQH, 1));
  ASSERT_TRUE(chart);
  ConfigureMgr* store = ConfigureMgr::GetInstance();
  chart->ApplyBigVolChoice(40000, true);
  EXPECT_EQ(chart->BigVolThreshold, 32767);
  EXPECT_EQ(store->GetInt(6, "UI", "BigVol", 0), 32767);
  EXPECT_EQ(store->GetInt(6, "UI", "BVEnabled", 0), 1);
  EXPECT_GE(chart->FullTickAgent, 0);  // a filter needs the whole day
  chart->ApplyBigVolChoice(-4, false);
  EXPECT_EQ(chart->BigVolThreshold, 0);
  EXPECT_EQ(store->GetInt(6, "UI", "BVEnabled", 1), 0);
  // Without the check box the threshold lasts only until the instrument changes.
  chart->ApplyBigVolChoice(7, false);
  chart->LoadInstrumentSettings();
  EXPECT_EQ(chart->BigVolThreshold, 0);
}

TEST_F(SidePagesTest, ThePriceVolumeStripLooksAsApproved) {
  SideChart* chart = FuturesWithTicks();
  ASSERT_TRUE(chart);
  ChooseTab(chart, "价");
  ASSERT_TRUE(chart->PriceVolume->Visible());
  chart->ScaleTopPrice = 10040;
  chart->ScaleBottomPrice = 9960;
  // The intraday view with a volume pane below its prices.
  chart->PriceVolumeManyPanes = true;
  chart->SetPriceAreaRatio(0.7f);
  ktest::Pump(30);
  EXPECT_EQ(chart->PVStats.all.size(), 4u);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(chart->Panel1->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/price_volume_futures.png"));
  // The comparison box toggles the split.
  chart->PriceVolumeMouseDown(nullptr, mbLeft, {}, 20, 8);
  EXPECT_FALSE(chart->CompareMode);
}

TEST_F(SidePagesTest, TheRangeDialogChecksAndStoresANightRange) {
  TMarketData& market = *MarketTable[kQH];
  auto at = [](int minute) { return EncodeTime(static_cast<unsigned short>(minute / 60), static_cast<unsigned short>(minute % 60), 0, 0); };
  {
    market.Info.openMinute = 540;
    market.Info.closeMinute = 900;
    TPriceVolumeSettingDialog dialog(Stk(kQH, 0), nullptr);
    dialog.Fill({0, 2, 900, 600});
    EXPECT_TRUE(dialog.Range->Checked());
    EXPECT_FALSE(dialog.OKClick());  // the end before the start in a day session
    dialog.Fill({40000, 1, 30, 0});
    EXPECT_FALSE(dialog.OKClick());  // more than 32767 lots
    dialog.Fill({5, 1, 30, 0});
    const PriceVolumeRange r = dialog.Taken();
    EXPECT_EQ(r.volLimit, 5);
    EXPECT_EQ(r.timeLimit, 1);
    EXPECT_EQ(r.param1, 30);
  }
  market.Info.openMinute = 1260;
  market.Info.closeMinute = 900 + 1440;
  TPriceVolumeSettingDialog dialog(Stk(kQH, 0), nullptr);
  dialog.Range->SetChecked(true);
  dialog.StartTime->SetTime(at(21 * 60));
  dialog.EndTime->SetTime(at(60));
  EXPECT_TRUE(dialog.OKClick());
  const PriceVolumeRange r = dialog.Taken();
  EXPECT_EQ(r.timeLimit, 2);
  EXPECT_EQ(r.param1, 1260);
  EXPECT_EQ(r.param2, 1500);
}

TEST_F(SidePagesTest, TheBondPageLooksAsApproved) {
  BondInfo& bond = *GetBondInfo(MarketTable[kSH], kBondRow);
  std::strcpy(bond.code, "019610");
  bond.valueDate = 20160315;
  bond.maturityDate = 20260315;
  bond.term = 10;
  bond.faceValue = 100;
  bond.couponRate = 3.25f;
  bond.interestKind = 2;
  bond.couponsPerYear = 2;
  bond.daysToMaturity = 120;
  bond.accruedInterest = 1.25;
  Real(kSH, kBondRow).last = 10050;
  SideChart* chart = Open(Stk(kSH, kBondRow));
  ASSERT_TRUE(chart);
  ChooseTab(chart, "资");
  ASSERT_TRUE(chart->PaintBox1->Visible());
  chart->PaintBox1->Invalidate();
  ktest::Pump(30);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(chart->Panel1->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/bond_page.png"));
}

TEST_F(SidePagesTest, TheRelatedListLooksAsApprovedAndSelectsBeforeOpening) {
  SideChart* chart = Open(Stk(kQH, 0));
  ASSERT_TRUE(chart);
  chart->RelatedOptions = {Stk(kQH, 0), Stk(kQH, 1)};
  Real(kQH, 0).last = 10100;
  Real(kQH, 0).prevSettle = 10000;
  chart->BuildTabs(true);
  ChooseTab(chart, "权");
  ASSERT_TRUE(chart->StringGrid2->Visible());
  EXPECT_EQ(chart->StringGrid2->RowCount(), 3);
  EXPECT_EQ(chart->StringGrid2->Row(), 1);
  ktest::Pump(30);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(chart->StringGrid2->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/related_list.png"));
  // The first double-click on an option only selects; the header sorts, twice back again.
  chart->RelatedListDoubleClick(1, 2);
  EXPECT_TRUE(chart->DetailBrowseMode);
  RelatedSortColumn = 0;
  RelatedSortAscending = true;
  chart->RelatedListDoubleClick(1, 0);
  EXPECT_EQ(RelatedSortColumn, 1);
  chart->RelatedListDoubleClick(1, 0);
  EXPECT_FALSE(RelatedSortAscending);
  chart->RelatedListDoubleClick(1, 0);
  EXPECT_TRUE(RelatedSortAscending);
  RelatedSortColumn = 0;
  // A left click on the header leaves selection mode.
  chart->DetailBrowseMode = true;
  const TRect header = chart->StringGrid2->CellRect(1, 0);
  chart->StringGrid2MouseDown(nullptr, mbLeft, {}, header.left + 2, header.top + 2);
  EXPECT_FALSE(chart->DetailBrowseMode);
}

TEST_F(SidePagesTest, TheMainFormHookRefetchesTheChartContractsPositions) {
  SideChart* chart = Open(Stk(kQH, 0));
  ASSERT_TRUE(chart);
  std::memset(static_cast<void*>(chart->Positions), 0x5A, sizeof chart->Positions);
  std::memset(static_cast<void*>(chart->Orders), 0x5A, sizeof chart->Orders);
  ASSERT_TRUE(Hooks().fetchPositionsAndOrders);
  Hooks().fetchPositionsAndOrders(chart);
  const std::string zeros(sizeof chart->Positions, '\0');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chart->Positions), sizeof chart->Positions), zeros);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(chart->Orders), sizeof chart->Orders),
            std::string(sizeof chart->Orders, '\0'));
}

}  // namespace
