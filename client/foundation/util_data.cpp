#include "client/foundation/util_data.h"

#include <cstring>
#include <string>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/dir_path.h"
#include "client/foundation/display_prefs.h"
#include "client/foundation/file_access.h"
#include "platform/win32/files.h"
#include "platform/win32/log.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"
#include "platform/win32/path.h"
#include "platform/win32/profile.h"
#include "platform/win32/text.h"
#include "platform/win32/thread.h"
#include "platform/win32/time.h"
#include "platform/win32/winsock.h"

char UserPath[260];
PackedTime SystemNow;
int OnlineSrvMode;
int GrapPriceMode;
bool ResortTrade;
int BeginMinute;

unsigned (*ClockCheckThreadRoutine)(void*) = nullptr;

namespace {

constexpr size_t kUserPathSize = sizeof UserPath;
const char kDefaultUserPath[] = "..\\..\\KorlanUser\\";
const char kDefaultPage[] = "..\\cfg\\qxpage0.ppg";
const char kLogFileName[] = "Korlan.log";
constexpr int kPageRecordSize = 260;

// The byte length of the longest prefix of s, at most limit bytes, that cuts no GBK character.
size_t GbkPrefix(const std::string& s, size_t limit) {
  size_t i = 0;
  while (i < s.size()) {
    size_t step = kwin::IsGbkLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size() ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

bool EndsInSeparator(const char* s) {
  size_t n = std::strlen(s);
  return n > 0 && kwin::FindLastSeparator(s) == s + n - 1;
}

void SetUserPath(const std::string& path) {
  ConfigureMgr::CopyToBuffer(UserPath, static_cast<int>(kUserPathSize), path);
}

// Whether a file can be created in UserPath; the probe file does not stay.
bool UserFolderWritable() {
  std::string probe = std::string(UserPath) + "___wt___.dat";
  HANDLE file = CreateFileA(probe.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  DeleteFileA(probe.c_str());
  return true;
}

// ..\..\ followed by the last component of UserPath and '\\' (or ..\..\ alone when no separator
// is left once the trailing ones are gone), cut so that it fits and still ends in '\\'.
std::string FallbackUserPath() {
  std::string path = UserPath;
  while (EndsInSeparator(path.c_str())) path.pop_back();
  const char* last = kwin::FindLastSeparator(path.c_str());
  std::string fallback = "..\\..\\";
  if (!last) return fallback;
  std::string component = last + 1;
  const size_t room = kUserPathSize - 1 - fallback.size() - 1;
  component.resize(GbkPrefix(component, room));
  return fallback + component + "\\";
}

void ResolveUserPath() {
  char value[259] = {};
  GetPrivateProfileStringA("Path", "UserPath", "", value, sizeof value, "..\\CFG\\UserPath.INI");
  if (!*value) {
    SetUserPath(kDefaultUserPath);
    CreateDirPath(UserPath);
    WritePrivateProfileStringA("Path", "UserPath", UserPath, "..\\cfg\\UserPath.ini");
    return;
  }
  std::string path = value;
  if (!EndsInSeparator(value)) path += '\\';
  SetUserPath(path);
  CreateDirPath(UserPath);
  if (UserFolderWritable()) return;

  SetUserPath(FallbackUserPath());
  CreateDirPath(UserPath);
  WritePrivateProfileStringA("Path", "UserPath", UserPath, "..\\cfg\\UserPath.ini");
}

void CreateBlocksFile() {
  static const char kBlocks[] = "[FileInfo]\r\nVersion=1\r\n\r\n[我的板块]\r\n";
  static_assert(sizeof kBlocks - 1 == 37, "the blocks file starts with 37 GBK bytes");
  std::string path = std::string(UserPath) + "blocks.ini";
  if (FileAccess(path.c_str(), 0) == 0) return;
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  WriteFile(file, kBlocks, sizeof kBlocks - 1, &written, nullptr);
  CloseHandle(file);
}

// The last-page file names the page opened last; a name of a page that is gone (or none at all)
// is replaced by the default page.
void CheckLastPageFile() {
  std::string path = std::string(UserPath) + "LP3.DAT";
  char record[kPageRecordSize] = {};
  int handle = FileOpen(path.c_str(), "rb", 0);
  if (handle > 0) {
    FileRead(handle, record, 1, kPageRecordSize);
    FileClose(handle);
  }
  record[kPageRecordSize - 1] = '\0';
  if (*record && FileAccess(record, 0) == 0) return;

  handle = FileOpen(path.c_str(), "wb", 0);
  if (handle <= 0) return;
  char page[kPageRecordSize] = {};
  std::memcpy(page, kDefaultPage, sizeof kDefaultPage);
  FileWrite(handle, page, 1, kPageRecordSize);
  FileTruncate(handle, kPageRecordSize);
  FileClose(handle);
}

void CheckDefaultPage() {
  if (FileAccess(kDefaultPage, 0) == 0) return;
  MessageBoxA(nullptr, "文件 Qxpage0.ppg 不存在，页面无法正常显示。  ", "错误",
              MB_OK | MB_ICONERROR | MB_TOPMOST);
}

}  // namespace

void UpdateSystemNow() {
  SYSTEMTIME now;
  GetSystemTime(&now);
  SystemNow = MakePackedTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
}

TUtilData::TUtilData(const char* programFolder) {
  if (programFolder) {
    SetCurrentDirectoryA(programFolder);
  } else {
    char module[1024];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    if (n > 0 && n < sizeof module) {
      if (char* last = kwin::FindLastSeparator(module)) {
        *last = '\0';
        SetCurrentDirectoryA(module);
      }
    }
  }

  WSADATA sockets;
  WSAStartup(0x0202, &sockets);

  if (ClockCheckThreadRoutine) {
    uintptr_t thread = _beginthreadex(nullptr, 0, ClockCheckThreadRoutine, nullptr, 0, nullptr);
    if (thread) CloseHandle(reinterpret_cast<HANDLE>(thread));
  }

  ResolveUserPath();
  // From here on the log lines go to the user folder's log file as well (when it can be opened).
  kwin::SetLogFile((std::string(UserPath) + kLogFileName).c_str());
  // Scratch files of writes that a kill cut short (the per-investor folders lie in the user's).
  kwin::RemoveScratchLeftovers(".");
  kwin::RemoveScratchLeftovers("..\\cfg\\");
  kwin::RemoveScratchLeftovers(UserPath, true);

  ConfigureMgr* store = ConfigureMgr::GetInstance();
  store->EnsureFolders();
  store->UpgradeUserFiles();

  CreateBlocksFile();
  CheckLastPageFile();
  CheckDefaultPage();
  UpdateSystemNow();
  LoadDisplayPreferences();

  OnlineSrvMode = store->GetInt(7, "Parameter", "OnlineSrvMode", 3);
  GrapPriceMode =
      static_cast<int>(GetPrivateProfileIntA("Option", "GrapPriceMode", 0, "..\\cfg\\Trading.ini"));
  ResortTrade = GetPrivateProfileIntA("Option", "ResortTrade", 1, "..\\cfg\\NightTrade.ini") != 0;
  BeginMinute = static_cast<int>(
      GetPrivateProfileIntA("Option", "BeginMinute", 1200, "..\\cfg\\NightTrade.ini"));
}

TUtilData::~TUtilData() {
  kwin::SetLogFile(nullptr);
  ConfigureMgr::GetInstance()->Shutdown();
  FreeKLineBuffer();
}
