#include "client/formula/index_image.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/foundation/des_cipher.h"
#include "client/formula/index_test_support.h"
#include "platform/win32/disk_sync.h"

namespace {

// Every fsync of the process passes here: the files flushed, and what the target held at that
// moment, are noted; a failure can be ordered.
struct FlushLog {
  std::string target;  // host path of the file being replaced
  std::vector<std::string> flushed;
  std::vector<std::string> targetAtFlush;
  bool fail = false;
};
FlushLog* g_flushLog = nullptr;

}  // namespace

extern "C" int fsync(int fd) {
  if (g_flushLog != nullptr) {
    char path[4096] = {};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    g_flushLog->flushed.push_back(n > 0 ? std::string(path, static_cast<size_t>(n)) : "?");
    std::string held;
    if (FILE* f = std::fopen(g_flushLog->target.c_str(), "rb")) {
      char buf[256];
      for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) held.append(buf, got);
      std::fclose(f);
    }
    g_flushLog->targetAtFlush.push_back(held);
    if (g_flushLog->fail) {
      errno = EIO;
      return -1;
    }
  }
  return static_cast<int>(syscall(SYS_fsync, fd));
}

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

// The store, iparam.dat and the export files are all put in place by ReplaceFileWith: the new
// bytes reach the disk before the rename, and a file whose flush fails is not put in place.
TEST_F(IndexImageTest, ReplacedFileIsFlushedBeforeItsRename) {
  // The syncs themselves are watched: they go to the disk here, as outside the tests.
  struct RealSyncs {
    const bool skipped = kwin::testing::SkipDiskSyncs(false);
    ~RealSyncs() { kwin::testing::SkipDiskSyncs(skipped); }
  } realSyncs;
  ASSERT_TRUE(tree.WriteFile("korlan/bin/target.dat", "old"));
  FlushLog log;
  log.target = std::filesystem::canonical(tree.Path("korlan/bin/target.dat")).string();
  g_flushLog = &log;
  const bool replaced = kformula::ReplaceFileWith("target.dat", "new bytes");
  g_flushLog = nullptr;
  ASSERT_TRUE(replaced);
  // The temporary before the rename, then the folder, so the rename itself is on disk.
  ASSERT_EQ(log.flushed.size(), 2u);
  const std::string scratch = (std::filesystem::path(log.target).parent_path() / ".target.dat.").string();
  EXPECT_EQ(log.flushed[0].rfind(scratch, 0), 0u) << log.flushed[0];  // the temporary
  EXPECT_EQ(log.targetAtFlush[0], "old");
  EXPECT_EQ(log.flushed[1], std::filesystem::path(log.target).parent_path().string());
  EXPECT_EQ(log.targetAtFlush[1], "new bytes");
  EXPECT_EQ(tree.ReadFile("korlan/bin/target.dat"), "new bytes");

  log = FlushLog{log.target, {}, {}, true};
  g_flushLog = &log;
  const bool failed = !kformula::ReplaceFileWith("target.dat", "newer");
  g_flushLog = nullptr;
  EXPECT_TRUE(failed);
  EXPECT_EQ(log.flushed.size(), 1u);
  EXPECT_EQ(tree.ReadFile("korlan/bin/target.dat"), "new bytes");
  int left = 0;
  for (const auto& e : std::filesystem::directory_iterator(tree.Path("korlan/bin")))
    left += e.path().extension() == ".tmp";
  EXPECT_EQ(left, 0);
}

}  // namespace
