/*
 * Runs the file calls against real files in temporary trees and compares return values and the
 * bytes left on disk. A table drives one open, write, seek, read and close sequence through the
 * mode strings; the other tests follow the file pointer through appends, seeks and truncation,
 * then try bad arguments and handles. Within a test the order of calls matters, because each one
 * starts from the position the last one left.
 */
#include "client/foundation/file_access.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/temp_tree.h"

namespace {

using kwin::testing::TempTree;

// A letter that is not among the digits written, so old and new bytes can be told apart in the
// result.
const std::string kOld(100, 'o');

// Opens the file with the mode, writes "0123456789", reads the first ten bytes back, and
// reports how much of that worked and what the file holds afterwards.
TEST(FileAccessTest, ModeTable) {
  struct Case {
    const char* mode;
    bool exists;  // a 100-byte file is there before
    bool opens;
    bool writes;
    bool reads;
    std::string content;  // the file afterwards; "-" for no file
  } cases[] = {
      {"r", true, true, false, true, kOld},
      {"rb", true, true, false, true, kOld},
      {"R", true, true, false, true, kOld},
      {"x", true, true, false, true, kOld},  // any other first character reads
      {"rb+", true, true, false, true, kOld},  // '+' in the third place is not looked at
      {"r", false, false, false, false, "-"},
      {"rb", false, false, false, false, "-"},
      {"rb+", false, false, false, false, "-"},
      {"r+", true, true, true, true, "0123456789" + kOld.substr(10)},
      {"r+b", false, true, true, true, "0123456789"},
      {"w", true, true, true, false, "0123456789" + kOld.substr(10)},
      {"wb", true, true, true, false, "0123456789" + kOld.substr(10)},  // length kept
      {"W", false, true, true, false, "0123456789"},
      {"wb", false, true, true, false, "0123456789"},
      {"w+", false, true, true, true, "0123456789"},
      {"a", true, true, true, false, kOld + "0123456789"},
      {"ab", true, true, true, false, kOld + "0123456789"},
      {"ab", false, true, true, false, "0123456789"},
      {"a+", true, true, true, true, kOld + "0123456789"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + (c.exists ? " existing" : " missing"));
    // A fresh tree for each row, so no file from an earlier mode is found by a "missing" case.
    TempTree tree;
    if (c.exists) {
      ASSERT_TRUE(tree.WriteFile("f.dat", kOld));
    }
    std::string path = tree.WindowsPath("f.dat");

    // The sharing code 64 is ignored by FileOpen; it only fills the parameter.
    int h = FileOpen(path.c_str(), c.mode, 64);
    EXPECT_EQ(h > 0, c.opens);
    if (h > 0) {
      // The write comes before the read, so a mode with both rights reads back either the new
      // digits or, when appending, the old start of the file.
      EXPECT_EQ(FileWrite(h, "0123456789", 1, 10), c.writes ? 10 : 0);
      EXPECT_EQ(FileSeek(h, 0, 0), 0);
      char buffer[10];
      // 5 x 2 asks for the same ten bytes as 1 x 10 above; write-only modes such as "w" get 0.
      EXPECT_EQ(FileRead(h, buffer, 5, 2), c.reads ? 10 : 0);
      FileClose(h);
    } else {
      EXPECT_EQ(h, -1);
    }
    // For "r+" on an existing file the digits replace the first ten bytes and 90 old ones follow,
    // so the length stays 100.
    EXPECT_EQ(tree.Exists("f.dat") ? tree.ReadFile("f.dat") : std::string("-"), c.content);
  }
}

TEST(FileAccessTest, AppendMovesToTheEndOnceOnly) {
  TempTree tree;
  ASSERT_TRUE(tree.WriteFile("f.dat", kOld));
  int h = FileOpen(tree.WindowsPath("f.dat").c_str(), "ab", 64);
  ASSERT_GT(h, 0);
  EXPECT_EQ(FileWrite(h, "A", 1, 1), 1);  // lands at the end
  EXPECT_EQ(FileSeek(h, 10, 0), 10);
  EXPECT_EQ(FileWrite(h, "XYZ", 3, 1), 3);  // lands where the pointer was moved
  FileClose(h);
  // The file is 101 bytes: 10 old, XYZ at offsets 10 to 12, 87 old, and the A that was appended at
  // offset 100.
  EXPECT_EQ(tree.ReadFile("f.dat"), kOld.substr(0, 10) + "XYZ" + kOld.substr(13) + "A");
}

TEST(FileAccessTest, SeekReadSizeAndTruncate) {
  TempTree tree;
  ASSERT_TRUE(tree.WriteFile("f.dat", kOld));
  int h = FileOpen(tree.WindowsPath("f.dat").c_str(), "r+b", 64);
  ASSERT_GT(h, 0);
  EXPECT_EQ(FileGetSize(h), 100u);

  struct Seek {
    int offset, origin, result;
  } seeks[] = {{10, 0, 10}, {5, 1, 15}, {-10, 2, 90}, {-1, 0, -1}, {0, 3, -1}, {0, 1, 90}};
  // The rows build on each other: 10, then 5 further is 15, then 10 before the end is 90. The two
  // refused moves leave the pointer alone, which the last row proves by still reporting 90.
  for (const Seek& s : seeks) {
    EXPECT_EQ(FileSeek(h, s.offset, s.origin), s.result) << s.offset << " " << s.origin;
  }
  char buffer[32];
  // Asks for 20 bytes from position 90; the result is a byte count, although 10 bytes are not a
  // whole number of 4-byte items.
  EXPECT_EQ(FileRead(h, buffer, 4, 5), 10);  // only 10 bytes are left
  EXPECT_EQ(FileRead(h, buffer, 1, 1), 0);   // at the end
  // A zero size is turned away by the length check before any system call.
  EXPECT_EQ(FileRead(h, buffer, 0, 1), 0);

  EXPECT_EQ(FileTruncate(h, 40), 40);
  EXPECT_EQ(FileGetSize(h), 40u);
  EXPECT_EQ(FileTruncate(h, -1), -1);  // a failed seek cuts nothing
  EXPECT_EQ(FileGetSize(h), 40u);
  EXPECT_EQ(FileTruncate(h, 0), 0);
  EXPECT_EQ(FileGetSize(h), 0u);
  FileClose(h);
  EXPECT_EQ(tree.ReadFile("f.dat"), "");
}

TEST(FileAccessTest, InvalidArgumentsAndHandles) {
  TempTree tree;
  ASSERT_TRUE(tree.WriteFile("f.dat", "abc"));
  std::string path = tree.WindowsPath("f.dat");
  EXPECT_EQ(FileOpen(nullptr, "rb", 64), -1);
  EXPECT_EQ(FileOpen("", "rb", 64), -1);
  EXPECT_EQ(FileOpen(path.c_str(), nullptr, 64), -1);

  // -1 and 0 fail the sign check, while 123456 passes it and has to be refused by the system call
  // itself.
  for (int bad : {-1, 0, 123456}) {
    FileClose(bad);
    EXPECT_EQ(FileGetSize(bad), 0u) << bad;
    EXPECT_EQ(FileSeek(bad, 0, 0), -1) << bad;
    char c;
    EXPECT_EQ(FileRead(bad, &c, 1, 1), 0) << bad;
    EXPECT_EQ(FileWrite(bad, "x", 1, 1), 0) << bad;
  }

  int h = FileOpen(path.c_str(), "rb", 64);
  ASSERT_GT(h, 0);
  FileClose(h);
  // Nothing is opened in between, since a new file could be given the same handle value.
  EXPECT_EQ(FileGetSize(h), 0u);  // a closed handle is refused

  EXPECT_EQ(FileAccess(path.c_str(), 0), 0);
  // Mode 6 asks for reading and writing together, mode 0 above only for existence.
  EXPECT_EQ(FileAccess(path.c_str(), 6), 0);
  EXPECT_EQ(FileAccess(tree.WindowsPath("missing").c_str(), 0), -1);
  EXPECT_EQ(FileAccess(nullptr, 0), -1);
}

}  // namespace
