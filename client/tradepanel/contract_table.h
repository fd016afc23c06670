// The trading panel's contract table: the tradable contracts of the logged-in account joined to
// the quote instruments they trade, with the account's per-variety order defaults and automatic
// stops. Rebuilt whenever the quote data of a code-mapping market arrive. GUI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "client/trade/trade_records.h"
#include "tradelib/trade_api.h"

// The contract records of the last completed contract query, in arrival order.
std::vector<orvo::TradeApiContract>& ContractRecords();

// A contract box of the panel (the quick layout's, the quick-deal bar's).
class ContractBox {
 public:
  virtual ~ContractBox() = default;
  virtual void Clear() = 0;
  virtual void Add(const char* code) = 0;
};
// The boxes the build refills; null: none shown.
void SetContractBoxes(ContractBox* quickPanel, ContractBox* quickDealBar);

// Instrument order of the table: market index, kind, code index.
bool CompareContractInstrument(const CContractInfo& a, const CContractInfo& b);

// The table record of a contract of the library's list: its quote instrument by the code-mapping
// markets and the account's per-variety defaults; false when it maps to no instrument.
bool ContractRowOf(const orvo::TradeApiContract& record, CContractInfo* row);
// The rows become the table, sorted; then the boxes, short names, name groups and the
// instruments of positions and condition orders follow it.
void InstallContractRows(std::vector<CContractInfo> rows);

// Builds the table from ContractRecords after the quote data of marketIndex arrived; nothing
// without an investor or when the market is not a code-mapping market. Also refills the contract
// boxes, the short contract names and the name groups, and maps the positions and condition
// orders to their instruments again.
void BuildContractTable(int marketIndex);
// Empties the table and the boxes (account load, logout).
void FreeContractTable();
