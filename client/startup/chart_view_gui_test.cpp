// The chart base in a real page window, through a small chart view of the tests' own: the side
// panel's tabs, layout and hide rule, the information page's values, labels and price clicks,
// the unit row, the cross-hair, the instrument settings, the block tabs across a block-table
// rebuild (through the main form's hooks) and a dropped instrument.
#include "client/chart/chart_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "client/board/stk_drag.h"
#include "client/board/stock_picker.h"
#include "client/chart/chart_commands.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/util_data.h"
#include "client/info/alarm.h"
#include "client/info/alarm_dialogs.h"
#include "client/startup/production_hooks.h"
#include "client/market/blocks.h"
#include "client/market/bonds.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/printers.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"

using kwin::testing::Val;
using namespace market_records;

namespace {

// Markets and rows of the fixture.
enum : int { kSH = 0, kZJ = 1, kQH = 2, kWP = 3, kXH = 4 };
// These numbers are row indexes for Stk and Real, so they must keep the order in which SetUp
// writes the three SH records: 000001, 600000, 019610.
enum : int { kIndexRow = 0, kStockRow = 1, kBondRow = 2 };

// A chart view of the tests: it switches to the instruments it is shown, as the real views do.
class TestChart : public TDrawView {
 public:
  TestChart(TMultiViewMain* c, const VIEW_ATTR_15* a, MVCDATA_16* d, ViewHistory* h, PaneNode* n,
            uint16_t type)
      : TDrawView(c, a, d, h, n, type) {}
  // Adopts the instrument before handing the notification to the base class, so the base already
  // sees the new Attr.stk, its settings and a reset side panel. Other codes go straight through.
  int OnNotify(int code, STKPTR stk, int param, intptr_t extra) override {
    if (code == kNotifyShowInstrument) {
      shown.push_back(stk);
      // Attr.stk has to change first, because the two calls below work on the chart's current
      // instrument. Loading the settings in the old order would keep the previous instrument's
      // unit conversion.
      Attr.stk = stk;
      LoadInstrumentSettings();
      ResetSidePanel();
    }
    return TDrawView::OnNotify(code, stk, param, extra);
  }
  // Instruments received through kNotifyShowInstrument, in order of arrival. The one a chart is
  // opened on is not added, so a size of 1 means exactly one switch since Open.
  std::vector<STKPTR> shown;
};

// Has the signature RegisterViewFactory expects; the trailing int is ignored. The view type is
// fixed here, which is why the two types need separate functions.
TChildView* MakeKLine(TMultiViewMain* c, const VIEW_ATTR_15* a, MVCDATA_16* d, ViewHistory* h,
                      PaneNode* n, int) {
  return new TestChart(c, a, d, h, n, kViewKLine);
}
TChildView* MakeTrend(TMultiViewMain* c, const VIEW_ATTR_15* a, MVCDATA_16* d, ViewHistory* h,
                      PaneNode* n, int) {
  return new TestChart(c, a, d, h, n, kViewIntraday);
}

// The row goes in as the instrument's code, so the tests compare stk.code with a row number and
// not with text such as CU1509.
STKPTR Stk(int market, int row) { return STKPTR(market, 0, row); }
// Returns a reference into the live quote table. A test changes what an open chart shows by
// writing here and painting or formatting again, with no reload. It needs the tables that SetUp
// builds.
REALDATA& Real(int market, int row) { return MarketTable[market]->RealData[row]; }

// Much of what the charts use is process-wide: paths, fonts, colours, hooks, market tables and
// blocks. SetUp saves or builds that state and TearDown puts it back, so a test that changes a
// global outside this set must restore it itself.
class ChartViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    // Settings cached from an earlier test's tree would otherwise hide the files of this one.
    // Tests that write a settings file later clear the caches again for the same reason.
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    std::memcpy(savedUserPath, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    std::memcpy(savedFonts, FontTable, sizeof FontTable);
    std::memcpy(savedColors, ColorTable, sizeof ColorTable);
    // Fixes the fonts used for measuring and painting, so that widths and pictures do not depend
    // on what the table held before.
    for (int i : {2, 3, 4}) FontTable[i] = FontEntry{0, "Arial", 13};
    // Gives each entry its own colour, so a pixel or a returned colour points to one entry. For
    // example, entry 15 is RGB(25, 35, 45) and entry 32 is RGB(42, 52, 62).
    for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = RGB(10 + i, 20 + i, 30 + i);
    ColorTable[0] = 0;
    savedGrap = GrapPriceMode;
    // The copy is taken before the lambdas below are installed. They capture this fixture, so they
    // must not stay in the global hooks after the test; TearDown assigns the copy back.
    savedHooks = Hooks();
    // Stands in for the trading panel: a price passed by a click is recorded with its instrument
    // instead of filling in an order form.
    Hooks().setOrderContractAndPrice = [this](STKPTR stk, double price) {
      passed.push_back({stk.market, stk.code, price});
    };
    Hooks().orderFromChart = [this] { ++orders; };

    // The order of this list gives the market indexes kSH to kXH, so an entry added in the middle
    // would shift the constants. The file must be on disk before LoadMarketInfo reads it.
    const std::vector<MKTINFO> infos = {
        MakeInfo({1000, 0, "SH", 8, {10, 1, 202}}), MakeInfo({2300, 1, "ZJ", 8, {100}}),
        MakeInfo({2100, 1, "QH", 8, {100}}), MakeInfo({3100, 4, "WP", 8, {100}}),
        MakeInfo({5000, 5, "XH", 8, {204}})};
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile(infos, 5)));
    Write("SH", {MakeStk("000001", "上证", 0), MakeStk("600000", "浦发", 1), MakeStk("019610", "国债", 2)});
    Write("ZJ", {MakeStk("040109", "五债", 0), MakeStk("IF1506", "沪深", 0)});
    Write("QH", {MakeStk("CU1509", "沪铜", 0)});
    Write("WP", {MakeStk("CL", "原油", 0), MakeStk("GC", "黄金", 0)});
    Write("XH", {MakeStk("AG", "白银", 0)});
    EXPECT_EQ(LoadMarketInfo(), 1);
    ClearMapPriority();
    for (int i = 0; i < MarketCount; ++i) {
      // Needs MarketCount and MarketInfoImage from LoadMarketInfo and the name tables written
      // above. DestroyMarketTables in TearDown is the counterpart of these allocations.
      MarketTable[i] = new TMarketData(i, MarketInfoImage[i]);
      MarketTable[i]->LoadNameTable(1, 1);
      for (int row = 0; row < MarketTable[i]->InstrumentCount; ++row) {
        // Sets the number of decimals shown, not the scale: with 2, a stored 10050 reads 100.50,
        // while the label test sets 3 and expects 245000 to read 2450.000.
        MarketTable[i]->NameTable[row].reserved1 = 2;
        MarketTable[i]->NameTable[row].volumeUnit = 1;
        // A zeroed quote means that a field has a value only where a test sets one, which the
        // cases expecting "---" depend on.
        std::memset(&Real(i, row), 0, sizeof(REALDATA));
      }
    }
    MakeBlocks({"自选一", "自选二", "自选三", "自选四"});

    // Registered before the page is built, so that a chart of either type comes out as a
    // TestChart. Open casts to that class and returns null for anything else.
    RegisterViewFactory(kViewKLine, &MakeKLine);
    RegisterViewFactory(kViewIntraday, &MakeTrend);
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 700);
    ktest::Pump(30);
  }
  // The page goes first, while the market tables, blocks and hooks its charts use still exist. The
  // saved globals are copied back once nothing is left that draws with them.
  void TearDown() override {
    delete page;
    RegisterViewFactory(kViewKLine, nullptr);
    RegisterViewFactory(kViewIntraday, nullptr);
    TBlockGroup::Clear(false);
    DestroyMarketTables();
    Hooks() = savedHooks;
    GrapPriceMode = savedGrap;
    std::memcpy(FontTable, savedFonts, sizeof FontTable);
    std::memcpy(ColorTable, savedColors, sizeof ColorTable);
    std::memcpy(UserPath, savedUserPath, sizeof UserPath);
  }

  // Writes the records as raw bytes to the market's name table file. It has an effect only when
  // called before LoadNameTable.
  void Write(const char* market, const std::vector<STKINFO>& rows) {
    EXPECT_TRUE(tree.WriteFile(std::string("korlan/data/") + market + "/nametbl.qx", Bytes(rows)));
  }
  // User blocks in slots 0.. in the order given.
  static void MakeBlocks(const std::vector<const char*>& names) {
    // Drops the old table before filling the new one, so calling this a second time acts as a
    // rebuild with new numbering. Block id and slot are the same number here.
    TBlockGroup::Clear(false);
    BlockSlotCount = static_cast<int>(names.size());
    for (size_t b = 0; b < names.size(); ++b) {
      BLOCKINFO& block = BlockTable[b];
      // The reset leaves the block with no member buffer and a count of zero. Tests that add
      // instruments need BlockMembers as well.
      block = BLOCKINFO{};
      std::snprintf(block.name, sizeof block.name, "%s", names[b]);
      block.blockId = static_cast<uint16_t>(b);
      block.inUse = 1;
      block.kind = kBlockUser;
    }
  }

  // The chart of the first pane on the instrument, shown for the first time.
  TestChart* Open(uint16_t type, STKPTR stk, bool sidePanel = true) {
    // Uses the first pane each time, so a second Open replaces the chart there and pointers from
    // the earlier call must no longer be used. The panel flag is set on the pane before ShowView,
    // because the chart takes it from there when it is created.
    TMultiViewChild* pane = page->panes.GetAt(0);
    pane->PaneData()->infoVisible = sidePanel ? 1 : 0;
    VIEW_ATTR_15 a;
    a.viewType = type;
    a.stk = stk;
    auto* chart = dynamic_cast<TestChart*>(page->ShowView(pane->Node, &a, 0, 1, 0));
    if (!chart) return nullptr;
    // SendMessageA returns after the handler has run, so the first-show work is done here; the
    // pump then lets messages posted by it be handled before the test looks at the chart.
    SendMessageA(chart->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    return chart;
  }
  static std::vector<std::string> Tabs(TestChart* chart) {
    std::vector<std::string> tabs;
    for (int i = 0; i < chart->TabChooser->Tabs()->Count(); ++i)
      tabs.push_back(chart->TabChooser->Tabs()->Strings(i).c_str());
    return tabs;
  }
  // Clears the whole list first, since leftover entries of a longer list would still be shown.
  // Item numbers start at 1 and 0 marks an unused place. The given list must fit into detailItems.
  static void SetList(TestChart* chart, const std::vector<int>& items) {
    std::memset(chart->Attr.detailItems, 0, sizeof chart->Attr.detailItems);
    for (size_t i = 0; i < items.size(); ++i) chart->Attr.detailItems[i] = static_cast<BYTE>(items[i]);
  }
  // A slot counts as filled when its rectangle has a positive width, so cleared rectangles drop
  // out. The result is in rising slot order, which lets the tests compare whole lists.
  static std::vector<int> FilledSlots(const TestChart* chart) {
    std::vector<int> slots;
    for (int i = 0; i < kInfoHotRectCount; ++i)
      if (chart->InfoHotRects[i].right > chart->InfoHotRects[i].left) slots.push_back(i);
    return slots;
  }
  // Takes the 1-based item number used in the lists, while FormatInfoField counts from 0:
  // Field(chart, 1) asks for index 0. The colour is copied out only when the caller wants it.
  static std::string Field(TestChart* chart, int item, int* colour = nullptr) {
    char text[64];
    int c = 0;
    chart->FormatInfoField(text, &c, item - 1);
    if (colour) *colour = c;
    return text;
  }
  static POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
  // A futures quote with five levels on both sides.
  static void FiveLevels(int market, int row) {
    REALDATA& r = Real(market, row);
    // Prices are stored in hundredths. With the reference at 10000 and the last price at 10050,
    // the change is 0.50 and 0.50%.
    r.prevSettle = r.prevClose = 10000;
    r.last = 10050;
    r.open = 10000;
    r.high = 10080;
    r.low = 9950;
    r.settle = 10020;
    r.upperLimit = 11000;
    r.lowerLimit = 9000;
    r.volume = 1200;
    r.openInterest = 3400;
    // Bids run from 10049 down to 10045 with volumes 10 to 14, together 60; asks run from 10051 up
    // to 10055 with volumes 20 to 24, together 110. The expected -50 and -29.41% follow: (60 -
    // 110) / 170.
    for (int i = 0; i < 5; ++i) {
      r.bid[i] = {10049 - i, 10 + i};
      r.ask[i] = {10051 + i, 20 + i};
    }
  }

  // Here code is the row number in the market, as in Stk.
  struct Passed {
    int market, code;
    double price;
  };
  kwin::testing::TempTree tree;
  char savedUserPath[sizeof UserPath];
  FontEntry savedFonts[kFontTableSize];
  COLORREF savedColors[kColorTableSize];
  int savedGrap = 0;
  MFrameHooks savedHooks;
  TMultiViewMain* page = nullptr;
  std::vector<Passed> passed;
  int orders = 0;
};

// ---- The frame -----------------------------------------------------------------------------

TEST_F(ChartViewTest, SidePanelTabsFollowTheViewAndTheInstrumentKind) {
  // The first tab is common to all four cases. The second comes with the intraday view and the
  // third with the bond, so the cases vary the view type and the instrument separately.
  struct Case {
    uint16_t type;
    int market, row;
    std::vector<std::string> tabs;
  } cases[] = {
      {kViewKLine, kQH, 0, {"笔"}},
      {kViewIntraday, kQH, 0, {"笔", "价"}},
      {kViewKLine, kSH, kStockRow, {"笔"}},
      {kViewIntraday, kSH, kBondRow, {"笔", "价", "资"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " " << c.market << "/" << c.row);
    TestChart* chart = Open(c.type, Stk(c.market, c.row));
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(Tabs(chart), c.tabs);
    EXPECT_EQ(chart->TabChooser->TabIndex(), 0);
  }
  // The underlying of options offers their list, and its page shows the related grid.
  TestChart* stock = Open(kViewKLine, Stk(kSH, kStockRow));
  // Filled by hand because the fixture has no option records. The tabs are made from this list, so
  // they must be rebuilt before the new one appears.
  stock->RelatedOptions = {Stk(kQH, 0)};
  stock->BuildTabs(true);
  EXPECT_EQ(Tabs(stock), (std::vector<std::string>{"笔", "权"}));
  // The options page swaps one grid for the other inside the same page, so MsgPage has to stay
  // visible.
  stock->TabChooser->SetTabIndex(1);
  EXPECT_TRUE(stock->StringGrid2->Visible());
  EXPECT_FALSE(stock->StringGrid1->Visible());
  EXPECT_TRUE(stock->MsgPage->Visible());

  // The intraday view's tick mode offers no price-volume tab.
  TestChart* trend = Open(kViewIntraday, Stk(kQH, 0));
  // The argument says whether the price-volume tab may be offered. False both removes the tab and
  // clears PriceTabAllowed.
  trend->BuildTabs(false);
  EXPECT_EQ(Tabs(trend), std::vector<std::string>{"笔"});
  EXPECT_FALSE(trend->PriceTabAllowed);
  // Choosing the price-volume page opens the full tick series once.
  trend->BuildTabs(true);
  trend->TabChooser->SetTabIndex(1);
  // A value of 0 or more shows that choosing the tab opened the series. Leaving and returning
  // below must give the same number, otherwise a second series would have been requested.
  const int agent = trend->FullTickAgent;
  EXPECT_GE(agent, 0);
  EXPECT_TRUE(trend->PriceVolume->Visible());
  EXPECT_FALSE(trend->MsgPage->Visible());
  trend->TabChooser->SetTabIndex(0);
  trend->TabChooser->SetTabIndex(1);
  EXPECT_EQ(trend->FullTickAgent, agent);
}

// Checks which buttons the second box gets per view type, where it sits, and when the side panel
// gives way to a narrow chart. The intraday view lacks the period and gap buttons.
TEST_F(ChartViewTest, SecondCommandBoxAndTheSidePanelHideRule) {
  TestChart* kline = Open(kViewKLine, Stk(kQH, 0));
  ASSERT_NE(kline->SecondCmdBox, nullptr);
  EXPECT_EQ(std::vector<int>(kline->SecondCmdBox->codes, kline->SecondCmdBox->codes + kline->SecondCmdBox->count),
            (std::vector<int>{kCmdPeriodMenu, kCmdGap, kCmdPrev, kCmdNext, kCmdInfoPanel}));
  TestChart* trend = Open(kViewIntraday, Stk(kQH, 0));
  ASSERT_NE(trend->SecondCmdBox, nullptr);
  EXPECT_EQ(std::vector<int>(trend->SecondCmdBox->codes, trend->SecondCmdBox->codes + trend->SecondCmdBox->count),
            (std::vector<int>{kCmdPrev, kCmdNext, kCmdInfoPanel}));

  ASSERT_TRUE(trend->Panel1->Visible());
  ASSERT_TRUE(trend->N5->Checked());
  const int panel = trend->Panel1->Width();
  ASSERT_GT(panel, 50);
  // The panel is on the right; the second box sits just left of it.
  EXPECT_EQ(trend->Panel1->Left() + panel, trend->ClientWidth());
  RECT box{};
  GetWindowRect(trend->SecondCmdBox->hwnd, &box);
  POINT origin{0, 0};
  ClientToScreen(trend->Handle(), &origin);
  // The window rectangle is in screen coordinates, so the chart's client origin is subtracted
  // first. The box ends one pixel before the panel's left edge.
  EXPECT_EQ(box.left - origin.x, trend->Panel1->Left() - trend->SecondCmdBox->totalWidth - 1);

  // No more than 100 pixels wider than the panel: hidden; wider again: shown, while checked.
  trend->SetBounds(0, 0, panel + 100, 300);
  ktest::Pump(30);
  EXPECT_FALSE(trend->Panel1->Visible());
  trend->SetBounds(0, 0, panel + 101, 300);
  ktest::Pump(30);
  EXPECT_TRUE(trend->Panel1->Visible());
  // The click clears the menu item's check. The check and the width rule must both allow the
  // panel, so widening the chart to 300 pixels beyond the panel below does not bring it back.
  trend->N5Click(nullptr);
  EXPECT_FALSE(trend->Panel1->Visible());
  trend->SetBounds(0, 0, panel + 300, 300);
  ktest::Pump(30);
  EXPECT_FALSE(trend->Panel1->Visible());
}

TEST_F(ChartViewTest, PanelOnTheLeftLeavesTheSecondBoxBesideThePaneBox) {
  // The same value goes into the installed and the user's settings file, so the result does not
  // depend on which of them wins.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/defui.ini", "[UI]\r\nProperty=4\r\n"));
  ASSERT_TRUE(tree.WriteFile("KorlanUser/defui.ini", "[UI]\r\nProperty=4\r\n"));
  // The page was created in SetUp and may already have caused defui.ini to be read. Without
  // clearing, the chart could open with the cached property instead of the new one.
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  TestChart* chart = Open(kViewKLine, Stk(kQH, 0));
  // Confirms that the bit came through from the file before the positions are checked; without it
  // the panel would be on the right and the next lines would fail for a misleading reason.
  ASSERT_EQ(chart->Attr.property & 4, 4u);
  EXPECT_EQ(chart->Panel1->Left(), 0);
  RECT box{};
  GetWindowRect(chart->SecondCmdBox->hwnd, &box);
  POINT origin{0, 0};
  ClientToScreen(chart->Handle(), &origin);
  const int own = chart->CommandBox() ? chart->CommandBox()->totalWidth : 0;
  // With the panel on the left, the right edge belongs to the pane's own command box, and the
  // second box goes before it. A pane without its own box counts as width 0.
  EXPECT_EQ(box.left - origin.x, chart->ClientWidth() - own - chart->SecondCmdBox->totalWidth - 3);
}

// Drawing in XOR mode means that the same line drawn twice restores the picture. The pixels are
// checked after a draw, a move and a hide.
TEST_F(ChartViewTest, CrossHairIsDrawnAndErasedByXor) {
  TestChart* chart = Open(kViewKLine, Stk(kQH, 0), false);
  // Set by hand so that the probe points lie inside the drawing area: (10, 40) is on the
  // horizontal line at y = 40 and (50, 150) on the vertical one at x = 50.
  chart->ChartRect = {0, 0, 300, 200};
  ktest::Pump(30);
  const COLORREF back = ktest::Grab(chart->Handle()).At(10, 40);
  // XOR makes the expected line colour depend on what lies beneath. On black it is the table
  // colour itself; on other backgrounds it is a mixture.
  const COLORREF lines = back ^ ColorTable[15];
  chart->DrawCrossHair(50, 40, false);
  ktest::Image one = ktest::Grab(chart->Handle());
  EXPECT_EQ(one.At(10, 40), lines);
  EXPECT_EQ(one.At(50, 150), lines);
  // Moving it erases the old lines.
  chart->DrawCrossHair(80, 60, false);
  ktest::Image two = ktest::Grab(chart->Handle());
  EXPECT_EQ(two.At(10, 40), back);
  EXPECT_EQ(two.At(50, 150), back);
  EXPECT_EQ(two.At(10, 60), lines);
  // Hiding draws the shown lines once more.
  chart->CrossHairShown = true;
  chart->MousePoint = {80, 60};
  chart->HideCrossHair();
  EXPECT_EQ(ktest::Grab(chart->Handle()).At(10, 60), back);
  EXPECT_FALSE(chart->CrossHairShown);
}

TEST_F(ChartViewTest, CellTextThatDoesNotFitShowsStars) {
  TestChart* chart = Open(kViewKLine, Stk(kQH, 0), false);
  ktest::Pump(30);
  const ktest::Image before = ktest::Grab(chart->Handle());
  HDC dc = GetDC(chart->Handle());
  SelectObject(dc, ViewFont3);
  // Flipping all 24 colour bits gives an ink that differs from the background in each channel, so
  // counting exact matches finds the text.
  const COLORREF ink = before.At(30, 30) ^ 0xFFFFFF;
  SetTextColor(dc, ink);
  // An opaque background would paint a box behind the glyphs and could change the strips that are
  // compared below.
  SetBkMode(dc, TRANSPARENT);
  for (int alignment : {0, 2}) {
    // Alignment 0 uses the cell from x = 20 to 40 and alignment 2 the one from 120 to 140. At 20
    // pixels, both are too narrow for the eleven characters.
    RECT cell = {20 + alignment * 50, 20, 40 + alignment * 50, 40};
    chart->DrawCellText(dc, cell, "12345678.90", alignment, 0);
  }
  ReleaseDC(chart->Handle(), dc);
  const ktest::Image after = ktest::Grab(chart->Handle());
  // "***" begins at the cell's left edge in both, and nothing is drawn left of it.
  EXPECT_GT(after.Count(20, 20, 40, 40, ink), 0);
  EXPECT_GT(after.Count(120, 20, 140, 40, ink), 0);
  // The strips left of the cells must be unchanged. Right-aligned text that did not fit would
  // spill into them, the second strip being the one that shows it.
  EXPECT_EQ(after.Count(0, 0, 19, 60, ink), before.Count(0, 0, 19, 60, ink));
  EXPECT_EQ(after.Count(100, 0, 119, 60, ink), before.Count(100, 0, 119, 60, ink));
}

// Follows one reference-counted list through its life: created with one hold, handed over in the
// view attributes, and let go when the chart holding it is replaced.
TEST_F(ChartViewTest, ThePagingListPassesToOneViewAndIsFreedWithItsLastHolder) {
  PagingList* list = NewPagingList(3);
  ASSERT_NE(list, nullptr);
  TMultiViewChild* pane = page->panes.GetAt(0);
  VIEW_ATTR_15 a;
  a.viewType = kViewKLine;
  a.stk = Stk(kQH, 0);
  a.pagingList = list;
  a.pagingPos = 2;
  HoldPagingList(list);  // the test's own hold, so the block can be inspected afterwards
  auto* chart = dynamic_cast<TestChart*>(page->ShowView(pane->Node, &a, 0, 1, 0));
  ASSERT_NE(chart, nullptr);
  // The pointer in the attributes is cleared on the handover, so these attributes cannot give the
  // same hold to a second view.
  EXPECT_EQ(a.pagingList, nullptr);
  EXPECT_EQ(chart->PagingListPtr, list);
  EXPECT_EQ(chart->PagingIndex, 2);
  // One hold belongs to the test and one to the chart. The chart took over the creator's hold
  // instead of adding another, which would have made three.
  EXPECT_EQ(list->holders, 2);
  Open(kViewIntraday, Stk(kQH, 0));  // replaces the chart
  ktest::Pump(30);
  EXPECT_EQ(list->holders, 1);
  // Gives back the test's own hold, the last one, which frees the list. It must not be read after
  // this.
  ReleasePagingList(list);
}

// ---- The information page ------------------------------------------------------------------

TEST_F(ChartViewTest, FieldValuesByInstrumentKind) {
  FiveLevels(kQH, 0);
  // The average price is 4950000 / 5000 = 990, shown as 9.90. That and the last price of 990 are
  // below the previous close of 1000, hence the falling colour 18.
  REALDATA& stock = Real(kSH, kStockRow);
  stock.prevClose = 1000;
  stock.last = 990;
  stock.volume = 5000;
  stock.amount = 4950000.0;
  BondInfo& bond = *GetBondInfo(MarketTable[kSH], kBondRow);
  std::strcpy(bond.code, "019610");
  bond.accruedInterest = 1.25;
  // The bond has a last price but no previous close, so its change reads "---". Its full price is
  // 100.50 + 1.25 = 101.75.
  Real(kSH, kBondRow).last = 10050;
  REALDATA& index = Real(kSH, kIndexRow);
  index.prevClose = 300000;
  index.last = 301000;
  // A first bid is set on purpose, so that "---" for item 17 comes from the instrument being an
  // index and not from an empty quote.
  index.bid[0] = {100, 5};
  // The colour is a number of the colour table: 20 for above the reference, 18 for below, 19 for
  // equal or no value, and 32 for figures without a direction.
  struct Case {
    int market, row, item;
    const char* text;
    int colour;
  } cases[] = {
      {kQH, 0, 1, "100.50", 20},    // last above the previous settlement
      {kQH, 0, 2, "100.20", 20},    // settlement of a futures market
      {kQH, 0, 3, "0.50", 20},
      {kQH, 0, 5, "0.50%", 20},
      {kQH, 0, 10, "99.50", 18},
      {kQH, 0, 11, "3400", 32},     // open interest
      {kQH, 0, 15, "-29.41%", 18},  // bids 60 against asks 110
      {kQH, 0, 16, "-50", 18},
      {kQH, 0, 17, "100.49", 20},
      {kQH, 0, 22, "10", 32},
      {kQH, 0, 31, "100.55", 20},
      {kQH, 0, 13, "0", 20},        // no trend series: no outer volume
      {kQH, 0, 39, "---", 19},
      {kQH, 0, 53, "---", 19},
      {kSH, kStockRow, 1, "9.90", 18},
      {kSH, kStockRow, 11, "495.00万", 32},
      {kSH, kStockRow, 2, "9.90", 18},  // amount over volume brought to the price's decade
      {kSH, kStockRow, 52, "495.00万", 32},
      {kSH, kStockRow, 44, "---", 19},      // no finance records
      {kSH, kIndexRow, 17, "---", 19},      // indexes have no depth
      {kSH, kBondRow, 49, "1.25", 32},
      {kSH, kBondRow, 50, "101.75", 32},    // clean price and accrued interest
      {kSH, kStockRow, 49, "---", 19},      // no bond record
      {kSH, kBondRow, 3, "---", 19},        // no reference price: no change
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.market << "/" << c.row << " item " << c.item);
    // Opened without the side panel: the field texts come from the quote and the instrument, so
    // nothing has to be painted first.
    TestChart* chart = Open(kViewKLine, Stk(c.market, c.row), false);
    int colour = -1;
    EXPECT_EQ(Field(chart, c.item, &colour), c.text);
    EXPECT_EQ(colour, c.colour);
  }
}

TEST_F(ChartViewTest, LabelsByInstrumentKind) {
  // Not a whole hundred, which is what turns the settlement label of this instrument into the
  // delivery estimate.
  Real(kZJ, 0).settle = 245050;
  Real(kZJ, 0).last = 245000;
  Real(kZJ, 0).prevSettle = 244000;
  struct Case {
    int market, row, item;
    const char* label;
  } cases[] = {
      {kQH, 0, 2, "结算"},     {kQH, 0, 11, "持仓"},  {kQH, 0, 12, "仓差"},
      {kWP, 0, 11, "持仓"},    {kSH, kStockRow, 11, "金额"}, {kSH, kStockRow, 2, "均价"},
      {kXH, 0, 1, "现价"},     {kXH, 0, 4, "前均"},   {kXH, 0, 11, "订货量"},
      {kXH, 0, 3, "涨跌"},     {kZJ, 0, 2, "交割(估)"}, {kZJ, 1, 2, "结算"},
      {kQH, 0, 53, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.market << "/" << c.row << " item " << c.item);
    TestChart* chart = Open(kViewKLine, Stk(c.market, c.row), false);
    EXPECT_EQ(chart->GetInfoFieldLabel(c.item - 1), c.label);
  }
  // The delivery estimate shows two decimals; a whole hundred is an ordinary settlement.
  TestChart* chart = Open(kViewKLine, Stk(kZJ, 0), false);
  // Three decimals make the two formats distinguishable: an estimate keeps two and gives 2450.50,
  // an ordinary settlement follows the instrument and gives 2450.000.
  MarketTable[kZJ]->NameTable[0].reserved1 = 3;
  EXPECT_EQ(Field(chart, 2), "2450.50");
  // 245050 leaves 50 when divided by 100 and counts as an estimate; 245000 leaves 0 and does not.
  // The label and the text are worked out from the live quote, so no reopening is needed.
  Real(kZJ, 0).settle = 245000;
  EXPECT_EQ(chart->GetInfoFieldLabel(1), "结算");
  EXPECT_EQ(Field(chart, 2), "2450.000");
}

TEST_F(ChartViewTest, DepthRowsAndPageHeightFollowTheQuote) {
  // Items 31 down to 27 are the sell prices from level 5 to level 1, and 17 to 21 the buy prices
  // from level 1 to level 5. The rest belong to the general block below.
  const std::vector<int> defaults = {31, 30, 29, 28, 27, 17, 18, 19, 20, 21, 1, 2, 3, 4, 5, 6, 7,
                                     8,  9,  10, 37, 38, 11, 12, 13, 14};
  FiveLevels(kQH, 0);
  TestChart* chart = Open(kViewKLine, Stk(kQH, 0));
  SetList(chart, defaults);
  chart->PaintInfoPage();
  // Five ask rows (levels 5 to 1) above five bid rows, then the general block with its prices.
  EXPECT_EQ(FilledSlots(chart), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
  // Slot numbers also have to run down the page, with the highest sell level on top and the lowest
  // buy level at the bottom.
  for (int i = 1; i < 10; ++i) EXPECT_GT(chart->InfoHotRects[i].top, chart->InfoHotRects[i - 1].top) << i;
  const int fiveHeight = chart->InfoPageHeight;
  EXPECT_EQ(chart->MsgPage->Height(), fiveHeight);

  // Nothing beyond the first level: one sell and one buy row.
  for (int i = 1; i < 5; ++i) Real(kQH, 0).bid[i] = Real(kQH, 0).ask[i] = {0, 0};
  chart->PaintInfoPage();
  // A level keeps its slot however many are shown: sell level n is slot 5 - n and buy level n is
  // slot 4 + n. One level therefore leaves 4 and 5, and three levels fill 2 to 7.
  EXPECT_EQ(FilledSlots(chart), (std::vector<int>{4, 5, 10, 11, 12, 13, 14, 15}));
  EXPECT_LT(chart->InfoPageHeight, fiveHeight);

  // A stock whose levels 4 and 5 are empty on one side shows three levels on both.
  REALDATA& s = Real(kSH, kStockRow);
  s.prevClose = 1000;
  s.last = 1000;
  // The buy side has all five levels and the sell side three. The page shows the same number on
  // both, so the shorter side decides.
  for (int i = 0; i < 5; ++i) {
    s.bid[i] = {999 - i, 10};
    s.ask[i] = {1001 + i, i < 3 ? 10 : 0};
    if (i >= 3) s.ask[i].price = 0;
  }
  TestChart* stock = Open(kViewKLine, Stk(kSH, kStockRow));
  SetList(stock, defaults);
  stock->PaintInfoPage();
  EXPECT_EQ(FilledSlots(stock), (std::vector<int>{2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}));

  // A list with an odd number of general items still counts its last row.
  SetList(stock, {1, 2, 3});
  // The general block holds two items per row. Three items take two rows, as four do, while two
  // items take one, so the heights of the first two lists match and the third is smaller.
  stock->PaintInfoPage();
  const int odd = stock->InfoPageHeight;
  SetList(stock, {1, 2, 3, 4});
  stock->PaintInfoPage();
  EXPECT_EQ(stock->InfoPageHeight, odd);
  SetList(stock, {1, 2});
  stock->PaintInfoPage();
  EXPECT_LT(stock->InfoPageHeight, odd);

  // An index of a stock market gets its nine fixed rows whatever the list says.
  TestChart* index = Open(kViewKLine, Stk(kSH, kIndexRow));
  // The one-item list and the full list must give the same height, since an index page ignores the
  // list altogether.
  SetList(index, {1});
  index->PaintInfoPage();
  const int nine = index->InfoPageHeight;
  SetList(index, defaults);
  index->PaintInfoPage();
  EXPECT_EQ(index->InfoPageHeight, nine);
  // An index has no price to pass on, so its page leaves no place that reacts to a click.
  EXPECT_TRUE(FilledSlots(index).empty());
}

// GrapPriceMode decides which gesture passes a price. In mode 0 the double-click does; in mode 1
// the single press does, and the double-click places an order instead.
TEST_F(ChartViewTest, PriceClicksInBothGrabModes) {
  FiveLevels(kQH, 0);
  TestChart* chart = Open(kViewKLine, Stk(kQH, 0));
  SetList(chart, {31, 30, 29, 28, 27, 17, 18, 19, 20, 21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // The rectangles come from painting, so the page must be painted after the list is set and
  // before the click points are taken.
  chart->PaintInfoPage();
  chart->Activate();
  ASSERT_TRUE(chart->Active);
  // Slot 5 is the first buy price, slot 0 the fifth sell price and slot 11 the day's low, by the
  // slot order of the page.
  const POINT bid1 = Centre(chart->InfoHotRects[5]);
  const POINT ask5 = Centre(chart->InfoHotRects[0]);
  const POINT low = Centre(chart->InfoHotRects[11]);

  GrapPriceMode = 0;
  chart->MsgPageMouseDown(nullptr, mbLeft, {}, bid1.x, bid1.y);
  EXPECT_TRUE(passed.empty());
  // A double-click brings no position of its own; it uses the place of the press before it. That
  // gives the first buy price, 10049 / 100 = 100.49.
  chart->MsgPageDblClick(nullptr);
  ASSERT_EQ(passed.size(), 1u);
  EXPECT_EQ(passed[0].code, 0);
  EXPECT_DOUBLE_EQ(passed[0].price, 100.49);
  EXPECT_EQ(orders, 0);

  GrapPriceMode = 1;
  chart->MsgPageMouseDown(nullptr, mbLeft, {}, ask5.x, ask5.y);
  ASSERT_EQ(passed.size(), 2u);
  EXPECT_DOUBLE_EQ(passed[1].price, 100.55);
  chart->MsgPageMouseDown(nullptr, mbLeft, {}, low.x, low.y);
  ASSERT_EQ(passed.size(), 3u);
  EXPECT_DOUBLE_EQ(passed[2].price, 99.50);
  // A double-click orders through the trading panel and passes no price.
  chart->MsgPageDblClick(nullptr);
  // The press before the double-click has already passed the price, so the order follows without a
  // second one and the count stays at 3.
  EXPECT_EQ(orders, 1);
  EXPECT_EQ(passed.size(), 3u);
  // Outside every price nothing is passed.
  chart->MsgPageMouseDown(nullptr, mbLeft, {}, 1, 1);
  EXPECT_EQ(passed.size(), 3u);
}

TEST_F(ChartViewTest, HoverUnderlinesOnePriceAtATime) {
  FiveLevels(kQH, 0);
  TestChart* chart = Open(kViewKLine, Stk(kQH, 0));
  SetList(chart, {27, 17, 1, 2});
  chart->PaintInfoPage();
  // Even with a short list the first sell and buy prices keep slots 4 and 5.
  const RECT ask = chart->InfoHotRects[4], bid = chart->InfoHotRects[5];
  chart->MsgPageMouseMove(nullptr, {}, Centre(ask).x, Centre(ask).y);
  // The underline is global state, not a member of the chart. It remembers the line drawn, so that
  // the next move can remove it.
  EXPECT_TRUE(InfoUnderline.drawn);
  EXPECT_EQ(InfoUnderline.from.y, ask.bottom - 1);
  EXPECT_EQ(chart->MsgPage->Cursor(), crHandPoint);
  chart->MsgPageMouseMove(nullptr, {}, Centre(bid).x, Centre(bid).y);
  EXPECT_EQ(InfoUnderline.from.y, bid.bottom - 1);
  ktest::Image image = ktest::Grab(chart->Panel1->Handle());
  // The rectangles are used unshifted on a picture of Panel1, which works while the page starts at
  // the panel's top left corner. The old line must be gone and the new one there.
  EXPECT_EQ(image.Count(ask.left, ask.bottom - 1, ask.right, ask.bottom, ColorTable[32]), 0);
  EXPECT_GT(image.Count(bid.left, bid.bottom - 1, bid.right, bid.bottom, ColorTable[32]), 0);
  // Leaving the prices must undo both signs of a clickable place, the line and the hand cursor.
  chart->MsgPageMouseMove(nullptr, {}, 1, 1);
  EXPECT_FALSE(InfoUnderline.drawn);
  EXPECT_EQ(chart->MsgPage->Cursor(), crDefault);
}

TEST_F(ChartViewTest, TheFuturesPageLooksAsApproved) {
  const struct {
    int key;
    COLORREF colour;
  } scheme[] = {{1, RGB(0, 0, 0)},      {14, RGB(128, 0, 0)},   {19, RGB(0, 220, 0)},
                {20, RGB(220, 220, 220)}, {21, RGB(255, 60, 60)}, {24, RGB(255, 255, 0)},
                {30, RGB(220, 220, 220)}, {31, RGB(192, 192, 192)}, {33, RGB(255, 255, 0)}};
  // The keys count from 1 and the table from 0, so key 20 sets entry 19. Entries not listed keep
  // the colours from SetUp, and the approved picture depends on those as well.
  for (const auto& c : scheme) ColorTable[c.key - 1] = c.colour;
  FiveLevels(kQH, 0);
  TestChart* chart = Open(kViewIntraday, Stk(kQH, 0));
  SetList(chart, {31, 30, 29, 28, 27, 17, 18, 19, 20, 21, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 37, 38,
                  11, 12, 13, 14});
  // 200 pixels beyond the panel keeps the chart above the limit of 100 at which the panel hides.
  // The fixed height keeps the picture's size the same from run to run.
  chart->SetBounds(0, 0, chart->Panel1->Width() + 200, 560);
  ktest::Pump(30);
  chart->PaintInfoPage();
  ktest::Pump(30);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(chart->Panel1->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/info_page_futures.png"));
}

// ---- Instrument services -------------------------------------------------------------------

TEST_F(ChartViewTest, ForeignFuturesConversionFromTheTwoSettingsFiles) {
  // The fields are factor, native unit, converted unit, decimals and currency. The spaces around
  // the bars in the CL line must be trimmed, or the unit texts would not match.
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/forfur.ini",
                             "[PARAM]\r\nCL= 10 | 美元/桶 | 元/吨 | 0 | USD \r\nGC=10|美元|元|1|XXX\r\n"));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/forex.ini", "[FOREX]\r\nUSD=6.8\r\n"));
  // The factor is multiplied by the currency's rate: 10 x 6.8 = 68 for CL. GC names a currency
  // without a rate and stays at 10 x 1.
  struct Case {
    int market, row;
    double factor;
    int decimals;
    const char* native;
    const char* converted;
  } cases[] = {
      {kWP, 0, 68, 0, "美元/桶", "元/吨"},
      {kWP, 1, 10, 1, "美元", "元"},  // a currency the rates do not hold: rate 1
      {kQH, 0, 1, 0, "", ""},         // not a foreign-futures market
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.market << "/" << c.row);
    TestChart* chart = Open(kViewKLine, Stk(c.market, c.row), false);
    // Called by hand, because TestChart itself loads the settings only when it is told to show an
    // instrument.
    chart->LoadInstrumentSettings();
    EXPECT_NEAR(chart->ConvFactor, c.factor, 1e-9);
    EXPECT_EQ(chart->ConvDecimals, c.decimals);
    EXPECT_STREQ(chart->NativeUnitText, c.native);
    EXPECT_STREQ(chart->ConvUnitText, c.converted);
  }
}

TEST_F(ChartViewTest, TheUnitRowTogglesConvertedPricesAndANewInstrumentStartsNeutral) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/forfur.ini", "[PARAM]\r\nGC=10|美元|元|1|USD\r\n"));
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/forex.ini", "[FOREX]\r\nUSD=6.8\r\n"));
  Real(kWP, 1).last = 12345;
  Real(kWP, 1).prevSettle = 12000;
  Real(kQH, 0).last = 5000;
  TestChart* chart = Open(kViewKLine, Stk(kWP, 1));
  chart->LoadInstrumentSettings();
  SetList(chart, {1, 4});
  chart->PaintInfoPage();
  // Slot 10 is the last price. Slot 17 is the unit row, present because the instrument has a
  // conversion.
  ASSERT_EQ(FilledSlots(chart), (std::vector<int>{10, 17}));
  EXPECT_EQ(Field(chart, 1), "123.45");
  // In this mode a press on a price passes it at once, so the empty list checked below really
  // tells something about the unit row.
  GrapPriceMode = 1;
  chart->Activate();
  const POINT unit = Centre(chart->InfoHotRects[kInfoUnitSlot]);
  chart->MsgPageMouseDown(nullptr, mbLeft, {}, unit.x, unit.y);
  EXPECT_TRUE(chart->ConvertedUnits);
  EXPECT_EQ(Field(chart, 1), "8394.6");  // 123.45 x 68 with one decimal
  EXPECT_TRUE(passed.empty());           // the unit row passes no price
  chart->MsgPageMouseDown(nullptr, mbLeft, {}, unit.x, unit.y);
  EXPECT_FALSE(chart->ConvertedUnits);
  // Conversion is switched on again before the instrument changes; otherwise the neutral state
  // afterwards would prove nothing.
  chart->MsgPageMouseDown(nullptr, mbLeft, {}, unit.x, unit.y);
  ASSERT_TRUE(chart->ConvertedUnits);

  // The next instrument has no unit settings: its prices are its own, with its own decimals.
  chart->OnNotify(kNotifyShowInstrument, Stk(kQH, 0), kQH, 0);
  EXPECT_FALSE(chart->ConvertedUnits);
  EXPECT_EQ(chart->ConvDecimals, 0);
  EXPECT_DOUBLE_EQ(chart->ConvFactor, 1.0);
  EXPECT_EQ(Field(chart, 1), "50.00");
  chart->PaintInfoPage();
  // The unit row's rectangle must be cleared when it is not painted, or a press at the old place
  // would still toggle the units.
  EXPECT_EQ(chart->InfoHotRects[kInfoUnitSlot].right, 0);
}

TEST_F(ChartViewTest, BlockTabsSurviveARenumberingThroughTheMainFormHooks) {
  TestChart* chart = Open(kViewKLine, Stk(kQH, 0));
  // The pane showed a board of blocks 1, 3 and 2 with 3 current before the chart.
  VIEW_ATTR_15 board;
  // The tabs hold block numbers, which a rebuild makes invalid. The hooks therefore save names
  // beforehand and look the numbers up again afterwards.
  board.viewType = kViewQuoteBoard;
  board.tabCount = 3;
  board.tabs[0] = 1;
  board.tabs[1] = 3;
  board.tabs[2] = 2;
  board.blockId = 3;
  // Added last, because the hooks work on the newest history entry, the board the user would
  // return to from the chart.
  chart->History()->Add(board);
  ASSERT_TRUE(Hooks().saveBoardBlockNames);
  ASSERT_TRUE(Hooks().restoreBoardBlocks);
  Hooks().saveBoardBlockNames(chart);
  // The names follow the order of the tabs, not of the table: blocks 1, 3 and 2 are the second,
  // fourth and third names given in SetUp.
  EXPECT_EQ(chart->SavedBlockNames, (std::vector<std::string>{"自选二", "自选四", "自选三"}));
  EXPECT_EQ(chart->SavedCurrentBlock, "自选四");

  // The rebuild renumbers the blocks and drops "自选三".
  MakeBlocks({"自选四", "新块", "自选一", "自选二"});
  // The saved names are looked up in the new table: "自选二" is now 3, "自选四" is 0, and "自选三" is
  // missing and dropped. That leaves the tabs 3 and 0 in their old order, with 0 current.
  Hooks().restoreBoardBlocks(chart);
  const VIEW_ATTR_15& entry = chart->History()->GetData()[chart->History()->GetCount() - 1];
  EXPECT_EQ(entry.tabCount, 2);
  EXPECT_EQ(std::vector<int>(entry.tabs, entry.tabs + 2), (std::vector<int>{3, 0}));
  EXPECT_EQ(entry.blockId, 0u);
  // The same result has to reach the history entry, the chart's attributes and the pane's data; a
  // place left out would still hold the old numbers.
  EXPECT_EQ(chart->Attr.tabCount, 2);
  EXPECT_EQ(std::vector<int>(chart->Attr.tabs, chart->Attr.tabs + 2), (std::vector<int>{3, 0}));
  EXPECT_EQ(Val(chart->PaneData()->tabCount), 2u);
  EXPECT_EQ(std::vector<int>(chart->PaneData()->tabs, chart->PaneData()->tabs + 2), (std::vector<int>{3, 0}));
  EXPECT_EQ(Val(chart->PaneData()->blockId), 0u);

  // The hook that repaints the page is the chart's too.
  chart->InfoPageHeight = 0;
  Hooks().paintInfoPage(chart);
  EXPECT_GT(chart->InfoPageHeight, 0);

  // When no saved name survives, the board keeps its old tabs.
  MakeBlocks({"别的"});
  // The names saved earlier are still used, and the new table has none of them. An empty result
  // would leave the board without tabs, so the old two remain.
  Hooks().restoreBoardBlocks(chart);
  EXPECT_EQ(chart->History()->GetData()[chart->History()->GetCount() - 1].tabCount, 2);
}

TEST_F(ChartViewTest, TheSubscriptionAddsGrantedRelatedOptionsOnceBelow256) {
  // The fixture does not save the user's rights, so this test keeps its own copy and puts it back
  // at the end.
  const UserRights saved = CurrentUserRights;
  std::memset(&CurrentUserRights, 0, sizeof CurrentUserRights);
  CurrentUserRights.marketRights[0] = MarketRight{2100, 0x80000000u};  // QH type 0 only
  TestChart* chart = Open(kViewKLine, Stk(kSH, kStockRow), false);
  // The first option is in the market granted above, the second in one without rights, so one of
  // the two may be added.
  chart->RelatedOptions = {Stk(kQH, 0), Stk(kZJ, 1)};
  EArray<STKMS> full(0);
  // Market 9 is not one of the fixture's, so the filler entries cannot be equal to an option. This
  // list is already at the limit and must stay as it is.
  for (int i = 0; i < 256; ++i) full.Add(STKMS(9, static_cast<uint16_t>(i)));
  chart->CollectSubscription(&full);
  EXPECT_EQ(full.GetCount(), 256);
  EArray<STKMS> room(0);
  for (int i = 0; i < 255; ++i) room.Add(STKMS(9, static_cast<uint16_t>(i)));
  chart->CollectSubscription(&room);
  chart->CollectSubscription(&room);
  ASSERT_EQ(room.GetCount(), 256);
  // 255 entries leave room for one, and it must be the granted QH option at the end of the list.
  EXPECT_TRUE(room.GetAt(255) == STKMS(kQH, 0));
  CurrentUserRights = saved;
}

TEST_F(ChartViewTest, ApplyingTheSkinSizesThePanelAndReadsTheDisplaySettings) {
  TestChart* chart = Open(kViewKLine, Stk(kQH, 0));
  ASSERT_TRUE(tree.WriteFile("KorlanUser/clrfont.ini", "[Parameter]\r\nKLineMode=1\r\nAntiAlias=1\r\n"));
  // The page has been built already, so the file written above might not be read without this.
  ConfigureMgr::GetInstance()->ClearCachesForTesting();
  chart->ApplySkin();
  EXPECT_EQ(KLineMode, 1);
  EXPECT_EQ(AntiAlias, 1);
  HDC dc = GetDC(chart->Handle());
  SIZE zero{}, wide{};
  SelectObject(dc, ViewFont3);
  GetTextExtentPoint32A(dc, "0", 1, &zero);
  SelectObject(dc, ViewFont2);
  // The length is in bytes: the character takes two in the source's double-byte text.
  GetTextExtentPoint32A(dc, "芝", 2, &wide);
  ReleaseDC(chart->Handle(), dc);
  const int d = zero.cx, c = wide.cx;
  // The width is a sum of column widths, in digits d and Chinese characters c, whichever is wider.
  // With d = 7 and c = 13 it is 39 + 63 + 70 + 26 + 35 + 2 = 235.
  EXPECT_EQ(chart->Panel1->Width(), std::max(5 * d, 3 * c) + std::max(9 * d, 2 * c) +
                                        2 * std::max(5 * d, 2 * c) + 2 * c + 5 * d + 2);
  // Both settings are globals that the fixture does not restore, and they would change how later
  // charts are drawn.
  KLineMode = AntiAlias = 0;
}

TEST_F(ChartViewTest, ADroppedInstrumentSwitchesTheChartAndItsFileGoes) {
  TestChart* chart = Open(kViewKLine, Stk(kSH, kStockRow));
  // Plays the dragging side: writes the file for a drop number, sends the number to the chart and
  // reports whether the file is gone afterwards.
  auto drop = [&](uint32_t number, const std::string& bytes) {
    const std::string path = DroppedInstrumentPath(number);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // The file was opened without sharing, so the chart could not read or delete it while this
    // handle is open.
    CloseHandle(file);
    SendMessageA(chart->Handle(), UM_DROP_INSTRUMENTS, number, 0);
    return GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES;
  };
  ASSERT_FALSE(DroppedInstrumentFolder().empty());
  // The length is given because the text contains zero bytes: 2 + 1 + 6 + 1 = 10. The lower-case
  // names must still find market QH and CU1509.
  EXPECT_TRUE(drop(41, std::string("qh\0cu1509\0", 10)));
  ASSERT_EQ(chart->shown.size(), 1u);
  EXPECT_EQ(chart->Attr.stk.market, kQH);
  EXPECT_EQ(Val(chart->Attr.stk.code), 0);
  // An unknown code and an unknown market leave the chart where it was, but the file is used up
  // all the same, so no drops pile up in the folder.
  EXPECT_TRUE(drop(42, std::string("QH\0XX9999\0", 10)));
  EXPECT_TRUE(drop(43, std::string("NOPE\0CU1509\0", 12)));
  EXPECT_EQ(chart->shown.size(), 1u);
  EXPECT_EQ(chart->Attr.stk.market, kQH);
}

// ---- The popup menu ----------------------------------------------------------------------------

std::vector<std::string> Captions(TMenuItem* item) {
  std::vector<std::string> captions;
  for (int i = 0; i < item->Count(); ++i) captions.emplace_back(item->Items(i)->Caption().c_str());
  return captions;
}

TEST_F(ChartViewTest, ThePopupOffersTicksOnlyBeyondIndexesAndListsTheUserBlocksOfNow) {
  // With these two changes the slots 0 and 2 are left, so the menu must list the first and third
  // names.
  BlockTable[1].inUse = 0;               // a user block no longer in use
  BlockTable[3].kind = kBlockDownloaded;  // not the user's
  const struct {
    int market, row;
    bool follow, ticks;
  } cases[] = {{kSH, kIndexRow, false, false}, {kSH, kStockRow, true, true}, {kQH, 0, false, true}};
  for (const auto& c : cases) {
    TestChart* chart = Open(kViewIntraday, Stk(c.market, c.row));
    ASSERT_TRUE(chart);
    chart->Follow = c.follow;
    // The handler that runs when the menu opens sets visibility, checks and the block list from
    // the current state. It is called directly, without showing a menu.
    chart->PopupMenu1Popup(nullptr);
    EXPECT_EQ(chart->Tickfm->Visible(), c.ticks) << c.market << "/" << c.row;
    EXPECT_EQ(chart->dadantiqu->Visible(), c.ticks) << c.market << "/" << c.row;
    EXPECT_TRUE(chart->Minfm->Visible());
    EXPECT_EQ(chart->NSync->Checked(), c.follow);
    EXPECT_EQ(Captions(chart->AddBk), (std::vector<std::string>{"自选一", "自选三"}));
  }
  // A block made after the last popup is there at the next one.
  BlockTable[4] = BLOCKINFO{};
  std::snprintf(BlockTable[4].name, sizeof BlockTable[4].name, "%s", "新的");
  BlockTable[4].blockId = 4;
  BlockTable[4].inUse = 1;
  BlockTable[4].kind = kBlockUser;
  // Without raising the slot count the new block would lie beyond the end of the table and not be
  // found.
  BlockSlotCount = 5;
  TestChart* chart = Open(kViewKLine, Stk(kQH, 0));
  chart->PopupMenu1Popup(nullptr);
  EXPECT_EQ(Captions(chart->AddBk), (std::vector<std::string>{"自选一", "自选三", "新的"}));
  // The tag carries the block's number, 4, while the menu position is 2. The two differ as soon as
  // a slot is skipped, so a command must go by the tag.
  EXPECT_EQ(chart->AddBk->Items(2)->Tag, 4);
  // The base hides nothing the views keep for themselves, and prints only where a view asks.
  EXPECT_FALSE(chart->prt->Visible());
  EXPECT_FALSE(chart->N3->Enabled());
  EXPECT_TRUE(chart->N9->Checked());
}

TEST_F(ChartViewTest, HotkeyCaptionsComeFromTheTable) {
  HotKeyEntry saved[kHotKeyTableSize];
  std::memcpy(saved, HotKeyTable, sizeof saved);
  // Loads the key assignments the captions below expect. The table is global, hence the copy taken
  // above and put back at the end.
  LoadHotKeys();
  TestChart* chart = Open(kViewKLine, Stk(kQH, 0));
  chart->UpdateHotkeyText();
  // The key starts at the 15th byte: four Chinese characters take 8 bytes and 6 spaces, "K线图"
  // takes 5 bytes and 9 spaces.
  EXPECT_STREQ(chart->N5->Caption().c_str(), "信息窗口      CTRL+L");
  EXPECT_STREQ(chart->Keckfm->Caption().c_str(), "K线图         F5");
  EXPECT_STREQ(chart->AddBk->Caption().c_str(), "加入自选      CTRL+Z");
  // Command 81 has no key by default: the plain caption.
  EXPECT_STREQ(chart->A2->Caption().c_str(), "加入预警(&A)");
  char key[] = "F11";
  // A command's entry is at its number less one, so 81 is entry 80. The key text is a writable
  // array because ParseHotKey takes a non-constant pointer.
  ParseHotKey(&HotKeyTable[80], key);
  chart->UpdateHotkeyText();
  EXPECT_STREQ(chart->A2->Caption().c_str(), "加入预警      F11");
  std::memcpy(HotKeyTable, saved, sizeof saved);
}

// Member buffers for the fixture's blocks, as the block table keeps them.
struct BlockMembers {
  // Covers the slots in use at this moment, so it must be created after MakeBlocks, with no change
  // of BlockSlotCount during its life.
  BlockMembers() {
    for (int b = 0; b < BlockSlotCount; ++b)
      BlockTable[b].members = static_cast<BLOCKITEM*>(HeapAllocGuarded(sizeof(BLOCKITEM) * kMaxBlockMembers));
  }
  // Runs at the end of the test body, before TearDown clears the block table. Setting the pointers
  // to null keeps that clearing from meeting freed buffers.
  ~BlockMembers() {
    for (int b = 0; b < BlockSlotCount; ++b) {
      if (BlockTable[b].members) HeapFreeGuarded(BlockTable[b].members);
      BlockTable[b].members = nullptr;
    }
  }
};

TEST_F(ChartViewTest, AddingToABlockKeepsOneMemberAndAlwaysTellsThePanes) {
  BlockMembers buffers;
  std::vector<std::vector<int>> told;
  // Replaces the real broadcast with a record of code, market, row and block. The lambda refers to
  // a local list; TearDown restores the hooks afterwards.
  Hooks().notifyPanesOfUpdate = [&told](int code, STKPTR stk, int param, intptr_t) {
    told.push_back({code, stk.market, Val(stk.code), param});
  };
  TestChart* chart = Open(kViewKLine, Stk(kSH, kStockRow));
  // Fills the submenu; before that there are no block items to click.
  chart->PopupMenu1Popup(nullptr);
  ASSERT_EQ(chart->AddBk->Count(), 4);
  chart->AddBk->Items(2)->Click();
  // The second click finds the instrument already in the block and adds nothing, yet the panes are
  // told again, which is why two equal notices are expected.
  chart->AddBk->Items(2)->Click();
  const BLOCKINFO& block = BlockTable[2];
  ASSERT_EQ(block.memberCount, 1);
  EXPECT_EQ(Val(block.members[0].market), kSH);
  EXPECT_EQ(Val(block.members[0].code), kStockRow);
  EXPECT_EQ(Val(block.members[0].order), 0);
  const std::vector<int> notice = {kNotifyBlockChanged, kSH, kStockRow, 2};
  EXPECT_EQ(told, (std::vector<std::vector<int>>{notice, notice}));

  // A full block takes nothing more; a block that is gone, or one without members, hears nothing.
  BlockTable[1].memberCount = kMaxBlockMembers;
  chart->AddCurrentToBlock(1);
  EXPECT_EQ(BlockTable[1].memberCount, kMaxBlockMembers);
  EXPECT_EQ(told.size(), 3u);
  BlockTable[3].inUse = 0;
  chart->AddCurrentToBlock(3);
  // 77 is beyond the four slots and must be turned away before the table is read at that index.
  chart->AddCurrentToBlock(77);
  EXPECT_EQ(BlockTable[3].memberCount, 0);
  EXPECT_EQ(told.size(), 3u);

  // The main form's add-to-block hotkey reaches the chart through the production wiring.
  Hooks().chartCommand = ProductionHooks().chartCommand;
  Hooks().chartCommand(chart, ChartCommand::kAddToBlock, 0);
  EXPECT_EQ(BlockTable[0].memberCount, 1);
  EXPECT_EQ(told.size(), 4u);
}

TEST_F(ChartViewTest, AnAlertFromTheChartGoesToTheEngine) {
  // A local engine takes the place of the global one. The pointer must be put back before this
  // object goes out of scope.
  TAlarm engine(nullptr, false);
  TAlarm* savedEngine = Alarm;
  auto savedRunner = ChartRunDialog;
  TestChart* chart = Open(kViewKLine, Stk(kSH, kStockRow));
  // No engine: nothing opens.
  int runs = 0;
  std::string label;
  // Takes the place of running the dialog modally: it fills in the form as a user would and
  // returns the button pressed. A dialog of another kind is cancelled, so the test cannot hang.
  ChartRunDialog = [&](TForm& dialog) {
    ++runs;
    auto* editor = dynamic_cast<TModifyAlert*>(&dialog);
    if (!editor) return static_cast<int>(mrCancel);
    label = editor->Label5->Caption().c_str();
    editor->data.up = 12.5f;
    return static_cast<int>(mrOk);
  };
  Alarm = nullptr;
  chart->A2Click(nullptr);
  EXPECT_EQ(runs, 0);
  Alarm = &engine;
  chart->A2Click(nullptr);
  EXPECT_EQ(runs, 1);
  // The name and code come from the name table, so the dialog is shown to be for the chart's own
  // instrument.
  EXPECT_EQ(label, "浦发(600000)");
  ASSERT_EQ(engine.items.size(), 1u);
  EXPECT_EQ(engine.items[0].stock.AsInt(), Stk(kSH, kStockRow).AsInt());
  EXPECT_FLOAT_EQ(engine.items[0].up, 12.5f);
  Alarm = savedEngine;
  ChartRunDialog = savedRunner;
}

TEST_F(ChartViewTest, AnotherInstrumentFromThePickerAndOnlyOnePickerAtATime) {
  auto savedRunner = ChartRunDialog;
  TestChart* chart = Open(kViewKLine, Stk(kSH, kStockRow));
  int runs = 0;
  ChartRunDialog = [&](TForm& dialog) {
    auto* picker = dynamic_cast<TSelStockDlg*>(&dialog);
    if (!picker) return static_cast<int>(mrCancel);
    ++runs;
    // The global pointer must name the picker while it runs and be null again after it closes. It
    // is the lock that the second half of this test checks.
    EXPECT_EQ(ActiveInstrumentPicker, picker);
    picker->instrument = Stk(kQH, 0);
    return static_cast<int>(mrOk);
  };
  chart->N2Click(nullptr);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ActiveInstrumentPicker, nullptr);
  ASSERT_EQ(chart->shown.size(), 1u);
  EXPECT_EQ(chart->Attr.stk.market, kQH);
  // While a picker is open elsewhere nothing opens.
  TSelStockDlg other(nullptr, 0, 0);
  // Pretends that a picker is open in another window. The count of runs staying at 1 shows that
  // the click was ignored, not that the dialog was cancelled.
  ActiveInstrumentPicker = &other;
  chart->N2Click(nullptr);
  ActiveInstrumentPicker = nullptr;
  EXPECT_EQ(runs, 1);
  ChartRunDialog = savedRunner;
}

// ---- Printing ------------------------------------------------------------------------------------

struct PrintedFrame {
  int right = -1, bottom = -1;  // the frame's last column and row, -1 when not found
  int ink = 0, paper = 0;       // inside the frame
};

PrintedFrame FindFrame(const kvcl::testing::PrintToFile::Page& page, int mx, int my) {
  PrintedFrame f;
  // Scans along one row and one column 5 pixels inside the top left margin, so the scan does not
  // run along the top or left frame line itself.
  const int row = my + 5, col = mx + 5;
  // Coming in from the far edge, the first black pixel is the frame. The picture inside cannot be
  // hit before it.
  for (int x = page.width - 1; x > mx && f.right < 0; --x)
    if (page.At(x, row) == RGB(0, 0, 0)) f.right = x;
  for (int y = page.height - 1; y > my && f.bottom < 0; --y)
    if (page.At(col, y) == RGB(0, 0, 0)) f.bottom = y;
  // Samples each third pixel in both directions and leaves out the frame's own lines. When no
  // frame was found the bounds are -1 and the counts stay zero.
  for (int y = my + 1; y < f.bottom - 1; y += 3)
    for (int x = mx + 1; x < f.right - 1; x += 3) (page.At(x, y) == RGB(0, 0, 0) ? f.ink : f.paper)++;
  return f;
}

TEST_F(ChartViewTest, APrintedChartTurnsOnlyWhenThePageLiesTheOtherWay) {
  kwin::testing::TempTree folder;
  // Answers message boxes at once, since one that waited for a user would stop the test.
  auto savedBoxes = kwin::SetMessageBoxHandler([](HWND, const char*, const char*, UINT) { return IDOK; });
  TPrinter* printer = Printer();
  const TPrinterOrientation savedOrientation = printer->Orientation();
  // The picture is turned when the chart is wide and the paper upright, or the other way round. A
  // square chart gains nothing from turning and stays as it is.
  const struct {
    int width, height;
    TPrinterOrientation orientation;
    bool turned;
  } cases[] = {{800, 500, poPortrait, true},
               {800, 500, poLandscape, false},
               {500, 800, poLandscape, true},
               {600, 600, poPortrait, false}};
  int n = 0;
  for (const auto& c : cases) {
    page->SetBounds(0, 0, c.width, c.height);
    TestChart* chart = Open(kViewKLine, Stk(kQH, 0));
    ASSERT_TRUE(chart);
    ktest::Pump(30);
    // The chart is smaller than the page window around it, so the expected sizes use its own
    // measures and not those of the case.
    const int w = chart->Width(), h = chart->Height();
    printer->SetOrientation(c.orientation);
    const std::string pdf = folder.Path("chart" + std::to_string(n++) + ".pdf");
    kvcl::testing::PrintToFile out(pdf);
    chart->prtClick(nullptr);
    ASSERT_EQ(out.Pages().size(), 1u) << c.width << "x" << c.height;
    EXPECT_EQ(chart->RedrawFlags, 2);
    const auto& sheet = out.Pages()[0];
    // The frame holds the picture scaled into the margins, a quarter turned or not.
    const int P = sheet.width - 2 * (sheet.width / 20), Q = sheet.height - 2 * (sheet.height / 20);
    const int mx = sheet.width / 20, my = sheet.height / 20;
    float s;
    int iw, ih;
    if (c.turned) {
      // Turned, the chart's width runs along the sheet's height. With w = 800, h = 500, P = 900
      // and Q = 1300 the scale is min(1.625, 1.8) = 1.625, so iw = 812 - 1 = 811 and ih = 1300 - 1
      // = 1299.
      s = std::min(static_cast<float>(Q) / w, static_cast<float>(P) / h);
      iw = static_cast<int>(h * s) - 1, ih = static_cast<int>(w * s) - 1;
    } else {
      s = std::min(static_cast<float>(P) / w, static_cast<float>(Q) / h);
      iw = static_cast<int>(w * s) - 1, ih = static_cast<int>(h * s) - 1;
    }
    const PrintedFrame f = FindFrame(sheet, mx, my);
    // The frame lies one pixel outside the picture, so its far lines are at the margin plus the
    // picture's size plus 1.
    EXPECT_EQ(f.right, mx + iw + 1) << c.width << "x" << c.height;
    EXPECT_EQ(f.bottom, my + ih + 1) << c.width << "x" << c.height;
    // A black chart background prints as paper.
    EXPECT_GT(f.paper, 10 * f.ink) << c.width << "x" << c.height;
  }
  // A cancelled print dialog prints nothing.
  kvcl::testing::PrintToFile cancelled(folder.Path("none.pdf"), false);
  // The chart of the last case is still in the first pane. The false given to PrintToFile makes
  // the print dialog end as cancelled.
  dynamic_cast<TestChart*>(page->panes.GetAt(0))->Print();
  EXPECT_TRUE(cancelled.Pages().empty());
  // The printer object is shared by the whole process, so its orientation would otherwise carry
  // over into later tests.
  printer->SetOrientation(savedOrientation);
  kwin::SetMessageBoxHandler(savedBoxes);
  EXPECT_TRUE(std::filesystem::exists(folder.Path("chart0.pdf")));
}

}  // namespace
