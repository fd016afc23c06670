/*
 * Asks for a big-order threshold and whether it should always apply. RunBigAmountDialog puts the
 * current threshold into a dialog on the stack, shows it modally and copies the controls out
 * before the dialog is destroyed. The check box takes its start value from the configuration, and
 * nothing here writes it back, so storing the choice is up to the caller.
 */
#include "client/chart/big_amount.h"

#include <cstdio>

#include "client/controls/control_pack.h"
#include "client/controls/xp_button.h"
#include "client/controls/xp_check_box.h"
#include "client/controls/xp_edit.h"
#include "client/controls/xp_radio_button.h"
#include "client/controls/xp_up_down.h"
#include "client/foundation/configure_mgr.h"

using xpc::MakeLabel;
using xpc::Place;

TBigAmount::TBigAmount(TComponent* owner) : TForm(owner) {
  SetCaption("大单提取");
  SetBorderStyle(bsDialog);
  SetBorderIcons(TBorderIcons() << biSystemMenu);
  TCustomForm::SetPosition(poMainFormCenter);
  Font()->SetName("宋体");
  Font()->SetHeight(-12);
  SetClientWidth(262);
  SetClientHeight(116);
  Label1 = MakeLabel(this, 12, 12, "现手大于等于以下标准时才在明细中显示:");
  Label2 = MakeLabel(this, 12, 40, "大单标准:");
  Edit1 = Place<TXPEdit>(this, 76, 36, 70, 20);
  Edit1->SetText("0");
  UpDown1 = Place<TXPUpDown>(this, 146, 36, 15, 20);
  UpDown1->SetMin(0);
  UpDown1->SetMax(32767);
  UpDown1->SetThousands(false);
  UpDown1->SetWrap(false);
  UpDown1->SetAssociate(Edit1);
  XPCheckBox1 = Place<TXPCheckBox>(this, 12, 66, 170, 17);
  XPCheckBox1->SetCaption("大单提取功能始终有效");
  XPCheckBox1->SetChecked(ConfigureMgr::GetInstance()->GetInt(6, "UI", "BVEnabled", 0) != 0);
  Button1 = Place<TXPButton>(this, 184, 84, 66, 24);
  Button1->SetCaption("确定");
  Button1->SetDefault(true);
  Button1->SetModalResult(mrOk);
  // Esc cancels: the caller keeps what it had.
  SetKeyPreview(true);
  OnKeyDown = [this](TObject*, WORD& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    // The key is consumed so that the focused control doesn't handle Esc as well.
    key = 0;
    SetModalResult(mrCancel);
  };
}

bool RunBigAmountDialog(int threshold, BigAmountChoice* choice) {
  TBigAmount dialog(nullptr);
  // The longest int, "-2147483648", takes 11 characters and a terminator, so 16 is enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d", threshold);
  dialog.Edit1->SetText(text);
  dialog.UpDown1->SetPosition(threshold);
  // On any other result choice is left untouched.
  if (dialog.ShowModal() != mrOk) return false;
  // The text is passed on as typed, neither parsed nor checked against the 0 to 32767 range of the
  // up-down.
  choice->text = dialog.Edit1->Text().c_str();
  choice->alwaysOn = dialog.XPCheckBox1->Checked();
  return true;
}
