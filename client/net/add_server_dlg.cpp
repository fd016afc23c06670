#include "client/net/add_server_dlg.h"

#include <cstdio>
#include <cstring>

#include "client/controls/control_pack.h"
#include "platform/win32/messagebox.h"

using xpc::MakeLabel;
using xpc::Place;

int ParsePort(const char* text) {
  if (!text || !*text) return 0;
  long value = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return 0;
    value = value * 10 + (*p - '0');
    if (value > 65535) return 0;
  }
  return static_cast<int>(value);
}

TForm_AddSrv::TForm_AddSrv(TComponent* owner) : TForm(owner) {
  SetCaption("新增服务器");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  SetClientWidth(292);
  SetClientHeight(214);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  MakeLabel(this, 16, 14, "服务器名称 ( 如: 电信主站 ):");
  Edit_Co = Place<TEdit>(this, 16, 32, 260, 21);
  Edit_Co->SetMaxLength(31);
  MakeLabel(this, 16, 64, "服务器地址:");
  Edit_IP = Place<TEdit>(this, 16, 82, 260, 21);
  Edit_IP->SetMaxLength(253);
  MakeLabel(this, 16, 117, "服务器端口:");
  Edit1 = Place<TEdit>(this, 96, 114, 80, 21);
  Edit1->SetMaxLength(5);
  Edit1->SetText("13792");
  MakeLabel(this, 16, 148, "网络类型:");
  RadioButton1 = Place<TRadioButton>(this, 96, 146, 60, 17);
  RadioButton1->SetCaption("电信");
  RadioButton2 = Place<TRadioButton>(this, 164, 146, 60, 17);
  RadioButton2->SetCaption("网通");
  RadioButton1->SetChecked(true);
  Button1 = Place<TButton>(this, 112, 178, 75, 25);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  Button2 = Place<TButton>(this, 201, 178, 75, 25);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
}

void TForm_AddSrv::Button1Click(TObject*) {
  const char* error = nullptr;
  if (Edit_Co->Text().IsEmpty()) {
    error = "服务器名称不能为空。  ";
  } else if (Edit_IP->Text().IsEmpty()) {
    error = "服务器地址不能为空。  ";
  } else if (ParsePort(Edit1->Text().c_str()) == 0) {
    // A port the entry's 16 bits would wrap, or no port at all, reaches no server.
    error = "服务器端口必须是1到65535之间的数字。  ";
  }
  if (error) {
    MessageBoxA(Handle(), error, "错误", MB_OK | MB_ICONERROR);
    return;
  }
  SetModalResult(mrOk);
}

void TForm_AddSrv::GetEntry(char name[32], char address[64], WORD* port, BYTE* network) const {
  std::snprintf(name, 32, "%s", Edit_Co->Text().c_str());
  std::snprintf(address, 64, "%s", Edit_IP->Text().c_str());
  *port = static_cast<WORD>(ParsePort(Edit1->Text().c_str()));
  *network = RadioButton1->Checked() ? 1 : 2;
}
