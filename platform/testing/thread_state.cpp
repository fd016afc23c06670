#include "platform/testing/thread_state.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <time.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace kwin::testing {

const std::initializer_list<long> kSocketWaits = {
    SYS_poll, SYS_ppoll, SYS_select, SYS_pselect6, SYS_epoll_wait, SYS_epoll_pwait,
    SYS_read, SYS_recvfrom, SYS_recvmsg, SYS_accept, SYS_accept4, SYS_connect};
const std::initializer_list<long> kEventWaits = {SYS_futex};

pid_t CurrentThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

ThreadState ReadThreadState(pid_t tid) {
  ThreadState s;
  const std::string dir = "/proc/self/task/" + std::to_string(tid) + "/";
  std::ifstream stat(dir + "stat");
  std::string line;
  if (!std::getline(stat, line)) return s;
  // The name in parentheses may hold spaces: the state follows the last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return s;
  const char state = line[close + 2];
  s.sleeping = state == 'S' || state == 'D';
  std::ifstream call(dir + "syscall");
  std::string first;
  if (call >> first && first != "running") s.syscall = std::strtol(first.c_str(), nullptr, 10);
  std::ifstream status(dir + "status");
  while (std::getline(status, line)) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) {
      s.blockings = std::strtol(line.c_str() + std::strlen("voluntary_ctxt_switches:"), nullptr, 10);
    }
  }
  s.known = true;
  return s;
}

bool WaitUntilBlocked(pid_t tid, std::initializer_list<long> calls, long afterBlockings,
                      int limitMs) {
  // <chrono> does not compile under the GBK execution character set.
  auto now = [] {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
  };
  const long long end = now() + limitMs;
  do {
    const ThreadState s = ReadThreadState(tid);
    if (s.known && s.sleeping && s.blockings > afterBlockings) {
      bool listed = calls.size() == 0;
      for (long c : calls) listed = listed || c == s.syscall;
      if (listed) return true;
    }
    usleep(200);
  } while (now() < end);
  return false;
}

}  // namespace kwin::testing
