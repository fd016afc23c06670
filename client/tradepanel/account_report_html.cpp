/*
 * Builds the report page as one XHTML string from the tables that GetReportTables returns, which
 * must be filled before WriteReportPage is called. WriteReportPage hands one ReportPage in turn to
 * the writers of the head, trade statistics, closing positions, close records and notes, and they
 * append to its stream. The head leaves html, body and two div elements open and the notes close
 * them, so those two writers must stay first and last. A middle writer adds nothing when the table
 * it tests is empty. Statement text is escaped where a cell is filled, because ReportPage itself
 * escapes nothing.
 */
#include "client/tradepanel/account_report_html.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "client/tradepanel/account_report.h"
#include "client/tradepanel/account_report_tables.h"

namespace {

// A whole attribute, unlike the plain colour values below: Titles pastes it into the tag, while
// Cell writes bgcolor around the others.
const char* const kTitle = "bgcolor=\"#13658c\"";
const char* const kProduct = "#f7f5be";
const char* const kTotal = "#ecf9ff";
const char* const kShade = "#f5f5f5";
const char* const kPlain = "#FFFFFF";

std::string Money(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.2f", v);
  return b;
}

// A price in fixed notation with the decimals it has (up to four), never in six significant
// digits nor in exponent form.
std::string Price(double v) {
  char b[64];
  std::snprintf(b, sizeof b, "%.4f", v);
  // The four decimals guarantee a point, so only decimal zeros are stripped: 3512.5000 becomes
  // 3512.5, and 3500.0000 becomes "3500.", whose point the next test removes. The zeros of 3500
  // itself stay.
  char* end = b + std::strlen(b);
  while (end > b && end[-1] == '0') --end;
  if (end > b && end[-1] == '.') --end;
  *end = 0;
  // A tiny negative value such as -0.00001 prints as -0.0000 and is stripped to -0; its sign is
  // dropped here.
  return std::strcmp(b, "-0") == 0 ? "0" : b;
}

}  // namespace

// Collects the page in a stream. It stands outside the unnamed namespaces because the TTongJiDlg
// methods take it as a parameter and their class has to name the same type. Content is pasted in
// as given, which lets Strong and Span nest their tags in a cell.
class ReportPage {
 public:
  void Line(const std::string& text) { out_ << text << "\n"; }
  void Cell(const char* background, const std::string& content, const char* width = nullptr) {
    out_ << "<td bgcolor=\"" << background << "\"";
    if (width) out_ << " width=\"" << width << "\"";
    out_ << ">" << content << "</td>\n";
  }
  void Blank(const char* background) { Cell(background, "&nbsp;"); }
  void Blanks(const char* background, int n) {
    for (int i = 0; i < n; ++i) Blank(background);
  }
  void Titles(std::initializer_list<const char*> titles) {
    Line("<tr>");
    for (const char* t : titles) Line(std::string("<td ") + kTitle + "><span class=\"write\">" + t + "</span></td>");
    Line("</tr>");
  }
  // Opens a div that the caller must close after its table, as PositionTable and WriteCloseRecords
  // do.
  void Section(const char* title) {
    Line(std::string("<div class=\"report_contect_nav\">") + title + "</div>");
    Line("<div class=\"report_contect_zi report_tab2\">");
  }
  std::string Text() const { return out_.str(); }

 private:
  std::ostringstream out_;
};

namespace {

// The class names have to match the .red and .green rules of ReportStyleSheet. For a profit the
// callers pass value > 0, so zero comes out green.
std::string Span(bool red, const std::string& content) {
  return std::string("<span class=\"") + (red ? "red" : "green") + "\">" + content + "</span>";
}
std::string Strong(const std::string& content) { return "<strong>" + content + "</strong>"; }

}  // namespace

// Writes the account lines, then the summary beside the chart. On return report_main and
// report_contect are still open. The chart name lands inside a quoted src attribute, so its quotes
// must be escaped too.
void TTongJiDlg::WriteReportHead(ReportPage& p, const ReportAccount& a, const char* start, const char* end, const char* chart) {
  const ReportTables& t = GetReportTables();
  p.Line("<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
         "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">");
  p.Line("<html xmlns=\"http://www.w3.org/1999/xhtml\">");
  p.Line("<head>");
  p.Line("<meta http-equiv=\"Content-Type\" content=\"text/html\" />");
  p.Line("<title>交易及账户报告</title>");
  p.Line("<link href=\"style.css\"rel=\"stylesheet\" type=\"text/css\" />");
  p.Line("</head>");
  p.Line("<body>");
  p.Line("<div class=\"report_main\">");
  p.Line("<div class=\"report_bt\">交易账户报告</div>");
  p.Line("<div class=\"report_contect\">");
  p.Line("<div class=\"report_contect_title\">");
  p.Line("<table width=\"100%\" border=\"0\" align=\"center\" cellpadding=\"0\" cellspacing=\"0\">");
  p.Line("<tr>");
  p.Line("<td width=\"4%\"><br /></td>");
  p.Line("<td width=\"59%%\">账号: " + HtmlEscape(a.AccountId) + "<br /></td>");
  p.Line("<td width=\"37%\">&nbsp;</td>");
  p.Line("</tr>");
  p.Line("<tr>");
  p.Line("<td>&nbsp;</td>");
  p.Line("<td>姓名: " + HtmlEscape(a.CustomerName) + "</td>");
  p.Line("<td>统计区间: " + HtmlEscape(start) + "-" + HtmlEscape(end) + "</td>");
  p.Line("</tr>");
  p.Line("</table>");
  p.Line("</div>");
  p.Line("<div class=\"report_contect_nav\">账户概要</div>");
  p.Line("<div class=\"report_contect_zi report_tab1\">");
  p.Line("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">");
  p.Line("<tr>");
  p.Line("<td width=\"41%\">");
  p.Line("<table width=\"95%\" border=\"0\" cellspacing=\"1\" cellpadding=\"0\" style=\"background:#dcdcdc;\">");
  // One summary line. `has` tells a missing figure from a zero one: the first prints 0, the second
  // 0.00. The width flags say in which of these cases the value cell carries its 39% width.
  struct Row {
    const char* label;
    bool has;
    double value;
    bool widthWhenEmpty, widthWhenSet, grey;
  };
  // Takes element 0, or 0.0 where there is none to read. For priceBegin that is the opening
  // balance, since the parsers put it ahead of the closing points.
  auto first = [](const auto& table) { return table.IsEmpty() ? 0.0 : table.GetData()[0].Value; };
  const Row rows[] = {
      {"最初账户净值", !t.priceBegin.IsEmpty(), first(t.priceBegin), true, true, false},
      {"期末账户净值", !t.priceEnd.IsEmpty(), first(t.priceEnd), false, true, false},
      {"可用资金", !t.available.IsEmpty(), first(t.available), false, true, false},
      {"持仓占用保证金", !t.margin.IsEmpty(), first(t.margin), false, true, false},
      {"盯市盈亏汇总", !t.markToMarket.IsEmpty(), first(t.markToMarket), false, true, false},
      {"转让盈亏", !t.closeProfits.IsEmpty(), SumOf(t.closeProfits), false, false, false},
      {"手续费", !t.fees.IsEmpty(), SumOf(t.fees), false, false, false},
      {"出入金", !t.cashMoves.IsEmpty(), SumOf(t.cashMoves), false, false, false},
      {"持仓浮动盈亏", !t.positionProfit.IsEmpty(), first(t.positionProfit), false, true, true},
  };
  bool firstRow = true;
  for (const Row& r : rows) {
    auto grey = [&r](const std::string& s) { return r.grey ? "<font color=\"#AAAAAA\">" + s + "</font>" : s; };
    p.Line("<tr>");
    p.Cell(kPlain, grey(r.label), firstRow ? "61%" : nullptr);
    const bool width = r.has ? r.widthWhenSet : r.widthWhenEmpty;
    p.Cell(kPlain, grey(r.has ? Money(r.value) : "0"), width ? "39%" : nullptr);
    p.Line("</tr>");
    firstRow = false;
  }
  p.Line("</table>");
  p.Line("</td>");
  p.Line("<td width=\"59%\" align=\"right\" valign=\"middle\"><img src=\"" + HtmlEscape(chart) + "\" /></td>");
  p.Line("</tr>");
  p.Line("</table>");
  p.Line("</div>");
}

namespace {

// Averages are per close and per lot: a PL of 300 over 4 closes and 6 lots gives 75.00 and 50.00.
// A zero count or zero lots prints 0.0 and avoids the division.
void Group(ReportPage& p, const char* bg, const CloseGroup& g) {
  p.Cell(bg, std::to_string(g.Count));
  p.Cell(bg, std::to_string(g.Lots));
  p.Cell(bg, Money(g.PL));
  p.Cell(bg, g.Count ? Money(g.PL / g.Count) : "0.0");
  p.Cell(bg, g.Lots ? Money(g.PL / g.Lots) : "0.0");
}

}  // namespace

// Whether the section appears depends on trades, but its rows come from statistics, which is only
// read here and so must be computed beforehand. A product gets a bold line with its sums, then six
// lines by side and result.
void TTongJiDlg::WriteTradeStatistics(ReportPage& p) {
  const ReportTables& t = GetReportTables();
  if (t.trades.IsEmpty()) return;
  p.Line("<div class=\"report_contect_nav\">交易统计</div>");
  p.Line("<div class=\"report_contect_zi report_tab2\">");
  p.Line("<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" width=\"100%\" id=\"table5\">");
  p.Titles({"品种", "多空", "盈亏", "交易次数", "手数", "净利润", "平均每次利润", "平均每手利润"});
  int count = 0, lots = 0;
  double pl = 0;
  for (int i = 0; i < t.statistics.GetCount(); ++i) {
    const PingCangTongJi& s = t.statistics.GetData()[i];
    p.Line("<tr>");
    p.Cell(kProduct, Strong(HtmlEscape(s.Product)));
    p.Blanks(kProduct, 2);
    p.Cell(kProduct, Strong(std::to_string(s.All.Count)));
    p.Cell(kProduct, Strong(std::to_string(s.All.Lots)));
    p.Cell(kProduct, Strong(Money(s.All.PL)));
    p.Cell(kProduct, Strong(s.All.Count ? Money(s.All.PL / s.All.Count) : "0.0"));
    p.Cell(kProduct, Strong(s.All.Lots ? Money(s.All.PL / s.All.Lots) : "0.0"));
    p.Line("</tr>");
    // side and result are null where the column stays blank. g refers into the current statistics
    // entry, so a Sub must not outlive its pass of the loop.
    struct Sub {
      const char* bg;
      const char* side;
      const char* result;
      bool red;
      const CloseGroup& g;
    };
    const Sub subs[] = {{kShade, "多头", nullptr, true, s.Long},      {kPlain, nullptr, "盈利", true, s.LongWin},
                        {kShade, nullptr, "亏损", false, s.LongLoss}, {kPlain, "空头", nullptr, false, s.Short},
                        {kShade, nullptr, "盈利", true, s.ShortWin},  {kPlain, nullptr, "亏损", false, s.ShortLoss}};
    for (const Sub& sub : subs) {
      p.Line("<tr>");
      p.Blank(sub.bg);
      if (sub.side) p.Cell(sub.bg, Strong(Span(sub.red, sub.side)));
      else p.Blank(sub.bg);
      if (sub.result) p.Cell(sub.bg, Span(sub.red, sub.result));
      else p.Blank(sub.bg);
      Group(p, sub.bg, sub.g);
      p.Line("</tr>");
    }
    count += s.All.Count;
    lots += s.All.Lots;
    pl += s.All.PL;
  }
  p.Line("<tr>");
  p.Cell(kTotal, Strong("总计"));
  p.Blanks(kTotal, 2);
  p.Cell(kTotal, Strong(std::to_string(count)));
  p.Cell(kTotal, Strong(std::to_string(lots)));
  p.Cell(kTotal, Strong(Money(pl)));
  // The averages come from the totals, not from the product averages: 100 over 2 closes and 100
  // over 8 give 200 / 10 = 20.00, while the mean of 50.00 and 12.50 would be 31.25.
  p.Cell(kTotal, Strong(Money(count > 0 ? pl / count : 0)));
  p.Cell(kTotal, Strong(Money(lots > 0 ? pl / lots : 0)));
  p.Line("</tr>");
  p.Line("</table>");
  p.Line("</div>");
}

namespace {

// A position of the customer-name layout: one line, shaded every other row.
void NameLayoutPosition(ReportPage& p, const ChiCangMingXi& r, int i) {
  const char* bg = i % 2 == 0 ? kShade : kPlain;
  p.Line("<tr>");
  p.Cell(bg, HtmlEscape(r.Product));
  // A side without lots gets two blanks, so the cells after it stay under their titles.
  if (r.BuyLots > 0) {
    p.Cell(bg, std::to_string(r.BuyLots));
    p.Cell(bg, Price(r.BuyAvgPrice));
  } else {
    p.Blanks(bg, 2);
  }
  if (r.SellLots > 0) {
    p.Cell(bg, std::to_string(r.SellLots));
    p.Cell(bg, Price(r.SellAvgPrice));
  } else {
    p.Blanks(bg, 2);
  }
  p.Cell(bg, Span(r.PositionPL > 0, Money(r.PositionPL)));
  p.Cell(bg, Money(r.Margin));
  p.Cell(bg, HtmlEscape(r.HedgeFlag));
  p.Line("</tr>");
}

// A position of the other layouts: its line, then its settle price and profit below.
void StatementPosition(ReportPage& p, const ChiCangMingXiJsd& r, int) {
  // Both lines fill ten cells to match the ten titles in WriteClosingPositions. The profit cell is
  // blank in the first line and filled in the second. The unnamed int only fits the function to
  // PositionTable's row pointer.
  p.Line("<tr>");
  p.Cell(kShade, HtmlEscape(r.Exchange));
  p.Cell(kShade, HtmlEscape(r.Product));
  if (r.BuyLots > 0) p.Cell(kShade, std::to_string(r.BuyLots));
  else p.Blank(kShade);
  if (r.SellLots > 0) p.Cell(kShade, std::to_string(r.SellLots));
  else p.Blank(kShade);
  p.Cell(kShade, HtmlEscape(r.Date));
  if (r.BuyLots > 0) p.Cell(kShade, Price(r.BuyAvgPrice));
  else p.Blank(kShade);
  if (r.SellLots > 0) p.Cell(kShade, Price(r.SellAvgPrice));
  else p.Blank(kShade);
  p.Blank(kShade);
  p.Cell(kShade, Money(r.Margin));
  p.Cell(kShade, HtmlEscape(r.HedgeFlag));
  p.Line("</tr>");
  p.Line("<tr>");
  p.Blanks(kPlain, 4);
  p.Cell(kPlain, "期末结算价");
  if (r.BuyLots > 0) p.Cell(kPlain, Price(r.SettlePrice));
  else p.Blank(kPlain);
  if (r.SellLots > 0) p.Cell(kPlain, Price(r.SettlePrice));
  else p.Blank(kPlain);
  p.Cell(kPlain, Span(r.PositionPL > 0, Money(r.PositionPL)));
  p.Blanks(kPlain, 2);
  p.Line("</tr>");
}

// The 期末持仓 table: its titles, every position's lines, then the 合计 line with the summed
// profit and margin after `blanks` empty cells.
template <class Position>
void PositionTable(ReportPage& p, const EArray<Position>& rows, std::initializer_list<const char*> titles, int blanks,
                   void (*row)(ReportPage&, const Position&, int)) {
  // An empty table leaves out the whole section, title included. For the 合计 line to reach full
  // width, `blanks` must be the number of titles less four: 8 titles take 4, 10 take 6.
  if (rows.IsEmpty()) return;
  p.Section("期末持仓");
  p.Line("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">");
  p.Titles(titles);
  double pl = 0, margin = 0;
  for (int i = 0; i < rows.GetCount(); ++i) {
    const Position& r = rows.GetData()[i];
    row(p, r, i);
    pl += r.PositionPL;
    margin += r.Margin;
  }
  p.Line("<tr>");
  p.Cell(kTotal, Strong("合计"));
  p.Blanks(kTotal, blanks);
  p.Cell(kTotal, Money(pl));
  p.Cell(kTotal, Money(margin));
  p.Blank(kTotal);
  p.Line("</tr>");
  p.Line("</table>");
  p.Line("</div>");
}

}  // namespace

// The code must be the one the statements were parsed with: NamePositionRow fills
// nameLayoutPositions for code 0, while the other layouts fill positions.
void TTongJiDlg::WriteClosingPositions(ReportPage& p, int layoutCode) {
  const ReportTables& t = GetReportTables();
  if (layoutCode == 0)
    PositionTable(p, t.nameLayoutPositions, {"商品", "买持", "买均价", "卖持", "卖均价", "持仓盈亏", "占用保证金", "投保"},
                  4, NameLayoutPosition);
  else
    PositionTable(p, t.positions,
                  {"交易所", "商品", "买持", "卖持", "日期", "买均价", "卖均价", "持仓盈亏", "占用保证金", "投保"}, 6,
                  StatementPosition);
}

// A close takes two lines of eight cells, the opening deal above the closing deal. Side belongs to
// the closing deal: for 买, opened at 3500 and closed at 3450, 3500 stands under 卖出 in the first
// line and 3450 under 买入 in the second.
void TTongJiDlg::WriteCloseRecords(ReportPage& p) {
  const ReportTables& t = GetReportTables();
  if (t.closes.IsEmpty()) return;
  p.Section("转让记录");
  p.Line("<table width=\"100%\" border=\"0\" cellspacing=\"0\" cellpadding=\"0\">");
  p.Titles({"交易所", "商品", "手数", "日期", "买入", "昨结", "卖出", "转让盈亏"});
  double pl = 0;
  for (int i = 0; i < t.closes.GetCount(); ++i) {
    const PingCangMingXi& r = t.closes.GetData()[i];
    const bool buy = std::strstr(r.Side, "买") != nullptr;
    p.Line("<tr>");
    p.Cell(kShade, HtmlEscape(r.Exchange));
    p.Cell(kShade, HtmlEscape(r.Product));
    p.Cell(kShade, std::to_string(r.Lots));
    if (r.OpenDate[0]) p.Cell(kShade, HtmlEscape(r.OpenDate));
    else p.Blank(kShade);
    if (buy) {
      p.Blanks(kShade, 2);
      p.Cell(kShade, Price(r.OpenPrice));
    } else {
      p.Cell(kShade, Price(r.OpenPrice));
      p.Blanks(kShade, 2);
    }
    p.Blank(kShade);
    p.Line("</tr>");
    p.Line("<tr>");
    p.Blanks(kPlain, 3);
    p.Cell(kPlain, HtmlEscape(r.CloseDate));
    if (buy) p.Cell(kPlain, Price(r.ClosePrice));
    else p.Blank(kPlain);
    // A position opened and closed on the same day has no earlier settlement to show. The dates
    // are compared as text, so both need the same format.
    if (std::strcmp(r.OpenDate, r.CloseDate) == 0) p.Blank(kPlain);
    else p.Cell(kPlain, Price(r.PrevSettle));
    if (!buy) p.Cell(kPlain, Price(r.ClosePrice));
    else p.Blank(kPlain);
    p.Cell(kPlain, Span(r.ClosePL > 0, Money(r.ClosePL)));
    p.Line("</tr>");
    pl += r.ClosePL;
  }
  p.Line("<tr>");
  p.Cell(kTotal, "合计");
  p.Blanks(kTotal, 6);
  p.Cell(kTotal, Strong(Money(pl)));
  p.Line("</tr>");
  p.Line("</table>");
  p.Line("</div>");
}

// After its own block it closes the two div elements, body and html that WriteReportHead opened,
// so nothing may be written to the page after it.
void TTongJiDlg::WriteReportNotes(ReportPage& p) {
  p.Line("<div class=\"report_contect_bot\">");
  p.Line("<p class=\"report_contect_bot_sm\"><strong>报告说明:</strong></p>");
  p.Line("<p>1.本报告仅供参考，所有数据应以结算单为准。 </p>");
  p.Line("<p>2.【转让记录】及【交易统计】中的转让盈亏指一个持仓从订立起至转让止之间产生的盈亏；【 帐户概要】中的"
         "转让盈亏只计算持仓在选定范围内的盈亏。如前者与后者之间不相等也可能为正常情况。</p>");
  p.Line("</div>");
  p.Line("</div>");
  p.Line("</div>");
  p.Line("</body>");
  p.Line("</html>");
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Both bytes of a pair are copied unchanged. A lead byte that ends the text has no partner,
    // fails the size test and is copied alone by the default case.
    if (c >= 0x81 && i + 1 < text.size()) {
      out += text.substr(i, 2);  // a trail byte may look like ASCII; it is not markup
      ++i;
      continue;
    }
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += static_cast<char>(c);
    }
  }
  return out;
}

std::string WriteReportPage(const ReportAccount& account, const char* startDate, const char* endDate, int layoutCode,
                            const char* chartPicture) {
  ReportPage p;
  TTongJiDlg::WriteReportHead(p, account, startDate, endDate, chartPicture);
  TTongJiDlg::WriteTradeStatistics(p);
  TTongJiDlg::WriteClosingPositions(p, layoutCode);
  TTongJiDlg::WriteCloseRecords(p);
  TTongJiDlg::WriteReportNotes(p);
  return p.Text();
}

// Returns a literal, which the caller must not free. The head links the sheet as style.css, so it
// has to be saved under that name. The writers above repeat these class names as plain text; a
// rename has to change both places.
const char* ReportStyleSheet() {
  return "body{margin:0;font-family:宋体;font-size:12px;background:#ffffff;}\n"
         ".report_main{margin:8px auto;width:96%;}\n"
         ".report_bt{font-size:18px;font-weight:bold;text-align:center;padding:8px;color:#13658c;}\n"
         ".report_contect{border:1px solid #dcdcdc;padding:8px;}\n"
         ".report_contect_title{margin-bottom:6px;}\n"
         ".report_contect_nav{background:#13658c;color:#ffffff;font-weight:bold;padding:4px 8px;margin-top:8px;}\n"
         ".report_contect_zi{padding:4px 0;}\n"
         ".report_tab2 td{padding:2px 4px;border-bottom:1px solid #dcdcdc;}\n"
         ".write{color:#ffffff;}\n.red{color:#d00000;}\n.green{color:#008000;}\n"
         ".report_contect_bot{margin-top:10px;color:#555555;}\n";
}
