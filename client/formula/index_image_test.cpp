#include "client/formula/index_image.h"

#include <gtest/gtest.h>

#include <string>

#include "client/foundation/des_cipher.h"
#include "client/formula/index_test_support.h"

namespace {

class IndexImageTest : public index_testing::IndexFilesTest {};

// The in-memory cipher must give exactly the files of the file cipher, both ways.
TEST_F(IndexImageTest, InMemoryCipherMatchesTheFileCipher) {
  const std::string key = CQxIndexManager::StoreKey();
  const CDesEnc cipher(key.c_str());
  for (size_t size : {0u, 10u, 10240u, 10241u, 30001u}) {
    SCOPED_TRACE(size);
    std::string plain(size, '\0');
    for (size_t i = 0; i < size; ++i) plain[i] = static_cast<char>(i * 7 + size);

    ASSERT_TRUE(kformula::WriteEncipheredFile("mine.dat", key.c_str(), plain));
    ASSERT_TRUE(tree.WriteFile("korlan/bin/plain.dat", plain));
    ASSERT_TRUE(cipher.EncryptFile("plain.dat", "theirs.dat"));
    EXPECT_EQ(tree.ReadFile("korlan/bin/mine.dat"), tree.ReadFile("korlan/bin/theirs.dat"));

    std::string back;
    ASSERT_EQ(kformula::ReadEncipheredFile("theirs.dat", key.c_str(), &back),
              kformula::CipherRead::kRead);
    EXPECT_EQ(back, plain);
  }
}

TEST_F(IndexImageTest, FilesNotEncipheredUnderTheKeyAreTold) {
  const std::string key = CQxIndexManager::StoreKey();
  ASSERT_TRUE(kformula::WriteEncipheredFile("good.dat", key.c_str(), std::string(100, 'x')));
  const std::string good = tree.ReadFile("korlan/bin/good.dat");
  const std::string otherKey(key.rbegin(), key.rend());
  std::string otherVersion = good;
  otherVersion[0] = 2;
  struct Case {
    const char* what;
    std::string bytes;  // empty: no file
    const char* key;
    kformula::CipherRead expected;
  } cases[] = {
      {"missing", "", key.c_str(), kformula::CipherRead::kMissing},
      {"short header", good.substr(0, 20), key.c_str(), kformula::CipherRead::kForeign},
      {"other version", otherVersion, key.c_str(), kformula::CipherRead::kForeign},
      {"other key", good, otherKey.c_str(), kformula::CipherRead::kForeign},
      {"empty key", good, "", kformula::CipherRead::kForeign},
      {"cut body", good.substr(0, good.size() - 16), key.c_str(), kformula::CipherRead::kCut},
      // 100 bytes lie in 104: the last block lost bytes although 101 remain.
      {"cut inside the last block", good.substr(0, good.size() - 3), key.c_str(),
       kformula::CipherRead::kCut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::remove(tree.Path("korlan/bin/case.dat").c_str());
    if (!c.bytes.empty()) {
      ASSERT_TRUE(tree.WriteFile("korlan/bin/case.dat", c.bytes));
    }
    std::string plain = "stale";
    EXPECT_EQ(kformula::ReadEncipheredFile("case.dat", c.key, &plain), c.expected);
    EXPECT_TRUE(plain.empty());
  }
}

}  // namespace
