/*
 * Exercises URL splitting, cookie reduction and whole HTTP exchanges against loopback servers that
 * run in the test process. A TestServer thread accepts one connection at a time, parses each
 * request, records it and lets a handler choose whether to reply, stall or drop. The client side
 * runs on the test's own thread, mostly through Post and PostError, and checks then compare what
 * the client got with what the server recorded. The recorded requests are shared under a mutex,
 * while the stop flag and connection counter are atomic. The proxy variables and the trusted CA
 * are process-wide state, so scoped objects set them and put them back.
 */
#include "platform/inet/internet.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"

namespace {

// A request as it arrived. Header values keep every byte after the colon, including the leading
// blank, so checks compare with " korlan" rather than "korlan" and can see the exact spacing sent.
struct Request {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in order
  std::string body;

  // Returns the first header whose name matches without regard to case. nullopt means the header
  // is absent, which differs from a header present with an empty value.
  std::optional<std::string> Header(const std::string& name) const {
    for (const auto& [n, v] : headers)
      if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
    return std::nullopt;
  }
};

// What the server does once a request is fully read and recorded: Reply sends the text and waits
// for another request on the same connection, Stall keeps the connection open in silence, Drop
// closes it without sending a byte.
enum class Act { Reply, Stall, Drop };
struct Answer {
  Act act = Act::Reply;
  std::string text;  // the whole reply, status line to body
};

// Content-Length is computed from the body, so the client can find the end of the reply while the
// connection stays open. Each line in extraHeaders must bring its own CR LF, because the blank
// line that ends the headers is appended straight after it.
std::string Reply(const std::string& status, const std::string& body,
                  const std::string& extraHeaders = "") {
  return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
         extraHeaders + "\r\n" + body;
}

// A loopback HTTP/1.1 server on its own thread, one connection at a time. Every wait polls the
// stop flag, and accepted sockets time out after a few seconds, so it can never hang a test.
class TestServer {
 public:
  using Handler = std::function<Answer(const Request&, int requestOnConnection)>;

  // tls is borrowed, not owned: null gives a plain server, otherwise the context must outlive this
  // object.
  explicit TestServer(Handler handler, SSL_CTX* tls = nullptr)
      : handler_(std::move(handler)), tls_(tls) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero here, so the kernel picks a free port; getsockname below reads back
    // which one.
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_, 8);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, when the socket is already listening and port_ is set. A client that connects
    // before Run gets to accept simply waits in the backlog.
    thread_ = std::thread([this] { Run(); });
  }
  // The thread is joined before the socket is closed, since Run keeps polling listen_ until it
  // sees the flag.
  ~TestServer() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }

  INTERNET_PORT port() const { return port_; }
  int connections() const { return connections_; }
  // Returns a copy made under the lock, so a test can inspect it while the server thread goes on
  // appending.
  std::vector<Request> requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_;
  }

 private:
  bool WaitReadable(int fd, SSL* ssl) {
    // Bytes that OpenSSL has already decrypted sit in the SSL object, where poll on the socket
    // can't see them. Without this check the wait could go on although data is ready.
    if (ssl && SSL_pending(ssl) > 0) return true;
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      // Waits in slices of 50 ms so that a stop request is noticed soon even when the peer stays
      // silent.
      int r = poll(&p, 1, 50);
      if (r > 0) return true;
      if (r < 0) return false;
    }
    return false;
  }
  // A result of 0 or less means the peer closed, the read failed or the server is stopping;
  // callers treat all of these as the end of the connection.
  int Recv(int fd, SSL* ssl, char* buf, int n) {
    if (!WaitReadable(fd, ssl)) return -1;
    return ssl ? SSL_read(ssl, buf, n) : static_cast<int>(recv(fd, buf, n, 0));
  }
  void Send(int fd, SSL* ssl, const std::string& s) {
    if (ssl)
      SSL_write(ssl, s.data(), static_cast<int>(s.size()));
    else
      send(fd, s.data(), s.size(), MSG_NOSIGNAL);
  }

  void Run() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      // A time-out and a poll error both lead back to the stop check.
      if (poll(&p, 1, 50) <= 0) continue;
      int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      timeval tv{5, 0};
      // SSL_accept below reads the socket without going through WaitReadable, so this limit is
      // what ends a handshake in which the client goes silent.
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      // Counted before the handshake, so a connection whose TLS setup fails is included.
      ++connections_;
      SSL* ssl = nullptr;
      if (tls_) {
        ssl = SSL_new(tls_);
        SSL_set_fd(ssl, fd);
        // A client that rejects the certificate ends up here. The connection is discarded before
        // any request is parsed, and the server goes on to accept the next one.
        if (SSL_accept(ssl) != 1) {
          SSL_free(ssl);
          close(fd);
          continue;
        }
      }
      Serve(fd, ssl);
      if (ssl) {
        SSL_shutdown(ssl);
        SSL_free(ssl);
      }
      close(fd);
    }
  }

  // Reads requests from one connection until it ends or the handler asks for a stall or drop. n is
  // the request's position on this connection and starts at 0 again for each new one, which lets
  // handlers tell a reused connection from a fresh one.
  void Serve(int fd, SSL* ssl) {
    std::string buf;
    char chunk[4096];
    for (int n = 0;; ++n) {
      size_t end;
      // One read may bring part of a head, or a head with some of its body, so bytes collect in
      // buf until the blank line shows up.
      while ((end = buf.find("\r\n\r\n")) == std::string::npos) {
        int got = Recv(fd, ssl, chunk, sizeof chunk);
        if (got <= 0) return;
        buf.append(chunk, got);
      }
      Request req;
      std::string head = buf.substr(0, end);
      // Removes the head and the four bytes of the blank line; what remains is the start of the
      // body, if it has arrived.
      buf.erase(0, end + 4);
      size_t lineEnd = head.find("\r\n");
      std::string first = head.substr(0, lineEnd);
      req.method = first.substr(0, first.find(' '));
      // For "POST /trade HTTP/1.1" this first keeps "/trade HTTP/1.1", and the next line cuts it
      // at the blank to "/trade".
      req.target = first.substr(first.find(' ') + 1);
      req.target = req.target.substr(0, req.target.find(' '));
      size_t contentLength = 0;
      // lineEnd is the CR LF before the next header line. With "GET / HTTP/1.1\r\nHost: x" it is
      // 14, so the header starts at 16; the next search finds nothing, the rest of the head is
      // taken and the loop ends.
      while (lineEnd != std::string::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string line = head.substr(start, lineEnd == std::string::npos ? std::string::npos
                                                                           : lineEnd - start);
        size_t colon = line.find(':');
        std::string name = line.substr(0, colon), value = line.substr(colon + 1);
        req.headers.emplace_back(name, value);
        if (strcasecmp(name.c_str(), "Content-Length") == 0)
          contentLength = std::strtoul(value.c_str(), nullptr, 10);
      }
      // Without a Content-Length header the length stays 0 and the body is empty. Bytes beyond the
      // length remain in buf as the start of the next request.
      while (buf.size() < contentLength) {
        int got = Recv(fd, ssl, chunk, sizeof chunk);
        if (got <= 0) return;
        buf.append(chunk, got);
      }
      req.body = buf.substr(0, contentLength);
      buf.erase(0, contentLength);
      {
        std::lock_guard<std::mutex> g(lock_);
        // Recorded before the handler runs and before anything is answered, so once the client
        // sees a reply or a drop, the request is already in the list and tests need no extra
        // waiting.
        requests_.push_back(req);
      }
      Answer a = handler_(req, n);
      if (a.act == Act::Drop) return;
      if (a.act == Act::Stall) {
        // Hold the connection open without a word until the client gives up.
        while (Recv(fd, ssl, chunk, sizeof chunk) > 0) {
        }
        return;
      }
      Send(fd, ssl, a.text);
    }
  }

  Handler handler_;
  SSL_CTX* tls_;
  int listen_ = -1;
  INTERNET_PORT port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  // Mutable so that the const accessor requests() can take the lock.
  mutable std::mutex lock_;
  std::vector<Request> requests_;
  std::thread thread_;
};

// Captures the text by value, so the handler stays valid after the caller's temporary string is
// gone.
TestServer::Handler Always(const std::string& text) {
  return [text](const Request&, int) { return Answer{Act::Reply, text}; };
}

struct Posted {
  DWORD status = 0;
  std::string body;
};

// One POST the way the trade library sends it.
Posted Post(CHttpConnection& connection, const std::string& body, DWORD extraFlags = 0,
            const std::string& cookieLine = "") {
  auto file = connection.OpenRequest(CHttpConnection::HTTP_VERB_POST, "/trade", nullptr, 1,
                                     nullptr, nullptr,
                                     INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                                         INTERNET_FLAG_KEEP_CONNECTION |
                                         INTERNET_FLAG_NO_AUTO_REDIRECT | extraFlags);
  // The tab and the trailing blank are deliberate: a test below checks that they reach the server
  // unchanged.
  EXPECT_TRUE(file->AddRequestHeaders("Connection:\tKeep-Alive "));
  if (!cookieLine.empty()) {
    EXPECT_TRUE(file->AddRequestHeaders(cookieLine.c_str()));
  }
  // The length is passed explicitly, so the body is not cut at a NUL. The cast is needed only
  // because the parameter is a non-const pointer.
  file->SendRequest(nullptr, 0, const_cast<char*>(body.data()), static_cast<DWORD>(body.size()));
  Posted p;
  EXPECT_TRUE(file->QueryInfoStatusCode(p.status));
  // Lines longer than the buffer arrive in pieces that += joins again. A line of 5000 characters
  // plus its newline comes as 4095 bytes and then 906.
  char line[4096];
  while (file->ReadString(line, sizeof line)) p.body += line;
  file->Close();
  return p;
}

// Returns 0 when the exchange succeeds. *sent is written only when an exception is caught, so
// callers preset it to the opposite of what they expect.
DWORD PostError(CHttpConnection& connection, const std::string& body, bool* sent = nullptr) {
  try {
    Post(connection, body);
  } catch (const CInternetException& e) {
    if (sent) *sent = e.RequestSent();
    return e.m_dwError;
  }
  return 0;
}

// A loopback port nobody listens on.
INTERNET_PORT UnusedPort() {
  int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Bound to a kernel-chosen port but never put in the listening state, then closed; only the
  // number is kept.
  bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
  close(probe);
  return ntohs(addr.sin_port);
}

// Sets an environment variable for the object's lifetime. Only the pointer to the name is kept, so
// the name must outlive the object; the callers pass literals.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer that getenv
    // returned.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    // An unset variable is unset again rather than left empty, since the two can mean different
    // things to a reader.
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(AfxParseURL, SplitsHttpAndHttpsAddresses) {
  struct Case {
    const char* url;
    bool ok;
    DWORD service;
    const char* server;
    const char* object;
    INTERNET_PORT port;
  };
  // Accepted rows fix the normalisation: a query without a path gets a "/" in front, IPv6 brackets
  // are stripped and a missing port becomes the scheme's default. 65536 is one more than a 16-bit
  // port can hold.
  const Case cases[] = {
      {"http://trade.example.com:8080/qent/servlet", true, AFX_INET_SERVICE_HTTP,
       "trade.example.com", "/qent/servlet", 8080},
      {"HTTPS://10.0.0.5/x?a=1", true, AFX_INET_SERVICE_HTTPS, "10.0.0.5", "/x?a=1", 443},
      {"http://host", true, AFX_INET_SERVICE_HTTP, "host", "/", 80},
      {"http://host?q", true, AFX_INET_SERVICE_HTTP, "host", "/?q", 80},
      {"http://[::1]:9000/p", true, AFX_INET_SERVICE_HTTP, "::1", "/p", 9000},
      {"ftp://host/", false, 0, "", "", 0},
      {"host:80/path", false, 0, "", "", 0},
      {"http:///path", false, 0, "", "", 0},
      {"http://host:0/", false, 0, "", "", 0},
      {"http://host:65536/", false, 0, "", "", 0},
      {"http://host:/", false, 0, "", "", 0},
      {"http://user:pw@host/", false, 0, "", "", 0},
      {"http://ho st/", false, 0, "", "", 0},
      {"http://host/a\r\nX: y", false, 0, "", "", 0},
  };
  for (const Case& c : cases) {
    DWORD service = 0;
    std::string server, object;
    INTERNET_PORT port = 0;
    EXPECT_EQ(AfxParseURL(c.url, service, server, object, port), c.ok ? TRUE : FALSE) << c.url;
    // For a refused URL only the return value is checked; the outputs are left open.
    if (!c.ok) continue;
    EXPECT_EQ(service, c.service) << c.url;
    EXPECT_EQ(server, c.server) << c.url;
    EXPECT_EQ(object, c.object) << c.url;
    EXPECT_EQ(port, c.port) << c.url;
  }
}

TEST(CookieHeaderFromSetCookie, KeepsOnlyTheFirstPair) {
  struct Case {
    const char* setCookie;
    const char* header;
  };
  // The first pair is taken whatever its name, so "Path=/; x" yields Path as a cookie. The split
  // is at the first '=', which keeps "a=b==" whole as a value, and an empty value is accepted
  // while an empty name is not.
  const Case cases[] = {
      {"JSESSIONID=ab12CD; Path=/qent; HttpOnly", "Cookie: JSESSIONID=ab12CD"},
      {"  sid = 42  ", "Cookie: sid=42"},
      {"token=a=b==; Secure", "Cookie: token=a=b=="},
      {"empty=", "Cookie: empty="},
      {"", ""},
      {"Path=/; x", "Cookie: Path=/"},
      {"novalue; Path=/", ""},
      {"=v", ""},
      {"bad name=v", ""},
      {"a=b\r\nX-Injected: 1", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kwin::CookieHeaderFromSetCookie(c.setCookie), c.header) << c.setCookie;
}

TEST(CHttpFile, PostSendsTheBodyWithOnlyItsOwnHeaders) {
  // GBK body bytes and a reply with long and short lines.
  const std::string body = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<USER_ID>\xd5\xc5</USER_ID>";
  // The middle line is longer than the 4096-byte buffer in Post and the last has no newline, so
  // both the rejoining of pieces and an unterminated end are covered.
  const std::string replyBody = "<RETCODE>7</RETCODE>\r\n" + std::string(5000, 'x') + "\nend";
  TestServer server(Always(Reply("200 OK", replyBody)));
  CInternetSession session("korlan");
  auto connection = session.GetHttpConnection("127.0.0.1", server.port());
  Posted p = Post(*connection, body, 0, "Cookie: SID=1");

  EXPECT_EQ(p.status, 200u);
  EXPECT_EQ(p.body, replyBody);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Request& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.target, "/trade");
  EXPECT_EQ(r.body, body);
  std::vector<std::string> names;
  for (const auto& h : r.headers) names.push_back(h.first);
  // Sorted because the order of the headers is not part of the check.
  std::sort(names.begin(), names.end());
  // Compares the whole list, so a header that libcurl adds by itself, such as Accept or a form
  // Content-Type on a POST, fails the test.
  EXPECT_EQ(names, (std::vector<std::string>{"Connection", "Content-Length", "Cookie", "Host",
                                             "User-Agent"}));
  EXPECT_EQ(r.Header("Connection"), "\tKeep-Alive ");
  EXPECT_EQ(r.Header("User-Agent"), " korlan");
  EXPECT_EQ(r.Header("Content-Length"), " " + std::to_string(body.size()));
}

TEST(CHttpFile, ReadStringCutsLinesToTheBuffer) {
  TestServer server(Always(Reply("200 OK", "ab\ncdefg\n\nh")));
  CInternetSession session;
  auto connection = session.GetHttpConnection("127.0.0.1", server.port());
  auto file = connection->OpenRequest("GET", "/", nullptr, 1, nullptr, nullptr,
                                      INTERNET_FLAG_NO_AUTO_REDIRECT);
  file->SendRequest();
  std::vector<std::string> lines;
  // Room for three bytes and the NUL: "cdefg\n" comes back as "cde" and "fg\n", the empty line as
  // "\n", and the final "h" without a newline.
  char buf[4];
  while (file->ReadString(buf, sizeof buf)) lines.push_back(buf);
  EXPECT_EQ(lines, (std::vector<std::string>{"ab\n", "cde", "fg\n", "\n", "h"}));
  EXPECT_EQ(file->Read(buf, sizeof buf), 0u);
}

TEST(CHttpFile, KeepsTheConnectionAndCarriesTheCookieBack) {
  const std::string setCookie = "JSESSIONID=9f8e7d; Path=/; HttpOnly";
  TestServer server([&](const Request&, int n) {
    // Only the first request on a connection gets the cookie. If the client opened a new
    // connection, n would be 0 again and the later checks for an absent Set-Cookie would fail.
    return Answer{Act::Reply, Reply("200 OK", "<RETCODE>" + std::to_string(n) + "</RETCODE>",
                                    n == 0 ? "Set-Cookie: " + setCookie + "\r\n" : "")};
  });
  CInternetSession session;
  auto connection = session.GetHttpConnection("127.0.0.1", server.port());

  auto login = connection->OpenRequest("POST", "/trade", nullptr, 1, nullptr, nullptr,
                                       INTERNET_FLAG_NO_AUTO_REDIRECT);
  login->SendRequest(nullptr, 0, const_cast<char*>("login"), 5);
  std::string cookie;
  ASSERT_TRUE(login->QueryInfo(HTTP_QUERY_SET_COOKIE, cookie));
  EXPECT_EQ(cookie, setCookie);
  // Destroys the request but not the connection, which the following requests are expected to
  // reuse.
  login.reset();

  for (int i = 0; i < 2; ++i) {
    auto file = connection->OpenRequest("POST", "/trade", nullptr, 1, nullptr, nullptr,
                                        INTERNET_FLAG_NO_AUTO_REDIRECT);
    std::string line = kwin::CookieHeaderFromSetCookie(cookie);
    ASSERT_TRUE(file->AddRequestHeaders(line.c_str()));
    // A second header of the same name is refused in the default mode.
    EXPECT_FALSE(file->AddRequestHeaders("cookie: other=1"));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_ALREADY_EXISTS));
    file->SendRequest(nullptr, 0, const_cast<char*>("q"), 1);
    std::string value;
    EXPECT_FALSE(file->QueryInfo(HTTP_QUERY_SET_COOKIE, value));
  }

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_FALSE(requests[0].Header("Cookie"));
  EXPECT_EQ(requests[1].Header("Cookie"), " JSESSIONID=9f8e7d");
  EXPECT_EQ(requests[2].Header("Cookie"), " JSESSIONID=9f8e7d");
  EXPECT_EQ(server.connections(), 1);
}

TEST(CHttpFile, RedirectIsFollowedOnlyWhenAllowed) {
  struct Case {
    DWORD flags;
    DWORD status;
    size_t requests;
  };
  // With the flag the 302 itself comes back after one request; without it the client goes on to
  // /moved and ends with 200 after two.
  const Case cases[] = {{INTERNET_FLAG_NO_AUTO_REDIRECT, 302, 1}, {0, 200, 2}};
  for (const Case& c : cases) {
    TestServer server([](const Request& r, int) {
      if (r.target == "/moved") return Answer{Act::Reply, Reply("200 OK", "there")};
      return Answer{Act::Reply, Reply("302 Found", "", "Location: /moved\r\n")};
    });
    CInternetSession session;
    auto connection = session.GetHttpConnection("127.0.0.1", server.port());
    auto file = connection->OpenRequest("POST", "/trade", nullptr, 1, nullptr, nullptr, c.flags);
    file->SendRequest(nullptr, 0, const_cast<char*>("order"), 5);
    DWORD status = 0;
    ASSERT_TRUE(file->QueryInfoStatusCode(status));
    EXPECT_EQ(status, c.status) << c.flags;
    std::string location;
    // After a followed redirect QueryInfo must describe the final reply, which has no Location
    // header.
    EXPECT_EQ(file->QueryInfo(HTTP_QUERY_LOCATION, location), c.status == 302 ? TRUE : FALSE);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), c.requests) << c.flags;
    // The order body went out once, whatever happened after.
    EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                            [](const Request& r) { return r.body == "order"; }),
              1);
  }
}

TEST(CHttpFile, TransportFailuresThrow) {
  struct Case {
    const char* name;
    Act act;
    DWORD error;
  };
  // Both fail after the request left: the server may have acted on it.
  const Case cases[] = {
      {"stalled", Act::Stall, ERROR_INTERNET_TIMEOUT},
      {"dropped", Act::Drop, ERROR_HTTP_INVALID_SERVER_RESPONSE},
  };
  for (const Case& c : cases) {
    TestServer server([&](const Request&, int) { return Answer{c.act, ""}; });
    CInternetSession session;
    // Much shorter than the defaults, so the stalled case fails quickly instead of holding up the
    // test run.
    ASSERT_TRUE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 2000));
    ASSERT_TRUE(session.SetOption(INTERNET_OPTION_SEND_TIMEOUT, 500));
    ASSERT_TRUE(session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 500));
    auto connection = session.GetHttpConnection("127.0.0.1", server.port());
    bool sent = false;
    EXPECT_EQ(PostError(*connection, "x", &sent), c.error) << c.name;
    EXPECT_TRUE(sent) << c.name;
    // A single recorded request also shows that the drop did not lead to a second attempt.
    EXPECT_EQ(server.requests().size(), 1u) << c.name;
  }

  // Nobody listening: nothing left.
  CInternetSession session;
  auto connection = session.GetHttpConnection("127.0.0.1", UnusedPort());
  // Preset to true so that the check below proves the exception reported false.
  bool sent = true;
  EXPECT_EQ(PostError(*connection, "x", &sent),
            static_cast<DWORD>(ERROR_INTERNET_CANNOT_CONNECT));
  EXPECT_FALSE(sent);

  EXPECT_FALSE(session.SetOption(INTERNET_OPTION_RECEIVE_TIMEOUT, 0));
  EXPECT_FALSE(session.SetOption(99, 1000));
}

TEST(CHttpFile, ABodyIsNeverSentTwice) {
  // The first exchange keeps the connection alive; the server then takes the second request
  // and drops the connection without a word. libcurl would retry that on a fresh connection.
  TestServer server([](const Request&, int n) {
    // A retry on a fresh connection would see n as 0 and be answered with 200, so PostError would
    // return 0 and three requests would be recorded. Both checks below would then fail.
    return n == 0 ? Answer{Act::Reply, Reply("200 OK", "ok")} : Answer{Act::Drop, ""};
  });
  CInternetSession session;
  auto connection = session.GetHttpConnection("127.0.0.1", server.port());
  EXPECT_EQ(Post(*connection, "first").body, "ok");
  EXPECT_NE(PostError(*connection, "order"), 0u);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body, "order");

  // Nor by sending the same request object again.
  auto file = connection->OpenRequest("POST", "/trade", nullptr, 1, nullptr, nullptr,
                                      INTERNET_FLAG_NO_AUTO_REDIRECT);
  // The previous connection was dropped, so this goes out on a new one, where n is 0 and the
  // server replies.
  EXPECT_TRUE(file->SendRequest(nullptr, 0, const_cast<char*>("a"), 1));
  try {
    file->SendRequest(nullptr, 0, const_cast<char*>("a"), 1);
    ADD_FAILURE() << "second send accepted";
  } catch (const CInternetException& e) {
    EXPECT_EQ(e.m_dwError, static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
  }
  // Two requests from above plus the one accepted send; a fourth would mean that the refused call
  // still reached the server.
  EXPECT_EQ(server.requests().size(), 3u);
}

TEST(CHttpFile, ClosedSessionOrConnectionRefusesToSend) {
  TestServer server(Always(Reply("200 OK", "ok")));
  CInternetSession session;
  auto connection = session.GetHttpConnection("127.0.0.1", server.port());
  auto early = connection->OpenRequest("GET", "/", nullptr, 1, nullptr, nullptr,
                                       INTERNET_FLAG_NO_AUTO_REDIRECT);
  connection->Close();
  // The request was opened while the connection was still usable, so this shows that closing is
  // checked when sending and not just in OpenRequest.
  EXPECT_THROW(early->SendRequest(), CInternetException);
  session.Close();
  EXPECT_THROW(session.GetHttpConnection("127.0.0.1", server.port()), CInternetException);
  EXPECT_TRUE(server.requests().empty());
}

TEST(CInternetSession, LoopbackNeverGoesThroughTheProxy) {
  TestServer server(Always(Reply("200 OK", "direct")));
  // A proxy that does not exist: any use of it would fail the request.
  const std::string proxy = "http://127.0.0.1:" + std::to_string(UnusedPort());
  ScopedEnv http("http_proxy", proxy);
  ScopedEnv all("all_proxy", proxy);
  // Names an unrelated host, so that an inherited no_proxy can't be the reason why loopback
  // bypasses the proxy.
  ScopedEnv none("no_proxy", "example.invalid");
  CInternetSession session;
  ASSERT_TRUE(session.SetOption(INTERNET_OPTION_CONNECT_TIMEOUT, 2000));
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto connection = session.GetHttpConnection(host, server.port());
    EXPECT_EQ(Post(*connection, "x").body, "direct") << host;
  }
}

// TLS: a self-signed certificate for 127.0.0.1 made with the openssl command.
class Tls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both certificates carry the same name and address but have different keys, so trusting
    // "other" fails on the issuer alone and not on the host name.
    for (const char* name : {"good", "other"}) {
      std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                        "-nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                        "-keyout " + tree_.Path(std::string(name) + ".key") + " -out " +
                        tree_.Path(std::string(name) + ".pem") + " >/dev/null 2>&1";
      // The skip returns from SetUp with ctx_ still null, which is why TearDown tests it before
      // freeing.
      if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl command not available";
    }
    ctx_ = SSL_CTX_new(TLS_server_method());
    ASSERT_EQ(SSL_CTX_use_certificate_file(ctx_, tree_.Path("good.pem").c_str(), SSL_FILETYPE_PEM), 1);
    ASSERT_EQ(SSL_CTX_use_PrivateKey_file(ctx_, tree_.Path("good.key").c_str(), SSL_FILETYPE_PEM), 1);
  }
  void TearDown() override {
    if (ctx_) SSL_CTX_free(ctx_);
  }
  kwin::testing::TempTree tree_;
  // Lent to the servers, which are locals of the test bodies and so are gone before TearDown frees
  // it.
  SSL_CTX* ctx_ = nullptr;
};

// The CA file a test trusts for its lifetime.
class TrustedCa {
 public:
  // The setting applies to the whole process, and the destructor returns to the system's CAs
  // rather than to an earlier file, so nesting two of these would not restore the outer one.
  explicit TrustedCa(const std::string& pemFile) { kwin::testing::TrustOnlyCaFile(pemFile); }
  ~TrustedCa() { kwin::testing::TrustOnlyCaFile(""); }
};

TEST_F(Tls, CertificateIsVerifiedAgainstTheTrustedCa) {
  struct Case {
    const char* what;
    const char* caFile;      // null: the system's store
    bool fromEnvironment;    // named the way tests once did, which the layer no longer reads
    DWORD connectionFlags;   // a secure connection, or
    DWORD requestFlags;      // a secure request on a plain one
    DWORD error;
  };
  // The first two rows turn TLS on through the request and through the connection. The others must
  // be refused: the server's self-signed certificate is neither issued by "other" nor in the
  // system store, and the environment variable must have no effect.
  const Case cases[] = {
      {"secure request", "good.pem", false, 0, INTERNET_FLAG_SECURE, 0},
      {"secure connection", "good.pem", false, INTERNET_FLAG_SECURE, 0, 0},
      {"another CA", "other.pem", false, 0, INTERNET_FLAG_SECURE, ERROR_INTERNET_INVALID_CA},
      {"system store", nullptr, false, INTERNET_FLAG_SECURE, 0, ERROR_INTERNET_INVALID_CA},
      {"environment", "good.pem", true, INTERNET_FLAG_SECURE, 0, ERROR_INTERNET_INVALID_CA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestServer server(Always(Reply("200 OK", "secure")), ctx_);
    // Both live for one iteration, so each row starts again from the system's CAs and the original
    // environment.
    std::optional<TrustedCa> ca;
    std::optional<ScopedEnv> env;
    if (c.caFile && !c.fromEnvironment) ca.emplace(tree_.Path(c.caFile));
    if (c.caFile && c.fromEnvironment) env.emplace("KORLAN_TEST_CA_FILE", tree_.Path(c.caFile));
    CInternetSession session;
    auto connection = session.GetHttpConnection("127.0.0.1", c.connectionFlags, server.port());
    DWORD error = 0;
    Posted p;
    try {
      p = Post(*connection, "tls", c.requestFlags);
    } catch (const CInternetException& e) {
      error = e.m_dwError;
      // A refused certificate ends the exchange before the request leaves.
      EXPECT_FALSE(e.RequestSent());
    }
    EXPECT_EQ(error, c.error);
    // Checks the refusal from the server's side as well: the handshake may have begun, but no
    // request was parsed.
    EXPECT_EQ(server.requests().size(), c.error ? 0u : 1u);
    if (!c.error) {
      EXPECT_EQ(p.body, "secure");
    }
  }
}

// A secure request is followed to another secure address, never down to plain http.
TEST_F(Tls, SecureRequestsAreRedirectedToHttpsOnly) {
  TrustedCa ca(tree_.Path("good.pem"));
  TestServer plain(Always(Reply("200 OK", "in clear")));
  TestServer secureTarget(Always(Reply("200 OK", "still secure")), ctx_);
  struct Case {
    const char* location;
    const TestServer* target;
    DWORD error;
  } cases[] = {
      {"https://127.0.0.1:%d/moved", &secureTarget, 0},
      {"http://127.0.0.1:%d/moved", &plain, ERROR_HTTP_REDIRECT_FAILED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    char location[128];
    // The location field is a printf format whose %d receives the target's port, known only once
    // that server is running.
    std::snprintf(location, sizeof location, c.location, c.target->port());
    TestServer server(Always(Reply("302 Found", "", std::string("Location: ") + location + "\r\n")),
                      ctx_);
    CInternetSession session;
    auto connection = session.GetHttpConnection("127.0.0.1", INTERNET_FLAG_SECURE, server.port());
    // The target servers outlive the loop, so the check compares with the count before this
    // request instead of a fixed number.
    const size_t before = c.target->requests().size();
    auto file = connection->OpenRequest("GET", "/trade", nullptr, 1, nullptr, nullptr,
                                        INTERNET_FLAG_SECURE);
    DWORD error = 0;
    try {
      file->SendRequest();
    } catch (const CInternetException& e) {
      error = e.m_dwError;
    }
    EXPECT_EQ(error, c.error);
    // For the plain http target the count must stay the same: the redirect has to fail before
    // anything is sent there, not after.
    EXPECT_EQ(c.target->requests().size(), before + (c.error ? 0u : 1u));
  }
}

}  // namespace
