// The gallery's pages of the quote login's small windows: the system message window in a mode
// (--form sys-msg --mode a|b|u|d|c, reading the files of the current folder and ..\cfg as the
// terminal does), the user information box (--form user-info), the about box (--form about) and
// the password change (--form change-password).
#include "client/net/about_box.h"
#include "client/net/quote_password_dlg.h"
#include "client/net/sys_msg_window.h"
#include "platform/vcl/forms.h"

TForm* CreateSysMsgGallery(int mode) {
  auto* form = new TSysMsgDlg(Application, mode);
  switch (mode) {
    case 'a': form->SetCaption("系统消息"); break;
    case 'b': form->SetCaption("实时消息"); break;
    case 'u': form->SetCaption("升级说明"); break;
    case 'd': form->SetCaption("交易公告"); break;
    default: form->SetCaption("免责公告"); break;
  }
  return form;
}

TForm* CreateUserInfoGallery() {
  auto* form = new TAboutBox(Application);
  form->SetConnected(3);
  form->SetUserName("880001");
  form->SetExpiryDate(20271231);
  form->LoadUserInfo();
  return form;
}

TForm* CreateAboutGallery() { return new Trighrbox(Application); }

TForm* CreateChangePasswordGallery() {
  auto* form = new TChangeDiag(Application);
  form->SetUserName("880001");
  form->SetPassword("123456");
  return form;
}
