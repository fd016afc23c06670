// The small dialog "新增服务器" ("修改服务器" when it modifies) in which the network settings
// dialog takes one quote server: name, address, port and network.
#pragma once

#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

class TForm_AddSrv : public TForm {
 public:
  // Starts with the port "13792" and "电信" chosen.
  explicit TForm_AddSrv(TComponent* owner);

  // Closes with OK only for a name, an address and a port of 1 to 65535.
  void Button1Click(TObject* Sender);

  // What was entered: name and address cut to the entry's 31 and 63 characters.
  void GetEntry(char name[32], char address[64], WORD* port, BYTE* network) const;

  TEdit* Edit_Co;  // name
  TEdit* Edit_IP;  // address
  TEdit* Edit1;    // port
  TRadioButton* RadioButton1;  // "电信", network 1
  TRadioButton* RadioButton2;  // "网通", network 2
  TButton* Button1;  // "确定"
  TButton* Button2;  // "取消"
};

// The port text as a port: 1 to 65535, digits only; 0 when it is not one.
int ParsePort(const char* text);
