// The intraday view's keys, mouse and overlays in a real page window: the tick list's paging,
// the tick zoom, the days of the minute trend, the splitter release, the overlay list and its
// limit, the title-row button's menu, the axis that does not fit one day, and the gap step of
// the price line while overlays are shown.
#include "client/chart/rend_form.h"
#include "client/chart/rend_form_test_support.h"
#include "client/mainframe/chart_frame_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "client/board/report.h"
#include "client/board/stock_picker.h"
#include "client/chart/trend_test_markets.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/hotkey_table.h"
#include "client/formula/index_params.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_commands.h"
#include "client/startup/production_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/data_agent.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/cursor_pos.h"
#include "platform/win32/menu.h"
#include "platform/win32/messages.h"

namespace {

using rend_testing::BitmapPixel;
using rend_testing::ExpectPicture;

using namespace trend_testing;

// Markets beyond the shared set: index futures of ids 2300 and 21004.
enum : int { kZJ = 5, kZX = 6 };

class RendFormInputTest : public TrendMarkets {
 protected:
  void SetUp() override {
    TrendMarkets::SetUp();
    tables.Pin({{1, RGB(0, 0, 0)}, {6, RGB(0, 160, 255)}, {12, RGB(90, 0, 0)}, {14, RGB(170, 0, 0)},
                {19, RGB(0, 200, 0)}, {20, RGB(230, 230, 230)}, {21, RGB(230, 40, 40)},
                {30, RGB(190, 190, 190)}, {33, RGB(220, 220, 0)}, {44, RGB(255, 255, 255)},
                {45, RGB(240, 200, 0)}, {51, RGB(220, 0, 220)}});

    // Room for more rows than the shared set's eight.
    auto roomy = [](MKTINFO info) {
      info.capacity = 32;
      return info;
    };
    const Sessions stock{{{570, 690}, {780, 900}}};
    delete MarketTable[kSH];
    MarketTable[kSH] = new TMarketData(kSH, roomy(Info(1000, 0, "SH", 8, 570, 900, 1, stock)));
    AddRow(kSH, "600000", 1000, 2);
    MarketTable[kZJ] = new TMarketData(kZJ, roomy(Info(2300, 1, "ZJ", 8, 570, 900, 100, stock)));
    MarketTable[kZX] = new TMarketData(kZX, roomy(Info(21004, 1, "ZX", 8, 570, 900, 100, stock)));
    MarketCount = 7;
    // Stocks 600001.. beside 600000, and the index "000300" last.
    for (int i = 1; i <= 8; ++i) AddRow(kSH, ("60000" + std::to_string(i)).c_str(), 1000, 2);
    index300 = AddRow(kSH, "000300", 1000, 2);
    std::strncpy(MarketTable[kSH]->NameTable[index300].name, "沪深300", 20);
    // More index futures than a fixed table of 20 would take.
    AddRow(kZJ, "IF0401", 10, 1);
    for (int i = 1; i < 12; ++i) AddRow(kZJ, ("IF04" + std::to_string(10 + i)).c_str(), 10, 1);
    for (int i = 0; i < 12; ++i) AddRow(kZX, ("ZX04" + std::to_string(10 + i)).c_str(), 10, 1);
    for (int m = 0; m < MarketCount; ++m)
      for (int row = 0; row < MarketTable[m]->InstrumentCount; ++row) {
        STKINFO& s = MarketTable[m]->NameTable[row];
        if (!s.name[0]) std::snprintf(s.name, sizeof s.name, "%s", s.code);
        REALDATA& q = MarketTable[m]->RealData[row];
        q.prevClose = q.prevSettle = q.open = 10000;
        q.last = 10120;
        q.high = 10200;
        q.low = 9900;
      }

    page = rend_testing::MakeIntradayPage();
  }
  void TearDown() override {
    rend_testing::DestroyIntradayPage(page);
    tables.Restore();
    TrendMarkets::TearDown();
  }

  TRendForm* Open(STKPTR stk = STKPTR(kSH, 0, 0)) {
    return rend_testing::OpenIntraday(page, stk, {2});
  }
  static void Fill(int agent, int n, int32_t price, int32_t step) {
    ASSERT_GE(agent, 0);
    CDataAgent& a = AgentAt(agent);
    ASSERT_GE(a.Capacity(), n);
    std::vector<TRENDREC> r = Minutes(n, price);
    for (int i = 0; i < n; ++i) r[i].price = price + (i % 120 < 60 ? i % 60 : 60 - i % 60) * step;
    std::memcpy(a.series, r.data(), sizeof(TRENDREC) * r.size());
    a.count = n;
  }
  // n ticks every 10 seconds from 10:00 in the view's own tick series.
  static void FillTicks(TRendForm* view, int n) {
    if (view->FullTickAgent < 0) view->OpenFullTicks();
    ASSERT_GE(view->FullTickAgent, 0);
    CDataAgent& a = AgentAt(view->FullTickAgent);
    if (a.Capacity() < n) {
      HeapFreeGuarded(a.series);
      a.series = HeapAllocGuarded(n * static_cast<int>(sizeof(TICKREC)));
    }
    ASSERT_GE(a.Capacity(), n);
    auto* t = static_cast<TICKREC*>(a.series);
    for (int i = 0; i < n; ++i) {
      const int second = 10 * 3600 + 10 * i;
      t[i] = TICKREC{};
      t[i].time = MakeTickTime(3, 2, second / 3600, second / 60 % 60, second % 60);
      t[i].price = 10000 + 10 * (i % 13);
      t[i].volume = 1 + i % 5;
      t[i].direction = static_cast<uint8_t>(i % 2 + 1);
    }
    a.count = n;
  }
  static void Press(TRendForm* view, WORD key, TShiftState shift = TShiftState()) {
    WORD k = key;
    view->TrendFormKeyDown(view, k, shift);
  }
  static std::vector<int> OverlayCodes(const TRendForm* view) {
    std::vector<int> codes;
    for (const COverlappedStock* e = view->Overlays; e; e = e->next) codes.push_back(e->instrument.code);
    return codes;
  }
  static std::string ItemText(HMENU menu, int position) {
    char text[64] = {};
    GetMenuStringA(menu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    return text;
  }

  TMultiViewMain* page = nullptr;
  int index300 = 0;
  rend_testing::PinnedTables tables;
};

// ---- Keys ----------------------------------------------------------------------------------------

TEST_F(RendFormInputTest, TheTickListPagesByWholePagesAndEndsOnTheNewestPage) {
  // 100 ticks in 3 columns of 10 rows: the newest page starts at 70; PageDown reaches 100,
  // which is the newest page again, and PageUp gives 40.
  EXPECT_EQ(TRendForm::TickListNewestStart(100, 3, 10), 70);
  const struct {
    int first;
    bool forward;
    int result;
  } steps[] = {{-1, true, -1}, {-1, false, 40}, {40, false, 10}, {10, false, 0}, {0, true, 30}, {30, true, 60},
               {60, true, -1}};
  for (const auto& s : steps)
    EXPECT_EQ(TRendForm::TickListPageFrom(s.first, 100, 3, 10, s.forward), s.result) << s.first << " " << s.forward;
  EXPECT_EQ(TRendForm::TickListNewestStart(25, 3, 10), 0);

  // The keys in the view's own page, over the view's tick series.
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  view->ShowDetailPage(28);
  ASSERT_EQ(view->ModeBits, kTrendModeTickList);
  ASSERT_GE(view->FullTickAgent, 0);
  int columns = 0, rows = 0;
  view->TickListGeometry(&columns, &rows);
  ASSERT_GE(columns, 1);
  ASSERT_GE(rows, 1);
  const int page = columns * rows;
  CDataAgent& ticks = AgentAt(view->FullTickAgent);
  // Home with every tick on one page is the newest page.
  ticks.count = std::min(page, ticks.Capacity());
  Press(view, VK_HOME);
  EXPECT_EQ(view->TickListFirst, -1);
  ticks.count = std::min(3 * page + 1, ticks.Capacity());
  ASSERT_GT(ticks.count, 2 * page);
  Press(view, VK_HOME);
  EXPECT_EQ(view->TickListFirst, 0);
  Press(view, VK_NEXT);
  EXPECT_EQ(view->TickListFirst, page);
  Press(view, VK_PRIOR);
  EXPECT_EQ(view->TickListFirst, 0);
  Press(view, VK_END);
  EXPECT_EQ(view->TickListFirst, -1);
  EXPECT_EQ(view->Attr.stk.code, 0) << "the tick list's paging keys page no instrument";
}

TEST_F(RendFormInputTest, UpAndDownZoomTheTickTrendAndStepTheDaysOfTheMinuteTrend) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  view->N16Click(view->Tickfm);
  ASSERT_EQ(view->ModeBits, kTrendModeTickTrend);
  // 500 ticks: at zoom 1 the window holds fewer, at 0.5 every one.
  FillTicks(view, 500);
  // The display settings' tick zoom reaches the view through the main form's hook.
  MFrameHooks hooks = ProductionHooks();
  hooks.setTickZoom(view, 6);
  EXPECT_FLOAT_EQ(view->TickTrend.zoom, 5.0f);
  hooks.setTickZoom(view, 0);
  ASSERT_FLOAT_EQ(view->TickTrend.zoom, 0.25f);
  ASSERT_EQ(view->TickTrend.tickCount, 500);
  const float in[] = {0.5f, 1.0f, 2, 3, 4, 5, 5};
  for (float z : in) {
    Press(view, VK_UP);
    EXPECT_FLOAT_EQ(view->TickTrend.zoom, z);
    EXPECT_EQ(view->TickTrend.endTick, 500) << "zooming in follows the newest tick";
  }
  // Down shrinks by one above 1 and halves below, unless every tick is shown already.
  for (float z : {4.0f, 3.0f, 2.0f, 1.0f}) {
    Press(view, VK_DOWN);
    EXPECT_FLOAT_EQ(view->TickTrend.zoom, z);
  }
  ASSERT_GT(view->TickTrend.firstTick, 0);
  Press(view, VK_DOWN);
  EXPECT_FLOAT_EQ(view->TickTrend.zoom, 0.5f);
  ASSERT_EQ(view->TickTrend.firstTick, 0);
  ASSERT_EQ(view->TickTrend.endTick, 500);
  Press(view, VK_DOWN);
  EXPECT_FLOAT_EQ(view->TickTrend.zoom, 0.5f);

  // Ctrl+Left and Shift+Right scroll by a window and by half of one.
  hooks.setTickZoom(view, 6);
  const int v = view->TickTrend.visibleCount;
  ASSERT_GE(v, 20);
  ASSERT_LE(3 * v, 500);
  view->TickTrend.firstTick = v + v / 2;
  view->RedrawAll(false);
  ASSERT_EQ(view->TickTrend.firstTick, v + v / 2);
  Press(view, VK_LEFT, TShiftState() << ssCtrl);
  EXPECT_EQ(view->TickTrend.firstTick, v / 2);
  Press(view, VK_LEFT, TShiftState() << ssCtrl);
  EXPECT_EQ(view->TickTrend.firstTick, 0);
  Press(view, VK_RIGHT, TShiftState() << ssShift);
  EXPECT_EQ(view->TickTrend.firstTick, v / 2);

  // Dragged right by 50 pixels at 5 pixels a tick: ten ticks earlier, and it stays there.
  view->TickTrend.firstTick = v + v / 2;
  view->RedrawAll(false);
  const IntRect f = view->TickTrend.ChartArea();
  const int y = (f.top + f.bottom) / 2, x0 = f.left + 20;
  view->TrendFormMouseMove(view, TShiftState(), x0, y);
  view->TrendFormMouseDown(view, mbLeft, TShiftState(), x0, y);
  view->TrendFormMouseMove(view, TShiftState(), x0 + 50, y);
  view->TrendFormMouseUp(view, mbLeft, TShiftState(), x0 + 50, y);
  EXPECT_EQ(view->TickTrend.firstTick, v + v / 2 - 10);

  // Counts set past the ticks held are never read or painted beyond them.
  view->TickTrend.tickCount = 5000;
  view->TickTrend.firstTick = 4000;
  view->RedrawAll(false);
  EXPECT_EQ(view->TickTrend.tickCount, 500);
  EXPECT_LE(view->TickTrend.endTick, 500);
  EXPECT_LE(view->TickTrend.pointCount, 500);

  // The minute trend: Down adds a day, but never an eleventh; Up drops the oldest.
  view->N16Click(view->Minfm);
  ASSERT_EQ(view->ModeBits, 0u);
  for (int i = 0; i < 9; ++i) ASSERT_TRUE(view->MultiTrend.AddHistoryDay(nullptr, 0, view->Attr));
  ASSERT_EQ(view->MultiTrend.days.size(), 10u);
  Press(view, VK_DOWN);
  EXPECT_EQ(view->MultiTrend.days.size(), 10u);
  Press(view, VK_UP);
  EXPECT_EQ(view->MultiTrend.days.size(), 9u);
}

TEST_F(RendFormInputTest, ASplitterReleasedNearAnEdgeKeepsATenthForEachPane) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  Fill(view->TrendAgent, 120, 10000, 3);
  view->RedrawAll(true);
  const IntRect r = view->MultiTrend.GetChartRect();
  const int height = r.bottom - r.top;
  ASSERT_GT(height, 40);
  const struct {
    int y;
    float share;
  } cases[] = {{r.top + height * 5 / 100, 0.1f}, {r.top + height * 95 / 100, 0.9f}, {r.top + height / 2, 0.5f}};
  for (const auto& c : cases) {
    const int split = view->MultiTrend.GetVolumeTop();
    view->TrendFormMouseDown(view, mbLeft, TShiftState(), 100, split + 2);
    ASSERT_TRUE(view->MultiTrend.IsSplitDragging());
    view->TrendFormMouseMove(view, TShiftState(), 100, c.y);
    EXPECT_EQ(view->CursorIndex, 1);
    view->TrendFormMouseUp(view, mbLeft, TShiftState(), 100, c.y);
    EXPECT_FALSE(view->MultiTrend.IsSplitDragging());
    EXPECT_NEAR(view->MultiTrend.priceRatio, c.share, 0.02f) << c.y;
    EXPECT_NEAR(view->PriceAreaRatio, c.share, 0.02f) << c.y;
    EXPECT_FALSE(view->SplitLineShown);
  }
  EXPECT_FLOAT_EQ(TRendForm::SplitShare(5, 0, 100), 0.1f);
  EXPECT_FLOAT_EQ(TRendForm::SplitShare(95, 0, 100), 0.9f);

  // The tick trend's splitter the same, over its own frame.
  view->N16Click(view->Tickfm);
  view->TickTrend.frame = {0, 20, 400, 220};
  view->TickTrend.paneSplitY = 150;
  view->TrendFormMouseDown(view, mbLeft, TShiftState(), 100, 152);
  EXPECT_EQ(view->TickTrend.splitDragging, 1);
  EXPECT_EQ(view->TickTrend.panDragging, 1);
  view->TrendFormMouseUp(view, mbLeft, TShiftState(), 100, 210);
  EXPECT_FLOAT_EQ(view->TickTrend.priceRatio, 0.9f);
  EXPECT_EQ(view->TickTrend.splitDragging, 0);
  EXPECT_EQ(view->TickTrend.panDragging, 0);
}

TEST_F(RendFormInputTest, DoubleClickAndEscapeSwitchTheCrossHair) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  view->TrendFormDblClick(view);
  EXPECT_TRUE(view->CrossHairOn);
  Press(view, VK_ESCAPE);
  EXPECT_FALSE(view->CrossHairOn);
  EXPECT_FALSE(view->WatchPage->Visible());
  // Esc again goes back in the pane's history.
  Press(view, VK_ESCAPE);
  MSG m;
  EXPECT_TRUE(PeekMessageA(&m, view->ContainerWindow(), UM_PANE_BACK, UM_PANE_BACK, PM_REMOVE));
  // With Enter as the cross-hair key, Enter switches it on and off.
  view->Attr.property |= 0x200;
  Press(view, VK_RETURN);
  EXPECT_TRUE(view->CrossHairOn);
  EXPECT_TRUE(view->WatchPage->Visible());
  Press(view, VK_RETURN);
  EXPECT_FALSE(view->CrossHairOn);
  EXPECT_FALSE(PeekMessageA(&m, view->ContainerWindow(), UM_PANE_SHOW_KLINE, UM_PANE_SHOW_KLINE, PM_REMOVE));
  // In a page the double click does nothing.
  view->ShowDetailPage(30);
  view->TrendFormDblClick(view);
  EXPECT_FALSE(view->CrossHairOn);
}

TEST_F(RendFormInputTest, TheReadOutsTagThePointerAndLeftAndRightStepThroughTheMinutes) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  Fill(view->TrendAgent, 120, 10000, 3);
  view->RedrawAll(true);
  const _TickData& today = *view->MultiTrend.days.back();
  ASSERT_EQ(today.recordCount, 120);
  const ChartPoint& p = today.points[10];
  const int priceY = (today.priceRect.top + view->MultiTrend.GetVolumeTop()) / 2;
  const int volumeY = (view->MultiTrend.GetVolumeTop() + today.volumeRect.bottom) / 2;

  // Without the cross-hair only the tags: a price, and the minute with a slash.
  view->ShowMinuteCrossHairInfo(p.x, priceY, &p, false);
  char price[32];
  std::snprintf(price, sizeof price, "%.2f", view->MultiTrend.YToPrice(priceY) * GetPriceRoundUnit(view->Attr) / 1000.0);
  EXPECT_STREQ(view->ValueTagText, price);
  EXPECT_EQ(std::string(view->TimeTagText).substr(2), "/" + std::string(view->TimeTagText).substr(3, 2) + " 09:40");
  EXPECT_FALSE(view->WatchPage->Visible());
  // In cross-hair mode a volume unit of 0 counts as 1.
  MarketTable[kSH]->NameTable[0].volumeUnit = 0;
  view->CrossHairOn = true;
  view->ShowMinuteCrossHairInfo(p.x, volumeY, &p, false);
  EXPECT_EQ(std::string(view->ValueTagText), std::to_string(view->MultiTrend.YToVolume(volumeY)));
  EXPECT_EQ(std::string(view->TimeTagText).substr(5), " 09:40");
  EXPECT_TRUE(view->WatchPage->Visible());
  // Outside the chart nothing is tagged.
  view->ShowMinuteCrossHairInfo(view->MultiTrend.frame.left, priceY, &p, false);
  EXPECT_STREQ(view->ValueTagText, "");

  // Right from point 10 goes to 11 and shows its minute; Left twice to 9.
  view->CrossHairOn = false;
  view->TrendFormMouseMove(view, TShiftState(), p.x, priceY);
  Press(view, VK_RIGHT);
  EXPECT_TRUE(view->CrossHairOn);
  EXPECT_EQ(view->MouseX, today.points[11].x);
  EXPECT_EQ(std::string(view->Label13->Caption().c_str()), "09:41");
  Press(view, VK_LEFT);
  Press(view, VK_LEFT);
  EXPECT_EQ(std::string(view->Label13->Caption().c_str()), "09:39");
  EXPECT_EQ(view->MouseY, priceY);
}

// ---- Overlays ----------------------------------------------------------------------------------

TEST_F(RendFormInputTest, AtMostSevenOverlaysEachOnceAndNeverTheChartsOwnInstrument) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->HasOverlays());
  view->AddOverlay(view->Attr.stk, true);
  EXPECT_EQ(view->Overlays, nullptr);
  for (int row = 1; row <= 8; ++row) view->AddOverlay(STKPTR(kSH, 0, static_cast<uint16_t>(row)), true);
  view->AddOverlay(STKPTR(kSH, 0, 3), true);
  EXPECT_EQ(OverlayCodes(view), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(view->HasOverlays());
  for (const COverlappedStock* e = view->Overlays; e; e = e->next) {
    EXPECT_GE(e->agentB, 0);
    EXPECT_EQ(e->flag, 0);
  }
  EXPECT_STREQ(view->Overlays->code, "600001");
  // Today's day holds them slot by slot.
  ASSERT_FALSE(view->MultiTrend.days.empty());
  EXPECT_EQ(view->MultiTrend.days.back()->overlayStk[6].code, 7);
  // They stay over another instrument, each with its agent opened again.
  view->OnNotify(kNotifyShowInstrument, STKPTR(kSH, 0, 8), 0, 0);
  EXPECT_EQ(OverlayCodes(view), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
  for (const COverlappedStock* e = view->Overlays; e; e = e->next) EXPECT_GE(e->agentB, 0);
  // While a picker is open elsewhere "商品叠加" opens none.
  TSelStockDlg other(nullptr, 0, 3);
  ActiveInstrumentPicker = &other;
  view->N13Click(nullptr);
  ActiveInstrumentPicker = nullptr;
  EXPECT_EQ(view->OverlayCount(), 7);

  // Esc in the distribution page over the minute trend takes them all away.
  view->ShowDetailPage(30);
  Press(view, VK_ESCAPE);
  EXPECT_EQ(view->ModeBits, 0u);
  EXPECT_EQ(view->Overlays, nullptr);
  EXPECT_FALSE(view->OverlaysOn);
  // The tick chart has none either, and hides their items.
  view->AddOverlay(STKPTR(kSH, 0, 1), true);
  view->N16Click(view->Tickfm);
  EXPECT_EQ(view->Overlays, nullptr);
  EXPECT_FALSE(view->N13->Visible());
  view->N16Click(view->Minfm);
  EXPECT_TRUE(view->N13->Visible());
  view->AddOverlay(STKPTR(kSH, 0, 1), true);
  view->N15Click(nullptr);
  EXPECT_EQ(view->Overlays, nullptr);
}

TEST_F(RendFormInputTest, TheIndexFutureMenuOffersTheIndexThenBothFuturesMarkets) {
  TRendForm* view = Open(STKPTR(kZJ, 0, 0));
  ASSERT_NE(view, nullptr);
  view->AddOverlay(STKPTR(kZX, 0, 2), true);
  view->AddOverlay(STKPTR(kZJ, 0, 3), true);
  std::vector<STKPTR> table;
  HMENU menu = view->BuildOverlayMenu(table);
  // "沪深300", the 12 of market 21004, the 12 of market 2300, a separator and the two commands.
  ASSERT_EQ(table.size(), 25u) << "the table holds every item";
  ASSERT_EQ(GetMenuItemCount(menu), 28);
  EXPECT_EQ(ItemText(menu, 0), "沪深300");
  EXPECT_EQ(ItemText(menu, 1), "ZX0410");
  EXPECT_EQ(ItemText(menu, 13), "IF0401");
  for (int i = 0; i < 25; ++i) EXPECT_EQ(GetMenuItemID(menu, i), static_cast<UINT>(i + 1)) << i;
  EXPECT_EQ(table[0].market, kSH);
  EXPECT_EQ(table[0].code, index300);
  EXPECT_TRUE(GetMenuState(menu, 4, MF_BYCOMMAND) & MF_CHECKED) << "ZX0412 is overlaid";
  EXPECT_TRUE(GetMenuState(menu, 17, MF_BYCOMMAND) & MF_CHECKED) << "IF0413 is overlaid";
  EXPECT_FALSE(GetMenuState(menu, 1, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_EQ(ItemText(menu, 26), "选择商品 (&S)");
  EXPECT_EQ(GetMenuItemID(menu, 26), 27u);
  EXPECT_EQ(GetMenuItemID(menu, 27), 28u);
  EXPECT_FALSE(GetMenuState(menu, 28, MF_BYCOMMAND) & MF_GRAYED);
  DestroyMenu(menu);

  // A checked item removes that overlay only; another item adds its instrument, the chart's
  // own is refused.
  view->RunOverlayMenuChoice(17, table);
  EXPECT_EQ(OverlayCodes(view), (std::vector<int>{2}));
  view->RunOverlayMenuChoice(1, table);
  EXPECT_EQ(OverlayCodes(view), (std::vector<int>{2, index300}));
  view->RunOverlayMenuChoice(14, table);
  EXPECT_EQ(OverlayCodes(view), (std::vector<int>{2, index300}));
  view->RunOverlayMenuChoice(28, table);
  EXPECT_EQ(view->Overlays, nullptr);

  // A stock chart without overlays: the picker item and a grayed "取消叠加 (&C)".
  TRendForm* stock = Open();
  ASSERT_NE(stock, nullptr);
  menu = stock->BuildOverlayMenu(table);
  EXPECT_TRUE(table.empty());
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(ItemText(menu, 1), "取消叠加 (&C)");
  EXPECT_EQ(GetMenuItemID(menu, 0), 2u);
  EXPECT_TRUE(GetMenuState(menu, 3, MF_BYCOMMAND) & MF_GRAYED);
  DestroyMenu(menu);
  // With overlays it lists them, checked, before a separator.
  stock->AddOverlay(STKPTR(kSH, 0, 4), true);
  menu = stock->BuildOverlayMenu(table);
  ASSERT_EQ(GetMenuItemCount(menu), 4);
  EXPECT_EQ(ItemText(menu, 0), "600004");
  EXPECT_TRUE(GetMenuState(menu, 1, MF_BYCOMMAND) & MF_CHECKED);
  DestroyMenu(menu);
}

// The main form gets the refusal.
using RendFormOverlayFrameTest = rend_testing::InMainForm<RendFormInputTest>;

TEST_F(RendFormOverlayFrameTest, AMergedAxisLongerThanADayRemovesEveryOverlay) {
  TRendForm* view = Open(STKPTR(kAllDay8, 0, 0));
  ASSERT_NE(view, nullptr);
  view->AddOverlay(STKPTR(kSH, 0, 0), true);
  view->AddOverlay(STKPTR(kAllDay7, 0, 0), true);
  ASSERT_EQ(view->OverlayCount(), 2);
  Fill(view->TrendAgent, 300, 10000, 2);
  ASSERT_EQ(Taken(UM_OVERLAY_ERROR), 0);
  // The all-day market an hour away brings its data: its day and ours no longer share one
  // axis of a day.
  Fill(view->Overlays->next->agentB, 200, 10000, 1);
  SendMessageA(view->Handle(), UM_AGENT_DATA, kAgentPushed, view->Overlays->next->agentB);
  view->Timer1->OnTimer(view->Timer1);
  EXPECT_EQ(view->Overlays, nullptr);
  EXPECT_FALSE(view->OverlaysOn);
  EXPECT_EQ(Taken(UM_OVERLAY_ERROR), 1);
  // The next tick draws the chart alone.
  EXPECT_TRUE(view->RedrawPending);
  view->Timer1->OnTimer(view->Timer1);
  EXPECT_FALSE(view->RedrawPending);
  EXPECT_EQ(view->MultiTrend.days.back()->hasOverlays, 0);
  EXPECT_EQ(Taken(UM_OVERLAY_ERROR), 0);
}

TEST_F(RendFormOverlayFrameTest, CtrlOOpensThePickerAndItsInstrumentIsOverlaid) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  // The caption shows the user's key once the table is loaded.
  const HotKeyEntry keep = HotKeyTable[66];
  HotKeyTable[66].command = 67;
  std::snprintf(HotKeyTable[66].key, sizeof HotKeyTable[66].key, "F7");
  view->UpdateHotkeyText();
  char key[32] = {};
  FormatHotkeyText(&HotKeyTable[66], key);
  EXPECT_EQ(std::string(view->N13->Caption().c_str()), std::string("商品叠加      ") + key);
  HotKeyTable[66] = keep;

  static STKPTR picked;
  picked = STKPTR(kSH, 0, 5);
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    if (!ActiveInstrumentPicker) return;
    ActiveInstrumentPicker->instrument = picked;
    ActiveInstrumentPicker->SetModalResult(mrOk);
  });
  ProductionHooks().chartCommand(view, ChartCommand::kOverlay, 0);
  KillTimer(nullptr, timer);
  EXPECT_EQ(OverlayCodes(view), (std::vector<int>{5}));
  EXPECT_EQ(ActiveInstrumentPicker, nullptr);
  EXPECT_EQ(GetFocus(), view->PaneWindow()) << "the chart has the keys again";
  EXPECT_GE(Taken(UM_RESUBSCRIBE), 1);
}

TEST_F(RendFormInputTest, WithOverlaysAMissingMinuteIsDrawnAsAStep) {
  // The all-day overlay puts the lunch break's minutes on the axis: the chart's price line
  // goes flat over them before it moves to the afternoon's first price.
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  view->AddOverlay(STKPTR(kAllDay8, 0, 0), true);
  ASSERT_NE(view->Overlays, nullptr);
  Fill(view->TrendAgent, 240, 10000, 4);
  Fill(view->Overlays->agentB, 900, 10050, 1);
  view->RedrawAll(true);
  ASSERT_EQ(view->MultiTrend.days.back()->GetOverlayRecordCount(0), 900);
  ktest::Pump(30);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(view->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/trend_overlay_gap_step.png"));
}

// ---- Cross-hair --------------------------------------------------------------------------------

TEST_F(RendFormInputTest, TheCrossHairFollowsThePointerSurvivesARedrawAndGoesWhenSwitchedOffOrLeft) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  Fill(view->TrendAgent, 120, 10000, 3);
  view->RedrawAll(true);
  const IntRect r = view->MultiTrend.GetChartRect();
  ASSERT_FALSE(view->MultiTrend.days.empty());
  const int x = view->MultiTrend.days.back()->points[60].x, y = r.top + (r.bottom - r.top) / 3;
  const int probe = r.top + 3;  // on the vertical line only
  const COLORREF clean = BitmapPixel(view, x, probe);

  // Without the cross-hair the move shows only the tags: no lines.
  view->TrendFormMouseMove(view, TShiftState(), x, y);
  EXPECT_STRNE(view->ValueTagText, "");
  EXPECT_STRNE(view->TimeTagText, "");
  EXPECT_EQ(BitmapPixel(view, x, probe), clean);

  view->TrendFormDblClick(view);
  ASSERT_TRUE(view->CrossHairOn);
  view->TrendFormMouseMove(view, TShiftState(), x, y);
  EXPECT_NE(BitmapPixel(view, x, probe), clean);
  EXPECT_EQ(view->CrossHairX, x);
  EXPECT_TRUE(view->WatchPage->Visible());
  // The average reads in the price's own units.
  const double price = std::atof(view->Label7->Caption().c_str()), average = std::atof(view->Label10->Caption().c_str());
  ASSERT_GT(price, 0);
  EXPECT_NEAR(average, price, price * 0.05);
  // A redraw paints a picture without it, and puts it back at the pointer.
  view->RedrawAll(true);
  EXPECT_EQ(view->CrossHairX, x);
  EXPECT_NE(BitmapPixel(view, x, probe), clean);

  // The pointer leaving erases it; redraws leave it away until the pointer is back.
  SendMessageA(view->Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(BitmapPixel(view, x, probe), clean);
  EXPECT_EQ(view->CrossHairX, 0);
  EXPECT_TRUE(view->CrossHairOn);
  view->RedrawAll(true);
  EXPECT_EQ(BitmapPixel(view, x, probe), clean);
  view->TrendFormMouseMove(view, TShiftState(), x, y);
  EXPECT_NE(BitmapPixel(view, x, probe), clean);

  // Esc switches it off: the lines go with it.
  Press(view, VK_ESCAPE);
  EXPECT_FALSE(view->CrossHairOn);
  EXPECT_EQ(BitmapPixel(view, x, probe), clean);
  EXPECT_FALSE(view->WatchPage->Visible());

  // A page opened over it ends cross-hair mode; back on the trend no line is left.
  view->TrendFormDblClick(view);
  view->TrendFormMouseMove(view, TShiftState(), x, y);
  ASSERT_NE(BitmapPixel(view, x, probe), clean);
  view->ShowDetailPage(28);
  EXPECT_FALSE(view->CrossHairOn);
  EXPECT_EQ(view->CrossHairX, 0);
  Press(view, VK_ESCAPE);
  ASSERT_EQ(view->ModeBits, 0u);
  EXPECT_FALSE(view->CrossHairOn);
  EXPECT_EQ(BitmapPixel(view, x, probe), clean);
}

TEST_F(RendFormInputTest, ASplitterDragMovesOneXorLine) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  Fill(view->TrendAgent, 120, 10000, 3);
  view->RedrawAll(true);
  const IntRect r = view->MultiTrend.GetChartRect();
  const int split = view->MultiTrend.GetVolumeTop();
  const int x = (r.left + r.right) / 2, y1 = r.top + 40, y2 = r.top + 60;
  const COLORREF row1 = BitmapPixel(view, x, y1), row2 = BitmapPixel(view, x, y2);
  view->TrendFormMouseDown(view, mbLeft, TShiftState(), x, split);
  view->TrendFormMouseMove(view, TShiftState(), x, y1);
  EXPECT_TRUE(view->SplitLineShown);
  EXPECT_EQ(view->SplitLineY, y1);
  EXPECT_NE(BitmapPixel(view, x, y1), row1);
  view->TrendFormMouseMove(view, TShiftState(), x, y2);
  EXPECT_EQ(BitmapPixel(view, x, y1), row1);
  EXPECT_NE(BitmapPixel(view, x, y2), row2);
  view->TrendFormMouseUp(view, mbLeft, TShiftState(), x, y2);
  EXPECT_FALSE(view->SplitLineShown);
}

TEST_F(RendFormInputTest, HomeAndEndPutTheCrossHairAndThePointerOnTheFirstAndLastPoint) {
  std::vector<POINT> moves;
  kwin::CursorPosHandler saved = kwin::SetCursorPosHandler([&moves](int x, int y) { moves.push_back({x, y}); });
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  Fill(view->TrendAgent, 120, 10000, 3);
  view->RedrawAll(true);
  ASSERT_FALSE(view->MultiTrend.days.empty());
  view->MultiTrend.cursorDay = static_cast<int>(view->MultiTrend.days.size()) - 1;
  const _TickData& today = *view->MultiTrend.days.back();
  ASSERT_GT(today.recordCount, 1);
  auto screen = [view](int x, int y) {
    POINT p{x, y};
    ::ClientToScreen(view->Handle(), &p);
    return p;
  };
  const struct {
    WORD key;
    int point;
  } minute[] = {{VK_HOME, 0}, {VK_END, today.recordCount - 1}};
  for (const auto& c : minute) {
    moves.clear();
    // Through the window, as the keyboard delivers them.
    ktest::PressKey(view->Handle(), c.key);
    ktest::Pump(10);
    const ChartPoint& p = today.points[c.point];
    EXPECT_TRUE(view->CrossHairOn);
    EXPECT_EQ(view->MultiTrend.cursorPoint, c.point);
    EXPECT_EQ(view->CrossHairX, p.x);
    EXPECT_EQ(view->MouseY, p.y);
    EXPECT_TRUE(view->IgnoreNextMouseMove);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].x, screen(p.x, p.y).x);
    EXPECT_EQ(moves[0].y, screen(p.x, p.y).y);
  }

  view->N16Click(view->Tickfm);
  FillTicks(view, 500);
  view->RedrawAll(true);
  const _Tick& t = view->TickTrend;
  ASSERT_GT(t.pointCount, 1);
  Press(view, VK_HOME);
  EXPECT_TRUE(view->CrossHairOn);
  EXPECT_EQ(t.cursorTick, t.firstTick);
  EXPECT_EQ(view->CrossHairX, t.points[0].x);
  Press(view, VK_END);
  EXPECT_EQ(t.cursorTick, t.endTick - 1);
  EXPECT_EQ(view->CrossHairX, t.points[t.endTick - 1 - t.firstTick].x);
  EXPECT_STRNE(view->TimeTagText, "");
  // The read-out shows the tick's own clock.
  char clock[8];
  std::snprintf(clock, sizeof clock, "%02d:%02d", TickHour(t.ticks[t.endTick - 1].time), TickMinute(t.ticks[t.endTick - 1].time));
  EXPECT_EQ(std::string(view->Label13->Caption().c_str()), clock);
  kwin::SetCursorPosHandler(saved);
}

TEST_F(RendFormInputTest, ARightClickOnTheTickPagesOpensTheViewMenu) {
  TRendForm* view = Open();
  ASSERT_NE(view, nullptr);
  int popups = 0;
  view->PopupMenu1->OnPopup = [&popups](TObject*) { ++popups; };
  view->ShowDetailPage(28);
  ktest::Pump(10);
  view->ShowDetailPage(30);
  ktest::Pump(10);
  ASSERT_NE(view->DrawGrid3, nullptr);
  for (TWinControl* c : std::initializer_list<TWinControl*>{view->OwnerDrawPanel1, view->DrawGrid2, view->DrawGrid3}) {
    view->ShowDetailPage(c == view->OwnerDrawPanel1 ? 28 : 30);
    ktest::Pump(10);
    ASSERT_TRUE(c->HandleAllocated());
    const int before = popups;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, [](HWND, UINT, UINT_PTR id, DWORD) {
      KillTimer(nullptr, id);
      EndMenu();
    });
    SendMessageA(c->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(5, 5));
    SendMessageA(c->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 5));
    KillTimer(nullptr, timer);
    ktest::Pump(10);
    EXPECT_EQ(popups, before + 1);
  }
  // The left button only activates the pane.
  const int before = popups;
  SendMessageA(view->OwnerDrawPanel1->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  SendMessageA(view->OwnerDrawPanel1->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(popups, before);
}

}  // namespace
