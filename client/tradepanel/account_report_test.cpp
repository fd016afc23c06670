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

#include <unistd.h>

#include "client/tradepanel/account_report_cache.h"
#include "client/tradepanel/account_report_html.h"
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


// The page of the bill days: every section, and statement texts escaped.
TEST_F(AccountReportTest, TheReportPageOfTheBillDays) {
  ParseStatement(2, Data("bill_20261214.txt").c_str(), account);
  ParseStatement(2, Data("futures_bill_20261215.txt").c_str(), account);
  Finish(2);
  SetReportText(account.CustomerName, "<b>张&三</b>");
  const std::string page = WriteReportPage(account, "20261214", "20261215", 2, "Report_05.bmp");
  EXPECT_EQ(page.find("<b>"), std::string::npos);
  EXPECT_NE(page.find("&lt;b&gt;张&amp;三&lt;/b&gt;"), std::string::npos);
  ExpectGolden(kwin::GbkToUtf8(page), "bill_report.html");
}

// Sections without rows are left out; the summary shows 0 for empty tables.
TEST_F(AccountReportTest, APageWithoutRowsHasOnlyTheSummary) {
  const std::string page = WriteReportPage(account, "20261214", "20261215", 2, "Report_05.bmp");
  for (const char* section : {"交易统计", "期末持仓", "转让记录"})
    EXPECT_EQ(page.find(std::string("nav\">") + section), std::string::npos) << section;
  EXPECT_NE(page.find("<td bgcolor=\"#FFFFFF\" width=\"39%\">0</td>"), std::string::npos);
  EXPECT_NE(page.find("报告说明"), std::string::npos);
}

// Money and prices keep their decimals in fixed notation, from a million upwards too.
TEST_F(AccountReportTest, MoneyAndPricesPrintInFixedNotationWithTheirDecimals) {
  ChiCangMingXi r{};
  std::snprintf(r.Product, sizeof r.Product, "au2606");
  r.BuyLots = 2;
  r.BuyAvgPrice = 1234567.125;
  r.SellLots = 1;
  r.SellAvgPrice = 7439.5;
  r.PositionPL = 78123.45;
  r.Margin = 12345678.9;
  GetReportTables().nameLayoutPositions.Add(r);
  const std::string page = WriteReportPage(account, "20261214", "20261215", 0, "Report_05.bmp");
  for (const char* text : {">1234567.125<", ">7439.5<", ">78123.45<", ">12345678.90<"})
    EXPECT_NE(page.find(text), std::string::npos) << text;
  for (const char* text : {"78123.4<", "e+0"}) EXPECT_EQ(page.find(text), std::string::npos) << text;
}

TEST(ReportPage, EscapingKeepsDoubleByteCharactersWhole) {
  EXPECT_EQ(HtmlEscape("a<&>\"'"), "a&lt;&amp;&gt;&quot;&#39;");
  // A trail byte that reads as '<' belongs to its character.
  EXPECT_EQ(HtmlEscape("\xB7\x3C"), "\xB7\x3C");
}

// Lines longer than the buffer are cut, not read again as a row; a statement that ends inside a
// section does not make the next statement start there.
TEST_F(AccountReportTest, LongLinesAndSectionsLeftOpenStayInTheirStatement) {
  char folder[] = "/tmp/korlan_report_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string open = std::string(folder) + "/open.txt", next = std::string(folder) + "/next.txt";
  std::ofstream(open, std::ios::binary) << "成交记录\r\n20261214 SHFE cu2602 T1 买 1 1 开仓 1 "
                                        << std::string(300, 'x') << " 20261214 SHFE ag2606 T2 卖 2 2 平仓 2\r\n";
  std::ofstream(next, std::ios::binary) << "20261215 SHFE zn2602 T3 买 3 3 开仓 3\r\n";
  ParseStatement(2, open.c_str(), account);
  ParseStatement(2, next.c_str(), account);
  ASSERT_EQ(GetReportTables().trades.GetCount(), 1);
  EXPECT_STREQ(GetReportTables().trades.GetData()[0].Product, "cu2602");
  EXPECT_EQ(GetReportTables().trades.GetData()[0].TailValue, 1);
  unlink(open.c_str());
  unlink(next.c_str());
  rmdir(folder);
}

// Customer lines and date lines of the customer layouts that stop short: a name label without
// its colon gives no name (the number is still read), a date line without a date gives an empty
// date, and nothing is read past the line's end.
TEST_F(AccountReportTest, CustomerLayoutLinesThatStopShort) {
  char folder[] = "/tmp/korlan_report_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string file = std::string(folder) + "/statement.txt";
  struct Case {
    int layout;
    const char* text;
    const char* account;
    const char* name;
  };
  const Case cases[] = {
      {1, "客户号:1001  客户名称 张三\r\n日  期\r\n", "1001", ""},
      {1, "客户号:1001  客户名称:张三\r\n日  期:\r\n", "1001", "张三"},
      {0, "客户号：1003  客户名称王五\r\n日期\r\n", "1003", ""},
      {0, "客户号：1003  客户名称：王五\r\n日期：\r\n", "1003", "王五"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ClearReportTables();
    account = ReportAccount();
    std::ofstream(file, std::ios::binary) << c.text;
    ParseStatement(c.layout, file.c_str(), account);
    EXPECT_STREQ(account.AccountId, c.account);
    EXPECT_STREQ(account.CustomerName, c.name);
    ASSERT_EQ(GetReportTables().days.GetCount(), 1);
    EXPECT_STREQ(GetReportTables().days.GetData()[0].Date, "");
  }
  unlink(file.c_str());
  rmdir(folder);
}

// The cache: a statement packed and expanded byte for byte; an empty one as an empty file; a file
// cut short or damaged is removed and reported as broken, so the day is asked for again.
TEST(StatementCache, RoundTripAndBrokenFiles) {
  char folder[] = "/tmp/korlan_settle_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string dir(folder), statement = dir + "/temp", cache = dir + "/20261214", back = dir + "/back";
  std::ifstream in(Data("bill_20261214.txt"), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto write = [](const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
  auto read = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream b;
    b << f.rdbuf();
    return b.str();
  };
  for (const std::string& body : {text.str(), std::string()}) {
    write(statement, body);
    ASSERT_TRUE(PackStatementFile(statement.c_str(), cache.c_str()));
    if (body.empty()) EXPECT_EQ(read(cache), "");
    else EXPECT_EQ(read(cache).substr(0, 4), std::string("\x99\x05\x00\x00", 4));
    EXPECT_EQ(UnpackStatementFile(cache.c_str(), back.c_str()), CachedStatement::kRead);
    EXPECT_EQ(read(back), body);
  }
  write(statement, text.str());
  ASSERT_TRUE(PackStatementFile(statement.c_str(), cache.c_str()));
  const std::string whole = read(cache);
  const std::string broken[] = {whole.substr(0, whole.size() / 2), whole.substr(0, 3),
                                whole.substr(0, 4) + std::string(whole.size() - 4, 'z')};
  for (const std::string& b : broken) {
    write(cache, b);
    EXPECT_EQ(UnpackStatementFile(cache.c_str(), back.c_str()), CachedStatement::kBroken);
    EXPECT_EQ(access(cache.c_str(), F_OK), -1);  // gone: the day is fetched again
  }
  EXPECT_EQ(UnpackStatementFile(cache.c_str(), back.c_str()), CachedStatement::kMissing);
  EXPECT_FALSE(PackStatementFile((dir + "/none").c_str(), cache.c_str()));
  EXPECT_EQ(access(cache.c_str(), F_OK), -1);
  unlink(statement.c_str());
  unlink(back.c_str());
  rmdir(folder);
}

}  // namespace
