#include "platform/win32/protect.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/log.h"
#include "platform/win32/profile.h"

namespace {

using kwin::ProtectSecret;
using kwin::UnprotectSecret;
using kwin::testing::Gbk;

class ProtectTest : public ::testing::Test {
 protected:
  // A user folder of the tree in the form the system passes it (Windows, trailing '\\').
  std::string Folder(const std::string& name) {
    EXPECT_TRUE(tree_.MakeFolder(name));
    chmod(tree_.Path(name).c_str(), 0755);
    return tree_.WindowsPath(name) + "\\";
  }
  mode_t ModeOf(const std::string& rel) {
    struct stat st;
    return stat(tree_.Path(rel).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }

  kwin::testing::TempTree tree_;
};

TEST_F(ProtectTest, RoundTripThroughAnIniValue) {
  const std::string user = Folder("User");
  std::string longSecret;
  while (longSecret.size() < 5000) longSecret += "密码 =;'\"\\x\t";
  const std::string ini = tree_.WindowsPath("User\\Trade.ini");
  for (const std::string& plain :
       {std::string(), std::string("secret"), std::string("密码123"), std::string("a\0b", 3),
        std::string("  \"quoted\"  "), longSecret}) {
    SCOPED_TRACE(Gbk(plain.substr(0, 20)));
    std::string encoded;
    ASSERT_TRUE(ProtectSecret(user.c_str(), plain, encoded));
    EXPECT_EQ(encoded.rfind("kp1:", 0), 0u);
    for (char c : encoded)
      EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || strchr("kp:+/=", c));
    // Stored and read back as a profile value, it decodes to the secret.
    ASSERT_TRUE(WritePrivateProfileStringA("User", "Password", encoded.c_str(), ini.c_str()));
    std::vector<char> buffer(encoded.size() + 16);
    GetPrivateProfileStringA("User", "Password", "", buffer.data(),
                             static_cast<DWORD>(buffer.size()), ini.c_str());
    std::string back;
    EXPECT_TRUE(UnprotectSecret(user.c_str(), buffer.data(), back));
    EXPECT_EQ(Gbk(back), Gbk(plain));
    // A fresh nonce each time: the same secret never gives the same text.
    std::string again;
    ASSERT_TRUE(ProtectSecret(user.c_str(), plain, again));
    EXPECT_NE(again, encoded);
  }
  // One key, made on first use, private to the user.
  EXPECT_EQ(ModeOf("User/protect.key"), 0600u);
  EXPECT_EQ(tree_.ReadFile("User/protect.key").size(), 32u);
}

TEST_F(ProtectTest, TamperedValuesFailWithoutGarbage) {
  const std::string user = Folder("User");
  std::string encoded;
  ASSERT_TRUE(ProtectSecret(user.c_str(), "a password of some length", encoded));
  const size_t body = 4;  // after "kp1:"
  auto flip = [&](size_t at) {
    std::string s = encoded;
    s[at] = s[at] == 'A' ? 'B' : 'A';
    return s;
  };
  struct Case {
    const char* what;
    std::string stored;
  } cases[] = {
      {"nonce", flip(body + 2)},
      {"ciphertext", flip(body + 20)},
      {"tag", flip(encoded.size() - 6)},
      {"cut by a group", encoded.substr(0, encoded.size() - 4)},
      {"cut inside a group", encoded.substr(0, encoded.size() - 1)},
      {"not base64", encoded.substr(0, body) + "!" + encoded.substr(body + 1)},
      {"too short", "kp1:AAAA"},
      {"empty body", "kp1:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string plain = "stale";
    EXPECT_FALSE(UnprotectSecret(user.c_str(), c.stored.c_str(), plain));
    EXPECT_EQ(plain, "");
  }
}

TEST_F(ProtectTest, PlainValuesOfEarlierVersionsPassThrough) {
  const std::string user = Folder("User");
  struct Case {
    const char* stored;
    bool ok;
    const char* plain;
  } cases[] = {{"oldpass", true, "oldpass"},
               {"", true, ""},
               {"密码", true, "密码"},
               {"kp2:abcd", true, "kp2:abcd"},
               {nullptr, false, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(null)");
    std::string plain = "stale";
    EXPECT_EQ(UnprotectSecret(user.c_str(), c.stored, plain), c.ok);
    EXPECT_EQ(Gbk(plain), Gbk(c.plain));
  }
  EXPECT_FALSE(tree_.Exists("User/protect.key"));  // nothing to decrypt, no key made
}

TEST_F(ProtectTest, AnotherUsersKeyDoesNotOpenIt) {
  const std::string alice = Folder("Alice");
  const std::string bob = Folder("Bob");
  const std::string carol = Folder("Carol");
  std::string encoded, other, plain;
  ASSERT_TRUE(ProtectSecret(alice.c_str(), "alice's", encoded));
  ASSERT_TRUE(ProtectSecret(bob.c_str(), "bob's", other));
  EXPECT_FALSE(UnprotectSecret(bob.c_str(), encoded.c_str(), plain));
  EXPECT_FALSE(UnprotectSecret(carol.c_str(), encoded.c_str(), plain));  // has no key at all
  EXPECT_FALSE(tree_.Exists("Carol/protect.key"));
  EXPECT_FALSE(UnprotectSecret(tree_.WindowsPath("Nowhere\\").c_str(), encoded.c_str(), plain));
  EXPECT_TRUE(UnprotectSecret(alice.c_str(), encoded.c_str(), plain));
  EXPECT_EQ(plain, "alice's");
}

TEST_F(ProtectTest, KeysAndFoldersOthersCanTouchAreRefused) {
  struct Case {
    const char* what;
    mode_t keyMode;  // 0: no key file beforehand
    mode_t folderMode;
  } cases[] = {
      {"key readable by the group", 0640, 0755},
      {"key readable by all", 0644, 0755},
      {"folder writable by all", 0, 0777},
  };
  const std::string secret = "never in a log line";
  kwin::testing::LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = std::string("U") + std::to_string(&c - cases);
    const std::string user = Folder(name);
    std::string encoded, plain;
    if (c.keyMode) {
      ASSERT_TRUE(ProtectSecret(user.c_str(), secret, encoded));
      ASSERT_EQ(chmod(tree_.Path(name + "/protect.key").c_str(), c.keyMode), 0);
    }
    ASSERT_EQ(chmod(tree_.Path(name).c_str(), c.folderMode), 0);
    EXPECT_FALSE(ProtectSecret(user.c_str(), secret, plain));
    if (c.keyMode) {
      EXPECT_FALSE(UnprotectSecret(user.c_str(), encoded.c_str(), plain));
      EXPECT_EQ(plain, "");
    }
    EXPECT_FALSE(tree_.Exists(name + "/protect.key") && !c.keyMode);
    chmod(tree_.Path(name).c_str(), 0755);
  }
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find(secret), std::string::npos);
}

// Callers racing on the first use all end up with the one key.
TEST_F(ProtectTest, ConcurrentFirstUseMakesOneKey) {
  for (int round = 0; round < 10; ++round) {
    const std::string user = Folder("R" + std::to_string(round));
    std::vector<std::string> encoded(4);
    std::vector<std::thread> threads;
    for (std::string& e : encoded)
      threads.emplace_back([&user, &e] { EXPECT_TRUE(ProtectSecret(user.c_str(), "pw", e)); });
    for (std::thread& t : threads) t.join();
    for (const std::string& e : encoded) {
      std::string plain;
      EXPECT_TRUE(UnprotectSecret(user.c_str(), e.c_str(), plain));
      EXPECT_EQ(plain, "pw");
    }
  }
}

}  // namespace
