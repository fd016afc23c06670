// Our stand-in for the product's logger library, loaded by the terminal as "qxlogger.dll". It
// offers the six entries the terminal binds: a log is a text file opened for appending, each
// event one line "<event code>|<text>" (several texts joined with "|"), CRLF-terminated.
// Built three times: the real stand-in, one without "Logs" and one reporting version 2, so the
// binding's refusals can be tested.
#include <mutex>
#include <string>
#include <vector>

#include "platform/win32/files.h"

#ifndef QXLOGGER_VERSION
#define QXLOGGER_VERSION 1
#endif

#define QXLOGGER_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

enum ErrorCode {
  kOk = 0,
  kBadArgument = 1,
  kCannotOpen = 2,
  kTooManyLogs = 3,
  kBadHandle = 4,
  kWriteFailed = 5,
};

constexpr int kAppendMode = 1;
constexpr size_t kMaxLogs = 64;

// Handles are slot numbers from 1, so a stale or foreign number never reaches another file.
std::mutex g_lock;
std::vector<HANDLE> g_logs(kMaxLogs, INVALID_HANDLE_VALUE);

int Append(int handle, const std::string& line) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (handle < 1 || static_cast<size_t>(handle) > kMaxLogs || g_logs[handle - 1] == INVALID_HANDLE_VALUE)
    return kBadHandle;
  HANDLE file = g_logs[handle - 1];
  DWORD written = 0;
  LONG high = 0;
  SetFilePointer(file, 0, &high, FILE_END);
  if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return kWriteFailed;
  return kOk;
}

}  // namespace

QXLOGGER_ENTRY int GetDllVersion() { return QXLOGGER_VERSION; }

QXLOGGER_ENTRY int Open(const char* path, int mode, int* handle) {
  if (path == nullptr || *path == 0 || handle == nullptr || mode != kAppendMode) return kBadArgument;
  std::lock_guard<std::mutex> guard(g_lock);
  size_t slot = 0;
  while (slot < kMaxLogs && g_logs[slot] != INVALID_HANDLE_VALUE) ++slot;
  if (slot == kMaxLogs) return kTooManyLogs;
  HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kCannotOpen;
  g_logs[slot] = file;
  *handle = static_cast<int>(slot + 1);
  return kOk;
}

QXLOGGER_ENTRY void Close(int handle) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (handle < 1 || static_cast<size_t>(handle) > kMaxLogs || g_logs[handle - 1] == INVALID_HANDLE_VALUE) return;
  CloseHandle(g_logs[handle - 1]);
  g_logs[handle - 1] = INVALID_HANDLE_VALUE;
}

QXLOGGER_ENTRY const char* GetErrorMsg(int code) {
  switch (code) {
    case kOk: return "成功";
    case kBadArgument: return "参数错误";
    case kCannotOpen: return "无法打开日志文件";
    case kTooManyLogs: return "打开的日志过多";
    case kBadHandle: return "无效的日志句柄";
    case kWriteFailed: return "写日志文件失败";
    default: return "未知错误";
  }
}

QXLOGGER_ENTRY int Log(int handle, int eventCode, const char* text, int, int) {
  return Append(handle, std::to_string(eventCode) + "|" + (text ? text : "") + "\r\n");
}

#ifndef QXLOGGER_WITHOUT_LOGS
QXLOGGER_ENTRY int Logs(int handle, int eventCode, const char** texts, int count, int, int) {
  if (count < 0 || (count > 0 && texts == nullptr)) return kBadArgument;
  std::string line = std::to_string(eventCode);
  for (int i = 0; i < count; ++i) {
    line += "|";
    if (texts[i]) line += texts[i];
  }
  return Append(handle, line + "\r\n");
}
#endif
