#include "platform/win32/process.h"

#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/module.h"

extern char** environ;

namespace kwin {
namespace {

class ProcessObject : public KernelObject {
 public:
  explicit ProcessObject(pid_t pid) : KernelObject(HandleKind::Process), pid_(pid) {}

 private:
  pid_t pid_;
};

// The Windows rules: blanks separate words, double quotes group, 2n backslashes before a quote
// give n and the quote acts, 2n+1 give n and a literal quote; other backslashes are literal.
std::vector<std::string> SplitCommandLine(const char* text) {
  std::vector<std::string> words;
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string word;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t n = 0;
        while (p[n] == '\\') ++n;
        if (p[n] == '"') {
          word.append(n / 2, '\\');
          p += n;
          if (n % 2) {
            word += '"';
            ++p;
          }
          continue;
        }
        word.append(n, '\\');
        p += n;
        continue;
      }
      if (*p == '"') {
        quoted = !quoted;
        ++p;
        continue;
      }
      word += *p++;
    }
    words.push_back(word);
  }
  return words;
}

// The program folder's file for a bare program name; "" when the name has a folder part.
std::string ProgramPath(std::string name) {
  if (name.rfind(".\\", 0) == 0 || name.rfind("./", 0) == 0) name.erase(0, 2);
  if (name.empty() || name.find_first_of("\\/:") != std::string::npos || name == "." ||
      name == "..") {
    return std::string();
  }
  if (name.size() > 4) {
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (tail == ".exe") name.resize(name.size() - 4);
  }
  return ProgramFolder() + name;
}

}  // namespace
}  // namespace kwin

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                    LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCSTR, LPSTARTUPINFOA,
                    LPPROCESS_INFORMATION processInformation) {
  std::vector<std::string> words = kwin::SplitCommandLine(commandLine ? commandLine : "");
  std::string program = applicationName ? applicationName : (words.empty() ? "" : words[0]);
  if (words.empty()) words.push_back(program);
  const std::string path = kwin::ProgramPath(program);
  if (path.empty() || access(path.c_str(), X_OK) != 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int failed = posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ);
  if (failed != 0) {
    SetLastError(kwin::ErrorFromErrno(failed));
    return FALSE;
  }
  // Nobody waits for the program: reap it so that it leaves no zombie.
  std::thread([pid] {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  if (processInformation) {
    auto object = std::make_shared<kwin::ProcessObject>(pid);
    processInformation->hProcess = kwin::RegisterHandle(object);
    processInformation->hThread = kwin::RegisterHandle(object);
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = static_cast<DWORD>(pid);
  }
  return TRUE;
}

namespace kwin {

void KeepMemoryOutOfCoreDumps() {
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  rlimit core{};
  if (getrlimit(RLIMIT_CORE, &core) == 0 && core.rlim_cur != 0) {
    core.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &core);
  }
}

}  // namespace kwin
