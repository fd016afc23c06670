// Window tests of the intraday view: the display tables pinned for approved images, a page
// window whose first pane shows the view, and a fixture of that page over two small markets.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "client/chart/rend_form.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/market/market_test_records.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/win32/messages.h"

namespace rend_testing {

struct ColourPin {
  int n;
  COLORREF c;
};

// Every font Arial 12, every colour a grey of its number but the pinned ones; Restore puts the
// tables back.
class PinnedTables {
 public:
  void Pin(std::initializer_list<ColourPin> colours) {
    std::memcpy(savedFonts_, FontTable, sizeof FontTable);
    std::memcpy(savedColors_, ColorTable, sizeof ColorTable);
    for (int i = 0; i < kFontTableSize; ++i) FontTable[i] = FontEntry{0, "Arial", 12};
    for (int i = 0; i < kColorTableSize; ++i) ColorTable[i] = RGB(60 + i, 60 + i, 60 + i);
    for (const ColourPin& c : colours) ColorTable[c.n - 1] = c.c;
  }
  void Restore() {
    std::memcpy(FontTable, savedFonts_, sizeof FontTable);
    std::memcpy(ColorTable, savedColors_, sizeof ColorTable);
  }

 private:
  FontEntry savedFonts_[kFontTableSize];
  COLORREF savedColors_[kColorTableSize];
};

// A 640 by 400 page of one pane with the intraday view registered.
inline TMultiViewMain* MakeIntradayPage() {
  RegisterIntradayView();
  auto* page = new TMultiViewMain(nullptr, 1, nullptr);
  page->SetWindowState(wsNormal);
  page->SetBounds(0, 0, 640, 400);
  ktest::Pump(30);
  return page;
}

inline void DestroyIntradayPage(TMultiViewMain*& page) {
  delete page;
  page = nullptr;
  RegisterViewFactory(kViewIntraday, nullptr);
  agent_testing::ResetAgents();
}

struct OpenAs {
  int paneCount = -1;  // -1 keeps the pane data's count
  bool sidePanel = false;
  uint32_t modeBits = 0;
};

// The intraday view of the page's first pane, made by the page and shown once.
inline TRendForm* OpenIntraday(TMultiViewMain* page, STKPTR stk, OpenAs as = {}) {
  TMultiViewChild* pane = page->panes.GetAt(0);
  pane->PaneData()->infoVisible = as.sidePanel ? 1 : 0;
  if (as.paneCount >= 0) pane->PaneData()->trendPaneCount = static_cast<uint32_t>(as.paneCount);
  VIEW_ATTR_15 a;
  a.viewType = kViewIntraday;
  a.stk = stk;
  a.modeBits = as.modeBits;
  auto* view = dynamic_cast<TRendForm*>(page->ShowView(pane->Node, &a, 0, 1, 0));
  if (!view) return nullptr;
  SendMessageA(view->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  ktest::Pump(30);
  return view;
}

// The view redrawn whole matches its approved image.
inline void ExpectPicture(TRendForm* view, const char* name) {
  view->RedrawAll(true);
  ktest::Pump(30);
  EXPECT_TRUE(ktest::MatchesApproved(ktest::Grab(view->Handle()), std::string(KORLAN_TESTDATA_DIR "/approved/") + name))
      << name;
}

// A pixel of the view's off-screen bitmap, before it reaches the window.
inline COLORREF BitmapPixel(TRendForm* view, int x, int y) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, view->OffscreenBitmap);
  const COLORREF c = GetPixel(dc, x, y);
  SelectObject(dc, old);
  DeleteDC(dc);
  return c;
}

// A page whose first pane shows the intraday view, over two small markets written into a temporary
// installation: a stock market (a stock, an indicator, two indices) and a futures market.
class RendFormPage : public ::testing::Test {
 protected:
  void SetUp() override {
    using namespace market_records;
    tree.LayOutInstallation();
    ConfigureMgr::GetInstance()->ClearCachesForTesting();
    ForgetIntradayReloadForTesting();
    tables.Pin({{1, RGB(0, 0, 0)}, {12, RGB(90, 0, 0)}, {14, RGB(170, 0, 0)}, {19, RGB(0, 200, 0)},
                {20, RGB(230, 230, 230)}, {21, RGB(230, 40, 40)}, {30, RGB(190, 190, 190)},
                {33, RGB(220, 220, 0)}, {44, RGB(255, 255, 255)}, {45, RGB(240, 200, 0)},
                {51, RGB(220, 0, 220)}, {61, RGB(0, 0, 80)}});

    MKTINFO sh = MakeInfo({1000, 0, "SH", 8, {1, 40, 10}});
    MKTINFO zj = MakeInfo({2300, 1, "ZJ", 8, {100}});
    for (MKTINFO* info : {&sh, &zj})
      for (int t = 0; t < info->typeCount; ++t) {
        MKTTYPE& type = info->types[t];
        type.sessionCount = 2;
        type.sessionOpen[0] = 930;
        type.sessionClose[0] = 1130;
        type.sessionOpen[1] = 1300;
        type.sessionClose[1] = 1500;
      }
    EXPECT_TRUE(tree.WriteFile("korlan/cfg/mkinfo.cfg", MarketInfoFile({sh, zj}, 2)));
    EXPECT_TRUE(tree.WriteFile("korlan/data/SH/nametbl.qx",
                               Bytes(std::vector<STKINFO>{MakeStk("600000", "浦发", 0),
                                                          MakeStk("900001", "指标", 1),
                                                          MakeStk("000001", "上证指数", 2),
                                                          MakeStk("000300", "沪深300", 2)})));
    EXPECT_TRUE(tree.WriteFile("korlan/data/ZJ/nametbl.qx",
                               Bytes(std::vector<STKINFO>{MakeStk("IF0401", "沪深", 0)})));
    LoadMarketInfo();
    for (int m = 0; m < 2; ++m) {
      MarketTable[m] = new TMarketData(m, MarketInfoImage[m]);
      MarketTable[m]->LoadNameTable(1, 1);
      for (int row = 0; row < MarketTable[m]->InstrumentCount; ++row) {
        STKINFO& s = MarketTable[m]->NameTable[row];
        s.reserved1 = m == 0 ? 2 : 1;
        s.priceDivisor = m == 0 ? 1000 : 10;
        s.volumeUnit = 1;
        s.multiplier = m == 0 ? 1 : 300;
        REALDATA& q = MarketTable[m]->RealData[row];
        std::memset(&q, 0, sizeof q);
        q.prevClose = q.prevSettle = q.open = 10000;
        q.last = 10120;
        q.high = 10200;
        q.low = 9900;
      }
    }
    // The future's prices: 3456.0 around a settlement of 3450.0, the index at 3460.00.
    REALDATA& future = MarketTable[1]->RealData[0];
    future.prevClose = future.prevSettle = future.open = 34500;
    future.last = 34560;
    future.high = 34620;
    future.low = 34410;
    future.settle = 34513;
    MarketTable[0]->RealData[3].last = 3460000;
    MarketTable[0]->RealData[3].prevClose = 3450000;

    page = MakeIntradayPage();
  }
  void TearDown() override {
    DestroyIntradayPage(page);
    DestroyMarketTables();
    tables.Restore();
  }

  // The intraday view of the first pane, made by the page and shown once.
  TRendForm* Open(uint32_t paneCount = 2, bool sidePanel = false, STKPTR stk = STKPTR(0, 0, 0),
                  uint32_t modeBits = 0) {
    return OpenIntraday(page, stk, {static_cast<int>(paneCount), sidePanel, modeBits});
  }
  // n minutes around a reference: a rise for an hour, then a fall; an index also gets its
  // advancing and declining counts and its lead line.
  static std::vector<TRENDREC> Minutes(int n, int32_t ref, int32_t step) {
    std::vector<TRENDREC> r(static_cast<size_t>(n));
    double volume = 0, amount = 0;
    for (int i = 0; i < n; ++i) {
      const int32_t price = ref + (i < 60 ? i * step : (120 - i) * step);
      volume += 100 + (i * 37) % 300;
      amount += price / 1000.0 * 100;
      r[i].price = price;
      r[i].volume = volume;
      r[i].amount = amount;
      r[i].averagePrice = ref + i * step / 3;
      r[i].counter1 = static_cast<int16_t>(400 + (i % 40) * 5);
      r[i].counter2 = static_cast<int16_t>(500 - (i % 30) * 4);
      r[i].counter3 = (i % 90) * 8;
    }
    return r;
  }
  static void FillTrend(TRendForm* view, int n, int32_t ref = 10000, int32_t step = 3) {
    CDataAgent& agent = AgentAt(view->TrendAgent);
    ASSERT_GE(agent.Capacity(), n);
    const auto r = Minutes(n, ref, step);
    std::memcpy(agent.series, r.data(), sizeof(TRENDREC) * r.size());
    agent.count = n;
  }
  // A past day before today's.
  static void AddPastDay(TRendForm* view, int n, int32_t ref, int day) {
    const auto r = Minutes(n, ref, -2);
    ASSERT_TRUE(view->MultiTrend.AddHistoryDay(r.data(), n, view->Attr));
    _TickData& d = *view->MultiTrend.days.front();
    d.histRefPrice = ref;
    d.tradeDate = DateTimeRec(2026, 3, day);
  }
  static int Today(TRendForm* view) {
    return view->MultiTrend.days.empty() ? -1 : view->MultiTrend.days.back()->recordCount;
  }

  kwin::testing::TempTree tree;
  TMultiViewMain* page = nullptr;
  PinnedTables tables;
};

}  // namespace rend_testing
