// The intraday view's commands: what the main form's menus and tool bar ask of the active
// chart, the history recall, the pane count and chart switches of its popup menu, the side
// panel, and paging to the previous or next instrument.
#include <algorithm>
#include <cstring>

#include "client/board/quote_fields.h"
#include "client/chart/chart_commands.h"
#include "client/chart/rend_form.h"
#include "client/chart/rend_form_date_picker.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/system_messages.h"
#include "client/market/data_agent.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/pages/multi_view_main.h"
#include "client/pages/mv_cmd_box.h"
#include "client/pages/pane_message_ids.h"
#include "platform/win32/input.h"

bool KeyPagingActive = false;

namespace {

bool NoTickCharts(const STKPTR& p) {
  const STKINFO* info = GetStkInfo(p);
  const TMarketData* m = info ? GetMarketData(p.market) : nullptr;
  return m && m->IsType10_40_120(info->typeIndex) != 0;
}

int64_t DateKey(const DateTimeRec& d) { return d.year * 10000LL + d.month * 100 + d.day; }

}  // namespace

// ---- The main form's chart commands ------------------------------------------------------------

void TRendForm::RunChartCommand(ChartCommand command, int) {
  switch (command) {
    case ChartCommand::kInfoWindow:
      N5Click(nullptr);
      break;
    case ChartCommand::kPriceVolume:
      ShowDetailPage(30);
      break;
    case ChartCommand::kReloadData:
      ReloadData();
      break;
    case ChartCommand::kOverlay:
      // Overlays belong to the minute trend.
      if ((ModeBits & kTrendModeTickTrend) == 0) N13Click(nullptr);
      break;
    default:
      break;
  }
}

int TRendForm::ChartStateOf(ChartState state) {
  return state == ChartState::kTickListBrowsing && DetailBrowseMode ? 1 : 0;
}

void TRendForm::ShowDetailPage(int code) {
  if (code < 28 || code > 31 || NoTickCharts(Attr.stk)) return;
  if (FullTickAgent < 0) {
    OpenFullTicks();
    StringGrid1->Invalidate();
    LayoutDetailGrid(true);
    PriceVolume->Invalidate();
  }
  if (code <= 29)
    ModeBits = (ModeBits & ~kTrendModeDistribution) | kTrendModeTickList;
  else
    ModeBits = (ModeBits & ~kTrendModeTickList) | kTrendModeDistribution;
  if (WatchPage) WatchPage->SetVisible(false);
  // The page ends cross-hair mode: no line is left for the trend to show again.
  CrossHairOn = false;
  EraseCrossHair();
  RedrawAll(false);
  if (HWND w = PaneWindow()) ::SetFocus(w);
  // The page covers the chart, and its box of pane commands with it.
  if (TMVCmdBox* box = CommandBox(); box && box->hwnd) ShowWindow(box->hwnd, SW_HIDE);
}

void TRendForm::ResetCycleButtons() {
  if (MainFormPort* main = MainForm()) main->ReleaseCycleButtons((ModeBits & kTrendModeTickTrend) != 0);
}

// ---- History recall ----------------------------------------------------------------------------

DateTimeRec TRendForm::TradingToday() const {
  const TMarketData* m = GetMarketData(Attr.stk.market);
  return m ? GetTradingDateOf(*m, m->MarketTime) : DateTimeRec();
}

void TRendForm::RecallHistory(int tag) {
  // Past days belong to the minute trend alone.
  if (ModeBits != 0 || tag < 0 || tag > 10) return;
  if (tag == 10) {
    DateTimeRec chosen;
    if (PickRecallDate(this, TradingToday(), &chosen)) LoadRecallDay(chosen);
    return;
  }
  MultiTrend.Recall(tag + 1, TradingToday(), Attr, *this);
  RedrawAll(true);
}

void TRendForm::LoadRecallDay(const DateTimeRec& date) {
  if (!MultiTrend.ShowDay(date, TradingToday(), Attr, nullptr, 0, *this)) return;
  RedrawAll(true);
}

int TRendForm::FillRecallGaps(TRENDREC* records, int count, const TRENDHEAD& head) {
  ::FillRecallGaps(Attr.stk, records, count, head);
  return count;
}

// Up: one day fewer, or a recalled day one trading day back. Down: one day more, or a recalled
// day one trading day forward (today's again at the current trading date).
void TRendForm::StepDays(bool fewer) {
  auto& days = MultiTrend.days;
  if (days.empty()) return;
  const DateTimeRec today = TradingToday();
  if (fewer) {
    if (days.size() >= 2) {
      MultiTrend.DropOldestDay();
    } else if (days[0]->isHistory) {
      DateTimeRec date = days[0]->tradeDate;
      date.PrevDay();
      days[0]->tradeDate = RecallTradingDate(Attr.stk, date);
      LoadHistory(*days[0]);
    } else {
      return;
    }
  } else {
    if (days.size() >= 10) return;
    if (days.size() == 1 && days[0]->isHistory) {
      _TickData& day = *days[0];
      DateTimeRec date = day.tradeDate;
      date.ClearTime();
      // The next trading day: the first date after it that the backward search keeps.
      for (int i = 0; i < 366; ++i) {
        date.NextDay();
        if (RecallTradingDate(Attr.stk, date).SameDate(date)) break;
      }
      if (date.SameDate(today) || DateKey(date) > DateKey(today)) {
        day.tradeDate = today;
        day.isHistory = 0;
        ReloadToday();
      } else {
        day.tradeDate = date;
        LoadHistory(day);
      }
    } else {
      const _TickData& oldest = *days.front();
      DateTimeRec date = oldest.tradeDate;
      const STKPTR stk = oldest.stk;
      if (!MultiTrend.AddHistoryDay(nullptr, 0, Attr)) return;
      _TickData& added = *days.front();
      date.PrevDay();
      added.tradeDate = RecallTradingDate(Attr.stk, date);
      added.stk = stk;
      added.recordCount = -1;
      LoadHistory(added);
    }
  }
  RedrawAll(false);
}

// ---- Popup menu --------------------------------------------------------------------------------

void TRendForm::PopupMenu1Popup(TObject* sender) {
  TDrawView::PopupMenu1Popup(sender);
  // The recall is the minute trend's; each chart offers the other.
  if (H1) H1->SetVisible(ModeBits == 0);
  const bool page = (ModeBits & (kTrendModeTickList | kTrendModeDistribution)) != 0;
  const bool tick = (ModeBits & kTrendModeTickTrend) != 0;
  const bool tickCharts = !NoTickCharts(Attr.stk);
  Tickfm->SetVisible(tickCharts && (page || !tick));
  Minfm->SetVisible(page || tick);
  // The overlays belong to the minute trend.
  for (TMenuItem* item : {N13, N14, N15})
    if (item) item->SetVisible(!tick && !page);
}

void TRendForm::N7Click(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  item->SetChecked(true);
  (item == N7 ? N8 : N7)->SetChecked(false);
  const bool one = item->Tag == 1;
  PaneCount = one ? 1 : 2;
  PaneRatios[0] = one ? 1.0 : 0.7;
  PaneRatios[1] = one ? 0 : 0.3;
  const float share = one ? 1.0f : 0.7f;
  MultiTrend.SetPriceRatio(share);
  SetPriceAreaRatio(share);
  TickTrend.priceRatio = share;
  // The pane data keeps the count with the page.
  if (MVCDATA_16* data = PaneData()) data->trendPaneCount = static_cast<uint32_t>(PaneCount);
  TrendFormResize(this);
}

void TRendForm::N16Click(TObject* sender) {
  if (NoTickCharts(Attr.stk)) return;
  auto* item = dynamic_cast<TMenuItem*>(sender);
  const bool toTick = item ? item->Tag == 0 : (ModeBits & kTrendModeTickTrend) == 0;
  MultiTrend.KeepLastDayOnly();
  if (!toTick) {
    BuildTabs(true);
    ModeBits &= ~0xFu;
    if (!MultiTrend.days.empty()) {
      _TickData& today = *MultiTrend.days.back();
      today.tradeDate = TradingToday();
      today.isHistory = 0;
    }
  } else {
    BuildTabs(false);
    if (FullTickAgent < 0) {
      OpenFullTicks();
      StringGrid1->Invalidate();
      LayoutDetailGrid(true);
      PriceVolume->Invalidate();
    }
    ModeBits = (ModeBits & ~0xFu) | kTrendModeTickTrend;
    TickTrend.firstTick = -1;
  }
  TabChooser->SetTabIndex(0);
  DropOverlays();
  CrossHairOn = false;
  if (WatchPage) WatchPage->SetVisible(false);
  RedrawAll(true);
  ResetCycleButtons();
  for (TMenuItem* item : {N13, N14, N15})
    if (item) item->SetVisible(!toTick);
}

void TRendForm::N5Click(TObject* sender) {
  TDrawView::N5Click(sender);
  const int panel = Panel1->Visible() ? Panel1->Width() : 0;
  if (ChartRect.right - ChartRect.left != ClientWidth() - panel) TrendFormResize(this);
}

// ---- Keys --------------------------------------------------------------------------------------

void TRendForm::PageInstrument(bool next) {
  KeyPagingActive = true;
  STKPTR to = Attr.stk;
  if (PagingListPtr && PagingListPtr->count > 0) {
    const int n = static_cast<int>(PagingListPtr->count);
    PagingIndex = next ? (PagingIndex + 1) % n : (PagingIndex + n - 1) % n;
    to = PagingListPtr->entries[PagingIndex];
    pagedFromList_ = true;
  } else {
    to = next ? NextInBlock(static_cast<int>(Attr.blockId), Attr.stk)
              : PrevInBlock(static_cast<int>(Attr.blockId), Attr.stk);
    if (to.AsInt() == Attr.stk.AsInt()) {
      if (const TMarketData* m = GetMarketData(Attr.stk.market))
        to = next ? NextStk(*m, Attr.stk) : PrevStk(*m, Attr.stk);
    }
  }
  OnNotify(kNotifyShowInstrument, to, static_cast<int>(Attr.blockId), 0);
  pagedFromList_ = false;
  if (HWND w = PaneWindow()) ::SetFocus(w);
}
