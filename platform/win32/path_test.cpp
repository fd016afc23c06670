#include "platform/win32/path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"

namespace {

using kwin::testing::Gbk;

std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// A tree with mixed-case names, run from its bin folder as the system is.
class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedCwd_ = cwd;
    ASSERT_TRUE(tree_.MakeFolder("bin"));
    ASSERT_TRUE(tree_.WriteFile("cfg/mkinfo.cfg", "x"));
    ASSERT_TRUE(tree_.WriteFile("Data/SH/Day.dat", "x"));
    ASSERT_TRUE(tree_.WriteFile("Mix", "a file whose name differs in case from a folder"));
    ASSERT_TRUE(tree_.WriteFile("mix/a.txt", "x"));
    // "誠" is D5 5C in GBK: its trail byte is a backslash.
    ASSERT_TRUE(tree_.WriteFile("\xD5\x5C/x.txt", "x"));  // the tree takes GBK names
    ASSERT_EQ(chdir(tree_.Path("bin").c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(savedCwd_.c_str()), 0); }

  kwin::testing::TempTree tree_;
  std::string savedCwd_;
};

TEST_F(PathTest, MapsWindowsPathsOntoTheNamesOnDisk) {
  const std::string root = tree_.path();
  const std::string rootWin = tree_.WindowsPath("");
  struct Case {
    std::string windows;
    bool forCreate;
    std::string posix;  // "" when the call fails
    DWORD error;
  } cases[] = {
      {"..\\CFG\\mkinfo.cfg", false, root + "/cfg/mkinfo.cfg", 0},
      {"..\\cfg\\MKINFO.CFG", false, root + "/cfg/mkinfo.cfg", 0},
      {"..\\\\cfg//mkinfo.cfg", false, root + "/cfg/mkinfo.cfg", 0},
      {".\\..\\bin\\..\\cfg\\.\\mkinfo.cfg", false, root + "/cfg/mkinfo.cfg", 0},
      {"..\\nothere\\..\\cfg\\mkinfo.cfg", false, root + "/cfg/mkinfo.cfg", 0},
      {"..\\data\\sh\\DAY.DAT", false, root + "/Data/SH/Day.dat", 0},
      {"..\\MIX\\A.TXT", false, root + "/mix/a.txt", 0},  // the folder, not the file "Mix"
      {"..\\\xD5\x5C\\X.TXT", false, root + U8(u8"/誠/x.txt"), 0},
      {rootWin + "\\CFG\\mkinfo.cfg", false, root + "/cfg/mkinfo.cfg", 0},
      {root + "/cfg/mkinfo.cfg", false, root + "/cfg/mkinfo.cfg", 0},
      {"..\\Cfg\\", false, root + "/cfg/", 0},
      {".", false, root + "/bin", 0},
      {"\\", false, "/", 0},
      {"/..", false, "/", 0},
      {"..\\CFG\\MKINFO.cfg", true, root + "/cfg/mkinfo.cfg", 0},  // exists: no second name
      {"..\\CFG\\New.cfg", true, root + "/cfg/New.cfg", 0},
      {"..\\CFG\\新.cfg", true, root + U8(u8"/cfg/新.cfg"), 0},
      {"..\\CFG\\New\\", true, root + "/cfg/New/", 0},
      {"..\\cfg\\missing.cfg", false, "", ERROR_FILE_NOT_FOUND},
      {"..\\nothere\\x", false, "", ERROR_PATH_NOT_FOUND},
      {"..\\nothere\\x", true, "", ERROR_PATH_NOT_FOUND},
      {"..\\cfg\\mkinfo.cfg\\x", false, "", ERROR_PATH_NOT_FOUND},
      {"C:\\korlan\\cfg", false, "", ERROR_PATH_NOT_FOUND},
      {"c:", false, "", ERROR_PATH_NOT_FOUND},
      {"\\\\server\\share\\x", false, "", ERROR_PATH_NOT_FOUND},
      {"", false, "", ERROR_PATH_NOT_FOUND},
      {"..\\\xFF" "x", true, "", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << Gbk(c.windows) << (c.forCreate ? " (create)" : ""));
    SetLastError(12345);
    std::string posix = "junk";
    bool ok = kwin::MapPath(c.windows.c_str(), posix, c.forCreate);
    EXPECT_EQ(ok, !c.posix.empty());
    EXPECT_EQ(posix, c.posix);
    EXPECT_EQ(GetLastError(), ok ? 12345u : c.error);
  }
  std::string posix;
  EXPECT_FALSE(kwin::MapPath(nullptr, posix));
}

// Creating many files in one folder and asking for missing names reads the folder once, not
// once per name.
TEST_F(PathTest, AFolderIsNotReadAgainForEveryName) {
  ASSERT_TRUE(tree_.MakeFolder("many"));
  const long before = kwin::testing::FolderListingsRead();
  std::string posix;
  for (int i = 0; i < 2000; ++i) {
    const std::string name = "..\\many\\File" + std::to_string(i) + ".dat";
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << i;
    CloseHandle(h);
    ASSERT_FALSE(kwin::MapPath(("..\\many\\missing" + std::to_string(i)).c_str(), posix));
    ASSERT_TRUE(MoveFileA(name.c_str(), ("..\\MANY\\moved" + std::to_string(i)).c_str()));
  }
  ASSERT_TRUE(kwin::MapPath("..\\many\\MOVED1999", posix));
  EXPECT_EQ(posix, tree_.Path("many/moved1999"));
  ASSERT_TRUE(DeleteFileA("..\\many\\MOVED0"));
  EXPECT_FALSE(kwin::MapPath("..\\many\\moved0", posix));
  EXPECT_LE(kwin::testing::FolderListingsRead() - before, 3);
}

// Names made, renamed and removed outside the layer are seen at once, however quickly they
// follow the layer's own lookups, and a folder replaced by another is read anew.
TEST_F(PathTest, KeptListingsSeeChangesMadeOutsideTheLayer) {
  ASSERT_TRUE(tree_.MakeFolder("out"));
  const std::string dir = tree_.Path("out");
  std::string posix;
  for (int i = 0; i < 200; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_FALSE(kwin::MapPath(("..\\out\\made" + n).c_str(), posix));  // listing kept
    int fd = open((dir + "/MADE" + n).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(kwin::MapPath(("..\\out\\made" + n).c_str(), posix)) << i;
    EXPECT_EQ(posix, dir + "/MADE" + n);
    ASSERT_EQ(rename((dir + "/MADE" + n).c_str(), (dir + "/Renamed" + n).c_str()), 0);
    EXPECT_FALSE(kwin::MapPath(("..\\out\\made" + n).c_str(), posix)) << i;
    ASSERT_TRUE(kwin::MapPath(("..\\out\\RENAMED" + n).c_str(), posix)) << i;
    ASSERT_EQ(unlink((dir + "/Renamed" + n).c_str()), 0);
    EXPECT_FALSE(kwin::MapPath(("..\\out\\renamed" + n).c_str(), posix)) << i;
    // Made outside as a folder: an inner component finds it.
    ASSERT_EQ(mkdir((dir + "/Sub" + n).c_str(), 0755), 0);
    EXPECT_TRUE(kwin::MapPath(("..\\out\\sub" + n + "\\x").c_str(), posix, true)) << i;
    ASSERT_EQ(rmdir((dir + "/Sub" + n).c_str()), 0);
  }
  // The whole folder replaced.
  ASSERT_EQ(rename(dir.c_str(), (dir + ".old").c_str()), 0);
  ASSERT_TRUE(tree_.WriteFile("out/Fresh.txt", "x"));
  ASSERT_TRUE(kwin::MapPath("..\\out\\fresh.TXT", posix));
  EXPECT_EQ(posix, dir + "/Fresh.txt");
}

TEST_F(PathTest, CurrentDirectoryInWindowsForm) {
  ASSERT_TRUE(SetCurrentDirectoryA("..\\CFG"));
  const std::string expected = tree_.WindowsPath("cfg");
  char buffer[4096];
  EXPECT_EQ(GetCurrentDirectoryA(sizeof buffer, buffer), expected.size());
  EXPECT_EQ(Gbk(buffer), Gbk(expected));
  // Too small: the size needed with the terminator, buffer untouched.
  char small[4] = "abc";
  EXPECT_EQ(GetCurrentDirectoryA(expected.size(), small), expected.size() + 1);
  EXPECT_STREQ(small, "abc");
  // The Windows form maps back onto the same folder.
  std::string posix;
  ASSERT_TRUE(kwin::MapPath(buffer, posix));
  EXPECT_EQ(posix, tree_.Path("cfg"));

  EXPECT_FALSE(SetCurrentDirectoryA("mkinfo.cfg"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_FALSE(SetCurrentDirectoryA("..\\nothere"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(PathTest, PrivateTempFolderIsTheUsersOwn) {
  const char* old = getenv("TMPDIR");
  const std::string savedTmp = old ? old : "";
  setenv("TMPDIR", tree_.path().c_str(), 1);
  const std::string name = "korlan-" + std::to_string(geteuid());
  struct stat st;

  std::string folder = kwin::PrivateTempFolder();
  EXPECT_EQ(Gbk(folder), Gbk(tree_.WindowsPath(name) + "\\"));
  ASSERT_EQ(lstat(tree_.Path(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  setenv("TMPDIR", ("/" + tree_.path() + "//").c_str(), 1);  // not read as "\\\\server"
  EXPECT_EQ(Gbk(kwin::PrivateTempFolder()), Gbk(folder));
  char buffer[4096];
  EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), folder.size());
  EXPECT_EQ(Gbk(buffer), Gbk(folder));

  // A folder of ours that others could enter is made private again.
  ASSERT_EQ(chmod(tree_.Path(name).c_str(), 0755), 0);
  EXPECT_EQ(Gbk(kwin::PrivateTempFolder()), Gbk(folder));
  ASSERT_EQ(lstat(tree_.Path(name).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The name taken by something else is refused.
  ASSERT_EQ(rmdir(tree_.Path(name).c_str()), 0);
  ASSERT_EQ(symlink(tree_.Path("cfg").c_str(), tree_.Path(name).c_str()), 0);
  EXPECT_EQ(kwin::PrivateTempFolder(), "");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(GetTempPathA(sizeof buffer, buffer), 0u);

  if (old)
    setenv("TMPDIR", savedTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
