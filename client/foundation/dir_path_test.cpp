#include "client/foundation/dir_path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/testing/temp_tree.h"
#include "platform/win32/text.h"

namespace {

using kwin::testing::TempTree;

bool IsDir(const std::string& posix) {
  struct stat st;
  return stat(posix.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(DirPathTest, CreateDirPathMakesEveryMissingFolder) {
  struct Case {
    const char* rel;      // the path given, below the tree
    const char* created;  // the deepest folder that must exist afterwards (POSIX, below the tree)
  } cases[] = {
      {"a\\b", "a/b"},            // two missing levels
      {"c/d/", "c/d"},            // '/' and a trailing separator
      {"e\\\\f\\", "e/f"},        // doubled separator
      {"g\\\x95\x5C\\h", "g"},    // a GBK name whose trail byte is '\\'
  };
  for (const Case& c : cases) {
    TempTree tree;
    EXPECT_TRUE(CreateDirPath(tree.WindowsPath(c.rel).c_str())) << c.rel;
    EXPECT_TRUE(IsDir(tree.Path(c.created))) << c.rel;
    EXPECT_TRUE(CreateDirPath(tree.WindowsPath(c.rel).c_str())) << c.rel;  // exists already
  }

  // The GBK name is one folder, not a folder "\x95" with a child.
  TempTree tree;
  ASSERT_TRUE(CreateDirPath(tree.WindowsPath("g\\\x95\x5C\\h").c_str()));
  std::string gbkName = kwin::GbkToUtf8("\x95\x5C");
  EXPECT_TRUE(IsDir(tree.path() + "/g/" + gbkName + "/h"));
}

TEST(DirPathTest, CreateDirPathFailures) {
  TempTree tree;
  ASSERT_TRUE(tree.WriteFile("file", "x"));

  std::string longPath = tree.WindowsPath("long");
  while (longPath.size() < 1020) longPath += "\\aaaaaaaa";
  longPath.resize(1020);
  EXPECT_FALSE(CreateDirPath(longPath.c_str()));
  EXPECT_FALSE(tree.Exists("long"));  // nothing created

  EXPECT_FALSE(CreateDirPath(tree.WindowsPath("file\\sub").c_str()));  // a file in the way
  EXPECT_FALSE(CreateDirPath(tree.WindowsPath("file").c_str()));  // the last one is a file
  EXPECT_FALSE(CreateDirPath(""));
  EXPECT_FALSE(CreateDirPath(nullptr));
}

TEST(DirPathTest, IsFolder) {
  TempTree tree;
  ASSERT_TRUE(tree.MakeFolder("dir"));
  ASSERT_TRUE(tree.WriteFile("file", "x"));
  struct Case {
    std::string path;
    bool expected;
  } cases[] = {
      {tree.WindowsPath("dir"), true},     {tree.WindowsPath("DIR"), true},
      {tree.WindowsPath("file"), false},   {tree.WindowsPath("missing"), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsFolder(c.path.c_str()), c.expected) << c.path;
}

TEST(DirPathTest, RemoveDirTree) {
  TempTree tree;
  ASSERT_TRUE(tree.WriteFile("top/a.txt", "1"));
  ASSERT_TRUE(tree.WriteFile("top/sub/b.txt", "2"));
  ASSERT_TRUE(tree.WriteFile("top/sub/deeper/c", "3"));
  ASSERT_TRUE(tree.MakeFolder("top/empty"));
  // A link inside the tree to a folder outside it: the link goes, the folder stays whole.
  ASSERT_TRUE(tree.WriteFile("outside/keep.txt", "k"));
  ASSERT_EQ(symlink(tree.Path("outside").c_str(), tree.Path("top/link").c_str()), 0);

  EXPECT_EQ(RemoveDirTree(tree.WindowsPath("top").c_str()), 1);
  EXPECT_FALSE(tree.Exists("top"));
  EXPECT_EQ(tree.ReadFile("outside/keep.txt"), "k");

  EXPECT_EQ(RemoveDirTree(tree.WindowsPath("top").c_str()), 0);  // missing
}

// A link given as the folder is removed as a link, with or without a trailing separator.
TEST(DirPathTest, RemoveDirTreeOfALinkRemovesOnlyTheLink) {
  for (const char* suffix : {"", "\\", "/"}) {
    TempTree tree;
    ASSERT_TRUE(tree.WriteFile("target/keep.txt", "k"));
    ASSERT_TRUE(tree.WriteFile("target/sub/deep.txt", "d"));
    ASSERT_EQ(symlink(tree.Path("target").c_str(), tree.Path("link").c_str()), 0);

    EXPECT_EQ(RemoveDirTree((tree.WindowsPath("link") + suffix).c_str()), 1) << suffix;
    struct stat st;
    EXPECT_NE(lstat(tree.Path("link").c_str(), &st), 0) << suffix;
    EXPECT_EQ(tree.ReadFile("target/keep.txt"), "k") << suffix;
    EXPECT_EQ(tree.ReadFile("target/sub/deep.txt"), "d") << suffix;
  }
}

}  // namespace
