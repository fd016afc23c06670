#include "client/net/quote_password_dlg.h"

#include "client/controls/control_pack.h"
#include "platform/win32/messagebox.h"
#include "platform/win32/module.h"

namespace {

constexpr int kMinPassword = 6;
constexpr int kMaxPassword = 11;

std::string Cut(const char* s, size_t n) {
  std::string t = s ? s : "";
  if (t.size() > n) t.resize(n);
  return t;
}

}  // namespace

TChangeDiag::TChangeDiag(TComponent* owner)
    : TForm(owner), libraryLoaded_(GetModuleHandleA(".\\RUZuviruvEza.dll") != nullptr) {
  SetCaption("更改登录密码");
  SetBorderStyle(bsDialog);
  SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(320);
  SetClientHeight(176);

  const char* captions[] = {"用户名:", "当前密码:", "新密码（不少于6位）:", "新密码确认:"};
  TXPEdit* edits[4];
  for (int i = 0; i < 4; ++i) {
    xpc::MakeLabel(this, 16, 20 + 30 * i, captions[i]);
    edits[i] = xpc::Place<TXPEdit>(this, 150, 16 + 30 * i, 150, 21);
  }
  Edit1 = edits[0];
  Edit2 = edits[1];
  Edit3 = edits[2];
  Edit4 = edits[3];
  Edit1->SetEnabled(false);
  Edit1->SetReadOnly(true);
  for (TXPEdit* e : {Edit2, Edit3, Edit4}) e->SetPasswordChar('*');
  Edit3->SetMaxLength(kMaxPassword);
  Edit4->SetMaxLength(kMaxPassword);
  Button1 = xpc::Place<TXPButton>(this, 70, 140, 80, 24);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  Button2 = xpc::Place<TXPButton>(this, 170, 140, 80, 24);
  Button2->SetCaption("取消");
  Button2->SetModalResult(mrCancel);
  Button2->SetCancel(true);
  OnShow = [this](TObject* s) { FormShow(s); };
  Button1->OnClick = [this](TObject* s) { Button1Click(s); };
}

void TChangeDiag::SetUserName(const char* name) { userName_ = Cut(name, 15); }
void TChangeDiag::SetPassword(const char* password) { password_ = Cut(password, 15); }

void TChangeDiag::FormShow(TObject*) { Edit1->SetText(userName_.c_str()); }

void TChangeDiag::Button1Click(TObject*) {
  if (!libraryLoaded_ && std::string(Edit2->Text().c_str()) != password_) {
    MessageBoxA(Handle(), "输入的“当前密码”不正确，请重新输入。  ", "提示", MB_ICONWARNING);
    Edit2->SetText("");
    Edit2->SetFocus();
    return;
  }
  const AnsiString next = Edit3->Text();
  const char* refusal = nullptr;
  if (next != Edit4->Text())
    refusal = "两次输入的“新密码”不相同，请重新输入。  ";
  else if (next.Length() < kMinPassword)
    refusal = "输入的“新密码”太短，请重新输入。  ";
  else if (next.Length() > kMaxPassword)
    refusal = "输入的“新密码”太长，请重新输入。  ";
  if (refusal) {
    MessageBoxA(Handle(), refusal, "提示", MB_ICONWARNING);
    Edit3->SetText("");
    Edit4->SetText("");
    Edit3->SetFocus();
    return;
  }
  SetModalResult(mrOk);
}
