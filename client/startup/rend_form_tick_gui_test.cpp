// The intraday view's tick displays in a real page window: the tick trend, the tick list of a
// stock, a future and a kind-5 contract, the distribution page with its open and close
// statistics; the tick list's measures and natures, the page headers, the paging of the tick
// trend, the main form's page keys through its hooks; the title-row links, the overlay legend
// and the XOR cross-hair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "client/chart/rend_form.h"
#include "client/chart/rend_form_test_support.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/startup/production_hooks.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "client/market/calc_center.h"
#include "client/market/data_center.h"
#include "client/market/options_data_center.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"

struct OptionsDataTestPeer {
  static void MakeUnderlying(OptionsDataCenter& c, const STKPTR& option, const STKPTR& underlying) {
    c.underlyingOfOption_[option] = underlying;
    c.optionsOfUnderlying_[underlying].insert(option);
  }
  static void Forget(OptionsDataCenter& c, const STKPTR& option, const STKPTR& underlying) {
    c.underlyingOfOption_.erase(option);
    c.optionsOfUnderlying_.erase(underlying);
  }
};

using namespace market_records;

namespace {

using rend_testing::BitmapPixel;
using rend_testing::ExpectPicture;

enum : int { kSH = 0, kZJ = 1, kSG = 2 };

class RendFormTickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    tables.Pin({{1, RGB(0, 0, 0)}, {6, RGB(0, 160, 255)}, {7, RGB(255, 128, 0)},
                {12, RGB(90, 0, 0)}, {14, RGB(170, 0, 0)}, {16, RGB(200, 200, 200)},
                {19, RGB(0, 200, 0)}, {20, RGB(230, 230, 230)}, {21, RGB(230, 40, 40)},
                {22, RGB(255, 255, 160)}, {30, RGB(190, 190, 190)}, {31, RGB(150, 220, 255)},
                {33, RGB(220, 220, 0)}, {34, RGB(30, 30, 90)}, {38, RGB(255, 0, 255)},
                {44, RGB(255, 255, 255)}, {45, RGB(240, 200, 0)}, {48, RGB(120, 180, 120)},
                {51, RGB(220, 0, 220)}});

    MKTINFO sh = MakeInfo({1000, 0, "SH", 8, {1, 40}});
    MKTINFO zj = MakeInfo({2300, 1, "ZJ", 8, {100}});
    MKTINFO sg = MakeInfo({5000, 5, "SG", 8, {100}});
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile({sh, zj, sg}, 3)));
    EXPECT_TRUE(tree.WriteFile("korlan/data/SH/nametbl.qx",
                               Bytes(std::vector<STKINFO>{MakeStk("600000", "浦发", 0), MakeStk("900001", "指标", 1)})));
    EXPECT_TRUE(tree.WriteFile("korlan/data/ZJ/nametbl.qx",
                               Bytes(std::vector<STKINFO>{MakeStk("IF0401", "沪深", 0), MakeStk("IO0401", "期权", 0)})));
    EXPECT_TRUE(tree.WriteFile("korlan/data/SG/nametbl.qx", Bytes(std::vector<STKINFO>{MakeStk("AU", "黄金", 0)})));
    LoadMarketInfo();
    for (int m = 0; m < 3; ++m) {
      MarketTable[m] = new TMarketData(m, MarketInfoImage[m]);
      MarketTable[m]->LoadNameTable(1, 1);
      MarketTable[m]->MarketTime = DateTimeRec(2026, 3, 2, 11, 0, 0);
      for (int row = 0; row < MarketTable[m]->InstrumentCount; ++row) {
        STKINFO& s = MarketTable[m]->NameTable[row];
        s.reserved1 = m == kSH ? 2 : 1;
        s.priceDivisor = m == kSH ? 1000 : 10;
        s.volumeUnit = 1;
        REALDATA& q = MarketTable[m]->RealData[row];
        std::memset(&q, 0, sizeof q);
        q.prevClose = q.prevSettle = q.open = m == kSH ? 10000 : 34500;
        q.last = m == kSH ? 10120 : 34560;
        q.prevOpenInterest = 3000;
      }
    }
    page = rend_testing::MakeIntradayPage();
  }
  void TearDown() override {
    rend_testing::DestroyIntradayPage(page);
    DestroyMarketTables();
    tables.Restore();
  }

  TRendForm* Open(STKPTR stk, bool sidePanel = false) {
    return rend_testing::OpenIntraday(page, stk, {2, sidePanel});
  }
  // n ticks every 20 seconds from 10:20: the price walks up and down by the divisor's tenth, the
  // sides alternate in threes, and the open interest moves by the tick's whole volume, half of
  // it, nothing or back.
  static std::vector<TICKREC> Ticks(int n, int32_t base, int32_t step) {
    std::vector<TICKREC> r(static_cast<size_t>(n));
    int32_t interest = 3000;
    for (int i = 0; i < n; ++i) {
      const int second = 10 * 3600 + 20 * 60 + 20 * i;
      r[i].time = MakeTickTime(3, 2, second / 3600, second / 60 % 60, second % 60);
      r[i].direction = static_cast<uint8_t>(i % 7 == 6 ? 0 : (i / 3) % 2 + 1);
      r[i].price = base + step * ((i * 7) % 23 - 9);
      const int volume = 2 + (i * 13) % 17;
      r[i].volume = volume;
      const int change[6] = {volume, -volume, 0, volume / 2, -(volume / 2), 0};
      interest += change[i % 6];
      r[i].openInterest = interest;
    }
    return r;
  }
  static void FillTicks(TRendForm* view, const std::vector<TICKREC>& ticks) {
    if (view->FullTickAgent < 0) view->OpenFullTicks();
    ASSERT_GE(view->FullTickAgent, 0);
    CDataAgent& agent = AgentAt(view->FullTickAgent);
    const int n = static_cast<int>(ticks.size());
    if (agent.Capacity() < n) {
      HeapFreeGuarded(agent.series);
      agent.series = HeapAllocGuarded(n * static_cast<int>(sizeof(TICKREC)));
    }
    ASSERT_GE(agent.Capacity(), n);
    std::memcpy(agent.series, ticks.data(), sizeof(TICKREC) * ticks.size());
    agent.count = n;
  }

  kwin::testing::TempTree tree;
  TMultiViewMain* page = nullptr;
  rend_testing::PinnedTables tables;
};

TEST_F(RendFormTickTest, TheTickTrendTheTickListsAndTheDistributionPages) {
  const struct {
    STKPTR stk;
    int code;  // 0 the tick trend, else the page's command code
    int ticks;
    const char* picture;
  } cases[] = {{STKPTR(kZJ, 0, 0), 0, 150, "tick_trend_future.png"},
               {STKPTR(kSH, 0, 0), 28, 70, "tick_list_stock.png"},
               {STKPTR(kZJ, 0, 0), 28, 70, "tick_list_future.png"},
               {STKPTR(kSG, 0, 0), 28, 70, "tick_list_kind5.png"},
               {STKPTR(kZJ, 0, 0), 30, 120, "distribution_future.png"},
               {STKPTR(kSH, 0, 0), 30, 120, "distribution_stock.png"}};
  for (const auto& c : cases) {
    TRendForm* view = Open(c.stk);
    ASSERT_NE(view, nullptr);
    const bool stock = c.stk.market == kSH;
    FillTicks(view, Ticks(c.ticks, stock ? 10000 : 34500, stock ? 10 : 2));
    if (c.code == 0)
      view->N16Click(view->Tickfm);
    else
      view->ShowDetailPage(c.code);
    ExpectPicture(view, c.picture);
  }
}

TEST_F(RendFormTickTest, TheTickListMeasuresItsGroupsAndStartsWhereTheNewestTicksEnd) {
  // Widths of "0" 6 and of "芝" 12: groups of 31, 27 + 2 x 12 + 6 and 37 + 2 x 12 + 6 digits.
  const struct {
    int kind, width, groupWidth, groups, columns;
  } cases[] = {{0, 186, 186, 1, 4},      {0, 100, 186, 1, 4}, {0, 400, 186, 2, 4},
               {5, 192, 192, 1, 5},      {1, 252, 252, 1, 7}, {1, 520, 252, 2, 7}};
  for (const auto& c : cases) {
    const auto l = TRendForm::MeasureTickList(6, 12, 16, c.kind, c.width, 496);
    EXPECT_EQ(l.groupWidth, c.groupWidth) << c.kind << " " << c.width;
    EXPECT_EQ(l.groups, c.groups) << c.kind << " " << c.width;
    EXPECT_EQ(l.columnCount, c.columns) << c.kind;
    EXPECT_EQ(l.rows, 30);
    EXPECT_GE(l.spacing, 0);
  }
  // 100 ticks in 2 groups of 30 rows: 4 columns of rows, the last two shown, from tick 60.
  EXPECT_EQ(TRendForm::TickListFirstTick(-1, 30, 2, 100), 60);
  EXPECT_EQ(TRendForm::TickListFirstTick(-1, 30, 2, 45), 0);
  EXPECT_EQ(TRendForm::TickListFirstTick(-1, 30, 2, 0), 0);
  EXPECT_EQ(TRendForm::TickListFirstTick(40, 30, 2, 100), 40);

  const struct {
    int change, volume;
    uint8_t direction;
    const char *future, *kind5;
  } natures[] = {{5, 5, 1, "双开", "双订"},  {-5, 5, 2, "双平", "双转"}, {0, 5, 1, "多换", "多换"},
                 {0, 5, 2, "空换", "空换"},  {2, 5, 1, "多开", "多订"},  {2, 5, 2, "空开", "空订"},
                 {-2, 5, 1, "空平", "空转"}, {-2, 5, 2, "多平", "多转"}};
  const struct {
    int marketId;
    double opened, closed;
  } lots[] = {{2300, 13, 7}, {21004, 13, 7}, {2100, 6.5, 3.5}};
  for (const auto& c : lots) {
    double opened = 0, closed = 0;
    TRendForm::TickOpenClose(10, 3, c.marketId, &opened, &closed);
    EXPECT_DOUBLE_EQ(opened, c.opened) << c.marketId;
    EXPECT_DOUBLE_EQ(closed, c.closed) << c.marketId;
  }
  for (const auto& n : natures) {
    EXPECT_STREQ(TRendForm::TickNatureText(n.change, n.volume, n.direction, false), n.future) << n.change;
    EXPECT_STREQ(TRendForm::TickNatureText(n.change, n.volume, n.direction, true), n.kind5) << n.change;
  }
}

TEST_F(RendFormTickTest, TickColumnsWidenToTheirWidestTextWithinTheGroupsShare) {
  // A kind-1 group of 252 (48 48 36 30 30 30 30) or 300 wide; what each column's texts need.
  const struct {
    int width;
    int needed[7];
    bool fits;
  } cases[] = {
      {252, {45, 45, 20, 27, 27, 27, 27}, true},  // nothing wider: the measured layout stands
      {252, {45, 45, 20, 27, 39, 27, 27}, true},  // six-digit 开仓: room from the slack columns
      {300, {45, 45, 20, 39, 39, 39, 27}, true},  // room from the spacing
      {252, {50, 50, 40, 39, 39, 39, 30}, false}, // cannot fit: every text whole all the same
  };
  for (const auto& c : cases) {
    auto l = TRendForm::MeasureTickList(6, 12, 16, 1, c.width, 496);
    const int room = l.groupWidth + l.spacing;
    int before[7];
    std::copy(l.columns, l.columns + 7, before);
    TRendForm::FitTickColumns(c.needed, &l);
    int total = 0;
    bool grew = false;
    for (int k = 0; k < l.columnCount; ++k) {
      EXPECT_GE(l.columns[k], c.needed[k]) << c.width << " column " << k;
      total += l.columns[k];
      grew = grew || c.needed[k] > before[k];
    }
    EXPECT_EQ(l.groupWidth, total);
    if (c.fits) {
      EXPECT_LE(total, room) << c.width;
      EXPECT_EQ(l.groupWidth + l.spacing, room) << c.width;
    }
    if (!grew) { EXPECT_TRUE(std::equal(before, before + 7, l.columns)) << c.width; }
  }

  // Six-digit lots and opens in the futures list as painted: each column whole, 性质 too.
  TRendForm* view = Open(STKPTR(kZJ, 0, 0));
  ASSERT_NE(view, nullptr);
  auto ticks = Ticks(70, 34500, 2);
  for (auto& t : ticks) {
    t.volume *= 20000;
    t.openInterest *= 20000;
  }
  FillTicks(view, ticks);
  view->ShowDetailPage(28);
  ExpectPicture(view, "tick_list_future_six_digits.png");
}

TEST_F(RendFormTickTest, TheHeadersNameTheInstrumentOrTheLoadingAndTheEmptyPages) {
  TRendForm* view = Open(STKPTR(kZJ, 0, 0));
  ASSERT_NE(view, nullptr);
  // The main form's F1 (code 28) and F2 (30) reach the view through its hooks.
  MFrameHooks hooks = ProductionHooks();
  ASSERT_TRUE(hooks.showDetailPage);
  hooks.showDetailPage(view, 28);
  ASSERT_TRUE(view->Panel2 && view->Panel2->Visible());
  EXPECT_FALSE(view->Panel3->Visible());
  EXPECT_EQ(std::string(view->Panel5->Caption().c_str()), " 成交明细－沪深(IF0401)    PageUp 上翻、PageDown 下翻");
  view->SetLoadPercent(40);
  EXPECT_EQ(std::string(view->Panel5->Caption().c_str()), " 正在读取数据: 40%");
  view->SetLoadPercent(100);
  // The page opened again follows the newest ticks whatever tick it was paged to.
  view->TickListFirst = 40;
  view->ShowDetailPage(28);
  EXPECT_EQ(view->TickListFirst, 40);
  WORD back = VK_ESCAPE;
  view->TrendFormKeyDown(view, back, TShiftState());
  view->ShowDetailPage(28);
  EXPECT_EQ(view->TickListFirst, -1);

  // No ticks: the distribution has only its header row; the statistics stay for a future.
  hooks.showDetailPage(view, 30);
  EXPECT_FALSE(view->Panel2->Visible());
  ASSERT_TRUE(view->Panel3->Visible());
  EXPECT_EQ(std::string(view->Panel4->Caption().c_str()), " 价量分布－沪深(IF0401)");
  EXPECT_EQ(view->DrawGrid2->RowCount(), 1);
  EXPECT_EQ(view->DrawGrid2->FixedRows(), 0);
  EXPECT_TRUE(view->DrawGrid3->Visible());
  EXPECT_EQ(view->DrawGrid3->RowCount(), 9);
  EXPECT_EQ(view->DrawGrid2->ColWidths(1), view->ChartRect.right - view->ChartRect.left - 120);
  // Rows of FONT16's height and four tenths; a new scheme recolours the pages already made.
  EXPECT_EQ(view->DrawGrid2->DefaultRowHeight(), 16);
  ColorTable[33] = RGB(10, 20, 120);
  ColorTable[0] = RGB(5, 5, 5);
  FontTable[15].height = 20;
  view->ApplySkin();
  for (TDrawGrid* g : {view->DrawGrid2, view->DrawGrid3}) {
    EXPECT_EQ(g->DefaultRowHeight(), 28);
    EXPECT_EQ(static_cast<COLORREF>(g->FixedColor()), RGB(10, 20, 120));
    EXPECT_EQ(static_cast<COLORREF>(g->Color()), RGB(5, 5, 5));
  }
  EXPECT_EQ(static_cast<COLORREF>(view->Panel5->Color()), RGB(10, 20, 120));
  EXPECT_EQ(static_cast<COLORREF>(view->OwnerDrawPanel1->Color()), RGB(5, 5, 5));
  FontTable[15].height = 12;

  // Esc goes back to the minute trend and the pages hide.
  WORD key = VK_ESCAPE;
  view->TrendFormKeyDown(view, key, TShiftState());
  EXPECT_FALSE(view->Panel3->Visible());
  EXPECT_FALSE(view->Panel2->Visible());

  // A stock has no open and close statistics.
  TRendForm* stock = Open(STKPTR(kSH, 0, 0));
  ASSERT_NE(stock, nullptr);
  FillTicks(stock, Ticks(20, 10000, 10));
  stock->ShowDetailPage(30);
  EXPECT_FALSE(stock->DrawGrid3->Visible());
  EXPECT_EQ(stock->DrawGrid2->RowCount(), static_cast<int>(stock->Distribution.bars.size()) + 1);
  EXPECT_EQ(stock->DrawGrid2->FixedRows(), 1);
}

TEST_F(RendFormTickTest, PagingTheTickTrendStopsAtBothEnds) {
  TRendForm* view = Open(STKPTR(kZJ, 0, 0));
  ASSERT_NE(view, nullptr);
  FillTicks(view, Ticks(600, 34500, 2));
  view->N16Click(view->Tickfm);
  const _Tick& t = view->TickTrend;
  ASSERT_GT(t.visibleCount, 0);
  ASSERT_LT(t.visibleCount, 600);
  // Following the newest: the window ends with the last tick.
  EXPECT_EQ(t.endTick, 600);
  const int first = t.firstTick;
  view->TickTrendHalfPageBack();
  EXPECT_EQ(t.firstTick, first - t.visibleCount / 2);
  for (int i = 0; i < 10; ++i) view->TickTrendPageBack();
  EXPECT_EQ(t.firstTick, 0);
  EXPECT_EQ(t.endTick, t.visibleCount);
  for (int i = 0; i < 10; ++i) view->TickTrendPageForward();
  EXPECT_EQ(t.endTick, 600);
  view->TickTrendHalfPageForward();
  EXPECT_EQ(t.endTick, 600);
}

TEST_F(RendFormTickTest, TheTitleLinksGiveWayToTheStatusLineAndFollowTheSidePanel) {
  auto* center = static_cast<OptionsDataCenter*>(DataCenter::GetInstance()->GetCenter(1));
  ASSERT_NE(center, nullptr);
  const STKPTR future(kZJ, 0, 0), option(kZJ, 0, 1);
  OptionsDataTestPeer::MakeUnderlying(*center, option, future);
  struct Forget {
    OptionsDataCenter* c;
    STKPTR o, u;
    ~Forget() { OptionsDataTestPeer::Forget(*c, o, u); }
  } forget{center, option, future};

  // Wide enough that the status line ends well left of the links.
  page->SetBounds(0, 0, 1000, 400);
  ktest::Pump(30);
  for (bool side : {false, true}) {
    TRendForm* view = Open(future, side);
    ASSERT_NE(view, nullptr);
    view->RedrawAll(true);
    const int right = view->ChartRect.right;
    EXPECT_EQ(view->OptionButtonRect.left, right - (side ? 120 : 140)) << side;
    EXPECT_EQ(view->OverlayButtonRect.left, right - (side ? 180 : 200)) << side;
    EXPECT_GT(view->OptionButtonRect.right, view->OptionButtonRect.left);
    // The tick trend has no overlay link.
    view->N16Click(view->Tickfm);
    EXPECT_EQ(view->OverlayButtonRect.right, 0);
    EXPECT_EQ(view->OptionButtonRect.left, right - (side ? 120 : 140)) << side;
  }
  // Without options the overlay link takes the option link's place.
  TRendForm* stock = Open(STKPTR(kSH, 0, 0));
  ASSERT_NE(stock, nullptr);
  stock->RedrawAll(true);
  EXPECT_EQ(stock->OptionButtonRect.right, 0);
  EXPECT_EQ(stock->OverlayButtonRect.left, stock->ChartRect.right - 140);
  // A link that would start left of the status line's end is not drawn, so a click finds nothing.
  stock->StatusSpace = stock->ChartRect.right;
  stock->DrawOverlayButton(nullptr);
  EXPECT_EQ(stock->OverlayButtonRect.left, 0);
  EXPECT_EQ(stock->OverlayButtonRect.right, 0);
}

TEST_F(RendFormTickTest, TheLegendShowsEachOverlaysSpread) {
  page->SetBounds(0, 0, 1000, 400);
  ktest::Pump(30);
  TRendForm* view = Open(STKPTR(kSH, 0, 0));
  ASSERT_NE(view, nullptr);
  // Minutes around 10.00: the stock's in its divisor of 1000, the overlays' in their 10.
  auto minutes = [](int32_t base, int32_t step) {
    std::vector<TRENDREC> r(90);
    for (size_t i = 0; i < r.size(); ++i) {
      r[i].price = base + static_cast<int32_t>(i % 30) * step;
      r[i].volume = 100.0 * (i + 1);
      r[i].averagePrice = base;
    }
    return r;
  };
  const auto main = minutes(10000, 4), overlay = minutes(100, 1);
  CDataAgent& agent = AgentAt(view->TrendAgent);
  ASSERT_GE(agent.Capacity(), 90);
  std::memcpy(agent.series, main.data(), sizeof(TRENDREC) * main.size());
  agent.count = 90;
  // Spreads against 10.12: the future at 10.10, the kind-5 contract at its reference of 10.30.
  MarketTable[kZJ]->RealData[0].last = 101;
  MarketTable[kSG]->RealData[0].last = 0;
  MarketTable[kSG]->RealData[0].prevSettle = 103;
  view->RedrawAll(true);
  view->RedrawAll(true);  // the legend stops at the overlay link of the paint before
  view->MultiTrend.LoadOverlay(overlay.data(), 90, STKPTR(kZJ, 0, 0), 0);
  view->MultiTrend.LoadOverlay(overlay.data(), 90, STKPTR(kSG, 0, 0), 1);
  ASSERT_TRUE(view->LayoutTrend());
  view->PaintMinuteTrend();
  view->TrendFormPaint(view);
  ktest::Pump(30);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(view->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/trend_overlay_legend.png"));
  // In cross-hair mode the spread is the one at the mouse: 10.040 against 11.0 at minute 10;
  // the contract without a latest price loaded no minutes, so its spread is unknown there.
  const _TickData& today = *view->MultiTrend.days.back();
  view->CrossHairOn = true;
  view->MouseX = today.points[10].x;
  view->PaintMinuteTrend();
  view->TrendFormPaint(view);
  ktest::Pump(30);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(view->Handle()),
                                     KORLAN_TESTDATA_DIR "/approved/trend_overlay_legend_cursor.png"));
}

TEST_F(RendFormTickTest, TheCrossHairIsDrawnOnceAndErasedByXor) {
  TRendForm* view = Open(STKPTR(kSH, 0, 0));
  ASSERT_NE(view, nullptr);
  view->RedrawAll(true);
  const IntRect r = view->MultiTrend.GetChartRect();
  const int x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  const int probe = r.top + 3;  // on the vertical line, clear of the horizontal one
  const COLORREF before = BitmapPixel(view, x, probe);
  view->MoveCrossHair(x, y, "10.05", "10:30", r.right, r.bottom);
  const COLORREF drawn = BitmapPixel(view, x, probe);
  EXPECT_NE(drawn, before);
  EXPECT_EQ(view->CrossHairX, x);
  EXPECT_EQ(view->CrossHairY, y);
  // Moved to the same point again it is still drawn once.
  view->MoveCrossHair(x, y, "10.05", "10:30", r.right, r.bottom);
  EXPECT_EQ(BitmapPixel(view, x, probe), drawn);
  // Moved on, the old line is gone.
  view->MoveCrossHair(x + 7, y, "10.05", "10:31", r.right, r.bottom);
  EXPECT_EQ(BitmapPixel(view, x, probe), before);
  EXPECT_EQ(BitmapPixel(view, x + 7, probe), drawn);
  view->EraseCrossHair();
  EXPECT_EQ(BitmapPixel(view, x + 7, probe), before);
  EXPECT_EQ(view->CrossHairX, 0);
  EXPECT_EQ(view->CrossHairY, 0);
  // After a repaint both positions are 0: erasing only copies the chart.
  view->RedrawAll(true);
  view->EraseCrossHair();
  EXPECT_EQ(BitmapPixel(view, x, probe), before);

  // The splitter's drag line: the old one is taken away as the new one is drawn.
  const COLORREF row = BitmapPixel(view, x, y + 5);
  view->MoveSplitLine(r.left, y + 5, r.right, y + 5, 0, 0, 0, 0);
  EXPECT_NE(BitmapPixel(view, x, y + 5), row);
  view->MoveSplitLine(r.left, y + 9, r.right, y + 9, r.left, y + 5, r.right, y + 5);
  EXPECT_EQ(BitmapPixel(view, x, y + 5), row);
}

}  // namespace
