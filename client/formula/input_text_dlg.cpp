/*
 * Builds the input box in code and prepares it for each use. The constructor creates the controls
 * and ties the buttons to modal results; Setup then sets the texts, the edit's mode and its limit,
 * and should run before the dialog is shown. Showing it triggers FormShow, which places the focus.
 */
#include "client/formula/input_text_dlg.h"

TInputTextDlg::TInputTextDlg(TComponent* owner) : TForm(owner) {
  SetCaption("");
  SetBorderStyle(bsDialog);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(290);
  SetClientHeight(118);

  Label1 = new TLabel(this);
  Label1->SetParent(this);
  Label1->SetBounds(14, 12, 262, 14);
  Label1->SetCaption("请输入:");
  Edit1 = new TXPEdit(this);
  Edit1->SetBounds(14, 32, 262, 21);
  Edit1->SetParent(this);
  CheckBox1 = new TXPCheckBox(this);
  CheckBox1->SetBounds(14, 60, 262, 17);
  CheckBox1->SetParent(this);
  CheckBox1->SetCaption("全部");
  CheckBox1->SetChecked(true);
  Button1 = new TXPButton(this);
  Button1->SetBounds(120, 84, 75, 25);
  Button1->SetParent(this);
  Button1->SetCaption("确定");
  // Enter presses this button and Escape the other one; their modal results end the modal loop.
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  Button2 = new TXPButton(this);
  Button2->SetBounds(201, 84, 75, 25);
  Button2->SetParent(this);
  Button2->SetCaption("取消");
  Button2->SetCancel(true);
  Button2->SetModalResult(mrCancel);
  OnShow = [this](TObject* s) { FormShow(s); };
}

void TInputTextDlg::Setup(const char* caption, const char* prompt, const char* checkText, int mode,
                          int maxLength) {
  SetCaption(caption ? caption : "");
  Label1->SetCaption(prompt ? prompt : "");
  CheckBox1->SetVisible(checkText != nullptr);
  if (checkText) CheckBox1->SetCaption(checkText);
  mode_ = mode;
  // Clears what was typed in an earlier use of the same dialog.
  Edit1->SetText("");
  Edit1->SetPasswordChar(mode == kPassword ? '*' : '\0');
  Edit1->SetVisible(mode != kNoEdit);
  Edit1->SetMaxLength(maxLength < 0 ? 0 : maxLength);
}

void TInputTextDlg::FormShow(TObject*) {
  // In kNoEdit mode the edit is hidden, and the VCL raises an exception when a hidden or disabled
  // control is given the focus.
  if (Edit1->Visible() && Edit1->Enabled()) Edit1->SetFocus();
}
