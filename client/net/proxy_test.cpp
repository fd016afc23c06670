/*
 * Runs the client's connect step against a scripted server on the loopback interface and compares
 * the bytes the client sent with the expected ones. Typically a test starts a ScriptedServer,
 * writes its port into the ini files with Settings, connects a client from NewClient, closes it
 * and then asks for Received, which joins the server thread. Many granting replies carry a
 * compressed quote frame right behind them, which shows whether the handshake read too far. The
 * send queue, the keep-alive and the two text helpers are tested as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/util_data.h"
#include "client/net/connect_steps.h"
#include "client/net/normal_clnt.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/protect.h"
#include "platform/win32/winsock.h"

namespace {

using Bytes = std::string;  // raw bytes

constexpr DWORD kBoundMs = 5000;  // no socket of these tests waits longer than this

// Winsock takes these timeouts as a DWORD of milliseconds. When one runs out, recv returns an
// error, so loops that stop at n <= 0 end instead of hanging the test.
void SetTimeouts(SOCKET s) {
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kBoundMs), sizeof(DWORD));
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&kBoundMs), sizeof(DWORD));
}

// With port 0, bind picks a free port, which getsockname then reports; no test depends on a fixed
// number.
sockaddr_in Loopback(int port) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof(a));
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<USHORT>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// A port on which nothing listens.
int FreePort() {
  // The socket is bound to get a number but never listens, and it is closed before the return, so
  // a connect to that port finds nobody.
  SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Loopback(0);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  int len = sizeof(a);
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  closesocket(s);
  return ntohs(a.sin_port);
}

// One-connection server on a free loopback port that plays a script: expect n bytes, reply
// bytes, or close. Everything the client sent (also after the script) is recorded.
class ScriptedServer {
 public:
  // The reply goes out only after expect bytes have come in; a client that sends too few gets no
  // answer.
  struct Step {
    int expect;   // bytes to read first
    Bytes reply;  // then sent
  };

  // The socket listens before the thread starts, so a client may connect as soon as the
  // constructor returns, even if accept has not run yet. The thread comes last because Run uses
  // the other members.
  explicit ScriptedServer(std::vector<Step> script, bool closeAfterScript = false)
      : script_(std::move(script)), closeAfter_(closeAfterScript) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Loopback(0);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    listen(listener_, 1);
    int len = sizeof(a);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  // Destroying a std::thread that is still joinable terminates the program, so a test that returns
  // early has to join here.
  ~ScriptedServer() { Join(); }

  int port() const { return port_; }
  // Waits for the server to finish (the client must have closed by then).
  const Bytes& Received() {
    // The server thread appends to received_ until it ends; joining first makes the read possible
    // without a lock.
    Join();
    return received_;
  }

 private:
  void Run() {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(listener_, &set);
    // accept alone would wait forever for a client that never connects, and SetTimeouts covers
    // only the accepted socket. Winsock ignores the first argument of select.
    timeval limit = {5, 0};
    if (select(0, &set, nullptr, nullptr, &limit) == 1) {
      SOCKET s = accept(listener_, nullptr, nullptr);
      if (s != INVALID_SOCKET) {
        SetTimeouts(s);
        Serve(s);
        closesocket(s);
      }
    }
    closesocket(listener_);
  }
  void Serve(SOCKET s) {
    char buf[4096];
    for (const Step& step : script_) {
      for (int got = 0; got < step.expect;) {
        // TCP may deliver a request in pieces, hence the loop. It never asks for more than the
        // step still lacks, so bytes sent early stay in the socket for the next step or the final
        // loop.
        int n = recv(s, buf, std::min<int>(sizeof(buf), step.expect - got), 0);
        if (n <= 0) return;
        received_.append(buf, n);
        got += n;
      }
      if (!step.reply.empty()) send(s, step.reply.data(), static_cast<int>(step.reply.size()), 0);
    }
    // When the link stays open, whatever the client sends after the script is recorded as well, so
    // a stray byte makes the comparison fail.
    if (closeAfter_) return;
    for (;;) {
      int n = recv(s, buf, sizeof(buf), 0);
      if (n <= 0) return;
      received_.append(buf, n);
    }
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<Step> script_;
  bool closeAfter_;
  SOCKET listener_;
  int port_ = 0;
  Bytes received_;
  std::thread thread_;
};

// Taking ints allows values such as 0xFF without a cast, and appending one by one keeps zero
// bytes, which would end a C string.
Bytes B(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// A compressed quote frame ("ababba") that the servers send right behind their answers: the
// client must read it whole as its first frame.
Bytes QuoteFrame() {
  Bytes body = "WMC15";
  uint64_t bits = 0;
  // Each code takes 9 bits, the first one highest: 5 * 9 = 45 bits.
  for (uint32_t code : {uint32_t('a'), uint32_t('b'), 259u, 260u, 256u}) bits = (bits << 9) | code;
  // Moves the 45 bits to the top, so that byte i sits at shift 56 - 8 * i. Six bytes hold 48 bits,
  // so the last three bits are zero. With the five letters in front the body has 11 bytes.
  bits <<= 64 - 45;
  for (int i = 0; i < 6; ++i) body.push_back(static_cast<char>(bits >> (56 - 8 * i)));
  FRAMEHEAD h = {'&', 3, 1, 0, static_cast<uint16_t>(body.size()), 0, kFrameCompressed, 0};
  return Bytes(reinterpret_cast<const char*>(&h), sizeof(h)) + body;
}

class NetFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    tree_.LayOutInstallation();
    // UserPath is global, so it is saved here and put back in TearDown; otherwise later tests
    // would run with this value. The new path is relative: two levels up from korlan/bin lies the
    // KorlanUser folder that Settings fills.
    std::memcpy(savedUserPath_, UserPath, sizeof(UserPath));
    std::snprintf(UserPath, sizeof(UserPath), "%s", "..\\..\\KorlanUser\\");
  }
  void TearDown() override {
    std::memcpy(UserPath, savedUserPath_, sizeof(UserPath));
    WSACleanup();
  }
  // [ProxyServer] of the user's Server.ini and [Server] of the program folder's server.ini.
  void Settings(const std::string& proxy, const std::string& server = "") {
    // Both files are written on each call, so a call without server settings leaves an empty
    // [Server] section and no gateway from an earlier case.
    ASSERT_TRUE(tree_.WriteFile("KorlanUser/Server.ini", "[ProxyServer]\r\n" + proxy));
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/server.ini", "[Server]\r\n" + server));
  }
  // A client with a socket of its own (not in the socket table: no socket window needed).
  std::unique_ptr<TNormalClnt> NewClient() {
    auto c = std::make_unique<TNormalClnt>();
    c->handle = socket(AF_INET, SOCK_STREAM, 0);
    // The handshake runs on this socket, so an answer that never comes ends in a timeout, not in a
    // blocked test.
    SetTimeouts(c->handle);
    return c;
  }

  kwin::testing::TempTree tree_;
  char savedUserPath_[260];
};

std::string Text(const char* s) { return s; }

// A null error must go with result 0: the loop lets result decide whether the server closes after
// the script, and error decide which checks follow. relay stands last with a default so that most
// rows can omit it.
struct ProxyCase {
  const char* name;
  std::string proxy;  // UseProxy, CertUser, credentials; Address and Port are added
  std::string target;
  std::vector<ScriptedServer::Step> script;
  Bytes expectSent;
  int result;
  const char* error;  // expected error text; null when the link is made
  bool relay = false;
};

TEST_F(NetFixture, ProxyHandshakes) {
  const Bytes frame = QuoteFrame();
  // Version, connect command, a reserved zero and the IPv4 address type, then the address and the
  // port with its high byte first: 0x1F40 is 8000.
  const Bytes connect5 = B({5, 1, 0, 1, 10, 1, 2, 3, 0x1F, 0x40});
  const Bytes granted5 = B({5, 0, 0, 1, 10, 1, 2, 3, 0x1F, 0x40});
  const Bytes http = "CONNECT 10.1.2.3:8000 HTTP/1.0\r\n\r\n";
  const Bytes httpAuth =
      "CONNECT 10.1.2.3:8000 HTTP/1.0\r\nProxy-Authorization:Basic "
      "QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n";
  const Bytes httpAuthAb = "CONNECT 10.1.2.3:8000 HTTP/1.0\r\nProxy-Authorization:Basic YTpi\r\n\r\n";
  const Bytes relayAsk = "CONNECT 127.0.0.1:80 HTTP/1.0\r\nUser-Agent: Korlan/1.0\r\n\r\n";
  // The number in each step is the exact request length: the SOCKS5 request with a host name has 4
  // + 1 + 13 + 2 = 20 bytes, the login with u1 and p22 has 1 + 1 + 2 + 1 + 3 = 8. SOCKS5 answers
  // vary in length, 12 bytes with the five-letter name and 22 with IPv6, and the client must
  // consume exactly that many. Result 4 stands for failed authentication, also for the relay's
  // HTTP/1.1 answer, 3 for a proxy that breaks off, 2 for the other failures.
  const std::vector<ProxyCase> cases = {
      {"socks5 without authentication", "UseProxy=1\r\n", "10.1.2.3",
       {{3, B({5, 0})}, {10, granted5 + frame}}, B({5, 1, 0}) + connect5, 0, nullptr},
      {"socks5 host name, bound address as a name", "UseProxy=1\r\n", "quote.example",
       {{3, B({5, 0})}, {20, B({5, 0, 0, 3, 5}) + "abcde" + B({0, 80}) + frame}},
       B({5, 1, 0}) + B({5, 1, 0, 3, 13}) + "quote.example" + B({0x1F, 0x40}), 0, nullptr},
      {"socks5 bound address in IPv6", "UseProxy=1\r\n", "10.1.2.3",
       {{3, B({5, 0})}, {10, B({5, 0, 0, 4}) + Bytes(16, '\1') + B({0, 80}) + frame}},
       B({5, 1, 0}) + connect5, 0, nullptr},
      {"socks5 user and password", "UseProxy=1\r\nCertUser=1\r\nUserName=u1\r\nPassword=p22\r\n",
       "10.1.2.3", {{3, B({5, 2})}, {8, B({1, 0})}, {10, granted5 + frame}},
       B({5, 1, 2}) + B({1, 2}) + "u1" + B({3}) + "p22" + connect5, 0, nullptr},
      {"socks5 demands credentials", "UseProxy=1\r\n", "10.1.2.3", {{3, B({5, 2})}},
       B({5, 1, 0}), 4, "代理服务器需要身份验证。"},
      {"socks5 no acceptable method", "UseProxy=1\r\n", "10.1.2.3", {{3, B({5, 0xFF})}},
       B({5, 1, 0}), 4, "代理服务器认证失败。"},
      {"socks5 credentials refused", "UseProxy=1\r\nCertUser=1\r\nUserName=u\r\nPassword=p\r\n",
       "10.1.2.3", {{3, B({5, 2})}, {5, B({1, 1})}}, B({5, 1, 2, 1, 1}) + "u" + B({1}) + "p", 4,
       "代理服务器认证失败。"},
      {"socks5 connect refused", "UseProxy=1\r\n", "10.1.2.3",
       {{3, B({5, 0})}, {10, B({5, 5, 0, 1, 0, 0, 0, 0, 0, 0})}}, B({5, 1, 0}) + connect5, 2,
       "通过代理连接服务器失败。"},
      {"socks4 granted", "UseProxy=2\r\n", "10.1.2.3",
       {{9, B({0, 0x5A, 0, 0, 0, 0, 0, 0}) + frame}}, B({4, 1, 0x1F, 0x40, 10, 1, 2, 3, 0}), 0,
       nullptr},
      {"socks4 refused", "UseProxy=2\r\n", "10.1.2.3", {{9, B({0, 0x5B, 0, 0, 0, 0, 0, 0})}},
       B({4, 1, 0x1F, 0x40, 10, 1, 2, 3, 0}), 2, "通过代理连接服务器失败。"},
      {"socks4 with a host name sends nothing", "UseProxy=2\r\n", "quote.example", {}, "", 2,
       "SOCKS4 代理不支持域名。"},
      {"http proxy, lower-case answer", "UseProxy=3\r\n", "10.1.2.3",
       {{int(http.size()), "http/1.1 200 connection established\r\nVia: x\r\n\r\n" + frame}},
       http, 0, nullptr},
      {"http proxy with credentials",
       "UseProxy=3\r\nCertUser=1\r\nUserName=Aladdin\r\nPassword=open sesame\r\n", "10.1.2.3",
       {{int(httpAuth.size()), "HTTP/1.0 200 OK\r\n\r\n" + frame}}, httpAuth, 0, nullptr},
      {"http proxy demands credentials", "UseProxy=3\r\n", "10.1.2.3",
       {{int(http.size()), "HTTP/1.1 407 Proxy Authentication Required\r\n\r\n"}}, http, 4,
       "代理服务器需要身份验证。"},
      {"http proxy refuses credentials", "UseProxy=3\r\nCertUser=1\r\nUserName=a\r\nPassword=b\r\n",
       "10.1.2.3", {{int(httpAuthAb.size()), "HTTP/1.0 407 No\r\n\r\n"}}, httpAuthAb, 4,
       "代理服务器认证失败。"},
      {"http proxy refuses the target", "UseProxy=3\r\n", "10.1.2.3",
       {{int(http.size()), "HTTP/1.0 403 Forbidden\r\n\r\n"}}, http, 2, "通过代理连接服务器失败。"},
      {"http proxy breaks off", "UseProxy=3\r\n", "10.1.2.3", {{int(http.size()), "HTTP/1.0 2"}},
       http, 3, "无法连接代理服务器。"},
      {"http grant without its blank line", "UseProxy=3\r\n", "10.1.2.3",
       {{int(http.size()), "HTTP/1.0 200 OK\r\n"}}, http, 2, "通过代理连接服务器失败。"},
      {"relay granted", "GreenWay=1\r\n", "10.1.2.3",
       {{int(relayAsk.size()), "HTTP/1.0 200 OK\r\n\r\n" + frame}}, relayAsk, 0, nullptr, true},
      {"relay answers HTTP/1.1", "GreenWay=1\r\n", "10.1.2.3",
       {{int(relayAsk.size()), "HTTP/1.1 200 OK\r\n\r\n"}}, relayAsk, 4,
       "认证失败，无法通过绿色通道中转。", true},
      {"relay breaks off", "GreenWay=1\r\n", "10.1.2.3",
       {{int(relayAsk.size()), "HTTP/1.0 200 OK\r\n"}}, relayAsk, 2,
       "接收数据失败，无法通过绿色通道中转。", true},
      {"socks5 to the relay", "UseProxy=1\r\nGreenWay=1\r\n", "10.1.2.3",
       {{3, B({5, 0})}, {10, granted5}, {int(relayAsk.size()), "HTTP/1.0 200 \r\n\r\n" + frame}},
       B({5, 1, 0}) + B({5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x40}) + relayAsk, 0, nullptr, true},
  };

  for (const ProxyCase& k : cases) {
    SCOPED_TRACE(k.name);
    // Failing handshakes close the link at once; a server waiting for more would hang.
    ScriptedServer server(k.script, k.result != 0);
    const std::string port = std::to_string(server.port());
    std::string proxy = k.proxy + "Address=127.0.0.1\r\nPort=" + port + "\r\n";
    // With the relay, the relay gateway is the server itself (reached through the proxy when
    // one is set, which then is asked for 127.0.0.1:8000).
    std::string local = k.relay ? "GC=127.0.0.1\r\nGCPort=" + (k.proxy.find("UseProxy") !=
                                                                       std::string::npos
                                                                   ? std::string("8000")
                                                                   : port) +
                                      "\r\n"
                                : "";
    Settings(proxy, local);
    auto client = NewClient();
    DWORD address = 0x11111111;
    int rc = client->Connect(k.target.c_str(), 8000, &address);
    EXPECT_EQ(rc, k.result);
    EXPECT_EQ(address, 0x11111111u);  // no server address is known through a proxy or relay
    // The handshake used recvBuffer as scratch space; a count left behind would be taken for the
    // start of the first frame.
    EXPECT_EQ(client->recvCount, 0);
    if (k.error) {
      EXPECT_EQ(Text(client->errorText), k.error);
      EXPECT_EQ(client->handle, INVALID_SOCKET);
    } else if (rc == 0) {
      // Nothing behind the answer was consumed: the first frame arrives whole.
      ASSERT_TRUE(client->ReadFrameHead());
      // 6 is the length after decompression; the body sent has 11 bytes. One byte too many read by
      // the handshake would shift the head and break this.
      ASSERT_EQ(client->ReadFrameBody(), 6);
      EXPECT_EQ(Bytes(reinterpret_cast<const char*>(client->body), 6), "ababba");
      // Ends the server's final read loop, so that Received need not wait for the timeout. After a
      // failed handshake the socket is closed already.
      client->Close();
    }
    EXPECT_EQ(server.Received(), k.expectSent);
  }
}

// The stored proxy password is in the protected form; the handshake sends the plain one.
TEST_F(NetFixture, ProtectedProxyPasswordIsSentPlain) {
  std::string stored;
  ASSERT_TRUE(kwin::ProtectSecret(UserPath, "p22", stored));
  // If the stored form equalled the plain one, a client that sends the setting unchanged would
  // pass too.
  ASSERT_NE(stored, "p22");
  const Bytes granted5 = B({5, 0, 0, 1, 10, 1, 2, 3, 0x1F, 0x40});
  // The login step counts 8 bytes, which is right only for the plain three-letter password.
  ScriptedServer server({{3, B({5, 2})}, {8, B({1, 0})}, {10, granted5}}, false);
  Settings("UseProxy=1\r\nCertUser=1\r\nUserName=u1\r\nPassword=" + stored +
           "\r\nAddress=127.0.0.1\r\nPort=" + std::to_string(server.port()) + "\r\n");
  auto client = NewClient();
  EXPECT_EQ(client->Connect("10.1.2.3", 8000), 0);
  client->Close();
  EXPECT_EQ(server.Received(),
            B({5, 1, 2}) + B({1, 2}) + "u1" + B({3}) + "p22" + B({5, 1, 0, 1, 10, 1, 2, 3, 0x1F, 0x40}));
}

// A proxy chosen in memory (a command's options) wins over the settings, which it neither reads
// nor changes; without it the settings hold again.
TEST_F(NetFixture, ProxyChoiceInMemory) {
  const Bytes granted5 = B({5, 0, 0, 1, 10, 1, 2, 3, 0x1F, 0x40});
  const Bytes connect5 = B({5, 1, 0, 1, 10, 1, 2, 3, 0x1F, 0x40});
  // The 90 is the length of the whole HTTP request: 32 for the CONNECT line, 26 up to the
  // credentials, 28 of Base64 and 4 for the line ends. With a larger number the server would wait
  // on and never answer.
  const struct {
    const char* name;
    int kind;
    const char* user;
    const char* password;
    std::vector<ScriptedServer::Step> script;
    Bytes expectSent;
  } cases[] = {
      {"socks5 with user and password", 1, "u1", "p22",
       {{3, B({5, 2})}, {8, B({1, 0})}, {10, granted5}},
       B({5, 1, 2}) + B({1, 2}) + "u1" + B({3}) + "p22" + connect5},
      {"socks4", 2, "", "", {{9, B({0, 0x5A, 0, 0, 0, 0, 0, 0})}},
       B({4, 1, 0x1F, 0x40, 10, 1, 2, 3, 0})},
      {"http with user and password", 3, "Aladdin", "open sesame",
       {{90, "HTTP/1.0 200 OK\r\n\r\n"}},
       "CONNECT 10.1.2.3:8000 HTTP/1.0\r\nProxy-Authorization:Basic "
       "QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n"},
  };
  // The settings name another proxy, which must not be asked.
  const std::string settings = "UseProxy=3\r\nAddress=127.0.0.1\r\nPort=" +
                               std::to_string(FreePort()) + "\r\n";
  // Nobody listens on the port named here, so a client that followed the settings would return 3
  // instead of 0.
  Settings(settings);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    ScriptedServer server(k.script, false);
    ProxyChoice choice;
    choice.kind = k.kind;
    choice.address = "127.0.0.1";
    choice.port = server.port();
    // An empty user name means no login, as in the SOCKS4 row.
    choice.certUser = *k.user != 0;
    choice.user = k.user;
    choice.password = k.password;
    // The choice belongs to no client object and must be set before Connect. The local stays in
    // scope until the client has closed.
    SetProxyChoice(&choice);
    auto client = NewClient();
    EXPECT_EQ(client->Connect("10.1.2.3", 8000), 0) << Text(client->errorText);
    client->Close();
    EXPECT_EQ(server.Received(), k.expectSent);
  }
  // Clears the choice for the check below and for later tests. The loop uses only EXPECT checks,
  // so a failed case cannot return before this line.
  SetProxyChoice(nullptr);
  EXPECT_EQ(tree_.ReadFile("KorlanUser/Server.ini"), "[ProxyServer]\r\n" + settings);
  auto client = NewClient();
  EXPECT_EQ(client->Connect("10.1.2.3", 8000), 3);  // the settings' proxy again: nobody there
}

TEST_F(NetFixture, DirectConnections) {
  // The relay switched on without a gateway host connects straight to the server.
  Settings("GreenWay=1\r\n", "GC=\r\nGCPort=443\r\n");
  {
    // With an empty script the server only records until the client closes, so any handshake byte
    // on a direct link would show up.
    ScriptedServer server({});
    auto client = NewClient();
    DWORD address = 0;
    EXPECT_EQ(client->Connect("127.0.0.1", server.port(), &address), 0);
    // A direct link reports the server's address, in network byte order; through a proxy or relay
    // the caller's value stays untouched.
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    client->Close();
    EXPECT_EQ(server.Received(), "");
  }
  // A failed direct connection: 2, no text, the socket kept.
  {
    auto client = NewClient();
    // The relay settings from above still hold. A server that cannot be reached gives 2, a proxy
    // that cannot be reached gives 3, as the next block shows.
    EXPECT_EQ(client->Connect("127.0.0.1", FreePort()), 2);
    EXPECT_EQ(Text(client->errorText), "");
  }
  // An unreachable proxy.
  {
    Settings("UseProxy=1\r\nAddress=127.0.0.1\r\nPort=" + std::to_string(FreePort()) + "\r\n");
    auto client = NewClient();
    EXPECT_EQ(client->Connect("10.1.2.3", 8000), 3);
    EXPECT_EQ(Text(client->errorText), "无法连接代理服务器。");
    EXPECT_EQ(client->handle, INVALID_SOCKET);
  }
}

TEST_F(NetFixture, SendQueueAndKeepAlive) {
  Settings("");
  FRAMEHEAD h = {'&', 20, 1, 0, 4, 9, 0, 0};
  ScriptedServer server({});
  auto client = NewClient();
  ASSERT_EQ(client->Connect("127.0.0.1", server.port()), 0);
  ASSERT_TRUE(client->SendHeartbeat());
  // The result counts head and body: 10 + 4.
  EXPECT_EQ(client->SendFrame(h, "body"), 14);
  EXPECT_EQ(client->sendCount, 0);
  // Too big for the send buffer: refused, nothing queued, nothing sent.
  std::vector<char> big(kSendBufferSize - kFrameHeadSize + 1, 'x');
  // Head and body together come to kSendBufferSize + 1 bytes, one more than fits.
  FRAMEHEAD bigHead = {'&', 20, 1, 0, static_cast<uint16_t>(big.size()), 10, 0, 0};
  EXPECT_EQ(client->SendFrame(bigHead, big.data()), -1);
  EXPECT_EQ(client->sendCount, 0);
  // A keep-alive that no longer fits closes the link.
  client->sendCount = kSendBufferSize - kFrameHeadSize + 1;
  // The count set above makes the queue look nearly full: 9 bytes are free, and a keep-alive is a
  // bare head of 10.
  EXPECT_FALSE(client->SendHeartbeat());
  EXPECT_EQ(client->handle, INVALID_SOCKET);
  EXPECT_EQ(client->sendCount, 0);
  // Only the first keep-alive and the first frame arrive. The failed keep-alive has closed the
  // socket, so no Close is needed before this. The body length 4 and the 9 after it travel as
  // two-byte values, low byte first.
  EXPECT_EQ(server.Received(),
            B({0x26, 1, 1, 0, 0, 0, 0, 0, 0, 0}) +
                B({'&', 20, 1, 0, 4, 0, 9, 0, 0, 0}) + "body");
}

// The short rows cover the remainders of the length divided by 3: one character left over gives
// two padding signs, two give one, none gives none. The row of bytes above 127 would fail if they
// were taken as negative numbers.
TEST(Base64Encode, Table) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
      // 63 characters: no padding and no line break however long.
      {"abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ:",
       "YWJjZGVmZ2hpamtsbW5vcHFyc3R1dnd4eXowMTIzNDU2Nzg5QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo6"},
  };
  for (const auto& c : cases) {
    // The longest row needs 63 / 3 * 4 = 84 characters and the terminator; a row of more than 93
    // characters would need a larger buffer.
    char out[128];
    Base64Encode(c.in, out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST(ParseDottedIPv4, Table) {
  const struct {
    const char* text;
    bool ok;
  } cases[] = {{"10.1.2.3", true},   {"255.255.255.255", true}, {"0.0.0.0", true},
               {"256.1.1.1", false}, {"1.2.3", false},          {"1.2.3.4.5", false},
               {"a.b.c.d", false},   {"quote.example", false},  {"1.2.3.4 ", false},
               {"", false}};
  for (const auto& c : cases) {
    // Its content is not compared in this loop, since a refused text may leave it partly unset.
    BYTE b[4];
    EXPECT_EQ(ParseDottedIPv4(c.text, b), c.ok) << c.text;
  }
  BYTE b[4];
  // The first and last byte together show that the parts are stored in the order written, which is
  // network byte order.
  ASSERT_TRUE(ParseDottedIPv4("10.1.2.3", b));
  EXPECT_EQ(b[0], 10);
  EXPECT_EQ(b[3], 3);
}

}  // namespace
