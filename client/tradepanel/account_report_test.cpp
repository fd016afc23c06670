// The account report's statements: golden statements of each layout read into the tables
// (compared as table dumps), the statistics and summary derived from them, and the parsers'
// edge cases.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/tradepanel/account_report_parse.h"
#include "client/tradepanel/account_report_tables.h"
#include "platform/win32/text.h"

namespace {

std::string Data(const char* name) { return std::string(KORLAN_TESTDATA_DIR) + "/statements/" + name; }

std::string Num(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// Every table, one line per row, in UTF-8.
std::string Dump(const ReportAccount& a) {
  const ReportTables& t = GetReportTables();
  std::ostringstream o;
  o << "account " << a.AccountId << " " << a.CustomerName << "\n";
  for (int i = 0; i < t.days.GetCount(); ++i) o << "day " << t.days.GetData()[i].Date << "\n";
  for (int i = 0; i < t.priceBegin.GetCount(); ++i)
    o << "equity [" << t.priceBegin.GetData()[i].Date << "] " << Num(t.priceBegin.GetData()[i].Value) << "\n";
  for (int i = 0; i < t.priceEnd.GetCount(); ++i)
    o << "closing [" << t.priceEnd.GetData()[i].Date << "] " << Num(t.priceEnd.GetData()[i].Value) << "\n";
  for (int i = 0; i < t.trades.GetCount(); ++i) {
    const ChengJiaoJiLu& r = t.trades.GetData()[i];
    o << "trade " << r.Date << "|" << r.TradeDate << "|" << r.Column2 << "|" << r.Product << "|" << r.Side << "|"
      << r.ExtraFlag << "|" << r.TradeNo << "|" << Num(r.Price) << "|" << Num(r.ClosePL) << "|" << r.Volume << "|"
      << Num(r.Amount) << "|" << r.OffsetFlag << "|" << Num(r.TailValue) << "\n";
  }
  for (int i = 0; i < t.closes.GetCount(); ++i) {
    const PingCangMingXi& r = t.closes.GetData()[i];
    o << "close " << r.Date << "|" << r.TradeNo << "|" << r.CloseDate << "|" << r.Exchange << "|" << r.Product << "|"
      << r.OpenDate << "|" << r.Side << "|" << r.Lots << "|" << Num(r.OpenPrice) << "|" << Num(r.ClosePrice) << "|"
      << Num(r.ClosePL) << "|" << Num(r.PrevSettle) << "\n";
  }
  for (int i = 0; i < t.positions.GetCount(); ++i) {
    const ChiCangMingXiJsd& r = t.positions.GetData()[i];
    o << "position " << r.Date << "|" << r.Exchange << "|" << r.Product << "|" << r.HedgeFlag << "|" << r.BuyLots << "|"
      << Num(r.BuyAvgPrice) << "|" << r.SellLots << "|" << Num(r.SellAvgPrice) << "|" << Num(r.SettlePrice) << "|"
      << Num(r.PositionPL) << "|" << Num(r.ExtraValue) << "|" << Num(r.Margin) << "\n";
  }
  for (int i = 0; i < t.nameLayoutPositions.GetCount(); ++i) {
    const ChiCangMingXi& r = t.nameLayoutPositions.GetData()[i];
    o << "summary " << r.Product << "|" << r.HedgeFlag << "|" << r.BuyLots << "|" << Num(r.BuyAvgPrice) << "|"
      << r.SellLots << "|" << Num(r.SellAvgPrice) << "|" << Num(r.PositionPL) << "|" << Num(r.Margin) << "\n";
  }
  auto values = [&o](const char* name, const EArray<ReportValue>& table) {
    o << name;
    for (int i = 0; i < table.GetCount(); ++i) o << " " << Num(table.GetData()[i].Value);
    o << "\n";
  };
  values("available", t.available);
  values("cash", t.cashMoves);
  values("fees", t.fees);
  values("close-profit", t.closeProfits);
  values("margin", t.margin);
  values("position-profit", t.positionProfit);
  for (int i = 0; i < t.statistics.GetCount(); ++i) {
    const PingCangTongJi& s = t.statistics.GetData()[i];
    o << "statistics " << s.Product;
    for (const CloseGroup* g : {&s.All, &s.Long, &s.LongWin, &s.LongLoss, &s.Short, &s.ShortWin, &s.ShortLoss})
      o << " " << g->Count << "/" << g->Lots << "/" << Num(g->PL);
    o << "\n";
  }
  values("mark-to-market", t.markToMarket);
  return kwin::GbkToUtf8(o.str());
}

// The dump against its golden file; KORLAN_APPROVE=1 writes it instead.
void ExpectGolden(const std::string& dump, const char* name) {
  const std::string path = std::string(KORLAN_TESTDATA_DIR) + "/statements/" + name;
  const char* approve = std::getenv("KORLAN_APPROVE");
  if (approve && std::string(approve) == "1") {
    std::ofstream(path, std::ios::binary) << dump;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(dump, golden.str()) << name;
}

class AccountReportTest : public ::testing::Test {
 protected:
  void SetUp() override { ClearReportTables(); }
  void TearDown() override { ClearReportTables(); }
  // A run's end: sorted closes, statistics and the summary.
  void Finish(int layout) {
    SortCloseRecords();
    BuildCloseStatistics(layout);
    ComputeMarkToMarketSummary();
  }
  ReportAccount account;
};

// Each layout's golden statement read and summed, as a dump of every table.
TEST_F(AccountReportTest, GoldenStatementsOfEachLayoutFillTheTables) {
  struct Case {
    int layout;
    std::vector<const char*> statements;
    const char* dump;
  };
  const Case cases[] = {
      // A bill day, then a floating bill that the bill parser hands over.
      {2, {"bill_20261214.txt", "futures_bill_20261215.txt"}, "bill.dump"},
      {1, {"customer_no_20261216.txt"}, "customer_no.dump"},
      // The same day twice: the second statement adds nothing after its date line.
      {0, {"customer_name_20261216.txt", "customer_name_20261216.txt"}, "customer_name.dump"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dump);
    ClearReportTables();
    account = ReportAccount();
    for (const char* s : c.statements) ParseStatement(c.layout, Data(s).c_str(), account);
    Finish(c.layout);
    ExpectGolden(Dump(account), c.dump);
  }
}

TEST(StatementText, BlanksBecomeOneSeparatorOrGo) {
  EXPECT_EQ(BlanksToSeparator('|', "a  b\t c"), "a|b|c");
  EXPECT_EQ(RemoveBlanks(" 出 入 金 : 5 "), "出入金:5");
  // Text fields keep their size less one, never half a character.
  char field[4];
  SetReportText(field, "买入");
  EXPECT_STREQ(field, "买");
  SetReportText(field, "abcdef");
  EXPECT_STREQ(field, "abc");
}

}  // namespace
