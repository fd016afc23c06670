// The K-line chart's keys, indicator commands and menus in a real page over the generated
// market set, with the main form and the program's wiring beside it: scrolling, zoom, the
// cursor keys, paging that loads once at the release, Delete of lines, overlays, attached
// indicators and sub charts, the parameter and formula commands behind their refusals and the
// password, the pane-count items, the popup's preparation and the data reload's files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/chart/kline_series.h"
#include "client/chart/rend_form.h"
#include "client/chart/tech_form.h"
#include "client/chart/tech_form_test_store.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/hotkey_table.h"
#include "client/foundation/my_thread.h"
#include "client/foundation/system_messages.h"
#include "client/formula/index_manager_dlg.h"
#include "client/formula/index_param_dlg.h"
#include "client/formula/index_params.h"
#include "client/formula/index_store.h"
#include "client/formula/index_test_support.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_commands.h"
#include "client/startup/production_hooks.h"
#include "client/market/data_agent.h"
#include "client/market/detail_items.h"
#include "client/market/blocks.h"
#include "client/market/kline_files.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_support.h"
#include "client/net/normal_clnt.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_data.h"
#include "client/pages/pane_message_ids.h"
#include "client/pages/view_attr.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/messages.h"
#include "platform/win32/path.h"

using namespace market_testing;
using namespace tech_form_testing;

namespace {

void FillStore() {
  using index_testing::Param;
  const std::vector<StoredIndicator> all = {
      {"K", "K:C,KSTICK;", 2, {}},
      {"MA", "MA_N1_:MA(C,N1);MA_N2_:MA(C,N2);", 1, {Param("N1", 1, 100, 5), Param("N2", 1, 100, 10)}},
      {"VOL", "V:VOL,VOLSTICK;", 0, {}},
      {"MACD", "DIF:EMA(C,SHORT)-EMA(C,LONG);DEA:EMA(DIF,M);MACD:(DIF-DEA)*2,COLORSTICK;", 0,
       {Param("SHORT", 2, 200, 12), Param("LONG", 2, 200, 26), Param("M", 2, 200, 9)}},
      {"AMOUNT", "A:AMOUNT;", 0, {}},
      {"RSI", "R:C-REF(C,1);", 0, {}},
      {"DMA", "D:MA(C,10)-MA(C,50);", 0, {}},
      {"JZBD", "J:C-O;", 0, {}},
      {"SECRET", "S:C-L;", kIndexPasswordProtected, {}},
      {"KX", "K:C,KSTICK;", 2, {}},
  };
  tech_form_testing::FillStore(all);
}

int CountOf(const COverlappedStock* e) {
  int n = 0;
  for (; e; e = e->next) ++n;
  return n;
}

// True when another thread can take and leave the section, so nobody holds it.
bool LockIsFree(ECriticalSection& section) {
  std::thread other([&section] {
    section.Lock();
    section.Unlock();
  });
  other.join();
  return true;
}

class TechFormKeysTest : public GeneratedSetTest {
 protected:
  void SetUp() override {
    GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    std::memcpy(savedColors, ColorTable, sizeof ColorTable);
    // No hotkey table: the menus show their base captions, whatever a test before loaded.
    std::memcpy(savedHotKeys, HotKeyTable, sizeof HotKeyTable);
    std::memset(HotKeyTable, 0, sizeof HotKeyTable);
    std::memcpy(&savedRights, &CurrentUserRights, sizeof savedRights);
    for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = RGB(10 * (i % 25), 128, 128);
    GrantAll(true);
    FillStore();
    savedHooks = Hooks();
    Hooks() = ProductionHooks();
    savedMaOnK = KLineMaOnK;
    KLineMaOnK = 1;
    form = new TMFrame(nullptr);
    MFrame = form;
    form->HandleNeeded();
    RegisterKLineView();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 800, 560);
    SetMainViewContainer(page);
    savedDelay = TTechForm::PasswordDelay;
    savedRun = TTechForm::RunDialog;
    savedAsk = IndexAskText;
    savedEditor = IndexEditorRun;
    TTechForm::PasswordDelay = [this](int failures) { delays.push_back(failures); };
    ktest::Pump(30);
  }
  void TearDown() override {
    TTechForm::PasswordDelay = savedDelay;
    TTechForm::RunDialog = savedRun;
    IndexAskText = savedAsk;
    IndexEditorRun = savedEditor;
    SetMainViewContainer(nullptr);
    delete page;
    delete form;
    MFrame = nullptr;
    RegisterViewFactory(kViewKLine, nullptr);
    agent_testing::ResetAgents();
    QxIndexManager.Clear();
    Hooks() = savedHooks;
    KLineMaOnK = savedMaOnK;
    std::memcpy(&CurrentUserRights, &savedRights, sizeof savedRights);
    std::memcpy(ColorTable, savedColors, sizeof ColorTable);
    std::memcpy(HotKeyTable, savedHotKeys, sizeof HotKeyTable);
    GeneratedSetTest::TearDown();
  }

  MVCDATA_16* Data() { return page->panes.GetAt(0)->PaneData(); }
  void SavePanes(std::vector<const char*> names) {
    MVCDATA_16* d = Data();
    std::memset(d->indicators, 0, sizeof d->indicators);
    for (size_t i = 0; i < names.size() && i < 6; ++i) std::strcpy(d->indicators[i], names[i]);
    d->indicatorCount = static_cast<uint32_t>(names.size());
    d->infoVisible = 0;
    std::memset(d->paneHeights, 0, sizeof d->paneHeights);
  }
  TTechForm* Open(STKPTR stk, int cycle = kCycleDay, int count = 1) {
    TMultiViewChild* pane = page->panes.GetAt(0);
    VIEW_ATTR_15 a;
    InitDefaultViewAttr(kViewKLine, &a);
    a.stk = stk;
    a.cycle = static_cast<uint8_t>(cycle);
    a.cycleCountOrFirstRow = static_cast<decltype(a.cycleCountOrFirstRow)>(count);
    auto* chart = dynamic_cast<TTechForm*>(page->ShowView(pane->Node, &a, 0, 1, 0));
    if (!chart) return nullptr;
    SendMessageA(chart->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    return chart;
  }
  STKPTR Stock(int row = 0) { return STKPTR(kSH, 0, static_cast<uint16_t>(row)); }

  // One key through the view's handler; every key is consumed.
  void Press(TTechForm* chart, WORD k, TShiftState shift = TShiftState()) {
    WORD key = k;
    chart->FormKeyDown(nullptr, key, shift);
    EXPECT_EQ(key, 0) << k;
  }
  void Release(TTechForm* chart, WORD k) {
    WORD key = k;
    chart->FormKeyUp(nullptr, key, TShiftState());
    EXPECT_EQ(key, 0) << k;
  }
  static int Visible(TTechForm* chart) {
    return static_cast<int>(chart->Layout.BarChartWidth() / BarPitchTable[chart->Layout.zoomLevel].Step());
  }

  TMultiViewMain* page = nullptr;
  TMFrame* form = nullptr;
  MFrameHooks savedHooks;
  COLORREF savedColors[kColorTableSize];
  HotKeyEntry savedHotKeys[kHotKeyTableSize] = {};
  UserRights savedRights;
  int savedMaOnK = 1;
  std::function<void(int)> savedDelay;
  std::function<int(TForm&)> savedRun;
  decltype(IndexAskText) savedAsk;
  decltype(IndexEditorRun) savedEditor;
  std::vector<int> delays;
};

// ---- Keys ---------------------------------------------------------------------------------------

TEST(KLinePageStepTest, CtrlAndShiftPagesByTheVisibleBars) {
  const struct { int visible; bool ctrl; int step; } cases[] = {
      {10, true, 5}, {10, false, 5}, {6, true, 1}, {7, true, 2}, {2, false, 1}, {3, false, 1}, {9, false, 4}};
  for (const auto& c : cases)
    EXPECT_EQ(TTechForm::PageStep(c.visible, c.ctrl), c.step) << c.visible << (c.ctrl ? " ctrl" : " shift");
}

TEST_F(TechFormKeysTest, PagesZoomAndTheCrossHairByKeys) {
  SavePanes({"K", "VOL"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  KLineSeries& s = chart->Series;
  const int count = s.timeAxisCount;
  const int c = Visible(chart);
  ASSERT_GT(count, 2 * c);
  const int e = static_cast<int>(chart->Layout.BarChartWidth() * 0.93 / BarPitchTable[chart->Layout.zoomLevel].Step());

  // Ctrl+Left from the newest bars pages back by c - 5; Shift+Right past the end follows again.
  Press(chart, VK_LEFT, TShiftState() << ssCtrl);
  EXPECT_EQ(s.firstBar, count - e - (c - 5));
  Press(chart, VK_LEFT, TShiftState() << ssShift);
  EXPECT_EQ(s.firstBar, count - e - (c - 5) - c / 2);
  for (int i = 0; i < 3; ++i) Press(chart, VK_RIGHT, TShiftState() << ssShift);
  EXPECT_EQ(s.firstBar, -1);
  Press(chart, VK_HOME, TShiftState() << ssCtrl);
  EXPECT_EQ(s.firstBar, -1) << "Home pages only with the cross-hair";

  // Right turns the cross-hair on at the last visible bar; Home and End walk the window.
  Press(chart, VK_RIGHT);
  EXPECT_TRUE(chart->CrossHairOn);
  EXPECT_EQ(s.cursorBar, count - 1);
  EXPECT_EQ(chart->CursorIndex, 8);
  Press(chart, VK_RIGHT);
  EXPECT_EQ(s.cursorBar, count - 1);
  const int first = static_cast<int>(chart->Layout.GetFirstVisibleBar(count, -1));
  Press(chart, VK_HOME);
  EXPECT_EQ(s.cursorBar, first);
  Press(chart, VK_END);
  EXPECT_EQ(s.cursorBar, count - 1);
  // Left on the first visible bar scrolls by one.
  s.firstBar = 10;
  s.cursorBar = 10;
  Press(chart, VK_LEFT);
  EXPECT_EQ(s.firstBar, 9);
  EXPECT_EQ(s.cursorBar, 9);
  // Right on the newest bar of a chart scrolled back snaps to the end and stays there.
  s.firstBar = 5;
  s.cursorBar = count - 1;
  Press(chart, VK_RIGHT);
  EXPECT_EQ(s.firstBar, -1);
  EXPECT_EQ(s.cursorBar, count - 1);
  Press(chart, VK_HOME, TShiftState() << ssShift);
  EXPECT_EQ(s.firstBar, 0);
  Press(chart, VK_END, TShiftState() << ssCtrl);
  EXPECT_EQ(s.firstBar, -1);

  // Zoom stops at both ends and still takes the key; other keys do nothing.
  const struct { int from; WORD key; int to; } zooms[] = {
      {16, VK_UP, 17}, {28, VK_UP, 28}, {1, VK_DOWN, 0}, {0, VK_DOWN, 0}};
  for (const auto& z : zooms) {
    chart->Layout.zoomLevel = z.from;
    Press(chart, z.key);
    EXPECT_EQ(chart->Layout.zoomLevel, z.to) << z.from;
  }
  // The display settings' bar width through the wiring: a level beyond the table is ignored.
  CallHook(Hooks().setBarWidthLevel, chart, 20);
  EXPECT_EQ(chart->Layout.zoomLevel, 20);
  CallHook(Hooks().setBarWidthLevel, chart, 29);
  EXPECT_EQ(chart->Layout.zoomLevel, 20);
  const int evaluations = chart->Evaluations;
  Press(chart, 'Q');
  Press(chart, VK_F9);
  EXPECT_EQ(chart->Evaluations, evaluations);
}

TEST_F(TechFormKeysTest, EnterOpensTheDaysTrendTheBoardOrTheCrossHair) {
  SavePanes({"K", "VOL"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  const HWND container = chart->ContainerWindow();
  ASSERT_NE(container, nullptr);
  const auto posted = [&](UINT message, MSG* out) {
    return PeekMessageA(out, container, message, message, PM_REMOVE) != FALSE;
  };
  MSG m{};
  while (PeekMessageA(&m, container, UM_PANE_SHOW_BOARD, UM_PANE_SHOW_TREND, PM_REMOVE)) {
  }
  // Without the cross-hair: the quote board, or with the option off a double click.
  chart->Attr.property &= ~0x200u;
  Press(chart, VK_RETURN);
  EXPECT_TRUE(posted(UM_PANE_SHOW_BOARD, &m));
  chart->Attr.property |= 0x200u;
  const RECT main = chart->Layout.PlotRect(0);
  chart->MousePoint = {(main.left + main.right) / 2, (main.top + main.bottom) / 2};
  Press(chart, VK_RETURN);
  EXPECT_TRUE(chart->CrossHairOn);
  // With it on a day chart: the trend of the day under the pointer.
  Press(chart, VK_RETURN);
  ASSERT_TRUE(posted(UM_PANE_SHOW_TREND, &m));
  const int slot = chart->SlotUnder(chart->MousePoint.x);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(m.wParam, chart->Series.timeAxis[slot]);
  EXPECT_EQ(m.lParam, chart->PaneIdentity());
}

TEST_F(TechFormKeysTest, PageDownHeldChangesTheInstrumentAndLoadsOnceAtTheRelease) {
  SavePanes({"K", "VOL"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  const int evaluations = chart->Evaluations;
  std::vector<int> codes;
  for (int i = 0; i < 3; ++i) {
    Press(chart, VK_NEXT);
    codes.push_back(chart->Attr.stk.code);
  }
  EXPECT_EQ(codes, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(KeyPagingActive);
  EXPECT_EQ(chart->Series.instrument.code, 0) << "no data while the key is held";
  EXPECT_EQ(chart->Evaluations, evaluations);
  Release(chart, VK_NEXT);
  EXPECT_FALSE(KeyPagingActive);
  EXPECT_EQ(chart->Series.instrument.code, 3);
  const int loaded = chart->Evaluations;
  EXPECT_GT(loaded, evaluations);
  // A second release without a key down loads nothing; PageUp walks back.
  Release(chart, VK_NEXT);
  EXPECT_EQ(chart->Evaluations, loaded);
  Press(chart, VK_PRIOR);
  Release(chart, VK_PRIOR);
  EXPECT_EQ(chart->Series.instrument.code, 2);
}

// PageDown onto an instrument that is overlaid drops that overlay (the chart itself is not
// drawn over itself); the other overlay stays.
TEST_F(TechFormKeysTest, PagingOntoAnOverlaidInstrumentDropsThatOverlay) {
  SavePanes({"K", "VOL"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  chart->AddOverlay(Stock(1), true, true);
  chart->AddOverlay(Stock(3), true, true);
  Press(chart, VK_NEXT);
  Release(chart, VK_NEXT);
  ASSERT_EQ(chart->Series.instrument.code, 1);
  std::vector<int> overlaid;
  for (COverlappedStock* e = chart->Overlays; e; e = e->next) overlaid.push_back(e->instrument.code);
  EXPECT_EQ(overlaid, (std::vector<int>{3}));
}

TEST_F(TechFormKeysTest, AShownInstrumentBringsItsPagingListDetailItemsAndTheOrderEntry) {
  SavePanes({"K", "VOL"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  std::vector<int> ordered;
  Hooks().setOrderContract = [&ordered](STKPTR stk, bool) { ordered.push_back(stk.code); };
  chart->Activate();
  ordered.clear();
  PagingList* list = NewPagingList(3);
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < 3; ++i) list->entries[i] = Stock(2 + 2 * i);
  HoldPagingList(list);  // as the main form holds it for the view it hands it to
  VIEW_ATTR_15 given;
  InitDefaultViewAttr(kViewKLine, &given);
  given.pagingList = list;
  given.pagingPos = 0;
  std::memset(chart->Attr.detailItems, 0xEE, sizeof chart->Attr.detailItems);
  chart->OnNotify(kNotifyShowInstrument, Stock(2), 0, reinterpret_cast<intptr_t>(&given));
  EXPECT_EQ(chart->Series.instrument.code, 2);
  EXPECT_EQ(chart->PagingListPtr, list);
  EXPECT_EQ(given.pagingList, nullptr);
  EXPECT_EQ(list->holders, 1);
  BYTE items[kDetailItemListSize];
  GetDetailItemsOfStk(Stock(2), items, false);
  EXPECT_EQ(std::memcmp(chart->Attr.detailItems, items, sizeof items), 0);
  EXPECT_EQ(ordered, (std::vector<int>{2}));
  // PageDown walks the handed list, not the block.
  Press(chart, VK_NEXT);
  Release(chart, VK_NEXT);
  EXPECT_EQ(chart->Series.instrument.code, 4);
  // An instrument from elsewhere lets the list go.
  chart->OnNotify(kNotifyShowInstrument, Stock(1), 0, 0);
  EXPECT_EQ(chart->PagingListPtr, nullptr);
  EXPECT_EQ(chart->Series.instrument.code, 1);
}

TEST_F(TechFormKeysTest, DeleteRemovesTheSelectedLineOverlayIndicatorOrSubChart) {
  kwin::testing::MessageBoxRecorder boxes;
  SavePanes({"K", "VOL", "MACD", "AMOUNT"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  // Nothing selected: nothing happens.
  Press(chart, VK_DELETE);
  EXPECT_EQ(static_cast<int>(chart->Attr.indicatorCount), 4);
  EXPECT_TRUE(boxes.Boxes().empty());
  chart->PaneIndex[2]->selected = 1;

  // The third of four panes: No keeps it, Yes gives its height to the main chart and moves the
  // fourth up with its indicator and range.
  const RECT before0 = chart->Layout.paneRects[0], before1 = chart->Layout.paneRects[1];
  const RECT before2 = chart->Layout.paneRects[2], before3 = chart->Layout.paneRects[3];
  CQxIndex* fourth = chart->PaneIndex[3];
  boxes.QueueAnswer(IDNO);
  Press(chart, VK_DELETE);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "删除副图？  ");
  EXPECT_EQ(static_cast<int>(chart->Attr.indicatorCount), 4);
  boxes.QueueAnswer(IDYES);
  Press(chart, VK_DELETE);
  EXPECT_EQ(static_cast<int>(chart->Attr.indicatorCount), 3);
  EXPECT_EQ(Chain(chart->PaneIndex[2]), std::vector<std::string>{"AMOUNT"});
  EXPECT_EQ(chart->PaneIndex[2], fourth);
  EXPECT_EQ(chart->PaneIndex[3], nullptr);
  EXPECT_STREQ(chart->Attr.indicators[2], "AMOUNT");
  EXPECT_EQ(chart->Attr.indicators[3][0], 0);
  const int height = before2.bottom - before2.top;
  EXPECT_EQ(chart->Layout.paneRects[0].bottom, before0.bottom + height);
  EXPECT_EQ(chart->Layout.paneRects[1].top, before1.top + height);
  EXPECT_EQ(chart->Layout.paneRects[2].bottom, before3.bottom);
  EXPECT_TRUE(chart->PaneItems[3]->Checked());

  // MA over K: it goes and new K-line charts no longer add it.
  ASSERT_EQ(Chain(chart->PaneIndex[0]), (std::vector<std::string>{"K", "MA"}));
  chart->PaneIndex[0]->next->selected = 1;
  Press(chart, VK_DELETE);
  EXPECT_EQ(Chain(chart->PaneIndex[0]), std::vector<std::string>{"K"});
  EXPECT_EQ(KLineMaOnK, 0);
  EXPECT_EQ(ConfigureMgr::GetInstance()->GetInt(5, "Parameter", "MaOnK", 1), 0);
  // Adding MA over K turns it on again.
  chart->AddIndicator("MA", 1);
  EXPECT_EQ(KLineMaOnK, 1);

  // A selected overlay goes alone; the rest is recoloured from COLOR05 and kept in the pane data.
  // The overlays' candles are drawn in their own colours, not the rise and fall ones: the second
  // one's COLOR06 is in the main chart and goes with the recolouring (COLOR05 is the averages'
  // too).
  const RECT plot = chart->Layout.PlotRect(0);
  const auto shown = [&](COLORREF c) {
    return ktest::Grab(chart->Handle()).Count(plot.left, plot.top, plot.right, plot.bottom, c);
  };
  ASSERT_EQ(shown(ColorTable[5]), 0);
  const int averages = shown(ColorTable[4]);
  chart->AddOverlay(Stock(1), true, true);
  chart->AddOverlay(Stock(2), true, true);
  EXPECT_GT(shown(ColorTable[5]), 100) << "COLOR06 candles";
  EXPECT_GT(shown(ColorTable[4]), averages + 100) << "COLOR05 candles";
  chart->Overlays->indicator->selected = 1;
  Press(chart, VK_DELETE);
  ASSERT_EQ(CountOf(chart->Overlays), 1);
  EXPECT_EQ(chart->Overlays->instrument.code, 2);
  EXPECT_EQ(chart->Overlays->indicator->outputs->colour, ColorTable[4]) << "COLOR05";
  EXPECT_EQ(shown(ColorTable[5]), 0);
  EXPECT_GT(shown(ColorTable[4]), averages + 100) << "COLOR05 candles";
  EXPECT_EQ(Data()->overlayStks[0][2], 2);
  EXPECT_EQ(Data()->overlayStks[1][0], 255);
  // Another main chart refills the overlay's indicator: its candles keep their own colour.
  chart->AddIndicator("KX", 1);
  ASSERT_STREQ(chart->Overlays->indicator->name, "KX");
  EXPECT_GT(shown(ColorTable[4]), averages + 100) << "COLOR05 candles of the new main chart";
  // So does its formula changed in the store, as the main window relays the change.
  static char changed[16] = "KX";
  SendMessageA(chart->Handle(), UM_INDEX_CHANGED, reinterpret_cast<WPARAM>(changed), 0);
  EXPECT_GT(shown(ColorTable[4]), averages + 100) << "COLOR05 candles of the changed formula";
}

// ---- Overlays and arbitrage from the view -------------------------------------------------------

TEST_F(TechFormKeysTest, ArbitrageDropsOverlaysAndThePaneKeepsEightOfTen) {
  SavePanes({"K", "VOL"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  for (int i = 1; i <= 3; ++i) chart->AddOverlay(Stock(i), true, true);
  ASSERT_EQ(CountOf(chart->Overlays), 3);
  chart->SetArbitrage(Stock(4), 3, 1, true);
  EXPECT_EQ(CountOf(chart->Overlays), 1);
  EXPECT_TRUE(IsArbitrageList(chart->Overlays));
  EXPECT_EQ(Data()->klineFlag1, 1);
  EXPECT_EQ(Data()->overlayStks[0][2], 4);
  EXPECT_EQ(Data()->overlayStks[1][0], 255);
  // Back from arbitrage the averages behind the candles are the chart's own again.
  chart->CancelArbitrage();
  EXPECT_EQ(Data()->overlayStks[0][0], 255);
  ASSERT_EQ(Chain(chart->PaneIndex[0]), (std::vector<std::string>{"K", "MA"}));
  const CQxIndex* ma = chart->PaneIndex[0]->next;
  const uint32_t last = static_cast<uint32_t>(chart->Series.barCount - 1);
  ASSERT_EQ(ma->computedCount, last + 1);
  double sum = 0;
  for (uint32_t i = last - 4; i <= last; ++i) sum += chart->Series.bars[i].close;
  const double divisor = chart->Series.stkInfo->priceDivisor ? chart->Series.stkInfo->priceDivisor : 1.0;
  EXPECT_NEAR(ma->outputs->GetValue(last), sum / 5 / divisor, 1e-6);

  for (int i = 1; i <= 10; ++i) chart->AddOverlay(Stock(i), true, i == 10);
  ASSERT_EQ(CountOf(chart->Overlays), 10);
  chart = Open(Stock(0));
  ASSERT_EQ(CountOf(chart->Overlays), 8);
  int code = 1;
  for (const COverlappedStock* e = chart->Overlays; e; e = e->next) EXPECT_EQ(e->instrument.code, code++);
}

// An overlay's entry names its instrument as the chart's own formulas name it: by the exchange
// code in upper case where the instrument has one that the name table does not spell so.
TEST_F(TechFormKeysTest, AnOverlaysCodeIsTheExchangeCodeInUpperCase) {
  SavePanes({"K", "VOL"});
  // A contract the exchange spells otherwise than the name table does.
  STKPTR other;
  for (int m = 0; m < MarketCount && !other.IsValid(); ++m)
    if (MarketTable[m] && MarketTable[m]->ExchangeCodes && MarketTable[m]->InstrumentCount > 0)
      other = STKPTR(static_cast<uint8_t>(m), 0, 0);
  ASSERT_TRUE(other.IsValid()) << "a market with exchange codes";
  STKINFOEX* ex = GetStkInfoEx(other);
  ASSERT_NE(ex, nullptr);
  std::snprintf(ex->exchangeCode, sizeof ex->exchangeCode, "%s", "xq2701-c-5");
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  chart->AddOverlay(other, true, true);
  ASSERT_EQ(CountOf(chart->Overlays), 1);
  EXPECT_STREQ(chart->Overlays->code, "XQ2701-C-5");
  // The chart of that instrument gives its formulas the same code.
  chart = Open(other);
  ASSERT_TRUE(chart && chart->Loaded);
  EXPECT_STREQ(chart->Series.formulaCode, "XQ2701-C-5");
}

TEST_F(TechFormKeysTest, TheAbsoluteAxisWidensTheMainRangeOverTheOverlay) {
  SavePanes({"K", "VOL"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  chart->DrawChart();
  const ValueRange plain = chart->Layout.paneRanges[0];
  // An overlay whose prices reach beyond the main range.
  int row = 1;
  for (; row < 40; ++row) {
    chart->AddOverlay(Stock(row), true, true);
    chart->DrawChart();
    const ValueRange own = OverlayRange(*chart->Overlays);
    if (own.maximum > plain.maximum || own.minimum < plain.minimum) break;
    chart->EscapeKey();
  }
  ASSERT_LT(row, 40);
  const ValueRange own = OverlayRange(*chart->Overlays);
  chart->RunChartCommand(ChartCommand::kOverlayScale, 1);
  EXPECT_EQ(chart->Overlays->flag, 0);
  chart->DrawChart();
  const ValueRange wide = chart->Layout.paneRanges[0];
  EXPECT_LE(wide.minimum, std::min(plain.minimum, own.minimum) + 1e-9);
  EXPECT_GE(wide.maximum, std::max(plain.maximum, own.maximum) - 1e-9);
  EXPECT_TRUE(wide.maximum > plain.maximum || wide.minimum < plain.minimum);
}

TEST_F(TechFormKeysTest, TheOverlayMenuTableHoldsExactlyItsItems) {
  SavePanes({"K"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  chart->AddOverlay(Stock(2), true, true);
  const TMarketData* m = GetMarketData(kSH);
  ASSERT_TRUE(m && m->InstrumentCount > 25);
  const int type = m->NameTable[0].typeIndex;
  int members = 0;
  for (int i = 0; i < m->InstrumentCount; ++i) members += m->NameTable[i].typeIndex == type;
  HMENU menu = CreatePopupMenu();
  std::vector<STKPTR> entries;
  const int end = chart->AddInstrumentMenuItems(GetMarketId(kSH), type, 0, menu, entries);
  EXPECT_EQ(end, members);
  EXPECT_EQ(static_cast<int>(entries.size()), members);
  EXPECT_EQ(GetMenuItemCount(menu), members);
  EXPECT_EQ(entries[0].code, 0);
  EXPECT_NE(GetMenuState(menu, 3, MF_BYCOMMAND) & MF_CHECKED, 0u) << "command 3 is row 2, overlaid";
  EXPECT_EQ(GetMenuState(menu, 1, MF_BYCOMMAND) & MF_CHECKED, 0u);
  DestroyMenu(menu);
}

// ---- Indicators ---------------------------------------------------------------------------------

TEST(KLinePasswordTest, ExactCaseAndLength) {
  char stored[32] = "Secret";
  const struct { const char* typed; bool ok; } cases[] = {
      {"Secret", true}, {"secret", false}, {"Secre", false}, {"SecretX", false}, {"", false}, {nullptr, false}};
  for (const auto& c : cases) EXPECT_EQ(TTechForm::PasswordMatches(stored, c.typed), c.ok) << (c.typed ? c.typed : "null");
  char full[32];
  std::memset(full, 'a', 31);
  full[31] = 0;
  EXPECT_TRUE(TTechForm::PasswordMatches(full, std::string(31, 'a').c_str()));
  EXPECT_FALSE(TTechForm::PasswordMatches(full, std::string(32, 'a').c_str()));
  char none[32] = {};
  EXPECT_TRUE(TTechForm::PasswordMatches(none, ""));
}

TEST_F(TechFormKeysTest, RightsPasswordAndTheStoresLockOfTheFormulaCommand) {
  kwin::testing::MessageBoxRecorder boxes;
  SavePanes({"K", "VOL"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  // JZBD needs right 20.
  GrantAll(false);
  chart->AddIndicator("JZBD", 1);
  EXPECT_STREQ(chart->PaneIndex[1]->name, "VOL");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "您没有使用此指标的权限。  ");
  GrantAll(true);
  chart->AddIndicator("JZBD", 1);
  EXPECT_STREQ(chart->PaneIndex[1]->name, "JZBD");

  // A protected formula placed in the chart: the copy has no password.
  chart->AddIndicator("SECRET", 1);
  ASSERT_STREQ(chart->PaneIndex[1]->name, "SECRET");
  EXPECT_EQ(chart->PaneIndex[1]->password[0], 0);
  EXPECT_STREQ(QxIndexManager.Find("SECRET")->password, "Secret");

  // Nothing selected, and the built-in main chart, are refused.
  boxes.Clear();
  chart->F1Click();
  chart->PaneIndex[0]->selected = 1;
  chart->F1Click();
  chart->PaneIndex[0]->selected = 0;
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, "请先选中要修改的指标。  ");
  EXPECT_EQ(boxes.Boxes()[1].text, "指标 K 不可修改。  ");

  // Wrong passwords (the case counts) ask again after a growing wait; then the editor runs
  // while the store is locked.
  chart->PaneIndex[1]->selected = 1;
  std::vector<std::string> answers = {"secret", "wrong", "Secret"};
  size_t asked = 0;
  IndexAskText = [&](HWND, const IndexTextRequest& r, std::string* text, bool*) {
    EXPECT_EQ(r.mode, 1);
    if (asked >= answers.size()) return false;
    *text = answers[asked++];
    return true;
  };
  int edits = 0;
  IndexEditorRun = [&](HWND, const CQxIndex* source, CQxIndex* working) {
    ++edits;
    working->Assign(*source);
    working->SetFormulaText("S:H-L;");
    return true;
  };
  chart->F1Click();
  EXPECT_EQ(asked, 3u);
  EXPECT_EQ(delays, (std::vector<int>{1, 2}));
  EXPECT_EQ(edits, 1);
  EXPECT_STREQ(QxIndexManager.Find("SECRET")->formula, "S:H-L;");
  EXPECT_STREQ(QxIndexManager.Find("SECRET")->password, "Secret");
  EXPECT_TRUE(LockIsFree(QxIndexManager.Lock()));
  // The background save has no store folder here: it ends with its error box, holding the lock
  // to its end.
  const auto saveEnded = [&] {
    for (const auto& b : boxes.Boxes())
      if (b.caption == "错误") return true;
    return false;
  };
  for (int i = 0; i < 3000 && !saveEnded(); ++i) ktest::Pump(10);
  { EAutoLock hold(QxIndexManager.Lock()); }
  // Cancel at the password leaves the formula and the lock.
  answers = {"nope"};
  asked = 0;
  chart->F1Click();
  EXPECT_EQ(edits, 1);
  EXPECT_TRUE(LockIsFree(QxIndexManager.Lock()));
  ktest::Pump(30);
}

TEST_F(TechFormKeysTest, ParametersTakeValuesInRangeAndRefuseArbitrage) {
  kwin::testing::MessageBoxRecorder boxes;
  SavePanes({"K", "MACD"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  chart->N3Click();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "请先选中要修改参数的指标。  ");
  chart->PaneIndex[1]->selected = 1;
  TTechForm::RunDialog = [](TForm& dialog) {
    auto* d = dynamic_cast<TIndexParamDlg*>(&dialog);
    if (!d) return static_cast<int>(mrCancel);
    d->Edits[0]->SetText("30");
    d->Edits[1]->SetText("999");
    return static_cast<int>(mrOk);
  };
  const int before = chart->Evaluations;
  chart->N3Click();
  EXPECT_DOUBLE_EQ(chart->PaneIndex[1]->params[0].value, 30);
  EXPECT_DOUBLE_EQ(chart->PaneIndex[1]->params[1].value, 26);
  EXPECT_GT(chart->Evaluations, before);
  // Through the main form's menu command as well.
  TTechForm::RunDialog = [](TForm&) { return static_cast<int>(mrCancel); };
  CallHook(Hooks().chartCommand, chart, ChartCommand::kIndicatorParams, 0);
  chart->PaneIndex[1]->selected = 0;
  // Reference lines of the main chart's indicator are kept only after OK: the next chart of
  // the instrument has them.
  chart->PaneIndex[0]->AddRefLine(3000.0, 1);
  CallHook(Hooks().chartCommand, chart, ChartCommand::kReferenceLines, 0);
  chart = Open(Stock(0));
  EXPECT_EQ(chart->PaneIndex[0]->refLineCount, 0u);
  chart->PaneIndex[0]->AddRefLine(3000.0, 1);
  TTechForm::RunDialog = [](TForm& dialog) {
    return static_cast<int>(dynamic_cast<TIndexRefLineDlg*>(&dialog) ? mrOk : mrCancel);
  };
  chart->R3Click();
  chart = Open(Stock(0));
  ASSERT_EQ(chart->PaneIndex[0]->refLineCount, 1u);
  EXPECT_EQ(chart->PaneIndex[0]->refLines[0].value, 3000.0);

  chart->SetArbitrage(Stock(1), 3, 1, true);
  chart->PaneIndex[0]->selected = 1;
  boxes.Clear();
  chart->N3Click();
  chart->F1Click();
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, "套利分析无需设置参数。  ");
  EXPECT_EQ(boxes.Boxes()[1].text, "套利分析的公式不可修改。  ");
}

// ---- Menus --------------------------------------------------------------------------------------

void CALLBACK CloseMenu(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  KillTimer(hwnd, id);
  EndMenu();
}

TEST_F(TechFormKeysTest, AContextMenuOverASelectedIndicatorIsTheIndicatorPopup) {
  SavePanes({"K", "VOL"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  std::vector<std::string> shown;
  const auto chartPopup = chart->PopupMenu1->OnPopup;
  chart->PopupMenu1->OnPopup = [&](TObject* s) {
    shown.push_back("chart");
    chartPopup(s);
  };
  chart->PopupMenu2->OnPopup = [&](TObject*) { shown.push_back("indicator"); };
  const auto open = [&] {
    SetTimer(nullptr, 0, 10, CloseMenu);
    chart->PopupMenuAt(100, 100);
  };
  open();
  chart->PaneIndex[1]->selected = 1;
  open();
  EXPECT_EQ(shown, (std::vector<std::string>{"chart", "indicator"}));
}

TEST_F(TechFormKeysTest, PaneCountItemsGiveDefaultsAndDropTheLinesOfRemovedPanes) {
  SavePanes({"K"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  chart->PaneItems[3]->Click();
  EXPECT_EQ(static_cast<int>(chart->Attr.indicatorCount), 3);
  EXPECT_STREQ(chart->PaneIndex[1]->name, "VOL");
  EXPECT_STREQ(chart->PaneIndex[2]->name, "MACD");
  EXPECT_EQ(chart->SelectedPane, 2);
  EXPECT_GT(chart->PaneIndex[2]->computedCount, 0u);
  chart->PaneItems[6]->Click();
  EXPECT_STREQ(chart->Attr.indicators[5], "DMA");
  chart->PaneItems[2]->Click();
  EXPECT_EQ(static_cast<int>(chart->Attr.indicatorCount), 2);
  EXPECT_EQ(chart->PaneIndex[2], nullptr);
  EXPECT_EQ(chart->SelectedPane, 1);
  EXPECT_NEAR(chart->Layout.GetPaneRatio(0), 0.7, 1e-9);
  EXPECT_NEAR(chart->Layout.GetPaneRatio(1), 0.3, 1e-9);
  EXPECT_TRUE(chart->PaneItems[2]->Checked());
  // The same count again keeps the panes and resets the shares.
  chart->Layout.paneShares[0] = 0.5;
  chart->PaneItems[2]->Click();
  EXPECT_STREQ(chart->PaneIndex[1]->name, "VOL");
  EXPECT_NEAR(chart->Layout.GetPaneRatio(0), 0.7, 1e-9);
}

// The captions of a menu's shown items, "-" for a separator and "~" after a greyed one.
std::vector<std::string> Shown(TMenuItem* menu, int count = -1) {
  std::vector<std::string> out;
  for (int i = 0; i < (count < 0 ? menu->Count() : count); ++i) {
    TMenuItem* item = menu->Items(i);
    if (item->Visible()) out.push_back(std::string(item->Caption().c_str()) + (item->Enabled() ? "" : "~"));
  }
  return out;
}

TEST_F(TechFormKeysTest, TheChartPopupHoldsTheBaseItemsOnceWithTheKLineItemsInPlace) {
  SavePanes({"K", "VOL"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  chart->PopupMenu1Popup(nullptr);
  // No hotkey table here: the base's hotkey captions end in their spaces.
  TMenuItem* top = chart->PopupMenu1->Items();
  EXPECT_EQ(Shown(top), (std::vector<std::string>{
                            "后退          ESC", "变换画面(&G)", "-", "成交报表      ", "变更商品(&T)",
                            "加入自选      ", "加入预警(&A)", "-", "商品叠加      ",
                            "套利分析      ", "区间统计(&Q)", "画线工具      ", "-", "技术分析(&R)",
                            "变换周期(&C)", "不除权(&R)", "前复权      ", "后复权      ",
                            "视图组合(&N)", "-", "信息窗口      ", "大单提取(&F)", "-", "联动(&S)",
                            "打印(&P)", "属性(&O)"}));
  EXPECT_EQ(Shown(chart->Changeform), (std::vector<std::string>{"报价画面(&P)", "期权报价(&O)", "闪电图        ",
                                                                "分时图(&M)", "新闻资讯      "}));
  EXPECT_EQ(Shown(chart->Nanaly, chart->AnalysisListStart),
            (std::vector<std::string>{"主图坐标(&C)", "坐标反转(&E)", "指标参数(&P)", "参考线(&R)",
                                      "指标管理      ", "-"}));
  EXPECT_EQ(Shown(chart->N6), (std::vector<std::string>{"一图组合(&1)", "二图组合(&2)", "三图组合(&3)",
                                                        "四图组合(&4)", "五图组合(&5)", "六图组合(&6)"}));
  EXPECT_TRUE(chart->PaneItems[2]->Checked());
  EXPECT_FALSE(chart->N9->Checked());
  // The base's parameter item runs the parameter command of the selected indicator.
  kwin::testing::MessageBoxRecorder boxes;
  chart->N3->Click();
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].text, "请先选中要修改参数的指标。  ");
  // The base's pane-count items are the view's: four panes with their defaults.
  chart->N10->Click();
  EXPECT_EQ(static_cast<int>(chart->Attr.indicatorCount), 4);
  EXPECT_STREQ(chart->Attr.indicators[3], "AMOUNT");
  // 信息窗口 lays the chart out beside the side panel and back.
  const LONG right = chart->ChartRect.right;
  chart->N5->Click();
  EXPECT_LT(chart->ChartRect.right, right);
  chart->N5->Click();
  EXPECT_EQ(chart->ChartRect.right, right);
  // With an overlay the zone statistics item goes.
  chart->AddOverlay(Stock(1), false, true);
  chart->PopupMenu1Popup(nullptr);
  EXPECT_FALSE(chart->NZoneStat->Visible());
}

TEST_F(TechFormKeysTest, ThePopupIsPreparedAndItsIndicatorListAddsAPane) {
  SavePanes({"K"});
  TTechForm* chart = Open(Stock(0));
  ASSERT_TRUE(chart && chart->Loaded);
  chart->PopupMenu1Popup(nullptr);
  EXPECT_FALSE(chart->EraseIdx->Visible());
  EXPECT_FALSE(chart->D1->Visible());
  EXPECT_TRUE(chart->Nanaly->Visible());
  EXPECT_TRUE(chart->PaneItems[1]->Checked());
  ASSERT_EQ(chart->Nanaly->Count(), chart->AnalysisListStart + 1);
  TMenuItem* group = chart->Nanaly->Items(chart->AnalysisListStart);
  EXPECT_EQ(std::string(group->Caption().c_str()), "常用");
  ASSERT_GE(group->Count(), 3);
  EXPECT_EQ(std::string(group->Items(2)->Caption().c_str()).substr(0, 16), "VOL             ");
  // Opening again rebuilds the list rather than adding to it.
  chart->PopupMenu1Popup(nullptr);
  EXPECT_EQ(chart->Nanaly->Count(), chart->AnalysisListStart + 1);
  group = chart->Nanaly->Items(chart->AnalysisListStart);
  group->Items(2)->Click();
  EXPECT_EQ(static_cast<int>(chart->Attr.indicatorCount), 2);
  EXPECT_STREQ(chart->PaneIndex[1]->name, "VOL");
  EXPECT_NEAR(chart->Layout.paneShares[1], 0.4, 1e-9);

  // With an overlay and a selected sub-chart indicator.
  chart->AddOverlay(Stock(1), false, true);
  chart->PaneIndex[1]->selected = 1;
  chart->PopupMenu1Popup(nullptr);
  EXPECT_TRUE(chart->EraseIdx->Visible());
  EXPECT_TRUE(chart->D1->Visible());
  EXPECT_TRUE(chart->R2->Checked());
  EXPECT_FALSE(chart->R1->Checked());
  // The axis items reach the chart through the main form's command.
  chart->R1->Click();
  EXPECT_EQ(chart->Overlays->flag, 1);
  chart->P1->Click();
  EXPECT_EQ(chart->AxisKind, 1);
}

TEST_F(TechFormKeysTest, TheMainFormsAddToBlockTakesTheChartsInstrumentOnce) {
  SavePanes({"K"});
  TTechForm* chart = Open(Stock(5));
  ASSERT_TRUE(chart && chart->Loaded);
  BLOCKINFO* block = TBlockGroup::NewBlock();
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 2; ++i) CallHook(Hooks().chartCommand, chart, ChartCommand::kAddToBlock, block->blockId);
  ASSERT_EQ(block->memberCount, 1);
  EXPECT_EQ(+block->members[0].code, 5);
  EXPECT_EQ(block->members[0].market, kSH);
  TBlockGroup::Clear(true);
}

TEST_F(TechFormKeysTest, ReloadDeletesTheBarFileOfThePeriod) {
  TNormalClnt client;
  SetNormalClnt(&client);
  const STKINFO* info = GetStkInfo(Stock(0));
  ASSERT_NE(info, nullptr);
  const TMarketData& market = *MarketTable[kSH];
  const int files[3] = {kFileMin1, kFileMin5, kFileMin60};
  std::string paths[3];
  for (int i = 0; i < 3; ++i) {
    const char *sub = nullptr, *suffix = nullptr;
    ASSERT_TRUE(KLineFileLocation(files[i], &sub, &suffix));
    std::string windowsPath;
    ASSERT_NE(MakeStrictDataPath(market, info->code, sub, suffix, windowsPath), DataPathState::kRefused);
    ASSERT_TRUE(kwin::MapPath(windowsPath.c_str(), paths[i]));
    const std::string folder = paths[i].substr(0, paths[i].rfind('/'));
    ::mkdir(folder.substr(0, folder.rfind('/')).c_str(), 0755);
    ::mkdir(folder.c_str(), 0755);
  }
  // Any 12 minutes come from 1-minute bars, 20 from 5-minute bars, 120 minutes from 60-minute bars.
  const struct { int cycle; int count; int gone; } cases[] = {
      {kCycleMinN, 12, 0}, {kCycleMinN, 20, 1}, {kCycleMin120, 1, 2}};
  SavePanes({"K"});
  for (const auto& c : cases) {
    for (const std::string& p : paths) std::ofstream(p, std::ios::binary) << "x";
    TTechForm* chart = Open(Stock(0), c.cycle, c.count);
    ASSERT_TRUE(chart && chart->Loaded);
    kline_testing::ForgetLastReload();
    chart->ReloadData();
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(std::ifstream(paths[i]).good(), i != c.gone) << c.cycle << "/" << c.count << " file " << i;
  }
  SetNormalClnt(nullptr);
}

}  // namespace
