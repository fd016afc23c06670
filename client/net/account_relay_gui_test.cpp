// Account verification through the account library's stand-in: directly, and relayed over the
// loopback listener to a login server behind the relay gateway.
#include "client/net/account_relay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "client/foundation/util_data.h"
#include "client/net/esock.h"
#include "client/net/line_server_test_support.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"
#include "platform/win32/text.h"
#include "platform/win32/winsock.h"

namespace {



class AccountRelayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    CreateSockWnd();
    tree_.LayOutInstallation();
    std::memcpy(savedUserPath_, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
    const auto bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    std::error_code ec;
    std::filesystem::copy_file(bin / "libRUZuviruvEza.so",
                               tree_.Path("korlan/bin/libRUZuviruvEza.so"), ec);
    ASSERT_FALSE(ec) << ec.message();
    library_ = LoadLibraryA("RUZuviruvEza.dll");
    ASSERT_NE(library_, nullptr);
    verify_ = reinterpret_cast<KVVerifyAccountProc>(GetProcAddress(library_, "KVVerifyAccount"));
    ASSERT_NE(verify_, nullptr);
  }
  void TearDown() override {
    if (library_) FreeLibrary(library_);
    std::memcpy(UserPath, savedUserPath_, sizeof UserPath);
    korlan::testing::DestroySockWnd();
    WSACleanup();
  }
  void Settings(const std::string& proxy, int loginPort, int gatewayPort) {
    ASSERT_TRUE(tree_.WriteFile("KorlanUser/Server.ini", "[ProxyServer]\r\n" + proxy));
    ASSERT_TRUE(tree_.WriteFile(
        "korlan/bin/SERVER.INI",
        "[Server]\r\nLoginServer=127.0.0.1\r\nLoginPort=" + std::to_string(loginPort) +
            "\r\nGC=127.0.0.1\r\nGCPort=" + std::to_string(gatewayPort) + "\r\n"));
  }

  kwin::testing::TempTree tree_;
  char savedUserPath_[sizeof UserPath];
  HMODULE library_ = nullptr;
  KVVerifyAccountProc verify_ = nullptr;
};

TEST_F(AccountRelayTest, RelayedRequestLineReachesTheLoginServerUnchanged) {
  struct Case {
    const char* name;
    std::string reply;
    bool verified;
    const char* caption;  // the box shown, or null
    const char* text;
  } cases[] = {
      {"accepted", "x|0|welcome\n", true, nullptr, nullptr},
      {"accepted with a notice", "x| 3 | 账户将到期 \n", true, "提示", "账户将到期"},
      {"refused", "x|-1|密码错误\n", false, "登录失败", "密码错误"},
      {"no line feed before the close", "x|0|ok", false, "错误", "网络初始化失败(9)，无法登录服务器。  "},
      {"longer than 511 bytes", std::string(600, 'y'), false, "错误",
       "网络初始化失败(9)，无法登录服务器。  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineServer gateway(true, kwin::Utf8ToGbk(c.reply));
    Settings("GreenWay=1\r\n", 1, gateway.port());
    SERVERINFO selected{};
    std::strcpy(selected.gateway, "127.0.0.1");
    selected.gatewayPort = static_cast<WORD>(gateway.port());
    kwin::testing::MessageBoxRecorder boxes;
    EXPECT_EQ(VerifyQuoteAccount(verify_, selected, "trader01", "pass-word", nullptr), c.verified);
    EXPECT_EQ(gateway.Line(), "VERIFY|trader01|pass-word|8\n");
    const auto shown = boxes.Boxes();
    if (!c.caption) {
      EXPECT_TRUE(shown.empty());
    } else {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(kwin::GbkToUtf8(shown[0].caption), c.caption);
      EXPECT_EQ(kwin::GbkToUtf8(shown[0].text), c.text);
    }
  }
}

TEST_F(AccountRelayTest, DirectPathWhenNeitherRelayNorProxyApplies) {
  // GreenWay without a gateway of the selected server does not count.
  LineServer login(false, kwin::Utf8ToGbk("x|-2|账户已冻结\n"));
  Settings("GreenWay=1\r\nUseProxy=0\r\n", login.port(), 1);
  SERVERINFO selected{};
  kwin::testing::MessageBoxRecorder boxes;
  EXPECT_FALSE(VerifyQuoteAccount(verify_, selected, "a-user-name-longer-than-31-characters",
                                  "pw", nullptr));
  EXPECT_EQ(login.Line(), "VERIFY|a-user-name-longer-than-31-char|pw|8\n");
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(kwin::GbkToUtf8(boxes.Boxes()[0].caption), "登录失败");
  EXPECT_EQ(kwin::GbkToUtf8(boxes.Boxes()[0].text), "账户已冻结");
}

TEST_F(AccountRelayTest, ListenerCapturesOneLineOfAtMost127Bytes) {
  const std::string exact = std::string(126, 'q') + "\n";
  struct Case {
    const char* name;
    std::string sent;  // "" connects nowhere
    int failure;
  } cases[] = {
      {"127 bytes with the line feed", exact, 0},
      {"127 bytes without one", std::string(127, 'q'), 6},
      {"closed before a line feed", "VERIFY|a", 6},
      {"the library never connects", "", 5},
  };
  // With an accept limit of a day, every case that returns at all shows that the listener
  // stopped once the library's call had returned instead of waiting out its limit.
  net_testing::SetRelayAcceptWaitMs(24 * 3600 * 1000);
  struct RestoreLimit {
    ~RestoreLimit() { net_testing::SetRelayAcceptWaitMs(0); }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineServer login(false, "x|0|ok\n");
    int given = 0;
    auto call = [&](const char* host, int port) {
      given = port;
      EXPECT_STREQ(host, "127.0.0.1");
      if (c.sent.empty()) return;
      SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a;
      std::memset(&a, 0, sizeof a);
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = inet_addr(host);
      a.sin_port = htons(static_cast<USHORT>(port));
      ASSERT_EQ(connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
      send(s, c.sent.data(), int(c.sent.size()), 0);
      closesocket(s);
    };
    std::string reply, line;
    EXPECT_EQ(RelayAccountLine(call, "127.0.0.1", login.port(), &reply, &line), c.failure);
    EXPECT_GT(given, 0);
    if (c.failure == 0) {
      EXPECT_EQ(line, exact);
      EXPECT_EQ(login.Line(), exact);
      EXPECT_EQ(reply, "x|0|ok\n");
    } else {
      // Unblock the login server's wait with a line of our own.
      SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a;
      std::memset(&a, 0, sizeof a);
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = inet_addr("127.0.0.1");
      a.sin_port = htons(static_cast<USHORT>(login.port()));
      connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
      send(s, "\n", 1, 0);
      closesocket(s);
    }
  }
}

TEST(SplitFieldTest, FieldsAreCutAndTrimmed) {
  char out[6];
  const char* text = " a |  longer field |last";
  const char* p = SplitField(text, out, sizeof out);
  EXPECT_STREQ(out, "a");
  p = SplitField(p, out, sizeof out);
  EXPECT_STREQ(out, "lon");
  p = SplitField(p, out, sizeof out);
  EXPECT_STREQ(out, "last");
  EXPECT_EQ(*p, '\0');
}

}  // namespace
