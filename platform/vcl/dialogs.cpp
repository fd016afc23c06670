#include "platform/vcl/dialogs.h"

#include "platform/vcl/sysutils.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"

namespace kvcl {

AnsiString& ApplicationTitle() {
  static AnsiString title = [] {
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    AnsiString name = ExtractFileName(AnsiString(path, n < sizeof path ? static_cast<int>(n) : 0));
    return ChangeFileExt(name, "");
  }();
  return title;
}

UINT MessageDlgStyle(TMsgDlgType type, TMsgDlgButtons b) {
  UINT style = MB_OK;
  if (b.Contains(mbYes) && b.Contains(mbNo))
    style = b.Contains(mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  else if (b.Contains(mbAbort) && b.Contains(mbRetry) && b.Contains(mbIgnore))
    style = MB_ABORTRETRYIGNORE;
  else if (b.Contains(mbRetry) && b.Contains(mbCancel))
    style = MB_RETRYCANCEL;
  else if (b.Contains(mbCancel))
    style = MB_OKCANCEL;
  static const UINT kIcon[] = {MB_ICONWARNING, MB_ICONERROR, MB_ICONINFORMATION, MB_ICONQUESTION,
                               0};
  return style | kIcon[type];
}

}  // namespace kvcl

void ShowMessage(const AnsiString& message) {
  MessageBoxA(nullptr, message.c_str(), kvcl::ApplicationTitle().c_str(), MB_OK);
}

TModalResult MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                        int) {
  static const char* const kCaption[] = {"警告", "错误", "信息", "确认", nullptr};
  const char* caption = kCaption[type] ? kCaption[type] : kvcl::ApplicationTitle().c_str();
  switch (MessageBoxA(nullptr, message.c_str(), caption, kvcl::MessageDlgStyle(type, buttons))) {
    case IDOK: return mrOk;
    case IDCANCEL: return mrCancel;
    case IDABORT: return mrAbort;
    case IDRETRY: return mrRetry;
    case IDIGNORE: return mrIgnore;
    case IDYES: return mrYes;
    case IDNO: return mrNo;
    default: return mrCancel;
  }
}
