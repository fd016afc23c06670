#include "platform/testing/kill_loop.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kwin::testing {

bool KillWhileWriting(const std::function<void(int)>& write, int first, int states, bool early, int longestUs,
                      std::mt19937& random) {
  int ready[2];
  if (pipe(ready) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(ready[0]);
    if (early && ::write(ready[1], "s", 1) != 1) _exit(1);
    for (int k = first; k < first + states; ++k) {
      write(k);
      if (!early && k == first && ::write(ready[1], "s", 1) != 1) _exit(1);
    }
    _exit(0);
  }
  close(ready[1]);
  char c;
  const bool started = read(ready[0], &c, 1) == 1;
  close(ready[0]);
  if (started) usleep(std::uniform_int_distribution<int>(0, early ? 400 : longestUs)(random));
  kill(child, SIGKILL);
  int status = 0;
  return waitpid(child, &status, 0) == child && started && WIFSIGNALED(status);
}

}  // namespace kwin::testing
