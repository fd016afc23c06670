#include "client/tradepanel/order_entry_timer.h"

#include <cstring>

#include "client/trade/condition_orders.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/panel_state.h"

int PositionRequeryTick = 0;

void RequeryDuePositions() {
  if (!IsLoggedInPage(GetTradePanelState().page)) return;
  if (++PositionRequeryTick < 3) return;
  PositionRequeryTick = 0;
  auto& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) {
    InvestorPosition_Lite& p = positions.GetData()[i];
    if (!p.pricesStale && !p.fillTouched) continue;
    char code[sizeof p.code + 1] = {};
    std::memcpy(code, p.code, sizeof p.code);
    // The stale prices are cleared by the answer; the volume mark by the asking.
    if (g_TradeApi.QuerySinglePosition) g_TradeApi.QuerySinglePosition(code, p.direction, p.hedgeFlag, 1);
    p.fillTouched = 0;
  }
}

void OnTradeTimer() {
  GetOrderTaskRunner().CheckOrderTaskTimeouts();
  RequeryDuePositions();
  CheckTimedConditionOrders();
}
