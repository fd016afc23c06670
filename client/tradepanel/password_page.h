// The password page of the trading panel's queries: the trading or funds password changed
// through the trade library, and the library's answers to a change (result kinds 14 and 39).
// The passwords are held only in wiped buffers for the call and never logged. GUI thread only.
#pragma once

#include "platform/vcl/extctrls.h"
#include "platform/vcl/stdctrls.h"

class TXPButton;
class TXPComboBox;
class TXPEdit;

class TPasswordPage {
 public:
  explicit TPasswordPage(TWinControl* parent);

  TPanel* Panel15 = nullptr;
  TXPComboBox* XPComboBox2 = nullptr;  // 交易密码, 资金密码
  TXPEdit* XPEdit8 = nullptr;          // current password
  TXPEdit* XPEdit9 = nullptr;          // new password
  TXPEdit* XPEdit10 = nullptr;         // the new one again
  TXPButton* XPButton25 = nullptr;     // 修改

  // The password types the set-up offers.
  void FillPasswordTypes(bool fundsPassword);
  // "修改".
  void XPButton25Click();

 private:
  void Fail(const char* text);
};

// The page, made by InstallPasswordPage; null until then.
TPasswordPage* GetPasswordPage();
// Builds the page inside parent, filling it, hidden.
void InstallPasswordPage(TWinControl* parent);
void RemovePasswordPage();
// The set-up's password types into the page when it exists.
void FillPasswordTypes(bool fundsPassword);
