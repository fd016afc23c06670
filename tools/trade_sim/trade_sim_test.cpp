// The simulator seen from a raw socket client: every request kind, the HTTP layer, TLS and the
// fault options.
#include "tools/trade_sim/trade_sim.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <thread>

namespace trade_sim {
namespace {

struct HttpReply {
  bool ok = false;  // false: the connection closed before a whole reply
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

// A blocking HTTP/1.1 client on one connection, plain or TLS.
class Client {
 public:
  Client(uint16_t port, const std::string& caFile = {}) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval tv{20, 0};  // a hung simulator fails the test instead of hanging it
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (connected_ && !caFile.empty()) {
      ctx_ = SSL_CTX_new(TLS_client_method());
      SSL_CTX_load_verify_locations(ctx_, caFile.c_str(), nullptr);
      SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
      ssl_ = SSL_new(ctx_);
      X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
      SSL_set_fd(ssl_, fd_);
      connected_ = SSL_connect(ssl_) == 1;
    }
  }
  ~Client() {
    if (ssl_) SSL_free(ssl_);
    if (ctx_) SSL_CTX_free(ctx_);
    ::close(fd_);
  }
  bool connected() const { return connected_; }

  bool SendRaw(const std::string& s) {
    if (ssl_) return SSL_write(ssl_, s.data(), static_cast<int>(s.size())) == static_cast<int>(s.size());
    return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
  }

  HttpReply ReadReply() {
    HttpReply r;
    size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) return r;
    std::string head = buf_.substr(0, end);
    buf_.erase(0, end + 4);
    r.status = std::atoi(head.c_str() + 9);
    size_t p = head.find("\r\n");
    while (p != std::string::npos) {
      size_t q = head.find("\r\n", p + 2);
      std::string line = head.substr(p + 2, q == std::string::npos ? std::string::npos : q - p - 2);
      size_t c = line.find(':');
      std::string name = line.substr(0, c);
      for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      r.headers[name] = line.substr(line.find_first_not_of(' ', c + 1));
      p = q;
    }
    size_t length = std::strtoul(r.headers["content-length"].c_str(), nullptr, 10);
    while (buf_.size() < length)
      if (!Fill()) return r;
    r.body = buf_.substr(0, length);
    buf_.erase(0, length);
    r.ok = true;
    return r;
  }

  HttpReply Post(const std::string& body, const std::string& extraHeaders = {}) {
    std::string req = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: Keep-Alive\r\n" + extraHeaders +
                      "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (!SendRaw(req)) return {};
    return ReadReply();
  }

  // True when the peer closed the connection.
  bool Closed() { return !Fill(); }

 private:
  bool Fill() {
    char b[4096];
    long n = ssl_ ? SSL_read(ssl_, b, sizeof b) : ::recv(fd_, b, sizeof b, 0);
    if (n <= 0) return false;
    buf_.append(b, static_cast<size_t>(n));
    return true;
  }
  int fd_ = -1;
  bool connected_ = false;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  std::string buf_;
};

using Fields = std::vector<std::pair<std::string, std::string>>;

std::string Req(const std::string& name, const Fields& fields, const std::string& root = "ZELK_MOBILE") {
  std::string s = "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<" + root + ">\r\n<REQ name=\"" + name + "\">\r\n";
  for (const auto& [tag, value] : fields) s += "<" + tag + ">" + value + "</" + tag + ">\r\n";
  return s + "</REQ>\r\n</" + root + ">";
}

// The order request as the trade library lays it out, close fields with their line ends.
std::string Submit(const std::string& user, const std::string& session, const std::string& side,
                   const std::string& code, const std::string& price, const std::string& qty,
                   const std::string& settle, const std::string& timeFlag = "2",
                   const std::string& customer = "F018001") {
  return "<?xml version=\"1.0\" encoding = \"GB2312\"?>\r\n<ZELK_MOBILE>\r\n<REQ name=\"ordersubmit\">\r\n"
         "<USER_ID>" + user + "</USER_ID>\r\n<CUSTOMER_ID>" + customer + "</CUSTOMER_ID>\r\n<BUY_SELL>" +
         side + "</BUY_SELL>\r\n<COMMODITY_ID>" + code + "</COMMODITY_ID>\r\n<PRICE>" + price +
         "</PRICE>\r\n<QTY>" + qty + "</QTY>\r\n<SETTLE_BASIS>" + settle +
         "</SETTLE_BASIS>\r\n<CLOSEMODE>2\r\n</CLOSEMODE>\r\n<TIMEFLAG>\r\n" + timeFlag +
         "\r\n</TIMEFLAG>\r\n<SESSION_ID>" + session + "</SESSION_ID>\r\n</REQ>\r\n</ZELK_MOBILE>";
}

std::vector<std::string> Records(const std::string& body) {
  std::vector<std::string> out;
  for (size_t p = body.find("<REC>"); p != std::string::npos;) {
    size_t e = body.find("</REC>", p);
    out.push_back(body.substr(p + 5, e - p - 5));
    p = body.find("<REC>", e);
  }
  return out;
}

long Code(const std::string& body) {
  bool found = false;
  std::string v = TagValue(body, "RETCODE", &found);
  return found ? std::atol(v.c_str()) : 999999;
}

class TradeSimTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim_.Start()) << sim_.ErrorText(); }
  std::string Login(Client& c, const std::string& user = "1001", const std::string& pw = "111111") {
    HttpReply r = c.Post(Req("userlogin", {{"USER_ID", user}, {"PASSWORD", pw}}));
    EXPECT_TRUE(r.ok);
    return TagValue(r.body, "RETCODE");
  }
  HttpReply Ask(Client& c, const std::string& name, const std::string& session, Fields extra = {}) {
    Fields f{{"USER_ID", "1001"}};
    f.insert(f.end(), extra.begin(), extra.end());
    f.push_back({"SESSION_ID", session});
    return c.Post(Req(name, f, name == "tradenum_query" ? "QENT" : "ZELK_MOBILE"));
  }
  TradeSim sim_;
};

TEST_F(TradeSimTest, LoginAnswersByAccountAndPassword) {
  struct Case { const char* user; const char* password; long code; const char* message; };
  const Case cases[] = {
      {"1001", "111111", 1, ""},          // positive code: the session id
      {"1001", "bad", -2, "密码不正确"},
      {"9999", "x", -1, "用户不存在"},
  };
  for (const auto& k : cases) {
    Client c(sim_.Port());
    HttpReply r = c.Post(Req("userlogin", {{"USER_ID", k.user}, {"PASSWORD", k.password}}));
    ASSERT_TRUE(r.ok) << k.user;
    EXPECT_EQ(r.status, 200);
    long code = Code(r.body);
    if (k.code > 0) {
      EXPECT_GT(code, 0);
      EXPECT_EQ(TagValue(r.body, "NAME"), "张三");
      EXPECT_EQ(r.headers["set-cookie"], sim_.SessionCookie("1001") + "; Path=/");
      EXPECT_EQ(std::to_string(code), sim_.SessionId("1001"));
    } else {
      EXPECT_EQ(code, k.code) << k.user;
      EXPECT_EQ(TagValue(r.body, "MESSAGE"), k.message);
      EXPECT_EQ(r.headers.count("set-cookie"), 0u);
    }
  }
  // A second login reports the first one's time and makes the first session taken over.
  Client c(sim_.Port());
  std::string first = sim_.SessionId("1001");
  sim_.SetClock("2026-03-06", "09:15:00");
  HttpReply again = c.Post(Req("userlogin", {{"USER_ID", "1001"}, {"PASSWORD", "111111"}}));
  EXPECT_EQ(TagValue(again.body, "LAST_TIME"), "2026-01-05 10:00:00");
  EXPECT_EQ(TagValue(again.body, "LAST_IP"), "127.0.0.1");
  EXPECT_EQ(Code(Ask(c, "sys_time_query", first).body), -201);
  EXPECT_EQ(Code(Ask(c, "sys_time_query", "424242").body), -203);
  std::string now = TagValue(again.body, "RETCODE");
  HttpReply t = Ask(c, "sys_time_query", now);
  EXPECT_EQ(Code(t.body), 0);
  EXPECT_EQ(TagValue(t.body, "CU_D"), "2026-03-06");
  EXPECT_EQ(TagValue(t.body, "CU_T"), "09:15:00");
  bool hasDay = true;
  TagValue(t.body, "DAY", &hasDay);
  EXPECT_FALSE(hasDay);
  sim_.SetClock("2026-03-06", "21:00:00", 9);
  EXPECT_EQ(TagValue(Ask(c, "sys_time_query", now).body, "DAY"), "9");
  sim_.TakeOver("1001");
  EXPECT_EQ(Code(Ask(c, "sys_time_query", now).body), -201);
  EXPECT_EQ(Code(Ask(c, "querytrade", now).body), -201);
}

TEST_F(TradeSimTest, ContractsFirmAndMaximumVolume) {
  Client c(sim_.Port());
  std::string s = Login(c);
  HttpReply q = Ask(c, "querycommodity", s, {{"COMMODITY_ID", ""}});
  auto recs = Records(q.body);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(TagValue(recs[0], "CO_I"), "AG01");
  EXPECT_EQ(TagValue(recs[0], "MA_I"), "M1");
  EXPECT_EQ(TagValue(recs[0], "CO_N"), "白银");
  EXPECT_EQ(TagValue(recs[0], "CT_S"), "15.00");
  EXPECT_EQ(TagValue(recs[3], "STA"), "2");

  HttpReply f = Ask(c, "firm_info", s);
  EXPECT_EQ(TagValue(f.body, "FI"), "F01");
  std::string cds = f.body.substr(f.body.find("<CDS>"));
  EXPECT_EQ(TagValue(cds, "CD"), "8001");
  EXPECT_EQ(TagValue(f.body, "IF"), "1000000.00");
  EXPECT_EQ(TagValue(f.body, "UF"), "1000000.00");

  // 1,000,000 / (5000 * 15 * 0.1003) = 132.9...
  HttpReply m = Ask(c, "tradenum_query", s, {{"COMMODITY_ID", "AG01"}, {"BS_FLAG", "1"}, {"PRICE", "5000.00"}});
  EXPECT_NE(m.body.find("<QENT>"), std::string::npos);
  EXPECT_EQ(Code(m.body), 0);
  EXPECT_EQ(TagValue(m.body, "TRADENUM"), "132");
  EXPECT_EQ(Code(Ask(c, "tradenum_query", s, {{"COMMODITY_ID", "XX"}, {"BS_FLAG", "1"}, {"PRICE", "1"}}).body), -5);
}

TEST_F(TradeSimTest, OrderRefusals) {
  Client c(sim_.Port());
  std::string s = Login(c);
  struct Case { std::string body; long code; };
  const Case cases[] = {
      {Submit("1001", s, "1", "99AG01", "5000.00", "1", "1", "2", "F019999"), -6},  // customer code
      {Submit("1001", s, "1", "AG01", "5000.00", "1", "1"), -5},                   // no "99" prefix
      {Submit("1001", s, "1", "99XX01", "5000.00", "1", "1"), -5},
      {Submit("1001", s, "1", "99ZN04", "20000.00", "1", "1"), -11},               // suspended
      {Submit("1001", s, "3", "99AG01", "5000.00", "1", "1"), -12},
      {Submit("1001", s, "1", "99AG01", "5000.00", "0", "1"), -13},
      {Submit("1001", s, "1", "99AG01", "-1.00", "1", "1"), -14},
      {Submit("1001", s, "1", "99AG01", "5000.00", "500", "1"), -7},               // funds
      {Submit("1001", s, "2", "99AG01", "5000.00", "1", "2"), -8},                 // nothing to close
  };
  for (const auto& k : cases) {
    HttpReply r = c.Post(k.body);
    EXPECT_EQ(Code(r.body), k.code) << k.body;
    EXPECT_FALSE(TagValue(r.body, "MESSAGE").empty());
  }
  EXPECT_TRUE(sim_.Orders().empty());
  // An empty customer code is accepted (markets other than the first have none).
  EXPECT_EQ(Code(c.Post(Submit("1001", s, "1", "99SR03", "6000.00", "1", "1", "2", "")).body), 0);
}

TEST_F(TradeSimTest, OrdersFillAgainstThePriceIntoTradesPositionsAndFunds) {
  Client c(sim_.Port());
  std::string s = Login(c);
  EXPECT_EQ(Code(Ask(c, "querytrade", s, {{"LAST_TRADE_ID", ""}}).body), -202);
  EXPECT_EQ(Code(Ask(c, "holding_query", s, {{"COMMODITY_ID", ""}}).body), -202);

  HttpReply r = c.Post(Submit("1001", s, "1", "99AG01", "4900.00", "3", "1"));
  ASSERT_EQ(Code(r.body), 0);
  std::string orderNo = TagValue(r.body, "OR_N");
  sim_.SetPrice("AG01", 4950);  // above the buy limit: nothing fills
  auto orders = Records(Ask(c, "my_weekorder_query", s).body);
  ASSERT_EQ(orders.size(), 1u);
  EXPECT_EQ(TagValue(orders[0], "OR_N"), orderNo);
  EXPECT_EQ(TagValue(orders[0], "CO_I"), "99AG01");
  EXPECT_EQ(TagValue(orders[0], "STA"), "1");
  EXPECT_EQ(TagValue(orders[0], "TIME"), "2026-01-05 10:00:00");
  EXPECT_EQ(orders[0].find("<TIMEFLAG>"), std::string::npos);  // opens carry no close kind

  struct Step { double price; int maxFill; const char* sta; const char* bal; size_t trades; };
  const Step steps[] = {{4900, 1, "2", "2", 1}, {4890, -1, "3", "0", 2}};
  for (const auto& st : steps) {
    sim_.SetPrice("AG01", st.price, st.maxFill);
    auto o = Records(Ask(c, "my_weekorder_query", s).body);
    ASSERT_EQ(o.size(), 1u);
    EXPECT_EQ(TagValue(o[0], "STA"), st.sta);
    EXPECT_EQ(TagValue(o[0], "BAL"), st.bal);
    EXPECT_EQ(Records(Ask(c, "querytrade", s).body).size(), st.trades);
  }
  auto trades = Records(Ask(c, "querytrade", s).body);
  ASSERT_EQ(trades.size(), 2u);
  EXPECT_EQ(TagValue(trades[1], "PR"), "4890.00");
  EXPECT_EQ(TagValue(trades[1], "QTY"), "2");
  EXPECT_EQ(TagValue(trades[1], "TI"), "2026-01-05 10:00:00");
  EXPECT_EQ(TagValue(trades[1], "COMM"), "44.01");  // 4890 * 2 * 15 * 0.0003

  auto hold = Records(Ask(c, "holding_query", s, {{"COMMODITY_ID", ""}}).body);
  ASSERT_EQ(hold.size(), 1u);
  EXPECT_EQ(TagValue(hold[0], "CO_I"), "99AG01");
  EXPECT_EQ(TagValue(hold[0], "BU_H"), "3");
  EXPECT_EQ(TagValue(hold[0], "BU_A"), "4893.33");
  EXPECT_EQ(TagValue(hold[0], "SE_H"), "0");
  auto lines = Records(Ask(c, "holdpositionbyprice", s, {{"COMMODITY_ID", "99AG01"}}).body);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(TagValue(lines[0], "BS"), "1");
  EXPECT_EQ(TagValue(lines[0], "MAR"), "7350.00");  // 4900 * 1 * 15 * 0.1

  // A close-today sell: its close kind comes back in the order and trade lists.
  ASSERT_EQ(Code(c.Post(Submit("1001", s, "2", "99AG01", "5000.00", "1", "2", "1")).body), 0);
  EXPECT_EQ(Code(c.Post(Submit("1001", s, "2", "99AG01", "5000.00", "3", "2")).body), -8);
  sim_.SetPrice("AG01", 5000);
  auto o = Records(Ask(c, "my_weekorder_query", s).body);
  ASSERT_EQ(o.size(), 2u);
  EXPECT_EQ(TagValue(o[1], "TIMEFLAG"), "1");
  EXPECT_EQ(TagValue(o[1], "STA"), "3");
  auto t = Records(Ask(c, "querytrade", s).body);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(TagValue(t[2], "LIQPL"), "1500.00");  // (5000 - 4900) * 15
  EXPECT_EQ(TagValue(t[2], "CLOSEMODE"), "2");
  EXPECT_EQ(TagValue(t[2], "TIMEFLAG"), "1");

  // Funds follow: equity = start + close profit - fees + floating.
  HttpReply f = Ask(c, "firm_info", s);
  double eqt = std::atof(TagValue(f.body, "EQT").c_str());
  double expected = 1000000 + std::atof(TagValue(f.body, "PL").c_str()) -
                    std::atof(TagValue(f.body, "FEE").c_str()) + std::atof(TagValue(f.body, "RF").c_str());
  EXPECT_NEAR(eqt, expected, 0.011);
  EXPECT_EQ(TagValue(f.body, "PL"), "1500.00");

  // Cancel: an unfilled order becomes 6, a filled one cannot be cancelled.
  HttpReply open = c.Post(Submit("1001", s, "2", "99CU02", "70000.00", "1", "1"));
  std::string no = TagValue(open.body, "OR_N");
  EXPECT_EQ(Code(Ask(c, "ordercancel", s, {{"ORDER_NO", no}}).body), 0);
  EXPECT_EQ(Code(Ask(c, "ordercancel", s, {{"ORDER_NO", no}}).body), -9);
  EXPECT_EQ(Code(Ask(c, "ordercancel", s, {{"ORDER_NO", "1"}}).body), -10);
  auto after = Records(Ask(c, "my_weekorder_query", s, {{"ORDER_NO", no}}).body);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(TagValue(after[0], "STA"), "6");
  EXPECT_EQ(TagValue(after[0], "WD_T"), "10:00:00");
}

TEST_F(TradeSimTest, PasswordChange) {
  Client c(sim_.Port());
  std::string s = Login(c);
  struct Case { const char* oldPw; const char* newPw; long code; const char* now; };
  const Case cases[] = {{"wrong", "x", -3, "111111"}, {"111111", "", -4, "111111"}, {"111111", "abc&1", 0, "abc&1"}};
  for (const auto& k : cases) {
    std::string escaped = k.newPw;
    if (size_t p = escaped.find('&'); p != std::string::npos) escaped.replace(p, 1, "&amp;");
    HttpReply r = Ask(c, "change_password", s, {{"OLD_PASSWORD", k.oldPw}, {"NEW_PASSWORD", escaped}});
    EXPECT_EQ(Code(r.body), k.code);
    EXPECT_EQ(sim_.Password("1001"), k.now);
  }
  EXPECT_GT(Code(c.Post(Req("userlogin", {{"USER_ID", "1001"}, {"PASSWORD", "abc&amp;1"}})).body), 0);
}

TEST_F(TradeSimTest, FaultsAtTheTransport) {
  std::string s;
  {
    Client c(sim_.Port());
    s = Login(c);
  }
  struct Case {
    FaultKind kind;
    bool replies;       // a reply arrives
    bool hasRetcode;
    size_t ordersAfter;  // the order reached the books
  };
  const Case cases[] = {
      {FaultKind::DropBefore, false, false, 0},
      {FaultKind::DropAfter, false, false, 1},
      {FaultKind::NoRetcode, true, false, 2},
      {FaultKind::ErrorCode, true, true, 2},
  };
  for (const auto& k : cases) {
    Fault f;
    f.kind = k.kind;
    f.request = "ordersubmit";
    f.count = 1;
    f.retcode = -50;
    f.message = "系统繁忙";
    sim_.AddFault(f);
    Client c(sim_.Port());
    HttpReply r = c.Post(Submit("1001", s, "1", "99AG01", "4000.00", "1", "1"));
    EXPECT_EQ(r.ok, k.replies) << static_cast<int>(k.kind);
    if (!k.replies) {
      EXPECT_TRUE(c.Closed());
    }
    bool found = false;
    TagValue(r.body, "RETCODE", &found);
    EXPECT_EQ(found, k.hasRetcode);
    if (k.kind == FaultKind::ErrorCode) {
      EXPECT_EQ(TagValue(r.body, "MESSAGE"), "系统繁忙");
    }
    EXPECT_EQ(sim_.Orders().size(), k.ordersAfter);
    // The fault was used up: the next request on a fresh connection is answered normally.
    Client d(sim_.Port());
    EXPECT_EQ(Code(Ask(d, "sys_time_query", s).body), 0);
  }

  // A refused login, only for the login request, for as long as it is set.
  Fault refuse;
  refuse.kind = FaultKind::RefuseLogin;
  refuse.retcode = -7;
  refuse.message = "服务器维护中";
  sim_.AddFault(refuse);
  Client c(sim_.Port());
  EXPECT_EQ(Code(Ask(c, "sys_time_query", s).body), 0);
  for (int i = 0; i < 2; ++i) {
    HttpReply r = c.Post(Req("userlogin", {{"USER_ID", "1001"}, {"PASSWORD", "111111"}}));
    EXPECT_EQ(Code(r.body), -7);
    EXPECT_EQ(TagValue(r.body, "MESSAGE"), "服务器维护中");
  }
  sim_.ClearFaults();
  EXPECT_GT(Code(Login(c)), 0);
}

TEST_F(TradeSimTest, StallHoldsTheAnswerUntilReleasedOrStopped) {
  std::string s;
  {
    Client c(sim_.Port());
    s = Login(c);
  }
  for (FaultKind kind : {FaultKind::StallBefore, FaultKind::StallAfter}) {
    Fault f;
    f.kind = kind;
    f.request = "querytrade";
    f.count = 1;
    sim_.AddFault(f);
    std::atomic<bool> answered{false};
    HttpReply r;
    size_t before = sim_.Requests().size();
    std::thread t([&] {
      Client c(sim_.Port());
      r = Ask(c, "querytrade", s);
      answered = true;
    });
    while (sim_.Requests().size() == before) ::usleep(5000);
    EXPECT_FALSE(answered);
    sim_.ReleaseStall();
    t.join();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(Code(r.body), -202);
  }
  // Stop ends a stalled exchange without an answer.
  Fault f;
  f.kind = FaultKind::StallAfter;
  sim_.AddFault(f);
  HttpReply r;
  size_t before = sim_.Requests().size();
  std::thread t([&] {
    Client c(sim_.Port());
    r = Ask(c, "querytrade", s);
  });
  while (sim_.Requests().size() == before) ::usleep(5000);
  sim_.Stop();
  t.join();
  EXPECT_FALSE(r.ok);
}

TEST_F(TradeSimTest, HttpLayer) {
  {  // Keep-alive: several exchanges on one connection, the cookie logged as sent.
    Client c(sim_.Port());
    std::string s = Login(c);
    std::string cookie = "Cookie: " + sim_.SessionCookie("1001") + "\r\n";
    EXPECT_EQ(Code(c.Post(Req("sys_time_query", {{"USER_ID", "1001"}, {"SESSION_ID", s}}), cookie).body), 0);
    EXPECT_EQ(sim_.Requests().back().cookie, sim_.SessionCookie("1001"));
    sim_.RequireCookie(true);
    EXPECT_EQ(Code(c.Post(Req("sys_time_query", {{"USER_ID", "1001"}, {"SESSION_ID", s}})).body), -204);
    EXPECT_EQ(Code(c.Post(Req("sys_time_query", {{"USER_ID", "1001"}, {"SESSION_ID", s}}), cookie).body), 0);
    sim_.RequireCookie(false);
  }
  struct Case { std::string request; int status; bool closes; };
  const std::string body = Req("sys_time_query", {{"USER_ID", "1001"}, {"SESSION_ID", "0"}});
  const std::string len = "Content-Length: " + std::to_string(body.size()) + "\r\n";
  const Case cases[] = {
      {"POST / HTTP/1.1\r\nConnection: close\r\n" + len + "\r\n" + body, 200, true},
      {"POST / HTTP/1.0\r\n" + len + "\r\n" + body, 200, true},
      {"GET / HTTP/1.1\r\n\r\n", 405, true},
      {"POST / HTTP/1.1\r\n\r\n", 411, true},
      {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411, true},
      {"POST / HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n", 413, true},
  };
  for (const auto& k : cases) {
    Client c(sim_.Port());
    ASSERT_TRUE(c.SendRaw(k.request));
    HttpReply r = c.ReadReply();
    EXPECT_EQ(r.status, k.status) << k.request;
    EXPECT_EQ(c.Closed(), k.closes) << k.request;
  }
  {  // Expect: 100-continue gets its interim answer before the body is sent.
    Client c(sim_.Port());
    ASSERT_TRUE(c.SendRaw("POST / HTTP/1.1\r\nExpect: 100-continue\r\n" + len + "\r\n"));
    EXPECT_EQ(c.ReadReply().status, 100);
    ASSERT_TRUE(c.SendRaw(body));
    HttpReply r = c.ReadReply();
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["content-type"], "text/xml; charset=GB2312");
  }
}

TEST(TradeSimHttps, VerifiedTlsWithTheGeneratedCertificate) {
  SimOptions o;
  o.https = true;
  TradeSim sim(o);
  ASSERT_TRUE(sim.Start()) << sim.ErrorText();
  EXPECT_EQ(sim.Url().rfind("https://127.0.0.1:", 0), 0u);
  Client c(sim.Port(), sim.CertFile());
  ASSERT_TRUE(c.connected());
  HttpReply r = c.Post(Req("userlogin", {{"USER_ID", "1002"}, {"PASSWORD", "222222"}}));
  EXPECT_GT(Code(r.body), 0);
  HttpReply k = c.Post(Req("sys_time_query", {{"USER_ID", "1002"}, {"SESSION_ID", sim.SessionId("1002")}}));
  EXPECT_EQ(Code(k.body), 0);
  // A client that does not trust the certificate cannot talk to it.
  SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(sim.Port());
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  SSL* ssl = SSL_new(ctx);
  SSL_set_fd(ssl, fd);
  EXPECT_NE(SSL_connect(ssl), 1);
  SSL_free(ssl);
  SSL_CTX_free(ctx);
  ::close(fd);
}

TEST(TradeSimTagValue, ReadsTrimmedUnescapedValues) {
  struct Case { const char* text; const char* tag; const char* value; bool found; };
  const Case cases[] = {
      {"<A> x y </A>", "A", "x y", true},
      {"<CLOSEMODE>2\r\n</CLOSEMODE>", "CLOSEMODE", "2", true},
      {"<TIMEFLAG>\r\n1\r\n</TIMEFLAG>", "TIMEFLAG", "1", true},
      {"<P>a&amp;b&lt;c</P>", "P", "a&b<c", true},
      {"<B>1</B>", "A", "", false},
      {"<A>tail", "A", "tail", true},
  };
  for (const auto& k : cases) {
    bool found = !k.found;
    EXPECT_EQ(TagValue(k.text, k.tag, &found), k.value) << k.text;
    EXPECT_EQ(found, k.found) << k.text;
  }
}

// A simulator started again on the same day hands out numbers its last run did not.
TEST(TradeSimNumbers, OrdersAndTradesCountFromTheGivenFirstNumbers) {
  SimOptions options;
  options.firstOrderNo = 17660000000LL;
  options.firstTradeNo = 17660000005LL;
  TradeSim sim(options);
  ASSERT_TRUE(sim.Start()) << sim.ErrorText();
  Client c(sim.Port());
  HttpReply r = c.Post(Req("userlogin", {{"USER_ID", "1001"}, {"PASSWORD", "111111"}}));
  const std::string s = TagValue(r.body, "RETCODE");
  r = c.Post(Submit("1001", s, "1", "99AG01", "5000.00", "1", "1"));
  ASSERT_EQ(Code(r.body), 0);
  EXPECT_EQ(TagValue(r.body, "OR_N"), "17660000000");
  r = c.Post(Submit("1001", s, "1", "99AG01", "5000.00", "1", "1"));
  EXPECT_EQ(TagValue(r.body, "OR_N"), "17660000001");
  r = c.Post(Req("querytrade", {{"USER_ID", "1001"}, {"LAST_TRADE_ID", ""}, {"SESSION_ID", s}}));
  const auto trades = Records(r.body);
  ASSERT_EQ(trades.size(), 2u);
  EXPECT_NE(r.body.find("17660000005"), std::string::npos);
  EXPECT_NE(r.body.find("17660000006"), std::string::npos);
  sim.Stop();
}

TEST(TradeSimPriceLines, ReadsCodesAndPricesAndSkipsTheRest) {
  using P = std::vector<std::pair<std::string, double>>;
  struct Case { const char* text; P prices; };
  const Case cases[] = {
      {"AG01 7530\nCU02 78010.5\n", {{"AG01", 7530}, {"CU02", 78010.5}}},
      {"# the quotes of 22:30\r\nAG01\t7530\r\n\r\n", {{"AG01", 7530}}},
      {"AG01 7530 # after the open\n", {{"AG01", 7530}}},
      {"AG01\nAG01 0\nAG01 -3\nAG01 x\nAG01 7530 9\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParsePriceLines(c.text), c.prices) << c.text;
}

// The bank requests: the account's banks, a balance behind both passwords, transfers both ways
// moving the funds, and their records.
TEST_F(TradeSimTest, BankTransfers) {
  Client c(sim_.Port());
  std::string s = Login(c);
  auto banks = Records(Ask(c, "bank_list", s).body);
  ASSERT_EQ(banks.size(), 2u);
  EXPECT_EQ(TagValue(banks[0], "BANK_ACCOUNT"), "6222020200112233");
  EXPECT_EQ(TagValue(Ask(c, "bank_limit", s, {{"BANK_ID", "0001"}}).body, "LIMIT"), "100");
  Fields bank{{"BANK_ID", "0001"}, {"FUND_PASSWORD", "111111"}, {"BANK_PASSWORD", "123456"}};
  EXPECT_EQ(TagValue(Ask(c, "bank_balance", s, bank).body, "BALANCE"), "200000.00");
  Fields wrong{{"BANK_ID", "0001"}, {"FUND_PASSWORD", "x"}, {"BANK_PASSWORD", "123456"}};
  EXPECT_EQ(Code(Ask(c, "bank_balance", s, wrong).body), -31);
  struct Case { const char* direction; const char* amount; long code; const char* balance; };
  const Case cases[] = {{"1", "5000", 0, "195000.00"}, {"2", "2000", 0, "197000.00"}, {"1", "0", -33, "197000.00"},
                        {"1", "999999", -34, "197000.00"}, {"2", "99999999", -35, "197000.00"}};
  for (const auto& k : cases) {
    Fields f = bank;
    f.push_back({"AMOUNT", k.amount});
    f.push_back({"DIRECTION", k.direction});
    EXPECT_EQ(Code(Ask(c, "bank_transfer", s, f).body), k.code) << k.amount;
    EXPECT_EQ(TagValue(Ask(c, "bank_balance", s, bank).body, "BALANCE"), k.balance);
  }
  // The day's deposits and withdrawals are their own figure: the start balance stays.
  const std::string firm = Ask(c, "firm_info", s).body;
  EXPECT_EQ(TagValue(firm, "IF"), "1000000.00");
  EXPECT_EQ(TagValue(firm, "IOF"), "3000.00");
  EXPECT_EQ(TagValue(firm, "EQT"), "1003000.00");
  EXPECT_EQ(TagValue(firm, "UF"), "1003000.00");
  auto records = Records(Ask(c, "bank_transfer_detail", s, {{"BANK_ID", "0001"}}).body);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(TagValue(records[1], "DIRECTION"), "出金");
  EXPECT_EQ(Code(Ask(c, "bank_nonsense", s, {{"BANK_ID", "0001"}, {"FUND_PASSWORD", "111111"}}).body), -99);
}

// A running clock is told in the exchanges' time: the server's date and time, its trades and its
// transfers are those of the moment asked, until a test sets the clock still.
TEST(TradeSimClock, ARunningClockDatesTheServerTimeTradesAndTransfers) {
  int64_t now = 1797474600;  // 2026-12-17 02:30:00 UTC, 10:30:00 in UTC+8
  SimOptions options;
  options.clockUtc = [&now] { return now; };
  TradeSim sim(options);
  ASSERT_TRUE(sim.Start()) << sim.ErrorText();
  Client c(sim.Port());
  const std::string s = TagValue(c.Post(Req("userlogin", {{"USER_ID", "1001"}, {"PASSWORD", "111111"}})).body, "RETCODE");
  auto ask = [&](const std::string& name, Fields extra = {}) {
    Fields f{{"USER_ID", "1001"}};
    f.insert(f.end(), extra.begin(), extra.end());
    f.push_back({"SESSION_ID", s});
    return c.Post(Req(name, f)).body;
  };
  std::string t = ask("sys_time_query");
  EXPECT_EQ(TagValue(t, "CU_D"), "2026-12-17");
  EXPECT_EQ(TagValue(t, "CU_T"), "10:30:00");
  now += 16 * 3600 + 5;  // past midnight in UTC+8
  t = ask("sys_time_query");
  EXPECT_EQ(TagValue(t, "CU_D"), "2026-12-18");
  EXPECT_EQ(TagValue(t, "CU_T"), "02:30:05");
  sim.SetPrice("AG01", 5000);
  EXPECT_EQ(Code(c.Post(Submit("1001", s, "1", "99AG01", "5000", "1", "1")).body), 0);
  const auto trades = sim.Trades("1001");
  ASSERT_EQ(trades.size(), 1u);
  EXPECT_EQ(trades[0].time, "2026-12-18 02:30:05");
  EXPECT_EQ(Code(ask("bank_transfer", {{"BANK_ID", "0001"}, {"FUND_PASSWORD", "111111"}, {"BANK_PASSWORD", "123456"},
                                       {"AMOUNT", "100"}, {"DIRECTION", "1"}})),
            0);
  const auto transfers = Records(ask("bank_transfer_detail", {{"BANK_ID", "0001"}}));
  ASSERT_EQ(transfers.size(), 1u);
  EXPECT_EQ(TagValue(transfers[0], "TIME"), "2026-12-18 02:30:05");
  sim.SetClock("2026-03-06", "09:15:00");
  now += 3600;
  EXPECT_EQ(TagValue(ask("sys_time_query"), "CU_T"), "09:15:00");
}

// The request hook hears each request as it arrives, a refused order too.
TEST(TradeSimRequestHook, TellsEachRequest) {
  SimOptions options;
  std::vector<std::string> heard;  // the hook runs under the simulator's lock
  options.onRequest = [&](const SimRequest& r) { heard.push_back(r.name + " " + TagValue(r.body, "COMMODITY_ID")); };
  TradeSim sim(options);
  ASSERT_TRUE(sim.Start()) << sim.ErrorText();
  Client c(sim.Port());
  HttpReply r = c.Post(Req("userlogin", {{"USER_ID", "1001"}, {"PASSWORD", "111111"}}));
  const std::string s = TagValue(r.body, "RETCODE");
  ASSERT_EQ(Code(c.Post(Submit("1001", s, "1", "99AG01", "5000.00", "1", "1")).body), 0);
  EXPECT_NE(Code(c.Post(Submit("1001", s, "1", "99XX99", "5000.00", "1", "1")).body), 0);
  sim.Stop();
  EXPECT_EQ(heard, (std::vector<std::string>{"userlogin ", "ordersubmit 99AG01", "ordersubmit 99XX99"}));
}

}  // namespace
}  // namespace trade_sim
