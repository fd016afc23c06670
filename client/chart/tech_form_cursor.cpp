// The K-line view's cross-hair and its floating data window: a double click on the main chart
// turns them on and off (on a sub chart it enlarges or restores that pane), the mouse moves
// the cross-hair and the bar the read-outs show, and the data window lists that bar's values.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/foundation/chart_utils.h"
#include "client/chart/tech_form.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/market/data_agent.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/gdi.h"
#include "platform/win32/window.h"

namespace {

constexpr int kDataWindowWidth = 60;
constexpr int kDataWindowHeight = 313;
constexpr int kRowPitch = 30;
constexpr int kFirstRow = 18;

// Caption labels in row order, and the value label of each row (row 0 is the bar's date).
constexpr int kCaptionLabel[9] = {5, 6, 7, 4, 8, 9, 2, 3, 10};
constexpr int kValueLabel[kInfoPanelRows] = {11, 15, 16, 17, 14, 18, 19, 12, 13, 20};
constexpr const char* kCaptions[9] = {"开    盘", "最    高", "最    低", "收    盘", "成 交 量",
                                      "成交金额", "涨    跌", "幅    度", "结    算"};

}  // namespace

void TTechForm::MakeDataWindow() {
  Panel2 = new TPanel(this);
  Panel2->SetParent(this);
  Panel2->SetBevelOuter(bvNone);
  Panel2->SetBounds(0, 0, kDataWindowWidth, kDataWindowHeight);
  Panel2->Font()->SetName("Arial");
  Panel2->Font()->SetHeight(12);
  Panel2->SetVisible(false);
  const auto label = [this](int number, int top, const char* caption) {
    auto* l = new TLabel(this);
    l->SetParent(Panel2);
    l->SetAutoSize(false);
    l->SetTransparent(true);
    l->SetBounds(2, top, kDataWindowWidth - 4, 14);
    l->SetAlignment(taRightJustify);
    l->SetCaption(caption);
    Labels[number] = l;
  };
  label(11, 2, "------");
  for (int i = 0; i < 9; ++i) {
    const int top = kFirstRow + i * kRowPitch;
    label(kCaptionLabel[i], top, kCaptions[i]);
    Labels[kCaptionLabel[i]]->SetAlignment(taLeftJustify);
    label(kValueLabel[i + 1], top + 14, "------");
  }
  ColourDataWindow();
}

void TTechForm::ColourDataWindow() {
  if (!Panel2) return;
  // On the chart's background; the captions in the box text colour.
  Panel2->SetColor(static_cast<TColor>(ColorTable[0]));
  Panel2->Font()->SetColor(static_cast<TColor>(ColorTable[30]));
  for (int n : kCaptionLabel) Labels[n]->Font()->SetColor(static_cast<TColor>(ColorTable[30]));
  Labels[11]->Font()->SetColor(static_cast<TColor>(ColorTable[0] ^ 0xFFFFFF));
}

void TTechForm::PlaceDataWindow() {
  if (!Panel2) return;
  const POINT p = Layout.DataWindowOrigin();
  Panel2->SetBounds(p.x, p.y, kDataWindowWidth, Panel2->Height());
}

int TTechForm::SlotUnder(int x) const {
  if (!Series.timeAxis || Series.timeAxisCount <= 0) return -1;
  const uint32_t first = Layout.GetFirstVisibleBar(Series.timeAxisCount, Series.firstBar);
  return Layout.SlotAtX(x, first, Series.timeAxisCount);
}

void TTechForm::UpdateInfoPanel() {
  if (!Panel2 || !Panel2->Visible()) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  TMarketData* market = Attr.stk.market < MarketCount ? MarketTable[Attr.stk.market] : nullptr;
  InfoPanelContext c;
  c.cycle = Series.cycle;
  if (info) {
    c.futuresLike = IsType100Range(info) != 0;
    c.decimals = ConvertedUnits ? ConvDecimals : info->reserved1;
    c.divisor = info->priceDivisor ? info->priceDivisor : 1.0;
  }
  c.factor = ConvertedUnits ? ConvFactor : 1.0;
  c.marketKind = market ? market->Info.marketKind : 0;
  int bar = -1;
  const int slot = Series.cursorBar;
  if (slot >= 0 && slot < Series.timeAxisCount && Series.timeAxis)
    bar = FindBarIndex(Series.bars, Series.barCount, Series.timeAxis[slot]);
  if (bar >= 0 && market && info && c.cycle == kCycleDay) {
    const DateTimeRec session = GetSessionTradingDate(*market);
    const uint32_t t = Series.bars[bar].time;
    c.today = PackedYear(t) == session.year && PackedMonth(t) == session.month &&
              PackedDay(t) == session.day;
    c.liveRef = GetRefPrice(info);
    if (market->RealData) c.liveLast = market->RealData[Attr.stk.code].last;
  }
  InfoPanelText texts[kInfoPanelRows];
  BuildInfoPanelTexts(Series.bars, Series.barCount, bar, c, texts);
  // Minute bars carry the market's clock; the read-out shows the reference zone's.
  if (bar >= 0 && IsMinutePeriod(c.cycle)) {
    uint32_t t = Series.bars[bar].time;
    if (CReferMgr* zones = CReferMgr::Instance()) t = zones->MarketToRefTime(Attr.stk.market, t);
    std::snprintf(texts[0].text, sizeof texts[0].text, "%02d%02d%02d%02d", PackedMonth(t),
                  PackedDay(t), PackedHour(t), PackedMinute(t));
  }
  for (int i = 0; i < kInfoPanelRows; ++i) {
    TLabel* l = Labels[kValueLabel[i]];
    l->SetCaption(texts[i].text);
    l->Font()->SetColor(static_cast<TColor>(ColorTable[texts[i].colour]));
  }
  const int kind = c.marketKind;
  Labels[9]->SetCaption(kind == 1 || kind == 4 ? "持    仓" : kind == 5 ? "订 货 量" : "成交金额");
  const bool settles = kind == 1 && c.cycle == kCycleDay && c.futuresLike;
  Labels[10]->SetVisible(settles);
  Labels[20]->SetVisible(settles);
  Panel2->SetHeight(settles ? Labels[20]->Top() + Labels[20]->Height() + 3 : Labels[10]->Top() + 1);
}

void TTechForm::RedrawPaneTitles() {
  if (!ChartBitmap.bitmap) return;
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = ChartBitmap.SelectInto(dc);
  DrawPaneTitles(dc);
  ChartBitmap.Deselect(old);
  DeleteDC(dc);
}

void TTechForm::SetCrossHair(bool on) {
  if (on == CrossHairOn) return;
  CrossHairOn = on;
  Panel2->SetVisible(on);
  if (on) {
    Series.cursorBar = SlotUnder(MousePoint.x);
    CrossHairPoint = MousePoint;
    PlaceDataWindow();
    UpdateInfoPanel();
  } else {
    Series.cursorBar = -1;
  }
  RedrawPaneTitles();
  Repaint(1);
}

void TTechForm::OnLeftDoubleClick(WPARAM, LPARAM l) {
  if (!Loaded || BarTableShown() || Series.timeAxisCount == 0) return;
  const int x = static_cast<int16_t>(LOWORD(l)), y = static_cast<int16_t>(HIWORD(l));
  MousePoint = {x, y};
  const RECT& main = Layout.paneRects[0];
  if (y >= main.top && y < main.bottom) {
    SetCrossHair(!CrossHairOn);
    return;
  }
  // Below the main chart: the sub chart under the point takes the whole sub-chart height, or
  // the normal shares come back.
  int pane = 0;
  for (int k = 1; k < Layout.paneCount; ++k)
    if (y >= Layout.paneRects[k].top && y < Layout.paneRects[k].bottom) pane = k;
  // The time strip holds no sub chart: nothing changes.
  if (pane == 0) return;
  Layout.ToggleEnlarged(pane);
  DrawChart();
  Repaint(1);
}

void TTechForm::KLineMouseMove(int x, int y) {
  if (!Loaded) return;
  TrackHover();
  // A tip goes once the mouse has left where it was shown.
  if ((TipPoint.x != -1 || TipPoint.y != -1) && (std::abs(x - TipPoint.x) > 3 || std::abs(y - TipPoint.y) > 3))
    HideTip();
  MousePoint = {x, y};
  if (!CrossHairOn) return;
  const int slot = SlotUnder(x);
  if (slot != Series.cursorBar) {
    Series.cursorBar = slot;
    RedrawPaneTitles();
  }
  if (x == CrossHairPoint.x && y == CrossHairPoint.y) return;
  CrossHairPoint = {x, y};
  UpdateInfoPanel();
  Repaint(1);
}

void TTechForm::DrawCrossLines(HDC dc) {
  const POINT p = CrossHairPoint;
  const RECT cr = ChartRect;
  const int top = cr.top + kKLineTitleBand, bottom = cr.bottom - kKLineTimeStrip;
  if (!CrossHairOn || p.x < Layout.PlotLeft() || p.x > Layout.PlotRight() || p.y < top || p.y > bottom)
    return;
  HPEN pen = CreatePen(PS_SOLID, 1, ColorTable[15]);
  HGDIOBJ old = SelectObject(dc, pen);
  const int mode = SetROP2(dc, R2_XORPEN);
  MoveToEx(dc, Layout.PlotLeft(), p.y, nullptr);
  LineTo(dc, Layout.PlotRight(), p.y);
  MoveToEx(dc, p.x, top, nullptr);
  LineTo(dc, p.x, bottom);
  SetROP2(dc, mode);
  SelectObject(dc, old);
  DeleteObject(pen);
}
