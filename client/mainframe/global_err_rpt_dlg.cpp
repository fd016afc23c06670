#include "client/mainframe/global_err_rpt_dlg.h"

#include "platform/win32/window.h"

TGlobalErrRptDlg* GlobalErrRptDlg = nullptr;

namespace {

template <class T>
T* Place(TWinControl* parent, int left, int top, int width, int height) {
  T* c = new T(parent);
  c->SetParent(parent);
  c->SetBounds(left, top, width, height);
  return c;
}

TLabel* PlaceLabel(TWinControl* parent, int left, int top, const char* text) {
  auto* label = new TLabel(parent);
  label->SetParent(parent);
  label->SetLeft(left);
  label->SetTop(top);
  label->SetCaption(text);
  return label;
}

}  // namespace

TGlobalErrRptDlg::TGlobalErrRptDlg(TComponent* AOwner) : TForm(AOwner) {
  Name = "GlobalErrRptDlg";
  SetCaption("程序运行出现错误");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons());
  SetPosition(poScreenCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(511);
  SetClientHeight(183);
  Label1 = PlaceLabel(this, 16, 16, "Korlan 在运行期间出现了一个错误。程序无法从错误中恢复，必须关闭。");
  Label1->SetAutoSize(false);
  Label1->SetWordWrap(true);
  Label1->SetBounds(16, 16, 481, 24);
  Label2 = PlaceLabel(this, 16, 40, "我们已经生成了一个错误报告文件。该文件位于：");
  Memo1 = Place<TMemo>(this, 16, 72, 481, 33);
  Memo1->SetReadOnly(true);
  Memo1->SetBorderStyle(bsNone);
  Label3 = PlaceLabel(this, 16, 120, "您可以将它通过电子邮件等方式寄给客服人员，以便获得更快速有效的响应。");
  XPButton1 = Place<TXPButton>(this, 336, 144, 75, 25);
  XPButton1->SetCaption("发送报告");
  XPButton1->SetEnabled(false);
  XPButton2 = Place<TXPButton>(this, 424, 144, 75, 25);
  XPButton2->SetCaption("关闭程序");
  XPButton2->OnClick = [this](TObject* s) { XPButton2Click(s); };
  // Esc does what the only button does: the program cannot go on either way.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject* s, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    key = 0;
    XPButton2Click(s);
  };
  SetWindowPos(Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TGlobalErrRptDlg::CreateParams(TCreateParams& Params) {
  TForm::CreateParams(Params);
  Params.WndParent = nullptr;
}

void TGlobalErrRptDlg::SetReportText(const char* text) { Memo1->SetText(text ? text : ""); }

void TGlobalErrRptDlg::XPButton2Click(TObject* Sender) { SetModalResult(mrOk); }
