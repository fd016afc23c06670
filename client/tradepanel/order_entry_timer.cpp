#include "client/tradepanel/order_entry_timer.h"

#include <cstring>

#include "client/trade/condition_orders.h"
#include "client/trade/order_tasks.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/tradepanel/order_panel.h"
#include "client/tradepanel/panel_state.h"
#include "client/tradepanel/trade_queries.h"

int PositionRequeryTick = 0;
bool OrderEntryFundsDue = false;

void NoteOrderEntryFundsChanged() { OrderEntryFundsDue = true; }

namespace {
bool g_openableAgain = false;
}  // namespace

void AskOpenableAgain() { g_openableAgain = true; }

void RefreshOrderEntryFunds() {
  if (!IsLoggedInPage(GetTradePanelState().page)) return;
  if (g_openableAgain && OrderEntryMode == 0) {
    g_openableAgain = false;
    return QueryMaxOrderVolume(false, '0');
  }
  if (!OrderEntryFundsDue) return;
  // The library takes one request at a time: the fill's positions are asked for first.
  const auto& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i)
    if (positions.GetData()[i].fillTouched) return;
  OrderEntryFundsDue = false;
  if (OrderEntryMode == 3) return;
  if (OrderEntryMode == 0) {
    TStdOrderPanel* p = GetStdOrderPanel();
    if (!p) return;
    const std::string line = p->Label1005->Caption().c_str();
    // The openable volumes are asked for again; their answers end with the funds.
    if (line.rfind("可买开:", 0) == 0) return QueryMaxOrderVolume(false, '0');
    // A line of closeable volumes or a warning is not the funds' to overwrite.
    if (line.rfind("资金: ", 0) != 0) return;
  }
  if (!g_TradeApi.QueryTradingAccount) return;
  char date[16] = {};
  if (g_TradeApi.GetTradeDate) g_TradeApi.GetTradeDate(date);
  g_TradeApi.QueryTradingAccount(date, 0);
}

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
  // Before the re-query, so that the two requests never meet in one tick.
  RefreshOrderEntryFunds();
  RequeryDuePositions();
  CheckTimedConditionOrders();
}
