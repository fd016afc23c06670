#include "client/tradepanel/contract_table.h"

#include <algorithm>
#include <cstring>

#include "client/market/market_data.h"
#include "client/trade/condition_orders.h"
#include "client/trade/trade_api_slots.h"
#include "client/trade/trade_lists.h"
#include "client/trade/trade_log.h"
#include "client/trade/trading_params.h"

namespace {

ContractBox* g_boxes[2] = {nullptr, nullptr};

bool IsPriorityMarket(int marketIndex) {
  int n = GetMapPriorityCount();
  for (int i = 0; i < n; ++i)
    if (GetMapPriorityMarket(i) == marketIndex) return true;
  return false;
}

void CopyText(char* dest, size_t size, const char* source, size_t sourceSize) {
  size_t n = strnlen(source, std::min(size - 1, sourceSize));
  std::memcpy(dest, source, n);
  std::memset(dest + n, 0, size - n);
}

}  // namespace

std::vector<orvo::TradeApiContract>& ContractRecords() {
  static std::vector<orvo::TradeApiContract> records;
  return records;
}

void SetContractBoxes(ContractBox* quickPanel, ContractBox* quickDealBar) {
  g_boxes[0] = quickPanel;
  g_boxes[1] = quickDealBar;
}

bool CompareContractInstrument(const CContractInfo& a, const CContractInfo& b) {
  STKPTR x = a.stk, y = b.stk;
  if (x.market != y.market) return x.market < y.market;
  if (x.kind != y.kind) return x.kind < y.kind;
  return x.code < y.code;
}

bool ContractRowOf(const orvo::TradeApiContract& r, CContractInfo* row) {
  char code[32];
  CopyText(code, sizeof code, r.code, sizeof r.code);
  const STKPTR stk = ResolveContractStk(code);
  if (!stk.IsValid()) return false;  // not tradable from the panel
  *row = CContractInfo{};
  std::memcpy(row->code, code, sizeof row->code);
  CopyText(row->exchange, sizeof row->exchange, r.exchange, sizeof r.exchange);
  row->volumeMultiple = r.volumeMultiple;
  row->priceTick = r.priceTick;
  row->stk = stk;
  ReadVarietyDefaults(row);
  return true;
}

void InstallContractRows(std::vector<CContractInfo> rows) {
  ContractTable& table = GetContractTable();
  table.Assign(std::move(rows));
  GetTradeLogBook().LogAutoStopSettings();
  std::stable_sort(table.GetData(), table.GetData() + table.GetCount(), CompareContractInstrument);

  for (ContractBox* box : g_boxes) {
    if (box == nullptr) continue;
    box->Clear();
    for (int i = 0; i < table.GetCount(); ++i) box->Add(table[i].code);
  }
  LoadShortContractNames();
  BuildContractNameList();

  // Positions and condition orders that arrived before the build get their instruments now.
  EArray<InvestorPosition_Lite>& positions = GetTradeLists().positions;
  for (int i = 0; i < positions.GetCount(); ++i) {
    STKPTR stk = ResolveContractStk(positions.GetData()[i].code);
    if (stk.IsValid()) positions.GetData()[i].stk = stk;
  }
  EArray<ConditionOrder>& conditions = GetConditionOrders();
  for (int i = 0; i < conditions.GetCount(); ++i) {
    char code[32];
    CopyText(code, sizeof code, conditions.GetData()[i].code, sizeof conditions.GetData()[i].code);
    STKPTR stk = ResolveContractStk(code);
    if (stk.IsValid()) conditions.GetData()[i].stk = stk;
  }
}

void BuildContractTable(int marketIndex) {
  if (GetTradeInvestorId().empty()) return;
  if (!IsPriorityMarket(marketIndex)) return;

  const std::vector<orvo::TradeApiContract>& records = ContractRecords();
  std::vector<CContractInfo> rows;
  rows.reserve(records.size());
  for (const orvo::TradeApiContract& r : records) {
    CContractInfo row;
    if (ContractRowOf(r, &row)) rows.push_back(row);
  }
  InstallContractRows(std::move(rows));
}

void FreeContractTable() {
  GetContractTable().Clear();
  for (ContractBox* box : g_boxes)
    if (box) box->Clear();
}
