// The stored passwords: moved out of the program folder and never left in the clear.
#include "client/net/stored_credentials.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/foundation/util_data.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/profile.h"
#include "platform/win32/protect.h"

namespace {

class StoredCredentialsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.LayOutInstallation();
    std::memcpy(saved_, UserPath, sizeof UserPath);
    std::snprintf(UserPath, sizeof UserPath, "%s", "..\\..\\KorlanUser\\");
  }
  void TearDown() override { std::memcpy(UserPath, saved_, sizeof UserPath); }
  std::string User(const char* section, const char* key) {
    char v[512];
    GetPrivateProfileStringA(section, key, "?", v, sizeof v, "..\\..\\KorlanUser\\SERVER.INI");
    return v;
  }
  std::string Program(const char* section, const char* key) {
    char v[512];
    GetPrivateProfileStringA(section, key, "?", v, sizeof v, ".\\SERVER.INI");
    return v;
  }
  std::string Decoded(const std::string& stored) {
    std::string plain;
    EXPECT_TRUE(kwin::UnprotectSecret(UserPath, stored.c_str(), plain));
    return plain;
  }
  kwin::testing::TempTree tree_;
  char saved_[sizeof UserPath];
};

TEST_F(StoredCredentialsTest, MigrationMovesCredentialsOutOfTheProgramFolderProtected) {
  ASSERT_TRUE(tree_.WriteFile("korlan/bin/SERVER.INI",
                              "[Server]\r\nVersion=3\r\nUserName=trader\r\nPassword=plain-quote\r\n"
                              "SavePass=0\r\nAddress=10.0.0.1\r\n"
                              "[ProxyServer]\r\nUseProxy=1\r\nAddress=proxy.lan\r\nPort=1080\r\n"
                              "UserName=pu\r\nPassword=plain-proxy\r\n"));
  MigrateStoredCredentials();
  EXPECT_EQ(User("Server", "UserName"), "trader");
  EXPECT_EQ(User("Server", "SavePass"), "0");
  EXPECT_EQ(User("Server", "Password").rfind("kp1:", 0), 0u);
  EXPECT_EQ(Decoded(User("Server", "Password")), "plain-quote");
  EXPECT_EQ(User("ProxyServer", "Port"), "1080");
  EXPECT_EQ(User("ProxyServer", "GreenWay"), "0");
  EXPECT_EQ(Decoded(User("ProxyServer", "Password")), "plain-proxy");
  EXPECT_EQ(Program("Server", "UserName"), "");
  EXPECT_EQ(Program("Server", "Address"), "10.0.0.1");  // not a credential
  const std::string files = tree_.ReadFile("korlan/bin/SERVER.INI") + tree_.ReadFile("KorlanUser/SERVER.INI");
  EXPECT_EQ(files.find("plain-"), std::string::npos);

  // The next start moves nothing, although the program file's number is above 1.
  ASSERT_TRUE(WritePrivateProfileStringA("Server", "UserName", "changed",
                                         "..\\..\\KorlanUser\\SERVER.INI"));
  MigrateStoredCredentials();
  EXPECT_EQ(User("Server", "UserName"), "changed");
  EXPECT_EQ(Decoded(User("Server", "Password")), "plain-quote");
}

TEST_F(StoredCredentialsTest, PlainPasswordsAreRewrittenProtectedWhenFound) {
  std::string kept;
  ASSERT_TRUE(kwin::ProtectSecret(UserPath, "already", kept));
  struct Case {
    std::string server, proxy;
  } cases[] = {{"old-plain", ""}, {kept, "proxy-plain"}, {"", ""}};
  for (const Case& c : cases) {
    ASSERT_TRUE(tree_.WriteFile("KorlanUser/SERVER.INI", "[Server]\r\nPassword=" + c.server +
                                                             "\r\n[ProxyServer]\r\nPassword=" +
                                                             c.proxy + "\r\n"));
    ProtectPlainPasswords();
    for (auto [section, before] : {std::pair{"Server", c.server}, std::pair{"ProxyServer", c.proxy}}) {
      const std::string now = User(section, "Password");
      if (before.empty() || before == kept) {
        EXPECT_EQ(now, before);  // nothing to protect
      } else {
        EXPECT_EQ(now.rfind("kp1:", 0), 0u);
        EXPECT_EQ(Decoded(now), before);
      }
    }
    std::string plain;
    EXPECT_TRUE(ReadStoredPassword("Server", &plain));
    EXPECT_EQ(plain, c.server == kept ? "already" : c.server);
  }
  ASSERT_TRUE(WriteStoredPassword("Server", "typed-in"));
  EXPECT_EQ(tree_.ReadFile("KorlanUser/SERVER.INI").find("typed-in"), std::string::npos);
  std::string plain;
  EXPECT_TRUE(ReadStoredPassword("Server", &plain));
  EXPECT_EQ(plain, "typed-in");
}

}  // namespace
