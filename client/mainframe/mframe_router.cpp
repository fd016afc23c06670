// The main form's window procedure: its frame messages and every private message sent to it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/guarded_heap.h"
#include "client/foundation/packed_time.h"
#include "client/foundation/refer_mgr.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_frame.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/foundation/system_messages.h"
#include "client/net/client_hooks.h"
#include "client/net/normal_clnt.h"
#include "client/net/real_data_clnt.h"
#include "client/pages/multi_view_child.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_api_slots.h"
#include "platform/win32/gdi.h"
#include "platform/win32/messagebox.h"

namespace {

// Trade results whose low word says the link is lost, and the market events (lParam 0: the
// library ended the session).
constexpr WORD kTradeResultLinkState = 2;  // lParam negative: the link is lost
constexpr WORD kTradeResultMarketEvent = 30;

// Every pane of the page, last first; nothing before the first show.
template <class F>
void ForEachPane(F f) {
  // The count is read once and the list is not copied. Going down, a callback may remove the pane
  // it was given without disturbing the lower indexes, but it must not remove several.
  const EArray<TMultiViewChild*>& panes = MainFormPanes();
  for (int i = panes.GetCount() - 1; i >= 0; --i) f(panes.GetData()[i]);
}

template <class F>
void ForEachPaneOf(uint16_t type, F f) {
  ForEachPane([&](TMultiViewChild* p) { if (p->ViewType == type) f(p); });
}

// Both clients are closed before either is deleted, and either may be null. The accessors end up
// null, which the message handlers test before they use a client. The log entry is written only
// when asked for, with a push client present and a log handle that is not 0.
void CloseAndDestroyClients(bool tradeLogRecord, int tradeLogHandle) {
  TNormalClnt* request = GetNormalClnt();
  TRealDataClnt* push = GetRealDataClnt();
  if (request) request->Close();
  if (push) push->Close();
  if (tradeLogRecord && push && tradeLogHandle) CallHook(Hooks().tradeLog, 3072, "1|0|");
  // The market tables must not download through a client that is gone.
  if (request) RemoveRequestClientHooks();
  delete request;
  SetNormalClnt(nullptr);
  delete push;
  SetRealDataClnt(nullptr);
}

}  // namespace

// The point is relative to the client area, which starts two pixels inside the window, while w and
// h are the whole window; the client is thus w - 4 wide. In a 100 by 80 window x = 96 is the right
// border and y = -1 the top one, giving HTTOPRIGHT. The table is indexed by column, then row, and
// 0 means the point is inside.
int FrameHitTest(int x, int y, int w, int h) {
  const int column = x < 0 ? 0 : x < w - 4 ? 1 : 2;
  const int row = y < 0 ? 0 : y < h - 4 ? 1 : 2;
  static constexpr int kCodes[3][3] = {{HTTOPLEFT, HTLEFT, HTBOTTOMLEFT},
                                       {HTTOP, 0, HTBOTTOM},
                                       {HTTOPRIGHT, HTRIGHT, HTBOTTOMRIGHT}};
  return kCodes[column][row];
}

// Position -2, -2 and four extra pixels push the two-pixel border off the screen: a work area of
// 1920 by 1040 gives a maximised size of 1924 by 1044. `restored` is written only for the first
// placement on the primary monitor, and the minimum size only on the primary monitor.
MinMaxOutcome FillMinMaxInfo(MINMAXINFO* info, const MonitorFacts& m, bool restoredBySystemMenu,
                             bool firstPlacement, RECT* restored) {
  if (m.found && !m.primary) {
    info->ptMaxPosition = POINT{-2, -2};
    info->ptMaxSize = POINT{m.work.right - m.work.left + 4, m.work.bottom - m.work.top + 4};
    return MinMaxOutcome::SecondaryMonitor;
  }
  // Nothing in `info` has been touched here, so the values it came with stay in force.
  if (!m.primaryWorkRead) return MinMaxOutcome::NoWorkArea;
  const RECT& w = m.primaryWork;
  const int width = w.right - w.left, height = w.bottom - w.top;
  if (firstPlacement && restored) {
    // Centres 640 by 460 in the work area. With 1920 by 1040 at 0, 0 that is left 640, top 290,
    // right 1280, bottom 750.
    restored->left = w.left + ((width - 640) >> 1);
    restored->top = w.top + ((height - 460) >> 1);
    restored->right = restored->left + 640;
    restored->bottom = restored->top + 460;
  }
  info->ptMaxPosition = POINT{-2, -2};
  info->ptMaxSize = POINT{width + 4, height + 4};
  // The smaller minimum applies once WndProc has seen a restore from the system menu.
  info->ptMinTrackSize = restoredBySystemMenu ? POINT{250, 275} : POINT{640, 460};
  return MinMaxOutcome::Primary;
}

void TMFrame::GetMinMaxInfo(TMessage& m) {
  RECT r{};
  GetWindowRect(Handle(), &r);
  // The middle of the window decides which monitor it counts as being on when it spans two.
  const POINT centre{(r.left + r.right) >> 1, (r.top + r.bottom) >> 1};
  auto* info = reinterpret_cast<MINMAXINFO*>(m.LParam);
  const bool first = !PlacementInitialised;
  RECT restored{};
  switch (FillMinMaxInfo(info, MonitorAt(centre), RestoredBySystemMenu, first, &restored)) {
    case MinMaxOutcome::SecondaryMonitor:
      // The first placement stays pending, so the centred bounds are still worked out when the
      // form is next measured on the primary monitor.
      return;
    case MinMaxOutcome::NoWorkArea:
      m.Result = 0;
      return;
    case MinMaxOutcome::Primary:
      break;
  }
  if (first) {
    // Set before SetBounds, because a change of size can send WM_GETMINMAXINFO again and that
    // nested call must not place the form a second time.
    PlacementInitialised = true;
    // The restored rectangle of a form not shown yet is its bounds.
    if (!Visible()) SetBounds(restored.left, restored.top, 640, 460);
  }
  m.Result = 0;
}

void TMFrame::PaintFrame() {
  HWND hwnd = Handle();
  HDC dc = GetWindowDC(hwnd);
  if (!dc) return;
  // Window coordinates, with 0, 0 at the outer corner. FrameRect draws one pixel wide, and the
  // rectangle shrinks by one on each side per colour: a 100-pixel width gives 0 to 100, 1 to 99
  // and 2 to 98.
  RECT r{0, 0, Width(), Height()};
  for (COLORREF c : {FrameColor1, FrameColor2, FrameColor3}) {
    HBRUSH brush = CreateSolidBrush(c);
    FrameRect(dc, &r, brush);
    DeleteObject(brush);
    r = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  }
  ReleaseDC(hwnd, dc);
}

void TMFrame::WMNCMouseMove(TMessage& Message) {
  TMultiViewChild* active = GetMainViewContainer() ? CallHook(Hooks().activePane) : nullptr;
  if (active && active->PaneWindow()) PostMessageA(active->PaneWindow(), WM_NCMOUSEMOVE, 0, 0);
}

// lParam says what changed: 0 or 1 the style, 3 the bar width of K-line charts, 5 the zoom of
// intraday charts. Every other value reapplies the skin to the K-line charts. The two levels are
// read once from the configuration and given to all charts of the type.
void TMFrame::OnOptionsChanged(LPARAM lParam) {
  MFrameHooks& h = Hooks();
  if (lParam == 0 || lParam == 1) {
    // The configuration tool rewrote the current scheme: the same redraw as a chosen style.
    ReloadStyle(LastTheme, true);
  } else if (lParam == 3) {
    const int level = ConfigureMgr::GetInstance()->GetInt(5, "Parameter", "ZoomLevel", 16);
    ForEachPaneOf(kViewKLine, [&](TMultiViewChild* p) { CallHook(h.setBarWidthLevel, p, level); });
  } else if (lParam == 5) {
    const int level = ConfigureMgr::GetInstance()->GetInt(5, "Parameter", "TickZoomLevel", 3);
    ForEachPaneOf(kViewIntraday, [&](TMultiViewChild* p) { CallHook(h.setTickZoom, p, level); });
  } else {
    ForEachPaneOf(kViewKLine, [&](TMultiViewChild* p) { CallHook(h.applySkin, p); });
  }
}

void TMFrame::OnLinkClosed(WPARAM wParam, LPARAM lParam) {
  MFrameHooks& h = Hooks();
  if (wParam == 2) {
    // The clients go before the box opens. A message box runs its own message loop, so other
    // messages reach this window while it is up and must find no client.
    CloseAndDestroyClients(true, TradeLogHandle);
    ReconnectTries = -1;
    CallHook(h.setLinkState, 0, "未联机");
    if (lParam) {
      // The record belongs to this handler: its text starts at byte 20, and it is freed only after
      // the box that shows it has closed.
      auto* record = reinterpret_cast<char*>(lParam);
      MessageBoxA(nullptr, record + 20, "提示", 0x40030);
      HeapFreeGuarded(record);
    } else {
      MessageBoxA(nullptr, "由于其他同名用户登录，您已被行情服务器断开。  ", "提示", 0x40030);
    }
  } else if (wParam == 1) {
    // Here the clients are kept; the user decides whether to connect again. Any code other than 1
    // and 2 destroys them without a word.
    CallHook(h.setLinkState, 0, "未联机");
    if (MessageBoxA(nullptr, "网络故障，与服务器的连接已断开。是否重新连接？  ", "错误", 0x40014) == IDYES)
      CallHook(h.connectClick);
  } else {
    CloseAndDestroyClients(false, 0);
  }
}

void TMFrame::OnInfoLine(LPARAM lParam) {
  // The record holds kind, packed time and item id in four bytes each, then the text with its
  // closing zero from byte 12. The numbers are copied out, so the record needs no alignment.
  const auto* record = reinterpret_cast<const uint8_t*>(lParam);
  int32_t kind = 0, itemId = 0;
  uint32_t when = 0;
  std::memcpy(&kind, record, 4);
  std::memcpy(&when, record + 4, 4);
  std::memcpy(&itemId, record + 8, 4);
  const char* text = reinterpret_cast<const char*>(record + 12);
  const size_t length = std::strlen(text);

  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(-12, 0, 0, 0, 400, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "宋体");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32A(dc, text, static_cast<int>(length), &size);
  // A font must not be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);

  auto* node = static_cast<InfoLine*>(HeapAllocGuarded(static_cast<int>(length) + 9));
  // If the allocation fails the line is not kept in the list, but the news panes below still get
  // it.
  if (node) {
    node->next = nullptr;
    node->width = size.cx;
    std::memcpy(node->text, text, length + 1);
    // The walk goes over the links rather than the nodes, so an empty list needs no case of its
    // own and lines stay in order of arrival.
    InfoLine** tail = &InfoLines;
    while (*tail) tail = &(*tail)->next;
    *tail = node;
  }

  // The low 20 bits hold the date and the upper 12 the time, both as decimal digits. A low part of
  // 250314 leaves 314, the 14th of March; an upper part of 930 is 9:30. The year is dropped, as
  // the line does not show it.
  const int dayPart = static_cast<int>(when & 0xFFFFF) % 10000;
  const int timePart = static_cast<int>(when >> 20);
  PackedTime t = MakePackedTime(0, dayPart / 100, dayPart % 100, timePart / 100, timePart % 100);
  t = CReferMgr::Instance()->UtcToRefTime(t);
  char line[512];
  std::snprintf(line, sizeof line, "  %2d/%02d %2d:%02d %s", PackedMonth(t), PackedDay(t),
                PackedHour(t), PackedMinute(t), text);
  ForEachPaneOf(kViewNews, [&](TMultiViewChild* p) {
    const int filter = CallHook(Hooks().newsTypeFilter, p);
    // Filter 0 takes every line. Otherwise the lowest bit of the kind is ignored: kinds 6 and 7
    // both pass filter 3.
    if (filter == 0 || filter == (kind >> 1)) CallHook(Hooks().newsInsertLine, p, line, itemId);
  });
}

void TMFrame::OnBlockDeleted(int id) {
  MFrameHooks& h = Hooks();
  if (CallHook(h.quoteStripVisible) && QuoteStripBlockId == id) {
    // Cleared before the hooks run, so that layout and subscription already find the strip without
    // a block.
    QuoteStripBlockId = -1;
    QuoteStripBlock = nullptr;
    CallHook(h.layoutQuoteStrip, 1);
    CallHook(h.updateQuoteSubscription, true);
    if (DrawGrid1->HandleAllocated()) InvalidateRect(DrawGrid1->Handle(), nullptr, TRUE);
  }
  ForEachPaneOf(kViewQuoteBoard, [&](TMultiViewChild* p) { CallHook(h.blockDeleted, p, id); });
}

// A case that returns has dealt with the message completely; one that breaks, and any message not
// listed, goes on to Dispatch.
void TMFrame::WndProc(TMessage& m) {
  MFrameHooks& h = Hooks();
  const WPARAM w = m.WParam;
  const LPARAM l = m.LParam;
  switch (m.Msg) {
    case WM_GETMINMAXINFO:
      GetMinMaxInfo(m);
      return;
    case WM_NCHITTEST: {
      // A maximised form offers no sizing borders.
      if (WindowState() == wsMaximized) break;
      // The words are taken as signed, since a monitor left of or above the primary one has
      // negative coordinates: 0xFFFF is -1, not 65535.
      POINT p{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))};
      ::ScreenToClient(Handle(), &p);
      if (int code = FrameHitTest(p.x, p.y, Width(), Height())) {
        m.Result = code;
        return;
      }
      break;
    }
    case WM_NCCALCSIZE: {
      // A two-pixel border of our own: the sizing grid and the maximised position -2, -2 both
      // count on it, and it is where the frames paint.
      RECT* r = w ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(l)->rgrc[0] : reinterpret_cast<RECT*>(l);
      // The maximum keeps a tiny window from turning inside out: left 10 and right 12 give 12 and
      // 12, an empty client area. The new rectangle is complete before it is assigned, so each
      // side is worked out from the old values.
      if (r) *r = RECT{r->left + kFrameMargin, r->top + kFrameMargin,
                       std::max(r->left + kFrameMargin, r->right - kFrameMargin),
                       std::max(r->top + kFrameMargin, r->bottom - kFrameMargin)};
      m.Result = 0;
      return;
    }
    case WM_NCPAINT:
      PaintFrame();
      m.Result = 0;
      return;
    case UM_DATA_NOTIFY:
      CallHook(h.dataNotify, w, l);
      return;
    case UM_INDEX_CHANGED:
    case UM_INDEX_PARAM_CHANGED:
      ForEachPaneOf(kViewKLine, [&](TMultiViewChild* p) { SendMessageA(p->PaneWindow(), m.Msg, w, l); });
      return;
    case UM_OPTIONS_CHANGED:
      OnOptionsChanged(l);
      return;
    case UM_OPEN_TRADE_PANEL:
      if (g_TradeApi.TradeInitialize) CallHook(h.toolButton17Click);
      return;
    case UM_REQUEST_MESSAGES:
      if (TNormalClnt* client = GetNormalClnt()) {
        client->RequestSysMessage();
        client->RequestRtMessages(true);
      }
      return;
    case UM_LINK_CLOSED:
      OnLinkClosed(w, l);
      return;
    case UM_ALARM_POPUP:
      CallHook(h.alarmPopup);
      PlaceLoginBoxes(true);
      return;
    case UM_MENUBAR_BUTTON:
      if (w == 0) CallHook(h.n64Click);
      else if (w == 1) CallHook(h.toolButton17Click);
      return;
    case UM_SERVER_MESSAGE:
      if (GetNormalClnt())
        MessageBoxA(nullptr, CallHook(h.serverMessageText).c_str(), "提示", 0x40040);
      return;
    case UM_INFO_LINE:
      if (l) OnInfoLine(l);
      return;
    case UM_FOLLOW_INSTRUMENT: {
      auto* sender = reinterpret_cast<TMultiViewChild*>(l);
      // Following needs the flag at both ends: a sender without it moves nobody, and only other
      // charts that carry it are moved.
      if (!sender || !CallHook(h.followFlag, sender)) return;
      ForEachPane([&](TMultiViewChild* p) {
        if (p != sender && (p->ViewType == kViewIntraday || p->ViewType == kViewKLine) &&
            CallHook(h.followFlag, p))
          CallHook(h.followInstrument, p, sender);
      });
      return;
    }
    case UM_OVERLAY_ERROR:
      MessageBoxA(nullptr, "叠加品种后时间轴大于1天，无法完成叠加。", "错误", 0x40010);
      return;
    case UM_TRADE_UPDATE:
      CallHook(h.tradeUpdate, w, l);
      return;
    case UM_TRADE_RESULT:
      // No automatic order may fire over a trade link that is gone or a session that ended,
      // whatever the trading panel makes of the result.
      if ((LOWORD(w) == kTradeResultLinkState && static_cast<int>(l) < 0) ||
          (LOWORD(w) == kTradeResultMarketEvent && l == 0))
        autoOrdersArmed = 0;
      CallHook(h.tradeEvent, w, l);
      return;
    case UM_FOCUS_LEFT:
      CallHook(h.focusLeft, l, GetFocus());
      return;
    case UM_MARKET_EVENT:
      CallHook(h.marketEvent, w, l);
      return;
    case UM_CLIENT_CALLBACK:
      CallHook(h.clientCallback, w, l);
      return;
    case UM_RESUBSCRIBE:
      // The sense is reversed: wParam 0 passes true to the hook, anything else false.
      CallHook(h.updateQuoteSubscription, w == 0);
      return;
    case UM_BLOCK_DELETED:
      OnBlockDeleted(LOWORD(w));
      return;
    case UM_CHART_RELAYOUT: {
      TMultiViewChild* active = GetMainViewContainer() ? CallHook(h.activePane) : nullptr;
      if (active && (active->ViewType == kViewKLine || active->ViewType == kViewIntraday))
        CallHook(h.afterCreate, active);
      return;
    }
    case UM_VIEW_PROPERTY_CHANGED:
      ForEachPane([&](TMultiViewChild* p) {
        if (p->ViewType == kViewKLine || p->ViewType == kViewIntraday ||
            p->ViewType == kViewQuoteBoard || p->ViewType == kViewOptionBoard)
          CallHook(h.applyViewAttr, p);
      });
      return;
    case UM_RELOGIN_DONE:
      Timer3->SetEnabled(false);
      StopReconnectAttempt();  // its work is done: the thread has handed its clients over
      // The counterpart of RemoveRequestClientHooks, which ran when the old client was destroyed:
      // the market tables can request through the new client before onReconnected runs.
      if (TNormalClnt* client = GetNormalClnt()) InstallRequestClientHooks(client);
      CallHook(h.onReconnected);
      return;
  }
  // The flag is set only after the restore has been dispatched, so size queries during that first
  // restore still use the 640 by 460 minimum and later ones 250 by 275.
  Dispatch(m);
  if (!RestoredBySystemMenu && m.Msg == WM_SYSCOMMAND && m.WParam == SC_RESTORE)
    RestoredBySystemMenu = true;
}
