// The simulator's information server: plain HTTP/1.0 on 127.0.0.1 for the terminal's news and
// company information. It serves the news-server list ("webnews.html", naming itself), the
// headline list ("news/headlines.txt": id, type, star, UTC yyyymmdd, UTC hhmm, title, tab
// separated, GBK, a new headline every headlineEverySeconds), the pages of the real-time messages
// and notices ("rtmsg/...", "notice/...", "sysmsg/..."), the news web page ("index.html"), and
// the company information interface "MsgClient//MsgWebClient.aspx" (type=idx: the title index of
// 20 pages; type=txt&no=N: page N), XML in UTF-8. Anything else is 404.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace quote_sim {

class NewsServer {
 public:
  // clock: UTC seconds of the headlines' times; empty: the host's.
  explicit NewsServer(std::function<int64_t()> clock = {});
  ~NewsServer();  // stops
  NewsServer(const NewsServer&) = delete;
  NewsServer& operator=(const NewsServer&) = delete;

  // Binds 127.0.0.1:port (0: a free port) and starts serving; false with a message in *error.
  bool Start(uint16_t port, std::string* error = nullptr);
  void Stop();
  uint16_t port() const { return port_; }
  // Requests answered so far, and those of the company information interface.
  int answered() const { return answered_; }
  int f10Requests() const { return f10Requests_; }
  // The path and query of the last request.
  std::string lastTarget() const;

  int headlineEverySeconds = 20;

  // The reply body of a request target ("/path?query"); false for 404.
  bool Body(const std::string& target, std::string* body, std::string* type);

 private:
  void Serve();
  void Answer(int fd);

  std::function<int64_t()> clock_;
  int64_t started_ = 0;
  int fd_ = -1;
  int wake_[2] = {-1, -1};
  uint16_t port_ = 0;
  std::atomic<int> answered_{0};
  std::atomic<int> f10Requests_{0};
  mutable std::atomic<bool> targetLock_{false};
  std::string lastTarget_;
  std::thread thread_;
};

}  // namespace quote_sim
