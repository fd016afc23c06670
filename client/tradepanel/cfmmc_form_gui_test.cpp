// The margin-monitoring page's post (built, handed to the browser, and sent over TLS to a
// loopback server that echoes it), the fund settlement address and the funds password prompt.
#include "client/tradepanel/cfmmc_form.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "client/controls/xp_edit.h"
#include "client/tradepanel/tradepanel_test_support.h"
#include "platform/inet/internet.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing_qt/window_testing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/web_browser.h"

namespace {

using tradepanel_testing::PanelTest;

CfmmcLogin Login(const char* company, const char* user, int32_t key, const char* password) {
  CfmmcLogin l{};
  std::snprintf(l.companyId, sizeof l.companyId, "%s", company);
  std::snprintf(l.userId, sizeof l.userId, "%s", user);
  l.keyId = key;
  std::snprintf(l.password, sizeof l.password, "%s", password);
  return l;
}

constexpr uint32_t kVersion5_0_22 = 5u * 10000000u + 22u;

// The body: every value percent-encoded, the version's three parts, only to https.
TEST(CfmmcPostTest, TheFormBodyEncodesEveryValue) {
  struct Case {
    CfmmcLogin login;
    const char* url;
    const char* body;  // "" nothing is sent
  };
  const Case cases[] = {
      {Login("0123456789", "abcdefghijkl", 7, "p w&x=1"), "https://centre.example/loginByKey.do",
       "companyID=0123456789&userid=abcdefghijkl&keyid=7&passwd=p%20w%26x%3D1&pcompinfo=QX&productinfo=TVK"
       "&productversion=V5.0.22"},
      {Login("C1", "\xD5\xC5", -3, "100%+"), "HTTPS://centre.example/loginByKey.do",
       "companyID=C1&userid=%D5%C5&keyid=-3&passwd=100%25%2B&pcompinfo=QX&productinfo=TVK&productversion=V5.0.22"},
      {Login("C1", "u", 1, "secret"), "http://centre.example/loginByKey.do", ""},
      {Login("C1", "u", 1, "secret"), "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const CfmmcPost post = BuildCfmmcPost(c.login, c.url, kVersion5_0_22);
    EXPECT_EQ(post.body, c.body);
    EXPECT_EQ(post.url, *c.body ? c.url : "");
    EXPECT_EQ(post.contentType, "application/x-www-form-urlencoded");
  }
  // Fields filled to their last character end within them.
  CfmmcLogin full{};
  std::memset(full.companyId, 'C', 10);
  std::memset(full.userId, 'U', 12);
  std::memset(full.password, 'P', 23);
  full.keyId = 42;
  const std::string body = BuildCfmmcPost(full, "https://c.example/loginByKey.do", 10000000u * 6 + 10000u * 1 + 3).body;
  EXPECT_NE(body.find("companyID=" + std::string(10, 'C') + "&userid=" + std::string(12, 'U') + "&keyid=42&passwd=" +
                      std::string(23, 'P') + "&"),
            std::string::npos);
  EXPECT_NE(body.find("productversion=V6.1.3"), std::string::npos);
}

// A loopback TLS server that answers each POST with its own body.
class EchoServer {
 public:
  explicit EchoServer(SSL_CTX* ctx) : ctx_(ctx) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(listen_, 4);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~EchoServer() {
    stop_ = true;
    thread_.join();
    close(listen_);
  }
  int port() const { return port_; }
  std::string headers;  // the last request's head, read after the exchange

 private:
  void Run() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      timeval tv{5, 0};
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) Serve(ssl);
      SSL_shutdown(ssl);
      SSL_free(ssl);
      close(fd);
    }
  }
  void Serve(SSL* ssl) {
    std::string in;
    char chunk[4096];
    size_t end;
    while ((end = in.find("\r\n\r\n")) == std::string::npos) {
      const int got = SSL_read(ssl, chunk, sizeof chunk);
      if (got <= 0) return;
      in.append(chunk, static_cast<size_t>(got));
    }
    headers = in.substr(0, end);
    size_t length = 0;
    for (size_t p = 0; (p = headers.find('\n', p)) != std::string::npos; ++p)
      if (strncasecmp(headers.c_str() + p + 1, "Content-Length:", 15) == 0) length = std::strtoul(headers.c_str() + p + 16, nullptr, 10);
    std::string body = in.substr(end + 4);
    while (body.size() < length) {
      const int got = SSL_read(ssl, chunk, sizeof chunk);
      if (got <= 0) return;
      body.append(chunk, static_cast<size_t>(got));
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                              std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    SSL_write(ssl, reply.data(), static_cast<int>(reply.size()));
  }

  SSL_CTX* ctx_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class CfmmcFormTest : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    Application->Initialize();
  }
  kvcl::testing::BrowserRecorder browser;
};

// The page posts the login to the configured https address as the browser's form post; what
// the browser is handed reaches a TLS server on 127.0.0.1 encoded; closing wipes the form's copy.
TEST_F(CfmmcFormTest, ThePagePostsTheLoginEncodedOverTls) {
  kwin::testing::TempTree certs;
  const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                          "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " + certs.Path("c.key") +
                          " -out " + certs.Path("c.pem") + " >/dev/null 2>&1";
  if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "openssl command not available";
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  ASSERT_EQ(SSL_CTX_use_certificate_file(ctx, certs.Path("c.pem").c_str(), SSL_FILETYPE_PEM), 1);
  ASSERT_EQ(SSL_CTX_use_PrivateKey_file(ctx, certs.Path("c.key").c_str(), SSL_FILETYPE_PEM), 1);
  {
    EchoServer server(ctx);
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/loginByKey.do";
    ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[CFMMC]\r\nURL=" + url + "\r\n"));
    TQueryCFMMCForm form(nullptr, Login("0001", "880001", 9, "a&b c"));
    form.Show();
    ktest::Pump(20);
    const auto posts = browser.Posted();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].url, url);
    EXPECT_EQ(posts[0].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(posts[0].body.find("passwd=a%26b%20c&"), posts[0].body.find("passwd="));

    kwin::testing::TrustOnlyCaFile(certs.Path("c.pem"));
    std::string echoed;
    {
      CInternetSession session;
      auto connection = session.GetHttpConnection("127.0.0.1", INTERNET_FLAG_SECURE, static_cast<INTERNET_PORT>(server.port()));
      auto file = connection->OpenRequest(CHttpConnection::HTTP_VERB_POST, "/loginByKey.do", nullptr, 1, nullptr, nullptr,
                                          INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE);
      const std::string header = "Content-Type: " + posts[0].contentType + "\r\n";
      file->SendRequest(header.c_str(), static_cast<DWORD>(header.size()), const_cast<char*>(posts[0].body.data()),
                        static_cast<DWORD>(posts[0].body.size()));
      char line[4096];
      while (file->ReadString(line, sizeof line)) echoed += line;
      file->Close();
    }
    kwin::testing::TrustOnlyCaFile("");
    EXPECT_EQ(echoed, posts[0].body);
    EXPECT_NE(server.headers.find("application/x-www-form-urlencoded"), std::string::npos);

    form.Close();
    ktest::Pump(10);
    const CfmmcLogin& kept = form.Login();
    const char* bytes = reinterpret_cast<const char*>(&kept);
    EXPECT_EQ(std::count(bytes, bytes + sizeof kept, 0), static_cast<long>(sizeof kept));
  }
  SSL_CTX_free(ctx);
}

// An address that is not https gets nothing: the password never travels in the clear.
TEST_F(CfmmcFormTest, APlainAddressIsNotPosted) {
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/Setting.ini", "[CFMMC]\r\nURL=http://127.0.0.1/loginByKey.do\r\n"));
  TQueryCFMMCForm form(nullptr, Login("0001", "880001", 9, "pw"));
  form.Show();
  ktest::Pump(10);
  EXPECT_TRUE(browser.Posted().empty());
}

// The fund settlement page: https, the account encoded, a server setting that is more than a
// host and a port refused.
TEST_F(CfmmcFormTest, FundSettlementAddress) {
  EXPECT_EQ(FundSettlementAddress("F01&x=1"), "https://127.0.0.1:8443/tradeweb/hq/zjjs.jsp?firmID=F01%26x%3D1");
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[FundSettle]\r\nServer=evil.example/x?\r\n"));
  EXPECT_EQ(FundSettlementAddress("F01"), "");
  ASSERT_TRUE(tree.WriteFile("korlan/cfg/usersetting.ini", "[FundSettle]\r\nServer=web.example:8080\r\n"));
  std::strcpy(GetTradePanelState().login.account, "1001");
  TFundtableDlg dialog(nullptr);
  EXPECT_EQ(browser.Navigated(), std::vector<std::string>{"https://web.example:8080/tradeweb/hq/zjjs.jsp?firmID=1001"});
}

// The prompt: an empty password is told and the prompt still closes with OK.
TEST_F(CfmmcFormTest, AnEmptyFundsPasswordIsToldAndThePromptCloses) {
  TIOfundsValidateDiag prompt(nullptr);
  std::string box;
  prompt.ShowBox = [&](const char* text, const char* title, UINT) { box = std::string(title) + ": " + text; };
  prompt.XPButton1Click();
  EXPECT_EQ(box, "错误: 请输入出入金密码。  ");
  EXPECT_EQ(prompt.ModalResult(), mrOk);
  box.clear();
  prompt.XPEdit1->SetText("pw");
  prompt.XPButton1Click();
  EXPECT_TRUE(box.empty());
}

}  // namespace
