// The gallery's chart base (--form chart-base): a page with one chart pane on the generated
// market set, its side panel showing the information page under the tab strip and a cross-hair
// over the chart area. --tab 0 a commodity contract, 1 a foreign-futures contract with its unit
// row in converted units, 2 a Shanghai stock. With KORLAN_GALLERY_INSTALL naming an installation
// that quote_fetch filled from the quote simulator, the side panel's pages show its ticks:
// --tab 3 the tick grid, 4 the price-volume strip, 5 a bond's page.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "client/chart/chart_view.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/refer_mgr.h"
#include "client/foundation/util_data.h"
#include "client/foundation/workday_mgr.h"
#include "client/market/blocks.h"
#include "client/market/bonds.h"
#include "client/market/data_agent.h"
#include "client/market/market_set_loader.h"
#include "client/market/tick_trend_files.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/files.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/window.h"
#include "tools/market_gen/market_gen_lib.h"
#include "tools/vcl_gallery/gallery.h"

namespace {

// A chart view that shows nothing of its own: the frame alone.
class TGalleryChart : public TDrawView {
 public:
  TGalleryChart(TMultiViewMain* c, const VIEW_ATTR_15* a, MVCDATA_16* d, ViewHistory* h,
                PaneNode* n)
      : TDrawView(c, a, d, h, n, kViewIntraday) {}
  // As a chart view does: the base's first show, then its own painter, which here only lays
  // the background (and the empty tick grid's) before the base takes the cross-hair away.
  void AfterCreate() override {
    TDrawView::AfterCreate();
    OnPaint = [this](TObject* s) {
      Fill(Canvas()->Handle(), {0, 0, ClientWidth(), ClientHeight()});
      FormPaint(s);
    };
  }
  // As the intraday view does with its tick agent's news, and the price scale it lays out.
  void WndProc(TMessage& m) override {
    if (m.Msg == UM_AGENT_DATA && static_cast<int>(m.LParam) == FullTickAgent) {
      LayoutDetailGrid(m.WParam == kAgentReloaded);
      ScaleToTicks();
      PriceVolume->Invalidate();
      m.Result = 0;
      return;
    }
    TDrawView::WndProc(m);
  }
  void ScaleToTicks() {
    const TICKREC* ticks = nullptr;
    const int n = TickSeries(&ticks);
    if (n <= 0) return;
    int32_t low = ticks[0].price, high = ticks[0].price;
    for (int i = 1; i < n; ++i) {
      low = std::min(low, ticks[i].price);
      high = std::max(high, ticks[i].price);
    }
    const int32_t margin = std::max((high - low) / 8, 1);
    ScaleTopPrice = high + margin;
    ScaleBottomPrice = low - margin;
  }
  static void Fill(HDC dc, RECT r) {
    HBRUSH brush = CreateSolidBrush(ColorTable[0]);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  }
};

TChildView* MakeGalleryChart(TMultiViewMain* c, const VIEW_ATTR_15* a, MVCDATA_16* d,
                             ViewHistory* h, PaneNode* n, int) {
  return new TGalleryChart(c, a, d, h, n);
}

void ChartColours() {
  const struct {
    int key;
    COLORREF colour;
  } colours[] = {{1, RGB(0, 0, 0)},         {14, RGB(128, 0, 0)},    {16, RGB(120, 120, 120)},
                 {19, RGB(0, 220, 0)},      {20, RGB(220, 220, 220)}, {21, RGB(255, 60, 60)},
                 {24, RGB(255, 255, 0)},    {30, RGB(220, 220, 220)}, {31, RGB(192, 192, 192)},
                 {33, RGB(255, 255, 0)},    {64, RGB(30, 30, 70)},    {12, RGB(90, 90, 90)},
                 {22, RGB(120, 120, 160)},  {23, RGB(255, 255, 255)}, {48, RGB(0, 128, 255)},
                 {55, RGB(160, 160, 160)}};
  for (const auto& c : colours) ColorTable[c.key - 1] = c.colour;
  FontTable[2] = FontEntry{1, "SimSun", 14};
  FontTable[3] = FontEntry{0, "SimSun", 14};
  FontTable[4] = FontEntry{0, "Arial", 14};
}

// A copy of the installation that quote_fetch laid out and filled from the simulator. Loading
// the market set here begins a new day and removes the day's files, so the fetched ticks are put
// back afterwards and each market's clock is set to the one they were written at.
bool LoadFetchedMarkets(const char* fetched) {
  namespace fs = std::filesystem;
  std::string pattern = "/tmp/korlan-chart-fetched-XXXXXX";
  const char* root = mkdtemp(pattern.data());
  if (!root) return false;
  std::error_code ec;
  fs::copy(fetched, root, fs::copy_options::recursive, ec);
  if (ec) return false;
  const fs::path bin = fs::path(root) / "korlan" / "bin";
  if (!SetCurrentDirectoryA(kwin::ToWindowsPath(bin.string()).c_str())) return false;
  std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  static std::unique_ptr<CWorkdayMgr> calendar;
  static std::unique_ptr<CReferMgr> zones;
  if (!CWorkdayMgr::Instance()) calendar = std::make_unique<CWorkdayMgr>();
  if (!CReferMgr::Instance()) zones = std::make_unique<CReferMgr>();
  UpdateSystemNow();
  static TDataIO io(nullptr);
  if (io.Status != 0) return false;
  static TBlockGroup blocks;
  for (int i = 0; i < MarketCount; ++i) {
    TMarketData* m = MarketTable[i];
    if (!m) continue;
    const std::string name(m->Info.shortName, strnlen(m->Info.shortName, sizeof m->Info.shortName));
    const fs::path from = fs::path(fetched) / "korlan" / "data" / name / "tick";
    const fs::path to = fs::path(root) / "korlan" / "data" / name / "tick";
    if (!fs::is_directory(from, ec)) continue;
    fs::create_directories(to, ec);
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    for (const auto& entry : fs::directory_iterator(to, ec)) {
      if (entry.path().extension() != ".tk1") continue;
      TICKFILEHEAD head{};
      if (FILE* f = std::fopen(entry.path().c_str(), "rb")) {
        if (std::fread(&head, sizeof head, 1, f) == 1) m->MarketTime = head.begun;
        std::fclose(f);
      }
      break;
    }
  }
  return true;
}

// The first instrument of the market with a tick file of the day; row 0 when none has one.
STKPTR FirstWithTicks(int marketId) {
  const int market = GetMarketIndex(marketId);
  const TMarketData* m = market == 255 ? nullptr : GetMarketData(market);
  if (!m) return STKPTR(0, 0, 0);
  for (int row = 0; row < m->InstrumentCount; ++row) {
    std::string path;
    if (m->MakeStkFilePath(row, "tick", ".tk1", path) &&
        GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES)
      return STKPTR(static_cast<uint8_t>(market), 0, static_cast<uint16_t>(row));
  }
  return STKPTR(static_cast<uint8_t>(market), 0, 0);
}

// A row of a bond type of the market that the bond table knows.
STKPTR FirstBond(int marketId) {
  const int market = GetMarketIndex(marketId);
  TMarketData* m = market == 255 ? nullptr : GetMarketData(market);
  if (!m) return STKPTR(0, 0, 0);
  for (int row = 0; row < m->InstrumentCount; ++row) {
    const BondInfo* bond = GetBondInfo(m, row);
    if (m->IsBondType(m->NameTable[row].typeIndex) && bond && bond->code[0])
      return STKPTR(static_cast<uint8_t>(market), 0, static_cast<uint16_t>(row));
  }
  return STKPTR(static_cast<uint8_t>(market), 0, 0);
}

}  // namespace

TForm* CreateChartBaseGallery(int tab) {
  ChartColours();
  const char* fetched = std::getenv("KORLAN_GALLERY_INSTALL");
  STKPTR stk;
  if (tab >= 3) {
    if (!fetched || !LoadFetchedMarkets(fetched)) {
      std::fprintf(stderr, "vcl_gallery: KORLAN_GALLERY_INSTALL names no fetched installation\n");
      return nullptr;
    }
    // The fetched set takes the market ids of the simulator's: commodity futures 2100, Shanghai 1000.
    stk = tab == 5 ? FirstBond(1000) : FirstWithTicks(2100);
  } else {
    if (!LoadGeneratedGalleryMarkets("chart")) std::fprintf(stderr, "vcl_gallery: no generated markets\n");
    const int marketId = tab == 1 ? korlan::tools::kGenForeign
                         : tab == 2 ? korlan::tools::kGenShanghai
                                    : korlan::tools::kGenCommodity;
    const int market = GetMarketIndex(marketId);
    stk = STKPTR(static_cast<uint8_t>(market == 255 ? 0 : market), 0, tab == 2 ? 5 : 2);
  }
  if (tab == 1) {
    // Prices of the contract also in yuan per tonne at a rate of 6.8.
    if (const STKINFO* info = GetStkInfo(stk)) {
      char code[22] = {};
      std::memcpy(code, info->code, sizeof info->code);
      WritePrivateProfileStringA("PARAM", code, "10|美元/桶|元/吨|0|USD", "..\\cfg\\forfur.ini");
      WritePrivateProfileStringA("FOREX", "USD", "6.8", "..\\cfg\\forex.ini");
    }
  }
  TChildView::CreateViewFonts();
  RegisterViewFactory(kViewIntraday, &MakeGalleryChart);
  auto* page = new TMultiViewMain(nullptr, 1, nullptr);
  page->SetWindowState(wsNormal);
  page->SetBounds(0, 0, 720, 560);
  TMultiViewChild* pane = page->panes.GetAt(0);
  pane->PaneData()->infoVisible = 1;
  VIEW_ATTR_15 attr;
  attr.viewType = kViewIntraday;
  attr.stk = stk;
  auto* chart = dynamic_cast<TDrawView*>(page->ShowView(pane->Node, &attr, 0, 1, 0));
  if (!chart) return page;
  SendMessageA(chart->PaneWindow(), UM_PANE_SHOWN, 0, 0);
  chart->LoadInstrumentSettings();
  chart->ConvertedUnits = tab == 1;
  chart->PaintInfoPage();
  if (tab >= 3) {
    auto* gallery = static_cast<TGalleryChart*>(chart);
    gallery->OpenFullTicks();
    gallery->LayoutDetailGrid(true);
    gallery->ScaleToTicks();
    gallery->SetPriceAreaRatio(0.7f);
    gallery->PriceVolumeManyPanes = true;
    const char* caption = tab == 4 ? "价" : tab == 5 ? "资" : "笔";
    for (int i = 0; i < chart->TabChooser->Tabs()->Count(); ++i)
      if (chart->TabChooser->Tabs()->Strings(i) == caption) {
        bool allow = true;
        chart->TabChooser->SetTabIndex(i);
        chart->TabChooserChange(chart->TabChooser, i, allow);
      }
  }
  // The cross-hair once the page is on the screen.
  PostMessageA(chart->Handle(), WM_NULL, 0, 0);
  auto* timer = new TTimer(page);
  timer->SetInterval(300);
  timer->OnTimer = [chart, timer](TObject*) {
    timer->SetEnabled(false);
    chart->ChartRect = {0, 0, chart->Panel1->Left() - 1, chart->ClientHeight()};
    chart->DrawCrossHair(chart->ChartRect.right / 2, chart->ClientHeight() / 2, true);
    chart->CrossHairShown = true;
  };
  return page;
}
