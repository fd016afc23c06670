// The account report's tables: what the statement parsers collect from each day's settlement
// statement, and the close statistics and mark-to-market summary derived from them when the
// report is made. Process-wide, GUI thread only.
#pragma once

#include <cstddef>
#include <string_view>

#include "client/foundation/earray.h"

// Text fields hold at most their size less one byte; a longer text is cut, never at the middle
// of a double-byte character.
void SetReportText(char* field, size_t size, std::string_view text);
template <size_t N>
void SetReportText(char (&field)[N], std::string_view text) {
  SetReportText(field, N, text);
}

struct TongJiRiQi {
  char Date[12];
};

struct PriceBegin {
  char Date[16];
  double Value;
};
using PriceEnd = PriceBegin;

struct ChengJiaoJiLu {
  char Date[12];
  char TradeDate[12];
  char Column2[8];
  char Product[32];
  char Side[4];
  char ExtraFlag[4];
  char TradeNo[32];
  double Price;
  double ClosePL;
  int32_t Volume;
  double Amount;
  char OffsetFlag[8];
  double TailValue;
};

struct PingCangMingXi {
  char Date[12];
  char TradeNo[32];
  char CloseDate[12];
  char Exchange[8];
  char Product[32];
  char OpenDate[12];
  char Side[4];
  int32_t Lots;
  double OpenPrice;
  double ClosePrice;
  double ClosePL;
  double PrevSettle;
};

struct ChiCangMingXiJsd {
  char Date[12];
  char Exchange[8];
  char Product[32];
  char HedgeFlag[4];
  int32_t BuyLots;
  double BuyAvgPrice;
  int32_t SellLots;
  double SellAvgPrice;
  double SettlePrice;
  double PositionPL;
  double ExtraValue;
  double Margin;
};

struct ChiCangMingXi {
  char Leading[20];
  char Product[44];
  char HedgeFlag[8];
  int32_t BuyLots;
  double BuyAvgPrice;
  int32_t SellLots;
  double SellAvgPrice;
  double Unused1;
  double PositionPL;
  double Unused2;
  double Margin;
};

struct CloseGroup {
  int32_t Count;
  int32_t Lots;
  double PL;
};

struct PingCangTongJi {
  char Product[32];
  CloseGroup All, Long, LongWin, LongLoss, Short, ShortWin, ShortLoss;
};

struct ReportValue {
  double Value;
};

// The fifteen tables.
struct ReportTables {
  EArray<TongJiRiQi> days{128};
  EArray<PriceBegin> priceBegin{128};  // opening equity, then each statement's closing equity
  EArray<PriceEnd> priceEnd{128};      // single
  EArray<ChengJiaoJiLu> trades{128};
  EArray<PingCangMingXi> closes{128};
  EArray<ChiCangMingXiJsd> positions{128};       // the last statement's
  EArray<ChiCangMingXi> nameLayoutPositions{128};  // every customer-name statement's
  EArray<ReportValue> available{128};      // KeYongZiJin, single
  EArray<ReportValue> cashMoves{128};      // ChuRuJin
  EArray<ReportValue> fees{128};           // ShouXuFei
  EArray<ReportValue> closeProfits{128};   // PingCangYingKui
  EArray<ReportValue> margin{128};         // BaoZhengJin, single
  EArray<ReportValue> positionProfit{128}; // ChiCangYingKui, single
  EArray<PingCangTongJi> statistics{128};
  EArray<ReportValue> markToMarket{128};   // DingShiYingKuiHuiZong, single
};
ReportTables& GetReportTables();

// A single table emptied and given its one value.
void SetSingle(EArray<ReportValue>& table, double value);
void SetSingle(EArray<PriceEnd>& table, const char* date, double value);
void AddValue(EArray<ReportValue>& table, double value);
void AddPoint(EArray<PriceBegin>& table, const char* date, double value);
double SumOf(const EArray<ReportValue>& table);

// Every table emptied; a run starts from nothing.
void ClearReportTables();
// Every table but the equity series and the closing equity, emptied after a report was made.
void ClearReportRows();

// Sorts the close records by close date, ignoring case.
void SortCloseRecords();
// The close statistics per product, in order of first appearance. Layouts 1 (customer number)
// and 2 (bill) give the closes' profits with the close records, so the statistics come from
// them; the others carry them on the closing trades, which get the profits of their close
// records by trade number first.
void BuildCloseStatistics(int layoutCode);
// Closing equity + fees - opening equity - cash movements - close profits.
void ComputeMarkToMarketSummary();
