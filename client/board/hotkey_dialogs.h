// The hotkey settings dialog TSetHotkeyDlg "设置快捷键" (every command's hotkey retyped, checked
// and saved) and the description box Thotkeydlg "快捷键说明" of the built-in keys. GUI thread.
#pragma once

#include "client/controls/xp_button.h"
#include "client/controls/xp_memo.h"
#include "client/controls/xp_string_grid.h"
#include "client/controls/xp_tab_control.h"
#include "client/foundation/hotkey_table.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TSetHotkeyDlg : public TForm {
 public:
  explicit TSetHotkeyDlg(TComponent* owner);
  void XPTabControl1Change(TObject*);
  // Every cell parsed into a copy of the table; the table and its file change only when all of
  // them passed.
  void XPButton1Click(TObject*);

  TXPTabControl* XPTabControl1;
  TPanel* Panel1;
  TXPStringGrid* XPStringGrid1;
  TXPMemo* XPMemo1;
  TXPButton *XPButton1, *XPButton2;
};

class Thotkeydlg : public TForm {
 public:
  explicit Thotkeydlg(TComponent* owner);
  void Button1Click(TObject*);
  void XPButton1Click(TObject*);

  TXPMemo* XPMemo1;
  TXPButton *Button1, *XPButton1;
};

// "热键定义(&H)": the settings dialog between the modal flags; after OK the main form's and the
// panes' hotkey texts are written again. True after OK.
bool RunHotkeySettings();
// "快捷键(&K)": the description box shown, or closed and destroyed when it is showing.
void ToggleHotkeyDescription();
extern Thotkeydlg* HotkeyDescription;
