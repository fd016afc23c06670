// The terminal's main routine: the checks of the program folder, the hand-over to a pending
// update, the warnings, the main form and the message loop, and the restart the server demands.
#include <cstring>

#include "client/foundation/configure_mgr.h"
#include "client/foundation/skin_menu.h"
#include "client/foundation/util_data.h"
#include "client/mainframe/end_signals.h"
#include "client/mainframe/global_err_rpt_dlg.h"
#include "client/mainframe/mframe.h"
#include "client/mainframe/mframe_hooks.h"
#include "client/mainframe/startup_checks.h"
#include "platform/vcl/sysutils.h"
#include "platform/win32/files.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"
#include "platform/win32/path.h"
#include "platform/win32/process.h"
#include "platform/win32/time.h"
#include "platform/win32/window.h"
#include "platform/win32/winsock.h"

namespace {

void ShowCrashReport(const char* path) {
  if (!GlobalErrRptDlg) return;
  GlobalErrRptDlg->SetReportText(path);
  GlobalErrRptDlg->ShowModal();
}

int Stop(const char* text) {
  MessageBoxA(nullptr, text, "错误", MB_ICONERROR | MB_TOPMOST);
  return 0;
}

int Today() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return now.wYear * 10000 + now.wMonth * 100 + now.wDay;
}

void Restart(const char* programPath) {
  const char* name = std::strrchr(programPath, '\\');
  char line[1024];
  std::snprintf(line, sizeof line, "%s", name ? name + 1 : programPath);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
}

}  // namespace

int WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  ConfigureMgr* config = ConfigureMgr::GetInstance();
  // The report is a text file of our own: no dump library is needed beside the program.
  if (config->GetInt(4, "Debug", "SaveCrashDump", 0) != 0) InstallCrashHandler();

  char path[1024];
  if (GetModuleFileNameA(nullptr, path, sizeof path) == 0) return Stop("安装路径太深，无法正常运行。  ");
  if (char* cut = std::strrchr(path, '\\')) {
    const char keep = cut[1];
    cut[1] = '\0';
    SetCurrentDirectoryA(path);
    cut[1] = keep;
  }
  HANDLE probe = CreateFileA(".\\___wt___.dat", GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (probe == INVALID_HANDLE_VALUE)
    return Stop("由于以下原因，无法正常运行:\n\n    * 您没有写入安装目录的权限。\n\n解决问题的方法:\n\n"
                "    * 重新安装，并将安装路径设置为“C:\\”、“D:\\”等根目录。\n");
  CloseHandle(probe);
  DeleteFileA(".\\___wt___.dat");

  if (UpdatePending() && StartUpdateCopier(path)) return 0;

  WSADATA wsa{};
  if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return Stop("网络初始化失败，无法运行。  ");

  char current[1024] = {};
  GetCurrentDirectoryA(sizeof current, current);
  WarnIfLowDiskSpace(current);
  WarnIfLowDiskSpace(UserPath);
  PurgeLoginLogs(Today());

  DWORD version = 0;
  if (!ReadClientVersion(&version)) return Stop("文件版本信息获取失败，无法运行 ");

  CallHook(Hooks().createDropSource);
  WatchEndSignals(&CloseOnEndSignal);
  try {
    Application->Initialize();
    Application->SetTitle(config->GetString(7, "AppTitle", "Title", "Korlan").c_str());
    if (GetFileAttributesA(".\\korlanico.ico") != INVALID_FILE_ATTRIBUTES)
      Application->Icon()->LoadFromFile(".\\korlanico.ico");
    CSkinMenu::InstallHook();
    Application->CreateForm(MFrame);
    Application->CreateForm(GlobalErrRptDlg);
    CallHook(Hooks().createTradingDialogs);
    SetCrashReportViewer(ShowCrashReport);
  } catch (Exception& e) {
    Application->ShowException(&e);
  }

  if (config->GetInt(4, "Debug", "SaveCrashDump", 0) != 0) {
    Application->Run();
  } else {
    try {
      Application->Run();
    } catch (Exception& e) {
      Application->ShowException(&e);
    }
  }

  CallHook(Hooks().releaseDropSource);
  const bool restart = MFrame && MFrame->RestartDemanded;
  if (restart) Restart(path);
  // Forms and windows the objects of namespace scope still hold end here, with the hooks and
  // the Qt application they need; static destruction finds none left.
  kwin::DestroyThreadWindows();
  return 0;
}
