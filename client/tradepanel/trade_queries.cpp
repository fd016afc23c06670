#include "client/tradepanel/trade_queries.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "client/controls/xp_list_view.h"
#include "client/foundation/packed_time.h"
#include "client/trade/stop_monitor.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/order_lists.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_dispatch.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/time.h"

uint32_t LastManualQueryTick = 0;

uint32_t QueryTickNow() {
  const uint32_t now = static_cast<uint32_t>(GetTickCount());
  return now == 0 ? 1 : now;
}

bool AcceptQueryAt(uint32_t now, uint32_t* last, int intervalMs) {
  if (*last != 0 && now - *last < static_cast<uint32_t>(intervalMs < 0 ? 0 : intervalMs)) return false;
  *last = now;
  return true;
}

bool AcceptManualQuery() {
  return AcceptQueryAt(QueryTickNow(), &LastManualQueryTick, GetTradePanelState().queryIntervalMs);
}

unsigned QueryIntervalSeconds() {
  const int ms = GetTradePanelState().queryIntervalMs;
  return ms > 0 ? static_cast<unsigned>(ms / 1000) : 0;
}

uint32_t LastVolumeQueryTick = 0;
char LastVolumeQueryCode[32] = {};

bool AcceptVolumeQuery(const char* code) {
  const uint32_t now = QueryTickNow();
  uint32_t last = strncasecmp(code, LastVolumeQueryCode, sizeof LastVolumeQueryCode - 1) == 0 ? LastVolumeQueryTick : 0;
  if (!AcceptQueryAt(now, &last, GetTradePanelState().queryIntervalMs)) return false;
  LastVolumeQueryTick = last;
  std::snprintf(LastVolumeQueryCode, sizeof LastVolumeQueryCode, "%.31s", code);
  return true;
}

void ClearManualQueryTime() { LastManualQueryTick = 0; }

namespace {

void ClearView(TXPListView* view) {
  if (view) view->Items()->Clear();
}

void Warn(const char* text) {
  MessageBoxA(GetTradePanelSurface().MainWindow(), text, "提示", MB_TOPMOST | MB_ICONWARNING);
  GetTradePanelFocus().RefocusOrderEntry();
}

}  // namespace

void XPButton4Click(bool byUser) {
  TradePanelState& st = GetTradePanelState();
  if (byUser) {
    if (!AcceptManualQuery()) {
      char text[512];
      std::snprintf(text, sizeof text,
                    "为减轻对交易服务器的压力，两次查询之间应间隔 %u 秒。\n\n"
                    "刷新当日委托、当日成交和持仓，查询资金、结算单、持仓明细、历史成交、交易统计和出入金等均受此时间间隔限制。\n"
                    "当日委托、当日成交和持仓均为自动刷新，通常您无需手工刷新，更不必频繁刷新。  ",
                    QueryIntervalSeconds());
      Warn(text);
      return;
    }
    // The interval starts again all the same: a user pressing on is slowed down.
    if (st.markers.refreshChain == 1) {
      Warn("前次查询尚未完成，请稍后重试。\n\n建议：当日委托、当日成交和持仓均为自动刷新，通常您无需手工刷新，更不必频繁刷新。  ");
      return;
    }
    st.markers.refreshChain = 1;
    st.markers.tradesIncomplete = 0;
    ClearView(TradeListView());
    GetTradeLists().trades.Clear();
    st.markers.positionsIncomplete = 0;
    ClearView(PositionListView3());
    ReleaseAllStops();
    GetTradeLists().positions.Clear();
  }
  ClearView(OrderListView());
  GetTradePanelSurface().RefreshOrders();
}

void XPButton20Click(bool byUser) {
  if (byUser) return XPButton4Click(true);
  ClearView(TradeListView());
  GetTradePanelSurface().RefreshTrades();
}

void OnPositionRefreshClick(bool byUser) {
  if (byUser) return XPButton4Click(true);
  ClearView(PositionListView3());
  GetTradePanelSurface().RefreshPositions();
}

std::string DateDaysBefore(const char* date, int days) {
  if (!date || std::strlen(date) < 8) return "";
  for (int i = 0; i < 8; ++i)
    if (date[i] < '0' || date[i] > '9') return "";
  const int value = std::atoi(std::string(date, 8).c_str());
  PackedTime t = MakePackedTime(value / 10000, value / 100 % 100, value % 100);
  if (!IsPackedTimeValid(t)) return "";
  for (int i = 0; i < days; ++i) DecPackedTimeDay(t);
  char text[16];
  std::snprintf(text, sizeof text, "%u%02u%02u", static_cast<unsigned>(PackedYear(t)),
                static_cast<unsigned>(PackedMonth(t)), static_cast<unsigned>(PackedDay(t)));
  return text;
}
