/*
 * Resolves a path of the system's form to an executable file and spawns it with an explicit
 * argument vector, or hands a link or document to the desktop. Both public start calls go through
 * Start, which checks input size, program and folder before it opens a pipe or runs anything.
 * While a ProgramRecorder is registered in g_recorder, a start or document that passed its checks
 * ends there, so refused calls leave no record.
 */
#include "platform/win32/program_start.h"

#include <spawn.h>
#include <strings.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/win32/error.h"
#include "platform/win32/path.h"
#include "platform/win32/shell_execute.h"

extern char** environ;

namespace kwin::shell {
// program_start_qt.cpp: the desktop's handler for a local file.
bool OpenLocalFile(const std::string& posixPath);
}  // namespace kwin::shell

namespace {

// Set and cleared by ProgramRecorder's constructor and destructor. The atomic covers the pointer,
// not the object's lifetime, so calls on other threads have to finish before the recorder goes.
std::atomic<kwin::testing::ProgramRecorder*> g_recorder{nullptr};

bool IsExecutableFile(const std::string& posix) {
  struct stat st {};
  return stat(posix.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(posix.c_str(), X_OK) == 0;
}

}  // namespace

std::string FindProgramFile(const char* path) {
  if (!path || !*path) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return std::string();
  }
  std::string posix;
  if (kwin::MapPath(path, posix) && IsExecutableFile(posix)) return posix;
  const size_t n = std::strlen(path);
  // The exact name is tried first, so a real name.exe wins. For Echo.exe, n is 8 and the first 4
  // characters are kept; n > 4 stops a bare .exe from becoming an empty name.
  if (n > 4 && strcasecmp(path + n - 4, ".exe") == 0) {
    const std::string bare(path, n - 4);
    if (kwin::MapPath(bare.c_str(), posix) && IsExecutableFile(posix)) return posix;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return std::string();
}

namespace {

bool Start(const char* path, const std::vector<std::string>& args, const char* workDir, const char* input,
           size_t inputSize) {
  // Nothing reads the pipe until the program runs, so input beyond its buffer would block this
  // thread for good; 4096 bytes pass, 4097 do not.
  if (input && inputSize > 4096) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const std::string program = FindProgramFile(path);
  if (program.empty()) return false;
  std::string folder;
  if (workDir && *workDir) {
    struct stat st {};
    if (!kwin::MapPath(workDir, folder) || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return false;
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  }
  if (kwin::testing::ProgramRecorder* recorder = g_recorder.load()) {
    recorder->RecordStart({program, args, folder, input ? std::string(input, inputSize) : std::string()});
    return true;
  }
  // The input is written whole before the program starts (it fits the pipe's buffer), so no
  // write can block or meet a reader that is already gone.
  int pipeEnds[2] = {-1, -1};
  if (input) {
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
      SetLastError(kwin::ErrorFromErrno(errno));
      return false;
    }
    size_t done = 0;
    while (done < inputSize) {
      const ssize_t n = write(pipeEnds[1], input + done, inputSize - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // With the last write end closed, the program meets end of file after the input instead of
    // waiting for more.
    close(pipeEnds[1]);
    if (done < inputSize) {
      close(pipeEnds[0]);
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
  }
  std::vector<std::string> words;
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // argv points into the strings of words, which must stay unchanged until posix_spawn returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  if (input) posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], 0);
  pid_t pid;
  // posix_spawn returns its error number rather than setting errno.
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (input) close(pipeEnds[0]);
  if (failed != 0) {
    SetLastError(kwin::ErrorFromErrno(failed));
    return false;
  }
  // Nobody waits for the program: reap it so that it leaves no zombie.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

}  // namespace

bool StartProgram(const char* path, const std::vector<std::string>& args, const char* workDir) {
  return Start(path, args, workDir, nullptr, 0);
}

bool StartProgramWithInput(const char* path, const std::vector<std::string>& args, const char* input,
                           size_t inputSize, const char* workDir) {
  // Null input becomes an empty one, so the program still gets a pipe and reads end of file at
  // once; a null passed on to Start would leave it this process's standard input.
  return Start(path, args, workDir, input ? input : "", input ? inputSize : 0);
}

bool OpenLinkOrDocument(const char* target) {
  if (!target || !*target) return false;
  if (strncasecmp(target, "http://", 7) == 0 || strncasecmp(target, "https://", 8) == 0)
    return reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", target, nullptr, nullptr, 1)) > 32;
  // Any other scheme (file:, mailto:, javascript:...) is refused; a drive letter is no scheme.
  const char* p = target;
  while ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') ||
         *p == '+' || *p == '-' || *p == '.')
    ++p;
  // mailto:x stops at offset 6 and is refused, C:\x stops at 1 and goes on as a path, and
  // notes.txt stops at its end without a colon.
  if (*p == ':' && p - target > 1) return false;
  std::string posix;
  struct stat st {};
  if (!kwin::MapPath(target, posix) || stat(posix.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (kwin::testing::ProgramRecorder* recorder = g_recorder.load()) {
    recorder->RecordDocument(posix);
    return true;
  }
  return kwin::shell::OpenLocalFile(posix);
}

namespace kwin::testing {

ProgramRecorder::ProgramRecorder() { g_recorder.store(this); }
// Stores null, not a previous recorder, so destroying a nested one would unregister the outer one
// too.
ProgramRecorder::~ProgramRecorder() { g_recorder.store(nullptr); }

std::vector<ProgramRecorder::Start> ProgramRecorder::Started() const {
  std::lock_guard<std::mutex> guard(lock_);
  return started_;
}

std::vector<std::string> ProgramRecorder::Documents() const {
  std::lock_guard<std::mutex> guard(lock_);
  return documents_;
}

void ProgramRecorder::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  started_.clear();
  documents_.clear();
}

void ProgramRecorder::RecordStart(Start start) {
  std::lock_guard<std::mutex> guard(lock_);
  started_.push_back(std::move(start));
}

void ProgramRecorder::RecordDocument(const std::string& path) {
  std::lock_guard<std::mutex> guard(lock_);
  documents_.push_back(path);
}

}  // namespace kwin::testing
