#include "client/mainframe/startup_checks.h"

#include <execinfo.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

#include "client/trade/trade_log.h"
#include "platform/vcl/ansi_string.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"
#include "platform/win32/process.h"
#include "platform/win32/profile.h"

namespace {

// Filled before any crash, so the handler formats nothing but the time stamp.
char g_dumpFolder[1100];
char g_programPath[1024];
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

const char* LastSeparator(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') last = p;
  return last;
}

// Writes the report under a dump name of now: the headline, then the stack; "" when the file
// cannot be made.
std::string WriteCrashReport(const char* headline) {
  char stamp[16] = {};
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
  CreateDirectoryA(g_dumpFolder, nullptr);
  const std::string name = CrashDumpName(g_programPath, "dump", stamp);
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  void* frames[64];
  const int count = backtrace(frames, 64);
  backtrace_symbols_fd(frames, count, STDERR_FILENO);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  DWORD written = 0;
  WriteFile(file, headline, static_cast<DWORD>(std::strlen(headline)), &written, nullptr);
  WriteFile(file, "\n", 1, &written, nullptr);
  if (char** symbols = backtrace_symbols(frames, count)) {
    for (int i = 0; i < count; ++i) {
      WriteFile(file, symbols[i], static_cast<DWORD>(std::strlen(symbols[i])), &written, nullptr);
      WriteFile(file, "\n", 1, &written, nullptr);
    }
  }
  CloseHandle(file);
  return name;
}

void OnFatalSignal(int sig) {
  char head[128];
  std::snprintf(head, sizeof head, "signal %d (%s)", sig, strsignal(sig));
  const std::string name = WriteCrashReport(head);
  if (name.empty()) kwin::Log("crash: signal %d, no report written", sig);
  else kwin::Log("crash: signal %d, report %s", sig, name.c_str());
  _exit(sig);
}

pthread_t g_guiThread;
std::atomic<CrashReportViewer> g_viewer{nullptr};
std::atomic<bool> g_terminating{false};

// Runs where the exception was thrown: nothing caught it, so the stack is still whole.
[[noreturn]] void OnTerminate() {
  // A second failure while the report is shown ends the process at once.
  if (g_terminating.exchange(true)) _exit(SIGABRT);
  std::string what = "no exception";
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const Exception& x) {
      what = x.Message.c_str();
    } catch (const std::exception& x) {
      what = x.what();
    } catch (...) {
      what = "unknown exception";
    }
  }
  const std::string headline = "exception: " + what;
  const std::string name = WriteCrashReport(headline.c_str());
  if (name.empty()) kwin::Log("crash: %s, no report written", headline.c_str());
  else kwin::Log("crash: %s, report %s", headline.c_str(), name.c_str());
  CrashReportViewer viewer = g_viewer.load();
  // The dialog needs the thread the windows live on; an empty path when no file was made.
  if (viewer && pthread_equal(pthread_self(), g_guiThread)) viewer(name.c_str());
  _exit(SIGABRT);
}

}  // namespace

bool ReadClientVersion(DWORD* version) {
  char path[1024];
  if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return false;
  // The program carries its version in the build, not in a resource of the file.
  *version = PackClientVersion(KORLAN_VERSION_MAJOR, KORLAN_VERSION_MINOR, KORLAN_VERSION_PATCH);
  return true;
}

void WarnIfLowDiskSpace(const char* folder) {
  ULARGE_INTEGER freeToCaller{};
  if (!GetDiskFreeSpaceExA(folder, &freeToCaller, nullptr, nullptr)) return;
  if (!IsLowDiskSpace(freeToCaller.QuadPart)) return;
  // A path here has no drive letter: the folder itself names the disk.
  std::string text = folder;
  text += "盘剩余空间小于50M，可能无法正常运行。  ";
  MessageBoxA(nullptr, text.c_str(), "警告", MB_ICONWARNING | MB_TOPMOST);
}

bool IsExpiredLoginLog(const char* name, int today) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const size_t mark = upper.find("KSINTERB2C");
  if (mark == std::string::npos) return false;
  const size_t begin = mark + 10;
  const size_t end = upper.find(".KLG", begin);
  if (end == std::string::npos || end == begin) return false;
  const std::string digits = upper.substr(begin, end - begin);
  for (char c : digits)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const int date = std::atoi(digits.c_str());
  return AddDaysToDateNumber(date, 30) < today;
}

void PurgeLoginLogs(int today) {
  WIN32_FIND_DATAA found{};
  HANDLE find = FindFirstFileA("KSInterB2C*.klg", &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    if (IsExpiredLoginLog(found.cFileName, today)) DeleteFileA(found.cFileName);
  } while (FindNextFileA(find, &found));
  FindClose(find);
}

std::string CrashDumpFolder(const char* programPath, const char* folderWord) {
  const char* cut = LastSeparator(programPath);
  std::string folder = cut ? std::string(programPath, cut + 1) : std::string();
  char out[1100];
  std::snprintf(out, sizeof out, "%s%s%s", "", folder.c_str(), folderWord);
  return out;
}

std::string CrashDumpName(const char* programPath, const char* folderWord, const char* stamp) {
  const char* cut = LastSeparator(programPath);
  std::string base = cut ? cut + 1 : programPath;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos && dot > 0) base.resize(dot);
  char out[1400];
  std::snprintf(out, sizeof out, "%s\\%s_%s.dmp", CrashDumpFolder(programPath, folderWord).c_str(),
                base.c_str(), stamp);
  return out;
}

void InstallCrashHandler() {
  if (GetModuleFileNameA(nullptr, g_programPath, sizeof g_programPath) == 0) return;
  std::snprintf(g_dumpFolder, sizeof g_dumpFolder, "%s",
                CrashDumpFolder(g_programPath, "dump").c_str());
  struct sigaction action {};
  action.sa_handler = OnFatalSignal;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int sig : kFatalSignals) sigaction(sig, &action, nullptr);
  g_guiThread = pthread_self();
  std::set_terminate(OnTerminate);
}

void SetCrashReportViewer(CrashReportViewer viewer) { g_viewer.store(viewer); }

bool UpdatePending() {
  if (GetPrivateProfileIntA("Update", "Result", 0, ".\\update\\update.ini") != 1) return false;
  // The copier is a program of the folder; built here it carries no ".exe".
  return GetFileAttributesA(".\\Corvane.exe") != INVALID_FILE_ATTRIBUTES ||
         GetFileAttributesA(".\\Corvane") != INVALID_FILE_ATTRIBUTES;
}

bool StartUpdateCopier(const char* programPath) {
  const char* cut = LastSeparator(programPath);
  char line[1200];
  // The layer starts programs of the program folder by their bare name.
  if (cut)
    std::snprintf(line, sizeof line, "Corvane.exe -start:%s", cut + 1);
  else
    std::snprintf(line, sizeof line, "Corvane.exe");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}
