#include "platform/win32/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/testing/temp_tree.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/module.h"

namespace {

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = kwin::testing::ProgramFolderOverride();
    kwin::testing::SetProgramFolder(tree_.path());
    // Writes its arguments, one a line, to args.txt beside itself.
    ASSERT_TRUE(tree_.WriteFile("Echo",
                                "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n"
                                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.tmp\n"
                                "mv args.tmp args.txt\n"));
    chmod(tree_.Path("Echo").c_str(), 0755);
  }
  void TearDown() override {
    if (saved_.empty()) {
      kwin::testing::ResetProgramFolder();
    } else {
      kwin::testing::SetProgramFolder(saved_);
    }
  }
  // The program's arguments once it has written them; "" when it never did.
  std::string Arguments() {
    for (int i = 0; i < 3000 && !tree_.Exists("args.txt"); ++i) usleep(10 * 1000);
    return tree_.ReadFile("args.txt");
  }
  kwin::testing::TempTree tree_;
  std::string saved_;
};

TEST_F(ProcessTest, StartsAProgramOfTheProgramFolderWithItsWords) {
  const struct {
    const char* commandLine;
    const char* arguments;
  } cases[] = {
      {".\\Echo.exe -Silently -runbykorlan", "-Silently\n-runbykorlan\n"},
      {"Echo \"two words\" a\\\\\"b\" c\\d", "two words\na\\b\nc\\d\n"},
      {"ECHO.EXE x", nullptr},  // the name itself keeps its case
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    unlink(tree_.Path("args.txt").c_str());
    std::string line = c.commandLine;
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       nullptr, &info);
    if (!c.arguments) {
      EXPECT_FALSE(started);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
      continue;
    }
    ASSERT_TRUE(started);
    EXPECT_EQ(Arguments(), c.arguments);
    EXPECT_GT(info.dwProcessId, 0u);
    EXPECT_TRUE(CloseHandle(info.hProcess));
    EXPECT_TRUE(CloseHandle(info.hThread));
  }
}

TEST_F(ProcessTest, RefusesNamesOutsideTheProgramFolder) {
  for (const char* commandLine : {"..\\Echo", "sub\\Echo", "/bin/sh -c true", "Missing", ""}) {
    SCOPED_TRACE(commandLine);
    std::string line = commandLine;
    PROCESS_INFORMATION info{};
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                nullptr, nullptr, &info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  }
}

}  // namespace
