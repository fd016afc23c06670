#include "platform/testing/start_watch.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win32/widget_windows.h"

namespace {

std::atomic<long> g_processes{0};
std::atomic<long> g_servers{0};

template <class F>
F Next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

// The executable's own definitions come first for every library of the process, so these see
// the calls of the platform layer and of Qt as well as the tests' own.
extern "C" {

pid_t fork() {
  ++g_processes;
  static auto next = Next<pid_t (*)()>("fork");
  return next();
}

// A wrapped vfork would return twice from one frame; fork does all a vfork child may do.
pid_t vfork() { return fork(); }

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  ++g_processes;
  static auto next = Next<decltype(&posix_spawn)>("posix_spawn");
  return next(pid, path, actions, attr, argv, envp);
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attr, char* const argv[], char* const envp[]) {
  ++g_processes;
  static auto next = Next<decltype(&posix_spawnp)>("posix_spawnp");
  return next(pid, file, actions, attr, argv, envp);
}

int system(const char* command) {
  if (command) ++g_processes;
  static auto next = Next<decltype(&system)>("system");
  return next(command);
}

FILE* popen(const char* command, const char* mode) {
  ++g_processes;
  static auto next = Next<decltype(&popen)>("popen");
  return next(command, mode);
}

int listen(int fd, int backlog) noexcept {
  ++g_servers;
  static auto next = Next<decltype(&listen)>("listen");
  return next(fd, backlog);
}

// A stream socket serves once it listens; a datagram one once it is bound to its port.
int bind(int fd, const sockaddr* address, socklen_t length) noexcept {
  int type = 0;
  socklen_t size = sizeof type;
  if (address && (address->sa_family == AF_INET || address->sa_family == AF_INET6) &&
      getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_DGRAM)
    ++g_servers;
  static auto next = Next<decltype(&bind)>("bind");
  return next(fd, address, length);
}

}  // extern "C"

namespace kwin::testing {

Starts StartsSoFar() { return Starts{g_processes.load(), g_servers.load(), WidgetWindowsMade()}; }

namespace {

// Counts from the program's start, so that a suite's set-up is laid to its test: under ctest
// each test runs in a program of its own.
class LabelWatch : public ::testing::EmptyTestEventListener {
 public:
  explicit LabelWatch(std::string label) : label_(std::move(label)) {}
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (label_ != "quick") return;
    const Starts now = StartsSoFar();
    std::string started, needs;
    auto add = [&](long count, long before, const char* what, const char* label) {
      if (count == before) return;
      started += (started.empty() ? "" : ", ") + std::to_string(count - before) + " " + what;
      needs += (needs.empty() ? "" : " or ") + std::string("`") + label + "`";
    };
    add(now.processes, seen_.processes, "child process(es)", "processes");
    add(now.servers, seen_.servers, "server socket(s)", "servers");
    add(now.windows, seen_.windows, "window(s)", "gui");
    seen_ = now;
    if (started.empty()) return;
    ADD_FAILURE() << "labelled `quick`, the test started " << started << ": its label is " << needs
                  << " (the KIND or a SPLIT of its program's declaration in CMakeLists.txt)";
  }

 private:
  std::string label_;
  Starts seen_;
};

}  // namespace

void HoldTestsToTheirLabel() {
  const char* label = std::getenv("KORLAN_TEST_LABEL");
  if (!label || !*label) return;
  // Before the result printer, so that the failure is printed with its test.
  ::testing::TestEventListeners& listeners = ::testing::UnitTest::GetInstance()->listeners();
  ::testing::TestEventListener* printer = listeners.Release(listeners.default_result_printer());
  listeners.Append(new LabelWatch(label));
  if (printer) listeners.Append(printer);
}

}  // namespace kwin::testing
