// "更改登录密码": the new password of the quote account, typed twice and checked here (6 to 11
// characters). The opener carries out the change with the current password from Edit2 and the
// new one from Edit3 once the dialog closes with OK.
#pragma once

#include <string>

#include "client/controls/xp_button.h"
#include "client/controls/xp_edit.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TChangeDiag : public TForm {
 public:
  explicit TChangeDiag(TComponent* owner);

  // Given by the opener: the user name and current password of the login (at most 15
  // characters each).
  void SetUserName(const char* name);
  void SetPassword(const char* password);
  // With the account library loaded the library judges the current password, not this dialog.
  // Taken from the loaded modules when the dialog is made.
  void SetAccountLibraryLoaded(bool loaded) { libraryLoaded_ = loaded; }

  void FormShow(TObject* Sender);
  void Button1Click(TObject* Sender);

  TXPEdit* Edit1;  // user name, read-only
  TXPEdit* Edit2;  // current password
  TXPEdit* Edit3;  // new password
  TXPEdit* Edit4;  // new password again
  TXPButton* Button1;  // "确定"
  TXPButton* Button2;  // "取消"

 private:
  std::string userName_;
  std::string password_;
  bool libraryLoaded_;
};
