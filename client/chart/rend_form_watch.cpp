// The intraday view's read-out panel: the caption and value labels of the point under the
// cross-hair, in two layouts (a recalled day shows no change rows), and their values.
#include <cstdio>

#include "client/chart/rend_form.h"
#include "client/chart/rend_form_draw.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/vcl/stdctrls.h"

using namespace rend_draw;

namespace {

constexpr int kLabelHeight = 12;
constexpr int kCaptionAbove = 13;
constexpr const char* kNoValue = "------";

}  // namespace

void TRendForm::ApplySkin() {
  TDrawView::ApplySkin();
  if (!WatchPage) return;
  WatchPage->SetColor(static_cast<TColor>(Colour(1)));
  WatchPage->Font()->SetColor(Colour(31));
  // The tick pages, once made, take the new colours and the new row height too.
  if (Panel2) {
    OwnerDrawPanel1->SetColor(static_cast<TColor>(Colour(1)));
    for (TDrawGrid* g : {DrawGrid2, DrawGrid3}) {
      g->SetColor(static_cast<TColor>(Colour(1)));
      g->SetFixedColor(static_cast<TColor>(Colour(34)));
      g->SetDefaultRowHeight(GridRowHeight());
    }
    Panel2->SetColor(static_cast<TColor>(Colour(1)));
    Panel5->SetColor(static_cast<TColor>(Colour(34)));
    Panel5->Font()->SetColor(static_cast<TColor>(Colour(22)));
  }
  if (OnResize && shown_) OnResize(this);
}

void TRendForm::MakeWatchLabels() {
  if (!WatchPage) return;
  auto label = [this](const char* caption) {
    auto* l = new TLabel(this);
    l->SetParent(WatchPage);
    l->SetAutoSize(false);
    l->SetTransparent(true);
    l->SetBounds(2, 0, 56, kLabelHeight);
    l->SetCaption(caption);
    return l;
  };
  Label1 = label("时间");
  Label2 = label("价位");
  Label3 = label("涨跌");
  Label16 = label("幅度");
  Label4 = label("成交");
  Label5 = label("均价");
  Label11 = label("额/仓");
  for (TLabel** value : {&Label6, &Label13, &Label7, &Label8, &Label17, &Label9, &Label10, &Label12})
    *value = label("");
  PlaceWatchLabels(true);
}

void TRendForm::PlaceWatchLabels(bool changeRows) {
  if (!Label1) return;
  const struct {
    TLabel* caption;
    TLabel* value;
    int with, without;  // value tops; 0 hides the row
  } rows[] = {{Label2, Label7, 58, 58},   {Label3, Label8, 87, 0},   {Label16, Label17, 116, 0},
              {Label4, Label9, 145, 87},  {Label5, Label10, 174, 116}, {Label11, Label12, 203, 145}};
  Label1->SetTop(17 - kCaptionAbove);
  Label6->SetTop(17);
  Label13->SetTop(29);
  for (const auto& r : rows) {
    const int top = changeRows ? r.with : r.without;
    r.caption->SetVisible(top != 0);
    r.value->SetVisible(top != 0);
    if (top == 0) continue;
    r.caption->SetTop(top - kCaptionAbove);
    r.value->SetTop(top);
  }
  WatchPage->SetHeight(Label12->Top() + kLabelHeight + 2);
}

void TRendForm::FillWatchPage(int x, const ChartPoint* point, bool minute, bool recalled) {
  if (!Label1) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  const TMarketData* market = info ? GetMarketData(Attr.stk.market) : nullptr;
  const int kind = market ? market->Info.marketKind : 0;
  Label5->SetCaption("均价");
  Label11->SetCaption(kind == 0 || kind == 6 ? "金额" : "持仓");
  PlaceWatchLabels(!recalled);
  for (TLabel* l : {Label6, Label13, Label7, Label8, Label10, Label17})
    l->Font()->SetColor(Colour(31));
  for (TLabel* l : {Label9, Label12}) l->Font()->SetColor(Colour(33));
  if (!point || !info || !market) {
    for (TLabel* l : {Label6, Label7, Label8, Label17, Label9, Label10, Label12}) l->SetCaption(kNoValue);
    Label13->SetCaption("");
    return;
  }

  const double factor = ConvertedUnits ? ConvFactor : 1.0;
  const int decimals = ConvertedUnits ? ConvDecimals : info->reserved1;
  const double divisor = info->priceDivisor ? info->priceDivisor : 1;
  const int32_t ref = GetRefPrice(info);
  char format[16], text[48];
  std::snprintf(format, sizeof format, "%%-8.%df", decimals);

  // The point's clock on its day's session, in calendar time and the reference zone.
  const _TickData* day = nullptr;
  for (size_t i = 0; i < MultiTrend.dayRects.size() && i < MultiTrend.days.size(); ++i)
    if (x >= MultiTrend.dayRects[i].left && x <= MultiTrend.dayRects[i].right) day = MultiTrend.days[i];
  DateTimeRec when = day ? GetSessionStartDateOfKey(STKMS::FromStkptr(Attr.stk), day->tradeDate)
                         : TradingToday();
  // A tick's own clock is its calendar time already.
  when.hour = point->hour >= 24 ? point->hour - 24 : point->hour;
  when.minute = point->minute;
  if (minute) {
    DateTimeRec calendar;
    TradeTimeToCalendar(calendar, when, GetFridayExValue(*market));
    when = calendar;
  }
  TickTime clock = MakeTickTime(when.month, when.day, when.hour, when.minute, 0);
  if (CReferMgr* refer = CReferMgr::Instance()) clock = refer->MarketToRefClock(Attr.stk.market, clock);
  if (minute)
    std::snprintf(text, sizeof text, "%d%02d%02d", when.year, when.month, when.day);
  else
    std::snprintf(text, sizeof text, "%02d-%02d", when.month, when.day);
  Label6->SetCaption(text);
  std::snprintf(text, sizeof text, "%02d:%02d", TickHour(clock) % 24, TickMinute(clock));
  Label13->SetCaption(text);

  const int32_t price = point->rawPrice;
  std::snprintf(text, sizeof text, format, price * factor / divisor);
  Label7->SetCaption(text);
  Label7->Font()->SetColor(recalled ? Colour(20) : ColorTable[ComparePriceColor(price, ref)]);
  const int32_t change = ref != 0 && price != 0 ? price - ref : 0;
  std::snprintf(text, sizeof text, format, change * factor / divisor);
  Label8->SetCaption(text);
  Label8->Font()->SetColor(Colour(change > 0 ? 21 : change < 0 ? 19 : 20));
  if (ref != 0)
    std::snprintf(text, sizeof text, "%+.2f%%", change * 100.0 / ref);
  else
    std::snprintf(text, sizeof text, "%s", kNoValue);
  Label17->SetCaption(text);
  Label17->Font()->SetColor(Label8->Font()->Color());
  const double unit = info->volumeUnit ? info->volumeUnit : 1;
  std::snprintf(text, sizeof text, "%-.0f", point->volume / unit);
  Label9->SetCaption(text);
  // The average line holds raw prices, as the price line does.
  const double average = minute ? MultiTrend.AvgAtX(x) : TickTrend.AvgAtX(x);
  std::snprintf(text, sizeof text, format, average * factor / divisor);
  Label10->SetCaption(text);
  Label10->Font()->SetColor(ColorTable[ComparePriceColor(static_cast<int>(average + 0.5), ref)]);
  if (kind != 0 && kind != 2 && kind != 3 && kind != 6)
    std::snprintf(text, sizeof text, "%u", point->openInterest);
  else if (ModeBits & kTrendModeTickTrend)
    std::snprintf(text, sizeof text, "%s", kNoValue);
  else if (kind == 3)
    std::snprintf(text, sizeof text, "0");
  else
    std::snprintf(text, sizeof text, "%-.0f", point->amount);
  Label12->SetCaption(text);
}
