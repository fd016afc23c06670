// The K-line chart's redraw of the newest columns after a pushed quote: the bitmap it leaves is
// the one a whole drawing of the same state makes, pixel for pixel, for candles and bars, the
// averages over them, volume and MACD below, the value strip and the title rows; a change that
// reaches beyond the newest columns takes the whole drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "client/formula/chart_base.h"
#include "client/chart/tech_form.h"
#include "client/foundation/display_prefs.h"
#include "client/formula/index_store.h"
#include "client/formula/index_test_support.h"
#include "client/market/data_agent.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_data.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"
#include "platform/win32/window.h"

using namespace market_testing;

namespace {

class TechFormIncrementalTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    std::memcpy(savedFonts, FontTable, sizeof FontTable);
    std::memcpy(savedColors, ColorTable, sizeof ColorTable);
    std::memcpy(&savedRights, &CurrentUserRights, sizeof savedRights);
    savedAntiAlias = AntiAlias;
    for (FontEntry& f : FontTable) f = FontEntry{0, "Arial", 11};
    for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = RGB(40 + 3 * i, 200 - 2 * i, 90 + i);
    ColorTable[0] = RGB(0, 0, 0);
    for (int i = 0; i < MarketCount; ++i)
      CurrentUserRights.marketRights[i] = {static_cast<uint16_t>(GetMarketId(i)), 0xFFFFFFFFu};
    std::memset(CurrentUserRights.rightsMask, 0xFF, sizeof CurrentUserRights.rightsMask);
    RegisterKLineView();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 900, 600);
    ktest::Pump(30);
  }
  void TearDown() override {
    delete page;
    RegisterViewFactory(kViewKLine, nullptr);
    agent_testing::ResetAgents();
    QxIndexManager.Clear();
    AntiAlias = savedAntiAlias;
    std::memcpy(&CurrentUserRights, &savedRights, sizeof savedRights);
    std::memcpy(FontTable, savedFonts, sizeof FontTable);
    std::memcpy(ColorTable, savedColors, sizeof ColorTable);
    GeneratedSetTest::TearDown();
  }

  // The averages over the candles on the price axis, or overlay as they are given.
  void FillStore(const char* main, const char* overlay = nullptr, uint32_t overlayFlags = 1) {
    using index_testing::Param;
    QxIndexManager.Clear();
    CQxIndexGroup* g = index_testing::MakeGroup(&QxIndexManager, "常用");
    const auto add = [&](const char* name, const char* formula, uint32_t placement,
                         std::vector<CQxIndexParam> params) {
      CQxIndex* x = index_testing::MakeIndicator(name, formula, placement);
      for (const CQxIndexParam& p : params) x->AddParam(p);
      g->Add(x);
    };
    add("K", main, 2, {});
    if (overlay)
      add("MA", overlay, overlayFlags, {});
    else
      add("MA", "MA_N1_:MA(C,N1);MA_N2_:MA(C,N2);", 1, {Param("N1", 1, 100, 5), Param("N2", 1, 100, 10)});
    add("VOL", "V:VOL,VOLSTICK;", 0, {});
    add("MACD", "DIF:EMA(C,SHORT)-EMA(C,LONG);DEA:EMA(DIF,M);MACD:(DIF-DEA)*2,COLORSTICK;", 0,
        {Param("SHORT", 2, 200, 12), Param("LONG", 2, 200, 26), Param("M", 2, 200, 9)});
  }

  TTechForm* Open(bool sidePanel = false) {
    MVCDATA_16* d = page->panes.GetAt(0)->PaneData();
    std::memset(d->indicators, 0, sizeof d->indicators);
    std::strcpy(d->indicators[0], "K");
    std::strcpy(d->indicators[1], "VOL");
    std::strcpy(d->indicators[2], "MACD");
    d->indicatorCount = 3;
    d->infoVisible = sidePanel ? 1 : 0;
    VIEW_ATTR_15 a;
    InitDefaultViewAttr(kViewKLine, &a);
    a.stk = STKPTR(kSH, 0, 0);
    a.cycle = kCycleDay;
    auto* chart = dynamic_cast<TTechForm*>(page->ShowView(page->panes.GetAt(0)->Node, &a, 0, 1, 0));
    if (!chart) return nullptr;
    SendMessageA(chart->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    return chart;
  }

  // Waves in price and volume, the newest bar between their crests: a small move of it leaves
  // every scale as it was.
  static void Waves(CDataAgent& agent) {
    auto* bars = static_cast<KLINEREC*>(agent.series);
    for (int i = 0; i < agent.count; ++i) {
      const double phase = (i - agent.count + 1) * 2 * 3.14159265 / 24 + 0.9;
      KLINEREC& b = bars[i];
      b.close = 100000 + static_cast<int32_t>(20000 * std::sin(phase));
      b.open = 100000 + static_cast<int32_t>(20000 * std::sin(phase - 0.3));
      b.high = std::max(b.open, b.close) + 700;
      b.low = std::min(b.open, b.close) - 700;
      b.volume = 5000 + 3000 * std::sin(phase * 1.7);
    }
  }

  static std::vector<BYTE> Picture(const TTechForm& chart) {
    return std::vector<BYTE>(chart.ChartBitmap.bits, chart.ChartBitmap.bits + chart.ChartBitmap.size);
  }
  // The picture the view holds now against the whole drawing of the same state, with the first
  // differing pixel when they differ.
  static std::string Mismatch(TTechForm& chart) {
    if (chart.ChartStale) chart.DrawChart();
    const std::vector<BYTE> now = Picture(chart);
    chart.DrawChart();
    const std::vector<BYTE> whole = Picture(chart);
    if (now.size() != whole.size()) return "sizes differ";
    for (size_t i = 0; i < now.size(); ++i)
      if (now[i] != whole[i]) {
        const int stride = chart.ChartBitmap.stride, height = chart.ChartBitmap.height;
        const int row = static_cast<int>(i / stride), x = static_cast<int>(i % stride) / (stride / chart.ChartBitmap.width);
        return "pixel (" + std::to_string(x) + ", " + std::to_string(height - 1 - row) + ")";
      }
    return "";
  }

  TMultiViewMain* page = nullptr;
  FontEntry savedFonts[kFontTableSize];
  COLORREF savedColors[kColorTableSize];
  UserRights savedRights;
  int savedAntiAlias = 0;
};

TEST_F(TechFormIncrementalTest, PushedQuotesDrawTheSamePictureAsTheWholeChart) {
  const struct {
    const char* main;
    int zoom;
    int antiAlias;
  } charts[] = {
      {"K:C,KSTICK;", kKLineDefaultZoom, 0},
      {"K:C,BARSTICK;", kKLineDefaultZoom, 1},
      {"K:C,KSTICK;", 0, 1},
      {"K:C,BARSTICK;", 4, 0},
  };
  for (const auto& c : charts) {
    SCOPED_TRACE(std::string(c.main) + " zoom " + std::to_string(c.zoom));
    AntiAlias = c.antiAlias;
    FillStore(c.main);
    TTechForm* chart = Open();
    ASSERT_TRUE(chart && chart->Loaded);
    ASSERT_GT(chart->Series.barCount, 40);
    chart->SetBarWidthLevel(c.zoom);
    // The newest bar held back, to come as a new one.
    CDataAgent& agent = AgentAt(chart->Series.mainAgent);
    Waves(agent);
    const int full = agent.count;
    agent.count = full - 1;
    SendMessageA(chart->Handle(), UM_AGENT_DATA, 100, chart->Series.mainAgent);
    chart->DrawChart();
    ASSERT_TRUE(chart->Drawn.valid);
    KLINEREC* bars = static_cast<KLINEREC*>(agent.series);
    KLINEREC& last = bars[full - 2];
    const KLINEREC original = last;
    const int32_t mid = (last.high + last.low) / 2;

    const struct {
      const char* what;
      std::function<void()> change;
      bool tick;  // the one-second pass of the averages and sub charts after it
      bool columns;
    } pushes[] = {
        {"close inside the bar", [&] { last.close = mid == last.close ? mid + 1 : mid; }, false, true},
        {"the averages and sub charts at the tick", [&] { last.volume += 1; }, true, true},
        {"volume beyond the scale", [&] { last.volume *= 50; }, true, false},
        {"back inside", [&] { last = original; last.close = mid; }, true, false},
        {"inside again", [&] { last.close = mid + (mid < last.high ? 1 : -1); }, true, true},
        {"a new high beyond the scale", [&] { last.high = original.high * 2; }, false, false},
        {"a new bar", [&] { agent.count = full; }, true, false},
        {"the new bar's close", [&] { bars[full - 1].close = (bars[full - 1].high + bars[full - 1].low) / 2 + 1; }, true, true},
    };
    for (const auto& p : pushes) {
      SCOPED_TRACE(p.what);
      int before = chart->IncrementalDraws;
      p.change();
      SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, chart->Series.mainAgent);
      if (p.tick) {
        // The candles alone first, the rest at the tick.
        EXPECT_EQ(Mismatch(*chart), "");
        before = chart->IncrementalDraws;
        EXPECT_TRUE(chart->RunDeferredPasses());
      }
      EXPECT_EQ(chart->IncrementalDraws > before, p.columns);
      EXPECT_EQ(Mismatch(*chart), "");
    }
    // The bar before the newest as high as the window's highest bar further left: its label
    // stays with the first of them when the newest moves.
    SCOPED_TRACE("an equal high in the column");
    const int from = static_cast<int>(chart->Layout.GetFirstVisibleBar(chart->Series.timeAxisCount, chart->Series.firstBar));
    int32_t highest = bars[from].high;
    for (int i = from; i < full; ++i) highest = std::max(highest, bars[i].high);
    bars[full - 2].high = highest;
    SendMessageA(chart->Handle(), UM_AGENT_DATA, 100, chart->Series.mainAgent);
    chart->DrawChart();
    const int before = chart->IncrementalDraws;
    bars[full - 1].close = (bars[full - 1].high + bars[full - 1].low) / 2 - 1;
    SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, chart->Series.mainAgent);
    EXPECT_GT(chart->IncrementalDraws, before);
    EXPECT_EQ(Mismatch(*chart), "");
  }
}

TEST_F(TechFormIncrementalTest, TheWindowShowsTheChangeAndTheCrossHairOrASelectedIndicatorTakeTheWholeChart) {
  FillStore("K:C,KSTICK;");
  TTechForm* chart = Open();
  ASSERT_TRUE(chart && chart->Loaded);
  CDataAgent& agent = AgentAt(chart->Series.mainAgent);
  Waves(agent);
  SendMessageA(chart->Handle(), UM_AGENT_DATA, 100, chart->Series.mainAgent);
  chart->DrawChart();
  KLINEREC& last = static_cast<KLINEREC*>(agent.series)[agent.count - 1];
  const int32_t mid = (last.high + last.low) / 2;
  const auto push = [&](int32_t close) {
    const int before = chart->IncrementalDraws;
    last.close = close;
    SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, chart->Series.mainAgent);
    return chart->IncrementalDraws > before;
  };
  // The window shows what a whole paint shows, though only the changed rectangles were copied.
  ktest::Grab(chart->Handle());
  EXPECT_TRUE(push(mid));
  const ktest::Image shown = ktest::Grab(chart->Handle());
  chart->DrawChart();
  InvalidateRect(chart->Handle(), nullptr, FALSE);
  EXPECT_TRUE(shown.rgb == ktest::Grab(chart->Handle()).rgb);

  // A title that grew shorter since it was drawn is wiped as far as the longer text reached.
  char name[sizeof chart->PaneIndex[1]->name];
  std::memcpy(name, chart->PaneIndex[1]->name, sizeof name);
  std::snprintf(chart->PaneIndex[1]->name, sizeof name, "%s", "VOLUME_WITH_A_L");
  chart->DrawChart();
  InvalidateRect(chart->Handle(), nullptr, FALSE);
  ktest::Grab(chart->Handle());
  std::memcpy(chart->PaneIndex[1]->name, name, sizeof name);
  EXPECT_TRUE(push(mid + 1));
  const ktest::Image shorter = ktest::Grab(chart->Handle());
  chart->DrawChart();
  InvalidateRect(chart->Handle(), nullptr, FALSE);
  EXPECT_TRUE(shorter.rgb == ktest::Grab(chart->Handle()).rgb);

  chart->PaneIndex[2]->selected = true;
  chart->DrawChart();
  EXPECT_FALSE(push(mid + 1));
  EXPECT_EQ(Mismatch(*chart), "");
  chart->PaneIndex[2]->selected = false;
  chart->DrawChart();
  chart->SetCrossHair(true);
  EXPECT_FALSE(push(mid));
  chart->SetCrossHair(false);
  chart->DrawChart();
  EXPECT_TRUE(push(mid + 1));
  EXPECT_EQ(Mismatch(*chart), "");
}

// An overlay reaching beyond the candles, on the price axis or on an axis of its own: a newest
// close beyond the others moves its scale though the candles' extremes stay.
TEST_F(TechFormIncrementalTest, AnOverlayWhoseScaleTheNewestBarMovesTakesTheWholeChart) {
  const struct {
    const char* formula;
    uint32_t flags;
  } overlays[] = {{"UP:C*1.1;", 1}, {"CL:C;", 1 | kIndexOwnAxis}};
  for (const auto& o : overlays) {
    SCOPED_TRACE(o.formula);
    FillStore("K:C,KSTICK;", o.formula, o.flags);
    TTechForm* chart = Open();
    ASSERT_TRUE(chart && chart->Loaded);
    ASSERT_TRUE(chart->PaneIndex[0]->next);
    ASSERT_EQ(chart->PaneIndex[0]->next->flags, o.flags);
    CDataAgent& agent = AgentAt(chart->Series.mainAgent);
    Waves(agent);
    SendMessageA(chart->Handle(), UM_AGENT_DATA, 100, chart->Series.mainAgent);
    chart->DrawChart();
    auto* bars = static_cast<KLINEREC*>(agent.series);
    KLINEREC& last = bars[agent.count - 1];
    const int from = static_cast<int>(chart->Layout.GetFirstVisibleBar(chart->Series.timeAxisCount, chart->Series.firstBar));
    int32_t closes = bars[from].close;
    for (int i = from; i < agent.count; ++i) closes = std::max(closes, bars[i].close);
    const int32_t mid = (last.high + last.low) / 2;
    const struct {
      const char* what;
      int32_t close;
      bool columns;
    } pushes[] = {
        {"inside both scales", mid, true},
        // Above every close but below the highest high.
        {"beyond the overlay's scale", closes + 300, false},
        {"back inside", mid + 1, false},
        {"inside again", mid, true},
    };
    for (const auto& p : pushes) {
      SCOPED_TRACE(p.what);
      last.close = p.close;
      last.high = std::max(last.high, p.close + 100);
      SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, chart->Series.mainAgent);
      EXPECT_EQ(Mismatch(*chart), "");
      const int before = chart->IncrementalDraws;
      EXPECT_TRUE(chart->RunDeferredPasses());
      EXPECT_EQ(chart->IncrementalDraws > before, p.columns);
      EXPECT_EQ(Mismatch(*chart), "");
    }
  }
}

// A title row whose texts stayed but reach into the newest columns is drawn again, the part of
// it the columns' redraw wiped with the rest.
TEST_F(TechFormIncrementalTest, AnUnchangedTitleReachingTheNewestColumnsIsDrawnAgain) {
  FillStore("K:C,KSTICK;");
  // The side panel open: the title band's quote would run out of a narrow chart.
  TTechForm* chart = Open(true);
  ASSERT_TRUE(chart && chart->Loaded);
  CDataAgent& agent = AgentAt(chart->Series.mainAgent);
  Waves(agent);
  SendMessageA(chart->Handle(), UM_AGENT_DATA, 100, chart->Series.mainAgent);
  chart->DrawChart();
  // The page narrowed until the longest title, the sub charts' (their values wait for the
  // tick), ends just short of the plot's right edge.
  int reach = 0;
  for (int k = 0; k < static_cast<int>(chart->Attr.indicatorCount); ++k) {
    for (const CQxIndex* p = chart->PaneIndex[k]; p; p = p->next) reach = std::max<int>(reach, p->titleRect.right);
    ASSERT_GT(chart->PaneIndex[k]->titleRect.right, 0);
  }
  page->SetBounds(0, 0, 900 - (chart->Layout.PlotRight() - reach - 6), 600);
  ktest::Pump(30);
  chart->DrawChart();
  ASSERT_LT(reach, chart->Layout.PlotRight() - 1);
  const uint32_t first = chart->Layout.GetFirstVisibleBar(chart->Series.timeAxisCount, chart->Series.firstBar);
  ASSERT_GT(reach, chart->Layout.SlotCentreX(chart->Series.timeAxisCount - 2, first));
  KLINEREC& last = static_cast<KLINEREC*>(agent.series)[agent.count - 1];
  const int before = chart->IncrementalDraws;
  last.close = (last.high + last.low) / 2 + 1;
  SendMessageA(chart->Handle(), UM_AGENT_DATA, 0, chart->Series.mainAgent);
  EXPECT_GT(chart->IncrementalDraws, before);
  EXPECT_EQ(Mismatch(*chart), "");
}

}  // namespace
