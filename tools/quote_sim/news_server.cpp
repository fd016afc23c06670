#include "tools/quote_sim/news_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <string>

namespace quote_sim {
namespace {

// The fixed headlines: type, star, title; each one minute after the one before, ending at the
// start of the serving, and one more every headlineEverySeconds after it.
struct Headline {
  int type;
  int star;
  const char* title;
};
const Headline kHeadlines[] = {
    {1, 0, "央行开展逆回购操作 市场流动性合理充裕"},
    {2, 1, "沪铜主力合约夜盘收涨 库存继续下降"},
    {3, 0, "大豆到港量增加 豆粕现货价格走弱"},
    {1, 0, "统计局公布上月工业增加值数据"},
    {2, 0, "沪铝期货持仓创年内新高"},
    {4, 0, "交易所调整部分合约交易保证金比例"},
    {3, 1, "玉米淀粉开工率回升 下游需求平稳"},
    {2, 0, "伦铜三个月期货窄幅震荡"},
    {1, 0, "人民币中间价小幅上调"},
    {4, 0, "关于节假日期间交易安排的通知"},
};
// A rolling headline, made from its number: a product or index, a move and figures, so the
// headlines that follow one another read apart.
Headline RollingHeadline(int n, std::string* title) {
  uint64_t h = (static_cast<uint64_t>(n) + 1) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  auto pick = [&](uint64_t count) {
    const uint64_t v = h % count;
    h /= count;
    return static_cast<size_t>(v);
  };
  // The commodities first (inventories are theirs), then the index futures (the first of them
  // has options), then the treasury futures.
  static const char* const kProducts[] = {"沪铜", "沪金", "沪银", "沪铝", "沪锌", "螺纹钢", "橡胶", "燃油",
                                          "豆粕", "玉米", "白糖", "棉花", "沪深300股指", "中证500股指", "国债期货"};
  constexpr size_t kCommodities = 12, kWithOptions = 13;
  static const char* const kMoves[] = {"上涨",     "震荡走高", "快速拉升", "冲高回落",
                                       "小幅下跌", "低开高走", "窄幅整理", "增仓下行"};
  static const char* const kIndexes[] = {"上证指数", "深证成指", "创业板指", "沪深300", "上证50"};
  const size_t which = pick(std::size(kProducts));
  const char* product = kProducts[which];
  const double percent = static_cast<double>(pick(300) + 1) / 100;
  const bool up = pick(2) == 0;
  char line[96];
  Headline out{2, 0, nullptr};
  switch (pick(5)) {
    case 0:
      std::snprintf(line, sizeof line, "%s主力合约%s %.2f%%", product, kMoves[pick(std::size(kMoves))], percent);
      break;
    case 1:
      std::snprintf(line, sizeof line, "%s库存%s%d吨", kProducts[which % kCommodities], up ? "增加" : "减少",
                    static_cast<int>(100 + pick(9000)));
      break;
    case 2:
      std::snprintf(line, sizeof line, "%s%s%.2f%% 成交额%d亿元", kIndexes[pick(std::size(kIndexes))], up ? "上涨" : "下跌",
                    percent, static_cast<int>(2000 + pick(8000)));
      out.type = 1;
      break;
    case 3:
      std::snprintf(line, sizeof line, "交易所调整%s合约交易保证金比例", product);
      out = {4, 1, nullptr};
      break;
    default:
      std::snprintf(line, sizeof line, "%s期权成交活跃 隐含波动率%s", kProducts[which % kWithOptions],
                    up ? "上升" : "回落");
      out.type = 3;
  }
  *title = line;
  return out;
}
constexpr int kFixed = sizeof kHeadlines / sizeof kHeadlines[0];
constexpr int kTitles = 20;

std::string Query(const std::string& query, const char* key) {
  const std::string want = std::string(key) + "=";
  size_t at = 0;
  while (at <= query.size()) {
    size_t end = query.find('&', at);
    if (end == std::string::npos) end = query.size();
    if (query.compare(at, want.size(), want) == 0) return query.substr(at + want.size(), end - at - want.size());
    at = end + 1;
  }
  return "";
}

std::string Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
    }
  }
  return out;
}

const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

std::string Page(const char* title, const char* text) {
  return std::string("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">"
                     "<title>") + title + "</title></head><body style=\"font-size:12px\"><h3>" + title +
         "</h3><p>" + text + "</p></body></html>";
}

}  // namespace

NewsServer::NewsServer(std::function<int64_t()> clock) : clock_(std::move(clock)) {
  if (!clock_) clock_ = [] { return static_cast<int64_t>(std::time(nullptr)); };
}

NewsServer::~NewsServer() { Stop(); }

std::string NewsServer::lastTarget() const {
  while (targetLock_.exchange(true)) {
  }
  std::string t = lastTarget_;
  targetLock_ = false;
  return t;
}

bool NewsServer::Start(uint16_t port, std::string* error) {
  started_ = clock_();
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd_ < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  int on = 1;
  setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
      ::pipe(wake_) != 0) {
    if (error) *error = std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  socklen_t n = sizeof a;
  getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
  port_ = ntohs(a.sin_port);
  thread_ = std::thread([this] { Serve(); });
  return true;
}

void NewsServer::Stop() {
  if (thread_.joinable()) {
    const char c = 0;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
  }
  for (int* fd : {&fd_, &wake_[0], &wake_[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

void NewsServer::Serve() {
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (p[1].revents) return;
    if (!(p[0].revents & POLLIN)) continue;
    const int c = ::accept(fd_, nullptr, nullptr);
    if (c < 0) continue;
    Answer(c);
    ::close(c);
  }
}

void NewsServer::Answer(int fd) {
  std::string request;
  char buffer[2048];
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) return;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  std::string target;
  if (request.compare(0, 4, "GET ") == 0) {
    const size_t end = request.find(' ', 4);
    if (end != std::string::npos) target = request.substr(4, end - 4);
  }
  while (targetLock_.exchange(true)) {
  }
  lastTarget_ = target;
  targetLock_ = false;
  std::string body, type;
  const bool found = !target.empty() && Body(target, &body, &type);
  char head[256];
  std::snprintf(head, sizeof head,
                "HTTP/1.0 %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
                found ? "200 OK" : "404 Not Found", found ? type.c_str() : "text/plain", body.size());
  const std::string reply = head + body;
  size_t at = 0;
  while (at < reply.size()) {
    const ssize_t n = ::send(fd, reply.data() + at, reply.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return;
    at += static_cast<size_t>(n);
  }
  ++answered_;
}

bool NewsServer::Body(const std::string& target, std::string* body, std::string* type) {
  const size_t mark = target.find('?');
  std::string path = target.substr(0, mark);
  const std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);
  for (size_t twice; (twice = path.find("//")) != std::string::npos;) path.erase(twice, 1);
  *type = "text/html; charset=gbk";
  if (path == "/webnews.html") {
    *type = "text/plain";
    *body = "[Group1]\r\ns1=127.0.0.1:" + std::to_string(port_) + "\r\n[Group2]\r\ns1=127.0.0.1:" +
            std::to_string(port_) + "\r\n";
    return true;
  }
  if (path == "/news/headlines.txt") {
    *type = "text/plain; charset=gbk";
    const int64_t now = clock_();
    const int rolled = headlineEverySeconds > 0 ? static_cast<int>((now - started_) / headlineEverySeconds) : 0;
    for (int i = 0; i < kFixed + rolled; ++i) {
      std::string rolling;
      Headline h = i < kFixed ? kHeadlines[i] : RollingHeadline(i - kFixed, &rolling);
      if (i >= kFixed) h.title = rolling.c_str();
      const time_t at = static_cast<time_t>(i < kFixed ? started_ - 60 * (kFixed - i)
                                                       : started_ + int64_t{headlineEverySeconds} * (i - kFixed + 1));
      std::tm utc{};
      gmtime_r(&at, &utc);
      char line[256];
      std::snprintf(line, sizeof line, "%d\t%d\t%d\t%04d%02d%02d\t%02d%02d\t%s\r\n", 1000 + i, h.type, h.star,
                    utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, h.title);
      *body += line;
    }
    return true;
  }
  if (path == "/" || path == "/index.html") {
    *body = Page("资讯中心", "今日要闻、期货动态与交易所公告。");
    return true;
  }
  static const std::map<std::string, std::pair<const char*, const char*>> kPages = {
      {"/sysmsg/index.htm", {"系统公告", "欢迎使用行情模拟服务器。"}},
      {"/rtmsg/101.htm", {"开盘提示", "各期货品种即将开盘，请做好交易准备。"}},
      {"/rtmsg/102.htm", {"交割提示", "部分合约进入交割月，请注意持仓风险。"}},
      {"/rtmsg/103.htm", {"收盘提示", "日盘交易即将结束。"}},
      {"/notice/201.htm", {"网络提示", "网络繁忙，请稍候。"}},
  };
  if (auto p = kPages.find(path); p != kPages.end()) {
    *body = Page(p->second.first, p->second.second);
    return true;
  }
  if (path == "/MsgClient/MsgWebClient.aspx") {
    ++f10Requests_;
    *type = "text/xml; charset=utf-8";
    const std::string kind = Query(query, "type");
    const std::string code = Decode(Query(query, "code"));
    static const char8_t* const kNames[kTitles] = {
        u8"公司概况", u8"财务分析", u8"股东研究", u8"经营分析", u8"股本结构", u8"资本运作", u8"行业分析",
        u8"重大事项", u8"分红融资", u8"公司公告", u8"研究报告", u8"盈利预测", u8"主力持仓", u8"龙虎榜单",
        u8"高管介绍", u8"相关资讯", u8"历史沿革", u8"参股控股", u8"同业比较", u8"风险提示"};
    if (kind == "idx") {
      *body = U8(u8"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Indexes>\r\n");
      for (int i = 0; i < kTitles; ++i)
        *body += "<Index ID=\"" + std::to_string(i + 1) + "\"><Title>" + U8(kNames[i]) + "</Title></Index>\r\n";
      *body += "</Indexes>\r\n";
      return true;
    }
    if (kind == "txt") {
      const int no = std::atoi(Query(query, "no").c_str());
      if (no < 1 || no > kTitles) return false;
      *body = std::string(U8(u8"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<News><Content>")) + U8(kNames[no - 1]) +
              " " + code + "\r\n\r\n" + U8(u8"本页为模拟资讯服务器提供的资料，仅供测试。") + "\r\n" +
              U8(u8"详情：http://127.0.0.1:") + std::to_string(port_) + "/index.html\r\n</Content></News>\r\n";
      return true;
    }
  }
  return false;
}

}  // namespace quote_sim
