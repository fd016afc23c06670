// The message dialogs over MessageBoxA, so kwin's box recorder answers them in tests.
#pragma once

#include "platform/vcl/ansi_string.h"
#include "platform/vcl/classes.h"
#include "platform/win32/types.h"

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn {
  mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp
};
using TMsgDlgButtons = Set<TMsgDlgBtn, mbYes, mbHelp>;
inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// An information-less box with an OK button, captioned with the application's title.
void ShowMessage(const AnsiString& message);

// A box with the type's icon and caption ("警告", "错误", "信息", "确认"; mtCustom the application's
// title) and the buttons of the nearest Windows box: Yes/No(/Cancel) when Yes and No are asked
// for, Abort/Retry/Ignore, Retry/Cancel, OK/Cancel when Cancel is, else OK; the "all" buttons
// and Help have no box of their own. Returns the mrXxx of the button pressed.
TModalResult MessageDlg(const AnsiString& message, TMsgDlgType type, TMsgDlgButtons buttons,
                        int helpContext);

namespace kvcl {
// The caption of ShowMessage and custom dialogs; the application object keeps it in step with
// its Title. Defaults to the program file's name without its extension.
AnsiString& ApplicationTitle();
// The MB_xxx buttons and icon MessageDlg uses.
UINT MessageDlgStyle(TMsgDlgType type, TMsgDlgButtons buttons);
}  // namespace kvcl
