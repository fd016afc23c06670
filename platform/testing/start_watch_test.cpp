// The test mains hold a test to its label: run as `quick`, a test that starts a child process or
// a server socket fails and names the label it needs; under that label it passes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Run only by the test below, in a program of their own.
TEST(StartWatchHelper, DISABLED_ChildProcess) {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
}

// A socket of the type bound to a free loopback port; -1 when that fails.
int BoundLoopbackSocket(int type) {
  const int fd = socket(AF_INET, type, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

TEST(StartWatchHelper, DISABLED_ServerSocket) {
  const int fd = BoundLoopbackSocket(SOCK_STREAM);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(listen(fd, 1), 0);
  close(fd);
}

TEST(StartWatchHelper, DISABLED_DatagramServer) {
  const int fd = BoundLoopbackSocket(SOCK_DGRAM);
  ASSERT_GE(fd, 0);
  close(fd);
}

TEST(StartWatchHelper, DISABLED_Nothing) {}

struct HelperRun {
  int status = -1;
  std::string output;
};

HelperRun RunHelper(const std::string& helper, const std::string& label) {
  const std::string self = "/proc/" + std::to_string(getpid()) + "/exe";
  const std::string command = "KORLAN_TEST_LABEL=" + label + " " + self +
                              " --gtest_also_run_disabled_tests"
                              " --gtest_filter=StartWatchHelper.DISABLED_" +
                              helper + " 2>&1";
  HelperRun run;
  FILE* out = popen(command.c_str(), "r");
  if (!out) return run;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) run.output.append(buffer, n);
  run.status = pclose(out);
  return run;
}

TEST(StartWatchTest, AQuickTestThatStartsAProcessOrAServerFailsNamingItsLabel) {
  const struct {
    const char* helper;
    const char* label;
    const char* says;  // null: the test passes
  } cases[] = {
      {"ChildProcess", "quick", "started 1 child process(es): its label is `processes`"},
      {"ChildProcess", "processes", nullptr},
      {"ServerSocket", "quick", "started 1 server socket(s): its label is `servers`"},
      {"ServerSocket", "servers", nullptr},
      {"DatagramServer", "quick", "started 1 server socket(s): its label is `servers`"},
      {"Nothing", "quick", nullptr},
  };
  for (const auto& c : cases) {
    const HelperRun run = RunHelper(c.helper, c.label);
    SCOPED_TRACE(std::string(c.helper) + " as " + c.label + ":\n" + run.output);
    if (c.says) {
      EXPECT_NE(run.status, 0);
      EXPECT_NE(run.output.find(c.says), std::string::npos);
    } else {
      EXPECT_EQ(run.status, 0);
    }
  }
}

}  // namespace
