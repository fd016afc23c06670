// Runs a command of the build as a child process for the tests: its output to files, a signal
// when asked, its exit status with a time limit.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace korlan::cli::testing {

// Milliseconds of the monotonic clock.
inline long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

class Child {
 public:
  // stdout and stderr go to outFile and errFile.
  Child(const std::string& program, const std::vector<std::string>& args, std::string outFile,
        std::string errFile)
      : out_(std::move(outFile)), err_(std::move(errFile)) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }
  ~Child() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  // Waits until the output holds text; false after the limit or when the child ended first.
  bool WaitForOutput(const std::string& text, int limitMs) {
    const long long end = NowMs() + limitMs;
    while (NowMs() < end) {
      if (Out().find(text) != std::string::npos) return true;
      if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
      if (exited_) return Out().find(text) != std::string::npos;
      usleep(20 * 1000);
    }
    return false;
  }
  void Signal(int signal) { kill(pid_, signal); }
  // The exit code, -1 when the child did not end within the limit (it is killed then), 128 + the
  // signal when one ended it.
  int Wait(int limitMs) {
    const long long end = NowMs() + limitMs;
    while (!exited_ && NowMs() < end) {
      if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
      else usleep(20 * 1000);
    }
    if (!exited_) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }
  std::string Out() const { return Read(out_); }
  std::string Err() const { return Read(err_); }

 private:
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string out_, err_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool exited_ = false;
};

}  // namespace korlan::cli::testing
