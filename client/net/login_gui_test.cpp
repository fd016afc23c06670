// The blocking connect and login against a scripted loopback server (the socket window must
// exist for the client's sockets, hence a Qt test).
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "client/foundation/ewnd.h"
#include "client/foundation/util_data.h"
#include "client/net/esock.h"
#include "client/net/normal_clnt.h"
#include "platform/testing/packed_value.h"
#include "platform/testing/temp_tree.h"
#include "platform/testing/thread_state.h"
#include "platform/win32/module.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"

using kwin::testing::Val;

namespace {

using Bytes = std::string;
constexpr DWORD kBoundMs = 5000;  // no socket of these tests waits longer
constexpr int kLoginFrameSize = kFrameHeadSize + kLoginRequestSize;

Bytes U32(uint32_t v) { return Bytes(reinterpret_cast<const char*>(&v), 4); }

Bytes Frame(uint8_t command, const Bytes& body) {
  FRAMEHEAD h = {'&', command, 1, 0, static_cast<uint16_t>(body.size()), 0, 0, 0};
  return Bytes(reinterpret_cast<const char*>(&h), sizeof h) + body;
}

// Accepted: session 4242, expiry 20270630, right 3 and feature byte 0x21.
Bytes Accept() {
  Bytes b(1, '\0');
  b += U32(0) + U32(0) + U32(4242) + Bytes(2, '\0') + U32(20270630);
  b.push_back(0x12);
  b += Bytes(11, '\0');
  b += U32(1) + "\x20" + U32(1) + "\x21";
  return Frame(3, b);
}
Bytes Redirect() { return Frame(3, Bytes("\1\x7F\0\0\1", 5)); }

// Serves one scripted reply per connection on address:port, in order: reads the login frame,
// answers, closes. What each connection sent is recorded.
class LoginServer {
 public:
  LoginServer(const char* address, std::vector<Bytes> replies) : replies_(std::move(replies)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr(address);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 4);
    int len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~LoginServer() { Join(); }
  int port() const { return port_; }
  const std::vector<Bytes>& Requests() {
    Join();
    return requests_;
  }

 private:
  void Run() {
    for (const Bytes& reply : replies_) {
      fd_set set;
      FD_ZERO(&set);
      FD_SET(listener_, &set);
      timeval limit = {5, 0};
      if (select(0, &set, nullptr, nullptr, &limit) != 1) break;
      SOCKET s = accept(listener_, nullptr, nullptr);
      if (s == INVALID_SOCKET) break;
      setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kBoundMs), 4);
      Bytes got;
      char buf[256];
      while (int(got.size()) < kLoginFrameSize) {
        int n = recv(s, buf, kLoginFrameSize - int(got.size()), 0);
        if (n <= 0) break;
        got.append(buf, n);
      }
      requests_.push_back(got);
      if (!reply.empty()) send(s, reply.data(), int(reply.size()), 0);
      closesocket(s);
    }
    closesocket(listener_);
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  std::vector<Bytes> replies_;
  SOCKET listener_;
  int port_ = 0;
  std::vector<Bytes> requests_;
  std::thread thread_;
};

class LoginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    tree_.LayOutInstallation();
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    std::string stored;
    ASSERT_TRUE(kwin::ProtectSecret(UserPath, "secret12345xyz", stored));
    ASSERT_TRUE(tree_.WriteFile("KorlanUser/Server.ini",
                                "[Server]\r\nUserName=trader0123456789\r\nPassword=" + stored +
                                    "\r\n"));
    ASSERT_TRUE(tree_.WriteFile("korlan/cfg/usersetting.ini", "[UserInfo]\r\nfix=ab\r\n"));
  }
  void TearDown() override {
    SetLoginCommandLine(0, nullptr);
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }
  void ServerIni(const std::string& address, int port, const std::string& extra = "") {
    ASSERT_TRUE(tree_.WriteFile("korlan/bin/server.ini", "[Server]\r\nAddress=" + address +
                                                             "\r\nPort=" + std::to_string(port) +
                                                             "\r\n" + extra));
  }
  std::string Ini(const char* key) {
    char value[128];
    GetPrivateProfileStringA("Server", key, "?", value, sizeof value, ".\\server.ini");
    return value;
  }

  kwin::testing::TempTree tree_;
  char savedUserPath_[260];
};

TEST_F(LoginTest, LoginRequestAndGrantedRights) {
  LoginServer server("127.0.0.1", {Accept()});
  ServerIni("127.0.0.1", server.port(), "DirectIP=10.9.9.9\r\n");
  TNormalClnt client;
  ASSERT_EQ(client.ConnectAndLogin(nullptr), kLoginOk) << client.errorText;
  EXPECT_STREQ(client.errorText, "");
  EXPECT_TRUE(HasRight(3));
  EXPECT_FALSE(HasRight(1));
  EXPECT_EQ(CurrentUserRights.features[0], 0x21);
  EXPECT_EQ(CurrentUserRights.sessionId, 4242u);
  EXPECT_EQ(CurrentUserRights.expiryDate, 20270630u);
  EXPECT_EQ(Ini("dsActual"), "127.0.0.1");
  EXPECT_EQ(Ini("dsAddr"), "127.0.0.1");
  EXPECT_EQ(Ini("DirectIP"), "");

  // The session record: whole, owner-only, in the user folder (not the shared cfg folder).
  const Bytes record = tree_.ReadFile("KorlanUser/dsinfo.dat");
  ASSERT_EQ(record.size(), sizeof(LoginRecord));
  LoginRecord r;
  std::memcpy(&r, record.data(), sizeof r);
  EXPECT_EQ(Val(r.serverAddress), inet_addr("127.0.0.1"));
  EXPECT_EQ(Val(r.sessionId), 4242u);
  EXPECT_EQ(r.rightsMask[0], 0x20);
  struct stat st;
  ASSERT_EQ(stat(tree_.Path("KorlanUser/dsinfo.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(tree_.Exists("korlan/cfg/dsinfo.dat"));

  // Prefix and user name cut to 15 characters, the plain password cut to 11.
  Bytes body(kLoginRequestSize, '\0');
  std::memcpy(body.data(), "abtrader0123456", 15);
  std::memcpy(body.data() + 16, "secret12345", 11);
  body[28] = 1;
  // The project's version "major.minor.patch", packed as the main routine packs it.
  unsigned major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(KORLAN_PROJECT_VERSION, "%u.%u.%u", &major, &minor, &patch), 3);
  const DWORD version = major * 10000000 + minor * 10000 + patch;
  EXPECT_EQ(ClientVersion, version);
  std::memcpy(body.data() + 30, &version, 4);
  std::memcpy(body.data() + 34, "KorlanClient", 12);
  FRAMEHEAD h = {'&', 3, 1, 0, kLoginRequestSize, 1, 0, 0};
  const std::vector<Bytes>& requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], Bytes(reinterpret_cast<const char*>(&h), sizeof h) + body);
}

// With the account library loaded, the login carries the installation's service account (its
// delivered default, or the setting). The account library's stand-in is the one loaded.
TEST_F(LoginTest, AccountLibraryModeUsesTheServiceAccount) {
  const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  std::error_code ec;
  std::filesystem::copy_file(bin / "libRUZuviruvEza.so", tree_.Path("korlan/bin/libRUZuviruvEza.so"),
                             ec);
  ASSERT_FALSE(ec) << ec.message();
  HMODULE library = LoadLibraryA("RUZuviruvEza.dll");
  ASSERT_NE(library, nullptr);
  // Both entries the login window and the password change bind by name.
  EXPECT_NE(GetProcAddress(library, "KVVerifyAccount"), nullptr);
  EXPECT_NE(GetProcAddress(library, "KVModifyAccountPW"), nullptr);
  const struct {
    const char* settings;
    const char* user;
    const char* password;
  } cases[] = {
      {"", "rkpyeblu%#58-tz", "vmq261xtj58"},
      {"[ServiceAccount]\r\nUserName=svc-account-name-long\r\nPassword=pw-of-the-service\r\n",
       "svc-account-nam", "pw-of-the-s"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(tree_.WriteFile("korlan/cfg/usersetting.ini", c.settings));
    BYTE body[kLoginRequestSize];
    BuildLoginRequest(body);
    EXPECT_STREQ(reinterpret_cast<const char*>(body), c.user);
    EXPECT_STREQ(reinterpret_cast<const char*>(body + 16), c.password);
  }
  FreeLibrary(library);
  // Without it, the user's own account again (no prefix is set now).
  BYTE body[kLoginRequestSize];
  BuildLoginRequest(body);
  EXPECT_STREQ(reinterpret_cast<const char*>(body), "trader012345678");
  EXPECT_STREQ(reinterpret_cast<const char*>(body + 16), "secret12345");
}

struct LoginCase {
  const char* name;
  std::vector<Bytes> replies;
  int result;
  const char* error;
};

TEST_F(LoginTest, RepliesAndRedirects) {
  // This file's literals are UTF-8; the client's texts are GBK.
  const Bytes refused =
      Frame(2, Bytes("\0\0\0", 3) + kwin::Utf8ToGbk("账户已过期") + Bytes(1, '\0') + "tail");
  const std::vector<LoginCase> cases = {
      {"three redirects, then accepted", {Redirect(), Redirect(), Redirect(), Accept()}, kLoginOk,
       ""},
      {"a fourth redirect fails, and says so", {Redirect(), Redirect(), Redirect(), Redirect()},
       kLoginFailed, "服务器转向次数过多，登录失败。"},
      {"refused with the server's text", {refused}, kLoginRefused, "账户已过期"},
      {"refusal text cut at the body's end", {Frame(2, Bytes("\0\0\0", 3) + "abc")},
       kLoginRefused, "abc"},
      {"unknown reply command", {Frame(9, "x")}, kLoginFailed, "未知错误。"},
      {"closed without a reply", {""}, kLoginFailed, "接收登录请求回应失败。"},
      {"reply cut inside a section", {Frame(3, Accept().substr(kFrameHeadSize, 33))},
       kLoginFailed, "接收登录请求回应失败。"},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoginServer server("127.0.0.1", c.replies);
    ServerIni("127.0.0.1", server.port());
    TNormalClnt client;
    EXPECT_EQ(client.ConnectAndLogin(nullptr), c.result);
    EXPECT_EQ(kwin::GbkToUtf8(client.errorText), c.error);
    if (c.result != kLoginOk) {
      EXPECT_EQ(client.handle, INVALID_SOCKET);
    }
    client.Close();
    const std::vector<Bytes>& requests = server.Requests();
    ASSERT_EQ(requests.size(), c.replies.size());
    // Each login attempt on the way takes the next sequence number.
    for (size_t i = 0; i < requests.size(); ++i) {
      ASSERT_EQ(int(requests[i].size()), kLoginFrameSize);
      FRAMEHEAD h;
      std::memcpy(&h, requests[i].data(), sizeof h);
      EXPECT_EQ(Val(h.sequence), i + 1);
    }
  }
}

// Where the client connects: the "/d" override, and the DirectIP fallback for a host name.
TEST_F(LoginTest, AddressSelection) {
  // Nothing listens on 127.0.0.2 for the server's port of 127.0.0.1, and vice versa.
  {
    LoginServer server("127.0.0.1", {Accept()});
    ServerIni("127.0.0.2", server.port());
    const char* params[] = {"/d", "127.0.0.1"};
    SetLoginCommandLine(2, params);
    TNormalClnt client;
    EXPECT_EQ(client.ConnectAndLogin(nullptr), kLoginOk);
    EXPECT_EQ(Ini("dsAddr"), "127.0.0.1");
  }
  {
    LoginServer server("127.0.0.1", {});
    ServerIni("127.0.0.2", server.port());
    const char* params[] = {"/d", "0"};
    SetLoginCommandLine(2, params);
    TNormalClnt client;
    EXPECT_EQ(client.ConnectAndLogin(nullptr), kLoginFailed);
    EXPECT_EQ(client.handle, INVALID_SOCKET);
    SetLoginCommandLine(0, nullptr);
  }
  {
    // localhost is 127.0.0.1, where nothing listens: retried once at DirectIP.
    LoginServer server("127.0.0.2", {Accept()});
    ServerIni("localhost", server.port(), "DirectIP=127.0.0.2\r\n");
    TNormalClnt client;
    EXPECT_EQ(client.ConnectAndLogin(nullptr), kLoginOk) << client.errorText;
    EXPECT_EQ(Ini("dsAddr"), "127.0.0.2");
    EXPECT_EQ(Ini("DirectIP"), "127.0.0.2");
    EXPECT_EQ(Ini("dsActual"), "127.0.0.2");
  }
  {
    // A host name that is reached: its address becomes DirectIP and dsAddr.
    LoginServer server("127.0.0.1", {Accept()});
    ServerIni("localhost", server.port());
    TNormalClnt client;
    EXPECT_EQ(client.ConnectAndLogin(nullptr), kLoginOk) << client.errorText;
    EXPECT_EQ(Ini("DirectIP"), "127.0.0.1");
    EXPECT_EQ(Ini("dsAddr"), "127.0.0.1");
  }
}

// The login window's progress notices: (message, wParam) in the order posted.
TEST_F(LoginTest, ProgressNotices) {
  EWnd window;
  ASSERT_TRUE(window.Create(0, 0, 0, 0, 0, 0, HWND_MESSAGE));
  auto notices = [&] {
    std::vector<std::pair<UINT, WPARAM>> got;
    MSG msg;
    while (PeekMessageA(&msg, window.hwnd, UM_LOGIN_CONNECTING, UM_LOGIN_CONNECTED, PM_REMOVE))
      got.emplace_back(msg.message, msg.wParam);
    return got;
  };
  using N = std::vector<std::pair<UINT, WPARAM>>;
  {
    LoginServer server("127.0.0.1", {Redirect(), Redirect(), Accept()});
    ServerIni("127.0.0.1", server.port());
    TNormalClnt client;
    EXPECT_EQ(client.ConnectAndLogin(window.hwnd), kLoginOk);
    EXPECT_EQ(notices(), (N{{UM_LOGIN_CONNECTING, 0}, {UM_LOGIN_CONNECTED, 0},
                            {UM_LOGIN_CONNECTED, 0}}));
  }
  {
    LoginServer server("127.0.0.2", {Accept()});
    ServerIni("localhost", server.port(), "DirectIP=127.0.0.2\r\n");
    TNormalClnt client;
    EXPECT_EQ(client.ConnectAndLogin(window.hwnd), kLoginOk);
    EXPECT_EQ(notices(), (N{{UM_LOGIN_CONNECTING, 0}, {UM_LOGIN_CONNECTING, 1}}));
  }
  DestroyWindow(window.hwnd);
}

}  // namespace

namespace {

// A server that takes the connection (the system completes it) and never says a word.
class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 4);
    int len = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~SilentServer() { closesocket(listener_); }
  int port() const { return port_; }

 private:
  SOCKET listener_;
  int port_ = 0;
};

TEST_F(LoginTest, ServerThatNeverAnswersFailsAfterTheTimeOutByName) {
  SilentServer server;
  ServerIni("127.0.0.1", server.port());
  korlan::testing::SetBlockingTimeoutMs(300);
  TNormalClnt client;
  const DWORD start = GetTickCount();
  EXPECT_EQ(client.ConnectAndLogin(nullptr), kLoginFailed);
  const DWORD took = GetTickCount() - start;
  korlan::testing::SetBlockingTimeoutMs(0);
  EXPECT_GE(took, 250u);  // no sooner than the time-out; the text says it was the time-out
  EXPECT_EQ(kwin::GbkToUtf8(client.errorText),
            "服务器 127.0.0.1:" + std::to_string(server.port()) + " 在1秒内没有回应。");
  EXPECT_EQ(client.handle, INVALID_SOCKET);
}

TEST_F(LoginTest, CloseFromAnotherThreadEndsABlockedLogin) {
  SilentServer server;
  ServerIni("127.0.0.1", server.port());
  TNormalClnt client;  // the full time-out: only the close can end the wait early
  std::atomic<int> result{-1};
  std::atomic<pid_t> tid{0};
  std::thread login([&] {
    tid = kwin::testing::CurrentThreadId();
    result = client.ConnectAndLogin(nullptr);
  });
  while (tid.load() == 0) std::this_thread::yield();
  EXPECT_TRUE(kwin::testing::WaitUntilBlocked(tid, kwin::testing::kSocketWaits));
  EXPECT_EQ(result.load(), -1) << "the login waits for its reply";
  client.Close();  // as the re-login cancel does
  login.join();
  EXPECT_EQ(result.load(), kLoginFailed);
  // Ended by the close, not by waiting out the time-out.
  EXPECT_EQ(kwin::GbkToUtf8(client.errorText).find("没有回应"), std::string::npos)
      << kwin::GbkToUtf8(client.errorText);
}

// After the blocking phase no time-out may close a quiet asynchronous link.
TEST_F(LoginTest, TimeOutsEndWithTheBlockingPhase) {
  SilentServer server;
  TNormalClnt client;
  ASSERT_TRUE(client.Create());
  ASSERT_EQ(client.Connect("127.0.0.1", server.port()), kConnectOk);
  ASSERT_TRUE(client.SetBlockingTimeouts(true));
  DWORD ms = 0;
  int length = sizeof ms;
  getsockopt(client.handle, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms), &length);
  EXPECT_EQ(ms, kBlockingTimeoutMs);
  ASSERT_TRUE(client.SelectAsync());
  for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
    ms = 1;
    length = sizeof ms;
    getsockopt(client.handle, SOL_SOCKET, option, reinterpret_cast<char*>(&ms), &length);
    EXPECT_EQ(ms, 0u) << option;
  }
  client.Close();
}

}  // namespace
