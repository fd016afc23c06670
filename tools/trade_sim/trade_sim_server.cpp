// The simulator's books: accounts, sessions, contracts, orders, trades, positions and funds, and
// the XML answer to each request kind.
#include "tools/trade_sim/trade_sim_impl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace trade_sim {
namespace {

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      static const struct { const char* ent; char ch; } kEnt[] = {
          {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
      bool done = false;
      for (const auto& e : kEnt) {
        size_t n = std::strlen(e.ent);
        if (s.compare(i, n, e.ent) == 0) { out += e.ch; i += n - 1; done = true; break; }
      }
      if (done) continue;
    }
    out += s[i];
  }
  return out;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

std::string Fmt2(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

std::string El(const char* tag, const std::string& value) {
  return std::string("<") + tag + ">" + Escape(value) + "</" + tag + ">";
}
std::string El(const char* tag, double value) { return El(tag, Fmt2(value)); }
std::string El(const char* tag, int64_t value) { return El(tag, std::to_string(value)); }
std::string El(const char* tag, int value) { return El(tag, std::to_string(value)); }

bool ParseInt(const std::string& s, long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (*end != '\0') return false;
  *out = v;
  return true;
}

bool ParseDouble(const std::string& s, double* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(s.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// The reply's frame: a result part with the return code and message, then an optional list.
std::string Reply(const std::string& root, const std::string& name, long long retcode,
                  const std::string& message, const std::string& fields = {},
                  const std::vector<std::string>* records = nullptr) {
  std::string r = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<" + root + ">\r\n<REP name=\"" +
                  Escape(name) + "\">\r\n<RESULT>\r\n" + El("RETCODE", std::to_string(retcode)) +
                  "\r\n" + El("MESSAGE", message) + "\r\n";
  if (!fields.empty()) r += fields + "\r\n";
  r += "</RESULT>\r\n";
  if (records) {
    r += "<RESULTLIST>\r\n";
    for (const auto& rec : *records) r += "<REC>" + rec + "</REC>\r\n";
    r += "</RESULTLIST>\r\n";
  }
  r += "</REP>\r\n</" + root + ">\r\n";
  return r;
}

std::string StripPrefix99(const std::string& code, bool* had) {
  *had = code.size() > 2 && code.compare(0, 2, "99") == 0;
  return *had ? code.substr(2) : code;
}

}  // namespace

std::string TagValue(const std::string& text, const std::string& tag, bool* found) {
  std::string open = "<" + tag + ">";
  size_t p = text.find(open);
  if (found) *found = p != std::string::npos;
  if (p == std::string::npos) return {};
  p += open.size();
  size_t e = text.find('<', p);
  if (e == std::string::npos) e = text.size();
  return Trim(Unescape(text.substr(p, e - p)));
}

std::string ReqName(const std::string& body) {
  static const char kKey[] = "<REQ name=\"";
  size_t p = body.find(kKey);
  if (p == std::string::npos) return {};
  p += sizeof kKey - 1;
  size_t e = body.find('"', p);
  if (e == std::string::npos) return {};
  return body.substr(p, e - p);
}

TradeSim::Impl::Impl(SimOptions o) : options(std::move(o)) {
  nextOrderNo = options.firstOrderNo > 0 ? options.firstOrderNo : 1;
  nextTradeNo = options.firstTradeNo > 0 ? options.firstTradeNo : 1;
  if (!options.defaultData) return;
  SimAccount a;
  a.user = "1001"; a.password = "111111"; a.name = "张三"; a.firmId = "F01";
  a.customerCodes = {"8001", "8002"};
  a.banks = {{"0001", "B01", "工商银行", "6222020200112233", "123456", 200000.0},
             {"0002", "B02", "建设银行", "6217000011112222", "654321", 50000.0}};
  a.withdrawalFloor = 100;
  AddAccount(a);
  SimAccount b;
  b.user = "1002"; b.password = "222222"; b.name = "李四"; b.firmId = "F02";
  b.customerCodes = {"9001"}; b.beginBalance = 50000.0;
  AddAccount(b);
  SimContract c1; c1.code = "AG01"; c1.market = "M1"; c1.name = "白银"; c1.size = 15; c1.tick = 1;
  SimContract c2; c2.code = "CU02"; c2.market = "M1"; c2.name = "电解铜"; c2.size = 5; c2.tick = 10;
  SimContract c3; c3.code = "SR03"; c3.market = "M2"; c3.name = "白糖"; c3.size = 10; c3.tick = 1;
  c3.state = "1";
  SimContract c4; c4.code = "ZN04"; c4.market = "M2"; c4.name = "锌锭"; c4.state = "2";
  for (const auto& c : {c1, c2, c3, c4}) AddContract(c);
  prices["AG01"] = 5000; prices["CU02"] = 60000; prices["SR03"] = 6000; prices["ZN04"] = 20000;
}

void TradeSim::Impl::AddAccount(const SimAccount& a) {
  auto& st = accounts[a.user];
  st.account = a;
}

void TradeSim::Impl::AddContract(const SimContract& c) {
  for (auto& old : contracts)
    if (old.code == c.code) { old = c; return; }
  contracts.push_back(c);
}

const SimContract* TradeSim::Impl::FindContract(const std::string& code) const {
  for (const auto& c : contracts)
    if (c.code == code) return &c;
  return nullptr;
}

double TradeSim::Impl::PriceOf(const std::string& code, double fallback) const {
  auto it = prices.find(code);
  return it != prices.end() && it->second > 0 ? it->second : fallback;
}

std::pair<std::string, std::string> TradeSim::Impl::Clock() const {
  if (!options.clockUtc || clockSet) return {clockDate, clockTime};
  const std::time_t at = static_cast<std::time_t>(options.clockUtc() + 8 * 3600);
  std::tm t{};
  gmtime_r(&at, &t);
  char date[40], time[40];  // room for any int the fields hold
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
  return {date, time};
}

std::string TradeSim::Impl::Now() const {
  const auto [date, time] = Clock();
  return date + " " + time;
}

TradeSim::Impl::Funds TradeSim::Impl::FundsOf(const AccountState& st) const {
  Funds f;
  f.begin = st.account.beginBalance;
  f.transfers = st.transferred;
  f.profit = st.closeProfit;
  f.fee = st.fees;
  for (const auto& [code, pos] : st.positions) {
    const SimContract* c = FindContract(code);
    if (!c) continue;
    for (const auto& lot : pos.longLots) {
      f.margin += lot.price * lot.qty * c->size * c->marginRate;
      f.floating += (PriceOf(code, lot.price) - lot.price) * lot.qty * c->size;
    }
    for (const auto& lot : pos.shortLots) {
      f.margin += lot.price * lot.qty * c->size * c->marginRate;
      f.floating += (lot.price - PriceOf(code, lot.price)) * lot.qty * c->size;
    }
  }
  for (const auto& o : orders) {
    if (o.user != st.account.user || o.settle != 1 || (o.state != 1 && o.state != 2)) continue;
    const SimContract* c = FindContract(o.code);
    if (c) f.frozen += o.price * o.balance * c->size * (c->marginRate + c->feeRate);
  }
  f.equity = f.begin + f.transfers + f.profit - f.fee + f.floating;
  f.available = f.equity - f.margin - f.frozen;
  return f;
}

int TradeSim::Impl::ClosableQty(const std::string& user, const std::string& code, int side) const {
  // A sell close closes long lots, a buy close short ones; queued closes hold their lots.
  auto it = accounts.find(user);
  if (it == accounts.end()) return 0;
  int have = 0;
  auto p = it->second.positions.find(code);
  if (p != it->second.positions.end())
    for (const auto& lot : side == 2 ? p->second.longLots : p->second.shortLots) have += lot.qty;
  for (const auto& o : orders)
    if (o.user == user && o.code == code && o.settle == 2 && o.side == side &&
        (o.state == 1 || o.state == 2))
      have -= o.balance;
  return have;
}

void TradeSim::Impl::Fill(SimOrder& o, double price, int lots) {
  int qty = lots < 0 ? o.balance : std::min(lots, o.balance);
  if (qty <= 0) return;
  const SimContract* c = FindContract(o.code);
  AccountState& st = accounts[o.user];
  Position& pos = st.positions[o.code];
  SimTrade t;
  t.tradeNo = nextTradeNo++;
  t.orderNo = o.orderNo;
  t.user = o.user;
  t.code = o.code;
  t.side = o.side;
  t.settle = o.settle;
  t.closeMode = o.closeMode;
  t.timeFlag = o.timeFlag;
  t.price = price;
  t.qty = qty;
  t.time = Now();
  t.commission = price * qty * c->size * c->feeRate;
  if (o.settle == 1) {
    (o.side == 1 ? pos.longLots : pos.shortLots).push_back({price, qty});
  } else {
    bool closesLong = o.side == 2;
    auto& lots2 = closesLong ? pos.longLots : pos.shortLots;
    int left = qty;
    while (left > 0 && !lots2.empty()) {
      Lot& lot = lots2.front();
      int take = std::min(left, lot.qty);
      t.closeProfit += (closesLong ? price - lot.price : lot.price - price) * take * c->size;
      lot.qty -= take;
      left -= take;
      if (lot.qty == 0) lots2.erase(lots2.begin());
    }
    st.closeProfit += t.closeProfit;
  }
  st.fees += t.commission;
  o.balance -= qty;
  o.state = o.balance == 0 ? 3 : 2;
  trades.push_back(t);
}

void TradeSim::Impl::Match(const std::string& code, int maxFill) {
  auto it = prices.find(code);
  if (it == prices.end() || it->second <= 0) return;
  double price = it->second;
  for (auto& o : orders) {
    if (o.code != code || (o.state != 1 && o.state != 2)) continue;
    bool crosses = o.side == 1 ? price <= o.price + 1e-9 : price >= o.price - 1e-9;
    if (crosses) Fill(o, price, maxFill);
  }
}

std::string TradeSim::Impl::Answer(const std::string& body, const std::string& cookie,
                                   std::string& setCookie) {
  std::lock_guard<std::mutex> lock(mu);
  setCookie.clear();
  const std::string name = ReqName(body);
  const std::string root = name == "tradenum_query" ? "QENT" : "ZELK_MOBILE";
  const std::string user = TagValue(body, "USER_ID");
  auto acc = accounts.find(user);

  if (name.empty()) return Reply(root, name, -99, "请求格式错误");
  if (name == "userlogin") {
    if (acc == accounts.end()) return Reply(root, name, -1, "用户不存在");
    AccountState& st = acc->second;
    if (TagValue(body, "PASSWORD") != st.account.password) return Reply(root, name, -2, "密码不正确");
    if (!st.sessionId.empty()) st.oldSessions.push_back(st.sessionId);
    st.sessionId = std::to_string(nextSession++);
    st.takenOver = false;
    char cookieValue[64];
    std::snprintf(cookieValue, sizeof cookieValue, "QSESSION=%08X%04X",
                  static_cast<unsigned>(std::rand()), static_cast<unsigned>(nextSession & 0xFFFF));
    st.cookie = cookieValue;
    setCookie = st.cookie + "; Path=/";
    std::string fields = El("NAME", st.account.name) + "\r\n" +
                         El("CHG_PWD", st.account.mustChangePassword ? "1" : "0");
    if (!st.lastLogin.empty())
      fields += "\r\n" + El("LAST_IP", "127.0.0.1") + "\r\n" + El("LAST_TIME", st.lastLogin);
    st.lastLogin = Now();
    return Reply(root, name, std::atoll(st.sessionId.c_str()), "", fields);
  }

  // Every other request needs the session of its user.
  if (acc == accounts.end()) return Reply(root, name, -1, "用户不存在");
  AccountState& st = acc->second;
  const std::string session = TagValue(body, "SESSION_ID");
  if (st.takenOver || (session != st.sessionId &&
                       std::find(st.oldSessions.begin(), st.oldSessions.end(), session) !=
                           st.oldSessions.end()))
    return Reply(root, name, -201, "您的账号已在别处登录");
  if (st.sessionId.empty() || session != st.sessionId) return Reply(root, name, -203, "会话无效");
  if (requireCookie && cookie.find(st.cookie) == std::string::npos)
    return Reply(root, name, -204, "会话凭证无效");

  if (name == "check_user") return Reply(root, name, 0, "");

  if (name == "sys_time_query") {
    const auto [date, time] = Clock();
    std::string fields = El("CU_D", date) + "\r\n" + El("CU_T", time);
    if (tradingDay > 0) fields += "\r\n" + El("DAY", tradingDay);
    return Reply(root, name, 0, "", fields);
  }

  if (name == "firm_info") {
    Funds f = FundsOf(st);
    std::string cds = "<CDS>";
    for (const auto& cd : st.account.customerCodes) cds += El("CD", cd);
    cds += "</CDS>";
    std::string fields = El("FI", st.account.firmId) + "\r\n" + cds + "\r\n" +
                         El("IF", f.begin) + El("CM", 0.0) + El("CF", 0.0) + El("RM", f.margin) +
                         El("RF", f.floating) + El("OR_F", f.frozen) + El("OT_F", 0.0) +
                         El("UF", f.available) + El("FEE", f.fee) + El("PL", f.profit) +
                         El("EQT", f.equity) + El("IOF", f.transfers) + El("HPF", f.floating) +
                         El("OC", 0.0) + El("RP", 0.0) + El("DRP", 0.0) + El("FP", 0.0) +
                         El("MRP", 0.0) + El("RPM", 0.0) + El("NFL", f.floating) +
                         El("NUF", f.available) + El("NQY", f.equity) + El("SRYQF", 0.0);
    return Reply(root, name, 0, "", fields);
  }

  if (name == "change_password") {
    if (TagValue(body, "OLD_PASSWORD") != st.account.password) return Reply(root, name, -3, "旧密码错误");
    std::string fresh = TagValue(body, "NEW_PASSWORD");
    if (fresh.empty()) return Reply(root, name, -4, "新密码不能为空");
    st.account.password = fresh;
    return Reply(root, name, 0, "");
  }

  if (name.compare(0, 5, "bank_") == 0) {
    auto bank = std::find_if(st.account.banks.begin(), st.account.banks.end(),
                             [&](const SimBank& b) { return b.id == TagValue(body, "BANK_ID"); });
    if (name == "bank_list") {
      std::vector<std::string> recs;
      for (const auto& b : st.account.banks)
        recs.push_back(El("BANK_ID", b.id) + El("BRANCH_ID", b.branch) + El("BANK_NAME", b.name) +
                       El("BANK_ACCOUNT", b.account));
      return Reply(root, name, 0, "", {}, &recs);
    }
    if (name == "bank_limit") return Reply(root, name, 0, "", El("LIMIT", st.account.withdrawalFloor));
    if (bank == st.account.banks.end()) return Reply(root, name, -30, "银行不存在");
    if (name == "bank_transfer_detail") return Reply(root, name, 0, "", {}, &st.transfers);
    if (TagValue(body, "FUND_PASSWORD") != st.account.password) return Reply(root, name, -31, "资金密码错误");
    if (name == "bank_balance") {
      if (TagValue(body, "BANK_PASSWORD") != bank->password) return Reply(root, name, -32, "银行密码错误");
      return Reply(root, name, 0, "", El("BALANCE", bank->balance));
    }
    if (name == "bank_transfer") {
      double amount = 0;
      const std::string direction = TagValue(body, "DIRECTION");
      if (!ParseDouble(TagValue(body, "AMOUNT"), &amount) || amount <= 0) return Reply(root, name, -33, "转帐金额错误");
      if (direction == "1") {
        if (TagValue(body, "BANK_PASSWORD") != bank->password) return Reply(root, name, -32, "银行密码错误");
        if (bank->balance < amount) return Reply(root, name, -34, "银行余额不足");
        bank->balance -= amount;
        st.transferred += amount;
      } else if (direction == "2") {
        if (amount > FundsOf(st).available + 1e-6) return Reply(root, name, -35, "可取资金不足");
        bank->balance += amount;
        st.transferred -= amount;
      } else {
        return Reply(root, name, -33, "转帐方向错误");
      }
      st.transfers.push_back(El("SERIAL", static_cast<int>(st.transfers.size() + 1)) +
                             El("DIRECTION", direction == "1" ? "入金" : "出金") + El("AMOUNT", amount) +
                             El("STATUS", "成功") + El("TIME", Now()));
      return Reply(root, name, 0, direction == "1" ? "入金成功" : "出金成功");
    }
  }

  if (name == "querycommodity") {
    bool had = false;
    std::string filter = StripPrefix99(TagValue(body, "COMMODITY_ID"), &had);
    std::vector<std::string> recs;
    for (const auto& c : contracts) {
      if (!filter.empty() && filter != c.code) continue;
      recs.push_back(El("MA_I", c.market) + El("CO_I", c.code) + El("CO_N", c.name) +
                     El("CT_S", c.size) + El("SPREAD", c.tick) + El("STA", c.state));
    }
    return Reply(root, name, 0, "", {}, &recs);
  }

  if (name == "tradenum_query") {
    bool had = false;
    std::string code = StripPrefix99(TagValue(body, "COMMODITY_ID"), &had);
    const SimContract* c = FindContract(code);
    if (!c) return Reply(root, name, -5, "商品不存在");
    double price = 0;
    if (!ParseDouble(TagValue(body, "PRICE"), &price) || price <= 0) price = PriceOf(code, 0);
    long long n = 0;
    if (price > 0) {
      Funds f = FundsOf(st);
      n = static_cast<long long>(std::floor(std::max(0.0, f.available) /
                                            (price * c->size * (c->marginRate + c->feeRate))));
    }
    return Reply(root, name, 0, "", El("TRADENUM", std::to_string(n)));
  }

  if (name == "ordersubmit") {
    bool had = false;
    std::string code = StripPrefix99(TagValue(body, "COMMODITY_ID"), &had);
    const SimContract* c = had ? FindContract(code) : nullptr;
    if (!c) return Reply(root, name, -5, "商品不存在");
    if (c->state != "0" && c->state != "1") return Reply(root, name, -11, "商品暂停交易");
    std::string customer = TagValue(body, "CUSTOMER_ID");
    std::string expected =
        st.account.firmId + (st.account.customerCodes.empty() ? "" : st.account.customerCodes[0]);
    if (!customer.empty() && customer != expected) return Reply(root, name, -6, "客户代码错误");
    long long side = 0, settle = 0, qty = 0;
    double price = 0;
    if (!ParseInt(TagValue(body, "BUY_SELL"), &side) || (side != 1 && side != 2) ||
        !ParseInt(TagValue(body, "SETTLE_BASIS"), &settle) || (settle != 1 && settle != 2))
      return Reply(root, name, -12, "委托参数错误");
    if (!ParseInt(TagValue(body, "QTY"), &qty) || qty <= 0 || qty > 100000)
      return Reply(root, name, -13, "委托数量错误");
    if (!ParseDouble(TagValue(body, "PRICE"), &price) || price <= 0)
      return Reply(root, name, -14, "委托价格错误");
    if (settle == 1) {
      Funds f = FundsOf(st);
      if (price * qty * c->size * (c->marginRate + c->feeRate) > f.available + 1e-6)
        return Reply(root, name, -7, "可用资金不足");
    } else if (ClosableQty(user, code, static_cast<int>(side)) < qty) {
      return Reply(root, name, -8, "可平仓数量不足");
    }
    SimOrder o;
    o.orderNo = nextOrderNo++;
    o.user = user;
    o.code = code;
    o.side = static_cast<int>(side);
    o.settle = static_cast<int>(settle);
    o.closeMode = TagValue(body, "CLOSEMODE");
    o.timeFlag = TagValue(body, "TIMEFLAG");
    o.customerId = customer;
    o.price = price;
    o.qty = o.balance = static_cast<int>(qty);
    o.time = Now();
    orders.push_back(o);
    Match(code, -1);
    return Reply(root, name, 0, "", El("OR_N", o.orderNo));
  }

  if (name == "ordercancel") {
    long long no = 0;
    ParseInt(TagValue(body, "ORDER_NO"), &no);
    for (auto& o : orders) {
      if (o.orderNo != no || o.user != user) continue;
      if (o.state != 1 && o.state != 2) return Reply(root, name, -9, "委托不可撤销");
      o.state = o.balance < o.qty ? 5 : 6;
      o.cancelTime = Clock().second;
      return Reply(root, name, 0, "");
    }
    return Reply(root, name, -10, "委托不存在");
  }

  if (name == "my_weekorder_query") {
    std::string bs = TagValue(body, "BUY_SELL"), no = TagValue(body, "ORDER_NO");
    bool had = false;
    std::string code = StripPrefix99(TagValue(body, "COMMODITY_ID"), &had);
    std::vector<std::string> recs;
    for (const auto& o : orders) {
      if (o.user != user || (!bs.empty() && bs != std::to_string(o.side)) ||
          (!no.empty() && no != std::to_string(o.orderNo)) || (!code.empty() && code != o.code))
        continue;
      std::string r = El("OR_N", o.orderNo) + El("TIME", o.time) + El("TYPE", o.side) +
                      El("SE_F", o.settle) + El("CO_I", "99" + o.code) + El("PRI", o.price) +
                      El("QTY", o.qty) + El("BAL", o.balance) + El("WD_T", o.cancelTime) +
                      El("STA", o.state);
      // Only closes carry their close kind: the element means nothing for an open.
      if (o.settle == 2) r += El("TIMEFLAG", o.timeFlag);
      recs.push_back(r);
    }
    return Reply(root, name, 0, "", {}, &recs);
  }

  if (name == "querytrade") {
    std::vector<std::string> recs;
    for (const auto& t : trades) {
      if (t.user != user) continue;
      std::string r = El("TR_N", t.tradeNo) + El("OR_N", t.orderNo) + El("TI", t.time) +
                      El("TY", t.side) + El("SE_F", t.settle) + El("CO_I", "99" + t.code) +
                      El("PR", t.price) + El("QTY", t.qty);
      if (t.settle == 2)
        r += El("CLOSEMODE", t.closeMode) + El("TIMEFLAG", t.timeFlag) + El("LIQPL", t.closeProfit);
      r += El("COMM", t.commission);
      recs.push_back(r);
    }
    if (recs.empty()) return Reply(root, name, -202, "没有成交记录");
    return Reply(root, name, 0, "", {}, &recs);
  }

  if (name == "holding_query") {
    bool had = false;
    std::string filter = StripPrefix99(TagValue(body, "COMMODITY_ID"), &had);
    std::vector<std::string> recs;
    for (const auto& [code, pos] : st.positions) {
      if (!filter.empty() && filter != code) continue;
      int lv = 0, sv = 0;
      double lsum = 0, ssum = 0;
      for (const auto& l : pos.longLots) { lv += l.qty; lsum += l.price * l.qty; }
      for (const auto& l : pos.shortLots) { sv += l.qty; ssum += l.price * l.qty; }
      if (lv == 0 && sv == 0) continue;
      recs.push_back(El("CO_I", "99" + code) + El("BU_H", lv) + El("BU_A", lv ? lsum / lv : 0.0) +
                     El("SE_H", sv) + El("SE_A", sv ? ssum / sv : 0.0));
    }
    if (recs.empty()) return Reply(root, name, -202, "没有持仓");
    return Reply(root, name, 0, "", {}, &recs);
  }

  if (name == "holdpositionbyprice") {
    bool had = false;
    std::string code = StripPrefix99(TagValue(body, "COMMODITY_ID"), &had);
    const SimContract* c = FindContract(code);
    std::vector<std::string> recs;
    auto pos = st.positions.find(code);
    if (c && pos != st.positions.end()) {
      for (const auto& l : pos->second.longLots)
        recs.push_back(El("BS", 1) + El("PRI", l.price) + El("QTY", l.qty) +
                       El("MAR", l.price * l.qty * c->size * c->marginRate));
      for (const auto& l : pos->second.shortLots)
        recs.push_back(El("BS", 2) + El("PRI", l.price) + El("QTY", l.qty) +
                       El("MAR", l.price * l.qty * c->size * c->marginRate));
    }
    return Reply(root, name, 0, "", {}, &recs);
  }

  return Reply(root, name, -99, "未知请求");
}

std::string ErrorReply(const std::string& body, long long retcode, const std::string& message) {
  std::string name = ReqName(body);
  return Reply(name == "tradenum_query" ? "QENT" : "ZELK_MOBILE", name, retcode, message);
}

std::string StripRetcode(const std::string& reply) {
  std::string r = reply;
  size_t p = r.find("<RETCODE>");
  if (p == std::string::npos) return r;
  size_t e = r.find("</RETCODE>", p);
  r.erase(p, e == std::string::npos ? std::string::npos : e + 10 - p);
  return r;
}

}  // namespace trade_sim
