// UM_DATA_NOTIFY: every pushed quote through the main form's consumers in one fixed order, and
// the view records, market clock, market states and restart demand that share the message.
// Within a batch of pushed quotes the quote strip paints a cell once, when the batch ends.
#include <cstring>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/time_recorder.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/market/data_agent.h"
#include "client/market/market_data.h"
#include "client/net/quote_batch.h"
#include "client/net/quote_update_ring.h"
#include "client/market/data_center.h"
#include "client/market/sb_stock_center.h"
#include "client/pages/child_view.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/view_attr.h"
#include "client/trade/stop_monitor.h"
#include "platform/win32/gdi.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/window.h"

int PreviousClock = 0;

namespace {

constexpr int kSubQuote = 5;   // runs the stop monitor
constexpr int kSubStatic = 6;  // static block: everything but the stop monitor
constexpr int kRestartDemand = 12230;

// The price-box texts under which the standard layout follows the quote; whole texts only, so a
// typed price that starts with one of them stays.
bool IsNamedPrice(const char* text) {
  static const char* const kNamed[] = {"跌停价", "涨停价", "对手价", "挂单价", "最新价"};
  if (!text) return false;
  for (const char* named : kNamed)
    if (std::strcmp(text, named) == 0) return true;
  return false;
}

// Hours shifted by 8 from the clock's minutes: the day turns for the alerts where 23 meets 0.
int ShiftedHour(int minutes) { return (minutes / 60 + 8) % 24; }

// Quote strip cells of the instruments a batch of pushed quotes changed, each painted once when
// the batch ends.
DeferredRepaints& StripCells() {
  static DeferredRepaints cells([](int key) {
    MFrameHooks& h = Hooks();
    if (CallHook(h.quoteStripVisible)) CallHook(h.repaintQuoteStripCell, STKPTR::FromInt(key));
  });
  return cells;
}

}  // namespace

void TMFrame::OnDataNotify(WPARAM wParam, LPARAM lParam) {
  MFrameHooks& h = Hooks();
  const int kind = HIWORD(wParam);
  const int sub = LOWORD(wParam);

  if (kind == 1 && (sub == kSubQuote || sub == kSubStatic)) {
    const auto* slot = reinterpret_cast<const QuoteUpdateSlot*>(lParam);
    if (!slot) return;
    // A name table rebuilt since the record was pushed may no longer hold the row.
    const STKPTR raw = slot->stk;
    TMarketData* market = raw.market < MarketCount ? MarketTable[raw.market] : nullptr;
    if (!market || !market->NameTable || !market->RealData || raw.code >= market->InstrumentCount) {
      kwin::Log("quote update dropped: market %u row %u is not in the name table", unsigned{raw.market},
                unsigned{raw.code});
      return;
    }
    if (QuotesStale) EndQuoteStaleness();
    TimeRecorder* recorder = TimeRecorder::Instance();
    recorder->Mark(0, 0, 1);
    STKPTR stk;
    stk = raw;
    const uint32_t flags = slot->flags;
    CallHook(h.notifyPanesOfUpdate, 0, stk, 0, static_cast<intptr_t>(flags));

    recorder->Mark(0, 0, 2);
    const REALDATA* quote = &market->RealData[stk.code];
    if (sub == kSubQuote) CheckStopOrders(stk, quote);

    recorder->Mark(0, 0, 3);
    if (OrderContract.market == stk.market && OrderContract.code == stk.code) {
      const int layout = CallHook(h.orderEntryLayout);
      if ((layout >= 1 && layout <= 3) || (layout == 0 && IsNamedPrice(CallHook(h.orderEntryPriceText))))
        CallHook(h.refreshOrderEntryPrice, stk, quote);
    }

    recorder->Mark(0, 0, 4);
    if (CallHook(h.alertsOn)) CallHook(h.checkAlertQuote, stk, quote);

    recorder->Mark(0, 0, 5);
    PushQuoteToAgents(stk, quote, flags);

    recorder->Mark(0, 0, 6);
    if (auto* centre = static_cast<SBStockDataCenter*>(DataCenter::GetInstance()->GetCenter(2))) {
      for (int i = 0; i < 4; ++i) {
        const STKINFO* record = centre->GetSlotStock(i);
        if (record && record->market == stk.market && record->codeIndex == stk.code) {
          Panel2->Invalidate();
          break;
        }
      }
    }
    if (CallHook(h.quoteStripVisible) && !StripCells().Defer(stk.AsInt()))
      CallHook(h.repaintQuoteStripCell, stk);
    recorder->Mark(0, 0, 7);
    return;
  }

  if (kind == 0 && sub == 0) {
    TMultiViewMain* page = GetMainViewContainer();
    auto* record = reinterpret_cast<VIEW_ATTR_15*>(lParam);
    if (!page || !record) return;
    if (page->BroadcastInstrument(record, page->ZoomedPane() != nullptr)) return;
    TMultiViewChild* active = page->ActivePane();
    if (!active || !active->Node) return;
    TChildView* view = page->ShowView(active->Node, record, 1, 1, 1);
    if (view && record->viewType == kViewIntraday) {
      const bool tick = (view->Attr.modeBits & kViewModeTick) != 0;
      if (T1->Checked() != tick) CallHook(h.toggleTrendMode, view);
    }
    return;
  }

  if (kind == 0 && sub == 2) {
    MarketClock = static_cast<int>(lParam);
    Panel6->Invalidate();
    if (ShiftedHour(PreviousClock) == 23 && ShiftedHour(MarketClock) == 0 &&
        CallHook(h.clearAlertTriggers)) {
      // Cleared alerts watch their instruments again.
      CallHook(h.updateQuoteSubscription, true);
    }
    PreviousClock = MarketClock;
    return;
  }

  if (kind == 0 && sub == 3) {
    const int index = static_cast<int>((lParam >> 8) & 0xFF);
    const int state = static_cast<int>(lParam & 0xFF);
    if (index >= MarketCount || !MarketTable[index]) return;
    TMarketData* market = MarketTable[index];
    if (state != 2 && !MarketNewDay[index]) return;
    MarketNewDay[index] = false;
    Panel2->Invalidate();
    ResetMarketViews(index);
    const int marketKind = market->Info.marketKind;
    if (marketKind == 0 || marketKind == 1 || marketKind == 5) {
      ResubscribePending[index] = true;
    } else {
      CallHook(h.updateQuoteSubscription, false);
    }
    return;
  }

  if (kind == 2 && sub == kRestartDemand) {
    MessageBoxA(Handle(), "因系统重要数据升级，客户端必须立刻重启，点击确定完成重启。", "提示", 0x40);
    RestartDemanded = true;
    Closing = true;
    Close();
  }
}

void TMFrame::NotifyPanesOfUpdate(int code, STKPTR stk, int param, intptr_t extra) {
  MFrameHooks& h = Hooks();
  if (code == 10 && CallHook(h.quoteStripVisible) && QuoteStripBlockId == param) {
    CallHook(h.layoutQuoteStrip, 1);
    CallHook(h.updateQuoteSubscription, true);
    if (DrawGrid1->HandleAllocated()) InvalidateRect(DrawGrid1->Handle(), nullptr, TRUE);
  }
  if (!GetMainViewContainer()) return;
  const EArray<TMultiViewChild*>& panes = MainFormPanes();
  for (int i = panes.GetCount() - 1; i >= 0; --i) {
    TMultiViewChild* p = panes.GetData()[i];
    if (p->Shown && p->ViewType != 0) p->OnNotify(code, stk, param, extra);
  }
}
