// The program ended each way a user or the system ends it: the exit status is 0, nothing is
// torn down after the Qt application (no crash in static destruction, no Qt complaint about
// timers or pages left), and a close of the main window saves the user's settings.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/temp_tree.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Runs the driver from the tree's program folder (its statics find the installation there, as
// the terminal's do) and returns the wait status.
int RunDriver(const kwin::testing::TempTree& tree, const std::string& way, const std::string& errors) {
  const std::string bin = tree.Path("korlan/bin");
  const std::string program = bin + "/KorlanClient";
  fs::copy_file(KORLAN_EXIT_DRIVER, program, fs::copy_options::overwrite_existing);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "LD_LIBRARY_PATH=", 16) != 0 && std::strncmp(*e, "TZ=", 3) != 0) env.push_back(*e);
  env.push_back(std::string("LD_LIBRARY_PATH=") + fs::path(KORLAN_EXIT_DRIVER).parent_path().string());
  // The clock check starts with the program's static objects, before the driver's box handler is
  // in: outside UTC+8 its time-zone question could reach a real box nobody answers.
  env.push_back("TZ=Asia/Shanghai");
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string arg0 = program, arg1 = way;
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(ExitPaths, EveryWayEndsWithStatusZeroAndNothingLeftForStaticDestruction) {
  const struct {
    const char* way;
    bool closesTheMainForm;  // and so saves the user's settings
    bool marketData = true;
  } cases[] = {
      {"quit", false},
      {"login-signal", false},
      {"offline-close", true},
      {"offline-signal", true},
      {"relogin-quit", true},
      {"relogin-signal", true},
      {"box-signal", true},
      {"trend-calls", true},
      // The local market set cannot be read: the terminal says so and ends.
      {"load-error", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    kwin::testing::TempTree tree;
    for (const char* d : {"korlan/bin", "korlan/cfg", "korlan/data", "KorlanUser"}) ASSERT_TRUE(tree.MakeFolder(d));
    // Market data, so that browsing offline opens the main window.
    if (c.marketData) {
      const std::string gen = std::string(KORLAN_MARKET_GEN) + " --seed 1 --out " + tree.Path("korlan") + " >/dev/null";
      ASSERT_EQ(std::system(gen.c_str()), 0);
    }
    // The trader's window place and menu states of the last run.
    const std::string stored = "[Parameter]\r\nWndPos=0,100,100,800,600\r\nQuoteBoard=1\r\n";
    ASSERT_TRUE(tree.WriteFile("KorlanUser/Setting.ini", stored));
    const std::string errors = tree.Path("stderr.txt");
    const int status = RunDriver(tree, c.way, errors);
    const std::string printed = ReadAll(errors);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << "\n" << printed;
    EXPECT_EQ(WEXITSTATUS(status), 0) << printed;
    EXPECT_EQ(printed.find("QBasicTimer"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("still not deleted"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("fault:"), std::string::npos) << printed;
    if (c.closesTheMainForm) {
      // The close saved the window's place.
      EXPECT_NE(tree.ReadFile("KorlanUser/Setting.ini").find("WndPos="), std::string::npos);
    } else {
      // Ended before the main window was set up: what the last run stored stays.
      const std::string kept = tree.ReadFile("KorlanUser/Setting.ini");
      EXPECT_NE(kept.find("WndPos=0,100,100,800,600"), std::string::npos) << kept;
      EXPECT_NE(kept.find("QuoteBoard=1"), std::string::npos) << kept;
    }
  }
}

// Cores allowed as a user would allow them: a crash with the quote password in memory leaves no
// core file that could hold it.
TEST(ExitPaths, ACrashWithThePasswordInMemoryWritesNoCore) {
  kwin::testing::TempTree tree;
  for (const char* d : {"korlan/bin", "korlan/cfg", "korlan/data", "KorlanUser"}) ASSERT_TRUE(tree.MakeFolder(d));
  const std::string gen = std::string(KORLAN_MARKET_GEN) + " --seed 1 --out " + tree.Path("korlan") + " >/dev/null";
  ASSERT_EQ(std::system(gen.c_str()), 0);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &saved), 0);
  if (saved.rlim_max == 0) GTEST_SKIP() << "cores are forbidden here whatever the program does";
  rlimit allowed = saved;
  allowed.rlim_cur = saved.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &allowed), 0);
  const std::string errors = tree.Path("stderr.txt");
  const int status = RunDriver(tree, "crash", errors);
  setrlimit(RLIMIT_CORE, &saved);
  ASSERT_TRUE(WIFSIGNALED(status)) << ReadAll(errors);
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  EXPECT_FALSE(WCOREDUMP(status));
  for (const auto& entry : fs::recursive_directory_iterator(tree.Path("")))
    EXPECT_EQ(entry.path().filename().string().rfind("core", 0), std::string::npos) << entry.path();
}

}  // namespace
