// The intraday view's answers to the view protocol: notifications of the main window and the
// page, the quote subscription, the rebuilt market tables and changed display properties.
#include <algorithm>
#include <cstring>

#include "client/chart/rend_form.h"
#include "client/foundation/main_form_port.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/system_messages.h"
#include "client/market/detail_items.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/market/market_lookup.h"
#include "client/net/user_rights.h"
#include "client/pages/pane_hooks.h"
#include "platform/win32/input.h"

namespace {

constexpr int kNotifyRedrawTrendDay = 18;

bool IsType10_40_120(const STKPTR& p) {
  const STKINFO* info = GetStkInfo(p);
  const TMarketData* m = info ? GetMarketData(p.market) : nullptr;
  return m && m->IsType10_40_120(info->typeIndex) != 0;
}

// The trading day of a shown day as the packed date its session starts on.
PackedTime SessionDate(const STKPTR& p, const DateTimeRec& tradeDate) {
  const DateTimeRec start = GetSessionStartDateOfKey(STKMS::FromStkptr(p), tradeDate);
  return MakePackedTime(start.year, start.month, start.day);
}

}  // namespace

int TRendForm::OnNotify(int code, STKPTR stk, int param, intptr_t extra) {
  switch (code) {
    case kNotifyQuote:
      TDrawView::OnNotify(code, stk, param, extra);
      return 0;
    case kNotifyShowInstrument: {
      if (stk.AsInt() == Attr.stk.AsInt() || !GetStkInfo(stk)) return 0;
      if (IsType10_40_120(stk)) ModeBits = 0;
      // A change from elsewhere ends the paging through the list the view was handed.
      if (PagingListPtr && !pagedFromList_) {
        ReleasePagingList(PagingListPtr);
        PagingListPtr = nullptr;
        PagingIndex = 0;
      }
      pagedFromList_ = false;
      if (auto* given = reinterpret_cast<VIEW_ATTR_15*>(extra)) {
        if (PagingListPtr && PagingListPtr != given->pagingList) ReleasePagingList(PagingListPtr);
        PagingListPtr = given->pagingList;
        PagingIndex = given->pagingPos;
        given->pagingList = nullptr;
        given->pagingPos = 0;
      }
      // The record's copy is what views opened from this one take: never the list let go.
      Attr.pagingList = PagingListPtr;
      Attr.pagingPos = PagingIndex;
      Attr.stk = stk;
      Attr.blockId = param;
      if (Active) CallHook(PaneHooksOf().setOrderContract, stk, true);
      GetDetailItemsOfStk(Attr.stk, Attr.detailItems, false);
      OpenAgents(0);
      TickTrend.firstTick = -1;
      // The recalled days are read again for the new instrument (today comes from its agent).
      for (_TickData* day : MultiTrend.days) {
        day->stk = Attr.stk;
        if (day->isHistory) LoadHistory(*day);
      }
      RedrawAll(true);
      ResetSidePanel();
      MsgPage->Invalidate();
      PriceVolume->Invalidate();
      if (HWND main = MainFormWindow()) {
        SendMessageA(main, UM_FOLLOW_INSTRUMENT, 0, reinterpret_cast<LPARAM>(this));
        if (!KeyPagingActive) PostMessageA(main, UM_RESUBSCRIBE, 0, 0);
      }
      return 0;
    }
    case kNotifySecondTick:
      // The one-second tick of chart panes (param 3) is not this view's; 0 pages on.
      if (param == 0 && HandleAllocated()) {
        PostMessageA(Handle(), WM_KEYDOWN, VK_NEXT, 0);
        PostMessageA(Handle(), WM_KEYUP, VK_NEXT, 0);
      }
      return 0;
    case kNotifyZoom:
      if (HandleAllocated() && (param == 1 || param == -1))
        PostMessageA(Handle(), WM_KEYDOWN, param == 1 ? VK_UP : VK_DOWN, 0);
      return 0;
    case kNotifyRedrawTrendDay: {
      const PackedTime wanted = static_cast<PackedTime>(param) & ~PackedTime{0x7FF};
      for (_TickData* day : MultiTrend.days) {
        if (!day->isHistory || SessionDate(Attr.stk, day->tradeDate) != wanted) continue;
        LoadHistoryDaySeries(*day, Attr.stk, -1, 0, Window());
        day->recordCount = std::max(day->recordCount, 0);
        for (int slot = 0; slot < day->overlayCount && slot < kOverlaySlots; ++slot)
          if (day->overlayRecords[slot]) LoadHistoryDaySeries(*day, day->overlayStk[slot], slot, 0, Window());
        RedrawAll(false);
        break;
      }
      return 0;
    }
    default:
      return 0;
  }
}

void TRendForm::CollectSubscription(EArray<STKMS>* set) {
  TDrawView::CollectSubscription(set);
  if (!set || set->GetCount() >= 256) return;
  const STKINFO* info = GetStkInfo(Attr.stk);
  if (!info || !HasMarketRight(Attr.stk.market, info->typeIndex)) return;
  const STKMS key = STKMS::FromStkptr(Attr.stk);
  for (int i = 0; i < set->GetCount(); ++i)
    if (set->GetData()[i] == key) return;
  set->Add(key);
}

void TRendForm::RestoreBoardBlocks() {
  TDrawView::RestoreBoardBlocks();
  if (const STKINFO* found = FindStkInMarket(CodeText, Attr.stk.market)) {
    STKPTR p;
    p.FromRecord(found);
    Attr.stk = p;
  }
  TickTrend.firstTick = -1;
  OpenAgents(0);
  MultiTrend.KeepLastDayOnly();
  if (!MultiTrend.days.empty()) MultiTrend.days.back()->isHistory = 0;
  ReloadToday();
  RedrawAll(true);
  MsgPage->Invalidate();
  PriceVolume->Invalidate();
}

bool TRendForm::ApplyViewAttr() {
  const uint32_t before = Attr.property;
  BYTE items[kDetailItemListSize];
  std::memcpy(items, Attr.detailItems, sizeof items);
  Attr.LoadProperty();
  GetDetailItemsOfStk(Attr.stk, Attr.detailItems, false);
  const uint32_t changed = before ^ Attr.property;
  Panel1->SetAlign((Attr.property & 4) ? alLeft : alRight);
  if (changed & 4) {
    ChartRect = {};
    TrendFormResize(this);
  }
  if (changed & 0x400) TickTrend.showAvgLine = (Attr.property & 0x400) == 0;
  if (changed & (0x8 | 0x400 | 0x1000 | 0x2000)) {
    RedrawAll(false);
    if (changed & 0x8) PriceVolume->Invalidate();
  }
  if (std::memcmp(items, Attr.detailItems, sizeof items) != 0) {
    MsgPage->Invalidate();
    PriceVolume->Invalidate();
  }
  if (changed & 1) {
    LayoutDetailGrid(true);
    StringGrid1->Invalidate();
    PriceVolume->Invalidate();
  }
  if (changed & 0x4000) return RedrawAll(true) != 0;
  return (Attr.property & 0x4000) == 0;
}

int TRendForm::AvgPriceMode(const TMarketData& market) const {
  const int rule = MainForm() ? MainForm()->AveragePriceRule() : -1;
  return rule < 0 ? market.GetAvgPriceMode() : rule;
}
