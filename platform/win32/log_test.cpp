/*
 * Checks the log from its two observable ends, the capture and the file. Captures show the text as
 * formatted, without prefix; the file test reads back the UTF-8 bytes and searches for the text
 * after the prefix.
 */
#include "platform/win32/log.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/gbk_print.h"
#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"
#include "platform/win32/text.h"

namespace {

using kwin::testing::Gbk;

TEST(Log, FormatsOneLinePerCall) {
  struct Case {
    std::string formatted;
    std::string expected;
  } cases[] = {
      {"plain", "plain"},
      {"ends in a newline\n", "ends in a newline"},
      {"two\r\nlines\n\n", "two  lines"},
      {std::string(3000, 'x'), std::string(3000, 'x')},  // longer than the first buffer
  };
  for (const Case& c : cases) {
    // A fresh capture per row, so the count of 1 covers this call alone.
    kwin::testing::LogCapture capture;
    // Passed through "%s" so that the row's text is data and is not parsed as a format.
    kwin::Log("%s", c.formatted.c_str());
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.expected);
  }
  kwin::testing::LogCapture capture;
  kwin::Log("行情服务器 %s:%d 连接失败 (%u)", "127.0.0.1", 7709, 10061u);
  ASSERT_EQ(capture.Lines().size(), 1u);
  EXPECT_EQ(Gbk(capture.Lines()[0]), Gbk("行情服务器 127.0.0.1:7709 连接失败 (10061)"));
}

TEST(Log, KeepsTheCallersLastError) {
  SetLastError(ERROR_SHARING_VIOLATION);
  kwin::Log("x");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
}

TEST(Log, FileGetsUtf8LinesOnceSetAndUntilUnset) {
  kwin::testing::TempTree tree;
  ASSERT_TRUE(tree.MakeFolder("用户"));
  std::string path = tree.WindowsPath("用户\\Korlan.log");
  ASSERT_TRUE(kwin::SetLogFile(path.c_str()));
  kwin::Log("第%d行", 1);
  kwin::Log("第%d行", 2);
  // Closes the file, and also keeps later tests from writing into the temporary tree.
  ASSERT_TRUE(kwin::SetLogFile(nullptr));
  kwin::Log("not in the file");

  std::string file = tree.ReadFile("用户/Korlan.log");
  // The literals are GBK like the log's input, so the expected text needs the same conversion as
  // the line in the file.
  std::string first = kwin::GbkToUtf8("第1行") + "\n";
  std::string second = kwin::GbkToUtf8("第2行") + "\n";
  size_t a = file.find(first), b = file.find(second);
  ASSERT_NE(a, std::string::npos) << file;
  ASSERT_NE(b, std::string::npos) << file;
  EXPECT_LT(a, b);
  EXPECT_EQ(file.find("not in the file"), std::string::npos);
  EXPECT_EQ(file.back(), '\n');
  // The first line break in the file must be the one ending the first line, which rules out a
  // stray break in or before it.
  EXPECT_EQ(file.find('\n'), a + first.size() - 1) << "one line each";

  EXPECT_FALSE(kwin::SetLogFile(tree.WindowsPath("missing\\folder\\x.log").c_str()));
}

}  // namespace
