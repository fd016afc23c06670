// Window tests of the K-line chart: a page over the generated market set and the real chart
// data agents, the display tables pinned and a store of a few indicators.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "client/chart/tech_form.h"
#include "client/chart/tech_form_test_store.h"
#include "client/foundation/display_prefs.h"
#include "client/formula/index_test_support.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/data_agent.h"
#include "client/market/market_test_support.h"
#include "client/net/user_rights.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_data.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"

namespace tech_form_testing {

// The indicators the charts of these tests show.
inline void FillChartStore() {
  using index_testing::Param;
  const std::vector<StoredIndicator> all = {
      {"K", "K:C,KSTICK;", 2, {}},
      {"MA", "MA_N1_:MA(C,N1);MA_N2_:MA(C,N2);", 2, {Param("N1", 1, 100, 5), Param("N2", 1, 100, 10)}},
      {"MID", "MID:MA(C,20);", 2, {}},
      {"VOL", "V:VOL,VOLSTICK;", 0, {}},
      {"MACD", "DIF:EMA(C,SHORT)-EMA(C,LONG);DEA:EMA(DIF,M);MACD:(DIF-DEA)*2,COLORSTICK;", 0,
       {Param("SHORT", 2, 200, 12), Param("LONG", 2, 200, 26), Param("M", 2, 200, 9)}},
      {"JZGZ", "J:C-O;", 0, {}},
  };
  FillStore(all);
}

// A page of one pane for the K-line chart, over the generated market set.
class TechFormPage : public market_testing::GeneratedSetTest {
 protected:
  void SetUp() override {
    market_testing::GeneratedSetTest::SetUp();
    ASSERT_EQ(Load(), 0);
    std::memcpy(savedFonts, FontTable, sizeof FontTable);
    std::memcpy(savedColors, ColorTable, sizeof ColorTable);
    std::memcpy(&savedRights, &CurrentUserRights, sizeof savedRights);
    for (FontEntry& f : FontTable) f = FontEntry{0, "Arial", 12};
    for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = RGB(128, 128, 128);
    ColorTable[0] = RGB(0, 0, 0);
    ColorTable[1] = RGB(84, 255, 255);
    ColorTable[2] = RGB(255, 60, 60);
    ColorTable[3] = RGB(255, 255, 255);
    ColorTable[4] = RGB(255, 255, 0);
    ColorTable[5] = RGB(255, 0, 255);
    ColorTable[12] = RGB(192, 192, 192);
    ColorTable[13] = RGB(160, 0, 0);
    ColorTable[29] = RGB(255, 255, 255);
    GrantAll(true);
    FillChartStore();
    savedHooks = Hooks();
    RegisterKLineView();
    page = new TMultiViewMain(nullptr, 1, nullptr);
    page->SetWindowState(wsNormal);
    page->SetBounds(0, 0, 800, 560);
    ktest::Pump(30);
  }
  void TearDown() override {
    delete page;
    RegisterViewFactory(kViewKLine, nullptr);
    agent_testing::ResetAgents();
    QxIndexManager.Clear();
    Hooks() = savedHooks;
    std::memcpy(&CurrentUserRights, &savedRights, sizeof savedRights);
    std::memcpy(FontTable, savedFonts, sizeof FontTable);
    std::memcpy(ColorTable, savedColors, sizeof ColorTable);
    market_testing::GeneratedSetTest::TearDown();
  }

  // The pane's saved data as a page would hold it: pane count and names, shares.
  MVCDATA_16* Data() { return page->panes.GetAt(0)->PaneData(); }
  void SavePanes(std::vector<const char*> names, uint32_t count) {
    MVCDATA_16* d = Data();
    std::memset(d->indicators, 0, sizeof d->indicators);
    for (size_t i = 0; i < names.size() && i < 6; ++i) std::strcpy(d->indicators[i], names[i]);
    d->indicatorCount = count;
    d->infoVisible = 0;
  }
  TTechForm* Open(STKPTR stk, bool show = true) {
    TMultiViewChild* pane = page->panes.GetAt(0);
    VIEW_ATTR_15 a;
    InitDefaultViewAttr(kViewKLine, &a);
    a.stk = stk;
    a.cycle = kCycleDay;
    auto* chart = dynamic_cast<TTechForm*>(page->ShowView(pane->Node, &a, 0, 1, 0));
    if (!chart || !show) return chart;
    SendMessageA(chart->PaneWindow(), UM_PANE_SHOWN, 0, 0);
    ktest::Pump(30);
    return chart;
  }
  STKPTR Stock(int row = 0) { return STKPTR(market_testing::kSH, 0, static_cast<uint16_t>(row)); }

  TMultiViewMain* page = nullptr;
  MFrameHooks savedHooks;
  FontEntry savedFonts[kFontTableSize];
  COLORREF savedColors[kColorTableSize];
  UserRights savedRights;
};

}  // namespace tech_form_testing
