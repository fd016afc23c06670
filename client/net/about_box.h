// The two boxes of the quote login's help menu: "用户信息" (the installation's product and maker,
// the server, user and expiry date of the current login) and "关于" (product, version, the
// maker's web address and the update log). Both modal.
#pragma once

#include <string>

#include "client/controls/xp_button.h"
#include "platform/vcl/extctrls.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// The version as the three parts major.minor.third of its packed form (major x 10,000,000 +
// minor x 10,000 + third).
std::string VersionText(unsigned version);
// The expiry date yyyymmdd as "yyyy年mm月dd日".
std::string ExpiryDateText(int date);

class TAboutBox : public TForm {
 public:
  explicit TAboutBox(TComponent* owner);

  // Given by the opener before LoadUserInfo: the connection state bits (non-zero while a quote
  // client exists), the user name and the expiry date (yyyymmdd) of the login.
  void SetConnected(int connected) { connected_ = connected; }
  void SetUserName(const char* name);
  void SetExpiryDate(int date) { expiryDate_ = date; }
  void LoadUserInfo();

  void FormPaint(TObject* Sender);

  TLabel* Label1;  // the product name, drawn in the header band
  TLabel* Label3;  // company
  TLabel* Label5;  // telephone
  TLabel* Label6;
  TLabel* Label9;  // server
  TLabel* Label2;
  TLabel* Label7;  // user name
  TLabel* Label4;
  TLabel* Label8;  // expiry date
  TXPButton* OKButton;

 private:
  int connected_ = 0;
  std::string userName_;
  int expiryDate_ = 0;
};

class Trighrbox : public TForm {
 public:
  explicit Trighrbox(TComponent* owner);
  // version: the packed version shown and sent with the update-log address, in place of the
  // program's own.
  Trighrbox(TComponent* owner, unsigned version);

  void FormCreate(TObject* Sender);
  void Label8Click(TObject* Sender);
  void Label10Click(TObject* Sender);
  // The update log's address: the setting followed by the version in decimal.
  std::string UpdateLogAddress() const;

  TImage* Image1;
  TLabel* Label1;  // product
  TLabel* Label2;  // copyright
  TLabel* Label3;  // "版本: "
  TLabel* Label10;  // the version, a link to the update log
  TLabel* Label11;  // "（交易）"
  TLabel* Label8;  // the web address, a link
  TXPButton* Button1;

 private:
  void DrawBuiltInPicture();
  unsigned version_;
};
