/*
 * Holds the report's single set of tables and works out the close statistics and the
 * mark-to-market figure from the rows in it. All the functions here that need a table set reach it
 * through GetReportTables, so clearing, sorting and summing act on the same rows. Sorting comes
 * before the statistics, because products are listed in the order their closes or trades are met.
 * The summary reads the equity, fee, cash and profit tables and does not depend on the statistics.
 */
#include "client/tradepanel/account_report_tables.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

void SetReportText(char* field, size_t size, std::string_view text) {
  if (size == 0) return;
  size_t n = std::min(text.size(), size - 1);
  // Back to the start of a double-byte character rather than keep half of it.
  size_t i = 0;
  // Walks whole characters from the front, since a trail byte alone cannot be told from a lead
  // byte. With two double-byte characters and a field of 4, n is 3: i reaches 2, the second
  // character would end at 4, and 2 bytes are kept.
  while (i < n) {
    const bool lead = static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size();
    if (lead && i + 2 > n) break;
    i += lead ? 2 : 1;
  }
  n = std::min(i, n);
  std::memcpy(field, text.data(), n);
  // Zeroes the rest of the field, which ends the text and leaves nothing of a longer earlier one.
  std::memset(field + n, 0, size - n);
}

ReportTables& GetReportTables() {
  static ReportTables tables;
  return tables;
}

void SetSingle(EArray<ReportValue>& table, double value) {
  table.Clear();
  table.Add(ReportValue{value});
}

void SetSingle(EArray<PriceEnd>& table, const char* date, double value) {
  table.Clear();
  AddPoint(table, date, value);
}

void AddValue(EArray<ReportValue>& table, double value) { table.Add(ReportValue{value}); }

void AddPoint(EArray<PriceBegin>& table, const char* date, double value) {
  PriceBegin p{};
  SetReportText(p.Date, date ? date : "");
  p.Value = value;
  table.Add(p);
}

double SumOf(const EArray<ReportValue>& table) {
  double sum = 0;
  for (int i = 0; i < table.GetCount(); ++i) sum += table.GetData()[i].Value;
  return sum;
}

void ClearReportRows() {
  ReportTables& t = GetReportTables();
  t.days.Clear();
  t.trades.Clear();
  t.closes.Clear();
  t.positions.Clear();
  t.nameLayoutPositions.Clear();
  t.available.Clear();
  t.cashMoves.Clear();
  t.fees.Clear();
  t.closeProfits.Clear();
  t.margin.Clear();
  t.positionProfit.Clear();
  t.statistics.Clear();
  t.markToMarket.Clear();
}

void ClearReportTables() {
  ClearReportRows();
  GetReportTables().priceBegin.Clear();
  GetReportTables().priceEnd.Clear();
}

void SortCloseRecords() {
  EArray<PingCangMingXi>& closes = GetReportTables().closes;
  PingCangMingXi* data = closes.GetData();
  // Stable, so closes of one date keep the order they were read in.
  std::stable_sort(data, data + closes.GetCount(), [](const PingCangMingXi& a, const PingCangMingXi& b) {
    return strcasecmp(a.CloseDate, b.CloseDate) < 0;
  });
}

namespace {

void Count(CloseGroup& g, int lots, double pl) {
  ++g.Count;
  g.Lots += lots;
  g.PL += pl;
}

// Adds one close to its product's row. A new row is counted in a local first and added at the end,
// already filled.
void AddItem(const char* key, int lots, double pl, bool closesLong) {
  EArray<PingCangTongJi>& stats = GetReportTables().statistics;
  PingCangTongJi* found = nullptr;
  for (int i = 0; i < stats.GetCount() && !found; ++i)
    if (std::strcmp(stats.GetData()[i].Product, key) == 0) found = &stats.GetData()[i];
  PingCangTongJi fresh{};
  PingCangTongJi& s = found ? *found : fresh;
  if (!found) SetReportText(s.Product, key);
  Count(s.All, lots, pl);
  // A close at exactly 0 counts as a win.
  const bool win = pl >= 0;
  if (closesLong) {
    Count(s.Long, lots, pl);
    Count(win ? s.LongWin : s.LongLoss, lots, pl);
  } else {
    Count(s.Short, lots, pl);
    Count(win ? s.ShortWin : s.ShortLoss, lots, pl);
  }
  if (!found) stats.Add(fresh);
}

bool Has(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

}  // namespace

// Adds to the rows already in the statistics table, so a second call without clearing would count
// the closes twice.
void BuildCloseStatistics(int layoutCode) {
  ReportTables& t = GetReportTables();
  if (layoutCode == 1 || layoutCode == 2) {
    for (int i = 0; i < t.closes.GetCount(); ++i) {
      const PingCangMingXi& c = t.closes.GetData()[i];
      AddItem(c.Product, c.Lots, c.ClosePL, Has(c.Side, "卖"));
    }
    return;
  }
  ChengJiaoJiLu* trades = t.trades.GetData();
  for (int i = 0; i < t.trades.GetCount(); ++i) {
    ChengJiaoJiLu& trade = trades[i];
    if (Has(trade.OffsetFlag, "开")) continue;
    // A trade that carries its own profit, or has no number to find its closes by, ends the
    // pass: the statement gave the profits on the trades.
    if (trade.TradeNo[0] == 0 || trade.ClosePL >= 0.01 || trade.ClosePL <= -0.01) break;
    for (int j = 0; j < t.closes.GetCount(); ++j)
      if (std::strcmp(t.closes.GetData()[j].TradeNo, trade.TradeNo) == 0) trade.ClosePL += t.closes.GetData()[j].ClosePL;
  }
  for (int i = 0; i < t.trades.GetCount(); ++i) {
    const ChengJiaoJiLu& trade = trades[i];
    if (Has(trade.OffsetFlag, "开")) continue;
    AddItem(trade.Product, trade.Volume, trade.ClosePL, Has(trade.Side, "卖"));
  }
}

void ComputeMarkToMarketSummary() {
  ReportTables& t = GetReportTables();
  const double e1 = t.priceEnd.IsEmpty() ? 0 : t.priceEnd.GetData()[0].Value;
  const double e0 = t.priceBegin.IsEmpty() ? 0 : t.priceBegin.GetData()[0].Value;
  // For example closing 1050, fees 10, opening 1000, cash moved 20 and close profits 15 give 25.
  SetSingle(t.markToMarket, e1 + SumOf(t.fees) - e0 - SumOf(t.cashMoves) - SumOf(t.closeProfits));
}
