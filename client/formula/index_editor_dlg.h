// The formula editor "指标编辑器": one indicator's name, description, password, placement,
// parameters, formula and usage on a working copy that a test compiles; after OK the copy holds
// the finished, compiled definition and the caller copies it into the store. GUI thread only.
#pragma once

#include <functional>

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_memo.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_string_grid.h"
#include "client/controls/xp_tab_control.h"
#include "client/formula/indicator_def.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/menus.h"
#include "platform/vcl/stdctrls.h"

class CQxIndexManager;

class TIndexEditorDlg : public TForm {
 public:
  // store: where a new indicator's name must be free (the terminal's store when null).
  explicit TIndexEditorDlg(TComponent* owner, const CQxIndexManager* store = nullptr);

  // Shows a stored indicator for modification: its name can no longer be changed.
  void LoadIndex(const CQxIndex& indicator);
  void FillParamGrid();
  // Parameters and formula valid and the formula compiled into the working copy.
  bool TestIndex();

  void Button1Click(TObject* Sender);       // "确定"
  void TestButtonClick(TObject* Sender);    // "测试(&T)"
  void FunctionButtonClick(TObject* Sender);  // "插入函数(&F)"
  void ColorButtonClick(TObject* Sender);   // "插入颜色(&C)"
  void HelpButtonClick(TObject* Sender);    // "帮助(&H)"
  void PlacementClick(TObject* Sender);
  void CheckBox1Click(TObject* Sender);
  void TabControl1Change(TObject* Sender);
  void PopupMenu1Popup(TObject* Sender);

  // Types text into the formula box as key strokes ("#" steps the caret left).
  void TypeTemplate(const char* text);

  CQxIndex index;  // the working copy

  TEdit* Edit1;       // name
  TXPCheckBox* CheckBox1;
  TEdit* Edit3;       // password
  TEdit* Edit2;       // description
  TLabel* StaticText1;
  TXPStringGrid* StringGrid1;
  TXPRadioButton* RadioButton1;  // "副图"
  TXPRadioButton* RadioButton2;  // "主图叠加"
  TXPRadioButton* RadioButton3;  // "主图"
  TXPCheckBox* CheckBox2;        // "以相对坐标叠加"
  TXPTabControl* TabControl1;
  TMemo* RichEdit1;  // formula text: an edit that takes typing and has undo
  TMemo* Memo1;      // usage text
  TPopupMenu* PopupMenu1;
  TXPButton* TestButton;
  TXPButton* FunctionButton;
  TXPButton* ColorButton;
  TXPButton* HelpButton;
  TXPButton* Button1;
  TXPButton* Button2;

 private:
  const CQxIndexManager* store_;
};

// The formula-language help address ([Index] HelpURL of usersetting.ini); opened only as an
// http or https address.
const char* IndexHelpAddress();
// Opens an address through the shell: the browser program with the address, then the address
// itself; false when neither started. Tests put a recorder.
extern std::function<bool(const char* file, const char* parameters)> IndexEditorShellOpen;
// Picks a function for insertion: true with its name and maximum argument count. The list dialog
// (PickWithListDialog) unless a test puts another.
extern std::function<bool(char name[16], unsigned* maxArgs)> IndexEditorPickFunction;
bool PickWithListDialog(char name[16], unsigned* maxArgs);

// The editor run modally with the modal-dialog flags set. indicator null: a new one. On OK the
// finished definition is copied into result and true comes back; the caller stores it.
bool EditIndicator(const CQxIndex* indicator, CQxIndex& result, const CQxIndexManager* store = nullptr);
