// Our stand-in for the product's logger library, loaded by the terminal as "qxlogger.dll". It
// offers the six entries the terminal binds: a log is a text file opened for appending, each
// event one line "<event code>|<text>" (several texts joined with "|"), CRLF-terminated.
// Beside a log "<folder>\<date>.phl" it keeps the readable files the event-log page shows:
// "<date>traderec.txt" with every event and, by subject, "<date>tradere0.txt" (orders sent,
// their results, cancels and order tasks: 3011-3015), "<date>tradere1.txt" (stops and the quote
// snapshots before them: 3003, 3006, 3009) and "<date>tradere2.txt" (condition orders: 3007,
// 3010); each line "hh:mm:ss <event code> <texts>".
// Built three times: the real stand-in, one without "Logs" and one reporting version 2, so the
// binding's refusals can be tested.
#include <mutex>
#include <string>
#include <vector>

#include <cstdio>

#include "platform/win32/files.h"
#include "platform/win32/time.h"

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
// The path of each log without ".phl", for the readable files.
std::vector<std::string> g_stems(kMaxLogs);

// The readable file of an event's subject: '0' to '2', or 0 for none.
char SubjectOf(int eventCode) {
  if (eventCode >= 3011 && eventCode <= 3015) return '0';
  if (eventCode == 3003 || eventCode == 3006 || eventCode == 3009) return '1';
  if (eventCode == 3007 || eventCode == 3010) return '2';
  return 0;
}

void AppendTo(const std::string& path, const std::string& line) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  LONG high = 0;
  SetFilePointer(file, 0, &high, FILE_END);
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

// Writes the event to the readable files of the log; the caller holds g_lock.
void AppendReadable(int handle, int eventCode, const std::string& texts) {
  const std::string& stem = g_stems[handle - 1];
  if (stem.empty()) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  char head[32];
  std::snprintf(head, sizeof head, "%02u:%02u:%02u %d ", now.wHour, now.wMinute, now.wSecond, eventCode);
  const std::string line = head + texts + "\r\n";
  AppendTo(stem + "traderec.txt", line);
  if (char subject = SubjectOf(eventCode)) AppendTo(stem + "tradere" + subject + ".txt", line);
}

int Append(int handle, int eventCode, const std::string& texts) {
  const std::string line = std::to_string(eventCode) + "|" + texts + "\r\n";
  std::lock_guard<std::mutex> guard(g_lock);
  if (handle < 1 || static_cast<size_t>(handle) > kMaxLogs || g_logs[handle - 1] == INVALID_HANDLE_VALUE)
    return kBadHandle;
  HANDLE file = g_logs[handle - 1];
  DWORD written = 0;
  LONG high = 0;
  SetFilePointer(file, 0, &high, FILE_END);
  if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) return kWriteFailed;
  AppendReadable(handle, eventCode, texts);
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
  std::string stem = path;
  const size_t n = stem.size();
  g_stems[slot] = n > 4 && (stem.compare(n - 4, 4, ".phl") == 0 || stem.compare(n - 4, 4, ".PHL") == 0)
                      ? stem.substr(0, n - 4)
                      : std::string();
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
  return Append(handle, eventCode, text ? text : "");
}

#ifndef QXLOGGER_WITHOUT_LOGS
QXLOGGER_ENTRY int Logs(int handle, int eventCode, const char** texts, int count, int, int) {
  if (count < 0 || (count > 0 && texts == nullptr)) return kBadArgument;
  std::string line;
  for (int i = 0; i < count; ++i) {
    if (i > 0) line += "|";
    if (texts[i]) line += texts[i];
  }
  return Append(handle, eventCode, line);
}
#endif
