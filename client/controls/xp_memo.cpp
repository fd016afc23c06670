/*
 * Gives the memo its flat frame by adjusting the creation parameters, then painting over the
 * base's border after each WM_NCPAINT.
 */
#include "client/controls/xp_memo.h"

#include "client/controls/control_pack.h"

void TXPMemo::CreateParams(TCreateParams& Params) {
  TMemo::CreateParams(Params);
  xpc::FlatFrameParams(Params);
}

void TXPMemo::WndProc(TMessage& Message) {
  TMemo::WndProc(Message);
  if (Message.Msg == WM_NCPAINT) xpc::PaintFlatFrame(Handle());
}

void RegisterXPMemo() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPMemo"}); }
