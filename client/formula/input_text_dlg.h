// The one-line input box: a caption, a prompt, an edit, an optional check box, "确定" and
// "取消". It validates nothing; the caller reads the text and the box after OK.
#pragma once

#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_edit.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TInputTextDlg : public TForm {
 public:
  enum Mode { kPlain = 0, kPassword = 1, kNoEdit = 2 };

  explicit TInputTextDlg(TComponent* owner);

  // checkText null: no check box. The box keeps its ticked state across set-ups, so a reused
  // dialog remembers the user's choice. maxLength < 0: no limit. Empties the edit.
  void Setup(const char* caption, const char* prompt, const char* checkText, int mode, int maxLength);
  void FormShow(TObject* Sender);
  int Mode() const { return mode_; }

  TLabel* Label1;
  TXPEdit* Edit1;
  TXPCheckBox* CheckBox1;
  TXPButton* Button1;
  TXPButton* Button2;

 private:
  int mode_ = kPlain;
};
