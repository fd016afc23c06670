// The gallery's chart base (--form chart-base): a page with one chart pane on the generated
// market set, its side panel showing the information page under the tab strip and a cross-hair
// over the chart area. --tab 0 a commodity contract, 1 a foreign-futures contract with its unit
// row in converted units, 2 a Shanghai stock.
#include <cstdio>
#include <cstring>

#include "client/chart/chart_view.h"
#include "client/foundation/display_prefs.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/pane_message_ids.h"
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
    StringGrid1->OnDrawCell = [this](TObject*, int, int, TRect r, TGridDrawState) {
      Fill(StringGrid1->Canvas()->Handle(), {r.left, r.top, r.right, r.bottom});
    };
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
                 {33, RGB(255, 255, 0)},    {64, RGB(30, 30, 70)}};
  for (const auto& c : colours) ColorTable[c.key - 1] = c.colour;
  FontTable[2] = FontEntry{1, "SimSun", 14};
  FontTable[3] = FontEntry{0, "SimSun", 14};
  FontTable[4] = FontEntry{0, "Arial", 14};
}

}  // namespace

TForm* CreateChartBaseGallery(int tab) {
  ChartColours();
  if (!LoadGeneratedGalleryMarkets("chart")) std::fprintf(stderr, "vcl_gallery: no generated markets\n");
  const int marketId = tab == 1 ? korlan::tools::kGenForeign
                       : tab == 2 ? korlan::tools::kGenShanghai
                                  : korlan::tools::kGenCommodity;
  const int market = GetMarketIndex(marketId);
  const STKPTR stk(static_cast<uint8_t>(market == 255 ? 0 : market), 0, tab == 2 ? 5 : 2);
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
