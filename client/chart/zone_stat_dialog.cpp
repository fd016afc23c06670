/*
 * Works out the figures of the K-line bars between two times and shows them in a modal dialog.
 * ShowKLineZoneStats turns slots of the view's time axis into reference-zone times,
 * ShowZoneStatDlg lets one dialog run at a time, and the constructor builds the controls and ends
 * in Recalculate. StartTime and EndTime are the input of every recalculation and the bar indexes
 * are derived from them, so a spinner moves an index, writes the bars' times back and
 * recalculates. Bars and count stay the caller's and are read through pointers.
 */
#include "client/chart/zone_stat_dialog.h"

#include <algorithm>
#include <cstdio>

#include "client/foundation/chart_utils.h"
#include "client/chart/chart_view.h"
#include "client/chart/tech_form.h"
#include "client/chart/line_dialogs.h"
#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_price_edit.h"
#include "client/controls/xp_up_down.h"
#include "client/foundation/refer_mgr.h"
#include "client/market/data_agent.h"
#include "client/market/kline_files.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "platform/vcl/stdctrls.h"
#include "platform/win32/messages.h"

using xpc::MakeLabel;
using xpc::Place;

namespace {

// Kinds below this one are minute series, shown with hour and minute and searched minute by
// minute; from here on the search goes day by day.
constexpr int kSeriesDay = 7;
// The market kinds that change which figures are shown; a kind not listed, such as 0, gets the
// plain stock treatment.
enum : int { kKindFutures = 1, kKindForex = 2, kKindForeignFutures = 4, kKindSpot = 5 };

// Moves t by one calendar minute. The date is kept apart from the clock so that a carry over
// midnight, month or year is left to the day functions: 03-08 23:59 forward gives 03-09 00:00, and
// back again gives 23:59 of the 8th.
void StepMinute(PackedTime& t, bool forward) {
  int minute = PackedMinute(t), hour = PackedHour(t);
  PackedTime day = MakePackedTime(PackedYear(t), PackedMonth(t), PackedDay(t));
  if (forward) {
    if (++minute > 59) {
      minute = 0;
      if (++hour > 23) {
        hour = 0;
        IncPackedTimeDay(day);
      }
    }
  } else if (--minute < 0) {
    minute = 59;
    if (--hour < 0) {
      hour = 23;
      DecPackedTimeDay(day);
    }
  }
  t = MakePackedTime(PackedYear(day), PackedMonth(day), PackedDay(day), hour, minute);
}

// A reference-zone time as the market's calendar time.
PackedTime RefToMarket(uint8_t market, PackedTime t) {
  // Without a zone manager the time keeps its zone, and a market without data passes -1 as its
  // Friday value.
  DateTimeRec rec;
  rec.FromPacked(t);
  if (CReferMgr* zones = CReferMgr::Instance()) rec = zones->RefToMarketRec(market, rec);
  const TMarketData* data = GetMarketData(market);
  TradeTimeToCalendar(rec, rec, data ? GetFridayExValue(*data) : -1);
  return rec.ToPacked();
}

// Turns a bar's own time into the form StartTime and EndTime are held in; without a zone manager
// it comes back unchanged.
PackedTime MarketToRef(uint8_t market, PackedTime t) {
  CReferMgr* zones = CReferMgr::Instance();
  return zones ? zones->MarketToRefTime(market, t) : t;
}

}  // namespace

std::string ZoneAmountText(double amount) {
  char text[48];
  // Tested from the largest unit down, so an amount takes the first threshold it reaches:
  // 123456789 gives 1.23亿 and 12345 gives 1.23万. Negative amounts reach none and are printed in
  // full.
  if (amount >= 1e12)
    std::snprintf(text, sizeof text, "%.2f万亿", amount / 1e12);
  else if (amount >= 1e8)
    std::snprintf(text, sizeof text, "%.2f亿", amount / 1e8);
  else if (amount >= 1e4)
    std::snprintf(text, sizeof text, "%.2f万", amount / 1e4);
  else
    std::snprintf(text, sizeof text, "%8.2f", amount);
  return text;
}

// Here end comes before start, while ShowZoneStatDlg takes start first; both have the same type,
// so the compiler does not notice a swap.
TZoneStatDlg::TZoneStatDlg(TWinControl* view, STKPTR stk, const int* barCount, PackedTime end, PackedTime start,
                           const KLINEREC* bars, const PackedTime* times, int seriesKind)
    : TForm(view),
      StartTime(start),
      EndTime(end),
      view_(view),
      stk_(stk),
      count_(barCount),
      bars_(bars),
      times_(times),
      kind_(seriesKind) {
  // An unknown instrument leaves the name empty and market null, which hides the turnover and
  // makes the kind 0.
  const STKINFO* info = GetStkInfo(stk);
  const TMarketData* market = info ? GetMarketData(stk.market) : nullptr;
  char caption[96];
  std::snprintf(caption, sizeof caption, "%s 区间统计", info ? info->name : "");
  SetCaption(caption);
  StyleChartDialog(this);
  SetClientWidth(330);
  SetClientHeight(268);

  MakeLabel(this, 12, 14, "起始时间");
  XPEdit1 = Place<TXPEdit>(this, 72, 10, 130, 21);
  XPEdit1->SetReadOnly(true);
  XPUpDown1 = Place<TXPUpDown>(this, 202, 10, 16, 21);
  // Only the direction matters to the handler; the value the spinner proposes is ignored.
  XPUpDown1->OnChangingEx = [this](TObject* s, bool& a, short v, TUpDownDirection d) { XPUpDown1ChangingEx(s, a, v, d); };
  MakeLabel(this, 12, 42, "结束时间");
  XPEdit2 = Place<TXPEdit>(this, 72, 38, 130, 21);
  XPEdit2->SetReadOnly(true);
  XPUpDown2 = Place<TXPUpDown>(this, 202, 38, 16, 21);
  XPUpDown2->OnChangingEx = [this](TObject* s, bool& a, short v, TUpDownDirection d) { XPUpDown2ChangingEx(s, a, v, d); };
  Label14 = MakeLabel(this, 230, 42, "共0个");
  Label13 = MakeLabel(this, 230, 14, "分析周期");

  static const char* const kLabels[10] = {"期初价", "最高价", "最低价", "期末价", "成交量",
                                          "成交额", "加权均价", "区间涨幅", "区间振幅", "区间换手"};
  // Fills two columns row by row, so index 5 lands in the right column of the third row (x 172, y
  // 136). Recalculate writes its figures by these same indexes, so the label order must not change
  // alone.
  for (int i = 0; i < 10; ++i) {
    const int column = i % 2, row = i / 2;
    const int x = 12 + column * 160, y = 76 + row * 30;
    TLabel* label = MakeLabel(this, x, y + 4, kLabels[i]);
    XPPriceEdit[i] = Place<TXPPriceEdit>(this, x + 60, y, 88, 21);
    XPPriceEdit[i]->SetReadOnly(true);
    if (i == 5) Label8 = label;
    if (i == 9) Label12 = label;
  }
  // The turnover needs the tradable shares of the finance table, so label and field are hidden for
  // a market without one.
  const bool finance = market && market->Finance;
  Label12->SetVisible(finance);
  XPPriceEdit[9]->SetVisible(finance);
  const int kind = market ? market->Info.marketKind : 0;
  // For both futures kinds field 5 holds the change in open interest instead of the amount.
  if (kind == kKindFutures || kind == kKindForeignFutures) Label8->SetCaption("仓差");

  XPButton1 = Place<TXPButton>(this, 240, 232, 78, 25);
  XPButton1->SetCaption("关闭");
  XPButton1->SetCancel(true);
  XPButton1->SetModalResult(mrCancel);
  // Must stay last, because it writes into the controls created above.
  Recalculate();
}

// Refusing the change keeps the spinner's own position still, so it never runs into a limit and
// each click arrives as a bare direction. With an empty range StartIndex is -1 and the click does
// nothing.
void TZoneStatDlg::XPUpDown1ChangingEx(TObject*, bool& allow, short, TUpDownDirection direction) {
  allow = false;
  if (StartIndex < 0 || !bars_) return;
  if (direction == updUp) {
    // The start stays at least one bar before the end: with start 2 and end 3 the click is
    // ignored.
    if (StartIndex + 1 >= EndIndex) return;
    ++StartIndex;
  } else if (direction == updDown) {
    if (StartIndex <= 0) return;
    --StartIndex;
  } else {
    return;
  }
  // Both times are rewritten, not just the moved one. An end asked for on a day without a bar
  // still holds that day, and this replaces it with the time of the bar it was matched to.
  StartTime = MarketToRef(stk_.market, bars_[StartIndex].time);
  EndTime = MarketToRef(stk_.market, bars_[EndIndex].time);
  Recalculate();
}

void TZoneStatDlg::XPUpDown2ChangingEx(TObject*, bool& allow, short, TUpDownDirection direction) {
  allow = false;
  if (EndIndex < 0 || !bars_ || !count_) return;
  if (direction == updUp) {
    // The count is read at the moment of the click, so the limit follows the caller's current
    // number of bars.
    if (EndIndex >= *count_ - 1) return;
    ++EndIndex;
  } else if (direction == updDown) {
    if (EndIndex - 1 <= StartIndex) return;
    --EndIndex;
  } else {
    return;
  }
  StartTime = MarketToRef(stk_.market, bars_[StartIndex].time);
  EndTime = MarketToRef(stk_.market, bars_[EndIndex].time);
  Recalculate();
}

// Empties the figures but leaves the two time boxes, which go on showing the range that was asked
// for.
void TZoneStatDlg::Clear() {
  Label14->SetCaption("共0个");
  for (TXPPriceEdit* edit : XPPriceEdit) edit->SetText("");
}

void TZoneStatDlg::Recalculate() {
  const bool minutes = kind_ < kSeriesDay;
  auto show = [minutes](PackedTime t) {
    char text[32];
    if (minutes)
      std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", PackedYear(t), PackedMonth(t), PackedDay(t),
                    PackedHour(t), PackedMinute(t));
    else
      std::snprintf(text, sizeof text, "%04d-%02d-%02d", PackedYear(t), PackedMonth(t), PackedDay(t));
    return std::string(text);
  };
  // Shown before the search moves anything, so a box keeps the requested time: an end on 10 March
  // matched to the bar of the 8th still reads 2024-03-10.
  XPEdit1->SetText(show(StartTime).c_str());
  XPEdit2->SetText(show(EndTime).c_str());

  const int count = count_ ? *count_ : 0;
  // The bars carry market time, so the reference-zone times are converted before the lookup.
  PackedTime start = RefToMarket(stk_.market, StartTime);
  PackedTime end = RefToMarket(stk_.market, EndTime);
  // The loops below change start and end, so the original values are kept as the bounds of the
  // search.
  const PackedTime endLimit = end, startLimit = start;
  StartIndex = bars_ ? FindBarIndex(bars_, count, start) : -1;
  // A start without a bar walks forward until it meets one or reaches the requested end. With bars
  // on the 6th and 8th, a start on the 7th becomes the 8th.
  while (StartIndex < 0 && bars_ && start < endLimit) {
    if (minutes)
      StepMinute(start, true);
    else
      IncPackedTimeDay(start);
    StartIndex = FindBarIndex(bars_, count, start);
  }
  EndIndex = bars_ ? FindBarIndex(bars_, count, end) : -1;
  // The end walks back in the same way, no further than the requested start, so both ends only
  // ever move inwards.
  while (EndIndex < 0 && bars_ && end > startLimit) {
    if (minutes)
      StepMinute(end, false);
    else
      DecPackedTimeDay(end);
    EndIndex = FindBarIndex(bars_, count, end);
  }
  // A range without both ends inside it holds no bar.
  if (StartIndex < 0 || EndIndex < 0 || StartIndex > EndIndex) {
    // Negative indexes make both spinner handlers return at once; the view is not told of an empty
    // range.
    StartIndex = EndIndex = -1;
    Clear();
    return;
  }
  // After the search these are the times at which the bars were found, in market time.
  StartBarTime = start;
  EndBarTime = end;
  // The view keeps its zone as bar positions, so those travel by value: a pointer into this
  // dialog could be read after it closed.
  if (view_ && view_->HandleAllocated())
    PostMessageA(view_->Handle(), UM_ZONE_CHANGED, static_cast<WPARAM>(StartIndex), static_cast<LPARAM>(EndIndex));

  const STKINFO* info = GetStkInfo(stk_);
  const TMarketData* market = info ? GetMarketData(stk_.market) : nullptr;
  // Prices are integers scaled by the divisor, so 1050 with divisor 100 is 10.50. A missing or
  // zero divisor counts as 1, which keeps the divisions below valid.
  const double d = info && info->priceDivisor ? info->priceDivisor : 1.0;
  const int p = info ? info->reserved1 : 2;
  const int kind = market ? market->Info.marketKind : 0;
  const int i = StartIndex, e = EndIndex;
  char text[64];
  // Both ends belong to the range: bars 0 to 3 make 4.
  std::snprintf(text, sizeof text, "共%u个", static_cast<unsigned>(e - i + 1));
  Label14->SetCaption(text);

  int32_t high = bars_[i].high, low = bars_[i].low;
  double volume = 0, amount = 0, weighted = 0;
  for (int k = i; k <= e; ++k) {
    high = std::max(high, bars_[k].high);
    low = std::min(low, bars_[k].low);
    volume += bars_[k].volume;
    amount += bars_[k].amount;
    // Sums each close times its volume; divided by the total volume below, this gives the average
    // price. The amount plays no part in it.
    weighted += bars_[k].close / d * bars_[k].volume;
  }
  // Writes through the shared text buffer, so a call destroys whatever text held before.
  auto price = [&](TXPPriceEdit* edit, double value) {
    std::snprintf(text, sizeof text, "%.*f", p, value);
    edit->SetText(text);
  };
  price(XPPriceEdit[0], bars_[i].open / d);
  price(XPPriceEdit[1], high / d);
  price(XPPriceEdit[2], low / d);
  price(XPPriceEdit[3], bars_[e].close / d);

  const bool forex = kind == kKindForex;
  std::snprintf(text, sizeof text, "%.0f", volume);
  XPPriceEdit[4]->SetText(forex ? "" : text);
  if (kind == kKindFutures || kind == kKindForeignFutures) {
    // Last bar minus first bar, taken in double so that a fall comes out negative: 560 after 500
    // gives 60, the reverse -60.
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(bars_[e].openInterest) - bars_[i].openInterest);
    XPPriceEdit[5]->SetText(text);
  } else if (kind == kKindSpot) {
    std::snprintf(text, sizeof text, "%.0f", amount);
    XPPriceEdit[5]->SetText(text);
  } else {
    XPPriceEdit[5]->SetText(forex ? "" : ZoneAmountText(amount).c_str());
  }
  // The volume test also prevents a division by zero.
  if (forex || volume == 0)
    XPPriceEdit[6]->SetText("");
  else
    price(XPPriceEdit[6], weighted / volume);

  // The base of both percentages is the first bar's close, or its settlement on day bars of
  // futures and spot markets when there is one. With close 1000, settlement 950 and last close
  // 1050 the change is +10.53%, not +5.00%.
  double r = bars_[i].close;
  if (kind_ == kSeriesDay && (kind == kKindFutures || kind == kKindSpot) && bars_[i].settle != 0) r = bars_[i].settle;
  std::snprintf(text, sizeof text, "%+.2f%%", r != 0 ? (bars_[e].close - r) * 100 / r : 0.0);
  XPPriceEdit[7]->SetText(text);
  // High and low of the whole range over the same base: (1060 - 990) / 950 gives 7.37%. Raw
  // integers suffice, as the divisor cancels out.
  std::snprintf(text, sizeof text, "%.2f%%", r != 0 ? (static_cast<double>(high) - low) * 100 / r : 0.0);
  XPPriceEdit[8]->SetText(text);
  // Cleared first, so that no earlier value stays when the shares are unknown.
  XPPriceEdit[9]->SetText("");
  if (market && market->Finance && stk_.code < market->InstrumentCount) {
    const float shares = market->Finance[stk_.code].tradableShares;
    if (shares != 0) {
      std::snprintf(text, sizeof text, "%.2f%%", volume / shares);
      XPPriceEdit[9]->SetText(text);
    }
  }
}

// The modal loop keeps handling messages, so a second request can arrive while the dialog is up;
// the static flag turns it away.
bool ShowZoneStatDlg(TWinControl* view, STKPTR stk, const int* barCount, PackedTime start, PackedTime end,
                     const KLINEREC* bars, const PackedTime* times, int seriesKind) {
  static bool open = false;
  if (open) return false;
  open = true;
  {
    // The inner block destroys the dialog before the flag is released.
    TZoneStatDlg dialog(view, stk, barCount, end, start, bars, times, seriesKind);
    ChartRunDialog(dialog);
  }
  open = false;
  return true;
}

bool ShowKLineZoneStats(TTechForm* view) {
  if (!view) return false;
  const KLineSeries& s = view->Series;
  if (!s.timeAxis || s.timeAxisCount < 1) return false;
  return ShowKLineZoneStats(view, static_cast<int>(view->Layout.GetFirstVisibleBar(s.timeAxisCount, s.firstBar)),
                            s.timeAxisCount - 1);
}

bool ShowKLineZoneStats(TTechForm* view, int firstSlot, int lastSlot) {
  if (!view) return false;
  const KLineSeries& s = view->Series;
  if (!s.bars || s.barCount < 1 || !s.timeAxis || s.timeAxisCount < 1) return false;
  const int last = s.timeAxisCount - 1;
  // The first slot must be clamped first, since it is the lower bound for the last one. Slots
  // given in reverse are not swapped: 8 and 3 on an axis of ten become 8 and 8.
  firstSlot = std::clamp(firstSlot, 0, last);
  lastSlot = std::clamp(lastSlot, firstSlot, last);
  // Times are passed on rather than slots, because an axis slot need not be a bar of this
  // instrument; Recalculate finds the bars.
  const PackedTime start = MarketToRef(view->Attr.stk.market, s.timeAxis[firstSlot]);
  const PackedTime end = MarketToRef(view->Attr.stk.market, s.timeAxis[lastSlot]);
  int kind = kSeriesDay;
  uint32_t period = 1;
  // The period is needed only for this call; the dialog takes the kind alone.
  CycleToAgentKind(s.cycle, s.cycleN, &kind, &period);
  if (!ShowZoneStatDlg(view, view->Attr.stk, &s.barCount, start, end, s.bars, s.timeAxis, kind))
    return false;
  // The view forgets the range and repaints, as for a range the dialog moved.
  if (view->HandleAllocated()) SendMessageA(view->Handle(), UM_ZONE_CHANGED, 0, 0);
  return true;
}
