// The K-line chart's geometry: panes by share, the enlarged sub chart, visible slots, margins of
// the main range, values and rows, and the labels of the time strip.
#include "client/chart/kline_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/foundation/packed_time.h"
#include "client/market/kline_files.h"

namespace {

std::vector<int> Bottoms(const KLineLayout& l) {
  std::vector<int> out;
  for (int i = 0; i < l.paneCount; ++i) out.push_back(l.paneRects[i].bottom);
  return out;
}

TEST(KLineLayout, PanesTakeTheirSharesOfTheHeightBetweenTheBands) {
  KLineLayout one;
  ASSERT_TRUE(one.Layout(500, 300, false, 0));
  EXPECT_EQ(one.paneRects[0].top, 18);
  EXPECT_EQ(one.paneRects[0].bottom, 300 - 16);
  EXPECT_DOUBLE_EQ(one.GetPaneRatio(0), 1.0);
  // The same size again only redraws.
  EXPECT_FALSE(one.Layout(500, 300, false, 0));
  EXPECT_TRUE(one.Layout(500, 301, false, 0));

  KLineLayout six;
  six.SetPaneCount(6);
  ASSERT_TRUE(six.Layout(400, 234, false, 0));
  EXPECT_EQ(Bottoms(six), (std::vector<int>{98, 122, 146, 170, 194, 218}));

  // A side panel on the left moves the chart right; on the right it narrows it.
  KLineLayout side;
  side.property = kKLineSidePanelLeft;
  side.Layout(500, 300, true, 120);
  EXPECT_EQ(side.chartRect.left, 120);
  EXPECT_EQ(side.chartRect.right, 500);
  side.property = 0;
  side.chartRect = RECT{};
  side.Layout(500, 300, true, 120);
  EXPECT_EQ(side.chartRect.left, 0);
  EXPECT_EQ(side.chartRect.right, 380);
}

TEST(KLineLayout, StoredSettingsAreHeldToTheTables) {
  struct {
    int stored, level;
  } zoom[] = {{-1, 16}, {0, 0}, {28, 28}, {29, 16}, {1000, 16}};
  for (const auto& c : zoom) EXPECT_EQ(ClampZoomLevel(c.stored), c.level) << c.stored;
  struct {
    int stored, panes;
  } panes[] = {{-3, 1}, {0, 1}, {1, 1}, {6, 6}, {7, 6}, {200, 6}};
  for (const auto& c : panes) EXPECT_EQ(ClampPaneCount(c.stored), c.panes) << c.stored;

  KLineLayout l;
  l.SetPaneCount(9);
  EXPECT_EQ(l.paneCount, 6);
  // Saved shares count only when the first is not 0; the last pane takes the rest.
  const float saved[5] = {0.5f, 0.2f, 0.1f, 0, 0};
  l.SetSavedShares(4, saved);
  EXPECT_NEAR(l.paneShares[0], 0.5, 1e-6);
  EXPECT_NEAR(l.paneShares[3], 0.2, 1e-6);
  const float none[5] = {0, 0.3f, 0, 0, 0};
  l.SetSavedShares(2, none);
  EXPECT_DOUBLE_EQ(l.paneShares[0], 0.7);
  EXPECT_NEAR(l.paneShares[1], 0.3, 1e-12);
}

TEST(KLineLayout, EnlargedSubChartKeepsTheNormalSharesForThePage) {
  KLineLayout l;
  l.SetPaneCount(4);
  l.Layout(400, 434, false, 0);
  l.ToggleEnlarged(3);
  ASSERT_TRUE(l.altPaneLayout);
  const double enlarged[] = {0.52, 0, 0, 0.48};
  const double normal[] = {0.52, 0.16, 0.16, 0.16};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(l.paneShares[i], enlarged[i], 1e-12) << i;
    EXPECT_NEAR(l.GetPaneRatio(i), normal[i], 1e-12) << i;
  }
  EXPECT_EQ(l.paneRects[1].top, l.paneRects[1].bottom);
  l.ToggleEnlarged(3);
  EXPECT_FALSE(l.altPaneLayout);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(l.paneShares[i], normal[i], 1e-12) << i;

  // Shares read back from dragged boundaries.
  l.paneRects[0].bottom = l.paneRects[1].top = 218;
  l.CapturePaneShares();
  EXPECT_NEAR(l.paneShares[0], 200.0 / 400, 1e-12);
}

TEST(KLineLayout, VisibleSlotsFollowTheNewestBar) {
  // A chart width for bars of 400 at level 16 (step 6).
  KLineLayout l;
  l.property = kKLineNoValueStrip;
  l.Layout(400, 300, false, 0);
  ASSERT_EQ(l.BarChartWidth(), 400);
  struct {
    int slots, firstBar;
    uint32_t first, visible;
  } cases[] = {
      {100, -1, 38, 62},  // 4 slots stay free on the right
      {30, -1, 0, 30},    // fewer than fit start at the left edge
      {100, 10, 10, 66},
      {100, 99, 99, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.slots) + "/" + std::to_string(c.firstBar));
    EXPECT_EQ(l.GetFirstVisibleBar(c.slots, c.firstBar), c.first);
    EXPECT_EQ(l.GetVisibleBarCount(c.slots, c.firstBar), c.visible);
  }
  // Without the value strip's bit the strip's width is no room for bars.
  KLineLayout strip;
  strip.Layout(461, 300, false, 0);
  EXPECT_EQ(strip.BarChartWidth(), 400);
  EXPECT_EQ(strip.PlotLeft(), 61);
  strip.property = kKLineStripRight;
  EXPECT_EQ(strip.PlotLeft(), 0);
  EXPECT_EQ(strip.PlotRight(), 400);
  // The data window sits at the strip even with the strip off.
  EXPECT_EQ(strip.DataWindowOrigin().x, 461 - 61 + 1);
  strip.property |= kKLineNoValueStrip;
  EXPECT_EQ(strip.BarChartWidth(), 461);
  EXPECT_EQ(strip.DataWindowOrigin().x, 461 - 61 + 1);
  EXPECT_EQ(strip.DataWindowOrigin().y, 18 + 17);
}

TEST(KLineLayout, SlotsAndPixelsMapBothWays) {
  KLineLayout l;
  l.Layout(461, 300, false, 0);  // plot from 61, step 6, width 5, gap 1
  EXPECT_EQ(l.SlotCentreX(10, 10), 61 + 3);
  EXPECT_EQ(l.SlotCentreX(12, 10), 61 + 15);
  EXPECT_EQ(l.SlotAtX(61 + 15, 10, 100), 12);
  EXPECT_EQ(l.SlotAtX(5, 10, 100), 10);     // left of the plot: the first slot
  EXPECT_EQ(l.SlotAtX(61 + 600, 10, 100), -1);  // past the last slot
}

TEST(KLineLayout, MainRangeMarginsHaveMinimumHeights) {
  struct {
    int plotHeight;
    bool reversed;
    double top, bottom;
  } cases[] = {
      {100, false, 0.07, 0.14},
      {100, true, 0.14, 0.07},
      {1000, false, 0.02, 0.03},
      {1000, true, 0.03, 0.02},
      {20, false, 0, 0},  // the minimums would fill the pane
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.plotHeight) + (c.reversed ? " reversed" : ""));
    KLineLayout l;
    l.paneRects[0] = RECT{0, 50, 300, 50 + c.plotHeight + 3};
    double top = -1, bottom = -1;
    l.MainMargins(c.reversed, top, bottom);
    EXPECT_NEAR(top, c.top, 1e-12);
    EXPECT_NEAR(bottom, c.bottom, 1e-12);
  }
  const ValueRange r = KLineLayout::WithMargins(true, 10, 20, 0.1, 0.2);
  EXPECT_NEAR(r.minimum, 10 - 0.2 * 10 / 0.7, 1e-12);
  EXPECT_NEAR(r.maximum, 20 + 0.1 * 10 / 0.7, 1e-12);
  const ValueRange none = KLineLayout::WithMargins(false, 10, 20, 0.1, 0.2);
  EXPECT_EQ(none.minimum, 0);
  EXPECT_EQ(none.maximum, 0.0001);
}

TEST(KLineLayout, ValuesAndRows) {
  KLineLayout l;
  l.paneRects[0] = RECT{0, 100, 300, 220};  // 100 rows for the keyboard cursor
  l.paneRects[1] = RECT{0, 100, 300, 217};  // 100 rows below the title line
  l.paneRanges[0] = l.paneRanges[1] = ValueRange{10, 20};
  EXPECT_EQ(l.RowOfValue(0, 10), 217);
  EXPECT_EQ(l.RowOfValue(0, 20), 117);
  EXPECT_DOUBLE_EQ(l.ValueAtRow(1, 217, false), 10);
  EXPECT_DOUBLE_EQ(l.ValueAtRow(1, 167, false), 15);
  EXPECT_DOUBLE_EQ(l.ValueAtRow(1, 127, true), 11);
}

TEST(KLineLayout, TimeStripLabelsMarkEachNewDayOrMonthWithRoom) {
  struct {
    uint32_t t;
    bool minutes;
    uint32_t key;
  } keys[] = {
      {MakePackedTime(2026, 1, 7, 9, 30), true, 107},
      {MakePackedTime(2026, 12, 31, 14, 59), true, 1231},
      {MakePackedTime(2026, 1, 7), false, 202601},
      {MakePackedTime(2025, 12, 31), false, 202512},
  };
  for (const auto& k : keys) EXPECT_EQ(TimeStripKey(k.t, k.minutes), k.key) << k.t;

  KLineLayout l;
  l.zoomLevel = 28;  // step 28
  l.property = kKLineNoValueStrip;
  l.Layout(400, 300, false, 0);
  auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 8; };
  auto labels = [&](const std::vector<uint32_t>& times, int cycle) {
    std::string out;
    for (const TimeStripLabel& label :
         BuildTimeStripLabels(l, times.data(), static_cast<int>(times.size()), 0, cycle, nullptr, width)) {
      out += (out.empty() ? "" : " ") + label.text + "@" + std::to_string(label.left);
    }
    return out;
  };
  // The first visible slot itself is never examined. Jan 6 begins 56 pixels after Jan 5's
  // centre (72 past its label's left edge); Jan 7 would come too close and gets none.
  const std::vector<uint32_t> minutes = {
      MakePackedTime(2026, 1, 5, 9, 31), MakePackedTime(2026, 1, 5, 9, 32),
      MakePackedTime(2026, 1, 5, 9, 33), MakePackedTime(2026, 1, 6, 9, 31),
      MakePackedTime(2026, 1, 6, 9, 32), MakePackedTime(2026, 1, 7, 9, 31),
      MakePackedTime(2026, 2, 2, 9, 31), MakePackedTime(2026, 2, 2, 9, 32),
  };
  EXPECT_EQ(labels(minutes, kCycleMin1), "0105@27 06@91 0202@167");
  const std::vector<uint32_t> days = {
      MakePackedTime(2025, 11, 26), MakePackedTime(2025, 11, 27), MakePackedTime(2025, 11, 28),
      MakePackedTime(2025, 12, 1),  MakePackedTime(2025, 12, 2),  MakePackedTime(2025, 12, 3),
      MakePackedTime(2026, 1, 5),   MakePackedTime(2026, 1, 6),
  };
  EXPECT_EQ(labels(days, kCycleDay), "202511@19 12@91 202601@159");
  EXPECT_EQ(BuildTimeStripLabels(l, days.data(), 8, 0, kCycleWeek, nullptr, width)[0].top, 300 - 16 + 2);
  // Times are labelled in the reference zone.
  auto nextDay = [](uint32_t t) { return PackedNextDay(t); };
  EXPECT_EQ(BuildTimeStripLabels(l, minutes.data(), 8, 0, kCycleMin5, nextDay, width)[0].text, "0106");
}

}  // namespace
