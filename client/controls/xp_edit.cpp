/*
 * Repaints the edge flat once the base edit has handled WM_NCPAINT.
 */
#include "client/controls/xp_edit.h"

#include "client/controls/control_pack.h"

void TXPEdit::WndProc(TMessage& Message) {
  TEdit::WndProc(Message);
  if (Message.Msg == WM_NCPAINT) xpc::PaintEditFrame(Handle(), Color());
}

void RegisterXPEdit() { xpc::RegisterComponents(xpc::kPalettePage, {"TXPEdit"}); }
