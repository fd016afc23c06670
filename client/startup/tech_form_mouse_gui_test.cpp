// The K-line chart's mouse through its window procedure, in a real page over the generated
// market set: the boundary zone and its limits, zones and zoom, lines placed with the palette's
// tool, kept in the line file and loaded by the next chart, the line limit, the regression
// tools' refusals, the line popup and its commands.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/chart/drawn_line.h"
#include "client/chart/line_dialogs.h"
#include "client/chart/line_factory.h"
#include "client/chart/line_toolbox.h"
#include "client/chart/spiral_calendar.h"
#include "client/chart/zone_stat_dialog.h"
#include "client/chart/tech_form.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/tool_tip.h"
#include "client/formula/index_params.h"
#include "client/formula/index_store.h"
#include "client/formula/index_test_support.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_commands.h"
#include "client/startup/production_hooks.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_data.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/buttons.h"
#include "platform/vcl/menus.h"
#include "platform/win32/cursor_pos.h"
#include "platform/win32/menu.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"

using namespace market_testing;

namespace {

constexpr const char* kLineFile = "KorlanUser/linerec.dat";

void FillStore() {
  struct Stored {
    const char* name;
    const char* formula;
    uint32_t placement;
  };
  const Stored all[] = {{"K", "K:C,KSTICK;", 2}, {"MID", "MID:MA(C,20);", 2},
                        {"VOL", "V:VOL,VOLSTICK;", 0}, {"MACD", "DIF:EMA(C,12)-EMA(C,26);", 0},
                        {"AMOUNT", "A:AMOUNT,VOLSTICK;", 0}};
  QxIndexManager.Clear();
  CQxIndexGroup* g = index_testing::MakeGroup(&QxIndexManager, "常用");
  for (const Stored& s : all) g->Add(index_testing::MakeIndicator(s.name, s.formula, s.placement));
}

class TechFormMouseTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    for (int i = 0; i < MarketCount; ++i)
      CurrentUserRights.marketRights[i] = {static_cast<uint16_t>(GetMarketId(i)), 0xFFFFFFFFu};
    FillStore();
    savedHooks = Hooks();
    Hooks() = ProductionHooks();
    form = new TMFrame(nullptr);
    MFrame = form;
    form->HandleNeeded();
    ASSERT_TRUE(Hooks().makeLineToolBox());
    RegisterKLineView();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 800, 560);
    savedPopup = KLineLinePopupShow;
    savedZone = KLineZoneMenu;
    savedProperty = KLineLinePropertyRun;
    KLineLinePopupShow = [this](TPopupMenu*, int x, int y) { popups.push_back({x, y}); };
    KLineZoneMenu = [this](bool statistics, int, int, HWND) {
      zoneMenus.push_back(statistics);
      return zoneChoice;
    };
    ktest::Pump(30);
  }
  void TearDown() override {
    SetMainViewContainer(nullptr);
    delete page;
    RegisterViewFactory(kViewKLine, nullptr);
    CallHook(Hooks().closeLineToolBox);
    form->LineToolBox = nullptr;
    delete form;
    MFrame = nullptr;
    KLineLinePopupShow = savedPopup;
    KLineZoneMenu = savedZone;
    KLineLinePropertyRun = savedProperty;
    TextLineDialog = nullptr;
    QxIndexManager.Clear();
    Hooks() = savedHooks;
    GeneratedSetTest::TearDown();
  }

  TTechForm* Open(std::vector<const char*> panes = {"K", "VOL", "MACD"}, int cycle = kCycleDay) {
    TMultiViewChild* pane = page->panes.GetAt(0);
    MVCDATA_16* d = pane->PaneData();
    std::memset(d->indicators, 0, sizeof d->indicators);
    for (size_t i = 0; i < panes.size(); ++i) std::strcpy(d->indicators[i], panes[i]);
    d->indicatorCount = static_cast<uint32_t>(panes.size());
    std::memset(d->paneHeights, 0, sizeof d->paneHeights);
    VIEW_ATTR_15 a;
    InitDefaultViewAttr(kViewKLine, &a);
    a.stk = STKPTR(kSH, 0, 0);
    a.cycle = cycle;
    auto* chart = dynamic_cast<TTechForm*>(page->ShowView(pane->Node, &a, 0, 1, 0));
    if (!chart) return nullptr;
    SendMessageA(chart->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    return chart;
  }
  static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }
  void Press(TTechForm* c, int x, int y) { SendMessageA(c->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(x, y)); }
  void Move(TTechForm* c, int x, int y, bool down = true) {
    SendMessageA(c->Handle(), WM_MOUSEMOVE, down ? MK_LBUTTON : 0, At(x, y));
  }
  void Release(TTechForm* c, int x, int y) { SendMessageA(c->Handle(), WM_LBUTTONUP, 0, At(x, y)); }
  void Drag(TTechForm* c, int x0, int y0, int x1, int y1) {
    Press(c, x0, y0);
    Move(c, (x0 + x1) / 2, (y0 + y1) / 2);
    Move(c, x1, y1);
    Release(c, x1, y1);
  }
  // A plot point of pane k at the fraction of its width and height.
  static POINT InPane(TTechForm* c, int k, double fx, double fy) {
    const RECT r = c->Layout.PlotRect(k);
    return POINT{r.left + static_cast<int>((r.right - r.left) * fx), r.top + static_cast<int>((r.bottom - r.top) * fy)};
  }
  // Places a line of the tool in pane k, with a second click for a second anchor.
  void Place(TTechForm* c, int tool, int k, double fx = 0.3) {
    form->LineToolIndex = tool;
    const POINT a = InPane(c, k, fx, 0.3), b = InPane(c, k, fx + 0.2, 0.6);
    Press(c, a.x, a.y);
    Release(c, a.x, a.y);
    if (form->LineToolIndex == -1) return;  // a one-anchor line is complete
    Move(c, b.x, b.y, false);
    Press(c, b.x, b.y);
    Release(c, b.x, b.y);
  }
  size_t RecordsOnDisk() {
    const std::string bytes = tree.ReadFile(kLineFile);
    return bytes.size() < 8 ? 0 : (bytes.size() - 8) / sizeof(LKEEPER);
  }

  TMultiViewMain* page = nullptr;
  TMFrame* form = nullptr;
  MFrameHooks savedHooks;
  std::function<void(TPopupMenu*, int, int)> savedPopup;
  std::function<int(bool, int, int, HWND)> savedZone;
  std::function<bool(TLinePropertyDlg&)> savedProperty;
  std::vector<POINT> popups;
  std::vector<bool> zoneMenus;
  int zoneChoice = 0;
};

TEST_F(TechFormMouseTest, TheBoundaryZoneIsTwoPixelsAndStopsThirtyTwoShortOfTheNext) {
  TTechForm* chart = Open();
  ASSERT_TRUE(chart);
  ASSERT_GT(chart->Series.timeAxisCount, 0);
  const int x = InPane(chart, 0, 0.5, 0).x;
  // Offsets from the boundary above pane 1, or from pane 1's bottom (the boundary below it).
  const struct {
    int dy;
    bool fromBottom;
    int splitter;
  } cases[] = {{0, false, 1}, {1, false, 1}, {3, false, 0}, {-1, false, 1}, {-1, true, 2}, {-3, true, 0}};
  for (const auto& c : cases) {
    // A release stores the shares, which may move a boundary by a pixel.
    const int y = (c.fromBottom ? chart->Layout.paneRects[1].bottom : chart->Layout.paneRects[1].top) + c.dy;
    Press(chart, x, y);
    EXPECT_EQ(chart->SplitterDrag, c.splitter) << c.dy << c.fromBottom;
    Release(chart, x, y);
    EXPECT_EQ(chart->SplitterDrag, 0);
  }
  const int top1 = chart->Layout.paneRects[1].top;
  // Dragged far up, boundary 1 stops 32 pixels below the main chart's top; far down, 32 above
  // pane 1's bottom. The shares follow and keep summing to one.
  const int top0 = chart->Layout.paneRects[0].top;
  Drag(chart, x, top1, x, top0 - 100);
  EXPECT_EQ(chart->Layout.paneRects[1].top, top0 + 32);
  EXPECT_EQ(chart->Layout.paneRects[0].bottom, top0 + 32);
  const int bottom1 = chart->Layout.paneRects[1].bottom;
  Drag(chart, x, top0 + 32, x, bottom1 + 100);
  EXPECT_EQ(chart->Layout.paneRects[1].top, bottom1 - 32);
  double sum = 0;
  for (int k = 0; k < 3; ++k) sum += chart->Layout.paneShares[k];
  EXPECT_NEAR(sum, 1.0, 1e-9);
  // The cross-hair is off during a drag and back after it, the data window shown throughout.
  const POINT m = InPane(chart, 0, 0.5, 0.5);
  Move(chart, m.x, m.y, false);
  SendMessageA(chart->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(m.x, m.y));
  ASSERT_TRUE(chart->CrossHairOn);
  const int boundary = chart->Layout.paneRects[1].top;
  Press(chart, x, boundary);
  ASSERT_EQ(chart->SplitterDrag, 1);
  EXPECT_FALSE(chart->CrossHairOn);
  EXPECT_TRUE(chart->Panel2->Visible());
  Release(chart, x, boundary + 10);
  EXPECT_TRUE(chart->CrossHairOn);
  EXPECT_TRUE(chart->Panel2->Visible());
}

TEST_F(TechFormMouseTest, AZoneOfFourBarsOrLessGivesNoPopupAndAWiderOneZooms) {
  TTechForm* chart = Open();
  ASSERT_TRUE(chart);
  const double step = BarPitchTable[chart->Layout.zoomLevel].Step();
  const int level = chart->Layout.zoomLevel;
  const POINT p = InPane(chart, 0, 0.2, 0.4);
  const struct {
    double bars;
    int choice;
    bool popup;
    bool zoomed;
  } cases[] = {{3, 1, false, false}, {4, 1, false, false}, {8, 0, true, false}, {8, 1, true, true}};
  for (const auto& c : cases) {
    chart->SetBarWidthLevel(level);
    zoneMenus.clear();
    zoneChoice = c.choice;
    Drag(chart, p.x, p.y, p.x + static_cast<int>(c.bars * step), p.y + 40);
    EXPECT_EQ(zoneMenus.size(), c.popup ? 1u : 0u) << c.bars;
    EXPECT_EQ(chart->Layout.zoomLevel != level, c.zoomed) << c.bars;
    EXPECT_FALSE(chart->ZoneSelecting);
  }
  // Statistics are offered only without overlays.
  ASSERT_TRUE(zoneMenus[0]);
}

TEST_F(TechFormMouseTest, ZoneStatisticsCoverTheDraggedZoneOrTheVisibleBars) {
  TTechForm* chart = Open();
  ASSERT_TRUE(chart);
  const auto savedRunner = ChartRunDialog;
  std::vector<std::pair<int, int>> ranges;
  ChartRunDialog = [&](TForm& dialog) {
    if (auto* zone = dynamic_cast<TZoneStatDlg*>(&dialog)) ranges.push_back({zone->StartIndex, zone->EndIndex});
    return static_cast<int>(mrCancel);
  };
  const KLineSeries& s = chart->Series;
  const double step = BarPitchTable[chart->Layout.zoomLevel].Step();
  const int first = static_cast<int>(chart->Layout.GetFirstVisibleBar(s.timeAxisCount, s.firstBar));
  const POINT p = InPane(chart, 0, 0.2, 0.4);
  const int x1 = p.x + static_cast<int>(10 * step);
  zoneChoice = 2;
  Drag(chart, p.x, p.y, x1, p.y + 40);
  // The popup's item: from the first visible bar to the newest.
  chart->NZoneStat->Click();
  ChartRunDialog = savedRunner;
  const int left = p.x - chart->Layout.PlotLeft(), right = x1 - chart->Layout.PlotLeft();
  EXPECT_EQ(ranges, (std::vector<std::pair<int, int>>{
                        {first + static_cast<int>(left / step), first + static_cast<int>(right / step)},
                        {first, s.barCount - 1}}));
  EXPECT_EQ(chart->ZoneStart, 0);
  EXPECT_EQ(chart->ZoneEnd, 0);
  EXPECT_FALSE(chart->ZoneSelecting);
}

TEST_F(TechFormMouseTest, ThePalettesSpiralButtonDrawsTheDatesBoxWhileDown) {
  TTechForm* chart = Open({"K"});
  ASSERT_TRUE(chart);
  SetMainViewContainer(page);
  chart->Activate();
  // The box's frame and dates in colours of their own.
  const COLORREF frame = ColorTable[12], dates = ColorTable[29];
  ColorTable[12] = RGB(255, 0, 0);
  ColorTable[29] = RGB(255, 255, 0);
  TSpeedButton* b = MainLineToolBox()->Button(28);
  ASSERT_TRUE(b);
  const RECT plot = chart->Layout.PlotRect(0);
  const int top = chart->Layout.paneRects[0].top + 17;
  // Pixels of the box's corner of the main chart that differ from the chart without it.
  const ktest::Image before = ktest::Grab(chart->Handle());
  const auto changed = [&](const ktest::Image& now) {
    int n = 0;
    for (int y = top; y < top + 60; ++y)
      for (int x = plot.left; x < plot.left + 120; ++x) n += before.At(x, y) != now.At(x, y);
    return n;
  };
  b->SetDown(true);
  MainLineToolBox()->B28Click(b);
  EXPECT_TRUE(chart->SpiralCalendarOn);
  ktest::Pump(10);
  EXPECT_GT(changed(ktest::Grab(chart->Handle())), 200);
  b->SetDown(false);
  MainLineToolBox()->B28Click(b);
  EXPECT_FALSE(chart->SpiralCalendarOn);
  ktest::Pump(10);
  EXPECT_EQ(changed(ktest::Grab(chart->Handle())), 0);
  ColorTable[12] = frame;
  ColorTable[29] = dates;
  SetMainViewContainer(nullptr);
}

TEST_F(TechFormMouseTest, APaneShowingAnotherIndicatorTakesThatIndicatorsLines) {
  TTechForm* chart = Open({"K", "VOL", "MACD"});
  ASSERT_TRUE(chart);
  Place(chart, kLineSegment, 2);
  ASSERT_EQ(chart->LineCount, 1u);
  chart->SelectedPane = 2;
  chart->AddIndicator("AMOUNT", 1);
  EXPECT_EQ(chart->LineCount, 0u);
  chart->AddIndicator("MACD", 1);
  ASSERT_EQ(chart->LineCount, 1u);
  EXPECT_EQ(chart->Lines[0]->context.paneIndex, 2);
  // A chart of two panes shows it once a third pane brings MACD in.
  chart = Open({"K", "VOL"});
  EXPECT_EQ(chart->LineCount, 0u);
  chart->PaneItems[3]->Click();
  ASSERT_EQ(chart->LineCount, 1u);
  EXPECT_EQ(chart->Lines[0]->context.paneIndex, 2);
}

TEST_F(TechFormMouseTest, DeleteOverALineADeletedSubChartAndFewerPanesDropTheirLinesFromTheFile) {
  kwin::testing::MessageBoxRecorder boxes;
  TTechForm* chart = Open({"K", "VOL", "MACD", "AMOUNT"});
  ASSERT_TRUE(chart);
  for (int k = 0; k < 4; ++k) Place(chart, kLineSegment, k);
  ASSERT_EQ(chart->LineCount, 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(chart->Lines[k]->context.paneIndex, k);
  ASSERT_EQ(RecordsOnDisk(), 4u);
  // Delete with the pointer on the main chart's line anchor.
  const LINEPOINT a = chart->Lines[0]->anchors[0];
  Move(chart, a.x, a.y, false);
  ASSERT_EQ(chart->CursorIndex, 6);
  WORD key = VK_DELETE;
  chart->FormKeyDown(nullptr, key, TShiftState());
  EXPECT_EQ(chart->LineCount, 3u);
  EXPECT_EQ(RecordsOnDisk(), 3u);
  EXPECT_EQ(chart->CursorIndex, 0);
  EXPECT_TRUE(boxes.Boxes().empty());

  // The MACD sub chart deleted: its line goes, AMOUNT's moves up with its pane and a later save
  // keeps it under AMOUNT.
  chart->PaneIndex[2]->selected = 1;
  boxes.QueueAnswer(IDYES);
  key = VK_DELETE;
  chart->FormKeyDown(nullptr, key, TShiftState());
  ASSERT_EQ(static_cast<int>(chart->Attr.indicatorCount), 3);
  ASSERT_EQ(chart->LineCount, 2u);
  EXPECT_EQ(RecordsOnDisk(), 2u);
  EXPECT_EQ(chart->Lines[1]->context.paneIndex, 2);
  ASSERT_TRUE(chart->SaveLines());
  chart = Open({"K", "VOL", "AMOUNT"});

  ASSERT_EQ(chart->LineCount, 2u);
  EXPECT_EQ(chart->Lines[1]->context.paneIndex, 2);

  // Two panes: the AMOUNT pane's line leaves the file, VOL's stays.
  chart->PaneItems[2]->Click();
  EXPECT_EQ(chart->LineCount, 1u);
  EXPECT_EQ(RecordsOnDisk(), 1u);
  chart = Open({"K", "VOL", "AMOUNT"});
  ASSERT_EQ(chart->LineCount, 1u);
  EXPECT_EQ(chart->Lines[0]->context.paneIndex, 1);
}

TEST_F(TechFormMouseTest, DraggingTheTimeStripScrollsByWholeBarsAndBackToTheNewest) {
  TTechForm* chart = Open({"K"});
  ASSERT_TRUE(chart);
  const int count = chart->Series.timeAxisCount;
  const double step = BarPitchTable[chart->Layout.zoomLevel].Step();
  const int visible = static_cast<int>(chart->Layout.BarChartWidth() * 0.93 / step);
  ASSERT_GT(count, visible + 20) << "the fixture needs history beyond the view";
  const int y = chart->ChartRect.bottom - 5, x = InPane(chart, 0, 0.5, 0).x;
  Press(chart, x, y);
  EXPECT_TRUE(chart->TimeStripDrag);
  Move(chart, x + static_cast<int>(step / 2), y);
  EXPECT_EQ(chart->Series.firstBar, -1);  // less than a bar: nothing
  Move(chart, x + static_cast<int>(step * 3.5), y);
  EXPECT_EQ(chart->Series.firstBar, count - visible);  // the view stays and now scrolls
  Move(chart, x + static_cast<int>(step * 8.5), y);
  EXPECT_EQ(chart->Series.firstBar, count - visible - 5);
  Move(chart, x - static_cast<int>(step * 40), y);
  EXPECT_EQ(chart->Series.firstBar, -1);  // past the newest view: following again
  Release(chart, x, y);
  EXPECT_FALSE(chart->TimeStripDrag);
}

TEST_F(TechFormMouseTest, ALinePlacedWithTheToolIsKeptAndTheNextChartLoadsIt) {
  TTechForm* chart = Open();
  ASSERT_TRUE(chart);
  Place(chart, kLineSegment, 0);
  ASSERT_EQ(chart->LineCount, 1u);
  EXPECT_EQ(chart->LineEditState, 0);
  EXPECT_EQ(form->LineToolIndex, -1);  // one line per tool press
  EXPECT_EQ(chart->Lines[0]->state, 1);
  // A text line in the MACD pane, its text from the dialog.
  TextLineDialog = [](TLine& line) {
    std::strcpy(line.text, "突破");
    line.fontStyle = 2;
    return true;
  };
  form->LineToolIndex = kLineText;
  const POINT t = InPane(chart, 2, 0.5, 0.5);
  Press(chart, t.x, t.y);
  Release(chart, t.x, t.y);
  ASSERT_EQ(chart->LineCount, 2u);
  EXPECT_EQ(RecordsOnDisk(), 2u);
  const uint32_t time0 = chart->Lines[0]->anchors[0].time;
  const float price0 = chart->Lines[0]->anchors[0].price;

  // The next chart of the instrument and period shows both, each in the pane of its indicator.
  chart = Open({"K", "MACD"});
  ASSERT_TRUE(chart);
  ASSERT_EQ(chart->LineCount, 2u);
  EXPECT_EQ(chart->Lines[0]->type, kLineSegment);
  EXPECT_EQ(chart->Lines[0]->anchors[0].time, time0);
  EXPECT_EQ(chart->Lines[0]->anchors[0].price, price0);
  EXPECT_EQ(chart->Lines[1]->context.paneIndex, 1);
  EXPECT_STREQ(chart->Lines[1]->text, "突破");
  EXPECT_EQ(chart->Lines[1]->fontStyle, 2u);
  // Without a MACD pane its line is not shown but stays in the file; another period has none.
  chart = Open({"K", "VOL"});
  EXPECT_EQ(chart->LineCount, 1u);
  EXPECT_EQ(RecordsOnDisk(), 2u);
  chart = Open({"K", "MACD"}, kCycleWeek);
  EXPECT_EQ(chart->LineCount, 0u);
}

// A line dragged out with the mouse is put down where the button comes up: both anchors stay on
// the bars the trader chose, in the chart at once, in the line file, and after the period was
// changed to weeks and back through the main form's buttons. A line picked up and dragged is
// dropped where it is let go the same way.
TEST_F(TechFormMouseTest, ADraggedLineKeepsTheAnchorsItWasDrawnWithThroughAPeriodChange) {
  SetMainViewContainer(page);
  TTechForm* chart = Open({"K"});
  ASSERT_TRUE(chart);
  chart->Activate();
  const HWND w = chart->Handle();
  const auto timeAt = [&](int x) {
    const uint32_t first = chart->Layout.GetFirstVisibleBar(chart->Series.timeAxisCount, chart->Series.firstBar);
    const int slot = chart->Layout.SlotAtX(x, first, chart->Series.timeAxisCount);
    return slot < 0 ? 0u : chart->Series.timeAxis[slot];
  };
  const auto stored = [&] {
    const std::string bytes = tree.ReadFile(kLineFile);
    std::vector<LKEEPER> records((bytes.size() - 8) / sizeof(LKEEPER));
    if (!records.empty()) std::memcpy(records.data(), bytes.data() + 8, records.size() * sizeof(LKEEPER));
    return records;
  };
  const auto button = [&](int period) {
    for (TToolButton* b : form->CycleButtons)
      if (b && b->Tag == period) return b;
    return static_cast<TToolButton*>(nullptr);
  };
  ASSERT_TRUE(button(kCycleWeek) && button(kCycleDay));
  const POINT a = InPane(chart, 0, 0.2, 0.2), b = InPane(chart, 0, 0.7, 0.8);
  const uint32_t timeA = timeAt(a.x), timeB = timeAt(b.x);
  ASSERT_NE(timeB, chart->Series.timeAxis[chart->Series.timeAxisCount - 1]) << "not on the newest bar";

  form->LineToolIndex = kLineStraight;
  ktest::Drag(w, a.x, a.y, b.x, b.y);
  ASSERT_EQ(chart->LineCount, 1u);
  EXPECT_EQ(chart->Lines[0]->state, 1);
  EXPECT_EQ(chart->LineEditState, 0);
  EXPECT_EQ(form->LineToolIndex, -1);
  EXPECT_EQ(chart->Lines[0]->anchors[0].time, timeA);
  EXPECT_EQ(chart->Lines[0]->anchors[1].time, timeB);
  const float priceA = chart->Lines[0]->anchors[0].price, priceB = chart->Lines[0]->anchors[1].price;
  EXPECT_GT(priceA, priceB) << "drawn down from the upper left";
  std::vector<LKEEPER> records = stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].time[0], timeA);
  EXPECT_EQ(records[0].time[1], timeB);
  EXPECT_EQ(records[0].value[1], priceB);

  button(kCycleWeek)->Click();
  ASSERT_EQ(chart->Series.cycle, kCycleWeek);
  EXPECT_EQ(chart->LineCount, 0u);
  button(kCycleDay)->Click();
  ASSERT_EQ(chart->Series.cycle, kCycleDay);
  ASSERT_EQ(chart->LineCount, 1u);
  EXPECT_EQ(chart->Lines[0]->anchors[0].time, timeA);
  EXPECT_EQ(chart->Lines[0]->anchors[1].time, timeB);
  EXPECT_EQ(chart->Lines[0]->anchors[1].price, priceB);

  // Picked up by its first anchor and dragged to the right: dropped there, the other kept.
  chart->DrawChart();
  chart->Repaint(1);
  const LINEPOINT grip = chart->Lines[0]->anchors[0];
  const POINT c = InPane(chart, 0, 0.4, 0.2);
  ktest::Drag(w, grip.x, grip.y, c.x, grip.y);
  EXPECT_EQ(chart->LineEditState, 0);
  EXPECT_EQ(chart->Lines[0]->anchors[0].time, timeAt(c.x));
  EXPECT_EQ(chart->Lines[0]->anchors[1].time, timeB);
  records = stored();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].time[0], timeAt(c.x));
  EXPECT_EQ(records[0].time[1], timeB);
}

TEST_F(TechFormMouseTest, The129thLineIsRefusedUntilOneIsDeleted) {
  TTechForm* chart = Open({"K"});
  ASSERT_TRUE(chart);
  for (int i = 0; i < kMaxChartLines; ++i) Place(chart, kLineHorizontal, 0, 0.01 + i * 0.005);
  ASSERT_EQ(chart->LineCount, 128u);
  EXPECT_EQ(RecordsOnDisk(), 128u);
  EXPECT_EQ(chart->LineEditState, 0);
  Place(chart, kLineHorizontal, 0, 0.8);
  EXPECT_EQ(chart->LineCount, 128u);
  EXPECT_EQ(RecordsOnDisk(), 128u);
  // The delete command of the line popup makes room again.
  chart->DelLine->Tag = 5;
  chart->DelLine->Click();
  EXPECT_EQ(chart->LineCount, 127u);
  EXPECT_EQ(RecordsOnDisk(), 127u);
  Place(chart, kLineHorizontal, 0, 0.8);
  EXPECT_EQ(chart->LineCount, 128u);
}

TEST_F(TechFormMouseTest, RegressionToolsAreRefusedOffTheMainCandlesOrBars) {
  kwin::testing::MessageBoxRecorder boxes;
  const struct {
    const char* main;
    int pane;
    const char* refusal;
  } cases[] = {
      {"K", 1, "线性回归带和回归通道只能在主图上绘制。  "},
      {"MID", 0, "线性回归带和回归通道只能在非商品叠加状态下的 K 线、BAR 线和宝塔线上绘制。  "},
      {"K", 0, nullptr},
  };
  for (const auto& c : cases) {
    for (int tool : {kLineRegressionBand, kLineRegressionChannel}) {
      TTechForm* chart = Open({c.main, "VOL"});
      ASSERT_TRUE(chart);
      boxes.Clear();
      form->LineToolIndex = tool;
      const POINT p = InPane(chart, c.pane, 0.3, 0.5);
      Press(chart, p.x, p.y);
      if (c.refusal) {
        ASSERT_EQ(boxes.Boxes().size(), 1u) << c.main << c.pane;
        EXPECT_EQ(boxes.Boxes()[0].text, c.refusal);
        EXPECT_EQ(boxes.Boxes()[0].caption, "提示");
        EXPECT_EQ(chart->LineCount, 0u);
      } else {
        EXPECT_TRUE(boxes.Boxes().empty());
        EXPECT_EQ(chart->LineCount, 1u);
        EXPECT_EQ(chart->LineEditState, 1);
      }
    }
  }
}

void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD) { EndMenu(); }

TEST_F(TechFormMouseTest, ARightClickOnALineOpensTheLinePopupAndItsCommandsWork) {
  TTechForm* chart = Open({"K", "VOL"});
  ASSERT_TRUE(chart);
  Place(chart, kLineSegment, 0, 0.2);
  Place(chart, kLineHorizontal, 1, 0.5);
  ASSERT_EQ(chart->LineCount, 2u);
  const LINEPOINT a = chart->Lines[1]->anchors[0];
  SendMessageA(chart->Handle(), WM_RBUTTONUP, 0, At(a.x + 30, a.y));
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(chart->DelLine->Tag, 1);
  // Elsewhere the chart's own popup opens instead (closed again here).
  SetTimer(chart->Handle(), 77, 50, &CloseMenu);
  const POINT empty = InPane(chart, 0, 0.95, 0.05);
  SendMessageA(chart->Handle(), WM_RBUTTONUP, 0, At(empty.x, empty.y));
  KillTimer(chart->Handle(), 77);
  EXPECT_EQ(popups.size(), 1u);

  // 画线属性: the colour, and anchors moved onto the slots not earlier than the times given;
  // a day chart drops the time of day.
  chart->DelLine->Tag = 0;
  const LINEPOINT over = chart->Lines[0]->anchors[0];
  Move(chart, over.x, over.y, false);
  ASSERT_EQ(chart->Lines[0]->showHandles, 1) << "the hover shows the handles";
  const uint32_t slot5 = chart->Series.timeAxis[5];
  KLineLinePropertyRun = [slot5](TLinePropertyDlg& d) {
    d.color = RGB(1, 2, 3);
    d.point[0].time = slot5 | (10 << 6);  // 10:00 of the slot's day
    d.point[0].price = 12.5f;
    d.point[1].time = 1;                    // before every slot
    d.point[1].price = 13.5f;
    return true;
  };
  chart->N35->Click();
  TLine* line = chart->Lines[0];
  EXPECT_EQ(line->color, RGB(1, 2, 3));
  EXPECT_EQ(line->anchors[0].time, slot5);
  EXPECT_EQ(line->anchors[0].price, 12.5f);
  EXPECT_EQ(line->anchors[1].time, chart->Series.timeAxis[0]);
  EXPECT_EQ(line->showHandles, 0) << "the handles go with the dialog";
  // Out-of-range tags do nothing.
  chart->DelLine->Tag = 9;
  chart->DelLine->Click();
  EXPECT_EQ(chart->LineCount, 2u);
  // 全部删除 asks first; no keeps the lines.
  kwin::testing::MessageBoxRecorder boxes;
  boxes.QueueAnswer(IDNO);
  chart->A1->Click();
  EXPECT_EQ(chart->LineCount, 2u);
  boxes.QueueAnswer(IDYES);
  chart->A1->Click();
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, "删除该品种当前周期上的所有自画线吗？  ");
  EXPECT_EQ(chart->LineCount, 0u);
  EXPECT_EQ(RecordsOnDisk(), 0u);
}

TEST_F(TechFormMouseTest, ThePalettesDeleteAllAndDeleteOneToolReachTheChart) {
  TTechForm* chart = Open({"K"});
  ASSERT_TRUE(chart);
  Place(chart, kLineSegment, 0, 0.2);
  Place(chart, kLineHorizontal, 0, 0.6);
  ASSERT_EQ(chart->LineCount, 2u);
  // The delete-one tool takes the line clicked and goes up again.
  form->LineToolIndex = kToolDeleteOne;
  const LINEPOINT a = chart->Lines[1]->anchors[0];
  Press(chart, a.x + 20, a.y);
  Release(chart, a.x + 20, a.y);
  EXPECT_EQ(chart->LineCount, 1u);
  EXPECT_EQ(form->LineToolIndex, -1);
  EXPECT_EQ(RecordsOnDisk(), 1u);
  // The main form's delete-all command, through the production wiring.
  ProductionHooks().chartCommand(chart, ChartCommand::kDeleteAllLines, 0);
  EXPECT_EQ(chart->LineCount, 0u);
  EXPECT_EQ(RecordsOnDisk(), 0u);
  ProductionHooks().chartCommand(chart, ChartCommand::kDrawingLineMenu, 1);
  EXPECT_TRUE(chart->DrawingLineMenuChecked);
}

TEST_F(TechFormMouseTest, APickedUpLineMovesAndIsKeptWhereItWasDropped) {
  TTechForm* chart = Open({"K"});
  ASSERT_TRUE(chart);
  Place(chart, kLineHorizontal, 0, 0.5);
  ASSERT_EQ(chart->LineCount, 1u);
  const LINEPOINT a = chart->Lines[0]->anchors[0];
  const float before = a.price;
  Press(chart, a.x + 30, a.y);
  EXPECT_EQ(chart->LineEditState, 2);
  Move(chart, a.x + 30, a.y + 40, false);
  Press(chart, a.x + 30, a.y + 40);
  Release(chart, a.x + 30, a.y + 40);
  EXPECT_EQ(chart->LineEditState, 0);
  EXPECT_LT(chart->Lines[0]->anchors[0].price, before);
  chart = Open({"K"});
  ASSERT_EQ(chart->LineCount, 1u);
  EXPECT_LT(chart->Lines[0]->anchors[0].price, before);
}

TEST_F(TechFormMouseTest, RestingOnALineTipsItsTypeAndTheValueThere) {
  TTechForm* chart = Open({"K"});
  ASSERT_TRUE(chart);
  Place(chart, kLineHorizontal, 0, 0.5);
  const LINEPOINT a = chart->Lines[0]->anchors[0];
  Move(chart, a.x + 30, a.y, false);
  SendMessageA(chart->Handle(), kMouseHoverMessage, 0, At(a.x + 30, a.y));
  ASSERT_TRUE(form->HintTip);
  char expected[256];
  const RECT main = chart->Layout.paneRects[0];
  const ValueRange r = chart->Layout.paneRanges[0];
  KLineLineTipText(expected, sizeof expected, kLineHorizontal,
                   r.minimum + (main.bottom - a.y - 3) * (r.maximum - r.minimum) / (main.bottom - main.top - 20), r.maximum);
  EXPECT_STREQ(form->HintTip->text, expected);
  EXPECT_EQ(std::string(expected).find("横线（点击右键修改属性）\r\n"), 0u);
  // Away from the line the tip goes.
  Move(chart, a.x + 30, a.y + 30, false);
  EXPECT_EQ(chart->TipPoint.x, -1);
}

TEST(KLineLineTip, DecimalsFollowThePaneMaximum) {
  const struct {
    int type;
    double value, maximum;
    const char* text;
  } cases[] = {
      {2, 12.345678, 12.5, "两点线段（点击右键修改属性）\r\n12.3"},
      {24, 3001.26, 3200, "横线（点击右键修改属性）\r\n3001"},
      {5, 0.123456, 0.123456, "黄金分割线（点击右键修改属性）\r\n0.1235"},
  };
  for (const auto& c : cases) {
    char out[256];
    KLineLineTipText(out, sizeof out, c.type, c.value, c.maximum);
    EXPECT_STREQ(out, c.text) << c.type;
  }
}

TEST_F(TechFormMouseTest, TheMainIndicatorsReferenceLinesAreKeptPerInstrument) {
  TTechForm* chart = Open({"K"});
  ASSERT_TRUE(chart);
  CQxIndex* main = chart->PaneIndex[0];
  for (double v : {2800.0, 3000.0, 3200.0}) main->AddRefLine(v, 1);
  ASSERT_TRUE(chart->SaveRefLines());
  main->refLineCount = 0;
  chart->LoadRefLines();
  ASSERT_EQ(main->refLineCount, 3u);
  EXPECT_EQ(main->refLines[2].value, 3200.0);
  EXPECT_EQ(main->refLines[0].decimals, 1);
  // The next chart of the instrument takes them; none left drops the record.
  chart = Open({"K"});
  EXPECT_EQ(chart->PaneIndex[0]->refLineCount, 3u);
  chart->PaneIndex[0]->refLineCount = 0;
  ASSERT_TRUE(chart->SaveRefLines());
  chart = Open({"K"});
  EXPECT_EQ(chart->PaneIndex[0]->refLineCount, 0u);
  EXPECT_EQ(tree.ReadFile("KorlanUser/RefLine.dat").size(), 8u);
}

// The items of a menu: text ("-" for a separator) with "*" for checked and "~" for greyed.
std::vector<std::string> MenuItems(HMENU menu) {
  std::vector<std::string> items;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
    if (state & MF_SEPARATOR) {
      items.push_back("-");
      continue;
    }
    char text[128] = {};
    GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
    items.push_back(std::string(text) + (state & MF_CHECKED ? "*" : "") + (state & MF_GRAYED ? "~" : ""));
  }
  return items;
}

TEST_F(TechFormMouseTest, TheOverlayButtonListsTheOverlaysAndTakesOneOff) {
  auto saved = KLineOverlayMenuTrack;
  std::vector<std::vector<std::string>> menus;
  int choice = 0;
  KLineOverlayMenuTrack = [&](HMENU menu, int, int, HWND) {
    menus.push_back(MenuItems(menu));
    return choice;
  };
  TTechForm* chart = Open({"K"});
  ASSERT_TRUE(chart);
  chart->DrawChart();
  ASSERT_GT(chart->OverlayButtonRect.right, chart->OverlayButtonRect.left);
  const RECT b = chart->OverlayButtonRect;
  Press(chart, b.left + 2, b.top + 2);
  Release(chart, b.left + 2, b.top + 2);
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0], (std::vector<std::string>{"选择商品 (&S)", "取消叠加 (&C)~"}));

  const STKPTR a(kSH, 0, 3), c(kSH, 0, 4);
  chart->AddOverlay(a, true, true);
  chart->AddOverlay(c, true, true);
  const auto name = [](const STKPTR& p) {
    const STKINFO* info = GetStkInfo(p);
    return std::string(info->name, strnlen(info->name, sizeof info->name));
  };
  choice = 1;  // the first overlay, checked: it goes
  Press(chart, b.left + 2, b.top + 2);
  Release(chart, b.left + 2, b.top + 2);
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(menus[1], (std::vector<std::string>{name(a) + "*", name(c) + "*", "-", "选择商品 (&S)", "取消叠加 (&C)"}));
  ASSERT_TRUE(chart->Overlays);
  EXPECT_EQ(chart->Overlays->instrument.code, c.code);
  EXPECT_FALSE(chart->Overlays->next);
  choice = 3;  // 取消叠加
  Press(chart, b.left + 2, b.top + 2);
  Release(chart, b.left + 2, b.top + 2);
  EXPECT_FALSE(chart->Overlays);
  KLineOverlayMenuTrack = saved;
}

TEST_F(TechFormMouseTest, ADoubleClickOnTheTimeStripDoesNothing) {
  TTechForm* chart = Open();
  ASSERT_TRUE(chart);
  const int x = InPane(chart, 0, 0.5, 0).x;
  const int strip = chart->ChartRect.bottom - 5;
  double shares[12];
  for (bool enlarged : {false, true}) {
    if (enlarged) {
      const POINT p = InPane(chart, 2, 0.5, 0.5);
      SendMessageA(chart->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(p.x, p.y));
      ASSERT_TRUE(chart->Layout.altPaneLayout);
    }
    std::memcpy(shares, chart->Layout.paneShares, sizeof shares);
    SendMessageA(chart->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, At(x, strip));
    EXPECT_EQ(chart->Layout.altPaneLayout, enlarged);
    EXPECT_EQ(std::memcmp(shares, chart->Layout.paneShares, sizeof shares), 0);
  }
}

// The pointer's confinement as left, top, right, bottom.
std::vector<LONG> ClipNow() {
  RECT r{};
  GetClipCursor(&r);
  return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
}

// A rectangle of the chart's client area in screen coordinates, as the confinement is given.
std::vector<LONG> OnScreen(TTechForm* chart, int left, int top, int right, int bottom) {
  POINT p[2] = {{left, top}, {right, bottom}};
  MapWindowPoints(chart->Handle(), nullptr, p, 2);
  return std::vector<LONG>{p[0].x, p[0].y, p[1].x, p[1].y};
}

}  // namespace

// A boundary drag holds the pointer over the plot span and 32 pixels off the neighbouring
// boundaries, a zone drag inside its pane's plot; the release frees it, and so does a view
// closed while the button is still down.
TEST_F(TechFormMouseTest, DragsHoldThePointerInsideTheirRectangleUntilTheyEnd) {
  TTechForm* chart = Open();
  ASSERT_TRUE(chart);
  RECT free{};
  ASSERT_TRUE(GetClipCursor(&free));
  auto clip = ClipNow;
  auto screen = [&](int left, int top, int right, int bottom) { return OnScreen(chart, left, top, right, bottom); };
  const std::vector<LONG> none{free.left, free.top, free.right, free.bottom};
  const RECT plot0 = chart->Layout.PlotRect(0);
  const int x = InPane(chart, 0, 0.5, 0).x;
  const int top0 = chart->Layout.paneRects[0].top, top1 = chart->Layout.paneRects[1].top;
  const int bottom1 = chart->Layout.paneRects[1].bottom;
  Press(chart, x, top1);
  ASSERT_EQ(chart->SplitterDrag, 1);
  EXPECT_EQ(clip(), screen(plot0.left, top0 + 32, plot0.right, bottom1 - 32 + 1));
  Release(chart, x, top1);
  EXPECT_EQ(clip(), none);

  const POINT p = InPane(chart, 0, 0.3, 0.4);
  Press(chart, p.x, p.y);
  ASSERT_TRUE(chart->ZoneSelecting);
  EXPECT_EQ(clip(), screen(plot0.left, plot0.top, plot0.right, plot0.bottom));
  Release(chart, p.x, p.y);
  EXPECT_EQ(clip(), none);

  Press(chart, p.x, p.y);
  ASSERT_NE(clip(), none);
  ASSERT_TRUE(Open());  // the pane's view replaced while the zone is being dragged
  EXPECT_EQ(clip(), none);
}

// A line being placed holds the pointer inside its pane's plot, and a line picked up by its
// body inside the part of the plot that keeps its anchors there; the line set down frees it, and
// so does the view closed while a line is held.
TEST_F(TechFormMouseTest, ALineBeingPlacedOrMovedHoldsThePointerInsideItsPlotUntilItIsDown) {
  TTechForm* chart = Open();
  ASSERT_TRUE(chart);
  RECT free{};
  ASSERT_TRUE(GetClipCursor(&free));
  auto clip = ClipNow;
  auto screen = [&](int left, int top, int right, int bottom) { return OnScreen(chart, left, top, right, bottom); };
  const std::vector<LONG> none{free.left, free.top, free.right, free.bottom};

  // A segment begun in the volume pane: held from the first anchor to the second.
  const RECT plot1 = chart->Layout.PlotRect(1);
  form->LineToolIndex = kLineSegment;
  const POINT a = InPane(chart, 1, 0.3, 0.3), b = InPane(chart, 1, 0.5, 0.6);
  Press(chart, a.x, a.y);
  Release(chart, a.x, a.y);
  ASSERT_EQ(chart->LineEditState, 1);
  EXPECT_EQ(clip(), screen(plot1.left, plot1.top, plot1.right, plot1.bottom)) << "at the first anchor";
  Move(chart, b.x, b.y, false);
  EXPECT_EQ(clip(), screen(plot1.left, plot1.top, plot1.right, plot1.bottom)) << "while placing";
  Press(chart, b.x, b.y);
  Release(chart, b.x, b.y);
  ASSERT_EQ(chart->LineEditState, 0);
  EXPECT_EQ(clip(), none) << "the line complete";

  // A horizontal line grabbed 30 pixels right of its anchor: the pointer keeps 30 pixels off
  // the plot's left edge, so the anchor stays inside.
  Place(chart, kLineHorizontal, 0, 0.5);
  ASSERT_EQ(chart->LineCount, 2u);
  const RECT plot0 = chart->Layout.PlotRect(0);
  const LINEPOINT h = chart->Lines[1]->anchors[0];
  Press(chart, h.x + 30, h.y);
  ASSERT_EQ(chart->LineEditState, 2);
  EXPECT_EQ(clip(), screen(plot0.left + 30, plot0.top, plot0.right, plot0.bottom)) << "picked up";
  Move(chart, h.x + 30, h.y + 20, false);
  EXPECT_EQ(clip(), screen(plot0.left + 30, plot0.top, plot0.right, plot0.bottom)) << "moving";
  Press(chart, h.x + 30, h.y + 20);
  Release(chart, h.x + 30, h.y + 20);
  ASSERT_EQ(chart->LineEditState, 0);
  EXPECT_EQ(clip(), none) << "set down";

  const LINEPOINT moved = chart->Lines[1]->anchors[0];
  Press(chart, moved.x + 30, moved.y);
  ASSERT_EQ(chart->LineEditState, 2);
  ASSERT_NE(clip(), none);
  ASSERT_TRUE(Open());  // the pane's view replaced while the line is held
  EXPECT_EQ(clip(), none) << "the view closed";
}
