/*
 * Gives the check list box its flat frame by adjusting the creation parameters and painting the
 * frame after the base class has handled WM_NCPAINT.
 */
#include "client/controls/xp_check_list_box.h"

#include "client/controls/control_pack.h"

void TXPCheckListBox::CreateParams(TCreateParams& Params) {
  TCheckListBox::CreateParams(Params);
  xpc::FlatFrameParams(Params);
}

void TXPCheckListBox::WndProc(TMessage& Message) {
  TCheckListBox::WndProc(Message);
  if (Message.Msg == WM_NCPAINT) xpc::PaintFlatFrame(Handle());
}

void RegisterXPCheckListBox() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPCheckListBox"}); }
