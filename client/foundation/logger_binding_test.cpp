#include "client/foundation/logger_binding.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/temp_tree.h"
#include "platform/win32/module.h"

namespace {

bool NoneBound() {
  return !g_LoggerGetDllVersion && !g_LoggerOpen && !g_LoggerClose && !g_LoggerGetErrorMsg && !g_LoggerLog &&
         !g_LoggerLogs;
}

// The stand-ins lie in the test program's folder: the working one there, the faulty ones in
// testlibs/. Each case starts and ends with no logger loaded and the program folder restored.
class LoggerBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedOverride_ = kwin::testing::ProgramFolderOverride();
    binFolder_ = kwin::ProgramFolder();
    Unload();
  }
  void TearDown() override {
    Unload();
    if (savedOverride_.empty())
      kwin::testing::ResetProgramFolder();
    else
      kwin::testing::SetProgramFolder(savedOverride_);
  }
  static void Unload() {
    while (HMODULE m = GetModuleHandleA("qxlogger.dll")) ASSERT_TRUE(FreeLibrary(m));
  }

  std::string savedOverride_;
  std::string binFolder_;
  kwin::testing::TempTree tree_;
};

TEST_F(LoggerBindingTest, BindsTheStandInAndWritesLines) {
  ASSERT_TRUE(LoadLoggerDll());
  ASSERT_TRUE(g_LoggerGetDllVersion && g_LoggerOpen && g_LoggerClose && g_LoggerGetErrorMsg && g_LoggerLog &&
              g_LoggerLogs);
  EXPECT_EQ(g_LoggerGetDllVersion(), 1);

  ASSERT_TRUE(tree_.MakeFolder("tradelog"));
  const std::string path = tree_.WindowsPath("tradelog\\20240315.phl");
  for (int session = 0; session < 2; ++session) {  // a second opening appends
    int handle = 0;
    ASSERT_EQ(g_LoggerOpen(path.c_str(), 1, &handle), 0);
    EXPECT_NE(handle, 0);
    EXPECT_EQ(g_LoggerLog(handle, 3002, session == 0 ? "0|1.2.3" : "3|", 0, 0), 0);
    const char* texts[2] = {"0|", "12345"};
    EXPECT_EQ(g_LoggerLogs(handle, 3012, texts, 2, 0, 0), 0);
    g_LoggerClose(handle);
  }
  EXPECT_EQ(tree_.ReadFile("tradelog/20240315.phl"), "3002|0|1.2.3\r\n3012|0||12345\r\n3002|3|\r\n3012|0||12345\r\n");

  int handle = 0;
  int code = g_LoggerOpen(tree_.WindowsPath("missing\\20240315.phl").c_str(), 1, &handle);
  EXPECT_NE(code, 0);
  EXPECT_STREQ(g_LoggerGetErrorMsg(code), "无法打开日志文件");
}

// Refusals clear the entries of an earlier binding, so nothing can call a refused library.
TEST_F(LoggerBindingTest, RefusesMissingIncompleteAndOtherVersions) {
  ASSERT_TRUE(tree_.MakeFolder("empty"));
  const std::string folders[] = {tree_.Path("empty"), binFolder_ + "testlibs/logger_incomplete",
                                 binFolder_ + "testlibs/logger_v2"};
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    kwin::testing::ResetProgramFolder();
    ASSERT_TRUE(LoadLoggerDll());
    Unload();
    kwin::testing::SetProgramFolder(folder);
    EXPECT_FALSE(LoadLoggerDll());
    EXPECT_TRUE(NoneBound());
    Unload();
  }
}

TEST_F(LoggerBindingTest, SecondCallBindsTheLoadedModule) {
  ASSERT_TRUE(LoadLoggerDll());
  HMODULE module = GetModuleHandleA("qxlogger.dll");
  ASSERT_NE(module, nullptr);
  LoggerOpenFn open = g_LoggerOpen;

  // Already loaded: found without looking in the program folder again.
  ASSERT_TRUE(tree_.MakeFolder("empty"));
  kwin::testing::SetProgramFolder(tree_.Path("empty"));
  ASSERT_TRUE(LoadLoggerDll());
  EXPECT_EQ(GetModuleHandleA("qxlogger.dll"), module);
  EXPECT_EQ(g_LoggerOpen, open);

  // Loaded once: a single release unloads it.
  ASSERT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleHandleA("qxlogger.dll"), nullptr);
}

}  // namespace
