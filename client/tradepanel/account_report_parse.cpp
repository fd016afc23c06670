/*
 * Reads account statements of several text layouts into the shared report tables and the
 * ReportAccount. ParseStatement picks the parser by layout code; a parser takes lines from
 * StatementLines, follows the open section in a ParseState and turns rows into records through
 * Columns or Tokens. The tables carry over from one statement to the next, so trades, closes, fees
 * and cash moves build up, and statements have to be parsed in date order for the balance series
 * to run in order. A row that breaks off early is still added, with the fields not reached left at
 * zero or empty.
 */
#include "client/tradepanel/account_report_parse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/foundation/file_access.h"
#include "client/tradepanel/account_report_tables.h"

namespace {

// ---- Lines ------------------------------------------------------------------------------------

// The statement's lines, each cut to its buffer (the rest of a longer line is dropped, not
// read as a line of its own), trimmed at both ends. Reading stops after 50 empty lines in a row
// or at the end of the file.
class StatementLines {
 public:
  StatementLines(const char* path, size_t buffer, bool dotToBlank) : buffer_(buffer), dot_(dotToBlank) {
    // The file is read whole and closed here, so Next works on memory only. If it cannot be opened
    // the text stays empty and the first Next returns false; the parser sees a statement without
    // lines, not an error.
    const int f = FileOpen(path, "rb", 0);
    if (f <= 0) return;
    char chunk[16384];
    for (int n; (n = FileRead(f, chunk, 1, sizeof chunk)) > 0;) text_.append(chunk, static_cast<size_t>(n));
    FileClose(f);
  }
  // False at the end of the statement.
  bool Next(std::string& line) {
    // The 50th empty line is still handed out, and the call after it ends the reading. A line with
    // text sets the count back to 0.
    while (pos_ < text_.size() && empties_ < 50) {
      size_t end = text_.find('\n', pos_);
      if (end == std::string::npos) end = text_.size();
      // A buffer of 200 keeps 199 bytes. The cut comes before the trimming, so leading blanks use
      // up part of that length.
      line.assign(text_, pos_, std::min(end - pos_, buffer_ - 1));
      pos_ = end + 1;
      // Done before Trim, so that the dot and the blanks behind it go together; otherwise a marker
      // after them would not stand at the start, where Begins looks for it.
      if (dot_ && !line.empty() && line[0] == '.') line[0] = ' ';
      Trim(line);
      empties_ = line.empty() ? empties_ + 1 : 0;
      return true;
    }
    return false;
  }

 private:
  static void Trim(std::string& s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    s = s.substr(b, e - b);
  }
  std::string text_;
  size_t pos_ = 0, buffer_;
  bool dot_;
  int empties_ = 0;
};

bool Begins(const std::string& line, const char* marker) { return line.rfind(marker, 0) == 0; }
bool Contains(const std::string& line, const char* marker) { return line.find(marker) != std::string::npos; }

// ---- Columns ----------------------------------------------------------------------------------

// Reads the columns of a row one after the other; the first column that does not match stops
// the reading, and what follows stays as it was.
class Columns {
 public:
  // With leadingSeparator a row has to open with the separator, or no column is read at all. A
  // separator at the end yields one more, empty column: "a|b|" splits into a, b and an empty one.
  Columns(const std::string& row, char separator, bool leadingSeparator) {
    size_t b = 0;
    if (leadingSeparator) {
      if (row.empty() || row[0] != separator) {
        ok_ = false;
        return;
      }
      b = 1;
    }
    while (b <= row.size()) {
      size_t e = row.find(separator, b);
      if (e == std::string::npos) e = row.size();
      cols_.push_back(row.substr(b, e - b));
      b = e + 1;
    }
  }
  // An empty column counts as a mismatch just like a missing one, so a gap in a row ends its
  // reading there.
  template <size_t N>
  Columns& Text(char (&field)[N]) {
    if (const std::string* c = Take(); c && !c->empty()) SetReportText(field, *c);
    else ok_ = false;
    return *this;
  }
  // Two columns joined into one field.
  template <size_t N>
  Columns& Text2(char (&field)[N]) {
    // The second column is taken only when the first has text. They are joined with nothing
    // between: 铜 and 2403 become 铜2403.
    const std::string* a = Take();
    const std::string* b = a && !a->empty() ? Take() : nullptr;
    if (a && b && !b->empty()) SetReportText(field, *a + *b);
    else ok_ = false;
    return *this;
  }
  // The column's content is dropped, but it must hold some text for the reading to go on.
  Columns& Skip() {
    if (const std::string* c = Take(); !c || c->empty()) ok_ = false;
    return *this;
  }
  // A column without a number leaves value as it was. A number with other text behind it is stored
  // first and then ends the reading: 12.5x stores 12.5 and the later columns are not read.
  Columns& Double(double& value) {
    const std::string* c = Take();
    if (!c) return *this;
    char* end = nullptr;
    const double v = std::strtod(c->c_str(), &end);
    if (end == c->c_str()) {
      ok_ = false;
      return *this;
    }
    value = v;
    if (*end && *end != ' ') ok_ = false;  // the separator did not follow the number
    return *this;
  }
  // Stricter than Double about what follows the number: even a blank ends the reading, and 3.5
  // stores 3 and stops.
  Columns& Int(int32_t& value) {
    const std::string* c = Take();
    if (!c) return *this;
    char* end = nullptr;
    const long v = std::strtol(c->c_str(), &end, 10);
    if (end == c->c_str()) {
      ok_ = false;
      return *this;
    }
    value = static_cast<int32_t>(v);
    if (*end) ok_ = false;
    return *this;
  }

 private:
  // ok_ never returns to true, so after one failure the rest of a chain does nothing. The pointers
  // stay valid because cols_ is not changed after construction; Text2 holds two of them at once.
  const std::string* Take() {
    if (!ok_ || next_ >= cols_.size()) {
      ok_ = false;
      return nullptr;
    }
    return &cols_[next_++];
  }
  std::vector<std::string> cols_;
  size_t next_ = 0;
  bool ok_ = true;
};

// Tokens: the pieces of a line between blanks; a token's value is the number at its start.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t e = i;
    while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
    if (e > i) out.push_back(line.substr(i, e - i));
    i = e;
  }
  return out;
}
// A token with no number at its start gives 0, which lets FindValue walk over labels.
double ValueOf(const std::string& token) { return std::strtod(token.c_str(), nullptr); }

// ---- State ------------------------------------------------------------------------------------

// What one statement's reading keeps; made new for every statement, so a statement cut short
// inside a section does not make the next one start there.
struct ParseState {
  bool inTrades = false, inCloses = false, inPositions = false;
  bool headerNext = false, afterAccountTitle = false, inFunds = false;
  // Set from the header or date line and copied into rows and balance points read later, so that
  // line has to come before them.
  char date[10] = {};
  double closeProfit = 0, positionProfit = 0;
  // Learned from a section's heading line in the bill layout, whose columns vary, and used to read
  // the rows below it.
  bool tradeHasAmount = false, closeHasNumber = false, positionStartsWithProduct = false;
};

void ReadHeaderValues(const std::string& line, ParseState& st, ReportAccount& account) {
  // "1001  ABC  20240105" becomes 1001|ABC|20240105: account, name and date, told apart by
  // position alone.
  Columns c(BlanksToSeparator('|', line), '|', false);
  c.Text(account.AccountId).Text(account.CustomerName).Text(st.date);
}

// A label's number: the number that follows the label directly.
bool LabelValue(const std::string& line, const char* label, double& value) {
  // strtod passes over blanks behind the label. If no number follows, value is overwritten with 0
  // and the result is false, so callers must test the result before using value.
  const size_t at = line.find(label);
  if (at == std::string::npos) return false;
  const char* start = line.c_str() + at + std::strlen(label);
  char* end = nullptr;
  value = std::strtod(start, &end);
  return end != start;
}

ReportTables& T() { return GetReportTables(); }

// ---- Bill layouts -----------------------------------------------------------------------------

void BillTradeRow(const std::string& line, const ParseState& st, bool futures) {
  // Futures bills have an extra column after the side, passed over here, and always an amount. In
  // other bills the amount is read only if the heading named it; reading it regardless would shift
  // OffsetFlag and TailValue by one column.
  ChengJiaoJiLu r{};
  SetReportText(r.Date, st.date);
  Columns c(BlanksToSeparator('|', line), '|', false);
  c.Text(r.TradeDate).Text(r.Column2).Text(r.Product).Text(r.TradeNo).Text(r.Side);
  if (futures) c.Skip();
  c.Double(r.Price).Int(r.Volume);
  if (futures || st.tradeHasAmount) c.Double(r.Amount);
  c.Text(r.OffsetFlag).Double(r.TailValue);
  T().trades.Add(r);
}

// Only non-futures rows end with an opening date, behind a column that is passed over; for futures
// OpenDate stays empty and the page prints a blank. The number column is read for futures, or when
// the heading has it.
void BillCloseRow(const std::string& line, const ParseState& st, bool futures) {
  PingCangMingXi r{};
  SetReportText(r.Date, st.date);
  Columns c(BlanksToSeparator('|', line), '|', false);
  c.Text(r.CloseDate).Text(r.Exchange).Text(r.Product);
  if (futures || st.closeHasNumber) c.Text(r.TradeNo);
  c.Text(r.Side).Double(r.ClosePrice).Double(r.OpenPrice).Int(r.Lots).Double(r.PrevSettle).Double(r.ClosePL);
  if (!futures) c.Skip().Text(r.OpenDate);
  T().closes.Add(r);
}

// The first column is passed over unless the rows start with the product. Exchange and HedgeFlag
// are not in this layout's row and stay empty. The row is returned so that callers can add up its
// PositionPL.
ChiCangMingXiJsd BillPositionRow(const std::string& line, const ParseState& st, bool startsWithProduct) {
  ChiCangMingXiJsd r{};
  SetReportText(r.Date, st.date);
  double unused = 0;
  Columns c(BlanksToSeparator('|', line), '|', false);
  if (!startsWithProduct) c.Skip();
  c.Text(r.Product).Int(r.BuyLots).Double(r.BuyAvgPrice).Int(r.SellLots).Double(r.SellAvgPrice);
  c.Double(r.SettlePrice).Double(unused).Double(r.PositionPL).Double(r.Margin);
  T().positions.Add(r);
  return r;
}

bool PassedOver(const std::string& line) { return Begins(line, "-") || Begins(line, "━"); }

// The account's title line, then "资产帐号" twice: the header's values follow the second, or the
// only one where no title came first. False for a line that is neither.
bool AccountTitleLine(const std::string& line, const char* title, ParseState& st) {
  if (Begins(line, title)) {
    st.afterAccountTitle = true;
  } else if (Begins(line, "资产帐号")) {
    if (st.afterAccountTitle) st.afterAccountTitle = false;
    else st.headerNext = true;
  } else {
    return false;
  }
  return true;
}

// A section of rows: a line holding its title opens it, one beginning with `end` closes it,
// rules pass over, and every other line inside goes to `row`. False for a line outside it.
template <class Row>
bool SectionLine(const std::string& line, const char* title, const char* end, bool& in, Row row) {
  // The title is tested first, so a title line opens the section and is never read as a row. Once
  // open, the section owns each line up to its `end` line, and the true result keeps the sections
  // after it in the caller's || chain from seeing that line.
  if (Contains(line, title)) in = true;
  else if (!in) return false;
  else if (Begins(line, end)) in = false;
  else if (!PassedOver(line)) row();
  return true;
}

void BillFundsRow(const std::string& line, const ParseState& st) {
  std::string row = BlanksToSeparator('|', line);
  // A '%' behind a number would make Columns stop there and leave the later values at 0.
  if (const size_t pct = row.find('%'); pct != std::string::npos) row.erase(pct, 1);
  double v[11] = {};
  Columns c(row, '|', false);
  for (double& value : v) c.Double(value);
  ReportTables& t = T();
  // Deposits go in as positive and withdrawals as negative amounts, so the page's sum of cashMoves
  // is the net movement.
  if (v[1] > 0) AddValue(t.cashMoves, v[1]);
  if (v[2] > 0) AddValue(t.cashMoves, -v[2]);
  AddValue(t.fees, v[3]);
  SetSingle(t.margin, v[8]);
  SetSingle(t.available, v[6]);
  // The opening balance enters only while the series is empty, so this test must run before the
  // closing point is added. A first statement from 1000 to 1100 gives 1000, 1100; a next one
  // closing at 1080 adds 1080 alone.
  if (t.priceBegin.IsEmpty()) AddPoint(t.priceBegin, st.date, v[0]);
  SetSingle(t.priceEnd, st.date, v[5]);
  AddPoint(t.priceBegin, st.date, v[5]);
}

}  // namespace

// A run of blanks yields one separator, so padding makes no empty columns: "a   b" becomes "a|b".
// Leading blanks would yield one as well and put an empty column first, which is why the row
// readers depend on trimmed lines.
std::string BlanksToSeparator(char separator, std::string_view text) {
  std::string out;
  bool blank = false;
  for (char ch : text) {
    if (ch == ' ' || ch == '\t') {
      blank = true;
      continue;
    }
    if (blank) out += separator;
    blank = false;
    out += ch;
  }
  if (blank) out += separator;
  return out;
}

std::string RemoveBlanks(std::string_view text) {
  std::string out;
  for (char ch : text)
    if (ch != ' ' && ch != '\t') out += ch;
  return out;
}

// Positions and their profit are cleared first, so they show the last statement parsed, while the
// other tables keep what earlier statements added. Profits are summed in ParseState and stored
// after the last line.
void ParseBillStatement(const char* path, ReportAccount& account) {
  ReportTables& t = T();
  t.positions.Clear();
  t.positionProfit.Clear();
  ParseState st;
  StatementLines lines(path, 200, true);
  for (std::string line; lines.Next(line);) {
    if (line.empty()) continue;
    if (Begins(line, "交易结算单（浮动）")) {
      // The other parser opens the file again from its start with a state of its own. Returning
      // here skips the two sums at the end, so this reading adds no profit.
      ParseFuturesBillStatement(path, account);
      return;
    }
    if (AccountTitleLine(line, "客户帐单_交易编码", st)) continue;
    if (st.headerNext) {
      if (Begins(line, "-")) continue;
      ReadHeaderValues(line, st, account);
      st.headerNext = false;
    }
    if (Begins(line, "客户帐单_资金清单")) {
      st.inFunds = true;
      continue;
    }
    if (st.inFunds) {
      // Rules and column headings are passed over; the first other line is taken as the figures,
      // and the block ends with it.
      if (PassedOver(line) || Begins(line, "期初权益") || Begins(line, "期初结存") || Begins(line, "上日权益")) continue;
      BillFundsRow(line, st);
      st.inFunds = false;
    }
    // The first section that owns the line takes it.
    SectionLine(line, "成交记录", "合计", st.inTrades, [&] {
      if (Begins(line, "成交日期")) st.tradeHasAmount = Contains(line, "成交金额");
      else BillTradeRow(line, st, false);
    }) || SectionLine(line, "转让盈亏单", "合计", st.inCloses, [&] {
      if (Begins(line, "转让日期")) {
        st.closeHasNumber = Contains(line, "转让编号");
      } else {
        BillCloseRow(line, st, false);
        // BillCloseRow has just added its row, so the last entry of closes is this line's.
        st.closeProfit += t.closes.GetData()[t.closes.GetCount() - 1].ClosePL;
      }
    }) || SectionLine(line, "持仓盈亏单", "合计", st.inPositions, [&] {
      if (Begins(line, "成交编号")) return;
      if (Begins(line, "商品")) st.positionStartsWithProduct = true;
      else st.positionProfit += BillPositionRow(line, st, st.positionStartsWithProduct).PositionPL;
    });
  }
  SetSingle(t.positionProfit, st.positionProfit);
  AddValue(t.closeProfits, st.closeProfit);
}

// Unlike in ParseBillStatement, the funds block holds labelled figures and the close profit comes
// from its 浮动转让盈亏 label, not from adding up the close rows. The position profit is kept as a
// running total in element 0, which the SetSingle call with 0 must create first.
void ParseFuturesBillStatement(const char* path, ReportAccount& account) {
  ReportTables& t = T();
  t.positions.Clear();
  SetSingle(t.positionProfit, 0);
  ParseState st;
  StatementLines lines(path, 200, true);
  for (std::string line; lines.Next(line);) {
    if (line.empty()) continue;
    if (AccountTitleLine(line, "期货客户帐单_交易编码", st)) continue;
    if (st.headerNext) {
      if (!Begins(line, "-")) {
        ReadHeaderValues(line, st, account);
        st.headerNext = false;
      }
      continue;
    }
    if (Begins(line, "期货客户帐单_资金清单")) {
      st.inFunds = true;
      continue;
    }
    if (st.inFunds) {
      // The two kinds of rule differ here: ━ lies within the block, while a line beginning with
      // "-" ends it.
      if (Begins(line, "━")) continue;
      if (Begins(line, "-")) {
        st.inFunds = false;
        continue;
      }
      double v = 0;
      // Each label is tried on the line on its own, since one line may hold several. The opening
      // balance is tried before 期末权益, so it comes first in the series when both share a line.
      if (LabelValue(line, "上日帐面资金:", v) && t.priceBegin.IsEmpty()) AddPoint(t.priceBegin, st.date, v);
      if (LabelValue(line, "期末权益:", v)) {
        SetSingle(t.priceEnd, st.date, v);
        AddPoint(t.priceBegin, st.date, v);
      }
      if (LabelValue(line, "期间入金:", v) && v != 0) AddValue(t.cashMoves, v);
      if (LabelValue(line, "期间出金:", v) && v != 0) AddValue(t.cashMoves, -v);
      if (LabelValue(line, "期间手续费:", v)) AddValue(t.fees, v);
      if (LabelValue(line, "持仓保证金:", v)) SetSingle(t.margin, v);
      if (LabelValue(line, "浮动转让盈亏:", v)) AddValue(t.closeProfits, v);
      if (LabelValue(line, "可用资金:", v)) SetSingle(t.available, v);
      continue;
    }
    // Trades and closes end at a line beginning with "0", positions at 合计.
    SectionLine(line, "成交记录单", "0", st.inTrades, [&] {
      if (!Begins(line, "成交日期")) BillTradeRow(line, st, true);
    }) || SectionLine(line, "转让盈亏单", "0", st.inCloses, [&] {
      if (!Begins(line, "转让日期")) BillCloseRow(line, st, true);
    }) || SectionLine(line, "持仓盈亏单", "合计", st.inPositions, [&] {
      if (Begins(line, "成交编号")) return;
      const double pl = BillPositionRow(line, st, false).PositionPL;
      SetSingle(t.positionProfit, t.positionProfit.GetData()[0].Value + pl);
    });
  }
}

namespace {

// "客户号:" line: the name from its label, then the number from the line's start. The line is
// cut where "客户名称" stands; a name without its colon gives no name.
void ReadCustomerLine(const std::string& line, const char* numberLabel, const char* nameLabel, ReportAccount& account) {
  // The number is looked for only in the part before 客户名称, and both values are single tokens:
  // "客户号: 1001 客户名称: ABC" gives 1001 and ABC. A value that is not found leaves the account field
  // as it was.
  const size_t at = line.find("客户名称");
  if (at == std::string::npos) return;
  if (line.compare(at, std::strlen(nameLabel), nameLabel) == 0) {
    const std::vector<std::string> name = Tokens(line.substr(at + std::strlen(nameLabel)));
    if (!name.empty()) SetReportText(account.CustomerName, name.front());
  }
  std::string head = line.substr(0, at);
  if (Begins(head, numberLabel)) {
    const std::vector<std::string> number = Tokens(head.substr(std::strlen(numberLabel)));
    if (!number.empty()) SetReportText(account.AccountId, number.front());
  }
}

// Fields go by token position, each guarded by the token count. Tokens 2 and 3 together make the
// product, 铜 and 2403 giving 铜2403, so the side is token 4.
void NoTradeRow(const std::vector<std::string>& k, const ParseState& st) {
  ChengJiaoJiLu r{};
  SetReportText(r.Date, st.date);
  const size_t n = k.size();
  if (n > 0) SetReportText(r.TradeDate, k[0]);
  if (n > 1) SetReportText(r.Column2, k[1]);
  if (n > 2) SetReportText(r.Product, n > 3 ? k[2] + k[3] : k[2]);
  if (n > 4) SetReportText(r.Side, k[4]);
  if (n > 5) r.Price = ValueOf(k[5]);
  if (n > 6) r.Volume = std::atoi(k[6].c_str());
  if (n > 7) SetReportText(r.OffsetFlag, k[7]);
  if (n > 8) r.Amount = ValueOf(k[8]);
  if (n > 9) r.TailValue = ValueOf(k[9]);
  if (n > 10) SetReportText(r.ExtraFlag, k[10]);
  T().trades.Add(r);
}

// The product again takes tokens 2 and 3. Token 4 is not stored, and the side follows at 5.
void NoCloseRow(const std::vector<std::string>& k, const ParseState& st) {
  PingCangMingXi r{};
  SetReportText(r.Date, st.date);
  const size_t n = k.size();
  if (n > 0) SetReportText(r.CloseDate, k[0]);
  if (n > 1) SetReportText(r.Exchange, k[1]);
  if (n > 2) SetReportText(r.Product, n > 3 ? k[2] + k[3] : k[2]);
  if (n > 5) SetReportText(r.Side, k[5]);
  if (n > 6) r.ClosePrice = ValueOf(k[6]);
  if (n > 7) SetReportText(r.OpenDate, k[7]);
  if (n > 8) r.OpenPrice = ValueOf(k[8]);
  if (n > 9) r.Lots = std::atoi(k[9].c_str());
  if (n > 10) r.PrevSettle = ValueOf(k[10]);
  if (n > 11) r.ClosePL = ValueOf(k[11]);
  T().closes.Add(r);
}

// Here the product is tokens 1 and 2, one place earlier than in trades and closes, and token 7 is
// not stored. The profit is returned for the caller's running total.
double NoPositionRow(const std::vector<std::string>& k, const ParseState& st) {
  ChiCangMingXiJsd r{};
  SetReportText(r.Date, st.date);
  const size_t n = k.size();
  if (n > 0) SetReportText(r.Exchange, k[0]);
  if (n > 1) SetReportText(r.Product, n > 2 ? k[1] + k[2] : k[1]);
  if (n > 3) r.BuyLots = std::atoi(k[3].c_str());
  if (n > 4) r.BuyAvgPrice = ValueOf(k[4]);
  if (n > 5) r.SellLots = std::atoi(k[5].c_str());
  if (n > 6) r.SellAvgPrice = ValueOf(k[6]);
  if (n > 8) r.SettlePrice = ValueOf(k[8]);
  if (n > 9) r.PositionPL = ValueOf(k[9]);
  if (n > 10) r.ExtraValue = ValueOf(k[10]);
  if (n > 11) r.Margin = ValueOf(k[11]);
  if (n > 12) SetReportText(r.HedgeFlag, k[12]);
  T().positions.Add(r);
  return r.PositionPL;
}

// The numbers of a labelled line read without its blanks: "出入金:%lf客户权益:%lf...".
int LabelledValues(const std::string& line, const std::vector<const char*>& labels, double* values) {
  // Blanks are removed first, so padding inside or around labels does not matter. strtod stops
  // where the next label begins: "出入金:500.00客户权益:1500.00" reads 500 and 1500 and returns 2. The
  // count tells callers which values are real; `values` needs room for one per label.
  const std::string s = RemoveBlanks(line);
  size_t at = 0;
  int read = 0;
  for (const char* label : labels) {
    if (s.compare(at, std::strlen(label), label) != 0) break;
    at += std::strlen(label);
    char* end = nullptr;
    values[read] = std::strtod(s.c_str() + at, &end);
    if (end == s.c_str() + at) break;
    at = static_cast<size_t>(end - s.c_str());
    ++read;
  }
  return read;
}

// The line's text after its first n bytes ("" for a shorter line).
std::string After(const std::string& line, size_t n) { return n < line.size() ? line.substr(n) : std::string(); }

// Keeps the first token as the current date and records it in days, the list
// ParseCustomerNameStatement searches to notice a date that was already read.
void SetDate(ParseState& st, std::string text) {
  const std::vector<std::string> k = Tokens(text);
  SetReportText(st.date, k.empty() ? "" : k.front());
  TongJiRiQi d{};
  SetReportText(d.Date, st.date);
  T().days.Add(d);
}

}  // namespace

// Positions restart with each statement, and element 0 of positionProfit has to exist before rows
// are added to it. Lines in the trade and close sections also run on to the label tests below, but
// the position section keeps its lines to itself until 共.
void ParseCustomerNoStatement(const char* path, ReportAccount& account) {
  ReportTables& t = T();
  t.positions.Clear();
  SetSingle(t.positionProfit, 0);
  ParseState st;
  StatementLines lines(path, 1024, false);
  for (std::string line; lines.Next(line);) {
    if (Contains(line, "客户号:")) {
      if (!Contains(line, "客户名称")) continue;
      ReadCustomerLine(line, "客户号:", "客户名称:", account);
    }
    if (Begins(line, "成交记录")) st.inTrades = true;
    if (st.inTrades) {
      // Rows are recognised by the "2" that their leading date starts with, so headings and rules
      // need no test of their own.
      if (Begins(line, "2")) NoTradeRow(Tokens(line), st);
      else if (Begins(line, "共")) st.inTrades = false;
    }
    if (Begins(line, "转让明")) st.inCloses = true;
    if (st.inCloses) {
      if (Begins(line, "2")) NoCloseRow(Tokens(line), st);
      else if (Begins(line, "共")) st.inCloses = false;
    }
    if (Begins(line, "持仓汇")) {
      st.inPositions = true;
      continue;
    }
    if (st.inPositions) {
      if (Begins(line, "共")) {
        st.inPositions = false;
        continue;
      }
      if (Begins(line, "交易所") || Begins(line, "-")) continue;
      // A blank line between rows is no position.
      if (!line.empty()) {
        const double pl = NoPositionRow(Tokens(line), st);
        SetSingle(t.positionProfit, t.positionProfit.GetData()[0].Value + pl);
      }
      continue;
    }
    double v[3] = {};
    if (Begins(line, "日  期")) {
      // Seven bytes in GBK: two for each character, two blanks between them, and one more behind
      // the label.
      SetDate(st, After(line, 7));
    } else if (Begins(line, "出入金")) {
      if (LabelledValues(line, {"出入金:", "客户权益:", "风险度:"}, v) >= 1) AddValue(t.cashMoves, v[0]);
    } else if (Begins(line, "手续费")) {
      const int n = LabelledValues(line, {"手续费:", "保证金占用:", "追加保证金:"}, v);
      if (n >= 1) AddValue(t.fees, v[0]);
      if (n >= 2) SetSingle(t.margin, v[1]);
    } else if (Begins(line, "转让盈亏")) {
      if (LabelledValues(line, {"转让盈亏:", "交割保证金:"}, v) >= 1) AddValue(t.closeProfits, v[0]);
    } else if (Begins(line, "上日结存")) {
      const std::vector<std::string> k = Tokens(line);
      // Noted before the loop, because the loop may add a closing point and the series would no
      // longer look empty when the opening balance is due.
      const bool seriesEmpty = t.priceBegin.IsEmpty();
      for (size_t i = 1; i < k.size(); ++i) {
        const bool first = i == 1;
        if (Begins(k[i], "当日结存:")) {
          // The value is the token after its label; a label that ends the line has none, and the
          // loop stops.
          if (++i >= k.size()) break;
          SetSingle(t.priceEnd, st.date, ValueOf(k[i]));
          AddPoint(t.priceBegin, st.date, ValueOf(k[i]));
        }
        if (Begins(k[i], "可用资金:")) {
          if (++i >= k.size()) break;
          SetSingle(t.available, ValueOf(k[i]));
        }
        if (first && seriesEmpty) {
          // The previous day's balance opens the series.
          PriceBegin opening{};
          opening.Value = ValueOf(k[i]);
          t.priceBegin.Add(opening);
          // It stands before the closing point this line may have added already.
          PriceBegin* p = t.priceBegin.GetData();
          std::rotate(p, p + t.priceBegin.GetCount() - 1, p + t.priceBegin.GetCount());
        }
      }
    }
  }
}

namespace {

// Cells are padded with blanks, which are removed before the split, and the row must begin with
// '|'. An empty cell ends the reading, so the fields behind it keep their zero or empty values.
void NameTradeRow(const std::string& line, const ParseState& st) {
  ChengJiaoJiLu r{};
  SetReportText(r.Date, st.date);
  Columns c(RemoveBlanks(line).substr(0, 127), '|', true);
  c.Text(r.TradeDate).Text(r.Column2).Text2(r.Product).Text(r.Side).Text(r.ExtraFlag);
  c.Double(r.Price).Int(r.Volume).Double(r.Amount).Text(r.OffsetFlag).Double(r.TailValue).Double(r.ClosePL);
  c.Text(r.TradeNo);
  T().trades.Add(r);
}

void NameCloseRow(const std::string& line) {
  PingCangMingXi r{};
  Columns c(RemoveBlanks(line).substr(0, 511), '|', true);
  c.Text(r.CloseDate).Text(r.Exchange).Text2(r.Product).Text(r.OpenDate).Text(r.Side);
  c.Int(r.Lots).Double(r.OpenPrice).Double(r.PrevSettle).Double(r.ClosePrice).Double(r.ClosePL);
  T().closes.Add(r);
}

// The two columns read into `unused` still have to be numbers, or the profit, margin and hedge
// flag after them are not reached. These rows go to nameLayoutPositions, which the page reads for
// layout code 0.
void NamePositionRow(const std::string& line) {
  ChiCangMingXi r{};
  double unused = 0;
  Columns c(RemoveBlanks(line).substr(0, 511), '|', true);
  c.Text2(r.Product).Int(r.BuyLots).Double(r.BuyAvgPrice).Int(r.SellLots).Double(r.SellAvgPrice);
  c.Double(unused).Double(unused).Double(r.PositionPL).Double(r.Margin).Text(r.HedgeFlag);
  T().nameLayoutPositions.Add(r);
}

// A section of the customer-name layout: a line beginning with `title` opens it and one
// beginning with "|共" closes it, both used up (true); a line inside that is no column heading,
// rule or blank goes to `row`, and the line is read on.
template <class Row>
bool NameSection(const std::string& line, const char* title, const char* heading, bool& in, Row row) {
  if (Begins(line, title)) {
    in = true;
    return true;
  }
  if (!in) return false;
  if (Begins(line, "|共")) {
    in = false;
    return true;
  }
  if (!Contains(line, heading) && !Begins(line, "-") && !line.empty()) row();
  return false;
}

// The first token whose value is above `limit` in magnitude (at least it with `orEqual`),
// walking from `from` and stopping before a token that begins with `stop`.
bool FindValue(const std::vector<std::string>& k, size_t& from, double limit, bool orEqual, const char* stop,
               double& value) {
  // `from` stays on the token found, or on the stop token, so the caller can go on from there.
  // With a limit of 1, labels (value 0) and figures below 1 in magnitude are passed over. The sign
  // is kept: -250 passes as 250 and is returned as -250.
  for (; from < k.size(); ++from) {
    if (stop && Begins(k[from], stop)) return false;
    const double v = std::fabs(ValueOf(k[from]));
    if (v > limit || (orEqual && v == limit)) {
      value = ValueOf(k[from]);
      return true;
    }
  }
  return false;
}

}  // namespace

// The section rows only fill their tables; the profits, fees and balances come from the labelled
// lines further down. A section's title and closing lines are used up, while other lines go on to
// the label tests.
void ParseCustomerNameStatement(const char* path, ReportAccount& account) {
  ReportTables& t = T();
  ParseState st;
  StatementLines lines(path, 4096, false);
  for (std::string line; lines.Next(line);) {
    if (Contains(line, "客户号")) {
      if (!Contains(line, "客户名称")) continue;
      ReadCustomerLine(line, "客户号：", "客户名称：", account);
    }
    if (NameSection(line, "成交", "成交日期", st.inTrades, [&] { NameTradeRow(line, st); })) continue;
    if (NameSection(line, "转让明", "转让日期", st.inCloses, [&] { NameCloseRow(line); })) continue;
    if (NameSection(line, "持仓汇总", "品种", st.inPositions, [&] { NamePositionRow(line); })) continue;
    const std::vector<std::string> k = Tokens(line);
    size_t i = 0;
    double v = 0;
    if (Begins(line, "日期")) {
      const std::string text = After(line, 6);
      for (int d = 0; d < t.days.GetCount(); ++d)
        if (std::atoi(t.days.GetData()[d].Date) == std::atoi(text.c_str())) return;  // read before
      SetDate(st, text);
    } else if (Begins(line, "期初结存")) {
      if (t.priceBegin.IsEmpty() && FindValue(k, i, 1, false, nullptr, v)) AddPoint(t.priceBegin, st.date, v);
    } else if (Begins(line, "持仓盯市盈亏")) {
      if (FindValue(k, i, 1, true, nullptr, v)) SetSingle(t.positionProfit, v);
    } else if (Begins(line, "转让盈亏")) {
      // Stopping at 质 keeps the figure of the next label from being taken as the close profit when
      // this one is 0.
      if (FindValue(k, i, 1, true, "质", v)) AddValue(t.closeProfits, v);
    } else if (Begins(line, "手 续 费")) {
      if (FindValue(k, i, 1, true, "保证金占用", v)) AddValue(t.fees, v);
      while (i < k.size() && !Begins(k[i], "保证金占用")) ++i;
      // Steps past the 保证金占用 label itself. For 手, 续, 费, 12.50, 保证金占用, 3000.00 the fee is found at
      // token 3, the label at 4 and the margin at 5.
      if (i < k.size() && FindValue(k, ++i, 1, false, "基础保证金", v)) SetSingle(t.margin, v);
    } else if (Begins(line, "出 入 金")) {
      if (FindValue(k, i, 1, true, "期末结存", v)) AddValue(t.cashMoves, v);
      for (; i < k.size(); ++i) {
        // The figure is read from the token right behind the label. A closing balance of 1 or less
        // in magnitude adds no point and leaves priceEnd as it was.
        if (Begins(k[i], "期末结存") && i + 1 < k.size() && std::fabs(ValueOf(k[i + 1])) > 1) {
          AddPoint(t.priceBegin, st.date, ValueOf(k[i + 1]));
          SetSingle(t.priceEnd, st.date, ValueOf(k[i + 1]));
        }
        if (Begins(k[i], "可用资金")) {
          if (i + 1 < k.size() && std::fabs(ValueOf(k[i + 1])) > 1) SetSingle(t.available, ValueOf(k[i + 1]));
          break;
        }
      }
    }
  }
}

// Codes other than 0 and 1 go to the bill parser, which itself hands futures bills on.
// WriteReportPage needs the same code, since it decides which position table is printed.
void ParseStatement(int layoutCode, const char* path, ReportAccount& account) {
  if (layoutCode == 0) ParseCustomerNameStatement(path, account);
  else if (layoutCode == 1) ParseCustomerNoStatement(path, account);
  else ParseBillStatement(path, account);
}
