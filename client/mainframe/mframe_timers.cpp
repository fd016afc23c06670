// The main form's three timers: the one-second tick that keeps the terminal alive and brings a
// lost link back, the 30 ms effects, and the watchdog of one reconnection attempt.
#include <cstdlib>
#include <cstring>

#include "client/controls/owner_draw_panel.h"
#include "client/foundation/configure_mgr.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/market/market_clock.h"
#include "client/market/market_data.h"
#include "client/net/login_threads.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/pages/multi_view_child.h"
#include "client/pages/view_attr.h"
#include "client/trade/trading_params.h"
#include "platform/win32/log.h"
#include "platform/win32/menu.h"
#include "platform/win32/messages.h"
#include "platform/win32/profile.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/window_controls.h"
#include "platform/win32/window_lists.h"

namespace {

constexpr int kReconnectArmed = 12;
constexpr UINT kAttemptWatchdogMs = 4000;
constexpr DWORD kPushIdleMs = 10000;
constexpr uint32_t kHeartbeatEvery = 57;
constexpr uint32_t kReconnectEvery = 5;
constexpr uint32_t kNameTableEvery = 60;
constexpr DWORD kWheelSettleMs = 350;
// In trading hours a live server pushes every change of the subscribed instruments and, with
// its quotes, the markets' time; the link's own idle limit is 10 s. Three idle periods without a
// record while a subscribed instrument is in session is a feed that has stopped, not a quiet one.
constexpr DWORD kFeedSilenceMs = 30000;

// Whether an instrument of the subscription is in session by its market's clock, moved on by
// the time since the server last set it (pushes no longer move it).
bool SubscriptionInSession(const EArray<STKMS>* keys) {
  if (!keys) return false;
  for (int i = 0; i < keys->GetCount(); ++i) {
    const STKMS& k = keys->GetData()[i];
    TMarketData* m = k.market < MarketCount ? MarketTable[k.market] : nullptr;
    if (!m || !IsLive(*m)) continue;
    const STKPTR stk(static_cast<uint8_t>(k.market), 0, k.code);
    if (stk.kind != 255 && TypeTradesAt(*m, stk.kind, ClockNow(*m))) return true;
  }
  return false;
}

// The all-zero handle of the periodic notifications.
STKPTR PeriodicInstrument() {
  STKPTR p;
  p.market = 0;
  p.kind = 0;
  p.code = 0;
  return p;
}

template <class F>
void ForEachPaneLastFirst(F f) {
  const EArray<TMultiViewChild*>& panes = MainFormPanes();
  for (int i = panes.GetCount() - 1; i >= 0; --i) f(panes.GetData()[i]);
}

// A dialog left disabled in front (a box of another program) would keep the terminal from ever
// getting the input again: a property sheet is enabled, anything else is stepped over.
void RescueStuckWindow() {
  MFrameHooks& h = Hooks();
  HWND active = CallHook(h.activeWindow);
  if (!active || IsWindowEnabled(active)) return;
  char title[8] = {};
  char cls[16] = {};
  GetWindowTextA(active, title, sizeof title);
  GetClassNameA(active, cls, sizeof cls);
  if (std::strcmp(title, "属性") == 0 && std::strcmp(cls, "#32770") == 0) {
    EnableWindow(active, TRUE);
  } else {
    CallHook(h.activateNextWindow, active);
  }
}

}  // namespace

void TMFrame::LoadTimerPeriods() {
  ConfigureMgr* c = ConfigureMgr::GetInstance();
  SortTime = static_cast<uint32_t>(c->GetInt(4, "Parameter", "SortTime", 30));
  PageTime = static_cast<uint32_t>(c->GetInt(4, "Parameter", "PageTime", 15));
  RefreshTime = static_cast<uint32_t>(c->GetInt(4, "Parameter", "RefreshTime", 30));
}

void TMFrame::Timer1Timer(TObject*) {
  const DWORD now = GetTickCount();
  Panel6->Invalidate();
  RescueStuckWindow();
  ++MainTimerTicks;

  // Keep-alive: the push link after 10 s of silence, both links every 57 ticks.
  TRealDataClnt* push = GetRealDataClnt();
  TNormalClnt* request = GetNormalClnt();
  bool pushBeat = false;
  if (push && TickElapsed(push->lastActivity, now, kPushIdleMs)) {
    push->SendHeartbeat();
    pushBeat = true;
  }
  if (MainTimerTicks % kHeartbeatEvery == 0) {
    if (request) request->SendHeartbeat();
    if (push && !pushBeat) push->SendHeartbeat();
  }
  // A heartbeat that fails closes its link; what follows reads the clients again.
  request = GetNormalClnt();
  push = GetRealDataClnt();

  for (int i = 0; i < 256; ++i) {
    if (NameTableCountdown[i] <= 0) continue;
    if (--NameTableCountdown[i] == 0 && request) request->RequestCodeTable(i, nullptr);
  }

  if (request && push) {
    WatchQuoteFeed(*push, now);
    StepLinkIndicator(push->slowNetwork != 0);
  } else {
    EndQuoteStaleness();
    SYSTEMTIME utc;
    GetSystemTime(&utc);
    MarketClock = utc.wHour * 60 + utc.wMinute;
    Panel6->Invalidate();
    StepReconnection();
  }

  NotifyPanesPeriodically();
  if (MainTimerTicks % kNameTableEvery == 0 || ForceNameTableRefresh) ScheduleNameTables(now);
  CallHook(Hooks().alarmTimer);
  CallHook(Hooks().tradeTimer);
  RunTradePanelIdleRules();
}

void TMFrame::WatchQuoteFeed(const TRealDataClnt& push, DWORD now) {
  if (!TickElapsed(push.lastRecordTick, now, kFeedSilenceMs) || !SubscriptionInSession(push.subscription)) {
    EndQuoteStaleness();
    return;
  }
  if (QuotesStale) return;
  QuotesStale = true;
  // The tick count says how long ago the last record came; the status bar shows that moment.
  GetLocalTime(&QuotesStaleSince);
  FILETIME at{};
  SystemTimeToFileTime(&QuotesStaleSince, &at);
  uint64_t t = (uint64_t{at.dwHighDateTime} << 32 | at.dwLowDateTime) -
               uint64_t{now - push.lastRecordTick} * 10000u;
  at.dwLowDateTime = static_cast<DWORD>(t);
  at.dwHighDateTime = static_cast<DWORD>(t >> 32);
  FileTimeToSystemTime(&at, &QuotesStaleSince);
  kwin::Log("quote feed silent for %u ms in trading hours: quotes shown as stale",
            static_cast<unsigned>(now - push.lastRecordTick));
  Panel2->Invalidate();
  Panel5->Invalidate();
}

void TMFrame::EndQuoteStaleness() {
  if (!QuotesStale) return;
  QuotesStale = false;
  kwin::Log("quote feed moves again");
  if (Panel5->Tag != 0)
    Panel5->SetHint(Panel5->Tag < 0 ? "已联机，行情堵塞" : "已联机，网络正常");
  Panel2->Invalidate();
  Panel5->Invalidate();
}

void TMFrame::StepLinkIndicator(bool congested) {
  static const char kStaleHint[] = "已联机，行情停止更新";
  static const char kNormal[] = "已联机，网络正常";
  static const char kCongested[] = "已联机，行情堵塞";
  intptr_t tag = Panel5->Tag;
  if (tag == 0) {
    Panel5->SetHint(congested ? kCongested : kNormal);
    tag = congested ? -1 : 1;
  } else if (tag > 0) {
    if (congested) {
      Panel5->SetHint(kCongested);
      tag = -(tag + 1);
    } else {
      tag = tag + 1;
    }
  } else {
    if (congested) {
      tag = tag - 1;
    } else {
      Panel5->SetHint(kNormal);
      tag = 1 - tag;
    }
  }
  // The highlight walks along the title and starts over after its last character.
  const intptr_t n = static_cast<intptr_t>(TitleText.size());
  if (tag == n + 1) tag = 1;
  else if (tag == -(n + 1)) tag = -1;
  Panel5->Tag = tag;
  if (QuotesStale) Panel5->SetHint(kStaleHint);
  Panel5->Invalidate();
}

void TMFrame::StepReconnection() {
  if (ReconnectTries == kReconnectArmed) {
    ReconnectTries = kReconnectArmed - 1;
    StartReconnectAttempt();
    return;
  }
  if (MainTimerTicks % kReconnectEvery != 0) return;
  if (ReconnectTries > 0) {
    --ReconnectTries;
    StartReconnectAttempt();
  } else if (ReconnectTries == 0) {
    Timer3->SetEnabled(false);
    StopReconnectAttempt();
    ReconnectTries = -1;
    PostMessageA(Handle(), UM_LINK_CLOSED, 1, 0);
  }
}

void TMFrame::StopReconnectAttempt() {
  if (!ReLogin) return;
  auto* attempt = static_cast<ReLoginThread*>(ReLogin);
  ReLogin = nullptr;
  attempt->Cancel();
  delete attempt;
}

void TMFrame::StartReconnectAttempt() {
  StopReconnectAttempt();
  // The attempt installs both clients of its own: one left over from the lost pair (a push link
  // that failed after the login) goes first, so nothing is overwritten.
  ReleaseQuoteClients();
  auto* attempt = new ReLoginThread(Handle(), QuoteUser);
  ReLogin = attempt;
  attempt->Start();
  Timer3->SetInterval(kAttemptWatchdogMs);
  Timer3->SetEnabled(true);
}

void TMFrame::NotifyPanesPeriodically() {
  MFrameHooks& h = Hooks();
  const STKPTR none = PeriodicInstrument();
  if (MainTimerTicks - SortStamp >= SortTime) {
    SortStamp = MainTimerTicks;
    CallHook(h.notifyPanesOfUpdate, 8, none, 1, intptr_t{0});
  }
  if (CycleQuotes && MainTimerTicks - PageStamp >= PageTime) {
    PageStamp = MainTimerTicks;
    CallHook(h.notifyPanesOfUpdate, 8, none, 0, intptr_t{0});
  }
  if (MainTimerTicks - RefreshStamp >= RefreshTime) {
    RefreshStamp = MainTimerTicks;
    CallHook(h.notifyPanesOfUpdate, 8, none, 2, intptr_t{0});
  }
  if (!GetMainViewContainer()) return;
  ForEachPaneLastFirst([&](TMultiViewChild* p) {
    if (p->ViewType == kViewIntraday || p->ViewType == kViewKLine) p->OnNotify(8, none, 3, 0);
  });
}

void TMFrame::ScheduleNameTables(DWORD seed) {
  std::srand(seed);
  for (int i = 0; i < MarketCount && i < 256; ++i) {
    TMarketData* m = MarketTable[i];
    if (!m || !m->NameTableChanged) continue;
    // A forced pass is for one market, the first flagged; the others wait their random turn.
    NameTableCountdown[i] = ForceNameTableRefresh ? 3 : std::rand() % 300 + 1;
    ForceNameTableRefresh = false;
    m->NameTableChanged = 0;
  }
  ForceNameTableRefresh = false;
}

namespace {

// An edit, or a combo box with an edit field: a window that takes typed text at a caret; or a
// combo box whose list the trader has open.
bool FocusInTraderInput(HWND focus) {
  if (!focus) return false;
  if (SendMessageA(focus, EM_GETLINECOUNT, 0, 0) >= 1) return true;
  COMBOBOXINFO info{};
  info.cbSize = sizeof info;
  if (!GetComboBoxInfo(focus, &info)) return false;
  return (GetWindowLongPtrA(focus, GWL_STYLE) & CBS_TYPEMASK) != CBS_DROPDOWNLIST ||
         SendMessageA(focus, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

}  // namespace

void TMFrame::RunTradePanelIdleRules() {
  MFrameHooks& h = Hooks();
  if (TradePanelLocked || CallHook(h.tradePanelPageId) < 12 || !h.lastInputTick) return;
  const DWORD idle = GetTickCount() - h.lastInputTick();
  // The account's options, as the options dialog sets them.
  const TradingParams& params = GetTradingParams();
  const int lockMinutes = params.AutoLockSystem;
  if (lockMinutes > 0 && idle >= static_cast<DWORD>(lockMinutes) * 60000u) {
    CallHook(h.lockTradePanel);
    return;
  }
  // The grid never takes the focus from a field the trader is typing in, nor from a list the
  // trader has open: a digit meant for the quantity or the contract would send an order there.
  const int focusSeconds = params.FocusInputOrder;
  if (idle >= static_cast<DWORD>(focusSeconds) * 1000u && !FocusInTraderInput(GetFocus()) &&
      CallHook(h.keyboardEntryWaiting))
    CallHook(h.clickKeyboardEntry);
}

void TMFrame::Timer2Timer(TObject*) {
  if (BoardScrollTick && TickElapsed(BoardScrollTick, GetTickCount(), kWheelSettleMs)) {
    BoardScrollTick = 0;
    if (GetMainViewContainer()) {
      ForEachPaneLastFirst([](TMultiViewChild* p) {
        if (p->ViewType == kViewQuoteBoard) CallHook(Hooks().clearWheelScroll, p);
      });
    }
    SendMessageA(Handle(), UM_RESUBSCRIBE, 0, 0);
  }
  if (!InfoLines) return;
  ++TickerOffset;
  const int panelWidth = Panel1->Width();
  if (TickerOffset >= InfoLines->width + panelWidth) {
    TickerOffset = 0;
    if (InfoLines->next) {
      InfoLine* first = InfoLines;
      InfoLines = first->next;
      HeapFreeGuarded(first);
      TickerOffset = panelWidth - 30;
    }
  }
  if (Panel1->HandleAllocated()) {
    InvalidateRect(Panel1->Handle(), nullptr, FALSE);
    UpdateWindow(Panel1->Handle());
  }
}

void TMFrame::Timer3Timer(TObject*) {
  Timer3->SetEnabled(false);
  StopReconnectAttempt();
}
