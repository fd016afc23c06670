// The HTTP client and the web-news probe against a local HTTP server on loopback.
#include "client/net/http_get.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/temp_tree.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/winsock.h"

namespace {

// What the server does with one connection: the bytes to send, sent in pieces of chunk bytes,
// then the connection closes.
struct Answer {
  // Sent verbatim, so a case can be malformed HTTP; when empty, the connection closes without a
  // byte sent.
  std::string bytes;
  size_t chunk = 0;  // 0: all at once
};

// Serves each connection on its own thread; with a barrier of n, no connection is answered
// before n have sent their requests.
class HttpServer {
 public:
  // The socket is bound and listening before the constructor returns, so a test may connect right
  // away; the connection waits in the backlog until the acceptor takes it.
  HttpServer(const char* address, std::function<Answer(const std::string&)> answer, int barrier = 1)
      : answer_(std::move(answer)), barrier_(barrier) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(address);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 8);
    // The address was bound with port 0, so the system picked a free port; it is read back here
    // for port().
    int len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { Accept(); });
  }
  // The order matters: the flag is set before the socket closes, so the acceptor leaves its loop
  // however accept returns, and the acceptor is joined before workers_ is walked because it is the
  // thread that adds to it.
  ~HttpServer() {
    stopping_ = true;
    closesocket(listener_);
    acceptor_.join();
    for (std::thread& t : workers_) t.join();
  }
  int port() const { return port_; }
  // Returns a copy taken under the lock, since workers may still be appending.
  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> lock(mu_);
    return requests_;
  }

 private:
  void Accept() {
    for (;;) {
      SOCKET s = accept(listener_, nullptr, nullptr);
      // A connection accepted after stopping_ was set is closed unserved, so no new worker starts
      // during destruction.
      if (s == INVALID_SOCKET || stopping_) {
        if (s != INVALID_SOCKET) closesocket(s);
        return;
      }
      workers_.emplace_back([this, s] { Serve(s); });
    }
  }
  void Serve(SOCKET s) {
    // Bounds a silent client to 5 seconds per read; otherwise its worker would block and the
    // destructor's join with it.
    const DWORD bound = 5000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&bound), 4);
    std::string request;
    char buf[1024];
    // Searches the whole text gathered so far, so a blank line split between two reads is still
    // found.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const int n = recv(s, buf, sizeof buf, 0);
      if (n <= 0) break;
      request.append(buf, n);
    }
    {
      std::unique_lock<std::mutex> lock(mu_);
      // Recorded before the answer goes out, so a test whose transfer has returned finds its
      // request in Requests(). A request cut short is recorded as well.
      requests_.push_back(request);
      arrived_.notify_all();
      // Waiting releases mu_, which lets the other workers record their requests. With a barrier
      // of 1 the condition already holds; if a peer stays away, the answer goes out after 30
      // seconds instead of hanging the test.
      arrived_.wait_for(lock, std::chrono::seconds(30),
                        [this] { return int(requests_.size()) >= barrier_; });
    }
    const Answer a = answer_(request);
    // For a chunk of 0 the step is one more than the size, so a single pass sends everything and
    // the step is not zero even for an empty answer. Ten bytes in chunks of 4 go out as 4, 4 and
    // 2.
    const size_t chunk = a.chunk ? a.chunk : a.bytes.size() + 1;
    for (size_t at = 0; at < a.bytes.size(); at += chunk) {
      send(s, a.bytes.data() + at, int(std::min(chunk, a.bytes.size() - at)), 0);
      // The pause gives the client a chance to see several short reads instead of one joined
      // block.
      if (a.chunk) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    closesocket(s);
  }

  // Runs on the worker threads outside mu_, possibly several at once, so a callback must not
  // change shared state without its own lock.
  std::function<Answer(const std::string&)> answer_;
  // Compared with the total of recorded requests, which does not shrink: once reached, later
  // connections are answered without waiting.
  int barrier_;
  SOCKET listener_;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
  // Guards requests_. workers_ needs no lock: the acceptor alone touches it until the destructor
  // has joined that thread.
  std::mutex mu_;
  std::condition_variable arrived_;
  std::vector<std::string> requests_;
};

std::string Ok(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The private temp folder's entries left by transfers.
int LeftoverBodies() {
  // The folder is a Windows-style path; the directory iterator needs the host path it maps to.
  std::string folder;
  kwin::MapPath(kwin::PrivateTempFolder().c_str(), folder);
  int n = 0;
  // With an error code a missing folder does not throw; the loop then runs zero times and the
  // count is 0.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    // A starts-with test. The process id in the prefix keeps out files left by other processes.
    if (e.path().filename().string().rfind("http_" + std::to_string(::getpid()) + "_", 0) == 0) ++n;
  }
  return n;
}

// The proxy variables and the direct port belong to the whole process, so they are reset around
// the tests; otherwise one test, or the machine's own proxy setting, would redirect another's
// transfers.
class HttpGetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    tree_.LayOutInstallation();
    ASSERT_TRUE(tree_.WriteFile("korlan/cfg/old.txt", "old"));
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
  }
  void TearDown() override {
    korlan::testing::SetHttpDirectPort(0);
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    WSACleanup();
  }
  kwin::testing::TempTree tree_;
};

TEST_F(HttpGetTest, ReplyKindsDecideWhetherTheDestinationIsReplaced) {
  // Large enough to need many reads: the 68 header bytes and 10000 body bytes go out in 15 pieces
  // of at most 700. The truncated case sends 3000 bytes in all, so 2932 of the announced 10000
  // body bytes arrive.
  const std::string body(10000, 'x');
  struct Case {
    const char* name;
    Answer answer;
    bool ok;
  } cases[] = {
      {"whole body in many pieces", {Ok(body), 700}, true},
      {"empty body", {Ok(""), 0}, true},
      {"no Content-Length", {"HTTP/1.0 200 OK\r\n\r\n" + body, 0}, false},
      {"closed before the announced length", {Ok(body).substr(0, 3000), 0}, false},
      {"not 200", {"HTTP/1.0 404 Not Found\r\nContent-Length: 3\r\n\r\nno!", 0}, false},
      {"200 OK only in a field", {"HTTP/1.0 302 Found\r\nX-Was: 200 OK\r\nContent-Length: 1\r\n\r\nx", 0}, false},
      {"header never ends", {"HTTP/1.0 200 OK\r\n" + std::string(5000, 'h'), 0}, false},
      {"closed at once", {"", 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for each case because a successful one has replaced it.
    ASSERT_TRUE(tree_.WriteFile("korlan/cfg/old.txt", "old"));
    HttpServer server("127.0.0.1", [&](const std::string&) { return c.answer; });
    korlan::testing::SetHttpDirectPort(server.port());
    EXPECT_EQ(HttpGetFile("127.0.0.1", "info/page.xml", "..\\cfg\\old.txt", 3000, false), c.ok);
    // On success the file must hold what follows the first blank line, without the headers; on
    // failure it must still hold the old text.
    const std::string expected = !c.ok ? "old" : c.answer.bytes.substr(c.answer.bytes.find("\r\n\r\n") + 4);
    EXPECT_EQ(tree_.ReadFile("korlan/cfg/old.txt"), expected);
    ASSERT_EQ(server.Requests().size(), 1u);
    // The path is passed without a leading slash and must appear with one in the request line.
    EXPECT_EQ(server.Requests()[0].rfind("GET /info/page.xml HTTP/1.0\r\n", 0), 0u);
    EXPECT_NE(server.Requests()[0].find("\r\nHost: 127.0.0.1\r\n"), std::string::npos);
  }
  EXPECT_EQ(LeftoverBodies(), 0);
}

TEST_F(HttpGetTest, TwoTransfersAtOnceKeepTheirOwnBodies) {
  // Neither is answered before both have asked, so both bodies are in flight together.
  HttpServer server(
      "127.0.0.1",
      [](const std::string& request) {
        // The space after the path makes the match exact. The two bodies differ in their letter,
        // so bytes mixed between the transfers would show in the comparison.
        const bool first = request.find("GET /a ") != std::string::npos;
        return Answer{Ok(std::string(6000, first ? 'a' : 'b')), 500};
      },
      2);
  korlan::testing::SetHttpDirectPort(server.port());
  bool okA = false, okB = false;
  // Time-outs that outlast the server's wait for the other transfer, however busy the machine.
  std::thread a([&] { okA = HttpGetFile("127.0.0.1", "a", "..\\cfg\\a.txt", 60000, false); });
  std::thread b([&] { okB = HttpGetFile("127.0.0.1", "b", "..\\cfg\\b.txt", 60000, false); });
  a.join();
  b.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/a.txt"), std::string(6000, 'a'));
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/b.txt"), std::string(6000, 'b'));
  EXPECT_EQ(LeftoverBodies(), 0);
}

TEST_F(HttpGetTest, ProxyFromTheEnvironmentExceptForLoopback) {
  HttpServer proxy("127.0.0.1", [](const std::string&) { return Answer{Ok("via proxy")}; });
  // Scheme, user part and trailing slash must all be stripped to reach host and port. The proxy
  // itself sits on loopback, which is allowed: the exemption looks at the target host.
  const std::string value = "http://user:pw@127.0.0.1:" + std::to_string(proxy.port()) + "/";
  setenv("HTTP_PROXY", value.c_str(), 1);
  EXPECT_TRUE(HttpGetFile("news.example", "webnews.html", "..\\cfg\\p.txt", 3000, false));
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/p.txt"), "via proxy");
  ASSERT_EQ(proxy.Requests().size(), 1u);
  const std::string sent = proxy.Requests()[0];
  EXPECT_EQ(sent.rfind("GET http://news.example/webnews.html HTTP/1.0\r\nHost: news.example\r\n", 0), 0u);
  // The user part of the proxy value must not show up in the request.
  EXPECT_EQ(sent.find("pw"), std::string::npos);

  // A loopback target goes straight to it, the proxy untouched.
  HttpServer direct("127.0.0.1", [](const std::string&) { return Answer{Ok("direct")}; });
  korlan::testing::SetHttpDirectPort(direct.port());
  EXPECT_TRUE(HttpGetFile("127.0.0.1", "x", "..\\cfg\\d.txt", 3000, false));
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/d.txt"), "direct");
  EXPECT_EQ(proxy.Requests().size(), 1u);

  struct Case {
    const char* value;
    const char* host;
    bool proxied;
  } cases[] = {
      {"proxy.lan:3128", "news.example", true},
      {"http://proxy.lan", "news.example", false},  // no port
      {"proxy.lan:0", "news.example", false},
      {"proxy.lan:3128", "localhost", false},
      {"proxy.lan:3128", "127.8.0.1", false},
  };
  // HTTP_PROXY is still set from above, so the refused cases also show that an unusable http_proxy
  // does not fall back to it.
  for (const Case& c : cases) {
    setenv("http_proxy", c.value, 1);
    std::string host;
    int port = 0;
    EXPECT_EQ(HttpProxyFor(c.host, &host, &port), c.proxied) << c.value << " " << c.host;
  }
}

// One bad entry refuses the whole list: in the three-part case the host is correctly listed as s2,
// and in the case without s1 it is listed in the other group, yet both must fail.
TEST_F(HttpGetTest, NewsServerListCheck) {
  struct Case {
    const char* list;
    const char* host;
    bool ok;
  } cases[] = {
      {"[Group1]\r\ns1=10.0.0.1\r\ns2=10.0.0.2\r\n[Group2]\r\ns1=10.1.0.1\r\n", "10.1.0.1", true},
      {"[Group1]\r\ns1=10.0.0.1\r\n", "10.0.0.9", false},               // not listed
      {"[Group1]\r\ns1=news.example\r\n", "10.0.0.1", false},           // a host name
      {"[Group1]\r\ns1=10.0.0\r\ns2=10.0.0.1\r\n", "10.0.0.1", false},  // three parts
      {"[Group1]\r\nx=1\r\n[Group2]\r\ns1=10.0.0.1\r\n", "10.0.0.1", false},  // group without s1
      {"[G]\r\n", "10.0.0.1", false},                                   // 9 bytes or fewer
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/list.ini", c.list));
    EXPECT_EQ(CheckNewsServerList("list.ini", c.host), c.ok) << c.list;
  }
}

TEST_F(HttpGetTest, ProbeRecordsTheFirstServerWhoseListChecks) {
  // Names the server that is asked, so the check passes, and differs from the stored webnews.ini,
  // so its replacement is visible.
  const std::string fresh = "[Group1]\r\ns1=127.0.0.1\r\n[Group2]\r\ns1=10.9.9.9\r\n";
  HttpServer server("127.0.0.1", [&](const std::string&) { return Answer{Ok(fresh)}; });
  korlan::testing::SetHttpDirectPort(server.port());
  ASSERT_TRUE(tree_.WriteFile("korlan/bin/server.ini",
                              "[RIGHT]\r\nlastindex=1\r\nNetwork1=2\r\n"));
  // Group 2 first: nothing listens on 127.0.0.2; then group 1's entry by its address alone.
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/webnews.ini",
                              "[Group2]\r\ns1=127.0.0.2\r\n[Group1]\r\ns1=HTTP://127.0.0.1/list/\r\n"));
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nURL=10.0.0.7\r\n"));
  // Called directly, not through StartWebNewsProbe, so the probe has finished before the results
  // are read.
  WebNewsProbeThread(nullptr);
  char url[64];
  GetPrivateProfileStringA("News", "URL", "?", url, sizeof url, "..\\cfg\\Setting.ini");
  // The scheme and the path of the entry are dropped; the bare address is what gets recorded.
  EXPECT_STREQ(url, "127.0.0.1");
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/webnews.ini"), fresh);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].rfind("GET /webnews.html HTTP/1.0\r\n", 0), 0u);
}

TEST_F(HttpGetTest, ProbeRecordsNothingWhenTheListIsRefused) {
  const std::string listed = "[Group1]\r\ns1=127.0.0.1\r\n";
  HttpServer server("127.0.0.1", [](const std::string&) {
    return Answer{Ok("[Group1]\r\ns1=10.0.0.1\r\n")};  // does not name the server asked
  });
  korlan::testing::SetHttpDirectPort(server.port());
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/webnews.ini", listed));
  ASSERT_TRUE(tree_.WriteFile("korlan/cfg/Setting.ini", "[News]\r\nURL=10.0.0.7\r\n"));
  WebNewsProbeThread(nullptr);
  char url[64];
  // The default "?" tells a cleared key, which reads as empty, from a missing one.
  GetPrivateProfileStringA("News", "URL", "?", url, sizeof url, "..\\cfg\\Setting.ini");
  EXPECT_STREQ(url, "");
  // A downloaded list that fails its check must leave the stored list as it was.
  EXPECT_EQ(tree_.ReadFile("korlan/cfg/webnews.ini"), listed);
}

}  // namespace
